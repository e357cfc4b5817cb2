/*
 * Builds and resets the player entity, feeds its HUD, and keeps its inventory of weapons,
 * ammunition, clips, power-ups and armour. Spawn binds physics, script variables and menus, then
 * either looks for a spawn spot or calls Init, and applies the level and skill settings last
 * because Init resets some of the same fields. Console variables changed for a level pass through
 * SetLevelCVar, whose backup is shared by all players and written back by RestoreLevelCVars. The
 * inventory is indexed by weapon slot, the number in a def_weapon key, and by ammo number; a
 * negative ammo count means unlimited. UpdateHud and DrawHUD empty the pickup queue and the flash
 * request that inventory changes leave behind.
 */
#include "game/player/Player.h"

#include <algorithm>
#include <climits>

#include "framework/Common.h"
#include "framework/console/CVarSystem.h"
#include "framework/decls/DeclEntityDef.h"
#include "framework/decls/DeclManager.h"
#include "framework/decls/DeclPDA.h"
#include "game/Game_local.h"
#include "game/SaveGame.h"
#include "game/SysCvar.h"
#include "game/anim/Anim_Blend.h"
#include "game/items/Item.h"
#include "game/menus/MenuHandler_HUD.h"
#include "game/menus/MenuHandler_PDA.h"
#include "game/script/Script_Program.h"
#include "game/weapons/Weapon.h"
#include "game/world/Camera.h"
#include "kulib/LangDict.h"
#include "kulib/Lexer.h"
#include "renderer/RenderSystem.h"
#include "renderer/materials/Material.h"
#include "renderer/models/ModelManager.h"
#include "renderer/world/RenderWorld.h"
#include "swf/SWF.h"
#include "sys/Sys.h"
#include "ui/UserInterface.h"

// ---- inventory ------------------------------------------------------------------------------------------------

namespace {
// A count beside an amount, kept inside int: maps and the network may send anything.
int SaturatedSum(long long a, long long b) {
	// The operands are widened to 64 bits first, so the sum of two ints cannot overflow before the
	// range tests: INT_MAX and 1 add up to 2147483648 here and come back as 2147483647.
	const long long sum = a + b;
	if (sum > INT_MAX) {
		return INT_MAX;
	}
	if (sum < INT_MIN) {
		return INT_MIN;
	}
	return static_cast<int>(sum);
}

// A time (ms) from now plus seconds, truncated toward zero as the drain schedule asks, kept inside int.
int TimeAfterSeconds(int now, double seconds) {
	// With now at 5000 and 1.2345 seconds this is about 6234.5, and the cast at the end drops the
	// fraction to give 6234.
	const double t = static_cast<double>(static_cast<float>(now)) + 1000.0 * seconds;
	// Written as a negated test so that NaN, which compares false with everything, also enters the
	// branch. There t != t singles it out and the result is now, while a value at or past INT_MAX
	// saturates. Casting either one to int would be undefined.
	if (!(t < static_cast<double>(INT_MAX))) {
		return t != t ? now : INT_MAX;
	}
	if (t < static_cast<double>(INT_MIN)) {
		return INT_MIN;
	}
	return static_cast<int>(t);
}

// The first slot whose "def_weapon%d" is the weapon's name exactly; -1 for none.
int SlotForWeapon(const kuDict& args, const char* weaponName) {
	// The comparison respects letter case, unlike the name search in Drop, so a name that differs
	// only in capitals is not found here.
	for (int i = 0; i < kuInventory::MAX_WEAPONS; i++) {
		if (strcmp(args.GetString(va("def_weapon%d", i)), weaponName) == 0) {
			return i;
		}
	}
	return -1;
}
}  // namespace

const kuEventDef EV_Player_SelectWeapon("selectWeapon", "s");
const kuEventDef EV_Player_StopFxFov("stopFxFov");
extern const kuEventDef EV_Player_ExitTeleporter;  // posted by the teleport destinations too
// A const object at namespace scope has internal linkage by default in C++; the extern declaration
// just before this definition is what lets other source files link to the event.
const kuEventDef EV_Player_ExitTeleporter("exitTeleporter");

// the player's script events (game/player/Player_events.cpp)
extern const kuEventDef EV_Player_GetButtons;
extern const kuEventDef EV_Player_GetMove;
extern const kuEventDef EV_Player_GetViewAngles;
extern const kuEventDef EV_Player_EnableWeapon;
extern const kuEventDef EV_Player_DisableWeapon;
extern const kuEventDef EV_Player_GetCurrentWeapon;
extern const kuEventDef EV_Player_GetPreviousWeapon;
extern const kuEventDef EV_Player_GetWeaponEntity;
extern const kuEventDef EV_Player_InPDA;
extern const kuEventDef EV_Player_StopAudioLog;
extern const kuEventDef EV_Player_HideTip;
extern const kuEventDef EV_Player_LevelTrigger;
extern const kuEventDef EV_Player_Gibbed;
extern const kuEventDef EV_Player_GiveInventoryItem;
extern const kuEventDef EV_Player_RemoveInventoryItem;
extern const kuEventDef EV_Player_GetIdealWeapon;
extern const kuEventDef EV_Player_WeaponAvailable;
extern const kuEventDef EV_Player_SetPowerupTime;
extern const kuEventDef EV_Player_IsPowerupActive;
extern const kuEventDef EV_Player_StartWarp;
extern const kuEventDef EV_Player_StopAbysstime;
extern const kuEventDef EV_Player_ToggleBloom;
extern const kuEventDef EV_Player_SetBloomParms;

// Each row ties an event definition to the member function that handles it, so a new player event
// needs both the definition and a row in this table.
CLASS_DECLARATION(kuActor, kuPlayer)
EVENT(EV_Player_GetButtons, kuPlayer::Event_GetButtons)
EVENT(EV_Player_GetMove, kuPlayer::Event_GetMove)
EVENT(EV_Player_GetViewAngles, kuPlayer::Event_GetViewAngles)
EVENT(EV_Player_StopFxFov, kuPlayer::Event_StopFxFov)
EVENT(EV_Player_EnableWeapon, kuPlayer::Event_EnableWeapon)
EVENT(EV_Player_DisableWeapon, kuPlayer::Event_DisableWeapon)
EVENT(EV_Player_GetCurrentWeapon, kuPlayer::Event_GetCurrentWeapon)
EVENT(EV_Player_GetPreviousWeapon, kuPlayer::Event_GetPreviousWeapon)
EVENT(EV_Player_SelectWeapon, kuPlayer::Event_SelectWeapon)
EVENT(EV_Player_GetWeaponEntity, kuPlayer::Event_GetWeaponEntity)
EVENT(EV_Player_OpenPDA, kuPlayer::Event_OpenPDA)
EVENT(EV_Player_InPDA, kuPlayer::Event_InPDA)
EVENT(EV_Player_ExitTeleporter, kuPlayer::Event_ExitTeleporter)
EVENT(EV_Player_StopAudioLog, kuPlayer::Event_StopAudioLog)
EVENT(EV_Player_HideTip, kuPlayer::Event_HideTip)
EVENT(EV_Player_LevelTrigger, kuPlayer::Event_LevelTrigger)
EVENT(EV_Player_Gibbed, kuPlayer::Event_Gibbed)
EVENT(EV_Player_GiveInventoryItem, kuPlayer::Event_GiveInventoryItem)
EVENT(EV_Player_RemoveInventoryItem, kuPlayer::Event_RemoveInventoryItem)
EVENT(EV_Player_GetIdealWeapon, kuPlayer::Event_GetIdealWeapon)
EVENT(EV_Player_WeaponAvailable, kuPlayer::Event_WeaponAvailable)
EVENT(EV_Player_SetPowerupTime, kuPlayer::Event_SetPowerupTime)
EVENT(EV_Player_IsPowerupActive, kuPlayer::Event_IsPowerupActive)
EVENT(EV_Player_StartWarp, kuPlayer::Event_StartWarp)
EVENT(EV_Player_StopAbysstime, kuPlayer::Event_StopAbysstime)
EVENT(EV_Player_ToggleBloom, kuPlayer::Event_ToggleBloom)
EVENT(EV_Player_SetBloomParms, kuPlayer::Event_SetBloomParms)
END_CLASS

