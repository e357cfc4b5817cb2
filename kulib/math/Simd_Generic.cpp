/*
 * Runs bounds, memory and skeleton operations as plain scalar loops over arrays the caller
 * supplies, keeping nothing between calls. Joint matrices are 3x4, stored row by row, with the
 * translation in entries 3, 7 and 11 and the rotation in the others. TransformJoints turns
 * parent-relative matrices into accumulated ones in place, and UntransformJoints walks the same
 * parent table backwards to undo that.
 */
#include "kulib/math/Simd_Generic.h"

#include <cstring>

#include "kulib/geometry/DrawVert.h"
#include "kulib/geometry/JointTransform.h"
#include "kulib/math/Matrix.h"
#include "kulib/math/Quat.h"

namespace {

// The two tests are separate rather than if/else because, with the bounds starting at opposite
// infinities, the first value has to set both min and max.
inline void Bound(kuVec3& min, kuVec3& max, const kuVec3& v) {
	for (int k = 0; k < 3; k++) {
		if (v[k] < min[k]) {
			min[k] = v[k];
		}
		if (v[k] > max[k]) {
			max[k] = v[k];
		}
	}
}

}  // namespace

const char* kuSIMD_Generic::GetName() const {
	return "generic code";
}

// A count of zero or less leaves the bounds inverted, min at INFINITY and max at -INFINITY. The
// other overloads behave the same way.
void kuSIMD_Generic::MinMax(float& min, float& max, const float* src, const int count) {
	min = kuMath::INFINITY;
	max = -kuMath::INFINITY;
	for (int i = 0; i < count; i++) {
		if (src[i] < min) {
			min = src[i];
		}
		if (src[i] > max) {
			max = src[i];
		}
	}
}

void kuSIMD_Generic::MinMax(kuVec2& min, kuVec2& max, const kuVec2* src, const int count) {
	min.Set(kuMath::INFINITY, kuMath::INFINITY);
	max.Set(-kuMath::INFINITY, -kuMath::INFINITY);
	for (int i = 0; i < count; i++) {
		for (int k = 0; k < 2; k++) {
			if (src[i][k] < min[k]) {
				min[k] = src[i][k];
			}
			if (src[i][k] > max[k]) {
				max[k] = src[i][k];
			}
		}
	}
}

void kuSIMD_Generic::MinMax(kuVec3& min, kuVec3& max, const kuVec3* src, const int count) {
	min.Set(kuMath::INFINITY, kuMath::INFINITY, kuMath::INFINITY);
	max.Set(-kuMath::INFINITY, -kuMath::INFINITY, -kuMath::INFINITY);
	for (int i = 0; i < count; i++) {
		Bound(min, max, src[i]);
	}
}

void kuSIMD_Generic::MinMax(kuVec3& min, kuVec3& max, const kuDrawVert* src, const int count) {
	min.Set(kuMath::INFINITY, kuMath::INFINITY, kuMath::INFINITY);
	max.Set(-kuMath::INFINITY, -kuMath::INFINITY, -kuMath::INFINITY);
	for (int i = 0; i < count; i++) {
		Bound(min, max, src[i].xyz);
	}
}

void kuSIMD_Generic::MinMax(kuVec3& min, kuVec3& max, const kuDrawVert* src, const uint16_t* indexes, const int count) {
	min.Set(kuMath::INFINITY, kuMath::INFINITY, kuMath::INFINITY);
	max.Set(-kuMath::INFINITY, -kuMath::INFINITY, -kuMath::INFINITY);
	for (int i = 0; i < count; i++) {
		Bound(min, max, src[indexes[i]].xyz);
	}
}

void kuSIMD_Generic::Memcpy(void* dst, const void* src, const int count) {
	// A negative count cast to size_t would become a huge length, so it copies nothing, just like
	// zero.
	if (count > 0) {
		memcpy(dst, src, static_cast<size_t>(count));
	}
}

void kuSIMD_Generic::Memset(void* dst, const int val, const int count) {
	if (count > 0) {
		memset(dst, val & 0xFF, static_cast<size_t>(count));
	}
}

