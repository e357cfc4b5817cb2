#ifndef GAME_PHYSICS_FORCE_H
#define GAME_PHYSICS_FORCE_H

// Forces that act on physics objects each time their owner evaluates them.
// Owners keep forces as members; a force only points at the physics objects it
// acts on. Every live force is listed, so that a physics object that goes away
// can make every force let go of it.

#include "game/Class.h"
#include "kulib/containers/List.h"
#include "kulib/math/Vector.h"

class kuPhysics;
class kuClipModel;

class kuForce : public kuClass {
public:
	CLASS_PROTOTYPE(kuForce);

	kuForce();
	~kuForce() override;

	// Tells every force that the physics object goes away.
	static void DeletePhysics(const kuPhysics* phys);
	// Forgets every force (their storage stays theirs); at game shut-down.
	static void ClearForceList();

	virtual void Evaluate(int time) {}
	virtual void RemovePhysics(const kuPhysics* phys) {}

private:
	static kuList<kuForce*> forceList;
};

// A world-space force at a point of a body.
class kuForce_Constant : public kuForce {
public:
	CLASS_PROTOTYPE(kuForce_Constant);

	void Save(kuSaveGame* savefile) const;
	void Restore(kuRestoreGame* savefile);

	void SetPosition(kuPhysics* physics, int id, const kuVec3& point);
	void SetForce(const kuVec3& force);
	void SetPhysics(kuPhysics* physics) { this->physics = physics; }
	kuPhysics* GetPhysics() const { return physics; }
	const kuVec3& GetForce() const { return force; }

	void Evaluate(int time) override;
	void RemovePhysics(const kuPhysics* phys) override;

private:
	kuVec3 force = kuVec3(0.0f, 0.0f, 0.0f);
	kuPhysics* physics = nullptr;
	int id = 0;
	kuVec3 point = kuVec3(0.0f, 0.0f, 0.0f);
};

// Steers a point of a body toward a world position.
class kuForce_Drag : public kuForce {
public:
	CLASS_PROTOTYPE(kuForce_Drag);

	// Takes the damping only when 0 <= damping < 1.
	void Init(float damping);
	void SetPhysics(kuPhysics* physics, int id, const kuVec3& p);
	void SetDragPosition(const kuVec3& pos) { dragPosition = pos; }
	const kuVec3& GetDragPosition() const { return dragPosition; }
	// The dragged point in the world; needs a physics object.
	kuVec3 GetDraggedPosition() const;
	float GetDamping() const { return damping; }
	kuPhysics* GetPhysics() const { return physics; }
	int GetBodyId() const { return bodyId; }
	const kuVec3& GetPoint() const { return point; }

	// A frame of no length steers nothing.
	void Evaluate(int time) override;
	void RemovePhysics(const kuPhysics* phys) override;

private:
	float damping = 0.5f;
	kuPhysics* physics = nullptr;
	int bodyId = 0;
	kuVec3 point = kuVec3(0.0f, 0.0f, 0.0f);
	kuVec3 dragPosition = kuVec3(0.0f, 0.0f, 0.0f);
};

enum forceFieldType_t { FORCEFIELD_UNIFORM, FORCEFIELD_EXPLOSION, FORCEFIELD_IMPLOSION };

enum forceFieldApplyType_t { FORCEFIELD_APPLY_FORCE, FORCEFIELD_APPLY_VELOCITY, FORCEFIELD_APPLY_IMPULSE };

// Pushes what touches its volume: along one direction, away from or toward its centre.
class kuForce_Field : public kuForce {
public:
	CLASS_PROTOTYPE(kuForce_Field);

	~kuForce_Field() override;

	void Save(kuSaveGame* savefile) const;
	void Restore(kuRestoreGame* savefile);

	// Owned; the old one is deleted when it is another.
	void SetClipModel(kuClipModel* clipModel);
	kuClipModel* GetClipModel() const { return clipModel; }
	void Uniform(const kuVec3& force);
	void Explosion(float magnitude);
	void Implosion(float magnitude);
	void RandomTorque(float scale) { randomTorque = scale; }
	void SetApplyType(const forceFieldApplyType_t type) { applyType = type; }
	void SetPlayerOnly(bool set) { playerOnly = set; }
	void SetMonsterOnly(bool set) { monsterOnly = set; }
	forceFieldType_t GetFieldType() const { return type; }
	float GetMagnitude() const { return magnitude; }
	const kuVec3& GetDir() const { return dir; }

	static constexpr int MAX_TOUCHING = 4096;

	void Evaluate(int time) override;

private:
	forceFieldType_t type = FORCEFIELD_UNIFORM;
	forceFieldApplyType_t applyType = FORCEFIELD_APPLY_FORCE;
	float magnitude = 0.0f;
	kuVec3 dir = kuVec3(0.0f, 0.0f, 1.0f);
	float randomTorque = 0.0f;
	bool playerOnly = false;
	bool monsterOnly = false;
	kuClipModel* clipModel = nullptr;
};

// Pulls a held body toward a goal, harder near it.
class kuForce_Grab : public kuForce {
public:
	CLASS_PROTOTYPE(kuForce_Grab);

	void Save(kuSaveGame* savefile) const;
	void Restore(kuRestoreGame* savefile);

	// Takes the damping only when 0 <= damping < 1.
	void Init(float damping);
	void SetPhysics(kuPhysics* physics, int id, const kuVec3& goal);
	void SetGoalPosition(const kuVec3& goal) { goalPosition = goal; }
	float GetDistanceToGoal() const { return distanceToGoal; }
	kuPhysics* GetPhysics() const { return physics; }
	float GetDamping() const { return damping; }

	// A body without mass is not pulled.
	void Evaluate(int time) override;
	void RemovePhysics(const kuPhysics* phys) override;

private:
	float damping = 0.5f;
	kuVec3 goalPosition = kuVec3(0.0f, 0.0f, 0.0f);
	float distanceToGoal = 0.0f;
	kuPhysics* physics = nullptr;
	int id = 0;
};

// A spring between two points, each on a body or fixed in the world; its force grows with the square of
// the stretch.
class kuForce_Spring : public kuForce {
public:
	CLASS_PROTOTYPE(kuForce_Spring);

	void InitSpring(float Kstretch, float Kcompress, float damping, float restLength);
	void SetPosition(kuPhysics* physics1, int id1, const kuVec3& p1, kuPhysics* physics2, int id2, const kuVec3& p2);
	kuPhysics* GetPhysics1() const { return physics1; }
	kuPhysics* GetPhysics2() const { return physics2; }

	// Ends at one place have no direction: nothing pulls.
	void Evaluate(int time) override;
	void RemovePhysics(const kuPhysics* phys) override;

private:
	float Kstretch = 100.0f;
	float Kcompress = 100.0f;
	float damping = 0.0f;
	float restLength = 0.0f;
	kuPhysics* physics1 = nullptr;
	int id1 = 0;
	kuVec3 p1 = kuVec3(0.0f, 0.0f, 0.0f);
	kuPhysics* physics2 = nullptr;
	int id2 = 0;
	kuVec3 p2 = kuVec3(0.0f, 0.0f, 0.0f);
};

#endif
