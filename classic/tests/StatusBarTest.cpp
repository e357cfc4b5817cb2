// Status bar over pictures of our own (each lump one colour): the widgets' positions after a full refresh,
// number clamping and the no-ammunition mark, icons left until a refresh, the face rules, the palette for
// pain, pickups and powers, and the six console commands on instance 0 in a level.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "classic/Globals.h"
#include "classic/VorkLib.h"
#include "classic/d_player.h"
#include "classic/g_game.h"
#include "classic/i_input.h"
#include "classic/i_sound.h"
#include "classic/i_system.h"
#include "classic/st_lib.h"
#include "classic/st_stuff.h"
#include "classic/tests/OneColourPictures.h"
#include "classic/tests/support/ClassicHarness.h"
#include "classic/tests/support/WadWriter.h"
#include "classic/v_video.h"
#include "classic/w_wad.h"
#include "classic/z_zone.h"
#include "framework/console/CmdSystem.h"

namespace {

// Colours of our pictures.
enum : uint8_t {
	// Each lump is filled with one colour, so a single pixel tells which picture was drawn and,
	// for digits, which value: 107 is a tall 7. The ranges must not overlap. None of them contains
	// 0, the cleared screen, or 77, the filler of the number test; the highest value used is 160 +
	// 41 = 201, which still fits a byte.
	C_BAR = 1,
	C_FACEBACK = 2,
	C_TALL = 100,  // + digit
	C_PERCENT = 110,
	C_MINUS = 111,
	C_SHORT = 120,  // + digit
	C_KEY = 130,    // + key
	C_ARMS = 140,
	C_GRAY = 150,  // + slot
	C_FACE = 160,  // + face index (0 .. 41)
};

using screentest::Add;

class StatusBarTest : public testing::Test {
protected:
	// The order matters: the WAD must be open before V_Init and ST_Init, which looks up its lumps,
	// and the player must have a body, health and weapons before ST_Start takes its starting state
	// from them.
	StatusBarTest() {
		kuWadWriter wad = kuWadWriter::StartupData(false);
		// Fourteen palettes of 256 RGB triples. Only the first byte, the red of colour 0, differs:
		// palette k holds k * 16, at most 13 * 16 = 208, so Palette() can work out afterwards
		// which one was loaded.
		std::vector<uint8_t> palettes(14 * 768);
		for (int k = 0; k < 14; k++) {
			palettes[k * 768] = (uint8_t)(k * 16);
		}
		wad.AddLump("PLAYPAL", palettes);
		char name[32];
		for (int d = 0; d < 10; d++) {
			snprintf(name, sizeof(name), "STTNUM%d", d);
			Add(wad, name, 4, 6, C_TALL + d);
			snprintf(name, sizeof(name), "STYSNUM%d", d);
			Add(wad, name, 3, 5, C_SHORT + d);
		}
		Add(wad, "STTPRCNT", 4, 6, C_PERCENT);
		Add(wad, "STTMINUS", 4, 6, C_MINUS);
		for (int i = 0; i < 6; i++) {
			snprintf(name, sizeof(name), "STKEYS%d", i);
			Add(wad, name, 5, 4, C_KEY + i);
			snprintf(name, sizeof(name), "STGNUM%d", i + 2);
			Add(wad, name, 3, 5, C_GRAY + i);
		}
		Add(wad, "STARMS", 40, 30, C_ARMS);
		Add(wad, "STBAR", 320, 32, C_BAR);
		for (int i = 0; i < 4; i++) {
			snprintf(name, sizeof(name), "STFB%d", i);
			Add(wad, name, 24, 30, C_FACEBACK);
		}
		// The position in this list is the face's offset within a pain level: 0 to 2 look ahead, 3
		// right, 4 left, then ouch, grin and rampage. The face index is 8 * level + offset, so the
		// grin at level 2 is 8 * 2 + 6 = 22.
		const char* forms[] = {"STFST%d0", "STFST%d1",  "STFST%d2", "STFTR%d0",
		                       "STFTL%d0", "STFOUCH%d", "STFEVL%d", "STFKILL%d"};
		for (int j = 0; j < 5; j++) {
			for (int k = 0; k < 8; k++) {
				snprintf(name, sizeof(name), forms[k], j);
				Add(wad, name, 24, 29, C_FACE + 8 * j + k);
			}
		}
		// These two follow the 5 * 8 = 40 faces above, so they do not depend on the pain level.
		Add(wad, "STFGOD0", 24, 29, C_FACE + 40);
		Add(wad, "STFDEAD0", 24, 29, C_FACE + 41);
		harness.WriteBaseFile("S.WAD", wad.Bytes());
		const char* names[] = {"S.WAD", nullptr};
		W_InitMultipleFiles(names);
		V_Init();
		// A pixel that nothing has drawn reads 0, which lets a test prove that the bar stays
		// within its own rows.
		memset(g->screenPtrs[0], 0, SCREENSIZE);
		if (VorkLib::Z_Malloc == nullptr) {
			VorkLib::Z_Malloc = ::Z_Malloc;  // the engine interface sets it when a game starts
		}
		ST_Init();
		g->consolePlayer = 0;
		g->playerInGame[0] = 1;
		g->gameState = GS_LEVEL;
		player_s& p = Player();
		// The body is a member of the fixture, so the pointer holds for the whole test. Its health
		// is kept equal to the player's because the two are separate fields.
		p.mo = &body;
		body.health = p.health = 100;
		p.readyWeapon = 1;
		p.weaponOwned[0] = p.weaponOwned[1] = 1;
		ST_Start();
	}
	player_s& Player() { return g->players[0]; }
	// Design pixel (x, y) of the frame.
	byte At(int x, int y) const { return screentest::DesignPixel(x, y); }
	// Runs the ticker without drawing, so face and counters advance while the screen stays as it
	// was.
	void Tics(int n) {
		for (int i = 0; i < n; i++) {
			ST_Ticker();
		}
	}
	// The red of colour 0 sits in the top byte. Dividing by 16 also absorbs the small lift of the
	// gamma table: palette 2 stores 32, and 33 / 16 is still 2.
	int Palette() const { return (int)(g->rgbPalette[0] >> 24) / 16; }

