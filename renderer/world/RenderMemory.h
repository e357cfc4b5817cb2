#ifndef RENDERER_RENDERMEMORY_H
#define RENDERER_RENDERMEMORY_H

// The renderer's memory. Static: 16-byte aligned heap blocks that live until
// they are given back with R_StaticFree; pictures, image-program buffers and
// other long-lived renderer arrays come from here. Any thread.
// Frame: two 64 MiB buffers used in turn, one filled by the thread building a
// frame while the back end reads the other; everything in a buffer is dropped
// at once when R_ToggleSmpFrame comes back to it.

#include "kulib/Heap.h"
#include "sys/Threading.h"

struct emptyCommand_t;

// A block of bytes; null for 0 bytes. Exhausting the heap ends the program
// ("R_StaticAlloc failed on %i bytes"), so callers never see null for a real size.
void* R_StaticAlloc(int bytes, memTag_t tag = TAG_RENDER_STATIC);
// The same, zero-filled.
void* R_ClearedStaticAlloc(int bytes);
// Null is ignored.
void R_StaticFree(void* data);

// Kinds of frame allocation, kept for bookkeeping only.
enum frameAllocType_t {
	FRAME_ALLOC_VIEW_DEF,
	FRAME_ALLOC_VIEW_ENTITY,
	FRAME_ALLOC_VIEW_LIGHT,
	FRAME_ALLOC_TRIANGLES,
	FRAME_ALLOC_DRAW_SURFACE,
	FRAME_ALLOC_INTERACTION_STATE,
	FRAME_ALLOC_SHADOW_ONLY_ENTITY,
	FRAME_ALLOC_SHADOW_VOLUME_PARMS,
	FRAME_ALLOC_SHADER_REGISTER,
	FRAME_ALLOC_DRAW_SURFACE_POINTER,
	FRAME_ALLOC_DRAW_COMMAND,
	FRAME_ALLOC_UNKNOWN
};

const int MAX_FRAME_MEMORY = 64 * 1024 * 1024;

struct frameData_t {
	interlockedInt_t frameMemoryAllocated{0};
	uint8_t* frameMemory = nullptr;
	int highWaterAllocated = 0;
	emptyCommand_t* cmdHead = nullptr;  // the no-op head of the frame's command list
	emptyCommand_t* cmdTail = nullptr;
};

extern frameData_t smpFrameData[2];
extern frameData_t* frameData;  // the buffer being filled; null before R_InitFrameData
extern unsigned int smpFrame;

// Both buffers anew, the first one current with an empty command list.
void R_InitFrameData();
void R_ShutdownFrameData();
// The other buffer becomes current, emptied, with a new no-op command head.
void R_ToggleSmpFrame();
// Zeroed, 128-byte aligned memory of the current frame; any thread. Running out is the
// engine's recoverable error.
void* R_FrameAlloc(int bytes, frameAllocType_t type = FRAME_ALLOC_UNKNOWN);
void* R_ClearedFrameAlloc(int bytes, frameAllocType_t type);

#endif
