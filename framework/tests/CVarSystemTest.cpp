/*
 * Checks how console variables take, reject and report values, both through kuCVar objects
 * declared here and by name through the global cvarSystem. The declared variables are shared by
 * the tests, so a value set in one can be seen by a later one. Console output is checked through
 * the text testCommon records.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/CVarSystem.h"
#include "tests/support/TestCommon.h"

namespace {

kuCVar test_boolVar("test_boolVar", "0", CVAR_BOOL, "a test bool");
kuCVar test_rangeVar("test_rangeVar", "1", CVAR_INTEGER, "a test integer", 0, 3);
kuCVar test_floatVar("test_floatVar", "0.5", CVAR_FLOAT, "a test float", 0, 1);
// The null ends the list, as no length is passed. A name's position is its integer value: low is
// 0, high is 1.
const char* levelNames[] = { "low", "high", nullptr };
kuCVar test_levelVar("test_levelVar", "low", 0, "a test list", levelNames);

class CVarSystemTest : public testing::Test {
protected:
	void SetUp() override { testCommon.Clear(); }
};

TEST_F(CVarSystemTest, StaticDeclarationsReadTheRegisteredValue) {
	// Expects the declared default, so nothing may set test_rangeVar before this test.
	EXPECT_STREQ(test_rangeVar.GetString(), "1");
	EXPECT_EQ(test_rangeVar.GetInteger(), 1);
	// Lookup by name ignores case.
	EXPECT_NE(cvarSystem->Find("TEST_RANGEVAR"), nullptr);
	EXPECT_TRUE(test_rangeVar.GetFlags() & CVAR_STATIC);
	EXPECT_STREQ(cvarSystem->GetCVarString("no_such_var"), "");
	EXPECT_EQ(test_boolVar.GetValueCompletion(), kuCmdSystem::ArgCompletion_Boolean);
}

TEST_F(CVarSystemTest, ValuesFollowTheirTypeRules) {
	struct Case {
		kuCVar* var;
		const char* set;
		const char* text;
		int integer;
	};
	// Numbers are clamped to the declared range, so 7 becomes 3, and 2.7 is cut to 2. Text that is
	// no number counts as 0, even "yes" for a bool. "002" is whole and in range, so its spelling
	// stays. List values match in any case but take the list's spelling, and unknown ones fall
	// back to the first.
	const Case cases[] = {
		{ &test_boolVar, "yes", "0", 0 },
		{ &test_boolVar, "2", "1", 1 },
		{ &test_rangeVar, "7", "3", 3 },
		{ &test_rangeVar, "2.7", "2", 2 },
		{ &test_rangeVar, "word", "0", 0 },
		{ &test_rangeVar, "002", "002", 2 },
		{ &test_floatVar, "3", "1", 1 },
		{ &test_levelVar, "HIGH", "high", 1 },
		{ &test_levelVar, "mid", "low", 0 },
	};
	for (const Case& c : cases) {
		c.var->SetString(c.set);
		EXPECT_STREQ(c.var->GetString(), c.text) << c.var->GetName() << " = " << c.set;
		EXPECT_EQ(c.var->GetInteger(), c.integer) << c.var->GetName() << " = " << c.set;
	}
	test_floatVar.SetString("0.50");
	EXPECT_STREQ(test_floatVar.GetString(), "0.50");
	EXPECT_FLOAT_EQ(test_floatVar.GetFloat(), 0.5f);
}

TEST_F(CVarSystemTest, SetByNameCreatesAFreeTextVariable) {
	cvarSystem->SetCVarString("test_created", "12", 0);
	EXPECT_EQ(cvarSystem->GetCVarInteger("test_created"), 12);
	kuCVar* var = cvarSystem->Find("test_created");
	ASSERT_NE(var, nullptr);
	EXPECT_FALSE(var->GetFlags() & CVAR_STATIC);
	// The flags passed were 0, so this one is added when a variable is created by name.
	EXPECT_TRUE(var->GetFlags() & CVAR_CHEAT);
}

TEST_F(CVarSystemTest, ConsoleLineShowsAndSetsAVariable) {
	cvarSystem->SetCVarString("test_line", "", 0);
	kuCmdArgs args("test_line 1 2", false);
	EXPECT_TRUE(cvarSystem->Command(args));
	// The arguments after the name are joined with a space into one value.
	EXPECT_STREQ(cvarSystem->GetCVarString("test_line"), "1 2");
	kuCmdArgs show("test_line", false);
	EXPECT_TRUE(cvarSystem->Command(show));
	EXPECT_NE(testCommon.prints.find("\"test_line\" is:\"1 2\"^7 default:\"\""), std::string::npos);
	kuCmdArgs unknown("no_such_var 1", false);
	// False tells the caller that no variable took the line.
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
	// The system-wide flags and the variable's own mark are separate, so both are cleared before
	// the next set is judged.
	cvarSystem->ClearModifiedFlags(CVAR_ALL);
	cvarSystem->Find("test_case")->ClearModified();
	cvarSystem->SetCVarString("test_case", "aBC");
	EXPECT_EQ(cvarSystem->GetModifiedFlags(), 0);
	EXPECT_FALSE(cvarSystem->Find("test_case")->IsModified());
	// A real change adds the variable's own flags, here CVAR_ARCHIVE, to the system-wide set.
	cvarSystem->SetCVarString("test_case", "x");
	EXPECT_TRUE(cvarSystem->GetModifiedFlags() & CVAR_ARCHIVE);
}

}  // namespace
