/*
 * Checks the variable system through its code interface: values set on variable objects, by name,
 * from dictionaries and by console lines are compared with the text, numbers, flags and warnings
 * that result. The variables live in one shared cvarSystem and outlast the test that made them, so
 * most tests use names of their own. CVarSystemTest empties the recorded output before each test;
 * MultiplayerTest builds on it and swaps in a core whose match state can be set. The archive test
 * follows the longest path: values are set, written to a file held in memory, run again as
 * commands and compared.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <string>
#include <vector>

#include "framework/console/CVarSystem.h"
#include "framework/console/CmdSystem.h"
#include "framework/files/File.h"
#include "kulib/Dict.h"
#include "tests/support/TestCommon.h"

namespace {

kuCVar test_boolVar("test_boolVar", "0", CVAR_BOOL, "a test bool");
kuCVar test_rangeVar("test_rangeVar", "1", CVAR_INTEGER, "a test integer", 0, 3);
kuCVar test_floatVar("test_floatVar", "0.5", CVAR_FLOAT, "a test float", 0, 1);
// The null entry ends the list. A variable with such a list reads as an integer by position: low
// is 0, high is 1.
const char* levelNames[] = {"low", "high", nullptr};
kuCVar test_levelVar("test_levelVar", "low", 0, "a test list", levelNames);

class CVarSystemTest : public testing::Test {
protected:
	void SetUp() override { testCommon.Clear(); }
};

TEST_F(CVarSystemTest, StaticDeclarationsReadTheRegisteredValue) {
	// Expects the declared value, so no test that runs earlier may leave test_rangeVar changed;
	// those that change it stand further down.
	EXPECT_STREQ(test_rangeVar.GetString(), "1");
	EXPECT_EQ(test_rangeVar.GetInteger(), 1);
	// Names are found in any letter case.
	EXPECT_NE(cvarSystem->Find("TEST_RANGEVAR"), nullptr);
	EXPECT_TRUE(test_rangeVar.GetFlags() & CVAR_STATIC);
	// An unknown name reads as empty text, not as a null pointer.
	EXPECT_STREQ(cvarSystem->GetCVarString("no_such_var"), "");
	// The declaration names no completion; a bool gets this one from its type.
	EXPECT_EQ(test_boolVar.GetValueCompletion(), kuCmdSystem::ArgCompletion_Boolean);
}

TEST_F(CVarSystemTest, ValuesFollowTheirTypeRules) {
	struct Case {
		kuCVar* var;
		const char* set;
		const char* text;
		int integer;
	};
	// A bool takes any number but 0 as 1, and a word such as yes counts as 0. An integer loses its
	// fraction (2.7 gives 2) and is then held in its range (7 gives 3), but 002 is already a
	// fitting integer and keeps its text. A list value takes the spelling of the list, and one
	// that is not listed falls back to the first entry.
	const Case cases[] = {
	    {&test_boolVar, "yes", "0", 0},  {&test_boolVar, "2", "1", 1},        {&test_rangeVar, "7", "3", 3},
	    {&test_rangeVar, "2.7", "2", 2}, {&test_rangeVar, "word", "0", 0},    {&test_rangeVar, "002", "002", 2},
	    {&test_floatVar, "3", "1", 1},   {&test_levelVar, "HIGH", "high", 1}, {&test_levelVar, "mid", "low", 0},
	};
	for (const Case& c : cases) {
		c.var->SetString(c.set);
		EXPECT_STREQ(c.var->GetString(), c.text) << c.var->GetName() << " = " << c.set;
		EXPECT_EQ(c.var->GetInteger(), c.integer) << c.var->GetName() << " = " << c.set;
	}
	// A number that needs no correction keeps the text it was given, trailing zero included.
	test_floatVar.SetString("0.50");
	EXPECT_STREQ(test_floatVar.GetString(), "0.50");
	EXPECT_FLOAT_EQ(test_floatVar.GetFloat(), 0.5f);
}

TEST_F(CVarSystemTest, SetByNameCreatesAFreeTextVariable) {
	// The flags passed are 0, yet the new variable counts as a cheat; it lacks CVAR_STATIC because
	// no declaration stands behind it.
	cvarSystem->SetCVarString("test_created", "12", 0);
	EXPECT_EQ(cvarSystem->GetCVarInteger("test_created"), 12);
	kuCVar* var = cvarSystem->Find("test_created");
	ASSERT_NE(var, nullptr);
	EXPECT_FALSE(var->GetFlags() & CVAR_STATIC);
	EXPECT_TRUE(var->GetFlags() & CVAR_CHEAT);
}

TEST_F(CVarSystemTest, ConsoleLineShowsAndSetsAVariable) {
	cvarSystem->SetCVarString("test_line", "", 0);
	// All words after the name form the value, joined with a blank. A line with the name alone
	// shows the variable instead.
	kuCmdArgs args("test_line 1 2", false);
	EXPECT_TRUE(cvarSystem->Command(args));
	EXPECT_STREQ(cvarSystem->GetCVarString("test_line"), "1 2");
	kuCmdArgs show("test_line", false);
	EXPECT_TRUE(cvarSystem->Command(show));
	EXPECT_NE(testCommon.prints.find("\"test_line\" is:\"1 2\"^7 default:\"\""), std::string::npos);
	// False tells the caller that the line names no variable; none is created, unlike with a set
	// by name.
	kuCmdArgs unknown("no_such_var 1", false);
	EXPECT_FALSE(cvarSystem->Command(unknown));
}

TEST_F(CVarSystemTest, ReadOnlyVariableRefusesConsoleSets) {
	cvarSystem->SetCVarString("test_ro", "a", CVAR_READONLY);
	kuCmdArgs args("test_ro b", false);
	cvarSystem->Command(args);
	EXPECT_STREQ(cvarSystem->GetCVarString("test_ro"), "a");
	EXPECT_NE(testCommon.prints.find("test_ro is read only.\n"), std::string::npos);
}

TEST_F(CVarSystemTest, SettingTheSameTextInOtherCaseMarksNothing) {
	cvarSystem->SetCVarString("test_case", "Abc", CVAR_ARCHIVE);
	// Creating the variable leaves marks, so both the collected flags and the variable's own are
	// cleared before the set under test.
	cvarSystem->ClearModifiedFlags(CVAR_ALL);
	cvarSystem->Find("test_case")->ClearModified();
	// Texts are compared without regard to letter case, so aBC is no change from Abc and raises no
	// mark. The later x is a real change and adds the variable's own flags to the collected ones.
	cvarSystem->SetCVarString("test_case", "aBC");
	EXPECT_EQ(cvarSystem->GetModifiedFlags(), 0);
	EXPECT_FALSE(cvarSystem->Find("test_case")->IsModified());
	cvarSystem->SetCVarString("test_case", "x");
	EXPECT_TRUE(cvarSystem->GetModifiedFlags() & CVAR_ARCHIVE);
}

// Without a range, only the limits of int and float themselves hold these values back.
kuCVar test_intVar("test_intVar", "0", CVAR_INTEGER, "an integer without a range");
kuCVar test_freeFloatVar("test_freeFloatVar", "0", CVAR_FLOAT, "a float without a range");
kuCVar test_freeVar("test_freeVar", "", 0, "free text");

// Texts whose number does not fit an int or a float: each view is clamped, never converted
// out of range (the sanitizers stop the test on an undefined conversion).
TEST_F(CVarSystemTest, NumbersBeyondIntAndFloatAreClamped) {
	struct Case {
		kuCVar* var;
		const char* set;
		const char* text;  // null: kept as set
		int integer;
		float number;
	};
	const char* forty = "9999999999999999999999999999999999999999";
	// An integer variable and free text keep the text as typed and clamp only the numbers read
	// from it. A float variable is rewritten: 1e30 becomes the digits of the nearest float, 1e39
	// the largest float, and nan becomes 0. So one text can give different results: nan stays as
	// text in test_freeVar but turns to 0 in test_freeFloatVar.
	const Case cases[] = {
	    {&test_intVar, forty, nullptr, INT_MAX, (float)INT_MAX},
	    {&test_intVar, "-9999999999999999999999", nullptr, INT_MIN, (float)INT_MIN},
	    {&test_freeFloatVar, "1e30", "1000000015047466219876688855040", INT_MAX, 1e30f},
	    {&test_freeFloatVar, "-1e30", "-1000000015047466219876688855040", INT_MIN, -1e30f},
	    {&test_freeFloatVar, "1e39", "340282346638528859811704183484516925440", INT_MAX, FLT_MAX},
	    {&test_freeFloatVar, "-inf", "-340282346638528859811704183484516925440", INT_MIN, -FLT_MAX},
	    {&test_freeFloatVar, "nan", "0", 0, 0.0f},
	    {&test_freeVar, "1e30", nullptr, INT_MAX, 1e30f},
	    {&test_freeVar, "-1e300", nullptr, INT_MIN, -FLT_MAX},
	    {&test_freeVar, "nan", nullptr, 0, 0.0f},
	    {&test_freeVar, "9999999999999999999999999999999", nullptr, INT_MAX, 1e31f},
	    {&test_freeVar, forty, nullptr, 0, 0.0f},  // 32 characters or more read 0
	    {&test_boolVar, forty, "1", 1, 1.0f},
	    {&test_rangeVar, forty, "3", 3, 3.0f},
	};
	for (const Case& c : cases) {
		c.var->SetString(c.set);
		EXPECT_STREQ(c.var->GetString(), c.text ? c.text : c.set) << c.var->GetName() << " = " << c.set;
		EXPECT_EQ(c.var->GetInteger(), c.integer) << c.var->GetName() << " = " << c.set;
		EXPECT_FLOAT_EQ(c.var->GetFloat(), c.number) << c.var->GetName() << " = " << c.set;
	}
	// A set by number is clamped like a set by text.
	test_intVar.SetFloat(1e30f);
	EXPECT_EQ(test_intVar.GetInteger(), INT_MAX);
}

TEST_F(CVarSystemTest, SecondDeclarationWithAnotherDefaultWarnsAndTheLaterDefaultWins) {
	kuCVar first("test_twice", "1", CVAR_INTEGER, "first");
	first.SetString("5");
	// Both objects stand for one variable. The second declaration keeps the current value 5 but
	// brings its own default and description, and the type flags of both remain set.
	kuCVar second("test_twice", "2", CVAR_FLOAT, "second", 0, 9);
	EXPECT_EQ(testCommon.warnings,
	          (std::vector<std::string>{"CVar 'test_twice' declared multiple times with different initial value",
	                                    "CVar 'test_twice' declared multiple times with different type",
	                                    "CVar 'test_twice' declared multiple times with different minimum/maximum"}));
	EXPECT_STREQ(second.GetString(), "5");
	EXPECT_STREQ(second.GetDescription(), "second");
	EXPECT_EQ(first.GetFlags() & 0x7, CVAR_INTEGER | CVAR_FLOAT);
	// Null puts the variable back to its default, now 2 from the second declaration, and the first
	// object sees it as well.
	cvarSystem->Find("test_twice")->SetString(nullptr);
	EXPECT_STREQ(first.GetString(), "2");
}

TEST_F(CVarSystemTest, DictionaryTakesFlaggedVariablesAndTheChangedOnes) {
	cvarSystem->SetCVarString("test_net_a", "1", CVAR_NETSYNCED);
	cvarSystem->SetCVarString("test_net_b", "x", CVAR_NETSYNCED);
	// Setting a value without naming flags keeps CVAR_NETSYNCED, or the dictionary below would
	// miss this variable.
	cvarSystem->SetCVarString("test_net_b", "Y");
	kuDict dict;
	dict.Set("stale", "entry");
	// The dictionary is emptied before it is filled, which is why stale is gone afterwards.
	cvarSystem->MoveCVarsToDict(CVAR_NETSYNCED, dict);
	EXPECT_STREQ(dict.GetString("test_net_a"), "1");
	EXPECT_STREQ(dict.GetString("test_net_b"), "Y");
	EXPECT_STREQ(dict.GetString("stale", "gone"), "gone");
	cvarSystem->SetCVarString("test_net_a", "1");
	// With true, variables that never changed are left out: test_net_a still has the 1 it was
	// created with, while test_net_b went from x to Y. The count of 1 holds only while no other
	// test has left a changed net-synced variable behind.
	cvarSystem->MoveCVarsToDict(CVAR_NETSYNCED, dict, true);
	EXPECT_EQ(dict.GetNumKeyVals(), 1);
	EXPECT_STREQ(dict.GetString("test_net_b"), "Y");
}

// A server's settings or a stored profile change only what that source owns.
TEST_F(CVarSystemTest, DictionaryChangesOnlyWhatItsSourceMaySet) {
	cvarSystem->SetCVarString("test_dict_net", "0", CVAR_NETSYNCED);
	cvarSystem->SetCVarString("test_dict_arch", "0", CVAR_ARCHIVE);
	cvarSystem->SetCVarString("test_dict_ro", "0", CVAR_NETSYNCED | CVAR_READONLY);
	cvarSystem->SetCVarString("test_dict_init", "0", CVAR_ARCHIVE | CVAR_INITONLY);
	cvarSystem->SetCVarString("test_dict_plain", "0", 0);
	kuDict dict;
	for (const char* name : {"test_dict_net", "test_dict_arch", "test_dict_ro", "test_dict_init", "test_dict_plain",
	                         "test_dict_unknown"}) {
		dict.Set(name, "1");
	}
	// Only test_dict_net has the wanted flag and no protection. test_dict_ro has the flag too, but
	// read-only outweighs it. The four known variables that are turned down give one warning each,
	// and the unknown name is not created.
	cvarSystem->SetCVarsFromDict(dict, CVAR_NETSYNCED);
	EXPECT_STREQ(cvarSystem->GetCVarString("test_dict_net"), "1");
	EXPECT_STREQ(cvarSystem->GetCVarString("test_dict_arch"), "0");
	EXPECT_STREQ(cvarSystem->GetCVarString("test_dict_ro"), "0");
	EXPECT_STREQ(cvarSystem->GetCVarString("test_dict_init"), "0");
	EXPECT_STREQ(cvarSystem->GetCVarString("test_dict_plain"), "0");
	EXPECT_EQ(cvarSystem->Find("test_dict_unknown"), nullptr);
	EXPECT_EQ(testCommon.warnings.size(), 4u);
	EXPECT_EQ(testCommon.warnings[0], "SetCVarsFromDict: cvar \"test_dict_arch\" may not be set from a dictionary");

	cvarSystem->SetCVarsFromDict(dict);  // a profile: archived or synced
	EXPECT_STREQ(cvarSystem->GetCVarString("test_dict_arch"), "1");
	EXPECT_STREQ(cvarSystem->GetCVarString("test_dict_init"), "0");

	// a protected variable given the value it has is asked for no change: nothing to refuse
	testCommon.Clear();
	kuDict same;
	same.Set("test_dict_init", "0");
	same.Set("test_dict_ro", "0");
	cvarSystem->SetCVarsFromDict(same);
	// The streamed text is evaluated only when the check fails, so the first warning exists
	// whenever it is read.
	EXPECT_TRUE(testCommon.warnings.empty()) << testCommon.warnings[0];
}

// The recording core with a match state and a start-up state that a test sets.
class kuMatchCommon : public kuTestCommon {
public:
	bool multiplayer = false;
	bool client = false;
	bool IsMultiplayer() override { return multiplayer; }
	bool IsClient() override { return client; }
};

// Runs each test as a client in a match. The base SetUp must still be called to empty testCommon,
// which is back in use after TearDown.
class MultiplayerTest : public CVarSystemTest {
protected:
	void SetUp() override {
		CVarSystemTest::SetUp();
		match.multiplayer = true;
		match.client = true;
		kuLib::common = &match;
		common = &match;
	}
	void TearDown() override {
		kuLib::common = &testCommon;
		common = &testCommon;
		// The variable outlives the test; left on, it would let a later client change cheat
		// variables that are expected to be refused.
		cvarSystem->SetCVarBool("net_allowCheats", false);
	}
	kuMatchCommon match;
};

TEST_F(MultiplayerTest, ClientRefusesSyncedAndCheatVariablesButNotTheServer) {
	// The variables are created outside the match, where neither the synced nor the cheat rule
	// stands in the way. The second gets its cheat flag from being created with flags 0;
	// CVAR_NOTCHEAT spares the third.
	match.multiplayer = false;
	cvarSystem->SetCVarString("test_mp_synced", "0", CVAR_NETSYNCED);
	cvarSystem->SetCVarString("test_mp_cheat", "0", 0);
	cvarSystem->SetCVarString("test_mp_free", "0", CVAR_NOTCHEAT);
	match.multiplayer = true;

	cmdSystem->ExecuteCommandText("test_mp_synced 1");
	cvarSystem->Find("test_mp_cheat")->SetString("1");  // code sets are refused alike
	cmdSystem->ExecuteCommandText("set test_mp_free 1");
	EXPECT_STREQ(cvarSystem->GetCVarString("test_mp_synced"), "0");
	EXPECT_STREQ(cvarSystem->GetCVarString("test_mp_cheat"), "0");
	EXPECT_STREQ(cvarSystem->GetCVarString("test_mp_free"), "1");
	// Exactly two refusals, in the order of the attempts: the third set succeeds without printing.
	EXPECT_EQ(match.prints,
	          "test_mp_synced is a synced over the network and cannot be changed on a multiplayer client.\n"
	          "test_mp_cheat cannot be changed in multiplayer.\n");

	// The same variable that the player could not change takes the server's value through the
	// dictionary, and the reset below brings back the 0 it was created with, still on the client.
	kuDict fromServer;
	fromServer.Set("test_mp_synced", "2");
	cvarSystem->SetCVarsFromDict(fromServer, CVAR_NETSYNCED);
	EXPECT_STREQ(cvarSystem->GetCVarString("test_mp_synced"), "2");
	cvarSystem->ResetFlaggedVariables(CVAR_NETSYNCED);
	EXPECT_STREQ(cvarSystem->GetCVarString("test_mp_synced"), "0");

	cvarSystem->SetCVarBool("net_allowCheats", true);
	cvarSystem->Find("test_mp_cheat")->SetString("1");
	EXPECT_STREQ(cvarSystem->GetCVarString("test_mp_cheat"), "1");
	match.client = false;  // the server itself changes its synced variables
	cmdSystem->ExecuteCommandText("test_mp_synced 3");
	EXPECT_STREQ(cvarSystem->GetCVarString("test_mp_synced"), "3");
}

// Leaves a trace in the recorded prints, so a search for RAN tells whether the command ever ran.
void NoteRun(const kuCmdArgs& args) {
	testCommon.Printf("RAN %s\n", args.Args(0, -1));
}

// Captures what is written, as the configuration file would hold it.
class kuTextFile : public kuFile {
public:
	std::string text;
	// Appends by length, as the buffer need not end in a null character, and reports the full
	// length as written.
	int Write(const void* buffer, int len) override {
		text.append((const char*)buffer, len);
		return len;
	}
};

// Values come back as values after a write and a read; nothing in them runs.
TEST_F(CVarSystemTest, ArchivedValuesSurviveAWriteReadCycleAndRunNothing) {
	// Must be registered before the read: a piece of a value that slipped out as a command would
	// then print RAN, not merely an unknown command message.
	cmdSystem->AddCommand("test_boom", NoteRun, CMD_SYSTEM, "must not run");
	struct Case {
		const char* name;
		const char* value;
		const char* readBack;
	};
	// Quotes and line breaks would end the quoted value early, so they come back changed: a double
	// quote as a single one, and each line break character as a blank, which makes two of \r\n.
	// Semicolons, backslashes and slashes pass unchanged inside the quotes.
	const Case cases[] = {
	    {"test_arch_plain", "two words", "two words"},
	    {"test_arch_semi", "a;test_boom;b", "a;test_boom;b"},
	    {"test_arch_quote", "x\";test_boom;\"y", "x';test_boom;'y"},
	    {"test_arch_line", "x\ntest_boom\r\ntest_boom", "x test_boom  test_boom"},
	    {"test_arch_slash", "C:\\dir\\ // not a comment", "C:\\dir\\ // not a comment"},
	    {"test_arch_empty", "", ""},
	};
	for (const Case& c : cases) {
		cvarSystem->SetCVarString(c.name, c.value, CVAR_ARCHIVE);
	}
	// Names are written without quotes, so this one would split its line at the semicolon into two
	// commands. It is left out of the file with a warning.
	cvarSystem->SetCVarString("test;boom", "1", CVAR_ARCHIVE);
	kuTextFile file;
	cvarSystem->WriteFlaggedVariables(CVAR_ARCHIVE, "seta", &file);
	EXPECT_NE(file.text.find("seta test_arch_plain \"two words\"\r\n"), std::string::npos);
	EXPECT_NE(file.text.find("seta test_arch_quote \"x';test_boom;'y\"\r\n"), std::string::npos);
	EXPECT_EQ(file.text.find("test;boom"), std::string::npos);
	EXPECT_NE(std::find(testCommon.warnings.begin(), testCommon.warnings.end(),
	                    "WriteFlaggedVariables: cvar \"test;boom\" not written, its name is not one word"),
	          testCommon.warnings.end());

	// Overwrites the values so that a match at the end can only come from the text read back.
	for (const Case& c : cases) {
		cvarSystem->SetCVarString(c.name, "changed");
	}
	testCommon.Clear();
	// Appending only queues the text; the next call runs it.
	cmdSystem->BufferCommandText(EXEC_APPEND, file.text.c_str());
	cmdSystem->ExecuteCommandBuffer();
	// other tests' archived variables read back too; only refusals of protected ones may print
	EXPECT_EQ(testCommon.prints.find("RAN"), std::string::npos) << testCommon.prints;
	EXPECT_EQ(testCommon.prints.find("Unknown command"), std::string::npos) << testCommon.prints;
	for (const Case& c : cases) {
		EXPECT_STREQ(cvarSystem->GetCVarString(c.name), c.readBack) << c.name;
	}
	cmdSystem->RemoveCommand("test_boom");
}

}  // namespace
