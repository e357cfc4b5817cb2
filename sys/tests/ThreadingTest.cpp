/*
 * Checks signals, mutexes, interlocked values and engine threads by making several threads meet on
 * them and comparing the counts they leave behind. Signals, locks and counters are driven from
 * std::thread workers that capture the test's locals, so each worker is joined before those locals
 * are read or destroyed. The tests of Sys_CreateThread share one threadProbe_t: the thread
 * function records what it sees, raises one signal and waits on the other, which the test raises
 * before it releases the handle, because that release joins. Most waits carry a long bound, so
 * that a lost wake-up fails a check instead of hanging the run.
 */
#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "sys/Sys.h"
#include "sys/Threading.h"

namespace {

// Generous bound for anything that should happen "at once" on a loaded machine.
const int LONG_TIMEOUT_MS = 10000;

/*
===============================================================================
    Signals
===============================================================================
*/

TEST(SysSignal, RaiseClearAndWaitFollowTheResetKind) {
	struct step_t {
		const char* action;  // "raise", "clear" or "wait"
		bool expectRaised;   // for "wait": the result of a polling wait
	};
	struct case_t {
		bool manualReset;
		std::vector<step_t> steps;
	};
	// The second row raises twice and still expects a single successful wait: a raise sets a
	// state, it does not count. For "raise" and "clear" the bool is filler that the loop never
	// reads.
	const case_t cases[] = {
	    // an auto-reset signal is consumed by the first successful wait
	    {false, {{"wait", false}, {"raise", false}, {"wait", true}, {"wait", false}}},
	    {false, {{"raise", false}, {"raise", false}, {"wait", true}, {"wait", false}}},
	    {false, {{"raise", false}, {"clear", false}, {"wait", false}}},
	    // a manual-reset one stays raised until cleared
	    {true, {{"wait", false}, {"raise", false}, {"wait", true}, {"wait", true}, {"clear", false}, {"wait", false}}},
	};
	for (const case_t& c : cases) {
		signalHandle_t signal;
		// Each row gets a fresh signal, so the state one row leaves cannot decide the next.
		Sys_SignalCreate(signal, c.manualReset);
		int stepIndex = 0;
		for (const step_t& step : c.steps) {
			if (strcmp(step.action, "raise") == 0) {
				Sys_SignalRaise(signal);
			} else if (strcmp(step.action, "clear") == 0) {
				Sys_SignalClear(signal);
			} else {
				EXPECT_EQ(Sys_SignalWait(signal, 0), step.expectRaised)
				    << "manual " << c.manualReset << ", step " << stepIndex;
			}
			stepIndex++;
		}
		Sys_SignalDestroy(signal);
	}
}

TEST(SysSignal, TimedWaitTimesOutOnTheMonotonicClock) {
	signalHandle_t signal;
	Sys_SignalCreate(signal, false);
	const uint64_t start = Sys_Microseconds();
	// Nobody raises this signal, so the wait can only end by its time. The start was read before
	// the wait began, which makes 30 ms, or 30000 us, a strict lower bound; the upper bound only
	// catches a wait that misreads its unit.
	EXPECT_FALSE(Sys_SignalWait(signal, 30));
	const uint64_t elapsed = Sys_Microseconds() - start;
	EXPECT_GE(elapsed, 30000u);
	EXPECT_LT(elapsed, static_cast<uint64_t>(LONG_TIMEOUT_MS) * 1000u);
	Sys_SignalDestroy(signal);
}

TEST(SysSignal, TimedWaitReturnsWhenRaisedFromAnotherThread) {
	signalHandle_t signal;
	Sys_SignalCreate(signal, false);
	// The raise may come before or after the main thread starts to wait. Both orders must succeed,
	// since a raised auto-reset signal keeps its state until a wait consumes it.
	std::thread raiser([&signal] { Sys_SignalRaise(signal); });
	EXPECT_TRUE(Sys_SignalWait(signal, LONG_TIMEOUT_MS));
	raiser.join();
	Sys_SignalDestroy(signal);
}

// Two threads hand a token back and forth; a lost wake-up would hang one of them.
TEST(SysSignal, PingPongLosesNoWakeUp) {
	signalHandle_t ping, pong;
	Sys_SignalCreate(ping, false);
	Sys_SignalCreate(pong, false);
	const int rounds = 20000;
	std::atomic<int> answered{0};
	std::thread other([&] {
		for (int i = 0; i < rounds; i++) {
			if (!Sys_SignalWait(ping, LONG_TIMEOUT_MS)) {
				// Giving up leaves pong unraised, so the main loop's next wait times out too and
				// breaks. Both sides end and the join below returns even when a wake-up was lost.
				return;
			}
			answered++;
			Sys_SignalRaise(pong);
		}
	});
	int completed = 0;
	for (int i = 0; i < rounds; i++) {
		Sys_SignalRaise(ping);
		if (!Sys_SignalWait(pong, LONG_TIMEOUT_MS)) {
			break;
		}
		completed++;
	}
	other.join();
	EXPECT_EQ(completed, rounds);
	EXPECT_EQ(answered.load(), rounds);
	Sys_SignalDestroy(ping);
	Sys_SignalDestroy(pong);
}

TEST(SysSignal, OneRaiseOfAnAutoResetSignalReleasesExactlyOneWaiter) {
	signalHandle_t signal;
	Sys_SignalCreate(signal, false);
	std::atomic<int> released{0};
	std::vector<std::thread> waiters;
	for (int i = 0; i < 4; i++) {
		waiters.emplace_back([&] {
			// The wait must be finite: one waiter consumes the raise and the other three can only
			// leave by timing out. With an infinite wait they would never be joined.
			if (Sys_SignalWait(signal, 200)) {
				released++;
			}
		});
	}
	// Some waiters may not have started yet. The signal then stays raised for the first one to
	// arrive, so the count is 1 in any order of start.
	Sys_SignalRaise(signal);
	for (std::thread& t : waiters) {
		t.join();
	}
	EXPECT_EQ(released.load(), 1);
	Sys_SignalDestroy(signal);
}

TEST(SysSignal, ManualResetRaiseReleasesEveryWaiter) {
	signalHandle_t signal;
	Sys_SignalCreate(signal, true);
	std::atomic<int> released{0};
	std::vector<std::thread> waiters;
	for (int i = 0; i < 6; i++) {
		waiters.emplace_back([&] {
			// An infinite wait can be used here because nothing clears the signal: a thread that
			// starts after the raise finds it still raised and passes as well.
			if (Sys_SignalWait(signal, SIGNAL_WAIT_INFINITE)) {
				released++;
			}
		});
	}
	Sys_SignalRaise(signal);
	for (std::thread& t : waiters) {
		t.join();
	}
	EXPECT_EQ(released.load(), 6);
	Sys_SignalDestroy(signal);
}

/*
===============================================================================
    Mutexes and interlocked counters
===============================================================================
*/

TEST(SysMutex, TryLockFailsOnlyWhileAnotherThreadHoldsIt) {
	mutexHandle_t mutex;
	Sys_MutexCreate(mutex);
	ASSERT_TRUE(Sys_MutexLock(mutex, false));
	// re-entrant for the holder
	EXPECT_TRUE(Sys_MutexLock(mutex, false));
	// Undoes one of the two locks taken above. The main thread still holds the other, which is
	// what the next thread must run into.
	Sys_MutexUnlock(mutex);
	bool busy = true;
	std::thread other([&] { busy = !Sys_MutexLock(mutex, false); });
	other.join();
	EXPECT_TRUE(busy);
	Sys_MutexUnlock(mutex);
	bool got = false;
	// The second try also comes from another thread. On the main thread it would prove nothing,
	// because the holder may always lock again.
	std::thread again([&] {
		got = Sys_MutexLock(mutex, false);
		if (got) {
			Sys_MutexUnlock(mutex);
		}
	});
	again.join();
	EXPECT_TRUE(got);
	Sys_MutexDestroy(mutex);
}

TEST(SysMutex, BlockingLockSerialisesUpdates) {
	mutexHandle_t mutex;
	Sys_MutexCreate(mutex);
	int shared = 0;
	const int perThread = 20000;
	std::vector<std::thread> threads;
	for (int t = 0; t < 4; t++) {
		threads.emplace_back([&] {
			for (int i = 0; i < perThread; i++) {
				Sys_MutexLock(mutex, true);
				// A plain int on purpose: if two threads were ever inside together, increments
				// would be lost and the sum would fall short of 4 * 20000 = 80000.
				shared++;
				Sys_MutexUnlock(mutex);
			}
		});
	}
	for (std::thread& t : threads) {
		t.join();
	}
	EXPECT_EQ(shared, 4 * perThread);
	Sys_MutexDestroy(mutex);
}

TEST(SysInterlocked, EveryIncrementReturnsADistinctNewValue) {
	interlockedInt_t counter{0};
	const int threadsCount = 8;
	const int perThread = 20000;
	// The new values run from 1 to 8 * 20000 = 160000, hence one slot more than there are
	// increments; slot 0 stays unused.
	std::vector<std::atomic<uint8_t>> seen(threadsCount * perThread + 1);
	std::vector<std::thread> threads;
	for (int t = 0; t < threadsCount; t++) {
		threads.emplace_back([&] {
			for (int i = 0; i < perThread; i++) {
				// The returned value is the index. If two threads were handed the same value, one
				// slot would hold 2 and another 0, although the final counter could still be
				// right.
				seen[Sys_InterlockedIncrement(counter)]++;
			}
		});
	}
	for (std::thread& t : threads) {
		t.join();
	}
	ASSERT_EQ(counter.load(), threadsCount * perThread);
	for (int v = 1; v <= threadsCount * perThread; v++) {
		ASSERT_EQ(seen[v].load(), 1) << v;
	}
	EXPECT_EQ(Sys_InterlockedDecrement(counter), threadsCount * perThread - 1);
}

TEST(SysInterlocked, OperationsReturnTheNewOrTheOldValueAsDeclared) {
	struct case_t {
		const char* op;
		int32_t start, a, b;
		int32_t result, after;
	};
	// For "compare", a is the comparand and b the new value: from 5, comparand 5 stores 9 and
	// comparand 4 leaves 5, and both calls return 5. Add and sub return the value after the
	// operation, exchange the one before it.
	const case_t cases[] = {
	    {"add", 5, 3, 0, 8, 8},
	    {"add", 5, -7, 0, -2, -2},
	    {"sub", 5, 3, 0, 2, 2},
	    {"exchange", 5, 9, 0, 5, 9},
	    // stored only when the comparand matches; the old value either way
	    {"compare", 5, 5, 9, 5, 9},
	    {"compare", 5, 4, 9, 5, 5},
	};
	for (const case_t& c : cases) {
		interlockedInt_t value{c.start};
		int32_t result = 0;
		if (strcmp(c.op, "add") == 0) {
			result = Sys_InterlockedAdd(value, c.a);
		} else if (strcmp(c.op, "sub") == 0) {
			result = Sys_InterlockedSub(value, c.a);
		} else if (strcmp(c.op, "exchange") == 0) {
			result = Sys_InterlockedExchange(value, c.a);
		} else {
			result = Sys_InterlockedCompareExchange(value, c.a, c.b);
		}
		EXPECT_EQ(result, c.result) << c.op << " " << c.a;
		EXPECT_EQ(value.load(), c.after) << c.op << " " << c.a;
	}
	int x = 0, y = 0;
	interlockedPointer_t ptr{&x};
	// The comparand &y does not match the stored &x, so nothing is written. The next call matches
	// and stores &y, which the exchange after it then hands back.
	EXPECT_EQ(Sys_InterlockedCompareExchangePointer(ptr, &y, nullptr), &x);
	EXPECT_EQ(ptr.load(), &x);
	EXPECT_EQ(Sys_InterlockedCompareExchangePointer(ptr, &x, &y), &x);
	EXPECT_EQ(Sys_InterlockedExchangePointer(ptr, nullptr), &y);
	EXPECT_EQ(ptr.load(), nullptr);
}

// A spin lock built on compare-exchange guards plain data only if the exchange is atomic.
TEST(SysInterlocked, CompareExchangeLetsOneThreadInAtATime) {
	interlockedInt_t lock{0};
	int shared = 0;
	const int perThread = 5000;
	std::vector<std::thread> threads;
	for (int t = 0; t < 4; t++) {
		threads.emplace_back([&] {
			for (int i = 0; i < perThread; i++) {
				// 0 means free and 1 held. The call returns the old value, so 0 tells this thread
				// that it was the one to change the lock; any other result means another thread is
				// inside.
				while (Sys_InterlockedCompareExchange(lock, 0, 1) != 0) {
					Sys_Yield();
				}
				shared++;
				Sys_InterlockedExchange(lock, 0);
			}
		});
	}
	for (std::thread& t : threads) {
		t.join();
	}
	EXPECT_EQ(shared, 4 * perThread);
}

TEST(SysThreadId, EachThreadHasItsOwn) {
	const uintptr_t mine = Sys_GetCurrentThreadID();
	// On Linux the first thread's kernel id equals the process id, so this also pins down which
	// kind of id the function returns.
	EXPECT_EQ(mine, static_cast<uintptr_t>(getpid()));  // the test runs on the process's first thread
	uintptr_t other = 0;
	std::thread t([&] { other = Sys_GetCurrentThreadID(); });
	t.join();
	EXPECT_NE(other, 0u);
	EXPECT_NE(other, mine);
}

/*
===============================================================================
    Threads
===============================================================================
*/

struct threadProbe_t {
	// ProbeThread raises this after filling in its results, DestroySelf after it has let go of its
	// own handle.
	signalHandle_t started;
	signalHandle_t release;
	std::atomic<int> runs{0};
	std::atomic<int> nice{0};
	// Needs no atomic: it is written before started is raised and read only after a wait on
	// started has succeeded.
	size_t stackSize = 0;
	threadHandle_t self = 0;
};

// Body of most threads below: counts the run, notes its nice value and stack size, reports through
// started, then stays alive until release so that the test can look at the running thread.
int ProbeThread(void* parms) {
	threadProbe_t* probe = static_cast<threadProbe_t*>(parms);
	probe->runs++;
	// Linux keeps a nice value per thread, so the kernel thread id is passed to get this thread's
	// own value and not that of the process's first thread.
	probe->nice = getpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)));
	pthread_attr_t attr;
	if (pthread_getattr_np(pthread_self(), &attr) == 0) {
		pthread_attr_getstacksize(&attr, &probe->stackSize);
		pthread_attr_destroy(&attr);
	}
	Sys_SignalRaise(probe->started);
	Sys_SignalWait(probe->release, LONG_TIMEOUT_MS);
	return 7;
}

