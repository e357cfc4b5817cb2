// The engine program on a virtual display with the game ticking on its own
// thread, while the main thread builds the players' commands each frame and
// saves and loads the game between ticks. Under ThreadSanitizer this is the
// check that the two threads never touch the game, its command rings or the
// console at once.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "sys/tests/VirtualDisplay.h"
#include "tests/support/ProgramRun.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TestPaths.h"

namespace {

kuVirtualDisplay display;

// The game time of each tick printed (g_frametime) and where its line starts.
struct kuTickLine {
	size_t at;
	int time;
};

std::vector<kuTickLine> TickLines(const std::string& out) {
	std::vector<kuTickLine> ticks;
	for (size_t at = out.find("\ngame "); at != std::string::npos; at = out.find("\ngame ", at + 1)) {
		ticks.push_back({at, atoi(out.c_str() + at + 6)});
	}
	return ticks;
}

class GameThreadSaveTest : public ::testing::Test {
protected:
	static void SetUpTestSuite() { display.Start(); }
	static void TearDownTestSuite() { display.Stop(); }
	std::string dir;

	void SetUp() override {
		dir = kuMakeTempFolder("vork3-smpsave-");
		ASSERT_FALSE(dir.empty());
		for (const char* folder :
		     {"/data", "/data/vork3", "/data/vork3/base", "/data/vork3/base/maps", "/data/vork3/base/maps/game"}) {
			mkdir((dir + folder).c_str(), 0700);
		}
		// one empty area with a player start
		const std::string maps = dir + "/data/vork3/base/maps/game/";
		std::ofstream(maps + "smpbox.map") << "{\n\"classname\" \"worldspawn\"\n}\n{\n\"classname\" "
		                                      "\"info_player_start\"\n\"origin\" \"0 0 0\"\n}\n";
		std::ofstream(maps + "smpbox.proc") << "mapProcFile003\nmodel { \"_area0\" 0 }\n";
	}
	void TearDown() override {
		const std::string cmd = "rm -rf '" + dir + "'";
		(void)system(cmd.c_str());
	}

	kuProgramRun Engine(const std::vector<std::string>& args) {
		// Under ThreadSanitizer races count here; the job threads the engine leaves unjoined at its exit do not.
		const char* tsan = getenv("TSAN_OPTIONS");
		const std::string options =
		    std::string("TSAN_OPTIONS=") + (tsan != nullptr ? tsan : "") + ":report_thread_leaks=0";
		// sound through OpenAL's silent output: no sound server's threads in the process
		return kuRunProgram(dir, kuTestEngineExe(), kuEngineArgs(args), "/dev/null", {options, "ALSOFT_DRIVERS=null"});
	}
};

// One tick a frame (com_fixedTic), each printing its game time; the saving message goes at once
// (dialog_saveClearLevel 0). The ticks run on in order across the save, and after the load they start again
// from the saved time, in order too.
TEST_F(GameThreadSaveTest, TicksOnTheGameThreadRunInOrderAcrossASaveAndALoad) {
	const kuProgramRun run = Engine({"+set",
	                                 "com_smp",
	                                 "1",
	                                 "+set",
	                                 "com_fixedTic",
	                                 "1",
	                                 "+set",
	                                 "g_frametime",
	                                 "1",
	                                 "+set",
	                                 "dialog_saveClearLevel",
	                                 "0",
	                                 "+map",
	                                 "game/smpbox",
	                                 "+wait",
	                                 "60",
	                                 "+saveGame",
	                                 "smp",
	                                 "+wait",
	                                 "60",
	                                 "+loadGame",
	                                 "smp",
	                                 "+wait",
	                                 "60",
	                                 "+quit"});
	EXPECT_EQ(run.status, 0) << run.err;
	EXPECT_EQ(run.err.find("ThreadSanitizer"), std::string::npos) << run.err;
	const std::string& out = run.out;
	EXPECT_NE(out.find("kuLib::ShutDown();\n"), std::string::npos) << out;
	EXPECT_EQ(out.find("Attempted to load an invalid savegame"), std::string::npos) << out;

	const size_t saved = out.find("\nSaved: smp\n");
	ASSERT_NE(saved, std::string::npos) << out;
	const size_t loaded = out.find("Map: game/smpbox\n", saved);
	ASSERT_NE(loaded, std::string::npos) << out.substr(saved);

	const std::vector<kuTickLine> ticks = TickLines(out);
	size_t beforeSave = 0;
	size_t beforeLoad = 0;
	for (const kuTickLine& tick : ticks) {
		beforeSave += tick.at < saved ? 1 : 0;
		beforeLoad += tick.at < loaded ? 1 : 0;
	}
	// many ticks before the save, between it and the load, and after the load
	ASSERT_GT(beforeSave, 20u) << out;
	ASSERT_GT(beforeLoad - beforeSave, 20u) << out.substr(saved);
	ASSERT_GT(ticks.size() - beforeLoad, 20u) << out.substr(loaded);

	// from the map's start to the load, and from the load to the end, each tick is later than the one before
	for (size_t i = 1; i < ticks.size(); i++) {
		if (i == beforeLoad) {
			continue;
		}
		ASSERT_GT(ticks[i].time, ticks[i - 1].time) << "tick " << i << " of " << ticks.size() << ":\n" << out;
	}
	// the first tick after the load is the one that followed the save
	EXPECT_EQ(ticks[beforeLoad].time, ticks[beforeSave].time) << out.substr(saved);
	EXPECT_LT(ticks[beforeLoad].time, ticks[beforeLoad - 1].time) << out.substr(saved);
}

}  // namespace
