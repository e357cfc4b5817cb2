#ifndef KULIB_PARALLELJOBLIST_H
#define KULIB_PARALLELJOBLIST_H

// Parallel job lists and the job manager.
//
// A job list is an ordered batch of independent jobs (a function and one data
// pointer each) that several job threads run together. A signal sync point
// followed by a wait sync point is a barrier: no job after it starts before
// every job before it has returned. The owner thread fills a list, submits it,
// may do other work, and waits for it; only then may it fill it again. Lists
// come from parallelJobManager->AllocJobList and go back through FreeJobList.

#include <atomic>
#include <cstdint>

#include "kulib/Thread.h"
#include "kulib/containers/List.h"

class kuColor;
class kuCVar;

enum jobListId_t : int {
	JOBLIST_RENDERER_FRONTEND = 0,
	JOBLIST_RENDERER_BACKEND = 1,
	JOBLIST_UTILITY = 2,
	MAX_JOBLISTS = 3
};

enum jobListPriority_t : int {
	JOBLIST_PRIO_NONE = 0,
	JOBLIST_PRIO_LOW = 1,
	JOBLIST_PRIO_MEDIUM = 2,
	JOBLIST_PRIO_HIGH = 3
};

enum jobSyncType_t : int {
	SYNCPOINT_NONE = 0,
	SYNCPOINT_SIGNAL = 1,  // ends the segment so far
	SYNCPOINT_WAIT = 2     // later jobs wait for the segment before the last signal
};

// Parallelism of Submit; a positive value asks for that many job threads, and 0
// or any other negative value runs the list on the submitting thread.
enum {
	PARALLELISM_DEFAULT = -1,     // jobs_numThreads threads
	PARALLELISM_ALL_CORES = -2,   // one thread per logical processor
	PARALLELISM_ALL_THREADS = -3  // every job thread
};

const int MAX_JOB_THREADS = 32;
const int MAX_REGISTERED_JOBS = 128;
const int NUM_JOB_LIST_COMPLETIONS = 4;

typedef void (*jobFunction_t)(void* data);

struct jobEntry_t {
	jobFunction_t function;
	void* data;
	int executed;  // 0 when appended, 1 once run
};

// A segment's count of entries still to run, kept in a kuList: copying reads and
// writes the value atomically, which the list needs when it grows.
struct jobSegmentCount_t {
	interlockedInt_t count;

	jobSegmentCount_t() : count(0) {}
	jobSegmentCount_t(int value) : count(value) {}
	jobSegmentCount_t(const jobSegmentCount_t& other) : count(other.count.load()) {}
	jobSegmentCount_t& operator=(const jobSegmentCount_t& other) {
		count.store(other.count.load());
		return *this;
	}
};

// Times in microseconds of Sys_Microseconds; unit slots indexed by job thread number.
struct jobListStats_t {
	uint32_t executedJobs;
	uint32_t executedSyncs;
	uint64_t submitTime;
	uint64_t startTime;
	uint64_t finishTime;
	uint64_t waitTime;
	uint64_t unitExecTime[MAX_JOB_THREADS];   // inside job functions
	uint64_t unitTotalTime[MAX_JOB_THREADS];  // inside RunJobs for the list
};

class kuParallelJobList_Threads;

// One thread's private view of one list it runs.
struct threadJobListState_t {
	kuParallelJobList_Threads* jobList;
	int version;       // the list's run version when the thread got it; -1 when empty
	int segment;       // signal markers passed so far
	int scanIndex;     // next entry this thread has not looked at
	int claimedIndex;  // entry this thread claimed last

	threadJobListState_t() : jobList(nullptr), version(-1), segment(0), scanIndex(0), claimedIndex(-1) {}
	threadJobListState_t(kuParallelJobList_Threads* list, int version_)
	    : jobList(list), version(version_), segment(0), scanIndex(0), claimedIndex(-1) {}
};

// Result flags of RunJobs.
enum {
	RUNRESULT_OK = 0,
	RUNRESULT_PROGRESS = 1 << 0,  // this call ran at least one entry
	RUNRESULT_FINISHED = 1 << 1,  // nothing is left to claim
	RUNRESULT_BLOCKED = 1 << 2    // this thread cannot go on now
};

/*
===============================================================================
    kuParallelJobList_Threads: the state of a list, shared by the owner and the
    job threads running it. Threads claim entries in order under a try-lock and
    run them outside it; a thread that finds the lock taken, or a barrier not yet
    reached by every thread, returns blocked instead of spinning.
===============================================================================
*/