kuCVar flashlight_batteryDrainTimeMS("flashlight_batteryDrainTimeMS", "30000", CVAR_INTEGER,
                                     "amount of time (in MS) it takes for full battery to drain (-1 == no battery "
                                     "drain)");
kuCVar flashlight_batteryChargeTimeMS("flashlight_batteryChargeTimeMS", "3000", CVAR_INTEGER,
                                      "amount of time (in MS) it takes to fully recharge battery");
kuCVar flashlight_minActivatePercent("flashlight_minActivatePercent", ".25", CVAR_FLOAT,
                                     "( 0.0 - 1.0 ) minimum amount of battery (%) needed to turn on flashlight");
kuCVar flashlight_batteryFlickerPercent("flashlight_batteryFlickerPercent", ".1", CVAR_FLOAT,
                                        "chance of flickering when battery is low");
kuCVar ui_showGun("ui_showGun", "1", CVAR_GAME | CVAR_ARCHIVE | CVAR_BOOL, "show gun");
kuCVar pm_clientAuthoritative_debug("pm_clientAuthoritative_debug", "0", CVAR_BOOL, "");
kuCVar pm_controllerShake_damageMaxMag("pm_controllerShake_damageMaxMag", "60.0f", CVAR_FLOAT, "");
kuCVar pm_controllerShake_damageMaxDur("pm_controllerShake_damageMaxDur", "60.0f", CVAR_FLOAT, "");
kuCVar pm_clientAuthoritative_warnDist("pm_clientAuthoritative_warnDist", "100.0f", CVAR_FLOAT, "");
kuCVar pm_clientAuthoritative_minDistZ("pm_clientAuthoritative_minDistZ", "1.0f", CVAR_FLOAT, "");
kuCVar pm_clientAuthoritative_minDist("pm_clientAuthoritative_minDist", "-1.0f", CVAR_FLOAT, "");
kuCVar pm_clientAuthoritative_Lerp("pm_clientAuthoritative_Lerp", "0.9f", CVAR_FLOAT, "");
kuCVar pm_clientAuthoritative_Divergence("pm_clientAuthoritative_Divergence", "200.0f", CVAR_FLOAT, "");
kuCVar pm_clientInterpolation_Divergence("pm_clientInterpolation_Divergence", "5000.0f", CVAR_FLOAT, "");
kuCVar pm_clientAuthoritative_minSpeedSquared("pm_clientAuthoritative_minSpeedSquared", "1000.0f", CVAR_FLOAT, "");
kuCVar g_infiniteAmmo("g_infiniteAmmo", "0", CVAR_GAME | CVAR_BOOL, "infinite ammo");
kuCVar g_laserSightWidth("g_laserSightWidth", "2.0", CVAR_FLOAT | CVAR_ARCHIVE, "laser sight beam width");
kuCVar g_laserSightLength("g_laserSightLength", "250", CVAR_FLOAT | CVAR_ARCHIVE, "laser sight beam length");

// Indexed by scriptBool_t: LinkScriptVariables stores the pointer for name i at index i, and
// SetScriptBool is called with the enumerator. The order must therefore match the enumeration, and
// each text must match a boolean field of the player's script object exactly, or spawning stops
// with an error.
const char* const kuPlayer::scriptBoolNames[NUM_SCRIPT_BOOLS] = {
    "AI_FORWARD", "AI_BACKWARD", "AI_STRAFE_LEFT", "AI_STRAFE_RIGHT", "AI_ATTACK_HELD", "AI_WEAPON_FIRED", "AI_JUMP",
    "AI_DEAD",    "AI_CROUCH",   "AI_ONGROUND",    "AI_ONLADDER",     "AI_HARDLANDING", "AI_SOFTLANDING",  "AI_RUN",
    "AI_PAIN",    "AI_RELOAD",   "AI_TELEPORT",    "AI_TURN_LEFT",    "AI_TURN_RIGHT"};

namespace {
// The values console variables had before a map's player changed them, by name.
kuDict& LevelCVarBackup() {
	// One dictionary serves every player and outlives each of them. As a function-local static it
	// is built on first use, so it does not depend on the order in which global objects are
	// constructed.
	static kuDict backup;
	return backup;
}
}  // namespace

kuPlayer::kuPlayer() {
	health = 100;
	cinematic = true;  // the player keeps thinking through cinematics
	BecomeActive(TF_THINK);
	// not initialised until the player turns out to be the local one
	hudManager = new kuMenuHandler_HUD();
	pdaMenu = new kuMenuHandler_PDA();
}

kuPlayer::~kuPlayer() {
	// the physics object dies with the members, before the entity's own destructor runs
	if (GetPhysics() == &physicsObj) {
		SetPhysics(nullptr);
	}
	// the player owns its weapons
	delete weapon.GetEntity();
	weapon.SetEntity(nullptr);
	delete flashlight.GetEntity();
	flashlight.SetEntity(nullptr);
	// a client's snapshots can hand the player another weapon entity while the old one lives on
	for (kuEntity* ent = gameLocal.spawnedEntities.Next(); ent != nullptr; ent = ent->spawnNode.Next()) {
		if (ent->IsType(kuWeapon::Type) && static_cast<kuWeapon*>(ent)->GetOwner() == this) {
			// Weapons reached here were not held in the two pointers deleted above. They live on
			// after the player, and without this call they would keep a pointer to a destroyed
			// owner.
			static_cast<kuWeapon*>(ent)->ForgetOwner();
		}
	}
	// A handle of -1 means no beam is registered. If the render world is already gone there is
	// nothing left to free it from, and the handle is just dropped.
	if (laserSightHandle != -1 && gameLocal.gameRenderWorld != nullptr) {
		gameLocal.gameRenderWorld->FreeEntityDef(laserSightHandle);
	}
	laserSightHandle = -1;
	delete hudManager;
	hudManager = nullptr;
	// This points at the screen owned by hudManager, taken from GetHud in Spawn, so it is cleared
	// with the manager and not deleted on its own.
	hud = nullptr;
	delete pdaMenu;
	pdaMenu = nullptr;
	delete mpMessages;
	mpMessages = nullptr;
}

// Changes a console variable for the current level and remembers its earlier value on the first
// change only. If a variable goes from 24 to 10 and then to 0, the second call finds the name
// already backed up, so 24 is still what RestoreLevelCVars writes back.
void kuPlayer::SetLevelCVar(const char* name, const char* value) {
	kuDict& backup = LevelCVarBackup();
	if (backup.FindKey(name) == nullptr) {
		backup.Set(name, cvarSystem->GetCVarString(name));
	}
	cvarSystem->SetCVarString(name, value);
}

// Writes the saved values back and then empties the backup. The emptying matters: otherwise the
// next level's first change would find an old entry and keep a stale value. A second call in a row
// does nothing.
void kuPlayer::RestoreLevelCVars() {
	kuDict& backup = LevelCVarBackup();
	for (int i = 0; i < backup.GetNumKeyVals(); i++) {
		const kuKeyValue* kv = backup.GetKeyVal(i);
		cvarSystem->SetCVarString(kv->GetKey().c_str(), kv->GetValue().c_str());
	}
	backup.Clear();
}

