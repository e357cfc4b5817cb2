#ifndef GAME_ANIM_IK_H
#define GAME_ANIM_IK_H

// Inverse kinematics: after the animation was sampled, feet are set on the floor under them and hands stop at
// walls, written as world-override joint modifications of the owner's animator. Game thread only.

#include "game/anim/Anim_Blend.h"
#include "kulib/math/Matrix.h"
#include "kulib/math/Vector.h"

class kuClipModel;
class kuEntity;
class kuRestoreGame;
class kuSaveGame;

// Binds a solver to an entity, its animator and the reference-pose animation the bones are measured in.
class kuIK {
public:
	kuIK();
	virtual ~kuIK();
	kuIK(const kuIK&) = delete;
	kuIK& operator=(const kuIK&) = delete;

	void Save(kuSaveGame* savefile) const;
	void Restore(kuRestoreGame* savefile);

	bool IsInitialized() const;
	// Does not set the initialised flag; the solvers do.
	virtual bool Init(kuEntity* self, const char* anim, const kuVec3& modelOffset);
	virtual void Evaluate() {}
	virtual void ClearJointMods() { ik_activate = false; }

	// Places the middle joint of a two-bone chain from start to end, bending towards dir; false, with the joint
	// halfway, when the chain cannot reach.
	static bool SolveTwoBones(const kuVec3& startPos, const kuVec3& endPos, const kuVec3& dir, float len0, float len1,
	                          kuVec3& jointPos);
	// The bone's frame: row 0 along the bone, row 1 towards dir; the bone's length.
	static float GetBoneAxis(const kuVec3& startPos, const kuVec3& endPos, const kuVec3& dir, kuMat3& axis);

	bool Applied() const { return ik_activate; }
	int ModifiedAnim() const { return modifiedAnim; }

protected:
	bool initialized;
	bool ik_activate;
	kuEntity* self;
	kuAnimator* animator;
	int modifiedAnim;
	kuVec3 modelOffset;
};

// Foot placement for up to eight legs with a smoothing history of ankle and waist heights.
class kuIK_Walk : public kuIK {
public:
	static const int MAX_LEGS = 8;

	kuIK_Walk();
	~kuIK_Walk() override;

	void Save(kuSaveGame* savefile) const;
	void Restore(kuRestoreGame* savefile);

	bool Init(kuEntity* self, const char* anim, const kuVec3& modelOffset) override;
	void Evaluate() override;
	void ClearJointMods() override;

	void EnableAll();
	void DisableAll();
	// Legs that do not exist are ignored.
	void EnableLeg(int num);
	void DisableLeg(int num);

	int NumLegs() const { return numLegs; }
	int EnabledLegs() const { return enabledLegs; }
	int PivotFoot() const { return pivotFoot; }
	const kuVec3& PivotPos() const { return pivotPos; }
	bool OldHeightsValid() const { return oldHeightsValid; }
	// The ankle's target height along the up direction at the last evaluation.
	float OldAnkleHeight(int leg) const { return oldAnkleHeights[leg]; }
	const kuVec3& WaistOffset() const { return waistOffset; }
	const kuClipModel* FootModel() const { return footModel; }

private:
	kuClipModel* footModel;

	int numLegs;
	int enabledLegs;
	jointHandle_t footJoints[MAX_LEGS];
	jointHandle_t ankleJoints[MAX_LEGS];
	jointHandle_t kneeJoints[MAX_LEGS];
	jointHandle_t hipJoints[MAX_LEGS];
	jointHandle_t dirJoints[MAX_LEGS];
	jointHandle_t waistJoint;

	kuVec3 hipForward[MAX_LEGS];
	kuVec3 kneeForward[MAX_LEGS];

	float upperLegLength[MAX_LEGS];
	float lowerLegLength[MAX_LEGS];

	kuMat3 upperLegToHipJoint[MAX_LEGS];
	kuMat3 lowerLegToKneeJoint[MAX_LEGS];

	float smoothing;
	float waistSmoothing;
	float footShift;
	float waistShift;
	float minWaistFloorDist;
	float minWaistAnkleDist;
	float footUpTrace;
	float footDownTrace;
	bool tiltWaist;
	bool usePivot;

	int pivotFoot;
	float pivotYaw;
	kuVec3 pivotPos;
	bool oldHeightsValid;
	float oldWaistHeight;
	float oldAnkleHeights[MAX_LEGS];
	kuVec3 waistOffset;
};

// Arms for up to two hands: each hand stops at the first solid surface between shoulder and animated hand.
class kuIK_Reach : public kuIK {
public:
	static const int MAX_ARMS = 2;

	kuIK_Reach();
	~kuIK_Reach() override;

	void Save(kuSaveGame* savefile) const;
	void Restore(kuRestoreGame* savefile);

	bool Init(kuEntity* self, const char* anim, const kuVec3& modelOffset) override;
	void Evaluate() override;
	void ClearJointMods() override;

	int NumArms() const { return numArms; }
	int EnabledArms() const { return enabledArms; }

private:
	int numArms;
	int enabledArms;
	jointHandle_t handJoints[MAX_ARMS];
	jointHandle_t elbowJoints[MAX_ARMS];
	jointHandle_t shoulderJoints[MAX_ARMS];
	jointHandle_t dirJoints[MAX_ARMS];

	kuVec3 shoulderForward[MAX_ARMS];
	kuVec3 elbowForward[MAX_ARMS];

	float upperArmLength[MAX_ARMS];
	float lowerArmLength[MAX_ARMS];

	kuMat3 upperArmToShoulderJoint[MAX_ARMS];
	kuMat3 lowerArmToElbowJoint[MAX_ARMS];
};

// Test hook: the floor and waist traces walking IK made since the last reset.
extern int ik_numTraces;

#endif
