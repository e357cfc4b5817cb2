/*
 * Measures axis-aligned boxes, tests them against planes, segments and rays, and builds them
 * around placed or moving shapes. Several tests recast the two corners as a centre and half sizes,
 * so one sum of absolute products gives the box's reach along a direction. FromBoundsTranslation
 * places the box first and then stretches it, while both rotation builders share
 * BoundsForPointRotation below a half turn and otherwise fall back to a cube around the rotation
 * origin.
 */
#include "kulib/geometry/Bounds.h"

#include "kulib/math/Simd.h"

const kuBounds bounds_zero(kuVec3(0.0f, 0.0f, 0.0f), kuVec3(0.0f, 0.0f, 0.0f));
// Edges are 2 long, one unit to each side of the origin; bounds_zeroOneCube is the one with edge
// 1.
const kuBounds bounds_unitCube(kuVec3(-1.0f, -1.0f, -1.0f), kuVec3(1.0f, 1.0f, 1.0f));
const kuBounds bounds_zeroOneCube(kuVec3(0.0f, 0.0f, 0.0f), kuVec3(1.0f, 1.0f, 1.0f));

// Takes the farther face on each axis, which together pick the farthest corner: mins (-1, -2, -3)
// and maxs (2, 1, 1) give 2, 2 and 3, so the square root of 17.
float kuBounds::GetRadius() const {
	float total = 0.0f;
	for (int i = 0; i < 3; i++) {
		const float b0 = kuMath::Fabs(b[0][i]);
		const float b1 = kuMath::Fabs(b[1][i]);
		const float v = b0 > b1 ? b0 : b1;
		total += v * v;
	}
	return kuMath::Sqrt(total);
}

float kuBounds::GetRadius(const kuVec3& center) const {
	float total = 0.0f;
	for (int i = 0; i < 3; i++) {
		const float b0 = kuMath::Fabs(center[i] - b[0][i]);
		const float b1 = kuMath::Fabs(b[1][i] - center[i]);
		const float v = b0 > b1 ? b0 : b1;
		total += v * v;
	}
	return kuMath::Sqrt(total);
}

float kuBounds::PlaneDistance(const kuPlane& plane) const {
	const kuVec3 center = (b[0] + b[1]) * 0.5f;
	const float d1 = plane.Distance(center);
	// d2 is the box's half size projected on the plane normal, so the box covers d1 - d2 to d1 +
	// d2. With d2 = 2, a d1 of 5 gives 3 and a d1 of -5 gives -3.
	const float d2 = kuMath::Fabs((b[1].x - center.x) * plane.a) + kuMath::Fabs((b[1].y - center.y) * plane.b) +
	                 kuMath::Fabs((b[1].z - center.z) * plane.c);
	if (d1 - d2 > 0.0f) {
		return d1 - d2;
	}
	if (d1 + d2 < 0.0f) {
		return d1 + d2;
	}
	return 0.0f;
}

int kuBounds::PlaneSide(const kuPlane& plane, float epsilon) const {
	const kuVec3 center = (b[0] + b[1]) * 0.5f;
	const float d1 = plane.Distance(center);
	const float d2 = kuMath::Fabs((b[1].x - center.x) * plane.a) + kuMath::Fabs((b[1].y - center.y) * plane.b) +
	                 kuMath::Fabs((b[1].z - center.z) * plane.c);
	// The gap must exceed epsilon to count as a side, so a box that just touches the plane still
	// answers CROSS.
	if (d1 - d2 > epsilon) {
		return PLANE_SIDE_FRONT;
	}
	if (d1 + d2 < -epsilon) {
		return PLANE_SIDE_BACK;
	}
	return PLANE_SIDE_CROSS;
}

bool kuBounds::LineIntersection(const kuVec3& start, const kuVec3& end) const {
	const kuVec3 center = (b[0] + b[1]) * 0.5f;
	const kuVec3 extents = b[1] - center;
	const kuVec3 lineDir = (end - start) * 0.5f;
	const kuVec3 lineCenter = start + lineDir;
	const kuVec3 dir = lineCenter - center;

	const float ld0 = kuMath::Fabs(lineDir.x);
	if (kuMath::Fabs(dir.x) > extents.x + ld0) {
		return false;
	}
	const float ld1 = kuMath::Fabs(lineDir.y);
	if (kuMath::Fabs(dir.y) > extents.y + ld1) {
		return false;
	}
	const float ld2 = kuMath::Fabs(lineDir.z);
	if (kuMath::Fabs(dir.z) > extents.z + ld2) {
		return false;
	}
	// The box axes alone would let through a diagonal segment that slips past an edge; crossing
	// the segment with each axis catches that case.
	const kuVec3 cross = lineDir.Cross(dir);
	if (kuMath::Fabs(cross.x) > extents.y * ld2 + extents.z * ld1) {
		return false;
	}
	if (kuMath::Fabs(cross.y) > extents.x * ld2 + extents.z * ld0) {
		return false;
	}
	if (kuMath::Fabs(cross.z) > extents.x * ld1 + extents.y * ld0) {
		return false;
	}
	return true;
}

