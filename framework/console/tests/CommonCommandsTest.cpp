// The engine core's own variables and its diagnostic and control commands.

#include <gtest/gtest.h>

#include <string>

#include "framework/console/CVarSystem.h"
#include "framework/console/CmdSystem.h"
#include "tests/support/TestCommon.h"

namespace {

class CommonCommandsTest : public testing::Test {
protected:
	void SetUp() override {
		testing::FLAGS_gtest_death_test_style = "threadsafe";
		testCommon.Clear();
	}
	void TearDown() override { cvarSystem->SetCVarBool("developer", false); }
	std::string Run(const char* line) {
		testCommon.Clear();
		cmdSystem->ExecuteCommandText(line);
		return testCommon.prints;
	}
};

TEST_F(CommonCommandsTest, VariablesHaveTheirDefaultsAndFlags) {
	struct Case {
		const char* name;
		const char* value;
		int flags;  // without the derived and bookkeeping bits
	};
	const Case cases[] = {
	    {"com_allowConsole", "1", CVAR_BOOL | CVAR_SYSTEM | CVAR_INITONLY},
	    {"developer", "0", CVAR_BOOL | CVAR_SYSTEM | CVAR_NOTCHEAT},
	    {"com_speeds", "0", CVAR_BOOL | CVAR_SYSTEM | CVAR_NOTCHEAT},
	    {"com_showFPS", "0", CVAR_INTEGER | CVAR_SYSTEM | CVAR_ARCHIVE | CVAR_NOTCHEAT},
	    {"com_showMemoryUsage", "0", CVAR_BOOL | CVAR_SYSTEM | CVAR_NOTCHEAT},
	    {"com_updateLoadSize", "0", CVAR_BOOL | CVAR_SYSTEM | CVAR_NOTCHEAT},
	    {"com_productionMode", "0", CVAR_BOOL | CVAR_SYSTEM | CVAR_CHEAT},
	    {"com_japaneseCensorship", "0", CVAR_NOTCHEAT},
	    {"preload_CommonAssets", "1", CVAR_BOOL | CVAR_SYSTEM | CVAR_CHEAT},
	    {"net_inviteOnly", "1", CVAR_BOOL | CVAR_ARCHIVE},
	    {"com_pause", "0", CVAR_BOOL | CVAR_SYSTEM | CVAR_NOTCHEAT},
	    {"com_engineHz", "60", CVAR_FLOAT | CVAR_ARCHIVE},
	    {"com_skipIntroVideos", "1", CVAR_BOOL | CVAR_CHEAT},
	    {"net_allowCheats", "0", CVAR_BOOL | CVAR_NOTCHEAT},
	};
	for (const Case& c : cases) {
		kuCVar* var = cvarSystem->Find(c.name);
		ASSERT_NE(var, nullptr) << c.name;
		EXPECT_STREQ(var->GetString(), c.value) << c.name;
		EXPECT_EQ(var->GetFlags() & ~(CVAR_STATIC | CVAR_MODIFIED), c.flags) << c.name;
		EXPECT_EQ(var->GetValueCompletion() != nullptr, (c.flags & CVAR_BOOL) != 0) << c.name;
	}
	kuCVar* version = cvarSystem->Find("si_version");
	ASSERT_NE(version, nullptr);
	EXPECT_EQ(std::string(version->GetString()).rfind("PELDRIX 1.1400 linux-x64 ", 0), 0u) << version->GetString();
	EXPECT_EQ(version->GetFlags() & (CVAR_SERVERINFO | CVAR_READONLY), CVAR_SERVERINFO | CVAR_READONLY);

	kuCVar* hz = cvarSystem->Find("com_engineHz");
	hz->SetString("5");
	EXPECT_STREQ(hz->GetString(), "10");
	hz->SetString("5000");
	EXPECT_STREQ(hz->GetString(), "1024");
	hz->SetString("60");
}

TEST_F(CommonCommandsTest, DeveloperCommandsOnlyRefuseWithoutDeveloper) {
	struct Case {
		const char* line;
		const char* printed;
	};
	const Case cases[] = {
	    {"error", "error may only be used in developer mode\n"},
	    {"error now", "error may only be used in developer mode\n"},
	    {"freeze 1", "freeze may only be used in developer mode\n"},
	    {"freeze", "freeze <seconds>\n"},
	    {"freeze 1 2", "freeze <seconds>\n"},
	    {"crash", "crash may only be used in developer mode\n"},
	    {"testFormattingSizes", " sizeof( int32 ): 4 bytes\n sizeof( int64 ): 8 bytes\n"},
	    {"showStringMemory", ""},
	    {"hitch 0", ""},
	    {"hitch -100", ""},
	};
	for (const Case& c : cases) {
		EXPECT_EQ(Run(c.line), c.printed) << c.line;
	}
}

TEST_F(CommonCommandsTest, ErrorCommandRaisesADropOrAFatalError) {
	cvarSystem->SetCVarBool("developer", true);
	try {
		Run("error");
		ADD_FAILURE();
	} catch (const kuException& e) {
		EXPECT_STREQ(e.GetError(), "Testing drop error");
	}
	try {
		Run("error fatal");
		ADD_FAILURE();
	} catch (const kuTestFatalError& e) {
		EXPECT_EQ(e.text, "Testing fatal error");
	}
	EXPECT_EQ(Run("freeze 0"), "");
}

TEST_F(CommonCommandsTest, CrashEndsAtOnceAndQuitEndsInOrder) {
	EXPECT_DEATH(
	    {
		    cvarSystem->SetCVarBool("developer", true);
		    cmdSystem->ExecuteCommandText("crash");
	    },
	    "");
	EXPECT_EXIT(cmdSystem->ExecuteCommandText("quit"), testing::ExitedWithCode(0), "");
	EXPECT_EXIT(cmdSystem->ExecuteCommandText("exit"), testing::ExitedWithCode(0), "");
}

TEST_F(CommonCommandsTest, CommandsAreListedWithTheirDescriptions) {
	const std::string all = Run("listCmds");
	for (const char* line :
	     {"  error                 causes an error\n",
	      "  freeze                freezes the game for a number of seconds\n",
	      "  crash                 causes a crash\n", "  quit                  quits the game\n",
	      "  exit                  exits the game\n", "  hitch                 hitches the game\n",
	      "  showStringMemory      shows memory used by strings\n",
	      "  showDictMemory        shows memory used by dictionaries\n",
	      "  listDictKeys          lists all keys used by dictionaries\n",
	      "  listDictValues        lists all values used by dictionaries\n", "  testSIMD              test SIMD code\n",
	      "  testFormattingSizes   test printf format security\n"}) {
		EXPECT_NE(all.find(line), std::string::npos) << line;
	}
}

}  // namespace
