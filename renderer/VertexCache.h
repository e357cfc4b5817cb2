#ifndef RENDERER_VERTEXCACHE_H
#define RENDERER_VERTEXCACHE_H

// Where vertex, index and joint arrays live on their way to the GPU: one static
// set filled while a level loads, and two frame sets used in turn, one filled by
// the front end while the back end draws from the other. Allocation takes one
// atomic add and one copy into mapped memory, so job threads may allocate at
// once; everything else runs on the thread that owns the context while nobody
// allocates. A frame handle is good for exactly one frame.

#include <cstdint>

#include "renderer/BufferObject.h"
#include "sys/Threading.h"

enum cacheType_t { CACHE_VERTEX, CACHE_INDEX, CACHE_JOINT };

// 0 is no allocation. Bit 0 static; 1-23 size in bytes; 24-48 offset; 49-63 frame.
typedef uint64_t vertCacheHandle_t;

const int VERTCACHE_STATIC = 1;
const int VERTCACHE_SIZE_SHIFT = 1;
const int VERTCACHE_SIZE_MASK = 0x7FFFFF;
const int VERTCACHE_OFFSET_SHIFT = 24;
const int VERTCACHE_OFFSET_MASK = 0x1FFFFFF;
const int VERTCACHE_FRAME_SHIFT = 49;
const int VERTCACHE_FRAME_MASK = 0x7FFF;

const int VERTCACHE_INDEX_MEMORY_PER_FRAME = 0x1F00000;
const int VERTCACHE_VERTEX_MEMORY_PER_FRAME = 0x1F00000;
const int VERTCACHE_NUM_JOINTS_PER_FRAME = 5461;
const int STATIC_INDEX_MEMORY = 0x1F00000;
const int STATIC_VERTEX_MEMORY = 0x1F00000;

struct geoBufferSet_t {
	kuIndexBuffer indexBuffer;
	kuVertexBuffer vertexBuffer;
	kuJointBuffer jointBuffer;
	uint8_t* mappedVertexBase = nullptr;
	uint8_t* mappedIndexBase = nullptr;
	uint8_t* mappedJointBase = nullptr;
	interlockedInt_t indexMemUsed{0};
	interlockedInt_t vertexMemUsed{0};
	interlockedInt_t jointMemUsed{0};
	std::atomic<int> allocations{0};  // a statistic; jobs count at once, so relaxed atomic adds

	~geoBufferSet_t() {
		jointBuffer.FreeBufferObject();
		vertexBuffer.FreeBufferObject();
		indexBuffer.FreeBufferObject();
	}
};

class kuVertexCache {
public:
	// Needs the context. The restart flag is unused.
	void Init(bool restart = false);
	// Frees the frame sets; the static set lives until the next FreeStaticData.
	void Shutdown();
	void PurgeAll();
	// Starts the static set over at a level load; every static handle becomes invalid.
	void FreeStaticData();

	// Any thread. Copies bytes from data (when given) into the set; 0 for 0 bytes. Out of
	// space is an engine error on the main thread; on another thread the allocation gives
	// 0 and the error is raised by the next BeginBackEnd.
	vertCacheHandle_t ActuallyAlloc(geoBufferSet_t& vcs, const void* data, int bytes, cacheType_t type);

	vertCacheHandle_t AllocVertex(const void* data, int bytes) {
		return ActuallyAlloc(frameData[listNum], data, bytes, CACHE_VERTEX);
	}
	vertCacheHandle_t AllocIndex(const void* data, int bytes) {
		return ActuallyAlloc(frameData[listNum], data, bytes, CACHE_INDEX);
	}
	vertCacheHandle_t AllocJoint(const void* data, int bytes) {
		return ActuallyAlloc(frameData[listNum], data, bytes, CACHE_JOINT);
	}
	// Level loads only; fatal when the static set is full.
	vertCacheHandle_t AllocStaticVertex(const void* data, int bytes);
	vertCacheHandle_t AllocStaticIndex(const void* data, int bytes);

	// Where a caller writes the data of a reservation of the current frame made without data. A static or
	// stale handle is reported and still mapped; null for no allocation (out of space) or an unmapped set.
	void* MappedVertexBuffer(vertCacheHandle_t handle);
	void* MappedIndexBuffer(vertCacheHandle_t handle);

	// A handle a caller may keep using: static, or allocated in the current frame.
	bool CacheIsCurrent(vertCacheHandle_t handle) const;
	static bool CacheIsStatic(vertCacheHandle_t handle) { return (handle & VERTCACHE_STATIC) != 0; }

	// For the back end: a reference to the handle's range, false (out untouched) for a
	// handle of another frame.
	bool GetVertexBuffer(vertCacheHandle_t handle, kuVertexBuffer* vb);
	bool GetIndexBuffer(vertCacheHandle_t handle, kuIndexBuffer* ib);
	bool GetJointBuffer(vertCacheHandle_t handle, kuJointBuffer* jb);

	// The frame switch, at the end of each frame's command buffers.
	void BeginBackEnd();

	int currentFrame = 0;  // +1 at every BeginBackEnd
	int listNum = 0;       // the frame set being filled
	int drawListNum = 0;   // the frame set the back end draws from
	geoBufferSet_t staticData;
	geoBufferSet_t frameData[2];
	int mostUsedVertex = 0;
	int mostUsedIndex = 0;
	int mostUsedJoint = 0;

private:
	// Set by a job thread that ran out of space; the main thread reports it.
	interlockedInt_t overflowed{0};

	// Reserves bytes and copies the first copyBytes of them from data.
	vertCacheHandle_t Alloc(geoBufferSet_t& vcs, const void* data, int copyBytes, int bytes, cacheType_t type);
};

extern kuVertexCache vertexCache;

#endif
