// Start-up with its options and lobby choices, the title loop's pages, timings and music per game mode, and
// the event ring: menus first, then the game, and a full ring that keeps what it holds.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "classic/Globals.h"
#include "classic/VorkLib.h"
#include "classic/d_vork.h"
#include "classic/g_game.h"
#include "classic/i_system.h"
#include "classic/r_data.h"
#include "classic/tests/support/ClassicHarness.h"
#include "classic/tests/support/WadWriter.h"
#include "classic/w_wad.h"
#include "framework/GameSwitch.h"
#include "framework/console/KeyInput.h"

namespace {

// Drives program start-up for instance 0 with chosen options and checks the globals it leaves
// behind. Start turns an option list into argv and runs InitGame and then Poll; the tests read the
// result through g, the list of opened files and the events offered to the game. A test that
// starts more than once goes through Shutdown, SetPlayer(0) and InitGlobals(nullptr) first, so
// that each start begins on a new set of globals. The lobby choices and the selected expansion
// live in VorkLib and outlast a test, so the constructor and destructor put them back.
class StartupTest : public testing::Test {
protected:
	StartupTest() {
		harness.WriteBaseFile("wads/VORK.WAD", kuWadWriter::GameData().Bytes());
		harness.WriteBaseFile("wads/VORK2.WAD", kuWadWriter::GameData().Bytes());
		VorkLib::matchParms = kuMatchParameters();
		VorkLib::SetCurrentExpansion(0);
		G_OfferedEvents().clear();
	}
	// idealExpansion is put back here only; the saved game test changes it, and a later test would
	// otherwise inherit its value.
	~StartupTest() override {
		VorkLib::matchParms = kuMatchParameters();
		VorkLib::SetCurrentExpansion(0);
		VorkLib::idealExpansion = 0;
	}
	// Both halves of start-up for instance 0 with the given options after the program name.
	void Start(const std::vector<std::string>& options) {
		// args owns the text and argv points into it. Both are members, so the pointers stay valid
		// after this returns, until the next Start rebuilds them. args must be complete before the
		// first pointer is taken, because growing the vector can move its strings.
		args = {"vork"};
		args.insert(args.end(), options.begin(), options.end());
		argv.clear();
		for (std::string& a : args) {
			argv.push_back(a.data());
		}
		// The closing null follows the C convention for argv and is not part of the count passed
		// on.
		argv.push_back(nullptr);
		VorkLib::InitGame((int)args.size(), argv.data());
		// A failed assertion leaves this method only; the calling test carries on.
		ASSERT_TRUE(VorkLib::Poll());
	}
	// Gives the text of the error start-up raised, or an empty string when none was thrown. A Poll
	// that merely returns false also gives an empty string, but is recorded as a test failure by
	// Start.
	std::string ErrorOf(const std::vector<std::string>& options) {
		try {
			Start(options);
		} catch (const kuClassicError& e) {
			return e.GetError();
		}
		return "";
	}

