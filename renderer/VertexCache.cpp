// The vertex cache: lock-free allocation into mapped GPU buffers, double-buffered
// per frame, with a static set for level geometry.

#include "renderer/VertexCache.h"

#include <algorithm>

#include "framework/Common.h"
#include "framework/console/CVarSystem.h"
#include "kulib/Lib.h"
#include "sys/Sys.h"

kuCVar r_showVertexCache("r_showVertexCache", "0", CVAR_BOOL | CVAR_RENDERER | CVAR_STATIC,
                         "Print stats about the vertex cache every frame");

kuVertexCache vertexCache;

namespace {

// Rounds up to a multiple of 16: 20 becomes 32, and 32 stays 32.
int Pad16(int bytes) {
	return (bytes + 15) & ~15;
}

// Buffers that already have a base pointer are skipped, so calling this on a mapped set does
// nothing. The test on the joint buffer's API object leaves out a set without joints, such as the
// static one.
void MapGeoBufferSet(geoBufferSet_t& gbs) {
	if (gbs.mappedVertexBase == nullptr) {
		gbs.mappedVertexBase = static_cast<uint8_t*>(gbs.vertexBuffer.MapBuffer(BM_WRITE));
	}
	if (gbs.mappedIndexBase == nullptr) {
		gbs.mappedIndexBase = static_cast<uint8_t*>(gbs.indexBuffer.MapBuffer(BM_WRITE));
	}
	if (gbs.mappedJointBase == nullptr && gbs.jointBuffer.GetAPIObject() != 0) {
		gbs.mappedJointBase = reinterpret_cast<uint8_t*>(gbs.jointBuffer.MapBuffer(BM_WRITE));
	}
}

// Nulling each base pointer is what lets MapGeoBufferSet map the buffer again, and it makes the
// Mapped...Buffer methods return null in the meantime.
void UnmapGeoBufferSet(geoBufferSet_t& gbs) {
	if (gbs.mappedVertexBase != nullptr) {
		gbs.vertexBuffer.UnmapBuffer();
		gbs.mappedVertexBase = nullptr;
	}
	if (gbs.mappedIndexBase != nullptr) {
		gbs.indexBuffer.UnmapBuffer();
		gbs.mappedIndexBase = nullptr;
	}
	if (gbs.mappedJointBase != nullptr) {
		gbs.jointBuffer.UnmapBuffer();
		gbs.mappedJointBase = nullptr;
	}
}

// Only the counters go back to 0; the buffers and their mappings stay. No thread may be allocating
// from the set, or two ranges could overlap.
void ClearGeoBufferSet(geoBufferSet_t& gbs) {
	gbs.indexMemUsed = 0;
	gbs.vertexMemUsed = 0;
	gbs.jointMemUsed = 0;
	gbs.allocations.store(0, std::memory_order_relaxed);
}

void AllocGeoBufferSet(geoBufferSet_t& gbs, int vertexBytes, int indexBytes, int joints) {
	// new buffers start unmapped, also when the old ones went with a lost context
	gbs.mappedVertexBase = nullptr;
	gbs.mappedIndexBase = nullptr;
	gbs.mappedJointBase = nullptr;
	gbs.vertexBuffer.AllocBufferObject(nullptr, vertexBytes);
	gbs.indexBuffer.AllocBufferObject(nullptr, indexBytes);
	if (joints > 0) {
		gbs.jointBuffer.AllocBufferObject(nullptr, joints);
	}
	ClearGeoBufferSet(gbs);
}

// Unmapping comes first, so no base pointer outlives the buffer it points into.
void FreeGeoBufferSet(geoBufferSet_t& gbs) {
	UnmapGeoBufferSet(gbs);
	gbs.jointBuffer.FreeBufferObject();
	gbs.vertexBuffer.FreeBufferObject();
	gbs.indexBuffer.FreeBufferObject();
}

// Indexed by cacheType_t, so the order has to match that enum.
const char* OUT_OF_CACHE[3] = {"Out of vertex cache", "Out of index cache", "Out of joint buffer cache"};

// The 25 offset bits reach 33554431, which covers the 32505856 bytes of a vertex or index buffer.
// Enlarging those buffers past that needs a wider field.
int HandleOffset(vertCacheHandle_t handle) {
	return (int)((handle >> VERTCACHE_OFFSET_SHIFT) & VERTCACHE_OFFSET_MASK);
}
int HandleSize(vertCacheHandle_t handle) {
	return (int)((handle >> VERTCACHE_SIZE_SHIFT) & VERTCACHE_SIZE_MASK);
}
int HandleFrame(vertCacheHandle_t handle) {
	return (int)((handle >> VERTCACHE_FRAME_SHIFT) & VERTCACHE_FRAME_MASK);
}

// The frame stamp has 15 bits, so a handle kept for 32768 frames carries the stamp of
// a current one; the range it names must also lie inside what the set holds now.
bool RangeIsFilled(const geoBufferSet_t& gbs, vertCacheHandle_t handle, const interlockedInt_t& used) {
	// A range at offset 4096 with 1024 bytes passes only once at least 5120 bytes have been
	// reserved.
	return HandleOffset(handle) + HandleSize(handle) <= used.load();
}

}  // namespace

