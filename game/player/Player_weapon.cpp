// The player's side of its weapons: the slot it wants and the one it holds,
// the switch through the weapon's own script, firing and reloading, lowering
// and raising, dropping and stealing, the flashlight and its battery, the
// laser sight, quick slots and the counts weapons report back.

#include <algorithm>

#include "framework/Common.h"
#include "framework/decls/DeclEntityDef.h"
#include "framework/decls/DeclManager.h"
#include "game/GameEdit.h"
#include "game/Game_local.h"
#include "game/SaveGame.h"
#include "game/SysCvar.h"
#include "game/ai/AI.h"
#include "game/menus/MenuHandler_HUD.h"
#include "game/menus/MenuScreen_HUD.h"
#include "game/player/Player.h"
#include "game/weapons/Weapon.h"
#include "renderer/RenderSystem.h"
#include "renderer/models/ModelManager.h"
#include "sys/Session.h"
#include "sys/Sys.h"
#include "ui/UserInterface.h"

namespace {

const int SND_CHANNEL_ANY = 0;

// With no world loaded the answer is false, so weapons count as allowed until a world says
// otherwise.
bool WorldForbidsWeapons() {
	return gameLocal.world != nullptr && gameLocal.world->spawnArgs.GetBool("no_Weapons");
}

// Null when there is no session, so callers have to test the result before they ask it about a
// user.
const kuLobbyBase* ActingLobby() {
	return session != nullptr ? session->GetActingGameStateLobbyBase() : nullptr;
}

}  // namespace

// Says nothing about ownership: a slot counts as usable if its weapon has ammo or its
// weaponN_allowempty key is set, even when the player does not hold it. Callers test the
// weaponMask bit separately. For slot 3 the keys read are def_weapon3 and weapon3_allowempty.
bool kuPlayer::SlotUsable(int slot) const {
	return inventory.HasAmmo(spawnArgs.GetString(va("def_weapon%d", slot)), true, this) != 0 ||
	       spawnArgs.GetBool(va("weapon%d_allowempty", slot));
}

void kuPlayer::RunWeaponState(const char* statename) {
	// the animation script may leave a weapon state out; the weapon goes on without the player's answer
	if (scriptThread == nullptr || scriptObject.GetFunction(statename) == nullptr) {
		return;
	}
	SetState(statename);
	// Running the script here makes the new state take effect within this call instead of waiting
	// for the next script update.
	UpdateScript();
}

void kuPlayer::UpdateHudWeapon(bool flashWeapon) {
	if (flashWeapon) {
		// The flash is recorded in the inventory even when there is no HUD to show it at once.
		inventory.weaponFlash = true;
	}
	if (hud != nullptr) {
		hud->UpdateWeaponStates(this, flashWeapon);
	}
}

// ---- set-up ----------------------------------------------------------------------------------

void kuPlayer::SetupWeaponEntity() {
	// An existing weapon entity is emptied and reused. Setting currentWeapon to -1 makes the
	// wanted slot differ from the held one, so Weapon_Combat loads it again. A client without a
	// weapon entity spawns none here and only caches the definitions.
	if (kuWeapon* w = weapon.GetEntity()) {
		w->Clear();
		currentWeapon = -1;
	} else if (!common->IsClient()) {
		kuWeapon* w2 = static_cast<kuWeapon*>(gameLocal.SpawnEntityType(kuWeapon::Type, nullptr));
		weapon.SetEntity(w2);
		weaponHandle = w2 != nullptr ? gameLocal.GetSpawnId(w2) : 0;
		if (w2 != nullptr) {
			// UpdateWeapon ignores a weapon whose owner is not this player, so without this call
			// the new entity would not be driven.
			w2->SetOwner(this);
		}
		currentWeapon = -1;
		// a flashlight the player still has stays: a second would be left without its owner knowing it
		if (flashlight.GetEntity() == nullptr) {
			kuWeapon* light = static_cast<kuWeapon*>(gameLocal.SpawnEntityType(kuWeapon::Type, nullptr));
			flashlight.SetEntity(light);
			if (light != nullptr) {
				light->SetFlashlightOwner(this);
			}
		}
	}
	// Every slot with a definition is cached, held or not, while CacheWeapons covers only the
	// slots in weaponMask.
	for (int i = 0; i < kuInventory::MAX_WEAPONS; i++) {
		const char* name = spawnArgs.GetString(va("def_weapon%d", i));
		if (name[0] != '\0') {
			kuWeapon::CacheWeapon(name);
		}
	}
}

void kuPlayer::CacheWeapons() {
	for (int i = 0; i < kuInventory::MAX_WEAPONS; i++) {
		if ((inventory.weaponMask & (1 << i)) == 0) {
			continue;
		}
		const char* name = spawnArgs.GetString(va("def_weapon%d", i));
		if (name[0] == '\0') {
			// A held bit without a definition is cleared, so later walks over the mask do not meet
			// a weapon that has no name to load.
			inventory.weaponMask &= ~(1 << i);
			continue;
		}
		kuWeapon::CacheWeapon(name);
	}
}

// ---- selection -------------------------------------------------------------------------------

