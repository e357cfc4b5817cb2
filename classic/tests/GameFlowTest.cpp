// Game flow: the next-map rules of every variant, level end into the
// intermission or the finale, the finales of the second game's variants,
// map titles, the pause and save specials, respawning rules, and a game run
// whole through the engine's frames from the title loop and back.

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "classic/Globals.h"
#include "classic/VorkLib.h"
#include "classic/d_vork.h"
#include "classic/g_game.h"
#include "classic/i_system.h"
#include "classic/m_misc.h"
#include "classic/r_data.h"
#include "classic/tests/support/ClassicHarness.h"
#include "classic/tests/support/WadWriter.h"
#include "classic/v_video.h"
#include "classic/w_wad.h"
#include "framework/ClassicGame.h"
#include "framework/GameSwitch.h"
#include "framework/console/KeyInput.h"

namespace {

// Maps go in counted from 1 and the answer comes out counted from 0, so going from map 3 to map 4
// reads 3, and a secret exit to map 9 reads 8. In the second game both secret levels lead back to
// map 16, which reads 15.
TEST(GameFlow, NextMapRulesOfEveryVariant) {
	struct {
		const char* name;
		int mission, mode, episode, map;
		bool secret, deathmatch;
		int next;  // 0-based
	} cases[] = {
	    {"first game: the following map", 0, GM_RETAIL, 1, 3, false, false, 3},
	    {"first game: a secret exit goes to map 9", 0, GM_RETAIL, 2, 5, true, false, 8},
	    {"first game: after map 9 of episode 1", 0, GM_RETAIL, 1, 9, false, false, 3},
	    {"first game: after map 9 of episode 2", 0, GM_RETAIL, 2, 9, false, false, 5},
	    {"first game: after map 9 of episode 3", 0, GM_RETAIL, 3, 9, false, false, 6},
	    {"first game: after map 9 of episode 4", 0, GM_RETAIL, 4, 9, false, false, 2},
	    {"deathmatch: the same map again", 0, GM_RETAIL, 1, 8, false, true, 7},
	    {"deathmatch in the second game", 1, GM_COMMERCIAL, 1, 15, true, true, 14},
	    {"second game: the following map", 1, GM_COMMERCIAL, 1, 7, false, false, 7},
	    {"second game: secret exit on 15", 1, GM_COMMERCIAL, 1, 15, true, false, 30},
	    {"second game: secret exit on 31", 1, GM_COMMERCIAL, 1, 31, true, false, 31},
	    {"second game: leaving 31 normally", 1, GM_COMMERCIAL, 1, 31, false, false, 15},
	    {"second game: leaving 32", 1, GM_COMMERCIAL, 1, 32, false, false, 15},
	    {"KRX: secret exit on 15", 2, GM_COMMERCIAL, 1, 15, true, false, 30},
	    {"Kestrava: leaving 32", 3, GM_COMMERCIAL, 1, 32, false, false, 15},
	    {"second game: a secret exit elsewhere leads on", 1, GM_COMMERCIAL, 1, 4, true, false, 4},
	    {"Zentaris: the following map", 4, GM_COMMERCIAL, 1, 9, false, false, 9},
	    {"Zentaris: a secret exit leads on", 4, GM_COMMERCIAL, 1, 9, true, false, 9},
	    {"Torvane: secret exit", 5, GM_COMMERCIAL, 1, 3, true, false, 8},
	    {"Torvane: after map 9", 5, GM_COMMERCIAL, 1, 9, false, false, 4},
	    {"Torvane: the following map", 5, GM_COMMERCIAL, 1, 5, false, false, 5},
	};
	for (const auto& c : cases) {
		EXPECT_EQ(G_NextMap(c.mission, c.mode, c.episode, c.map, c.secret, c.deathmatch), c.next) << c.name;
	}
}

// Runs the game code directly, without engine frames, on a generated WAD. The harness is declared
// before the instance, so it is built first and destroyed last, and the constructor body can
// already use g. Tests call a G_ function to request something and then G_Ticker to carry it out.
class GameFlowTest : public testing::Test {
protected:
	GameFlowTest() {
		harness.WriteBaseFile("G.WAD", kuWadWriter::GameData().Bytes());
		// The list of files ends at the null pointer.
		const char* names[] = {"G.WAD", nullptr};
		W_InitMultipleFiles(names);
		// Reads its data from the WAD, so the files must have been opened first.
		R_InitData();
		V_Init();  // the intermission and the finale draw on the screens, as start-up makes them
		M_LoadDefaults();
		g->playerInGame[0] = 1;
		g->gameMode = GM_RETAIL;
		// The selected expansion is shared by the whole process and not part of g. It is set here
		// and put back in the destructor, because some tests switch to other variants.
		VorkLib::SetCurrentExpansion(0);
	}
	~GameFlowTest() override { VorkLib::SetCurrentExpansion(0); }
	// Turns a fatal error into its text, and an empty string means that the step went through. The
	// parameter is a plain function pointer, so a lambda passed here cannot capture anything.
	std::string Run(void (*step)()) {
		try {
			step();
		} catch (const kuClassicError& e) {
			return e.GetError();
		}
		return "";
	}

