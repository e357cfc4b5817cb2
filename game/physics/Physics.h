#ifndef GAME_PHYSICS_PHYSICS_H
#define GAME_PHYSICS_PHYSICS_H

// The physics every entity holds. For now what spawning, spawn points and the
// world queries use: the position and orientation of body 0, clip models with
// their bounds and contents, and the static form that an entity without other
// physics keeps (no clip model; its bounds are its origin).

#include "game/Class.h"
#include "kulib/geometry/Bounds.h"
#include "kulib/math/Matrix.h"
#include "kulib/math/Vector.h"

class kuClipModel;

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

	// Clip models. Without any, the bounds are the point at the origin and the contents 0.
	virtual int GetNumClipModels() const { return 0; }
	virtual kuClipModel* GetClipModel(int id = 0) const { return nullptr; }
	virtual int GetClipMask(int id = -1) const { return 0; }
	virtual int GetContents(int id = -1) const { return 0; }
	// Model space and world space; id -1 covers every clip model.
	virtual const kuBounds& GetBounds(int id = -1) const;
	virtual const kuBounds& GetAbsBounds(int id = -1) const;
	// The contents where this object's clip models overlap the given one; 0 when they do not overlap.
	virtual int ClipContents(const kuClipModel* model) const { return 0; }

private:
	mutable kuBounds pointBounds;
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