	// Members are built in this order and destroyed in reverse, so the harness exists before the
	// instance and outlives it.
	kuClassicHarness harness;
	kuTestInstance instance;
	mobj_t body = {};
};

}  // namespace

TEST_F(StatusBarTest, AFullRefreshPlacesEveryWidget) {
	player_s& p = Player();
	p.health = 57;
	p.armorPoints = 0;
	// The bar does not list the kinds in array order: index 3 is on the third row and index 2 on
	// the fourth. The different amounts make a swapped row visible.
	const int ammo[4] = {50, 8, 0, 2};
	const int maxAmmo[4] = {200, 50, 300, 50};
	memcpy(p.ammo, ammo, sizeof(ammo));
	memcpy(p.maxAmmo, maxAmmo, sizeof(maxAmmo));
	// Slot n shows weapon n + 1, so weapon 2 lights slot 1, whose digit is 3. Slot 0 is lit
	// already by weapon 1 from the fixture.
	p.weaponOwned[2] = 1;
	p.cards[0] = 1;  // blue card
	p.cards[5] = 1;  // red skull
	ST_Ticker();
	// The second argument asks for a full refresh, which draws the bar and all widgets instead of
	// only what changed.
	ST_Drawer(false, true);

	// Numbers are right-aligned. Tall digits are 4 wide, so with the right edge at 44 the units
	// start at 40 and the tens at 36. Short digits are 3 wide, so a maximum ending at 314 has its
	// units at 311 and its hundreds at 305.
	struct {
		int x, y;
		uint8_t colour;
		const char* what;
	} cases[] = {
	    {0, 168, C_BAR, "the bar"},
	    {319, 199, C_BAR, "the bar's far corner"},
	    {40, 171, C_TALL + 0, "ready ammunition: right-aligned at 44"},
	    {36, 171, C_TALL + 5, "ready ammunition: tens"},
	    {90, 171, C_PERCENT, "health percent"},
	    {86, 171, C_TALL + 7, "health units"},
	    {82, 171, C_TALL + 5, "health tens"},
	    {78, 171, C_BAR, "no hundreds"},
	    {221, 171, C_PERCENT, "armour percent"},
	    {217, 171, C_TALL + 0, "armour 0"},
	    {104, 168, C_ARMS, "arms background"},
	    {111, 172, C_SHORT + 2, "slot 0 owned: yellow"},
	    {123, 172, C_SHORT + 3, "slot 1 owned: yellow"},
	    {135, 172, C_GRAY + 2, "slot 2 not owned: gray"},
	    {111, 182, C_GRAY + 3, "slot 3 on the second row"},
	    {239, 171, C_KEY + 0, "blue card"},
	    {239, 181, C_BAR, "no yellow key"},
	    {239, 191, C_KEY + 5, "red skull"},
	    {285, 173, C_SHORT + 0, "ammunition 0 units"},
	    {282, 173, C_SHORT + 5, "ammunition 0 tens"},
	    {285, 179, C_SHORT + 8, "ammunition 1"},
	    {285, 185, C_SHORT + 2, "ammunition 3 on the third row"},
	    {285, 191, C_SHORT + 0, "ammunition 2 on the fourth row"},
	    {305, 173, C_SHORT + 2, "maximum 200 hundreds at 314"},
	    {311, 191, C_SHORT + 0, "maximum 300 units"},
	};
	for (const auto& c : cases) {
		EXPECT_EQ(At(c.x, c.y), c.colour) << c.what;
	}
	// Which of the three glances shows is not fixed, so a range is checked: pain level 2 starts at
	// 8 * 2 = 16 and its forward glances end at 18.
	const int face = At(143, 168) - C_FACE;
	EXPECT_GE(face, 16) << "health 57: pain level 2";
	EXPECT_LE(face, 18) << "a glance straight ahead";
	EXPECT_EQ(At(0, 167), 0) << "nothing above the bar";
	EXPECT_EQ(g->fragsShown, 0) << "arms, not frags, outside deathmatch";
}

