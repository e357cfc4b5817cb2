// Arbitrary bytes as the ten lumps of one map (ten 16-bit little-endian lengths, then the lumps' bytes in
// order), beside a fixed texture, flat, sprite and colour map: when level set-up loads the map, its 3D view
// is drawn from its vertexes in several directions, at full size and reduced, in both details; nothing is
// read or written outside the view's tables and screen 0.

#include <string>
#include <vector>

#include "classic/Globals.h"
#include "classic/i_system.h"
#include "classic/p_mobj.h"
#include "classic/p_setup.h"
#include "classic/r_data.h"
#include "classic/r_things.h"
#include "classic/r_view.h"
#include "classic/v_video.h"
#include "fuzz/support/ClassicData.h"
#include "fuzz/support/Fuzz.h"

namespace {

const char* const spriteNames[] = {"BLOB", nullptr};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
	KuFuzzReset();
	static const std::string path = KuClassicFuzzSetUp();
	if (size < 20) {
		return 0;
	}
	kuFuzzLumps lumps = KuFuzzInputMapLumps(data, size, {{"BLOBA0", KuFuzzPatch()}}, 34 * 256);
	VorkLib::SetPlayer(0);
	static mobj_t body;
	static mobj_t thing;
	try {
		if (KuClassicFuzzOpen(path, lumps)) {
			if (!g->screenPtrs[0]) {
				V_Init();
			}
			g->screenblocks = 11;
			R_Init();
			R_InitSprites(spriteNames);
			g->gameEpisode = g->gameMap = 1;  // the level's music follows the game's map
			P_SetupLevel(1, 1, 1, 2);
			g->skyFlatNum = 0;
			g->players[0].mo = &body;
			for (int i = 0; i < g->vertexCount && i < 4; i++) {
				// the view from a vertex, with a thing of the sprite just beside it
				const vert_t* v = &g->vertexArray[(i * 7919) % g->vertexCount];
				body = mobj_t{};
				// map coordinates may sit at the edge of the fixed-point range: the offsets wrap
				body.x = (fixed16_t)((uint32_t)v->x + FRACUNIT);
				body.y = (fixed16_t)((uint32_t)v->y + FRACUNIT);
				body.subsector = R_PointInSubsector(body.x, body.y);
				g->players[0].viewZ = (fixed16_t)((uint32_t)body.subsector->sector->floorHeight + 41 * FRACUNIT);
				thing = mobj_t{};
				thing.x = (fixed16_t)((uint32_t)body.x + 64 * FRACUNIT);
				thing.y = body.y;
				thing.flags = i % 2 ? MOF_SHADOW : (i << MOF_TRANSSHIFT);
				thing.subsector = body.subsector;
				sector_t* sector = body.subsector->sector;
				thing.sectorNext = sector->thingList;
				sector->thingList = &thing;
				R_SetViewSize(i % 2 ? 11 : 6, i / 2);
				R_ExecuteSetViewSize();
				for (int a = 0; a < 4; a++) {
					body.angle = (angle32_t)a * 0x40000000u + 0x1234567u * (angle32_t)i;
					R_RenderPlayerView(&g->players[0]);
				}
				sector->thingList = thing.sectorNext;
			}
		}
	} catch (const kuClassicError&) {
	}
	g->players[0].mo = nullptr;
	KuClassicFuzzClose(path);
	return 0;
}
