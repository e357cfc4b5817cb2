#ifndef GAME_PHYSICS_PHYSICS_H
#define GAME_PHYSICS_PHYSICS_H

// The physics interface every entity holds, through which it is placed,
// moved, bound, pushed, hit, put to rest and sent over the network. The order
// of the virtual operations is fixed. A part number selects one clip model or
// body of a physics object with several (-1 all of them); objects with one
// clip model ignore it.
//
// Here also the static form every entity keeps when it has no other physics.

#include "cm/CollisionModel.h"
#include "game/Class.h"
#include "kulib/Str.h"
#include "kulib/containers/List.h"
#include "kulib/geometry/Bounds.h"
#include "kulib/math/Matrix.h"
#include "kulib/math/Quat.h"
#include "kulib/math/Rotation.h"
#include "kulib/math/Vector.h"

class kuBitMsg;
class kuClipModel;
class kuEntity;

// What a physics object reports about one of its points.
struct impactInfo_s {
	float invMass;
	kuMat3 invInertiaTensor;  // world space
	kuVec3 position;          // relative to the centre of mass
	kuVec3 velocity;          // of the point
};

class kuPhysics : public kuClass {
public:
	ABSTRACT_PROTOTYPE(kuPhysics);

	// Forces holding this object let go of it.
	~kuPhysics() override;
	// Nothing of its own to save; subclasses write theirs after it.
	void Save(kuSaveGame* savefile) const {}
	void Restore(kuRestoreGame* savefile) {}

	virtual void SetSelf(kuEntity* e) = 0;
	// Takes ownership of the clip model of the part and links it for the owner; freeOld deletes the one it
	// replaces.
	virtual void SetClipModel(kuClipModel* model, float density, int id = 0, bool freeOld = true) = 0;
	// A new box trace model of the bounds (saved cache) as clip model 0, the old one deleted.
	void SetClipBox(const kuBounds& bounds, float density);
	virtual kuClipModel* GetClipModel(int id = 0) const = 0;
	virtual int GetNumClipModels() const = 0;
	virtual void SetMass(float mass, int id = -1) = 0;
	virtual float GetMass(int id = -1) const = 0;
	virtual void SetContents(int contents, int id = -1) = 0;
	virtual int GetContents(int id = -1) const = 0;
	virtual void SetClipMask(int mask, int id = -1) = 0;
	virtual int GetClipMask(int id = -1) const = 0;
	virtual const kuBounds& GetBounds(int id = -1) const = 0;
	virtual const kuBounds& GetAbsBounds(int id = -1) const = 0;

	// One step of timeStepMSec ending at endTimeMSec; true when the object moved.
	virtual bool Evaluate(int timeStepMSec, int endTimeMSec) = 0;
	virtual bool Interpolate(const float fraction) = 0;
	virtual void ResetInterpolationState(const kuVec3& origin, const kuMat3& axis) = 0;
	virtual void UpdateTime(int endTimeMSec) = 0;
	virtual int GetTime() const = 0;

	virtual void GetImpactInfo(const int id, const kuVec3& point, impactInfo_s* info) const = 0;
	virtual void ApplyImpulse(const int id, const kuVec3& point, const kuVec3& impulse) = 0;
	virtual void AddForce(const int id, const kuVec3& point, const kuVec3& force) = 0;
	virtual void Activate() = 0;
	virtual void PutToRest() = 0;
	virtual bool IsAtRest() const = 0;
	virtual int GetRestStartTime() const = 0;
	virtual bool IsPushable() const = 0;

	virtual void SaveState() = 0;
	virtual void RestoreState() = 0;

	virtual void SetOrigin(const kuVec3& newOrigin, int id = -1) = 0;
	virtual void SetAxis(const kuMat3& newAxis, int id = -1) = 0;
	virtual void Translate(const kuVec3& translation, int id = -1) = 0;
	virtual void Rotate(const kuRotation& rotation, int id = -1) = 0;
	virtual const kuVec3& GetOrigin(int id = 0) const = 0;
	virtual const kuMat3& GetAxis(int id = 0) const = 0;
	virtual void SetLinearVelocity(const kuVec3& newLinearVelocity, int id = 0) = 0;
	virtual void SetAngularVelocity(const kuVec3& newAngularVelocity, int id = 0) = 0;
	virtual const kuVec3& GetLinearVelocity(int id = 0) const = 0;
	virtual const kuVec3& GetAngularVelocity(int id = 0) const = 0;

	virtual void SetGravity(const kuVec3& newGravity) = 0;
	virtual const kuVec3& GetGravity() const = 0;
	virtual const kuVec3& GetGravityNormal() const = 0;