TEST_F(StatusBarTest, NumbersClampNegativesAndTheNoAmmunitionMarkErases) {
	// A negative value is cut to what fits beside the sign: width 2 turns -12 into -9 and width 3
	// turns -250 into -99. The minus goes 8 units left of the last digit drawn, so a 9 at 156 has
	// its sign at 148. The value 1994 draws no digit and only erases.
	struct {
		int width;
		int value;
		std::vector<uint8_t> shown;  // from the right edge leftwards, one entry per 4 units
	} cases[] = {
	    {2, -12, {C_TALL + 9, C_BAR, C_MINUS}},  // minus 8 units left of the 9
	    {3, -250, {C_TALL + 9, C_TALL + 9, C_BAR, C_MINUS}},
	    {3, 0, {C_TALL + 0, C_BAR, C_BAR}},
	    {3, 7, {C_TALL + 7, C_BAR, C_BAR}},
	    {3, 1994, {C_BAR, C_BAR, C_BAR}},
	    {3, 12345, {C_TALL + 5, C_TALL + 4, C_TALL + 3, 0}},  // three places only
	};
	// The erase is expected to bring back the bar's colour, so the bar has to be drawn before the
	// first number.
	ST_Drawer(false, true);
	for (const auto& c : cases) {
		SCOPED_TRACE(c.value);
		// Fill the widget's area with something the erase must remove.
		for (int x = 160 - 16; x < 160; x++) {
			// One screen pixel for each design pixel is enough, since only row 180 is read back.
			// The 16 units filled are four places, one more than the widest number here.
			g->screenPtrs[0][180 * DESIGNSCALE * SCREENWIDTH + x * DESIGNSCALE] = 77;
		}
		int value = c.value;
		// The widget is given the addresses of value and on, so both must live as long as it is
		// updated.
		int on = 1;
		st_number_t n;
		STlib_initNum(&n, 160, 180, g->statusTallNum, &value, &on, c.width);
		STlib_updateNum(&n, 0);
		for (size_t i = 0; i < c.shown.size(); i++) {
			// A 0 in the table means the filler must survive: a number of width 3 erases 12 units,
			// so the fourth place keeps its 77.
			const byte expected = c.shown[i] == 0 ? 77 : c.shown[i];
			EXPECT_EQ(At(160 - 4 * (int)(i + 1), 180), expected) << "place " << i;
		}
		// The widget remembers the value as it was given, not the clamped one that it drew.
		EXPECT_EQ(n.lastValue, c.value);
	}
}

