// The voice readers, vibrato, envelopes, gains and the mixing of one voice,
// driven on hand-made samples.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "classic/midi/tests/MidiTestSupport.h"

using namespace midi;

namespace {

// Drives the voice code directly, without a song: a test builds a sample of known values, points
// voice 0 at it, and calls the readers, the vibrato, the envelope or mix_voice itself. The state
// lives in the global voice table, so a test checks both the values that come back and what the
// call left in the voice, such as its state, position or step. SetUp starts the renderer at 22050
// Hz, the rate the samples are given, so a step of 4096 moves one value a frame.
class MidiMix : public testing::Test {
protected:
	void SetUp() override {
		miditest::ResetRenderer();
		miditest::UseFolder(miditest::DataFolder());
		ASSERT_EQ(Midisynth_Init(22050, 0x8010, 2, 512, "classicmusic/gravis.cfg"), 0);
		memset(voice, 0, sizeof(voice));
		memset(channel, 0, sizeof(channel));
	}
	void TearDown() override {
		// The voices still point at this fixture's sample, which dies with it, so they are cleared
		// first.
		memset(voice, 0, sizeof(voice));
		miditest::ResetRenderer();
	}

	// values[i] = 100 x i unless given; the block holds exactly the pads, so a read past them is caught
	Sample& MakeSample(int n, int modes = 0, int loopStart = 0, int loopEnd = 0, std::vector<int16_t> values = {}) {
		block.assign(n + SAMPLE_PAD_BEFORE + SAMPLE_PAD_AFTER, 0);
		for (int i = 0; i < n; i++) {
			block[SAMPLE_PAD_BEFORE + i] = values.empty() ? static_cast<int16_t>(100 * i) : values[i];
		}
		// The pad repeats the last value, so interpolation at the end of the data continues at
		// that level. n has to be at least 1.
		for (int i = 0; i < SAMPLE_PAD_AFTER; i++) {
			block[SAMPLE_PAD_BEFORE + n + i] = block[SAMPLE_PAD_BEFORE + n - 1];
		}
		sample = Sample{};
		sample.data = block.data() + SAMPLE_PAD_BEFORE;
		// Lengths and loop points carry 12 fraction bits: 10 values are 40960, in the same unit as
		// a voice's position and step.
		sample.data_length = n << 12;
		sample.loop_start = loopStart << 12;
		sample.loop_end = loopEnd << 12;
		sample.sample_rate = 22050;
		sample.root_freq = 440000;
		sample.modes = static_cast<uint8_t>(modes);
		sample.volume = 1.0f;
		return sample;
	}
	// The voice starts at position 0 with everything else cleared. PAN_LEFT makes a mix write just
	// the first of each pair of values.
	Voice& MakeVoice(int step = 4096, int state = VOICE_ON) {
		Voice& v = voice[0];
		v = Voice{};
		v.state = static_cast<uint8_t>(state);
		v.sample = &sample;
		v.step = step;
		v.pan_mode = PAN_LEFT;
		return v;
	}
	// resample_voice takes the wanted count in n and puts the usable count back, which is smaller
	// when the data runs out. The copy holds just the usable values.
	std::vector<int16_t> Read(int count, int32_t* reported = nullptr) {
		int32_t n = count;
		const int16_t* p = resample_voice(0, &n);
		if (reported) {
			*reported = n;
		}
		return std::vector<int16_t>(p, p + n);
	}

