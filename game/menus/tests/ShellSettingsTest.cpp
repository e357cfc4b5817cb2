// The settings hub, the controls screen and the key bindings screen on the
// shipped shell movies (tools/make_ui_data.py): their rows, the mouse
// settings' round trip through the console variables, and rebinding a key.

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "framework/CommonDialog.h"
#include "framework/PlayerProfile.h"
#include "framework/console/CVarSystem.h"
#include "framework/console/CmdSystem.h"
#include "framework/console/KeyInput.h"
#include "framework/decls/tests/DeclTestFixture.h"
#include "framework/files/File.h"
#include "framework/tests/RecordingRenderSystem.h"
#include "game/menus/MenuHandler_Shell.h"
#include "game/menus/MenuScreens_Shell.h"
#include "game/menus/MenuWidget_Button.h"
#include "game/menus/MenuWidget_DynamicList.h"
#include "game/menus/tests/MenuTestSupport.h"
#include "game/tests/support/NetLobby.h"
#include "kulib/CVar.h"
#include "kulib/LangDict.h"
#include "renderer/Font.h"
#include "renderer/images/Image.h"
#include "swf/SWF.h"
#include "swf/SWFScriptObject.h"
#include "swf/SWFSpriteInstance.h"
#include "swf/SWFTextInstance.h"
#include "swf/tests/SWFTestHelpers.h"
#include "sys/Session.h"
#include "sys/Sys.h"

// Drives the real shell menu handler through the shipped "shell" and "pause" movies, with fakes
// standing in for the clock, sound, session and stereo support. A test opens the shell, brings a
// screen up with Show, sends it widget actions or raw key events, then reads back the requested
// next screen, the list rows, the console variables and the key bindings. Those last two are
// global, as are the session, the dialog pointer and the archive flag, so the fixture sets them up
// before a test and takes them down after it. Edits wait in a screen's data source until another
// screen is shown, which is why many checks come in pairs around a Show call.
extern kuCVar swf_timescale;

using strings_t = std::vector<std::string>;
using controls_t = kuMenuScreen_Shell_Controls::kuMenuDataSource_ControlSettings;
using gamepad_t = kuMenuScreen_Shell_Gamepad::kuMenuDataSource_GamepadSettings;

namespace {

// Both clocks return the same fixed value, so time stands still while a test runs. DialogActive
// answers false even when a question is queued, and the tests rely on this to send keys to the
// shell while a dialog is up.
class TestShell : public kuMenuHandler_Shell {
public:
	int now = 1000;
	int Milliseconds() const override { return now; }
	int Next() const { return nextScreen; }
	// The value -1 stands for no request. Clearing it lets a later Next() tell a fresh request
	// from one left over by an earlier action.
	void ForgetNext() { nextScreen = -1; }

protected:
	int SystemMilliseconds() const override { return now; }
	bool DialogActive() const override { return false; }
};

// A session whose master local user's profile the test gives.
class ProfileSession : public kuNet::Session {
public:
	// Null means that no profile is available, which is the state in every fixture except
	// ShellPadTest.
	kuPlayerProfile* master = nullptr;
	kuPlayerProfile* GetProfileFromMasterLocalUser() override { return master; }
};

// Lets a test switch stereo support on and off without a real renderer.
class StereoRenderSystem : public kuRecordingRenderSystem {
public:
	bool stereo = false;
	bool IsStereoScopicRenderingSupported() const override { return stereo; }
};

class ShellSettingsTest : public DeclTest {
protected:
	void SetUp() override {
		DeclTest::SetUp();
		Start();
		globalImages->Init();
		Put("newfonts/Arial_Narrow/48.dat", FixedAdvanceFont());
		for (const char* name : {"shell", "pause"}) {
			const bytes_t movie = ReadHostFile(std::string("base/swf/") + name + ".swf");
			ASSERT_FALSE(movie.empty()) << "base/swf/" << name << ".swf is made by the build";
			PutGameFile(std::string("swf/") + name + ".swf", movie);
		}
		// The global session is swapped for the fixture's own and put back in TearDown, because
		// the fixture object dies with the test and the global pointer would otherwise dangle.
		oldSession = session;
		session = &net;
		timescale = swf_timescale.GetFloat();
		swf_timescale.SetFloat(0.0f);
		cvarSystem->SetCVarInteger("dialog_saveClearLevel", 1000);
		dialog.Init();
		testCommon.dialog = &dialog;
		kuKeyInput::Init();
	}
	void TearDown() override {
		// The shell goes first, while the sound world, the dialog, the session and the images it
		// was opened with still exist. The globals are then undone, and the base fixture is torn
		// down last because SetUp started it first.
		shell.Cleanup();
		kuKeyInput::Shutdown();
		// The shared pointer is dropped before the dialog behind it shuts down, so nothing can
		// reach the dialog through testCommon afterwards.
		testCommon.dialog = nullptr;
		dialog.Shutdown();
		dialog.ClearDialogs(true);
		kuLocalization::ClearDictionary();
		session = oldSession;
		swf_timescale.SetFloat(timescale);
		R_ResetFonts();
		globalImages->Shutdown();
		DeclTest::TearDown();
	}
	// The in-game flag is set before Initialize and has to agree with the movie: "pause" for the
	// in-game shell, "shell" for the main menu. A failed ASSERT leaves just this helper, not the
	// calling test.
	void Open(bool inGame) {
		shell.SetInGame(inGame);
		shell.Initialize(inGame ? "pause" : "shell", &sounds);
		ASSERT_TRUE(shell.GetGUI()->IsLoaded());
		shell.ActivateMenu(true);
	}
	// Shows the screen through the shell, as a press that opens it would.
	void Show(int screen) {
		// SetNextScreen merely records the request; the switch happens in Update, which hides the
		// old screen and so lets it commit its changes. Once the switch is confirmed the request
		// is forgotten, so Next() reads -1 until something asks for another screen.
		shell.SetNextScreen(screen, MENU_TRANSITION_SIMPLE);
		shell.Update();
		ASSERT_EQ(shell.ActiveScreen(), screen);
		shell.ForgetNext();
	}
	// INT_MIN marks an action sent without a parameter. A plain -1 could not serve, since the hub
	// test sends -1 as a real command. The widget argument is null, so actions that need the
	// widget they came from must call HandleAction directly.
	bool Act(kuMenuScreen* screen, widgetAction_t type, int parm = INT_MIN) {
		kuWidgetAction action;
		if (parm == INT_MIN) {
			action.Set(type);
		} else {
			action.Set(type, parm);
		}
		return screen->HandleAction(action, kuWidgetEvent(), nullptr);
	}
	// A value2 of 1 makes this a press, and no release follows. The result tells whether the shell
	// consumed the event.
	bool KeyDown(int key) {
		sysEvent_t event = {};
		event.type = SEV_KEY;
		event.value = key;
		event.value2 = 1;
		return shell.HandleGuiEvent(&event);
	}
	// Joins the names of the queued messages that are not already marked as cleared. Comparing the
	// result with a single name therefore also proves that exactly one question is open, and ""
	// proves that none is.
	std::string Queue() {
		std::string out;
		for (int i = 0; i < dialog.NumQueued(); i++) {
			if (!dialog.Queued(i).clear) {
				out += std::string(out.empty() ? "" : " ") + DialogMsgName(dialog.Queued(i).msg);
			}
		}
		return out;
	}
	static void UnbindAll() {
		// An empty string is how an unbound key reads back, so after this loop GetBinding gives ""
		// for every key below K_LAST_KEY.
		for (int key = 0; key < K_LAST_KEY; key++) {
			kuKeyInput::SetBinding(key, "");
		}
	}
	// Key names as a language file gives them.
	static void LoadKeyNames() {
		const char text[] =
		    "{\n\"#str_07062\" \"Joy1\"\n\"#str_07070\" \"JOY9\"\n\"#str_07054\" \"Mouse1\"\n"
		    "\"#str_07055\" \"MOUSE2\"\n\"#str_07040\" \"f5\"\n}\n";
		// The length passed is sizeof(text) - 1, which leaves out the string's terminating zero so
		// that it is not parsed as part of the dictionary.
		ASSERT_TRUE(kuLocalization::LoadDictionary(reinterpret_cast<const byte*>(text), sizeof(text) - 1,
		                                           "strings/english_keys.lang"));
	}
	// The modified flags are shared by the whole variable system and pile up until cleared. A test
	// must call ClearArchive just before the step it wants to observe, or an earlier SetCVar could
	// account for the mark.
	bool ArchiveMarked() const { return (cvarSystem->GetModifiedFlags() & CVAR_ARCHIVE) != 0; }
	void ClearArchive() { cvarSystem->ClearModifiedFlags(CVAR_ARCHIVE); }

