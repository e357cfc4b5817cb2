#ifndef FUZZ_SUPPORT_FUZZ_H
#define FUZZ_SUPPORT_FUZZ_H

// Fuzz targets define LLVMFuzzerTestOneInput; the library is started once
// with the recording engine core before the first input. An input may end in
// kuException or kuTestFatalError (bad input reported as such); anything
// else - a crash, a sanitizer report, a hang - is a fault.

#include <cstddef>
#include <cstdint>

#include "tests/support/TestCommon.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

// Forgets what earlier inputs printed.
inline void KuFuzzReset() { testCommon.Clear(); }

#endif