// The order of the steps matters. The script type is set before its variables are linked, and the
// level and skill settings come after the Init branch, because Init clears damageScale,
// nextHealthTake, hiddenWeapon and tipUp and fills the named weapon slots that the later steps
// read.
void kuPlayer::Spawn() {
	// A player's entity number is also its client number, so the valid range is 0 to MAX_CLIENTS -
	// 1.
	if (entityNumber >= MAX_CLIENTS) {
		gameLocal.Error("entityNum > MAX_CLIENTS for player.  Player may only be spawned with a client.");
	}
	physicsObj.SetSelf(this);
	playerView.SetPlayerEntity(this);
	SetClipModel();
	physicsObj.SetMass(spawnArgs.GetFloat("mass", "100"));
	physicsObj.SetContents(CONTENTS_BODY);
	physicsObj.SetClipMask(MASK_PLAYER_MOVE);
	SetPhysics(&physicsObj);
	InitAASLocation();

	skin = renderEntity.customSkin;
	// the player's own view, which carries its entity number + 1, leaves its model out
	renderEntity.hideInViewId = entityNumber + 1;
	renderEntity.noSelfShadowing = true;
	lastHitTime = 0;

	const char* scriptObjectName = nullptr;
	if (spawnArgs.GetString("scriptobject", nullptr, &scriptObjectName) && !scriptObject.SetType(scriptObjectName)) {
		gameLocal.Error("Script object '%s' not found on entity '%s'.", scriptObjectName, name.c_str());
	}
	LinkScriptVariables();
	// the player's physics moves it: an animation's root motion must not carry the model away from its body
	animator->RemoveOriginOffset(true);
	// monsters' traces and projectiles hit the posed model, linked each tick once presented
	SetCombatModel();

	// the flashlight's world model is set up by its definition when the flashlight is first placed, on the game
	// thread, which may not parse a declaration: a client only gets there from the host's snapshots
	if (const kuDeclEntityDef* light = gameLocal.FindEntityDef("weapon_flashlight_new", false)) {
		gameLocal.CacheDictionaryMedia(&light->dict);
	}

	// only the local player sees a HUD
	if (hudManager != nullptr && (!common->IsMultiplayer() || entityNumber == gameLocal.GetLocalClientNum())) {
		hudManager->Initialize("hud", gameLocal.gameSoundWorld);
		hudManager->ActivateMenu(true);
		hud = hudManager->GetHud();
	}
	if (!common->IsMultiplayer() || entityNumber == gameLocal.GetLocalClientNum()) {
		if (const char* cursorName = spawnArgs.GetString("cursor", nullptr); cursorName != nullptr) {
			cursor = uiManager->FindGui(cursorName, true, common->IsMultiplayer(), false);
		}
		if (cursor != nullptr) {
			cursor->Activate(true, gameLocal.time);
		}
	}
	if (pdaMenu != nullptr && (!common->IsMultiplayer() || entityNumber == gameLocal.GetLocalClientNum())) {
		pdaMenu->Initialize("pda", gameLocal.gameSoundWorld);
	}
	objectiveSystemOpen = false;
	if (common->IsMultiplayer() && mpMessages == nullptr) {
		mpMessages = new kuSWF("mp_messages", gameLocal.gameSoundWorld);
		mpMessages->Activate(true);
	}

	// a net game's player enters at its spawn spot like a single player's until the match rules bring spectators
	// in themselves
	const gameLocalState_t state = gameLocal.GameState();
	// A client does not pick a spawn spot for itself; it runs Init alone, as the host does in a
	// game state other than startup or active.
	if ((state == GAMESTATE_STARTUP || state == GAMESTATE_ACTIVE) && !common->IsClient()) {
		SpawnFromSpawnSpot();
	} else {
		Init();
	}

	if (!common->IsMultiplayer() && gameLocal.serverInfo.FindKey("devmap") != nullptr) {
		if (kuEntity* devmap = gameLocal.FindEntity("devmap")) {
			devmap->ActivateTargets(this);
		}
	}

	// the e-mails carried here from the last level go into the PDA read first
	if (kuDeclPDA* pda = const_cast<kuDeclPDA*>(GetPDA())) {
		for (int i = 0; i < inventory.emails.Num(); i++) {
			pda->AddEmail(inventory.emails[i], true);
		}
		pda->SetSecurity(kuLocalization::GetString("#str_00066"));
	}

	if (gameLocal.world != nullptr && gameLocal.world->spawnArgs.GetBool("no_Weapons")) {
		hiddenWeapon = true;
		// Reads the slot that FindNamedWeaponSlots stored during Init; it is -1 when the
		// definition lists no fists.
		idealWeapon = weapon_fists;
	} else {
		hiddenWeapon = false;
	}
	tipUp = false;
	objectiveUp = false;
	// the triggers the campaign recorded for this level
	if (inventory.levelTriggers.Num() > 0) {
		PostEventMS(&EV_Player_LevelTrigger, 0);
	}
	inventory.pdaOpened = false;
	inventory.selPDA = 0;

	if (!common->IsMultiplayer()) {
		const int skill = g_skill.GetInteger();
		if (gameLocal.world != nullptr) {
			// startingHealth can lower the health but not raise it: 60 stays 60 when the key says
			// 100. The current health is passed as the default, so a world without the key changes
			// nothing.
			health = std::min(health, gameLocal.world->spawnArgs.GetInt("startingHealth", va("%d", health)));
		}
		if (skill < 2) {
			// The floor is applied after startingHealth. A level that starts the player at 10
			// gives 25 on skills 0 and 1, but leaves 10 on skill 2 and above.
			health = std::max(health, 25);
			if (g_useDynamicProtection.GetBool()) {
				damageScale = 1.0f;
			}
		} else {
			damageScale = 1.0f;
			SetLevelCVar("g_armorProtection", "0.2");
			if (skill == 3) {
				// The setting is in seconds and the 1000LL makes the product 64 bits wide before
				// SaturatedSum brings it back into int. At time 2000 with a setting of 5 the
				// result is 7000. Init sets this field to 0, so the assignment has to follow it.
				nextHealthTake = SaturatedSum(gameLocal.time, g_healthTakeTime.GetInteger() * 1000LL);
			}
		}
	}

	BuildWeaponToggles();

	if (hud != nullptr) {
		// RuneCubeReady reads the weapon mask, the ammo counts and the slot numbers, so this has
		// to wait until the inventory and the slots are in place.
		hud->zevuRiroPending = RuneCubeReady();
	}

	if (g_skill.GetInteger() > 2 || cvarSystem->GetCVarBool("fs_buildresources")) {
		static const char* const vitalstones[] = {"weapon_vitalstone_passive", "weapon_vitalstone_active1",
		                                          "weapon_vitalstone_active2", "weapon_vitalstone_active3"};
		for (const char* item : vitalstones) {
			bool held = false;
			for (int i = 0; i < kuInventory::MAX_WEAPONS && !held; i++) {
				// A slot counts only if its mask bit is set and its definition carries the name,
				// ignoring case; slot 5, for example, is bit 32. This keeps a stone the player
				// already holds from being given a second time.
				held = (inventory.weaponMask & (1 << i)) != 0 &&
				       kuStr::Icmp(spawnArgs.GetString(va("def_weapon%d", i)), item) == 0;
			}
			if (!held) {
				GiveItem(item);
			}
		}
	}

	bloomEnabled = false;
	bloomSpeed = 1.0f;
	bloomIntensity = -0.01f;

	// a demo never starts with a weapon to reload
	if (cvarSystem->GetCVarBool("g_demoMode")) {
		if (kuWeapon* w = weapon.GetEntity(); w != nullptr && w->AmmoInClip() == 0) {
			w->ForceAmmoInClip();
		}
	}
}

