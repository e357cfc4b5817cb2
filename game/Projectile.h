#ifndef GAME_PROJECTILE_H
#define GAME_PROJECTILE_H

// Projectiles. For now only the class, which area damage and pushes test for,
// and the debris class; flight and impact come with the weapons layer.

#include "game/Entity.h"

extern const kuEventDef EV_Explode;  // "<explode>": a pusher that cannot move the projectile sets it off

class kuProjectile : public kuEntity {
public:
	CLASS_PROTOTYPE(kuProjectile);

	// Unbinds and places the projectile at the start facing along the direction, and remembers its owner.
	void Create(kuEntity* owner, const kuVec3& start, const kuVec3& dir);
	// Starts the flight; for now it only marks the projectile as launched.
	virtual void Launch(const kuVec3& start, const kuVec3& dir, const kuVec3& pushVelocity,
	                    const float timeSinceFire = 0.0f, const float launchPower = 1.0f, const float dmgPower = 1.0f);

	kuEntity* GetOwner() const { return owner.GetEntity(); }
	bool IsLaunched() const { return launched; }

	bool launchedFromGrabber = false;  // thrown by the grabber

private:
	kuEntityPtr<kuEntity> owner;
	bool launched = false;
};

// The rune cube's projectile: the one thing some final bosses take damage from.
class kuZevuRiroMissile : public kuProjectile {
public:
	CLASS_PROTOTYPE(kuZevuRiroMissile);
};

// Debris thrown by explosions. For now placing it and remembering its owner; the flight comes with the
// weapons layer.
class kuDebris : public kuEntity {
public:
	CLASS_PROTOTYPE(kuDebris);

	// Unbinds, places and stops the debris and remembers its owner.
	void Create(kuEntity* owner, const kuVec3& start, const kuMat3& axis);
	// Starts the flight from the definition.
	void Launch();

	kuEntity* GetOwner() const { return owner.GetEntity(); }
	bool IsLaunched() const { return launched; }

private:
	kuEntityPtr<kuEntity> owner;
	bool launched = false;
};

#endif
