/*
 * Out-of-line parts of the fixed-size vectors: shared zero constants, interpolation, conversion of
 * a direction to angles or axes, and text output. The Lerp methods go through one template that
 * works on the raw float array. Direction conversions build on each other: polar coordinates come
 * from the angles, which come from yaw and pitch, all in degrees. Straight up and down have no
 * heading, so those conversions treat them separately.
 */
#include "kulib/math/Vector.h"

#include "kulib/Str.h"
#include "kulib/math/Angles.h"
#include "kulib/math/Matrix.h"

const kuVec2 vec2_origin(0.0f, 0.0f);
const kuVec3 vec3_origin(0.0f, 0.0f, 0.0f);
const kuVec4 vec4_origin(0.0f, 0.0f, 0.0f, 0.0f);
const kuVec5 vec5_origin(0.0f, 0.0f, 0.0f, 0.0f, 0.0f);
const kuVec6 vec6_origin(0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f);
const kuVec6 vec6_infinity(kuMath::INFINITY, kuMath::INFINITY, kuMath::INFINITY, kuMath::INFINITY, kuMath::INFINITY,
                           kuMath::INFINITY);

namespace {

// Endpoints are assigned whole, because a + 1 * (b - a) can round away from b. Each component is
// read before it is written, so out may be a or b. From 2 to 6 at t 0.25 gives 2 + 0.25 * 4 = 3.
template <typename T>
void LerpComponents(T& out, const T& a, const T& b, float t, int n) {
	if (t <= 0.0f) {
		out = a;
	} else if (t >= 1.0f) {
		out = b;
	} else {
		float* o = out.ToFloatPtr();
		const float* pa = a.ToFloatPtr();
		const float* pb = b.ToFloatPtr();
		for (int i = 0; i < n; i++) {
			o[i] = pa[i] + t * (pb[i] - pa[i]);
		}
	}
}

}  // namespace

// ==================== kuVec2

void kuVec2::Lerp(const kuVec2& a, const kuVec2& b, float t) {
	LerpComponents(*this, a, b, t, 2);
}

const char* kuVec2::ToString(int precision) const {
	return kuStr::FloatArrayToString(ToFloatPtr(), 2, precision);
}

// ==================== kuVec3

float kuVec3::ToYaw() const {
	if (x == 0.0f && y == 0.0f) {
		return 0.0f;
	}
	float yaw = atan2f(y, x) * kuMath::M_RAD2DEG;
	// atan2f returns -180 to 180, so (0, -1, 0) comes out as -90 and becomes 270.
	if (yaw < 0.0f) {
		yaw += 360.0f;
	}
	return yaw;
}

float kuVec3::ToPitch() const {
	if (x == 0.0f && y == 0.0f) {
		// The zero vector also lands here and counts as pointing down.
		return (z > 0.0f) ? 90.0f : 270.0f;
	}
	const float s = x * x + y * y;
	const float forward = s * kuMath::ReciprocalSqrt(s);
	float pitch = atan2f(z, forward) * kuMath::M_RAD2DEG;
	if (pitch < 0.0f) {
		pitch += 360.0f;
	}
	return pitch;
}

kuAngles kuVec3::ToAngles() const {
	if (x == 0.0f && y == 0.0f) {
		return kuAngles((z > 0.0f) ? -90.0f : -270.0f, 0.0f, 0.0f);
	}
	// Angles count pitch positive downwards, the reverse of ToPitch: (1, 0, -1) has ToPitch 315
	// and becomes -315, the same turn as 45 down.
	return kuAngles(-ToPitch(), ToYaw(), 0.0f);
}

kuPolarCoords kuVec3::ToPolar() const {
	const kuAngles angles = ToAngles();
	kuPolarCoords polar;
	polar.radius = Length();
	polar.theta = angles.yaw;
	polar.phi = angles.pitch;
	return polar;
}

kuMat3 kuVec3::ToMat3() const {
	kuMat3 m;
	m[0] = *this;
	const float s = x * x + y * y;
	if (s == 0.0f) {
		m[1].Set(1.0f, 0.0f, 0.0f);
	} else {
		const float f = kuMath::ReciprocalSqrt(s);
		m[1].Set(-y * f, x * f, 0.0f);
	}
	// Row 1 is a unit vector perpendicular to row 0, so row 2 gets this vector's length; the rows
	// are orthonormal only for a unit vector.
	m[2] = m[0].Cross(m[1]);
	return m;
}

void kuVec3::ProjectSelfOntoSphere(float radius) {
	const float r2 = radius * radius;
	const float length = Length();
	if (r2 * 0.5f > length) {
		z = sqrtf(r2 - length);
	} else {
		z = r2 / (2.0f * sqrtf(length));
	}
}

void kuVec3::Lerp(const kuVec3& a, const kuVec3& b, float t) {
	LerpComponents(*this, a, b, t, 3);
}

void kuVec3::SLerp(const kuVec3& a, const kuVec3& b, float t) {
	if (t <= 0.0f) {
		*this = a;
		return;
	}
	if (t >= 1.0f) {
		*this = b;
		return;
	}
	const float c = a * b;
	float scale0, scale1;
	// Nearly equal directions make sinf(omega) vanish, so they take linear weights; a dot product
	// rounded above 1 goes there too and stays out of acosf. Perpendicular inputs at t 0.5 weigh
	// 0.7071 each.
	if (1.0 - static_cast<double>(c) > 1e-6) {
		const float omega = acosf(c);
		const float s = sinf(omega);
		scale0 = sinf((1.0f - t) * omega) / s;
		scale1 = sinf(t * omega) / s;
	} else {
		scale0 = 1.0f - t;
		scale1 = t;
	}
	*this = a * scale0 + b * scale1;
}

const char* kuVec3::ToString(int precision) const {
	return kuStr::FloatArrayToString(ToFloatPtr(), 3, precision);
}

// ==================== kuVec4 .. kuVec6

void kuVec4::Lerp(const kuVec4& a, const kuVec4& b, float t) {
	LerpComponents(*this, a, b, t, 4);
}

const char* kuVec4::ToString(int precision) const {
	return kuStr::FloatArrayToString(ToFloatPtr(), 4, precision);
}

void kuVec5::Lerp(const kuVec5& a, const kuVec5& b, float f) {
	LerpComponents(*this, a, b, f, 5);
}

const char* kuVec5::ToString(int precision) const {
	return kuStr::FloatArrayToString(ToFloatPtr(), 5, precision);
}

const char* kuVec6::ToString(int precision) const {
	return kuStr::FloatArrayToString(ToFloatPtr(), 6, precision);
}
