#ifndef TESTS_SUPPORT_ALLOCATIONCOUNTER_H
#define TESTS_SUPPORT_ALLOCATIONCOUNTER_H

// Counts heap allocations between Start and Stop, through the sanitizer's
// allocator hooks (which also serve malloc and the engine's heap). Without
// AddressSanitizer nothing can be counted: Available is false and a test skips.

#include <cstddef>

// GCC says it builds with AddressSanitizer by a macro, clang (as the sanitizer build's compiler) by a feature
#if defined(__SANITIZE_ADDRESS__)
#define KU_ALLOCATION_HOOKS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KU_ALLOCATION_HOOKS 1
#endif
#endif

#if defined(KU_ALLOCATION_HOOKS)
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*onMalloc)(const volatile void*, size_t),
                                                         void (*onFree)(const volatile void*));
#endif

class kuAllocationCounter {
public:
	static bool Available() {
#if defined(KU_ALLOCATION_HOOKS)
		return true;
#else
		return false;
#endif
	}
	static void Start() {
#if defined(KU_ALLOCATION_HOOKS)
		static const bool installed = __sanitizer_install_malloc_and_free_hooks(OnMalloc, OnFree) != 0;
		(void)installed;
#endif
		count = 0;
		frees = 0;
		counting = true;
	}
	// The allocations since Start.
	static int Stop() {
		counting = false;
		return count;
	}
	// The frees between Start and Stop: as many as the allocations when the code between let go of all it took.
	static int Frees() {
		return frees;
	}

private:
	static inline bool counting = false;
	static inline int count = 0;
	static inline int frees = 0;
	static void OnMalloc(const volatile void*, size_t) {
		if (counting) {
			count++;
		}
	}
	static void OnFree(const volatile void*) {
		if (counting) {
			frees++;
		}
	}
};

#endif
