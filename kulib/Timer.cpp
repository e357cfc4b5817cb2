/*
 * Turns clock tick differences into accumulated timings and prints them by name. Start and Stop
 * bracket an interval, and Stop adds it to the timer's total after taking off the shared base,
 * which is measured once on demand. A report keeps timers and names as parallel lists, so one
 * index must address both.
 */
#include "kulib/Timer.h"

#include "sys/Sys.h"

double kuTimer::base = -1.0;

namespace {

double ReadClock() {
	kuAssert(kuLib::sys != nullptr);
	return kuLib::sys != nullptr ? kuLib::sys->GetClockTicks() : 0.0;
}

// The cost of the clock reads only counts against the interval it belongs to.
double CorrectedInterval(double interval) {
	// An interval not above base is kept whole, so the result never turns negative: with base 20,
	// 50 gives 30 but 15 stays 15.
	return interval > kuTimer::base ? interval - kuTimer::base : interval;
}

}  // namespace

void kuTimer::Start() {
	state = TIMER_STARTED;
	start = ReadClock();
}

void kuTimer::Stop() {
	// Read before the calibration below, whose 2000 clock reads would otherwise count in the first
	// interval.
	const double interval = ReadClock() - start;
	if (base < 0.0) {
		InitBaseClockTicks();
	}
	clockTicks += CorrectedInterval(interval);
	state = TIMER_STOPPED;
}

double kuTimer::Milliseconds() const {
	const double rate = kuLib::sys != nullptr ? kuLib::sys->ClockTicksPerSecond() : 0.0;
	// Ticks per millisecond is the divisor: at 1000000 ticks per second, 5000 ticks give 5.
	return rate > 0.0 ? clockTicks / (rate * 0.001) : 0.0;
}

void kuTimer::InitBaseClockTicks() {
	// CorrectedInterval runs in the loop; the -1 marker would add a tick to each difference.
	base = 0.0;
	double smallest = 0.0;
	for (int i = 0; i < 1000; i++) {
		const double t0 = ReadClock();
		const double t1 = ReadClock();
		const double diff = CorrectedInterval(t1 - t0);
		if (i == 0 || diff < smallest) {
			smallest = diff;
		}
	}
	base = smallest;
}

kuTimerReport::kuTimerReport() : timers(16), names(16) {}

kuTimerReport::~kuTimerReport() {
	Clear();
}

void kuTimerReport::SetReportName(const char* name) {
	reportName = name != nullptr ? name : "Timer Report";
}

int kuTimerReport::AddReport(const char* name) {
	if (name == nullptr || name[0] == '\0') {
		return -1;
	}
	kuTimer* timer = Mem_New<kuTimer, TAG_KULIB>();
	if (timer == nullptr) {
		return -1;
	}
	// Appended only once the timer exists, which keeps both lists the same length.
	names.Append(kuStr(name));
	return timers.Append(timer);
}

void kuTimerReport::AddTime(const char* name, const kuTimer* time) {
	kuAssert(time != nullptr);
	if (name == nullptr || time == nullptr) {
		return;
	}
	for (int i = 0; i < names.Num(); i++) {
		if (names[i].Icmp(name) == 0) {
			*timers[i] += *time;
			return;
		}
	}
	const int index = AddReport(name);
	if (index >= 0) {
		timers[index]->Clear();
		*timers[index] += *time;
	}
}

void kuTimerReport::Reset() {
	for (int i = 0; i < timers.Num(); i++) {
		timers[i]->Clear();
	}
}

void kuTimerReport::Clear() {
	for (int i = 0; i < timers.Num(); i++) {
		Mem_Delete(timers[i]);
	}
	timers.Clear();
	names.Clear();
	reportName = "";
}

void kuTimerReport::PrintReport() {
	if (kuLib::common == nullptr) {
		return;
	}
	// the factor is the single-precision 0.001, widened
	const double toSeconds = static_cast<double>(0.001f);
	kuLib::Printf("Timing Report for %s\n", reportName.c_str());
	kuLib::Printf("-------------------------------\n");
	float total = 0.0f;
	for (int i = 0; i < names.Num(); i++) {
		const double ms = timers[i]->Milliseconds();
		total += static_cast<float>(ms);
		kuLib::Printf("%s consumed %5.2f seconds\n", names[i].c_str(), ms * toSeconds);
	}
	kuLib::Printf("Total time for report %s was %5.2f\n\n", reportName.c_str(), static_cast<double>(total) * toSeconds);
}