	// Against that clip model alone when one is given, else through the clip world passing the owner.
	virtual void ClipTranslation(trace_s& results, const kuVec3& translation, const kuClipModel* model) const = 0;
	virtual void ClipRotation(trace_s& results, const kuRotation& rotation, const kuClipModel* model) const = 0;
	virtual int ClipContents(const kuClipModel* model) const = 0;
	virtual void DisableClip() = 0;
	virtual void EnableClip() = 0;
	virtual void UnlinkClip() = 0;
	virtual void LinkClip() = 0;

	virtual bool EvaluateContacts() = 0;
	virtual int GetNumContacts() const = 0;
	virtual const contactInfo_t& GetContact(int num) const = 0;
	virtual void ClearContacts() = 0;
	virtual void AddContactEntity(kuEntity* e) = 0;
	virtual void RemoveContactEntity(kuEntity* e) = 0;
	virtual bool HasGroundContacts() const = 0;
	virtual bool IsGroundEntity(int entityNum) const = 0;
	virtual bool IsGroundClipModel(int entityNum, int id) const = 0;

	virtual void SetMaster(kuEntity* master, const bool orientated = true) = 0;
	virtual void SetPushed(int deltaTime) = 0;
	virtual const kuVec3& GetPushedLinearVelocity(const int id = 0) const = 0;
	virtual const kuVec3& GetPushedAngularVelocity(const int id = 0) const = 0;
	virtual const trace_s* GetBlockingInfo() const = 0;
	virtual kuEntity* GetBlockingEntity() const = 0;
	virtual int GetLinearEndTime() const = 0;
	virtual int GetAngularEndTime() const = 0;

	virtual void WriteToSnapshot(kuBitMsg& msg) const = 0;
	virtual void ReadFromSnapshot(const kuBitMsg& msg) = 0;

	// Moves a time in ms up to the start of the next game tick.
	static int SnapTimeToPhysicsFrame(int t);

protected:
	// The contents touching clipModel where it stands, against model alone when one is given.
	static int ClipModelContents(const kuClipModel* clipModel, const kuClipModel* model);
};

// The pose of a static physics object. While bound the local pose is in the master's frame (the axis
// relative to the master's only when orientated); otherwise it copies the world pose.
struct staticPState_s {
	kuVec3 origin;
	kuMat3 axis;
	kuVec3 localOrigin;
	kuMat3 localAxis;
};

// The pose as snapshots carry and interpolate it.
struct staticInterpolatePState_t {
	kuVec3 origin;
	kuQuat axis;
	kuVec3 localOrigin;
	kuQuat localAxis;
};

staticInterpolatePState_t ConvertPStateToInterpolateState(const staticPState_s& state);
// Twelve raw 32-bit floats. A value that is not finite keeps the fallback's, a quaternion comes back
// normalised and positions are held to the clip world's bounds and a margin, so that no snapshot can
// place a model everywhere at once.
staticInterpolatePState_t ReadStaticInterpolatePStateFromSnapshot(const kuBitMsg& msg,
                                                                  const staticInterpolatePState_t& fallback);
staticPState_s InterpolateStaticPState(const staticInterpolatePState_t& previous, const staticInterpolatePState_t& next,
                                       float fraction);

// Physics of an entity that does not move by itself: one optional clip model at its origin and axis,
// following its master while bound.
class kuPhysics_Static : public kuPhysics {
public:
	CLASS_PROTOTYPE(kuPhysics_Static);

	kuPhysics_Static();
	~kuPhysics_Static() override;
	kuPhysics_Static(const kuPhysics_Static&) = delete;
	kuPhysics_Static& operator=(const kuPhysics_Static&) = delete;

	void Save(kuSaveGame* savefile) const;
	void Restore(kuRestoreGame* savefile);

	void SetSelf(kuEntity* e) override { self = e; }
	void SetClipModel(kuClipModel* model, float density, int id = 0, bool freeOld = true) override;
	// Its own clip model, or the clip world's default one.
	kuClipModel* GetClipModel(int id = 0) const override;
	int GetNumClipModels() const override { return clipModel != nullptr ? 1 : 0; }
	void SetMass(float mass, int id = -1) override {}
	float GetMass(int id = -1) const override { return 0.0f; }
	void SetContents(int contents, int id = -1) override;
	int GetContents(int id = -1) const override;
	void SetClipMask(int mask, int id = -1) override {}
	int GetClipMask(int id = -1) const override { return 0; }
	const kuBounds& GetBounds(int id = -1) const override;
	const kuBounds& GetAbsBounds(int id = -1) const override;

