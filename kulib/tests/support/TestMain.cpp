// Test entry: starts the base library on the main thread with the recording
// engine core, as the engine core's start-up would.

#include <gtest/gtest.h>

#include "kulib/tests/support/TestCommon.h"
#include "sys/Sys.h"

kuCommon* engineCommon = nullptr;

int main(int argc, char** argv) {
	testing::InitGoogleTest(&argc, argv);
	engineCommon = ::common;
	kuLib::sys = ::sys;
	kuLib::common = &testCommon;
	::common = &testCommon;
	kuLib::Init();
	const int result = RUN_ALL_TESTS();
	kuLib::ShutDown();
	return result;
}
