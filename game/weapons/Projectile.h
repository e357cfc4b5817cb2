#ifndef GAME_WEAPONS_PROJECTILE_H
#define GAME_WEAPONS_PROJECTILE_H

// Projectiles: small rigid bodies a weapon, a monster or an effect fires, with
// a thruster, smoke, a light and a flight sound, ending by exploding, fizzling
// or being removed. Debris is the tumbling piece an explosion or a weapon's
// brass throws out; it never damages anything.

#include "game/Entity.h"
#include "game/physics/Force.h"
#include "game/physics/Physics_RigidBody.h"
#include "renderer/world/RenderWorld.h"

class kuDeclParticle;
class kuSoundShader;

extern const kuEventDef EV_Explode;             // "<explode>": also bound by debris and moveables
extern const kuEventDef EV_Fizzle;              // "<fizzle>"
extern const kuEventDef EV_RadiusDamage;        // "<radiusdmg>" (entity to ignore)
extern const kuEventDef EV_GetProjectileState;  // "getProjectileState"
extern const kuEventDef EV_CreateProjectile;    // "projectileCreateProjectile" (owner, start, direction)
extern const kuEventDef EV_LaunchProjectile;    // "projectileLaunchProjectile" (start, direction, push velocity)
extern const kuEventDef EV_SetGravity;          // "setGravity" (gravity)

// Whether the entity table still has a slot for a new entity of that kind; a shot, a shell or a piece of debris
// that finds none is left out instead of ending the map.
bool GameHasFreeEntitySlot(bool skipReplication);

// The definitions an exploding projectile with a "debris_count" throws; its definition's media precache them.
inline constexpr const char* PROJECTILE_DEBRIS_DEFS[] = {"projectile_debris", "projectile_shrapnel"};

class kuProjectile : public kuEntity {
public:
	CLASS_PROTOTYPE(kuProjectile);

	enum projectileState_t { SPAWNED = 0, CREATED = 1, LAUNCHED = 2, FIZZLED = 3, EXPLODED = 4 };

	kuProjectile();
	~kuProjectile() override;

	void Spawn();
	void Save(kuSaveGame* savefile) const;
	void Restore(kuRestoreGame* savefile);

	// Places the projectile at the start, its third axis along the direction, and remembers its owner.
	void Create(kuEntity* owner, const kuVec3& start, const kuVec3& dir);
	// Starts the flight from the definition; a late launch shortens the fuse by the time since fire.
	virtual void Launch(const kuVec3& start, const kuVec3& dir, const kuVec3& pushVelocity,
	                    const float timeSinceFire = 0.0f, const float launchPower = 1.0f, const float dmgPower = 1.0f);
	virtual void Explode(const trace_s& collision, kuEntity* ignore);
	void Fizzle();

	void Think() override;
	void FreeLightDef() override;
	bool Collide(const trace_s& collision, const kuVec3& velocity) override;
	void Killed(kuEntity* inflictor, kuEntity* attacker, int damage, const kuVec3& dir, int location) override;
	void ClientPredictionThink() override;

	// The impact sound and decal of a definition at a hit.
	static void DefaultDamageEffect(kuEntity* soundEnt, const kuDict& projectileDef, const trace_s& collision,
	                                const kuVec3& velocity);
	void AddDefaultDamageEffect(const trace_s& collision, const kuVec3& velocity);
	// Gives the projectile to a new owner; the damage definition with the suffix replaces its own when it exists.
	void CatchProjectile(kuEntity* newOwner, const char* suffix);

	kuEntity* GetOwner() const { return owner.GetEntity(); }
	int GetProjectileState() const { return state; }
	bool IsLaunched() const { return state >= LAUNCHED; }

	// A definition's launch velocity and gravity, for monsters that aim.
	static kuVec3 GetVelocity(const kuDict* projectile);
	static kuVec3 GetGravity(const kuDict* projectile);

	kuPhysics_RigidBody& GetRigidBody() { return physicsObj; }
	const renderLight_s& GetRenderLight() const { return renderLight; }
	int GetLightHandle() const { return lightDefHandle; }
	int GetLightFadeStart() const { return lightStartTime; }
	int GetLightFadeEnd() const { return lightEndTime; }
	float GetThrust() const { return thrust; }
	int GetThrustEndTime() const { return thrust_end; }
	float GetDamagePower() const { return damagePower; }
	bool IsTracer() const { return (projectileFlags & FLAG_TRACER) != 0; }
	const kuVec3& GetLaunchOrigin() const { return launchOrigin; }
	const kuMat3& GetLaunchAxis() const { return launchAxis; }
	const kuForce_Constant& GetThruster() const { return thruster; }
	int GetSmokeFlyTime() const { return smokeFlyTime; }
	const kuDeclParticle* GetSmokeFly() const { return smokeFly; }

	bool launchedFromGrabber = false;  // thrown by the grabber

