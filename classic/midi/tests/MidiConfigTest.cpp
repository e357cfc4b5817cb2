// The configuration language and the renderer's file access: every result
// code, options, nesting through "source", the "dir" search order, the line
// reader and refused memory.

#include <gtest/gtest.h>

#include <cstring>

#include "classic/midi/tests/MidiTestSupport.h"
#include "framework/files/FileSystem.h"

using namespace midi;

namespace {

// Feeds small configuration files to the reader and checks its result code, the messages it leaves
// and the global tables it fills. Each test gets an empty temporary folder whose base subfolder
// the renderer reads from; Write puts files there, Read writes test.cfg and reads it, and Tone
// looks at a slot of the result. Banks, directories and the default name are global and build up
// over several reads within a test, until ResetRenderer clears them. The later tests use the same
// folder for the file functions beneath the reader, and the last two cover memory requests.
class MidiConfig : public testing::Test {
protected:
	void SetUp() override {
		miditest::ResetRenderer();
		folder = miditest::Temp("midicfg");
		ASSERT_EQ(system(("rm -rf '" + folder + "' && mkdir -p '" + folder + "/base'").c_str()), 0);
		miditest::UseFolder(folder);
	}
	void TearDown() override {
		miditest::ResetRenderer();
		EXPECT_EQ(system(("rm -rf '" + folder + "'").c_str()), 0);
	}

