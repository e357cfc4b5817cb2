// The engine core's print and error paths, on the engine's own core object.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>

#include "framework/CVarSystem.h"
#include "kulib/CmdArgs.h"
#include "kulib/Str.h"
#include "tests/support/TestCommon.h"

namespace {

class CommonTest : public testing::Test {
protected:
	void SetUp() override {
		testing::FLAGS_gtest_death_test_style = "threadsafe";
		ASSERT_NE(engineCommon, nullptr);
	}
};

TEST_F(CommonTest, ErrorIsRecoverableAndFramed) {
	testing::internal::CaptureStdout();
	std::string caught;
	try {
		engineCommon->Error("bad %s %d", "thing", 3);
	} catch (const kuException& e) {
		caught = e.GetError();
	}
	const std::string out = testing::internal::GetCapturedStdout();
	EXPECT_EQ(caught, "bad thing 3");
	EXPECT_EQ(out, "********************\nERROR: bad thing 3\n********************\n");
}

// Runs in a fresh child process (threadsafe death tests re-execute the binary),
// so no earlier error is in the row.
TEST_F(CommonTest, FifthQuickErrorEndsTheProgramAsAFailure) {
	EXPECT_EXIT(
		{
			for (int i = 0; i < 5; i++) {
				try {
					engineCommon->Error("quick %d", i);
				} catch (const kuException&) {
				}
			}
		},
		testing::ExitedWithCode(1), "quick 4");
}

TEST_F(CommonTest, FatalErrorExitsNonZero) {
	EXPECT_EXIT(engineCommon->FatalError("cannot go on: %d%%", 50), testing::ExitedWithCode(1), "cannot go on: 50%");
}

// The terminal shows the prefix without its colour escapes.
TEST_F(CommonTest, WarningsPrintWithTheirPrefix) {
	testing::internal::CaptureStdout();
	engineCommon->Warning("low %s", "memory");
	EXPECT_EQ(testing::internal::GetCapturedStdout(), "WARNING: low memory\n");
}

TEST_F(CommonTest, LongPrintIsCutWithALineBreak) {
	const std::string text(5000, 'a');
	testing::internal::CaptureStdout();
	engineCommon->Printf("%s", text.c_str());
	const std::string out = testing::internal::GetCapturedStdout();
	// the note goes to the system console before the cut text
	EXPECT_EQ(out, "kuCommon::VPrintf: truncated to 4094 characters\n" + std::string(4094, 'a') + "\n");
}

TEST_F(CommonTest, DeveloperWarningsShowOnlyInDeveloperMode) {
	testing::internal::CaptureStdout();
	engineCommon->DWarning("quiet %d", 1);
	cvarSystem->SetCVarBool("developer", true);
	engineCommon->DWarning("loud %d", 2);
	cvarSystem->SetCVarBool("developer", false);
	EXPECT_EQ(testing::internal::GetCapturedStdout(), "WARNING: loud 2\n");
}

// Other threads have no console here: their prints and warnings leave no text.
TEST_F(CommonTest, OtherThreadsPrintNothing) {
	testing::internal::CaptureStdout();
	std::thread worker([] {
		engineCommon->Printf("from a worker\n");
		engineCommon->Warning("worker warning");
	});
	worker.join();
	engineCommon->Printf("from main\n");
	EXPECT_EQ(testing::internal::GetCapturedStdout(), "from main\n");
}

TEST_F(CommonTest, StringMemoryCommandIsDeclared) {
	const kuCommandLink* found = nullptr;
	for (const kuCommandLink* link = CommandLinks(); link != nullptr; link = link->next) {
		if (strcmp(link->cmdName, "showStringMemory") == 0) {
			found = link;
		}
	}
	ASSERT_NE(found, nullptr);
	EXPECT_STREQ(found->description, "shows memory used by strings");
	EXPECT_EQ(found->function, kuStr::ShowMemoryUsage_f);
}

}  // namespace