	TestShell shell;
	menutest::RecordingSoundWorld sounds;
	ProfileSession net;
	kuSession* oldSession = nullptr;
	kuCommonDialog dialog;
	float timescale = 1.0f;
};

// ---- the hub

TEST_F(ShellSettingsTest, TheHubListsTheStereoRowOnlyWhenTheRendererSupportsIt) {
	Open(false);
	kuRenderSystem* const real = renderSystem;
	StereoRenderSystem fake;
	for (bool stereo : {false, true}) {
		SCOPED_TRACE(stereo);
		fake.stereo = stereo;
		// The fake is installed just for Initialize, where the hub decides which rows to list. The
		// real renderer is back before the first ASSERT, so an early return cannot leave the
		// global pointing at a local object.
		renderSystem = &fake;
		kuMenuScreen_Shell_Settings hub;
		hub.Initialize(&shell);
		renderSystem = real;
		kuMenuWidget_DynamicList* const list = hub.GetOptions();
		ASSERT_EQ(list->NumRows(), stereo ? 4 : 3);
		EXPECT_STREQ(list->GetRow(2)[0].c_str(), "#str_04160");
		// The list has eight buttons however many rows are filled. Buttons past the last row must
		// have an empty description: without stereo that is indexes 3 to 7, with it 4 to 7.
		ASSERT_EQ(list->NumChildren(), 8);
		const strings_t help = {"#str_02166", "#str_02168", "#str_02170", stereo ? "#str_swf_customize_3d" : "",
		                        "",           "",           "",           ""};
		for (int i = 0; i < 8; i++) {
			EXPECT_EQ(dynamic_cast<kuMenuWidget_Button&>(list->GetChildByIndex(i)).GetDescription().c_str(), help[i])
			    << i;
		}
	}
}

TEST_F(ShellSettingsTest, TheHubOpensEachAreaAndGoesBackToSlotOneInBothShells) {
	for (bool inGame : {false, true}) {
		SCOPED_TRACE(inGame);
		// Drops the shell of the previous pass so that the second pass can load the pause movie in
		// place of the main menu's.
		shell.Cleanup();
		Open(inGame);
		Show(SHELL_SCREEN_SETTINGS);
		kuMenuScreen_Shell_Settings* const hub =
		    dynamic_cast<kuMenuScreen_Shell_Settings*>(shell.GetMenuScreen(SHELL_SCREEN_SETTINGS));
		ASSERT_NE(hub, nullptr);
		EXPECT_STREQ(hub->GetBackButton()->GetLabel().c_str(), inGame ? "#str_swf_pause_menu" : "#str_02305");
		// Rows 4 and -1 open nothing, yet the action still counts as handled and the focus still
		// moves to the given index. Handling a command and having a screen for it are separate
		// matters.
		const struct {
			int row, next, focus;
		} cases[] = {{0, SHELL_SCREEN_CONTROLS, 0},
		             {1, SHELL_SCREEN_GAME_OPTIONS, 1},
		             {2, SHELL_SCREEN_SYSTEM_OPTIONS, 2},
		             {3, SHELL_SCREEN_STEREOSCOPICS, 3},
		             {4, -1, 4},
		             {-1, -1, -1}};
		for (const auto& c : cases) {
			SCOPED_TRACE(c.row);
			shell.ForgetNext();
			EXPECT_TRUE(Act(hub, WIDGET_ACTION_COMMAND, c.row));
			EXPECT_EQ(shell.Next(), c.next);
			EXPECT_EQ(hub->GetOptions()->GetFocusIndex(), c.focus);
		}
		EXPECT_TRUE(Act(hub, WIDGET_ACTION_GO_BACK));
		EXPECT_EQ(shell.Next(), SHELL_SCREEN_ROOT);
		// another screen's actions are not the hub's
		Show(SHELL_SCREEN_CONTROLS);
		// The hub object still exists but is no longer the active screen, so it must refuse the
		// action and request nothing.
		EXPECT_FALSE(Act(hub, WIDGET_ACTION_COMMAND, 0));
		EXPECT_EQ(shell.Next(), -1);
	}
}

TEST_F(ShellSettingsTest, TheHubHeadingShowsOnTheShippedMovie) {
	Open(false);
	Show(SHELL_SCREEN_SETTINGS);
	kuMenuScreen* const hub = shell.GetMenuScreen(SHELL_SCREEN_SETTINGS);
	hub->Update();
	kuSWFTextInstance* const heading =
	    shell.GetGUI()->GetRootObject().GetNestedText("menuSettings", "info", "txtHeading");
	ASSERT_NE(heading, nullptr);
	EXPECT_STREQ(heading->text.c_str(), "#str_swf_settings");
}

// ---- the controls screen and its data source

TEST_F(ShellSettingsTest, TheMouseSpeedMapsToTheSliderAndBackInSinglePrecision) {
	// speed -> slider, as (speed - 0.25) / 3.75 * 100 in double, stored as float
	const struct {
		float speed, percent;
	} load[] = {{0.25f, 0.0f}, {4.0f, 100.0f}, {1.0f, 20.0f}, {2.125f, 50.0f}, {0.3f, 1.3333334f}};
	for (const auto& c : load) {
		SCOPED_TRACE(c.speed);
		EXPECT_FLOAT_EQ(controls_t::SpeedToPercent(c.speed), c.percent);
	}
	// The inverse is percent / 100 * 3.75 + 0.25, so 21 gives 0.7875 + 0.25 = 1.0375.
	const struct {
		float percent, speed;
	} commit[] = {{0.0f, 0.25f}, {100.0f, 4.0f}, {50.0f, 2.125f}, {21.0f, 1.0375f}};
	for (const auto& c : commit) {
		SCOPED_TRACE(c.percent);
		EXPECT_FLOAT_EQ(controls_t::PercentToSpeed(c.percent), c.speed);
	}
}

TEST_F(ShellSettingsTest, TheControlsCommitOnLeavingOnlyWithAChange) {
	Open(false);
	// The variables are set before the screen is shown because its fields are loaded at that
	// moment. A speed of 4.0 puts the slider at its upper end, 100.
	cvarSystem->SetCVarFloat("in_mouseSpeed", 4.0f);
	cvarSystem->SetCVarBool("in_mouseInvertLook", false);
	cvarSystem->SetCVarBool("in_useJoystick", false);
	Show(SHELL_SCREEN_CONTROLS);
	kuMenuScreen_Shell_Controls* const controls =
	    dynamic_cast<kuMenuScreen_Shell_Controls*>(shell.GetMenuScreen(SHELL_SCREEN_CONTROLS));
	ASSERT_NE(controls, nullptr);
	controls_t& data = controls->GetSettingsData();
	EXPECT_FLOAT_EQ(data.GetField(controls_t::CONTROLS_FIELD_MOUSE_SENS).ToFloat(), 100.0f);

	// leaving unchanged writes nothing
	ClearArchive();
	Show(SHELL_SCREEN_SETTINGS);
	EXPECT_FALSE(ArchiveMarked());

	// the slider stays in its span, and pressing the toggles flips them
	Show(SHELL_SCREEN_CONTROLS);
	// Command 4 steps the slider up. At 100 the step is clamped away, and since the value equals
	// the loaded one the data does not count as changed.
	EXPECT_TRUE(Act(controls, WIDGET_ACTION_COMMAND, 4));
	EXPECT_FLOAT_EQ(data.GetField(controls_t::CONTROLS_FIELD_MOUSE_SENS).ToFloat(), 100.0f);
	EXPECT_FALSE(data.IsDataChanged());
	// A step of -1 takes one percent off, so 60 steps lead from 100 to 40. The next 50 would reach
	// -10 and must stop at 0.
	for (int i = 0; i < 60; i++) {
		data.AdjustField(controls_t::CONTROLS_FIELD_MOUSE_SENS, -1);
	}
	EXPECT_FLOAT_EQ(data.GetField(controls_t::CONTROLS_FIELD_MOUSE_SENS).ToFloat(), 40.0f);
	for (int i = 0; i < 50; i++) {
		data.AdjustField(controls_t::CONTROLS_FIELD_MOUSE_SENS, -1);
	}
	EXPECT_FLOAT_EQ(data.GetField(controls_t::CONTROLS_FIELD_MOUSE_SENS).ToFloat(), 0.0f);
	// Raises the slider from 0 to 50, which the commit below turns into a speed of 50 / 100 * 3.75
	// + 0.25 = 2.125.
	data.AdjustField(controls_t::CONTROLS_FIELD_MOUSE_SENS, 50);
	EXPECT_TRUE(Act(controls, WIDGET_ACTION_COMMAND, 2));
	EXPECT_TRUE(Act(controls, WIDGET_ACTION_COMMAND, 3));
	EXPECT_EQ(controls->GetOptions()->GetFocusIndex(), 3);
	data.AdjustField(7, 1);  // no such field
	EXPECT_TRUE(data.IsDataChanged());
	// nothing reaches the variables before the screen is left
	EXPECT_FLOAT_EQ(cvarSystem->GetCVarFloat("in_mouseSpeed"), 4.0f);
	// Clears the mark so that the ArchiveMarked check further down can be explained by the commit
	// alone.
	ClearArchive();

	// opening the key bindings hides the screen and so commits first
	EXPECT_TRUE(Act(controls, WIDGET_ACTION_COMMAND, 0));
	EXPECT_EQ(shell.Next(), SHELL_SCREEN_BINDINGS);
	Show(SHELL_SCREEN_BINDINGS);
	EXPECT_FLOAT_EQ(cvarSystem->GetCVarFloat("in_mouseSpeed"), 2.125f);
	EXPECT_TRUE(cvarSystem->GetCVarBool("in_useJoystick"));
	EXPECT_TRUE(cvarSystem->GetCVarBool("in_mouseInvertLook"));
	EXPECT_TRUE(ArchiveMarked());
	EXPECT_FALSE(data.IsDataChanged());

	// shown again, the fields are loaded afresh
	cvarSystem->SetCVarBool("in_useJoystick", false);
	Show(SHELL_SCREEN_CONTROLS);
	EXPECT_FALSE(data.GetField(controls_t::CONTROLS_FIELD_GAMEPAD_ENABLED).ToBool());
	EXPECT_TRUE(data.GetField(controls_t::CONTROLS_FIELD_INVERT_MOUSE).ToBool());
	const struct { int command, next; } opens[] = {{1, SHELL_SCREEN_GAMEPAD}, {5, -1}};
	for (const auto& c : opens) {
		shell.ForgetNext();
		EXPECT_TRUE(Act(controls, WIDGET_ACTION_COMMAND, c.command));
		EXPECT_EQ(shell.Next(), c.next);
	}
	EXPECT_TRUE(Act(controls, WIDGET_ACTION_GO_BACK));
	EXPECT_EQ(shell.Next(), SHELL_SCREEN_SETTINGS);
}

// ---- the key bindings

TEST_F(ShellSettingsTest, ARowShowsPadButtonsFirstThenKeysAndMouseButtons) {
	// Stick directions are left out even when bound, and pad buttons appear only while
	// in_useJoystick is on. The order does not follow the binding calls: the fourth case binds the
	// trigger before JOY9 and MOUSE1 before A, yet the text reverses both pairs.
	const struct {
		std::vector<int> keys;
		bool pad;
		const char* text;
	} cases[] = {
	    {{K_JOY1, K_JOY_DPAD_UP, K_JOY_STICK1_UP, K_W}, true, "<JOY1>, DPAD_UP, W"},
	    {{K_JOY1, K_JOY_DPAD_UP, K_JOY_STICK1_UP, K_W}, false, "W"},
	    {{K_JOY_STICK1_UP, K_JOY_STICK2_LEFT}, true, ""},
	    {{K_JOY_TRIGGER2, K_JOY9, K_MOUSE1, K_A}, true, "JOY9, <JOY_TRIGGER2>, A, MOUSE1"},
	    {{K_MOUSE2}, true, "MOUSE2"},
	    {{}, true, ""},
	};
	LoadKeyNames();
	for (const auto& c : cases) {
		SCOPED_TRACE(c.text);
		UnbindAll();
		for (int key : c.keys) {
			kuKeyInput::SetBinding(key, "_forward");
		}
		// A key bound to another command, which must not turn up in the text for "_forward".
		kuKeyInput::SetBinding(K_S, "_back");
		cvarSystem->SetCVarBool("in_useJoystick", c.pad);
		EXPECT_STREQ(kuMenuScreen_Shell_Bindings::BindingText("_forward").c_str(), c.text);
	}
	cvarSystem->SetCVarBool("in_useJoystick", false);
	// every row: headings have an empty second column, commands their keys
	UnbindAll();
	// The dictionary spells this key "f5", so finding "F5" in row 32 below also shows that key
	// names are put in upper case.
	kuKeyInput::SetBinding(K_F5, "savegame quick");
	kuList<kuList<kuStr>> rows;
	kuMenuScreen_Shell_Bindings::BuildRows(rows);
	ASSERT_EQ(rows.Num(), 37);
	for (int i = 0; i < rows.Num(); i++) {
		// A table entry with an empty command is a heading. The fixed row numbers 0, 10, 19 and 31
		// are relied on by the scrolling and press tests, so a change to the table means going
		// through those too.
		const bool heading = kuMenuScreen_Shell_Bindings::keyboardBinds[i].bind[0] == '\0';
		EXPECT_EQ(heading, i == 0 || i == 10 || i == 19 || i == 31) << i;
		EXPECT_STREQ(rows[i][0].c_str(), kuMenuScreen_Shell_Bindings::keyboardBinds[i].display);
		EXPECT_STREQ(rows[i][1].c_str(), i == 32 ? "F5" : "") << i;
	}
}

class ShellBindingsTest : public ShellSettingsTest {
protected:
	void SetUp() override {
		ShellSettingsTest::SetUp();
		Open(false);
		// The keys are bound before the screen is shown, so its rows already contain them: W on
		// row 1 and Q on the command "_back". Later tests count on Q belonging to a different
		// command than row 1.
		kuKeyInput::SetBinding(K_W, "_forward");
		kuKeyInput::SetBinding(K_Q, "_back");
		Show(SHELL_SCREEN_BINDINGS);
		screen = dynamic_cast<kuMenuScreen_Shell_Bindings*>(shell.GetMenuScreen(SHELL_SCREEN_BINDINGS));
		ASSERT_NE(screen, nullptr);
		list = screen->GetOptions();
	}
	// Focuses the row by pressing its button, then presses it again to start the wait.
	void StartWait(int row) {
		// With the view scrolled to the top, a button's index is the same as its row number, so
		// the row can be passed straight on as the pressed button.
		list->SetViewOffset(0);
		Act(screen, WIDGET_ACTION_PRESS_FOCUSED, row);
		Act(screen, WIDGET_ACTION_PRESS_FOCUSED, row);
	}
	kuMenuScreen_Shell_Bindings* screen = nullptr;
	kuMenuWidget_DynamicList* list = nullptr;
};

TEST_F(ShellBindingsTest, ScrollingStepsOverHeadingsAndWraps) {
	// Row 0 is a heading, so the screen opens with the first command row selected.
	EXPECT_EQ(list->GetViewIndex(), 1);
	EXPECT_EQ(list->GetFocusIndex(), 1);
	const struct {
		int from, delta, to;
	} cases[] = {{9, 1, 11}, {11, -1, 9}, {36, 1, 1}, {1, -1, 36}, {18, 1, 20}, {30, 1, 32}, {2, 1, 3}};
	for (const auto& c : cases) {
		SCOPED_TRACE(std::to_string(c.from) + " " + std::to_string(c.delta));
		// Scrolls just far enough to keep the starting row in a window of 14: rows 0 to 13 need no
		// scrolling, while row 36 gets offset 23 and focus 13. View offset plus focus index must
		// equal the view index before and after the step.
		const int offset = c.from < 14 ? 0 : c.from - 13;
		list->SetViewOffset(offset);
		list->SetViewIndex(c.from);
		list->SetFocusIndex(c.from - offset);
		EXPECT_TRUE(Act(screen, WIDGET_ACTION_SCROLL_VERTICAL_VARIABLE, c.delta));
		EXPECT_EQ(list->GetViewIndex(), c.to);
		EXPECT_EQ(list->GetFocusIndex() + list->GetViewOffset(), c.to);
	}
}

TEST_F(ShellBindingsTest, AFirstPressFocusesASecondStartsTheWait) {
	list->SetViewOffset(0);
	// a heading is neither focused nor bound
	EXPECT_TRUE(Act(screen, WIDGET_ACTION_PRESS_FOCUSED, 10));
	EXPECT_EQ(list->GetViewIndex(), 1);
	// Index 40 lies past the 37 rows. The press is consumed, but it must start no wait.
	EXPECT_TRUE(Act(screen, WIDGET_ACTION_PRESS_FOCUSED, 40));
	EXPECT_FALSE(shell.GetWaitForBinding());
	EXPECT_TRUE(Act(screen, WIDGET_ACTION_PRESS_FOCUSED, 3));
	EXPECT_EQ(list->GetViewIndex(), 3);
	EXPECT_FALSE(shell.GetWaitForBinding());
	EXPECT_TRUE(Act(screen, WIDGET_ACTION_PRESS_FOCUSED, 3));
	EXPECT_TRUE(shell.GetWaitForBinding());
	EXPECT_TRUE(screen->GetWaiting());
	// Escape ends the wait but leaves row 3 selected, which is why the press without a parameter
	// below starts a new wait at once.
	EXPECT_TRUE(KeyDown(K_ESCAPE));
	EXPECT_FALSE(screen->GetWaiting());
	// the accept key starts the wait on the focused row
	EXPECT_TRUE(Act(screen, WIDGET_ACTION_PRESS_FOCUSED));
	EXPECT_TRUE(shell.GetWaitForBinding());
	EXPECT_TRUE(KeyDown(K_E));
	EXPECT_STREQ(kuKeyInput::GetBinding(K_E), "_moveLeft");
	EXPECT_STREQ(list->GetRow(3)[1].c_str(), "E");
}

TEST_F(ShellBindingsTest, TheCaptureBindsClearsOrAsksAndLeavingMarksTheConfigurationOnce) {
	// The cases run in order on shared bindings, so reordering them changes the expected text. Row
	// 1 starts as "W", E is added to give "W, E", and pressing W, which the row already has,
	// removes it and leaves "E". Q belongs to "_back", so it raises a question: cancel keeps
	// things as they are, accept moves Q here and gives "Q, E".
	const struct {
		int key;
		const char* dialogAnswer;  // null: no dialog
		const char* bindingAfter;
		const char* rowAfter;
		bool changed;
	} cases[] = {
	    {K_JOY_STICK1_LEFT, nullptr, "", "W", false},  // ignored, the wait goes on; Escape ends it below
	    {K_ESCAPE, nullptr, "", "W", false},
	    {K_E, nullptr, "_forward", "W, E", true},
	    {K_W, nullptr, "", "E", true},
	    {K_Q, "cancel", "_back", "E", false},
	    {K_Q, "accept", "_forward", "Q, E", true},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.key);
		// Resets the flag so that the check at the end of the pass reflects this key alone and not
		// an earlier case.
		screen->SetBindingChanged(false);
		StartWait(1);
		ASSERT_TRUE(shell.GetWaitForBinding());
		EXPECT_TRUE(KeyDown(c.key));
		if (c.key == K_JOY_STICK1_LEFT) {
			EXPECT_TRUE(shell.GetWaitForBinding());
			EXPECT_TRUE(KeyDown(K_ESCAPE));
		}
		if (c.dialogAnswer != nullptr) {
			ASSERT_EQ(Queue(), "GDM_BINDING_ALREDY_SET");
			// The wait goes on while the question is up; it is the answer's callback that ends it
			// and clears the dialog.
			EXPECT_TRUE(shell.GetWaitForBinding());
			const kuDialogInfo& info = dialog.Queued(dialog.NumQueued() - 1);
			const bool accept = std::string(c.dialogAnswer) == "accept";
			(accept ? info.acceptCallBack : info.cancelCallBack)->Call(nullptr, kuSWFParmList());
			EXPECT_EQ(Queue(), "");
		}
		EXPECT_FALSE(shell.GetWaitForBinding());
		EXPECT_FALSE(screen->GetWaiting());
		EXPECT_STREQ(kuKeyInput::GetBinding(c.key == K_JOY_STICK1_LEFT ? K_JOY_STICK1_LEFT : c.key),
		             c.key == K_ESCAPE ? kuKeyInput::GetBinding(K_ESCAPE) : c.bindingAfter);
		EXPECT_STREQ(list->GetRow(1)[1].c_str(), c.rowAfter);
		EXPECT_EQ(screen->GetBindingChanged(), c.changed);
	}
	// leaving after a change marks the configuration for writing once; leaving without marks nothing
	for (bool changed : {true, false}) {
		SCOPED_TRACE(changed);
		// The flag is set by hand, so that the effect of leaving the screen is tested apart from
		// the key capture. Leaving also resets the flag, so the same change is not marked again on
		// the next visit.
		screen->SetBindingChanged(changed);
		ClearArchive();
		Show(SHELL_SCREEN_CONTROLS);
		EXPECT_EQ(ArchiveMarked(), changed);
		EXPECT_FALSE(screen->GetBindingChanged());
		Show(SHELL_SCREEN_BINDINGS);
	}
}

