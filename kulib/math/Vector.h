#ifndef KULIB_MATH_VECTOR_H
#define KULIB_MATH_VECTOR_H

// Fixed-size float vectors. Each is a plain array of floats, components
// contiguous and nothing else stored, so &x may be handed out as a float
// array. Default construction leaves the components undefined. Lengths and
// normalisations go through kuMath::ReciprocalSqrt: a zero vector normalises
// to zero. World space: x forward, y left, z up.

#include "kulib/math/Math.h"

class kuAngles;
class kuMat3;
class kuPolarCoords;

// ==================== kuVec2

class kuVec2 {
public:
	float x, y;

	kuVec2() = default;
	constexpr kuVec2(float x_, float y_) : x(x_), y(y_) {}

	void Set(float x_, float y_) {
		x = x_;
		y = y_;
	}
	void Zero() { x = y = 0.0f; }

	float operator[](int index) const { return (&x)[index]; }
	float& operator[](int index) { return (&x)[index]; }
	kuVec2 operator-() const { return kuVec2(-x, -y); }
	// Dot product.
	float operator*(const kuVec2& a) const { return x * a.x + y * a.y; }
	kuVec2 operator*(float a) const { return kuVec2(x * a, y * a); }
	kuVec2 operator/(float a) const {
		const float inv = 1.0f / a;
		return kuVec2(x * inv, y * inv);
	}
	kuVec2 operator+(const kuVec2& a) const { return kuVec2(x + a.x, y + a.y); }
	kuVec2 operator-(const kuVec2& a) const { return kuVec2(x - a.x, y - a.y); }
	kuVec2& operator+=(const kuVec2& a) {
		x += a.x;
		y += a.y;
		return *this;
	}
	kuVec2& operator-=(const kuVec2& a) {
		x -= a.x;
		y -= a.y;
		return *this;
	}
	kuVec2& operator*=(float a) {
		x *= a;
		y *= a;
		return *this;
	}
	kuVec2& operator/=(float a) {
		const float inv = 1.0f / a;
		x *= inv;
		y *= inv;
		return *this;
	}
	friend kuVec2 operator*(float a, const kuVec2& b) { return kuVec2(b.x * a, b.y * a); }

	// Exact comparison, and within epsilon per component.
	bool Compare(const kuVec2& a) const { return x == a.x && y == a.y; }
	bool Compare(const kuVec2& a, float epsilon) const {
		return kuMath::Fabs(x - a.x) <= epsilon && kuMath::Fabs(y - a.y) <= epsilon;
	}
	bool operator==(const kuVec2& a) const { return Compare(a); }
	bool operator!=(const kuVec2& a) const { return !Compare(a); }

	float LengthSqr() const { return x * x + y * y; }
	float Length() const {
		const float s = LengthSqr();
		return s * kuMath::ReciprocalSqrt(s);
	}
	// Scales to unit length; returns the former length.
	float Normalize() {
		const float s = LengthSqr();
		const float f = kuMath::ReciprocalSqrt(s);
		x *= f;
		y *= f;
		return s * f;
	}

	// t <= 0 copies a exactly, t >= 1 copies b exactly.
	void Lerp(const kuVec2& a, const kuVec2& b, float t);

	int GetDimension() const { return 2; }
	const float* ToFloatPtr() const { return &x; }
	float* ToFloatPtr() { return &x; }
	// Text in the rotating buffers of kuStr::FloatArrayToString.
	const char* ToString(int precision = 2) const;
};

extern const kuVec2 vec2_origin;

// ==================== kuVec3

class kuVec3 {
public:
	float x, y, z;

	kuVec3() = default;
	constexpr kuVec3(float x_, float y_, float z_) : x(x_), y(y_), z(z_) {}

	void Set(float x_, float y_, float z_) {
		x = x_;
		y = y_;
		z = z_;
	}
	void Zero() { x = y = z = 0.0f; }

