// Render demos and video capture through the engine core: recordings that
// play back under every compression, the refusals of missing and damaged
// demos, the end of a timed playback with its message and its quit, the
// numbered names and what happens once they run out, capture screenshots
// and the encoder parameter file, and recompression.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/console/CmdSystem.h"
#include "framework/files/DemoFile.h"
#include "framework/tests/EngineCoreFixture.h"
#include "kulib/Heap.h"

namespace {

// Keeps the file names of the screenshots asked for.
class ScreenshotRenderSystem : public kuRecordingRenderSystem {
public:
	// Each entry is the file name, the size, the blend count and, if a render view came with the
	// request, " view". An expected string such as "demos/x/x_00000.tga 256x256 16" therefore also
	// asserts that the view was null.
	std::vector<std::string> shots;
	bool TakeScreenshot(int w, int h, const char* fileName, int blends, renderView_s* ref) override {
		shots.push_back(std::string(fileName) + " " + std::to_string(w) + "x" + std::to_string(h) + " " +
		                std::to_string(blends) + (ref == nullptr ? "" : " view"));
		// Reports success although no picture is written, so a test can check the requests but
		// will not find the image files.
		return true;
	}
};

// Lives outside the fixture because the quit command is registered once for the suite, by a lambda
// that captures nothing, before there is a test object to count in.
int quitCalls = 0;

// The tests drive the one global commonLocal, so whatever a test leaves open or switched on would
// reach the next one unless SetUp and TearDown put it back.
class DemoTest : public kuEngineCoreTest {
protected:
	ScreenshotRenderSystem screen;  // after the fixture's: it is renderSystem while the test runs

	static void SetUpTestSuite() {
		kuEngineCoreTest::SetUpTestSuite();
		// a timed demo that quits must not end the test process
		cmdSystem->RemoveCommand("quit");
		cmdSystem->AddCommand(
		    "quit", [](const kuCmdArgs&) { quitCalls++; }, CMD_SYSTEM, "counts quits");
	}

	void SetUp() override {
		kuEngineCoreTest::SetUp();
		quitCalls = 0;
		// Several tests change the scheme and do not set it back, so each test has to start from
		// the same one.
		cvarSystem->SetCVarString("com_compressDemos", "1");
	}

	// A test can leave early through a failed ASSERT with a demo still open. Both demos are
	// deleted here and their pointers cleared, so the next test does not begin in the middle of a
	// playback or recording.
	void TearDown() override {
		delete commonLocal.readDemo;
		commonLocal.readDemo = nullptr;
		delete commonLocal.writeDemo;
		commonLocal.writeDemo = nullptr;
		commonLocal.aviCapturing = false;
		commonLocal.timeDemoMode = 0;
		// A timed demo leaves its quit in the command buffer. Running the buffer here, while the
		// engine core is still up, keeps such a command from running inside the next test.
		cmdSystem->ExecuteCommandBuffer();
		kuEngineCoreTest::TearDown();
	}

	// Gives the whole file as a string, with "<missing>" for one that can't be read, so that an
	// absent file and an empty one compare differently.
	static std::string ReadAll(const char* name) {
		void* buffer = nullptr;
		const int length = fileSystem->ReadFile(name, &buffer);
		if (length < 0) {
			return "<missing>";
		}
		// The length is passed along because the content may hold zero bytes: the reserved
		// game000.game is a single one, which a plain C string would turn into nothing.
		std::string text(static_cast<const char*>(buffer), length);
		fileSystem->FreeFile(buffer);
		return text;
	}

