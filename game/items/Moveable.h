#ifndef GAME_ITEMS_MOVEABLE_H
#define GAME_ITEMS_MOVEABLE_H

// Rigid-body props: crates and the like roll and bounce with a sound, hurt
// what they hit when fast, can be killed and may follow an initial spline
// before physics takes over. Barrels add a visual roll where the body slides
// instead of rolling; exploding barrels burn, explode with splash damage,
// light, particles, a burn mark and debris, and respawn.

#include "game/Entity.h"
#include "game/physics/Physics_RigidBody.h"
#include "kulib/math/Curve.h"

class kuMaterial;

extern const kuEventDef EV_BecomeNonSolid;
extern const kuEventDef EV_SetOwnerFromSpawnArgs;
extern const kuEventDef EV_IsAtRest;
extern const kuEventDef EV_EnableDamage;
extern const kuEventDef EV_Respawn;
extern const kuEventDef EV_TriggerTargets;

class kuMoveable : public kuEntity {
public:
	CLASS_PROTOTYPE(kuMoveable);

	static constexpr int CONTENTS_SOLID = 1;
	static constexpr int CONTENTS_NONSOLID = 0xC00;  // corpse and 0x800
	static constexpr int CLIPMASK_SOLID = 0x521;     // solid, moveable clip, body, corpse
	static constexpr int CLIPMASK_NONSOLID = 0x421;  // solid, moveable clip, corpse

	kuMoveable();
	~kuMoveable() override;

	void Spawn();
	void Save(kuSaveGame* savefile) const;
	void Restore(kuRestoreGame* savefile);

	void Think() override;
	void Hide() override;
	void Show() override;
	bool Collide(const trace_s& collision, const kuVec3& velocity) override;
	void Killed(kuEntity* inflictor, kuEntity* attacker, int damage, const kuVec3& dir, int location) override;
	void ClientThink(const int curTime, const float fraction, const bool predict) override;
	void WriteToSnapshot(kuBitMsg& msg) const override;
	void ReadFromSnapshot(const kuBitMsg& msg) override;

	// Turns collision damage on or off; with a duration the previous state returns after that many seconds.
	void EnableDamage(bool enable, float duration);
	void SetAttacker(kuEntity* ent) { attacker.SetEntity(ent); }
	bool AllowStep() const { return allowStep; }
	void BecomeNonSolid();
	// The custom material, else the render model's first surface material, else null.
	const kuMaterial* GetRenderModelMaterial() const;

	// Starts the "curve_" path at the time; nothing without a curve of at least two knots.
	void InitInitialSpline(int startTime);
	// Steers the body onto the path for one tick; false once there is no path left.
	bool FollowInitialSplinePath();

	const kuPhysics_RigidBody& GetRigidBody() const { return rigidBody; }
	kuPhysics_RigidBody& GetRigidBody() { return rigidBody; }
	kuEntity* GetAttacker() const { return attacker.GetEntity(); }
	bool DamageEnabled() const { return damageEnabled; }
	bool ExplodesWhenKilled() const { return explodeWhenKilled; }
	bool UnbindsOnDeath() const { return unbindOnDeath; }
	float GetMinDamageVelocity() const { return minDamageVelocity; }
	float GetMaxDamageVelocity() const { return maxDamageVelocity; }
	const kuStr& GetBrokenModelName() const { return brokenModelName; }
	const kuCurve_Spline<kuVec3>* GetInitialSpline() const { return initialSpline; }
	const kuVec3& GetInitialSplineLocalDir() const { return initialSplineLocalDir; }
	int GetDamageReadyTime() const { return damageReadyTime; }
	int GetBounceSoundReadyTime() const { return bounceSoundReadyTime; }
	int GetCollideFxReadyTime() const { return collideFxReadyTime; }

	// The damage scale for an impact speed above the minimum; 1 at and above the maximum, and when the
	// range is empty.
	static float DamageScale(float speed, float minVelocity, float maxVelocity);
	// The polynomial arc cosine the path turn uses: π for a ≤ −1, 0 for a ≥ 1.
	static float ApproxAcos(float a);

protected:
	kuPhysics_RigidBody rigidBody;

	// Whether the last snapshot read for this entity carried a change; remembers the change it saw.
	bool SnapshotChanged();

	void Event_Activate(kuEntity* activator);
	void Event_BecomeNonSolid();
	void Event_SetOwnerFromSpawnArgs();
	void Event_IsAtRest();
	void Event_EnableDamage(float enable);
	void Event_SetLinearVelocity(const kuVec3& velocity);
	void Event_SetAngularVelocity(const kuVec3& velocity);

private:
	kuStr brokenModelName;
	kuStr damageDefName;
	kuStr monsterDamageDefName;
	// Held by spawn identifier: the thrower may be gone before the object lands.
	kuEntityPtr<kuEntity> attacker;
	kuStr collideFxName;
	int collideFxReadyTime;
	float minDamageVelocity;
	float maxDamageVelocity;
	kuCurve_Spline<kuVec3>* initialSpline;
	kuVec3 initialSplineLocalDir;
	bool explodeWhenKilled;
	bool unbindOnDeath;
	bool allowStep;
	bool damageEnabled;
	int damageReadyTime;
	int bounceSoundReadyTime;

