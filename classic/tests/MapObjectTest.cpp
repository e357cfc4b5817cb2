// Map objects on a small level of our own: the object tables, spawning by skill, options and game type, the
// state machine, momentum, friction and gravity, missiles, puffs and blood, removal and the respawns.

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "classic/Globals.h"
#include "classic/info.h"
#include "classic/m_random.h"
#include "classic/p_enemy.h"
#include "classic/p_mobj.h"
#include "classic/p_pspr.h"
#include "classic/p_setup.h"
#include "classic/p_tick.h"
#include "classic/r_data.h"
#include "classic/tables.h"
#include "classic/tests/support/ClassicHarness.h"
#include "classic/tests/support/WadWriter.h"
#include "classic/w_wad.h"
#include "classic/z_zone.h"

namespace {

// Positions and heights of objects are 16.16 fixed point, while map things and Spawn's x and y are
// whole units; U converts between them.
const fixed16_t U = FRACUNIT;

// ---- the tables

// "STEMf" with '*' for full bright, as the rows are written down.
int FrameOf(const std::string& text) {
	// The fifth character gives the frame, counted from A = 0, and a star adds 0x8000: "PISFA*" is
	// 0x8000 and "SHT2D" is 3. The text must have at least five characters.
	return (text[4] - 'A') | (text.size() > 5 && text[5] == '*' ? 0x8000 : 0);
}

// Only the first four letters are compared, so the frame letter and star may follow. An unknown
// name gives -1, which no valid row holds, so the caller's comparison fails.
int SpriteOf(const std::string& text) {
	for (int i = 0; i < NUMSPRITES; i++) {
		if (text.compare(0, 4, sprnames[i]) == 0) {
			return i;
		}
	}
	return -1;
}

// The rows below spell actions as text so that a mismatch can be printed by name. A name absent
// from this map makes at() throw, which fails the test instead of comparing against null.
const std::map<std::string, actionf_t> actionsByName = {
    {"-", nullptr},
    {"A_Light0", A_Light0},
    {"A_Light1", A_Light1},
    {"A_Light2", A_Light2},
    {"A_WeaponReady", A_WeaponReady},
    {"A_Lower", A_Lower},
    {"A_Raise", A_Raise},
    {"A_Punch", A_Punch},
    {"A_ReFire", A_ReFire},
    {"A_FirePistol", A_FirePistol},
    {"A_FireShotgun", A_FireShotgun},
    {"A_FireShotgun2", A_FireShotgun2},
    {"A_CheckReload", A_CheckReload},
    {"A_OpenShotgun2", A_OpenShotgun2},
    {"A_LoadShotgun2", A_LoadShotgun2},
    {"A_CloseShotgun2", A_CloseShotgun2},
    {"A_FireCGun", A_FireCGun},
    {"A_GunFlash", A_GunFlash},
    {"A_FireMissile", A_FireMissile},
    {"A_Saw", A_Saw},
    {"A_FirePlasma", A_FirePlasma},
    {"A_QVZsound", A_QVZsound},
    {"A_FireQVZ", A_FireQVZ},
    {"A_Look", A_Look},
    {"A_Chase", A_Chase},
    {"A_FaceTarget", A_FaceTarget},
    {"A_TroopAttack", A_TroopAttack},
    {"A_Pain", A_Pain},
    {"A_Scream", A_Scream},
    {"A_Fall", A_Fall},
    {"A_XScream", A_XScream},
};

// One row of a state program: sprite and frame, length in tics, action run on entry, and the row
// that follows. Tics of -1 hold the row for good, 0 passes straight on, and a next of 0 ends the
// chain.
struct row_t {
	int number;
	const char* frame;
	int tics;
	const char* action;
	int next;
};

// The rows the weapon, monster and object code name by number.
const row_t tellingRows[] = {
    {1, "SHTGE", 0, "A_Light0", 0},
    {2, "PUNGA", 1, "A_WeaponReady", 2},
    {3, "PUNGA", 1, "A_Lower", 3},
    {4, "PUNGA", 1, "A_Raise", 4},
    {5, "PUNGB", 4, "-", 6},
    {6, "PUNGC", 4, "A_Punch", 7},
    {7, "PUNGD", 5, "-", 8},
    {8, "PUNGC", 4, "-", 9},
    {9, "PUNGB", 5, "A_ReFire", 2},
    {10, "PISGA", 1, "A_WeaponReady", 10},
    {11, "PISGA", 1, "A_Lower", 11},
    {12, "PISGA", 1, "A_Raise", 12},
    {13, "PISGA", 4, "-", 14},
    {14, "PISGB", 6, "A_FirePistol", 15},
    {15, "PISGC", 4, "-", 16},
    {16, "PISGB", 5, "A_ReFire", 10},
    {17, "PISFA*", 7, "A_Light1", 1},
    {18, "SHTGA", 1, "A_WeaponReady", 18},
    {19, "SHTGA", 1, "A_Lower", 19},
    {20, "SHTGA", 1, "A_Raise", 20},
    {21, "SHTGA", 3, "-", 22},
    {22, "SHTGA", 7, "A_FireShotgun", 23},
    {23, "SHTGB", 5, "-", 24},
    {24, "SHTGC", 5, "-", 25},
    {25, "SHTGD", 4, "-", 26},
    {26, "SHTGC", 5, "-", 27},
    {27, "SHTGB", 5, "-", 28},
    {28, "SHTGA", 3, "-", 29},
    {29, "SHTGA", 7, "A_ReFire", 18},
    {30, "SHTFA*", 4, "A_Light1", 31},
    {31, "SHTFB*", 3, "A_Light2", 1},
    {32, "SHT2A", 1, "A_WeaponReady", 32},
    {33, "SHT2A", 1, "A_Lower", 33},
    {34, "SHT2A", 1, "A_Raise", 34},
    {35, "SHT2A", 3, "-", 36},
    {36, "SHT2A", 7, "A_FireShotgun2", 37},
    {37, "SHT2B", 7, "-", 38},
    {38, "SHT2C", 7, "A_CheckReload", 39},
    {39, "SHT2D", 7, "A_OpenShotgun2", 40},
    {40, "SHT2E", 7, "-", 41},
    {41, "SHT2F", 7, "A_LoadShotgun2", 42},
    {42, "SHT2G", 6, "-", 43},
    {43, "SHT2H", 6, "A_CloseShotgun2", 44},
    {44, "SHT2A", 5, "A_ReFire", 32},
    {45, "SHT2B", 7, "-", 46},
    {46, "SHT2A", 3, "-", 33},
    {47, "SHT2I*", 5, "A_Light1", 48},
    {48, "SHT2J*", 4, "A_Light2", 1},
    {49, "CHGGA", 1, "A_WeaponReady", 49},
    {50, "CHGGA", 1, "A_Lower", 50},
    {51, "CHGGA", 1, "A_Raise", 51},
    {52, "CHGGA", 4, "A_FireCGun", 53},
    {53, "CHGGB", 4, "A_FireCGun", 54},
    {54, "CHGGB", 0, "A_ReFire", 49},
    {55, "CHGFA*", 5, "A_Light1", 1},
    {56, "CHGFB*", 5, "A_Light2", 1},
    {57, "MISGA", 1, "A_WeaponReady", 57},
    {58, "MISGA", 1, "A_Lower", 58},
    {59, "MISGA", 1, "A_Raise", 59},
    {60, "MISGB", 8, "A_GunFlash", 61},
    {61, "MISGB", 12, "A_FireMissile", 62},
    {62, "MISGB", 0, "A_ReFire", 57},
    {63, "MISFA*", 3, "A_Light1", 64},
    {64, "MISFB*", 4, "-", 65},
    {65, "MISFC*", 4, "A_Light2", 66},
    {66, "MISFD*", 4, "A_Light2", 1},
    {67, "SAWGC", 4, "A_WeaponReady", 68},
    {68, "SAWGD", 4, "A_WeaponReady", 67},
    {69, "SAWGC", 1, "A_Lower", 69},
    {70, "SAWGC", 1, "A_Raise", 70},
    {71, "SAWGA", 4, "A_Saw", 72},
    {72, "SAWGB", 4, "A_Saw", 73},
    {73, "SAWGB", 0, "A_ReFire", 67},
    {74, "PLSGA", 1, "A_WeaponReady", 74},
    {75, "PLSGA", 1, "A_Lower", 75},
    {76, "PLSGA", 1, "A_Raise", 76},
    {77, "PLSGA", 3, "A_FirePlasma", 78},
    {78, "PLSGB", 20, "A_ReFire", 74},
    {79, "PLSFA*", 4, "A_Light1", 1},
    {80, "PLSFB*", 4, "A_Light1", 1},
    {81, "QVZGA", 1, "A_WeaponReady", 81},
    {82, "QVZGA", 1, "A_Lower", 82},
    {83, "QVZGA", 1, "A_Raise", 83},
    {84, "QVZGA", 20, "A_QVZsound", 85},
    {85, "QVZGB", 10, "A_GunFlash", 86},
    {86, "QVZGB", 10, "A_FireQVZ", 87},
    {87, "QVZGB", 20, "A_ReFire", 81},
    {88, "QVZFA*", 11, "A_Light1", 89},
    {89, "QVZFB*", 6, "A_Light2", 1},
    // blood from big to small, the puff with its bright first frame, the player
    {90, "BLUDC", 8, "-", 91},
    {91, "BLUDB", 8, "-", 92},
    {92, "BLUDA", 8, "-", 0},
    {93, "PUFFA*", 4, "-", 94},
    {94, "PUFFB", 4, "-", 95},
    {95, "PUFFC", 4, "-", 96},
    {96, "PUFFD", 4, "-", 0},
    {149, "PLAYA", -1, "-", 0},
    {157, "PLAYG", 4, "A_Pain", 149},
    // the imp
    {442, "TROOA", 10, "A_Look", 443},
    {443, "TROOB", 10, "A_Look", 442},
    {444, "TROOA", 3, "A_Chase", 445},
    {445, "TROOA", 3, "A_Chase", 446},
    {446, "TROOB", 3, "A_Chase", 447},
    {447, "TROOB", 3, "A_Chase", 448},
    {448, "TROOC", 3, "A_Chase", 449},
    {449, "TROOC", 3, "A_Chase", 450},
    {450, "TROOD", 3, "A_Chase", 451},
    {451, "TROOD", 3, "A_Chase", 444},
    {452, "TROOE", 8, "A_FaceTarget", 453},
    {453, "TROOF", 8, "A_FaceTarget", 454},
    {454, "TROOG", 6, "A_TroopAttack", 444},
    {455, "TROOH", 2, "-", 456},
    {456, "TROOH", 2, "A_Pain", 444},
    {457, "TROOI", 8, "-", 458},
    {458, "TROOJ", 8, "A_Scream", 459},
    {459, "TROOK", 6, "-", 460},
    {460, "TROOL", 6, "A_Fall", 461},
    {461, "TROOM", -1, "-", 0},
    {462, "TROON", 5, "-", 463},
    {463, "TROOO", 5, "A_XScream", 464},
    {464, "TROOP", 5, "-", 465},
    {465, "TROOQ", 5, "A_Fall", 466},
    {466, "TROOR", 5, "-", 467},
    {467, "TROOS", 5, "-", 468},
    {468, "TROOT", 5, "-", 469},
    {469, "TROOU", -1, "-", 0},
    {470, "TROOM", 8, "-", 471},
    {471, "TROOL", 8, "-", 472},
    {472, "TROOK", 6, "-", 473},
    {473, "TROOJ", 6, "-", 474},
    {474, "TROOI", 6, "-", 444},
};

TEST(ObjectTables, TheRowsTheCodeNamesHoldTheirNumbers) {
	// Row 0 means no state at all: entering it removes a map object, as the zero-tic chain test
	// shows, so it must have no action and lead nowhere else.
	EXPECT_EQ(tempStates[0].sprite, 0);
	EXPECT_EQ(tempStates[0].tics, -1);
	EXPECT_EQ(tempStates[0].action, nullptr);
	EXPECT_EQ(tempStates[0].nextState, 0);
	// Follow the pistol: 13 waits 4 tics, 14 fires and lasts 6, 15 and 16 recover, and 16 runs
	// A_ReFire before ready row 10. One wrong next value would send a weapon into another one's
	// rows.
	for (const row_t& r : tellingRows) {
		const statedef_t& st = tempStates[r.number];
		SCOPED_TRACE(r.number);
		EXPECT_EQ(st.sprite, SpriteOf(r.frame)) << r.frame;
		EXPECT_EQ(st.frame, FrameOf(r.frame)) << r.frame;
		EXPECT_EQ(st.tics, r.tics);
		EXPECT_EQ(st.action, actionsByName.at(r.action)) << r.action;
		EXPECT_EQ(st.nextState, r.next);
	}
	// the vile's healing frame and the brain's rockets are entered by number
	EXPECT_EQ(tempStates[S_VILE_HEAL1].sprite, SPR_VILE);
	EXPECT_EQ(tempStates[S_BRAINEXPLODE1].sprite, SPR_MISL);
	EXPECT_EQ(tempStates[S_BRAINEXPLODE1 + 2].action, A_BrainExplode);
}

TEST(ObjectTables, EveryRowAndKindPointsInsideTheTablesAndSpritesBlockTheRows) {
	for (int i = 0; i < NUMSTATES; i++) {
		const statedef_t& st = tempStates[i];
		ASSERT_GE(st.sprite, 0) << i;
		ASSERT_LT(st.sprite, NUMSPRITES) << i;
		// A next value outside the table would lead an object past the end of the states, so each
		// row is checked, including those no test enters.
		ASSERT_GE(st.nextState, 0) << i;
		ASSERT_LT(st.nextState, NUMSTATES) << i;
		ASSERT_TRUE(st.tics >= 0 || st.tics == -1) << i;
		EXPECT_EQ(st.misc1, 0) << i;
		EXPECT_EQ(st.misc2, 0) << i;
		if (i >= 1 && i <= 89) {
			EXPECT_LT(st.sprite, SPR_BLUD) << "weapon rows show weapon sprites: " << i;
		}
		if (i >= 149 && i <= 173) {
			EXPECT_EQ(st.sprite, SPR_PLAY) << i;
		}
	}
	for (int i = 0; i < NUMMOBJTYPES; i++) {
		const mobjkind_t& k = mobjinfo[i];
		SCOPED_TRACE(i);
		// Zero is a legal entry and means the kind has no such state; the checks below demand a
		// real one where the game cannot do without it.
		const int states[] = {k.spawnState,   k.seeState,   k.painState,         k.meleeState,
		                      k.missileState, k.deathState, k.extremeDeathState, k.raiseState};
		for (int s : states) {
			EXPECT_TRUE(s >= 0 && s < NUMSTATES);
		}
		EXPECT_GT(k.spawnState, 0) << "every kind has something to show";
		const int sounds[] = {k.seeSound, k.attackSound, k.painSound, k.deathSound, k.activeSound};
		for (int s : sounds) {
			EXPECT_TRUE(s >= 0 && s <= 108);
		}
		EXPECT_GT(k.radius, 0);
		EXPECT_GT(k.height, 0);
		EXPECT_GT(k.mass, 0) << "damage thrust divides by it";
		if (k.flags & MOF_MISSILE) {
			EXPECT_GT(k.speed, 0) << "missile travel time divides by it";
			// A missile that passes through everything is not blocked, so it may do without a
			// death state.
			if (!(k.flags & MOF_NOCLIP)) {
				EXPECT_GT(k.deathState, 0) << "a missile that can be stopped explodes into something";
			}
		}
		if (k.flags & MOF_SHOOTABLE) {
			EXPECT_GT(k.deathState, 0) << "whatever can be killed has a death";
		}
	}
	for (int i = 0; i < NUMSPRITES; i++) {
		ASSERT_NE(sprnames[i], nullptr);
		EXPECT_EQ(strlen(sprnames[i]), 4u) << i;
	}
	EXPECT_EQ(sprnames[NUMSPRITES], nullptr);
	EXPECT_EQ(NUMSPRITES, 138);
	EXPECT_STREQ(sprnames[0], "TROO");
	EXPECT_STREQ(sprnames[NUMSPRITES - 1], "TLP2");
}

TEST(ObjectTables, KindsByIndexEditorNumberAndSpawnSprite) {
	// Pairs of editor number and spawn sprite in the order of the kinds; -1 marks kinds no map can
	// place. The position in the list is part of the check, so a kind inserted in the middle
	// shifts all that follow.
	const char* const listed =
	    "-1 PLAY 3004 POSS 9 SPOS 64 VILE -1 FIRE 66 SKEL -1 FATB -1 PUFF 67 FATT -1 MANF 65 CPOS 3001 TROO "
	    "3002 SARG 58 SARG 3005 HEAD 3003 BOSS -1 BAL7 69 BOS2 3006 SKUL 7 SPID 68 BSPI 16 CYBR 71 PAIN 84 SSWV "
	    "72 KOBL 88 BBRN 89 SSWV 87 TROO -1 BOSF -1 FIRE 2035 BAR1 -1 BAL1 -1 BAL2 -1 MISL -1 PLSS -1 QVS1 "
	    "-1 APLS -1 PUFF -1 BLUD -1 TFOG -1 IFOG 14 TROO -1 QVE2 2018 ARM1 2019 ARM2 2014 BON1 2015 BON2 5 BKEY "
	    "13 RKEY 6 YKEY 39 YSKU 38 RSKU 40 BSKU 2011 STIM 2012 MEDI 2013 SOUL 2022 PINV 2023 PSTR 2024 PINS "
	    "2025 SUIT 2026 PMAP 2045 PVIS 83 MEGA 2007 CLIP 2048 AMMO 2010 ROCK 2046 BROK 2047 CELL 17 CELP "
	    "2008 SHEL 2049 SBOX 8 BPAK 2006 QVUG 2002 MGUN 2005 CSAW 2003 LAUN 2004 PLAS 2001 SHOT 82 SGN2 85 TLMP "
	    "86 TLP2 2028 COLU 30 COL1 31 COL2 32 COL3 33 COL4 37 COL6 36 COL5 41 CEYE 42 FSKU 43 TRE1 44 TBLU "
	    "45 TGRN 46 TRED 55 SMBT 56 SMGT 57 SMRT 47 SMIT 48 ELEC 34 CAND 35 CBRA 49 GOR1 50 GOR2 51 GOR3 52 GOR4 "
	    "53 GOR5 59 GOR2 60 GOR4 61 GOR3 62 GOR5 63 GOR1 22 HEAD 15 PLAY 18 POSS 21 SARG 23 SKUL 20 TROO 19 SPOS "
	    "10 PLAY 12 PLAY 28 POL2 24 POL5 27 POL4 29 POL3 25 POL1 26 POL6 54 TRE2 70 FCAN 73 HDB1 74 HDB2 75 HDB3 "
	    "76 HDB4 77 HDB5 78 HDB6 79 POB1 80 POB2 81 BRS1";
	std::vector<std::pair<int, std::string>> kinds;
	char name[8];
	int editor, used;
	// %n stores how many characters were read and is not counted in the result, so 2 means a full
	// pair. p moves on by that amount, and the loop ends when the text runs out.
	for (const char* p = listed; sscanf(p, "%d %4s%n", &editor, name, &used) == 2; p += used) {
		kinds.push_back({editor, name});
	}
	ASSERT_EQ((int)kinds.size(), NUMMOBJTYPES);
	for (int i = 0; i < NUMMOBJTYPES; i++) {
		EXPECT_EQ(mobjinfo[i].editorNumber, kinds[i].first) << i;
		// The name is reached from kind to spawn state to sprite number, so an error in any of the
		// three tables shows.
		EXPECT_STREQ(sprnames[tempStates[mobjinfo[i].spawnState].sprite], kinds[i].second.c_str()) << i;
	}

	// the telling rows whole: editor, spawn, health, see, see sound, reaction, attack sound, pain, pain chance,
	// pain sound, melee, missile, death, extreme death, death sound, speed, radius, height, mass, damage,
	// active sound, flags, raise
	const struct {
		int kind;
		mobjkind_t row;
	} telling[] = {
	    {MT_PLAYER,
	     {-1, 149, 100, 150, 0, 0, 0, 156, 255, 25, 0, 154, 158, 165, 57, 0, 16 * U, 56 * U, 100, 0, 0, 0x2000C06, 0}},
	    {MT_ZOMBIEMAN, {3004, 174, 20, 176, 36,     8,      1,   187, 200, 27,       0,  184,
	                    189,  194, 59, 8,   20 * U, 56 * U, 100, 0,   75,  0x400006, 203}},
	    {MT_IMP, {3001, 442, 60, 444, 39,     8,      0,   455, 200, 27,       452, 452,
	              457,  462, 62, 8,   20 * U, 56 * U, 100, 0,   76,  0x400006, 470}},
	    {MT_SKULL,
	     {3006, 585, 100, 587, 0, 8, 51, 593, 256, 26, 0, 589, 595, 0, 17, 8, 16 * U, 56 * U, 50, 3, 77, 0x4206, 0}},
	    {MT_IMPBALL,
	     {-1, 97, 1000, 0, 16, 8, 0, 0, 0, 0, 0, 0, 99, 0, 17, 10 * U, 6 * U, 8 * U, 100, 3, 0, 0x10610, 0}},
	    {MT_PUFF, {-1, 93, 1000, 0, 0, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 20 * U, 16 * U, 100, 0, 0, 0x210, 0}},
	    {MT_STIMPACK, {2011, 840, 1000, 0, 0, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 20 * U, 16 * U, 100, 0, 0, 0x1, 0}},
	};
	for (const auto& t : telling) {
		EXPECT_EQ(memcmp(&mobjinfo[t.kind], &t.row, sizeof(mobjkind_t)), 0) << "kind " << t.kind;
	}
}

TEST(ObjectTables, TheWeaponsStatesRaiseLowerAndWait) {
	// up, down, ready, attack, flash of each weapon
	const int weapons[][5] = {{4, 3, 2, 5, 0},      {12, 11, 10, 13, 17}, {20, 19, 18, 21, 30},
	                          {51, 50, 49, 52, 55}, {59, 58, 57, 60, 63}, {76, 75, 74, 77, 79},
	                          {83, 82, 81, 84, 88}, {70, 69, 67, 71, 0},  {34, 33, 32, 35, 47}};
	// The second group is the pistol from the rows above: raise 12, lower 11, ready 10, attack 13.
	// An attack row of zero tics would be passed in the same instant, so its length must be
	// positive.
	for (const auto& w : weapons) {
		EXPECT_EQ(tempStates[w[0]].action, A_Raise) << w[0];
		EXPECT_EQ(tempStates[w[1]].action, A_Lower) << w[1];
		EXPECT_EQ(tempStates[w[2]].action, A_WeaponReady) << w[2];
		EXPECT_GT(tempStates[w[3]].tics, 0) << w[3];
	}
}

TEST(ObjectTables, EachInstanceAnimatesItsOwnCopy) {
	// The newest instance becomes the selected one, so g means second after its construction and
	// first again after Select. The 99 written through first must be invisible from second and
	// still there on return.
	kuTestInstance first(0);
	g->states[S_PLAY].tics = 99;
	kuTestInstance second(1);
	EXPECT_EQ(g->states[S_PLAY].tics, -1);
	EXPECT_EQ(memcmp(g->states, tempStates, sizeof(tempStates)), 0);
	first.Select();
	EXPECT_EQ(g->states[S_PLAY].tics, 99);
}

// ---- objects on a level

std::vector<std::string> actionLog;

void LogA(void* mo, void*) {
	actionLog.push_back("a");
	(void)mo;
}
void LogB(void*, void*) {
	actionLog.push_back("b");
}
// Points the object at another row: the chain must still follow the row it entered.
void Jump(void* mo, void*) {
	actionLog.push_back("jump");
	((mobj_t*)mo)->state = &g->states[5];
}

// harness is declared before instance, so it is built first and destroyed last. Skill, game type
// and players must be set in g before Load when the map has things, since level setup spawns them
// by those values.
class MapObjectTest : public testing::Test {
protected:
	// Rooms along x, each 256 units: floor 0, ceiling 128 unless changed.
	void Load(kuWadWriter::map_t map) {
		kuWadWriter wad = kuWadWriter::StartupData();
		wad.AddMap("E1M1", map);
		// The order matters: the file must exist before W_InitMultipleFiles opens it, and its
		// lumps must be open before R_InitData builds the texture and flat tables in which
		// P_SetupLevel looks names up.
		harness.WriteBaseFile("M.WAD", wad.Bytes());
		const char* names[] = {"M.WAD", nullptr};
		W_InitMultipleFiles(names);
		R_InitData();
		g->gameEpisode = g->gameMap = 1;  // the level's music follows the game's map
		P_SetupLevel(1, 1, 1, g->gameSkill);
	}
	void Load(int rooms = 3) { Load(kuWadWriter::Rooms(rooms)); }
	// Walks the ring of thinkers from the cap back to the cap. Movers and objects already marked
	// removed have another function and are left out. New thinkers join at the end, so back() is
	// the newest object, which several tests rely on.
	std::vector<mobj_t*> Objects(int type = -1) {
		std::vector<mobj_t*> found;
		for (thinker_s* t = g->thinkerCap.next; t != &g->thinkerCap; t = t->next) {
			if (t->function == P_MobjThinker && (type < 0 || ((mobj_t*)t)->type == type)) {
				found.push_back((mobj_t*)t);
			}
		}
		return found;
	}
	void Think(mobj_t* mo, int tics = 1) {
		for (int i = 0; i < tics; i++) {
			// Runs one object's thinker directly while the others stand still. Removed objects are
			// not freed this way; that takes P_RunThinkers.
			P_MobjThinker(&mo->thinker);
		}
	}
	// x and y are whole units but z is already fixed point, so a height must be passed as 40 * U.
	mobj_t* Spawn(mobjtype_t type, int x = 128, int y = 128, fixed16_t z = SPAWN_ON_FLOOR) {
		return P_SpawnMobj(x * U, y * U, z, type);
	}

