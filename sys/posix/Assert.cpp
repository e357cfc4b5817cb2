// The assertion routine: reports, optionally stops in a debugger, and lets
// the caller continue.

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "framework/console/CVarSystem.h"
#include "kulib/Lib.h"

namespace {

struct skippedAssertion_t {
	const char* file;
	int line;
};

const int MAX_SKIPPED_ASSERTIONS = 20;
skippedAssertion_t skippedAssertions[MAX_SKIPPED_ASSERTIONS];
int numSkippedAssertions = 0;
std::mutex skipLock;

// Set from a debugger to skip the assertion that stopped it from now on, or every one.
volatile bool skipThisAssertion = false;
volatile bool skipAllAssertions = false;

kuCVar com_assertOutOfDebugger("com_assertOutOfDebugger", "0", CVAR_BOOL | CVAR_STATIC,
                               "by default, do not assert while not running under the debugger");

// Read only on the main thread while the variables live.
bool AssertOutOfDebugger() {
	return kuLib::IsMainThread() && cvarSystem->IsInitialized() && com_assertOutOfDebugger.GetBool();
}

bool DebuggerAttached() {
	FILE* f = fopen("/proc/self/status", "r");
	if (f == nullptr) {
		return false;
	}
	char line[256];
	int tracer = 0;
	while (fgets(line, sizeof(line), f) != nullptr) {
		if (strncmp(line, "TracerPid:", 10) == 0) {
			tracer = atoi(line + 10);
			break;
		}
	}
	fclose(f);
	return tracer != 0;
}

}  // namespace

void (*assertFailedHook)(const char* file, int line, const char* expression) = nullptr;

bool AssertFailed(const char* file, int line, const char* expression) {
	if (skipAllAssertions) {
		return false;
	}
	{
		std::lock_guard<std::mutex> guard(skipLock);
		for (int i = 0; i < numSkippedAssertions; i++) {
			if (skippedAssertions[i].line == line && strcmp(skippedAssertions[i].file, file) == 0) {
				return false;
			}
		}
	}
	if (kuLib::common != nullptr && kuLib::IsMainThread()) {
		kuLib::Warning("ASSERTION FAILED! %s(%d): '%s'", file, line, expression);
	} else {
		// The engine core drops other threads' warnings; a broken invariant must still show.
		fprintf(stderr, "ASSERTION FAILED! %s(%d): '%s'\n", file, line, expression);
	}
	if (assertFailedHook != nullptr) {
		assertFailedHook(file, line, expression);
	}
	if (DebuggerAttached() || AssertOutOfDebugger()) {
		raise(SIGTRAP);
	}
	if (skipThisAssertion) {
		std::lock_guard<std::mutex> guard(skipLock);
		skipThisAssertion = false;
		if (numSkippedAssertions < MAX_SKIPPED_ASSERTIONS) {
			skippedAssertions[numSkippedAssertions++] = {file, line};
		}
	}
	return true;
}
