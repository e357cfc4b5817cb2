// The system layer: palette and gamma, arguments, controller input, cheats, defaults, text and files.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "classic/Globals.h"
#include "classic/i_input.h"
#include "classic/i_system.h"
#include "classic/i_video.h"
#include "classic/m_argv.h"
#include "classic/m_cheat.h"
#include "classic/m_misc.h"
#include "classic/tests/support/ClassicHarness.h"
#include "classic/v_video.h"
#include "framework/console/KeyInput.h"

namespace {

// Takes a plain function pointer, so only lambdas without captures fit. An empty result means that
// nothing was thrown; exceptions of other types pass through and fail the test.
std::string ErrorOf(void (*body)()) {
	try {
		body();
	} catch (const kuClassicError& e) {
		return e.GetError();
	}
	return "";
}

class SystemTest : public testing::Test {
protected:
	kuTestInstance instance;
};

TEST_F(SystemTest, PaletteGoesThroughTheGammaRow) {
	std::vector<byte> palette(768, 0);
	palette[0] = 255;  // colour 0: (255, 0, 0)
	palette[3] = 128;  // colour 1: (128, 0, 0)
	palette[765] = 10, palette[766] = 20, palette[767] = 30;
	g->usegamma = 0;
	I_SetPalette(palette.data());
	// Entries are packed as red, green, blue and a full alpha byte. Row 0 lifts dark values by
	// one, so 10, 20, 30 become 0x0B, 0x15, 0x1F, while 255 stays.
	EXPECT_EQ(g->rgbPalette[0], 0xFF0101FFu);
	EXPECT_EQ(g->rgbPalette[255], 0x0B151FFFu);
	g->usegamma = 4;
	I_SetPalette(palette.data());
	// Row 4 brightens much more: 128 becomes 0xB5, and even 0 becomes 0x10.
	EXPECT_EQ(g->rgbPalette[1], 0xB51010FFu);
	g->usegamma = 9;  // out of range reads row 0, never past the table
	I_SetPalette(palette.data());
	EXPECT_EQ(g->rgbPalette[0], 0xFF0101FFu);
}

TEST_F(SystemTest, ArgumentsAreFoundWithoutCaseButNeverTheProgramName) {
	const char* args[] = {"vorklauncher", "-WARP", "1", "-file", "x.wad"};
	g->argCount = 5;
	g->argValues = const_cast<char**>(args);
	// The result is the argument's index, and 0 means not found. That is why the program name at
	// index 0 can never be reported.
	EXPECT_EQ(M_CheckParm("-warp"), 1);
	EXPECT_EQ(M_CheckParm("-FILE"), 3);
	EXPECT_EQ(M_CheckParm("vorklauncher"), 0);
	EXPECT_EQ(M_CheckParm("-skill"), 0);
	// The count alone limits the search; -WARP is still in the array but no longer looked at.
	g->argCount = 1;
	EXPECT_EQ(M_CheckParm("-warp"), 0);
}

TEST_F(SystemTest, TimeHeapAndTheEmptyTicCommand) {
	EXPECT_EQ(I_GetTime(), 0);
	I_SetTime(1234);
	EXPECT_EQ(I_GetTime(), 1234);
	EXPECT_EQ(I_GetHeapSize(), 2 * 1024 * 1024);
	const ticcmd_t* base = I_BaseTiccmd();
	EXPECT_EQ(base->forwardMove | base->sideMove | base->angleTurn | base->buttons, 0);
	EXPECT_EQ(ErrorOf(WritePCXfile), "depreciated");
}

TEST_F(SystemTest, ControllerButtonsBecomeKeysAndAxesBecomeMotion) {
	// Action 1 is a press, 2 a release and 0 an axis movement; 3 marks an empty entry, and 7 is
	// ignored like it. Control 1 shows that a button's key can depend on the menu. For axes,
	// control 0 fills data2 of a joystick event and control 1 fills data3 of a mouse event.
	struct {
		int action, value, control;
		bool menu;
		bool returned;
		event_t event;
	} cases[] = {
	    {1, 1, 1, false, true, {evKeyDown, K_M, 0, 0}},
	    {1, 1, 1, true, true, {evKeyDown, K_BACKSPACE, 0, 0}},
	    {2, 0, 1, false, true, {evKeyUp, K_M, 0, 0}},
	    {1, 1, 0, false, true, {evKeyDown, K_D, 0, 0}},
	    {1, 1, 8, true, true, {evKeyDown, K_UPARROW, 0, 0}},
	    {1, 1, 11, false, true, {evKeyDown, K_PERIOD, 0, 0}},
	    {1, 1, 12, false, true, {evKeyDown, K_ESCAPE, 0, 0}},
	    {1, 1, 13, false, true, {evKeyDown, K_F1, 0, 0}},
	    {1, 1, -3, false, true, {evKeyDown, K_F1, 0, 0}},
	    {0, -90, 0, false, true, {evJoystick, 0, -90, 0}},
	    {0, 40, 1, false, true, {evMouse, 0, 0, 40}},
	    {3, 1, 1, false, false, {}},
	    {7, 1, 1, false, false, {}},
	};
	for (const auto& c : cases) {
		g->controllerInput[0] = {c.action, c.value, c.control};
		g->menuActive = c.menu;
		event_t ev = {};
		SCOPED_TRACE(testing::Message() << c.action << " " << c.value << " " << c.control << " " << c.menu);
		ASSERT_EQ(I_ReturnJoystickInputEvent(0, &ev), c.returned);
		if (c.returned) {
			EXPECT_EQ(ev.type, c.event.type);
			EXPECT_EQ(ev.data1, c.event.data1);
			EXPECT_EQ(ev.data2, c.event.data2);
			EXPECT_EQ(ev.data3, c.event.data3);
		}
	}
	event_t ev;
	// The count itself is one past the last entry, so it must be refused rather than read.
	EXPECT_FALSE(I_ReturnJoystickInputEvent(NUM_CONTROLLER_INPUTS, &ev));

	// Mouse movement uses controls 16 and 17 for data2 and data3. The same control with a button
	// action gives no mouse event.
	g->controllerInput[1] = {0, 17, 16};
	ASSERT_TRUE(I_ReturnMouseInputEvent(1, &ev));
	EXPECT_EQ(ev.type, evMouse);
	EXPECT_EQ(ev.data2, 17);
	g->controllerInput[1] = {0, -5, 17};
	ASSERT_TRUE(I_ReturnMouseInputEvent(1, &ev));
	EXPECT_EQ(ev.data3, -5);
	g->controllerInput[1] = {1, 1, 16};
	EXPECT_FALSE(I_ReturnMouseInputEvent(1, &ev));

	// Ending the input marks every entry empty, so old presses are not returned again.
	I_EndJoystickInputEvents();
	for (const controllerInput_t& in : g->controllerInput) {
		EXPECT_EQ(in.action, 3);
	}
}

TEST_F(SystemTest, EventGatheringPostsOneMouseAndOneJoystickEvent) {
	I_GetEvents(nullptr);
	// Both events are posted even when nothing moved, with the mouse first.
	ASSERT_EQ(g->eventHead, 2);
	EXPECT_EQ(g->events[0].type, evMouse);
	EXPECT_EQ(g->events[1].type, evJoystick);
	EXPECT_EQ(g->events[0].data1 | g->events[0].data2 | g->events[0].data3, 0);
}

TEST_F(SystemTest, TypedCheatsNeverMatchAndParametersAreCopied) {
	// The 1 marks where the parameter starts and 255 ends the sequence, so the two characters
	// between them are the parameter.
	const unsigned char sequence[] = {'i', 'd', 'c', 'l', 1, '2', '5', 255};
	cheatseq_t cheat = {sequence, sequence};
	for (int c = 0; c < 256; c++) {
		EXPECT_EQ(cht_CheckCheat(&cheat, (char)c), 0);
	}
	// The old text is longer than the result, so the comparison also proves that the copy is
	// terminated.
	char buffer[16] = "garbage";
	cht_GetParam(&cheat, buffer);
	EXPECT_STREQ(buffer, "25");
	const unsigned char none[] = {'a', 'b', 255};
	cheatseq_t plain = {none, none};
	cht_GetParam(&plain, buffer);
	EXPECT_STREQ(buffer, "");
}

TEST_F(SystemTest, DefaultsFillEverySetting) {
	M_LoadDefaults();
	EXPECT_EQ(g->numDefaults, NUM_DEFAULTS);
	EXPECT_EQ(g->mouseSensitivity, 7);
	EXPECT_EQ(g->key_fire, K_RCTRL);
	EXPECT_EQ(g->key_strafe, K_RALT);
	EXPECT_EQ(g->key_use, K_D);
	EXPECT_EQ(g->numChannels, 256);
	EXPECT_EQ(g->screenblocks, 10);
	EXPECT_EQ(g->joybuse, 3);
	const char* macros[NUM_CHAT_MACROS] = {
	    "No",        "I'm ready to kick butt!", "I'm OK.",    "I'm not looking too good!", "Help!",
	    "You suck!", "Next time, scumbag...",   "Come here!", "I'll take care of it.",     "Yes"};
	for (int i = 0; i < NUM_CHAT_MACROS; i++) {
		EXPECT_STREQ(g->chatMacros[i], macros[i]);
		// The chat macros take entries 25 to 34, right after usegamma at 24, so a setting inserted
		// before them shifts this check.
		EXPECT_EQ(std::string(g->defaults[25 + i].name), "chatmacro" + std::to_string(i));
	}
	EXPECT_STREQ(g->defaults[0].name, "mouse_sensitivity");
	EXPECT_STREQ(g->defaults[24].name, "usegamma");

	const char* args[] = {"vorklauncher", "-config", "mine.cfg"};
	g->argCount = 3;
	g->argValues = const_cast<char**>(args);
	M_LoadDefaults();
	EXPECT_STREQ(g->defaultsFile, "mine.cfg");
	g->argCount = 2;  // "-config" as the last argument names nothing
	M_LoadDefaults();
	EXPECT_STRNE(g->defaultsFile, "mine.cfg");
}

TEST_F(SystemTest, TextAdvancesByGlyphWidthsAndStopsAtTheRightEdge) {
	patch_t narrow = {}, wide = {};
	narrow.width = 10;
	// Only A and B get glyphs: 10 + 10 + 11 = 31. From 950, A ends exactly at 960 and is allowed,
	// while B would end at 961 and stops the text before the A that follows.
	wide.width = 11;
	g->huFont['A' - HU_FONTSTART] = &narrow;
	g->huFont['B' - HU_FONTSTART] = &wide;
	EXPECT_EQ(M_DrawText(0, 0, false, "AaB"), 31) << "lower case uses the capitals' glyphs";
	EXPECT_EQ(M_DrawText(0, 0, true, " ~C"), 12) << "characters outside the font (and missing glyphs) advance 4";
	EXPECT_EQ(M_DrawText(950, 0, false, "A"), 960);
	EXPECT_EQ(M_DrawText(950, 0, false, "BA"), 950) << "a glyph ending beyond column 960 ends the text";
}

TEST_F(SystemTest, FilesAreWrittenUnderTheSavePathAndReadIntoTheZone) {
	kuClassicHarness harness;
	const std::string text = "saved bytes";
	ASSERT_TRUE(M_WriteFile("classic/test.bin", text.data(), (int)text.size()));
	byte* data = nullptr;
	ASSERT_EQ(M_ReadFile("classic/test.bin", &data), (int)text.size());
	// The data read has no terminator of its own, so the length has to be given.
	EXPECT_EQ(std::string((const char*)data, text.size()), text);
	EXPECT_EQ(ErrorOf([] {
		          byte* none;
		          M_ReadFile("classic/missing.bin", &none);
	          }),
	          "Couldn't read file classic/missing.bin");
	// A path that climbs out of the save folder is refused with false, whereas a missing file on
	// reading is an error that throws.
	EXPECT_FALSE(M_WriteFile("../outside.bin", text.data(), (int)text.size()));
	// save and demo names written with '\\' reach the same folders
	ASSERT_TRUE(M_WriteFile("classic\\other.bin", text.data(), (int)text.size()));
	EXPECT_EQ(M_ReadFile("classic/other.bin", &data), (int)text.size());
}

}  // namespace
