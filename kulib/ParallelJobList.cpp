#include "kulib/ParallelJobList.h"

#include <cstring>
#include <new>

#include "kulib/CVar.h"
#include "sys/Sys.h"

kuCVar jobs_numThreads("jobs_numThreads", "2", CVAR_INTEGER | CVAR_STATIC | CVAR_NOTCHEAT,
                       "number of threads used to crunch through jobs", 0, MAX_JOB_THREADS);
static kuCVar jobs_prioritize("jobs_prioritize", "1", CVAR_BOOL | CVAR_STATIC | CVAR_NOTCHEAT, "prioritize job lists",
                              kuCmdSystem::ArgCompletion_Boolean);
static kuCVar jobs_longJobMicroSec("jobs_longJobMicroSec", "10000", CVAR_INTEGER | CVAR_STATIC,
                                   "print a warning for jobs that take more than this number of microseconds");

/*
===============================================================================
    Job names
===============================================================================
*/

namespace {

struct registeredJob_t {
	jobFunction_t function;
	const char* name;
};

// Plain arrays and a constant-initialised count, so that registrations made
// during static initialisation never run before the table exists.
registeredJob_t registeredJobs[MAX_REGISTERED_JOBS];
std::atomic<int> numRegisteredJobs{0};
kuSysMutex* RegistryLock() {
	static kuSysMutex lock;
	return &lock;
}

const char* const jobNames[MAX_JOBLISTS] = {
    "JOBLIST_RENDERER_FRONTEND",
    "JOBLIST_RENDERER_BACKEND",
    "JOBLIST_UTILITY",
};

// The identifier whose jobs never warn about their length.
const int JOBLIST_NO_LONG_JOB_WARNING = 9;

}  // namespace

void RegisterJob(jobFunction_t function, const char* name) {
	kuScopedCriticalSection guard(*RegistryLock());
	const int num = numRegisteredJobs.load();
	for (int i = 0; i < num; i++) {
		if (registeredJobs[i].function == function) {
			return;
		}
	}
	if (num >= MAX_REGISTERED_JOBS) {
		// Names only serve diagnostics; the job itself still runs.
		return;
	}
	registeredJobs[num].function = function;
	registeredJobs[num].name = name;
	numRegisteredJobs.store(num + 1);  // publishes the entry to readers on other threads
}

const char* GetJobName(jobFunction_t function) {
	const int num = numRegisteredJobs.load();
	for (int i = 0; i < num; i++) {
		if (registeredJobs[i].function == function) {
			return registeredJobs[i].name;
		}
	}
	return "unknown";
}

const char* GetJobListName(jobListId_t id) {
	if (id < 0 || id >= MAX_JOBLISTS) {
		return "unknown";
	}
	return jobNames[id];
}

/*
===============================================================================
    kuParallelJobList_Threads
===============================================================================
*/

int kuParallelJobList_Threads::JOB_SIGNAL;
int kuParallelJobList_Threads::JOB_SYNCHRONIZE;
int kuParallelJobList_Threads::JOB_LIST_DONE;

namespace {

int RoundUp16(unsigned int n) {
	return static_cast<int>((n + 15u) & ~15u);
}

bool IsUnit(unsigned int unit) {
	return unit < static_cast<unsigned int>(MAX_JOB_THREADS);
}

}  // namespace

kuParallelJobList_Threads::kuParallelJobList_Threads(jobListId_t id, jobListPriority_t priority_, unsigned int maxJobs_,
                                                     unsigned int maxSyncs_)
    : runsOnJobThreads(true),
      isDone(true),
      pendingSignal(false),
      identifier(id),
      priority(priority_),
      maxJobs(maxJobs_),
      maxSyncs(maxSyncs_),
      syncCount(0),
      segmentStart(0),
      waitForCounter(nullptr),
      currentCompletion(0),
      runVersion(0),
      jobs(16),
      segmentCounts(16),
      nextJob(0),
      claimLock(0),
      threadsRunning(0) {
	for (int i = 0; i < NUM_JOB_LIST_COMPLETIONS; i++) {
		completionCounters[i] = 0;
	}
	// Reserved once, so a list refilled every frame allocates nothing while it stays within these sizes.
	jobs.Resize(RoundUp16(maxJobs + 2 * maxSyncs + 1));
	jobs.SetNum(0);
	segmentCounts.Resize(RoundUp16(maxSyncs + 1));
	segmentCounts.SetNum(0);
	memset(&runningStats, 0, sizeof(runningStats));
	memset(&lastStats, 0, sizeof(lastStats));
}

