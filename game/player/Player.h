#ifndef GAME_PLAYER_PLAYER_H
#define GAME_PLAYER_PLAYER_H

// The player entity. For now what the game object asks of it: health, the PDA
// and chat state, team and spectating, the persistent info it carries between
// levels, its place at a spawn point and the map restart; and what area damage
// asks: the teleport state, the telefrag death, the splash-kill counter, the
// controller shake of damage and the inventory items a requirement names.

#include <cstring>

#include "framework/console/UsercmdGen.h"
#include "game/AchievementManager.h"
#include "game/GameEdit.h"
#include "game/ai/Actor.h"
#include "game/physics/Physics_Player.h"
#include "game/player/AimAssist.h"
#include "game/player/PlayerIcon.h"
#include "game/player/PlayerView.h"
#include "kulib/containers/HashTable.h"
#include "kulib/math/Angles.h"
#include "kulib/math/Quat.h"
#include "renderer/world/RenderWorld.h"

class kuCVar;
class kuDeclEmail;
class kuDeclPDA;
class kuDeclVideo;
class kuItem;
class kuItemTeam;
class kuMaterial;
class kuMenuHandler_HUD;
class kuMenuHandler_PDA;
class kuMenuScreen_HUD;
class kuSWF;
class kuPlayer;
class kuSoundShader;
class kuUserInterface;
class kuWeapon;
struct sysEvent_t;

extern kuCVar flashlight_batteryDrainTimeMS;
extern kuCVar flashlight_batteryChargeTimeMS;
extern kuCVar flashlight_minActivatePercent;
extern kuCVar flashlight_batteryFlickerPercent;
extern kuCVar ui_showGun;
extern kuCVar pm_clientAuthoritative_debug;
extern kuCVar pm_controllerShake_damageMaxMag;
extern kuCVar pm_controllerShake_damageMaxDur;
extern kuCVar pm_clientAuthoritative_warnDist;
extern kuCVar pm_clientAuthoritative_minDistZ;
extern kuCVar pm_clientAuthoritative_minDist;
extern kuCVar pm_clientAuthoritative_Lerp;
extern kuCVar pm_clientAuthoritative_Divergence;
extern kuCVar pm_clientInterpolation_Divergence;
extern kuCVar pm_clientAuthoritative_minSpeedSquared;
extern kuCVar g_infiniteAmmo;
extern kuCVar g_laserSightWidth;
extern kuCVar g_laserSightLength;

extern const kuEventDef EV_Player_SelectWeapon;  // "selectWeapon" (weapon definition name)
extern const kuEventDef EV_Player_StopFxFov;     // "stopFxFov"
extern const kuEventDef EV_Player_OpenPDA;       // "openPDA"

// The client time that stamps a predicted value: that of the local player's current command; false without a
// local player.
bool kuPredictionStampTime(int& time);

// A value a network client predicts: it keeps its own until the server has run the command that changed it.
template <class T>
class kuPredictedValue {
public:
	kuPredictedValue() = default;
	explicit kuPredictedValue(const T& v) : value(v) {}
	kuPredictedValue& operator=(const T& v) {
		Set(v);
		return *this;
	}
	kuPredictedValue& operator+=(const T& v) {
		Set(value + v);
		return *this;
	}
	operator T() const { return value; }
	const T& Get() const { return value; }
	void Set(const T& v) {
		value = v;
		kuPredictionStampTime(changeTime);
	}
	int GetChangeTime() const { return changeTime; }
	// A snapshot's value replaces ours unless the server has not yet run the command that set ours.
	void UpdateFromSnapshot(const T& v, bool localPrediction, int serverRunTime) {
		if (!localPrediction || serverRunTime >= changeTime) {
			value = v;
		}
	}

private:
	T value{};
	int changeTime = 0;
};

// Automatic recharge of one ammunition type.
struct kuAmmoRecharge {
	static const int NAME_LEN = 128;
	int interval;  // ms per unit; 0 none
	int lastTime;  // recharge counted up to here; 0 not started
	char ammoName[NAME_LEN];
};

struct kuLevelTriggerEntry {
	kuStr levelName;
	kuStr triggerName;
};

struct kuObjectiveEntry {
	kuStr title;
	kuStr text;
	const kuMaterial* screenshot = nullptr;
};

// What the player carries.
class kuInventory {
public:
	static const int MAX_AMMO = 16;
	static const int MAX_WEAPONS = 32;
	static const int MAX_POWERUPS = 8;
	// The snapshot's fields: counts in 12 unsigned bits, the top value standing for unlimited; clips in 7 signed.
	static constexpr int AMMO_BITS = 12;
	static constexpr int AMMO_UNLIMITED_WIRE = (1 << AMMO_BITS) - 1;
	static constexpr int CLIP_BITS = 7;
	static constexpr int CLIP_MIN = -(1 << (CLIP_BITS - 1));
	static constexpr int CLIP_MAX = (1 << (CLIP_BITS - 1)) - 1;

	int maxHealth = 0;
	int weaponMask = 0;  // bit i: the weapon of slot i is held
	int powerupMask = 0;
	int armor = 0;
	int maxArmor = 0;
	int powerupEnd[MAX_POWERUPS] = {};
	kuAmmoRecharge ammoRecharge[MAX_AMMO] = {};
	int spareTime = 0;
	int depleteArmor = 0;  // the floor armor drains to; 0 no drain
	float depleteRate = 0.0f;
	int depleteAmount = 0;
	int nextDepleteTime = 0;
	int pdasViewed[4] = {};
	int selPDA = 0;
	int selEmail = 0;
	int selVideo = 0;
	int selAudio = 0;
	bool pdaOpened = false;
	kuList<kuDict*> items;  // owned
	kuList<kuStr> securityItems;
	kuList<const kuDeclPDA*> pdas;
	kuList<const kuDeclVideo*> videos;
	kuList<const kuDeclEmail*> emails;  // each held once
	bool ammoFlash = false;
	bool weaponFlash = false;
	bool armorFlash = false;
	int lastWeaponNotice = 0;
	kuList<kuLevelTriggerEntry> levelTriggers;
	int pickupNoticeTime = 0;
	int pickupNoticeCount = 1;
	int pickupNoticeSpare = 0;
	kuList<kuStr> pickupNames;
	kuList<kuObjectiveEntry> objectives;
	kuPredictedValue<int> ammo[MAX_AMMO];
	kuPredictedValue<int> clip[MAX_WEAPONS];