// Blends in place, and only the joints listed in index; the others keep their pose. An index
// listed twice is blended twice.
void kuSIMD_Generic::BlendJoints(kuJointQuat* joints, const kuJointQuat* blendJoints, const float lerp,
                                 const int* index, const int numJoints) {
	for (int i = 0; i < numJoints; i++) {
		const int j = index[i];
		joints[j].q.Slerp(joints[j].q, blendJoints[j].q, lerp);
		joints[j].t.Lerp(joints[j].t, blendJoints[j].t, lerp);
		joints[j].w = 0.0f;
	}
}

void kuSIMD_Generic::BlendJointsFast(kuJointQuat* joints, const kuJointQuat* blendJoints, const float lerp,
                                     const int* index, const int numJoints) {
	for (int i = 0; i < numJoints; i++) {
		const int j = index[i];
		// The only difference from BlendJoints: rotations use Lerp instead of Slerp, so the two
		// give somewhat different in-between rotations.
		joints[j].q.Lerp(joints[j].q, blendJoints[j].q, lerp);
		joints[j].t.Lerp(joints[j].t, blendJoints[j].t, lerp);
		joints[j].w = 0.0f;
	}
}

void kuSIMD_Generic::ConvertJointQuatsToJointMats(kuJointMat* jointMats, const kuJointQuat* jointQuats,
                                                  const int numJoints) {
	for (int i = 0; i < numJoints; i++) {
		const kuMat3 r = jointQuats[i].q.ToMat3();
		float* m = jointMats[i].mat;
		for (int row = 0; row < 3; row++) {
			for (int c = 0; c < 3; c++) {
				// The indexes are swapped because the joint matrix holds the transpose of kuMat3's
				// layout: r[1][0] lands in m[1].
				m[row * 4 + c] = r[c][row];
			}
			m[row * 4 + 3] = jointQuats[i].t[row];
		}
	}
}

void kuSIMD_Generic::ConvertJointMatsToJointQuats(kuJointQuat* jointQuats, const kuJointMat* jointMats,
                                                  const int numJoints) {
	for (int i = 0; i < numJoints; i++) {
		jointQuats[i] = jointMats[i].ToJointQuat();
	}
}

void kuSIMD_Generic::TransformJoints(kuJointMat* jointMats, const int* parents, const int firstJoint,
                                     const int lastJoint) {
	// Ascending order matters: a parent inside the range must have a lower number than its child,
	// so that it is already accumulated when the child reads it.
	for (int i = firstJoint; i <= lastJoint; i++) {
		const float* p = jointMats[parents[i]].mat;
		float* m = jointMats[i].mat;
		// The product is built aside because every row of it reads all three rows of m.
		float r[12];
		for (int row = 0; row < 3; row++) {
			for (int c = 0; c < 4; c++) {
				r[row * 4 + c] =
				    p[row * 4 + 0] * m[0 * 4 + c] + p[row * 4 + 1] * m[1 * 4 + c] + p[row * 4 + 2] * m[2 * 4 + c];
			}
			r[row * 4 + 3] += p[row * 4 + 3];
		}
		memcpy(m, r, sizeof(r));
	}
}

void kuSIMD_Generic::UntransformJoints(kuJointMat* jointMats, const int* parents, const int firstJoint,
                                       const int lastJoint) {
	// Descending order keeps each parent accumulated until its children are done. In a chain 0, 1,
	// 2, joint 2 is undone against joint 1 before joint 1 itself changes.
	for (int i = lastJoint; i >= firstJoint; i--) {
		const float* p = jointMats[parents[i]].mat;
		float* m = jointMats[i].mat;
		const float d[3] = {m[3] - p[3], m[7] - p[7], m[11] - p[11]};
		float r[12];
		// Reading p by column applies its transpose, which equals the inverse only while the
		// parent's 3x3 part is a pure rotation.
		for (int row = 0; row < 3; row++) {
			for (int c = 0; c < 3; c++) {
				r[row * 4 + c] =
				    p[0 * 4 + row] * m[0 * 4 + c] + p[1 * 4 + row] * m[1 * 4 + c] + p[2 * 4 + row] * m[2 * 4 + c];
			}
			r[row * 4 + 3] = p[0 * 4 + row] * d[0] + p[1 * 4 + row] * d[1] + p[2 * 4 + row] * d[2];
		}
		memcpy(m, r, sizeof(r));
	}
}
