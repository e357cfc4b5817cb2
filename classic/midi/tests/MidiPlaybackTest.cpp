// Rendering songs end to end: block and flush byte counts, stopping, voice
// allocation, and the pitch, bend, vibrato, envelope, pan and loudness of the
// output, measured by the tests' own analysis rather than by the renderer.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "classic/midi/tests/MidiTestSupport.h"

using namespace midi;
using miditest::Msg;
using miditest::Song0;

namespace {

// Renders songs to bytes and measures the result. Small builders make MIDI messages, Song0 joins
// them into a song with the ticks to wait before each message, and Render plays it to the end and
// splits the 16-bit output into channels for Pitch and Rms. A test calls Init itself, since
// format, rate and block length differ between tests, and has to do so before it renders.
// MidiVoices plays a song in parts instead and looks at the voice and channel tables between them.
// RATE frames are one second and also the usual block length.
const int RATE = 22050;
const int BEAT = 11025;  // frames of 96 ticks at the default tempo and 22050 Hz

// The status byte holds 0x90 with the channel in its low four bits. Channels count from 0, and 9
// is the drum channel.
std::vector<uint8_t> On(int note, int velocity = 127, int chan = 0) {
	return {static_cast<uint8_t>(0x90 | chan), static_cast<uint8_t>(note), static_cast<uint8_t>(velocity)};
}
std::vector<uint8_t> Off(int note, int chan = 0) {
	return {static_cast<uint8_t>(0x80 | chan), static_cast<uint8_t>(note), 0};
}
std::vector<uint8_t> Cc(int control, int value, int chan = 0) {
	return {static_cast<uint8_t>(0xB0 | chan), static_cast<uint8_t>(control), static_cast<uint8_t>(value)};
}
std::vector<uint8_t> Program(int program, int chan = 0) {
	return {static_cast<uint8_t>(0xC0 | chan), static_cast<uint8_t>(program)};
}
// The 14-bit wheel value goes low seven bits first: 0x2000, the centre, is sent as 0x00, 0x40.
std::vector<uint8_t> Wheel(int value, int chan = 0) {
	return {static_cast<uint8_t>(0xE0 | chan), static_cast<uint8_t>(value & 0x7F), static_cast<uint8_t>(value >> 7)};
}

// One note held for `ticks`, after the setup messages.
std::vector<uint8_t> Held(int note, int ticks, std::vector<Msg> setup = {}, int velocity = 127) {
	// The setup messages come before the note, so program, pan and volume are in force when its
	// voice starts.
	setup.push_back({0, On(note, velocity)});
	setup.push_back({static_cast<uint32_t>(ticks), Off(note)});
	return Song0(setup);
}

class MidiPlayback : public testing::Test {
protected:
	void SetUp() override {
		miditest::ResetRenderer();
		miditest::UseFolder(miditest::DataFolder());
	}
	void TearDown() override { miditest::ResetRenderer(); }

