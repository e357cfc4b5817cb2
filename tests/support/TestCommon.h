#ifndef TESTS_SUPPORT_TESTCOMMON_H
#define TESTS_SUPPORT_TESTCOMMON_H

// An engine core for tests: records every print, warning and error.
// Error throws kuException; FatalError throws kuTestFatalError so that a test
// can see it instead of the process ending.

#include <functional>
#include <string>
#include <vector>

#include "framework/Common.h"

class kuTestFatalError {
public:
	std::string text;
};

class kuTestCommon : public kuCommon {
public:
	std::string prints;                 // everything printed, in order
	std::string logged;                 // what LogText gave the console and log, in order
	std::vector<std::string> warnings;  // each Warning's formatted text
	std::vector<std::string> dwarnings;
	std::vector<std::string> errors;
	std::vector<std::string> fatalErrors;
	bool refreshOnPrint = false;
	bool echo = false;                     // also write prints to stdout
	kuCommonDialog* dialog = nullptr;      // the dialog queue Dialog() hands out, none by default
	int screenUpdates = 0;                 // UpdateScreen calls
	kuRenderWorld* renderWorld = nullptr;  // what RW() hands out, none by default
	kuDemoFile* readDemo = nullptr;        // what ReadDemo() and WriteDemo() hand out, none by default
	kuDemoFile* writeDemo = nullptr;
	kuSoundWorld* soundWorld = nullptr;  // what SW() hands out
	std::vector<int> gameSwitches;       // each SwitchToGame's game, none carried out
	// Run by Error before it throws, as the engine's error path leaves the map first; not again while it runs.
	std::function<void()> beforeError;

	void Clear();

	void Init(int argc, const char* const* argv, const char* cmdline) override {}
	void Shutdown() override {}
	[[noreturn]] void Quit() override;
	bool IsInitialized() const override { return true; }
	void Frame() override { kuLib::frameNumber++; }
	kuCommonDialog* Dialog() override { return dialog; }
	kuRenderWorld* RW() override { return renderWorld; }
	kuDemoFile* ReadDemo() override { return readDemo; }
	kuDemoFile* WriteDemo() override { return writeDemo; }
	kuSoundWorld* SW() override { return soundWorld; }
	void SwitchToGame(currentGame_t newGame) override { gameSwitches.push_back(newGame); }
	void UpdateScreen(bool captureToImage, bool releaseMouse = true) override { screenUpdates++; }

	void SetRefreshOnPrint(bool set) override { refreshOnPrint = set; }
	void LogText(const char* text) override { logged += text; }
	void Printf(const char* fmt, ...) override KU_PRINTF(2, 3);
	void VPrintf(const char* fmt, va_list arg) override;
	void DWarning(const char* fmt, ...) override KU_PRINTF(2, 3);
	void Warning(const char* fmt, ...) override KU_PRINTF(2, 3);
	[[noreturn]] void Error(const char* fmt, ...) override KU_PRINTF(2, 3);
	[[noreturn]] void FatalError(const char* fmt, ...) override KU_PRINTF(2, 3);
};

// The engine core the tests run with; installed as common and kuLib::common by the test main.
extern kuTestCommon testCommon;
// Starts the library and the services below the engine core with testCommon
// in place of the engine core, as the engine's start-up does; and stops them.
void kuTestStartServices();
void kuTestStopServices();
// The folder of this process's own that the start above made and points the base and save paths at, with
// its "base/default.cfg"; removed when the process ends. "" when none could be made.
const std::string& kuTestDataFolder();

// The engine's own core, which the test main replaced with testCommon.
extern kuCommon* engineCommon;

// A failed assertion fails the test it trips in, on any thread, unless the
// test declared it: while a kuExpectAssert lives, assertions whose expression
// contains its text (any, for an empty text) are expected, and the test fails
// at its end when none tripped.
//   { kuExpectAssert expect("index >= 0"); list[-1]; }
class kuExpectAssert {
public:
	explicit kuExpectAssert(const char* text = "");
	~kuExpectAssert();
	kuExpectAssert(const kuExpectAssert&) = delete;
	kuExpectAssert& operator=(const kuExpectAssert&) = delete;

	// Expected assertions seen so far.
	int Count() const;

private:
	friend void kuTestAssertFailed(const char* file, int line, const char* expression);
	std::string text;
	int count = 0;
};

// Runs `read` with its 1st, 2nd, ... allocation failing (Mem_TestFailAllocation)
// until a run fails none, and returns the number of runs. `read` returns true
// when it checked that it got the whole, right result, false when the reader
// refused with its own error. A run may also end in kuException or in a fatal
// error naming out of memory; any other fatal error, a refusal when nothing
// failed, or anything the sanitizers see fails the test.
int kuTestSweepAllocationFailures(const std::function<bool()>& read);

// The bytes of a file of the host, outside the engine's file system; empty when it cannot be read.
std::vector<uint8_t> kuReadHostFile(const std::string& path);

// The test main's assertion hook.
void kuTestAssertFailed(const char* file, int line, const char* expression);

#endif
