// Switches: the pairs of pictures a pressed switch flips between, the buttons that pop back, and what using
// a line starts.

#include <cstring>

#include "classic/Globals.h"
#include "classic/g_game.h"
#include "classic/i_system.h"
#include "classic/p_movers.h"
#include "classic/p_specials.h"
#include "classic/r_data.h"
#include "classic/s_sound.h"

namespace {

const int SFX_SWTCHN = 23;
const int SFX_SWTCHX = 24;

struct switchlist_t {
	char name1[9];  // off
	char name2[9];  // on
	int16_t group;  // 1 both games, 2 the first game's full release and the second game, 3 the second game
};

const switchlist_t alphSwitchList[] = {
    {"SW1BRCOM", "SW2BRCOM", 1}, {"SW1BRN1", "SW2BRN1", 1},   {"SW1BRN2", "SW2BRN2", 1},
    {"SW1BRNGN", "SW2BRNGN", 1}, {"SW1BROWN", "SW2BROWN", 1}, {"SW1COMM", "SW2COMM", 1},
    {"SW1COMP", "SW2COMP", 1},   {"SW1DIRT", "SW2DIRT", 1},   {"SW1EXIT", "SW2EXIT", 1},
    {"SW1GRAY", "SW2GRAY", 1},   {"SW1GRAY1", "SW2GRAY1", 1}, {"SW1METAL", "SW2METAL", 1},
    {"SW1PIPE", "SW2PIPE", 1},   {"SW1SLAD", "SW2SLAD", 1},   {"SW1STARG", "SW2STARG", 1},
    {"SW1STON1", "SW2STON1", 1}, {"SW1STON2", "SW2STON2", 1}, {"SW1STONE", "SW2STONE", 1},
    {"SW1STRTN", "SW2STRTN", 1},

    {"SW1BLUE", "SW2BLUE", 2},   {"SW1CMT", "SW2CMT", 2},     {"SW1GARG", "SW2GARG", 2},
    {"SW1GSTON", "SW2GSTON", 2}, {"SW1HOT", "SW2HOT", 2},     {"SW1LION", "SW2LION", 2},
    {"SW1SATYR", "SW2SATYR", 2}, {"SW1SKIN", "SW2SKIN", 2},   {"SW1VINE", "SW2VINE", 2},
    {"SW1WOOD", "SW2WOOD", 2},

    {"SW1PANEL", "SW2PANEL", 3}, {"SW1ROCK", "SW2ROCK", 3},   {"SW1MET2", "SW2MET2", 3},
    {"SW1WDMET", "SW2WDMET", 3}, {"SW1BRIK", "SW2BRIK", 3},   {"SW1MOD1", "SW2MOD1", 3},
    {"SW1ZIM", "SW2ZIM", 3},     {"SW1STON6", "SW2STON6", 3}, {"SW1TEK", "SW2TEK", 3},
    {"SW1MARB", "SW2MARB", 3},   {"SW1SKULL", "SW2SKULL", 3},

    {"", "", 0},
};

bool ExitAllowed() {
	return !g->deathmatch && g->gameAction != ga_completed;
}

}  // namespace

void P_InitSwitchList() {
	int groups = 1;
	if (g->gameMode == GM_COMMERCIAL) {
		groups = 3;
	} else if (g->gameMode == GM_REGISTERED || g->gameMode == GM_RETAIL) {
		groups = 2;
	}
	int count = 0;
	for (int i = 0; alphSwitchList[i].group != 0; i++) {
		const switchlist_t& row = alphSwitchList[i];
		if (row.group > groups) {
			continue;
		}
		// a data file without both pictures of a pair simply has no such switch
		const int off = R_CheckTextureNumForName(row.name1);
		const int on = R_CheckTextureNumForName(row.name2);
		if (off == -1 || on == -1) {
			I_Printf("P_InitSwitchList: no %s or %s\n", row.name1, row.name2);
			continue;
		}
		g->switchTextures[count++] = off;
		g->switchTextures[count++] = on;
	}
	g->switchCount = count / 2;
	g->switchTextures[count] = -1;
}

void P_StartButton(line_s* line, int where, int texture, int time) {
	for (const button_t& button : g->buttonSlots) {
		if (button.timer && button.line == line) {
			return;
		}
	}
	for (button_t& button : g->buttonSlots) {
		if (!button.timer) {
			button.line = line;
			button.where = where;
			button.texture = texture;
			button.timer = time;
			button.soundOrg = &line->frontSector->soundOrg;
			return;
		}
	}
	I_Error("P_StartButton: no button slots left!");
}

