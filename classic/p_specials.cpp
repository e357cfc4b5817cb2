#include "classic/p_specials.h"

#include <cstring>

#include "classic/Globals.h"
#include "classic/VorkLib.h"
#include "classic/g_game.h"
#include "classic/i_system.h"
#include "classic/m_argv.h"
#include "classic/m_random.h"
#include "classic/p_inter.h"
#include "classic/p_movers.h"
#include "classic/r_data.h"
#include "classic/s_sound.h"
#include "classic/w_wad.h"
#include "classic/z_zone.h"
#include "framework/Common.h"
#include "game/AchievementManager.h"
#include "kulib/Lib.h"

namespace {

const int ACHIEVEMENT_SECRET = 65;
const int LEVEL_TIMER_TICS = 20 * 60 * 35;
const int SCROLL_SPECIAL = 48;
const int SFX_SWTCHN = 23;

struct animdef_t {
	int isTexture;
	char endName[9];
	char startName[9];
	int speed;
};

const animdef_t animdefs[] = {
    {0, "NUKAGE3", "NUKAGE1", 8},   {0, "FWATER4", "FWATER1", 8},   {0, "SWATER4", "SWATER1", 8},
    {0, "LAVA4", "LAVA1", 8},       {0, "BLOOD3", "BLOOD1", 8},     {0, "RROCK08", "RROCK05", 8},
    {0, "SLIME04", "SLIME01", 8},   {0, "SLIME08", "SLIME05", 8},   {0, "SLIME12", "SLIME09", 8},
    {1, "BLODGR4", "BLODGR1", 8},   {1, "SLADRIP3", "SLADRIP1", 8}, {1, "BLODRIP4", "BLODRIP1", 8},
    {1, "FIREWALL", "FIREWALA", 8}, {1, "GSTFONT3", "GSTFONT1", 8}, {1, "FIRELAVA", "FIRELAV3", 8},
    {1, "FIREMAG3", "FIREMAG1", 8}, {1, "FIREBLU2", "FIREBLU1", 8}, {1, "ROCKRED3", "ROCKRED1", 8},
    {1, "BFALL4", "BFALL1", 8},     {1, "SFALL4", "SFALL1", 8},     {1, "WFALL4", "WFALL1", 8},
    {1, "DBRAIN4", "DBRAIN1", 8},   {-1, "", "", 0},
};

// Projectiles that never trigger a line: baron and imp balls, floater balls, rockets, plasma, QVZ shots.
bool IsInertProjectile(int type) {
	return type == MT_BARONMISSILE || (type >= MT_IMPBALL && type <= MT_QVZSHOT);
}

// Exits do nothing in deathmatch or while the level is already being left.
bool ExitAllowed() {
	return !g->deathmatch && g->gameAction != ga_completed;
}

}  // namespace

// --- animated flats and textures

void P_InitPicAnims() {
	g->picAnimEnd = g->picAnims;
	for (int i = 0; animdefs[i].isTexture != -1; i++) {
		const animdef_t& def = animdefs[i];
		if (g->picAnimEnd == g->picAnims + MAXANIMS) {
			break;
		}
		picanim_t* anim = g->picAnimEnd;
		if (def.isTexture) {
			if (R_CheckTextureNumForName(def.startName) == -1) {
				continue;
			}
			anim->lastPic = R_TextureNumForName(def.endName);
			anim->firstPic = R_TextureNumForName(def.startName);
		} else {
			if (W_CheckNumForName(def.startName) == -1) {
				continue;
			}
			anim->lastPic = R_FlatNumForName(def.endName);
			anim->firstPic = R_FlatNumForName(def.startName);
		}
		anim->isTexture = def.isTexture;
		anim->pictures = anim->lastPic - anim->firstPic + 1;
		if (anim->pictures < 2) {
			I_Error("P_InitPicAnims: bad cycle from %s to %s", def.startName, def.endName);
		}
		anim->speed = def.speed;
		g->picAnimEnd++;
	}
}

// --- crossing a line

