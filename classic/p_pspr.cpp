/*
 * Drives a player's weapon and muzzle flash as two overlays that step through numbered rows of
 * g->states. P_MovePsprites counts down the tics, and P_SetPsprite enters a state and calls its
 * action, which may itself call P_SetPsprite. Firing runs from A_WeaponReady or A_ReFire through
 * P_FireWeapon and its ammunition check to the weapon's attack state, whose actions spend
 * ammunition and shoot. A weapon change is a request in pendingWeapon: A_Lower turns it into
 * readyWeapon at the bottom of the screen, then P_BringUpWeapon starts the raise. Bullet shots
 * share g->bulletSlope, so P_BulletSlope has to run before P_GunShot.
 */
#include "classic/p_pspr.h"

#include "classic/Globals.h"
#include "classic/VorkLib.h"
#include "classic/m_random.h"
#include "classic/p_enemy.h"
#include "classic/p_inter.h"
#include "classic/p_map.h"
#include "classic/p_mobj.h"
#include "classic/r_view.h"
#include "classic/s_sound.h"
#include "classic/tables.h"

// Indexed by readyWeapon and pendingWeapon, so the row order is the weapon numbering. The columns
// after the ammunition are row numbers of g->states and must move together with that table.
const weapondef_t weaponinfo[9] = {
    {am_noammo, 4, 3, 2, 5, 0},      // fist
    {am_clip, 12, 11, 10, 13, 17},   // pistol
    {am_shell, 20, 19, 18, 21, 30},  // shotgun
    {am_clip, 51, 50, 49, 52, 55},   // chaingun
    {am_misl, 59, 58, 57, 60, 63},   // rocket launcher
    {am_cell, 76, 75, 74, 77, 79},   // plasma gun
    {am_cell, 83, 82, 81, 84, 88},   // QVZ gun
    {am_noammo, 70, 69, 67, 71, 0},  // chainsaw
    {am_shell, 34, 33, 32, 35, 47},  // double-barrelled shotgun
};

namespace {

const int SFX_PISTOL = 1;
const int SFX_SHOTGN = 2;
const int SFX_DSHTGN = 4;
const int SFX_DBOPN = 5;
const int SFX_DBCLS = 6;
const int SFX_DBLOAD = 7;
const int SFX_QVZ = 9;
const int SFX_SAWUP = 10;
const int SFX_SAWIDL = 11;
const int SFX_SAWFUL = 12;
const int SFX_SAWHIT = 13;
const int SFX_PUNCH = 83;
const fixed16_t RAISESPEED = 6 * FRACUNIT;
const fixed16_t LOWERSPEED = 6 * FRACUNIT;
// P_CheckAmmo demands this amount and A_FireQVZ takes it, so one constant keeps the two equal.
const int QVZCELLS = 40;
// Equal to the chainsaw's readyState in weaponinfo; A_WeaponReady compares against it.
const int S_SAW = 67;
// Equal to the chaingun's attackState in weaponinfo; A_FireCGun measures its flash offset from
// here.
const int S_CHAIN1 = 52;

player_s* PlayerOf(void* object) {
	return (player_s*)object;
}

// Sounds of one player's weapon are heard only by that player's own instance, or by everyone in network play.
void OwnSound(player_s* player, int sound) {
	if (globalNetworking || player == &g->players[g->consolePlayer]) {
		S_StartSound(player->mo, sound);
	}
}

// The two draws are separate statements because the operands of one subtraction may be evaluated
// in either order, which could flip the sign of the result.
int RandomDifference() {
	const int first = P_Random();
	const int second = P_Random();
	return first - second;
}

// Subtracts with no floor at zero, so the amount must have been checked first, as P_FireWeapon
// does through P_CheckAmmo.
void UseAmmo(player_s* player, int amount) {
	player->ammo[weaponinfo[player->readyWeapon].ammo] -= amount;
}

}  // namespace

// Loops through zero-tic states until one has tics to wait, or until state 0 hides the overlay. A
// tics value of -1 also ends the loop, and P_MovePsprites then holds that state.
void P_SetPsprite(player_s* player, int position, int stnum) {
	pspdef_t* psp = &player->psprites[position];
	do {
		if (!stnum) {
			psp->state = nullptr;
			break;
		}
		statedef_t* state = &g->states[stnum];
		psp->state = state;
		psp->tics = state->tics;
		// A misc1 of 0 means the state leaves the overlay where it is; misc2 is then ignored too.
		if (state->misc1) {
			psp->sx = state->misc1 << FRACBITS;
			psp->sy = state->misc2 << FRACBITS;
		}
		if (state->action) {
			state->action(player, psp);
			// A nested call from the action can have hidden the overlay, as A_Lower does at zero
			// health; reading nextState would then go through null.
			if (!psp->state) {
				break;
			}
		}
		// The action may have moved the overlay on: follow where it is now.
		stnum = psp->state->nextState;
	} while (!psp->tics);
}

