// Menus over pictures of our own: page layout and the skull on the screen, cursor moves over spacers,
// shortcuts, Escape's rules, the new-game, options, load and save paths, refusals in message boxes, the
// joystick and mouse pacing, save slots read from files, and keys from the engine reaching the menus.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "classic/Globals.h"
#include "classic/VorkLib.h"
#include "classic/g_game.h"
#include "classic/hu_stuff.h"
#include "classic/m_menu.h"
#include "classic/tests/OneColourPictures.h"
#include "classic/tests/support/ClassicHarness.h"
#include "classic/tests/support/WadWriter.h"
#include "classic/v_video.h"
#include "classic/w_wad.h"
#include "framework/GameSwitch.h"
#include "framework/console/CmdSystem.h"
#include "framework/console/KeyInput.h"
#include "kulib/CVar.h"
#include "kulib/Heap.h"
#include "kulib/Lib.h"
#include "tests/support/TestCommon.h"

namespace {

// Sends key, mouse and joystick events to the menus, then looks at the page, the cursor and the
// queued game action in g, or at single pixels of the drawn page. Each picture has one colour of
// its own, so one pixel tells which picture covers it. A page remembers its last item, so the
// number of key presses in a test depends on where the cursor was left. Settings and the chosen
// variant live outside g, so tests that change them put them back. One test sends its keys through
// the engine instead of calling the responder.
const int UP = 200, DOWN = 208, LEFT = 203, RIGHT = 205, ENTER = 28, ESC = 1, BACK = 14;

using screentest::Add;

class MenuTest : public testing::Test {
protected:
	MenuTest() {
		kuWadWriter wad = kuWadWriter::StartupData();
		// Each character's glyph has the character code as its colour, so a pixel equal to 'W'
		// means that a W was drawn there. The font stops at '_', so it has no small letters.
		for (int c = HU_FONTSTART; c <= '_'; c++) {
			char name[32];
			snprintf(name, sizeof(name), "STCFN%03d", c);
			Add(wad, name, 4, 7, (uint8_t)c);
		}
		Add(wad, "M_VORK", 20, 10, 150);
		Add(wad, "M_NGAME", 20, 10, 151);
		Add(wad, "M_OPTION", 20, 10, 152);
		Add(wad, "M_SKULL1", 10, 10, 160);
		Add(wad, "M_SKULL2", 10, 10, 161);
		Add(wad, "M_LSLEFT", 8, 4, 170);
		Add(wad, "M_LSCNTR", 8, 4, 171);
		Add(wad, "M_LSRGHT", 8, 4, 172);
		harness.WriteBaseFile("M.WAD", wad.Bytes());
		const char* names[] = {"M.WAD", nullptr};
		W_InitMultipleFiles(names);
		V_Init();
		HU_Init();
		// Set before M_Init, because the pages depend on the mode: the new-game test changes it
		// and then has to build and start the menus again.
		g->gameMode = 3;
		g->gameState = GS_LEVEL;
		M_Init();
		// These settings outlive a test, so each one starts from known values.
		kuLib::cvarSystem->SetCVarInteger("s_volume_sound", 8);
		kuLib::cvarSystem->SetCVarFloat("in_mouseSpeed", 1.0f);
	}
	// The chosen variant is kept in VorkLib and not in the instance, so it would carry over into
	// the next test.
	~MenuTest() override { VorkLib::idealExpansion = 0; }
	// Returns the responder's answer: 1 if the menus used the key, 0 if it is left for the game.
	int Key(int key) {
		event_t ev = {evKeyDown, key, 0, 0};
		return M_Responder(&ev);
	}
	void Keys(std::initializer_list<int> keys) {
		for (int k : keys) {
			Key(k);
		}
	}
	byte At(int x, int y) const { return screentest::DesignPixel(x, y); }
	void Draw() {
		// Cleared first, so a pixel of 0 means that this page drew nothing there.
		memset(g->screenPtrs[0], 0, SCREENSIZE);
		M_Drawer();
	}

