// Decal projections: their parameters and the ring that queues them for the next time the model is drawn.

#include "renderer/models/ModelDecal.h"

#include <cstring>

#include "framework/Common.h"
#include "kulib/geometry/Winding.h"
#include "renderer/world/ViewMatrix.h"

namespace {

// Normalised by the library's rule and snapped to an axis when nearly on one; returns the length.
float NormalizeAndFix(kuVec3& v) {
	const float length = v.Normalize();
	v.FixDegenerateNormal();
	return length;
}

kuPlane PlaneOf(const kuVec3& normal, float d) {
	return kuPlane(normal.x, normal.y, normal.z, d);
}

}  // namespace

kuRenderModelDecal::kuRenderModelDecal() {
	memset(deferredDecals, 0, sizeof(deferredDecals));
	firstDeferredDecal = nextDeferredDecal = 0;
}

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
		kuVec3 normal = parallel ? n.Cross(pj - pi) : (projectionOrigin - pi).Cross(pj - pi);
		const float length = NormalizeAndFix(normal);
		const float distance = parallel || length != 0.0f ? -(normal * pi) : 0.0f;
		parms.boundingPlanes[i] = PlaneOf(normal, distance);
	}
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
	const float sLength = S.Normalize();
	S *= 1.0f / sLength;
	const float tLength = T.Normalize();
	T *= 1.0f / tLength;
	const kuVec3 p0 = winding[0].ToVec3();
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
	const kuBounds moved(globalParms.projectionBounds[0] - origin, globalParms.projectionBounds[1] - origin);
	localParms.projectionBounds.FromTransformedBounds(moved, vec3_origin, axis.Transpose());
	localParms.material = globalParms.material;
	localParms.parallel = globalParms.parallel;
	localParms.fadeDepth = globalParms.fadeDepth;
	localParms.startTime = globalParms.startTime;
	localParms.force = globalParms.force;
}

void kuRenderModelDecal::ReUse() {
	firstDeferredDecal = nextDeferredDecal = 0;
}

void kuRenderModelDecal::AddDeferredDecal(const decalProjectionParms_t& localParms) {
	deferredDecals[nextDeferredDecal % MAX_DEFERRED_DECALS] = localParms;
	nextDeferredDecal++;
	if (nextDeferredDecal - firstDeferredDecal > (unsigned)MAX_DEFERRED_DECALS) {
		firstDeferredDecal = nextDeferredDecal - MAX_DEFERRED_DECALS;
	}
}

void kuRenderModelDecal::RemoveFadedDecals(int time) {
	// no decal geometry is made yet, so none can fade
	(void)time;
}
