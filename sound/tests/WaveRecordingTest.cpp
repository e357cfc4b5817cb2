// The tests' reader of recorded wave files: bursts written at known times are found where they begin, in each
// sample form the wave output may write, and the engine's logged sound starts are paired with them under one
// offset between the clocks, even with a start nobody hears and a sound the log does not name.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "sound/tests/SoundTestSupport.h"
#include "tests/support/WaveRecording.h"

namespace {

using soundtest::bytes_t;

const int RATE = 8000;

// A stereo recording of `seconds` with a faint hiss, and a 440 Hz burst of 0.2 s faded in over 30 ms at each
// of the times, in the right channel only when rightOnly.
std::vector<double> Bursts(double seconds, const std::vector<double>& at, bool rightOnly = false) {
	const size_t frames = static_cast<size_t>(seconds * RATE);
	std::vector<double> out(frames * 2);
	unsigned seed = 1;
	for (size_t f = 0; f < frames; f++) {
		seed = seed * 69069 + 1;
		const double hiss = ((seed >> 16 & 0x7fff) / 32768.0 - 0.5) * 0.004;
		double tone = 0;
		for (const double t : at) {
			const double into = static_cast<double>(f) / RATE - t;
			if (into >= 0 && into < 0.2) {
				tone += 0.5 * std::min(1.0, into / 0.03) * std::sin(2 * M_PI * 440 * into);
			}
		}
		out[f * 2] = hiss + (rightOnly ? 0 : tone);
		out[f * 2 + 1] = hiss + tone;
	}
	return out;
}

enum form_t { INT16, INT32, FLOAT32, EXTENSIBLE_FLOAT };

std::string Write(const std::string& name, const std::vector<double>& samples, form_t form, bool sizeUnset = false) {
	bytes_t data;
	for (const double v : samples) {
		if (form == INT16) {
			soundtest::PutLE(data, static_cast<uint32_t>(static_cast<int16_t>(std::lround(v * 32767))), 2);
		} else if (form == INT32) {
			soundtest::PutLE(data, static_cast<uint32_t>(static_cast<int32_t>(std::llround(v * 2147483647.0))), 4);
		} else {
			const float x = static_cast<float>(v);
			uint32_t word;
			memcpy(&word, &x, 4);
			soundtest::PutLE(data, word, 4);
		}
	}
	const int bits = form == INT16 ? 16 : 32;
	bytes_t fmt = soundtest::PcmFormat(form == EXTENSIBLE_FLOAT ? 0xFFFE : form == FLOAT32 ? 3 : 1, 2, RATE, bits);
	if (form == EXTENSIBLE_FLOAT) {
		soundtest::PutLE(fmt, 22, 2);
		soundtest::PutLE(fmt, static_cast<uint32_t>(bits), 2);
		soundtest::PutLE(fmt, 3, 4);  // front left and right
		const uint8_t floatGuid[16] = {3, 0, 0, 0, 0, 0, 0x10, 0, 0x80, 0, 0, 0xaa, 0, 0x38, 0x9b, 0x71};
		fmt.insert(fmt.end(), floatGuid, floatGuid + 16);
	}
	bytes_t file = soundtest::Riff(
	    {soundtest::Chunk("fmt ", fmt), soundtest::Chunk("LIST", {'x', 'y'}), soundtest::Chunk("data", data)});
	if (sizeUnset) {
		for (size_t i = file.size() - data.size() - 4; i < file.size() - data.size(); i++) {
			file[i] = 0;
		}
	}
	const std::string path = testing::TempDir() + name + "_" + std::to_string(getpid()) + ".wav";
	std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(file.data()), file.size());
	return path;
}

