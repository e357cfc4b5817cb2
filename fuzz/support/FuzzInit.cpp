/*
 * Starts the test services before the first input and aborts on failed assertions, except those
 * whose expression contains the text a live KuFuzzExpectAssert holds in expectedAssertion.
 */
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "fuzz/support/Fuzz.h"

namespace {

const char* expectedAssertion = nullptr;

// An assertion is a broken invariant, never an answer to bad input.
void AbortOnAssertion(const char* file, int line, const char* expression) {
	if (expectedAssertion != nullptr && strstr(expression, expectedAssertion) != nullptr) {
		return;
	}
	fprintf(stderr, "fuzz: assertion failed at %s(%d): '%s'\n", file, line, expression);
	abort();
}

}  // namespace

// Only the innermost text counts; the pointer is kept uncopied, so its string must outlive this
// object.
KuFuzzExpectAssert::KuFuzzExpectAssert(const char* text) : previous(expectedAssertion) {
	expectedAssertion = text;
}

KuFuzzExpectAssert::~KuFuzzExpectAssert() {
	expectedAssertion = previous;
}

void KuFuzzAcceptFatal(const kuTestFatalError& error, std::initializer_list<const char*> accepted) {
	for (const char* prefix : accepted) {
		// An empty prefix would match every error, an empty list none.
		if (strncmp(error.text.c_str(), prefix, strlen(prefix)) == 0) {
			return;
		}
	}
	fprintf(stderr, "fuzz: fatal error not accepted for this target: %s\n", error.text.c_str());
	abort();
}

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
	kuTestStartServices();
	assertFailedHook = AbortOnAssertion;
	return 0;
}
