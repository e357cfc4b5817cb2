// SIGTERM ends the engine program: a running engine quits as the console's
// "quit" does; one whose frame never ends (its main thread held in a sleep, as
// a driver that never returns from the swap holds it) is ended with the signal
// a few seconds later, where the window library's handler only queued an event
// for a frame that never came.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "sys/tests/VirtualDisplay.h"
#include "tests/support/ProgramRun.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TestPaths.h"

namespace {

kuVirtualDisplay terminationDisplay;

class TerminationProcessTest : public ::testing::Test {
protected:
	static void SetUpTestSuite() { terminationDisplay.Start(); }
	static void TearDownTestSuite() { terminationDisplay.Stop(); }
	void SetUp() override {
		dir = kuMakeTempFolder("vork3-term-");
		ASSERT_FALSE(dir.empty());
		mkdir((dir + "/data").c_str(), 0700);
		ASSERT_EQ(mkfifo((dir + "/console").c_str(), 0600), 0);
	}
	void TearDown() override {
		if (input >= 0) {
			close(input);
		}
		(void)system(("rm -rf '" + dir + "'").c_str());
	}

	// The engine with its console lines from the test, nothing drawn. The test holds the pipe open first, so that
	// the engine's opening of it does not wait for a writer.
	pid_t Start() {
		input = open((dir + "/console").c_str(), O_RDWR);
		return kuStartProgram(dir, kuTestEngineExe(), kuUndrawnEngineArgs({}), dir + "/console",
		                      {"ALSOFT_DRIVERS=no-such-output"});
	}
	bool Send(const std::string& line) const {
		const std::string text = line + "\n";
		return write(input, text.data(), text.size()) == (ssize_t)text.size();
	}
	// Whether the engine printed text within a couple of minutes.
	bool Printed(const std::string& text) const {
		const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(2);
		while (kuReadWholeFile(dir + "/engine.out").find(text) == std::string::npos) {
			if (std::chrono::steady_clock::now() > end) {
				return false;
			}
			std::this_thread::sleep_for(std::chrono::milliseconds(20));
		}
		return true;
	}
	// The exit status of pid once it ended, or -1 when it still ran after two minutes (it is killed then).
	static int Ended(pid_t pid) {
		const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(2);
		int raw = 0;
		while (waitpid(pid, &raw, WNOHANG) == 0) {
			if (std::chrono::steady_clock::now() > end) {
				kill(pid, SIGKILL);
				waitpid(pid, &raw, 0);
				return -1;
			}
			std::this_thread::sleep_for(std::chrono::milliseconds(20));
		}
		return WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
	}

	std::string dir;
	int input = -1;
};

TEST_F(TerminationProcessTest, ARunningEngineQuitsOnSigterm) {
	const pid_t pid = Start();
	ASSERT_TRUE(Send("echo running"));
	ASSERT_TRUE(Printed("\nrunning")) << kuReadWholeFile(dir + "/engine.out");
	kill(pid, SIGTERM);
	EXPECT_EQ(Ended(pid), 0) << kuReadWholeFile(dir + "/engine.out");
	const std::string out = kuReadWholeFile(dir + "/engine.out");
	EXPECT_NE(out.find("Terminated: quitting\n"), std::string::npos) << out;
	EXPECT_NE(out.find("Shutdown event system"), std::string::npos) << "it shut down in order: " << out;
}

TEST_F(TerminationProcessTest, AnEngineWhoseFrameNeverEndsIsEndedBySigterm) {
	const pid_t pid = Start();
	// the echo runs in the frame that then sleeps: the signal comes while that frame holds the main thread
	ASSERT_TRUE(Send("set com_sleepRender 600000"));
	ASSERT_TRUE(Send("echo asleep"));
	ASSERT_TRUE(Printed("\nasleep")) << kuReadWholeFile(dir + "/engine.out");
	kill(pid, SIGTERM);
	EXPECT_EQ(Ended(pid), 128 + SIGTERM) << kuReadWholeFile(dir + "/engine.out");
	EXPECT_NE(kuReadWholeFile(dir + "/engine.err").find("Terminated: the main thread did not answer"),
	          std::string::npos);
}

}  // namespace
