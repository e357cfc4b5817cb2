// The three shadow-volume jobs: depth range, the eye against the volume, the index count to draw, and for
// dynamic surfaces the volume and the lit triangles built through a ring of indexes.

#include <cmath>
#include <cstring>

#include "kulib/geometry/JointTransform.h"
#include "kulib/math/Math.h"
#include "renderer/world/RenderMemory.h"
#include "renderer/world/ShadowVolume.h"
#include "renderer/world/TriSurf.h"
#include "renderer/world/ViewRecords.h"

namespace {

// Job threads have small stacks, so a job keeps at most this much scratch on its own.
const int JOB_STACK_SCRATCH = 8 * 1024;

// Indexes are copied from the ring to the destination in blocks of this many.
const int RING_BLOCK = 512;

// Scratch of one job run: from a small buffer of its own while it lasts, then from frame memory.
class jobScratch_t {
public:
	// Null when frame memory is exhausted; the front end reports that after the batch.
	void* Alloc(int bytes) {
		bytes = (bytes + 15) & ~15;
		if (used + bytes <= JOB_STACK_SCRATCH) {
			void* p = local + used;
			used += bytes;
			return p;
		}
		return R_FrameAlloc(bytes, FRAME_KIND_SHADOW_VOLUME_PARMS);
	}

private:
	alignas(16) uint8_t local[JOB_STACK_SCRATCH];
	int used = 0;
};

float InvSqrt(float x) {
	return x > kuMath::FLT_SMALLEST_NON_DENORMAL ? 1.0f / sqrtf(x) : kuMath::INFINITY;
}

template <class T>
void WriteResult(T* to, T value) {
	if (to != nullptr) {
		*to = value;
	}
}

template <class parms_t>
void WriteResults(const parms_t* parms, int count, int zFail, float zMin, float zMax) {
	WriteResult(parms->numShadowIndices, count);
	WriteResult(parms->renderZFail, zFail);
	WriteResult(parms->shadowZMin, zMin);
	WriteResult(parms->shadowZMax, zMax);
	if (parms->shadowVolumeState != nullptr) {
		R_SetShadowJobState(parms->shadowVolumeState, SHADOW_VOLUME_DONE);
	}
}

// The light's depth bounds, narrowed to those of the volume the bounds cast when asked.
template <class parms_t>
void ShadowDepthRange(const parms_t* parms, float& zMin, float& zMax) {
	zMin = parms->lightZMin;
	zMax = parms->lightZMax;
	if (parms->useShadowDepthBounds) {
		float lo, hi;
		kuRenderMatrix::DepthBoundsForShadowBounds(lo, hi, parms->triangleMVP, parms->triangleBounds,
		                                           parms->localLightOrigin, true);
		zMin = lo > zMin ? lo : zMin;
		zMax = hi < zMax ? hi : zMax;
	}
}

// Indexes emitted through the ring: every candidate writes its entries at the current position and the
// position moves on only when it survives, so the loops have no branch on the data; the destination
// (mapped memory) is written only in whole blocks and one tail.
class indexRing_t {
public:
	indexRing_t(uint16_t* ring, uint16_t* dest, int capacity) : ring(ring), dest(dest), capacity(capacity) {}

