#ifndef TESTS_SUPPORT_HANGGUARD_H
#define TESTS_SUPPORT_HANGGUARD_H

// Ends the test program with a message when the code guarded by it has not finished in time, so that a
// hang fails its own test at once instead of holding the suite until the runner's limit. The bound is a
// generous one for a loaded machine under the sanitizers: only a hang reaches it.
//   { kuHangGuard guard("the restore sweep"); for (...) { guard.Step(n); ... } }

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

#include "tests/support/WaitUntil.h"

class kuHangGuard {
public:
	explicit kuHangGuard(const char* what, int timeoutMs = LONG_TIMEOUT_MS) : name(what) {
		watcher = std::thread([this, timeoutMs] {
			std::unique_lock<std::mutex> lock(mutex);
			if (!finished.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return done; })) {
				fprintf(stderr, "%s hung: still running after %d ms, at step %d\n", name.c_str(), timeoutMs, step);
				fflush(stderr);
				std::_Exit(1);
			}
		});
	}
	~kuHangGuard() {
		{
			std::lock_guard<std::mutex> lock(mutex);
			done = true;
		}
		finished.notify_one();
		watcher.join();
	}
	kuHangGuard(const kuHangGuard&) = delete;
	kuHangGuard& operator=(const kuHangGuard&) = delete;

	// What the message names as the step it hung at.
	void Step(int n) {
		std::lock_guard<std::mutex> lock(mutex);
		step = n;
	}

private:
	std::string name;
	std::mutex mutex;
	std::condition_variable finished;
	bool done = false;
	int step = 0;
	std::thread watcher;
};

#endif
