// Other programs are started with argument lists, never through a shell; URLs
// are limited to the web; command lines are bounded without cutting arguments.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "framework/console/CVarSystem.h"
#include "framework/console/CmdSystem.h"
#include "sys/Sys.h"
#include "sys/posix/PosixLocal.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TestCommon.h"
#include "tests/support/WaitUntil.h"

namespace {

// Covers the text side of starting programs first and real starts after it. The plain helpers
// split and join command lines, build relaunch arguments and judge URLs, and are compared with
// fixed words. The SysSpawn tests put stub scripts first on PATH, call StartProcess or OpenURL,
// and read the file a stub wrote to see which words arrived. The quit command is replaced by a
// counter there, so a requested exit shows once the command buffer has run. testCommon gathers
// prints and errors, and is cleared before a call whose messages are checked.
typedef std::vector<std::string> words_t;

TEST(SysCommandLine, SplitsAtBlanksWithQuotedGroups) {
	const struct {
		const char* text;
		bool ok;
		words_t words;
	} cases[] = {
	    {"prog a b", true, {"prog", "a", "b"}},
	    {"  prog\t a  ", true, {"prog", "a"}},
	    {"\"/opt/my tools/prog\" \"two words\" x", true, {"/opt/my tools/prog", "two words", "x"}},
	    {"prog a\"b c\"d", true, {"prog", "ab cd"}},
	    {"prog \"\"", true, {"prog", ""}},
	    {"prog say\\\"hi\\\"", true, {"prog", "say\"hi\""}},
	    // what a shell would act on stays plain text
	    {"prog ;rm -rf ~ $(id) `id` | x > y", true, {"prog", ";rm", "-rf", "~", "$(id)", "`id`", "|", "x", ">", "y"}},
	    {"prog \"open", false, {}},
	    {"", true, {}},
	};
	// Quotes group text without ending the word, so a"b c"d is the one word "ab cd", and a bare
	// pair of quotes is an empty word.
	for (const auto& c : cases) {
		// The old entry must vanish in every case: an unclosed quote fails and leaves the list
		// empty, while empty text succeeds with no words.
		words_t words = {"stale"};
		EXPECT_EQ(kuPosix::SplitCommandLine(c.text, words), c.ok) << c.text;
		EXPECT_EQ(words, c.words) << c.text;
	}
}

TEST(SysCommandLine, JoinedWordsSplitBackToThemselves) {
	const words_t cases[] = {
	    {"+set", "ui_name", "John Smith"},
	    {"+set", "quote", "say \"hi\""},
	    {"+map", "game/mp/arena"},
	    {"empty", ""},
	    {},
	};
	// Joining has to quote an empty word and escape inner quotes, or the split would lose the one
	// and misread the other.
	for (const words_t& words : cases) {
		words_t back;
		ASSERT_TRUE(kuPosix::SplitCommandLine(kuPosix::JoinCommandLine(words).c_str(), back));
		EXPECT_EQ(back, words);
	}
	EXPECT_EQ(kuPosix::JoinCommandLine({"+set", "a", "b c"}), "+set a \"b c\"");
}

TEST(SysCommandLine, TheRecordKeepsOnlyWholeArguments) {
	// Starts at a value no call can return, so a count that was never set is noticed.
	int kept = -1;
	// "abc de" is exactly 6 characters and fits; with a limit of 5 the next check keeps only "abc"
	// and does not cut "de" short.
	EXPECT_EQ(kuPosix::JoinWholeWords({"abc", "de", "fgh"}, 6, kept), "abc de");
	EXPECT_EQ(kept, 2);
	EXPECT_EQ(kuPosix::JoinWholeWords({"abc", "de", "fgh"}, 5, kept), "abc");
	EXPECT_EQ(kept, 1);
	EXPECT_EQ(kuPosix::JoinWholeWords({"abcdefg"}, 5, kept), "");
	EXPECT_EQ(kept, 0);
	// The added quotes count towards the limit: "a b" takes 5 characters with them.
	EXPECT_EQ(kuPosix::JoinWholeWords({"a b"}, 5, kept), "\"a b\"");
	EXPECT_EQ(kept, 1);

	// the engine is still handed the whole line; only the record is bounded, and says so
	std::vector<std::string> args = {"vork3", "+set", "fs_game", std::string(1100, 'g'), "+map", "x"};
	// These pointers lead into the strings of args, which therefore has to stay unchanged while
	// argv is in use.
	std::vector<const char*> argv;
	for (const std::string& a : args) {
		argv.push_back(a.c_str());
	}
	testing::internal::CaptureStdout();
	Sys_SetCommandLine(static_cast<int>(argv.size()), argv.data());
	const std::string printed = testing::internal::GetCapturedStdout();
	// The program name is not counted, which leaves 5 arguments. The 1100 characters of the third
	// exceed the limit, and the record stops there even though "+map" would still fit.
	EXPECT_EQ(printed, "command line record holds 2 of 5 arguments (1023 characters at most)\n");
	EXPECT_EQ(std::string(Sys_GetCommandLine()), "+set fs_game " + std::string(1100, 'g') + " +map x");
	EXPECT_EQ(kuPosix::KeptArguments(), words_t(args.begin() + 1, args.end()));
	// The command line is kept for the whole process, so an empty one is set for the tests that
	// follow.
	const char* none[] = {"vork3"};
	Sys_SetCommandLine(1, none);
	EXPECT_STREQ(Sys_GetCommandLine(), "");
}

TEST(SysRelaunch, ArgumentsComeBackWholeWithTheIntroSkipped) {
	// The result is the program, the kept arguments and then the intro setting. The setting's name
	// alone decides: if it is already there, even with the value 0, nothing is added.
	EXPECT_EQ(kuPosix::RelaunchArguments("/opt/vork3", {"+set", "ui_name", "John Smith"}),
	          (words_t{"/opt/vork3", "+set", "ui_name", "John Smith", "+set", "com_skipIntroVideos", "1"}));
	// already set: not added again
	EXPECT_EQ(kuPosix::RelaunchArguments("/opt/vork3", {"+set", "com_skipIntroVideos", "0"}),
	          (words_t{"/opt/vork3", "+set", "com_skipIntroVideos", "0"}));
	EXPECT_EQ(kuPosix::RelaunchArguments("/opt/vork3", {}),
	          (words_t{"/opt/vork3", "+set", "com_skipIntroVideos", "1"}));
}

TEST(SysRelaunch, AnOverLongRelaunchIsRefusedWhole) {
	// This one argument already has the length of the whole limit, so the line is too long once
	// anything is joined to it.
	const std::string huge(kuPosix::MAX_RELAUNCH_CMDLINE, 'h');
	const char* argv[] = {"vork3", "+set", "ui_name", huge.c_str()};
	// Swallows the notice that the command line record is incomplete.
	testing::internal::CaptureStdout();
	Sys_SetCommandLine(4, argv);
	testing::internal::GetCapturedStdout();
	testCommon.Clear();
	EXPECT_THROW(Sys_ReLaunch(), kuException);
	EXPECT_EQ(testCommon.prints, "Sys_ReLaunch: command line longer than 32767 characters\n");
	ASSERT_EQ(testCommon.errors.size(), 1u);
	EXPECT_EQ(testCommon.errors[0].rfind("Could not start process: '", 0), 0u);
	const char* none[] = {"vork3"};
	Sys_SetCommandLine(1, none);
}

TEST(SysURL, OnlyWebAddressesAreOpened) {
	const struct {
		const char* url;
		bool web;
	} cases[] = {
	    {"http://example.org/", true},
	    {"https://example.org/a?b=c&d=e#f", true},
	    {"HTTPS://EXAMPLE.ORG", true},
	    {"https://example.org/%20space", true},
	    {"file:///etc/passwd", false},
	    {"javascript:alert(1)", false},
	    {"--help", false},
	    {"ftp://example.org", false},
	    {"https://", false},
	    {"https:///path", false},
	    {"https://example.org/a b", false},
	    {"https://example.org/\nsecond", false},
	    {"example.org", false},
	    {"", false},
	};
	// The scheme may be in any letter case, but a host has to follow it. A raw blank or newline is
	// refused, while the encoded %20 passes.
	for (const auto& c : cases) {
		EXPECT_EQ(kuPosix::IsWebURL(c.url), c.web) << c.url;
	}
}

/*
===============================================================================
    Starting programs
===============================================================================
*/

int quitLines = 0;
// Stands in for the real quit command, so an exit request can be counted while the test process
// keeps running.
void CountQuit(const kuCmdArgs&) {
	quitLines++;
}

// Fake programs on PATH write the arguments they were given into a file.
class SysSpawn : public ::testing::Test {
protected:
	std::string dir, oldPath;