	kuInventory() { Clear(); }
	~kuInventory();
	kuInventory(const kuInventory&) = delete;
	kuInventory& operator=(const kuInventory&) = delete;

	void Clear();
	void GivePowerUp(kuPlayer* owner, int powerup, int msec);
	// The give keys of the inventory; idealWeapon, when given, follows a new weapon.
	bool Give(kuPlayer* owner, const kuDict& spawnArgs, const char* statname, const char* value,
	          kuPredictedValue<int>* idealWeapon, bool updateHud, unsigned int giveFlags);
	bool CanGive(kuPlayer* owner, const kuDict& spawnArgs, const char* statname, const char* value);
	void ClearPowerUps();

	static int AmmoIndexForAmmoClass(const char* ammoClassName);
	// The player's "max_<ammo name>" spawn argument; 0 without a name.
	int MaxAmmoForAmmoClass(const kuPlayer* owner, const char* ammoClassName) const;
	static const char* AmmoPickupNameForIndex(int ammonum);
	static int WeaponIndexForAmmoClass(const kuDict& spawnArgs, const char* ammoClassName);
	// The ammunition type of a weapon definition and, through ammoRequired, its amount per use.
	static int AmmoIndexForWeaponClass(const char* weaponClassname, int* ammoRequired);

	// Uses the count allows; -1 unlimited.
	int HasAmmo(int type, int amount) const;
	int HasAmmo(const char* weaponClassname, bool includeClip, const kuPlayer* owner) const;
	bool UseAmmo(int type, int amount);
	bool HasEmptyClipCannotRefill(const char* weaponClassname, const kuPlayer* owner) const;

	void SetClipAmmoForWeapon(int weapon, int amount);
	int GetClipAmmoForWeapon(int weapon) const;
	void SetInventoryAmmoForType(int ammoType, int amount);
	int GetInventoryAmmoForType(int ammoType) const;

	void InitRechargeAmmo(const kuPlayer* owner);
	void RechargeAmmo(const kuPlayer* owner);
	void UpdateArmor();
	void AddPickupName(const char* name, const kuPlayer* owner);
	void Drop(const kuDict& spawnArgs, const char* weaponName, int weaponIndex);

	void WriteAmmoToSnapshot(kuBitMsg& msg) const;
	void ReadAmmoFromSnapshot(kuBitMsg& msg, int ownerEntityNum);
	void SetRemoteClientAmmo(int ownerEntityNum);

	// The carried state of a (re)spawn: cleared, then rebuilt from dict, the persistent keys or the definition's.
	void RestoreInventory(kuPlayer* owner, const kuDict& dict);
	// The keys that carry the inventory to the next level.
	void GetPersistantData(kuDict& dict) const;
	void Save(kuSaveGame* savefile) const;
	// Into a newly made inventory; a damaged record ends through the reader's error.
	void Restore(kuRestoreGame* savefile);

private:
	// Whether a snapshot may overwrite a value this client predicts for its own player, as the server has not run
	// the command that set it.
	static bool LocalPrediction(int ownerEntityNum, int& serverRunTime);
	bool GiveWeapons(kuPlayer* owner, const kuDict& spawnArgs, const char* list, kuPredictedValue<int>* idealWeapon,
	                 bool updateHud, unsigned int giveFlags);
	bool GiveWeapon(kuPlayer* owner, const kuDict& spawnArgs, const char* name, kuPredictedValue<int>* idealWeapon,
	                bool updateHud, unsigned int giveFlags);
};

class kuPlayer : public kuActor {
public:
	CLASS_PROTOTYPE(kuPlayer);

	bool objectiveSystemOpen = false;  // the PDA is open
	int isChatting = 0;                // chat mode, 0 when not typing
	bool spectating = false;
	// team: the actor's own (0 red, 1 blue in a team match), which the actors' enemy lists read too
	bool useInitialSpawns = true;  // the next spawn takes an initial spot; set by Restart
	kuAngles viewAngles = ang_zero;
	kuEntity* privateCameraView = nullptr;  // the camera the player looks through, or none
	bool scriptDead = false;                // the script's dead flag
	usercmd_t usercmd = {};                 // the command of this tick
	usercmd_t oldCmd = {};                  // the one before it
	int playedTimeMs = 0;                   // time played, added up while thinking

	// bit n: power-up n is active (5 the abyss time); the inventory's mask
	int& powerUpMask = inventory.powerupMask;
	bool inCinematic = false;
	int thinks = 0;  // thinks since spawning
	renderView_s renderView = {};
	bool hasRenderView = false;
	kuEntityPtr<kuEntity> teleportEntity;  // set while the player is in the middle of a teleport
	bool godmode = false;
	bool noclip = false;
	kuInventory inventory;
	kuEntityPtr<kuWeapon> weapon;  // the current weapon entity
	bool isHarvesting = false;     // a harvest it started has neither given nor ended
	int numProjectileKills = 0;    // actors the splash of the current projectile killed

