/*
 * Declares a processor that overrides the kuSIMDProcessor operations and adds no data members, so
 * a call's result depends only on its arguments.
 */
#ifndef KULIB_MATH_SIMD_GENERIC_H
#define KULIB_MATH_SIMD_GENERIC_H

// The plain-loop processor, "generic code": the reference every other
// processor is tested against.

#include "kulib/math/Simd.h"

class kuSIMD_Generic : public kuSIMDProcessor {
public:
	const char* GetName() const override;

	void MinMax(float& min, float& max, const float* src, const int count) override;
	void MinMax(kuVec2& min, kuVec2& max, const kuVec2* src, const int count) override;
	void MinMax(kuVec3& min, kuVec3& max, const kuVec3* src, const int count) override;
	void MinMax(kuVec3& min, kuVec3& max, const kuDrawVert* src, const int count) override;
	// Each index must be a valid position in src, and count is the number of indexes, not of
	// vertices.
	void MinMax(kuVec3& min, kuVec3& max, const kuDrawVert* src, const uint16_t* indexes, const int count) override;

	void Memcpy(void* dst, const void* src, const int count) override;
	void Memset(void* dst, const int val, const int count) override;

	// numJoints is the length of index, which may be shorter than the skeleton; joints is both
	// input and output.
	void BlendJoints(kuJointQuat* joints, const kuJointQuat* blendJoints, const float lerp, const int* index,
	                 const int numJoints) override;
	void BlendJointsFast(kuJointQuat* joints, const kuJointQuat* blendJoints, const float lerp, const int* index,
	                     const int numJoints) override;
	void ConvertJointQuatsToJointMats(kuJointMat* jointMats, const kuJointQuat* jointQuats,
	                                  const int numJoints) override;
	void ConvertJointMatsToJointQuats(kuJointQuat* jointQuats, const kuJointMat* jointMats,
	                                  const int numJoints) override;
	// Both ends of the range are included, and parents is looked up by joint number, not by offset
	// from firstJoint. UntransformJoints reverses this when given the same range and parents.
	void TransformJoints(kuJointMat* jointMats, const int* parents, const int firstJoint, const int lastJoint) override;
	void UntransformJoints(kuJointMat* jointMats, const int* parents, const int firstJoint,
	                       const int lastJoint) override;
};

#endif
