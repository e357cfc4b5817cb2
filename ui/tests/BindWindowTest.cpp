// Bind windows (waiting for a key after a click, the command lines they return, names taken from
// the state made safe for a console line) and field windows (scrolling to keep the text's end in
// view, the cursor from its state key).

#include <gtest/gtest.h>

#include <string>

#include "ui/BindWindow.h"
#include "ui/tests/WindowKindSupport.h"

namespace {

class BindWindowTest : public WindowKindTest {
protected:
	// Loads one bind window, gives it the focus and puts the cursor at 50, 15, inside its
	// rectangle (x 10 to 210, y 10 to 30), so that a mouse key counts as a click on it. The result
	// may be null, so callers assert it.
	kuBindWindow* Bind(const std::string& keywords) {
		LoadChildren("bindDef b { rect 10, 10, 200, 20 " + keywords + " }");
		kuBindWindow* b = Find<kuBindWindow>("b");
		EXPECT_NE(b, nullptr);
		if (b != nullptr) {
			gui->GetDesktop()->SetFocus(b);
			gui->SetCursor(50, 15);
		}
		return b;
	}
	kuFieldWindow* Field(const std::string& keywords) {
		LoadChildren("fieldDef f { rect 0, 0, 102, 20 textscale 0.25 " + keywords + " }");
		kuFieldWindow* f = Find<kuFieldWindow>("f");
		EXPECT_NE(f, nullptr);
		return f;
	}
};

TEST_F(BindWindowTest, AClickWaitsForTheNextKey) {
	kuBindWindow* b = Bind("bind \"_attack\"");
	ASSERT_NE(b, nullptr);
	// The bind keyword names the state key directly, without the "gui::" prefix.
	EXPECT_STREQ(b->bind.GetName(), "_attack");
	gui->SetStateString("_attack", "MOUSE1");
	Draw();
	EXPECT_STREQ(b->bind.c_str(), "MOUSE1");

	// An empty command marks the mouse case, whose expected text is built below from the number of
	// K_MOUSE2. Escape clears the binding instead of being bound.
	struct {
		int key;
		const char* command;
	} const cases[] = {{57, "bind 57 \"_attack\""}, {K_ESCAPE, "clearbind \"_attack\""}, {K_MOUSE2, ""}};
	for (const auto& c : cases) {
		// Each case needs a new click, because the key of the case before ended the wait. The
		// release of that click must not count as the awaited key.
		Key(K_MOUSE1);
		Key(K_MOUSE1, false);
		ASSERT_TRUE(b->IsAwaitingKey());
		// releases, moves and characters leave it waiting
		Key(c.key, false);
		Char('x');
		EXPECT_TRUE(b->IsAwaitingKey());
		const std::string ret = Key(c.key);
		EXPECT_FALSE(b->IsAwaitingKey());
		if (c.command[0] != '\0') {
			EXPECT_NE(ret.find(c.command), std::string::npos) << ret;
		} else {
			EXPECT_NE(ret.find(va("bind %i \"_attack\"", K_MOUSE2)), std::string::npos) << ret;
		}
	}
}

TEST_F(BindWindowTest, ANameFromTheStateCannotEndTheCommandLine) {
	kuBindWindow* b = Bind("bind \"*bindcmd\"");
	ASSERT_NE(b, nullptr);
	// The quote, the semicolon and the newline must be dropped and the blank kept, which leaves
	// "_use quit" as one quoted argument.
	gui->SetStateString("bindcmd", "_use\"; quit\n");
	Key(K_MOUSE1);
	Key(K_MOUSE1, false);
	const std::string ret = Key(57);
	EXPECT_NE(ret.find("bind 57 \"_use quit\""), std::string::npos) << ret;
	EXPECT_EQ(ret.find(';'), std::string::npos);
}

TEST_F(BindWindowTest, WaitingAndUnboundTextsAreDrawnInTheirColours) {
	kuBindWindow* b = Bind("bind \"_jump\" forecolor 1, 0, 0, 1 hovercolor 0, 1, 0, 1");
	ASSERT_NE(b, nullptr);
	Draw();
	ASSERT_FALSE(recorder->pics.empty());
	const size_t unbound = recorder->pics.size();
	// One picture is drawn per character, so the count tells which of the two texts was drawn.
	EXPECT_EQ(unbound, strlen(kuLocalization::GetString("#str_07001")));
	EXPECT_EQ(recorder->pics[0].color, kuVec4(1, 0, 0, 1));
	Key(K_MOUSE1);
	Draw();
	ASSERT_FALSE(recorder->pics.empty());
	EXPECT_EQ(recorder->pics.size(), strlen(kuLocalization::GetString("#str_07000")));
	EXPECT_EQ(recorder->pics[0].color, kuVec4(0, 1, 0, 1));
}

TEST_F(BindWindowTest, FieldsKeepTheirEndInView) {
	// glyphs advance 10 at scale 0.25 of the 48-point font: 2.5 per byte; textRect is 100 wide
	struct {
		// 40 bytes measure 100 and just fit. 43 bytes measure 107.5, so three must scroll off to
		// leave 40. An empty line stays at offset 0.
		int length;
		int offset;
	} const cases[] = {{40, 0}, {43, 3}, {0, 0}};
	for (const auto& c : cases) {
		kuFieldWindow* f = Field("text \"gui::line\" cursorvar \"pos\"");
		ASSERT_NE(f, nullptr);
		gui->SetStateString("line", std::string(c.length, 'a').c_str());
		Draw();
		const int width = dc->TextWidth(std::string(c.length, 'a').c_str(), 0.25f, 0);
		if (width <= 100) {
			EXPECT_EQ(f->paintOffset, 0) << c.length;
		} else {
			EXPECT_EQ(f->paintOffset, c.offset) << c.length << " " << width;
			EXPECT_LE(dc->TextWidth(std::string(c.length - f->paintOffset, 'a').c_str(), 0.25f, 0), 100);
		}
	}
}

TEST_F(BindWindowTest, FieldCursorsComeFromTheStateAndAreClamped) {
	kuFieldWindow* f = Field("text \"gui::line\" cursorvar \"pos\"");
	ASSERT_NE(f, nullptr);
	gui->SetStateString("line", "abc");
	gui->SetStateString("pos", "9");
	Draw();
	// Position 9 lies beyond "abc" and is clamped to 3, just after the last character.
	EXPECT_EQ(f->cursorPosition, 3);
	// Loads a second window in place of the first, so f has to be fetched again.
	f = Field("text \"gui::line\" cursorvar \"pos\" showcursor 1");
	ASSERT_NE(f, nullptr);
	EXPECT_TRUE(f->showCursor);
	EXPECT_EQ(f->GetWinVarByName("bind"), nullptr);
}

}  // namespace
