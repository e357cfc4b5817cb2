#ifndef SYS_TESTS_VIRTUALDISPLAY_H
#define SYS_TESTS_VIRTUALDISPLAY_H

// A virtual X server of a test's own on a free display number, with DISPLAY
// pointing at it while it lives. The server names its display once it accepts
// connections, so nothing waits on a clock.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>

extern char** environ;

class kuVirtualDisplay {
public:
	// far past a loaded machine's start of the server
	static constexpr int START_TIMEOUT_MS = 120000;

	// False when Xvfb cannot be started. Without keyRepeat a held key sends its press once, as with a keyboard
	// whose repeat is off.
	bool Start(const char* screen = "1280x1024x24", bool keyRepeat = true) {
		int fds[2];
		if (pipe2(fds, O_CLOEXEC) != 0) {
			return false;
		}
		posix_spawn_file_actions_t actions;
		posix_spawn_file_actions_init(&actions);
		posix_spawn_file_actions_adddup2(&actions, fds[1], 3);
		// nothing of the test's own output: a server left behind by a test that died must not hold the pipe its
		// runner waits on
		posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
		posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
		std::string screenArg = screen;
		char arg0[] = "Xvfb", arg1[] = "-displayfd", arg2[] = "3", arg3[] = "-nolisten", arg4[] = "tcp",
		     arg5[] = "-screen", arg6[] = "0", arg7[] = "-noreset", arg8[] = "-r";
		// -noreset: the server would otherwise restart, refusing connections, each time the last client leaves
		char* argv[] = {arg0,   arg1, arg2, arg3, arg4, arg5, arg6, screenArg.data(), arg7, keyRepeat ? nullptr : arg8,
		                nullptr};
		const int spawned = posix_spawnp(&pid, "Xvfb", &actions, nullptr, argv, environ);
		posix_spawn_file_actions_destroy(&actions);
		close(fds[1]);
		if (spawned != 0) {
			close(fds[0]);
			pid = -1;
			return false;
		}
		// bounded: a server that never names its display fails the test's start, where a read would wait for ever
		std::string number;
		const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(START_TIMEOUT_MS);
		for (char c = 0; c != '\n';) {
			const auto left =
			    std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count();
			pollfd ready = {fds[0], POLLIN, 0};
			if (left <= 0 || poll(&ready, 1, static_cast<int>(left)) <= 0 || read(fds[0], &c, 1) != 1) {
				number.clear();
				break;
			}
			if (c != '\n') {
				number += c;
			}
		}
		close(fds[0]);
		if (number.empty()) {
			Stop();
			return false;
		}
		const char* old = getenv("DISPLAY");
		hadDisplay = old != nullptr;
		oldDisplay = hadDisplay ? old : "";
		setenv("DISPLAY", (":" + number).c_str(), 1);
		setenv("SDL_VIDEODRIVER", "x11", 1);
		// The software rasteriser's worker threads outlive the tests and race the leak checker's
		// stop of the process at exit; drawn on the calling thread the pixels are the same.
		setenv("LP_NUM_THREADS", "0", 0);
		return true;
	}

	void Stop() {
		if (pid > 0) {
			kill(pid, SIGTERM);
			waitpid(pid, nullptr, 0);
			pid = -1;
			if (hadDisplay) {
				setenv("DISPLAY", oldDisplay.c_str(), 1);
			} else {
				unsetenv("DISPLAY");
			}
		}
	}

	~kuVirtualDisplay() { Stop(); }

private:
	pid_t pid = -1;
	bool hadDisplay = false;
	std::string oldDisplay;
};

#endif