void P_CrossSpecialLine(int lineNum, int side, mobj_t* thing) {
	if (kuNever(lineNum < 0 || lineNum >= g->lineCount)) {
		return;
	}
	line_s* line = &g->lineArray[lineNum];
	if (!thing->player) {
		if (IsInertProjectile(thing->type)) {
			return;
		}
		switch (line->special) {
			case 4:    // door raise
			case 10:   // lift down, wait, up
			case 39:   // teleport
			case 88:   // lift down, wait, up (repeatable)
			case 97:   // teleport (repeatable)
			case 125:  // teleport, monsters only
			case 126:  // teleport, monsters only (repeatable)
				break;
			default:
				return;
		}
	}

	// Once-only specials lose their special whatever the action did.
	bool once = true;
	switch (line->special) {
		// --- W1
		case 2: EV_DoDoor(line, doorOpen); break;
		case 3: EV_DoDoor(line, doorClose); break;
		case 4: EV_DoDoor(line, doorRaise); break;
		case 5: EV_DoFloor(line, floorRaiseToCeiling); break;
		case 6: EV_DoCeiling(line, ceilingFastCrushAndRaise); break;
		case 8: EV_BuildStairs(line, stairsBuild8); break;
		case 10: EV_DoPlat(line, platDownWaitUp, 0); break;
		case 12: EV_LightTurnOn(line, 0); break;
		case 13: EV_LightTurnOn(line, 255); break;
		case 16: EV_DoDoor(line, doorCloseWaitOpen); break;
		case 17: EV_StartLightStrobing(line); break;
		case 19: EV_DoFloor(line, floorLowerToHighest); break;
		case 22: EV_DoPlat(line, platRaiseToNextAndChange, 0); break;
		case 25: EV_DoCeiling(line, ceilingCrushAndRaise); break;
		case 30: EV_DoFloor(line, floorRaiseByTexture); break;
		case 35: EV_LightTurnOn(line, 35); break;
		case 36: EV_DoFloor(line, floorTurboLower); break;
		case 37: EV_DoFloor(line, floorLowerAndChange); break;
		case 38: EV_DoFloor(line, floorLowerToLowest); break;
		case 39: EV_Teleport(line, side, thing); break;
		case 40:
			EV_DoCeiling(line, ceilingRaiseToHighest);
			EV_DoFloor(line, floorLowerToLowest);
			break;
		case 44: EV_DoCeiling(line, ceilingLowerToFloor8); break;
		case 53: EV_DoPlat(line, platPerpetual, 0); break;
		case 54: EV_StopPlat(line); break;
		case 56: EV_DoFloor(line, floorRaiseCrush); break;
		case 57: EV_CeilingCrushStop(line); break;
		case 58: EV_DoFloor(line, floorRaise24); break;
		case 59: EV_DoFloor(line, floorRaise24AndChange); break;
		case 100: EV_BuildStairs(line, stairsTurbo16); break;
		case 104: EV_TurnTagLightsOff(line); break;
		case 108: EV_DoDoor(line, doorBlazeRaise); break;
		case 109: EV_DoDoor(line, doorBlazeOpen); break;
		case 110: EV_DoDoor(line, doorBlazeClose); break;
		case 119: EV_DoFloor(line, floorRaiseToNext); break;
		case 121: EV_DoPlat(line, platBlazeDownWaitUp, 0); break;
		case 125:
			if (thing->player) {
				return;  // monsters only: the line stays armed
			}
			EV_Teleport(line, side, thing);
			break;
		case 130: EV_DoFloor(line, floorTurboRaiseToNext); break;
		case 141: EV_DoCeiling(line, ceilingSilentCrushAndRaise); break;

		// --- W, never cleared
		case 52:
			if (ExitAllowed()) {
				G_ExitLevel();
			}
			return;
		case 124:
			if (ExitAllowed()) {
				G_SecretExitLevel();
			}
			return;

		// --- WR
		default:
			once = false;
			switch (line->special) {
				case 72: EV_DoCeiling(line, ceilingLowerToFloor8); break;
				case 73: EV_DoCeiling(line, ceilingCrushAndRaise); break;
				case 74: EV_CeilingCrushStop(line); break;
				case 75: EV_DoDoor(line, doorClose); break;
				case 76: EV_DoDoor(line, doorCloseWaitOpen); break;
				case 77: EV_DoCeiling(line, ceilingFastCrushAndRaise); break;
				case 79: EV_LightTurnOn(line, 35); break;
				case 80: EV_LightTurnOn(line, 0); break;
				case 81: EV_LightTurnOn(line, 255); break;
				case 82: EV_DoFloor(line, floorLowerToLowest); break;
				case 83: EV_DoFloor(line, floorLowerToHighest); break;
				case 84: EV_DoFloor(line, floorLowerAndChange); break;
				case 86: EV_DoDoor(line, doorOpen); break;
				case 87: EV_DoPlat(line, platPerpetual, 0); break;
				case 88: EV_DoPlat(line, platDownWaitUp, 0); break;
				case 89: EV_StopPlat(line); break;
				case 90: EV_DoDoor(line, doorRaise); break;
				case 91: EV_DoFloor(line, floorRaiseToCeiling); break;
				case 92: EV_DoFloor(line, floorRaise24); break;
				case 93: EV_DoFloor(line, floorRaise24AndChange); break;
				case 94: EV_DoFloor(line, floorRaiseCrush); break;
				case 95: EV_DoPlat(line, platRaiseToNextAndChange, 0); break;
				case 96: EV_DoFloor(line, floorRaiseByTexture); break;
				case 97: EV_Teleport(line, side, thing); break;
				case 98: EV_DoFloor(line, floorTurboLower); break;
				case 105: EV_DoDoor(line, doorBlazeRaise); break;
				case 106: EV_DoDoor(line, doorBlazeOpen); break;
				case 107: EV_DoDoor(line, doorBlazeClose); break;
				case 120: EV_DoPlat(line, platBlazeDownWaitUp, 0); break;
				case 126:
					if (!thing->player) {
						EV_Teleport(line, side, thing);
					}
					break;
				case 128: EV_DoFloor(line, floorRaiseToNext); break;
				case 129: EV_DoFloor(line, floorTurboRaiseToNext); break;
				default: break;  // not a walk-over special
			}
			break;
	}
	if (once) {
		line->special = 0;
	}
}