kuParallelJobList_Threads::~kuParallelJobList_Threads() {
	Wait();
}

void kuParallelJobList_Threads::AddJob(jobFunction_t function, void* data) {
	// Growing the array under threads that read it would pull it out from under them.
	if (kuNever(!isDone)) {
		return;
	}
	jobEntry_t entry = {function, data, 0};
	jobs.Append(entry);
}

void kuParallelJobList_Threads::InsertSyncPoint(jobSyncType_t syncType) {
	if (kuNever(!isDone)) {
		return;
	}
	switch (syncType) {
		case SYNCPOINT_SIGNAL: {
			if (jobs.Num() == 0) {
				return;
			}
			segmentCounts.Append(jobSegmentCount_t(jobs.Num() - segmentStart));
			segmentStart = jobs.Num();
			jobEntry_t entry = {Nop, &JOB_SIGNAL, 0};
			jobs.Append(entry);
			pendingSignal = true;
			break;
		}
		case SYNCPOINT_WAIT: {
			// A wait without a signal before it has no segment to wait for.
			if (!pendingSignal) {
				return;
			}
			jobEntry_t entry = {Nop, &JOB_SYNCHRONIZE, 0};
			jobs.Append(entry);
			syncCount++;
			pendingSignal = false;
			break;
		}
		default:
			break;
	}
}

void kuParallelJobList_Threads::Submit(kuParallelJobList_Threads* waitFor, int parallelism) {
	if (kuNever(!isDone)) {
		return;
	}
	isDone = false;
	nextJob = 0;

	memset(&runningStats, 0, sizeof(runningStats));
	runningStats.executedJobs = static_cast<uint32_t>(jobs.Num() - 2 * syncCount);
	runningStats.executedSyncs = static_cast<uint32_t>(syncCount);
	runningStats.submitTime = Sys_Microseconds();

	if (jobs.Num() == 0) {
		return;
	}

	waitForCounter = waitFor != nullptr ? &waitFor->completionCounters[waitFor->currentCompletion] : nullptr;
	// A list that follows this one keeps the counter of this run; the next run takes another.
	currentCompletion = (currentCompletion + 1) & (NUM_JOB_LIST_COMPLETIONS - 1);
	completionCounters[currentCompletion] = 1;

	segmentCounts.Append(jobSegmentCount_t(jobs.Num() - segmentStart));
	jobEntry_t done = {Nop, &JOB_LIST_DONE, 0};
	jobs.Append(done);

	if (runsOnJobThreads) {
		SubmitJobList(this, parallelism);
	} else {
		RunOnThisThread();
	}
}

void kuParallelJobList_Threads::RunOnThisThread() {
	threadJobListState_t state(this, runVersion.load());
	// Alone on the list nothing can block it for long; a stale job thread only holds the claim lock briefly.
	while ((RunJobs(0, state, false) & RUNRESULT_FINISHED) == 0) {
		Sys_Yield();
	}
}

void kuParallelJobList_Threads::Wait() {
	if (jobs.Num() > 0) {
		if (isDone || segmentCounts.Num() == 0) {
			return;
		}
		const uint64_t waitStart = Sys_Microseconds();
		bool waited = false;
		const jobSegmentCount_t& last = segmentCounts[segmentCounts.Num() - 1];
		while (last.count.load() > 0) {
			Sys_Yield();
			waited = true;
		}
		// Threads that still hold this run drop it when they see the new version.
		Sys_InterlockedIncrement(runVersion);
		while (threadsRunning.load() > 0) {
			Sys_Yield();
			waited = true;
		}
		jobs.SetNum(0);
		segmentCounts.SetNum(0);
		syncCount = 0;
		segmentStart = 0;
		pendingSignal = false;
		runningStats.waitTime = waited ? Sys_Microseconds() - waitStart : 0;
	}
	lastStats = runningStats;
	isDone = true;
}

namespace {
thread_local bool onJobThread = false;
}

