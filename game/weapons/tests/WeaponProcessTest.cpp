// As a new player would: the engine program on the shipped box map. The
// player raises its pistol through the weapon's script, and the view model is
// drawn low on the right in front of the lit room, with the screen that shows
// its clip; the flashlight's key and the pistol's shots light the wall ahead,
// and the shots leave their marks on it.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "game/menus/tests/FrontEndDriver.h"
#include "game/tests/support/MapProcess.h"

namespace {

// The summed brightest channel of the pixels in the rectangle, from the top left.
long Brightness(const std::string& tga, int x0, int y0, int x1, int y1) {
	long sum = 0;
	for (int y = y0; y < y1; y++) {
		for (int x = x0; x < x1; x++) {
			const frontend::colour_t p = frontend::PixelAt(tga, x, y);
			sum += std::max({p.r, p.g, p.b});
		}
	}
	return sum;
}

// Pixels of the rectangle whose brightest channel fell below half of what it was: a dark mark on a lit surface.
int Darkened(const std::string& before, const std::string& after, int x0, int y0, int x1, int y1) {
	int n = 0;
	for (int y = y0; y < y1; y++) {
		for (int x = x0; x < x1; x++) {
			const frontend::colour_t b = frontend::PixelAt(before, x, y), a = frontend::PixelAt(after, x, y);
			n += 2 * std::max({a.r, a.g, a.b}) < std::max({b.r, b.g, b.b});
		}
	}
	return n;
}

// Pixels of the rectangle where the channel c (0 red, 1 green) is more than twice each other channel.
int Tinted(const std::string& tga, int c, int x0, int y0, int x1, int y1) {
	int n = 0;
	for (int y = y0; y < y1; y++) {
		for (int x = x0; x < x1; x++) {
			const frontend::colour_t p = frontend::PixelAt(tga, x, y);
			const int v[3] = {p.r, p.g, p.b};
			n += v[c] > 2 * v[(c + 1) % 3] && v[c] > 2 * v[(c + 2) % 3];
		}
	}
	return n;
}

// The middle of the pistol's clip screen, standing on the gun's back, above the HUD's ammunition box.
int ScreenGreen(const std::string& tga) {
	return Tinted(tga, 1, 435, 315, 485, 355);
}
int ScreenRed(const std::string& tga) {
	return Tinted(tga, 0, 435, 315, 485, 355);
}

// The wall ahead, above the gun and clear of the HUD.
long Wall(const std::string& tga) {
	return Brightness(tga, 120, 60, 520, 300);
}

class WeaponProcessTest : public frontend::Driver {
protected:
	WeaponProcessTest() {
		prefix = "weapon";
		undrawn = true;
	}

