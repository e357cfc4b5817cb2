// The console's edit field (typing, cursor, scrolling, Tab completion), the
// console history and its file, and the debug graph.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/console/CVarSystem.h"
#include "framework/console/CmdSystem.h"
#include "framework/console/DebugGraph.h"
#include "framework/console/EditField.h"
#include "framework/console/KeyInput.h"
#include "framework/files/FileSystem.h"
#include "framework/tests/RecordingRenderSystem.h"
#include "tests/support/TestCommon.h"

namespace {

// Feeds characters and keys straight into an edit field, a console history and a debug graph,
// without the console around them, and compares buffer, cursor, file contents and draw calls with
// exact values. The fixture registers commands whose names share chosen prefixes, so that
// completion has a known set of matches. Overstrike mode, modifier keys and the frame number are
// global and shape what a field does, so tests set them explicitly. The history tests build their
// own kuConsoleHistory objects, which meet only in one save file.
void Nothing(const kuCmdArgs& args) {}

// Shares the prefix tcmpl_ with two commands, so completion has to gather matches from commands
// and variables alike. It exists for the whole run, unlike the commands, which are added and
// removed around each test.
kuCVar tcmpl_var("tcmpl_var", "7", CVAR_SYSTEM, "a variable for completion");

// Each test gets a new fixture object and with it a new field, but commands and key states outlive
// the test, so TearDown removes or resets them.
class EditFieldTest : public testing::Test {
protected:
	void SetUp() override {
		testCommon.Clear();
		kuKeyInput::SetOverstrikeMode(false);
		// The width decides how far a long line scrolls; the drawing test works out its expected
		// text from 78.
		field.SetWidthInChars(78);
		cmdSystem->AddCommand("tcmpl_a", Nothing, CMD_SYSTEM, "first");
		cmdSystem->AddCommand("tcmpl_ab", Nothing, CMD_SYSTEM, "second");
		cmdSystem->AddCommand("tcmpx_bool", Nothing, CMD_SYSTEM, "takes 0 or 1", kuCmdSystem::ArgCompletion_Boolean);
		cmdSystem->AddCommand("tcmpy_plain", Nothing, CMD_SYSTEM, "no argument completion");
	}
	void TearDown() override {
		for (const char* name : {"tcmpl_a", "tcmpl_ab", "tcmpx_bool", "tcmpy_plain"}) {
			cmdSystem->RemoveCommand(name);
		}
		kuKeyInput::SetOverstrikeMode(false);
		kuKeyInput::ClearStates();
	}
	void Type(const char* text) {
		for (const char* c = text; *c != '\0'; c++) {
			field.CharEvent((unsigned char)*c);
		}
	}
	// The enumeration order decides the cycling order.
	std::vector<std::string> NamesBeginningWith(const char* prefix) {
		// The lambda below captures nothing, since it is handed over as a plain callback, so it
		// reaches its target and prefix through these statics. Both are set anew on every call,
		// and out points at a local, so it is valid only while this function runs.
		static std::vector<std::string>* out;
		static const char* match;
		std::vector<std::string> names;
		out = &names;
		match = prefix;
		auto collect = [](const char* s) {
			if (kuStr::Icmpn(s, match, (int)strlen(match)) == 0) {
				out->push_back(s);
			}
		};
		// Commands come before variables, and the result keeps that order. The cycling test
		// compares against it instead of assuming an order of its own.
		cmdSystem->CommandCompletion(collect);
		cvarSystem->CommandCompletion(collect);
		return names;
	}
	kuEditField field;
};

TEST_F(EditFieldTest, TabCompletesTheCommonPrefixThenCyclesThroughTheMatches) {
	const std::vector<std::string> names = NamesBeginningWith("tcmpl_");
	// The loop below takes its index modulo 3, so a different number of matches would make its
	// expectations meaningless.
	ASSERT_EQ(names.size(), 3u);
	Type("tcmpl");
	field.AutoComplete();
	EXPECT_STREQ(field.GetBuffer(), "tcmpl_");
	EXPECT_EQ(field.GetCursor(), 6);
	EXPECT_NE(testCommon.prints.find("]tcmpl_\n"), std::string::npos);
	EXPECT_NE(testCommon.prints.find("    tcmpl_a\n"), std::string::npos);
	EXPECT_NE(testCommon.prints.find("    tcmpl_ab\n"), std::string::npos);
	EXPECT_NE(testCommon.prints.find("    tcmpl_var^7 = \"7\"\n"), std::string::npos);

	// the second Tab shows the second match; the typed prefix stays before the cursor, the rest is highlighted
	for (int press = 1; press <= 4; press++) {
		SCOPED_TRACE(press);
		field.AutoComplete();
		// The first Tab only filled in the common prefix, so cycling starts at index 1: the four
		// presses show names 1, 2, 0 and 1.
		EXPECT_EQ(field.GetBuffer(), names[press % 3]);
		EXPECT_EQ(field.GetCursor(), 6);
		EXPECT_EQ(field.GetAutoCompleteLength(), 6);
	}
	// another key cuts the highlighted tail
	field.KeyDownEvent(K_BACKSLASH);
	EXPECT_STREQ(field.GetBuffer(), "tcmpl_");
	EXPECT_EQ(field.GetAutoCompleteLength(), 0);
}

TEST_F(EditFieldTest, TabOnASingleNameCompletesItsArgument) {
	struct Case {
		const char* typed;
		const char* completed;
	};
	// The boolean command offers two values for its argument, so completion stops at the space
	// before them; once "1" is typed it is the only match and stays. Where nothing matches, or
	// nothing was typed, the text must come back unchanged with the cursor at its end.
	const Case cases[] = {
	    {"tcmpx_b", "tcmpx_bool "},  // two arguments offered: their common prefix
	    {"tcmpx_bool 1", "tcmpx_bool 1"},     {"tcmpy_p", "tcmpy_plain "},  // nothing to offer: the name and a space
	    {"tcmpy_plain xy", "tcmpy_plain xy"}, {"zzz_nothing", "zzz_nothing"}, {"", ""},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.typed);
		field.Clear();
		Type(c.typed);
		field.AutoComplete();
		EXPECT_STREQ(field.GetBuffer(), c.completed);
		EXPECT_EQ(field.GetCursor(), (int)strlen(c.completed));
	}
}

