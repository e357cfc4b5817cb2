// Arbitrary bytes as a demo lump, beside a one-room level E1M1 with its texture, sky and flats: the demo is
// refused with a warning, or plays tic by tic through the game's ticker until it ends at its marker or at
// the lump's end; nothing is read outside the lump and the demo buffer is released at its end.

#include <string>
#include <vector>

#include "classic/Globals.h"
#include "classic/g_game.h"
#include "classic/i_system.h"
#include "classic/r_data.h"
#include "fuzz/support/ClassicData.h"
#include "fuzz/support/Fuzz.h"

namespace {

void PutName(std::vector<uint8_t>& out, const char* name) {
	char padded[8] = {};
	memcpy(padded, name, strlen(name) < 8 ? strlen(name) : 8);
	out.insert(out.end(), padded, padded + 8);
}

// Textures "WALLTEX" and "SKY1", each the patch "WALL1".
std::vector<uint8_t> Textures() {
	std::vector<uint8_t> out = {2, 0, 0, 0, 12, 0, 0, 0, 44, 0, 0, 0};
	for (const char* name : {"WALLTEX", "SKY1"}) {
		PutName(out, name);
		for (int v : {0, 0, 4, 4, 0, 0, 1, 0, 0, 0, 1, 0}) {
			KuFuzzPut16(out, v);
		}
	}
	return out;
}

// One square room, 256 units a side, player 1's start in its middle; a single subsector and no nodes.
kuFuzzLumps Room() {
	std::vector<uint8_t> things, lines, sides, vertexes, segs, subsectors, sectors, blockmap;
	for (int v : {128, 128, 90, 1, 7}) {
		KuFuzzPut16(things, v);
	}
	const int corner[4][2] = {{0, 0}, {0, 256}, {256, 256}, {256, 0}};
	const int angle[4] = {0x4000, 0, 0xC000, 0x8000};
	for (int i = 0; i < 4; i++) {
		KuFuzzPut16(vertexes, corner[i][0]);
		KuFuzzPut16(vertexes, corner[i][1]);
		for (int v : {i, (i + 1) % 4, 1, 0, 0, i, -1}) {
			KuFuzzPut16(lines, v);
		}
		KuFuzzPut16(sides, 0);
		KuFuzzPut16(sides, 0);
		PutName(sides, "-");
		PutName(sides, "-");
		PutName(sides, "WALLTEX");
		KuFuzzPut16(sides, 0);
		for (int v : {i, (i + 1) % 4, angle[i], i, 0, 0}) {
			KuFuzzPut16(segs, v);
		}
	}
	KuFuzzPut16(subsectors, 4);
	KuFuzzPut16(subsectors, 0);
	KuFuzzPut16(sectors, 0);
	KuFuzzPut16(sectors, 128);
	PutName(sectors, "FLOOR1");
	PutName(sectors, "F_SKY1");
	for (int v : {160, 0, 0}) {
		KuFuzzPut16(sectors, v);
	}
	// 3 x 3 blocks of 128 from the origin, all sharing one empty list
	for (int v : {0, 0, 3, 3}) {
		KuFuzzPut16(blockmap, v);
	}
	for (int i = 0; i < 9; i++) {
		KuFuzzPut16(blockmap, 4 + 9);
	}
	KuFuzzPut16(blockmap, 0);
	KuFuzzPut16(blockmap, -1);
	return {{"E1M1", {}},           {"THINGS", things}, {"LINEDEFS", lines},      {"SIDEDEFS", sides},
	        {"VERTEXES", vertexes}, {"SEGS", segs},     {"SSECTORS", subsectors}, {"NODES", {}},
	        {"SECTORS", sectors},   {"REJECT", {0}},    {"BLOCKMAP", blockmap}};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
	KuFuzzReset();
	static const std::string path = KuClassicFuzzSetUp("demo");
	if (size > 65536) {
		return 0;
	}
	kuFuzzLumps lumps = {
	    {"PNAMES", {1, 0, 0, 0, 'W', 'A', 'L', 'L', '1', 0, 0, 0}},
	    {"TEXTURE1", Textures()},
	    {"WALL1", KuFuzzPatch()},
	    {"F_START", {}},
	    {"FLOOR1", std::vector<uint8_t>(4096, 7)},
	    {"F_SKY1", std::vector<uint8_t>(4096, 9)},
	    {"F_END", {}},
	    {"S_START", {}},
	    {"S_END", {}},
	    {"COLORMAP", std::vector<uint8_t>(256 * 34, 1)},
	};
	lumps.insert(lumps.end(), KuFuzzScreenLumps().begin(), KuFuzzScreenLumps().end());
	for (auto& lump : Room()) {
		lumps.push_back(lump);
	}
	lumps.push_back({"DEMO1", std::vector<uint8_t>(data, data + size)});
	VorkLib::SetPlayer(0);
	try {
		if (KuClassicFuzzOpen(path, lumps)) {
			R_InitData();
			g->playerInGame[0] = 1;
			G_DeferedPlayDemo("demo1");
			// a tic reads at least four bytes a player, so the demo has ended well before this
			for (int tic = 0; tic < 40000 && (g->demoPlayback || g->gameAction == ga_playdemo); tic++) {
				G_Ticker();
				g->gameTic++;
			}
			if (g->demoPlayback || g->demoBuffer) {
				__builtin_trap();  // a demo that does not end, or keeps its buffer
			}
		}
	} catch (const kuClassicError&) {
	}
	G_ReleaseDemo();
	KuClassicFuzzClose(path);
	return 0;
}
