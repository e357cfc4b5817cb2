// The drop-down console: its text ring as conDump and the draw calls show
// it, typed lines run as commands, history across runs, overlays, the
// frame-rate display and debug graphs.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/console/CVarSystem.h"
#include "framework/console/CmdSystem.h"
#include "framework/console/Console.h"
#include "framework/console/DebugGraph.h"
#include "framework/console/EditField.h"
#include "framework/console/KeyInput.h"
#include "framework/files/FileSystem.h"
#include "framework/tests/RecordingRenderSystem.h"
#include "sys/Sys.h"
#include "tests/support/TestCommon.h"

namespace {

// Drives the shared console through events, prints and commands, then reads the outcome from
// outside: the file conDump writes, the draw calls a kuRecordingRenderSystem keeps, the text
// testCommon collects and the lines Record puts in ran. The tests share one console, its
// variables, the key states and the save files, so SetUp and TearDown bring these back to a known
// state. Draw takes no render system, yet its calls land in rs, so rs must exist before the first
// Draw and be cleared between frames that are compared. Positions assume a 640 by 480 screen
// unless a test resizes it.
std::vector<std::string> ran;

// Args(0, -1) joins the command name and everything after it, so ran can be compared directly with
// the typed line.
void Record(const kuCmdArgs& args) {
	ran.push_back(args.Args(0, -1));
}

// A negative length is turned into a marker text, which keeps a missing file apart from an empty
// one. The text is copied before FreeFile, because the buffer belongs to the file system.
std::string ReadSaveFile(const char* name) {
	void* data = nullptr;
	const int len = fileSystem->ReadFile(name, &data);
	if (len < 0) {
		return "(missing)";
	}
	std::string text(static_cast<const char*>(data), len);
	fileSystem->FreeFile(data);
	return text;
}

// Dumps the console to a file and splits that file at "\r\n". The line still being printed is
// dumped too, so "kept\n" comes back as "kept" and "". The file stays in the save folder and is
// overwritten by the next dump of the same name.
std::vector<std::string> DumpLines(const char* name = "test_dump.txt") {
	cmdSystem->ExecuteCommandText(va("conDump %s", name));
	const std::string text = ReadSaveFile(name);
	std::vector<std::string> lines;
	size_t start = 0;
	while (start < text.size()) {
		const size_t end = text.find("\r\n", start);
		// Text without a closing "\r\n" is marked instead of dropped, so a missing line end fails
		// the comparison. A missing file shows up the same way, as "(no line end) (missing)".
		if (end == std::string::npos) {
			lines.push_back("(no line end) " + text.substr(start));
			break;
		}
		lines.push_back(text.substr(start, end - start));
		start = end + 2;
	}
	return lines;
}

sysEvent_t Key(int key, bool down) {
	sysEvent_t ev = {};
	ev.type = SEV_KEY;
	ev.value = key;
	ev.value2 = down ? 1 : 0;
	return ev;
}

sysEvent_t Char(int ch) {
	sysEvent_t ev = {};
	ev.type = SEV_CHAR;
	ev.value = ch;
	return ev;
}

class ConsoleTest : public testing::Test {
protected:
	void SetUp() override {
		testCommon.Clear();
		ran.clear();
		console->Init();
		console->Close();
		// Comes after Init, so that no line left from an earlier test can be recalled with the up
		// arrow.
		consoleHistory.ClearHistory();
		// With this value the first Draw after opening already shows the console at its full
		// height. The rows the tests check depend on that.
		cvarSystem->SetCVarString("con_speed", "0");
		cmdSystem->AddCommand("test_con", Record, CMD_SYSTEM, "records its line");
	}
	// Puts back the variables the tests change, except com_allowConsole, which its own test
	// restores. ClearStates drops a Shift or Ctrl that a test left held when it stopped early.
	void TearDown() override {
		cmdSystem->RemoveCommand("test_con");
		cvarSystem->SetCVarString("con_speed", "3");
		cvarSystem->SetCVarString("com_showFPS", "0");
		cvarSystem->SetCVarBool("con_noPrint", true);
		console->Close();
		console->Shutdown();
		kuKeyInput::ClearStates();
	}
	// Sends both halves of a key stroke but no character, so a pressed letter adds no text to the
	// input line. Modifier states are not touched either: a test sets those through
	// kuKeyInput::PreliminaryKeyEvent.
	void Press(int key) {
		sysEvent_t down = Key(key, true);
		sysEvent_t up = Key(key, false);
		console->ProcessEvent(&down, false);
		console->ProcessEvent(&up, false);
	}
	void Type(const char* text) {
		for (const char* c = text; *c != '\0'; c++) {
			// The cast keeps characters above 127 from turning into negative event values.
			sysEvent_t ev = Char((unsigned char)*c);
			console->ProcessEvent(&ev, false);
		}
	}
	// The text of the input line as the open console draws it.
	std::string DrawnInput(kuRecordingRenderSystem& rs) {
		// Throws away what rs recorded so far, so a test has to check an earlier frame before
		// calling this.
		rs.calls.clear();
		console->Draw(false);
		for (const drawCall_t& c : rs.calls) {
			// The input text starts at x 16, to the right of the "]" prompt, and is drawn as one
			// string, while the buffer's text is drawn character by character.
			if (c.op == drawCall_t::SMALL_STRING && c.x == 16) {
				return c.text;
			}
		}
		return "(no input line)";
	}
};

TEST_F(ConsoleTest, PrintedTextWrapsAtWordsAndExpandsTabs) {
	struct Case {
		std::string text;
		std::vector<std::string> lines;
	};
	const std::string word77(77, 'w');
	// A line holds 78 characters, so 200 split into 78, 78 and 44. "abcd " and a 77 letter word
	// need 82, so the word moves down whole and the space before it is not dumped. A tab fills up
	// to the next multiple of 4, which puts b in column 4. A carriage return goes back to column 0
	// and X overwrites a. Colour codes vanish, but a ^ followed by a space is plain text.
	const Case cases[] = {
	    {std::string(200, 'x'), {std::string(78, 'x'), std::string(78, 'x'), std::string(44, 'x')}},
	    {"abcd " + word77, {"abcd", word77}},
	    {"a\tb", {"a   b"}},
	    {"ab\rX", {"Xb"}},
	    {"^3red ^7white ^ x^0y", {"red white ^ xy"}},
	    {"\n\n  \nfirst\n", {"first", ""}},  // leading empty lines are not dumped
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.text);
		console->Init();  // an empty buffer
		console->Print(c.text.c_str());
		EXPECT_EQ(DumpLines(), c.lines);
	}
}