void kuPlayer::SelectWeapon(int num, bool force) {
	if (!weaponEnabled || spectating || gameLocal.inCinematic || health < 0) {
		return;
	}
	// The range test keeps the bit shifts below within the mask. The flashlight slot is refused
	// because the light is a separate entity with its own on and off calls.
	if (num < 0 || num >= kuInventory::MAX_WEAPONS || num == weapon_flashlight) {
		return;
	}
	// Where weapons are forbidden, any request except the PDA becomes a request for the fists and
	// flips hiddenWeapon, so repeated presses alternately lower and raise the hands.
	if (num != weapon_pda && WorldForbidsWeapons()) {
		num = weapon_fists;
		hiddenWeapon = !hiddenWeapon;
		if (kuWeapon* w = weapon.GetEntity()) {
			if (hiddenWeapon) {
				w->LowerWeapon();
			} else {
				w->RaiseWeapon();
			}
		}
	}

	WeaponToggle_t* toggle = nullptr;
	if (weaponToggles.Get(va("weapontoggle%d", num), &toggle) && toggle->toggleList.Num() > 0) {
		const int n = toggle->toggleList.Num();
		const int at = toggle->toggleList.FindIndex(idealWeapon.Get());
		// If the wanted slot is in the group, the search starts one past it; otherwise it starts
		// at the member used last, clamped in case the list is shorter than that index. With the
		// list {3, 7, 9} and slot 7 wanted, at is 1 and start is 2, so the order tried is 9, 3, 7.
		const int start = at >= 0 ? (at + 1) % n : std::min(std::max(toggle->lastUsed, 0), n - 1);
		int taken = start;
		for (int i = 0; i < n; i++) {
			const int index = (start + i) % n;
			const int slot = toggle->toggleList[index];
			if ((inventory.weaponMask & (1 << slot)) != 0 && SlotUsable(slot)) {
				taken = index;
				break;
			}
		}
		// If no member qualified, taken is still the start index, and the ownership and ammo tests
		// below decide whether the request goes any further.
		toggle->lastUsed = taken;
		num = toggle->toggleList[taken];
	}

	const char* name = spawnArgs.GetString(va("def_weapon%d", num));
	if (name[0] == '\0') {
		gameLocal.Printf("Invalid weapon\n");
		return;
	}
	// Force skips only the ownership test; a forced slot must still have a definition and pass
	// SlotUsable.
	if (!force && (inventory.weaponMask & (1 << num)) == 0) {
		return;
	}
	if (!SlotUsable(num)) {
		return;
	}
	// Asking again for a slot marked weaponN_toggle returns to the weapon held before it.
	// Weapon_Combat does not record such slots or the PDA in previousWeapon, so the way back does
	// not lead to another of them.
	if (previousWeapon >= 0 && idealWeapon.Get() == num && spawnArgs.GetBool(va("weapon%d_toggle", num))) {
		if (!SlotUsable(previousWeapon)) {
			return;
		}
		// The previous slot was checked for ammo just above but not for ownership.
		idealWeapon = previousWeapon;
	} else if (num == weapon_pda && inventory.pdas.Num() == 0) {
		ShowTip(spawnArgs.GetString("text_infoTitle"), spawnArgs.GetString("text_noPDA"), true);
		return;
	} else {
		idealWeapon = num;
	}
	UpdateHudWeapon(true);
}

namespace {

// One step of next/previous cycling: up wraps 31 to 0, down wraps -1 to 31.
int StepSlot(int slot, int step) {
	slot += step;
	if (slot >= kuInventory::MAX_WEAPONS) {
		return 0;
	}
	if (slot < 0) {
		return kuInventory::MAX_WEAPONS - 1;
	}
	return slot;
}

}  // namespace

void kuPlayer::NextWeapon() {
	CycleWeapon(1);
}

void kuPlayer::PrevWeapon() {
	CycleWeapon(-1);
}

void kuPlayer::CycleWeapon(int step) {
	if (!weaponEnabled || spectating || hiddenWeapon || gameLocal.inCinematic || WorldForbidsWeapons() || health < 0 ||
	    inventory.weaponMask == 0) {
		return;
	}
	// the walk covers every other slot once; an ideal slot outside the table starts it from its wrap
	const int ideal = idealWeapon.Get();
	int choice = -1;
	int w = ideal;
	for (int i = 0; i < kuInventory::MAX_WEAPONS; i++) {
		w = StepSlot(w, step);
		// Back at the slot the walk started from, so no other slot qualified.
		if (w == ideal) {
			break;
		}
		// A held weapon takes part in cycling only if its weaponN_cycle key is set.
		if ((inventory.weaponMask & (1 << w)) == 0 || !spawnArgs.GetBool(va("weapon%d_cycle", w))) {
			continue;
		}
		const char* name = spawnArgs.GetString(va("def_weapon%d", w));
		if (name[0] == '\0') {
			continue;
		}
		// The passive vitalstone slot may be chosen without ammo; any other slot needs some.
		if (inventory.HasAmmo(name, true, this) != 0 || w == weapon_vitalstone_passive) {
			choice = w;
			break;
		}
	}
	if (choice < 0) {
		choice = weapon_fists;
	}
	// When the walk ends on the weapon already held or wanted, nothing is written, so the switch
	// time is not pushed back and the HUD does not flash.
	if (choice != currentWeapon && choice != ideal) {
		idealWeapon = choice;
		weaponSwitchTime = gameLocal.time + 150;
		UpdateHudWeapon(true);
	}
}

// Takes the highest slot that is held, has ammo, is marked weaponN_best and is not stuck with an
// empty clip it cannot refill. If slots 5 and 9 both qualify, 9 wins. When none does, slot 0 is
// used without any of those tests.
void kuPlayer::NextBestWeapon() {
	if (!weaponEnabled) {
		return;
	}
	int choice = 0;
	for (int w = kuInventory::MAX_WEAPONS - 1; w >= 0; w--) {
		if (w == weapon_flashlight) {
			continue;
		}
		const char* name = spawnArgs.GetString(va("def_weapon%d", w));
		if (name[0] == '\0' || (inventory.weaponMask & (1 << w)) == 0 || inventory.HasAmmo(name, true, this) == 0 ||
		    !spawnArgs.GetBool(va("weapon%d_best", w)) || inventory.HasEmptyClipCannotRefill(name, this)) {
			continue;
		}
		choice = w;
		break;
	}
	// Written even if the choice is the weapon already held, unlike in CycleWeapon, so the HUD
	// flashes in that case too.
	idealWeapon = choice;
	weaponSwitchTime = gameLocal.time + 150;
	UpdateHudWeapon(true);
}