TEST_F(ShellBindingsTest, KeysWhileTheAlreadyBoundQuestionIsUpAnswerItAndBindNothingElse) {
	StartWait(1);
	EXPECT_TRUE(KeyDown(K_Q));
	ASSERT_EQ(Queue(), "GDM_BINDING_ALREDY_SET");
	// another bound key and a free one: neither asks again nor binds
	EXPECT_TRUE(KeyDown(K_Q));
	EXPECT_TRUE(KeyDown(K_R));
	EXPECT_EQ(Queue(), "GDM_BINDING_ALREDY_SET");
	EXPECT_STREQ(kuKeyInput::GetBinding(K_R), "");
	EXPECT_STREQ(kuKeyInput::GetBinding(K_Q), "_back");
	EXPECT_TRUE(shell.GetWaitForBinding());
	dialog.Queued(dialog.NumQueued() - 1).cancelCallBack->Call(nullptr, kuSWFParmList());
	EXPECT_FALSE(shell.GetWaitForBinding());
	EXPECT_STREQ(kuKeyInput::GetBinding(K_Q), "_back");
}

TEST_F(ShellBindingsTest, AKeyBoundHereIsWrittenAsOneQuotedCommandAndBoundAgainOnTheNextRun) {
	// "savegame quick", the row after the last heading's first
	list->SetViewOffset(19);
	list->SetViewIndex(32);
	list->SetFocusIndex(13);
	Act(screen, WIDGET_ACTION_PRESS_FOCUSED);
	ASSERT_TRUE(shell.GetWaitForBinding());
	EXPECT_TRUE(KeyDown(K_F6));
	// This command contains a space, so the written line has to quote it for the whole text to
	// return as one binding. The key W, bound in SetUp, covers a command of a single word.
	ASSERT_STREQ(kuKeyInput::GetBinding(K_F6), "savegame quick");
	kuFile_Memory written("vork3config.cfg");
	kuKeyInput::WriteBindings(&written);
	const std::string text(written.GetDataPtr(), written.Length());
	EXPECT_NE(text.find("bind \"F6\" \"savegame quick\""), std::string::npos) << text;
	// the next run starts from no bindings and reads the written file
	UnbindAll();
	// The bindings are checked straight after this call, so the text has to be run before it
	// returns and not be left in a buffer for later.
	cmdSystem->ExecuteCommandTextApart(text.c_str());
	EXPECT_STREQ(kuKeyInput::GetBinding(K_F6), "savegame quick");
	EXPECT_STREQ(kuKeyInput::GetBinding(K_W), "_forward");
}

