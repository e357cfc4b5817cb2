// The save and load screens tried as a new user would: the engine program on
// the box map under a virtual display, driven by xdotool's keys alone. Escape
// opens the pause menu, its save screen's first row saves into a new numbered
// folder, the load list shows the save with its panel's text, loading it
// (after the question, answered with Enter) brings the game back to the time
// it was saved at, and the delete button with Enter removes its folder. What
// shows is read from screenshots the console takes on request.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "sys/tests/VirtualDisplay.h"
#include "tests/support/ProgramRun.h"

namespace {

kuVirtualDisplay display;

struct colour_t {
	int r, g, b;
};
// the shipped movie's panels: the pause menu's, and the list screens'
const colour_t PAUSE_PANEL = {60, 110, 170};
const colour_t LIST_PANEL = {70, 80, 100};

// Pixels of a 640 x 480 screenshot (24-bit, rows bottom first, blue green red) near a colour.
int PixelsNear(const std::string& tga, colour_t c) {
	int count = 0;
	for (size_t i = 18; i + 2 < tga.size(); i += 3) {
		const unsigned char* p = reinterpret_cast<const unsigned char*>(tga.data()) + i;
		count += abs(p[2] - c.r) <= 6 && abs(p[1] - c.g) <= 6 && abs(p[0] - c.b) <= 6;
	}
	return count;
}

// Bright pixels (text) inside a rectangle given from the top left.
int BrightPixelsIn(const std::string& tga, int x0, int y0, int x1, int y1) {
	int count = 0;
	for (int y = y0; y < y1; y++) {
		for (int x = x0; x < x1; x++) {
			const size_t i = 18 + (static_cast<size_t>(479 - y) * 640 + x) * 3;
			const unsigned char* p = reinterpret_cast<const unsigned char*>(tga.data()) + i;
			count += p[0] > 200 && p[1] > 200 && p[2] > 200;
		}
	}
	return count;
}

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

constexpr int SHOT_SIZE = 18 + 640 * 480 * 3;
// a bound only a broken build reaches: a sanitized start takes seconds on a loaded machine
constexpr int BOUND_MS = 240 * 1000;
constexpr int POLL_MS = 50;

class SaveLoadProcessTest : public testing::Test {
protected:
	static void SetUpTestSuite() { display.Start(); }
	static void TearDownTestSuite() { display.Stop(); }
	void SetUp() override {
		char templ[] = "/tmp/vork3-saveload-XXXXXX";
		ASSERT_NE(mkdtemp(templ), nullptr);
		dir = templ;
		for (const char* sub : {"/data", "/data/vork3", "/data/vork3/base"}) {
			mkdir((dir + sub).c_str(), 0700);
		}
		if (system("xdotool version >/dev/null 2>&1") != 0) {
			GTEST_SKIP() << "no xdotool";
		}
	}
	void TearDown() override {
		Stop();
		(void)system(("rm -rf '" + dir + "'").c_str());
	}
	// The engine with its ticks printed, one a frame; a save's message goes at once.
	void Start(const std::vector<std::string>& extra) {
		const std::string fifo = dir + "/commands" + std::to_string(++runs);
		ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
		commands = open(fifo.c_str(), O_RDWR | O_CLOEXEC);
		ASSERT_GE(commands, 0);
		std::vector<std::string> args = {"+set", "r_fullscreen",          "0",   "+set", "r_windowWidth", "640",
		                                 "+set", "r_windowHeight",        "480", "+set", "net_port",      "-1",
		                                 "+set", "com_fixedTic",          "1",   "+set", "g_frametime",   "1",
		                                 "+set", "dialog_saveClearLevel", "0"};
		args.insert(args.end(), extra.begin(), extra.end());
		pid = kuStartProgram(dir, KU_ENGINE_EXE, args, fifo, {"ALSOFT_DRIVERS=no-such-output"});
		ASSERT_GT(pid, 0);
		window.clear();
	}
	void Stop() {
		if (pid > 0) {
			kill(pid, SIGKILL);
			kuWaitProgram(pid);
			pid = -1;
		}
		if (commands >= 0) {
			close(commands);
			commands = -1;
		}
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
	// A key on the engine's window, the pointer moved into it first so it has the keyboard's focus; then a
	// screenshot, so the frame that took the key has been drawn before the next key.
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
		const bool sent = system(("xdotool mousemove --window " + window + " 630 470 >/dev/null 2>&1").c_str()) == 0 &&
		                  system(("xdotool key " + key + " >/dev/null 2>&1").c_str()) == 0;
		return sent && !Screenshot().empty();
	}
	std::string Log() { return kuReadWholeFile(dir + "/engine.out"); }
	bool Exists(const std::string& rel) {
		struct stat st;
		return stat((dir + "/data/vork3/base/" + rel).c_str(), &st) == 0;
	}

