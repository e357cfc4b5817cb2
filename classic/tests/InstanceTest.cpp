// Classic instances driven through the engine core's game switch in the headless harness: start-up, frames
// with scripted input, the screen read back, shut-down, several instances, and fatal errors under every entry.

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "classic/Globals.h"
#include "classic/VorkLib.h"
#include "classic/i_sound.h"
#include "classic/i_system.h"
#include "classic/tests/support/ClassicHarness.h"
#include "classic/tests/support/WadWriter.h"
#include "classic/w_wad.h"
#include "classic/z_zone.h"
#include "framework/ClassicGame.h"
#include "framework/GameSwitch.h"
#include "framework/console/CVarSystem.h"
#include "framework/console/CmdSystem.h"
#include "framework/console/KeyInput.h"
#include "sys/Session.h"

namespace {

// Each test gets its own harness, but the game switch, the command system and the instance blocks
// are process-wide. Tests therefore compare against a count read beforehand, and those that start
// a game lead it back to the main game or shut it down.
class InstanceTest : public testing::Test {
protected:
	// The default path is the base file of the first classic game; passing the second game's path
	// writes the same bytes there. Call it before the frame or Startup that starts a game, because
	// a start without data files ends in a reported error.
	void WriteGameData(const char* path = "wads/VORK.WAD") {
		harness.WriteBaseFile(path, kuWadWriter::GameData().Bytes());
	}
	// The search resumes one character after each match, so overlapping matches count too: "aa"
	// occurs twice in "aaa". Most callers compare with 1 to prove that an error was reported once
	// and not again by a later entry.
	int Count(const std::string& text, const std::string& what) {
		int n = 0;
		for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) {
			n++;
		}
		return n;
	}

	kuClassicHarness harness;
};

TEST_F(InstanceTest, AnInstanceStartsRunsFramesWithScriptedInputAndShutsDown) {
	WriteGameData();
	// The switch request is carried out by the next Frame, so the input scripted below is in place
	// before the instance exists.
	harness.SwitchTo(CLASSIC_GAME_1);
	usercmd_t cmd = {};
	cmd.forwardMove = 127;
	harness.UserCmdAt(1, cmd);
	harness.KeyAt(2, K_JOY1, true);  // remapped to ENTER
	harness.KeyAt(3, K_JOY1, false);
	// Shares frame 3 with the release above and is scripted after it, so it has to arrive as the
	// third event, at index 2.
	harness.KeyAt(3, K_Q, true);  // passes through unchanged

	// Read before the start because the checks below only care about how many screens are added,
	// not about the absolute count.
	const int screens = gameSwitch->GetClassicScreenCount();
	// This one frame performs the switch and the start-up, and it produces no screen; the first
	// screen comes with the frame after it.
	harness.Frame();
	EXPECT_EQ(gameSwitch->GetCurrentGame(), CLASSIC_GAME_1);
	EXPECT_EQ(gameSwitch->GetEngineHz(), 35);
	EXPECT_EQ(session->GetSignInManager().GetNumLocalUsers(), 1) << "the switch signs in local user 0";
	ASSERT_NE(VorkLib::GetGlobalData(0), nullptr);
	EXPECT_EQ(VorkLib::Interface.GetNumPlayers(), 1);
	EXPECT_EQ(VorkLib::Z_Malloc, &Z_Malloc) << "start-up installs the zone as the allocation hook";
	EXPECT_EQ(gameSwitch->GetClassicScreenCount(), screens) << "no screen while the instance is starting";
	EXPECT_EQ(VorkLib::GetPlayer(), -1) << "every entry selects no instance on its way out";

	harness.Frames(4);
	EXPECT_EQ(gameSwitch->GetClassicScreenCount(), screens + 4);
	EXPECT_EQ(gameSwitch->GetUserCmdMgr().writeFrame[0], 1);
	const Globals* block = VorkLib::GetGlobalData(0);
	// The instance stores the number of the tic it was handed, counted from 0, while the switch
	// has already moved on to the next one. After tic 4, for example, the switch reports 5.
	EXPECT_EQ(block->currentTime, gameSwitch->GetClassicTics() - 1) << "the engine's count of classic frames";
	// An assertion that stops the test, since the lines below read events 0 to 2. The two JOY1
	// events and the Q press make up the three.
	ASSERT_EQ(block->eventHead, 3);
	EXPECT_EQ(block->events[0].type, evKeyDown);
	EXPECT_EQ(block->events[0].data1, K_ENTER);
	EXPECT_EQ(block->events[1].type, evKeyUp);
	EXPECT_EQ(block->events[1].data1, K_ENTER);
	EXPECT_EQ(block->events[2].data1, K_Q);

	// the screen is the palette from the data file through gamma row 0: pixel index 0 is (0, 255, 0) -> (1, 255, 1)
	const uint8_t* rgba = harness.ScreenRGBA();
	EXPECT_EQ(rgba[0], 1);
	EXPECT_EQ(rgba[1], 255);
	EXPECT_EQ(rgba[2], 1);
	// Alpha does not come from the palette, which holds only red, green and blue; the conversion
	// fills it in as opaque.
	EXPECT_EQ(rgba[3], 255);

	// A single frame is enough for the way back: it shuts the instance down, frees its block and
	// restores the 60 Hz rate.
	harness.SwitchTo(MAIN_GAME);
	harness.Frame();
	EXPECT_EQ(gameSwitch->GetCurrentGame(), MAIN_GAME);
	EXPECT_EQ(gameSwitch->GetEngineHz(), 60);
	EXPECT_EQ(VorkLib::GetGlobalData(0), nullptr);
	EXPECT_EQ(VorkLib::Interface.GetNumPlayers(), 0);
	EXPECT_EQ(W_NumLumps(), 0) << "the directory is built again at the next start";
	EXPECT_EQ(harness.Prints().find("VORK Classic error"), std::string::npos);
}