TEST_F(ShellSettingsTest, TheShippedPadFilesBindOnlyPadKeys) {
	for (const char* name : {"joy_pada_0.cfg", "joy_lefty.cfg", "joy_righty.cfg"}) {
		const bytes_t file = ReadHostFile(std::string("base/") + name);
		ASSERT_FALSE(file.empty()) << name;
		PutGameFile(name, file);
	}
	for (const char* name : {"joy_pada_0.cfg", "joy_lefty.cfg", "joy_righty.cfg"}) {
		SCOPED_TRACE(name);
		UnbindAll();
		cmdSystem->ExecuteCommandTextApart(va("exec %s\n", name));
		int bound = 0;
		for (int key = 0; key < K_LAST_KEY; key++) {
			if (kuKeyInput::GetBinding(key)[0] != '\0') {
				bound++;
				// The range check relies on the pad keys forming one unbroken run in the key
				// enumeration, from K_JOY1 to K_JOY_DPAD_RIGHT.
				EXPECT_TRUE(key >= K_JOY1 && key <= K_JOY_DPAD_RIGHT) << kuKeyInput::KeyNumToString(key);
			}
		}
		// Without this, a file that failed to run would pass, as the loop above would find no
		// bindings to object to.
		EXPECT_GT(bound, 0);
	}
	// either hand's file replaces the other's
	cmdSystem->ExecuteCommandTextApart("exec joy_lefty.cfg\n");
	EXPECT_STREQ(kuKeyInput::GetBinding(K_JOY_TRIGGER1), "_attack");
	cmdSystem->ExecuteCommandTextApart("exec joy_righty.cfg\n");
	EXPECT_STREQ(kuKeyInput::GetBinding(K_JOY_TRIGGER2), "_attack");
	EXPECT_STRNE(kuKeyInput::GetBinding(K_JOY_TRIGGER1), "_attack");
}

