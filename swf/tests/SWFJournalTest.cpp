// The engine program itself, on a virtual display, replaying a journal this
// test writes into a "dialog" movie of its own: a button whose "onRelease"
// prints the focused field's text and answers the dialog, and the field that
// takes the typed characters and keys. With the game thread drawing, the
// movie takes a few seconds of events from the main thread.

#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "swf/tests/SWFActionAssembler.h"
#include "swf/tests/SWFTimelineWriter.h"
#include "sys/Sys.h"
#include "sys/tests/VirtualDisplay.h"
#include "tests/support/ProgramRun.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TestPaths.h"
#include "tests/support/WaitUntil.h"

namespace {

kuVirtualDisplay display;

// The records of "journal.dat": each event's 32-byte little-endian image, then its data.
class kuJournalWriter {
public:
	void Event(sysEventType_t type, int value = 0, int value2 = 0, int device = 0, const std::string& data = "") {
		const int32_t fields[4] = {type, value, value2, data.empty() ? 0 : static_cast<int32_t>(data.size() + 1)};
		uint8_t record[32] = {};
		memcpy(record, fields, sizeof(fields));
		memcpy(record + 24, &device, 4);
		bytes.insert(bytes.end(), record, record + sizeof(record));
		if (!data.empty()) {
			bytes.insert(bytes.end(), data.begin(), data.end());
			bytes.push_back(0);
		}
	}
	// The empty event that ends a frame's events.
	void EndFrame(int frames = 1) {
		for (int i = 0; i < frames; i++) {
			Event(SEV_NONE);
		}
	}
	void Line(const std::string& text) { Event(SEV_CONSOLE, 0, 0, 0, text + "\n"); }
	void Key(int key, bool down) { Event(SEV_KEY, key, down ? 1 : 0); }
	void Click() {
		Key(286, true);
		Key(286, false);
	}
	void Type(const std::vector<int>& chars) {
		for (int c : chars) {
			Event(SEV_CHAR, c);
		}
	}

	bytes_t bytes;
};

// The stage is 640 x 480; the button's square covers 100..200 x 100..150 of it.
bytes_t DialogMovie() {
	kuBitWriter font;  // no outlines: the engine font draws the field
	font.U16(1);
	font.Byte(0);
	font.Byte(0);
	const std::string name = "Arial_Narrow";
	font.Byte(static_cast<int>(name.size()));
	for (char c : name) {
		font.Byte(c);
	}
	font.U16(0);
	font.U16(2);  // the code table right after the one offset

	kuBitWriter field;
	field.U16(2);
	field.U(5, 15);
	for (int v : {0, 8000, 4000, 4800}) {
		field.S(15, v);
	}
	field.Align();
	field.Byte(0x05);  // text colour, font
	field.Byte(0x00);
	field.U16(1);
	field.U16(960);
	for (int c : {255, 255, 255, 255}) {
		field.Byte(c);
	}
	field.String("");

	kuBitWriter square;
	square.U16(3);
	square.U(5, 13);
	for (int v : {0, 2000, 0, 1000}) {
		square.S(13, v);
	}
	square.Align();
	square.Byte(1);  // one solid fill
	square.Byte(0x00);
	for (int c : {200, 40, 40}) {
		square.Byte(c);
	}
	square.Byte(0);     // no lines
	square.U(4, 1);     // fill index bits
	square.U(4, 0);     // line index bits
	square.U(6, 0x05);  // move, fill 1
	square.U(5, 1);     // move bits: the start is 0, 0
	square.S(1, 0);
	square.S(1, 0);
	square.U(1, 1);  // fill 1 on the right of the edges
	for (const auto& [vertical, delta] : {std::pair{false, 2000}, {true, 1000}, {false, -2000}, {true, -1000}}) {
		square.U(2, 3);   // an edge, a straight one
		square.U(4, 11);  // 13 bits
		square.U(1, 0);
		square.U(1, vertical ? 1 : 0);
		square.S(13, delta);
	}
	square.U(6, 0);

	// the button prints what was typed, then answers the dialog it is part of
	kuActionAssembler release;
	release.Str("typed ").Str("field").Op(Action_GetVariable).Str("text").Op(Action_GetMember).Op(Action_Add2);
	release.Op(Action_Trace);
	release.Int(0).Str("acceptCallBack").Op(Action_CallFunction).Op(Action_Pop);
	kuActionAssembler start;
	start.Bool(true).Int(1).Str("inhibitControl").Op(Action_CallFunction).Op(Action_Pop);
	start.Str("_global").Op(Action_GetVariable).Str("focusWindow").Str("field").Op(Action_GetVariable);
	start.Op(Action_SetMember);
	start.Str("button").Op(Action_GetVariable).Str("onRelease").DefineFunction("", {}, release.Bytes());
	start.Op(Action_SetMember);
	start.Op(Action_End);
	const actionBytes_t actions = start.Bytes();

	bytes_t tags =
	    Tag(Tag_DefineFont2, font.Data()) + Tag(Tag_DefineEditText, field.Data()) +
	    Tag(Tag_DefineShape, square.Data()) + DefineSprite(4, {Place({.depth = 1, .character = 3})}) +
	    Place({.depth = 1, .character = 4, .matrix = placeMatrix_t{.tx = 2000, .ty = 2000}, .name = "button"}) +
	    Place({.depth = 2, .character = 2, .name = "field"}) +
	    Tag(Tag_DoAction, bytes_t(actions.begin(), actions.end())) + Show() + Tag(Tag_End);
	return Movie(tags, 1, 'F', 8, StageRect(0, 12800, 0, 9600));
}

class SWFJournalTest : public ::testing::Test {
protected:
	static void SetUpTestSuite() { ASSERT_TRUE(display.Start()); }
	static void TearDownTestSuite() { display.Stop(); }

