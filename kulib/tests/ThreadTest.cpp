#include <gtest/gtest.h>

#include <atomic>
#include <string>

#include "kulib/Heap.h"
#include "kulib/Thread.h"
#include "sys/Sys.h"
#include "tests/support/TestCommon.h"
#include "tests/support/WaitUntil.h"

namespace {

// A worker whose Run counts and, when asked, holds until released, so that a
// test can signal work while a Run is in progress.
class kuCountingThread : public kuSysThread {
public:
	std::atomic<int> runs{0};
	std::atomic<int> finishedRuns{0};
	std::atomic<bool> holdRuns{false};
	kuSysSignal started{false};
	kuSysSignal release{false};
	std::atomic<int>* finishedOutside = nullptr;  // outlives the thread object

	// Run uses this class's members, so the thread must end before they go.
	~kuCountingThread() override { StopThread(true); }

protected:
	int Run() override {
		runs++;
		if (holdRuns) {
			started.Raise();
			release.Wait(LONG_TIMEOUT_MS);
		}
		finishedRuns++;
		if (finishedOutside != nullptr) {
			(*finishedOutside)++;
		}
		return runs;
	}
};

// A plain thread that runs until asked to stop.
class kuPollingThread : public kuSysThread {
public:
	std::atomic<bool> entered{false};

