/*
 * Tests job lists and the manager that hands them to the job threads. A test typically fills a
 * list with small jobs that note their run, thread or order, submits it, waits, and compares the
 * notes with the list's own statistics. Jobs that block on an atomic hold chosen threads still,
 * which turns a race into a known order. The manager, its threads and the cvars are shared by the
 * suite, so the fixture resets the settings around a test. Job data mostly lives on the test's
 * stack, so a list has to be waited for before that data goes out of scope.
 */
#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "framework/console/CVarSystem.h"
#include "kulib/ParallelJobList.h"
#include "sys/Sys.h"
#include "tests/support/TestCommon.h"
#include "tests/support/WaitUntil.h"

namespace {

std::string CurrentThreadName() {
	// Starts out empty, so a failed lookup gives an empty name rather than leftover bytes.
	char name[32] = "";
	pthread_getname_np(pthread_self(), name, sizeof(name));
	return name;
}

// Burns processor time instead of sleeping, so the calling thread stays busy and the time counts
// as the job's work.
void SpinMicroseconds(uint64_t us) {
	const uint64_t start = Sys_Microseconds();
	while (Sys_Microseconds() - start < us) {
	}
}

// Counts its runs; records the thread it ran on.
struct countedJob_t {
	std::atomic<int> runs{0};
	// Stays -1 until the job runs, then holds its place in the sequence counted by orderCounter.
	std::atomic<int> order{-1};
	std::thread::id thread;
	std::string threadName;
};

// Shared by the jobs of a test and set back to 0 in SetUp, so order numbers can be compared within
// one test but not between tests.
std::atomic<int> orderCounter{0};

void CountedJob(void* data) {
	countedJob_t* job = static_cast<countedJob_t*>(data);
	job->order = orderCounter++;
	job->thread = std::this_thread::get_id();
	job->threadName = CurrentThreadName();
	// Raised last: thread and threadName are plain fields, and whoever sees the new count through
	// the atomic also sees them written.
	job->runs++;
}

class ParallelJobListTest : public testing::Test {
protected:
	// Starts the job threads once for the suite. They live on from test to test, so a test that
	// shuts the manager down has to start it again itself.
	static void SetUpTestSuite() { parallelJobManager->Init(); }

	std::vector<kuParallelJobList*> lists;

	void SetUp() override {
		testCommon.Clear();
		orderCounter = 0;
		// This changes the cvar alone; the manager takes the new count at a later Submit.
		SetNumThreads(2);
		cvarSystem->SetCVarInteger("jobs_prioritize", 1);
		cvarSystem->SetCVarInteger("jobs_longJobMicroSec", 10000);
	}
	// Runs after a failed ASSERT too, so kept lists are freed even when a test returns early. The
	// thread count is then put back to 2 and applied by a submission, so the next test doesn't
	// begin with this one's number of threads.
	void TearDown() override {
		for (kuParallelJobList* list : lists) {
			parallelJobManager->FreeJobList(list);
		}
		SetNumThreads(2);
		// one submission picks the setting up again
		kuParallelJobList* list = Alloc();
		list->AddJobA([](void*) {}, nullptr);
		list->Submit();
		list->Wait();
		parallelJobManager->FreeJobList(list);
		lists.clear();
	}