TEST_F(EditFieldTest, TypingInsertsOrOverstrikesAndStopsAt255) {
	Type("abcd");
	// X goes in at 1 and the cursor moves to 2. In overstrike mode Y and Z then replace b and c, e
	// replaces d, and f finds nothing left to replace.
	field.SetCursor(1);
	Type("X");
	EXPECT_STREQ(field.GetBuffer(), "aXbcd");
	field.KeyDownEvent(K_INS);
	EXPECT_TRUE(kuKeyInput::GetOverstrikeMode());
	Type("YZ");
	EXPECT_STREQ(field.GetBuffer(), "aXYZd");
	Type("ef");  // past the end it appends
	EXPECT_STREQ(field.GetBuffer(), "aXYZef");

	// Both modes are tried because each has its own way of adding a character, and both must stop
	// with room left for the terminating zero.
	for (bool overstrike : {false, true}) {
		SCOPED_TRACE(overstrike);
		kuKeyInput::SetOverstrikeMode(overstrike);
		field.Clear();
		Type(std::string(300, 'q').c_str());
		EXPECT_EQ(strlen(field.GetBuffer()), 255u);
	}
}

TEST_F(EditFieldTest, ControlCharactersAndKeysEdit) {
	struct Case {
		const char* typed;
		int cursor;
		std::vector<int> events;  // > 0: a character; < 0: minus a key
		bool ctrl;
		const char* text;
		int cursorAfter;
	};
	// Characters 8, 3, 1 and 5 are the control codes of Backspace, Ctrl+C, Ctrl+A and Ctrl+E.
	// Where a case ends with 'X', the letter shows where the cursor went. A word step to the left
	// from 4 in "one  two" starts between the two blanks, skips the first and stops at 0; to the
	// right it stops at the start of the next word.
	const Case cases[] = {
	    {"one two", 7, {8}, false, "one tw", 6},
	    {"one two", 0, {8}, false, "one two", 0},
	    {"one two", 7, {3}, false, "", 0},
	    {"one two", 7, {1, 'X'}, false, "Xone two", 1},
	    {"one two", 2, {5, 'X'}, false, "one twoX", 8},
	    {"one two", 3, {-K_DEL}, false, "onetwo", 3},
	    {"one two", 7, {-K_LEFTARROW}, true, "one two", 4},
	    {"one  two", 4, {-K_LEFTARROW}, true, "one  two", 0},
	    {"one two", 0, {-K_RIGHTARROW}, true, "one two", 4},
	    {"one two", 5, {-K_HOME, 'X'}, false, "Xone two", 1},
	    {"one two", 0, {-K_END, 'X'}, false, "one twoX", 8},
	    {"one two", 3, {-K_A, 'X'}, true, "Xone two", 1},
	    {"one two", 0, {-K_E, 'X'}, true, "one twoX", 8},
	    {"one two", 0, {-K_E, 'X'}, false, "Xone two", 1},  // E without a control key edits nothing
	    {"ab", 1, {7, 0x7f - 0x60}, false, "ab", 1},        // other control characters are ignored
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(testing::Message() << c.typed << " at " << c.cursor << " events " << c.events.size());
		field.Clear();
		Type(c.typed);
		field.SetCursor(c.cursor);
		// Held only while the events run and released before the next case, as the same key can
		// mean something else with Ctrl: K_E moves to the end with it and does nothing without it.
		kuKeyInput::PreliminaryKeyEvent(K_LCTRL, c.ctrl);
		for (int e : c.events) {
			if (e > 0) {
				field.CharEvent(e);
			} else {
				field.KeyDownEvent(-e);
			}
		}
		kuKeyInput::PreliminaryKeyEvent(K_LCTRL, false);
		EXPECT_STREQ(field.GetBuffer(), c.text);
		EXPECT_EQ(field.GetCursor(), c.cursorAfter);
	}
}

