// Whether the eye, a sphere around the view origin, may be inside a shadow volume: the cheap test on the
// occluder's bounds and the precise one on the volume's near caps.

#include <cmath>

#include "kulib/math/Math.h"
#include "kulib/math/Plane.h"
#include "renderer/world/ShadowVolume.h"

namespace {

float InvSqrt(float x) {
	return x > kuMath::FLT_SMALLEST_NON_DENORMAL ? 1.0f / sqrtf(x) : kuMath::INFINITY;
}

// Bit i: at least -radius in front of plane i; bit 4 + i: less than radius in front. By the sign bit, so a
// result of -0 counts as negative.
uint8_t ClassifyPoint(const kuPlane planes[4], const kuVec3& p, float radius) {
	uint8_t bits = 0;
	for (int i = 0; i < 4; i++) {
		const float d = planes[i].Distance(p);
		bits |= (uint8_t)(!std::signbit(d + radius)) << i;
		bits |= (uint8_t)(std::signbit(d - radius)) << (4 + i);
	}
	return bits;
}

// All points more than radius on one side of the line's planes, behind the eye or beyond the light.
bool AllOutside(uint8_t orBits) {
	const int p0 = orBits & 0x11;
	const int p1 = orBits & 0x22;
	const int ends = orBits & 0x0C;
	return p0 == 0x01 || p0 == 0x10 || p1 == 0x02 || p1 == 0x20 || ends == 0x04 || ends == 0x08;
}

}  // namespace

bool R_ViewPotentiallyInsideInfiniteShadowVolume(const kuBounds& occluderBounds, const kuVec3& localLight,
                                                 const kuVec3& localView, float radius) {
	const kuBounds grown = occluderBounds.Expand(radius);
	return grown.ContainsPoint(localView) || grown.ContainsPoint(localLight) ||
	       grown.LineIntersection(localLight, localView);
}

bool R_ViewInsideShadowVolume(uint8_t* cullBits, const kuShadowVert* verts, int numVerts, const uint16_t* indexes,
                              int numIndexes, const kuVec3& localLight, const kuVec3& localView, float radius) {
	kuVec3 dir = localLight - localView;
	const float scale = InvSqrt(dir.LengthSqr());
	const float length = dir.LengthSqr() * scale;
	dir *= scale;
	kuVec3 left(1.0f, 0.0f, 0.0f);
	if (dir.x * dir.x + dir.y * dir.y != 0.0f) {
		left.Set(-dir.y, dir.x, 0.0f);
		left *= InvSqrt(left.LengthSqr());
	}
	const kuVec3 down = left.Cross(dir);
	kuPlane planes[4];
	planes[0] = kuPlane(left.x, left.y, left.z, -(left * localView));
	planes[1] = kuPlane(down.x, down.y, down.z, -(down * localView));
	planes[2] = kuPlane(dir.x, dir.y, dir.z, -(dir * localView));
	planes[3] = kuPlane(-dir.x, -dir.y, -dir.z, dir * localLight);

	uint8_t orBits = 0;
	for (int i = 0; i < numVerts; i++) {
		cullBits[i] = ClassifyPoint(planes, verts[i].xyzw.ToVec3(), radius);
		orBits |= cullBits[i];
	}
	if (numVerts > 0 && AllOutside(orBits)) {
		return false;
	}
	for (int i = 0; i + 2 < numIndexes; i += 3) {
		const int i0 = indexes[i], i1 = indexes[i + 1], i2 = indexes[i + 2];
		if (i0 >= numVerts || i1 >= numVerts || i2 >= numVerts) {
			continue;  // names no vertex of the volume
		}
		if (AllOutside(cullBits[i0] | cullBits[i1] | cullBits[i2])) {
			continue;
		}
		if (verts[i0].xyzw.w == 0.0f || verts[i1].xyzw.w == 0.0f || verts[i2].xyzw.w == 0.0f) {
			continue;  // only the near caps are tested
		}
		if (R_LineIntersectsTriangleExpandedWithSphere(localView, localLight, dir, length, radius,
		                                               verts[i0].xyzw.ToVec3(), verts[i1].xyzw.ToVec3(),
		                                               verts[i2].xyzw.ToVec3())) {
			return true;
		}
	}
	return false;
}

bool R_LineIntersectsTriangleExpandedWithSphere(const kuVec3& lineStart, const kuVec3& lineEnd, const kuVec3& lineDir,
                                                float lineLength, float sphereRadius, const kuVec3& v0,
                                                const kuVec3& v1, const kuVec3& v2) {
	// the segment through the face, from either side
	const kuVec3 e1 = v1 - v0;
	const kuVec3 e2 = v2 - v0;
	const kuVec3 s = lineStart - v0;
	const kuVec3 q = lineDir.Cross(e1);
	const float det = e2 * q;
	const float u = s * q;
	const kuVec3 p = s.Cross(e2);
	const float v = lineDir * p;
	const float det2 = det * det;
	if (u * det >= 0.0f && v * det >= 0.0f && u * det <= det2 && (u + v) * det <= det2 &&
	    fabsf(det) > kuMath::FLT_SMALLEST_NON_DENORMAL) {
		const float t = (e1 * p) / det;
		if (t >= 0.0f && t <= lineLength) {
			return true;
		}
	}
	// near an edge
	const float r2 = sphereRadius * sphereRadius;
	return R_SegmentToSegmentDistanceSquare(lineStart, lineEnd, v0, v1) < r2 ||
	       R_SegmentToSegmentDistanceSquare(lineStart, lineEnd, v1, v2) < r2 ||
	       R_SegmentToSegmentDistanceSquare(lineStart, lineEnd, v2, v0) < r2;
}

float R_SegmentToSegmentDistanceSquare(const kuVec3& a0, const kuVec3& a1, const kuVec3& b0, const kuVec3& b1) {
	const kuVec3 dA = a1 - a0;
	const kuVec3 dB = b1 - b0;
	const float lenA = dA.LengthSqr();
	const float lenB = dB.LengthSqr();
	if (lenB < kuMath::FLT_SMALLEST_NON_DENORMAL || lenA < kuMath::FLT_SMALLEST_NON_DENORMAL) {
		return (b0 - a0).LengthSqr();
	}
	const float ab = dA * dB;
	const float denom = lenA * lenB - ab * ab;
	if (denom < kuMath::FLT_SMALLEST_NON_DENORMAL) {
		return (b0 - a0).LengthSqr();  // parallel
	}
	const kuVec3 w = a0 - b0;
	const float wB = w * dB;
	float s = (ab * wB - (w * dA) * lenB) / denom;
	float t = (ab * s + wB) / lenB;
	s = s < 0.0f ? 0.0f : (s > 1.0f ? 1.0f : s);
	t = t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
	return ((a0 + dA * s) - (b0 + dB * t)).LengthSqr();
}
