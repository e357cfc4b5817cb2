#ifndef GAME_PHYSICS_PHYSICS_STATICMULTI_H
#define GAME_PHYSICS_PHYSICS_STATICMULTI_H

// Static physics of an entity made of separate pieces (glass shards), each
// part with its own pose and optional clip model, linked for the owner with
// the part number as identifier. Parts never move by themselves; bound, they
// follow the master, and on a client they take their poses from snapshots.
// Wherever a part number is checked the bound is the count of clip models.

#include <algorithm>

#include "game/physics/Physics.h"
#include "kulib/Heap.h"

class kuPhysics_StaticMulti : public kuPhysics {
public:
	CLASS_PROTOTYPE(kuPhysics_StaticMulti);

	// One part at the origin without a clip model.
	kuPhysics_StaticMulti();
	// Gives the owner back its default physics, leaves every force and deletes the clip models.
	~kuPhysics_StaticMulti() override;
	kuPhysics_StaticMulti(const kuPhysics_StaticMulti&) = delete;
	kuPhysics_StaticMulti& operator=(const kuPhysics_StaticMulti&) = delete;

	void Save(kuSaveGame* savefile) const;
	// Counts past what the save still holds and values that are not numbers are the reader's error.
	void Restore(kuRestoreGame* savefile);

	void SetSelf(kuEntity* e) override { self = e; }
	// Grows the parts up to id and trims empty trailing ones (part 0 stays); the snapshot states follow.
	void SetClipModel(kuClipModel* model, float density, int id = 0, bool freeOld = true) override;
	// What SetClipModel (freeing the old one), then SetOrigin and SetAxis of part id leave, with the clip model
	// linked once, at its pose, where the three calls linked it three times; the part's snapshot states are its
	// new pose's conversion. Virtual as SetClipModel is, so that a subclass sees each clip model it is given.
	virtual void PlaceClipModel(kuClipModel* model, int id, const kuVec3& newOrigin, const kuMat3& newAxis);
	// Room for parts below num in every part list, so that setting a clip model or a pose below it allocates
	// nothing: a caller that hands over a clip model it would lose to a failed allocation reserves first.
	void ReserveParts(int num);
	// The clip world's default one for a part without one.
	kuClipModel* GetClipModel(int id = 0) const override;
	int GetNumClipModels() const override { return clipModels.Num(); }
	void SetMass(float mass, int id = -1) override {}
	float GetMass(int id = -1) const override { return 0.0f; }
	void SetContents(int contents, int id = -1) override;
	int GetContents(int id = -1) const override;
	void SetClipMask(int mask, int id = -1) override {}
	int GetClipMask(int id = -1) const override { return 0; }
	// -1: the union of the parts, relative to the first present clip model's origin.
	const kuBounds& GetBounds(int id = -1) const override;
	const kuBounds& GetAbsBounds(int id = -1) const override;

	// Bound: every part follows the master, and the answer is true.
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

	// -1 moves and turns every part as one body about the first part.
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
	const kuVec3& GetGravity() const override;
	const kuVec3& GetGravityNormal() const override;

	// Not supported: an all-zero trace and a warning.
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

	void SetMaster(kuEntity* master, const bool orientated = true) override;
	void SetPushed(int deltaTime) override {}
	const kuVec3& GetPushedLinearVelocity(const int id = 0) const override { return vec3_origin; }
	const kuVec3& GetPushedAngularVelocity(const int id = 0) const override { return vec3_origin; }
	const trace_s* GetBlockingInfo() const override { return nullptr; }
	kuEntity* GetBlockingEntity() const override { return nullptr; }
	int GetLinearEndTime() const override { return 0; }
	int GetAngularEndTime() const override { return 0; }

	// An 8-bit part count, then the twelve raw floats of each part's state.
	void WriteToSnapshot(kuBitMsg& msg) const override;
	// The latest states move to previous; the poses in use wait for Interpolate.
	void ReadFromSnapshot(const kuBitMsg& msg) override;

	// Drops the part; later parts move down one number.
	void RemoveIndex(int id, bool freeClipModel = true);

	bool IsBoundToMaster() const { return hasMaster; }
	int GetNumParts() const { return current.Num(); }
	const staticPState_s& GetPartState(int id) const { return current[id]; }
	int GetNumSnapshotStates() const { return next.Num(); }
	const staticInterpolatePState_t& GetPreviousState(int id) const { return previous[id]; }
	const staticInterpolatePState_t& GetNextState(int id) const { return next[id]; }

private:
	kuEntity* self;
	kuList<staticPState_s, TAG_PHYSICS_LIST> current;
	kuList<kuClipModel*, TAG_PHYSICS_LIST> clipModels;  // owned; an entry may be none
	kuList<staticInterpolatePState_t, TAG_PHYSICS_LIST> previous;
	kuList<staticInterpolatePState_t, TAG_PHYSICS_LIST> next;
	bool hasMaster;
	bool isOrientated;
	// The leading parts whose previous and next states are still the conversion of their current state:
	// SetClipModel converts only the parts past them, where converting all of them made a pane's fracture
	// quadratic. Whatever changes a part's state or the snapshot states lowers it.
	int convertedParts;

	bool InRange(int id) const { return id >= 0 && id < clipModels.Num(); }
	void LinkPart(int id);
	// Grows the parts up to id and puts model in part id, deleting the one it held when freeOld is set.
	void TakeClipModel(kuClipModel* model, int id, bool freeOld);
	// Trims empty trailing parts (part 0 stays) and converts the snapshot states of the parts not converted.
	void TrimAndConvert();
	void MasterPosition(kuVec3& masterOrigin, kuMat3& masterAxis) const;
	// Part id (every part for -1) no longer has its conversion in the snapshot states.
	void StatesChanged(int id) { convertedParts = std::min(convertedParts, std::max(id, 0)); }
};

#endif
