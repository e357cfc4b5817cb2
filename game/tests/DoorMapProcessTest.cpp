// As a new player would: the shipped door test map loads from the command line
// without an error or a warning; the double door in the first doorway, opened at
// the console, stands shut, opening and open on screen, is heard opening in the
// audio OpenAL Soft writes to a wave file, and is shut again once its wait is over.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "sys/tests/VirtualDisplay.h"
#include "tests/support/ProgramRun.h"

namespace {

kuVirtualDisplay display;

class DoorMapProcessTest : public ::testing::Test {
protected:
	static void SetUpTestSuite() { display.Start(); }
	static void TearDownTestSuite() { display.Stop(); }
	std::string dir;

	void SetUp() override {
		char templ[] = "/tmp/vork3-doors-XXXXXX";
		ASSERT_NE(mkdtemp(templ), nullptr);
		dir = templ;
		mkdir((dir + "/data").c_str(), 0700);
	}
	void TearDown() override { (void)system(("rm -rf '" + dir + "'").c_str()); }
	std::string SaveBase() const { return dir + "/data/vork3/base"; }
};

// Pixels that differ between two 640 x 480 24-bit screenshots within columns x0..x1 and rows y0..y1; -1 when
// either is not a whole shot.
int Changed(const std::string& a, const std::string& b, int x0, int x1, int y0, int y1) {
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

TEST_F(DoorMapProcessTest, TheDoubleDoorOpensOnScreenAndShutsAgainAfterItsWait) {
	// the halves move 40 units at 96 a second (25 ticks), wait 1 s and come back; the map has no collision world,
	// so a gravity too weak to matter during the load and no-clip from its first frames keep the player at its start
	const std::string line =
	    "+set r_fullscreen 0 +set r_windowWidth 640 +set r_windowHeight 480 +set net_port -1 +set com_fixedTic 1 "
	    "+set com_smp 0 +set s_showStartSound 1 +set g_gravity 0.001 +set g_showHud 0 +set com_disableAutoSaves 1 "
	    "+devmap game/doortest +wait 2 +noclip +wait 18 +screenshot shut.tga +trigger door_right +wait 12 "
	    "+screenshot opening.tga +wait 40 +screenshot open.tga +wait 80 +screenshot shut_again.tga +quit";
	std::vector<std::string> args;
	for (size_t at = 0; at < line.size();) {
		const size_t end = std::min(line.find(' ', at), line.size());
		args.push_back(line.substr(at, end - at));
		at = end + 1;
	}
	const std::string recording = dir + "/doors.wav";
	const std::string conf = dir + "/doors.conf";
	std::ofstream(conf) << "[general]\ndrivers = wave\n[wave]\nfile = " << recording << "\n";
	const kuProgramRun run =
	    kuRunProgram(dir, KU_ENGINE_EXE, args, "/dev/null", {"ALSOFT_CONF=" + conf, "ALSOFT_DRIVERS=wave"});
	EXPECT_EQ(run.status, 0) << run.err;
	const std::string& out = run.out;
	EXPECT_EQ(out.find("Error"), std::string::npos) << out;
	for (size_t at = out.find("WARNING"); at != std::string::npos; at = out.find("WARNING", at + 1)) {
		const size_t begin = out.rfind('\n', at) + 1;
		const std::string warning = out.substr(begin, out.find('\n', at) - begin);
		ADD_FAILURE() << warning;
	}
	// the doors' sounds play (the crusher in the next room cycles by itself, so their number is not the
	// double door's alone)
	EXPECT_NE(out.find("door_open: Playing sound/doors/open"), std::string::npos) << out;
	EXPECT_NE(out.find("door_close: Playing sound/doors/close"), std::string::npos) << out;
	double peak = -1;
	if (FILE* pipe = popen(("sox '" + recording + "' -n stat 2>&1").c_str(), "r")) {
		char text[256];
		while (fgets(text, sizeof(text), pipe) != nullptr) {
			if (strncmp(text, "Maximum amplitude:", 18) == 0) {
				peak = atof(text + 18);
			}
		}
		pclose(pipe);
	}
	EXPECT_GT(peak, 0.05) << "heard in the recording";

	const std::string shut = kuReadWholeFile(SaveBase() + "/shut.tga");
	const std::string opening = kuReadWholeFile(SaveBase() + "/opening.tga");
	const std::string open = kuReadWholeFile(SaveBase() + "/open.tga");
	const std::string again = kuReadWholeFile(SaveBase() + "/shut_again.tga");
	// the doorway is 192 units ahead of the start: its halves stand within a third of the screen's middle
	const int x0 = 160, x1 = 480, y0 = 80, y1 = 400;
	const int toOpening = Changed(shut, opening, x0, x1, y0, y1);
	ASSERT_GE(toOpening, 0) << out;
	EXPECT_GT(toOpening, 20) << "moving";
	EXPECT_GT(Changed(opening, open, x0, x1, y0, y1), 20) << "and on to its end";
	EXPECT_GT(Changed(shut, open, x0, x1, y0, y1), 20) << "open";
	EXPECT_EQ(Changed(shut, again, 0, 639, 0, 479), 0) << "shut again as it was";
}

}  // namespace
