#ifndef GAME_WEAPONS_WEAPON_H
#define GAME_WEAPONS_WEAPON_H

// The weapon in a player's hands. One entity serves every weapon its owner
// switches to: loading a weapon clears the entity and configures it again from
// the weapon's entity definition. The entity is the view model, drawn only in
// its owner's view; it owns the world model everybody else sees, bound to a
// joint of the owner. The weapon's behaviour is a script object whose functions
// are states, run on a script thread of the weapon's own that only the weapon
// executes; the owner talks to it through seven boolean script variables.

#include <cstring>

#include "game/Entity.h"
#include "game/weapons/Grabber.h"
#include "kulib/containers/HashTable.h"
#include "kulib/math/Angles.h"
#include "kulib/math/Matrix.h"
#include "renderer/world/RenderWorld.h"

class kuDeclEntityDef;
class kuDeclParticle;
class kuPlayer;
class kuSoundShader;
class kuThread;

extern const kuEventDef EV_Weapon_Clear;  // "<clear>"
// The weapon's script events; those of other classes' names share their numbers.
extern const kuEventDef EV_Weapon_GetOwner;
extern const kuEventDef EV_Weapon_Next;
extern const kuEventDef EV_Weapon_State;
extern const kuEventDef EV_Weapon_UseAmmo;
extern const kuEventDef EV_Weapon_AddToClip;
extern const kuEventDef EV_Weapon_AmmoInClip;
extern const kuEventDef EV_Weapon_AmmoAvailable;
extern const kuEventDef EV_Weapon_TotalAmmoCount;
extern const kuEventDef EV_Weapon_ClipSize;
extern const kuEventDef EV_Weapon_WeaponOutOfAmmo;
extern const kuEventDef EV_Weapon_WeaponReady;
extern const kuEventDef EV_Weapon_WeaponReloading;
extern const kuEventDef EV_Weapon_WeaponHolstered;
extern const kuEventDef EV_Weapon_WeaponRising;
extern const kuEventDef EV_Weapon_WeaponLowering;
extern const kuEventDef EV_Weapon_Flashlight;
extern const kuEventDef EV_Weapon_LaunchProjectiles;
extern const kuEventDef EV_Weapon_CreateProjectile;
extern const kuEventDef EV_Weapon_EjectBrass;
extern const kuEventDef EV_Weapon_Melee;
extern const kuEventDef EV_Weapon_GetWorldModel;
extern const kuEventDef EV_Weapon_AllowDrop;
extern const kuEventDef EV_Weapon_AutoReload;
extern const kuEventDef EV_Weapon_NetReload;
extern const kuEventDef EV_Weapon_IsInvisible;
extern const kuEventDef EV_Weapon_NetEndReload;
extern const kuEventDef EV_Weapon_GrabberHasTarget;
extern const kuEventDef EV_Weapon_Grabber;
extern const kuEventDef EV_Weapon_Grabber_SetGrabDistance;
extern const kuEventDef EV_Weapon_LaunchProjectilesEllipse;
extern const kuEventDef EV_Weapon_LaunchPowerup;
extern const kuEventDef EV_Weapon_StartWeaponSmoke;
extern const kuEventDef EV_Weapon_StopWeaponSmoke;
extern const kuEventDef EV_Weapon_StartWeaponParticle;
extern const kuEventDef EV_Weapon_StopWeaponParticle;
extern const kuEventDef EV_Weapon_StartWeaponLight;
extern const kuEventDef EV_Weapon_StopWeaponLight;
extern const kuEventDef EV_Weapon_SetBlendFrames;
extern const kuEventDef EV_Weapon_GetBlendFrames;
extern const kuEventDef EV_Weapon_AnimDone;
extern const kuEventDef EV_Weapon_GetLightParm;
extern const kuEventDef EV_Weapon_SetLightParm;
extern const kuEventDef EV_Weapon_SetLightParms;
extern const kuEventDef EV_Weapon_SetSkin;

