// The engine program as a new user starts it: with no map on the command line
// it opens on the shipped front-end movie, at the screen the session's start-up
// state calls for, plays its music, and warns of nothing but a missing audio
// device.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "sys/tests/VirtualDisplay.h"
#include "tests/support/ProgramRun.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TestPaths.h"

namespace {

kuVirtualDisplay display;

class ShellProcessTest : public testing::Test {
protected:
	static void SetUpTestSuite() { display.Start(); }
	static void TearDownTestSuite() { display.Stop(); }
	void SetUp() override {
		dir = kuMakeTempFolder("vork3-shell-");
		ASSERT_FALSE(dir.empty());
		for (const char* sub : {"/data", "/data/vork3", "/data/vork3/base"}) {
			mkdir((dir + sub).c_str(), 0700);
		}
	}
	void TearDown() override { (void)system(("rm -rf '" + dir + "'").c_str()); }
	std::string dir;
};

// Pixels of a 640 x 480 screenshot (24-bit, rows bottom first, blue green red) near a colour.
int PixelsNear(const std::string& tga, int r, int g, int b) {
	int count = 0;
	for (size_t i = 18; i + 2 < tga.size(); i += 3) {
		const unsigned char* p = reinterpret_cast<const unsigned char*>(tga.data()) + i;
		count += abs(p[2] - r) <= 8 && abs(p[1] - g) <= 8 && abs(p[0] - b) <= 8;
	}
	return count;
}

// The largest amplitude sox finds in a wave file; -1 when sox cannot tell.
double SoxPeak(const std::string& file) {
	const std::string command = "sox '" + file + "' -n stat 2>&1";
	FILE* pipe = popen(command.c_str(), "r");
	if (pipe == nullptr) {
		return -1;
	}
	double peak = -1;
	char line[256];
	while (fgets(line, sizeof(line), pipe) != nullptr) {
		if (strncmp(line, "Maximum amplitude:", 18) == 0) {
			peak = atof(line + 18);
		}
	}
	pclose(pipe);
	return peak;
}

TEST_F(ShellProcessTest, AStartWithoutAMapOpensOnTheFrontEndsMainScreen) {
	const kuProgramRun run =
	    kuRunProgram(dir, kuTestEngineExe(),
	                 {"+set", "r_fullscreen", "0", "+set", "r_windowWidth", "640", "+set", "r_windowHeight", "480",
	                  "+set", "net_port", "-1", "+wait", "30", "+screenshot", "front.tga", "+quit"},
	                 "/dev/null", {"ALSOFT_DRIVERS=no-such-output"});
	EXPECT_EQ(run.status, 0) << run.err;
	EXPECT_EQ(kuWarningLinesOfTheRun(run.out), "");
	const std::string tga = kuReadWholeFile(dir + "/data/vork3/base/front.tga");
	ASSERT_EQ(tga.size(), 18u + 640 * 480 * 3) << run.out;
	// the session starts signed in and idle, which the shell answers with its root screen, whose panel
	// covers a sixth of the window; the press-start panel never shows, and the backdrop fills the rest
	EXPECT_GT(PixelsNear(tga, 60, 110, 170), 640 * 480 / 10);
	EXPECT_EQ(PixelsNear(tga, 200, 120, 40), 0);
	EXPECT_GT(PixelsNear(tga, 12, 14, 22), 640 * 480 / 2);
	// the generated atlas of the movie lands under the save path
	EXPECT_FALSE(kuReadWholeFile(dir + "/data/vork3/base/generated/swf/shell.tga").empty());
}

// OpenAL Soft writes what the engine plays into a wave file: the front end's music loop, from its start (when
// that is on a loaded machine does not matter, only that it is heard).
TEST_F(ShellProcessTest, TheFrontEndsMusicReachesTheAudioOutput) {
	const std::string recording = dir + "/heard.wav";
	std::ofstream(dir + "/alsoft.conf") << "[general]\ndrivers = wave\n[wave]\nfile = " << recording << "\n";
	const kuProgramRun run = kuRunProgram(dir, kuTestEngineExe(),
	                                      {"+set", "r_fullscreen", "0", "+set", "r_windowWidth", "640", "+set",
	                                       "r_windowHeight", "480", "+set", "net_port", "-1", "+wait", "120", "+quit"},
	                                      "/dev/null", {"ALSOFT_CONF=" + dir + "/alsoft.conf", "ALSOFT_DRIVERS=wave"});
	EXPECT_EQ(run.status, 0) << run.err;
	EXPECT_EQ(kuWarningLinesOfTheRun(run.out), "");
	EXPECT_GT(SoxPeak(recording), 0.05) << run.out;
}

}  // namespace
