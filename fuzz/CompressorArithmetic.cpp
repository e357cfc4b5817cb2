// Arbitrary streams through the Arithmetic decoder, and a round trip of the same bytes; 64 of them, since
// each byte updates the whole model.

#include "fuzz/support/CompressorFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
	KuFuzzCompressor(kuCompressor::AllocArithmetic, false, data, size, 64);
	return 0;
}