TEST_F(ShellBindingsTest, RestoreDefaultsAsksFirstAndWithoutAProfileOnlyClearsTheDialog) {
	// This fixture has no profile, so accepting has nothing to restore from. Both answers must
	// close the question and leave W bound and the changed flag unset.
	for (const char* answer : {"cancel", "accept"}) {
		SCOPED_TRACE(answer);
		EXPECT_TRUE(Act(screen, WIDGET_ACTION_SECONDARY));
		ASSERT_EQ(Queue(), "GDM_BINDINGS_RESTORE");
		const kuDialogInfo& info = dialog.Queued(dialog.NumQueued() - 1);
		(std::string(answer) == "accept" ? info.acceptCallBack : info.cancelCallBack)->Call(nullptr, kuSWFParmList());
		EXPECT_EQ(Queue(), "");
		EXPECT_STREQ(kuKeyInput::GetBinding(K_W), "_forward");
		EXPECT_FALSE(screen->GetBindingChanged());
	}
	EXPECT_TRUE(Act(screen, WIDGET_ACTION_GO_BACK));
	EXPECT_EQ(shell.Next(), SHELL_SCREEN_CONTROLS);
}

// ---- the game pad and the controller layout

class ShellPadTest : public ShellSettingsTest {
protected:
	void SetUp() override {
		ShellSettingsTest::SetUp();
		// the defaults start from nothing, so a run of them shows in the bindings
		Put("default.cfg", "unbindall\nbind W _forward\nbind JOY1 _moveUp\n");
		Put("joy_pada_0.cfg", "bind JOY2 _moveDown\n");
		Put("joy_righty.cfg", "bind JOY_TRIGGER2 _attack\n");
		Put("joy_lefty.cfg", "bind JOY_TRIGGER1 _attack\n");
		net.master = &profile;
		Open(false);
		// Comes last so that each test begins with no bindings, and any binding it finds later was
		// made by the test or by one of these files.
		UnbindAll();
	}
	kuPlayerProfile profile;
};

