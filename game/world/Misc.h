#ifndef GAME_WORLD_MISC_H
#define GAME_WORLD_MISC_H

// Small world entities that maps place: plain spawnable objects, player starts
// and teleport destinations, activators, path corners, breakable, exploding and
// spring-linked props, force fields, the entities that mark and switch the
// map's areas and portals, static models, particle emitters, splats,
// projectile shooters, smoke, text labels and mounted objects.

#include "game/Entity.h"
#include "game/physics/Force.h"
#include "game/physics/Physics_Parametric.h"

class kuDeclParticle;
class kuPlayer;

// Does what the entity base does with its spawn arguments and nothing more.
class kuSpawnableEntity : public kuEntity {
public:
	CLASS_PROTOTYPE(kuSpawnableEntity);

	void Spawn() {}
};

// Where players appear; activated, it teleports the activating player (or the local one) to itself: directly,
// through a camera's private view, or in three staged steps of screen and sound.
class kuPlayerStart : public kuEntity {
public:
	CLASS_PROTOTYPE(kuPlayerStart);

	// Network event: the teleported player's entity number in 12 bits.
	enum { EVENT_TELEPORTPLAYER = kuEntity::EVENT_MAXEVENTS, EVENT_MAXEVENTS };

	void Spawn() { teleportStage = 0; }
	void Save(kuSaveGame* savefile) const;
	void Restore(kuRestoreGame* savefile);

	bool ClientReceiveEvent(int event, int time, const kuBitMsg& msg) override;
	void TeleportPlayer(kuPlayer* player);

	void Event_TeleportPlayer(kuEntity* activator);
	void Event_TeleportStage(kuEntity* player);

	int teleportStage = 0;  // the next step of a staged teleport: 0, 1 or 2
};

// Touches the triggers that overlap a small box around it while it thinks; activation switches that.
class kuActivator : public kuEntity {
public:
	CLASS_PROTOTYPE(kuActivator);

	void Spawn();
	void Save(kuSaveGame* savefile) const;
	void Restore(kuRestoreGame* savefile);
	void Think() override;

	void Event_Activate(kuEntity* activator);

	bool stay_on = false;  // keeps thinking after a trigger was touched
};

class kuPathCorner : public kuEntity {
public:
	CLASS_PROTOTYPE(kuPathCorner);

	void Spawn() {}

	// One of the path corners source targets, at random, never ignore; null when there is none.
	static kuPathCorner* RandomPath(const kuEntity* source, const kuEntity* ignore);
	// Draws every path corner: a small box at its origin.
	static void DrawDebugInfo();

	void Event_RandomPath();
};

// Breaks when its health runs out or when activated: a broken model, a new visual state (shader parameter 7),
// its targets fired; as often as "count" allows, hiding until "wait" has passed when asked.
class kuDamagable : public kuEntity {
public:
	CLASS_PROTOTYPE(kuDamagable);

	void Spawn();
	void Save(kuSaveGame* savefile) const;
	void Restore(kuRestoreGame* savefile);

	void Hide() override;
	void Show() override;
	void Killed(kuEntity* inflictor, kuEntity* attacker, int damage, const kuVec3& dir, int location) override;

	void BecomeBroken(kuEntity* activator);
	void Event_BecomeBroken(kuEntity* activator) { BecomeBroken(activator); }
	void Event_RestoreDamagable();

	int count = 0;            // breaks left; 0 or less: unlimited
	int nextTriggerTime = 0;  // game time before which it cannot break again
};

// Hidden until activated; then shown, deals its radius damage, plays its sound, fires its targets and goes
// two seconds later.
class kuExplodable : public kuEntity {
public:
	CLASS_PROTOTYPE(kuExplodable);

	void Spawn();
	void Event_Explode(kuEntity* activator);
};

// A spring between points on two entities (the world where a name is missing), evaluated each tick.
class kuSpring : public kuEntity {
public:
	CLASS_PROTOTYPE(kuSpring);

	void Spawn();
	// Nothing is written; a restored spring links again from its spawn arguments.
	void Restore(kuRestoreGame* savefile);
	void Think() override;

	void Event_LinkSpring();

	kuEntity* ent1 = nullptr;
	kuEntity* ent2 = nullptr;
	int body1 = 0;
	int body2 = 0;
	kuVec3 p1 = kuVec3(0.0f, 0.0f, 0.0f);
	kuVec3 p2 = kuVec3(0.0f, 0.0f, 0.0f);
	kuForce_Spring spring;

private:
	void ReadSpawnArgs();
};

