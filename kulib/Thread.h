#ifndef KULIB_THREAD_H
#define KULIB_THREAD_H

// Threads, mutexes, signals and interlocked counters of the base library, over
// the platform's threading calls.

#include <atomic>

#include "kulib/Heap.h"
#include "kulib/Str.h"
#include "kulib/containers/List.h"
#include "sys/Threading.h"

// A re-entrant mutex. Any thread.
class kuSysMutex {
public:
	kuSysMutex() { Sys_MutexCreate(handle); }
	~kuSysMutex() { Sys_MutexDestroy(handle); }
	kuSysMutex(const kuSysMutex&) = delete;
	kuSysMutex& operator=(const kuSysMutex&) = delete;

	// True when the lock is held; without blocking, false when busy.
	bool Lock(bool blocking = true) { return Sys_MutexLock(handle, blocking); }
	void Unlock() { Sys_MutexUnlock(handle); }

private:
	mutexHandle_t handle;
};

// Holds a mutex for the life of the object.
class kuScopedCriticalSection {
public:
	explicit kuScopedCriticalSection(kuSysMutex& m) : mutex(m) { mutex.Lock(); }
	~kuScopedCriticalSection() { mutex.Unlock(); }
	kuScopedCriticalSection(const kuScopedCriticalSection&) = delete;
	kuScopedCriticalSection& operator=(const kuScopedCriticalSection&) = delete;

private:
	kuSysMutex& mutex;
};

// A signal, created not raised. Auto reset (the default) lets one wait consume
// a raise; manual reset stays raised until Clear. Any thread.
class kuSysSignal {
public:
	static const int WAIT_INFINITE = SIGNAL_WAIT_INFINITE;

	explicit kuSysSignal(bool manualReset = false) { Sys_SignalCreate(handle, manualReset); }
	~kuSysSignal() { Sys_SignalDestroy(handle); }
	kuSysSignal(const kuSysSignal&) = delete;
	kuSysSignal& operator=(const kuSysSignal&) = delete;

	void Raise() { Sys_SignalRaise(handle); }
	void Clear() { Sys_SignalClear(handle); }
	// True when raised within timeout milliseconds; -1 waits forever, 0 polls.
	bool Wait(int timeout = WAIT_INFINITE) { return Sys_SignalWait(handle, timeout); }

private:
	signalHandle_t handle;
};

// A 32-bit counter whose every operation is a sequentially consistent atomic.
class kuSysInterlockedInteger {
public:
	kuSysInterlockedInteger() : value(0) {}
	kuSysInterlockedInteger(const kuSysInterlockedInteger&) = delete;
	kuSysInterlockedInteger& operator=(const kuSysInterlockedInteger&) = delete;

	// The new value.
	int Increment() { return Sys_InterlockedIncrement(value); }
	int Decrement() { return Sys_InterlockedDecrement(value); }
	int GetValue() const { return value.load(); }
	void SetValue(int v) { value.store(v); }

private:
	interlockedInt_t value;
};

/*
===============================================================================
    kuSysThread

    One platform thread, run either as a plain thread (Run once, then it ends) or
    as a worker (Run once per SignalWork, idle in between). The public calls are
    made by the owner from one thread; Run executes on the new thread. A
    subclass whose Run uses its own members calls StopThread(true) in its
    destructor, since those members are gone when this destructor stops it. A
    kuException that escapes Run prints "Fatal error in thread %s: %s" and ends
    the process with exit status 1.
===============================================================================
*/

class kuSysThread {
public:
	static const int DEFAULT_STACK_SIZE = 0x40000;

	kuSysThread();
	virtual ~kuSysThread();
	kuSysThread(const kuSysThread&) = delete;
	kuSysThread& operator=(const kuSysThread&) = delete;

	const char* GetName() const { return name.c_str(); }
	threadHandle_t GetThreadHandle() const { return threadHandle; }
	bool IsRunning() const { return isRunning; }
	bool IsTerminating() const { return isTerminating; }

