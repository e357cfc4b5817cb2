// Starting and ending a campaign on the shipped movies (tools/make_ui_data.py):
// the three intros driven frame by frame on the test's clock, the new-game and
// difficulty screens over the nightmare variables, and the credits' roll.

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <string>
#include <vector>

#include "framework/console/CmdSystem.h"
#include "framework/console/KeyInput.h"
#include "framework/decls/tests/DeclTestFixture.h"
#include "game/SysCvar.h"
#include "game/menus/MenuHandler_Shell.h"
#include "game/menus/MenuScreens_Shell.h"
#include "game/menus/MenuWidget_Button.h"
#include "game/menus/MenuWidget_CommandBar.h"
#include "game/menus/MenuWidget_DynamicList.h"
#include "game/menus/tests/MenuTestSupport.h"
#include "game/tests/support/NetLobby.h"
#include "kulib/LangDict.h"
#include "renderer/Font.h"
#include "renderer/images/Image.h"
#include "renderer/materials/Material.h"
#include "swf/SWF.h"
#include "swf/SWFDisplayEntry.h"
#include "swf/SWFScriptObject.h"
#include "swf/SWFSpriteInstance.h"
#include "swf/SWFTextInstance.h"
#include "swf/tests/SWFTestHelpers.h"
#include "sys/Session.h"
#include "sys/Sys.h"

// Runs the campaign screens of a real shell over loaded movies, with time, sound, session and
// console commands under the test's control. The base fixture freezes the movie timelines and
// replaces two commands with recorders; a test then sets a screen or an intro going, advances it
// with Frame, Step or Update, and reads the results back from the movie's own sprites and texts.
// Commands reach the recorders through the command buffer, so a test sees them after executing it.
// Intro tests must also finish the typing by hand, because the sequence waits on reveals that no
// longer advance by themselves.
extern kuCVar swf_timescale;
extern kuCVar swf_loadBinary;

using strings_t = std::vector<std::string>;

namespace {

// Lives outside the fixture because the console takes plain functions as handlers. It outlasts a
// single test, so SetUp clears it.
strings_t commands;
// Rebuilds the command as one string, so a map started with its skill reads back as "map game/box
// 0".
void RecordMap(const kuCmdArgs& args) {
	commands.push_back(std::string("map ") + args.Args());
}
void RecordDisconnect(const kuCmdArgs& args) {
	commands.push_back("disconnect");
}

// The shell under test with its outside inputs pinned. Both clocks read the same field, so moving
// `now` moves everything the shell times, and the dialog state is fixed at false whatever the
// process holds.
class TestShell : public kuMenuHandler_Shell {
public:
	int now = 1000;
	// Returned to the shell as it stands, so it has to be set before an intro is shown for the
	// voice-over to be recorded.
	menutest::RecordingSoundWorld* introSounds = nullptr;
	int Milliseconds() const override { return now; }

protected:
	int SystemMilliseconds() const override { return now; }
	bool DialogActive() const override { return false; }
	kuSoundWorld* IntroSoundWorld() const override { return introSounds; }
};

class ShellCampaignTest : public DeclTest {
protected:
	// Order matters here: movies, font, session and commands are in place before Initialize loads
	// the shell movie, and the menu is activated before the state steps. The two steps at the end
	// leave the shell idle, which is where each test begins.
	void SetUp() override {
		DeclTest::SetUp();
		Start();
		globalImages->Init();
		Put("newfonts/Arial_Narrow/48.dat", FixedAdvanceFont());
		// The movies are copied from the host's build output into the game's file system under the
		// same relative name, which is where the shell looks for them.
		for (const char* name : {"shell", "vorkIntro", "mordIntro", "keldIntro"}) {
			const bytes_t movie = ReadHostFile(std::string("base/swf/") + name + ".swf");
			ASSERT_FALSE(movie.empty()) << "base/swf/" << name << ".swf is made by the build";
			PutGameFile(std::string("swf/") + name + ".swf", movie);
		}
		oldSession = session;
		session = &net;
		// the movies' timelines run on the wall clock: held still, the test steps the intro's frames itself
		timescale = swf_timescale.GetFloat();
		swf_timescale.SetFloat(0.0f);
		// Removing first lets the recorders take over names that may already be registered;
		// otherwise a real map load or disconnect could run.
		for (const char* name : {"map", "disconnect"}) {
			cmdSystem->RemoveCommand(name);
		}
		cmdSystem->AddCommand("map", RecordMap, CMD_SYSTEM, "records the map");
		cmdSystem->AddCommand("disconnect", RecordDisconnect, CMD_SYSTEM, "records the disconnect");
		commands.clear();
		// Console variables outlive a test, so the three unlocks and the skill are put back to a
		// known start: nothing unlocked, skill 1.
		for (kuCVar* var : {&g_nightmare, &g_mordNightmare, &g_keldNightmare}) {
			var->SetBool(false);
		}
		g_skill.SetInteger(1);
		shell.introSounds = &introSounds;
		shell.SetInGame(false);
		shell.Initialize("shell", &sounds);
		ASSERT_TRUE(shell.GetGUI()->IsLoaded());
		shell.ActivateMenu(true);
		Step(SHELL_STATE_PRESS_START);
		Step(SHELL_STATE_IDLE);
	}
	// Undoes SetUp with the shell first, while its session, sounds and images still exist. The
	// buffer is then run while the recorders are still registered, so a command left over from a
	// test ends in them and not in a later test.
	void TearDown() override {
		shell.Cleanup();
		cmdSystem->ExecuteCommandBuffer();
		cmdSystem->RemoveCommand("map");
		cmdSystem->RemoveCommand("disconnect");
		kuLocalization::ClearDictionary();
		session = oldSession;
		swf_timescale.SetFloat(timescale);
		R_ResetFonts();
		globalImages->Shutdown();
		DeclTest::TearDown();
	}
	// SetState alone is not enough for the tests; the Update that follows lets the shell act on
	// the new state.
	void Step(int state) {
		shell.SetState(state);
		shell.Update();
	}
	// One movie frame of the intro at 30 frames a second: the shell's update, then the intro's timeline.
	void Frame() {
		// Time is derived from the frame count and rounded up, so no error builds up: frames 1, 2
		// and 3 fall at 1034, 1067 and 1100. Neighbouring frames are 33 or 34 ms apart, which is
		// where the 34 in the timing checks comes from.
		frames++;
		shell.now = 1000 + (frames * 1000 + 29) / 30;
		shell.Update();
		kuSWF* intro = shell.GetIntroGui();
		// Update may start or end the intro, so its movie is looked up after it. With
		// swf_timescale at 0 the timeline gets its frame from these two calls: Run advances it,
		// RunActions then executes the scripts.
		if (intro != nullptr && intro->IsActive()) {
			intro->GetMainSpriteInstance()->Run();
			intro->GetMainSpriteInstance()->RunActions();
		}
	}
	// Runs what is waiting in the buffer, then hands over the record and leaves it empty. Each
	// call therefore returns just what arrived since the previous one, and an empty result proves
	// that nothing new was given.
	strings_t Commands() {
		cmdSystem->ExecuteCommandBuffer();
		strings_t out;
		out.swap(commands);
		return out;
	}
	// Precondition: an intro has been shown, since the movie pointer is used unchecked. The same
	// holds for InfoText.
	kuSWFSpriteInstance* Info(int i) { return shell.GetIntroGui()->GetRootObject().GetNestedSprite(va("info%d", i)); }
	kuSWFTextInstance* InfoText(int i) {
		return shell.GetIntroGui()->GetRootObject().GetNestedText(va("info%d", i), "txtInfo", "txtVal");
	}
	// A text counts as started once its sprite stands on the frame labelled "active".
	static bool Active(kuSWFSpriteInstance* s) { return s->currentFrame == s->FindFrame("active"); }
	// Reads the alpha multiplier from the sprite's own display entry, as set, so values below 0 or
	// above 1 would show too.
	static float Alpha(kuSWFSpriteInstance* s) { return s->FindOwnEntry()->cxf.mul.w; }
	// The texts type on the wall clock while drawn: held still, only the test finishes them.
	void HoldTyping(int count) {
		for (int i = 0; i < count; i++) {
			// Overwrites the delay the intro gave the text, so a test that checks the delay must
			// do so before calling this.
			InfoText(i)->revealDelay = INT_MAX / 4;
		}
	}
	// Finishes every reveal that has been asked for; returns the numbers of those it finished.
	std::vector<int> TypeRequested(int count) {
		std::vector<int> done;
		for (int i = 0; i < count; i++) {
			kuSWFTextInstance* t = InfoText(i);
			// A reveal may be merely requested or already running, and both count as unfinished.
			// Clearing the two flags and moving the index to the text's end leaves the state of a
			// completed reveal. A text nobody asked for is left alone, so the returned numbers
			// also show which texts the intro has reached.
			if (t->revealRequested || t->revealActive) {
				t->revealRequested = false;
				t->revealActive = false;
				t->typewriterIndex = t->text.Length();
				done.push_back(i);
			}
		}
		return done;
	}

