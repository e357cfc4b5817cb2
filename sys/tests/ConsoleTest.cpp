// The terminal console: colour escapes, typed lines from a pipe, the end of
// input and lines too long to take.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "kulib/Heap.h"
#include "sys/Sys.h"
#include "sys/posix/PosixLocal.h"

namespace {

// A caret and the character after it are dropped as a pair, whether or not that character is a
// digit: in "^^x" the first caret takes the second with it, leaving "x".
TEST(ConsoleColors, EscapesGoUnlessAtTheEndOrBeforeABlank) {
	const struct {
		const char* text;
		const char* shown;
	} cases[] = {
	    {"^3WARNING: ^1low", "WARNING: low"},
	    {"he^2ll^7o", "hello"},
	    {"^^x", "x"},        // a caret escapes a caret too
	    {"end^", "end^"},    // nothing after it
	    {"a ^ b", "a ^ b"},  // a blank after it
	    {"^0zero", "zero"},
	    {"", ""},
	};
	for (const auto& c : cases) {
		EXPECT_EQ(kuPosix::StripColors(c.text), c.shown) << c.text;
	}
}

// Feeds the console from a pipe; the write end stays with the test.
class ConsoleInput : public ::testing::Test {
protected:
	// -1 marks an end that is no longer open, so TearDown doesn't close the write end again after
	// EndInput.
	int fds[2] = {-1, -1};

