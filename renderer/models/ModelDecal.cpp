// Decal projections: their parameters and the ring that queues them for the next time the model is drawn.

#include "renderer/models/ModelDecal.h"

#include <cmath>
#include <cstring>

#include "framework/Common.h"
#include "kulib/Heap.h"
#include "kulib/Lib.h"
#include "kulib/geometry/Winding.h"
#include "renderer/RenderSystemLocal.h"
#include "renderer/VertexCache.h"
#include "renderer/materials/Material.h"
#include "renderer/models/Model.h"
#include "renderer/models/ModelMarks.h"
#include "renderer/world/FrontEnd.h"
#include "renderer/world/RenderMemory.h"
#include "renderer/world/RenderWorldLocal.h"
#include "renderer/world/TriSurf.h"
#include "renderer/world/ViewMatrix.h"
#include "renderer/world/ViewRecords.h"

namespace {

// Normalised by the library's rule and snapped to an axis when nearly on one; returns the length.
float NormalizeAndFix(kuVec3& v) {
	const float length = v.Normalize();
	v.FixDegenerateNormal();
	return length;
}

// Puts p on the plane when normal * p + d is zero, which is why the callers below pass a negated
// dot product to make a plane go through a known point.
kuPlane PlaneOf(const kuVec3& normal, float d) {
	return kuPlane(normal.x, normal.y, normal.z, d);
}

}  // namespace

kuRenderModelDecal::kuRenderModelDecal() {
	memset(decals, 0, sizeof(decals));
	// Both rings are kept as a pair of counters: an entry's slot is its counter modulo the ring
	// size, next minus first is the number in use, and equal counters mean empty.
	firstDecal = nextDecal = 0;
	memset(decalMaterials, 0, sizeof(decalMaterials));
	numDecalMaterials = 0;
	memset(deferredDecals, 0, sizeof(deferredDecals));
	firstDeferredDecal = nextDeferredDecal = 0;
}

// Builds the projection volume between the winding's plane and the parallel plane through
// projectionOrigin. The inside of the volume is the negative side of every bounding plane, and
// DecalCullBits and the clipping in CreateDecal rely on that sign. Planes 0 to 3 are the sides, 4
// the end at the origin and 5 the end at the winding. On a wrong point count it returns false
// before writing to parms.
bool kuRenderModelDecal::CreateProjectionParms(decalProjectionParms_t& parms, const kuFixedWinding& winding,
                                               const kuVec3& projectionOrigin, const bool parallel,
                                               const float fadeDepth, const kuMaterial* material, const int startTime) {
	if (winding.GetNumPoints() != NUM_DECAL_BOUNDING_PLANES - 2) {
		common->Printf("kuRenderModelDecal::CreateProjectionInfo: winding must have %d points\n",
		               NUM_DECAL_BOUNDING_PLANES - 2);
		return false;
	}
	parms.projectionOrigin = projectionOrigin;
	parms.material = material;
	parms.parallel = parallel;
	parms.startTime = startTime;
	parms.fadeDepth = fadeDepth;
	parms.force = false;

	kuPlane windingPlane;
	winding.GetPlane(windingPlane);
	const kuVec3 n = windingPlane.Normal();
	const float d = windingPlane.d;
	const float dist = windingPlane.Distance(projectionOrigin);
	winding.GetBounds(parms.projectionBounds);
	// A parallel projection sweeps the winding by dist along its unit normal, so growing each axis
	// by dist on both sides encloses the sweep for either direction. Otherwise the volume narrows
	// to the origin, and adding that one point is enough.
	if (parallel) {
		for (int i = 0; i < 3; i++) {
			parms.projectionBounds[0][i] -= dist;
			parms.projectionBounds[1][i] += dist;
		}
	} else {
		parms.projectionBounds.AddPoint(projectionOrigin);
	}
	for (int i = 0; i < 4; i++) {
		const int j = (i + 1) % 4;
		const kuVec3 pi = winding[i].ToVec3();
		const kuVec3 pj = winding[j].ToVec3();
		// Each side plane holds one winding edge. It also holds the winding normal when parallel,
		// or the projection origin when not, which makes the volume a prism or a pyramid.
		kuVec3 normal = parallel ? n.Cross(pj - pi) : (projectionOrigin - pi).Cross(pj - pi);
		const float length = NormalizeAndFix(normal);
		const float distance = parallel || length != 0.0f ? -(normal * pi) : 0.0f;
		parms.boundingPlanes[i] = PlaneOf(normal, distance);
	}
	// With h as the height above the winding plane, plane 4 is negative for h < dist and plane 5
	// for h > 0. The fade planes cross zero at h = fadeDepth and h = dist - fadeDepth: with dist
	// 100 and fadeDepth 20, at heights 20 and 80.
	parms.boundingPlanes[4] = PlaneOf(n, d - dist);
	parms.boundingPlanes[5] = PlaneOf(-n, -d);
	parms.fadePlanes[0] = PlaneOf(n, d - fadeDepth);
	parms.fadePlanes[1] = PlaneOf(-n, dist - fadeDepth - d);

	// texture planes from the first three points: one step of S along the surface raises s by 1
	const kuVec5 D1 = winding[1] - winding[0];
	const kuVec5 D2 = winding[2] - winding[0];
	const float r = 1.0f / (D1.s * D2.t - D1.t * D2.s);
	kuVec3 S = (D1.ToVec3() * D2.t - D2.ToVec3() * D1.t) * r;
	kuVec3 T = (D2.ToVec3() * D1.s - D1.ToVec3() * D2.s) * r;
	// S starts as the step in space that raises s by 1. Dividing its direction by its length turns
	// it into a gradient: if s runs from 0 to 1 over 32 units, S ends with length 1/32, and moving
	// 32 units along it adds 1.
	const float sLength = S.Normalize();
	S *= 1.0f / sLength;
	const float tLength = T.Normalize();
	T *= 1.0f / tLength;
	const kuVec3 p0 = winding[0].ToVec3();
	// The offset makes the plane's distance at the first winding point equal that point's own s,
	// so later code reads a texture coordinate simply as a plane distance.
	parms.texturePlanes[0] = PlaneOf(S, winding[0].s - S * p0);
	parms.texturePlanes[1] = PlaneOf(T, winding[0].t - T * p0);
	return true;
}