class SysThreadTest : public testing::Test {
protected:
	threadProbe_t probe;
	void SetUp() override {
		// Both signals are manual-reset, so a raise made before the other side waits is kept.
		// Tests depend on this when they raise release before the thread even exists.
		Sys_SignalCreate(probe.started, true);
		Sys_SignalCreate(probe.release, true);
	}
	void TearDown() override {
		Sys_SignalDestroy(probe.started);
		Sys_SignalDestroy(probe.release);
	}
};

// The names of this process's threads as the system lists them.
std::vector<std::string> SystemThreadNames() {
	std::vector<std::string> names;
	char path[64];
	snprintf(path, sizeof(path), "/proc/%d/task", static_cast<int>(getpid()));
	// The shell expands the asterisk to one entry per thread. The process id is put in beforehand
	// because the command runs in a child process. Errors are dropped, as a thread may end between
	// the listing and the read.
	std::string command = std::string("cat ") + path + "/*/comm 2>/dev/null";
	FILE* pipe = popen(command.c_str(), "r");
	if (pipe == nullptr) {
		return names;
	}
	char line[64];
	while (fgets(line, sizeof(line), pipe) != nullptr) {
		std::string name(line);
		while (!name.empty() && (name.back() == '\n' || name.back() == '\r')) {
			name.pop_back();
		}
		names.push_back(name);
	}
	pclose(pipe);
	return names;
}

