#ifndef GAME_WEAPONS_PROJECTILE_GUIDED_H
#define GAME_WEAPONS_PROJECTILE_GUIDED_H

// Missiles that steer themselves after launch: the guided one turns towards
// its enemy (or straight on) with a wobble and a turn limit, the rune cube's
// flies through everything to its target, kills it and comes back, and the
// homing one turns towards a point its monster sets.

#include "game/weapons/Projectile.h"
#include "kulib/math/Angles.h"

extern const kuEventDef EV_SetEnemy;  // "setEnemy" (entity)

// What the guided and the homing missiles both steer by, set up at launch from
// the same keys and saved alike.
struct kuMissileSteering {
	kuEntityPtr<kuEntity> enemy;
	float speed = 0.0f;
	kuAngles rndScale = ang_zero;
	kuAngles rndAng = ang_zero;
	float turn_max = 0.0f;
	float clamp_dist = 0.0f;
	kuAngles angles = ang_zero;
	bool burstMode = false;
	bool unGuided = false;
	float burstDist = 0.0f;
	float burstVelocity = 0.0f;

	// Picks the enemy and takes heading and speed from the launch velocity.
	void Launch(kuEntity* owner, const kuDict& spawnArgs, const kuVec3& velocity);
	// Along the heading at its speed; within the burst distance faster, and marked unguided.
	kuVec3 Velocity(float seekDistance);
	// The guided missile's wobble time goes between the wobble and the turn limit; the homing one has none.
	void Save(kuSaveGame* savefile, const int* wobbleTime) const;
	void Restore(kuRestoreGame* savefile, int* wobbleTime);
};

class kuGuidedProjectile : public kuProjectile {
public:
	CLASS_PROTOTYPE(kuGuidedProjectile);

	void Save(kuSaveGame* savefile) const;
	void Restore(kuRestoreGame* savefile);

	void Launch(const kuVec3& start, const kuVec3& dir, const kuVec3& pushVelocity, const float timeSinceFire = 0.0f,
	            const float launchPower = 1.0f, const float dmgPower = 1.0f) override;
	void Think() override;

	// Where the missile steers to: its enemy's eyes (or origin), else two seconds straight ahead.
	virtual void GetSeekPos(kuVec3& out);
	void SetEnemy(kuEntity* ent) { steer.enemy.SetEntity(ent); }

	kuEntity* GetEnemy() const { return steer.enemy.GetEntity(); }
	float GetSpeed() const { return steer.speed; }
	float GetTurnMax() const { return steer.turn_max; }
	const kuAngles& GetAngles() const { return steer.angles; }
	const kuAngles& GetRandomAngles() const { return steer.rndAng; }
	bool IsUnguided() const { return steer.unGuided; }

protected:
	kuMissileSteering steer;
	int rndUpdateTime = 0;

	void Event_SetEnemy(kuEntity* ent);
};

// The rune cube's missile: the one thing some final bosses take damage from.
class kuZevuRiroMissile : public kuGuidedProjectile {
public:
	CLASS_PROTOTYPE(kuZevuRiroMissile);

	void Spawn();
	void Save(kuSaveGame* savefile) const;
	void Restore(kuRestoreGame* savefile);

	void Launch(const kuVec3& start, const kuVec3& dir, const kuVec3& pushVelocity, const float timeSinceFire = 0.0f,
	            const float launchPower = 1.0f, const float dmgPower = 1.0f) override;
	void Think() override;
	void GetSeekPos(kuVec3& out) override;

	// Hands the target's health to the player, damages it and slows its figure, then turns for home.
	void KillTarget(const kuVec3& dir);
	void ReturnToOwner();

	bool IsKilling() const { return killed; }
	bool IsReturning() const { return returnToOwner; }
	const kuVec3& GetDestination() const { return destination; }
	const kuVec3& GetOrbitOrigin() const { return orbitOrigin; }
	const kuDeclParticle* GetKillSmoke() const { return smokeKill; }

private:
	kuVec3 startingVelocity;
	kuVec3 endingVelocity;
	float accelTime = 0.0f;
	int launchTime = 0;
	bool killed = false;
	bool returnToOwner = false;
	kuVec3 destination;
	int orbitTime = 0;
	kuVec3 orbitOrigin;
	int smokeKillTime = 0;
	const kuDeclParticle* smokeKill = nullptr;
};

// A monster's missile: it turns towards the position its launcher sets.
class kuHomingProjectile : public kuProjectile {
public:
	CLASS_PROTOTYPE(kuHomingProjectile);

	void Save(kuSaveGame* savefile) const;
	void Restore(kuRestoreGame* savefile);

	void Launch(const kuVec3& start, const kuVec3& dir, const kuVec3& pushVelocity, const float timeSinceFire = 0.0f,
	            const float launchPower = 1.0f, const float dmgPower = 1.0f) override;
	void Think() override;

	void SetEnemy(kuEntity* ent) { steer.enemy.SetEntity(ent); }
	// Zero stops the steering.
	void SetSeekPos(const kuVec3& pos) { seekPos = pos; }

	kuEntity* GetEnemy() const { return steer.enemy.GetEntity(); }
	const kuVec3& GetSeekPosition() const { return seekPos; }
	const kuAngles& GetAngles() const { return steer.angles; }
	float GetTurnMax() const { return steer.turn_max; }
	bool IsUnguided() const { return steer.unGuided; }

private:
	kuMissileSteering steer;
	kuVec3 seekPos = vec3_origin;

	void Event_SetEnemy(kuEntity* ent);
};

#endif
