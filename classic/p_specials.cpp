/*
 * Runs what the map's numbered lines and sectors do. P_SpawnSpecials starts the light and timed
 * door effects and lists the scrolling walls; P_UpdateSpecials then advances animations,
 * scrolling, pressed switches and the level timer tic by tic. Crossing, using or shooting a line
 * looks up its special in one of three tables, and RunSpecial hands the row found to the mover,
 * light, teleport or exit code. Its result tells P_UseSpecialLine whether to flip the switch.
 * P_InitPicAnims has to fill picAnims before surfaces can animate, and the lasting state sits in
 * g.
 */
#include "classic/p_specials.h"

#include <cstddef>
#include <cstdint>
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
// 42000 tics, which is twenty minutes at 35 tics a second.
const int LEVEL_TIMER_TICS = 20 * 60 * 35;
const int SCROLL_SPECIAL = 48;
const int SFX_SWTCHN = 23;

// One animation cycle, given by its last and first names, in that order. Nine characters hold an
// eight-letter name and its terminator. The speed is the number of tics each frame stays up.
struct animdef_t {
	int isTexture;
	char endName[9];
	char startName[9];
	int speed;
};

// The row with isTexture -1 ends the loop in P_InitPicAnims, so it must stay last; new cycles go
// above it.
const animdef_t animdefs[] = {
    {0, "NUKAGE3", "NUKAGE1", 8},
    {0, "FWATER4", "FWATER1", 8},
    {0, "SWATER4", "SWATER1", 8},
    {0, "LAVA4", "LAVA1", 8},
    {0, "BLOOD3", "BLOOD1", 8},
    {0, "RROCK08", "RROCK05", 8},
    {0, "SLIME04", "SLIME01", 8},
    {0, "SLIME08", "SLIME05", 8},
    {0, "SLIME12", "SLIME09", 8},
    {1, "BLODGR4", "BLODGR1", 8},
    {1, "SLADRIP3", "SLADRIP1", 8},
    {1, "BLODRIP4", "BLODRIP1", 8},
    {1, "FIREWALL", "FIREWALA", 8},
    {1, "GSTFONT3", "GSTFONT1", 8},
    {1, "FIRELAVA", "FIRELAV3", 8},
    {1, "FIREMAG3", "FIREMAG1", 8},
    {1, "FIREBLU2", "FIREBLU1", 8},
    {1, "ROCKRED3", "ROCKRED1", 8},
    {1, "BFALL4", "BFALL1", 8},
    {1, "SFALL4", "SFALL1", 8},
    {1, "WFALL4", "WFALL1", 8},
    {1, "DBRAIN4", "DBRAIN1", 8},
    {-1, "", "", 0},
};

}  // namespace

// --- animated flats and textures

