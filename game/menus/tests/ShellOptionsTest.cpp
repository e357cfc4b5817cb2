// The game options, system options, resolution and stereoscopic screens on
// the shipped shell movies (tools/make_ui_data.py): their step tables, the
// sliders' single-precision conversions against an independent model, the
// restart and confirmation dialogs, and when the configuration is written.

#include <SDL.h>
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "framework/CommonDialog.h"
#include "framework/ConfigHold.h"
#include "framework/console/CVarSystem.h"
#include "framework/console/CmdSystem.h"
#include "framework/console/KeyInput.h"
#include "framework/decls/tests/DeclTestFixture.h"
#include "framework/tests/RecordingRenderSystem.h"
#include "game/Game_local.h"
#include "game/menus/MenuHandler_Shell.h"
#include "game/menus/MenuScreens_Shell.h"
#include "game/menus/MenuWidget_Button.h"
#include "game/menus/MenuWidget_DynamicList.h"
#include "game/menus/tests/MenuTestSupport.h"
#include "game/physics/tests/PythonTool.h"
#include "kulib/CVar.h"
#include "kulib/LangDict.h"
#include "renderer/Font.h"
#include "renderer/images/Image.h"
#include "renderer/materials/Material.h"
#include "swf/SWF.h"
#include "swf/SWFScriptObject.h"
#include "swf/SWFSpriteInstance.h"
#include "swf/SWFTextInstance.h"
#include "swf/tests/SWFTestHelpers.h"
#include "sys/GLimp.h"
#include "sys/posix/PosixLocal.h"

// Exercises the shell's option screens at two levels: the data sources alone, and whole menus run
// on the built movies. It checks which console variables change, what the rows show, which dialogs
// are queued and whether a configuration write is asked for. The fixture replaces clocks,
// renderer, display query, relaunch and vid_restart with versions that tests script through the
// globals below or through fixture members, and puts the shared ones back afterwards. A menu test
// opens the menu, shows a screen, acts on a row and then shows another screen, because leaving is
// when changes are compared, committed or answered with a restart dialog.
extern kuCVar swf_timescale;

using system_t = kuMenuScreen_Shell_SystemOptions::kuMenuDataSource_SystemSettings;
using game_t = kuMenuScreen_Shell_GameOptions::kuMenuDataSource_GameSettings;
using stereo_t = kuMenuScreen_Shell_Stereoscopics::kuMenuDataSource_StereoSettings;
using choice_t = kuMenuScreen_Shell_Resolution::displayChoice_t;

namespace {

// Runs both of the handler's clocks from one number that the test moves by hand, so key repeats
// happen at exact times. It reports no active dialog even while a test has one queued.
class TestShell : public kuMenuHandler_Shell {
public:
	// Milliseconds. Time stands still until a test adds to it and calls Update.
	int now = 1000;
	int Milliseconds() const override { return now; }
	int Next() const { return nextScreen; }
	// Show leaves its own screen as the next one, so a test clears it first when it must tell a
	// newly requested screen from that leftover. -1 then means that no screen was asked for.
	void ForgetNext() { nextScreen = -1; }

protected:
	int SystemMilliseconds() const override { return now; }
	bool DialogActive() const override { return false; }
};

// The renderer's stereoscopic mode, with or without quad-buffer support.
class StereoRenderSystem : public kuRecordingRenderSystem {
public:
	bool quadBuffer = false;
	// Mutable because the interface's setter is const, yet has to record the mode here.
	mutable int mode = 0;
	// Counts calls, not differences: setting the same mode again also adds one. This is how a test
	// sees that a held key acted once rather than going round the modes and back.
	mutable int modeChanges = 0;
	bool IsStereoScopicRenderingSupported() const override { return true; }
	int GetStereoScopicRenderingMode() const override { return mode; }
	void EnableStereoScopicRendering(int m) const override {
		mode = m;
		modeChanges++;
	}
	bool HasQuadBufferSupport() const override { return quadBuffer; }
};

// The displays the mode query answers with, each a list of modes as the display lists them; the menus see
// them through the platform's own filter. Modes given as plain sizes and rates are 4-byte pixels.
std::vector<std::vector<kuPosix::displayModeEntry_t>> rawDisplays;
// Used only while rawDisplays is empty. Both lists are indexed from 0, while r_fullscreen numbers
// displays from 1.
std::vector<std::vector<vidMode_t>> displays;
// Takes the place of the shell's mode query. A negative index, or one past the last display, gives
// false and an empty list. Because empty displays are passed over, the list returned can belong to
// a later display than the one asked for.
bool TestModeList(int display, kuList<vidMode_t>& modes) {
	modes.Clear();
	const int count = static_cast<int>(rawDisplays.empty() ? displays.size() : rawDisplays.size());
	// as the platform does: the first display from this one on that offers a mode
	for (; display >= 0 && display < count; display++) {
		std::vector<kuPosix::displayModeEntry_t> entries;
		if (!rawDisplays.empty()) {
			// A copy, so whatever the filter does with its entries, the test's own list stays as
			// it was for the next query.
			entries = rawDisplays[display];
		} else {
			// These modes go through the filter as well, so they need at least 720 lines, 60 or
			// 120 Hz and an order by height, width and rate. Otherwise the mode numbers the tests
			// use would not match the positions in this list.
			for (const vidMode_t& mode : displays[display]) {
				entries.push_back({mode.width, mode.height, mode.refreshRate, SDL_PIXELFORMAT_RGB888});
			}
		}
		kuPosix::FilterDisplayModes(entries.data(), static_cast<int>(entries.size()), modes);
		if (modes.Num() > 0) {
			return true;
		}
	}
	return false;
}

// Raised by the counting command below; ShellOptionsTest::VidRestarts reads it and sets it back to
// zero.
int vidRestarts = 0;
void CountVidRestart(const kuCmdArgs&) {
	vidRestarts++;
}

// The dialog's clock in milliseconds, kept apart from TestShell::now so that letting a dialog time
// out does not also move the key repeats.
int dialogNow = 0;
int DialogClock() {
	return dialogNow;
}

// Counts requests to start the program again, which would otherwise replace the running test.
int relaunches = 0;
void CountRelaunch() {
	relaunches++;
}

// Gives a std::string so that the expectations compare the characters, not pointers, and print
// both texts on a failure.
std::string Shown(const kuSWFScriptVar& value) {
	return value.ToString().c_str();
}

// Holds the menu handler, dialog and renderer that the engine's globals point to during a test.
// Those members die with the fixture object, so each global set in SetUp has to be put back or
// cleared in TearDown.
class ShellOptionsTest : public DeclTest {
protected:
	// Prepares what a menu needs (images, a font, the two movies, keys, a dialog) without opening
	// one, so data source tests can skip Open. The replacements go in before a test body runs,
	// since the screens reach them through globals and function pointers.
	void SetUp() override {
		DeclTest::SetUp();
		Start();
		globalImages->Init();
		Put("newfonts/Arial_Narrow/48.dat", FixedAdvanceFont());
		for (const char* name : {"shell", "pause"}) {
			// Read from the host's base/ folder relative to the working directory, then put where
			// the game's own file system finds it. The movies are build output, so an empty read
			// means that the build step has not run.
			const bytes_t movie = ReadHostFile(std::string("base/swf/") + name + ".swf");
			ASSERT_FALSE(movie.empty()) << "base/swf/" << name << ".swf is made by the build";
			PutGameFile(std::string("swf/") + name + ".swf", movie);
		}
		// The variable outlives the test, so its value is kept here for TearDown.
		timescale = swf_timescale.GetFloat();
		swf_timescale.SetFloat(0.0f);
		cvarSystem->SetCVarInteger("dialog_saveClearLevel", 1000);
		dialog.Init();
		testCommon.dialog = &dialog;
		kuKeyInput::Init();
		// Kept before it is overwritten, since TearDown needs the former pointer.
		oldRenderSystem = renderSystem;
		renderSystem = &stereo;
		// r_vidMode indexes this list from 0: mode 1 is 1920 x 1080 at 60 Hz and mode 2 the same
		// size at 120 Hz. With the windowed and borderless rows in front, the resolution screen
		// has five rows.
		displays = {{{1280, 720, 60}, {1920, 1080, 60}, {1920, 1080, 120}}};
		rawDisplays.clear();
		shellModeListForDisplay = TestModeList;
		kuSWFScriptFunction_Restart::relaunch = CountRelaunch;
		relaunches = 0;
		dialogNow = 50000;
		kuCommonDialog::milliseconds = DialogClock;
		gameLocal.shellHandler = &shell;
		// the variables' defaults, so that each test starts from the same settings
		const struct {
			const char* name;
			const char* value;
		} defaults[] = {{"com_engineHz", "60"},
		                {"r_multiSamples", "0"},
		                {"r_motionBlur", "0"},
		                {"r_swapInterval", "1"},
		                {"r_lodBias", "0.5"},
		                {"r_lightScale", "3"},
		                {"s_volume_dB", "0"},
		                {"r_fullscreen", "1"},
		                {"r_vidMode", "0"},
		                {"g_fov", "80"},
		                {"g_gunX", "3"},
		                {"g_checkpoints", "1"},
		                {"ui_autoSwitch", "1"},
		                {"ui_autoReload", "1"},
		                {"aa_targetAimAssistEnable", "0"},
		                {"in_alwaysRun", "1"},
		                {"g_weaponShadows", "0"},
		                {"stereoRender_swapEyes", "0"},
		                {"stereoRender_interOccularCentimeters", "3.0"}};
		// The name is looked up first, so a renamed variable stops the test here by name instead
		// of leaving it to fail later on some value. Setting by text serves the integer and the
		// float variables alike.
		for (const auto& d : defaults) {
			ASSERT_NE(cvarSystem->Find(d.name), nullptr) << d.name;
			cvarSystem->SetCVarString(d.name, d.value);
		}
		// Screens ask for a video restart by command name, so taking over the name is enough to
		// count the requests without touching a real display.
		cmdSystem->RemoveCommand("vid_restart");
		cmdSystem->AddCommand("vid_restart", CountVidRestart, CMD_SYSTEM, "counts the restarts");
		vidRestarts = 0;
		// Has to come last: setting the variables above can raise the archive flag, and the tests
		// expect to start with no write pending.
		ClearArchive();
	}
	// Undoes SetUp. The shell is cleaned up while the recording renderer, the fonts and the images
	// are still in place, and the shared pointers are put back before the members they point to
	// are destroyed.
	void TearDown() override {
		// Runs what is still buffered while the counting command exists, so a restart that a test
		// left behind does not reach the next test.
		cmdSystem->ExecuteCommandBuffer();
		cmdSystem->RemoveCommand("vid_restart");
		gameLocal.shellHandler = nullptr;
		kuCommonDialog::milliseconds = Sys_Milliseconds;
		shell.Cleanup();
		renderSystem = oldRenderSystem;
		shellModeListForDisplay = R_GetModeListForDisplay;
		kuSWFScriptFunction_Restart::relaunch = Sys_ReLaunch;
		kuKeyInput::Shutdown();
		testCommon.dialog = nullptr;
		dialog.Shutdown();
		dialog.ClearDialogs(true);
		kuLocalization::ClearDictionary();
		swf_timescale.SetFloat(timescale);
		R_ResetFonts();
		globalImages->Shutdown();
		DeclTest::TearDown();
	}
	// Loads the movie and activates the menu; Show and Screen depend on it. The sounds go to the
	// recording sound world.
	void Open(bool inGame = false) {
		shell.SetInGame(inGame);
		shell.Initialize(inGame ? "pause" : "shell", &sounds);
		ASSERT_TRUE(shell.GetGUI()->IsLoaded());
		shell.ActivateMenu(true);
	}
	// Moves to the screen as a press that opens it would; the screen stays the next one too, so that the
	// repeater runs.
	void Show(int screen) {
		// SetNextScreen only records the wish, and Update carries it out, hiding the screen that
		// was open. Tests use Show on another screen for that reason: it triggers the comparison
		// and commit of the one being left.
		shell.SetNextScreen(screen, MENU_TRANSITION_SIMPLE);
		shell.Update();
		ASSERT_EQ(shell.ActiveScreen(), screen);
	}
	// Records a failure and returns null rather than stopping, because gtest's ASSERT macros
	// cannot be used in a function that returns a value. Callers therefore assert the pointer
	// themselves.
	template <typename T>
	T* Screen(int index) {
		T* const screen = dynamic_cast<T*>(shell.GetMenuScreen(index));
		EXPECT_NE(screen, nullptr);
		return screen;
	}
	// Hands an action straight to a screen, past the widgets, and returns whether the screen took
	// it. INT_MIN marks an action without a parameter, such as going back, so it cannot be sent as
	// a real parameter.
	bool Act(kuMenuScreen* screen, widgetAction_t type, int parm = INT_MIN) {
		kuWidgetAction action;
		if (parm == INT_MIN) {
			action.Set(type);
		} else {
			action.Set(type, parm);
		}
		return screen->HandleAction(action, kuWidgetEvent(), nullptr);
	}
	// A left or right press on a row of a control list, held until Release.
	static void Press(kuMenuWidget_DynamicList* options, int row, widgetEvent_t event) {
		// Goes through the row's own widget, unlike Act, so it also starts the repeat that a held
		// key has. The row counts the list's visible children from 0, not its data rows.
		options->GetChildByIndex(row).ExecuteEvent(kuWidgetEvent(event, 0, nullptr, kuSWFParmList()));
	}
	// The queued dialogs that are not on their way out.
	std::string Queue() const {
		// Joins the names with spaces in queue order and gives "" when nothing waits. An answered
		// dialog can still be in the queue with its clear flag set, so NumQueued alone would count
		// too many.
		std::string out;
		for (int i = 0; i < dialog.NumQueued(); i++) {
			if (!dialog.Queued(i).clear) {
				out += std::string(out.empty() ? "" : " ") + DialogMsgName(dialog.Queued(i).msg);
			}
		}
		return out;
	}
	// How many "vid_restart" the buffer held, run now.
	static int VidRestarts() {
		// Requests only sit in the buffer until it is executed. Reading also resets the count, so
		// a call before an action throws away earlier requests and a call after it reports that
		// action's alone.
		cmdSystem->ExecuteCommandBuffer();
		const int n = vidRestarts;
		vidRestarts = 0;
		return n;
	}
	// The flag stands for a configuration write being due. No file is looked at; a raised flag is
	// what the tests take as a write.
	bool ArchiveMarked() const { return (cvarSystem->GetModifiedFlags() & CVAR_ARCHIVE) != 0; }
	static void ClearArchive() { cvarSystem->ClearModifiedFlags(CVAR_ARCHIVE); }
	static int Int(const char* name) { return cvarSystem->GetCVarInteger(name); }
	static float Float(const char* name) { return cvarSystem->GetCVarFloat(name); }