void kuParallelJobList_Threads::RunAndWait() {
	// A list that follows another must not start before it, nor one that never reached the job threads.
	if (!isDone && jobs.Num() > 0 && runsOnJobThreads && waitForCounter.load() == nullptr) {
		threadJobListState_t state(this, runVersion.load());
		const bool wasJobThread = onJobThread;
		onJobThread = true;  // errors of these jobs are kept for after the batch, as on the job threads
		// Claims until every entry is claimed; a claim lost to another thread is simply tried again.
		int result;
		while (((result = RunJobs(MAX_JOB_THREADS, state, false)) & RUNRESULT_FINISHED) == 0) {
			if (result == RUNRESULT_BLOCKED) {
				Sys_Yield();  // at a barrier, or another thread is claiming
			}
		}
		onJobThread = wasJobThread;
	}
	Wait();
}

bool kuParallelJobList_Threads::TryWait() {
	if (jobs.Num() == 0 || segmentCounts.Num() == 0 || segmentCounts[segmentCounts.Num() - 1].count.load() <= 0) {
		Wait();
		return true;
	}
	return false;
}

bool kuParallelJobList_Threads::WaitForOtherJobList() {
	const interlockedInt_t* counter = waitForCounter.load();
	return counter != nullptr && counter->load() > 0;
}

int kuParallelJobList_Threads::RunJobs(unsigned int unit, threadJobListState_t& state, bool singleJob) {
	const uint64_t start = Sys_Microseconds();
	// Counted before the version check, so that Wait cannot empty the arrays under this thread.
	Sys_InterlockedIncrement(threadsRunning);
	int result;
	if (state.version != runVersion.load()) {
		result = RUNRESULT_FINISHED;  // waited for since this thread got it
	} else {
		result = RunJobsInternal(unit, state, singleJob);
		// Before leaving: once no thread runs, Wait copies the statistics.
		if (IsUnit(unit)) {
			runningStats.unitTotalTime[unit] += Sys_Microseconds() - start;
		}
	}
	Sys_InterlockedDecrement(threadsRunning);
	return result;
}

bool kuParallelJobList_Threads::MarkerBlocks(const jobEntry_t& entry, const threadJobListState_t& state) const {
	if (entry.data == &JOB_SYNCHRONIZE) {
		return state.segment > 0 && segmentCounts[state.segment - 1].count.load() > 0;
	}
	if (entry.data == &JOB_LIST_DONE) {
		return segmentCounts[segmentCounts.Num() - 1].count.load() > 0;
	}
	return false;
}

int kuParallelJobList_Threads::RunJobsInternal(unsigned int unit, threadJobListState_t& state, bool singleJob) {
	// The first thread to run the list records the start.
	uint64_t notStarted = 0;
	std::atomic_ref<uint64_t>(runningStats.startTime).compare_exchange_strong(notStarted, Sys_Microseconds());

	const int numEntries = jobs.Num();
	const int lastSegment = segmentCounts.Num() - 1;
	int progress = RUNRESULT_OK;
	// Summed here and added once on the way out: the units' slots share cache lines.
	struct execTime_t {
		uint64_t* slot;
		uint64_t sum = 0;
		~execTime_t() {
			if (slot != nullptr) {
				*slot += sum;
			}
		}
	} execTime{IsUnit(unit) ? &runningStats.unitExecTime[unit] : nullptr};
	for (;;) {
		// Pass the markers other threads have claimed since this one looked, without the lock.
		while (state.scanIndex < nextJob.load() && state.scanIndex < numEntries) {
			const jobEntry_t& entry = jobs[state.scanIndex];
			if (entry.data == &JOB_SIGNAL) {
				state.segment++;
			} else if (MarkerBlocks(entry, state)) {
				return progress | RUNRESULT_BLOCKED;
			}
			state.scanIndex++;
		}

		// Another thread is claiming: report blocked rather than spin.
		if (Sys_InterlockedIncrement(claimLock) != 1) {
			Sys_InterlockedDecrement(claimLock);
			return progress | RUNRESULT_BLOCKED;
		}

		state.claimedIndex = Sys_InterlockedIncrement(nextJob) - 1;

		// The claim may lie past markers that others claimed meanwhile.
		while (state.scanIndex <= state.claimedIndex && state.scanIndex < numEntries) {
			const jobEntry_t& entry = jobs[state.scanIndex];
			if (entry.data == &JOB_SIGNAL) {
				state.segment++;
			} else if (MarkerBlocks(entry, state)) {
				Sys_InterlockedDecrement(nextJob);
				Sys_InterlockedDecrement(claimLock);
				return progress | RUNRESULT_BLOCKED;
			} else if (entry.data == &JOB_LIST_DONE) {
				Sys_InterlockedDecrement(completionCounters[currentCompletion]);
			}
			state.scanIndex++;
		}

		Sys_InterlockedDecrement(claimLock);

		if (state.claimedIndex >= numEntries) {
			return progress | RUNRESULT_FINISHED;
		}

		jobEntry_t& job = jobs[state.claimedIndex];
		const uint64_t jobStart = Sys_Microseconds();
		job.function(job.data);
		job.executed = 1;
		const uint64_t jobTime = Sys_Microseconds() - jobStart;
		execTime.sum += jobTime;

		const int longJob = jobs_longJobMicroSec.GetInteger();
		if (longJob > 0 && jobTime > static_cast<uint64_t>(longJob) && identifier != JOBLIST_NO_LONG_JOB_WARNING) {
			kuLib::Printf("%1.1f milliseconds for a single '%s' job from job list %s on thread %d\n",
			              static_cast<double>(static_cast<float>(jobTime) * 0.001f), GetJobName(job.function),
			              GetJobListName(identifier), static_cast<int>(unit));
		}

		if (Sys_InterlockedDecrement(segmentCounts[state.segment].count) == 0 && state.segment == lastSegment) {
			runningStats.finishTime = Sys_Microseconds();
			return RUNRESULT_PROGRESS | RUNRESULT_FINISHED;
		}
		if (singleJob) {
			return RUNRESULT_PROGRESS;
		}
		progress = RUNRESULT_PROGRESS;
	}
}

