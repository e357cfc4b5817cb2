// The shell handler on its fixture movie (tools/make_menu_fixtures.py): the
// screen slots of both shells, the sounds it resolves, the state machine's
// table, the frames and logo it rolls, the pacifier, the lobby rows and the
// host's countdown as the network tool decodes it.

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "framework/CommonDialog.h"
#include "framework/console/CmdSystem.h"
#include "framework/console/KeyInput.h"
#include "framework/decls/tests/DeclTestFixture.h"
#include "game/Game_local.h"
#include "game/menus/MenuHandler_Shell.h"
#include "game/menus/MenuScreen_Shell_Dev.h"
#include "game/menus/MenuScreen_Shell_PressStart.h"
#include "game/menus/MenuScreen_Shell_Root.h"
#include "game/menus/MenuScreen_Shell_Singleplayer.h"
#include "game/menus/MenuScreens_Shell.h"
#include "game/menus/MenuWidget_Button.h"
#include "game/menus/MenuWidget_Carousel.h"
#include "game/menus/MenuWidget_CommandBar.h"
#include "game/menus/MenuWidget_DynamicList.h"
#include "game/menus/MenuWidget_List.h"
#include "game/menus/tests/MenuTestSupport.h"
#include "game/physics/tests/AFTestSupport.h"
#include "game/tests/support/NetLobby.h"
#include "renderer/Font.h"
#include "renderer/images/Image.h"
#include "swf/SWF.h"
#include "swf/SWFScriptObject.h"
#include "swf/SWFSpriteInstance.h"
#include "swf/tests/SWFTestHelpers.h"
#include "sys/Sys.h"
#include "tests/support/WaitUntil.h"

extern kuCVar swf_timescale;

using strings_t = std::vector<std::string>;

namespace {

// The shell on a hand-driven clock, with a dialog and a dead hero the test sets.
class TestShell : public kuMenuHandler_Shell {
public:
	// Both clock overrides return this value, so shell time stands still until a test writes a new
	// one. The countdown test moves it in 100 ms steps to find the exact tick of each message.
	int now = 0;
	// Answers DialogActive directly. It is separate from the kuCommonDialog member that
	// ShellMenuBarTest adds under the same name, so queuing a real dialog there does not set this
	// flag.
	bool dialog = false;
	bool heroDead = false;
	// Must be written before Open(true): the music for the in-game shell is resolved from this
	// name while the shell opens, so a later change shows only after another Open.
	std::string mapFile;

	const kuStr& Sound(menuSounds_t s) const { return sounds[s]; }
	void SetNextScreenOnly(int screen) { nextScreen = screen; }
	// Overrides the platform the shell has chosen. Call it after Open and follow it with a state
	// step or SetupPCOptions, because the menu bar and the prompts are laid out again only then.
	void SetPlatformTo(int p) { platform = p; }
	const kuList<kuStr, TAG_MENU_LIST>& NavOptions() const { return navOptions; }
	int Milliseconds() const override { return now; }

protected:
	// Returns the same value as Milliseconds, so code that reads either clock sees one time.
	int SystemMilliseconds() const override { return now; }
	bool DialogActive() const override { return dialog; }
	// With heroDead set, ActivateMenu(false) is refused and the shell stays up with its screen
	// unchanged.
	bool MayClosePause() const override { return !heroDead; }
	const char* CurrentMapFileName() const override { return mapFile.c_str(); }
};

// A session whose match starts are counted.
class CountingSession : public kuNet::Session {
public:
	int matchStarts = 0;
	int maxPlayers = 4;
	int cancels = 0;
	int pressStarts = 0;
	std::vector<int> partyLobbies;  // the match flags of each party lobby asked for
	// Counts and does nothing else, so a match state seen afterwards was set by the shell itself
	// and not by a session reacting to the start.
	void StartMatch() override { matchStarts++; }
	void Cancel() override { cancels++; }
	void MoveToPressStart() override { pressStarts++; }
	// Checks the fixed parameters on the spot, so a wrong lobby request fails whichever test
	// caused it. The flags are kept for the test to compare, since they are what the callers look
	// at.
	void CreatePartyLobby(const kuMatchParameters& parms) override {
		partyLobbies.push_back(parms.matchFlags);
		EXPECT_EQ(parms.numSlots, 8);
		EXPECT_EQ(parms.gameMode, -1);
		EXPECT_EQ(parms.gameMap, -1);
	}
	// Only the player limit can be set by a test; any other name gets the caller's default back.
	int GetTitleStorageInt(const char* name, int defaultInt) const override {
		return std::string(name) == "MAX_PLAYERS_ALLOWED" ? maxPlayers : defaultInt;
	}
	// Uses the user's local handle as the voice state, which gives each user a different,
	// predictable value without any voice system.
	int GetLobbyUserVoiceState(const lobbyUserID_t& id) override { return static_cast<int>(id.localUserHandle); }
	// The remainder makes the shown state differ from the raw one. Handle 6 gives raw state 6 and
	// shown state 1, so a row that skipped this conversion would be noticed.
	int GetDisplayStateFromVoiceState(int voiceState) const override { return voiceState % 5; }
	// Handed out by reference, so assigning to it changes the saves the campaign screen finds the
	// next time it is shown.
	std::vector<kuSaveGameDetails> saves;
	const std::vector<kuSaveGameDetails>& GetEnumeratedSavegames() const override { return saves; }
};

// Writes two digits for each byte, high half first, so 0x0f becomes "0f". The fixed width lets the
// decoding tool split the text back into bytes without separators.
std::string Hex(const std::vector<uint8_t>& bytes) {
	std::string out;
	for (uint8_t b : bytes) {
		out += "0123456789abcdef"[b >> 4];
		out += "0123456789abcdef"[b & 15];
	}
	return out;
}

// A lobby row whose shown data the test reads.
class Row : public kuMenuWidget_LobbyButton {
public:
	// Lets a test read the voice state that UpdateLobby wrote, as the name alone does not show
	// whether the rest of the row was filled.
	int Voice() const { return voiceState; }
};

// Owns everything the shell is given: sounds, session and movie files. A test calls Open first,
// since SetUp only prepares the surroundings.
class ShellHandlerTest : public DeclTest {
protected:
	// The base fixture starts first, because the files, images and cvars set here need the systems
	// it brings up. The font and both movies are in place before any Open, which loads them.
	void SetUp() override {
		DeclTest::SetUp();
		Start();
		globalImages->Init();
		Put("newfonts/fixed/48.dat", FixedAdvanceFont());
		PutGameFile("swf/shell.swf", ReadHostFile("game/menus/tests/data/shell.swf"));
		// The in-game shell asks for a movie of another name. The same fixture bytes serve both,
		// so one movie holds the sprites of the two shells.
		PutGameFile("swf/pause.swf", ReadHostFile("game/menus/tests/data/shell.swf"));
		// The session pointer is global and net lives only as long as the fixture, so the old
		// pointer is kept for TearDown to put back.
		oldSession = session;
		session = &net;
		// the movie's timeline runs on the wall clock: held still, only the shell's own frame choices show
		timescale = swf_timescale.GetFloat();
		// Zero stops the timeline. With time running, a roll label chosen by the shell would drift
		// to the following frames before a test could compare it.
		swf_timescale.SetFloat(0.0f);
	}
	void TearDown() override {
		// The shell is cleaned up first, while the session, the sound world, the fonts and the
		// images it may still refer to exist. The global settings are restored after that, and the
		// base fixture goes last.
		shell.Cleanup();
		swf_timescale.SetFloat(timescale);
		session = oldSession;
		R_ResetFonts();
		globalImages->Shutdown();
		DeclTest::TearDown();
	}
	// Opens either shell and brings it to a known start: loaded, active and with an empty sound
	// record. It may be called again on the same shell. The ASSERT leaves only this helper, so
	// after a failed load the calling test still runs on.
	void Open(bool inGame) {
		shell.SetInGame(inGame);
		shell.Initialize(inGame ? "pause" : "shell", &sounds);
		ASSERT_TRUE(shell.GetGUI()->IsLoaded());
		shell.ActivateMenu(true);
		// Set by hand so that the shell counts as taking input, whatever the fixture movie's own
		// frames say. The test of the shipped movies activates the movie again to see their own
		// value.
		shell.GetGUI()->inhibitControl = true;
		// Drops what activation played, such as the front end's music. A test that wants to hear
		// the music must hide and show the shell again.
		sounds.played.clear();
	}
	// Looks a sprite up by one or two names from the root of the movie. The result is null when no
	// such sprite is placed at the moment, which some tests rely on to see that a panel has gone.
	kuSWFSpriteInstance* Sprite(const char* a, const char* b = nullptr) {
		return shell.GetGUI()->GetRootObject().GetNestedSprite(a, b);
	}
	// The label the sprite stands on, or its frame number.
	std::string At(const char* name) {
		kuSWFSpriteInstance* s = Sprite(name);
		if (s == nullptr) {
			return "<none>";
		}
		// The two roll labels are tried before anything else, because they are the frames the
		// shell itself chooses.
		for (const char* label : {"rollOn", "rollOff"}) {
			if (s->FindFrame(label) == s->currentFrame) {
				return label;
			}
		}
		// Frame 1 is left out here, so a sprite nobody has moved reads "1" even if its first frame
		// carries the idle label. That keeps "never rolled" apart from "rolled back to idle".
		if (s->currentFrame != 1 && s->FindFrame("idle") == s->currentFrame) {
			return "idle";
		}
		return std::to_string(s->currentFrame);
	}
	// SetState only records the request; Update acts on it. The shell may settle in another state
	// than the one passed in, so tests compare GetState and GetNextState separately.
	void Step(int state) {
		shell.SetState(state);
		shell.Update();
	}

