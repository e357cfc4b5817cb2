// Intermission over pictures of our own (each lump one colour): the single-player stages count up and can be
// skipped, the statistics, times and titles sit where they belong, the episode map shows the finished and
// next locations, the leaving state hands back to the game flow, and the other modes count their frags.

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "classic/Globals.h"
#include "classic/g_game.h"
#include "classic/tests/OneColourPictures.h"
#include "classic/tests/support/ClassicHarness.h"
#include "classic/tests/support/WadWriter.h"
#include "classic/v_video.h"
#include "classic/w_wad.h"
#include "classic/wi_stuff.h"
#include "classic/z_zone.h"
#include "tests/support/TestCommon.h"

namespace {

// Each value is the palette index that fills one test picture, so a single pixel tells which
// picture covers it. The ranges must not overlap: digits take 100 to 109 and level names 130 to
// 138. 0 stays free for the cleared screen.
enum : uint8_t {
	C_MAP = 5,
	C_NUM = 100,  // + digit
	C_PERCENT = 110,
	C_MINUS = 111,
	C_COLON = 112,
	C_SUCKS = 113,
	C_KILLS = 120,
	C_ITEMS = 121,
	C_SECRET = 122,
	C_TIME = 123,
	C_PAR = 124,
	C_FINISHED = 125,
	C_ENTERING = 126,
	C_NAME = 130,  // + map
	C_SPLAT = 140,
	C_ARROW = 141,
};

using screentest::Add;

// The constructor builds the pictures, loads them and describes a finished third map. Tests alter
// that record or the instance's globals, call WI_Start and then advance with Tics or Press.
class IntermissionTest : public testing::Test {
protected:
	IntermissionTest() {
		kuWadWriter wad = kuWadWriter::StartupData();
		for (int d = 0; d < 10; d++) {
			// The sizes matter as much as the colours: digits 4 wide and 6 high and a colon 2 wide
			// fix the positions the tests look at.
			Add(wad, "WINUM" + std::to_string(d), 4, 6, C_NUM + d);
		}
		Add(wad, "WIPCNT", 4, 6, C_PERCENT);
		Add(wad, "WIMINUS", 4, 6, C_MINUS);
		Add(wad, "WICOLON", 2, 6, C_COLON);
		Add(wad, "WISUCKS", 20, 6, C_SUCKS);
		Add(wad, "WIOSTK", 30, 6, C_KILLS);
		Add(wad, "WIOSTI", 30, 6, C_ITEMS);
		Add(wad, "WISCRT2", 30, 6, C_SECRET);
		Add(wad, "WITIME", 30, 6, C_TIME);
		Add(wad, "WIPAR", 30, 6, C_PAR);
		Add(wad, "WIF", 40, 10, C_FINISHED);
		Add(wad, "WIENTER", 50, 10, C_ENTERING);
		// Only nine level names exist for this game, and none for the second, which one test below
		// relies on.
		for (int m = 0; m < 9; m++) {
			Add(wad, "WILV0" + std::to_string(m), 60, 12, C_NAME + m);
		}
		Add(wad, "WIMAP0", 320, 200, C_MAP);
		Add(wad, "WISPLAT", 6, 6, C_SPLAT);
		Add(wad, "WIURH0", 8, 8, C_ARROW);
		harness.WriteBaseFile("I.WAD", wad.Bytes());
		const char* names[] = {"I.WAD", nullptr};
		// The list ends with a null pointer. The file has to be written before this call and the
		// lumps loaded before anything is drawn.
		W_InitMultipleFiles(names);
		V_Init();
		g->gameMode = 3;
		g->userGame = 1;
		g->playerInGame[0] = 1;
		// Gives the player an object, so that a test can see the pointer being cleared when the
		// intermission ends.
		g->players[0].mo = &body;
		wbs.episode = 0;
		wbs.lastMap = 2;
		wbs.nextMap = 3;
		// Together with the player's values below this gives 5 of 10 kills, 50 %, and 1 of 4
		// secrets, 25 %. Times are in tics, 35 to the second, so 75 * 35 is shown as 1:15.
		wbs.maxKills = 10;
		wbs.maxItems = 0;
		wbs.maxSecrets = 4;
		wbs.parTime = 30 * 35;
		wbs.playerStats[0].inGame = 1;
		wbs.playerStats[0].kills = 5;
		wbs.playerStats[0].secrets = 1;
		wbs.playerStats[0].time = 75 * 35;
	}
	byte At(int x, int y) const { return screentest::DesignPixel(x, y); }
	void Tics(int n) {
		for (int i = 0; i < n; i++) {
			WI_Ticker();
		}
	}
	// Presses attack for one tic (released on the next).
	void Press() {
		// The second tic, with the button up, lets a following Press count as a new one and not as
		// a button held down.
		g->players[0].cmd.buttons = BT_ATTACK;
		WI_Ticker();
		g->players[0].cmd.buttons = 0;
		WI_Ticker();
	}
	// Whether a warning since the last ClearPrints names the picture.
	static bool Warned(const char* name) {
		for (const std::string& w : testCommon.warnings) {
			if (w.find(name) != std::string::npos) {
				return true;
			}
		}
		return false;
	}
	void Draw() {
		// Clears what an earlier draw left behind, so that a pixel only shows a picture drawn by
		// this call.
		memset(g->screenPtrs[0], 0, SCREENSIZE);
		WI_Drawer();
	}