	// Network play: the slot followed while spectating, the weapon entity's spawn identifier (0 none), the
	// client's lag flag, its count of projectile launches, its place in the tourney queue, and the
	// spectate and respawn requests the host keeps for it.
	int spectator = 0;
	int weaponHandle = 0;
	bool isLagged = false;
	int projectileLaunches = 0;
	// On the host, for a remote client's player: the launch count of the command under which the host last
	// launched a shot the client predicts (see AwaitsClientsShot).
	int hostLaunchedFireCount = 0;
	int tourneyLine = 0;
	bool wantSpectate = false;
	bool forceRespawn = false;
	kuAchievementManager achievementManager;
	kuDragEntity dragEntity;                  // the editing tool run while g_dragEntity is set
	kuMenuHandler_HUD* hudManager = nullptr;  // the HUD menu, made with the player and owned by it
	kuSWF* mpMessages = nullptr;              // a match's chat lines and spectating texts, made by the spawn and owned
	kuMenuScreen_HUD* hud = nullptr;          // its screen, once the local player's HUD is up
	kuPlayerView playerView;                  // what is drawn over the world: the screen fade
	int influenceLevel = 0;                   // non-zero while an influence acts on the player

	// The flags the HUD clears once it has flashed; the player's own code sets them.
	bool healthPulse = false;  // health was given back: the HUD flashes once
	bool healthTake = false;   // health was drained: the HUD flashes once

	// What the match rules keep on the player: its rank in the tourney queue, the game time it last
	// spawned, whether it leads on frags, carries a flag, and its Last Man lives (out, given one more,
	// present at the start of the match).
	int tourneyRank = 0;
	int jointime = 0;
	bool isLeader = false;
	bool carryingFlag = false;
	bool lastManOver = false;
	bool lastManPlayAgain = false;
	bool lastManPresent = false;

	// One "weapontoggle" key: the slots it cycles through and the one used last.
	struct WeaponToggle_t {
		static const int NAME_LEN = 64;
		char name[NAME_LEN];
		kuList<int> toggleList;
		int lastUsed;
	};
	kuHashTable<WeaponToggle_t> weaponToggles{256};

	// The slots of the weapons the player's code treats apart; -1 when no "def_weapon" key names them.
	int weapon_zevuriro = -1;
	int weapon_pda = -1;
	int weapon_fists = -1;
	int weapon_flashlight = -1;
	int weapon_chainsaw = -1;
	int weapon_vitalstone_passive = -1;
	int weapon_vitalstone_active1 = -1;
	int weapon_vitalstone_active2 = -1;
	int weapon_vitalstone_active3 = -1;
	int currentWeapon = -1;
	kuPredictedValue<int> idealWeapon{-1};
	int previousWeapon = -1;
	int weaponSwitchTime = 0;
	bool weaponEnabled = true;
	bool hiddenWeapon = false;  // the level keeps the weapon hidden
	int quickSlot[4] = {-1, -1, -1, -1};
	int flashlightBattery = 0;  // ms of light left

	// The script object's condition variables, bound by LinkScriptVariables; a writer skips an unbound one.
	static const int NUM_SCRIPT_BOOLS = 19;
	static const char* const scriptBoolNames[NUM_SCRIPT_BOOLS];
	enum scriptBool_t {
		AI_FORWARD,
		AI_BACKWARD,
		AI_STRAFE_LEFT,
		AI_STRAFE_RIGHT,
		AI_ATTACK_HELD,
		AI_WEAPON_FIRED,
		AI_JUMP,
		AI_DEAD,
		AI_CROUCH,
		AI_ONGROUND,
		AI_ONLADDER,
		AI_HARDLANDING,
		AI_SOFTLANDING,
		AI_RUN,
		AI_PAIN,
		AI_RELOAD,
		AI_TELEPORT,
		AI_TURN_LEFT,
		AI_TURN_RIGHT
	};
	unsigned char* scriptBools[NUM_SCRIPT_BOOLS] = {};
	void SetScriptBool(scriptBool_t which, bool value) {
		if (scriptBools[which] != nullptr) {
			const int v = value ? 1 : 0;
			memcpy(scriptBools[which], &v, sizeof(v));
		}
	}
	bool GetScriptBool(scriptBool_t which) const {
		int v = 0;
		if (scriptBools[which] != nullptr) {
			memcpy(&v, scriptBools[which], sizeof(v));
		}
		return v != 0;
	}

	jointHandle_t hipJoint = -1;
	jointHandle_t chestJoint = -1;
	jointHandle_t headJoint = -1;

	// Health, body and view state that a spawn resets.
	float damageScale = 1.0f;
	int lastDamageTime = 0;
	int lastArmorPulse = -10000;
	int heartRate = 70;
	float stamina = 0.0f;
	int airMsec = 0;
	bool airless = false;
	float healthPool = 0.0f;
	int nextHealthPulse = 0;
	int nextHealthTake = 0;
	bool healthRecharge = false;
	int lastHealthRechargeTime = 0;
	int rechargeSpeed = 500;
	int lastHitTime = 0;
	bool bloomEnabled = false;
	float bloomSpeed = 1.0f;
	float bloomIntensity = -0.01f;
	int hudPowerup = -1;
	int lastHudPowerup = -1;
	float legsYaw = 0.0f;
	bool legsForward = true;
	float oldViewYaw = 0.0f;
	bool tipUp = false;
	bool objectiveUp = false;
	bool forceScoreBoard = false;
	int lastSpectateChange = 0;

	// When a door last put the spectating player through itself (ms).
	int lastSpectateTeleport = 0;

	// When a monster's killing blow last missed by the player's saving throw (ms).
	int lastSavingThrowTime = 0;