// Light numbers of the muzzle flashes, plus the owner's entity number.
const int LIGHTID_WORLD_MUZZLE_FLASH = 1;
const int LIGHTID_VIEW_MUZZLE_FLASH = 100;

// Weapon status, as the script reports it.
enum weaponStatus_t { WP_READY, WP_OUTOFAMMO, WP_RELOAD, WP_HOLSTERED, WP_RISING, WP_LOWERING };

// A particle the script starts and stops by name; shown by the smoke pool or an emitter entity.
struct weaponParticle_t {
	static const int NAME_LEN = 64;
	static const int PARTICLE_NAME_LEN = 128;
	char name[NAME_LEN];
	char particlename[PARTICLE_NAME_LEN];
	bool active;
	int startTime;
	jointHandle_t joint;
	bool smoke;
	const kuDeclParticle* particle;  // smoke records
	kuEntity* emitter;               // other records; owned
};

// A light the script turns on and off by name.
struct weaponLight_t {
	static const int NAME_LEN = 64;
	char name[NAME_LEN];
	bool active;
	int startTime;
	jointHandle_t joint;
	int lightHandle;  // -1 while not in the render world
	renderLight_s light;
};

class kuWeapon : public kuAnimatedEntity {
public:
	CLASS_PROTOTYPE(kuWeapon);

	// The seven script variables, in the order of scriptBoolNames.
	enum scriptBool_t {
		WEAPON_ATTACK,
		WEAPON_RELOAD,
		WEAPON_NETRELOAD,
		WEAPON_NETENDRELOAD,
		WEAPON_NETFIRING,
		WEAPON_RAISEWEAPON,
		WEAPON_LOWERWEAPON,
		NUM_SCRIPT_BOOLS
	};
	static const char* const scriptBoolNames[NUM_SCRIPT_BOOLS];
	static const int MAX_AMMO_TYPES = 16;
	// A clip travels in a signed 7-bit field in multiplayer.
	static const int MAX_NET_CLIP = 63;

	kuWeapon();
	~kuWeapon() override;
	void Spawn();

	// The owner drives the weapon; it has no think of its own.
	void Think() override {}
	void SetModel(const char* modelname) override;
	bool ShouldConstructScriptObjectAtSpawn() const override { return false; }
	kuThread* ConstructScriptObject() override;
	void DeconstructScriptObject() override;
	void ClientThink(const int curTime, const float fraction, const bool predict) override;
	void ClientPredictionThink() override;

	// ---- ownership and loading
	void SetOwner(kuPlayer* newOwner);
	void SetFlashlightOwner(kuPlayer* newOwner);
	// Whether the names that owner would give the weapon (as its flashlight or not) and its world model are
	// free or already theirs: naming into a name in use is a game error.
	bool OwnerNamesFree(const kuPlayer* newOwner, bool asFlashlight) const;
	kuPlayer* GetOwner() const { return owner; }
	// the owner is going; the weapon keeps no pointer to it
	void ForgetOwner() { owner = nullptr; }
	// Clears the weapon and loads the named definition; clip -1 fills the clip from the owner's inventory.
	void GetWeaponDef(const char* objectname, int ammoinclip);
	void Clear();
	void InitWorldModel(const kuDeclEntityDef* def);
	// Precaches what loading the weapon will need.
	static void CacheWeapon(const char* weaponName);
	kuEntity* GetWorldModel() const;

