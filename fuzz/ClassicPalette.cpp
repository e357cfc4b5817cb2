// Arbitrary bytes as the palette and colour-map lumps of a classic data file (the first two bytes give the
// palette's length): the palette is loaded through the gamma row or refused as too short, and the colour
// maps are read whole into their aligned block.

#include <string>
#include <vector>

#include "classic/Globals.h"
#include "classic/d_vork.h"
#include "classic/i_system.h"
#include "classic/r_data.h"
#include "fuzz/support/ClassicData.h"
#include "fuzz/support/Fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
	KuFuzzReset();
	static const std::string path = KuClassicFuzzSetUp();
	if (size < 3) {
		return 0;
	}
	size_t paletteLength = data[0] | data[1] << 8;
	if (paletteLength > size - 3) {
		paletteLength = size - 3;
	}
	const kuFuzzLumps lumps = {
	    {"PLAYPAL", std::vector<uint8_t>(data + 3, data + 3 + paletteLength)},
	    {"COLORMAP", std::vector<uint8_t>(data + 3 + paletteLength, data + size)},
	};
	VorkLib::SetPlayer(0);
	g->usegamma = data[2] % 6;  // one beyond the rows as well
	try {
		if (KuClassicFuzzOpen(path, lumps)) {
			R_InitColormaps();
			if ((uintptr_t)g->colormapTable % 256 != 0) {
				abort();
			}
			const int length = W_LumpLength(W_GetNumForName("COLORMAP"));
			unsigned sum = 0;
			for (int i = 0; i < length; i++) {
				sum += g->colormapTable[i];
			}
			(void)sum;
			D_LoadPalette();
		}
	} catch (const kuClassicError&) {
	}
	KuClassicFuzzClose(path);
	return 0;
}