	int lastTeleFX = -9999;
	int teleportKiller = -1;
	int influenceActive = 0;
	const kuDeclSkin* skin = nullptr;  // the multiplayer skin, or the one "spawn_skin" names
	const kuDeclSkin* powerUpSkin = nullptr;
	int skinIndex = 0;
	int aimHighlightPlayer = -1;
	int previousAimHighlight = -1;

	static const int ABYSSTIME = 5;
	// The sound channels of PDA audio logs and of PDA videos.
	static constexpr int SND_CHANNEL_PDA_AUDIO = 9;
	static constexpr int SND_CHANNEL_PDA_VIDEO = 10;
	// The host's entity event that ends a client's private camera view.
	static constexpr int EVENT_ENDPRIVATECAMERA = 4;

	kuPlayer();
	~kuPlayer() override;

	// Registers the player and, while a map loads or runs, puts it at its spawn point.
	void Spawn();
	// Resets the player for a spawn or respawn.
	void Init();
	// Binds the script object's condition variables; a missing one is an error.
	void LinkScriptVariables();
	// The multiplayer skin and power-up skin.
	void UpdateSkinSetup();
	// The script object is built by the player's Spawn, after the physics.
	bool ShouldConstructScriptObjectAtSpawn() const override { return false; }
	// Puts back every console variable a map's player definition set (its "pm_" keys, and the skill's armor
	// protection and stamina) to its value from before; run at map shutdown.
	static void RestoreLevelCVars();
	// A console variable set for this map, its value from before kept for RestoreLevelCVars.
	static void SetLevelCVar(const char* name, const char* value);

	// The player's own record, after the actor's; the restore builds again what the record does not hold. A
	// count, slot or reference the table or the file cannot hold ends the load through the reader's error.
	void Save(kuSaveGame* savefile) const;
	void Restore(kuRestoreGame* savefile);

	// Takes the command of this tick.
	void HandleUserCmds(const usercmd_t& cmd);
	// The whole tick of a server or single player: controls and impulses, view angles, speed, body, the move,
	// the script's conditions, the view and its render view; the drag tool runs while g_dragEntity is set and the
	// entity editor selects on attack.
	void Think() override;
	renderView_s* GetRenderView() override { return hasRenderView ? &renderView : nullptr; }
	// Draws the view and, given a HUD, the HUD over it; false without a view or world.
	bool RenderPlayerView(kuMenuHandler_HUD* hudMenu);
	// The HUD over the view, once per drawn frame; nothing in a cinematic, a private view or with g_showHud 0.
	void DrawHUD(kuMenuHandler_HUD* hudMenu);
	// Health, armour, stamina and weapon on the HUD screen; a new weapon flashes the weapon list.
	void UpdateHudStats(kuMenuHandler_HUD* hudMenu);
	// Per tick for the local player: queued pickup names into the HUD's five rows, and the location name.
	void UpdateHud();
	// The local player's lag notice, and its chat line opened or closed after the chat mode; each drawn frame
	// of a match, where a client draws (a client's player does not think).
	void UpdateChattingHud();
	// The followed player's texts in the messages movie of the spectating local player, or of this one.
	void UpdateSpectatingText();
	// The crosshair the weapon asks for, once per drawn frame.
	void UpdateHudCursor(kuMenuScreen_HUD* screen);
	// The rune-cube weapon is held with its "max_" count of runes.
	bool RuneCubeReady() const;
	// Stops the PDA audio log and video sound and ends the HUD's radio bars.
	void EnterCinematic();
	void ExitCinematic();
	// The motor levels 0..65535 of the rumble requests still running; none in a cinematic.
	void GetControllerShake(int& low, int& high) const;
	bool PowerUpActive(int powerup) const { return (powerUpMask & (1 << powerup)) != 0; }
	void PlayAbysstimeStopSound();
	int GetPlayedTime() const { return playedTimeMs / 1000; }
	// 0 the main campaign, 1 and 2 the expansions ("player_expansion" "v3", "v3er", "z3uz"), 3 any other.
	int GetExpansionType() const;
	int GetInfluenceLevel() const { return influenceLevel; }
	// The carried weapon's script reports its raise and lower and asks for the next weapon; the player's
	// weapon handling answers.
	void WeaponRisingCallback();
	void WeaponLoweringCallback();
	void NextBestWeapon();
	kuVec3 GetEyePosition() const;
	// Leaves the vehicle the player is bound to, shown again; otherwise gets into a vehicle 80 units ahead of
	// its eyes, hidden while it drives.
	void UseVehicle();
	// The player is in the middle of a teleport while its destination is set.
	bool IsTeleporting() const { return teleportEntity.GetEntity() != nullptr; }
	// Killed by the arriving entity's telefrag.
	virtual void TeleportDeath(int killer);
	virtual void ControllerShakeFromDamage(int damage);
	// The first carried item of that "inv_name" (any case), or null; and its removal, which frees it.
	virtual kuDict* FindInventoryItem(const char* name);
	virtual void RemoveInventoryItem(kuDict* item);
	// The inventory item of that "inv_name", if the player carries one.
	virtual void RemoveInventoryItem(const char* name);
	// Objectives: a new one on the list and the HUD, one marked complete, and the notice taken down.
	virtual void GiveObjective(const char* title, const char* text, const kuMaterial* screenshot);
	virtual void CompleteObjective(const char* title);
	virtual void HideObjective();

	// The view angles, with the delta angles set so that the current command gives them.
	void SetViewAngles(const kuAngles& angles);
	// A tip on the HUD while none is up; autoHide false keeps it until HideTip.
	void ShowTip(const char* title, const char* tip, bool autoHide);
	void HideTip();
	// False without a sound emitter.
	bool IsSoundChannelPlaying(int channel) const;