// --- shooting a line

void P_ShootSpecialLine(mobj_t* thing, line_s* line) {
	if (!thing->player && line->special != 46) {
		return;
	}
	// The switch flips whether or not anything started.
	switch (line->special) {
		case 24:
			EV_DoFloor(line, floorRaiseToCeiling);
			P_ChangeSwitchTexture(line, 0);
			break;
		case 46:
			EV_DoDoor(line, doorOpen);
			P_ChangeSwitchTexture(line, 1);
			break;
		case 47:
			EV_DoPlat(line, platRaiseToNextAndChange, 0);
			P_ChangeSwitchTexture(line, 0);
			break;
		default: break;
	}
}

// --- sector specials on the player

void P_PlayerInSpecialSector(player_s* player) {
	sector_t* sector = player->mo->subsector->sector;
	if (player->mo->z != sector->floorHeight) {
		return;
	}
	const bool damageTic = (g->levelTime & 31) == 0;
	switch (sector->special) {
		case 5:  // hellslime
			if (!player->powers[pw_ironfeet] && damageTic) {
				P_DamageMobj(player->mo, nullptr, nullptr, 10);
			}
			break;
		case 7:  // nukage
			if (!player->powers[pw_ironfeet] && damageTic) {
				P_DamageMobj(player->mo, nullptr, nullptr, 5);
			}
			break;
		case 4:   // strobe and hurt
		case 16:  // super hellslime: the suit leaks
			if (!player->powers[pw_ironfeet] || P_Random() < 5) {
				if (damageTic) {
					P_DamageMobj(player->mo, nullptr, nullptr, 20);
				}
			}
			break;
		case 9:  // secret
			player->secretCount++;
			sector->special = 0;
			if (!g->demoPlayback && !g->netGame && !(common && common->IsMultiplayer()) &&
			    VorkLib::GetGameSKU() == 2) {
				kuAchievementManager::LocalUser_CompleteAchievement(ACHIEVEMENT_SECRET);
			}
			break;
		case 11:  // exit: no god mode, and the level ends when health runs low
			player->cheats &= ~CF_GODMODE;
			if (damageTic) {
				P_DamageMobj(player->mo, nullptr, nullptr, 20);
			}
			if (player->health <= 10) {
				G_ExitLevel();
			}
			break;
		default: I_Error("P_PlayerInSpecialSector: unknown special %i", sector->special);
	}
}

// --- once per tic

void P_UpdateSpecials() {
	if (g->levelTimerOn == 1) {
		g->levelTimeLeft--;
		if (g->levelTimeLeft == 0) {
			G_ExitLevel();
		}
	}

	if (g->picAnimEnd != nullptr) {
		for (const picanim_t* anim = g->picAnims; anim < g->picAnimEnd; anim++) {
			// every surface of a cycle steps together, each offset by its place in the cycle
			for (int pic = anim->firstPic; pic < anim->firstPic + anim->pictures; pic++) {
				const int frame = anim->firstPic + ((g->levelTime / anim->speed + pic) % anim->pictures);
				if (anim->isTexture) {
					g->textureTranslation[pic] = frame;
				} else {
					g->flatTranslation[pic] = frame;
				}
			}
		}
	}

	for (int i = 0; i < g->scrollingLineCount; i++) {
		line_s* line = g->scrollingLines[i];
		if (line->special == SCROLL_SPECIAL) {
			g->sideArray[line->sideNum[0]].textureOffset += FRACUNIT;
		}
	}

	for (button_t& button : g->buttonSlots) {
		if (!button.timer) {
			continue;
		}
		if (--button.timer != 0) {
			continue;
		}
		sidedef_t* side = &g->sideArray[button.line->sideNum[0]];
		switch (button.where) {
			case bw_top: side->topTexture = (int16_t)button.texture; break;
			case bw_middle: side->midTexture = (int16_t)button.texture; break;
			case bw_bottom: side->bottomTexture = (int16_t)button.texture; break;
			default: break;
		}
		S_StartSound(button.soundOrg, SFX_SWTCHN);
		button = button_t{};
	}
}

