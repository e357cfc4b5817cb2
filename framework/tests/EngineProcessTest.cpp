// Runs the engine program itself: start-up and shut-down lines, the "+" lines
// of the command line against the configuration files, the log file, the
// recoverable and the fatal error, what every linked folder registers, a game
// saved, listed and loaded from the console with its poses, the shipped demo played and timed,
// the shipped maps loaded and restarted, and collision models drawn in outline.

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "framework/CommonLocal.h"
#include "framework/files/File.h"
#include "framework/files/File_SaveGame.h"
#include "kulib/hashing/MD5.h"
#include "sys/tests/VirtualDisplay.h"
#include "tests/support/ProgramRun.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TestPaths.h"

namespace {

using EngineRun = kuProgramRun;

// The engine opens its window on a virtual display of the suite's own.
kuVirtualDisplay display;

class EngineProcessTest : public ::testing::Test {
protected:
	static void SetUpTestSuite() { display.Start(); }
	static void TearDownTestSuite() { display.Stop(); }
	std::string dir;

	void SetUp() override {
		dir = kuMakeTempFolder("vork3-engine-");
		ASSERT_FALSE(dir.empty());
		mkdir((dir + "/data").c_str(), 0700);
		mkdir((dir + "/data/vork3").c_str(), 0700);
		mkdir(SaveBase().c_str(), 0700);
	}
	void TearDown() override {
		const std::string cmd = "rm -rf '" + dir + "'";
		(void)system(cmd.c_str());
	}

	// Where the engine's save path puts the base game's files.
	std::string SaveBase() const { return dir + "/data/vork3/base"; }

	void WriteSaved(const std::string& name, const std::string& text) {
		std::ofstream(SaveBase() + "/" + name) << text;
	}

	// A map of one empty area with a player start, under maps/game.
	void WriteStartMap(const std::string& name) {
		mkdir((SaveBase() + "/maps").c_str(), 0700);
		mkdir((SaveBase() + "/maps/game").c_str(), 0700);
		WriteSaved("maps/game/" + name + ".map",
		           "{\n\"classname\" \"worldspawn\"\n}\n{\n\"classname\" \"info_player_start\"\n\"origin\" "
		           "\"0 0 0\"\n}\n");
		WriteSaved("maps/game/" + name + ".proc", "mapProcFile003\nmodel { \"_area0\" 0 }\n");
	}

	// The engine with its lock and saves inside the test's folder, standard input empty.
	EngineRun Engine(const std::vector<std::string>& args) {
		return Spawn(kuTestEngineExe(), kuUndrawnEngineArgs(args));
	}

	// The engine with a counting game: mode, number of frames, then the command line.
	EngineRun Host(const std::vector<std::string>& args) { return Spawn(kuTestEngineHost(), args); }

