/*
 * Runs the end-of-chapter sequence as three stages held in finaleStage: 0 types the story text, 1
 * shows an end picture and 2 plays the cast call. F_StartFinale picks text, floor and music,
 * F_Ticker advances finaleCount and changes the stage, and F_Drawer draws whatever the stage and
 * count call for. In game mode 2 a button leads from the text to the next map or the cast; in the
 * other modes the text gives way to the picture by itself. The text and floor pointers are shared
 * by the whole process, while counters and stage live in g.
 */
#include "classic/f_finale.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "classic/Globals.h"
#include "classic/VorkLib.h"
#include "classic/g_game.h"
#include "classic/info.h"
#include "classic/r_things.h"
#include "classic/s_sound.h"
#include "classic/v_video.h"
#include "classic/w_wad.h"
#include "classic/wi_stuff.h"
#include "classic/z_zone.h"
#include "framework/Common.h"

const char* finaletext;
const char* finaleflat;

namespace {

// Tics per typed character; TEXTWAIT is the pause in tics once the full text is out.
const int TEXTSPEED = 3;
const int TEXTWAIT = 250;
const int FLATSIZE = 64 * 64;

const int mus_victor = 31;
const int mus_bunny = 30;
const int mus_evil = 63;
const int mus_read_m = 65;

// Sounds of the states a cast member steps into.
struct castsound_t {
	int state;
	int sound;
};
// Keyed by row number in the states table, so renumbering states means changing this table too.
// F_CastTicker plays a sound when a member steps into a listed state through nextState.
const castsound_t castSounds[] = {
    {154, 4},  {185, 1}, {218, 2}, {256, 54}, {336, 56}, {338, 53}, {340, 107}, {377, 16}, {380, 16},
    {383, 16}, {417, 2}, {418, 2}, {419, 2},  {454, 55}, {486, 52}, {505, 16},  {538, 16}, {567, 16},
    {590, 51}, {616, 2}, {617, 2}, {648, 8},  {685, 14}, {687, 14}, {689, 14},  {710, 51},
};

struct finaleentry_t {
	int map;
	const char* const* text;
	const char* flat;
};

// Follows castNum at the moment of the call, so castNum must be set before anything is read
// through it.
const mobjkind_t& CastKind() {
	return mobjinfo[castorder[g->castNum].type];
}

// A number outside the table yields row 0, so callers get a valid row and never a null pointer.
statedef_t* StateRow(int n) {
	return n > 0 && n < NUMSTATES ? &g->states[n] : &g->states[0];
}

int StateNumber(const statedef_t* s) {
	return (int)(s - g->states);
}

// The last map of the current mission, where a button starts the cast call.
bool LastMapOfMission() {
	switch (g->gameMission) {
		case 4:
			return g->gameMap == 21;
		case 5:
			return g->gameMap == 8;
		default:
			return g->gameMap == 30;
	}
}

// Lower case maps to capitals. For -1 the callers leave a gap of 4 pixels instead of drawing.
int GlyphIndex(int c) {
	c = toupper(c) - HU_FONTSTART;
	return c >= 0 && c < HU_FONTSIZE - 1 ? c : -1;
}

// A whole-screen picture at (0, 0), or nothing when the data set lacks it.
void DrawPage(const char* name) {
	const patch_t* page = V_CacheDecoration(name, ZTAG_CACHE);
	if (page != nullptr) {
		V_DrawPatch(0, 0, 0, page);
	}
}

}  // namespace