	// ---- accessors
	const char* Icon() const { return icon.c_str(); }
	const char* PdaIcon() const { return pdaIcon.c_str(); }
	const char* DisplayName() const;
	const char* Description() const;
	int GetZoomFov() const { return zoomFov; }
	void GetWeaponAngleOffsets(int* average, float* scale, float* max) const;
	void GetWeaponTimeOffsets(float* time, float* scale) const;
	int GetAmmoType() const { return ammoType; }
	int AmmoRequired() const { return ammoRequired; }
	int ClipSize() const { return clipSize; }
	int LowAmmo() const { return lowAmmo; }
	int AmmoInClip() const { return ammoClip; }
	// Shots the owner's inventory holds for the weapon, -1 unlimited.
	int AmmoAvailable() const;
	int AmmoCount() const;
	void ResetAmmoClip();
	void ForceAmmoInClip();
	int GetGrabberState() const { return grabberState; }
	bool CanDrop() const;
	// Drops "def_dropItem" as a moveable item at the world model; null when the weapon may not be dropped.
	kuEntity* DropItem(const kuVec3& velocity, int activateDelay, int removeDelay, bool died);
	weaponStatus_t GetStatus() const { return status; }
	const char* GetState() const { return state.c_str(); }
	const char* GetIdealState() const { return idealState.c_str(); }
	bool IsLinked() const { return isLinked; }
	bool IsFiring() const { return isFiring; }
	bool GetScriptBool(scriptBool_t which) const {
		int v = 0;
		if (scriptBools[which] != nullptr) {
			memcpy(&v, scriptBools[which], sizeof(v));
		}
		return v != 0;
	}
	const kuDeclEntityDef* GetDeclEntityDef() const { return weaponDef; }

	// ---- script states
	void SetState(const char* statename, int blendFrames);
	void UpdateScript();
	void Raise();
	void PutAway();
	void Reload();
	void LowerWeapon();
	void RaiseWeapon();
	void HideWeapon();
	void ShowWeapon();
	void HideWorldModel();
	void ShowWorldModel();
	void BeginAttack();
	void EndAttack();
	bool IsReady() const;
	// Whether its shots are projectiles that the firing client predicts and the host's copy must match by key.
	bool LaunchesPredictedProjectiles() const;
	bool IsReloading() const { return status == WP_RELOAD; }
	bool IsHolstered() const { return status == WP_HOLSTERED; }
	bool ShowCrosshair() const { return status < WP_RELOAD || status > WP_LOWERING; }
	void OwnerDied();
	void WeaponStolen();
	void EnterCinematic();
	void ExitCinematic();
	void NetCatchup();
	bool UpdateSkin();
	bool FlashlightOn();
	bool FlashlightOff();

	// ---- ammunition names, from the entity definitions "ammo_types" and "ammo_names"
	static const char* GetAmmoNameForNum(int num);
	static int GetAmmoNumForName(const char* ammoname);
	static const char* GetAmmoPickupNameForNum(int num);

	// Puts a blood decal of that size on the view weapon, once until the weapon is put away.
	virtual void BloodSplat(float size);
	// The flashlight's scan: touches the triggers its beam falls on.
	void AlertMonsters();
	// The muzzle: the entity's own position and orientation until the view weapon is placed.
	void GetProjectileLaunchOriginAndAxis(kuVec3& origin, kuMat3& axis) const;

	// ---- presentation, once a frame for the owner
	void PresentWeapon(bool showViewModel);
	// A joint of the view model (true) or the world model in world space; false with the view weapon's place
	// when the joint or the model is missing.
	bool GetGlobalJointTransform(bool viewModel, jointHandle_t joint, kuVec3& offset, kuMat3& axis);
	// The muzzle the laser sight and launches start from, with each weapon's own correction; false with the
	// player's view for a weapon that has none.
	bool GetMuzzlePositionWithHacks(kuVec3& origin, kuMat3& axis);
	void MuzzleRise(kuVec3& origin, kuMat3& axis);
	void UpdateFlashPosition();
	void MuzzleFlashLight();
	void RemoveMuzzleFlashlight();
	void UpdateNozzleFx();
	void UpdateGUI();
	void SetPushVelocity(const kuVec3& velocity);

	// The weapon's own thread, made again when a restart of the scripts deleted it.
	kuThread* ScriptThread();