	TestShell shell;
	menutest::RecordingSoundWorld sounds;
	kuCommonDialog dialog;
	StereoRenderSystem stereo;
	kuRenderSystem* oldRenderSystem = nullptr;
	float timescale = 1.0f;
};

}  // namespace

// ---- the system options

TEST(SystemOptionsStepTest, AdjustOptionWrapsBothWaysAndStepsAnUnlistedValueFromTheFirst) {
	// Five entries, so positions wrap modulo 5. They are not evenly spaced, which separates
	// stepping by position from adding to the value.
	const int samples[] = {0, 2, 4, 8, 16};
	// The amount moves the position: 8 is at 3, and 3 + 7 = 10 wraps to 0, giving 0. The unlisted
	// 6 counts as position 0, so one step left gives 16 and no step gives 0. With INT_MAX from
	// position 4 the sum 2147483651 leaves 1, giving 2; it does not fit an int, so the sum has to
	// be formed without overflow.
	const struct {
		int value, amount, result;
	} cases[] = {{0, 1, 2},   {16, 1, 0}, {0, -1, 16}, {4, -2, 0},       {8, 7, 0},      {6, 1, 2},
	             {6, -1, 16}, {6, 0, 0},  {2, -11, 0}, {16, INT_MAX, 2}, {0, INT_MIN, 4}};
	for (const auto& c : cases) {
		SCOPED_TRACE(testing::Message() << c.value << " by " << c.amount);
		EXPECT_EQ(AdjustOption(c.value, samples, 5, c.amount), c.result);
	}
	// Maps a value from one range to another in proportion: 90 is halfway from 80 to 100, so the
	// result is halfway from 3 to 0. The target range may run downwards, as here.
	EXPECT_FLOAT_EQ(LinearAdjust(90.0f, 80.0f, 100.0f, 3.0f, 0.0f), 1.5f);
	EXPECT_FLOAT_EQ(LinearAdjust(0.5f, -1.0f, 1.0f, 0.0f, 100.0f), 75.0f);
}

