// The front end tried as a new user would: the engine program under a virtual
// display, driven by xdotool's keys alone, from the root menu back to the
// press-start covers and on again, into the campaign screen and the developer
// list, whose row loads the box map. What shows is read from screenshots the
// console takes on request (commands on standard input), polled until they
// show the screen or a generous bound passes.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

#include "sys/tests/VirtualDisplay.h"
#include "tests/support/ProgramRun.h"

namespace {

kuVirtualDisplay display;

// The colours of the shipped movie's panels and of the covers' top rows.
struct colour_t {
	int r, g, b;
};
const colour_t ROOT_PANEL = {60, 110, 170};
const colour_t START_PANEL = {200, 120, 40};
const colour_t LIST_PANEL = {70, 80, 100};
// The three covers' middles across the screen, left to right, and the channel each cover's picture is strongest in
// at its top (red, blue, green): a cover drawn without its picture is one flat colour.
const int COVER_MIDDLES[] = {146, 320, 493};
const int COVER_CHANNELS[] = {0, 2, 1};

// Pixels of a 640 x 480 screenshot (24-bit, rows bottom first, blue green red) near a colour.
int PixelsNear(const std::string& tga, colour_t c) {
	int count = 0;
	for (size_t i = 18; i + 2 < tga.size(); i += 3) {
		const unsigned char* p = reinterpret_cast<const unsigned char*>(tga.data()) + i;
		count += abs(p[2] - c.r) <= 6 && abs(p[1] - c.g) <= 6 && abs(p[0] - c.b) <= 6;
	}
	return count;
}

// The pixel at x, y counted from the top-left.
colour_t PixelAt(const std::string& tga, int x, int y) {
	const unsigned char* p = reinterpret_cast<const unsigned char*>(tga.data()) + 18 + ((479 - y) * 640 + x) * 3;
	return {p[2], p[1], p[0]};
}

// The first output line of command, empty when it fails.
std::string FirstLine(const std::string& command) {
	FILE* pipe = popen(command.c_str(), "r");
	if (pipe == nullptr) {
		return "";
	}
	char line[256] = "";
	if (fgets(line, sizeof(line), pipe) == nullptr) {
		line[0] = '\0';
	}
	pclose(pipe);
	std::string s = line;
	while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) {
		s.pop_back();
	}
	return s;
}

constexpr int SHOT_SIZE = 18 + 640 * 480 * 3;
// a bound only a broken build reaches: a sanitized start takes seconds on a loaded machine
constexpr int BOUND_MS = 240 * 1000;
constexpr int POLL_MS = 50;

