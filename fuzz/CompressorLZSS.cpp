// Arbitrary streams through the LZSS decoders (the first byte chooses the word-aligned one),
// and a round trip of the same bytes.

#include "fuzz/support/CompressorFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
	if (size < 1) {
		return 0;
	}
	KuFuzzCompressor((data[0] & 1) ? kuCompressor::AllocLZSS_WordAligned : kuCompressor::AllocLZSS, false, data, size);
	return 0;
}
