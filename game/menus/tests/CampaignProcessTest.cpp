// A campaign started and the credits rolled as a new user would: the engine
// program under a virtual display, driven by xdotool's keys alone, its audio
// written to a wave file by OpenAL Soft. From the root menu through the
// campaign, new-game and difficulty screens the second expansion's intro types
// its text (read from screenshots the console takes on request) with its
// typing sound, then starts the campaign's first map; the credits open from
// the root menu, roll and return.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>

#include "game/menus/tests/FrontEndDriver.h"

namespace {

using frontend::colour_t;
using frontend::Pixel;
using frontend::PixelsNear;

// the shipped movie's panels (tools/make_ui_data.py)
const colour_t ROOT_PANEL = {60, 110, 170};
const colour_t LIST_PANEL = {70, 80, 100};
const colour_t NEW_GAME_PANEL = {90, 60, 120};
const colour_t DIFFICULTY_PANEL = {120, 60, 80};
const colour_t CREDITS_PANEL = {40, 100, 80};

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

class CampaignProcessTest : public frontend::Driver {
protected:
	CampaignProcessTest() {
		prefix = "campaign";
		undrawn = true;
	}
	void SetUp() override {
		Driver::SetUp();
		if (IsSkipped() || HasFatalFailure()) {
			return;
		}
		recording = dir + "/audio.wav";
		const std::string conf = dir + "/alsoft.conf";
		std::ofstream(conf) << "[general]\ndrivers = wave\n[wave]\nfile = " << recording << "\n";
		Start({"+set", "s_showStartSound", "1"}, {"ALSOFT_CONF=" + conf, "ALSOFT_DRIVERS=wave"});
	}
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

	std::string recording;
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
	EXPECT_EQ(Quit(), 0) << Log();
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
	EXPECT_EQ(Quit(), 0) << Log();
}

}  // namespace