// Selects by exact definition name among the held slots, first match first. Ammo is not tested,
// and a match brings hidden weapons back into use. On a client it only warns.
void kuPlayer::Event_SelectWeapon(const char* weaponName) {
	if (common->IsClient()) {
		gameLocal.Warning("Cannot switch weapons from script in multiplayer");
		return;
	}
	// While weapons are hidden in a world that forbids them, the requested name is ignored and the
	// hidden fists are kept.
	if (hiddenWeapon && WorldForbidsWeapons()) {
		idealWeapon = weapon_fists;
		if (kuWeapon* w = weapon.GetEntity()) {
			w->HideWeapon();
		}
		return;
	}
	for (int i = 0; i < kuInventory::MAX_WEAPONS; i++) {
		if ((inventory.weaponMask & (1 << i)) != 0 &&
		    strcmp(spawnArgs.GetString(va("def_weapon%d", i)), weaponName) == 0) {
			hiddenWeapon = false;
			idealWeapon = i;
			UpdateHudWeapon(true);
			return;
		}
	}
	gameLocal.Warning("%s is not carrying weapon '%s'", name.c_str(), weaponName);
}

// Tests possession only: a held weapon without ammo still counts. The name must match the slot's
// definition exactly, including case.
bool kuPlayer::WeaponAvailable(const char* weaponName) const {
	for (int i = 0; i < kuInventory::MAX_WEAPONS; i++) {
		if ((inventory.weaponMask & (1 << i)) != 0 &&
		    strcmp(spawnArgs.GetString(va("def_weapon%d", i)), weaponName) == 0) {
			return true;
		}
	}
	return false;
}

// Returns an empty string while currentWeapon is -1, as it is between SetupWeaponEntity and the
// first load.
const char* kuPlayer::GetCurrentWeapon() const {
	if (currentWeapon < 0 || currentWeapon >= kuInventory::MAX_WEAPONS) {
		return "";
	}
	return spawnArgs.GetString(va("def_weapon%d", currentWeapon));
}

void kuPlayer::SetQuickSlot(int index, int val) {
	// a slot or none: the save reads back no other
	if (index >= 0 && index < 4 && val >= -1 && val < kuInventory::MAX_WEAPONS) {
		quickSlot[index] = val;
	}
}

int kuPlayer::GetQuickSlot(int index) const {
	// A bad index gives -1, the same answer as an empty quick slot.
	return index >= 0 && index < 4 ? quickSlot[index] : -1;
}

// ---- firing and reloading --------------------------------------------------------------------

// The host keys a remote client's shot by the launch count its command carries, the count of shots the client
// had launched by then. A command in which the client launched nothing carries the count of its previous shot:
// its weapon not up yet there, or the command a repeat while the client's came late, as the host's weapon runs
// on the host's clock. A shot the host fired under it is one the client never predicted and cannot match, and
// the one it did fire the host would never make; so the host holds the attack until a command says the client
// launched again.
bool kuPlayer::AwaitsClientsShot() const {
	// Applies only on the host and only to remote players; the host's own player fires without
	// waiting.
	if (!common->IsServer() || entityNumber == gameLocal.GetLocalClientNum()) {
		return false;
	}
	const kuWeapon* w = weapon.GetEntity();
	// With hostLaunchedFireCount at 7, a command carrying 7 holds the attack back and one carrying
	// 8 lets it through.
	return w != nullptr && w->LaunchesPredictedProjectiles() && usercmd.fireCount == hostLaunchedFireCount;
}

