// MUS scores converted to MIDI: the image's bytes for small scores, the
// channel, velocity and controller rules, the refusals, and a score using
// every event read back by an independent MIDI reader (python3-mido).

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "classic/mus2midi.h"

namespace {

// Builds small MUS lumps in memory, runs them through Mus2Midi and compares the MIDI bytes that
// come back. Lump writes the header, Convert supplies the output buffer and trims it to the stored
// size, and Events cuts off the fixed opening so that a test states just what its score adds. The
// last two tests run Python scripts by relative path, so they need the working directory that
// holds tools and fuzz, and they skip themselves where Python or mido is missing.
typedef std::vector<uint8_t> bytes;

// A MUS lump: header with the score's length and offset (16), then the score.
bytes Lump(const bytes& score, int primary = 2, int lengthField = -1, const char* signature = "MUS\x1a") {
	// A negative lengthField writes the score's true size; another value lets the header disagree
	// with it, such as 4 for a score of 3 bytes.
	const int length = lengthField < 0 ? int(score.size()) : lengthField;
	bytes b(signature, signature + 4);
	// Six 16-bit values, low byte first, follow the four signature bytes: 4 + 12 = 16, the score
	// offset written as the second value.
	for (int v : {length, 16, primary, 0, 0, 0}) {
		b.push_back(uint8_t(v));
		b.push_back(uint8_t(v >> 8));
	}
	b.resize(16, 0);
	b.insert(b.end(), score.begin(), score.end());
	return b;
}

bool Convert(const bytes& lump, bytes& midi, int capacity = 1 << 20) {
	// The 0xEE filler makes a byte that was counted in the size but not written show up in a
	// comparison. After a refusal midi is still all filler.
	midi.assign(capacity, 0xEE);
	int32_t length = -1;
	if (!Mus2Midi(lump.data(), int(lump.size()), midi.data(), capacity, &length)) {
		EXPECT_EQ(length, -1) << "a refusal stores no size";
		return false;
	}
	midi.resize(length);
	return true;
}

// The track's events after the 33 opening bytes.
bytes Events(const bytes& midi) {
	return bytes(midi.begin() + MUS2MIDI_OPENING_BYTES, midi.end());
}

// The length is stored high byte first at 18, after the 14-byte file header and the four letters
// MTrk.
uint32_t TrackLength(const bytes& midi) {
	return uint32_t(midi[18] << 24 | midi[19] << 16 | midi[20] << 8 | midi[21]);
}

TEST(Mus2Midi, AnEmptyScoreGivesTheOpeningEventsOnly) {
	bytes midi;
	ASSERT_TRUE(Convert(Lump({}), midi));
	// The track length 11 is the 7-byte tempo event plus the 4-byte volume message for channel 9.
	// No end-of-track event follows, since the score holds no end event.
	const bytes expected = {'M', 'T', 'h', 'd', 0,  0, 0,    6,    0,    0,    0,    1,    0, 89,   'M',  'T', 'r',
	                        'k', 0,   0,   0,   11, 0, 0xFF, 0x51, 0x03, 0x09, 0xA3, 0x1A, 0, 0xB9, 0x07, 0x7F};
	EXPECT_EQ(midi, expected);
}

struct EventCase {
	const char* name;
	bytes score;
	bytes events;  // after the opening events
};

TEST(Mus2Midi, EventsBecomeChannelMessages) {
	// In an event byte, bits 4 to 6 give the type, the low four bits the channel, and bit 7 says a
	// delay follows. So 0x90 0xBC 0x64 0x05 plays note 0x3C, whose own top bit announces velocity
	// 0x64, and the delay 5 becomes the delta time of the next message written. The first message
	// on a melodic channel is preceded by controller 7 at 127; a dropped event does not cause one.
	const EventCase cases[] = {
	    {"play with velocity, then release",
	     {0x90, 0xBC, 0x64, 0x05, 0x00, 0x3C},
	     {0, 0xB0, 7, 127, 0, 0x90, 0x3C, 0x64, 5, 0x80, 0x3C, 64}},
	    {"second note repeats the first one's velocity",
	     {0x10, 0xBC, 0x50, 0x10, 0x3E},
	     {0, 0xB0, 7, 127, 0, 0x90, 0x3C, 0x50, 0, 0x90, 0x3E, 0x50}},
	    {"a note without velocity starts at 64", {0x10, 0x3C}, {0, 0xB0, 7, 127, 0, 0x90, 0x3C, 64}},
	    {"program change", {0x40, 0x00, 30}, {0, 0xB0, 7, 127, 0, 0xC0, 30}},
	    {"controllers through the map",
	     {0x40, 0x03, 100, 0x40, 0x04, 0x20, 0x40, 0x08, 0x7F},
	     {0, 0xB0, 7, 127, 0, 0xB0, 7, 100, 0, 0xB0, 10, 0x20, 0, 0xB0, 64, 0x7F}},
	    {"pitch wheel halves the position", {0x20, 0x80}, {0, 0xB0, 7, 127, 0, 0xE0, 0, 64}},
	    {"system event: value 0, or channels + 1 after a 12",
	     {0x30, 0x0B, 0x00, 0x30, 0x0C, 0x0C},
	     {0, 0xB0, 7, 127, 0, 0xB0, 123, 0, 0, 0xB0, 126, 3}},
	    {"percussion is MIDI channel 9 and needs no volume", {0x1F, 0x24}, {0, 0x99, 0x24, 64}},
	    {"score end closes the track and nothing follows", {0x60, 0x10, 0x3C}, {0, 0xB0, 7, 127, 0, 0xFF, 0x2F, 0}},
	    {"a two-byte delay",
	     {0x90, 0x3C, 0x81, 0x00, 0x00, 0x3C},
	     {0, 0xB0, 7, 127, 0, 0x90, 0x3C, 64, 0x81, 0x00, 0x80, 0x3C, 64}},
	    {"types 5 and 7 are dropped, their delays carried",
	     {0x90, 0x3C, 0x0A, 0xD0, 0x14, 0xF0, 0x01, 0x70, 0x10, 0x3C},
	     {0, 0xB0, 7, 127, 0, 0x90, 0x3C, 64, 31, 0x90, 0x3C, 64}},
	    {"a dropped event without delay passes the waiting one on",
	     {0x90, 0x3C, 0x07, 0x50, 0x10, 0x3C},
	     {0, 0xB0, 7, 127, 0, 0x90, 0x3C, 64, 7, 0x90, 0x3C, 64}},
	    {"controllers above 15 are dropped", {0x40, 0x20, 0x01, 0x30, 0x40, 0x0C}, {}},
	    {"data bytes keep to seven bits",
	     {0x00, 0xBC, 0x40, 0x03, 0xFF},
	     {0, 0xB0, 7, 127, 0, 0x80, 0x3C, 64, 0, 0xB0, 7, 0x7F}},
	    {"an event cut off by the score's end ends the track",
	     {0x10, 0x3C, 0x90, 0xBC},
	     {0, 0xB0, 7, 127, 0, 0x90, 0x3C, 64}},
	    {"a delay cut off by the score's end", {0x90, 0x3C, 0x81}, {0, 0xB0, 7, 127, 0, 0x90, 0x3C, 64}},
	    {"a delay past four MIDI bytes saturates",
	     {0x90, 0x3C, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F, 0x00, 0x3C},
	     {0, 0xB0, 7, 127, 0, 0x90, 0x3C, 64, 0xFF, 0xFF, 0xFF, 0x7F, 0x80, 0x3C, 64}},
	};
	for (const EventCase& c : cases) {
		SCOPED_TRACE(c.name);
		bytes midi;
		ASSERT_TRUE(Convert(Lump(c.score), midi));
		EXPECT_EQ(Events(midi), c.events);
		// The stored length leaves out the 14-byte file header and the 8-byte track header, 22 in
		// all.
		EXPECT_EQ(TrackLength(midi), midi.size() - 22);
	}
}

TEST(Mus2Midi, MelodicChannelsSkipThePercussionChannel) {
	bytes score;
	for (int c = 0; c < 11; c++) {
		score.push_back(uint8_t(0x10 | c));
		score.push_back(60);
	}
	bytes midi;
	ASSERT_TRUE(Convert(Lump(score, 15), midi));
	const bytes ev = Events(midi);
	std::vector<int> channels;
	// Scans byte by byte without parsing. That works here because the other bytes of this output
	// (0, 0xB0 to 0xBB, 7, 127, 60 and 64) never have 9 as their high half.
	for (size_t i = 0; i + 2 < ev.size(); i++) {
		if ((ev[i] & 0xF0) == 0x90) {
			channels.push_back(ev[i] & 15);
		}
	}
	EXPECT_EQ(channels, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 10, 11}));
}