TEST_F(ConsoleTest, DumpNamesTheFileAndRefusesNamesOutsideTheSaveFolder) {
	console->Print("kept\n");
	cmdSystem->ExecuteCommandText("conDump test_noext");
	EXPECT_NE(testCommon.prints.find("Dumped console text to test_noext.txt.\n"), std::string::npos);
	EXPECT_EQ(ReadSaveFile("test_noext.txt"), "kept\r\n\r\n");

	struct Case {
		const char* line;
		const char* print;  // "" when a warning refuses it
	};
	// Covers a wrong number of arguments, then names that leave the save folder: directly, by
	// going down one folder and up two, and as an absolute path.
	const Case cases[] = {
	    {"conDump", "usage: conDump <filename>\n"},
	    {"conDump a b", "usage: conDump <filename>\n"},
	    {"conDump ../escape", ""},
	    {"conDump sub/../../escape", ""},
	    {"conDump /tmp/escape", ""},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.line);
		// Prints and warnings pile up, and the successful dump above has already printed "Dumped",
		// so each case has to start from empty lists.
		testCommon.Clear();
		cmdSystem->ExecuteCommandText(c.line);
		if (c.print[0] != '\0') {
			EXPECT_EQ(testCommon.prints, c.print);
		} else {
			EXPECT_EQ(testCommon.prints.find("Dumped"), std::string::npos);
			EXPECT_EQ(testCommon.warnings.size(), 1u);
		}
	}
}