	// Members are destroyed in reverse order, so the sounds and the session go before the shell.
	// That is why TearDown calls Cleanup and does not leave the work to the shell's destructor.
	TestShell shell;
	menutest::RecordingSoundWorld sounds;
	menutest::RecordingSoundWorld introSounds;
	kuNet::Session net;
	kuSession* oldSession = nullptr;
	int frames = 0;
	float timescale = 1.0f;
};

// ---- the intros

TEST_F(ShellCampaignTest, TheBaseIntroTypesEachTextClimbsItAndGivesItsMapOnce) {
	// the third text takes three lines, the others one
	const char dictionary[] = "{\n\"#str_03012\"\t\"First\\nSecond\\nThird\"\n}\n";
	// The length leaves out the literal's terminating zero. Only this one key is defined, so the
	// other texts keep showing their raw string names, as the expected list has them.
	kuLocalization::LoadDictionary(reinterpret_cast<const byte*>(dictionary), sizeof(dictionary) - 1,
	                               "strings/english_test.lang");
	shell.ShowVorkIntro();
	ASSERT_TRUE(shell.GetIntroPlaying());
	ASSERT_NE(shell.GetIntroGui(), nullptr);
	EXPECT_TRUE(shell.GetIntroGui()->IsActive());
	EXPECT_EQ(Commands(), strings_t{});

	const char* const expected[7] = {
	    "#str_04052 #str_04053", "#str_04054 #str_04055", "First\nSecond\nThird", "#str_04056", "#str_04057",
	    "#str_04058 #str_04059", "#str_04060 #str_04061"};
	for (int i = 0; i < 7; i++) {
		SCOPED_TRACE(i);
		kuSWFTextInstance* t = InfoText(i);
		ASSERT_NE(t, nullptr);
		EXPECT_STREQ(t->GetText().c_str(), expected[i]);
		EXPECT_EQ(t->renderMode, SWF_TEXT_MODE_TYPEWRITER);
		EXPECT_EQ(t->revealDelay, 50);
		EXPECT_FALSE(t->revealActive);
		EXPECT_TRUE(t->stroke);
		EXPECT_STREQ(t->renderSound.c_str(), "gui/teletype/print_text");
		EXPECT_TRUE(Info(i)->GetScriptObject()->Get("onEnterFrame").IsFunction());
		// Gives all texts one known starting height, so the heights checked later do not depend on
		// the movie's layout.
		Info(i)->SetYPos(680.0f);
	}
	EXPECT_TRUE(shell.GetIntroGui()->GetGlobal()->Get("playVo").IsFunction());
	// the looping background in place of the movie's own picture
	kuSWFSpriteInstance* img = shell.GetIntroGui()->GetRootObject().GetNestedSprite("intro", "img");
	ASSERT_NE(img, nullptr);
	ASSERT_NE(img->GetMaterial(), nullptr);
	EXPECT_STREQ(img->GetMaterial()->GetName(), "gui/intro/introloop");
	HoldTyping(7);

	// input goes nowhere while it plays
	sysEvent_t key = {};
	key.type = SEV_KEY;
	key.value = K_ESCAPE;
	key.value2 = 1;
	EXPECT_TRUE(shell.HandleGuiEvent(&key));

	// A zero marks a height not yet recorded; the heights being measured lie well above it, so the
	// first sighting sticks.
	float yAtNextStart[7] = {};
	float yAtHide[7] = {};
	int mapsAtHide[7] = {};
	bool requested[7] = {};
	strings_t maps;
	// The bound ends the loop if the intro stalls, and the checks below then fail on the missing
	// heights.
	for (int f = 0; f < 4000 && Info(6)->IsVisible(); f++) {
		Frame();
		// Typing is finished after the frame has run, so the intro finds the text complete on its
		// next call at the earliest.
		for (int i : TypeRequested(7)) {
			requested[i] = true;
		}
		for (int i = 0; i < 7; i++) {
			if (i < 6 && yAtNextStart[i] == 0.0f && Active(Info(i + 1))) {
				yAtNextStart[i] = Info(i)->GetYPos();
			}
			if (yAtHide[i] == 0.0f && !Info(i)->IsVisible()) {
				yAtHide[i] = Info(i)->GetYPos();
				// Taking the commands at the moment a text hides ties them to that text. The
				// running total must stay 0 for the first six and be 1 at the seventh.
				const strings_t given = Commands();
				maps.insert(maps.end(), given.begin(), given.end());
				mapsAtHide[i] = static_cast<int>(maps.size());
			}
		}
	}
	for (int i = 0; i < 7; i++) {
		SCOPED_TRACE(i);
		EXPECT_TRUE(requested[i]);
		const float lines = i == 2 ? 3.0f : 1.0f;
		if (i < 6) {
			// The next text starts once this one has cleared its own height: a single line at 665
			// - 36 = 629, the three-line text at 665 - 108 = 557.
			EXPECT_FLOAT_EQ(yAtNextStart[i], 665.0f - 36.0f * lines);
		}
		// hidden on the call whose climb reaches the top line, which it does not move to
		EXPECT_FLOAT_EQ(yAtHide[i] - 1.5f, 350.0f - 36.0f * lines);
		EXPECT_EQ(mapsAtHide[i], i == 6 ? 1 : 0);
	}
	EXPECT_EQ(maps, strings_t{"map game/box 0"});
	// the voice-over starts from the movie's own script, on its channel 0
	EXPECT_NE(std::find(introSounds.played.begin(), introSounds.played.end(), "gui/vorkintro 0"),
	          introSounds.played.end());
	// Further frames must not give the map again, although the intro still counts as playing until
	// the state changes.
	for (int f = 0; f < 100; f++) {
		Frame();
	}
	EXPECT_EQ(Commands(), strings_t{});
	// the map load's state change ends the intro
	Step(SHELL_STATE_LOADING);
	EXPECT_FALSE(shell.GetIntroPlaying());
	EXPECT_FALSE(shell.GetIntroGui()->IsActive());
}

TEST_F(ShellCampaignTest, TheBaseIntroFadesATextOnlyBetweenItsFadeHeights) {
	shell.ShowVorkIntro();
	HoldTyping(7);
	Info(0)->SetYPos(680.0f);
	struct sample_t {
		float y, alpha;
	};
	std::vector<sample_t> seen;
	for (int f = 0; f < 400 && Info(0)->IsVisible(); f++) {
		Frame();
		TypeRequested(7);
		// The frame that hides the text is left out, so the last sample is its last visible
		// height.
		if (Info(0)->IsVisible()) {
			seen.push_back({Info(0)->GetYPos(), Alpha(Info(0))});
		}
	}
	ASSERT_FALSE(seen.empty());
	for (const sample_t& s : seen) {
		// Full alpha above 450, then a straight line that reaches 0 at 350: height 400 gives 0.5,
		// and 320 gives -0.3.
		const float want = s.y <= 450.0f ? (s.y - 350.0f) / 100.0f : 1.0f;
		EXPECT_FLOAT_EQ(s.alpha, want) << s.y;
	}
	EXPECT_LT(seen.back().alpha, 0.0f);  // below the fade's end the alpha is set as computed
}

TEST_F(ShellCampaignTest, TheFirstExpansionFadesEachPairOverThreeSecondsThenStartsItsGameOnce) {
	shell.ShowMORDIntro();
	ASSERT_TRUE(shell.GetIntroPlaying());
	for (int i = 0; i < 6; i++) {
		EXPECT_EQ(InfoText(i)->revealDelay, 40) << i;
	}
	HoldTyping(6);
	// -1 means not reached yet. Clock values start above 1000, so they cannot be mistaken for it.
	int fadeStart[3] = {-1, -1, -1};
	int hiddenAt[3] = {-1, -1, -1};
	bool secondTyped[3] = {};
	strings_t maps;
	for (int f = 0; f < 2000 && Info(5)->IsVisible(); f++) {
		Frame();
		for (int pair = 0; pair < 3; pair++) {
			kuSWFSpriteInstance* first = Info(2 * pair);
			kuSWFSpriteInstance* second = Info(2 * pair + 1);
			// secondTyped is set at the end of the loop body, so this is first true one frame
			// after the typing was finished. That frame is the one whose time starts the fade.
			if (secondTyped[pair] && fadeStart[pair] < 0) {
				// the call after the second text is found typed starts the clock
				fadeStart[pair] = shell.now;
			}
			if (fadeStart[pair] >= 0 && hiddenAt[pair] < 0 && first->IsVisible()) {
				// Both sprites of a pair share one alpha, taken from elapsed time and not from a
				// count of frames: 1500 ms into the fade it is 0.5.
				const float want = 1.0f - (shell.now - fadeStart[pair]) / 3000.0f;
				EXPECT_NEAR(Alpha(first), want, 1e-4f) << pair;
				EXPECT_NEAR(Alpha(second), want, 1e-4f) << pair;
			}
			if (hiddenAt[pair] < 0 && !first->IsVisible()) {
				hiddenAt[pair] = shell.now;
				// The pair is hidden together, within one frame.
				EXPECT_FALSE(second->IsVisible());
			}
			// the next pair waits for this one
			if (pair < 2 && hiddenAt[pair] < 0) {
				EXPECT_FALSE(Active(Info(2 * pair + 2))) << pair;
			}
		}
		for (int i : TypeRequested(6)) {
			// Odd numbers are the second texts, so 3 belongs to pair 1. Finishing a first text
			// does not start the fade.
			if (i % 2 == 1) {
				secondTyped[i / 2] = true;
			}
		}
		const strings_t given = Commands();
		maps.insert(maps.end(), given.begin(), given.end());
	}
	for (int pair = 0; pair < 3; pair++) {
		SCOPED_TRACE(pair);
		ASSERT_GE(fadeStart[pair], 0);
		ASSERT_GE(hiddenAt[pair], 0);
		// The hiding falls on the first frame at or after 3000 ms. As frames are at most 34 ms
		// apart, it comes less than 34 ms late.
		EXPECT_GE(hiddenAt[pair] - fadeStart[pair], 3000);
		EXPECT_LT(hiddenAt[pair] - fadeStart[pair], 3000 + 34);
	}
	EXPECT_EQ(maps, strings_t{"map game/box_mord 1"});
	for (int f = 0; f < 100; f++) {
		Frame();
	}
	EXPECT_EQ(Commands(), strings_t{});
}

TEST_F(ShellCampaignTest, TheSecondExpansionFadesItsThreeLinesAndGivesItsMapOnTheFirstCallPastThreeSeconds) {
	shell.ShowKELDIntro();
	kuSWFTextInstance* t = InfoText(0);
	ASSERT_NE(t, nullptr);
	EXPECT_STREQ(t->GetText().c_str(), "#str_00200071\n#str_00200072\n#str_00200073");
	EXPECT_EQ(t->revealDelay, 60);
	HoldTyping(1);
	int fadeStart = -1;
	int lastVisible = -1;
	strings_t maps;
	// Stops on the frame that gives the map, so shell.now still holds that frame's time for the
	// checks after the loop.
	for (int f = 0; f < 1000 && maps.empty(); f++) {
		Frame();
		if (!TypeRequested(1).empty()) {
			// Three stages share this variable: -1 before typing ends, -2 for the frame in
			// between, then the time the fade began.
			fadeStart = -2;  // the next call starts the fade
		} else if (fadeStart == -2) {
			fadeStart = shell.now;
		}
		if (Info(0)->IsVisible()) {
			lastVisible = shell.now;
			if (fadeStart >= 0) {
				EXPECT_NEAR(Alpha(Info(0)), 1.0f - (shell.now - fadeStart) / 3000.0f, 1e-4f);
			}
		}
		maps = Commands();
	}
	ASSERT_GE(fadeStart, 0);
	EXPECT_EQ(maps, strings_t{"map game/box_keld 2"});
	// Together these bounds place the map on the first frame past the fade: the text was last
	// visible before 3000 ms, and the command came at 3000 ms or up to 33 ms later.
	EXPECT_LT(lastVisible - fadeStart, 3000);
	EXPECT_GE(shell.now - fadeStart, 3000);
	EXPECT_LT(shell.now - fadeStart, 3000 + 34);
	for (int f = 0; f < 100; f++) {
		Frame();
	}
	EXPECT_EQ(Commands(), strings_t{});
}

// A movie that lacks a text, its sprite or its "active" frame would stall the sequence behind the
// swallowed input: the intro warns and gives its map at once, once.
TEST_F(ShellCampaignTest, AnIntroLackingAPieceItsTextsWaitOnStartsItsMapAtOnceAndFreesTheInput) {
	const struct {
		const char* movie;
		void (kuMenuHandler_Shell::*show)();
		const char* map;
		int count;
	} intros[] = {
	    {"vorkIntro", &kuMenuHandler_Shell::ShowVorkIntro, "map game/box 0", 7},
	    {"mordIntro", &kuMenuHandler_Shell::ShowMORDIntro, "map game/box_mord 1", 6},
	    {"keldIntro", &kuMenuHandler_Shell::ShowKELDIntro, "map game/box_keld 2", 1},
	};
	// the shipped movie is cut down by a byte pattern: its last text's name, or its text's; read afresh
	const int loadBinary = swf_loadBinary.GetInteger();
	swf_loadBinary.SetInteger(0);
	for (const auto& intro : intros) {
		for (const char* cut : {"txtVal", "info"}) {
			SCOPED_TRACE(std::string(intro.movie) + " without " + cut);
			// Read again for each cut, so a movie lacks one piece at a time and not the previous
			// cut's as well.
			bytes_t movie = ReadHostFile(std::string("base/swf/") + intro.movie + ".swf");
			// rename the first occurrence, the placement, so that the path no longer finds it
			const std::string name = std::string(cut) + (cut[0] == 'i' ? std::to_string(intro.count - 1) : "");
			// Overwriting one letter keeps the file's length and layout, so the movie still loads
			// while the path lookup misses. For the base intro the names are "txtVal" and "info6",
			// the last of its seven texts.
			auto at = std::search(movie.begin(), movie.end(), name.begin(), name.end());
			ASSERT_NE(at, movie.end());
			*at = 'X';
			PutGameFile(std::string("swf/") + intro.movie + ".swf", movie);
			testCommon.warnings.clear();
			(shell.*intro.show)();
			// the movie's own script may warn too, of the target it misses
			const int ours = static_cast<int>(
			    std::count_if(testCommon.warnings.begin(), testCommon.warnings.end(),
			                  [&](const std::string& w) { return w.find(std::string("intro '") + intro.movie) == 0; }));
			EXPECT_EQ(ours, 1);
			EXPECT_FALSE(shell.GetIntroPlaying());
			sysEvent_t key = {};
			key.type = SEV_KEY;
			key.value = K_ESCAPE;
			key.value2 = 1;
			// The key press comes before any frame is stepped, and the movie must be inactive
			// right after it, so the input is not held by an intro that cannot finish.
			shell.HandleGuiEvent(&key);
			EXPECT_FALSE(shell.GetIntroGui()->IsActive());
			// Thirty frames give a second start the chance to show up; the comparison below wants
			// exactly one map command.
			for (int f = 0; f < 30; f++) {
				Frame();
			}
			EXPECT_EQ(Commands(), strings_t{intro.map});
		}
	}
	swf_loadBinary.SetInteger(loadBinary);
}

// ---- new game and difficulty

TEST_F(ShellCampaignTest, TheNewGameScreenStoresTheChosenCampaignAndLeadsToTheDifficulty) {
	kuMenuScreen_Shell_NewGame* screen =
	    dynamic_cast<kuMenuScreen_Shell_NewGame*>(shell.GetMenuScreen(SHELL_SCREEN_NEW_GAME));
	ASSERT_NE(screen, nullptr);
	// A screen change is only requested here; the following Update carries it out. The tests below
	// lean on that gap between NextScreen and ActiveScreen.
	shell.SetNextScreen(SHELL_SCREEN_NEW_GAME, MENU_TRANSITION_SIMPLE);
	shell.Update();
	ASSERT_EQ(shell.ActiveScreen(), SHELL_SCREEN_NEW_GAME);
	kuMenuWidget_DynamicList* list = screen->GetOptions();
	ASSERT_NE(list, nullptr);
	EXPECT_EQ(list->NumChildren(), 8);
	kuSWFTextInstance* heading = shell.GetGUI()->GetRootObject().GetNestedText("menuNewGame", "info", "txtHeading");
	ASSERT_NE(heading, nullptr);
	EXPECT_STREQ(heading->GetText().c_str(), "#str_02207");

	const struct {
		int parm;  // -1: the select prompt, on the list's view index
		int viewIndex;
		int type;
	} cases[] = {{0, 0, 0}, {2, 0, 2}, {1, 2, 1}, {-1, 2, 2}, {-1, 0, 0}};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.parm);
		// No case expects -5, so a press that stores nothing cannot pass on the value left by the
		// case before.
		shell.SetNewGameType(-5);
		list->SetViewIndex(c.viewIndex);
		kuWidgetAction press;
		if (c.parm >= 0) {
			press.Set(WIDGET_ACTION_PRESS_FOCUSED, c.parm);
		} else {
			press.Set(WIDGET_ACTION_PRESS_FOCUSED);
		}
		EXPECT_TRUE(screen->HandleAction(press, kuWidgetEvent(), nullptr));
		EXPECT_EQ(shell.GetNewGameType(), c.type);
		EXPECT_EQ(list->GetFocusIndex(), c.type);
		EXPECT_EQ(shell.NextScreen(), SHELL_SCREEN_DIFFICULTY);
		// Replaces the pending move to the difficulty before any Update runs it, so the new-game
		// screen stays active for the next case.
		shell.SetNextScreen(SHELL_SCREEN_NEW_GAME, MENU_TRANSITION_SIMPLE);
	}
	kuWidgetAction back;
	back.Set(WIDGET_ACTION_GO_BACK);
	EXPECT_TRUE(screen->HandleAction(back, kuWidgetEvent(), nullptr));
	EXPECT_EQ(shell.NextScreen(), SHELL_SCREEN_CAMPAIGN);
	// once another screen shows, a press is not this screen's
	shell.Update();
	kuWidgetAction press;
	press.Set(WIDGET_ACTION_PRESS_FOCUSED, 1);
	shell.SetNewGameType(0);
	EXPECT_FALSE(screen->HandleAction(press, kuWidgetEvent(), nullptr));
	EXPECT_EQ(shell.GetNewGameType(), 0);
}

