// The key bindings screen in the engine program under a virtual display, driven by xdotool's keys alone, as
// a new player would rebind a move: the new key is in the written configuration after a quit, and after a
// restart it walks the player forward on the box map.

#include <cmath>
#include <cstdio>
#include <string>

#include "game/menus/tests/FrontEndDriver.h"

namespace {

using frontend::colour_t;
using frontend::PixelsNear;

// The shipped movie's panels (tools/make_ui_data.py).
const colour_t ROOT_PANEL = {60, 110, 170};
const colour_t HUB_PANEL = {70, 80, 100};
const colour_t CONTROLS_PANEL = {30, 70, 120};
const colour_t BINDINGS_PANEL = {120, 110, 70};

using frontend::view_t;

class BindingsProcessTest : public frontend::Driver {
protected:
	BindingsProcessTest() {
		prefix = "bindings";
		shotAfterKey = true;
		undrawn = true;
	}
	std::function<bool(const std::string&)> OnPanel(colour_t panel) {
		return [panel](const std::string& tga) { return PixelsNear(tga, panel) > 640 * 480 / 10; };
	}
	// A key and then one more drawn frame: a key that reached the engine after the first shot's frame had
	// read its input is taken by the next.
	bool KeyTaken(const std::string& key) { return Key(key) && !Screenshot().empty(); }
	std::string Config() { return kuReadWholeFile(dir + "/data/vork3/base/V3QVZConfig.cfg"); }
};

TEST_F(BindingsProcessTest, AMoveReboundByKeysIsWrittenAndWalksThePlayerAfterARestart) {
	Start({}, {"ALSOFT_DRIVERS=no-such-output"});
	ASSERT_TRUE(Shows(OnPanel(ROOT_PANEL))) << Log();
	// the settings, the bar's fourth entry; the hub's first row, the controls; their first, the keyboard
	for (const char* key : {"Right", "Right", "Right", "Return"}) {
		ASSERT_TRUE(Key(key));
	}
	ASSERT_TRUE(Shows(OnPanel(HUB_PANEL))) << Log();
	ASSERT_TRUE(KeyTaken("Return"));
	ASSERT_TRUE(Shows(OnPanel(CONTROLS_PANEL))) << Log();
	ASSERT_TRUE(KeyTaken("Return"));
	ASSERT_TRUE(Shows(OnPanel(BINDINGS_PANEL))) << Log();
	// the focus starts on the first command's row, the forward move: pressed, it waits for a key, which K
	// answers (bound to nothing, so no dialog asks)
	ASSERT_TRUE(KeyTaken("Return"));
	ASSERT_TRUE(KeyTaken("k"));
	ASSERT_TRUE(KeyTaken("Escape"));
	ASSERT_TRUE(Shows(OnPanel(CONTROLS_PANEL))) << Log();
	// a binding marks the configuration for writing at the next frame
	ASSERT_TRUE(Poll([&] { return Config().find("bind \"K\" \"_forward\"") != std::string::npos; })) << Config();
	EXPECT_NE(Config().find("bind \"W\" \"_forward\""), std::string::npos) << "the old key keeps its move";
	ASSERT_EQ(Quit(), 0) << Log();

	// started again on the box map, the player stands still until K is held, then walks the way it faces
	Start({"+devmap", "game/box"}, {"ALSOFT_DRIVERS=no-such-output"});
	view_t start;
	ASSERT_TRUE(Poll([&] {
		start = Where();
		return start.ok;
	})) << Log();
	const view_t still = Where();
	ASSERT_TRUE(still.ok);
	ASSERT_TRUE(Hold("k", true));
	const float yaw = still.yaw * static_cast<float>(M_PI) / 180.0f;
	float ahead = 0.0f;
	for (int looks = 0; looks < 300 && ahead < 64.0f; looks++) {
		const view_t v = Where();
		ASSERT_TRUE(v.ok) << Log();
		ahead = (v.x - still.x) * std::cos(yaw) + (v.y - still.y) * std::sin(yaw);
	}
	EXPECT_TRUE(Hold("k", false));
	EXPECT_GE(ahead, 64.0f) << "K walks the player forward";
	EXPECT_EQ(Quit(), 0) << Log();
}

}  // namespace