// A volume (a copy of its clip model, which the field owns) that pushes what is inside while it thinks.
class kuForceField : public kuEntity {
public:
	CLASS_PROTOTYPE(kuForceField);

	void Spawn();
	void Save(kuSaveGame* savefile) const;
	void Restore(kuRestoreGame* savefile);
	void Think() override;
	void ClientThink(const int curTime, const float fraction, const bool predict) override;

	void Toggle();
	void Event_Activate(kuEntity* activator);
	void Event_Toggle() { Toggle(); }
	void Event_FindTargets();

	kuForce_Field forceField;
};

// On a portal between a vacuum and a breathable area: shut to air and locations until activated.
class kuVacuumSeparatorEntity : public kuEntity {
public:
	CLASS_PROTOTYPE(kuVacuumSeparatorEntity);

	void Spawn();
	void Save(kuSaveGame* savefile) const;
	void Restore(kuRestoreGame* savefile);

	void Event_Activate(kuEntity* activator);

	int portal = 0;  // render-world portal handle, 0 none
};

// Marks the portal at its origin as the edge of a location: a location spreads through every portal but these.
class kuLocationSeparatorEntity : public kuEntity {
public:
	CLASS_PROTOTYPE(kuLocationSeparatorEntity);

	void Spawn();
};

// Marks the map's one vacuum area; every area open to air from it is airless too.
class kuVacuumEntity : public kuEntity {
public:
	CLASS_PROTOTYPE(kuVacuumEntity);

	void Spawn();
};

class kuLocationEntity : public kuEntity {
public:
	CLASS_PROTOTYPE(kuLocationEntity);

	void Spawn();

	// The "location" spawn argument.
	const char* GetLocation() const { return spawnArgs.GetString("location"); }
};

// A switchable portal: activation closes it to everything and opens it again.
class kuFuncPortal : public kuEntity {
public:
	CLASS_PROTOTYPE(kuFuncPortal);

	void Spawn();
	void Save(kuSaveGame* savefile) const;
	void Restore(kuRestoreGame* savefile);

	void Event_Activate(kuEntity* activator);

	int portal = 0;
	bool state = false;  // closed
};

// Switches the navigation cluster portals under its bounds.
class kuFuncAASPortal : public kuEntity {
public:
	CLASS_PROTOTYPE(kuFuncAASPortal);

	void Spawn();
	void Save(kuSaveGame* savefile) const;
	void Restore(kuRestoreGame* savefile);

	void Event_Activate(kuEntity* activator);

	bool state = false;  // the areas are disabled
};

// Switches the navigation obstacle areas under its bounds.
class kuFuncAASObstacle : public kuEntity {
public:
	CLASS_PROTOTYPE(kuFuncAASObstacle);

	void Spawn();
	void Save(kuSaveGame* savefile) const;
	void Restore(kuRestoreGame* savefile);

	void Event_Activate(kuEntity* activator);

	bool state = false;  // the areas are disabled
};

// The place the sky seen through portal-sky surfaces is drawn from.
class kuPortalSky : public kuEntity {
public:
	CLASS_PROTOTYPE(kuPortalSky);
	// A removed portal sky is no longer the game's.
	~kuPortalSky() override;

	void Spawn();

	void Event_PostSpawn();
	void Event_Activate(kuEntity* activator);
};

// A placed model: solid or not, hidden and shown by activation when "hide" is given, faded to a colour over
// time, and its GUIs refreshed every tick with "runGui". Activation also drives shader parameters 4, 5 and 7, so
// that its material can switch between two looks.
class kuStaticEntity : public kuEntity {
public:
	CLASS_PROTOTYPE(kuStaticEntity);

	static constexpr int SHADERPARM_TIMEOFFSET = 4;
	static constexpr int SHADERPARM_ACTIVE = 5;
	static constexpr int SHADERPARM_TOGGLE = 7;
	static constexpr int SHADERPARM_PARTICLE_STOPTIME = 8;

	kuStaticEntity();

	void Spawn();
	void Save(kuSaveGame* savefile) const;
	void Restore(kuRestoreGame* savefile);

	void Think() override;
	void Hide() override;
	void Show() override;
	void ShowEditingDialog() override {}
	void WriteToSnapshot(kuBitMsg& msg) const override;
	void ReadFromSnapshot(const kuBitMsg& msg) override;

	// From the present colour to color over time seconds.
	void Fade(const kuVec4& color, float time);

