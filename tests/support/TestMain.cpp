// Test entry: starts the base library on the main thread with the recording
// engine core, as the engine core's start-up would. An assertion a test did
// not declare fails it.

#include <gtest/gtest.h>

#include "tests/support/TestCommon.h"

int main(int argc, char** argv) {
	testing::InitGoogleTest(&argc, argv);
	kuTestStartServices();
	assertFailedHook = kuTestAssertFailed;
	const int result = RUN_ALL_TESTS();
	kuTestStopServices();
	return result;
}
