#ifndef RENDERER_RENDERMEMORY_H
#define RENDERER_RENDERMEMORY_H

// The renderer's memory. Static: 16-byte aligned heap blocks that live until
// they are given back with R_StaticFree; pictures, image-program buffers and
// other long-lived renderer arrays come from here. Any thread.
// Frame: two 64 MiB buffers used in turn, one filled by the thread building a
// frame (and its jobs) while the back end reads the other; everything in a
// buffer is dropped at once when R_ToggleSmpFrame comes back to it.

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
	FRAME_KIND_VIEW_DEF,
	FRAME_KIND_VIEW_ENTITY,
	FRAME_KIND_VIEW_LIGHT,
	FRAME_KIND_TRIANGLES,
	FRAME_KIND_DRAW_SURFACE,
	FRAME_KIND_INTERACTION_STATE,
	FRAME_KIND_SHADOW_ONLY_ENTITY,
	FRAME_KIND_SHADOW_VOLUME_PARMS,
	FRAME_KIND_SHADER_REGISTERS,
	FRAME_KIND_SURFACE_POINTERS,
	FRAME_KIND_COMMAND,
	FRAME_KIND_OTHER
};

const int MAX_FRAME_MEMORY = 64 * 1024 * 1024;
const int FRAME_ALLOC_ALIGNMENT = 128;  // one allocation never shares a cache line with another

struct frameData_t {
	uint8_t* memory = nullptr;
	int highWater = 0;                      // the largest allocated seen at a switch
	emptyCommand_t* commandHead = nullptr;  // the no-op head of the frame's command list
	emptyCommand_t* commandTail = nullptr;
	// On a cache line of its own: allocations add to it (a job thread's a whole chunk at a time), and read
	// memory above.
	alignas(64) interlockedInt_t allocated{0};  // bytes handed out, with the padding that aligns the first
	char padding[60];
};

extern frameData_t smpFrameData[2];
extern frameData_t* frameData;  // the buffer being filled; null before R_InitFrameData
extern unsigned int smpFrame;

// Both buffers anew, the first one current with an empty command list.
void R_InitFrameData();
void R_ShutdownFrameData();
// The other buffer becomes current, emptied, with a new no-op command head. Main thread, no
// front-end work in flight. A job's failure nobody raised is printed as a warning here.
void R_ToggleSmpFrame();
// Zeroed, 128-byte aligned memory of the current frame; any number of threads at once.
// Running out is the engine's recoverable error on the thread that builds the frame. On a job
// thread, where an error would end the program, it gives null instead: the job drops what it
// was building, and the front end raises the error once the batch is done.
void* R_FrameAlloc(int bytes, frameAllocType_t type = FRAME_KIND_OTHER);
void* R_ClearedFrameAlloc(int bytes, frameAllocType_t type);
// Raises the out-of-memory error of a job's failed R_FrameAlloc since the last check, if any.
// The front end calls it after waiting for a batch of jobs.
void R_CheckFrameAllocFailure();

#endif