	// Declared before the sound world and the session, so it is destroyed after them. This is why
	// TearDown calls Cleanup explicitly and does not leave the work to the destructor.
	TestShell shell;
	menutest::RecordingSoundWorld sounds;
	CountingSession net;
	kuSession* oldSession = nullptr;
	// The timescale found by SetUp, written back by TearDown because the cvar outlives the
	// fixture.
	float timescale = 1.0f;
};

// Opens the in-game shell first and the front end second on the same object, so slots filled by
// the first opening and unused by the second must have been emptied.
TEST_F(ShellHandlerTest, EachShellFillsItsOwnSlots) {
	// Slot numbers in rising order, as the scan below collects them. A screen added to or taken
	// from a shell needs a change here.
	const int frontEnd[] = {0, 1, 2, 3, 4, 6, 7, 8, 10, 11, 12, 13, 16, 17, 18, 19, 21, 23, 24, 25, 26, 27, 28};
	const int inGame[] = {1, 4, 5, 7, 8, 11, 13, 16, 17, 18, 19, 24, 28};
	for (bool paused : {true, false}) {
		SCOPED_TRACE(paused ? "in-game shell" : "front end");
		Open(paused);
		std::vector<int> filled;
		// Starts below zero and runs past the last slot, so an index out of range must give null
		// and not read beyond the array.
		for (int i = -3; i < 40; i++) {
			if (shell.GetMenuScreen(i) != nullptr) {
				filled.push_back(i);
				// One reference means the slot is the sole holder of the screen; a higher count
				// would keep it alive after the slot is refilled.
				EXPECT_EQ(shell.GetMenuScreen(i)->GetRefCount(), 1) << i;
			}
		}
		EXPECT_EQ(filled, paused ? std::vector<int>(std::begin(inGame), std::end(inGame))
		                         : std::vector<int>(std::begin(frontEnd), std::end(frontEnd)));
		kuMenuScreen* root = shell.GetMenuScreen(SHELL_SCREEN_ROOT);
		// The root slot holds a different class in each shell, so code that casts it must know
		// which shell is open.
		EXPECT_EQ(dynamic_cast<kuMenuScreen_Shell_Pause*>(root) != nullptr, paused);
		EXPECT_EQ(dynamic_cast<kuMenuScreen_Shell_Root*>(root) != nullptr, !paused);
		EXPECT_NE(dynamic_cast<kuMenuScreen_Shell_Credits*>(shell.GetMenuScreen(SHELL_SCREEN_CREDITS)), nullptr);

		// the widgets of the handler: menu bar, command bar, pacifier
		ASSERT_NE(shell.GetMenuBar(), nullptr);
		EXPECT_EQ(shell.GetMenuBar()->NumChildren(), 6);
		EXPECT_EQ(shell.GetMenuBar()->GetNumVisibleOptions(), 6);
		EXPECT_TRUE(shell.GetMenuBar()->GetAllowWrapping());
		ASSERT_NE(shell.GetCmdBar(), nullptr);
		EXPECT_EQ(shell.GetCmdBar()->GetAlignment(), 0);
		ASSERT_NE(shell.GetPacifier(), nullptr);
		// The menu bar, the command bar and the pacifier are the handler's whole set of child
		// widgets, in both shells.
		EXPECT_EQ(shell.NumChildren(), 3);
		EXPECT_TRUE(shell.GetGUI()->GetGlobal()->Get("closeMenu").IsFunction());
		// The typing sound and the planet material belong to the front end and stay null in the
		// in-game shell.
		EXPECT_EQ(shell.GetTypeSound() != nullptr, !paused);
		EXPECT_EQ(shell.GetPlanetSpinMaterial() != nullptr, !paused);
	}
	// a campaign can only be continued from the front end's single-player screen
	shell.SetCanContinue(true);
	Open(false);
	shell.SetCanContinue(true);
	EXPECT_TRUE(
	    dynamic_cast<kuMenuScreen_Shell_Singleplayer*>(shell.GetMenuScreen(SHELL_SCREEN_CAMPAIGN))->GetCanContinue());
}

TEST_F(ShellHandlerTest, SoundsResolveToTheirShadersAndMusicFollowsTheMap) {
	Open(false);
	// declaration names are kept in lower case
	const strings_t names = {"gui/menu_music",    "gui/list_scroll",   "gui/btn_pda_advance",
	                         "gui/btn_pda_back",  "gui/menu_build_on", "gui/pda_next_tab",
	                         "gui/btn_set_focus", "gui/btn_roll_over", "gui/btn_roll_out"};
	// Compares by position, so the list of names must follow the order of menuSounds_t and have an
	// entry for each value up to NUM_MENU_SOUNDS.
	for (int i = 0; i < NUM_MENU_SOUNDS; i++) {
		// missing declarations give default shaders of the asked name
		EXPECT_EQ(shell.Sound(static_cast<menuSounds_t>(i)).c_str(), names[i]) << i;
	}
	// the front end starts its music when shown
	shell.ActivateMenu(false);
	// Hidden and shown again because Open has already cleared the sound of the first showing.
	shell.ActivateMenu(true);
	EXPECT_EQ(sounds.played, strings_t{"gui/menu_music 0"});

	// The final maps are recognised without regard to case, with or without the extension, and
	// with "maps/game/", "game/" or no folder in front. "maps/other/box_final.map" has the right
	// file name in another folder and gets no music, and neither does an empty name.
	struct musicCase_t {
		const char* map;
		const char* music;
	} cases[] = {
	    {"maps/game/box_final.map", "abyss_music_credits"},
	    {"maps/game/BOX_MORD_FINAL.map", "abyss_music_credits"},
	    {"game/box_keld_final", "abyss_music_credits"},
	    {"box_final.map", "abyss_music_credits"},
	    {"maps/game/box.map", ""},
	    {"maps/other/box_final.map", ""},
	    {"", ""},
	};
	for (const musicCase_t& c : cases) {
		shell.mapFile = c.map;
		Open(true);
		EXPECT_STREQ(shell.Sound(MENU_SOUND_MUSIC).c_str(), c.music) << c.map;
		// The map changes the music alone; the other sounds resolve as they do in the front end.
		EXPECT_STREQ(shell.Sound(MENU_SOUND_SCROLL).c_str(), "gui/list_scroll");
	}
}

// All rows run on one shell, so each starts from the screen the row before left. The idle rows
// need this: they show that idle moves away from the start screen and from either lobby.
TEST_F(ShellHandlerTest, StatesChooseScreensAsTheTableSays) {
	struct stateCase_t {
		// Names the row in a failure message.
		const char* what;
		int state;
		// Differs from the state asked for where the shell settles elsewhere: loading, busy and
		// the unknown 42 all end in idle, since the row before them left the shell on the root.
		int expectState;
		int expectScreen;
	} cases[] = {
	    {"press start", SHELL_STATE_PRESS_START, SHELL_STATE_PRESS_START, SHELL_SCREEN_START},
	    {"idle replaces the start screen", SHELL_STATE_IDLE, SHELL_STATE_IDLE, SHELL_SCREEN_ROOT},
	    {"party lobby", SHELL_STATE_PARTY_LOBBY, SHELL_STATE_PARTY_LOBBY, SHELL_SCREEN_PARTY_LOBBY},
	    {"idle replaces the party lobby", SHELL_STATE_IDLE, SHELL_STATE_IDLE, SHELL_SCREEN_ROOT},
	    {"game lobby", SHELL_STATE_GAME_LOBBY, SHELL_STATE_GAME_LOBBY, SHELL_SCREEN_GAME_LOBBY},
	    {"idle replaces the game lobby", SHELL_STATE_IDLE, SHELL_STATE_IDLE, SHELL_SCREEN_ROOT},
	    {"loading is looked at again", SHELL_STATE_LOADING, SHELL_STATE_IDLE, SHELL_SCREEN_ROOT},
	    {"busy is looked at again", SHELL_STATE_BUSY, SHELL_STATE_IDLE, SHELL_SCREEN_ROOT},
	    {"an unknown state too", 42, SHELL_STATE_IDLE, SHELL_SCREEN_ROOT},
	    {"connecting", SHELL_STATE_CONNECTING, SHELL_STATE_CONNECTING, SHELL_SCREEN_ROOT},
	    {"searching", SHELL_STATE_SEARCHING, SHELL_STATE_SEARCHING, SHELL_SCREEN_ROOT},
	    {"in game", SHELL_STATE_IN_GAME, SHELL_STATE_IN_GAME, SHELL_SCREEN_ROOT},
	};
	Open(false);
	for (const stateCase_t& c : cases) {
		SCOPED_TRACE(c.what);
		Step(c.state);
		EXPECT_EQ(shell.GetState(), c.expectState);
		// The next state keeps what was asked for even when the shell settled in idle, so a pair
		// such as 42 and idle is expected here and not a mismatch.
		EXPECT_EQ(shell.GetNextState(), c.state);
		EXPECT_EQ(shell.ActiveScreen(), c.expectScreen);
		// Once Update has run, the active and the next screen agree; they differ only while a
		// change is pending.
		EXPECT_EQ(shell.NextScreen(), c.expectScreen);
	}
	EXPECT_EQ(shell.GetTimeRemaining(), 30000);  // set when the game lobby was entered
	// idle keeps a settings screen the shell was sent to
	shell.SetNextScreen(SHELL_SCREEN_SETTINGS, MENU_TRANSITION_ADVANCE);
	Step(SHELL_STATE_IDLE);
	EXPECT_EQ(shell.ActiveScreen(), SHELL_SCREEN_SETTINGS);
	// a finished campaign opens on the credits
	shell.SetGameComplete();
	// Marking the campaign complete shows nothing by itself. Entering the in-game state is what
	// picks the credits in place of the root screen.
	Step(SHELL_STATE_IN_GAME);
	EXPECT_EQ(shell.ActiveScreen(), SHELL_SCREEN_CREDITS);
	EXPECT_EQ(At("menuCredits"), "rollOn");
}

TEST_F(ShellHandlerTest, FirstUpdateShowsPressStartWithTheLogoAndNoFrame) {
	Open(false);
	Step(SHELL_STATE_PRESS_START);
	EXPECT_EQ(shell.ActiveScreen(), SHELL_SCREEN_START);
	EXPECT_EQ(At("menuStart"), "rollOn");
	// the start screen shows the background instead of the logo
	EXPECT_FALSE(shell.GetLogoShowing());
	// The logo stands on its roll-off, while the two frames below stay on frame 1. Rolling off is
	// for something that was showing before, and the logo counts as showing when a shell opens.
	EXPECT_EQ(At("logoInfo"), "rollOff");
	EXPECT_FALSE(shell.GetSmallFrameShowing());
	EXPECT_FALSE(shell.GetMPFrameShowing());
	EXPECT_EQ(At("smallFrame"), "1");
	EXPECT_EQ(At("smallFrameMP"), "1");
	EXPECT_EQ(sounds.played, strings_t{});  // the first screen of a showing makes no screen sound
	Step(SHELL_STATE_IDLE);
	EXPECT_NE(shell.GetMenuBar()->GetSprite(), nullptr);  // the bar lives on the root sprite while idle
}

// Checks the bookkeeping flags and the sprite frames together, since the flags decide whether a
// sprite rolls, stays or is left alone. The rows depend on their order.
TEST_F(ShellHandlerTest, FramesAndLogoRollForTheScreenAboutToShow) {
	struct frameCase_t {
		int screen;
		bool small, mp, logo;
		// "1" means the sprite has not been moved since opening and "rollOff" that it was shown
		// earlier. The small frame reads "1" on the first row, "rollOn" for the settings and
		// "rollOff" once the load screen replaces it.
		const char* smallAt;
		const char* mpAt;
		const char* logoAt;
		// The background takes turns with the logo: in the rows after the first, one stands on its
		// roll-on while the other stands on its roll-off.
		const char* backgroundAt;
	} cases[] = {
	    {SHELL_SCREEN_ROOT, false, false, true, "1", "1", "1", "1"},
	    {SHELL_SCREEN_SETTINGS, true, false, false, "rollOn", "1", "rollOff", "rollOn"},
	    {SHELL_SCREEN_GAME_OPTIONS, true, false, false, "rollOn", "1", "rollOff", "rollOn"},  // kept on
	    {SHELL_SCREEN_LOAD, false, true, false, "rollOff", "rollOn", "rollOff", "rollOn"},
	    {SHELL_SCREEN_CREDITS, false, true, false, "rollOff", "rollOn", "rollOff", "rollOn"},
	    {SHELL_SCREEN_ROOT, false, false, true, "rollOff", "rollOff", "rollOn", "rollOff"},
	    {SHELL_SCREEN_NEW_GAME, false, false, true, "rollOff", "rollOff", "rollOn", "rollOff"},  // keep, not roll on
	    {SHELL_SCREEN_DEV, true, false, false, "rollOn", "rollOff", "rollOff", "rollOn"},
	    {SHELL_SCREEN_START, false, false, false, "rollOff", "rollOff", "rollOff", "rollOn"},
	};
	Open(false);
	// Idle brings the shell to the root screen, so the first row asks for the screen already
	// showing and must move nothing.
	Step(SHELL_STATE_IDLE);
	for (const frameCase_t& c : cases) {
		SCOPED_TRACE(c.screen);
		shell.SetNextScreen(c.screen, MENU_TRANSITION_SIMPLE);
		shell.Update();
		EXPECT_EQ(shell.GetSmallFrameShowing(), c.small);
		EXPECT_EQ(shell.GetMPFrameShowing(), c.mp);
		EXPECT_EQ(shell.GetLogoShowing(), c.logo);
		EXPECT_EQ(At("smallFrame"), c.smallAt);
		EXPECT_EQ(At("smallFrameMP"), c.mpAt);
		EXPECT_EQ(At("logoInfo"), c.logoAt);
		EXPECT_EQ(At("background"), c.backgroundAt);
	}
	// The depths are read after the last row, so they hold across all the rolls before.
	EXPECT_EQ(Sprite("smallFrame")->stereoDepth, 2);
	EXPECT_EQ(Sprite("background")->stereoDepth, 2);
	EXPECT_EQ(Sprite("colony")->stereoDepth, 3);
}

TEST_F(ShellHandlerTest, ScreenChangesSoundByTheirTransition) {
	Open(false);
	Step(SHELL_STATE_IDLE);
	// Cleared after the shell has reached the root, so the record holds just the two changes made
	// below.
	sounds.played.clear();
	shell.SetNextScreen(SHELL_SCREEN_CAMPAIGN, MENU_TRANSITION_ADVANCE);
	shell.Update();
	shell.SetNextScreen(SHELL_SCREEN_ROOT, MENU_TRANSITION_BACK);
	shell.Update();
	// Advancing plays the build-on sound and going back the next-tab sound, one for each change
	// and in the order of the changes.
	EXPECT_EQ(sounds.played, (strings_t{"gui/menu_build_on 0", "gui/pda_next_tab 0"}));
}

// A transition is passed as a plain number, so values past the named ones, negative ones and very
// large ones can arrive. Each must act as a step back and not index past a table.
TEST_F(ShellHandlerTest, TransitionNumbersOutsideTheNamedOnesGoBack) {
	Open(false);
	Step(SHELL_STATE_IDLE);
	int screen = SHELL_SCREEN_ROOT;
	for (const int transition : {3, 4, 99, -7, 1 << 30}) {
		SCOPED_TRACE(transition);
		// Both sprite names are worked out before the next line flips the screen. From the root,
		// "menuMain" leaves and "menuCampaign" arrives; the following value goes the other way.
		const char* leaving = screen == SHELL_SCREEN_ROOT ? "menuMain" : "menuCampaign";
		const char* arriving = screen == SHELL_SCREEN_ROOT ? "menuCampaign" : "menuMain";
		screen = screen == SHELL_SCREEN_ROOT ? SHELL_SCREEN_CAMPAIGN : SHELL_SCREEN_ROOT;
		sounds.played.clear();
		shell.SetNextScreen(screen, transition);
		shell.Update();
		EXPECT_EQ(shell.ActiveScreen(), screen);
		// The transition is used up by Update and reset, so it cannot colour the next screen
		// change.
		EXPECT_EQ(shell.MenuTransition(), MENU_TRANSITION_INVALID);
		// The same pair of frames that MENU_TRANSITION_BACK chooses: the old screen leaves by its
		// front and the new one arrives from the back.
		EXPECT_EQ(Sprite(leaving)->currentFrame, Sprite(leaving)->FindFrame("rollOffFront"));
		EXPECT_EQ(Sprite(arriving)->currentFrame, Sprite(arriving)->FindFrame("rollOnBack"));
		EXPECT_EQ(sounds.played, strings_t{"gui/pda_next_tab 0"});
	}
}

// Under ThreadSanitizer a case ran slowly enough that the movie's wall-clock timeline went a frame on between the
// activation and the shell's update, past the frame the transition had chosen: the fixture holds it still.
TEST_F(ShellHandlerTest, ATransitionsFramesStayWhileTheWallClockRunsOn) {
	Open(false);
	Step(SHELL_STATE_IDLE);
	shell.SetNextScreen(SHELL_SCREEN_CAMPAIGN, MENU_TRANSITION_BACK);
	shell.Update();
	const int start = Sys_Milliseconds();
	// three of the movie's frames at its 30 a second
	ASSERT_TRUE(WaitUntil([&] { return Sys_Milliseconds() - start > 100; }));
	// A second Update after the wait gives the movie a chance to move on. With the timescale at
	// zero, both sprites must still stand on the frames chosen by the first.
	shell.Update();
	EXPECT_EQ(Sprite("menuMain")->currentFrame, Sprite("menuMain")->FindFrame("rollOffFront"));
	EXPECT_EQ(Sprite("menuCampaign")->currentFrame, Sprite("menuCampaign")->FindFrame("rollOnBack"));
}

TEST_F(ShellHandlerTest, PacifierShowsItsMessageSwallowsInputAndStopsTheRepeater) {
	Open(false);
	Step(SHELL_STATE_IDLE);
	// Zeroed first, so fields the test does not set hold no leftovers. The key code goes in value,
	// and a 1 in value2 marks the key as pressed.
	sysEvent_t key = {};
	key.type = SEV_KEY;
	key.value = K_DOWNARROW;
	key.value2 = 1;
	kuSWFSpriteInstance* pacifier = Sprite("pacifier");
	ASSERT_NE(pacifier, nullptr);
	EXPECT_FALSE(pacifier->IsVisible());  // the movie starts it hidden

	// A bare widget serves as the target, because only the repeater's own state is looked at and
	// no scrolling is expected.
	kuMenuWidget target;
	kuWidgetAction action;
	action.Set(WIDGET_ACTION_SCROLL_VERTICAL, 1);
	kuWidgetEvent event(WIDGET_EVENT_SCROLL_DOWN, 0, nullptr, kuSWFParmList());
	shell.StartWidgetActionRepeater(&target, action, event);
	ASSERT_TRUE(shell.GetActionRepeater().isActive);

	// Entering a busy state shows the pacifier and picks its message. No separate call is needed,
	// so the state alone drives it.
	Step(SHELL_STATE_CONNECTING);
	EXPECT_TRUE(pacifier->IsVisible());
	EXPECT_EQ(At("pacifier"), "rollOn");
	// The spelling of this global is part of the agreement between shell and movie; the lookup by
	// name finds nothing under another spelling.
	EXPECT_STREQ(shell.GetGUI()->GetGlobal()->Get("paciferMessage").ToString().c_str(), "#str_dlg_connecting");
	// swallowed while busy, also a key that would end a binding wait
	shell.SetWaitForBinding("_forward");
	// Escape normally ends a wait for a key binding. That the wait is still on afterwards shows
	// that the busy state swallows the key before the binding code sees it.
	key.value = K_ESCAPE;
	EXPECT_TRUE(shell.HandleGuiEvent(&key));
	EXPECT_TRUE(shell.GetWaitForBinding());
	shell.ClearWaitForBinding();
	shell.Update();
	EXPECT_FALSE(shell.GetActionRepeater().isActive);

	// Goes straight from connecting to searching, so the message has to change while the pacifier
	// stays up.
	Step(SHELL_STATE_SEARCHING);
	EXPECT_STREQ(shell.GetGUI()->GetGlobal()->Get("paciferMessage").ToString().c_str(),
	             "#str_online_mpstatus_searching");
	Step(SHELL_STATE_IDLE);
	EXPECT_EQ(At("pacifier"), "rollOff");
	pacifier->RunActions();  // the frame's own action hides it, as the movie does when it draws
	EXPECT_FALSE(pacifier->IsVisible());

	// a message dialog stops the repeater too
	shell.StartWidgetActionRepeater(&target, action, event);
	// The flag has no effect until the next Update, which stops the repeater and hides the
	// prompts. Clearing it needs another Update to bring the prompts back.
	shell.dialog = true;
	shell.Update();
	EXPECT_FALSE(shell.GetActionRepeater().isActive);
	EXPECT_FALSE(Sprite("prompts")->IsVisible());  // the command bar hides under a dialog
	shell.dialog = false;
	shell.Update();
	EXPECT_TRUE(Sprite("prompts")->IsVisible());
}

TEST_F(ShellHandlerTest, HidingResetsTheBookkeepingUnlessTheHeroIsDead) {
	Open(true);
	Step(SHELL_STATE_IN_GAME);
	shell.SetNextScreen(SHELL_SCREEN_LOAD, MENU_TRANSITION_ADVANCE);
	shell.Update();
	ASSERT_TRUE(shell.GetMPFrameShowing());
	// With the hero dead, the pause shell must not be dismissed, so the first ActivateMenu(false)
	// leaves the load screen as it was. The second call, with the flag cleared, hides the shell.
	shell.heroDead = true;
	shell.ActivateMenu(false);
	EXPECT_TRUE(shell.IsActive());
	EXPECT_EQ(shell.ActiveScreen(), SHELL_SCREEN_LOAD);
	shell.heroDead = false;
	shell.ActivateMenu(false);
	EXPECT_FALSE(shell.IsActive());
	// After hiding, -1 stands for "no screen", for both the active and the next one. The next
	// showing therefore starts without a screen to roll off.
	EXPECT_EQ(shell.ActiveScreen(), -1);
	EXPECT_EQ(shell.NextScreen(), -1);
	EXPECT_EQ(shell.GetState(), SHELL_STATE_NONE);
	EXPECT_EQ(shell.GetNextState(), SHELL_STATE_NONE);
	EXPECT_FALSE(shell.GetMPFrameShowing());
	// The logo flag goes back to true and the frame flag to false, the values a fresh showing
	// starts from. Leftover values would make the next opening skip a roll or play one too many.
	EXPECT_TRUE(shell.GetLogoShowing());
	// hidden, the shell does nothing
	shell.SetState(SHELL_STATE_IN_GAME);
	// The state asked for above is not taken up while the shell is hidden: GetState stays at none
	// after the Update.
	shell.Update();
	EXPECT_EQ(shell.GetState(), SHELL_STATE_NONE);
	// the pause screen's close button hides the shell through the game; without a game it does nothing
	shell.ActivateMenu(true);
	kuSWFScriptVar close = shell.GetGUI()->GetGlobal()->Get("closeMenu");
	ASSERT_TRUE(close.IsFunction());
	// Called with neither object nor parameters. It must return undefined instead of failing when
	// there is no game to pass the request to.
	EXPECT_TRUE(close.GetFunction()->Call(nullptr, kuSWFParmList()).IsUndefined());
}

// Three numbers limit the rows: the users present, the title's player limit and a ceiling of
// eight. The table puts a different one in charge from row to row.
TEST_F(ShellHandlerTest, LobbyRowsFollowTheUsersAndTheTitleLimit) {
	struct lobbyCase_t {
		int users;
		int maxPlayers;
		int shownRows;  // rows with a name
		// Follows the user count up to eight and not the title limit: three users with two allowed
		// show two names but count three entries.
		int entries;
	} cases[] = {
	    {3, 4, 3, 3}, {3, 2, 2, 3}, {0, 4, 0, 0}, {10, 10, 8, 8}, {8, 8, 8, 8},
	};
	Open(false);
	for (const lobbyCase_t& c : cases) {
		SCOPED_TRACE(std::to_string(c.users) + " users, " + std::to_string(c.maxPlayers) + " allowed");
		kuMenuWidget_LobbyList list;
		std::vector<Row*> rows;
		// Ten rows are more than the eight that can carry a name, so the rows beyond are watched
		// as well.
		for (int i = 0; i < 10; i++) {
			Row* row = new Row;
			// Filled with a name and a voice value beforehand, so a row the update clears can be
			// told from one it does not touch.
			row->SetButtonInfo("stale", 3);
			rows.push_back(row);
			list.AddChild(row);
		}
		net.lobby.users.clear();
		for (int i = 0; i < c.users; i++) {
			// Handles start at 1, which gives row i the voice value (i + 1) % 5. Row 4 therefore
			// expects 0 even though it is filled.
			net.lobby.AddUser(static_cast<localUserHandle_t>(i + 1), "user" + std::to_string(i), i);
		}
		net.maxPlayers = c.maxPlayers;
		shell.UpdateLobby(&list);
		EXPECT_EQ(list.GetNumEntries(), c.entries);
		for (int i = 0; i < 10; i++) {
			if (i < c.shownRows) {
				EXPECT_EQ(rows[i]->GetName(), ("user" + std::to_string(i)).c_str()) << i;
				// Row 2 has handle 3 and expects 3; row 5 has handle 6 and expects 1. A row paired
				// with the wrong user would show another number.
				EXPECT_EQ(rows[i]->Voice(), (i + 1) % 5) << i;
			} else if (i < c.maxPlayers) {
				// Rows below the title limit without a user are emptied, name and voice both. With
				// ten allowed this covers rows 8 and 9, which lie past the eight that get names.
				EXPECT_EQ(rows[i]->GetName(), "") << i;
				EXPECT_EQ(rows[i]->Voice(), 0) << i;
			} else {
				EXPECT_EQ(rows[i]->GetName(), "stale") << i;  // past the limit: left alone
			}
		}
	}
	// a user without a valid identity takes no row: the users after it move up, and only the valid count
	kuMenuWidget_LobbyList list;
	Row* first = new Row;
	Row* second = new Row;
	list.AddChild(first);
	list.AddChild(second);
	net.lobby.users.clear();
	// A default-made user has no valid identity. One stands on either side of the valid user, so
	// both skipping ahead and ending on an invalid entry are covered.
	net.lobby.users.push_back(kuNet::user_t());
	net.lobby.AddUser(7, "valid", 0);
	net.lobby.users.push_back(kuNet::user_t());
	net.maxPlayers = 2;
	shell.UpdateLobby(&list);
	EXPECT_EQ(first->GetName(), "valid");
	EXPECT_EQ(second->GetName(), "");
	EXPECT_EQ(list.GetNumEntries(), 1);
	// Keeps just the first, invalid user, so the row that held "valid" must be cleared and the
	// entry count must fall to zero.
	net.lobby.users.resize(1);
	shell.UpdateLobby(&list);
	EXPECT_EQ(first->GetName(), "");
	EXPECT_EQ(list.GetNumEntries(), 0);
	// A null list is accepted and nothing happens; reaching the end of the test is the whole
	// check.
	shell.UpdateLobby(nullptr);
}

TEST_F(ShellHandlerTest, HostCountsDownEveryHalfSecondAndStartsTheMatchOnce) {
	Open(false);
	net.lobby.host = true;
	// Set before the lobby is entered, because the first message goes out at that moment and the
	// half-second spacing is measured from it.
	shell.now = 1000;
	Step(SHELL_STATE_GAME_LOBBY);
	ASSERT_EQ(shell.ActiveScreen(), SHELL_SCREEN_GAME_LOBBY);
	ASSERT_EQ(net.lobby.sent.size(), 1u);
	std::vector<int> sentAt = {1000};
	for (int t = 1100; t <= 2600; t += 100) {
		shell.now = t;
		// The test sets the remaining time itself, in step with the clock: at 1600 ms it is 30000
		// - 600 = 29400. Each message should carry the value of its own tick.
		shell.SetTimeRemaining(30000 - (t - 1000));
		shell.Update();
		// A growing message list marks a tick that sent something. The lobby's own first message
		// is already counted in sentAt, so the two sizes start equal.
		if (net.lobby.sent.size() > sentAt.size()) {
			sentAt.push_back(t);
		}
	}
	EXPECT_EQ(sentAt, (std::vector<int>{1000, 1500, 2000, 2500}));
	for (size_t i = 0; i < net.lobby.sent.size(); i++) {
		EXPECT_EQ(net.lobby.sent[i].to, "all");
		EXPECT_EQ(net.lobby.sent[i].type, GAME_RELIABLE_MESSAGE_LOBBY_COUNTDOWN);
	}
	// Decodes the bytes with the separate Python tool and not with the code that wrote them, so a
	// change of layout on one side alone is found. The last message left at 2500 ms, and 30000 -
	// 1500 gives the 28500 expected below.
	const std::string json = Shell(Python() + " tools/gamenet.py reliable 15 " + Hex(net.lobby.sent.back().bytes));
	EXPECT_NE(json.find("\"countdown\": 28500"), std::string::npos) << json;

	// run out: one start, and the session's lobby state coming back does not restart the countdown
	shell.SetTimeRemaining(0);
	// Three updates with the time used up, so a start repeated on each update would count three
	// and not one.
	for (int i = 0; i < 3; i++) {
		shell.now += 100;
		shell.Update();
	}
	EXPECT_EQ(net.matchStarts, 1);
	EXPECT_EQ(shell.GetState(), SHELL_STATE_MATCH_STARTED);
	Step(SHELL_STATE_GAME_LOBBY);
	// The session may report its lobby state again after the start. Taking it up would begin a
	// second countdown, so the shell stays in the started state.
	EXPECT_EQ(shell.GetState(), SHELL_STATE_MATCH_STARTED);
	// the lobby screen counts again for its lone host, but a count that runs out again starts nothing
	shell.SetTimeRemaining(0);
	shell.Update();
	EXPECT_EQ(net.matchStarts, 1);
}

// On the host the flag silences the countdown messages, yet the match still starts when the time
// runs out. A client neither sends nor starts.
TEST_F(ShellHandlerTest, NoCountdownUnderMatchFlagEightNorOnAClient) {
	for (bool host : {true, false}) {
		Open(false);
		// Both passes share one session, so the messages and the count of the first must not leak
		// into the second.
		net.lobby.sent.clear();
		net.matchStarts = 0;
		net.lobby.host = host;
		net.lobby.parms.matchFlags = host ? MATCH_RESERVED_08 : 0;
		Step(SHELL_STATE_GAME_LOBBY);
		shell.SetTimeRemaining(0);
		for (int i = 0; i < 4; i++) {
			// Half a second for each update is the spacing at which an ordinary host would send,
			// so silence here is not a matter of too little time.
			shell.now += 500;
			shell.Update();
		}
		EXPECT_TRUE(net.lobby.sent.empty()) << host;
		EXPECT_EQ(net.matchStarts, host ? 1 : 0);
	}
}

// A screen that takes the actions of one kind from the command bar.
class ClaimingScreen : public kuMenuScreen {
public:
	explicit ClaimingScreen(widgetAction_t claim) : claim(claim) {}
	bool HandleAction(kuWidgetAction& action, const kuWidgetEvent& event, kuMenuWidget* widget,
	                  bool forceHandled) override {
		// Counted before the decision, so an action that is declined counts as offered too. The
		// test uses this to tell "not asked" from "asked and refused".
		offers++;
		return action.GetType() == claim;
	}
	// Public so that a test can switch to another kind of action without putting a new screen in
	// the slot.
	widgetAction_t claim;
	int offers = 0;
};

// Adds a real dialog queue to the shell fixture and helpers that press bar entries, send keys and
// list the dialogs waiting.
class ShellMenuBarTest : public ShellHandlerTest {
protected:
	void SetUp() override {
		ShellHandlerTest::SetUp();
		cvarSystem->SetCVarInteger("dialog_saveClearLevel", 1000);
		dialog.Init();
		// Code that raises a dialog reaches this queue through testCommon, so Queue can report
		// what the menu asked.
		testCommon.dialog = &dialog;
	}
	void TearDown() override {
		// The pointer is taken away before the dialog system shuts down, so nothing can raise a
		// dialog on it in between.
		testCommon.dialog = nullptr;
		dialog.Shutdown();
		dialog.ClearDialogs(true);
		// Tests change the demo mode and the cvar outlives them, so it goes back to 0 for
		// whichever test runs next.
		cvarSystem->SetCVarInteger("g_demoMode", 0);
		ShellHandlerTest::TearDown();
	}
	// A bar button's command code and index, as its press action carries them.
	std::string Entry(int index) {
		// Reads the press action of one button as "code@index": "3@1" is command 3 on the second
		// button. A button without exactly one action of two parameters gives "-", which is how
		// unused bar places appear.
		kuMenuWidget& button = shell.GetMenuBar()->GetChildByIndex(index);
		const kuWidgetActions actions = button.GetEventActions(WIDGET_EVENT_PRESS);
		if (actions.Num() != 1 || actions[0].GetParms().Num() != 2) {
			return "-";
		}
		return std::to_string(actions[0].GetParms()[0].ToInteger()) + "@" +
		       std::to_string(actions[0].GetParms()[1].ToInteger());
	}
	// Sends a bar command straight to the handler, as a pressed button would. Any extraParms other
	// than 2 leaves the index out, to test an action that is too short.
	bool Command(int code, int index, int extraParms = 2) {
		kuWidgetAction action;
		if (extraParms == 2) {
			action.Set(WIDGET_ACTION_COMMAND, code, index);
		} else {
			action.Set(WIDGET_ACTION_COMMAND, code);
		}
		kuWidgetEvent event(WIDGET_EVENT_PRESS, 0, nullptr, kuSWFParmList());
		return shell.HandleAction(action, event, nullptr, false);
	}
	// Returns whether the shell swallowed the key. Passing false for down makes a release, which
	// the binding code treats differently from a press.
	bool KeyDown(int key, bool down = true) {
		sysEvent_t event = {};
		event.type = SEV_KEY;
		event.value = key;
		event.value2 = down ? 1 : 0;
		return shell.HandleGuiEvent(&event);
	}
	std::string Queue() {
		std::string out;
		for (int i = 0; i < dialog.NumQueued(); i++) {
			// A dismissed dialog is only marked clear and can stay in the queue for a while.
			// Skipping it makes the result the dialogs still open, and is why tests take the last
			// queued entry when they need the newest.
			if (!dialog.Queued(i).clear) {
				out += std::string(out.empty() ? "" : " ") + DialogMsgName(dialog.Queued(i).msg);
			}
		}
		return out;
	}