TEST_F(ShellOptionsTest, EachTableRowStepsThroughItsValuesWrappingAndShowsThem) {
	// No menu is needed: this data source sets the variable on each step, so the variable can be
	// read directly after AdjustField.
	system_t data;
	// Some texts are not the variable's number. Motion blur 2 to 5 shows as 4x to 32x, two to that
	// power, while antialiasing shows its sample count as it stands.
	const struct {
		int field;
		const char* cvar;
		int start;
		std::vector<int> values;         // after each press
		std::vector<std::string> shown;  // the start's text, then each value's
	} cases[] = {
	    {system_t::SYSTEM_FIELD_FRAMERATE,
	     "com_engineHz",
	     60,
	     {120, 60, 120},
	     {"60 FPS", "120 FPS", "60 FPS", "120 FPS"}},
	    {system_t::SYSTEM_FIELD_VSYNC,
	     "r_swapInterval",
	     0,
	     {1, 2, 0},
	     {"#str_swf_disabled", "#str_swf_smart", "#str_swf_enabled", "#str_swf_disabled"}},
	    {system_t::SYSTEM_FIELD_ANTIALIASING,
	     "r_multiSamples",
	     0,
	     {2, 4, 8, 16, 0},
	     {"#str_swf_disabled", "2x", "4x", "8x", "16x", "#str_swf_disabled"}},
	    {system_t::SYSTEM_FIELD_MOTIONBLUR,
	     "r_motionBlur",
	     0,
	     {2, 3, 4, 5, 0},
	     {"#str_swf_disabled", "4x", "8x", "16x", "32x", "#str_swf_disabled"}},
	    // values the tables do not hold step from their first entry
	    {system_t::SYSTEM_FIELD_ANTIALIASING, "r_multiSamples", 6, {2}, {"6x", "2x"}},
	    {system_t::SYSTEM_FIELD_MOTIONBLUR, "r_motionBlur", 1, {2}, {"4x", "4x"}},
	    {system_t::SYSTEM_FIELD_VSYNC, "r_swapInterval", 7, {1}, {"#str_swf_disabled", "#str_swf_smart"}},
	    {system_t::SYSTEM_FIELD_FRAMERATE, "com_engineHz", 100, {120}, {"100 FPS", "120 FPS"}},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.cvar);
		cvarSystem->SetCVarInteger(c.cvar, c.start);
		data.LoadData();
		EXPECT_EQ(Shown(data.GetField(c.field)), c.shown[0]);
		for (size_t i = 0; i < c.values.size(); i++) {
			data.AdjustField(c.field, 1);
			EXPECT_EQ(Int(c.cvar), c.values[i]) << i;
			EXPECT_EQ(Shown(data.GetField(c.field)), c.shown[i + 1]) << i;
		}
		// left walks back the same way
		if (c.values.size() > 2) {
			// Only for the longer walks: a case with a single press has no value before its last,
			// and size() - 2 would wrap round to a huge index.
			data.AdjustField(c.field, -1);
			EXPECT_EQ(Int(c.cvar), c.values[c.values.size() - 2]);
		}
	}
	// an index outside the rows changes nothing and shows false
	cvarSystem->SetCVarInteger("r_multiSamples", 4);
	// Rows 1 to 7 are the adjustable ones. Row 0 is the display mode: stepping it here changes
	// nothing, but it does have a text to show, so it is left out of the check for false.
	for (int field : {-1, 0, 8, 1000}) {
		data.AdjustField(field, 1);
		if (field != 0) {
			EXPECT_EQ(data.GetField(field).GetType(), kuSWFScriptVar::SWF_VAR_BOOL);
			EXPECT_FALSE(data.GetField(field).ToBool());
		}
	}
	EXPECT_EQ(Int("r_multiSamples"), 4);
	// a console value with no power of two to show
	cvarSystem->SetCVarInteger("r_motionBlur", 100);
	EXPECT_EQ(Shown(data.GetField(system_t::SYSTEM_FIELD_MOTIONBLUR)), "???");
}

TEST_F(ShellOptionsTest, TheSlidersStepAndShowAsTheIndependentModelDoesInSinglePrecision) {
	// Fields 5, 6 and 7 are texture detail, brightness and volume. The step counts carry each
	// slider on past its end, and starts such as -3, 9 and -300 lie outside the range, so clamping
	// is compared with the model too.
	const struct {
		int field;
		const char* cvar;
		const char* start;
		int amount, steps;
	} runs[] = {
	    {5, "r_lodBias", "0.5", 1, 12},   {5, "r_lodBias", "0.5", -1, 40},  {5, "r_lodBias", "-3", 1, 2},
	    {6, "r_lightScale", "3", 1, 60},  {6, "r_lightScale", "3", -1, 60}, {6, "r_lightScale", "9", -1, 2},
	    {7, "s_volume_dB", "0", -1, 105}, {7, "s_volume_dB", "-15", 1, 50}, {7, "s_volume_dB", "-60", 1, 3},
	    {7, "s_volume_dB", "-300", 1, 2},
	};
	// One line per run goes in and one line of results comes back, in the same order, so the loop
	// below can read them side by side.
	std::ostringstream input;
	for (const auto& r : runs) {
		input << r.field << " " << r.start << " " << r.amount << " " << r.steps << "\n";
	}
	// The runs become printf's format string inside single quotes, so they must hold no percent
	// sign, backslash or single quote. The script's path is relative to the working directory.
	const std::string model = kuPythonTool::Shell("printf '" + input.str() + "' | " + kuPythonTool::Python() +
	                                              " game/menus/tests/data/options_model.py");
	std::istringstream lines(model);
	system_t data;
	for (const auto& r : runs) {
		SCOPED_TRACE(testing::Message() << r.cvar << " from " << r.start << " by " << r.amount);
		std::string line;
		ASSERT_TRUE(std::getline(lines, line));
		std::istringstream expected(line);
		cvarSystem->SetCVarString(r.cvar, r.start);
		data.LoadData();
		for (int i = 0; i < r.steps; i++) {
			data.AdjustField(r.field, r.amount);
			const float value = Float(r.cvar);
			const float shown = data.GetField(r.field).ToFloat();
			// Compares the bits of both floats, written as value:shown in hexadecimal. A result
			// computed in double precision and rounded at the end can differ in the last bit,
			// which a comparison with a tolerance would let through.
			uint32_t valueBits, shownBits;
			memcpy(&valueBits, &value, 4);
			memcpy(&shownBits, &shown, 4);
			char got[32];
			snprintf(got, sizeof(got), "%08x:%08x", valueBits, shownBits);
			std::string want;
			expected >> want;
			// Stops at the first difference, since each step starts from the value the last one
			// left and the later ones would differ as well.
			ASSERT_EQ(got, want) << "step " << i << ": " << value << " shown " << shown;
		}
	}
	// the Part's own figures
	const struct {
		// Detail runs from -1 to 1 in steps of 5 percent: 0.5 is 75, and 80 gives 0.6. Brightness
		// runs from 2 to 4 by 1 percent. Volume squares its place between -60 and 0 dB: -15 is
		// 0.75 of the way, shown as 56.25, and one step down from 100 gives 60 * sqrt(0.99) - 60,
		// about -0.3008.
		const char* cvar;
		const char* start;
		int field, amount;
		float shownBefore, valueAfter;
	} figures[] = {
	    {"r_lodBias", "0.5", 5, 1, 75.0f, 0.6f},      {"r_lodBias", "1", 5, 1, 100.0f, 1.0f},
	    {"r_lightScale", "3", 6, 1, 50.0f, 3.02f},    {"s_volume_dB", "0", 7, -1, 100.0f, -0.300752f},
	    {"s_volume_dB", "-15", 7, 0, 56.25f, -15.0f}, {"s_volume_dB", "-59.5", 7, -1, 0.0069444f, -60.0f},
	};
	for (const auto& f : figures) {
		SCOPED_TRACE(f.cvar);
		cvarSystem->SetCVarString(f.cvar, f.start);
		// Read without LoadData, so these fields have to follow the variables as they stand, not a
		// copy taken earlier.
		EXPECT_NEAR(data.GetField(f.field).ToFloat(), f.shownBefore, 1e-4f);
		data.AdjustField(f.field, f.amount);
		EXPECT_NEAR(Float(f.cvar), f.valueAfter, 1e-5f);
	}
}

TEST_F(ShellOptionsTest, TheDisplayModeRowShowsTheModeOfTheNamedDisplay) {
	displays = {{{1280, 720, 60}, {1920, 1080, 60}, {1920, 1080, 120}}, {{2560, 1440, 60}}};
	// r_fullscreen names a display from 1 and r_vidMode one of its modes from 0, so {2, 0} is the
	// second display's first mode. At 0 the window wins whatever the mode number. Heights are
	// padded to four characters, and the rate appears for 120 Hz but not for 60.
	const struct {
		int fullscreen, vidmode;
		const char* shown;
	} cases[] = {
	    {0, 1, "#str_swf_disabled"},
	    {1, 1, "1920 x 1080"},
	    {1, 2, "1920 x 1080 @ 120hz"},
	    {1, 0, "1280 x  720"},
	    {2, 0, "2560 x 1440"},
	    {1, 3, "???"},
	    {1, -1, "???"},
	    {-2, 0, "???"},
	    {3, 0, "???"},
	};
	system_t data;
	for (const auto& c : cases) {
		SCOPED_TRACE(testing::Message() << c.fullscreen << " " << c.vidmode);
		cvarSystem->SetCVarInteger("r_fullscreen", c.fullscreen);
		cvarSystem->SetCVarInteger("r_vidMode", c.vidmode);
		data.LoadData();
		EXPECT_EQ(Shown(data.GetField(system_t::SYSTEM_FIELD_FULLSCREEN)), c.shown);
	}
}