	// The caller has to free the list with FreeJobList. Tests use this when the list must go
	// before the test ends, or when the freeing itself is under test.
	kuParallelJobList* Alloc(jobListPriority_t priority = JOBLIST_PRIO_MEDIUM, jobListId_t id = JOBLIST_UTILITY,
	                         unsigned int maxJobs = 64, unsigned int maxSyncs = 4) {
		return parallelJobManager->AllocJobList(id, priority, maxJobs, maxSyncs, nullptr);
	}
	// The fixture owns this list and frees it in TearDown, so a test must not free it as well.
	kuParallelJobList* AllocKept(jobListPriority_t priority = JOBLIST_PRIO_MEDIUM, jobListId_t id = JOBLIST_UTILITY) {
		kuParallelJobList* list = Alloc(priority, id);
		lists.push_back(list);
		return list;
	}
	static void SetNumThreads(int n) { cvarSystem->SetCVarInteger("jobs_numThreads", n); }
};

/*
===============================================================================
    Lists
===============================================================================
*/

TEST_F(ParallelJobListTest, EmptyListIsSubmittedUntilWaitedAndPublishesZeroCounts) {
	kuParallelJobList* list = AllocKept();
	EXPECT_FALSE(list->IsSubmitted());
	const uint64_t before = Sys_Microseconds();
	list->Submit();
	EXPECT_TRUE(list->IsSubmitted());
	list->Wait();
	EXPECT_FALSE(list->IsSubmitted());
	EXPECT_EQ(list->GetNumExecutedJobs(), 0u);
	EXPECT_EQ(list->GetNumSyncs(), 0u);
	EXPECT_GE(list->GetSubmitTimeMicroSec(), before);
	// No job ran, so no start time was recorded, while the submit time above was.
	EXPECT_EQ(list->GetStartTimeMicroSec(), 0u);
	EXPECT_EQ(list->GetTotalProcessingTimeMicroSec(), 0u);
}

TEST_F(ParallelJobListTest, SyncPointsWithoutJobsOrWithoutSignalAreDropped) {
	// Built directly rather than through the manager, which gives access to the entries and
	// segments of the list.
	kuParallelJobList_Threads list(JOBLIST_UTILITY, JOBLIST_PRIO_MEDIUM, 8, 2);
	list.InsertSyncPoint(SYNCPOINT_SIGNAL);  // nothing to end yet
	list.InsertSyncPoint(SYNCPOINT_WAIT);    // no signal before it
	list.InsertSyncPoint(static_cast<jobSyncType_t>(7));
	EXPECT_EQ(list.GetJobs().Num(), 0);
	EXPECT_EQ(list.GetNumSegments(), 0);
	countedJob_t job;
	list.AddJob(CountedJob, &job);
	// There is a job now but still no signal to wait for, so the count stays at the one job.
	list.InsertSyncPoint(SYNCPOINT_WAIT);
	EXPECT_EQ(list.GetJobs().Num(), 1);
	list.InsertSyncPoint(SYNCPOINT_SIGNAL);
	list.InsertSyncPoint(SYNCPOINT_WAIT);
	list.InsertSyncPoint(SYNCPOINT_WAIT);  // the signal is used up
	// Three entries: the job, the signal and the first wait. The second wait found no unused
	// signal and was dropped.
	EXPECT_EQ(list.GetJobs().Num(), 3);
}

TEST_F(ParallelJobListTest, SegmentsCountTheirMarkersAndStatisticsLeaveThemOut) {
	kuParallelJobList_Threads list(JOBLIST_UTILITY, JOBLIST_PRIO_MEDIUM, 8, 2);
	// Makes Submit run the jobs before it returns, so the counts can be read between Submit and
	// Wait without a race.
	list.SetRunsOnJobThreads(false);
	countedJob_t a, b, c;
	list.AddJob(CountedJob, &a);
	list.AddJob(CountedJob, &b);
	list.InsertSyncPoint(SYNCPOINT_SIGNAL);
	list.InsertSyncPoint(SYNCPOINT_WAIT);
	list.AddJob(CountedJob, &c);
	ASSERT_EQ(list.GetNumSegments(), 1);
	// The signal closes segment 0 with a and b in it. The job c belongs to a segment that is
	// closed by Submit, which is why the number of segments goes from 1 to 2.
	EXPECT_EQ(list.GetSegmentCount(0), 2);
	list.Submit(nullptr, PARALLELISM_DEFAULT);  // runs here, on this thread
	ASSERT_EQ(list.GetNumSegments(), 2);
	// every entry before the end marker ran; the last job ends the run
	EXPECT_EQ(list.GetSegmentCount(0), 0);
	EXPECT_EQ(list.GetSegmentCount(1), 0);
	// a, b, the signal, the wait and c make five; Submit adds the end marker as the sixth. The
	// loop below stops before that marker.
	ASSERT_EQ(list.GetJobs().Num(), 6);
	for (int i = 0; i < 5; i++) {
		EXPECT_EQ(list.GetJobs()[i].executed, 1) << i;
	}
	list.Wait();
	// Of the six entries three are jobs and one signal and wait pair counts as one sync. Wait also
	// empties the list, so it can be filled again.
	EXPECT_EQ(list.GetNumExecutedJobs(), 3u);
	EXPECT_EQ(list.GetNumSyncs(), 1u);
	EXPECT_EQ(list.GetJobs().Num(), 0);
	EXPECT_EQ(a.runs + b.runs + c.runs, 3);
	// The barrier orders c after both others. The order of a and b between themselves is not
	// checked.
	EXPECT_LT(a.order, c.order);
	EXPECT_LT(b.order, c.order);
}

struct barrierRound_t {
	std::atomic<int> before{0};
	std::atomic<int> violations{0};
	std::atomic<int> after{0};
};

void BeforeBarrier(void* data) {
	// Makes the first segment last a while, so a barrier that lets the next job through early is
	// more likely to be caught.
	SpinMicroseconds(50);
	static_cast<barrierRound_t*>(data)->before++;
}

void AfterBarrier(void* data) {
	barrierRound_t* round = static_cast<barrierRound_t*>(data);
	// Two jobs of the first segment share this round, so a smaller count means the barrier opened
	// before both had finished.
	if (round->before.load() != 2) {
		round->violations++;
	}
	round->after++;
}

TEST_F(ParallelJobListTest, NoJobAfterABarrierStartsBeforeTheSegmentBeforeItReturned) {
	kuParallelJobList* list = AllocKept();
	// The same list is filled again each round, so barrier state left over from an earlier round
	// would show up as well.
	for (int i = 0; i < 300; i++) {
		barrierRound_t round;
		list->AddJobA(BeforeBarrier, &round);
		list->AddJobA(BeforeBarrier, &round);
		list->InsertSyncPoint(SYNCPOINT_SIGNAL);
		list->InsertSyncPoint(SYNCPOINT_WAIT);
		list->AddJobA(AfterBarrier, &round);
		list->Submit(nullptr, 2);
		list->Wait();
		ASSERT_EQ(round.violations.load(), 0) << "round " << i;
		ASSERT_EQ(round.after.load(), 1);
		ASSERT_EQ(list->GetNumExecutedJobs(), 3u);
		ASSERT_EQ(list->GetNumSyncs(), 1u);
	}
}

TEST_F(ParallelJobListTest, AStateTakenBeforeTheLastWaitFindsTheListFinished) {
	kuParallelJobList_Threads list(JOBLIST_UTILITY, JOBLIST_PRIO_MEDIUM, 8, 2);
	list.SetRunsOnJobThreads(false);
	// Takes the list's version before the first run, like a thread that picked the list up and
	// then fell behind.
	threadJobListState_t stale(&list, list.GetVersion());
	countedJob_t first, second;
	list.AddJob(CountedJob, &first);
	list.Submit(nullptr, PARALLELISM_DEFAULT);
	list.Wait();
	list.AddJob(CountedJob, &second);
	// The list has gone through a whole run since the state was taken, so RunJobs has to report it
	// finished and leave the new job alone. Running it here would execute a job that hasn't been
	// submitted.
	EXPECT_EQ(list.RunJobs(0, stale, false), RUNRESULT_FINISHED);
	EXPECT_EQ(second.runs.load(), 0);
	EXPECT_EQ(stale.scanIndex, 0);
	list.Submit(nullptr, PARALLELISM_DEFAULT);
	list.Wait();
	// Still 1 after the second submission, because the first Wait had emptied the list.
	EXPECT_EQ(first.runs.load(), 1);
	EXPECT_EQ(second.runs.load(), 1);
}

TEST_F(ParallelJobListTest, TryWaitWaitsOnlyForAFinishedRun) {
	kuParallelJobList* list = AllocKept();
	EXPECT_TRUE(list->TryWait());  // nothing submitted
	std::atomic<bool> release{false};
	// The lambda captures nothing, so it converts to a plain job function. The flag reaches it
	// through the data pointer.
	list->AddJobA([](void* data) { WaitUntil([data] { return static_cast<std::atomic<bool>*>(data)->load(); }); },
	              &release);
	list->Submit(nullptr, 1);
	EXPECT_FALSE(list->TryWait());
	EXPECT_TRUE(list->IsSubmitted());
	release = true;
	// Polled, because the job thread needs a moment after the release to finish the run. The
	// TryWait that succeeds also ends the submission.
	ASSERT_TRUE(WaitUntil([list] { return list->TryWait(); }));
	EXPECT_FALSE(list->IsSubmitted());
	EXPECT_EQ(list->GetNumExecutedJobs(), 1u);
}

TEST_F(ParallelJobListTest, StatisticsCoverTheRunAndIgnoreUnitsOutOfRange) {
	// With no job threads the whole list runs on this thread as unit 0, so the totals have to
	// equal that unit's figures.
	SetNumThreads(0);
	kuParallelJobList* list = AllocKept();
	countedJob_t job;
	list->AddJobA([](void*) { SpinMicroseconds(2000); }, nullptr);
	list->AddJobA(CountedJob, &job);
	list->Submit();
	list->Wait();
	EXPECT_GE(list->GetStartTimeMicroSec(), list->GetSubmitTimeMicroSec());
	EXPECT_GE(list->GetFinishTimeMicroSec(), list->GetStartTimeMicroSec() + 2000);
	EXPECT_GE(list->GetUnitProcessingTimeMicroSec(0), 2000u);
	EXPECT_EQ(list->GetTotalProcessingTimeMicroSec(), list->GetUnitProcessingTimeMicroSec(0));
	EXPECT_EQ(list->GetTotalWastedTimeMicroSec(), list->GetUnitWastedTimeMicroSec(0));
	// -1 lies below the first unit and 32 just past the last; both have to give 0 instead of
	// reading outside the per-unit figures.
	for (int unit : {-1, 32, 1000}) {
		EXPECT_EQ(list->GetUnitProcessingTimeMicroSec(unit), 0u) << unit;
		EXPECT_EQ(list->GetUnitWastedTimeMicroSec(unit), 0u) << unit;
	}
}

/*
===============================================================================
    Job names and the long-job line
===============================================================================
*/

void NamedJobA(void*) {}
void NamedJobB(void*) {}
void NeverRegisteredJob(void*) {}
// Takes 3000 microseconds: over the threshold of 1000 used below and far under the one of 1000000.
void SlowJob(void*) {
	SpinMicroseconds(3000);
}

TEST_F(ParallelJobListTest, JobNamesKeepTheFirstRegistration) {
	EXPECT_STREQ(GetJobName(NeverRegisteredJob), "unknown");
	RegisterJob(NamedJobA, "NamedJobA");
	// The first name stays; registering the same function again doesn't replace it.
	RegisterJob(NamedJobA, "SecondName");
	EXPECT_STREQ(GetJobName(NamedJobA), "NamedJobA");
	// Constructing this object is enough to register the name.
	kuParallelJobRegistration registration(NamedJobB, "NamedJobB");
	EXPECT_STREQ(GetJobName(NamedJobB), "NamedJobB");
	EXPECT_STREQ(GetJobListName(JOBLIST_RENDERER_FRONTEND), "JOBLIST_RENDERER_FRONTEND");
	EXPECT_STREQ(GetJobListName(JOBLIST_RENDERER_BACKEND), "JOBLIST_RENDERER_BACKEND");
	EXPECT_STREQ(GetJobListName(JOBLIST_UTILITY), "JOBLIST_UTILITY");
	EXPECT_STREQ(GetJobListName(static_cast<jobListId_t>(9)), "unknown");
}

TEST_F(ParallelJobListTest, LongJobsPrintOneLineUnlessTurnedOff) {
	RegisterJob(SlowJob, "SlowJob");
	struct case_t {
		int threshold;
		int listId;
		bool prints;
	};
	const case_t cases[] = {
	    {1000, JOBLIST_UTILITY, true},
	    {1000, 9, false},             // this list never warns
	    {0, JOBLIST_UTILITY, false},  // 0 turns the line off
	    {1000000, JOBLIST_UTILITY, false},
	};
	SetNumThreads(0);  // on this thread, where prints are kept
	for (const case_t& c : cases) {
		testCommon.Clear();
		cvarSystem->SetCVarInteger("jobs_longJobMicroSec", c.threshold);
		// The list id is fixed when the list is allocated, so each case needs a list of its own,
		// freed at the end of the turn.
		kuParallelJobList* list = Alloc(JOBLIST_PRIO_MEDIUM, static_cast<jobListId_t>(c.listId));
		list->AddJobA(SlowJob, nullptr);
		list->AddJobA(NamedJobA, nullptr);
		list->Submit();
		list->Wait();
		parallelJobManager->FreeJobList(list);
		if (c.prints) {
			EXPECT_NE(testCommon.prints.find(
			              " milliseconds for a single 'SlowJob' job from job list JOBLIST_UTILITY on thread 0\n"),
			          std::string::npos)
			    << testCommon.prints;
			// one line only: the fast job stays quiet
			EXPECT_EQ(testCommon.prints.find("milliseconds"), testCommon.prints.rfind("milliseconds"));
		} else {
			EXPECT_EQ(testCommon.prints.find("milliseconds"), std::string::npos) << c.threshold << " " << c.listId;
		}
	}
}

/*
===============================================================================
    Job manager
===============================================================================
*/

TEST_F(ParallelJobListTest, NoJobThreadsRunsEveryJobOnTheSubmittingThread) {
	SetNumThreads(0);
	kuParallelJobList* list = AllocKept();
	countedJob_t jobs[16];
	for (countedJob_t& job : jobs) {
		list->AddJobA(CountedJob, &job);
	}
	list->Submit();
	// The count is 0 although unit 0 still collects the times, here for the submitting thread.
	// That is why the loop below starts at unit 1.
	EXPECT_EQ(parallelJobManager->GetNumProcessingUnits(), 0);
	// already done when Submit returns
	for (countedJob_t& job : jobs) {
		EXPECT_EQ(job.runs.load(), 1);
		EXPECT_EQ(job.thread, std::this_thread::get_id());
	}
	list->Wait();
	EXPECT_EQ(list->GetNumExecutedJobs(), 16u);
	for (int unit = 1; unit < MAX_JOB_THREADS; unit++) {
		EXPECT_EQ(list->GetUnitProcessingTimeMicroSec(unit) + list->GetUnitWastedTimeMicroSec(unit), 0u);
	}
}

TEST_F(ParallelJobListTest, ThreadCountSettingTakesEffectAtTheNextSubmit) {
	struct case_t {
		int setting;
		int units;
	};
	// The settings go up and down, so both growing and shrinking are covered. A setting of 50 is
	// cut to 32.
	const case_t cases[] = {{5, 5}, {1, 1}, {50, 32}, {32, 32}, {3, 3}};
	kuParallelJobList* list = AllocKept();
	for (const case_t& c : cases) {
		SetNumThreads(c.setting);
		countedJob_t jobs[64];
		for (countedJob_t& job : jobs) {
			list->AddJobA(CountedJob, &job);
		}
		list->Submit();
		EXPECT_EQ(parallelJobManager->GetNumProcessingUnits(), c.units) << c.setting;
		list->Wait();
		for (countedJob_t& job : jobs) {
			ASSERT_EQ(job.runs.load(), 1);
			// only the first units job threads were handed the list
			bool allowed = false;
			for (int t = 0; t < c.units; t++) {
				// With 3 units the names JLProc_0 to JLProc_2 are allowed. A thread may get no job
				// at all, so the test doesn't ask that each one shows up.
				allowed |= job.threadName == "JLProc_" + std::to_string(t);
			}
			EXPECT_TRUE(allowed) << job.threadName << " with setting " << c.setting;
		}
	}
}

// expected is set before the jobs are submitted. arrived counts the threads inside a job, missed
// those that gave up waiting for the others, and namesLock guards names.
struct rendezvous_t {
	int expected = 0;
	std::atomic<int> arrived{0};
	std::atomic<int> missed{0};
	std::mutex namesLock;
	std::set<std::string> names;
};

// Holds each job until `expected` job threads are inside one at the same time.
void RendezvousJob(void* data) {
	rendezvous_t* r = static_cast<rendezvous_t*>(data);
	{
		// The lock covers the insert alone. Held through the wait below, it would keep the other
		// jobs from arriving.
		std::lock_guard<std::mutex> guard(r->namesLock);
		r->names.insert(CurrentThreadName());
	}
	r->arrived++;
	// If too few threads were handed the list, arrived stays short of expected, the wait gives up
	// and the job counts as missed.
	if (!WaitUntil([r] { return r->arrived.load() >= r->expected; })) {
		r->missed++;
	}
}

TEST_F(ParallelJobListTest, ParallelismChoosesHowManyJobThreadsGetTheList) {
	int logical, cores, packages;
	Sys_CPUCount(logical, cores, packages);
	struct case_t {
		int parallelism;
		int threads;
	};
	// The fixture sets two threads, so these cases also show that an explicit parallelism can go
	// beyond that setting. 40 is cut to 32, and the core count is limited to 32 too.
	const case_t cases[] = {
	    {PARALLELISM_ALL_THREADS, 32},
	    {40, 32},
	    {PARALLELISM_ALL_CORES, logical < 32 ? logical : 32},
	    {3, 3},
	};
	kuParallelJobList* list = AllocKept();
	for (const case_t& c : cases) {
		rendezvous_t r;
		r.expected = c.threads;
		// As many jobs as threads, and a job doesn't let its thread go until the others have
		// arrived, so no thread can take two of them.
		for (int i = 0; i < c.threads; i++) {
			list->AddJobA(RendezvousJob, &r);
		}
		list->Submit(nullptr, c.parallelism);
		list->Wait();
		EXPECT_EQ(r.missed.load(), 0) << c.parallelism;
		EXPECT_EQ(static_cast<int>(r.names.size()), c.threads) << c.parallelism;
		for (int t = c.threads; t < MAX_JOB_THREADS; t++) {
			EXPECT_EQ(r.names.count("JLProc_" + std::to_string(t)), 0u) << c.parallelism;
		}
	}
}

struct gate_t {
	std::atomic<bool> started{false};
	std::atomic<bool> release{false};
};

// started tells the test that a thread is now inside the job, and that thread stays there until
// release is set. The gate has to outlive the run.
void GateJob(void* data) {
	gate_t* gate = static_cast<gate_t*>(data);
	gate->started = true;
	WaitUntil([gate] { return gate->release.load(); });
}

// Both job threads held in one list's jobs: a second list waited for with RunAndWait is run by the
// waiting thread alone, every job once, its barrier kept, each job seen as job-thread work; a list that
// follows another is left to the job threads.
struct helpedJob_t {
	std::atomic<int> runs{0};
	std::atomic<bool> onCaller{false};
	std::atomic<bool> asJobThread{false};
	std::atomic<int>* before = nullptr;  // jobs of the segment before the barrier done when it ran
	// -1 means the job hasn't recorded a count; otherwise it is how many jobs ahead of the barrier
	// were done when this one ran.
	int beforeSeen = -1;
};

// Set by the thread that is going to wait before it submits its list, so the jobs compare their
// own thread with a finished value.
std::thread::id callerThread;

void HelpedJob(void* data) {
	helpedJob_t* job = static_cast<helpedJob_t*>(data);
	job->onCaller = std::this_thread::get_id() == callerThread;
	job->asJobThread = kuParallelJobList::IsJobThread();
	if (job->before != nullptr) {
		job->beforeSeen = job->before->load();
	}
	job->runs++;
}

void CountedBefore(void* data) {
	(*static_cast<std::atomic<int>*>(data))++;
}

TEST_F(ParallelJobListTest, RunAndWaitRunsTheListOnTheWaitingThreadBesideBusyJobThreads) {
	gate_t gates[2];
	kuParallelJobList* held = AllocKept();
	for (gate_t& gate : gates) {
		held->AddJobA(GateJob, &gate);
	}
	// Two gate jobs on two threads: as a gate job doesn't return before its release, both threads
	// have to be inside one when the wait below succeeds.
	held->Submit(nullptr, 2);
	ASSERT_TRUE(WaitUntil([&] { return gates[0].started.load() && gates[1].started.load(); }))
	    << "the job threads never took the holding jobs";

	kuParallelJobList* helped = AllocKept();
	std::vector<helpedJob_t> jobs(20);
	std::atomic<int> before{0};
	for (int i = 0; i < 10; i++) {
		helped->AddJobA(CountedBefore, &before);
	}
	helped->InsertSyncPoint(SYNCPOINT_SIGNAL);
	helped->InsertSyncPoint(SYNCPOINT_WAIT);
	for (helpedJob_t& job : jobs) {
		job.before = &before;
		helped->AddJobA(HelpedJob, &job);
	}
	// on a thread of its own, so that a wait that never helps fails here instead of hanging
	std::atomic<bool> done{false};
	std::thread waiter([&] {
		callerThread = std::this_thread::get_id();
		helped->Submit(nullptr, 2);
		helped->RunAndWait();
		done = true;
	});
	const bool finished = WaitUntil([&] { return done.load(); });
	// On a timeout the gates are opened, so the job threads can run the list, the waiter can
	// return and the join below can't hang.
	if (!finished) {
		for (gate_t& gate : gates) {
			gate.release = true;
		}
	}
	// Joined before the ASSERT, which may leave the test: destroying a std::thread that is still
	// joinable ends the program.
	waiter.join();
	ASSERT_TRUE(finished) << "the waiting thread did not run the list while the job threads were busy";
	EXPECT_EQ(before.load(), 10);
	for (const helpedJob_t& job : jobs) {
		EXPECT_EQ(job.runs.load(), 1);
		EXPECT_TRUE(job.onCaller.load());
		EXPECT_TRUE(job.asJobThread.load()) << "errors of helped jobs must wait for the batch's end";
		EXPECT_EQ(job.beforeSeen, 10) << "a job after the barrier ran before the segment ahead of it";
	}
	EXPECT_FALSE(helped->IsSubmitted());

	// the list that follows the held one: not started by the waiting thread before the held list ends
	kuParallelJobList* follower = AllocKept();
	helpedJob_t follows;
	callerThread = std::this_thread::get_id();
	follower->AddJobA(HelpedJob, &follows);
	// Passing held makes the follower start after that list has finished, and its jobs are still
	// behind the gates.
	follower->Submit(held, 2);
	// The gates are opened from another thread because RunAndWait blocks this one until the
	// follower is done, which can't happen before the release.
	std::thread release([&] {
		// the follower cannot have run while the held jobs still run
		SpinMicroseconds(2000);
		EXPECT_EQ(follows.runs.load(), 0);
		for (gate_t& gate : gates) {
			gate.release = true;
		}
	});
	follower->RunAndWait();
	release.join();
	EXPECT_FALSE(kuParallelJobList::IsJobThread()) << "the waiting thread is itself again";
	held->Wait();
	EXPECT_EQ(follows.runs.load(), 1);
	// The follower ran on a job thread, although this thread was waiting for it with RunAndWait.
	EXPECT_FALSE(follows.onCaller.load());
}

std::mutex traceLock;
// One letter for each finished job in the order they ran: L from the low list, H from the higher
// one.
std::string trace;

void TraceLow(void*) {
	std::lock_guard<std::mutex> guard(traceLock);
	trace += 'L';
}
void TraceHigh(void*) {
	std::lock_guard<std::mutex> guard(traceLock);
	trace += 'H';
}

// One job thread holds a low and a higher list; the order it runs their jobs shows how it chooses.
TEST_F(ParallelJobListTest, PrioritisingRechoosesTheListAfterEveryJob) {
	struct case_t {
		bool prioritize;
		jobListPriority_t high;
		const char* order;
	};
	const case_t cases[] = {
	    // one low job, then the newly taken higher list wins every choice
	    {true, JOBLIST_PRIO_MEDIUM, "LHHHHLLL"},
	    {true, JOBLIST_PRIO_HIGH, "LHHHHLLL"},
	    // without prioritising a list runs through before the next is taken
	    {false, JOBLIST_PRIO_MEDIUM, "LLLLHHHH"},
	};
	for (const case_t& c : cases) {
		cvarSystem->SetCVarInteger("jobs_prioritize", c.prioritize ? 1 : 0);
		kuParallelJobList* gateList = Alloc();
		kuParallelJobList* low = Alloc(JOBLIST_PRIO_LOW);
		kuParallelJobList* high = Alloc(c.high);
		gate_t gate;
		gateList->AddJobA(GateJob, &gate);
		// Parallelism 1 hands the list to one thread. While that thread sits in the gate, the next
		// two lists queue up behind it, so the order in which it takes them doesn't depend on
		// timing.
		gateList->Submit(nullptr, 1);
		ASSERT_TRUE(WaitUntil([&] { return gate.started.load(); }));
		for (int i = 0; i < 4; i++) {
			low->AddJobA(TraceLow, nullptr);
			high->AddJobA(TraceHigh, nullptr);
		}
		trace.clear();
		// Submitted ahead of the higher list, so with prioritising the trace begins with one L,
		// then the four H, then the three L that were left.
		low->Submit(nullptr, 1);
		high->Submit(nullptr, 1);
		gate.release = true;
		// gate lives in this turn of the loop, so its list has to be finished before the turn
		// ends.
		gateList->Wait();
		low->Wait();
		high->Wait();
		EXPECT_EQ(trace, c.order) << "prioritize " << c.prioritize << ", priority " << c.high;
		parallelJobManager->FreeJobList(high);
		parallelJobManager->FreeJobList(low);
		parallelJobManager->FreeJobList(gateList);
	}
}

TEST_F(ParallelJobListTest, ListTableRecordsAtMostThirtyTwoAndFreeingMovesTheLastDown) {
	// Lists may already be on record, so the test fills the table from this count up to 32 and
	// expects the same count at the end.
	const int before = parallelJobManager->GetNumJobLists();
	std::vector<kuParallelJobList*> made;
	for (int i = before; i < 32; i++) {
		made.push_back(Alloc());
	}
	EXPECT_EQ(parallelJobManager->GetNumJobLists(), 32);
	EXPECT_EQ(parallelJobManager->GetNumFreeJobLists(), 0);
	kuParallelJobList* extra = Alloc();
	ASSERT_NE(extra, nullptr);
	EXPECT_EQ(parallelJobManager->GetNumJobLists(), 32);
	// the unrecorded list still works and can be freed
	countedJob_t job;
	extra->AddJobA(CountedJob, &job);
	extra->Submit();
	extra->Wait();
	EXPECT_EQ(job.runs.load(), 1);
	parallelJobManager->FreeJobList(extra);
	EXPECT_EQ(parallelJobManager->GetNumJobLists(), 32);

	parallelJobManager->FreeJobList(nullptr);
	EXPECT_EQ(parallelJobManager->GetNumJobLists(), 32);

	// With two or more lists made here, the last entry is a different list from made[0], so the
	// move below can be seen.
	ASSERT_GE(made.size(), 2u);
	const int freedIndex = before;  // where made[0] was recorded
	ASSERT_EQ(parallelJobManager->GetJobList(freedIndex), made[0]);
	kuParallelJobList* last = parallelJobManager->GetJobList(31);
	parallelJobManager->FreeJobList(made[0]);
	EXPECT_EQ(parallelJobManager->GetNumJobLists(), 31);
	// The list from index 31 now sits in the freed slot. If before is 0, freeing entry 0 brings
	// entry 31 down to 0 and leaves 31 lists. An index kept from before a FreeJobList can
	// therefore name another list afterwards.
	EXPECT_EQ(parallelJobManager->GetJobList(freedIndex), last);
	EXPECT_EQ(parallelJobManager->GetJobList(31), nullptr);
	EXPECT_EQ(parallelJobManager->GetJobList(-1), nullptr);
	// Starts at 1 because made[0] is already freed.
	for (size_t i = 1; i < made.size(); i++) {
		parallelJobManager->FreeJobList(made[i]);
	}
	EXPECT_EQ(parallelJobManager->GetNumJobLists(), before);
}

TEST_F(ParallelJobListTest, WaitForAllJobListsWaitsForEveryRecordedList) {
	kuParallelJobList* a = AllocKept();
	kuParallelJobList* b = AllocKept();
	countedJob_t jobs[40];
	for (int i = 0; i < 40; i++) {
		(i < 20 ? a : b)->AddJobA(CountedJob, &jobs[i]);
	}
	a->Submit(nullptr, 4);
	// b follows a, so the manager's wait has to get through a dependency between lists too.
	b->Submit(a, 4);
	parallelJobManager->WaitForAllJobLists();
	// Neither list had a Wait of its own, so the manager's call is what ended both submissions.
	EXPECT_FALSE(a->IsSubmitted());
	EXPECT_FALSE(b->IsSubmitted());
	for (countedJob_t& job : jobs) {
		EXPECT_EQ(job.runs.load(), 1);
	}
}

struct holdOthers_t {
	std::atomic<int> arrived{0};
	std::atomic<bool> release{false};
	std::atomic<bool> lastRan{false};
};

// Holds every job thread but thread 0 until released; thread 0 only waits until one other is held.
void HoldOthersJob(void* data) {
	holdOthers_t* hold = static_cast<holdOthers_t*>(data);
	// Thread 0 comes back from this job and goes on with the list, while the other threads stay
	// inside until the release.
	if (CurrentThreadName() == "JLProc_0") {
		WaitUntil([hold] { return hold->arrived.load() >= 1; });
		return;
	}
	hold->arrived++;
	WaitUntil([hold] { return hold->release.load(); });
}

void LastHeldJob(void* data) {
	static_cast<holdOthers_t*>(data)->lastRan = true;
}

// A list handed to more threads than jobs_numThreads used to be freed while
// those threads still held it; they then read the freed list.
TEST_F(ParallelJobListTest, FreeJobListWaitsForEveryThreadThatMayHoldTheList) {
	// The setting is 1 but the lists below are submitted to all threads, so the threads that may
	// hold a list outnumber the setting.
	SetNumThreads(1);
	// Without a barrier before its last segment, thread 0 finishes with this
	// list and goes idle while the other threads stay inside its first segment.
	kuParallelJobList* busy = Alloc();
	holdOthers_t hold;
	for (int i = 0; i < MAX_JOB_THREADS - 1; i++) {
		busy->AddJobA(HoldOthersJob, &hold);
	}
	// A signal with no wait after it closes the segment without a barrier, so the last job may
	// start while jobs of the first segment are still held.
	busy->InsertSyncPoint(SYNCPOINT_SIGNAL);
	busy->AddJobA(LastHeldJob, &hold);
	busy->Submit(nullptr, PARALLELISM_ALL_THREADS);
	ASSERT_TRUE(WaitUntil([&] { return hold.lastRan.load() && hold.arrived.load() >= 1; }));

	// Every thread is handed this one; thread 0 runs it while the held threads keep it in their rings.
	kuParallelJobList* shared = Alloc();
	countedJob_t jobs[8];
	for (countedJob_t& job : jobs) {
		shared->AddJobA(CountedJob, &job);
	}
	shared->Submit(nullptr, PARALLELISM_ALL_THREADS);
	// Returns once the jobs are done, even though the held threads haven't yet looked at their
	// entry for this list.
	shared->Wait();
	for (countedJob_t& job : jobs) {
		EXPECT_EQ(job.runs.load(), 1);
	}
	// FreeJobList blocks this thread, so the release has to come from another one, 50 milliseconds
	// later.
	std::thread releaser([&] {
		SpinMicroseconds(50000);
		hold.release = true;
	});
	parallelJobManager->FreeJobList(shared);
	EXPECT_TRUE(hold.release.load());  // it could not return before the holders were free
	releaser.join();
	// The held jobs use hold on this stack, so their list is waited for before the test returns.
	busy->Wait();
	parallelJobManager->FreeJobList(busy);
}

TEST_F(ParallelJobListTest, WithoutJobThreadsASubmissionRunsOnTheSubmittingThread) {
	SetNumThreads(4);
	kuParallelJobList* list = AllocKept();
	countedJob_t jobs[8];
	// The list was allocated before the shutdown and goes on being used after it and after the
	// restart.
	parallelJobManager->Shutdown();
	for (countedJob_t& job : jobs) {
		list->AddJobA(CountedJob, &job);
	}
	// All threads are asked for, but none are running, so the jobs are done on this thread before
	// Submit returns.
	list->Submit(nullptr, PARALLELISM_ALL_THREADS);
	for (countedJob_t& job : jobs) {
		EXPECT_EQ(job.runs.load(), 1);
		EXPECT_EQ(job.thread, std::this_thread::get_id());
	}
	list->Wait();
	// Needed by the later tests too, since the suite's own setup runs once.
	parallelJobManager->Init();  // the job threads start again
	countedJob_t again;
	list->AddJobA(CountedJob, &again);
	list->Submit(nullptr, 1);
	list->Wait();
	EXPECT_EQ(again.runs.load(), 1);
	EXPECT_EQ(again.threadName, "JLProc_0");
}

TEST_F(ParallelJobListTest, AFullRingHoldsTheSubmitterUntilTheThreadTakesAList) {
	kuParallelJobList* gateList = Alloc();
	gate_t gate;
	gateList->AddJobA(GateJob, &gate);
	gateList->Submit(nullptr, 1);
	ASSERT_TRUE(WaitUntil([&] { return gate.started.load(); }));
	// thread 0 is held inside the gate, so these queue up in its ring of 32
	const int count = 33;
	// 33 lists are one more than the ring holds.
	std::vector<kuParallelJobList*> queued;
	// Created at full size, because the atomics in a job can't be moved and the list entries keep
	// pointers to the elements.
	std::vector<countedJob_t> jobs(count);
	for (int i = 0; i < count; i++) {
		queued.push_back(Alloc(JOBLIST_PRIO_LOW));
		queued.back()->AddJobA(CountedJob, &jobs[i]);
	}
	// The submitting thread gets stuck in the loop below, so the gate has to be opened from
	// elsewhere.
	std::thread releaser([&] {
		SpinMicroseconds(50000);
		gate.release = true;
	});
	for (kuParallelJobList* list : queued) {
		list->Submit(nullptr, 1);
	}
	EXPECT_TRUE(gate.release.load());  // the last one had to wait for room
	releaser.join();
	gateList->Wait();
	for (int i = 0; i < count; i++) {
		queued[i]->Wait();
		EXPECT_EQ(jobs[i].runs.load(), 1) << i;
		EXPECT_EQ(jobs[i].threadName, "JLProc_0");
	}
	for (kuParallelJobList* list : queued) {
		parallelJobManager->FreeJobList(list);
	}
	parallelJobManager->FreeJobList(gateList);
}

// Growing a list while job threads read it would pull the array out from under them.
TEST_F(ParallelJobListTest, FillingOrResubmittingASubmittedListIsRefused) {
	kuParallelJobList* list = AllocKept();
	gate_t gate;
	countedJob_t late;
	list->AddJobA(GateJob, &gate);
	list->Submit(nullptr, 1);
	// Declares that assertions mentioning isDone are expected here, and counts them.
	kuExpectAssert expect("isDone");
	// This call and the two after it come while the gate job is running. Each has to raise its
	// assertion and leave the list as it was.
	list->AddJobA(CountedJob, &late);
	list->InsertSyncPoint(SYNCPOINT_SIGNAL);
	list->Submit(nullptr, 1);
	EXPECT_EQ(expect.Count(), 3);  // one assertion each
	EXPECT_EQ(testCommon.warnings.size(), 3u);
	gate.release = true;
	list->Wait();
	// The refused job was not stored for a later run either: the list executed the gate job and
	// nothing else.
	EXPECT_EQ(late.runs.load(), 0);
	EXPECT_EQ(list->GetNumExecutedJobs(), 1u);
}

/*
===============================================================================
    Stress
===============================================================================
*/

struct stressJob_t {
	std::atomic<int> runs{0};
	std::atomic<int>* segmentDone;  // counts of this round's finished jobs per segment
	int segment;
	int segmentSize;
	std::atomic<int>* barrierViolations;
};

// Checks that the segment before is complete, then counts itself. Raising segmentDone is the last
// step, so a full count means the jobs of that segment have recorded their runs.
void StressJob(void* data) {
	stressJob_t* job = static_cast<stressJob_t*>(data);
	// Segment 0 has nothing ahead of it, so the check starts at segment 1.
	if (job->segment > 0 && job->segmentDone[job->segment - 1].load() != job->segmentSize) {
		(*job->barrierViolations)++;
	}
	job->runs++;
	job->segmentDone[job->segment]++;
}

TEST_F(ParallelJobListTest, ManySubmittersRunEveryJobExactlyOnceThroughBarriers) {
	SetNumThreads(4);
	const int submitters = 4;
	const int rounds = 150;
	const int segments = 4;
	const int segmentSize = 24;
	const int parallelisms[] = {PARALLELISM_DEFAULT, 2, PARALLELISM_ALL_THREADS, 7, 0};
	const jobListPriority_t priorities[] = {JOBLIST_PRIO_LOW, JOBLIST_PRIO_MEDIUM, JOBLIST_PRIO_HIGH,
	                                        JOBLIST_PRIO_MEDIUM};
	kuParallelJobList* owned[submitters];
	for (int s = 0; s < submitters; s++) {
		owned[s] = AllocKept(priorities[s]);
	}
	// the new setting is taken here, not by the racing submitters
	owned[0]->AddJobA(NamedJobA, nullptr);
	owned[0]->Submit();
	owned[0]->Wait();
	// The submitters count failures in atomics, and the test thread checks the totals once they
	// have joined.
	std::atomic<int> failures{0};
	std::atomic<int> violations{0};
	std::vector<std::thread> threads;
	for (int s = 0; s < submitters; s++) {
		threads.emplace_back([&, s] {
			kuParallelJobList* list = owned[s];
			// 4 segments of 24 jobs make 96, used again each round. That is sound because Wait
			// ends a round before the next one resets them.
			std::vector<stressJob_t> jobs(segments * segmentSize);
			std::atomic<int> segmentDone[segments];
			for (int round = 0; round < rounds; round++) {
				for (int g = 0; g < segments; g++) {
					segmentDone[g] = 0;
				}
				for (int g = 0; g < segments; g++) {
					for (int i = 0; i < segmentSize; i++) {
						// Job 5 of segment 2 is element 2 * 24 + 5 = 53.
						stressJob_t& job = jobs[g * segmentSize + i];
						job.runs = 0;
						job.segmentDone = segmentDone;
						job.segment = g;
						job.segmentSize = segmentSize;
						job.barrierViolations = &violations;
						list->AddJobA(StressJob, &job);
					}
					// The last segment gets its signal and wait as well, so a barrier with no job
					// behind it is part of the run.
					list->InsertSyncPoint(SYNCPOINT_SIGNAL);
					list->InsertSyncPoint(SYNCPOINT_WAIT);
				}
				// Each submitter's list follows that of the submitter before it and the first
				// follows none, so the dependencies can't form a circle. The parallelism changes
				// with round and submitter: round 4 of submitter 1 gives index 5 % 5 = 0, the
				// default.
				list->Submit(s > 0 ? owned[s - 1] : nullptr, parallelisms[(round + s) % 5]);
				list->Wait();
				for (const stressJob_t& job : jobs) {
					if (job.runs.load() != 1) {
						failures++;
					}
				}
				// Expects 96: the signals and waits in the list don't count as executed jobs.
				if (list->GetNumExecutedJobs() != static_cast<unsigned int>(segments * segmentSize)) {
					failures++;
				}
			}
		});
	}
	for (std::thread& t : threads) {
		t.join();
	}
	EXPECT_EQ(failures.load(), 0);
	EXPECT_EQ(violations.load(), 0);
}

}  // namespace