void P_InitPicAnims() {
	// Filling restarts from the first slot, so a second call rebuilds the list instead of adding
	// to it.
	g->picAnimEnd = g->picAnims;
	for (int i = 0; animdefs[i].isTexture != -1; i++) {
		const animdef_t& def = animdefs[i];
		if (g->picAnimEnd == g->picAnims + MAXANIMS) {
			break;
		}
		picanim_t* anim = g->picAnimEnd;
		if (def.isTexture) {
			// The start name is probed first because a cycle may be absent from the loaded data.
			// Skipping leaves picAnimEnd where it is, so the next cycle found takes this same
			// slot.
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
		// Both ends count: first 50 and last 52 make 3 pictures. The cycle is taken to be every
		// number between them, so the pictures have to lie next to each other and in order.
		anim->pictures = anim->lastPic - anim->firstPic + 1;
		// This also catches an end that comes before its start, where the count is zero or
		// negative, and keeps the modulo in P_UpdateSpecials from dividing by zero.
		if (anim->pictures < 2) {
			I_Error("P_InitPicAnims: bad cycle from %s to %s", def.startName, def.endName);
		}
		anim->speed = def.speed;
		g->picAnimEnd++;
	}
}

// --- the line special tables

namespace {

// How a line special is set off and how often: walk over once (W1), repeatably (WR) or always without being
// spent (W); a switch once (S1) or repeatably (SR); a manual door (M); a gunshot once (G1) or repeatably (GR).
enum trigger_e : uint8_t { TR_W1, TR_WR, TR_W, TR_S1, TR_SR, TR_M, TR_G1, TR_GR };
// Who may set it off.
enum who_e : uint8_t { BY_PLAYERS, BY_MONSTERS_TOO, BY_MONSTERS_ONLY };
// What it starts; kind is the mover kind or the light level.
enum action_e : uint8_t {
	ACT_DOOR,
	ACT_LOCKED_DOOR,
	ACT_FLOOR,
	ACT_STAIRS,
	ACT_DONUT,
	ACT_CEILING,
	ACT_CEILING_AND_FLOOR,
	ACT_PLAT,
	ACT_STOP_PLAT,
	ACT_STOP_CRUSHER,
	ACT_LIGHT,
	ACT_LIGHTS_OFF,
	ACT_STROBE,
	ACT_TELEPORT,
	ACT_EXIT,
	ACT_SECRET_EXIT
};

// One row of a trigger table. The meaning of kind depends on action: a door, floor, stair, ceiling
// or lift kind, or a light level. Only ACT_PLAT passes amount on; actions that need neither hold 0
// in both.
struct lineSpecial_t {
	int16_t special;
	trigger_e trigger;
	who_e who;
	action_e action;
	int16_t kind;
	int16_t amount;  // lift rise in whole units
};

// Looked up by P_CrossSpecialLine. Of the triggers here, only TR_W1 clears the line afterwards;
// TR_WR and TR_W are treated alike. Each special should appear once, since the search stops at the
// first match.
const lineSpecial_t walkSpecials[] = {
    {2, TR_W1, BY_PLAYERS, ACT_DOOR, doorOpen, 0},
    {3, TR_W1, BY_PLAYERS, ACT_DOOR, doorClose, 0},
    {4, TR_W1, BY_MONSTERS_TOO, ACT_DOOR, doorRaise, 0},
    {5, TR_W1, BY_PLAYERS, ACT_FLOOR, floorRaiseToCeiling, 0},
    {6, TR_W1, BY_PLAYERS, ACT_CEILING, ceilingFastCrushAndRaise, 0},
    {8, TR_W1, BY_PLAYERS, ACT_STAIRS, stairsBuild8, 0},
    {10, TR_W1, BY_MONSTERS_TOO, ACT_PLAT, platDownWaitUp, 0},
    {12, TR_W1, BY_PLAYERS, ACT_LIGHT, 0, 0},
    {13, TR_W1, BY_PLAYERS, ACT_LIGHT, 255, 0},
    {16, TR_W1, BY_PLAYERS, ACT_DOOR, doorCloseWaitOpen, 0},
    {17, TR_W1, BY_PLAYERS, ACT_STROBE, 0, 0},
    {19, TR_W1, BY_PLAYERS, ACT_FLOOR, floorLowerToHighest, 0},
    {22, TR_W1, BY_PLAYERS, ACT_PLAT, platRaiseToNextAndChange, 0},
    {25, TR_W1, BY_PLAYERS, ACT_CEILING, ceilingCrushAndRaise, 0},
    {30, TR_W1, BY_PLAYERS, ACT_FLOOR, floorRaiseByTexture, 0},
    {35, TR_W1, BY_PLAYERS, ACT_LIGHT, 35, 0},
    {36, TR_W1, BY_PLAYERS, ACT_FLOOR, floorTurboLower, 0},
    {37, TR_W1, BY_PLAYERS, ACT_FLOOR, floorLowerAndChange, 0},
    {38, TR_W1, BY_PLAYERS, ACT_FLOOR, floorLowerToLowest, 0},
    {39, TR_W1, BY_MONSTERS_TOO, ACT_TELEPORT, 0, 0},
    {40, TR_W1, BY_PLAYERS, ACT_CEILING_AND_FLOOR, 0, 0},
    {44, TR_W1, BY_PLAYERS, ACT_CEILING, ceilingLowerToFloor8, 0},
    {52, TR_W, BY_PLAYERS, ACT_EXIT, 0, 0},
    {53, TR_W1, BY_PLAYERS, ACT_PLAT, platPerpetual, 0},
    {54, TR_W1, BY_PLAYERS, ACT_STOP_PLAT, 0, 0},
    {56, TR_W1, BY_PLAYERS, ACT_FLOOR, floorRaiseCrush, 0},
    {57, TR_W1, BY_PLAYERS, ACT_STOP_CRUSHER, 0, 0},
    {58, TR_W1, BY_PLAYERS, ACT_FLOOR, floorRaise24, 0},
    {59, TR_W1, BY_PLAYERS, ACT_FLOOR, floorRaise24AndChange, 0},
    {72, TR_WR, BY_PLAYERS, ACT_CEILING, ceilingLowerToFloor8, 0},
    {73, TR_WR, BY_PLAYERS, ACT_CEILING, ceilingCrushAndRaise, 0},
    {74, TR_WR, BY_PLAYERS, ACT_STOP_CRUSHER, 0, 0},
    {75, TR_WR, BY_PLAYERS, ACT_DOOR, doorClose, 0},
    {76, TR_WR, BY_PLAYERS, ACT_DOOR, doorCloseWaitOpen, 0},
    {77, TR_WR, BY_PLAYERS, ACT_CEILING, ceilingFastCrushAndRaise, 0},
    {79, TR_WR, BY_PLAYERS, ACT_LIGHT, 35, 0},
    {80, TR_WR, BY_PLAYERS, ACT_LIGHT, 0, 0},
    {81, TR_WR, BY_PLAYERS, ACT_LIGHT, 255, 0},
    {82, TR_WR, BY_PLAYERS, ACT_FLOOR, floorLowerToLowest, 0},
    {83, TR_WR, BY_PLAYERS, ACT_FLOOR, floorLowerToHighest, 0},
    {84, TR_WR, BY_PLAYERS, ACT_FLOOR, floorLowerAndChange, 0},
    {86, TR_WR, BY_PLAYERS, ACT_DOOR, doorOpen, 0},
    {87, TR_WR, BY_PLAYERS, ACT_PLAT, platPerpetual, 0},
    {88, TR_WR, BY_MONSTERS_TOO, ACT_PLAT, platDownWaitUp, 0},
    {89, TR_WR, BY_PLAYERS, ACT_STOP_PLAT, 0, 0},
    {90, TR_WR, BY_PLAYERS, ACT_DOOR, doorRaise, 0},
    {91, TR_WR, BY_PLAYERS, ACT_FLOOR, floorRaiseToCeiling, 0},
    {92, TR_WR, BY_PLAYERS, ACT_FLOOR, floorRaise24, 0},
    {93, TR_WR, BY_PLAYERS, ACT_FLOOR, floorRaise24AndChange, 0},
    {94, TR_WR, BY_PLAYERS, ACT_FLOOR, floorRaiseCrush, 0},
    {95, TR_WR, BY_PLAYERS, ACT_PLAT, platRaiseToNextAndChange, 0},
    {96, TR_WR, BY_PLAYERS, ACT_FLOOR, floorRaiseByTexture, 0},
    {97, TR_WR, BY_MONSTERS_TOO, ACT_TELEPORT, 0, 0},
    {98, TR_WR, BY_PLAYERS, ACT_FLOOR, floorTurboLower, 0},
    {100, TR_W1, BY_PLAYERS, ACT_STAIRS, stairsTurbo16, 0},
    {104, TR_W1, BY_PLAYERS, ACT_LIGHTS_OFF, 0, 0},
    {105, TR_WR, BY_PLAYERS, ACT_DOOR, doorBlazeRaise, 0},
    {106, TR_WR, BY_PLAYERS, ACT_DOOR, doorBlazeOpen, 0},
    {107, TR_WR, BY_PLAYERS, ACT_DOOR, doorBlazeClose, 0},
    {108, TR_W1, BY_PLAYERS, ACT_DOOR, doorBlazeRaise, 0},
    {109, TR_W1, BY_PLAYERS, ACT_DOOR, doorBlazeOpen, 0},
    {110, TR_W1, BY_PLAYERS, ACT_DOOR, doorBlazeClose, 0},
    {119, TR_W1, BY_PLAYERS, ACT_FLOOR, floorRaiseToNext, 0},
    {120, TR_WR, BY_PLAYERS, ACT_PLAT, platBlazeDownWaitUp, 0},
    {121, TR_W1, BY_PLAYERS, ACT_PLAT, platBlazeDownWaitUp, 0},
    {124, TR_W, BY_PLAYERS, ACT_SECRET_EXIT, 0, 0},
    {125, TR_W1, BY_MONSTERS_ONLY, ACT_TELEPORT, 0, 0},
    {126, TR_WR, BY_MONSTERS_ONLY, ACT_TELEPORT, 0, 0},
    {128, TR_WR, BY_PLAYERS, ACT_FLOOR, floorRaiseToNext, 0},
    {129, TR_WR, BY_PLAYERS, ACT_FLOOR, floorTurboRaiseToNext, 0},
    {130, TR_W1, BY_PLAYERS, ACT_FLOOR, floorTurboRaiseToNext, 0},
    {141, TR_W1, BY_PLAYERS, ACT_CEILING, ceilingSilentCrushAndRaise, 0},
};

// Manual doors (M) are not listed: EV_VerticalDoor takes them by their special.
const lineSpecial_t useSpecials[] = {
    {7, TR_S1, BY_PLAYERS, ACT_STAIRS, stairsBuild8, 0},
    {9, TR_S1, BY_PLAYERS, ACT_DONUT, 0, 0},
    {11, TR_S1, BY_PLAYERS, ACT_EXIT, 0, 0},
    {14, TR_S1, BY_PLAYERS, ACT_PLAT, platRaiseAndChange, 32},
    {15, TR_S1, BY_PLAYERS, ACT_PLAT, platRaiseAndChange, 24},
    {18, TR_S1, BY_PLAYERS, ACT_FLOOR, floorRaiseToNext, 0},
    {20, TR_S1, BY_PLAYERS, ACT_PLAT, platRaiseToNextAndChange, 0},
    {21, TR_S1, BY_PLAYERS, ACT_PLAT, platDownWaitUp, 0},
    {23, TR_S1, BY_PLAYERS, ACT_FLOOR, floorLowerToLowest, 0},
    {29, TR_S1, BY_PLAYERS, ACT_DOOR, doorRaise, 0},
    {41, TR_S1, BY_PLAYERS, ACT_CEILING, ceilingLowerToFloor, 0},
    {42, TR_SR, BY_PLAYERS, ACT_DOOR, doorClose, 0},
    {43, TR_SR, BY_PLAYERS, ACT_CEILING, ceilingLowerToFloor, 0},
    {45, TR_SR, BY_PLAYERS, ACT_FLOOR, floorLowerToHighest, 0},
    {49, TR_S1, BY_PLAYERS, ACT_CEILING, ceilingCrushAndRaise, 0},
    {50, TR_S1, BY_PLAYERS, ACT_DOOR, doorClose, 0},
    {51, TR_S1, BY_PLAYERS, ACT_SECRET_EXIT, 0, 0},
    {55, TR_S1, BY_PLAYERS, ACT_FLOOR, floorRaiseCrush, 0},
    {60, TR_SR, BY_PLAYERS, ACT_FLOOR, floorLowerToLowest, 0},
    {61, TR_SR, BY_PLAYERS, ACT_DOOR, doorOpen, 0},
    {62, TR_SR, BY_PLAYERS, ACT_PLAT, platDownWaitUp, 0},
    {63, TR_SR, BY_PLAYERS, ACT_DOOR, doorRaise, 0},
    {64, TR_SR, BY_PLAYERS, ACT_FLOOR, floorRaiseToCeiling, 0},
    {65, TR_SR, BY_PLAYERS, ACT_FLOOR, floorRaiseCrush, 0},
    {66, TR_SR, BY_PLAYERS, ACT_PLAT, platRaiseAndChange, 24},
    {67, TR_SR, BY_PLAYERS, ACT_PLAT, platRaiseAndChange, 32},
    {68, TR_SR, BY_PLAYERS, ACT_PLAT, platRaiseToNextAndChange, 0},
    {69, TR_SR, BY_PLAYERS, ACT_FLOOR, floorRaiseToNext, 0},
    {70, TR_SR, BY_PLAYERS, ACT_FLOOR, floorTurboLower, 0},
    {71, TR_S1, BY_PLAYERS, ACT_FLOOR, floorTurboLower, 0},
    {99, TR_SR, BY_PLAYERS, ACT_LOCKED_DOOR, doorBlazeOpen, 0},
    {101, TR_S1, BY_PLAYERS, ACT_FLOOR, floorRaiseToCeiling, 0},
    {102, TR_S1, BY_PLAYERS, ACT_FLOOR, floorLowerToHighest, 0},
    {103, TR_S1, BY_PLAYERS, ACT_DOOR, doorOpen, 0},
    {111, TR_S1, BY_PLAYERS, ACT_DOOR, doorBlazeRaise, 0},
    {112, TR_S1, BY_PLAYERS, ACT_DOOR, doorBlazeOpen, 0},
    {113, TR_S1, BY_PLAYERS, ACT_DOOR, doorBlazeClose, 0},
    {114, TR_SR, BY_PLAYERS, ACT_DOOR, doorBlazeRaise, 0},
    {115, TR_SR, BY_PLAYERS, ACT_DOOR, doorBlazeOpen, 0},
    {116, TR_SR, BY_PLAYERS, ACT_DOOR, doorBlazeClose, 0},
    {122, TR_S1, BY_PLAYERS, ACT_PLAT, platBlazeDownWaitUp, 0},
    {123, TR_SR, BY_PLAYERS, ACT_PLAT, platBlazeDownWaitUp, 0},
    {127, TR_S1, BY_PLAYERS, ACT_STAIRS, stairsTurbo16, 0},
    {131, TR_S1, BY_PLAYERS, ACT_FLOOR, floorTurboRaiseToNext, 0},
    {132, TR_SR, BY_PLAYERS, ACT_FLOOR, floorTurboRaiseToNext, 0},
    {133, TR_S1, BY_PLAYERS, ACT_LOCKED_DOOR, doorBlazeOpen, 0},
    {134, TR_SR, BY_PLAYERS, ACT_LOCKED_DOOR, doorBlazeOpen, 0},
    {135, TR_S1, BY_PLAYERS, ACT_LOCKED_DOOR, doorBlazeOpen, 0},
    {136, TR_SR, BY_PLAYERS, ACT_LOCKED_DOOR, doorBlazeOpen, 0},
    {137, TR_S1, BY_PLAYERS, ACT_LOCKED_DOOR, doorBlazeOpen, 0},
    {138, TR_SR, BY_PLAYERS, ACT_LIGHT, 255, 0},  // light switches count as started whatever changed
    {139, TR_SR, BY_PLAYERS, ACT_LIGHT, 35, 0},
    {140, TR_S1, BY_PLAYERS, ACT_FLOOR, floorRaise512, 0},
};

// Looked up by P_ShootSpecialLine. Special 46 is the one row that a shooter other than a player
// can set off.
const lineSpecial_t shootSpecials[] = {
    {24, TR_G1, BY_PLAYERS, ACT_FLOOR, floorRaiseToCeiling, 0},
    {46, TR_GR, BY_MONSTERS_TOO, ACT_DOOR, doorOpen, 0},
    {47, TR_G1, BY_PLAYERS, ACT_PLAT, platRaiseToNextAndChange, 0},
};

// The array size is deduced from the table, so rows can be added without keeping a count. A
// special with no row, 0 among them, gives nullptr, which each caller must test.
template <size_t N>
const lineSpecial_t* FindSpecial(const lineSpecial_t (&table)[N], int special) {
	for (const lineSpecial_t& row : table) {
		if (row.special == special) {
			return &row;
		}
	}
	return nullptr;
}

// Projectiles that never trigger a line: baron and imp balls, floater balls, rockets, plasma, QVZ shots.
bool IsInertProjectile(int type) {
	// The range test depends on the order of the type numbers: a new type placed between
	// MT_IMPBALL and MT_QVZSHOT would become inert as well.
	return type == MT_BARONMISSILE || (type >= MT_IMPBALL && type <= MT_QVZSHOT);
}

// Exits do nothing in deathmatch or while the level is already being left.
bool ExitAllowed() {
	return !g->deathmatch && g->gameAction != ga_completed;
}

// 1 when the action started something (actions that report nothing count as started).
int RunSpecial(const lineSpecial_t& row, line_s* line, int side, mobj_t* thing) {
	// kind is cast to whichever enum the action needs, so the compiler will not notice a row that
	// pairs an action with a kind from another enum. The result matters to P_UseSpecialLine; the
	// crossing and shooting paths ignore it.
	switch (row.action) {
		case ACT_DOOR:
			return EV_DoDoor(line, (vldoor_e)row.kind);
		case ACT_LOCKED_DOOR:
			return EV_DoLockedDoor(line, (vldoor_e)row.kind, thing);
		case ACT_FLOOR:
			return EV_DoFloor(line, (floor_e)row.kind);
		case ACT_STAIRS:
			return EV_BuildStairs(line, (stair_e)row.kind);
		case ACT_DONUT:
			return EV_DoDonut(line);
		case ACT_CEILING:
			return EV_DoCeiling(line, (ceiling_e)row.kind);
		case ACT_CEILING_AND_FLOOR: {
			// The ceiling result is stored first so that the floor is tried whatever the ceiling
			// did. Joining the two calls with a logical or would skip the floor once the ceiling
			// had started. Either one starting makes the result nonzero.
			const int ceiling = EV_DoCeiling(line, ceilingRaiseToHighest);
			return EV_DoFloor(line, floorLowerToLowest) | ceiling;
		}
		case ACT_PLAT:
			return EV_DoPlat(line, (plattype_e)row.kind, row.amount);
		case ACT_STOP_PLAT:
			EV_StopPlat(line);
			return 1;
		case ACT_STOP_CRUSHER:
			return EV_CeilingCrushStop(line);
		case ACT_LIGHT:
			EV_LightTurnOn(line, row.kind);
			return 1;
		case ACT_LIGHTS_OFF:
			EV_TurnTagLightsOff(line);
			return 1;
		case ACT_STROBE:
			EV_StartLightStrobing(line);
			return 1;
		case ACT_TELEPORT:
			return EV_Teleport(line, side, thing);
		case ACT_EXIT:
			// Returning 0 here keeps an exit switch from flipping when the exit is refused.
			if (!ExitAllowed()) {
				return 0;
			}
			G_ExitLevel();
			return 1;
		case ACT_SECRET_EXIT:
			if (!ExitAllowed()) {
				return 0;
			}
			G_SecretExitLevel();
			return 1;
	}
	return 0;
}

}  // namespace

// --- crossing a line

void P_CrossSpecialLine(int lineNum, int side, mobj_t* thing) {
	if (kuNever(lineNum < 0 || lineNum >= g->lineCount)) {
		return;
	}
	line_s* line = &g->lineArray[lineNum];
	const lineSpecial_t* row = FindSpecial(walkSpecials, line->special);
	if (row == nullptr) {
		return;
	}
	// Players are kept out only by BY_MONSTERS_ONLY rows; others are kept out by BY_PLAYERS rows
	// or by being an inert projectile. So a monster sets off 39 but not 2, and a player sets off 2
	// but not 125. Returning here, before the line is cleared, means a refused thing does not use
	// up a once-only line.
	if (thing->player ? row->who == BY_MONSTERS_ONLY : (IsInertProjectile(thing->type) || row->who == BY_PLAYERS)) {
		return;
	}
	RunSpecial(*row, line, side, thing);
	// a once-only line is spent whatever the action did
	if (row->trigger == TR_W1) {
		// Special 0 has no row, so later crossings stop at the lookup.
		line->special = 0;
	}
}

// --- using a line

int P_UseSpecialLine(mobj_t* thing, line_s* line, int side) {
	// Nothing is started from the back of a line; special 124 merely answers 1 to a player.
	if (side) {
		return line->special == 124 && thing->player ? 1 : 0;
	}
	// These door specials have no row in useSpecials, so they must be picked out before the lookup
	// or a player's press would do nothing.
	const bool manualDoor = (line->special >= 26 && line->special <= 28) ||
	                        (line->special >= 31 && line->special <= 34) || line->special == 1 ||
	                        line->special == 117 || line->special == 118;
	if (!thing->player) {
		// monsters open plain doors only, never one that looks like a wall; the locked ones refuse them
		if (line->flags & ML_SECRET) {
			return 0;
		}
		if (line->special == 1 || (line->special >= 32 && line->special <= 34)) {
			EV_VerticalDoor(line, thing);
			return 1;
		}
		return 0;
	}
	if (manualDoor) {
		EV_VerticalDoor(line, thing);
		return 1;
	}
	// A player gets 1 from the front side even when no row matches or the action fails; the result
	// does not say that something started.
	const lineSpecial_t* row = FindSpecial(useSpecials, line->special);
	// a switch flips, and is spent or pops back, only when it started something
	if (row != nullptr && RunSpecial(*row, line, side, thing)) {
		// The second argument is true for repeatable switches: special 63 can be pressed again,
		// special 29 cannot.
		P_ChangeSwitchTexture(line, row->trigger == TR_SR);
	}
	return 1;
}

// --- shooting a line

void P_ShootSpecialLine(mobj_t* thing, line_s* line) {
	const lineSpecial_t* row = FindSpecial(shootSpecials, line->special);
	// A shot by anything but a player passes only if the row allows monsters.
	if (row == nullptr || (!thing->player && row->who == BY_PLAYERS)) {
		return;
	}
	// the switch flips whether or not anything started
	RunSpecial(*row, line, 0, thing);
	P_ChangeSwitchTexture(line, row->trigger == TR_GR);
}

// --- sector specials on the player

void P_PlayerInSpecialSector(player_s* player) {
	sector_t* sector = player->mo->subsector->sector;
	// Floor effects need the feet exactly at floor height: a player who is falling or jumping over
	// the sector is neither hurt nor credited with a secret.
	if (player->mo->z != sector->floorHeight) {
		return;
	}
	// True on one tic in 32, a little under a second apart, at level times 0, 32, 64 and so on. It
	// follows the level clock, not the moment the player stepped in.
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
			// With the suit on, about 5 rolls in 256 let the damage through, and only if the roll
			// falls on a damage tic. The roll is made on each tic in the suit and not at all
			// without it. Testing damageTic first would draw fewer random numbers and put recorded
			// demos out of step.
			if (!player->powers[pw_ironfeet] || P_Random() < 5) {
				if (damageTic) {
					P_DamageMobj(player->mo, nullptr, nullptr, 20);
				}
			}
			break;
		case 9:  // secret
			player->secretCount++;
			// Clearing the special makes the secret count once, for the first player to stand on
			// it.
			sector->special = 0;
			// The count above goes up regardless; these conditions hold back only the achievement.
			// common may be null, so it is tested before the call.
			if (!g->demoPlayback && !g->netGame && !(common && common->IsMultiplayer()) && VorkLib::GetGameSKU() == 2) {
				kuAchievementManager::LocalUser_CompleteAchievement(ACHIEVEMENT_SECRET);
			}
			break;
		case 11:  // exit: no god mode, and the level ends when health runs low
			// Cleared ahead of the damage, and again on each tic spent on this floor, so switching
			// the cheat back on does not help for long.
			player->cheats &= ~CF_GODMODE;
			if (damageTic) {
				P_DamageMobj(player->mo, nullptr, nullptr, 20);
			}
			// Tested on each tic on this floor, not just on damage tics, so a player who arrives
			// with 10 health or less ends the level at once.
			if (player->health <= 10) {
				G_ExitLevel();
			}
			break;
		default:
			// Special 0 ends up here as well, so callers must call this only for sectors whose
			// special is nonzero.
			I_Error("P_PlayerInSpecialSector: unknown special %i", sector->special);
	}
}