	// A demo of the given stream ints, written through a demo file so that it has its header.
	static void MakeDemo(const char* name, const std::vector<int>& ints) {
		kuDemoFile f;
		// A failed ASSERT returns from this helper only. The calling test goes on and then fails
		// at its own checks on the playback.
		ASSERT_TRUE(f.OpenForWriting(name));
		for (int v : ints) {
			f.WriteInt(v);
		}
		// Closed before returning, since the callers open the same name for reading straight away.
		f.Close();
	}
};

TEST_F(DemoTest, RecordingPlaysBackUnderEveryCompression) {
	// Every pass records under the same name, so a recording with a given name replaces the file
	// of the pass before; only the numbered names look for a free one.
	for (const char* scheme : {"0", "1", "2", "3"}) {
		SCOPED_TRACE(scheme);
		cvarSystem->SetCVarString("com_compressDemos", scheme);
		out.clear();
		cmdSystem->ExecuteCommandText("recordDemo round");
		ASSERT_NE(commonLocal.WriteDemo(), nullptr);
		cmdSystem->ExecuteCommandText("stopRecording");
		EXPECT_EQ(commonLocal.WriteDemo(), nullptr);

		// the stream starts with the version record, then the sound world's state
		kuDemoFile f;
		ASSERT_TRUE(f.OpenForReading("demos/round.demo"));
		// None of the expected values is -1, so a read that delivers nothing shows up as a
		// mismatch.
		int token = -1, version = -1, sound = -1, kind = -1;
		f.ReadInt(token);
		f.ReadInt(version);
		f.ReadInt(sound);
		f.ReadInt(kind);
		EXPECT_EQ(token, 3);
		EXPECT_EQ(version, 3);
		EXPECT_EQ(sound, 2);
		EXPECT_EQ(kind, 0);
		f.Close();

		cmdSystem->ExecuteCommandText("playDemo round");
		ASSERT_NE(commonLocal.ReadDemo(), nullptr) << "its own playback takes the version record";
		// playDemo has already advanced the first frame by itself. That is why the single advance
		// below is enough to reach the end of the stream.
		EXPECT_EQ(commonLocal.demoFrames, 1);
		commonLocal.AdvanceRenderDemoFrame();
		EXPECT_EQ(commonLocal.ReadDemo(), nullptr) << "the end of the stream ends playback";
		const std::string printed = Printed();
		EXPECT_NE(printed.find("recording to demos/round.demo\n"), std::string::npos) << printed;
		EXPECT_NE(printed.find("stopped recording demos/round.demo.\n"), std::string::npos) << printed;
		EXPECT_NE(printed.find("stopped playing demos/round.demo.\n"), std::string::npos) << printed;
		EXPECT_EQ(printed.find("ERROR"), std::string::npos) << printed;
		EXPECT_EQ(printed.find("fps"), std::string::npos) << "only a timed playback reports its rate";
	}
}

TEST_F(DemoTest, TheMenuStopsAPlayingDemo) {
	// The ints after the first 3, 3 pair keep the stream from being used up at the start. The
	// ASSERT below confirms that the demo is still playing, so it must be StartMenu that ends it.
	MakeDemo("demos/long.demo", {3, 3, 3, 3, 0});
	cmdSystem->ExecuteCommandText("playDemo long");
	ASSERT_NE(commonLocal.ReadDemo(), nullptr);
	commonLocal.StartMenu(false);
	EXPECT_EQ(commonLocal.ReadDemo(), nullptr);
	EXPECT_NE(Printed().find("stopped playing demos/long.demo.\n"), std::string::npos) << out;
}

TEST_F(DemoTest, RecordingTogglesAndStopsWithTheMap) {
	// Nothing is being recorded yet: this must only print the "not recording" message checked at
	// the end.
	cmdSystem->ExecuteCommandText("stopRecording");
	cmdSystem->ExecuteCommandText("recordDemo toggled");
	cmdSystem->ExecuteCommandText("recordDemo toggled");
	EXPECT_EQ(commonLocal.WriteDemo(), nullptr) << "a second recordDemo stops the first";
	cmdSystem->ExecuteCommandText("recordDemo unloaded");
	commonLocal.UnloadMap();
	EXPECT_EQ(commonLocal.WriteDemo(), nullptr);
	const std::string printed = Printed();
	EXPECT_NE(printed.find("kuCommonLocal::StopRecordingRenderDemo: not recording\n"), std::string::npos);
	EXPECT_NE(printed.find("stopped recording demos/toggled.demo.\n"), std::string::npos);
	EXPECT_NE(printed.find("stopped recording demos/unloaded.demo.\n"), std::string::npos);
}

TEST_F(DemoTest, NumberedNamesTakeTheFirstFreeOne) {
	// Without a name the command searches from 000 upwards. The first recording leaves demo000
	// behind, so the second takes demo001, while demoShot counts in a series of its own and gets
	// shot000. The test relies on none of these files being there when it starts.
	cmdSystem->ExecuteCommandText("recordDemo");
	cmdSystem->ExecuteCommandText("stopRecording");
	cmdSystem->ExecuteCommandText("recordDemo");
	cmdSystem->ExecuteCommandText("stopRecording");
	cmdSystem->ExecuteCommandText("demoShot");
	EXPECT_EQ(commonLocal.WriteDemo(), nullptr) << "a demo shot leaves no recording running";
	const std::string printed = Printed();
	EXPECT_NE(printed.find("stopped recording demos/demo000.demo."), std::string::npos) << printed;
	EXPECT_NE(printed.find("stopped recording demos/demo001.demo."), std::string::npos) << printed;
	EXPECT_NE(printed.find("stopped recording demos/shot000.demo."), std::string::npos) << printed;
}

TEST_F(DemoTest, TakenNamesAreNeverOverwritten) {
	struct {
		const char* command;
		const char* pattern;
	} cases[] = {
	    {"recordDemo", "demos/demo%03i.demo"},
	    {"aviGame", "demos/game%03i.game"},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.command);
		const std::string pattern = c.pattern;
		// Fills 000 to 998, which is all 999 names the commands try, so the search has nothing
		// left to find.
		for (int i = 0; i < 999; i++) {
			char name[64];
			snprintf(name, sizeof(name), pattern.c_str(), i);
			fileSystem->WriteFile(name, "kept", 4);
		}
		out.clear();
		cmdSystem->ExecuteCommandText(c.command);
		EXPECT_EQ(commonLocal.WriteDemo(), nullptr);
		EXPECT_FALSE(commonLocal.aviCapturing);
		char last[64];
		snprintf(last, sizeof(last), pattern.c_str(), 998);
		// The last name is the one to check: a search that simply stopped at its final number
		// would go on to write over 998.
		EXPECT_EQ(ReadAll(last), "kept");
		const std::string printed = Printed();
		EXPECT_NE(printed.find("all 999 names of " + pattern + " are taken\n"), std::string::npos) << printed;
		// The files are removed again because the game capture test expects game000 to be free.
		for (int i = 0; i < 999; i++) {
			char name[64];
			snprintf(name, sizeof(name), pattern.c_str(), i);
			fileSystem->RemoveFile(name);
		}
	}
}

