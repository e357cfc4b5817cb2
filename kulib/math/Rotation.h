#ifndef KULIB_MATH_ROTATION_H
#define KULIB_MATH_ROTATION_H

// A rotation by an angle in degrees about an axis through an origin. A point p
// goes to origin + M * (p - origin) with the kuMat3 product, so a positive
// angle about +z turns x towards -y. The axis matrix M is a cache that the
// const members fill without a lock: a rotation belongs to one thread at a time.
// Changing the axis vector or the angle invalidates the cache.

#include "kulib/math/Matrix.h"
#include "kulib/math/Vector.h"

class kuAngles;
class kuQuat;
class kuMat4;

class kuRotation {
public:
	// Origin, axis vector and angle undefined; the cache starts invalid.
	kuRotation() = default;
	// The axis vector is expected to be of unit length; it is not normalised.
	kuRotation(const kuVec3& rotationOrigin, const kuVec3& rotationVec, float rotationAngle)
	    : origin(rotationOrigin), vec(rotationVec), angle(rotationAngle), axisValid(false) {}

	void Set(const kuVec3& rotationOrigin, const kuVec3& rotationVec, float rotationAngle) {
		origin = rotationOrigin;
		vec = rotationVec;
		angle = rotationAngle;
		axisValid = false;
	}
	void SetOrigin(const kuVec3& rotationOrigin) { origin = rotationOrigin; }
	void SetVec(const kuVec3& rotationVec) {
		vec = rotationVec;
		axisValid = false;
	}
	void SetVec(float x, float y, float z) { SetVec(kuVec3(x, y, z)); }
	void SetAngle(float rotationAngle) {
		angle = rotationAngle;
		axisValid = false;
	}
	void Scale(float s) {
		angle *= s;
		axisValid = false;
	}
	const kuVec3& GetOrigin() const { return origin; }
	const kuVec3& GetVec() const { return vec; }
	float GetAngle() const { return angle; }
	bool IsMatrixValid() const { return axisValid; }

	kuRotation operator-() const { return kuRotation(origin, vec, -angle); }

	// The cached axis matrix, filled first when it is stale.
	const kuMat3& ToMat3() const;
	kuQuat ToQuat() const;
	// The transposed axis matrix; the origin gives no translation.
	kuMat4 ToMat4() const;
	kuAngles ToAngles() const;
	// Axis vector times angle in radians.
	kuVec3 ToAngularVelocity() const;

	// Wrap the angle into [-180, 180] and [0, 360]; the cache stays valid.
	void Normalize180();
	void Normalize360();

	// The rotated point.
	kuVec3 operator*(const kuVec3& p) const;

private:
	friend class kuAngles;
	friend class kuQuat;
	friend class kuCQuat;
	friend class kuMat3;

	kuVec3 origin;
	kuVec3 vec;
	float angle;
	mutable kuMat3 axis;
	mutable bool axisValid = false;
};

#endif
