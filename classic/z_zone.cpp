// The zone: one ring of blocks per instance, first fit from the rover.

#include "classic/z_zone.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "classic/Globals.h"
#include "classic/VorkLib.h"
#include "classic/i_system.h"

namespace {

// Owners at or below this are markers, never written through.
const uintptr_t OWNER_MARKER_LIMIT = 0x100;

// Block headers hold pointers, so every block starts on a multiple of 8 bytes.
inline int64_t RoundedSize(int size) {
	return ((int64_t)size + ZONE_ALIGN - 1) & ~(int64_t)(ZONE_ALIGN - 1);
}

inline memblock_t* HeaderOf(void* ptr) {
	return (memblock_t*)((byte*)ptr - sizeof(memblock_t));
}

inline void* PayloadOf(memblock_t* block) {
	return (byte*)block + sizeof(memblock_t);
}

bool InZone(const memzone_t* zone, const void* ptr) {
	const byte* p = (const byte*)ptr;
	const byte* first = (const byte*)zone + sizeof(memzone_t) + sizeof(memblock_t);
	return p >= first && p < (const byte*)zone + zone->size;
}

// The zone a payload lies in: the selected instance's, or another live instance's (lumps cached by one
// instance may be freed by another). Null when the pointer lies in none of them.
memzone_t* ZoneOf(const void* ptr) {
	if (g && g->mainZone && InZone(g->mainZone, ptr)) {
		return g->mainZone;
	}
	for (Globals* block : VorkLib::globaldata) {
		if (block && block->mainZone && InZone(block->mainZone, ptr)) {
			return block->mainZone;
		}
	}
	return nullptr;
}

memzone_t* CurrentZone(const char* caller) {
	if (!g || !g->mainZone) {
		I_Error("%s: no zone", caller);
	}
	return g->mainZone;
}

// The in-use block of a payload, or null (checking that the header lies inside a zone before reading it).
memblock_t* UsedBlockOf(void* ptr, memzone_t** zone) {
	*zone = ptr ? ZoneOf(ptr) : nullptr;
	if (!*zone) {
		return nullptr;
	}
	memblock_t* block = HeaderOf(ptr);
	return block->id == ZONEID ? block : nullptr;
}

}  // namespace

void* I_ZoneBase(int* size) {
	*size = ZONE_SIZE;
	return malloc(ZONE_SIZE);
}

void Z_ClearZone(memzone_t* zone) {
	memblock_t* block = (memblock_t*)((byte*)zone + sizeof(memzone_t));
	zone->blocklist.next = zone->blocklist.prev = block;
	zone->blocklist.user = (void**)zone;
	zone->blocklist.tag = ZTAG_STATIC;
	zone->blocklist.id = 0;
	zone->blocklist.size = 0;
	zone->rover = block;
	block->prev = block->next = &zone->blocklist;
	block->user = nullptr;
	block->tag = 0;
	block->id = 0;
	block->size = zone->size - (int32_t)sizeof(memzone_t);
}

void Z_Init() {
	int size = 0;
	memzone_t* zone = (memzone_t*)I_ZoneBase(&size);
	if (!zone) {
		I_Error("Z_Init: couldn't allocate the zone");
	}
	memset(zone, 0, size);
	zone->size = size;
	Z_ClearZone(zone);
	g->mainZone = zone;
}

void Z_Free(void* ptr) {
	memzone_t* zone;
	memblock_t* block = UsedBlockOf(ptr, &zone);
	if (!block) {
		I_Error("Z_Free: freed a pointer without ZONEID");
	}
	if ((uintptr_t)block->user > OWNER_MARKER_LIMIT) {
		*block->user = nullptr;
	}
	block->user = nullptr;
	block->tag = 0;
	block->id = 0;

	memblock_t* other = block->prev;
	if (!other->user) {
		other->size += block->size;
		other->next = block->next;
		other->next->prev = other;
		if (block == zone->rover) {
			zone->rover = other;
		}
		block = other;
	}
	other = block->next;
	if (!other->user) {
		block->size += other->size;
		block->next = other->next;
		block->next->prev = block;
		if (other == zone->rover) {
			zone->rover = block;
		}
	}
}

void* Z_Malloc(int size, int tag, void* user) {
	memzone_t* zone = CurrentZone("Z_Malloc");
	// a negative or oversized request fails like one that does not fit
	const int64_t needed = size < 0 ? INT32_MAX : RoundedSize(size) + (int64_t)sizeof(memblock_t);
	if (needed > zone->size) {
		I_Error("Z_Malloc: failed on allocation of %i bytes", (int)(needed > INT32_MAX ? INT32_MAX : needed));
	}
	if (!user && tag >= ZTAG_PURGELEVEL) {
		I_Error("Z_Malloc: an owner is required for purgable blocks");
	}
	const int32_t want = (int32_t)needed;

	memblock_t* base = zone->rover;
	if (!base->prev->user) {
		base = base->prev;
	}
	memblock_t* rover = base;
	memblock_t* const start = base->prev;
	do {
		if (rover == start) {
			I_Error("Z_Malloc: failed on allocation of %i bytes", want);
		}
		if (rover->user) {
			if (rover->tag < ZTAG_PURGELEVEL) {
				// cannot be moved: the run starts again after it
				base = rover = rover->next;
			} else {
				// purge it; it merges into the free run that ends at it
				base = base->prev;
				Z_Free(PayloadOf(rover));
				base = base->next;
				rover = base->next;
			}
		} else {
			rover = rover->next;
		}
	} while (base->user || base->size < want);

	const int32_t extra = base->size - want;
	if (extra > ZONE_MINFRAGMENT) {
		memblock_t* rest = (memblock_t*)((byte*)base + want);
		rest->size = extra;
		rest->user = nullptr;
		rest->tag = 0;
		rest->id = 0;
		rest->prev = base;
		rest->next = base->next;
		rest->next->prev = rest;
		base->next = rest;
		base->size = want;
	}
	if (user) {
		base->user = (void**)user;
		*(void**)user = PayloadOf(base);
	} else {
		base->user = ZONE_NO_OWNER;
	}
	base->tag = tag;
	base->id = ZONEID;
	zone->rover = base->next;
	return PayloadOf(base);
}

