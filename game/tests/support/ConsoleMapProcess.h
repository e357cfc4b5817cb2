#ifndef GAME_TESTS_SUPPORT_CONSOLEMAPPROCESS_H
#define GAME_TESTS_SUPPORT_CONSOLEMAPPROCESS_H

// The engine program on a shipped map, driven through its console while it
// runs: each wait ends on a line the engine or a script prints, and the world
// is drawn only for the screenshots, which keeps a run short.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <string>

#include "game/tests/support/MapProcess.h"
#include "tests/support/TestPaths.h"

namespace {

// a bound only a broken build reaches: a sanitized engine on a loaded machine is slow
const int BOUND_MS = 240 * 1000;
const int POLL_MS = 50;

// The bound's end, on the wall's clock: counting the sleeps alone would leave out the reads between them.
inline std::chrono::steady_clock::time_point BoundEnd() {
	return std::chrono::steady_clock::now() + std::chrono::milliseconds(BOUND_MS);
}

class kuConsoleMapProcessTest : public kuMapProcessTest {
protected:
	void TearDown() override {
		if (pid > 0) {
			kill(pid, SIGKILL);
			kuWaitProgram(pid);
			pid = -1;
		}
		if (commands >= 0) {
			close(commands);
		}
		kuMapProcessTest::TearDown();
	}

	// The engine on the map, its console fed through a FIFO on its standard input and its sound going to a
	// wave file, nothing drawn but the shots; returns once the output shows ready.
	void Start(const std::string& map, const std::string& settings, const std::string& ready) {
		const std::string fifo = dir + "/commands";
		ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
		// held open for writing first, so the engine's open of its standard input does not wait
		commands = open(fifo.c_str(), O_RDWR | O_CLOEXEC);
		ASSERT_GE(commands, 0);
		const std::string conf = dir + "/engine.conf";
		std::ofstream(conf) << "[general]\ndrivers = wave\n[wave]\nfile = " << dir << "/engine.wav\n";
		const std::string line =
		    "+set r_fullscreen 0 +set r_windowWidth 640 +set r_windowHeight 480 +set net_port -1 "
		    "+set com_fixedTic 1 +set com_smp 1 +set g_showHud 0 +set ui_showGun 0 +set com_disableAutoSaves 1 "
		    "+set r_skipRender 1 +set r_skipBackEnd 1 " +
		    (settings.empty() ? "" : settings + " ") + "+devmap " + map;
		pid = kuStartProgram(dir, kuTestEngineExe(), kuWordsOf(line), fifo,
		                     {"ALSOFT_CONF=" + conf, "ALSOFT_DRIVERS=wave"});
		ASSERT_GT(pid, 0);
		ASSERT_NE(WaitFor(ready), std::string::npos) << Out();
	}

	void Command(const std::string& line) {
		const std::string text = line + "\n";
		ASSERT_EQ(write(commands, text.data(), text.size()), static_cast<ssize_t>(text.size()));
	}

	std::string Out() const { return kuReadWholeFile(dir + "/engine.out"); }

	// Where text ends in the output at or after from, once it is there; npos when the engine ends or the bound
	// passes first.
	size_t WaitFor(const std::string& text, size_t from = 0) {
		for (const auto end = BoundEnd(); std::chrono::steady_clock::now() < end;) {
			const std::string out = Out();
			const size_t at = out.find(text, from);
			if (at != std::string::npos) {
				return at + text.size();
			}
			if (waitpid(pid, &ended, WNOHANG) == pid) {
				pid = -1;
				return std::string::npos;
			}
			usleep(POLL_MS * 1000);
		}
		return std::string::npos;
	}

	// The number printed right after text (waited for from from); NaN when it never shows.
	float NumberAfter(const std::string& text, size_t& from) {
		const size_t at = WaitFor(text, from);
		if (at == std::string::npos) {
			return NAN;
		}
		from = at;
		return strtof(Out().c_str() + at, nullptr);
	}

	// A screenshot of the window now, the world drawn for it alone (a frame as any other, beside the game thread's,
	// then the shot's own); empty when none is whole within the bound.
	std::string Shot(const std::string& name) {
		Command(ShotLines(name));
		const std::string path = SaveBase() + "/" + name;
		for (const auto end = BoundEnd(); std::chrono::steady_clock::now() < end;) {
			const std::string tga = kuReadWholeFile(path);
			if (tga.size() == 18u + 640 * 480 * 3) {
				return tga;
			}
			usleep(POLL_MS * 1000);
		}
		return "";
	}

	// Quits the engine; its exit code, and a failure for each error or warning it printed.
	int Quit() {
		Command("quit");
		const int status = pid > 0 ? kuWaitProgram(pid) : (WIFEXITED(ended) ? WEXITSTATUS(ended) : -1);
		pid = -1;
		const std::string out = Out();
		EXPECT_EQ(out.find("Error"), std::string::npos) << out;
		for (size_t at = out.find("WARNING"); at != std::string::npos; at = out.find("WARNING", at + 1)) {
			const size_t begin = out.rfind('\n', at) + 1;
			const std::string warning = out.substr(begin, out.find('\n', at) - begin);
			// not the run's: the session's notice of a long load on a loaded machine
			if (warning.find("kuSessionLocal::Pump was not called for ") == std::string::npos) {
				ADD_FAILURE() << warning;
			}
		}
		return status;
	}

	int commands = -1;
	pid_t pid = -1;
	int ended = 0;
};

}  // namespace

#endif