	void Emit6(int a, int b, int c, int d, int e, int f, int advance) {
		uint16_t* r = ring;
		r[(pos + 0) & (SHADOW_INDEX_RING - 1)] = (uint16_t)a;
		r[(pos + 1) & (SHADOW_INDEX_RING - 1)] = (uint16_t)b;
		r[(pos + 2) & (SHADOW_INDEX_RING - 1)] = (uint16_t)c;
		r[(pos + 3) & (SHADOW_INDEX_RING - 1)] = (uint16_t)d;
		r[(pos + 4) & (SHADOW_INDEX_RING - 1)] = (uint16_t)e;
		r[(pos + 5) & (SHADOW_INDEX_RING - 1)] = (uint16_t)f;
		pos += advance;
	}
	void Emit3(int a, int b, int c, int advance) {
		ring[(pos + 0) & (SHADOW_INDEX_RING - 1)] = (uint16_t)a;
		ring[(pos + 1) & (SHADOW_INDEX_RING - 1)] = (uint16_t)b;
		ring[(pos + 2) & (SHADOW_INDEX_RING - 1)] = (uint16_t)c;
		pos += advance;
	}
	// Before each batch of at most RING_BLOCK entries: the complete blocks go out.
	void FlushBlocks() {
		while (pos - flushed >= RING_BLOCK) {
			CopyOut(flushed, RING_BLOCK);
			flushed += RING_BLOCK;
		}
	}
	// The rest in one piece, rounded up to 16 bytes where the destination has room; the count.
	int Finish() {
		FlushBlocks();
		int tail = ((pos - flushed) + 7) & ~7;
		if (flushed + tail > capacity) {
			tail = capacity - flushed;
		}
		CopyOut(flushed, tail);
		return pos < capacity ? pos : capacity;
	}

private:
	void CopyOut(int from, int count) {
		if (from + count > capacity) {
			count = capacity - from;  // never past the reservation
		}
		while (count > 0) {
			const int start = from & (SHADOW_INDEX_RING - 1);
			const int piece = count < SHADOW_INDEX_RING - start ? count : SHADOW_INDEX_RING - start;
			memcpy(dest + from, ring + start, piece * sizeof(uint16_t));
			from += piece;
			count -= piece;
		}
	}

	uint16_t* ring;
	uint16_t* dest;
	int capacity;
	int pos = 0;
	int flushed = 0;
};

// Candidates per batch: the ring holds what a batch adds on top of one unflushed block.
const int EDGE_BATCH = 64;    // six entries each
const int INDEX_BATCH = 255;  // light triangles: whole triangles of source indexes

}  // namespace

// ---- tests of triangles

bool TriangleCulled_Generic(const kuVec3& v1, const kuVec3& v2, const kuVec3& v3, const kuRenderMatrix& mvp) {
	const kuVec3* corners[3] = {&v1, &v2, &v3};
	int bits = 0;
	for (const kuVec3* v : corners) {
		const float* m = mvp.m;
		const float x = m[0] * v->x + m[1] * v->y + m[2] * v->z + m[3];
		const float y = m[4] * v->x + m[5] * v->y + m[6] * v->z + m[7];
		const float z = m[8] * v->x + m[9] * v->y + m[10] * v->z + m[11];
		const float w = m[12] * v->x + m[13] * v->y + m[14] * v->z + m[15];
		bits |= (x > 0.0f) << 0 | (x < w) << 1 | (y > 0.0f) << 2 | (y < w) << 3 | (z > 0.0f) << 4 | (z < w) << 5;
	}
	return bits != 63;
}

void R_CreateLightTriangles(uint16_t* dest, uint16_t* indexRing, int& numIndexes, const uint8_t* culled,
                            const uint16_t* indexes, int count) {
	count -= count % 3;  // whole triangles only
	indexRing_t ring(indexRing, dest, count);
	for (int i = 0; i < count;) {
		ring.FlushBlocks();
		const int end = i + INDEX_BATCH < count ? i + INDEX_BATCH : count;
		for (; i < end; i += 3) {
			ring.Emit3(indexes[i], indexes[i + 1], indexes[i + 2], (~culled[i / 3]) & 3);
		}
	}
	numIndexes = ring.Finish();
}

// ---- the jobs

void StaticShadowVolumeJob(const staticShadowVolumeParms_t* parms) {
	float zMin, zMax;
	ShadowDepthRange(parms, zMin, zMax);
	int count = 0, zFail = 0;
	if (zMax > zMin) {
		const float radius = parms->zNear * 4.0f;
		if (!R_ViewPotentiallyInsideInfiniteShadowVolume(parms->triangleBounds, parms->localLightOrigin,
		                                                 parms->localViewOrigin, radius)) {
			count = parms->forceShadowCaps ? parms->numShadowIndicesWithCaps : parms->numShadowIndicesNoCaps;
		} else if (parms->useShadowPreciseInsideTest && parms->verts != nullptr && parms->indexes != nullptr) {
			jobScratch_t scratch;
			uint8_t* cullBits = parms->tempCullBits != nullptr
			                        ? parms->tempCullBits
			                        : static_cast<uint8_t*>(scratch.Alloc(parms->numVerts + 16));
			// without scratch the eye is taken to be inside: caps are always safe
			const bool inside =
			    cullBits == nullptr ||
			    R_ViewInsideShadowVolume(cullBits, parms->verts, parms->numVerts, parms->indexes, parms->numIndexes,
			                             parms->localLightOrigin, parms->localViewOrigin, radius);
			zFail = inside;
			count = inside || parms->forceShadowCaps ? parms->numShadowIndicesWithCaps : parms->numShadowIndicesNoCaps;
		} else {
			zFail = 1;
			count = parms->numShadowIndicesWithCaps;
		}
	}
	WriteResults(parms, count, zFail, zMin, zMax);
}