class kuParallelJobList_Threads {
public:
	kuParallelJobList_Threads(jobListId_t id, jobListPriority_t priority, unsigned int maxJobs, unsigned int maxSyncs);
	~kuParallelJobList_Threads();

	// ---- owner thread
	void AddJob(jobFunction_t function, void* data);
	void InsertSyncPoint(jobSyncType_t syncType);
	// waitFor: a list whose current run this one would rather follow, or null.
	void Submit(kuParallelJobList_Threads* waitFor, int parallelism);
	void Wait();
	// The calling thread runs jobs of the run beside the job threads, then waits.
	void RunAndWait();
	bool TryWait();
	bool IsSubmitted() const { return !isDone; }

	unsigned int GetNumExecutedJobs() const { return lastStats.executedJobs; }
	unsigned int GetNumSyncs() const { return lastStats.executedSyncs; }
	uint64_t GetSubmitTimeMicroSec() const { return lastStats.submitTime; }
	uint64_t GetStartTimeMicroSec() const { return lastStats.startTime; }
	uint64_t GetFinishTimeMicroSec() const { return lastStats.finishTime; }
	uint64_t GetWaitTimeMicroSec() const { return lastStats.waitTime; }
	uint64_t GetTotalProcessingTimeMicroSec() const;
	uint64_t GetTotalWastedTimeMicroSec() const;
	// 0 for a unit outside 0 to 31.
	uint64_t GetUnitProcessingTimeMicroSec(int unit) const;
	uint64_t GetUnitWastedTimeMicroSec(int unit) const;

	// The entries of the list being filled or run, markers included.
	const kuList<jobEntry_t, TAG_JOBLIST>& GetJobs() const { return jobs; }
	// One count per segment of the submitted run.
	int GetNumSegments() const { return segmentCounts.Num(); }
	int GetSegmentCount(int segment) const { return segmentCounts[segment].count.load(); }

	// ---- job threads
	// unit is the running thread's number, 0 to 31. A state taken before the
	// last Wait gives RUNRESULT_FINISHED without touching the list.
	int RunJobs(unsigned int unit, threadJobListState_t& state, bool singleJob);
	// Whether the list given to Submit to follow is still running.
	bool WaitForOtherJobList();

	jobListId_t GetId() const { return identifier; }
	jobListPriority_t GetPriority() const { return priority; }
	int GetVersion() const { return runVersion.load(); }
	void SetRunsOnJobThreads(bool onJobThreads) { runsOnJobThreads = onJobThreads; }

	// Markers are recognised by their data pointer; the values are never read.
	static int JOB_SIGNAL;
	static int JOB_SYNCHRONIZE;
	static int JOB_LIST_DONE;
	static void Nop(void* data) {}

private:
	bool runsOnJobThreads;
	bool isDone;
	bool pendingSignal;
	jobListId_t identifier;
	jobListPriority_t priority;
	unsigned int maxJobs;
	unsigned int maxSyncs;
	int syncCount;
	int segmentStart;
	std::atomic<interlockedInt_t*> waitForCounter;  // also read by job threads that still hold an earlier run
	interlockedInt_t completionCounters[NUM_JOB_LIST_COMPLETIONS];
	std::atomic<int> currentCompletion;  // read by the owners of lists that follow this one
	interlockedInt_t runVersion;
	kuList<jobEntry_t, TAG_JOBLIST> jobs;
	kuList<jobSegmentCount_t, TAG_JOBLIST> segmentCounts;
	// The counters every claim writes are kept off the cache lines every thread reads (the lists
	// above) and off each other's, by padding: the object is only 16-byte aligned.
	[[maybe_unused]] char claimPadding[64];
	interlockedInt_t nextJob;
	interlockedInt_t claimLock;
	[[maybe_unused]] char runningPadding[64];
	interlockedInt_t threadsRunning;
	[[maybe_unused]] char statsPadding[64];
	jobListStats_t runningStats;
	jobListStats_t lastStats;

	int RunJobsInternal(unsigned int unit, threadJobListState_t& state, bool singleJob);
	// Whether the scan may not pass the marker at entry index, given the state's segment.
	bool MarkerBlocks(const jobEntry_t& entry, const threadJobListState_t& state) const;
	void RunOnThisThread();
};

/*
===============================================================================
    kuParallelJobList: the handle callers hold. Owner thread only.
===============================================================================
*/

class kuParallelJobList {
	friend class kuParallelJobManagerLocal;

public:
	void AddJobA(jobFunction_t function, void* data) { listThreads->AddJob(function, data); }
	// Kept for callers written for another processor; does nothing.
	void* AddJobSPURS() { return nullptr; }
	void InsertSyncPoint(jobSyncType_t syncType) { listThreads->InsertSyncPoint(syncType); }