TEST_F(InstanceTest, TheScreenIsWrittenAsPng) {
	WriteGameData();
	harness.SwitchTo(CLASSIC_GAME_1);
	// The first frame starts the instance and the second runs it normally, so screen 0 exists
	// before the pattern is written into it.
	harness.Frames(2);
	// draw a pattern into instance 0's screen 0 and let the engine convert it (the title page stays undrawn)
	Globals* block = VorkLib::GetGlobalData(0);
	// Has to be set before the next frame, or the game's own drawing would replace the pattern
	// ahead of the conversion.
	block->noDrawers = 1;
	for (int y = 0; y < SCREENHEIGHT; y++) {
		for (int x = 0; x < SCREENWIDTH; x++) {
			// Four neighbouring columns share one palette index: columns 400 to 403 hold 100. The
			// cast keeps the low byte, so the index would start again at 0 from column 1024. All
			// rows are alike, so any row can be checked later.
			block->screenPtrs[0][y * SCREENWIDTH + x] = (byte)(x / 4);
		}
	}
	harness.Frame();
	const std::string path = harness.SaveFolder() + "/screen.png";
	ASSERT_TRUE(harness.WriteScreenPng(path));

	FILE* f = fopen(path.c_str(), "rb");
	ASSERT_NE(f, nullptr);
	std::vector<uint8_t> png;
	uint8_t chunk[65536];
	size_t n;
	while ((n = fread(chunk, 1, sizeof(chunk), f)) > 0) {
		png.insert(png.end(), chunk, chunk + n);
	}
	fclose(f);
	// 33 bytes are the 8-byte signature plus the whole IHDR chunk: 4 for the length, 4 for the
	// type, 13 of data and 4 for the checksum. The header checks below stay inside that range.
	ASSERT_GT(png.size(), 33u);
	EXPECT_EQ(memcmp(png.data(), "\x89PNG\r\n\x1a\n", 8), 0);
	EXPECT_EQ(memcmp(png.data() + 12, "IHDR", 4), 0);
	// PNG stores numbers with the highest byte first. The width begins at offset 16, after the
	// signature (8), the chunk length (4) and the chunk type (4); the height follows at 20.
	EXPECT_EQ(png[16] << 24 | png[17] << 16 | png[18] << 8 | png[19], SCREENWIDTH);
	EXPECT_EQ(png[20] << 24 | png[21] << 16 | png[22] << 8 | png[23], SCREENHEIGHT);
	// decode the one image chunk and compare a row with the palette
	const uint32_t idatLength = png[33] << 24 | png[34] << 16 | png[35] << 8 | png[36];
	ASSERT_EQ(memcmp(png.data() + 37, "IDAT", 4), 0);
	// Every PNG row starts with one filter byte, followed by four bytes for each pixel.
	std::vector<uint8_t> raw((size_t)SCREENHEIGHT * (SCREENWIDTH * 4 + 1));
	// Goes in as the capacity of the buffer and comes back as the number of bytes unpacked, which
	// is why it is compared with the buffer size afterwards.
	uLongf rawSize = raw.size();
	// The compressed data starts at 41, which is 33 plus 8 bytes for the chunk's length and type.
	ASSERT_EQ(uncompress(raw.data(), &rawSize, png.data() + 41, idatLength), Z_OK);
	ASSERT_EQ(rawSize, raw.size());
	const uint8_t* row = raw.data() + 599 * (SCREENWIDTH * 4 + 1);
	EXPECT_EQ(row[0], 0) << "no filter";
	// Skips the filter byte and 400 pixels of four bytes. Column 400 holds index 400 / 4 = 100,
	// and gamma row 0 turns 100 into 101 and 50 into 51 but leaves 155 alone.
	const uint8_t* pixel = row + 1 + 4 * 400;  // index 100: (100, 155, 50) through gamma row 0
	EXPECT_EQ(pixel[0], 101);
	EXPECT_EQ(pixel[1], 155);
	EXPECT_EQ(pixel[2], 51);
	EXPECT_EQ(pixel[3], 255);
}

