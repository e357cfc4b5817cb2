#include "renderer/world/RenderMemory.h"

#include <cstring>

#include "framework/Common.h"
#include "renderer/RenderCommands.h"

void* R_StaticAlloc(int bytes, memTag_t tag) {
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
	Mem_Free16(data);
}

// ---- frame memory ----

frameData_t smpFrameData[2];
frameData_t* frameData = nullptr;
unsigned int smpFrame = 0;

void R_ShutdownFrameData() {
	frameData = nullptr;
	for (frameData_t& fd : smpFrameData) {
		Mem_Free16(fd.frameMemory);
		fd.frameMemory = nullptr;
		fd.cmdHead = fd.cmdTail = nullptr;
		fd.frameMemoryAllocated = 0;
	}
}

void R_InitFrameData() {
	R_ShutdownFrameData();
	for (frameData_t& fd : smpFrameData) {
		fd.frameMemory = static_cast<uint8_t*>(Mem_Alloc16(MAX_FRAME_MEMORY, TAG_RENDER_STATIC));
		if (fd.frameMemory == nullptr) {
			common->FatalError("R_InitFrameData: no memory for the frame buffers");
		}
		fd.highWaterAllocated = 0;
	}
	frameData = &smpFrameData[0];
	R_ToggleSmpFrame();
}

void R_ToggleSmpFrame() {
	if (frameData->frameMemoryAllocated.load() > frameData->highWaterAllocated) {
		frameData->highWaterAllocated = frameData->frameMemoryAllocated.load();
	}
	smpFrame++;
	frameData = &smpFrameData[smpFrame % 2];
	// the first allocation starts on a cache line
	frameData->frameMemoryAllocated = 128 - (int)((uintptr_t)frameData->frameMemory & 127);
	emptyCommand_t* cmd = static_cast<emptyCommand_t*>(R_FrameAlloc(128, FRAME_ALLOC_DRAW_COMMAND));
	cmd->commandId = 0;
	cmd->next = nullptr;
	frameData->cmdHead = frameData->cmdTail = cmd;
}

void* R_FrameAlloc(int bytes, frameAllocType_t type) {
	bytes = (bytes + 127) & ~127;
	const int end = Sys_InterlockedAdd(frameData->frameMemoryAllocated, bytes);
	if ((unsigned int)end > (unsigned int)MAX_FRAME_MEMORY) {
		kuLib::Error("R_FrameAlloc ran out of memory. bytes = %d, end = %d, highWaterAllocated = %d\n", bytes, end,
		             frameData->highWaterAllocated);
	}
	uint8_t* block = frameData->frameMemory + end - bytes;
	memset(block, 0, (size_t)bytes);
	return block;
}

void* R_ClearedFrameAlloc(int bytes, frameAllocType_t type) {
	return R_FrameAlloc(bytes, type);
}