TEST(Mus2Midi, RefusesWhatIsNotAScoreOrDoesNotFit) {
	const bytes note = {0x10, 0x3C, 0x60};
	bytes midi;
	EXPECT_FALSE(Convert(Lump(note, 2, -1, "MUT\x1a"), midi)) << "third signature byte";
	EXPECT_TRUE(Convert(Lump(note, 2, -1, "MUS\x00"), midi)) << "the fourth byte is not examined";
	EXPECT_FALSE(Convert(Lump(note, 16), midi)) << "more than 15 primary channels";
	EXPECT_TRUE(Convert(Lump(note, 15), midi));
	EXPECT_FALSE(Convert(Lump(note, 2, 4), midi)) << "score running past the lump";
	EXPECT_FALSE(Convert(bytes{'M', 'U', 'S', 0x1a, 0, 0}, midi)) << "header cut short";
	ASSERT_TRUE(Convert(Lump(note), midi));
	// The size of a good conversion sets the limit for the next checks: one byte less must be
	// refused, exactly this much accepted.
	const int size = int(midi.size());
	bytes small;
	EXPECT_FALSE(Convert(Lump(note), small, size - 1)) << "image one byte larger than the room";
	EXPECT_FALSE(Convert(Lump({}), small, MUS2MIDI_OPENING_BYTES - 1));
	bytes exact;
	ASSERT_TRUE(Convert(Lump(note), exact, size));
	EXPECT_EQ(exact, midi);
	int32_t length = -1;
	EXPECT_EQ(Mus2Midi(nullptr, 0, exact.data(), size, &length), 0);
	EXPECT_EQ(length, -1);
}