TEST_F(EditFieldTest, DrawShowsTheEndOfALongLineAndABlinkingCursor) {
	kuRecordingRenderSystem rs;
	std::string line;
	for (int i = 0; i < 100; i++) {
		line += (char)('a' + i % 26);
	}
	field.SetBuffer(line.c_str());
	// Home followed by End makes the field work out its scroll position afresh from the far end of
	// the line.
	field.KeyDownEvent(K_HOME);
	field.KeyDownEvent(K_END);
	kuLib::frameNumber = 0;
	field.Draw(16, 50, 0, true);
	std::vector<drawCall_t> text = rs.Of(drawCall_t::SMALL_STRING);
	ASSERT_EQ(text.size(), 1u);
	// One of the 78 columns is needed for the cursor behind the text, so 77 characters are shown
	// and 100 - 77 = 23 are scrolled out.
	EXPECT_EQ(text[0].text, line.substr(23));
	EXPECT_EQ(text[0].x, 16);
	EXPECT_EQ(text[0].y, 50);
	std::vector<drawCall_t> cursor = rs.Of(drawCall_t::SMALL_CHAR);
	ASSERT_EQ(cursor.size(), 1u);
	EXPECT_EQ(cursor[0].ch, 10);
	EXPECT_EQ(cursor[0].x, 16 + 8 * 77);  // just after the last character

	rs.calls.clear();
	// Blinking follows the frame number, not a clock, which lets the test choose the phase.
	kuLib::frameNumber = 16;  // the cursor's off phase
	field.Draw(16, 50, 0, true);
	EXPECT_TRUE(rs.Of(drawCall_t::SMALL_CHAR).empty());

	// colour codes take no room before the cursor; overstrike shows its own cursor
	rs.calls.clear();
	kuLib::frameNumber = 0;
	kuKeyInput::SetOverstrikeMode(true);
	field.SetBuffer("^1ab");
	field.Draw(0, 0, 0, true);
	cursor = rs.Of(drawCall_t::SMALL_CHAR);
	ASSERT_EQ(cursor.size(), 1u);
	EXPECT_EQ(cursor[0].ch, 11);
	// SetBuffer leaves the cursor at the end, 4 characters in. The colour code takes 2 of them, so
	// 2 cells of 8 remain.
	EXPECT_EQ(cursor[0].x, 16);
	EXPECT_FALSE(rs.Of(drawCall_t::SMALL_STRING)[0].forceColor);
}

// ---- history

class ConsoleHistoryTest : public testing::Test {
protected:
	// The file is shared with the console's own history and survives from test to test, so it is
	// removed before each one.
	void SetUp() override {
		testCommon.Clear();
		fileSystem->RemoveFile("consoleHistory.txt");
	}
	std::string HistoryFile() {
		void* data = nullptr;
		const int len = fileSystem->ReadFile("consoleHistory.txt", &data);
		if (len < 0) {
			return "(missing)";
		}
		std::string text(static_cast<const char*>(data), len);
		fileSystem->FreeFile(data);
		return text;
	}
};

