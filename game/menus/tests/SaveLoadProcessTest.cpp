// The save and load screens tried as a new user would: the engine program on
// the box map under a virtual display, driven by xdotool's keys alone. Escape
// opens the pause menu, its save screen's first row saves into a new numbered
// folder, the load list shows the save with its panel's text, loading it
// (after the question, answered with Enter) brings the game back to the time
// it was saved at, and the delete button with Enter removes its folder. What
// shows is read from screenshots the console takes on request.

#include <sys/stat.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "game/menus/tests/FrontEndDriver.h"

namespace {

using frontend::BrightPixelsIn;
using frontend::colour_t;
using frontend::PixelsNear;

// the shipped movie's panels: the pause menu's, and the list screens'
const colour_t PAUSE_PANEL = {60, 110, 170};
const colour_t LIST_PANEL = {70, 80, 100};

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

class SaveLoadProcessTest : public frontend::Driver {
protected:
	SaveLoadProcessTest() {
		prefix = "saveload";
		shotAfterKey = true;
		undrawn = true;
	}
	// The engine with its ticks printed, one a frame; a save's message goes at once.
	void Start(const std::vector<std::string>& extra) {
		std::vector<std::string> args = {"+set", "com_fixedTic",          "1", "+set", "g_frametime", "1",
		                                 "+set", "dialog_saveClearLevel", "0"};
		args.insert(args.end(), extra.begin(), extra.end());
		Driver::Start(args, {"ALSOFT_DRIVERS=no-such-output"});
	}
	bool Exists(const std::string& rel) {
		struct stat st;
		return stat((dir + "/data/vork3/base/" + rel).c_str(), &st) == 0;
	}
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
	EXPECT_EQ(Quit(), 0) << Log();
}

}  // namespace