	// False, changing nothing, while the thread is running.
	bool StartThread(const char* name, core_t core, xthreadPriority priority = THREAD_NORMAL,
	                 int stackSize = DEFAULT_STACK_SIZE);
	// As StartThread; returns once the worker waits idle for work.
	bool StartWorkerThread(const char* name, core_t core, xthreadPriority priority = THREAD_NORMAL,
	                       int stackSize = DEFAULT_STACK_SIZE);
	// Asks the thread to end. A worker finishes the Run in progress first; a
	// plain thread's Run is expected to poll IsTerminating. With wait, blocks
	// until the thread has ended and is joined.
	void StopThread(bool wait = true);

	// Worker: blocks until idle. Plain thread: blocks until it has ended.
	void WaitForThread();
	// Worker only: one more Run. Several calls before the worker takes the work
	// give one Run. Nothing once the worker has ended.
	void SignalWork();
	// Worker: whether it is idle, without blocking. False for a plain thread.
	bool IsWorkDone();

	static int ThreadProc(kuSysThread* thread);

protected:
	// The thread's work; the result is the thread's exit value.
	virtual int Run() { return 0; }

private:
	kuStr name;
	threadHandle_t threadHandle;
	bool isWorker;
	std::atomic<bool> isRunning;      // written by the owner at start and by the thread at its end
	std::atomic<bool> isTerminating;  // written by the owner, polled by the thread
	bool moreWorkToDo;                // only under workMutex
	signalHandle_t workerDoneSignal;  // manual reset: raised while the worker is idle
	signalHandle_t moreWorkSignal;    // auto reset: wakes the worker
	mutexHandle_t workMutex;

	bool Start(const char* name, core_t core, xthreadPriority priority, int stackSize);
	void RaiseIdleAfterFailedStart();
};

/*
===============================================================================
    kuSysWorkerThreadGroup

    Owns count worker threads of class threadType, started at construction as
    "<name>_worker<i>" on core i, and stopped and joined at destruction. The
    threads and the list of them live in Mem_Alloc16 blocks (TAG_THREAD).
    Owner thread only.
===============================================================================
*/

template <class threadType>
class kuSysWorkerThreadGroup {
public:
	kuSysWorkerThreadGroup(const char* name, int numThreads, xthreadPriority priority = THREAD_NORMAL,
	                       int stackSize = kuSysThread::DEFAULT_STACK_SIZE);
	virtual ~kuSysWorkerThreadGroup();
	kuSysWorkerThreadGroup(const kuSysWorkerThreadGroup&) = delete;
	kuSysWorkerThreadGroup& operator=(const kuSysWorkerThreadGroup&) = delete;

	int GetNumThreads() const { return threads.Num(); }
	threadType& GetThread(int i) { return *threads[i]; }

	// Gives every thread one piece of work, then waits until all are idle.
	void SignalAllAndWait();

protected:
	kuList<threadType*, TAG_THREAD> threads;
};

template <class threadType>
kuSysWorkerThreadGroup<threadType>::kuSysWorkerThreadGroup(const char* name, int count, xthreadPriority priority,
                                                           int stackSize)
    : threads(16) {
	for (int i = 0; i < count; i++) {
		threadType* thread = Mem_New<threadType, TAG_THREAD>();
		if (thread == nullptr) {
			break;
		}
		char threadName[64];
		kuStr::snPrintf(threadName, sizeof(threadName), "%s_worker%i", name, i);
		thread->StartWorkerThread(threadName, static_cast<core_t>(i), priority, stackSize);
		threads.Append(thread);
	}
}

template <class threadType>
kuSysWorkerThreadGroup<threadType>::~kuSysWorkerThreadGroup() {
	for (int i = 0; i < threads.Num(); i++) {
		// The destructor stops and joins the thread before its block goes back.
		Mem_Delete(threads[i]);
		threads[i] = nullptr;
	}
	threads.Clear();
}

template <class threadType>
void kuSysWorkerThreadGroup<threadType>::SignalAllAndWait() {
	for (int i = 0; i < threads.Num(); i++) {
		threads[i]->SignalWork();
	}
	for (int i = 0; i < threads.Num(); i++) {
		threads[i]->WaitForThread();
	}
}

#endif