// Reached from Weapon_Combat on each tick the attack is allowed, not just on the press. It either
// starts the attack or, with clip and reserve both empty, moves on to another weapon.
void kuPlayer::FireWeapon() {
	if (privateCameraView != nullptr) {
		return;
	}
	if (g_editEntityMode.GetInteger() != 0 && gameLocal.editEntities != nullptr) {
		kuVec3 viewPos;
		kuMat3 viewAxis;
		GetViewPos(viewPos, viewAxis);
		// a click the editor takes is no shot
		if (gameLocal.editEntities->SelectEntity(viewPos, viewAxis[0], this)) {
			return;
		}
	}
	kuWeapon* w = weapon.GetEntity();
	if (!hiddenWeapon && w != nullptr && w->IsReady()) {
		if (!g_infiniteAmmo.GetBool() && w->AmmoInClip() == 0 && w->AmmoAvailable() == 0) {
			const kuLobbyBase* lobby = ActingLobby();
			// The player's auto-switch setting is respected only when there is a lobby to ask;
			// without one, an empty weapon is replaced.
			if (lobby != nullptr && !lobby->GetLobbyUserWeaponAutoSwitch(gameLocal.clientLobbyUsers[entityNumber])) {
				// the player keeps the empty weapon, and what is on screen stays
				return;
			}
			if (currentWeapon >= 0 && currentWeapon < kuInventory::MAX_WEAPONS) {
				// The clip is stored under its slot before another weapon is chosen, so coming
				// back to this one finds the same count.
				inventory.SetClipAmmoForWeapon(currentWeapon, w->AmmoInClip());
			}
			NextBestWeapon();
		} else {
			SetScriptBool(AI_ATTACK_HELD, true);
			w->BeginAttack();
			// One attack uses up this turn with the zevuriro: the HUD mark goes out and the
			// previous weapon becomes the wanted one. The attack has already begun by then, since
			// SelectWeapon only names the next slot.
			if (currentWeapon >= 0 && currentWeapon == weapon_zevuriro) {
				if (hud != nullptr) {
					hud->UpdateZevuRiro(false);
				}
				SelectWeapon(previousWeapon, false);
			}
			// Firing the ready passive stone while the first active one is held leaves the passive
			// slot, unless a switch is already pending.
			if (currentWeapon >= 0 && currentWeapon == weapon_vitalstone_passive && weapon_vitalstone_active1 >= 0 &&
			    (inventory.weaponMask & (1 << weapon_vitalstone_active1)) != 0 && w->GetStatus() == WP_READY &&
			    idealWeapon.Get() == currentWeapon) {
				// Selecting the slot already wanted relies on the toggle rule in SelectWeapon to
				// go back to previousWeapon. With no previous weapon, or the stone itself recorded
				// there, that leads nowhere, so the best weapon is picked instead.
				if (previousWeapon == -1 || previousWeapon == weapon_vitalstone_passive) {
					NextBestWeapon();
				} else {
					SelectWeapon(weapon_vitalstone_passive, false);
				}
			}
		}
	}
	// An attack press also dismisses a tip or objective, even if the weapon was hidden or not
	// ready and no shot came of it.
	if (tipUp) {
		HideTip();
		tipUp = false;
	}
	if (objectiveUp) {
		StartSound("snd_objectivedown", SND_CHANNEL_ANY, 0, false, nullptr);
		if (hud != nullptr) {
			hud->HideObjective(false);
		}
		objectiveUp = false;
	}
}

// Clears the attack, fired and reload flags together, so the animation script does not stay in a
// combat state while a GUI, a character or entity dragging has the player's input.
void kuPlayer::StopFiring() {
	SetScriptBool(AI_ATTACK_HELD, false);
	SetScriptBool(AI_WEAPON_FIRED, false);
	SetScriptBool(AI_RELOAD, false);
	if (kuWeapon* w = weapon.GetEntity()) {
		w->EndAttack();
	}
}

void kuPlayer::Reload() {
	if (spectating || gameLocal.inCinematic || influenceActive != 0) {
		return;
	}
	// A client reloads only its own player's weapon.
	if (common->IsClient() && this != gameLocal.GetLocalPlayer()) {
		return;
	}
	kuWeapon* w = weapon.GetEntity();
	// Until UpdateWeapon has loaded a definition the weapon is not linked, and there is nothing to
	// reload.
	if (w != nullptr && w->IsLinked()) {
		w->Reload();
	}
}

void kuPlayer::WeaponFireFeedback(const kuDict* weaponDef) {
	blinkTime = 0;
	// The flag stays set until Weapon_Combat or StopFiring clears it, which gives the animation
	// script time to see the shot. It is set even when no definition is given.
	SetScriptBool(AI_WEAPON_FIRED, true);
	if (weaponDef == nullptr) {
		return;
	}
	playerView.WeaponFireFeedback(weaponDef);
	// Only the player on this machine feels the shake; shots by other players stop at the view
	// feedback above.
	if (entityNumber == gameLocal.GetLocalClientNum()) {
		SetControllerShake(weaponDef->GetFloat("controllerShakeHighMag"), weaponDef->GetInt("controllerShakeHighTime"),
		                   weaponDef->GetFloat("controllerShakeLowMag"), weaponDef->GetInt("controllerShakeLowTime"));
	}
}

// ---- the per-tick driver ---------------------------------------------------------------------

void kuPlayer::LowerWeapon() {
	kuWeapon* w = weapon.GetEntity();
	// Acts only on a weapon that is not yet hidden, so repeated calls do not restart the lowering;
	// RaiseWeapon mirrors this.
	if (w != nullptr && !w->IsHidden()) {
		w->LowerWeapon();
	}
}

void kuPlayer::RaiseWeapon() {
	kuWeapon* w = weapon.GetEntity();
	if (w != nullptr && w->IsHidden()) {
		w->RaiseWeapon();
	}
}

void kuPlayer::WeaponLoweringCallback() {
	// The string names a state of the player's animation script, not the method above.
	RunWeaponState("LowerWeapon");
}

void kuPlayer::WeaponRisingCallback() {
	RunWeaponState("RaiseWeapon");
}