TEST(Mus2Midi, VariableLengthNumbers) {
	// Each byte carries seven bits, high group first, and a set top bit means another byte
	// follows: 0x80 is 1 * 128 + 0, so 0x81, 0. Four bytes hold 28 bits, so 0xFFFFFFFF is written,
	// and read back, as 0x0FFFFFFF.
	struct {
		uint32_t value;
		bytes encoded;
	} cases[] = {{0, {0}},
	             {0x7F, {0x7F}},
	             {0x80, {0x81, 0}},
	             {0x3FFF, {0xFF, 0x7F}},
	             {0x4000, {0x81, 0x80, 0}},
	             {0x0FFFFFFF, {0xFF, 0xFF, 0xFF, 0x7F}},
	             {0xFFFFFFFF, {0xFF, 0xFF, 0xFF, 0x7F}}};
	for (const auto& c : cases) {
		uint8_t out[4] = {};
		ASSERT_EQ(WriteVarLen(c.value, out, 4), int(c.encoded.size())) << c.value;
		EXPECT_EQ(bytes(out, out + c.encoded.size()), c.encoded) << c.value;
		EXPECT_EQ(WriteVarLen(c.value, out, 0), int(c.encoded.size())) << "the count without room";
		const uint8_t* p = c.encoded.data();
		uint32_t back = 0;
		ASSERT_TRUE(ReadVarLen(&p, c.encoded.data() + c.encoded.size(), &back));
		EXPECT_EQ(back, std::min<uint32_t>(c.value, 0x0FFFFFFF));
		EXPECT_EQ(p, c.encoded.data() + c.encoded.size());
	}
	// Both bytes have the top bit set, so the number is still open when the input ends; the read
	// fails and the pointer stays at the start.
	const uint8_t open[] = {0x81, 0x82};
	const uint8_t* p = open;
	uint32_t v = 5;
	EXPECT_FALSE(ReadVarLen(&p, open + 2, &v));
	EXPECT_EQ(p, open);
}

