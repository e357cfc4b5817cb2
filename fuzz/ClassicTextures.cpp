// Arbitrary bytes as the patch-name list and the texture directory of a classic data file (the first two
// bytes give the length of the name list), beside two sound patches: texture loading either builds every
// texture, whose every column is then asked for, or ends in a classic error; nothing is read outside a lump.

#include <string>
#include <vector>

#include "classic/Globals.h"
#include "classic/i_system.h"
#include "classic/r_data.h"
#include "fuzz/support/ClassicData.h"
#include "fuzz/support/Fuzz.h"

namespace {

// A picture of the given size whose columns are one post each.
std::vector<uint8_t> Patch(int width, int height) {
	std::vector<uint8_t> out = {(uint8_t)width, 0, (uint8_t)height, 0, 0, 0, 0, 0};
	const size_t table = out.size();
	out.resize(table + 4 * width);
	for (int x = 0; x < width; x++) {
		const uint32_t at = (uint32_t)out.size();
		memcpy(out.data() + table + 4 * x, &at, 4);
		out.push_back(0);
		out.push_back((uint8_t)height);
		out.push_back(0);
		for (int y = 0; y < height; y++) {
			out.push_back((uint8_t)(x * 16 + y));
		}
		out.push_back(0);
		out.push_back(255);
	}
	return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
	KuFuzzReset();
	static const std::string path = KuClassicFuzzSetUp();
	if (size < 2) {
		return 0;
	}
	size_t namesLength = data[0] | data[1] << 8;
	if (namesLength > size - 2) {
		namesLength = size - 2;
	}
	const kuFuzzLumps lumps = {
	    {"PNAMES", std::vector<uint8_t>(data + 2, data + 2 + namesLength)},
	    {"TEXTURE1", std::vector<uint8_t>(data + 2 + namesLength, data + size)},
	    {"PATCH1", Patch(8, 16)},
	    {"PATCH2", Patch(3, 40)},
	    {"F_START", {}},
	    {"F_END", {}},
	    {"S_START", {}},
	    {"S_END", {}},
	    {"COLORMAP", std::vector<uint8_t>(256, 1)},
	};
	VorkLib::SetPlayer(0);
	try {
		if (KuClassicFuzzOpen(path, lumps)) {
			R_InitData();
			for (int t = 0; t < g->textureCount; t++) {
				const int columns = g->textureWidthMask[t] + 1;
				for (int c = 0; c < columns && c < 512; c++) {
					volatile byte first = *R_GetColumn(t, c);
					(void)first;
				}
				R_CheckTextureNumForName(g->textureDefs[t]->name);
			}
		}
	} catch (const kuClassicError&) {
	}
	KuClassicFuzzClose(path);
	return 0;
}