void PreLightShadowVolumeJob(const preLightShadowVolumeParms_t* parms) {
	const float zMin = parms->lightZMin;
	const float zMax = parms->lightZMax;
	int count = 0, zFail = 0;
	if (zMax > zMin) {
		count = parms->numIndexes;  // always drawn whole
		const float radius = parms->zNear * 4.0f;
		if (parms->triangleBounds.Expand(radius).ContainsPoint(parms->localViewOrigin)) {
			zFail = 1;
			if (parms->useShadowPreciseInsideTest && parms->verts != nullptr && parms->indexes != nullptr) {
				jobScratch_t scratch;
				uint8_t* cullBits = parms->tempCullBits != nullptr
				                        ? parms->tempCullBits
				                        : static_cast<uint8_t*>(scratch.Alloc(parms->numVerts + 16));
				zFail =
				    cullBits == nullptr ||
				    R_ViewInsideShadowVolume(cullBits, parms->verts, parms->numVerts, parms->indexes, parms->numIndexes,
				                             parms->localLightOrigin, parms->localViewOrigin, radius);
			}
		}
	}
	WriteResults(parms, count, zFail, zMin, zMax);
}

void DynamicShadowVolumeJob(const dynamicShadowVolumeParms_t* parms) {
	float zMin, zMax;
	ShadowDepthRange(parms, zMin, zMax);
	int shadowCount = 0, lightCount = 0, zFail = 0;
	const int numTris = parms->numIndexes / 3;

	jobScratch_t scratch;
	uint8_t* facing = parms->tempFacing;
	uint8_t* culled = parms->tempCulled;
	uint16_t* ring = parms->indexRing;
	kuVec4* skinned = parms->tempVerts;
	if (zMax > zMin) {
		if (ring == nullptr) {
			ring = static_cast<uint16_t*>(scratch.Alloc(SHADOW_INDEX_RING * (int)sizeof(uint16_t) + 16));
		}
		if (facing == nullptr) {
			facing = static_cast<uint8_t*>(scratch.Alloc(numTris + 16));
		}
		if (culled == nullptr) {
			culled = static_cast<uint8_t*>(scratch.Alloc(numTris + 16));
		}
		if (parms->joints != nullptr && skinned == nullptr) {
			skinned = static_cast<kuVec4*>(scratch.Alloc(parms->numVerts * (int)sizeof(kuVec4) + 16));
		}
	}
	// out of frame memory: nothing is drawn, and the front end raises the error after the batch
	const bool haveScratch =
	    ring != nullptr && facing != nullptr && culled != nullptr && (parms->joints == nullptr || skinned != nullptr);
	if (zMax > zMin && haveScratch) {
		const float radius = parms->zNear * 4.0f;
		bool preciseTest = false;
		if (R_ViewPotentiallyInsideInfiniteShadowVolume(parms->triangleBounds, parms->localLightOrigin,
		                                                parms->localViewOrigin, radius)) {
			if (parms->useShadowPreciseInsideTest) {
				preciseTest = true;
			} else {
				zFail = 1;
			}
		}

		// positions, skinned when the GPU skins the surface
		if (parms->joints != nullptr) {
			for (int i = 0; i < parms->numVerts; i++) {
				const kuVec3 p = kuDrawVert::GetSkinnedDrawVertPosition(parms->verts[i], parms->joints);
				skinned[i].Set(p.x, p.y, p.z, 1.0f);
			}
		}
		const auto corner = [&](int index) -> kuVec3 {
			return parms->joints != nullptr ? skinned[index].ToVec3() : parms->verts[index].xyz;
		};

		kuVec3 lineDir = parms->localLightOrigin - parms->localViewOrigin;
		const float lineScale = InvSqrt(lineDir.LengthSqr());
		const float lineLength = lineDir.LengthSqr() * lineScale;
		lineDir *= lineScale;

		int numFacing = 0;
		for (int t = 0; t < numTris; t++) {
			const kuVec3 a = corner(parms->indexes[t * 3 + 0]);
			const kuVec3 b = corner(parms->indexes[t * 3 + 1]);
			const kuVec3 c = corner(parms->indexes[t * 3 + 2]);
			culled[t] = TriangleCulled_Generic(a, b, c, parms->localLightProject) ? 255 : 0;
			const kuVec3 n = (c - a).Cross(b - a);
			uint8_t f = n * (parms->localLightOrigin - a) > 0.0f ? 255 : 0;
			if (parms->cullShadowTrianglesToLight) {
				f |= culled[t];
			}
			facing[t] = f;
			numFacing += f & 1;
			if (preciseTest && f == 0 &&
			    R_LineIntersectsTriangleExpandedWithSphere(parms->localViewOrigin, parms->localLightOrigin, lineDir,
			                                               lineLength, radius, a, b, c)) {
				zFail = 1;
				preciseTest = false;
			}
		}

		if (parms->shadowIndices != nullptr && numFacing != numTris) {
			facing[numTris] = 255;  // open edges
			const bool caps = parms->forceShadowCaps || zFail != 0;
			indexRing_t out(ring, parms->shadowIndices, parms->maxShadowIndices);
			for (int i = 0; i < parms->numSilEdges;) {
				out.FlushBlocks();
				const int end = i + EDGE_BATCH < parms->numSilEdges ? i + EDGE_BATCH : parms->numSilEdges;
				for (; i < end; i++) {
					const silEdge_t& e = parms->silEdges[i];
					const int f1 = facing[e.tri1] & 1;
					const int f2 = facing[e.tri2] & 1;
					const int v1 = e.vert1 << 1;
					const int v2 = e.vert2 << 1;
					const int addressable = (e.vert1 | e.vert2) < MAX_SHADOW_VERTS;
					out.Emit6(v1, v2 ^ f1, v2 ^ f2, v1 ^ f2, v1 ^ f1, v2 + 1, (f1 ^ f2) * 6 * addressable);
				}
			}
			if (caps) {
				for (int t = 0; t < numTris;) {
					out.FlushBlocks();
					const int end = t + EDGE_BATCH < numTris ? t + EDGE_BATCH : numTris;
					for (; t < end; t++) {
						const int i0 = parms->indexes[t * 3 + 0] << 1;
						const int i1 = parms->indexes[t * 3 + 1] << 1;
						const int i2 = parms->indexes[t * 3 + 2] << 1;
						const int addressable = ((i0 | i1 | i2) >> 1) < MAX_SHADOW_VERTS;
						out.Emit6(i2, i1, i0, i0 + 1, i1 + 1, i2 + 1, ((~facing[t]) & 6) * addressable);
					}
				}
			}
			shadowCount = out.Finish();
		}

		if (parms->lightIndices != nullptr) {
			const int count = parms->numIndexes < parms->maxLightIndices ? parms->numIndexes : parms->maxLightIndices;
			R_CreateLightTriangles(parms->lightIndices, ring, lightCount, culled, parms->indexes, count - count % 3);
		}
	}
	WriteResult(parms->numLightIndices, lightCount);
	WriteResults(parms, shadowCount, zFail, zMin, zMax);
}

namespace {

void StaticJob(void* data) {
	StaticShadowVolumeJob(static_cast<const staticShadowVolumeParms_t*>(data));
}
void PreLightJob(void* data) {
	PreLightShadowVolumeJob(static_cast<const preLightShadowVolumeParms_t*>(data));
}
void DynamicJob(void* data) {
	DynamicShadowVolumeJob(static_cast<const dynamicShadowVolumeParms_t*>(data));
}

kuParallelJobRegistration registerStatic(StaticJob, "StaticShadowVolumeJob");
kuParallelJobRegistration registerPreLight(PreLightJob, "PreLightShadowVolumeJob");
kuParallelJobRegistration registerDynamic(DynamicJob, "DynamicShadowVolumeJob");

}  // namespace

const jobFunction_t staticShadowVolumeJob = StaticJob;
const jobFunction_t preLightShadowVolumeJob = PreLightJob;
const jobFunction_t dynamicShadowVolumeJob = DynamicJob;