	// ---- the weapon's data
	unsigned char* scriptBools[NUM_SCRIPT_BOOLS];
	kuThread* thread;  // owned; cleared when a restart of the scripts deletes it
	bool isLinked;
	kuStr state;
	kuStr idealState;
	int animBlendFrames;
	int animDoneTime;

	weaponStatus_t status;

	kuPlayer* owner;
	bool isFlashlight;
	int worldModelId;  // spawn identifier, 0 none; owned
	kuEntity* projectileEnt;

	int hideTime;
	float hideDistance;
	int hideStartTime;
	float hideStart;
	float hideEnd;
	float hideOffset;
	bool hide;
	bool disabled;

	int berserk;

	kuVec3 playerViewOrigin;
	kuMat3 playerViewAxis;
	kuVec3 viewWeaponOrigin;
	kuMat3 viewWeaponAxis;
	kuVec3 muzzleOrigin;
	kuMat3 muzzleAxis;
	kuVec3 pushVelocity;

	const kuDeclEntityDef* weaponDef;
	const kuDeclEntityDef* meleeDef;
	kuStr meleeDefName;
	float meleeDistance;
	kuDict projectileDict;
	kuDict brassDict;
	int brassDelay;
	kuStr icon;
	kuStr pdaIcon;
	kuStr displayName;
	kuStr itemDesc;
	int zoomFov;

	renderLight_s guiLight;
	int guiLightHandle;
	renderLight_s muzzleFlash;
	int muzzleFlashHandle;
	renderLight_s worldMuzzleFlash;
	int worldMuzzleFlashHandle;
	kuVec3 flashColor;
	int muzzleFlashEnd;
	int flashTime;
	bool lightOn;
	bool silent_fire;
	bool allowDrop;
	bool hasBloodSplat;

	const kuSoundShader* sndHum;

	int kick_endtime;
	int muzzle_kick_time;
	int muzzle_kick_maxtime;
	kuAngles muzzle_kick_angles;
	kuVec3 muzzle_kick_offset;

	int ammoType;
	int ammoRequired;
	int clipSize;
	int ammoClip;
	int clipChangeTime;  // the local player's command time at the last change of the clip
	int lowAmmo;
	bool powerAmmo;
	bool isFiring;

	jointHandle_t barrelJointView;
	jointHandle_t flashJointView;
	jointHandle_t ejectJointView;
	jointHandle_t guiLightJointView;
	jointHandle_t ventLightJointView;
	jointHandle_t smokeJointView;
	jointHandle_t flashJointWorld;
	jointHandle_t barrelJointWorld;
	jointHandle_t ejectJointWorld;

	const kuDeclParticle* weaponSmoke;
	int weaponSmokeStartTime;
	bool continuousSmoke;
	const kuDeclParticle* strikeSmoke;
	int strikeSmokeStartTime;
	kuVec3 strikePos;
	kuMat3 strikeAxis;
	int nextStrikeFx;

	bool nozzleFx;
	int nozzleFxFade;
	int lastAttack;
	renderLight_s nozzleGlow;
	int nozzleGlowHandle;
	kuVec3 nozzleGlowColor;
	const kuMaterial* nozzleGlowShader;
	float nozzleGlowRadius;

	int weaponAngleOffsetAverages;
	float weaponAngleOffsetScale;
	float weaponAngleOffsetMax;
	float weaponOffsetTime;
	float weaponOffsetScale;

	kuGrabber grabber;
	int grabberState;

	float flashlightSwayA;
	float flashlightSwayB;

	kuHashTable<weaponParticle_t> weaponParticles{256};
	kuHashTable<weaponLight_t> weaponLights{256};

