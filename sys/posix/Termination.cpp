// Ending on SIGTERM and SIGINT: the main thread quits at its next frame as the
// console's "quit" does. A watcher thread ends the process with the signal when
// the main thread does not take the request in time (a frame that never ends),
// or takes it but never finishes quitting, so that an engine asked to go goes.
// A second signal ends it at once.

#include <SDL.h>
#include <pthread.h>
#include <semaphore.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>

#include "sys/posix/PosixLocal.h"

namespace {

// How long the main thread has to take a request, then to end once it has.
const int TAKE_MS = 5000;
const int QUIT_MS = 60000;

std::atomic<int> pendingSignal{0};
std::atomic<bool> requestTaken{false};
sem_t wake;

void OnTerminationSignal(int sig) {
	int none = 0;
	if (!pendingSignal.compare_exchange_strong(none, sig)) {
		signal(sig, SIG_DFL);
		raise(sig);
		return;
	}
	sem_post(&wake);
}

int64_t NowMs() {
	timespec t;
	clock_gettime(CLOCK_MONOTONIC, &t);
	return (int64_t)t.tv_sec * 1000 + t.tv_nsec / 1000000;
}

// Waits until the main thread has taken the request, or ms have passed; whether it took it.
bool WaitForTake(int ms) {
	const int64_t end = NowMs() + ms;
	while (!requestTaken.load() && NowMs() < end) {
		const timespec step = {0, 10 * 1000 * 1000};
		nanosleep(&step, nullptr);
	}
	return requestTaken.load();
}

[[noreturn]] void EndWith(int sig, const char* why) {
	char line[160];
	const int n = snprintf(line, sizeof(line), "%s: %s; ending the process\n", strsignal(sig), why);
	if (n > 0) {
		(void)!write(STDERR_FILENO, line, (size_t)n);
	}
	// nothing that takes a lock: the frozen thread may hold it
	signal(sig, SIG_DFL);
	raise(sig);
	_exit(128 + sig);
}

void* Watch(void*) {
	while (sem_wait(&wake) != 0) {
	}
	const int sig = pendingSignal.load();
	if (!WaitForTake(TAKE_MS)) {
		EndWith(sig, "the main thread did not answer within 5 s");
	}
	const timespec quit = {QUIT_MS / 1000, 0};
	nanosleep(&quit, nullptr);
	EndWith(sig, "the engine did not finish quitting within 60 s");
}

}  // namespace

void kuPosix::InstallTerminationHandlers() {
	// SDL would turn these signals into a window event that only a running frame reads
	SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
	if (sem_init(&wake, 0, 0) != 0) {
		return;
	}
	pthread_t watcher;
	if (pthread_create(&watcher, nullptr, Watch, nullptr) != 0) {
		return;
	}
	pthread_setname_np(watcher, "Terminate");
	pthread_detach(watcher);
	struct sigaction action;
	memset(&action, 0, sizeof(action));
	action.sa_handler = OnTerminationSignal;
	sigemptyset(&action.sa_mask);
	action.sa_flags = SA_RESTART;
	sigaction(SIGTERM, &action, nullptr);
	sigaction(SIGINT, &action, nullptr);
}

int kuPosix::TakeTerminationRequest() {
	const int sig = pendingSignal.load();
	if (sig == 0 || requestTaken.exchange(true)) {
		return 0;
	}
	return sig;
}