	// In format the low byte is the number of bits in a value, 0x8000 means signed and 0x1000
	// big-endian: 0x8010 is signed 16-bit little-endian, 0x0008 unsigned 8-bit.
	void Init(int format = 0x8010, int channels = 2, int rate = RATE, int block = RATE) {
		ASSERT_EQ(Midisynth_Init(rate, format, channels, block, "classicmusic/gravis.cfg"), 0);
	}
	// A frame is taken as 2 x channels bytes, so this suits the 16-bit formats alone; tests of
	// other formats call RenderSong with their own frame size.
	miditest::Channels Render(const std::vector<uint8_t>& song, int channels = 2, int block = RATE) {
		return miditest::Split16(miditest::RenderSong(song, block, 2 * channels), channels);
	}
};

/*
    Blocks and calls
*/

TEST_F(MidiPlayback, BlocksAreWrittenWholeAndTheEndFlushes) {
	Init(0x0008);
	// 255 ticks are about 29285 frames, more than one block and less than two.
	const std::vector<uint8_t> bytes = Song0({{0, On(60)}, {255, Off(60)}});
	_MidiSong* song = Midisynth_LoadSongMem(bytes.data(), bytes.size());
	ASSERT_NE(song, nullptr);
	const int32_t length = song->length;
	ASSERT_GT(length, RATE);
	ASSERT_LT(length, 2 * RATE);
	Midisynth_Start(song);
	EXPECT_EQ(Midisynth_Active(), 1);
	std::vector<uint8_t> stream(4 * RATE);
	int32_t out = -1;
	EXPECT_EQ(Midisynth_PlaySome(stream.data(), RATE, &out), 0);
	EXPECT_EQ(out, 2 * RATE);
	// 14 marks the end of the song. The remaining 7235 or so frames come out in this call at two
	// bytes each.
	EXPECT_EQ(Midisynth_PlaySome(stream.data(), RATE, &out), 14);
	EXPECT_EQ(out, 2 * (length - RATE));
	EXPECT_EQ(Midisynth_Active(), 0);
	EXPECT_EQ(Midisynth_PlaySome(stream.data(), RATE, &out), 0) << "an ended song writes nothing";
	EXPECT_EQ(out, 0);
	Midisynth_FreeSong(song);
}

TEST_F(MidiPlayback, ThirtyThousandFramesComeAsOneBlockAndTheRest) {
	Init(0x0008);
	// 13061225 us a beat: ten ticks are 30000 frames at 22050 Hz
	const std::vector<uint8_t> bytes = Song0({{0, {0xFF, 0x51, 0x03, 0xC7, 0x4C, 0x69}}, {0, On(60)}, {10, Off(60)}});
	_MidiSong* song = Midisynth_LoadSongMem(bytes.data(), bytes.size());
	ASSERT_NE(song, nullptr);
	// A tick lasts 3000 frames here, so the song is longer than a block by 7950 frames, which are
	// 15900 bytes.
	ASSERT_EQ(song->length, 30000);
	Midisynth_Start(song);
	std::vector<uint8_t> stream(4 * RATE);
	int32_t out = -1;
	EXPECT_EQ(Midisynth_PlaySome(stream.data(), RATE, &out), 0);
	EXPECT_EQ(out, 44100);
	EXPECT_EQ(Midisynth_PlaySome(stream.data(), RATE, &out), 14);
	EXPECT_EQ(out, 15900);
	Midisynth_FreeSong(song);
}

TEST_F(MidiPlayback, SmallCallsGiveTheSameStreamEvenWhenABlockAndTheEndMeet) {
	Init();
	const std::vector<uint8_t> bytes = Song0({{0, On(69)}, {255, Off(69)}});
	const std::vector<uint8_t> whole = miditest::RenderSong(bytes, RATE, 4);
	// calls of 10000 frames: the third completes the block and reaches the end
	const std::vector<uint8_t> chunks = miditest::RenderSong(bytes, 10000, 4);
	// By the third call 30000 frames have been asked for, past both the block's 22050 and the
	// song's 29285, so that one call has to hand out the finished block and then the tail.
	ASSERT_EQ(chunks.size(), whole.size());
	EXPECT_TRUE(chunks == whole);
	const std::vector<uint8_t> odd = miditest::RenderSong(bytes, 7, 4);
	EXPECT_TRUE(odd == whole);
	// more frames than a block are cut to a block, never writing two blocks over one another
	EXPECT_TRUE(miditest::RenderSong(bytes, 3 * RATE, 4) == whole);
}

TEST_F(MidiPlayback, CountsOfNothingAndSongsOfNothing) {
	Init(0x0008);
	uint8_t stream[16];
	int32_t out = -1;
	// 100 frames would not fit the 16 bytes; without a song the call must not write to them.
	EXPECT_EQ(Midisynth_PlaySome(stream, 100, &out), 0) << "no song";
	EXPECT_EQ(out, 0);
	const std::vector<uint8_t> silent = miditest::SongBytes("silent.mid");
	_MidiSong* song = Midisynth_LoadSongMem(silent.data(), silent.size());
	ASSERT_NE(song, nullptr);
	Midisynth_Start(song);
	// A count of 0 or less asks for nothing and must not be taken for the song's end, which the
	// next call reports.
	for (int count : {0, -5}) {
		out = -1;
		EXPECT_EQ(Midisynth_PlaySome(stream, count, &out), 0);
		EXPECT_EQ(out, 0);
	}
	EXPECT_EQ(Midisynth_PlaySome(stream, 100, &out), 14);
	EXPECT_EQ(out, 0);
	Midisynth_FreeSong(song);

	// a song of exactly one block: its end comes with the next call
	const std::vector<uint8_t> one = Song0({{0, On(60)}, {192, Off(60)}});
	song = Midisynth_LoadSongMem(one.data(), one.size());
	ASSERT_EQ(song->length, RATE);
	Midisynth_Start(song);
	std::vector<uint8_t> big(2 * RATE);
	// A full block returns 0 even though nothing is left of the song. The byte count is optional.
	EXPECT_EQ(Midisynth_PlaySome(big.data(), RATE, nullptr), 0);
	EXPECT_EQ(Midisynth_PlaySome(big.data(), RATE, &out), 14);
	EXPECT_EQ(out, 0);
	Midisynth_FreeSong(song);
}

TEST_F(MidiPlayback, StopEndsOutput) {
	Init();
	// Ten beats, 110250 frames, so the stop comes in mid-song.
	const std::vector<uint8_t> bytes = Held(69, 960);
	_MidiSong* song = Midisynth_LoadSongMem(bytes.data(), bytes.size());
	Midisynth_Start(song);
	std::vector<uint8_t> stream(4 * RATE);
	int32_t out = 0;
	EXPECT_EQ(Midisynth_PlaySome(stream.data(), RATE, &out), 0);
	EXPECT_EQ(out, 4 * RATE);
	Midisynth_Stop();
	EXPECT_EQ(Midisynth_Active(), 0);
	EXPECT_EQ(Midisynth_PlaySome(stream.data(), RATE, &out), 0);
	EXPECT_EQ(out, 0);
	Midisynth_FreeSong(song);
	Midisynth_FreeSong(nullptr);
	Midisynth_Start(nullptr);
	EXPECT_STREQ(Midisynth_Error(), "");
}

TEST_F(MidiPlayback, SongRendersTheSameAloneAndAfterOthers) {
	Init();
	// a data entry before any selection sets the bend range the wheel then uses
	const std::vector<uint8_t> bent = Song0({{0, Cc(6, 12)}, {0, On(69)}, {48, Wheel(0x3FFF)}, {96, Off(69)}});
	const std::vector<uint8_t> alone = miditest::RenderSong(bent, RATE, 4);
	ASSERT_FALSE(alone.empty());
	// Whatever channel and voice state a song leaves behind, the next one has to start from the
	// same defaults. The bent song shows a leak easily, because what its data entry sets depends
	// on the parameter selected at that moment.
	for (const char* other : {"leaves_state.mid", "running_across.mid", "controllers.mid", "drums.mid"}) {
		miditest::RenderSong(miditest::SongBytes(other), RATE, 4);
		EXPECT_TRUE(miditest::RenderSong(bent, RATE, 4) == alone) << "after " << other;
	}
}

TEST_F(MidiPlayback, EveryFormatCarriesTheSameMusic) {
	const std::vector<uint8_t> song = miditest::SongBytes("melody.mid");
	Init(0x8010);
	const std::vector<uint8_t> reference = miditest::RenderSong(song, RATE, 4);
	ASSERT_EQ(reference.size(), static_cast<size_t>(4 * 2 * BEAT));
	auto value = [&](size_t i) { return static_cast<int16_t>(reference[2 * i] | reference[2 * i + 1] << 8); };
	const struct {
		int format;
		int bytes;  // per value
	} cases[] = {{0x0010, 2}, {0x1010, 2}, {0x9010, 2}, {0x8008, 1}, {0x0008, 1}};
	for (const auto& c : cases) {
		miditest::ResetRenderer();
		miditest::UseFolder(miditest::DataFolder());
		Init(c.format);
		const std::vector<uint8_t> got = miditest::RenderSong(song, RATE, 2 * c.bytes);
		ASSERT_EQ(got.size(), reference.size() / 2 * c.bytes) << c.format;
		for (size_t i = 0; i < got.size() / c.bytes; i++) {
			// Unsigned values are the signed ones raised by half the range: -1 becomes 32767.
			// 8-bit values keep the high byte: -256 becomes -1, stored as 0xFF when signed and as
			// 127 when unsigned.
			const int16_t v = value(i);
			int expected;
			int actual;
			if (c.bytes == 2) {
				const bool big = c.format & 0x1000;
				actual = big ? got[2 * i] << 8 | got[2 * i + 1] : got[2 * i] | got[2 * i + 1] << 8;
				expected = (c.format & 0x8000) ? static_cast<uint16_t>(v) : v + 32768;
			} else {
				actual = got[i];
				expected = (c.format & 0x8000) ? static_cast<uint8_t>(v >> 8) : (v >> 8) + 128;
			}
			ASSERT_EQ(actual, expected) << "format " << c.format << " value " << i;
		}
	}
	// mono: one value a frame, every voice in the middle
	miditest::ResetRenderer();
	miditest::UseFolder(miditest::DataFolder());
	Init(0x8010, 1);
	const miditest::Channels mono = Render(song, 1);
	ASSERT_EQ(mono.left.size(), static_cast<size_t>(2 * BEAT));
	EXPECT_NEAR(miditest::Pitch(mono.left, 1000, 10000, RATE), 440.0, 1.0);
	miditest::ResetRenderer();
	miditest::UseFolder(miditest::DataFolder());
	Init(0x8010, 2);
	// A centred stereo voice and a mono voice get the same gain, so their levels compare directly.
	// The pan is set because the sample's own is 60, left of the centre.
	const miditest::Channels centred = Render(Held(69, 96, {{0, Cc(10, 64)}}), 2);
	EXPECT_NEAR(miditest::Rms(mono.left, 1000, 10000), miditest::Rms(centred.left, 1000, 10000), 2.0);
}

/*
    What the output sounds like
*/

TEST_F(MidiPlayback, NotesPlayAtTheirPitchAtEveryRate) {
	for (int rate : {11025, 22050, 44100}) {
		miditest::ResetRenderer();
		Init(0x8010, 2, rate, 4096);
		const miditest::Channels c = Render(miditest::SongBytes("melody.mid"), 2, 4096);
		// The song is two notes of equal length, 440 Hz and then 220 Hz. A tenth is left off at
		// both ends of each half to keep the change of note out of the measurement.
		const size_t half = c.left.size() / 2;
		ASSERT_GT(half, 1000u);
		// the step truncates: 4086/4096 of 441 Hz for the sample's root
		EXPECT_NEAR(miditest::Pitch(c.left, half / 10, half - half / 10, rate), 440.0, 1.0) << rate;
		EXPECT_NEAR(miditest::Pitch(c.left, half + half / 10, 2 * half - half / 10, rate), 220.0, 0.6) << rate;
	}
}

TEST_F(MidiPlayback, PitchWheelBendsByItsRange) {
	Init();
	const struct {
		int range;  // 0: the default of 2
		int wheel;
		double ratio;
	} cases[] = {
	    {0, 0x2000, 1.0},
	    {0, 0x3FFF, std::pow(2.0, 2.0 * 8191 / 8192 / 12)},
	    {0, 0x0000, std::pow(2.0, -2.0 / 12)},
	    {12, 0x3FFF, std::pow(2.0, 12.0 * 8191 / 8192 / 12)},
	    {7, 0x1000, std::pow(2.0, -7.0 * 0.5 / 12)},
	};
	for (const auto& c : cases) {
		std::vector<Msg> setup;
		if (c.range) {
			// Controllers 101 and 100 at 0 select the bend range and 6 then sets it in semitones,
			// so the order matters.
			setup = {{0, Cc(101, 0)}, {0, Cc(100, 0)}, {0, Cc(6, c.range)}};
		}
		setup.push_back({0, Wheel(c.wheel)});
		const miditest::Channels out = Render(Held(69, 96, setup));
		// 439.92 is the unbent pitch, 441 x 4086 / 4096. The bend in semitones is range x (wheel -
		// 8192) / 8192: wheel 0x1000 is half way down, so a range of 7 gives -3.5.
		EXPECT_NEAR(miditest::Pitch(out.left, 1000, 10000, RATE) / 439.92, c.ratio, 0.004)
		    << "range " << c.range << " wheel " << c.wheel;
	}
	// a bend reaches a sounding note
	const miditest::Channels out = Render(Song0({{0, On(69)}, {96, Wheel(0x3FFF)}, {96, Off(69)}}));
	EXPECT_NEAR(miditest::Pitch(out.left, BEAT + 1000, 2 * BEAT - 500, RATE) / 439.92,
	            std::pow(2.0, 2.0 * 8191 / 8192 / 12), 0.004);
}

TEST_F(MidiPlayback, SampleIsChosenByKeyRange) {
	Init();
	// program 5 holds a 220.5 Hz sample for keys up to 300 Hz and an 882 Hz one above
	for (const auto& [note, hz] : {std::pair{57, 220.0}, std::pair{81, 880.0}, std::pair{45, 110.0}}) {
		// Note 45 is an octave below the lower sample's pitch and still uses that sample.
		const miditest::Channels out = Render(Held(note, 96, {{0, Program(5)}}));
		EXPECT_NEAR(miditest::Pitch(out.left, 1000, 10000, RATE), hz, hz * 0.004) << note;
	}
}

TEST_F(MidiPlayback, VibratoSwingsThePitchByItsDepthAtItsRate) {
	Init();
	const miditest::Channels out = Render(Held(69, 384, {{0, Program(2)}}));
	std::vector<double> local;
	// A window of 600 frames holds about 12 periods of the note, enough to measure, and is short
	// beside a swing of 6528 frames, so the pitch barely moves within it.
	for (size_t at = 2000; at + 600 < 4 * BEAT; at += 200) {
		local.push_back(miditest::Pitch(out.left, at, at + 600, RATE));
	}
	const double high = *std::max_element(local.begin(), local.end());
	const double low = *std::min_element(local.begin(), local.end());
	// depth 64: one semitone each way, so about two semitones from low to high
	EXPECT_GT(high / low, std::pow(2.0, 1.5 / 12));
	EXPECT_LT(high / low, std::pow(2.0, 2.2 / 12));
	// A semitone up and one down are equal ratios, so the middle is the geometric mean.
	EXPECT_NEAR(std::sqrt(high * low), 440.0, 4.0);
	// 64 steps of 102 frames a swing: count the swings through the middle
	const double middle = std::sqrt(high * low);
	int rises = 0;
	for (size_t i = 1; i < local.size(); i++) {
		// Counts upward crossings, one a swing. The windows cover some 41600 frames, about 6.4
		// swings.
		rises += local[i - 1] < middle && local[i] >= middle;
	}
	const double swings = (local.size() * 200.0) / (64 * 102);
	EXPECT_NEAR(rises, swings, 1.5);
}

TEST_F(MidiPlayback, TremoloSwingsTheLoudness) {
	Init();
	const miditest::Channels out = Render(Held(69, 384, {{0, Program(3)}}));
	std::vector<double> levels;
	for (size_t at = 1000; at + 500 < 4 * BEAT; at += 500) {
		levels.push_back(miditest::Rms(out.left, at, at + 500));
	}
	const double high = *std::max_element(levels.begin(), levels.end());
	const double low = *std::min_element(levels.begin(), levels.end());
	// depth 200 lowers the level by up to 200/512
	EXPECT_NEAR(low / high, 1.0 - 200.0 / 512, 0.06);
}

TEST_F(MidiPlayback, EnvelopeHoldsWhileTheKeyIsDownAndFadesAfter) {
	Init();
	// The volume message sets the starting value of 90 again and changes nothing; it keeps the
	// song running for one more beat, so the release can be heard.
	const miditest::Channels out = Render(Song0({{0, On(69)}, {96, Off(69)}, {96, Cc(7, 90)}}));
	const double held = miditest::Rms(out.left, 2000, 4000);
	EXPECT_GT(held, 1000);
	EXPECT_NEAR(miditest::Rms(out.left, 8000, 10000), held, held * 0.01) << "steady while held";
	// release: stages 3-5 fall by 20 << 3 a frame-step, some 3200 frames to silence
	const double early = miditest::Rms(out.left, BEAT + 100, BEAT + 400);
	const double late = miditest::Rms(out.left, BEAT + 2400, BEAT + 2700);
	EXPECT_LT(early, held);
	EXPECT_GT(early, late);
	EXPECT_GT(late, 0);
	// The release starts at BEAT and lasts about 3200 frames, so from 3400 on the output must be
	// exactly 0.
	EXPECT_EQ(miditest::Rms(out.left, BEAT + 3400, 2 * BEAT), 0.0) << "the voice ends with its envelope";
}

TEST_F(MidiPlayback, ReleasedNoteWithoutEnvelopePlaysOutItsData) {
	Init();
	// program 1: a looped sample of 1000 values without envelope
	// released at frame 10335, some 310 values into the data: about 690 frames remain
	const miditest::Channels out = Render(Song0({{0, Program(1)}, {0, On(69)}, {90, Off(69)}, {96, Cc(7, 90)}}));
	const size_t off = 10335;
	EXPECT_GT(miditest::Rms(out.left, off, off + 600), 1000);
	EXPECT_EQ(miditest::Rms(out.left, off + 800, off + 3000), 0.0);
}

TEST_F(MidiPlayback, PanPlacesTheNote) {
	Init();
	const struct {
		int pan;  // -1: the sample's own (balance 7, so 60)
		double rightOverLeft;
	} cases[] = {{0, 0.0}, {127, -1.0}, {64, 1.0}, {32, 32.0 / 95}, {100, 100.0 / 27}, {-1, 60.0 / 67}};
	// Right over left is pan / (127 - pan): 32 gives 32 / 95. 64 counts as the centre, with equal
	// sides. 127 leaves the left side silent, so its row is marked -1 instead of dividing by 0.
	for (const auto& c : cases) {
		std::vector<Msg> setup;
		if (c.pan >= 0) {
			setup.push_back({0, Cc(10, c.pan)});
		}
		const miditest::Channels out = Render(Held(69, 96, setup));
		const double l = miditest::Rms(out.left, 1000, 10000);
		const double r = miditest::Rms(out.right, 1000, 10000);
		if (c.rightOverLeft < 0) {
			EXPECT_EQ(l, 0.0) << c.pan;
			EXPECT_GT(r, 1000) << c.pan;
		} else {
			EXPECT_GT(l, 1000) << c.pan;
			EXPECT_NEAR(r / l, c.rightOverLeft, 0.01) << c.pan;
		}
	}
}

TEST_F(MidiPlayback, LoudnessFollowsVelocityVolumeExpressionAndMaster) {
	Init();
	auto level = [&](std::vector<Msg> setup, int velocity) {
		setup.insert(setup.begin(), {0, Cc(10, 64)});
		return miditest::Rms(Render(Held(69, 96, setup, velocity)).left, 1000, 10000);
	};
	const double full = level({{0, Cc(7, 127)}}, 127);
	// centre: 127^3 x (32768 / 16000) x 0.7 / 2^21, times the sustain level 250 of the envelope's
	// six-doubling curve, as a gain of 4096ths; a 16000 sine scaled by 2^-13
	const double sustain = std::pow(2.0, 6.0 * (125 - 127) / 127);
	// Level 250 is entry 125 of 127 on the curve, 2^-0.094 or about 0.937. The gain comes to 5371,
	// under the limit of 8191, and the expected level to 16000 x 5371 / 8192 / 1.414, about 7418.
	const double gain = std::floor(127.0 * 127 * 127 * (32768.0 / 16000) * 0.7 / (1 << 21) * sustain * 4096);
	EXPECT_NEAR(full, 16000 * gain / 8192 / std::sqrt(2.0), full * 0.01);
	EXPECT_NEAR(level({{0, Cc(7, 127)}}, 64) / full, 64.0 / 127, 0.01);
	EXPECT_NEAR(level({{0, Cc(7, 64)}}, 127) / full, 64.0 / 127, 0.01);
	EXPECT_NEAR(level({{0, Cc(7, 127)}, {0, Cc(11, 32)}}, 127) / full, 32.0 / 127, 0.01);
	EXPECT_NEAR(level({{0, Cc(7, 90)}}, 127) / full, 90.0 / 127, 0.01) << "90 is the starting volume";
	EXPECT_NEAR(level({}, 127) / full, 90.0 / 127, 0.01);
	// Half the default of 70, which is the 0.7 in the gain above. It is set between songs, and the
	// next render takes it up.
	amplification = 35;
	EXPECT_NEAR(level({{0, Cc(7, 127)}}, 127) / full, 0.5, 0.01);
}

TEST_F(MidiPlayback, DrumsPlayTheirFixedNotes) {
	Init();
	// slot 35 plays at note 35 whatever key, slot 36 at note 69
	const miditest::Channels kick = Render(Song0({{0, On(35, 127, 9)}, {96, Off(35, 9)}}));
	// freq_table holds thousandths of a hertz.
	EXPECT_NEAR(miditest::Pitch(kick.left, 0, 6000, RATE), freq_table[35] / 1000.0, 1.0);
	const miditest::Channels snare = Render(Song0({{0, On(36, 127, 9)}, {96, Off(36, 9)}}));
	EXPECT_NEAR(miditest::Pitch(snare.left, 0, 3000, RATE), 440.0, 2.0);
	// The key is held until BEAT, yet nothing sounds from frame 6000 on.
	EXPECT_EQ(miditest::Rms(snare.left, 6000, BEAT), 0.0) << "a drum plays its data once";
}

TEST_F(MidiPlayback, SilentInstrumentsStaySilent) {
	Init();
	const struct {
		std::vector<uint8_t> song;
		const char* what;
	} cases[] = {
	    {Held(60, 96, {{0, Program(8)}}), "an instrument without samples"},
	    {Held(60, 96, {{0, Program(10)}}), "a patch that is missing"},
	    {Held(60, 96, {{0, Program(50)}}), "a program with no patch"},
	    {Song0({{0, On(50, 127, 9)}, {96, Off(50, 9)}}), "a drum with no patch"},
	};
	for (const auto& c : cases) {
		const miditest::Channels out = Render(c.song);
		// The song still runs its full length: a missing instrument costs sound, not time.
		ASSERT_FALSE(out.left.empty()) << c.what;
		EXPECT_EQ(miditest::Rms(out.left, 0, out.left.size()) + miditest::Rms(out.right, 0, out.right.size()), 0.0)
		    << c.what;
	}
}

TEST_F(MidiPlayback, OddLoopsPlayWithoutLeavingTheirData) {
	Init();
	// program 9's loop points lie far outside its 8 values; 6 loops back and forth; 7 was stored reversed
	for (int program : {9, 6, 7, 4}) {
		// Very low and very high notes give very small and very large steps. The check is on the
		// length alone, so what counts is that rendering gets through the song.
		for (int note : {20, 69, 127}) {
			const miditest::Channels out = Render(Held(note, 96, {{0, Program(program)}}));
			EXPECT_EQ(out.left.size(), static_cast<size_t>(BEAT)) << program << " " << note;
		}
	}
}

/*
    Voices and channels
*/

class MidiVoices : public MidiPlayback {
protected:
	void Start(const std::vector<uint8_t>& bytes) {
		song = Midisynth_LoadSongMem(bytes.data(), bytes.size());
		ASSERT_NE(song, nullptr);
		Midisynth_Start(song);
	}
	// Expects 0, so the song has to outlast the frames asked for; that is why these songs end with
	// a message far off. stream holds RATE frames at most.
	void Play(int frames) { ASSERT_EQ(Midisynth_PlaySome(stream.data(), frames, nullptr), 0); }
	// Looks at the first `voices` entries of the table alone, the number of voices in use.
	int Count(int state) {
		int n = 0;
		for (int i = 0; i < voices; i++) {
			n += voice[i].state == state;
		}
		return n;
	}
	void TearDown() override {
		// The song is stopped before it is freed, because the renderer plays from it. song is null
		// if a test never started one.
		Midisynth_Stop();
		Midisynth_FreeSong(song);
		MidiPlayback::TearDown();
	}
	_MidiSong* song = nullptr;
	std::vector<uint8_t> stream = std::vector<uint8_t>(4 * RATE);
};

TEST_F(MidiVoices, ThirtyThirdHeldNoteIsLost) {
	Init();
	std::vector<Msg> msgs;
	// The 33 notes start at tick 0 and are held, so no released voice can be taken over for the
	// last of them.
	for (int i = 0; i < 33; i++) {
		msgs.push_back({0, On(30 + i)});
	}
	msgs.push_back({960, Off(30)});
	Start(Song0(msgs));
	Play(100);
	EXPECT_EQ(Count(VOICE_ON), 32);
	EXPECT_EQ(lost_notes, 1);
	EXPECT_EQ(cut_notes, 0);
}

TEST_F(MidiVoices, ReleasedVoiceIsStolenQuietestFirst) {
	Init();
	std::vector<Msg> msgs;
	for (int i = 0; i < 32; i++) {
		// Velocity rises with the note: note 40 gets 50 and note 50 gets 80, which settles which
		// of the two is quieter.
		msgs.push_back({0, On(30 + i, 20 + 3 * i)});
	}
	msgs.push_back({1, Off(40)});  // velocity 50: releasing
	msgs.push_back({0, Off(50)});  // velocity 80
	msgs.push_back({1, On(90)});
	msgs.push_back({960, Off(90)});
	Start(Song0(msgs));
	// The two notes are released after 1 tick and note 90 comes after 2, about frame 229, within
	// these 300.
	Play(300);
	EXPECT_EQ(cut_notes, 1);
	EXPECT_EQ(lost_notes, 0);
	bool found40 = false, found50 = false, found90 = false;
	for (int i = 0; i < voices; i++) {
		found40 |= voice[i].note == 40 && voice[i].state != VOICE_FREE;
		found50 |= voice[i].note == 50 && voice[i].state == VOICE_OFF;
		found90 |= voice[i].note == 90 && voice[i].state == VOICE_ON;
	}
	EXPECT_FALSE(found40) << "the quieter released voice was taken";
	EXPECT_TRUE(found50);
	EXPECT_TRUE(found90);
}

TEST_F(MidiVoices, RepeatedNoteCutsTheOldVoiceAndZeroVelocityReleases) {
	Init();
	// ticks 10 and 20 are frames 1148 and 2296
	Start(Song0({{0, On(60)}, {10, On(60)}, {10, On(60, 0)}, {960, Cc(7, 90)}}));
	// Stops just before the second note's frame, with the first voice still untouched.
	Play(1148);
	EXPECT_EQ(voice[0].state, VOICE_ON);
	// The repeated note cuts the old voice and starts in voice 1, as voice 0 is still busy fading
	// at that moment. A cut voice takes 20 frames at most to fade, and when fewer are mixed, as
	// here, it is done within those.
	Play(10);
	EXPECT_EQ(voice[0].state, VOICE_FREE) << "cut, and faded within the next mix";
	EXPECT_EQ(voice[1].state, VOICE_ON);
	EXPECT_EQ(voice[1].note, 60);
	// A note cut by its own repeat is not counted as a stolen one.
	EXPECT_EQ(cut_notes, 0);
	Play(1200);
	EXPECT_EQ(voice[1].state, VOICE_OFF) << "velocity 0 releases";
	// Stage 3, the first of the release, is running and 4 comes next.
	EXPECT_EQ(voice[1].env_stage, 4);
}

TEST_F(MidiVoices, SustainHoldsReleasedNotesUntilThePedalLifts) {
	Init();
	Start(Song0({{0, Cc(64, 127)}, {0, On(60)}, {10, Off(60)}, {10, Cc(64, 0)}, {960, Cc(7, 90)}}));
	// 1710 frames end between the key's release at 1148 and the pedal's at 2296. The 1140 after
	// them go past the pedal.
	Play(114 * 15);
	EXPECT_EQ(Count(VOICE_SUSTAINED), 1);
	Play(114 * 10);
	EXPECT_EQ(Count(VOICE_SUSTAINED), 0);
	EXPECT_EQ(Count(VOICE_OFF), 1);
}

TEST_F(MidiVoices, ChannelEvents) {
	Init();
	// Drum set 3 has to exist before the program change can select it. Its slots are zeroed, so it
	// names no patches.
	drumset[3] = static_cast<PatchBank*>(safe_malloc(sizeof(PatchBank)));
	memset(drumset[3], 0, sizeof(PatchBank));
	Start(Song0({{0, Program(3, 9)},
	             {0, Program(4, 2)},
	             {0, Cc(7, 40, 1)},
	             {0, On(60, 127, 1)},
	             {0, Wheel(0x3000, 1)},
	             {0, Cc(121, 0, 1)},
	             {960, Cc(10, 20)}}));
	Play(10);
	EXPECT_EQ(channel[9].bank, 3) << "a program on the drum channel picks a drum set";
	EXPECT_EQ(channel[9].program, 0);
	EXPECT_EQ(channel[2].program, 4);
	// reset controllers: new values, but the sounding note keeps its loudness
	EXPECT_EQ(channel[1].volume, 90);
	EXPECT_EQ(channel[1].bend, 0x2000);
	int v = -1;
	for (int i = 0; i < voices; i++) {
		if (voice[i].state == VOICE_ON) {
			v = i;
		}
	}
	ASSERT_NE(v, -1);
	// The voice still carries the bend of 0x3000 although its channel is back at 0x2000.
	EXPECT_NE(voice[v].freq, voice[v].base_freq) << "not recomputed until the next bend";
	const int32_t gain = voice[v].left_gain;
	Play(10);
	EXPECT_EQ(voice[v].left_gain, gain);
}

TEST_F(MidiVoices, MasterVolume) {
	Init();
	// Velocity 64 leaves room for the gain to double without meeting the limit.
	Start(Held(69, 960, {{0, Cc(10, 64)}}, 64));
	Play(100);
	const int32_t gain = voice[0].left_gain;
	ASSERT_GT(gain, 0);
	// Going from 70 to 140 doubles the gain of a sounding voice at once, before anything more is
	// rendered.
	Midisynth_SetVolume(140);
	EXPECT_NEAR(voice[0].left_gain, 2 * gain, 2);
	Midisynth_SetVolume(5000);
	EXPECT_EQ(amplification, 800);
	EXPECT_EQ(master_volume, 8.0f);
	EXPECT_EQ(voice[0].left_gain, 8191) << "a gain is limited";
	Midisynth_SetVolume(-3);
	EXPECT_EQ(amplification, 0);
	EXPECT_EQ(voice[0].left_gain, 0);
}

TEST_F(MidiVoices, DefaultInstrumentPlaysEveryMelodicProgram) {
	const std::string folder = miditest::Temp("mididefault");
	miditest::WriteText(folder + "/base/classicmusic/gravis.cfg", "default plain\n");
	ASSERT_EQ(system(("cp -r '" + miditest::DataFolder() + "/base/classicmusic/instruments' '" + folder +
	                  "/base/classicmusic/'")
	                     .c_str()),
	          0);
	miditest::UseFolder(folder);
	Init();
	ASSERT_NE(default_instrument, nullptr);
	EXPECT_EQ(default_program, -1);
	Start(Held(69, 96, {{0, Program(8)}}));
	Play(100);
	EXPECT_EQ(Count(VOICE_ON), 1) << "the program change was dropped; the default plays";
	EXPECT_EQ(system(("rm -rf '" + folder + "'").c_str()), 0);
}

TEST_F(MidiPlayback, RefusedMemoryFailsInitCleanly) {
	bool started = false;
	// Each round resets what the failed one left and lets one more allocation through, so the
	// allocations of Init take turns at being the first to fail. 20 bounds the search.
	for (int n = 0; n < 20 && !started; n++) {
		miditest::ResetRenderer();
		safe_malloc_refuse_after = n;
		const int result = Midisynth_Init(RATE, 0x8010, 2, RATE, "classicmusic/gravis.cfg");
		safe_malloc_refuse_after = -1;
		started = result == 0;
		if (!started) {
			EXPECT_LT(result, 0);
			EXPECT_EQ(common_buffer, nullptr);
		}
	}
	EXPECT_TRUE(started);
	// instruments refused while starting a song stay silent
	const std::vector<uint8_t> bytes = Held(69, 96);
	_MidiSong* song = Midisynth_LoadSongMem(bytes.data(), bytes.size());
	ASSERT_NE(song, nullptr);
	// The song is in memory already, so refusing from here on hits just what Start allocates, the
	// instruments among it.
	safe_malloc_refuse_after = 0;
	Midisynth_Start(song);
	safe_malloc_refuse_after = -1;
	const miditest::Channels out = miditest::Split16(miditest::PlayToEnd(RATE, 4), 2);
	EXPECT_EQ(miditest::Rms(out.left, 0, out.left.size()), 0.0);
	Midisynth_FreeSong(song);
	// A block or a rate of 0 gives -1, a configuration file that can't be found gives -2.
	EXPECT_EQ(Midisynth_Init(RATE, 0x8010, 2, 0, "classicmusic/gravis.cfg"), -1);
	EXPECT_EQ(Midisynth_Init(0, 0x8010, 2, 100, "classicmusic/gravis.cfg"), -1);
	EXPECT_EQ(Midisynth_Init(RATE, 0x8010, 2, 100, "classicmusic/absent.cfg"), -2);
}

}  // namespace