int Z_PayloadSize(const void* ptr) {
	memzone_t* zone = nullptr;
	const memblock_t* block = UsedBlockOf(const_cast<void*>(ptr), &zone);
	if (!block || block->size < (int)sizeof(memblock_t)) {
		return -1;
	}
	return block->size - (int)sizeof(memblock_t);
}

void Z_FreeTags(int lowTag, int highTag) {
	memzone_t* zone = CurrentZone("Z_FreeTags");
	memblock_t* head = &zone->blocklist;
	memblock_t* next;
	for (memblock_t* block = head->next; block != head; block = next) {
		next = block->next;
		if (!block->user || block->tag < lowTag || block->tag > highTag) {
			continue;
		}
		memblock_t* prev = block->prev;
		Z_Free(PayloadOf(block));
		// the freed block is now the free one after prev (or prev itself, merged); go on after it
		memblock_t* survivor = prev->user ? prev->next : prev;
		next = survivor->next;
	}
}

void Z_ChangeTag2(void* ptr, int tag) {
	memzone_t* zone;
	memblock_t* block = UsedBlockOf(ptr, &zone);
	if (!block) {
		I_Error("Z_ChangeTag: freed a pointer without ZONEID");
	}
	if (tag >= ZTAG_PURGELEVEL && (uintptr_t)block->user < OWNER_MARKER_LIMIT) {
		I_Error("Z_ChangeTag: an owner is required for purgable blocks");
	}
	block->tag = tag;
}

int Z_FreeMemory() {
	memzone_t* zone = CurrentZone("Z_FreeMemory");
	int free = 0;
	for (memblock_t* block = zone->blocklist.next; block != &zone->blocklist; block = block->next) {
		if (!block->user || block->tag >= ZTAG_PURGELEVEL) {
			free += block->size;
		}
	}
	return free;
}

namespace {

enum heapFault_t { HEAP_OK, HEAP_TOUCH, HEAP_BACKLINK, HEAP_TWOFREE };

// The first fault of the link from block to its successor. Pointers are checked to lie in the zone before
// they are followed, so a damaged ring is reported rather than walked off.
heapFault_t CheckLink(const memzone_t* zone, const memblock_t* block) {
	const memblock_t* next = block->next;
	if ((const byte*)block + block->size != (const byte*)next || !InZone(zone, PayloadOf((memblock_t*)next))) {
		return HEAP_TOUCH;
	}
	if (next->prev != block) {
		return HEAP_BACKLINK;
	}
	if (!block->user && !next->user) {
		return HEAP_TWOFREE;
	}
	return HEAP_OK;
}

const char* const heapFaultText[] = {
    "",
    "block size does not touch the next block\n",
    "next block doesn't have proper back link\n",
    "two consecutive free blocks\n",
};

// Calls visit for every block from the head's successor; stops at the head or at a fault.
template <class visit_t>
heapFault_t WalkZone(const memzone_t* zone, visit_t visit) {
	for (const memblock_t* block = zone->blocklist.next;; block = block->next) {
		if (block == &zone->blocklist) {
			return HEAP_OK;
		}
		if (!InZone(zone, PayloadOf((memblock_t*)block))) {
			return HEAP_TOUCH;
		}
		visit(block);
		if (block->next == &zone->blocklist) {
			return HEAP_OK;  // the last block
		}
		const heapFault_t fault = CheckLink(zone, block);
		if (fault != HEAP_OK) {
			return fault;
		}
	}
}

}  // namespace

void Z_CheckHeap() {
	memzone_t* zone = CurrentZone("Z_CheckHeap");
	const heapFault_t fault = WalkZone(zone, [](const memblock_t*) {});
	if (fault != HEAP_OK) {
		I_Error("Z_CheckHeap: %s", heapFaultText[fault]);
	}
}

void Z_DumpHeap(int lowTag, int highTag) {
	memzone_t* zone = CurrentZone("Z_DumpHeap");
	I_Printf("zone size: %i  location: %p\n", zone->size, (void*)zone);
	I_Printf("tag range: %i to %i\n", lowTag, highTag);
	const heapFault_t fault = WalkZone(zone, [&](const memblock_t* block) {
		if (block->tag >= lowTag && block->tag <= highTag) {
			I_Printf("block:%p    size:%7i    user:%p    tag:%3i\n", (const void*)block, block->size,
			         (void*)block->user, block->tag);
		}
	});
	if (fault != HEAP_OK) {
		I_Printf("ERROR: %s", heapFaultText[fault]);
	}
}

void Z_FileDumpHeap(FILE* f) {
	memzone_t* zone = CurrentZone("Z_FileDumpHeap");
	fprintf(f, "zone size: %i  location: %p\n", zone->size, (void*)zone);
	const heapFault_t fault = WalkZone(zone, [&](const memblock_t* block) {
		fprintf(f, "block:%p    size:%7i    user:%p    tag:%3i\n", (const void*)block, block->size, (void*)block->user,
		        block->tag);
	});
	if (fault != HEAP_OK) {
		fprintf(f, "ERROR: %s", heapFaultText[fault]);
	}
}