	// Closes the list and starts it. Filling or submitting a list that is
	// submitted and not yet waited for is a caller error.
	void Submit(kuParallelJobList* waitForJobList = nullptr, int parallelism = PARALLELISM_DEFAULT);
	// Blocks until the run is complete, then empties the list for refilling.
	void Wait();
	// Wait, with the calling thread claiming and running jobs of the run meanwhile instead of idling;
	// for lists whose jobs may run on any thread (they are treated as job-thread work while it does).
	void RunAndWait();
	// Wait when the run is already complete; true when it did.
	bool TryWait();
	bool IsSubmitted() const { return listThreads->IsSubmitted(); }
	// True on the job manager's worker threads, where an error thrown by a job would end the program.
	static bool IsJobThread();

	unsigned int GetNumExecutedJobs() const { return listThreads->GetNumExecutedJobs(); }
	unsigned int GetNumSyncs() const { return listThreads->GetNumSyncs(); }
	uint64_t GetSubmitTimeMicroSec() const { return listThreads->GetSubmitTimeMicroSec(); }
	uint64_t GetStartTimeMicroSec() const { return listThreads->GetStartTimeMicroSec(); }
	uint64_t GetFinishTimeMicroSec() const { return listThreads->GetFinishTimeMicroSec(); }
	uint64_t GetWaitTimeMicroSec() const { return listThreads->GetWaitTimeMicroSec(); }
	uint64_t GetTotalProcessingTimeMicroSec() const { return listThreads->GetTotalProcessingTimeMicroSec(); }
	uint64_t GetTotalWastedTimeMicroSec() const { return listThreads->GetTotalWastedTimeMicroSec(); }
	uint64_t GetUnitProcessingTimeMicroSec(int unit) const { return listThreads->GetUnitProcessingTimeMicroSec(unit); }
	uint64_t GetUnitWastedTimeMicroSec(int unit) const { return listThreads->GetUnitWastedTimeMicroSec(unit); }
	jobListId_t GetId() const { return listThreads->GetId(); }
	const kuColor* GetColor() const { return color; }

	kuParallelJobList_Threads* GetListThreads() { return listThreads; }

private:
	kuParallelJobList_Threads* listThreads;  // owned
	const kuColor* color;                    // for profiling displays; never read here

	kuParallelJobList(jobListId_t id, jobListPriority_t priority, unsigned int maxJobs, unsigned int maxSyncs,
	                  const kuColor* color);
	~kuParallelJobList();
};

/*
===============================================================================
    Job names for diagnostics
===============================================================================
*/

// Keeps the first name given to a function; at most 128 functions.
void RegisterJob(jobFunction_t function, const char* name);
// The registered name, or "unknown".
const char* GetJobName(jobFunction_t function);
// "JOBLIST_RENDERER_FRONTEND" and so on; "unknown" outside the three lists.
const char* GetJobListName(jobListId_t id);
// Hands a submitted list to the job manager.
void SubmitJobList(kuParallelJobList_Threads* jobList, int parallelism);

// A static object that registers a job's name at start-up.
class kuParallelJobRegistration {
public:
	kuParallelJobRegistration(jobFunction_t function, const char* name) { RegisterJob(function, name); }
};

/*
===============================================================================
    kuParallelJobManager: owns the 32 job threads "JLProc_%d" and records up to
    32 lists. Init and Shutdown from the main thread; the rest from a list's
    owner thread.
===============================================================================
*/

class kuParallelJobManager {
public:
	virtual ~kuParallelJobManager() {}

	virtual void Init() = 0;
	virtual void Shutdown() = 0;

	// A list beyond the 32 recorded ones still works but is not counted, listed or waited for.
	virtual kuParallelJobList* AllocJobList(jobListId_t id, jobListPriority_t priority, unsigned int maxJobs,
	                                        unsigned int maxSyncs, const kuColor* color) = 0;
	// Waits for the list and for every job thread that may still hold it, then destroys it. Null does nothing.
	virtual void FreeJobList(kuParallelJobList* jobList) = 0;

	virtual int GetNumJobLists() const = 0;
	virtual int GetNumFreeJobLists() const = 0;
	virtual kuParallelJobList* GetJobList(int index) = 0;

	// How many job threads a default submission uses.
	virtual int GetNumProcessingUnits() = 0;

	virtual void WaitForAllJobLists() = 0;
};

extern kuParallelJobManager* parallelJobManager;

// Threads a default submission uses; 0 runs default submissions on the submitting thread.
extern kuCVar jobs_numThreads;

#endif
