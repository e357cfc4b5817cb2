/*
 * Checks the timer's tick arithmetic by swapping the global clock, kuLib::sys, for one that plays
 * back listed readings, so results can be compared exactly. The fixture saves that pointer and the
 * shared overhead, kuTimer::base, and puts both back after each test. A scripted test sets the
 * base first, since a negative one makes Stop take extra readings from the script.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kulib/Timer.h"
#include "sys/Sys.h"
#include "tests/support/TestCommon.h"

namespace {

// A clock that answers from a script: each read returns the next value.
class kuScriptedSys : public kuSys {
public:
	std::vector<double> reads;
	size_t next = 0;
	double last = 0.0;
	// Past the end of the script the last reading repeats, so further intervals measure 0 instead
	// of reading outside the vector.
	double GetClockTicks() override {
		if (next < reads.size()) {
			last = reads[next++];
		}
		return last;
	}
	double ClockTicksPerSecond() override { return 1e6; }
	int GetProcessorId() override { return 0; }
	const char* GetProcessorString() override { return "scripted"; }
	void FPU_SetFTZ(bool) override {}
	void FPU_SetDAZ(bool) override {}
};

class Timer : public ::testing::Test {
protected:
	kuSys* realSys = nullptr;
	kuScriptedSys scripted;
	double savedBase = -1.0;

	void SetUp() override {
		testCommon.Clear();
		realSys = kuLib::sys;
		savedBase = kuTimer::base;
	}
	// The scripted clock is a member of the fixture, so the global pointer must be put back before
	// the fixture is destroyed or it would dangle.
	void TearDown() override {
		kuLib::sys = realSys;
		kuTimer::base = savedBase;
	}
	void UseScriptedClock(std::vector<double> reads) {
		scripted.reads = std::move(reads);
		scripted.next = 0;
		kuLib::sys = &scripted;
	}
};

TEST_F(Timer, BaseIsTheSmallestReadPairDifference) {
	std::vector<double> reads;
	// Pair 500 reads 50000 and 50003; the others differ by 7 to 11. The minimum sits mid-script,
	// so neither the first nor the last pair can give it.
	for (int i = 0; i < 1000; i++) {
		reads.push_back(i * 100.0);
		reads.push_back(i * 100.0 + (i == 500 ? 3.0 : 7.0 + i % 5));
	}
	UseScriptedClock(reads);
	kuTimer::InitBaseClockTicks();
	EXPECT_EQ(kuTimer::base, 3.0);
}

TEST_F(Timer, IntervalsAreCorrectedOnlyWhenAboveBase) {
	kuTimer::base = 10.0;
	struct Case {
		double start, stop, added;
	};
	const Case cases[] = {
	    {100, 150, 40},  // 50 raw, less the overhead
	    {100, 110, 10},  // equal to the overhead: added unchanged
	    {100, 104, 4},   // below it: added unchanged
	    {100, 111, 1},
	};
	for (const Case& c : cases) {
		UseScriptedClock({c.start, c.stop});
		kuTimer t;
		t.Start();
		t.Stop();
		EXPECT_EQ(t.ClockTicks(), c.added) << c.start << ".." << c.stop;
	}
}

// The correction belongs to each interval; taking it from the running total
// made short intervals after a long one shrink the total.
TEST_F(Timer, StopCorrectsTheIntervalNotTheTotal) {
	kuTimer::base = 10.0;
	// The raw intervals are 1000, 5 and 5. Only the first exceeds the base, giving 990, then 995,
	// then 1000; correcting the total would give 985 at the second stop.
	UseScriptedClock({0, 1000, 2000, 2005, 3000, 3005});
	kuTimer t;
	t.Start();
	t.Stop();
	EXPECT_EQ(t.ClockTicks(), 990.0);
	t.Start();
	t.Stop();
	EXPECT_EQ(t.ClockTicks(), 995.0);
	t.Start();
	t.Stop();
	EXPECT_EQ(t.ClockTicks(), 1000.0);
}

TEST_F(Timer, FirstStopMeasuresBaseAndAddingTimers) {
	// A negative base means not yet measured. Stop must take its own reading, 500, before the
	// measurement uses up the rest, and then still correct this first interval: 500 - 2 = 498.
	kuTimer::base = -1.0;
	// start, stop, then 2000 reads of the base measurement that all differ by 2
	std::vector<double> reads = {0, 500};
	for (int i = 0; i < 1000; i++) {
		reads.push_back(1000.0 + i * 10);
		reads.push_back(1002.0 + i * 10);
	}
	UseScriptedClock(reads);
	kuTimer t;
	t.Start();
	t.Stop();
	EXPECT_EQ(kuTimer::base, 2.0);
	EXPECT_EQ(t.ClockTicks(), 498.0);
	// 1e6 ticks a second
	EXPECT_DOUBLE_EQ(t.Milliseconds(), 0.498);

	kuTimer other;
	other += t;
	other += t;
	EXPECT_EQ(other.ClockTicks(), 996.0);
	other.Clear();
	EXPECT_EQ(other.ClockTicks(), 0.0);
}

TEST_F(Timer, RealClockMeasuresTrueIntervals) {
	kuTimer t;
	const uint64_t before = Sys_Microseconds();
	t.Start();
	// Volatile keeps the compiler from removing the loop, which would leave almost nothing to
	// time.
	volatile double sink = 0;
	for (int i = 0; i < 200000; i++) {
		sink = sink + i;
	}
	t.Stop();
	const uint64_t after = Sys_Microseconds();
	EXPECT_GE(kuTimer::base, 0.0);
	EXPECT_GT(t.Milliseconds(), 0.0);
	// within what the microsecond clock saw around it
	EXPECT_LE(t.Milliseconds(), static_cast<double>(after - before) / 1000.0 + 0.002);
}

TEST_F(Timer, ReportAddsByNameAndPrints) {
	kuTimer::base = 0.0;
	kuTimerReport report;
	EXPECT_EQ(report.AddReport(nullptr), -1);
	EXPECT_EQ(report.AddReport(""), -1);

	// At 1e6 ticks a second these are 1.5 s and 0.25 s, so Render sums to 1.75 and the total is
	// 2.00.
	UseScriptedClock({0, 1500000, 0, 250000});
	kuTimer a, b;
	a.Start();
	a.Stop();
	b.Start();
	b.Stop();
	report.SetReportName("frame");
	report.AddTime("Render", &a);
	report.AddTime("render", &b);  // same entry, letter case ignored
	report.AddTime("Sound", &b);
	testCommon.Clear();
	report.PrintReport();
	EXPECT_EQ(testCommon.prints,
	          "Timing Report for frame\n"
	          "-------------------------------\n"
	          "Render consumed  1.75 seconds\n"
	          "Sound consumed  0.25 seconds\n"
	          "Total time for report frame was  2.00\n\n");

	// Reset zeroes the times but keeps the entries; Clear, further down, drops the entries too.
	report.Reset();
	testCommon.Clear();
	report.PrintReport();
	EXPECT_NE(testCommon.prints.find("Render consumed  0.00 seconds"), std::string::npos);

	report.Clear();
	report.SetReportName(nullptr);
	testCommon.Clear();
	report.PrintReport();
	EXPECT_EQ(testCommon.prints,
	          "Timing Report for Timer Report\n"
	          "-------------------------------\n"
	          "Total time for report Timer Report was  0.00\n\n");
}

}  // namespace