TEST_F(StatusBarTest, TheFistLeavesTheReadyAmmunitionEmptyAndALostKeyStaysUntilARefresh) {
	Player().ammo[0] = 25;
	Player().cards[1] = 1;
	ST_Ticker();
	ST_Drawer(false, true);
	EXPECT_EQ(At(40, 171), C_TALL + 5);
	EXPECT_EQ(At(239, 181), C_KEY + 1);

	// Weapon 0 uses no ammunition, so its number has to disappear even though ammo[0] still holds
	// 25.
	Player().readyWeapon = 0;
	Player().cards[1] = 0;
	ST_Ticker();
	ST_Drawer(false, false);
	// Checks every column of the three places, 32 to 43, so that no remnant of the old 25 can slip
	// through.
	for (int x = 32; x < 44; x++) {
		EXPECT_EQ(At(x, 171), C_BAR) << x;
	}
	EXPECT_EQ(At(239, 181), C_KEY + 1) << "a lost key's icon stays";
	ST_Drawer(false, true);
	EXPECT_EQ(At(239, 181), C_BAR) << "until the next full refresh";
}

TEST_F(StatusBarTest, PainOffsetFollowsHealth) {
	// The rows fit 8 * ((100 - health) * 5 / 101) in whole numbers. Health 80 gives 100 / 101 = 0,
	// while 79 gives 105 / 101 = 1 and so offset 8. Health above 100 counts as 100, so 250 gives 0
	// and no negative offset.
	const int cases[][2] = {{100, 0}, {80, 0}, {79, 8}, {60, 8}, {59, 16}, {20, 24}, {19, 32}, {1, 32}, {250, 0}};
	for (const auto& c : cases) {
		Player().health = c[0];
		ST_Ticker();
		EXPECT_EQ(g->painOffset, c[1]) << "health " << c[0];
	}
}