// Turns each weapontoggle key into a list of weapon slots, in the order written. The value is read
// token by token and whatever is not an integer is passed over, so "1, 2" gives slots 1 and 2 and
// the comma has no effect. Bad entries cost a warning, not the spawn.
void kuPlayer::BuildWeaponToggles() {
	for (const kuKeyValue* kv = spawnArgs.MatchPrefix("weapontoggle"); kv != nullptr;
	     kv = spawnArgs.MatchPrefix("weapontoggle", kv)) {
		// The name buffer holds NAME_LEN characters including the terminator, so NAME_LEN - 1 is
		// the longest usable key. Longer keys are skipped and not cut, since two keys cut to the
		// same text would replace each other in the table.
		if (kv->GetKey().Length() >= WeaponToggle_t::NAME_LEN) {
			gameLocal.Warning("Weapon toggle key '%s' is longer than %d characters; ignored", kv->GetKey().c_str(),
			                  WeaponToggle_t::NAME_LEN - 1);
			continue;
		}
		// the save holds no more toggles than the table's size, nor more entries than slots
		if (weaponToggles.Num() >= weaponToggles.GetTableSize() && !weaponToggles.Get(kv->GetKey().c_str())) {
			gameLocal.Warning("Weapon toggle '%s' is past the %d a player keeps; ignored", kv->GetKey().c_str(),
			                  weaponToggles.GetTableSize());
			continue;
		}
		WeaponToggle_t toggle;
		kuStr::Copynz(toggle.name, kv->GetKey().c_str(), WeaponToggle_t::NAME_LEN);
		toggle.lastUsed = 0;
		kuLexer src(LEXER_NOERRORS | LEXER_NOWARNINGS);
		src.LoadMemory(kv->GetValue().c_str(), kv->GetValue().Length(), "toggleData");
		kuToken token;
		while (src.ReadToken(&token)) {
			bool negative = false;
			// The sign reaches this loop as a token of its own, so "-3" is a minus followed by 3.
			// Remembering it lets the range test reject the entry; ignoring it would select slot
			// 3. A minus at the very end of the value stops the reading.
			if (token.type == TOKEN_PUNCTUATION && token == "-") {
				negative = true;
				if (!src.ReadToken(&token)) {
					break;
				}
			}
			if (token.type != TOKEN_NUMBER || (token.subtype & NUMBER_INTEGER) == 0) {
				continue;
			}
			// The range is tested on the double, before IntValue is taken, so a number too large
			// for an int is rejected here and is not converted first. An entry of "-0" passes and
			// means slot 0.
			const double value = negative ? -token.DoubleValue() : token.DoubleValue();
			// a slot that cannot exist would select outside the weapon table
			if (value < 0.0 || value >= kuInventory::MAX_WEAPONS) {
				gameLocal.Warning("Weapon toggle '%s' names slot %s%s outside 0..%d; ignored", toggle.name,
				                  negative ? "-" : "", token.c_str(), kuInventory::MAX_WEAPONS - 1);
				continue;
			}
			// The limit counts entries and not distinct slots: a slot named twice is stored twice
			// and uses up two places.
			if (toggle.toggleList.Num() >= kuInventory::MAX_WEAPONS) {
				gameLocal.Warning("Weapon toggle '%s' names more than %d slots; the rest ignored", toggle.name,
				                  kuInventory::MAX_WEAPONS);
				break;
			}
			toggle.toggleList.Append(token.IntValue());
		}
		// A toggle is stored even when none of its entries was usable, so code that walks
		// toggleList must accept an empty list.
		weaponToggles.Set(toggle.name, toggle);
	}
}

// Caches a pointer to each condition field of the script object. It needs the object's type to be
// set already, and it treats a missing field as an error. Without a script object all pointers are
// null, yet Init still calls SetScriptBool for each flag, so these pointers cannot be assumed
// valid.
void kuPlayer::LinkScriptVariables() {
	// a definition without a script object has nothing to bind
	if (!scriptObject.HasObject()) {
		memset(scriptBools, 0, sizeof(scriptBools));
		return;
	}
	for (int i = 0; i < NUM_SCRIPT_BOOLS; i++) {
		scriptBools[i] = scriptObject.GetVariable(scriptBoolNames[i], etype_boolean);
		if (scriptBools[i] == nullptr) {
			gameLocal.Error("Missing '%s' field in script object '%s'", scriptBoolNames[i], scriptObject.GetTypeName());
		}
	}
}

// Looks the joint up through the animator when it has a model, and otherwise in the render model.
// It returns -1 without complaint only when there is no model at all; a model that lacks the joint
// raises an error naming the key, the joint and the entity.
jointHandle_t kuPlayer::RequiredJoint(const char* key) {
	const char* jointName = spawnArgs.GetString(key);
	jointHandle_t joint = -1;
	kuAnimator* anim = GetAnimator();
	if (anim != nullptr && anim->ModelDef() != nullptr) {
		joint = anim->GetJointHandle(jointName);
	} else if (renderEntity.hModel != nullptr) {
		joint = renderEntity.hModel->GetJointHandle(jointName);
	} else {
		// no model, no joints to find
		return -1;
	}
	if (joint == -1) {
		gameLocal.Error("Joint '%s' not found for '%s' on '%s'", jointName, key, name.c_str());
	}
	return joint;
}

// Works out which slot each specially treated weapon occupies, leaving -1 for a name in no slot.
// Because the scan runs downward and overwrites, the lowest slot wins: a weapon listed in slots 7
// and 2 is first recorded as 7 and then as 2.
void kuPlayer::FindNamedWeaponSlots() {
	struct namedSlot_t {
		const char* name;
		int* slot;
	};
	const namedSlot_t named[] = {
	    {"weapon_zevuriro", &weapon_zevuriro},
	    {"weapon_pda", &weapon_pda},
	    {"weapon_fists", &weapon_fists},
	    {"weapon_flashlight", &weapon_flashlight},
	    {"weapon_chainsaw", &weapon_chainsaw},
	    {"weapon_vitalstone_passive", &weapon_vitalstone_passive},
	    {"weapon_vitalstone_active1", &weapon_vitalstone_active1},
	    {"weapon_vitalstone_active2", &weapon_vitalstone_active2},
	    {"weapon_vitalstone_active3", &weapon_vitalstone_active3},
	};
	// The scan below writes only the names it finds, so without this reset a missing weapon would
	// keep the slot from an earlier spawn.
	for (const namedSlot_t& n : named) {
		*n.slot = -1;
	}
	// each slot's key read once, from the last slot down so that the first match stays: a search by name read
	// all 32 keys again for each of the nine names, on every spawn
	for (int slot = kuInventory::MAX_WEAPONS - 1; slot >= 0; slot--) {
		const char* weaponName = spawnArgs.GetString(va("def_weapon%d", slot));
		if (weaponName[0] == '\0') {
			continue;
		}
		for (const namedSlot_t& n : named) {
			if (kuStr::Cmp(weaponName, n.name) == 0) {
				*n.slot = slot;
			}
		}
	}
}

