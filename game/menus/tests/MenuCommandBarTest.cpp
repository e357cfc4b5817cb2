// The command bar and the help tooltip on the fixture movie: prompts packed
// by their measured label widths from either edge, hidden prompts whose keys
// still press them, the extra accept and back keys, commands outside the six
// slots swallowed; the tooltip following roll-over, roll-out and focus.

#include <gtest/gtest.h>

#include "framework/console/KeyInput.h"
#include "game/menus/MenuWidget_Button.h"
#include "game/menus/MenuWidget_CommandBar.h"
#include "game/menus/MenuWidget_Help.h"
#include "game/menus/tests/MenuMovieFixture.h"
#include "sys/Sys.h"

using namespace menutest;  // NOLINT
using strings_t = std::vector<std::string>;
using Bar = kuMenuWidget_CommandBar;

namespace {

class MenuCommandBarTest : public MenuMovieTest {
protected:
	Bar* MakeBar() {
		Bar* bar = new Bar;
		bar->Initialize(&handler);
		bar->SetSpritePath("cmdBar");
		handler.AddChild(bar);
		return bar;
	}
	bool Key(const char* name, bool down) {
		sysEvent_t event = {};
		event.type = SEV_KEY;
		event.value = kuKeyInput::StringToKeyNum(name);
		event.value2 = down ? 1 : 0;
		EXPECT_GT(event.value, 0) << name;
		return handler.GetGUI()->HandleEvent(&event);
	}
};

struct slot_t {
	int slot;
	const char* label;
	widgetAction_t action;
};

TEST_F(MenuCommandBarTest, PromptsPackByTheirLabelWidthsFromEitherEdge) {
	struct layoutCase_t {
		int alignment;
		std::vector<slot_t> slots;
		std::vector<int> x;  // of each of the six prompts; 0: hidden
	};
	const layoutCase_t cases[] = {
	    // widths 100 and 50: at 35, then 35 + 165
	    {0,
	     {{0, "AAAAAAAAAA", WIDGET_ACTION_PRESS_FOCUSED}, {2, "BBBBB", WIDGET_ACTION_COMMAND}},
	     {35, 0, 200, 0, 0, 0}},
	    {1,
	     {{0, "AAAAAAAAAA", WIDGET_ACTION_PRESS_FOCUSED}, {2, "BBBBB", WIDGET_ACTION_COMMAND}},
	     {-35, 0, -200, 0, 0, 0}},
	    // an empty label or an unused slot takes no room
	    {0,
	     {{0, "OK", WIDGET_ACTION_PRESS_FOCUSED},
	      {1, "", WIDGET_ACTION_GO_BACK},
	      {3, "x", WIDGET_ACTION_NONE},
	      {5, "Tab", WIDGET_ACTION_SCROLL_TAB}},
	     {35, 0, 0, 0, 0, 120}},
	    {0, {}, {0, 0, 0, 0, 0, 0}},
	};
	for (const layoutCase_t& c : cases) {
		Restart();
		Bar* bar = MakeBar();
		bar->SetAlignment(c.alignment);
		for (const slot_t& s : c.slots) {
			bar->GetButton(static_cast<Bar::buttonId_t>(s.slot)).label = s.label;
			bar->GetButton(static_cast<Bar::buttonId_t>(s.slot)).action.Set(s.action);
		}
		bar->Update();
		EXPECT_TRUE(Sprite("cmdBar")->IsVisible());
		for (int i = 0; i < Bar::MAX_BUTTONS; i++) {
			kuSWFSpriteInstance* prompt = Sprite("cmdBar", Bar::BUTTON_NAMES[i]);
			EXPECT_EQ(prompt->IsVisible(), c.x[i] != 0) << "slot " << i;
			if (c.x[i] != 0) {
				EXPECT_FLOAT_EQ(prompt->GetXPos(), static_cast<float>(c.x[i])) << "slot " << i;
				EXPECT_EQ(Sprite("cmdBar", Bar::BUTTON_NAMES[i], "img")->currentFrame, 3);  // keyboard and mouse
				EXPECT_EQ(TextOf("cmdBar", Bar::BUTTON_NAMES[i], "txt_info"),
				          bar->GetButton(static_cast<Bar::buttonId_t>(i)).label.c_str());
			}
		}
	}
	EXPECT_TRUE(testCommon.warnings.empty());
}

TEST_F(MenuCommandBarTest, KeysPressTheirPromptsEvenHidden) {
	Bar* bar = MakeBar();
	const slot_t slots[] = {{0, "Accept", WIDGET_ACTION_PRESS_FOCUSED},
	                        {1, "", WIDGET_ACTION_GO_BACK},
	                        {3, "Delete", WIDGET_ACTION_SECONDARY},
	                        {5, "Next", WIDGET_ACTION_SCROLL_TAB}};
	for (const slot_t& s : slots) {
		bar->GetButton(static_cast<Bar::buttonId_t>(s.slot)).label = s.label;
		bar->GetButton(static_cast<Bar::buttonId_t>(s.slot)).action.Set(s.action);
	}
	bar->Update();
	EXPECT_FALSE(Sprite("cmdBar", "joy2")->IsVisible());
	struct keyCase_t {
		const char* key;
		strings_t actions;
	};
	const keyCase_t cases[] = {
	    {"JOY1", {"handler action 11"}},
	    {"ENTER", {"handler action 11"}},
	    {"JOY2", {"handler action 15"}},
	    {"ESCAPE", {"handler action 15"}},
	    {"BACKSPACE", {"handler action 15"}},
	    {"JOY4", {"handler action 12"}},
	    {"TAB", {"handler action 7"}},
	    {"JOY3", {}},
	    {"JOY10", {}},
	};
	for (const keyCase_t& c : cases) {
		TakeLog();
		Key(c.key, true);
		Key(c.key, false);
		EXPECT_EQ(TakeLog(), c.actions) << c.key;
	}
	// a click reaches the same prompt
	kuSWFScriptObject* back = Root().GetNestedObj("cmdBar", "joy2");
	back->Get("onPress").GetFunction()->Call(back, kuSWFParmList());
	EXPECT_EQ(TakeLog(), strings_t{"handler action 15"});
	// an unused prompt's press is no callback
	EXPECT_EQ(Root().GetNestedObj("cmdBar", "joy3")->Get("onPress").GetType(), kuSWFScriptVar::SWF_VAR_INTEGER);

	// cleared, the prompts hide and their keys do nothing
	bar->ClearAllButtons();
	bar->Update();
	for (const char* key : {"JOY1", "ENTER", "JOY2", "JOY4", "TAB"}) {
		Key(key, true);
		Key(key, false);
	}
	EXPECT_EQ(TakeLog(), strings_t{});
	EXPECT_FALSE(Sprite("cmdBar", "joy1")->IsVisible());
}

TEST_F(MenuCommandBarTest, CommandsOutsideTheSlotsAreSwallowedAndObserversHearNone) {
	Bar* bar = MakeBar();
	Probe* observer = new Probe("observer");
	bar->RegisterEventObserver(observer);
	for (int i = 0; i < Bar::MAX_BUTTONS; i++) {
		bar->GetButton(static_cast<Bar::buttonId_t>(i)).action.Set(WIDGET_ACTION_COMMAND, i);
	}
	struct commandCase_t {
		int arg;
		strings_t log;
	};
	const commandCase_t cases[] = {
	    {0, {"handler action 1"}}, {5, {"handler action 1"}}, {6, {}}, {-1, {}}, {1000, {}},
	};
	for (const commandCase_t& c : cases) {
		TakeLog();
		EXPECT_TRUE(bar->ExecuteEvent(kuWidgetEvent(WIDGET_EVENT_COMMAND, c.arg, nullptr, kuSWFParmList())));
		EXPECT_EQ(TakeLog(), c.log) << c.arg;
	}
	// other events are the widget's own
	EXPECT_FALSE(bar->ExecuteEvent(kuWidgetEvent(WIDGET_EVENT_PRESS, 0, nullptr, kuSWFParmList())));
	EXPECT_EQ(TakeLog(), strings_t{"observer observes 0"});
}

TEST_F(MenuCommandBarTest, TheTooltipFollowsRollOverRollOutAndFocus) {
	Screen* screen = new Screen;
	screen->Initialize(&handler);
	handler.SetMenuScreen(0, screen);
	kuMenuWidget_Help* help = new kuMenuWidget_Help;
	help->SetSpritePath("helpTooltip");
	screen->AddChild(help);
	kuMenuWidget_Button* buttons[3];
	const char* descriptions[3] = {"Alpha", "Beta", ""};
	for (int i = 0; i < 3; i++) {
		buttons[i] = new kuMenuWidget_Button;
		buttons[i]->SetDescription(descriptions[i]);
		screen->AddChild(buttons[i]);
		buttons[i]->RegisterEventObserver(help);
	}
	Probe* other = new Probe("other");
	screen->AddChild(other);
	other->RegisterEventObserver(help);
	kuSWFSpriteInstance* tip = Sprite("helpTooltip");
	const int show = tip->FindFrame("show"), shown = tip->FindFrame("shown");
	const int hide = tip->FindFrame("hide"), hidden = tip->FindFrame("hidden");

	struct tipCase_t {
		int button;  // 3: the widget that is no button
		widgetEvent_t event;
		int start;  // frame before; negative: playing from there
		int frame;
		std::string text;
	};
	const tipCase_t cases[] = {
	    {0, WIDGET_EVENT_FOCUS_ON, 1, show, "Alpha"},
	    {1, WIDGET_EVENT_ROLL_OVER, shown, shown, "Beta"},           // already shown: stays
	    {1, WIDGET_EVENT_ROLL_OVER, -(show + 1), show + 1, "Beta"},  // on its way: left alone
	    {1, WIDGET_EVENT_ROLL_OVER, show + 1, show, "Beta"},         // stopped half-way: plays again
	    {2, WIDGET_EVENT_ROLL_OVER, shown, hide, "Beta"},            // nothing to say: hides
	    {2, WIDGET_EVENT_ROLL_OVER, hidden, hidden, "Beta"},
	    {2, WIDGET_EVENT_ROLL_OVER, 1, 1, "Beta"},          // the first frame places the panel's text again, kept
	    {2, WIDGET_EVENT_ROLL_OUT, hidden, show, "Alpha"},  // back to the focused text
	    {1, WIDGET_EVENT_ROLL_OVER, shown, shown, "Beta"},
	    {1, WIDGET_EVENT_FOCUS_ON, shown, shown, "Beta"},
	    {0, WIDGET_EVENT_FOCUS_ON, shown, shown, "Alpha"},     // focus clears the hovered text
	    {3, WIDGET_EVENT_ROLL_OVER, hidden, hidden, "Alpha"},  // not a button: ignored
	    {0, WIDGET_EVENT_PRESS, hidden, hidden, "Alpha"},
	};
	for (const tipCase_t& c : cases) {
		if (c.start < 0) {
			tip->PlayFrame(-c.start);
		} else {
			tip->StopFrame(c.start);
		}
		kuMenuWidget* source = c.button < 3 ? static_cast<kuMenuWidget*>(buttons[c.button]) : other;
		source->SendEventToObservers(kuWidgetEvent(c.event, 0, nullptr, kuSWFParmList()));
		EXPECT_EQ(tip->currentFrame, c.frame) << c.button << " event " << c.event << " from " << c.start;
		EXPECT_EQ(TextOf("helpTooltip", "txtOption", "txtValue"), c.text) << c.button << " event " << c.event;
	}
	EXPECT_TRUE(Text("helpTooltip", "txtOption", "txtValue")->stroke);
}

}  // namespace
