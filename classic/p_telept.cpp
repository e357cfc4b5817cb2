// Teleport lines: a thing crossing one lands on the destination spot in a sector tagged like the line.

#include "classic/Globals.h"
#include "classic/p_map.h"
#include "classic/p_mobj.h"
#include "classic/p_specials.h"
#include "classic/s_sound.h"
#include "classic/tables.h"

namespace {

const int TELEPORT_FREEZE_TICS = 18;

// The destination spot standing in the sector, first in thinker order, or null.
mobj_t* FindDestination(const sector_t* sector) {
	for (thinker_s* th = g->thinkerCap.next; th != &g->thinkerCap; th = th->next) {
		if (th->function != P_MobjThinker) {
			continue;
		}
		mobj_t* mo = (mobj_t*)th;
		if (mo->type == MT_TELEPORTSPOT && mo->subsector != nullptr && mo->subsector->sector == sector) {
			return mo;
		}
	}
	return nullptr;
}

}  // namespace

int EV_Teleport(line_s* line, int side, mobj_t* thing) {
	// missiles pass through, and a line only works from its front
	if ((thing->flags & MOF_MISSILE) || side == 1) {
		return 0;
	}
	for (int i = 0; i < g->sectorCount; i++) {
		if (g->sectorArray[i].tag != line->tag) {
			continue;
		}
		mobj_t* dest = FindDestination(&g->sectorArray[i]);
		if (dest == nullptr) {
			continue;
		}
		const fixed16_t oldX = thing->x;
		const fixed16_t oldY = thing->y;
		const fixed16_t oldZ = thing->z;
		if (!P_TeleportMove(thing, dest->x, dest->y)) {
			return 0;
		}
		thing->z = thing->floorZ;
		if (thing->player) {
			thing->player->viewZ = thing->z + thing->player->viewHeight;
		}

		mobj_t* fog = P_SpawnMobj(oldX, oldY, oldZ, MT_TELEFOG);
		S_StartSound(fog, sfx_telept);
		const unsigned an = dest->angle >> ANGLETOFINESHIFT;
		fog = P_SpawnMobj(dest->x + 20 * finecosine[an], dest->y + 20 * finesine[an], thing->z, MT_TELEFOG);
		S_StartSound(fog, sfx_telept);

		if (thing->player) {
			thing->reactionTime = TELEPORT_FREEZE_TICS;
		}
		thing->angle = dest->angle;
		thing->momX = thing->momY = thing->momZ = 0;
		return 1;
	}
	return 0;
}