bool kuBounds::RayIntersection(const kuVec3& start, const kuVec3& dir, float& scale) const {
	int ax0 = -1;
	int inside = 0;
	scale = 0.0f;
	for (int i = 0; i < 3; i++) {
		int side;
		if (start[i] < b[0][i]) {
			side = 0;
		} else if (start[i] > b[1][i]) {
			side = 1;
		} else {
			inside++;
			continue;
		}
		if (dir[i] == 0.0f) {
			continue;
		}
		const float f = start[i] - b[side][i];
		// The plane needing the largest step wins, as the other planes are crossed sooner.
		// Multiplying by dir[i] compares |f / dir[i]| with |scale| without a division.
		if (ax0 < 0 || kuMath::Fabs(f) > kuMath::Fabs(scale * dir[i])) {
			scale = -(f / dir[i]);
			ax0 = i;
		}
	}
	if (ax0 < 0) {
		scale = 0.0f;
		// a start outside on an axis the ray does not move along misses
		return inside == 3;
	}
	const int ax1 = (ax0 + 1) % 3;
	const int ax2 = (ax0 + 2) % 3;
	const float hit1 = start[ax1] + scale * dir[ax1];
	const float hit2 = start[ax2] + scale * dir[ax2];
	// The hit lies on the chosen plane already, so two axes are left to check. This also rejects a
	// start outside on an axis without motion, which the loop skipped.
	return hit1 >= b[0][ax1] && hit1 <= b[1][ax1] && hit2 >= b[0][ax2] && hit2 <= b[1][ax2];
}

void kuBounds::FromTransformedBounds(const kuBounds& other, const kuVec3& origin, const kuMat3& axis) {
	// Centre and half sizes are copied before b is written, which is what lets other be this
	// object.
	const kuVec3 center = (other.b[0] + other.b[1]) * 0.5f;
	const kuVec3 extents = other.b[1] - center;
	kuVec3 rotatedExtents;
	for (int i = 0; i < 3; i++) {
		// Absolute values let each turned half axis add its full reach. Half sizes (1, 2, 3)
		// turned 45 degrees about z reach 0.707 + 1.414 = 2.12 on x and stay 3 on z.
		rotatedExtents[i] = kuMath::Fabs(extents.x * axis[0][i]) + kuMath::Fabs(extents.y * axis[1][i]) +
		                    kuMath::Fabs(extents.z * axis[2][i]);
	}
	const kuVec3 placed = origin + center * axis;
	b[0] = placed - rotatedExtents;
	b[1] = placed + rotatedExtents;
}

void kuBounds::FromPoints(const kuVec3* points, const int numPoints) {
	// the processor starts from cleared bounds, so no points give cleared bounds
	SIMDProcessor->MinMax(b[0], b[1], points, numPoints);
}

void kuBounds::FromPointTranslation(const kuVec3& point, const kuVec3& translation) {
	for (int i = 0; i < 3; i++) {
		if (translation[i] < 0.0f) {
			b[0][i] = point[i] + translation[i];
			b[1][i] = point[i];
		} else {
			b[0][i] = point[i];
			b[1][i] = point[i] + translation[i];
		}
	}
}

void kuBounds::FromBoundsTranslation(const kuBounds& other, const kuVec3& origin, const kuMat3& axis,
                                     const kuVec3& translation) {
	if (axis.Compare(mat3_identity)) {
		b[0] = other.b[0] + origin;
		b[1] = other.b[1] + origin;
	} else {
		FromTransformedBounds(other, origin, axis);
	}
	// Only the face on the side of the motion moves, so the start position stays covered.
	for (int i = 0; i < 3; i++) {
		if (translation[i] < 0.0f) {
			b[0][i] += translation[i];
		} else {
			b[1][i] += translation[i];
		}
	}
}

