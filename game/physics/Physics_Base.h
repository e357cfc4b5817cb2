#ifndef GAME_PHYSICS_PHYSICS_BASE_H
#define GAME_PHYSICS_PHYSICS_BASE_H

// The base of the physics that move by themselves: the owner, the clip mask,
// gravity, the contacts of the last contact evaluation and the entities that
// touch the object and wake when it moves. Every other operation of the
// interface has a neutral answer, so that a subclass overrides only what it
// supports.

#include "game/Entity.h"
#include "game/physics/Physics.h"

class kuPhysics_Base : public kuPhysics {
public:
	CLASS_PROTOTYPE(kuPhysics_Base);

	kuPhysics_Base();
	~kuPhysics_Base() override;
	kuPhysics_Base(const kuPhysics_Base&) = delete;
	kuPhysics_Base& operator=(const kuPhysics_Base&) = delete;

	// The counts read back are held to their limits and the bytes the save still holds.
	void Save(kuSaveGame* savefile) const;
	void Restore(kuRestoreGame* savefile);

	// A restore reads at most this many contacts and contact entities.
	static const int MAX_SAVED_CONTACTS = 4096;
	static const int MAX_GROUND_CONTACTS = 10;  // added per AddGroundContacts

	void SetSelf(kuEntity* e) override { self = e; }
	// The clip model is neither kept nor deleted.
	void SetClipModel(kuClipModel* model, float density, int id = 0, bool freeOld = true) override {}
	kuClipModel* GetClipModel(int id = 0) const override { return nullptr; }
	int GetNumClipModels() const override { return 0; }
	void SetMass(float mass, int id = -1) override {}
	float GetMass(int id = -1) const override { return 0.0f; }
	void SetContents(int contents, int id = -1) override {}
	int GetContents(int id = -1) const override { return 0; }
	void SetClipMask(int mask, int id = -1) override { clipMask = mask; }
	int GetClipMask(int id = -1) const override { return clipMask; }
	const kuBounds& GetBounds(int id = -1) const override { return bounds_zero; }
	const kuBounds& GetAbsBounds(int id = -1) const override { return bounds_zero; }

	bool Evaluate(int timeStepMSec, int endTimeMSec) override { return false; }
	bool Interpolate(const float fraction) override { return false; }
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
	bool IsPushable() const override { return true; }

	void SaveState() override {}
	void RestoreState() override {}

	void SetOrigin(const kuVec3& newOrigin, int id = -1) override {}
	void SetAxis(const kuMat3& newAxis, int id = -1) override {}
	void Translate(const kuVec3& translation, int id = -1) override {}
	void Rotate(const kuRotation& rotation, int id = -1) override {}
	const kuVec3& GetOrigin(int id = 0) const override { return vec3_origin; }
	const kuMat3& GetAxis(int id = 0) const override { return mat3_identity; }
	void SetLinearVelocity(const kuVec3& newLinearVelocity, int id = 0) override {}
	void SetAngularVelocity(const kuVec3& newAngularVelocity, int id = 0) override {}
	const kuVec3& GetLinearVelocity(int id = 0) const override { return vec3_origin; }
	const kuVec3& GetAngularVelocity(int id = 0) const override { return vec3_origin; }

	// The normal is the vector scaled to length 1, zero for a zero vector.
	void SetGravity(const kuVec3& newGravity) override;
	const kuVec3& GetGravity() const override { return gravityVector; }
	const kuVec3& GetGravityNormal() const override { return gravityNormal; }

	// Blocked at the start: every field zero.
	void ClipTranslation(trace_s& results, const kuVec3& translation, const kuClipModel* model) const override;
	void ClipRotation(trace_s& results, const kuRotation& rotation, const kuClipModel* model) const override;
	int ClipContents(const kuClipModel* model) const override { return 0; }
	void DisableClip() override {}
	void EnableClip() override {}
	void UnlinkClip() override {}
	void LinkClip() override {}

	bool EvaluateContacts() override { return false; }
	int GetNumContacts() const override { return contacts.Num(); }
	const contactInfo_t& GetContact(int num) const override { return contacts[num]; }
	// Each contact's entity forgets this object as touching it; the count drops to 0.
	void ClearContacts() override;
	// Both walk the whole list, or up to the entry removed, dropping entities that are gone.
	void AddContactEntity(kuEntity* e) override;
	void RemoveContactEntity(kuEntity* e) override;
	// A contact is on the ground when its normal leans against gravity at all.
	bool HasGroundContacts() const override;
	bool IsGroundEntity(int entityNum) const override;
	bool IsGroundClipModel(int entityNum, int id) const override;

	void SetMaster(kuEntity* master, const bool orientated = true) override {}
	void SetPushed(int deltaTime) override {}
	const kuVec3& GetPushedLinearVelocity(const int id = 0) const override { return vec3_origin; }
	const kuVec3& GetPushedAngularVelocity(const int id = 0) const override { return vec3_origin; }
	const trace_s* GetBlockingInfo() const override { return nullptr; }
	kuEntity* GetBlockingEntity() const override { return nullptr; }
	int GetLinearEndTime() const override { return 0; }
	int GetAngularEndTime() const override { return 0; }

	void WriteToSnapshot(kuBitMsg& msg) const override {}
	void ReadFromSnapshot(const kuBitMsg& msg) override {}

	// The contacts along gravity of the clip model where it lies, at most MAX_GROUND_CONTACTS more.
	void AddGroundContacts(const kuClipModel* clipModel);
	// Every other entity this object touches learns it is touched.
	void AddContactEntitiesForContacts();
	// Wakes what lies on or touches this object, when it starts to move.
	void ActivateContactEntities();
	// Apart from the clip world widened by 128 on some axis.
	bool IsOutsideWorld() const;
	// Into the game's render world: the linear velocity times linearScale as a red arrow of at most 10
	// units, the angular velocity as a blue arc of at least 60 and at most 360 degrees around the axis.
	void DrawVelocity(int id, float linearScale, float angularScale) const;

	int GetNumContactEntities() const { return contactEntities.Num(); }
	kuEntity* GetContactEntity(int index) const { return contactEntities[index].GetEntity(); }

protected:
	kuEntity* self;
	int clipMask;
	kuVec3 gravityVector;
	kuVec3 gravityNormal;
	kuList<contactInfo_t> contacts;
	kuList<kuEntityPtr<kuEntity>> contactEntities;
};

#endif