void F_StartFinale() {
	g->gameAction = ga_nothing;
	g->gameState = GS_FINALE;
	g->viewActive = 0;
	g->automapActive = 0;
	if (!common->IsMultiplayer()) {
		LocalCalculateAchievements();
	}
	if (g->gameMode == 0 || g->gameMode == 1 || g->gameMode == 3) {
		S_ChangeMusic(mus_victor, 1);
		// Holds the addresses of the text pointers, which are defined in another source file, and
		// reads them at the lookup.
		static const char* const* const texts[4] = {&e1text, &e2text, &e3text, &e4text};
		static const char* const flats[4] = {"FLOOR4_8", "SFLR6_1", "MFLR8_4", "MFLR8_3"};
		if (g->gameEpisode >= 1 && g->gameEpisode <= 4) {
			finaletext = *texts[g->gameEpisode - 1];
			finaleflat = flats[g->gameEpisode - 1];
		}
	} else if (g->gameMode == 2) {
		S_ChangeMusic(mus_read_m, 1);
		// Maps 15 and 31 have texts of their own besides the four story maps. Missions 4 and 5 are
		// handled apart, with one text each.
		static const finaleentry_t second[] = {{6, &c1text, "SLIME16"},  {11, &c2text, "RROCK14"},
		                                       {20, &c3text, "RROCK07"}, {30, &c4text, "RROCK17"},
		                                       {15, &c5text, "RROCK13"}, {31, &c6text, "RROCK19"}};
		if (g->gameMission == 4) {
			if (g->gameMap == 21) {
				finaletext = c8Text;
				finaleflat = "SLIME16";
			}
		} else if (g->gameMission == 5) {
			if (g->gameMap == 8) {
				finaletext = c7text;
				finaleflat = "SLIME16";
			}
		} else {
			for (const finaleentry_t& e : second) {
				if (e.map == g->gameMap) {
					finaletext = *e.text;
					finaleflat = e.flat;
				}
			}
		}
	} else {
		S_ChangeMusic(mus_read_m, 1);
		finaletext = c1text;
		finaleflat = "F_SKY1";
	}
	g->finaleStage = 0;
	g->finaleCount = 0;
}

int F_Responder(event_t* ev) {
	// Text and pictures leave events alone; skipping the text goes through the players' tic
	// commands in F_Ticker.
	if (g->finaleStage == 2) {
		return F_CastResponder(ev);
	}
	return 0;
}

void F_Ticker() {
	// The wait of 50 tics keeps a button still held from the level from skipping the text at once.
	if (g->gameMode == 2 && g->finaleCount > 50) {
		int i = 0;
		while (i < MAXPLAYERS && !g->players[i].cmd.buttons) {
			i++;
		}
		if (i < MAXPLAYERS) {
			if (LastMapOfMission()) {
				// Without this check a button pressed during the cast would restart it from the
				// first member.
				if (g->finaleStage != 2) {
					F_StartCast();
				}
			} else {
				g->gameAction = ga_worlddone;
			}
		}
	}
	g->finaleCount++;
	if (g->finaleStage == 2) {
		F_CastTicker();
		return;
	}
	// In this mode the text stays up until some player presses a button; the timed change below is
	// for the others.
	if (g->gameMode == 2) {
		return;
	}
	const int length = finaletext != nullptr ? (int)strlen(finaletext) : 0;
	// A text of 400 characters holds until the count passes 400 * 3 + 250 = 1450.
	if (g->finaleStage == 0 && g->finaleCount > length * TEXTSPEED + TEXTWAIT) {
		g->finaleCount = 0;
		g->finaleStage = 1;
		// No state has this number, so D_Display wipes to the picture although gameState stays
		// GS_FINALE.
		g->wipeGameState = -1;
		if (g->gameEpisode == 3) {
			S_StartMusic(mus_bunny);
		}
	}
}