TEST_F(ShellOptionsTest, LeavingTheSystemOptionsOffersARestartOnlyForFrameRateOrAntialiasing) {
	Open();
	kuMenuScreen_Shell_SystemOptions* const screen =
	    Screen<kuMenuScreen_Shell_SystemOptions>(SHELL_SCREEN_SYSTEM_OPTIONS);
	ASSERT_NE(screen, nullptr);
	// Settings carry over from case to case, so the expectations are relative: the screen compares
	// what it had when shown with what it has when left. Five presses take antialiasing once round
	// its five values, and two do the same for the frame rate.
	const struct {
		int field, presses;
		bool restart, write;
	} cases[] = {
	    {system_t::SYSTEM_FIELD_VOLUME, 1, false, true},
	    {system_t::SYSTEM_FIELD_VSYNC, 1, false, true},
	    {system_t::SYSTEM_FIELD_MOTIONBLUR, 1, false, true},
	    {system_t::SYSTEM_FIELD_BRIGHTNESS, 1, false, true},
	    {system_t::SYSTEM_FIELD_FRAMERATE, 1, true, true},
	    {system_t::SYSTEM_FIELD_ANTIALIASING, 1, true, true},
	    // there and back again: nothing changed
	    {system_t::SYSTEM_FIELD_FRAMERATE, 2, false, false},
	    {system_t::SYSTEM_FIELD_ANTIALIASING, 5, false, false},
	    // the texture detail is not one of the compared values
	    {system_t::SYSTEM_FIELD_LODBIAS, 1, false, false},
	};
	// each route out of the screen hides it: back, and the display-mode row into the resolution screen
	for (bool throughResolution : {false, true}) {
		for (const auto& c : cases) {
			SCOPED_TRACE(testing::Message() << c.field << " x" << c.presses << (throughResolution ? " via 24" : ""));
			dialog.ClearDialogs(true);
			cvarSystem->SetCVarFloat("s_volume_dB", -20.0f);  // below the top, so a press raises it
			Show(SHELL_SCREEN_SYSTEM_OPTIONS);
			// After Show and the volume change above, so a flag seen later comes from the steps or
			// from leaving.
			ClearArchive();
			for (int i = 0; i < c.presses; i++) {
				EXPECT_TRUE(Act(screen, WIDGET_ACTION_COMMAND, c.field));
			}
			// The steps have already changed the variables by now; only the request to write them
			// is held back until the screen is left.
			EXPECT_FALSE(ArchiveMarked()) << "no write while stepping";
			EXPECT_EQ(screen->GetOptions()->GetFocusIndex(), c.field);
			if (throughResolution) {
				EXPECT_TRUE(Act(screen, WIDGET_ACTION_COMMAND, system_t::SYSTEM_FIELD_FULLSCREEN));
				EXPECT_EQ(shell.Next(), SHELL_SCREEN_RESOLUTION);
				Show(SHELL_SCREEN_RESOLUTION);
			} else {
				// The action only names the next screen. The settings are compared when Show makes
				// the change and this screen is hidden.
				EXPECT_TRUE(Act(screen, WIDGET_ACTION_GO_BACK));
				EXPECT_EQ(shell.Next(), SHELL_SCREEN_SETTINGS);
				Show(SHELL_SCREEN_SETTINGS);
			}
			EXPECT_EQ(Queue(), c.restart ? "GDM_GAME_RESTART_REQUIRED" : "");
			EXPECT_EQ(ArchiveMarked(), c.write);
		}
	}
	// the dialog's first button only closes it, the second starts the program again
	for (int button : {0, 1}) {
		SCOPED_TRACE(button);
		dialog.ClearDialogs(true);
		Show(SHELL_SCREEN_SYSTEM_OPTIONS);
		Act(screen, WIDGET_ACTION_COMMAND, system_t::SYSTEM_FIELD_FRAMERATE);
		Show(SHELL_SCREEN_SETTINGS);
		ASSERT_EQ(Queue(), "GDM_GAME_RESTART_REQUIRED");
		const kuDialogInfo& info = dialog.Queued(0);
		EXPECT_TRUE(info.pause);
		// For this dialog the accept callback carries on without a restart and the cancel callback
		// relaunches the program.
		kuSWFScriptFunction* const callback = button == 0 ? info.acceptCallBack : info.cancelCallBack;
		ASSERT_NE(callback, nullptr);
		relaunches = 0;
		callback->Call(nullptr, kuSWFParmList());
		EXPECT_EQ(Queue(), "");
		// The button's number doubles as the expected count: 0 relaunches for the first, 1 for the
		// second.
		EXPECT_EQ(relaunches, button);
	}
}

TEST_F(ShellOptionsTest, TheDisplayModeRowOpensTheResolutionScreenByAnyInputAndChangesNothing) {
	Open();
	kuMenuScreen_Shell_SystemOptions* const screen =
	    Screen<kuMenuScreen_Shell_SystemOptions>(SHELL_SCREEN_SYSTEM_OPTIONS);
	ASSERT_NE(screen, nullptr);
	// Mode 1 rather than the default 0, so that a step in either direction would show up in the
	// variable.
	cvarSystem->SetCVarInteger("r_fullscreen", 1);
	cvarSystem->SetCVarInteger("r_vidMode", 1);
	for (widgetEvent_t event :
	     {WIDGET_EVENT_PRESS, WIDGET_EVENT_SCROLL_LEFT, WIDGET_EVENT_SCROLL_RIGHT, WIDGET_EVENT_SCROLL_LEFT_LSTICK}) {
		SCOPED_TRACE(event);
		Show(SHELL_SCREEN_SYSTEM_OPTIONS);
		Press(screen->GetOptions(), 0, event);
		EXPECT_EQ(shell.Next(), SHELL_SCREEN_RESOLUTION);
		EXPECT_EQ(Int("r_fullscreen"), 1);
		EXPECT_EQ(Int("r_vidMode"), 1);
		// A scroll event starts a repeat as a held key does, and without this it could fire again
		// in the next round's Update.
		shell.ClearWidgetActionRepeater();
	}
	// another screen's actions are not this one's
	Show(SHELL_SCREEN_SETTINGS);
	// The screen pointer still works while the screen is hidden, so it has to refuse actions by
	// itself. Row 1 would have stepped the frame rate away from the 60 set in SetUp.
	EXPECT_FALSE(Act(screen, WIDGET_ACTION_COMMAND, 1));
	EXPECT_EQ(Int("com_engineHz"), 60);
}

TEST_F(ShellOptionsTest, TheSystemOptionsHeadingAndRowsShowOnTheShippedMovie) {
	Open();
	cvarSystem->SetCVarInteger("r_multiSamples", 4);
	Show(SHELL_SCREEN_SYSTEM_OPTIONS);
	kuMenuScreen* const screen = shell.GetMenuScreen(SHELL_SCREEN_SYSTEM_OPTIONS);
	screen->Update();
	kuSWFScriptObject& root = shell.GetGUI()->GetRootObject();
	kuSWFTextInstance* const heading = root.GetNestedText("menuSystemOptions", "info", "txtHeading");
	ASSERT_NE(heading, nullptr);
	// With no dictionary loaded, the text field holds the string's id instead of a translated
	// heading.
	EXPECT_STREQ(heading->text.c_str(), "#str_00183");
	// Items are numbered as the fields are: item3 is antialiasing here, and item5 below is texture
	// detail.
	kuSWFScriptObject* const row = root.GetNestedObj("menuSystemOptions", "info", "options", "item3");
	ASSERT_NE(row, nullptr);
	kuSWFTextInstance* const value = row->GetNestedText("type", "sliderText", "txtVal");
	ASSERT_NE(value, nullptr);
	EXPECT_STREQ(value->text.c_str(), "4x");
	// the sliders stop at their percentage's frame, past either end at the end
	const struct {
		// Frames count from 1, so the frame is the percentage plus one: 0.5 is 75 percent and
		// frame 76, and the ends are 1 and 101. The two huge values have to be limited before they
		// become a frame number, as they do not fit an int.
		const char* lodBias;
		int frame;
	} bars[] = {{"0.5", 76}, {"-1", 1}, {"1e30", 101}, {"-1e30", 1}};
	for (const auto& b : bars) {
		SCOPED_TRACE(b.lodBias);
		cvarSystem->SetCVarString("r_lodBias", b.lodBias);
		screen->Update();
		kuSWFScriptObject* const bar = root.GetNestedObj("menuSystemOptions", "info", "options", "item5", "type");
		ASSERT_NE(bar, nullptr);
		kuSWFSpriteInstance* const sliderBar = bar->GetNestedSprite("sliderBar");
		ASSERT_NE(sliderBar, nullptr);
		EXPECT_EQ(sliderBar->currentFrame, b.frame);
	}
}

// ---- the archive rule

TEST_F(ShellOptionsTest, AStepKeepsAWriteOthersAskedForAndAQuitWithTheScreenOpenKeepsTheValues) {
	Open();
	kuMenuScreen_Shell_SystemOptions* const screen =
	    Screen<kuMenuScreen_Shell_SystemOptions>(SHELL_SCREEN_SYSTEM_OPTIONS);
	ASSERT_NE(screen, nullptr);
	Show(SHELL_SCREEN_SYSTEM_OPTIONS);
	// The open screen's own data source, not a separate one as in the table tests, because the
	// holding back of writes is tied to this screen being open.
	system_t& data = screen->GetSettingsData();

	// a binding changed while the screen is open is still written after the next step
	kuKeyInput::SetBinding(K_F5, "savegame quick");
	ASSERT_TRUE(ArchiveMarked());
	// A step may take back only the mark it made itself. Clearing the flag outright would lose the
	// new binding.
	data.AdjustField(system_t::SYSTEM_FIELD_VOLUME, -1);
	EXPECT_TRUE(ArchiveMarked());

	// the engine wrote; steps then ask for no write
	ClearArchive();
	data.AdjustField(system_t::SYSTEM_FIELD_VOLUME, -1);
	EXPECT_FALSE(ArchiveMarked());

	// quitting now: the shut-down write takes the applied values
	kuConfigHold::MarkHeldChanges();
	EXPECT_TRUE(ArchiveMarked());

	// once left, nothing is held
	Show(SHELL_SCREEN_SETTINGS);
	// Leaving the screen has itself asked for a write, so the flag is cleared before checking that
	// nothing more is held.
	ClearArchive();
	kuConfigHold::MarkHeldChanges();
	EXPECT_FALSE(ArchiveMarked());

	// open with no change held: no write at shut-down
	Show(SHELL_SCREEN_SYSTEM_OPTIONS);
	kuConfigHold::MarkHeldChanges();
	EXPECT_FALSE(ArchiveMarked());
}