// One tick of normal weapon handling: raise, mirror the reload into the script, carry on any
// switch, handle the trigger, then store the clip. It uses the weapon entity without testing it,
// so it must be reached through UpdateWeapon, which returns early when there is none.
void kuPlayer::Weapon_Combat() {
	if (influenceActive != 0 || !weaponEnabled || gameLocal.inCinematic || privateCameraView != nullptr) {
		return;
	}
	kuWeapon* w = weapon.GetEntity();
	w->RaiseWeapon();
	if (w->IsReloading()) {
		// The flag doubles as a latch: the reload state starts on the first tick of a reload and
		// is not restarted on the following ones.
		if (!GetScriptBool(AI_RELOAD)) {
			SetScriptBool(AI_RELOAD, true);
			RunWeaponState("ReloadWeapon");
		}
	} else {
		SetScriptBool(AI_RELOAD, false);
	}

	// While a zevuriro projectile is still out, a switch to that weapon is cancelled by putting
	// the wanted slot back to the held one.
	if (weapon_zevuriro >= 0 && idealWeapon.Get() == weapon_zevuriro && zevuRiroProjectile.GetEntity() != nullptr) {
		idealWeapon = currentWeapon;
	}

	const int ideal = idealWeapon.Get();
	if (ideal == currentWeapon || ideal >= kuInventory::MAX_WEAPONS) {
		weaponGone = false;
		// The right weapon is loaded but put away. It comes up again if ammo is available;
		// otherwise another one is picked, and the switch starts on the next tick.
		if (w->IsHolstered()) {
			if (w->AmmoAvailable() != 0) {
				w->Raise();
				RunWeaponState("RaiseWeapon");
			} else {
				NextBestWeapon();
			}
		}
	} else if (ideal >= 0) {
		// a slot below 0 has nothing to load
		if (weaponCatchup) {
			// Catching up loads the wanted weapon at once, without waiting for the old one to be
			// put away and without recording previousWeapon.
			currentWeapon = ideal;
			weaponGone = false;
			SetAnimPrefix(spawnArgs.GetString(va("def_weapon%d", currentWeapon)));
			// The definition must be loaded while animPrefix still holds the full name; only
			// afterwards is it stripped for animation use, as "weapon_fists" becomes "fists".
			w->GetWeaponDef(animPrefix.c_str(), inventory.GetClipAmmoForWeapon(currentWeapon));
			animPrefix.StripLeading("weapon_");
			animPrefix.StripTrailing("weapon_");
			w->NetCatchup();
			RunWeaponState("NetCatchup");
			weaponCatchup = false;
		} else {
			// A normal switch spreads over several ticks: a ready weapon is told to put itself
			// away, and the new one loads only once the old reports holstered. In between, neither
			// test passes and the switch waits.
			if (w->IsReady()) {
				w->PutAway();
			}
			if (w->IsHolstered()) {
				// The PDA and toggle slots are not remembered. Going from slot 4 to the PDA leaves
				// previousWeapon unchanged, and leaving the PDA does not overwrite it with the PDA
				// slot.
				if (currentWeapon != weapon_pda && !spawnArgs.GetBool(va("weapon%d_toggle", currentWeapon))) {
					previousWeapon = currentWeapon;
				}
				weaponGone = false;
				currentWeapon = ideal;
				SetAnimPrefix(spawnArgs.GetString(va("def_weapon%d", currentWeapon)));
				w->GetWeaponDef(animPrefix.c_str(), inventory.GetClipAmmoForWeapon(currentWeapon));
				animPrefix.StripLeading("weapon_");
				animPrefix.StripTrailing("weapon_");
				w->Raise();
			}
		}
	}

	// Cleared before the trigger is handled, so a shot reported from here on stays visible to the
	// script until the next pass.
	SetScriptBool(AI_WEAPON_FIRED, false);
	if (influenceActive == 0) {
		if ((usercmd.buttons & BUTTON_ATTACK) != 0 && !weaponGone && !AwaitsClientsShot()) {
			// A stolen weapon blocks this through weaponGone, which the switch code above clears
			// once another weapon is loaded or the wanted slot is the held one.
			FireWeapon();
		} else if ((oldButtons & BUTTON_ATTACK) != 0) {
			// Also reached with the button still down when the weapon is gone or the host awaits
			// the client's shot, so an attack begun earlier is ended in those cases too.
			SetScriptBool(AI_ATTACK_HELD, false);
			w->EndAttack();
		}
	}
	if (currentWeapon >= 0 && currentWeapon < kuInventory::MAX_WEAPONS) {
		// Stored on each pass, so a later switch back to this slot loads the clip as it was left.
		inventory.SetClipAmmoForWeapon(currentWeapon, w->AmmoInClip());
	}
}

void kuPlayer::Weapon_NPC() {
	// A pending switch is still carried forward here; the attack it may start is stopped right
	// after.
	if (idealWeapon.Get() != currentWeapon) {
		Weapon_Combat();
	}
	StopFiring();
	if (kuWeapon* w = weapon.GetEntity()) {
		w->LowerWeapon();
	}
	const int pressed = usercmd.buttons & (BUTTON_ATTACK | BUTTON_USE);
	// Counts only as a fresh press if neither button was down on the previous tick, so holding one
	// does not start the conversation again and again.
	if (pressed != 0 && (oldButtons & (BUTTON_ATTACK | BUTTON_USE)) == 0) {
		// the press is swallowed until released
		buttonMask |= BUTTON_ATTACK;
		if (focusCharacter != nullptr && focusCharacter->IsType(kuAI::Type)) {
			static_cast<kuAI*>(focusCharacter)->TalkTo(this);
		}
	}
}

void kuPlayer::Weapon_GUI() {
	// With the objective screen open the weapon is left alone, and the GUI event further down is
	// not sent either.
	if (!objectiveSystemOpen) {
		if (idealWeapon.Get() != currentWeapon) {
			Weapon_Combat();
		}
		StopFiring();
		if (kuWeapon* w = weapon.GetEntity()) {
			w->LowerWeapon();
		}
	}
	if (common->IsClient() && !net_clientPredictGUI.GetBool()) {
		return;
	}
	const int mask = BUTTON_ATTACK | BUTTON_USE;
	// Passes only when attack or use changed since the last tick, whether pressed or released, so
	// a held button does not repeat the event.
	if (((oldButtons ^ usercmd.buttons) & mask) == 0) {
		return;
	}
	const char* command = nullptr;
	if (!objectiveSystemOpen && focusUI != nullptr) {
		// Both buttons act as one mouse button: the event says down while either is held and up
		// once both are released.
		const sysEvent_t ev = sys->GenerateMouseButtonEvent(1, (usercmd.buttons & mask) != 0);
		bool updateVisuals = false;
		command = focusUI->HandleEvent(&ev, gameLocal.time, &updateVisuals);
		if (updateVisuals && focusGUIent != nullptr && focusUI != nullptr) {
			focusGUIent->UpdateVisuals();
		}
	}
	// A predicting client lets the GUI react but stops here, leaving the resulting commands to the
	// host.
	if (common->IsClient()) {
		return;
	}
	if (command == nullptr) {
		return;
	}
	// the player who sets the chamber off is credited when it kills someone
	if (common->IsMultiplayer() && focusGUIent != nullptr &&
	    kuStr::Cmp(focusGUIent->GetName(), "chamber_gui_console") == 0 &&
	    kuStr::Cmp(command, " ; runScript chamber_trigger") == 0) {
		gameLocal.chamber_gui_console.SetEntity(this);
	}
	// Without a GUI entity in focus the command is run on the player.
	kuEntity* target = focusGUIent != nullptr ? focusGUIent : this;
	target->HandleGuiCommands(target, command);
}