	// Standard input from the file, or empty.
	EngineRun Spawn(const char* exe, const std::vector<std::string>& args, const std::string& input = "/dev/null") {
		return kuRunProgram(dir, exe, args, input);
	}
};

// A 640 x 480 screenshot as the engine writes it: 24-bit, rows bottom first, blue green red.
class kuScreenshot {
public:
	explicit kuScreenshot(const std::string& bytes) : tga(bytes) {}
	bool Whole() const { return tga.size() == 18u + WIDTH * HEIGHT * 3 && static_cast<unsigned char>(tga[16]) == 24; }
	// The brightest channel of the pixel y rows down from the top.
	int Brightness(int x, int y) const {
		const unsigned char* p = Pixel(x, y);
		return std::max({p[0], p[1], p[2]});
	}
	// Of a rectangle from the top left: the brightness that 5 in 100 of its pixels reach, so that the surface's
	// light decides, not one texel.
	int BrightPart(int x0, int y0, int x1, int y1) const {
		std::vector<int> values;
		for (int y = y0; y < y1; y++) {
			for (int x = x0; x < x1; x++) {
				values.push_back(Brightness(x, y));
			}
		}
		std::sort(values.begin(), values.end());
		return values[values.size() * 95 / 100];
	}
	size_t Colours() const {
		std::set<uint32_t> seen;
		for (int y = 0; y < HEIGHT; y++) {
			for (int x = 0; x < WIDTH; x++) {
				const unsigned char* p = Pixel(x, y);
				seen.insert(p[0] | p[1] << 8 | p[2] << 16);
			}
		}
		return seen.size();
	}
	static const int WIDTH = 640, HEIGHT = 480;

private:
	const unsigned char* Pixel(int x, int y) const {
		return reinterpret_cast<const unsigned char*>(tga.data()) + 18 + ((HEIGHT - 1 - y) * WIDTH + x) * 3;
	}
	std::string tga;
};

const char* const shutdownLines =
    "session->GetSaveGameManager().CancelToTerminate();\n"
    "soundSystem->StopAllSounds();\n"
    "Stop();\n"
    "CleanupShell();\n"
    "delete loadGUI;\n"
    "delete renderWorld;\n"
    "delete soundWorld;\n"
    "delete menuSoundWorld;\n"
    "session->ShutdownSoundRelatedSystems();\n"
    "session->Shutdown();\n"
    "game->Leaderboards_Shutdown();\n"
    "uiManager->Shutdown();\n"
    "soundSystem->Shutdown();\n"
    "usercmdGen->Shutdown();\n"
    "eventLoop->Shutdown();\n"
    "declManager->Shutdown();\n"
    "renderSystem->Shutdown();\n"
    "kuRenderSystem::Shutdown()\n"
    // the window and its context close inside the render system's shut-down
    "Shutting down OpenGL subsystem\n"
    "...wglMakeCurrent( NULL, NULL ): success\n"
    "...deleting GL context: success\n"
    "...destroying window\n"
    "...shutting down QGL\n"
    "...unloading OpenGL DLL\n"
    "commonDialog.Shutdown();\n"
    "UnloadGameDLL();\n"
    "------------ Game Shutdown -----------\n"
    "Shutdown event system\n"
    "--------------------------------------\n"
    "saveFile.Clear( true );\n"
    "stringsFile.Clear( true );\n"
    "CloseLogFile();\n"
    "fileSystem->Shutdown( false );\n"
    "Sys_Shutdown();\n"
    "console->Shutdown();\n"
    "kuKeyInput::Shutdown();\n"
    "cvarSystem->Shutdown();\n"
    "cmdSystem->Shutdown();\n"
    "ClearWarnings( GAME_NAME \" shutdown\" );\n"
    "warningCaption.Clear();\n"
    "errorList.Clear();\n"
    "kuLib::ShutDown();\n";

TEST_F(EngineProcessTest, QuitRunsStartUpAndEveryShutDownStepOnceAndSucceeds) {
	const EngineRun run = Engine({"+quit"});
	EXPECT_EQ(run.status, 0) << run.err;
	const size_t complete = run.out.find("--- Common Initialization Complete ---\n");
	ASSERT_NE(complete, std::string::npos) << run.out;
	EXPECT_NE(run.out.find("PELDRIX 1.1400 linux-x64"), std::string::npos);
	EXPECT_LT(run.out.find("execing default.cfg"), complete);
	// the linked game starts inside the engine's start-up
	const size_t game = run.out.find(
	    "--------- Initializing Game ----------\n"
	    "gamename: baseVORK-1\n"
	    "gamedate: ");
	ASSERT_NE(game, std::string::npos) << run.out;
	const size_t gameDone = run.out.find("game initialized.\n--------------------------------------\n", game);
	EXPECT_LT(gameDone, complete);
	// the shut-down lines close the output, in order, each once
	const size_t steps = run.out.find(shutdownLines);
	ASSERT_NE(steps, std::string::npos) << run.out;
	EXPECT_EQ(steps + strlen(shutdownLines), run.out.size()) << run.out;
	EXPECT_GT(steps, complete);
}

TEST_F(EngineProcessTest, WithoutASoundDeviceTheRunWarnsOnceAndSucceeds) {
	// no such OpenAL output: the device cannot open, as on a machine without audio
	const EngineRun run = kuRunProgram(dir, kuTestEngineExe(), kuUndrawnEngineArgs({"+wait", "100", "+quit"}),
	                                   "/dev/null", {"ALSOFT_DRIVERS=no-such-output"});
	EXPECT_EQ(run.status, 0) << run.err;
	// once when it happens, once more in the start-up's list of warnings, never again as the device is retried
	const std::string warning = "WARNING: kuSoundHardware_OpenAL::Init: alcOpenDevice() failed\n";
	const size_t first = run.out.find(warning);
	const size_t summary = run.out.find("------------- Warnings ---------------\n");
	ASSERT_NE(first, std::string::npos) << run.out;
	ASSERT_NE(summary, std::string::npos) << run.out;
	EXPECT_LT(first, summary);
	const size_t listed = run.out.find(warning, first + 1);
	EXPECT_GT(listed, summary);
	EXPECT_EQ(run.out.find(warning, listed + 1), std::string::npos) << run.out;
	EXPECT_NE(run.out.find("kuLib::ShutDown();\n"), std::string::npos);
}

TEST_F(EngineProcessTest, LogFileHoldsTheRunFromItsOpeningLine) {
	const EngineRun run = Engine({"+set", "logFile", "1", "+set", "logFileName", "", "+echo", "marker_line", "+quit"});
	EXPECT_EQ(run.status, 0) << run.err;
	const std::string log = kuReadWholeFile(SaveBase() + "/vconsole.log");
	EXPECT_EQ(log.rfind("log file 'vconsole.log' opened on ", 0), 0u) << log;
	EXPECT_NE(log.find("--- Common Initialization Complete ---\n"), std::string::npos) << log;
	EXPECT_NE(log.find("marker_line"), std::string::npos) << log;
}

TEST_F(EngineProcessTest, LogFileThatCannotBeOpenedWarnsAndTheRunGoesOn) {
	// a folder where the log file should be
	mkdir((SaveBase() + "/blocked.log").c_str(), 0700);
	const EngineRun run = Engine({"+set", "logFile", "2", "+set", "logFileName", "blocked.log", "+quit"});
	EXPECT_EQ(run.status, 0) << run.err;
	EXPECT_NE(run.out.find("WARNING: failed to open log file 'blocked.log'"), std::string::npos) << run.out;
	EXPECT_NE(run.out.find("--- Common Initialization Complete ---"), std::string::npos);
}

// The command line sets the variable before the configuration files and again after them, so they cannot
// override it; the tick rate is latched from the final value.
TEST_F(EngineProcessTest, CommandLineSetsWinOverConfigurationFiles) {
	WriteSaved("autoexec.cfg", "set com_engineHz 30\necho autoexec ran\n");
	const EngineRun run = Engine({"+set", "com_engineHz", "120", "+com_engineHz", "+quit"});
	EXPECT_EQ(run.status, 0) << run.err;
	EXPECT_NE(run.out.find("autoexec ran"), std::string::npos) << run.out;
	EXPECT_NE(run.out.find("\"com_engineHz\" is:\"120\""), std::string::npos) << run.out;
}

// More words than one command line's arguments hold: every line still runs, the last one too. The quit comes
// typed on standard input, after the command line's lines, so a lost line cannot keep the program running.
TEST_F(EngineProcessTest, ACommandLineOfManyWordsRunsItsLastLine) {
	std::vector<std::string> args;
	for (int i = 0; i < 24; i++) {
		args.insert(args.end(), {"+set", "long_line_" + std::to_string(i), std::to_string(i)});
	}
	args.insert(args.end(), {"+echo", "the", "last", "line", "ran"});
	const std::string typed = dir + "/typed";
	std::ofstream(typed) << "quit\n";
	const EngineRun run = Spawn(kuTestEngineExe(), kuUndrawnEngineArgs(args), typed);
	EXPECT_EQ(run.status, 0) << run.err;
	EXPECT_NE(run.out.find("the last line ran"), std::string::npos) << run.out;
}

TEST_F(EngineProcessTest, SafeLineSkipsTheUserConfigurationOnly) {
	WriteSaved("V3QVZConfig.cfg", "echo user config ran\n");
	WriteSaved("autoexec.cfg", "echo autoexec ran\n");
	struct Case {
		std::vector<std::string> args;
		bool userConfig;
	};
	const Case cases[] = {
	    {{"+quit"}, true},
	    {{"+SAFE", "+quit"}, false},
	    {{"+cvar_restart", "+quit"}, false},
	    {{"+set", "g_demoMode", "1", "+quit"}, false},
	};
	for (const Case& c : cases) {
		const EngineRun run = Engine(c.args);
		EXPECT_EQ(run.status, 0) << c.args[0];
		EXPECT_EQ(run.out.find("user config ran") != std::string::npos, c.userConfig) << c.args[0] << run.out;
		EXPECT_NE(run.out.find("autoexec ran"), std::string::npos) << c.args[0];
		// the safe line itself never runs as a command
		EXPECT_EQ(run.out.find("Unknown command"), std::string::npos) << c.args[0] << run.out;
	}
}

TEST_F(EngineProcessTest, EveryFrameDrawsTheConsolesTextAndAScreenshotShowsIt) {
	// the same start twice, the frame-rate lines off and on: the front end the program opens on is the same in both
	std::string shots[2];
	for (int showFPS = 0; showFPS < 2; showFPS++) {
		const std::string name = "frame" + std::to_string(showFPS) + ".tga";
		const EngineRun run =
		    Engine({"+set", "r_fullscreen", "0", "+set", "r_windowWidth", "640", "+set", "r_windowHeight", "480",
		            "+set", "com_showFPS", std::to_string(showFPS), "+wait", "5", "+screenshot", name, "+quit"});
		EXPECT_EQ(run.status, 0) << run.err;
		EXPECT_NE(run.out.find("Wrote " + name + "\n"), std::string::npos) << run.out;
		shots[showFPS] = kuReadWholeFile(SaveBase() + "/" + name);
		ASSERT_EQ(shots[showFPS].size(), 18u + 640 * 480 * 3);
		EXPECT_EQ((unsigned char)shots[showFPS][16], 24);
	}
	// the frame-rate lines are written light down the top right, and change nothing else; rows are stored bottom
	// first
	int topRight = 0, left = 0, bottom = 0;
	for (int y = 0; y < 480; y++) {
		for (int x = 0; x < 640; x++) {
			const size_t at = 18 + (y * 640 + x) * 3;
			const unsigned char* p = reinterpret_cast<const unsigned char*>(shots[1].data()) + at;
			const bool changed = shots[0].compare(at, 3, shots[1], at, 3) != 0;
			const bool light = p[0] > 128 && p[1] > 128 && p[2] > 128;
			// the front end's pointer, in the top left corner, comes up with the first mouse motion the window
			// takes, which under load may come after the screenshot of one start and before that of the other
			const bool pointer = x < 40 && y >= 480 - 40;
			topRight += changed && light && x >= 320 && y >= 240;
			left += changed && x < 320 && !pointer;
			bottom += changed && y < 120;
		}
	}
	EXPECT_GT(topRight, 200);
	EXPECT_EQ(left, 0);
	EXPECT_EQ(bottom, 0);
}

// As a player would try it: the shipped demo of the sample rooms plays on screen.
TEST_F(EngineProcessTest, TheShippedDemoShowsTheRooms) {
	const std::vector<std::string> window = {"+set", "r_fullscreen",   "0",  "+set", "r_windowWidth", "640",
	                                         "+set", "r_windowHeight", "480"};
	std::vector<std::string> play = window;
	play.insert(play.end(), {"+playDemo", "rooms", "+wait", "20", "+screenshot", "demo.tga", "+quit"});
	const EngineRun shown = Engine(play);
	EXPECT_EQ(shown.status, 0) << shown.err;
	EXPECT_EQ(shown.out.find("couldn't open demos/rooms.demo"), std::string::npos) << shown.out;
	EXPECT_EQ(shown.out.find("ERROR"), std::string::npos) << shown.out;
	const std::string tga = kuReadWholeFile(SaveBase() + "/demo.tga");
	ASSERT_EQ(tga.size(), 18u + 640 * 480 * 3) << shown.out;
	// the camera looks down the row of rooms: lit tiles below and above, lit brick walls to either side, dark only
	// in the grout between them
	auto lit = [&](int x0, int y0) {
		int count = 0;
		for (int y = y0; y < y0 + 40; y++) {
			for (int x = x0; x < x0 + 40; x++) {
				const unsigned char* p = reinterpret_cast<const unsigned char*>(tga.data()) + 18 + (y * 640 + x) * 3;
				count += p[0] > 64 || p[1] > 64 || p[2] > 64;
			}
		}
		return count;
	};
	EXPECT_GT(lit(300, 10), 800) << "floor";
	EXPECT_GT(lit(300, 430), 800) << "ceiling";
	EXPECT_GT(lit(10, 220), 800) << "left wall";
	EXPECT_GT(lit(590, 220), 800) << "right wall";
	EXPECT_GT(kuScreenshot(tga).Colours(), 5000u);
}

// Timed, the shipped demo reports its rate and quits by itself. Nothing here reads pixels, so the small window
// will do: the warm-up pass draws a frame for each record of the demo.
TEST_F(EngineProcessTest, TheShippedDemoTimedReportsItsRateAndQuits) {
	const EngineRun run = Engine({"+timeDemoQuit", "rooms"});
	EXPECT_EQ(run.status, 0) << run.err;
	const size_t rate = run.out.find(" frames rendered in ");
	ASSERT_NE(rate, std::string::npos) << run.out;
	EXPECT_NE(run.out.find(" fps\n", rate), std::string::npos) << run.out;
	EXPECT_GT(std::atoi(run.out.c_str() + run.out.rfind('\n', rate) + 1), 1) << run.out;
	EXPECT_NE(run.out.find("kuLib::ShutDown();\n", rate), std::string::npos) << "it quits by itself";
}

TEST_F(EngineProcessTest, RecoverableErrorLeavesTheEngineRunning) {
	const EngineRun run = Engine({"+set", "developer", "1", "+error", "+echo", "still running", "+quit"});
	EXPECT_EQ(run.status, 0) << run.err;
	const size_t error = run.out.find("********************\nERROR: Testing drop error\n********************\n");
	ASSERT_NE(error, std::string::npos) << run.out;
	EXPECT_GT(run.out.find("still running"), error);
	EXPECT_NE(run.out.find("kuLib::ShutDown();\n"), std::string::npos);
}

TEST_F(EngineProcessTest, MapCommandChangesTheMapInALaterFrameAndAMissingMapIsRecoverable) {
	mkdir((SaveBase() + "/maps").c_str(), 0700);
	mkdir((SaveBase() + "/maps/game").c_str(), 0700);
	// the game spawns the map's world from its first entity, and the session's user at the start
	WriteSaved("maps/game/box.map",
	           "// a map\n{\n\"classname\" \"worldspawn\"\n}\n{\n\"classname\" \"info_player_start\"\n\"origin\" "
	           "\"0 0 0\"\n}\n");
	WriteSaved("maps/game/box.proc", "mapProcFile003\nmodel { \"_area0\" 0 }\n");
	const EngineRun run = Engine({"+map", "game/box", "+wait", "5", "+echo", "after the map", "+quit"});
	EXPECT_EQ(run.status, 0) << run.err;
	const size_t change = run.out.find("--------- Execute Map Change ---------\nMap: game/box\n");
	ASSERT_NE(change, std::string::npos) << run.out;
	const size_t loaded = run.out.find(" msec to load game/box\n");
	ASSERT_NE(loaded, std::string::npos) << run.out;
	EXPECT_LT(change, loaded);
	EXPECT_LT(loaded, run.out.find("after the map"));

	const EngineRun missing = Engine({"+map", "game/none", "+wait", "5", "+echo", "still running", "+quit"});
	EXPECT_EQ(missing.status, 0) << missing.err;
	const size_t error = missing.out.find("ERROR: couldn't load maps/game/none.map\n");
	ASSERT_NE(error, std::string::npos) << missing.out;
	EXPECT_GT(missing.out.find("still running"), error);
}

TEST_F(EngineProcessTest, AMapWalksTheSessionFromTheTitleIntoTheGameAndLeavingReturnsToIdle) {
	mkdir((SaveBase() + "/maps").c_str(), 0700);
	mkdir((SaveBase() + "/maps/game").c_str(), 0700);
	WriteSaved("maps/game/walk.map",
	           "{\n\"classname\" \"worldspawn\"\n}\n{\n\"classname\" \"info_player_start\"\n\"origin\" \"0 0 0\"\n}\n");
	WriteSaved("maps/game/walk.proc", "mapProcFile003\nmodel { \"_area0\" 0 }\n");
	const EngineRun run =
	    Engine({"+set", "net_verbose", "1", "+map", "game/walk", "+wait", "5", "+disconnect", "+wait", "3", "+quit"});
	EXPECT_EQ(run.status, 0) << run.err;
	const char* steps[] = {"STATE_PRESS_START to STATE_IDLE",
	                       "STATE_IDLE to STATE_CREATE_AND_MOVE_TO_PARTY_LOBBY",
	                       "STATE_CREATE_AND_MOVE_TO_PARTY_LOBBY to STATE_PARTY_LOBBY_HOST",
	                       "STATE_PARTY_LOBBY_HOST to STATE_CREATE_AND_MOVE_TO_GAME_LOBBY",
	                       "STATE_CREATE_AND_MOVE_TO_GAME_LOBBY to STATE_GAME_LOBBY_HOST",
	                       "STATE_GAME_LOBBY_HOST to STATE_LOADING",
	                       "STATE_LOADING to STATE_INGAME",
	                       "STATE_INGAME to STATE_IDLE"};
	size_t at = 0;
	for (const char* step : steps) {
		const size_t found = run.out.find(std::string("NET: SetState: State changing from ") + step + "\n", at);
		ASSERT_NE(found, std::string::npos) << step << "\n" << run.out;
		at = found;
	}
}

TEST_F(EngineProcessTest, FatalErrorEndsTheProgramAsAFailureWithoutShutDownSteps) {
	const EngineRun run = Engine({"+set", "developer", "1", "+error", "fatal", "+quit"});
	EXPECT_NE(run.status, 0);
	EXPECT_NE(run.err.find("Testing fatal error"), std::string::npos) << run.err;
	EXPECT_EQ(run.out.find("kuLib::ShutDown();"), std::string::npos) << run.out;
}

// What a folder registers exists only when its objects are linked in; one name from each folder that has any.
TEST_F(EngineProcessTest, ListingsShowCommandsAndVariablesOfEveryLinkedFolder) {
	const EngineRun run = Engine({"+listCmds", "+listCvars", "+quit"});
	EXPECT_EQ(run.status, 0) << run.err;
	for (const char* name : {"testStrId", "showStringMemory", "listCvars", "quit", "exit", "error"}) {
		EXPECT_NE(run.out.find(std::string("  ") + name + " "), std::string::npos) << "command " << name;
	}
	for (const char* name : {"lang_maskLocalizedStrings", "com_smp", "com_journal", "logFile", "timescale",
	                         "sys_cpustring", "s_volume_sound", "fs_savepath"}) {
		EXPECT_NE(run.out.find(name), std::string::npos) << "variable " << name;
	}
}

// The program answers its diagnostic and build commands; none of them is unknown any more. ("printMemInfo" is tried
// in its own test: it appends to a report in the installation's folder.)
TEST_F(EngineProcessTest, DiagnosticAndBuildCommandsAnswer) {
	const EngineRun run = Engine({"+startBuild", "+finishBuild", "+writePrecache", "+writePrecache", "precached",
	                              "+disconnect", "+outputHistogram", "+clearHistogram", "+quit"});
	EXPECT_EQ(run.status, 0) << run.err;
	for (const char* line : {"USAGE: writePrecache <execFile>\n", "memory file writes by size:\n"}) {
		EXPECT_NE(run.out.find(line), std::string::npos) << line << " in:\n" << run.out;
	}
	EXPECT_EQ(run.out.find("Unknown command"), std::string::npos) << run.out;
	EXPECT_TRUE(std::ifstream(SaveBase() + "/precached.cfg").good()) << "written under the save path";
}

// The frame lets the mouse go while the console is open and takes it back once it is closed.
TEST_F(EngineProcessTest, TheFrameReleasesTheMouseWhileTheConsoleIsOpen) {
	const EngineRun run = Host({"mouse", "6", "+set", "com_smp", "0"});
	EXPECT_EQ(run.status, 0) << run.err;
	const std::string expected = "console 1 released 1\nconsole 0 released 0\n";
	EXPECT_NE(run.out.find(expected + expected + expected), std::string::npos) << run.out;
}

// Lines typed during a recorded run come back, with nothing typed, when the journal is replayed.
TEST_F(EngineProcessTest, JournaledRunReplaysItsTypedLines) {
	const std::string typed = dir + "/typed.txt";
	std::ofstream(typed) << "echo journaled_line\nquit\n";
	const EngineRun recorded = Spawn(kuTestEngineExe(), kuUndrawnEngineArgs({"+set", "com_journal", "1"}), typed);
	EXPECT_EQ(recorded.status, 0) << recorded.err;
	EXPECT_NE(recorded.out.find("Journaling events\n"), std::string::npos) << recorded.out;
	EXPECT_NE(recorded.out.find("journaled_line"), std::string::npos);

	const EngineRun replayed = Engine({"+set", "com_journal", "2"});
	EXPECT_EQ(replayed.status, 0) << replayed.err;
	EXPECT_NE(replayed.out.find("Replaying journaled events\n"), std::string::npos) << replayed.out;
	EXPECT_NE(replayed.out.find("journaled_line"), std::string::npos) << replayed.out;
	EXPECT_NE(replayed.out.find("kuLib::ShutDown();\n"), std::string::npos) << "the replayed quit";
}

// The lines of out from the first that begins with from up to the one that begins with to.
std::string LinesBetween(const std::string& out, const std::string& from, const std::string& to) {
	const size_t start = out.find(from);
	if (start == std::string::npos) {
		return "<no " + from + ">";
	}
	const size_t end = out.find(to, start);
	return out.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

// Configuration files read during a recorded start go to "journaldata.dat"; the replay reads them from there, not
// from the disk, so a changed file on disk changes nothing: the replay prints the same lines and ends with the same
// console variables. A configuration file missing while recording stays missing in the replay.
TEST_F(EngineProcessTest, JournaledStartReplaysItsConfigurationFiles) {
	WriteSaved("autoexec.cfg", "set journal_probe recorded\nset journal_second \"two words\"\n");
	const std::string typed = dir + "/typed.txt";
	std::ofstream(typed) << "echo probe_start\nlistCvars journal_*\nlistCvars com_*\nexec missing_one\n"
	                        "echo probe_end\nquit\n";
	const EngineRun recorded =
	    Spawn(kuTestEngineExe(), kuUndrawnEngineArgs({"+set", "com_journal", "1", "+set", "developer", "1"}), typed);
	ASSERT_EQ(recorded.status, 0) << recorded.err;
	EXPECT_NE(recorded.out.find("Writing autoexec.cfg to journal file.\n"), std::string::npos) << recorded.out;

	WriteSaved("autoexec.cfg", "set journal_probe changed_on_disk\n");
	WriteSaved("missing_one.cfg", "set journal_probe should_not_run\n");
	const EngineRun replayed = Engine({"+set", "com_journal", "2", "+set", "developer", "1"});
	ASSERT_EQ(replayed.status, 0) << replayed.err;
	EXPECT_NE(replayed.out.find("Loading autoexec.cfg from journal file.\n"), std::string::npos) << replayed.out;

	// typed lines are echoed by the terminal as they are read, and only the journal's own lines name it
	auto printed = [](const std::string& out) {
		std::string lines;
		for (size_t at = 0; at < out.size();) {
			size_t end = out.find('\n', at);
			end = end == std::string::npos ? out.size() : end + 1;
			const std::string line = out.substr(at, end - at);
			if (line[0] != ']' && line.find("journal file.") == std::string::npos) {
				lines += line;
			}
			at = end;
		}
		return lines;
	};
	const std::string before = LinesBetween(printed(recorded.out), "probe_start \n", "probe_end \n");
	const std::string after = LinesBetween(printed(replayed.out), "probe_start \n", "probe_end \n");
	EXPECT_NE(before.find("recorded"), std::string::npos) << before;
	EXPECT_NE(before.find("two words"), std::string::npos) << before;
	EXPECT_NE(before.find("couldn't exec missing_one"), std::string::npos) << before;
	// com_journal itself is the one variable the two runs set differently
	auto withoutJournalLevel = [](std::string text) {
		const size_t at = text.find("com_journal ");
		if (at != std::string::npos) {
			text.erase(at, text.find('\n', at) - at);
		}
		return text;
	};
	EXPECT_EQ(withoutJournalLevel(after), withoutJournalLevel(before));
	auto execLines = [](const std::string& out) {
		std::string lines;
		for (size_t at = out.find("exec"); at != std::string::npos; at = out.find("exec", at + 1)) {
			const size_t begin = out.rfind('\n', at) + 1;
			const size_t end = out.find('\n', at);
			lines += out.substr(begin, end - begin) + "\n";
			at = end;
		}
		return lines;
	};
	EXPECT_EQ(execLines(printed(replayed.out)), execLines(printed(recorded.out)));
}

// Game times of tick n at 120 Hz: floor(n * 1000 / 120).
std::string TicksFrom(int first, int count) {
	std::string out;
	for (int n = first; n < first + count; n++) {
		out += "tick " + std::to_string(n * 1000 / 120) + "\n";
	}
	return out;
}

// One tick a frame (com_fixedTic), so the sequence does not hang on the clock.
TEST_F(EngineProcessTest, TicksCarryTheEngineRateOnTheGameThreadOrInline) {
	for (const char* smp : {"0", "1"}) {
		const EngineRun run =
		    Host({"ticks", "20", "+set", "com_engineHz", "120", "+set", "com_fixedTic", "1", "+set", "com_smp", smp});
		EXPECT_EQ(run.status, 0) << run.err;
		// twenty frames and the one after them, one tick each
		EXPECT_NE(run.out.find(TicksFrom(1, 21) + "last game frame 21\n"), std::string::npos)
		    << "com_smp " << smp << "\n"
		    << run.out;
	}
}

// Prints and warnings of a tick reach the console in the order they were made, whichever thread ran the tick.
TEST_F(EngineProcessTest, TickPrintsAndWarningsReachTheConsoleInOrder) {
	for (const char* smp : {"0", "1"}) {
		const EngineRun run = Host({"prints", "5", "+set", "com_fixedTic", "1", "+set", "com_smp", smp});
		EXPECT_EQ(run.status, 0) << run.err;
		size_t at = 0;
		for (int tick = 1; tick <= 5; tick++) {
			for (const std::string& line : {"tick print " + std::to_string(tick) + "\n",
			                                "WARNING: tick warning " + std::to_string(tick) + "\n"}) {
				const size_t found = run.out.find(line, at);
				ASSERT_NE(found, std::string::npos) << "com_smp " << smp << ": " << line << "in:\n" << run.out;
				at = found + line.size();
			}
		}
	}
}

TEST_F(EngineProcessTest, ErrorOnTheGameThreadIsHandledOnTheMainThread) {
	for (const char* smp : {"0", "1"}) {
		const EngineRun run = Host({"fail", "10", "+set", "com_fixedTic", "1", "+set", "com_smp", smp});
		EXPECT_EQ(run.status, 0) << run.err;
		const size_t error = run.out.find("ERROR: trouble in tick 3\n");
		ASSERT_NE(error, std::string::npos) << "com_smp " << smp << "\n" << run.out;
		EXPECT_NE(run.out.find("left the map after frame 4, error state 0\n", error), std::string::npos) << run.out;
		// three ticks ran; the engine runs on paused, without a map, and shuts down in order
		EXPECT_NE(run.out.find("tick 50\nlast game frame"), std::string::npos) << run.out;
		EXPECT_EQ(run.out.find("tick 66"), std::string::npos) << run.out;
		EXPECT_NE(run.out.find("kuLib::ShutDown();\n"), std::string::npos);
	}
}

// A binding made on the command line reaches the configuration file in a later frame and is back at the next start.
TEST_F(EngineProcessTest, ABindingIsWrittenToTheConfigurationAndRestoredAtTheNextStart) {
	const EngineRun bound = Host({"ticks", "3", "+bind", "f9", "echo", "restored_binding"});
	EXPECT_EQ(bound.status, 0) << bound.err;
	const std::string config = kuReadWholeFile(SaveBase() + "/V3QVZConfig.cfg");
	EXPECT_NE(config.find("bind \"F9\" \"echo restored_binding\"\r\n"), std::string::npos) << config;
	EXPECT_EQ(config.rfind("unbindall\r\n", 0), 0u) << config;

	// the first run's host has no game, so this run is the game's first start, which runs the default bindings
	// once over every key; the configuration's binding is what is asked here, so that run is taken as done
	const EngineRun next = Engine({"+set", "g_xp_bind_run_once", "1", "+bind", "f9", "+quit"});
	EXPECT_EQ(next.status, 0) << next.err;
	EXPECT_NE(next.out.find("\"f9\" = \"echo restored_binding\""), std::string::npos) << next.out;
}

// A setting changed in the very frame that quits is kept too, and is back at the next start.
TEST_F(EngineProcessTest, ASettingMadeJustBeforeQuittingIsKept) {
	const EngineRun set = Engine({"+seta", "com_showFPS", "1", "+quit"});
	EXPECT_EQ(set.status, 0) << set.err;
	const std::string config = kuReadWholeFile(SaveBase() + "/V3QVZConfig.cfg");
	EXPECT_NE(config.find("set com_showFPS \"1\""), std::string::npos) << config;

	const EngineRun next = Engine({"+com_showFPS", "+quit"});
	EXPECT_NE(next.out.find("\"com_showFPS\" is:\"1\""), std::string::npos) << next.out;
}

// The game time of the first tick printed (g_frametime) after at, or -1.
int FirstTickTimeAfter(const std::string& out, size_t at) {
	const size_t tick = out.find("\ngame ", at);
	return tick == std::string::npos ? -1 : atoi(out.c_str() + tick + 6);
}

// The game time of the last tick printed before at, or -1.
int LastTickTimeBefore(const std::string& out, size_t at) {
	const size_t tick = out.rfind("\ngame ", at);
	return tick == std::string::npos ? -1 : atoi(out.c_str() + tick + 6);
}

// A player on the box map saves from the console; the save is listed, and loading it, later in the same run or
// at the next start, brings the game back to the time it was saved at.
TEST_F(EngineProcessTest, ASaveFromTheConsoleIsListedAndLoadsBackAtItsGameTime) {
	WriteStartMap("box");
	// one tick a frame, each printing the game time; the saving message, which pauses the game for a second
	// at least, goes at once, as these frames take far less
	const std::vector<std::string> ticking = {"+set", "com_fixedTic",          "1", "+set", "g_frametime", "1",
	                                          "+set", "dialog_saveClearLevel", "0"};
	std::vector<std::string> args = ticking;
	for (const char* word : {"+map", "game/box", "+wait", "30", "+saveGame", "box", "+wait", "30",
	                         "+testSavegameEnumerate", "+loadGame", "box", "+wait", "10", "+quit"}) {
		args.emplace_back(word);
	}
	const EngineRun played = Engine(args);
	EXPECT_EQ(played.status, 0) << played.err;
	const std::string& out = played.out;
	const size_t saved = out.find("\nSaved: box\n");
	ASSERT_NE(saved, std::string::npos) << out;
	const int savedAt = LastTickTimeBefore(out, saved);
	const int nextTick = FirstTickTimeAfter(out, saved);
	ASSERT_GT(savedAt, 0) << out;
	ASSERT_GT(nextTick, savedAt) << out;

	// the map's own autosave and ours, with the map they were made on
	const size_t listed = out.find("Savegames found: 2\n", saved);
	ASSERT_NE(listed, std::string::npos) << out;
	const size_t entry = out.find("\tbox - ", listed);
	ASSERT_NE(entry, std::string::npos) << out;
	EXPECT_NE(out.find("OK", entry), std::string::npos);
	EXPECT_NE(out.find("Map: game/box\n", entry), std::string::npos) << out.substr(entry);
	EXPECT_GT(LastTickTimeBefore(out, listed), nextTick) << out.substr(saved);

	// the load changes to the saved map, and its first tick follows the saved time as the one after the save did
	const size_t loaded = out.find("Map: game/box\n", listed + 1);
	ASSERT_NE(loaded, std::string::npos) << out;
	EXPECT_EQ(FirstTickTimeAfter(out, loaded), nextTick) << out.substr(loaded);
	EXPECT_EQ(out.find("Attempted to load an invalid savegame"), std::string::npos) << out;

	// a new start finds the save and loads it the same way
	std::vector<std::string> again = ticking;
	for (const char* word : {"+wait", "5", "+testSavegameEnumerate", "+loadGame", "box", "+wait", "10", "+quit"}) {
		again.emplace_back(word);
	}
	const EngineRun restarted = Engine(again);
	EXPECT_EQ(restarted.status, 0) << restarted.err;
	EXPECT_NE(restarted.out.find("Savegames found: 2\n"), std::string::npos) << restarted.out;
	const size_t reloaded = restarted.out.find("Map: game/box\n");
	ASSERT_NE(reloaded, std::string::npos) << restarted.out;
	EXPECT_EQ(FirstTickTimeAfter(restarted.out, reloaded), nextTick) << restarted.out.substr(reloaded);
}

// Where each copy of text is in out, in order.
std::vector<size_t> Occurrences(const std::string& out, const std::string& text) {
	std::vector<size_t> at;
	for (size_t i = out.find(text); i != std::string::npos; i = out.find(text, i + text.size())) {
		at.push_back(i);
	}
	return at;
}

// The warning and error lines of out, with what they say.
std::string WarningAndErrorLines(const std::string& out) {
	std::string lines;
	for (const char* mark : {"WARNING", "ERROR"}) {
		for (size_t at : Occurrences(out, mark)) {
			const size_t begin = out.rfind('\n', at) + 1;
			lines += out.substr(begin, out.find('\n', at) - begin) + "\n";
		}
	}
	return lines;
}

// As a new player would: the shipped box map from the command line loads with no error or warning of its own, and
// the restart offered in a single-player game loads it again. The game's own restart command needs a running
// server: in single player it says so, and on the shipped multiplayer map it restarts the map in place.
TEST_F(EngineProcessTest, TheShippedBoxMapLoadsAndARestartReloadsIt) {
	// restartMap appends its devmap after everything already buffered, so the quit is appended after it (vstr)
	const EngineRun run =
	    Engine({"+set", "g_demoMode", "1", "+set", "quitLater", "wait 60; quit", "+map", "game/testbox", "+wait", "60",
	            "+serverMapRestart", "+restartMap", "+vstr", "quitLater"});
	EXPECT_EQ(run.status, 0) << run.err;
	const std::string& out = run.out;
	const std::vector<size_t> changes = Occurrences(out, "--------- Execute Map Change ---------\nMap: game/testbox\n");
	ASSERT_EQ(changes.size(), 2u) << out;
	// each load, in full: the game's map init with the map's entities and the player, then the engine's end
	std::string spawnedLine[2];
	for (int i = 0; i < 2; i++) {
		SCOPED_TRACE(i == 0 ? "the first load" : "the reload");
		const size_t end = i == 0 ? changes[1] : out.size();
		const std::string load = out.substr(changes[i], end - changes[i]);
		const size_t init = load.find("----------- Game Map Init ------------\n");
		// the map's script compiles while its world entity spawns, with its compile stats
		const size_t spawning = load.find("Spawning entities\n", init);
		const size_t player = load.find("SpawnPlayer: 0\n", spawning);
		const size_t loaded = load.find(" msec to load game/testbox\n", player);
		ASSERT_NE(init, std::string::npos) << load;
		ASSERT_NE(spawning, std::string::npos) << load;
		ASSERT_NE(player, std::string::npos) << load;
		ASSERT_NE(loaded, std::string::npos) << load;
		const size_t count = load.rfind('\n', load.find(" entities spawned, ", spawning)) + 1;
		spawnedLine[i] = load.substr(count, load.find('\n', count) - count);
		EXPECT_EQ(spawnedLine[i].rfind("...", 0), 0u) << spawnedLine[i];
		EXPECT_NE(spawnedLine[i].find(" entities spawned, "), std::string::npos) << spawnedLine[i];
		EXPECT_EQ(kuWarningLinesOfTheRun(load.substr(init, loaded - init)), "") << "the game's load of the map";
	}
	EXPECT_EQ(spawnedLine[1], spawnedLine[0]) << "the same entities again";
	EXPECT_NE(out.find("--------- Game Map Shutdown ----------\n", changes[0]), std::string::npos);
	const size_t refused = out.find("server is not running - use spawnServer\n");
	EXPECT_NE(refused, std::string::npos) << out;
	EXPECT_LT(refused, changes[1]);
	// nothing anywhere about the map or its files, and no error at all
	const std::string problems = WarningAndErrorLines(out);
	EXPECT_EQ(problems.find("testbox"), std::string::npos) << problems;
	EXPECT_EQ(problems.find("maps/"), std::string::npos) << problems;
	EXPECT_EQ(problems.find("ERROR"), std::string::npos) << problems;

	const EngineRun server =
	    Engine({"+netmap", "game/mp/testdm", "+wait", "60", "+serverMapRestart", "+wait", "60", "+quit"});
	EXPECT_EQ(server.status, 0) << server.err;
	const size_t loaded = server.out.find(" msec to load game/mp/testdm\n");
	ASSERT_NE(loaded, std::string::npos) << server.out;
	// the map's script is compiled again between the two lines
	// (the players go to the spectators first, which prints its line between the two)
	const size_t restart = server.out.find("----------- Game Map Restart ------------\n", loaded);
	ASSERT_NE(restart, std::string::npos) << server.out;
	EXPECT_NE(server.out.find("\nSpawning entities\n", restart), std::string::npos) << server.out.substr(restart);
	EXPECT_NE(server.out.find(" entities spawned, 0 inhibited\n", restart), std::string::npos) << server.out;
	EXPECT_NE(server.out.find("==== Processing events ====\n--------------------------------------\n", restart),
	          std::string::npos)
	    << server.out.substr(restart);
	EXPECT_EQ(Occurrences(server.out, "--------- Execute Map Change ---------\n").size(), 1u) << "restarted in place";
	EXPECT_EQ(WarningAndErrorLines(server.out).find("ERROR"), std::string::npos) << WarningAndErrorLines(server.out);
}

// The position "where" prints in the next line after marker, or "" when none follows.
std::string PrintedPositionAfter(const std::string& out, const std::string& marker) {
	const size_t at = out.find("\n" + marker + " \n");
	if (at == std::string::npos) {
		return "";
	}
	const size_t open = out.find("\n(", at + 1);
	const size_t close = open == std::string::npos ? std::string::npos : out.find(')', open);
	return close == std::string::npos ? "" : out.substr(open + 1, close - open);
}

// Keys pressed during a load are dropped when it ends; a line typed at the terminal meanwhile was already echoed
// as taken and still runs. The lines are typed once the load has begun (when the load is over first, the test is
// skipped: it did not reach the case).
TEST_F(EngineProcessTest, ALineTypedWhileAMapLoadsRunsAfterTheLoad) {
	const std::string fifo = dir + "/typed";
	ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
	// held open for writing first, so the engine's open of its standard input does not wait
	const int typing = open(fifo.c_str(), O_RDWR | O_CLOEXEC);
	ASSERT_GE(typing, 0);
	const pid_t pid = kuStartProgram(dir, kuTestEngineExe(), kuUndrawnEngineArgs({"+map", "game/testbox"}), fifo);
	ASSERT_GT(pid, 0);
	auto out = [&] { return kuReadWholeFile(dir + "/engine.out"); };
	int status = -1;
	auto ended = [&] { return waitpid(pid, &status, WNOHANG) == pid; };
	// bounds only a broken build reaches, on the wall's clock: counting the sleeps alone leaves out the reads
	const auto loadEnd = std::chrono::steady_clock::now() + std::chrono::minutes(4);
	while (std::chrono::steady_clock::now() < loadEnd && out().find("Map: game/testbox\n") == std::string::npos) {
		usleep(20 * 1000);
	}
	const bool duringTheLoad = out().find(" msec to load game/testbox\n") == std::string::npos;
	const std::string lines = "echo typed_during_the_load\nquit\n";
	EXPECT_EQ(write(typing, lines.data(), lines.size()), static_cast<ssize_t>(lines.size()));
	bool quit = false;
	const auto quitEnd = std::chrono::steady_clock::now() + std::chrono::minutes(4);
	while (!(quit = ended()) && std::chrono::steady_clock::now() < quitEnd) {
		usleep(20 * 1000);
	}
	if (!quit) {
		kill(pid, SIGKILL);
		kuWaitProgram(pid);
	}
	close(typing);
	const std::string text = out();
	ASSERT_TRUE(quit) << "the typed quit was lost:\n" << text;
	EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << text;
	const size_t loaded = text.find(" msec to load game/testbox\n");
	ASSERT_NE(loaded, std::string::npos) << text;
	EXPECT_NE(text.find("\ntyped_during_the_load \n", loaded), std::string::npos) << text;
	if (!duringTheLoad) {
		GTEST_SKIP() << "the load ended before the lines were typed";
	}
}

// As a new player would: on the shipped box map a save brings back the player's pose and the crate, which has
// fallen and come to rest away from where the map puts it. No command prints an entity's origin, so the crate's
// is read by teleporting the player there, without clipping so that nothing pushes it, and asking where it is.
TEST_F(EngineProcessTest, ALoadOnTheBoxMapBringsBackThePosesOfTheSave) {
	const std::vector<std::string> ticking = {"+set", "com_fixedTic",          "1", "+set", "g_frametime", "1",
	                                          "+set", "dialog_saveClearLevel", "0"};
	std::vector<std::string> args = ticking;
	for (const char* word :
	     {"+map",      "game/testbox", "+wait",       "5",      "+noclip",       "+setviewpos",  "200",
	      "30",        "-60.25",       "+wait",       "1",      "+echo",         "saved_player", "+where",
	      "+saveGame", "pose",         "+wait",       "1",      "+teleport",     "pickup_crate", "+wait",
	      "1",         "+echo",        "saved_crate", "+where", "+setviewpos",   "300",          "-40",
	      "-20.25",    "+wait",        "10",          "+echo",  "moved_player",  "+where",       "+loadGame",
	      "pose",      "+wait",        "10",          "+echo",  "loaded_player", "+where",       "+quit"}) {
		args.emplace_back(word);
	}
	const EngineRun run = Engine(args);
	EXPECT_EQ(run.status, 0) << run.err;
	const std::string& out = run.out;
	ASSERT_NE(out.find("\nSaved: pose\n"), std::string::npos) << out;
	EXPECT_EQ(out.find("Attempted to load an invalid savegame"), std::string::npos) << out;
	// setviewpos puts the eye half a unit above the height asked for, a quarter of it the teleport's lift, and the
	// first one the player where it rests on the floor, so that a load, which leaves no-clip off, does not move it;
	// the view is at the head's nodal point, 3 ahead of it
	EXPECT_EQ(PrintedPositionAfter(out, "saved_player"), "(203 30 -59.75)") << out;
	EXPECT_EQ(PrintedPositionAfter(out, "moved_player"), "(303 -40 -19.75)") << out;
	EXPECT_EQ(PrintedPositionAfter(out, "loaded_player"), "(203 30 -59.75)") << out;

	// the crate comes to rest on the floor off its spawn place; a crate spawned afresh by the load would still be
	// falling from there when probed
	const std::string crate = PrintedPositionAfter(out, "saved_crate");
	ASSERT_NE(crate, "") << out;
	EXPECT_NE(crate.rfind("(24 0 ", 0), 0u) << crate;

	// a new start loads the save: the player where it was saved, the crate at rest where it lay
	std::vector<std::string> again = ticking;
	for (const char* word : {"+loadGame", "pose", "+wait", "10", "+echo", "loaded_player", "+where", "+teleport",
	                         "pickup_crate", "+wait", "1", "+echo", "loaded_crate", "+where", "+quit"}) {
		again.emplace_back(word);
	}
	const EngineRun restarted = Engine(again);
	EXPECT_EQ(restarted.status, 0) << restarted.err;
	EXPECT_EQ(PrintedPositionAfter(restarted.out, "loaded_player"), "(203 30 -59.75)") << restarted.out;
	EXPECT_EQ(PrintedPositionAfter(restarted.out, "loaded_crate"), crate) << restarted.out;
}

const std::vector<std::string> smallWindow = {"+set", "r_fullscreen",   "0",   "+set", "r_windowWidth", "640",
                                              "+set", "r_windowHeight", "480", "+set", "net_port",      "-1"};

// As a new player would try them: each shipped map from the command line shows its lit rooms from the player
// start, tiles and bricks in many colours, the floor bright below the light and dimmer far from it, and the run
// warns of nothing but the missing audio device. (Any port will do: another engine on this machine may hold the
// usual one.)
struct shippedMap_t {
	const char* command;
	const char* map;
	const char* eye;
};

// One case a map, each a first start in a folder of its own, with nothing saved from another.
class ShippedMapProcessTest : public EngineProcessTest, public testing::WithParamInterface<shippedMap_t> {};

TEST_P(ShippedMapProcessTest, EachShippedMapShowsItsLitRoomsFromThePlayerStartAndWarnsOfNothingElse) {
	const shippedMap_t& c = GetParam();
	std::vector<std::string> args = smallWindow;
	// a view about 90 degrees wide (106, the field of view being whole degrees, across a wide screen)
	args.insert(args.end(), {"+set", "pm_normalviewheight", c.eye, "+set", "g_fov", "106"});
	// the floor is read where the raised gun and its lit clip screen would stand
	args.insert(args.end(), {"+set", "ui_showGun", "0"});
	args.insert(args.end(), {c.command, c.map, "+wait", "60", "+screenshot", "view.tga", "+quit"});
	const EngineRun run = kuRunProgram(dir, kuTestEngineExe(), args, "/dev/null", {"ALSOFT_DRIVERS=no-such-output"});
	EXPECT_EQ(run.status, 0) << run.err;
	EXPECT_NE(run.out.find(std::string(" msec to load ") + c.map + "\n"), std::string::npos) << run.out;
	EXPECT_EQ(kuWarningLinesOfTheRun(run.out), "");
	const kuScreenshot shot(kuReadWholeFile(SaveBase() + "/view.tga"));
	ASSERT_TRUE(shot.Whole()) << run.out;
	EXPECT_GT(shot.Colours(), 5000u) << "a lit, textured view, not flat fills";
	// the floor ahead below the light, and the floor further on near the far wall, right of where the
	// multiplayer map's far flag stands
	const int belowLight = shot.BrightPart(240, 380, 400, 420);
	const int further = shot.BrightPart(290, 312, 400, 328);
	EXPECT_GT(belowLight, 120);
	EXPECT_GT(belowLight * 4, further * 5) << belowLight << " against " << further;
}

// the player drops onto the box maps' floor 32 below their starts: the eye is raised to stay 68 above the start;
// the rooms have no collision model, so the player stays at its start
INSTANTIATE_TEST_SUITE_P(Maps, ShippedMapProcessTest,
                         testing::Values(shippedMap_t{"+map", "game/testbox", "99.75"},
                                         shippedMap_t{"+netmap", "game/mp/testdm", "99.75"},
                                         shippedMap_t{"+map", "game/rooms", "68"}),
                         [](const testing::TestParamInfo<shippedMap_t>& info) {
	                         const std::string map = info.param.map;
	                         return map.substr(map.rfind('/') + 1);
                         });

// As a new user would try it: on a map of the shipped box with a crate before the player start, switching on
// g_showCollisionModels draws the crate's clip model in outline (red, cm_drawColor) where it stands below the view,
// and the screenshot taken with it on differs from the one taken before, with it off, only there.
TEST_F(EngineProcessTest, CollisionModelsNearTheViewAreDrawnInOutlineWhenAskedFor) {
	mkdir((SaveBase() + "/maps").c_str(), 0700);
	mkdir((SaveBase() + "/maps/game").c_str(), 0700);
	for (const char* ext : {".proc", ".script"}) {
		WriteSaved(std::string("maps/game/crate") + ext, kuReadWholeFile(std::string("base/maps/game/testbox") + ext));
	}
	// the player starts at (64 0 -96) looking along x; the crate is a box clip model from its "size"
	WriteSaved("maps/game/crate.map", kuReadWholeFile("base/maps/game/testbox.map") +
	                                      "{\n\"classname\" \"target_null\"\n\"name\" \"crate\"\n\"origin\" \"150 0 "
	                                      "-96\"\n\"size\" \"32 32 32\"\n}\n");
	std::vector<std::string> args = smallWindow;
	// the eye 68 above the start, as the player drops 32 onto the floor, and a view 90 degrees wide
	// the view without the weapon in hand, which moves between the two shots
	args.insert(args.end(),
	            {"+set", "pm_normalviewheight", "99.75", "+set", "g_fov", "106", "+set", "ui_showGun", "0"});
	// not "+set", which the start-up runs before everything else
	args.insert(args.end(), {"+map", "game/crate", "+wait", "60", "+screenshot", "off.tga", "+g_showCollisionModels",
	                         "1", "+wait", "5", "+screenshot", "on.tga", "+quit"});
	const EngineRun run = kuRunProgram(dir, kuTestEngineExe(), args, "/dev/null", {"ALSOFT_DRIVERS=no-such-output"});
	EXPECT_EQ(run.status, 0) << run.err;
	EXPECT_NE(run.out.find(" msec to load game/crate\n"), std::string::npos) << run.out;
	const std::string off = kuReadWholeFile(SaveBase() + "/off.tga"), on = kuReadWholeFile(SaveBase() + "/on.tga");
	ASSERT_TRUE(kuScreenshot(off).Whole()) << run.out;
	ASSERT_TRUE(kuScreenshot(on).Whole()) << run.out;
	int changed = 0, redder = 0, elsewhere = 0;
	for (int y = 0; y < kuScreenshot::HEIGHT; y++) {
		for (int x = 0; x < kuScreenshot::WIDTH; x++) {
			const size_t at = 18 + ((kuScreenshot::HEIGHT - 1 - y) * kuScreenshot::WIDTH + x) * 3;
			const unsigned char* a = reinterpret_cast<const unsigned char*>(off.data()) + at;
			const unsigned char* b = reinterpret_cast<const unsigned char*>(on.data()) + at;
			if (a[0] == b[0] && a[1] == b[1] && a[2] == b[2]) {
				continue;
			}
			changed++;
			// blue green red: more red against the other two than before
			redder += b[2] - std::max(b[0], b[1]) > a[2] - std::max(a[0], a[1]);
			// the crate stands below the eye, in the middle third across
			elsewhere +=
			    y < kuScreenshot::HEIGHT / 2 || x < kuScreenshot::WIDTH / 3 || x >= kuScreenshot::WIDTH * 2 / 3;
		}
	}
	EXPECT_GT(changed, 200) << "the outlines are drawn";
	EXPECT_GT(redder * 10, changed * 9) << redder << " of " << changed;
	EXPECT_EQ(elsewhere, 0);
}

// Installed for many users, the program's folder is read-only: a copy of it, program and game folder, runs a map
// and takes a screenshot with every file it writes under the user's save path, the copy left as it was.
TEST_F(EngineProcessTest, ARunFromAReadOnlyCopyOfTheInstallFolderWritesOnlyUnderTheSavePath) {
	const std::string install = dir + "/install";
	const std::string copy = "mkdir '" + install + "' && cp -a base '" + install + "/base' && cp '" +
	                         std::string(kuTestEngineExe()) + "' '" + install + "/vork3' && chmod -R a-w '" + install +
	                         "'";
	ASSERT_EQ(system(copy.c_str()), 0);
	// what is there, with sizes and change times; run as root the modes alone would not stop a write
	const std::string listing = "cd '" + install + "' && find . -printf '%p %s %C@\\n' | sort > '" + dir + "/";
	ASSERT_EQ(system((listing + "before.txt'").c_str()), 0);

	std::vector<std::string> args = {"+set", "fs_basepath", install};
	args.insert(args.end(), smallWindow.begin(), smallWindow.end());
	args.insert(args.end(),
	            {"+map", "game/testbox", "+wait", "30", "+screenshot", "shot.tga", "+printMemInfo", "+quit"});
	const EngineRun run =
	    kuRunProgram(dir, (install + "/vork3").c_str(), args, "/dev/null", {"ALSOFT_DRIVERS=no-such-output"});
	ASSERT_EQ(system((listing + "after.txt'").c_str()), 0);
	(void)system(("chmod -R u+w '" + install + "'").c_str());  // so the test's folder can go

	EXPECT_EQ(run.status, 0) << run.err;
	EXPECT_NE(run.out.find(" msec to load game/testbox\n"), std::string::npos) << run.out;
	EXPECT_EQ(kuWarningLinesOfTheRun(run.out), "");
	EXPECT_EQ(kuReadWholeFile(dir + "/after.txt"), kuReadWholeFile(dir + "/before.txt")) << "the install folder";
	EXPECT_TRUE(kuScreenshot(kuReadWholeFile(SaveBase() + "/shot.tga")).Whole()) << run.out;
	// what the map load made: its collision file, and the memory report
	for (const char* written : {"maps/game/testbox.cm", "maps/printmeminfo.txt"}) {
		struct stat st;
		EXPECT_EQ(stat((SaveBase() + "/" + written).c_str(), &st), 0) << written;
	}
}

}  // namespace

// ---- saves interrupted, refused and damaged ----------------------------------------------------

// One tick a frame, each printing its game time; the saving message goes at once and no wipe holds a map change.
const std::vector<std::string> saveTicking = {"+set", "com_fixedTic",          "1", "+set", "g_frametime",      "1",
                                              "+set", "dialog_saveClearLevel", "0", "+set", "com_wipeSeconds",  "0",
                                              "+set", "popupDialog_debug",     "1", "+set", "saveGame_verbose", "1"};

std::vector<std::string> SaveTicking(const std::vector<std::string>& words) {
	std::vector<std::string> args = saveTicking;
	args.insert(args.end(), words.begin(), words.end());
	return args;
}

// The game time of the tick after the one at t, at the default 60 ticks a second.
int NextTickTime(int t) {
	const int n = (t * 60 + 999) / 1000;
	return (n + 1) * 1000 / 60;
}

// The save folders' names under savePath/savegame, sorted.
std::vector<std::string> SaveFolders(const std::string& savePath) {
	std::vector<std::string> names;
	if (DIR* d = opendir((savePath + "/savegame").c_str())) {
		while (const dirent* e = readdir(d)) {
			if (e->d_name[0] != '.') {
				names.emplace_back(e->d_name);
			}
		}
		closedir(d);
	}
	std::sort(names.begin(), names.end());
	return names;
}

class SaveProcessTest : public EngineProcessTest {
protected:
	// The engine until its save writer stops for good at the step savegame_testStopAtStep (or
	// savegame_testStopProfileAtStep) names; it is killed there (SIGKILL). A run that ends by itself first is
	// returned as it ended.
	EngineRun EngineKilledInASave(const std::vector<std::string>& args) {
		return EngineKilledWhen(args, "its save writer stopped", [](const std::string&, const std::string& err) {
			return err.find("savegame: the writer stops at step") != std::string::npos;
		});
	}