	// ---- network play
	void WriteToSnapshot(kuBitMsg& msg) const override;
	// Takes the host's owner and state, replaying the flight's steps up to that state.
	void ReadFromSnapshot(const kuBitMsg& msg) override;
	void ClientThink(const int curTime, const float fraction, const bool predict) override;
	bool ClientReceiveEvent(int event, int time, const kuBitMsg& msg) override;
	// A client's guess whether its own shot detonates on this hit, with the impact effect when asked.
	static bool ClientPredictionCollide(kuEntity* soundEnt, const kuDict& projectileDef, const trace_s& collision,
	                                    const kuVec3& velocity, bool addDamageEffect);
	// A remote client's shot, launched late: stepped up to now before this frame ends.
	void QueueToSimulate(int startTime);
	virtual void SimulateProjectileFrame(int msec, int endTime);
	virtual void PostSimulate(int endTime);

	static constexpr int EVENT_DAMAGE_EFFECT = 2;
	static constexpr int MAX_SIMULATED = 64;
	struct simulatedProjectile_t {
		kuProjectile* projectile;
		int startTime;
	};
	static simulatedProjectile_t projectilesToSimulate[MAX_SIMULATED];

protected:
	static constexpr unsigned char FLAG_DETONATE_ON_WORLD = 1;
	static constexpr unsigned char FLAG_DETONATE_ON_ACTOR = 2;
	static constexpr unsigned char FLAG_RANDOM_SHADER_SPIN = 4;
	static constexpr unsigned char FLAG_TRACER = 8;
	static constexpr unsigned char FLAG_NO_SPLASH_DAMAGE = 16;

	kuEntityPtr<kuEntity> owner;
	unsigned char projectileFlags = 0;
	float thrust = 0.0f;
	int thrust_end = 0;
	float damagePower = 1.0f;
	renderLight_s renderLight;
	int lightDefHandle = -1;
	kuVec3 lightOffset;
	int lightStartTime = 0;
	int lightEndTime = 0;
	kuVec3 lightColor;
	kuForce_Constant thruster;
	kuPhysics_RigidBody physicsObj;
	const kuDeclParticle* smokeFly = nullptr;
	int smokeFlyTime = 0;
	bool mNoExplodeDisappear = false;
	bool mTouchTriggers = false;
	int originalTimeGroup = 0;
	int state = SPAWNED;
	kuVec3 launchOrigin;
	kuMat3 launchAxis;

	void AddParticlesAndLight();
	// The axis whose third row points along the direction.
	static kuMat3 FlightAxis(const kuVec3& dir);
	// A hit where the projectile is, for fuses and deaths.
	trace_s TraceAtOrigin() const;

	void Event_Explode();
	void Event_Fizzle();
	void Event_RadiusDamage(kuEntity* ignore);
	void Event_Touch(kuEntity* other, trace_s* trace);
	void Event_GetProjectileState();
	void Event_CreateProjectile(kuEntity* owner, const kuVec3& start, const kuVec3& dir);
	void Event_LaunchProjectile(const kuVec3& start, const kuVec3& dir, const kuVec3& pushVelocity);
	void Event_SetGravity(float gravity);

	// The host's impact sound and decal for the clients, as entity event 2.
	void SendDamageEffect(const trace_s& collision, const kuVec3& velocity) const;

private:
	// Throws the "projectile_debris" or "projectile_shrapnel" pieces of an explosion.
	void SpawnDebrisBatch(const char* defName, float spreadXY, float upBase);
};

class kuDebris : public kuEntity {
public:
	CLASS_PROTOTYPE(kuDebris);

	kuDebris();
	~kuDebris() override;

	void Spawn();
	void Save(kuSaveGame* savefile) const;
	void Restore(kuRestoreGame* savefile);

	// Unbinds and places the piece, without contents, and remembers its owner.
	void Create(kuEntity* owner, const kuVec3& start, const kuMat3& axis);
	// Builds the rigid body from the definition and throws it.
	void Launch();
	void Explode();
	void Fizzle();

	void Think() override;
	bool Collide(const trace_s& collision, const kuVec3& velocity) override;
	void Killed(kuEntity* inflictor, kuEntity* attacker, int damage, const kuVec3& dir, int location) override;

	kuEntity* GetOwner() const { return owner.GetEntity(); }
	bool IsLaunched() const { return GetPhysics() == &physicsObj; }
	kuPhysics_RigidBody& GetRigidBody() { return physicsObj; }
	const kuDeclParticle* GetSmoke() const { return smoke; }
	int GetSmokeTime() const { return smokeTime; }

private:
	kuEntityPtr<kuEntity> owner;
	kuPhysics_RigidBody physicsObj;
	const kuDeclParticle* smoke = nullptr;
	int smokeTime = 0;
	const kuSoundShader* sndBounce = nullptr;

	// Makes the named particle the smoke, starting now, and emits its first frame.
	void StartSmoke(const char* key);

	void Event_Explode();
	void Event_Fizzle();
};

// The self-steering missiles, the rune cube's among them.
#include "game/weapons/Projectile_guided.h"

#endif
