// The engine core's own variables and its diagnostic and control commands.

#include <gtest/gtest.h>

#include <string>

#include "framework/console/CVarSystem.h"
#include "framework/console/CmdSystem.h"
#include "framework/files/File.h"
#include "framework/files/FileSystem.h"
#include "tests/support/TestCommon.h"

namespace {

// Run clears the collected output first, so a comparison sees only the text of its own line. The
// variables outlive the fixture, so a test that changes one has to put it back.
class CommonCommandsTest : public testing::Test {
protected:
	void SetUp() override {
		// In this style the death tests start the test program anew for the child instead of
		// continuing from a bare fork, which matters when the process may have other threads.
		testing::FLAGS_gtest_death_test_style = "threadsafe";
		testCommon.Clear();
	}
	// Several commands are gated by this variable, and the table of defaults expects it to be 0,
	// so it must not stay on after a test.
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
		// Masks out the two bits that the table leaves aside, so the remaining flags must match
		// exactly: an extra flag fails as well as a missing one.
		EXPECT_EQ(var->GetFlags() & ~(CVAR_STATIC | CVAR_MODIFIED), c.flags) << c.name;
		// Boolean variables must have a value completion and the others must have none.
		// com_showFPS, an integer, and com_engineHz, a float, are on the side without one.
		EXPECT_EQ(var->GetValueCompletion() != nullptr, (c.flags & CVAR_BOOL) != 0) << c.name;
	}
	kuCVar* version = cvarSystem->Find("si_version");
	ASSERT_NE(version, nullptr);
	// rfind with position 0 tests for a prefix, so the rest of the version text may differ between
	// builds.
	EXPECT_EQ(std::string(version->GetString()).rfind("PELDRIX 1.1400 linux-x64 ", 0), 0u) << version->GetString();
	EXPECT_EQ(version->GetFlags() & (CVAR_SERVERINFO | CVAR_READONLY), CVAR_SERVERINFO | CVAR_READONLY);

	// The rate is clamped to 10 through 1024 instead of being refused: 5 becomes 10 and 5000
	// becomes 1024. The default of 60 is set again at the end because the variable outlives the
	// test.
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
	// freeze checks its argument count before developer mode, so a wrong count gives the usage
	// text even here, while "freeze 1" gets as far as the refusal. error is refused with or
	// without an argument.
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

// Commands run within the call, so what they throw passes through ExecuteCommandText to the test.
// A bare error raises the engine's own exception, and the word fatal takes the fatal path, which
// the test common throws as a different type.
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
	// Developer mode is on here, so the refusal no longer applies, and zero seconds keeps the test
	// from stalling.
	EXPECT_EQ(Run("freeze 0"), "");
}

TEST_F(CommonCommandsTest, CrashEndsAtOnceAndQuitEndsInOrder) {
	// The statement runs in a child process, so developer mode is switched on inside it and stays
	// off in the parent. EXPECT_DEATH accepts an end by signal or by a nonzero exit code, whereas
	// quit and exit below must end with code 0.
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
	// The description starts 22 columns after the start of the name: testFormattingSizes has 19
	// letters and is followed by three spaces. Each line is searched for by itself, as the listing
	// holds other commands too and their order does not matter here.
	for (const char* line :
	     {"  error                 causes an error\n",
	      "  freeze                freezes the game for a number of seconds\n",
	      "  crash                 causes a crash\n", "  quit                  quits the game\n",
	      "  exit                  exits the game\n", "  hitch                 hitches the game\n",
	      "  showStringMemory      shows memory used by strings\n",
	      "  showDictMemory        shows memory used by dictionaries\n",
	      "  listDictKeys          lists all keys used by dictionaries\n",
	      "  listDictValues        lists all values used by dictionaries\n", "  testSIMD              test SIMD code\n",
	      "  testFormattingSizes   test printf format security\n",
	      "  printMemInfo          prints memory debugging data\n",
	      "  startBuild            prepares to make a build\n", "  finishBuild           finishes the build process\n",
	      "  writePrecache         writes precache commands\n", "  disconnect            disconnects from a game\n",
	      "  outputHistogram       \n", "  clearHistogram        \n"}) {
		EXPECT_NE(all.find(line), std::string::npos) << line;
	}
}

