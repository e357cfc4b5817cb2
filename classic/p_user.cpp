/*
 * Turns one tic command into movement, view height, weapon choice and use for a player, and runs
 * down the timed powers and screen tints. P_PlayerThink drives it: a dead player goes to
 * P_DeathThink and nothing further runs, a living one moves first and then gets a new view height.
 * P_CalcHeight reads g->onGround, which P_MovePlayer and P_DeathThink set from the body's height
 * above the floor, so it has to come after them. Movement here changes momentum and angle, not the
 * position.
 */
#include "classic/p_user.h"

#include <initializer_list>

#include "classic/Globals.h"
#include "classic/p_map.h"
#include "classic/p_mobj.h"
#include "classic/p_pspr.h"
#include "classic/p_specials.h"
#include "classic/r_view.h"
#include "classic/tables.h"

byte demoversion;

namespace {

const fixed16_t VIEWHEIGHT = 41 * FRACUNIT;
const angle32_t ANG5 = ANG90 / 18;

}  // namespace

void P_Thrust(player_s* player, angle32_t angle, fixed16_t move) {
	const int fine = angle >> ANGLETOFINESHIFT;
	player->mo->momX += FixedMul(move, finecosine[fine]);
	player->mo->momY += FixedMul(move, finesine[fine]);
}

// Bob is a quarter of the squared speed times 0.75, capped at 12 units. A speed of 4 units gives
// 16 / 4 * 0.75 = 3; the cap is reached at 8. The sum is taken in 64 bits so that two large
// squares cannot overflow it.
void P_CalcHeight(player_s* player) {
	mobj_t* mo = player->mo;
	const int64_t energy = ((int64_t)FixedMul(mo->momX, mo->momX) + FixedMul(mo->momY, mo->momY)) >> 2;
	int64_t bob = (int64_t)(energy * 0.75);
	if (bob > 12 * FRACUNIT) {
		bob = 12 * FRACUNIT;
	}
	player->bob = (fixed16_t)bob;
	if ((player->cheats & CF_NOMOMENTUM) || !g->onGround) {
		player->viewZ = mo->z + player->viewHeight;
		return;
	}
	// One swing of the view takes about 20 tics. Half the bob is the amplitude, so the eye moves
	// at most 6 units up or down.
	const int angle = (FINEANGLES / 20 * g->levelTime) & FINEMASK;
	const fixed16_t offset = FixedMul(player->bob / 2, finesine[angle]);
	if (player->playerState == PST_LIVE) {
		player->viewHeight += player->deltaViewHeight;
		if (player->viewHeight > VIEWHEIGHT) {
			player->viewHeight = VIEWHEIGHT;
			player->deltaViewHeight = 0;
		}
		if (player->viewHeight < VIEWHEIGHT / 2) {
			player->viewHeight = VIEWHEIGHT / 2;
			// At the lower limit the change must turn positive, or the view would stay down.
			if (player->deltaViewHeight <= 0) {
				player->deltaViewHeight = 1;
			}
		}
		if (player->deltaViewHeight) {
			player->deltaViewHeight += FRACUNIT / 4;
			// Zero means the view is at rest, so a change that climbs from below to exactly 0 is
			// nudged to 1. Without that the view would stay lowered: -1/4 unit plus 1/4 unit would
			// end the recovery halfway.
			if (!player->deltaViewHeight) {
				player->deltaViewHeight = 1;
			}
		}
	}
	player->viewZ = mo->z + player->viewHeight + offset;
	if (player->viewZ > mo->ceilingZ - 4 * FRACUNIT) {
		player->viewZ = mo->ceilingZ - 4 * FRACUNIT;
	}
}

void P_MovePlayer(player_s* player) {
	const ticcmd_t* cmd = &player->cmd;
	mobj_t* mo = player->mo;
	// The command carries the upper 16 bits of the turn; overflow wraps round the circle as
	// intended.
	mo->angle += (angle32_t)cmd->angleTurn << 16;
	g->onGround = mo->z <= mo->floorZ;
	if (g->onGround && cmd->forwardMove) {
		P_Thrust(player, mo->angle, cmd->forwardMove * 2048);
	}
	if (g->onGround && cmd->sideMove) {
		P_Thrust(player, mo->angle - ANG90, cmd->sideMove * 2048);
	}
	// The run frames start from the standing state alone, so a walk in progress is not restarted
	// and other states play on.
	if ((cmd->forwardMove || cmd->sideMove) && mo->state == &g->states[S_PLAY]) {
		P_SetMobjState(mo, S_PLAY_RUN1);
	}
}

void P_DeathThink(player_s* player) {
	P_MovePsprites(player);
	// The eye sinks one unit a tic until it is 6 units above the body's base: from 41 units that
	// takes 35 tics.
	if (player->viewHeight > 6 * FRACUNIT) {
		player->viewHeight -= FRACUNIT;
	}
	if (player->viewHeight < 6 * FRACUNIT) {
		player->viewHeight = 6 * FRACUNIT;
	}
	player->deltaViewHeight = 0;
	g->onGround = player->mo->z <= player->mo->floorZ;
	P_CalcHeight(player);
	mobj_t* mo = player->mo;
	if (player->attacker && player->attacker != mo) {
		const angle32_t angle = R_PointToAngle2(mo->x, mo->y, player->attacker->x, player->attacker->y);
		// The unsigned difference wraps: just under 5 degrees to either side counts as facing, and
		// a value below ANG180 means the shorter turn is to increase the angle.
		const angle32_t delta = angle - mo->angle;
		if (delta < ANG5 || delta > (angle32_t)-ANG5) {
			// facing the killer: the red tint fades
			mo->angle = angle;
			if (player->damageCount) {
				player->damageCount--;
			}
		} else if (delta < ANG180) {
			mo->angle += ANG5;
		} else {
			mo->angle -= ANG5;
		}
	} else if (player->damageCount) {
		player->damageCount--;
	}
	if (player->cmd.buttons & BT_USE) {
		player->playerState = PST_REBORN;
	}
}