TEST_F(SysThreadTest, ThreadRunsWithItsNameAndStackAndIsJoined) {
	const threadHandle_t handle =
	    Sys_CreateThread(ProbeThread, &probe, THREAD_NORMAL, "probe_thread_with_long_name", CORE_ANY, 0x40000, false);
	ASSERT_NE(handle, 0u);
	ASSERT_TRUE(Sys_SignalWait(probe.started, LONG_TIMEOUT_MS));
	// the kernel keeps the first 15 characters
	const std::vector<std::string> names = SystemThreadNames();
	EXPECT_NE(std::find(names.begin(), names.end(), "probe_thread_wi"), names.end());
	EXPECT_GE(probe.stackSize, 0x40000u);
	EXPECT_LT(probe.stackSize, 0x400000u);  // the reservation asked for, not the 8 MiB default
	Sys_SignalRaise(probe.release);
	// Joins the thread, so release has to be raised first; otherwise this call would sit until the
	// probe's own ten-second wait ran out.
	Sys_DestroyThread(handle);
	EXPECT_EQ(probe.runs.load(), 1);
	Sys_DestroyThread(0);  // no thread: nothing to do
}

TEST_F(SysThreadTest, SuspendedThreadWaitsAtItsGateUntilResumed) {
	const threadHandle_t handle =
	    Sys_CreateThread(ProbeThread, &probe, THREAD_NORMAL, "gated", CORE_ANY, 0x40000, true);
	ASSERT_NE(handle, 0u);
	EXPECT_FALSE(Sys_SignalWait(probe.started, 50));
	EXPECT_EQ(probe.runs.load(), 0);
	Sys_ResumeThread(handle);
	EXPECT_TRUE(Sys_SignalWait(probe.started, LONG_TIMEOUT_MS));
	Sys_SignalRaise(probe.release);
	Sys_DestroyThread(handle);
	EXPECT_EQ(probe.runs.load(), 1);
}