	kuClassicHarness harness;
	kuTestInstance instance;
};

TEST_F(GameFlowTest, LevelEndLeadsToTheIntermissionOrTheFinale) {
	G_InitNew(2, 1, 8);
	ASSERT_EQ(g->gameState, GS_LEVEL);
	// Leaving a level only records an action in g->gameAction. The state changes in the ticker
	// call that follows, so the two always go together here.
	G_ExitLevel();
	G_Ticker();
	EXPECT_EQ(g->gameState, GS_FINALE) << "map 8 of the first game ends its episode";

	g->deathmatch = 1;
	G_InitNew(2, 1, 8);
	G_ExitLevel();
	G_Ticker();
	EXPECT_EQ(g->gameState, GS_INTERMISSION) << "in deathmatch the intermission shows";
	// Counted from 0 this is map 8, the level just left.
	EXPECT_EQ(g->wminfo.nextMap, 7);
	g->deathmatch = 0;

	G_InitNew(2, 3, 4);
	// The figures are set by hand after the level has loaded, and must come through unchanged in
	// the record handed to the intermission.
	g->totalKills = 12;
	g->levelTime = 700;
	g->players[0].killCount = 5;
	G_SecretExitLevel();
	G_Ticker();
	ASSERT_EQ(g->gameState, GS_INTERMISSION);
	// Episode and maps are counted from 0 in this record: episode 3 is 2, map 4 is 3 and the
	// secret map 9 is 8.
	EXPECT_EQ(g->wminfo.episode, 2);
	EXPECT_EQ(g->wminfo.lastMap, 3);
	EXPECT_EQ(g->wminfo.nextMap, 8);
	// Par times are given in seconds and stored in tics, 35 to the second.
	EXPECT_EQ(g->wminfo.parTime, 150 * 35);
	EXPECT_EQ(g->wminfo.maxKills, 12);
	EXPECT_EQ(g->wminfo.playerStats[0].kills, 5);
	EXPECT_EQ(g->wminfo.playerStats[0].time, 700);
	EXPECT_EQ(g->wminfo.playerStats[0].inGame, 1);
	EXPECT_EQ(g->wminfo.playerStats[1].inGame, 0);
	// Leaving the intermission marks the secret as visited at once, while the next level loads
	// only in the ticker call below.
	G_WorldDone();
	EXPECT_EQ(g->players[0].didSecret, 1);
	G_Ticker();
	EXPECT_EQ(g->gameState, GS_LEVEL);
	EXPECT_EQ(g->gameMap, 9) << "the secret level";
	EXPECT_EQ(g->players[0].attackDown, 1) << "a held fire button does not fire on arrival";
}

TEST_F(GameFlowTest, AConsistencyFailureEndsTheNetworkGameWithTheLostHostDialog) {
	// The level start gives player 0 the body whose position is read at the end of the loop.
	G_InitNew(2, 1, 1);
	kuTestDialogs dialogs;
	g->netGame = 1;
	// Both passes set up the same mismatch. Only the one after tic 64 may report it, and the quiet
	// pass comes first because the dialog must not be queued yet at that point.
	for (const int tic : {64, 65}) {
		SCOPED_TRACE(tic);
		g->gameTic = tic;
		// Commands and check values are kept in rings of BACKUPTICS slots, so the test has to fill
		// the slot which the ticker will look at for this tic.
		const int slot = tic % BACKUPTICS;
		// 5 is the value remembered locally and 6 the one that came with the command, which is the
		// order the printed message reverses.
		g->consistency[0][slot] = 5;
		g->netCmds[0][slot].consistency = 6;
		testing::internal::CaptureStdout();
		G_Ticker();
		const std::string out = testing::internal::GetCapturedStdout();
		const bool fails = tic > 64;  // the first tics have nothing to compare yet
		EXPECT_EQ(out.find("consistency failure (6 should be 5)") != std::string::npos, fails) << out;
		EXPECT_EQ(g->netGame, fails ? 0 : 1);
		EXPECT_EQ(dialogs.Queue(), fails ? "GDM_CONNECTION_LOST_HOST" : "");
		// The slot is refilled with the low 16 bits of the player's x position, whether or not the
		// comparison failed.
		EXPECT_EQ(g->consistency[0][slot], int16_t(g->players[0].mo->x & 0xFFFF)) << "the next check's value";
	}
	g->netGame = 0;
}

TEST_F(GameFlowTest, SecondGameFinalesAndTheSecretExit) {
	g->gameMode = GM_COMMERCIAL;
	// A secret column set to true matters only on maps 15 and 31, whose text appears on the way to
	// a secret level and is skipped on the normal way out.
	struct {
		int mission, map;
		bool secret, finale;
	} cases[] = {{1, 6, false, true},   {1, 7, false, false}, {1, 11, false, true},  {1, 20, false, true},
	             {1, 30, false, true},  {1, 15, true, true},  {1, 15, false, false}, {1, 31, true, true},
	             {1, 31, false, false}, {3, 20, false, true}, {4, 21, false, true},  {4, 6, false, false},
	             {5, 8, false, true},   {5, 6, false, false}};
	for (const auto& c : cases) {
		g->gameMission = c.mission;
		g->gameMap = c.map;
		g->gameState = GS_INTERMISSION;
		g->secretExit = c.secret;
		// Called without a ticker, so what is seen below is the immediate effect alone.
		G_WorldDone();
		EXPECT_EQ(g->gameState == GS_FINALE, c.finale) << c.mission << " " << c.map << " " << c.secret;
		// The action is not reset between cases. The finale on map 11 follows a case that left
		// ga_worlddone behind, so starting a finale has to clear it, or the ticker would go on to
		// load the next level.
		EXPECT_EQ(g->gameAction, c.finale ? ga_nothing : ga_worlddone);
	}

	g->gameMission = 1;
	G_InitNew(2, 1, 30);
	G_ExitLevel();
	G_Ticker();
	// Map 30 does have a finale, but it starts from G_WorldDone, as the table above shows. The
	// level end itself still goes to the intermission, with map 31 (30 from 0) as the next one.
	EXPECT_EQ(g->wminfo.nextMap, 30);
	EXPECT_EQ(g->wminfo.parTime, 180 * 35);
	EXPECT_EQ(g->gameState, GS_INTERMISSION);

	G_SecretExitLevel();
	EXPECT_EQ(g->secretExit, 1) << "this file has a MAP31";
	EXPECT_EQ(g->gameAction, ga_completed);
	// The first WAD is closed before the second is opened, so that its MAP31 can no longer be
	// found.
	W_Shutdown();
	harness.WriteBaseFile("N.WAD", kuWadWriter::StartupData().Bytes());
	const char* names[] = {"N.WAD", nullptr};
	W_InitMultipleFiles(names);
	G_SecretExitLevel();
	EXPECT_EQ(g->secretExit, 0) << "without MAP31 a secret exit is a normal one";
}

TEST_F(GameFlowTest, MapTitlesAreTakenAtMapMinusOneAndNeverPastTheTable) {
	struct {
		int variant, episode, map;
		const char* title;  // null: the table's entry
		// For the first game the index is (episode - 1) * 9 + map - 1: episode 2 map 3 gives 11
		// and episode 4 map 9 gives 35. Episode 5 map 9 would give 44, past the table, and has an
		// empty title. The other variants ignore the episode.
		int index;
	} cases[] = {{0, 1, 1, nullptr, 0},   {0, 2, 3, nullptr, 11}, {0, 4, 9, nullptr, 35},  {0, 5, 9, "", 0},
	             {0, 1, 0, "", 0},        {1, 1, 1, nullptr, 0},  {1, 3, 32, nullptr, 31}, {1, 1, 33, "", 0},
	             {4, 1, 24, nullptr, 23}, {4, 1, 25, "", 0},      {5, 1, 12, nullptr, 11}, {5, 1, 13, "", 0}};
	for (const auto& c : cases) {
		VorkLib::SetCurrentExpansion(c.variant);
		const char* expected = c.title ? c.title : VorkLib::GetCurrentExpansion()->mapNames[c.index];
		EXPECT_STREQ(G_MapTitle(c.episode, c.map), expected) << c.variant << " E" << c.episode << "M" << c.map;
	}
	VorkLib::SetCurrentExpansion(1);
	g->gameMode = GM_COMMERCIAL;
	// Skill is counted from 0, so 4 is the fifth and hardest, and the one that turns on respawning
	// monsters.
	G_InitNew(4, 1, 2);
	EXPECT_STREQ(VorkLib::GetCurrentMapName().c_str(), VorkLib::Vork2_MapNames[1]) << "map 2 is entry 1";
	EXPECT_STREQ(VorkLib::GetCurrentDifficulty().c_str(), "Nightmare");
	EXPECT_EQ(g->respawnMonsters, 1);
}

TEST_F(GameFlowTest, PauseAndSaveSpecials) {
	G_InitNew(2, 1, 1);
	g->playerInGame[1] = 1;
	// Player 1 was added after the level started and has no body. Marking it live keeps the ticker
	// from treating it as waiting for rebirth.
	g->players[1].playerState = PST_LIVE;
	// Special requests travel inside the button byte of a player's command. Each pause request
	// toggles the flag, so one from each player leaves it as it was.
	g->netCmds[0][0].buttons = uint8_t(int(BT_SPECIAL) | int(BTS_PAUSE));
	g->netCmds[1][0].buttons = uint8_t(int(BT_SPECIAL) | int(BTS_PAUSE));
	G_Ticker();
	EXPECT_EQ(g->paused, 0) << "two pauses in one tic cancel";
	g->netCmds[1][0].buttons = 0;
	// Keeps the ticker on slot 0, where the single remaining pause request is.
	g->gameTic = 0;
	G_Ticker();
	EXPECT_EQ(g->paused, 1);

	// The slot number is packed into the same byte above the flags, here 3. The command goes into
	// slot 1 to match the tic set below.
	g->netCmds[0][1].buttons = uint8_t(int(BT_SPECIAL) | int(BTS_SAVEGAME) | (3 << BTS_SAVESHIFT));
	g->gameTic = 1;
	g->gameState = GS_INTERMISSION;
	G_Ticker();
	// No description was entered in this test, so the default is filled in.
	EXPECT_STREQ(g->saveDescription, "NET GAME");
	EXPECT_EQ(g->saveGameSlot, 3);
	// The button only files the request, and the save is still pending when the ticker returns.
	EXPECT_EQ(g->gameAction, ga_savegame);
}

TEST_F(GameFlowTest, RespawningRules) {
	G_InitNew(2, 1, 1);
	EXPECT_EQ(g->players[0].playerState, PST_LIVE) << "the start spawned player 1";
	EXPECT_EQ(g->players[0].health, 100);
	EXPECT_EQ(g->players[0].maxAmmo[2], 300);

	g->players[0].killCount = 7;
	g->players[0].frags[1] = 2;
	g->players[0].armorPoints = 50;
	// Rebirth resets the player to the starting kit of 50 rounds and weapon 1, but carries the
	// kill and frag counts across.
	G_PlayerReborn(0);
	EXPECT_EQ(g->players[0].killCount, 7);
	EXPECT_EQ(g->players[0].frags[1], 2);
	EXPECT_EQ(g->players[0].armorPoints, 0);
	EXPECT_EQ(g->players[0].ammo[0], 50);
	EXPECT_EQ(g->players[0].weaponOwned[1], 1);
	EXPECT_EQ(g->players[0].readyWeapon, 1);

	g->players[0].playerState = PST_REBORN;
	G_Ticker();
	EXPECT_EQ(g->gameAction, ga_nothing) << "alone, a dead player's level is loaded again in the same tic";
	EXPECT_EQ(g->players[0].playerState, PST_LIVE);

	g->netGame = 1;
	g->deathmatch = 1;
	// The end pointer sits one past the last start, so this makes three starts. In a network
	// deathmatch the rebirth picks a start and does not reload the level, and it refuses to do so
	// with fewer than four.
	g->deathmatchStartEnd = g->deathmatchStarts + 3;
	EXPECT_EQ(Run([] { G_DoReborn(0); }), "Only 3 ::g->deathmatch spots, 4 required");
}

TEST_F(GameFlowTest, ResponderOpensTheMenuOverTheTitleAndCyclesTheSpyView) {
	g->gameState = GS_DEMOSCREEN;
	// Releasing a key must not open the menu, otherwise letting go of a key held since before the
	// title would do it.
	event_t up = {evKeyUp, K_A, 0, 0};
	EXPECT_EQ(G_Responder(&up), 0);
	EXPECT_EQ(g->menuActive, 0);
	event_t still = {evMouse, 0, 5, 5};
	EXPECT_EQ(G_Responder(&still), 0) << "a mouse move without buttons";
	event_t down = {evKeyDown, K_A, 0, 0};
	EXPECT_EQ(G_Responder(&down), 1);
	EXPECT_EQ(g->menuActive, 1);

	G_InitNew(2, 1, 1);
	g->playerInGame[2] = 1;
	event_t f12 = {evKeyDown, 88, 0, 0};
	EXPECT_EQ(G_Responder(&f12), 1);
	// Player 1 is not in the game and is skipped, so the view goes from 0 straight to 2.
	EXPECT_EQ(g->displayPlayer, 2);
	G_Responder(&f12);
	EXPECT_EQ(g->displayPlayer, 0) << "wraps past player 3 to the console player";
}

// Frames until a screen melt in progress has ended (the game waits for it); false if it never ends.
bool Settle(kuClassicHarness& harness, const Globals* block) {
	const int from = harness.FrameNumber();
	// One frame runs before the flag is looked at, because a change requested just before the call
	// starts its melt only when a frame is run.
	harness.Frame();
	// The limit of 150 frames keeps a melt that never finishes from hanging the test.
	while (block->wipeActive && harness.FrameNumber() < from + 150) {
		harness.Frame();
	}
	return !block->wipeActive;
}

TEST(GameRun, TitleToAGameThroughFramesAndBack) {
	kuClassicHarness harness;
	harness.WriteBaseFile("wads/VORK.WAD", kuWadWriter::GameData().Bytes());
	harness.SwitchTo(CLASSIC_GAME_1);
	harness.Frames(3);
	Globals* block = VorkLib::GetGlobalData(0);
	ASSERT_NE(block, nullptr);
	ASSERT_EQ(block->gameState, GS_DEMOSCREEN);

	// The G_ functions work on the selected instance, so each direct call is wrapped in
	// SetPlayer(0) and SetPlayer(-1). Reads go through block, which needs no selection.
	VorkLib::SetPlayer(0);
	G_DeferedInitNew(1, 1, 1);
	VorkLib::SetPlayer(-1);
	// Commands are queued for 200 frames ahead, enough to last through the melt and the ten frames
	// measured after it.
	for (int f = 0; f < 200; f++) {
		usercmd_t cmd = {};
		cmd.forwardMove = 127;
		// The two button values alternate so that firing and running never fall in one frame. A
		// tic that fired must therefore carry the slower 25, and one that did not the faster 50.
		cmd.buttons = f % 2 ? 0x01 : 0x02;
		harness.UserCmdAt(harness.FrameNumber() + f, cmd);
	}
	harness.Frame();
	ASSERT_EQ(block->gameState, GS_LEVEL);
	EXPECT_EQ(block->gameMap, 1);
	EXPECT_EQ(block->gameSkill, 1);
	EXPECT_STREQ(VorkLib::GetCurrentMapName().c_str(), VorkLib::Vork_MapNames[0]);
	ASSERT_TRUE(Settle(harness, block)) << "the screen melts into the level first; the game waits for it";
	// Taken only after the melt, since the tic count stands still while the game waits for it.
	int tic = block->gameTic;
	for (int f = 0; f < 10; f++) {
		harness.Frame();
		EXPECT_EQ(block->gameTic, tic + 1) << "one tic a frame";
		tic = block->gameTic;
		const ticcmd_t& cmd = block->players[0].cmd;
		const bool fired = cmd.buttons & BT_ATTACK;
		EXPECT_EQ(cmd.forwardMove, fired ? 25 : 50) << "the engine's command of this frame, run on odd frames";
	}

	VorkLib::SetPlayer(0);
	G_ExitLevel();
	VorkLib::SetPlayer(-1);
	ASSERT_TRUE(Settle(harness, block));
	EXPECT_EQ(block->gameState, GS_INTERMISSION);
	VorkLib::SetPlayer(0);
	G_WorldDone();
	VorkLib::SetPlayer(-1);
	ASSERT_TRUE(Settle(harness, block));
	EXPECT_EQ(block->gameState, GS_LEVEL);
	EXPECT_EQ(block->gameMap, 2);

	harness.SwitchTo(MAIN_GAME);
	harness.Frame();
	// An error inside the classic game is printed by the engine and does not reach the test as an
	// exception, so the console output has to be searched.
	EXPECT_EQ(harness.Prints().find("VORK Classic error"), std::string::npos) << harness.Prints();
}

TEST(GameRun, QuittingAGameReturnsToTheTitleLoop) {
	kuClassicHarness harness;
	harness.WriteBaseFile("wads/VORK.WAD", kuWadWriter::GameData().Bytes());
	harness.SwitchTo(CLASSIC_GAME_1);
	harness.Frames(3);
	Globals* block = VorkLib::GetGlobalData(0);
	ASSERT_NE(block, nullptr);
	VorkLib::SetPlayer(0);
	G_DeferedInitNew(2, 2, 3);
	VorkLib::SetPlayer(-1);
	ASSERT_TRUE(Settle(harness, block));
	ASSERT_EQ(block->gameState, GS_LEVEL);
	EXPECT_EQ(block->gameEpisode, 2);
	EXPECT_EQ(block->gameMap, 3);
	VorkLib::Interface.QuitCurrentGame();
	VorkLib::SetPlayer(-1);
	ASSERT_TRUE(Settle(harness, block));
	harness.Frames(2);
	EXPECT_EQ(block->gameState, GS_DEMOSCREEN);
	// Tells the title loop apart from a game that a player started.
	EXPECT_EQ(block->userGame, 0);
	EXPECT_EQ(harness.Prints().find("VORK Classic error"), std::string::npos) << harness.Prints();
}

// A damaged map without a start for the player would leave the game without a body, reloading behind its
// wipe for ever: the game ends with an error that names the map and the start, and the engine shows it.
TEST(GameRun, AMapWithoutAPlayerStartEndsTheGameWithAnErrorNamingIt) {
	kuClassicHarness harness;
	kuWadWriter wad = kuWadWriter::GameData();
	wad.AddMap("E1M2", kuWadWriter::Rooms(1));  // replaces the map with starts: nothing in it
	harness.WriteBaseFile("wads/VORK.WAD", wad.Bytes());
	harness.SwitchTo(CLASSIC_GAME_1);
	harness.Frames(3);
	ASSERT_NE(VorkLib::GetGlobalData(0), nullptr);
	kuTestDialogs dialogs;
	VorkLib::SetPlayer(0);
	// Only files the request; the level is loaded, and fails, within the frames run below.
	G_DeferedInitNew(2, 1, 2);
	VorkLib::SetPlayer(-1);
	harness.Frames(3);
	const std::string message = "G_DoLoadLevel: map E1M2 has no start for player 1";
	// The same message has to reach both the console and the dialog, and the engine must be back
	// in the main game afterwards.
	EXPECT_NE(harness.Prints().find("VORK Classic error: " + message + "\n"), std::string::npos) << harness.Prints();
	EXPECT_EQ(dialogs.Queue(), "GDM_DISCONNECTED \"VORK Classic error: " + message + "\"");
	EXPECT_EQ(gameSwitch->GetCurrentGame(), MAIN_GAME);
}

}  // namespace