TEST_F(ConsoleHistoryTest, RepeatsAreStoredOnceAndStepsStopAtTheEnds) {
	kuConsoleHistory history;
	EXPECT_EQ(history.RetrieveFromHistory(true), "");
	history.AddToHistory("first", false);
	history.AddToHistory("second", false);
	history.AddToHistory("SECOND", false);  // the same line, without case
	history.AddToHistory("   ", false);
	history.AddToHistory(nullptr, false);
	EXPECT_EQ(history.RetrieveFromHistory(true), "second");
	EXPECT_EQ(history.RetrieveFromHistory(true), "first");
	// Running off the old end returns an empty string but does not move the position: the next
	// step down gives "second", not "first" again.
	EXPECT_EQ(history.RetrieveFromHistory(true), "");
	EXPECT_EQ(history.RetrieveFromHistory(false), "second");
	EXPECT_EQ(history.RetrieveFromHistory(false), "");

	testCommon.Clear();
	history.PrintHistory();
	// up at 1, down at 2 (past the newest), return at 1
	EXPECT_EQ(testCommon.prints, "      0: first\nU R   1: second\n");
	history.ClearHistory();
	EXPECT_EQ(history.RetrieveFromHistory(true), "");
}

TEST_F(ConsoleHistoryTest, KeepsTheLast64LinesInTheFileAndReadsThemBack) {
	kuConsoleHistory history;
	std::string expected;
	for (int i = 0; i < 70; i++) {
		history.AddToHistory(va("line %d", i), true);
		if (i >= 6) {
			expected += va("line %d\n", i);
		}
	}
	EXPECT_EQ(HistoryFile(), expected);
	int steps = 0;
	kuStr last;
	// An empty string marks the end of the history. That works as a loop condition because blank
	// lines are never stored.
	for (kuStr line = history.RetrieveFromHistory(true); line.Length() != 0; line = history.RetrieveFromHistory(true)) {
		last = line;
		steps++;
	}
	EXPECT_EQ(steps, 64);
	EXPECT_EQ(last, "line 6");

	// the next run
	kuConsoleHistory next;
	next.LoadHistoryFile();
	EXPECT_EQ(next.RetrieveFromHistory(true), "line 69");
	EXPECT_EQ(HistoryFile(), expected);  // loading writes nothing

	// clearing keeps the file
	cmdSystem->ExecuteCommandText("clearHistory");
	EXPECT_EQ(HistoryFile(), expected);
}

TEST_F(ConsoleHistoryTest, MissingOrOddFilesLoadWhatTheyHold) {
	struct Case {
		const char* file;  // null: no file
		std::vector<std::string> newestFirst;
	};
	// A missing file and an empty one both give an empty history. In the third case the carriage
	// return is trimmed, and the last line counts although no newline follows it.
	const Case cases[] = {
	    {nullptr, {}},
	    {"", {}},
	    {"one\r\ntwo  \t", {"two", "one"}},
	    {"one\n\nlost\n", {"one"}},  // an empty line ends the file
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.file ? c.file : "(none)");
		// Each case starts without a file, so the null case does not read what an earlier case
		// wrote.
		fileSystem->RemoveFile("consoleHistory.txt");
		if (c.file != nullptr) {
			kuFile* f = fileSystem->OpenFileWrite("consoleHistory.txt");
			ASSERT_NE(f, nullptr);
			f->Write(c.file, (int)strlen(c.file));
			fileSystem->CloseFile(f);
		}
		kuConsoleHistory history;
		history.LoadHistoryFile();
		std::vector<std::string> got;
		for (kuStr line = history.RetrieveFromHistory(true); line.Length() != 0;
		     line = history.RetrieveFromHistory(true)) {
			got.push_back(line.c_str());
		}
		EXPECT_EQ(got, c.newestFirst);
	}
}

TEST_F(ConsoleHistoryTest, LoadingSurvivesEveryAllocationFailure) {
	{
		// The inner block ends the writer's life before the sweep starts, so none of its
		// allocations are part of it.
		kuConsoleHistory writer;
		for (int i = 0; i < 10; i++) {
			writer.AddToHistory(va("command number %d with some words", i), true);
		}
	}
	kuTestSweepAllocationFailures([] {
		// Every call builds its own history, so a load cut short in one call leaves nothing behind
		// for another. The result is true only if the newest line came back whole.
		kuConsoleHistory history;
		history.LoadHistoryFile();
		return history.RetrieveFromHistory(true) == "command number 9 with some words";
	});
}