TEST_F(DemoTest, MissingDemoReturnsToTheMenu) {
	recordingGame.calls.clear();
	cmdSystem->ExecuteCommandText("playDemo nowhere");
	EXPECT_EQ(commonLocal.ReadDemo(), nullptr);
	EXPECT_NE(Printed().find("couldn't open demos/nowhere.demo\n"), std::string::npos);
	EXPECT_TRUE(recordingGame.shellActive) << "the menu is up";
	out.clear();
	cmdSystem->ExecuteCommandText("playDemo");
	cmdSystem->ExecuteCommandText("timeDemo");
	commonLocal.StartPlayingRenderDemo("");
	// The whole output is compared, so the three calls above may print this line only once between
	// them and nothing else.
	EXPECT_EQ(Printed(), "kuCommonLocal::StartPlayingRenderDemo: no name specified\n");
}

// Every error here is recoverable only while fewer than five come in a row: this file raises four.
TEST_F(DemoTest, DamagedDemosAreRefusedWithTheFileClosed) {
	// The streams go wrong one step later each time: {3} has no version after its token, {3, 4}
	// has the wrong version, {3, 3, 7} passes the version record and then meets an unknown token,
	// and {3, 3, 1, 42} has a known token whose record nobody can take.
	struct {
		const char* name;
		std::vector<int> ints;
		const char* error;
	} cases[] = {
	    {"demos/cut.demo", {3}, "render demo is cut short in its version record"},
	    {"demos/newer.demo", {3, 4}, "render demo version 4 is not 3"},
	    {"demos/bad.demo", {3, 3, 7}, "Bad render demo token"},
	    {"demos/world.demo", {3, 3, 1, 42}, "render demo record: no render world reads it"},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.name);
		MakeDemo(c.name, c.ints);
		// A demo that is wrongly accepted leaves this text in place and fails the comparison
		// below.
		std::string error = "no error";
		// The refusal may come from the start or from the next frame, depending on how far the
		// stream is good, so both calls share one try.
		try {
			commonLocal.StartPlayingRenderDemo(c.name);
			commonLocal.AdvanceRenderDemoFrame();
		} catch (kuException& ex) {
			error = ex.GetError();
		}
		EXPECT_EQ(error, c.error);
		// Checked before TearDown deletes anything: the playback code itself has to let go of the
		// demo when it raises the error.
		EXPECT_EQ(commonLocal.ReadDemo(), nullptr);
		EXPECT_EQ(commonLocal.timeDemoMode, 0);
	}
}

