// As a new player would: the engine program on the shipped box map with the
// shipped key bindings, every weapon given. Each number key (pressed by
// xdotool on the window) takes its weapon after any other, the pistol again
// after the fists, and the mouse wheel walks the held weapons forward and back.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "game/menus/tests/FrontEndDriver.h"

namespace {

class PlayerWeaponKeysProcessTest : public frontend::Driver {
protected:
	PlayerWeaponKeysProcessTest() { prefix = "weaponkeys"; }

	// The player's current weapon, as the player's script event tells it: the line the script prints before the
	// echo sent after it.
	std::string Current() {
		const std::string mark = "weaponat" + std::to_string(++asked);
		// quoted, or the console would read "$player1" as a console variable's value
		Command("script sys.println(\"$player1\".getCurrentWeapon())");
		Command("echo " + mark);
		for (int waited = 0; waited < 10000; waited += frontend::POLL_MS) {
			const std::string log = Log();
			const size_t at = log.find("\n" + mark + " \n");
			if (at != std::string::npos) {
				const size_t begin = log.rfind('\n', at - 1);
				return log.substr(begin + 1, at - begin - 1);
			}
			usleep(frontend::POLL_MS * 1000);
		}
		return "";
	}
	// Asks until the current weapon is want, for a minute at most; the last answer.
	std::string CurrentUntil(const std::string& want) {
		std::string now;
		for (int waited = 0; waited < 60000; waited += frontend::POLL_MS) {
			now = Current();
			if (now == want || now.empty()) {
				break;
			}
			usleep(frontend::POLL_MS * 1000);
		}
		return now;
	}
	// A turn of the mouse wheel over the window, down (the next weapon) or up (the previous one).
	bool Wheel(bool down) {
		if (!Hold("mouse1", false)) {  // finds the window and puts the pointer in it
			return false;
		}
		return system(("xdotool click " + std::string(down ? "5" : "4") + " >/dev/null 2>&1").c_str()) == 0;
	}
};

TEST_F(PlayerWeaponKeysProcessTest, EveryHeldWeaponComesBackByItsKeyAndByTheWheel) {
	Start({"+set", "com_disableAutoSaves", "1", "+set", "g_showHud", "0", "+devmap", "game/testbox"},
	      {"ALSOFT_DRIVERS=no-such-output"});
	ASSERT_TRUE(Poll([&] { return Where().ok; })) << Log();
	// a new profile's first save runs the bindings again, which lets go of every key: keys come after it
	ASSERT_TRUE(Poll([&] { return !kuReadWholeFile(dir + "/data/vork3/base/savegame/profile.bin").empty(); }));
	Command("give weapons");
	Command("give ammo");
	ASSERT_EQ(CurrentUntil("weapon_pistol"), "weapon_pistol") << Log();

	// each key after the one before: 1 turns from the pistol to the fists and back, and from any other
	// weapon to the one of the two it last took
	struct press_t {
		const char* key;
		const char* weapon;
	};
	const std::vector<press_t> presses = {
	    {"1", "weapon_fists"},          {"1", "weapon_pistol"},      {"2", "weapon_shotgun"},
	    {"1", "weapon_pistol"},         {"3", "weapon_machinegun"},  {"2", "weapon_shotgun"},
	    {"4", "weapon_chaingun"},       {"5", "weapon_handgrenade"}, {"6", "weapon_plasmagun"},
	    {"7", "weapon_rocketlauncher"}, {"8", "weapon_grabber"},     {"0", "weapon_fists"},
	    {"1", "weapon_pistol"},         {"0", "weapon_fists"},       {"7", "weapon_rocketlauncher"},
	    {"0", "weapon_fists"},          {"1", "weapon_pistol"},
	};
	std::string before = "weapon_pistol";
	for (const press_t& p : presses) {
		ASSERT_TRUE(Key(p.key));
		EXPECT_EQ(CurrentUntil(p.weapon), p.weapon) << "key " << p.key << " after " << before;
		before = p.weapon;
	}

	// the wheel down from the pistol through every held weapon that cycles (not the flashlight or the PDA),
	// round to the pistol again; then up, back the way it came
	const std::vector<std::string> cycle = {"weapon_shotgun",     "weapon_machinegun", "weapon_chaingun",
	                                        "weapon_handgrenade", "weapon_plasmagun",  "weapon_rocketlauncher",
	                                        "weapon_grabber",     "weapon_fists",      "weapon_pistol"};
	for (const std::string& weapon : cycle) {
		ASSERT_TRUE(Wheel(true));
		EXPECT_EQ(CurrentUntil(weapon), weapon) << "the wheel down after " << before;
		before = weapon;
	}
	for (int i = static_cast<int>(cycle.size()) - 2; i >= 0; i--) {
		ASSERT_TRUE(Wheel(false));
		EXPECT_EQ(CurrentUntil(cycle[i]), cycle[i]) << "the wheel up after " << before;
		before = cycle[i];
	}
	EXPECT_EQ(Quit(), 0) << Log();
}

}  // namespace
