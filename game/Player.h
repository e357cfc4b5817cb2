#ifndef GAME_PLAYER_H
#define GAME_PLAYER_H

// The player entity. For now what the game object asks of it: health, the PDA
// and chat state, team and spectating, the persistent info it carries between
// levels, its place at a spawn point and the map restart; and what area damage
// asks: the teleport state, the telefrag death, the splash-kill counter, the
// controller shake of damage and the inventory items a requirement names.

#include "framework/console/UsercmdGen.h"
#include "game/AchievementManager.h"
#include "game/Actor.h"
#include "game/GameEdit.h"
#include "game/PlayerView.h"
#include "kulib/math/Angles.h"
#include "renderer/world/RenderWorld.h"

class kuCVar;
class kuDeclEmail;
class kuDeclPDA;
class kuDeclVideo;
class kuItem;
class kuMenuHandler_HUD;
class kuPlayer;
class kuUserInterface;
class kuWeapon;

// The squared distance between two snapshot positions above which a client snaps instead of interpolating.
extern kuCVar pm_clientInterpolation_Divergence;

extern const kuEventDef EV_Player_SelectWeapon;  // "selectWeapon" (weapon definition name)

// What the player carries. For now the counts the give command fills.
class kuInventory {
public:
	static const int MAX_AMMO = 16;
	int maxHealth = 100;
	int weapons = 0;  // one bit per weapon slot
	int armor = 0;
	int maxarmor = 100;
	int ammo[MAX_AMMO] = {};
	kuList<kuDict> items;               // carried inventory items, by their spawn dictionaries
	kuList<const kuDeclEmail*> emails;  // each held once

	void SetInventoryAmmoForType(int ammoType, int count) {
		if (ammoType >= 0 && ammoType < MAX_AMMO) {
			ammo[ammoType] = count;
		}
	}
	// The player's "max_<ammo name>" spawn argument; 0 without a name.
	int MaxAmmoForAmmoClass(const kuPlayer* owner, const char* ammoClassName) const;
	// The ammunition type of the weapon definition's "ammoType", with its "ammoRequired" (0 when absent).
	int AmmoIndexForWeaponClass(const char* weaponClassname, int* ammoRequired) const;
	// How many uses the count of that type allows; -1 (unlimited) for type or amount 0 or a negative count.
	int HasAmmo(int type, int amount) const;
	// The same by weapon definition; clips come with the weapons layer.
	int HasAmmo(const char* weaponClassname, bool includeClip, kuPlayer* owner) const;
};

class kuPlayer : public kuActor {
public:
	CLASS_PROTOTYPE(kuPlayer);

	bool objectiveSystemOpen = false;  // the PDA is open
	int isChatting = 0;                // chat mode, 0 when not typing
	bool spectating = false;
	int team = 0;                  // 0 red, 1 blue
	bool useInitialSpawns = true;  // the next spawn takes an initial spot; set by Restart
	kuAngles viewAngles = ang_zero;
	kuEntity* privateCameraView = nullptr;  // the camera the player looks through, or none
	bool scriptDead = false;                // the script's dead flag
	usercmd_t usercmd = {};                 // the command of this tick
	usercmd_t oldCmd = {};                  // the one before it
	int playedTimeMs = 0;                   // time played, added up while thinking
	int expansionType = 0;
	int powerUpMask = 0;  // bit n: power-up n is active (5 the abyss time)
	bool inCinematic = false;
	int thinks = 0;  // thinks since spawning
	int shakeLow = 0;
	int shakeHigh = 0;
	renderView_s renderView = {};
	bool hasRenderView = false;
	kuEntityPtr<kuEntity> teleportEntity;  // set while the player is in the middle of a teleport
	bool godmode = false;
	bool noclip = false;
	kuInventory inventory;
	kuEntityPtr<kuWeapon> weapon;  // the current weapon entity
	int numProjectileKills = 0;    // actors the splash of the current projectile killed