	kuClassicHarness harness;
	kuTestInstance instance;
};

}  // namespace

TEST_F(MenuTest, TheMainPageDrawsItsTitleEntriesAndSkull) {
	Draw();
	EXPECT_EQ(At(94, 2), 150) << "title";
	EXPECT_EQ(At(97, 64), 151) << "first entry at the page's position";
	EXPECT_EQ(At(97, 80), 152) << "the next 16 lower";
	EXPECT_EQ(At(65, 59), 160) << "the skull 32 left and 5 up";
	Key(DOWN);
	for (int i = 0; i < 10; i++) {
		M_Ticker();
	}
	Draw();
	EXPECT_EQ(At(65, 75), 161) << "follows the cursor and flips after ten tics";
	EXPECT_EQ(At(65, 59), 0);
}

TEST_F(MenuTest, TheCursorSkipsSpacersWrapsAndTakesShortcuts) {
	Keys({DOWN, ENTER});
	ASSERT_EQ(g->activeMenu, &g->optionsMenu);
	Keys({DOWN, DOWN});
	EXPECT_EQ(g->cursorItem, 2);
	Key(DOWN);
	EXPECT_EQ(g->cursorItem, 4) << "over the spacer";
	// From 4 the cursor goes to 6, as 5 is a spacer too; 6 is the last item, so the second press
	// wraps to 0.
	Keys({DOWN, DOWN});
	EXPECT_EQ(g->cursorItem, 0) << "wraps past the last";
	EXPECT_EQ(Key('s'), 1);
	EXPECT_EQ(g->cursorItem, 6);
	EXPECT_EQ(Key(ENTER), 1);
	ASSERT_EQ(g->activeMenu, &g->soundMenu);
	Key(UP);
	EXPECT_EQ(g->cursorItem, 2) << "up from the first lands on 2: 3 is a spacer";
	EXPECT_EQ(Key('z'), 0) << "no shortcut: not used";
	// Sliders: left and right step the volume within 0..15.
	Keys({LEFT, LEFT});
	// Two steps down from 8. The test does not set this volume first, so it relies on the 8 put
	// back at its end.
	EXPECT_EQ(kuLib::cvarSystem->GetCVarInteger("s_volume_midi"), 6);
	// Up from 2 passes the spacer at 1 and lands on the sound volume at 0.
	Key(UP);
	// Twenty steps from 8 would reach 28, so the slider must stop at its end.
	for (int i = 0; i < 20; i++) {
		Key(RIGHT);
	}
	EXPECT_EQ(kuLib::cvarSystem->GetCVarInteger("s_volume_sound"), 15);
	Keys({BACK, BACK});
	EXPECT_EQ(g->activeMenu, &g->mainMenu);
	// Back from the sound page to the options and then to the main page, which still stands on the
	// item that opened them.
	EXPECT_EQ(g->cursorItem, 1) << "the page's last item";
	kuLib::cvarSystem->SetCVarInteger("s_volume_midi", 8);
}

TEST_F(MenuTest, EscapeOpensAndClosesExceptOnTheDemoScreen) {
	EXPECT_EQ(Key(ESC), 1);
	EXPECT_EQ(g->menuActive, 0);
	EXPECT_EQ(Key(DOWN), 0) << "no page: keys go to the game";
	// Set by hand so that closing the page can be seen to end the pause.
	g->paused = 1;
	EXPECT_EQ(Key(ESC), 1);
	EXPECT_EQ(g->menuActive, 1);
	Key(ESC);
	EXPECT_EQ(g->paused, 0);
	g->gameState = GS_DEMOSCREEN;
	EXPECT_EQ(Key(ESC), 0) << "no page opens on the demo screen";
	// Escape opens no page here, so the page is opened directly. Escape then counts as used, yet
	// leaves it open.
	M_StartControlPanel();
	EXPECT_EQ(Key(ESC), 1);
	EXPECT_EQ(g->menuActive, 1) << "the page stays on the demo screen";
	g->gameState = GS_LEVEL;
	g->demoPlayback = 1;
	EXPECT_EQ(Key(ESC), 1);
	EXPECT_EQ(g->menuActive, 1) << "and during demo playback";
	g->demoPlayback = 0;
}