TEST_F(DemoTest, TimedPlaybackEndsWithItsRate) {
	MakeDemo("demos/timed.demo", {3, 3});
	struct {
		const char* command;
		int quits;
	} cases[] = {
	    {"timeDemo timed", 0},
	    {"timeDemo timed twice", 0},  // the warming pass ends at the end of the stream
	    {"timeDemoQuit timed", 1},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.command);
		out.clear();
		// SetUp runs once for the whole test, so the count has to be reset for each case.
		quitCalls = 0;
		cmdSystem->ExecuteCommandText(c.command);
		ASSERT_NE(commonLocal.ReadDemo(), nullptr);
		EXPECT_NE(commonLocal.timeDemoMode, 0);
		commonLocal.AdvanceRenderDemoFrame();
		EXPECT_EQ(commonLocal.ReadDemo(), nullptr);
		EXPECT_EQ(commonLocal.timeDemoMode, 0);
		// The quit is only queued when the playback ends. Without running the buffer the count
		// would still be 0 for timeDemoQuit.
		cmdSystem->ExecuteCommandBuffer();
		EXPECT_EQ(quitCalls, c.quits);
		const std::string printed = Printed();
		EXPECT_NE(printed.find("1 frames rendered in "), std::string::npos) << printed;
		EXPECT_NE(printed.find(" fps\n"), std::string::npos) << printed;
		// A single frame may take no measurable time, and the rate must still be printed as a
		// number.
		EXPECT_EQ(printed.find("nan"), std::string::npos) << printed;
	}
}

TEST_F(DemoTest, CaptureTakesNumberedScreenshotsAndWritesTheEncoderParameters) {
	MakeDemo("demos/x.demo", {3, 3});
	cmdSystem->ExecuteCommandText("aviDemo x");
	ASSERT_TRUE(commonLocal.aviCapturing);
	EXPECT_EQ(commonLocal.aviCaptureName, "x");
	for (int i = 0; i < 3; i++) {
		commonLocal.CaptureAVIFrame();
	}
	commonLocal.AdvanceRenderDemoFrame();
	EXPECT_FALSE(commonLocal.aviCapturing) << "the end of the demo ends its capture";
	// Each captured frame asks for its screenshot twice under the same name, so three frames give
	// six entries. The number goes up by one per frame, from 00000 to 00002, and the parameter
	// file names the same range.
	const std::vector<std::string> expected = {"demos/x/x_00000.tga 256x256 16", "demos/x/x_00000.tga 256x256 16",
	                                           "demos/x/x_00001.tga 256x256 16", "demos/x/x_00001.tga 256x256 16",
	                                           "demos/x/x_00002.tga 256x256 16", "demos/x/x_00002.tga 256x256 16"};
	EXPECT_EQ(screen.shots, expected);
	EXPECT_EQ(ReadAll("demos/x/x.roqParam"),
	          "INPUT_DIR demos/x\nFILENAME demos/x/x.RoQ\n\nINPUT\nx_*.tga [00000-00002]\nEND_INPUT\n");
	EXPECT_NE(Printed().find("captured 3 frames for x.\n"), std::string::npos);
}

TEST_F(DemoTest, GameCaptureOutsideAMapStillRunsAndReservesItsName) {
	cmdSystem->ExecuteCommandText("aviGame");
	EXPECT_TRUE(commonLocal.aviCapturing);
	EXPECT_EQ(commonLocal.aviCaptureName, "game000");
	// Built with a count because a "\0" literal would make an empty string. The file holds one
	// zero byte, enough for the name to count as taken by the next numbered capture.
	EXPECT_EQ(ReadAll("demos/game000.game"), std::string(1, '\0'));
	commonLocal.CaptureAVIFrame();
	cmdSystem->ExecuteCommandText("aviGame");
	EXPECT_FALSE(commonLocal.aviCapturing) << "a second aviGame ends the capture";
	const std::string printed = Printed();
	EXPECT_NE(printed.find("No map spawned.\n"), std::string::npos);
	EXPECT_NE(printed.find("captured 1 frames for game000.\n"), std::string::npos);
	// Frees the number again, as the test relies on getting 000.
	fileSystem->RemoveFile("demos/game000.game");
}

