// A machine without sound output: the device stays closed, the audio libraries' own complaints about the
// missing card reach the log instead of the terminal, and the reopen tries come ever more seldom.
// A process of its own: the library reads which driver to use and its configuration once.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "framework/console/CVarSystem.h"
#include "sound/SoundSystemLocal.h"
#include "sound/tests/SoundTestSupport.h"
#include "tests/support/TestCommon.h"

namespace {

class SoundDeviceLossTest : public testing::Test {
protected:
	static void SetUpTestSuite() {
		// the sound library's ALSA driver with a configuration that names no card, on every machine
		soundtest::Put("alsa_no_card.conf", soundtest::bytes_t{});
		setenv("ALSA_CONFIG_PATH", (soundtest::BaseFolder() + "alsa_no_card.conf").c_str(), 1);
		setenv("ALSOFT_DRIVERS", "alsa", 1);
	}
};

TEST_F(SoundDeviceLossTest, TheLibraryComplainsToTheLogAndTheTriesComeEverMoreSeldom) {
	testCommon.Clear();
	soundtest::StderrCapture terminal;
	soundSystem->Init();
	kuSoundHardware_OpenAL& hw = soundSystemLocal.Hardware();
	const bool closed = soundSystem->GetOpenALDevice() == nullptr;
	// each try waits twice as long as the one before, never more than a minute
	const int waits[] = {2000, 4000, 8000, 16000, 32000, 60000, 60000};
	int now = 1 << 30;
	std::string tries;
	ASSERT_TRUE(hw.ReopenWhenDue(now));
	for (int wait : waits) {
		tries += std::to_string(hw.ReopenWait()) + (hw.ReopenWhenDue(now + wait) ? " early" : "") + " ";
		now += wait + 1;
		tries += hw.ReopenWhenDue(now) ? "" : "missed ";
	}
	const std::string printed = terminal.Finish();
	soundSystem->Shutdown();
	ASSERT_TRUE(closed) << "a sound card after all";

	EXPECT_EQ(tries, "2000 4000 8000 16000 32000 60000 60000 ");
	EXPECT_EQ(printed.find("ALSA lib"), std::string::npos) << printed;
	EXPECT_EQ(printed.find("AL lib"), std::string::npos) << printed;
	EXPECT_NE(testCommon.logged.find("Unknown PCM default"), std::string::npos) << testCommon.logged;
	EXPECT_NE(testCommon.logged.find("AL lib: (EE)"), std::string::npos) << testCommon.logged;
	// the library's log file leaves no name behind in the save path
	const std::string logFile =
	    std::string(cvarSystem->GetCVarString("fs_savepath")) + "/openal_" + std::to_string(getpid()) + ".log";
	EXPECT_NE(access(logFile.c_str(), F_OK), 0) << logFile;
	int warned = 0;
	for (const std::string& w : testCommon.warnings) {
		warned += w.find("alcOpenDevice() failed") != std::string::npos;
	}
	EXPECT_EQ(warned, 1) << "one warning, not one a try";
}

}  // namespace