	// Members are built in the order written: the harness exists before the instance, and both
	// before the constructor loads the data.
	kuClassicHarness harness;
	kuTestInstance instance;
	wbstartstruct_t wbs = {};
	mobj_t body = {};
};

}  // namespace

TEST_F(IntermissionTest, SinglePlayerStagesCountUpInTurn) {
	WI_Start(&wbs);
	EXPECT_EQ(wbs.maxItems, 1) << "no items raised to 1";
	EXPECT_EQ(g->interState, WI_STATCOUNT);
	EXPECT_EQ(g->shownKills[0], -1);
	// Tics spent in stages 1 to 9: pauses of 35, counts from -1 by 2 (percentages) and by 3 (times).
	const int expected[9] = {35, 26, 35, 1, 35, 13, 35, 26, 35};
	for (int stage = 1; stage <= 9; stage++) {
		int tics = 0;
		// The limit keeps a stage that never ends from hanging the test.
		while (g->spStage == stage && tics < 1000) {
			WI_Ticker();
			tics++;
		}
		EXPECT_EQ(tics, expected[stage - 1]) << "stage " << stage;
	}
	EXPECT_EQ(g->spStage, 10);
	EXPECT_EQ(g->shownKills[0], 50);
	EXPECT_EQ(g->shownItems[0], 0) << "0 of the 1 item";
	EXPECT_EQ(g->shownSecrets[0], 25);
	EXPECT_EQ(g->shownTime, 75);
	EXPECT_EQ(g->shownPar, 30);
	Tics(500);
	EXPECT_EQ(g->interState, WI_STATCOUNT) << "the last stage waits for a press";
}

TEST_F(IntermissionTest, TheStatisticsScreenPlacesItsPictures) {
	WI_Start(&wbs);
	g->players[0].cmd.buttons = BT_ATTACK;
	WI_Ticker();
	EXPECT_EQ(g->spStage, 10) << "a press jumps to the final values";
	Draw();
	// Positions follow from the picture sizes. A name 60 wide starts at (320 - 60) / 2 = 130, and
	// "finished" at 2 + 5 * 12 / 4 = 17. The time ends at 144: digits at 140 and 136, the colon at
	// 134, more digits at 130 and 126. Rows are 6 * 3 / 2 = 9 apart.
	struct {
		int x, y;
		uint8_t colour;
		const char* what;
	} cases[] = {
	    {0, 0, C_MAP, "background"},
	    {130, 2, C_NAME + 2, "finished level's name centred at y 2"},
	    {140, 17, C_FINISHED, "\"finished\" below it at 2 + 5/4 of its height"},
	    {50, 50, C_KILLS, "kills label"},
	    {270, 50, C_PERCENT, "kills percent sign"},
	    {266, 50, C_NUM + 0, "50 %: units"},
	    {262, 50, C_NUM + 5, "50 %: tens"},
	    {50, 59, C_ITEMS, "items one and a half digits lower"},
	    {266, 59, C_NUM + 0, "0 % items"},
	    {50, 68, C_SECRET, "secrets"},
	    {262, 68, C_NUM + 2, "25 % secrets"},
	    {16, 168, C_TIME, "time label"},
	    {140, 168, C_NUM + 5, "01:15 right-aligned at 144"},
	    {136, 168, C_NUM + 1, "seconds tens"},
	    {134, 168, C_COLON, "colon"},
	    {130, 168, C_NUM + 1, "minutes"},
	    {126, 168, C_NUM + 0, "minutes tens"},
	    {176, 168, C_PAR, "par label"},
	    {300, 168, C_NUM + 0, "par 0:30"},
	    {296, 168, C_NUM + 3, "par tens"},
	    {294, 168, C_COLON, "a colon before the seconds"},
	    {292, 168, C_MAP, "no minutes"},
	};
	for (const auto& c : cases) {
		EXPECT_EQ(At(c.x, c.y), c.colour) << c.what;
	}
}

