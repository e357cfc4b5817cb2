#ifndef KULIB_HEAP_H
#define KULIB_HEAP_H

// Aligned heap helpers. Every engine allocation goes through these with a
// memory tag; blocks are 16-byte aligned, their usable size is the request
// rounded up to 16, and only Mem_Free16 may release them. Any thread.

#include <cstddef>
#include <cstdint>

// Memory categories. Only the numbers matter: the heap takes the tag and
// keeps no per-tag bookkeeping. Values in use run from 0 to TAG_NUM_TAGS - 1.
enum memTag_t {
	TAG_LCP = 3,              // LCP solver objects
	TAG_BLOCKALLOC = 4,       // dynamic block allocators
	TAG_TEMP = 17,            // short-lived buffers (dictionary INI form, SIMD self-test)
	TAG_MATH = 20,            // SIMD processor object, variable-size matrices and vectors
	TAG_SAVEGAMES = 35,       // save-game command file lists
	TAG_NETWORKING = 37,      // snapshot buffers and records, snapshot job memory
	TAG_SWF = 38,             // UI movies: records, lists, decoded pixels
	TAG_KULIB = 40,           // general library data (map reading, timer reports)
	TAG_KULIB_LIST = 41,      // default tag of lists
	TAG_KULIB_SURFACE = 43,   // surfaces and map patches
	TAG_PHYSICS_LIST = 44,    // lists of the physics objects
	TAG_MENU_LIST = 51,       // lists of the menus
	TAG_KULIB_MAPFILE = 54,   // map file reading
	TAG_KULIB_HASH = 55,      // hash index arrays
	TAG_KULIB_STRPOOL = 56,   // string pool entries
	TAG_KULIB_GEOMETRY = 57,  // split surfaces, patch samples
	TAG_KULIB_WINDING = 58,   // windings
	TAG_KULIB_LEXER = 59,     // lexer punctuation tables and loaded files
	TAG_KULIB_PARSER = 60,    // parser defines, indents and tokens
	TAG_COLLISION = 63,       // collision models
	TAG_RENDER_STATIC = 72,   // renderer static memory (pictures, image programs)
	TAG_AAS = 88,             // navigation routing tables, crossing times and caches
	TAG_STRING = 89,          // string buffers
	TAG_THREAD = 90,          // worker threads
	TAG_JOBLIST = 105,        // parallel job lists
	TAG_NUM_TAGS = 122
};

// Out of memory, one policy for the whole library:
// - The helpers below never report exhaustion: they return null.
// - Where a type's contract says what a failed allocation does, that holds
//   (the variable-size math and the solvers end with their own fatal error).
// - Everywhere else the containers, strings and readers call Mem_OutOfMemory,
//   a fatal error that names the request: never a write through null, never
//   a success that kept nothing. The check sits before the old storage is let
//   go, so a caller that catches the error finds the object as it was.
[[noreturn]] void Mem_OutOfMemory(const char* what, uint64_t size);

// Size 0 gives null; exhaustion gives null too.
void* Mem_Alloc16(const uint64_t size, const memTag_t tag);
// Null is ignored.
void Mem_Free16(void* ptr);
// Clears the requested bytes; null when the heap is exhausted.
void* Mem_ClearedAlloc(const uint64_t size, const memTag_t tag);
// Copy of a non-null string with its terminator; null when the heap is exhausted.
char* Mem_CopyString(const char* in);

// Fault injection for tests: the nth allocation of a non-zero size from now
// on (1 = the next, on any thread) returns null as an exhausted heap would;
// 0 turns it off. Off in normal runs, where it costs one test of a counter.
void Mem_TestFailAllocation(int64_t n);
// True once the allocation chosen by Mem_TestFailAllocation has failed.
bool Mem_TestAllocationFailed();

// Objects placed in Mem_Alloc16 blocks must be released with these, never
// delete. Mem_New never gives null: out of memory is Mem_OutOfMemory, and a
// constructor that throws gives its block back.
template <class T, memTag_t tag = TAG_KULIB, class... Args>
T* Mem_New(Args&&... args);
template <class T>
void Mem_Delete(T* ptr);

#include <new>
#include <utility>

template <class T, memTag_t tag, class... Args>
T* Mem_New(Args&&... args) {
	void* block = Mem_Alloc16(sizeof(T), tag);
	if (block == nullptr) {
		Mem_OutOfMemory("Mem_New", sizeof(T));
	}
	struct pending_t {
		void* block;
		~pending_t() { Mem_Free16(block); }
	} pending{block};
	T* object = new (block) T(std::forward<Args>(args)...);
	pending.block = nullptr;
	return object;
}

template <class T>
void Mem_Delete(T* ptr) {
	if (ptr != nullptr) {
		ptr->~T();
		Mem_Free16(ptr);
	}
}

#endif