	kuCommonDialog dialog;
};

// Compares the labels with the commands behind them, because the two have to change together when
// the demo mode drops or adds an entry.
TEST_F(ShellMenuBarTest, TheBarFollowsTheDemoModeAndThePlatform) {
	struct barCase_t {
		int demoMode;
		strings_t labels;
		// The number before the "@" is the command and does not depend on the position: settings
		// is command 5 in every mode, at place 3, 1 or 2. Places past the last label read "-".
		// Mode 5 gives the same bar as mode 1.
		strings_t entries;
	} cases[] = {
	    {0,
	     {"DEV", "#str_swf_campaign", "#str_swf_multiplayer", "#str_swf_settings", "#str_swf_credits", "#str_swf_quit"},
	     {"2@0", "3@1", "4@2", "5@3", "6@4", "7@5"}},
	    {1, {"START DEMO", "#str_swf_settings", "#str_swf_quit"}, {"0@0", "5@1", "7@2", "-", "-", "-"}},
	    {2,
	     {"START DEMO", "START PRESS DEMO", "#str_swf_settings", "#str_swf_quit"},
	     {"0@0", "1@1", "5@2", "7@3", "-", "-"}},
	    {5, {"START DEMO", "#str_swf_settings", "#str_swf_quit"}, {"0@0", "5@1", "7@2", "-", "-", "-"}},
	};
	for (const barCase_t& c : cases) {
		SCOPED_TRACE(c.demoMode);
		// Set before Open, so that the bar is built from the new mode.
		cvarSystem->SetCVarInteger("g_demoMode", c.demoMode);
		Open(false);
		Step(SHELL_STATE_IDLE);
		strings_t labels, entries;
		for (int i = 0; i < shell.NavOptions().Num(); i++) {
			labels.push_back(shell.NavOptions()[i].c_str());
		}
		for (int i = 0; i < 6; i++) {
			entries.push_back(Entry(i));
		}
		EXPECT_EQ(labels, c.labels);
		EXPECT_EQ(entries, c.entries);
		ASSERT_NE(shell.GetMenuBar()->GetSprite(), nullptr);
		EXPECT_TRUE(shell.GetMenuBar()->GetSprite()->IsVisible());
	}
	// Relies on the last row of the table, whose bar has three entries with quit at place 2.
	kuMenuWidget_Button* quit = dynamic_cast<kuMenuWidget_Button*>(&shell.GetMenuBar()->GetChildByIndex(2));
	ASSERT_NE(quit, nullptr);
	EXPECT_STREQ(quit->GetDescription().c_str(), "#str_01976");

	// a pad: the bar is bound and refreshed, but empty
	cvarSystem->SetCVarInteger("g_demoMode", 0);
	shell.SetPlatformTo(0);
	// Changing the platform does not touch the entries by itself; this call builds them again, and
	// on a pad it leaves none, since the root screen's own list takes over there.
	shell.SetupPCOptions();
	EXPECT_EQ(shell.NavOptions().Num(), 0);
	// the in-game shell has no bar entries at all
	Open(true);
	Step(SHELL_STATE_IN_GAME);
	EXPECT_EQ(shell.NavOptions().Num(), 0);
	EXPECT_EQ(Entry(0), "-");
}

// The bar can be used from any screen, so a command has to leave the current lobby properly before
// it goes elsewhere.
TEST_F(ShellMenuBarTest, CommandsMoveScreensAndCancelTheLobbiesTheyLeave) {
	struct commandCase_t {
		int active;  // the screen shown when the command comes
		int code;
		// How many sessions are left on the way out: two from the game lobby or the match
		// settings, one from the party lobby or the game browser, none from the root.
		int cancels;
		int nextScreen;  // -2: unchanged
	} cases[] = {
	    {SHELL_SCREEN_ROOT, 2, 0, SHELL_SCREEN_DEV},
	    {SHELL_SCREEN_ROOT, 3, 0, SHELL_SCREEN_CAMPAIGN},
	    {SHELL_SCREEN_ROOT, 5, 0, SHELL_SCREEN_SETTINGS},
	    {SHELL_SCREEN_ROOT, 6, 0, SHELL_SCREEN_CREDITS},
	    {SHELL_SCREEN_GAME_LOBBY, 5, 2, SHELL_SCREEN_SETTINGS},
	    {SHELL_SCREEN_MATCH_SETTINGS, 3, 2, SHELL_SCREEN_CAMPAIGN},
	    {SHELL_SCREEN_PARTY_LOBBY, 5, 1, SHELL_SCREEN_SETTINGS},
	    {SHELL_SCREEN_GAME_BROWSER, 6, 1, SHELL_SCREEN_CREDITS},
	    {SHELL_SCREEN_GAME_LOBBY, 7, 0, -2},
	    {SHELL_SCREEN_PARTY_LOBBY, 4, 0, -2},
	    {SHELL_SCREEN_ROOT, 9, 0, -2},
	};
	Open(false);
	net.lobby.host = false;  // no countdown runs out while a lobby is shown
	Step(SHELL_STATE_IDLE);
	for (const commandCase_t& c : cases) {
		SCOPED_TRACE(std::to_string(c.active) + " code " + std::to_string(c.code));
		shell.SetNextScreen(c.active, MENU_TRANSITION_SIMPLE);
		shell.Update();
		ASSERT_EQ(shell.ActiveScreen(), c.active);
		// Reset after the screen has been brought up, so only the command itself is counted.
		net.cancels = 0;
		// Index 3 is passed with each code, even an unknown one, so the focus checks below show
		// that the selection moves whatever the command does.
		EXPECT_TRUE(Command(c.code, 3));
		EXPECT_EQ(net.cancels, c.cancels);
		EXPECT_EQ(shell.NextScreen(), c.nextScreen == -2 ? c.active : c.nextScreen);
		EXPECT_EQ(shell.GetMenuBar()->GetFocusIndex(), 3);
		EXPECT_EQ(shell.GetMenuBar()->GetViewIndex(), 3);
		EXPECT_EQ(dynamic_cast<kuMenuScreen_Shell_Root*>(shell.GetMenuScreen(SHELL_SCREEN_ROOT))->GetRootIndex(), 3);
	}
	// The record covers the whole table. One entry shows that the multiplayer command, present in
	// one row, created one party lobby and that no other command did.
	EXPECT_EQ(net.partyLobbies, std::vector<int>{0x82});
	EXPECT_EQ(Queue(), "GDM_QUIT_GAME");

	// too few parameters: handled, nothing done; no screen: ignored
	net.cancels = 0;
	shell.SetNextScreen(SHELL_SCREEN_GAME_LOBBY, MENU_TRANSITION_SIMPLE);
	shell.Update();
	// One parameter is too few. The action is still reported as handled, so nobody else acts on
	// it, but no lobby is cancelled and the screen stays.
	EXPECT_TRUE(Command(5, 0, 1));
	EXPECT_EQ(net.cancels, 0);
	EXPECT_EQ(shell.NextScreen(), SHELL_SCREEN_GAME_LOBBY);
	shell.ActivateMenu(false);
	// With the shell hidden there is no active screen to leave. The command is reported as handled
	// and the next screen stays at -1.
	EXPECT_TRUE(Command(5, 0));
	EXPECT_EQ(shell.NextScreen(), -1);
}

TEST_F(ShellMenuBarTest, CommandBarActionsTheScreenTakesSoundAdvanceOrBack) {
	Open(false);
	ClaimingScreen* screen = new ClaimingScreen(WIDGET_ACTION_GO_BACK);
	screen->Initialize(&shell);
	// Replaces the real settings screen in its slot. The replacement was initialized with the
	// shell first, as the slot may be shown at the next Update.
	shell.SetMenuScreen(SHELL_SCREEN_SETTINGS, screen);
	Step(SHELL_STATE_IDLE);
	shell.SetNextScreen(SHELL_SCREEN_SETTINGS, MENU_TRANSITION_SIMPLE);
	shell.Update();
	sounds.played.clear();
	// The event type marks the action as coming from the command bar, which is the case where the
	// handler offers it to the active screen.
	kuWidgetEvent command(WIDGET_EVENT_COMMAND, 0, nullptr, kuSWFParmList());
	kuWidgetAction back;
	back.Set(WIDGET_ACTION_GO_BACK);
	// The active screen takes the action, and the handler then plays the sound that fits it: back
	// for going back and, further down, advance for a press.
	EXPECT_TRUE(shell.HandleAction(back, command, nullptr, false));
	EXPECT_EQ(sounds.played, strings_t{"gui/btn_pda_back 0"});
	EXPECT_EQ(screen->offers, 1);
	// forced: not offered again
	shell.HandleAction(back, command, nullptr, true);
	EXPECT_EQ(screen->offers, 1);
	// The same screen now takes presses, so the second sound differs because of the action and not
	// because of the screen.
	screen->claim = WIDGET_ACTION_PRESS_FOCUSED;
	kuWidgetAction press;
	press.Set(WIDGET_ACTION_PRESS_FOCUSED, 0);
	sounds.played.clear();
	EXPECT_TRUE(shell.HandleAction(press, command, nullptr, false));
	EXPECT_EQ(sounds.played, strings_t{"gui/btn_pda_advance 0"});
}

// Cancel merely closes the question, while the alternative answer also returns the session to the
// start screen. The accept callback is checked for presence and not called.
TEST_F(ShellMenuBarTest, QuitDialogAnswersCancelOrGoBackToTheStart) {
	Open(false);
	shell.HandleExitGameBtn();
	ASSERT_EQ(Queue(), "GDM_QUIT_GAME");
	const kuDialogInfo& info = dialog.Queued(0);
	ASSERT_NE(info.cancelCallBack, nullptr);
	ASSERT_NE(info.altCBOne, nullptr);
	ASSERT_NE(info.acceptCallBack, nullptr);
	EXPECT_TRUE(info.pause);
	info.cancelCallBack->Call(nullptr, kuSWFParmList());
	EXPECT_EQ(net.pressStarts, 0);
	EXPECT_EQ(Queue(), "");
	shell.HandleExitGameBtn();
	// The cancelled dialog can still be in the queue, marked clear, so the new one is taken from
	// the end.
	dialog.Queued(dialog.NumQueued() - 1).altCBOne->Call(nullptr, kuSWFParmList());
	EXPECT_EQ(net.pressStarts, 1);
	EXPECT_EQ(Queue(), "");
}

// Follows one wait for a key through each possible ending: ignored input, escape, a free key, the
// command's own key and a key that belongs to another command.
TEST_F(ShellMenuBarTest, RebindingAKey) {
	kuKeyInput::Init();
	Open(false);
	kuMenuScreen_Shell_Bindings* bindings =
	    dynamic_cast<kuMenuScreen_Shell_Bindings*>(shell.GetMenuScreen(SHELL_SCREEN_BINDINGS));
	ASSERT_NE(bindings, nullptr);
	// Three starting cases: W already runs the command, Q runs another one and E is free.
	kuKeyInput::SetBinding(K_W, "_forward");
	kuKeyInput::SetBinding(K_Q, "_back");
	kuKeyInput::SetBinding(K_E, "");
	// A string the test can alter later, to find out whether the shell keeps its own copy of the
	// command or just the pointer it was given.
	std::string command = "_forward";

	// sticks, key releases and other events change nothing and keep waiting
	shell.SetWaitForBinding(command.c_str());
	bindings->ToggleWait(true);
	// Stick directions are swallowed but not bound. Two codes seven apart are tried, so more than
	// the first direction is covered.
	EXPECT_TRUE(KeyDown(K_JOY_STICK1_UP));
	EXPECT_TRUE(KeyDown(K_JOY_STICK1_UP + 7));
	EXPECT_TRUE(KeyDown(K_E, false));
	sysEvent_t mouse = {};
	mouse.type = SEV_MOUSE;
	EXPECT_TRUE(shell.HandleGuiEvent(&mouse));
	EXPECT_TRUE(shell.GetWaitForBinding());
	EXPECT_STREQ(kuKeyInput::GetBinding(K_E), "");
	// escape leaves the bindings as they were
	EXPECT_TRUE(KeyDown(K_ESCAPE));
	EXPECT_FALSE(shell.GetWaitForBinding());
	// The shell's wait and the screen's waiting display are separate flags, and both have to end
	// or the screen would go on asking for a key.
	EXPECT_FALSE(bindings->GetWaiting());
	EXPECT_STREQ(kuKeyInput::GetBinding(K_W), "_forward");
	EXPECT_FALSE(bindings->GetBindingChanged());

	// a free key takes the command
	shell.SetWaitForBinding(command.c_str());
	EXPECT_TRUE(KeyDown(K_E));
	EXPECT_STREQ(kuKeyInput::GetBinding(K_E), "_forward");
	EXPECT_FALSE(shell.GetWaitForBinding());
	EXPECT_TRUE(bindings->GetBindingChanged());
	// the key that runs the command already lets go of it
	bindings->SetBindingChanged(false);
	shell.SetWaitForBinding(command.c_str());
	EXPECT_TRUE(KeyDown(K_W));
	// Pressing the key that already has the command unbinds it. That still counts as a change, so
	// the changed flag is set as it is for a new binding.
	EXPECT_STREQ(kuKeyInput::GetBinding(K_W), "");
	EXPECT_TRUE(bindings->GetBindingChanged());

	// another command's key asks first; cancel keeps it, accept moves it
	for (bool accept : {false, true}) {
		// Cancel comes first because it leaves Q with its old command, which the accept round then
		// needs to raise the same question again.
		SCOPED_TRACE(accept);
		shell.SetWaitForBinding(command.c_str());
		bindings->ToggleWait(true);
		EXPECT_TRUE(KeyDown(K_Q));
		// The wait stays on while the question is open, and it ends with either answer.
		EXPECT_TRUE(shell.GetWaitForBinding());
		EXPECT_STREQ(kuKeyInput::GetBinding(K_Q), "_back");
		ASSERT_EQ(Queue(), "GDM_BINDING_ALREDY_SET");
		const kuDialogInfo& info = dialog.Queued(dialog.NumQueued() - 1);
		command = "changed";  // the screen's text may change while the dialog is up
		(accept ? info.acceptCallBack : info.cancelCallBack)->Call(nullptr, kuSWFParmList());
		command = "_forward";
		EXPECT_FALSE(shell.GetWaitForBinding());
		EXPECT_FALSE(bindings->GetWaiting());
		// After accept Q holds "_forward" and not "changed", so the shell worked from its own copy
		// of the command.
		EXPECT_STREQ(kuKeyInput::GetBinding(K_Q), accept ? "_forward" : "_back");
		EXPECT_EQ(Queue(), "");
	}
	kuKeyInput::Shutdown();
}

// ---- the developer list

std::vector<std::string> devmapsStarted;

// Takes the place of the devmap command and writes down its arguments, without the command name,
// so "game/box_demo 1" is one entry and no map is loaded. The list is a global because a command
// callback is a plain function with no fixture to reach; each test clears it.
void RecordDevmap(const kuCmdArgs& args) {
	devmapsStarted.push_back(args.Args());
}

TEST_F(ShellHandlerTest, TheDeveloperListHoldsTheThreeCampaignsAndTheTestMapsUnderTheirHeadings) {
	Open(false);
	kuMenuScreen_Shell_Dev* dev = dynamic_cast<kuMenuScreen_Shell_Dev*>(shell.GetMenuScreen(SHELL_SCREEN_DEV));
	ASSERT_NE(dev, nullptr);
	const kuList<kuMenuScreen_Shell_Dev::devOption_t, TAG_MENU_LIST>& rows = dev->GetDevOptions();
	// The total is the groups' 27 + 12 + 8 + 1 + 1 = 49 maps plus three headings. Adding a map
	// shifts every later group, so the table below has to follow.
	ASSERT_EQ(rows.Num(), 52);
	struct groupCase_t {
		// The row a group starts on and its length. The first covers rows 0 to 26, row 27 is a
		// heading, and the next starts on 28.
		int first, count;
		const char* heading;  // the row before the group, none for the first
		const char* prefix;
	} groups[] = {{0, 27, nullptr, "game/"},
	              {28, 12, "-VORK 3 Expansion-", "game/"},
	              {41, 8, "-Zudodid-", "game/keld_"},
	              {50, 1, "-Test Maps-", "game/"},
	              {51, 1, nullptr, "testmaps/"}};
	for (const groupCase_t& g : groups) {
		SCOPED_TRACE(g.first);
		if (g.heading != nullptr) {
			// A heading is a row with a name and no map, and the missing map is what stops a press
			// on it from starting anything.
			EXPECT_EQ(rows[g.first - 1].map, nullptr);
			EXPECT_STREQ(rows[g.first - 1].name, g.heading);
		}
		for (int i = g.first; i < g.first + g.count; i++) {
			ASSERT_NE(rows[i].map, nullptr) << i;
			// Searching backwards from position 0 can match at the very start alone, so a result
			// of 0 means that the name begins with the prefix.
			EXPECT_EQ(std::string(rows[i].map).rfind(g.prefix, 0), 0u) << rows[i].map;
			// The names are given to devmap as they stand, without an extension.
			EXPECT_EQ(std::string(rows[i].map).find('.'), std::string::npos) << rows[i].map;
			EXPECT_NE(rows[i].name[0], '\0');
		}
	}
	EXPECT_STREQ(rows[0].map, "game/box");  // a map the build makes
	// the list shows every row's text, headings included, over eight buttons that press their own slot
	kuMenuWidget_DynamicList* list = dev->GetOptions();
	ASSERT_EQ(list->NumRows(), 52);
	for (int i = 0; i < rows.Num(); i++) {
		EXPECT_EQ(list->GetRow(i)[0], rows[i].name);
	}
	// Eight buttons serve all 52 rows. A button carries its own slot from 0 to 7 and not a row
	// number, and the screen adds the scroll offset when it is pressed.
	ASSERT_EQ(list->NumChildren(), 8);
	for (int i = 0; i < 8; i++) {
		const kuWidgetActions press = list->GetChildByIndex(i).GetEventActions(WIDGET_EVENT_PRESS);
		ASSERT_EQ(press.Num(), 1);
		EXPECT_EQ(press[0].GetType(), WIDGET_ACTION_PRESS_FOCUSED);
		ASSERT_EQ(press[0].GetParms().Num(), 1);
		EXPECT_EQ(press[0].GetParms()[0].ToInteger(), i);
	}
	// A sample of presses and releases, from the arrows and the left stick in both directions.
	for (widgetEvent_t scroll : {WIDGET_EVENT_SCROLL_UP, WIDGET_EVENT_SCROLL_DOWN_RELEASE,
	                             WIDGET_EVENT_SCROLL_DOWN_LSTICK, WIDGET_EVENT_SCROLL_UP_LSTICK_RELEASE}) {
		const kuWidgetActions actions = list->GetEventActions(scroll);
		ASSERT_GT(actions.Num(), 0) << scroll;
		EXPECT_EQ(actions[0].GetType(), WIDGET_ACTION_FUNCTION) << scroll;
	}
}

TEST_F(ShellHandlerTest, ADeveloperRowStartsItsMapAndAHeadingOrBackStartsNothing) {
	cmdSystem->RemoveCommand("devmap");
	cmdSystem->AddCommand("devmap", RecordDevmap, CMD_SYSTEM, "records the map");
	// Runs whatever is still waiting in the command buffer with the recorder already in place; the
	// record is then cleared, so the test starts from nothing.
	cmdSystem->ExecuteCommandBuffer();
	devmapsStarted.clear();
	Open(false);
	kuMenuScreen_Shell_Dev* dev = dynamic_cast<kuMenuScreen_Shell_Dev*>(shell.GetMenuScreen(SHELL_SCREEN_DEV));
	ASSERT_NE(dev, nullptr);
	kuMenuWidget_DynamicList* list = dev->GetOptions();
	Step(SHELL_STATE_IDLE);
	shell.SetNextScreen(SHELL_SCREEN_DEV, MENU_TRANSITION_SIMPLE);
	shell.Update();
	ASSERT_EQ(shell.ActiveScreen(), SHELL_SCREEN_DEV);
	// the heading and the back prompt, read back from the movie and the command bar
	kuSWFTextInstance* heading = shell.GetGUI()->GetRootObject().GetNestedText("menuSettings", "info", "txtHeading");
	ASSERT_NE(heading, nullptr);
	EXPECT_STREQ(heading->GetText().c_str(), "DEV");
	EXPECT_EQ(shell.GetCmdBar()->GetButton(kuMenuWidget_CommandBar::BUTTON_JOY2).action.GetType(),
	          WIDGET_ACTION_GO_BACK);
	EXPECT_EQ(shell.GetCmdBar()->GetButton(kuMenuWidget_CommandBar::BUTTON_JOY1).action.GetType(),
	          WIDGET_ACTION_PRESS_FOCUSED);
	// The prompt's press carries no parameter, unlike a row button's. The screen uses that
	// difference to decide which row is meant.
	EXPECT_EQ(shell.GetCmdBar()->GetButton(kuMenuWidget_CommandBar::BUTTON_JOY1).action.GetParms().Num(), 0);

	// Covers both ways to choose a row. A press with a slot means offset plus slot, so offset 3
	// and slot 2 start row 5. A press without one uses the view index the list already has.
	struct pressCase_t {
		const char* what;
		int offset, viewIndex, focus;
		int slot;  // -1: the select prompt's press, without a parameter
		const char* started;
		// A press on a slot moves the selection along: slot 2 at offset 3 leaves focus 2 and view
		// index 5. The prompt's press leaves both as they were.
		int expectFocus, expectViewIndex;
	} cases[] = {
	    {"the first row at the top", 0, 0, 0, 0, "game/box", 0, 0},
	    {"a slot of a scrolled list", 3, 3, 0, 2, "game/relay", 2, 5},
	    {"the focused slot again", 3, 5, 2, 2, "game/relay", 2, 5},
	    {"a heading row", 20, 27, 7, -1, nullptr, 7, 27},
	    {"the select prompt", 44, 51, 7, -1, "testmaps/walk", 7, 51},
	    {"past the end of the table", 53, 60, 7, -1, nullptr, 7, 60},
	};
	for (const pressCase_t& c : cases) {
		SCOPED_TRACE(c.what);
		// Offset, view index and focus are all set by hand, so no row depends on the selection the
		// one before it left.
		list->SetViewOffset(c.offset);
		list->SetViewIndex(c.viewIndex);
		list->SetFocusIndex(c.focus, true);
		kuWidgetAction action;
		if (c.slot >= 0) {
			action.Set(WIDGET_ACTION_PRESS_FOCUSED, c.slot);
		} else {
			action.Set(WIDGET_ACTION_PRESS_FOCUSED);
		}
		// Handled in each case, also for a heading and for view index 60, which lies past the last
		// row. Those two simply start nothing.
		EXPECT_TRUE(dev->HandleAction(action, kuWidgetEvent(), nullptr));
		// The screen queues its command as text, so the buffer has to run before the recorder sees
		// it.
		cmdSystem->ExecuteCommandBuffer();
		EXPECT_EQ(devmapsStarted, c.started != nullptr ? strings_t{c.started} : strings_t{});
		devmapsStarted.clear();
		EXPECT_EQ(list->GetFocusIndex(), c.expectFocus);
		EXPECT_EQ(list->GetViewIndex(), c.expectViewIndex);
	}
	// a press of a row's button rises to the screen
	list->SetViewOffset(0);
	list->SetViewIndex(0);
	list->SetFocusIndex(0, true);
	// Starts at the button instead of the screen, so the whole route is covered: the button's
	// press action rises through the list to the screen, which starts row 1.
	list->GetChildByIndex(1).ReceiveEvent(kuWidgetEvent(WIDGET_EVENT_PRESS, 0, nullptr, kuSWFParmList()));
	cmdSystem->ExecuteCommandBuffer();
	EXPECT_EQ(devmapsStarted, strings_t{"game/landing"});
	devmapsStarted.clear();

	// back returns to the root; while another screen shows, the list's actions are not its own
	dev->GetBackButton()->ReceiveEvent(kuWidgetEvent(WIDGET_EVENT_PRESS, 0, nullptr, kuSWFParmList()));
	EXPECT_EQ(shell.NextScreen(), SHELL_SCREEN_ROOT);
	EXPECT_EQ(shell.MenuTransition(), MENU_TRANSITION_SIMPLE);
	// Completes the change to the root, so that the press below comes while the developer screen
	// is no longer the active one.
	shell.Update();
	kuWidgetAction press;
	press.Set(WIDGET_ACTION_PRESS_FOCUSED, 0);
	EXPECT_FALSE(dev->HandleAction(press, kuWidgetEvent(), nullptr));
	cmdSystem->ExecuteCommandBuffer();
	EXPECT_EQ(devmapsStarted, strings_t{});
	// Removes the recorder, as the command system outlives the test.
	cmdSystem->RemoveCommand("devmap");
}

// ---- the campaign screen

std::vector<std::string> loadsStarted;

// Writes the argument count in front of the name. The count includes the command itself, so "2:"
// means that the name arrived as a single argument; a name split at a space would give 3.
void RecordLoad(const kuCmdArgs& args) {
	loadsStarted.push_back(std::to_string(args.Argc()) + ":" + args.Argv(1));
}

// Builds a save entry from the three fields the campaign screen's choice depends on here.
kuSaveGameDetails Save(const char* folder, int64_t date, bool damaged = false) {
	kuSaveGameDetails details;
	details.slotName = folder;
	details.date = date;
	details.damaged = damaged;
	return details;
}

// Starts each test on the root screen of an open front end, with loadgame replaced by the
// recorder, so a test needs just Show to reach the campaign screen.
class ShellCampaignTest : public ShellMenuBarTest {
protected:
	void SetUp() override {
		ShellMenuBarTest::SetUp();
		cmdSystem->RemoveCommand("loadgame");
		cmdSystem->AddCommand("loadgame", RecordLoad, CMD_SYSTEM, "records the save");
		// Empties the command buffer before the record is cleared, so no command from an earlier
		// test is counted.
		cmdSystem->ExecuteCommandBuffer();
		loadsStarted.clear();
		Open(false);
		Step(SHELL_STATE_IDLE);
		// Found again for each test, as the screens belong to the shell that was just opened.
		campaign = dynamic_cast<kuMenuScreen_Shell_Singleplayer*>(shell.GetMenuScreen(SHELL_SCREEN_CAMPAIGN));
		ASSERT_NE(campaign, nullptr);
	}
	void TearDown() override {
		cmdSystem->RemoveCommand("loadgame");
		ShellMenuBarTest::TearDown();
	}
	// Goes through the root first, so the campaign screen is really shown anew and takes up the
	// current saves; asking for a screen already on show would not do that. A failed ASSERT
	// returns from this helper only.
	void Show() {
		shell.SetNextScreen(SHELL_SCREEN_ROOT, MENU_TRANSITION_SIMPLE);
		shell.Update();
		shell.SetNextScreen(SHELL_SCREEN_CAMPAIGN, MENU_TRANSITION_SIMPLE);
		shell.Update();
		ASSERT_EQ(shell.ActiveScreen(), SHELL_SCREEN_CAMPAIGN);
	}
	// A negative row sends the press without a parameter, as the select prompt does. The command
	// buffer is run before returning, so a load shows up in the record at once.
	bool Press(int row) {
		kuWidgetAction action;
		if (row >= 0) {
			action.Set(WIDGET_ACTION_PRESS_FOCUSED, row);
		} else {
			action.Set(WIDGET_ACTION_PRESS_FOCUSED);
		}
		const bool handled = campaign->HandleAction(action, kuWidgetEvent(), nullptr);
		cmdSystem->ExecuteCommandBuffer();
		return handled;
	}
	strings_t Rows() {
		strings_t rows;
		for (int i = 0; i < campaign->GetOptions()->NumRows(); i++) {
			rows.push_back(campaign->GetOptions()->GetRow(i)[0].c_str());
		}
		return rows;
	}
	// Casts to a reference, so a list child of another class throws and fails the test instead of
	// reading through a null pointer.
	std::string Description(int i) {
		return dynamic_cast<kuMenuWidget_Button&>(campaign->GetOptions()->GetChildByIndex(i)).GetDescription().c_str();
	}
	kuMenuScreen_Shell_Singleplayer* campaign = nullptr;
};

// The rows shift with the saves: without any, new game is row 0, and with a save, continue takes
// row 0 and pushes the others down. The action of a row has to shift with its label.
TEST_F(ShellCampaignTest, RowsFollowTheSavesAndEachLeadsWhereItSays) {
	Show();
	EXPECT_FALSE(campaign->GetCanContinue());
	EXPECT_EQ(Rows(), (strings_t{"#str_01866", "#str_01867"}));
	EXPECT_EQ(Description(0), "#str_02209");
	EXPECT_EQ(Description(1), "#str_02213");
	kuSWFTextInstance* heading = shell.GetGUI()->GetRootObject().GetNestedText("menuCampaign", "info", "txtHeading");
	ASSERT_NE(heading, nullptr);
	EXPECT_STREQ(heading->GetText().c_str(), "#str_swf_campaign");

	// without saves: new game at once, no question; load; rows past the end do nothing
	struct rowCase_t {
		int row;
		int nextScreen;
	} noSaves[] = {{0, SHELL_SCREEN_NEW_GAME}, {1, SHELL_SCREEN_LOAD}, {2, SHELL_SCREEN_CAMPAIGN}};
	for (const rowCase_t& c : noSaves) {
		SCOPED_TRACE(c.row);
		// Sets the target back between cases. Update is not called, so the campaign screen stays
		// active and goes on accepting presses although a next screen has been named.
		shell.SetNextScreen(SHELL_SCREEN_CAMPAIGN, MENU_TRANSITION_SIMPLE);
		EXPECT_TRUE(Press(c.row));
		EXPECT_EQ(shell.NextScreen(), c.nextScreen);
		EXPECT_EQ(Queue(), "");
	}
	// the select prompt's press takes the list's view index
	shell.SetNextScreen(SHELL_SCREEN_CAMPAIGN, MENU_TRANSITION_SIMPLE);
	// Without a parameter the row comes from the view index, so row 1 leads to the load screen.
	campaign->GetOptions()->SetViewIndex(1);
	EXPECT_TRUE(Press(-1));
	EXPECT_EQ(shell.NextScreen(), SHELL_SCREEN_LOAD);

	net.saves = {Save("GAME-a", 100)};
	shell.SetNextScreen(SHELL_SCREEN_CAMPAIGN, MENU_TRANSITION_SIMPLE);
	Show();
	EXPECT_TRUE(campaign->GetCanContinue());
	EXPECT_EQ(Rows(), (strings_t{"#str_swf_continue_game", "#str_01866", "#str_01867"}));
	EXPECT_EQ(Description(0), "#str_swf_continue_desc");
	EXPECT_EQ(Description(2), "#str_02213");
	// a new game asks about the autosave first: cancel stays, accept goes on to the new-game screen
	for (bool accept : {false, true}) {
		SCOPED_TRACE(accept);
		// With a save present, starting a new game touches the autosave, so nothing moves until
		// the question is answered. Without saves the same choice went straight on.
		EXPECT_TRUE(Press(1));
		EXPECT_EQ(shell.NextScreen(), SHELL_SCREEN_CAMPAIGN);
		ASSERT_EQ(Queue(), "GDM_DELETE_AUTOSAVE");
		const kuDialogInfo& info = dialog.Queued(dialog.NumQueued() - 1);
		EXPECT_EQ(info.type, DIALOG_ACCEPT_CANCEL);
		EXPECT_TRUE(info.pause);
		(accept ? info.acceptCallBack : info.cancelCallBack)->Call(nullptr, kuSWFParmList());
		EXPECT_EQ(Queue(), "");
		EXPECT_EQ(shell.NextScreen(), accept ? SHELL_SCREEN_NEW_GAME : SHELL_SCREEN_CAMPAIGN);
	}
	shell.SetNextScreen(SHELL_SCREEN_CAMPAIGN, MENU_TRANSITION_SIMPLE);
	EXPECT_TRUE(Press(2));
	EXPECT_EQ(shell.NextScreen(), SHELL_SCREEN_LOAD);
	EXPECT_TRUE(loadsStarted.empty());

	// back returns to the root; while another screen shows, nothing is the campaign screen's
	campaign->GetBackButton()->ReceiveEvent(kuWidgetEvent(WIDGET_EVENT_PRESS, 0, nullptr, kuSWFParmList()));
	EXPECT_EQ(shell.NextScreen(), SHELL_SCREEN_ROOT);
	// The request to go back leaves the campaign screen active until this Update; after it, the
	// press below is refused.
	shell.Update();
	EXPECT_FALSE(Press(0));
	EXPECT_TRUE(loadsStarted.empty());
}

// The newest save is found by its date and not by its place in the list: in the first row the date
// 300 stands between 100 and 200.
TEST_F(ShellCampaignTest, ContinueLoadsTheNewestSaveOrSaysItIsDamaged) {
	struct continueCase_t {
		const char* what;
		std::vector<kuSaveGameDetails> saves;
		strings_t loads;
		const char* dialog;
	} cases[] = {
	    {"the latest date, an autosave",
	     {Save("GAME-one", 100), Save("GAME-autosave", 300), Save("GAME-quick", 200)},
	     {"2:GAME-autosave"},
	     ""},
	    {"dates past 32 bits", {Save("GAME-old", 1), Save("GAME-far", (int64_t)1 << 40)}, {"2:GAME-far"}, ""},
	    {"a damaged newest save, older good ones",
	     {Save("GAME-good", 100), Save("GAME-bad", 500, true)},
	     {},
	     "GDM_CORRUPT_CONTINUE"},
	};
	for (const continueCase_t& c : cases) {
		SCOPED_TRACE(c.what);
		net.saves = c.saves;
		Show();
		// Row 0 is continue, since each case has at least one save.
		EXPECT_TRUE(Press(0));
		// The damaged save dated 500 is the newest, and the older good one is not loaded in its
		// place: the player is told, and nothing starts.
		EXPECT_EQ(loadsStarted, c.loads);
		loadsStarted.clear();
		EXPECT_EQ(Queue(), c.dialog);
		if (Queue() != "") {
			// its one button takes it away
			const kuDialogInfo& info = dialog.Queued(dialog.NumQueued() - 1);
			EXPECT_EQ(info.type, DIALOG_DYNAMIC);
			EXPECT_FALSE(info.pause);
			ASSERT_NE(info.acceptCallBack, nullptr);
			info.acceptCallBack->Call(nullptr, kuSWFParmList());
			EXPECT_EQ(Queue(), "");
		}
	}
}

// The folder name is put into a line of console text, where a semicolon or a newline would begin
// another command and a quote would end the argument. Names with such characters are refused whole
// and not altered.
TEST_F(ShellCampaignTest, ASaveFolderNameBecomesOneQuotedArgumentOrNothing) {
	struct nameCase_t {
		const char* folder;
		// A space is kept, because the argument is quoted, and so are bytes above 0x7f as in the
		// UTF-8 name. Control characters, 0x7f among them, are refused.
		bool queued;
	} cases[] = {
	    {"GAME-plain", true},       {"GAME-two words", true}, {"GAME-x;quit", false}, {"GAME-\"quoted\"", false},
	    {"GAME-line\nquit", false}, {"GAME-tab\tx", false},   {"GAME-\x7f", false},   {"GAME-caf\xc3\xa9", true},
	};
	for (const nameCase_t& c : cases) {
		SCOPED_TRACE(c.folder);
		net.saves = {Save(c.folder, 10)};
		testCommon.warnings.clear();
		Show();
		EXPECT_TRUE(Press(0));
		EXPECT_EQ(loadsStarted, c.queued ? strings_t{std::string("2:") + c.folder} : strings_t{});
		loadsStarted.clear();
		// A refusal leaves one warning, so a press that loads nothing can be explained from the
		// console.
		EXPECT_EQ(testCommon.warnings.size(), c.queued ? 0u : 1u);
	}
	// A null name is refused as well and reported through the return value.
	EXPECT_FALSE(ShellQueueSaveCommand("loadgame", nullptr));
}

// ---- the shipped movies (tools/make_ui_data.py writes them into base/ at build time)

TEST_F(ShellHandlerTest, TheShippedMoviesHoldEverySpriteTheShellsBind) {
	Put("newfonts/Arial_Narrow/48.dat", FixedAdvanceFont());  // the shipped font, measured as the tests' own
	for (bool inGame : {false, true}) {
		SCOPED_TRACE(inGame);
		const char* name = inGame ? "pause" : "shell";
		const bytes_t movie = ReadHostFile(std::string("base/swf/") + name + ".swf");
		ASSERT_FALSE(movie.empty()) << "base/swf/" << name << ".swf is made by the build";
		// Overwrites the fixture movie that SetUp stored under the same name, so the shell loads
		// the shipped one.
		PutGameFile(std::string("swf/") + name + ".swf", movie);
		// Lets go of the movie loaded in the round before; Open then loads the file just written.
		shell.Cleanup();
		Open(inGame);
		// the movie's own first frame asks for input, else the program's front end takes no key
		shell.GetGUI()->Activate(false);
		// Activated again because Open forces the input flag on. After this the flag shows what
		// the movie itself asks for.
		shell.GetGUI()->Activate(true);
		EXPECT_TRUE(shell.GetGUI()->InhibitControl());
		kuSWFScriptObject& root = shell.GetGUI()->GetRootObject();
		for (const char* sprite : {"background", "logoInfo", "smallFrame", "smallFrameMP", "colony", "pause_bg",
		                           "_fullscreen", "pcBar", "prompts", "pacifier"}) {
			EXPECT_NE(root.GetNestedSprite(sprite), nullptr) << sprite;
		}
		// every screen of the slots with a sprite of its own finds it
		int screens = 0;
		for (int slot = 0; slot < SHELL_NUM_AREAS; slot++) {
			kuMenuScreen* screen = shell.GetMenuScreen(slot);
			// Skips empty slots and screens without a sprite path, which have nothing of their own
			// to bind.
			if (screen == nullptr || screen->GetSpritePath().Num() == 0) {
				continue;
			}
			EXPECT_TRUE(screen->BindSprite(root)) << slot << " " << screen->GetSpritePath()[0].c_str();
			screens++;
		}
		// A lower bound, so the loop above cannot pass by having skipped every slot.
		EXPECT_GE(screens, inGame ? 4 : 8);
		// the session's idle state shows the root slot's screen: its panel is placed only while it is shown
		Step(SHELL_STATE_PRESS_START);
		Step(SHELL_STATE_IDLE);
		const char* rootSprite = inGame ? "menuPause" : "menuMain";
		ASSERT_EQ(shell.ActiveScreen(), SHELL_SCREEN_ROOT);
		EXPECT_NE(root.GetNestedSprite(rootSprite, "panel"), nullptr);
		EXPECT_EQ(root.GetNestedSprite("menuLoad", "panel"), nullptr);
		shell.SetNextScreen(SHELL_SCREEN_LOAD, MENU_TRANSITION_SIMPLE);
		shell.Update();
		// The panel of the screen left behind must be gone from the movie and not merely hidden,
		// as the lookup finds placed sprites whether they are visible or not.
		EXPECT_EQ(root.GetNestedSprite(rootSprite, "panel"), nullptr);
		EXPECT_NE(root.GetNestedSprite("menuLoad", "panel"), nullptr);
		if (!inGame) {
			// the list screens' rows and back buttons are there
			EXPECT_NE(root.GetNestedSprite("menuCampaign"), nullptr);
			shell.SetNextScreen(SHELL_SCREEN_DEV, MENU_TRANSITION_SIMPLE);
			shell.Update();
			// the rows sit where the list binds its slots, and carry their names once the list has updated
			shell.Update();
			// The slots are named item0 to item7, one for each of the list's eight buttons. A slot
			// with another name in the movie would leave its row without text.
			for (int i = 0; i < 8; i++) {
				kuSWFTextInstance* row =
				    root.GetNestedText("menuSettings", "info", "options", va("item%d", i), "label0", "txtVal");
				ASSERT_NE(row, nullptr) << i;
				EXPECT_GT(row->GetText().Length(), 0) << i;
			}
			EXPECT_NE(root.GetNestedSprite("menuSettings", "info", "btnBack"), nullptr);
		}
	}
}

// ---- the root screen

class ShellRootTest : public ShellMenuBarTest {
protected:
	// Does not open the shell, because the platform and the demo mode differ from test to test;
	// OpenRoot does it with both given.
	void SetUp() override {
		ShellMenuBarTest::SetUp();
		cmdSystem->RemoveCommand("devmap");
		cmdSystem->AddCommand("devmap", RecordDevmap, CMD_SYSTEM, "records the map");
		cmdSystem->ExecuteCommandBuffer();
		devmapsStarted.clear();
	}
	void TearDown() override {
		cmdSystem->RemoveCommand("devmap");
		ShellMenuBarTest::TearDown();
	}
	// Opens the front end on its root screen with the platform and demo mode given.
	void OpenRoot(int platform, int demoMode) {
		// The demo mode is set before Open and the platform after it, since opening chooses a
		// platform of its own. Both are settled before the root screen is shown and builds its
		// list.
		cvarSystem->SetCVarInteger("g_demoMode", demoMode);
		Open(false);
		shell.SetPlatformTo(platform);
		Step(SHELL_STATE_PRESS_START);  // a shell opened again starts over
		Step(SHELL_STATE_IDLE);
		// Looked up after each opening, because the pointer from an earlier one may no longer be
		// valid.
		root = dynamic_cast<kuMenuScreen_Shell_Root*>(shell.GetMenuScreen(SHELL_SCREEN_ROOT));
		ASSERT_NE(root, nullptr);
		ASSERT_EQ(shell.ActiveScreen(), SHELL_SCREEN_ROOT);
	}
	// INT_MIN stands for "no parameter", because 0 and -1 are real ones: command 0 starts the demo
	// and -1 scrolls left.
	bool Act(widgetAction_t type, int parm = INT_MIN) {
		kuWidgetAction action;
		if (parm == INT_MIN) {
			action.Set(type);
		} else {
			action.Set(type, parm);
		}
		const bool handled = root->HandleAction(action, kuWidgetEvent(), nullptr);
		cmdSystem->ExecuteCommandBuffer();
		return handled;
	}
	kuMenuScreen_Shell_Root* root = nullptr;
};

// On platforms 0 and 1 the root has its own list of rows, while on platform 2 it is empty and the
// menu bar does the work.
TEST_F(ShellRootTest, TheGamepadListFollowsTheDemoModeAndKeyboardLeavesItToTheBar) {
	struct listCase_t {
		int platform, demoMode;
		strings_t labels;
		// These codes are the root screen's own and differ from the bar's: the campaign is 5 here
		// and 3 on the bar. The two sets must not be mixed.
		std::vector<int> codes;
	} cases[] = {
	    {0,
	     0,
	     {"DEV", "#str_swf_campaign", "#str_swf_multiplayer", "#str_swf_settings", "#str_swf_credits", "#str_swf_quit"},
	     {4, 5, 6, 2, 8, 3}},
	    {0, 1, {"START DEMO", "#str_swf_settings", "#str_swf_quit"}, {0, 2, 3}},
	    {1, 2, {"START DEMO", "START PRESS DEMO", "#str_swf_settings", "#str_swf_quit"}, {0, 1, 2, 3}},
	    {2, 0, {}, {}},
	};
	for (const listCase_t& c : cases) {
		SCOPED_TRACE(std::to_string(c.platform) + " demo " + std::to_string(c.demoMode));
		shell.Cleanup();
		OpenRoot(c.platform, c.demoMode);
		kuMenuWidget_DynamicList* list = root->GetOptions();
		strings_t labels;
		for (int i = 0; i < list->NumRows(); i++) {
			labels.push_back(list->GetRow(i)[0].c_str());
		}
		EXPECT_EQ(labels, c.labels);
		// Runs over the expected codes, so the row with the empty list checks no buttons.
		for (size_t i = 0; i < c.codes.size(); i++) {
			const kuWidgetActions press =
			    list->GetChildByIndex(static_cast<int>(i)).GetEventActions(WIDGET_EVENT_PRESS);
			ASSERT_EQ(press.Num(), 1);
			EXPECT_EQ(press[0].GetType(), WIDGET_ACTION_COMMAND);
			EXPECT_EQ(press[0].GetParms()[0].ToInteger(), c.codes[i]);
		}
		// the back prompt only outside demo mode
		EXPECT_EQ(shell.GetCmdBar()->GetButton(kuMenuWidget_CommandBar::BUTTON_JOY2).action.GetType(),
		          c.demoMode == 0 ? WIDGET_ACTION_GO_BACK : WIDGET_ACTION_NONE);
		// the menu bar's buttons tell the root's tooltip in the front end
		EXPECT_NE(root->GetHelpWidget(), nullptr);
	}
}

// Goes through the root's commands one by one; multiplayer, code 6, depends on the user and has a
// test of its own. Code 7 stands for no entry and is handled without effect.
TEST_F(ShellRootTest, EachCodeDoesWhatItSaysAndBackReturnsToPressStart) {
	OpenRoot(0, 0);
	struct codeCase_t {
		int code;
		int nextScreen;
		const char* devmap;
		const char* dialog;
	} cases[] = {
	    {0, SHELL_SCREEN_ROOT, "game/box_demo 1", ""},
	    {1, SHELL_SCREEN_ROOT, "game/box_keld_demo 2", ""},
	    {2, SHELL_SCREEN_SETTINGS, nullptr, ""},
	    {3, SHELL_SCREEN_ROOT, nullptr, "GDM_QUIT_GAME"},
	    {4, SHELL_SCREEN_DEV, nullptr, ""},
	    {5, SHELL_SCREEN_CAMPAIGN, nullptr, ""},
	    {7, SHELL_SCREEN_ROOT, nullptr, ""},
	    {8, SHELL_SCREEN_CREDITS, nullptr, ""},
	};
	for (const codeCase_t& c : cases) {
		SCOPED_TRACE(c.code);
		// Puts the target back to the root. As no Update follows, the root stays the active screen
		// and keeps taking commands.
		shell.SetNextScreen(SHELL_SCREEN_ROOT, MENU_TRANSITION_SIMPLE);
		EXPECT_TRUE(Act(WIDGET_ACTION_COMMAND, c.code));
		EXPECT_EQ(shell.NextScreen(), c.nextScreen);
		// The demo commands pass a second argument after the map name, 1 for the first and 2 for
		// the second.
		EXPECT_EQ(devmapsStarted, c.devmap != nullptr ? strings_t{c.devmap} : strings_t{});
		devmapsStarted.clear();
		EXPECT_EQ(Queue(), c.dialog);
		// Removes the quit question, so it does not show up in the next row.
		dialog.ClearDialogs(true);
	}
	shell.SetNextScreen(SHELL_SCREEN_ROOT, MENU_TRANSITION_SIMPLE);
	EXPECT_TRUE(Act(WIDGET_ACTION_GO_BACK));
	EXPECT_EQ(net.pressStarts, 1);
	EXPECT_EQ(Queue(), "");  // no question first
	// while another screen shows the root takes nothing
	shell.SetNextScreen(SHELL_SCREEN_SETTINGS, MENU_TRANSITION_SIMPLE);
	shell.Update();
	EXPECT_FALSE(Act(WIDGET_ACTION_COMMAND, 2));
}

// The user's capabilities decide between a lobby, a question and a refusal. The session counts the
// lobbies and the queue shows the dialog, so both sides of each outcome are seen.
TEST_F(ShellRootTest, MultiplayerFollowsTheLocalUsersOnlineCapabilities) {
	OpenRoot(0, 0);
	struct capsCase_t {
		// In these rows a value with the bit 2 set is refused for permissions, even 7, which has
		// all three bits. Without it, the bit 4 opens a lobby, and 0 and 1 lead to the profile
		// question.
		int caps;
		// Without a signed-in user nothing happens, not even a dialog, although the capabilities
		// alone would allow a lobby.
		bool signedIn;
		size_t lobbies;
		const char* dialog;
	} cases[] = {
	    {5, true, 1, ""},
	    {4, true, 1, ""},
	    {0, true, 0, "GDM_PLAY_ONLINE_NO_PROFILE"},
	    {1, true, 0, "GDM_PLAY_ONLINE_NO_PROFILE"},
	    {2, true, 0, "GDM_ONLINE_INCORRECT_PERMISSIONS"},
	    {7, true, 0, "GDM_ONLINE_INCORRECT_PERMISSIONS"},
	    {5, false, 0, ""},
	};
	for (const capsCase_t& c : cases) {
		SCOPED_TRACE(std::to_string(c.caps) + (c.signedIn ? "" : " no user"));
		net.partyLobbies.clear();
		net.signIn.user.onlineCaps = c.caps;
		net.signIn.signedIn = c.signedIn;
		EXPECT_TRUE(Act(WIDGET_ACTION_COMMAND, 6));
		EXPECT_EQ(net.partyLobbies.size(), c.lobbies);
		if (c.lobbies > 0) {
			EXPECT_EQ(net.partyLobbies[0], 0x82);
		}
		EXPECT_EQ(Queue(), c.dialog);
		if (std::string(c.dialog) == "GDM_PLAY_ONLINE_NO_PROFILE") {
			const kuDialogInfo& info = dialog.Queued(dialog.NumQueued() - 1);
			EXPECT_EQ(info.type, DIALOG_ACCEPT_CANCEL);
			// Accepting must close the question. No sign-in is expected from it here.
			info.acceptCallBack->Call(nullptr, kuSWFParmList());
			EXPECT_EQ(Queue(), "");
		}
		dialog.ClearDialogs(true);
	}
	net.signIn.signedIn = true;
	net.signIn.user.onlineCaps = -1;
}

// On platform 2 the root has no list, so its scroll and select actions are passed to the menu bar.
TEST_F(ShellRootTest, OnTheKeyboardLayoutScrollingWrapsOnTheBarAndSelectPressesItsEntry) {
	OpenRoot(2, 0);
	kuMenuWidget_MenuBar* bar = shell.GetMenuBar();
	ASSERT_NE(bar, nullptr);
	ASSERT_EQ(bar->GetTotalNumberOfOptions(), 6);
	struct scrollCase_t {
		// The bar has six entries, so a step left from 0 lands on 5 and a step right from 5 lands
		// on 0.
		int from, step, to;
	} cases[] = {{0, -1, 5}, {5, 1, 0}, {2, 1, 3}, {3, -1, 2}};
	for (const scrollCase_t& c : cases) {
		SCOPED_TRACE(std::to_string(c.from) + " by " + std::to_string(c.step));
		bar->SetViewIndex(c.from);
		EXPECT_TRUE(Act(WIDGET_ACTION_SCROLL_HORIZONTAL, c.step));
		EXPECT_EQ(bar->GetViewIndex(), c.to);
		EXPECT_EQ(bar->GetFocusIndex(), c.to);
		// The root keeps the index as well, so bar and screen must agree after each step.
		EXPECT_EQ(root->GetRootIndex(), c.to);
	}
	// select presses the focused bar entry: the second is the campaign
	bar->SetViewIndex(1);
	// View index and focus are both set by hand, as the select below presses the focused entry and
	// the scrolling above has left another one chosen.
	bar->SetFocusIndex(1, true);
	EXPECT_TRUE(Act(WIDGET_ACTION_PRESS_FOCUSED));
	EXPECT_EQ(shell.NextScreen(), SHELL_SCREEN_CAMPAIGN);
}

}  // namespace