TEST_F(StatusBarTest, TheFaceRules) {
	player_s& p = Player();
	// Attack held: the rampage face after 70 tics, renewed every tic while held.
	p.attackDown = 1;
	// The face must still be missing after 70 tics and appear on the 71st, which pins the delay
	// from both sides.
	Tics(70);
	EXPECT_NE(g->faceIndex, 7);
	ST_Ticker();
	EXPECT_EQ(g->faceIndex, 7);
	EXPECT_EQ(g->facePriority, 5);
	Tics(5);
	EXPECT_EQ(g->faceIndex, 7);
	p.attackDown = 0;
	Tics(2);
	EXPECT_NE(g->faceIndex, 7) << "a glance again once released";

	// Damage from an attacker: ahead within 45 degrees, to the right, to the left; from no one.
	mobj_t attacker = {};
	body.angle = 0;  // facing east
	// Positions are 16.16 fixed point, so 100 << 16 is 100 units, seen from a body at the origin
	// that faces east. Health is 100, so the pain offset is 0 and the expected numbers are plain
	// offsets: 7 rampage, 3 right, 4 left.
	struct {
		fixed16_t x, y;
		bool hasAttacker;
		int face;
	} hits[] = {
	    {100 << 16, 10 << 16, true, 7},
	    {0, -(100 << 16), true, 3},  // south: to the right
	    {0, 100 << 16, true, 4},     // north: to the left
	    {0, 0, false, 7},
	};
	for (const auto& h : hits) {
		// Starting afresh drops the face and priority of the previous hit, which could otherwise
		// hold back the next one.
		ST_Start();
		Tics(1);
		attacker.x = h.x;
		attacker.y = h.y;
		p.attacker = h.hasAttacker ? &attacker : nullptr;
		p.damageCount = 10;
		ST_Ticker();
		EXPECT_EQ(g->faceIndex, h.face) << h.x << "," << h.y;
		// One second is 35 tics, and the tic that chose the face has already been counted.
		EXPECT_EQ(g->faceCountdown, 34);
		p.damageCount = 0;
	}
	// A weapon picked up with a bonus: the evil grin for 69 more tics.
	ST_Start();
	p.attacker = nullptr;
	p.bonusCount = 6;
	// The weapon is granted after ST_Start, so the next tic sees it as new. The grin needs both
	// this change and a running bonus.
	p.weaponOwned[4] = 1;
	ST_Ticker();
	EXPECT_EQ(g->faceIndex, 6);
	EXPECT_EQ(g->faceCountdown, 69);
	p.bonusCount = 0;
	// God mode, then death over everything.
	ST_Start();
	p.cheats = CF_GODMODE;
	ST_Ticker();
	EXPECT_EQ(g->faceIndex, ST_GODFACE);
	// The god mode flag is still set here, so the dead face has to win over it.
	p.health = 0;
	ST_Ticker();
	EXPECT_EQ(g->faceIndex, ST_DEADFACE);
}

TEST_F(StatusBarTest, ThePaletteTintsForPainPickupsAndPowers) {
	// Damage picks 1 + (damage + 7) / 8, capped at 8: damage 9 gives 1 + 2 = 3. A bonus picks 9 +
	// (bonus + 7) / 8, capped at 12, and counts only without damage; the suit's palette 13 comes
	// after both.
	struct {
		int damage, bonus, strength, suit;
		int palette;
	} cases[] = {
	    {0, 0, 0, 0, 0},    {1, 0, 0, 0, 2},    {9, 0, 0, 0, 3},    {100, 0, 0, 0, 8}, {0, 1, 0, 0, 10},
	    {0, 100, 0, 0, 12}, {3, 100, 0, 0, 2},  {0, 0, 1, 0, 3},    {0, 0, 768, 0, 0}, {0, 0, 0, 100, 0},
	    {0, 0, 0, 104, 13}, {0, 0, 0, 200, 13}, {0, 5, 0, 200, 10},
	};
	for (const auto& c : cases) {
		player_s& p = Player();
		p.damageCount = c.damage;
		p.bonusCount = c.bonus;
		// Strength acts like damage of 12 - strength / 64, so it fades as the counter grows: 1
		// gives 12 and palette 3, while 768 gives 0 and no tint.
		p.powers[pw_strength] = c.strength;
		// The suit tints steadily above 128 tics and blinks below that on bit 8 of the counter:
		// 104 has the bit and shows 13, 100 lacks it and shows none.
		p.powers[pw_ironfeet] = c.suit;
		ST_Drawer(false, false);
		EXPECT_EQ(Palette(), c.palette) << c.damage << " " << c.bonus << " " << c.strength << " " << c.suit;
		EXPECT_EQ(g->paletteIndex, c.palette);
	}
}