	float operator[](int index) const { return (&x)[index]; }
	float& operator[](int index) { return (&x)[index]; }
	kuVec3 operator-() const { return kuVec3(-x, -y, -z); }
	// Dot product.
	float operator*(const kuVec3& a) const { return x * a.x + y * a.y + z * a.z; }
	kuVec3 operator*(float a) const { return kuVec3(x * a, y * a, z * a); }
	kuVec3 operator/(float a) const {
		const float inv = 1.0f / a;
		return kuVec3(x * inv, y * inv, z * inv);
	}
	kuVec3 operator+(const kuVec3& a) const { return kuVec3(x + a.x, y + a.y, z + a.z); }
	kuVec3 operator-(const kuVec3& a) const { return kuVec3(x - a.x, y - a.y, z - a.z); }
	kuVec3& operator+=(const kuVec3& a) {
		x += a.x;
		y += a.y;
		z += a.z;
		return *this;
	}
	kuVec3& operator-=(const kuVec3& a) {
		x -= a.x;
		y -= a.y;
		z -= a.z;
		return *this;
	}
	kuVec3& operator*=(float a) {
		x *= a;
		y *= a;
		z *= a;
		return *this;
	}
	kuVec3& operator/=(float a) {
		const float inv = 1.0f / a;
		x *= inv;
		y *= inv;
		z *= inv;
		return *this;
	}
	friend kuVec3 operator*(float a, const kuVec3& b) { return kuVec3(b.x * a, b.y * a, b.z * a); }

	bool Compare(const kuVec3& a) const { return x == a.x && y == a.y && z == a.z; }
	bool Compare(const kuVec3& a, float epsilon) const {
		return kuMath::Fabs(x - a.x) <= epsilon && kuMath::Fabs(y - a.y) <= epsilon && kuMath::Fabs(z - a.z) <= epsilon;
	}
	bool operator==(const kuVec3& a) const { return Compare(a); }
	bool operator!=(const kuVec3& a) const { return !Compare(a); }

	kuVec3 Cross(const kuVec3& a) const { return kuVec3(y * a.z - z * a.y, z * a.x - x * a.z, x * a.y - y * a.x); }
	// Sets this to a x b and returns it.
	kuVec3& Cross(const kuVec3& a, const kuVec3& b) {
		Set(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
		return *this;
	}

	float LengthSqr() const { return x * x + y * y + z * z; }
	float Length() const {
		const float s = LengthSqr();
		return s * kuMath::ReciprocalSqrt(s);
	}
	// Scales to unit length and returns the former length. Zero stays zero; a squared length at or
	// below the smallest normal float is scaled by 1e30 instead.
	float Normalize() {
		const float s = LengthSqr();
		const float f = kuMath::ReciprocalSqrt(s);
		x *= f;
		y *= f;
		z *= f;
		return s * f;
	}

	// Snaps an almost axis-aligned direction onto its axis (exact comparisons): two zero components
	// make the third +1 or -1 (zero becomes (0, 0, -1)); otherwise a component of magnitude exactly
	// 1, checked in the order x, y, z, clears the other two.
	void SnapToAxis();
	// The name the geometry code uses for SnapToAxis.
	void FixDegenerateNormal() { SnapToAxis(); }

	// Yaw in degrees in [0, 360); 0 for a vertical vector.
	float ToYaw() const;
	// Elevation in degrees in [0, 360): up in (0, 90], down in [270, 360).
	float ToPitch() const;
	// Pitch is the negated ToPitch, in (-360, 0], not wrapped; roll is 0.
	kuAngles ToAngles() const;
	kuPolarCoords ToPolar() const;
	// Row 0 is this vector, not normalised; row 1 the unit vector to its left in the ground plane.
	kuMat3 ToMat3() const;
	// Replaces z by the height of a virtual trackball of the given radius.
	void ProjectSelfOntoSphere(float radius);

	void Lerp(const kuVec3& a, const kuVec3& b, float t);
	// Spherical interpolation of two unit directions; nothing is normalised.
	void SLerp(const kuVec3& a, const kuVec3& b, float t);

	int GetDimension() const { return 3; }
	const float* ToFloatPtr() const { return &x; }
	float* ToFloatPtr() { return &x; }
	const char* ToString(int precision = 2) const;
};

extern const kuVec3 vec3_origin;

inline void kuVec3::SnapToAxis() {
	if (x == 0.0f) {
		if (y == 0.0f) {
			z = (z > 0.0f) ? 1.0f : -1.0f;
			return;
		}
		if (z == 0.0f) {
			y = (y > 0.0f) ? 1.0f : -1.0f;
			return;
		}
	} else if (y == 0.0f && z == 0.0f) {
		x = (x > 0.0f) ? 1.0f : -1.0f;
		return;
	}
	if (kuMath::Fabs(x) == 1.0f) {
		y = z = 0.0f;
	} else if (kuMath::Fabs(y) == 1.0f) {
		x = z = 0.0f;
	} else if (kuMath::Fabs(z) == 1.0f) {
		x = y = 0.0f;
	}
}

// ==================== kuVec4

class kuVec4 {
public:
	float x, y, z, w;

