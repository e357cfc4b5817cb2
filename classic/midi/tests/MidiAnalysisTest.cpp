// Rendered songs measured by a separate numpy script (tools/midi/analyse_render.py):
// pitch, bend, key ranges, pan, loudness and the release.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <string>

#include "classic/midi/tests/MidiTestSupport.h"

using namespace midi;
using miditest::Msg;
using miditest::Song0;

namespace {

// Plays short songs through the real renderer and has a numpy script measure the sound, so pitch
// and level are checked as heard rather than as table values. Note builds a one-note song, Measure
// renders it to a temporary raw file and returns the script's figures for a window of frames, and
// the tests compare these with values worked out from the MIDI messages. At 22050 frames a second
// a beat of 96 ticks lasts 11025 frames, which is how ticks in a song map to window bounds.
const int RATE = 22050;
const int BEAT = 11025;

class MidiAnalysis : public testing::Test {
protected:
	void SetUp() override {
		if (system("/usr/bin/python3 -c 'import numpy' > /dev/null 2>&1") != 0) {
			GTEST_SKIP() << "python3-numpy is not installed (setup.sh installs it)";
		}
		miditest::ResetRenderer();
		miditest::UseFolder(miditest::DataFolder());
		ASSERT_EQ(Midisynth_Init(RATE, 0x8010, 2, RATE, "classicmusic/gravis.cfg"), 0);
	}
	void TearDown() override { miditest::ResetRenderer(); }

	// Renders the song and measures frames [from, to) of it.
	std::map<std::string, double> Measure(const std::vector<uint8_t>& song, int from, int to) {
		const std::vector<uint8_t> pcm = miditest::RenderSong(song, RATE, 4);
		const std::string path = miditest::Temp("midianalysis.raw");
		FILE* f = fopen(path.c_str(), "wb");
		EXPECT_NE(f, nullptr);
		fwrite(pcm.data(), 1, pcm.size(), f);
		fclose(f);
		// The script's path is relative, so the tests must run from the folder that holds tools.
		const std::string command = "/usr/bin/python3 tools/midi/analyse_render.py '" + path + "' " +
		                            std::to_string(RATE) + " 2 " + std::to_string(from) + " " + std::to_string(to);
		std::map<std::string, double> result;
		FILE* p = popen(command.c_str(), "r");
		EXPECT_NE(p, nullptr);
		char name[64];
		double value;
		// Stops at the first line that is not a name and a number; the exit status and the count
		// of six then tell a failed script from a complete answer.
		while (fscanf(p, "%63s %lf", name, &value) == 2) {
			result[name] = value;
		}
		EXPECT_EQ(pclose(p), 0);
		remove(path.c_str());
		EXPECT_EQ(result.size(), 6u);
		return result;
	}
};

// The setup messages go in before the note-on, so controllers, program and wheel already apply
// when the note starts.
std::vector<uint8_t> Note(int note, std::vector<Msg> setup = {}, int ticks = 96, int velocity = 127) {
	setup.push_back({0, {0x90, static_cast<uint8_t>(note), static_cast<uint8_t>(velocity)}});
	setup.push_back({static_cast<uint32_t>(ticks), {0x80, static_cast<uint8_t>(note), 0}});
	return Song0(setup);
}

// Full wheel is 127 * 128 + 127 - 8192 = 8191 steps of 8192, over the default range of two
// semitones. The octave case selects parameter 0 with controllers 101 and 100, sets its range to
// 12 semitones, then puts the wheel at the bottom: 440 Hz becomes 220.
TEST_F(MidiAnalysis, PitchFollowsTheNoteTheBendAndTheKeyRange) {
	const struct {
		std::vector<uint8_t> song;
		double hz;
		const char* what;
	} cases[] = {
	    {Note(69), 440.0, "note 69"},
	    {Note(81), 880.0, "note 81"},
	    {Note(57), 220.0, "note 57"},
	    {Note(69, {{0, {0xE0, 0x7F, 0x7F}}}), 440.0 * std::pow(2.0, 2.0 * 8191 / 8192 / 12), "wheel up"},
	    {Note(69, {{0, {0xB0, 101, 0}}, {0, {0xB0, 100, 0}}, {0, {0xB0, 6, 12}}, {0, {0xE0, 0, 0}}}), 220.0,
	     "an octave down"},
	    {Note(57, {{0, {0xC0, 5}}}), 220.0, "the low sample"},
	    {Note(84, {{0, {0xC0, 5}}}), 1046.5, "the high sample"},
	};
	for (const auto& c : cases) {
		const auto m = Measure(c.song, 1000, BEAT - 500);
		EXPECT_NEAR(m.at("pitch_left"), c.hz, c.hz * 0.003) << c.what;
		EXPECT_NEAR(m.at("pitch_right"), c.hz, c.hz * 0.003) << c.what;
	}
}

TEST_F(MidiAnalysis, PanAndLoudness) {
	const auto centre = Measure(Note(69, {{0, {0xB0, 10, 64}}}), 1000, BEAT - 500);
	EXPECT_NEAR(centre.at("rms_left"), centre.at("rms_right"), 1.0);
	const auto quarter = Measure(Note(69, {{0, {0xB0, 10, 32}}}), 1000, BEAT - 500);
	// Pan divides the level linearly: at 32 the right side gets 32 parts and the left 127 - 32 =
	// 95.
	EXPECT_NEAR(quarter.at("rms_right") / quarter.at("rms_left"), 32.0 / 95, 0.01);
	const auto left = Measure(Note(69, {{0, {0xB0, 10, 0}}}), 1000, BEAT - 500);
	EXPECT_EQ(left.at("peak_right"), 0.0);
	const auto soft = Measure(Note(69, {{0, {0xB0, 10, 64}}}, 96, 32), 1000, BEAT - 500);
	EXPECT_NEAR(soft.at("rms_left") / centre.at("rms_left"), 32.0 / 127, 0.01);
	// The expected ratio takes 90 as the channel volume of a song that sets none.
	const auto quiet = Measure(Note(69, {{0, {0xB0, 10, 64}}, {0, {0xB0, 7, 45}}}), 1000, BEAT - 500);
	EXPECT_NEAR(quiet.at("rms_left") / centre.at("rms_left"), 45.0 / 90, 0.01);
}

TEST_F(MidiAnalysis, ReleaseFadesToSilence) {
	// released at half a beat; a later event keeps the song, and so its tail, going
	const std::vector<uint8_t> song =
	    Song0({{0, {0xB0, 10, 64}}, {0, {0x90, 69, 127}}, {48, {0x80, 69, 0}}, {96, {0xB0, 7, 90}}});
	// The release falls at frame 5512. The windows after it start 200, 2000 and 3500 frames later,
	// and in the last one the peak must be exactly zero, so the voice has ended and not merely
	// become faint.
	const double held = Measure(song, 1000, BEAT / 2).at("rms_left");
	const double early = Measure(song, BEAT / 2 + 200, BEAT / 2 + 700).at("rms_left");
	const double late = Measure(song, BEAT / 2 + 2000, BEAT / 2 + 2500).at("rms_left");
	EXPECT_GT(held, early);
	EXPECT_GT(early, late);
	EXPECT_GT(late, 0.0);
	EXPECT_EQ(Measure(song, BEAT / 2 + 3500, BEAT + BEAT / 2).at("peak_left"), 0.0);
}

}  // namespace
