// Threads, signals, mutexes and interlocked counters on POSIX threads.

#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <ctime>

#include "kulib/Heap.h"
#include "sys/Sys.h"
#include "sys/Threading.h"

namespace {

// What a handle points to: the thread and what it needs before it runs.
struct threadRecord_t {
	pthread_t thread;
	xthreadProc_t function;
	void* parms;
	xthreadPriority priority;
	signalHandle_t gate;  // manual reset; the thread waits here before it runs
	char name[16];        // the kernel keeps 15 characters and the terminator
};

// Nice values for the priorities; normal leaves the thread as it was made.
int NiceForPriority(xthreadPriority priority) {
	switch (priority) {
		case THREAD_LOWEST:
			return 10;
		case THREAD_BELOW_NORMAL:
			return 5;
		case THREAD_ABOVE_NORMAL:
			return -5;
		case THREAD_HIGHEST:
			return -10;
		default:
			return 0;
	}
}

// Runs on the new thread. On Linux the nice value belongs to the thread, so
// this leaves the rest of the process alone. Raising needs a privilege most
// processes lack; without it the thread stays at normal priority.
void ApplyPriority(xthreadPriority priority) {
	const int nice = NiceForPriority(priority);
	if (nice == 0) {
		return;
	}
	const pid_t tid = static_cast<pid_t>(syscall(SYS_gettid));
	errno = 0;
	const int current = getpriority(PRIO_PROCESS, static_cast<id_t>(tid));
	if (current == -1 && errno != 0) {
		return;
	}
	setpriority(PRIO_PROCESS, static_cast<id_t>(tid), current + nice);
}

void* ThreadEntry(void* arg) {
	threadRecord_t* record = static_cast<threadRecord_t*>(arg);
	pthread_setname_np(pthread_self(), record->name);
	ApplyPriority(record->priority);
	Sys_SignalWait(record->gate, SIGNAL_WAIT_INFINITE);
	const int result = record->function(record->parms);
	return reinterpret_cast<void*>(static_cast<intptr_t>(result));
}

// Absolute time on the monotonic clock, timeout milliseconds from now.
timespec DeadlineAfter(int timeout) {
	timespec ts;
	clock_gettime(CLOCK_MONOTONIC, &ts);
	ts.tv_sec += timeout / 1000;
	ts.tv_nsec += static_cast<long>(timeout % 1000) * 1000000L;
	if (ts.tv_nsec >= 1000000000L) {
		ts.tv_sec++;
		ts.tv_nsec -= 1000000000L;
	}
	return ts;
}

void ReportCreateError(int error) {
	if (kuLib::common != nullptr) {
		kuLib::FatalError("CreateThread error: %lu", static_cast<unsigned long>(error));
	}
	Sys_Error("CreateThread error: %lu", static_cast<unsigned long>(error));
}

}  // namespace

/*
===============================================================================
    Threads
===============================================================================
*/

threadHandle_t Sys_CreateThread(xthreadProc_t function, void* parms, xthreadPriority priority, const char* name,
                                core_t core, int stackSize, bool suspended) {
	threadRecord_t* record = static_cast<threadRecord_t*>(Mem_ClearedAlloc(sizeof(threadRecord_t), TAG_THREAD));
	if (record == nullptr) {
		ReportCreateError(ENOMEM);
		return 0;
	}
	record->function = function;
	record->parms = parms;
	record->priority = priority;
	if (name != nullptr) {
		strncpy(record->name, name, sizeof(record->name) - 1);
	}
	Sys_SignalCreate(record->gate, true);
	if (!suspended) {
		Sys_SignalRaise(record->gate);
	}

	pthread_attr_t attr;
	pthread_attr_init(&attr);
	if (stackSize > 0) {
		// The size is a reservation; the kernel wants at least its minimum in whole pages.
		const long page = sysconf(_SC_PAGESIZE) > 0 ? sysconf(_SC_PAGESIZE) : 4096;
		size_t size = static_cast<size_t>(stackSize);
		if (size < static_cast<size_t>(PTHREAD_STACK_MIN)) {
			size = static_cast<size_t>(PTHREAD_STACK_MIN);
		}
		size = (size + static_cast<size_t>(page) - 1) / static_cast<size_t>(page) * static_cast<size_t>(page);
		pthread_attr_setstacksize(&attr, size);
	}
	const int error = pthread_create(&record->thread, &attr, ThreadEntry, record);
	pthread_attr_destroy(&attr);
	if (error != 0) {
		Sys_SignalDestroy(record->gate);
		Mem_Free16(record);
		ReportCreateError(error);
		return 0;
	}
	return reinterpret_cast<threadHandle_t>(record);
}

void Sys_ResumeThread(threadHandle_t handle) {
	if (handle == 0) {
		return;
	}
	Sys_SignalRaise(reinterpret_cast<threadRecord_t*>(handle)->gate);
}

void Sys_DestroyThread(threadHandle_t handle) {
	if (handle == 0) {
		return;
	}
	threadRecord_t* record = reinterpret_cast<threadRecord_t*>(handle);
	if (pthread_equal(record->thread, pthread_self())) {
		// A thread cannot wait for its own end; it has passed its gate and no longer reads the record.
		pthread_detach(record->thread);
	} else {
		// A thread still at its gate would never end.
		Sys_SignalRaise(record->gate);
		pthread_join(record->thread, nullptr);
	}
	Sys_SignalDestroy(record->gate);
	Mem_Free16(record);
}

