// Arbitrary streams through the run-length, zero run-length and bit-stream decoders (the first
// byte chooses), and a round trip of the same bytes.

#include "fuzz/support/CompressorFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
	if (size < 1) {
		return 0;
	}
	switch (data[0] % 3) {
		case 0:
			KuFuzzCompressor(kuCompressor::AllocRunLength, true, data, size);
			break;
		case 1:
			KuFuzzCompressor(kuCompressor::AllocRunLength_ZeroBased, true, data, size);
			break;
		default:
			KuFuzzCompressor(kuCompressor::AllocBitStream, false, data, size);
			break;
	}
	return 0;
}