// ---- the game options

TEST_F(ShellOptionsTest, TheFieldOfViewStepsByFiveWithinItsRangeFromInsideAndOutside) {
	// Steps add 5 and then clamp to 80..100 without rounding to a multiple: 83 becomes 88, while
	// 70 + 5 = 75 is raised to 80 and 120 - 5 = 115 is lowered to 100. INT_MIN and INT_MAX steps
	// must end at the limits, though five times either does not fit an int.
	const struct {
		int start, amount, result;
	} cases[] = {{95, 1, 100}, {100, 1, 100},  {80, -1, 80},  {85, -1, 80}, {90, 1, 95},        {70, 1, 80},
	             {70, -1, 80}, {120, -1, 100}, {120, 1, 100}, {83, 1, 88},  {100, INT_MIN, 80}, {80, INT_MAX, 100}};
	game_t data;
	for (const auto& c : cases) {
		SCOPED_TRACE(testing::Message() << c.start << " by " << c.amount);
		cvarSystem->SetCVarInteger("g_fov", c.start);
		data.LoadData();
		EXPECT_EQ(data.GetField(game_t::GAME_FIELD_FOV).ToInteger(), c.start) << "shown as it is";
		data.AdjustField(game_t::GAME_FIELD_FOV, c.amount);
		EXPECT_EQ(data.GetField(game_t::GAME_FIELD_FOV).ToInteger(), c.result);
		// Unlike the system options, the game options edit a copy, which reaches the variables
		// through CommitData.
		EXPECT_EQ(Int("g_fov"), c.start) << "nothing reaches the variable before the commit";
	}
	// a console value past the integers: the largest integer, and a step brings it back
	for (const char* text : {"3e9", "-3e9", "nan"}) {
		SCOPED_TRACE(text);
		cvarSystem->SetCVarString("g_fov", text);
		data.LoadData();
		data.AdjustField(game_t::GAME_FIELD_FOV, 1);
		const int fov = data.GetField(game_t::GAME_FIELD_FOV).ToInteger();
		// Either end will do: which one is reached depends on the integer the text turned into,
		// and the clamp brings it into range from there.
		EXPECT_TRUE(fov == 80 || fov == 100) << fov;
	}
}

TEST_F(ShellOptionsTest, CommittingTheFieldOfViewMovesTheGunInSinglePrecision) {
	game_t data;
	for (int fov : {80, 85, 90, 95, 100}) {
		SCOPED_TRACE(fov);
		// Starts from the far end, so that the commit has a real change to make for each angle, 80
		// included.
		cvarSystem->SetCVarInteger("g_fov", fov == 80 ? 100 : 80);
		data.LoadData();
		// Four steps cross the range and the fifth is clamped, so this ends at 100, or at 80 for
		// the first angle, whatever happens at the limit.
		for (int i = 0; i < 5; i++) {
			data.AdjustField(game_t::GAME_FIELD_FOV, fov == 80 ? -1 : 1);
		}
		// Walks back from 100 to the wanted angle: for 90 that is 4 - 10 / 5 = 2 steps of 5. For
		// 80 the loop above has already arrived.
		for (int i = 0; i < (fov == 80 ? 0 : 4 - (fov - 80) / 5); i++) {
			data.AdjustField(game_t::GAME_FIELD_FOV, -1);
		}
		ASSERT_EQ(data.GetField(game_t::GAME_FIELD_FOV).ToInteger(), fov);
		data.CommitData();
		EXPECT_EQ(Int("g_fov"), fov);
		// (fov - 80) / 20 * (0 - 3) + 3 in float32; the variable keeps six decimals
		const float gun = (static_cast<float>(fov) - 80.0f) / 20.0f * -3.0f + 3.0f;
		EXPECT_FLOAT_EQ(Float("g_gunX"), gun);
	}
	EXPECT_FLOAT_EQ(LinearAdjust(90.0f, 80.0f, 100.0f, 3.0f, 0.0f), 1.5f);
}

TEST_F(ShellOptionsTest, TheGameOptionsWriteOnlyWhenLeftWithAChange) {
	Open();
	kuMenuScreen_Shell_GameOptions* const screen = Screen<kuMenuScreen_Shell_GameOptions>(SHELL_SCREEN_GAME_OPTIONS);
	ASSERT_NE(screen, nullptr);
	const struct {
		const char* cvar;
		int field;
	} toggles[] = {{"g_checkpoints", 1}, {"ui_autoSwitch", 2},  {"ui_autoReload", 3}, {"aa_targetAimAssistEnable", 4},
	               {"in_alwaysRun", 5},  {"g_weaponShadows", 6}};
	for (const auto& t : toggles) {
		SCOPED_TRACE(t.cvar);
		// Kept as a bool because the expectations are relative to it: the six settings do not
		// share one default.
		const bool was = Int(t.cvar) != 0;
		// twice is as it was: nothing written
		Show(SHELL_SCREEN_GAME_OPTIONS);
		ClearArchive();
		EXPECT_TRUE(Act(screen, WIDGET_ACTION_PRESS_FOCUSED, t.field));
		EXPECT_TRUE(Act(screen, WIDGET_ACTION_PRESS_FOCUSED, t.field));
		EXPECT_EQ(screen->GetOptions()->GetFocusIndex(), t.field);
		Show(SHELL_SCREEN_SETTINGS);
		EXPECT_EQ(Int(t.cvar) != 0, was);
		EXPECT_FALSE(ArchiveMarked());
		// once: written when left, not before
		Show(SHELL_SCREEN_GAME_OPTIONS);
		EXPECT_TRUE(Act(screen, WIDGET_ACTION_PRESS_FOCUSED, t.field));
		// The press has flipped only the screen's copy. The variable follows once the screen is
		// hidden below.
		EXPECT_EQ(Int(t.cvar) != 0, was);
		EXPECT_TRUE(Act(screen, WIDGET_ACTION_GO_BACK));
		EXPECT_EQ(shell.Next(), SHELL_SCREEN_SETTINGS);
		Show(SHELL_SCREEN_SETTINGS);
		EXPECT_EQ(Int(t.cvar) != 0, !was);
		EXPECT_TRUE(ArchiveMarked());
		ClearArchive();
	}
	// a left or right on a toggle flips it too; on the field of view it steps
	Show(SHELL_SCREEN_GAME_OPTIONS);
	game_t& data = screen->GetSettingsData();
	const bool run = data.GetField(game_t::GAME_FIELD_ALWAYS_SPRINT).ToBool();
	// A toggle has no direction, so a step to the left flips it just as a step to the right or a
	// press would.
	Press(screen->GetOptions(), game_t::GAME_FIELD_ALWAYS_SPRINT, WIDGET_EVENT_SCROLL_LEFT);
	EXPECT_NE(data.GetField(game_t::GAME_FIELD_ALWAYS_SPRINT).ToBool(), run);
	// Ends the repeat of the first row before the second is pressed, since no release event is
	// sent.
	shell.ClearWidgetActionRepeater();
	Press(screen->GetOptions(), game_t::GAME_FIELD_FOV, WIDGET_EVENT_SCROLL_RIGHT);
	// One step of 5 from the default of 80. The earlier visits flipped toggles and left this field
	// alone.
	EXPECT_EQ(data.GetField(game_t::GAME_FIELD_FOV).ToInteger(), 85);
	EXPECT_EQ(screen->GetOptions()->GetFocusIndex(), game_t::GAME_FIELD_FOV);
}

// ---- the stereoscopic settings

