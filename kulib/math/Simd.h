#ifndef KULIB_MATH_SIMD_H
#define KULIB_MATH_SIMD_H

// The processor interface for hot loops over vectors, vertices and joints,
// reached through SIMDProcessor. Processors hold no mutable state after
// selection, so any thread may call them at once. Counts of 0 or less do
// nothing (MinMax then returns its start values).

#include <cstdint>

#include "kulib/math/Vector.h"

class kuDrawVert;
class kuJointQuat;
class kuJointMat;
class kuCmdArgs;

class kuSIMDProcessor {
public:
	int cpuFeatures = 0;  // the feature bits the processor was chosen for

	virtual const char* GetName() const = 0;

	// Bounds start at min = INFINITY and max = -INFINITY per component.
	virtual void MinMax(float& min, float& max, const float* src, const int count) = 0;
	virtual void MinMax(kuVec2& min, kuVec2& max, const kuVec2* src, const int count) = 0;
	virtual void MinMax(kuVec3& min, kuVec3& max, const kuVec3* src, const int count) = 0;
	// Vertex positions.
	virtual void MinMax(kuVec3& min, kuVec3& max, const kuDrawVert* src, const int count) = 0;
	// The positions of the vertices the indexes name, in index order.
	virtual void MinMax(kuVec3& min, kuVec3& max, const kuDrawVert* src, const uint16_t* indexes, const int count) = 0;

	// Regions must not overlap.
	virtual void Memcpy(void* dst, const void* src, const int count) = 0;
	// Fills with the low byte of val.
	virtual void Memset(void* dst, const int val, const int count) = 0;

	// For each listed joint: rotation slerped and translation lerped towards the blend joint; w set to 0.
	virtual void BlendJoints(kuJointQuat* joints, const kuJointQuat* blendJoints, const float lerp, const int* index,
	                         const int numJoints) = 0;
	// As BlendJoints with a normalised linear rotation blend.
	virtual void BlendJointsFast(kuJointQuat* joints, const kuJointQuat* blendJoints, const float lerp,
	                             const int* index, const int numJoints) = 0;
	// The rotation is stored transposed in columns 0-2, the translation in column 3.
	virtual void ConvertJointQuatsToJointMats(kuJointMat* jointMats, const kuJointQuat* jointQuats,
	                                          const int numJoints) = 0;
	virtual void ConvertJointMatsToJointQuats(kuJointQuat* jointQuats, const kuJointMat* jointMats,
	                                          const int numJoints) = 0;
	// Local to model space, first to last joint; parents must come before their children.
	virtual void TransformJoints(kuJointMat* jointMats, const int* parents, const int firstJoint,
	                             const int lastJoint) = 0;
	// Model to local space, last to first joint; parent rotations must be orthonormal.
	virtual void UntransformJoints(kuJointMat* jointMats, const int* parents, const int firstJoint,
	                               const int lastJoint) = 0;
};

// The active processor. Outside Init .. Shutdown it is a static generic processor, so that early
// and late heap clears still work.
extern kuSIMDProcessor* SIMDProcessor;

class kuSIMD {
public:
	// Main thread, during the library start-up: makes the generic processor active.
	static void Init();
	// Main thread. Chooses the processor for this machine (always the generic one here) and
	// switches the flush-to-zero and denormals-are-zero modes the processor supports.
	static void InitProcessor(const char* module, bool forceGeneric);
	static void Shutdown();
	// The "testSIMD" command: every operation against the generic processor, with timings.
	static void Test_f(const kuCmdArgs& args);

	static kuSIMDProcessor* generic;
	static kuSIMDProcessor* processor;  // null until InitProcessor
};

#endif