void F_TextWrite() {
	if (g->finaleCount == 60) {
		VorkLib::ShowXToContinue(true);
	}
	// The floor, one screen pixel per floor pixel. A missing or short floor leaves the screen black.
	const int lump = finaleflat != nullptr ? W_CheckNumForName(finaleflat) : -1;
	const byte* flat = nullptr;
	if (lump >= 0 && W_LumpLength(lump) >= FLATSIZE) {
		flat = (const byte*)W_CacheLumpNum(lump, ZTAG_CACHE);
	} else if (finaleflat != nullptr) {
		V_CacheDecoration(finaleflat, ZTAG_CACHE);  // warns once
	}
	byte* dest = g->screenPtrs[0];
	for (int y = 0; y < SCREENHEIGHT; y++) {
		// The floor is copied in runs of 64 bytes and dest is not reset per row, so SCREENWIDTH
		// must be a multiple of 64.
		for (int x = 0; x < SCREENWIDTH / 64; x++) {
			if (flat != nullptr) {
				memcpy(dest, flat + (y & 63) * 64, 64);
			} else {
				memset(dest, 0, 64);
			}
			dest += 64;
		}
	}
	V_MarkRect(0, 0, SCREENWIDTH, SCREENHEIGHT);

	// Typing starts after a short delay: count 13 shows the first character, count 310 the first
	// 100. Line breaks and gaps use up their turn as well.
	int count = (g->finaleCount - 10) / TEXTSPEED;
	if (count < 1 || finaletext == nullptr) {
		return;
	}
	int cx = 10;
	int cy = 10;
	for (const char* ch = finaletext; count > 0 && *ch != 0; count--, ch++) {
		const int c = (unsigned char)*ch;
		if (c == '\n') {
			cx = 10;
			cy += 11;
			continue;
		}
		const int glyph = GlyphIndex(c);
		if (glyph < 0 || g->huFont[glyph] == nullptr) {
			cx += 4;
			continue;
		}
		const int w = g->huFont[glyph]->width;
		// A glyph that would cross the right edge ends the drawing of the whole text, not just of
		// its row, since nothing wraps here.
		if (cx + w > DESIGNWIDTH) {
			break;
		}
		V_DrawPatch(cx, cy, 0, g->huFont[glyph]);
		cx += w;
	}
}

void F_StartCast() {
	g->wipeGameState = -1;
	g->castNum = 0;
	// Depends on castNum having been set to 0 just above.
	g->castState = StateRow(CastKind().seeState);
	g->castTics = g->castState->tics;
	g->finaleStage = 2;
	g->castDeath = 0;
	g->castFrames = 0;
	g->castOnMelee = 0;
	g->castAttacking = 0;
	S_ChangeMusic(mus_evil, 1);
	// finaleCount rises by one per tic, so F_CastTicker's equality test meets this value exactly
	// once.
	g->castPromptTic = g->finaleCount + 50;
}

void F_CastTicker() {
	if (g->finaleCount == g->castPromptTic) {
		VorkLib::ShowXToContinue(true);
	}
	if (--g->castTics > 0) {
		return;
	}
	bool stopAttack = false;
	// Tics of -1 mark a state that holds forever and a nextState of 0 marks the end of a chain;
	// both bring on the next member, which is how a death finishes.
	if (g->castState->tics == -1 || g->castState->nextState == 0) {
		// The member's sequence is over: the next one comes on.
		g->castNum++;
		g->castDeath = 0;
		if (castorder[g->castNum].name == nullptr) {
			g->castNum = 0;
		}
		if (CastKind().seeSound) {
			S_StartSound(nullptr, CastKind().seeSound);
		}
		g->castState = StateRow(CastKind().seeState);
		g->castFrames = 0;
	} else {
		// State 154 is not followed to its nextState; the member returns to its seeState.
		if (StateNumber(g->castState) == 154) {
			stopAttack = true;
		} else {
			const int next = g->castState->nextState;
			g->castState = StateRow(next);
			g->castFrames++;
			for (const castsound_t& s : castSounds) {
				if (s.state == next) {
					S_StartSound(nullptr, s.sound);
					break;
				}
			}
		}
		if (!stopAttack) {
			// After 12 steps the member attacks. castOnMelee flips each time, so melee and missile
			// take turns, and a member that has just one of them uses it both times.
			if (g->castFrames == 12) {
				g->castAttacking = 1;
				int state = g->castOnMelee ? CastKind().meleeState : CastKind().missileState;
				if (state == 0) {
					state = g->castOnMelee ? CastKind().missileState : CastKind().meleeState;
				}
				g->castOnMelee ^= 1;
				g->castState = StateRow(state);
			}
			// The attack ends 12 steps later, at count 24, or sooner if its chain comes back to
			// seeState.
			if (g->castAttacking && (g->castFrames == 24 || g->castState == StateRow(CastKind().seeState))) {
				stopAttack = true;
			}
		}
		if (stopAttack) {
			g->castAttacking = 0;
			g->castFrames = 0;
			g->castState = StateRow(CastKind().seeState);
		}
	}
	g->castTics = g->castState->tics;
	// A state that would hold forever is shown for 15 tics, after which the check above moves on
	// to the next member.
	if (g->castTics == -1) {
		g->castTics = 15;
	}
}