TEST_F(ShellOptionsTest, TheStereoModeWrapsOverFiveModesOrSixWithQuadBuffer) {
	// The mode wraps modulo 5, or modulo 6 with quad buffer, and an outside start is wrapped
	// rather than sent to the first entry: 100 + 1 = 101 leaves 1, and -7 with no step gives 5.
	// INT_MAX + 1 leaves 3 modulo 5 and INT_MIN - 1 gives 3 modulo 6; neither sum fits an int.
	const struct {
		bool quad;
		int start, amount, result;
	} cases[] = {{false, 0, -1, 4},  {true, 0, -1, 5}, {false, 4, 1, 0},       {true, 5, 1, 0},
	             {true, 4, 1, 5},    {false, 5, 1, 1}, {false, 5, -1, 4},      {false, 2, 1, 3},
	             {false, 100, 1, 1}, {true, -7, 0, 5}, {false, INT_MAX, 1, 3}, {true, INT_MIN, -1, 3}};
	stereo_t data;
	for (const auto& c : cases) {
		SCOPED_TRACE(testing::Message() << c.start << " by " << c.amount << (c.quad ? " quad" : ""));
		stereo.quadBuffer = c.quad;
		stereo.mode = c.start;
		data.LoadData();
		data.AdjustField(stereo_t::STEREO_FIELD_ENABLE, c.amount);
		EXPECT_EQ(stereo.mode, c.result);
		EXPECT_EQ(data.GetField(stereo_t::STEREO_FIELD_ENABLE).GetType(), kuSWFScriptVar::SWF_VAR_STRING);
	}
	// every mode's text, and the console's modes outside the table
	const char* const texts[] = {"#str_00641",
	                             "#str_swf_stereo_side_by_side",
	                             "#str_swf_stereo_top_and_bottom",
	                             "#str_swf_stereo_side_by_side_full",
	                             "#str_swf_stereo_interlaced",
	                             "#str_swf_stereo_quad"};
	for (int mode = -2; mode < 8; mode++) {
		stereo.mode = mode;
		data.LoadData();
		EXPECT_EQ(Shown(data.GetField(stereo_t::STEREO_FIELD_ENABLE)), mode >= 0 && mode < 6 ? texts[mode] : "???")
		    << mode;
	}
}

TEST_F(ShellOptionsTest, TheSeparationStaysInRangeAndConvertsToCentimetresAndBack) {
	stereo_t data;
	cvarSystem->SetCVarFloat("stereoRender_interOccularCentimeters", 3.0f);
	data.LoadData();
	// The full range is 6.5 cm, so 3 / 6.5 is 46.15 percent.
	EXPECT_NEAR(data.GetField(stereo_t::STEREO_FIELD_SEPERATION).ToFloat(), 46.1538f, 1e-3f);
	// More presses than the 54 or so needed, to show that the value stops at 100 instead of
	// running past it. The 150 presses down do the same at 0.
	for (int i = 0; i < 80; i++) {
		data.AdjustField(stereo_t::STEREO_FIELD_SEPERATION, 1);
	}
	EXPECT_FLOAT_EQ(data.GetField(stereo_t::STEREO_FIELD_SEPERATION).ToFloat(), 100.0f);
	EXPECT_FLOAT_EQ(Float("stereoRender_interOccularCentimeters"), 6.5f);
	for (int i = 0; i < 150; i++) {
		data.AdjustField(stereo_t::STEREO_FIELD_SEPERATION, -1);
	}
	EXPECT_FLOAT_EQ(data.GetField(stereo_t::STEREO_FIELD_SEPERATION).ToFloat(), 0.0f);
	EXPECT_FLOAT_EQ(Float("stereoRender_interOccularCentimeters"), 0.0f);
	// An amount of 13 is 13 percent at once, or 0.845 cm, written as the same float expression
	// below so that rounding agrees.
	data.AdjustField(stereo_t::STEREO_FIELD_SEPERATION, 13);
	EXPECT_FLOAT_EQ(Float("stereoRender_interOccularCentimeters"), 13.0f / 100.0f * 6.5f);
	// the swap flips its variable at once
	cvarSystem->SetCVarInteger("stereoRender_swapEyes", 3);
	// Any value but zero counts as swapped, so 3 reads as true and flips to 0. The next flip gives
	// 1, not the former 3.
	data.LoadData();
	EXPECT_TRUE(data.GetField(stereo_t::STEREO_FIELD_SWAP).ToBool());
	data.AdjustField(stereo_t::STEREO_FIELD_SWAP, 1);
	EXPECT_EQ(Int("stereoRender_swapEyes"), 0);
	data.AdjustField(stereo_t::STEREO_FIELD_SWAP, -1);
	EXPECT_EQ(Int("stereoRender_swapEyes"), 1);
}

TEST_F(ShellOptionsTest, AHeldKeyChangesTheModeOnceButKeepsMovingTheSeparation) {
	Open();
	kuMenuScreen_Shell_Stereoscopics* const screen =
	    Screen<kuMenuScreen_Shell_Stereoscopics>(SHELL_SCREEN_STEREOSCOPICS);
	ASSERT_NE(screen, nullptr);
	cvarSystem->SetCVarFloat("stereoRender_interOccularCentimeters", 3.25f);  // 50 percent
	Show(SHELL_SCREEN_STEREOSCOPICS);
	Press(screen->GetOptions(), stereo_t::STEREO_FIELD_ENABLE, WIDGET_EVENT_SCROLL_RIGHT);
	// Four seconds of holding, far longer than the 400 ms after which the separation row is seen
	// repeating below.
	for (int i = 0; i < 20; i++) {
		shell.now += 200;
		shell.Update();
	}
	EXPECT_EQ(stereo.mode, 1);
	EXPECT_EQ(stereo.modeChanges, 1);
	Press(screen->GetOptions(), stereo_t::STEREO_FIELD_ENABLE, WIDGET_EVENT_SCROLL_RIGHT_RELEASE);

	Press(screen->GetOptions(), stereo_t::STEREO_FIELD_SEPERATION, WIDGET_EVENT_SCROLL_LEFT);
	EXPECT_EQ(screen->GetOptions()->GetFocusIndex(), stereo_t::STEREO_FIELD_SEPERATION);
	// Starts the repeat. The press takes one step, this update one and the ten updates that follow
	// one each, twelve in all: 50 - 12 = 38.
	shell.now += 400;
	shell.Update();
	for (int i = 0; i < 10; i++) {
		shell.now += 2;
		shell.Update();
	}
	EXPECT_FLOAT_EQ(screen->GetSettingsData().GetField(stereo_t::STEREO_FIELD_SEPERATION).ToFloat(), 38.0f);
	Press(screen->GetOptions(), stereo_t::STEREO_FIELD_SEPERATION, WIDGET_EVENT_SCROLL_LEFT_RELEASE);
	// Long enough for further repeats, had the release not ended them.
	shell.now += 100;
	shell.Update();
	EXPECT_FLOAT_EQ(screen->GetSettingsData().GetField(stereo_t::STEREO_FIELD_SEPERATION).ToFloat(), 38.0f);
}

TEST_F(ShellOptionsTest, LeavingTheStereoScreenOffersARestartOnlyIntoOrOutOfQuadBuffer) {
	Open();
	kuMenuScreen_Shell_Stereoscopics* const screen =
	    Screen<kuMenuScreen_Shell_Stereoscopics>(SHELL_SCREEN_STEREOSCOPICS);
	ASSERT_NE(screen, nullptr);
	// Makes mode 5 available. With six modes, one step back from 0 lands on it and one step on
	// from it returns to 0.
	stereo.quadBuffer = true;
	const struct {
		// Only the first and last modes count: 4 stepped on and back passes through quad buffer,
		// yet ends where it began and asks for nothing. An empty list of amounts opens and leaves
		// the screen untouched.
		int start;
		std::vector<int> amounts;
		bool restart, write;
	} cases[] = {
	    {1, {1}, false, true},      {0, {-1}, true, true},      {5, {1}, true, true},  {5, {-1}, true, true},
	    {1, {1, -1}, false, false}, {4, {1, -1}, false, false}, {0, {}, false, false},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(testing::Message() << "from " << c.start << " in " << c.amounts.size() << " steps");
		dialog.ClearDialogs(true);
		stereo.mode = c.start;
		Show(SHELL_SCREEN_STEREOSCOPICS);
		ClearArchive();
		for (int amount : c.amounts) {
			// Steps the data source directly, so no key repeat is started and the focus plays no
			// part.
			screen->GetSettingsData().AdjustField(stereo_t::STEREO_FIELD_ENABLE, amount);
		}
		EXPECT_FALSE(ArchiveMarked()) << "no write while stepping";
		EXPECT_TRUE(Act(screen, WIDGET_ACTION_GO_BACK));
		EXPECT_EQ(shell.Next(), SHELL_SCREEN_SETTINGS);
		Show(SHELL_SCREEN_SETTINGS);
		EXPECT_EQ(Queue(), c.restart ? "GDM_GAME_RESTART_REQUIRED" : "");
		EXPECT_EQ(ArchiveMarked(), c.write);
	}
	// a press steps the focused row forward: the mode, a percent of separation, the swap
	Show(SHELL_SCREEN_STEREOSCOPICS);
	// Set beneath the open screen, so the screen is left and shown again to start from mode 2.
	stereo.mode = 2;
	Show(SHELL_SCREEN_SETTINGS);
	Show(SHELL_SCREEN_STEREOSCOPICS);
	EXPECT_TRUE(Act(screen, WIDGET_ACTION_PRESS_FOCUSED, stereo_t::STEREO_FIELD_ENABLE));
	EXPECT_EQ(stereo.mode, 3);
	// Expected relative to what is there, since a press flips whichever way the eyes are set.
	const int swap = Int("stereoRender_swapEyes");
	EXPECT_TRUE(Act(screen, WIDGET_ACTION_PRESS_FOCUSED, stereo_t::STEREO_FIELD_SWAP));
	EXPECT_EQ(screen->GetOptions()->GetFocusIndex(), stereo_t::STEREO_FIELD_SWAP);
	EXPECT_EQ(Int("stereoRender_swapEyes"), swap == 0 ? 1 : 0);
	Show(SHELL_SCREEN_SETTINGS);
	EXPECT_FALSE(Act(screen, WIDGET_ACTION_PRESS_FOCUSED, 0)) << "not the active screen";
}