void kuRenderModelDecal::GlobalProjectionParmsToLocal(decalProjectionParms_t& localParms,
                                                      const decalProjectionParms_t& globalParms, const kuVec3& origin,
                                                      const kuMat3& axis) {
	float modelMatrix[16];
	R_AxisToModelMatrix(axis, origin, modelMatrix);
	for (int i = 0; i < NUM_DECAL_BOUNDING_PLANES; i++) {
		R_GlobalPlaneToLocal(modelMatrix, globalParms.boundingPlanes[i], localParms.boundingPlanes[i]);
	}
	for (int i = 0; i < 2; i++) {
		R_GlobalPlaneToLocal(modelMatrix, globalParms.fadePlanes[i], localParms.fadePlanes[i]);
		R_GlobalPlaneToLocal(modelMatrix, globalParms.texturePlanes[i], localParms.texturePlanes[i]);
	}
	R_GlobalPointToLocal(modelMatrix, globalParms.projectionOrigin, localParms.projectionOrigin);
	// The bounds are moved by the origin first and then turned by the transposed axis, which is
	// the inverse only for a pure rotation. The unscaled copy of fadeDepth depends on the same
	// condition.
	const kuBounds moved(globalParms.projectionBounds[0] - origin, globalParms.projectionBounds[1] - origin);
	localParms.projectionBounds.FromTransformedBounds(moved, vec3_origin, axis.Transpose());
	localParms.material = globalParms.material;
	localParms.parallel = globalParms.parallel;
	localParms.fadeDepth = globalParms.fadeDepth;
	localParms.startTime = globalParms.startTime;
	localParms.force = globalParms.force;
}

// Only the counters are cleared. Old entries stay in the arrays but fall outside the live ranges,
// so nothing reads them before they are overwritten.
void kuRenderModelDecal::ReUse() {
	firstDecal = nextDecal = 0;
	firstDeferredDecal = nextDeferredDecal = 0;
	numDecalMaterials = 0;
}

