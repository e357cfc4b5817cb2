// The front end tried as a new user would: the engine program under a virtual
// display, driven by xdotool's keys alone, from the root menu back to the
// press-start covers and on again, into the campaign screen and the developer
// list, whose row loads the box map. What shows is read from screenshots the
// console takes on request (commands on standard input), polled until they
// show the screen or a generous bound passes.

#include <functional>
#include <string>

#include "game/menus/tests/FrontEndDriver.h"

namespace {

using frontend::colour_t;
using frontend::PixelAt;
using frontend::PixelsNear;

// The colours of the shipped movie's panels and of the covers' top rows.
const colour_t ROOT_PANEL = {60, 110, 170};
const colour_t START_PANEL = {200, 120, 40};
const colour_t LIST_PANEL = {70, 80, 100};
// The three covers' middles across the screen, left to right, and the channel each cover's picture is strongest in
// at its top (red, blue, green): a cover drawn without its picture is one flat colour.
const int COVER_MIDDLES[] = {146, 320, 493};
const int COVER_CHANNELS[] = {0, 2, 1};

class FrontEndProcessTest : public frontend::Driver {
protected:
	void SetUp() override {
		Driver::SetUp();
		if (IsSkipped() || HasFatalFailure()) {
			return;
		}
		Start({}, {"ALSOFT_DRIVERS=no-such-output"});
	}
};

bool OnRoot(const std::string& tga) {
	return PixelsNear(tga, ROOT_PANEL) > 640 * 480 / 10 && PixelsNear(tga, START_PANEL) == 0;
}
bool OnPressStart(const std::string& tga) {
	// the root panel gone (a few of the blue cover's pixels come near its colour)
	if (PixelsNear(tga, START_PANEL) == 0 || PixelsNear(tga, ROOT_PANEL) > 100) {
		return false;
	}
	// each picture: its own hue near the top, darkening to the bottom
	for (int i = 0; i < 3; i++) {
		const colour_t top = PixelAt(tga, COVER_MIDDLES[i], 60);
		const colour_t bottom = PixelAt(tga, COVER_MIDDLES[i], 210);
		const int channels[3] = {top.r, top.g, top.b};
		const int strongest = channels[COVER_CHANNELS[i]];
		for (int c = 0; c < 3; c++) {
			if (c != COVER_CHANNELS[i] && channels[c] + 30 > strongest) {
				return false;
			}
		}
		if (bottom.r + bottom.g + bottom.b + 100 > top.r + top.g + top.b) {
			return false;
		}
	}
	return true;
}
bool OnAList(const std::string& tga) {
	return PixelsNear(tga, LIST_PANEL) > 640 * 480 / 10 && PixelsNear(tga, ROOT_PANEL) == 0;
}

TEST_F(FrontEndProcessTest, TheKeyboardLeadsFromThePressStartCoversThroughTheRootMenuToARunningMap) {
	// signed in at start, the program opens on the root menu
	ASSERT_TRUE(Shows(OnRoot)) << Log();
	// back, without a question, to the three covers
	ASSERT_TRUE(Key("Escape"));
	ASSERT_TRUE(Shows(OnPressStart)) << Log();
	// the main game in the middle, chosen with the accept key
	ASSERT_TRUE(Key("Return"));
	ASSERT_TRUE(Shows(OnRoot)) << Log();
	// the campaign screen, the bar's second entry
	ASSERT_TRUE(Key("Right"));
	ASSERT_TRUE(Key("Return"));
	ASSERT_TRUE(Shows(OnAList)) << Log();
	ASSERT_TRUE(Key("Escape"));
	ASSERT_TRUE(Shows(OnRoot)) << Log();
	// the developer list, the first entry, whose last row but one is the box map, two steps up from the top
	ASSERT_TRUE(Key("Left"));
	ASSERT_TRUE(Key("Return"));
	ASSERT_TRUE(Shows(OnAList)) << Log();
	ASSERT_TRUE(Key("Up"));
	ASSERT_TRUE(Key("Up"));
	ASSERT_TRUE(Key("Return"));
	ASSERT_TRUE(Poll([&] { return Log().find("msec to load game/testbox\n") != std::string::npos; })) << Log();
	EXPECT_NE(Log().find("\nMap: game/testbox\n"), std::string::npos);
	EXPECT_EQ(Quit(), 0) << Log();
}

// The developer list's rows on the screenshot: each a band 17 pixels high from y 290, the text from x 133, the
// focused one on the amber bar of the shipped movie.
const colour_t ROW_HIGHLIGHT = {150, 100, 20};
constexpr int ROWS = 8;
int RowTop(int row) {
	return 290 + row * 52 / 3;
}
int RowText(const std::string& tga, int row) {
	return frontend::BrightPixelsIn(tga, 130, RowTop(row), 330, RowTop(row) + 16);
}
int RowBar(const std::string& tga, int row) {
	return frontend::PixelsNearIn(tga, ROW_HIGHLIGHT, 125, RowTop(row), 335, RowTop(row) + 16);
}
// Every row shows a name and only the focused one its bar.
std::function<bool(const std::string&)> RowsWithFocus(int focused) {
	return [focused](const std::string& tga) {
		if (!OnAList(tga)) {
			return false;
		}
		for (int row = 0; row < ROWS; row++) {
			if (RowText(tga, row) < 8 || (RowBar(tga, row) > 1000) != (row == focused)) {
				return false;
			}
		}
		return true;
	};
}

TEST_F(FrontEndProcessTest, TheDeveloperListShowsItsRowsNamesAndTheFocusMovesWithDown) {
	// the menu bar's focused first entry keeps its text
	ASSERT_TRUE(Shows([](const std::string& tga) {
		return OnRoot(tga) && frontend::BrightPixelsIn(tga, 92, 12, 135, 38) >= 8;
	})) << Log();
	// the bar's first entry
	ASSERT_TRUE(Key("Return"));
	ASSERT_TRUE(Shows(RowsWithFocus(0))) << Log();
	// the names differ: the box map's is the shortest of the first rows
	const std::string first = last;
	for (int row = 1; row < ROWS; row++) {
		EXPECT_LT(RowText(first, 0), RowText(first, row)) << row;
	}
	ASSERT_TRUE(Key("Down"));
	ASSERT_TRUE(Shows(RowsWithFocus(1))) << Log();
	ASSERT_TRUE(Key("Down"));
	ASSERT_TRUE(Shows(RowsWithFocus(2))) << Log();
	ASSERT_TRUE(Key("Up"));
	ASSERT_TRUE(Shows(RowsWithFocus(1))) << Log();
	EXPECT_EQ(Quit(), 0) << Log();
}

// The amber underline of a menu bar entry: its pixels in the band under the text's rectangle.
int Underline(const std::string& tga, const frontend::drawnText_t& entry) {
	return frontend::PixelsNearIn(tga, ROW_HIGHLIGHT, entry.x1, entry.y2, entry.x2, entry.y2 + 8);
}

TEST_F(FrontEndProcessTest, TheFocusedMenuBarEntryAloneIsUnderlined) {
	ASSERT_TRUE(Shows(OnRoot)) << Log();
	const frontend::frameTexts_t bar = Texts();
	const frontend::drawnText_t* entries[2] = {bar.Find("DEV"), bar.Find("Campaign")};
	ASSERT_TRUE(entries[0] != nullptr && entries[1] != nullptr) << Log();
	for (int focused = 0; focused < 2; focused++) {
		if (focused > 0) {
			ASSERT_TRUE(Key("Right"));
		}
		ASSERT_TRUE(Shows([&](const std::string& tga) {
			for (int i = 0; i < 2; i++) {
				const int width = entries[i]->x2 - entries[i]->x1;
				if ((Underline(tga, *entries[i]) > width) != (i == focused)) {
					return false;
				}
			}
			return true;
		})) << focused
		    << "\n"
		    << Log();
	}
	EXPECT_EQ(Quit(), 0) << Log();
}

}  // namespace