// Raises the requested weapon, or the ready one when there is no request. A_Raise finishes with
// the readyWeapon's ready state, so callers must have made readyWeapon the weapon being raised.
void P_BringUpWeapon(player_s* player) {
	if (player->pendingWeapon == wp_nochange) {
		player->pendingWeapon = player->readyWeapon;
	}
	if (player->pendingWeapon == wp_chainsaw) {
		OwnSound(player, SFX_SAWUP);
	}
	// Looked up before the request is cleared, since wp_nochange is no row of the table. The
	// request must be gone before the ready state runs, or A_WeaponReady would lower the weapon
	// again.
	const int newState = weaponinfo[player->pendingWeapon].upState;
	player->pendingWeapon = wp_nochange;
	player->psprites[ps_weapon].sy = WEAPONBOTTOM;
	P_SetPsprite(player, ps_weapon, newState);
}

// Tries the weapons in a fixed order of preference. With the double-barrelled shotgun ready, 1
// shell left, no plasma gun or chaingun and the shotgun owned, count is 2, so the check fails, the
// shotgun becomes pending and 0 is returned.
int P_CheckAmmo(player_s* player) {
	const int ammo = weaponinfo[player->readyWeapon].ammo;
	int count = 1;
	if (player->readyWeapon == wp_qvz) {
		count = QVZCELLS;
	} else if (player->readyWeapon == wp_supershotgun) {
		count = 2;
	}
	if (ammo == am_noammo || player->ammo[ammo] >= count) {
		return 1;
	}
	const int32_t* owned = player->weaponOwned;
	const int32_t* left = player->ammo;
	// Two of these tests are stricter than firing: the double-barrelled shotgun is chosen from 3
	// shells and the QVZ gun from 41 cells, though they fire with 2 and 40. The pistol is chosen
	// without an ownership test.
	if (owned[wp_plasma] && left[am_cell]) {
		player->pendingWeapon = wp_plasma;
	} else if (owned[wp_supershotgun] && left[am_shell] > 2 && g->gameMode == GM_COMMERCIAL) {
		player->pendingWeapon = wp_supershotgun;
	} else if (owned[wp_chaingun] && left[am_clip]) {
		player->pendingWeapon = wp_chaingun;
	} else if (owned[wp_shotgun] && left[am_shell]) {
		player->pendingWeapon = wp_shotgun;
	} else if (left[am_clip]) {
		player->pendingWeapon = wp_pistol;
	} else if (owned[wp_chainsaw]) {
		player->pendingWeapon = wp_chainsaw;
	} else if (owned[wp_missile] && left[am_misl]) {
		player->pendingWeapon = wp_missile;
	} else if (owned[wp_qvz] && left[am_cell] > QVZCELLS) {
		player->pendingWeapon = wp_qvz;
	} else {
		player->pendingWeapon = wp_fist;
	}
	P_SetPsprite(player, ps_weapon, weaponinfo[player->readyWeapon].downState);
	return 0;
}

void P_FireWeapon(player_s* player) {
	if (!P_CheckAmmo(player)) {
		// P_CheckAmmo has already chosen another weapon and started lowering this one.
		return;
	}
	P_SetMobjState(player->mo, S_PLAY_ATK1);
	P_SetPsprite(player, ps_weapon, weaponinfo[player->readyWeapon].attackState);
	P_NoiseAlert(player->mo, player->mo);
}

void P_DropWeapon(player_s* player) {
	P_SetPsprite(player, ps_weapon, weaponinfo[player->readyWeapon].downState);
}

void P_SetupPsprites(player_s* player) {
	for (int i = 0; i < NUMPSPRITES; i++) {
		player->psprites[i].state = nullptr;
	}
	// Overwrites any change request left from before, so the weapon raised is the ready one.
	player->pendingWeapon = player->readyWeapon;
	P_BringUpWeapon(player);
}

