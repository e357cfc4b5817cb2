// Arbitrary bytes as one bitmap tag of a UI movie: the first byte picks the
// tag (JPEGTables, DefineBits, DefineBitsJPEG2, DefineBitsJPEG3,
// DefineBitsLossless, DefineBitsLossless2; a JPEGTables also decodes the same
// bytes as a DefineBits after it), the rest is its body in a buffer of exactly
// its size. Decoders must refuse what they cannot read with a warning and
// never read past the body. The atlas they are packed into is SWFImageAtlas's.

#include <cstdlib>
#include <vector>

#include "fuzz/support/Fuzz.h"
#include "swf/SWF.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
	KuFuzzReset();
	if (size < 1 || size > (256 << 10)) {
		return 0;
	}
	const std::vector<uint8_t> body(data + 1, data + size);
	kuSWF swf("fuzzimage");
	kuSWFBitStream bs;
	bs.Load(body.data(), static_cast<uint32_t>(body.size()), true);
	switch (data[0]) {
		case Tag_JPEGTables:
			swf.JPEGTables(bs);
			bs.Load(body.data(), static_cast<uint32_t>(body.size()), true);
			swf.DefineBits(bs);
			break;
		case Tag_DefineBits:
			swf.DefineBits(bs);
			break;
		case Tag_DefineBitsJPEG2:
			swf.DefineBitsJPEG2(bs);
			break;
		case Tag_DefineBitsJPEG3:
			swf.DefineBitsJPEG3(bs);
			break;
		case Tag_DefineBitsLossless:
			swf.DefineBitsLossless(bs);
			break;
		case Tag_DefineBitsLossless2:
			swf.DefineBitsLossless2(bs);
			break;
		default:
			return 0;
	}
	for (const swfPackImage_t& image : swf.packImages) {
		if (image.pixelSize.x < 1 || image.pixelSize.y < 1 || image.pixelSize.x > kuSWF::MAX_IMAGE_SIDE ||
		    image.pixelSize.y > kuSWF::MAX_IMAGE_SIDE) {
			abort();
		}
		// every pixel is there: a short buffer is a sanitizer report
		unsigned sum = 0;
		const size_t bytes = static_cast<size_t>(image.pixelSize.x) * image.pixelSize.y * 4;
		for (size_t i = 0; i < bytes; i += 61) {
			sum += image.pixels[i];
		}
		sum += image.pixels[bytes - 1];
		(void)sum;
	}
	return 0;
}