	kuClassicHarness harness;
	kuTestInstance instance;
};

TEST_F(MapObjectTest, ASpawnedObjectTakesItsKindAndStandsOnTheFloorOrHangsFromTheCeiling) {
	g->gameSkill = 2;
	Load();
	mobj_t* imp = Spawn(MT_IMP, 300, 100);
	EXPECT_EQ(imp->info, &mobjinfo[MT_IMP]);
	EXPECT_EQ(imp->health, 60);
	EXPECT_EQ(imp->radius, 20 * U);
	EXPECT_EQ(imp->flags, mobjinfo[MT_IMP].flags);
	EXPECT_EQ(imp->reactionTime, 8);
	EXPECT_EQ(imp->state, &g->states[442]);
	EXPECT_EQ(imp->tics, 10);
	EXPECT_EQ(imp->sprite, SPR_TROO);
	EXPECT_EQ(imp->z, 0);
	EXPECT_EQ(imp->ceilingZ, 128 * U);
	EXPECT_EQ(imp->subsector->sector, &g->sectorArray[1]);
	EXPECT_EQ(imp->thinker.function, P_MobjThinker);
	EXPECT_TRUE(imp->lookStart >= 0 && imp->lookStart < 4);
	EXPECT_EQ(Spawn(MT_DECO_GOR1_49, 100, 100, SPAWN_ON_CEILING)->z, 128 * U - 68 * U);
	EXPECT_EQ(Spawn(MT_PUFF, 100, 100, 40 * U)->z, 40 * U);

	g->gameSkill = 4;
	EXPECT_EQ(Spawn(MT_IMP)->reactionTime, 0) << "nightmare monsters fire at once";
}

TEST_F(MapObjectTest, MapThingsSpawnBySkillOptionsAndGameType) {
	// Option bits 1, 2 and 4 choose easy, medium and hard, which are skills 0 and 1, skill 2, and
	// skills 3 and 4. So options 6 on skill 2 match through bit 2, while options 3 on skill 4 do
	// not match.
	struct {
		int skill, options, netGame, deathmatch, noMonsters, kind;
		bool spawned;
	} cases[] = {
	    {2, 1, 0, 0, 0, 3001, false},  // easy only, on medium
	    {2, 6, 0, 0, 0, 3001, true},      {0, 1, 0, 0, 0, 3001, true},
	    {1, 1, 0, 0, 0, 3001, true},      {1, 2, 0, 0, 0, 3001, false},
	    {3, 4, 0, 0, 0, 3001, true},      {4, 4, 0, 0, 0, 3001, true},
	    {4, 3, 0, 0, 0, 3001, false},     {2, 7 | 16, 0, 0, 0, 3001, false},  // multiplayer only, alone
	    {2, 7 | 16, 1, 0, 0, 3001, true}, {2, 7 | 16, 1, 1, 0, 3001, true},
	    {2, 7, 1, 1, 0, 5, false},                                       // keys stay out of deathmatch
	    {2, 7, 1, 0, 0, 5, true},         {2, 7, 0, 0, 1, 3001, false},  // no monsters
	    {2, 7, 0, 0, 1, 3006, false},  // the flying skull is not counted but is a monster
	    {2, 7, 0, 0, 1, 2035, true},      {2, 7, 0, 0, 0, 9999, false},  // no such kind
	};
	Load();
	for (const auto& c : cases) {
		SCOPED_TRACE(testing::Message() << "skill " << c.skill << " options " << c.options << " kind " << c.kind);
		g->gameSkill = c.skill;
		g->netGame = c.netGame;
		g->deathmatch = c.deathmatch;
		g->noMonsters = c.noMonsters;
		const size_t before = Objects().size();
		mapthing_t spot = {64, 64, 0, (int16_t)c.kind, (int16_t)c.options};
		P_SpawnMapThing(&spot);
		EXPECT_EQ(Objects().size(), before + (c.spawned ? 1 : 0));
	}
}

TEST_F(MapObjectTest, ALoadedLevelCountsItsThingsFacesThemAndPutsThePlayerOnItsStart) {
	kuWadWriter::map_t map = kuWadWriter::Rooms(3);
	map.things = {
	    {40, 50, 90, 1, 7},          // player 1
	    {300, 100, 100, 3001, 7},    // imp, turned to the nearest 45 degrees below
	    {310, 100, 0, 3001, 7 | 8},  // an imp in ambush
	    {600, 100, 0, 2014, 7},      // counted item
	    {620, 100, 0, 2011, 7},      // not counted
	    {640, 100, 0, 3001, 16},     // multiplayer only
	};
	// These come before Load because setup spawns the things at once: the skill picks the option
	// bit, and a start puts a body down only for a player who is in the game.
	g->gameSkill = 2;
	g->playerInGame[0] = 1;
	g->players[0].health = 100;
	g->consolePlayer = 0;
	Load(map);
	EXPECT_EQ(g->totalKills, 2);
	EXPECT_EQ(g->totalItems, 1);
	// Objects come in the order of map.things, so imps[0] is the one given 100 degrees; 100 / 45
	// is 2 whole steps, which makes 90.
	const std::vector<mobj_t*> imps = Objects(MT_IMP);
	ASSERT_EQ(imps.size(), 2u);
	EXPECT_EQ(imps[0]->angle, (angle32_t)ANG90);
	EXPECT_EQ(imps[0]->spawnSpot.x, 300);
	EXPECT_FALSE(imps[0]->flags & MOF_SIGHTONLY);
	EXPECT_TRUE(imps[1]->flags & MOF_SIGHTONLY);

	player_s* p = &g->players[0];
	ASSERT_NE(p->mo, nullptr);
	EXPECT_EQ(p->mo->player, p);
	EXPECT_EQ(p->mo->type, MT_PLAYER);
	EXPECT_EQ(p->mo->x, 40 * U);
	EXPECT_EQ(p->mo->angle, (angle32_t)ANG90);
	EXPECT_EQ(p->mo->health, 100);
	EXPECT_EQ(p->viewHeight, 41 * U);
	EXPECT_EQ(p->playerState, PST_LIVE);
	EXPECT_EQ(p->mo->flags & MOF_TRANSLATION, 0);
	EXPECT_EQ(g->playerStarts[0].x, 40);
}

TEST_F(MapObjectTest, PlayersSpawnOnlyInTheGameWithTheirColoursAndDeathmatchKeys) {
	Load();
	// Type 2 means player index 1. The first try must put nobody down, as that player has not
	// joined yet.
	mapthing_t second = {100, 100, 45, 2, 7};
	P_SpawnPlayer(&second);
	EXPECT_EQ(g->players[1].mo, nullptr) << "player 2 is not in the game";

	g->playerInGame[1] = 1;
	g->players[1].damageCount = 5;
	g->players[1].extraLight = 2;
	g->deathmatch = 1;
	P_SpawnPlayer(&second);
	mobj_t* body = g->players[1].mo;
	ASSERT_NE(body, nullptr);
	EXPECT_EQ((body->flags & MOF_TRANSLATION) >> MOF_TRANSSHIFT, 1);
	EXPECT_EQ(body->angle, (angle32_t)ANG45);
	EXPECT_EQ(g->players[1].damageCount, 0);
	EXPECT_EQ(g->players[1].extraLight, 0);
	for (int card : g->players[1].cards) {
		EXPECT_EQ(card, 1);
	}

	// in deathmatch the start is recorded, nobody spawns on it
	const size_t before = Objects(MT_PLAYER).size();
	mapthing_t third = {50, 50, 0, 3, 7};
	g->playerInGame[2] = 1;
	// P_SpawnPlayer called directly, as above, does put a body down in deathmatch; the way through
	// the map thing only stores the start, type 3 at index 2.
	P_SpawnMapThing(&third);
	EXPECT_EQ(Objects(MT_PLAYER).size(), before);
	EXPECT_EQ(g->playerStarts[2].x, 50);
}

TEST_F(MapObjectTest, IdenticalDecorationsAnimateOutOfStep) {
	Load();
	std::vector<int> first;
	for (int i = 0; i < 8; i++) {
		mapthing_t spot = {(int16_t)(20 + 20 * i), 64, 0, 44, 7};  // a flickering torch, 4 tics a frame
		P_SpawnMapThing(&spot);
		// The spawn sets the first frame by chance to 1 to 4 tics. One torch in eight that differs
		// is enough, so the test does not depend on particular numbers.
		first.push_back(Objects().back()->tics);
	}
	bool differ = false;
	for (int t : first) {
		EXPECT_TRUE(t >= 1 && t <= 4) << t;
		differ = differ || t != first[0];
	}
	EXPECT_TRUE(differ);
}

TEST_F(MapObjectTest, AZeroTicChainRunsEveryActionAndFollowsTheRowsItEntered) {
	Load();
	mobj_t* mo = Spawn(MT_BARREL);
	// The rows are changed in this instance's own states, so tempStates and the other tests are
	// untouched.
	g->states[1] = {SPR_BAR1, 0, 0, LogA, 2, 0, 0};
	g->states[2] = {SPR_BAR1, 1, 0, Jump, 3, 0, 0};
	g->states[3] = {SPR_BAR1, 2, 0, LogB, 4, 0, 0};
	g->states[4] = {SPR_BAR1, 3, 7, LogA, 1, 0, 0};
	g->states[5] = {SPR_BAR1, 4, 9, nullptr, 5, 0, 0};
	actionLog.clear();
	// Rows 1, 2 and 3 last no time, so one call runs through them and rests on row 4 with its 7
	// tics. The next row must come from the row entered, whatever the action does to mo->state;
	// otherwise Jump would lead to row 5 and "b" would be missing from the log.
	EXPECT_EQ(P_SetMobjState(mo, 1), 1);
	// the jump pointed at row 5, yet the chain went on with row 2's next
	EXPECT_EQ(actionLog, (std::vector<std::string>{"a", "jump", "b", "a"}));
	EXPECT_EQ(mo->state, &g->states[4]);
	EXPECT_EQ(mo->tics, 7);
	EXPECT_EQ(mo->frame, 3);

	g->states[3].nextState = 0;
	actionLog.clear();
	const int free = Z_FreeMemory();
	// A result of 0 tells the caller that the object is gone and must not be used in play any
	// more. Reading it here still works because its memory waits for the next thinker pass.
	EXPECT_EQ(P_SetMobjState(mo, 1), 0) << "the chain reached state 0";
	EXPECT_EQ(mo->state, nullptr);
	EXPECT_EQ(mo->thinker.function, ThinkRemoved());
	EXPECT_EQ(g->sectorArray[0].thingList, nullptr) << "unlinked at once";
	EXPECT_EQ(Z_FreeMemory(), free) << "but freed only by the next pass";
	P_RunThinkers();
	EXPECT_GT(Z_FreeMemory(), free);
}

TEST_F(MapObjectTest, ObjectsRunTheirStateProgramsTicByTic) {
	Load();
	mobj_t* imp = Spawn(MT_IMP);
	// Row 442 lasts 10 tics, so after 9 one is left and the tenth enters 443. With no player
	// about, A_Look leaves the imp in its two idle rows.
	Think(imp, 9);
	EXPECT_EQ(imp->state, &g->states[442]);
	EXPECT_EQ(imp->tics, 1);
	Think(imp);
	EXPECT_EQ(imp->state, &g->states[443]);
	EXPECT_EQ(imp->frame, 1);
	Think(imp, 10);
	EXPECT_EQ(imp->state, &g->states[442]);

	// blood runs down to nothing and is freed by the pass after
	mobj_t* blood = Spawn(MT_BLOOD, 128, 128, 20 * U);
	blood->flags |= MOF_NOGRAVITY;
	// Blood passes rows 90, 91 and 92 at 8 tics each, so 24 passes are exactly enough to reach row
	// 0. The check in the loop stops in time, because one more pass would free the object that is
	// read afterwards.
	for (int i = 0; i < 24 && blood->thinker.function != ThinkRemoved(); i++) {
		P_RunThinkers();
	}
	EXPECT_EQ(blood->thinker.function, ThinkRemoved());
	const int free = Z_FreeMemory();
	P_RunThinkers();
	EXPECT_GT(Z_FreeMemory(), free);

	// a corpse lies for ever
	P_SetMobjState(imp, 461);
	Think(imp, 100);
	EXPECT_EQ(imp->state, &g->states[461]);
	EXPECT_EQ(imp->tics, -1);
}

TEST_F(MapObjectTest, MomentumFrictionAndTheStop) {
	Load();
	mobj_t* barrel = Spawn(MT_BARREL);
	barrel->momX = 10 * U;
	barrel->momY = -3 * U;
	Think(barrel);
	EXPECT_EQ(barrel->x, 138 * U);
	EXPECT_EQ(barrel->y, 125 * U);
	// Friction is 0xE800 / 0x10000 = 0.90625 and applies after the move: the barrel travels the
	// full 10 units, then keeps a speed of 9.0625.
	EXPECT_EQ(barrel->momX, FixedMul(10 * U, 0xE800));
	EXPECT_EQ(barrel->momY, FixedMul(-3 * U, 0xE800));

	// below 1/16 unit in both it stops dead
	barrel->momX = 0xFFF;
	// The limit is 0x1000 and it is exclusive: 0xFFF stops, while the 0x1000 tried next only slows
	// to 0xE80.
	barrel->momY = -0xFFF;
	Think(barrel);
	EXPECT_EQ(barrel->momX, 0);
	EXPECT_EQ(barrel->momY, 0);
	barrel->momX = 0x1000;
	Think(barrel);
	EXPECT_EQ(barrel->momX, FixedMul(0x1000, 0xE800));

	// clamped to 30 units, and moved in two halves
	const fixed16_t x = barrel->x;
	// Friction works on the clamped speed, so 30 * 0.90625 is left and nothing of the original 100
	// carries over.
	barrel->momX = 100 * U;
	barrel->momY = 0;
	Think(barrel);
	EXPECT_EQ(barrel->x, x + 30 * U);
	EXPECT_EQ(barrel->momX, FixedMul(30 * U, 0xE800));

	// in the air: no friction
	mobj_t* high = Spawn(MT_BARREL, 100, 200, 60 * U);
	high->momX = 2 * U;
	Think(high);
	EXPECT_EQ(high->momX, 2 * U);

	// missiles keep their speed
	mobj_t* ball = Spawn(MT_IMPBALL, 100, 60, 30 * U);
	ball->momX = 5 * U;
	Think(ball);
	EXPECT_EQ(ball->momX, 5 * U);
	EXPECT_EQ(ball->z, 30 * U) << "missiles do not fall";
}

TEST_F(MapObjectTest, GravityLandingsAndTheCeiling) {
	Load();
	mobj_t* barrel = Spawn(MT_BARREL, 128, 128, 10 * U);
	Think(barrel);
	// The move comes before gravity in each tic, and the first pull is doubled. From 10 the
	// heights run 10, 8, 5, 1, 0 and the speeds -2, -3, -4, -5, 0, so three more tics after the
	// second bring it down.
	EXPECT_EQ(barrel->z, 10 * U) << "the first tic only starts the fall";
	EXPECT_EQ(barrel->momZ, -2 * U);
	Think(barrel);
	EXPECT_EQ(barrel->z, 8 * U);
	EXPECT_EQ(barrel->momZ, -3 * U);
	Think(barrel, 3);
	EXPECT_EQ(barrel->z, 0);
	EXPECT_EQ(barrel->momZ, 0);

	mobj_t* riser = Spawn(MT_BARREL, 200, 128, 80 * U);
	// 80 + 10 would put the top of the 42 unit barrel at 132, over the ceiling of 128, so it is
	// set to 86 and loses its upward speed.
	riser->momZ = 10 * U;
	Think(riser);
	EXPECT_EQ(riser->z, 128 * U - 42 * U) << "stopped under the ceiling";
	EXPECT_EQ(riser->momZ, 0);

	// the player's landing squats the view only when harder than 8 units a tic
	g->playerInGame[0] = 1;
	mapthing_t start = {60, 60, 0, 1, 7};
	P_SpawnPlayer(&start);
	player_s* p = &g->players[0];
	// The limit is exclusive: exactly 8 units down leaves the view alone, one fraction more squats
	// it by an eighth of the speed, and 12 units give -1.5.
	const struct {
		fixed16_t momZ, squat;
	} landings[] = {{-8 * U, 0}, {-8 * U - 1, (-8 * U - 1) >> 3}, {-12 * U, (-12 * U) >> 3}};
	for (const auto& l : landings) {
		p->mo->z = 1;
		p->mo->momZ = l.momZ;
		p->deltaViewHeight = 0;
		P_ZMovement(p->mo);
		EXPECT_EQ(p->deltaViewHeight, l.squat) << l.momZ;
		EXPECT_EQ(p->mo->z, 0);
		EXPECT_EQ(p->mo->momZ, 0);
	}

	// stepping up lowers the view by the step
	p->mo->z = -10 * U;
	// The feet are 10 units under the floor, as after walking onto a step. The eye height drops by
	// the same 10, so the picture does not jump, and an eighth of the gap, 1.25 units a tic,
	// starts bringing it back up.
	p->viewHeight = 41 * U;
	P_ZMovement(p->mo);
	EXPECT_EQ(p->viewHeight, 31 * U);
	EXPECT_EQ(p->deltaViewHeight, (10 * U) >> 3);
}

TEST_F(MapObjectTest, PlayersFloatersAndChargingSkulls) {
	Load();
	g->playerInGame[0] = 1;
	mapthing_t start = {60, 60, 0, 1, 7};
	P_SpawnPlayer(&start);
	mobj_t* body = g->players[0].mo;
	player_s* p = &g->players[0];

	// a running player who lets go comes to rest standing
	P_SetMobjState(body, S_PLAY_RUN1 + 2);
	// 0x800 is under the stopping speed of 0x1000, and the empty command means no movement key is
	// held; both are needed for the player to stop and leave the running rows.
	body->momX = 0x800;
	p->cmd = {};
	Think(body);
	EXPECT_EQ(body->momX, 0);
	EXPECT_EQ(body->state, &g->states[S_PLAY]);
	// still pressing forward: friction, not a stop
	P_SetMobjState(body, S_PLAY_RUN1);
	body->momX = 0x800;
	p->cmd.forwardMove = 10;
	Think(body);
	EXPECT_EQ(body->momX, FixedMul(0x800, 0xE800));
	// the no-momentum cheat stops every move at once
	p->cheats = CF_NOMOMENTUM;
	const fixed16_t x = body->x;
	body->momX = 4 * U;
	Think(body);
	EXPECT_EQ(body->momX, 0);
	EXPECT_EQ(body->x, x + 4 * U) << "the move itself is made";
	p->cheats = 0;

	// a floater drifts toward its target's height
	mobj_t* floater = Spawn(MT_FLOATER, 300, 100, 60 * U);
	mobj_t* target = Spawn(MT_BARREL, 310, 100);
	floater->target = target;
	// The barrel stands 10 units away on the floor, so the floater sinks 4 units in one call.
	// Setting target->x by hand is enough for the second call, as the height logic goes by the
	// coordinates; at 600 units away it no longer follows.
	P_ZMovement(floater);
	EXPECT_EQ(floater->z, 56 * U);
	target->x = 900 * U;  // far: it holds its height
	P_ZMovement(floater);
	EXPECT_EQ(floater->z, 56 * U);

	// a charging skull stopped by something goes back to its spawn state
	mobj_t* skull = Spawn(MT_SKULL, 300, 200, 20 * U);
	skull->flags |= MOF_CHARGING;
	skull->momZ = U;
	P_SetMobjState(skull, 590);
	P_XYMovement(skull);
	EXPECT_FALSE(skull->flags & MOF_CHARGING);
	EXPECT_EQ(skull->momZ, 0);
	EXPECT_EQ(skull->state, &g->states[585]);
	// charging into the floor bounces
	skull->flags |= MOF_CHARGING;
	skull->z = U;
	// 1 - 4 would end under the floor, so z is put at 0 and the speed is turned round instead of
	// cancelled.
	skull->momZ = -4 * U;
	P_ZMovement(skull);
	EXPECT_EQ(skull->momZ, 4 * U);
	EXPECT_EQ(skull->z, 0);
}

TEST_F(MapObjectTest, MissilesFlyAimedAndExplodeWhenBlocked) {
	Load();
	mobj_t* imp = Spawn(MT_IMP, 100, 128);
	mobj_t* target = Spawn(MT_BARREL, 500, 128, 24 * U);
	const int before = g->prndIndex;
	mobj_t* ball = P_SpawnMissile(imp, target, MT_IMPBALL);
	EXPECT_EQ(ball->target, imp);
	EXPECT_EQ(ball->angle, 0u);
	EXPECT_EQ(ball->momX, FixedMul(10 * U, finecosine[0]));
	EXPECT_EQ(ball->momY, FixedMul(10 * U, finesine[0]));
	// 400 units at 10 a tic: 40 tics to fall 8 units
	EXPECT_EQ(ball->momZ, (24 * U - 0) / 40);
	EXPECT_EQ(ball->x, 100 * U + (ball->momX >> 1)) << "half a tic ahead";
	// The climb is the height difference between the two objects over the flight time, 24 / 40 =
	// 0.6 units a tic. The ball starts 32 units above the shooter's feet plus half of that step.
	EXPECT_EQ(ball->z, 32 * U + (ball->momZ >> 1));
	EXPECT_TRUE(ball->tics >= 1 && ball->tics <= 4);
	EXPECT_EQ(g->prndIndex, (before + 2) & 0xFF) << "spawn look start and tic jitter";

	// at a partly invisible target the aim is spread by two more draws
	target->flags |= MOF_SHADOW;
	const int shadowBefore = g->prndIndex;
	P_SpawnMissile(imp, target, MT_IMPBALL);
	EXPECT_EQ(g->prndIndex, (shadowBefore + 4) & 0xFF);

	// into the floor: it explodes with its death state
	ball->z = U;
	ball->momZ = -4 * U;
	Think(ball);
	EXPECT_EQ(ball->state, &g->states[99]);
	EXPECT_FALSE(ball->flags & MOF_MISSILE);
	EXPECT_EQ(ball->momX, 0);
	EXPECT_EQ(ball->momZ, 0);
	EXPECT_TRUE(ball->tics >= 1 && ball->tics <= 6);

	// a player's missile with nothing to aim at flies level along the facing
	g->playerInGame[0] = 1;
	mapthing_t start = {60, 60, 0, 1, 7};
	P_SpawnPlayer(&start);
	g->players[0].mo->angle = ANG90;
	P_SpawnPlayerMissile(g->players[0].mo, MT_ROCKET);
	mobj_t* rocket = Objects(MT_ROCKET).back();
	EXPECT_EQ(rocket->angle, (angle32_t)ANG90);
	EXPECT_EQ(rocket->momZ, 0);
	EXPECT_EQ(rocket->momY, FixedMul(20 * U, finesine[ANG90 >> ANGLETOFINESHIFT]));
	EXPECT_EQ(rocket->target, g->players[0].mo);
}

TEST_F(MapObjectTest, AMissileIntoASkyVanishesAndIntoAWallExplodes) {
	kuWadWriter::map_t map = kuWadWriter::Rooms(2);
	map.sectors[1].ceiling = 4;  // no room for a missile in the second room
	Load(map);
	for (bool sky : {false, true}) {
		SCOPED_TRACE(sky);
		// -1 matches no flat, so the first round has an ordinary ceiling; the second makes the low
		// room's ceiling flat count as sky.
		g->skyFlatNum = sky ? g->sectorArray[1].ceilingPic : -1;
		// the centre stays in the first room while the box reaches into the second
		mobj_t* ball = Spawn(MT_IMPBALL, 247, 128, 0);
		// The centre would go from 247 to 253, still in the first room, but with a radius of 6 the
		// box reaches 259, into the room whose 4 unit gap cannot take the 8 unit ball.
		ball->momX = 6 * U;
		Think(ball);
		if (sky) {
			// The missile is removed without entering its death state, so row 97 is still set. The
			// object can be read because no thinker pass has freed it yet.
			EXPECT_EQ(ball->thinker.function, ThinkRemoved());
			EXPECT_EQ(ball->state, &g->states[97]) << "no blast";
		} else {
			EXPECT_EQ(ball->thinker.function, P_MobjThinker);
			EXPECT_EQ(ball->state, &g->states[99]);
			EXPECT_EQ(ball->x, 247 * U) << "stopped at the wall";
		}
	}
}

// Whether the object is in the blockmap cell's chain.
bool InBlock(int block, const mobj_t* mo) {
	for (const mobj_t* m = g->blockThingLinks[block]; m; m = m->blockNext) {
		if (m == mo) {
			return true;
		}
	}
	return false;
}

TEST_F(MapObjectTest, AMissileStepsHalfATicAheadInTheRightBlockAndAKindWithoutSpeedArrivesAtOnce) {
	Load();
	// fired from just before a block edge, something in the blockmap ends up in the cell it stands in
	const fixed16_t edge = g->blockmapOriginX + 128 * U;
	mobj_t* barrel = P_SpawnMobj(edge - 2 * U, 64 * U, SPAWN_ON_FLOOR, MT_BARREL);
	// Cells are 128 units wide, hence the shift by FRACBITS + 7. This is the row times the number
	// of columns; the column is 0 because the barrel starts 2 units short of column 1.
	const int block = ((64 * U - g->blockmapOriginY) >> (FRACBITS + 7)) * g->blockmapColumns;
	ASSERT_TRUE(InBlock(block, barrel));
	barrel->momX = 8 * U;
	// Half of 8 is 4 units, which carries the barrel from 2 before the edge to 2 past it. It has
	// to leave the old cell's chain and join the new one, or collision checks would look for it in
	// the wrong place.
	P_CheckMissileSpawn(barrel);
	EXPECT_EQ(barrel->x, edge + 2 * U);
	EXPECT_FALSE(InBlock(block, barrel));
	EXPECT_TRUE(InBlock(block + 1, barrel));

	mobj_t* imp = Spawn(MT_IMP, 100, 128);
	imp->flags &= ~MOF_SOLID;  // the solid barrel would otherwise start inside it and stop
	mobj_t* target = Spawn(MT_IMP, 400, 128, 40 * U);
	// The barrel kind has no speed, so distance over speed gives no usable time and the flight is
	// taken as one tic.
	mobj_t* slow = P_SpawnMissile(imp, target, MT_BARREL);
	EXPECT_EQ(slow->momZ, 40 * U) << "the whole climb in one tic";
}

TEST_F(MapObjectTest, PuffsAndBloodBySizeOfTheHit) {
	Load();
	g->attackRange = 2048 * U;
	const int before = g->prndIndex;
	P_SpawnPuff(128 * U, 128 * U, 32 * U);
	mobj_t* puff = Objects(MT_PUFF).back();
	// The index steps before the table is read, so the next number is at before + 1. Draws of 200
	// and 100 raise the puff by 100 * 1024, about 1.56 units; taken in the other order they would
	// lower it.
	const int first = rndtable[(before + 1) & 0xFF];
	const int second = rndtable[(before + 2) & 0xFF];
	EXPECT_EQ(puff->z, 32 * U + (first - second) * 1024) << "the first draw is added";
	EXPECT_EQ(puff->momZ, U);
	EXPECT_EQ(puff->state, &g->states[S_PUFF]);
	EXPECT_TRUE(puff->tics >= 1 && puff->tics <= 4);

	g->attackRange = 64 * U;
	P_SpawnPuff(128 * U, 128 * U, 32 * U);
	EXPECT_EQ(Objects(MT_PUFF).back()->state, &g->states[95]) << "a punch skips the spark";

	// Hits above 12 start at row 90, 9 to 12 at 91 and smaller ones at 92. The rows run on from
	// there, so a small splash also vanishes sooner.
	const struct { int damage, state; } blood[] = {{1, 92}, {8, 92}, {9, 91}, {12, 91}, {13, 90}, {100, 90}};
	for (const auto& b : blood) {
		P_SpawnBlood(128 * U, 128 * U, 32 * U, b.damage);
		mobj_t* splat = Objects(MT_BLOOD).back();
		EXPECT_EQ(splat->state, &g->states[b.state]) << b.damage;
		EXPECT_EQ(splat->momZ, 2 * U);
	}
}

TEST_F(MapObjectTest, PickedUpItemsComeBackOnlyInAlternativeDeathmatch) {
	Load();
	g->gameSkill = 2;
	g->netGame = 1;
	for (int deathmatch : {0, 1, 2}) {
		SCOPED_TRACE(deathmatch);
		g->deathmatch = deathmatch;
		g->itemRespawnHead = g->itemRespawnTail = 0;
		mapthing_t spots[] = {{100, 100, 90, 2011, 7}, {140, 100, 0, 2022, 7}, {180, 100, 0, 2024, 7}};
		for (mapthing_t& s : spots) {
			P_SpawnMapThing(&s);
		}
		// Objects() returns a list of its own, so removing objects cannot upset the loop, and
		// their memory stays until P_RunThinkers below.
		for (mobj_t* mo : Objects()) {
			P_RemoveMobj(mo);
		}
		P_RunThinkers();
		EXPECT_EQ(g->itemRespawnHead, 1) << "the two spheres are never queued";
		// An item waits 30 seconds, 1050 tics at 35 a second. The loop asks at ages 0 to 1049, all
		// too young, and the call after it at exactly 1050.
		for (int t = 0; t < 1050; t++) {
			P_RespawnSpecials();
			g->levelTime++;
		}
		EXPECT_TRUE(Objects().empty());
		P_RespawnSpecials();
		if (deathmatch == 2) {
			ASSERT_EQ(Objects(MT_ITEMFOG).size(), 1u);
			ASSERT_EQ(Objects(MT_STIMPACK).size(), 1u);
			mobj_t* back = Objects(MT_STIMPACK)[0];
			EXPECT_EQ(back->x, 100 * U);
			EXPECT_EQ(back->angle, (angle32_t)ANG90);
			EXPECT_EQ(back->spawnSpot.type, 2011);
			EXPECT_EQ(g->itemRespawnTail, 1);
		} else {
			EXPECT_TRUE(Objects().empty());
		}
		for (mobj_t* mo : Objects()) {
			mo->flags |= MOF_DROPPED;
			P_RemoveMobj(mo);
		}
		P_RunThinkers();
	}
}

TEST_F(MapObjectTest, TheRespawnRingLosesItsOldestAndSkipsItemsFromNoMapThing) {
	Load();
	g->deathmatch = 2;
	// The entries are numbered through x. The ring gives up one slot to tell full from empty, so
	// ITEMQUESIZE + 5 removals leave the head at 5 and push the tail to 6: entries 0 to 5 are gone
	// and 6 is the oldest left.
	for (int i = 0; i < ITEMQUESIZE + 5; i++) {
		mobj_t* clip = Spawn(MT_CLIP);
		clip->spawnSpot = {(int16_t)i, 10, 0, 2007, 7};
		P_RemoveMobj(clip);
	}
	EXPECT_EQ(g->itemRespawnHead, 5);
	EXPECT_EQ(g->itemRespawnTail, 6);
	EXPECT_EQ(g->itemRespawnQueue[g->itemRespawnTail].x, 6) << "the oldest entries were lost";

	// an item spawned by code has no map thing to come back as: its entry is dropped
	g->itemRespawnHead = g->itemRespawnTail = 0;
	mobj_t* loose = Spawn(MT_CLIP);
	P_RemoveMobj(loose);
	// This is past the 1050 tic wait. The tail must move on even when nothing can be spawned, or
	// the entry would block those behind it.
	g->levelTime += 2000;
	P_RespawnSpecials();
	EXPECT_EQ(g->itemRespawnTail, 1);
	P_RunThinkers();
	EXPECT_TRUE(Objects().empty());
}

TEST_F(MapObjectTest, ACorpseOnNightmareRisesAtItsSpawnSpot) {
	Load();
	g->gameSkill = 4;
	g->respawnMonsters = 1;
	mapthing_t spot = {300, 100, 45, 3001, 7 | 8};
	P_SpawnMapThing(&spot);
	mobj_t* imp = Objects(MT_IMP)[0];
	// The sector and block links depend on the position, so the object is unlinked before x
	// changes and linked again after. The move lets the test tell the map spot from the place
	// where the corpse lay.
	P_UnsetThingPosition(imp);
	imp->x = 500 * U;
	P_SetThingPosition(imp);
	P_SetMobjState(imp, 461);
	imp->flags |= MOF_CORPSE;
	int tic = 0;
	// After the wait the respawn is a matter of chance, so the loop runs until the list changes,
	// with 20000 as a limit. Comparing the pointer covers the old imp being replaced by the new
	// one within a single pass.
	for (; tic < 20000 && Objects(MT_IMP).size() == 1 && Objects(MT_IMP)[0] == imp; tic++) {
		P_RunThinkers();
		g->levelTime++;
	}
	EXPECT_GE(tic, 420) << "a corpse lies at least 12 seconds";
	// The old body is only marked so far and can still be read, because the loop ended straight
	// after the pass that removed it.
	EXPECT_EQ(imp->thinker.function, ThinkRemoved());
	std::vector<mobj_t*> imps = Objects(MT_IMP);
	ASSERT_EQ(imps.size(), 1u);
	EXPECT_EQ(imps[0]->x, 300 * U);
	EXPECT_EQ(imps[0]->angle, (angle32_t)ANG45);
	EXPECT_EQ(imps[0]->reactionTime, 18);
	EXPECT_TRUE(imps[0]->flags & MOF_SIGHTONLY);
	EXPECT_EQ(imps[0]->state, &g->states[442]);
	EXPECT_EQ(Objects(MT_TELEFOG).size(), 2u);

	// with the spot blocked the corpse waits
	mobj_t* corpse = Spawn(MT_IMP, 400, 100);
	corpse->spawnSpot = {600, 100, 0, 3001, 7};
	P_SetMobjState(corpse, 461);
	Spawn(MT_BARREL, 600, 100);  // something solid stands on the spot
	// Called directly to leave out the wait and the chance. On a blocked spot it must return
	// without removing the corpse, which keeps its thinker and so can try again.
	P_NightmareRespawn(corpse);
	EXPECT_EQ(corpse->thinker.function, P_MobjThinker);
}

}  // namespace
