#include "fuzz/support/Fuzz.h"
#include "sys/Sys.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
	kuLib::sys = ::sys;
	kuLib::common = &testCommon;
	::common = &testCommon;
	kuLib::Init();
	return 0;
}