class FrontEndProcessTest : public testing::Test {
protected:
	static void SetUpTestSuite() { display.Start(); }
	static void TearDownTestSuite() { display.Stop(); }
	void SetUp() override {
		char templ[] = "/tmp/vork3-frontend-XXXXXX";
		ASSERT_NE(mkdtemp(templ), nullptr);
		dir = templ;
		for (const char* sub : {"/data", "/data/vork3", "/data/vork3/base"}) {
			mkdir((dir + sub).c_str(), 0700);
		}
		if (system("xdotool version >/dev/null 2>&1") != 0) {
			GTEST_SKIP() << "no xdotool";
		}
		const std::string fifo = dir + "/commands";
		ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
		// held open for writing first, so the engine's open of its standard input does not wait
		commands = open(fifo.c_str(), O_RDWR | O_CLOEXEC);
		ASSERT_GE(commands, 0);
		pid = kuStartProgram(dir, KU_ENGINE_EXE,
		                     {"+set", "r_fullscreen", "0", "+set", "r_windowWidth", "640", "+set", "r_windowHeight",
		                      "480", "+set", "net_port", "-1"},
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

	bool Poll(const std::function<bool()>& done) {
		for (int waited = 0; waited < BOUND_MS; waited += POLL_MS) {
			if (done()) {
				return true;
			}
			usleep(POLL_MS * 1000);
		}
		return false;
	}
	void Command(const std::string& line) {
		const std::string text = line + "\n";
		ASSERT_EQ(write(commands, text.data(), text.size()), static_cast<ssize_t>(text.size()));
	}
	// A screenshot taken now; empty when the engine takes none within the bound.
	std::string Screenshot() {
		const std::string name = "shot" + std::to_string(++shots) + ".tga";
		const std::string path = dir + "/data/vork3/base/" + name;
		Command("screenshot " + name);
		std::string tga;
		Poll([&] {
			tga = kuReadWholeFile(path);
			return tga.size() == static_cast<size_t>(SHOT_SIZE);
		});
		return tga;
	}
	// Screenshots until one satisfies shows; false when none does within the bound.
	bool Shows(const std::function<bool(const std::string&)>& shows) {
		for (int waited = 0; waited < BOUND_MS; waited += POLL_MS) {
			last = Screenshot();
			if (last.empty()) {
				return false;
			}
			if (shows(last)) {
				return true;
			}
			usleep(POLL_MS * 1000);
		}
		return false;
	}
	// xdotool on the engine's window: the pointer moved into it first, so it has the keyboard's focus.
	bool Key(const std::string& key) {
		if (window.empty()) {
			Poll([&] {
				window = FirstLine("xdotool search --pid " + std::to_string(pid) + " 2>/dev/null");
				return !window.empty();
			});
			if (window.empty()) {
				return false;
			}
		}
		return system(("xdotool mousemove --window " + window + " 630 470 >/dev/null 2>&1").c_str()) == 0 &&
		       system(("xdotool key " + key + " >/dev/null 2>&1").c_str()) == 0;
	}
	std::string Log() { return kuReadWholeFile(dir + "/engine.out"); }

	std::string dir;
	int commands = -1;
	pid_t pid = -1;
	int shots = 0;
	std::string window;
	std::string last;
};

bool OnRoot(const std::string& tga) {
	return PixelsNear(tga, ROOT_PANEL) > 640 * 480 / 10 && PixelsNear(tga, START_PANEL) == 0;
}
bool OnPressStart(const std::string& tga) {
	// the root panel gone (a few of the blue cover's pixels come near its colour)
	if (PixelsNear(tga, START_PANEL) == 0 || PixelsNear(tga, ROOT_PANEL) > 100) {
		return false;
	}
	// each picture: its own hue near the top, darkening to the bottom
	for (int i = 0; i < 3; i++) {
		const colour_t top = PixelAt(tga, COVER_MIDDLES[i], 60);
		const colour_t bottom = PixelAt(tga, COVER_MIDDLES[i], 210);
		const int channels[3] = {top.r, top.g, top.b};
		const int strongest = channels[COVER_CHANNELS[i]];
		for (int c = 0; c < 3; c++) {
			if (c != COVER_CHANNELS[i] && channels[c] + 30 > strongest) {
				return false;
			}
		}
		if (bottom.r + bottom.g + bottom.b + 100 > top.r + top.g + top.b) {
			return false;
		}
	}
	return true;
}
bool OnAList(const std::string& tga) {
	return PixelsNear(tga, LIST_PANEL) > 640 * 480 / 10 && PixelsNear(tga, ROOT_PANEL) == 0;
}

TEST_F(FrontEndProcessTest, TheKeyboardLeadsFromThePressStartCoversThroughTheRootMenuToARunningMap) {
	// signed in at start, the program opens on the root menu
	ASSERT_TRUE(Shows(OnRoot)) << Log();
	// back, without a question, to the three covers
	ASSERT_TRUE(Key("Escape"));
	ASSERT_TRUE(Shows(OnPressStart)) << Log();
	// the main game in the middle, chosen with the accept key
	ASSERT_TRUE(Key("Return"));
	ASSERT_TRUE(Shows(OnRoot)) << Log();
	// the campaign screen, the bar's second entry
	ASSERT_TRUE(Key("Right"));
	ASSERT_TRUE(Key("Return"));
	ASSERT_TRUE(Shows(OnAList)) << Log();
	ASSERT_TRUE(Key("Escape"));
	ASSERT_TRUE(Shows(OnRoot)) << Log();
	// the developer list, the first entry, whose last row but one is the box map, two steps up from the top
	ASSERT_TRUE(Key("Left"));
	ASSERT_TRUE(Key("Return"));
	ASSERT_TRUE(Shows(OnAList)) << Log();
	ASSERT_TRUE(Key("Up"));
	ASSERT_TRUE(Key("Up"));
	ASSERT_TRUE(Key("Return"));
	ASSERT_TRUE(Poll([&] { return Log().find("msec to load game/testbox\n") != std::string::npos; })) << Log();
	EXPECT_NE(Log().find("\nMap: game/testbox\n"), std::string::npos);
	Command("quit");
	EXPECT_EQ(kuWaitProgram(pid), 0) << Log();
	pid = -1;
}

}  // namespace
