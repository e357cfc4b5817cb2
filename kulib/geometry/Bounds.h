#ifndef KULIB_GEOMETRY_BOUNDS_H
#define KULIB_GEOMETRY_BOUNDS_H

// kuBounds: an axis-aligned box, b[0] the minimum and b[1] the maximum corner.
// A plain value without construction work. Cleared bounds hold +INFINITY in
// b[0] and -INFINITY in b[1], so the first point added sets both corners;
// IsCleared looks at x alone. Tests against planes never answer PLANE_SIDE_ON.
// A point q of the bounds' own space is placed by (origin, axis) as
// origin + q * axis (row-vector product: the axis rows are the placed unit axes).

#include "kulib/math/Math.h"
#include "kulib/math/Matrix.h"
#include "kulib/math/Plane.h"
#include "kulib/math/Rotation.h"
#include "kulib/math/Vector.h"

class kuBounds {
public:
	kuVec3 b[2];

	kuBounds() = default;
	constexpr kuBounds(const kuVec3& mins, const kuVec3& maxs) : b{mins, maxs} {}
	explicit constexpr kuBounds(const kuVec3& point) : b{point, point} {}

	const kuVec3& operator[](int index) const { return b[index]; }
	kuVec3& operator[](int index) { return b[index]; }

	bool Compare(const kuBounds& a) const { return b[0].Compare(a.b[0]) && b[1].Compare(a.b[1]); }
	bool Compare(const kuBounds& a, float epsilon) const {
		return b[0].Compare(a.b[0], epsilon) && b[1].Compare(a.b[1], epsilon);
	}
	bool operator==(const kuBounds& a) const { return Compare(a); }
	bool operator!=(const kuBounds& a) const { return !Compare(a); }

	void Clear() {
		b[0].Set(kuMath::INFINITY, kuMath::INFINITY, kuMath::INFINITY);
		b[1].Set(-kuMath::INFINITY, -kuMath::INFINITY, -kuMath::INFINITY);
	}
	void Zero() {
		b[0].Zero();
		b[1].Zero();
	}
	bool IsCleared() const { return b[0].x > b[1].x; }

	void AddPoint(const kuVec3& v) {
		for (int i = 0; i < 3; i++) {
			if (v[i] < b[0][i]) {
				b[0][i] = v[i];
			}
			if (v[i] > b[1][i]) {
				b[1][i] = v[i];
			}
		}
	}
	void AddBounds(const kuBounds& a) {
		for (int i = 0; i < 3; i++) {
			if (a.b[0][i] < b[0][i]) {
				b[0][i] = a.b[0][i];
			}
			if (a.b[1][i] > b[1][i]) {
				b[1][i] = a.b[1][i];
			}
		}
	}

	kuVec3 GetCenter() const { return kuVec3((b[0] + b[1]) * 0.5f); }
	// Distance from the origin, or from center, to the farthest corner.
	float GetRadius() const;
	float GetRadius(const kuVec3& center) const;
	// 0 when the bounds are empty or flat on any axis.
	float GetVolume() const {
		if (b[0].x >= b[1].x || b[0].y >= b[1].y || b[0].z >= b[1].z) {
			return 0.0f;
		}
		return (b[1].x - b[0].x) * (b[1].y - b[0].y) * (b[1].z - b[0].z);
	}

	kuBounds Expand(float d) const {
		return kuBounds(kuVec3(b[0].x - d, b[0].y - d, b[0].z - d), kuVec3(b[1].x + d, b[1].y + d, b[1].z + d));
	}
	kuBounds& ExpandSelf(float d) {
		*this = Expand(d);
		return *this;
	}
	kuBounds Translate(const kuVec3& t) const { return kuBounds(b[0] + t, b[1] + t); }
	kuBounds& TranslateSelf(const kuVec3& t) {
		b[0] += t;
		b[1] += t;
		return *this;
	}
	// The bounds of these bounds rotated about the origin.
	kuBounds Rotate(const kuMat3& rotation) const {
		kuBounds out;
		out.FromTransformedBounds(*this, vec3_origin, rotation);
		return out;
	}

	// Points on the faces are inside.
	bool ContainsPoint(const kuVec3& p) const {
		return !(p.x < b[0].x || p.y < b[0].y || p.z < b[0].z || p.x > b[1].x || p.y > b[1].y || p.z > b[1].z);
	}
	// Touching faces intersect.
	bool IntersectsBounds(const kuBounds& a) const {
		return !(a.b[1].x < b[0].x || a.b[1].y < b[0].y || a.b[1].z < b[0].z || a.b[0].x > b[1].x ||
		         a.b[0].y > b[1].y || a.b[0].z > b[1].z);
	}

	// Signed distance to the plane; 0 when the plane cuts the bounds.
	float PlaneDistance(const kuPlane& plane) const;
	// PLANE_SIDE_FRONT, PLANE_SIDE_BACK or PLANE_SIDE_CROSS (within epsilon).
	int PlaneSide(const kuPlane& plane, float epsilon) const;
	// True when the segment touches the bounds.
	bool LineIntersection(const kuVec3& start, const kuVec3& end) const;
	// True on a hit, with the hit at start + scale * dir. The scale may be
	// negative for bounds behind the start; a start inside gives scale 0.
	bool RayIntersection(const kuVec3& start, const kuVec3& dir, float& scale) const;

	// other placed by origin and axis; other may be these bounds.
	void FromTransformedBounds(const kuBounds& other, const kuVec3& origin, const kuMat3& axis);
	// Cleared for count <= 0.
	void FromPoints(const kuVec3* points, const int numPoints);
	// The segment swept by a point.
	void FromPointTranslation(const kuVec3& point, const kuVec3& translation);
	// other placed by origin and axis, swept along translation.
	void FromBoundsTranslation(const kuBounds& other, const kuVec3& origin, const kuMat3& axis,
	                           const kuVec3& translation);
	// The arc swept by a point; a half turn or more gives the cube of the full circle.
	// Fills the rotation's matrix cache.
	void FromPointRotation(const kuVec3& point, const kuRotation& rotation);
	void FromBoundsRotation(const kuBounds& other, const kuVec3& origin, const kuMat3& axis,
	                        const kuRotation& rotation);

	// Corner i: x from b[(i ^ (i >> 1)) & 1], y from b[(i >> 1) & 1], z from b[i >> 2].
	void ToPoints(kuVec3 points[8]) const;
};

extern const kuBounds bounds_zero;
extern const kuBounds bounds_unitCube;
extern const kuBounds bounds_zeroOneCube;

#endif
