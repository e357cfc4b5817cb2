#ifndef SYS_THREADING_H
#define SYS_THREADING_H

// The platform's threads, signals, mutexes and interlocked counters. Every call
// here may be made from any thread.

#include <pthread.h>

#include <atomic>
#include <cstdint>

// Processor core a thread would like; -1 means any. Kept for callers; threads
// are not pinned on this platform.
enum core_t { CORE_ANY = -1, CORE_0A, CORE_0B, CORE_1A, CORE_1B, CORE_2A, CORE_2B };

enum xthreadPriority { THREAD_LOWEST, THREAD_BELOW_NORMAL, THREAD_NORMAL, THREAD_ABOVE_NORMAL, THREAD_HIGHEST };

typedef int (*xthreadProc_t)(void* parms);

// 0 is no thread.
typedef uint64_t threadHandle_t;

// A raised-or-not flag that threads wait on. Manual reset keeps it raised
// until cleared; auto reset lets exactly one successful wait consume it.
struct signalHandle_t {
	pthread_mutex_t mutex;
	pthread_cond_t cond;  // on the monotonic clock, so time-outs ignore wall-clock changes
	bool manualReset;
	bool raised;
	bool valid;
};

struct mutexHandle_t {
	pthread_mutex_t mutex;
	bool valid;
};

// A 32-bit counter changed only by sequentially consistent atomic operations.
typedef std::atomic<int32_t> interlockedInt_t;
// A pointer changed the same way.
typedef std::atomic<void*> interlockedPointer_t;

const int SIGNAL_WAIT_INFINITE = -1;

// Starts a thread running function(parms). stackSize is in bytes (raised to the
// platform minimum; 0 means the platform default). The name (first 15
// characters) shows in the system's thread list. Priorities below normal lower
// the thread's nice value; above normal raises it only where the process is
// allowed to, and otherwise leaves it normal. A suspended thread waits at a gate
// until Sys_ResumeThread. On failure reports "CreateThread error: %lu" as a
// fatal error and returns 0.
threadHandle_t Sys_CreateThread(xthreadProc_t function, void* parms, xthreadPriority priority, const char* name,
                                core_t core, int stackSize = 0x40000, bool suspended = false);
// Opens the gate of a thread created suspended; nothing for one already running.
void Sys_ResumeThread(threadHandle_t handle);
// Waits without time-out for the thread's end and releases the handle. Nothing
// for 0. Called on the thread itself, it releases the handle without waiting.
void Sys_DestroyThread(threadHandle_t handle);
// Gives the rest of the time slice to another ready thread.
void Sys_Yield();
// The kernel's identifier of the calling thread.
uintptr_t Sys_GetCurrentThreadID();

void Sys_SignalCreate(signalHandle_t& handle, bool manualReset);
void Sys_SignalDestroy(signalHandle_t& handle);
void Sys_SignalRaise(signalHandle_t& handle);
void Sys_SignalClear(signalHandle_t& handle);
// True when the signal was raised within timeout milliseconds (-1 waits forever, 0 polls).
bool Sys_SignalWait(signalHandle_t& handle, int timeout);

void Sys_MutexCreate(mutexHandle_t& handle);
void Sys_MutexDestroy(mutexHandle_t& handle);
// Tries first; when busy, waits only if blocking. True when the lock is held.
bool Sys_MutexLock(mutexHandle_t& handle, bool blocking);
void Sys_MutexUnlock(mutexHandle_t& handle);

// One atomic read-modify-write with a full barrier; the new value.
int32_t Sys_InterlockedIncrement(interlockedInt_t& value);
int32_t Sys_InterlockedDecrement(interlockedInt_t& value);
int32_t Sys_InterlockedAdd(interlockedInt_t& value, int32_t i);
int32_t Sys_InterlockedSub(interlockedInt_t& value, int32_t i);
// These return the old value.
int32_t Sys_InterlockedExchange(interlockedInt_t& value, int32_t exchange);
// Stores exchange only when the value equals comparand.
int32_t Sys_InterlockedCompareExchange(interlockedInt_t& value, int32_t comparand, int32_t exchange);
void* Sys_InterlockedExchangePointer(interlockedPointer_t& ptr, void* exchange);
void* Sys_InterlockedCompareExchangePointer(interlockedPointer_t& ptr, void* comparand, void* exchange);

#endif