TEST_F(ConsoleTest, BufferKeepsTheLast2520LinesAndPageUpStopsAtTheOldest) {
	// The current line after the last newline takes one of the 2520 places, leaving 2519 for
	// finished lines. The newest is L2999, so the oldest kept is L481 (2999 - 2518), and the last
	// entry of the dump is empty.
	for (int i = 0; i < 3000; i++) {
		console->Print(va("L%d\n", i));
	}
	const std::vector<std::string> lines = DumpLines();
	ASSERT_EQ(lines.size(), 2520u);
	EXPECT_EQ(lines.front(), "L481");
	EXPECT_EQ(lines[2518], "L2999");

	kuRecordingRenderSystem rs;
	console->Open();
	// A page key moves the view by two lines, as the step from L481 to L483 below shows for Page
	// Down. At that rate 1300 presses ask for 2600 lines, more than the buffer holds, so the view
	// must have stopped at its limit.
	for (int i = 0; i < 1300; i++) {
		Press(K_PGUP);
	}
	rs.calls.clear();
	console->Draw(false);
	// half of 480: the bottom row at 240 - 48 holds the marks of a view scrolled back, the oldest line above it
	EXPECT_EQ(rs.CharsAt(192), std::string(20, '^'));
	EXPECT_EQ(rs.CharsAt(176), "L481");
	Press(K_PGDN);
	rs.calls.clear();
	console->Draw(false);
	EXPECT_EQ(rs.CharsAt(176), "L483");
}

TEST_F(ConsoleTest, OpenConsoleDrawsBackgroundVersionTextInColourAndInput) {
	kuRecordingRenderSystem rs;
	console->Print("^3red ^7white\n");
	Press(K_GRAVE);
	ASSERT_TRUE(console->Active());
	Type("ab");
	console->Draw(false);

	// The background and the orange line under it share half the screen: 238 + 2 = 240.
	const std::vector<drawCall_t> filled = rs.Of(drawCall_t::FILLED);
	ASSERT_GE(filled.size(), 2u);
	EXPECT_EQ(filled[0].y, 0);
	EXPECT_EQ(filled[0].w, 640);
	EXPECT_EQ(filled[0].h, 238);
	EXPECT_FLOAT_EQ(filled[0].color.w, 0.75f);
	EXPECT_EQ(filled[1].y, 238);
	EXPECT_EQ(filled[1].h, 2);
	EXPECT_TRUE(filled[1].color == colorOrange);

	// the version ends at the right edge, 60 above the console's bottom
	const std::string version = "PELDRIX 1.1400.0";
	EXPECT_EQ(rs.CharsAt(180), version);
	for (const drawCall_t& c : rs.calls) {
		if (c.op == drawCall_t::SMALL_CHAR && c.y == 180 && c.ch == '0') {
			EXPECT_TRUE(c.color == colorOrange);
		}
	}
	// the newest finished line sits one row above the (empty) current one; a cell's x is 8 past its column
	EXPECT_EQ(rs.CharsAt(176), "redwhite");
	for (const drawCall_t& c : rs.calls) {
		if (c.op == drawCall_t::SMALL_CHAR && c.y == 176) {
			// The letter alone does not decide the colour, because "white" has an e as well. The
			// letters of "red" sit at x 8, 16 and 24, while the e of "white" is in column 8, at x
			// 72. The space between the words produces no draw call, hence "redwhite" above.
			const bool red = std::string("red").find((char)c.ch) != std::string::npos && c.x < 8 * 4;
			EXPECT_TRUE(c.color == *kuStr::ColorForIndex(red ? 3 : 7)) << (char)c.ch << " at " << c.x;
		}
	}
	// Only the first character is compared, since the edit field's blinking cursor is a small
	// character too and may be drawn in the same row.
	EXPECT_EQ(rs.CharsAt(208).substr(0, 1), "]");
	EXPECT_EQ(DrawnInput(rs), "ab");
	EXPECT_TRUE(rs.color == colorWhite);  // reset after drawing
}

