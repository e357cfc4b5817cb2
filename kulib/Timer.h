#ifndef KULIB_TIMER_H
#define KULIB_TIMER_H

// kuTimer: a stopwatch over the platform's monotonic clock (kuLib::sys), in
// clock ticks. Each start/stop interval is added to the total, less the
// measured cost of the clock reads themselves. One thread per timer.
//
// kuTimerReport: named accumulated timings printed as one report. It owns its
// timers. One thread per report.

#include "kulib/Str.h"
#include "kulib/containers/List.h"

class kuTimer {
public:
	enum timerState_t { TIMER_STARTED = 0, TIMER_STOPPED = 1 };

	kuTimer() : state(TIMER_STOPPED), start(0.0), clockTicks(0.0) {}

	void Start();
	// Adds the interval since Start, corrected by base; measures base on the first call.
	void Stop();
	void Clear() { clockTicks = 0.0; }
	double ClockTicks() const { return clockTicks; }
	double Milliseconds() const;
	kuTimer& operator+=(const kuTimer& other) {
		clockTicks += other.clockTicks;
		return *this;
	}

	// Measures base: the smallest of 1000 differences of two clock reads in a row.
	static void InitBaseClockTicks();

	// Overhead of one clock read in ticks; -1 until measured. Shared by every timer.
	static double base;

private:
	int state;
	double start;
	double clockTicks;
};

class kuTimerReport {
public:
	kuTimerReport();
	~kuTimerReport();

	// Null sets "Timer Report".
	void SetReportName(const char* name);
	// A new stopped timer under the name; -1 for a null or empty name.
	int AddReport(const char* name);
	// Adds the timer's ticks to the entry of that name (letter case ignored), making the entry when missing.
	void AddTime(const char* name, const kuTimer* time);
	// Every timer back to 0 ticks; the names stay.
	void Reset();
	// Deletes every timer and name; the report name becomes empty.
	void Clear();
	// Through kuLib::common's Printf.
	void PrintReport();

private:
	kuList<kuTimer*, TAG_KULIB_LIST> timers;
	kuList<kuStr, TAG_KULIB_LIST> names;
	kuStr reportName;

	kuTimerReport(const kuTimerReport&) = delete;
	kuTimerReport& operator=(const kuTimerReport&) = delete;
};

#endif