	bool IsOn() const { return active; }  // toggled by each activation
	int GetSpawnTime() const { return spawnTime; }
	int GetFadeEnd() const { return fadeEnd; }

private:
	int spawnTime;
	bool active;
	kuVec4 fadeFrom;
	kuVec4 fadeTo;
	int fadeStart;
	int fadeEnd;
	bool runGui;

	void Event_Activate(kuEntity* activator);
};

// A static entity whose model is a particle system: activation stops it (what is out finishes) and restarts it,
// or with "cycleTrigger" restarts it every time.
class kuFuncEmitter : public kuStaticEntity {
public:
	CLASS_PROTOTYPE(kuFuncEmitter);

	void Spawn();
	void Save(kuSaveGame* savefile) const;
	void Restore(kuRestoreGame* savefile);

	void WriteToSnapshot(kuBitMsg& msg) const override;
	void ReadFromSnapshot(const kuBitMsg& msg) override;

	bool IsStopped() const { return hidden; }

protected:
	void Event_Activate(kuEntity* activator);

private:
	bool hidden = false;
};

// An object the player mounts by touching or activating it: the player is bound to it, its view held to arcs
// around the object's facing, and an optional script function starts. Nothing unmounts the player.
class kuFuncMountedObject : public kuEntity {
public:
	CLASS_PROTOTYPE(kuFuncMountedObject);

	// A player still pointing here is told the object is gone.
	~kuFuncMountedObject() override;

	void Spawn();
	// The record is empty: the arcs and the function come again from the spawn arguments, and the mount from
	// the restored player at the first think.
	void Restore(kuRestoreGame* savefile);
	void Think() override;

	// Whole degrees in -180..180: the yaw arc around the object's own yaw, and the pitch limit.
	void GetAngleRestrictions(int& yaw_min, int& yaw_max, int& pitch) const;

	bool IsMounted() const { return isMounted; }
	// The player mounted, or null (also once that player is gone).
	kuPlayer* MountedPlayer() const;
	const function_t* GetScriptFunction() const { return scriptFunction; }

	int harc = 0;  // degrees each side of the facing
	int varc = 0;  // pitch limit in degrees

protected:
	bool isMounted = false;
	const function_t* scriptFunction = nullptr;  // the program's
	kuEntityPtr<kuPlayer> mountedPlayer;
	bool restoredMount = false;  // a restore left the mount to be taken from the players

	// Harc, varc and the function from the spawn arguments.
	void ReadMountArgs();
	// After a restore: the player whose mounted object this is, when there is one.
	void TakeRestoredMount();

	void Event_Touch(kuEntity* other, trace_s* trace);
	void Event_Activate(kuEntity* activator);
};

// An emitter that, on activation, projects "splatCount" decals from its "mtr_splat" keys along its up axis after
// "splatDelay" seconds, with a spurt sound at activation and a splat sound with the decals.
class kuFuncSplat : public kuFuncEmitter {
public:
	CLASS_PROTOTYPE(kuFuncSplat);

	void Spawn() {}

private:
	void Event_Activate(kuEntity* activator);
	void Event_Splat();
};

// Shoots the projectile of "def_projectile" at its first target every "spawn_delay_ms" while switched on by
// activation; without a target or speed it keeps one stationary projectile, a new one at each activation. A
// static entity: "solid", "hide" and "inline" place it as they place any other.
class kuFuncShootProjectile : public kuStaticEntity {
public:
	CLASS_PROTOTYPE(kuFuncShootProjectile);

	void Spawn() {}
	void Save(kuSaveGame* savefile) const;
	void Restore(kuRestoreGame* savefile);

	void Think() override;
	// No state travels.
	void WriteToSnapshot(kuBitMsg&) const override {}
	void ReadFromSnapshot(const kuBitMsg&) override {}

	int GetRespawnTime() const { return mRespawnTime; }
	float GetShootSpeed() const { return mShootSpeed; }
	const kuVec3& GetShootDir() const { return mShootDir; }
	kuEntity* LastProjectile() const { return mLastProjectile.GetEntity(); }

private:
	int mRespawnDelay = 1000;  // ms between shots
	int mRespawnTime = 0;      // game time of the next shot; 0 none
	float mShootSpeed = 1000.0f;
	kuVec3 mShootDir = kuVec3(0.0f, 0.0f, 1.0f);
	kuStr mEntityDefName;
	kuEntityPtr<kuEntity> mLastProjectile;

	void Event_Activate(kuEntity* activator);
};

// Emits a particle declaration through the game's smoke pool each frame; activation stops it after the running
// pass or starts a new one.
class kuFuncSmoke : public kuEntity {
public:
	CLASS_PROTOTYPE(kuFuncSmoke);