TEST_F(ShellPadTest, TheSticksSpeedsMapToTheSlidersInSinglePrecisionEvenOutsideTheirSpan) {
	// Yaw maps 100..400 to 0..100 and pitch maps 60..260 to the same span. So 240 gives 140 / 300
	// * 100 = 46.67, and a pitch of 100 gives 40 / 200 * 100 = 20. Values outside the span are not
	// clamped: a yaw of 600 gives 166.67 and one of 60 gives -13.33.
	const struct {
		float yaw, yawPercent, pitch, pitchPercent;
	} cases[] = {
	    {240.0f, 46.666668f, 100.0f, 20.0f},  {100.0f, 0.0f, 60.0f, 0.0f},         {400.0f, 100.0f, 260.0f, 100.0f},
	    {600.0f, 166.66667f, 600.0f, 270.0f}, {60.0f, -13.333334f, 160.0f, 50.0f},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.yaw);
		EXPECT_FLOAT_EQ(gamepad_t::YawToPercent(c.yaw), c.yawPercent);
		EXPECT_FLOAT_EQ(gamepad_t::PitchToPercent(c.pitch), c.pitchPercent);
	}
	EXPECT_FLOAT_EQ(gamepad_t::PercentToYaw(100.0f), 400.0f);
	EXPECT_FLOAT_EQ(gamepad_t::PercentToPitch(0.0f), 60.0f);
	// a value outside the span shows as it is and clamps on its next step
	cvarSystem->SetCVarFloat("joy_yawSpeed", 600.0f);
	Show(SHELL_SCREEN_GAMEPAD);
	kuMenuScreen_Shell_Gamepad* const pad =
	    dynamic_cast<kuMenuScreen_Shell_Gamepad*>(shell.GetMenuScreen(SHELL_SCREEN_GAMEPAD));
	ASSERT_NE(pad, nullptr);
	EXPECT_FLOAT_EQ(pad->GetSettingsData().GetField(gamepad_t::GAMEPAD_FIELD_HOR_SENS).ToFloat(), 166.66667f);
	// A step up from 166.67 lands on 100, so the clamp is applied to the result of the step and
	// not when the value is loaded.
	EXPECT_TRUE(Act(pad, WIDGET_ACTION_COMMAND, 4));
	EXPECT_FLOAT_EQ(pad->GetSettingsData().GetField(gamepad_t::GAMEPAD_FIELD_HOR_SENS).ToFloat(), 100.0f);
}

