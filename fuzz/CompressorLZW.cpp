// Arbitrary streams through the LZW decoder, and a round trip of the same bytes.

#include "fuzz/support/CompressorFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
	KuFuzzCompressor(kuCompressor::AllocLZW, false, data, size);
	return 0;
}
