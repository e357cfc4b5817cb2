// Arbitrary bytes opened as a classic data file: the header and directory are checked, every lump is looked
// up by its name, measured and read into the zone. Damaged files end in a classic error, never in a read
// outside the file or the zone.

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "classic/Globals.h"
#include "classic/VorkLib.h"
#include "classic/i_system.h"
#include "classic/w_wad.h"
#include "classic/z_zone.h"
#include "fuzz/support/Fuzz.h"

namespace {

// One instance with a zone for every input, over the process's own test folder.
std::string SetUp() {
	VorkLib::SetPlayer(0);
	VorkLib::InitGlobals(nullptr);
	Z_Init();
	return kuTestDataFolder() + "/base/FUZZ.WAD";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
	KuFuzzReset();
	static const std::string path = SetUp();
	FILE* f = fopen(path.c_str(), "wb");
	if (f == nullptr) {
		return 0;
	}
	fwrite(data, 1, size, f);
	fclose(f);

	VorkLib::SetPlayer(0);
	try {
		const char* names[] = {"FUZZ.WAD", nullptr};
		W_InitMultipleFiles(names);
		for (int i = 0; i < W_NumLumps(); i++) {
			// a name stored as lookups form it (upper case, padded with NUL) finds its last lump
			char name[9] = {};
			memcpy(name, lumpinfo[i].name, 8);
			char key[8] = {};
			for (int c = 0; c < 8 && name[c]; c++) {
				key[c] = (char)toupper((unsigned char)name[c]);
			}
			const int found = W_CheckNumForName(name);
			if (memcmp(key, lumpinfo[i].name, 8) == 0 && found < i) {
				abort();
			}
			if (W_LumpLength(i) <= (int)size) {
				W_CacheLumpNum(i, ZTAG_CACHE);
			}
		}
	} catch (const kuClassicError&) {
	}
	W_Shutdown();
	Z_ClearZone(g->mainZone);
	remove(path.c_str());
	return 0;
}