int F_CastResponder(event_t* ev) {
	if (ev->type != evKeyDown) {
		return 0;
	}
	// A dying member still uses up key presses, but they do not restart its death.
	if (g->castDeath) {
		return 1;
	}
	g->castDeath = 1;
	g->castState = StateRow(CastKind().deathState);
	g->castTics = g->castState->tics;
	g->castFrames = 0;
	g->castAttacking = 0;
	if (CastKind().deathSound) {
		S_StartSound(nullptr, CastKind().deathSound);
	}
	return 1;
}

void F_CastPrint(const char* text) {
	int width = 0;
	for (const char* ch = text; *ch != 0; ch++) {
		const int glyph = GlyphIndex((unsigned char)*ch);
		width += glyph >= 0 && g->huFont[glyph] != nullptr ? g->huFont[glyph]->width : 4;
	}
	// Centres on column 160: a width of 100 starts at 110. Both loops must count gaps and glyphs
	// alike or the caption drifts.
	int cx = 160 - width / 2;
	for (const char* ch = text; *ch != 0; ch++) {
		const int glyph = GlyphIndex((unsigned char)*ch);
		if (glyph < 0 || g->huFont[glyph] == nullptr) {
			cx += 4;
			continue;
		}
		V_DrawPatch(cx, 180, 0, g->huFont[glyph]);
		cx += g->huFont[glyph]->width;
	}
}

void F_CastDrawer() {
	DrawPage("BOSSBACK");
	F_CastPrint(castorder[g->castNum].name);
	// A sprite without this frame (a data set may define fewer) shows no picture.
	const int sprite = g->castState->sprite;
	if (g->spriteDefs == nullptr || sprite < 0 || sprite >= g->spriteDefCount) {
		return;
	}
	const spritedef_t& def = g->spriteDefs[sprite];
	// The low 15 bits are the frame number; the bits above are not part of it.
	const int frame = g->castState->frame & 0x7fff;
	if (def.spriteFrames == nullptr || frame >= def.numFrames) {
		R_MissingSpriteFrame(sprite, frame);
		return;
	}
	const spriteframe_t& f = def.spriteFrames[frame];
	// Entry 0 is the single rotation used here, and its lump number is relative to the first
	// sprite lump.
	const int lump = g->firstSpriteLump + f.lump[0];
	if (f.lump[0] < 0 || lump >= W_NumLumps()) {
		return;
	}
	const patch_t* patch = (const patch_t*)W_CacheLumpNum(lump, ZTAG_CACHE);
	if (f.flip[0]) {
		V_DrawPatchFlipped(160, 170, 0, patch);
	} else {
		V_DrawPatch(160, 170, 0, patch);
	}
}

