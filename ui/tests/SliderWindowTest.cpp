// Slider windows and scroll bars: defaults and keywords, dragging within the range (a thumb that
// fills its track included), step keys, clamping when drawn, the console variable through its
// state key with and without liveUpdate, and a scroll bar reporting to its buddy only.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "framework/console/KeyInput.h"
#include "kulib/CVar.h"
#include "sys/Sys.h"
#include "ui/SliderWindow.h"
#include "ui/tests/DcTestSupport.h"
#include "ui/tests/GuiTestSupport.h"

// Loads small GUIs from text, sends them mouse and key events, and compares the slider's value
// with the console variable and the GUI state key, both called ui_testVolume. The fixture swaps
// the global drawing context for its own, so a redraw lands in a recorder whose pictures the tests
// can read. Events and redraws share one rising clock. The console variable is a global that
// outlives a test, so SetUp puts it back to 0. A cursor position becomes a value by its share of
// the thumb centre's run along the track.
kuCVar ui_testVolume("ui_testVolume", "0", CVAR_FLOAT, "a slider's console variable");

namespace {

// Stands in for the window that a scroll bar scrolls: it counts the reports and keeps the last
// value.
class kuBuddy : public kuWindow {
public:
	explicit kuBuddy(kuUserInterfaceLocal* gui) : kuWindow(gui) {}
	void HandleBuddyUpdate(kuWindow* from) override {
		updates++;
		// The cast is unchecked, so this buddy may only be given to a slider.
		last = static_cast<kuSliderWindow*>(from)->GetValue();
	}
	int updates = 0;
	// Starts outside the bar's 0 to 10 range, so a missing report cannot pass for a real value.
	float last = -1;
};

class SliderWindowTest : public GuiTest {
protected:
	// The context must be initialised before dc points at it, and dc must point at it before a
	// test loads or draws a GUI.
	void SetUp() override {
		GuiTest::SetUp();
		recorder.reset(new kuDcRecorder);
		context.Init();
		savedDc = dc;
		dc = &context;
		ui_testVolume.SetFloat(0);
	}
	void TearDown() override {
		// Undoes SetUp in reverse: the global pointer goes back first, so nothing can reach the
		// context once it is shut down.
		dc = savedDc;
		context.Shutdown();
		recorder.reset();
		GuiTest::TearDown();
	}
	// A GUI with one slider s at (100, 100) of 200 x 20 (or 20 x 200 vertical), a 10 x 10 thumb.
	kuSliderWindow* Slider(const std::string& keywords, const char* rel = "guis/slider.gui") {
		// The keywords follow the rect inside the sliderDef, so a test can add to the definition
		// but need not repeat it. The square rect gives horizontal and vertical sliders the same
		// track length of 200.
		gui = Load("windowDef Desktop { rect 0, 0, 640, 480 sliderDef s { rect 100, 100, 200, 200 " + keywords + " } }",
		           rel);
		EXPECT_NE(gui, nullptr);
		kuSliderWindow* s = gui != nullptr ? dynamic_cast<kuSliderWindow*>(Child(gui->GetDesktop(), "s")) : nullptr;
		EXPECT_NE(s, nullptr);
		if (s != nullptr) {
			// Fixes the thumb size after loading, so the expected positions do not hang on an
			// image's size. The thumb centre then has 200 - 10 = 190 units to run.
			s->thumbWidth = s->thumbHeight = 10;
		}
		// Null when loading or the cast failed. The EXPECTs above do not stop the test, so callers
		// assert on the result before using it.
		return s;
	}
	// Sends a press or a release through the whole GUI, at the cursor position set last, and
	// returns a copy of the command text.
	std::string Key(int key, bool down = true) {
		sysEvent_t ev = {};
		ev.type = SEV_KEY;
		ev.value = key;
		ev.value2 = down ? 1 : 0;
		return gui->HandleEvent(&ev, ++time);
	}
	// Places the cursor absolutely. The mouse event that follows has zero deltas, so it makes the
	// GUI handle the move without shifting the cursor further.
	void Drag(float x, float y) {
		gui->SetCursor(x, y);
		sysEvent_t ev = {};
		ev.type = SEV_MOUSE;
		gui->HandleEvent(&ev, ++time);
	}
	void Draw() {
		// Dropping the earlier pictures first means that recorder->pics holds this redraw alone
		// when a test counts them.
		recorder->Reset();
		gui->Redraw(++time);
		recorder->Flush();
	}