TEST_F(ShellPadTest, EveryRowFlipsOrStepsItsFieldAndACommitWritesEachVariable) {
	cvarSystem->SetCVarBool("in_invertLook", false);
	cvarSystem->SetCVarBool("in_joystickRumble", true);
	cvarSystem->SetCVarFloat("joy_yawSpeed", 240.0f);
	cvarSystem->SetCVarFloat("joy_pitchSpeed", 100.0f);
	// Any nonzero value would do for an on/off field: 2 loads as true, and once switched off the
	// field is written as 0.
	cvarSystem->SetCVarInteger("joy_gammaLook", 2);
	cvarSystem->SetCVarBool("joy_mergedThreshold", true);
	Show(SHELL_SCREEN_GAMEPAD);
	kuMenuScreen_Shell_Gamepad* const pad =
	    dynamic_cast<kuMenuScreen_Shell_Gamepad*>(shell.GetMenuScreen(SHELL_SCREEN_GAMEPAD));
	gamepad_t& data = pad->GetSettingsData();
	EXPECT_TRUE(data.GetField(gamepad_t::GAMEPAD_FIELD_ACCELERATION).ToBool());
	const struct {
		int command, field;
	} rows[] = {{2, gamepad_t::GAMEPAD_FIELD_INVERT},
	            {3, gamepad_t::GAMEPAD_FIELD_VIBRATE},
	            {6, gamepad_t::GAMEPAD_FIELD_ACCELERATION},
	            {7, gamepad_t::GAMEPAD_FIELD_THRESHOLD}};
	for (const auto& r : rows) {
		SCOPED_TRACE(r.command);
		const bool before = data.GetField(r.field).ToBool();
		EXPECT_TRUE(Act(pad, WIDGET_ACTION_COMMAND, r.command));
		EXPECT_NE(data.GetField(r.field).ToBool(), before);
		EXPECT_EQ(pad->GetOptions()->GetFocusIndex(), r.command);
		EXPECT_TRUE(Act(pad, WIDGET_ACTION_COMMAND, r.command));
		// After two flips the field equals its loaded value, so the data counts as unchanged. The
		// test for changes compares values and does not merely record that something was pressed.
		EXPECT_FALSE(data.IsDataChanged());
	}
	// One step on each slider: yaw goes from 46.67 to 47.67 percent, which is a speed of 243, and
	// pitch from 20 to 21, which is 60 + 0.21 * 200 = 102.
	EXPECT_TRUE(Act(pad, WIDGET_ACTION_COMMAND, 4));
	EXPECT_TRUE(Act(pad, WIDGET_ACTION_COMMAND, 5));
	for (int command : {2, 3, 6, 7}) {
		EXPECT_TRUE(Act(pad, WIDGET_ACTION_COMMAND, command));
	}
	shell.ForgetNext();
	// There is no row 9. The command is still consumed, but it opens nothing.
	EXPECT_TRUE(Act(pad, WIDGET_ACTION_COMMAND, 9));
	EXPECT_EQ(shell.Next(), -1);
	ClearArchive();
	Show(SHELL_SCREEN_CONTROLS);
	EXPECT_TRUE(ArchiveMarked());
	EXPECT_TRUE(cvarSystem->GetCVarBool("in_invertLook"));
	EXPECT_FALSE(cvarSystem->GetCVarBool("in_joystickRumble"));
	EXPECT_FLOAT_EQ(cvarSystem->GetCVarFloat("joy_yawSpeed"), gamepad_t::PercentToYaw(47.666668f));
	EXPECT_FLOAT_EQ(cvarSystem->GetCVarFloat("joy_pitchSpeed"), 102.0f);
	EXPECT_EQ(cvarSystem->GetCVarInteger("joy_gammaLook"), 0);
	EXPECT_FALSE(cvarSystem->GetCVarBool("joy_mergedThreshold"));
	// unchanged, leaving writes nothing
	Show(SHELL_SCREEN_GAMEPAD);
	ClearArchive();
	Show(SHELL_SCREEN_CONTROLS);
	EXPECT_FALSE(ArchiveMarked());
	Show(SHELL_SCREEN_GAMEPAD);
	EXPECT_TRUE(Act(pad, WIDGET_ACTION_COMMAND, 0));
	EXPECT_EQ(shell.Next(), SHELL_SCREEN_CONTROLLER_LAYOUT);
	EXPECT_TRUE(Act(pad, WIDGET_ACTION_GO_BACK));
	EXPECT_EQ(shell.Next(), SHELL_SCREEN_CONTROLS);
}

TEST_F(ShellPadTest, AChangedVibrationRunsNoConfigurationFileAndKeepsKeysJustBound) {
	ASSERT_FALSE(profile.HasCustomBindings());
	// A binding that exists only in memory. Had default.cfg run, its unbindall would have removed
	// E and bound W, so the two checks after the commit show that it did not.
	kuKeyInput::SetBinding(K_E, "_forward");
	Show(SHELL_SCREEN_GAMEPAD);
	kuMenuScreen* const pad = shell.GetMenuScreen(SHELL_SCREEN_GAMEPAD);
	EXPECT_TRUE(Act(pad, WIDGET_ACTION_COMMAND, 3));
	Show(SHELL_SCREEN_CONTROLS);
	EXPECT_STREQ(kuKeyInput::GetBinding(K_E), "_forward");
	EXPECT_STREQ(kuKeyInput::GetBinding(K_W), "");
	// a changed handedness runs the pad files, as the profile does
	Show(SHELL_SCREEN_GAMEPAD);
	EXPECT_TRUE(Act(pad, WIDGET_ACTION_COMMAND, 1));
	Show(SHELL_SCREEN_CONTROLS);
	EXPECT_TRUE(profile.GetLeftyFlip());
	// The trigger comes from joy_lefty.cfg and W from default.cfg, so a change of hand runs the
	// defaults as well as the file for that hand.
	EXPECT_STREQ(kuKeyInput::GetBinding(K_JOY_TRIGGER1), "_attack");
	EXPECT_STREQ(kuKeyInput::GetBinding(K_W), "_forward");
	// without a profile the handedness loads as off and is not stored
	net.master = nullptr;
	Show(SHELL_SCREEN_GAMEPAD);
	// The profile object still has the flag on, so reading off here shows that the value comes
	// through the session and not from an earlier visit.
	EXPECT_FALSE(dynamic_cast<kuMenuScreen_Shell_Gamepad*>(pad)
	                 ->GetSettingsData()
	                 .GetField(gamepad_t::GAMEPAD_FIELD_LEFTY)
	                 .ToBool());
	EXPECT_TRUE(Act(pad, WIDGET_ACTION_COMMAND, 1));
	Show(SHELL_SCREEN_CONTROLS);
	EXPECT_TRUE(profile.GetLeftyFlip());
}

