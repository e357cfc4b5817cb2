#ifndef RENDERER_RENDERMEMORY_H
#define RENDERER_RENDERMEMORY_H

// The renderer's static memory: 16-byte aligned heap blocks that live until
// they are given back with R_StaticFree. Pictures, image-program buffers and
// other long-lived renderer arrays come from here. Any thread.

#include "kulib/Heap.h"

// A block of bytes; null for 0 bytes. Exhausting the heap ends the program
// ("R_StaticAlloc failed on %i bytes"), so callers never see null for a real size.
void* R_StaticAlloc(int bytes, memTag_t tag = TAG_RENDER_STATIC);
// The same, zero-filled.
void* R_ClearedStaticAlloc(int bytes);
// Null is ignored.
void R_StaticFree(void* data);

#endif