TEST_F(StatusBarTest, TheConsoleCommandsActOnInstanceZeroInALevel) {
	player_s& p = Player();
	// The cheat fills ammunition up to the maximum, so the maximum must be set for the check on
	// 300 to mean anything.
	p.maxAmmo[2] = 300;
	cmdSystem->ExecuteCommandText("kuqd\n");
	EXPECT_EQ(p.cheats & CF_GODMODE, CF_GODMODE);
	EXPECT_STREQ(p.message, "Undying Mode On");
	cmdSystem->ExecuteCommandText("kuqd\n");
	EXPECT_STREQ(p.message, "Undying Mode Off");
	cmdSystem->ExecuteCommandText("kufa\n");
	EXPECT_EQ(p.armorPoints, 200);
	EXPECT_EQ(p.weaponOwned[8], 1);
	EXPECT_EQ(p.ammo[2], 300);
	EXPECT_EQ(p.cards[0], 0);
	EXPECT_STREQ(p.message, "Ammo (no keys) Added");
	cmdSystem->ExecuteCommandText("kukfa\n");
	EXPECT_EQ(p.cards[5], 1);
	EXPECT_STREQ(p.message, "Arsenal Added");
	cmdSystem->ExecuteCommandText("kuclip\n");
	EXPECT_STREQ(p.message, "No Clipping Mode ON");
	body.angle = 0x40000000;
	body.x = 0x120000;
	// A negative coordinate is printed as its unsigned 32-bit pattern, so -0x10000 appears as
	// 0xffff0000.
	body.y = -0x10000;
	cmdSystem->ExecuteCommandText("kumypos\n");
	EXPECT_STREQ(p.message, "ang=0x40000000;x,y=(0x120000,0xffff0000)");

	// Warps: usage lines, ignored numbers, and a deferred new game.
	struct {
		// Mode 2 reads one number, the map; mode 3 reads episode and map and refuses episode 5 or
		// map 10. A missing number prints the usage line, while a refused one prints nothing that
		// is checked here.
		int gameMode;
		const char* line;
		bool warps;
		const char* printed;
	} warps[] = {
	    {2, "kuclev\n", false, "kuclev takes map as first argument \n"},
	    {2, "kuclev 0\n", false, ""},
	    {2, "kuclev 40\n", true, ""},
	    {2, "kuclev 7\n", true, ""},
	    {3, "kuclev 2\n", false, "kuclev takes episode and map as first two arguments \n"},
	    {3, "kuclev 5 1\n", false, ""},
	    {3, "kuclev 1 10\n", false, ""},
	    {3, "kuclev 4 9\n", true, ""},
	};
	for (const auto& w : warps) {
		SCOPED_TRACE(w.line);
		g->gameMode = w.gameMode;
		// Action and message are cleared for each row, or a warp that worked would make the next
		// refused one look accepted.
		g->gameAction = ga_nothing;
		p.message = nullptr;
		harness.ClearPrints();
		cmdSystem->ExecuteCommandText(w.line);
		EXPECT_EQ(g->gameAction == ga_newgame, w.warps);
		EXPECT_EQ(p.message != nullptr && std::string(p.message) == "Changing Level...", w.warps);
		if (*w.printed) {
			EXPECT_NE(harness.Prints().find(w.printed), std::string::npos) << harness.Prints();
		}
	}

	// Outside a level, or with another instance selected, the commands leave the player alone.
	g->gameState = GS_INTERMISSION;
	p.message = nullptr;
	cmdSystem->ExecuteCommandText("kufa\n");
	EXPECT_EQ(p.message, nullptr);
	g->gameState = GS_LEVEL;
	// With no instance selected, kuclip still reaches instance 0 and flips the clipping that was
	// switched on above. The reference p was bound earlier, so it can still be read.
	VorkLib::SetPlayer(-1);
	cmdSystem->ExecuteCommandText("kuclip\n");
	EXPECT_EQ(VorkLib::GetPlayer(), -1) << "the previous selection comes back";
	instance.Select();
	EXPECT_STREQ(p.message, "No Clipping Mode OFF");
}

