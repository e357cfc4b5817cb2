// The whole path of one bitmap tag of a UI movie, read as SWFImage reads it
// (the first byte picks the tag, the rest is its body), then packed into the
// atlas and written out. Apart from SWFImage because the atlas's every pixel
// is filled and written for each input, which takes most of the time.

#include "fuzz/support/SWFImageTag.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
	return KuFuzzSWFImageTag(data, size, true);
}
