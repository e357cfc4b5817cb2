// A campaign started and the credits rolled as a new user would: the engine
// program under a virtual display, driven by xdotool's keys alone, its audio
// written to a wave file by OpenAL Soft. From the root menu through the
// campaign, new-game and difficulty screens the second expansion's intro types
// its text (read from screenshots the console takes on request) with its
// typing sound, then starts the campaign's first map; the credits open from
// the root menu, roll and return.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>

#include "sys/tests/VirtualDisplay.h"
#include "tests/support/ProgramRun.h"

namespace {

kuVirtualDisplay display;

struct colour_t {
	int r, g, b;
};
// the shipped movie's panels (tools/make_ui_data.py)
const colour_t ROOT_PANEL = {60, 110, 170};
const colour_t LIST_PANEL = {70, 80, 100};
const colour_t NEW_GAME_PANEL = {90, 60, 120};
const colour_t DIFFICULTY_PANEL = {120, 60, 80};
const colour_t CREDITS_PANEL = {40, 100, 80};

const unsigned char* Pixel(const std::string& tga, size_t i) {
	return reinterpret_cast<const unsigned char*>(tga.data()) + i;
}

// Pixels of a 640 x 480 screenshot (24-bit, rows bottom first, blue green red) near a colour.
int PixelsNear(const std::string& tga, colour_t c) {
	int count = 0;
	for (size_t i = 18; i + 2 < tga.size(); i += 3) {
		const unsigned char* p = Pixel(tga, i);
		count += abs(p[2] - c.r) <= 6 && abs(p[1] - c.g) <= 6 && abs(p[0] - c.b) <= 6;
	}
	return count;
}

// The texts are drawn white.
int BrightPixels(const std::string& tga) {
	int count = 0;
	for (size_t i = 18; i + 2 < tga.size(); i += 3) {
		const unsigned char* p = Pixel(tga, i);
		count += p[0] > 200 && p[1] > 200 && p[2] > 200;
	}
	return count;
}

int PixelsDiffering(const std::string& a, const std::string& b) {
	int count = 0;
	for (size_t i = 18; i + 2 < a.size() && i + 2 < b.size(); i += 3) {
		count += memcmp(Pixel(a, i), Pixel(b, i), 3) != 0;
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

constexpr int SHOT_SIZE = 18 + 640 * 480 * 3;
// a bound only a broken build reaches: a sanitized start takes seconds on a loaded machine
constexpr int BOUND_MS = 240 * 1000;
constexpr int POLL_MS = 50;

class CampaignProcessTest : public testing::Test {
protected:
	static void SetUpTestSuite() { display.Start(); }
	static void TearDownTestSuite() { display.Stop(); }
	void SetUp() override {
		char templ[] = "/tmp/vork3-campaign-XXXXXX";
		ASSERT_NE(mkdtemp(templ), nullptr);
		dir = templ;
		for (const char* sub : {"/data", "/data/vork3", "/data/vork3/base"}) {
			mkdir((dir + sub).c_str(), 0700);
		}
		if (system("xdotool version >/dev/null 2>&1") != 0) {
			GTEST_SKIP() << "no xdotool";
		}
		recording = dir + "/audio.wav";
		const std::string conf = dir + "/alsoft.conf";
		std::ofstream(conf) << "[general]\ndrivers = wave\n[wave]\nfile = " << recording << "\n";
		const std::string fifo = dir + "/commands";
		ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
		// held open for writing first, so the engine's open of its standard input does not wait
		commands = open(fifo.c_str(), O_RDWR | O_CLOEXEC);
		ASSERT_GE(commands, 0);
		pid = kuStartProgram(dir, KU_ENGINE_EXE,
		                     {"+set", "r_fullscreen", "0", "+set", "r_windowWidth", "640", "+set", "r_windowHeight",
		                      "480", "+set", "net_port", "-1", "+set", "s_showStartSound", "1"},
		                     fifo, {"ALSOFT_CONF=" + conf, "ALSOFT_DRIVERS=wave"});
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
	// The loudest sample sox finds in the recording near the typing sound's 2 kHz, -1 when it cannot tell.
	double TypingPeak() {
		double peak = -1;
		if (FILE* pipe = popen(("sox '" + recording + "' -n sinc 1800-2200 stat 2>&1").c_str(), "r")) {
			char line[256];
			while (fgets(line, sizeof(line), pipe) != nullptr) {
				if (strncmp(line, "Maximum amplitude:", 18) == 0) {
					peak = atof(line + 18);
				}
			}
			pclose(pipe);
		}
		return peak;
	}

	std::string dir;
	std::string recording;
	int commands = -1;
	pid_t pid = -1;
	int shots = 0;
	std::string window;
	std::string last;
};

std::function<bool(const std::string&)> OnPanel(colour_t panel) {
	return [panel](const std::string& tga) {
		return PixelsNear(tga, panel) > 640 * 480 / 10 && PixelsNear(tga, ROOT_PANEL) == 0;
	};
}
bool OnRoot(const std::string& tga) {
	return PixelsNear(tga, ROOT_PANEL) > 640 * 480 / 10;
}

TEST_F(CampaignProcessTest, ANewGameTypesItsIntroWithItsSoundThenStartsTheCampaignsFirstMap) {
	ASSERT_TRUE(Shows(OnRoot)) << Log();
	// the campaign screen, the bar's second entry; without saves its first row is the new game
	ASSERT_TRUE(Key("Right"));
	ASSERT_TRUE(Key("Return"));
	ASSERT_TRUE(Shows(OnPanel(LIST_PANEL))) << Log();
	ASSERT_TRUE(Key("Return"));
	ASSERT_TRUE(Shows(OnPanel(NEW_GAME_PANEL))) << Log();
	// back and in again, then the third campaign
	ASSERT_TRUE(Key("Escape"));
	ASSERT_TRUE(Shows(OnPanel(LIST_PANEL))) << Log();
	ASSERT_TRUE(Key("Return"));
	ASSERT_TRUE(Shows(OnPanel(NEW_GAME_PANEL))) << Log();
	ASSERT_TRUE(Key("Down"));
	ASSERT_TRUE(Key("Down"));
	ASSERT_TRUE(Key("Return"));
	ASSERT_TRUE(Shows(OnPanel(DIFFICULTY_PANEL))) << Log();
	const int before = BrightPixels(last);
	// the skill the configuration names is focused: the second level
	ASSERT_TRUE(Key("Return"));
	// the intro types its lines over the screen; how many shots fall within it depends on the machine's pace, so
	// one showing text is all that is asked
	ASSERT_TRUE(Shows([&](const std::string& tga) { return BrightPixels(tga) > before + 40; })) << Log();
	// the keys go nowhere while it plays
	ASSERT_TRUE(Key("Escape"));
	ASSERT_TRUE(Poll([&] { return Log().find("\nMap: game/box_keld\n") != std::string::npos; })) << Log();
	EXPECT_NE(Log().find("Playing sound/shell/print_text"), std::string::npos) << Log();
	EXPECT_EQ(Log().find("menuNewGame"), std::string::npos);
	Command("quit");
	EXPECT_EQ(kuWaitProgram(pid), 0) << Log();
	pid = -1;
	EXPECT_GT(TypingPeak(), 0.02) << Log();
}

TEST_F(CampaignProcessTest, TheCreditsOpenFromTheRootMenuRollAndReturn) {
	ASSERT_TRUE(Shows(OnRoot)) << Log();
	// the bar's fifth entry
	for (int i = 0; i < 4; i++) {
		ASSERT_TRUE(Key("Right"));
	}
	ASSERT_TRUE(Key("Return"));
	ASSERT_TRUE(Shows(OnPanel(CREDITS_PANEL))) << Log();
	// the lines move up: later shots differ from the first
	const std::string first = last;
	ASSERT_TRUE(Shows([&](const std::string& tga) {
		return OnPanel(CREDITS_PANEL)(tga) && PixelsDiffering(first, tga) > 200;
	})) << Log();
	ASSERT_TRUE(Key("Escape"));
	ASSERT_TRUE(Shows(OnRoot)) << Log();
	Command("quit");
	EXPECT_EQ(kuWaitProgram(pid), 0) << Log();
	pid = -1;
}

}  // namespace