// The start screen on the front end's first state, its carousel standing still unless a test plays it.
class ShellPressStartTest : public ShellMenuBarTest {
protected:
	// Brings up the start screen for a given platform and demo mode. The mode is set before Open
	// and the platform after it, and both before the start screen is shown.
	void OpenStart(int platform, int demoMode) {
		cvarSystem->SetCVarInteger("g_demoMode", demoMode);
		Open(false);
		shell.SetPlatformTo(platform);
		Step(SHELL_STATE_IDLE);  // a shell opened again keeps its state: through idle, so the screen shows anew
		Step(SHELL_STATE_PRESS_START);
		start = dynamic_cast<kuMenuScreen_Shell_PressStart*>(shell.GetMenuScreen(SHELL_SCREEN_START));
		ASSERT_NE(start, nullptr);
		ASSERT_EQ(shell.ActiveScreen(), SHELL_SCREEN_START);
		carousel = start->GetItemList();
		ASSERT_NE(carousel, nullptr);
		// Clears the prints and game switches gathered while opening, so later checks see just
		// what the test itself caused.
		testCommon.Clear();
	}
	// A select from the input device given (or an event of the parameter count given), at a carousel slot.
	bool Select(int slot, int eventParms = 1, int device = 3) {
		kuWidgetAction action;
		action.Set(WIDGET_ACTION_PRESS_FOCUSED, slot);
		kuSWFParmList parms;
		// Fills the event with the number of parameters asked for. The screen takes the input
		// device from the event, so the count decides whether a select is accepted.
		for (int i = 0; i < eventParms; i++) {
			parms.Append(kuSWFScriptVar(device));
		}
		return start->HandleAction(action, kuWidgetEvent(WIDGET_EVENT_PRESS, 0, nullptr, parms), nullptr);
	}
	bool Scroll(int direction) {
		kuWidgetAction action;
		// The direction is 1 for a step right and -1 for a step left.
		action.Set(WIDGET_ACTION_SCROLL_HORIZONTAL, direction);
		return start->HandleAction(action, kuWidgetEvent(), nullptr);
	}
	const kuMaterial* Cover(const char* name) {
		// The lookup by name gives the same material the carousel uses, so the tests can compare
		// pointers.
		return declManager->FindMaterial(va("guis/assets/mainmenu/%s.tga", name));
	}
	const kuMaterial* SlotImage(int slot) {
		// A hidden button may still hold an image, so it is reported as null. That makes null mean
		// "no cover seen in this slot".
		kuMenuWidget_Button* button = dynamic_cast<kuMenuWidget_Button*>(&carousel->GetChildByIndex(slot));
		return button != nullptr && button->GetState() != kuMenuWidget::WIDGET_STATE_HIDDEN ? button->GetImage()
		                                                                                    : nullptr;
	}
	kuMenuScreen_Shell_PressStart* start = nullptr;
	kuMenuWidget_Carousel* carousel = nullptr;
};