TEST_F(ConsoleTest, ToggleKeyOpensAndClosesAndIsNeverTyped) {
	sysEvent_t down = Key(K_GRAVE, true);
	sysEvent_t up = Key(K_GRAVE, false);
	EXPECT_TRUE(console->ProcessEvent(&down, false));
	EXPECT_TRUE(console->Active());
	// The release is consumed like the press but must not toggle again, or one key stroke would
	// open and close the console.
	EXPECT_TRUE(console->ProcessEvent(&up, false));
	EXPECT_TRUE(console->Active());
	Type("a`~b");
	kuRecordingRenderSystem rs;
	EXPECT_EQ(DrawnInput(rs), "ab");

	// a shift key opens a fifth of the screen
	Press(K_GRAVE);
	EXPECT_FALSE(console->Active());
	// Sets the held state that the console looks up when the toggle key arrives; no Shift event is
	// sent to the console itself. Released again right after the press, so the later toggles are
	// plain ones.
	kuKeyInput::PreliminaryKeyEvent(K_LSHIFT, true);
	Press(K_GRAVE);
	kuKeyInput::PreliminaryKeyEvent(K_LSHIFT, false);
	rs.calls.clear();
	console->Draw(false);
	// A fifth of 480 is 96, less the 2 of the line at the bottom: 94.
	EXPECT_EQ(rs.Of(drawCall_t::FILLED)[0].h, 480 * 0.2f - 2);

	// closed, other events pass through unless forced
	Press(K_GRAVE);
	sysEvent_t ch = Char('x');
	EXPECT_FALSE(console->ProcessEvent(&ch, false));
	EXPECT_TRUE(console->ProcessEvent(&ch, true));
	sysEvent_t mouse = {};
	mouse.type = SEV_MOUSE;
	// Forcing applies to keys and characters; a mouse event is turned down even then.
	EXPECT_FALSE(console->ProcessEvent(&mouse, true));
	// forced, the toggle key is an ordinary key
	EXPECT_TRUE(console->ProcessEvent(&down, true));
	EXPECT_FALSE(console->Active());
}

TEST_F(ConsoleTest, EnterRunsTheLineAndAddsItToTheHistory) {
	Press(K_GRAVE);
	Type("test_con one two");
	Press(K_ENTER);
	EXPECT_NE(testCommon.prints.find("]test_con one two\n"), std::string::npos);
	// Enter echoes the line and queues it. The command runs when the buffer is executed, so ran
	// would still be empty before this call.
	cmdSystem->ExecuteCommandBuffer();
	EXPECT_EQ(ran, (std::vector<std::string>{"test_con one two"}));
	kuRecordingRenderSystem rs;
	EXPECT_EQ(DrawnInput(rs), "");

	// an empty line runs nothing and is not remembered
	Press(K_KP_ENTER);
	Press(K_UPARROW);
	EXPECT_EQ(DrawnInput(rs), "test_con one two");
	Press(K_UPARROW);  // nothing older: the text stays
	EXPECT_EQ(DrawnInput(rs), "test_con one two");
	Press(K_DOWNARROW);
	EXPECT_EQ(DrawnInput(rs), "");
	// the file holds the line for the next run
	EXPECT_EQ(ReadSaveFile("consoleHistory.txt"), "test_con one two\n");
}

TEST_F(ConsoleTest, UpRecallsALineFromAnEarlierRun) {
	kuFile* f = fileSystem->OpenFileWrite("consoleHistory.txt");
	ASSERT_NE(f, nullptr);
	const char text[] = "test_con older   \ntest_con newest\t\n";
	// sizeof counts the terminating zero, which must not reach the file. The blanks and the tab at
	// the line ends are there to be trimmed by the load.
	f->Write(text, sizeof(text) - 1);
	fileSystem->CloseFile(f);

	consoleHistory.LoadHistoryFile();
	Press(K_GRAVE);
	Press(K_UPARROW);
	kuRecordingRenderSystem rs;
	EXPECT_EQ(DrawnInput(rs), "test_con newest");
	Press(K_UPARROW);
	EXPECT_EQ(DrawnInput(rs), "test_con older");
	Press(K_ENTER);
	cmdSystem->ExecuteCommandBuffer();
	EXPECT_EQ(ran, (std::vector<std::string>{"test_con older"}));
	// loading did not write the file; running the line did
	EXPECT_EQ(ReadSaveFile("consoleHistory.txt"), "test_con older\ntest_con newest\ntest_con older\n");
}

TEST_F(ConsoleTest, KeysWithBindingsAndControlKeysAreNotTyped) {
	Press(K_GRAVE);
	Type("ab");
	Press(K_F1);
	Press(K_KP_7);  // a keypad digit runs its binding instead of typing
	kuRecordingRenderSystem rs;
	EXPECT_EQ(DrawnInput(rs), "ab");

	console->Print("visible\n");
	kuKeyInput::PreliminaryKeyEvent(K_LCTRL, true);
	Press(K_L);
	kuKeyInput::PreliminaryKeyEvent(K_LCTRL, false);
	rs.calls.clear();
	console->Draw(false);
	// Row 176 is where the newest finished line appears, so "visible" would be here if Ctrl+L had
	// not emptied the view.
	EXPECT_EQ(rs.CharsAt(176), "");
	cmdSystem->ExecuteCommandText("clear");
	// Not even the empty current line is dumped: leading empty lines are skipped, and here that is
	// the whole buffer.
	EXPECT_EQ(DumpLines(), (std::vector<std::string>{}));
}

