#ifndef GAME_PHYSICS_PHYSICS_ACTOR_H
#define GAME_PHYSICS_PHYSICS_ACTOR_H

// The common base of player and monster physics: one clip model kept upright
// against gravity (its axis comes from the gravity direction, not from where
// the actor looks), a mass, the master that carries the actor with its turn
// in the last evaluation, and the entity the actor stands on. Movement, rest,
// velocities and snapshots are the subclasses'.

#include "game/physics/Physics_Base.h"

class kuPhysics_Actor : public kuPhysics_Base {
public:
	CLASS_PROTOTYPE(kuPhysics_Actor);

	kuPhysics_Actor();
	~kuPhysics_Actor() override;
	kuPhysics_Actor(const kuPhysics_Actor&) = delete;
	kuPhysics_Actor& operator=(const kuPhysics_Actor&) = delete;

	// Its own fields only: the save walks the class chain and writes each base's record before it.
	void Save(kuSaveGame* savefile) const;
	void Restore(kuRestoreGame* savefile);

	// The owner installs one before anything reads it; it is linked at the upright axis.
	void SetClipModel(kuClipModel* model, float density, int id = 0, bool freeOld = true) override;
	kuClipModel* GetClipModel(int id = 0) const override { return clipModel; }
	int GetNumClipModels() const override { return 1; }
	void SetMass(float newMass, int id = -1) override;
	float GetMass(int id = -1) const override { return mass; }
	void SetContents(int contents, int id = -1) override;
	int GetContents(int id = -1) const override;
	const kuBounds& GetBounds(int id = -1) const override;
	const kuBounds& GetAbsBounds(int id = -1) const override;

	bool IsPushable() const override { return masterEntity == nullptr; }

	const kuVec3& GetOrigin(int id = 0) const override;
	const kuMat3& GetAxis(int id = 0) const override;

	// A new direction turns the clip model upright again; the same vector changes nothing.
	void SetGravity(const kuVec3& newGravity) override;

	void ClipTranslation(trace_s& results, const kuVec3& translation, const kuClipModel* model) const override;
	void ClipRotation(trace_s& results, const kuRotation& rotation, const kuClipModel* model) const override;
	int ClipContents(const kuClipModel* model) const override;
	void DisableClip() override;
	void EnableClip() override;
	void UnlinkClip() override;
	// At the clip model's own axis, unlike SetClipModel and SetClipModelAxis.
	void LinkClip() override;

	bool EvaluateContacts() override;

	// The upright axis from the gravity direction; relinks the clip model at it.
	void SetClipModelAxis();
	const kuMat3& GetGravityAxis() const { return clipModelAxis; }
	float GetMasterDeltaYaw() const { return masterDeltaYaw; }
	// None once the entity is gone.
	kuEntity* GetGroundEntity() const { return groundEntityPtr.GetEntity(); }

protected:
	// How far past the clip world a snapshot may place an actor.
	static constexpr float SNAPSHOT_WORLD_MARGIN = 1024.0f;

	// v * M with v a row vector, and v * M transposed (into the frame of M).
	static kuVec3 RowTimes(const kuVec3& v, const kuMat3& m) { return v.x * m[0] + v.y * m[1] + v.z * m[2]; }
	static kuVec3 RowTimesTransposed(const kuVec3& v, const kuMat3& m) { return kuVec3(v * m[0], v * m[1], v * m[2]); }
	// A vector read from a snapshot: each component that is not finite keeps the fallback's.
	static kuVec3 SnapshotVector(const kuVec3& read, const kuVec3& fallback);
	// As SnapshotVector, then held to the clip world and the margin once a world is loaded.
	static kuVec3 SnapshotPosition(const kuVec3& read, const kuVec3& fallback);
	// The velocity of a bound actor carried from one origin to the other; a step of no time keeps the old one.
	static kuVec3 CarriedVelocity(const kuVec3& from, const kuVec3& to, int timeStepMSec, const kuVec3& old);
	// The interface hands snapshots over as const, yet reading moves the message's read position.
	static kuBitMsg& Reading(const kuBitMsg& msg) { return const_cast<kuBitMsg&>(msg); }
	// A point in the master's frame into the world's and back; with no master the two are one.
	kuVec3 WorldFromLocal(const kuVec3& local) const;
	kuVec3 LocalFromWorld(const kuVec3& world) const;
	// Unlinked and linked again for the owner at the pose.
	void LinkClipModel(const kuVec3& origin, const kuMat3& axis);

	kuClipModel* clipModel;  // owned
	kuMat3 clipModelAxis;
	float mass;
	float invMass;
	kuEntity* masterEntity;  // set by the subclasses' SetMaster
	float masterYaw;
	float masterDeltaYaw;
	kuEntityPtr<kuEntity> groundEntityPtr;
};

#endif
