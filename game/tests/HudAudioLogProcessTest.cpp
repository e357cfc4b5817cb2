// The engine program on the HUD's two-room map (tools/make_hud_map.py) under a
// virtual display, played as a user would: the player, holding its own PDA,
// steps onto the PDA in the second room's corner (its download notice, then
// the new-PDA marker), opens the PDA with its key, picks the picked-up PDA and
// plays its one audio log, a six-second tone, and shuts the PDA. While the log
// plays the HUD's audio-log bars stand beside the vitals and move; once it
// has ended the HUD is as it was before. OpenAL Soft's wave output holds the
// log's tone from where the log puts its start for the log's length. The
// world is not drawn (r_skipRender), so the shots hold the HUD alone.

#include <algorithm>
#include <chrono>
#include <fstream>
#include <string>
#include <vector>

#include "game/menus/tests/FrontEndDriver.h"
#include "tests/support/WaveRecording.h"

namespace {

using frontend::colour_t;

// the PDA movie's user-data panel, which covers most of the screen while the PDA is open
const colour_t USER_DATA_PANEL = {40, 110, 70};
// the log's length in seconds and its tone's pitch (make_hud_map.py's LOG_SECONDS and LOG_HZ)
const double LOG_SECONDS = 6.0;
const double LOG_HZ = 440.0;

// A box of the screen, in pixels from the top left, right and bottom edges not included.
struct box_t {
	int x0, y0, x1, y1;
};
const box_t WHOLE = {0, 0, frontend::SHOT_WIDTH, frontend::SHOT_HEIGHT};
// where the download notices roll on, above the crosshair
const box_t NOTICE = {240, 190, 440, 250};
// the new-PDA marker, above the vitals' right end
const box_t MARKER = {190, 336, 216, 362};
// the audio log's thirteen bars, right of the vitals and above the location name
const box_t BARS = {200, 366, 270, 402};
// the PDA's audio-log panel's owner line, low on its user-data panel
const box_t LOG_OWNER = {230, 322, 620, 348};

int Differing(const std::string& a, const std::string& b, const box_t& box) {
	int count = 0;
	for (int y = box.y0; y < box.y1; y++) {
		for (int x = box.x0; x < box.x1; x++) {
			const colour_t p = frontend::PixelAt(a, x, y), q = frontend::PixelAt(b, x, y);
			count += p.r != q.r || p.g != q.g || p.b != q.b;
		}
	}
	return count;
}

// Pixels that differ outside a box.
int DifferingOutside(const std::string& a, const std::string& b, const box_t& box) {
	return Differing(a, b, WHOLE) - Differing(a, b, box);
}

bool PdaShown(const std::string& tga) {
	return frontend::PixelsNear(tga, USER_DATA_PANEL) > 640 * 480 / 4;
}

class HudAudioLogProcessTest : public frontend::Driver {
protected:
	HudAudioLogProcessTest() {
		prefix = "hudlog";
		shotAfterKey = true;
	}
	// The PDA key (F) pressed once, then screenshots until the PDA shows. The run makes no auto-save: the
	// level's first save would show its dialog, which takes the keys while it is up.
	bool PdaKey() { return Hold("f", true) && Hold("f", false) && Shows(PdaShown); }
	// Screenshots until two running, some hundreds of ms apart, are the same and show no notice, as plain does
	// (kept in last).
	bool Settles(const std::string& plain) {
		std::string previous;
		return Shows([&](const std::string& tga) {
			const bool same = !previous.empty() && Differing(previous, tga, WHOLE) == 0 &&
			                  (plain.empty() || Differing(plain, tga, NOTICE) == 0);
			previous = tga;
			if (!same) {
				usleep(300 * 1000);
			}
			return same;
		});
	}
};

TEST_F(HudAudioLogProcessTest, APickedUpPDAsAudioLogMovesTheBarsWhileItsToneIsHeard) {
	const std::string recording = dir + "/audio.wav";
	const std::string conf = dir + "/alsoft.conf";
	std::ofstream(conf) << "[general]\ndrivers = wave\n[wave]\nfile = " << recording << "\n";
	Start({"+set", "com_smp", "1", "+set", "com_disableAutoSaves", "1", "+set", "r_skipRender", "1", "+set",
	       "s_showStartSound", "1", "+map", "game/hudrooms"},
	      {"ALSOFT_CONF=" + conf, "ALSOFT_DRIVERS=wave"});
	ASSERT_TRUE(Poll([&] { return Log().find("msec to load game/hudrooms\n") != std::string::npos; })) << Log();
	// beside the PDA, in its room, not on it
	Command("setviewpos 900 0 -60");
	ASSERT_TRUE(Settles("")) << Log();
	const std::string plain = last;
	// the player's own PDA, the PDA list's first row: its download notice plays out and leaves the marker
	Command("give pda");
	ASSERT_TRUE(Shows([&](const std::string& tga) { return Differing(plain, tga, NOTICE) > 200; })) << Log();
	ASSERT_TRUE(Settles(plain)) << Log();
	const std::string held = last;
	EXPECT_GT(Differing(plain, held, MARKER), 20) << "the new-PDA marker is up";
	EXPECT_EQ(DifferingOutside(plain, held, MARKER), 0);

	// on the PDA: its download notice, which plays out leaving the marker up
	Command("setviewpos 960 64 -60");
	ASSERT_TRUE(Shows([&](const std::string& tga) { return Differing(held, tga, NOTICE) > 200; })) << Log();
	ASSERT_TRUE(Settles(plain)) << Log();
	EXPECT_EQ(Differing(held, last, WHOLE), 0) << "the marker stays while the PDA is shut";

	// the PDA key opens the PDA on the player's own; Down selects the picked-up PDA, the list's second row, whose
	// play prompt's Enter plays the audio list's selected log on the player's audio-log channel; Escape shuts the
	// PDA
	ASSERT_TRUE(PdaKey()) << Log();
	ASSERT_TRUE(Settles("")) << Log();
	const std::string own = last;
	ASSERT_TRUE(Key("Down"));
	// its audio-log panel rolls on, where the own PDA's objectives stood: the owner line over the logs
	ASSERT_TRUE(Shows([&](const std::string& tga) {
		return frontend::BrightPixelsIn(tga, LOG_OWNER.x0, LOG_OWNER.y0, LOG_OWNER.x1, LOG_OWNER.y1) > 30 &&
		       Differing(own, tga, LOG_OWNER) > 30;
	})) << Log();
	const auto pressed = std::chrono::steady_clock::now();  // no later than the log's start
	ASSERT_TRUE(Key("Return"));
	ASSERT_TRUE(Poll([&] { return Log().find(":9): hudrooms_log") != std::string::npos; })) << Log();
	ASSERT_TRUE(Key("Escape"));
	ASSERT_TRUE(Shows([&](const std::string& tga) {
		return DifferingOutside(plain, tga, BARS) == 0 && Differing(plain, tga, BARS) > 50;
	})) << Log();
	const std::string bars = last;
	EXPECT_EQ(DifferingOutside(plain, bars, BARS), 0) << "the bars alone, the marker gone";
	// shots until the bars have moved while still up: a loaded machine may draw no new frame for a while
	EXPECT_TRUE(Shows([&](const std::string& tga) {
		return Differing(plain, tga, BARS) > 50 && Differing(bars, tga, BARS) > 20;
	})) << "the bars move while up";

	// the log over, the HUD as before, and so it stays: the wave output runs on past the tone's end meanwhile
	ASSERT_TRUE(Shows([&](const std::string& tga) { return Differing(plain, tga, WHOLE) == 0; })) << Log();
	const double shown = std::chrono::duration<double>(std::chrono::steady_clock::now() - pressed).count();
	EXPECT_GT(shown, LOG_SECONDS - 0.25) << "the bars went before the log ended";
	for (int shot = 0; shot < 4; shot++) {
		usleep(250 * 1000);
		const std::string after = Screenshot();
		ASSERT_FALSE(after.empty());
		EXPECT_EQ(Differing(plain, after, WHOLE), 0) << "shot " << shot << " after the log";
	}
	EXPECT_EQ(Quit(), 0) << Log();
	const std::string warnings = kuWarningLinesOfTheRun(Log());
	for (const char* name : {"pda_hudrooms", "audio_hudrooms", "hudrooms_log", "sound/hudrooms"}) {
		EXPECT_EQ(warnings.find(name), std::string::npos) << warnings;
	}

	// The log's start on the audio-log channel, heard where the log puts it under the one offset that places the
	// most of the run's logged sounds (see WaveRecording.h); from there the tone holds for the log's length, at
	// its own pitch, then silence.
	const std::vector<kuSoundStart> starts = kuSoundStarts(Log());
	const std::vector<kuSoundStart> logs = kuSoundStartsOf(starts, "hudrooms_log");
	ASSERT_EQ(logs.size(), 1u) << Log();
	EXPECT_EQ(logs[0].channel, 9);
	std::vector<int> times;
	for (const kuSoundStart& start : starts) {
		times.push_back(start.ms);
	}
	const kuWave wave = kuWave::Read(recording);
	ASSERT_TRUE(wave.Valid()) << recording;
	const std::vector<double> onsets = wave.Onsets(0.004);
	const std::vector<double> heard = kuMatchOnsets(times, onsets, kuHeardTolerance);
	// the clocks' offset, the middle one of the sounds heard
	std::vector<double> offsets;
	for (size_t i = 0; i < times.size(); i++) {
		if (heard[i] >= 0) {
			offsets.push_back(heard[i] - times[i] / 1000.0);
		}
	}
	ASSERT_FALSE(offsets.empty()) << testing::PrintToString(times) << "\n" << testing::PrintToString(onsets);
	std::sort(offsets.begin(), offsets.end());
	const size_t at =
	    std::find_if(starts.begin(), starts.end(), [&](const kuSoundStart& s) { return s.at == logs[0].at; }) -
	    starts.begin();
	const double expected = times[at] / 1000.0 + offsets[offsets.size() / 2];
	// the menu's own short sounds start with the log: the tone is the first stretch from near there that holds
	// for a whole second
	const double window = 0.05, loud = 0.02;
	const std::vector<double> level = wave.Envelope(window);
	auto holds = [&](size_t from, size_t count) {
		return from + count <= level.size() &&
		       std::all_of(level.begin() + from, level.begin() + from + count, [&](double l) { return l >= loud; });
	};
	size_t begin = static_cast<size_t>(std::max(0.0, expected - kuHeardTolerance) / window);
	const size_t second = static_cast<size_t>(1.0 / window);
	while (begin < level.size() && !holds(begin, second)) {
		begin++;
	}
	ASSERT_LT(begin * window, expected + kuHeardTolerance) << expected << " s\n" << testing::PrintToString(level);
	size_t end = begin;
	while (end < level.size() && level[end] >= loud) {
		end++;
	}
	const double from = begin * window, to = end * window;
	EXPECT_NEAR(to - from, LOG_SECONDS, 0.4) << "the tone lasts as long as the log";
	EXPECT_GT(wave.Seconds(), to + 0.5) << "the output ran on past it";
	EXPECT_LT(wave.Level(to + 0.1, to + 0.5), loud / 4) << "silence after it";
	// its pitch, from the first channel's sign changes over its middle
	int changes = 0;
	const size_t first = static_cast<size_t>((from + 0.5) * wave.rate),
	             last = static_cast<size_t>((to - 0.5) * wave.rate);
	for (size_t f = first + 1; f < last; f++) {
		changes += (wave.samples[f * wave.channels] >= 0) != (wave.samples[(f - 1) * wave.channels] >= 0);
	}
	EXPECT_NEAR(changes / 2.0 / ((last - first) / static_cast<double>(wave.rate)), LOG_HZ, LOG_HZ * 0.03)
	    << "the log's own tone";
}

}  // namespace