// Stores a copy in the ring; when the ring is full the oldest entry is lost. With 4 slots,
// counters 0 and 4, a further decal goes into slot 0 and the counters become 1 and 5.
void kuRenderModelDecal::AddDeferredDecal(const decalProjectionParms_t& localParms) {
	deferredDecals[nextDeferredDecal % MAX_DEFERRED_DECALS] = localParms;
	nextDeferredDecal++;
	if (nextDeferredDecal - firstDeferredDecal > (unsigned)MAX_DEFERRED_DECALS) {
		firstDeferredDecal = nextDeferredDecal - MAX_DEFERRED_DECALS;
	}
}

void kuRenderModelDecal::RemoveFadedDecals(int time) {
	for (unsigned int p = firstDecal; p < nextDecal; p++) {
		decal_t& decal = decals[p % MAX_DECALS];
		const decalInfo_t* info = decal.material != nullptr ? &decal.material->GetDecalInfo() : nullptr;
		const int lifetime = info != nullptr ? info->stayTime + info->fadeTime : 0;
		if (time - decal.startTime >= lifetime) {
			// An expired decal behind a live one can't leave the ring yet, so it is emptied and
			// keeps its slot. It tests as expired again on later calls and is released once it
			// reaches the front.
			decal.numVerts = decal.numIndexes = 0;
			// p and firstDecal advance together through a run of expired entries at the front. If
			// 5 and 7 of the entries 5, 6, 7 have expired, firstDecal stops at 6.
			if (p == firstDecal) {
				firstDecal++;
			}
		}
	}
	if (firstDecal == nextDecal) {
		firstDecal = nextDecal = 0;
	}
}

// Projects the queued decals onto the model, oldest first, and empties the queue. Entries whose
// start lies a full window or more before viewTime are dropped: with a window of 200, a view time
// of 1000 accepts starts from 801 on.
void kuRenderModelDecal::CreateDeferredDecals(const kuRenderModel* model, int viewTime) {
	for (unsigned int p = firstDeferredDecal; p < nextDeferredDecal; p++) {
		const decalProjectionParms_t& parms = deferredDecals[p % MAX_DEFERRED_DECALS];
		if (parms.startTime >= viewTime - (DEFERRED_DECAL_WINDOW_MS - 1)) {
			CreateDecal(model, parms);
		}
	}
	firstDeferredDecal = nextDeferredDecal = 0;
}

namespace {

// The cull bits of a position: bit j set when it is not behind bounding plane j (the sign bit clear).
uint8_t DecalCullBits(const kuVec3& p, const kuPlane planes[NUM_DECAL_BOUNDING_PLANES]) {
	// A set bit means outside, since the volume lies on the negative sides.
	uint8_t bits = 0;
	for (int j = 0; j < NUM_DECAL_BOUNDING_PLANES; j++) {
		bits |= (uint8_t)((std::signbit(planes[j].Distance(p)) ? 0 : 1) << j);
	}
	return bits;
}

// A point with its texture coordinates from the projection.
kuVec5 ProjectedPoint(const kuVec3& v, const decalProjectionParms_t& parms) {
	// q serves only for the texture lookup; the returned position is still v. In a parallel
	// projection q can stay at v, because the texture gradients lie in the winding plane and
	// ignore height.
	kuVec3 q = v;
	if (!parms.parallel) {
		// where the line from the origin through v meets plane 5; a direction along the plane keeps v
		const kuVec3 dir = v - parms.projectionOrigin;
		const float denominator = parms.boundingPlanes[5].Normal() * dir;
		if (denominator != 0.0f) {
			// With the origin at height 100 and v straight below it at 50, the distance to plane 5
			// is -50 and the denominator 50, so k is 1 and q lands at height 0. All points on one
			// ray thus share their texture coordinates.
			const float k = -parms.boundingPlanes[5].Distance(v) / denominator;
			if (std::isfinite(k)) {
				q = v + dir * k;
			}
		}
	}
	return kuVec5(v.x, v.y, v.z, parms.texturePlanes[0].Distance(q), parms.texturePlanes[1].Distance(q));
}

// Owns the temporary cull array.
struct cullBytes_t {
	uint8_t* bytes;
	explicit cullBytes_t(int n) : bytes(static_cast<uint8_t*>(Mem_Alloc16(n > 0 ? n : 1, TAG_RENDER_STATIC))) {}
	~cullBytes_t() { Mem_Free16(bytes); }
	// A copy would free the same block a second time in its destructor.
	cullBytes_t(const cullBytes_t&) = delete;
	cullBytes_t& operator=(const cullBytes_t&) = delete;
};

}  // namespace