// Drives classicGame directly, without the game switch, because two local instances are wanted
// here. Starting and shutting down are therefore up to the test itself.
TEST_F(InstanceTest, InstancesKeepSeparateGlobalsWithTheirDefaults) {
	WriteGameData();
	classicGame->SelectGame(0);
	// A variant change left pending would ask for a restart, so the flag is cleared before the
	// game is started by hand.
	classicGame->ClearExpansionDirty();
	// Two local instances without networking: blocks 0 and 1 are created and slot 2 stays null.
	classicGame->Startup(2, false);
	Globals* first = VorkLib::GetGlobalData(0);
	Globals* second = VorkLib::GetGlobalData(1);
	ASSERT_NE(first, nullptr);
	ASSERT_NE(second, nullptr);
	EXPECT_NE(first, second);
	EXPECT_EQ(VorkLib::GetGlobalData(2), nullptr);
	EXPECT_EQ(first->mainZone != second->mainZone, true);
	for (const Globals* block : {first, second}) {
		EXPECT_EQ(block->gameMode, 3) << "identified from the variant row";
		// With two players that makes 2 + 3 = 5. The argument at index 2 is the instance's own
		// number, checked after the loop as "0" and "1".
		EXPECT_EQ(block->argCount, 5) << "local instances see numPlayers + 3 arguments";
		EXPECT_EQ(block->heapSizeMB, 2);
		EXPECT_EQ(block->precache, 1);
		EXPECT_EQ(block->wipeDone, 1);
		EXPECT_EQ(block->forwardMove[1], 50);
		EXPECT_EQ(block->angleTurn[2], 320);
		EXPECT_EQ(block->key_up, K_UPARROW);
		EXPECT_STREQ(block->chatMacros[1], "I'm ready to kick butt!");
		// Entry 0 of the music table has no name, so numbering starts at 1. Names from several
		// places in the table are compared here and in the fresh-block test, so an entry added or
		// lost before them shows up.
		EXPECT_STREQ(block->music[29].name, "intro");
		EXPECT_STREQ(block->music[67].name, "dm2int");
		EXPECT_EQ(block->music[0].name, nullptr);
		// The table holds addresses of settings. If a block were filled by copying another one
		// byte for byte, these would still point into the other instance.
		EXPECT_EQ(block->defaults[0].location, &block->mouseSensitivity) << "defaults point into their own block";
	}
	EXPECT_STREQ(first->argValues[2], "0");
	EXPECT_STREQ(second->argValues[2], "1");

	// Written through the first block only; the second must keep its own defaults, which shows
	// that the two share no storage for these fields.
	first->key_fire = K_SPACE;
	first->prndIndex = 77;
	EXPECT_EQ(second->key_fire, K_RCTRL);
	EXPECT_EQ(second->prndIndex, 0);

	// both must finish starting before a frame counts
	EXPECT_FALSE(classicGame->Frame(0, &gameSwitch->GetUserCmdMgr()));
	EXPECT_TRUE(classicGame->Frame(1, &gameSwitch->GetUserCmdMgr()));
	EXPECT_EQ(first->currentTime, 1);
	EXPECT_EQ(second->currentTime, 1);
	classicGame->Shutdown();
	EXPECT_EQ(VorkLib::GetGlobalData(0), nullptr);
	EXPECT_EQ(VorkLib::GetGlobalData(1), nullptr);
}

