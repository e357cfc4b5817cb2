// Arbitrary bytes drawn as a classic picture: the first five choose the design position, the screen and the
// mirroring, the rest is the picture lump in a buffer of exactly its size. Screens are separate heap blocks
// here, so a write outside one or a read outside the lump is an address-sanitizer fault.

#include <cstring>
#include <vector>

#include "classic/Globals.h"
#include "classic/VorkLib.h"
#include "classic/v_video.h"
#include "fuzz/support/Fuzz.h"

namespace {

void SetUp() {
	VorkLib::SetPlayer(0);
	VorkLib::InitGlobals(nullptr);
	static std::vector<byte> screens[NUMSCREENS];
	for (int i = 0; i < NUMSCREENS; i++) {
		screens[i].resize(SCREENSIZE);
		g->screenPtrs[i] = screens[i].data();
	}
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
	KuFuzzReset();
	static bool ready = (SetUp(), true);
	(void)ready;
	if (size < 5) {
		return 0;
	}
	const int x = (int16_t)(data[0] | data[1] << 8) % 400;
	const int y = (int16_t)(data[2] | data[3] << 8) % 300;
	const int scrn = data[4] % NUMSCREENS;
	const bool flipped = (data[4] & 0x80) != 0;
	std::vector<byte> lump(data + 5, data + size);
	V_DrawPatchSized(x, y, scrn, lump.data(), (int)lump.size(), flipped);
	return 0;
}
