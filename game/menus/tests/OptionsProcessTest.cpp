// The system options in the engine program under a virtual display, driven by
// xdotool's keys alone: a step applies at once without writing the
// configuration, quitting with the screen still open writes the applied
// value, and the restart dialog's second button starts the program again with
// its own arguments.

#include <dirent.h>
#include <signal.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "game/menus/tests/FrontEndDriver.h"

namespace {

using frontend::colour_t;
using frontend::PixelsNear;

// The shipped movie's panels (tools/make_ui_data.py).
const colour_t ROOT_PANEL = {60, 110, 170};
const colour_t HUB_PANEL = {70, 80, 100};
const colour_t SYSTEM_PANEL = {90, 60, 110};
const colour_t RESOLUTION_PANEL = {110, 90, 50};
// the message dialog's rim
const colour_t DIALOG_RIM = {200, 170, 90};

// A process's NUL-separated words from procfs.
std::vector<std::string> ProcWords(const std::string& path) {
	const std::string text = kuReadWholeFile(path);
	std::vector<std::string> words;
	for (size_t at = 0; at < text.size();) {
		const size_t end = text.find('\0', at);
		words.push_back(text.substr(at, end == std::string::npos ? std::string::npos : end - at));
		at = end == std::string::npos ? text.size() : end + 1;
	}
	return words;
}

// The processes other than skip whose environment holds the entry: those a run of this test started.
std::vector<pid_t> ProcessesWith(const std::string& entry, pid_t skip) {
	std::vector<pid_t> found;
	DIR* proc = opendir("/proc");
	if (proc == nullptr) {
		return found;
	}
	while (dirent* e = readdir(proc)) {
		const pid_t pid = atoi(e->d_name);
		if (pid <= 0 || pid == skip) {
			continue;
		}
		for (const std::string& word : ProcWords(std::string("/proc/") + e->d_name + "/environ")) {
			if (word == entry) {
				found.push_back(pid);
				break;
			}
		}
	}
	closedir(proc);
	return found;
}

std::function<bool(const std::string&)> OnPanel(colour_t panel) {
	return [panel](const std::string& tga) { return PixelsNear(tga, panel) > 640 * 480 / 10; };
}

// The value of the variable as the configuration file sets it; empty when it does not.
std::string ConfigValue(const std::string& config, const std::string& name) {
	const std::string key = "set " + name + " \"";
	const size_t at = config.find(key);
	if (at == std::string::npos) {
		return "";
	}
	const size_t start = at + key.size();
	return config.substr(start, config.find('"', start) - start);
}

class OptionsProcessTest : public frontend::Driver {
protected:
	void SetUp() override {
		prefix = "options";
		shotAfterKey = true;
		undrawn = true;
		Driver::SetUp();
	}
	std::string Config() { return kuReadWholeFile(dir + "/data/vork3/base/V3QVZConfig.cfg"); }
	// The width of a screenshot taken now, of whatever size the window has; 0 when none comes.
	int ShotWidth() {
		const std::string name = "sized" + std::to_string(++shots) + ".tga";
		const std::string path = dir + "/data/vork3/base/" + name;
		AskShot(name);
		std::string tga;
		Poll([&] {
			tga = kuReadWholeFile(path);
			if (tga.size() < 18) {
				return false;
			}
			const int w = static_cast<unsigned char>(tga[12]) | static_cast<unsigned char>(tga[13]) << 8;
			const int h = static_cast<unsigned char>(tga[14]) | static_cast<unsigned char>(tga[15]) << 8;
			return tga.size() == 18 + static_cast<size_t>(w) * h * 3;
		});
		return tga.size() < 18 ? 0 : (static_cast<unsigned char>(tga[12]) | static_cast<unsigned char>(tga[13]) << 8);
	}
};

TEST_F(OptionsProcessTest, AVolumeStepIsNotWrittenWhileTheScreenIsOpenButAQuitThenKeepsIt) {
	Start({}, {"ALSOFT_DRIVERS=no-such-output"});
	ASSERT_TRUE(Shows(OnPanel(ROOT_PANEL))) << Log();
	// the settings, the bar's fourth entry, then the hub's third row
	for (const char* key : {"Right", "Right", "Right", "Return"}) {
		ASSERT_TRUE(Key(key));
	}
	ASSERT_TRUE(Shows(OnPanel(HUB_PANEL))) << Log();
	for (const char* key : {"Down", "Down", "Return"}) {
		ASSERT_TRUE(Key(key));
	}
	ASSERT_TRUE(Shows(OnPanel(SYSTEM_PANEL))) << Log();
	const std::string before = ConfigValue(Config(), "s_volume_dB");
	// the volume, the last row: one step down from full
	for (int i = 0; i < 7; i++) {
		ASSERT_TRUE(Key("Down"));
	}
	ASSERT_TRUE(Key("Left"));
	// frames pass with the step applied; none writes it
	for (int i = 0; i < 10; i++) {
		ASSERT_FALSE(Screenshot().empty());
	}
	EXPECT_EQ(ConfigValue(Config(), "s_volume_dB"), before) << Log();
	ASSERT_TRUE(Shows(OnPanel(SYSTEM_PANEL))) << "still on the system options";

	EXPECT_EQ(Quit(), 0) << Log();
	const std::string written = ConfigValue(Config(), "s_volume_dB");
	ASSERT_FALSE(written.empty()) << Config();
	EXPECT_NEAR(atof(written.c_str()), -0.300752, 1e-4) << Config();
}

TEST_F(OptionsProcessTest, TheRestartButtonStartsTheProgramAgainWithItsArgumentsOnceAndTheNewRateHolds) {
	Start({"+set", "si_map", "-1"}, {"ALSOFT_DRIVERS=no-such-output"});
	const pid_t first = pid;
	ASSERT_TRUE(Shows(OnPanel(ROOT_PANEL))) << Log();
	// read once the program draws: while it is still being started, its command line reads empty
	const std::vector<std::string> original = ProcWords("/proc/" + std::to_string(first) + "/cmdline");
	ASSERT_FALSE(original.empty());
	for (const char* key : {"Right", "Right", "Right", "Return"}) {
		ASSERT_TRUE(Key(key));
	}
	ASSERT_TRUE(Shows(OnPanel(HUB_PANEL))) << Log();
	for (const char* key : {"Down", "Down", "Return"}) {
		ASSERT_TRUE(Key(key));
	}
	ASSERT_TRUE(Shows(OnPanel(SYSTEM_PANEL))) << Log();
	// the frame rate, pressed from 60 to 120, then back to the hub: the restart dialog
	ASSERT_TRUE(Key("Down"));
	ASSERT_TRUE(Key("Return"));
	ASSERT_TRUE(Key("Escape"));
	ASSERT_TRUE(Shows([](const std::string& tga) { return PixelsNear(tga, DIALOG_RIM) > 200; })) << Log();
	// its second button, which Escape answers; the program then quits, so no screenshot follows
	shotAfterKey = false;
	ASSERT_TRUE(Key("Escape"));
	EXPECT_EQ(kuWaitProgram(pid), 0) << Log();
	pid = -1;
	const std::string entry = "XDG_DATA_HOME=" + dir + "/data";
	std::vector<pid_t> next;
	ASSERT_TRUE(Poll([&] {
		next = ProcessesWith(entry, first);
		return !next.empty();
	})) << Log();
	ASSERT_EQ(next.size(), 1u) << "one new program";
	std::vector<std::string> words = ProcWords("/proc/" + std::to_string(next[0]) + "/cmdline");
	kill(next[0], SIGKILL);
	std::vector<std::string> expected = original;
	expected.insert(expected.end(), {"+set", "com_skipIntroVideos", "1"});
	EXPECT_EQ(words, expected);
	// the old program wrote the new rate as it quit
	EXPECT_EQ(ConfigValue(Config(), "com_engineHz"), "120") << Config();
	Poll([&] { return ProcessesWith(entry, first).empty(); });
}

TEST_F(OptionsProcessTest, AFullScreenModeResizesTheWindowAndAnUnansweredDialogPutsTheWindowBack) {
	Start({}, {"ALSOFT_DRIVERS=no-such-output"});
	ASSERT_TRUE(Shows(OnPanel(ROOT_PANEL))) << Log();
	for (const char* key : {"Right", "Right", "Right", "Return"}) {
		ASSERT_TRUE(Key(key));
	}
	ASSERT_TRUE(Shows(OnPanel(HUB_PANEL))) << Log();
	for (const char* key : {"Down", "Down", "Return"}) {
		ASSERT_TRUE(Key(key));
	}
	ASSERT_TRUE(Shows(OnPanel(SYSTEM_PANEL))) << Log();
	// the display-mode row opens the resolution screen: windowed, borderless, then the display's one mode
	ASSERT_TRUE(Key("Return"));
	ASSERT_TRUE(Shows(OnPanel(RESOLUTION_PANEL))) << Log();
	shotAfterKey = false;
	ASSERT_TRUE(Key("Down"));
	ASSERT_TRUE(Key("Down"));
	ASSERT_TRUE(Key("Return"));
	// the window takes the virtual display's whole 1280 x 1024
	ASSERT_TRUE(Poll([&] { return ShotWidth() == 1280; })) << Log();
	// twenty seconds unanswered: the previous window comes back
	ASSERT_TRUE(Poll([&] { return ShotWidth() == 640; })) << Log();
	EXPECT_EQ(Quit(), 0) << Log();
	const std::string written = ConfigValue(Config(), "r_fullscreen");
	EXPECT_TRUE(written.empty() || written == "0") << Config();
}

}  // namespace
