// The command system's built-in commands and its queuing, through console lines.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "framework/console/CVarSystem.h"
#include "framework/console/CmdSystem.h"
#include "framework/files/FileSystem.h"
#include "tests/support/TestCommon.h"

namespace {

// Holds one entry per run of a command bound to Record. It is shared by the tests here, so SetUp
// clears it, and a test that checks in stages clears it between them.
std::vector<std::string> calls;

// Joins the tokens with a bar, so token borders show in the result: one token "b c" gives
// "test_rec|b c", while two tokens give "test_rec|b|c".
void Record(const kuCmdArgs& args) {
	std::string line;
	for (int i = 0; i < args.Argc(); i++) {
		line += std::string(i ? "|" : "") + args.Argv(i);
	}
	calls.push_back(line);
}

// Lets a test switch the multiplayer answer while the command system is running, which decides
// whether cheat and tool commands are refused.
class kuMatchCommon : public kuTestCommon {
public:
	bool multiplayer = false;
	bool IsMultiplayer() override { return multiplayer; }
};

class CmdBuiltinsTest : public testing::Test {
protected:
	// Both common pointers must lead to match, so that text printed through either one is
	// captured. The command is registered per test because the command system outlives the
	// fixture.
	void SetUp() override {
		match.Clear();
		kuLib::common = &match;
		common = &match;
		calls.clear();
		cmdSystem->AddCommand("test_rec", Record, CMD_SYSTEM, "records its line");
	}
	// The pointers go back to testCommon because match is destroyed with the fixture and would
	// leave them dangling.
	void TearDown() override {
		cmdSystem->RemoveCommand("test_rec");
		kuLib::common = &testCommon;
		common = &testCommon;
	}
	// Executes the line at once, past the buffer, and returns only what that line printed. A
	// command such as vstr merely queues text here, so its effect shows after a later RunBuffer.
	std::string Run(const char* line) {
		match.Clear();
		cmdSystem->ExecuteCommandText(line);
		return match.prints;
	}
	// Runs the buffer once and gives what it printed.
	std::string RunBuffer() {
		match.Clear();
		cmdSystem->ExecuteCommandBuffer();
		return match.prints;
	}
	kuMatchCommon match;
};

TEST_F(CmdBuiltinsTest, EchoParseAndUsageTexts) {
	struct Case {
		const char* line;
		const char* printed;
	};
	// echo puts a space after each argument, the last one too, so a and "b c" print as "a b c "
	// before the line end. parse numbers the tokens from 0 and shows that -1 stays one token. exec
	// takes exactly one argument, so both none and two give the usage text.
	const Case cases[] = {
	    {"echo a \"b c\"", "a b c \n"},
	    {"echo", "\n"},
	    {"parse x -1 \"y z\"", "0: parse\n1: x\n2: -1\n3: y z\n"},
	    {"exec", "exec <filename> : execute a script file\n"},
	    {"exec a b", "exec <filename> : execute a script file\n"},
	    {"exec test_no_such_file", "couldn't exec test_no_such_file\n"},
	    {"vstr", "vstr <variablename> : execute a variable command\n"},
	    {"test_unknown_word", "Unknown command 'test_unknown_word'\n"},
	};
	for (const Case& c : cases) {
		EXPECT_EQ(Run(c.line), c.printed) << c.line;
	}
}

// Configuration files in a save folder of their own.
class ExecTest : public CmdBuiltinsTest {
protected:
	void SetUp() override {
		CmdBuiltinsTest::SetUp();
		// Saved before the assertion below: if that fails, the test body is skipped but TearDown
		// still runs and needs the old path.
		savedPath = cvarSystem->GetCVarString("fs_savepath");
		folder = testing::TempDir() + "kucmd_exec";
		ASSERT_EQ(system(("rm -rf '" + folder + "' && mkdir -p '" + folder + "/base'").c_str()), 0);
		// the search paths are laid at file-system start, so restart it over the new folder
		cvarSystem->SetCVarString("fs_savepath", folder.c_str());
		fileSystem->Restart();
	}
	// The path is restored before the restart, which reads it to lay the search paths. The base
	// TearDown comes last, so common still points to match during the restart.
	void TearDown() override {
		cvarSystem->SetCVarString("fs_savepath", savedPath.c_str());
		fileSystem->Restart();
		CmdBuiltinsTest::TearDown();
	}
	// Writes the text byte for byte, with no line end added, so a file can end in the middle of a
	// line.
	void Write(const char* name, const char* text) {
		FILE* f = fopen((folder + "/base/" + name).c_str(), "wb");
		ASSERT_NE(f, nullptr);
		fputs(text, f);
		fclose(f);
	}
	std::string savedPath;
	std::string folder;
};

TEST_F(ExecTest, ANestedFileRunsBeforeTheRestOfTheOuterOne) {
	Write("outer.cfg", "echo outer1\nexec inner\necho outer2\n");
	Write("inner.cfg", "echo inner1; echo inner2");
	Write("plain.txt", "echo plain");
	cmdSystem->BufferCommandText(EXEC_APPEND, "exec outer\necho after\nexec plain.txt\n");
	EXPECT_EQ(RunBuffer(),
	          "execing outer\nouter1 \nexecing inner\ninner1 \ninner2 \nouter2 \nafter \nexecing plain.txt\nplain \n");
}

// A variable that vstr's itself would otherwise run within one call for ever.
TEST_F(CmdBuiltinsTest, TextThatQueuesItselfIsCutOff) {
	cvarSystem->SetCVarString("test_loop", "vstr test_loop", 0);
	// Each vstr line queues the next one, so the buffer never runs empty by itself and only the
	// line limit ends the call.
	cmdSystem->BufferCommandText(EXEC_APPEND, "vstr test_loop\n");
	RunBuffer();
	EXPECT_EQ(match.warnings, (std::vector<std::string>{
	                              "kuCmdSystemLocal::ExecuteCommandBuffer: more than 131072 lines in one call, the "
	                              "rest of the buffer is dropped (an exec or vstr that queues itself?)"}));
	// The drop must leave an empty, usable buffer: this line runs next, with no rest of the loop
	// ahead of it.
	cmdSystem->BufferCommandText(EXEC_APPEND, "test_rec still works");
	RunBuffer();
	EXPECT_EQ(calls, (std::vector<std::string>{"test_rec|still|works"}));
}

// vstr appends instead of inserting, so "test_rec three", already queued, runs before the two
// commands from the value. All three still run within the same buffer call.
TEST_F(CmdBuiltinsTest, VstrAppendsTheValueAsCommandText) {
	cvarSystem->SetCVarString("test_script", "test_rec one; test_rec two", 0);
	cmdSystem->BufferCommandText(EXEC_APPEND, "vstr test_script; test_rec three\n");
	RunBuffer();
	EXPECT_EQ(calls, (std::vector<std::string>{"test_rec|three", "test_rec|one", "test_rec|two"}));
	calls.clear();
	// Run only queues here, so the buffer must run as well before the check that an unset variable
	// leads to no command.
	Run("vstr test_no_such_var");
	EXPECT_EQ(RunBuffer(), "");
	EXPECT_TRUE(calls.empty());
}

TEST_F(CmdBuiltinsTest, WaitCountsCallsOfTheBuffer) {
	struct Case {
		const char* text;
		int runsInCall;  // the call, counting from 1, in which test_rec runs
	};
	// With "wait 3" the call that meets the wait and the two after it stop short, and test_rec
	// runs in call 4. A count of 0 or -5 holds nothing back, so test_rec runs in call 1.
	const Case cases[] = {
	    {"wait 3; test_rec", 4},   {"wait; test_rec", 2},
	    {"wait 0; test_rec", 1},   {"wait -5; test_rec", 1},  // no negative count that never ends
	    {"wait 1 2; test_rec", 2},                            // not exactly one argument: one call
	};
	for (const Case& c : cases) {
		calls.clear();
		cmdSystem->BufferCommandText(EXEC_APPEND, c.text);
		int call = 0;
		// The bound of 10 calls turns a wait that never ends into a failed comparison instead of a
		// hanging test.
		while (calls.empty() && call < 10) {
			cmdSystem->ExecuteCommandBuffer();
			call++;
		}
		EXPECT_EQ(call, c.runsInCall) << c.text;
	}
}

// Appending and inserting have different limits. Appended text may fill the buffer to 65535 bytes,
// while inserted text, counted with the newline added to it, may fill it to 65536.
TEST_F(CmdBuiltinsTest, BufferLimitsAreExact) {
	const std::string fill(65534, ' ');
	cmdSystem->AppendCommandText(fill.c_str());
	cmdSystem->AppendCommandText("x");  // to 65535 bytes: fits
	EXPECT_EQ(match.prints, "");
	cmdSystem->AppendCommandText("y");  // to 65536: refused
	EXPECT_EQ(match.prints, "kuCmdSystemLocal::AppendText: buffer overflow\n");
	// Empties the buffer, since the byte counts below hold only from an empty start. The Clear
	// that follows discards what this run printed.
	RunBuffer();

	match.Clear();
	cmdSystem->AppendCommandText(std::string(65534, ' ').c_str());
	cmdSystem->BufferCommandText(EXEC_INSERT, "x");  // text and newline: to 65536 exactly
	EXPECT_EQ(match.prints, "");
	// The buffer is full after the last insert, so a further one is refused with the message of
	// InsertText, not of AppendText.
	cmdSystem->BufferCommandText(EXEC_INSERT, "");
	EXPECT_EQ(match.prints, "kuCmdSystemLocal::InsertText: buffer overflow\n");
	RunBuffer();
}

// A line queued as tokens must not be split again. As plain text, the semicolon in the second
// token would end the command and the quotes would be taken as syntax. It also has to keep its
// place between the two text lines.
TEST_F(CmdBuiltinsTest, QueuedTokenisedLinesKeepTheirTokens) {
	kuCmdArgs args;
	args.AppendArg("test_rec");
	args.AppendArg("a;b \"c\"");
	args.AppendArg("$x");
	cmdSystem->BufferCommandText(EXEC_APPEND, "test_rec first\n");
	cmdSystem->BufferCommandArgs(EXEC_APPEND, args);
	cmdSystem->BufferCommandText(EXEC_APPEND, "test_rec last\n");
	RunBuffer();
	EXPECT_EQ(calls, (std::vector<std::string>{"test_rec|first", "test_rec|a;b \"c\"|$x", "test_rec|last"}));

	calls.clear();
	// EXEC_NOW runs the tokens directly, so the call is recorded without running the buffer.
	cmdSystem->BufferCommandArgs(EXEC_NOW, args);
	EXPECT_EQ(calls.size(), 1u);
	// typed by hand, with nothing queued behind it
	EXPECT_EQ(Run("_execTokenized"), "Unknown command '_execTokenized'\n");
	// Queued tokens can be appended or run now, but not inserted. The test common turns the fatal
	// error into an exception, so ADD_FAILURE is reached only if nothing was thrown.
	try {
		cmdSystem->BufferCommandArgs(EXEC_INSERT, args);
		ADD_FAILURE();
	} catch (kuTestFatalError& e) {
		EXPECT_EQ(e.text, "kuCmdSystemLocal::BufferCommandArgs: bad exec type");
	}
}

// SetupReloadEngine queues the marker and keeps the given line aside. No command named
// reloadEngine is registered here, so the marker is reported as unknown. The first
// PostReloadEngine then queues the kept line and returns true; the next finds none and returns
// false, so the line runs once.
TEST_F(CmdBuiltinsTest, ReloadQueuesItsMarkerThenTheKeptLine) {
	EXPECT_FALSE(cmdSystem->PostReloadEngine());
	cmdSystem->SetupReloadEngine(kuCmdArgs("test_rec after reload", false));
	EXPECT_EQ(RunBuffer(), "Unknown command 'reloadEngine'\n");
	EXPECT_TRUE(cmdSystem->PostReloadEngine());
	EXPECT_FALSE(cmdSystem->PostReloadEngine());
	RunBuffer();
	EXPECT_EQ(calls, (std::vector<std::string>{"test_rec|after|reload"}));
}

void Nothing(const kuCmdArgs& args) {}

TEST_F(CmdBuiltinsTest, ListingsMatchJoinedSearchTextAndFlags) {
	cmdSystem->AddCommand("test_ab", Nothing, CMD_RENDERER, "renderer one");
	cmdSystem->AddCommand("test_abc", Nothing, CMD_RENDERER | CMD_GAME, "renderer and game");
	struct Case {
		const char* line;
		const char* printed;
	};
	// The words after the command act as one search text, so "test_ab c" finds test_abc and not
	// test_ab. Matching ignores case, and the newest command is listed first. test_abc carries two
	// flags and so appears in both the game and the renderer listing; neither command has the
	// system flag, so listSystemCmds counts 0.
	const Case cases[] = {
	    {"listCmds test_ab c", "  test_abc              renderer and game\n1 commands\n"},
	    {"listCmds TEST_AB*",
	     "  test_abc              renderer and game\n  test_ab               renderer one\n2 commands\n"},
	    {"listGameCmds", "  test_abc              renderer and game\n1 commands\n"},
	    {"listSoundCmds", "0 commands\n"},
	    {"listToolCmds", "0 commands\n"},
	    {"listSystemCmds test_ab*", "0 commands\n"},
	    {"listRendererCmds",
	     "  test_abc              renderer and game\n  test_ab               renderer one\n2 commands\n"},
	};
	for (const Case& c : cases) {
		EXPECT_EQ(Run(c.line), c.printed) << c.line;
	}
	cmdSystem->RemoveCommand("test_ab");
	cmdSystem->RemoveCommand("test_abc");

	// the built-in commands of both systems are there
	std::string all = Run("listSystemCmds");
	for (const char* name : {"listCmds", "exec", "vstr", "echo", "parse", "wait", "toggle", "set", "seta", "sets",
	                         "sett", "setu", "reset", "listCvars", "cvar_restart", "cvarAdd"}) {
		// The two spaces before the name and the one after it keep "set" from being found inside
		// "seta" or "reset".
		EXPECT_NE(all.find("  " + std::string(name) + " "), std::string::npos) << name;
	}
}

TEST_F(CmdBuiltinsTest, CheatAndToolCommandsAreRefusedInMultiplayer) {
	cmdSystem->AddCommand("test_cheat", Record, CMD_CHEAT, "a cheat");
	cmdSystem->AddCommand("test_tool", Record, CMD_TOOL, "a tool");
	Run("test_cheat single");
	match.multiplayer = true;
	Run("test_rec first");
	// The message gives the name as registered, not as typed, which the tool line shows with its
	// capitals. Neither refused line reaches Record.
	EXPECT_EQ(Run("test_cheat multi"), "Command 'test_cheat' not valid in multiplayer mode.\n");
	EXPECT_EQ(Run("TEST_TOOL multi"), "Command 'test_tool' not valid in multiplayer mode.\n");
	EXPECT_EQ(calls, (std::vector<std::string>{"test_cheat|single", "test_rec|first"}));
	// the refused command still moves to the head of the list
	std::vector<std::string> names;
	// The callback is a plain function pointer, so the lambda cannot capture names; a static
	// pointer can be used without a capture.
	static std::vector<std::string>* sink;
	sink = &names;
	cmdSystem->CommandCompletion([](const char* s) { sink->push_back(s); });
	// Stops the test before the indexing below if too few names came. test_tool was the last one
	// looked up, so it is ahead of test_cheat.
	ASSERT_GE(names.size(), 2u);
	EXPECT_EQ(names[0], "test_tool");
	EXPECT_EQ(names[1], "test_cheat");

	// Multiplayer is still on, so the variable alone makes the cheat command run. It is switched
	// off again because it outlives the fixture.
	cvarSystem->SetCVarBool("net_allowCheats", true);
	Run("test_cheat allowed");
	cvarSystem->SetCVarBool("net_allowCheats", false);
	EXPECT_EQ(calls.back(), "test_cheat|allowed");
	cmdSystem->RemoveCommand("test_cheat");
	cmdSystem->RemoveCommand("test_tool");
}

TEST_F(CmdBuiltinsTest, ReadyMadeCompletions) {
	// Static, so that the lambda can use it without a capture and still convert to the callback's
	// function pointer.
	static std::vector<std::string> offers;
	offers.clear();
	auto offer = [](const char* s) { offers.push_back(s); };
	kuCmdArgs args("test_n", false);
	kuCmdSystem::ArgCompletion_Integer<1, 3>(args, offer);
	// The array is a template argument, so it needs static storage, and the null pointer marks its
	// end. The integer range above includes both bounds, giving 1, 2 and 3.
	static const char* names[] = {"alpha", "beta", nullptr};
	kuCmdSystem::ArgCompletion_String<names>(args, offer);
	EXPECT_EQ(offers, (std::vector<std::string>{"test_n 1", "test_n 2", "test_n 3", "test_n alpha", "test_n beta"}));
}

}  // namespace