	// Follows the master while bound; true when that moved it.
	bool Evaluate(int timeStepMSec, int endTimeMSec) override;
	bool Interpolate(const float fraction) override;
	void ResetInterpolationState(const kuVec3& origin, const kuMat3& axis) override {}
	void UpdateTime(int endTimeMSec) override {}
	int GetTime() const override { return 0; }

	void GetImpactInfo(const int id, const kuVec3& point, impactInfo_s* info) const override;
	void ApplyImpulse(const int id, const kuVec3& point, const kuVec3& impulse) override {}
	void AddForce(const int id, const kuVec3& point, const kuVec3& force) override {}
	void Activate() override {}
	void PutToRest() override {}
	bool IsAtRest() const override { return true; }
	int GetRestStartTime() const override { return 0; }
	bool IsPushable() const override { return false; }

	void SaveState() override {}
	void RestoreState() override {}

	// Placing resets both interpolation states to the new pose; moving by Translate or Rotate does not.
	void SetOrigin(const kuVec3& newOrigin, int id = -1) override;
	void SetAxis(const kuMat3& newAxis, int id = -1) override;
	void Translate(const kuVec3& translation, int id = -1) override;
	void Rotate(const kuRotation& rotation, int id = -1) override;
	const kuVec3& GetOrigin(int id = 0) const override;
	const kuMat3& GetAxis(int id = 0) const override;
	void SetLinearVelocity(const kuVec3& newLinearVelocity, int id = 0) override {}
	void SetAngularVelocity(const kuVec3& newAngularVelocity, int id = 0) override {}
	const kuVec3& GetLinearVelocity(int id = 0) const override { return vec3_origin; }
	const kuVec3& GetAngularVelocity(int id = 0) const override { return vec3_origin; }

	void SetGravity(const kuVec3& newGravity) override {}
	// (0, 0, -g_gravity) as the variable was at the first call.
	const kuVec3& GetGravity() const override;
	const kuVec3& GetGravityNormal() const override;

	void ClipTranslation(trace_s& results, const kuVec3& translation, const kuClipModel* model) const override;
	void ClipRotation(trace_s& results, const kuRotation& rotation, const kuClipModel* model) const override;
	int ClipContents(const kuClipModel* model) const override;
	void DisableClip() override;
	void EnableClip() override;
	void UnlinkClip() override;
	void LinkClip() override;

	bool EvaluateContacts() override { return false; }
	int GetNumContacts() const override { return 0; }
	const contactInfo_t& GetContact(int num) const override;
	void ClearContacts() override {}
	void AddContactEntity(kuEntity* e) override {}
	void RemoveContactEntity(kuEntity* e) override {}
	bool HasGroundContacts() const override { return false; }
	bool IsGroundEntity(int entityNum) const override { return false; }
	bool IsGroundClipModel(int entityNum, int id) const override { return false; }

	// Binding takes the local pose in the owner's master frame; binding again changes nothing, unbinding
	// leaves the object where it is.
	void SetMaster(kuEntity* master, const bool orientated = true) override;
	void SetPushed(int deltaTime) override {}
	const kuVec3& GetPushedLinearVelocity(const int id = 0) const override { return vec3_origin; }
	const kuVec3& GetPushedAngularVelocity(const int id = 0) const override { return vec3_origin; }
	const trace_s* GetBlockingInfo() const override { return nullptr; }
	kuEntity* GetBlockingEntity() const override { return nullptr; }
	int GetLinearEndTime() const override { return 0; }
	int GetAngularEndTime() const override { return 0; }

	// 384 bits: origin, compressed axis, local origin and compressed local axis as offsets from them.
	void WriteToSnapshot(kuBitMsg& msg) const override;
	// The latest state moves to previous; the pose in use waits for Interpolate.
	void ReadFromSnapshot(const kuBitMsg& msg) override;

	bool IsBoundToMaster() const { return hasMaster; }
	bool IsOrientated() const { return isOrientated; }
	const staticPState_s& GetCurrentState() const { return current; }
	const staticInterpolatePState_t& GetPreviousSnapshotState() const { return previous; }
	const staticInterpolatePState_t& GetNextSnapshotState() const { return next; }

protected:
	kuEntity* self;
	staticPState_s current;
	kuClipModel* clipModel;  // owned; none without one
	staticInterpolatePState_t previous;
	staticInterpolatePState_t next;
	bool hasMaster;
	bool isOrientated;

private:
	void Link();
	// The owner's master frame: origin and axis, or the world's without one.
	void MasterPosition(kuVec3& masterOrigin, kuMat3& masterAxis) const;
	void ResetSnapshotStates();
};

#endif