	void SetUp() override {
		dir = kuMakeTempFolder("vork3-spawn-");
		ASSERT_FALSE(dir.empty());
		for (const char* name : {"xdg-open", "recorder"}) {
			const std::string script = dir + "/" + name;
			// The script writes to a temporary name and then renames it, so once "args" exists it
			// is complete. The stream is a temporary that closes at the end of this statement; a
			// script still open for writing could not be executed.
			std::ofstream(script) << "#!/bin/sh\n"
			                         "out=\"$(dirname \"$0\")/args\"\n"
			                         "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$out.tmp\"\n"
			                         "mv \"$out.tmp\" \"$out\"\n";
			chmod(script.c_str(), 0755);
		}
		oldPath = getenv("PATH") != nullptr ? getenv("PATH") : "/usr/bin:/bin";
		// The stub folder comes first so that its xdg-open is found before an installed one. The
		// old path stays behind it because the scripts need dirname and mv.
		setenv("PATH", (dir + ":" + oldPath).c_str(), 1);
		cmdSystem->RemoveCommand("quit");
		cmdSystem->AddCommand("quit", CountQuit, CMD_SYSTEM, "counts quits");
		quitLines = 0;
		testCommon.Clear();
	}
	void TearDown() override {
		cmdSystem->RemoveCommand("quit");
		setenv("PATH", oldPath.c_str(), 1);
		const std::string cmd = "rm -rf '" + dir + "'";
		(void)system(cmd.c_str());
	}
	// The arguments the fake program was started with, once it has written them.
	words_t Recorded() {
		const std::string path = dir + "/args";
		if (!WaitUntil([&] { return access(path.c_str(), F_OK) == 0; })) {
			// A marker, because an empty list would look like a program started without arguments.
			return {"<never started>"};
		}
		std::ifstream f(path);
		words_t words;
		for (std::string line; std::getline(f, line);) {
			words.push_back(line);
		}
		// Removed so that the next call waits for a new run and NothingStarted does not see this
		// one.
		unlink(path.c_str());
		Sys_GenerateEvents();  // collects the ended program
		return words;
	}
	bool NothingStarted() {
		// Gives a program started by mistake 50 ms to write its file before its absence is taken
		// as proof.
		Sys_Sleep(50);
		return access((dir + "/args").c_str(), F_OK) != 0;
	}
};

TEST_F(SysSpawn, StartProcessHandsWordsOverWithoutAShell) {
	sys->StartProcess("recorder \"two words\" ;id $(id) `id` >out", false);
	EXPECT_EQ(Recorded(), (words_t{"two words", ";id", "$(id)", "`id`", ">out"}));
	EXPECT_EQ(access((dir + "/out").c_str(), F_OK), -1);  // no redirection happened
	// An exit request is only placed in the command buffer, so the buffer has to run before the
	// counter means anything.
	cmdSystem->ExecuteCommandBuffer();
	EXPECT_EQ(quitLines, 0);

	// The second argument asks for the engine to quit after the start, which the count of 1 below
	// confirms.
	sys->StartProcess("recorder last", true);
	EXPECT_EQ(Recorded(), words_t{"last"});
	cmdSystem->ExecuteCommandBuffer();
	EXPECT_EQ(quitLines, 1);
}

TEST_F(SysSpawn, StartProcessRefusesWhatItCannotRunWhole) {
	const std::string tooLong = "recorder " + std::string(kuPosix::MAX_PROCESS_CMDLINE, 'a');
	const struct {
		std::string line;
		const char* why;
	} cases[] = {
	    {tooLong, "StartProcess: command line longer than 259 characters\n"},
	    {"recorder \"unclosed", "StartProcess: no program or an unclosed quote\n"},
	    {"   ", "StartProcess: no program or an unclosed quote\n"},
	    {"no-such-program-here x", "StartProcess: no-such-program-here: No such file or directory\n"},
	};
	for (const auto& c : cases) {
		testCommon.Clear();
		// The exit is asked for here too, yet a refused start must not queue it; the count at the
		// end of the test is still 0.
		EXPECT_THROW(sys->StartProcess(c.line.c_str(), true), kuException) << c.line;
		EXPECT_EQ(testCommon.prints, c.why);
		ASSERT_EQ(testCommon.errors.size(), 1u);
		EXPECT_EQ(testCommon.errors[0].rfind("Could not start process: '", 0), 0u);
	}
	// exactly at the bound still runs
	const std::string longest = "recorder " + std::string(kuPosix::MAX_PROCESS_CMDLINE - 9, 'b');
	// "recorder " takes 9 characters, so 250 more make the line exactly 259 long.
	sys->StartProcess(longest.c_str(), false);
	EXPECT_EQ(Recorded(), words_t{std::string(kuPosix::MAX_PROCESS_CMDLINE - 9, 'b')});
	EXPECT_TRUE(NothingStarted());
	cmdSystem->ExecuteCommandBuffer();
	EXPECT_EQ(quitLines, 0);
}

// One test, since the exit flag holds for the rest of the process.
TEST_F(SysSpawn, OpenURLOpensOnlyWebPagesAndAnExitIgnoresLaterOnes) {
	// "--version" is in the list because the opener would take it as an option and not as an
	// address.
	for (const char* refused : {"file:///etc/passwd", "--version", "javascript:x", "https://a b"}) {
		testCommon.Clear();
		EXPECT_THROW(sys->OpenURL(refused, true), kuException) << refused;
		EXPECT_EQ(testCommon.errors.at(0), std::string("Could not open url: '") + refused + "' ");
	}
	EXPECT_TRUE(NothingStarted());

	testCommon.Clear();
	sys->OpenURL("https://example.org/?q=1;id&x=$(id)", false);
	// The whole address arrives as one word, with its ; and & and $( ) untouched.
	EXPECT_EQ(Recorded(), words_t{"https://example.org/?q=1;id&x=$(id)"});
	EXPECT_EQ(testCommon.prints, "Open URL: https://example.org/?q=1;id&x=$(id)\n");

	// Asking for an exit sets the flag that makes the later call do nothing.
	sys->OpenURL("http://example.org/bye", true);
	EXPECT_EQ(Recorded(), words_t{"http://example.org/bye"});
	cmdSystem->ExecuteCommandBuffer();
	EXPECT_EQ(quitLines, 1);

	testCommon.Clear();
	// The notice about the ignored address is expected with developer switched on, so the cvar is
	// set just around the call.
	cvarSystem->SetCVarBool("developer", true);
	sys->OpenURL("http://example.org/again", true);
	cvarSystem->SetCVarBool("developer", false);
	EXPECT_EQ(testCommon.prints, "OpenURL: already in an exit sequence, ignoring http://example.org/again\n");
	EXPECT_TRUE(NothingStarted());
	cmdSystem->ExecuteCommandBuffer();
	// Still 1: the ignored call added no second quit.
	EXPECT_EQ(quitLines, 1);
}

}  // namespace