uint64_t kuParallelJobList_Threads::GetTotalProcessingTimeMicroSec() const {
	uint64_t total = 0;
	for (int unit = 0; unit < MAX_JOB_THREADS; unit++) {
		total += lastStats.unitExecTime[unit];
	}
	return total;
}

uint64_t kuParallelJobList_Threads::GetTotalWastedTimeMicroSec() const {
	uint64_t total = 0;
	for (int unit = 0; unit < MAX_JOB_THREADS; unit++) {
		total += lastStats.unitTotalTime[unit] - lastStats.unitExecTime[unit];
	}
	return total;
}

uint64_t kuParallelJobList_Threads::GetUnitProcessingTimeMicroSec(int unit) const {
	if (unit < 0 || unit >= MAX_JOB_THREADS) {
		return 0;
	}
	return lastStats.unitExecTime[unit];
}

uint64_t kuParallelJobList_Threads::GetUnitWastedTimeMicroSec(int unit) const {
	if (unit < 0 || unit >= MAX_JOB_THREADS) {
		return 0;
	}
	return lastStats.unitTotalTime[unit] - lastStats.unitExecTime[unit];
}

/*
===============================================================================
    kuParallelJobList
===============================================================================
*/

kuParallelJobList::kuParallelJobList(jobListId_t id, jobListPriority_t priority, unsigned int maxJobs,
                                     unsigned int maxSyncs, const kuColor* color_)
    : listThreads(nullptr), color(color_) {
	void* block = Mem_Alloc16(sizeof(kuParallelJobList_Threads), TAG_JOBLIST);
	if (block != nullptr) {
		listThreads = new (block) kuParallelJobList_Threads(id, priority, maxJobs, maxSyncs);
	}
}

kuParallelJobList::~kuParallelJobList() {
	Mem_Delete(listThreads);
	listThreads = nullptr;
}

void kuParallelJobList::Submit(kuParallelJobList* waitForJobList, int parallelism) {
	listThreads->Submit(waitForJobList != nullptr ? waitForJobList->listThreads : nullptr, parallelism);
}

void kuParallelJobList::Wait() {
	if (listThreads != nullptr) {
		listThreads->Wait();
	}
}

void kuParallelJobList::RunAndWait() {
	if (listThreads != nullptr) {
		listThreads->RunAndWait();
	}
}

bool kuParallelJobList::TryWait() {
	if (listThreads == nullptr) {
		return true;
	}
	return listThreads->TryWait();
}

/*
===============================================================================
    kuJobThread
===============================================================================
*/

class kuJobThread : public kuSysThread {
public:
	kuJobThread() : firstPending(0), lastPending(0), threadIndex(0), pool(nullptr) {
		memset(pendingLists, 0, sizeof(pendingLists));
		Sys_MutexCreate(pendingLock);
	}
	~kuJobThread() override {
		// Stopped here, while the ring still exists; the base destructor then finds it ended.
		StopThread(true);
		Sys_MutexDestroy(pendingLock);
	}

