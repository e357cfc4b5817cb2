// The PDA on the shipped "pda" movie, a frame at a time: opening only once the
// movie has called "activateMenus", tabs with their transitions and sounds,
// the close path through "closePDA", audio logs on the player's channel and
// the inventory's weapon carousel.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/menus/tests/PdaTestFixture.h"

namespace {

using namespace pdatest;

TEST_F(PdaTest, InitializeBuildsTheFourScreensTheWidgetsAndTheSounds) {
	for (int i = 0; i < kuMenuHandler_PDA::PDA_NUM_AREAS; i++) {
		EXPECT_NE(pda.GetMenuScreen(i), nullptr) << i;
	}
	for (int i : {-1, 4, 31}) {
		EXPECT_EQ(pda.GetMenuScreen(i), nullptr) << i;
	}
	ASSERT_NE(NavBar(), nullptr);
	ASSERT_NE(List(), nullptr);
	ASSERT_NE(Bar(), nullptr);
	EXPECT_NE(dynamic_cast<kuMenuWidget_ScrollBar*>(pda.GetChildFromIndex(2)), nullptr);
	EXPECT_EQ(pda.MenuSound(MENU_SOUND_MUSIC), "");
	for (int i = MENU_SOUND_SCROLL; i < NUM_MENU_SOUNDS; i++) {
		// declaration names are kept in lower case
		EXPECT_EQ(kuStr::Icmp(pda.MenuSound(static_cast<menuSounds_t>(i)).c_str(), menuSoundNames[i - 1]), 0) << i;
	}
	// the movie's "closePDA" is set as the handler builds, before any opening
	EXPECT_TRUE(pda.GetGUI()->GetGlobal()->Get("closePDA").IsFunction());
}

TEST_F(PdaTest, NothingShowsAndEveryActionIsSwallowedUntilTheMovieCallsActivateMenus) {
	player.TogglePDA();
	ASSERT_TRUE(pda.IsActive());
	pda.Update();
	EXPECT_EQ(pda.ActiveScreen(), -1);
	EXPECT_FALSE(Visible(Sprite("menuData")));
	// a tab step, a tab press and a close are all taken and do nothing
	for (auto [type, parm] : {std::pair{WIDGET_ACTION_SCROLL_TAB, 1}, std::pair{WIDGET_ACTION_SELECT_TAB, 3},
	                          std::pair{WIDGET_ACTION_GO_BACK, 0}}) {
		EXPECT_TRUE(Act(type, parm)) << type;
		EXPECT_EQ(pda.NextScreen(), -1) << type;
	}
	// the rows and headings are rebuilt at the opening
	ASSERT_EQ(pda.PdaRows().Num(), 3);
	EXPECT_STREQ(pda.PdaRows()[1][0].c_str(), "One");
	ASSERT_EQ(pda.TabHeadings().Num(), 4);

	ASSERT_TRUE(StepUntilTriggered());
	EXPECT_EQ(pda.NextScreen(), 0);
	EXPECT_EQ(pda.MenuTransition(), MENU_TRANSITION_FORCE);
	TakeMovieSounds();
	pda.Update();
	EXPECT_EQ(pda.ActiveScreen(), 0);
	// and stays up as the movie plays on
	Step(4);
	EXPECT_TRUE(Visible(Sprite("menuData")));
	EXPECT_TRUE(Visible(Sprite("pda_persons")));
	// the opening's transition is a back one: the previous-tab sound
	EXPECT_EQ(TakeMovieSounds(), Strings{"gui/pda_prev_tab 0"});
}

TEST_F(PdaTest, TabStepsAndPressesWrapWithTheirTransitionsAndSounds) {
	struct Case {
		int from;
		widgetAction_t type;
		int parm;
		int next;        // -1: the screen stays
		int transition;  // of the move
		int focus;       // the tab bar's afterwards
		const char* sound;
	} cases[] = {
	    {0, WIDGET_ACTION_SCROLL_TAB, -1, 3, MENU_TRANSITION_BACK, 3, "gui/pda_prev_tab 0"},
	    {3, WIDGET_ACTION_SCROLL_TAB, 1, 0, MENU_TRANSITION_ADVANCE, 0, "gui/pda_next_tab 0"},
	    {1, WIDGET_ACTION_SCROLL_TAB, 1, 2, MENU_TRANSITION_ADVANCE, 2, "gui/pda_next_tab 0"},
	    {0, WIDGET_ACTION_SELECT_TAB, 2, 2, MENU_TRANSITION_ADVANCE, 2, "gui/pda_next_tab 0"},
	    {3, WIDGET_ACTION_SELECT_TAB, 1, 1, MENU_TRANSITION_BACK, 1, "gui/pda_prev_tab 0"},
	    {2, WIDGET_ACTION_SELECT_TAB, 2, -1, MENU_TRANSITION_INVALID, 2, nullptr},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(testing::Message() << "from " << c.from << " action " << c.type << " by " << c.parm);
		pda.Initialize("pda", &sounds);
		player.objectiveSystemOpen = false;
		Open();
		if (c.from != 0) {
			ShowScreen(c.from);
		}
		TakeMovieSounds();
		EXPECT_TRUE(Act(c.type, c.parm));
		EXPECT_EQ(NavBar()->GetFocusIndex(), c.focus);
		if (c.next < 0) {
			EXPECT_EQ(pda.NextScreen(), c.from);
			pda.Update();
			EXPECT_EQ(pda.ActiveScreen(), c.from);
			EXPECT_EQ(TakeMovieSounds(), Strings{});
			continue;
		}
		EXPECT_EQ(pda.NextScreen(), c.next);
		EXPECT_EQ(pda.MenuTransition(), c.transition);
		pda.Update();
		EXPECT_EQ(pda.ActiveScreen(), c.next);
		EXPECT_EQ(pda.MenuTransition(), MENU_TRANSITION_INVALID);
		EXPECT_EQ(TakeMovieSounds(), Strings{c.sound});
		// the movie rolls the old screen off and holds the new one
		Step(4);
		static const char* const sprites[] = {"menuData", "menuEmail", "menuVideo", "menuItems"};
		EXPECT_FALSE(Visible(Sprite(sprites[c.from])));
		EXPECT_TRUE(Visible(Sprite(sprites[c.next])));
	}
}

// The pad's shoulder buttons, as its input queues them (JOY5 left, JOY6 right), reach the tabs through the
// player and the movie's key table: a press steps once, with wrap, and its release steps no more.
TEST_F(PdaTest, TheShoulderButtonsThroughThePlayerStepTheTabsBothWays) {
	Open();
	auto button = [&](int key, bool down) {
		sysEvent_t event = {};
		event.type = SEV_KEY;
		event.value = key;
		event.value2 = down ? 1 : 0;
		return player.HandleGuiEvents(&event);
	};
	const struct {
		int key;
		int screen;
	} presses[] = {{K_JOY5, 3}, {K_JOY5, 2}, {K_JOY6, 3}, {K_JOY6, 0}, {K_JOY6, 1}};
	for (const auto& p : presses) {
		SCOPED_TRACE(testing::Message() << "to " << p.screen);
		EXPECT_TRUE(button(p.key, true));
		EXPECT_EQ(pda.NextScreen(), p.screen);
		pda.Update();
		button(p.key, false);
		pda.Update();
		EXPECT_EQ(pda.ActiveScreen(), p.screen);
		EXPECT_EQ(NavBar()->GetFocusIndex(), p.screen);
		Step(4);
	}
}

TEST_F(PdaTest, ATabStepWhileATransitionIsPendingIsIgnored) {
	Open();
	EXPECT_TRUE(Act(WIDGET_ACTION_SCROLL_TAB, 1));
	EXPECT_TRUE(Act(WIDGET_ACTION_SCROLL_TAB, 1));
	EXPECT_EQ(pda.NextScreen(), 1);
	EXPECT_EQ(NavBar()->GetFocusIndex(), 1);
}

TEST_F(PdaTest, TheFocusedTabClosesAnOpenEmailOnlyOnTheEmailScreen) {
	Open();
	auto* emails = dynamic_cast<kuMenuScreen_PDA_UserEmails*>(pda.GetMenuScreen(1));
	ASSERT_NE(emails, nullptr);
	emails->ShowEmail(true);
	EXPECT_TRUE(Act(WIDGET_ACTION_SELECT_TAB, -1));
	EXPECT_TRUE(emails->IsReadingEmail()) << "not on the e-mail screen";
	EXPECT_EQ(pda.NextScreen(), 0);
	ShowScreen(1);
	EXPECT_TRUE(Act(WIDGET_ACTION_SELECT_TAB, -1));
	EXPECT_FALSE(emails->IsReadingEmail());
	EXPECT_EQ(pda.NextScreen(), 1);
}

TEST_F(PdaTest, ARowPressSelectsThatRowOfTheList) {
	Open();
	EXPECT_TRUE(Act(WIDGET_ACTION_SELECT_ENTRY, 2));
	EXPECT_EQ(List()->GetViewIndex(), 2);
	EXPECT_EQ(List()->GetFocusIndex(), 2);
}

// The close prompt rolls the PDA off; the movie's "closePDA" then shuts it through the player, and the next
// opening starts on the user-data screen again.
TEST_F(PdaTest, TheClosePathRollsOffThenClosePDAShutsItAndItReopensOnTheFirstScreen) {
	Open();
	ShowScreen(3);
	pda.Update();
	kuMenuWidget_CommandBar* bar = Bar();
	ASSERT_EQ(bar->GetButton(kuMenuWidget_CommandBar::BUTTON_JOY2).action.GetType(), WIDGET_ACTION_GO_BACK);
	TakeMovieSounds();
	// the movie runs the slot's press as a command event with the slot's index
	bar->ExecuteEvent(
	    kuWidgetEvent(WIDGET_EVENT_COMMAND, kuMenuWidget_CommandBar::BUTTON_JOY2, nullptr, kuSWFParmList()));
	EXPECT_EQ(TakeMovieSounds(), Strings{"gui/btn_pda_back 0"});
	EXPECT_EQ(pda.NextScreen(), -1);
	EXPECT_EQ(pda.MenuTransition(), MENU_TRANSITION_ADVANCE);
	pda.Update();
	EXPECT_EQ(pda.ActiveScreen(), -1);
	EXPECT_EQ(bar->GetButton(kuMenuWidget_CommandBar::BUTTON_JOY2).action.GetType(), WIDGET_ACTION_NONE);
	kuSWFSpriteInstance* full = Sprite("_fullScreen");
	ASSERT_NE(full, nullptr);
	EXPECT_EQ(full->currentFrame, full->FindFrame("rollOff"));
	EXPECT_TRUE(player.objectiveSystemOpen) << "the PDA stays until the movie has rolled off";
	for (int i = 0; i < 30 && player.objectiveSystemOpen; i++) {
		Step(1);
	}
	EXPECT_FALSE(player.objectiveSystemOpen);
	EXPECT_FALSE(pda.IsActive());
	EXPECT_EQ(pda.ActiveScreen(), -1);
	EXPECT_EQ(pda.NextScreen(), -1);

	Open();
	EXPECT_TRUE(Visible(Sprite("menuData")));
	EXPECT_FALSE(Visible(Sprite("menuItems")));
}

// The keys reach the PDA through the player while it is open: Escape is the close prompt's key on every screen.
TEST_F(PdaTest, EscapeThroughThePlayerRollsThePDAOffOnEveryScreen) {
	for (int screen = 0; screen < kuMenuHandler_PDA::PDA_NUM_AREAS; screen++) {
		SCOPED_TRACE(testing::Message() << "screen " << screen);
		Open();
		if (screen != 0) {
			ShowScreen(screen);
		}
		sysEvent_t escape = {};
		escape.type = SEV_KEY;
		escape.value = K_ESCAPE;
		escape.value2 = 1;
		EXPECT_TRUE(player.HandleGuiEvents(&escape));
		EXPECT_EQ(pda.NextScreen(), -1);
		pda.Update();
		for (int i = 0; i < 30 && player.objectiveSystemOpen; i++) {
			Step(1);
		}
		EXPECT_FALSE(player.objectiveSystemOpen);
		EXPECT_FALSE(player.HandleGuiEvents(&escape)) << "a shut PDA takes no keys";
	}
}

TEST_F(PdaTest, ASecondInitializeReplacesTheScreensAndTheirWidgets) {
	Open();
	pda.Initialize("pda", &sounds);
	player.objectiveSystemOpen = false;
	// one set of rows and tabs, wired to the new screens: a press on every row and tab reaches only live ones
	EXPECT_EQ(List()->NumChildren(), kuMenuHandler_PDA::MAX_PDA_ITEMS + 1);
	EXPECT_EQ(NavBar()->NumChildren(), 7);
	Open();
	for (kuMenuWidget* row : List()->GetChildren()) {
		row->ReceiveEvent(kuWidgetEvent(WIDGET_EVENT_FOCUS_ON, 0, nullptr, kuSWFParmList()));
	}
	ShowScreen(1);
	ShowScreen(3);
	pda.Update();
}

TEST_F(PdaTest, AnAudioLogPressPlaysStopsOrSwitchesAndAnIndexPastTheLogsDoesNothing) {
	Open();
	Act(WIDGET_ACTION_SELECT_ENTRY, 2);
	// the pressing row's list: its view offset is added to the row pressed
	kuMenuWidget_DynamicList audioList;
	audioList.SetNoAutoFree(true);
	kuMenuWidget_Button* rows[3];
	for (kuMenuWidget_Button*& row : rows) {
		row = new kuMenuWidget_Button();
		audioList.AddChild(row);
	}
	struct Case {
		int offset;
		int press;
		Strings sounds;
		const char* playing;  // null: none known
	} cases[] = {
	    {0, 0, {"stop 9", "stop 10", "play snd_log_b 9"}, "log_b"},
	    {0, 0, {"stop 9"}, "log_b"},
	    {0, 1, {"stop 9", "stop 10", "play snd_log_c 9"}, "log_c"},
	    {1, 1, {"stop 9", "stop 10", "play snd_log_d 9"}, "log_d"},
	    {1, 2, {}, "log_d"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(testing::Message() << "offset " << c.offset << " press " << c.press);
		audioList.SetViewOffset(c.offset);
		const int focus = audioList.GetFocusIndex();
		EXPECT_TRUE(Act(WIDGET_ACTION_PLAY_AUDIO_LOG, c.press, rows[c.press]));
		EXPECT_EQ(player.TakeSounds(), c.sounds);
		EXPECT_EQ(pda.PlayingAudio(), c.playing != nullptr ? Audio(c.playing) : nullptr);
		EXPECT_EQ(audioList.GetFocusIndex(), c.sounds.empty() ? focus : c.press);
	}
	// a stopped log is forgotten at the next poll
	Act(WIDGET_ACTION_PLAY_AUDIO_LOG, 0, rows[0]);
	Act(WIDGET_ACTION_PLAY_AUDIO_LOG, 0, rows[0]);
	EXPECT_NE(pda.PlayingAudio(), nullptr);
	pda.Update();
	EXPECT_EQ(pda.PlayingAudio(), nullptr);
	EXPECT_FALSE(pda.IsAudioLogPlaying());
	player.TakeSounds();
	// not on another screen, nor on a PDA without logs
	ShowScreen(3);
	EXPECT_TRUE(Act(WIDGET_ACTION_PLAY_AUDIO_LOG, 0, rows[0]));
	ShowScreen(0);
	Act(WIDGET_ACTION_SELECT_ENTRY, 0);
	EXPECT_TRUE(Act(WIDGET_ACTION_PLAY_AUDIO_LOG, 0, rows[0]));
	EXPECT_EQ(player.TakeSounds(), Strings{});
	EXPECT_FALSE(pda.PlayPDAAudioLog(5, 0));
	EXPECT_FALSE(pda.PlayPDAAudioLog(-1, 0));
	audioList.Cleanup();
}

TEST_F(PdaTest, ThePlayPromptFollowsTheChannelAtTheFirstFrameAfterTheLogFallsSilent) {
	cvarSystem->SetCVarInteger("in_useJoystick", 1);
	Open();
	Act(WIDGET_ACTION_SELECT_ENTRY, 1);
	// the user-data widget, which follows the selection, updates the screen in the movie
	pda.GetMenuScreen(0)->Update();
	kuMenuWidget_CommandBar::commandBarButton_t& play = Bar()->GetButton(kuMenuWidget_CommandBar::BUTTON_JOY1);
	EXPECT_EQ(std::string(play.label.c_str()), "#str_swf_play");
	ASSERT_TRUE(pda.PlayPDAAudioLog(1, 0));
	pda.Update();
	EXPECT_EQ(std::string(play.label.c_str()), "#str_swf_stop");
	EXPECT_TRUE(pda.IsAudioLogPlaying());
	// the sound ends by itself
	player.emitter.on[kuPlayer::SND_CHANNEL_PDA_AUDIO] = false;
	EXPECT_EQ(std::string(play.label.c_str()), "#str_swf_stop");
	pda.Update();
	EXPECT_EQ(std::string(play.label.c_str()), "#str_swf_play");
	EXPECT_EQ(play.action.GetType(), WIDGET_ACTION_PRESS_FOCUSED);
	// the player's own PDA has no play prompt
	Act(WIDGET_ACTION_SELECT_ENTRY, 0);
	pda.GetMenuScreen(0)->Update();
	EXPECT_EQ(play.action.GetType(), WIDGET_ACTION_NONE);
}

// ---- the inventory screen

class PdaInventoryTest : public PdaTest {
protected:
	void SetUp() override {
		PdaTest::SetUp();
		Open();
		ShowScreen(3);
		screen = Inventory();
		ASSERT_NE(screen, nullptr);
	}
	// The screen's own actions: its keys' handlers and its items hand them to it.
	bool Act(widgetAction_t type, int parm) {
		kuWidgetAction action;
		action.Set(type, parm);
		return screen->HandleAction(action, kuWidgetEvent(WIDGET_EVENT_PRESS, 0, nullptr, kuSWFParmList()), screen);
	}
	const kuMenuWidget_Carousel& Carousel() { return screen->Carousel(); }
	std::string Heading() { return Text("menuItems", "info", "details", "info", "heading", "txtVal"); }
	std::string Body() { return Text("menuItems", "info", "details", "info", "txtBody", nullptr); }
	const kuMaterial* Material(const char* name) { return declManager->FindMaterial(name, false); }
	kuMenuScreen_PDA_Inventory* screen = nullptr;
};

TEST_F(PdaInventoryTest, TheCarouselShowsTheVisibleWeaponsWithDefinitionsInSlotOrder) {
	// held and visible with a definition: fists, pistol, shotgun, no-icon; not the hidden, missing, unheld or
	// keyless ones
	EXPECT_EQ(std::vector<int>(screen->ImageSlots().begin(), screen->ImageSlots().end()),
	          (std::vector<int>{0, 1, 4, 5}));
	ASSERT_EQ(Carousel().GetTotalNumberOfOptions(), 4);
	EXPECT_EQ(Carousel().GetViewIndex(), 0);
	const kuMaterial* images[] = {Material("textures/pda/fists"), Material("textures/pda/pistol"),
	                              Material("textures/pda/shotgun"), nullptr};
	for (int slot = 0; slot < 4; slot++) {
		auto* item = dynamic_cast<kuMenuWidget_Button*>(&screen->Carousel().GetChildByIndex(slot));
		ASSERT_NE(item, nullptr);
		EXPECT_EQ(item->GetImage(), images[slot]) << slot;
	}
	EXPECT_EQ(Heading(), "Fists");
	EXPECT_EQ(Body(), "Bare hands");
	EXPECT_STREQ(screen->GetWeaponName(3), "weapon_missing");
	EXPECT_EQ(screen->GetWeaponName(6), nullptr) << "not held";
	EXPECT_FALSE(screen->IsVisibleWeapon(2));
	EXPECT_FALSE(screen->IsVisibleWeapon(7)) << "no visible key";
	// the pad picture is hidden on every update
	EXPECT_FALSE(Visible(Sprite("menuItems", "info", "dpad")));
}

TEST_F(PdaInventoryTest, StepsStopAtBothEndsAndAStepDuringAMoveCompletesItFirst) {
	struct Case {
		int start;
		int step;
		int current;
		int target;
		const char* heading;
	} cases[] = {
	    {0, -1, 0, 0, "Fists"},   {0, 1, 0, 1, "Pistol"},  {3, 1, 3, 3, "No Icon"},
	    {3, -1, 3, 2, "Shotgun"}, {1, 1, 1, 2, "Shotgun"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(testing::Message() << "at " << c.start << " by " << c.step);
		// shown again, the carousel is back at its first image
		ShowScreen(0);
		ShowScreen(3);
		for (int i = 0; i < c.start; i++) {
			Act(WIDGET_ACTION_SCROLL_HORIZONTAL, 1);
		}
		// the middle item finishes the move under way and starts none
		Act(WIDGET_ACTION_SELECT_ITEM, 0);
		ASSERT_EQ(Carousel().GetViewIndex(), c.start);
		ASSERT_EQ(Carousel().GetMoveToIndex(), c.start);
		Act(WIDGET_ACTION_SCROLL_HORIZONTAL, c.step);
		EXPECT_EQ(Carousel().GetViewIndex(), c.current);
		EXPECT_EQ(Carousel().GetMoveToIndex(), c.target);
		EXPECT_EQ(Heading(), c.heading);
	}
	// a step while one is still under way lands that one at once, then moves on
	ShowScreen(0);
	ShowScreen(3);
	Act(WIDGET_ACTION_SCROLL_HORIZONTAL, 1);
	ASSERT_EQ(Carousel().GetViewIndex(), 0);
	Act(WIDGET_ACTION_SCROLL_HORIZONTAL, 1);
	EXPECT_EQ(Carousel().GetViewIndex(), 1);
	EXPECT_EQ(Carousel().GetMoveToIndex(), 2);
}

TEST_F(PdaInventoryTest, ItemPressesMoveToThatItemAndTheMiddleOneDoesNothing) {
	struct Case {
		int press;
		int target;
	} cases[] = {{2, 2}, {0, 2}, {5, 1}, {1, 2}, {8, 0}};
	for (const Case& c : cases) {
		Act(WIDGET_ACTION_SELECT_ITEM, c.press);
		EXPECT_EQ(Carousel().GetMoveToIndex(), c.target) << "press " << c.press;
	}
	EXPECT_EQ(Heading(), "Fists");
	// the movie's step callback lands the move
	Step(6);
	EXPECT_EQ(Carousel().GetViewIndex(), Carousel().GetMoveToIndex());
}

TEST_F(PdaInventoryTest, ThePromptsShowTheirLabelsOnlyWithTheGamePad) {
	for (int joystick : {0, 1}) {
		cvarSystem->SetCVarInteger("in_useJoystick", joystick);
		screen->Update();
		kuMenuWidget_CommandBar* bar = Bar();
		const struct {
			kuMenuWidget_CommandBar::buttonId_t slot;
			const char* label;
			widgetAction_t action;
		} want[] = {
		    {kuMenuWidget_CommandBar::BUTTON_JOY1, "", WIDGET_ACTION_NONE},
		    {kuMenuWidget_CommandBar::BUTTON_JOY2, joystick != 0 ? "#str_01345" : "", WIDGET_ACTION_GO_BACK},
		    {kuMenuWidget_CommandBar::BUTTON_JOY3, "#str_SWF_EQUIP", WIDGET_ACTION_SECONDARY},
		    {kuMenuWidget_CommandBar::BUTTON_JOY4, "", WIDGET_ACTION_NONE},
		    {kuMenuWidget_CommandBar::BUTTON_TAB, "", WIDGET_ACTION_GO_BACK},
		};
		for (const auto& w : want) {
			EXPECT_STREQ(bar->GetButton(w.slot).label.c_str(), w.label) << "pad " << joystick << " slot " << w.slot;
			EXPECT_EQ(bar->GetButton(w.slot).action.GetType(), w.action) << "pad " << joystick << " slot " << w.slot;
		}
	}
}

// The weapon after one whose definition is missing: the one shown is the one equipped.
TEST_F(PdaInventoryTest, EquipRequestsTheShownWeaponsSlotAndClosesThePDA) {
	Act(WIDGET_ACTION_SELECT_ITEM, 2);
	Act(WIDGET_ACTION_SECONDARY, 0);
	EXPECT_EQ(player.requestedWeapon, -1) << "not while the move is under way";
	EXPECT_TRUE(player.objectiveSystemOpen);
	Step(6);
	ASSERT_EQ(Carousel().GetViewIndex(), 2);
	EXPECT_EQ(Heading(), "Shotgun");
	Act(WIDGET_ACTION_SECONDARY, 0);
	EXPECT_EQ(player.requestedWeapon, 4);
	EXPECT_FALSE(player.objectiveSystemOpen);
	EXPECT_FALSE(pda.IsActive());
}

TEST_F(PdaInventoryTest, WithoutVisibleWeaponsStepsDoNothingAndEquipOnlyCloses) {
	player.inventory.weaponMask = 1 << 2;  // the hidden one alone
	ShowScreen(0);
	ShowScreen(3);
	EXPECT_EQ(Carousel().GetTotalNumberOfOptions(), 0);
	Act(WIDGET_ACTION_SCROLL_HORIZONTAL, 1);
	EXPECT_EQ(Carousel().GetMoveToIndex(), 0);
	EXPECT_EQ(Heading(), "Fists") << "the info box keeps its texts";
	Act(WIDGET_ACTION_SECONDARY, 0);
	EXPECT_EQ(player.requestedWeapon, -1);
	EXPECT_FALSE(player.objectiveSystemOpen);
}

}  // namespace
