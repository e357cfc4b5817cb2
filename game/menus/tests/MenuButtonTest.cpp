// Buttons on the fixture movie: what a label, values or an image write and
// the hidden-and-unbound rule, the animations with their "sel_" labels read
// back from the sprites, pointer and focus events, disabled buttons, a held
// adjust through the repeater, the control types with their arrows, and the
// server, lobby and scoreboard rows.

#include <gtest/gtest.h>

#include "framework/decls/DeclManager.h"
#include "game/menus/MenuWidget_Button.h"
#include "game/menus/tests/MenuMovieFixture.h"

using namespace menutest;  // NOLINT
using strings_t = std::vector<std::string>;

namespace {

// Drives button widgets bound to the fixture movie and reads the results back from the sprites,
// their texts, their script callbacks, the sounds played and the event log. A test sets a widget
// up, calls Update so that content and callbacks reach the sprite, then either inspects the movie
// or calls a callback as the movie would. The sprites, the sound record and the log are shared
// state, so tests restart the movie, park sprites on a known frame or empty the records before a
// step they measure. Time is the handler's now, which a test moves by hand.
class MenuButtonTest : public MenuMovieTest {
protected:
	// A handler-level button on the sprite at the path, bound.
	template <typename T = kuMenuWidget_Button>
	T* Make(const char* a, const char* b = nullptr) {
		// Make binds at once, so a test can use the sprite before the first Update. The button
		// becomes a child of the handler and the returned pointer is not released here, so it is
		// good only while the handler keeps the child.
		T* button = new T;
		button->Initialize(&handler);
		button->SetSpritePath(a, b);
		handler.AddChild(button);
		button->BindSprite(Root());
		return button;
	}
	// The label the sprite's current frame carries, or its number.
	static std::string FrameLabel(kuSWFSpriteInstance* sprite) {
		// The list order decides when two labels sit on the same frame: the first one listed is
		// returned.
		for (const char* label : {"up", "over", "sel_over", "down", "sel_down", "release", "sel_release", "out",
		                          "sel_out", "disabled", "selecting", "unselecting", "sel_up", "show", "hide"}) {
			// The label's existence is asked first, because not every sprite has the whole list;
			// "plain", for one, lacks the prefixed labels.
			if (sprite->FrameExists(label) && sprite->FindFrame(label) == sprite->currentFrame) {
				return label;
			}
		}
		// A sprite on a frame without a listed label gives its number, so a focus indicator that
		// was parked on frame 1 and never played reads "1".
		return std::to_string(sprite->currentFrame);
	}
};

TEST_F(MenuButtonTest, ALabelWinsOverValuesAndValuesOverAnImage) {
	const kuMaterial* cover = declManager->FindMaterial("menus/cover");
	// The first three fields are what the button is given, the rest what the movie must show;
	// bound stands for both the button holding its sprite and the sprite being visible.
	struct contentCase_t {
		const char* label;
		strings_t values;
		bool image;
		std::string label0, label1;
		bool imageSet, bound;
	};
	// Each row takes away the source that won in the row before: the label, then the values, then
	// the image. With a label set, the values are not shown at all, so label1 is empty in the
	// first row although two values were given.
	const contentCase_t cases[] = {
	    {"Start", {"a", "b"}, true, "Start", "", false, true},
	    {"", {"a", "b"}, true, "a", "b", false, true},
	    {"", {}, true, "", "", true, true},
	    {"", {}, false, "", "", false, false},  // nothing to show: hidden and unbound
	};
	for (const contentCase_t& c : cases) {
		Restart();
		kuMenuWidget_Button* button = Make("list", "item0");
		// The label is set first and the image last, so a winning label shows that the kind of
		// content decides and not the order of the calls.
		button->SetLabel(c.label);
		kuList<kuStr> values;
		for (const std::string& v : c.values) {
			values.Append(v.c_str());
		}
		button->SetValues(values);
		button->SetImage(c.image ? cover : nullptr);
		button->Update();
		// The sprite is looked up in the movie and not through the button, which holds none in the
		// case with nothing to show.
		kuSWFSpriteInstance* sprite = Sprite("list", "item0");
		ASSERT_NE(sprite, nullptr);
		EXPECT_EQ(TextOf("list", "item0", "label0", "txtVal"), c.label0) << c.label;
		EXPECT_EQ(TextOf("list", "item0", "label1", "txtVal"), c.label1) << c.label;
		EXPECT_EQ(Sprite("list", "item0", "img")->GetMaterial() != nullptr, c.imageSet);
		EXPECT_EQ(Sprite("list", "item0", "imgTop")->GetMaterial() != nullptr, c.imageSet);
		EXPECT_EQ(button->GetSprite() != nullptr, c.bound);
		EXPECT_EQ(sprite->IsVisible(), c.bound);
		// the callbacks are wired either way, the pointer ones on the hit box
		EXPECT_TRUE(sprite->GetScriptObject()->Get("onPress").IsFunction());
		EXPECT_TRUE(sprite->GetScriptObject()->Get("onRelease").IsFunction());
		EXPECT_TRUE(Root().GetNestedObj("list", "item0", "hitBox")->Get("onRollOver").IsFunction());
		EXPECT_FALSE(sprite->GetScriptObject()->Get("onRollOver").IsFunction());
		// The outline is checked only where label0 carries text, which leaves out the image case
		// and the empty one.
		if (c.label0 != "") {
			kuSWFTextInstance* text = Text("list", "item0", "label0", "txtVal");
			EXPECT_TRUE(text->stroke);
			EXPECT_FLOAT_EQ(text->strokeStrength, 0.75f);
			EXPECT_FLOAT_EQ(text->strokeWeight, 2.0f);
		}
	}
	// values given again replace the last ones whole, fewer or more of them
	kuMenuWidget_Button* again = Make("list", "item0");
	// The counts go 3, 1, 0, 2, so the list both shrinks and grows; a value left over from an
	// earlier call would appear in held. No Update is needed, since the values are read from the
	// button itself.
	for (const strings_t& given : std::vector<strings_t>{{"a", "b", "c"}, {"d"}, {}, {"e", "f"}}) {
		kuList<kuStr> values;
		for (const std::string& v : given) {
			values.Append(v.c_str());
		}
		again->SetValues(values);
		strings_t held;
		for (int i = 0; i < again->NumValues(); i++) {
			held.push_back(again->GetValue(i).c_str());
		}
		EXPECT_EQ(held, given);
	}
	// without a hit box the pointer callbacks go on the sprite itself
	kuMenuWidget_Button* plain = Make("plain");
	plain->SetLabel("x");
	plain->SetTooltipLabels(true);
	plain->Update();
	EXPECT_TRUE(Sprite("plain")->GetScriptObject()->Get("onRollOut").IsFunction());
	EXPECT_TRUE(Text("plain", "label0", "txtVal")->tooltip);
	EXPECT_TRUE(Text("plain", "label0", "txtVal")->ignoreColorEscapes);
}

// Each case puts the button in a start state while unbound, binds it, makes one transition and
// reads the frames reached. The cases share one movie without a restart, so both sprites are
// parked again before every transition.
TEST_F(MenuButtonTest, AnimationsPlayTheirLabelsWithTheSelectedPrefixFirst) {
	using W = kuMenuWidget;
	using B = kuMenuWidget_Button;
	struct animCase_t {
		const char* sprite;
		W::widgetState_t state;
		B::animState_t from, to;
		bool force;
		std::string label;      // the frame after; "9" a frame number: nothing played
		std::string indicator;  // the focus indicator's frame after
	};
	// Only the SELECTING state uses the prefix: SELECTED going from down to over plays plain
	// "over". DISABLED replaces the label whatever the move, yet the indicator still follows the
	// target state, "show" for over and "hide" for up or down. Where no label plays, the row
	// sprite stays on "sel_up".
	const animCase_t cases[] = {
	    {"list", W::WIDGET_STATE_NORMAL, B::ANIM_STATE_UP, B::ANIM_STATE_DOWN, false, "down", "hide"},
	    {"list", W::WIDGET_STATE_SELECTING, B::ANIM_STATE_UP, B::ANIM_STATE_DOWN, false, "sel_down", "hide"},
	    {"list", W::WIDGET_STATE_SELECTING, B::ANIM_STATE_DOWN, B::ANIM_STATE_UP, false, "sel_release", "hide"},
	    {"list", W::WIDGET_STATE_NORMAL, B::ANIM_STATE_OVER, B::ANIM_STATE_UP, false, "out", "hide"},
	    {"list", W::WIDGET_STATE_NORMAL, B::ANIM_STATE_UP, B::ANIM_STATE_OVER, false, "over", "show"},
	    {"list", W::WIDGET_STATE_SELECTED, B::ANIM_STATE_DOWN, B::ANIM_STATE_OVER, false, "over", "show"},
	    {"list", W::WIDGET_STATE_DISABLED, B::ANIM_STATE_UP, B::ANIM_STATE_OVER, false, "disabled", "show"},
	    // the same state again does nothing, unless forced; up to up has no label at all
	    {"list", W::WIDGET_STATE_NORMAL, B::ANIM_STATE_DOWN, B::ANIM_STATE_DOWN, false, "sel_up", "1"},
	    {"list", W::WIDGET_STATE_NORMAL, B::ANIM_STATE_UP, B::ANIM_STATE_UP, true, "sel_up", "hide"},
	    // a sprite without the prefixed labels plays the plain one
	    {"plain", W::WIDGET_STATE_SELECTING, B::ANIM_STATE_UP, B::ANIM_STATE_DOWN, false, "down", "hide"},
	    {"plain", W::WIDGET_STATE_SELECTING, B::ANIM_STATE_DOWN, B::ANIM_STATE_UP, false, "release", "hide"},
	};
	for (const animCase_t& c : cases) {
		const bool list = std::string(c.sprite) == "list";
		B* button = list ? Make("list", "item1") : Make("plain");
		button->SetLabel("row");
		kuSWFSpriteInstance* sprite = list ? Sprite("list", "item1") : Sprite("plain");
		// states and animation states set unbound: nothing plays
		button->ClearSprite();
		button->SetState(c.state);
		button->AnimateToState(c.from, true);
		// The sprite comes back only after the starting states are set, so the transition under
		// test is the first thing that can move it.
		ASSERT_TRUE(button->BindSprite(Root()));
		// No transition in the table plays "sel_up", so finding the list row there afterwards
		// means that the button played nothing.
		sprite->StopFrame("sel_up");
		sprite->GetScriptObject()->GetSprite("focusIndicator")->StopFrame(1);
		// With force, up to up still plays no label on the row but does send the indicator to
		// "hide"; without it, down to down leaves the indicator on frame 1.
		button->AnimateToState(c.to, c.force);
		// going back to an earlier frame builds the sprite's children again
		kuSWFSpriteInstance* indicator = sprite->GetScriptObject()->GetSprite("focusIndicator");
		EXPECT_EQ(button->GetAnimState(), c.to);
		EXPECT_EQ(FrameLabel(sprite), c.label) << c.sprite << " state " << c.state << " " << c.from << " to " << c.to;
		EXPECT_EQ(FrameLabel(indicator), c.indicator) << c.state << " " << c.from << " to " << c.to;

		// The number of prefixes explains the fallback: SELECTING has two, so up to down tries
		// "sel_down" and then "down", and "plain" can match only the second. Other states have
		// one.
		B::widgetTransition_t transition;
		button->SetupTransitionInfo(transition, c.state, c.from, c.to);
		EXPECT_EQ(transition.numPrefixes, c.state == W::WIDGET_STATE_SELECTING ? 2 : 1);
	}
}

// The button sits under a screen here and not directly under the handler, so an event it fails to
// claim would rise to the screen and show in the log.
TEST_F(MenuButtonTest, PointerAndFocusEventsAnimateSoundAndStopTheRise) {
	Screen* screen = new Screen;
	screen->Initialize(&handler);
	handler.SetMenuScreen(0, screen);
	kuMenuWidget_Button* button = new kuMenuWidget_Button;
	button->SetSpritePath("list", "item2");
	screen->AddChild(button);
	button->SetLabel("row");
	button->Update();
	kuSWFSpriteInstance* sprite = Sprite("list", "item2");
	kuSWFScriptObject* object = sprite->GetScriptObject();
	kuSWFScriptObject* hitBox = object->GetObject("hitBox");
	// Runs a callback the way the movie does, with the object that holds it as the call's own
	// object.
	auto call = [](kuSWFScriptObject* on, const char* name) { on->Get(name).GetFunction()->Call(on, kuSWFParmList()); };
	struct pointerCase_t {
		kuSWFScriptObject* on;
		const char* callback;
		std::string label;
		strings_t sounds;
	};
	// The rows run in order on one button, each starting from the animation state the last one
	// left: over, down, up, up. The final roll out therefore has no transition to play, and the
	// sprite keeps the "release" frame.
	const pointerCase_t cases[] = {
	    {hitBox, "onRollOver", "over", {"sound7 0"}},
	    {object, "onPress", "down", {"sound2 0"}},
	    {object, "onRelease", "release", {}},
	    {hitBox, "onRollOut", "release", {}},  // already up
	};
	for (const pointerCase_t& c : cases) {
		// Both records are emptied before each callback, so a row sees only what its own event
		// caused.
		sounds.played.clear();
		TakeLog();
		call(c.on, c.callback);
		EXPECT_EQ(FrameLabel(sprite), c.label) << c.callback;
		EXPECT_EQ(sounds.played, c.sounds) << c.callback;
		// the button claims the event: the screen never sees it
		EXPECT_EQ(TakeLog(), strings_t{}) << c.callback;
	}
	// focus moves the widget state
	screen->SetFocusIndex(0, true);
	EXPECT_EQ(button->GetState(), kuMenuWidget::WIDGET_STATE_SELECTING);
	EXPECT_EQ(FrameLabel(sprite), "selecting");
	button->ReceiveEvent(kuWidgetEvent(WIDGET_EVENT_FOCUS_OFF, 0, nullptr, kuSWFParmList()));
	EXPECT_EQ(button->GetState(), kuMenuWidget::WIDGET_STATE_NORMAL);
	EXPECT_EQ(FrameLabel(sprite), "unselecting");

	// other events run the button's actions and still rise
	button->AddEventAction(WIDGET_EVENT_SCROLL_DOWN).Set(WIDGET_ACTION_COMMAND, 5);
	TakeLog();
	EXPECT_FALSE(button->ExecuteEvent(kuWidgetEvent(WIDGET_EVENT_SCROLL_DOWN, 0, nullptr, kuSWFParmList())));
	EXPECT_EQ(TakeLog(), strings_t{"handler action 1"});
	EXPECT_FALSE(button->ExecuteEvent(kuWidgetEvent(WIDGET_EVENT_BACK, 0, nullptr, kuSWFParmList())));

	// a disabled button ignores pointer and focus: no animation, no sound, no state change
	button->SetState(kuMenuWidget::WIDGET_STATE_DISABLED);
	// Being disabled does not stop actions: of the three events sent below, the press still runs
	// this one, which is the single entry expected in the log.
	button->AddEventAction(WIDGET_EVENT_PRESS).Set(WIDGET_ACTION_COMMAND, 6);
	// Parking on "up" makes any animation caused by the three events visible, since it would leave
	// this frame.
	sprite->StopFrame("up");
	sounds.played.clear();
	TakeLog();
	EXPECT_FALSE(button->ExecuteEvent(kuWidgetEvent(WIDGET_EVENT_PRESS, 0, nullptr, kuSWFParmList())));
	EXPECT_FALSE(button->ExecuteEvent(kuWidgetEvent(WIDGET_EVENT_ROLL_OVER, 0, nullptr, kuSWFParmList())));
	EXPECT_FALSE(button->ExecuteEvent(kuWidgetEvent(WIDGET_EVENT_FOCUS_ON, 0, nullptr, kuSWFParmList())));
	EXPECT_EQ(TakeLog(), strings_t{"handler action 1"});
	EXPECT_EQ(FrameLabel(sprite), "up");
	EXPECT_TRUE(sounds.played.empty());
	EXPECT_EQ(button->GetState(), kuMenuWidget::WIDGET_STATE_DISABLED);
	EXPECT_EQ(button->GetAnimState(), kuMenuWidget_Button::ANIM_STATE_UP);
	// A direct call does animate a disabled button, but to the "disabled" label and not to "down";
	// only the events are ignored.
	button->AnimateToState(kuMenuWidget_Button::ANIM_STATE_DOWN);
	EXPECT_EQ(FrameLabel(sprite), "disabled");
}

// Every update of a row wires its calls: those the sprite still holds stay, and any a script put over them, even
// another button's or this one's for another event, is set back.
TEST_F(MenuButtonTest, AnUpdateKeepsTheCallsItsSpriteHoldsAndSetsBackOthers) {
	kuMenuWidget_Button* button = Make("list", "item0");
	kuMenuWidget_Button* other = Make("list", "item1");
	button->SetLabel("row");
	other->SetLabel("other");
	button->Update();
	other->Update();
	kuSWFScriptObject* object = Sprite("list", "item0")->GetScriptObject();
	kuSWFScriptObject* hitBox = object->GetObject("hitBox");
	ASSERT_NE(hitBox, nullptr);
	struct callCase_t {
		kuSWFScriptObject* on;
		const char* name;
		widgetEvent_t event;
	};
	const callCase_t calls[] = {
	    {object, "onPress", WIDGET_EVENT_PRESS},
	    {object, "onRelease", WIDGET_EVENT_RELEASE},
	    {hitBox, "onRollOver", WIDGET_EVENT_ROLL_OVER},
	    {hitBox, "onRollOut", WIDGET_EVENT_ROLL_OUT},
	};
	// The cast gives null for a value without a function and for a function of another kind, so
	// both count as not raising. A matching wrapper must also name this button, this event and
	// argument 0.
	auto raises = [&](const callCase_t& c) {
		const auto* call = dynamic_cast<const kuMenuWidget::WrapWidgetSWFEvent*>(c.on->Get(c.name).GetFunction());
		return call != nullptr && call->Raises(button, c.event, 0);
	};
	for (const callCase_t& c : calls) {
		// The function's address is kept to show that an update leaves a correct callback in
		// place; an equal one made anew would have a different address.
		const kuSWFScriptFunction* held = c.on->Get(c.name).GetFunction();
		ASSERT_TRUE(raises(c)) << c.name;
		button->Update();
		EXPECT_EQ(c.on->Get(c.name).GetFunction(), held) << c.name << " made again";
	}
	// These are a value that is no function, a wrapper for another button, and two wrappers for
	// this button with other events. For onRollOut the last one already raises the right event, so
	// that pair passes whether or not the update replaces it.
	const kuSWFScriptVar others[] = {
	    kuSWFScriptVar(5),
	    Sprite("list", "item1")->GetScriptObject()->Get("onPress"),
	    kuSWFScriptVar(new kuMenuWidget::WrapWidgetSWFEvent(button, WIDGET_EVENT_COMMAND, 0)),
	    kuSWFScriptVar(new kuMenuWidget::WrapWidgetSWFEvent(button, WIDGET_EVENT_ROLL_OUT, 0)),
	};
	for (const callCase_t& c : calls) {
		for (const kuSWFScriptVar& value : others) {
			c.on->Set(c.name, value);
			button->Update();
			EXPECT_TRUE(raises(c)) << c.name << " over " << value.ToString().c_str();
		}
	}
	// the one set back calls the button
	sounds.played.clear();
	object->Get("onPress").GetFunction()->Call(object, kuSWFParmList());
	EXPECT_EQ(FrameLabel(Sprite("list", "item0")), "down");
	EXPECT_EQ(sounds.played, strings_t{"sound2 0"});
}

// A data source in memory that holds one value whatever index is asked for. It records the last
// index and every amount it is adjusted by, so a test can tell both which field a control reached
// and how often.
class Field : public kuMenuDataSource {
public:
	void LoadData() override {}
	void CommitData() override {}
	bool IsDataChanged() const override { return false; }
	kuSWFScriptVar GetField(int fieldIndex) const override { return value; }
	void AdjustField(int fieldIndex, int adjustAmount) override {
		field = fieldIndex;
		adjusts.push_back(adjustAmount);
		value = kuSWFScriptVar(value.ToInteger() + adjustAmount);
	}
	int field = -1;
	std::vector<int> adjusts;
	kuSWFScriptVar value = kuSWFScriptVar(3);
};

// The press adjusts the field at once and starts the repeater; after that the handler's Update
// makes the adjusts as the clock is moved on.
TEST_F(MenuButtonTest, AHeldArrowAdjustsTheFieldAtTheRepeatersPace) {
	kuMenuWidget_ControlButton* control = Make<kuMenuWidget_ControlButton>("control");
	// The source is passed by pointer and reached again by later adjusts, so it must stay alive
	// for as long as the control may use it.
	Field field;
	control->SetDataSource(&field, 7);
	control->SetOptionType(MENU_OPTION_SLIDER_BAR);
	control->SetupEvents(150, 3);
	control->Update();
	kuSWFScriptObject* more = Root().GetNestedObj("control", "btnMore");
	kuSWFScriptObject* less = Root().GetNestedObj("control", "btnLess");
	ASSERT_TRUE(more->Get("onPress").IsFunction());

	handler.now = 1000;
	more->Get("onPress").GetFunction()->Call(more, kuSWFParmList());
	std::vector<int> times = {handler.now};
	size_t seenAdjusts = field.adjusts.size();
	// The clock moves in steps of 10 and a time is noted whenever the number of adjusts has grown,
	// so the times are exact to one step.
	for (handler.now = 1010; handler.now <= 1800; handler.now += 10) {
		handler.Update();
		if (field.adjusts.size() != seenAdjusts) {
			times.push_back(handler.now);
			seenAdjusts = field.adjusts.size();
		}
	}
	// The first repeat comes 400 after the press and the later ones 150 apart, the delay given to
	// SetupEvents. The next would be due at 1850, past the loop's end at 1800.
	EXPECT_EQ(times, (std::vector<int>{1000, 1400, 1550, 1700}));
	EXPECT_EQ(field.field, 7);
	EXPECT_EQ(field.adjusts, (std::vector<int>{1, 1, 1, 1}));
	// each adjust updates the row: the slider shows the value
	EXPECT_EQ(Sprite("control", "type", "sliderBar")->currentFrame, 8);

	more->Get("onRelease").GetFunction()->Call(more, kuSWFParmList());
	EXPECT_FALSE(handler.GetActionRepeater().isActive);
	// A press and release with no time between adjusts exactly once, by -1. Moving the clock on by
	// 1000 afterwards shows that the release ended the repeating, as no further adjust is
	// recorded.
	less->Get("onPress").GetFunction()->Call(less, kuSWFParmList());
	less->Get("onRelease").GetFunction()->Call(less, kuSWFParmList());
	handler.now += 1000;
	handler.Update();
	EXPECT_EQ(field.adjusts, (std::vector<int>{1, 1, 1, 1, -1}));
}

TEST_F(MenuButtonTest, ControlTypesShowTheirValueAndArrows) {
	struct controlCase_t {
		menuOption_t type;
		bool disableAction;
		kuSWFScriptVar value;
		int typeFrame;    // of the "type" sprite
		int barFrame;     // of "sliderBar", 0: untouched
		std::string val;  // the "sliderText" text
		bool arrows;
	};
	// The arrows belong to the types whose value can be changed, so NONE and BUTTON have none, and
	// a toggle loses them when its action is disabled. The bar again shows the value plus one, 4
	// giving frame 5.
	const controlCase_t cases[] = {
	    {MENU_OPTION_NONE, false, kuSWFScriptVar(4), 1, 0, "", false},
	    {MENU_OPTION_SLIDER_BAR, false, kuSWFScriptVar(4), 2, 5, "", true},
	    {MENU_OPTION_SLIDER_TEXT, false, kuSWFScriptVar("High"), 3, 0, "High", true},
	    {MENU_OPTION_TOGGLE, false, kuSWFScriptVar(true), 4, 0, "#str_swf_enabled", true},
	    {MENU_OPTION_TOGGLE, true, kuSWFScriptVar(false), 4, 0, "#str_swf_disabled", false},
	    {MENU_OPTION_BUTTON, false, kuSWFScriptVar(4), 5, 0, "", false},
	    {MENU_OPTION_TEXT, false, kuSWFScriptVar("name"), 2, 0, "name", true},  // keeps the type's frame
	};
	for (const controlCase_t& c : cases) {
		Restart();
		kuMenuWidget_ControlButton* control = Make<kuMenuWidget_ControlButton>("control");
		Field field;
		field.value = c.value;
		control->SetDataSource(&field, 0);
		control->SetOptionType(c.type);
		control->SetDisableAction(c.disableAction);
		control->SetLabel("Volume");
		// Frame 2 is set beforehand because the MENU_OPTION_TEXT row expects the control to leave
		// the type's frame alone.
		Sprite("control", "type")->StopFrame(2);
		control->Update();
		EXPECT_EQ(Sprite("control", "type")->currentFrame, c.typeFrame) << c.type;
		if (c.barFrame != 0) {
			EXPECT_EQ(Sprite("control", "type", "sliderBar")->currentFrame, c.barFrame);
		}
		EXPECT_EQ(TextOf("control", "type", "sliderText", "txtVal"), c.val) << c.type;
		EXPECT_EQ(TextOf("control", "type", "label0", "txtVal"), "Volume");
		EXPECT_EQ(Sprite("control", "btnLess")->IsVisible(), c.arrows) << c.type;
		EXPECT_EQ(Sprite("control", "btnMore")->IsVisible(), c.arrows) << c.type;
		// An arrow's callback comes and goes with its visibility, while the hit box is wired for
		// every type, including those without arrows.
		EXPECT_EQ(Root().GetNestedObj("control", "btnMore")->Get("onPress").IsFunction(), c.arrows) << c.type;
		EXPECT_TRUE(Root().GetNestedObj("control", "hitBox")->Get("onRollOver").IsFunction());
	}
	// unbound, it does nothing
	kuMenuWidget_ControlButton* loose = new kuMenuWidget_ControlButton;
	handler.AddChild(loose);
	loose->Update();
	EXPECT_EQ(loose->GetSprite(), nullptr);
}

TEST_F(MenuButtonTest, ServerLobbyAndScoreboardRows) {
	struct serverCase_t {
		int index;
		const char* mode;
		std::string description;
	};
	// The 3/8 comes from the two counts passed below. An empty mode leaves out the whole mode
	// part, and a negative index leaves the description empty though the row still shows its
	// label; index 0 is an ordinary row.
	const serverCase_t servers[] = {
	    {2, "Deathmatch", "#str_02396 3/8   #str_02045    #str_02044 Deathmatch"},
	    {0, "", "#str_02396 3/8   #str_02045    "},
	    {-1, "Deathmatch", ""},  // an information row
	};
	for (const serverCase_t& c : servers) {
		kuMenuWidget_ServerButton* server = Make<kuMenuWidget_ServerButton>("list", "item3");
		server->SetButtonInfo("host", kuStrId(), c.mode, c.index, 3, 8, true, true);
		// The description is ready as soon as SetButtonInfo returns, while the texts in the movie
		// need the Update that follows.
		EXPECT_EQ(server->GetDescription().c_str(), c.description) << c.index;
		server->Update();
		EXPECT_EQ(TextOf("list", "item3", "label0", "txtVal"), "host");
		EXPECT_FLOAT_EQ(Text("list", "item3", "label0", "txtVal")->strokeWeight, 1.75f);
	}

	kuMenuWidget_LobbyButton* lobby = Make<kuMenuWidget_LobbyButton>("row");
	lobby->SetButtonInfo("player one", 2);
	lobby->Update();
	EXPECT_EQ(TextOf("row", "itemName", "txtVal"), "player one");
	EXPECT_FALSE(Text("row", "itemName", "txtVal")->stroke);
	// The icon's frame is the number given to SetButtonInfo plus one: 2 gives frame 3 here, and 1
	// gives frame 2 for the scoreboard row below.
	EXPECT_EQ(Sprite("row", "chaticon")->currentFrame, 3);
	// the chat icon raises command 30 on the row
	lobby->AddEventAction(WIDGET_EVENT_COMMAND).Set(WIDGET_ACTION_MUTE_PLAYER, 4);
	kuSWFScriptObject* icon = Root().GetNestedObj("row", "chaticon");
	TakeLog();
	kuSWFParmList parms;
	icon->Get("onPress").GetFunction()->Call(icon, parms);
	EXPECT_EQ(TakeLog(), strings_t{"handler action 30"});
	handler.Cleanup();

	struct scoreCase_t {
		int index;
		bool visible;
	};
	// A negative index hides the row and writes nothing into it: label1 stays empty instead of
	// taking the second value, "12", and the icon stays on frame 1 although both cases pass the
	// same last argument.
	for (const scoreCase_t& c : {scoreCase_t{1, true}, scoreCase_t{-1, false}}) {
		Restart();
		kuMenuWidget_ScoreboardButton* row = Make<kuMenuWidget_ScoreboardButton>("row");
		kuList<kuStr> values;
		values.Append("ann");
		values.Append("12");
		row->SetButtonInfo(c.index, values, 1);
		row->Update();
		EXPECT_EQ(Sprite("row")->IsVisible(), c.visible) << c.index;
		EXPECT_EQ(TextOf("row", "label1", "txtVal"), c.visible ? "12" : "") << c.index;
		EXPECT_EQ(Sprite("row", "chaticon")->currentFrame, c.visible ? 2 : 1) << c.index;
	}
}

}  // namespace