// ---- debug graph

TEST(DebugGraphTest, ScrollingKeepsTheNewestValuesAtTheRight) {
	kuRecordingRenderSystem rs;
	kuDebugGraph graph(500);
	for (int i = 0; i < 600; i++) {
		// Index -1 drops the oldest value and adds the new one at the end. After 600 values in 500
		// places the first is number 100, 0.1, and the last is number 599, 0.599.
		graph.SetValue(-1, i / 1000.0f, colorWhite);
	}
	ASSERT_EQ(graph.graphValues.Num(), 500);
	EXPECT_FLOAT_EQ(graph.graphValues[0].value, 0.1f);
	EXPECT_FLOAT_EQ(graph.graphValues[499].value, 0.599f);
	graph.SetValue(3, 0.5f, colorRed);
	// A real index replaces the value in place, without scrolling.
	EXPECT_FLOAT_EQ(graph.graphValues[3].value, 0.5f);

	kuDebugGraph empty(0);
	empty.SetValue(-1, 0.25f, colorWhite);
	// A graph made with no places has nothing to drop, so the first scrolled value makes it grow
	// to one.
	EXPECT_EQ(empty.graphValues.Num(), 1);
}

TEST(DebugGraphTest, BarsRiseFromTheBottomInsideTheBorder) {
	kuRecordingRenderSystem rs;
	kuDebugGraph graph(2);
	graph.x = 10;
	graph.y = 20;
	graph.w = 42;
	graph.h = 100;
	graph.border = 2;
	graph.SetValue(0, 1.0f, colorRed);
	graph.SetValue(1, 0.0f, colorGreen);
	// Render is handed the global renderSystem, and the calls turn up in rs.
	graph.Render(renderSystem);
	const std::vector<drawCall_t> filled = rs.Of(drawCall_t::FILLED);
	ASSERT_EQ(filled.size(), 3u);
	EXPECT_TRUE(filled[0].color == graph.bgColor);
	EXPECT_EQ(filled[0].w, 42);
	// inner height 96, column width 20, bottom at 118
	EXPECT_EQ(filled[1].x, 12);
	// The bottom is at 20 + 100 - 2 = 118. A value of 1 takes the full 96, so its bar starts at
	// 118 - 96 = 22; a value of 0 is still drawn, as a bar of height 0 at 118. Bars start 20 apart
	// and are 18 wide, which leaves a gap of 2.
	EXPECT_EQ(filled[1].y, 22);
	EXPECT_EQ(filled[1].w, 18);
	EXPECT_EQ(filled[1].h, 96);
	EXPECT_TRUE(filled[1].color == colorRed);
	EXPECT_EQ(filled[2].x, 32);
	EXPECT_EQ(filled[2].y, 118);
	EXPECT_EQ(filled[2].h, 0);

	graph.labels.Append("lbl");
	rs.calls.clear();
	graph.Render(renderSystem);
	const std::vector<drawCall_t> labels = rs.Of(drawCall_t::SMALL_STRING);
	ASSERT_EQ(labels.size(), 1u);
	EXPECT_EQ(labels[0].x, 12);
	// Labels go below the graph, at 20 + 100, lined up with the first bar.
	EXPECT_EQ(labels[0].y, 120);
	EXPECT_TRUE(labels[0].forceColor);
}

TEST(DebugGraphTest, DisabledGraphKeepsItsValuesAndDrawsNothing) {
	kuRecordingRenderSystem rs;
	kuDebugGraph graph(3);
	graph.SetValue(-1, 0.5f, colorWhite);
	graph.enable = false;
	graph.SetValue(-1, 0.9f, colorWhite);
	graph.SetValue(0, 0.9f, colorWhite);
	EXPECT_FLOAT_EQ(graph.graphValues[0].value, 0.0f);
	// Had the disabled graph taken the second scrolling value, 0.5 would have moved to index 1. It
	// is still last, and index 0 still has its starting 0, so both kinds of SetValue were ignored.
	EXPECT_FLOAT_EQ(graph.graphValues[2].value, 0.5f);
	graph.Render(renderSystem);
	EXPECT_TRUE(rs.calls.empty());
}

}  // namespace