	kuClassicHarness harness;
	kuTestInstance instance{0, false};
	std::vector<std::string> args;
	std::vector<char*> argv;
};

TEST_F(StartupTest, OptionsAndLobbyChoicesChooseTheFirstGame) {
	// A lobby value of -1 means no choice. The skill option counts from 1 and is stored from 0, so
	// "-skill 4" gives 3, while a lobby skill of 4 is stored as 4. In the last row the option's
	// skill beats the lobby's, yet the lobby's map and episode still apply. A lobby skill alone
	// does not start a game, and an option that lacks its number changes nothing.
	struct {
		std::vector<std::string> options;
		int variant;
		int lobbyMap, lobbyEpisode, lobbySkill;
		int skill, episode, map;
		bool autoStart;
	} cases[] = {
	    {{}, 0, -1, -1, -1, 2, 1, 1, false},
	    {{"-warp", "7"}, 1, -1, -1, -1, 2, 1, 7, true},
	    {{"-warp", "2", "5"}, 0, -1, -1, -1, 2, 2, 5, true},
	    {{"-WARP", "3", "9"}, 0, -1, -1, -1, 2, 3, 9, true},
	    {{"-skill", "4"}, 0, -1, -1, -1, 3, 1, 1, true},
	    {{"-episode", "3"}, 0, -1, -1, -1, 2, 3, 1, true},
	    {{"-warp", "2", "5", "-episode", "3"}, 0, -1, -1, -1, 2, 2, 5, true},
	    {{"-skill"}, 0, -1, -1, -1, 2, 1, 1, false},
	    {{"-warp"}, 0, -1, -1, -1, 2, 1, 1, false},
	    {{}, 1, 12, -1, -1, 2, 1, 12, true},
	    {{}, 0, -1, 2, -1, 2, 2, 1, true},
	    {{}, 0, -1, -1, 4, 4, 1, 1, false},
	    {{"-skill", "1"}, 0, 5, 3, 4, 0, 3, 5, true},
	};
	for (const auto& c : cases) {
		std::string what;
		for (const std::string& o : c.options) {
			what += o + " ";
		}
		SCOPED_TRACE(what + "variant " + std::to_string(c.variant) + " lobby " + std::to_string(c.lobbyMap));
		VorkLib::Shutdown();
		VorkLib::SetPlayer(0);
		VorkLib::InitGlobals(nullptr);
		// The expansion and lobby choices have to be in place before Start, which turns them into
		// the first game.
		VorkLib::SetCurrentExpansion(c.variant);
		VorkLib::matchParms.gameMap = (int8_t)c.lobbyMap;
		VorkLib::matchParms.reserved1 = (int8_t)c.lobbyEpisode;
		VorkLib::matchParms.reserved2 = (int8_t)c.lobbySkill;
		Start(c.options);
		EXPECT_EQ(g->startskill, c.skill);
		EXPECT_EQ(g->startepisode, c.episode);
		EXPECT_EQ(g->startmap, c.map);
		EXPECT_EQ(g->autoStart != 0, c.autoStart);
		if (c.autoStart) {
			EXPECT_EQ(g->gameState, GS_LEVEL) << "a new game starts at once";
			EXPECT_EQ(g->gameSkill, c.skill);
			EXPECT_EQ(g->gameEpisode, c.episode);
			EXPECT_EQ(g->gameMap, c.map);
		} else {
			EXPECT_EQ(g->advanceDemo, 1) << "the title loop is entered";
			// The sequence stands one before the first step, so the first advance lands on step 0.
			EXPECT_EQ(g->demoSequence, -1);
		}
	}
}

TEST_F(StartupTest, FlagsAndDeathmatchModes) {
	// The first four flags are stored as different values, 1 to 4, so comparing exact values also
	// catches a flag that landed in another's field.
	Start({"-Nomonsters", "-respawn", "-fast", "-devparm", "-deathmatch"});
	EXPECT_EQ(g->noMonsters, 1);
	EXPECT_EQ(g->respawnParm, 2);
	EXPECT_EQ(g->fastParm, 3);
	EXPECT_EQ(g->devParm, 4);
	EXPECT_EQ(g->deathmatch, 1);
	VorkLib::Shutdown();
	VorkLib::SetPlayer(0);
	VorkLib::InitGlobals(nullptr);
	Start({"-deathmatch", "-altdeath"});
	EXPECT_EQ(g->deathmatch, 2) << "the alternative mode wins";
	// Shows that the flags of the previous start did not carry over.
	EXPECT_EQ(g->noMonsters, 0);
}

TEST_F(StartupTest, StartUpRunsItsStepsInOrderOverTheFileList) {
	// options come before the data files open, so "-file" data is there when the renderer reads it
	kuWadWriter extra("PWAD");
	// a game starts at once ("-skill"), so the extra textures carry its sky and its map's wall
	extra.AddLump("TEXTURE1", kuWadWriter::Textures({{"EXTRA1", 16, 16, {{0, 0, 0}}},
	                                                 {"EXTRA2", 8, 8, {{0, 0, 0}}},
	                                                 {"SKY1", 8, 8, {{0, 0, 0}}},
	                                                 {"WALLTEX", 8, 8, {{0, 0, 0}}}}));
	harness.WriteBaseFile("extra.wad", extra.Bytes());
	harness.WriteBaseFile("more.wad", kuWadWriter("PWAD").AddLump("MORE", "m").Bytes());
	// The file list ends at the next option, so "-skill" and its number are not taken as file
	// names.
	Start({"-file", "extra.wad", "more.wad", "extra.wad", "-skill", "3"});
	EXPECT_STREQ(wadfiles[0], "wads/VORK.WAD");
	EXPECT_STREQ(wadfiles[1], "extra.wad");
	EXPECT_STREQ(wadfiles[2], "more.wad");
	EXPECT_EQ(wadfiles[3], nullptr) << "a name already listed is skipped";
	EXPECT_NE(W_CheckNumForName("MORE"), -1);
	ASSERT_NE(g->mainZone, nullptr);
	ASSERT_NE(g->screenPtrs[3], nullptr) << "screens";
	// Four is the number of textures in extra.wad alone: its TEXTURE1 is used in place of the base
	// file's. EXTRA2 is second in that list, hence index 1 below.
	EXPECT_EQ(g->textureCount, 4) << "the renderer's data is built after the files opened";
	EXPECT_EQ(R_CheckTextureNumForName("EXTRA2"), 1);
	EXPECT_NE(g->colormapTable, nullptr);
	EXPECT_EQ(g->startskill, 2);

	// the renderer's data is read at start-up: a data file without it fails there
	VorkLib::Shutdown();
	VorkLib::SetPlayer(0);
	VorkLib::InitGlobals(nullptr);
	// Replaces the base file with one that holds a palette and no texture data.
	harness.WriteBaseFile("wads/VORK.WAD", kuWadWriter("IWAD").AddLump("PLAYPAL", kuWadWriter::TestPalette()).Bytes());
	EXPECT_EQ(ErrorOf({}), "W_GetNumForName: PNAMES not found!");
	EXPECT_NE(g->screenPtrs[0], nullptr) << "screens came before the data files";
}

TEST_F(StartupTest, DemoAndSavedGameNamesAreRelativeUnderTheBaseAndSaveFolders) {
	// These three bytes are no WAD directory, so the file becomes a single lump named after the
	// file without folder or extension. The option leaves out ".lmp", which start-up adds.
	harness.WriteBaseFile("demos/first.lmp", {1, 2, 3});
	Start({"-playdemo", "demos/first"});
	EXPECT_STREQ(wadfiles[1], "demos/first.lmp");
	EXPECT_NE(W_CheckNumForName("FIRST"), -1) << "the demo file was found under the base folder, as one lump";
	EXPECT_EQ(g->gameAction, ga_playdemo);
	EXPECT_STREQ(g->defDemoName, "demos/first");
	EXPECT_EQ(g->advanceDemo, 0) << "a demo to play keeps the title loop off";

	// The current expansion stays as the constructor set it, so the difference in folder comes
	// from idealExpansion: 1 gives VORK2 and 0 gives VORK2_TVANE. "7x" counts as slot 7, and
	// "-cdrom" leaves the path alone.
	struct {
		std::vector<std::string> options;
		int ideal;
		const char* file;
	} cases[] = {
	    {{"-loadgame", "3"}, 1, "VORK2/vorksav3.dsg"},
	    {{"-loadgame", "7x", "-cdrom"}, 1, "VORK2/vorksav7.dsg"},
	    {{"-loadgame", "2"}, 0, "VORK2_TVANE/vorksav2.dsg"},
	};
	for (const auto& c : cases) {
		VorkLib::Shutdown();
		VorkLib::SetPlayer(0);
		VorkLib::InitGlobals(nullptr);
		VorkLib::idealExpansion = c.ideal;
		Start(c.options);
		EXPECT_STREQ(G_RequestedLoad(), c.file);
		EXPECT_EQ(g->gameAction, ga_loadgame);
		EXPECT_EQ(g->advanceDemo, 0);
	}

	VorkLib::Shutdown();
	VorkLib::SetPlayer(0);
	VorkLib::InitGlobals(nullptr);
	harness.WriteBaseFile("fast.lmp", {9});
	Start({"-timedemo", "fast"});
	EXPECT_STREQ(wadfiles[1], "fast.lmp");
	EXPECT_STREQ(g->defDemoName, "nukage1");
}

TEST_F(StartupTest, TheTitleLoopFollowsItsTableForEachGameMode) {
	struct step_t {
		const char* page;  // null: a demo step
		int tics;
		int music;  // 0: unchanged
		const char* demo;
	};
	const std::vector<step_t> first = {
	    {"INTERPIC", 280, 29, nullptr}, {nullptr, 0, 0, "demo1"},      {"INTERPIC", 105, 0, nullptr},
	    {nullptr, 0, 0, "demo2"},       {"INTERPIC", 105, 0, nullptr}, {nullptr, 0, 0, "demo3"},
	    {"INTERPIC", 105, 0, nullptr},  {nullptr, 0, 0, "demo4"},
	};
	const std::vector<step_t> second = {
	    {"INTERPIC", 385, 66, nullptr}, {nullptr, 0, 0, "demo1"},      {"INTERPIC", 105, 0, nullptr},
	    {nullptr, 0, 0, "demo2"},       {"INTERPIC", 105, 0, nullptr}, {nullptr, 0, 0, "demo3"},
	};
	struct {
		int variant;
		int mode;
		const std::vector<step_t>* steps;
	} modes[] = {{0, GM_RETAIL, &first}, {1, GM_COMMERCIAL, &second}, {2, GM_COMMERCIAL, &second}};
	for (const auto& m : modes) {
		SCOPED_TRACE("variant " + std::to_string(m.variant));
		VorkLib::Shutdown();
		VorkLib::SetPlayer(0);
		VorkLib::InitGlobals(nullptr);
		VorkLib::SetCurrentExpansion(m.variant);
		// The path comes from the expansion just selected, so this must follow SetCurrentExpansion
		// and precede Start, which opens the file.
		harness.WriteBaseFile(VorkLib::GetCurrentExpansion()->baseWad, kuWadWriter::StartupData().Bytes());
		Start({});
		ASSERT_EQ(g->gameMode, m.mode);
		const std::vector<step_t>& steps = *m.steps;
		// Two passes over the table prove that the last step wraps to step 0: 16 advances for the
		// first table, 12 for the second.
		for (size_t round = 0; round < 2 * steps.size(); round++) {
			const step_t& s = steps[round % steps.size()];
			SCOPED_TRACE("step " + std::to_string(round));
			// Every field set here gets a value the advance must change or, for the music of a
			// demo step, must leave alone. Without this, leftovers of the previous step could
			// satisfy the checks.
			g->musicPlaying = nullptr;
			g->defDemoName[0] = 0;
			g->userGame = g->paused = 1;
			g->gameState = GS_LEVEL;
			g->players[g->consolePlayer].playerState = round % 2 ? PST_DEAD : PST_REBORN;
			D_DoAdvanceDemo();
			EXPECT_EQ(g->players[g->consolePlayer].playerState, PST_LIVE)
			    << "a body left dead by a game is alive again";
			EXPECT_EQ(g->demoSequence, (int)(round % steps.size()));
			EXPECT_EQ(g->advanceDemo, 0);
			EXPECT_EQ(g->userGame, 0);
			EXPECT_EQ(g->paused, 0);
			if (s.page) {
				EXPECT_STREQ(g->pageName, s.page);
				EXPECT_EQ(g->pageTic, s.tics);
				EXPECT_EQ(g->gameState, GS_DEMOSCREEN);
				EXPECT_EQ(g->gameAction, ga_nothing);
				// Music is compared by its index in the music table, with 0 standing for no music
				// started.
				EXPECT_EQ(g->musicPlaying ? (int)(g->musicPlaying - g->music) : 0, s.music);
				// the page stays for its tics, then asks for the next step
				for (int t = 0; t <= s.tics; t++) {
					EXPECT_EQ(g->advanceDemo, 0) << "tic " << t;
					// A page of 280 tics takes 281 calls: the request is still clear before the
					// last of them and set after it.
					D_PageTicker();
				}
				EXPECT_EQ(g->advanceDemo, 1);
			} else {
				EXPECT_STREQ(g->defDemoName, s.demo);
				EXPECT_EQ(g->gameAction, ga_playdemo);
				EXPECT_EQ(g->musicPlaying, nullptr);
			}
		}
	}
}

TEST_F(StartupTest, TheTitlePageIsOnScreenAfterStartUp) {
	harness.SwitchTo(CLASSIC_GAME_1);
	harness.Frames(3);
	const Globals* block = VorkLib::GetGlobalData(0);
	ASSERT_NE(block, nullptr);
	EXPECT_EQ(block->gameState, GS_DEMOSCREEN);
	EXPECT_STREQ(block->pageName, "INTERPIC");
	EXPECT_EQ(block->musicPlaying - block->music, 29);
	// the start-up data's page: design pixel (x, y) is 7x + 3y
	for (int y : {0, 1, 2, 100, 599}) {
		for (int x : {0, 2, 3, 500, 959}) {
			// Each design pixel covers a 3 by 3 block on screen, and the sum wraps at 256. Screen
			// pixel (500, 100) is design pixel (166, 33): 1162 + 99 = 1261, stored as 237. Columns
			// 2 and 3 lie on either side of a block edge.
			EXPECT_EQ(block->screenPtrs[0][y * SCREENWIDTH + x], (byte)((x / 3) * 7 + (y / 3) * 3)) << x << "," << y;
		}
	}
	EXPECT_EQ(harness.Prints().find("VORK Classic error"), std::string::npos);
}

TEST_F(StartupTest, EventsReachTheMenuFirstThenTheGameInOrder) {
	auto key = [](int k) {
		event_t ev = {evKeyDown, k, 0, 0};
		return ev;
	};
	for (int k : {K_A, K_B, K_ESCAPE, K_C}) {
		event_t ev = key(k);
		D_PostEvent(&ev);
	}
	D_ProcessEvents();
	// The main menu is open at start-up: it takes ESCAPE (which cannot close it on the title screen) and passes
	// keys that are none of its shortcuts on to the game.
	ASSERT_EQ(G_OfferedEvents().size(), 3u);
	EXPECT_EQ(G_OfferedEvents()[0].data1, K_A);
	EXPECT_EQ(G_OfferedEvents()[1].data1, K_B);
	EXPECT_EQ(G_OfferedEvents()[2].data1, K_C);
	EXPECT_EQ(g->menuActive, 1);
	// Equal head and tail mean the ring is empty.
	EXPECT_EQ(g->eventTail, g->eventHead);
}

TEST_F(StartupTest, AFullRingKeepsItsSixtyThreeEvents) {
	// From slot 0 the 63 events fit without wrapping; from slot 40 they run past the end of the
	// ring and continue at its start.
	for (int start : {0, 40}) {
		SCOPED_TRACE("ring starting at slot " + std::to_string(start));
		G_OfferedEvents().clear();
		g->eventHead = g->eventTail = start;
		// Seven posts too many: 1000 to 1062 are kept and the newest, 1063 to 1069, are lost, so
		// nothing already waiting is overwritten.
		for (int i = 0; i < 70; i++) {
			event_t ev = {evKeyUp, 1000 + i, i, -i};
			D_PostEvent(&ev);
		}
		D_ProcessEvents();
		ASSERT_EQ(G_OfferedEvents().size(), 63u) << "posts into a full ring are dropped";
		for (int i = 0; i < 63; i++) {
			EXPECT_EQ(G_OfferedEvents()[i].data1, 1000 + i);
			EXPECT_EQ(G_OfferedEvents()[i].data3, -i);
		}
		event_t ev = {evKeyDown, 5, 0, 0};
		D_PostEvent(&ev);
		D_ProcessEvents();
		// The list was not cleared after the first batch, so this is 63 plus the one new event.
		EXPECT_EQ(G_OfferedEvents().size(), 64u) << "room again once read";
	}
}

}  // namespace
