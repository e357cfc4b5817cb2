// Every screen read as a player reads it, at two window sizes: the engine
// program under a virtual display, walked by keys through the front end's
// screens and its quit dialog, then onto the box map's HUD, PDA and pause menu,
// and into a team match's HUD and the scoreboard its key holds open.
// On each screen the texts the movie runtime drew are read back with their
// screen rectangles (swf_printTexts): none may show a string key, leave the
// screen or cover another, and a dialog shows its answers. After each way of
// leaving the credits the menu still answers the keys alone.

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

#include "game/menus/tests/FrontEndDriver.h"

namespace {

using frontend::drawnText_t;
using frontend::frameTexts_t;

struct windowSize_t {
	int width, height;
};

// A screen of the walk: the keys that lead to it from the one before, a text found on it alone once it shows,
// and the answers a dialog on it offers; after the keys, a text of the screen before may be clicked, and a text
// that must have gone before the screen counts as shown.
struct screen_t {
	const char* name;
	const char* keys;
	const char* shows;
	std::vector<const char*> answers;
	const char* click = nullptr;
	const char* gone = nullptr;
};

// xdotool's command on the display, the pointer left where it is: a player's keys go to the window without the
// mouse moving, which the driver's keys do first.
bool Xdo(const std::string& command) {
	return system(("xdotool " + command + " >/dev/null 2>&1").c_str()) == 0;
}

// The front end from its root menu, whose bar starts on its first entry (DEV, Campaign, Multiplayer, Settings,
// Credits, Quit); each screen's focus starts on its first row, and going back to a screen keeps its focus on the
// row left. Where the way back leaves a lobby, the next row's keys wait for the screen to show again.
const screen_t SHELL_SCREENS[] = {
    {"root menu", "", "VORK 3", {}},
    {"press start", "Escape", "Press a key to start", {}},
    {"root menu again", "Return", "VORK 3", {}},
    {"developer list", "Return", "Landing Pad", {}},
    {"campaign", "Escape Right Return", "Load Game", {}},
    {"load game", "Down Return", "No saved games", {}},
    {"campaign again", "Escape", "New Game", {}},
    {"new game", "Up Return", "Keldar Tales", {}},
    {"difficulty", "Return", "Nightmare", {}},
    {"settings", "Escape Escape Escape Right Right Return", "Stereoscopic 3D", {}},
    {"controls", "Return", "Mouse Sensitivity", {}},
    {"key bindings", "Return", "Restore Defaults", {}},
    {"game pad", "Escape Down Return", "Merged Thresholds", {}},
    {"controller layout", "Return", "Flashlight", {}},
    {"game options", "Escape Escape Escape Down Return", "Weapon Shadows", {}},
    {"system options", "Escape Down Return", "Vertical Sync", {}},
    {"resolution", "Return", "Borderless Fullscreen", {}},
    {"stereoscopic 3D", "Escape Escape Down Return", "Eye Separation", {}},
    {"multiplayer", "Escape Escape Left Return", "Create Private Match", {}},
    {"quick match lobby", "Return", "Ask your friends to join this game.", {}},
    {"multiplayer again", "Escape", "Quick Match", {}},
    {"mode select", "Down Return", "Last Man Standing", {}},
    {"multiplayer again", "Escape", "Quick Match", {}},
    {"private match lobby", "Down Return", "Start Match", {}},
    {"match settings", "Down Return", "Frag Limit", {}},
    {"private match lobby again", "Escape", "Start Match", {}},
    {"multiplayer again", "Escape", "Quick Match", {}},
    {"server browser", "Down Return", "Refresh", {}},
    {"multiplayer again", "Escape", "Quick Match", {}},
    {"leaderboards", "Down Return", "Change Filter", {}},
    {"multiplayer again", "Escape", "Quick Match", {}},
    {"quit dialog", "Escape Right Right Right Return", "Quit the game?", {"Accept", "Cancel", "Change Game"}},
};
// The rows up to the controller layout.
constexpr size_t UP_TO_CONTROLLER_LAYOUT = 14;

// The box map: the player's own PDA and a found one over the HUD, then the pause menu and its screens, a game
// saved and deleted again from the load screen; going back to the pause menu keeps the focus on the row left, so
// each next row is one down. The next row's keys wait for the pause menu to show again: sent at once with the
// Escape, a loaded machine now and then gave them to the screen going.
const screen_t GAME_SCREENS[] = {
    {"pda", "", "Personal PDA", {}},
    {"hud", "Escape", "Unknown location", {}},
    {"pause menu", "Escape", "Paused", {}},
    {"pause save game", "Down Return", "New saved game", {}},
    // the keys go to the saving notice until it has gone
    {"pause game saved", "Return", "Test Box", {}, nullptr, "Saving... Do not quit the game."},
    {"pause menu again", "Escape", "Paused", {}},
    {"pause load game", "Down Return", "Delete", {}},
    {"pause delete dialog", "", "Delete this saved game?", {"Accept", "Cancel"}, "Delete"},
    {"pause load game emptied", "Return", "No saved games", {}},
    {"pause menu again", "Escape", "Paused", {}},
    {"pause settings", "Down Return", "Stereoscopic 3D", {}},
    {"pause menu again", "Escape", "Paused", {}},
    {"pause quit dialog",
     "Down Return",
     "Quit the game? Progress since your last save will be lost.",
     {"Accept", "Cancel"}},
};

bool Overlap(const drawnText_t& a, const drawnText_t& b) {
	return a.x1 < b.x2 && b.x1 < a.x2 && a.y1 < b.y2 && b.y1 < a.y2;
}

// A dialog's panel and an intro's backdrop hide what lies under them.
bool Covers(const std::string& movie) {
	return movie == "dialog" || movie.find("Intro") != std::string::npos;
}

std::string Describe(const drawnText_t& t) {
	return "\"" + t.text + "\" (" + t.movie + " " + std::to_string(t.x1) + "," + std::to_string(t.y1) + " - " +
	       std::to_string(t.x2) + "," + std::to_string(t.y2) + ")";
}

// What is wrong with a screen's texts, one line a fault; empty when it reads right.
std::string Faults(const frameTexts_t& frame, const screen_t& screen) {
	std::string faults;
	for (size_t i = 0; i < frame.texts.size(); i++) {
		const drawnText_t& t = frame.texts[i];
		if (t.text.find('#') != std::string::npos) {
			faults += "a string key: " + Describe(t) + "\n";
		}
		if (t.x1 < 0 || t.y1 < 0 || t.x2 > frame.width || t.y2 > frame.height) {
			faults += "off the screen: " + Describe(t) + "\n";
		}
		for (size_t j = i + 1; j < frame.texts.size(); j++) {
			const bool apart = t.movie != frame.texts[j].movie && (Covers(t.movie) || Covers(frame.texts[j].movie));
			if (!apart && Overlap(t, frame.texts[j])) {
				faults += "overlapping: " + Describe(t) + " and " + Describe(frame.texts[j]) + "\n";
			}
		}
	}
	for (const char* answer : screen.answers) {
		if (frame.Find(answer) == nullptr) {
			faults += std::string("no answer \"") + answer + "\"\n";
		}
	}
	return faults;
}

std::string Listing(const frameTexts_t& frame) {
	std::string list;
	for (const drawnText_t& t : frame.texts) {
		list += "  " + Describe(t) + "\n";
	}
	return list;
}

class ScreenTextsProcessTest : public frontend::Driver, public testing::WithParamInterface<windowSize_t> {
protected:
	// A held key sends its press once, so that a key the engine forgets while it is held is not pressed again by
	// the display's repeats.
	static void SetUpTestSuite() { frontend::Display().Start("1280x1024x24", false); }
	void SetUp() override {
		prefix = "screentexts";
		undrawn = true;
		Driver::SetUp();
	}
	void Start(const std::vector<std::string>& extra) {
		std::vector<std::string> args = {"+set", "r_windowWidth",  std::to_string(GetParam().width),
		                                 "+set", "r_windowHeight", std::to_string(GetParam().height)};
		args.insert(args.end(), extra.begin(), extra.end());
		Driver::Start(args, {"ALSOFT_DRIVERS=no-such-output"});
	}
	// Walks the screens: each one's keys, then its texts once it shows, checked.
	void Visit(const screen_t* screens, size_t count) {
		for (size_t i = 0; i < count; i++) {
			const screen_t& screen = screens[i];
			const std::vector<std::string> keys = kuWordsOf(screen.keys);
			for (const std::string& key : keys) {
				if (!key.empty()) {
					ASSERT_TRUE(Key(key)) << screen.name;
				}
			}
			if (screen.click != nullptr) {
				const drawnText_t* const target = lastTexts.Find(screen.click);
				ASSERT_NE(target, nullptr) << screen.name << ": no \"" << screen.click << "\" to click";
				ASSERT_TRUE(Xdo("mousemove --window " + window + " " + std::to_string((target->x1 + target->x2) / 2) +
				                " " + std::to_string((target->y1 + target->y2) / 2) + " click 1"));
			}
			const bool shown = ShowsTexts([&](const frameTexts_t& frame) {
				return frame.Find(screen.shows) != nullptr &&
				       (screen.gone == nullptr || frame.Find(screen.gone) == nullptr);
			});
			ASSERT_TRUE(shown) << screen.name << " never shows \"" << screen.shows << "\"; its last texts:\n"
			                   << Listing(lastTexts);
			EXPECT_EQ(lastTexts.width, GetParam().width);
			EXPECT_EQ(lastTexts.height, GetParam().height);
			EXPECT_EQ(Faults(lastTexts, screen), "") << screen.name << ":\n" << Listing(lastTexts);
		}
	}
};

TEST_P(ScreenTextsProcessTest, EveryFrontEndScreenShowsEnglishTextsInsideTheScreenAndClearOfEachOther) {
	Start({});
	Visit(SHELL_SCREENS, sizeof(SHELL_SCREENS) / sizeof(SHELL_SCREENS[0]));
	EXPECT_EQ(Quit(), 0) << Log();
}

TEST_P(ScreenTextsProcessTest, TheHudThePdaAndThePauseMenuOfARunningMapShowEnglishTextsClearOfEachOther) {
	Start({"+set", "com_disableAutoSaves", "1", "+map", "game/testbox"});
	ASSERT_TRUE(Poll([&] { return Log().find("msec to load game/testbox\n") != std::string::npos; })) << Log();
	// every picture the shipped declarations name loads (a default video's text once named a material "}")
	EXPECT_EQ(Log().find("Couldn't load image"), std::string::npos) << Log();
	// the HUD over the map
	ASSERT_TRUE(ShowsTexts([](const frameTexts_t& frame) {
		for (const drawnText_t& t : frame.texts) {
			if (t.movie == "hud") {
				return true;
			}
		}
		return false;
	})) << Listing(lastTexts);
	EXPECT_EQ(Faults(lastTexts, {"hud", "", "", {}}), "") << Listing(lastTexts);
	Command("give pda");
	Command("give pda pda_lab");
	Command("script \"$player1.openPDA()\"");
	Visit(GAME_SCREENS, sizeof(GAME_SCREENS) / sizeof(GAME_SCREENS[0]));
	EXPECT_EQ(Quit(), 0) << Log();
}

// The controller layout read at a player's pace: the screen's row and the layout's name stay drawn frame after
// frame while its buttons play their focus timelines, not only in the frame the screen opens.
TEST_P(ScreenTextsProcessTest, TheControllerLayoutsRowStaysDrawnWhileItsButtonsPlayTheirFocus) {
	Start({});
	Visit(SHELL_SCREENS, UP_TO_CONTROLLER_LAYOUT);
	ASSERT_FALSE(HasFailure());
	for (int i = 0; i < 20; i++) {
		const frameTexts_t frame = Texts();
		ASSERT_TRUE(frame.ok);
		ASSERT_NE(frame.Find("Layout 1"), nullptr) << "frame " << i << "\n" << Listing(frame);
	}
	// the row's focus going and coming back plays the row's button timeline back to its start
	for (const char* key : {"Down", "Up"}) {
		ASSERT_TRUE(Key(key));
		for (int i = 0; i < 10; i++) {
			const frameTexts_t frame = Texts();
			ASSERT_TRUE(frame.ok);
			ASSERT_NE(frame.Find("Layout 1"), nullptr) << key << ", frame " << i << "\n" << Listing(frame);
		}
	}
	EXPECT_EQ(Quit(), 0) << Log();
}

// A movie's texts in a frame.
bool ShowsMovie(const frameTexts_t& frame, const std::string& movie) {
	for (const drawnText_t& t : frame.texts) {
		if (t.movie == movie) {
			return true;
		}
	}
	return false;
}

TEST_P(ScreenTextsProcessTest, ATeamMatchsHudKeepsItsScoresClearOfTheWarmUpAndItsScoreboardKeyHoldsTheBoardOpen) {
	Start({"+netmap", "game/mp/testdm", "2"});
	ASSERT_TRUE(Poll([&] { return Log().find("msec to load game/mp/testdm\n") != std::string::npos; })) << Log();
	ASSERT_TRUE(ShowsTexts([](const frameTexts_t& frame) { return frame.Find("Warm-up") != nullptr; }))
	    << Listing(lastTexts);
	EXPECT_EQ(Faults(lastTexts, {"team match hud", "", "", {}}), "") << Listing(lastTexts);
	EXPECT_FALSE(ShowsMovie(lastTexts, "scoreboard")) << Listing(lastTexts);

	// the scoreboard shows while its key is held, and for as long as it is
	ASSERT_TRUE(Hold("Tab", true));
	ASSERT_TRUE(ShowsTexts([](const frameTexts_t& frame) { return frame.Find("Frags") != nullptr; }))
	    << Listing(lastTexts);
	EXPECT_EQ(Faults(lastTexts, {"scoreboard", "", "", {}}), "") << Listing(lastTexts);
	for (int i = 0; i < 10; i++) {
		const frameTexts_t held = Texts();
		ASSERT_TRUE(held.ok);
		ASSERT_NE(held.Find("Frags"), nullptr) << "the board went with the key still held, frame " << i << "\n"
		                                       << Listing(held);
	}
	ASSERT_TRUE(Hold("Tab", false));
	EXPECT_TRUE(ShowsTexts([](const frameTexts_t& frame) { return !ShowsMovie(frame, "scoreboard"); }))
	    << Listing(lastTexts);
	EXPECT_EQ(Quit(), 0) << Log();
}

// The base game's intro texts in their order, as the shipped English texts make them.
const char* const VORK_INTRO[] = {"Year 2151. The relay on Vork Station has gone silent.",
                                  "Its crew of four hundred sent no word for nine days.",
                                  "You are the only one sent.",
                                  "The shuttle leaves you at the lower dock.",
                                  "The lights are still on.",
                                  "Something moves behind the bulkheads.",
                                  "Find the crew. Find out why."};
constexpr int VORK_INTRO_TEXTS = sizeof(VORK_INTRO) / sizeof(VORK_INTRO[0]);

// Which intro text a typed string is on its way to (its characters so far, the rest blanks), or -1.
int IntroText(const std::string& shown) {
	std::string typed = shown;
	while (!typed.empty() && typed.back() == ' ') {
		typed.pop_back();
	}
	for (int i = 0; i < VORK_INTRO_TEXTS && !typed.empty(); i++) {
		if (std::string(VORK_INTRO[i]).compare(0, typed.size(), typed) == 0) {
			return i;
		}
	}
	return -1;
}

TEST_P(ScreenTextsProcessTest, TheIntroShowsEachTextOnceItsTurnHasComeAndNoneBefore) {
	Start({});
	// the campaign, the new game's first campaign, the first difficulty: each key once its screen shows, since a
	// key that comes while the screen before it is still moving off goes to that screen
	const screen_t toTheIntro[] = {{"campaign", "Right Return", "Load Game", {}},
	                               {"new game", "Return", "Keldar Tales", {}},
	                               {"difficulty", "Return", "Nightmare", {}}};
	Visit(SHELL_SCREENS, 1);
	Visit(toTheIntro, std::size(toTheIntro));
	ASSERT_TRUE(Key("Return"));
	// frames until the third text shows; each frame's intro texts are the ones whose turn has come: a text
	// shows only once the one before it has been typed whole
	bool whole[VORK_INTRO_TEXTS] = {};
	int moments = 0;  // the first frames that show the first, second and third text
	const bool third = ShowsTexts([&](const frameTexts_t& frame) {
		int newest = -1;
		for (const drawnText_t& t : frame.texts) {
			if (t.movie != "vorkIntro") {
				continue;
			}
			const int i = IntroText(t.text);
			EXPECT_GE(i, 0) << "not an intro text: " << Describe(t);
			if (i < 0) {
				continue;
			}
			EXPECT_TRUE(i == 0 || whole[i - 1]) << "shown before its turn: " << Describe(t) << "\n" << Listing(frame);
			newest = i > newest ? i : newest;
		}
		for (const drawnText_t& t : frame.texts) {
			const int i = t.movie == "vorkIntro" ? IntroText(t.text) : -1;
			whole[i >= 0 ? i : 0] |= i >= 0 && t.text == VORK_INTRO[i];
		}
		if (newest >= moments) {
			EXPECT_EQ(Faults(frame, {"intro", "", "", {}}), "") << Listing(frame);
			moments = newest + 1;
		}
		return moments >= 3;
	});
	ASSERT_TRUE(third) << Listing(lastTexts);
	EXPECT_EQ(Quit(), 0) << Log();
}

TEST_P(ScreenTextsProcessTest, TheCreditsRollShowsEachLineOnTheScreen) {
	Start({});
	Visit(SHELL_SCREENS, 1);
	for (const char* key : {"Right", "Right", "Right", "Right", "Return"}) {
		ASSERT_TRUE(Key(key));
	}
	// the first section's lines, then the next heading: each seen while it rolls, inside the screen and clear
	const std::vector<std::string> lines = {"VORK 3", "Project Lead", "Ada Bergar", "Technical Director",
	                                        "DEVELOPMENT"};
	std::vector<bool> seen(lines.size());
	const bool rolled = ShowsTexts([&](const frameTexts_t& frame) {
		EXPECT_EQ(Faults(frame, {"credits", "", "", {}}), "") << Listing(frame);
		for (size_t i = 0; i < lines.size(); i++) {
			seen[i] = seen[i] || frame.Find(lines[i]) != nullptr;
		}
		return std::find(seen.begin(), seen.end(), false) == seen.end() || HasFailure();
	});
	ASSERT_TRUE(rolled) << Listing(lastTexts);
	EXPECT_FALSE(HasFailure());
	EXPECT_EQ(Quit(), 0) << Log();
}

// The root menu's help line, which names the focused bar entry.
const char* const DEV_HELP = "View a list of maps available for play";
const char* const SETTINGS_HELP = "Change the controls, the display and the sound.";
const char* const CREDITS_HELP = "The people who made this game.";
const char* const QUIT_HELP = "Leave the game and go back to the desktop.";

// The ways of leaving the credits of the front end; each returns to the root menu, whose bar keeps the credits'
// entry focused.
enum creditsExit_t { EXIT_BY_ESCAPE, EXIT_BY_ESCAPE_HELD, EXIT_BY_BACK_CLICKED };
const struct {
	creditsExit_t exit;
	const char* name;
} CREDITS_EXITS[] = {
    {EXIT_BY_ESCAPE, "escape"},
    {EXIT_BY_ESCAPE_HELD, "escape held through the screen change"},
    {EXIT_BY_BACK_CLICKED, "back clicked"},
};

// After the credits the root menu answers keys alone: Left and Right move the bar's focus and Enter opens its
// entry, with nothing moving the mouse over an item first. The credits that end a campaign leave by Enter (Escape
// is not theirs: they offer only to continue), with a movement key held through the mouse's release as the shell
// comes up.
TEST_P(ScreenTextsProcessTest, TheMenuAnswersKeysAfterEachWayOfLeavingTheCredits) {
	Start({"+set", "com_disableAutoSaves", "1"});
	Visit(SHELL_SCREENS, 1);
	for (int i = 0; i < 4; i++) {
		ASSERT_TRUE(Key("Right"));
	}
	const auto shows = [&](const char* text) {
		return ShowsTexts([&](const frameTexts_t& frame) { return frame.Find(text) != nullptr; });
	};
	ASSERT_TRUE(shows(CREDITS_HELP)) << Listing(lastTexts);
	ASSERT_TRUE(Xdo("key Return"));
	ASSERT_TRUE(shows("Back")) << Listing(lastTexts);
	// each way twice: Enter first, which opens the entry the bar kept focused, then the arrows first
	for (const auto& way : CREDITS_EXITS) {
		for (const char* first : {"Return", "Left"}) {
			SCOPED_TRACE(std::string(way.name) + ", then " + first);
			switch (way.exit) {
				case EXIT_BY_ESCAPE:
					ASSERT_TRUE(Xdo("key Escape"));
					break;
				case EXIT_BY_ESCAPE_HELD:
					ASSERT_TRUE(Xdo("keydown Escape"));
					ASSERT_TRUE(shows(CREDITS_HELP)) << Listing(lastTexts);
					ASSERT_TRUE(Xdo("keyup Escape"));
					break;
				case EXIT_BY_BACK_CLICKED: {
					const drawnText_t* back = lastTexts.Find("Back");
					ASSERT_NE(back, nullptr);
					ASSERT_TRUE(Xdo("mousemove --window " + window + " " + std::to_string((back->x1 + back->x2) / 2) +
					                " " + std::to_string((back->y1 + back->y2) / 2) + " click 1"));
					break;
				}
			}
			ASSERT_TRUE(shows(CREDITS_HELP)) << Listing(lastTexts);
			if (std::string(first) == "Left") {
				ASSERT_TRUE(Xdo("key Left"));
				ASSERT_TRUE(shows(SETTINGS_HELP)) << Listing(lastTexts);
				ASSERT_TRUE(Xdo("key Right"));
				ASSERT_TRUE(shows(CREDITS_HELP)) << Listing(lastTexts);
			}
			ASSERT_TRUE(Xdo("key Return"));
			ASSERT_TRUE(shows("Back")) << Listing(lastTexts);
		}
	}
	ASSERT_TRUE(Xdo("key Escape"));
	ASSERT_TRUE(shows(CREDITS_HELP)) << Listing(lastTexts);

	// the campaign's last level ends under a held key
	Command("devmap game/box_final");
	ASSERT_TRUE(Poll([&] { return Log().find("msec to load game/box_final\n") != std::string::npos; })) << Log();
	ASSERT_TRUE(Xdo("keydown w"));
	Command("trigger exit");
	ASSERT_TRUE(shows("Back")) << Listing(lastTexts);
	ASSERT_TRUE(Xdo("keyup w"));
	// Escape leaves them rolling: a later line comes with them still up
	ASSERT_TRUE(Xdo("key Escape"));
	ASSERT_TRUE(ShowsTexts([](const frameTexts_t& frame) { return frame.Find("Technical Director") != nullptr; }))
	    << Listing(lastTexts);
	EXPECT_NE(lastTexts.Find("Back"), nullptr) << Listing(lastTexts);
	ASSERT_TRUE(Xdo("key Return"));
	// a new front end, its bar on its first entry
	ASSERT_TRUE(shows(DEV_HELP)) << Listing(lastTexts);
	ASSERT_TRUE(Xdo("key Return"));
	ASSERT_TRUE(shows("Landing Pad")) << Listing(lastTexts);
	ASSERT_TRUE(Xdo("key Escape"));
	ASSERT_TRUE(shows(DEV_HELP)) << Listing(lastTexts);
	ASSERT_TRUE(Xdo("key Left"));
	ASSERT_TRUE(shows(QUIT_HELP)) << Listing(lastTexts);
	EXPECT_EQ(Quit(), 0) << Log();
}

INSTANTIATE_TEST_SUITE_P(WindowSizes, ScreenTextsProcessTest,
                         testing::Values(windowSize_t{1280, 720}, windowSize_t{640, 480}),
                         [](const testing::TestParamInfo<windowSize_t>& info) {
	                         return std::to_string(info.param.width) + "x" + std::to_string(info.param.height);
                         });

}  // namespace