void P_MovePsprites(player_s* player) {
	for (int i = 0; i < NUMPSPRITES; i++) {
		pspdef_t* psp = &player->psprites[i];
		// Tics of -1 hold a state until something else changes it. A state entered with 4 tics
		// gives way to its successor on the fourth call.
		if (psp->state && psp->tics != -1) {
			psp->tics--;
			if (!psp->tics) {
				P_SetPsprite(player, i, psp->state->nextState);
			}
		}
	}
	// The flash follows the weapon's bob and height; this replaces any offset the flash state set
	// for itself.
	player->psprites[ps_flash].sx = player->psprites[ps_weapon].sx;
	player->psprites[ps_flash].sy = player->psprites[ps_weapon].sy;
}

void A_WeaponReady(void* object, void* extra) {
	player_s* player = PlayerOf(object);
	pspdef_t* psp = (pspdef_t*)extra;
	mobj_t* mo = player->mo;
	if (mo->state == &g->states[S_PLAY_ATK1] || mo->state == &g->states[S_PLAY_ATK2]) {
		P_SetMobjState(mo, S_PLAY);
	}
	if (player->readyWeapon == wp_chainsaw && psp->state == &g->states[S_SAW]) {
		OwnSound(player, SFX_SAWIDL);
	}
	// A change request or death comes before the attack button, so a held button cannot delay the
	// lowering.
	if (player->pendingWeapon != wp_nochange || !player->health) {
		P_SetPsprite(player, ps_weapon, weaponinfo[player->readyWeapon].downState);
		return;
	}
	if (player->cmd.buttons & BT_ATTACK) {
		// Rocket launcher and QVZ gun need a fresh press: while the button stays down attackDown
		// stays 1 and the code goes on to the bob. The other weapons fire again as soon as they
		// are ready.
		if (!player->attackDown || (player->readyWeapon != wp_missile && player->readyWeapon != wp_qvz)) {
			player->attackDown = 1;
			P_FireWeapon(player);
			return;
		}
	} else {
		player->attackDown = 0;
	}
	int angle = (128 * g->levelTime) & FINEMASK;
	psp->sx = FRACUNIT + FixedMul(player->bob, finecosine[angle]);
	// Cutting the angle to half a circle keeps the sine from going negative, so the weapon dips
	// below WEAPONTOP twice for each full sideways swing.
	angle &= FINEANGLES / 2 - 1;
	psp->sy = WEAPONTOP + FixedMul(player->bob, finesine[angle]);
}

// Counts shots fired while the button is held. A non-zero refire makes pistol and chaingun shots
// spread; releasing the button resets it and lets P_CheckAmmo swap an empty weapon at once.
void A_ReFire(void* object, void*) {
	player_s* player = PlayerOf(object);
	if ((player->cmd.buttons & BT_ATTACK) && player->pendingWeapon == wp_nochange && player->health) {
		player->refire++;
		P_FireWeapon(player);
	} else {
		player->refire = 0;
		P_CheckAmmo(player);
	}
}

void A_CheckReload(void* object, void*) {
	P_CheckAmmo(PlayerOf(object));
}

void A_Lower(void* object, void* extra) {
	player_s* player = PlayerOf(object);
	pspdef_t* psp = (pspdef_t*)extra;
	// From WEAPONTOP at 32 to WEAPONBOTTOM at 128 is 96 units, sixteen calls at 6 units each.
	psp->sy += LOWERSPEED;
	if (psp->sy < WEAPONBOTTOM) {
		return;
	}
	if (player->playerState == PST_DEAD) {
		// A dead player's weapon is held at the bottom and no new one comes up.
		psp->sy = WEAPONBOTTOM;
		return;
	}
	if (!player->health) {
		P_SetPsprite(player, ps_weapon, 0);
		return;
	}
	// The change takes effect only here, so until now the lowering used the old weapon's rows.
	player->readyWeapon = player->pendingWeapon;
	P_BringUpWeapon(player);
}

void A_Raise(void* object, void* extra) {
	player_s* player = PlayerOf(object);
	pspdef_t* psp = (pspdef_t*)extra;
	psp->sy -= RAISESPEED;
	if (psp->sy > WEAPONTOP) {
		return;
	}
	// Removes any overshoot from the last step before the ready state starts.
	psp->sy = WEAPONTOP;
	P_SetPsprite(player, ps_weapon, weaponinfo[player->readyWeapon].readyState);
}

void A_GunFlash(void* object, void*) {
	player_s* player = PlayerOf(object);
	P_SetMobjState(player->mo, S_PLAY_ATK2);
	P_SetPsprite(player, ps_flash, weaponinfo[player->readyWeapon].flashState);
}

// The light level stays on the player until another of these three actions sets it.
void A_Light0(void* object, void*) {
	PlayerOf(object)->extraLight = 0;
}

void A_Light1(void* object, void*) {
	PlayerOf(object)->extraLight = 1;
}