class ShellDifficultyTest : public ShellCampaignTest {
protected:
	// Opens the difficulty screen anew for one campaign. It goes by way of the root screen because
	// the unlock and the focus are expected to be read when the screen is shown, and a repeated
	// request for the active screen would not be a new showing. A type outside 0 to 2 unlocks
	// nothing, as no index matches it.
	void Show(int type, bool unlocked, int skill) {
		kuCVar* unlocks[] = {&g_nightmare, &g_mordNightmare, &g_keldNightmare};
		for (int i = 0; i < 3; i++) {
			unlocks[i]->SetBool(unlocked && i == type);
		}
		g_skill.SetInteger(skill);
		shell.SetNewGameType(type);
		shell.SetNextScreen(SHELL_SCREEN_ROOT, MENU_TRANSITION_SIMPLE);
		shell.Update();
		shell.SetNextScreen(SHELL_SCREEN_DIFFICULTY, MENU_TRANSITION_SIMPLE);
		shell.Update();
		screen = dynamic_cast<kuMenuScreen_Shell_Difficulty*>(shell.GetMenuScreen(SHELL_SCREEN_DIFFICULTY));
		ASSERT_NE(screen, nullptr);
		ASSERT_EQ(shell.ActiveScreen(), SHELL_SCREEN_DIFFICULTY);
		list = screen->GetOptions();
	}
	// INT_MIN stands for "no parameter", which leaves 0 and negative values such as a scroll of -1
	// usable as real ones.
	bool Act(widgetAction_t type, int parm = INT_MIN) {
		kuWidgetAction action;
		if (parm == INT_MIN) {
			action.Set(type);
		} else {
			action.Set(type, parm);
		}
		return screen->HandleAction(action, kuWidgetEvent(), nullptr);
	}
	kuMenuScreen_Shell_Difficulty* screen = nullptr;
	kuMenuWidget_DynamicList* list = nullptr;
};

