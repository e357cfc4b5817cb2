// Window variables: text forms, binding to the state dictionary, key indirection, defaults of
// missing keys, materials of backgrounds and save records.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "framework/files/File.h"
#include "renderer/materials/Material.h"
#include "ui/tests/GuiTestSupport.h"

namespace {

// Window variables are made on the stack or by the test table and tied to the state dictionary of
// a small loaded gui. The tests move values through Init, Set and Update and compare the variable
// with the dictionary. Save records are checked as raw bytes in memory files.
class WinvarTest : public GuiTest {
protected:
	// The base fixture is set up first because Load relies on it. A failed ASSERT here keeps gtest
	// from running the test body, so tests can use win without checking it.
	void SetUp() override {
		GuiTest::SetUp();
		gui = Load("windowDef Desktop { rect 0, 0, 640, 480 }");
		ASSERT_NE(gui, nullptr);
		win = gui->GetDesktop();
	}
	// Returned by reference, so keys set through it are the ones bound variables read.
	kuDict& State() { return gui->State(); }
	// Returns the raw bytes of a save record. The length is passed explicitly because a record can
	// contain zero bytes.
	static std::string Record(const kuWinVar& v) {
		kuFile_Memory f("save");
		v.WriteToSaveGame(&f);
		return std::string(f.GetDataPtr(), f.Length());
	}
	// Feeds bytes to the variable and returns its verdict, which is false when the record is too
	// short.
	static bool Read(kuWinVar& v, const std::string& bytes) {
		kuFile_Memory f("save", bytes.data(), (int)bytes.size());
		return v.ReadFromSaveGame(&f);
	}
	kuUserInterfaceLocal* gui = nullptr;
	kuWindow* win = nullptr;
};

TEST_F(WinvarTest, EachTypeAcceptsAndWritesItsTexts) {
	struct case_t {
		std::unique_ptr<kuWinVar> var;
		const char* set;
		const char* text;  // c_str and the text under the bound key
		// The expected x(): the first part of a vector or rectangle, and 1 or 0 for a bool or a
		// string. Ints and backgrounds give 0, so 42 is expected as 0 here.
		float x;
	};
	case_t cases[] = {
	    {std::unique_ptr<kuWinVar>(new kuWinBool), "7", "1", 1},
	    {std::unique_ptr<kuWinVar>(new kuWinBool), "0", "0", 0},
	    {std::unique_ptr<kuWinVar>(new kuWinInt), "42", "42", 0},  // ints have no one-float form
	    {std::unique_ptr<kuWinVar>(new kuWinFloat), "0.5", "0.500000", 0.5f},
	    {std::unique_ptr<kuWinVar>(new kuWinVec2), "1.5,2", "1.5 2", 1.5f},
	    {std::unique_ptr<kuWinVar>(new kuWinVec4), "1,0.5,0,1", "1 0.5 0 1", 1},
	    {std::unique_ptr<kuWinVar>(new kuWinVec4), "1 0.5 0 1", "1 0.5 0 1", 1},
	    {std::unique_ptr<kuWinVar>(new kuWinRectangle), "10, 20, 30.25, 40", "10 20 30.25 40", 10},
	    {std::unique_ptr<kuWinVar>(new kuWinStr), "0", "0", 1},  // a non-empty text is true
	    {std::unique_ptr<kuWinVar>(new kuWinStr), "", "", 0},
	    {std::unique_ptr<kuWinVar>(new kuWinBackground), "guis/assets/white", "guis/assets/white", 0},
	};
	for (case_t& c : cases) {
		SCOPED_TRACE(c.set);
		c.var->Init(c.set, win);
		EXPECT_FALSE(c.var->IsBound());
		EXPECT_STREQ(c.var->c_str(), c.text);
		EXPECT_FLOAT_EQ(c.var->x(), c.x);
		// The first half used a plain text and left the variable unbound. From here it is bound to
		// "k", so Set must also write the text form, such as "1" for a bool set from "7".
		c.var->SetGuiInfo(&State(), "k");
		c.var->Set(c.set);
		// The default "absent" tells a key that was never written from one written as the empty
		// text.
		EXPECT_STREQ(State().GetString("k", "absent"), c.text);
	}
}

TEST_F(WinvarTest, VectorsKeepWhatTheTextLacks) {
	kuWinVec4 v;
	v.Set("1 2 3 4");
	// Only x and y are given, so z and w keep 3 and 4. A text without any number, as below,
	// changes nothing.
	v.Set("9,8");
	EXPECT_EQ(v.value, kuVec4(9, 8, 3, 4));
	v.Set("x");
	EXPECT_EQ(v.value, kuVec4(9, 8, 3, 4));
}

TEST_F(WinvarTest, BindingNeedsMoreThanThePrefix) {
	kuWinFloat bound, exact, shorter;
	State().Set("score", "12.5");
	bound.Init("gui::score", win);
	EXPECT_TRUE(bound.IsBound());
	EXPECT_STREQ(bound.RawName(), "score");
	EXPECT_FLOAT_EQ(bound.value, 12.5f);
	// Init has also entered the variable in the update list of the window.
	EXPECT_NE(win->updateVars.FindIndex(&bound), -1);
	// Nothing follows the prefix here, so there is no key to bind to, and the variable stays
	// unbound.
	exact.Init("gui::", win);
	shorter.Init("gui:", win);
	EXPECT_FALSE(exact.IsBound());
	EXPECT_FALSE(shorter.IsBound());
	// The list holds the address of a local variable, so the entry must go before this function
	// returns. The other tests that bind through Init do the same.
	win->updateVars.Remove(&bound);
}

TEST_F(WinvarTest, BoundVariablesFollowTheirKeyBothWays) {
	kuWinVec4 color;
	kuWinStr label;
	color.Init("gui::color", win);
	label.Init("gui::label", win);
	// The keys are written after the binding, so the new values have to arrive through Update.
	State().Set("color", "0.25 0.5 1 1");
	State().Set("label", "hello");
	color.Update();
	label.Update();
	EXPECT_EQ(color.value, kuVec4(0.25f, 0.5f, 1, 1));
	EXPECT_STREQ(label.c_str(), "hello");
	color.Set("1,0,0,1");
	EXPECT_STREQ(State().GetString("color"), "1 0 0 1");
	// a key that goes away gives the type's default
	State().Delete("color");
	State().Delete("label");
	color.Update();
	label.Update();
	EXPECT_EQ(color.value, kuVec4(0, 0, 0, 0));
	EXPECT_STREQ(label.c_str(), "");
	win->updateVars.Remove(&color);
	win->updateVars.Remove(&label);
}

TEST_F(WinvarTest, StarKeysReadThroughOneIndirection) {
	kuWinInt hp;
	State().Set("target", "hp");
	State().Set("hp", "42");
	// Binds directly, so the key comes without the gui:: prefix. The star means that "target"
	// holds the name of the real key, here "hp".
	hp.SetGuiInfo(&State(), "*target");
	hp.Update();
	EXPECT_EQ(hp.value, 42);
	hp.Set("7");
	EXPECT_STREQ(State().GetString("hp"), "7");
	// without the indirection key nothing is read and nothing written
	State().Delete("target");
	// A marker value: 5 must survive Update, since there is no longer a key to read from.
	hp.value = 5;
	hp.Update();
	EXPECT_EQ(hp.value, 5);
	// Counting the keys also catches a write that lands under some other name.
	const int keys = State().GetNumKeyVals();
	hp.Set("9");
	EXPECT_EQ(State().GetNumKeyVals(), keys);
	EXPECT_STREQ(State().GetString("hp"), "7");
	// Init takes the default when the key resolves to nothing
	kuWinFloat f;
	// Another marker. Update left the old value in place above, but Init must replace this 3 with
	// 0.
	f.value = 3;
	f.Init("gui::*target", win);
	EXPECT_FLOAT_EQ(f.value, 0);
	win->updateVars.Remove(&f);
}

TEST_F(WinvarTest, BackgroundsPointTheirWindowAtTheMaterial) {
	const kuMaterial* slot = nullptr;
	kuWinBackground bg;
	bg.SetMaterialSlot(&slot);
	bg.Set("guis/assets/white");
	ASSERT_NE(slot, nullptr);
	EXPECT_STREQ(slot->GetName(), "guis/assets/white");
	// An empty name clears the slot instead of leaving the previous material in it.
	bg.Set("");
	EXPECT_EQ(slot, nullptr);
	// bound: Init fills both texts and leaves the material alone until the next change
	State().Set("pic", "guis/assets/white");
	bg.Init("gui::pic", win);
	EXPECT_STREQ(bg.c_str(), "guis/assets/white");
	EXPECT_STREQ(bg.text.c_str(), "guis/assets/white");
	EXPECT_EQ(slot, nullptr);
	bg.Update();
	EXPECT_NE(slot, nullptr);
	win->updateVars.Remove(&bg);
}

TEST_F(WinvarTest, MultiVariablesDriveEveryMember) {
	kuWinStr a, b;
	a.Set("first");
	b.Set("second");
	kuMultiWinVar multi;
	multi.Append(&a);
	multi.Append(&b);
	// No key is passed, so each member takes its current text as its key: "first" and "second".
	multi.SetGuiInfo(&State());
	EXPECT_STREQ(a.RawName(), "first");
	EXPECT_STREQ(b.RawName(), "second");
	multi.Set("same");
	EXPECT_STREQ(State().GetString("first"), "same");
	EXPECT_STREQ(State().GetString("second"), "same");
}

TEST_F(WinvarTest, SaveRecordsRoundTripAndRefuseShortOnes) {
	kuWinBool b;
	kuWinInt i;
	kuWinFloat f;
	kuWinVec2 v2;
	kuWinVec4 v4;
	kuWinRectangle r;
	kuWinStr s, empty;
	kuWinBackground bg;
	b.Set("1");
	i.Set("-7");
	f.Set("2.5");
	v2.Set("1 2");
	v4.Set("1 2 3 4");
	r.Set("5 6 7 8");
	s.Set("text");
	bg.Set("guis/assets/white");
	// Turned off on one variable, so that the comparison of GetEval below has both states to carry
	// over.
	i.SetEval(false);
	struct case_t {
		kuWinVar* from;
		kuWinVar* to;
		size_t size;
	};
	kuWinBool b2;
	kuWinInt i2;
	kuWinFloat f2;
	kuWinVec2 v22;
	kuWinVec4 v42;
	kuWinRectangle r2;
	kuWinStr s2, empty2;
	kuWinBackground bg2;
	const kuMaterial* slot = nullptr;
	bg2.SetMaterialSlot(&slot);
	// Starts with a text, so reading the empty record has to clear it.
	empty2.Set("not empty");
	// Sizes are one byte plus the value: 1 + 4 for an int, 1 + 16 for a vec4. Strings add a
	// four-byte length, so "text" takes 1 + 4 + 4 = 9, and the background name has 17 characters.
	case_t cases[] = {{&b, &b2, 2},  {&i, &i2, 5}, {&f, &f2, 5},         {&v2, &v22, 9},     {&v4, &v42, 17},
	                  {&r, &r2, 17}, {&s, &s2, 9}, {&empty, &empty2, 5}, {&bg, &bg2, 5 + 17}};
	for (const case_t& c : cases) {
		SCOPED_TRACE(c.from->c_str());
		const std::string bytes = Record(*c.from);
		EXPECT_EQ(bytes.size(), c.size);
		ASSERT_TRUE(Read(*c.to, bytes));
		EXPECT_STREQ(c.to->c_str(), c.from->c_str());
		EXPECT_EQ(c.to->GetEval(), c.from->GetEval());
		// Cuts the record at each shorter length, from no bytes up to one byte less than the
		// whole, and expects a refusal each time.
		for (size_t n = 0; n < bytes.size(); n++) {
			EXPECT_FALSE(Read(*c.to, bytes.substr(0, n))) << n;
		}
	}
	EXPECT_NE(slot, nullptr);
	// a text longer than any the engine writes is refused before anything is read
	std::string huge = std::string(1, '\1') + std::string("\xff\xff\xff\x7f", 4);
	// The length bytes make 2147483647, with no text behind them.
	EXPECT_FALSE(Read(s2, huge));
	// a negative length reads the empty text
	EXPECT_TRUE(Read(s2, std::string(1, '\1') + std::string("\xff\xff\xff\xff", 4)));
	EXPECT_STREQ(s2.c_str(), "");
}

}  // namespace