// The memory report prints each total and appends a line per run to the base path's report.
TEST_F(CommonCommandsTest, PrintMemInfoPrintsTheTotalsAndAppendsItsLine) {
	const char* report = "maps/printmeminfo.txt";
	// Opening the report for writing and closing it empties what an earlier run left, so the
	// checks below see only the lines of the two runs that follow.
	kuFile* old = fileSystem->OpenFileWrite(report, "fs_basepath");
	ASSERT_NE(old, nullptr);
	fileSystem->CloseFile(old);
	for (int run = 0; run < 2; run++) {
		const std::string printed = Run("printMemInfo");
		// numbers come with thousands separators in a fixed width
		size_t at = 0;
		// Each search starts where the previous label was found, so the four totals must also
		// appear in this order.
		for (const char* line :
		     {" Used image memory: ", " Used model memory: ", " Used sound memory: ", " Used asset memory: "}) {
			at = printed.find(line, at);
			ASSERT_NE(at, std::string::npos) << line << " in " << printed;
			EXPECT_NE(printed.find(" bytes\n", at), std::string::npos);
		}
	}
	void* buffer = nullptr;
	ASSERT_GT(fileSystem->ReadFile(report, &buffer), 0);
	// Copies the text before the buffer is given back. The file system allocated it, so it is
	// released through FreeFile.
	const std::string lines = static_cast<const char*>(buffer);
	fileSystem->FreeFile(buffer);
	EXPECT_EQ(lines.find("total("), 0u) << lines;
	EXPECT_NE(lines.find(" ) image("), std::string::npos) << lines;
	EXPECT_NE(lines.find(" ) model("), std::string::npos) << lines;
	EXPECT_NE(lines.find(" ) sound("), std::string::npos) << lines;
	// Starting at 1 skips the match at position 0, so this finds a second line and proves that the
	// second run appended instead of overwriting.
	EXPECT_NE(lines.find("total(", 1), std::string::npos) << "a line per run: " << lines;
	EXPECT_NE(lines.find(" ): "), std::string::npos) << "the map's name last: " << lines;
	// the image manager's own report, named after the map (none here)
	ASSERT_GT(fileSystem->ReadFile("_images.txt", &buffer), 0);
	EXPECT_NE(std::string(static_cast<const char*>(buffer)).find("\nTotal image bytes allocated: "), std::string::npos);
	fileSystem->FreeFile(buffer);
}

TEST_F(CommonCommandsTest, WritePrecacheNeedsItsFileAndWritesIt) {
	// Exactly one argument is accepted; none and two both end in the usage text.
	EXPECT_EQ(Run("writePrecache"), "USAGE: writePrecache <execFile>\n");
	EXPECT_EQ(Run("writePrecache a b"), "USAGE: writePrecache <execFile>\n");
	// Removed first, so that a file left by an earlier run cannot make the check below pass.
	fileSystem->RemoveFile("precache_test.cfg");
	Run("writePrecache precache_test");
	// With a null buffer only the length is asked for, so nothing has to be freed. A length of 0
	// passes too, since what counts is that the file exists.
	EXPECT_GE(fileSystem->ReadFile("precache_test.cfg", nullptr), 0) << "the default extension";
	fileSystem->RemoveFile("precache_test.cfg");
	EXPECT_EQ(Run("startBuild"), "");
	EXPECT_EQ(Run("finishBuild 1"), "");
}

// Memory-file writes are counted by size until the histogram is cleared.
TEST_F(CommonCommandsTest, HistogramCountsMemoryFileWritesBySize) {
	// The counts belong to the whole program, so writes made by earlier tests have to be cleared
	// before exact numbers can be compared.
	Run("clearHistogram");
	EXPECT_EQ(Run("outputHistogram"), "memory file writes by size:\n0 writes\n");
	kuFile_Memory f("histogram");
	const char bytes[100] = {};
	// Sizes are grouped in ranges that run from one power of two to just below the next. The two
	// single bytes land in 1 to 1, and the write of 100 bytes in 64 to 127, which makes 3 writes
	// in total.
	f.Write(bytes, 1);
	f.Write(bytes, 1);
	f.Write(bytes, 100);
	const std::string printed = Run("outputHistogram");
	EXPECT_NE(printed.find("         1 -          1 bytes: 2\n"), std::string::npos) << printed;
	EXPECT_NE(printed.find("        64 -        127 bytes: 1\n"), std::string::npos) << printed;
	EXPECT_NE(printed.find("3 writes\n"), std::string::npos) << printed;
	Run("clearHistogram");
	EXPECT_EQ(Run("outputHistogram"), "memory file writes by size:\n0 writes\n");
}

}  // namespace