TEST_F(MenuTest, NewGameThroughEpisodeAndSkill) {
	Keys({ENTER});
	ASSERT_EQ(g->activeMenu, &g->episodeMenu);
	Keys({DOWN, DOWN, ENTER});
	ASSERT_EQ(g->activeMenu, &g->skillMenu);
	EXPECT_EQ(g->cursorItem, 2) << "the skill page starts on its middle entry";
	Keys({DOWN, ENTER});
	EXPECT_EQ(g->gameAction, ga_newgame);
	EXPECT_EQ(g->menuActive, 0);
	// Episodes count from 0 here, so two steps down from the first is 2.
	EXPECT_EQ(g->menuEpisode, 2);

	// The second game: the variant page, then the skill starts the variant through the engine interface.
	g->gameMode = 2;
	// The second game has other pages at other places, so they are built anew for the changed mode
	// before the menus start.
	M_BuildMenus();
	M_Init();
	EXPECT_EQ(g->mainMenu.y, 72);
	Keys({ENTER});
	ASSERT_EQ(g->activeMenu, &g->expansionMenu);
	Keys({DOWN, ENTER});
	EXPECT_EQ(VorkLib::idealExpansion, 5);
	ASSERT_EQ(g->activeMenu, &g->skillMenu);
	Key(BACK);
	EXPECT_EQ(g->activeMenu, &g->mainMenu) << "the skill page's parent in the second game";
	// The variant page still stands on its second entry, so one step up reaches the first. The
	// last Enter takes the skill page's starting entry, which is why the chosen skill is 2.
	Keys({ENTER, UP, ENTER, ENTER});
	EXPECT_EQ(VorkLib::idealExpansion, 1);
	EXPECT_TRUE(VorkLib::skipToNew);
	EXPECT_EQ(VorkLib::chosenSkill, 2);
	EXPECT_EQ(VorkLib::expansionSelected, 1);
	EXPECT_EQ(g->menuActive, 1) << "the page stays while the variant restarts";
	// These two live outside the instance and would still ask for a new game after this test.
	VorkLib::skipToNew = false;
	VorkLib::SetCurrentExpansion(0);
}

TEST_F(MenuTest, RefusalsShowMessageBoxesThatCloseOnAnyKey) {
	struct {
		int netGame, userGame;
		std::vector<int> keys;
		const char* text;
	} cases[] = {
	    {1, 1, {ENTER}, "you can't start a new game\nwhile in a network game.\n\npress any button."},
	    {1, 1, {DOWN, DOWN, ENTER}, "you can't do load while in a net game!\n\npress any button."},
	    {0, 0, {DOWN, DOWN, DOWN, ENTER}, "you can't save if you aren't playing!\n\npress any button."},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.text);
		// Without this the cursor would start where the round before left it, and the key counts
		// in the table would miss their entry.
		g->mainMenu.lastItem = 0;
		g->currentTime = 100;
		M_Init();
		g->netGame = c.netGame;
		g->userGame = c.userGame;
		for (int k : c.keys) {
			Key(k);
		}
		ASSERT_EQ(g->messagePending, 1);
		EXPECT_STREQ(g->messageText, c.text);
		Draw();
		// The first line is centred: its width is its characters' glyphs, 4 for a blank.
		const std::string text = c.text;
		const std::string first = text.substr(0, text.find('\n'));
		// The first text has 26 characters in its first line and 4 lines, so it starts at x = 160
		// - 104 / 2 = 108 and y = 100 - 28 / 2 = 86. Small letters are drawn with the capital
		// glyphs, hence the toupper below.
		const int width = 4 * (int)first.size();  // every glyph of our font is 4 wide, as is a blank
		const int lines = 1 + (int)std::count(text.begin(), text.end(), '\n');
		EXPECT_EQ(At(160 - width / 2, 100 - lines * 7 / 2), toupper(first[0]));
		// 31 units are just enough to count as a key press; the pacing test below shows that 29
		// are not.
		event_t mouse = {evMouse, 0, 0, -31};
		EXPECT_EQ(M_Responder(&mouse), 1) << "any key, even one from mouse motion, closes it";
		EXPECT_EQ(g->messagePending, 0);
		EXPECT_EQ(g->menuActive, 1);
		// The move has started a wait, which would make the next round's mouse event go unnoticed.
		g->mouseWaitUntil = 0;
	}
	// A dead player cannot save.
	g->netGame = 0;
	g->userGame = 1;
	// A zeroed body has no health. The save test below has no body at all and may save, so it is
	// the dead body that brings the refusal.
	mobj_t body = {};
	g->players[0].mo = &body;
	g->mainMenu.lastItem = 0;
	M_Init();
	Keys({DOWN, DOWN, DOWN, ENTER});
	EXPECT_STREQ(g->messageText, "you can't save if you're dead!\n\npress any button");
	// The body is a local, so the player must not keep pointing at it.
	g->players[0].mo = nullptr;
}