// Enters one controller sequence while tracking.
void EnterCheat(std::vector<int> codes) {
	BeginTrackingCheat();
	for (int c : codes) {
		CheckCheat(c);
	}
	EndTrackingCheat();
}

TEST_F(StatusBarTest, ControllerCheatsActOnTheStatusBarPlayerInAOnePlayerGame) {
	player_s& p = Player();
	p.maxAmmo[0] = 200;
	p.maxAmmo[3] = 50;
	EnterCheat({3, 3, 0, 0});
	EXPECT_EQ(p.cheats & CF_GODMODE, CF_GODMODE);
	EXPECT_STREQ(p.message, "Undying Mode On");
	// Both healths are lowered, since switching the mode on must restore the player's and the
	// body's.
	p.health = body.health = 20;
	EnterCheat({3, 3, 0, 0});
	EXPECT_STREQ(p.message, "Undying Mode Off");
	EXPECT_EQ(p.health, 20) << "turning it off heals nothing";
	EnterCheat({3, 3, 0, 0});
	EXPECT_EQ(p.health, 100);
	EXPECT_EQ(body.health, 100);

	EnterCheat({2, 2, 3, 3});
	EXPECT_EQ(p.armorPoints, 200);
	EXPECT_EQ(p.armorType, 2);
	EXPECT_EQ(p.weaponOwned[8], 1);
	EXPECT_EQ(p.ammo[3], 50);
	EXPECT_EQ(p.cards[0], 0) << "the ammunition cheat gives no keys";
	EXPECT_STREQ(p.message, "Arsenal Added");
	EnterCheat({3, 2, 1, 0});
	EXPECT_EQ(p.cards[5], 1);
	EXPECT_STREQ(p.message, "Arsenal Added");

	// Cleared first, so that the 1 checked below can come only from this code.
	p.weaponOwned[wp_chainsaw] = 0;
	EnterCheat({1, 0, 1, 0});
	EXPECT_EQ(p.weaponOwned[wp_chainsaw], 1);
	EXPECT_STREQ(p.message, "Chainsaw!");

	// Powers: given when off; an active timed power runs out at the next tic, berserk goes at once.
	struct {
		// Durations are seconds times 35 tics. A timed power is set to 1 rather than 0 when taken
		// away, so that its normal countdown ends it. The map power holds 1 and keeps it when the
		// code is entered again.
		std::vector<int> codes;
		int power;
		int given;
		int takenTo;
	} powers[] = {
	    {{0, 0, 3, 3}, pw_invulnerability, 30 * 35, 1},
	    {{1, 1, 4, 4}, pw_strength, 1, 0},
	    {{2, 0, 2, 0}, pw_invisibility, 60 * 35, 1},
	    {{4, 4, 5, 5}, pw_ironfeet, 60 * 35, 1},
	    {{0, 1, 2, 3}, pw_allmap, 1, 1},
	    {{5, 5, 4, 4}, pw_infrared, 120 * 35, 1},
	};
	for (const auto& c : powers) {
		SCOPED_TRACE(c.power);
		p.powers[c.power] = 0;
		p.message = nullptr;
		EnterCheat(c.codes);
		EXPECT_EQ(p.powers[c.power], c.given);
		EXPECT_STREQ(p.message, "Power-up Toggled");
		EnterCheat(c.codes);
		EXPECT_EQ(p.powers[c.power], c.takenTo);
	}

	g->gameAction = ga_nothing;
	EnterCheat({5, 4, 5, 4});
	EXPECT_EQ(g->gameAction, ga_completed) << "the next-level cheat ends the level";

	// Off limits: a network game, more than one local player, or a code left unfinished.
	g->gameAction = ga_nothing;
	p.message = nullptr;
	g->netGame = 1;
	EnterCheat({5, 4, 5, 4});
	EXPECT_EQ(g->gameAction, ga_nothing);
	g->netGame = 0;
	PLAYERCOUNT = 2;
	EnterCheat({1, 0, 1, 0});
	EXPECT_EQ(p.message, nullptr);
	PLAYERCOUNT = 1;
	EnterCheat({1, 0, 1});
	EXPECT_EQ(p.message, nullptr);
	// This 0 would complete 1, 0, 1, 0 if it were still recorded.
	CheckCheat(0);
	EXPECT_EQ(p.message, nullptr) << "codes after tracking ended are not stored";
}

