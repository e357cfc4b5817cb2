// The script events of the player: the definitions scripts and entities call,
// and the handlers the player's event table routes them to. Handlers that
// answer hand their value to the calling script thread.

#include "game/Game_local.h"
#include "game/player/Player.h"
#include "game/script/Script_Thread.h"
#include "game/weapons/Weapon.h"

// The letter after the argument list is the type of the answer, and the handler has to use the
// matching return call: 'd' goes with ReturnInt, 'v' with ReturnVector, 's' with ReturnString and
// 'e' with ReturnEntity. A change to one side needs the same change on the other.
extern const kuEventDef EV_Player_GetButtons("getButtons", nullptr, 'd');
extern const kuEventDef EV_Player_GetMove("getMove", nullptr, 'v');
extern const kuEventDef EV_Player_GetViewAngles("getViewAngles", nullptr, 'v');
extern const kuEventDef EV_Player_EnableWeapon("enableWeapon");
extern const kuEventDef EV_Player_DisableWeapon("disableWeapon");
extern const kuEventDef EV_Player_GetCurrentWeapon("getCurrentWeapon", nullptr, 's');
extern const kuEventDef EV_Player_GetPreviousWeapon("getPreviousWeapon", nullptr, 's');
extern const kuEventDef EV_Player_GetWeaponEntity("getWeaponEntity", nullptr, 'e');
extern const kuEventDef EV_Player_InPDA("inPDA", nullptr, 'd');
extern const kuEventDef EV_Player_StopAudioLog("stopAudioLog");
extern const kuEventDef EV_Player_HideTip("hideTip");
extern const kuEventDef EV_Player_LevelTrigger("levelTrigger");
// sent to what a spectator touches; doors answer it
extern const kuEventDef EV_Player_SpectatorTouch("spectatorTouch", "et");
extern const kuEventDef EV_Player_GiveInventoryItem("giveInventoryItem", "s");
extern const kuEventDef EV_Player_RemoveInventoryItem("removeInventoryItem", "s");
extern const kuEventDef EV_Player_GetIdealWeapon("getIdealWeapon", nullptr, 's');
// The argument letters follow the handler's parameters in order: "dd" arrives as two ints, and the
// "ff" of setBloomParms as two floats.
extern const kuEventDef EV_Player_SetPowerupTime("setPowerupTime", "dd");
extern const kuEventDef EV_Player_IsPowerupActive("isPowerupActive", "d", 'd');
extern const kuEventDef EV_Player_WeaponAvailable("weaponAvailable", "s", 'd');
extern const kuEventDef EV_Player_StartWarp("startWarp");
extern const kuEventDef EV_Player_StopAbysstime("stopAbysstime", "d");
extern const kuEventDef EV_Player_ToggleBloom("toggleBloom", "d");
extern const kuEventDef EV_Player_SetBloomParms("setBloomParms", "ff");
// the articulated figure's gib event, which the player ignores
extern const kuEventDef EV_Player_Gibbed("<gibbed>");

namespace {
// The "def_weapon%d" of a slot; empty outside the slots.
const char* WeaponNameOfSlot(const kuDict& args, int slot) {
	// Tested before the key is built: a slot of -1 would otherwise look up "def_weapon-1".
	if (slot < 0 || slot >= kuInventory::MAX_WEAPONS) {
		return "";
	}
	return args.GetString(va("def_weapon%d", slot));
}

// A missing world counts as one that allows weapons, so callers need no null test of their own.
bool WorldSetsNoWeapons() {
	return gameLocal.world != nullptr && gameLocal.world->spawnArgs.GetBool("no_Weapons");
}
}  // namespace

void kuPlayer::Event_GetButtons() {
	kuThread::ReturnInt(usercmd.buttons);
}

void kuPlayer::Event_GetMove() {
	const bool jump = (usercmd.buttons & BUTTON_JUMP) != 0;
	const bool crouch = (usercmd.buttons & BUTTON_CROUCH) != 0;
	// Scripts get an up axis that is made from two buttons, in the place where the other axes
	// carry the command's own values. Jump alone gives 127, crouch alone -127, and both together
	// cancel to 0 just as neither does.
	const float up = jump && !crouch ? 127.0f : (crouch && !jump ? -127.0f : 0.0f);
	kuThread::ReturnVector(kuVec3(static_cast<float>(usercmd.forwardMove), static_cast<float>(usercmd.rightMove), up));
}

