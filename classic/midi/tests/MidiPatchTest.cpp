// Instrument patches: finding the file, the header checks, every sample
// conversion, stripping, envelope and LFO rates, pre-resampling, the banks'
// loading of what songs need, and faults in the files.

#include <gtest/gtest.h>

#include <cmath>

#include "classic/midi/tests/MidiTestSupport.h"

using namespace midi;

namespace {

// Loads instrument patches and checks what the loader makes of them. SetUp copies the test data to
// a scratch folder, so a test can add patches and configuration files, and clears the messages
// once the renderer has started, so a test sees just those of its own loads. Tests call
// load_instrument through Load, which keeps the result for TearDown to free, or they mark slots in
// the banks and let load_missing_instruments fill them; those instruments stay with the banks.
class MidiPatch : public testing::Test {
protected:
	void SetUp() override {
		miditest::ResetRenderer();
		folder = miditest::Temp("midipatch");
		ASSERT_EQ(system(("rm -rf '" + folder + "' && mkdir -p '" + folder + "' && cp -r '" + miditest::DataFolder() +
		                  "/base' '" + folder + "/'")
		                     .c_str()),
		          0);
		miditest::UseFolder(folder);
		ASSERT_EQ(Midisynth_Init(22050, 0x8010, 2, 1000, "classicmusic/gravis.cfg"), 0);
		miditest::messages.clear();
	}
	void TearDown() override {
		// Freed before the renderer is reset. Instruments held by the banks are not in this list.
		for (Instrument* ip : loaded) {
			free_instrument(ip);
		}
		miditest::ResetRenderer();
		EXPECT_EQ(system(("rm -rf '" + folder + "'").c_str()), 0);
	}
	// -1 means not given: the pan then comes from the patch, the volume from the data's peak, and
	// the loader decides about the envelope by its own rules. For the strip options 0 keeps and 1
	// removes.
	Instrument* Load(const char* name, int pan = -1, int amp = -1, int note = -1, int strip_loop = -1,
	                 int strip_env = -1, int strip_tail = -1) {
		Instrument* ip = load_instrument(name, pan, amp, note, strip_loop, strip_env, strip_tail);
		if (ip) {
			loaded.push_back(ip);
		}
		return ip;
	}
	std::string folder;
	std::vector<Instrument*> loaded;
};

TEST_F(MidiPatch, NameIsTriedUpperCaseThenAsGiven) {
	ASSERT_NE(Load("sine"), nullptr);
	EXPECT_STREQ(current_filename, "classicmusic/instruments/SINE.PAT");
	ASSERT_EQ(system(("cp '" + folder + "/base/classicmusic/instruments/SINE.PAT' '" + folder +
	                  "/base/classicmusic/instruments/MiXed.pat'")
	                     .c_str()),
	          0);
	miditest::messages.clear();
	ASSERT_NE(Load("MiXed"), nullptr);
	EXPECT_TRUE(miditest::HasMessage("Trying to open classicmusic/instruments/MIXED.PAT"));
	// the file system finds loose files without regard to case, so the upper-case try already opens it
	EXPECT_STREQ(current_filename, "classicmusic/instruments/MIXED.PAT");
	EXPECT_EQ(Load("missing"), nullptr);
	EXPECT_TRUE(miditest::HasMessage("Instrument `missing' can't be found."));
	EXPECT_EQ(Load(nullptr), nullptr);
	EXPECT_EQ(Load(std::string(1100, 'a').c_str()), nullptr) << "a path too long is not tried";
}

TEST_F(MidiPatch, HeaderChecks) {
	const struct {
		const char* name;
		const char* message;
	} refused[] = {
	    {"notpatch", "notpatch: not an instrument"},
	    {"twoinst", "Can't handle patches with 2 instruments"},
	    {"twolayer", "Can't handle instruments with 2 layers"},
	    {"short", "Error reading sample 0"},
	};
	for (const auto& c : refused) {
		miditest::messages.clear();
		EXPECT_EQ(Load(c.name), nullptr) << c.name;
		EXPECT_TRUE(miditest::HasMessage(c.message)) << c.name;
	}
	Instrument* old = Load("words16u");
	ASSERT_NE(old, nullptr) << "the older magic loads too";
	EXPECT_EQ(old->num_samples, 1);
	Instrument* empty = Load("empty");
	ASSERT_NE(empty, nullptr);
	// Having no samples is not an error: the instrument loads and is silent when played.
	EXPECT_EQ(empty->num_samples, 0);
}

TEST_F(MidiPatch, SampleDataBecomesSigned16Bit) {
	const struct {
		const char* name;
		std::vector<int16_t> first;
		int values;
		int pan;
	} cases[] = {
	    {"bytes8s", {0, 256, 0x7F00, -32768, -256}, 100, 124},
	    {"square8u", {0, 0x7F00, -32768}, 1000, 4},
	    {"words16u", {-32768, 0, 32767, -16384}, 4, 60},
	};
	// An 8-bit value becomes the high byte: a signed 1 gives 256 and a signed 0x80 gives -32768.
	// Unsigned data is centred on 0 as well, so an unsigned byte of 255 gives 0x7F00 and an
	// unsigned 16-bit 0 gives -32768. The pans fit balance x 8 + 4: 15 gives 124, 0 gives 4 and 7
	// gives 60.
	for (const auto& c : cases) {
		Instrument* ip = Load(c.name, -1, -1, -1, 0, 0, 0);
		ASSERT_NE(ip, nullptr) << c.name;
		const Sample& s = ip->sample_array[0];
		EXPECT_EQ(s.data_length, c.values << 12) << c.name;
		for (size_t i = 0; i < c.first.size(); i++) {
			EXPECT_EQ(s.data[i], c.first[i]) << c.name << " value " << i;
		}
		EXPECT_EQ(s.pan, c.pan) << c.name;
		EXPECT_FALSE(s.modes & MODE_REVERSE);
	}
	Instrument* panned = Load("bytes8s", 200);
	ASSERT_NE(panned, nullptr);
	// Held to seven bits: 200 becomes 72.
	EXPECT_EQ(panned->sample_array[0].pan, 200 & 127);
}

TEST_F(MidiPatch, LoopedSampleGainsSustainAndReversedOneIsTurned) {
	Instrument* square = Load("square8u", -1, -1, -1, 0, 0, 0);
	ASSERT_NE(square, nullptr);
	EXPECT_TRUE(square->sample_array[0].modes & MODE_SUSTAIN);
	EXPECT_EQ(square->sample_array[0].loop_end, 1000 << 12);

	Instrument* rev = Load("reversed", -1, -1, -1, 0, 0, 0);
	ASSERT_NE(rev, nullptr);
	const Sample& s = rev->sample_array[0];
	EXPECT_TRUE(miditest::HasMessage("1:Reverse loop in reversed"));
	EXPECT_EQ(s.modes & (MODE_REVERSE | MODE_LOOP), MODE_LOOP);
	for (int i = 0; i < 100; i++) {
		ASSERT_EQ(s.data[i], i * 100) << i;
	}
	// Turning 100 values moves a point p to 100 - p and swaps the loop's ends, so a loop from 10
	// to 30 comes out as 70 to 90.
	EXPECT_EQ(s.loop_start, 70 << 12);
	EXPECT_EQ(s.loop_end, 90 << 12);
}

TEST_F(MidiPatch, StrippingRules) {
	const struct {
		const char* name;
		int strip_loop, strip_env;
		int kept, cleared;
		const char* message;
	} cases[] = {
	    {"sine", 1, 0, MODE_ENVELOPE, MODE_LOOP | MODE_SUSTAIN, " - Removing loop and/or sustain"},
	    {"sine", 0, 1, MODE_LOOP | MODE_SUSTAIN, MODE_ENVELOPE, " - Removing envelope"},
	    {"sine", 0, -1, MODE_LOOP | MODE_SUSTAIN | MODE_ENVELOPE, 0, nullptr},
	    {"plain", 0, -1, MODE_LOOP, MODE_ENVELOPE, " - Weirdness, removing envelope"},
	    {"bytes8s", 0, -1, 0, MODE_SUSTAIN | MODE_ENVELOPE, " - No loop, removing sustain and envelope"},
	};
	// kept lists the mode bits that must survive together, cleared those that must be gone. The
	// three sine rows differ in their options alone. With -1 the loader drops the envelope of
	// plain but leaves its loop, and without a loop neither sustain nor envelope survives.
	for (const auto& c : cases) {
		miditest::messages.clear();
		Instrument* ip = Load(c.name, -1, -1, -1, c.strip_loop, c.strip_env, 0);
		ASSERT_NE(ip, nullptr);
		const int modes = ip->sample_array[0].modes;
		EXPECT_EQ(modes & c.kept, c.kept) << c.name << " " << c.strip_loop << c.strip_env;
		EXPECT_EQ(modes & c.cleared, 0) << c.name << " " << c.strip_loop << c.strip_env;
		if (c.message) {
			EXPECT_TRUE(miditest::HasMessage(c.message)) << c.message;
		}
	}
	Instrument* tail = Load("pingpong", -1, -1, -1, 0, 0, 1);
	ASSERT_NE(tail, nullptr);
	EXPECT_EQ(tail->sample_array[0].data_length, 60 << 12) << "the tail after the loop is cut";
}

TEST_F(MidiPatch, EnvelopeTremoloVibratoAndVolume) {
	Instrument* sine = Load("sine", -1, -1, -1, 0, 0, 0);
	ASSERT_NE(sine, nullptr);
	const Sample& s = sine->sample_array[0];
	// rate 0x3F: 63 shifted by 9; 0x94: 20 shifted by 3; 44100 / 22050 = 2; 22 frames an update
	EXPECT_EQ(s.env_rates[0], ((63 << 9) * 2) * 22 << 10);
	// The top two bits of a rate byte pick the shift: 00 is 9, 01 is 6, 10 is 3 and 11 is 0; the
	// low six are the value. 0x94 is 10 and 20, so 160 x 2 x 22 = 7040, then raised by 10 more
	// fraction bits.
	EXPECT_EQ(s.env_rates[3], ((20 << 3) * 2) * 22 << 10);
	EXPECT_EQ(s.env_offsets[0], 250 << 22);
	EXPECT_EQ(s.env_offsets[5], 0);
	// Without an amp the loudest value, near 16000 here, sets the volume, so quiet patches are
	// raised. The amp of 150 below gives 1.5 instead.
	EXPECT_NEAR(s.volume, 32768.0 / 16000.0, 0.01);
	EXPECT_EQ(s.trem_phase_step, 0);
	EXPECT_EQ(s.vib_ratio, 0);

	Instrument* rates = Load("rates", -1, -1, -1, 0, 0, 0);
	ASSERT_NE(rates, nullptr);
	const int32_t* r = rates->sample_array[0].env_rates;
	EXPECT_EQ(r[0], (63 * 2) * 22 << 10) << "0xFF: 63 unshifted";
	EXPECT_EQ(r[1], ((20 << 3) * 2) * 22 << 10);
	EXPECT_EQ(r[2], ((20 << 6) * 2) * 22 << 10);
	EXPECT_EQ(r[3], ((63 << 9) * 2) * 22 << 10) << "0x3F: 63 shifted by 9";

	Instrument* vib = Load("vibrato", -1, -1, -1, 0, 0, 0);
	ASSERT_NE(vib, nullptr);
	// 837900 / 8192 truncates to 102 frames for each of the 64 vibrato steps.
	EXPECT_EQ(vib->sample_array[0].vib_ratio, 22050 * 38 / (128 * 64));
	EXPECT_EQ(vib->sample_array[0].vib_depth, 64);
	EXPECT_EQ(vib->sample_array[0].vib_sweep_step, 0);

	Instrument* trem = Load("tremolo", -1, -1, -1, 0, 0, 0);
	ASSERT_NE(trem, nullptr);
	EXPECT_EQ(trem->sample_array[0].trem_phase_step, 100 * 22 * 32768 / (38 * 22050));
	EXPECT_EQ(trem->sample_array[0].trem_depth, 200);
	EXPECT_EQ(trem->sample_array[0].trem_sweep_step, 0);

	Instrument* amp = Load("sine", -1, 150);
	ASSERT_NE(amp, nullptr);
	EXPECT_FLOAT_EQ(amp->sample_array[0].volume, 1.5f);
}

TEST_F(MidiPatch, LoopPointsAreClampedIntoTheData) {
	Instrument* ip = Load("badloop", -1, -1, -1, 0, 0, 0);
	ASSERT_NE(ip, nullptr);
	const Sample& s = ip->sample_array[0];
	EXPECT_EQ(s.data_length, 8 << 12);
	// With the next line this keeps start <= end <= length, so a loop can't lead a reader out of
	// the data.
	EXPECT_LE(s.loop_end, s.data_length);
	EXPECT_LE(s.loop_start, s.loop_end);
	// The start keeps its fraction in 16ths: 15 << 8 is 3840 of 4096, so the loop starts at 2 and
	// 15/16.
	EXPECT_EQ(s.loop_start, (2 << 12) + (15 << 8));
}

TEST_F(MidiPatch, FixedNoteSampleIsResampledAtLoadToItsPitch) {
	// a 441 Hz burst recorded at 44100 Hz, played as note 69 at 22050 Hz
	Instrument* ip = Load("drum", -1, -1, 69, 1, 1, 0);
	ASSERT_NE(ip, nullptr);
	const Sample& s = ip->sample_array[0];
	// 0 marks a sample converted at load, which then plays value by value.
	EXPECT_EQ(s.sample_rate, 0);
	const int n = s.data_length >> 12;
	// Lowering 441 Hz to 440 stretches the 4410 values to about 4420, hence the margin.
	EXPECT_NEAR(n, 8820 / 2, 15) << "about half as long";
	std::vector<double> wave(s.data, s.data + n);
	EXPECT_NEAR(miditest::Pitch(wave, 0, n, 22050), 440.0, 1.0);
	EXPECT_TRUE(miditest::HasMessage(" * pre-resampling for note 69 (A5)"));
}

TEST_F(MidiPatch, SongNeedsAreLoadedFromTheirBankOrBankZero) {
	ASSERT_EQ(
	    system(("printf 'bank 5\\n3 tremolo\\ndrumset 0\\n40 missing\\n' > '" + folder + "/base/classicmusic/more.cfg'")
	               .c_str()),
	    0);
	// Read before the marks are set, because bank 5 has to exist for them. Slot 40 of the drum set
	// names a missing patch too, but it is not marked and so not counted.
	ASSERT_EQ(read_config_file("classicmusic/more.cfg"), 0);
	tonebank[5]->tone[1].instrument = LOAD_MARK;  // no name in bank 5
	tonebank[5]->tone[3].instrument = LOAD_MARK;
	tonebank[0]->tone[10].instrument = LOAD_MARK;  // names a missing patch
	tonebank[0]->tone[20].instrument = LOAD_MARK;  // no name at all
	drumset[0]->tone[35].instrument = LOAD_MARK;
	drumset[0]->tone[37].instrument = LOAD_MARK;
	// The three are program 1 of bank 5, which counts although bank 0 supplies it, and programs 10
	// and 20 of bank 0.
	EXPECT_EQ(load_missing_instruments(), 3);
	// Bank 5's slot is emptied and the need passes to slot 1 of bank 0, which nothing here marked.
	// For this to work, bank 0 has to be filled after bank 5.
	EXPECT_EQ(tonebank[5]->tone[1].instrument, nullptr);
	EXPECT_TRUE(miditest::HasMessage("1:No instrument mapped to tone bank 5, program 1"));
	ASSERT_NE(tonebank[0]->tone[1].instrument, nullptr) << "bank 0 supplies it";
	ASSERT_NE(tonebank[5]->tone[3].instrument, nullptr);
	EXPECT_EQ(tonebank[0]->tone[10].instrument, nullptr);
	EXPECT_TRUE(miditest::HasMessage("Couldn't load instrument missing (tone bank 0, program 10)"));
	EXPECT_TRUE(
	    miditest::HasMessage("No instrument mapped to tone bank 0, program 20 - this instrument will not be heard"));

	// drum slots without options: loop and envelope stripped, the slot number as fixed note
	const Sample& kick = drumset[0]->tone[35].instrument->sample_array[0];
	EXPECT_EQ(kick.fixed_note, 35);
	EXPECT_EQ(kick.sample_rate, 0);
	EXPECT_EQ(kick.modes & (MODE_LOOP | MODE_ENVELOPE), 0);
	// keep=loop keep=env: still looped, so not resampled
	const Sample& kept = drumset[0]->tone[37].instrument->sample_array[0];
	EXPECT_EQ(kept.fixed_note, 37);
	EXPECT_NE(kept.sample_rate, 0);
	EXPECT_TRUE(kept.modes & MODE_LOOP);

	// loaded slots stay; nothing is marked, so nothing more is loaded
	Instrument* before = tonebank[0]->tone[1].instrument;
	EXPECT_EQ(load_missing_instruments(), 0);
	EXPECT_EQ(tonebank[0]->tone[1].instrument, before);

	free_instruments();
	for (int i = 0; i < 128; i++) {
		EXPECT_EQ(tonebank[0]->tone[i].instrument, nullptr);
		// The names go with the instruments, so the configuration has to be read again before a
		// song can load from these slots.
		EXPECT_EQ(tonebank[0]->tone[i].patch_name, nullptr);
	}
	EXPECT_NE(tonebank[5], nullptr) << "the banks themselves stay";
}

TEST_F(MidiPatch, DefaultInstrument) {
	EXPECT_EQ(set_default_instrument("missing"), -1);
	EXPECT_EQ(default_instrument, nullptr);
	// 0 until a default is set, then -1, which stands for the default instrument in place of a
	// program.
	EXPECT_EQ(default_program, 0);
	ASSERT_EQ(set_default_instrument("sine"), 0);
	EXPECT_EQ(default_program, -1);
	ASSERT_NE(default_instrument, nullptr);
	EXPECT_TRUE(default_instrument->sample_array[0].modes & MODE_ENVELOPE) << "its envelope is kept";
	EXPECT_EQ(set_default_instrument("missing"), -1);
	EXPECT_NE(default_instrument, nullptr) << "a failure changes nothing";
	ASSERT_EQ(set_default_instrument("plain"), 0);
}

TEST_F(MidiPatch, RefusedMemoryFailsTheLoadCleanly) {
	for (const char* name : {"multi", "drum", "square8u"}) {
		bool loadedOnce = false;
		// Each round lets one more allocation through, so the allocations of a load take turns at
		// being the first to fail. 12 bounds the search: a load that still fails by then is an
		// error.
		for (int n = 0; n < 12 && !loadedOnce; n++) {
			safe_malloc_refuse_after = n;
			Instrument* ip = Load(name, -1, -1, 50, 1, 1, 0);
			// Switched off at once, so nothing but the load is refused.
			safe_malloc_refuse_after = -1;
			loadedOnce = ip != nullptr;
		}
		EXPECT_TRUE(loadedOnce) << name;
	}
}

}  // namespace