	// Network play: the slot followed while spectating, the weapon entity's spawn identifier (0 none), the
	// client's lag flag, its count of projectile launches, its place in the tourney queue, and the
	// spectate and respawn requests the host keeps for it.
	int spectator = 0;
	int weaponHandle = 0;
	bool isLagged = false;
	int projectileLaunches = 0;
	int tourneyLine = 0;
	bool wantSpectate = false;
	bool forceRespawn = false;
	kuAchievementManager achievementManager;
	kuDragEntity dragEntity;                  // the editing tool run while g_dragEntity is set
	kuMenuHandler_HUD* hudManager = nullptr;  // the HUD menu, none until the menus land
	kuPlayerView playerView;                  // what is drawn over the world: the screen fade
	int influenceLevel = 0;                   // non-zero while an influence acts on the player

	// What the HUD shows, and the flags it clears; the player's own code keeps them.
	float stamina = 0.0f;
	bool healthPulse = false;   // health was given back: the HUD flashes once
	bool healthTake = false;    // health was drained: the HUD flashes once
	int flashlightBattery = 0;  // ms of light left
	bool tipUp = false;
	int currentWeapon = -1;
	int idealWeapon = -1;
	int weapon_zevuriro = -1;  // slots of the rune cube and the passive vitalstone, -1 without
	int weapon_vitalstone_passive = -1;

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

	static const int ABYSSTIME = 5;
	// The sound channels of PDA audio logs and of PDA videos.
	static constexpr int SND_CHANNEL_PDA_AUDIO = 9;
	static constexpr int SND_CHANNEL_PDA_VIDEO = 10;
	// The host's entity event that ends a client's private camera view.
	static constexpr int EVENT_ENDPRIVATECAMERA = 4;

	kuPlayer();

	// Registers the player and, while a map loads or runs, puts it at its spawn point.
	void Spawn();

	void Save(kuSaveGame* savefile) const;
	void Restore(kuRestoreGame* savefile);

	// Takes the command of this tick.
	void HandleUserCmds(const usercmd_t& cmd);
	// Turns to the command's angles, runs the drag tool while g_dragEntity is set, lets the entity editor
	// select on attack, and makes the view; adds the tick to the play time.
	void Think() override;
	renderView_s* GetRenderView() override { return hasRenderView ? &renderView : nullptr; }
	// Draws the view and its HUD into the game render world; false without a view or world.
	bool RenderPlayerView(kuUserInterface* hud);
	// Stops the PDA audio log and video sound and ends the HUD's radio bars.
	void EnterCinematic();
	void ExitCinematic() { inCinematic = false; }
	void GetControllerShake(int& low, int& high) const {
		low = shakeLow;
		high = shakeHigh;
	}
	bool PowerUpActive(int powerup) const { return (powerUpMask & (1 << powerup)) != 0; }
	void PlayAbysstimeStopSound() {}
	int GetPlayedTime() const { return playedTimeMs / 1000; }
	int GetExpansionType() const { return expansionType; }
	int GetInfluenceLevel() const { return influenceLevel; }
	kuVec3 GetEyePosition() const;
	float EyeHeight() const override { return 68.0f; }
	// The player is in the middle of a teleport while its destination is set.
	bool IsTeleporting() const { return teleportEntity.GetEntity() != nullptr; }
	// Killed by the arriving entity's telefrag.
	virtual void TeleportDeath(int killer) {}
	virtual void ControllerShakeFromDamage(int damage) {}
	// The inventory item dictionary of that name, or null; and its removal.
	virtual kuDict* FindInventoryItem(const char* name) { return nullptr; }
	virtual void RemoveInventoryItem(kuDict* item) {}

	void SetViewAngles(const kuAngles& angles) { viewAngles = angles; }
	// A tip on the HUD while none is up; autoHide false keeps it until HideTip.
	void ShowTip(const char* title, const char* tip, bool autoHide);
	void HideTip();
	// False without a sound emitter.
	bool IsSoundChannelPlaying(int channel) const;

