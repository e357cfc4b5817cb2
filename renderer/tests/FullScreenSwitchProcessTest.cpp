// The switch from a window to full screen and back, as the console makes it
// ("r_fullscreen" and "vid_restart"): the engine program under a virtual
// display of 1280 x 1024 without a window manager, its front end's frame read
// from the screenshots it takes on request. Each shot must be the size of the
// window or screen and have all four corners drawn: the front end's backdrop
// reaches every edge, where a frame drawn at the old size leaves black.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "sys/tests/VirtualDisplay.h"
#include "tests/support/ProgramRun.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TestPaths.h"

namespace {

constexpr int SCREEN_WIDTH = 1280;
constexpr int SCREEN_HEIGHT = 1024;
// a bound only a broken build reaches: a sanitized start takes seconds on a loaded machine
constexpr int BOUND_MS = 240 * 1000;
constexpr int POLL_MS = 50;
constexpr int CORNER = 8;

// Polls done until it is true or the bound passes on the wall's clock (not counting the sleeps alone, which leaves
// out the time done takes).
template <class done_t>
bool Poll(done_t done) {
	for (const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(BOUND_MS);
	     std::chrono::steady_clock::now() < end;) {
		if (done()) {
			return true;
		}
		usleep(POLL_MS * 1000);
	}
	return false;
}

struct shot_t {
	int width = 0, height = 0;
	std::string pixels;  // 24-bit, rows bottom first
};

shot_t ReadShot(const std::string& path) {
	shot_t shot;
	const std::string tga = kuReadWholeFile(path);
	if (tga.size() < 18) {
		return shot;
	}
	const unsigned char* h = reinterpret_cast<const unsigned char*>(tga.data());
	const int width = h[12] | h[13] << 8, height = h[14] | h[15] << 8;
	if (h[16] != 24 || tga.size() != 18 + static_cast<size_t>(width) * height * 3) {
		return shot;  // still being written
	}
	shot.width = width;
	shot.height = height;
	shot.pixels = tga.substr(18);
	return shot;
}

// Whether every pixel of the corner block at (cx, cy) (0 or 1 each: left or right, top or bottom) is drawn,
// none left black.
bool CornerDrawn(const shot_t& shot, int cx, int cy) {
	for (int dy = 0; dy < CORNER; dy++) {
		for (int dx = 0; dx < CORNER; dx++) {
			const int x = cx != 0 ? shot.width - 1 - dx : dx;
			const int rowFromTop = cy != 0 ? shot.height - 1 - dy : dy;
			const size_t at = (static_cast<size_t>(shot.height - 1 - rowFromTop) * shot.width + x) * 3;
			const unsigned char* p = reinterpret_cast<const unsigned char*>(shot.pixels.data()) + at;
			if (p[0] + p[1] + p[2] < 10) {
				return false;
			}
		}
	}
	return true;
}

std::string Corners(const shot_t& shot) {
	std::string s;
	for (int cy = 0; cy < 2; cy++) {
		for (int cx = 0; cx < 2; cx++) {
			s += std::string(cy != 0 ? "bottom " : "top ") + (cx != 0 ? "right" : "left") + ": " +
			     (CornerDrawn(shot, cx, cy) ? "drawn" : "black") + "\n";
		}
	}
	return s;
}

class FullScreenSwitchProcessTest : public testing::Test {
protected:
	static void SetUpTestSuite() { display.Start("1280x1024x24"); }
	static void TearDownTestSuite() { display.Stop(); }
	void SetUp() override {
		dir = kuMakeTempFolder("vork3-fullscreen-");
		ASSERT_FALSE(dir.empty());
		for (const char* sub : {"/data", "/data/vork3", "/data/vork3/base"}) {
			mkdir((dir + sub).c_str(), 0700);
		}
		const std::string fifo = dir + "/commands";
		ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
		// held open for writing first, so the engine's open of its standard input does not wait
		commands = open(fifo.c_str(), O_RDWR | O_CLOEXEC);
		ASSERT_GE(commands, 0);
		pid = kuStartProgram(dir, kuTestEngineExe(),
		                     kuUndrawnEngineArgs({"+set", "r_windowWidth", "640", "+set", "r_windowHeight", "480",
		                                          "+set", "net_port", "-1"}),
		                     fifo, {"ALSOFT_DRIVERS=no-such-output"});
		ASSERT_GT(pid, 0);
	}
	void TearDown() override {
		if (pid > 0) {
			kill(pid, SIGKILL);
			kuWaitProgram(pid);
		}
		if (commands >= 0) {
			close(commands);
		}
		(void)system(("rm -rf '" + dir + "'").c_str());
	}
	void Command(const std::string& line) {
		const std::string text = line + "\n";
		ASSERT_EQ(write(commands, text.data(), text.size()), static_cast<ssize_t>(text.size()));
	}
	// Shots until one is width x height with its four corners drawn (kept in last); false when none is.
	bool ShowsWholeFrame(int width, int height) {
		return Poll([&] {
			       const std::string name = "shot" + std::to_string(++shots) + ".tga";
			       Command(kuShotCommands(name));
			       const std::string path = dir + "/data/vork3/base/" + name;
			       if (!Poll([&] { return ReadShot(path).width > 0; })) {
				       return true;  // no shot at all: the test fails below
			       }
			       last = ReadShot(path);
			       return last.width == width && last.height == height && CornerDrawn(last, 0, 0) &&
			              CornerDrawn(last, 1, 0) && CornerDrawn(last, 0, 1) && CornerDrawn(last, 1, 1);
		       }) &&
		       last.width == width;
	}
	std::string Log() { return kuReadWholeFile(dir + "/engine.out") + kuSanitizerReports(dir); }

	static inline kuVirtualDisplay display;
	std::string dir;
	int commands = -1;
	pid_t pid = -1;
	int shots = 0;
	shot_t last;
};

TEST_F(FullScreenSwitchProcessTest, TheWholeFrameIsDrawnInTheWindowOnTheFullScreenAndInTheWindowAgain) {
	ASSERT_TRUE(ShowsWholeFrame(640, 480)) << last.width << " x " << last.height << "\n" << Corners(last) << Log();
	Command("set r_fullscreen 1");
	Command("vid_restart");
	ASSERT_TRUE(ShowsWholeFrame(SCREEN_WIDTH, SCREEN_HEIGHT)) << last.width << " x " << last.height << "\n"
	                                                          << Corners(last) << Log();
	Command("set r_fullscreen 0");
	Command("vid_restart");
	ASSERT_TRUE(ShowsWholeFrame(640, 480)) << last.width << " x " << last.height << "\n" << Corners(last) << Log();
	Command("quit");
	EXPECT_EQ(kuWaitProgram(pid), 0) << Log();
	pid = -1;
}

}  // namespace