TEST_F(ShellOptionsTest, TheEyePreviewsDrawTheirMaterials) {
	Open();
	kuMenuScreen_Shell_Stereoscopics* const screen =
	    Screen<kuMenuScreen_Shell_Stereoscopics>(SHELL_SCREEN_STEREOSCOPICS);
	ASSERT_NE(screen, nullptr);
	ASSERT_NE(screen->GetLeftEyeMaterial(), nullptr);
	EXPECT_EQ(kuStr::Icmp(screen->GetLeftEyeMaterial()->GetName(), "vorkLeftEye"), 0);
	EXPECT_EQ(kuStr::Icmp(screen->GetRightEyeMaterial()->GetName(), "vorkRightEye"), 0);
	// the shipped materials draw the generated pictures
	const bytes_t materials = ReadHostFile("base/materials/menus.mtr");
	const std::string text(materials.begin(), materials.end());
	for (const char* picture : {"guis/assets/mainmenu/stereo_left.tga", "guis/assets/mainmenu/stereo_right.tga"}) {
		EXPECT_NE(text.find(picture), std::string::npos) << picture;
		EXPECT_FALSE(ReadHostFile(std::string("base/") + picture).empty()) << picture << " is made by the build";
	}
	Show(SHELL_SCREEN_STEREOSCOPICS);
	kuSWFScriptObject& root = shell.GetGUI()->GetRootObject();
	kuSWFSpriteInstance* const left = root.GetNestedSprite("menuStereoscopics", "info", "leftEye");
	kuSWFSpriteInstance* const right = root.GetNestedSprite("menuStereoscopics", "info", "rightEye");
	ASSERT_NE(left, nullptr);
	ASSERT_NE(right, nullptr);
	// Compares pointers: the sprite has to hold the very material the screen looked up, not one of
	// the same name.
	EXPECT_EQ(left->GetMaterial(), screen->GetLeftEyeMaterial());
	EXPECT_EQ(right->GetMaterial(), screen->GetRightEyeMaterial());
}

// ---- the resolution screen

TEST_F(ShellOptionsTest, TheResolutionRowsNameTheirDisplayOnlyWhenThereAreTwo) {
	Open();
	kuMenuScreen_Shell_Resolution* const screen = Screen<kuMenuScreen_Shell_Resolution>(SHELL_SCREEN_RESOLUTION);
	ASSERT_NE(screen, nullptr);
	// Supplies only the word for a display. Ids without an entry still appear as they are, as
	// "#str_swf_disabled" does in the rows below. TearDown empties the dictionary again.
	const char monitor[] = "{\n\"#str_swf_monitor\" \"Monitor\"\n}\n";
	ASSERT_TRUE(kuLocalization::LoadDictionary(reinterpret_cast<const byte*>(monitor), sizeof(monitor) - 1,
	                                           "strings/english_options.lang"));
	const struct {
		std::vector<std::vector<vidMode_t>> displays;
		std::vector<std::string> rows;
		// Each choice is a pair of r_fullscreen and r_vidMode: {0, 0} is windowed, {-2, 0}
		// borderless, and then come display from 1 and mode from 0. The mode number restarts with
		// each display, so the fifth row of the last case is {2, 1}.
		std::vector<choice_t> choices;
	} cases[] = {
	    {{}, {"#str_swf_disabled", "Borderless Fullscreen"}, {{0, 0}, {-2, 0}}},
	    {{{{1280, 720, 60}, {1920, 1080, 120}}},
	     {"#str_swf_disabled", "Borderless Fullscreen", "1280 x  720", "1920 x 1080 @ 120hz"},
	     {{0, 0}, {-2, 0}, {1, 0}, {1, 1}}},
	    {{{{1280, 720, 60}}, {{2560, 1440, 60}, {2560, 1440, 120}}},
	     {"#str_swf_disabled", "Borderless Fullscreen", "Monitor 1: 1280 x  720", "Monitor 2: 2560 x 1440",
	      "Monitor 2: 2560 x 1440 @ 120hz"},
	     {{0, 0}, {-2, 0}, {1, 0}, {2, 0}, {2, 1}}},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.displays.size());
		displays = c.displays;
		// shown twice: the same rows
		for (int showing = 0; showing < 2; showing++) {
			// The second showing catches rows that are added to the old list instead of replacing
			// it.
			Show(SHELL_SCREEN_RESOLUTION);
			kuMenuWidget_DynamicList* const list = screen->GetOptions();
			ASSERT_EQ(list->NumRows(), static_cast<int>(c.rows.size()));
			ASSERT_EQ(screen->GetRowSettings().Num(), static_cast<int>(c.choices.size()));
			for (size_t i = 0; i < c.rows.size(); i++) {
				EXPECT_STREQ(list->GetRow(static_cast<int>(i))[0].c_str(), c.rows[i].c_str()) << i;
				EXPECT_TRUE(screen->GetRowSettings()[static_cast<int>(i)] == c.choices[i]) << i;
			}
			// Leaves the screen so that the next Show opens it afresh and rebuilds the rows.
			Show(SHELL_SCREEN_SYSTEM_OPTIONS);
		}
	}
}

TEST_F(ShellOptionsTest, TheCurrentSettingIsSelectedAndPlacedInTheView) {
	Open();
	kuMenuScreen_Shell_Resolution* const screen = Screen<kuMenuScreen_Shell_Resolution>(SHELL_SCREEN_RESOLUTION);
	ASSERT_NE(screen, nullptr);
	// Width and height both grow at a steady 60 Hz, so the filter keeps each mode in place and a
	// mode's number is its index here.
	std::vector<vidMode_t> eighteen;
	for (int i = 0; i < 18; i++) {
		eighteen.push_back({1280 + 16 * i, 720 + 8 * i, 60});
	}
	const struct {
		// The row is the mode plus 2, for the windowed and borderless rows, and 0 when nothing
		// matches. Seven rows are visible. A row past the first seven goes to the top of the view,
		// but no further than the last full page: of 20 rows, row 10 gives offset 10 and focus 0,
		// while row 15 gives offset 13 and focus 2.
		int modes, fullscreen, vidmode;
		int selected, offset, focus;
	} cases[] = {
	    {3, 0, 0, 0, 0, 0},    {3, -2, 0, 1, 0, 1}, {5, 1, 3, 5, 0, 5},  {18, 1, 13, 15, 13, 2},
	    {18, 1, 8, 10, 10, 0}, {18, 1, 4, 6, 0, 6}, {18, 1, 5, 7, 7, 0}, {18, 1, 17, 19, 13, 6},
	    {18, 1, 18, 0, 0, 0},  {3, 2, 0, 0, 0, 0},  {3, 1, -1, 0, 0, 0},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(testing::Message() << c.modes << " modes, " << c.fullscreen << " " << c.vidmode);
		displays = {std::vector<vidMode_t>(eighteen.begin(), eighteen.begin() + c.modes)};
		cvarSystem->SetCVarInteger("r_fullscreen", c.fullscreen);
		cvarSystem->SetCVarInteger("r_vidMode", c.vidmode);
		Show(SHELL_SCREEN_RESOLUTION);
		kuMenuWidget_DynamicList* const list = screen->GetOptions();
		EXPECT_EQ(list->GetViewIndex(), c.selected);
		EXPECT_EQ(list->GetViewOffset(), c.offset);
		EXPECT_EQ(list->GetFocusIndex(), c.focus);
		EXPECT_EQ(screen->GetSettingsOnShow().fullscreen, c.fullscreen);
		Show(SHELL_SCREEN_SYSTEM_OPTIONS);
	}
}

TEST_F(ShellOptionsTest, WindowedAndBorderlessApplyAtOnceAndTheCurrentRowChangesNothing) {
	Open();
	kuMenuScreen_Shell_Resolution* const screen = Screen<kuMenuScreen_Shell_Resolution>(SHELL_SCREEN_RESOLUTION);
	ASSERT_NE(screen, nullptr);
	const struct {
		// With three modes the five rows fit the view, so a row's number is also its position on
		// the screen. Row 3 is mode 1, since two rows come before the modes.
		int fullscreen, vidmode, row;
		int wantFullscreen, wantVidmode;
		bool restart;
	} cases[] = {
	    {1, 2, 0, 0, 2, true},   // windowed keeps the mode number
	    {1, 1, 1, -2, 1, true},  // borderless
	    {0, 1, 1, -2, 1, true},   {-2, 0, 0, 0, 0, true}, {0, 0, 0, 0, 0, false},
	    {-2, 0, 1, -2, 0, false}, {1, 1, 3, 1, 1, false},  // the current row
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(testing::Message() << c.fullscreen << " " << c.vidmode << " to row " << c.row);
		cvarSystem->SetCVarInteger("r_fullscreen", c.fullscreen);
		cvarSystem->SetCVarInteger("r_vidMode", c.vidmode);
		Show(SHELL_SCREEN_RESOLUTION);
		// Throws away restarts from the case before, so the count below is this press's own.
		VidRestarts();
		// Show left the resolution screen as the next one. Clearing it proves that the press
		// itself asks for the system options, also when it picks the current row.
		shell.ForgetNext();
		EXPECT_TRUE(Act(screen, WIDGET_ACTION_PRESS_FOCUSED, c.row));
		EXPECT_EQ(shell.Next(), SHELL_SCREEN_SYSTEM_OPTIONS);
		EXPECT_EQ(Int("r_fullscreen"), c.wantFullscreen);
		EXPECT_EQ(Int("r_vidMode"), c.wantVidmode);
		EXPECT_EQ(VidRestarts(), c.restart ? 1 : 0);
		EXPECT_EQ(Queue(), "");
		Show(SHELL_SCREEN_SYSTEM_OPTIONS);
	}
}

