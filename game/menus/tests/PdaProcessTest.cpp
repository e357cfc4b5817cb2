// The PDA tried in the running game: the engine program on the box map under
// a virtual display. The player is given its PDA and opens it (the console's
// "give pda", then the player's "openPDA" script event, as the PDA weapon's
// script would); the PDA covers the view on its user-data screen, Escape rolls
// it off and the view comes back without the pause menu, and it opens again
// on the same first screen, where its last tab is the inventory, whose equip
// prompt shuts it again. The game runs on its own thread (com_smp 1), which
// draws the PDA while the main thread takes the keys. What shows is read from
// screenshots the console takes on request.

#include <string>

#include "game/menus/tests/FrontEndDriver.h"

namespace {

using frontend::colour_t;
using frontend::PixelsNear;

// the shipped movie's full-screen backing, its user-data panel and the PDA list's panel; the pause menu's panel
const colour_t PDA_BACKGROUND = {16, 20, 28};
const colour_t USER_DATA_PANEL = {40, 110, 70};
const colour_t LIST_PANEL = {30, 40, 56};
const colour_t PAUSE_PANEL = {60, 110, 170};
const colour_t INVENTORY_PANEL = {130, 120, 40};
// the equip prompt's icon: the third prompt's square
const colour_t EQUIP_ICON = {0, 0, 255};

bool PdaShown(const std::string& tga) {
	return PixelsNear(tga, USER_DATA_PANEL) > 640 * 480 / 4;
}
// The box's own colours come near the pause panel's in a few hundred pixels.
bool ViewShown(const std::string& tga) {
	return PixelsNear(tga, USER_DATA_PANEL) < 200 && PixelsNear(tga, PAUSE_PANEL) < 15000;
}
// What is none of the PDA's backing and panels: their texts and no view around them.
int Uncovered(const std::string& tga) {
	return 640 * 480 - PixelsNear(tga, USER_DATA_PANEL) - PixelsNear(tga, LIST_PANEL) - PixelsNear(tga, PDA_BACKGROUND);
}

bool InventoryShown(const std::string& tga) {
	return PixelsNear(tga, INVENTORY_PANEL) > 640 * 480 / 4;
}

// The middle of the rightmost run of bright (label) pixels in the tab bar's rows, columns closer than a gap
// belonging to one label; x -1 when there is none.
void LastTab(const std::string& tga, int& x, int& y) {
	const int top = 14, bottom = 50, gap = 12;
	int runStart = -1, runEnd = -1, last = -gap - 1;
	for (int column = 0; column < 640; column++) {
		if (frontend::BrightPixelsIn(tga, column, top, column + 1, bottom) == 0) {
			continue;
		}
		if (column - last > gap) {
			runStart = column;
		}
		runEnd = last = column;
	}
	x = runStart < 0 ? -1 : (runStart + runEnd) / 2;
	y = (top + bottom) / 2;
}

// The middle of the pixels near a colour; x -1 when there are none.
void Middle(const std::string& tga, frontend::colour_t c, int& x, int& y) {
	long sx = 0, sy = 0, n = 0;
	for (int row = 0; row < 480; row++) {
		for (int column = 0; column < 640; column++) {
			if (frontend::Near(frontend::PixelAt(tga, column, row), c)) {
				sx += column;
				sy += row;
				n++;
			}
		}
	}
	x = n > 0 ? static_cast<int>(sx / n) : -1;
	y = n > 0 ? static_cast<int>(sy / n) : -1;
}

class PdaProcessTest : public frontend::Driver {
protected:
	PdaProcessTest() {
		prefix = "pda";
		shotAfterKey = true;
	}
	// A click of the left button at a window point, then a screenshot.
	bool Click(int x, int y) {
		if (window.empty()) {
			Poll([&] {
				window = frontend::FirstLine("xdotool search --pid " + std::to_string(pid) + " 2>/dev/null");
				return !window.empty();
			});
		}
		const std::string at = std::to_string(x) + " " + std::to_string(y);
		return !window.empty() &&
		       system(("xdotool mousemove --window " + window + " " + at + " click 1 >/dev/null 2>&1").c_str()) == 0 &&
		       !Screenshot().empty();
	}
};

TEST_F(PdaProcessTest, TheOpenedPDACoversTheViewTakesEscapeAndItsTabsAndEquipShutsIt) {
	// the game on its own thread, drawing the PDA there while the main thread takes the keys
	Start({"+set", "com_smp", "1", "+map", "game/testbox"}, {"ALSOFT_DRIVERS=no-such-output"});
	ASSERT_TRUE(Poll([&] { return Log().find("msec to load game/testbox\n") != std::string::npos; })) << Log();
	ASSERT_TRUE(Shows(ViewShown)) << Log();
	Command("give pda");
	Command("script \"$player1.openPDA()\"");
	ASSERT_TRUE(Shows(PdaShown)) << Log();
	EXPECT_LT(Uncovered(last), 640 * 480 / 20);

	ASSERT_TRUE(Key("Escape"));
	ASSERT_TRUE(Shows(ViewShown)) << Log();

	Command("script \"$player1.openPDA()\"");
	ASSERT_TRUE(Shows(PdaShown)) << Log();

	// the last tab is the inventory's; its equip prompt picks the first weapon and shuts the PDA
	int x = -1, y = -1;
	LastTab(last, x, y);
	ASSERT_GE(x, 0);
	ASSERT_TRUE(Click(x, y));
	ASSERT_TRUE(Shows(InventoryShown)) << Log();
	Middle(last, EQUIP_ICON, x, y);
	ASSERT_GE(x, 0);
	ASSERT_TRUE(Click(x, y));
	ASSERT_TRUE(Shows(ViewShown)) << Log();
	EXPECT_EQ(Quit(), 0) << Log();
	const std::string log = Log();
	EXPECT_EQ(log.find("pda.swf"), std::string::npos) << log;
	EXPECT_EQ(log.find("Error"), std::string::npos) << log;
}

}  // namespace
