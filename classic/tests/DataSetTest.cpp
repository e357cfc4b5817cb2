// A real data set, when one is named: CLASSIC_DATA_FILE holds the path of a base data file of a classic game
// (any free one). It starts as the first variant through the harness, every lump reads back into the zone,
// and it shuts down clean. Without the variable the test is skipped; CI runs on our own files elsewhere.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "classic/Globals.h"
#include "classic/VorkLib.h"
#include "classic/tests/support/ClassicHarness.h"
#include "classic/w_wad.h"
#include "classic/z_zone.h"
#include "framework/GameSwitch.h"

namespace {

std::vector<uint8_t> ReadWhole(const char* path) {
	std::vector<uint8_t> bytes;
	FILE* f = fopen(path, "rb");
	if (!f) {
		return bytes;
	}
	uint8_t buffer[1 << 16];
	size_t n;
	while ((n = fread(buffer, 1, sizeof(buffer), f)) > 0) {
		bytes.insert(bytes.end(), buffer, buffer + n);
	}
	fclose(f);
	return bytes;
}

TEST(DataSetTest, ABaseDataFileStartsAndEveryLumpReads) {
	const char* path = getenv("CLASSIC_DATA_FILE");
	if (!path || !path[0]) {
		GTEST_SKIP() << "CLASSIC_DATA_FILE names no data file";
	}
	kuClassicHarness harness;
	const std::vector<uint8_t> bytes = ReadWhole(path);
	ASSERT_FALSE(bytes.empty()) << path;
	harness.WriteBaseFile("wads/VORK.WAD", bytes);
	harness.SwitchTo(CLASSIC_GAME_1);
	harness.Frames(3);
	ASSERT_EQ(harness.Prints().find("VORK Classic error"), std::string::npos) << harness.Prints();
	EXPECT_GT(W_NumLumps(), 100);
	EXPECT_GE(W_CheckNumForName("playpal"), 0);
	const Globals* block = VorkLib::GetGlobalData(0);
	ASSERT_NE(block, nullptr);
	EXPECT_NE(block->rgbPalette[255], 0u) << "the palette came from the data";

	VorkLib::SetPlayer(0);
	for (int i = 0; i < W_NumLumps(); i++) {
		W_CacheLumpNum(i, ZTAG_CACHE);  // the zone purges what no longer fits
	}
	Z_CheckHeap();
	VorkLib::SetPlayer(-1);
	harness.SwitchTo(MAIN_GAME);
	harness.Frame();
	EXPECT_EQ(VorkLib::GetGlobalData(0), nullptr);
}

}  // namespace