// --- once per tic

void P_UpdateSpecials() {
	if (g->levelTimerOn == 1) {
		g->levelTimeLeft--;
		// Testing for exactly zero asks for the exit once; on later tics the counter is negative
		// and nothing more happens.
		if (g->levelTimeLeft == 0) {
			G_ExitLevel();
		}
	}

	// A null end means the list has not been set up, and there is nothing to step.
	if (g->picAnimEnd != nullptr) {
		for (const picanim_t* anim = g->picAnims; anim < g->picAnimEnd; anim++) {
			// every surface of a cycle steps together, each offset by its place in the cycle
			for (int pic = anim->firstPic; pic < anim->firstPic + anim->pictures; pic++) {
				// The offset comes from the picture's own number. For pictures 50 to 52 at speed
				// 8, level times 0 to 7 show 52, 50, 51 in their places, and times 8 to 15 show
				// 50, 51, 52. Map data keeps its numbers; only the translation tables change.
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
		// The list is built once per level, so the special is checked again: a wall whose special
		// has changed since then stops scrolling.
		if (line->special == SCROLL_SPECIAL) {
			// One whole unit per tic, on the front side only.
			g->sideArray[line->sideNum[0]].textureOffset += FRACUNIT;
		}
	}

	for (button_t& button : g->buttonSlots) {
		// A zero timer marks a free slot, so the line pointer of such a slot is never followed.
		if (!button.timer) {
			continue;
		}
		// The slot acts on the tic its timer reaches zero: a timer of 35 puts the old texture back
		// on the 35th call.
		if (--button.timer != 0) {
			continue;
		}
		sidedef_t* side = &g->sideArray[button.line->sideNum[0]];
		switch (button.where) {
			case bw_top:
				side->topTexture = (int16_t)button.texture;
				break;
			case bw_middle:
				side->midTexture = (int16_t)button.texture;
				break;
			case bw_bottom:
				side->bottomTexture = (int16_t)button.texture;
				break;
			default:
				break;
		}
		S_StartSound(button.soundOrg, SFX_SWTCHN);
		// The reset comes last because the texture, the line and the sound origin are read from
		// the slot just before. It frees the slot for another switch.
		button = button_t{};
	}
}

// --- level set-up

void P_SpawnSpecials() {
	// Switched off first, so a timer from the level before does not run on into this one.
	g->levelTimerOn = 0;
	if (g->deathmatch && M_CheckParm("-avg")) {
		g->levelTimerOn = 1;
		g->levelTimeLeft = LEVEL_TIMER_TICS;
	}

	for (int i = 0; i < g->sectorCount; i++) {
		sector_t* sector = &g->sectorArray[i];
		switch (sector->special) {
			case 1:
				P_SpawnLightFlash(sector);
				break;
			case 2:
				P_SpawnStrobeFlash(sector, FASTDARK, 0);
				break;
			case 3:
				P_SpawnStrobeFlash(sector, SLOWDARK, 0);
				break;
			case 4:
				P_SpawnStrobeFlash(sector, FASTDARK, 0);
				// Written again after the spawn call so that the sector still reaches the damage
				// case in P_PlayerInSpecialSector, whatever the spawn did to the field.
				sector->special = 4;  // it also hurts
				break;
			case 8:
				P_SpawnGlowingLight(sector);
				break;
			case 9:
				// This only adds, so the total has to be zero before the level's sectors are
				// counted. The special stays in place for P_PlayerInSpecialSector to find.
				g->totalSecrets++;
				break;
			case 10:
				P_SpawnDoorCloseIn30(sector);
				break;
			case 12:
				P_SpawnStrobeFlash(sector, SLOWDARK, 1);
				break;
			case 13:
				P_SpawnStrobeFlash(sector, FASTDARK, 1);
				break;
			case 14:
				P_SpawnDoorRaiseIn5Mins(sector, i);
				break;
			case 17:
				P_SpawnFireFlicker(sector);
				break;
			default:
				break;
		}
	}

	// The list has a fixed size: walls beyond it do not scroll.
	g->scrollingLineCount = 0;
	for (int i = 0; i < g->lineCount; i++) {
		if (g->lineArray[i].special == SCROLL_SPECIAL && g->scrollingLineCount < MAXLINEANIMS) {
			g->scrollingLines[g->scrollingLineCount++] = &g->lineArray[i];
		}
	}

	// Empties the slots so that no mover, line or sound origin of an earlier level is kept. Zeroed
	// button timers also make P_UpdateSpecials pass over all the button slots.
	memset(g->activeCeilings, 0, sizeof(g->activeCeilings));
	memset(g->activePlats, 0, sizeof(g->activePlats));
	memset(g->buttonSlots, 0, sizeof(g->buttonSlots));
}

// --- the donut

int EV_DoDonut(line_s* line) {
	// Lowers the tagged sector s1, the hole, while raising the sector around it, s2, the ring.
	// Both head for the floor height of s3, a sector beyond the ring. With the hole at 24, the
	// ring at -16 and the outside at 0, both floors end at 0.
	int result = 0;
	for (int secnum = -1; sector_t* s1 = P_NextIdleTaggedSector(line, &secnum);) {
		// Set before the ring is looked for, so one idle tagged sector is enough to report a start
		// and spend the switch, even if no ring or outside floor turns up.
		result = 1;
		// A sector whose first line is one-sided has no ring around it to work with.
		sector_t* s2 = s1->lineCount > 0 ? getNextSector(s1->lines[0], s1) : nullptr;
		if (s2 == nullptr) {
			continue;
		}
		// Looks for a ring line with a different sector behind it than the hole. The first one
		// that qualifies decides the target height and the texture, so the order of the ring's
		// lines matters when the floors outside differ.
		for (int i = 0; i < s2->lineCount; i++) {
			line_s* ringLine = s2->lines[i];
			sector_t* s3 = ringLine->backSector;
			// a line flagged two-sided without a back side has no outside floor either
			if (!(ringLine->flags & ML_TWOSIDED) || s3 == nullptr || s3 == s1) {
				continue;
			}

			// The mover is tagged as level memory and has no owner pointer; the thinker list and
			// the sector's specialData refer to it.
			floormove_t* ring = (floormove_t*)Z_Malloc(sizeof(floormove_t), ZTAG_LEVEL, nullptr);
			// The block is cleared before it is linked in, since the allocation is not relied on
			// to be zeroed and not every field need be set below.
			memset(ring, 0, sizeof(*ring));
			P_AddThinker(&ring->thinker);
			s2->specialData = ring;
			ring->thinker.function = T_MoveFloor;
			ring->type = floorDonutRaise;
			ring->crush = 0;
			ring->direction = 1;
			ring->sector = s2;
			ring->speed = FLOORSPEED / 2;
			// The ring takes its texture from the outside floor and a special of 0, so a damaging
			// ring can end up as plain ground like its surroundings.
			ring->texture = s3->floorPic;
			ring->newSpecial = 0;
			ring->floorDestHeight = s3->floorHeight;

			floormove_t* hole = (floormove_t*)Z_Malloc(sizeof(floormove_t), ZTAG_LEVEL, nullptr);
			memset(hole, 0, sizeof(*hole));
			P_AddThinker(&hole->thinker);
			s1->specialData = hole;
			hole->thinker.function = T_MoveFloor;
			// The type is borrowed from the ordinary lowering floor, but the destination is set by
			// hand below from s3 and not searched for among the neighbours.
			hole->type = floorLowerToHighest;
			hole->crush = 0;
			hole->direction = -1;
			hole->sector = s1;
			hole->speed = FLOORSPEED / 2;
			hole->floorDestHeight = s3->floorHeight;
			// One pair of movers per hole: going on would start further movers on the same two
			// sectors and overwrite their specialData.
			break;
		}
	}
	return result;
}