	static constexpr int TF_PARTICLE = 16;  // emits each tick

	void Spawn();
	void Save(kuSaveGame* savefile) const;
	void Restore(kuRestoreGame* savefile);

	void Think() override;

	int GetSmokeTime() const { return smokeTime; }
	bool Restarts() const { return restart; }
	const kuDeclParticle* GetSmoke() const { return smoke; }

private:
	int smokeTime = 0;  // game time the running pass started; 0 stopped, -1 never emits
	const kuDeclParticle* smoke = nullptr;
	bool restart = false;  // a new pass follows the running one

	void Event_Activate(kuEntity* activator);
};

// A label drawn at its origin in developer mode (or always with "force"), with arrows to its targets.
class kuTextEntity : public kuEntity {
public:
	CLASS_PROTOTYPE(kuTextEntity);

	void Spawn();
	void Save(kuSaveGame* savefile) const;
	void Restore(kuRestoreGame* savefile);

	void Think() override;

private:
	kuStr text;
	bool playerOriented = false;  // faces the local player's view
};

class kuActor;

// Plays a radio message on the local player and lights the HUD's radio indicator while it plays; when it ends
// the indicator goes out and the targets fire.
class kuFuncRadioChatter : public kuEntity {
public:
	CLASS_PROTOTYPE(kuFuncRadioChatter);

	void Spawn();
	void Save(kuSaveGame* savefile) const;
	void Restore(kuRestoreGame* savefile);

	float GetTime() const { return time; }

private:
	float time = 0.0f;  // seconds until the indicator is reset

	void Event_Activate(kuEntity* activator);
	void Event_ResetRadioHud(kuEntity* ent);
};

// Activated, it shakes its targets (loose physics objects) one after another and then hurls each at the
// target actor's eyes, once or again and again until its end time; a second activation stops it. It is itself
// invisible and intangible.
class kuPhantomObjects : public kuEntity {
public:
	CLASS_PROTOTYPE(kuPhantomObjects);

	void Spawn();
	void Save(kuSaveGame* savefile) const;
	// A target count below 0 or above the entity table's size ends the load through the reader's error.
	void Restore(kuRestoreGame* savefile);
	void Think() override;

	int GetEndTime() const { return end_time; }
	kuActor* GetTarget() const;
	// One entry per target entity: the game time of its next throw (0 none), the last aim point it saw.
	const kuList<int>& GetTargetTimes() const { return targetTime; }
	const kuList<kuVec3>& GetLastTargetPos() const { return lastTargetPos; }

private:
	int end_time = 0;  // game time after which throwing stops; 0 throws each once
	float throw_time = 0.0f;
	float shake_time = 0.0f;
	kuVec3 shake_ang = kuVec3(0.0f, 0.0f, 0.0f);
	float speed = 0.0f;
	int min_wait = 0;
	int max_wait = 0;
	kuEntityPtr<kuActor> target;
	kuList<int> targetTime;
	kuList<kuVec3> lastTargetPos;

	void Event_Activate(kuEntity* activator);
};

// An expanding box around the entity that pushes moveables and articulated figures outward once as its front
// passes them, and can hurt the player once while the front's last "player_damage_size" units reach it.
class kuShockwave : public kuEntity {
public:
	CLASS_PROTOTYPE(kuShockwave);

	void Spawn();
	void Save(kuSaveGame* savefile) const;
	void Restore(kuRestoreGame* savefile);
	void Think() override;

	bool IsWaveActive() const { return isActive; }
	float GetCurrentSize() const { return currentSize; }
	bool PlayerDamaged() const { return playerDamaged; }

private:
	bool isActive = false;
	int startTime = 0;
	int duration = 0;  // ms
	float startSize = 0.0f;
	float endSize = 0.0f;
	float currentSize = 0.0f;  // the radius at the previous think
	float magnitude = 0.0f;
	float height = 0.0f;  // 0: as tall as wide
	bool playerDamaged = false;
	float playerDamageSize = 0.0f;

	void Event_Activate(kuEntity* activator);
};

// A mounted object with a turret (its first static target) that follows the mounted player's view and fires
// "def_projectile" at most "firerate" times a second while the player holds attack.
class kuFuncMountedWeapon : public kuFuncMountedObject {
public:
	CLASS_PROTOTYPE(kuFuncMountedWeapon);

	void Spawn();
	// Nothing is read: the projectile, the rate and the sound come again from the spawn arguments, the turret
	// from the targets at the first think.
	void Restore(kuRestoreGame* savefile);
	void Think() override;

