#ifndef FUZZ_SUPPORT_FUZZ_H
#define FUZZ_SUPPORT_FUZZ_H

// Fuzz targets define LLVMFuzzerTestOneInput; the library is started once
// with the recording engine core before the first input. An input may end in
// kuException (bad input reported as such) or in one of the fatal errors the
// target lists as its answer to bad input (KuFuzzAcceptFatal). Anything else
// - another fatal error, a failed assertion, a crash, a sanitizer report, a
// hang - is a fault and stops the run.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <initializer_list>

#include "tests/support/TestCommon.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

// A broken promise of the code under test: stops the run where it is seen.
inline void KuFuzzCheck(bool condition) {
	if (!condition) {
		abort();
	}
}

// Forgets what earlier inputs printed, also in a recording engine core a target put in the engine's place.
inline void KuFuzzReset() {
	testCommon.Clear();
	if (auto* installed = dynamic_cast<kuTestCommon*>(common); installed != nullptr && installed != &testCommon) {
		installed->Clear();
	}
}

// One input, from its start to its end: what it printed goes with it. An input that ends holding more blocks
// than it began with is run again and its leaks searched for over the whole process's memory, which can take
// longer than the input itself.
class KuFuzzInput {
public:
	KuFuzzInput() { KuFuzzReset(); }
	~KuFuzzInput() { KuFuzzReset(); }
	KuFuzzInput(const KuFuzzInput&) = delete;
	KuFuzzInput& operator=(const KuFuzzInput&) = delete;
};

// Returns when the fatal error's text begins with one of the accepted
// prefixes; otherwise reports it and aborts.
void KuFuzzAcceptFatal(const kuTestFatalError& error, std::initializer_list<const char*> accepted);

// While one lives, assertions whose expression contains the text are part of
// the contract under test (a static string asserts when it cuts) and do not
// stop the run. Main thread only.
class KuFuzzExpectAssert {
public:
	explicit KuFuzzExpectAssert(const char* text);
	~KuFuzzExpectAssert();

private:
	const char* previous;
};

#endif