	// pool: the manager's threads, this one at index.
	void Start(core_t core, unsigned int index, kuJobThread* pool);
	// Adds a list to the ring; blocks, yielding, while the ring is full. Any submitting thread. The thread
	// that takes it wakes its two children in the tree of threads below wakeUpTo (0: none).
	void AddJobList(kuParallelJobList_Threads* jobList, int wakeUpTo);
	// True while a list added is not yet taken by the thread.
	bool HasPendingList() const { return lastPending.load() != firstPending.load(); }

private:
	static const uint32_t RING_SIZE = 32;  // a power of two: slots are counts & (RING_SIZE - 1)

	struct pendingList_t {
		kuParallelJobList_Threads* jobList;
		int version;
		int wakeUpTo;
	};

	pendingList_t pendingLists[RING_SIZE];
	// Counts compared by difference, so wrapping is harmless. The writer stores
	// the slot before it moves lastPending; the thread only reads slots below it.
	std::atomic<uint32_t> firstPending;
	std::atomic<uint32_t> lastPending;
	mutexHandle_t pendingLock;
	unsigned int threadIndex;
	kuJobThread* pool;

	int Run() override;
	// True when a list arrived within a short while; the thread then takes it without sleeping.
	bool LookForList();
	// Wakes the two children of thread parent in the tree below wakeUpTo; a child that is not running has
	// its own children woken in its place.
	void WakeChildren(int parent, int wakeUpTo);
};

void kuJobThread::Start(core_t core, unsigned int index, kuJobThread* pool_) {
	threadIndex = index;
	pool = pool_;
	char name[16];
	kuStr::snPrintf(name, sizeof(name), "JLProc_%d", static_cast<int>(index));
	StartWorkerThread(name, core, THREAD_NORMAL, DEFAULT_STACK_SIZE);
}

void kuJobThread::AddJobList(kuParallelJobList_Threads* jobList, int wakeUpTo) {
	Sys_MutexLock(pendingLock, true);
	while (lastPending.load() - firstPending.load() >= RING_SIZE) {
		Sys_Yield();
	}
	const uint32_t last = lastPending.load();
	pendingLists[last & (RING_SIZE - 1)].jobList = jobList;
	pendingLists[last & (RING_SIZE - 1)].version = jobList->GetVersion();
	pendingLists[last & (RING_SIZE - 1)].wakeUpTo = wakeUpTo;
	lastPending.store(last + 1);
	Sys_MutexUnlock(pendingLock);
}

bool kuParallelJobList::IsJobThread() {
	return onJobThread;
}

void kuJobThread::WakeChildren(int parent, int wakeUpTo) {
	for (int child = 2 * parent + 1; child <= 2 * parent + 2 && child < wakeUpTo; child++) {
		if (pool[child].IsRunning()) {
			pool[child].SignalWork();
		} else {
			WakeChildren(child, wakeUpTo);
		}
	}
}

namespace {

// How long a job thread that ran out of lists keeps looking for the next before it sleeps. The passes of
// a frame submit one list right after another: a thread still looking takes the next at once, where a
// sleeping one costs the submitter a system call and itself tens of microseconds before it runs.
const uint64_t JOB_THREAD_LOOK_MICROSEC = 100;

}  // namespace

bool kuJobThread::LookForList() {
	const uint64_t until = Sys_Microseconds() + JOB_THREAD_LOOK_MICROSEC;
	do {
		if (HasPendingList()) {
			return true;
		}
		if (IsTerminating()) {
			return false;
		}
		// yields rather than spins: on a busy machine the processor goes to whatever waits for it
		Sys_Yield();
	} while (Sys_Microseconds() < until);
	return HasPendingList();
}