	// Builds and times the spline; false, with none kept, when there is no usable one.
	bool BuildInitialSpline(int startTime);
};

class kuBarrel : public kuMoveable {
public:
	CLASS_PROTOTYPE(kuBarrel);

	// Below this radius the extra roll would divide by almost nothing: the barrel gets none.
	static constexpr float MIN_ROLL_RADIUS = 0.01f;

	kuBarrel();

	void Spawn();
	void Save(kuSaveGame* savefile) const;
	void Restore(kuRestoreGame* savefile);

	void Think() override;
	bool GetPhysicsToVisualTransform(kuVec3& origin, kuMat3& axis) override;
	void ClientThink(const int curTime, const float fraction, const bool predict) override;

	// Runs the physics and adds the visual roll the body's own turn falls short of; then presents.
	void BarrelThink();

	float GetRadius() const { return radius; }
	int GetRollAxisIndex() const { return rollAxisIndex; }
	float GetExtraRollAngle() const { return extraRollAngle; }
	const kuMat3& GetExtraRollAxis() const { return extraRollAxis; }
	const kuVec3& GetPrevOrigin() const { return prevOrigin; }
	const kuMat3& GetPrevAxis() const { return prevAxis; }

private:
	float radius;
	int rollAxisIndex;
	kuVec3 prevOrigin;
	kuMat3 prevAxis;
	float extraRollAngle;
	kuMat3 extraRollAxis;
};

enum explodingBarrelState_t : int {
	BARREL_INTACT = 0,
	BARREL_BURNING = 1,
	BARREL_FUSE_DONE = 2,  // "<explode>" arrived; the explosion runs at once
	BARREL_EXPLODED = 3
};

class kuExplodingBarrel : public kuBarrel {
public:
	CLASS_PROTOTYPE(kuExplodingBarrel);

	// Entity events 0 and 1 belong to the entity base.
	static constexpr int BARREL_EVENT_EXPLODE = 2;
	static constexpr int ACHIEVEMENT_BARRELS = 13;

	kuExplodingBarrel();
	~kuExplodingBarrel() override;

	void Spawn();
	void Save(kuSaveGame* savefile) const;
	void Restore(kuRestoreGame* savefile);

	void Think() override;
	void Damage(kuEntity* inflictor, kuEntity* attacker, const kuVec3& dir, const char* damageDefName,
	            const float damageScale, const int location) override;
	void Killed(kuEntity* inflictor, kuEntity* attacker, int damage, const kuVec3& dir, int location) override;
	void ClientThink(const int curTime, const float fraction, const bool predict) override;
	void WriteToSnapshot(kuBitMsg& msg) const override;
	void ReadFromSnapshot(const kuBitMsg& msg) override;
	bool ClientReceiveEvent(int event, int time, const kuBitMsg& msg) override;

	// The grabber's fire while it holds the barrel: particles only, no timer.
	void StartBurning();
	void StopBurning();
	void SetStability(bool s) { stable = s; }
	bool IsStable() const { return stable; }

	void AddParticles(const char* name, bool burn);
	void AddLight(const char* material, bool burn);
	void UpdateLight();
	// Sound, damaged model, detonation particles, light and burn mark; the host at the explosion, clients
	// on its event.
	void ExplodingEffects();

	explodingBarrelState_t GetState() const { return state; }
	int GetParticleHandle() const { return particleHandle; }
	int GetLightHandle() const { return lightHandle; }
	const renderEntity_s& GetParticleEntity() const { return particleEntity; }
	const renderLight_s& GetLight() const { return light; }
	const kuVec3& GetRespawnOrigin() const { return respawnOrigin; }
	const kuMat3& GetRespawnAxis() const { return respawnAxis; }
	int GetParticleStartTime() const { return particleStartTime; }
	int GetLightStartTime() const { return lightStartTime; }
	float GetKeyTime() const { return keyTime; }

private:
	explodingBarrelState_t state;
	kuVec3 respawnOrigin;
	kuMat3 respawnAxis;
	int particleHandle;
	int lightHandle;
	renderEntity_s particleEntity;
	renderLight_s light;
	int particleStartTime;
	int lightStartTime;
	float keyTime;
	bool stable;

	void FreeParticles();
	void FreeLight();
	void SpawnDebris();

	void Event_Activate(kuEntity* activator);
	void Event_Respawn();
	void Event_Explode();
	void Event_TriggerTargets();
};

#endif