// --- level set-up

void P_SpawnSpecials() {
	g->levelTimerOn = 0;
	if (g->deathmatch && M_CheckParm("-avg")) {
		g->levelTimerOn = 1;
		g->levelTimeLeft = LEVEL_TIMER_TICS;
	}

	for (int i = 0; i < g->sectorCount; i++) {
		sector_t* sector = &g->sectorArray[i];
		switch (sector->special) {
			case 1: P_SpawnLightFlash(sector); break;
			case 2: P_SpawnStrobeFlash(sector, FASTDARK, 0); break;
			case 3: P_SpawnStrobeFlash(sector, SLOWDARK, 0); break;
			case 4:
				P_SpawnStrobeFlash(sector, FASTDARK, 0);
				sector->special = 4;  // it also hurts
				break;
			case 8: P_SpawnGlowingLight(sector); break;
			case 9: g->totalSecrets++; break;
			case 10: P_SpawnDoorCloseIn30(sector); break;
			case 12: P_SpawnStrobeFlash(sector, SLOWDARK, 1); break;
			case 13: P_SpawnStrobeFlash(sector, FASTDARK, 1); break;
			case 14: P_SpawnDoorRaiseIn5Mins(sector, i); break;
			case 17: P_SpawnFireFlicker(sector); break;
			default: break;
		}
	}

	// The list has a fixed size: walls beyond it do not scroll.
	g->scrollingLineCount = 0;
	for (int i = 0; i < g->lineCount; i++) {
		if (g->lineArray[i].special == SCROLL_SPECIAL && g->scrollingLineCount < MAXLINEANIMS) {
			g->scrollingLines[g->scrollingLineCount++] = &g->lineArray[i];
		}
	}

	memset(g->activeCeilings, 0, sizeof(g->activeCeilings));
	memset(g->activePlats, 0, sizeof(g->activePlats));
	memset(g->buttonSlots, 0, sizeof(g->buttonSlots));
}

// --- the donut

int EV_DoDonut(line_s* line) {
	int result = 0;
	int secnum = -1;
	while ((secnum = P_FindSectorFromLineTag(line, secnum)) >= 0) {
		sector_t* s1 = &g->sectorArray[secnum];
		if (s1->specialData) {
			continue;
		}
		result = 1;
		// A sector whose first line is one-sided has no ring around it to work with.
		sector_t* s2 = s1->lineCount > 0 ? getNextSector(s1->lines[0], s1) : nullptr;
		if (s2 == nullptr) {
			continue;
		}
		for (int i = 0; i < s2->lineCount; i++) {
			line_s* ringLine = s2->lines[i];
			sector_t* s3 = ringLine->backSector;
			// a line flagged two-sided without a back side has no outside floor either
			if (!(ringLine->flags & ML_TWOSIDED) || s3 == nullptr || s3 == s1) {
				continue;
			}

			floormove_t* ring = (floormove_t*)Z_Malloc(sizeof(floormove_t), ZTAG_LEVEL, nullptr);
			memset(ring, 0, sizeof(*ring));
			P_AddThinker(&ring->thinker);
			s2->specialData = ring;
			ring->thinker.function = T_MoveFloor;
			ring->type = floorDonutRaise;
			ring->crush = 0;
			ring->direction = 1;
			ring->sector = s2;
			ring->speed = FLOORSPEED / 2;
			ring->texture = s3->floorPic;
			ring->newSpecial = 0;
			ring->floorDestHeight = s3->floorHeight;

			floormove_t* hole = (floormove_t*)Z_Malloc(sizeof(floormove_t), ZTAG_LEVEL, nullptr);
			memset(hole, 0, sizeof(*hole));
			P_AddThinker(&hole->thinker);
			s1->specialData = hole;
			hole->thinker.function = T_MoveFloor;
			hole->type = floorLowerToHighest;
			hole->crush = 0;
			hole->direction = -1;
			hole->sector = s1;
			hole->speed = FLOORSPEED / 2;
			hole->floorDestHeight = s3->floorHeight;
			break;
		}
	}
	return result;
}
