// Arbitrary bytes as a JPEG file, in a buffer of exactly their size. The
// library's errors come back as warnings; nothing may end the program. A
// picture that loads is read whole, so a short buffer is a sanitizer report.

#include <vector>

#include "fuzz/support/Fuzz.h"
#include "renderer/images/ImageFiles.h"
#include "renderer/world/RenderMemory.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
	KuFuzzReset();
	if (size > (1 << 20)) {
		return 0;
	}
	std::vector<uint8_t> file(data, data + size);
	uint8_t* pic = nullptr;
	int width = 0, height = 0;
	const bool ok = R_DecodeJPG("fuzz.jpg", file.data(), static_cast<int>(file.size()), &pic, &width, &height);
	if (ok != (pic != nullptr) ||
	    (ok && (width < 1 || height < 1 || width > IMAGE_MAX_SIDE || height > IMAGE_MAX_SIDE))) {
		abort();
	}
	unsigned sum = 0;
	for (int i = 0; ok && i < width * height * 4; i += 97) {
		sum += pic[i];
	}
	(void)sum;
	R_StaticFree(pic);
	return 0;
}