TEST_F(StatusBarTest, TheAutomapNoticeAsksForAFullRefresh) {
	// A drawn frame clears the pending flag, so the 1 at the end must come from the key-up event.
	ST_Drawer(false, false);
	EXPECT_EQ(g->fullRefreshPending, 0);
	event_t down = {evKeyDown, AUTOMAP_NOTICE_ENTERED, 0, 0};
	event_t up = {evKeyUp, AUTOMAP_NOTICE_ENTERED, 0, 0};
	EXPECT_EQ(ST_Responder(&down), 0);
	EXPECT_EQ(g->fullRefreshPending, 0);
	EXPECT_EQ(ST_Responder(&up), 0);
	EXPECT_EQ(g->fullRefreshPending, 1);
}

TEST_F(StatusBarTest, DeathmatchShowsFragsInPlaceOfTheArms) {
	g->deathmatch = 1;
	Player().frags[1] = 3;
	Player().frags[2] = 4;
	// The count is 3 + 4 - 19 = -12. In two places that shows as -9, with the 9 at 134 and the
	// minus 8 units further left at 126.
	Player().frags[0] = 19;  // own kills count against
	ST_Ticker();
	ST_Drawer(false, true);
	EXPECT_EQ(g->fragsCount, -12);
	EXPECT_EQ(At(134, 171), C_TALL + 9) << "two places: the magnitude stops at 9";
	EXPECT_EQ(At(126, 171), C_MINUS);
	EXPECT_EQ(At(104, 168), C_BAR) << "no arms background";
	EXPECT_EQ(At(111, 172), C_BAR) << "no weapon slots";
}

// Does without the fixture, whose constructor would already supply every picture. If nothing is
// thrown, error stays empty and the search fails.
TEST(StatusBarDataTest, AMissingBarPictureEndsTheGameWithItsMessage) {
	kuClassicHarness harness;
	kuTestInstance instance;
	kuWadWriter without("IWAD");
	without.AddLump("PLAYPAL", kuWadWriter::TestPalette());  // the bar's pictures are not there
	harness.WriteBaseFile("N.WAD", without.Bytes());
	const char* names[] = {"N.WAD", nullptr};
	W_InitMultipleFiles(names);
	V_Init();
	if (VorkLib::Z_Malloc == nullptr) {
		VorkLib::Z_Malloc = ::Z_Malloc;
	}
	std::string error;
	try {
		ST_Init();
	} catch (const kuClassicError& e) {
		error = e.GetError();
	}
	EXPECT_NE(error.find("STTNUM0"), std::string::npos) << error;
}

TEST_F(StatusBarTest, AShortPaletteLumpIsNotReadPastItsEnd) {
	kuWadWriter wad = kuWadWriter::StartupData(false);
	// Palette 8 would start at byte 8 * 768 = 6144, but the lump ends at 1536. The index is still
	// recorded while the colours stay as they were.
	wad.AddLump("PLAYPAL", std::vector<uint8_t>(768 * 2, 1));  // two palettes of fourteen
	harness.WriteBaseFile("P.WAD", wad.Bytes());
	W_Shutdown();
	const char* names[] = {"P.WAD", nullptr};
	W_InitMultipleFiles(names);
	ST_loadData();
	ST_Start();
	const uint32_t before = g->rgbPalette[0];
	Player().damageCount = 100;
	ST_Drawer(false, false);
	EXPECT_EQ(g->paletteIndex, 8) << "chosen";
	EXPECT_EQ(g->rgbPalette[0], before) << "but not read from beyond the lump";
}
