// The harness records the classic sound output through OpenAL Soft's wave writer (its own process, since
// OpenAL Soft keeps one output per process): effects at their rate and pitch, the voices' rules, samples
// reaching their buffers in either start-up order, and songs rendered whole and looping.

#include <AL/al.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "classic/Globals.h"
#include "classic/VorkLib.h"
#include "classic/g_game.h"
#include "classic/i_sound.h"
#include "classic/i_system.h"
#include "classic/midi/Midisynth.h"
#include "classic/mus2midi.h"
#include "classic/s_sound.h"
#include "classic/tests/support/ClassicHarness.h"
#include "classic/tests/support/WadWriter.h"
#include "classic/w_wad.h"
#include "framework/GameSwitch.h"
#include "tests/support/TestCommon.h"
#include "tests/support/TestPaths.h"

namespace {

// Plays effects and songs through an OpenAL device that writes a wave file, then measures what was
// recorded. ClassicOutputTest builds lumps of known frequency, lets each test choose the order of
// I_InitSound and the harness's OpenSound, and reads the layer's state through I_SoundOutputState.
// CloseSound comes before a recording is read. ReadWave turns the file into mono floats, which
// Frequency, Loudness and Strength reduce to single numbers. ShippedMusicTest runs whole game
// frames instead, with the installed instrument patches.
TEST(SoundOutputTest, TheWaveWriterRecordsTheMix) {
	kuClassicHarness harness;
	const std::string wave = harness.SaveFolder() + "/mix.wav";
	ASSERT_TRUE(harness.OpenSound(wave));
	EXPECT_EQ(harness.Prints().find("VORK Classic error"), std::string::npos);
	harness.CloseSound();
	FILE* f = fopen(wave.c_str(), "rb");
	ASSERT_NE(f, nullptr);
	char header[12] = {};
	EXPECT_EQ(fread(header, 1, sizeof(header), f), sizeof(header));
	fclose(f);
	EXPECT_EQ(memcmp(header, "RIFF", 4), 0);
	EXPECT_EQ(memcmp(header + 8, "WAVE", 4), 0);
	EXPECT_FALSE(harness.OpenSound()) << "the null output cannot follow in the same process";
}

// --- the classic output layer recorded through the wave writer

// The recorded mix as mono floats (channels averaged) at its own rate.
struct recording_t {
	// Stays 0 when the file cannot be read or has no format chunk, which is why callers assert a
	// rate above 0 first.
	int rate = 0;
	std::vector<float> samples;
};

uint32_t Le32(const std::vector<uint8_t>& b, size_t at) {
	return uint32_t(b[at] | b[at + 1] << 8 | b[at + 2] << 16 | uint32_t(b[at + 3]) << 24);
}

recording_t ReadWave(const std::string& path) {
	recording_t r;
	std::ifstream in(path, std::ios::binary);
	const std::vector<uint8_t> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
	int format = 0, channels = 0, bits = 0;
	// Chunks start after the 12-byte RIFF header. Each has a four-letter name, a 32-bit size and
	// its data, with a padding byte after an odd size. The format chunk has to come before the
	// data chunk, because the frame size is computed from it.
	for (size_t at = 12; at + 8 <= b.size();) {
		const uint32_t size = Le32(b, at + 4);
		if (!memcmp(&b[at], "fmt ", 4) && at + 24 <= b.size()) {
			format = b[at + 8] | b[at + 9] << 8;
			channels = b[at + 10] | b[at + 11] << 8;
			r.rate = int(Le32(b, at + 12));
			bits = b[at + 22] | b[at + 23] << 8;
			if (format == 0xFFFE && at + 34 <= b.size()) {
				format = b[at + 32] | b[at + 33] << 8;  // the extensible form names its sub-format
			}
		} else if (!memcmp(&b[at], "data", 4) && channels > 0 && bits > 0) {
			// A frame is one sample for each channel, so 16-bit stereo takes 4 bytes. The end is
			// limited to the file's length, and a partial last frame is dropped.
			const size_t frame = size_t(channels) * size_t(bits / 8);
			const size_t end = std::min<size_t>(b.size(), at + 8 + size);
			for (size_t f = at + 8; f + frame <= end; f += frame) {
				float sum = 0;
				for (int c = 0; c < channels; c++) {
					const size_t s = f + size_t(c) * (bits / 8);
					if (format == 3 && bits == 32) {
						float v;
						memcpy(&v, &b[s], 4);
						sum += v;
					} else if (bits == 16) {
						sum += float(int16_t(b[s] | b[s + 1] << 8)) / 32768.0f;
					} else if (bits == 8) {
						// Eight-bit wave samples are unsigned with silence at 128, unlike the
						// signed 16-bit and 32-bit ones.
						sum += (float(b[s]) - 128.0f) / 128.0f;
					} else if (bits == 32) {
						sum += float(int32_t(Le32(b, s))) / 2147483648.0f;
					}
				}
				r.samples.push_back(sum / float(channels));
			}
		}
		at += 8 + size + (size & 1);
	}
	return r;
}

// Frequency by rising crossings of the mean over the samples louder than a tenth of the peak.
double Frequency(const std::vector<float>& s, int rate) {
	float peak = 0;
	for (float v : s) {
		peak = std::max(peak, std::fabs(v));
	}
	// Quiet samples before and after the tone are left out, since small noise there would add
	// crossings that do not belong to it.
	size_t first = 0, last = 0;
	for (size_t i = 0; i < s.size(); i++) {
		if (std::fabs(s[i]) > peak * 0.1f) {
			if (!first) {
				first = i;
			}
			last = i;
		}
	}
	if (last <= first) {
		return 0;
	}
	// The mean serves as the zero line, so a constant offset in the recording does not hide
	// crossings.
	double mean = 0;
	for (size_t i = first; i <= last; i++) {
		mean += s[i];
	}
	mean /= double(last - first + 1);
	std::vector<size_t> rises;
	for (size_t i = first + 1; i <= last; i++) {
		if (s[i - 1] < mean && s[i] >= mean) {
			rises.push_back(i);
		}
	}
	// The result is whole periods over the time between the first and last rise: 23 rises spanning
	// 4400 samples at 44100 Hz give 22 * 44100 / 4400 = 220.5 Hz. With fewer than three rises the
	// answer is 0.
	if (rises.size() < 3) {
		return 0;
	}
	return double(rises.size() - 1) * rate / double(rises.back() - rises.front());
}

double Loudness(const std::vector<float>& s, size_t from, size_t to) {
	double sum = 0;
	// Returns the root mean square of the range. The end is clamped to the samples there are, and
	// an empty range gives 0 instead of a division by zero.
	to = std::min(to, s.size());
	for (size_t i = from; i < to; i++) {
		sum += double(s[i]) * s[i];
	}
	return to > from ? std::sqrt(sum / double(to - from)) : 0;
}

std::string Upper(std::string s) {
	for (char& c : s) {
		c = char(toupper(c));
	}
	return s;
}

// A square wave of the given period as an effect lump: 8-byte header, unsigned 8-bit samples.
std::vector<uint8_t> SquareEffect(int samples, int period) {
	// Bytes 0x2A and 0x2B are the rate, 0x2B2A = 11050, low byte first, and the two after them the
	// sample count. The wave swings 92 either side of the middle value 128. A period of 50 gives
	// 11050 / 50 = 221 Hz, a period of 25 gives 442 Hz.
	std::vector<uint8_t> lump = {3, 0, 0x2A, 0x2B, uint8_t(samples), uint8_t(samples >> 8), 0, 0};
	for (int i = 0; i < samples; i++) {
		lump.push_back(uint8_t(i % period < period / 2 ? 220 : 36));
	}
	return lump;
}

// A MUS score: program 0 on channel 0, note 69 held for `ticks` MUS ticks, released, end.
std::vector<uint8_t> Mus(const std::vector<uint8_t>& events) {
	// The 16-byte header holds the score's length, its start at byte 16 and one channel. Only the
	// low byte of the length is filled in, so the events must stay under 256 bytes.
	std::vector<uint8_t> lump = {'M', 'U', 'S', 0x1A, uint8_t(events.size()), 0, 16, 0, 1, 0, 0, 0, 0, 0, 0, 0};
	std::copy(events.begin(), events.end(), std::back_inserter(lump));
	return lump;
}

std::vector<uint8_t> Score(int ticks) {
	// 0x40 sets controller 0, the program. 0x90 plays a note, its top bit saying that a delay
	// follows; 0xC5 is note 69 with the top bit announcing a volume byte. The delay here is one
	// byte, so ticks must stay below 128. At 140 ticks a second, 42 ticks last 0.3 seconds.
	return Mus({0x40, 0x00, 0x00, 0x90, 0xC5, 0x7F, uint8_t(ticks), 0x00, 0x45, 0x60});
}

// A file that cannot be opened gives an empty vector, which ShipMusic takes to mean that the music
// was not built.
std::vector<uint8_t> ReadFile(const std::string& path) {
	std::ifstream in(path, std::ios::binary);
	return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class ClassicOutputTest : public testing::Test {
protected:
	// Neither I_InitSound nor OpenSound is called here, because their order is what some tests
	// vary. The lumps and volumes are in place before either runs.
	ClassicOutputTest() {
		kuWadWriter wad = kuWadWriter::StartupData();
		wad.AddLump("DSPISTOL", SquareEffect(11050, 50));  // 221 Hz for a second
		for (int id : {sfx_sawup, sfx_sawidl, sfx_telept}) {
			wad.AddLump(Upper(std::string("ds") + S_sfx[id].name), SquareEffect(5525, 25));
		}
		wad.AddLump("D_E1M1", Score(42));
		// The conversion writes into a buffer of the largest size, which is then cut to the length
		// it reports, so the lump holds no trailing zeros.
		std::vector<uint8_t> midi(MIDI_CONVERSION_SIZE);
		int32_t length = 0;
		const std::vector<uint8_t> score = Score(42);
		Mus2Midi(score.data(), int(score.size()), midi.data(), int(midi.size()), &length);
		midi.resize(size_t(length));
		wad.AddLump("D_E1M2", midi);  // the same song stored as MIDI already
		// a note held for the longest delay a score can give: weeks
		wad.AddLump("D_E1M3", Mus({0x40, 0x00, 0x00, 0x90, 0xC5, 0x7F, 0xFF, 0xFF, 0xFF, 0x7F, 0x00, 0x45, 0x60}));
		harness.WriteBaseFile("O.WAD", wad.Bytes());
		const char* names[] = {"O.WAD", nullptr};
		W_InitMultipleFiles(names);
		g->gameState = GS_LEVEL;
		I_SetSfxVolume(15);
		I_SetMusicVolume(15);
	}
	~ClassicOutputTest() override {
		// The player count is global and one test raises it to 2, so it is put back here even when
		// that test fails early.
		harness.CloseSound();
		I_ShutdownSound();
		PLAYERCOUNT = 1;
	}
	void WriteMusicSetup() {
		// Call this before OpenSound, which starts the music renderer and needs the configuration
		// by then. Program 0 is mapped to a sine patch, so a note has one clear frequency to
		// measure.
		harness.WriteBaseFile("classicmusic/instruments/SINE.PAT",
		                      ReadFile(std::string(kuTestSourceDir()) +
		                               "/classic/midi/tests/MidiData/base/classicmusic/instruments/SINE.PAT"));
		const std::string config = "bank 0\n0 sine\n";
		harness.WriteBaseFile("classicmusic/gravis.cfg", std::vector<uint8_t>(config.begin(), config.end()));
	}
	std::string Wave(const char* name) const { return harness.SaveFolder() + "/" + name + ".wav"; }
	static void Wait(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
	static int BufferSize(uint32_t buffer) {
		// A failed query leaves the value alone, so -1 marks a buffer that does not exist.
		ALint size = -1;
		alGetBufferi(buffer, AL_SIZE, &size);
		return size;
	}

	kuClassicHarness harness;
	kuTestInstance instance;
};

TEST_F(ClassicOutputTest, SamplesReachTheirBuffersOnceBothStartUpsRanInEitherOrder) {
	I_InitSound();  // before the hardware: the samples wait
	EXPECT_TRUE(I_SoundOutputState().soundInitialized);
	EXPECT_EQ(I_SoundOutputState().sfxBuffer[1], 0u) << "no buffers yet, so nothing was uploaded";
	ASSERT_TRUE(harness.OpenSound(Wave("order")));
	soundOutputState_t s = I_SoundOutputState();
	ASSERT_TRUE(s.hardwareInitialized);
	// The effects are 8-bit mono, one byte a sample, so a buffer's size in bytes equals the lump's
	// sample count.
	EXPECT_EQ(BufferSize(s.sfxBuffer[sfx_pistol]), 11050);
	EXPECT_EQ(BufferSize(s.sfxBuffer[sfx_telept]), 5525);
	EXPECT_EQ(BufferSize(s.sfxBuffer[2]), 11050) << "a missing effect gets the pistol's samples";
	EXPECT_EQ(BufferSize(s.sfxBuffer[sfx_chgun]), 11050) << "the linked row shares the pistol's";

	I_ShutdownSound();
	I_InitSound();  // the hardware already up: uploaded at once
	s = I_SoundOutputState();
	EXPECT_EQ(BufferSize(s.sfxBuffer[sfx_telept]), 5525);
	for (int i = 0; i < NUM_SOUNDBUFFERS; i++) {
		EXPECT_NE(s.voiceSource[i], 0u) << "64 voices";
	}
	EXPECT_FALSE(s.musicInitialized) << "no renderer configuration: music stays off";
	// With music off, starting a song and submitting must both be harmless and leave no rendered
	// buffer behind.
	I_PlaySong("e1m1", 1);
	I_SubmitSound();
	EXPECT_FALSE(I_SoundOutputState().musicReady);
	EXPECT_EQ(I_SoundOutputState().musicBuffer, nullptr);
}

TEST_F(ClassicOutputTest, EffectsPlayAtTheirRateAndPitch) {
	// Pitch 143 gives a factor of 15 / 95 + 1 = 1.158 and so 255.9 Hz, pitch 113 gives 0.842 and
	// 186.1 Hz, and 128 leaves 221 Hz. Each pitch gets its own file and a full start and shutdown.
	for (int pitch : {128, 143, 113}) {
		SCOPED_TRACE(pitch);
		const std::string file = Wave(("pitch" + std::to_string(pitch)).c_str());
		ASSERT_TRUE(harness.OpenSound(file));
		I_InitSound();
		EXPECT_EQ(I_StartSound2(sfx_pistol, 0, nullptr, nullptr, pitch), sfx_pistol);
		EXPECT_TRUE(I_SoundIsPlaying(sfx_pistol));
		Wait(400);
		harness.CloseSound();
		I_ShutdownSound();
		const recording_t r = ReadWave(file);
		ASSERT_GT(r.rate, 0);
		ASSERT_GT(r.samples.size(), size_t(r.rate / 10));
		const double expected = 11050.0 / 50 * ((pitch - 128) / 95.0 + 1);
		EXPECT_NEAR(Frequency(r.samples, r.rate), expected, expected * 0.02)
		    << "8-bit mono at 11050 Hz, the pitch factor (pitch - 128) / 95 + 1";
	}
}

TEST_F(ClassicOutputTest, VoicesPerPlayerAndMergedRequests) {
	ASSERT_TRUE(harness.OpenSound(Wave("voices")));
	I_InitSound();
	mobj_t saw = {};
	I_StartSound2(sfx_sawidl, 0, &saw, nullptr, 128);
	I_StartSound2(sfx_sawidl, 1, nullptr, nullptr, 128);
	I_StartSound2(sfx_sawidl, 0, &saw, nullptr, 128);
	soundOutputState_t s = I_SoundOutputState();
	// Three starts leave two voices: player 0's second start replaces the first, while player 1's
	// voice is independent.
	int mine = 0, theirs = 0;
	for (int i = 0; i < NUM_SOUNDBUFFERS; i++) {
		if (s.voiceActive[i] && s.voiceSound[i] == sfx_sawidl) {
			(s.voicePlayer[i] == 0 ? mine : theirs)++;
		}
	}
	EXPECT_EQ(mine, 1) << "a player's chainsaw never overlaps itself";
	EXPECT_EQ(theirs, 1) << "another player's keeps playing";

	// a removed origin: its voice stays where it last stood
	mobj_t* body = new mobj_t();
	body->x = 64 * FRACUNIT;
	I_StartSound2(sfx_telept, 0, body, nullptr, 128);
	I_DetachOrigin(body);
	// The address is kept as a number, because the pointer itself must not be used once the body
	// is deleted.
	const uintptr_t removed = reinterpret_cast<uintptr_t>(body);
	delete body;
	I_SubmitSound();  // reads every playing voice's place
	s = I_SoundOutputState();
	for (int i = 0; i < NUM_SOUNDBUFFERS; i++) {
		EXPECT_NE(reinterpret_cast<uintptr_t>(s.voiceOrigin[i]), removed);
	}

	// two local players firing in one frame: one voice, the louder request's
	I_StopSound(sfx_pistol, -1);
	PLAYERCOUNT = 2;
	I_StartSound(sfx_pistol, nullptr, nullptr, 5, 128, 64);
	I_StartSound(sfx_pistol, nullptr, nullptr, 9, 140, 64);
	I_StartSound(sfx_pistol, nullptr, nullptr, 9, 100, 64);
	// The requests become voices here. With two players, the three requests for one effect are
	// merged into a single voice.
	I_ProcessSoundEvents();
	int pistols = 0;
	s = I_SoundOutputState();
	for (int i = 0; i < NUM_SOUNDBUFFERS; i++) {
		pistols += s.voiceActive[i] && s.voiceSound[i] == sfx_pistol;
	}
	EXPECT_EQ(pistols, 1);
}

TEST_F(ClassicOutputTest, SongsRenderWholeAndLoopOnTheMusicSource) {
	WriteMusicSetup();
	const std::string file = Wave("music");
	ASSERT_TRUE(harness.OpenSound(file));
	ASSERT_TRUE(I_SoundOutputState().musicInitialized) << harness.Prints();
	I_PlaySong("e1m1", 0);
	soundOutputState_t s = I_SoundOutputState();
	ASSERT_TRUE(s.musicReady);
	EXPECT_TRUE(s.waitingForMusic) << "handed to OpenAL at the next submit";
	ASSERT_NE(s.musicBuffer, nullptr);
	// Copied before the next submit, so the comparison below does not depend on how long the layer
	// keeps its buffer.
	const std::vector<uint8_t> rendered(s.musicBuffer, s.musicBuffer + s.musicBytes);

	// the same song rendered directly
	std::vector<uint8_t> midi(MIDI_CONVERSION_SIZE);
	int32_t length = 0;
	const std::vector<uint8_t> score = Score(42);
	ASSERT_TRUE(Mus2Midi(score.data(), int(score.size()), midi.data(), int(midi.size()), &length));
	_MidiSong* song = Midisynth_LoadSongMem(midi.data(), uint64_t(length));
	ASSERT_NE(song, nullptr);
	// The song's length counts stereo frames of two 8-bit samples, hence the factor 2. The loop
	// asks for one second at a time until the renderer returns 14 or the vector is full; take
	// keeps the last block from running past the end.
	std::vector<uint8_t> direct(size_t(song->length) * 2);
	std::vector<uint8_t> block(4 * MUSIC_SAMPLE_RATE * 2);
	size_t at = 0;
	Midisynth_Start(song);
	for (int result = 0; result != 14 && at < direct.size();) {
		int32_t out = 0;
		result = Midisynth_PlaySome(block.data(), MUSIC_SAMPLE_RATE, &out);
		const size_t take = std::min(size_t(out), direct.size() - at);
		memcpy(direct.data() + at, block.data(), take);
		at += take;
	}
	Midisynth_Stop();
	Midisynth_FreeSong(song);
	direct.resize(at);
	EXPECT_EQ(rendered, direct) << "8-bit stereo at 22050 Hz, the renderer's own bytes";
	std::vector<float> left;
	// Left and right bytes alternate, so a step of 2 picks out the left channel. Note 69 is A4,
	// 440 Hz.
	for (size_t i = 0; i < rendered.size(); i += 2) {
		left.push_back((float(rendered[i]) - 128.0f) / 128.0f);
	}
	EXPECT_NEAR(Frequency(left, MUSIC_SAMPLE_RATE), 440.0, 9.0);

	I_SubmitSound();
	EXPECT_FALSE(I_SoundOutputState().waitingForMusic);
	ALint looping = 0, state = 0;
	alGetSourcei(s.musicSource, AL_LOOPING, &looping);
	EXPECT_EQ(looping, AL_TRUE) << "playback always loops";
	const double songSeconds = double(rendered.size()) / 2 / MUSIC_SAMPLE_RATE;
	// Three lengths of real time have to pass, since a source that did not loop would have stopped
	// after the first.
	Wait(int(songSeconds * 1000 * 3));
	alGetSourcei(s.musicSource, AL_SOURCE_STATE, &state);
	EXPECT_EQ(state, AL_PLAYING) << "still playing after three lengths of the song";
	harness.CloseSound();

	const recording_t r = ReadWave(file);
	ASSERT_GT(r.rate, 0);
	const size_t songFrames = size_t(songSeconds * r.rate);
	ASSERT_GT(r.samples.size(), 2 * songFrames);
	EXPECT_NEAR(Frequency(std::vector<float>(r.samples.begin(), r.samples.begin() + songFrames), r.rate), 440.0, 9.0);
	// The window runs from 1.1 to 1.5 song lengths, inside the second pass and clear of the seam.
	// For a song of 10000 frames that is 11000 to 15000.
	EXPECT_GT(Loudness(r.samples, songFrames + songFrames / 10, 2 * songFrames - songFrames / 2), 0.01)
	    << "the song plays again after its end";
}

TEST_F(ClassicOutputTest, ASongTheDataFilesLackStaysSilentWithOneWarning) {
	WriteMusicSetup();
	ASSERT_TRUE(harness.OpenSound(Wave("nosong")));
	ASSERT_TRUE(I_SoundOutputState().musicInitialized);
	testCommon.warnings.clear();
	// The second request shows that the warning is not repeated. A missing song still counts as
	// ready, only with a null buffer, and the submit after it has to cope with that.
	I_PlaySong("e4m9", 1);
	I_PlaySong("e4m9", 1);
	EXPECT_TRUE(I_SoundOutputState().musicReady);
	EXPECT_EQ(I_SoundOutputState().musicBuffer, nullptr);
	EXPECT_EQ(testCommon.warnings, std::vector<std::string>{"VORK Classic: music d_e4m9 is missing; it stays silent"});
	I_SubmitSound();
	I_PlaySong("e1m1", 1);
	EXPECT_NE(I_SoundOutputState().musicBuffer, nullptr) << "the songs that are there still play";
}

TEST_F(ClassicOutputTest, SongsStoredAsMidiAndScoresLongerThanTheBuffer) {
	WriteMusicSetup();
	ASSERT_TRUE(harness.OpenSound(Wave("formats")));
	ASSERT_TRUE(I_SoundOutputState().musicInitialized);
	auto song = [] {
		const soundOutputState_t s = I_SoundOutputState();
		return std::vector<uint8_t>(s.musicBuffer, s.musicBuffer + s.musicBytes);
	};
	I_PlaySong("e1m1", 0);
	const std::vector<uint8_t> first = song();
	ASSERT_FALSE(first.empty());
	I_PlaySong("e1m2", 0);
	EXPECT_EQ(song(), first) << "a song stored as MIDI already renders as it is";
	I_PlaySong("e1m3", 0);
	// Twenty minutes of 8-bit stereo at 22050 Hz are 20 * 60 * 22050 * 2 = 52920000 bytes, far
	// less than the held note would need.
	EXPECT_EQ(I_SoundOutputState().musicBytes, 20 * 60 * MUSIC_SAMPLE_RATE * 2)
	    << "rendering stops at its buffer's end, twenty minutes at most";
}

TEST_F(ClassicOutputTest, ChangingTheSongWhilePausedStartsItAtTheNextSubmit) {
	WriteMusicSetup();
	ASSERT_TRUE(harness.OpenSound(Wave("paused")));
	ASSERT_TRUE(I_SoundOutputState().musicInitialized);
	I_PlaySong("e1m1", 1);
	I_SubmitSound();
	I_PauseSong(0);
	const uint32_t source = I_SoundOutputState().musicSource;
	ALint state = 0;
	alGetSourcei(source, AL_SOURCE_STATE, &state);
	EXPECT_EQ(state, AL_PAUSED);
	// The source is still paused at this point. The new song only waits, and the submit that hands
	// it over must also set the source playing again.
	I_PlaySong("e1m1", 1);
	EXPECT_TRUE(I_SoundOutputState().waitingForMusic);
	I_SubmitSound();
	alGetSourcei(source, AL_SOURCE_STATE, &state);
	EXPECT_EQ(state, AL_PLAYING);
	EXPECT_EQ(g->musicLooping, 1);
}

/*
===============================================================================
    Music with the shipped instrument patches
===============================================================================
*/

// Strength of one frequency in the samples (Goertzel), relative to the samples' loudness.
double Strength(const std::vector<float>& s, size_t from, size_t to, double frequency, int rate) {
	const double w = 2 * M_PI * frequency / rate;
	double s1 = 0, s2 = 0;
	for (size_t i = from; i < to; i++) {
		const double s0 = s[i] + 2 * std::cos(w) * s1 - s2;
		s2 = s1;
		s1 = s0;
	}
	// Power is the squared size of the correlation with that frequency. Dividing its root by the
	// sample count and the loudness removes length and volume: a pure tone at the frequency gives
	// about 0.71, an unrelated one nearly 0. The caller keeps `to` within the samples, as the loop
	// above does not clamp it.
	const double power = s1 * s1 + s2 * s2 - 2 * std::cos(w) * s1 * s2;
	const double loudness = Loudness(s, from, to);
	return loudness > 0 ? std::sqrt(power) / double(to - from) / loudness : 0;
}

// A score of two notes held together for two seconds on the piano: A4 (440 Hz) and E5 (659 Hz).
std::vector<uint8_t> TwoNotes() {
	// 0x10 lacks the top bit, so the second note starts at the same tick. The delay 0x82 0x18 is 2
	// * 128 + 24 = 280 ticks, two seconds at 140 a second.
	return Mus({0x40, 0x00, 0x00,                      // program 0
	            0x10, 0xC5, 0x7F, 0x90, 0xCC, 0x7F,    // notes 69 and 76, then a delay
	            0x82, 0x18,                            // 280 ticks
	            0x00, 0x45, 0x80, 0x4C, 0x00, 0x60});  // both released, end
}

// Unlike ClassicOutputTest, this fixture creates no test instance. The harness switches to the
// classic game, which loads the WAD written here, and the two songs use different notes so that a
// recording shows which one played.
class ShippedMusicTest : public testing::Test {
protected:
	ShippedMusicTest() {
		kuWadWriter wad = kuWadWriter::GameData();
		wad.AddLump("D_E1M1", TwoNotes());
		// the title's song: one note, C4 (262 Hz)
		wad.AddLump("D_INTRO", Mus({0x40, 0x00, 0x00, 0x90, 0xBC, 0x7F, 0x82, 0x18, 0x80, 0x3C, 0x00, 0x60}));
		harness.WriteBaseFile("wads/VORK.WAD", wad.Bytes());
	}
	// The configuration and patches the build put into the project's game folder, made the harness's.
	bool ShipMusic() {
		// An empty configuration means that the build made no music, and the calling test then
		// fails with a hint. The configuration is written before the link is made, since symlink
		// needs the classicmusic folder to exist.
		const std::vector<uint8_t> config = ReadFile(std::string(kuTestSourceDir()) + "/base/classicmusic/gravis.cfg");
		if (config.empty()) {
			return false;
		}
		harness.WriteBaseFile("classicmusic/gravis.cfg", config);
		const std::string instruments = harness.BaseFolder() + "/base/classicmusic/instruments";
		return symlink((std::string(kuTestSourceDir()) + "/base/classicmusic/instruments").c_str(),
		               instruments.c_str()) == 0;
	}
	// Starts a new game of the first episode and records its music for about two seconds.
	recording_t PlayANewGame(const std::string& wave) {
		EXPECT_TRUE(harness.OpenSound(wave));
		harness.SwitchTo(CLASSIC_GAME_1);
		harness.Frames(3);
		Globals* block = VorkLib::GetGlobalData(0);
		EXPECT_NE(block, nullptr) << harness.Prints();
		if (block) {
			// The new game has to be requested with player 0 selected, and the selection is undone
			// afterwards. The request is deferred: the level only starts during the frames that
			// follow, so its state is checked after them.
			VorkLib::SetPlayer(0);
			G_DeferedInitNew(2, 1, 1);
			block->menuActive = 0;
			VorkLib::SetPlayer(-1);
		}
		// The device records in real time, so the frames are spaced out. 70 frames with 28 ms
		// sleeps take at least 1.96 seconds.
		for (int f = 0; f < 70; f++) {
			harness.Frame();
			std::this_thread::sleep_for(std::chrono::milliseconds(1000 / 35));
		}
		EXPECT_TRUE(block && block->gameState == GS_LEVEL);
		harness.SwitchTo(MAIN_GAME);
		harness.Frame();
		harness.CloseSound();
		return ReadWave(wave);
	}
	static int Count(const std::string& text, const std::string& what) {
		int n = 0;
		for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) {
			n++;
		}
		return n;
	}

	kuClassicHarness harness;
};

TEST_F(ShippedMusicTest, ANewGamePlaysItsSongWithTheShippedPatches) {
	ASSERT_TRUE(ShipMusic()) << "base/classicmusic/ is written by the build from freepats (setup.sh installs it)";
	const recording_t r = PlayANewGame(harness.SaveFolder() + "/song.wav");
	ASSERT_GT(r.rate, 0);
	EXPECT_EQ(harness.Prints().find("Classic music is off"), std::string::npos) << harness.Prints();
	// the half second where the song's two notes are strongest (on a loaded machine the song starts later in the
	// recording): both notes sound there, a note between them does not
	const size_t half = size_t(r.rate) / 2;
	ASSERT_GE(r.samples.size(), half);
	size_t from = 0;
	double strongest = -1;
	// A half-second window moves in steps of a twentieth of a second. Strength is relative to
	// loudness, so near silence could score high by chance; windows at or below 0.001 are passed
	// over.
	for (size_t at = 0; at + half <= r.samples.size(); at += size_t(r.rate) / 20) {
		const double both =
		    Strength(r.samples, at, at + half, 440.0, r.rate) + Strength(r.samples, at, at + half, 659.3, r.rate);
		if (Loudness(r.samples, at, at + half) > 0.001 && both > strongest) {
			strongest = both;
			from = at;
		}
	}
	const size_t to = from + half;
	EXPECT_GT(Loudness(r.samples, from, to), 0.001) << "music, not silence";
	const double a = Strength(r.samples, from, to, 440.0, r.rate);
	const double e = Strength(r.samples, from, to, 659.3, r.rate);
	// 554.4 Hz lies between the two notes and 261.6 Hz is the title's note. Both should be nearly
	// absent, and the factor of 4 leaves room for overtones and noise.
	const double between = Strength(r.samples, from, to, 554.4, r.rate);
	const double title = Strength(r.samples, from, to, 261.6, r.rate);
	EXPECT_GT(a, 4 * between) << a << " " << between;
	EXPECT_GT(e, 4 * between) << e << " " << between;
	EXPECT_GT(a, 4 * title) << "the level's song, not the title's: " << a << " " << title;
}

TEST_F(ShippedMusicTest, AMissingConfigurationOrPatchTurnsMusicOffWithOneWarningNamingIt) {
	struct {
		const char* config;  // null: none
		const char* warning;
	} cases[] = {
	    {nullptr, "Classic music is off: classicmusic/gravis.cfg is missing"},
	    {"bank 0\n0 nothere\n", "Classic music is off: classicmusic/instruments/NOTHERE.PAT is missing"},
	};
	// The order matters: the first case needs a folder without a configuration, and the second
	// writes one that stays. OpenSound starts the renderer anew in each pass, and any other
	// warning fails the comparison too.
	for (const auto& c : cases) {
		SCOPED_TRACE(c.warning);
		if (c.config) {
			const std::string config = c.config;
			harness.WriteBaseFile("classicmusic/gravis.cfg", std::vector<uint8_t>(config.begin(), config.end()));
		}
		testCommon.warnings.clear();
		ASSERT_TRUE(harness.OpenSound(harness.SaveFolder() + "/off.wav"));
		EXPECT_FALSE(I_SoundOutputState().musicInitialized);
		harness.CloseSound();
		int warnings = 0;
		for (const std::string& w : testCommon.warnings) {
			warnings += Count(w, "Classic music is off");
			EXPECT_EQ(w, c.warning);
		}
		EXPECT_EQ(warnings, 1);
	}
}

}  // namespace
