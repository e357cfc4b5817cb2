/*
 * Turns an axis and an angle in degrees into the other rotation forms and rotates points about the
 * origin. The matrix-based conversions and the point product go through ToMat3, which fills the
 * cache on first use, while ToQuat works from the axis and angle directly.
 */
#include "kulib/math/Rotation.h"

#include "kulib/math/Angles.h"
#include "kulib/math/Quat.h"

namespace {

kuQuat HalfAngleQuat(const kuVec3& vec, float angle) {
	float s, c;
	kuMath::SinCos((0.5f * kuMath::M_DEG2RAD) * angle, s, c);
	return kuQuat(vec.x * s, vec.y * s, vec.z * s, c);
}

}  // namespace

const kuMat3& kuRotation::ToMat3() const {
	if (!axisValid) {
		axis = HalfAngleQuat(vec, angle).ToMat3();
		axisValid = true;
	}
	return axis;
}

kuQuat kuRotation::ToQuat() const {
	return HalfAngleQuat(vec, angle);
}

kuMat4 kuRotation::ToMat4() const {
	const kuMat3& m = ToMat3();
	return kuMat4(m[0].x, m[1].x, m[2].x, 0.0f, m[0].y, m[1].y, m[2].y, 0.0f, m[0].z, m[1].z, m[2].z, 0.0f, 0.0f, 0.0f,
	              0.0f, 1.0f);
}

kuAngles kuRotation::ToAngles() const {
	return ToMat3().ToAngles();
}

kuVec3 kuRotation::ToAngularVelocity() const {
	return vec * (angle * kuMath::M_DEG2RAD);
}

// The floor step first brings the angle into one positive turn: -90 becomes 270, which the next
// test brings back to -90. Only whole turns are removed, so the cached matrix still fits.
void kuRotation::Normalize180() {
	angle -= floorf(angle / 360.0f) * 360.0f;
	if (angle > 180.0f) {
		angle -= 360.0f;
	} else if (angle < -180.0f) {
		angle += 360.0f;
	}
}

void kuRotation::Normalize360() {
	angle -= floorf(angle / 360.0f) * 360.0f;
	if (angle > 360.0f) {
		angle -= 360.0f;
	} else if (angle < 0.0f) {
		angle += 360.0f;
	}
}

kuVec3 kuRotation::operator*(const kuVec3& p) const {
	const kuMat3& m = ToMat3();
	const kuVec3 d = p - origin;
	return kuVec3(d.x * m[0].x + d.y * m[1].x + d.z * m[2].x + origin.x,
	              d.x * m[0].y + d.y * m[1].y + d.z * m[2].y + origin.y,
	              d.x * m[0].z + d.y * m[1].z + d.z * m[2].z + origin.z);
}
