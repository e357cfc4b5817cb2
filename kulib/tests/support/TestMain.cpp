// Test entry: starts the base library on the main thread with the recording
// engine core, as the engine core's start-up would.

#include <gtest/gtest.h>

#include "framework/CVarSystem.h"
#include "framework/CmdSystem.h"
#include "framework/FileSystem.h"
#include "kulib/tests/support/TestCommon.h"
#include "sys/Sys.h"

kuCommon* engineCommon = nullptr;

int main(int argc, char** argv) {
	testing::InitGoogleTest(&argc, argv);
	engineCommon = ::common;
	kuLib::sys = ::sys;
	kuLib::common = &testCommon;
	::common = &testCommon;
	kuLib::cvarSystem = ::cvarSystem;
	kuLib::fileSystem = ::fileSystem;
	kuLib::Init();
	cmdSystem->Init();
	cvarSystem->Init();
	kuCVar::RegisterStaticVars();
	fileSystem->Init();
	const int result = RUN_ALL_TESTS();
	fileSystem->Shutdown();
	cvarSystem->Shutdown();
	cmdSystem->Shutdown();
	kuLib::ShutDown();
	return result;
}