	~kuPollingThread() override { StopThread(true); }

protected:
	int Run() override {
		entered = true;
		while (!IsTerminating()) {
			Sys_Yield();
		}
		return 0;
	}
};

class ThreadTest : public testing::Test {
protected:
	void SetUp() override { testCommon.Clear(); }
};

TEST_F(ThreadTest, StartWorkerThreadReturnsOnceTheWorkerIsIdle) {
	kuCountingThread worker;
	ASSERT_TRUE(worker.StartWorkerThread("idle", CORE_ANY));
	EXPECT_TRUE(worker.IsRunning());
	EXPECT_TRUE(worker.IsWorkDone());
	EXPECT_EQ(worker.runs.load(), 0);
	EXPECT_STREQ(worker.GetName(), "idle");
}

TEST_F(ThreadTest, SignalsDuringARunGiveExactlyOneMoreRun) {
	kuCountingThread worker;
	ASSERT_TRUE(worker.StartWorkerThread("coalesce", CORE_ANY));
	worker.holdRuns = true;
	worker.SignalWork();
	ASSERT_TRUE(worker.started.Wait(LONG_TIMEOUT_MS));
	EXPECT_FALSE(worker.IsWorkDone());
	// three more before the worker can take any of them
	worker.SignalWork();
	worker.SignalWork();
	worker.SignalWork();
	worker.release.Raise();
	ASSERT_TRUE(worker.started.Wait(LONG_TIMEOUT_MS));  // the one further run
	worker.holdRuns = false;
	worker.release.Raise();
	worker.WaitForThread();
	EXPECT_EQ(worker.runs.load(), 2);
	EXPECT_TRUE(worker.IsWorkDone());
}

#if defined(KU_PLANT_RACE)
// Built only with KU_PLANT_RACE: a counter two threads bump without a lock, so a ThreadSanitizer run can
// show that it still fails on a race in our own code whatever its suppressions say.
class kuRacingThread : public kuSysThread {
public:
	int* counter = nullptr;
	~kuRacingThread() override { StopThread(true); }

protected:
	int Run() override {
		for (int i = 0; i < 1000; i++) {
			(*counter)++;
		}
		return 0;
	}
};

TEST_F(ThreadTest, PlantedRace) {
	int counter = 0;
	kuRacingThread racer;
	racer.counter = &counter;
	ASSERT_TRUE(racer.StartThread("racer", CORE_ANY));
	for (int i = 0; i < 1000; i++) {
		counter++;
	}
	racer.StopThread(true);
	EXPECT_GT(counter, 0);
}
#endif

TEST_F(ThreadTest, ManyRoundsOfWorkLoseNoWakeUp) {
	kuCountingThread worker;
	ASSERT_TRUE(worker.StartWorkerThread("rounds", CORE_ANY));
	const int rounds = 5000;
	for (int i = 0; i < rounds; i++) {
		worker.SignalWork();
		worker.WaitForThread();
		ASSERT_EQ(worker.finishedRuns.load(), i + 1);
	}
}

TEST_F(ThreadTest, PlainThreadIgnoresWorkerCalls) {
	kuCountingThread plain;
	plain.SignalWork();
	EXPECT_FALSE(plain.IsWorkDone());
	ASSERT_TRUE(plain.StartThread("plain", CORE_ANY));
	plain.WaitForThread();
	plain.SignalWork();
	EXPECT_FALSE(plain.IsWorkDone());
	EXPECT_EQ(plain.runs.load(), 1);
}

TEST_F(ThreadTest, NeverStartedThreadStopsAndDestroysQuietly) {
	kuCountingThread never;
	never.StopThread(true);
	never.StopThread(false);
	never.WaitForThread();
	EXPECT_FALSE(never.IsRunning());
	EXPECT_EQ(never.GetThreadHandle(), 0u);
}

TEST_F(ThreadTest, StartingARunningThreadFailsAndLeavesItAlone) {
	kuPollingThread thread;
	ASSERT_TRUE(thread.StartThread("first", CORE_ANY));
	const threadHandle_t handle = thread.GetThreadHandle();
	EXPECT_FALSE(thread.StartThread("second", CORE_ANY));
	EXPECT_FALSE(thread.StartWorkerThread("third", CORE_ANY));
	EXPECT_EQ(thread.GetThreadHandle(), handle);
	EXPECT_STREQ(thread.GetName(), "first");
	thread.StopThread(true);
	EXPECT_FALSE(thread.IsRunning());
	EXPECT_EQ(thread.GetThreadHandle(), 0u);
}

// A thread whose Run returns at once used to be able to end before its starter
// marked it running, leaving it "running" for ever and refusing every restart.
TEST_F(ThreadTest, PlainThreadThatEndsAtOnceCanBeRestarted) {
	kuCountingThread thread;
	for (int i = 0; i < 300; i++) {
		ASSERT_TRUE(thread.StartThread("quick", CORE_ANY)) << "start " << i;
		// the next start collects the ended thread's handle
		ASSERT_TRUE(WaitUntil([&] { return !thread.IsRunning(); })) << "still running after start " << i;
	}
	EXPECT_EQ(thread.runs.load(), 300);
}

// Work signalled to a worker that had ended used to clear its idle signal, so the
// next WaitForThread (as FreeJobList makes on every job thread) waited for ever.
TEST_F(ThreadTest, WorkSignalledToAnEndedWorkerIsDroppedAndWaitingReturns) {
	kuCountingThread worker;
	ASSERT_TRUE(worker.StartWorkerThread("ended", CORE_ANY));
	worker.StopThread(true);
	worker.SignalWork();
	worker.WaitForThread();
	EXPECT_TRUE(worker.IsWorkDone());
	EXPECT_EQ(worker.runs.load(), 0);
}

TEST_F(ThreadTest, StoppedWorkerCanBeStartedAgain) {
	kuCountingThread worker;
	ASSERT_TRUE(worker.StartWorkerThread("again", CORE_ANY));
	worker.StopThread(true);
	ASSERT_TRUE(worker.StartWorkerThread("again", CORE_ANY));
	EXPECT_TRUE(worker.IsWorkDone());
	worker.SignalWork();
	worker.WaitForThread();
	EXPECT_EQ(worker.runs.load(), 1);
}

// Counts the ends of the threads that made one; its destructor runs as such a thread exits.
struct kuThreadExitCounter {
	std::atomic<int>* ends = nullptr;
	~kuThreadExitCounter() {
		if (ends != nullptr) {
			(*ends)++;
		}
	}
};

class kuExitCountingThread : public kuSysThread {
public:
	std::atomic<int> ends{0};
	~kuExitCountingThread() override { StopThread(true); }

protected:
	int Run() override {
		static thread_local kuThreadExitCounter counter;
		counter.ends = &ends;
		return 0;
	}
};

// A stopped worker left unjoined still existed when the program ended right after, which the process
// reports as a leaked thread; the stop now returns only once the thread has ended.
TEST_F(ThreadTest, WorkerStoppedWithWaitHasEndedWhenTheStopReturns) {
	kuExitCountingThread worker;
	for (int i = 0; i < 3; i++) {
		ASSERT_TRUE(worker.StartWorkerThread("exits", CORE_ANY)) << "start " << i;
		worker.SignalWork();
		worker.WaitForThread();
		worker.StopThread(true);
		EXPECT_EQ(worker.ends.load(), i + 1) << "stop " << i;
		EXPECT_EQ(worker.GetThreadHandle(), 0u) << "stop " << i;
	}
}

TEST_F(ThreadTest, WorkerStoppedWithoutWaitFinishesItsRunAndIsJoinedOnDestruction) {
	std::atomic<int> finished{0};
	kuCountingThread* worker = new kuCountingThread;
	worker->finishedOutside = &finished;
	ASSERT_TRUE(worker->StartWorkerThread("nowait", CORE_ANY));
	worker->holdRuns = true;
	worker->SignalWork();
	ASSERT_TRUE(worker->started.Wait(LONG_TIMEOUT_MS));
	worker->StopThread(false);
	EXPECT_TRUE(worker->IsTerminating());
	worker->release.Raise();
	delete worker;  // joins the thread
	// the Run in progress completed, and the stop gave no further Run
	EXPECT_EQ(finished.load(), 1);
}

// A worker that took a stop without wait and ended between a second StopThread's
// look at it and its clearing of the idle signal left that StopThread (or the
// destructor) waiting for ever; a restart right after such a stop could also
// take the old worker's last raise as the new worker's first idle wait.
TEST_F(ThreadTest, StopWithoutWaitThenStopOrRestartNeverHangs) {
	kuCountingThread worker;
	for (int i = 0; i < 400; i++) {
		ASSERT_TRUE(worker.StartWorkerThread("restop", CORE_ANY)) << "start " << i;
		worker.StopThread(false);
		if (i % 2 == 0) {
			worker.StopThread(true);
			EXPECT_FALSE(worker.IsRunning()) << "stop " << i;
		} else {
			// the old worker is collected first, then the new one is idle
			ASSERT_TRUE(WaitUntil([&] { return !worker.IsRunning(); })) << "stop " << i;
		}
	}
	ASSERT_TRUE(worker.StartWorkerThread("restop", CORE_ANY));
	worker.SignalWork();
	worker.WaitForThread();
	EXPECT_EQ(worker.runs.load(), 1);
}

TEST_F(ThreadTest, StopThreadWaitsForAPlainThreadThatPolls) {
	kuPollingThread thread;
	ASSERT_TRUE(thread.StartThread("poller", CORE_ANY));
	ASSERT_TRUE(WaitUntil([&] { return thread.entered.load(); }));
	thread.StopThread(true);
	EXPECT_FALSE(thread.IsRunning());
}

TEST_F(ThreadTest, WorkerGroupNamesItsThreadsAndRunsEachOncePerRound) {
	kuSysWorkerThreadGroup<kuCountingThread> group("grp", 4);
	ASSERT_EQ(group.GetNumThreads(), 4);
	for (int i = 0; i < 4; i++) {
		EXPECT_EQ(std::string(group.GetThread(i).GetName()), "grp_worker" + std::to_string(i));
		EXPECT_TRUE(group.GetThread(i).IsWorkDone());
	}
	for (int round = 0; round < 200; round++) {
		group.SignalAllAndWait();
	}
	for (int i = 0; i < 4; i++) {
		EXPECT_EQ(group.GetThread(i).finishedRuns.load(), 200);
	}
}

class kuThrowingThread : public kuSysThread {
protected:
	int Run() override { throw kuException("boom"); }
};

// An exception leaving a thread used to end the process with status 0, as if all had gone well.
TEST_F(ThreadTest, ExceptionInAThreadEndsTheProcessWithFailureStatus) {
	testing::FLAGS_gtest_death_test_style = "threadsafe";
	EXPECT_EXIT(
	    {
		    kuThrowingThread thread;
		    thread.StartThread("thrower", CORE_ANY);
		    thread.WaitForThread();
		    for (;;) {
			    Sys_Yield();  // the thread ends the process
		    }
	    },
	    testing::ExitedWithCode(1), "Fatal error in thread thrower: boom");
	EXPECT_EXIT(
	    {
		    kuThrowingThread worker;
		    worker.StartWorkerThread("throwworker", CORE_ANY);
		    worker.SignalWork();
		    worker.WaitForThread();
		    for (;;) {
			    Sys_Yield();  // the worker ends the process
		    }
	    },
	    testing::ExitedWithCode(1), "Fatal error in thread throwworker: boom");
}

// A start that fails leaves the worker idle, so that waiting for it returns at once.
TEST_F(ThreadTest, AWorkerWhoseStartFailedHoldsNoWaiter) {
	kuCountingThread worker;
	bool started = true;
	Mem_TestFailAllocation(1);
	try {
		started = worker.StartWorkerThread("fails", CORE_ANY);
	} catch (...) {
		started = false;  // the heap's out-of-memory error, as the engine has it
	}
	const bool failed = Mem_TestAllocationFailed();
	Mem_TestFailAllocation(0);
	ASSERT_TRUE(failed);
	EXPECT_FALSE(started);
	EXPECT_FALSE(worker.IsRunning());
	EXPECT_TRUE(worker.IsWorkDone());
	worker.WaitForThread();
	// and it starts once memory is there
	ASSERT_TRUE(worker.StartWorkerThread("again", CORE_ANY));
	EXPECT_TRUE(worker.IsWorkDone());
}

TEST_F(ThreadTest, SignalAndMutexWrappers) {
	kuSysSignal autoSignal;
	autoSignal.Raise();
	EXPECT_TRUE(autoSignal.Wait(0));
	EXPECT_FALSE(autoSignal.Wait(0));
	kuSysSignal manual(true);
	manual.Raise();
	EXPECT_TRUE(manual.Wait(0));
	EXPECT_TRUE(manual.Wait(0));
	manual.Clear();
	EXPECT_FALSE(manual.Wait(10));

	kuSysMutex mutex;
	kuSysInterlockedInteger counter;
	{
		kuScopedCriticalSection guard(mutex);
		EXPECT_EQ(counter.Increment(), 1);
	}
	EXPECT_TRUE(mutex.Lock(false));
	mutex.Unlock();
	EXPECT_EQ(counter.Decrement(), 0);
	counter.SetValue(41);
	EXPECT_EQ(counter.Increment(), 42);
}

}  // namespace