TEST_F(MenuTest, AMessageLineIsCutAtThirtyNineCharacters) {
	const std::string longLine(60, 'W');
	M_StartMessage(longLine.c_str(), nullptr, false);
	Draw();
	// 39 glyphs of 4 centred from 160 - 78, one line of 7 rows centred at 100.
	EXPECT_EQ(At(82, 97), 'W');
	EXPECT_EQ(At(82 + 38 * 4, 97), 'W');
	EXPECT_EQ(At(82 + 39 * 4, 97), 0) << "the fortieth is not drawn";
	EXPECT_EQ(At(81, 97), 0);
}

TEST_F(MenuTest, AnsweredMessagesTakeOnlyTheirKeys) {
	int answered = -1;
	static int* sink;
	// The answer routine is a lambda without a capture and reaches the test's variable through
	// this static pointer.
	sink = &answered;
	M_StartMessage(
	    "sure?", [](int key) { *sink = key; }, true);
	EXPECT_EQ(Key('y'), 0) << "a letter is not used";
	EXPECT_EQ(g->messagePending, 1);
	EXPECT_EQ(Key(ENTER), 1);
	EXPECT_EQ(answered, ENTER);
}

TEST_F(MenuTest, OptionsToggleAndStep) {
	Keys({DOWN, ENTER});
	ASSERT_EQ(g->activeMenu, &g->optionsMenu);
	kuLib::cvarSystem->SetCVarInteger("r_fullscreen", 1);
	cmdSystem->ExecuteCommandBuffer();
	Key(ENTER);
	EXPECT_EQ(kuLib::cvarSystem->GetCVarInteger("r_fullscreen"), 0);
	Keys({DOWN, DOWN});
	kuLib::cvarSystem->SetCVarInteger("m_show_messages", 1);
	Key(ENTER);
	EXPECT_EQ(kuLib::cvarSystem->GetCVarInteger("m_show_messages"), 0);
	EXPECT_STREQ(g->players[0].message, "Messages OFF");
	EXPECT_EQ(g->messageForced, 1);
	Key(ENTER);
	EXPECT_STREQ(g->players[0].message, "Messages ON");
	// Mouse speed: the default 1 sits at position 3; one step right stores 1.25.
	EXPECT_EQ(M_GetMouseSpeedForMenu(), 3);
	Keys({DOWN, RIGHT});
	EXPECT_FLOAT_EQ(kuLib::cvarSystem->GetCVarFloat("in_mouseSpeed"), 1.25f);
	// Six steps from position 4 would go below 0, so the last two must change nothing.
	Keys({LEFT, LEFT, LEFT, LEFT, LEFT, LEFT});
	EXPECT_EQ(M_GetMouseSpeedForMenu(), 0);
	EXPECT_FLOAT_EQ(kuLib::cvarSystem->GetCVarFloat("in_mouseSpeed"), 0.25f);
	kuLib::cvarSystem->SetCVarFloat("in_mouseSpeed", 1.0f);
	kuLib::cvarSystem->SetCVarInteger("r_fullscreen", 1);
}