int kuJobThread::Run() {
	onJobThread = true;
	threadJobListState_t states[MAX_JOB_THREADS];
	int numHeld = 0;
	int lastBlocked = -1;

	for (;;) {
		if (IsTerminating()) {
			return 0;
		}

		// Take at most one new list per pass.
		const uint32_t first = firstPending.load();
		if (numHeld < MAX_JOB_THREADS && lastPending.load() != first) {
			const pendingList_t& pending = pendingLists[first & (RING_SIZE - 1)];
			states[numHeld] = threadJobListState_t(pending.jobList, pending.version);
			const int wakeUpTo = pending.wakeUpTo;
			numHeld++;
			firstPending.store(first + 1);
			WakeChildren((int)threadIndex, wakeUpTo);
		}

		if (numHeld == 0) {
			if (LookForList()) {
				continue;
			}
			return 0;
		}

		int current = 0;
		int bestPriority;
		if (lastBlocked == -1) {
			bestPriority = JOBLIST_PRIO_NONE;
			for (int i = 0; i < numHeld; i++) {
				const int listPriority = states[i].jobList->GetPriority();
				if (listPriority > bestPriority && !states[i].jobList->WaitForOtherJobList()) {
					bestPriority = listPriority;
					current = i;
				}
			}
		} else {
			// An equal or better list hides the stall; later lists win ties.
			current = lastBlocked;
			bestPriority = states[lastBlocked].jobList->GetPriority();
			for (int i = 0; i < numHeld; i++) {
				if (i == lastBlocked) {
					continue;
				}
				const int listPriority = states[i].jobList->GetPriority();
				if (listPriority >= bestPriority && !states[i].jobList->WaitForOtherJobList()) {
					bestPriority = listPriority;
					current = i;
				}
			}
		}

		kuParallelJobList_Threads* jobList = states[current].jobList;
		const bool singleJob = jobList->GetPriority() == JOBLIST_PRIO_HIGH ? false : jobs_prioritize.GetBool();
		const int result = jobList->RunJobs(threadIndex, states[current], singleJob);

		if ((result & RUNRESULT_FINISHED) != 0) {
			for (int i = current; i < numHeld - 1; i++) {
				states[i] = states[i + 1];
			}
			numHeld--;
			lastBlocked = -1;
		} else if ((result & RUNRESULT_BLOCKED) != 0) {
			// Blocked twice in a row on the same list without progress: let the others run.
			if (current == lastBlocked && result == RUNRESULT_BLOCKED) {
				Sys_Yield();
			}
			lastBlocked = current;
		} else {
			lastBlocked = -1;
		}
	}
}

/*
===============================================================================
    kuParallelJobManagerLocal
===============================================================================
*/

class kuParallelJobManagerLocal : public kuParallelJobManager {
public:
	kuParallelJobManagerLocal() : processingUnits(0), physicalCores(0), logicalCores(0), packages(0), numLists(0) {
		memset(lists, 0, sizeof(lists));
	}
	// The job threads are stopped and joined by their own destructors, in reverse order.
	~kuParallelJobManagerLocal() override {}

	void Init() override;
	void Shutdown() override;

	kuParallelJobList* AllocJobList(jobListId_t id, jobListPriority_t priority, unsigned int maxJobs,
	                                unsigned int maxSyncs, const kuColor* color) override;
	void FreeJobList(kuParallelJobList* jobList) override;

	int GetNumJobLists() const override { return numLists; }
	int GetNumFreeJobLists() const override { return MAX_JOBLISTS_RECORDED - numLists; }
	kuParallelJobList* GetJobList(int index) override;

	int GetNumProcessingUnits() override { return processingUnits; }

	void WaitForAllJobLists() override;

	void Submit(kuParallelJobList_Threads* jobList, int parallelism);

private:
	static const int MAX_JOBLISTS_RECORDED = 32;

	kuJobThread threads[MAX_JOB_THREADS];
	std::atomic<int> processingUnits;  // written by Submit on any submitting thread
	int physicalCores;
	int logicalCores;
	int packages;
	kuParallelJobList* lists[MAX_JOBLISTS_RECORDED];
	int numLists;
};

static kuParallelJobManagerLocal parallelJobManagerLocal;
kuParallelJobManager* parallelJobManager = &parallelJobManagerLocal;

void kuParallelJobManagerLocal::Init() {
	for (int i = 0; i < MAX_JOB_THREADS; i++) {
		threads[i].Start(CORE_ANY, static_cast<unsigned int>(i), threads);
	}
	processingUnits = jobs_numThreads.GetInteger();
	Sys_CPUCount(logicalCores, physicalCores, packages);
}

void kuParallelJobManagerLocal::Shutdown() {
	for (int i = 0; i < MAX_JOB_THREADS; i++) {
		threads[i].StopThread(true);
	}
}

