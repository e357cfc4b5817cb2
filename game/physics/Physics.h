#ifndef GAME_PHYSICS_PHYSICS_H
#define GAME_PHYSICS_PHYSICS_H

// The physics every entity holds. For now what spawning, spawn points, the
// world queries and the editing tools use: the position and orientation of a
// body, translation, rest, clip models with their bounds and contents, the
// static form that an entity without other physics keeps (no clip model; its
// bounds are its origin), and the classes the drag tool tells apart (rigid
// bodies, monsters, and articulated figures with their named bodies).

#include "game/Class.h"
#include "kulib/Str.h"
#include "kulib/containers/List.h"
#include "kulib/geometry/Bounds.h"
#include "kulib/math/Matrix.h"
#include "kulib/math/Vector.h"

class kuClipModel;

class kuPhysics : public kuClass {
public:
	ABSTRACT_PROTOTYPE(kuPhysics);

	// Forces holding this object let go of it.
	~kuPhysics() override;

	virtual void SetOrigin(const kuVec3& newOrigin, int id = -1) = 0;
	virtual void SetAxis(const kuMat3& newAxis, int id = -1) = 0;
	virtual const kuVec3& GetOrigin(int id = 0) const = 0;
	virtual const kuMat3& GetAxis(int id = 0) const = 0;
	// Moves the physics clock on without simulating (entities held back by a cinematic).
	virtual void UpdateTime(int endTimeMSec) {}
	virtual void SetGravity(const kuVec3& newGravity) {}
	virtual kuVec3 GetLinearVelocity(int id = 0) const { return kuVec3(0.0f, 0.0f, 0.0f); }
	// Moves the body (id -1: every clip model) by the vector.
	virtual void Translate(const kuVec3& translation, int id = -1) { SetOrigin(GetOrigin(0) + translation, id); }
	// Nothing simulates yet, so everything is at rest.
	virtual bool IsAtRest() const { return true; }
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

// Physics of one simulated rigid body; it simulates once the physics layer lands.
class kuPhysics_RigidBody : public kuPhysics_Static {
public:
	CLASS_PROTOTYPE(kuPhysics_RigidBody);
};

// Physics of a walking or flying monster; it moves once the physics layer lands.
class kuPhysics_Monster : public kuPhysics_Static {
public:
	CLASS_PROTOTYPE(kuPhysics_Monster);
};

// One named body of an articulated figure, in world space.
class kuAFBody {
public:
	kuAFBody(const char* name, const kuVec3& origin, const kuMat3& axis) : name(name), origin(origin), axis(axis) {}
	const char* GetName() const { return name.c_str(); }

	kuStr name;
	kuVec3 origin;
	kuMat3 axis;
};

// Physics of an articulated figure: its bodies by identifier (from 0). Body 0 stands for the whole figure
// while it has no bodies.
class kuPhysics_AF : public kuPhysics_Static {
public:
	CLASS_PROTOTYPE(kuPhysics_AF);

	kuPhysics_AF() = default;
	~kuPhysics_AF() override;
	kuPhysics_AF(const kuPhysics_AF&) = delete;
	kuPhysics_AF& operator=(const kuPhysics_AF&) = delete;

	// Takes ownership; the body's identifier.
	int AddBody(kuAFBody* body);
	int GetNumBodies() const { return bodies.Num(); }
	// Null out of range.
	kuAFBody* GetBody(int id) const { return id >= 0 && id < bodies.Num() ? bodies[id] : nullptr; }

	void SetOrigin(const kuVec3& newOrigin, int id = -1) override;
	void SetAxis(const kuMat3& newAxis, int id = -1) override;
	const kuVec3& GetOrigin(int id = 0) const override;
	const kuMat3& GetAxis(int id = 0) const override;

private:
	kuList<kuAFBody*> bodies;
};

#endif