TEST_F(ShellPressStartTest, TheCoversStandInOrderWithTheMainGameCentredAndThePromptFollowsThePlatform) {
	for (const int platform : {0, 2}) {
		SCOPED_TRACE(platform);
		OpenStart(platform, 0);
		start->Update();
		EXPECT_EQ(carousel->GetTotalNumberOfOptions(), 3);
		// Three covers are numbered 0 to 2, and the view starts on 1, the middle one. View, target
		// and focus agree, which means that no move is running.
		EXPECT_EQ(carousel->GetViewIndex(), 1);
		EXPECT_EQ(carousel->GetMoveToIndex(), 1);
		EXPECT_EQ(carousel->GetFocusIndex(), 1);
		// slot 0 is the centre, 1 and 2 to its right, 3 and 4 to its left
		EXPECT_EQ(SlotImage(0), Cover("vork3_cover"));
		EXPECT_EQ(SlotImage(1), Cover("vork2_cover"));
		EXPECT_EQ(SlotImage(3), Cover("vork_cover"));
		// With one cover on either side of the centre, the outer slots 2 and 4 have nothing to
		// show.
		EXPECT_EQ(SlotImage(2), nullptr);
		EXPECT_EQ(SlotImage(4), nullptr);
		EXPECT_TRUE(Sprite("menuStart", "backing")->IsVisible());
		EXPECT_STREQ(start->GetStartButton()->GetLabel().c_str(), "");
		kuMenuWidget_CommandBar::commandBarButton_t& accept =
		    shell.GetCmdBar()->GetButton(kuMenuWidget_CommandBar::BUTTON_JOY1);
		EXPECT_EQ(accept.action.GetType(), WIDGET_ACTION_PRESS_FOCUSED);
		// The accept action is there on both platforms; on platform 2 it has no label.
		EXPECT_STREQ(accept.label.c_str(), platform == 2 ? "" : "#str_SWF_SELECT");
		shell.Cleanup();
	}
}