TEST_F(IntermissionTest, TimesAndHiddenEntries) {
	// 3599 seconds is 59:59, the longest time shown in digits. From 3600 on a picture 20 wide
	// replaces it, covering 124 to 143, and a negative time draws nothing.
	struct {
		int seconds;
		std::vector<std::pair<int, uint8_t>> shown;  // x on row 168, colour
	} cases[] = {
	    {3599, {{140, C_NUM + 9}, {136, C_NUM + 5}, {134, C_COLON}, {130, C_NUM + 9}, {126, C_NUM + 5}}},
	    {3600, {{124, C_SUCKS}, {143, C_SUCKS}, {123, C_MAP}}},
	    {-1, {{140, C_MAP}, {134, C_MAP}}},
	};
	WI_Start(&wbs);
	for (const auto& c : cases) {
		SCOPED_TRACE(c.seconds);
		// Set directly, with no tic before the draw, so the counting cannot change it.
		g->shownTime = c.seconds;
		Draw();
		for (const auto& [x, expected] : c.shown) {
			EXPECT_EQ(At(x, 168), expected) << x;
		}
	}
	EXPECT_EQ(At(270, 50), C_MAP) << "kills hidden until counted";
}

TEST_F(IntermissionTest, SkippingWaitsInDemosAndOutsideAGameThenLeadsOnToTheNextLocation) {
	struct {
		int demoPlayback;
		int userGame;
		bool leaves;
	} cases[] = {{0, 1, true}, {1, 1, false}, {0, 0, false}};
	for (const auto& c : cases) {
		// Reads as two digits, demo and user game: 1, 11 and 0 for the three cases.
		SCOPED_TRACE(c.demoPlayback * 10 + c.userGame);
		g->demoPlayback = c.demoPlayback;
		g->userGame = c.userGame;
		WI_Start(&wbs);
		// The first press completes the numbers in all three cases; only the second, which would
		// leave the screen, is ignored in a demo or outside a game.
		Press();
		EXPECT_EQ(g->spStage, 10);
		EXPECT_EQ(g->shownTime, 75);
		Press();
		EXPECT_EQ(g->interState == WI_SHOWNEXTLOC, c.leaves);
	}
}

TEST_F(IntermissionTest, TheEpisodeMapShowsSplatsAndTheBlinkingArrowThenHandsBack) {
	WI_Start(&wbs);
	Press();
	Press();
	ASSERT_EQ(g->interState, WI_SHOWNEXTLOC);
	// The attack tic of the second Press enters this state with 140 tics to go, and its release
	// tic has already used one.
	EXPECT_EQ(g->stateCountdown, 140 - 1);
	// Find a tic where the arrow shows.
	while (!g->pointerShown) {
		WI_Ticker();
	}
	Draw();
	EXPECT_EQ(At(185, 164), C_SPLAT) << "location 0";
	EXPECT_EQ(At(148, 143), C_SPLAT) << "location 1";
	EXPECT_EQ(At(69, 122), C_SPLAT) << "location 2, the finished map";
	EXPECT_EQ(At(209, 102), C_ARROW) << "the next map";
	EXPECT_EQ(At(116, 89), C_MAP) << "nothing further";
	EXPECT_EQ(At(135, 2), C_ENTERING) << "\"entering\" centred at y 2";
	EXPECT_EQ(At(130, 17), C_NAME + 3) << "the next level's name below it";
	int blinks = 0;
	bool was = true;
	while (g->interState == WI_SHOWNEXTLOC) {
		WI_Ticker();
		// Counts changes from shown to hidden. The loop above ended with the arrow visible, so the
		// previous value starts as true.
		blinks += was && !g->pointerShown;
		was = g->pointerShown;
	}
	EXPECT_GE(blinks, 3) << "the arrow blinks";
	EXPECT_EQ(g->interState, WI_NOSTATE);
	// The leaving state lasts ten tics: nine pass without effect and the tenth hands over.
	Tics(9);
	EXPECT_EQ(g->gameAction, ga_nothing);
	EXPECT_NE(g->players[0].mo, nullptr);
	Tics(1);
	EXPECT_EQ(g->gameAction, ga_worlddone) << "ten tics later the game flow goes on";
	EXPECT_EQ(g->players[0].mo, nullptr);
}

