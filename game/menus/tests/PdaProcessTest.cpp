// The PDA tried in the running game: the engine program on the box map under
// a virtual display. The player is given its PDA and opens it (the console's
// "give pda", then the player's "openPDA" script event, as the PDA weapon's
// script would); the PDA covers the view on its user-data screen, Escape rolls
// it off and the view comes back without the pause menu, and it opens again
// on the same first screen. The game runs on its own thread (com_smp 1), which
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

class PdaProcessTest : public frontend::Driver {
protected:
	PdaProcessTest() {
		prefix = "pda";
		shotAfterKey = true;
	}
};

TEST_F(PdaProcessTest, TheOpenedPDACoversTheViewAndEscapeRollsItOff) {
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
	EXPECT_EQ(Quit(), 0) << Log();
	const std::string log = Log();
	EXPECT_EQ(log.find("pda.swf"), std::string::npos) << log;
	EXPECT_EQ(log.find("Error"), std::string::npos) << log;
}

}  // namespace