TEST_F(ShellOptionsTest, AnotherFullScreenModeIsKeptOnlyWhenConfirmed) {
	Open();
	kuMenuScreen_Shell_Resolution* const screen = Screen<kuMenuScreen_Shell_Resolution>(SHELL_SCREEN_RESOLUTION);
	ASSERT_NE(screen, nullptr);
	displays = {{{1280, 720, 60}, {1920, 1080, 60}}, {{2560, 1440, 60}}};
	enum { ACCEPT, CANCEL, TIMER };
	const struct {
		// Rows 2 and 3 are the first display's modes and row 4 the second display's only one. The
		// starts cover each kind of setting that a refusal has to bring back.
		int fullscreen, vidmode, row, answer;
	} cases[] = {
	    {1, 0, 3, ACCEPT}, {1, 0, 3, CANCEL},  {1, 0, 3, TIMER},  // another mode of the display
	    {0, 0, 4, ACCEPT}, {-2, 0, 2, CANCEL}, {1, 1, 4, TIMER},  // from windowed, borderless, another display
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(testing::Message() << c.fullscreen << " " << c.vidmode << " to row " << c.row << " answer "
		                                << c.answer);
		dialog.ClearDialogs(true);
		cvarSystem->SetCVarInteger("r_fullscreen", c.fullscreen);
		cvarSystem->SetCVarInteger("r_vidMode", c.vidmode);
		Show(SHELL_SCREEN_RESOLUTION);
		// A copy of the pair, taken before the press, so the later checks do not depend on the
		// screen's list.
		const choice_t picked = screen->GetRowSettings()[c.row];
		VidRestarts();
		ClearArchive();
		shell.ForgetNext();
		// The action carries the position in the view, so the scroll offset comes off the row
		// number.
		EXPECT_TRUE(Act(screen, WIDGET_ACTION_PRESS_FOCUSED, c.row - screen->GetOptions()->GetViewOffset()));
		EXPECT_EQ(shell.Next(), -1) << "the screen stays while the dialog asks";
		// The new mode is applied before the answer, so that the user can judge it. Cancel and
		// timeout therefore have to bring the old one back.
		EXPECT_EQ(Int("r_fullscreen"), picked.fullscreen);
		EXPECT_EQ(Int("r_vidMode"), picked.vidMode);
		EXPECT_EQ(VidRestarts(), 1);
		EXPECT_FALSE(ArchiveMarked()) << "not written until confirmed";
		ASSERT_EQ(Queue(), "GDM_CONFIRM_VIDEO_CHANGES");
		// Valid only while the dialog is queued; it is not used again after the answer.
		const kuDialogInfo& info = dialog.Queued(0);
		EXPECT_EQ(info.type, DIALOG_TIMER_ACCEPT_REVERT);
		EXPECT_FALSE(info.pause);
		if (c.answer == TIMER) {
			// 20 seconds from the dialog's start the dialog runs its cancel itself, once
			dialogNow += 19000;
			dialog.Render(false);
			EXPECT_EQ(Queue(), "GDM_CONFIRM_VIDEO_CHANGES") << "a second is left";
			EXPECT_EQ(Int("r_fullscreen"), picked.fullscreen);
			// At 19000 ms one whole second is left. One millisecond later less than a second
			// remains, which already counts as none, so the cancel runs at 19001.
			dialogNow += 1;
			dialog.Render(false);
			// Rendered once more after the timeout: a cancel that ran twice would show as a second
			// restart in the count below.
			dialog.Render(false);
		} else {
			kuSWFScriptFunction* const callback = c.answer == ACCEPT ? info.acceptCallBack : info.cancelCallBack;
			ASSERT_NE(callback, nullptr);
			callback->Call(nullptr, kuSWFParmList());
		}
		EXPECT_EQ(Queue(), "");
		if (c.answer == ACCEPT) {
			EXPECT_EQ(Int("r_fullscreen"), picked.fullscreen);
			EXPECT_EQ(Int("r_vidMode"), picked.vidMode);
			EXPECT_TRUE(ArchiveMarked());
			EXPECT_EQ(shell.Next(), SHELL_SCREEN_SYSTEM_OPTIONS);
			// The accepted mode is already running, so keeping it needs no further restart.
			EXPECT_EQ(VidRestarts(), 0);
		} else {
			EXPECT_EQ(Int("r_fullscreen"), c.fullscreen);
			EXPECT_EQ(Int("r_vidMode"), c.vidmode);
			EXPECT_EQ(shell.Next(), -1) << "the resolution screen stays open";
			// Going back to the earlier mode needs a restart of its own, besides the one counted
			// when the mode was tried.
			EXPECT_EQ(VidRestarts(), 1);
		}
		Show(SHELL_SCREEN_SYSTEM_OPTIONS);
	}
}

TEST_F(ShellOptionsTest, TheModeRowsAreThePlatformsFilteredModesOfEachDisplay) {
	Open();
	kuMenuScreen_Shell_Resolution* const screen = Screen<kuMenuScreen_Shell_Resolution>(SHELL_SCREEN_RESOLUTION);
	ASSERT_NE(screen, nullptr);
	// RGB888 has 24 bits of colour but takes 4 bytes a pixel, so it passes the filter. RGB24 takes
	// 3 bytes and RGB565 takes 2, so both are dropped.
	const uint32_t rgba = SDL_PIXELFORMAT_ARGB8888, rgb888 = SDL_PIXELFORMAT_RGB888, rgb565 = SDL_PIXELFORMAT_RGB565,
	               rgb24 = SDL_PIXELFORMAT_RGB24;
	const struct {
		// Names the rule the case is about, and shows up in the trace when it fails.
		const char* rule;
		std::vector<kuPosix::displayModeEntry_t> modes;
		// Expected rows in list order, without the two fixed rows. Height sorts before width,
		// which is why 1280 x 720 comes ahead of the narrower 1024 x 768. Rates are evened out
		// before repeats are dropped, so 60 Hz and 0 Hz of one size leave a single row.
		std::vector<std::string> rows;
	} cases[] = {
	    {"32-bit modes only",
	     {{1920, 1080, 60, rgb565}, {1920, 1080, 60, rgb24}, {1600, 900, 60, rgba}},
	     {"1600 x  900"}},
	    {"a 24-bit depth in 4-byte pixels is 32-bit", {{1920, 1080, 60, rgb888}}, {"1920 x 1080"}},
	    {"60 and 120 Hz only",
	     {{1920, 1080, 75, rgba}, {1920, 1080, 144, rgba}, {1920, 1080, 120, rgba}},
	     {"1920 x 1080 @ 120hz"}},
	    {"0 Hz counts as 60", {{1920, 1080, 0, rgba}}, {"1920 x 1080"}},
	    {"59 and 119 Hz count as 60 and 120",
	     {{1920, 1080, 59, rgba}, {1920, 1080, 119, rgba}},
	     {"1920 x 1080", "1920 x 1080 @ 120hz"}},
	    {"at least 720 lines",
	     {{1024, 768, 60, rgba}, {1280, 719, 60, rgba}, {1280, 720, 60, rgba}},
	     {"1280 x  720", "1024 x  768"}},
	    {"no repeats", {{1920, 1080, 60, rgba}, {1920, 1080, 0, rgb888}, {1920, 1080, 60, rgba}}, {"1920 x 1080"}},
	    {"by height, then width, then rate",
	     {{1920, 1200, 60, rgba}, {2560, 1080, 60, rgba}, {1920, 1080, 120, rgba}, {1920, 1080, 60, rgba}},
	     {"1920 x 1080", "1920 x 1080 @ 120hz", "2560 x 1080", "1920 x 1200"}},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.rule);
		// A list here takes precedence over displays and can carry pixel formats. It is a single
		// display, so the rows have no monitor prefix.
		rawDisplays = {c.modes};
		Show(SHELL_SCREEN_RESOLUTION);
		kuMenuWidget_DynamicList* const list = screen->GetOptions();
		// The two extra rows are windowed and borderless, which come first whatever the display
		// offers; the mode rows are read from index 2 on.
		ASSERT_EQ(list->NumRows(), static_cast<int>(c.rows.size()) + 2);
		for (size_t i = 0; i < c.rows.size(); i++) {
			EXPECT_STREQ(list->GetRow(static_cast<int>(i) + 2)[0].c_str(), c.rows[i].c_str()) << i;
		}
		Show(SHELL_SCREEN_SYSTEM_OPTIONS);
	}
}