TEST_F(MenuTest, SaveSlotsAreReadFromTheirFilesWithATerminatorForced) {
	char name[256];
	M_SaveFileName(0, name, sizeof(name));
	// The folder depends on the game, so it is taken from the name and not written out here.
	const std::string folder = std::string(name).substr(0, std::string(name).find('/'));
	EXPECT_EQ(std::string(name), folder + "/vorksav0.dsg") << "a folder per game, joined with '/'";
	// A description takes 64 bytes of the file. With no terminator among them the last byte is
	// overwritten, which leaves 63 characters.
	std::vector<uint8_t> full(100, 'Q');  // no terminator in the first 64 bytes
	harness.WriteBaseFile(folder + "/vorksav0.dsg", full);
	std::vector<uint8_t> named = {'M', 'Y', ' ', 'S', 'A', 'V', 'E', 0};
	// Filled up past 64 bytes, so that a whole description can be read.
	named.resize(80);
	harness.WriteBaseFile(folder + "/vorksav3.dsg", named);
	g->userGame = 0;
	Keys({DOWN, DOWN, ENTER});
	ASSERT_EQ(g->activeMenu, &g->loadMenu);
	EXPECT_EQ(strlen(g->saveDescriptions[0]), 63u);
	EXPECT_STREQ(g->saveDescriptions[3], "MY SAVE");
	// A slot without a file shows dashes and is made inactive.
	EXPECT_STREQ(g->saveDescriptions[1], "---");
	EXPECT_EQ(g->loadEntries[0].kind, ENTRY_CHOICE);
	EXPECT_EQ(g->loadEntries[1].kind, ENTRY_INACTIVE);
	Draw();
	EXPECT_EQ(At(72, 61), 170) << "the slot frame's left end";
	EXPECT_EQ(At(80, 61), 171);
	EXPECT_EQ(At(304, 61), 172);
	// Slots are 16 rows apart from y = 54, so slot 3 is 3 * 16 = 48 lower.
	EXPECT_EQ(At(80, 54 + 48), 'M') << "slot 3's description";

	// Unlike a spacer, an inactive slot can hold the cursor; Enter just does nothing on it.
	Key(DOWN);
	Key(ENTER);
	EXPECT_EQ(g->menuActive, 1) << "an empty slot cannot be chosen";
	EXPECT_EQ(g->gameAction, ga_nothing);
	Keys({DOWN, DOWN, ENTER});
	EXPECT_EQ(g->gameAction, ga_loadgame);
	EXPECT_EQ(g->menuActive, 0);
}

TEST_F(MenuTest, SavingNamesTheSlotAfterTheMap) {
	g->userGame = 1;
	g->gameEpisode = 2;
	g->gameMap = 3;
	Keys({DOWN, DOWN, DOWN, ENTER});
	ASSERT_EQ(g->activeMenu, &g->saveMenu);
	// The digits are shortcuts counted from 1, so '5' goes to item 4.
	Keys({'5'});
	EXPECT_EQ(g->cursorItem, 4);
	Key(ENTER);
	// An episode has 9 maps, so episode 2, map 3 is name (2 - 1) * 9 + (3 - 1) = 11.
	EXPECT_STREQ(g->saveDescriptions[4], VorkLib::Vork_MapNames[11]);
	EXPECT_EQ(g->gameAction, ga_savegame);
}

