// The PDA on the shipped "pda" movie, a frame at a time: opening only once the
// movie has called "activateMenus", tabs with their transitions and sounds,
// the close path through "closePDA", audio logs on the player's channel and
// the inventory's weapon carousel.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/console/KeyInput.h"
#include "framework/decls/DeclEntityDef.h"
#include "framework/decls/DeclPDA.h"
#include "framework/decls/tests/DeclTestFixture.h"
#include "game/Game_local.h"
#include "game/Player.h"
#include "game/menus/MenuHandler_PDA.h"
#include "game/menus/MenuScreen_PDA_Inventory.h"
#include "game/menus/MenuScreen_PDA_UserEmails.h"
#include "game/menus/tests/MenuTestSupport.h"
#include "kulib/CVar.h"
#include "renderer/Font.h"
#include "renderer/images/Image.h"
#include "sound/SoundShader.h"
#include "swf/SWF.h"
#include "swf/SWFScriptObject.h"
#include "swf/SWFSpriteInstance.h"
#include "swf/SWFTextInstance.h"
#include "swf/tests/SWFTestHelpers.h"
#include "sys/Sys.h"

extern kuCVar swf_timescale;
extern kuCVar g_useOldPDAStrings;

namespace {

// An emitter that only knows which channels play; the test silences one as a sound would end.
class ChannelEmitter : public kuSoundEmitter {
public:
	bool on[32] = {};
	void Free(bool) override {}
	void UpdateEmitter(const kuVec3&, int, const soundShaderParms_t*) override {}
	int StartSound(const kuSoundShader*, const int channel, float, int, bool) override {
		on[channel] = true;
		return 0;
	}
	void ModifySound(const int, const soundShaderParms_t*) override {}
	void StopSound(const int channel) override { on[channel] = false; }
	void FadeSound(const int, float, float) override {}
	bool CurrentlyPlaying(const int channel) const override { return on[channel]; }
	float CurrentAmplitude() override { return 0.0f; }
	int Index() const override { return 1; }
	void Reset() override {}
};

// A player whose sound starts and stops are recorded as "play <shader> <channel>" and "stop <channel>".
class PdaPlayer : public kuPlayer {
public:
	std::vector<std::string> sounds;
	ChannelEmitter emitter;
	bool StartSoundShader(const kuSoundShader* shader, int channel, int, bool, int*) override {
		sounds.push_back(std::string("play ") + (shader != nullptr ? shader->GetName() : "none") + " " +
		                 std::to_string(channel));
		emitter.on[channel] = true;
		return true;
	}
	void StopSound(int channel, bool) override {
		sounds.push_back("stop " + std::to_string(channel));
		emitter.on[channel] = false;
	}
	std::vector<std::string> TakeSounds() {
		std::vector<std::string> out;
		out.swap(sounds);
		return out;
	}
};

class TestPda : public kuMenuHandler_PDA {
public:
	kuPlayer* local = nullptr;
	kuPlayer* LocalPlayer() const override { return local; }
};

// The game files of tools/make_pda_movie.py's fixtures: PDAs, weapons and the player, sounds, icons.
const char* const fixtureFiles[] = {
    "newpdas/pda_test.pda",       "def/pda_test.def",        "sound/pda_test.sndshd",
    "sound/pda/tone.wav",         "materials/pda_test.mtr",  "textures/pda/fists.tga",
    "textures/pda/fists_pda.tga", "textures/pda/pistol.tga", "textures/pda/shotgun.tga"};

const char* const menuSoundNames[] = {"gui/list_scroll",   "gui/btn_PDA_advance", "gui/btn_PDA_back",
                                      "gui/pda_next_tab",  "gui/pda_prev_tab",    "gui/btn_set_focus",
                                      "gui/btn_roll_over", "gui/btn_roll_out"};

class PdaTest : public DeclTest {
protected:
	void SetUp() override {
		DeclTest::SetUp();
		for (const char* name : fixtureFiles) {
			const bytes_t bytes = ReadHostFile(std::string("game/menus/tests/data/pda/") + name);
			ASSERT_FALSE(bytes.empty()) << name << " is written by tools/make_pda_movie.py";
			Put(name, std::string(bytes.begin(), bytes.end()));
		}
		oldPdaStrings = g_useOldPDAStrings.GetBool();
		g_useOldPDAStrings.SetBool(true);
		Start();
		globalImages->Init();
		Put("newfonts/Arial_Narrow/48.dat", FixedAdvanceFont());
		const bytes_t movie = ReadHostFile("base/swf/pda.swf");
		ASSERT_FALSE(movie.empty()) << "base/swf/pda.swf is made by the build";
		PutGameFile("swf/pda.swf", movie);

		// the movie's timeline runs on the wall clock: held still, it moves only where a test steps it
		timescale = swf_timescale.GetFloat();
		swf_timescale.SetFloat(0.0f);
		joystick = cvarSystem->GetCVarInteger("in_useJoystick");
		newFrame = gameLocal.newFrame;
		gameLocal.newFrame = true;
		player.entityNumber = 0;
		gameLocal.entities[0] = &player;
		gameLocal.spawnIds[0] = 1;
		player.name = "player1";
		player.refSound.referenceSound = &player.emitter;
		delete player.pdaMenu;
		player.pdaMenu = &pda;
		// the fixture player's slots; a slot is held when its definition is among its "weapon" list
		const kuDeclEntityDef* def = gameLocal.FindEntityDef("player_pdatest", false);
		ASSERT_NE(def, nullptr);
		player.spawnArgs = def->dict;
		const std::string held = std::string(",") + player.spawnArgs.GetString("weapon") + ",";
		for (int i = 0; i < kuInventory::MAX_WEAPONS; i++) {
			const std::string name = player.spawnArgs.GetString(va("def_weapon%d", i));
			if (!name.empty() && held.find("," + name + ",") != std::string::npos) {
				player.inventory.weaponMask |= 1 << i;
			}
		}
		for (const char* name : {"pda_own", "pda_one", "pda_many"}) {
			player.inventory.pdas.Append(Pda(name));
		}
		pda.local = &player;
		pda.Initialize("pda", &sounds);
	}
	void TearDown() override {
		player.pdaMenu = nullptr;
		player.refSound.referenceSound = nullptr;
		pda.Cleanup();
		gameLocal.entities[0] = nullptr;
		gameLocal.spawnIds[0] = -1;
		gameLocal.newFrame = newFrame;
		cvarSystem->SetCVarInteger("in_useJoystick", joystick);
		swf_timescale.SetFloat(timescale);
		g_useOldPDAStrings.SetBool(oldPdaStrings);
		R_ResetFonts();
		globalImages->Shutdown();
		DeclTest::TearDown();
	}