// Hands the tick to exactly one handler, in this order: entity dragging, a focused GUI, a living
// focused character, then combat. A weapon with no definition is loaded first, and a slot
// requested from the PDA is selected before the choice, so the handler already sees it.
void kuPlayer::UpdateWeapon() {
	if (health <= 0) {
		return;
	}
	// only a weapon set up for this player is driven by its handling
	kuWeapon* w = weapon.GetEntity();
	if (w == nullptr || w->GetOwner() != this) {
		return;
	}
	// A client waits until the weapon's world model exists before doing anything with it.
	if (common->IsClient() && w->GetWorldModel() == nullptr) {
		return;
	}
	if (!w->IsLinked()) {
		const int ideal = idealWeapon.Get();
		if (ideal == -1) {
			return;
		}
		if (ideal >= 0 && ideal < kuInventory::MAX_WEAPONS) {
			// currentWeapon is left as it is here, so Weapon_Combat still sees a pending switch
			// and completes it.
			SetAnimPrefix(spawnArgs.GetString(va("def_weapon%d", ideal)));
			const int clip = common->IsMultiplayer() && respawning ? 0 : inventory.GetClipAmmoForWeapon(ideal);
			w->GetWeaponDef(animPrefix.c_str(), clip);
			// the switch below loads the slot again from its memory: it must find this clip there, or it takes
			// a second clip from the reserve and refills a respawn's empty one
			inventory.SetClipAmmoForWeapon(ideal, w->AmmoInClip());
		}
	}
	if (hiddenWeapon && tipUp && (usercmd.buttons & BUTTON_ATTACK) != 0) {
		HideTip();
	}
	// a weapon equipped from the PDA is selected as if asked for by its slot, once
	if (requestedWeapon != -1) {
		const int slot = requestedWeapon;
		requestedWeapon = -1;
		SelectWeapon(slot, false);
	}
	if (g_dragEntity.GetBool()) {
		StopFiring();
		w->LowerWeapon();
		dragEntity.Update(this);
	} else if (focusUI != nullptr && !objectiveSystemOpen) {
		Weapon_GUI();
	} else if (focusCharacter != nullptr && focusCharacter->health > 0) {
		Weapon_NPC();
	} else {
		Weapon_Combat();
	}
	// Must follow the handlers, since Weapon_Combat raises the weapon on each pass and would undo
	// an earlier lowering.
	if (hiddenWeapon) {
		w->LowerWeapon();
	}
	w->PresentWeapon(ui_showGun.GetBool());
}

// ---- dropping, stealing, removing ------------------------------------------------------------

void kuPlayer::DropWeapon(bool died) {
	// Only a death drops the weapon; any other call does nothing.
	if (!died) {
		return;
	}
	kuWeapon* w = weapon.GetEntity();
	if (spectating || weaponGone || w == nullptr || w->IsReloading()) {
		return;
	}
	const int available = w->AmmoAvailable();
	const int inClip = w->AmmoInClip();
	const char* ammoName = kuWeapon::GetAmmoNameForNum(w->GetAmmoType());
	// Grenades are left behind only if more are available than are in the clip: 3 available with 1
	// in the clip drops, 0 with 1 does not.
	if (ammoName != nullptr && kuStr::Icmp(ammoName, "ammo_grenades") == 0 && inClip >= available) {
		return;
	}
	// A sum of -1 is still accepted; anything lower is reported and nothing is dropped.
	if (available + inClip < -1) {
		gameLocal.DPrintf("kuPlayer::DropWeapon: bad ammo setup\n");
		return;
	}
	kuEntity* item = w->DropItem(vec3_origin, 0, 20000, died);
	if (item == nullptr) {
		return;
	}
	const kuKeyValue* kv = item->spawnArgs.MatchPrefix("inv_ammo_");
	if (kv == nullptr) {
		return;
	}
	// The key is copied before Set changes the dictionary that kv points into.
	const kuStr key = kv->GetKey();
	// The item's own ammo amount is replaced by what the player had left, clip included.
	item->spawnArgs.Set(key.c_str(), va("%i", available + inClip));
	// a slot outside the table would write "-01" and fill another slot's clip on pickup
	if (currentWeapon < 0 || currentWeapon >= kuInventory::MAX_WEAPONS) {
		return;
	}
	// Builds the key that carries the clip to its slot. With "inv_ammo_shells" and slot 3, this
	// line gives "inv_inclip_ammo_shells", and the next inserts the two-digit slot after the first
	// 11 characters: "inv_inclip_03ammo_shells".
	kuStr clipKey = key.Left(4) + "inclip_" + key.Right(key.Length() - 4);
	clipKey = clipKey.Left(11) + va("%.2d", currentWeapon) + clipKey.Right(clipKey.Length() - 11);
	item->spawnArgs.Set(clipKey.c_str(), va("%i", inClip));
}