TEST_F(MenuTest, JoystickAndMousePacing) {
	struct {
		int type, d1, d2, d3;
		int result;
		int cursorAfter;
	} steps[] = {
	    {evJoystick, 0, 0, 1, 1, 1},  // down
	    {evJoystick, 0, 0, 1, 0, 1},  // within the wait: ignored
	    {evMouse, 0, 0, -31, 1, 2},   // 31 units down: one down
	    {evMouse, 0, 0, -29, 0, 2},   // waiting
	};
	// The clock stands still during the table, so a wait started by one row holds for the next.
	// Joystick and mouse wait separately: the mouse still moves the cursor while the joystick is
	// held off.
	g->currentTime = 10;
	for (const auto& s : steps) {
		event_t ev = {s.type, s.d1, s.d2, s.d3};
		EXPECT_EQ(M_Responder(&ev), s.result);
		EXPECT_EQ(g->cursorItem, s.cursorAfter);
	}
	// The reference moves by a full step of 30 and not by the 31 units received, and the
	// accumulated motion is set to it.
	EXPECT_EQ(g->mouseRefY, -30);
	EXPECT_EQ(g->mouseAccumY, -30) << "reset to the moved reference";
	g->mouseWaitUntil = 0;
	g->mouseAccumY = g->mouseRefY = 0;
	// A further 29 units after a move give nothing.
	event_t small = {evMouse, 0, 0, -29};
	// A wait far in the past leaves the distance as the only reason to ignore the event.
	g->mouseWaitUntil = -1000;
	EXPECT_EQ(M_Responder(&small), 0);
	// Button 2 goes straight back.
	g->joyWaitUntil = -1000;
	// The cursor is on item 2 after the steps above, so Enter opens the load page.
	Keys({ENTER});
	ASSERT_EQ(g->activeMenu, &g->loadMenu);
	event_t back = {evJoystick, 2 | 1, 0, 0};
	EXPECT_EQ(M_Responder(&back), 1);
	EXPECT_EQ(g->activeMenu, &g->mainMenu) << "bit 2 wins over bit 1";
}

TEST_F(MenuTest, KeysFromTheEngineReachTheMenus) {
	// Switching to the classic game opens this file, not the fixture's M.WAD.
	harness.WriteBaseFile("wads/VORK.WAD", kuWadWriter::StartupData().AddSoundEffects().Bytes());
	harness.SwitchTo(CLASSIC_GAME_1);
	harness.KeyAt(3, K_DOWNARROW, true);
	harness.KeyAt(4, K_DOWNARROW, false);
	harness.KeyAt(5, K_ENTER, true);
	harness.KeyAt(6, K_ENTER, false);
	harness.Frames(8);
	// The game started by the switch has its own block of globals, so the result is read there and
	// not through the fixture's g.
	const Globals* block = VorkLib::GetGlobalData(0);
	ASSERT_NE(block, nullptr);
	EXPECT_EQ(block->menuActive, 1) << "the main menu is open when the game starts";
	EXPECT_EQ(block->activeMenu, &block->optionsMenu);
	harness.SwitchTo(MAIN_GAME);
	harness.Frames(1);
	// Makes the fixture's own block the current one again before the fixture is torn down.
	instance.Select();
}

TEST_F(MenuTest, EveryFailedAllocationWhileReadingSlotsIsTheOutOfMemoryError) {
	char name[256];
	M_SaveFileName(2, name, sizeof(name));
	std::vector<uint8_t> file = {'S', 'L', 'O', 'T', 0};
	file.resize(64);
	harness.WriteBaseFile(name, file);
	bool finished = false;
	// Each round fails a later allocation. The loop ends when a read completes with no allocation
	// refused; the bound of 500 turns an endless run into a failed check.
	for (int n = 1; n < 500 && !finished; n++) {
		SCOPED_TRACE(n);
		Mem_TestFailAllocation(n);
		try {
			M_ReadSaveStrings();
			// A normal return is not enough, since a refused allocation could have been passed
			// over.
			finished = !Mem_TestAllocationFailed();
		} catch (const kuTestFatalError& e) {
			EXPECT_NE(e.text.find("out of memory"), std::string::npos) << e.text;
		}
		// Turned off before the next round and the final checks, whose own allocations must
		// succeed.
		Mem_TestFailAllocation(0);
	}
	EXPECT_TRUE(finished);
	EXPECT_STREQ(g->saveDescriptions[2], "SLOT");
}