	// The HUD's chat lines: display slot 0..4 at fade level 0..4, and hiding one.
	virtual void AddChatMessage(int index, int alpha, const kuStr& message) {}
	virtual void ClearChatMessage(int index) {}
	// Whether an icon is drawn over the player, and hiding its icons.
	virtual bool NeedsIcon() { return false; }
	virtual void HidePlayerIcons() {}

	// Giving: flags bit 0x1 asks for feedback, 0x2 makes it take effect. What each gives comes with the
	// player's own code; for now "health" and "armor" up to their maxima, power-ups set their bit and nothing
	// else is known.
	virtual bool Give(const char* statname, const char* value, unsigned int giveFlags);
	// Spawns an item of that class owned by the player, which the item's spawn then picks up for it.
	virtual void GiveItem(const char* itemname);
	// Each of the item's attributes through Give; true when something was given.
	virtual bool GiveItem(kuItem* item, unsigned int giveFlags);
	// Adds a carried inventory item with the update flag; true when it can be added.
	virtual bool GiveInventoryItem(kuDict* item, unsigned int giveFlags);
	virtual bool GivePowerUp(int powerup, int time, unsigned int giveFlags);
	// A PDA declaration, or null for the player's own.
	virtual void GivePDA(const kuDeclPDA* pda, const char* securityItem) {}
	virtual void GiveVideo(const kuDeclVideo* video, const kuDict* itemInfo) {}
	// Adds the e-mail unless it is held already.
	void GiveEmail(const kuDeclEmail* email) {
		if (email != nullptr && inventory.emails.FindIndex(email) < 0) {
			inventory.emails.Append(email);
		}
	}
	// Starts an effect bound to a joint; without an animator no joint is known.
	virtual void StartFxOnBone(const char* fx, const char* bone);
	// Precaches the definition of every weapon held; a bit without a definition is cleared.
	virtual void CacheWeapons() {}
	// The view origin and axis (row 0 forward).
	void GetViewPos(kuVec3& origin, kuMat3& axis) const override;
	// Moves the player with its view; the destination stays set while it is in the middle of the teleport.
	void Teleport(const kuVec3& origin, const kuAngles& angles, kuEntity* destination) override;

	// The player's part of a snapshot (none yet of its own); the respawn message of the local player.
	virtual void WritePlayerStateToSnapshot(kuBitMsg& msg) const {}
	virtual void ReadPlayerStateFromSnapshot(const kuBitMsg& msg) {}
	virtual void ShowRespawnHudMessage() {}
	// A power-up for duration ms; it takes effect with bit 2 of the flags (bit 1 asks for feedback).
	virtual bool GivePowerUp(int powerup, int duration, int giveFlags);
	// The client side of spectating.
	virtual void Spectate(bool spectate, bool force) { spectating = spectate; }
	// The host side: to the spectators (a carried flag is dropped in capture the flag), or into play at a newly
	// chosen spawn point, which is also how a requested respawn happens.
	virtual void ServerSpectate(bool spectate);
	// Kills the player; what dying does comes with the player's own code.
	virtual void Kill(bool delayRespawn, bool nodamage) { health = 0; }
	// Drops the enemy flag the player carries, if any.
	virtual void DropFlag();
	// Drops the current weapon; the weapons layer does it.
	virtual void DropWeapon(bool died) {}
	// Null ends the private camera view.
	void SetPrivateCameraView(kuEntity* camView) { privateCameraView = camView; }
	bool ClientReceiveEvent(int event, int time, const kuBitMsg& msg) override;

	// Writes what the player carries to the next level into its slot's persistent info.
	void SavePersistantInfo();
	// Rebuilds the player at a point.
	void SpawnToPoint(const kuVec3& spawnOrigin, const kuAngles& spawnAngles);
	// Before and after a map restart.
	void PrepareForRestart();
	void Restart();

protected:
	void Event_SelectWeapon(const char* weaponName);

private:
	void SpawnFromSpawnSpot();
};

#endif