	// The messages movie's chat lines: display slot 0..4 at fade level 0..4, and hiding one.
	virtual void AddChatMessage(int index, int alpha, const kuStr& message);
	virtual void ClearChatMessage(int index);
	// Whether an icon is drawn over the player, and hiding its icons.
	virtual bool NeedsIcon();
	virtual void HidePlayerIcons();

	// Giving: flags bit 0x1 asks for feedback, 0x2 makes it take effect, 0x4 marks a weapon's give. The player's
	// own keys ("health", "stamina", "heartRate", "air", "enviroTime"), then the inventory's.
	virtual bool Give(const char* statname, const char* value, unsigned int giveFlags);
	// Spawns an item of that class owned by the player, which the item's spawn then picks up for it.
	virtual void GiveItem(const char* itemname);
	// Each of the item's attributes through Give; true when something was given.
	virtual bool GiveItem(kuItem* item, unsigned int giveFlags);
	// Adds a carried inventory item with the update flag; true when it can be added.
	virtual bool GiveInventoryItem(kuDict* item, unsigned int giveFlags);
	// One of the eight power-ups for duration ms; false (with a warning) for an index past them.
	virtual bool GivePowerUp(int powerup, int duration, unsigned int giveFlags);
	// A PDA declaration, or null for the player's own ("pda_name"); once the level runs the HUD shows its download.
	virtual void GivePDA(const kuDeclPDA* pda, const char* securityItem);
	// A video; the item's name queues as a pickup and the HUD shows the download.
	void GiveVideo(const kuDeclVideo* video, const char* itemName);
	// The same, the name from the item's "inv_name".
	virtual void GiveVideo(const kuDeclVideo* video, const kuDict* itemInfo);
	// Adds the e-mail unless it is held already, and to the first PDA's own list; nothing without a PDA.
	void GiveEmail(const kuDeclEmail* email);
	// Starts an effect bound to a joint; without an animator no joint is known.
	virtual void StartFxOnBone(const char* fx, const char* bone);
	// Precaches the definition of every weapon held; a bit without a definition is cleared.
	virtual void CacheWeapons();
	// The view origin and axis (row 0 forward).
	void GetViewPos(kuVec3& origin, kuMat3& axis) const override;
	// Moves the player with its view; the destination stays set while it is in the middle of the teleport.
	void Teleport(const kuVec3& origin, const kuAngles& angles, kuEntity* destination) override;

	// The "Player State" object of the player's client slot; the respawn message of the local player.
	virtual void WritePlayerStateToSnapshot(kuBitMsg& msg) const;
	virtual void ReadPlayerStateFromSnapshot(const kuBitMsg& msg);
	virtual void ShowRespawnHudMessage();
	// Spectator mode on or off; force has no effect.
	virtual void Spectate(bool spectate, bool force);
	// The host side: to the spectators (a carried flag is dropped in capture the flag), or into play at a newly
	// chosen spawn point, which is also how a requested respawn happens.
	virtual void ServerSpectate(bool spectate);
	// Kills the player on request: the tourney's no-damage kill sends it to the spectators instead.
	virtual void Kill(bool delayRespawn, bool nodamage);
	// Drops the enemy flag the player carries, if any.
	virtual void DropFlag();
	// Drops the current weapon as an item carrying its ammunition; only a player that died drops.
	virtual void DropWeapon(bool died);
	// Null ends the private camera view.
	void SetPrivateCameraView(kuEntity* camView);
	bool ClientReceiveEvent(int event, int time, const kuBitMsg& msg) override;

	// Writes what the player carries to the next level into its slot's persistent info.
	void SavePersistantInfo();
	// Rebuilds the player at a point.
	void SpawnToPoint(const kuVec3& spawnOrigin, const kuAngles& spawnAngles);
	// Before and after a map restart.
	void PrepareForRestart();
	void Restart() override;

	// ---- tick, movement and first-person view
	static constexpr int NUM_LOGGED_VIEW_ANGLES = 64;
	static constexpr int NUM_LOGGED_ACCELS = 16;
	// Contents and clip masks the tick gives the physics.
	static constexpr int CONTENTS_CORPSE_AND_MONSTERCLIP = 1040;
	static constexpr int MASK_PLAYER_MOVE = 265;
	static constexpr int MASK_DEAD_MOVE = 9;
	struct loggedAccel_t {
		int time;
		kuVec3 dir;
	};
	struct aasLocation_t {
		int areaNum;
		kuVec3 pos;
	};
	// A value blended linearly from start to end over duration ms from startTime.
	struct interpolate_t {
		int startTime = 0;
		int duration = 0;
		float startValue = 0.0f;
		float endValue = 0.0f;
		void Init(int start, int length, float from, float to) {
			startTime = start;
			duration = length;
			startValue = from;
			endValue = to;
		}
		float GetCurrentValue(int t) const;
		// in 64 bits: a restored interpolation may end past the range of int
		bool IsDone(int t) const { return t >= static_cast<long long>(startTime) + duration; }
	};

	kuPhysics_Player physicsObj;
	int oldButtons = 0;
	int lastImpulseSequence = 0;
	int buttonMask = 0;  // buttons kept off the commands until they are released
	kuAngles spawnAngles = ang_zero;
	bool spawnAnglesSet = false;
	kuAngles cmdAngles = ang_zero;
	kuAngles loggedViewAngles[NUM_LOGGED_VIEW_ANGLES] = {};
	interpolate_t centerView;
	interpolate_t zoomFov;
	float idealLegsYaw = 0.0f;
	float bobFrac = 0.0f;
	loggedAccel_t loggedAccel[NUM_LOGGED_ACCELS] = {};
	int currentLoggedAccel = 0;
	kuList<aasLocation_t> aasLocation;
	kuEntity* mountedObject = nullptr;  // a kuFuncMountedObject while the player uses one

