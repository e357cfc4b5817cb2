#ifndef KULIB_MATH_ANGLES_H
#define KULIB_MATH_ANGLES_H

// Euler angles in degrees: pitch about the left (y) axis, positive looks down;
// yaw about the up (z) axis, positive turns from x towards y; roll about the
// forward (x) axis, positive raises the left axis. Plain values, any thread.

#include "kulib/math/Vector.h"

class kuMat3;
class kuMat4;
class kuQuat;
class kuRotation;

class kuAngles {
public:
	float pitch, yaw, roll;

	kuAngles() = default;
	constexpr kuAngles(float pitch_, float yaw_, float roll_) : pitch(pitch_), yaw(yaw_), roll(roll_) {}
	explicit kuAngles(const kuVec3& v) : pitch(v.x), yaw(v.y), roll(v.z) {}

	void Set(float pitch_, float yaw_, float roll_) {
		pitch = pitch_;
		yaw = yaw_;
		roll = roll_;
	}
	kuAngles& Zero() {
		pitch = yaw = roll = 0.0f;
		return *this;
	}

	float operator[](int index) const { return (&pitch)[index]; }
	float& operator[](int index) { return (&pitch)[index]; }
	kuAngles operator-() const { return kuAngles(-pitch, -yaw, -roll); }
	kuAngles operator+(const kuAngles& a) const { return kuAngles(pitch + a.pitch, yaw + a.yaw, roll + a.roll); }
	kuAngles operator-(const kuAngles& a) const { return kuAngles(pitch - a.pitch, yaw - a.yaw, roll - a.roll); }
	kuAngles operator*(float a) const { return kuAngles(pitch * a, yaw * a, roll * a); }
	kuAngles& operator+=(const kuAngles& a) {
		pitch += a.pitch;
		yaw += a.yaw;
		roll += a.roll;
		return *this;
	}
	kuAngles& operator-=(const kuAngles& a) {
		pitch -= a.pitch;
		yaw -= a.yaw;
		roll -= a.roll;
		return *this;
	}
	kuAngles& operator*=(float a) {
		pitch *= a;
		yaw *= a;
		roll *= a;
		return *this;
	}
	bool Compare(const kuAngles& a) const { return pitch == a.pitch && yaw == a.yaw && roll == a.roll; }
	bool Compare(const kuAngles& a, float epsilon) const {
		return kuMath::Fabs(pitch - a.pitch) <= epsilon && kuMath::Fabs(yaw - a.yaw) <= epsilon &&
		       kuMath::Fabs(roll - a.roll) <= epsilon;
	}
	bool operator==(const kuAngles& a) const { return Compare(a); }
	bool operator!=(const kuAngles& a) const { return !Compare(a); }

	// Each angle into [0, 360).
	kuAngles& Normalize360();
	// Each angle into (-180, 180].
	kuAngles& Normalize180();

	// Writes the forward, right and up vectors to the pointers that are not null.
	void ToVectors(kuVec3* forward, kuVec3* right = nullptr, kuVec3* up = nullptr) const;
	// Row 0 of ToMat3, from yaw and pitch only.
	kuVec3 ToForward() const;
	// Rows forward, left, up.
	kuMat3 ToMat3() const;
	// The transposed 3 x 3 with no translation.
	kuMat4 ToMat4() const;
	kuQuat ToQuat() const;
	// Single-axis angles map straight to an axis (the angle unchanged); others go through the quaternion.
	kuRotation ToRotation() const;
	// In radians.
	kuVec3 ToAngularVelocity() const;

	int GetDimension() const { return 3; }
	const float* ToFloatPtr() const { return &pitch; }
	float* ToFloatPtr() { return &pitch; }
	const char* ToString(int precision = 2) const;
};

extern const kuAngles ang_zero;

#endif
