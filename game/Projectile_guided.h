#ifndef GAME_PROJECTILE_GUIDED_H
#define GAME_PROJECTILE_GUIDED_H

// Missiles that steer themselves after launch: the guided one turns towards
// its enemy (or straight on) with a wobble and a turn limit, the rune cube's
// flies through everything to its target, kills it and comes back, and the
// homing one turns towards a point its monster sets.

#include "game/Projectile.h"
#include "kulib/math/Angles.h"

extern const kuEventDef EV_SetEnemy;  // "setEnemy" (entity)

class kuGuidedProjectile : public kuProjectile {
public:
	CLASS_PROTOTYPE(kuGuidedProjectile);

	kuGuidedProjectile();

	void Save(kuSaveGame* savefile) const;
	void Restore(kuRestoreGame* savefile);

	void Launch(const kuVec3& start, const kuVec3& dir, const kuVec3& pushVelocity, const float timeSinceFire = 0.0f,
	            const float launchPower = 1.0f, const float dmgPower = 1.0f) override;
	void Think() override;

	// Where the missile steers to: its enemy's eyes (or origin), else two seconds straight ahead.
	virtual void GetSeekPos(kuVec3& out);
	void SetEnemy(kuEntity* ent) { enemy.SetEntity(ent); }

	kuEntity* GetEnemy() const { return enemy.GetEntity(); }
	float GetSpeed() const { return speed; }
	float GetTurnMax() const { return turn_max; }
	const kuAngles& GetAngles() const { return angles; }
	const kuAngles& GetRandomAngles() const { return rndAng; }
	bool IsUnguided() const { return unGuided; }

protected:
	kuEntityPtr<kuEntity> enemy;
	float speed = 0.0f;
	kuAngles rndScale;
	kuAngles rndAng;
	int rndUpdateTime = 0;
	float turn_max = 0.0f;
	float clamp_dist = 0.0f;
	kuAngles angles;
	bool burstMode = false;
	bool unGuided = false;
	float burstDist = 0.0f;
	float burstVelocity = 0.0f;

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

	kuHomingProjectile();

	void Save(kuSaveGame* savefile) const;
	void Restore(kuRestoreGame* savefile);

	void Launch(const kuVec3& start, const kuVec3& dir, const kuVec3& pushVelocity, const float timeSinceFire = 0.0f,
	            const float launchPower = 1.0f, const float dmgPower = 1.0f) override;
	void Think() override;

	void SetEnemy(kuEntity* ent) { enemy.SetEntity(ent); }
	// Zero stops the steering.
	void SetSeekPos(const kuVec3& pos) { seekPos = pos; }

	kuEntity* GetEnemy() const { return enemy.GetEntity(); }
	const kuVec3& GetSeekPosition() const { return seekPos; }
	const kuAngles& GetAngles() const { return angles; }
	float GetTurnMax() const { return turn_max; }
	bool IsUnguided() const { return unGuided; }

private:
	kuEntityPtr<kuEntity> enemy;
	float speed = 0.0f;
	kuAngles rndScale;
	kuAngles rndAng;
	float turn_max = 0.0f;
	float clamp_dist = 0.0f;
	kuAngles angles;
	bool burstMode = false;
	bool unGuided = false;
	float burstDist = 0.0f;
	float burstVelocity = 0.0f;
	kuVec3 seekPos;

	void Event_SetEnemy(kuEntity* ent);
};

#endif