// Frame set 0 is mapped at once so the front end can allocate before the first BeginBackEnd. The
// static set stays unmapped until an allocation brings data for it.
void kuVertexCache::Init(bool restart) {
	currentFrame = 0;
	listNum = 0;
	mostUsedVertex = 0;
	mostUsedIndex = 0;
	mostUsedJoint = 0;
	overflowed = 0;
	for (geoBufferSet_t& set : frameData) {
		AllocGeoBufferSet(set, VERTCACHE_VERTEX_MEMORY_PER_FRAME, VERTCACHE_INDEX_MEMORY_PER_FRAME,
		                  VERTCACHE_NUM_JOINTS_PER_FRAME);
	}
	AllocGeoBufferSet(staticData, STATIC_VERTEX_MEMORY, STATIC_INDEX_MEMORY, 0);
	MapGeoBufferSet(frameData[listNum]);
}

void kuVertexCache::Shutdown() {
	for (geoBufferSet_t& set : frameData) {
		FreeGeoBufferSet(set);
	}
}

// Init resets the static set's counters as well, so static handles have to be made again along
// with the frame handles.
void kuVertexCache::PurgeAll() {
	Shutdown();
	Init(false);
}

// The peak figures restart here too, so the printed statistics cover the time since this call. The
// new static buffers are left unmapped.
void kuVertexCache::FreeStaticData() {
	ClearGeoBufferSet(staticData);
	mostUsedVertex = 0;
	mostUsedIndex = 0;
	mostUsedJoint = 0;
	FreeGeoBufferSet(staticData);
	AllocGeoBufferSet(staticData, STATIC_VERTEX_MEMORY, STATIC_INDEX_MEMORY, 0);
}

vertCacheHandle_t kuVertexCache::ActuallyAlloc(geoBufferSet_t& vcs, const void* data, int bytes, cacheType_t type) {
	return Alloc(vcs, data, bytes, bytes, type);
}

// The atomic add returns the new total, so each caller owns the bytes just below its own result
// and no lock is needed. With 100 bytes used, requests for 64 and 32 may get totals 164 and 196,
// hence offsets 100 and 164.
vertCacheHandle_t kuVertexCache::Alloc(geoBufferSet_t& vcs, const void* data, int copyBytes, int bytes,
                                       cacheType_t type) {
	if (bytes == 0) {
		return 0;
	}
	// The size has to fit the handle's 23 bits, at most 8388607 bytes; a larger one would be cut
	// by the mask and name the wrong range.
	if (kuNever(bytes < 0 || bytes > VERTCACHE_SIZE_MASK)) {
		return 0;
	}
	int endPos = 0;
	int limit = 0;
	uint8_t* base = nullptr;
	switch (type) {
		case CACHE_INDEX:
			endPos = Sys_InterlockedAdd(vcs.indexMemUsed, bytes);
			limit = Pad16(vcs.indexBuffer.GetSize());
			base = vcs.mappedIndexBase;
			break;
		case CACHE_VERTEX:
			endPos = Sys_InterlockedAdd(vcs.vertexMemUsed, bytes);
			limit = Pad16(vcs.vertexBuffer.GetSize());
			base = vcs.mappedVertexBase;
			break;
		case CACHE_JOINT:
			endPos = Sys_InterlockedAdd(vcs.jointMemUsed, bytes);
			limit = vcs.jointBuffer.GetNumJoints() * kuJointBuffer::JOINT_BYTES;
			base = vcs.mappedJointBase;
			break;
		default:
			break;
	}
	// The counter is not wound back after a failure, so later requests of this type, even small
	// ones, fail as well until the set is cleared.
	if (endPos > limit) {
		if (!kuLib::IsMainThread()) {
			// An error thrown here would end the job thread; the main thread reports it.
			overflowed.fetch_or(1 << type);
			return 0;
		}
		kuLib::Error("%s", OUT_OF_CACHE[type]);
	}
	vcs.allocations.fetch_add(1, std::memory_order_relaxed);
	const int offset = endPos - bytes;
	if (data != nullptr) {
		if (base == nullptr) {
			// Static allocations map on demand while a level loads, on the main thread.
			MapGeoBufferSet(vcs);
			base = type == CACHE_INDEX    ? vcs.mappedIndexBase
			       : type == CACHE_VERTEX ? vcs.mappedVertexBase
			                              : vcs.mappedJointBase;
		}
		CopyBuffer(base + offset, static_cast<const uint8_t*>(data), copyBytes);
	}
	// Frame 1, offset 256 and 64 bytes pack as 1 << 49, 256 << 24 and 64 << 1, combined by OR. As
	// bytes is above 0 here, a successful handle can't be mistaken for 0.
	vertCacheHandle_t handle = ((uint64_t)(currentFrame & VERTCACHE_FRAME_MASK) << VERTCACHE_FRAME_SHIFT) |
	                           ((uint64_t)(offset & VERTCACHE_OFFSET_MASK) << VERTCACHE_OFFSET_SHIFT) |
	                           ((uint64_t)(bytes & VERTCACHE_SIZE_MASK) << VERTCACHE_SIZE_SHIFT);
	if (&vcs == &staticData) {
		handle |= VERTCACHE_STATIC;
	}
	return handle;
}

