/*
 * Converts rotation quaternions to matrices, angles, axis-angle and three-float forms, and blends
 * between two of them. The matrix from ToMat3 also feeds ToMat4 and ToAngles. The kuCQuat
 * conversions first rebuild w through ToQuat and then take the same path.
 */
#include "kulib/math/Quat.h"

#include "kulib/Str.h"
#include "kulib/math/Angles.h"
#include "kulib/math/Matrix.h"
#include "kulib/math/Rotation.h"

kuMat3 kuQuat::ToMat3() const {
	const float x2 = x + x, y2 = y + y, z2 = z + z;
	const float xx = x * x2, xy = x * y2, xz = x * z2;
	const float yy = y * y2, yz = y * z2, zz = z * z2;
	const float wx = w * x2, wy = w * y2, wz = w * z2;
	return kuMat3(1.0f - (yy + zz), xy - wz, xz + wy, xy + wz, 1.0f - (xx + zz), yz - wx, xz - wy, yz + wx,
	              1.0f - (xx + yy));
}

kuMat4 kuQuat::ToMat4() const {
	const kuMat3 m = ToMat3();
	return kuMat4(m[0].x, m[1].x, m[2].x, 0.0f, m[0].y, m[1].y, m[2].y, 0.0f, m[0].z, m[1].z, m[2].z, 0.0f, 0.0f, 0.0f,
	              0.0f, 1.0f);
}

kuAngles kuQuat::ToAngles() const {
	return ToMat3().ToAngles();
}

// The clamps keep acosf inside its domain when rounding pushes w past 1 or -1. The value a is half
// the rotation angle, hence the doubled degree factor: w = 0.5 gives 60 degrees and so a rotation
// of 120.
kuRotation kuQuat::ToRotation() const {
	float a;
	if (w <= -1.0f) {
		a = kuMath::PI;
	} else if (w >= 1.0f) {
		a = 0.0f;
	} else {
		a = acosf(w);
	}
	if (a == 0.0f) {
		return kuRotation(vec3_origin, kuVec3(0.0f, 0.0f, 1.0f), 0.0f);
	}
	kuVec3 vec(x, y, z);
	vec *= kuMath::ReciprocalSqrt(vec.LengthSqr());
	vec.SnapToAxis();
	return kuRotation(vec3_origin, vec, a * (kuMath::M_RAD2DEG + kuMath::M_RAD2DEG));
}

kuCQuat kuQuat::ToCQuat() const {
	// ToQuat can only recover a non-negative w, so the sign moves into the vector: (0, 0, 0.6,
	// -0.8) is stored as (0, 0, -0.6) and comes back with w = 0.8, the same rotation.
	if (w < 0.0f) {
		return kuCQuat(-x, -y, -z);
	}
	return kuCQuat(x, y, z);
}

kuVec3 kuQuat::ToAngularVelocity() const {
	kuVec3 vec(x, y, z);
	vec *= kuMath::ReciprocalSqrt(vec.LengthSqr());
	float angle;
	if (w <= -1.0f) {
		angle = kuMath::TWO_PI;
	} else if (w >= 1.0f) {
		angle = 0.0f;
	} else {
		angle = 2.0f * acosf(w);
	}
	return vec * angle;
}

kuQuat& kuQuat::Slerp(const kuQuat& a, const kuQuat& b, float t) {
	if (t <= 0.0f) {
		*this = a;
		return *this;
	}
	if (t >= 1.0f || a == b) {
		*this = b;
		return *this;
	}
	float c = a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
	kuQuat target = b;
	if (c < 0.0f) {
		c = -c;
		target = -b;
	}
	float scale0, scale1;
	// Here s2 * k is the sine of the arc between the inputs and k its reciprocal. For nearly equal
	// inputs that sine approaches zero, so plain linear weights replace the division.
	if (1.0f - c > 1e-6f) {
		const float s2 = 1.0f - c * c;
		const float k = kuMath::ReciprocalSqrt(s2);
		const float omega = kuMath::ATan16(s2 * k, c);
		scale0 = kuMath::Sin16((1.0f - t) * omega) * k;
		scale1 = kuMath::Sin16(t * omega) * k;
	} else {
		scale0 = 1.0f - t;
		scale1 = t;
	}
	*this = a * scale0 + target * scale1;
	return *this;
}

kuQuat Slerp(const kuQuat& a, const kuQuat& b, float t) {
	kuQuat q;
	q.Slerp(a, b, t);
	return q;
}

kuQuat& kuQuat::Lerp(const kuQuat& a, const kuQuat& b, float t) {
	if (t <= 0.0f) {
		*this = a;
		return *this;
	}
	if (t >= 1.0f || a == b) {
		*this = b;
		return *this;
	}
	const float scale0 = 1.0f - t;
	const float dot = a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
	// Negating the weight of b takes the shorter arc. The blend falls inside the unit sphere,
	// about 0.707 long halfway between perpendicular inputs, so it is normalised.
	const float scale1 = (dot < 0.0f) ? -t : t;
	*this = a * scale0 + b * scale1;
	Normalize();
	return *this;
}

const char* kuQuat::ToString(int precision) const {
	return kuStr::FloatArrayToString(ToFloatPtr(), 4, precision);
}

kuMat3 kuCQuat::ToMat3() const {
	return ToQuat().ToMat3();
}
kuMat4 kuCQuat::ToMat4() const {
	return ToQuat().ToMat4();
}
kuAngles kuCQuat::ToAngles() const {
	return ToQuat().ToAngles();
}
kuRotation kuCQuat::ToRotation() const {
	return ToQuat().ToRotation();
}
const char* kuCQuat::ToString(int precision) const {
	return kuStr::FloatArrayToString(ToFloatPtr(), 3, precision);
}
