// Arbitrary bytes as a compiled image cache file. A read either refuses, or
// gives exactly the records its header implies, each with the bytes its
// format and size need; building the same records again from decoded pixels
// is not asked here, only that nothing read lies about its size.

#include "renderer/images/BinaryImage.h"

#include <cstdlib>

#include "framework/files/File.h"
#include "fuzz/support/Fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
	KuFuzzReset();
	if (size > (1 << 20)) {
		return 0;
	}
	kuBinaryImage im("fuzz");
	kuFile_Memory f("fuzz.bimage", reinterpret_cast<const char*>(data), static_cast<int>(size));
	const int64_t stamp = size > 0 && (data[0] & 1) ? 0 : -1;
	if (!im.LoadFromGeneratedFile(&f, stamp)) {
		return 0;
	}
	const bimageHeader_t& h = im.GetFileHeader();
	KuFuzzCheck(h.headerMagic == BIMAGE_MAGIC);
	KuFuzzCheck(h.width >= 1 && h.height >= 1 && h.numLevels >= 1);
	KuFuzzCheck(im.NumImages() == h.numLevels * (h.textureType == TT_CUBE ? 6 : 1));
	int64_t total = BIMAGE_HEADER_SIZE;
	for (int i = 0; i < im.NumImages(); i++) {
		const bimageRecord_t& r = im.GetImageHeader(i);
		KuFuzzCheck(r.data != nullptr);
		KuFuzzCheck(r.dataSize == kuBinaryImage::RecordDataSize(h.format, r.width, r.height));
		// touch every byte the record claims
		volatile uint8_t sum = 0;
		for (int b = 0; b < r.dataSize; b++) {
			sum = static_cast<uint8_t>(sum + r.data[b]);
		}
		total += BIMAGE_RECORD_HEAD_SIZE + r.dataSize;
	}
	KuFuzzCheck(total <= static_cast<int64_t>(size));
	return 0;
}