TEST_F(ShellDifficultyTest, TheNightmareRowFollowsTheChosenCampaignsVariableAndTheFocusFollowsTheSkill) {
	const struct {
		int type;
		bool unlocked;
		int skill;
		bool expectUnlocked;
		int focus;
	} cases[] = {
	    {0, false, 1, false, 1}, {0, true, 1, true, 1},    {1, true, 3, true, 3},   {2, false, 3, false, 2},
	    {2, true, 3, true, 3},   {0, false, -4, false, 0}, {1, false, 2, false, 2}, {7, true, 3, false, 2},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(std::to_string(c.type) + " " + std::to_string(c.unlocked) + " " + std::to_string(c.skill));
		Show(c.type, c.unlocked, c.skill);
		EXPECT_EQ(screen->GetNightmareUnlocked(), c.expectUnlocked);
		EXPECT_EQ(list->GetFocusIndex(), c.focus);
		EXPECT_EQ(list->GetViewIndex(), c.focus + list->GetViewOffset());
	}
	// only the chosen campaign's own variable unlocks its row
	g_nightmare.SetBool(true);
	shell.SetNewGameType(1);
	shell.SetNextScreen(SHELL_SCREEN_ROOT, MENU_TRANSITION_SIMPLE);
	shell.Update();
	shell.SetNextScreen(SHELL_SCREEN_DIFFICULTY, MENU_TRANSITION_SIMPLE);
	shell.Update();
	EXPECT_FALSE(screen->GetNightmareUnlocked());
}

