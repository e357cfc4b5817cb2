#ifndef CLASSIC_Z_ZONE_H
#define CLASSIC_Z_ZONE_H

// Zone memory: each instance's one fixed block, a first-fit allocator over a
// ring of tagged blocks. Blocks with a tag of ZTAG_PURGELEVEL or more may be
// freed by any later allocation that needs room; their owner's pointer is
// then cleared. Every classic allocation goes through it. Errors are fatal
// classic errors (I_Error). Main thread, the selected instance only.

#include <cstdint>
#include <cstdio>

enum {
	ZTAG_STATIC = 1,        // kept until freed
	ZTAG_LEVEL = 50,        // the current level; 50 .. 99 are freed together at a level change
	ZTAG_LEVSPEC = 51,      // level specials
	ZTAG_PURGELEVEL = 100,  // first purgable tag
	ZTAG_CACHE = 101        // a lump cached for immediate use
};

const int ZONEID = 0x1d4a11;
const int ZONE_SIZE = 0xF00000;
// Requests are rounded up to a multiple of this.
const int ZONE_ALIGN = 8;
// A free remainder is split off only when it is larger than this.
const int ZONE_MINFRAGMENT = 64;

struct alignas(8) memblock_t {
	int32_t size;  // whole block, header included
	void** user;   // null when free, the owner's pointer variable, or a marker (<= 256)
	int32_t tag;
	int32_t id;  // ZONEID while in use
	memblock_t* next;
	memblock_t* prev;
};

struct memzone_t {
	int32_t size;          // whole zone, header included
	memblock_t blocklist;  // the ring's head: never free, owned by the zone
	memblock_t* rover;     // where the next search starts
};

// Owner marker of a block in use without an owner.
#define ZONE_NO_OWNER ((void**)2)

void Z_Init();
void Z_ClearZone(memzone_t* zone);
// Owner: the address of a pointer that receives the payload and is cleared when the block is freed; null for
// none, which purgable tags do not allow.
void* Z_Malloc(int size, int tag, void* owner);
void Z_Free(void* ptr);
void Z_FreeTags(int lowTag, int highTag);
// A purgable tag needs a block with an owner.
void Z_ChangeTag2(void* ptr, int tag);
// The same through the address of the payload pointer.
template <class T>
void Z_ChangeTag2(T** ptr, int tag) {
	Z_ChangeTag2((void*)*ptr, tag);
}
// Bytes a used block holds from ptr, its payload's start; -1 when ptr starts no used block of a zone.
int Z_PayloadSize(const void* ptr);
// Bytes of free and purgable blocks.
int Z_FreeMemory();
void Z_CheckHeap();
void Z_DumpHeap(int lowTag, int highTag);
void Z_FileDumpHeap(FILE* f);
// A fresh system-heap block for a zone; sets size to its size.
void* I_ZoneBase(int* size);

#endif