TEST_F(InstanceTest, AFreshBlockHasTheStartingValuesBeforeStartUp) {
	// The instance sets up the block that g refers to, so it has to stay in scope for all the
	// checks. Start-up has not run, which is why the game mode is still undetermined here but 3 in
	// the test above.
	kuTestInstance instance(0, false);
	EXPECT_EQ(g->gameMode, GM_INDETERMINED);
	EXPECT_EQ(g->wipeGameState, GS_DEMOSCREEN);
	EXPECT_EQ(g->oldGameState, -1);
	EXPECT_EQ(g->wipeActive, 0);
	EXPECT_EQ(g->currentTime, 0);
	EXPECT_EQ(g->numDefaults, NUM_DEFAULTS);
	EXPECT_EQ(g->forwardMove[0], 25);
	EXPECT_EQ(g->sideMove[0], 24);
	EXPECT_EQ(g->sideMove[1], 40);
	EXPECT_EQ(g->angleTurn[0], 640);
	EXPECT_EQ(g->angleTurn[1], 1280);
	EXPECT_STREQ(g->music[1].name, "e1m1");
	EXPECT_STREQ(g->music[28].name, "inter");
	EXPECT_STREQ(g->music[66].name, "dm2ttl");
}

TEST_F(InstanceTest, ChoosingAnotherVariantRestartsOnItsRow) {
	WriteGameData();
	// Kept in a variable because its lump count is needed again for the directory check below.
	const kuWadWriter second = kuWadWriter::StartupData();
	harness.WriteBaseFile("wads/VORK2.WAD", second.Bytes());
	harness.WriteBaseFile("wads/ZENTARIS.WAD", kuWadWriter("PWAD").AddLump("MAP01", "x").Bytes());
	harness.SwitchTo(CLASSIC_GAME_1);
	harness.Frames(2);
	EXPECT_EQ(VorkLib::GetGlobalData(0)->gameMode, 3);
	VorkLib::skipToNew = true;
	// Row 4 of the variant table uses the second game's base file and has an add-on, so both files
	// written above are needed. The change is only marked here; the next frame restarts on it.
	VorkLib::SetCurrentExpansion(4);
	harness.Frame();
	// The block is fetched again because a restart replaces the instance, and a pointer taken
	// before it must not be used.
	const Globals* block = VorkLib::GetGlobalData(0);
	EXPECT_EQ(block->gameMode, 2);
	EXPECT_EQ(block->gameMission, 4);
	// Byte 4 of a WAD header is the lowest byte of its little-endian lump count, which is the
	// whole count for a file this small. The add-on contributes one lump, MAP01.
	EXPECT_EQ(W_NumLumps(), (int)second.Bytes()[4] + 1) << "base file and add-on";
	EXPECT_FALSE(VorkLib::expansionDirty);
	EXPECT_FALSE(VorkLib::skipToNew) << "a pending new game is taken right after start-up";
	EXPECT_EQ(harness.Prints().find("VORK Classic error"), std::string::npos);
}