	kuStaticEntity* GetTurret() const { return turret.GetEntity(); }
	float GetFireDelay() const { return fireDelay; }
	int GetNextFireTime() const { return nextFireTime; }
	const kuDict* GetProjectileDef() const { return projectile; }

private:
	kuEntityPtr<kuStaticEntity> turret;
	kuVec3 muzzleOrigin = kuVec3(0.0f, 0.0f, 0.0f);
	kuMat3 muzzleAxis = mat3_zero;
	int nextFireTime = 0;                // game time of the last shot
	float fireDelay = 0.0f;              // ms between shots
	const kuDict* projectile = nullptr;  // the declaration's
	const kuSoundShader* soundFireWeapon = nullptr;
	bool restoredTurret = false;  // a restore left the turret to be found among the targets

	void ReadWeaponArgs();
	void FindTurret();
	void Fire(kuPlayer* player);

	void Event_PostSpawn();
};

// One end of a drawn beam: a beam targets another and is drawn from itself to it; each keeps the drawn end
// point up to date as the other moves, and activation shows and hides it.
class kuBeam : public kuEntity {
public:
	CLASS_PROTOTYPE(kuBeam);

	void Spawn();
	void Save(kuSaveGame* savefile) const;
	void Restore(kuRestoreGame* savefile);

	void Think() override;
	void Show() override;
	void WriteToSnapshot(kuBitMsg& msg) const override;
	void ReadFromSnapshot(const kuBitMsg& msg) override;

	void SetMaster(kuBeam* masterEnt) { master.SetEntity(masterEnt); }
	// The drawn end point (shader parameters 8 to 10); the visuals refresh only when it changes.
	void SetBeamTarget(const kuVec3& origin);
	kuBeam* GetTarget() const { return target.GetEntity(); }
	kuBeam* GetMaster() const { return master.GetEntity(); }

private:
	kuEntityPtr<kuBeam> target;  // the beam drawn to
	kuEntityPtr<kuBeam> master;  // the beam drawn to this one

	void Event_MatchTarget();
	void Event_Activate(kuEntity* activator);
};

// A placeholder for liquid surfaces: it spawns, takes touches and keeps nothing.
class kuLiquid : public kuEntity {
public:
	CLASS_PROTOTYPE(kuLiquid);

	void Spawn() {}
	void Save(kuSaveGame*) const {}
	void Restore(kuRestoreGame*) {}

private:
	void Event_Touch(kuEntity* other, trace_s* trace);
};

// Swings its orientation back and forth about its spawn orientation for ever; activation stops it where it is
// and starts it again.
class kuShaking : public kuEntity {
public:
	CLASS_PROTOTYPE(kuShaking);

	~kuShaking() override;

	void Spawn();
	void Save(kuSaveGame* savefile) const;
	void Restore(kuRestoreGame* savefile);

	bool IsShaking() const { return active; }
	const kuPhysics_Parametric& GetShakePhysics() const { return physicsObj; }

private:
	kuPhysics_Parametric physicsObj;
	bool active = false;

	void BeginShaking();
	void Event_Activate(kuEntity* activator);
};

// Plays its quake sound, pushes what is around it by the sound world's shake amplitude while the quake lasts and
// fires its targets; again after "wait" +- "random" seconds by itself, or only when activated with "triggered".
class kuEarthQuake : public kuEntity {
public:
	CLASS_PROTOTYPE(kuEarthQuake);

	static constexpr float PUSH_RADIUS = 256.0f;
	static constexpr float PUSH_SCALE = 1500.0f;

	void Spawn();
	void Save(kuSaveGame* savefile) const;
	void Restore(kuRestoreGame* savefile);

	void Think() override;

	int GetNextTriggerTime() const { return nextTriggerTime; }
	int GetShakeStopTime() const { return shakeStopTime; }
	bool IsDisabled() const { return disabled; }

private:
	int nextTriggerTime = 0;  // activations before it are ignored; 0 none
	int shakeStopTime = 0;    // the push of the running quake ends
	float wait = 0.0f;        // seconds between quakes
	float random = 0.0f;      // seconds of spread either way
	bool triggered = false;   // quakes only when activated
	bool playerOriented = false;
	bool disabled = false;   // a repeating quake switched off
	float shakeTime = 0.0f;  // seconds of pushing per quake
	// "snd_quake", looked up when the quake spawns or is restored: a quake comes in a tick, which cannot parse
	const kuSoundShader* quakeSound = nullptr;

	// wait spread by random, drawn from the game's generator
	float NextDelay();
	void Event_Activate(kuEntity* activator);
};

#endif