TEST_F(ConsoleTest, NotifyLinesShowTheNewestLinesWhileClosed) {
	kuRecordingRenderSystem rs;
	for (int i = 0; i < 6; i++) {
		console->Print(va("n%d\n", i));
	}
	console->Draw(false);
	EXPECT_TRUE(rs.Of(drawCall_t::SMALL_CHAR).empty());  // con_noPrint hides them

	// The variable is looked at when drawing, not when printing: the lines printed while it was
	// set appear as soon as it is cleared.
	cvarSystem->SetCVarBool("con_noPrint", false);
	rs.calls.clear();
	console->Draw(false);
	EXPECT_EQ(rs.CharsAt(0), "n3");
	EXPECT_EQ(rs.CharsAt(16), "n4");
	EXPECT_EQ(rs.CharsAt(32), "n5");
	// The newline after n5 started a new line that has no text yet, so the row below stays empty.
	EXPECT_EQ(rs.CharsAt(48), "");
	console->ClearNotifyLines();
	rs.calls.clear();
	console->Draw(false);
	EXPECT_TRUE(rs.Of(drawCall_t::SMALL_CHAR).empty());
}

TEST_F(ConsoleTest, OverlayTextIsDrawnOncePerPosting) {
	kuRecordingRenderSystem rs;
	kuOverlayHandle handle;
	console->PrintOverlay(handle, JUSTIFY_LEFT, "a\nbb\n");
	// The handle remembers that its text is already waiting for this frame, so the second posting
	// adds nothing. Drawing makes the handle usable again, as the "again" posting below shows.
	console->PrintOverlay(handle, JUSTIFY_LEFT, "a\nbb\n");
	console->Draw(false);
	const std::vector<drawCall_t> filled = rs.Of(drawCall_t::FILLED);
	ASSERT_EQ(filled.size(), 1u);
	EXPECT_EQ(filled[0].x, -4);
	EXPECT_EQ(filled[0].y, 24);
	// The width is the longest line plus one character, (2 + 1) * 8 = 24, and the height is 20 for
	// each of the two lines. The final newline does not add a third.
	EXPECT_EQ(filled[0].w, 24);
	EXPECT_EQ(filled[0].h, 40);
	const std::vector<drawCall_t> strings = rs.Of(drawCall_t::SMALL_STRING);
	ASSERT_EQ(strings.size(), 2u);
	EXPECT_EQ(strings[0].text, "a");
	EXPECT_EQ(strings[0].y, 26);
	EXPECT_EQ(strings[1].text, "bb");
	EXPECT_EQ(strings[1].y, 46);
	EXPECT_TRUE(strings[0].forceColor);

	rs.calls.clear();
	console->Draw(false);
	EXPECT_TRUE(rs.calls.empty());  // one frame only
	console->PrintOverlay(handle, JUSTIFY_LEFT, "again");
	console->Draw(false);
	EXPECT_EQ(rs.Of(drawCall_t::SMALL_STRING).size(), 1u);
}

TEST_F(ConsoleTest, OverlayColumnsPlaceTheirLines) {
	struct Case {
		justify_t justify;
		float bgX;
		int textX;  // of the line "bb"
	};
	// width of "a\nbb" is 24
	const Case cases[] = {
	    {JUSTIFY_LEFT, -4, 0},
	    {JUSTIFY_RIGHT, 640 - 24 - 4, 640 - 16},
	    {JUSTIFY_CENTER_LEFT, (640 - 24 - 4) / 2, (640 - 24) / 2},
	    {JUSTIFY_CENTER_RIGHT, (640 - 24 - 4) / 2, (640 + 24) / 2 - 16},
	};
	kuRecordingRenderSystem rs;
	for (const Case& c : cases) {
		SCOPED_TRACE(c.justify);
		kuOverlayHandle handle;
		rs.calls.clear();
		console->PrintOverlay(handle, c.justify, "a\nbb");
		console->Draw(false);
		ASSERT_EQ(rs.Of(drawCall_t::FILLED).size(), 1u);
		EXPECT_EQ(rs.Of(drawCall_t::FILLED)[0].x, c.bgX);
		ASSERT_EQ(rs.Of(drawCall_t::SMALL_STRING).size(), 2u);
		// Index 1 is "bb", 16 wide. Right aligned it starts at 640 - 16 = 624. In the centre the
		// block spans 308 to 332, so the line starts at 308 when left aligned and at 316 when
		// right aligned.
		EXPECT_EQ(rs.Of(drawCall_t::SMALL_STRING)[1].x, c.textX);
	}
}