TEST(WaveRecordingTest, BurstsAreFoundWhereTheyBeginInEverySampleForm) {
	const std::vector<double> at = {0.5, 1.3, 1.75, 2.6};
	const struct {
		const char* name;
		form_t form;
		bool sizeUnset;
	} cases[] = {
	    {"int16", INT16, false},       {"int32", INT32, false},
	    {"float", FLOAT32, false},     {"extensible", EXTENSIBLE_FLOAT, false},
	    {"unfinished", FLOAT32, true},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.name);
		const std::string path = Write(c.name, Bursts(3.0, at), c.form, c.sizeUnset);
		const kuWave w = kuWave::Read(path);
		remove(path.c_str());
		ASSERT_TRUE(w.Valid());
		EXPECT_EQ(w.rate, RATE);
		EXPECT_EQ(w.channels, 2);
		EXPECT_NEAR(w.Seconds(), 3.0, 1e-3);
		EXPECT_NEAR(w.Peak(), 0.5, 0.01);
		// a full-scale sine's RMS is its peak over the root of two
		EXPECT_NEAR(w.Level(0.55, 0.65), 0.5 / std::sqrt(2.0), 0.01);
		EXPECT_LT(w.Level(0.0, 0.45), 0.01);
		const std::vector<double> onsets = w.Onsets(0.05);
		ASSERT_EQ(onsets.size(), at.size()) << testing::PrintToString(onsets);
		for (size_t i = 0; i < at.size(); i++) {
			// the fade reaches the threshold within its 30 ms, a window of 10 ms late at most
			EXPECT_GE(onsets[i], at[i] - 0.011);
			EXPECT_LE(onsets[i], at[i] + 0.03);
		}
	}
}

TEST(WaveRecordingTest, LevelsAreReadPerChannelAndNothingIsReadFromWhatIsNoWave) {
	const std::string path = Write("right", Bursts(1.0, {0.2}, true), FLOAT32);
	const kuWave w = kuWave::Read(path);
	remove(path.c_str());
	EXPECT_LT(w.Level(0.25, 0.35, 0), 0.01);
	EXPECT_NEAR(w.Level(0.25, 0.35, 1), 0.5 / std::sqrt(2.0), 0.01);
	EXPECT_NEAR(w.Level(0.25, 0.35), 0.5 / 2, 0.01) << "both channels together";
	EXPECT_EQ(w.Level(0.9, 5.0, 1), w.Level(0.9, 1.0, 1)) << "a stretch past the end stops at it";

	const std::string text = testing::TempDir() + "not_a_wave_" + std::to_string(getpid());
	std::ofstream(text) << "RIFF....AVI LIST";
	for (const std::string& p : {text, text + ".missing"}) {
		const kuWave none = kuWave::Read(p);
		EXPECT_FALSE(none.Valid()) << p;
		EXPECT_EQ(none.Peak(), -1.0);
		EXPECT_TRUE(none.Onsets(0.05).empty());
	}
	remove(text.c_str());
}

TEST(WaveRecordingTest, ASoundThatWaversAboutTheThresholdStartsOnceAndASlowRiseStartsAtAll) {
	// one burst whose level dips to 60 % of the threshold for 30 ms in its middle: no second onset, as the dip
	// stays above half the threshold; a second burst after 150 ms of quiet is one of its own, and so is a third
	// that fades in over 200 ms, passing windows between half the threshold and the threshold on its way up
	std::vector<double> s(static_cast<size_t>(RATE) * 2 * 2);
	for (size_t f = 0; f < s.size() / 2; f++) {
		const double t = static_cast<double>(f) / RATE;
		double amp = 0;
		if (t >= 0.2 && t < 0.5) {
			amp = t >= 0.33 && t < 0.36 ? 0.06 : 0.2;
		} else if (t >= 0.65 && t < 0.8) {
			amp = 0.2;
		} else if (t >= 1.2 && t < 1.6) {
			amp = 0.2 * std::min(1.0, (t - 1.2) / 0.2);
		}
		s[f * 2] = s[f * 2 + 1] = amp * std::sin(2 * M_PI * 500 * t);
	}
	const std::string path = Write("waver", s, FLOAT32);
	const kuWave w = kuWave::Read(path);
	remove(path.c_str());
	// the threshold is half the bursts' RMS
	const std::vector<double> onsets = w.Onsets(0.07);
	ASSERT_EQ(onsets.size(), 3u) << testing::PrintToString(onsets);
	EXPECT_NEAR(onsets[0], 0.2, 0.011);
	EXPECT_NEAR(onsets[1], 0.65, 0.011);
	EXPECT_NEAR(onsets[2], 1.3, 0.011) << "where the fade reaches half its height";
}

