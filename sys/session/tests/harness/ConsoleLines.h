#ifndef SYS_SESSION_TESTS_HARNESS_CONSOLELINES_H
#define SYS_SESSION_TESTS_HARNESS_CONSOLELINES_H

// The harnesses' main loop: lines from standard input run as they arrive,
// and a frame runs between polls, until a line asks to quit or the input ends.

#include <poll.h>
#include <unistd.h>

#include <functional>
#include <string>

inline void kuRunConsoleLines(const std::function<bool(const std::string&)>& execute,
                              const std::function<void()>& frame) {
	std::string pending;
	bool running = true;
	while (running) {
		pollfd fd = {STDIN_FILENO, POLLIN, 0};
		if (poll(&fd, 1, 5) > 0) {
			char chunk[512];
			const ssize_t n = read(STDIN_FILENO, chunk, sizeof(chunk));
			if (n <= 0) {
				break;
			}
			pending.append(chunk, (size_t)n);
			size_t end;
			while (running && (end = pending.find('\n')) != std::string::npos) {
				const std::string line = pending.substr(0, end);
				pending.erase(0, end + 1);
				running = execute(line);
			}
		}
		frame();
	}
}

#endif