TEST_F(ShellPadTest, TheLayoutCyclesAndTheDiagramFollowsEachStep) {
	kuLocalization::ClearDictionary();
	const char text[] =
	    "{\n\"#str_swf_config_pada_0\" \"Layout %i\"\n\"#str_swf_config_pada_1\" \"Other %i\"\n"
	    "\"#str_swf_action_moveUp\" \"Jump\"\n}\n";
	ASSERT_TRUE(kuLocalization::LoadDictionary(reinterpret_cast<const byte*>(text), sizeof(text) - 1,
	                                           "strings/english_layout.lang"));
	kuKeyInput::SetBinding(K_JOY7, "_moveUp");
	kuKeyInput::SetBinding(K_JOY3, "_use");
	Show(SHELL_SCREEN_CONTROLLER_LAYOUT);
	kuMenuScreen_Shell_ControllerLayout* const layout =
	    dynamic_cast<kuMenuScreen_Shell_ControllerLayout*>(shell.GetMenuScreen(SHELL_SCREEN_CONTROLLER_LAYOUT));
	ASSERT_NE(layout, nullptr);
	kuSWFScriptObject& root = shell.GetGUI()->GetRootObject();
	auto diagram = [&](const char* field) {
		kuSWFTextInstance* t = root.GetNestedText("menuControllerLayout", "info", "controlInfo", "layoutpada", field);
		return t != nullptr ? std::string(t->text.c_str()) : std::string("<none>");
	};
	// JOY7 shows through txtLClick as translated text. JOY3's action has no entry in the
	// dictionary loaded above, so its key appears as it is.
	EXPECT_EQ(diagram("txtLClick"), "Jump");
	EXPECT_EQ(diagram("txtJoy3"), "#str_swf_action_use");
	// the layout's row shows its label and the layout's name
	auto rowText = [&](const char* field) {
		kuSWFSpriteInstance* type =
		    root.GetNestedSprite("menuControllerLayout", "info", "controlInfo", "options", "item0", "type");
		kuSWFTextInstance* t = type != nullptr ? type->GetScriptObject()->GetNestedText(field, "txtVal") : nullptr;
		return t != nullptr ? std::string(t->text.c_str()) : std::string("<none>");
	};
	EXPECT_EQ(rowText("label0"), "CONTROL LAYOUT");
	EXPECT_EQ(rowText("sliderText"), "#str_swf_config_pada_0");
	EXPECT_EQ(diagram("txtJoy1"), "");
	// the movie resolves the layout's key when it draws it
	EXPECT_STREQ(layout->GetSettingsData().GetField(0).ToString().c_str(), "#str_swf_config_pada_0");

	// each step applies at once: the pad files run and the diagram shows their bindings
	ClearArchive();
	// The press steps the profile from layout 0 to 1 and runs the files at once. Their unbindall
	// removes JOY3, which empties txtJoy3, and the defaults bind JOY1, which fills txtJoy1. The
	// write is not marked yet; that waits until the screen is left.
	EXPECT_TRUE(Act(layout, WIDGET_ACTION_PRESS_FOCUSED, 0));
	EXPECT_EQ(profile.GetConfig(), 1);
	EXPECT_STREQ(layout->GetSettingsData().GetField(0).ToString().c_str(), "#str_swf_config_pada_1");
	EXPECT_EQ(diagram("txtJoy1"), "#str_swf_action_moveUp");
	EXPECT_EQ(diagram("txtJoy3"), "");
	EXPECT_FALSE(ArchiveMarked());
	// An adjust action acts on the row it comes from, so the row widget is passed to HandleAction
	// in place of the null that Act would send.
	kuMenuWidget* const row = &layout->GetOptions()->GetChildByIndex(0);
	// Starting at layout 1, the steps +1, -1, -1 lead to 0, 1 and 0, which shows wrapping at both
	// ends. JOY4 is bound again before each step, and an empty txtJoy4 proves that the files ran
	// and the diagram was refreshed.
	for (const auto& step : {std::make_pair(1, 0), std::make_pair(-1, 1), std::make_pair(-1, 0)}) {
		kuWidgetAction adjust;
		adjust.Set(WIDGET_ACTION_ADJUST_FIELD, step.first);
		kuKeyInput::SetBinding(K_JOY4, "_speed");
		EXPECT_TRUE(layout->HandleAction(adjust, kuWidgetEvent(), row));
		EXPECT_EQ(profile.GetConfig(), step.second);
		EXPECT_EQ(diagram("txtJoy4"), "");
	}
	// back at the layout shown first: leaving marks nothing; at another it marks the write
	ClearArchive();
	Show(SHELL_SCREEN_GAMEPAD);
	EXPECT_FALSE(ArchiveMarked());
	Show(SHELL_SCREEN_CONTROLLER_LAYOUT);
	EXPECT_TRUE(Act(layout, WIDGET_ACTION_PRESS_FOCUSED, 0));
	Show(SHELL_SCREEN_GAMEPAD);
	EXPECT_TRUE(ArchiveMarked());
	// without a profile nothing steps
	net.master = nullptr;
	Show(SHELL_SCREEN_CONTROLLER_LAYOUT);
	EXPECT_TRUE(Act(layout, WIDGET_ACTION_PRESS_FOCUSED, 0));
	// The test still holds the profile object and can see that it stays at layout 1, although the
	// session no longer hands it out and the press was consumed.
	EXPECT_EQ(profile.GetConfig(), 1);
	EXPECT_TRUE(Act(layout, WIDGET_ACTION_GO_BACK));
	EXPECT_EQ(shell.Next(), SHELL_SCREEN_GAMEPAD);
}

}  // namespace