// Clips each triangle that faces the projector to the volume and stores the pieces as decals.
// localParms must be in the model's own space, as its planes are tested directly against the
// surface vertices.
void kuRenderModelDecal::CreateDecal(const kuRenderModel* model, const decalProjectionParms_t& localParms) {
	int maxVerts = 0;
	for (int i = 0; i < model->NumSurfaces(); i++) {
		const modelSurface_t* surf = model->Surface(i);
		if (surf->geometry != nullptr && surf->shader != nullptr && surf->geometry->numVerts > maxVerts) {
			maxVerts = surf->geometry->numVerts;
		}
	}
	// One array sized for the largest usable surface is refilled for each surface in turn.
	cullBytes_t cull(maxVerts);
	if (cull.bytes == nullptr) {
		return;
	}
	const kuVec3 projectorNormal = localParms.boundingPlanes[4].Normal();
	for (int i = 0; i < model->NumSurfaces(); i++) {
		const modelSurface_t* surf = model->Surface(i);
		const srfTriangles_t* tri = surf->geometry;
		if (tri == nullptr || surf->shader == nullptr) {
			continue;
		}
		if (!localParms.force && !surf->shader->GetOverlaysAllowed()) {
			continue;
		}
		if (!tri->bounds.IntersectsBounds(localParms.projectionBounds)) {
			continue;
		}
		for (int v = 0; v < tri->numVerts; v++) {
			cull.bytes[v] = DecalCullBits(tri->verts[v].xyz, localParms.boundingPlanes);
		}
		for (int k = 0; k + 2 < tri->numIndexes; k += 3) {
			const int i0 = tri->indexes[k], i1 = tri->indexes[k + 1], i2 = tri->indexes[k + 2];
			// Such an index would read past the part of the cull array filled for this surface.
			if (i0 >= tri->numVerts || i1 >= tri->numVerts || i2 >= tri->numVerts) {
				continue;
			}
			if ((cull.bytes[i0] & cull.bytes[i1] & cull.bytes[i2]) != 0) {
				continue;  // all three outside one plane
			}
			const kuVec3& P = tri->verts[i0].xyz;
			const kuVec3& Q = tri->verts[i1].xyz;
			const kuVec3& R = tri->verts[i2].xyz;
			kuVec3 normal = (P - Q).Cross(R - Q);
			normal.Normalize();
			// The slack keeps triangles that are edge-on or turned slightly away, up to about 96
			// degrees from the projector normal.
			if (normal * projectorNormal < -0.1f) {
				continue;  // faces away from the projector
			}
			kuFixedWinding w;
			w.AddPoint(ProjectedPoint(P, localParms));
			w.AddPoint(ProjectedPoint(Q, localParms));
			w.AddPoint(ProjectedPoint(R, localParms));
			// Only planes with at least one corner outside can cut the triangle, so the others are
			// skipped.
			const uint8_t crossing = (uint8_t)(cull.bytes[i0] | cull.bytes[i1] | cull.bytes[i2]);
			bool kept = true;
			for (int j = 0; j < NUM_DECAL_BOUNDING_PLANES && kept; j++) {
				if ((crossing & (1 << j)) != 0) {
					// Clipping keeps the front side, so the plane is negated to keep the inside.
					kept = w.ClipInPlace(-localParms.boundingPlanes[j], 0.1f, false);
				}
			}
			if (!kept || w.GetNumPoints() == 0) {
				continue;
			}
			// split at the fade planes, so that the linear fade is exact within each stored piece
			for (int f = 0; f < 2; f++) {
				// The part behind the fade plane is stored at once and w keeps the rest. With fade
				// planes at heights 20 and 80, a triangle spanning 10 to 90 gives the pieces 10 to
				// 20, 80 to 90 and finally 20 to 80.
				kuFixedWinding back;
				if (w.Split(&back, localParms.fadePlanes[f], 0.1f) == PLANE_SIDE_CROSS) {
					CreateDecalFromWinding(back, localParms.material, localParms.fadePlanes, localParms.fadeDepth,
					                       localParms.startTime);
				}
			}
			CreateDecalFromWinding(w, localParms.material, localParms.fadePlanes, localParms.fadeDepth,
			                       localParms.startTime);
		}
	}
}

