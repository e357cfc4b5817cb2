/*
 * Checks how console text becomes executed commands: queued in the buffer, run at once or run
 * apart from the queue, and how names are registered, looked up and completed. The fixture binds
 * two commands to a recorder that stores each executed line in a shared list. Queued text does
 * nothing until ExecuteCommandBuffer is called, so a test queues, runs the buffer and then
 * compares the list with the expected order. Refusals and unknown names are read from the text
 * that testCommon collected. The command system and its buffer outlive each test, so a test should
 * run what it queued.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/console/CVarSystem.h"
#include "framework/console/CmdSystem.h"
#include "kulib/Str.h"
#include "tests/support/TestCommon.h"

namespace {

std::vector<std::string> calls;

// Joins all tokens, the command's name included, with spaces. Quotes are gone by then, so x "a; b"
// is recorded as x a; b.
void Record(const kuCmdArgs& args) {
	calls.push_back(args.Args(0, -1));
}

// Does nothing, so if it ever replaced Record the missing entry in calls would show it.
void Other(const kuCmdArgs& args) {}

class CmdSystemTest : public testing::Test {
protected:
	void SetUp() override {
		testCommon.Clear();
		calls.clear();
		cmdSystem->AddCommand("test_rec", Record, CMD_SYSTEM, "records its line");
		cmdSystem->AddCommand("test_bind", Record, CMD_SYSTEM, "records its line");
	}
	void TearDown() override {
		cmdSystem->RemoveCommand("test_rec");
		cmdSystem->RemoveCommand("test_bind");
	}
};

TEST_F(CmdSystemTest, BufferLinesEndAtSemicolonsOutsideQuotesAndAtLineEnds) {
	// The semicolon within the quotes stays part of the argument, while the one after them ends
	// the command. A quoted command name still finds its command, and neither the carriage return
	// nor the empty line leaves a trace in calls.
	cmdSystem->AppendCommandText("test_bind x \"a; b\"; test_rec one\n\"test_rec\" two\r\n\ntest_rec");
	cmdSystem->AppendCommandText(" three");  // no line end is added between appended texts
	cmdSystem->ExecuteCommandBuffer();
	EXPECT_EQ(calls, (std::vector<std::string>{"test_bind x a; b", "test_rec one", "test_rec two", "test_rec three"}));
}

// EXEC_NOW runs during the call itself, before the buffer is touched. The inserted text has no
// line end of its own, yet it does not merge with "test_rec last" behind it.
TEST_F(CmdSystemTest, InsertedTextRunsFirst) {
	cmdSystem->BufferCommandText(EXEC_APPEND, "test_rec last\n");
	cmdSystem->BufferCommandText(EXEC_INSERT, "test_rec first");
	cmdSystem->BufferCommandText(EXEC_NOW, "test_rec now");
	cmdSystem->ExecuteCommandBuffer();
	EXPECT_EQ(calls, (std::vector<std::string>{"test_rec now", "test_rec first", "test_rec last"}));
}

// Text run apart runs at once, ahead of the queue, which keeps its tokenised lines in step, its order and its wait;
// a wait of the text's own holds the text's rest first and then the queue as long as it was held.
TEST_F(CmdSystemTest, TextRunApartLeavesTheQueueAsItWas) {
	const std::string now = "test_rec now1; test_rec now2", waiting = "test_rec now1; wait; test_rec now2";
	const std::vector<std::string> one = {"test_rec now1"}, both = {"test_rec now1", "test_rec now2"};
	// Takes its first list by value, so both stays unchanged and can be extended again for each
	// expected step.
	auto with = [](std::vector<std::string> v, std::vector<std::string> more) {
		v.insert(v.end(), more.begin(), more.end());
		return v;
	};
	// After a, the "wait 2" holds the queue through the next call, so b and c follow two calls
	// after a. In the plain case that gives a in call 1, nothing new in call 2 and the rest in
	// call 3.
	const std::vector<std::string> a = {"test_rec a"}, rest = {"test_rec a", "test_rec b 1", "test_rec c"};
	const struct {
		const char* name;
		const char* firstWait;  // ahead of the queue, run into by one call before the text
		std::string text;
		std::vector<std::vector<std::string>> perCall;  // what has run after the text, then after each call
	} cases[] = {
	    {"plain", "wait", now, {both, with(both, a), with(both, a), with(both, rest)}},
	    {"waiting itself", "wait", waiting, {one, with(both, a), with(both, a), with(both, rest)}},
	    {"waiting itself inside the queue's wait",
	     "wait 3",
	     waiting,
	     {one, both, both, with(both, a), with(both, a), with(both, rest)}},
	    {"inside the queue's wait", "wait 3", now, {both, both, both, with(both, a), with(both, a), with(both, rest)}},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.name);
		calls.clear();
		// "test_rec a" after the first wait, then a wait and two lines, one of them tokenised
		cmdSystem->AppendCommandText((std::string(c.firstWait) + "; test_rec a; wait 2\n").c_str());
		cmdSystem->BufferCommandArgs(EXEC_APPEND, kuCmdArgs("test_rec \"b 1\"", false));
		cmdSystem->AppendCommandText("test_rec c\n");
		// This call runs into the first wait, so the text below arrives while the queue is held.
		cmdSystem->ExecuteCommandBuffer();
		cmdSystem->ExecuteCommandTextApart(c.text.c_str());
		// The first entry is taken before any further buffer call and so shows what the text ran
		// by itself.
		std::vector<std::vector<std::string>> seen = {calls};
		for (size_t call = 1; call < c.perCall.size(); call++) {
			cmdSystem->ExecuteCommandBuffer();
			seen.push_back(calls);
		}
		EXPECT_EQ(seen, c.perCall);
		// Runs whatever may be left, so that a lost or repeated line changes the total, which must
		// be 2 + 3 = 5. It also leaves the buffer empty for the next case.
		for (int i = 0; i < 8; i++) {
			cmdSystem->ExecuteCommandBuffer();
		}
		EXPECT_EQ(calls.size(), both.size() + rest.size()) << "nothing dropped, nothing twice";
	}
}

TEST_F(CmdSystemTest, OverflowDropsTheWholeText) {
	// The largest text an empty buffer accepts by appending; one more character is refused.
	const std::string big(65535, 'x');
	cmdSystem->AppendCommandText(big.c_str());
	cmdSystem->AppendCommandText("y");
	EXPECT_NE(testCommon.prints.find("kuCmdSystemLocal::AppendText: buffer overflow\n"), std::string::npos);
	cmdSystem->ExecuteCommandBuffer();  // one unknown command of 65535 characters, cut to its argument room
	testCommon.Clear();
	// Runs normally, which shows that the refused text left the buffer usable.
	cmdSystem->AppendCommandText("test_rec a");
	cmdSystem->ExecuteCommandBuffer();
	EXPECT_EQ(calls, (std::vector<std::string>{"test_rec a"}));
}

// A name that is no command is offered to the variable system, which sets the variable to the
// argument. Only if that does not know it either is it reported, spelled as typed.
TEST_F(CmdSystemTest, UnknownLinesGoToTheVariablesThenAreReported) {
	cvarSystem->SetCVarString("test_cmdvar", "1", 0);
	cmdSystem->ExecuteCommandText("test_cmdvar 2");
	EXPECT_STREQ(cvarSystem->GetCVarString("test_cmdvar"), "2");
	cmdSystem->ExecuteCommandText("No_Such_Command x");
	EXPECT_NE(testCommon.prints.find("Unknown command 'No_Such_Command'\n"), std::string::npos);
	cmdSystem->ExecuteCommandText("TEST_REC case");  // names match ignoring case
	EXPECT_EQ(calls, (std::vector<std::string>{"TEST_REC case"}));
}

TEST_F(CmdSystemTest, RegistryKeepsTheFirstFunction) {
	cmdSystem->AddCommand("test_rec", Other, CMD_SYSTEM, "other");
	EXPECT_NE(testCommon.prints.find("kuCmdSystemLocal::AddCommand: test_rec already defined\n"), std::string::npos);
	// The count of 1 shows that Record is still bound, as Other would have left the list empty.
	cmdSystem->ExecuteCommandText("test_rec still");
	EXPECT_EQ(calls.size(), 1u);

	cmdSystem->AddCommand("test_game", Record, CMD_GAME, "game command");
	// Removes test_game by its flag, so TearDown need not name it. The prints are cleared next,
	// leaving only the report of the lookup that follows.
	cmdSystem->RemoveFlaggedCommands(CMD_GAME);
	testCommon.Clear();
	cmdSystem->ExecuteCommandText("test_game");
	EXPECT_NE(testCommon.prints.find("Unknown command 'test_game'"), std::string::npos);
}

std::vector<std::string> offers;
// A named function, because the completion callback is a plain pointer and carries no context of
// its own.
void Offer(const char* s) {
	offers.push_back(s);
}

// Builds the offer from the name as typed, so "Test_Complete x" gives "Test_Complete done". Offer
// copies the text into a string at once, so va's temporary buffer may be reused afterwards.
void Completes(const kuCmdArgs& args, void (*callback)(const char* s)) {
	callback(va("%s done", args.Argv(0)));
}

TEST_F(CmdSystemTest, Completion) {
	offers.clear();
	kuCmdArgs args("test_flag", false);
	kuCmdSystem::ArgCompletion_Boolean(args, Offer);
	EXPECT_EQ(offers, (std::vector<std::string>{"test_flag 0", "test_flag 1"}));

	offers.clear();
	cmdSystem->AddCommand("test_complete", Other, CMD_SYSTEM, "", Completes);
	cmdSystem->ArgCompletion("Test_Complete x", Offer);
	EXPECT_EQ(offers, (std::vector<std::string>{"Test_Complete done"}));
	cmdSystem->RemoveCommand("test_complete");

	offers.clear();
	cmdSystem->CommandCompletion(Offer);
	bool seen = false;
	// Other commands are registered too, so the test looks for one name and not for an exact list.
	for (const std::string& o : offers) {
		seen = seen || o == "test_rec";
	}
	EXPECT_TRUE(seen);
}

// Declared before the command system starts; its start registers the link as a system command.
kuCommandLink linkedCommand("test_linked", Record, "declared at file scope");

// Removing game and tool commands leaves the link in place, and removing system commands takes it
// away, which shows the flag it was registered with. The count therefore stays at 2 after the last
// line.
TEST_F(CmdSystemTest, CommandLinksAreRegisteredAtStartAsSystemCommands) {
	cmdSystem->ExecuteCommandText("test_linked now");
	EXPECT_EQ(calls, (std::vector<std::string>{"test_linked now"}));
	cmdSystem->RemoveFlaggedCommands(CMD_GAME | CMD_TOOL);
	cmdSystem->ExecuteCommandText("test_linked again");
	EXPECT_EQ(calls.size(), 2u);
	cmdSystem->RemoveFlaggedCommands(CMD_SYSTEM);
	cmdSystem->ExecuteCommandText("test_linked gone");
	EXPECT_EQ(calls.size(), 2u);
	EXPECT_NE(testCommon.prints.find("Unknown command 'test_linked'"), std::string::npos);
}

TEST_F(CmdSystemTest, BadExecutionKindIsFatal) {
	try {
		// The cast passes a value that matches no execution kind, which must end in a fatal error
		// instead of being ignored.
		cmdSystem->BufferCommandText((cmdExecution_t)3, "x");  // unnamed, yet within what the type holds
		ADD_FAILURE();
	} catch (kuTestFatalError& e) {
		EXPECT_EQ(e.text, "kuCmdSystemLocal::BufferCommandText: bad exec type");
	}
}

}  // namespace