// Moves the victim's held weapon and its ammo to this player. Ammo and name are read first, then
// the victim loses the weapon, and only then is it given here.
void kuPlayer::StealWeapon(kuPlayer* player) {
	kuWeapon* victimWeapon = player->weapon.GetEntity();
	if (victimWeapon == nullptr || !victimWeapon->CanDrop() || weaponGone) {
		return;
	}
	const int slot = player->currentWeapon;
	if (slot < 0 || slot >= kuInventory::MAX_WEAPONS || (player->inventory.weaponMask & (1 << slot)) == 0) {
		return;
	}
	// The name comes from this player's own slot table, so the theft relies on both players having
	// the same weapon in that slot.
	const kuStr weapName = spawnArgs.GetString(va("def_weapon%d", slot));
	// Has to be read before WeaponStolen and Drop act on the victim's weapon.
	int ammo = victimWeapon->AmmoAvailable() + victimWeapon->AmmoInClip();
	if (ammo < -1) {
		gameLocal.DPrintf("kuPlayer::StealWeapon: bad ammo setup\n");
		const kuDeclEntityDef* def = victimWeapon->GetDeclEntityDef();
		const kuKeyValue* kv = def != nullptr ? def->dict.MatchPrefix("inv_ammo_") : nullptr;
		// When the counts make no sense, the amount falls back to the weapon definition's
		// inv_ammo_ value, or to 0 without one.
		ammo = kv != nullptr ? atoi(kv->GetValue().c_str()) : 0;
	}
	victimWeapon->WeaponStolen();
	player->inventory.Drop(player->spawnArgs, nullptr, slot);
	player->SelectWeapon(weapon_fists, false);
	// Keeps the victim from attacking with the stolen weapon until Weapon_Combat has dealt with
	// the switch to the fists.
	player->weaponGone = true;

	Give("weapon", weapName.c_str(), 3);
	// Set directly, so the thief's switch skips the tests that SelectWeapon would make.
	idealWeapon = slot;
	const kuDeclEntityDef* def = gameLocal.FindEntityDef(weapName.c_str(), false);
	if (def != nullptr) {
		const int type = kuWeapon::GetAmmoNumForName(def->dict.GetString("ammoType"));
		inventory.ammo[type] += ammo;
	}
}

// The argument is a spawn key such as "def_weapon3", not a weapon name; the name to drop is looked
// up through it. Null and empty are ignored.
void kuPlayer::RemoveWeapon(const char* weap) {
	if (weap != nullptr && weap[0] != '\0') {
		inventory.Drop(spawnArgs, spawnArgs.GetString(weap), -1);
	}
}

void kuPlayer::RemoveAllButEssentialWeapons() {
	static const char* const essential[] = {"weapon_fists", "weapon_zevuriro", "weapon_pda", "weapon_flashlight",
	                                        "weapon_flashlight_new"};
	// Walks the definition keys, not the held mask, so Drop is also called for weapons the player
	// may not have.
	for (const kuKeyValue* kv = spawnArgs.MatchPrefix("def_weapon"); kv != nullptr;
	     kv = spawnArgs.MatchPrefix("def_weapon", kv)) {
		bool keep = false;
		for (const char* e : essential) {
			keep = keep || kv->GetValue() == e;
		}
		if (!keep) {
			inventory.Drop(spawnArgs, kv->GetValue().c_str(), -1);
		}
	}
}

// ---- flashlight, laser sight, counts ---------------------------------------------------------

void kuPlayer::FlashlightOn() {
	kuWeapon* light = flashlight.GetEntity();
	if (light == nullptr) {
		return;
	}
	// The battery is counted in milliseconds of light, and the percent setting is used as a
	// fraction: a drain time of 30000 and a setting of 0.1 need 3000 to switch on.
	const int needed =
	    static_cast<int>(flashlight_batteryDrainTimeMS.GetFloat() * flashlight_minActivatePercent.GetFloat());
	if (flashlightBattery < needed || gameLocal.inCinematic || light->lightOn || health <= 0 || spectating) {
		return;
	}
	light->FlashlightOn();
}

void kuPlayer::FlashlightOff() {
	kuWeapon* light = flashlight.GetEntity();
	if (light != nullptr && light->lightOn) {
		light->FlashlightOff();
	}
}