namespace {

// Bounds of the arc a point sweeps under a rotation of less than a half turn.
kuBounds BoundsForPointRotation(const kuVec3& start, const kuRotation& rotation) {
	const kuVec3& origin = rotation.GetOrigin();
	const kuVec3& vec = rotation.GetVec();
	const kuVec3 end = origin + (start - origin) * rotation.ToMat3();

	// The foot of start on the rotation axis, which is the circle's centre; this needs vec to have
	// unit length.
	const kuVec3 center = origin + vec * ((start - origin) * vec);
	const kuVec3 radiusStart = start - center;
	const kuVec3 radiusEnd = end - center;
	const float radiusSqr = radiusStart.LengthSqr();

	const kuVec3 v1 = radiusStart.Cross(vec);
	const kuVec3 v2 = radiusEnd.Cross(vec);

	kuBounds bounds;
	for (int i = 0; i < 3; i++) {
		// the arc passes an extreme of this axis when the tangents point opposite ways
		if ((v1[i] > 0.0f && v2[i] < 0.0f) || (v1[i] < 0.0f && v2[i] > 0.0f)) {
			// On axis i the full circle reaches radius * sqrt(1 - vec[i] * vec[i]) from its
			// centre. Rounding can push w just below zero, hence the clamp.
			const float w = (1.0f - vec[i] * vec[i]) * radiusSqr;
			const float offset = w < 0.0f ? 0.0f : kuMath::Sqrt(w);
			// Below a half turn the chord's midpoint lies on the side of the extreme that was
			// passed. Turning (0.707, -0.707) by 90 degrees about z to (0.707, 0.707) gives x from
			// 0.707 to 1.
			if ((start[i] + end[i]) * 0.5f - center[i] > 0.0f) {
				bounds.b[0][i] = start[i] < end[i] ? start[i] : end[i];
				bounds.b[1][i] = center[i] + offset;
			} else {
				bounds.b[0][i] = center[i] - offset;
				bounds.b[1][i] = start[i] > end[i] ? start[i] : end[i];
			}
		} else if (start[i] > end[i]) {
			bounds.b[0][i] = end[i];
			bounds.b[1][i] = start[i];
		} else {
			bounds.b[0][i] = start[i];
			bounds.b[1][i] = end[i];
		}
	}
	return bounds;
}

}  // namespace

void kuBounds::FromPointRotation(const kuVec3& point, const kuRotation& rotation) {
	if (kuMath::Fabs(rotation.GetAngle()) < 180.0f) {
		*this = BoundsForPointRotation(point, rotation);
		return;
	}
	const kuVec3& origin = rotation.GetOrigin();
	// Measured from the rotation origin, not from the circle's centre, so the cube may be larger
	// than the circle needs but still holds it.
	const float radius = (point - origin).Length();
	b[0] = origin - kuVec3(radius, radius, radius);
	b[1] = origin + kuVec3(radius, radius, radius);
}

void kuBounds::FromBoundsRotation(const kuBounds& other, const kuVec3& origin, const kuMat3& axis,
                                  const kuRotation& rotation) {
	if (kuMath::Fabs(rotation.GetAngle()) < 180.0f) {
		kuVec3 corners[8];
		other.ToPoints(corners);
		// The first corner seeds the result because a default kuBounds is not cleared. At each
		// angle the turned box is the hull of its turned corners, so the eight arcs cover the
		// whole sweep.
		kuBounds result = BoundsForPointRotation(origin + corners[0] * axis, rotation);
		for (int i = 1; i < 8; i++) {
			result.AddBounds(BoundsForPointRotation(origin + corners[i] * axis, rotation));
		}
		*this = result;
		return;
	}
	const kuVec3& rotationOrigin = rotation.GetOrigin();
	const kuVec3 center = (other.b[0] + other.b[1]) * 0.5f;
	// Distance to the placed centre plus half the diagonal: no corner can get farther from the
	// rotation origin.
	const float radius = (origin + center * axis - rotationOrigin).Length() + (other.b[1] - center).Length();
	b[0] = rotationOrigin - kuVec3(radius, radius, radius);
	b[1] = rotationOrigin + kuVec3(radius, radius, radius);
}

void kuBounds::ToPoints(kuVec3 points[8]) const {
	for (int i = 0; i < 8; i++) {
		points[i].x = b[(i ^ (i >> 1)) & 1].x;
		points[i].y = b[(i >> 1) & 1].y;
		points[i].z = b[(i >> 2) & 1].z;
	}
}
