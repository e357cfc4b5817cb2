#ifndef GAME_PHYSICS_FORCE_H
#define GAME_PHYSICS_FORCE_H

// Forces that act on physics objects each time their owner evaluates them.
// Every live force is listed, so that a physics object that goes away can make
// every force let go of it. For now the drag of the editing cursor: it keeps
// the dragged point and the position it is pulled to; the pull itself comes
// with the physics layer's velocities.

#include "game/Class.h"
#include "kulib/containers/List.h"
#include "kulib/math/Vector.h"

class kuPhysics;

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

// Steers a point of a body toward a world position.
class kuForce_Drag : public kuForce {
public:
	CLASS_PROTOTYPE(kuForce_Drag);

	// Takes the damping only when 0 <= damping < 1.
	void Init(float damping);
	void SetPhysics(kuPhysics* physics, int id, const kuVec3& p);
	void SetDragPosition(const kuVec3& pos) { dragPosition = pos; }
	const kuVec3& GetDragPosition() const { return dragPosition; }
	float GetDamping() const { return damping; }
	kuPhysics* GetPhysics() const { return physics; }
	int GetBodyId() const { return bodyId; }
	const kuVec3& GetPoint() const { return point; }

	void Evaluate(int time) override;
	void RemovePhysics(const kuPhysics* phys) override;

private:
	float damping = 0.5f;
	kuPhysics* physics = nullptr;
	int bodyId = 0;
	kuVec3 point = kuVec3(0.0f, 0.0f, 0.0f);
	kuVec3 dragPosition = kuVec3(0.0f, 0.0f, 0.0f);
};

#endif