	kuVec3 firstPersonViewOrigin = vec3_origin;
	kuMat3 firstPersonViewAxis = mat3_identity;
	float xyspeed = 0.0f;
	int bobCycle = 0;
	int bobFoot = 0;
	float bobfracsin = 0.0f;
	kuAngles viewBobAngles = ang_zero;
	kuVec3 viewBob = vec3_origin;
	int stepUpTime = 0;
	float stepUpDelta = 0.0f;
	int landChange = 0;
	int landTime = 0;
	int minRespawnTime = 0;
	int maxRespawnTime = 0;
	bool fxFov = false;
	float influenceFov = 0.0f;
	kuEntity* influenceEntity = nullptr;
	const kuMaterial* influenceMaterial = nullptr;
	float influenceRadius = 0.0f;
	const kuDeclSkin* influenceSkin = nullptr;
	kuVec3 smoothedOrigin = vec3_origin;
	int smoothedFrame = 0;
	bool smoothedOriginUpdated = false;

	void EvaluateControls();
	// The local player's scoreboard key: the board opens when the key goes down and closes when it comes up.
	void UpdateScoreboardKey();
	void PerformImpulse(int impulse);
	void UpdateViewAngles();
	void UpdateDeltaViewAngles(const kuAngles& angles);
	void AdjustSpeed();
	void AdjustBodyAngles();
	void Move();
	// The box (or cylinder) of the player's state, installed keeping the physics origin.
	void SetClipModel();
	void UpdateConditions();
	void InitAASLocation();
	void SetAASLocation();
	void GetAASLocation(kuAAS* aas, kuVec3& pos, int& areaNum) const override;
	bool Collide(const trace_s& collision, const kuVec3& velocity) override;
	void GetAIAimTargets(const kuVec3& lastSightPos, kuVec3& headPos, kuVec3& chestPos) override;
	int GetPhysicsTimeStep() const override;
	bool OnLadder() const override { return physicsObj.OnLadder(); }
	void UpdateLocation();
	void LogAccel(const kuVec3& dir);

	void CalculateFirstPersonView();
	void BobCycle(const kuVec3& pushVelocity);
	float DefaultFov() const;
	float CalcFov(bool honorZoom);
	kuAngles GunTurningOffset();
	kuVec3 GunAcceleratingOffset();
	// Where the view weapon is drawn: the view with the gun offsets, sway and lag.
	void CalculateViewWeaponPos(kuVec3& origin, kuMat3& axis);
	void OffsetThirdPersonView(float angle, float range, float height, bool clip);
	// The render view of this tick; a zero vertical field of view is an error.
	void CalculateRenderView();
	bool GetPhysicsToVisualTransform(kuVec3& origin, kuMat3& axis) override;
	bool GetPhysicsToSoundTransform(kuVec3& origin, kuMat3& axis) override;
	void SetInfluenceLevel(int level);
	void SetInfluenceView(const char* mtr, const char* skinname, float radius, kuEntity* ent);
	void SetInfluenceFov(float fov) { influenceFov = fov; }
	void StartFxFov(float duration);
	void Event_StopFxFov();
	void Event_ExitTeleporter();

	// ---- the PDA
	kuMenuHandler_PDA* pdaMenu = nullptr;  // the PDA menu, made with the player and owned by it
	int requestedWeapon = -1;              // the slot the weapon update switches to next; -1 none
	// The first PDA held, or null.
	const kuDeclPDA* GetPDA() const;
	// The first slot whose "def_weapon%d" is the name, else -1.
	int SlotForWeapon(const char* weaponName) const;
	// Opens or shuts the PDA; without one held shows the no-PDA tip.
	void TogglePDA();
	// Passes a system event to the open PDA; true when it used it.
	bool HandleGuiEvents(const sysEvent_t* event);
	// An audio log on its channel, ending a video's sound first.
	void PlayAudioLog(const kuSoundShader* shader);
	void EndAudioLog();
	void EndVideoDisk();
	// The inventory video at that index, null out of range.
	const kuDeclVideo* GetVideo(int index) const;
	// A video disk: its cinematic restarted as the PDA's picture, its sound on the video channel.
	void PlayVideoDisk(const kuDeclVideo* video);
	const kuMaterial* GetVideoMaterial() const { return pdaVideoMat; }
	// The cinematic of the video disk playing in the PDA; null when none.
	const kuMaterial* pdaVideoMat = nullptr;
	// ---- what the level's targets use
	kuEntityPtr<kuEntity> primaryObjective;  // the target the objective points at
	// The first held PDA's security text; nothing without a PDA.
	void GiveSecurity(const char* security);
	// Appends the entry when both names are non-empty; an equal entry is not looked for.
	void SetLevelTrigger(const char* levelName, const char* triggerName);

	// ---- weapon handling
	kuEntityPtr<kuWeapon> flashlight;  // the flashlight weapon, owned like the weapon
	bool weaponGone = false;           // the weapon was stolen: no shot until the next switch
	bool respawning = false;           // being placed at a spawn point
	bool weaponCatchup = false;        // a network client loads the ideal weapon at once
	kuEntityPtr<kuEntity> zevuRiroProjectile;
	int numProjectilesFired = 0;
	int numProjectileHits = 0;
	renderEntity_s laserSightRenderEntity = {};
	int laserSightHandle = -1;
	// What has the focus: an in-world GUI and its entity, or a living character; none until the focus is found.
	kuEntity* focusGUIent = nullptr;
	kuUserInterface* focusUI = nullptr;
	kuUserInterface* cursor = nullptr;  // the "cursor" GUI, the GUI manager's
	kuActor* focusCharacter = nullptr;
	// The rest of the focus: a vehicle, the talk cursor, until when it holds, and the mouse the GUI has had.
	kuEntity* focusVehicle = nullptr;
	int talkCursor = 0;
	int focusTime = 0;
	int lastGuiMouseX = 0;
	int lastGuiMouseY = 0;
	int mpFocusPlayerChangeTime = 0;
	// Each tick: the GUI, character or match player looked at; activation and the GUI's fill on a change.
	void UpdateFocus();
	void ClearFocus();
	// Drops the focus when it is on ent, which is going away.
	void ForgetFocus(const kuEntity* ent);
	// The focus GUI, none while the PDA is open.
	kuUserInterface* ActiveGui();
	void RouteGuiMouse(kuUserInterface* gui);
	bool HandleSingleGuiCommand(kuEntity* entityGui, kuLexer* src) override;
	void FillFocusGuiState(kuUserInterface* ui, const kuEntity* ent);
	void Hide() override;
	void Show() override;
	void RunCinematicState(const char* stateName);
	// In a match: the team mate under the crosshair named on the HUD, in the tick the focus player changed.
	void UpdateHudHitTarget();