namespace {

// The index count once degenerate triangles pad it to a multiple of 8 (whole triangles: a multiple of 24).
int PaddedIndexCount(int n) {
	// n must be a multiple of 3: 3 and 6 both become 24, and 27 becomes 48.
	while ((n & 7) != 0) {
		n += 3;
	}
	return n;
}

// Gives 0 at both ends of the volume and 1 between the fade regions. With dist 100 and fadeDepth
// 20, heights 5 and 95 both give 0.25, and height 50 gives 1.
float DepthFade(const kuVec3& p, const kuPlane fadePlanes[2], float fadeDepth) {
	if (fadeDepth <= 0.0f) {
		return 1.0f;  // no fade region
	}
	float f = -fadePlanes[0].Distance(p) / fadeDepth;
	if (f < 0.0f) {
		f = -fadePlanes[1].Distance(p) / fadeDepth;
		if (f < 0.0f) {
			return 1.0f;
		}
	}
	// The last hundredth snaps to 0, so a vertex that clipping left just short of the end is still
	// fully faded.
	return f > 0.99f ? 0.0f : 1.0f - f;
}

}  // namespace

void kuRenderModelDecal::CreateDecalFromWinding(const kuWinding& w, const kuMaterial* decalMaterial,
                                                const kuPlane fadePlanes[2], float fadeDepth, int startTime) {
	const int n = w.GetNumPoints();
	if (n < 3 || n > MAX_DECAL_VERTS) {
		return;
	}
	// Only the newest decal can take another piece, and only with the same material and start
	// time. One holding 24 indexes accepts a triangle, as 27 pads to 48; the next triangle would
	// pad to 72 and opens a new slot.
	decal_t* decal = nextDecal > firstDecal ? &decals[(nextDecal - 1) % MAX_DECALS] : nullptr;
	// the room counts the padding too, so the 48 indexes hold by construction
	if (decal == nullptr || decal->material != decalMaterial || decal->startTime != startTime ||
	    decal->numVerts + n > MAX_DECAL_VERTS ||
	    PaddedIndexCount(decal->numIndexes + 3 * (n - 2)) > MAX_DECAL_INDEXES) {
		decal = &decals[nextDecal % MAX_DECALS];
		nextDecal++;
		// The new slot was the oldest decal's, so that one leaves the range.
		if (nextDecal - firstDecal > (unsigned)MAX_DECALS) {
			firstDecal = nextDecal - MAX_DECALS;
		}
		decal->numVerts = decal->numIndexes = 0;
		decal->material = decalMaterial;
		decal->startTime = startTime;
	}
	const int base = decal->numVerts;
	for (int i = 0; i < n; i++) {
		const kuVec3 p = w[i].ToVec3();
		decal->vertDepthFade[base + i] = DepthFade(p, fadePlanes, fadeDepth);
		kuDrawVert& v = decal->verts[base + i];
		memset(&v, 0, sizeof(v));
		// In the usual byte encoding of -1 to 1 this is a normal along +Z and a tangent along +X,
		// the same for every decal vertex whatever the surface. The colour stays zero here and is
		// filled in by CreateDecalDrawSurf.
		v.normal[0] = v.normal[1] = 128;
		v.normal[2] = 255;
		v.tangent[0] = 255;
		v.tangent[1] = v.tangent[2] = 128;
		v.tangent[3] = 255;
		v.xyz = p;
		v.SetTexCoord(w[i].s, w[i].t);
	}
	decal->numVerts += n;
	// A fan around the piece's first vertex: 4 points give 0 1 2 and 0 2 3, offset by base.
	for (int k = 2; k < n; k++) {
		decal->indexes[decal->numIndexes++] = (uint16_t)base;
		decal->indexes[decal->numIndexes++] = (uint16_t)(base + k - 1);
		decal->indexes[decal->numIndexes++] = (uint16_t)(base + k);
	}
	// whole degenerate triangles, so that the triangles that follow stay aligned
	while ((decal->numIndexes & 7) != 0) {
		// Three equal indexes cover no area, and they stay equal when CreateDecalDrawSurf adds its
		// vertex offset.
		decal->indexes[decal->numIndexes++] = 0;
		decal->indexes[decal->numIndexes++] = 0;
		decal->indexes[decal->numIndexes++] = 0;
	}
	kuAssert(decal->numIndexes <= MAX_DECAL_INDEXES && (decal->numIndexes & 7) == 0);
}

