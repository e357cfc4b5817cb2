#ifndef GAME_PHYSICS_PHYSICS_RIGIDBODY_H
#define GAME_PHYSICS_PHYSICS_RIGIDBODY_H

// One free body with one clip model: explicit Euler integration of its momenta,
// traced motion, an impulse shared with what it hits, contact friction and a
// rest test that takes the owner off the physics think list until something
// wakes it. While bound it follows its master and does not simulate.

#include "game/physics/Physics_Base.h"
#include "kulib/math/Ode.h"

struct rigidBodyPState_s {
	int atRest;  // game time the body came to rest; -1 while it moves
	float lastTimeStep;
	kuVec3 localOrigin;
	kuMat3 localAxis;
	kuVec6 pushVelocity;
	kuVec3 externalForce;
	kuVec3 externalTorque;
	// The integrator's 18 floats: position, orientation row by row, linear and angular momentum.
	kuVec3 position;
	kuMat3 orientation;
	kuVec3 linearMomentum;
	kuVec3 angularMomentum;
};

class kuPhysics_RigidBody : public kuPhysics_Base {
public:
	CLASS_PROTOTYPE(kuPhysics_RigidBody);

	kuPhysics_RigidBody();
	~kuPhysics_RigidBody() override;

	void Save(kuSaveGame* savefile) const;
	void Restore(kuRestoreGame* savefile);

	// Takes the model, links it and computes the mass properties.
	void SetClipModel(kuClipModel* model, float density, int id = 0, bool freeOld = true) override;
	kuClipModel* GetClipModel(int id = 0) const override { return clipModel; }
	int GetNumClipModels() const override { return 1; }
	// A mass that is not above zero is refused: it would divide by zero.
	void SetMass(float mass, int id = -1) override;
	float GetMass(int id = -1) const override { return mass; }
	void SetContents(int contents, int id = -1) override;
	int GetContents(int id = -1) const override;
	const kuBounds& GetBounds(int id = -1) const override;
	const kuBounds& GetAbsBounds(int id = -1) const override;

	bool Evaluate(int timeStepMSec, int endTimeMSec) override;
	bool Interpolate(const float fraction) override;
	void ResetInterpolationState(const kuVec3& origin, const kuMat3& axis) override;
	void UpdateTime(int endTimeMSec) override {}
	int GetTime() const override;

	void GetImpactInfo(const int id, const kuVec3& point, impactInfo_s* info) const override;
	void ApplyImpulse(const int id, const kuVec3& point, const kuVec3& impulse) override;
	void AddForce(const int id, const kuVec3& point, const kuVec3& force) override;
	void Activate() override;
	void PutToRest() override;
	bool IsAtRest() const override { return current.atRest >= 0; }
	int GetRestStartTime() const override { return current.atRest; }
	bool IsPushable() const override { return !noImpact && !hasMaster; }

	void SaveState() override { saved = current; }
	void RestoreState() override;

	void SetOrigin(const kuVec3& newOrigin, int id = -1) override;
	void SetAxis(const kuMat3& newAxis, int id = -1) override;
	void Translate(const kuVec3& translation, int id = -1) override;
	void Rotate(const kuRotation& rotation, int id = -1) override;
	const kuVec3& GetOrigin(int id = 0) const override { return current.position; }
	const kuMat3& GetAxis(int id = 0) const override { return current.orientation; }
	void SetLinearVelocity(const kuVec3& newLinearVelocity, int id = 0) override;
	// Through the body-frame tensor; the getter uses the world inverse, one sixth of the plain inverse.
	void SetAngularVelocity(const kuVec3& newAngularVelocity, int id = 0) override;
	const kuVec3& GetLinearVelocity(int id = 0) const override;
	const kuVec3& GetAngularVelocity(int id = 0) const override;

	void ClipTranslation(trace_s& results, const kuVec3& translation, const kuClipModel* model) const override;
	void ClipRotation(trace_s& results, const kuRotation& rotation, const kuClipModel* model) const override;
	int ClipContents(const kuClipModel* model) const override;
	void DisableClip() override;
	void EnableClip() override;
	void UnlinkClip() override;
	void LinkClip() override;