void kuPlayer::UpdateFlashlight() {
	// The flashlight cannot be the wanted weapon, so the selection moves on. The second test
	// matters when no flashlight slot exists: -1 would otherwise match a wanted slot of -1.
	if (idealWeapon.Get() == weapon_flashlight && weapon_flashlight >= 0) {
		NextWeapon();
	}
	kuWeapon* light = flashlight.GetEntity();
	if (light == nullptr || light->GetOwner() != this) {
		return;
	}
	if (common->IsMultiplayer() && health < 0) {
		return;
	}
	// The battery drains and recharges in single player only.
	if (!common->IsMultiplayer()) {
		const int drain = flashlight_batteryDrainTimeMS.GetInteger();
		const int charge = flashlight_batteryChargeTimeMS.GetInteger();
		const int dt = gameLocal.time - gameLocal.previousTime;
		if (!light->lightOn) {
			if (flashlightBattery < drain) {
				// a charge time of 0 or less fills at the least rate
				const int rate = std::max(1, charge > 0 ? drain / charge : 1);
				// With a drain time of 30000 and a charge time of 3000 the rate is 10, so a 16 ms
				// tick adds 160, capped at the drain time. The division is whole-number, so a
				// charge time longer than the drain time also ends up at rate 1.
				flashlightBattery = std::min(drain, flashlightBattery + rate * dt);
			}
		} else if (drain > 0) {
			flashlightBattery -= dt;
			if (flashlightBattery < 0) {
				light->FlashlightOff();
				flashlightBattery = 0;
			}
		}
	}
	if (hud != nullptr) {
		hud->UpdateFlashlight(this);
	}
	kuEntity* worldModel = light->GetWorldModel();
	if (common->IsClient() && worldModel == nullptr) {
		return;
	}
	if (!light->IsLinked()) {
		// a game that defines no flashlight gives the player none
		if (gameLocal.FindEntityDef("weapon_flashlight_new", false) == nullptr) {
			return;
		}
		// Done once, while the light has no definition yet. Loading it is what may provide the
		// world model, so the pointer is fetched again before it is bound to the chest joint.
		light->GetWeaponDef("weapon_flashlight_new", 0);
		light->isFlashlight = true;
		worldModel = light->GetWorldModel();
		if (worldModel != nullptr) {
			worldModel->BindToJoint(this, "Chest", true);
			worldModel->useClientInterpolation = false;
		}
	}
	if (worldModel != nullptr) {
		worldModel->GetPhysics()->SetOrigin(kuVec3(3.0f, 9.0f, 2.0f));
		worldModel->GetPhysics()->SetAxis(mat3_identity);
	}
	if (light->lightOn) {
		if (flashlightBattery < flashlight_batteryChargeTimeMS.GetInteger() / 2) {
			const float r = gameLocal.random.RandomFloat();
			// Below half the charge time the beam flickers. With a setting of 0.1 it stays lit
			// when the random value is 0.1 or more, so it goes dark on about one tick in ten.
			if (flashlight_batteryFlickerPercent.GetFloat() <= r) {
				light->MuzzleFlashLight();
			} else {
				light->RemoveMuzzleFlashlight();
			}
		} else {
			light->MuzzleFlashLight();
		}
	}
	light->PresentWeapon(true);
	if (worldModel != nullptr) {
		if (WorldForbidsWeapons() || gameLocal.inCinematic || spectating || IsHidden()) {
			worldModel->Hide();
		} else {
			worldModel->Show();
		}
	}
}

void kuPlayer::UpdateLaserSight() {
	kuWeapon* w = weapon.GetEntity();
	if (w == nullptr || gameLocal.gameRenderWorld == nullptr) {
		return;
	}
	kuVec3 muzzleOrigin;
	kuMat3 muzzleAxis;
	const bool stereo = renderSystem != nullptr && renderSystem->GetStereo3DMode() != 0;
	if (stereo && w->ShowCrosshair() && !GetScriptBool(AI_DEAD) && !w->IsHidden() &&
	    w->GetMuzzlePositionWithHacks(muzzleOrigin, muzzleAxis)) {
		// Limits the beam to the player's own view. Adding 1 keeps player 0 from using id 0.
		laserSightRenderEntity.onlyInViewId = entityNumber + 1;
		laserSightRenderEntity.origin = muzzleOrigin - muzzleAxis[0] * 2.0f;
		laserSightRenderEntity.axis = mat3_identity;
		const kuVec3 end = muzzleOrigin + muzzleAxis[0] * g_laserSightLength.GetFloat();
		// The beam's far end and width travel in material parameters 8 to 11; the entity's own
		// origin marks only the near end, slightly behind the muzzle.
		laserSightRenderEntity.materialParms[8] = end.x;
		laserSightRenderEntity.materialParms[9] = end.y;
		laserSightRenderEntity.materialParms[10] = end.z;
		laserSightRenderEntity.materialParms[11] = g_laserSightWidth.GetFloat();
	} else {
		// View ids set above start at 1, so -1 matches no player's view. The beam is switched off
		// this way and its render entity stays registered.
		laserSightRenderEntity.onlyInViewId = -1;
	}
	// the render world takes no entity without a model
	if (laserSightRenderEntity.hModel == nullptr) {
		return;
	}
	// A handle of -1 means the beam is not in the render world yet: it is added once and updated
	// from then on.
	if (laserSightHandle == -1) {
		laserSightHandle = gameLocal.gameRenderWorld->AddEntityDef(&laserSightRenderEntity);
	} else {
		gameLocal.gameRenderWorld->UpdateEntityDef(laserSightHandle, &laserSightRenderEntity);
	}
}

bool kuPlayer::CanShowWeaponViewmodel() const {
	return ui_showGun.GetBool();
}

// Each kill adds a rune while the zevuriro is held, up to the cap. The HUD and sound respond only
// to the kill that reaches it: with a cap of 3, going from 2 to 3 signals, and later kills at 3
// change nothing.
void kuPlayer::AddAIKill() {
	if (weapon_zevuriro < 0 || (inventory.weaponMask & (1 << weapon_zevuriro)) == 0) {
		return;
	}
	const int type = kuWeapon::GetAmmoNumForName("ammo_runes");
	// Without a max_ammo_runes key the cap is 0, and no runes are collected from an empty count.
	const int cap = spawnArgs.GetInt(va("max_%s", "ammo_runes"), "0");
	if (inventory.ammo[type].Get() < cap) {
		inventory.ammo[type] += 1;
		if (inventory.ammo[type].Get() >= cap) {
			if (hud != nullptr) {
				hud->UpdateZevuRiro(true);
			}
			StartSound("snd_zevuriro_ready", SND_CHANNEL_ANY, 0, false, nullptr);
		}
	}
}

void kuPlayer::SetZevuRiroProjectile(kuEntity* projectile) {
	// Weapon_Combat reads this to refuse the zevuriro while the projectile still exists.
	zevuRiroProjectile.SetEntity(projectile);
}