// Puts the player into its starting state and can run more than once for one player. Resets come
// first, then the carried-over inventory, the console variables for the level, the model and its
// joints, and the script conditions. Values read from one of these stages must stay after it.
void kuPlayer::Init() {
	noclip = false;
	godmode = false;
	oldCmd = usercmd_t();
	oldButtons = 0;
	lastImpulseSequence = 0;
	currentWeapon = -1;
	idealWeapon = -1;
	weaponEnabled = true;
	previousWeapon = -1;
	weaponSwitchTime = 0;

	FindNamedWeaponSlots();

	lastDamageTime = 0;
	lastArmorPulse = -10000;
	influenceActive = 0;
	playerView.ClearEffects();
	bobCycle = 0;
	bobFoot = 0;
	bobfracsin = 0.0f;
	landChange = 0;
	landTime = 0;
	zoomFov.Init(0, 0, 0.0f, 0.0f);
	centerView.Init(0, 0, 0.0f, 0.0f);
	fxFov = false;
	influenceFov = 0.0f;
	influenceLevel = 0;
	influenceEntity = nullptr;
	influenceMaterial = nullptr;
	influenceRadius = 0.0f;
	influenceSkin = nullptr;
	mountedObject = nullptr;
	currentLoggedAccel = 0;
	healthRecharge = false;
	rechargeSpeed = 500;
	damageScale = 1.0f;
	bloomEnabled = false;
	bloomSpeed = 1.0f;
	bloomIntensity = -0.01f;
	hudPowerup = -1;
	lastHudPowerup = -1;
	flags.takeDamage = true;

	RestorePersistantInfo();
	inventory.InitRechargeAmmo(this);

	stamina = 0.0f;
	healthPool = 0;
	nextHealthPulse = 0;
	nextHealthTake = 0;
	SetupWeaponEntity();
	// Cleared a second time, together with previousWeapon, so the player starts with no current or
	// previous weapon whatever SetupWeaponEntity did to these fields.
	currentWeapon = -1;
	previousWeapon = -1;
	heartRate = 70;
	// The interpolation is restarted only if it does not already end at 70. A duration of zero
	// with equal ends makes the rate 70 at once, without a visible ramp.
	if (heartInfo.endValue != 70.0f) {
		heartInfo.Init(gameLocal.time, 0, 70.0f, 70.0f);
	}
	legsYaw = 0.0f;
	legsForward = true;
	oldViewYaw = 0.0f;

	if (!common->IsClient()) {
		// Keys of the player definition that begin with pm_ replace the console variable of the
		// same name for this level. They are applied before stamina, air and eye height are read
		// further down, so those values already reflect the override.
		for (const kuKeyValue* kv = spawnArgs.MatchPrefix("pm_"); kv != nullptr;
		     kv = spawnArgs.MatchPrefix("pm_", kv)) {
			// a key naming no variable would make one that outlives every map
			if (cvarSystem->Find(kv->GetKey().c_str()) != nullptr) {
				SetLevelCVar(kv->GetKey().c_str(), kv->GetValue().c_str());
			}
		}
	}
	if (gameLocal.world != nullptr && gameLocal.world->spawnArgs.GetBool("no_stamina")) {
		// Runs after the pm_ keys, so a world without stamina wins over a pm_stamina key in the
		// player definition. The backup still holds the value from before both changes.
		SetLevelCVar("pm_stamina", "0");
	}
	stamina = pm_stamina.GetFloat();
	airMsec = cvarSystem->GetCVarInteger("pm_air");
	airless = false;

	physicsObj.SetGravity(gameLocal.gravity);
	SetEyeHeight(pm_normalviewheight.GetFloat());
	stepUpTime = 0;
	stepUpDelta = 0.0f;
	viewBobAngles.Zero();
	viewBob.Zero();

	const char* model = spawnArgs.GetString("model");
	if (model[0] != '\0') {
		SetModel(model);
	}

	// A skin that is already set is kept in a network game or under g_testDeath. In the other
	// cases, including a network game with no skin yet, spawn_skin decides if the definition has
	// it.
	if ((common->IsMultiplayer() || g_testDeath.GetBool()) && skin != nullptr) {
		SetSkin(skin);
		SetShaderParm(6, 0.0f);
	} else if (const char* spawnSkin = spawnArgs.GetString("spawn_skin", nullptr); spawnSkin != nullptr) {
		skin = declManager->FindSkin(spawnSkin);
		SetSkin(skin);
		SetShaderParm(6, 0.0f);
	}

	// The joint handles belong to the model, so these lookups have to follow SetModel.
	hipJoint = RequiredJoint("bone_hips");
	chestJoint = RequiredJoint("bone_chest");
	headJoint = RequiredJoint("bone_head");

	// the object is built afresh, emptied, before its conditions are set
	if (scriptObject.HasObject()) {
		ConstructScriptObject();
	}
	for (int i = 0; i < NUM_SCRIPT_BOOLS; i++) {
		// The comparison makes AI_ONGROUND true and the other conditions false, so the script
		// starts with the player standing.
		SetScriptBool(static_cast<scriptBool_t>(i), i == AI_ONGROUND);
	}

	forceScoreBoard = false;
	privateCameraView = nullptr;
	lastSpectateChange = 0;
	lastTeleFX = -9999;
	hiddenWeapon = false;
	tipUp = false;
	objectiveUp = false;
	teleportEntity.SetEntity(nullptr);
	teleportKiller = -1;
	if (!spectating) {
		Show();
	}
	aimHighlightPlayer = -1;
	previousAimHighlight = -1;

	achievementManager.Init(this);
	// The battery level is counted in milliseconds of drain time, so a full battery equals the
	// drain setting: 30000 by default.
	flashlightBattery = flashlight_batteryDrainTimeMS.GetInteger();
	aimAssist.Init(this);
	InitLaserSight();
}

// Resets the beam and leaves it unregistered, with the handle at -1. A beam from an earlier call
// is freed first; overwriting its handle would leave it in the render world with nothing able to
// remove it.
void kuPlayer::InitLaserSight() {
	// looked up here, at the spawn or load: the tick may run where declarations cannot load
	if (laserSightHandle != -1 && gameLocal.gameRenderWorld != nullptr) {
		gameLocal.gameRenderWorld->FreeEntityDef(laserSightHandle);
	}
	laserSightHandle = -1;
	laserSightRenderEntity = renderEntity_s();
	laserSightRenderEntity.hModel = renderModelManager != nullptr ? renderModelManager->FindModel("_BEAM") : nullptr;
	laserSightRenderEntity.customMaterial = declManager->FindMaterial("stereoRenderLaserSight");
}

// Translates the player_expansion key, ignoring case, into a number: "v3" or a missing key gives
// 0, "v3er" gives 1, "z3uz" gives 2, and other text gives 3.
int kuPlayer::GetExpansionType() const {
	const char* expansion = spawnArgs.GetString("player_expansion", "v3");
	if (kuStr::Icmp(expansion, "v3") == 0) {
		return 0;
	}
	if (kuStr::Icmp(expansion, "v3er") == 0) {
		return 1;
	}
	if (kuStr::Icmp(expansion, "z3uz") == 0) {
		return 2;
	}
	return 3;
}

void kuPlayer::UpdateSkinSetup() {
	if (!common->IsMultiplayer()) {
		return;
	}
	kuMultiplayerGame& mp = gameLocal.mpGame;
	// Team games shift the team by one, so team 0 uses index 1 and team 1 uses index 2. Without
	// teams the entity number picks the skin directly, starting at 0.
	skinIndex = mp.IsGametypeTeamBased() ? team + 1 : entityNumber;
	const char* skinName = mp.GetSkinName(skinIndex);
	skin = skinName != nullptr ? declManager->FindSkin(skinName, false) : nullptr;
	// The order of the tests is the priority when several power-ups run at once: 0 wins over 4,
	// and 4 wins over 1. With none of them active powerUpSkin is left as it was.
	if (PowerUpActive(0)) {
		powerUpSkin = declManager->FindSkin(va("%s_berserk", skinName != nullptr ? skinName : ""));
	} else if (PowerUpActive(4)) {
		powerUpSkin = declManager->FindSkin(va("%s_invuln", skinName != nullptr ? skinName : ""));
	} else if (PowerUpActive(1)) {
		powerUpSkin = declManager->FindSkin(spawnArgs.GetString("skin_invisibility"));
	}
}

bool kuPlayer::RenderPlayerView(kuMenuHandler_HUD* hudMenu) {
	if (gameLocal.gameRenderWorld == nullptr) {
		return false;
	}
	playerView.RenderPlayerView(hudMenu);
	return hasRenderView;
}

// Draws nothing while there is no weapon entity, an influence is active, or another camera has the
// view. A spectator still gets the message overlay and the refreshed stats, but returns before the
// menu update, the weapon's own display and the cursor.
void kuPlayer::DrawHUD(kuMenuHandler_HUD* hudMenu) {
	kuWeapon* w = weapon.GetEntity();
	if (w == nullptr || influenceActive != 0 || privateCameraView != nullptr || gameLocal.GetCamera() != nullptr ||
	    !g_showHud.GetBool()) {
		return;
	}
	if (common->IsMultiplayer()) {
		UpdateChattingHud();
		UpdateSpectatingText();
	}
	// the chat lines and spectating texts stand over every view the local player draws
	kuPlayer* local = gameLocal.GetLocalPlayer();
	if (local != nullptr && local->mpMessages != nullptr) {
		local->mpMessages->Render(renderSystem, Sys_Milliseconds());
	}
	UpdateHudStats(hudMenu);
	if (spectating) {
		return;
	}
	if (hudMenu != nullptr) {
		hudMenu->Update();
	}
	w->UpdateGUI();
	if (hudMenu != nullptr) {
		UpdateHudCursor(hudMenu->GetHud());
	}
}

void kuPlayer::UpdateHudCursor(kuMenuScreen_HUD* screen) {
	if (screen == nullptr) {
		return;
	}
	kuWeapon* w = weapon.GetEntity();
	if (focusGUIent != nullptr) {
		screen->SetCursorState(this, CURSOR_NONE, 1);
	} else if (w != nullptr && w->ShowCrosshair() && !IsGameStereoRendered()) {
		// Grabber states 1 and 2 turn the grabber cursor on and the combat cursor off; other
		// states do the reverse. Both are set each time so that the two are not shown together.
		const bool grabbing = w->GetGrabberState() == 1 || w->GetGrabberState() == 2;
		screen->SetCursorState(this, CURSOR_GRABBER, grabbing ? 1 : 0);
		screen->SetCursorState(this, CURSOR_IN_COMBAT, grabbing ? 0 : 1);
	} else {
		screen->SetCursorState(this, CURSOR_NONE, 1);
	}
	screen->UpdateCursorState();
}