TEST_F(InstanceTest, AnErrorDuringStartUpIsReportedOnceAndTheEngineSwitchesBack) {
	const int screens = gameSwitch->GetClassicScreenCount();
	harness.SwitchTo(CLASSIC_GAME_1);  // no data files at all
	harness.Frame();
	EXPECT_EQ(Count(harness.Prints(), "VORK Classic error: W_InitMultipleFiles: no files found\n"), 1);
	EXPECT_EQ(VorkLib::GetPlayer(), -1);
	harness.Frames(3);  // later entries do nothing until the switch has shut the game down
	EXPECT_EQ(Count(harness.Prints(), "VORK Classic error"), 1);
	EXPECT_EQ(gameSwitch->GetCurrentGame(), MAIN_GAME);
	EXPECT_EQ(VorkLib::GetGlobalData(0), nullptr);
	EXPECT_EQ(gameSwitch->GetClassicScreenCount(), screens);

	// the host can start again once the data exists
	WriteGameData();
	// The error from the first attempt is still in the captured output and would make the last
	// check fail.
	harness.ClearPrints();
	harness.SwitchTo(CLASSIC_GAME_1);
	harness.Frames(3);
	// Of the three frames the first starts the instance and shows nothing, which leaves two
	// screens.
	EXPECT_EQ(gameSwitch->GetClassicScreenCount(), screens + 2);
	EXPECT_EQ(harness.Prints().find("VORK Classic error"), std::string::npos);
}

TEST_F(InstanceTest, AnErrorDuringAFrameUnwindsToTheHost) {
	// a data file without a palette: the first display after start-up fails to find it
	harness.WriteBaseFile("wads/VORK.WAD", kuWadWriter::StartupData(false).Bytes());
	const int screens = gameSwitch->GetClassicScreenCount();
	harness.SwitchTo(CLASSIC_GAME_1);
	// Start-up succeeds in the first frame because it does not need the palette; the second frame
	// is the first to display and fails there.
	harness.Frames(2);
	EXPECT_EQ(Count(harness.Prints(), "VORK Classic error: W_GetNumForName: PLAYPAL not found!\n"), 1);
	EXPECT_EQ(VorkLib::GetPlayer(), -1);
	EXPECT_EQ(gameSwitch->GetClassicScreenCount(), screens) << "a failed frame shows no screen";
	// The error only requests the way back. This further frame carries out the switch and removes
	// the block.
	harness.Frame();
	EXPECT_EQ(gameSwitch->GetCurrentGame(), MAIN_GAME);
	EXPECT_EQ(VorkLib::GetGlobalData(0), nullptr);

	// a palette lump too short for 256 colours is refused, not read past
	harness.ClearPrints();
	// "short" is 5 bytes long, while 256 colours of three bytes each need 768.
	harness.WriteBaseFile("wads/VORK.WAD", kuWadWriter::StartupData(false).AddLump("PLAYPAL", "short").Bytes());
	harness.SwitchTo(CLASSIC_GAME_1);
	harness.Frames(3);
	EXPECT_EQ(Count(harness.Prints(), "VORK Classic error: D_Display: PLAYPAL holds 5 bytes"), 1);
	EXPECT_EQ(gameSwitch->GetCurrentGame(), MAIN_GAME);
}

TEST_F(InstanceTest, KeyForwardingNeedsAnInstanceAndStopsAfterAnError) {
	EXPECT_FALSE(gameSwitch->ProcessKeyEvent(K_ENTER, true)) << "no classic game is current";
	// The engine records the key state even though no classic game took the event, so a false
	// return does not mean the key was lost.
	EXPECT_TRUE(kuKeyInput::IsDown(K_ENTER));
	classicGame->PostKeyEvent(K_ENTER, true);  // no instance block: nothing happens

	WriteGameData();
	harness.SwitchTo(CLASSIC_GAME_1);
	harness.Frames(2);
	// JOY2 is translated according to this flag: to "=" during play and to backspace while a menu
	// is open. It is set by hand so that both cases can be checked.
	VorkLib::GetGlobalData(0)->menuActive = 0;  // the main menu opens at start-up
	EXPECT_TRUE(gameSwitch->ProcessKeyEvent(K_JOY2, true));
	EXPECT_EQ(VorkLib::GetGlobalData(0)->events[0].data1, K_EQUALS);
	VorkLib::GetGlobalData(0)->menuActive = 1;
	gameSwitch->ProcessKeyEvent(K_JOY2, false);
	EXPECT_EQ(VorkLib::GetGlobalData(0)->events[1].data1, K_BACKSPACE) << "JOY2 goes back while a menu is open";
	EXPECT_EQ(VorkLib::GetPlayer(), -1);

	// after a reported error no key reaches the instance
	I_RunEntry([] { I_Error("test failure"); });
	EXPECT_EQ(Count(harness.Prints(), "VORK Classic error: test failure\n"), 1);
	// Guards against a missing block so that the assertion below reports it instead of this line
	// crashing.
	const int head = VorkLib::GetGlobalData(0) ? VorkLib::GetGlobalData(0)->eventHead : -1;
	gameSwitch->ProcessKeyEvent(K_A, true);
	ASSERT_NE(VorkLib::GetGlobalData(0), nullptr);
	EXPECT_EQ(VorkLib::GetGlobalData(0)->eventHead, head);
}