TEST_F(DemoTest, CompressDemoRewritesAndRestoresTheVariables) {
	// Both variables get values that differ from what the command works with: it packs with scheme
	// 2, so a variable that was not restored would not read "0" afterwards.
	cvarSystem->SetCVarString("com_compressDemos", "0");
	cvarSystem->SetCVarString("com_preloadDemos", "1");
	MakeDemo("demos/d.demo", {3, 3});
	cmdSystem->ExecuteCommandText("compressDemo d");
	// The failing and the wrongly used command run before the variables are checked, so these
	// early ways out must leave them as they were too.
	cmdSystem->ExecuteCommandText("compressDemo missing");
	cmdSystem->ExecuteCommandText("compressDemo");
	EXPECT_STREQ(cvarSystem->GetCVarString("com_compressDemos"), "0");
	EXPECT_STREQ(cvarSystem->GetCVarString("com_preloadDemos"), "1");
	// Set back by hand, since SetUp resets only the compression variable.
	cvarSystem->SetCVarString("com_preloadDemos", "0");

	const std::string packed = ReadAll("demos/d_compressed.demo");
	// Makes sure that the scheme number behind the header is there before the next line indexes
	// it.
	ASSERT_GE(packed.size(), (size_t)kuDemoFile::HEADER_LENGTH + 4);
	EXPECT_EQ(packed[kuDemoFile::HEADER_LENGTH], 2) << "LZSS by default";
	const std::string printed = Printed();
	EXPECT_NE(printed.find("Compressing demos/d.demo to demos/d_compressed.demo...\n"), std::string::npos) << printed;
	EXPECT_NE(printed.find("Done\n"), std::string::npos);
	EXPECT_NE(printed.find("Could not open demos/missing.demo for reading\n"), std::string::npos);
	EXPECT_NE(printed.find("use: CompressDemo <file> [scheme]\n"), std::string::npos);

	// Plays the rewritten file, which shows that the packed stream can be read back and not just
	// that its header names the scheme.
	out.clear();
	cmdSystem->ExecuteCommandText("playDemo d_compressed");
	ASSERT_NE(commonLocal.ReadDemo(), nullptr);
	commonLocal.AdvanceRenderDemoFrame();
	EXPECT_EQ(commonLocal.ReadDemo(), nullptr);
	EXPECT_EQ(Printed().find("ERROR"), std::string::npos);
}

TEST_F(DemoTest, PlaybackSurvivesEveryFailedAllocation) {
	cvarSystem->SetCVarString("com_compressDemos", "2");
	cmdSystem->ExecuteCommandText("recordDemo swept");
	cmdSystem->ExecuteCommandText("stopRecording");
	cvarSystem->SetCVarString("com_preloadDemos", "1");
	bool failed = true;
	// Run n makes the n-th allocation fail. If playback needed 40 allocations, runs 1 to 40 would
	// each lose a different one and run 41 would lose none, which ends the loop. The limit of
	// 10000 stops a sweep that never gets there.
	for (int n = 1; failed && n < 10000; n++) {
		SCOPED_TRACE(n);
		out.clear();
		bool stopped = false;
		Mem_TestFailAllocation(n);
		try {
			commonLocal.StartPlayingRenderDemo("demos/swept");
			commonLocal.AdvanceRenderDemoFrame();
		} catch (kuException&) {
			stopped = true;
		} catch (kuTestFatalError&) {
			stopped = true;
		}
		failed = Mem_TestAllocationFailed();
		// Switched off before the checks, because Printed() and the strings below allocate memory
		// as well and must not be the ones to fail.
		Mem_TestFailAllocation(0);
		const std::string printed = Printed();
		// A run may end in an error or in a demo that could not be opened. In all other cases,
		// even if an allocation did fail, playback must have come to its normal end and closed the
		// demo.
		if (!stopped && printed.find("couldn't open") == std::string::npos) {
			EXPECT_NE(printed.find("stopped playing "), std::string::npos) << printed;
			EXPECT_EQ(commonLocal.ReadDemo(), nullptr);
		}
		// An error can leave the demo in place; deleting it lets each run start from the same
		// state.
		delete commonLocal.readDemo;
		commonLocal.readDemo = nullptr;
	}
	// Still true here means that the loop hit its limit and not that playback was covered to its
	// end.
	EXPECT_FALSE(failed) << "the sweep reached a run without a failure";
	cvarSystem->SetCVarString("com_preloadDemos", "0");
}

}  // namespace