void kuPlayer::UpdateHudStats(kuMenuHandler_HUD* hudMenu) {
	kuMenuScreen_HUD* screen = hudMenu != nullptr ? hudMenu->GetHud() : nullptr;
	if (screen == nullptr) {
		return;
	}
	screen->UpdateHealthArmor(this);
	screen->UpdateStamina(this);
	screen->UpdateWeaponInfo(this);
	if (inventory.weaponFlash) {
		screen->UpdateWeaponStates(this, true);
		// weaponFlash is a one-time request. It is cleared only after a screen has shown it, so a
		// request made while there is no screen stays pending.
		inventory.weaponFlash = false;
	}
	if (common->IsMultiplayer() && gameLocal.mpGame.IsGametypeFlagBased()) {
		screen->SetTeamScore(0, gameLocal.mpGame.GetFlagPoints(0));
		screen->SetTeamScore(1, gameLocal.mpGame.GetFlagPoints(1));
		screen->SetTeam(team);
	}
}

void kuPlayer::UpdateHud() {
	if (hud == nullptr || entityNumber != gameLocal.GetLocalClientNum()) {
		return;
	}
	// Moves up to five names from the front of the queue into the rows and blanks the rows left
	// over. Removing index 0 shifts the others down, which is why index 0 is read each time. With
	// seven names waiting, five are shown now and two wait until the list is ready again.
	if (inventory.pickupNames.Num() > 0 && hud->IsPickupListReady()) {
		// pickupNoticeTime is stored 2500 ms ahead of the moment of showing, so the count restarts
		// more than 4500 ms after it: shown at 10000, stored as 12500, restarted once the time
		// passes 14500.
		if (inventory.pickupNoticeTime != 0 && gameLocal.time - inventory.pickupNoticeTime > 2000) {
			inventory.pickupNoticeCount = 1;
		}
		int shown = 0;
		for (int row = 0; row < 5; row++) {
			if (inventory.pickupNames.Num() > 0) {
				hud->UpdatePickupInfo(row, inventory.pickupNames[0]);
				inventory.pickupNoticeCount++;
				inventory.pickupNoticeTime = gameLocal.time + 2500;
				inventory.pickupNames.RemoveIndex(0);
				shown++;
			} else {
				hud->UpdatePickupInfo(row, "");
			}
		}
		if (shown > 0) {
			hud->ShowPickups();
		}
	}
	if (common->IsMultiplayer()) {
		UpdateHudHitTarget();
		hud->ToggleLagged(isLagged);
	}
	hud->UpdateLocation(this);
}

void kuPlayer::UpdateChattingHud() {
	kuMenuScreen_HUD* screen = hudManager != nullptr ? hudManager->GetHud() : nullptr;
	if (screen == nullptr || !common->IsMultiplayer() || entityNumber != gameLocal.GetLocalClientNum()) {
		return;
	}
	screen->ToggleLagged(isLagged);
	screen->UpdateChattingHud(this);
}

// Gives the player a PDA with its videos and, if named, a security item, adding each only once. A
// null PDA or the one called "personal" is replaced by the declaration named in the player's own
// pda_name key. Spectators in a network game receive nothing.
void kuPlayer::GivePDA(const kuDeclPDA* pda, const char* securityItem) {
	if (common->IsMultiplayer() && spectating) {
		return;
	}
	if (securityItem != nullptr && securityItem[0] != '\0' && inventory.securityItems.FindIndex(securityItem) < 0) {
		inventory.securityItems.Append(securityItem);
	}
	if (pda == nullptr || kuStr::Icmp(pda->GetName(), "personal") == 0) {
		pda = static_cast<const kuDeclPDA*>(
		    declManager->FindType(DECL_PDA, spawnArgs.GetString("pda_name", "personal"), true));
		if (pda == nullptr) {
			return;
		}
	}
	// The achievement belongs to the first time a PDA is received. For one already held this block
	// is skipped, but the loop below still adds videos the player does not have.
	if (inventory.pdas.FindIndex(pda) < 0) {
		inventory.pdas.Append(pda);
		static const struct {
			const char* expansion;
			achievement_t achievement;
		} pdaAchievements[] = {{"v3", 5}, {"v3er", 32}, {"z3uz", 44}};
		const char* expansion = spawnArgs.GetString("player_expansion", "v3");
		for (const auto& a : pdaAchievements) {
			if (kuStr::Icmp(expansion, a.expansion) == 0) {
				achievementManager.EventCompletesAchievement(a.achievement);
			}
		}
	}
	for (int i = 0; i < pda->GetNumVideos(); i++) {
		const kuDeclVideo* video = pda->GetVideoByIndex(i);
		if (video != nullptr && inventory.videos.FindIndex(video) < 0) {
			inventory.videos.Append(video);
		}
	}
	// not while the level loads; opening the PDA on the first one comes with the PDA menu
	if (gameLocal.frameNumber > 10 && hud != nullptr) {
		hud->DownloadPDA(pda, pda->GetSecurity()[0] != '\0');
	}
}

// True when the weapon is owned and its ammo has reached the maximum from the max_ammo_runes key:
// with a maximum of 5, holding 4 is not enough and 5 is. The slot is checked before the shift
// because shifting by -1, the value for a weapon not found, is undefined.
bool kuPlayer::RuneCubeReady() const {
	if (weapon_zevuriro <= 0 || (inventory.weaponMask & (1 << weapon_zevuriro)) == 0) {
		return false;
	}
	const int held = inventory.ammo[kuWeapon::GetAmmoNumForName("ammo_runes")];
	return held >= spawnArgs.GetInt(va("max_%s", "ammo_runes"), "0");
}

// While one tip is up, further tips are dropped and not queued, until HideTip clears the flag. The
// flag is set even for a player without a HUD manager.
void kuPlayer::ShowTip(const char* title, const char* tip, bool autoHide) {
	if (tipUp) {
		return;
	}
	if (hudManager != nullptr) {
		hudManager->ShowTip(title, tip, autoHide);
	}
	tipUp = true;
}

void kuPlayer::HideTip() {
	if (hudManager != nullptr) {
		hudManager->HideTip();
	}
	tipUp = false;
}

bool kuPlayer::IsSoundChannelPlaying(int channel) const {
	const kuSoundEmitter* emitter = GetSoundEmitter();
	return emitter != nullptr && emitter->CurrentlyPlaying(channel);
}

void kuPlayer::StartFxOnBone(const char* fx, const char* bone) {
	// the joints come with the animation layer
	gameLocal.Printf("Cannot find bone %s\n", bone);
}

// Gives the game time carried by the local player's current command. Without a local player it
// returns false and leaves time untouched, so callers must check the result before using it.
bool kuPredictionStampTime(int& time) {
	const kuPlayer* local = gameLocal.GetLocalPlayer();
	if (local == nullptr) {
		return false;
	}
	time = local->usercmd.clientGameMs;
	return true;
}

kuInventory::~kuInventory() {
	Clear();
	items.Clear();
	securityItems.Clear();
	pdas.Clear();
	videos.Clear();
	emails.Clear();
	levelTriggers.Clear();
	pickupNames.Clear();
	objectives.Clear();
}

void kuInventory::Clear() {
	maxHealth = 0;
	weaponMask = 0;
	armor = 0;
	maxArmor = 0;
	depleteArmor = 0;
	depleteRate = 0.0f;
	depleteAmount = 0;
	nextDepleteTime = 0;
	spareTime = 0;
	lastWeaponNotice = 0;
	for (int i = 0; i < MAX_AMMO; i++) {
		ammo[i] = 0;
	}
	for (int i = 0; i < MAX_WEAPONS; i++) {
		// -1 means no clip is recorded for the slot, which differs from 0, a clip that is there
		// but empty. HasEmptyClipCannotRefill reacts only to 0.
		clip[i] = -1;
	}
	ClearPowerUps();
	for (int i = 0; i < items.Num(); i++) {
		// The list holds owning pointers, so the objects are deleted before the list is emptied.
		// Two inventories must not share the same item pointers.
		delete items[i];
	}
	items.Clear();
	memset(pdasViewed, 0, sizeof(pdasViewed));
	pdas.Clear();
	videos.Clear();
	emails.Clear();
	selPDA = 0;
	selEmail = 0;
	selVideo = 0;
	selAudio = 0;
	pdaOpened = false;
	levelTriggers.Clear();
	pickupNoticeTime = 0;
	pickupNoticeCount = 1;
	pickupNoticeSpare = 0;
	pickupNames.Clear();
	objectives.Clear();
	ammoFlash = false;
	weaponFlash = false;
	armorFlash = false;
}

