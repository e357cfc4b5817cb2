// The variable commands, driven through console lines as a player would type them.

#include <gtest/gtest.h>

#include <string>

#include "framework/console/CVarSystem.h"
#include "framework/console/CmdSystem.h"
#include "tests/support/TestCommon.h"

namespace {

// These variables are registered once for the whole test program and keep their values from one
// test to the next, so a test sets the value it starts from or puts back what it changed.
kuCVar test_cmdBool("test_cmdBool", "1", CVAR_BOOL, "a bool");
kuCVar test_cmdFloat("test_cmdFloat", "0.5", CVAR_FLOAT, "a float");
kuCVar test_cmdInt("test_cmdInt", "4", CVAR_INTEGER, "an integer");
// Must stay the one variable in the test program with CVAR_NEW: the -new listing below gives no
// search string and expects exactly this row.
kuCVar test_cmdRange("test_cmdRange", "1", CVAR_INTEGER | CVAR_NEW, "a ranged integer", 0, 3);
kuCVar test_cmdFloatRange("test_cmdFloatRange", "0.25", CVAR_FLOAT, "a ranged float", 0, 1.5f);
// The null entry ends the list of allowed values.
const char* pickNames[] = {"low", "mid", "high", nullptr};
kuCVar test_cmdPick("test_cmdPick", "low", 0, "a pick", pickNames);
kuCVar test_cmdText("test_cmdText", "mid", 0, "free text");
kuCVar test_cmdReadOnly("test_cmdReadOnly", "7", CVAR_INTEGER | CVAR_READONLY, "read only");
kuCVar test_cmdInitOnly("test_cmdInitOnly", "a", CVAR_INITONLY | CVAR_SYSTEM | CVAR_ARCHIVE, "init only");
kuCVar test_cmdLong(
    "test_cmdLong", "0", CVAR_BOOL,
    "This description is a hundred characters long, with blanks between the words, to wrap it in a column.");

// The recording core, with a start-up that a test can put back before its end.
class kuStartingCommon : public kuTestCommon {
public:
	// True stands for a finished start-up, the state in which protected variables refuse set
	// commands. gtest builds a new fixture for each test, so a test that puts this to false need
	// not undo it.
	bool initialized = true;
	bool IsInitialized() const override { return initialized; }
};

// Puts a recording core of its own in place of testCommon. Both pointers, kuLib::common and
// common, change together, and TearDown must put them back: starting dies with the fixture and
// would leave them dangling.
class CVarCommandsTest : public testing::Test {
protected:
	void SetUp() override {
		starting.Clear();
		kuLib::common = &starting;
		common = &starting;
	}
	void TearDown() override {
		kuLib::common = &testCommon;
		common = &testCommon;
	}
	// Runs the line and gives what it printed.
	std::string Run(const char* line) {
		// Drops earlier prints and warnings, so the result holds the output of this line alone.
		// Warnings are recorded apart from prints: a line that only warns returns an empty string.
		starting.Clear();
		cmdSystem->ExecuteCommandText(line);
		return starting.prints;
	}
	kuStartingCommon starting;
};

TEST_F(CVarCommandsTest, ToggleSwitchesAndCycles) {
	EXPECT_EQ(Run("toggle"),
	          "usage:\n"
	          "   toggle <variable>  - toggles between 0 and 1\n"
	          "   toggle <variable> <value> - toggles between 0 and <value>\n"
	          "   toggle <variable> [string 1] [string 2]...[string n] - cycles through all strings\n");
	EXPECT_EQ(Run("toggle test_nothing"), "");
	EXPECT_EQ(starting.warnings, (std::vector<std::string>{"Toggle_f: cvar \"test_nothing\" not found"}));

	struct Case {
		const char* before;
		const char* line;
		const char* printed;
		const char* after;
	};
	// With no list, any value but 0 goes to 0 (0.5 gives 0), and 0 goes to 1 or to the number
	// given. With a list, the value after the current one is taken: mid gives high, HIGH matches
	// high whatever its case and wraps round to low, and other, which is not in the list, starts
	// at low. Numbers print with six decimals but are stored in short form.
	const Case cases[] = {
	    {"1", "toggle test_cmdBool", "set test_cmdBool = 0.000000\n", "0"},
	    {"0", "toggle test_cmdBool", "set test_cmdBool = 1.000000\n", "1"},
	    {"0.5", "toggle test_cmdFloat", "set test_cmdFloat = 0.000000\n", "0"},
	    {"0", "toggle test_cmdFloat 3", "set test_cmdFloat = 3.000000\n", "3"},
	    {"mid", "toggle test_cmdText low mid high", "set test_cmdText = high\n", "high"},
	    {"HIGH", "toggle test_cmdText low mid high", "set test_cmdText = low\n", "low"},
	    {"other", "toggle test_cmdText low mid high", "set test_cmdText = low\n", "low"},
	};
	for (const Case& c : cases) {
		// Splits the line only to learn the variable's name: word 0 is toggle, word 1 the name.
		// The assertion ends the test on an unknown name before the pointer is used.
		kuCmdArgs args(c.line, false);
		kuCVar* var = cvarSystem->Find(args.Argv(1));
		ASSERT_NE(var, nullptr);
		var->SetString(c.before);
		EXPECT_EQ(Run(c.line), c.printed) << c.line;
		EXPECT_STREQ(var->GetString(), c.after) << c.line;
	}
	// The new value is announced before the set is tried, so the refusal follows a line that reads
	// like success; the value itself stays 7.
	EXPECT_EQ(Run("toggle test_cmdReadOnly"), "set test_cmdReadOnly = 0.000000\ntest_cmdReadOnly is read only.\n");
	EXPECT_STREQ(test_cmdReadOnly.GetString(), "7");
}

TEST_F(CVarCommandsTest, SetJoinsWordsAndCreatesUnknownNames) {
	for (const char* word : {"set", "seta", "sets", "sett", "setu"}) {
		// The quotes vanish and the two blanks before four become one, because the value is
		// rebuilt from the split words with single blanks between them.
		const std::string line = std::string(word) + " test_cmdText one \"two three\"  four";
		EXPECT_EQ(Run(line.c_str()), "");
		EXPECT_STREQ(test_cmdText.GetString(), "one two three four") << word;
		// Whichever of the five words is used, the variable gains no flag that outlasts the
		// masking; only the mark of a declared variable remains.
		EXPECT_EQ(test_cmdText.GetFlags() & ~(CVAR_MODIFIED | CVAR_CHEAT), CVAR_STATIC) << word;
	}
	Run("set test_cmdCreated 5");
	kuCVar* created = cvarSystem->Find("test_cmdCreated");
	ASSERT_NE(created, nullptr);
	EXPECT_EQ(created->GetInteger(), 5);
	EXPECT_EQ(created->GetFlags() & (CVAR_STATIC | CVAR_CHEAT), CVAR_CHEAT);
	// A name without a value still creates the variable, with empty text. An unknown name reads as
	// empty text too, so only the Find below proves that it exists.
	Run("set test_cmdEmpty");
	EXPECT_STREQ(cvarSystem->GetCVarString("test_cmdEmpty"), "");
	EXPECT_NE(cvarSystem->Find("test_cmdEmpty"), nullptr);
}

// Once start-up is over, no set command overrides read-only or init-only protection; while
// the engine starts (the command line, the configuration files) they still may.
TEST_F(CVarCommandsTest, ProtectedVariablesYieldToSetsOnlyDuringStartup) {
	const char* readOnly = "test_cmdReadOnly is read only.\n";
	const char* initOnly =
	    "test_cmdInitOnly is write protected and can only be set from the cmdline (or autoexec.cfg).\n";
	struct Case {
		const char* line;
		const char* refusal;
	};
	// The refusal is the whole output in each case: cvarAdd prints no result line when its set is
	// turned down.
	const Case cases[] = {
	    {"set test_cmdReadOnly 9", readOnly},  {"seta test_cmdReadOnly 9", readOnly},
	    {"setu test_cmdInitOnly b", initOnly}, {"cvarAdd test_cmdReadOnly 2", readOnly},
	    {"test_cmdInitOnly b", initOnly},
	};
	for (const Case& c : cases) {
		EXPECT_EQ(Run(c.line), c.refusal) << c.line;
	}
	EXPECT_STREQ(test_cmdReadOnly.GetString(), "7");
	EXPECT_STREQ(test_cmdInitOnly.GetString(), "a");

	// Back in start-up, both kinds of protection give way: the init-only variable becomes b, and
	// cvarAdd makes 7 + 2 = 9 of the read-only one.
	starting.initialized = false;
	EXPECT_EQ(Run("set test_cmdInitOnly b"), "");
	EXPECT_EQ(Run("cvarAdd test_cmdReadOnly 2"), "test_cmdReadOnly = 9.000000\n");
	EXPECT_STREQ(test_cmdInitOnly.GetString(), "b");
	EXPECT_EQ(test_cmdReadOnly.GetInteger(), 9);
	// a console line naming the variable is never forced
	EXPECT_EQ(Run("test_cmdInitOnly c"), initOnly);
	// Both variables outlive this test, and other tests compare them with a and 7.
	test_cmdInitOnly.SetString("a");
	test_cmdReadOnly.SetString("7");
}

TEST_F(CVarCommandsTest, CvarAddAndResetAndTheirUsage) {
	EXPECT_EQ(Run("cvarAdd test_cmdFloat"), "usage: cvarAdd <variable> <value>\n");
	EXPECT_EQ(Run("reset"), "usage: reset <variable>\n");
	EXPECT_EQ(Run("reset test_nothing"), "");
	EXPECT_EQ(Run("cvarAdd test_nothing 1"), "");
	test_cmdFloat.SetString("0.5");
	EXPECT_EQ(Run("cvarAdd test_cmdFloat 0.25"), "test_cmdFloat = 0.750000\n");
	EXPECT_STREQ(test_cmdFloat.GetString(), "0.75");
	// The sum is far above the largest float, about 3.4e38, so it is held at that value, which is
	// what the long number spells out.
	EXPECT_EQ(Run("cvarAdd test_cmdFloat 1e39"), "test_cmdFloat = 340282346638528859811704183484516925440.000000\n");
	test_cmdText.SetString("words");
	// Text that is no number counts as 0, so words plus 2 gives 2.
	Run("cvarAdd test_cmdText 2");
	EXPECT_STREQ(test_cmdText.GetString(), "2");

	// a reset is no change to write to the configuration
	test_cmdInitOnly.SetString("z");
	// The system's collected flags and the variable's own mark are separate, and setting z raised
	// them. Both are cleared first, so whatever is found after the reset would come from the
	// reset.
	cvarSystem->ClearModifiedFlags(CVAR_ALL);
	test_cmdInitOnly.ClearModified();
	EXPECT_EQ(Run("reset test_cmdInitOnly"), "");
	EXPECT_STREQ(test_cmdInitOnly.GetString(), "a");
	EXPECT_FALSE(test_cmdInitOnly.IsModified());
	EXPECT_EQ(cvarSystem->GetModifiedFlags(), 0);
}

TEST_F(CVarCommandsTest, RestartDeletesCreatedVariablesAndResetsDeclaredOnes) {
	Run("set test_cmdTemporary 1");
	test_cmdInt.SetString("9");
	test_cmdInitOnly.SetString("kept");
	// Three outcomes in one call: a variable made by a set command is deleted, a declared one
	// returns from 9 to its default 4, and an init-only one keeps its present value although it is
	// declared too.
	EXPECT_EQ(Run("cvar_restart"), "");
	EXPECT_EQ(cvarSystem->Find("test_cmdTemporary"), nullptr);
	EXPECT_STREQ(test_cmdInt.GetString(), "4");
	EXPECT_STREQ(test_cmdInitOnly.GetString(), "kept");
	// the name index follows the removals
	Run("set test_cmdAfterRestart 2");
	EXPECT_EQ(cvarSystem->GetCVarInteger("test_cmdAfterRestart"), 2);
	EXPECT_EQ(cvarSystem->GetCVarInteger("test_cmdInt"), 4);
	test_cmdInitOnly.SetString("a");
}

// Every listing ends with this text, also one that found nothing, so the tests append it to each
// expected result.
const char* const listHelp =
    "listCvar [search string]          = list cvar values\n"
    "listCvar -help [search string]    = list cvar descriptions\n"
    "listCvar -type [search string]    = list cvar types\n"
    "listCvar -flags [search string]   = list cvar flags\n"
    "listCvar -new [search string]     = list cvars new in this engine version\n";

TEST_F(CVarCommandsTest, ListingsInEachMode) {
	test_cmdInt.SetString("4");
	test_cmdPick.SetString("mid");
	struct Case {
		const char* line;
		const char* listing;
	};
	// Search words are joined without blanks and matched in any letter case: test_cmd, i and nt
	// make test_cmdint. A star matches any ending, so test_cmdFloat* finds two variables, the
	// longer name first. A mode may be written with a slash standing apart, as in / type. In the
	// flags rows test_cmdRange shows CH and MO although its declaration names neither and no test
	// here sets it.
	const Case cases[] = {
	    {"listCvars test_cmdInt", "test_cmdInt                      ^7\"4\"\n\n1 cvars listed\n\n"},
	    {"listCvars test_cmd i nt", "test_cmdInt                      ^7\"4\"\n\n1 cvars listed\n\n"},
	    {"listCvars -type test_cmdInt", "test_cmdInt                      ^2int\n\n1 cvars listed\n\n"},
	    {"listCvars -range test_cmdRange", "test_cmdRange                    ^2int ^7[0, 3]\n\n1 cvars listed\n\n"},
	    {"listCvars -type test_cmdFloat*",
	     "test_cmdFloatRange               ^1float ^7[0, 1.5]\n"
	     "test_cmdFloat                    ^1float\n\n2 cvars listed\n\n"},
	    {"listCvars -type test_cmdBool", "test_cmdBool                     ^5bool\n\n1 cvars listed\n\n"},
	    {"listCvars -type test_cmdPick",
	     "test_cmdPick                     ^7string ^7[^7low^7, mid^7, high^7]\n\n1 cvars listed\n\n"},
	    {"listCvars / type test_cmdText", "test_cmdText                     ^7string\n\n1 cvars listed\n\n"},
	    {"listCvars -type test_cmdText", "test_cmdText                     ^7string\n\n1 cvars listed\n\n"},
	    {"listCvars -help test_cmdInt", "test_cmdInt                      ^7an integer\n\n1 cvars listed\n\n"},
	    {"listCvars -flags test_cmdInitOnly",
	     "test_cmdInitOnly                 ^7S ^7SYS     ST    IN    AR MO \n\n1 cvars listed\n\n"},
	    {"listCvars -flags test_cmdRange",
	     "test_cmdRange                    ^2I ^7        ST CH          MO \n\n1 cvars listed\n\n"},
	    {"listCvars -new", "test_cmdRange                    ^7\"1\"\n\n1 cvars listed\n\n"},
	    {"listCvars new test_cmdInt", "\n0 cvars listed\n\n"},
	    {"listCvars test_nothing*", "\n0 cvars listed\n\n"},
	};
	for (const Case& c : cases) {
		EXPECT_EQ(Run(c.line), std::string(c.listing) + listHelp) << c.line;
	}
}

TEST_F(CVarCommandsTest, LongDescriptionsWrapUnderTheirColumn) {
	// The name column is 33 characters wide, so continued lines start with as many blanks.
	const std::string indent = "\n" + std::string(33, ' ');
	// The text column holds 44 characters, not counting the ^7. The first line breaks after 40,
	// since a blank and "long," would reach 46; the second fills all 44.
	EXPECT_EQ(Run("listCvars -help test_cmdLong"),
	          "test_cmdLong                     ^7This description is a hundred characters" + indent +
	              "long, with blanks between the words, to wrap" + indent + "it in a column.\n\n1 cvars listed\n\n" +
	              listHelp);
	// a word longer than the column is cut, not repeated
	kuCVar word("test_cmdWord", "0", 0, "abcdefghijklmnopqrstuvwxyzabcdefghijklmnopqrstuvwxyz end");
	// The word has 52 letters: the first 44 fill a line, and the remaining 8 open the next one,
	// where the blank and end still fit.
	EXPECT_EQ(Run("listCvars -help test_cmdWord"),
	          "test_cmdWord                     ^7abcdefghijklmnopqrstuvwxyzabcdefghijklmnopqr" + indent +
	              "stuvwxyz end\n\n1 cvars listed\n\n" + listHelp);
}

TEST_F(CVarCommandsTest, AVariableLineShowsItsValueAndDescription) {
	test_cmdInt.SetString("6");
	// The name is typed in lower case, yet the answer shows it as declared.
	EXPECT_EQ(Run("test_cmdint"), "\"test_cmdInt\" is:\"6\"^7 default:\"4\"\n^7an integer\n");
	test_cmdInt.SetString("4");
}

}  // namespace