kuParallelJobList* kuParallelJobManagerLocal::AllocJobList(jobListId_t id, jobListPriority_t priority,
                                                           unsigned int maxJobs, unsigned int maxSyncs,
                                                           const kuColor* color) {
	void* block = Mem_Alloc16(sizeof(kuParallelJobList), TAG_JOBLIST);
	if (block == nullptr) {
		return nullptr;
	}
	kuParallelJobList* jobList = new (block) kuParallelJobList(id, priority, maxJobs, maxSyncs, color);
	if (jobList->listThreads == nullptr) {
		jobList->~kuParallelJobList();
		Mem_Free16(block);
		return nullptr;
	}
	if (numLists < MAX_JOBLISTS_RECORDED) {
		lists[numLists++] = jobList;
	}
	return jobList;
}

void kuParallelJobManagerLocal::FreeJobList(kuParallelJobList* jobList) {
	if (jobList == nullptr) {
		return;
	}
	// Every job thread may hold the list: a submission can reach more threads
	// than processingUnits, and jobs_numThreads may have changed since. A thread
	// that its parent in the wake-up tree has not woken yet counts as idle until
	// it takes what was added for it.
	for (int i = 0; i < MAX_JOB_THREADS; i++) {
		while (threads[i].HasPendingList() && threads[i].IsRunning()) {
			Sys_Yield();
		}
		threads[i].WaitForThread();
	}
	for (int i = 0; i < numLists; i++) {
		if (lists[i] == jobList) {
			lists[i] = lists[numLists - 1];
			lists[numLists - 1] = nullptr;
			numLists--;
			break;
		}
	}
	// A list beyond the recorded ones is freed all the same.
	jobList->Wait();
	jobList->~kuParallelJobList();
	Mem_Free16(jobList);
}

kuParallelJobList* kuParallelJobManagerLocal::GetJobList(int index) {
	if (index < 0 || index >= numLists) {
		return nullptr;
	}
	return lists[index];
}

void kuParallelJobManagerLocal::WaitForAllJobLists() {
	for (int i = 0; i < numLists; i++) {
		if (lists[i]->listThreads != nullptr) {
			lists[i]->listThreads->Wait();
		}
	}
}

void kuParallelJobManagerLocal::Submit(kuParallelJobList_Threads* jobList, int parallelism) {
	if (jobs_numThreads.IsModified()) {
		int units = jobs_numThreads.GetInteger();
		units = units < 0 ? 0 : (units > MAX_JOB_THREADS ? MAX_JOB_THREADS : units);
		processingUnits = units;
		jobs_numThreads.ClearModified();
	}

	int numThreads;
	if (parallelism == PARALLELISM_DEFAULT) {
		numThreads = processingUnits;
	} else if (parallelism == PARALLELISM_ALL_CORES) {
		numThreads = logicalCores < MAX_JOB_THREADS ? logicalCores : MAX_JOB_THREADS;
	} else if (parallelism == PARALLELISM_ALL_THREADS) {
		numThreads = MAX_JOB_THREADS;
	} else {
		numThreads = parallelism < MAX_JOB_THREADS ? parallelism : MAX_JOB_THREADS;
	}

	// Without started job threads nobody would run the list and its Wait would never return.
	if (numThreads > 0 && !threads[0].IsRunning()) {
		numThreads = 0;
	}

	if (numThreads <= 0) {
		threadJobListState_t state(jobList, jobList->GetVersion());
		while ((jobList->RunJobs(0, state, false) & RUNRESULT_FINISHED) == 0) {
			Sys_Yield();
		}
		return;
	}

	// A thread waking a sleeping one costs a system call, and the woken one takes tens of microseconds to
	// start. The submitter wakes the first thread only; each thread that takes the list wakes two more, so
	// the submitter starts on the list at once and the threads wake in a few steps of a tree. A job thread
	// that submits is itself in that tree, busy with its job: it wakes every thread.
	// In the tree the lists go to the last thread first: a thread still awake from its last list takes this
	// one as soon as it is there and wakes its children, which must have theirs by then; woken before that, a
	// child finds nothing, sleeps, and keeps the list it is handed next with nobody to wake it (and a
	// FreeJobList waits for it for ever).
	if (kuParallelJobList::IsJobThread()) {
		for (int i = 0; i < numThreads; i++) {
			threads[i].AddJobList(jobList, 0);
			threads[i].SignalWork();
		}
		return;
	}
	for (int i = numThreads - 1; i >= 0; i--) {
		threads[i].AddJobList(jobList, numThreads);
	}
	threads[0].SignalWork();
}

void SubmitJobList(kuParallelJobList_Threads* jobList, int parallelism) {
	parallelJobManagerLocal.Submit(jobList, parallelism);
}