TEST_F(SysThreadTest, DestroyingANeverResumedThreadDoesNotHang) {
	// Raised in advance, because destroying the handle has to let the thread through its gate and
	// then join it. The run count of 1 shows that the body is executed and not skipped.
	Sys_SignalRaise(probe.release);
	const threadHandle_t handle =
	    Sys_CreateThread(ProbeThread, &probe, THREAD_NORMAL, "gated", CORE_ANY, 0x40000, true);
	ASSERT_NE(handle, 0u);
	Sys_DestroyThread(handle);
	EXPECT_EQ(probe.runs.load(), 1);
}

TEST_F(SysThreadTest, LowerPrioritiesRaiseTheThreadsNiceValue) {
	const int own = getpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)));
	struct case_t {
		xthreadPriority priority;
		bool lower;  // strictly nicer than the creator; otherwise the same or less nice
	};
	const case_t cases[] = {
	    {THREAD_LOWEST, true},
	    {THREAD_BELOW_NORMAL, true},
	    {THREAD_NORMAL, false},
	    {THREAD_HIGHEST, false},  // raised only with the privilege for it, else left normal
	};
	for (const case_t& c : cases) {
		Sys_SignalClear(probe.started);
		Sys_SignalRaise(probe.release);
		const threadHandle_t handle = Sys_CreateThread(ProbeThread, &probe, c.priority, "prio", CORE_ANY);
		ASSERT_NE(handle, 0u);
		// The join makes probe.nice final for this round, so the comparisons below need no wait on
		// started.
		Sys_DestroyThread(handle);
		// 19 is the highest nice value Linux has, so a creator already there cannot get a strictly
		// nicer thread.
		if (own >= 19) {
			continue;  // already as nice as it gets
		}
		if (c.lower) {
			EXPECT_GT(probe.nice.load(), own) << c.priority;
		} else {
			EXPECT_LE(probe.nice.load(), own) << c.priority;
		}
	}
}

int DestroySelf(void* parms) {
	threadProbe_t* probe = static_cast<threadProbe_t*>(parms);
	Sys_SignalWait(probe->release, LONG_TIMEOUT_MS);
	Sys_DestroyThread(probe->self);  // must not wait for itself
	Sys_SignalRaise(probe->started);
	return 0;
}

TEST_F(SysThreadTest, AThreadReleasingItsOwnHandleDoesNotDeadlock) {
	// Created suspended so that probe.self is stored before the thread reads it. Started at once,
	// the thread could reach its read while this assignment was still under way.
	probe.self = Sys_CreateThread(DestroySelf, &probe, THREAD_NORMAL, "selfdestroy", CORE_ANY, 0x40000, true);
	ASSERT_NE(probe.self, 0u);
	Sys_SignalRaise(probe.release);
	Sys_ResumeThread(probe.self);
	EXPECT_TRUE(Sys_SignalWait(probe.started, LONG_TIMEOUT_MS));
}

}  // namespace
