// The PDA tried in the running game: the engine program on the box map under
// a virtual display. The player is given its PDA and opens it (the console's
// "give pda", then the player's "openPDA" script event, as the PDA weapon's
// script would); the PDA covers the view on its user-data screen, Escape rolls
// it off and the view comes back without the pause menu, and it opens again
// on the same first screen, where its last tab is the inventory, whose equip
// prompt shuts it again. The game runs on its own thread (com_smp 1), which
// draws the PDA while the main thread takes the keys. What shows is read from
// screenshots the console takes on request. And a collected PDA of the PDA
// tests' fixtures, put under the save path: its audio log played, its second
// e-mail read and a video disk played, each sound on its own channel and heard
// in OpenAL Soft's wave output where the log puts its start. And the PDA as a
// player with a game pad opens it: through the PDA key and the PDA's weapon,
// its tabs stepped by the pad's shoulder buttons and its equip prompt's button.

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "game/menus/tests/FrontEndDriver.h"
#include "tests/support/TestPaths.h"
#include "tests/support/WaveRecording.h"

namespace {

using frontend::colour_t;
using frontend::PixelsNear;

// the shipped movie's full-screen backing, its user-data panel and the PDA list's panel; the pause menu's panel
const colour_t PDA_BACKGROUND = {16, 20, 28};
const colour_t USER_DATA_PANEL = {40, 110, 70};
const colour_t LIST_PANEL = {30, 40, 56};
const colour_t PAUSE_PANEL = {60, 110, 170};
const colour_t INVENTORY_PANEL = {130, 120, 40};
const colour_t EMAIL_PANEL = {120, 60, 50};
// the equip prompt's icon: the third prompt's square
const colour_t EQUIP_ICON = {0, 0, 255};

bool PdaShown(const std::string& tga) {
	return PixelsNear(tga, USER_DATA_PANEL) > 640 * 480 / 4;
}
// The box's own colours come near the pause panel's in a few hundred pixels.
bool ViewShown(const std::string& tga) {
	return PixelsNear(tga, USER_DATA_PANEL) < 200 && PixelsNear(tga, PAUSE_PANEL) < 15000;
}
// What is none of the PDA's backing and panels: their texts and no view around them.
int Uncovered(const std::string& tga) {
	return 640 * 480 - PixelsNear(tga, USER_DATA_PANEL) - PixelsNear(tga, LIST_PANEL) - PixelsNear(tga, PDA_BACKGROUND);
}

bool InventoryShown(const std::string& tga) {
	return PixelsNear(tga, INVENTORY_PANEL) > 640 * 480 / 4;
}

// The middle of the rightmost run of bright (label) pixels in the tab bar's rows, columns closer than a gap
// belonging to one label; x -1 when there is none.
void LastTab(const std::string& tga, int& x, int& y) {
	const int top = 14, bottom = 50, gap = 12;
	int runStart = -1, runEnd = -1, last = -gap - 1;
	for (int column = 0; column < 640; column++) {
		if (frontend::BrightPixelsIn(tga, column, top, column + 1, bottom) == 0) {
			continue;
		}
		if (column - last > gap) {
			runStart = column;
		}
		runEnd = last = column;
	}
	x = runStart < 0 ? -1 : (runStart + runEnd) / 2;
	y = (top + bottom) / 2;
}

// The middle of the pixels near a colour; x -1 when there are none.
void Middle(const std::string& tga, frontend::colour_t c, int& x, int& y) {
	long sx = 0, sy = 0, n = 0;
	for (int row = 0; row < 480; row++) {
		for (int column = 0; column < 640; column++) {
			if (frontend::Near(frontend::PixelAt(tga, column, row), c)) {
				sx += column;
				sy += row;
				n++;
			}
		}
	}
	x = n > 0 ? static_cast<int>(sx / n) : -1;
	y = n > 0 ? static_cast<int>(sy / n) : -1;
}

// The middles of the runs of bright (label) pixels in the tab bar's rows, left to right.
std::vector<int> TabLabels(const std::string& tga) {
	const int top = 14, bottom = 50, gap = 12;
	std::vector<int> middles;
	int runStart = -1, last = -gap - 1;
	for (int column = 0; column <= 640; column++) {
		const bool bright = column < 640 && frontend::BrightPixelsIn(tga, column, top, column + 1, bottom) > 0;
		if (bright && column - last > gap) {
			if (runStart >= 0) {
				middles.push_back((runStart + last) / 2);
			}
			runStart = column;
		}
		if (bright) {
			last = column;
		}
	}
	if (runStart >= 0) {
		middles.push_back((runStart + last) / 2);
	}
	return middles;
}

// Screenshot pixels of a rectangle that differ between two shots.
int Differing(const std::string& a, const std::string& b, int x0, int y0, int x1, int y1) {
	int count = 0;
	for (int y = y0; y < y1; y++) {
		for (int x = x0; x < x1; x++) {
			const colour_t p = frontend::PixelAt(a, x, y), q = frontend::PixelAt(b, x, y);
			count += p.r != q.r || p.g != q.g || p.b != q.b;
		}
	}
	return count;
}

// A row of the PDA list shows a name: pixels off the list panel's colour in its band of the window, rows 20
// pixels apart from the panel's top.
bool RowNamed(const std::string& tga, int row) {
	int count = 0;
	for (int y = 73 + 20 * row; y < 93 + 20 * row; y++) {
		for (int x = 13; x < 210; x++) {
			count += !frontend::Near(frontend::PixelAt(tga, x, y), LIST_PANEL);
		}
	}
	return count > 20;
}

// the reading pane's heading, where the inbox's owner line also stands
const int HEADING_X0 = 236, HEADING_Y0 = 82, HEADING_X1 = 520, HEADING_Y1 = 106;

class PdaProcessTest : public frontend::Driver {
protected:
	PdaProcessTest() {
		prefix = "pda";
		shotAfterKey = true;
		undrawn = true;
	}
	// Screenshots until the heading differs from the one before and stays the same in two shots running.
	bool HeadingSettles(const std::string& before) {
		std::string previous;
		return Shows([&](const std::string& tga) {
			const bool settled = !previous.empty() &&
			                     Differing(previous, tga, HEADING_X0, HEADING_Y0, HEADING_X1, HEADING_Y1) == 0 &&
			                     Differing(before, tga, HEADING_X0, HEADING_Y0, HEADING_X1, HEADING_Y1) > 0;
			previous = tga;
			return settled;
		});
	}
	// The virtual pad's buttons (SDL_GameControllerButton numbers) held, or none: the file it reads, replaced
	// whole so that it never reads half of it.
	void PadWrites(const std::string& buttons) {
		std::ofstream(pad + ".new") << buttons << "\n";
		ASSERT_EQ(rename((pad + ".new").c_str(), pad.c_str()), 0);
	}
	// The same once the engine runs, and then true once the engine holds them: the pad names what it applied.
	bool PadHolds(const std::string& buttons) {
		PadWrites(buttons);
		return Poll([&] { return kuReadWholeFile(pad + ".seen") == buttons + "\n"; });
	}
	// A press of a pad button and its release, each held until the engine has it and a whole frame after that
	// has polled it (the second screenshot's: the first's frame may have polled before). Written only a frame
	// apart, a press and release could both come between two of the engine's polls of the pad, which drops
	// such a press (on a loaded machine a test waited for its effect for ever).
	bool PadPress(int button) {
		return PadHolds(std::to_string(button)) && !Screenshot().empty() && !Screenshot().empty() && PadHolds("") &&
		       !Screenshot().empty();
	}
	std::string pad;
	// The PDA key (F) pressed once, then the player's ideal weapon asked until it is the PDA's. The run makes
	// no auto-save: the level's first save shows its dialog for a second at least, and an active dialog takes
	// every key while user commands are held back, so a press in the run's first seconds went to it.
	bool PdaKey() {
		if (!Hold("f", true) || !Hold("f", false)) {
			return false;
		}
		return Poll([&] { return Weapon("getIdealWeapon") == "weapon_pda"; });
	}
	// The weapon a player's script event names ("getCurrentWeapon", "getIdealWeapon"), as a line of script prints
	// it after a mark of the log; empty when none comes within the bound. The console echoes the script's
	// line after the mark when it reads it a frame later, and a save may note its file there too: neither is
	// the answer.
	std::string Weapon(const std::string& event) {
		const std::string mark = "weaponasked" + std::to_string(++weaponsAsked);
		Command("echo " + mark);
		Command("script \"sys.println($player1." + event + "())\"");
		std::string name;
		Poll([&] {
			const std::string log = Log();
			const size_t at = log.find("\n" + mark + " \n");  // echo ends its words with a space
			if (at == std::string::npos) {
				return false;
			}
			for (size_t from = at + mark.size() + 3, end; (end = log.find('\n', from)) != std::string::npos;
			     from = end + 1) {
				name = log.substr(from, end - from);
				if (name.rfind("]", 0) != 0 && name.rfind("writing to: ", 0) != 0) {
					return true;
				}
			}
			name.clear();
			return false;
		});
		return name;
	}
	int weaponsAsked = 0;
	// A click of the left button at a window point, then a screenshot.
	bool Click(int x, int y) {
		if (window.empty()) {
			Poll([&] {
				window = frontend::FirstLine("xdotool search --pid " + std::to_string(pid) + " 2>/dev/null");
				return !window.empty();
			});
		}
		const std::string at = std::to_string(x) + " " + std::to_string(y);
		return !window.empty() &&
		       system(("xdotool mousemove --window " + window + " " + at + " click 1 >/dev/null 2>&1").c_str()) == 0 &&
		       !Screenshot().empty();
	}
};

// The PDA tests' fixture files, which tools/make_pda_movie.py writes.
const char* const FIXTURES[] = {
    "newpdas/pda_test.pda",       "sound/pda_test.sndshd",      "sound/pda/tone.wav",
    "sound/pda/video_tone.wav",   "materials/pda_test.mtr",     "textures/pda/preview_a.tga",
    "textures/pda/preview_b.tga", "textures/pda/preview_c.tga", "textures/pda/preview_d.tga",
    "textures/pda/preview_e.tga", "textures/pda/preview_f.tga", "textures/pda/preview_g.tga",
    "video/pda/vid_a.roq",        "video/pda/vid_b.roq",        "video/pda/vid_c.roq",
    "video/pda/vid_d.roq",        "video/pda/vid_e.roq",        "video/pda/vid_f.roq",
    "video/pda/vid_g.roq"};

// the video-disk panel and the first video's preview; the window pixel at the middle of the video's frame
const colour_t VIDEO_PANEL = {50, 60, 130};
const colour_t PREVIEW_A = {40, 200, 90};
const int VIDEO_X = (928 - 160) * 2 / 3, VIDEO_Y = 226 * 2 / 3;

TEST_F(PdaProcessTest, ACollectedPDAsAudioLogSecondEmailAndVideoDiskPlayAndRead) {
	for (const char* name : FIXTURES) {
		const std::string to = dir + "/data/vork3/base/" + name;
		ASSERT_EQ(
		    system(("mkdir -p \"$(dirname '" + to + "')\" && cp 'game/menus/tests/data/pda/" + name + "' '" + to + "'")
		               .c_str()),
		    0)
		    << name;
	}
	const std::string recording = dir + "/audio.wav";
	const std::string conf = dir + "/alsoft.conf";
	std::ofstream(conf) << "[general]\ndrivers = wave\n[wave]\nfile = " << recording << "\n";
	// no auto-save, as below: its dialog would take the keys and hold back the script's opening of the PDA
	Start({"+set", "com_smp", "1", "+set", "com_disableAutoSaves", "1", "+set", "g_useOldPDAStrings", "1", "+set",
	       "s_showStartSound", "1", "+map", "game/testbox"},
	      {"ALSOFT_CONF=" + conf, "ALSOFT_DRIVERS=wave"});
	ASSERT_TRUE(Poll([&] { return Log().find("msec to load game/testbox\n") != std::string::npos; })) << Log();
	ASSERT_TRUE(Shows(ViewShown)) << Log();
	Command("give pda");
	Command("give pda pda_full");
	Command("script \"$player1.openPDA()\"");
	ASSERT_TRUE(Shows(PdaShown)) << Log();

	// both rows of the list name their PDAs, the focused one too, and the row past them is empty
	const auto rowsNamed = [](const std::string& tga) {
		return RowNamed(tga, 0) && RowNamed(tga, 1) && !RowNamed(tga, 2);
	};
	ASSERT_TRUE(Shows(rowsNamed)) << Log();
	// the collected PDA, the list's second row, named while focused; the play prompt's Enter plays its first
	// audio log
	ASSERT_TRUE(Key("Down"));
	ASSERT_TRUE(Shows(rowsNamed)) << Log();
	EXPECT_TRUE(rowsNamed(Screenshot())) << "the rows hold";
	ASSERT_TRUE(Key("Return"));
	ASSERT_TRUE(Poll([&] { return Log().find(":9): snd_log_d") != std::string::npos; })) << Log();

	// the e-mail tab, the second label of the tab bar
	std::vector<int> tabs = TabLabels(last);
	ASSERT_GE(tabs.size(), 4u) << testing::PrintToString(tabs);
	ASSERT_TRUE(Click(tabs[1], 32));
	ASSERT_TRUE(Shows([](const std::string& tga) { return PixelsNear(tga, USER_DATA_PANEL) < 200; })) << Log();
	// Enter opens the focused first e-mail: its subject over the inbox's owner line, held from one shot to the
	// next once the panes have rolled; with the pointer away from the pane, Down shows the second
	const std::string inbox = last;
	ASSERT_TRUE(Key("Return"));
	ASSERT_TRUE(HeadingSettles(inbox)) << Log();
	const std::string first = last;
	ASSERT_TRUE(Key("Down"));
	ASSERT_TRUE(HeadingSettles(first)) << Log();
	const std::string second = last;
	EXPECT_GT(frontend::BrightPixelsIn(second, HEADING_X0, HEADING_Y0, HEADING_X1, HEADING_Y1), 20)
	    << "the subject is drawn";
	// back out of the pane, then the video disks' tab, right of the e-mail one
	ASSERT_TRUE(Key("Escape"));
	ASSERT_TRUE(Shows([&](const std::string& tga) {
		return Differing(second, tga, HEADING_X0, HEADING_Y0, HEADING_X1, HEADING_Y1) > 0;
	})) << Log();
	// the focused tab's label lies over the one left of it: the video disks' is the last but one
	tabs = TabLabels(last);
	ASSERT_GE(tabs.size(), 3u) << testing::PrintToString(tabs);
	ASSERT_TRUE(Click(tabs[tabs.size() - 2], 32));
	ASSERT_TRUE(Shows([](const std::string& tga) {
		return PixelsNear(tga, VIDEO_PANEL) > 640 * 480 / 8 &&
		       frontend::Near(frontend::PixelAt(tga, VIDEO_X, VIDEO_Y), PREVIEW_A);
	})) << Log();
	// Enter plays the selected video: its cinematic in the preview's place, its sound on the video channel
	ASSERT_TRUE(Key("Return"));
	ASSERT_TRUE(Shows([](const std::string& tga) {
		const colour_t p = frontend::PixelAt(tga, VIDEO_X, VIDEO_Y);
		return !frontend::Near(p, PREVIEW_A) && !frontend::Near(p, VIDEO_PANEL);
	})) << Log();
	ASSERT_TRUE(Poll([&] { return Log().find(":10): snd_vid_a") != std::string::npos; })) << Log();
	EXPECT_EQ(Quit(), 0) << Log();
	// every state label the lists played was one their rows have
	EXPECT_EQ(Log().find("Could not find frame"), std::string::npos) << Log();
	// The audio log on the player's audio-log channel (9) and the video's sound on its video channel (10), each
	// heard in the wave output where the log puts its start, under the one offset that places the most of the
	// run's logged sounds (see WaveRecording.h)
	const std::vector<kuSoundStart> starts = kuSoundStarts(Log());
	const std::vector<kuSoundStart> logs = kuSoundStartsOf(starts, "snd_log_d");
	const std::vector<kuSoundStart> videos = kuSoundStartsOf(starts, "snd_vid_a");
	ASSERT_FALSE(logs.empty()) << Log();
	ASSERT_FALSE(videos.empty()) << Log();
	EXPECT_EQ(logs[0].channel, 9);
	EXPECT_EQ(videos[0].channel, 10);
	std::vector<int> times;
	for (const kuSoundStart& start : starts) {
		times.push_back(start.ms);
	}
	const kuWave wave = kuWave::Read(recording);
	EXPECT_GT(wave.Peak(), 0.02) << Log();
	const std::vector<double> onsets = wave.Onsets(0.004);
	const std::vector<double> heard = kuMatchOnsets(times, onsets, kuHeardTolerance);
	for (const kuSoundStart* played : {&logs[0], &videos[0]}) {
		const size_t i = std::find_if(starts.begin(), starts.end(),
		                              [&](const kuSoundStart& start) { return start.at == played->at; }) -
		                 starts.begin();
		EXPECT_GE(heard[i], 0) << played->shader << " at " << played->ms << " ms\n"
		                       << testing::PrintToString(times) << "\n"
		                       << testing::PrintToString(onsets);
	}
}

bool EmailShown(const std::string& tga) {
	return PixelsNear(tga, EMAIL_PANEL) > 640 * 480 / 8;
}

TEST_F(PdaProcessTest, TheOpenedPDACoversTheViewTakesEscapeAndItsTabsAndEquipShutsIt) {
	// the game on its own thread, drawing the PDA there while the main thread takes the keys
	// no auto-save: the level's first save shows its dialog for a second at least, which would hold back the
	// script's opening of the PDA
	Start({"+set", "com_smp", "1", "+set", "com_disableAutoSaves", "1", "+map", "game/testbox"},
	      {"ALSOFT_DRIVERS=no-such-output"});
	ASSERT_TRUE(Poll([&] { return Log().find("msec to load game/testbox\n") != std::string::npos; })) << Log();
	ASSERT_TRUE(Shows(ViewShown)) << Log();
	Command("give pda");
	Command("script \"$player1.openPDA()\"");
	ASSERT_TRUE(Shows(PdaShown)) << Log();
	EXPECT_LT(Uncovered(last), 640 * 480 / 20);

	ASSERT_TRUE(Key("Escape"));
	ASSERT_TRUE(Shows(ViewShown)) << Log();
	// the player's own PDA state follows its screen a few frames later: opened again before then, the toggle
	// would shut it
	ASSERT_TRUE(Poll([&] {
		const std::string open = Weapon("inPDA");
		return !open.empty() && open[0] == '0';
	})) << Log();

	Command("script \"$player1.openPDA()\"");
	ASSERT_TRUE(Shows(PdaShown)) << Log();

	// the last tab is the inventory's; its equip prompt picks the first weapon and shuts the PDA
	int x = -1, y = -1;
	LastTab(last, x, y);
	ASSERT_GE(x, 0);
	ASSERT_TRUE(Click(x, y));
	ASSERT_TRUE(Shows(InventoryShown)) << Log();
	Middle(last, EQUIP_ICON, x, y);
	ASSERT_GE(x, 0);
	ASSERT_TRUE(Click(x, y));
	ASSERT_TRUE(Shows(ViewShown)) << Log();
	EXPECT_EQ(Quit(), 0) << Log();
	const std::string log = Log();
	EXPECT_EQ(log.find("pda.swf"), std::string::npos) << log;
	EXPECT_EQ(log.find("Error"), std::string::npos) << log;
}

// The PDA as a player with a game pad reaches it: the PDA key (F, "_impulse19") raises the PDA's weapon, which
// opens the PDA over the view; the pad's shoulder buttons step its tabs, the left one wrapping from the first
// tab to the last, the inventory; there the pad's equip prompt button asks for the weapon shown, the first one
// carried (the fists), which shuts the PDA, and the player puts the pistol away for it. The pad is SDL's virtual
// one, preloaded into the engine; the engine finds it as any pad.
TEST_F(PdaProcessTest, ThePDAKeyOpensThePDAWhosePadTabsStepScreensAndWhoseEquipSwitchesWeapon) {
	pad = dir + "/pad";
	PadWrites("");
	const char* asan = getenv("ASAN_OPTIONS");
	// the pad taken as the settings' game-pad switch lets it
	Start({"+set", "com_smp", "1", "+set", "in_useJoystick", "1", "+set", "com_disableAutoSaves", "1", "+map",
	       "game/testbox"},
	      {"ALSOFT_DRIVERS=no-such-output", std::string("LD_PRELOAD=") + kuTestVirtualPadLib(), "KU_VIRTUAL_PAD=" + pad,
	       // the preloaded pad stands before the sanitizers' runtime, which the engine brings
	       std::string("ASAN_OPTIONS=") + (asan != nullptr ? asan : "") + ":verify_asan_link_order=0"});
	ASSERT_TRUE(Poll([&] { return Log().find("msec to load game/testbox\n") != std::string::npos; })) << Log();
	ASSERT_TRUE(Shows(ViewShown)) << Log();
	Command("give pda");
	// asked after the gift, so the key comes once the PDA is held
	EXPECT_EQ(Weapon("getCurrentWeapon"), "weapon_pistol") << Log();
	ASSERT_TRUE(PdaKey());
	ASSERT_TRUE(Shows(PdaShown)) << Log();
	EXPECT_LT(Uncovered(last), 640 * 480 / 20);
	EXPECT_EQ(Weapon("getCurrentWeapon"), "weapon_pda") << Log();

	// right shoulder: the next tab, the e-mails; left shoulder: back, and once more round to the inventory
	const int LEFT_SHOULDER = 9, RIGHT_SHOULDER = 10, X = 2;
	ASSERT_TRUE(PadPress(RIGHT_SHOULDER));
	ASSERT_TRUE(Shows(EmailShown)) << Log();
	ASSERT_TRUE(PadPress(LEFT_SHOULDER));
	ASSERT_TRUE(Shows(PdaShown)) << Log();
	ASSERT_TRUE(PadPress(LEFT_SHOULDER));
	ASSERT_TRUE(Shows(InventoryShown)) << Log();

	// the equip prompt's pad button
	ASSERT_TRUE(PadPress(X));
	ASSERT_TRUE(Shows(ViewShown)) << Log();
	std::string weapon;
	ASSERT_TRUE(Poll([&] {
		weapon = Weapon("getCurrentWeapon");
		return weapon != "weapon_pda";
	})) << Log();
	EXPECT_EQ(weapon, "weapon_fists") << Log();
	EXPECT_EQ(Quit(), 0) << Log();
	const std::string log = Log();
	EXPECT_EQ(log.find("Error"), std::string::npos) << log;
	const std::string err = kuReadWholeFile(dir + "/engine.err");
	EXPECT_EQ(err.find("virtual pad:"), std::string::npos) << err;
}

}  // namespace
