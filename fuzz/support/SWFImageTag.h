#ifndef FUZZ_SUPPORT_SWFIMAGETAG_H
#define FUZZ_SUPPORT_SWFIMAGETAG_H

// What the bitmap-tag targets share: one bitmap tag of a UI movie read from arbitrary bytes (the first byte
// picks the tag: JPEGTables, DefineBits, DefineBitsJPEG2, DefineBitsJPEG3, DefineBitsLossless, DefineBitsLossless2;
// a JPEGTables also decodes the same bytes as a DefineBits after it; the rest is its body in a buffer of exactly
// its size), every pixel of each image it made read back, and with writeAtlas the atlas packed and written.

#include <cstdlib>
#include <vector>

#include "framework/files/FileSystem.h"
#include "fuzz/support/Fuzz.h"
#include "swf/SWF.h"

inline int KuFuzzSWFImageTag(const uint8_t* data, size_t size, bool writeAtlas) {
	const KuFuzzInput input;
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
	if (writeAtlas) {
		swf.WriteSwfImageAtlas("generated/swf/fuzzimage.tga");
		// gone at once: a file cut to nothing and written again is put on the disk when it closes
		fileSystem->RemoveFile("generated/swf/fuzzimage.tga");
	}
	return 0;
}

#endif