TEST_F(IntermissionTest, TheSecondGameLeavesStraightAwayAndMissingPicturesDrawNothing) {
	g->gameMode = 2;
	wbs.lastMap = 5;
	struct {
		int nextMap;
		bool entering;
	} cases[] = {{6, true}, {30, false}};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.nextMap);
		wbs.nextMap = c.nextMap;
		// Also empties the recorded warnings, so the second round shows that the missing picture
		// is not reported again.
		harness.ClearPrints();
		WI_Start(&wbs);
		EXPECT_EQ(Warned("CWILV05"), c.nextMap == 6) << "a warning the first time only";
		Press();
		Press();
		EXPECT_EQ(g->interState, WI_NOSTATE) << "no episode map";
		Draw();
		// Screen 1 keeps the background. Its colour at this spot is not one of the test's own, so
		// it is read there, with the design position scaled up to screen pixels.
		const byte background = g->screenPtrs[1][2 * DESIGNSCALE * SCREENWIDTH + 135 * DESIGNSCALE];
		EXPECT_EQ(At(135, 2), c.entering ? byte(C_ENTERING) : background);
	}
}

TEST_F(IntermissionTest, DeathmatchFragsCountToNinetyNine) {
	g->deathmatch = 1;
	g->playerInGame[1] = 1;
	wbs.playerStats[0].frags[1] = 150;
	wbs.playerStats[1].frags[0] = -3;
	WI_Start(&wbs);
	// The opening pause of 35 tics; counting starts with stage 2.
	Tics(35);
	EXPECT_EQ(g->dmStage, 2);
	Tics(50);
	EXPECT_EQ(g->shownFragMatrix[0][1], 50);
	EXPECT_EQ(g->shownFragMatrix[1][0], -3);
	// The totals are not counted up step by step: 150 is already shown as 99 while the matrix has
	// only reached 50.
	EXPECT_EQ(g->shownFragTotals[0], 99);
	Tics(49);
	EXPECT_EQ(g->shownFragMatrix[0][1], 99);
	EXPECT_EQ(g->dmStage, 2);
	Tics(1);
	EXPECT_EQ(g->dmStage, 3) << "a tic without change ends the count";
	g->deathmatch = 0;
}

TEST_F(IntermissionTest, CooperativeCountsEveryPlayerAndItsFrags) {
	g->netGame = 1;
	g->playerInGame[1] = 1;
	wbs.playerStats[1].kills = 10;
	// A single frag between players is enough to turn the frag column on.
	wbs.playerStats[0].frags[1] = 2;
	WI_Start(&wbs);
	EXPECT_EQ(g->coopShowsFrags, 1);
	// After the pause, 25 tics in steps of 2 reach 50, where player 0 stops. Player 1 needs
	// another 25 to reach 100, and only then does the stage end.
	Tics(35 + 25);
	EXPECT_EQ(g->shownKills[0], 50);
	EXPECT_EQ(g->shownKills[1], 50) << "both count together, from 0";
	Tics(25);
	EXPECT_EQ(g->shownKills[1], 100);
	EXPECT_EQ(g->coopStage, 3);
	Press();
	EXPECT_EQ(g->coopStage, 10);
	EXPECT_EQ(g->shownSecrets[0], 25);
	EXPECT_EQ(g->shownFrags[0], 2);
	g->netGame = 0;
}

TEST_F(IntermissionTest, ARecordOutsideTheTablesReadsNothingPastThem) {
	struct {
		// Each case puts one field out of range: episode, finished map, next map, player number.
		int episode, lastMap, nextMap, playerNum;
	} cases[] = {{9, 2, 3, 0}, {0, 40, 3, 0}, {0, 2, -7, 0}, {0, 2, 3, 12}};
	for (const auto& c : cases) {
		SCOPED_TRACE(std::to_string(c.episode) + " " + std::to_string(c.lastMap) + " " + std::to_string(c.nextMap));
		// A copy, because WI_Start corrects the record in place and the next case needs the
		// original values.
		wbstartstruct_t bad = wbs;
		bad.episode = c.episode;
		bad.lastMap = c.lastMap;
		bad.nextMap = c.nextMap;
		bad.playerNum = c.playerNum;
		WI_Start(&bad);
		Press();
		Press();
		// Draws after every tic until the intermission ends, so each state reached on the way has
		// used the corrected values.
		while (g->interState != WI_NOSTATE) {
			WI_Ticker();
			Draw();
		}
		Draw();
		EXPECT_GE(bad.episode, 0);
		EXPECT_LE(bad.episode, 3);
		EXPECT_GE(bad.nextMap, 0);
		EXPECT_LT(bad.lastMap, 9);
	}
}