TEST_F(ShellPressStartTest, DemoModeShowsOnlyTheStartTextAndScrollsNothing) {
	OpenStart(0, 1);
	// Empties the command bar first, so an accept button found afterwards would have come from the
	// Update being tested.
	shell.GetCmdBar()->ClearAllButtons();
	start->Update();
	EXPECT_EQ(carousel->GetTotalNumberOfOptions(), 0);
	EXPECT_STREQ(start->GetStartButton()->GetLabel().c_str(), kuLocalization::GetString("#str_swf_press_start"));
	EXPECT_FALSE(Sprite("menuStart", "backing")->IsVisible());
	EXPECT_EQ(shell.GetCmdBar()->GetButton(kuMenuWidget_CommandBar::BUTTON_JOY1).action.GetType(), 0);
	// The scroll is reported as handled, so it goes no further, yet it prints nothing and moves
	// nothing.
	EXPECT_TRUE(Scroll(1));
	EXPECT_TRUE(Scroll(-1));
	EXPECT_EQ(testCommon.prints.find("scroll"), std::string::npos);
	EXPECT_EQ(carousel->GetMoveDiff(), 0);
}

// The screen's parts are there only from its roll-on: the backing each showing places is the one it hides or shows.
TEST_F(ShellPressStartTest, TheBackingTheRollOnPlacesIsHiddenInDemoModeAtEveryShowing) {
	struct modeCase_t {
		int demoMode;
		bool backing;
	} cases[] = {{1, false}, {0, true}};
	for (const modeCase_t& c : cases) {
		SCOPED_TRACE(c.demoMode);
		OpenStart(0, c.demoMode);
		ASSERT_NE(Sprite("menuStart", "backing"), nullptr);
		EXPECT_EQ(Sprite("menuStart", "backing")->IsVisible(), c.backing);
		// away and back: the roll-off took the backing away, the roll-on places it anew
		shell.SetNextScreen(SHELL_SCREEN_ROOT, MENU_TRANSITION_SIMPLE);
		shell.Update();
		// The backing does not exist while another screen shows, so hiding it once at opening
		// would not last; the screen has to set it at each showing.
		EXPECT_EQ(Sprite("menuStart", "backing"), nullptr);
		shell.SetNextScreen(SHELL_SCREEN_START, MENU_TRANSITION_SIMPLE);
		shell.Update();
		ASSERT_NE(Sprite("menuStart", "backing"), nullptr);
		EXPECT_EQ(Sprite("menuStart", "backing")->IsVisible(), c.backing);
		shell.Cleanup();
	}
}

