#ifndef GAME_ANIM_AF_H
#define GAME_ANIM_AF_H

// The articulated figure of an animated entity: rigid bodies and constraints built from a figure
// declaration over the entity's skeleton, each body tied to a joint. Inactive, the bodies follow the
// animation; active, the figure is the entity's physics and drives the skeleton through the animator's
// figure pose. Not a game class: entities embed it. Game thread only.

#include "game/anim/Anim_Blend.h"
#include "game/physics/Physics_AF.h"
#include "kulib/Dict.h"
#include "kulib/Str.h"
#include "kulib/containers/List.h"

class kuClipModel;
class kuEntity;
class kuDeclAF_Body;
class kuDeclAF_Constraint;
class kuJointMat;
struct impactInfo_s;

// The figure's joint tables.
const memTag_t TAG_AF = static_cast<memTag_t>(62);

// One body and the joint it drives, with the body's pose in the joint's frame of the reference pose.
struct afBodyJoint_t {
	int bodyId;
	jointHandle_t jointHandle;
	AFJointModType_t jointMod;
	kuVec3 jointBodyOrigin;
	kuMat3 jointBodyAxis;
};

// A clip model of another entity touched by a body of the figure.
struct afTouch_s {
	kuEntity* touchedEnt;
	kuClipModel* touchedClipModel;
	kuAFBody* touchedByBody;
};

// The callback the declaration resolves its joint-relative vectors with; the model is the animator.
bool GetJointTransform(void* model, const kuJointMat* frame, const char* jointName, kuVec3& origin, kuMat3& axis);

class kuAF {
public:
	kuAF();
	~kuAF();
	kuAF(const kuAF&) = delete;
	kuAF& operator=(const kuAF&) = delete;

	void Save(kuSaveGame* savefile) const;
	void Restore(kuRestoreGame* savefile);

	void SetAnimator(kuAnimator* a) { animator = a; }
	// Builds or rebuilds the figure; every fault is a warning and false, the loaded state kept.
	bool Load(kuEntity* ent, const char* fileName);
	bool IsLoaded() const { return isLoaded && self != nullptr; }
	bool IsActive() const { return isActive; }
	bool IsBound() const { return isBound; }
	const char* GetName() const { return name.c_str(); }
	kuPhysics_AF* GetPhysics() { return &physicsObj; }
	const kuPhysics_AF* GetPhysics() const { return &physicsObj; }
	const kuList<afBodyJoint_t, TAG_AF>& GetJointLinks() const { return jointMods; }
	const kuList<int, TAG_AF>& GetJointBodies() const { return jointBody; }
	int GetModifiedAnim() const { return modifiedAnim; }

	void Start();
	void StartFromCurrentPose(int inheritVelocityTime);
	void Stop();
	void Rest();

	void SetupPose(kuEntity* ent, int time);
	void ChangePose(kuEntity* ent, int time);
	// True when the animator's figure pose was rebuilt; a figure at rest since the last call costs nothing.
	bool UpdateAnimation();
	kuBounds GetBounds() const;

	void AddBindConstraints();
	void RemoveBindConstraints();

	void SaveState(kuDict& args) const;
	// Only complete, finite poses are applied; the others warn.
	void LoadState(const kuDict& args);

	bool TestSolid() const;
	int EntitiesTouchingAF(afTouch_s touchList[4096]) const;
	void SetConstraintPosition(const char* name, const kuVec3& pos);

	void GetImpactInfo(kuEntity* ent, int id, const kuVec3& point, impactInfo_s* info);
	void ApplyImpulse(kuEntity* ent, int id, const kuVec3& point, const kuVec3& impulse);
	void AddForce(kuEntity* ent, int id, const kuVec3& point, const kuVec3& force);
	int BodyForClipModelId(int id) const;
	void GetPhysicsToVisualTransform(kuVec3& origin, kuMat3& axis) const;

private:
	kuStr name;
	kuPhysics_AF physicsObj;
	kuEntity* self;
	kuAnimator* animator;
	int modifiedAnim;
	kuVec3 baseOrigin;
	kuMat3 baseAxis;
	kuList<afBodyJoint_t, TAG_AF> jointMods;
	kuList<int, TAG_AF> jointBody;
	int poseTime;
	int restStartTime;
	bool isLoaded;
	bool isActive;
	bool isBound;

	bool LoadBody(const kuDeclAF_Body* fb, const kuJointMat* joints);
	bool LoadConstraint(const kuDeclAF_Constraint* fc);
	void AddBody(kuAFBody* body, const kuJointMat* joints, const char* jointName, AFJointModType_t mod);
	void SetBase(kuAFBody* body, const kuJointMat* joints);
	// Where the owner's model stands so that body 0 sits where it sat in the reference pose.
	void GetRenderFrame(kuVec3& origin, kuMat3& axis) const;
	// The constraint's name from a "bindConstraint " key.
	static kuStr BindName(const char* key);
	const char* OwnerOrigin() const;
	// The entity's animation and frame to pose the bodies from, when they need posing at this time.
	bool PoseSource(kuEntity* ent, int time, kuAnimator*& entAnimator, const renderEntity_s*& renderEntity) const;
};

#endif
