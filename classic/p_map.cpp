#include "classic/p_map.h"

#include "classic/Globals.h"
#include "classic/p_maputl.h"
#include "classic/p_mobj.h"
#include "classic/r_view.h"

namespace {

// The line between the sector the object stands in and the one that stopped it, so the object code can
// tell a sky ceiling.
line_s* LineBetween(sector_t* from, sector_t* to) {
	for (int i = 0; i < to->lineCount; i++) {
		line_s* line = to->lines[i];
		if (line->backSector && (line->frontSector == from || line->backSector == from)) {
			return line;
		}
	}
	return nullptr;
}

}  // namespace

void P_UseLines(player_s*) {}

int P_CheckPosition(mobj_t* thing, fixed16_t x, fixed16_t y) {
	sector_t* sector = R_PointInSubsector(x, y)->sector;
	g->ceilingLine = nullptr;
	if (thing->flags & MOF_NOCLIP) {
		return 1;
	}
	if (sector->ceilingHeight - sector->floorHeight < thing->height ||
	    sector->ceilingHeight - thing->z < thing->height) {
		g->ceilingLine = thing->subsector ? LineBetween(thing->subsector->sector, sector) : nullptr;
		return 0;
	}
	return sector->floorHeight - thing->z <= 24 * FRACUNIT;
}

int P_TryMove(mobj_t* thing, fixed16_t x, fixed16_t y) {
	if (!P_CheckPosition(thing, x, y)) {
		return 0;
	}
	sector_t* sector = R_PointInSubsector(x, y)->sector;
	P_UnsetThingPosition(thing);
	thing->x = x;
	thing->y = y;
	thing->floorZ = sector->floorHeight;
	thing->ceilingZ = sector->ceilingHeight;
	P_SetThingPosition(thing);
	return 1;
}

void P_SlideMove(mobj_t*) {}

fixed16_t P_AimLineAttack(mobj_t*, angle32_t, fixed16_t distance) {
	g->lineTarget = nullptr;
	g->attackRange = distance;
	return 0;
}