// A scroll during a move finishes that move first and then takes its own step, if there is one to
// take. The view index therefore trails the target by one step until the next scroll.
TEST_F(ShellPressStartTest, ScrollsStepOneCoverAndStopAtEitherEnd) {
	OpenStart(2, 0);
	EXPECT_TRUE(Scroll(1));
	EXPECT_NE(testCommon.prints.find("scroll \n"), std::string::npos);
	EXPECT_EQ(carousel->GetMoveToIndex(), 2);
	// The difference is the distance still to go, with its sign: 1 after a step right, and 0 when
	// the carousel rests.
	EXPECT_EQ(carousel->GetMoveDiff(), 1);
	// on the last cover: the running move finishes, no step further
	EXPECT_TRUE(Scroll(1));
	EXPECT_EQ(carousel->GetViewIndex(), 2);
	EXPECT_EQ(carousel->GetMoveToIndex(), 2);
	EXPECT_EQ(carousel->GetMoveDiff(), 0);
	// two steps left, each finishing the one before, reach the first cover; a third only stays
	EXPECT_TRUE(Scroll(-1));
	// From cover 2 the target is 1; the next scroll settles the view on 1 and aims for 0; the
	// third settles on 0 and finds nothing further left.
	EXPECT_EQ(carousel->GetMoveToIndex(), 1);
	EXPECT_TRUE(Scroll(-1));
	EXPECT_EQ(carousel->GetViewIndex(), 1);
	EXPECT_EQ(carousel->GetMoveToIndex(), 0);
	EXPECT_TRUE(Scroll(-1));
	EXPECT_EQ(carousel->GetViewIndex(), 0);
	EXPECT_EQ(carousel->GetMoveToIndex(), 0);
	EXPECT_EQ(carousel->GetMoveDiff(), 0);
}