	kuVec4() = default;
	constexpr kuVec4(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}

	void Set(float x_, float y_, float z_, float w_) {
		x = x_;
		y = y_;
		z = z_;
		w = w_;
	}
	void Zero() { x = y = z = w = 0.0f; }

	float operator[](int index) const { return (&x)[index]; }
	float& operator[](int index) { return (&x)[index]; }
	kuVec4 operator-() const { return kuVec4(-x, -y, -z, -w); }
	// Dot product.
	float operator*(const kuVec4& a) const { return x * a.x + y * a.y + z * a.z + w * a.w; }
	kuVec4 operator*(float a) const { return kuVec4(x * a, y * a, z * a, w * a); }
	kuVec4 operator/(float a) const {
		const float inv = 1.0f / a;
		return kuVec4(x * inv, y * inv, z * inv, w * inv);
	}
	kuVec4 operator+(const kuVec4& a) const { return kuVec4(x + a.x, y + a.y, z + a.z, w + a.w); }
	kuVec4 operator-(const kuVec4& a) const { return kuVec4(x - a.x, y - a.y, z - a.z, w - a.w); }
	kuVec4& operator+=(const kuVec4& a) {
		x += a.x;
		y += a.y;
		z += a.z;
		w += a.w;
		return *this;
	}
	kuVec4& operator-=(const kuVec4& a) {
		x -= a.x;
		y -= a.y;
		z -= a.z;
		w -= a.w;
		return *this;
	}
	kuVec4& operator*=(float a) {
		x *= a;
		y *= a;
		z *= a;
		w *= a;
		return *this;
	}
	friend kuVec4 operator*(float a, const kuVec4& b) { return b * a; }

	bool Compare(const kuVec4& a) const { return x == a.x && y == a.y && z == a.z && w == a.w; }
	bool Compare(const kuVec4& a, float epsilon) const {
		return kuMath::Fabs(x - a.x) <= epsilon && kuMath::Fabs(y - a.y) <= epsilon &&
		       kuMath::Fabs(z - a.z) <= epsilon && kuMath::Fabs(w - a.w) <= epsilon;
	}
	bool operator==(const kuVec4& a) const { return Compare(a); }
	bool operator!=(const kuVec4& a) const { return !Compare(a); }

	float LengthSqr() const { return x * x + y * y + z * z + w * w; }
	float Length() const {
		const float s = LengthSqr();
		return s * kuMath::ReciprocalSqrt(s);
	}
	float Normalize() {
		const float s = LengthSqr();
		const float f = kuMath::ReciprocalSqrt(s);
		x *= f;
		y *= f;
		z *= f;
		w *= f;
		return s * f;
	}

	void Lerp(const kuVec4& a, const kuVec4& b, float t);

	kuVec3 ToVec3() const { return kuVec3(x, y, z); }
	int GetDimension() const { return 4; }
	const float* ToFloatPtr() const { return &x; }
	float* ToFloatPtr() { return &x; }
	const char* ToString(int precision = 2) const;
};

extern const kuVec4 vec4_origin;

// ==================== kuVec5: a position and two texture coordinates

class kuVec5 {
public:
	float x, y, z, s, t;