TEST_F(ShellDifficultyTest, ScrollingStepsOverALockedRowAndAPressOnItDoesNothing) {
	const struct {
		bool unlocked;
		int from, delta, to;
	} cases[] = {
	    {false, 2, 1, 0}, {false, 0, -1, 2}, {false, 1, 1, 2}, {false, 1, -1, 0},
	    {true, 2, 1, 3},  {true, 3, -1, 2},  {true, 0, 1, 1},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(std::to_string(c.unlocked) + " " + std::to_string(c.from) + " " + std::to_string(c.delta));
		// The starting skill doubles as the starting row, since the focus follows the skill on
		// showing.
		Show(0, c.unlocked, c.from);
		ASSERT_EQ(list->GetFocusIndex(), c.from);
		EXPECT_TRUE(Act(WIDGET_ACTION_SCROLL_VERTICAL_VARIABLE, c.delta));
		EXPECT_EQ(list->GetFocusIndex(), c.to);
	}
	Show(0, false, 1);
	// The press is still reported as handled, so checking the return value alone would not reveal
	// that nothing was set or started.
	EXPECT_TRUE(Act(WIDGET_ACTION_PRESS_FOCUSED, 3));
	EXPECT_EQ(g_skill.GetInteger(), 1);
	EXPECT_FALSE(shell.GetIntroPlaying());
	EXPECT_EQ(list->GetFocusIndex(), 1);
}