void A_Light2(void* object, void*) {
	PlayerOf(object)->extraLight = 2;
}

// Aims straight ahead, then 5.625 degrees to one side (1 << 26 of a 32-bit circle), then as far to
// the other, since 1 - 2 leaves -1. The first try with a target wins; with none, the slope of the
// last try stays.
void P_BulletSlope(mobj_t* mo) {
	angle32_t an = mo->angle;
	g->bulletSlope = P_AimLineAttack(mo, an, 16 * 64 * FRACUNIT);
	if (!g->lineTarget) {
		an += 1 << 26;
		g->bulletSlope = P_AimLineAttack(mo, an, 16 * 64 * FRACUNIT);
		if (!g->lineTarget) {
			an -= 2 << 26;
			g->bulletSlope = P_AimLineAttack(mo, an, 16 * 64 * FRACUNIT);
		}
	}
}

// Deals 5, 10 or 15 damage along g->bulletSlope. When not accurate, a random difference of 64
// turns the shot by 1 << 24, about 1.4 degrees.
void P_GunShot(mobj_t* mo, int accurate) {
	const int damage = 5 * (P_Random() % 3 + 1);
	angle32_t angle = mo->angle;
	if (!accurate) {
		angle += (angle32_t)(RandomDifference() * (1 << 18));
	}
	P_LineAttack(mo, angle, MISSILERANGE, g->bulletSlope, damage);
}

void A_Punch(void* object, void*) {
	player_s* player = PlayerOf(object);
	mobj_t* mo = player->mo;
	// Even values from 2 to 20; with the strength power, 20 to 200.
	int damage = (P_Random() % 10 + 1) << 1;
	if (player->powers[pw_strength]) {
		damage *= 10;
	}
	const angle32_t angle = mo->angle + (angle32_t)(RandomDifference() * (1 << 18));
	const fixed16_t slope = P_AimLineAttack(mo, angle, MELEERANGE);
	P_LineAttack(mo, angle, MELEERANGE, slope, damage);
	if (g->lineTarget) {
		S_StartSound(mo, SFX_PUNCH);
		mo->angle = R_PointToAngle2(mo->x, mo->y, g->lineTarget->x, g->lineTarget->y);
	}
}

void A_Saw(void* object, void*) {
	player_s* player = PlayerOf(object);
	mobj_t* mo = player->mo;
	const int damage = 2 * (P_Random() % 10 + 1);
	angle32_t angle = mo->angle + (angle32_t)(RandomDifference() * (1 << 18));
	// One unit fraction past melee range, so the puff is not taken for a punch's.
	const fixed16_t slope = P_AimLineAttack(mo, angle, MELEERANGE + 1);
	P_LineAttack(mo, angle, MELEERANGE + 1, slope, damage);
	if (!g->lineTarget) {
		OwnSound(player, SFX_SAWFUL);
		return;
	}
	OwnSound(player, SFX_SAWHIT);
	angle = R_PointToAngle2(mo->x, mo->y, g->lineTarget->x, g->lineTarget->y);
	// The step is 4.5 degrees and near about 4.3. A target 10 degrees off puts the player 4.3
	// degrees short of it; one 2 degrees off is overshot by 2.5, so the view shakes about the
	// target while sawing.
	const angle32_t step = ANG90 / 20;
	const angle32_t near = ANG90 / 21;
	const angle32_t delta = angle - mo->angle;
	// The difference is unsigned, so more than half a circle means the target lies on the other
	// side.
	if (delta > ANG180) {
		if ((int32_t)delta < -(int32_t)step) {
			mo->angle = angle + near;
		} else {
			mo->angle -= step;
		}
	} else {
		if (delta > step) {
			mo->angle = angle - near;
		} else {
			mo->angle += step;
		}
	}
	mo->flags |= MOF_STEPFIRST;
}

void A_FirePistol(void* object, void*) {
	player_s* player = PlayerOf(object);
	OwnSound(player, SFX_PISTOL);
	P_SetMobjState(player->mo, S_PLAY_ATK2);
	UseAmmo(player, 1);
	P_SetPsprite(player, ps_flash, weaponinfo[player->readyWeapon].flashState);
	P_BulletSlope(player->mo);
	P_GunShot(player->mo, !player->refire);
}

void A_FireShotgun(void* object, void*) {
	player_s* player = PlayerOf(object);
	OwnSound(player, SFX_SHOTGN);
	P_SetMobjState(player->mo, S_PLAY_ATK2);
	UseAmmo(player, 1);
	P_SetPsprite(player, ps_flash, weaponinfo[player->readyWeapon].flashState);
	P_BulletSlope(player->mo);
	// All seven pellets share one slope and spread only sideways.
	for (int i = 0; i < 7; i++) {
		P_GunShot(player->mo, 0);
	}
}