	kuVec5() = default;
	constexpr kuVec5(float x_, float y_, float z_, float s_, float t_) : x(x_), y(y_), z(z_), s(s_), t(t_) {}
	kuVec5(const kuVec3& xyz, const kuVec2& st) : x(xyz.x), y(xyz.y), z(xyz.z), s(st.x), t(st.y) {}

	void Zero() { x = y = z = s = t = 0.0f; }
	float operator[](int index) const { return (&x)[index]; }
	float& operator[](int index) { return (&x)[index]; }
	kuVec5 operator+(const kuVec5& a) const { return kuVec5(x + a.x, y + a.y, z + a.z, s + a.s, t + a.t); }
	kuVec5 operator-(const kuVec5& a) const { return kuVec5(x - a.x, y - a.y, z - a.z, s - a.s, t - a.t); }
	kuVec5 operator*(float a) const { return kuVec5(x * a, y * a, z * a, s * a, t * a); }
	bool Compare(const kuVec5& a) const { return x == a.x && y == a.y && z == a.z && s == a.s && t == a.t; }
	bool operator==(const kuVec5& a) const { return Compare(a); }
	bool operator!=(const kuVec5& a) const { return !Compare(a); }

	void Lerp(const kuVec5& a, const kuVec5& b, float f);

	kuVec3 ToVec3() const { return kuVec3(x, y, z); }
	int GetDimension() const { return 5; }
	const float* ToFloatPtr() const { return &x; }
	float* ToFloatPtr() { return &x; }
	const char* ToString(int precision = 2) const;
};

extern const kuVec5 vec5_origin;

// ==================== kuVec6: spatial velocities and forces

class kuVec6 {
public:
	float p[6];

	kuVec6() = default;
	constexpr kuVec6(float a0, float a1, float a2, float a3, float a4, float a5) : p{a0, a1, a2, a3, a4, a5} {}
	explicit kuVec6(const float* a) {
		for (int i = 0; i < 6; i++) {
			p[i] = a[i];
		}
	}

	void Zero() {
		for (float& v : p) {
			v = 0.0f;
		}
	}
	float operator[](int index) const { return p[index]; }
	float& operator[](int index) { return p[index]; }
	kuVec6 operator-() const { return kuVec6(-p[0], -p[1], -p[2], -p[3], -p[4], -p[5]); }
	float operator*(const kuVec6& a) const {
		return p[0] * a.p[0] + p[1] * a.p[1] + p[2] * a.p[2] + p[3] * a.p[3] + p[4] * a.p[4] + p[5] * a.p[5];
	}
	kuVec6 operator*(float a) const { return kuVec6(p[0] * a, p[1] * a, p[2] * a, p[3] * a, p[4] * a, p[5] * a); }
	kuVec6 operator+(const kuVec6& a) const {
		return kuVec6(p[0] + a.p[0], p[1] + a.p[1], p[2] + a.p[2], p[3] + a.p[3], p[4] + a.p[4], p[5] + a.p[5]);
	}
	kuVec6 operator-(const kuVec6& a) const {
		return kuVec6(p[0] - a.p[0], p[1] - a.p[1], p[2] - a.p[2], p[3] - a.p[3], p[4] - a.p[4], p[5] - a.p[5]);
	}
	bool Compare(const kuVec6& a) const {
		for (int i = 0; i < 6; i++) {
			if (p[i] != a.p[i]) {
				return false;
			}
		}
		return true;
	}
	bool operator==(const kuVec6& a) const { return Compare(a); }
	bool operator!=(const kuVec6& a) const { return !Compare(a); }

	float LengthSqr() const { return *this * *this; }
	float Length() const {
		const float s = LengthSqr();
		return s * kuMath::ReciprocalSqrt(s);
	}

	int GetDimension() const { return 6; }
	const float* ToFloatPtr() const { return p; }
	float* ToFloatPtr() { return p; }
	const char* ToString(int precision = 2) const;
};

extern const kuVec6 vec6_origin;
// All six components kuMath::INFINITY.
extern const kuVec6 vec6_infinity;

// ==================== kuPolarCoords

// The result of kuVec3::ToPolar: length, then yaw and pitch in degrees.
class kuPolarCoords {
public:
	float radius;
	float theta;  // yaw
	float phi;    // pitch
};

#endif
