#include "renderer/world/RenderMemory.h"

#include <atomic>
#include <cstring>

#include "framework/Common.h"
#include "kulib/ParallelJobList.h"
#include "renderer/RenderCommands.h"
#include "renderer/RenderSystemLocal.h"

void* R_StaticAlloc(int bytes, memTag_t tag) {
	Sys_InterlockedIncrement(tr.staticAllocCount);
	if (bytes <= 0) {
		return nullptr;
	}
	void* buf = Mem_Alloc16(static_cast<uint64_t>(bytes), tag);
	if (buf == nullptr) {
		common->FatalError("R_StaticAlloc failed on %i bytes", bytes);
	}
	return buf;
}

void* R_ClearedStaticAlloc(int bytes) {
	void* buf = R_StaticAlloc(bytes);
	if (buf != nullptr) {
		memset(buf, 0, static_cast<size_t>(bytes));
	}
	return buf;
}

void R_StaticFree(void* data) {
	Sys_InterlockedIncrement(tr.staticFreeCount);
	Mem_Free16(data);
}

// ---- frame memory ----

frameData_t smpFrameData[2];
frameData_t* frameData = nullptr;
unsigned int smpFrame = 0;

namespace {

// The first failure a job met since the last check: its rounded size and end, 0 when none.
std::atomic<int> failedBytes{0};
std::atomic<int> failedEnd{0};

// Job threads take frame memory in chunks of their own and hand it out from there: thousands of small
// allocations a view from every job thread would otherwise all meet on the one shared counter. A chunk
// is good for the buffer generation it was taken in; the switch, start-up and shut-down start another.
const int FRAME_ALLOC_CHUNK = 16 * 1024;
std::atomic<unsigned int> frameGeneration{0};
struct frameChunk_t {
	unsigned int generation = 0;
	int next = 0, end = 0;  // offsets in the buffer
};
thread_local frameChunk_t frameChunk;

// Zeroed whole lines, as every block is handed out.
uint8_t* ClearedBlock(int start, int bytes) {
	uint8_t* block = frameData->memory + start;
	for (int i = 0; i < bytes; i += FRAME_ALLOC_ALIGNMENT) {
		memset(block + i, 0, FRAME_ALLOC_ALIGNMENT);
	}
	return block;
}

// A block from this thread's chunk, or null when no new chunk fits whole (the shared counter then
// decides, and reports a failure as before).
uint8_t* ChunkAlloc(int bytes) {
	frameChunk_t& chunk = frameChunk;
	const unsigned int generation = frameGeneration.load(std::memory_order_relaxed);
	if (chunk.generation != generation || chunk.end - chunk.next < bytes) {
		int start = frameData->allocated.load();
		do {
			if (start > MAX_FRAME_MEMORY - FRAME_ALLOC_CHUNK) {
				return nullptr;
			}
		} while (!frameData->allocated.compare_exchange_weak(start, start + FRAME_ALLOC_CHUNK));
		chunk.generation = generation;
		chunk.next = start;
		chunk.end = start + FRAME_ALLOC_CHUNK;
	}
	const int start = chunk.next;
	chunk.next += bytes;
	return ClearedBlock(start, bytes);
}

[[noreturn]] void FrameAllocError(int bytes, int end) {
	kuLib::Error("R_FrameAlloc ran out of memory. bytes = %d, end = %d, highWaterAllocated = %d\n", bytes, end,
	             frameData->highWater);
}

}  // namespace

void R_ShutdownFrameData() {
	frameGeneration++;
	frameData = nullptr;
	for (frameData_t& fd : smpFrameData) {
		Mem_Free16(fd.memory);
		fd.memory = nullptr;
		fd.commandHead = fd.commandTail = nullptr;
		fd.allocated = 0;
	}
}

void R_InitFrameData() {
	R_ShutdownFrameData();
	for (frameData_t& fd : smpFrameData) {
		fd.memory = static_cast<uint8_t*>(Mem_Alloc16(MAX_FRAME_MEMORY, TAG_RENDER_STATIC));
		if (fd.memory == nullptr) {
			common->FatalError("R_InitFrameData: no memory for the frame buffers");
		}
		fd.highWater = 0;
	}
	failedBytes = 0;
	frameData = &smpFrameData[0];
	R_ToggleSmpFrame();
}

void R_ToggleSmpFrame() {
	// A job's failure that no front end raised is still reported, once.
	const int lostBytes = failedBytes.exchange(0);
	if (lostBytes != 0) {
		kuLib::Warning("R_FrameAlloc ran out of memory. bytes = %d, end = %d, highWaterAllocated = %d", lostBytes,
		               failedEnd.load(), frameData->highWater);
	}
	if (frameData->allocated.load() > frameData->highWater) {
		frameData->highWater = frameData->allocated.load();
	}
	smpFrame++;
	frameGeneration++;
	frameData = &smpFrameData[smpFrame % 2];
	// the first allocation starts on a cache line
	frameData->allocated = FRAME_ALLOC_ALIGNMENT - (int)((uintptr_t)frameData->memory & (FRAME_ALLOC_ALIGNMENT - 1));
	emptyCommand_t* cmd = static_cast<emptyCommand_t*>(R_FrameAlloc(FRAME_ALLOC_ALIGNMENT, FRAME_KIND_COMMAND));
	cmd->commandId = 0;
	cmd->next = nullptr;
	frameData->commandHead = frameData->commandTail = cmd;
}

void* R_FrameAlloc(int bytes, frameAllocType_t type) {
	bytes = (bytes + FRAME_ALLOC_ALIGNMENT - 1) & ~(FRAME_ALLOC_ALIGNMENT - 1);
	if (bytes > 0 && bytes <= FRAME_ALLOC_CHUNK && kuParallelJobList::IsJobThread()) {
		if (uint8_t* block = ChunkAlloc(bytes)) {
			return block;
		}
	}
	const int end = Sys_InterlockedAdd(frameData->allocated, bytes);
	if ((unsigned int)end > (unsigned int)MAX_FRAME_MEMORY) {
		if (kuParallelJobList::IsJobThread()) {
			// An error thrown here would end the program; keep the first failure for the front end.
			int expected = 0;
			if (failedBytes.compare_exchange_strong(expected, bytes)) {
				failedEnd = end;
			}
			return nullptr;
		}
		FrameAllocError(bytes, end);
	}
	return ClearedBlock(end - bytes, bytes);
}

void* R_ClearedFrameAlloc(int bytes, frameAllocType_t type) {
	return R_FrameAlloc(bytes, type);
}

void R_CheckFrameAllocFailure() {
	const int bytes = failedBytes.exchange(0);
	if (bytes != 0) {
		FrameAllocError(bytes, failedEnd.load());
	}
}
