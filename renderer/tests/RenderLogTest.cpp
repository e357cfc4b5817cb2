// The render log: numbered files under the save path, their header, blocks
// with gap lines and indentation, and lines at the detail asked for.

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "framework/console/CVarSystem.h"
#include "renderer/RenderLocal.h"
#include "renderer/RenderLog.h"
#include "tests/support/TestCommon.h"

namespace {

// The log takes its clock as a plain function, so the time it returns lives outside the fixture.
// The unit is the microsecond: a step of 1000 is reported as 1.0 msec.
uint64_t fakeNow = 0;
uint64_t FakeClock() {
	return fakeNow;
}

// The number is padded to four digits, so 3 gives renderlogPC_0003.txt.
std::string LogPath(int number) {
	char name[64];
	snprintf(name, sizeof(name), "renderlogPC_%04i.txt", number);
	return std::string(cvarSystem->GetCVarString("fs_savepath")) + "/base/" + name;
}

// The file's text with the file class's line ends made plain.
std::string ReadFile(const std::string& path) {
	// Binary mode hands over the bytes as written, and the loop below drops the carriage returns.
	// A file that can't be opened gives an empty string.
	std::ifstream in(path, std::ios::binary);
	std::stringstream s;
	s << in.rdbuf();
	std::string text;
	for (char c : s.str()) {
		if (c != '\r') {
			text += c;
		}
	}
	return text;
}

// The text after the two header lines.
std::string Body(const std::string& text) {
	// The first empty line ends the header. Without one the result is empty, so a comparison with
	// an expected body fails instead of matching header text.
	size_t at = text.find("\n\n");
	return at == std::string::npos ? "" : text.substr(at + 2);
}

class RenderLogTest : public ::testing::Test {
protected:
	void SetUp() override {
		testCommon.Clear();
		fakeNow = 1000000;
		log.SetClock(FakeClock);
		r_logFile.SetInteger(0);
		// Level 2 lets Printf lines through as well as block lines; the detail level test sets its
		// own value.
		cvarSystem->SetCVarString("r_logLevel", "2");
		// The tests reuse the numbers 1 to 3, so files left by an earlier test must go before
		// their contents can prove anything.
		for (int i = 1; i <= 3; i++) {
			remove(LogPath(i).c_str());
		}
	}
	// The counter goes back to zero because the cvar outlives the fixture and its log.
	void TearDown() override {
		log.Close();
		r_logFile.SetInteger(0);
	}
	kuRenderLog log;
};

TEST_F(RenderLogTest, EachLoggedFrameGetsItsOwnFileCountingDown) {
	r_logFile.SetInteger(3);
	// With the counter at 3, the frames write files 3, 2 and 1, and the fourth finds it at zero
	// and writes none.
	for (int frame = 0; frame < 4; frame++) {
		log.StartFrame();
		log.OpenBlock(frame == 0 ? "first" : "later");
		log.CloseBlock();
		log.EndFrame();
	}
	EXPECT_EQ(r_logFile.GetInteger(), 0);
	EXPECT_FALSE(log.IsOpen());
	for (int n : {3, 2, 1}) {
		const std::string text = ReadFile(LogPath(n));
		SCOPED_TRACE(n);
		EXPECT_EQ(text.substr(0, 3), "// ");
		// Closing a block writes no line of its own, so the body ends with the last opening line.
		EXPECT_EQ(Body(text), n == 3 ? "Frame {\n    first {\n" : "Frame {\n    later {\n");
		EXPECT_NE(testCommon.prints.find("Opened logfile " + LogPath(n) + "\n"), std::string::npos);
	}
	EXPECT_NE(testCommon.prints.find("Closing logfile\n"), std::string::npos);
	EXPECT_NE(testCommon.prints.find("Frame logged.\n"), std::string::npos);
	EXPECT_FALSE(testCommon.refreshOnPrint);
}

TEST_F(RenderLogTest, TheHeaderCarriesTheDateAndTheVersion) {
	r_logFile.SetInteger(1);
	log.StartFrame();
	log.EndFrame();
	const std::string text = ReadFile(LogPath(1));
	// asctime layout: "Sun Dec 27 05:03:38 2026\n"
	const size_t firstLine = text.find('\n');
	ASSERT_NE(firstLine, std::string::npos);
	// The date changes from run to run, so just its length is compared: three characters for the
	// comment mark and 24 for the date.
	EXPECT_EQ(firstLine, std::string("// Sun Dec 27 05:03:38 2026").size()) << text;
	// The text between the first two line ends: with breaks at 27 and 40 it starts at 28 and takes
	// 12 characters.
	const std::string second = text.substr(firstLine + 1, text.find('\n', firstLine + 1) - firstLine - 1);
	EXPECT_EQ(second, std::string("// ") + cvarSystem->GetCVarString("si_version"));
}

TEST_F(RenderLogTest, LinesFollowTheDetailLevelAndTheIndentation) {
	struct Case {
		const char* level;
		const char* body;
	};
	// Level 1 keeps block lines and drops Printf lines; level 2 keeps both. Each open block adds
	// four spaces, so the GL_State line inside Frame and pass gets eight.
	const Case cases[] = {
	    {"1", "Frame {\n    pass {\n        inner {\n"},
	    {"2",
	     "Frame {\n    top line\n    pass {\n        GL_State 5\n        inner {\n            deep\n"
	     "        back out\n"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.level);
		cvarSystem->SetCVarString("r_logLevel", c.level);
		// Both cases write file 1. The whole body is compared, so the second run must replace the
		// first file and not append to it.
		r_logFile.SetInteger(1);
		log.StartFrame();
		log.Printf("top line\n");
		log.OpenBlock("pass");
		log.Printf("GL_State %i\n", 5);
		// The two ways of opening a block share one depth, so this block is indented below "pass".
		log.LogOpenBlock(RENDER_LOG_INDENT_DEFAULT, "%s", "inner");
		log.Printf("deep\n");
		log.LogCloseBlock(RENDER_LOG_INDENT_DEFAULT);
		log.Printf("back out\n");
		log.CloseBlock();
		log.EndFrame();
		EXPECT_EQ(Body(ReadFile(LogPath(1))), c.body);
	}
}

// The clock moves only between a close and the next open. Gaps of 500 and 999 microseconds leave
// no line, while 1000 and 2500 are reported as 1.0 and 2.5 msec, at the indentation of the block
// that follows.
TEST_F(RenderLogTest, AGapOfAMillisecondOrMoreSinceTheLastCloseIsReported) {
	r_logFile.SetInteger(1);
	log.StartFrame();
	log.OpenBlock("a");
	log.CloseBlock();
	fakeNow += 500;
	log.OpenBlock("b");
	log.CloseBlock();
	fakeNow += 999;
	log.OpenBlock("c");
	log.CloseBlock();
	fakeNow += 1000;
	log.OpenBlock("d");
	log.CloseBlock();
	fakeNow += 2500;
	log.OpenBlock("e");
	log.EndFrame();
	EXPECT_EQ(Body(ReadFile(LogPath(1))),
	          "Frame {\n    a {\n    b {\n    c {\n    1.0 msec gap from last closeblock\n    d {\n"
	          "    2.5 msec gap from last closeblock\n    e {\n");
}

TEST_F(RenderLogTest, NestingPastTheLimitWarnsAndClosingTooManyStaysInside) {
	r_logFile.SetInteger(1);
	log.StartFrame();  // the frame block is depth 1
	// The frame block holds level 0, so these blocks open at levels 1 to 21. Those at 20 and 21
	// warn and add no indentation, which leaves the text 20 steps deep.
	for (int i = 0; i < 21; i++) {
		log.OpenBlock("b");
	}
	ASSERT_EQ(testCommon.warnings.size(), 2u);
	EXPECT_EQ(testCommon.warnings[0], "logLevel 20 >= MAX_LOG_LEVELS");
	EXPECT_EQ(testCommon.warnings[1], "logLevel 21 >= MAX_LOG_LEVELS");
	// the two blocks past the indentation close without outdenting
	for (int i = 0; i < 3; i++) {
		log.CloseBlock();
	}
	// Of the three closes, two belong to the unindented blocks and one takes a step back, from 20
	// to 19, so x stands behind 76 spaces.
	log.Printf("x\n");
	// This is more than the blocks still open. The surplus must not push the depth below zero, so
	// "y" and the next block start at column 0.
	for (int i = 0; i < 40; i++) {
		log.CloseBlock();
	}
	log.Printf("y\n");
	log.OpenBlock("again");
	log.EndFrame();
	const std::string body = Body(ReadFile(LogPath(1)));
	EXPECT_NE(body.find("\n" + std::string(19 * 4, ' ') + "x\n"), std::string::npos) << body;
	EXPECT_NE(body.find("\ny\nagain {\n"), std::string::npos) << body;
}

TEST_F(RenderLogTest, WithoutAFileBlocksAreCountedButNeverPileUpWarnings) {
	// If an open without a file raised the depth and its close did not lower it, the limit would
	// be reached after about 20 rounds and warnings would follow.
	for (int i = 0; i < 100; i++) {
		log.OpenBlock("pass");
		log.Printf("nothing\n");
		log.CloseBlock();
	}
	EXPECT_TRUE(testCommon.warnings.empty());
	log.EndFrame();
	EXPECT_EQ(r_logFile.GetInteger(), 0);
	EXPECT_EQ(testCommon.prints.find("Frame logged"), std::string::npos);
}

TEST_F(RenderLogTest, SwitchingTheLogOffMidwayClosesTheOpenFile) {
	r_logFile.SetInteger(2);
	log.StartFrame();
	log.OpenBlock("kept");
	log.EndFrame();
	// EndFrame leaves the file open. It is the next StartFrame that sees the zero and closes it.
	ASSERT_TRUE(log.IsOpen());
	r_logFile.SetInteger(0);
	log.StartFrame();
	EXPECT_FALSE(log.IsOpen());
	EXPECT_EQ(Body(ReadFile(LogPath(2))), "Frame {\n    kept {\n");
}

TEST_F(RenderLogTest, AFileThatCannotBeOpenedIsWarnedAboutAndNotCountedDown) {
	// a folder where the file should be
	const std::string path = LogPath(1);
	ASSERT_EQ(system(("mkdir -p '" + path + "'").c_str()), 0);
	r_logFile.SetInteger(1);
	log.StartFrame();
	log.OpenBlock("lost");
	log.Printf("lost\n");
	log.EndFrame();
	// The counter stays at 1, so the failed frame doesn't use up a requested one.
	EXPECT_EQ(r_logFile.GetInteger(), 1);
	ASSERT_EQ(testCommon.warnings.size(), 1u);
	EXPECT_EQ(testCommon.warnings[0], "Failed to open logfile " + path);
	EXPECT_EQ(log.DetailLevel(), 0);
	// rmdir removes just an empty folder, so this frees the path and also shows that nothing was
	// written inside.
	ASSERT_EQ(system(("rmdir '" + path + "'").c_str()), 0);
}

}  // namespace
