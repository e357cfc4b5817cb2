/*
 * Wraps pitch, yaw and roll, held in degrees, into standard ranges and converts them to direction
 * vectors, matrices, a quaternion, an axis with an angle, and an angular velocity. The conversions
 * share one sign convention: zero angles face +x with +z up, and positive pitch tips forward
 * towards -z.
 */
#include "kulib/math/Angles.h"

#include "kulib/Str.h"
#include "kulib/math/Matrix.h"
#include "kulib/math/Quat.h"
#include "kulib/math/Rotation.h"

const kuAngles ang_zero(0.0f, 0.0f, 0.0f);

kuAngles& kuAngles::Normalize360() {
	for (int i = 0; i < 3; i++) {
		float& a = (*this)[i];
		if (a >= 360.0f || a < 0.0f) {
			// Removes whole turns: -90 gives floor(-0.25) = -1 and becomes 270; 725 becomes 5.
			a -= floorf(a / 360.0f) * 360.0f;
			// the division can round to the neighbouring turn
			if (a >= 360.0f) {
				// A tiny negative such as -1e-10 rounds to exactly 360 above and becomes 0 here.
				a -= 360.0f;
			}
			if (a < 0.0f) {
				a += 360.0f;
			}
		}
	}
	return *this;
}

kuAngles& kuAngles::Normalize180() {
	// The single subtraction below relies on values already in [0, 360). The result lies in (-180,
	// 180]: 190 becomes -170, while -180 becomes 180.
	Normalize360();
	for (int i = 0; i < 3; i++) {
		if ((*this)[i] > 180.0f) {
			(*this)[i] -= 360.0f;
		}
	}
	return *this;
}

void kuAngles::ToVectors(kuVec3* forward, kuVec3* right, kuVec3* up) const {
	float sr, sp, sy, cr, cp, cy;
	kuMath::SinCos(yaw * kuMath::M_DEG2RAD, sy, cy);
	kuMath::SinCos(pitch * kuMath::M_DEG2RAD, sp, cp);
	kuMath::SinCos(roll * kuMath::M_DEG2RAD, sr, cr);
	if (forward) {
		forward->Set(cp * cy, cp * sy, -sp);
	}
	if (right) {
		// This is the negated second axis of ToMat3, which points left.
		right->Set(-sr * sp * cy + cr * sy, -sr * sp * sy + -cr * cy, -sr * cp);
	}
	if (up) {
		up->Set(cr * sp * cy + sr * sy, cr * sp * sy - sr * cy, cr * cp);
	}
}

// Roll is left out because it turns about the forward axis itself.
kuVec3 kuAngles::ToForward() const {
	float sp, sy, cp, cy;
	kuMath::SinCos(yaw * kuMath::M_DEG2RAD, sy, cy);
	kuMath::SinCos(pitch * kuMath::M_DEG2RAD, sp, cp);
	return kuVec3(cp * cy, cp * sy, -sp);
}

kuMat3 kuAngles::ToMat3() const {
	float sr, sp, sy, cr, cp, cy;
	kuMath::SinCos(yaw * kuMath::M_DEG2RAD, sy, cy);
	kuMath::SinCos(pitch * kuMath::M_DEG2RAD, sp, cp);
	kuMath::SinCos(roll * kuMath::M_DEG2RAD, sr, cr);
	return kuMat3(cp * cy, cp * sy, -sp, sr * sp * cy - cr * sy, sr * sp * sy + cr * cy, sr * cp,
	              cr * sp * cy + sr * sy, cr * sp * sy - sr * cy, cr * cp);
}

kuMat4 kuAngles::ToMat4() const {
	const kuMat3 m = ToMat3();
	// The 3x3 elements go in transposed, x components first, with no translation.
	return kuMat4(m[0].x, m[1].x, m[2].x, 0.0f, m[0].y, m[1].y, m[2].y, 0.0f, m[0].z, m[1].z, m[2].z, 0.0f, 0.0f, 0.0f,
	              0.0f, 1.0f);
}

kuQuat kuAngles::ToQuat() const {
	float sr, sp, sy, cr, cp, cy;
	// Quaternions use half angles; yaw 90 alone gives about (0, 0, -0.707, 0.707).
	kuMath::SinCos(yaw * kuMath::M_DEG2RAD * 0.5f, sy, cy);
	kuMath::SinCos(pitch * kuMath::M_DEG2RAD * 0.5f, sp, cp);
	kuMath::SinCos(roll * kuMath::M_DEG2RAD * 0.5f, sr, cr);
	const float srXcp = sr * cp, crXsp = cr * sp;
	const float crXcp = cr * cp, srXsp = sr * sp;
	return kuQuat(crXsp * sy - srXcp * cy, -crXsp * cy - srXcp * sy, srXsp * cy - crXcp * sy, crXcp * cy + srXsp * sy);
}

kuRotation kuAngles::ToRotation() const {
	// Turns about a single axis skip the quaternion and keep their angle as given, so yaw 450
	// stays 450.
	if (pitch == 0.0f) {
		if (yaw == 0.0f) {
			return kuRotation(vec3_origin, kuVec3(-1.0f, 0.0f, 0.0f), roll);
		}
		if (roll == 0.0f) {
			return kuRotation(vec3_origin, kuVec3(0.0f, 0.0f, -1.0f), yaw);
		}
	} else if (yaw == 0.0f && roll == 0.0f) {
		return kuRotation(vec3_origin, kuVec3(0.0f, -1.0f, 0.0f), pitch);
	}
	return ToQuat().ToRotation();
}

kuVec3 kuAngles::ToAngularVelocity() const {
	const kuRotation r = ToRotation();
	// Axis times angle in radians: yaw 90 alone gives about (0, 0, -1.571).
	return r.GetVec() * (r.GetAngle() * kuMath::M_DEG2RAD);
}

const char* kuAngles::ToString(int precision) const {
	return kuStr::FloatArrayToString(ToFloatPtr(), 3, precision);
}
