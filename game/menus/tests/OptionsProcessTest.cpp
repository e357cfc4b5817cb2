// The system options in the engine program under a virtual display, driven by
// xdotool's keys alone: a step applies at once without writing the
// configuration, and quitting with the screen still open writes the applied
// value.

#include <cstdlib>
#include <string>

#include "game/menus/tests/FrontEndDriver.h"

namespace {

using frontend::colour_t;
using frontend::PixelsNear;

// The shipped movie's panels (tools/make_ui_data.py).
const colour_t ROOT_PANEL = {60, 110, 170};
const colour_t HUB_PANEL = {70, 80, 100};
const colour_t SYSTEM_PANEL = {90, 60, 110};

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
		Driver::SetUp();
	}
	std::string Config() { return kuReadWholeFile(dir + "/data/vork3/base/V3QVZConfig.cfg"); }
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

}  // namespace