// Must run before CreateDecalDrawSurf, whose index selects from the material list filled here.
int kuRenderModelDecal::GetNumDecalDrawSurfs() {
	numDecalMaterials = R_MarkMaterials(decals, firstDecal, nextDecal, decalMaterials);
	return numDecalMaterials;
}

namespace {

uint8_t ColorByte(float c) {
	const int i = (int)c;  // toward zero
	return (uint8_t)(i < 0 ? 0 : i > 255 ? 255 : i);
}

}  // namespace

// Gathers the live decals of one material into a single draw surface, with colours computed for
// the current view's time. It returns null for an index beyond the list, an empty ring or a failed
// allocation.
drawSurf_t* kuRenderModelDecal::CreateDecalDrawSurf(const viewEntity_t* space, unsigned int index) {
	if (index >= (unsigned int)numDecalMaterials || firstDecal == nextDecal) {
		return nullptr;
	}
	const kuMaterial* material = decalMaterials[index];
	kuDrawVert* mappedVerts = nullptr;
	uint16_t* mappedIndexes = nullptr;
	srfTriangles_t* tri = R_AllocMarkTriangles(decals, firstDecal, nextDecal, material, &mappedVerts, &mappedIndexes);
	if (tri == nullptr) {
		return nullptr;
	}

	const decalInfo_t& info = material->GetDecalInfo();
	const int viewTime = tr.currentViewDef->viewParms.times[0];
	int numVerts = 0;
	int numIndexes = 0;
	for (unsigned int p = firstDecal; p < nextDecal; p++) {
		decal_t& decal = decals[p % MAX_DECALS];
		if (decal.numVerts == 0) {
			// Emptied decals at the front are released here too; those further back are just
			// passed over.
			if (p == firstDecal) {
				firstDecal++;
			}
			continue;
		}
		if (decal.material != material) {
			continue;
		}
		const int age = viewTime - decal.startTime;
		if (age > info.stayTime + info.fadeTime) {
			continue;
		}
		// a fade time of 0 never gets here past the stay time
		const float f = age <= info.stayTime ? 0.0f : (float)(age - info.stayTime) / (float)info.fadeTime;
		// With a stay time of 1000 and a fade time of 500, an age of 1250 gives f = 0.5, halfway
		// between the two colours.
		float color[4];
		for (int c = 0; c < 4; c++) {
			color[c] = (info.startColor[c] + (info.endColor[c] - info.startColor[c]) * f) * 255.0f;
		}
		// built here and written to the cache whole, which the mapped buffer takes far better than scattered stores
		kuDrawVert verts[MAX_DECAL_VERTS];
		memcpy(verts, decal.verts, decal.numVerts * sizeof(kuDrawVert));
		for (int i = 0; i < decal.numVerts; i++) {
			for (int c = 0; c < 4; c++) {
				// The depth fade scales all four channels, alpha included: 127.5 at a depth fade
				// of 0.25 is 31.875 and is stored as 31.
				verts[i].color[c] = ColorByte(color[c] * decal.vertDepthFade[i]);
			}
		}
		memcpy(mappedVerts + numVerts, verts, decal.numVerts * sizeof(kuDrawVert));
		uint16_t indexes[MAX_DECAL_INDEXES];
		for (int i = 0; i < decal.numIndexes; i++) {
			// Stored indexes count from the decal's own first vertex. After a decal of 8 vertices,
			// index 2 of the next one becomes 10.
			indexes[i] = (uint16_t)(decal.indexes[i] + numVerts);
		}
		memcpy(mappedIndexes + numIndexes, indexes, decal.numIndexes * sizeof(uint16_t));
		numVerts += decal.numVerts;
		numIndexes += decal.numIndexes;
	}
	// Passes the counts actually written, which leave out the decals skipped above.
	return R_MarkDrawSurf(space, tri, material, numVerts, numIndexes);
}