// The end time is counted from now, so giving a power-up that is already running replaces its
// remaining time and does not extend it: 30000 ms given at time 10000 ends at 40000, whatever was
// left before.
void kuInventory::GivePowerUp(kuPlayer*, int powerup, int msec) {
	if (powerup < 0 || powerup >= MAX_POWERUPS) {
		return;
	}
	powerupMask |= 1 << powerup;
	powerupEnd[powerup] = SaturatedSum(gameLocal.time, msec);
}

void kuInventory::ClearPowerUps() {
	powerupMask = 0;
	memset(powerupEnd, 0, sizeof(powerupEnd));
}

int kuInventory::AmmoIndexForAmmoClass(const char* ammoClassName) {
	return kuWeapon::GetAmmoNumForName(ammoClassName);
}

int kuInventory::MaxAmmoForAmmoClass(const kuPlayer* owner, const char* ammoClassName) const {
	// A missing name gives 0, which RechargeAmmo takes to mean that there is no upper limit.
	if (ammoClassName == nullptr || ammoClassName[0] == '\0') {
		return 0;
	}
	return owner->spawnArgs.GetInt(va("max_%s", ammoClassName));
}

const char* kuInventory::AmmoPickupNameForIndex(int ammonum) {
	return kuWeapon::GetAmmoPickupNameForNum(ammonum);
}

// Finds the lowest slot whose weapon uses the given ammo type, skipping empty slots and weapons
// without a definition. Weapons that share a type are not told apart.
int kuInventory::WeaponIndexForAmmoClass(const kuDict& spawnArgs, const char* ammoClassName) {
	for (int i = 0; i < MAX_WEAPONS; i++) {
		const char* weapon = spawnArgs.GetString(va("def_weapon%d", i));
		if (weapon[0] == '\0') {
			continue;
		}
		const kuDeclEntityDef* decl = gameLocal.FindEntityDef(weapon, false);
		if (decl != nullptr && kuStr::Icmp(decl->dict.GetString("ammoType"), ammoClassName) == 0) {
			return i;
		}
	}
	return -1;
}

int kuInventory::AmmoIndexForWeaponClass(const char* weaponClassname, int* ammoRequired) {
	const kuDeclEntityDef* decl = gameLocal.FindEntityDef(weaponClassname, false);
	// For an unknown weapon the function returns before writing ammoRequired, so the caller has to
	// give that variable a value beforehand.
	if (decl == nullptr) {
		return 0;
	}
	if (ammoRequired != nullptr) {
		*ammoRequired = decl->dict.GetInt("ammoRequired");
	}
	return kuWeapon::GetAmmoNumForName(decl->dict.GetString("ammoType"));
}

// Counts shots, not rounds: 10 rounds at 3 per shot give 3. The result -1 means unlimited, which
// covers type 0, a shot that costs nothing and a negative store. A type outside the table gives 0,
// so callers must keep -1 and 0 apart.
int kuInventory::HasAmmo(int type, int amount) const {
	if (type < 0 || type >= MAX_AMMO) {
		return 0;
	}
	if (type == 0 || amount == 0 || ammo[type] < 0) {
		return -1;
	}
	return ammo[type] / amount;
}

int kuInventory::HasAmmo(const char* weaponClassname, bool includeClip, const kuPlayer* owner) const {
	const kuDeclEntityDef* decl = gameLocal.FindEntityDef(weaponClassname, false);
	if (decl == nullptr) {
		return -1;
	}
	const int type = kuWeapon::GetAmmoNumForName(decl->dict.GetString("ammoType"));
	int result = HasAmmo(type, decl->dict.GetInt("ammoRequired"));
	if (includeClip && owner != nullptr) {
		const int slot = SlotForWeapon(owner->spawnArgs, weaponClassname);
		if (slot >= 0 && clip[slot] >= 0) {
			result = SaturatedSum(result, clip[slot]);
		}
	}
	return result;
}

// Takes the ammo for one shot and reports whether the shot may be fired. With g_infiniteAmmo on,
// or with a negative and therefore unlimited store, it succeeds without taking anything.
bool kuInventory::UseAmmo(int type, int amount) {
	if (type < 0 || type >= MAX_AMMO) {
		return false;
	}
	if (g_infiniteAmmo.GetBool()) {
		return true;
	}
	if (ammo[type] < 0) {
		return true;
	}
	// The integer division is 0 when the store does not cover a whole shot: 2 rounds with 3 needed
	// is refused and the 2 rounds stay.
	if (type != 0 && amount != 0 && ammo[type] / amount == 0) {
		return false;
	}
	ammo[type] = SaturatedSum(ammo[type], -static_cast<long long>(amount));
	return true;
}

bool kuInventory::HasEmptyClipCannotRefill(const char* weaponClassname, const kuPlayer* owner) const {
	const int slot = owner != nullptr ? SlotForWeapon(owner->spawnArgs, weaponClassname) : -1;
	// a weapon in no slot has no clip of its own: nothing to refill
	if (slot < 0 || clip[slot] != 0) {
		return false;
	}
	const kuDeclEntityDef* decl = gameLocal.FindEntityDef(weaponClassname, false);
	if (decl == nullptr) {
		gameLocal.Error("Unknown weapon in decl '%s'", weaponClassname);
	}
	const int minClip = decl->dict.GetInt("minclipsize");
	if (minClip == 0) {
		return false;
	}
	const int type = kuWeapon::GetAmmoNumForName(decl->dict.GetString("ammoType"));
	return HasAmmo(type, decl->dict.GetInt("ammoRequired")) < minClip;
}

void kuInventory::SetClipAmmoForWeapon(int weapon, int amount) {
	if (weapon >= 0 && weapon < MAX_WEAPONS) {
		clip[weapon] = amount;
	}
}

int kuInventory::GetClipAmmoForWeapon(int weapon) const {
	// A slot outside the table reads as -1, the same answer as a slot with no recorded clip.
	return weapon >= 0 && weapon < MAX_WEAPONS ? clip[weapon].Get() : -1;
}

void kuInventory::SetInventoryAmmoForType(int ammoType, int amount) {
	if (ammoType >= 0 && ammoType < MAX_AMMO) {
		ammo[ammoType] = amount;
	}
}

int kuInventory::GetInventoryAmmoForType(int ammoType) const {
	return ammoType >= 0 && ammoType < MAX_AMMO ? ammo[ammoType].Get() : 0;
}

// Rebuilds the recharge table from the owner's ammorecharge_ keys. The rest of the key is the ammo
// name; it is kept beside the interval because RechargeAmmo needs it to look up the maximum. Types
// without a key keep an interval of 0 and do not recharge.
void kuInventory::InitRechargeAmmo(const kuPlayer* owner) {
	memset(ammoRecharge, 0, sizeof(ammoRecharge));
	static const char prefix[] = "ammorecharge_";
	// sizeof includes the terminating zero, so one is taken off to get the length of the visible
	// text.
	const int prefixLen = static_cast<int>(sizeof(prefix)) - 1;
	for (const kuKeyValue* kv = owner->spawnArgs.MatchPrefix(prefix); kv != nullptr;
	     kv = owner->spawnArgs.MatchPrefix(prefix, kv)) {
		const char* name = kv->GetKey().c_str() + prefixLen;
		if (strlen(name) >= static_cast<size_t>(kuAmmoRecharge::NAME_LEN)) {
			gameLocal.Warning("Ammo recharge key '%s' names an ammo type longer than %d characters; ignored",
			                  kv->GetKey().c_str(), kuAmmoRecharge::NAME_LEN - 1);
			continue;
		}
		const int type = kuWeapon::GetAmmoNumForName(name);
		// The key is in seconds and the interval in milliseconds: "0.5" becomes 500. Zero,
		// negative and NaN values end up as 0, which RechargeAmmo skips; this also keeps its
		// division from having a zero divisor.
		const double ms = atof(kv->GetValue().c_str()) * 1000.0;
		// a value too large for the interval never recharges within a game
		ammoRecharge[type].interval =
		    ms >= static_cast<double>(INT_MAX) ? INT_MAX : (ms > 0.0 ? static_cast<int>(ms) : 0);
		kuStr::Copynz(ammoRecharge[type].ammoName, name, kuAmmoRecharge::NAME_LEN);
	}
}

