// Edit windows: typing in insert and overstrike mode within maxChars and the buffer, numeric,
// read-only and password forms, cursor keys and word jumps, a cursor left outside the text by a
// state change, the console variable with cvarMax and liveUpdate, wrapping lines and the source
// file.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "kulib/CVar.h"
#include "ui/EditWindow.h"
#include "ui/SliderWindow.h"
#include "ui/tests/WindowKindSupport.h"

kuCVar ui_testName("ui_testName", "", 0, "an edit window's console variable");
kuCVar ui_testLimit("ui_testLimit", "0", CVAR_INTEGER, "an edit window's console variable");

namespace {

class EditWindowTest : public WindowKindTest {
protected:
	void SetUp() override {
		WindowKindTest::SetUp();
		ui_testName.SetString("");
		ui_testLimit.SetInteger(0);
		context.SetOverstrike(false);
	}
	kuEditWindow* Edit(const std::string& keywords) {
		LoadChildren("editDef e { rect 10, 10, 300, 40 " + keywords + " }");
		kuEditWindow* e = Find<kuEditWindow>("e");
		EXPECT_NE(e, nullptr);
		if (e != nullptr) {
			gui->GetDesktop()->SetFocus(e);
		}
		return e;
	}
};

TEST_F(EditWindowTest, TypingRespectsMaxCharsAndTheBuffer) {
	struct {
		const char* keywords;
		bool overstrike;
		const char* typed;
		const char* text;
		int cursor;
	} const cases[] = {
	    {"maxchars 0", false, "abcdefghijklm", "abcdefghij", 10},
	    {"maxchars 5", false, "abcdefg", "abcde", 5},
	    {"numeric 1", false, "3.14-x", "3.14", 4},
	    {"maxchars 1", true, "ab", "b", 0},
	    {"maxchars 1", false, "ab", "a", 0},
	    {"readonly 1", false, "ab", "", -1},
	    {"", false, "a`\x7f b", "a b", 3},
	};
	for (const auto& c : cases) {
		kuEditWindow* e = Edit(c.keywords);
		ASSERT_NE(e, nullptr) << c.keywords;
		context.SetOverstrike(c.overstrike);
		Type(c.typed);
		EXPECT_STREQ(e->text.c_str(), c.text) << c.keywords;
		EXPECT_EQ(e->GetCursorIndex(), c.cursor) << c.keywords;
	}
	kuEditWindow* e = Edit("maxchars 128");
	ASSERT_NE(e, nullptr);
	const std::string full(128, 'x');
	e->text = full.c_str();
	gui->GetDesktop()->SetFocus(nullptr);
	e->GainFocus();
	Char('y');
	EXPECT_EQ(std::string(e->text.c_str()), full);

	// the edit buffer holds MAX_EDITFIELD - 1 characters, whatever maxChars allows
	e = Edit("maxchars 100000");
	ASSERT_NE(e, nullptr);
	const std::string most(kuEditWindow::MAX_EDITFIELD - 1, 'x');
	e->text = most.c_str();
	e->GainFocus();
	Char('y');
	EXPECT_EQ(std::string(e->text.c_str()), most);
}

TEST_F(EditWindowTest, CursorKeysAndWordJumps) {
	kuEditWindow* e = Edit("");
	ASSERT_NE(e, nullptr);
	Type("abc def");
	ASSERT_EQ(e->GetCursorIndex(), 7);
	Key(K_LCTRL);
	Tap(K_LEFTARROW);
	EXPECT_EQ(e->GetCursorIndex(), 4);
	Tap(K_HOME);
	EXPECT_EQ(e->GetCursorIndex(), 0);
	Tap(K_RIGHTARROW);
	EXPECT_EQ(e->GetCursorIndex(), 4);
	Key(K_LCTRL, false);
	Tap(K_END);
	EXPECT_EQ(e->GetCursorIndex(), 7);
	Tap(K_LEFTARROW);
	Tap(K_BACKSPACE);
	EXPECT_STREQ(e->text.c_str(), "abc df");
	EXPECT_EQ(e->GetCursorIndex(), 5);
	Tap(K_DEL);
	EXPECT_STREQ(e->text.c_str(), "abc d");
	Tap(K_END);
	Tap(K_BACKSPACE);
	EXPECT_STREQ(e->text.c_str(), "abc ");
	EXPECT_EQ(e->GetCursorIndex(), 4);
	Tap(K_INS);
	EXPECT_TRUE(context.GetOverstrike());
}

TEST_F(EditWindowTest, ACursorPastAShortenedTextStaysInsideIt) {
	// the text bound to a state key shrinks under the cursor between two events
	kuEditWindow* e = Edit("text \"gui::name\"");
	ASSERT_NE(e, nullptr);
	gui->SetStateString("name", "a long player name");
	e->GainFocus();
	ASSERT_EQ(e->GetCursorIndex(), 18);
	for (int key : {(int)K_DEL, (int)K_BACKSPACE, 0}) {
		gui->SetStateString("name", "ab");
		if (key != 0) {
			Tap(key);
		} else {
			Char('c');
		}
		EXPECT_LE(e->GetCursorIndex(), e->text.Length()) << key;
	}
	// DEL found the cursor at the end, BACKSPACE took the b, the c went in before it
	EXPECT_STREQ(gui->State().GetString("name"), "acb");
}

TEST_F(EditWindowTest, ReadOnlyFieldsIgnoreEditingKeysAndShowNoCursor) {
	kuEditWindow* e = Edit("readonly 1 text \"fixed\"");
	ASSERT_NE(e, nullptr);
	Key(K_LCTRL);
	for (int key : {K_BACKSPACE, K_DEL, K_LEFTARROW, K_RIGHTARROW, K_HOME, K_END, K_INS}) {
		Tap(key);
		EXPECT_STREQ(e->text.c_str(), "fixed") << key;
		EXPECT_EQ(e->GetCursorIndex(), -1) << key;
	}
	Key(K_LCTRL, false);
	EXPECT_FALSE(context.GetOverstrike());
}

TEST_F(EditWindowTest, PasswordFieldsDrawStars) {
	kuEditWindow* e = Edit("password 1 text \"abc\"");
	ASSERT_NE(e, nullptr);
	e->ClearFlag(WINFLAG_FOCUS);  // no edit cursor among the glyphs
	Draw();
	const int stars = Pictures();
	e->text = "xyz";
	e->ClearFlag(WINFLAG_FOCUS);
	Draw();
	EXPECT_EQ(Pictures(), stars);
	// each glyph is drawn with the star's texture coordinates
	for (const dcPic_t& p : recorder->pics) {
		EXPECT_EQ(p.s1, recorder->pics[0].s1);
	}
	EXPECT_EQ(stars, 3);
}

TEST_F(EditWindowTest, TheConsoleVariableFollowsEditsAndIsClampedToCvarMax) {
	kuEditWindow* e = Edit("cvar \"ui_testLimit\" cvarMax 5");
	ASSERT_NE(e, nullptr);
	e->text = "";
	e->GainFocus();
	Char('9');
	EXPECT_STREQ(e->text.c_str(), "9");
	EXPECT_EQ(ui_testLimit.GetInteger(), 5);

	e = Edit("cvar \"ui_testName\" liveUpdate 0 cvarGroup net");
	ASSERT_NE(e, nullptr);
	Type("bob");
	EXPECT_STREQ(ui_testName.GetString(), "");
	e->RunNamedEvent("cvar write Net");
	EXPECT_STREQ(ui_testName.GetString(), "");
	e->RunNamedEvent("cvar write net");
	EXPECT_STREQ(ui_testName.GetString(), "bob");
	ui_testName.SetString("alice");
	e->RunNamedEvent("cvar read net");
	EXPECT_STREQ(e->text.c_str(), "alice");

	testCommon.Clear();
	e = Edit("cvar \"ui_noSuchName\"");
	ASSERT_NE(e, nullptr);
	EXPECT_TRUE(Warned("kuEditWindow::InitCvar: gui '"));
	EXPECT_TRUE(Warned("references undefined cvar 'ui_noSuchName'"));
	Type("ok");
	EXPECT_STREQ(e->text.c_str(), "ok");
}

TEST_F(EditWindowTest, WrappingFieldsBreakLinesAndMoveByRows) {
	// 300 wide less the scroll bar: a few words per line with the test font
	kuEditWindow* e = Edit("wrap 1 textscale 0.25");
	ASSERT_NE(e, nullptr);
	std::string words;
	for (int i = 0; i < 200; i++) {
		words += "word ";
	}
	e->text = words.c_str();
	e->GainFocus();
	const kuList<int>& starts = e->LineStarts();
	ASSERT_GT(starts.Num(), 2);
	EXPECT_EQ(starts[0], 0);
	for (int i = 1; i < starts.Num(); i++) {
		EXPECT_GT(starts[i], starts[i - 1]);
	}
	const int row = e->cursorRow;
	EXPECT_EQ(row, starts.Num() - 1);
	Tap(K_UPARROW);
	EXPECT_EQ(e->cursorRow, row - 1);
	Tap(K_HOME);
	EXPECT_EQ(e->GetCursorIndex(), starts[row - 1]);
	EXPECT_GT(e->scrollBar->GetHigh(), 0.0f);
}

// A key finds the line breaks of the text as it stands: laid out again when the text changed under the window
// (its state key) and when a character went in; kept when only the cursor moved.
TEST_F(EditWindowTest, LineBreaksFollowTheTextAsItStands) {
	kuEditWindow* e = Edit("wrap 1 textscale 0.25 text \"gui::story\"");
	ASSERT_NE(e, nullptr);
	auto words = [](int n, const char* word) {
		std::string s;
		for (int i = 0; i < n; i++) {
			s += word;
		}
		return s;
	};
	gui->SetStateString("story", words(60, "word ").c_str());
	e->GainFocus();
	// the text laid out afresh in the window's rectangle, with the font the window drew with
	auto fresh = [&]() {
		kuList<int> breaks;
		kuRectangle rect = e->textRect;
		rect.w -= e->scrollBarSize;
		context.DrawTextA(e->text.c_str(), e->textScale, 0, kuVec4(1, 1, 1, 1), rect, true, -1, true, &breaks);
		return std::vector<int>(breaks.begin(), breaks.end());
	};
	const struct {
		const char* what;
		std::function<void()> change;
	} cases[] = {
	    {"a cursor move", [&] { Tap(K_HOME); }},
	    {"a longer text by the state key", [&] { gui->SetStateString("story", words(90, "wide ").c_str()); }},
	    {"a shorter text by the state key", [&] { gui->SetStateString("story", words(40, "ab ").c_str()); }},
	    {"a character", [&] { Char('x'); }},
	};
	std::vector<int> before(e->LineStarts().begin(), e->LineStarts().end());
	for (const auto& c : cases) {
		SCOPED_TRACE(c.what);
		c.change();
		Tap(K_END);
		const std::vector<int> now(e->LineStarts().begin(), e->LineStarts().end());
		EXPECT_EQ(now, fresh());
		EXPECT_GT(now.size(), 1u);
		if (c.what != cases[0].what) {
			EXPECT_NE(now, before);
		}
		before = now;
	}
}

// A one-line field scrolls to keep the cursor's pen in view, the pen measured over the text as it stands: colour
// escapes have no width, a "^" before a blank or at the end has one.
TEST_F(EditWindowTest, AOneLineFieldScrollsToTheCursorAsTheTextStands) {
	kuEditWindow* e = Edit("textscale 1 text \"gui::line\"");
	ASSERT_NE(e, nullptr);
	auto expectedScroll = [&](int before) {
		const char* s = e->text.c_str();
		const int len = e->text.Length();
		int64_t pen = 0;
		for (int i = 0; i < e->GetCursorIndex() && i < len;) {
			if (s[i] == '^' && i + 1 < len && s[i + 1] != ' ') {
				i += 2;
				continue;
			}
			pen += context.CharWidth(s[i], e->textScale);
			i++;
		}
		const int64_t widest = context.MaxCharWidth(e->textScale);
		int64_t x = before;
		if (pen - widest < x) {
			x = pen - widest * 7;
		}
		if (pen - (int64_t)e->textRect.w + widest > x) {
			x = pen - (int64_t)e->textRect.w + widest;
		}
		return x < 0 ? 0 : (int)x;
	};
	const struct {
		const char* what;
		std::function<void()> change;
	} cases[] = {
	    {"the text by the state key",
	     [&] {
		     gui->SetStateString("line", "^1wide ^^text ^ of many words ^2to scroll, and ^3more ^4words ^5again^");
	     }},
	    {"the end", [&] { Tap(K_END); }},
	    {"back over an escape", [&] { Tap(K_LEFTARROW); }},
	    {"into an escape out of view",
	     [&] { e->cursorIndex = (int)(strstr(e->text.c_str(), "^2") - e->text.c_str()) + 1; }},
	    {"home", [&] { Tap(K_HOME); }},
	    {"a word on", [&] { Key(K_LCTRL), Tap(K_RIGHTARROW), Key(K_LCTRL, false); }},
	    {"characters", [&] { Type("^3abcdefghijklmnopqrstuvwxyz"); }},
	    {"a blank after the first caret, which ends its escape", [&] { e->cursorIndex = 1, Char(' '); }},
	    {"the end past it", [&] { Tap(K_END); }},
	    {"the blank taken out again, the escape back", [&] { e->cursorIndex = 2, Tap(K_BACKSPACE); }},
	    {"the end again past it", [&] { Tap(K_END); }},
	    {"a shorter text by the state key", [&] { gui->SetStateString("line", "^5ab"); }},
	    {"the end again", [&] { Tap(K_END); }},
	    {"a deletion", [&] { Tap(K_BACKSPACE); }},
	    {"a wider text", [&] { gui->SetStateString("line", "MMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMM"); }},
	    {"the end of it", [&] { Tap(K_END); }},
	    {"a run of carets before wide words",
	     [&] { gui->SetStateString("line", "ab^^^^^^wide words past the field's end: MMMMMMMMMMMMMMMMMMMMMMMMMM^"); }},
	    {"its end", [&] { Tap(K_END); }},
	    {"a caret of the run taken out, which makes the letter after it a code",
	     [&] { e->cursorIndex = 5, Tap(K_BACKSPACE); }},
	    {"its end again", [&] { Tap(K_END); }},
	    {"a caret put back", [&] { e->cursorIndex = 4, Char('^'); }},
	    {"a letter in the middle", [&] { e->cursorIndex = 20, Char('W'); }},
	    {"its end once more", [&] { Tap(K_END); }},
	    {"the last byte taken out", [&] { Tap(K_BACKSPACE); }},
	};
	e->GainFocus();
	bool scrolled = false;
	for (const auto& c : cases) {
		SCOPED_TRACE(c.what);
		const int before = e->scrollX;
		c.change();
		e->EnsureCursorVisible();
		EXPECT_EQ(e->scrollX, expectedScroll(before));
		scrolled = scrolled || e->scrollX > 0;
	}
	EXPECT_TRUE(scrolled);
}

// A frame paints the lines the last one laid out while nothing they were laid out for changed: what it paints is
// what the text laid out afresh where the window stands paints, after every change.
TEST_F(EditWindowTest, AFramePaintsTheTextAsItStands) {
	kuLib::frameNumber = 0;  // the edit cursor shows
	kuEditWindow* e = Edit("wrap 1 textscale 0.25 maxchars 1000 text \"gui::story\"");
	ASSERT_NE(e, nullptr);
	std::string story;
	for (int i = 0; i < 60; i++) {
		story += i % 7 == 6 ? "^2word\n" : "word ";
	}
	gui->SetStateString("story", story.c_str());
	e->GainFocus();
	// the window's text laid out afresh as the frame drew it: scrolled, in its client rectangle, with its colour
	// and cursor (the desktop stands at the origin)
	auto fresh = [&] {
		recorder->Reset();
		e->SetFont();
		kuRectangle rect = e->textRect;
		rect.x -= (float)e->scrollX;
		rect.w += (float)e->scrollX;
		if (e->scrollBar->GetHigh() > 0) {
			const float lineHeight = (float)context.MaxCharHeight(e->textScale) + 5;
			rect.h = (float)(e->LineStarts().Num() + 1) * lineHeight;
			rect.w -= e->scrollBarSize;
			rect.y -= e->scrollBar->GetValue() * lineHeight;
		}
		const bool focus = (e->flags & WINFLAG_FOCUS) != 0;
		context.PushClipRect(uiManagerLocal.ScreenRect());  // the screen, the desktop and the window, as a frame clips
		context.PushClipRect(gui->GetDesktop()->clientRect);
		context.PushClipRect(e->clientRect);
		context.DrawTextA(e->text.c_str(), e->textScale, 0, focus ? e->hoverColor.value : e->foreColor.value, rect,
		                  true, focus ? e->GetCursorIndex() : -1);
		context.PopClipRect();
		context.PopClipRect();
		context.PopClipRect();
		recorder->Flush();
		return recorder->pics;
	};
	// the text's pictures, in order, among the frame's (its backgrounds, the scroll bar and the pointer beside them)
	auto among = [](const std::vector<dcPic_t>& frame, const std::vector<dcPic_t>& text) {
		return std::search(
		           frame.begin(), frame.end(), text.begin(), text.end(), [](const dcPic_t& a, const dcPic_t& b) {
			           return a.x == b.x && a.y == b.y && a.w == b.w && a.h == b.h && a.s1 == b.s1 && a.t1 == b.t1 &&
			                  a.s2 == b.s2 && a.t2 == b.t2 && a.material == b.material && a.color == b.color;
		           }) != frame.end();
	};
	const struct {
		const char* what;
		std::function<void()> change;
	} cases[] = {
	    {"nothing", [] {}},
	    {"a character", [&] { Char('x'); }},
	    {"the cursor", [&] { Tap(K_LEFTARROW); }},
	    {"the scroll", [&] { Key(K_LCTRL), Tap(K_UPARROW), Key(K_LCTRL, false); }},
	    {"a text of the same length",
	     [&] {
		     std::string t = e->text.c_str();
		     t[t.size() - 3] = t[t.size() - 3] == 'a' ? 'b' : 'a';  // on the last line, in view
		     gui->SetStateString("story", t.c_str());
	     }},
	    {"a word wider than the field, cut in the middle",
	     [&] {
		     gui->SetStateString("story", (story + std::string(150, 'w') + " end").c_str());
		     Key(K_LCTRL), Tap(K_END), Key(K_LCTRL, false);  // the text's end
	     }},
	    {"the cursor inside the cut word", [&] { e->cursorIndex -= 30, e->EnsureCursorVisible(); }},
	    {"the focus, and with it the colour", [&] { e->ClearFlag(WINFLAG_FOCUS); }},
	    {"the colour alone", [&] { e->foreColor = kuVec4(0.5f, 0.25f, 1, 1); }},
	    {"the place", [&] { e->rect = kuRectangle(20, 30, 300, 40); }},
	    {"the scale", [&] { e->textScale = 0.3f; }},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.what);
		c.change();
		for (int frame = 0; frame < 2; frame++) {
			Draw();
			const std::vector<dcPic_t> drawn = recorder->pics;
			const std::vector<dcPic_t> text = fresh();
			EXPECT_GT(text.size(), 20u);
			EXPECT_TRUE(among(drawn, text)) << "frame " << frame;
		}
	}
}

