// MIDI files into the playback event list: formats, merge order, timing and
// tempo, controllers and parameter numbers, dropped redundant changes, leading
// silence, the instruments marked for loading, and broken files.

#include <gtest/gtest.h>

#include <cstring>

#include "classic/midi/tests/MidiTestSupport.h"

using namespace midi;

namespace {

// A plain copy of one MidiEvent with its fields widened to int, so that expected lists can be
// written as literals and whole vectors compared with one EXPECT_EQ.
struct Ev {
	int32_t time;
	int chan, kind, p1, p2;
	bool operator==(const Ev& o) const {
		return time == o.time && chan == o.chan && kind == o.kind && p1 == o.p1 && p2 == o.p2;
	}
};

// gtest finds this by argument-dependent lookup and uses it to print events in failure messages;
// it has to stay in the same namespace as Ev for that.
std::ostream& operator<<(std::ostream& os, const Ev& e) {
	return os << "{" << e.time << ", ch " << e.chan << ", kind " << e.kind << ", " << e.p1 << ", " << e.p2 << "}";
}

// Frames after T ticks at a tempo and 96 ticks a beat, 22050 Hz: whole frames of the exact product.
int32_t Frames(int64_t ticks, int64_t tempo = 500000) {
	// The factor 0.065536 is 65536 / 1000000: it turns microseconds into seconds and makes room
	// for 16 fraction bits in one step. At 500000 microseconds a beat the result is 7526400, a
	// 16.16 fixed-point count of frames.
	const uint64_t perTick = static_cast<uint64_t>(tempo * 22050.0 * 0.065536 / 96);
	// The product is shifted once, at the end, so the fractions of single ticks add up first: 156
	// ticks give 17915.625 and so 17915, where 156 times the whole 114 frames would give only
	// 17784.
	return static_cast<int32_t>(perTick * ticks >> 16);
}

class MidiReader : public testing::Test {
protected:
	void SetUp() override {
		// The reset comes first, because it shuts the renderer down and puts the globals back that
		// Midisynth_Init then works on.
		miditest::ResetRenderer();
		miditest::UseFolder(miditest::DataFolder());
		ASSERT_EQ(Midisynth_Init(22050, 0x0008, 2, 22050, "classicmusic/gravis.cfg"), 0);
		// Whatever the start reported is thrown away here, so HasMessage in a test finds only what
		// reading the song produced.
		miditest::messages.clear();
	}
	void TearDown() override { miditest::ResetRenderer(); }

