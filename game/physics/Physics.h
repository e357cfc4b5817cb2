#ifndef GAME_PHYSICS_PHYSICS_H
#define GAME_PHYSICS_PHYSICS_H

// The physics every entity holds. For now what spawning and spawn points use:
// the position and orientation of body 0, and the static form that an entity
// without other physics keeps.

#include "game/Class.h"
#include "kulib/math/Matrix.h"
#include "kulib/math/Vector.h"

class kuPhysics : public kuClass {
public:
	ABSTRACT_PROTOTYPE(kuPhysics);

	virtual void SetOrigin(const kuVec3& newOrigin, int id = -1) = 0;
	virtual void SetAxis(const kuMat3& newAxis, int id = -1) = 0;
	virtual const kuVec3& GetOrigin(int id = 0) const = 0;
	virtual const kuMat3& GetAxis(int id = 0) const = 0;
	// Moves the physics clock on without simulating (entities held back by a cinematic).
	virtual void UpdateTime(int endTimeMSec) {}
	virtual void SetGravity(const kuVec3& newGravity) {}
	virtual kuVec3 GetLinearVelocity(int id = 0) const { return kuVec3(0.0f, 0.0f, 0.0f); }
	// Takes the clip models out of the clip world (a hidden network entity).
	virtual void UnlinkClip() {}
};

// Physics of an entity that does not move by itself.
class kuPhysics_Static : public kuPhysics {
public:
	CLASS_PROTOTYPE(kuPhysics_Static);

	kuPhysics_Static();

	void SetOrigin(const kuVec3& newOrigin, int id = -1) override;
	void SetAxis(const kuMat3& newAxis, int id = -1) override;
	const kuVec3& GetOrigin(int id = 0) const override;
	const kuMat3& GetAxis(int id = 0) const override;

private:
	kuVec3 origin;
	kuMat3 axis;
};

#endif
