// Arbitrary bytes as one bitmap tag of a UI movie: the first byte picks the
// tag (JPEGTables, DefineBits, DefineBitsJPEG2, DefineBitsJPEG3,
// DefineBitsLossless, DefineBitsLossless2; a JPEGTables also decodes the same
// bytes as a DefineBits after it), the rest is its body in a buffer of exactly
// its size. Decoders must refuse what they cannot read with a warning and
// never read past the body. The atlas they are packed into is SWFImageAtlas's.

#include "fuzz/support/SWFImageTag.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
	return KuFuzzSWFImageTag(data, size, false);
}
