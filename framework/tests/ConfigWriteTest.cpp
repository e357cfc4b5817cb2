// Writing the user's configuration: when it is written, what it holds, how a
// failed write leaves the old file, and the writeConfig command.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>

#include "framework/CommonLocal.h"
#include "framework/console/CVarSystem.h"
#include "framework/console/CmdSystem.h"
#include "framework/console/KeyInput.h"
#include "framework/files/FileSystem.h"
#include "tests/support/TestCommon.h"

namespace {

std::string ReadAll(const std::string& path) {
	std::ifstream f(path);
	std::stringstream s;
	s << f.rdbuf();
	return s.str();
}

bool Exists(const std::string& path) {
	struct stat st;
	return stat(path.c_str(), &st) == 0;
}

// The tests share the global commonLocal, cvarSystem and cmdSystem, so SetUp puts each test in the
// same state: start-up counted as finished, no retry pause, no bindings, no changed archived
// variable and no file on disk.
class ConfigWriteTest : public testing::Test {
protected:
	std::string config;

	static void SetUpTestSuite() { kuKeyInput::Init(); }
	void SetUp() override {
		config = fileSystem->RelativePathToOSPath("V3QVZConfig.cfg").c_str();
		unlink(config.c_str());
		// Bindings are cleared before the flags, because a change of bindings raises the same
		// CVAR_ARCHIVE flag as an archived variable does. The other way round, a test could start
		// with a write already due.
		cmdSystem->ExecuteCommandText("unbindall");
		commonLocal.initialized = true;
		commonLocal.configRetryTime = 0;
		cvarSystem->ClearModifiedFlags(CVAR_ARCHIVE);
		testCommon.Clear();
	}
	void TearDown() override {
		commonLocal.initialized = false;
		// AFailedWriteKeepsTheOldFileAndTheChangedFlag puts a folder at this path. Left behind, it
		// would block the writes of later tests; where there is none, rmdir just fails.
		rmdir((config + ".tmp").c_str());
		unlink(config.c_str());
	}
	// Clears the captured prints first, so the returned text belongs to this one command.
	std::string Run(const char* line) {
		testCommon.Clear();
		cmdSystem->ExecuteCommandText(line);
		return testCommon.prints;
	}
};

TEST_F(ConfigWriteTest, ABindingIsWrittenTheNextFrameAndRestoredByRunningTheFile) {
	commonLocal.WriteConfiguration();
	EXPECT_FALSE(Exists(config)) << "nothing changed";

	kuKeyInput::SetBinding(K_F5, "say \"quick\" ; hostile");
	cvarSystem->SetCVarString("in_mouseSpeed", "2");
	commonLocal.WriteConfiguration();
	const std::string text = ReadAll(config);
	// rfind with position 0 tests for a prefix. A quote inside a binding is written as \x22 so
	// that it can't end the quoted string, while the semicolon may stay as it is between the
	// quotes.
	EXPECT_EQ(text.rfind("unbindall\r\nbind \"F5\" \"say \\x22quick\\x22 ; hostile\"\r\n", 0), 0u) << text;
	EXPECT_NE(text.find("set in_mouseSpeed \"2\""), std::string::npos) << text;
	EXPECT_EQ(text.find("com_pause"), std::string::npos) << "only archived variables";
	EXPECT_EQ(cvarSystem->GetModifiedFlags() & CVAR_ARCHIVE, 0);
	EXPECT_FALSE(Exists(config + ".tmp"));

	// With the file deleted, its absence after the next call shows that the cleared flag stopped a
	// second write.
	unlink(config.c_str());
	commonLocal.WriteConfiguration();
	EXPECT_FALSE(Exists(config)) << "written once per change";
	cvarSystem->SetCVarBool("com_pause", true);
	cvarSystem->SetCVarBool("com_pause", false);
	commonLocal.WriteConfiguration();
	EXPECT_FALSE(Exists(config)) << "a variable that is not archived writes nothing";

	// The archive flag is clear here, so this direct call writes where WriteConfiguration would
	// not.
	commonLocal.WriteConfigToFile("V3QVZConfig.cfg");
	Run("unbindall");
	Run("exec V3QVZConfig.cfg");
	cmdSystem->ExecuteCommandBuffer();
	EXPECT_STREQ(kuKeyInput::GetBinding(K_F5), "say \"quick\" ; hostile");
	cvarSystem->SetCVarString("in_mouseSpeed", "1");
}

TEST_F(ConfigWriteTest, NothingIsWrittenBeforeStartUpEnds) {
	commonLocal.initialized = false;
	Run("bind f6 jump");
	commonLocal.WriteConfiguration();
	EXPECT_FALSE(Exists(config));
	// The change stays flagged, so it isn't lost and can be written once start-up has ended.
	EXPECT_NE(cvarSystem->GetModifiedFlags() & CVAR_ARCHIVE, 0);
}

// The file is replaced whole or not at all, and a failed write is tried again.
TEST_F(ConfigWriteTest, AFailedWriteKeepsTheOldFileAndTheChangedFlag) {
	{ std::ofstream(config) << "bind \"F7\" \"kept\"\n"; }
	// A folder can't be opened as a file for writing, so the write fails at the temporary file,
	// before the real one is touched.
	ASSERT_EQ(mkdir((config + ".tmp").c_str(), 0700), 0) << "an obstacle where the temporary file goes";
	Run("bind f7 lost");
	testCommon.Clear();
	commonLocal.WriteConfiguration();
	EXPECT_NE(testCommon.prints.find("Couldn't write V3QVZConfig.cfg.\n"), std::string::npos) << testCommon.prints;
	EXPECT_EQ(ReadAll(config), "bind \"F7\" \"kept\"\n");
	EXPECT_NE(cvarSystem->GetModifiedFlags() & CVAR_ARCHIVE, 0) << "still to be written";

	testCommon.Clear();
	commonLocal.WriteConfiguration();
	// A second attempt would have failed on the same folder and printed the message again, so
	// silence means that none was made.
	EXPECT_EQ(testCommon.prints, "") << "not tried again at once";

	rmdir((config + ".tmp").c_str());
	commonLocal.configRetryTime = 0;  // as if the pause had passed
	commonLocal.WriteConfiguration();
	EXPECT_NE(ReadAll(config).find("bind \"F7\" \"lost\""), std::string::npos);
	EXPECT_EQ(cvarSystem->GetModifiedFlags() & CVAR_ARCHIVE, 0);
}

TEST_F(ConfigWriteTest, WriteConfigNamesAFileInTheSaveFolderOnly) {
	EXPECT_EQ(Run("writeConfig"), "Usage: writeconfig <filename>\n");
	EXPECT_EQ(Run("writeConfig a b"), "Usage: writeconfig <filename>\n");
	const std::string mine = fileSystem->RelativePathToOSPath("mine.cfg").c_str();
	unlink(mine.c_str());
	Run("bind f8 jump");
	// The command adds the extension itself: "mine" becomes mine.cfg.
	EXPECT_EQ(Run("writeConfig mine").rfind("Writing mine.cfg.\n", 0), 0u);
	EXPECT_NE(ReadAll(mine).find("bind \"F8\" \"jump\""), std::string::npos);
	unlink(mine.c_str());

	// One name for each way out of the save folder: a parent step, a path that climbs further than
	// it descends, an absolute path, a drive letter and a backslash.
	for (const char* name : {"../escaped", "sub/../../escaped", "/tmp/escaped", "c:escaped", "..\\escaped"}) {
		const std::string line = std::string("writeConfig \"") + name + "\"";
		const std::string printed = Run(line.c_str());
		EXPECT_NE(printed.find("refused"), std::string::npos) << name << ": " << printed;
		EXPECT_EQ(printed.find("Writing"), std::string::npos) << name;
	}
	const std::string parent = fileSystem->RelativePathToOSPath("../escaped.cfg").c_str();
	EXPECT_FALSE(Exists(parent));
	EXPECT_FALSE(Exists("/tmp/escaped.cfg"));
}

}  // namespace