std::string TempPath(const char* stem) {
	const char* tmp = getenv("TMPDIR");
	// An empty TMPDIR counts as unset. The process id keeps test processes running side by side
	// apart, but the same stem twice in one process gives the same path.
	return std::string(tmp && tmp[0] ? tmp : "/tmp") + "/" + stem + "_" + std::to_string(getpid());
}

bool HaveMido() {
	return system("/usr/bin/python3 -c 'import mido' > /dev/null 2>&1") == 0;
}

// Drops the command's exit status, so a failure shows only in the text; the caller adds 2>&1 to
// get error messages into it.
std::string RunCommand(const std::string& command) {
	std::string out;
	FILE* p = popen(command.c_str(), "r");
	if (!p) {
		return out;
	}
	char line[512];
	while (fgets(line, sizeof(line), p)) {
		out += line;
	}
	pclose(p);
	return out;
}

TEST(Mus2Midi, AnIndependentReaderSeesTheScoresEvents) {
	if (!HaveMido()) {
		GTEST_SKIP() << "python3-mido is not installed (setup.sh installs it)";
	}
	// Two primary channels make the mono value 2 + 1 = 3. Score channel 2 comes out as MIDI
	// channel 1, the next one after channel 0. Delay bytes 0x83 0x0F are 3 * 128 + 15 = 399.
	const bytes score = {
	    0x40, 0x00, 0x1E,              // program 30 on channel 0
	    0xC2, 0x03, 0x64, 0x12,        // volume 100 on channel 2, delay 18
	    0x92, 0xBC, 0x70, 0x83, 0x0F,  // note 60 velocity 112, delay 399
	    0x02, 0x3C,                    // release
	    0xD0, 0x09,                    // dropped, delay 9 carried
	    0x20, 0x00,                    // wheel fully down
	    0x3F, 0x0C, 0x0C,              // mono on the percussion channel: 3
	    0x1F, 0x24,                    // drum 36 at 64
	    0x60,                          // end
	};
	bytes midi;
	ASSERT_TRUE(Convert(Lump(score), midi));
	const std::string file = TempPath("mus2midi") + ".mid";
	FILE* f = fopen(file.c_str(), "wb");
	ASSERT_NE(f, nullptr);
	fwrite(midi.data(), 1, midi.size(), f);
	fclose(f);
	const std::string read = RunCommand("/usr/bin/python3 tools/mus/midi_events.py '" + file + "' 2>&1");
	remove(file.c_str());
	EXPECT_EQ(read,
	          "format=0 tracks=1 division=89\n"
	          "set_tempo tempo=631578 time=0\n"
	          "control_change channel=9 control=7 time=0 value=127\n"
	          "control_change channel=0 control=7 time=0 value=127\n"
	          "program_change channel=0 program=30 time=0\n"
	          "control_change channel=1 control=7 time=0 value=127\n"
	          "control_change channel=1 control=7 time=0 value=100\n"
	          "note_on channel=1 note=60 time=18 velocity=112\n"
	          "note_off channel=1 note=60 time=399 velocity=64\n"
	          "pitchwheel channel=0 pitch=-8192 time=9\n"
	          "control_change channel=9 control=126 time=0 value=3\n"
	          "note_on channel=9 note=36 time=0 velocity=64\n"
	          "end_of_track time=0\n");
}

TEST(Mus2Midi, SeedCorpusIsWhatItsGeneratorWrites) {
	if (system("/usr/bin/python3 -c 'import struct' > /dev/null 2>&1") != 0) {
		GTEST_SKIP() << "no python3";
	}
	const std::string out = TempPath("mus_seeds");
	// Clears a directory left by an earlier run with the same process id first, since diff -r also
	// reports files that exist on one side only.
	ASSERT_EQ(system(("rm -rf '" + out + "' && /usr/bin/python3 tools/mus/make_mus_seeds.py '" + out + "'").c_str()),
	          0);
	// Not fatal, so the temporary directory is still removed below when the corpus differs.
	EXPECT_EQ(system(("diff -r '" + out + "' fuzz/corpus/Mus2Midi").c_str()), 0)
	    << "rerun tools/mus/make_mus_seeds.py fuzz/corpus/Mus2Midi";
	EXPECT_EQ(system(("rm -rf '" + out + "'").c_str()), 0);
}

}  // namespace
