#ifndef KULIB_MATH_PLANE_H
#define KULIB_MATH_PLANE_H

// A plane as four floats a, b, c, d: normal (a, b, c), and a point p lies on it
// when a*p.x + b*p.y + c*p.z + d = 0. The plane's distance value is -d.

#include "kulib/math/Vector.h"

// Side codes of the geometry classes against a plane or line.
constexpr int PLANE_SIDE_FRONT = 0;
constexpr int PLANE_SIDE_BACK = 1;
constexpr int PLANE_SIDE_ON = 2;
constexpr int PLANE_SIDE_CROSS = 3;

class kuPlane {
public:
	float a, b, c, d;

	kuPlane() = default;
	constexpr kuPlane(float a_, float b_, float c_, float d_) : a(a_), b(b_), c(c_), d(d_) {}
	kuPlane(const kuVec3& normal, float dist) : a(normal.x), b(normal.y), c(normal.z), d(-dist) {}

	float operator[](int index) const { return (&a)[index]; }
	float& operator[](int index) { return (&a)[index]; }
	// The reversed plane.
	kuPlane operator-() const { return kuPlane(-a, -b, -c, -d); }
	bool Compare(const kuPlane& p) const { return a == p.a && b == p.b && c == p.c && d == p.d; }
	bool operator==(const kuPlane& p) const { return Compare(p); }
	bool operator!=(const kuPlane& p) const { return !Compare(p); }

	void Zero() { a = b = c = d = 0.0f; }
	kuVec3 Normal() const { return kuVec3(a, b, c); }
	void SetNormal(const kuVec3& normal) {
		a = normal.x;
		b = normal.y;
		c = normal.z;
	}
	float Dist() const { return -d; }
	void SetDist(float dist) { d = -dist; }

	// Signed distance of a point.
	float Distance(const kuVec3& p) const { return a * p.x + b * p.y + c * p.z + d; }

	// Scales the normal to unit length (d is untouched) and returns its former length;
	// with fixDegenerate the normal is then snapped onto an axis where it nearly lies on one.
	float Normalize(bool fixDegenerate = true) {
		kuVec3 n(a, b, c);
		const float s = n.LengthSqr();
		const float f = kuMath::InvSqrt(s);
		n *= f;
		if (fixDegenerate) {
			n.FixDegenerateNormal();
		}
		SetNormal(n);
		return s * f;
	}

	// The plane through three points, normal (p1 - p2) x (p3 - p2). False for collinear
	// points, leaving d unchanged.
	bool FromPoints(const kuVec3& p1, const kuVec3& p2, const kuVec3& p3, bool fixDegenerate = true) {
		kuVec3 n = (p1 - p2).Cross(p3 - p2);
		const float length = n.Normalize();
		if (fixDegenerate) {
			n.FixDegenerateNormal();
		}
		SetNormal(n);
		if (length == 0.0f) {
			return false;
		}
		d = -(n * p2);
		return true;
	}

	const float* ToFloatPtr() const { return &a; }
	float* ToFloatPtr() { return &a; }
};

#endif