void kuPlayer::Event_GetViewAngles() {
	kuThread::ReturnVector(kuVec3(viewAngles.pitch, viewAngles.yaw, viewAngles.roll));
}

void kuPlayer::Event_EnableWeapon() {
	// Worked out again on both enabling and disabling, so the flag follows the world's setting and
	// not the last weapon call.
	hiddenWeapon = WorldSetsNoWeapons();
	weaponEnabled = true;
	if (kuWeapon* w = weapon.GetEntity()) {
		w->ExitCinematic();
	}
}

void kuPlayer::Event_DisableWeapon() {
	hiddenWeapon = WorldSetsNoWeapons();
	// EnterCinematic and ExitCinematic below test this flag and leave a disabled weapon alone. It
	// is therefore put into its cinematic state here, and the end of a cutscene does not bring it
	// back; that takes Event_EnableWeapon.
	weaponEnabled = false;
	if (kuWeapon* w = weapon.GetEntity()) {
		w->EnterCinematic();
	}
}

void kuPlayer::Event_GetCurrentWeapon() {
	kuThread::ReturnString(WeaponNameOfSlot(spawnArgs, currentWeapon));
}

void kuPlayer::Event_GetPreviousWeapon() {
	if (previousWeapon >= 0) {
		// In a world without weapons the answer is the name in slot 0, whatever was held before. A
		// negative previousWeapon, meaning there is none yet, ends in the same "def_weapon0"
		// through the other branch.
		kuThread::ReturnString(WeaponNameOfSlot(spawnArgs, WorldSetsNoWeapons() ? 0 : previousWeapon));
	} else {
		kuThread::ReturnString(spawnArgs.GetString("def_weapon0"));
	}
}

void kuPlayer::Event_GetWeaponEntity() {
	kuThread::ReturnEntity(weapon.GetEntity());
}

void kuPlayer::Event_InPDA() {
	kuThread::ReturnInt(objectiveSystemOpen ? 1 : 0);
}

void kuPlayer::Event_StopAudioLog() {
	// only marks the log's end: EndAudioLog stops the channel
}

void kuPlayer::Event_HideTip() {
	HideTip();
}

void kuPlayer::Event_Gibbed() {}

void kuPlayer::Event_RemoveInventoryItem(const char* name) {
	RemoveInventoryItem(name);
}

void kuPlayer::Event_GetIdealWeapon() {
	// Names the weapon the player is meant to hold, which differs from getCurrentWeapon while a
	// switch is still pending.
	kuThread::ReturnString(WeaponNameOfSlot(spawnArgs, idealWeapon.Get()));
}

void kuPlayer::Event_WeaponAvailable(const char* name) {
	kuThread::ReturnInt(WeaponAvailable(name) ? 1 : 0);
}

void kuPlayer::Event_SetPowerupTime(int powerup, int time) {
	// A time of 0 or less ends the power-up instead of starting one that has already run out. Both
	// calls check the number themselves, so a script may pass one outside the table.
	if (time > 0) {
		GivePowerUp(powerup, time, 3);
	} else {
		ClearPowerup(powerup);
	}
}

void kuPlayer::Event_IsPowerupActive(int powerup) {
	// The range is tested first, so that a number from a script never reaches PowerUpActive unless
	// it names a power-up; others answer 0.
	const bool known = powerup >= 0 && powerup < kuInventory::MAX_POWERUPS;
	kuThread::ReturnInt(known && PowerUpActive(powerup) ? 1 : 0);
}

void kuPlayer::Event_StartWarp() {
	playerView.AddWarp(vec3_origin, 0.0f, 0.0f, 0.0f, 0.0f);
}

void kuPlayer::Event_ToggleBloom(int on) {
	bloomEnabled = on != 0;
}

void kuPlayer::Event_SetBloomParms(float speed, float intensity) {
	bloomSpeed = speed;
	bloomIntensity = intensity;
}
