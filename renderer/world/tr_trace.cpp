// Traces through render geometry.

#include <cmath>

#include "renderer/world/RenderWorldLocal.h"
#include "renderer/world/ViewRecords.h"

localTrace_t R_LocalTrace(const kuVec3& start, const kuVec3& end, const float radius, const srfTriangles_t* tri) {
	localTrace_t best = {1.0f, end};
	if (tri == nullptr || tri->verts == nullptr || tri->indexes == nullptr) {
		return best;
	}
	const kuVec3 dir = end - start;
	const float length = dir.Length();
	for (int j = 0; j + 2 < tri->numIndexes; j += 3) {
		const int i0 = tri->indexes[j], i1 = tri->indexes[j + 1], i2 = tri->indexes[j + 2];
		if (i0 >= tri->numVerts || i1 >= tri->numVerts || i2 >= tri->numVerts) {
			continue;
		}
		const kuVec3& a = tri->verts[i0].xyz;
		const kuVec3 e1 = tri->verts[i1].xyz - a, e2 = tri->verts[i2].xyz - a;
		// barycentric crossing, either facing
		const kuVec3 p = dir.Cross(e2);
		const float det = e1 * p;
		if (std::fabs(det) < 1e-8f) {
			continue;
		}
		const float inv = 1.0f / det;
		const kuVec3 s = start - a;
		const float u = (s * p) * inv;
		const kuVec3 q = s.Cross(e1);
		const float v = (dir * q) * inv;
		float t = (e2 * q) * inv;
		if (u < 0.0f || v < 0.0f || u + v > 1.0f || t < 0.0f || t > 1.0f) {
			continue;
		}
		if (radius > 0.0f && length > 0.0f) {
			t -= radius / length;
			t = t < 0.0f ? 0.0f : t;
		}
		if (t < best.fraction) {
			best.fraction = t;
			best.point = start + dir * t;
		}
	}
	return best;
}