	void SetupWeaponEntity();
	// Once every object of a load is back: the handles must name weapons, which take this player as owner, and
	// the flashlight the record named becomes the player's.
	void CheckRestoredWeapons(kuRestoreGame* savefile);
	// An abandoned load deletes every object once, the weapons too: the player lets go of them first.
	void ForgetWeapons();
	void SelectWeapon(int num, bool force);
	void NextWeapon();
	void PrevWeapon();
	// The next weapon slot that may be cycled to, a step (1 or -1) at a time.
	void CycleWeapon(int step);
	void FireWeapon();
	bool AwaitsClientsShot() const;
	void StopFiring();
	void Reload();
	void UpdateWeapon();
	void LowerWeapon();
	void RaiseWeapon();
	void StealWeapon(kuPlayer* player);
	void RemoveWeapon(const char* weap);
	void RemoveAllButEssentialWeapons();
	bool WeaponAvailable(const char* name) const;
	const char* GetCurrentWeapon() const;
	void SetQuickSlot(int index, int val);
	int GetQuickSlot(int index) const;
	void FlashlightOn();
	void FlashlightOff();
	void UpdateFlashlight();
	void UpdateLaserSight();
	bool CanShowWeaponViewmodel() const;
	void WeaponFireFeedback(const kuDict* weaponDef);
	void AddAIKill();
	void SetZevuRiroProjectile(kuEntity* projectile);
	void AddProjectilesFired(int count) { numProjectilesFired += count; }
	void AddProjectileHits(int count) { numProjectileHits += count; }
	// The HUD's weapon list, flashed when asked.
	void UpdateHudWeapon(bool flashWeapon);
	// The controller's rumble for a while; the damage code drives the motors.
	virtual void SetControllerShake(float highMagnitude, int highDuration, float lowMagnitude, int lowDuration);

	// ---- damage, death and health
	static constexpr int EVENT_POWERUP = 5;
	static constexpr int EVENT_KNOCKBACK = 9;
	bool tookDamageThisLevel = false;
	int lastDamageDef = 0;
	kuVec3 lastDamageDir = vec3_origin;
	int lastDamageLocation = 0;
	bool isTelefragged = false;
	bool gibDeath = false;
	bool gibsLaunched = false;
	kuVec3 gibsDir = vec3_origin;
	bool deathSkinStarted = false;
	int deathClearContentsTime = 0;
	interpolate_t heartInfo;
	int lastHeartAdjust = 0;
	int lastHeartBeat = 0;
	int lastAirDamage = 0;
	struct shake_t {
		float high = 0.0f;
		float low = 0.0f;
		int highEnd = 0;
		int lowEnd = 0;
	};
	shake_t shake[3];
	int shakeTimeGroup = 0;
	bool lastHitToggle = false;
	int lastHitSoundTime = 0;
	int mpFocusPlayer = -1;
	int mpPreviousFocusPlayer = -1;
	bool hitTargetShown = false;
	int hitTargetResetTime = 0;

	void Damage(kuEntity* inflictor, kuEntity* attacker, const kuVec3& dir, const char* damageDefName,
	            const float scale, const int location) override;
	void CalcDamagePoints(kuEntity* inflictor, kuEntity* attacker, const kuDict* damageDef, const float scale,
	                      const int location, int* health, int* armor);
	int AdjustDamageAmount(const int inDamage);
	void ServerDealDamage(int damage, kuEntity& inflictor, kuEntity& attacker, const kuVec3& dir,
	                      const char* damageDefName, const int location);
	void Killed(kuEntity* inflictor, kuEntity* attacker, int damage, const kuVec3& dir, int location) override;
	void LookAtKiller(kuEntity* inflictor, kuEntity* attacker);
	void DamageFeedback(kuEntity* victim, kuEntity* inflictor, int& damage) override;
	void SetLastHitTime(int time);
	void UpdateDeathSkin(bool hitch);
	void CrashLand(const kuVec3& oldOrigin, const kuVec3& oldVelocity);
	void AdjustHeartRate(int target, float timeInSecs, float delay, bool force);
	int GetBaseHeartRate();
	void SetCurrentHeartRate();
	// The heartbeat's volume in dB; -40 is silent (no beat is played).
	static float HeartbeatVolume(int heartRate, int baseRate, int health);
	void UpdateAir();
	void StartHealthRecharge(int speed);
	void StopHealthRecharge();
	void ResetControllerShake();

	// ---- giving and power-ups
	kuEntityPtr<kuEntity> enviroSuitLight;
	int hudPowerupDuration = 0;
	int powerupResendTime[kuInventory::MAX_POWERUPS] = {};  // when a long power-up's event is sent again

