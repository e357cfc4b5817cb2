// Demos: a game the harness records replays as it was played (the player's
// place, facing and weapon on every tic), from a data-file lump in a fresh
// instance and from a "-playdemo" file; damaged demos are refused or stop
// at their end; weapon cycles are recorded as the weapon they select; and a
// free data set's demos play from the title loop to their end.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "classic/Globals.h"
#include "classic/VorkLib.h"
#include "classic/g_game.h"
#include "classic/i_system.h"
#include "classic/m_misc.h"
#include "classic/p_user.h"
#include "classic/r_data.h"
#include "classic/tests/support/ClassicHarness.h"
#include "classic/tests/support/WadWriter.h"
#include "classic/w_wad.h"
#include "framework/ClassicGame.h"
#include "framework/GameSwitch.h"
#include "tests/support/TestCommon.h"

namespace {

// A path that can't be opened gives an empty vector rather than an error, so callers check the
// size of what comes back before they index into it.
std::vector<uint8_t> ReadWhole(const std::string& path) {
	std::ifstream in(path, std::ios::binary);
	return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Joins the gathered warnings one per line, so that a test can look for part of a message without
// knowing which warning carries it.
std::string Warnings() {
	std::string all;
	for (const std::string& w : testCommon.warnings) {
		all += w + "\n";
	}
	return all;
}

// Where the player is after a tic.
struct sample_t {
	// Compared exactly, with no tolerance: a replay that is off by a single unit of x, y or angle
	// counts as different.
	fixed16_t x, y;
	angle32_t angle;
	int readyWeapon, pendingWeapon;
	bool operator==(const sample_t& o) const {
		return x == o.x && y == o.y && angle == o.angle && readyWeapon == o.readyWeapon &&
		       pendingWeapon == o.pendingWeapon;
	}
};
// By level time, which counts the tics the level ran.
typedef std::map<int, sample_t> track_t;

// Takes the block as an argument, because the harness tests look at the game while no player is
// selected and g is not to be used. Calls outside a level or before the player has a body add
// nothing, and a second call at the same level time overwrites the first.
void Capture(const Globals* b, track_t& track) {
	const player_s& p = b->players[0];
	if (b->gameState == GS_LEVEL && p.mo) {
		track[b->levelTime] = {p.mo->x, p.mo->y, p.mo->angle, p.readyWeapon, p.pendingWeapon};
	}
}

// Every recorded tic must come back the same; returns how many were compared.
int ExpectSameTrack(const track_t& recorded, const track_t& replayed, const char* how) {
	// Goes through the recorded tics, so extra tics in the replay are ignored. It stops at the
	// first missing or different tic, since one divergence would carry into those after it and
	// flood the log. Callers compare the count with recorded.size().
	int compared = 0;
	for (const auto& [tic, s] : recorded) {
		const auto it = replayed.find(tic);
		if (it == replayed.end()) {
			ADD_FAILURE() << how << ": tic " << tic << " was not replayed";
			return compared;
		}
		if (!(it->second == s)) {
			ADD_FAILURE() << how << ": tic " << tic << " differs: x " << s.x << " / " << it->second.x << ", y " << s.y
			              << " / " << it->second.y << ", angle " << s.angle << " / " << it->second.angle << ", weapon "
			              << s.readyWeapon << " / " << it->second.readyWeapon;
			return compared;
		}
		compared++;
	}
	return compared;
}

// Plays the pending or running demo by calling the ticker directly, one tic at a time.
track_t RunDemoByTicker(int maxTics) {
	track_t track;
	// The pending action must count as well: demoPlayback is still 0 until the first G_Ticker
	// starts the demo. maxTics ends the loop if the demo never does.
	for (int i = 0; i < maxTics && (g->demoPlayback || g->gameAction == ga_playdemo); i++) {
		G_Ticker();
		g->gameTic++;
		// The tick that meets the end of the demo clears demoPlayback, so the state it leaves is
		// not taken for a played tic.
		if (g->demoPlayback) {
			Capture(g, track);
		}
	}
	return track;
}

// A game of 150 tics with the harness recording it: walking, strafing, turning, firing and weapon cycles.
std::vector<uint8_t> RecordAGame(track_t& track) {
	kuClassicHarness harness;
	harness.WriteBaseFile("wads/VORK.WAD", kuWadWriter::GameData().Bytes());
	harness.SwitchTo(CLASSIC_GAME_1);
	harness.Frames(3);
	Globals* block = VorkLib::GetGlobalData(0);
	EXPECT_NE(block, nullptr);
	if (!block) {
		return {};
	}
	// The G_ calls work on the selected instance, so player 0 is selected around them and
	// deselected before the harness runs frames.
	VorkLib::SetPlayer(0);
	// The recording is asked for before the new game, so that it is already pending when the
	// deferred start happens and covers the level from its first tic.
	G_RecordDemo("rec");
	G_DeferedInitNew(2, 1, 1);
	block->menuActive = 0;  // the main menu opens at start-up and would pause the game
	VorkLib::SetPlayer(-1);
	uint8_t sequence = 0;
	// The commands are queued for 400 frames ahead before the first of them runs. That is more
	// than the 150 tics wanted, so input does not run dry while the level starts.
	for (int f = 0; f < 400; f++) {
		usercmd_t cmd = {};
		cmd.forwardMove = int8_t(f % 40 < 20 ? 127 : -127);
		cmd.rightMove = int8_t((f / 13) % 2 ? 60 : -60);
		// An absolute angle that turns steadily and wraps in 16 bits: frame 106 gives 32966, which
		// is stored as -32570.
		cmd.angles[1] = int16_t(f * 311);
		cmd.buttons = uint8_t((f % 9 == 0 ? 0x01 : 0) | (f % 50 < 25 ? 0x02 : 0));
		// Frames 15, 45, 75 and so on carry an impulse, 14 and 15 in turn: 15 % 60 is 15 and gives
		// 14, 45 % 60 is 45 and gives 15.
		if (f % 30 == 15) {
			cmd.impulse = f % 60 < 30 ? 14 : 15;
			sequence++;
		}
		// Sent with every command, but raised only together with an impulse: frames 0 to 14 carry
		// 0, frames 15 to 44 carry 1.
		cmd.impulseSequence = sequence;
		harness.UserCmdAt(harness.FrameNumber() + f, cmd);
	}
	// The frame limit keeps a level that never starts from hanging the test; normally level time
	// 150 ends the loop.
	for (int f = 0; f < 400 && block->levelTime < 150; f++) {
		harness.Frame();
		Capture(block, track);
	}
	// Checked before the stop, so that a recording which ended early by itself is noticed.
	EXPECT_EQ(block->demoRecording, 1);
	VorkLib::SetPlayer(0);
	EXPECT_TRUE(G_StopRecording());
	VorkLib::SetPlayer(-1);
	// Searched by file name, so the test does not depend on which folder below the save folder the
	// game picks.
	for (const auto& entry : std::filesystem::recursive_directory_iterator(harness.SaveFolder())) {
		if (entry.path().filename() == "rec.lmp") {
			return ReadWhole(entry.path().string());
		}
	}
	ADD_FAILURE() << "the recording was not written under the save folder";
	return {};
}

TEST(DemoRecording, AGameReplaysAsPlayedInAFreshInstanceFromALumpAndFromAFile) {
	track_t recorded;
	const std::vector<uint8_t> demo = RecordAGame(recorded);
	// The smallest size expected: a 14-byte header, one inventory block of 21 four-byte values (84
	// bytes) and 100 tics of six bytes, 698 bytes together.
	ASSERT_GE(demo.size(), 14u + 84u + 6u * 100u);
	EXPECT_EQ(demo[0], 111);
	EXPECT_EQ(demo[3] & 0x80, 0x80) << "the file says its tics carry the random index";
	EXPECT_EQ(demo.back(), 0x80) << "the end marker";
	ASSERT_GE(recorded.size(), 100u);
	// Without these three checks, a recording of a player standing still would replay perfectly
	// and prove nothing. Each sample is compared with the first one.
	bool moved = false, turned = false, cycled = false;
	for (const auto& [tic, s] : recorded) {
		moved |= s.x != recorded.begin()->second.x;
		turned |= s.angle != recorded.begin()->second.angle;
		cycled |= s.readyWeapon != recorded.begin()->second.readyWeapon ||
		          s.pendingWeapon != recorded.begin()->second.pendingWeapon;
	}
	EXPECT_TRUE(moved) << "the recorded game walks";
	EXPECT_TRUE(turned) << "the recorded game turns";
	EXPECT_TRUE(cycled) << "the recorded game changes weapon";

	// a fresh process: nothing of the recording's program state remains
	demoDebugOn = 0;
	// Zeroed here so that the check after the replay counts no errors from the recording.
	printErrorCount = 0;
	{
		kuClassicHarness harness;
		kuWadWriter wad = kuWadWriter::GameData();
		// The same bytes under two names: "REC" is asked for by name, and "DEMO1" gives the title
		// loop something to play once "REC" has ended.
		wad.AddLump("REC", demo);
		wad.AddLump("DEMO1", demo);
		harness.WriteBaseFile("wads/VORK.WAD", wad.Bytes());
		harness.SwitchTo(CLASSIC_GAME_1);
		harness.Frames(3);
		Globals* block = VorkLib::GetGlobalData(0);
		ASSERT_NE(block, nullptr);
		VorkLib::SetPlayer(0);
		G_DeferedPlayDemo("rec");
		VorkLib::SetPlayer(-1);
		track_t replayed;
		// One frame turns the deferred request into a running demo. It may already play a tic,
		// which is why a sample is taken before the replay loop starts.
		harness.Frame();
		ASSERT_EQ(block->demoPlayback, 1);
		// live input must not reach the demo
		for (int f = 0; f < 600; f++) {
			usercmd_t cmd = {};
			cmd.forwardMove = 127;
			cmd.angles[1] = int16_t(f * 1000);
			cmd.impulse = 14;
			// Changes on every frame, so each live command looks like a new impulse; if one got
			// through, the weapon would differ from the recording.
			cmd.impulseSequence = uint8_t(f);
			harness.UserCmdAt(harness.FrameNumber() + f, cmd);
		}
		Capture(block, replayed);
		for (int f = 0; f < 600 && block->demoPlayback; f++) {
			harness.Frame();
			// In the frame that ends the demo the block no longer shows a demo tic, so it is not
			// captured.
			if (block->demoPlayback) {
				Capture(block, replayed);
			}
		}
		EXPECT_EQ(block->demoPlayback, 0) << "the demo ended at its marker";
		EXPECT_EQ(ExpectSameTrack(recorded, replayed, "lump"), int(recorded.size()));
		EXPECT_EQ(printErrorCount, 0) << "the random index matched on every tic";
		harness.Frames(2);
		EXPECT_EQ(block->demoPlayback, 1) << "the title loop goes on, to the data file's first demo";
		EXPECT_EQ(harness.Prints().find("VORK Classic error"), std::string::npos) << harness.Prints();
	}

	// This variable lies outside the Globals block, so it is cleared again; the file replay must
	// find out from the demo itself how its tics are laid out.
	demoDebugOn = 0;
	{
		kuClassicHarness harness;
		kuTestInstance instance{0, false};
		harness.WriteBaseFile("wads/VORK.WAD", kuWadWriter::GameData().Bytes());
		harness.WriteBaseFile("demos/rec.lmp", demo);
		VorkLib::SetCurrentExpansion(0);
		// Given without the extension, while the file on disk is "demos/rec.lmp".
		std::vector<std::string> args = {"vork", "-playdemo", "demos/rec"};
		std::vector<char*> argv;
		for (std::string& a : args) {
			// The pointers lead into the strings of args, so args must stay unchanged and alive
			// while argv is in use. The closing null follows the convention for argv and is not
			// counted in the size passed on.
			argv.push_back(a.data());
		}
		argv.push_back(nullptr);
		VorkLib::InitGame(int(args.size()), argv.data());
		ASSERT_TRUE(VorkLib::Poll());
		// The demo is pending here but not started; RunDemoByTicker starts it with its first tick.
		ASSERT_EQ(g->gameAction, ga_playdemo);
		const track_t replayed = RunDemoByTicker(1000);
		EXPECT_EQ(g->demoPlayback, 0);
		EXPECT_EQ(ExpectSameTrack(recorded, replayed, "file"), int(recorded.size()));
		EXPECT_EQ(printErrorCount, 0);
	}
}

/*
===============================================================================
    Demos of our own making, good and damaged
===============================================================================
*/

std::vector<uint8_t> OldHeader(int map, int consolePlayer, std::vector<uint8_t> inGame = {1, 0, 0, 0}) {
	// 13 bytes: the version, two bytes of 2 and 1, the map, four zeros, the console player at byte
	// 8, then the four in-game flags. No inventory block follows, so the tics start straight
	// after.
	std::vector<uint8_t> out = {109, 2, 1, uint8_t(map), 0, 0, 0, 0, uint8_t(consolePlayer)};
	std::copy(inGame.begin(), inGame.end(), std::back_inserter(out));
	return out;
}

// Lowest byte first. The cast to unsigned keeps the shift well defined for negative values: 300
// becomes 2C 01 00 00 and -1 becomes four bytes of FF.
void PutInt(std::vector<uint8_t>& out, int32_t v) {
	for (int i = 0; i < 4; i++) {
		out.push_back(uint8_t(uint32_t(v) >> (8 * i)));
	}
}

// A version-111 header for map 1 with an inventory block for each of `blocks` players.
std::vector<uint8_t> Header111(int variant, std::vector<uint8_t> inGame, int blocks, int ready = 1, int health = 77) {
	// Ten bytes and the in-game flags, 14 in all with four players. The variant sits at byte 3,
	// where 0x80 marks six-byte tics. The number of blocks is separate from the flags, so that a
	// case can claim two players and bring one inventory.
	std::vector<uint8_t> out = {111, 2, 1, uint8_t(variant), 1, 0, 0, 0, 0, 0};
	std::copy(inGame.begin(), inGame.end(), std::back_inserter(out));
	for (int b = 0; b < blocks; b++) {
		// 21 values, 84 bytes a block. Health comes first and the ready weapon fourth; the tests
		// vary these two.
		for (int v : {health, 0, 0, ready, 1, 1, 0, 0, 0, 0, 0, 0, 0, 50, 200, 0, 50, 0, 300, 0, 50}) {
			PutInt(out, v);
		}
	}
	return out;
}

// Takes its left side by value, so a chain such as header + tics + end keeps appending to one
// vector that is moved along.
std::vector<uint8_t> operator+(std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
	a.insert(a.end(), b.begin(), b.end());
	return a;
}

// A case is known by its place in Cases(): case 3 is stored as lump "BAD3" and played as "bad3".
// Both the fixture and the test call Cases(), so their numbering agrees.
struct demoCase_t {
	const char* name;
	std::vector<uint8_t> lump;
	const char* refusal;                    // part of the warning; null when the demo plays
	std::vector<std::pair<int, int>> tics;  // forward move and turn of each tic played
	bool debugOn = false;                   // a recording ran earlier in this process
};

// Drives the game through g and G_Ticker without harness frames. The demos lie in one data file
// that is built afresh for each test.
class DemoLumpTest : public testing::Test {
protected:
	// The refused cases each break one rule and keep the rest valid, so the warning can be matched
	// to its cause. "Ready weapon" is tried on both sides of its range, at 9 and at -1.
	static std::vector<demoCase_t> Cases() {
		// The marker is left off where a demo must stop at the lump's end. Of the 11 bytes after
		// that older header, two tics of four bytes play, with turn bytes 1 and 2 giving 256 and
		// 512, and the last three bytes are dropped. Version 111 holds the turn in two bytes, low
		// first: 2, 1 is 0x102 and FE FF is -2. With the mark, five bytes are one short of a tic,
		// so nothing plays.
		const std::vector<uint8_t> end = {0x80};
		return {
		    {"an empty lump", {}, "empty", {}},
		    {"an older header cut short", {109, 2, 1, 1, 0, 0, 0, 0, 0, 1, 0, 0}, "cut short", {}},
		    {"a version-111 header cut short", Header111(0, {1, 0, 0}, 0), "cut short", {}},
		    {"the console player past the players", OldHeader(1, 4) + end, "console player", {}},
		    {"the console player not in the game", OldHeader(1, 1) + end, "console player", {}},
		    {"two players and one inventory", Header111(0, {1, 1, 0, 0}, 1) + end, "inventories", {}},
		    {"a ready weapon past the weapons", Header111(0, {1, 0, 0, 0}, 1, 9) + end, "ready weapon", {}},
		    {"a negative ready weapon", Header111(0, {1, 0, 0, 0}, 1, -1) + end, "ready weapon", {}},
		    {"map 10 of the first game", OldHeader(10, 0) + end, "level", {}},
		    {"the end marker first", OldHeader(1, 0) + end, nullptr, {}},
		    {"no end marker: stops at the lump's end",
		     OldHeader(1, 0) + std::vector<uint8_t>{10, 0, 1, 0, 20, 0, 2, 0, 30, 0, 3},
		     nullptr,
		     {{10, 256}, {20, 512}}},
		    {"an older turn byte of 0xFF is -256",
		     OldHeader(1, 0) + std::vector<uint8_t>{5, 0, 0xFF, 0} + end,
		     nullptr,
		     {{5, -256}}},
		    {"version 111 without the mark reads five bytes a tic, though a recording ran",
		     Header111(0, {1, 0, 0, 0}, 1) + std::vector<uint8_t>{10, 0, 2, 1, 0, 20, 0, 0xFE, 0xFF, 0} + end,
		     nullptr,
		     {{10, 0x102}, {20, -2}},
		     true},
		    {"version 111 with the mark reads six",
		     Header111(0x80, {1, 0, 0, 0}, 1) + std::vector<uint8_t>{10, 0, 2, 1, 0, 9, 20, 0, 0xFE, 0xFF, 0, 9} + end,
		     nullptr,
		     {{10, 0x102}, {20, -2}}},
		    {"a mark with a record cut short",
		     Header111(0x80, {1, 0, 0, 0}, 1) + std::vector<uint8_t>{10, 0, 2, 1, 0},
		     nullptr,
		     {}},
		};
	}

	DemoLumpTest() {
		kuWadWriter wad = kuWadWriter::GameData();
		const std::vector<demoCase_t> cases = Cases();
		for (size_t i = 0; i < cases.size(); i++) {
			wad.AddLump("BAD" + std::to_string(i), cases[i].lump);
		}
		// two players, three tics
		const std::vector<uint8_t> tic = {10, 0, 0, 0, 0};
		// Six records of five bytes make three tics, because each tic holds one record for each
		// player in the game. Health 60 differs from the default 77, so the test can tell these
		// blocks from others.
		wad.AddLump("TWO", Header111(0, {1, 1, 0, 0}, 2, 1, 60) + tic + tic + tic + tic + tic + tic +
		                       std::vector<uint8_t>{0x80});
		// deathmatch of one and of two players: each walks and turns for 40 tics
		for (int players : {1, 2}) {
			// The second flag is players - 1: 0 for one player, 1 for two.
			std::vector<uint8_t> dm = Header111(0, {1, uint8_t(players - 1), 0, 0}, players);
			// Byte 5 of the header turns deathmatch on.
			dm[5] = 1;
			for (int t = 0; t < 40; t++) {
				for (int player = 0; player < players; player++) {
					// Forward move and turn differ by player, 25 and 3 against 35 and 4, so
					// records handed to the wrong player would change the paths.
					dm.insert(dm.end(), {uint8_t(25 + 10 * player), uint8_t(t % 7), uint8_t(3 + player), 0, 0});
				}
			}
			dm.push_back(0x80);
			wad.AddLump("DM" + std::to_string(players), dm);
		}
		harness.WriteBaseFile("G.WAD", wad.Bytes());
		const char* names[] = {"G.WAD", nullptr};
		// The data file has to be open before R_InitData, which builds its tables from the lumps.
		W_InitMultipleFiles(names);
		R_InitData();
		M_LoadDefaults();
		g->gameMode = GM_RETAIL;
		VorkLib::SetCurrentExpansion(0);
	}
	// One case switches demoDebugOn on, and it outlives the fixture; left set, it would reach the
	// tests that run after this one.
	~DemoLumpTest() override { demoDebugOn = 0; }

	kuClassicHarness harness;
	kuTestInstance instance;
};

TEST_F(DemoLumpTest, DamagedDemosAreRefusedOrStopAtTheirEnd) {
	const std::vector<demoCase_t> cases = Cases();
	for (size_t i = 0; i < cases.size(); i++) {
		const demoCase_t& c = cases[i];
		SCOPED_TRACE(c.name);
		// A leftover from an earlier recording must not decide how long a tic record is; the mark
		// in the header does.
		demoDebugOn = c.debugOn;
		// Each case starts from the title screen with no advance pending, whatever the case before
		// left behind.
		g->gameState = GS_DEMOSCREEN;
		g->advanceDemo = 0;
		g->playerInGame[0] = 1;
		harness.ClearPrints();
		// live input the demo must replace
		for (int slot = 0; slot < BACKUPTICS; slot++) {
			// Values that no case contains, in every slot, so that a live command used in place of
			// the demo's shows up in the comparison. The last field asks for a weapon cycle.
			g->netCmds[0][slot] = ticcmd_t{99, 9, 999, 0, 0, 2};
		}
		G_DeferedPlayDemo(("bad" + std::to_string(i)).c_str());
		std::vector<std::pair<int, int>> played;
		// The first tick both loads the demo and plays its first tic; a refusal has already taken
		// effect when it returns.
		G_Ticker();
		g->gameTic++;
		if (c.refusal) {
			EXPECT_EQ(g->demoPlayback, 0);
			EXPECT_NE(Warnings().find(c.refusal), std::string::npos) << Warnings();
			EXPECT_EQ(g->advanceDemo, 1) << "the title loop goes on";
			EXPECT_EQ(g->demoBuffer, nullptr);
			continue;
		}
		EXPECT_EQ(Warnings().find("refused"), std::string::npos) << Warnings();
		EXPECT_EQ(g->requestedViewSize, g->screenblocks + 1) << "a demo shows one view size larger";
		// Notes the command of the tic just played, then ticks again. The tick that finds the end
		// clears demoPlayback before anything is noted, so a demo that starts with the marker
		// leaves the list empty. The limit of 10 lies above the two tics of the longest case.
		while (g->demoPlayback && played.size() < 10) {
			played.push_back({g->players[0].cmd.forwardMove, g->players[0].cmd.angleTurn});
			EXPECT_EQ(g->players[0].cmd.buttons2, 0) << "no live weapon cycle";
			G_Ticker();
			g->gameTic++;
		}
		EXPECT_EQ(g->demoPlayback, 0);
		EXPECT_EQ(g->advanceDemo, 1);
		EXPECT_EQ(g->demoBuffer, nullptr);
		EXPECT_EQ(played, c.tics);
		// Reading the first byte is fine here: the empty lump is a refused case and has left the
		// loop body earlier.
		if (c.lump[0] == 111) {
			EXPECT_EQ(g->players[0].health, 77) << "the inventory block was read";
		}
	}
}

TEST_F(DemoLumpTest, ATwoPlayerDemoPlaysAsANetworkDemo) {
	G_DeferedPlayDemo("two");
	G_Ticker();
	ASSERT_EQ(g->demoPlayback, 1) << harness.Prints();
	EXPECT_EQ(g->netDemo, 1);
	EXPECT_EQ(g->netGame, 1);
	EXPECT_EQ(g->players[1].health, 60) << "two inventory blocks before the first tic";
	// The first tic has been played above, so two more and the tick that meets the marker are
	// enough; 5 leaves a margin.
	for (int i = 0; i < 5 && g->demoPlayback; i++) {
		g->gameTic++;
		G_Ticker();
	}
	EXPECT_EQ(g->demoPlayback, 0);
	// The end of the demo must also undo what it set up: the network game flag and the second
	// player.
	EXPECT_EQ(g->netGame, 0);
	EXPECT_EQ(g->playerInGame[1], 0);
}

// A deathmatch level spawns its bodies at set-up: without them a one-player demo would reload the level on
// every tic, and a two-player one would draw its random numbers in another order.
TEST_F(DemoLumpTest, DeathmatchDemosHaveTheirBodiesFromTheFirstTicAndReplayTheSame) {
	for (int players : {1, 2}) {
		SCOPED_TRACE(players);
		// where each body is on each tic, and the random index
		typedef std::vector<std::tuple<fixed16_t, fixed16_t, fixed16_t, int>> play_t;
		// Run twice for each number of players. It holds no state of its own, so a difference
		// between the runs comes from what the first one left in the game.
		auto play = [players] {
			play_t out;
			G_DeferedPlayDemo(players == 1 ? "dm1" : "dm2");
			G_Ticker();
			EXPECT_EQ(g->deathmatch, 1);
			// One entry per body and tic: 40 entries for one player, 80 for two. The limit of 100
			// stops a demo that misses its marker.
			for (int i = 0; i < 100 && g->demoPlayback; i++) {
				for (int p = 0; p < players; p++) {
					const mobj_t* mo = g->players[p].mo;
					if (!mo) {
						ADD_FAILURE() << "body " << p << " is missing at level time " << g->levelTime;
						return out;
					}
					out.emplace_back(g->levelTime, mo->x, mo->y, g->prndIndex);
				}
				g->gameTic++;
				G_Ticker();
			}
			return out;
		};
		const play_t first = play();
		ASSERT_EQ(first.size(), size_t(40 * players)) << "the level plays every tic to the marker";
		// A reload would set level time back, so 40 at the last entry shows one unbroken run.
		EXPECT_EQ(std::get<0>(first.back()), 40) << "the level was never reloaded";
		// Entries alternate by player: with two players, body 1 is compared between entries 1 and
		// 79.
		for (int p = 0; p < players; p++) {
			EXPECT_NE(std::get<1>(first[p]), std::get<1>(first[first.size() - players + p]))
			    << "body " << p << " walked";
		}
		// Places and random index must match on each tic, so a body created late or a random
		// number drawn out of turn fails here even if the paths look alike.
		EXPECT_EQ(play(), first);
	}
}

/*
===============================================================================
    Weapon cycles as the weapon they select
===============================================================================
*/

TEST(DemoWeaponCycle, ACycleIsRecordedAsTheWeaponNumberThatSelectsTheSameWeapon) {
	kuTestInstance instance;
	enum { NONE = -1 };
	struct {
		const char* name;
		int gameMode;
		// Indices into weaponOwned. A number in a demo goes through the game's own choice when it
		// is replayed, so it can select another weapon than its own. With 2 and 8 both owned,
		// number 2 from the shotgun gives the double shotgun, hence code 2 for a cycle to 8; from
		// the pistol it would not give the plain shotgun, hence NONE.
		std::vector<int> owned;
		int ready;
		bool strength;
		int direction;  // 1 back, 2 forward
		int code;       // weapon number recorded; NONE: no change
	} cases[] = {
	    {"forward from the pistol wraps to the fist", GM_RETAIL, {0, 1}, 1, false, 2, 0},
	    {"back from the pistol to the fist", GM_RETAIL, {0, 1, 3}, 1, false, 1, 0},
	    {"forward from the pistol to the chaingun", GM_RETAIL, {0, 1, 3}, 1, false, 2, 3},
	    {"forward to the chainsaw", GM_RETAIL, {0, 1, 7}, 6, false, 2, 7},
	    {"to the fist past a chainsaw: no number reaches it", GM_RETAIL, {0, 1, 7}, 1, false, 1, NONE},
	    {"to the fist from the chainsaw with strength", GM_RETAIL, {0, 1, 7}, 7, true, 2, 0},
	    {"to the double shotgun is shotgun's number", GM_COMMERCIAL, {0, 1, 2, 8}, 2, false, 2, 2},
	    {"to the shotgun beside a double shotgun: unreachable", GM_COMMERCIAL, {0, 1, 2, 8}, 1, false, 2, NONE},
	    {"nothing else owned", GM_RETAIL, {1}, 1, false, 2, NONE},
	};
	for (const auto& c : cases) {
		g->gameMode = c.gameMode;
		player_s p = {};
		for (int w : c.owned) {
			p.weaponOwned[w] = 1;
		}
		p.readyWeapon = c.ready;
		p.powers[pw_strength] = c.strength;
		ticcmd_t cmd = {};
		// BT_CHANGE is set beforehand with weapon bits of 0, so the NONE cases show that a stale
		// change request is removed, while the attack bit has to survive in every case.
		cmd.buttons = BT_CHANGE | BT_ATTACK;
		cmd.buttons2 = uint8_t(c.direction);
		G_DemoWeaponCycle(&p, &cmd);
		EXPECT_EQ(cmd.buttons2, 0) << c.name;
		EXPECT_EQ(cmd.buttons & BT_ATTACK, BT_ATTACK) << c.name;
		if (c.code == NONE) {
			EXPECT_EQ(cmd.buttons & (BT_CHANGE | BT_WEAPONMASK), 0) << c.name;
		} else {
			EXPECT_EQ(cmd.buttons & BT_CHANGE, BT_CHANGE) << c.name;
			EXPECT_EQ((cmd.buttons & BT_WEAPONMASK) >> BT_WEAPONSHIFT, c.code) << c.name;
		}
	}

	// In a special command the button bits mean something else, so writing a weapon number into
	// them would turn the pause into another command. Just the cycle request is dropped.
	ticcmd_t special = {};
	special.buttons = uint8_t(BT_SPECIAL) | uint8_t(BTS_PAUSE);
	special.buttons2 = 2;
	player_s p = {};
	G_DemoWeaponCycle(&p, &special);
	EXPECT_EQ(special.buttons, int(BT_SPECIAL) + int(BTS_PAUSE)) << "a special command is left as it is";
	EXPECT_EQ(special.buttons2, 0);
}

/*
===============================================================================
    A free data set's demos from the title loop
===============================================================================
*/

TEST(DemoDataSet, ItsDemosPlayFromTheTitleLoopToTheirEnd) {
	const char* path = getenv("CLASSIC_DATA_FILE");
	if (!path || !path[0]) {
		GTEST_SKIP() << "CLASSIC_DATA_FILE names no data file";
	}
	const std::vector<uint8_t> bytes = ReadWhole(path);
	// The directory count and offset are read from bytes 4 to 11, so a shorter file must stop
	// here.
	ASSERT_GE(bytes.size(), 12u) << path;
	// a data set with numbered maps is the second game's
	bool secondGame = false;
	uint32_t count, at;
	memcpy(&count, bytes.data() + 4, 4);
	memcpy(&at, bytes.data() + 8, 4);
	// Directory entries are 16 bytes with the name at offset 8. The bound keeps a damaged count
	// from reading past the file. Six bytes are compared, including the zero, so a longer name
	// that begins with "MAP01" does not match.
	for (uint32_t i = 0; i < count && at + 16 * (i + 1) <= bytes.size(); i++) {
		secondGame |= memcmp(bytes.data() + at + 16 * i + 8, "MAP01\0", 6) == 0;
	}
	kuClassicHarness harness;
	harness.WriteBaseFile(secondGame ? "wads/VORK2.WAD" : "wads/VORK.WAD", bytes);
	harness.SwitchTo(secondGame ? CLASSIC_GAME_2 : CLASSIC_GAME_1);
	harness.Frames(3);
	Globals* block = VorkLib::GetGlobalData(0);
	ASSERT_NE(block, nullptr);
	// The game works out its mode from the data by itself, and must agree with the file name
	// chosen above.
	ASSERT_EQ(block->gameMode == GM_COMMERCIAL, secondGame);
	// the title loop plays demo1 .. demo4 in the game mode of four episodes, demo1 .. demo3 in the others
	std::set<std::string> present;
	for (const char* name : {"demo1", "demo2", "demo3", "demo4"}) {
		if ((block->gameMode == GM_RETAIL || strcmp(name, "demo4") != 0) && W_CheckNumForName(name) >= 0) {
			present.insert(name);
		}
	}
	ASSERT_FALSE(present.empty()) << "the data set holds no demos";
	// Demos are collected by name in a set, so one that the loop plays again before the others are
	// through is counted once.
	std::set<std::string> ended;
	std::string playing;
	bool atMarker = false;  // the last tic read left the demo at its end marker
	for (int f = 0; f < 200000 && ended != present; f++) {
		harness.Frame();
		if (block->demoPlayback) {
			// Both values are noted while the demo still runs, because once it has ended the block
			// may no longer show where reading stopped. The last note before the change is the one
			// judged.
			playing = block->defDemoName;
			atMarker =
			    block->demoCursor != nullptr && (block->demoCursor >= block->demoEnd || *block->demoCursor == 0x80);
		} else if (!playing.empty()) {
			EXPECT_TRUE(atMarker) << playing << " stopped before its end";
			ended.insert(playing);
			playing.clear();
		}
		// Ends the wait at once on a game error, rather than running on to the frame limit.
		if (harness.Prints().find("VORK Classic error") != std::string::npos) {
			break;
		}
	}
	EXPECT_EQ(ended, present) << "every demo played to its end";
	EXPECT_EQ(harness.Prints().find("VORK Classic error"), std::string::npos) << harness.Prints();
	EXPECT_EQ(Warnings().find("refused"), std::string::npos) << Warnings();
}

}  // namespace
