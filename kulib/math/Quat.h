#ifndef KULIB_MATH_QUAT_H
#define KULIB_MATH_QUAT_H

// Rotation quaternions: x, y, z then the scalar w, plain floats. The rotation
// by angle t about unit axis a is (a sin(t/2), cos(t/2)); q and -q are the same
// rotation. kuCQuat keeps x, y, z with w implied non-negative (network form).

#include "kulib/math/Vector.h"

class kuAngles;
class kuRotation;
class kuMat3;
class kuMat4;
class kuCQuat;

class kuQuat {
public:
	float x, y, z, w;

	kuQuat() = default;
	constexpr kuQuat(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}

	void Set(float x_, float y_, float z_, float w_) {
		x = x_;
		y = y_;
		z = z_;
		w = w_;
	}

	float operator[](int index) const { return (&x)[index]; }
	float& operator[](int index) { return (&x)[index]; }
	kuQuat operator-() const { return kuQuat(-x, -y, -z, -w); }
	kuQuat operator+(const kuQuat& a) const { return kuQuat(x + a.x, y + a.y, z + a.z, w + a.w); }
	kuQuat operator-(const kuQuat& a) const { return kuQuat(x - a.x, y - a.y, z - a.z, w - a.w); }
	kuQuat operator*(float a) const { return kuQuat(x * a, y * a, z * a, w * a); }
	friend kuQuat operator*(float a, const kuQuat& q) { return q * a; }
	// Hamilton product: ToMat3() of a * b is a.ToMat3() * b.ToMat3().
	kuQuat operator*(const kuQuat& a) const {
		return kuQuat(w * a.x + x * a.w + y * a.z - z * a.y, w * a.y + y * a.w + z * a.x - x * a.z,
		              w * a.z + z * a.w + x * a.y - y * a.x, w * a.w - x * a.x - y * a.y - z * a.z);
	}
	bool Compare(const kuQuat& a) const { return x == a.x && y == a.y && z == a.z && w == a.w; }
	bool Compare(const kuQuat& a, float epsilon) const {
		return kuMath::Fabs(x - a.x) <= epsilon && kuMath::Fabs(y - a.y) <= epsilon &&
		       kuMath::Fabs(z - a.z) <= epsilon && kuMath::Fabs(w - a.w) <= epsilon;
	}
	bool operator==(const kuQuat& a) const { return Compare(a); }
	bool operator!=(const kuQuat& a) const { return !Compare(a); }

	// The conjugate, the inverse of a unit quaternion.
	kuQuat Inverse() const { return kuQuat(-x, -y, -z, w); }
	float Length() const {
		const float s = x * x + y * y + z * z + w * w;
		return s * kuMath::ReciprocalSqrt(s);
	}
	kuQuat& Normalize() {
		const float f = kuMath::ReciprocalSqrt(x * x + y * y + z * z + w * w);
		x *= f;
		y *= f;
		z *= f;
		w *= f;
		return *this;
	}

	// The input is not normalised.
	kuMat3 ToMat3() const;
	// The transposed 3 x 3, no translation.
	kuMat4 ToMat4() const;
	kuAngles ToAngles() const;
	// Axis snapped with kuVec3::SnapToAxis, angle in degrees, origin 0, cache invalid.
	kuRotation ToRotation() const;
	// The vector part, negated when w < 0.
	kuCQuat ToCQuat() const;
	// Unit axis times the rotation angle in radians.
	kuVec3 ToAngularVelocity() const;

	// Sets this to the spherical interpolation from a (t <= 0) to b (t >= 1) along the shorter arc;
	// the result is not renormalised.
	kuQuat& Slerp(const kuQuat& a, const kuQuat& b, float t);
	// Normalised linear interpolation along the shorter arc.
	kuQuat& Lerp(const kuQuat& a, const kuQuat& b, float t);

	int GetDimension() const { return 4; }
	const float* ToFloatPtr() const { return &x; }
	float* ToFloatPtr() { return &x; }
	const char* ToString(int precision = 2) const;
};

// The member Slerp, by value.
kuQuat Slerp(const kuQuat& a, const kuQuat& b, float t);

class kuCQuat {
public:
	float x, y, z;

	kuCQuat() = default;
	constexpr kuCQuat(float x_, float y_, float z_) : x(x_), y(y_), z(z_) {}

	float operator[](int index) const { return (&x)[index]; }
	float& operator[](int index) { return (&x)[index]; }
	bool Compare(const kuCQuat& a) const { return x == a.x && y == a.y && z == a.z; }
	bool operator==(const kuCQuat& a) const { return Compare(a); }
	bool operator!=(const kuCQuat& a) const { return !Compare(a); }

	// w = sqrt(|1 - (x^2 + y^2 + z^2)|).
	kuQuat ToQuat() const { return kuQuat(x, y, z, sqrtf(kuMath::Fabs(1.0f - (x * x + y * y + z * z)))); }
	kuMat3 ToMat3() const;
	kuMat4 ToMat4() const;
	kuAngles ToAngles() const;
	kuRotation ToRotation() const;

	int GetDimension() const { return 3; }
	const float* ToFloatPtr() const { return &x; }
	float* ToFloatPtr() { return &x; }
	const char* ToString(int precision = 2) const;
};

#endif