	std::string dir;

	void SetUp() override {
		dir = kuMakeTempFolder("vork3-swfjournal-");
		ASSERT_FALSE(dir.empty());
		for (const char* sub :
		     {"/data", "/data/vork3", "/data/vork3/base", "/install", "/install/base", "/install/base/swf"}) {
			ASSERT_EQ(mkdir((dir + sub).c_str(), 0700), 0) << sub;
		}
		// the game's own files through links, so that what the engine writes beside them stays here
		char cwd[4096];
		ASSERT_NE(getcwd(cwd, sizeof(cwd)), nullptr);
		const std::string base = std::string(cwd) + "/base";
		DIR* d = opendir(base.c_str());
		ASSERT_NE(d, nullptr) << base;
		while (dirent* e = readdir(d)) {
			const std::string entry = e->d_name;
			if (entry == "." || entry == ".." || entry == "generated" || entry == "swf") {
				continue;
			}
			EXPECT_EQ(symlink((base + "/" + entry).c_str(), (dir + "/install/base/" + entry).c_str()), 0) << entry;
		}
		closedir(d);
		const bytes_t movie = DialogMovie();
		std::ofstream(dir + "/install/base/swf/dialog.swf", std::ios::binary)
		    .write(reinterpret_cast<const char*>(movie.data()), static_cast<std::streamsize>(movie.size()));
	}
	void TearDown() override {
		const std::string cmd = "rm -rf '" + dir + "'";
		(void)system(cmd.c_str());
	}

	// Replays the journal with the settings given; the dialog's steps and the movie's prints are shown.
	kuProgramRun Replay(const kuJournalWriter& journal, const std::vector<std::string>& settings) {
		const std::string saved = dir + "/data/vork3/base/";
		std::ofstream(saved + "journal.dat", std::ios::binary)
		    .write(reinterpret_cast<const char*>(journal.bytes.data()),
		           static_cast<std::streamsize>(journal.bytes.size()));
		std::ofstream(saved + "journaldata.dat");  // no configuration files: they come from the disk
		std::vector<std::string> args = {
		    "+set", "fs_basepath", dir + "/install",    "+set", "com_journal", "2", "+set", "swf_debug",
		    "1",    "+set",        "popupDialog_debug", "1"};
		args.insert(args.end(), settings.begin(), settings.end());
		// sound through OpenAL's silent output: no sound server's threads in the process. A replay takes seconds;
		// one that hangs fails here with where the engine's threads stood, both replays within the runner's limit.
		return kuRunProgram(dir, kuTestEngineExe(), kuEngineArgs(args), "/dev/null", {"ALSOFT_DRIVERS=null"},
		                    2 * LONG_TIMEOUT_MS);
	}

