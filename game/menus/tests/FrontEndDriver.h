#ifndef GAME_MENUS_TESTS_FRONTENDDRIVER_H
#define GAME_MENUS_TESTS_FRONTENDDRIVER_H

// The engine program under a virtual display, driven as a new user would: keys
// by xdotool on its window, console commands through a FIFO on its standard
// input, and what shows read from the screenshots it takes on request, polled
// until they show what is asked or a generous bound passes. The save path is a
// temporary folder of the test's own.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "sys/tests/VirtualDisplay.h"
#include "tests/support/ProgramRun.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TestPaths.h"

namespace frontend {

struct colour_t {
	int r, g, b;
};

constexpr int SHOT_WIDTH = 640;
constexpr int SHOT_HEIGHT = 480;
constexpr int SHOT_SIZE = 18 + SHOT_WIDTH * SHOT_HEIGHT * 3;
// a bound only a broken build reaches: a sanitized start takes seconds on a loaded machine
constexpr int BOUND_MS = 240 * 1000;
constexpr int POLL_MS = 50;

// The end of a wait of BOUND_MS by the wall's clock: each try (a screenshot, a frame's texts) takes a frame or more
// of it besides the poll's sleep, which alone made a bound of four minutes take longer than the test may run.
inline std::chrono::steady_clock::time_point Deadline() {
	return std::chrono::steady_clock::now() + std::chrono::milliseconds(BOUND_MS);
}

inline const unsigned char* Pixel(const std::string& tga, size_t i) {
	return reinterpret_cast<const unsigned char*>(tga.data()) + i;
}

// The pixel at x, y counted from the top-left of a screenshot (24-bit, rows bottom first, blue green red).
inline colour_t PixelAt(const std::string& tga, int x, int y) {
	const unsigned char* p = Pixel(tga, 18 + (static_cast<size_t>(SHOT_HEIGHT - 1 - y) * SHOT_WIDTH + x) * 3);
	return {p[2], p[1], p[0]};
}

inline bool Near(colour_t a, colour_t b) {
	return abs(a.r - b.r) <= 6 && abs(a.g - b.g) <= 6 && abs(a.b - b.b) <= 6;
}

// Pixels of a screenshot near a colour.
inline int PixelsNear(const std::string& tga, colour_t c) {
	int count = 0;
	for (size_t i = 18; i + 2 < tga.size(); i += 3) {
		const unsigned char* p = Pixel(tga, i);
		count += Near({p[2], p[1], p[0]}, c);
	}
	return count;
}

// Pixels near a colour inside a rectangle given from the top left.
inline int PixelsNearIn(const std::string& tga, colour_t c, int x0, int y0, int x1, int y1) {
	int count = 0;
	for (int y = y0; y < y1; y++) {
		for (int x = x0; x < x1; x++) {
			count += Near(PixelAt(tga, x, y), c);
		}
	}
	return count;
}

// Bright pixels (the texts are drawn white) inside a rectangle given from the top left.
inline int BrightPixelsIn(const std::string& tga, int x0, int y0, int x1, int y1) {
	int count = 0;
	for (int y = y0; y < y1; y++) {
		for (int x = x0; x < x1; x++) {
			const colour_t p = PixelAt(tga, x, y);
			count += p.r > 200 && p.g > 200 && p.b > 200;
		}
	}
	return count;
}

// The first output line of command, empty when it fails.
inline std::string FirstLine(const std::string& command) {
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

inline kuVirtualDisplay& Display() {
	static kuVirtualDisplay display;
	return display;
}

// Where "where" puts the player's view; ok when it answered.
struct view_t {
	bool ok = false;
	float x = 0, y = 0, z = 0, yaw = 0;
};

// A text the movie runtime drew in a frame, as swf_printTexts reports it: its movie, the screen rectangle of its
// glyphs in pixels from the top left, and the string it shows.
struct drawnText_t {
	std::string movie;
	int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
	std::string text;
};
// One frame's texts and the screen's size; ok when the engine reported them.
struct frameTexts_t {
	bool ok = false;
	int width = 0, height = 0;
	std::vector<drawnText_t> texts;
	// The first text that shows exactly s, or null.
	const drawnText_t* Find(const std::string& s) const {
		for (const drawnText_t& t : texts) {
			if (t.text == s) {
				return &t;
			}
		}
		return nullptr;
	}
};

// The frame numbered serial in the engine's output, when its end has been printed.
inline frameTexts_t ParseTexts(const std::string& log, int serial) {
	frameTexts_t frame;
	const std::string text = "swfText " + std::to_string(serial) + " ";
	const std::string end = "swfTexts " + std::to_string(serial) + " end ";
	for (size_t at = 0; at < log.size();) {
		size_t next = log.find('\n', at);
		if (next == std::string::npos) {
			break;  // a line still being written
		}
		const std::string line = log.substr(at, next - at);
		at = next + 1;
		if (line.compare(0, end.size(), end) == 0) {
			frame.ok = sscanf(line.c_str() + end.size(), "%d %d", &frame.width, &frame.height) == 2;
		} else if (line.compare(0, text.size(), text) == 0) {
			drawnText_t t;
			char movie[128];
			int used = 0;
			if (sscanf(line.c_str() + text.size(), "%127s %d %d %d %d %n", movie, &t.x1, &t.y1, &t.x2, &t.y2, &used) <
			    5) {
				continue;
			}
			t.movie = movie;
			const std::string shown = line.substr(text.size() + used);
			for (size_t i = 0; i < shown.size(); i++) {
				const bool newline = shown[i] == '\\' && i + 1 < shown.size() && shown[i + 1] == 'n';
				t.text += newline ? '\n' : shown[i];
				i += newline;
			}
			frame.texts.push_back(t);
		}
	}
	return frame;
}

class Driver : public testing::Test {
protected:
	static void SetUpTestSuite() { Display().Start(); }
	static void TearDownTestSuite() { Display().Stop(); }
	// The test's own save path under a folder named from prefix; skips the test without xdotool.
	void SetUp() override {
		dir = kuMakeTempFolder(("vork3-" + prefix + "-").c_str());
		ASSERT_FALSE(dir.empty());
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

	// The engine in a 640 x 480 window without networking, args after those, its standard input a new FIFO.
	void Start(const std::vector<std::string>& args, const std::vector<std::string>& env) {
		const std::string fifo = dir + "/commands" + std::to_string(++runs);
		ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
		// held open for writing first, so the engine's open of its standard input does not wait
		commands = open(fifo.c_str(), O_RDWR | O_CLOEXEC);
		ASSERT_GE(commands, 0);
		std::vector<std::string> line = {"+set", "r_fullscreen",   "0",   "+set", "r_windowWidth", "640",
		                                 "+set", "r_windowHeight", "480", "+set", "net_port",      "-1"};
		if (undrawn) {
			line.insert(line.end(), {"+set", "r_skipBackEnd", "1"});
		}
		line.insert(line.end(), args.begin(), args.end());
		pid = kuStartProgram(dir, kuTestEngineExe(), line, fifo, env);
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
	// The engine asked to quit: its exit code.
	int Quit() {
		Command("quit");
		const int status = kuWaitProgram(pid);
		pid = -1;
		return status;
	}

	bool Poll(const std::function<bool()>& done) {
		for (const auto end = Deadline(); std::chrono::steady_clock::now() < end;) {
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
	// Asks for the screenshot name (in the save folder), drawn for it alone when the engine is undrawn.
	void AskShot(const std::string& name) { Command(undrawn ? kuShotCommands(name) : "screenshot " + name); }
	// A screenshot taken now; empty when the engine takes none within the bound. With worldInShotsOnly the
	// world is drawn for the shot alone, the frames between drawing none (r_skipRender).
	std::string Screenshot() {
		const std::string name = "shot" + std::to_string(++shots) + ".tga";
		const std::string path = dir + "/data/vork3/base/" + name;
		if (worldInShotsOnly) {
			Command("set r_skipRender 0");
		}
		AskShot(name);
		std::string tga;
		Poll([&] {
			tga = kuReadWholeFile(path);
			return tga.size() == static_cast<size_t>(SHOT_SIZE);
		});
		if (worldInShotsOnly) {
			Command("set r_skipRender 1");
		}
		return tga;
	}
	// Screenshots until one satisfies shows (kept in last); false when none does within the bound.
	bool Shows(const std::function<bool(const std::string&)>& shows) {
		for (const auto end = Deadline(); std::chrono::steady_clock::now() < end;) {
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
	// The texts of the next frame the engine draws (swf_printTexts); not ok when none is reported within the bound.
	frameTexts_t Texts() {
		const int serial = ++textFrames;
		Command("set swf_printTexts " + std::to_string(serial));
		frameTexts_t frame;
		Poll([&] {
			frame = ParseTexts(Log(), serial);
			return frame.ok;
		});
		return frame;
	}
	// Frames' texts until one satisfies shows (kept in lastTexts); false when none does within the bound.
	bool ShowsTexts(const std::function<bool(const frameTexts_t&)>& shows) {
		for (const auto end = Deadline(); std::chrono::steady_clock::now() < end;) {
			lastTexts = Texts();
			if (!lastTexts.ok) {
				return false;
			}
			if (shows(lastTexts)) {
				return true;
			}
			usleep(POLL_MS * 1000);
		}
		return false;
	}
	// xdotool on the engine's window: the pointer moved into it first, so it has the keyboard's focus. With
	// shotAfterKey a screenshot follows, so the frame that took the key has been drawn before the next key.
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
		return sent && (!shotAfterKey || !Screenshot().empty());
	}
	// xdotool holds or lets go of a key or, for "mouseN", mouse button N over the window, the pointer moved to
	// its centre first, where the game keeps it.
	bool Hold(const std::string& key, bool down) {
		if (window.empty()) {
			Poll([&] {
				window = FirstLine("xdotool search --pid " + std::to_string(pid) + " 2>/dev/null");
				return !window.empty();
			});
			if (window.empty()) {
				return false;
			}
		}
		const std::string action = key.rfind("mouse", 0) == 0
		                               ? std::string(down ? "mousedown " : "mouseup ") + key.substr(5)
		                               : std::string(down ? "keydown " : "keyup ") + key;
		return system(("xdotool mousemove --window " + window + " 320 240 >/dev/null 2>&1").c_str()) == 0 &&
		       system(("xdotool " + action + " >/dev/null 2>&1").c_str()) == 0;
	}
	// The view position "where" prints now; not ok when none comes within a few seconds (before the map runs).
	view_t Where() {
		const std::string mark = "viewat" + std::to_string(++asked) + " \n";
		Command("echo " + mark.substr(0, mark.size() - 2));
		Command("where");
		view_t v;
		for (int waited = 0; waited < 10000 && !v.ok; waited += POLL_MS) {
			const std::string log = Log();
			const size_t at = log.find("\n" + mark);
			const size_t line = at == std::string::npos ? at : log.find("\n(", at);
			if (line != std::string::npos && log.find('\n', line + 1) != std::string::npos) {
				v.ok = sscanf(log.c_str() + line + 2, "%f %f %f) %f", &v.x, &v.y, &v.z, &v.yaw) == 4;
			} else {
				usleep(POLL_MS * 1000);
			}
		}
		return v;
	}
	// The engine's output, then any sanitizer report it wrote (kept, since reading one removes its file).
	std::string Log() {
		sanitizerReports += kuSanitizerReports(dir);
		return kuReadWholeFile(dir + "/engine.out") + sanitizerReports;
	}
	std::string sanitizerReports;

	std::string prefix = "frontend";
	bool shotAfterKey = false;
	bool worldInShotsOnly = false;
	// Nothing drawn but the shots (r_skipBackEnd, kuShotCommands): for tests whose steps wait on what the
	// engine prints and shows in its shots, never on frames that drawing makes long.
	bool undrawn = false;
	std::string dir;
	int commands = -1;
	pid_t pid = -1;
	int runs = 0;
	int shots = 0;
	int asked = 0;       // "where" questions so far
	int textFrames = 0;  // frames whose texts were asked for
	frameTexts_t lastTexts;
	std::string window;
	std::string last;
};

}  // namespace frontend

#endif