	// The engine until what it printed so far (standard output, standard error) shows what is waited for; it is
	// then killed (SIGKILL).
	EngineRun EngineKilledWhen(const std::vector<std::string>& args, const char* what,
	                           const std::function<bool(const std::string&, const std::string&)>& shown) {
		const pid_t pid = kuStartProgram(dir, kuTestEngineExe(), kuUndrawnEngineArgs(args));
		// a bound only a broken build reaches (a sanitized start and map load take seconds), on the wall's clock
		// and under the runner's limit, so that a hang fails here with what the engine printed
		for (const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(PROGRAM_TIMEOUT_MS);
		     std::chrono::steady_clock::now() < end;) {
			int status = 0;
			if (waitpid(pid, &status, WNOHANG) == pid) {
				ADD_FAILURE() << "the engine ended before " << what;
				return kuProgramOutput(dir, WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
			}
			if (shown(kuReadWholeFile(dir + "/engine.out"), kuReadWholeFile(dir + "/engine.err"))) {
				kill(pid, SIGKILL);
				return kuProgramOutput(dir, kuWaitProgram(pid));
			}
			usleep(20 * 1000);
		}
		kill(pid, SIGKILL);
		ADD_FAILURE() << "never " << what;
		return kuProgramOutput(dir, kuWaitProgram(pid));
	}
};

// The steps a save's writer is killed at, first to last: one run each, chained (each run's save is the next one's
// old save); the twelve are split in four runs of their own, which shard apart.
class SaveKilledProcessTest : public SaveProcessTest, public testing::WithParamInterface<std::pair<int, int>> {};

// A save's writer killed at each of its steps: before and inside each file's write, before the new folder is made
// durable and marked whole, before the previous save goes aside, before the new one is put in place, before the
// previous one is removed, and after the save. Each time a fresh process lists the save as good, loads the old
// save (killed before the new one was whole) or the new one (after), at its own game time, and saves again cleanly;
// that process is then killed at the next step.
TEST_P(SaveKilledProcessTest, ASaveKilledAtAnyStepLeavesTheOldOrTheNewSaveWholeAndLoadable) {
	// the save's files in order (strings, state, details), two steps each, then the folder's five, then the end
	const int lastStepOfTheOldSave = 8;
	const int first = GetParam().first, steps = GetParam().second;
	EngineRun previous =
	    EngineKilledInASave(SaveTicking({"+map", "game/testbox", "+wait", "30", "+saveGame", "x", "+wait", "10",
	                                     "+savegame_testStopAtStep", std::to_string(first), "+saveGame", "x"}));
	for (int killed = first; killed <= steps; killed++) {
		SCOPED_TRACE("killed at step " + std::to_string(killed));
		ASSERT_EQ(previous.status, 128 + SIGKILL) << previous.out;
		ASSERT_NE(previous.err.find("stops at step " + std::to_string(killed) + ","), std::string::npos)
		    << previous.err;
		// the old save's first tick follows its save; the new one's follows the last tick before the kill
		const size_t cleanSave = previous.out.rfind("\nSaved: x\n");
		ASSERT_NE(cleanSave, std::string::npos) << previous.out;
		const int oldTick = FirstTickTimeAfter(previous.out, cleanSave);
		ASSERT_EQ(oldTick, NextTickTime(LastTickTimeBefore(previous.out, cleanSave)));
		const int newTick = NextTickTime(LastTickTimeBefore(previous.out, previous.out.size()));
		ASSERT_GT(newTick, oldTick);

		// the user signs in within the first frames; the load waits for the listing that starts then, which
		// prints each save and settles what a kill left
		std::vector<std::string> words = {"+wait", "5",         "+loadGame", "x",     "+wait",
		                                  "10",    "+saveGame", "x",         "+wait", "10"};
		const bool last = killed == steps;
		if (last) {
			words.insert(words.end(), {"+testSavegameEnumerate", "+quit"});
		} else {
			words.insert(words.end(), {"+savegame_testStopAtStep", std::to_string(killed + 1), "+saveGame", "x"});
		}
		const EngineRun run = last ? Engine(SaveTicking(words)) : EngineKilledInASave(SaveTicking(words));
		const std::string& out = run.out;
		const size_t listed = out.find("\tautosave - OK\n");
		ASSERT_NE(listed, std::string::npos) << out;
		const size_t entry = out.find("\tx - ");
		ASSERT_NE(entry, std::string::npos) << out;
		EXPECT_EQ(out.compare(entry, 8, "\tx - OK\n"), 0) << out.substr(entry, 40);
		const size_t loaded = out.find("------- Game Map Init SaveGame -------\n", listed);
		ASSERT_NE(loaded, std::string::npos) << out;
		EXPECT_EQ(FirstTickTimeAfter(out, loaded), killed <= lastStepOfTheOldSave ? oldTick : newTick)
		    << (killed <= lastStepOfTheOldSave ? "the old save" : "the new save");
		EXPECT_NE(out.find("\nSaved: x\n", loaded), std::string::npos) << out.substr(loaded);
		EXPECT_EQ(out.find("Attempted to load an invalid savegame"), std::string::npos);
		EXPECT_EQ(WarningAndErrorLines(out).find("ERROR"), std::string::npos) << WarningAndErrorLines(out);
		previous = run;
	}
	EXPECT_EQ(previous.status, 0) << previous.err;
	EXPECT_NE(previous.out.rfind("\tx - OK\n"), std::string::npos);
	const std::vector<std::string> folders = {"GAME-autosave", "GAME-x", "profile.bin"};
	EXPECT_EQ(SaveFolders(SaveBase()), folders) << "nothing is left beside the saves";
}

INSTANTIATE_TEST_SUITE_P(Steps, SaveKilledProcessTest,
                         testing::Values(std::make_pair(1, 3), std::make_pair(4, 6), std::make_pair(7, 9),
                                         std::make_pair(10, 12)),
                         [](const testing::TestParamInfo<std::pair<int, int>>& info) {
	                         return "From" + std::to_string(info.param.first) + "To" +
	                                std::to_string(info.param.second);
                         });

// A disk that fills at a step of a save: the save says so (a console line and a dialog), the previous save stays
// as it was, and a fresh process loads it at its own game time, then fails at the next step.
TEST_F(SaveProcessTest, ASaveThatFailsAtAnyStepIsReportedAndThePreviousSaveStaysLoadable) {
	struct row_t {
		int step;
		const char* dialog;
	};
	// the first write, a write inside the state, the new folder's sync: a full disk; putting the save in place: a
	// refused rename
	const row_t rows[] = {{1, "GDM_INSUFFICENT_STORAGE_SPACE"},
	                      {4, "GDM_INSUFFICENT_STORAGE_SPACE"},
	                      {7, "GDM_INSUFFICENT_STORAGE_SPACE"},
	                      {10, "GDM_ERROR_SAVING_SAVEGAME"}};
	const std::vector<std::string> folders = {"GAME-autosave", "GAME-x", "profile.bin"};
	int savedTick = -1;
	for (size_t i = 0; i <= sizeof(rows) / sizeof(rows[0]); i++) {
		const bool last = i == sizeof(rows) / sizeof(rows[0]);
		std::vector<std::string> words;
		if (i == 0) {
			words = {"+map", "game/testbox", "+wait", "30", "+saveGame", "x", "+wait", "5"};
		} else {
			words = {"+wait", "5", "+loadGame", "x", "+wait", "10"};
		}
		if (!last) {
			words.insert(words.end(), {"+echo", "failing", "+savegame_testFailAtStep", std::to_string(rows[i].step),
			                           "+saveGame", "x", "+wait", "2"});
		}
		words.insert(words.end(), {"+echo", "done", "+quit"});
		const EngineRun run = Engine(SaveTicking(words));
		const std::string& out = run.out;
		SCOPED_TRACE(last ? std::string("the last load") : "failing at step " + std::to_string(rows[i].step));
		EXPECT_EQ(run.status, 0) << run.err;
		if (i == 0) {
			const size_t cleanSave = out.find("\nSaved: x\n");
			ASSERT_NE(cleanSave, std::string::npos) << out;
			savedTick = FirstTickTimeAfter(out, cleanSave);
		} else {
			EXPECT_NE(out.find("\tx - OK\n"), std::string::npos) << out;
			const size_t restored = out.find("------- Game Map Init SaveGame -------\n");
			ASSERT_NE(restored, std::string::npos) << out;
			EXPECT_EQ(FirstTickTimeAfter(out, restored), savedTick) << "the save made before the failures";
		}
		if (!last) {
			const size_t from = out.find("failing");
			const size_t to = out.find("done", from);
			ASSERT_NE(to, std::string::npos) << out;
			const std::string attempt = out.substr(from, to - from);
			EXPECT_EQ(attempt.find("Saved: x"), std::string::npos) << "a failed save is never reported as made";
			EXPECT_NE(attempt.find("WARNING: The game was not saved as 'x': "), std::string::npos) << attempt;
			EXPECT_NE(attempt.find(std::string("msg: ") + rows[i].dialog), std::string::npos) << attempt;
		}
		EXPECT_EQ(SaveFolders(SaveBase()), folders) << "nothing is left beside the saves";
	}
}

// A game saved after a console script loads back, later in the same run and at the next start: the player where
// it was saved, the game going on from the saved time and taking another script and save (a console script once
// made every later save "not fit this game's scripts"). A save made while a console line still waits cannot bring
// that line back: the load refuses it cleanly and starts the map anew.
TEST_F(SaveProcessTest, AGameSavedAfterAConsoleScriptLoadsHereAndInAFreshProcessAndPlaysOn) {
	const EngineRun played = Engine(SaveTicking(kuWordsOf(
	    "+map game/testbox +wait 5 +noclip +setviewpos 200 30 -60.25 +wait 1 +echo scripting +script sys.println(1) "
	    "+wait 2 +echo saved_player +where +saveGame scripted +wait 5 +setviewpos 300 -40 -20.25 +wait 5 "
	    "+loadGame scripted +wait 10 +echo loaded_player +where +quit")));
	EXPECT_EQ(played.status, 0) << played.err;
	const std::string& out = played.out;
	const size_t scripting = out.find("\nscripting \n");
	ASSERT_NE(scripting, std::string::npos) << out;
	EXPECT_NE(out.find("\n1\n", scripting), std::string::npos) << out.substr(scripting);
	const size_t saved = out.find("\nSaved: scripted\n");
	ASSERT_NE(saved, std::string::npos) << out;
	const int nextTick = FirstTickTimeAfter(out, saved);
	EXPECT_EQ(PrintedPositionAfter(out, "saved_player"), "(203 30 -59.75)") << out;
	EXPECT_EQ(PrintedPositionAfter(out, "loaded_player"), "(203 30 -59.75)") << out;
	EXPECT_EQ(out.find("does not fit this game's scripts"), std::string::npos) << out;

	// (at most 32 "+" lines: the settings take 12)
	const EngineRun restarted = Engine(SaveTicking(kuWordsOf(
	    "+wait 5 +loadGame scripted +wait 10 +echo loaded_player +where +script sys.println(2) +wait 2 "
	    "+saveGame again +wait 5 +script sys.wait(30) +wait 2 +saveGame waiting +wait 5 +loadGame waiting +wait 10 "
	    "+echo after_waiting +quit")));
	EXPECT_EQ(restarted.status, 0) << restarted.err;
	const std::string& again = restarted.out;
	const size_t loaded = again.find("------- Game Map Init SaveGame -------\n");
	ASSERT_NE(loaded, std::string::npos) << again;
	EXPECT_NE(again.rfind("Map: game/testbox\n", loaded), std::string::npos) << again;
	EXPECT_EQ(FirstTickTimeAfter(again, loaded), nextTick) << again.substr(loaded);
	EXPECT_EQ(PrintedPositionAfter(again, "loaded_player"), "(203 30 -59.75)") << again;
	EXPECT_NE(again.find("\n2\n", loaded), std::string::npos) << again.substr(loaded);
	const size_t savedAgain = again.find("\nSaved: again\n", loaded);
	ASSERT_NE(savedAgain, std::string::npos) << again.substr(loaded);
	const size_t refused = again.find(
	    "WARNING: The saved game 'waiting' does not fit this game's scripts: game/testbox starts from its beginning");
	ASSERT_NE(refused, std::string::npos) << again.substr(savedAgain);
	EXPECT_EQ(again.find("does not fit this game's scripts"), again.find("does not fit this game's scripts", refused))
	    << "the first save loaded";
	EXPECT_NE(again.find("----------- Game Map Init ------------\n", refused), std::string::npos);
	EXPECT_NE(again.find("\nafter_waiting \n", refused), std::string::npos) << again.substr(refused);
}

// A save whose map's script was changed since it was made does not fit the program: the load says so and the
// player gets the saved map from its start, where once the load ended with no map at all; the game then plays
// and saves.
TEST_F(SaveProcessTest, ASaveThatDoesNotFitTheScriptsStartsItsMapAnew) {
	WriteStartMap("fit");
	WriteSaved("maps/game/fit.script", "void main() {\n\tsys.println(\"fit one\");\n}\n");
	const EngineRun made =
	    Engine(SaveTicking({"+map", "game/fit", "+wait", "10", "+saveGame", "fit", "+wait", "5", "+quit"}));
	ASSERT_EQ(made.status, 0) << made.err;
	ASSERT_NE(made.out.find("\nSaved: fit\n"), std::string::npos) << made.out;
	WriteSaved("maps/game/fit.script", "void main() {\n\tsys.println(\"fit\");\n\tsys.println(\"two\");\n}\n");

	const EngineRun run = Engine(
	    SaveTicking({"+wait", "5", "+loadGame", "fit", "+wait", "10", "+saveGame", "after", "+wait", "5", "+quit"}));
	EXPECT_EQ(run.status, 0) << run.err;
	const std::string& out = run.out;
	const size_t refused =
	    out.find("WARNING: The saved game 'fit' does not fit this game's scripts: game/fit starts from its beginning");
	ASSERT_NE(refused, std::string::npos) << out;
	EXPECT_NE(out.find("msg: GDM_ERROR_LOADING_SAVEGAME", refused), std::string::npos) << out.substr(refused);
	const size_t anew = out.find("----------- Game Map Init ------------\n", refused);
	ASSERT_NE(anew, std::string::npos) << out.substr(refused);
	EXPECT_NE(out.find("\ntwo\n", anew), std::string::npos) << "the map's script as it is now runs";
	EXPECT_NE(out.find(" msec to load game/fit\n", anew), std::string::npos) << out.substr(anew);
	EXPECT_NE(out.find("\nSaved: after\n", anew), std::string::npos) << out.substr(anew);
	EXPECT_EQ(out.find("GDM_ERROR_SAVING_SAVEGAME"), std::string::npos) << "the autosave the player had stays";
}

// A save folder that holds files not of the save (a state file cut short under ".temp", as a writer of before left
// it when killed, and a user's note): the save is listed good and loads, the unfinished file is removed with one
// warning, and the next save holds only its own files (a stray file once made a save refused for good).
TEST_F(SaveProcessTest, AStrayFileInASaveFolderKeepsItNeitherFromLoadingNorInTheNextSave) {
	const EngineRun made =
	    Engine(SaveTicking({"+map", "game/testbox", "+wait", "30", "+saveGame", "stray", "+wait", "5", "+quit"}));
	ASSERT_EQ(made.status, 0) << made.err;
	const std::string folder = SaveBase() + "/savegame/GAME-stray";
	const std::string state = kuReadWholeFile(folder + "/gamedata.save");
	ASSERT_GT(state.size(), 100u);
	std::ofstream(folder + "/gamedata.save.temp", std::ios::binary) << state.substr(0, state.size() / 2);
	std::ofstream(folder + "/notes.txt") << "mine\n";

	const EngineRun run = Engine(
	    SaveTicking({"+wait", "5", "+loadGame", "stray", "+wait", "10", "+saveGame", "stray", "+wait", "5", "+quit"}));
	EXPECT_EQ(run.status, 0) << run.err;
	const std::string& out = run.out;
	EXPECT_NE(out.find("\tstray - OK\n"), std::string::npos) << out;
	EXPECT_EQ(Occurrences(out, "Removed the unfinished file savegame/GAME-stray/gamedata.save.temp.").size(), 1u)
	    << out;
	const size_t loaded = out.find("------- Game Map Init SaveGame -------\n");
	ASSERT_NE(loaded, std::string::npos) << out;
	EXPECT_EQ(out.find("is damaged"), std::string::npos) << out;
	EXPECT_NE(out.find("\nSaved: stray\n", loaded), std::string::npos) << out.substr(loaded);
	std::vector<std::string> files;
	if (DIR* d = opendir(folder.c_str())) {
		while (const dirent* e = readdir(d)) {
			if (e->d_name[0] != '.') {
				files.emplace_back(e->d_name);
			}
		}
		closedir(d);
	}
	std::sort(files.begin(), files.end());
	EXPECT_EQ(files, (std::vector<std::string>{"game.details", "gamedata.save", "gamedata.strings"}));
}

// Whether the profile file's bytes pass both its checksums, the outer one over the inner and the inner one over
// the profile.
bool IsSoundProfile(const std::string& bytes) {
	const auto sumAt = [&](size_t at) {
		const unsigned char* b = reinterpret_cast<const unsigned char*>(bytes.data()) + at;
		return (uint32_t)b[0] << 24 | (uint32_t)b[1] << 16 | (uint32_t)b[2] << 8 | b[3];
	};
	return bytes.size() > 8 && sumAt(0) == MD5_BlockChecksum(bytes.data() + 4, bytes.size() - 4) &&
	       sumAt(4) == MD5_BlockChecksum(bytes.data() + 8, bytes.size() - 8);
}

// The profile's first write (at the first start) or a later one (asked for by setProfileDefaults).
class ProfileKilledProcessTest : public SaveProcessTest, public testing::WithParamInterface<bool> {};

// The profile's writer killed at each of its steps (before its file, inside it, before the rename): the next start
// reads a good profile, the old one when there was one, and never says it is damaged (a kill that left the save
// folder without its first profile once showed the corrupt-profile dialog and reset the profile).
TEST_P(ProfileKilledProcessTest, AProfileWriteKilledAtAnyStepLeavesAGoodProfileForTheNextStart) {
	const bool first = GetParam();
	const std::string profile = SaveBase() + "/savegame/profile.bin";
	std::string old;
	if (!first) {
		// until the first profile's write has ended: a quit cancels every save under way, and on a loaded machine ten
		// frames were now and then too few for it
		const EngineRun made = EngineKilledWhen(
		    SaveTicking({}), "the first profile was written", [](const std::string& out, const std::string&) {
			    return out.find("[FinishProcessor] : kuSaveGameProcessorSaveProfile") != std::string::npos;
		    });
		ASSERT_EQ(made.status, 128 + SIGKILL) << made.err;
		old = kuReadWholeFile(profile);
		ASSERT_TRUE(IsSoundProfile(old));
	}
	for (int step = 1; step <= 3; step++) {
		SCOPED_TRACE("killed at step " + std::to_string(step));
		ASSERT_EQ(kuRemoveTree(SaveBase() + "/savegame"), "");
		if (!first) {
			mkdir((SaveBase() + "/savegame").c_str(), 0700);
			std::ofstream(profile, std::ios::binary) << old;
		}
		std::vector<std::string> words = {"+set", "savegame_testStopProfileAtStep", std::to_string(step)};
		if (!first) {
			words.insert(words.end(), {"+wait", "10", "+setProfileDefaults"});
		}
		const EngineRun killed = EngineKilledInASave(SaveTicking(words));
		ASSERT_EQ(killed.status, 128 + SIGKILL) << killed.out;
		ASSERT_NE(killed.err.find("stops at step " + std::to_string(step) + ","), std::string::npos) << killed.err;
		if (!first) {
			EXPECT_EQ(kuReadWholeFile(profile), old) << "the old profile stays until the new one is whole";
		}

		// the next start until it has read the profile, and written one when there was none (the worker's result
		// and the profile's own checksum are printed before its listing ends)
		const char* const shown = first ? "[FinishProcessor] : kuSaveGameProcessorSaveProfile"
		                                : "[FinishProcessor] : kuSaveGameProcessorLoadProfile";
		// and until every profile write it began has ended too: killed in its own write, it would leave the unfinished
		// file this test looks for (it did now and then on a loaded machine)
		auto after = [](const std::string& out, const std::string& what, size_t from) {
			int n = 0;
			for (size_t at = out.find(what, from); at != std::string::npos; at = out.find(what, at + what.size())) {
				n++;
			}
			return n;
		};
		const EngineRun next =
		    EngineKilledWhen(SaveTicking({}), "the profile was read", [&](const std::string& out, const std::string&) {
			    const size_t read = out.find(shown);
			    return read != std::string::npos &&
			           after(out, "[ExecuteProcessor] : kuSaveGameProcessorSaveProfile", 0) ==
			               after(out, "[FinishProcessor] : kuSaveGameProcessorSaveProfile", 0);
		    });
		const std::string& out = next.out;
		EXPECT_EQ(out.find("GDM_CORRUPT_PROFILE"), std::string::npos) << out;
		EXPECT_EQ(out.find("Profile corrupt"), std::string::npos) << out;
		EXPECT_EQ(out.find("Checksum: "), std::string::npos) << out;
		const std::string read = "Pump waited on processor [kuSaveGameProcessorLoadProfile], error = ";
		if (first) {
			EXPECT_EQ(out.find(read + "0x00000004"), std::string::npos) << out;
		} else {
			EXPECT_NE(out.find(read + "0x00000000"), std::string::npos) << out;
		}
		const std::string now = kuReadWholeFile(profile);
		EXPECT_TRUE(IsSoundProfile(now)) << now.size() << " bytes\n" << out;
		EXPECT_EQ(SaveFolders(SaveBase()), std::vector<std::string>{"profile.bin"}) << "nothing is left beside it";
		if (!first) {
			EXPECT_EQ(now, old) << "read, not replaced";
		}
	}
}

INSTANTIATE_TEST_SUITE_P(Profiles, ProfileKilledProcessTest, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) { return info.param ? "First" : "Later"; });

// A save whose state file was damaged on the disk is listed damaged and refused with the corrupt-save dialog; a
// save whose files each pass their checksums but do not belong together fails its restore with the same dialog.
// Either way the same process then plays a map and saves it.
TEST_F(SaveProcessTest, ADamagedSaveIsListedAndRefusedAndTheProgramPlaysAndSavesOn) {
	const EngineRun made = Engine(SaveTicking({"+map", "game/testbox", "+wait", "30", "+saveGame", "flipped", "+wait",
	                                           "3", "+saveGame", "apart", "+wait", "3", "+quit"}));
	ASSERT_EQ(made.status, 0) << made.err;
	const std::string flipped = SaveBase() + "/savegame/GAME-flipped/gamedata.save";
	std::string state = kuReadWholeFile(flipped);
	ASSERT_GT(state.size(), 100u);
	state[state.size() / 2] ^= 0x10;
	std::ofstream(flipped, std::ios::binary | std::ios::trunc) << state;
	// a string table of no strings, with its own right checksum: the state's strings are not in it
	const uint32_t sum = MD5_BlockChecksum("", 0);
	const std::string emptyStrings = {(char)(sum >> 24), (char)(sum >> 16), (char)(sum >> 8), (char)sum};
	std::ofstream(SaveBase() + "/savegame/GAME-apart/gamedata.strings", std::ios::binary | std::ios::trunc)
	    << emptyStrings;

	const EngineRun run =
	    Engine(SaveTicking({"+wait", "5",     "+loadGame", "flipped", "+wait",      "5",    "+loadGame",
	                        "apart", "+wait", "10",        "+echo",   "loads done", "+map", "game/testbox",
	                        "+wait", "30",    "+saveGame", "after",   "+wait",      "5",    "+testSavegameEnumerate",
	                        "+quit"}));
	EXPECT_EQ(run.status, 0) << run.err;
	const std::string& out = run.out;
	// the listing of the start-up, which the first load waits for
	const size_t listed = out.find("\tautosave - OK\n");
	ASSERT_NE(listed, std::string::npos) << out;
	EXPECT_NE(out.find("\tflipped - CORRUPT\n"), std::string::npos) << out.substr(listed, 400);
	EXPECT_NE(out.find("\tapart - OK\n"), std::string::npos) << "each of its files passes its checksum";
	const size_t refused = out.find("WARNING: The saved game 'flipped' is damaged\n", listed);
	ASSERT_NE(refused, std::string::npos) << out;
	EXPECT_NE(out.find("msg: GDM_CORRUPT_CONTINUE", refused), std::string::npos);

	const size_t restore = out.find("------- Game Map Init SaveGame -------\n", refused);
	ASSERT_NE(restore, std::string::npos) << out;
	const size_t failedRestore = out.find("WARNING: The saved game 'apart' could not be restored\n", restore);
	ASSERT_NE(failedRestore, std::string::npos) << out.substr(restore);
	EXPECT_NE(out.find("msg: GDM_CORRUPT_CONTINUE", failedRestore), std::string::npos);
	const size_t done = out.find("loads done", failedRestore);
	ASSERT_NE(done, std::string::npos) << out.substr(failedRestore);

	// then a map and a save, as in a fresh process
	const size_t change = out.find("--------- Execute Map Change ---------\nMap: game/testbox\n", done);
	ASSERT_NE(change, std::string::npos) << out.substr(done);
	EXPECT_EQ(out.find("Game Map Init SaveGame", change), std::string::npos) << "the spent save is not tried again";
	EXPECT_NE(out.find(" msec to load game/testbox\n", change), std::string::npos) << out.substr(change);
	const size_t saved = out.find("\nSaved: after\n", change);
	ASSERT_NE(saved, std::string::npos) << out.substr(change);
	const size_t relisted = out.find("Savegames found: 4\n", saved);
	ASSERT_NE(relisted, std::string::npos) << out.substr(saved);
	EXPECT_NE(out.find("\tafter - OK\n", relisted), std::string::npos) << out.substr(relisted);
}

// The game state of a save folder's state file as it is before compression, and that state put back: the file's
// checksum and clear header stay as the engine wrote them.
std::string SavedGameState(const std::string& path) {
	const std::string bytes = kuReadWholeFile(path);
	if (bytes.size() <= 4) {
		ADD_FAILURE() << "no state in " << path;
		return "";
	}
	kuFile_Memory file("gamedata.save", bytes.data() + 4, static_cast<int>(bytes.size()) - 4);
	saveGameHeader_t header;
	EXPECT_TRUE(Com_ReadSaveGameHeader(file, header)) << path;
	kuFile_SaveGamePipelined pipe;
	EXPECT_TRUE(pipe.OpenForReading(&file));
	std::string raw;
	char chunk[4096];
	for (int n; (n = pipe.Read(chunk, sizeof(chunk))) > 0;) {
		raw.append(chunk, n);
	}
	pipe.Finish();
	return raw;
}

void PutSavedGameState(const std::string& path, const std::string& raw) {
	const std::string bytes = kuReadWholeFile(path);
	kuFile_Memory file("gamedata.save", bytes.data() + 4, static_cast<int>(bytes.size()) - 4);
	saveGameHeader_t header;
	ASSERT_TRUE(Com_ReadSaveGameHeader(file, header)) << path;
	kuFile_Memory out("gamedata.save");
	out.Write(bytes.data() + 4, file.Tell());
	{
		kuFile_SaveGamePipelined pipe;
		ASSERT_TRUE(pipe.OpenForWriting(&out));
		pipe.Write(raw.data(), static_cast<int>(raw.size()));
		ASSERT_TRUE(pipe.Finish());
	}
	const uint32_t sum = MD5_BlockChecksum(out.GetDataPtr(), static_cast<uint64_t>(out.Length()));
	std::string checked = {(char)(sum >> 24), (char)(sum >> 16), (char)(sum >> 8), (char)sum};
	checked.append(out.GetDataPtr(), out.Length());
	std::ofstream(path, std::ios::binary | std::ios::trunc) << checked;
}

// A save whose last script thread's record names a function the program lacks: the restore fails in that record,
// after the game took in the frame commands' thread, and the error path shuts the map down with nothing of the load
// freed twice (it crashed there). The load is reported, and the same process plays and saves on.
TEST_F(SaveProcessTest, ASaveFailingInAThreadRecordIsRefusedAndTheProgramPlaysAndSavesOn) {
	const EngineRun made =
	    Engine(SaveTicking({"+map", "game/testbox", "+wait", "30", "+saveGame", "thread", "+wait", "3", "+quit"}));
	ASSERT_EQ(made.status, 0) << made.err;
	const std::string path = SaveBase() + "/savegame/GAME-thread/gamedata.save";
	std::string raw = SavedGameState(path);
	ASSERT_GT(raw.size(), 100u);
	// the last object is a thread: its record ends with the waiting call's function and self, and its
	// interpreter names the thread itself (the last index, the object count) 33 bytes from the end
	auto be32 = [&raw](size_t at) {
		return (int)(((uint32_t)(uint8_t)raw[at] << 24) | ((uint32_t)(uint8_t)raw[at + 1] << 16) |
		             ((uint32_t)(uint8_t)raw[at + 2] << 8) | (uint8_t)raw[at + 3]);
	};
	const size_t delayedAt = raw.size() - 8;
	ASSERT_EQ(be32(delayedAt), -1);
	ASSERT_EQ(be32(raw.size() - 33), be32(0));
	const char missing[4] = {0, 1, (char)0x86, (char)0x9f};  // function 99999
	raw.replace(delayedAt, 4, missing, 4);
	PutSavedGameState(path, raw);

	const EngineRun run = Engine(SaveTicking(kuWordsOf(
	    "+wait 5 +loadGame thread +wait 10 +echo load_done +map game/testbox +wait 30 +saveGame after +wait 5 +quit")));
	EXPECT_EQ(run.status, 0) << run.err;
	const std::string& out = run.out;
	const size_t restore = out.find("------- Game Map Init SaveGame -------\n");
	ASSERT_NE(restore, std::string::npos) << out;
	EXPECT_NE(out.find("ERROR: kuThread::Restore: waiting call of function 99999 outside the program", restore),
	          std::string::npos)
	    << out.substr(restore);
	const size_t refused = out.find("WARNING: The saved game 'thread' could not be restored\n", restore);
	ASSERT_NE(refused, std::string::npos) << out.substr(restore);
	const size_t done = out.find("load_done", refused);
	ASSERT_NE(done, std::string::npos) << out.substr(refused);
	const size_t change = out.find("--------- Execute Map Change ---------\nMap: game/testbox\n", done);
	ASSERT_NE(change, std::string::npos) << out.substr(done);
	EXPECT_NE(out.find("\nSaved: after\n", change), std::string::npos) << out.substr(change);
}
