#include <gtest/gtest.h>
#include <sys/resource.h>

#include <ctime>
#include <thread>

#include "sys/Sys.h"

namespace {

TEST(SysClock, TicksAreMonotonicNanoseconds) {
	ASSERT_EQ(sys->ClockTicksPerSecond(), 1e9);
	const double t0 = sys->GetClockTicks();
	const uint64_t us0 = Sys_Microseconds();
	timespec pause = {0, 2 * 1000 * 1000};
	nanosleep(&pause, nullptr);
	const double t1 = sys->GetClockTicks();
	const uint64_t us1 = Sys_Microseconds();
	// At least the 2 ms slept, in the clock's own units.
	EXPECT_GE(t1 - t0, 2e6);
	EXPECT_GE(us1 - us0, 2000u);
	EXPECT_LT(us1 - us0, 10u * 1000 * 1000);
}

TEST(SysClock, MillisecondsCountFromTheFirstCall) {
	const int first = Sys_Milliseconds();
	EXPECT_GE(first, 0);
	EXPECT_LT(first, 60 * 1000);  // this process has not run for a minute
	timespec pause = {0, 3 * 1000 * 1000};
	nanosleep(&pause, nullptr);
	EXPECT_GE(Sys_Milliseconds(), first + 3);
}

// A wait of 0 gives the processor up even when nothing else wants it: the frame loop waits for its next tick
// in such steps, and a yield, which returns at once then, kept a core busy. Each suspension is a voluntary
// switch of the thread, unless the thread was put off the processor first, its wait running out meanwhile (an
// involuntary switch, on a loaded machine); a yield that keeps running is neither. A wait can also run out
// while the thread still handles an interrupt on its way to sleep, and then it neither gives up the processor
// nor is put off it (seen once in a hundred on a loaded machine): most calls, not all, must switch.
TEST(SysClock, ASleepOfNoMillisecondsSuspendsTheThread) {
	rusage before = {};
	ASSERT_EQ(getrusage(RUSAGE_THREAD, &before), 0);
	for (int i = 0; i < 100; i++) {
		Sys_Sleep(0);
	}
	rusage after = {};
	ASSERT_EQ(getrusage(RUSAGE_THREAD, &after), 0);
	EXPECT_GE(after.ru_nvcsw - before.ru_nvcsw + after.ru_nivcsw - before.ru_nivcsw, 90);
}

TEST(SysCpu, CountsAreConsistent) {
	int logical = -1, cores = -1, packages = -1;
	Sys_CPUCount(logical, cores, packages);
	const int online = static_cast<int>(std::thread::hardware_concurrency());
	EXPECT_EQ(logical, online);
	EXPECT_GE(cores, 1);
	EXPECT_LE(cores, logical);
	EXPECT_GE(packages, 1);
	EXPECT_LE(packages, cores);
}

TEST(SysCpu, ProcessorIdHasTheGenericBit) {
	const int id = sys->GetProcessorId();
	EXPECT_TRUE(id & CPUID_GENERIC);
#if defined(__x86_64__)
	EXPECT_TRUE(id & CPUID_SSE2);  // every x86-64 processor has it
	EXPECT_TRUE(id & CPUID_FTZ);
#endif
	EXPECT_EQ(sys->GetProcessorId(), id);
}

}  // namespace