TEST_F(ShellDifficultyTest, ALevelSetsTheSkillAndStartsTheChosenCampaignsIntro) {
	const struct {
		int type;
		int row;
		const char* movie;  // null: none started
	} cases[] = {{4, 2, nullptr}, {0, 0, "vorkIntro"}, {1, 2, "mordIntro"}, {2, 1, "keldIntro"}};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.type);
		Show(c.type, false, 1);
		EXPECT_TRUE(Act(WIDGET_ACTION_PRESS_FOCUSED, c.row));
		EXPECT_EQ(g_skill.GetInteger(), c.row);
		EXPECT_EQ(list->GetFocusIndex(), c.row);
		if (c.movie == nullptr) {
			EXPECT_EQ(shell.GetIntroGui(), nullptr);
			continue;
		}
		ASSERT_NE(shell.GetIntroGui(), nullptr);
		EXPECT_STREQ(shell.GetIntroGui()->GetName(), c.movie);
		EXPECT_TRUE(shell.GetIntroPlaying());
	}
	Show(0, false, 1);
	EXPECT_TRUE(Act(WIDGET_ACTION_GO_BACK));
	EXPECT_EQ(shell.NextScreen(), SHELL_SCREEN_NEW_GAME);
}

// ---- the credits

class ShellCreditsTest : public ShellCampaignTest {
protected:
	// Showing the screen already runs the first step of the roll, so a test that calls Roll starts
	// from credit index 1.
	void Open() {
		screen = dynamic_cast<kuMenuScreen_Shell_Credits*>(shell.GetMenuScreen(SHELL_SCREEN_CREDITS));
		ASSERT_NE(screen, nullptr);
		shell.SetNextScreen(SHELL_SCREEN_CREDITS, MENU_TRANSITION_SIMPLE);
		shell.Update();
		ASSERT_EQ(shell.ActiveScreen(), SHELL_SCREEN_CREDITS);
	}
	// The sixteen movie lines as "field:text", "" for a line with every text empty.
	strings_t Lines() {
		strings_t out;
		for (int k = 0; k < 16; k++) {
			std::string line;
			for (const char* field : {"heading", "subHeading", "title", "entry"}) {
				kuSWFTextInstance* t = shell.GetGUI()->GetRootObject().GetNestedText("menuCredits", "info", "options",
				                                                                     va("item%d", k), field);
				EXPECT_NE(t, nullptr) << k << field;
				// A line is meant to fill one of its four fields. If a step left an old text in
				// another field, both would be joined here and the comparison would fail.
				if (t != nullptr && t->GetText().Length() > 0) {
					line += std::string(field) + ":" + t->GetText().c_str();
				}
			}
			out.push_back(line);
		}
		return out;
	}
	// Calls the movie's global function directly, as its timeline would, so a test decides how
	// many steps run.
	void Roll() { shell.GetGUI()->GetGlobal()->Get("updateCredits").GetFunction()->Call(nullptr, kuSWFParmList()); }
	kuMenuScreen_Shell_Credits* screen = nullptr;
};

