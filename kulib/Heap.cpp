/*
 * Hands out 16-byte aligned blocks from posix_memalign and releases them with free.
 * Mem_ClearedAlloc and Mem_CopyString get their memory from Mem_Alloc16, so its padding, its null
 * for size 0 and the injected test failure reach them too. Two atomics, a countdown and a result
 * flag, are the only state shared between threads.
 */
#include "kulib/Heap.h"

#include <atomic>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "kulib/Lib.h"
#include "kulib/math/Simd.h"

namespace {

// Allocations left before the injected failure; 0 when none is set.
std::atomic<int64_t> failCountdown{0};
std::atomic<bool> failureInjected{false};

// True for the one allocation chosen to fail.
bool InjectedFailure() {
	// A failed exchange reloads left, so two threads cannot use up the same count. With a
	// countdown of 3 the first two calls return false, and the third, which moves it from 1 to 0,
	// returns true.
	int64_t left = failCountdown.load(std::memory_order_relaxed);
	while (left > 0) {
		if (failCountdown.compare_exchange_weak(left, left - 1, std::memory_order_relaxed)) {
			if (left == 1) {
				failureInjected.store(true, std::memory_order_relaxed);
				return true;
			}
			return false;
		}
	}
	return false;
}

}  // namespace

void Mem_OutOfMemory(const char* what, uint64_t size) {
	kuLib::FatalError("%s: out of memory for %llu bytes", what, static_cast<unsigned long long>(size));
}

void Mem_TestFailAllocation(int64_t n) {
	failureInjected.store(false, std::memory_order_relaxed);
	failCountdown.store(n > 0 ? n : 0, std::memory_order_relaxed);
}

bool Mem_TestAllocationFailed() {
	return failureInjected.load(std::memory_order_relaxed);
}

void* Mem_Alloc16(const uint64_t size, const memTag_t tag) {
	(void)tag;
	if (size == 0) {
		return nullptr;
	}
	// Above this limit the rounding below would wrap round to a tiny size.
	if (size > UINT64_MAX - 15) {
		return nullptr;
	}
	if (failCountdown.load(std::memory_order_relaxed) != 0 && InjectedFailure()) {
		return nullptr;
	}
	// Rounds up to a multiple of 16: 1 gives 16, 16 stays 16 and 17 gives 32.
	const uint64_t paddedSize = (size + 15) & ~uint64_t(15);
	void* block = nullptr;
	if (posix_memalign(&block, 16, paddedSize) != 0) {
		return nullptr;
	}
	return block;
}

void Mem_Free16(void* ptr) {
	if (ptr == nullptr) {
		return;
	}
	free(ptr);
}

void* Mem_ClearedAlloc(const uint64_t size, const memTag_t tag) {
	void* block = Mem_Alloc16(size, tag);
	if (block == nullptr) {
		return nullptr;
	}
	// The processor clears at most INT_MAX bytes a call.
	unsigned char* cursor = static_cast<unsigned char*>(block);
	for (uint64_t left = size; left > 0;) {
		const int chunk = left > uint64_t(INT_MAX) ? INT_MAX : static_cast<int>(left);
		SIMDProcessor->Memset(cursor, 0, chunk);
		cursor += chunk;
		left -= chunk;
	}
	return block;
}

char* Mem_CopyString(const char* in) {
	const size_t length = strlen(in);
	char* out = static_cast<char*>(Mem_Alloc16(length + 1, TAG_STRING));
	if (out == nullptr) {
		return nullptr;
	}
	memcpy(out, in, length + 1);
	return out;
}