// Stands in for a console command that fails inside an instance. The player is selected inside the
// entry, which deselects it again when the error unwinds. I_Error formats its arguments, giving
// "the command fails".
void ClassicTestCommand(const kuCmdArgs& args) {
	I_RunEntry([] {
		VorkLib::SetPlayer(0);
		I_Error("%s fails", "the command");
	});
}

// The console's way to the two classic games, the same request the front end's start screen makes.
TEST_F(InstanceTest, PlayClassicAsksForEitherClassicGameAndRefusesOtherArguments) {
	WriteGameData();
	WriteGameData("wads/VORK2.WAD");
	// Covers a missing, an extra and a non-numeric argument and numbers on both sides of the
	// range. "12" would pass if only the first character were looked at.
	for (const char* line : {"playClassic", "playClassic 0", "playClassic 3", "playClassic 1 2", "playClassic one",
	                         "playClassic 12", "playClassic -1"}) {
		harness.ClearPrints();
		cmdSystem->ExecuteCommandText(line);
		// Runs a frame so that a request accepted by mistake would have taken effect before the
		// current game is checked.
		harness.Frame();
		EXPECT_NE(harness.Prints().find("usage: playClassic <1|2>\n"), std::string::npos) << line;
		EXPECT_EQ(gameSwitch->GetCurrentGame(), MAIN_GAME) << line;
	}
	const struct {
		const char* line;
		currentGame_t game;
	} switches[] = {{"playClassic 1", CLASSIC_GAME_1}, {"playClassic 2", CLASSIC_GAME_2}};
	for (const auto& s : switches) {
		harness.ClearPrints();
		cmdSystem->ExecuteCommandText(s.line);
		EXPECT_EQ(gameSwitch->GetCurrentGame(), MAIN_GAME) << "the switch waits for the frame: " << s.line;
		harness.Frames(2);
		EXPECT_EQ(gameSwitch->GetCurrentGame(), s.game) << s.line;
		EXPECT_EQ(gameSwitch->GetEngineHz(), 35) << s.line;
		EXPECT_NE(VorkLib::GetGlobalData(0), nullptr) << s.line;
		EXPECT_EQ(harness.Prints().find("VORK Classic error"), std::string::npos) << harness.Prints();
		// Back to the main game before the next round, which expects to start from there.
		harness.SwitchTo(MAIN_GAME);
		harness.Frame();
		EXPECT_EQ(VorkLib::GetGlobalData(0), nullptr) << s.line;
	}
}

TEST_F(InstanceTest, AnErrorInAConsoleCommandIsReportedAndTheCommandSystemCarriesOn) {
	WriteGameData();
	harness.SwitchTo(CLASSIC_GAME_1);
	harness.Frames(2);
	// Created after the start-up frames and before the failing command, so that it is in place to
	// record the dialog the error opens.
	kuTestDialogs dialogs;
	cmdSystem->AddCommand("classicTestFail", ClassicTestCommand, CMD_SYSTEM, "fails on purpose");
	cmdSystem->ExecuteCommandText("classicTestFail\n");
	cmdSystem->RemoveCommand("classicTestFail");
	EXPECT_EQ(Count(harness.Prints(), "VORK Classic error: the command fails\n"), 1);
	EXPECT_EQ(dialogs.Queue(), "GDM_DISCONNECTED \"VORK Classic error: the command fails\"")
	    << "the message shows in a dialog over the main game";
	// the classic game is gone: the cheat commands change nothing and the command system carries on
	cmdSystem->ExecuteCommandText("kuqd\nkuclip\n");
	EXPECT_EQ(Count(harness.Prints(), "VORK Classic error"), 1);
	EXPECT_EQ(VorkLib::GetPlayer(), -1);
	harness.Frame();
	EXPECT_EQ(gameSwitch->GetCurrentGame(), MAIN_GAME);
	EXPECT_EQ(VorkLib::GetGlobalData(0), nullptr);
}