TEST_F(ShellCreditsTest, TheListKeepsItsLayout) {
	Open();
	const kuList<creditInfo_t>& list = screen->GetCreditList();
	ASSERT_EQ(list.Num(), 661);
	int kinds[5] = {};
	std::vector<int> sections;
	int titlesWithOneEntry = 0;
	for (int i = 0; i < list.Num(); i++) {
		// Shifted by one because a blank line has type -1. The counters are blank, entry, title,
		// sub-heading and heading, in that order, and their expected values add up to 661.
		kinds[list[i].type + 1]++;
		EXPECT_LE(list[i].text.Length(), 54);
		if (list[i].type == CREDIT_HEADING) {
			sections.push_back(i);
			// 99 is no line type, so a heading at the very end of the list fails the check and
			// nothing is read past the end.
			EXPECT_EQ(i + 1 < list.Num() ? list[i + 1].type : 99, CREDIT_BLANK);
			EXPECT_FALSE(kuStr::HasLower(list[i].text.c_str())) << list[i].text.c_str();
		}
		if (list[i].type == CREDIT_TITLE) {
			// Exactly one blank line stands before a title: the line above is blank and the one
			// above that is not.
			EXPECT_EQ(list[i - 1].type, CREDIT_BLANK) << i;
			EXPECT_NE(list[i - 2].type, CREDIT_BLANK) << i;
			int entries = 0;
			while (i + 1 + entries < list.Num() && list[i + 1 + entries].type == CREDIT_ENTRY) {
				entries++;
			}
			EXPECT_GE(entries, 1);
			EXPECT_LE(entries, 38);
			titlesWithOneEntry += entries == 1;
		}
	}
	EXPECT_EQ(kinds[0], 166);
	EXPECT_EQ(kinds[1], 337);
	EXPECT_EQ(kinds[2], 145);
	EXPECT_EQ(kinds[3], 3);
	EXPECT_EQ(kinds[4], 10);
	EXPECT_EQ(titlesWithOneEntry, 119);
	EXPECT_EQ(list[list.Num() - 1].type, CREDIT_ENTRY);
	ASSERT_EQ(sections.size(), 10u);
	sections.push_back(list.Num());
	const int sizes[] = {26, 80, 140, 153, 83, 77, 26, 29, 18, 29};
	for (int s = 0; s < 10; s++) {
		EXPECT_EQ(sections[s + 1] - sections[s], sizes[s]) << s;
	}
}

// The roll's lines are made once and shared: every screen made after the first, without a movie or with one, rolls
// the first's lines.
TEST_F(ShellCreditsTest, EveryScreenRollsTheSameLines) {
	Open();
	const kuList<creditInfo_t>& list = screen->GetCreditList();
	ASSERT_EQ(list.Num(), 661);
	for (int round = 0; round < 2; round++) {
		kuMenuScreen_Shell_Credits lone;
		// none before the screen is set up
		EXPECT_EQ(lone.GetCreditList().Num(), 0) << round;
		lone.Initialize(nullptr);
		const kuList<creditInfo_t>& again = lone.GetCreditList();
		// the first screen's own lines, not a copy made for each screen
		EXPECT_EQ(&again, &list) << round;
		ASSERT_EQ(again.Num(), list.Num()) << round;
		for (int i = 0; i < list.Num(); i++) {
			EXPECT_EQ(again[i].type, list[i].type) << round << " " << i;
			EXPECT_STREQ(again[i].text.c_str(), list[i].text.c_str()) << round << " " << i;
		}
	}
	EXPECT_STREQ(list[list.Num() - 1].text.c_str(), "Quin Bergar");
}