	// ---- network play and save games
	// Entity events, numbered after the plain entity's.
	static constexpr int EVENT_RELOAD = kuEntity::EVENT_MAXEVENTS;
	static constexpr int EVENT_ENDRELOAD = EVENT_RELOAD + 1;
	static constexpr int EVENT_CHANGESKIN = EVENT_RELOAD + 2;
	// A reload older than this is not shown.
	static constexpr int RELOAD_EVENT_MAX_AGE = 1000;
	static constexpr int CLIP_BITS = 7;
	void WriteToSnapshot(kuBitMsg& msg) const override;
	void ReadFromSnapshot(const kuBitMsg& msg) override;
	bool ClientReceiveEvent(int event, int time, const kuBitMsg& msg) override;
	// Its own state after the base classes'; a cleared weapon saves an empty definition name and comes back
	// cleared.
	void Save(kuSaveGame* savefile) const;
	void Restore(kuRestoreGame* savefile);
	// An abandoned load deletes every object once: the weapon lets go of the ones it would delete or touch.
	void ForgetRestoredObjects();
	// More particle or light records than a weapon's definition could name is a damaged save.
	static constexpr int MAX_SAVED_RECORDS = 4096;

private:
	// names the weapon "<owner>_<role>" and its world model "<owner>_<role>_worldmodel"
	void TakeOwner(kuPlayer* newOwner, const char* role);
	void SetScriptBool(scriptBool_t which, bool value) {
		if (scriptBools[which] != nullptr) {
			const int v = value ? 1 : 0;
			memcpy(scriptBools[which], &v, sizeof(v));
		}
	}
	void FreeLight(int& handle);
	void StartHideTransition();
	void SetupRecords(const kuDict& dict);
	bool CallScriptFunction(const char* func);
	void RunStateOnce(const char* statename);
	void StartAnim(int channel, const char* animname, bool cycle);
	void ClipChanged(int value);

	void Event_Clear();
	void Event_GetOwner();
	void Event_WeaponState(const char* statename, int blendFrames);
	void Event_WeaponReady();
	void Event_WeaponOutOfAmmo();
	void Event_WeaponReloading();
	void Event_WeaponHolstered();
	void Event_WeaponRising();
	void Event_WeaponLowering();
	void Event_UseAmmo(int amount);
	void Event_AddToClip(int amount);
	void Event_AmmoInClip();
	void Event_AmmoAvailable();
	void Event_TotalAmmoCount();
	void Event_ClipSize();
	void Event_PlayAnim(int channel, const char* animname);
	void Event_PlayCycle(int channel, const char* animname);
	void Event_SetBlendFrames(int channel, int blendFrames);
	void Event_GetBlendFrames(int channel);
	void Event_AnimDone(int channel, int blendFrames);
	void Event_Next();
	void Event_SetSkin(const char* skinname);
	void Event_Flashlight(int enable);
	void Event_GetLightParm(int parmnum);
	void Event_SetLightParm(int parmnum, float value);
	void Event_SetLightParms(float parm0, float parm1, float parm2, float parm3);
	void Event_LaunchProjectiles(int numProjectiles, float spread, float fuseOffset, float launchPower, float dmgPower);
	void Event_CreateProjectile();
	void Event_EjectBrass();
	void Event_Melee();
	void Event_GetWorldModel();
	void Event_AllowDrop(int allow);
	void Event_AutoReload();
	void Event_NetReload();
	void Event_IsInvisible();
	void Event_NetEndReload();
	void Event_Grabber(int enable);
	void Event_GrabberHasTarget();
	void Event_GrabberSetGrabDistance(float dist);
	void Event_LaunchProjectilesEllipse(int numProjectiles, float spreada, float spreadb, float fuseOffset,
	                                    float power);
	void Event_LaunchPowerup(const char* powerup, float duration, int useAmmo);
	void Event_StartWeaponSmoke();
	void Event_StopWeaponSmoke();
	void Event_StartWeaponParticle(const char* name);
	void Event_StopWeaponParticle(const char* name);
	void Event_StartWeaponLight(const char* name);
	void Event_StopWeaponLight(const char* name);
};

#endif