void P_ChangeSwitchTexture(line_s* line, int useAgain) {
	const int sound = line->special == 11 ? SFX_SWTCHX : SFX_SWTCHN;
	if (!useAgain) {
		line->special = 0;
	}
	sidedef_t* side = &g->sideArray[line->sideNum[0]];
	for (int i = 0; i < g->switchCount * 2; i++) {
		int16_t* texture = nullptr;
		int where = bw_top;
		if (g->switchTextures[i] == side->topTexture) {
			texture = &side->topTexture;
			where = bw_top;
		} else if (g->switchTextures[i] == side->midTexture) {
			texture = &side->midTexture;
			where = bw_middle;
		} else if (g->switchTextures[i] == side->bottomTexture) {
			texture = &side->bottomTexture;
			where = bw_bottom;
		} else {
			continue;
		}
		S_StartSound(&line->frontSector->soundOrg, sound);
		*texture = (int16_t)g->switchTextures[i ^ 1];
		if (useAgain) {
			P_StartButton(line, where, g->switchTextures[i], BUTTONTIME);
		}
		return;
	}
}

int P_UseSpecialLine(mobj_t* thing, line_s* line, int side) {
	if (side) {
		return line->special == 124 && thing->player ? 1 : 0;
	}

	if (!thing->player) {
		// monsters open plain doors only, and never a secret one
		if (line->flags & ML_SECRET) {
			return 0;
		}
		switch (line->special) {
			case 1:
			case 32:
			case 33:
			case 34: EV_VerticalDoor(line, thing); return 1;
			default: return 0;
		}
	}

	switch (line->special) {
		// --- manual doors
		case 1:
		case 26:
		case 27:
		case 28:
		case 31:
		case 32:
		case 33:
		case 34:
		case 117:
		case 118: EV_VerticalDoor(line, thing); break;

		// --- S1: the switch flips and the line is spent when something started
		case 7:
			if (EV_BuildStairs(line, stairsBuild8)) {
				P_ChangeSwitchTexture(line, 0);
			}
			break;
		case 9:
			if (EV_DoDonut(line)) {
				P_ChangeSwitchTexture(line, 0);
			}
			break;
		case 11:
			if (ExitAllowed()) {
				P_ChangeSwitchTexture(line, 0);
				G_ExitLevel();
			}
			break;
		case 14:
			if (EV_DoPlat(line, platRaiseAndChange, 32)) {
				P_ChangeSwitchTexture(line, 0);
			}
			break;
		case 15:
			if (EV_DoPlat(line, platRaiseAndChange, 24)) {
				P_ChangeSwitchTexture(line, 0);
			}
			break;
		case 18:
			if (EV_DoFloor(line, floorRaiseToNext)) {
				P_ChangeSwitchTexture(line, 0);
			}
			break;
		case 20:
			if (EV_DoPlat(line, platRaiseToNextAndChange, 0)) {
				P_ChangeSwitchTexture(line, 0);
			}
			break;
		case 21:
			if (EV_DoPlat(line, platDownWaitUp, 0)) {
				P_ChangeSwitchTexture(line, 0);
			}
			break;
		case 23:
			if (EV_DoFloor(line, floorLowerToLowest)) {
				P_ChangeSwitchTexture(line, 0);
			}
			break;
		case 29:
			if (EV_DoDoor(line, doorRaise)) {
				P_ChangeSwitchTexture(line, 0);
			}
			break;
		case 41:
			if (EV_DoCeiling(line, ceilingLowerToFloor)) {
				P_ChangeSwitchTexture(line, 0);
			}
			break;
		case 49:
			if (EV_DoCeiling(line, ceilingCrushAndRaise)) {
				P_ChangeSwitchTexture(line, 0);
			}
			break;
		case 50:
			if (EV_DoDoor(line, doorClose)) {
				P_ChangeSwitchTexture(line, 0);
			}
			break;
		case 51:
			if (ExitAllowed()) {
				P_ChangeSwitchTexture(line, 0);
				G_SecretExitLevel();
			}
			break;
		case 55:
			if (EV_DoFloor(line, floorRaiseCrush)) {
				P_ChangeSwitchTexture(line, 0);
			}
			break;
		case 71:
			if (EV_DoFloor(line, floorTurboLower)) {
				P_ChangeSwitchTexture(line, 0);
			}
			break;
		case 101:
			if (EV_DoFloor(line, floorRaiseToCeiling)) {
				P_ChangeSwitchTexture(line, 0);
			}
			break;
		case 102:
			if (EV_DoFloor(line, floorLowerToHighest)) {
				P_ChangeSwitchTexture(line, 0);
			}
			break;
		case 103:
			if (EV_DoDoor(line, doorOpen)) {
				P_ChangeSwitchTexture(line, 0);
			}
			break;
		case 111:
			if (EV_DoDoor(line, doorBlazeRaise)) {
				P_ChangeSwitchTexture(line, 0);
			}
			break;
		case 112:
			if (EV_DoDoor(line, doorBlazeOpen)) {
				P_ChangeSwitchTexture(line, 0);
			}
			break;
		case 113:
			if (EV_DoDoor(line, doorBlazeClose)) {
				P_ChangeSwitchTexture(line, 0);
			}
			break;
		case 122:
			if (EV_DoPlat(line, platBlazeDownWaitUp, 0)) {
				P_ChangeSwitchTexture(line, 0);
			}
			break;
		case 127:
			if (EV_BuildStairs(line, stairsTurbo16)) {
				P_ChangeSwitchTexture(line, 0);
			}
			break;
		case 131:
			if (EV_DoFloor(line, floorTurboRaiseToNext)) {
				P_ChangeSwitchTexture(line, 0);
			}
			break;
		case 133:
		case 135:
		case 137:
			if (EV_DoLockedDoor(line, doorBlazeOpen, thing)) {
				P_ChangeSwitchTexture(line, 0);
			}
			break;
		case 140:
			if (EV_DoFloor(line, floorRaise512)) {
				P_ChangeSwitchTexture(line, 0);
			}
			break;

		// --- SR: the switch flips and pops back when something started
		case 42:
			if (EV_DoDoor(line, doorClose)) {
				P_ChangeSwitchTexture(line, 1);
			}
			break;
		case 43:
			if (EV_DoCeiling(line, ceilingLowerToFloor)) {
				P_ChangeSwitchTexture(line, 1);
			}
			break;
		case 45:
			if (EV_DoFloor(line, floorLowerToHighest)) {
				P_ChangeSwitchTexture(line, 1);
			}
			break;
		case 60:
			if (EV_DoFloor(line, floorLowerToLowest)) {
				P_ChangeSwitchTexture(line, 1);
			}
			break;
		case 61:
			if (EV_DoDoor(line, doorOpen)) {
				P_ChangeSwitchTexture(line, 1);
			}
			break;
		case 62:
			if (EV_DoPlat(line, platDownWaitUp, 0)) {
				P_ChangeSwitchTexture(line, 1);
			}
			break;
		case 63:
			if (EV_DoDoor(line, doorRaise)) {
				P_ChangeSwitchTexture(line, 1);
			}
			break;
		case 64:
			if (EV_DoFloor(line, floorRaiseToCeiling)) {
				P_ChangeSwitchTexture(line, 1);
			}
			break;
		case 65:
			if (EV_DoFloor(line, floorRaiseCrush)) {
				P_ChangeSwitchTexture(line, 1);
			}
			break;
		case 66:
			if (EV_DoPlat(line, platRaiseAndChange, 24)) {
				P_ChangeSwitchTexture(line, 1);
			}
			break;
		case 67:
			if (EV_DoPlat(line, platRaiseAndChange, 32)) {
				P_ChangeSwitchTexture(line, 1);
			}
			break;
		case 68:
			if (EV_DoPlat(line, platRaiseToNextAndChange, 0)) {
				P_ChangeSwitchTexture(line, 1);
			}
			break;
		case 69:
			if (EV_DoFloor(line, floorRaiseToNext)) {
				P_ChangeSwitchTexture(line, 1);
			}
			break;
		case 70:
			if (EV_DoFloor(line, floorTurboLower)) {
				P_ChangeSwitchTexture(line, 1);
			}
			break;
		case 99:
		case 134:
		case 136:
			if (EV_DoLockedDoor(line, doorBlazeOpen, thing)) {
				P_ChangeSwitchTexture(line, 1);
			}
			break;
		case 114:
			if (EV_DoDoor(line, doorBlazeRaise)) {
				P_ChangeSwitchTexture(line, 1);
			}
			break;
		case 115:
			if (EV_DoDoor(line, doorBlazeOpen)) {
				P_ChangeSwitchTexture(line, 1);
			}
			break;
		case 116:
			if (EV_DoDoor(line, doorBlazeClose)) {
				P_ChangeSwitchTexture(line, 1);
			}
			break;
		case 123:
			if (EV_DoPlat(line, platBlazeDownWaitUp, 0)) {
				P_ChangeSwitchTexture(line, 1);
			}
			break;
		case 132:
			if (EV_DoFloor(line, floorTurboRaiseToNext)) {
				P_ChangeSwitchTexture(line, 1);
			}
			break;
		case 138:  // the lights switch flips even when nothing changed
			EV_LightTurnOn(line, 255);
			P_ChangeSwitchTexture(line, 1);
			break;
		case 139:
			EV_LightTurnOn(line, 35);
			P_ChangeSwitchTexture(line, 1);
			break;
		default: break;
	}
	return 1;
}