TEST_F(ShellCreditsTest, EachStepMovesTheLinesUpOneWithEachKindInItsOwnText) {
	Open();
	const kuList<creditInfo_t>& list = screen->GetCreditList();
	// the first step, run by the showing, has only the first heading at the bottom
	strings_t first = Lines();
	for (int k = 0; k < 15; k++) {
		EXPECT_EQ(first[k], "") << k;
	}
	EXPECT_EQ(first[15], std::string("heading:") + list[0].text.c_str());
	// Indexed by line type, from 0 for an entry to 3 for a heading; blank lines are filtered out
	// before the lookup.
	static const char* const fields[] = {"entry", "title", "subHeading", "heading"};
	for (int step = 1; step <= list.Num() + 15; step++) {
		Roll();
		if (step % 37 != 0 && step < list.Num() + 14) {
			continue;  // a sample of the steps, and the last ones
		}
		const strings_t lines = Lines();
		for (int k = 0; k < 16; k++) {
			const int i = step - 15 + k;
			std::string want;
			if (i >= 0 && i < list.Num() && list[i].type != CREDIT_BLANK) {
				want = std::string(fields[list[i].type]) + ":" + list[i].text.c_str();
			}
			EXPECT_EQ(lines[k], want) << step << " " << k;
		}
	}
	// One step from the showing plus 676 calls makes 677. The call that leaves does not count
	// further, so the index is the same afterwards.
	EXPECT_EQ(screen->GetCreditIndex(), list.Num() + 16);
	EXPECT_EQ(shell.NextScreen(), SHELL_SCREEN_CREDITS);
	// the call after the empty last step leaves, and only then
	Roll();
	EXPECT_EQ(shell.NextScreen(), SHELL_SCREEN_ROOT);
	EXPECT_EQ(screen->GetCreditIndex(), list.Num() + 16);
	EXPECT_EQ(Commands(), strings_t{});
}

TEST_F(ShellCreditsTest, ACompletedGameAppendsItsDisconnectFromEveryExit) {
	shell.SetGameComplete();
	const struct {
		const char* what;
		bool viaRoll;
	} exits[] = {{"the back press", false}, {"the end of the roll", true}};
	for (const auto& exit : exits) {
		SCOPED_TRACE(exit.what);
		Open();
		if (exit.viaRoll) {
			for (int i = 0; i < screen->GetCreditList().Num() + 15; i++) {
				Roll();
			}
			// Reads the record directly, without executing the buffer, as Commands would do.
			EXPECT_EQ(commands, strings_t{});
			Roll();
		} else {
			kuWidgetAction back;
			back.Set(WIDGET_ACTION_GO_BACK);
			EXPECT_TRUE(screen->HandleAction(back, kuWidgetEvent(), nullptr));
		}
		// appended, not run inside the movie's call
		EXPECT_EQ(commands, strings_t{});
		EXPECT_EQ(Commands(), strings_t{"disconnect"});
		// Once the game is complete the exit goes through the disconnect, so no other screen is
		// requested.
		EXPECT_EQ(shell.NextScreen(), SHELL_SCREEN_CREDITS);
		// the continue prompt offers the same exit
		shell.Update();
		EXPECT_EQ(shell.GetCmdBar()->GetButton(kuMenuWidget_CommandBar::BUTTON_JOY1).action.GetType(),
		          WIDGET_ACTION_GO_BACK);
		// Leaves the credits so that the next Open is a new showing with the roll at its start.
		shell.SetNextScreen(SHELL_SCREEN_ROOT, MENU_TRANSITION_SIMPLE);
		shell.Update();
	}
}

TEST_F(ShellCreditsTest, CallsWhileAnotherScreenShowsChangeNothing) {
	Open();
	Roll();
	Roll();
	const int index = screen->GetCreditIndex();
	shell.SetNextScreen(SHELL_SCREEN_ROOT, MENU_TRANSITION_SIMPLE);
	shell.Update();
	// 800 calls are more than the 677 steps of a whole roll, so a roll still running here would
	// reach its end and change the index.
	for (int i = 0; i < 800; i++) {
		Roll();
	}
	EXPECT_EQ(screen->GetCreditIndex(), index);
	EXPECT_EQ(shell.NextScreen(), SHELL_SCREEN_ROOT);
	kuWidgetAction back;
	back.Set(WIDGET_ACTION_GO_BACK);
	EXPECT_FALSE(screen->HandleAction(back, kuWidgetEvent(), nullptr));
	// the next showing starts over
	Open();
	EXPECT_EQ(screen->GetCreditIndex(), 1);
}

// The movie's globals hold the roll's callback; the screen may go first.
TEST_F(ShellCreditsTest, TheRollsCallbackOutlivingItsScreenDoesNothing) {
	// Holding the value keeps the function object alive after the shell has let go of its movie.
	kuSWFScriptVar held = shell.GetGUI()->GetGlobal()->Get("updateCredits");
	ASSERT_TRUE(held.IsFunction());
	// TearDown calls Cleanup a second time after this test, so Cleanup must tolerate being
	// repeated.
	shell.Cleanup();
	held.GetFunction()->Call(nullptr, kuSWFParmList());
	EXPECT_EQ(Commands(), strings_t{});
}

}  // namespace