TEST_F(InstanceTest, SoundStartUpNeedsTheEnginesContext) {
	// The error is reported inside the call, which then returns normally; nothing unwinds into the
	// test.
	I_InitSoundHardware(96, 0);  // no OpenAL context is current
	EXPECT_EQ(Count(harness.Prints(), "VORK Classic error: I_InitSoundHardware: no current sound context\n"), 1);
	classicGame->Shutdown();  // clears the reported error, as the switch back would
	harness.ClearPrints();

	ASSERT_TRUE(harness.OpenSound());
	EXPECT_EQ(harness.Prints().find("VORK Classic error"), std::string::npos);
	harness.CloseSound();
}

TEST_F(InstanceTest, NetworkStartAndArgumentLists) {
	kuList<kuStr> addresses;
	addresses.Append("10.0.0.1");
	addresses.Append("10.0.0.2");
	addresses.Append("10.0.0.3");
	VorkLib::Interface.SetMultiplayerPlayers(0, 3, 1, addresses);
	// Five fixed arguments and three addresses. The machine's own address, at index 1 of the list,
	// comes first, and the others follow in list order.
	ASSERT_EQ(mpArgc[0], 8);
	const char* expected[] = {"vorklauncher", "-dup", "1", "-net", "1", "10.0.0.2", "10.0.0.1", "10.0.0.3"};
	for (int i = 0; i < 8; i++) {
		EXPECT_STREQ(mpArgVPtr[0][i], expected[i]);
	}
	// a node outside the address list is refused
	VorkLib::Interface.SetMultiplayerPlayers(1, 3, 5, addresses);
	EXPECT_EQ(mpArgc[1], 0);

	WriteGameData();
	// Capturing has to begin before Startup for the argument line to be caught, and it ends before
	// the checks.
	testing::internal::CaptureStdout();
	classicGame->SelectGame(0);
	classicGame->Startup(3, true);
	const bool first = classicGame->Frame(5, &gameSwitch->GetUserCmdMgr());
	const bool second = classicGame->Frame(6, &gameSwitch->GetUserCmdMgr());
	// The same tic number again: the call still returns true but runs no tic, so it prints the
	// skip message and the instance's time stays at 6.
	const bool repeated = classicGame->Frame(6, &gameSwitch->GetUserCmdMgr());
	const std::string out = testing::internal::GetCapturedStdout();
	EXPECT_EQ(VorkLib::Interface.GetNumPlayers(), 1) << "a network game runs one instance";
	EXPECT_NE(out.find("Starting mulitplayer game, argv =  vorklauncher -dup 1 -net 1 10.0.0.2"), std::string::npos);
	EXPECT_FALSE(first);
	EXPECT_TRUE(second);
	EXPECT_TRUE(repeated);
	EXPECT_NE(out.find("Skipping this frame becase it's not time to run a tic yet.\n"), std::string::npos);
	EXPECT_EQ(VorkLib::GetGlobalData(0)->currentTime, 6);
	classicGame->Shutdown();
	// This flag is global and would otherwise carry over into later tests of the same process.
	globalNetworking = false;
}