void A_FireShotgun2(void* object, void*) {
	player_s* player = PlayerOf(object);
	mobj_t* mo = player->mo;
	OwnSound(player, SFX_DSHTGN);
	P_SetMobjState(mo, S_PLAY_ATK2);
	UseAmmo(player, 2);
	P_SetPsprite(player, ps_flash, weaponinfo[player->readyWeapon].flashState);
	P_BulletSlope(mo);
	for (int i = 0; i < 20; i++) {
		const int damage = 5 * (P_Random() % 3 + 1);
		const angle32_t angle = mo->angle + (angle32_t)(RandomDifference() * (1 << 19));
		// Unlike the single shotgun's, these twenty pellets also vary in height, and their
		// sideways spread is twice as wide.
		const fixed16_t slope = g->bulletSlope + RandomDifference() * (1 << 5);
		P_LineAttack(mo, angle, MISSILERANGE, slope, damage);
	}
}

void A_OpenShotgun2(void* object, void*) {
	OwnSound(PlayerOf(object), SFX_DBOPN);
}

void A_LoadShotgun2(void* object, void*) {
	OwnSound(PlayerOf(object), SFX_DBLOAD);
}

void A_CloseShotgun2(void* object, void* extra) {
	OwnSound(PlayerOf(object), SFX_DBCLS);
	A_ReFire(object, extra);
}

void A_FireCGun(void* object, void* extra) {
	player_s* player = PlayerOf(object);
	pspdef_t* psp = (pspdef_t*)extra;
	OwnSound(player, SFX_PISTOL);
	// Checked here as well because P_FireWeapon checks only once, before the attack state is
	// entered.
	if (!player->ammo[weaponinfo[player->readyWeapon].ammo]) {
		return;
	}
	P_SetMobjState(player->mo, S_PLAY_ATK2);
	UseAmmo(player, 1);
	// The flash keeps step with the weapon's frame: state 52 gives flash 55, and 53 gives 56.
	P_SetPsprite(player, ps_flash,
	             weaponinfo[player->readyWeapon].flashState + (int)(psp->state - &g->states[S_CHAIN1]));
	P_BulletSlope(player->mo);
	P_GunShot(player->mo, !player->refire);
}

void A_FireMissile(void* object, void*) {
	player_s* player = PlayerOf(object);
	UseAmmo(player, 1);
	P_SpawnPlayerMissile(player->mo, MT_ROCKET);
}

void A_FirePlasma(void* object, void*) {
	player_s* player = PlayerOf(object);
	UseAmmo(player, 1);
	// Picks flash state 79 or 80 at random.
	P_SetPsprite(player, ps_flash, weaponinfo[player->readyWeapon].flashState + (P_Random() & 1));
	P_SpawnPlayerMissile(player->mo, MT_PLASMA);
}

void A_QVZsound(void* object, void*) {
	// Started without OwnSound, so it plays on every instance whoever fires.
	S_StartSound(PlayerOf(object)->mo, SFX_QVZ);
}

void A_FireQVZ(void* object, void*) {
	player_s* player = PlayerOf(object);
	UseAmmo(player, QVZCELLS);
	P_SpawnPlayerMissile(player->mo, MT_QVZSHOT);
}

void A_QVZSpray(void* object, void*) {
	mobj_t* shot = (mobj_t*)object;
	mobj_t* owner = shot->target;
	if (!owner) {
		return;  // a shot whose owner is gone hurts no one on its behalf
	}
	for (int i = 0; i < 40; i++) {
		// Forty rays, 2.25 degrees apart, run from 45 degrees on one side to 42.75 on the other.
		// They take the shot's direction but start at the owner, so where the shot burst does not
		// matter.
		const angle32_t an = shot->angle - ANG90 / 2 + (angle32_t)(ANG90 / 40) * (angle32_t)i;
		P_AimLineAttack(owner, an, 16 * 64 * FRACUNIT);
		mobj_t* target = g->lineTarget;
		if (!target) {
			continue;
		}
		P_SpawnMobj(target->x, target->y, target->z + (target->height >> 2), MT_QVZFLASH);
		// Each ray deals 15 to 120, and a target met by several rays is hurt by each of them.
		int damage = 0;
		for (int j = 0; j < 15; j++) {
			damage += (P_Random() & 7) + 1;
		}
		P_DamageMobj(target, owner, owner, damage);
	}
}