	static const kuDeclPDA* Pda(const char* name) {
		return static_cast<const kuDeclPDA*>(declManager->FindType(DECL_PDA, name, false));
	}
	static const kuDeclAudio* Audio(const char* name) {
		return static_cast<const kuDeclAudio*>(declManager->FindType(DECL_AUDIO, name, false));
	}
	// The movie's own timeline, frames at a time.
	void Step(int frames) {
		kuSWFSpriteInstance* root = pda.GetGUI()->GetMainSpriteInstance();
		for (int i = 0; i < frames; i++) {
			root->Run();
			root->RunActions();
		}
	}
	// Steps until the movie has handed over to the menus; false when it never does.
	bool StepUntilTriggered() {
		for (int i = 0; i < 30; i++) {
			if (pda.NextScreen() != -1) {
				return true;
			}
			Step(1);
		}
		return pda.NextScreen() != -1;
	}
	// The player opens the PDA and the movie's opening plays; the first update shows the user-data screen.
	void Open() {
		player.TogglePDA();
		ASSERT_TRUE(player.objectiveSystemOpen);
		ASSERT_TRUE(StepUntilTriggered()) << "the movie never called activateMenus";
		pda.Update();
		ASSERT_EQ(pda.ActiveScreen(), 0);
	}
	// A widget action of the type with one parameter, as a widget raising it on an event would hand it up.
	bool Act(widgetAction_t type, int parm, kuMenuWidget* widget = nullptr, widgetEvent_t event = WIDGET_EVENT_PRESS,
	         int arg = 0) {
		kuWidgetAction action;
		action.Set(type, parm);
		return pda.HandleAction(action, kuWidgetEvent(event, arg, nullptr, kuSWFParmList()), widget);
	}
	void ShowScreen(int screen) {
		Act(WIDGET_ACTION_SELECT_TAB, screen);
		pda.Update();
		ASSERT_EQ(pda.ActiveScreen(), screen);
	}
	kuSWFSpriteInstance* Sprite(const char* a, const char* b = nullptr, const char* c = nullptr) {
		return pda.GetGUI()->GetRootObject().GetNestedSprite(a, b, c);
	}
	static bool Visible(const kuSWFSpriteInstance* s) { return s != nullptr && s->IsVisible(); }
	std::string Text(const char* a, const char* b, const char* c, const char* d, const char* e, const char* f) {
		kuSWFTextInstance* t = pda.GetGUI()->GetRootObject().GetNestedText(a, b, c, d, e, f);
		return t != nullptr ? t->GetText().c_str() : "<none>";
	}
	kuMenuWidget_NavBar* NavBar() {
		return dynamic_cast<kuMenuWidget_NavBar*>(pda.GetChildFromIndex(kuMenuHandler_PDA::PDA_CHILD_NAV_BAR));
	}
	kuMenuWidget_DynamicList* List() {
		return dynamic_cast<kuMenuWidget_DynamicList*>(pda.GetChildFromIndex(kuMenuHandler_PDA::PDA_CHILD_LIST));
	}
	kuMenuWidget_CommandBar* Bar() {
		return dynamic_cast<kuMenuWidget_CommandBar*>(pda.GetChildFromIndex(kuMenuHandler_PDA::PDA_CHILD_COMMAND_BAR));
	}
	kuMenuScreen_PDA_Inventory* Inventory() {
		return dynamic_cast<kuMenuScreen_PDA_Inventory*>(pda.GetMenuScreen(kuMenuHandler_PDA::PDA_AREA_INVENTORY));
	}
	std::vector<std::string> TakeMovieSounds() {
		std::vector<std::string> out;
		out.swap(sounds.played);
		return out;
	}

	float timescale = 1.0f;
	int joystick = 0;
	bool newFrame = false;
	bool oldPdaStrings = false;
	menutest::RecordingSoundWorld sounds;
	TestPda pda;
	PdaPlayer player;
};

using Strings = std::vector<std::string>;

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
