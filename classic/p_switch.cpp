// Switches: the pairs of pictures a pressed switch flips between, and the buttons that pop back.

#include <cstring>

#include "classic/Globals.h"
#include "classic/i_system.h"
#include "classic/p_specials.h"
#include "classic/r_data.h"
#include "classic/s_sound.h"

namespace {

// Sound numbers handed to S_StartSound when a switch flips; P_ChangeSwitchTexture picks between
// them by the line's special.
const int SFX_SWTCHN = 23;
const int SFX_SWTCHX = 24;

struct switchlist_t {
	char name1[9];  // off
	char name2[9];  // on
	int16_t group;  // 1 both games, 2 the first game's full release and the second game, 3 the second game
};

const switchlist_t alphSwitchList[] = {
    {"SW1BRCOM", "SW2BRCOM", 1},
    {"SW1BRN1", "SW2BRN1", 1},
    {"SW1BRN2", "SW2BRN2", 1},
    {"SW1BRNGN", "SW2BRNGN", 1},
    {"SW1BROWN", "SW2BROWN", 1},
    {"SW1COMM", "SW2COMM", 1},
    {"SW1COMP", "SW2COMP", 1},
    {"SW1DIRT", "SW2DIRT", 1},
    {"SW1EXIT", "SW2EXIT", 1},
    {"SW1GRAY", "SW2GRAY", 1},
    {"SW1GRAY1", "SW2GRAY1", 1},
    {"SW1METAL", "SW2METAL", 1},
    {"SW1PIPE", "SW2PIPE", 1},
    {"SW1SLAD", "SW2SLAD", 1},
    {"SW1STARG", "SW2STARG", 1},
    {"SW1STON1", "SW2STON1", 1},
    {"SW1STON2", "SW2STON2", 1},
    {"SW1STONE", "SW2STONE", 1},
    {"SW1STRTN", "SW2STRTN", 1},

    {"SW1BLUE", "SW2BLUE", 2},
    {"SW1CMT", "SW2CMT", 2},
    {"SW1GARG", "SW2GARG", 2},
    {"SW1GSTON", "SW2GSTON", 2},
    {"SW1HOT", "SW2HOT", 2},
    {"SW1LION", "SW2LION", 2},
    {"SW1SATYR", "SW2SATYR", 2},
    {"SW1SKIN", "SW2SKIN", 2},
    {"SW1VINE", "SW2VINE", 2},
    {"SW1WOOD", "SW2WOOD", 2},

    {"SW1PANEL", "SW2PANEL", 3},
    {"SW1ROCK", "SW2ROCK", 3},
    {"SW1MET2", "SW2MET2", 3},
    {"SW1WDMET", "SW2WDMET", 3},
    {"SW1BRIK", "SW2BRIK", 3},
    {"SW1MOD1", "SW2MOD1", 3},
    {"SW1ZIM", "SW2ZIM", 3},
    {"SW1STON6", "SW2STON6", 3},
    {"SW1TEK", "SW2TEK", 3},
    {"SW1MARB", "SW2MARB", 3},
    {"SW1SKULL", "SW2SKULL", 3},

    {"", "", 0},
};

}  // namespace

// Fills switchTextures as off, on, off, on and a closing -1, so an off picture sits at an even
// index and its partner right after it. P_ChangeSwitchTexture relies on this pairing: both numbers
// of a pair go in or neither does. The textures must be loaded first, because the names are looked
// up among them.
void P_InitSwitchList() {
	int groups = 1;
	if (g->gameMode == GM_COMMERCIAL) {
		groups = 3;
	} else if (g->gameMode == GM_REGISTERED || g->gameMode == GM_RETAIL) {
		groups = 2;
	}
	int count = 0;
	// The row with group 0 ends the table. A higher game group takes in the lower ones too: with
	// groups at 2, rows of group 1 and 2 pass and those of group 3 are skipped.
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
		// A second press while the line waits must not take another slot. The wall then shows the
		// pressed picture, and a second button would put that one back.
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
	// Chosen before the special is cleared below; a one-shot line would otherwise fail the test
	// for 11.
	const int sound = line->special == 11 ? SFX_SWTCHX : SFX_SWTCHN;
	if (!useAgain) {
		line->special = 0;
	}
	sidedef_t* side = &g->sideArray[line->sideNum[0]];
	// The first list entry found on the side decides, and one picture flips per call.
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
		// i ^ 1 is the other half of the pair: 6 gives 7 and 7 gives 6, so a switch flips both
		// ways.
		S_StartSound(&line->frontSector->soundOrg, sound);
		*texture = (int16_t)g->switchTextures[i ^ 1];
		if (useAgain) {
			// The side already holds the new picture, so the one to restore comes from the list.
			P_StartButton(line, where, g->switchTextures[i], BUTTONTIME);
		}
		return;
	}
}
