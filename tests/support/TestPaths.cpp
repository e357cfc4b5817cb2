/*
 * Answers each path from a macro fixed at compile time; nothing is looked up at run time.
 */
#include "tests/support/TestPaths.h"

const char* kuTestSourceDir() {
	return KU_SOURCE_DIR;
}

const char* kuTestShippedBase() {
	// The compiler joins the two literals, so KU_SOURCE_DIR must be a string literal.
	return KU_SOURCE_DIR "/base";
}

const char* kuTestEngineExe() {
	return KU_ENGINE_EXE;
}

const char* kuTestPlatformHost() {
	return KU_PLATFORM_HOST;
}

const char* kuTestEngineHost() {
	return KU_ENGINE_HOST;
}

const char* kuTestNetHarness() {
	return KU_NET_HARNESS;
}

const char* kuTestSessionHarness() {
	return KU_SESSION_HARNESS;
}

const char* kuTestVirtualPadLib() {
	return KU_VIRTUAL_PAD_LIB;
}