	// From a started engine to a shown dialog movie.
	static void ShowDialog(kuJournalWriter& journal) {
		journal.EndFrame(5);
		journal.Line("testShowDialog 1");
		journal.EndFrame(5);
	}
	static void Quit(kuJournalWriter& journal) {
		journal.EndFrame(5);
		journal.Line("quit");
		journal.EndFrame(5);
	}
};

size_t Count(const std::string& text, const std::string& what) {
	size_t n = 0;
	for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) {
		n++;
	}
	return n;
}

TEST_F(SWFJournalTest, ReplayedEventsTypeIntoTheFieldAndTheButtonAnswersTheDialog) {
	kuJournalWriter journal;
	ShowDialog(journal);
	// the pointer starts at the stage's centre; a click beside the button takes nothing
	journal.Event(SEV_MOUSE, 100, 100);
	journal.Click();
	journal.EndFrame();
	journal.Type({'h', 0xE9, 'y', 'o'});
	journal.Key(14, true);  // backspace takes the last character back
	journal.Key(14, false);
	journal.EndFrame();
	// onto the button from (420, 340)
	journal.Event(SEV_MOUSE, -260, -220);
	journal.EndFrame();
	journal.Click();
	journal.EndFrame();
	Quit(journal);

	const kuProgramRun run = Replay(journal, {});
	EXPECT_EQ(run.status, 0) << run.err << run.out;
	EXPECT_NE(run.out.find("Replaying journaled events\n"), std::string::npos) << run.out;
	const size_t typed = run.out.find("SWF Trace: typed h\xC3\xA9y\n");
	ASSERT_NE(typed, std::string::npos) << run.out;
	EXPECT_EQ(Count(run.out, "SWF Trace:"), 1u) << run.out;
	// the answer clears the dialog's message, and the next frame takes the message away
	const size_t cleared = run.out.find("[ClearDialog] msg: GDM_SWAP_DISKS_TO1", typed);
	EXPECT_NE(cleared, std::string::npos) << run.out;
	EXPECT_NE(run.out.find("[Render] removing GDM_SWAP_DISKS_TO1", cleared), std::string::npos) << run.out;
	EXPECT_EQ(Count(run.out, "[ClearDialog]"), 1u) << run.out;
	EXPECT_NE(run.out.find("kuLib::ShutDown();\n"), std::string::npos) << "the replayed quit";
}

// Under ThreadSanitizer this is the check that the game thread's drawing and the main thread's events never
// touch the movie at once.
TEST_F(SWFJournalTest, TheGameThreadDrawsTheMovieWhileTheMainThreadFeedsItEvents) {
	kuJournalWriter journal;
	ShowDialog(journal);
	journal.Event(SEV_MOUSE, -160, -120);  // from the centre onto the button
	journal.EndFrame();
	for (int frame = 0; frame < 150; frame++) {
		// over the button and off it, a character, a key and a click beside it
		journal.Event(SEV_MOUSE, frame % 2 == 0 ? 200 : -200, 0);
		if (frame % 3 == 0) {
			journal.Type({'a' + frame % 26});
		}
		if (frame % 5 == 0) {
			journal.Key(14, true);
			journal.Key(14, false);
		}
		if (frame % 14 == 8) {
			journal.Click();  // beside it: after an even frame the pointer is off the button
		}
		journal.Event(SEV_JOYSTICK, frame % 4, frame);
		journal.EndFrame();
	}
	journal.Click();
	journal.EndFrame();
	Quit(journal);

	const kuProgramRun run = Replay(journal, {"+set", "com_smp", "1"});
	EXPECT_EQ(run.status, 0) << run.err << run.out;
	EXPECT_EQ(run.err.find("ThreadSanitizer"), std::string::npos) << run.err;
	EXPECT_EQ(Count(run.out, "SWF Trace: typed "), 1u) << run.out;
	EXPECT_EQ(Count(run.out, "[ClearDialog] msg: GDM_SWAP_DISKS_TO1"), 1u) << run.out;
}

}  // namespace
