// Arbitrary bytes as a TGA file, in a buffer of exactly their size, so a read
// past the file is a sanitizer report; a picture that loads is mip-mapped,
// resampled and flipped, so its size is checked against its buffer. A refused
// file ends in the engine's recoverable error.

#include <cstring>
#include <vector>

#include "fuzz/support/Fuzz.h"
#include "renderer/images/ImageFiles.h"
#include "renderer/images/ImageProcess.h"
#include "renderer/world/RenderMemory.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
	KuFuzzReset();
	if (size > (1 << 20)) {
		return 0;
	}
	std::vector<uint8_t> file(data, data + size);
	uint8_t* pic = nullptr;
	int width = 0, height = 0;
	try {
		R_DecodeTGA("fuzz.tga", file.data(), static_cast<int>(file.size()), &pic, &width, &height);
	} catch (const kuException&) {
		if (pic != nullptr) {
			abort();  // a refused file hands out no picture
		}
		return 0;
	}
	if (pic != nullptr && width * height <= (1 << 16)) {
		R_StaticFree(R_MipMapWithGamma(pic, width, height));
		R_StaticFree(R_ResampleTexture(pic, width, height, 7, 5));
		R_VerticalFlip(pic, width, height);
		R_HorizontalFlip(pic, width, height);
	}
	R_StaticFree(pic);
	return 0;
}