TEST(WaveRecordingTest, LoggedStartsAreReadAndPairedWithTheOnsetsUnderOneOffset) {
	const std::string log =
	    "Spawning entities\n"
	    "1200ms: StartSound(3:0): door_open: Playing sound/doors/open @ 0\n"
	    "1200ms: StartSound(3:0): door_open: Already started this frame\n"
	    "1200ms: StartSound(x:0): broken: Playing x\n"
	    "noise 55ms: StartSound(7:11): snd_log_d: OVERRIDE snd_log_c: Playing sound/pda/tone.wav @ 0\n"
	    "2300ms: StartSound(3:0): door_open: Playing sound/doors/open @ 120\n"
	    "3ms: ModifySound(3:0): door_open\n";
	const std::vector<kuSoundStart> starts = kuSoundStarts(log);
	ASSERT_EQ(starts.size(), 3u);
	EXPECT_EQ(starts[0].ms, 1200);
	EXPECT_EQ(starts[0].emitter, 3);
	EXPECT_EQ(starts[0].shader, "door_open");
	EXPECT_EQ(starts[1].ms, 55);
	EXPECT_EQ(starts[1].channel, 11);
	EXPECT_EQ(starts[1].shader, "snd_log_d");
	EXPECT_EQ(starts[2].ms, 2300);
	EXPECT_EQ(log.compare(starts[1].at, 4, "55ms"), 0);
	EXPECT_EQ(kuSoundStartsOf(starts, "door_open").size(), 2u);
	EXPECT_EQ(kuSoundStartsOf(starts, "door_open", starts[1].at).size(), 1u);

	// the wave began 4.1 s before the game's zero; the third start is not heard, and an onset at 6.0 s is
	// nobody's; the others come up to 80 ms late
	const std::vector<int> game = {1000, 2200, 2900, 4000};
	const std::vector<double> onsets = {1.0 + 4.1 + 0.05, 2.2 + 4.1, 6.0, 4.0 + 4.1 + 0.08};
	const std::vector<double> matched = kuMatchOnsets(game, onsets, 0.15);
	ASSERT_EQ(matched.size(), game.size());
	EXPECT_DOUBLE_EQ(matched[0], onsets[0]);
	EXPECT_DOUBLE_EQ(matched[1], onsets[1]);
	EXPECT_EQ(matched[2], -1.0) << "6.0 is 0.2 s after where the third would be";
	EXPECT_DOUBLE_EQ(matched[3], onsets[3]);
	EXPECT_EQ(kuOnsetsBetween(onsets, 5.0, 6.2), 2);
	EXPECT_EQ(kuMatchOnsets(game, {}, 0.15), std::vector<double>(4, -1.0));
	EXPECT_TRUE(kuOwnOnsets(matched));

	// two starts 0.3 s apart that the wave heard as one onset: both are matched to it, which kuOwnOnsets tells
	const std::vector<double> merged = kuMatchOnsets({1000, 1300, 3000}, {5.1, 7.1}, 0.5);
	EXPECT_EQ(merged, (std::vector<double>{5.1, 5.1, 7.1}));
	EXPECT_FALSE(kuOwnOnsets(merged));
	EXPECT_TRUE(kuOwnOnsets({-1.0, 5.1, -1.0, 7.1}));
	EXPECT_FALSE(kuOwnOnsets({7.1, 5.1}));
}

}  // namespace