	std::string dir;
	int commands = -1;
	pid_t pid = -1;
	int runs = 0;
	int shots = 0;
	std::string window;
	std::string last;
};

bool OnPause(const std::string& tga) {
	return PixelsNear(tga, PAUSE_PANEL) > 15000 && PixelsNear(tga, LIST_PANEL) == 0;
}
bool OnAList(const std::string& tga) {
	return PixelsNear(tga, LIST_PANEL) > 15000 && PixelsNear(tga, PAUSE_PANEL) == 0;
}

TEST_F(SaveLoadProcessTest, ASaveMadeFromThePauseMenuIsListedAndLoadsBackAtItsGameTime) {
	Start({"+map", "game/testbox"});
	ASSERT_TRUE(Poll([&] { return Log().find("msec to load game/testbox\n") != std::string::npos; })) << Log();
	// two seconds of play first, so the saved time is not the map's start
	ASSERT_TRUE(Poll([&] {
		const std::string out = Log();
		return LastTickTimeBefore(out, out.size()) >= 2000;
	})) << Log();
	ASSERT_TRUE(Key("Escape"));
	ASSERT_TRUE(Shows(OnPause)) << Log();
	// resume, save, load, settings, exit: the second row
	ASSERT_TRUE(Key("Down"));
	ASSERT_TRUE(Key("Return"));
	ASSERT_TRUE(Shows(OnAList)) << Log();
	// the first row is the new save's
	ASSERT_TRUE(Key("Return"));
	ASSERT_TRUE(Poll([&] { return Log().find("\nSaved: vork3_0\n") != std::string::npos; })) << Log();
	EXPECT_TRUE(Exists("savegame/GAME-vork3_0/game.details"));
	const std::string played = Log();
	const int savedAt = LastTickTimeBefore(played, played.find("\nSaved: vork3_0\n"));
	ASSERT_GE(savedAt, 2000) << played;

	// back to the pause menu and on to the load list: the new save is the newest, its panel filled
	ASSERT_TRUE(Key("Escape"));
	ASSERT_TRUE(Shows(OnPause)) << Log();
	ASSERT_TRUE(Key("Down"));
	ASSERT_TRUE(Key("Return"));
	ASSERT_TRUE(Shows([](const std::string& tga) {
		return OnAList(tga) && BrightPixelsIn(tga, 160, 20, 480, 110) > 40;
	})) << Log();
	// over a living player the load asks first; Enter accepts, and the map comes back at the saved time
	ASSERT_TRUE(Key("Return"));
	ASSERT_TRUE(Key("Return"));
	const auto reloadAt = [](const std::string& out) {
		return out.find("\nMap: game/testbox\n", out.find("\nSaved: vork3_0\n"));
	};
	ASSERT_TRUE(Poll([&] {
		const std::string out = Log();
		return reloadAt(out) != std::string::npos && FirstTickTimeAfter(out, reloadAt(out)) > 0;
	})) << Log();
	const std::string reloaded = Log();
	const int firstTick = FirstTickTimeAfter(reloaded, reloadAt(reloaded));
	// the tick after the saved one: at 60 a second, 16 or 17 ms on
	EXPECT_GT(firstTick, savedAt) << reloaded;
	EXPECT_LE(firstTick, savedAt + 17) << reloaded;

	// the load list again; the pointer on the delete button beside it, and Enter confirms: the folder goes
	ASSERT_TRUE(Poll([&] { return Log().find("msec to load game/testbox\n", reloadAt(Log())) != std::string::npos; }));
	ASSERT_TRUE(Key("Escape"));
	ASSERT_TRUE(Shows(OnPause)) << Log();
	ASSERT_TRUE(Key("Down"));
	ASSERT_TRUE(Key("Down"));
	ASSERT_TRUE(Key("Return"));
	ASSERT_TRUE(Shows(OnAList)) << Log();
	ASSERT_TRUE(Exists("savegame/GAME-vork3_0"));
	ASSERT_EQ(system(("xdotool mousemove --window " + window + " 48 249 click 1 >/dev/null 2>&1").c_str()), 0);
	ASSERT_FALSE(Screenshot().empty());
	ASSERT_TRUE(Key("Return"));
	EXPECT_TRUE(Poll([&] { return !Exists("savegame/GAME-vork3_0"); })) << Log();
	EXPECT_TRUE(Exists("savegame/GAME-autosave"));
	Command("quit");
	EXPECT_EQ(kuWaitProgram(pid), 0) << Log();
	pid = -1;
}

}  // namespace
