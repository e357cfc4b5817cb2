#include "fuzz/support/Fuzz.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
	kuTestStartServices();
	return 0;
}