	bool CanGive(const char* statname, const char* value);
	bool GiveInventoryItem(const char* name);
	void Event_GiveInventoryItem(const char* name);
	kuDict* FindInventoryItem(int index);
	int GetNumInventoryItems() const;
	void ClearPowerup(int powerup);
	void ClearPowerUps();
	void UpdatePowerUps();
	float PowerUpModifier(int kind);
	// The health pool holding amount, no more than the health the maximum still lacks.
	float HealthPoolUpTo(float amount) const;
	void GiveHealthPool(float amount);
	void StopAbysstime(bool quick);
	void Event_StopAbysstime(int mode);
	void UpdatePowerupHud();

	// ---- network play: the entity record, events, the client tick and the host's correction of remote clients
	static constexpr int EVENT_EXIT_TELEPORTER = 3;
	static constexpr int EVENT_SPECTATE = 6;
	static constexpr int EVENT_ADD_PICKUP_NAME = 7;
	static constexpr int EVENT_SPECTATE_FREEFLY = 8;
	static constexpr int RESPAWN_EVENT_BITS = 3;
	static constexpr int RESPAWN_EVENTS = 7;       // the counter runs 0..6
	kuQuat previousViewQuat = kuQuat(0, 0, 0, 1);  // a remote player's last two received orientations
	kuQuat nextViewQuat = kuQuat(0, 0, 0, 1);
	int respawnEvent = 0;          // advanced by the host at each respawn
	int lastSeenRespawnEvent = 0;  // the last one this client carried out
	int respawnTime = 0;           // server time of the last respawn; older commands move nobody
	kuPlayerIcon playerIcon;

	void WriteToSnapshot(kuBitMsg& msg) const override;
	void ReadFromSnapshot(const kuBitMsg& msg) override;
	bool ServerReceiveEvent(int event, int time, const kuBitMsg& msg) override;
	void ClientThink(const int curTime, const float fraction, const bool predict) override;
	void Move_Interpolated(float fraction);
	// Shared by the move and the interpolated move.
	void PrepareMovePhysics();
	void UpdateEyeOffset();
	// On the host after the move of a remote client's command: towards the place the client reports, within
	// what the player could have reached.
	void RunPhysics_RemoteClientCorrection();
	bool AllowClientAuthPhysics();
	virtual void UpdatePlayerIcons();
	virtual void DrawPlayerIcons();
	// The client's side of a record's health and respawn counter; the correction's speed limit.
	void ClientSeesDeath(int oldHealth);
	void ClientSeesDamage(int oldHealth);
	void ClientRespawn();
	float FastestMove() const;

	// ---- spawning, spectating, respawn and teleport
	bool restarted = false;       // set by Restart
	int lastSpawnFxTime = -9999;  // game time the spawn effect last started
	// A start point chosen by the game; its origin raised by 5.
	void SelectInitialSpawnPoint(kuVec3& origin, kuAngles& angles);
	void Respawn_Shared();
	void SpectateFreeFly(bool force);
	void SpectateCycle();
	void UpdateSpectating();
	void SetSpectateOrigin();
	void ReturnFlag();
	void HideRespawnHudMessage();
	// The player and its weapons' world models shown or hidden.
	void ShowWithWeapons(bool show);
	// The enemy flag in the carried, not dropped, state while this player carries it in a flag match.
	kuItemTeam* CarriedEnemyFlag() const;

	// ---- script events
	void Event_GetButtons();
	void Event_GetMove();
	void Event_GetViewAngles();
	void Event_EnableWeapon();
	void Event_DisableWeapon();
	void Event_GetCurrentWeapon();
	void Event_GetPreviousWeapon();
	void Event_GetWeaponEntity();
	void Event_InPDA();
	void Event_StopAudioLog();
	void Event_HideTip();
	void Event_LevelTrigger();
	void Event_Gibbed();
	void Event_RemoveInventoryItem(const char* name);
	void Event_GetIdealWeapon();
	void Event_WeaponAvailable(const char* name);
	void Event_SetPowerupTime(int powerup, int time);
	void Event_IsPowerupActive(int powerup);
	void Event_StartWarp();
	void Event_ToggleBloom(int on);
	void Event_SetBloomParms(float speed, float intensity);

	// Game-pad aim help, updated each tick; the command generator reads the local player's.
	kuAimAssist aimAssist;
	const kuAimAssist* GetAimAssist() const { return &aimAssist; }

protected:
	void Event_SelectWeapon(const char* weaponName);
	// Opens or shuts the PDA in single player.
	void Event_OpenPDA();

private:
	void SpawnFromSpawnSpot();
	void RestorePersistantInfo();
	// The "weapontoggle" keys into the toggle table.
	void BuildWeaponToggles();
	// The toggle table as the save holds it.
	void RestoreWeaponToggles(kuRestoreGame* savefile);
	// The laser sight's render entity, not yet in the world.
	void InitLaserSight();
	// The flashlight a load read, until every object of the load is back.
	kuClass* restoredFlashlight = nullptr;
	// The slots of the weapons named apart, from the "def_weapon" keys.
	void FindNamedWeaponSlots();
	// The joint a "bone_" key names; an error when the model has no such joint.
	jointHandle_t RequiredJoint(const char* key);
	void Weapon_Combat();
	void Weapon_NPC();
	void Weapon_GUI();
	// The slot has ammunition (clip included) or may be selected empty.
	bool SlotUsable(int slot) const;
	// Moves the player's script to a weapon state and runs it; a script without that state stays as it is.
	void RunWeaponState(const char* statename);
	// The power-up event to the clients, at most what its 16-bit field holds at a time.
	void SendPowerUpEvent(int powerup, int duration);
	void PlaceEnviroSuitLight();
	// Whose views show the body's and the head's shadows, and the head's influence skin.
	void UpdateShadowViews();
};

#endif
