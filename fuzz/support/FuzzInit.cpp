#include "framework/CVarSystem.h"
#include "framework/CmdSystem.h"
#include "framework/FileSystem.h"
#include "fuzz/support/Fuzz.h"
#include "sys/Sys.h"

// Starts the library and the services text readers call, as the engine core does.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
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
	return 0;
}
