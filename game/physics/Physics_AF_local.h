#ifndef GAME_PHYSICS_PHYSICS_AF_LOCAL_H
#define GAME_PHYSICS_PHYSICS_AF_LOCAL_H

// Helpers the articulated figure's files share: body frames, the joints' rows and friction, and the
// inverse spatial inertia. Private to game/physics/Physics_AF*.cpp; callers include Physics_AF.h.

#include "game/physics/Physics_AF.h"

namespace kuAFLocal {

inline float Clamp(float v, float lo, float hi) {
	return v < lo ? lo : (v > hi ? hi : v);
}

inline kuVec3 ToWorld(const kuMat3& axis, const kuVec3& v) {
	return v * axis;
}

inline kuVec3 ToBody(const kuMat3& axis, const kuVec3& w) {
	return kuVec3(axis[0] * w, axis[1] * w, axis[2] * w);
}

// The rows [I | m] (or [-I | m]) of a joint's first three rows.
inline void SetPointRows(kuMatX& J, float sign, const kuVec3& a, float crossSign) {
	// sign * v + crossSign * [a]x w, with [a]x w = a x w
	const float m[3][3] = {{0, -a.z, a.y}, {a.z, 0, -a.x}, {-a.y, a.x, 0}};
	for (int r = 0; r < 3; r++) {
		for (int c = 0; c < 3; c++) {
			J[r][c] = r == c ? sign : 0.0f;
			J[r][3 + c] = crossSign * m[r][c];
		}
	}
}

// A joint's friction as af_forceFriction and the figure's friction scale make it.
float JointFriction(float friction, const kuPhysics_AF* physics);

inline float MultiplierLength(const kuVecX& lm) {
	float sqr = 0.0f;
	for (int i = 0; i < lm.GetSize(); i++) {
		sqr += lm[i] * lm[i];
	}
	return sqr * kuMath::ReciprocalSqrt(sqr);
}

// The shared normalisation gives no number for a zero vector; a direction of nothing stays zero.
inline void NormalizeOrKeepZero(kuVec3& v) {
	if (v.LengthSqr() >= kuMath::FLT_SMALLEST_NON_DENORMAL) {
		v.Normalize();
	} else {
		v.Zero();
	}
}

// In place; sizes 1 to 6 through the fixed-size inverses, larger ones through the generic one.
bool InverseFastSelf(kuMatX& m);

// dst (six floats) = block-diagonal inverse spatial inertia * v; a warning and dst left alone when not sparse.
bool BlockMultiply(const kuAFBody* body, float* dst, const float* v);

}  // namespace kuAFLocal

#endif
