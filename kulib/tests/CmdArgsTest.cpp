/*
 * Builds kuCmdArgs from command text or single arguments and checks what comes back: the
 * splitting, the replacement of $name by a console variable, the cuts at the count and buffer
 * limits, and the joining into one string. Args copies the arguments into a vector so that a whole
 * list can be compared at once. Some tests work on shared state, namely cvarSystem, the warnings
 * in testCommon and the list of command links, which two static objects join before any test runs.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "framework/console/CVarSystem.h"
#include "kulib/CmdArgs.h"
#include "tests/support/TestCommon.h"

namespace {

// The texts are copied, so the list stays valid when args is tokenized again.
std::vector<std::string> Args(const kuCmdArgs& args) {
	std::vector<std::string> out;
	for (int i = 0; i < args.Argc(); i++) {
		out.push_back(args.Argv(i));
	}
	return out;
}

using V = std::vector<std::string>;

TEST(CmdArgsTest, Tokenizing) {
	struct Case {
		const char* text;
		bool keepAsStrings;
		V args;
	};
	// A lone minus joins a number after it unless keepAsStrings is set: "a - 1" gives "a" and
	// "-1", or three arguments. A quoted text that is never closed is dropped, and a backslash
	// inside quotes stays as typed.
	const Case cases[] = {
	    {"bind x \"say hello\"", false, {"bind", "x", "say hello"}},
	    {"set r_x -1", false, {"set", "r_x", "-1"}},
	    {"a - 1", false, {"a", "-1"}},
	    {"a - 1", true, {"a", "-", "1"}},
	    {"a - b", false, {"a", "-", "b"}},
	    {"map maps/test.map", false, {"map", "maps/test.map"}},
	    {"connect 1.2.3.4:27666", false, {"connect", "1.2.3.4:27666"}},
	    {"echo \"a\\nb\" \"c\"", false, {"echo", "a\\nb", "c"}},
	    {"say \"unterminated", false, {"say"}},
	    {"", false, {}},
	    {"  // only a comment", false, {}},
	    {"a;b", false, {"a", ";", "b"}},
	};
	for (const Case& c : cases) {
		kuCmdArgs args;
		args.TokenizeString(c.text, c.keepAsStrings);
		EXPECT_EQ(Args(args), c.args) << c.text;
	}
	// Starts with one argument, so the zero count proves that null text clears the old content.
	kuCmdArgs args("x", false);
	args.TokenizeString(nullptr, false);
	EXPECT_EQ(args.Argc(), 0);
}

TEST(CmdArgsTest, DollarTakesTheVariableValue) {
	cvarSystem->SetCVarString("test_dollar", "hello world", 0);
	kuCmdArgs args("echo $test_dollar $no_such_variable", false);
	// An unknown variable still takes a place, as an empty argument, whereas a dollar at the end
	// of the line adds none.
	EXPECT_EQ(Args(args), (V{"echo", "hello world", ""}));
	kuCmdArgs end("echo $", false);
	EXPECT_EQ(Args(end), (V{"echo"}));
	// quoted, it is only a dollar: a key bound to "$" keeps its binding through the configuration file
	for (bool strings : {false, true}) {
		kuCmdArgs quoted("bind \"A\" \"$\" \"$test_dollar\"", strings);
		EXPECT_EQ(Args(quoted), (V{"bind", "A", "$", "$test_dollar"})) << strings;
	}

	kuCVarSystem* saved = kuLib::cvarSystem;
	// Lookup happens during construction, so the pointer is null for that one line and restored
	// before any check can fail.
	kuLib::cvarSystem = nullptr;
	kuCmdArgs unknown("echo $test_dollar", false);
	kuLib::cvarSystem = saved;
	EXPECT_EQ(Args(unknown), (V{"echo", "<unknown>"}));
}

TEST(CmdArgsTest, LimitsCutSilently) {
	std::string many;
	for (int i = 0; i < 70; i++) {
		many += "a ";
	}
	kuCmdArgs args(many.c_str(), false);
	EXPECT_EQ(args.Argc(), kuCmdArgs::MAX_COMMAND_ARGS);

	// 30 texts of 99 characters: 20 fit with their terminators in 2048 bytes.
	std::string longLine;
	// Each word takes 100 bytes with its terminator. The twenty-first would end at byte 2100, so
	// it is left out whole instead of being shortened.
	const std::string word(99, 'w');
	for (int i = 0; i < 30; i++) {
		longLine += word + " ";
	}
	kuCmdArgs cut(longLine.c_str(), false);
	EXPECT_EQ(cut.Argc(), 20);
	EXPECT_EQ(std::string(cut.Argv(19)), word);

	EXPECT_STREQ(cut.Argv(-1), "");
	EXPECT_STREQ(cut.Argv(20), "");
}

TEST(CmdArgsTest, JoiningArguments) {
	kuCmdArgs args("echo a\\b c", false);
	// The last index is inclusive and -1 means up to the end. With the final flag set, each
	// argument is quoted and its backslash doubled; an empty range then still gives a pair of
	// quotes.
	EXPECT_STREQ(args.Args(1, -1, true), "\"a\\\\b\" \"c\"");
	EXPECT_STREQ(args.Args(), "a\\b c");
	EXPECT_STREQ(args.Args(0, 0), "echo");
	EXPECT_STREQ(args.Args(0, 99), "echo a\\b c");
	EXPECT_STREQ(args.Args(5, -1), "");
	EXPECT_STREQ(args.Args(5, -1, true), "\"\"");
}

// The joined text is cut to its 2047 characters instead of running past its buffer.
TEST(CmdArgsTest, ArgsIsCutToItsBuffer) {
	kuCmdArgs args;
	// Each argument takes 61 bytes, so 33 of them use 2013 of the 2048 and leave room for 34
	// characters and a terminator. Escaping doubles the 2014 stored backslashes, well past what
	// the joined text can hold.
	const std::string backslashes(60, '\\');
	for (int i = 0; i < kuCmdArgs::MAX_COMMAND_ARGS; i++) {
		args.AppendArg(backslashes.c_str());
	}
	ASSERT_EQ(args.Argc(), kuCmdArgs::MAX_COMMAND_ARGS);
	EXPECT_EQ(strlen(args.Argv(33)), 34u);  // cut to the room that was left
	EXPECT_STREQ(args.Argv(34), "");        // no room at all
	const char* joined = args.Args(0, -1, true);
	EXPECT_EQ(strlen(joined), (size_t)kuCmdArgs::MAX_COMMAND_STRING - 1);
	EXPECT_EQ(joined[0], '"');
}

TEST(CmdArgsTest, AppendArgAndCopies) {
	testCommon.Clear();
	kuCmdArgs args;
	args.AppendArg("first");
	args.AppendArg("");
	args.AppendArg("third");
	EXPECT_EQ(Args(args), (V{"first", "", "third"}));

	kuCmdArgs copy;
	copy = args;
	// Changing the source after the assignment shows that the copy owns its text.
	args.TokenizeString("other words", false);
	EXPECT_EQ(Args(copy), (V{"first", "", "third"}));
	kuCmdArgs copied(copy);
	EXPECT_EQ(Args(copied), (V{"first", "", "third"}));
	int count = 0;
	const char** raw = copied.GetArgs(&count);
	EXPECT_EQ(count, 3);
	EXPECT_STREQ(raw[2], "third");

	// A full buffer leaves the appended argument empty, with the copy warning.
	kuCmdArgs full;
	// With its terminator this fills all 2048 bytes. The next argument is still counted, but has
	// no room even for its own terminator.
	const std::string big(2047, 'b');
	full.AppendArg(big.c_str());
	full.AppendArg("x");
	EXPECT_EQ(full.Argc(), 2);
	EXPECT_STREQ(full.Argv(1), "");
	ASSERT_EQ(testCommon.warnings.size(), 1u);
	EXPECT_EQ(testCommon.warnings[0], "kuStr::Copynz: destsize < 1");
}

// Objects in one source file are constructed in the order they are declared, so testLinkA is
// always linked before testLinkB.
void TestLinkFunction(const kuCmdArgs&) {}
kuCommandLink testLinkA("test_linkA", TestLinkFunction, "first link");
kuCommandLink testLinkB("test_linkB", TestLinkFunction, "second link");

TEST(CmdArgsTest, CommandLinksListTheLastConstructedFirst) {
	bool seenA = false;
	bool bBeforeA = false;
	for (kuCommandLink* link = CommandLinks(); link; link = link->next) {
		if (link == &testLinkA) {
			seenA = true;
		}
		// Tests only which of the two comes first, since links from elsewhere may stand between
		// them.
		if (link == &testLinkB && !seenA) {
			bBeforeA = true;
		}
	}
	EXPECT_TRUE(seenA);
	EXPECT_TRUE(bBeforeA);
	EXPECT_STREQ(testLinkB.description, "second link");
}

}  // namespace