// The test and the later add are two separate steps, so the limit holds only while one thread at a
// time makes static allocations.
vertCacheHandle_t kuVertexCache::AllocStaticVertex(const void* data, int bytes) {
	if (staticData.vertexMemUsed.load() + bytes > STATIC_VERTEX_MEMORY) {
		common->FatalError("AllocStaticVertex failed, increase STATIC_VERTEX_MEMORY");
	}
	return ActuallyAlloc(staticData, data, bytes, CACHE_VERTEX);
}

vertCacheHandle_t kuVertexCache::AllocStaticIndex(const void* data, int bytes) {
	// Padding keeps the next static index range on a 16-byte boundary: 6 bytes of indices reserve
	// 16. The handle carries the padded size, not the caller's.
	const int padded = Pad16(bytes);
	if (staticData.indexMemUsed.load() + padded > STATIC_INDEX_MEMORY) {
		common->FatalError("AllocStaticIndex failed, increase STATIC_INDEX_MEMORY");
	}
	// The padding is reserved, never read from the caller's data.
	return Alloc(staticData, data, bytes, padded, CACHE_INDEX);
}

void* kuVertexCache::MappedVertexBuffer(vertCacheHandle_t handle) {
	if (handle == 0) {
		return nullptr;  // the reservation failed; the overflow is reported at the frame's end
	}
	if (CacheIsStatic(handle)) {
		AssertFailed("renderer/VertexCache", 116, "!CacheIsStatic(handle)");
	}
	// currentFrame counts on past 15 bits, so it is masked before comparing; frame 32768 carries
	// stamp 0.
	if (HandleFrame(handle) != (currentFrame & VERTCACHE_FRAME_MASK)) {
		AssertFailed("renderer/VertexCache", 119, "frameNum == (currentFrame & VERTCACHE_FRAME_MASK)");
	}
	uint8_t* base = frameData[listNum].mappedVertexBase;
	return base == nullptr ? nullptr : base + HandleOffset(handle);
}

void* kuVertexCache::MappedIndexBuffer(vertCacheHandle_t handle) {
	if (handle == 0) {
		return nullptr;  // the reservation failed; the overflow is reported at the frame's end
	}
	if (CacheIsStatic(handle)) {
		AssertFailed("renderer/VertexCache", 125, "!CacheIsStatic(handle)");
	}
	if (HandleFrame(handle) != (currentFrame & VERTCACHE_FRAME_MASK)) {
		AssertFailed("renderer/VertexCache", 128, "frameNum == (currentFrame & VERTCACHE_FRAME_MASK)");
	}
	uint8_t* base = frameData[listNum].mappedIndexBase;
	return base == nullptr ? nullptr : base + HandleOffset(handle);
}

bool kuVertexCache::CacheIsCurrent(vertCacheHandle_t handle) const {
	if (CacheIsStatic(handle)) {
		return true;
	}
	if (HandleFrame(handle) != (currentFrame & VERTCACHE_FRAME_MASK)) {
		return false;
	}
	// A handle does not record its cache type, so the range is accepted if it lies within what any
	// one of the three buffers has handed out.
	const geoBufferSet_t& set = frameData[listNum];
	return RangeIsFilled(set, handle, set.vertexMemUsed) || RangeIsFilled(set, handle, set.indexMemUsed) ||
	       RangeIsFilled(set, handle, set.jointMemUsed);
}

bool kuVertexCache::GetVertexBuffer(vertCacheHandle_t handle, kuVertexBuffer* vb) {
	const int offset = HandleOffset(handle), size = HandleSize(handle);
	if (CacheIsStatic(handle)) {
		vb->Reference(staticData.vertexBuffer, offset, size);
		return true;
	}
	// BeginBackEnd has already advanced currentFrame, so the set being drawn holds handles stamped
	// one frame earlier. Masking after the subtraction keeps this right at the wrap: when
	// currentFrame is 32768, the expected stamp is 32767.
	const geoBufferSet_t& set = frameData[drawListNum];
	if (HandleFrame(handle) != ((currentFrame - 1) & VERTCACHE_FRAME_MASK) ||
	    !RangeIsFilled(set, handle, set.vertexMemUsed)) {
		return false;
	}
	vb->Reference(set.vertexBuffer, offset, size);
	return true;
}