TEST(VorkLibTest, RemapAndNodeMaps) {
	// Fills the table that RemapControl reads, so it has to come first.
	VorkLib::InitControlRemap();
	// Pairs of input key and expected result. The last entries must come back unchanged, among
	// them -1 and 5000, which lie outside any key table.
	const int remapped[][2] = {{K_JOY1, K_ENTER},
	                           {K_JOY2, K_EQUALS},
	                           {K_JOY3, K_TAB},
	                           {K_JOY4, K_MINUS},
	                           {K_JOY9, K_ESCAPE},
	                           {K_JOY_STICK1_UP, K_UPARROW},
	                           {K_JOY_DPAD_UP, K_UPARROW},
	                           {K_JOY_STICK1_DOWN, K_DOWNARROW},
	                           {K_JOY_DPAD_LEFT, K_LEFTARROW},
	                           {K_JOY_STICK1_RIGHT, K_RIGHTARROW},
	                           {K_JOY5, K_JOY5},
	                           {K_A, K_A},
	                           {K_MOUSE1, K_MOUSE1},
	                           {-1, -1},
	                           {5000, 5000}};
	for (const auto& r : remapped) {
		EXPECT_EQ(VorkLib::RemapControl(r[0]), r[1]) << r[0];
	}

	// The node maps depend on the instance's own player number, so from here on a block is needed.
	kuTestInstance instance(0, false);
	for (int console = 0; console < MAXPLAYERS; console++) {
		g->consolePlayer = console;
		for (int node = 0; node < MAXPLAYERS; node++) {
			// The two maps must undo each other for every choice of own player, or a packet would
			// be credited to the wrong one.
			EXPECT_EQ(VorkLib::PlayerIndexToRemoteNode(VorkLib::RemoteNodeToPlayerIndex(node)), node);
			int source, dest;
			VorkLib::GetSourceDest(VorkLib::BuildSourceDest(node), &source, &dest);
			// Seen from itself, a machine is node 0, so the source comes out as 0 whatever the
			// destination. With console 2, node 0 maps to player 2 and player 2 maps back to node
			// 0.
			EXPECT_EQ(source, VorkLib::PlayerIndexToRemoteNode(console));
		}
		EXPECT_EQ(VorkLib::RemoteNodeToPlayerIndex(0), console) << "node 0 is this machine";
	}
}

TEST(VorkLibTest, ConsoleVariablesOfTheGlue) {
	const struct {
		const char* name;
		const char* value;
		bool archived;
	} vars[] = {{"s_volume_sound", "8", true},
	            {"s_volume_midi", "8", true},
	            {"m_show_messages", "1", true},
	            {"m_inDemoMode", "1", false}};
	// a game started by an earlier test of this process clears the demo flag: back to its declared value
	cmdSystem->ExecuteCommandText("reset m_inDemoMode");
	for (const auto& v : vars) {
		const kuCVar* cvar = cvarSystem->Find(v.name);
		ASSERT_NE(cvar, nullptr) << v.name;
		EXPECT_STREQ(cvar->GetString(), v.value);
		EXPECT_EQ((cvar->GetFlags() & CVAR_ARCHIVE) != 0, v.archived) << v.name;
	}
	cvarSystem->SetCVarString("s_volume_sound", "99");
	EXPECT_EQ(cvarSystem->GetCVarInteger("s_volume_sound"), 15) << "volumes stay within 0 .. 15";
	// Puts the declared value back, because the variable outlives this test.
	cvarSystem->SetCVarString("s_volume_sound", "8");
}

TEST(VorkLibTest, VariantTableAndMapTitles) {
	const struct {
		const char* const* names;
		int titles;
		int nulls;
		const char* prefix;
	} tables[] = {{VorkLib::Vork_MapNames, 36, 4, "E1M1: "}, {VorkLib::Vork2_MapNames, 32, 0, "1: "},
	              {VorkLib::KRX_MapNames, 32, 0, "1: "},     {VorkLib::Kest_MapNames, 32, 0, "1: "},
	              {VorkLib::Zent_MapNames, 21, 3, "1: "},    {VorkLib::Solta_MapNames, 9, 3, "1: "}};
	for (int row = 0; row < NUM_EXPANSIONS; row++) {
		const ExpansionRecord& e = VorkLib::App_Expansion_Data_Local[row];
		EXPECT_EQ(e.gameMission, row);
		EXPECT_EQ(e.mapNames, tables[row].names);
		// Type 1 marks the variants that load an add-on on top of a base file; the others must
		// have none.
		EXPECT_EQ(e.addonWad != nullptr, e.type == 1);
		for (int i = 0; i < tables[row].titles; i++) {
			ASSERT_NE(tables[row].names[i], nullptr);
		}
		for (int i = 0; i < tables[row].nulls; i++) {
			EXPECT_EQ(tables[row].names[tables[row].titles + i], nullptr);
		}
		EXPECT_EQ(strncmp(tables[row].names[0], tables[row].prefix, strlen(tables[row].prefix)), 0);
	}
	// Four episodes of nine maps: E4M9 is at 3 * 9 + 8 = 35, the last title before the nulls.
	EXPECT_EQ(strncmp(VorkLib::Vork_MapNames[35], "E4M9: ", 6), 0);
	EXPECT_EQ(strncmp(VorkLib::Vork2_MapNames[31], "32: ", 4), 0);
}

}  // namespace