	// Until the map runs: the pistol (the start's weapon) is up once its status reads ready.
	bool Started() {
		return Poll([&] { return Log().find("weapon state : Idle") != std::string::npos; });
	}
	// The pointer at the window's centre, where the game keeps it: the view turns no more.
	bool Centre() {
		if (window.empty()) {
			Poll([&] {
				window = frontend::FirstLine("xdotool search --pid " + std::to_string(pid) + " 2>/dev/null");
				return !window.empty();
			});
		}
		return !window.empty() &&
		       system(("xdotool mousemove --window " + window + " 320 240 >/dev/null 2>&1").c_str()) == 0;
	}
	// xdotool's keys and buttons go to the window under the pointer, which Centre puts there.
	bool Xdotool(const std::string& action) { return system(("xdotool " + action + " >/dev/null 2>&1").c_str()) == 0; }
};

TEST_F(WeaponProcessTest, TheStartsPistolIsRaisedAndDrawnInFrontOfTheRoom) {
	// the weapon's script states in the log
	// no autosave at the map's start, whose saving notice could stand over the room in a shot
	Start({"+set", "g_debugWeapon", "1", "+set", "com_disableAutoSaves", "1", "+map", "game/testbox"},
	      {"ALSOFT_DRIVERS=no-such-output"});
	ASSERT_TRUE(Started()) << Log();
	EXPECT_NE(Log().find("weapon state : Raise"), std::string::npos) << "raised through its script";
	// the lamp's light on the wall once the room is drawn, and the view still
	ASSERT_TRUE(Centre());
	ASSERT_TRUE(Shows([&](const std::string& shot) { return Wall(shot) > 400L * 240 * 64; }));
	std::string still = last;
	ASSERT_TRUE(Shows([&](const std::string& shot) {
		const bool same = kuChangedPixels(still, shot, 0, 639, 80, 299) == 0;
		still = shot;
		return same;
	}));

	// the view model low on the right, in front of the room, its clip screen green while the clip is full
	EXPECT_GT(ScreenGreen(Screenshot()), 1000) << "no clip screen on the gun";
	// held fire runs the clip down to its low count, and the screen turns red; let go, it stays so (the script
	// never reloads by itself)
	// (a first click makes the window active, which lets go of every button: the held one counts from here)
	ASSERT_TRUE(Xdotool("click 1"));
	ASSERT_TRUE(Xdotool("mousedown 1"));
	ASSERT_TRUE(Shows([&](const std::string& shot) { return ScreenRed(shot) > 1000; })) << ScreenRed(last);
	ASSERT_TRUE(Xdotool("mouseup 1"));
	// the shots' smoke gone from the room, which the hidden gun's shots are judged against below
	still.clear();
	ASSERT_TRUE(Shows([&](const std::string& shot) {
		const bool same = !still.empty() && kuChangedPixels(still, shot, 0, 639, 80, 299) == 0;
		still = shot;
		return same;
	}));
	EXPECT_GT(ScreenRed(last), 1000) << "the low clip's screen stays red";

	// gone with the gun hidden
	const std::string gun = Screenshot();
	Command("set ui_showGun 0");
	// (the change of an archived variable saves the profile, whose short saving notice may be up in the first
	// shots after it; the room's upper left is judged once it is gone)
	ASSERT_TRUE(Shows([&](const std::string& shot) {
		return kuChangedPixels(gun, shot, 400, 639, 330, 479) > 4000 &&
		       kuChangedPixels(gun, shot, 0, 319, 80, 239) < 200;
	})) << "the gun covers the lower right, and nothing of the room's upper left";
	EXPECT_EQ(Quit(), 0) << Log();
}

TEST_F(WeaponProcessTest, TheFlashlightAndThePistolsMuzzleFlashLightTheWallAhead) {
	// every shot of the held attack button flashes: the clip never runs dry
	Start({"+set", "g_debugWeapon", "1", "+set", "com_disableAutoSaves", "1", "+set", "g_infiniteAmmo", "1", "+map",
	       "game/testbox"},
	      {"ALSOFT_DRIVERS=no-such-output"});
	ASSERT_TRUE(Started()) << Log();
	// the light's debug lines would brighten the shot by themselves
	Command("set g_debugWeapon 0");
	// a first click makes the window active, which lets go of every button: keys and buttons count from here
	ASSERT_TRUE(Centre());
	ASSERT_TRUE(Xdotool("click 1"));
	// the room drawn and the view still: the wall as the lamp alone lights it
	std::string unlit;
	ASSERT_TRUE(Shows([&](const std::string& shot) {
		const bool same = !unlit.empty() && kuChangedPixels(unlit, shot, 0, 639, 80, 299) == 0;
		unlit = shot;
		return same && Wall(shot) > 0;
	}));
	const long dark = Wall(unlit);
	const auto lit = [&](const std::string& shot) { return Wall(shot) > dark + dark / 10; };

	// the key the default binding gives the flashlight turns it on, and again off
	ASSERT_TRUE(Xdotool("key q"));
	ASSERT_TRUE(Shows(lit)) << "flashlight on: " << Wall(last) << " against " << dark;
	ASSERT_TRUE(Xdotool("key q"));
	ASSERT_TRUE(Shows([&](const std::string& shot) { return Wall(shot) < dark + dark / 20; }))
	    << "flashlight off: " << Wall(last) << " against " << dark;

	// the pistol fires while the button is held, each shot's flash lighting the wall for a moment
	ASSERT_TRUE(Xdotool("mousedown 1"));
	ASSERT_TRUE(Shows(lit)) << "firing: " << Wall(last) << " against " << dark;
	ASSERT_TRUE(Xdotool("mouseup 1"));

	// once the flash and the smoke are gone, the marks stay dark on the wall where the shots hit, ahead
	std::string settled;
	ASSERT_TRUE(Shows([&](const std::string& shot) {
		const bool same = !settled.empty() && kuChangedPixels(settled, shot, 0, 639, 80, 299) == 0;
		settled = shot;
		return same;
	}));
	EXPECT_GT(Darkened(unlit, settled, 260, 180, 380, 300), 0) << "no mark ahead";
	EXPECT_EQ(Darkened(unlit, settled, 120, 60, 220, 300), 0) << "the wall darkened away from the shots";
	EXPECT_EQ(Quit(), 0) << Log();
}

}  // namespace