	// Reads a song into a vector of Ev and checks on the way that the list closes with EVENT_END
	// at the reported length. A refused file gives an empty vector and leaves lengthOut as it was,
	// so tests check the size before they index.
	std::vector<Ev> Events(const std::vector<uint8_t>& bytes, int32_t* lengthOut = nullptr) {
		int32_t count = -1, length = -1;
		MidiEvent* events = read_midi_buffer(bytes.data(), bytes.size(), &count, &length);
		std::vector<Ev> out;
		if (!events) {
			return out;
		}
		for (int i = 0; i < count; i++) {
			out.push_back({events[i].time, events[i].chan, events[i].kind, events[i].p1, events[i].p2});
		}
		EXPECT_EQ(events[count - 1].kind, EVENT_END);
		EXPECT_EQ(events[count - 1].time, length);
		// The caller owns the list that read_midi_buffer returns; everything needed has been
		// copied into out by now.
		Real_Tim_Free(events);
		if (lengthOut) {
			*lengthOut = length;
		}
		return out;
	}
};

TEST_F(MidiReader, TimingFollowsTheDivisionAndSkipsLeadingSilence) {
	// 96 ticks a beat at 22050 Hz: 114 frames a tick and 55296/65536 more
	const std::vector<Ev> expected = {
	    {0, 0, EVENT_NONE, 0, 0},
	    {0, 0, EVENT_NOTE_ON, 60, 100},     // tick 40: the silence before it is dropped
	    {6890, 0, EVENT_NOTE_ON, 64, 100},  // tick 100
	    {Frames(156), 0, EVENT_NOTE_ON, 60, 0},
	    {Frames(156), 0, EVENT_NOTE_ON, 64, 0},
	    {Frames(156), 0, EVENT_END, 0, 0},
	};
	int32_t length = 0;
	EXPECT_EQ(Events(miditest::SongBytes("timing.mid"), &length), expected);
	// The last event lies at tick 196, and 196 - 40 = 156 ticks are left after the dropped
	// silence: 17915.625 frames, cut to 17915.
	EXPECT_EQ(length, 17915);
	EXPECT_EQ(Events(miditest::SongBytes("format0_three.mid")), expected) << "format 0 reads one track";
}

TEST_F(MidiReader, TracksMergeWithLaterTracksFirstAtEqualTimes) {
	// the tempo node at tick 96 already converts the interval before it at the new tempo
	const int32_t end = Frames(192, 250000);
	// Both notes start and end on the same ticks, so only the merge rule orders them: channel 1
	// comes before channel 0 in each pair.
	const std::vector<Ev> expected = {
	    {0, 0, EVENT_NONE, 0, 0},         {0, 1, EVENT_NOTE_ON, 67, 90},   {0, 0, EVENT_NOTE_ON, 60, 90},
	    {end, 1, EVENT_NOTE_OFF, 67, 64}, {end, 0, EVENT_NOTE_OFF, 60, 0}, {end, 0, EVENT_END, 0, 0},
	};
	EXPECT_EQ(Events(miditest::SongBytes("tempo.mid")), expected);
	// Two beats of a quarter second make half a second, 11025 frames. Counting the first beat at
	// the old 500000 would give about 16537 instead.
	EXPECT_EQ(end, 11025);
}

// Tracks of format 2 follow one another: the second note starts at tick 144, after the first was
// released at 96, where a merge would have let the tracks overlap.
TEST_F(MidiReader, Format2AppendsTracks) {
	const std::vector<Ev> expected = {
	    {0, 0, EVENT_NONE, 0, 0},
	    {0, 0, EVENT_NOTE_ON, 60, 90},
	    {Frames(96), 0, EVENT_NOTE_OFF, 60, 64},
	    {Frames(144), 0, EVENT_NOTE_ON, 62, 90},
	    {Frames(240), 0, EVENT_NOTE_OFF, 62, 64},
	    {Frames(240), 0, EVENT_END, 0, 0},
	};
	EXPECT_EQ(Events(miditest::SongBytes("format2.mid")), expected);
}

TEST_F(MidiReader, ControllersBecomeEventsAndRedundantChangesGo) {
	const std::vector<Ev> expected = {
	    {0, 0, EVENT_NONE, 0, 0},
	    {0, 0, EVENT_PROGRAM, 5, 0},
	    {0, 0, EVENT_VOLUME, 100, 0},
	    {0, 0, EVENT_PAN, 20, 0},
	    {0, 0, EVENT_EXPRESSION, 80, 0},
	    {0, 0, EVENT_NOTE_ON, 60, 100},
	    {Frames(10), 0, EVENT_SUSTAIN, 127, 0},
	    {Frames(20), 0, EVENT_NOTE_OFF, 60, 64},
	    {Frames(30), 0, EVENT_SUSTAIN, 0, 0},
	    {Frames(40), 0, EVENT_RESET_CONTROLLERS, 0, 0},
	    {Frames(50), 0, EVENT_NOTES_OFF, 0, 0},
	    {Frames(60), 0, EVENT_SOUNDS_OFF, 0, 0},
	    {Frames(70), 0, EVENT_KEY_PRESSURE, 60, 50},
	    {Frames(70), 0, EVENT_END, 0, 0},  // the channel pressure after it makes no event
	};
	EXPECT_EQ(Events(miditest::SongBytes("controllers.mid")), expected);
	EXPECT_TRUE(miditest::HasMessage("Tone bank 1 is undefined"));
	EXPECT_TRUE(miditest::HasMessage("(Strange: tone bank change 0x2003)"));
	// Reading only leaves LOAD_MARK in the tone's slot; index 5 is the program in force when the
	// note starts.
	EXPECT_EQ(tonebank[0]->tone[5].instrument, LOAD_MARK) << "the note's program is marked for loading";
}

TEST_F(MidiReader, RegisteredParametersSetTheBendRange) {
	const std::vector<Ev> expected = {
	    {0, 0, EVENT_NONE, 0, 0},
	    {0, 0, EVENT_BEND_RANGE, 12, 0},
	    {0, 0, EVENT_NOTE_ON, 69, 100},
	    {Frames(96), 0, EVENT_PITCH_WHEEL, 0x7F, 0x7F},
	    {Frames(192), 0, EVENT_NOTE_OFF, 69, 64},
	    {Frames(192), 0, EVENT_END, 0, 0},
	};
	EXPECT_EQ(Events(miditest::SongBytes("bend.mid")), expected);
	// A value for a non-registered parameter is reported and nothing more, which is why the list
	// above holds a single EVENT_BEND_RANGE.
	EXPECT_TRUE(miditest::HasMessage("(Data entry (MSB) for NRPN 01,02: 5)"));
	const std::vector<Ev> entry = Events(miditest::SongBytes("dataentry.mid"));
	ASSERT_GE(entry.size(), 2u);
	EXPECT_EQ(entry[1], (Ev{0, 0, EVENT_BEND_RANGE, 7, 0})) << "parameter 0,0 is selected from the start";
}

// On channel 9 the note number chooses the sound, so programs there make no EVENT_PROGRAM, and
// notes 35 and 36 mark tones of drum set 0 once set 7 proves undefined.
TEST_F(MidiReader, DrumChannelProgramsPickDrumSets) {
	const std::vector<Ev> expected = {
	    {0, 0, EVENT_NONE, 0, 0},
	    {0, 9, EVENT_NOTE_ON, 35, 120},
	    {Frames(48), 9, EVENT_NOTE_ON, 36, 120},
	    {Frames(96), 9, EVENT_NOTE_OFF, 35, 64},
	    {Frames(96), 9, EVENT_NOTE_OFF, 36, 64},
	    {Frames(96), 0, EVENT_END, 0, 0},
	};
	EXPECT_EQ(Events(miditest::SongBytes("drums.mid")), expected);
	EXPECT_TRUE(miditest::HasMessage("Drum set 7 is undefined"));
	EXPECT_EQ(drumset[0]->tone[35].instrument, LOAD_MARK);
	EXPECT_EQ(drumset[0]->tone[36].instrument, LOAD_MARK);
	// Drum notes must not mark the melodic bank as well, not even its program 0.
	EXPECT_EQ(tonebank[0]->tone[0].instrument, nullptr);
}

TEST_F(MidiReader, SongWithoutNotesStaysAtFrameZero) {
	// Starts at -1 so that the 0 checked below can only come from the reader.
	int32_t length = -1;
	const std::vector<Ev> expected = {
	    {0, 0, EVENT_NONE, 0, 0},
	    {0, 0, EVENT_VOLUME, 100, 0},
	    {0, 0, EVENT_PROGRAM, 3, 0},
	    {0, 0, EVENT_END, 0, 0},
	};
	EXPECT_EQ(Events(miditest::SongBytes("silent.mid"), &length), expected);
	EXPECT_EQ(length, 0);
}

TEST_F(MidiReader, DefaultInstrumentDropsEveryProgramChange) {
	// Has to be set after SetUp, whose reset puts 0 there, and before the read. The reset in
	// TearDown undoes it for the next test.
	default_program = -1;
	const std::vector<Ev> events = Events(miditest::SongBytes("controllers.mid"));
	for (const Ev& e : events) {
		EXPECT_NE(e.kind, EVENT_PROGRAM);
	}
	EXPECT_EQ(tonebank[0]->tone[5].instrument, nullptr) << "nothing is marked for the default instrument";
}

TEST_F(MidiReader, RunningStatusAndParameterSelectionStartAfreshInEveryTrack) {
	// the second track's first data byte has no status of its own in this track
	const std::vector<uint8_t> across = miditest::SongBytes("running_across.mid");
	const std::vector<Ev> alone = Events(across);
	ASSERT_EQ(alone.size(), 6u);
	for (const Ev& e : alone) {
		if (e.p1 == 64) {
			EXPECT_EQ(e.kind, EVENT_NOTE_OFF) << "not the first track's note-on status: " << e;
		} else if (e.p1 == 60) {
			EXPECT_EQ(e.kind, EVENT_NOTE_ON) << e;
		}
	}

	// another song's leftovers (an NRPN selection, a pitch-wheel status) change nothing
	const std::vector<uint8_t> entry = miditest::SongBytes("dataentry.mid");
	// Taken before the other song is read, as the baseline; the renderer is not reset between the
	// reads, so any parser state that survived would show up as a difference.
	const std::vector<Ev> entryAlone = Events(entry);
	Events(miditest::SongBytes("leaves_state.mid"));
	EXPECT_EQ(Events(entry), entryAlone);
	Events(miditest::SongBytes("leaves_state.mid"));
	EXPECT_EQ(Events(across), alone);
}

TEST_F(MidiReader, FileAndMemoryReadTheSame) {
	_MidiSong* fromFile = Midisynth_LoadSong("songs/tempo.mid");
	ASSERT_NE(fromFile, nullptr);
	const std::vector<uint8_t> bytes = miditest::SongBytes("tempo.mid");
	_MidiSong* fromMemory = Midisynth_LoadSongMem(bytes.data(), bytes.size());
	ASSERT_NE(fromMemory, nullptr);
	EXPECT_EQ(fromFile->length, fromMemory->length);
	// The walk has no count to go by and stops at the EVENT_END that closes the list.
	for (int i = 0;; i++) {
		EXPECT_EQ(memcmp(&fromFile->events[i], &fromMemory->events[i], sizeof(MidiEvent)), 0) << i;
		if (fromFile->events[i].kind == EVENT_END) {
			break;
		}
	}
	Midisynth_FreeSong(fromFile);
	Midisynth_FreeSong(fromMemory);
	EXPECT_EQ(Midisynth_LoadSong("songs/absent.mid"), nullptr);
	EXPECT_TRUE(miditest::HasMessage("Song had null events! Returning NULL."));
}

std::vector<uint8_t> Raw(const std::string& s) {
	return std::vector<uint8_t>(s.begin(), s.end());
}

// Builds the MThd chunk with big-endian fields. The length must be from 6 to 255: it is stored in
// one byte, and what exceeds the six bytes of fields is filled with zeros.
std::string Header(int format, int tracks, int division, int length = 6) {
	std::string h = "MThd";
	h += std::string({0, 0, 0, static_cast<char>(length)});
	h += std::string({static_cast<char>(format >> 8), static_cast<char>(format), static_cast<char>(tracks >> 8),
	                  static_cast<char>(tracks), static_cast<char>(division >> 8), static_cast<char>(division)});
	h += std::string(length - 6, '\0');
	return h;
}

// Only the low 16 bits of the chunk length are written, so a body has to stay below 65536 bytes.
std::string Track(const std::string& body) {
	const size_t n = body.size();
	return "MTrk" + std::string({0, 0, static_cast<char>(n >> 8), static_cast<char>(n)}) + body;
}

// Delta 0, note on for key 60 at velocity 64. The explicit size is needed because the leading zero
// byte would otherwise end the string at once.
const std::string NOTE = std::string("\x00\x90\x3C\x40", 4);
const std::string END = std::string("\x00\xFF\x2F\x00", 4);

TEST_F(MidiReader, BrokenFilesAreRefused) {
	// Each case breaks one thing: a cut or foreign header, a header length under 6, format 3, a
	// missing second track, a wrong track tag, a track without its end, a tempo cut after one of
	// three bytes, and two divisions that come to zero ticks (0x8000 has a low byte of 0).
	const struct {
		std::string bytes;
		const char* message;
	} cases[] = {
	    {"MTh", "Not a MIDI file!"},
	    {"RIFF" + std::string("\0\0\0\6", 4) + std::string(6, '\0'), "Not a MIDI file!"},
	    {"MThd" + std::string("\0\0\0\5", 4) + std::string(6, '\0'), "Not a MIDI file!"},
	    {Header(3, 1, 96) + Track(NOTE + END), "Unknown MIDI file format 3"},
	    {Header(1, 2, 96) + Track(NOTE + END), "Can't read track header."},
	    {Header(1, 1, 96) + "MTrx" + std::string("\0\0\0\4", 4) + END, "Corrupt MIDI file."},
	    {Header(0, 1, 96) + Track(NOTE), "read_midi_event"},
	    {Header(0, 1, 96) + Track(std::string("\x00\xFF\x51\x03\x07", 5)), "read_midi_event"},
	    {Header(0, 1, 0) + Track(NOTE + END), "Not a MIDI file!"},
	    {Header(0, 1, 0x8000) + Track(NOTE + END), "Not a MIDI file!"},
	};
	for (const auto& c : cases) {
		// Several cases expect the same text, so without this an earlier message could satisfy a
		// later case.
		miditest::messages.clear();
		int32_t count = 0, length = 0;
		const std::vector<uint8_t> bytes = Raw(c.bytes);
		EXPECT_EQ(read_midi_buffer(bytes.data(), bytes.size(), &count, &length), nullptr) << c.message;
		EXPECT_TRUE(miditest::HasMessage(c.message)) << c.message;
	}
	EXPECT_EQ(Midisynth_LoadSongMem(nullptr, 10), nullptr);
}

TEST_F(MidiReader, OddButReadableFiles) {
	// a longer header is skipped; a negative division counts frames a second times ticks a frame
	std::vector<Ev> events =
	    Events(Raw(Header(0, 1, 0xE728, 8) + Track(NOTE + std::string("\x81\x00\x80\x3C\x00", 5) + END)));
	EXPECT_TRUE(miditest::HasMessage("MIDI file header size 8 bytes"));
	ASSERT_EQ(events.size(), 4u);
	// 128 ticks at 960 a beat
	EXPECT_EQ(events[2].time,
	          static_cast<int32_t>(static_cast<uint64_t>(500000 * 22050.0 * 0.065536 / 960) * 128 >> 16));

	// a tempo meta of length 4 is read as 3 bytes, its fourth byte as the next delta time
	events = Events(Raw(Header(0, 1, 96) + Track(std::string("\x00\xFF\x51\x04\x03\xD0\x90\x00", 8) + NOTE.substr(1) +
	                                             std::string("\x60\x80\x3C\x00", 4) + END)));
	ASSERT_EQ(events.size(), 4u);
	// The tempo bytes 03 D0 90 are 250000. The fourth byte, 00, serves as the delta of the note
	// on, whose own delta was cut off with substr(1), and 0x60 = 96 ticks later comes 5512.
	EXPECT_EQ(events[2].time, Frames(96, 0x03D090)) << events[2];

	// texts are shown with unprintable bytes as dots; system exclusive and other metas are skipped
	miditest::messages.clear();
	// The literal is split before "ab" because a and b are hex digits and would otherwise be taken
	// into the \x04 escape.
	events = Events(Raw(Header(0, 1, 96) + Track(std::string("\x00\xFF\x03\x04"
	                                                         "ab\x01\xC8",
	                                                         8) +
	                                             std::string("\x00\xF0\x03\x01\x02\xF7", 6) +
	                                             std::string("\x00\xFF\x7F\x02\x00\x00", 6) + NOTE + END)));
	// The 8 is the message type, which KeepMessage puts in front of the text with a colon.
	EXPECT_TRUE(miditest::HasMessage("8:Track name: ab.."));
	ASSERT_EQ(events.size(), 3u);
	EXPECT_EQ(events[1].kind, EVENT_NOTE_ON);

	// format 1 with no tracks: just the start and the end
	EXPECT_EQ(Events(Raw(Header(1, 0, 96))).size(), 2u);
	// status bytes of the system range make no event
	events = Events(Raw(Header(0, 1, 96) + Track(std::string("\x00\xF3\x05", 3) + NOTE + END)));
	EXPECT_TRUE(miditest::HasMessage("*** Can't happen: status 0x07"));
}

// Raises the allocation limit by one each turn, so that the load is refused at successive points,
// until one load succeeds. Each refused turn has to return null, and success has to come within 40
// turns.
TEST_F(MidiReader, RefusedMemoryFailsTheReadCleanly) {
	const std::vector<uint8_t> bytes = miditest::SongBytes("tempo.mid");
	bool read = false;
	for (int n = 0; n < 40 && !read; n++) {
		safe_malloc_refuse_after = n;
		_MidiSong* song = Midisynth_LoadSongMem(bytes.data(), bytes.size());
		// Lifted straight after the load, so the limit cannot reach the code that follows.
		safe_malloc_refuse_after = -1;
		read = song != nullptr;
		// Also runs after a refused load, so it relies on Midisynth_FreeSong accepting null.
		Midisynth_FreeSong(song);
	}
	EXPECT_TRUE(read);
}

}  // namespace