void kuInventory::RechargeAmmo(const kuPlayer* owner) {
	for (int i = 0; i < MAX_AMMO; i++) {
		kuAmmoRecharge& r = ammoRecharge[i];
		if (r.interval <= 0) {
			continue;
		}
		// Zero marks a clock that has not started. It starts at the current time, so the first
		// unit arrives one full interval later and not at once.
		if (r.lastTime == 0) {
			r.lastTime = gameLocal.time;
		}
		// The subtraction is done in 64 bits, so two times far apart cannot overflow it.
		const long long elapsed = static_cast<long long>(gameLocal.time) - r.lastTime;
		if (elapsed < r.interval) {
			continue;
		}
		const long long units = elapsed / r.interval;
		ammo[i] = SaturatedSum(ammo[i], units);
		const int max = MaxAmmoForAmmoClass(owner, r.ammoName);
		if (max > 0 && ammo[i] > max) {
			ammo[i] = max;
		}
		// Moves on by the whole intervals paid out, not to the current time, so the remainder is
		// kept. With an interval of 500 and 1700 ms elapsed, 3 units are added, the clock advances
		// 1500, and 200 ms count toward the next unit.
		r.lastTime = SaturatedSum(r.lastTime, units * r.interval);
	}
}

// Drains armour step by step toward the depleteArmor level and has to be called repeatedly. A
// level of 0 switches the drain off; it does not mean draining to nothing. Armour at or below the
// level is left alone.
void kuInventory::UpdateArmor() {
	if (depleteArmor == 0 || depleteArmor >= armor) {
		return;
	}
	// The first call with a drain due only sets the schedule, so a full interval passes before
	// armour is lost.
	if (nextDepleteTime == 0) {
		nextDepleteTime = TimeAfterSeconds(gameLocal.time, depleteRate);
		return;
	}
	if (nextDepleteTime < gameLocal.time) {
		// The larger value wins, so a step cannot go below the target. From 125 with a target of
		// 100 and steps of 10, the armour goes 115, 105, 100, and the test at the top then ends
		// the drain.
		armor = std::max(SaturatedSum(armor, -static_cast<long long>(depleteAmount)), depleteArmor);
		nextDepleteTime = TimeAfterSeconds(gameLocal.time, depleteRate);
	}
}

void kuInventory::AddPickupName(const char* name, const kuPlayer*) {
	if (pickupNames.Num() > 0 && pickupNames[pickupNames.Num() - 1].Icmp(name) == 0) {
		return;
	}
	// Language keys are translated as they enter the queue, so UpdateHud can show the stored text
	// as it is.
	if (kuStr::Cmpn(name, kuLangDict::KEY_PREFIX, kuLangDict::KEY_PREFIX_LEN) == 0) {
		pickupNames.Append(kuLocalization::GetString(name));
	} else {
		pickupNames.Append(name);
	}
}

// Takes a weapon away. An index of -1 asks for a search by name, ignoring case, and an unknown
// name is then an error; other indices outside the table are ignored. If the weapon has an ammo
// type, its clip record is cleared and the whole store of that type is set to 0.
void kuInventory::Drop(const kuDict& spawnArgs, const char* weaponName, int weaponIndex) {
	if (weaponIndex == -1) {
		for (int i = 0; i < MAX_WEAPONS && weaponIndex == -1; i++) {
			if (kuStr::Icmp(spawnArgs.GetString(va("def_weapon%d", i)), weaponName != nullptr ? weaponName : "") == 0) {
				weaponIndex = i;
			}
		}
		if (weaponIndex == -1) {
			gameLocal.Error("Unknown weapon '%s'", weaponName != nullptr ? weaponName : "");
		}
	} else if (weaponIndex < 0 || weaponIndex >= MAX_WEAPONS) {
		return;
	}
	kuStr name = weaponName != nullptr ? weaponName : spawnArgs.GetString(va("def_weapon%d", weaponIndex));
	weaponMask &= ~(1 << weaponIndex);
	const kuDeclEntityDef* decl = gameLocal.FindEntityDef(name.c_str(), false);
	if (decl == nullptr) {
		return;
	}
	const char* ammoName = decl->dict.GetString("ammoType");
	if (ammoName[0] == '\0') {
		return;
	}
	const int type = kuWeapon::GetAmmoNumForName(ammoName);
	if (type > 0 && type < MAX_AMMO) {
		clip[weaponIndex] = -1;
		ammo[type] = 0;
	}
}

// Writes the ammo counts and then the clips without any markers between them. ReadAmmoFromSnapshot
// must use the same order, counts and bit widths, so a change here has to be made there too.
void kuInventory::WriteAmmoToSnapshot(kuBitMsg& msg) const {
	for (int i = 0; i < MAX_AMMO; i++) {
		// unlimited travels as the top value; the rest is held below it
		const int v = ammo[i] < 0 ? AMMO_UNLIMITED_WIRE : std::min(ammo[i].Get(), AMMO_UNLIMITED_WIRE - 1);
		msg.WriteBits(v, AMMO_BITS);
	}
	for (int i = 0; i < MAX_WEAPONS; i++) {
		// The clip is held within CLIP_MIN and CLIP_MAX before it goes into its fixed-width field,
		// and the reader passes the same negative bit count.
		msg.WriteBits(std::clamp(clip[i].Get(), CLIP_MIN, CLIP_MAX), -CLIP_BITS);
	}
}

// True only for the inventory of the local player, the one whose ammo this machine predicts;
// serverRunTime is then the client time stored for that player. Otherwise serverRunTime is left
// alone, which is why both callers start it at 0. The range is tested before the number is used as
// an index.
bool kuInventory::LocalPrediction(int ownerEntityNum, int& serverRunTime) {
	if (ownerEntityNum < 0 || ownerEntityNum >= MAX_CLIENTS || ownerEntityNum != gameLocal.GetLocalClientNum()) {
		return false;
	}
	serverRunTime = gameLocal.usercmdClientTime[ownerEntityNum];
	return true;
}

void kuInventory::ReadAmmoFromSnapshot(kuBitMsg& msg, int ownerEntityNum) {
	int serverRunTime = 0;
	const bool local = LocalPrediction(ownerEntityNum, serverRunTime);
	for (int i = 0; i < MAX_AMMO; i++) {
		// Each field is read from the message whoever owns the inventory, since skipping one would
		// shift all that follow. The top value of the field is turned back into -1, the mark for
		// unlimited ammo.
		const int v = msg.ReadBits(AMMO_BITS);
		ammo[i].UpdateFromSnapshot(v == AMMO_UNLIMITED_WIRE ? -1 : v, local, serverRunTime);
	}
	for (int i = 0; i < MAX_WEAPONS; i++) {
		clip[i].UpdateFromSnapshot(msg.ReadBits(-CLIP_BITS), local, serverRunTime);
	}
}

// Gives each ammo store the same fixed count through the snapshot path, without reading a message.
// The clips are not touched.
void kuInventory::SetRemoteClientAmmo(int ownerEntityNum) {
	int serverRunTime = 0;
	const bool local = LocalPrediction(ownerEntityNum, serverRunTime);
	for (int i = 0; i < MAX_AMMO; i++) {
		ammo[i].UpdateFromSnapshot(999, local, serverRunTime);
	}
}

// ---- what the level's targets use -------------------------------------------------

void kuPlayer::GiveSecurity(const char* security) {
	// The security text is kept in the first PDA, so a player without one has nowhere to store it
	// and the call has no effect.
	if (inventory.pdas.Num() == 0) {
		return;
	}
	// the held PDA is the declaration itself: its security text is the player's
	const_cast<kuDeclPDA*>(inventory.pdas[0])->SetSecurity(security);
	if (hud != nullptr) {
		hud->UpdatedSecurity();
	}
}