TEST_F(ConsoleTest, OverlayLinesLongerThanTheirRoomAreCutAndStillEndAtTheRightEdge) {
	kuRecordingRenderSystem rs;
	kuOverlayHandle handle;
	const std::string line(2000, 'r');
	// PrintOverlay takes a format string, so the long text is passed as an argument.
	console->PrintOverlay(handle, JUSTIFY_RIGHT, "%s", line.c_str());
	console->Draw(false);
	const std::vector<drawCall_t> strings = rs.Of(drawCall_t::SMALL_STRING);
	ASSERT_EQ(strings.size(), 1u);
	EXPECT_EQ(strings[0].text, std::string(1023, 'r'));
	// The position comes from the cut length: 640 - 8184 = -7544. Measured with all 2000
	// characters, the text would end far left of the edge.
	EXPECT_EQ(strings[0].x, 640 - 8 * 1023);
}

TEST_F(ConsoleTest, FrameRateAppearsFromTheSeventhFrameAndTimingLinesFollow) {
	kuRecordingRenderSystem rs;
	cvarSystem->SetCVarInteger("com_showFPS", 2);
	kuOverlayHandle handle;
	// The rate needs several frame times before it can be shown: six frames draw none, the seventh
	// does. The overlay is posted anew in each frame because it lasts for one Draw.
	for (int frame = 1; frame <= 7; frame++) {
		SCOPED_TRACE(frame);
		rs.calls.clear();
		console->PrintOverlay(handle, JUSTIFY_RIGHT, "x");
		console->Draw(false);
		const std::vector<drawCall_t> big = rs.Of(drawCall_t::BIG_STRING);
		ASSERT_EQ(big.size(), frame < 7 ? 0u : 1u);
		// the frame-rate row is kept even while it is empty
		EXPECT_EQ(rs.Of(drawCall_t::FILLED)[0].y, 44);
		if (frame == 7) {
			EXPECT_EQ(big[0].text.substr(big[0].text.size() - 3), "fps");
			// Big characters are 16 wide, so a text such as "60fps" would start at 640 - 80 = 560
			// and end at the right edge.
			EXPECT_EQ(big[0].x, 640 - 16 * (int)big[0].text.size());
			EXPECT_EQ(big[0].y, 26);
		}
	}

	cvarSystem->SetCVarInteger("com_showFPS", 1);
	rs.calls.clear();
	console->Draw(false);
	const std::vector<drawCall_t> big = rs.Of(drawCall_t::BIG_STRING);
	ASSERT_EQ(big.size(), 2u);
	EXPECT_EQ(big[1].text, "rs-off");
	const std::vector<drawCall_t> small = rs.Of(drawCall_t::SMALL_STRING);
	ASSERT_EQ(small.size(), 7u);
	EXPECT_EQ(small[0].text, "G+RF:    0");
	EXPECT_EQ(small[0].x, 640 - 8 * 10);
	// Two big rows of 20 now come first, at 26 and 46. Seven small lines follow in steps of 20,
	// the last at 66 + 120 = 186.
	EXPECT_EQ(small[0].y, 66);
	EXPECT_EQ(small[6].text, "GPU:  0.0");
	EXPECT_EQ(small[6].y, 66 + 6 * 20);
	EXPECT_FALSE(small[6].forceColor);
}