namespace {

// The range test comes first because the number can come straight from the command's button bits.
bool Owns(const player_s* player, int weapon) {
	return weapon >= 0 && weapon < NUMWEAPONS && player->weaponOwned[weapon];
}

void ChangeWeapon(player_s* player) {
	const ticcmd_t* cmd = &player->cmd;
	const int highest = g->gameMode == GM_RETAIL ? wp_chainsaw : wp_supershotgun;
	const bool oldDemo = g->demoPlayback && demoversion <= 110;
	// Stepping through the weapons: 1 goes down, another nonzero value goes up, wrapping at both
	// ends until an owned weapon turns up. Playback of demos up to version 110 ignores this field.
	if (cmd->buttons2 && !oldDemo) {
		const int step = cmd->buttons2 == 1 ? -1 : 1;
		int weapon = player->readyWeapon;
		for (int i = 0; i < 9; i++) {
			weapon += step;
			if (weapon < 0) {
				weapon = highest;
			} else if (weapon > highest) {
				weapon = 0;
			}
			if (weapon != player->readyWeapon && Owns(player, weapon)) {
				player->pendingWeapon = weapon;
				return;
			}
		}
		return;
	}
	const int n = (cmd->buttons & BT_WEAPONMASK) >> BT_WEAPONSHIFT;
	// Fist and chainsaw share one number. The chainsaw wins; asking again while it is up gives the
	// fist, provided the strength power is active.
	if (n == wp_fist && Owns(player, wp_chainsaw)) {
		if (player->readyWeapon != wp_chainsaw) {
			player->pendingWeapon = wp_chainsaw;
		} else if (player->powers[pw_strength] && Owns(player, wp_fist)) {
			player->pendingWeapon = wp_fist;
		}
		return;
	}
	if (n == wp_shotgun && g->gameMode == GM_COMMERCIAL && Owns(player, wp_supershotgun)) {
		if (player->readyWeapon != wp_supershotgun) {
			player->pendingWeapon = wp_supershotgun;
		} else if (Owns(player, wp_shotgun)) {
			player->pendingWeapon = wp_shotgun;
		}
		return;
	}
	if (Owns(player, n) && n != player->readyWeapon) {
		player->pendingWeapon = n;
	}
}

}  // namespace

void P_PlayerThink(player_s* player) {
	mobj_t* mo = player->mo;
	ticcmd_t* cmd = &player->cmd;
	if (player->cheats & CF_NOCLIP) {
		mo->flags |= MOF_NOCLIP;
	} else {
		mo->flags &= ~MOF_NOCLIP;
	}
	// The flag replaces this tic's command with a straight step and is cleared at once, so it
	// lasts a single tic.
	if (mo->flags & MOF_STEPFIRST) {
		// just attacked: a step forward before the next attack
		cmd->angleTurn = 0;
		cmd->forwardMove = 100;
		cmd->sideMove = 0;
		mo->flags &= ~MOF_STEPFIRST;
	}
	if (player->playerState == PST_DEAD) {
		P_DeathThink(player);
		return;
	}
	// While this counts down the command's turn and movement are dropped; EV_Teleport sets it to
	// 18 after a jump.
	if (mo->reactionTime) {
		mo->reactionTime--;
	} else {
		P_MovePlayer(player);
	}
	P_CalcHeight(player);
	if (mo->subsector != nullptr && mo->subsector->sector->special) {
		P_PlayerInSpecialSector(player);
	}
	if (cmd->buttons & BT_SPECIAL) {
		cmd->buttons = 0;
		player->useDown = 0;
	} else {
		if (cmd->buttons & BT_CHANGE) {
			ChangeWeapon(player);
		}
		if (cmd->buttons & BT_USE) {
			// useDown makes a held key act once; it must be released before the next use.
			if (!player->useDown) {
				P_UseLines(player);
				player->useDown = 1;
			}
		} else {
			player->useDown = 0;
		}
	}
	P_MovePsprites(player);
	// Strength counts up from its start and does not run out here, unlike the powers below.
	if (player->powers[pw_strength]) {
		player->powers[pw_strength]++;
	}
	for (int power : {pw_invulnerability, pw_invisibility, pw_ironfeet, pw_infrared}) {
		if (player->powers[power]) {
			player->powers[power]--;
			// The shadow flag goes in the tic the power reaches 0, since later tics skip the
			// branch.
			if (power == pw_invisibility && !player->powers[power]) {
				mo->flags &= ~MOF_SHADOW;
			}
		}
	}
	if (player->damageCount) {
		player->damageCount--;
	}
	if (player->bonusCount) {
		player->bonusCount--;
	}
	// Steady above 128 tics, then switching every 8: 128 has bit 8 clear and gives 0, 127 to 120
	// have it set and give the map.
	auto flicker = [](int tics, int on) { return tics > 4 * 32 || (tics & 8) ? on : 0; };
	if (player->powers[pw_invulnerability]) {
		player->fixedColormap = flicker(player->powers[pw_invulnerability], 32);
	} else if (player->powers[pw_infrared]) {
		player->fixedColormap = flicker(player->powers[pw_infrared], 1);
	} else {
		player->fixedColormap = 0;
	}
}