void F_DrawPatchCol(int x, const patch_t* patch, int col) {
	// Posts are read only inside the picture's lump and drawn only inside the screen.
	const int size = W_CachedLumpLength(patch);
	const byte* base = (const byte*)patch;
	// The size test comes first because patch->width may be read only if the header is there. The
	// last test makes sure that the column's 4-byte offset lies inside the lump.
	if (size < PATCH_HEADER || x < 0 || x >= DESIGNWIDTH || col < 0 || col >= patch->width ||
	    PATCH_HEADER + 4 * (col + 1) > size) {
		return;
	}
	int offset = V_ReadLong(base + PATCH_HEADER + 4 * col);
	while (offset >= 0 && offset < size && base[offset] != POST_END) {
		if (offset + 3 > size) {
			return;
		}
		// A post is a top row, a length, one padding byte, the pixels and another padding byte.
		// The pixels therefore start at +3, and a post of 8 pixels is 12 bytes long.
		const int top = base[offset];
		const int length = base[offset + 1];
		const byte* source = base + offset + 3;
		if (offset + 3 + length > size) {
			return;
		}
		for (int k = 0; k < length; k++) {
			const int row = (top + k) * DESIGNSCALE;
			if (row + DESIGNSCALE > SCREENHEIGHT) {
				break;
			}
			for (int r = 0; r < DESIGNSCALE; r++) {
				memset(g->screenPtrs[0] + (row + r) * SCREENWIDTH + x * DESIGNSCALE, source[k], DESIGNSCALE);
			}
		}
		offset += length + 4;
	}
}

void F_BunnyScroll() {
	const patch_t* p1 = V_CacheDecoration("PFUB2", ZTAG_LEVEL);
	const patch_t* p2 = V_CacheDecoration("PFUB1", ZTAG_LEVEL);
	V_MarkRect(0, 0, SCREENWIDTH, SCREENHEIGHT);
	// Moves one column every two tics, from 320 at count 230 to 0 at count 870. At count 430 it is
	// 220, so columns 220 to 319 of PFUB2 fill the left 100 columns and PFUB1 the rest.
	int scrolled = 320 - (g->finaleCount - 230) / 2;
	if (scrolled > 320) {
		scrolled = 320;
	}
	if (scrolled < 0) {
		scrolled = 0;
	}
	for (int x = 0; x < DESIGNWIDTH; x++) {
		const int c = x + scrolled;
		if (c < 320) {
			if (p1 != nullptr) {
				F_DrawPatchCol(x, p1, c);
			}
		} else if (p2 != nullptr) {
			F_DrawPatchCol(x, p2, c - 320);
		}
	}
	if (g->finaleCount < 1130) {
		return;
	}
	if (g->finaleCount < 1180) {
		const patch_t* end0 = V_CacheDecoration("END0", ZTAG_CACHE);
		if (end0 != nullptr) {
			V_DrawPatch(108, 68, 0, end0);
		}
		// Cleared before the animation so that the stage comparison below starts from zero.
		g->endStage = 0;
		return;
	}
	// A new picture every 5 tics: count 1185 gives stage 1, and from 1210 on it stays at 6.
	int stage = (g->finaleCount - 1180) / 5;
	if (stage > 6) {
		stage = 6;
	}
	// Several draws can fall in one stage; remembering it in endStage keeps the shot from sounding
	// at each of them.
	if (stage > g->endStage) {
		S_StartSound(nullptr, sfx_pistol);
		g->endStage = stage;
	}
	char name[14];
	snprintf(name, sizeof(name), "END%i", stage);
	const patch_t* end = V_CacheDecoration(name, ZTAG_CACHE);
	if (end != nullptr) {
		V_DrawPatch(108, 68, 0, end);
	}
}

void F_Drawer() {
	if (g->finaleStage == 2) {
		F_CastDrawer();
		return;
	}
	if (g->finaleStage == 0) {
		F_TextWrite();
		return;
	}
	// Reached in stage 1, which F_Ticker sets outside game mode 2.
	switch (g->gameEpisode) {
		case 1:
			DrawPage(g->gameMode == 3 ? "CREDIT" : "HELP2");
			break;
		case 2:
			DrawPage("VICTORY2");
			break;
		case 3:
			F_BunnyScroll();
			break;
		case 4:
			DrawPage("ENDPIC");
			break;
	}
}
