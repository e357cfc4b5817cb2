// Arbitrary bytes as the ten lumps of one map (the layout of the map target), whose special lines and sectors
// are then all set off: every line with a special is crossed, used and shot by the player, the level runs two
// seconds with the player standing on each sector in turn. Set-up and play either run or end in a classic
// error; nothing crashes, hangs or reads outside the level.

#include <cstring>
#include <string>
#include <vector>

#include "classic/Globals.h"
#include "classic/i_system.h"
#include "classic/p_map.h"
#include "classic/p_mobj.h"
#include "classic/p_setup.h"
#include "classic/p_specials.h"
#include "classic/p_tick.h"
#include "classic/r_data.h"
#include "fuzz/support/ClassicData.h"
#include "fuzz/support/Fuzz.h"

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
			P_InitPicAnims();
			memset(g->playerInGame, 0, sizeof(g->playerInGame));
			g->gameEpisode = g->gameMap = 1;  // the level's music follows the game's map
			g->gameAction = ga_nothing;
			P_SetupLevel(1, 1, 1, 2);
			// a body of the player's kind, without the status bar and view a spawned player brings
			player_s* player = &g->players[0];
			*player = player_s{};
			player->health = 100;
			mobj_t* mo = g->sectorCount > 0 ? P_SpawnMobj(0, 0, SPAWN_ON_FLOOR, MT_PLAYER) : nullptr;
			if (mo != nullptr) {
				mo->player = player;
				player->mo = mo;
				for (int i = 0; i < g->lineCount; i++) {
					line_s* line = &g->lineArray[i];
					if (line->special) {
						P_CrossSpecialLine(i, i & 1, mo);
					}
					if (line->special) {
						P_UseSpecialLine(mo, line, 0);
					}
					if (line->special) {
						P_ShootSpecialLine(mo, line);
					}
				}
				for (int tic = 0; tic < 70; tic++) {
					if (g->sectorCount > 0) {
						const sector_t* sector = &g->sectorArray[tic % g->sectorCount];
						if (sector->lineCount > 0) {
							const line_s* line = sector->lines[0];
							if (P_TeleportMove(mo, line->v1->x / 2 + line->v2->x / 2,
							                   line->v1->y / 2 + line->v2->y / 2)) {
								mo->z = mo->floorZ;  // as a teleport line leaves it
							}
						}
					}
					if (mo->subsector->sector->special) {
						P_PlayerInSpecialSector(player);
					}
					P_Ticker();
					g->gameAction = ga_nothing;
				}
			}
		}
	} catch (const kuClassicError&) {
	}
	KuClassicFuzzClose(path);
	return 0;
}