TEST_F(ConsoleTest, GraphsAreDrawnEveryFrameUntilDestroyed) {
	kuRecordingRenderSystem rs;
	kuDebugGraph* a = console->CreateGraph(2);
	kuDebugGraph* b = console->CreateGraph(1);
	b->x = 300;
	console->Draw(false);
	EXPECT_EQ(rs.Of(drawCall_t::FILLED).size(), 5u);  // backgrounds and bars of both, in list order
	// Graph a takes three rectangles, its background and two bars, so index 3 is the background of
	// b.
	EXPECT_EQ(rs.Of(drawCall_t::FILLED)[3].x, 300);
	// The console owns its graphs, so a must not be used after this call.
	console->DestroyGraph(a);
	rs.calls.clear();
	console->Draw(false);
	ASSERT_EQ(rs.Of(drawCall_t::FILLED).size(), 2u);
	EXPECT_EQ(rs.Of(drawCall_t::FILLED)[0].x, 300);
	// Shutdown deletes the rest (the leak check would see it otherwise)
}

TEST_F(ConsoleTest, ToggleKeyDoesNothingWhileTheConsoleIsNotAllowed) {
	cvarSystem->SetCVarBool("com_allowConsole", false);
	sysEvent_t down = Key(K_GRAVE, true);
	EXPECT_FALSE(console->ProcessEvent(&down, false));
	EXPECT_FALSE(console->Active());
	console->Open();
	// The same event now returns true but does not close the console: without permission the key
	// has lost its toggling role in both directions.
	EXPECT_TRUE(console->ProcessEvent(&down, false));  // an ordinary key of the open console
	EXPECT_TRUE(console->Active());
	// TearDown does not restore this variable. The checks above are EXPECTs, which carry on after
	// a failure, so this line is reached; an ASSERT could skip it and lock the console for later
	// tests.
	cvarSystem->SetCVarBool("com_allowConsole", true);
}

TEST_F(ConsoleTest, ForcedFullScreenDrawTakesTheWholeScreenAndTheKeys) {
	kuRecordingRenderSystem rs;
	rs.virtualWidth = 800;
	rs.virtualHeight = 600;
	// The console was closed, yet a forced Draw makes it active and gives it the full height: 598
	// plus the line of 2 is 600.
	console->Draw(true);
	EXPECT_TRUE(console->Active());
	const std::vector<drawCall_t> filled = rs.Of(drawCall_t::FILLED);
	ASSERT_GE(filled.size(), 2u);
	EXPECT_EQ(filled[0].w, 800);
	EXPECT_EQ(filled[0].h, 598);
	// the version text follows the new right edge
	const std::vector<drawCall_t> chars = rs.Of(drawCall_t::SMALL_CHAR);
	ASSERT_FALSE(chars.empty());
	// The version text is 16 characters long and is drawn before any other character, so its first
	// one is chars[0], at 800 - 128 = 672.
	EXPECT_EQ(chars[0].x, 800 - 8 * 16);
	EXPECT_EQ(chars[0].y, 600 - 60);

	// overlays keep to the resized safe area
	rs.calls.clear();
	console->Close();
	kuOverlayHandle handle;
	console->PrintOverlay(handle, JUSTIFY_RIGHT, "abc");
	console->Draw(false);
	ASSERT_EQ(rs.Of(drawCall_t::SMALL_STRING).size(), 1u);
	EXPECT_EQ(rs.Of(drawCall_t::SMALL_STRING)[0].x, 800 - 24);
}

TEST_F(ConsoleTest, ControlPAndNStepThroughTheHistoryLikeTheArrows) {
	consoleHistory.AddToHistory("test_con a", false);
	consoleHistory.AddToHistory("test_con b", false);
	Press(K_GRAVE);
	kuRecordingRenderSystem rs;
	// This text gives way to the recalled line; it is not put in front of it or kept for the way
	// back down.
	Type("p");
	kuKeyInput::PreliminaryKeyEvent(K_RCTRL, true);
	Press(K_P);
	Press(K_P);
	EXPECT_EQ(DrawnInput(rs), "test_con a");
	Press(K_N);
	EXPECT_EQ(DrawnInput(rs), "test_con b");
	// One step past the newest line gives an empty input line, not the "p" typed at the start.
	Press(K_N);
	EXPECT_EQ(DrawnInput(rs), "");
	kuKeyInput::PreliminaryKeyEvent(K_RCTRL, false);
	Press(K_P);  // without a control key, P is only a key of the edit field
	EXPECT_EQ(DrawnInput(rs), "");
}

}  // namespace