bool kuVertexCache::GetIndexBuffer(vertCacheHandle_t handle, kuIndexBuffer* ib) {
	const int offset = HandleOffset(handle), size = HandleSize(handle);
	if (CacheIsStatic(handle)) {
		ib->Reference(staticData.indexBuffer, offset, size);
		return true;
	}
	// The rule is the same as for vertices, but the range is checked against the index counter,
	// since each buffer fills at its own pace.
	const geoBufferSet_t& set = frameData[drawListNum];
	if (HandleFrame(handle) != ((currentFrame - 1) & VERTCACHE_FRAME_MASK) ||
	    !RangeIsFilled(set, handle, set.indexMemUsed)) {
		return false;
	}
	ib->Reference(set.indexBuffer, offset, size);
	return true;
}

bool kuVertexCache::GetJointBuffer(vertCacheHandle_t handle, kuJointBuffer* jb) {
	const int offset = HandleOffset(handle), size = HandleSize(handle);
	// The handle stores bytes, while a joint buffer reference takes a count of joints; the offset
	// stays in bytes.
	const int joints = size / kuJointBuffer::JOINT_BYTES;
	if (CacheIsStatic(handle)) {
		jb->Reference(staticData.jointBuffer, offset, joints);
		return true;
	}
	const geoBufferSet_t& set = frameData[drawListNum];
	if (HandleFrame(handle) != ((currentFrame - 1) & VERTCACHE_FRAME_MASK) ||
	    !RangeIsFilled(set, handle, set.jointMemUsed)) {
		return false;
	}
	jb->Reference(set.jointBuffer, offset, joints);
	return true;
}

// The steps depend on their order: read the closing set's counters, unmap it, swap the sets, map
// the next one, clear its counters, then report overflows. No thread may allocate while this runs.
void kuVertexCache::BeginBackEnd() {
	geoBufferSet_t& current = frameData[listNum];
	mostUsedVertex = std::max(mostUsedVertex, current.vertexMemUsed.load());
	mostUsedIndex = std::max(mostUsedIndex, current.indexMemUsed.load());
	mostUsedJoint = std::max(mostUsedJoint, current.jointMemUsed.load());

	if (r_showVertexCache.GetBool()) {
		kuLib::Printf(
		    "%08d: %d allocations, %dkB vertex, %dkB index, %ikB joint : %dkB vertex, %dkB index, %ikB joint\n",
		    currentFrame, current.allocations.load(std::memory_order_relaxed), current.vertexMemUsed.load() / 1024,
		    current.indexMemUsed.load() / 1024, current.jointMemUsed.load() / 1024, mostUsedVertex / 1024,
		    mostUsedIndex / 1024, mostUsedJoint / 1024);
	}

	int startUnmap = Sys_Milliseconds();
	// OpenGL does not draw from a buffer that is mapped in the ordinary way, so the set about to
	// be drawn is unmapped first. The static set is included because level loading may have left
	// it mapped.
	UnmapGeoBufferSet(current);
	UnmapGeoBufferSet(staticData);
	int endUnmap = Sys_Milliseconds();
	if (endUnmap - startUnmap > 1 && r_showVertexCache.GetBool()) {
		kuLib::Printf("kuVertexCache::unmap took %i msec\n", endUnmap - startUnmap);
	}

	// The set just filled becomes the one drawn. If currentFrame is 6 and listNum 0, drawListNum
	// becomes 0, currentFrame 7 and listNum 1.
	drawListNum = listNum;
	currentFrame++;
	listNum = currentFrame % 2;

	const int startMap = Sys_Milliseconds();
	MapGeoBufferSet(frameData[listNum]);
	const int endMap = Sys_Milliseconds();
	if (endMap - startMap > 1 && r_showVertexCache.GetBool()) {
		kuLib::Printf("kuVertexCache::map took %i msec\n", endMap - startMap);
	}
	// Only the set about to be filled is cleared. The drawn set keeps its counters, because the
	// Get...Buffer methods check ranges against them.
	ClearGeoBufferSet(frameData[listNum]);

	// Job threads that ran out of space in the frame just closed.
	const int overflow = overflowed.exchange(0);
	// Each type has the bit 1 << type. The errors come last, with the swap complete and the bits
	// already reset, so leaving through Error neither leaves the sets half switched nor repeats
	// the report.
	for (int type = CACHE_VERTEX; type <= CACHE_JOINT; type++) {
		if ((overflow & (1 << type)) != 0) {
			kuLib::Error("%s", OUT_OF_CACHE[type]);
		}
	}
}