// The slot is a place on the screen and not a cover number: 0 is the centre, 3 the left neighbour
// and 1 the right one. Each leads to the main game or to a switch to another game.
TEST_F(ShellPressStartTest, ASelectChoosesTheGameItsSlotLeadsTo) {
	struct selectCase_t {
		const char* name;
		int slot;
		// Exactly one parameter is needed. With none or with two, the select is handled but
		// chooses nothing.
		int eventParms;
		bool signedIn;
		bool scrolledFirst;  // a move still running
		std::vector<int> switches;
		// Holds the games switched to. It stays empty for the main game, which goes on inside this
		// program.
		std::vector<int> signIns;
		int nextScreen;
	} cases[] = {
	    {"main game, signed in", 0, 1, true, false, {}, {}, SHELL_SCREEN_ROOT},
	    {"main game, no user yet", 0, 1, false, false, {}, {3}, SHELL_SCREEN_START},
	    {"the left cover", 3, 1, true, false, {CLASSIC_GAME_1}, {}, SHELL_SCREEN_START},
	    {"the right cover", 1, 1, true, false, {CLASSIC_GAME_2}, {}, SHELL_SCREEN_START},
	    {"the empty far right slot", 2, 1, true, false, {CLASSIC_GAME_2}, {}, SHELL_SCREEN_START},
	    {"while the carousel moves", 0, 1, true, true, {}, {}, SHELL_SCREEN_START},
	    {"an event without a parameter", 0, 0, true, false, {}, {}, SHELL_SCREEN_START},
	    {"an event of two", 0, 2, true, false, {}, {}, SHELL_SCREEN_START},
	};
	for (const selectCase_t& c : cases) {
		SCOPED_TRACE(c.name);
		OpenStart(2, 0);
		net.signIn.signedIn = c.signedIn;
		net.signIn.registered.clear();
		// Starts a move and leaves it unfinished. A select during a move is swallowed, as the
		// cover in the centre is still changing.
		if (c.scrolledFirst) {
			Scroll(1);
		}
		EXPECT_TRUE(Select(c.slot, c.eventParms));
		EXPECT_EQ(testCommon.gameSwitches, c.switches);
		// Without a user, choosing the main game registers the device that pressed, number 3 here,
		// and the start screen stays up.
		EXPECT_EQ(net.signIn.registered, c.signIns);
		// Asks for the start state again before the Update, so the root appears only if the select
		// itself moved the shell there.
		shell.SetState(SHELL_STATE_PRESS_START);
		shell.Update();
		EXPECT_EQ(shell.ActiveScreen(), c.nextScreen);
		// another screen's turn: the start screen takes nothing
		if (c.nextScreen == SHELL_SCREEN_ROOT) {
			EXPECT_FALSE(Select(0));
		}
		net.signIn.signedIn = true;
		shell.Cleanup();
	}
}
