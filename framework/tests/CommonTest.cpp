// The engine core's print and error paths, on the engine's own core object.

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <thread>

#include "framework/CommonLocal.h"
#include "framework/console/CVarSystem.h"
#include "framework/console/CmdSystem.h"
#include "framework/files/FileSystem.h"
#include "kulib/CmdArgs.h"
#include "kulib/Heap.h"
#include "kulib/Str.h"
#include "renderer/RenderSystem.h"
#include "sys/Sys.h"
#include "sys/tests/VirtualDisplay.h"
#include "tests/support/TestCommon.h"

namespace {

// InitOpenGL opens a real window; the display's libraries keep buffers for the life of the process.
extern "C" const char* __lsan_default_suppressions() {
	return "leak:libdbus-1.so\nleak:libX11.so\nleak:libGLX_mesa.so\nleak:swrast_dri.so\nleak:libLLVM\n"
	       "leak:libgallium\n";
}

kuVirtualDisplay display;

class CommonTest : public testing::Test {
protected:
	static void SetUpTestSuite() {
		// The driver's libraries stay mapped after they are closed, so that the leak report can name them.
		for (const char* lib : {"libGL.so.1", "libGLX_mesa.so.0", "libgallium_dri.so", "swrast_dri.so",
		                        "/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so"}) {
			dlopen(lib, RTLD_LAZY | RTLD_NODELETE);
		}
		// Death tests re-run this binary: the child uses the parent's display, since a server
		// of its own would hold the death test's pipe open past the child's end.
		if (getenv("KU_COMMONTEST_DISPLAY") == nullptr && display.Start()) {
			setenv("KU_COMMONTEST_DISPLAY", "1", 1);
		}
		cvarSystem->SetCVarInteger("r_fullscreen", 0);
		cvarSystem->SetCVarInteger("r_windowWidth", 320);
		cvarSystem->SetCVarInteger("r_windowHeight", 240);
	}
	static void TearDownTestSuite() { display.Stop(); }
	void SetUp() override {
		testing::FLAGS_gtest_death_test_style = "threadsafe";
		ASSERT_NE(engineCommon, nullptr);
	}
};

// Errors are recoverable only once the renderer runs.
TEST_F(CommonTest, ErrorIsRecoverableAndFramed) {
	renderSystem->InitOpenGL();
	testing::internal::CaptureStdout();
	std::string caught;
	try {
		engineCommon->Error("bad %s %d", "thing", 3);
	} catch (const kuException& e) {
		caught = e.GetError();
	}
	const std::string out = testing::internal::GetCapturedStdout();
	renderSystem->Shutdown();
	EXPECT_EQ(caught, "bad thing 3");
	EXPECT_EQ(out, "********************\nERROR: bad thing 3\n********************\n");
	EXPECT_EQ(commonLocal.errorState, 0);
}

TEST_F(CommonTest, ErrorBeforeTheRendererRunsIsFatal) {
	EXPECT_EXIT(engineCommon->Error("too early"), testing::ExitedWithCode(1), "too early");
}

// Quitting while an error is reported skips the shut-down and still reports failure.
TEST_F(CommonTest, QuitDuringAnErrorNeverSucceeds) {
	EXPECT_EXIT(
	    {
		    commonLocal.errorState = 1;
		    engineCommon->Quit();
	    },
	    testing::ExitedWithCode(1), "");
}

// A recoverable error must not take what the user had on the clipboard.
TEST_F(CommonTest, RecoverableErrorLeavesTheClipboard) {
	Sys_SetClipboardData("user text");
	char* before = Sys_GetClipboardData();
	const bool works = before != nullptr && strcmp(before, "user text") == 0;
	Mem_Free16(before);
	if (!works) {
		GTEST_SKIP() << "no clipboard here";
	}
	renderSystem->InitOpenGL();
	try {
		engineCommon->Error("passing trouble");
	} catch (const kuException&) {
	}
	renderSystem->Shutdown();
	char* after = Sys_GetClipboardData();
	EXPECT_STREQ(after, "user text");
	Mem_Free16(after);
}

TEST_F(CommonTest, TimestampsAndFilterShapeEachPrint) {
	struct Case {
		const char* stamp;
		const char* filter;
		const char* text;
		const char* expectedRegex;
	};
	const Case cases[] = {
	    {"1", "", "hello\n", "^\\[ *[0-9]+\\.[0-9][0-9]\\]hello\n$"},
	    {"2", "", "hello\n", "^\\[[0-9]+\\]hello\n$"},
	    {"0", "map;error", "loading MAP now\n", "^loading MAP now\n$"},
	    {"0", "map;error", "an Error here\n", "^an Error here\n$"},
	    {"0", "map;error", "nothing to see\n", "^$"},
	    {"0", ";", "empty pieces match nothing\n", "^$"},
	};
	for (const Case& c : cases) {
		cvarSystem->SetCVarString("com_timestampPrints", c.stamp);
		cvarSystem->SetCVarString("com_printFilter", c.filter);
		testing::internal::CaptureStdout();
		engineCommon->Printf("%s", c.text);
		const std::string out = testing::internal::GetCapturedStdout();
		cvarSystem->SetCVarString("com_timestampPrints", "0");
		cvarSystem->SetCVarString("com_printFilter", "");
		EXPECT_TRUE(testing::internal::RE::FullMatch(out, c.expectedRegex)) << c.text << " gave " << out;
	}
}

std::string flushed;
void Collect(const char* text) {
	flushed += text;
}

TEST_F(CommonTest, RedirectTakesEveryPrintAndFlushesWhenFull) {
	char buffer[16];
	flushed.clear();
	testing::internal::CaptureStdout();
	engineCommon->BeginRedirect(buffer, sizeof(buffer), Collect);
	engineCommon->Printf("first ");
	engineCommon->Printf("second ");
	engineCommon->Printf("third");
	engineCommon->EndRedirect();
	engineCommon->Printf("after\n");
	EXPECT_EQ(testing::internal::GetCapturedStdout(), "after\n");
	EXPECT_EQ(flushed, "first second third");
}

TEST_F(CommonTest, WarningListKeepsDistinctTextsUpToItsLimit) {
	testing::internal::CaptureStdout();
	engineCommon->ClearWarnings("testing");
	engineCommon->Warning("same");
	engineCommon->Warning("same");
	engineCommon->PrintWarnings();
	std::string out = testing::internal::GetCapturedStdout();
	EXPECT_EQ(out,
	          "WARNING: same\nWARNING: same\n------------- Warnings ---------------\nduring testing...\n"
	          "WARNING: same\n1 warnings\n");
	testing::internal::CaptureStdout();
	for (int i = 0; i < 257; i++) {
		engineCommon->Warning("distinct %d", i);
	}
	engineCommon->PrintWarnings();
	out = testing::internal::GetCapturedStdout();
	engineCommon->ClearWarnings("");
	EXPECT_NE(out.find("WARNING: distinct 256\n"), std::string::npos) << "printed though not kept";
	EXPECT_EQ(out.find("WARNING: distinct 255\nmore"), std::string::npos);
	EXPECT_NE(out.find("WARNING: distinct 254\nmore than 256 warnings\n"), std::string::npos);
}

// Runs in a fresh child process (threadsafe death tests re-execute the binary),
// so no earlier error is in the row.
TEST_F(CommonTest, FifthQuickErrorEndsTheProgramAsAFailure) {
	EXPECT_EXIT(
	    {
		    renderSystem->InitOpenGL();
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

// A fatal error raised while one is handled (here by the display's restart that the first asks for) still ends the
// program as a failure, with both texts on the terminal and at the end of the log.
TEST_F(CommonTest, RecursedFatalErrorEndsAsAFailureWithBothTextsLogged) {
	// the child of the death test names the folder by its parent
	auto folder = [](pid_t owner) { return "/tmp/ku_recursed_" + std::to_string(owner); };
	const std::string logFolder = folder(getpid());
	EXPECT_EXIT(
	    {
		    const std::string mine = folder(getppid());
		    mkdir(mine.c_str(), 0700);
		    cvarSystem->SetCVarString("fs_savepath", mine.c_str());
		    fileSystem->Restart();
		    cvarSystem->SetCVarString("logFile", "1");
		    engineCommon->Printf("before the errors\n");
		    cmdSystem->AddCommand(
		        "vid_restart", [](const kuCmdArgs&) { engineCommon->FatalError("second failure"); }, CMD_SYSTEM,
		        "fails");
		    cvarSystem->SetCVarString("r_fullscreen", "1");
		    engineCommon->FatalError("first failure");
	    },
	    testing::ExitedWithCode(1), "second failure");
	std::string log;
	if (FILE* f = fopen((logFolder + "/base/vconsole.log").c_str(), "rb")) {
		char buffer[4096];
		log.assign(buffer, fread(buffer, 1, sizeof(buffer), f));
		fclose(f);
	}
	EXPECT_NE(log.find("before the errors\nFATAL: first failure\nFATAL: recursed fatal error:\nfirst failure\n"
	                   "second failure\n"),
	          std::string::npos)
	    << log;
	(void)system(("rm -rf '" + logFolder + "'").c_str());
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
