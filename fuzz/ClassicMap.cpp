// Arbitrary bytes as the ten lumps of one map (ten 16-bit little-endian lengths, then the lumps' bytes in
// order), beside a fixed texture, flat and colour map: level set-up either loads the map, whose every
// pointer is then followed and whose tree and block lists are walked, or ends in a classic error; nothing is
// read outside a lump.

#include <string>
#include <vector>

#include "classic/Globals.h"
#include "classic/i_system.h"
#include "classic/p_map.h"
#include "classic/p_maputl.h"
#include "classic/p_mobj.h"
#include "classic/p_setup.h"
#include "classic/p_sight.h"
#include "classic/p_tick.h"
#include "classic/r_data.h"
#include "classic/r_view.h"
#include "fuzz/support/ClassicData.h"
#include "fuzz/support/Fuzz.h"

namespace {

void Touch(const void* p) {
	volatile uint8_t first = *(const uint8_t*)p;
	(void)first;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
	KuFuzzReset();
	static const std::string path = KuClassicFuzzSetUp();
	if (size < 20) {
		return 0;
	}
	kuFuzzLumps lumps = KuFuzzInputMapLumps(data, size, {}, 256);
	VorkLib::SetPlayer(0);
	try {
		if (KuClassicFuzzOpen(path, lumps)) {
			R_InitData();
			g->gameEpisode = g->gameMap = 1;  // the level's music follows the game's map
			P_SetupLevel(1, 1, 1, 2);
			for (int i = 0; i < g->segCount; i++) {
				const seg_t* s = &g->segArray[i];
				Touch(s->v1);
				Touch(s->v2);
				Touch(s->linedef->frontSector);
				Touch(s->sidedef->sector);
				if (s->backSector != nullptr) {
					Touch(s->backSector);
				}
			}
			for (int i = 0; i < g->sectorCount; i++) {
				for (int j = 0; j < g->sectorArray[i].lineCount; j++) {
					Touch(g->sectorArray[i].lines[j]->v1);
				}
			}
			for (int i = 0; i < g->subsecCount; i++) {
				Touch(g->subsecArray[i].sector);
			}
			// the tree and the block lists are walked: every walk ends and stays in its arrays
			for (int i = 0; i < g->vertexCount && i < 16; i++) {
				const vert_t* a = &g->vertexArray[i];
				const vert_t* b = &g->vertexArray[g->vertexCount - 1 - i];
				Touch(R_PointInSubsector(a->x, b->y)->sector);
				P_PathTraverse(a->x, a->y, b->x, b->y, TRAVERSE_LINES | TRAVERSE_THINGS, [](intercept_t* in) {
					Touch(in->d.line);
					return 1;
				});
			}
			// sight, moves and shots between the map's things: node walks, openings and block cells stay in range
			std::vector<mobj_t*> things;
			for (thinker_s* t = g->thinkerCap.next; t != &g->thinkerCap && things.size() < 8; t = t->next) {
				if (t->function == P_MobjThinker) {
					things.push_back((mobj_t*)t);
				}
			}
			for (size_t i = 0; i + 1 < things.size(); i++) {
				mobj_t* a = things[i];
				mobj_t* b = things[i + 1];
				P_CheckSight(a, b);
				P_AimLineAttack(a, R_PointToAngle2(a->x, a->y, b->x, b->y), 2048 * FRACUNIT);
				P_TryMove(a, a->x + 8 * FRACUNIT, a->y + 8 * FRACUNIT);
			}
		}
	} catch (const kuClassicError&) {
	}
	KuClassicFuzzClose(path);
	return 0;
}