	std::vector<int16_t> block;
	Sample sample;
};

TEST_F(MidiMix, SameRateCopiesTheData) {
	MakeSample(50, MODE_LOOP, 0, 50);
	MakeVoice();
	const std::vector<int16_t> got = Read(40);
	for (int i = 0; i < 40; i++) {
		ASSERT_EQ(got[i], 100 * i);
	}
}

TEST_F(MidiMix, StraightSampleEndsAndFreesItsVoice) {
	MakeSample(10);
	MakeVoice();
	int32_t reported = 0;
	const std::vector<int16_t> got = Read(100, &reported);
	EXPECT_EQ(reported, 10) << "11 values made, the last not mixed";
	EXPECT_EQ(voice[0].state, VOICE_FREE);
	for (int i = 0; i < 10; i++) {
		EXPECT_EQ(got[i], 100 * i);
	}
	// a run cut by the count that ends exactly on the data's end
	MakeVoice();
	// Ten steps of 4096 bring the position to exactly 40960, the data's end. The voice ends there
	// and 9 of the 10 values are reported.
	EXPECT_EQ(Read(10, &reported).size(), 9u);
	EXPECT_EQ(voice[0].state, VOICE_FREE);
	// half speed interpolates between values
	MakeVoice(2048);
	const std::vector<int16_t> half = Read(6);
	EXPECT_EQ(half, (std::vector<int16_t>{0, 50, 100, 150, 200, 250}));
	EXPECT_EQ(voice[0].state, VOICE_ON);
}

TEST_F(MidiMix, ForwardLoopRepeatsItsSpan) {
	MakeSample(10, MODE_LOOP, 2, 6);
	MakeVoice();
	const std::vector<int16_t> got = Read(40);
	// The loop repeats 4 values from frame 2 on, so at 12 the value 4 frames back is well inside
	// the loop too.
	for (size_t i = 12; i < got.size(); i++) {
		EXPECT_EQ(got[i], got[i - 4]) << "a period of loop_end - loop_start";
		EXPECT_GE(got[i], 200);
		EXPECT_LE(got[i], 600);
	}
	EXPECT_EQ(voice[0].state, VOICE_ON);
}

TEST_F(MidiMix, PingPongLoopTurnsAtBothEnds) {
	MakeSample(20, MODE_LOOP | MODE_PINGPONG, 4, 10);
	MakeVoice();
	const std::vector<int16_t> got = Read(60);
	// Moving one value a frame, the path peaks near frames 10, 22, 34, 46 and 58 and bottoms near
	// 16, 28, 40 and 52, hence at least 4 of each.
	int turnsDown = 0, turnsUp = 0;
	for (size_t i = 2; i < got.size(); i++) {
		turnsDown += got[i - 2] < got[i - 1] && got[i] < got[i - 1];
		turnsUp += got[i - 2] > got[i - 1] && got[i] > got[i - 1];
	}
	EXPECT_GE(turnsDown, 4);
	EXPECT_GE(turnsUp, 4);
	for (size_t i = 10; i < got.size(); i++) {
		EXPECT_GE(got[i], 400);
		EXPECT_LE(got[i], 1000);
	}
	Read(3);
	bool negative = false;
	for (int k = 0; k < 10 && !negative; k++) {
		Read(1);
		negative = voice[0].step < 0;
	}
	EXPECT_TRUE(negative) << "runs backwards with a negative step";
}

TEST_F(MidiMix, ReleasedVoiceLeavesItsLoopOnlyWithoutEnvelope) {
	MakeSample(20, MODE_LOOP, 2, 6);
	MakeVoice(4096, VOICE_OFF);
	int32_t reported = 0;
	Read(100, &reported);
	EXPECT_EQ(voice[0].state, VOICE_FREE);
	EXPECT_EQ(reported, 20);

	MakeSample(20, MODE_LOOP | MODE_ENVELOPE, 2, 6);
	MakeVoice(4096, VOICE_OFF);
	Read(100, &reported);
	EXPECT_EQ(reported, 100);
	EXPECT_EQ(voice[0].state, VOICE_OFF) << "the envelope ends it, not the data";
}

TEST_F(MidiMix, LoopsShorterThanAStepStayInsideTheData) {
	for (int modes : {int(MODE_LOOP), MODE_LOOP | MODE_PINGPONG}) {
		// Steps of just over 3 values, of 40 values (five times the data) and of 3 values
		// backwards, on a loop that is one value long.
		for (int step : {4096 * 3 + 7, 4096 * 40, -(4096 * 3 + 7)}) {
			MakeSample(8, modes, 6, 7);
			MakeVoice(step);
			// the block holds only the data and its pads: a read outside is caught
			Read(200);
			if (modes & MODE_PINGPONG) {
				EXPECT_LE(voice[0].position, sample.loop_end) << step;
				EXPECT_GE(voice[0].position, sample.loop_start) << step;
			}
		}
	}
}

TEST_F(MidiMix, StraightReaderLeftPastTheEndReadsNothing) {
	// a loop ending at the data's end may leave the position a step beyond it
	MakeSample(8, MODE_LOOP, 0, 8);
	MakeVoice(4096 * 100, VOICE_OFF);
	voice[0].position = (8 << 12) + 4096 * 50;
	int32_t reported = -1;
	Read(10, &reported);
	EXPECT_EQ(reported, 0);
	EXPECT_EQ(voice[0].state, VOICE_FREE);
}

TEST_F(MidiMix, ResampledAtLoadPlaysItsDataDirectly) {
	MakeSample(30);
	// A rate of 0 marks a sample already converted to the output rate. Its data is taken value by
	// value, so the step of 0 below does not hold it still.
	sample.sample_rate = 0;
	MakeVoice(0);
	int32_t reported = 0;
	EXPECT_EQ(Read(20, &reported)[19], 1900);
	EXPECT_EQ(voice[0].state, VOICE_ON);
	Read(20, &reported);
	EXPECT_EQ(reported, 10);
	EXPECT_EQ(voice[0].state, VOICE_FREE);
}

TEST_F(MidiMix, VibratoPhasesShareMirroredSlots) {
	MakeSample(100, MODE_LOOP, 0, 100);
	sample.vib_depth = 64;
	Voice& v = MakeVoice();
	v.freq = 440000;
	v.vib_ratio = 10;
	// The phase is advanced before it is used: 14 becomes 15 and takes slot 0, 63 wraps to 0 and
	// takes slot 15. This way 64 phases share 32 slots.
	const struct { int phaseBefore, slot; } cases[] = {{14, 0}, {15, 0}, {46, 31}, {47, 31}, {63, 15}, {62, 16}};
	for (const auto& c : cases) {
		// A filled slot is returned as it stands, so values from the case before would hide the
		// calculation.
		memset(v.vib_steps, 0, sizeof(v.vib_steps));
		v.vib_phase = c.phaseBefore;
		const int32_t step = update_vibrato(&v, 0);
		EXPECT_EQ(v.vib_steps[c.slot], step) << c.phaseBefore;
	}
	// phases 15 and 16 both use slot 0: the first to fill it wins
	memset(v.vib_steps, 0, sizeof(v.vib_steps));
	v.vib_phase = 14;
	const int32_t at15 = update_vibrato(&v, 0);
	EXPECT_EQ(update_vibrato(&v, 0), at15) << "phase 16 reads phase 15's value";
	const int32_t at17 = update_vibrato(&v, 1);
	EXPECT_EQ(at17, -v.vib_steps[1]) << "negated for the sign, cached unsigned";
	// the peak is a semitone up, the trough a semitone down
	memset(v.vib_steps, 0, sizeof(v.vib_steps));
	v.vib_phase = 15;
	const double peak = update_vibrato(&v, 0);
	v.vib_phase = 47;
	const double trough = update_vibrato(&v, 0);
	// Comes to 4096, so the peak is near 4340 and the trough near 3866.
	const double plain = 22050.0 * 440000 / (440000.0 * 22050) * 4096;
	EXPECT_NEAR(peak / plain, std::pow(2.0, 1.0 / 12), 0.002);
	EXPECT_NEAR(trough / plain, std::pow(2.0, -1.0 / 12), 0.002);
}

TEST_F(MidiMix, CutVoiceFadesOverTwentyFrames) {
	const struct {
		int gain;
		int frames;
		int lastGain;
	} cases[] = {{8191, 20, 11}, {10, 10, 0}};
	// The gain falls by a twentieth of its start a frame, but by at least 1. 8191 falls by 409: it
	// is 7782 at the first frame and 8191 - 20 x 409 = 11 at the twentieth. 10 / 20 is 0, so 10
	// falls by 1 and reaches 0 at the tenth.
	for (const auto& c : cases) {
		MakeSample(200, MODE_LOOP, 0, 200, std::vector<int16_t>(200, 1000));
		Voice& v = MakeVoice(4096, VOICE_DYING);
		v.left_gain = c.gain;
		std::vector<int32_t> mix(2 * 100, 0);
		mix_voice(mix.data(), 0, 100);
		EXPECT_EQ(v.state, VOICE_FREE);
		EXPECT_EQ(mix[0], 1000 * (c.gain - std::max(c.gain / 20, 1))) << c.gain;
		EXPECT_EQ(mix[2 * (c.frames - 1)], 1000 * c.lastGain) << c.gain;
		for (int i = c.frames; i < 100; i++) {
			EXPECT_EQ(mix[2 * i], 0) << c.gain << " frame " << i;
		}
		for (int i = 0; i < 100; i++) {
			EXPECT_EQ(mix[2 * i + 1], 0) << "a left voice leaves the right side alone";
		}
	}
}

TEST_F(MidiMix, GainsAreLimited) {
	MakeSample(10);
	Voice& v = MakeVoice();
	// A gain is the amplitude in 4096ths, held to 8191: 2.0 would be 8192 and is already limited.
	for (const auto& [amp, gain] : {std::pair{2.0f, 8191}, std::pair{100.0f, 8191}, std::pair{1.0f, 4096},
	                                std::pair{0.5f, 2048}, std::pair{0.0f, 0}}) {
		v.left_amp = amp;
		apply_envelope_to_amp(0);
		EXPECT_EQ(v.left_gain, gain) << amp;
	}
}

TEST_F(MidiMix, ManyLoudVoicesSaturateInsteadOfWrapping) {
	// One voice adds 32767 x 8191 = 268394497, so the ninth of the 32 passes the 32-bit limit.
	MakeSample(200, MODE_LOOP, 0, 200, std::vector<int16_t>(200, 32767));
	std::vector<int32_t> mix(2 * 50, 0);
	for (int i = 0; i < 32; i++) {
		voice[i] = Voice{};
		voice[i].state = VOICE_ON;
		voice[i].sample = &sample;
		voice[i].step = 4096;
		voice[i].pan_mode = PAN_CENTRE;
		voice[i].left_gain = 8191;
		mix_voice(mix.data(), i, 50);
	}
	for (int32_t value : mix) {
		EXPECT_EQ(value, INT32_MAX);
	}
}

TEST_F(MidiMix, EnvelopeStages) {
	MakeSample(200, MODE_LOOP | MODE_ENVELOPE, 0, 200, std::vector<int16_t>(200, 1000));
	for (int j = 0; j < 6; j++) {
		sample.env_rates[j] = 10 << 22;
	}
	const int offsets[6] = {0, 200, 150, 100, 0, 0};
	for (int j = 0; j < 6; j++) {
		sample.env_offsets[j] = offsets[j] << 22;
	}
	Voice& v = MakeVoice();
	v.left_amp = 1.0f;
	// stage 0's level is where the voice starts: straight on to stage 1
	EXPECT_EQ(recompute_envelope(0), 0);
	// env_stage is the stage after the one running: stage 1 is now climbing to 200.
	EXPECT_EQ(v.env_stage, 2);
	EXPECT_EQ(v.env_target, 200 << 22);
	std::vector<int32_t> mix(2 * 512, 0);
	// 0 to 200 takes 20 updates and 200 to 150 five more, 550 frames at 22 each, so these 10240
	// frames end well inside the hold.
	for (int k = 0; k < 20; k++) {
		mix_voice(mix.data(), 0, 512);
	}
	EXPECT_EQ(v.env_volume, 150 << 22) << "held at stage 2's level";
	EXPECT_EQ(v.env_step, 0);
	EXPECT_EQ(v.state, VOICE_ON);

	// release: stages 3 to 5, then free within the block where stage 5 ends
	v.env_stage = 3;
	v.state = VOICE_OFF;
	recompute_envelope(0);
	int blocks = 0;
	while (v.state != VOICE_FREE && blocks < 100) {
		std::fill(mix.begin(), mix.end(), 0);
		mix_voice(mix.data(), 0, 512);
		blocks++;
	}
	EXPECT_EQ(v.state, VOICE_FREE);
	// 150 levels at 10 a step every 22 frames: 15 updates, 330 frames
	EXPECT_EQ(blocks, 1);
	EXPECT_NE(mix[2 * 100], 0);
	EXPECT_EQ(mix[2 * 400], 0);
}

}  // namespace