void Sys_Yield() {
	sched_yield();
}

uintptr_t Sys_GetCurrentThreadID() {
	return static_cast<uintptr_t>(syscall(SYS_gettid));
}

/*
===============================================================================
    Signals
===============================================================================
*/

void Sys_SignalCreate(signalHandle_t& handle, bool manualReset) {
	pthread_mutex_init(&handle.mutex, nullptr);
	pthread_condattr_t attr;
	pthread_condattr_init(&attr);
	pthread_condattr_setclock(&attr, CLOCK_MONOTONIC);
	pthread_cond_init(&handle.cond, &attr);
	pthread_condattr_destroy(&attr);
	handle.manualReset = manualReset;
	handle.raised = false;
	handle.valid = true;
}

void Sys_SignalDestroy(signalHandle_t& handle) {
	if (!handle.valid) {
		return;
	}
	pthread_cond_destroy(&handle.cond);
	pthread_mutex_destroy(&handle.mutex);
	handle.valid = false;
}

void Sys_SignalRaise(signalHandle_t& handle) {
	pthread_mutex_lock(&handle.mutex);
	handle.raised = true;
	// A manual-reset signal releases every waiter; an auto-reset one only needs one.
	if (handle.manualReset) {
		pthread_cond_broadcast(&handle.cond);
	} else {
		pthread_cond_signal(&handle.cond);
	}
	pthread_mutex_unlock(&handle.mutex);
}

void Sys_SignalClear(signalHandle_t& handle) {
	pthread_mutex_lock(&handle.mutex);
	handle.raised = false;
	pthread_mutex_unlock(&handle.mutex);
}

bool Sys_SignalWait(signalHandle_t& handle, int timeout) {
	pthread_mutex_lock(&handle.mutex);
	if (timeout < 0) {
		while (!handle.raised) {
			pthread_cond_wait(&handle.cond, &handle.mutex);
		}
	} else if (!handle.raised && timeout > 0) {
		const timespec deadline = DeadlineAfter(timeout);
		// Loop over spurious wake-ups and over raises another waiter consumed first.
		while (!handle.raised) {
			if (pthread_cond_timedwait(&handle.cond, &handle.mutex, &deadline) == ETIMEDOUT) {
				break;
			}
		}
	}
	const bool raised = handle.raised;
	if (raised && !handle.manualReset) {
		handle.raised = false;
	}
	pthread_mutex_unlock(&handle.mutex);
	return raised;
}

/*
===============================================================================
    Mutexes
===============================================================================
*/

void Sys_MutexCreate(mutexHandle_t& handle) {
	// Re-entrant, as the engine's critical sections have always been.
	pthread_mutexattr_t attr;
	pthread_mutexattr_init(&attr);
	pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
	pthread_mutex_init(&handle.mutex, &attr);
	pthread_mutexattr_destroy(&attr);
	handle.valid = true;
}

void Sys_MutexDestroy(mutexHandle_t& handle) {
	if (!handle.valid) {
		return;
	}
	pthread_mutex_destroy(&handle.mutex);
	handle.valid = false;
}

bool Sys_MutexLock(mutexHandle_t& handle, bool blocking) {
	if (pthread_mutex_trylock(&handle.mutex) == 0) {
		return true;
	}
	if (!blocking) {
		return false;
	}
	return pthread_mutex_lock(&handle.mutex) == 0;
}

void Sys_MutexUnlock(mutexHandle_t& handle) {
	pthread_mutex_unlock(&handle.mutex);
}

/*
===============================================================================
    Interlocked counters
===============================================================================
*/

int32_t Sys_InterlockedIncrement(interlockedInt_t& value) {
	return value.fetch_add(1, std::memory_order_seq_cst) + 1;
}

int32_t Sys_InterlockedDecrement(interlockedInt_t& value) {
	return value.fetch_sub(1, std::memory_order_seq_cst) - 1;
}

int32_t Sys_InterlockedAdd(interlockedInt_t& value, int32_t i) {
	return value.fetch_add(i, std::memory_order_seq_cst) + i;
}

int32_t Sys_InterlockedSub(interlockedInt_t& value, int32_t i) {
	return value.fetch_sub(i, std::memory_order_seq_cst) - i;
}

int32_t Sys_InterlockedExchange(interlockedInt_t& value, int32_t exchange) {
	return value.exchange(exchange, std::memory_order_seq_cst);
}

int32_t Sys_InterlockedCompareExchange(interlockedInt_t& value, int32_t comparand, int32_t exchange) {
	// on failure the expected value is replaced by the current one: the old value either way
	value.compare_exchange_strong(comparand, exchange, std::memory_order_seq_cst);
	return comparand;
}

void* Sys_InterlockedExchangePointer(interlockedPointer_t& ptr, void* exchange) {
	return ptr.exchange(exchange, std::memory_order_seq_cst);
}

void* Sys_InterlockedCompareExchangePointer(interlockedPointer_t& ptr, void* comparand, void* exchange) {
	ptr.compare_exchange_strong(comparand, exchange, std::memory_order_seq_cst);
	return comparand;
}