TEST_F(EditWindowTest, TheSourceFileFillsTheText) {
	Put("guis/readme.txt", "line one\nline two");
	kuEditWindow* e = Edit("source \"guis/readme.txt\" wrap 1 readonly 1");
	ASSERT_NE(e, nullptr);
	EXPECT_STREQ(e->text.c_str(), "line one\nline two");
	e = Edit("source \"guis/missing.txt\"");
	ASSERT_NE(e, nullptr);
	EXPECT_STREQ(e->text.c_str(), "");
}

TEST_F(EditWindowTest, TheSourceFileLoadsUnderEveryFailedAllocation) {
	Put("guis/sweep.txt", "some text for the field");
	Put("guis/sweepedit.gui",
	    "windowDef Desktop { rect 0, 0, 640, 480 editDef e { rect 0, 0, 100, 40 source \"guis/sweep.txt\" wrap 1 } }");
	const int runs = kuTestSweepAllocationFailures([&]() {
		uiManager->Shutdown();
		kuUserInterfaceLocal* g = static_cast<kuUserInterfaceLocal*>(uiManager->FindGui("guis/sweepedit.gui", true));
		if (g == nullptr) {
			return false;
		}
		kuEditWindow* e = dynamic_cast<kuEditWindow*>(Child(g->GetDesktop(), "e"));
		return e != nullptr && kuStr::Cmp(e->text.c_str(), "some text for the field") == 0;
	});
	EXPECT_GT(runs, 1);
}

TEST_F(EditWindowTest, EnterAndEscapeRunTheirScripts) {
	LoadChildren(
	    "editDef e { rect 10, 10, 300, 40 onEnter { set \"cmd\" \"entered\" } onESC { set \"cmd\" \"left\" } }");
	kuEditWindow* e = Find<kuEditWindow>("e");
	ASSERT_NE(e, nullptr);
	gui->GetDesktop()->SetFocus(e);
	EXPECT_NE(Key(K_ENTER).find("entered"), std::string::npos);
	EXPECT_NE(Key(K_ESCAPE).find("left"), std::string::npos);
}

}  // namespace