	void SetUp() override {
		ASSERT_EQ(pipe(fds), 0);
		kuPosix::SetConsoleInput(fds[0]);
	}
	void TearDown() override {
		// The console lets go of the descriptor before it is closed, as the next pipe may get the
		// same number.
		kuPosix::SetConsoleInput(-1);
		close(fds[0]);
		if (fds[1] != -1) {
			close(fds[1]);
		}
	}
	// Nothing reads while this writes, so the text has to fit in the pipe's buffer or the test
	// would block here.
	void Type(const std::string& text) { ASSERT_EQ(write(fds[1], text.data(), text.size()), (ssize_t)text.size()); }
	void EndInput() {
		close(fds[1]);
		fds[1] = -1;
	}
	// What one poll returns, and what it printed.
	std::string Take(std::string* printed = nullptr) {
		testing::internal::CaptureStdout();
		const char* s = Sys_ConsoleInput();
		const std::string out = testing::internal::GetCapturedStdout();
		if (printed != nullptr) {
			*printed = out;
		}
		return s != nullptr ? s : "<none>";
	}
};

TEST_F(ConsoleInput, WholeLinesAreTakenEchoedAndKeptTogether) {
	EXPECT_EQ(Take(), "<none>");
	// The carriage return is dropped with the line end, and "second li" has to survive the polls
	// until its newline comes.
	Type("echo one\r\nsecond li");
	std::string printed;
	EXPECT_EQ(Take(&printed), "echo one\n");
	EXPECT_EQ(printed, "]echo one\n");
	// the rest waits for its newline
	EXPECT_EQ(Take(), "<none>");
	// "ne" completes the held line; the newline after it is an empty line, returned and echoed
	// like the others.
	Type("ne\n\nthird\n");
	EXPECT_EQ(Take(&printed), "second line\n\nthird\n");
	EXPECT_EQ(printed, "]second line\n]\n]third\n");
	EXPECT_EQ(Take(), "<none>");
}

TEST_F(ConsoleInput, TheEndOfInputEndsTheLastLineAndStopsReading) {
	Type("a\nquit");
	EXPECT_EQ(Take(), "a\n");
	// "quit" has no newline: closing the write end is what releases it, with a newline added.
	EndInput();
	EXPECT_EQ(Take(), "quit\n");
	EXPECT_EQ(Take(), "<none>");
	EXPECT_EQ(Take(), "<none>");
}

TEST_F(ConsoleInput, NulBytesAreNotText) {
	// The length is given because the string would otherwise end at the NUL, after "ec".
	Type(std::string("ec\0ho\n", 6));
	EXPECT_EQ(Take(), "echo\n");
}

TEST_F(ConsoleInput, TooLongLinesAreDroppedWithANoteAndTheNextLineRuns) {
	// The limit itself is still accepted; one character more drops the line.
	const std::string longest(kuPosix::MAX_CONSOLE_LINE, 'x');
	Type(longest + "\n");
	EXPECT_EQ(Take(), longest + "\n");
	std::string printed;
	Type(std::string(kuPosix::MAX_CONSOLE_LINE + 1, 'y') + "\nnext\n");
	EXPECT_EQ(Take(&printed), "next\n");
	EXPECT_NE(printed.find("console line longer than 507 characters dropped"), std::string::npos) << printed;
	EXPECT_EQ(printed.find("yyy"), std::string::npos);
	// a line longer than everything read at once is skipped to its end
	Type(std::string(10000, 'z'));
	Take(&printed);
	Take(&printed);
	// These 100 characters would fit as a line of their own, but they still belong to the overlong
	// one and must go with it.
	Type(std::string(100, 'z') + "\nafter\n");
	std::string taken;
	// The number of polls needed isn't fixed, so empty ones are passed over, and the bound makes a
	// lost line fail instead of looping forever.
	for (int i = 0; i < 8 && taken.find("after") == std::string::npos; i++) {
		const std::string t = Take();
		if (t != "<none>") {
			taken += t;
		}
	}
	EXPECT_EQ(taken, "after\n");
}

TEST_F(ConsoleInput, LinesBeyondOneTakingWaitForTheNext) {
	// each taking holds at most 512 bytes of whole lines
	std::string all;
	for (int i = 0; i < 40; i++) {
		// Ten lines of 22 bytes and thirty of 23 make 910, too many for one taking.
		all += "line number " + std::to_string(i) + " of many\n";
	}
	Type(all);
	std::string taken;
	int takings = 0;
	for (std::string t = Take(); t != "<none>"; t = Take()) {
		EXPECT_LE(t.size(), 511u);
		EXPECT_EQ(t.back(), '\n');
		taken += t;
		takings++;
	}
	EXPECT_EQ(taken, all);
	EXPECT_GT(takings, 1);
}

TEST_F(ConsoleInput, TypedLinesBecomeOneConsoleEvent) {
	Sys_ClearEvents();
	Type("first\nsecond\n");
	testing::internal::CaptureStdout();
	Sys_GenerateEvents();
	testing::internal::GetCapturedStdout();
	sysEvent_t ev = Sys_GetEvent();
	EXPECT_EQ(ev.type, SEV_CONSOLE);
	EXPECT_EQ(ev.value, 0);
	EXPECT_EQ(ev.value2, 0);
	EXPECT_EQ(ev.deviceNum, 0);
	ASSERT_NE(ev.data, nullptr);
	EXPECT_STREQ(static_cast<const char*>(ev.data), "first\nsecond\n");
	// 6 bytes for "first\n", 7 for "second\n" and the terminating zero.
	EXPECT_EQ(ev.dataLength, 14);
	// Whoever takes the event frees its data.
	Mem_Free16(ev.data);
	EXPECT_EQ(Sys_GetEvent().type, SEV_NONE);
}

TEST(ConsoleInputClosed, AClosedDescriptorGivesNoInput) {
	int fds[2];
	ASSERT_EQ(pipe(fds), 0);
	close(fds[0]);
	close(fds[1]);
	kuPosix::SetConsoleInput(fds[0]);
	EXPECT_EQ(Sys_ConsoleInput(), nullptr);
	EXPECT_EQ(Sys_ConsoleInput(), nullptr);
	kuPosix::SetConsoleInput(-1);
}

TEST(ConsoleInputClosed, AfterAFatalErrorTextNothingMoreIsRead) {
	int fds[2];
	ASSERT_EQ(pipe(fds), 0);
	kuPosix::SetConsoleInput(fds[0]);
	Win_SetErrorText("broken");
	// A whole line is waiting, so the null below comes from the error text and not from a lack of
	// input.
	ASSERT_EQ(write(fds[1], "quit\n", 5), 5);
	EXPECT_EQ(Sys_ConsoleInput(), nullptr);
	kuPosix::SetConsoleInput(-1);
	close(fds[0]);
	close(fds[1]);
}

TEST(ConsoleShow, AnInvalidLevelIsFatal) {
	Sys_ShowConsole(0, false);
	Sys_ShowConsole(2, true);
	// The exit happens in a child process, whose error output is matched against the message.
	EXPECT_EXIT(Sys_ShowConsole(3, false), testing::ExitedWithCode(1), "Invalid visLevel 3 sent to Sys_ShowConsole");
}

}  // namespace
