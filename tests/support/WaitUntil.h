#ifndef TESTS_SUPPORT_WAITUNTIL_H
#define TESTS_SUPPORT_WAITUNTIL_H

// Threading tests wait for outcomes, never for fixed times: a generous bound
// that only a broken build reaches. A sanitized engine process can take tens
// of seconds to start on a machine that also builds, so the bound is minutes.

#include "sys/Sys.h"
#include "sys/Threading.h"

const int LONG_TIMEOUT_MS = 120000;

// Polls with yields; false when the condition did not come true in time.
template <class predicate_t>
bool WaitUntil(predicate_t predicate, int timeoutMs = LONG_TIMEOUT_MS) {
	const int start = Sys_Milliseconds();
	while (!predicate()) {
		if (Sys_Milliseconds() - start > timeoutMs) {
			return false;
		}
		Sys_Yield();
	}
	return true;
}

#endif
