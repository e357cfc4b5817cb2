// While a sound device opens, the audio libraries' own prints go to the log, and the standard error stream
// stays the terminal's for everything else the process writes.
// A process of its own: the library reads which driver to use and its configuration once.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "sound/SoundSystemLocal.h"
#include "sound/tests/SoundTestSupport.h"
#include "tests/support/TestCommon.h"

namespace {

class SoundLibraryPrintsTest : public testing::Test {
protected:
	static void SetUpTestSuite() { setenv("ALSOFT_DRIVERS", "alsa", 1); }
};

// The driver library reads its configuration from a pipe while the device opens, so the other thread's write
// falls inside the open: the thread opens the pipe only once the library waits on it, and the library goes on
// only once the thread has written and closed it.
TEST_F(SoundLibraryPrintsTest, AnotherThreadsWriteDuringTheOpenReachesTheTerminal) {
	// a name not used before: the driver library reads its configuration again only when that changed
	static int runs = 0;
	const std::string fifo = soundtest::BaseFolder() + "alsa_fifo_" + std::to_string(++runs) + ".conf";
	unlink(fifo.c_str());
	ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
	setenv("ALSA_CONFIG_PATH", fifo.c_str(), 1);
	testCommon.Clear();
	soundtest::StderrCapture terminal;
	std::atomic<bool> wrote{false};
	std::thread other([&fifo, &wrote] {
		const int fd = open(fifo.c_str(), O_WRONLY);
		fputs("another thread's report\n", stderr);
		fflush(stderr);
		wrote = true;
		if (fd >= 0) {
			close(fd);
		}
	});
	soundSystem->Init();
	const bool during = wrote;
	const bool closed = soundSystem->GetOpenALDevice() == nullptr;
	// should the library never have read the pipe, the thread is let go instead of waiting for ever
	const int release = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
	other.join();
	if (release >= 0) {
		close(release);
	}
	const std::string printed = terminal.Finish();
	soundSystem->Shutdown();
	unlink(fifo.c_str());
	ASSERT_TRUE(closed) << "a sound card after all";
	ASSERT_TRUE(during) << "the library did not read its configuration while the device opened";

	EXPECT_NE(printed.find("another thread's report"), std::string::npos) << printed;
	EXPECT_EQ(testCommon.logged.find("another thread's report"), std::string::npos) << testCommon.logged;
	// the library's own complaints still go to the log alone
	EXPECT_EQ(printed.find("Unknown PCM default"), std::string::npos) << printed;
	EXPECT_NE(testCommon.logged.find("Unknown PCM default"), std::string::npos) << testCommon.logged;
}

}  // namespace