	kuUserInterfaceLocal* gui = nullptr;
	// Incremented before each use, so no two events or redraws share a time. A window's timed pass
	// does nothing when its time has not changed.
	int time = 10;
	std::unique_ptr<kuDcRecorder> recorder;
	kuDeviceContext context;
	kuDeviceContext* savedDc = nullptr;
};

TEST_F(SliderWindowTest, DefaultsKeywordsAndWarnings) {
	testCommon.Clear();
	kuSliderWindow* s = Slider("");
	ASSERT_NE(s, nullptr);
	EXPECT_EQ(s->GetLow(), 0);
	EXPECT_EQ(s->GetHigh(), 100);
	EXPECT_EQ(s->stepSize, 1);
	EXPECT_EQ(s->GetValue(), 0);
	EXPECT_TRUE(s->flags & WINFLAG_CAN_FOCUS);
	EXPECT_TRUE(s->flags & WINFLAG_HOLD_CAPTURE);
	EXPECT_TRUE(Warned("has an empty cvar string"));
	// without a console variable or a buddy nothing is drawn
	Draw();
	EXPECT_TRUE(recorder->pics.empty());

	// Forgets the first slider's warnings, so the next check can only be met by the second one.
	testCommon.Clear();
	s = Slider("low 5 high 10 step 0.5 vertical 1 verticalflip 1 scrollbar 1 cvar \"no_such_cvar\"",
	           "guis/slider2.gui");
	ASSERT_NE(s, nullptr);
	EXPECT_EQ(s->GetLow(), 5);
	EXPECT_EQ(s->GetHigh(), 10);
	EXPECT_EQ(s->stepSize, 0.5f);
	EXPECT_TRUE(s->vertical && s->verticalFlip && s->scrollbar);
	EXPECT_TRUE(Warned("references undefined cvar 'no_such_cvar'"));
	// Comparing addresses shows that the name, in whatever case, leads to the member itself and
	// not to a copy.
	EXPECT_EQ(s->GetWinVarByName("VALUE"), &s->value);
	EXPECT_EQ(s->GetWinVarByName("cvarGroup"), &s->cvarGroup);
}

// With a run of 190 starting at 105, x = 152.5 is 47.5 / 190 = 0.25 of the way, which in -1 to 1
// gives -0.5. Flipped vertically, y = 247.5 is 0.75 of the way down and so gives 25 of 100.
// Positions beyond the run stop at an end.
TEST_F(SliderWindowTest, DraggingFollowsTheCursorWithinTheRange) {
	struct case_t {
		const char* keywords;
		float x, y;
		float value;
	} cases[] = {
	    // the thumb's centre runs from 105 to 295
	    {"", 50, 110, 0},
	    {"", 105, 110, 0},
	    {"", 200, 110, 50},
	    {"", 295, 110, 100},
	    {"", 400, 110, 100},
	    {"low -1 high 1", 152.5f, 110, -0.5f},
	    {"vertical 1", 110, 50, 0},
	    {"vertical 1", 110, 200, 50},
	    {"vertical 1 verticalflip 1", 110, 50, 100},
	    {"vertical 1 verticalflip 1", 110, 247.5f, 25},
	    {"vertical 1 verticalflip 1", 110, 400, 0},
	};
	int n = 0;
	for (const case_t& c : cases) {
		SCOPED_TRACE(testing::Message() << c.keywords << " at " << c.x << "," << c.y);
		kuSliderWindow* s = Slider(std::string("cvar \"ui_testVolume\" ") + c.keywords,
		                           ("guis/drag" + std::to_string(n++) + ".gui").c_str());
		ASSERT_NE(s, nullptr);
		// The press has to hit the slider to capture the mouse, so it starts inside the rect even
		// when the drag ends outside.
		gui->SetCursor(200, 110);
		Key(K_MOUSE1);
		// Capture is what keeps the drag going at places such as y = 50, above the window.
		EXPECT_EQ(gui->GetDesktop()->GetCaptureChild(), s);
		Drag(c.x, c.y);
		EXPECT_NEAR(s->GetValue(), c.value, 1e-4f);
		EXPECT_NEAR(ui_testVolume.GetFloat(), c.value, 1e-4f) << "liveUpdate writes the console variable";
		EXPECT_NEAR(gui->GetStateFloat("ui_testVolume"), c.value, 1e-4f);
		Key(K_MOUSE1, false);
		EXPECT_EQ(gui->GetDesktop()->GetCaptureChild(), nullptr);
	}
}

// A press at 180 gives (180 - 105) / 190, about 39.5 of 100. Drawing turns that value back into a
// thumb position, which must return to the same 180.
TEST_F(SliderWindowTest, TheThumbStaysUnderTheCursorAndValuesClampWhenDrawn) {
	kuSliderWindow* s = Slider("cvar \"ui_testVolume\"");
	ASSERT_NE(s, nullptr);
	gui->SetCursor(180, 110);
	Key(K_MOUSE1);
	Draw();
	EXPECT_NEAR(s->GetThumbRect().x + s->GetThumbRect().w / 2, 180, 1e-3f);
	Key(K_MOUSE1, false);
	// set beyond the range: drawn at the end of the track, and clamped
	ui_testVolume.SetFloat(150);
	Draw();
	// The redraw fetches 150 from the console variable and clamps it to high. The thumb's left
	// edge is then 100 + 200 - 10 = 290.
	EXPECT_EQ(s->GetValue(), 100);
	EXPECT_FLOAT_EQ(s->GetThumbRect().x, 290);
	int thumbs = 0;
	for (const dcPic_t& p : recorder->pics) {
		if (p.material == s->thumbMaterial) {
			thumbs++;
			EXPECT_FLOAT_EQ(p.x, 290);
		}
	}
	EXPECT_EQ(thumbs, 1);
}

// The steps build on one another, from 50 up to 60 and back. For the right button the cursor's y
// decides: 105 steps up, 95 steps down, and 100, level with the top of the slider, changes
// nothing. An unrelated key leaves the value alone too.
TEST_F(SliderWindowTest, StepKeysAndTheRightButtonMoveByOneStep) {
	kuSliderWindow* s = Slider("cvar \"ui_testVolume\" step 5");
	ASSERT_NE(s, nullptr);
	ui_testVolume.SetFloat(50);
	Draw();  // reads the console variable and places the thumb at 150
	struct step_t {
		int key;
		float cursorY;
		float value;
	} steps[] = {{K_RIGHTARROW, 0, 55}, {K_KP_6, 0, 60},    {K_LEFTARROW, 0, 55}, {K_KP_4, 0, 50},
	             {K_MOUSE2, 105, 55},   {K_MOUSE2, 95, 50}, {K_MOUSE2, 100, 50},  {'x', 0, 50}};
	for (const step_t& st : steps) {
		SCOPED_TRACE(st.key);
		gui->SetCursor(150, st.cursorY);
		// straight to the slider: the right button's cursor may lie above the window
		sysEvent_t ev = {};
		ev.type = SEV_KEY;
		ev.value = st.key;
		ev.value2 = 1;
		// The empty result shows that a step key is used up without producing a command.
		EXPECT_STREQ(s->HandleEvent(&ev, nullptr), "");
		EXPECT_FLOAT_EQ(s->GetValue(), st.value);
		EXPECT_FLOAT_EQ(ui_testVolume.GetFloat(), st.value);
	}
}

// A thumb as long as its track leaves no span to divide by: the value is low, never NaN.
TEST_F(SliderWindowTest, AThumbFillingItsTrackGivesLow) {
	for (const char* keywords : {"", "vertical 1", "vertical 1 verticalflip 1"}) {
		SCOPED_TRACE(keywords);
		kuSliderWindow* s = Slider(std::string("cvar \"ui_testVolume\" low 3 ") + keywords);
		ASSERT_NE(s, nullptr);
		// Thumb and track are both 200 long, so the run is 200 - 200 = 0. A low of 3 tells the
		// right answer apart from a plain zero.
		s->thumbWidth = s->thumbHeight = 200;
		gui->SetCursor(200, 200);
		Key(K_MOUSE1);
		Drag(200, 200);
		EXPECT_EQ(s->GetValue(), 3);
		EXPECT_FALSE(std::isnan(ui_testVolume.GetFloat()));
		EXPECT_EQ(ui_testVolume.GetFloat(), 3);
		Key(K_MOUSE1, false);
	}
}

TEST_F(SliderWindowTest, WithoutLiveUpdateTheConsoleVariableWaitsForItsGroupEvent) {
	kuSliderWindow* s = Slider("cvar \"ui_testVolume\" liveUpdate 0 cvarGroup \"audio\"");
	ASSERT_NE(s, nullptr);
	gui->SetCursor(200, 110);
	Key(K_MOUSE1);
	Drag(200, 110);
	Key(K_MOUSE1, false);
	// The state key follows the drag at once, while the console variable still holds the 0 from
	// SetUp.
	EXPECT_FLOAT_EQ(gui->GetStateFloat("ui_testVolume"), 50);
	EXPECT_EQ(ui_testVolume.GetFloat(), 0);
	// Another group's event must not write this slider's variable.
	gui->HandleNamedEvent("cvar write video");
	EXPECT_EQ(ui_testVolume.GetFloat(), 0);
	gui->HandleNamedEvent("cvar write audio");
	EXPECT_FLOAT_EQ(ui_testVolume.GetFloat(), 50);
	// and reads it back on request
	ui_testVolume.SetFloat(20);
	gui->HandleNamedEvent("cvar read audio");
	EXPECT_FLOAT_EQ(gui->GetStateFloat("ui_testVolume"), 20);
	EXPECT_FLOAT_EQ(s->GetValue(), 20);
}

// The bar is 200 high with a thumb of 20, so the thumb centre runs from 10 to 190. A press at y =
// 100 is 90 / 180 = 0.5 of the way, or 5 in the range 0 to 10, and a drag to 190 gives 10.
TEST_F(SliderWindowTest, AScrollBarReportsToItsBuddyOnly) {
	gui = Load("windowDef Desktop { rect 0, 0, 640, 480 }", "guis/bar.gui");
	ASSERT_NE(gui, nullptr);
	kuWindow* desktop = gui->GetDesktop();
	kuBuddy* buddy = new kuBuddy(gui);
	kuSliderWindow* bar = new kuSliderWindow(gui);
	desktop->InsertChild(buddy, nullptr);
	desktop->InsertChild(bar, nullptr);
	bar->InitWithDefaults("bar", kuRectangle(600, 0, 20, 200), kuVec4(1, 1, 1, 1), kuVec4(1, 1, 1, 1),
	                      "guis/assets/scrollbarv", "guis/assets/scrollbar_thumb", true, true);
	bar->thumbWidth = bar->thumbHeight = 20;
	bar->SetBuddy(buddy);
	bar->SetRange(0, 10, 1);
	bar->SetValue(0);
	bar->cvar = "ui_testVolume";
	// 7 is neither of the values the bar will take, so a stray write to the console variable would
	// show.
	ui_testVolume.SetFloat(7);
	EXPECT_TRUE(bar->flags & WINFLAG_HOLD_CAPTURE);
	gui->SetCursor(610, 100);
	Key(K_MOUSE1);
	EXPECT_EQ(desktop->GetCaptureChild(), bar);
	EXPECT_EQ(buddy->updates, 1);
	EXPECT_FLOAT_EQ(buddy->last, 5);
	Drag(610, 190);
	EXPECT_EQ(buddy->updates, 2);
	EXPECT_FLOAT_EQ(buddy->last, 10);
	Key(K_MOUSE1, false);
	EXPECT_EQ(ui_testVolume.GetFloat(), 7);
	// Getting the default back proves that the state key was never set, not merely that it holds
	// an old value.
	EXPECT_STREQ(gui->GetStateString("ui_testVolume", "none"), "none");
	// drawn with the whole track as its background, thumb at the bottom
	Draw();
	EXPECT_FLOAT_EQ(bar->GetThumbRect().y, 180);
}

}  // namespace