	// A name may contain a folder, such as "a/song.txt", which the directory tests use.
	void Write(const std::string& name, const std::string& text) {
		miditest::WriteText(folder + "/base/" + name, text);
	}
	int Read(const std::string& text) {
		Write("test.cfg", text);
		return read_config_file("test.cfg");
	}
	// The bank must have been named by an earlier read: tonebank holds null for the others, and
	// this does not check.
	const PatchSlot& Tone(int bank, int program) { return tonebank[bank]->tone[program]; }
	std::string folder;
};

TEST_F(MidiConfig, EveryFaultHasItsCodeAndLine) {
	// The cases share one renderer, so "5 piano" must fail with -12 even though earlier cases
	// selected bank 0: the current bank belongs to one reading of a file. The message is only a
	// fragment of the full text.
	const struct {
		const char* text;
		int code;
		const char* message;
	} cases[] = {
	    {"dir\n", -3, "test.cfg: line 1: No directory given"},
	    {"source\n", -4, "line 1: No file name given"},
	    {"default\n", -5, "Must specify exactly one patch name"},
	    {"default a b\n", -5, "Must specify exactly one patch name"},
	    {"drumset\n", -6, "No drum set number given"},
	    {"drumset 128\n", -7, "Drum set must be between 0 and 127"},
	    {"drumset -1\n", -7, "Drum set must be between 0 and 127"},
	    {"bank\n", -8, "No bank number given"},
	    {"bank 128\n", -9, "Tone bank must be between 0 and 127"},
	    {"bank -1\n", -9, "Tone bank must be between 0 and 127"},
	    {"piano\n", -10, "syntax error"},
	    {"5\n", -10, "syntax error"},
	    {"Bank 0\n", -10, "syntax error"},
	    {"bank 0\n128 piano\n", -11, "line 2: Program must be between 0 and 127"},
	    {"5 piano\n", -12, "Must specify tone bank or drum set before assignment"},
	    {"bank 0\n5 piano amp\n", -13, "bad patch option amp"},
	    {"bank 0\n5 piano amp=801\n", -14, "amplification must be between 0 and 800"},
	    {"bank 0\n5 piano amp=+5\n", -14, "amplification must be between 0 and 800"},
	    {"bank 0\n5 piano note=128\n", -15, "note must be between 0 and 127"},
	    {"bank 0\n5 piano note=x\n", -15, "note must be between 0 and 127"},
	    {"bank 0\n5 piano pan=200\n", -16, "panning must be left, right, center, or between -100 and 100"},
	    {"bank 0\n5 piano pan=-300\n", -16, "panning must be"},
	    {"bank 0\n5 piano keep=tail\n", -17, "keep must be env or loop"},
	    {"bank 0\n5 piano strip=note\n", -18, "strip must be env, loop, or tail"},
	    {"bank 0\n5 piano volume=3\n", -19, "bad patch option volume"},
	    // comments and blank lines count
	    {"# first\n\n   \nbank 0\n  # indented comment\n5 piano amp=900\n", -14, "test.cfg: line 6:"},
	};
	for (const auto& c : cases) {
		// Without this a message left by an earlier case could satisfy the check, since several
		// cases expect the same text.
		miditest::messages.clear();
		EXPECT_EQ(Read(c.text), c.code) << c.text;
		EXPECT_TRUE(miditest::HasMessage(c.message)) << c.text;
	}
	EXPECT_EQ(read_config_file("absent.cfg"), -2);
}

TEST_F(MidiConfig, FaultStopsReadingButKeepsEarlierLines) {
	EXPECT_EQ(Read("bank 0\n1 first\nbank 200\n2 second\n"), -9);
	ASSERT_NE(Tone(0, 1).patch_name, nullptr);
	EXPECT_STREQ(Tone(0, 1).patch_name, "first");
	EXPECT_EQ(Tone(0, 2).patch_name, nullptr);
}

// Naming program 10 twice replaces the first entry, so amp ends as 800 and not 20. For the strip
// fields 1 comes from strip=, 0 from keep=, and -1 means the line did not say; amp, note and pan
// use -1 the same way.
TEST_F(MidiConfig, ProgramLineSetsNameAndOptions) {
	ASSERT_EQ(Read("bank 3\n"
	               "10 old amp=20\n"
	               "10 piano amp=800 note=127 pan=-100 keep=env keep=loop strip=tail\n"
	               "11 organ\n"
	               "drumset 2\n"
	               "35 kick strip=env strip=loop pan=right\n"),
	          0);
	ASSERT_NE(tonebank[3], nullptr);
	const PatchSlot& piano = Tone(3, 10);
	EXPECT_STREQ(piano.patch_name, "piano");
	EXPECT_EQ(piano.amp, 800);
	EXPECT_EQ(piano.note, 127);
	EXPECT_EQ(piano.pan, 0);
	EXPECT_EQ(piano.strip_env, 0);
	EXPECT_EQ(piano.strip_loop, 0);
	EXPECT_EQ(piano.strip_tail, 1);
	const PatchSlot& organ = Tone(3, 11);
	EXPECT_EQ(organ.amp, -1);
	EXPECT_EQ(organ.note, -1);
	EXPECT_EQ(organ.pan, -1);
	EXPECT_EQ(organ.strip_env, -1);
	EXPECT_EQ(organ.strip_loop, -1);
	EXPECT_EQ(organ.strip_tail, -1);
	ASSERT_NE(drumset[2], nullptr);
	const PatchSlot& kick = drumset[2]->tone[35];
	EXPECT_STREQ(kick.patch_name, "kick");
	EXPECT_EQ(kick.strip_env, 1);
	EXPECT_EQ(kick.strip_loop, 1);
	EXPECT_EQ(kick.pan, 127);
	EXPECT_EQ(tonebank[2], nullptr) << "a drum set is not a tone bank";
}

// The numbers fit (v + 100) * 100 / 157 in whole-number division: 50 gives 15000 / 157 = 95, and 0
// gives 63, one less than the word center. -101 still passes because -100 / 157 truncates to 0.
// Text without a leading number counts as 0, and "12x" as 12.
TEST_F(MidiConfig, PanValues) {
	const struct {
		const char* value;
		int pan;
	} cases[] = {{"-100", 0}, {"100", 127}, {"0", 63},  {"left", 0}, {"right", 127}, {"center", 64},
	             {"abc", 63}, {"-101", 0},  {"50", 95}, {"-50", 31}, {"12x", 71}};
	for (const auto& c : cases) {
		ASSERT_EQ(Read(std::string("bank 0\n1 p pan=") + c.value + "\n"), 0) << c.value;
		EXPECT_EQ(Tone(0, 1).pan, c.pan) << c.value;
	}
}

// Tab, carriage return and byte 0xA0 all separate words. The program number, the name and seven
// options make nine words, so "bogus" is dropped unread; of the repeated options the last one
// wins.
TEST_F(MidiConfig, WordsSplitAtEverySeparatorAndStopAtNine) {
	// the tenth word would be a fault if it were read
	ASSERT_EQ(Read("bank\t0\r\n1\xA0p amp=1 amp=2 amp=3 amp=4 amp=5 amp=6 amp=7 bogus\n"), 0);
	EXPECT_STREQ(Tone(0, 1).patch_name, "p");
	EXPECT_EQ(Tone(0, 1).amp, 7);
	// a "#" after the first word is an ordinary character
	ASSERT_EQ(Read("bank 0\n2 #name\n"), 0);
	EXPECT_STREQ(Tone(0, 2).patch_name, "#name");
}

TEST_F(MidiConfig, LastLineWithoutLineFeedIsRead) {
	ASSERT_EQ(Read("bank 0\n3 last"), 0);
	EXPECT_STREQ(Tone(0, 3).patch_name, "last");
}

TEST_F(MidiConfig, DefaultNameIsKeptAndCut) {
	ASSERT_EQ(Read("default grand\n"), 0);
	EXPECT_STREQ(def_instr_name, "grand");
	// 255 characters and the terminating zero are what is kept of the 400.
	ASSERT_EQ(Read("default " + std::string(400, 'x') + "\n"), 0);
	EXPECT_EQ(strlen(def_instr_name), 255u);
}

TEST_F(MidiConfig, EachSourcedFileHasItsOwnCurrentBank) {
	Write("nobank.cfg", "5 piano\n");
	Write("ownbank.cfg", "bank 2\n3 harp\n");
	ASSERT_EQ(Read("bank 0\nsource nobank.cfg ownbank.cfg missing.cfg\n6 organ\n"), 0);
	EXPECT_TRUE(miditest::HasMessage("nobank.cfg: line 1: Must specify tone bank or drum set before assignment"));
	EXPECT_EQ(Tone(0, 5).patch_name, nullptr);
	ASSERT_NE(tonebank[2], nullptr);
	EXPECT_STREQ(Tone(2, 3).patch_name, "harp");
	// the outer file's bank is still 0 after the nested ones
	EXPECT_STREQ(Tone(0, 6).patch_name, "organ");
	EXPECT_EQ(Tone(2, 6).patch_name, nullptr);
	EXPECT_EQ(rcf_count, 0);
}

// rcf_count is the nesting depth and has to be back at 0 afterwards, or the next reading would
// start part of the way to the limit.
TEST_F(MidiConfig, SelfSourcingStopsAtDepthFiftyOne) {
	Write("loop.cfg", "source loop.cfg\n");
	EXPECT_EQ(read_config_file("loop.cfg"), 0);
	int loops = 0, opens = 0;
	for (const std::string& m : miditest::messages) {
		loops += m.find("Probable source loop") != std::string::npos;
		opens += m.find("Trying to open loop.cfg") != std::string::npos;
	}
	EXPECT_EQ(loops, 1);
	EXPECT_EQ(opens, 51) << "depths 0 to 50 open the file";
	EXPECT_EQ(rcf_count, 0);
}

// Stopping only the branch that reached the limit would not be enough here, as each level would go
// on to its second source line and descend again.
TEST_F(MidiConfig, DoublySelfSourcingFileEndsInsteadOfRunningForAges) {
	// read as written, it would open the file 2^51 times
	Write("twice.cfg", "source twice.cfg\nsource twice.cfg\n");
	EXPECT_EQ(read_config_file("twice.cfg"), 0);
	EXPECT_TRUE(miditest::HasMessage("Probable source loop"));
	EXPECT_EQ(rcf_count, 0);
}

// The search order is c, b, a, so song.txt comes from b although a has one too. "c/" already ends
// in a slash and gets no second one. A failed open must leave current_filename empty rather than
// holding the last path tried.
TEST_F(MidiConfig, DirectoriesAreSearchedLastFirstAndJoinedWithSlash) {
	Write("a/song.txt", "from a");
	Write("b/song.txt", "from b");
	Write("c/only.txt", "from c");
	ASSERT_EQ(Read("dir a\ndir b c/\n"), 0);
	const struct {
		const char* name;
		const char* found;
		const char* path;
	} cases[] = {
	    {"song.txt", "from b", "b/song.txt"},   {"only.txt", "from c", "c/only.txt"},
	    {"a/song.txt", "from a", "a/song.txt"}, {"\\song.txt", nullptr, ""},
	    {"nowhere.txt", nullptr, ""},
	};
	for (const auto& c : cases) {
		kuFile* f = open_file(c.name, 1, 2);
		if (c.found == nullptr) {
			EXPECT_EQ(f, nullptr) << c.name;
			EXPECT_STREQ(current_filename, "") << c.name;
			continue;
		}
		ASSERT_NE(f, nullptr) << c.name;
		// Zeroed and read one byte short of its size, so the text is terminated however much the
		// file gives.
		char text[16] = {};
		f->Read(text, sizeof(text) - 1);
		EXPECT_STREQ(text, c.found) << c.name;
		EXPECT_STREQ(current_filename, c.path) << c.name;
		close_file(f);
	}
	EXPECT_EQ(open_file("", 1, 2), nullptr);
	EXPECT_TRUE(miditest::HasMessage("Attempted to open nameless file."));
	EXPECT_EQ(open_file(nullptr, 1, 2), nullptr);
	close_file(nullptr);
}

// In the last case each reading of loop.cfg names a and then b, so b ends in front. Counting the
// list shows that repeats move an entry instead of adding one; otherwise 51 readings would leave
// over a hundred.
TEST_F(MidiConfig, ADirectoryNamedAgainMovesToTheFrontOnceWhereverItIsNamed) {
	Write("a/song.txt", "from a");
	Write("b/song.txt", "from b");
	// each reading of the self-sourcing file names a and b again, 51 readings deep
	Write("loop.cfg", "dir a b\nsource loop.cfg\n");
	const struct {
		const char* config;
		const char* found;
	} cases[] = {
	    {"dir a\ndir b\ndir a\n", "from a"},
	    {"dir a b a\n", "from a"},
	    {"dir b\nsource loop.cfg\n", "from b"},
	};
	for (const auto& c : cases) {
		miditest::ResetRenderer();
		ASSERT_EQ(Read(c.config), 0) << c.config;
		int dirs = 0;
		for (const PathList* p = pathlist; p != nullptr; p = p->next) {
			dirs++;
		}
		EXPECT_EQ(dirs, 2) << c.config;
		kuFile* f = open_file("song.txt", 1, 2);
		ASSERT_NE(f, nullptr) << c.config;
		char text[16] = {};
		f->Read(text, sizeof(text) - 1);
		EXPECT_STREQ(text, c.found) << c.config;
		close_file(f);
	}
}

// A size of 5 leaves room for four characters and the terminator, so "cdefgh" arrives as "cdef"
// and "gh" with its line feed. A size of 1 has room for the terminator alone: the buffer becomes
// empty and the result is null.
TEST_F(MidiConfig, LineReaderEdges) {
	Write("lines.txt", "ab\ncdefgh\nlast");
	kuFile* f = open_file("lines.txt", 1, 2);
	ASSERT_NE(f, nullptr);
	char buffer[5];
	EXPECT_EQ(Gets(f, nullptr, 5), nullptr);
	EXPECT_EQ(Gets(f, buffer, 0), nullptr);
	EXPECT_EQ(Gets(f, buffer, 1), nullptr);
	EXPECT_STREQ(buffer, "");
	ASSERT_EQ(Gets(f, buffer, 5), buffer);
	EXPECT_STREQ(buffer, "ab\n");
	ASSERT_EQ(Gets(f, buffer, 5), buffer);
	EXPECT_STREQ(buffer, "cdef") << "a long line continues as the next";
	ASSERT_EQ(Gets(f, buffer, 5), buffer);
	EXPECT_STREQ(buffer, "gh\n");
	ASSERT_EQ(Gets(f, buffer, 5), buffer);
	EXPECT_STREQ(buffer, "last");
	EXPECT_EQ(Gets(f, buffer, 5), nullptr);
	close_file(f);
}

TEST_F(MidiConfig, LongLinesCountAsSeveral) {
	// 1100 characters: read as a line of 1023 and one of the rest
	ASSERT_EQ(Read(std::string(1030, ' ') + "bank\nbank 0\n"), -8);
	EXPECT_TRUE(miditest::HasMessage("test.cfg: line 2: No bank number given"));
}

// Reading "END" straight after the skip proves that exactly 3000 bytes were passed over. The
// second skip starts at the end of the file, so it has to report.
TEST_F(MidiConfig, SkipReadsAndReportsShortReads) {
	Write("bytes.bin", std::string(3000, 'x') + "END");
	kuFile* f = open_file("bytes.bin", 1, 2);
	ASSERT_NE(f, nullptr);
	skip(f, 3000);
	char tail[4] = {};
	EXPECT_EQ(f->Read(tail, 3), 3);
	EXPECT_STREQ(tail, "END");
	EXPECT_FALSE(miditest::HasMessage("skip:"));
	skip(f, 10);
	EXPECT_TRUE(miditest::HasMessage("bytes.bin: skip:"));
	close_file(f);
}

TEST_F(MidiConfig, SkipPastTheEndStopsAtTheEnd) {
	// a song's length of four gigabytes read on for millions of short reads, each reported
	Write("bytes.bin", "abc");
	kuFile* f = open_file("bytes.bin", 1, 2);
	ASSERT_NE(f, nullptr);
	miditest::messages.clear();
	skip(f, 0xffffffffull);
	int reports = 0;
	for (const std::string& m : miditest::messages) {
		reports += m.find("bytes.bin: skip:") != std::string::npos;
	}
	EXPECT_EQ(reports, 1);
	close_file(f);
}

// The limit is inclusive: 1 << 21 bytes are granted and one more is refused.
TEST_F(MidiConfig, SafeMallocRefusesStrangeSizesAndFailures) {
	// Marked as open beforehand, so that the 0 checked after the refusals means something.
	host_control_mode.opened = 1;
	EXPECT_EQ(safe_malloc((1 << 21) + 1), nullptr);
	EXPECT_TRUE(miditest::HasMessage("3:Strange, I feel like allocating 2097153 bytes. This must be a bug."));
	void* p = safe_malloc(1 << 21);
	EXPECT_NE(p, nullptr);
	Real_Tim_Free(p);
	p = safe_malloc(0);
	EXPECT_NE(p, nullptr) << "null means refused";
	Real_Tim_Free(p);
	// Lets one request through and refuses the next, after which requests succeed again.
	safe_malloc_refuse_after = 1;
	p = safe_malloc(8);
	EXPECT_NE(p, nullptr);
	EXPECT_EQ(safe_malloc(8), nullptr);
	EXPECT_TRUE(miditest::HasMessage("Sorry. Couldn't malloc 8 bytes."));
	EXPECT_EQ(host_control_mode.opened, 0) << "the control interface is closed";
	void* q = safe_malloc(8);
	EXPECT_NE(q, nullptr) << "only the one request is refused";
	Real_Tim_Free(q);
	Real_Tim_Free(p);
}

TEST_F(MidiConfig, RefusedMemoryFailsTheReadCleanly) {
	// every allocation the read makes, refused in turn
	const std::string text = "dir x y\nbank 4\n1 piano\ndrumset 9\n2 kick\n";
	for (int n = 0; n < 8; n++) {
		miditest::ResetRenderer();
		miditest::UseFolder(folder);
		Write("test.cfg", text);
		safe_malloc_refuse_after = n;
		const int result = read_config_file("test.cfg");
		safe_malloc_refuse_after = -1;
		// 0 is accepted too, because n may be larger than the number of requests the reading
		// makes. A refusal has to give -1 and must not pass for a fault in the text.
		EXPECT_TRUE(result == 0 || result == -1) << n;
	}
}

}  // namespace
