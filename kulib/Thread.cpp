#include "kulib/Thread.h"

#include <cstdio>
#include <cstdlib>

#include "kulib/Common.h"

namespace {

int ThreadEntry(void* parms) {
	return kuSysThread::ThreadProc(static_cast<kuSysThread*>(parms));
}

}  // namespace

kuSysThread::kuSysThread()
    : threadHandle(0), isWorker(false), isRunning(false), isTerminating(false), moreWorkToDo(false) {
	Sys_SignalCreate(workerDoneSignal, true);
	Sys_SignalCreate(moreWorkSignal, false);
	Sys_MutexCreate(workMutex);
}

kuSysThread::~kuSysThread() {
	StopThread(true);
	if (threadHandle != 0) {
		// Waits until a stopped worker has really ended.
		Sys_DestroyThread(threadHandle);
		threadHandle = 0;
	}
	Sys_MutexDestroy(workMutex);
	Sys_SignalDestroy(moreWorkSignal);
	Sys_SignalDestroy(workerDoneSignal);
}

bool kuSysThread::Start(const char* threadName, core_t core, xthreadPriority priority, int stackSize) {
	if (isRunning) {
		return false;
	}
	name = threadName;
	isTerminating = false;
	if (threadHandle != 0) {
		// The thread of an earlier start has ended or is ending; collect it.
		Sys_DestroyThread(threadHandle);
		threadHandle = 0;
	}
	if (isWorker) {
		// Only now: an earlier worker stopped without waiting raises this as it ends,
		// which would let StartWorkerThread return before the new worker is idle.
		Sys_SignalClear(workerDoneSignal);
	}
	// Marked running before the thread exists, so that a Run that returns at
	// once cannot have its end overwritten by the starter.
	isRunning = true;
	try {
		threadHandle = Sys_CreateThread(ThreadEntry, this, priority, name.c_str(), core, stackSize, false);
	} catch (...) {
		isRunning = false;  // a failed creation reported through an error that unwinds
		RaiseIdleAfterFailedStart();
		throw;
	}
	if (threadHandle == 0) {
		isRunning = false;
		RaiseIdleAfterFailedStart();
		return false;
	}
	return true;
}

void kuSysThread::RaiseIdleAfterFailedStart() {
	// no worker will ever raise it: a later WaitForThread would wait for ever
	if (isWorker) {
		Sys_SignalRaise(workerDoneSignal);
	}
}

bool kuSysThread::StartThread(const char* threadName, core_t core, xthreadPriority priority, int stackSize) {
	if (isRunning) {
		return false;
	}
	isWorker = false;
	return Start(threadName, core, priority, stackSize);
}

bool kuSysThread::StartWorkerThread(const char* threadName, core_t core, xthreadPriority priority, int stackSize) {
	if (isRunning) {
		return false;
	}
	isWorker = true;
	if (!Start(threadName, core, priority, stackSize)) {
		return false;
	}
	Sys_SignalWait(workerDoneSignal, SIGNAL_WAIT_INFINITE);
	return true;
}

void kuSysThread::StopThread(bool wait) {
	if (!isRunning) {
		return;
	}
	if (isWorker) {
		Sys_MutexLock(workMutex, true);
		if (!isRunning) {
			// The worker took an earlier stop and ended after the check above; its
			// last raise is gone by now, so waiting for another would never return.
			Sys_MutexUnlock(workMutex);
			return;
		}
		moreWorkToDo = true;
		Sys_SignalClear(workerDoneSignal);
		isTerminating = true;
		Sys_SignalRaise(moreWorkSignal);
		Sys_MutexUnlock(workMutex);
		if (wait) {
			Sys_SignalWait(workerDoneSignal, SIGNAL_WAIT_INFINITE);
			// Joined too: a process that ends next must not leave the finished thread behind.
			Sys_DestroyThread(threadHandle);
			threadHandle = 0;
		}
	} else {
		isTerminating = true;
		if (wait) {
			Sys_DestroyThread(threadHandle);
			threadHandle = 0;
		}
	}
}

void kuSysThread::WaitForThread() {
	if (isWorker) {
		Sys_SignalWait(workerDoneSignal, SIGNAL_WAIT_INFINITE);
	} else if (isRunning) {
		Sys_DestroyThread(threadHandle);
		threadHandle = 0;
	}
}

void kuSysThread::SignalWork() {
	if (!isWorker) {
		return;
	}
	Sys_MutexLock(workMutex, true);
	if (!isRunning) {
		// Nobody would take it, and the cleared idle signal would hold every later WaitForThread for ever.
		Sys_MutexUnlock(workMutex);
		return;
	}
	moreWorkToDo = true;
	Sys_SignalClear(workerDoneSignal);
	Sys_SignalRaise(moreWorkSignal);
	Sys_MutexUnlock(workMutex);
}

bool kuSysThread::IsWorkDone() {
	if (!isWorker) {
		return false;
	}
	return Sys_SignalWait(workerDoneSignal, 0);
}

int kuSysThread::ThreadProc(kuSysThread* thread) {
	int result = 0;
	try {
		if (thread->isWorker) {
			for (;;) {
				Sys_MutexLock(thread->workMutex, true);
				bool terminate = false;
				while (thread->moreWorkToDo) {
					thread->moreWorkToDo = false;
					Sys_SignalClear(thread->moreWorkSignal);
					if (thread->isTerminating) {
						// Under the lock, so that a StopThread either sees the thread ended or has
						// its stop taken here. Not running before the owner wakes, so that it may
						// restart the object at once.
						thread->isRunning = false;
						Sys_SignalRaise(thread->workerDoneSignal);
						Sys_MutexUnlock(thread->workMutex);
						terminate = true;
						break;
					}
					Sys_MutexUnlock(thread->workMutex);
					result = thread->Run();
					Sys_MutexLock(thread->workMutex, true);
				}
				if (terminate) {
					break;
				}
				Sys_SignalRaise(thread->workerDoneSignal);
				Sys_MutexUnlock(thread->workMutex);
				Sys_SignalWait(thread->moreWorkSignal, SIGNAL_WAIT_INFINITE);
			}
		} else {
			result = thread->Run();
		}
	} catch (kuException& ex) {
		// The engine core drops warnings from other threads, so the reason also goes to standard error.
		if (kuLib::common != nullptr) {
			kuLib::Warning("Fatal error in thread %s: %s", thread->GetName(), ex.GetError());
		}
		fprintf(stderr, "Fatal error in thread %s: %s\n", thread->GetName(), ex.GetError());
		fflush(stderr);
		// Nobody may wait for this thread while the process ends: owners skip a
		// thread that is not running, and the handle is released without a join.
		Sys_MutexLock(thread->workMutex, true);
		thread->isRunning = false;
		Sys_SignalRaise(thread->workerDoneSignal);
		Sys_MutexUnlock(thread->workMutex);
		exit(1);
	}
	thread->isRunning = false;
	return result;
}
