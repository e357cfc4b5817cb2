// Arbitrary streams through the Arithmetic decoder, and a round trip of the same bytes.

#include "fuzz/support/CompressorFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
	KuFuzzCompressor(kuCompressor::AllocArithmetic, false, data, size, 256);
	return 0;
}
