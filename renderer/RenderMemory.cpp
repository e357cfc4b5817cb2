/*
 * Wraps the 16-byte aligned heap so that a failed request of a real size ends in a fatal error,
 * while a zero or negative size yields null.
 */
#include "renderer/RenderMemory.h"

#include <cstring>

#include "framework/Common.h"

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