	bool EvaluateContacts() override;

	void SetMaster(kuEntity* master, const bool orientated = true) override;
	void SetPushed(int deltaTime) override;
	const kuVec3& GetPushedLinearVelocity(const int id = 0) const override;
	const kuVec3& GetPushedAngularVelocity(const int id = 0) const override;

	// 240 bits: position, compressed orientation, linear momentum in 16-bit floats.
	void WriteToSnapshot(kuBitMsg& msg) const override;
	// Non-finite values keep the latest state's, the orientation is renormalised and the position held to
	// the world and a margin.
	void ReadFromSnapshot(const kuBitMsg& msg) override;

	// Each only when it lies in [0, 1].
	void SetFriction(const float linear, const float angular, const float contact);
	void SetBouncyness(const float b);
	void DropToFloor() {
		dropToFloor = true;
		testSolid = true;
	}
	void NoContact() { noContact = true; }
	void EnableImpact() { noImpact = false; }
	void DisableImpact() { noImpact = true; }
	void Rest() { PutToRest(); }

	bool TestIfAtRest() const;
	void DropToFloorAndRest();

	const rigidBodyPState_s& GetCurrentState() const { return current; }
	const rigidBodyPState_s& GetSavedState() const { return saved; }
	const rigidBodyPState_s& GetPreviousSnapshotState() const { return previous; }
	const rigidBodyPState_s& GetNextSnapshotState() const { return next; }
	const kuVec3& GetCenterOfMass() const { return centerOfMass; }
	const kuMat3& GetInertiaTensor() const { return inertiaTensor; }
	const kuMat3& GetInverseInertiaTensor() const { return inverseInertiaTensor; }
	float GetInverseMass() const { return inverseMass; }
	float GetBouncyness() const { return bouncyness; }
	void GetFriction(float& linear, float& angular, float& contact) const {
		linear = linearFriction;
		angular = angularFriction;
		contact = contactFriction;
	}
	bool IsDroppingToFloor() const { return dropToFloor; }
	bool IsBound() const { return hasMaster; }

	// Precision of the momenta in snapshots.
	static constexpr int RB_MOMENTUM_EXPONENT_BITS = 8;
	static constexpr int RB_MOMENTUM_MANTISSA_BITS = 7;
	static constexpr int SNAPSHOT_BITS = 240;

protected:
	void Integrate(const float deltaTime, rigidBodyPState_s& next_);
	bool CheckForCollisions(const float deltaTime, rigidBodyPState_s& next_, trace_s& collision);
	bool CollisionImpulse(const trace_s& collision, kuVec3& impulse);
	void ContactFriction(float deltaTime);
	void DebugDraw();

private:
	static void RigidBodyDerivatives(const float t, const void* clientData, const float* state, float* derivatives);
	// The world inverse inertia tensor Oᵀ·J·O.
	kuMat3 WorldInverseInertia() const;
	kuVec3 WorldCenterOfMass() const;
	void LinkAt(const kuVec3& origin, const kuMat3& axis);
	void RestHere();
	void MasterFrame(kuVec3& masterOrigin, kuMat3& masterAxis) const;
	const char* OwnerName() const;
	const char* OwnerClass() const;

	rigidBodyPState_s current;
	rigidBodyPState_s saved;
	rigidBodyPState_s previous;
	rigidBodyPState_s next;

	float linearFriction;
	float angularFriction;
	float contactFriction;
	float bouncyness;
	kuClipModel* clipModel;  // owned

	float mass;
	float inverseMass;
	kuVec3 centerOfMass;
	kuMat3 inertiaTensor;
	kuMat3 inverseInertiaTensor;  // one sixth of the inverse of inertiaTensor

	kuODE* integrator;

	bool dropToFloor;
	bool testSolid;
	bool noImpact;
	bool noContact;
	bool hasMaster;
	bool orientedWithMaster;
};

void kuPhysics_RigidBody_SavePState(kuSaveGame* savefile, const rigidBodyPState_s& state);
void kuPhysics_RigidBody_RestorePState(kuRestoreGame* savefile, rigidBodyPState_s& state);

#endif
