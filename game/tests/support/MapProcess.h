#ifndef GAME_TESTS_SUPPORT_MAPPROCESS_H
#define GAME_TESTS_SUPPORT_MAPPROCESS_H

// The engine program on a shipped map under a virtual display of the test
// program's own, in a temporary save folder; its screenshots compared pixel
// by pixel.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "sys/tests/VirtualDisplay.h"
#include "tests/support/ProgramRun.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TestPaths.h"

namespace {

kuVirtualDisplay mapProcessDisplay;

class kuMapProcessTest : public ::testing::Test {
protected:
	static void SetUpTestSuite() { mapProcessDisplay.Start(); }
	static void TearDownTestSuite() { mapProcessDisplay.Stop(); }
	std::string dir;

	void SetUp() override {
		dir = kuMakeTempFolder("vork3-map-");
		ASSERT_FALSE(dir.empty());
		mkdir((dir + "/data").c_str(), 0700);
	}
	void TearDown() override { (void)system(("rm -rf '" + dir + "'").c_str()); }
	std::string SaveBase() const { return dir + "/data/vork3/base"; }

	// The start-up's configuration file: a 640 x 480 window, no network port, fixed tics on one thread, no
	// auto-saves and no HUD, the extra settings, and the world drawn only for the shots, which keeps a run
	// short.
	void WriteAutoexec(const std::string& extra) const {
		ASSERT_EQ(system(("mkdir -p '" + SaveBase() + "'").c_str()), 0);
		std::ofstream(SaveBase() + "/autoexec.cfg")
		    << "set r_fullscreen 0\nset r_windowWidth 640\nset r_windowHeight 480\nset net_port -1\n"
		       "set com_fixedTic 1\nset com_smp 0\nset com_disableAutoSaves 1\nset g_showHud 0\n"
		    << extra << "set r_skipRender 1\n";
	}
	// Console steps that draw the world for one screenshot, "<name>.tga" in the save folder: a frame drawn as
	// any other (beside the game thread's, with com_smp), then the shot's own.
	static std::string ShotSteps(const char* name) { return ShotLines(std::string(name) + ".tga") + "\n"; }
	// The same for the screenshot file (its name with ".tga"), without the last line's end.
	static std::string ShotLines(const std::string& file) {
		return "set r_skipRender 0\n" + DrawnShotLines(file) + "\nset r_skipRender 1";
	}
	// The back end on for one frame drawn as any other and the shot of the file, then off again; what the frame
	// holds (the world or not) is the caller's. Without the last line's end.
	static std::string DrawnShotLines(const std::string& file) {
		return "set r_skipBackEnd 0\nwait 1\nscreenshot " + file + "\nset r_skipBackEnd 1";
	}
	// The program on the map, running the console steps of the file steps (in the save folder) once the map
	// is up, its sound written by OpenAL Soft's wave output into the file recording, or with no sound output
	// when that is empty. Expects a clean exit with no error and no warning but the missing sound output's in
	// the log. Nothing is drawn but the shots (ShotSteps): not the splash, not the frames between.
	kuProgramRun RunMapSteps(const std::string& map, const std::string& steps,
	                         const std::string& recording = "") const {
		const std::vector<std::string> args = {"+set", "r_skipBackEnd", "1",  "+devmap", map, "+wait",
		                                       "10",   "+exec",         steps};
		std::vector<std::string> env = {"ALSOFT_DRIVERS=no-such-output"};
		if (!recording.empty()) {
			const std::string conf = dir + "/wave.conf";
			std::ofstream(conf) << "[general]\ndrivers = wave\n[wave]\nfile = " << recording << "\n";
			env = {"ALSOFT_CONF=" + conf, "ALSOFT_DRIVERS=wave"};
		}
		const kuProgramRun run = kuRunProgram(dir, kuTestEngineExe(), args, "/dev/null", env);
		EXPECT_EQ(run.status, 0) << run.err;
		const std::string& out = run.out;
		EXPECT_EQ(out.find("Error"), std::string::npos) << out;
		for (size_t at = out.find("WARNING"); at != std::string::npos; at = out.find("WARNING", at + 1)) {
			const size_t begin = out.rfind('\n', at) + 1;
			const std::string warning = out.substr(begin, out.find('\n', at) - begin);
			// not the run's: the missing sound device's, and the session's notice of a long load on a loaded machine
			if (warning.find("alcOpenDevice") == std::string::npos &&
			    warning.find("kuSessionLocal::Pump was not called for ") == std::string::npos) {
				ADD_FAILURE() << warning;
			}
		}
		return run;
	}
};

// Pixels that differ between two 640 x 480 24-bit screenshots within columns x0..x1 and rows y0..y1 (rows
// counted from the top); -1 when either is not a whole shot.
inline int kuChangedPixels(const std::string& a, const std::string& b, int x0, int x1, int y0, int y1) {
	const int W = 640, H = 480;
	const size_t whole = 18u + W * H * 3;
	if (a.size() != whole || b.size() != whole) {
		return -1;
	}
	int n = 0;
	for (int y = y0; y <= y1; y++) {
		for (int x = x0; x <= x1; x++) {
			const size_t at = 18 + (static_cast<size_t>(H - 1 - y) * W + x) * 3;
			n += a.compare(at, 3, b, at, 3) != 0;
		}
	}
	return n;
}

}  // namespace

#endif
