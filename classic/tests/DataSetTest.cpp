// A real data set, when one is named: CLASSIC_DATA_FILE holds the path of a base data file of a classic game
// (any free one). It starts as the first variant through the harness, every lump reads back into the zone,
// and it shuts down clean. Without the variable the test is skipped; CI runs on our own files elsewhere.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "classic/Globals.h"
#include "classic/VorkLib.h"
#include "classic/tests/support/ClassicHarness.h"
#include "classic/v_video.h"
#include "classic/w_wad.h"
#include "classic/z_zone.h"
#include "framework/GameSwitch.h"
#include "tests/support/TestCommon.h"
#include "tests/support/TestPaths.h"

namespace {

TEST(DataSetTest, ABaseDataFileStartsAndEveryLumpReads) {
	const char* path = getenv("CLASSIC_DATA_FILE");
	if (!path || !path[0]) {
		GTEST_SKIP() << "CLASSIC_DATA_FILE names no data file";
	}
	kuClassicHarness harness;
	const std::vector<uint8_t> bytes = kuReadHostFile(path);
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

TEST(DataSetTest, ItsRendererDataIsBuiltAndItsPagesMatchAnIndependentDecoder) {
	const char* path = getenv("CLASSIC_DATA_FILE");
	if (!path || !path[0]) {
		GTEST_SKIP() << "CLASSIC_DATA_FILE names no data file";
	}
	const std::string python = access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3";
	if (system((python + " -c 'import PIL' 2>/dev/null").c_str()) != 0) {
		GTEST_SKIP() << "python3 with PIL decodes the pages to compare with";
	}
	kuClassicHarness harness;
	harness.WriteBaseFile("wads/VORK.WAD", kuReadHostFile(path));
	harness.SwitchTo(CLASSIC_GAME_1);
	harness.Frames(3);
	ASSERT_EQ(harness.Prints().find("VORK Classic error"), std::string::npos) << harness.Prints();
	VorkLib::SetPlayer(0);
	EXPECT_GT(g->textureCount, 0);
	EXPECT_GT(g->flatCount, 0);
	EXPECT_GT(g->spriteLumpCount, 0);
	EXPECT_NE(g->colormapTable, nullptr);

	const std::string dir = harness.SaveFolder();
	auto write = [](const std::string& file, const void* data, int size) {
		FILE* f = fopen(file.c_str(), "wb");
		ASSERT_NE(f, nullptr);
		fwrite(data, 1, size, f);
		fclose(f);
	};
	// a copy: the cached lump keeps the purgable tag of an earlier load, and the pages may purge it
	std::vector<byte> paletteCopy(768);
	memcpy(paletteCopy.data(), W_CacheLumpName("PLAYPAL", ZTAG_STATIC), 768);
	const byte* palette = paletteCopy.data();
	write(dir + "/palette", palette, 768);
	const std::string script = std::string(kuTestSourceDir()) + "/classic/tests/decode_pictures.py";
	int pages = 0;
	// the pages: every lump that is a full-screen picture by its header
	for (int lump = 0; lump < W_NumLumps() && pages < 12; lump++) {
		if (W_LumpLength(lump) < 8 + 4 * 320) {
			continue;
		}
		const byte* data = (const byte*)W_CacheLumpNum(lump, ZTAG_CACHE);
		if (V_ReadShort(data) != 320 || V_ReadShort(data + 2) != 200 || V_ReadShort(data + 4) != 0 ||
		    V_ReadShort(data + 6) != 0) {
			continue;
		}
		SCOPED_TRACE("lump " + std::to_string(lump));
		pages++;
		write(dir + "/page.lmp", data, W_LumpLength(lump));
		memset(g->screenPtrs[0], 0, SCREENSIZE);
		V_DrawPatch(0, 0, 0, (const patch_t*)data);
		const std::string command =
		    python + " '" + script + "' '" + dir + "/palette' '" + dir + "/page.rgb' '" + dir + "/page.lmp:0:0:0'";
		ASSERT_EQ(system(command.c_str()), 0);
		const std::vector<uint8_t> expected = kuReadHostFile((dir + "/page.rgb").c_str());
		ASSERT_EQ(expected.size(), (size_t)SCREENSIZE * 3);
		int wrong = 0;
		for (int i = 0; i < SCREENSIZE; i++) {
			const byte v = g->screenPtrs[0][i];
			wrong += memcmp(palette + v * 3, expected.data() + i * 3, 3) != 0;
		}
		EXPECT_EQ(wrong, 0);
	}
	EXPECT_GT(pages, 0);
	VorkLib::SetPlayer(-1);
}

}  // namespace
