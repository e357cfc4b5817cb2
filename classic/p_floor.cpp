// The plane step every mover uses, moving floors and stairs.

#include "classic/Globals.h"
#include "classic/p_map.h"
#include "classic/p_movers.h"
#include "classic/p_sectormover.h"
#include "classic/s_sound.h"
#include "kulib/Lib.h"

namespace {

const int SFX_PSTOP = 19;
const int SFX_STNMOV = 22;

floormove_t* NewFloor(sector_t* sec) {
	return P_NewSectorMover<floormove_t>(sec, T_MoveFloor);
}

// The plane stops at dest unless that squeezes something, then it stays where it was.
result_e SettleAtDest(sector_t* sector, fixed16_t& plane, fixed16_t dest, fixed16_t last, int crush) {
	plane = dest;
	if (P_ChangeSector(sector, crush)) {
		plane = last;
		P_ChangeSector(sector, crush);
	}
	return move_pastdest;
}

// One step of a stair: its floor rises to height.
void NewStep(sector_t* sec, fixed16_t speed, fixed16_t height) {
	floormove_t* floor = NewFloor(sec);
	floor->direction = 1;
	floor->speed = speed;
	floor->floorDestHeight = height;
}

// The smallest lower texture on either side of the sector's two-sided lines, or false when it has none.
bool ShortestLowerTexture(int sectorNum, fixed16_t* height) {
	bool found = false;
	fixed16_t shortest = 0x7fffffff;
	const sector_t& sec = g->sectorArray[sectorNum];
	for (int i = 0; i < sec.lineCount; i++) {
		if (!twoSided(sectorNum, i)) {
			continue;
		}
		for (int side = 0; side < 2; side++) {
			const sidedef_t* s = getSide(sectorNum, i, side);
			// texture 0 counts: the lower texture of a side is never "none" here
			if (s == nullptr || s->bottomTexture < 0 || kuNever(s->bottomTexture >= g->textureCount)) {
				continue;
			}
			found = true;
			if (g->textureHeight[s->bottomTexture] < shortest) {
				shortest = g->textureHeight[s->bottomTexture];
			}
		}
	}
	*height = shortest;
	return found;
}

}  // namespace

// ---- the plane step

// The test for passing the destination is made in 64 bits: a plane near the end of the height range would
// overflow a step past it; the plane itself never leaves the range, as it stops at the destination.
result_e T_MovePlane(sector_t* sector, fixed16_t speed, fixed16_t dest, int crush, int floorOrCeiling, int direction) {
	if (floorOrCeiling == 0) {
		const fixed16_t last = sector->floorHeight;
		if (direction == -1) {
			if ((int64_t)sector->floorHeight - speed < dest) {
				return SettleAtDest(sector, sector->floorHeight, dest, last, crush);
			}
			sector->floorHeight -= speed;
			if (P_ChangeSector(sector, crush)) {
				sector->floorHeight = last;
				P_ChangeSector(sector, crush);
				return move_crushed;
			}
			return move_ok;
		}
		if (direction == 1) {
			if ((int64_t)sector->floorHeight + speed > dest) {
				return SettleAtDest(sector, sector->floorHeight, dest, last, crush);
			}
			sector->floorHeight += speed;
			if (P_ChangeSector(sector, crush)) {
				if (crush) {
					return move_crushed;  // a crushing floor stays up and keeps pressing
				}
				sector->floorHeight = last;
				P_ChangeSector(sector, crush);
				return move_crushed;
			}
		}
		return move_ok;
	}
	if (floorOrCeiling == 1) {
		const fixed16_t last = sector->ceilingHeight;
		if (direction == -1) {
			if ((int64_t)sector->ceilingHeight - speed < dest) {
				return SettleAtDest(sector, sector->ceilingHeight, dest, last, crush);
			}
			sector->ceilingHeight -= speed;
			if (P_ChangeSector(sector, crush)) {
				if (crush) {
					return move_crushed;
				}
				sector->ceilingHeight = last;
				P_ChangeSector(sector, crush);
				return move_crushed;
			}
			return move_ok;
		}
		if (direction == 1) {
			if ((int64_t)sector->ceilingHeight + speed > dest) {
				return SettleAtDest(sector, sector->ceilingHeight, dest, last, crush);
			}
			// rising never squeezes anything: the check only refits what stands in the sector
			sector->ceilingHeight += speed;
			P_ChangeSector(sector, crush);
		}
	}
	return move_ok;
}

// ---- floors

void T_MoveFloor(thinker_s* thinker) {
	floormove_t* floor = (floormove_t*)thinker;
	sector_t* sec = floor->sector;
	const result_e res = T_MovePlane(sec, floor->speed, floor->floorDestHeight, floor->crush, 0, floor->direction);
	if (!(g->levelTime & 7)) {
		S_StartSound(&sec->soundOrg, SFX_STNMOV);
	}
	if (res != move_pastdest) {
		return;
	}
	sec->specialData = nullptr;
	if ((floor->direction == 1 && floor->type == floorDonutRaise) ||
	    (floor->direction == -1 && floor->type == floorLowerAndChange)) {
		sec->special = (int16_t)floor->newSpecial;
		sec->floorPic = floor->texture;
	}
	P_RemoveThinker(&floor->thinker);
	S_StartSound(&sec->soundOrg, SFX_PSTOP);
}

int EV_DoFloor(line_s* line, floor_e type) {
	int started = 0;
	for (int secnum = -1; sector_t* sec = P_NextIdleTaggedSector(line, &secnum);) {
		fixed16_t textureRise = 0;
		// without a two-sided line there is no lower texture to measure, and the sum would overflow
		if (type == floorRaiseByTexture && !ShortestLowerTexture(secnum, &textureRise)) {
			continue;
		}
		started = 1;
		floormove_t* floor = NewFloor(sec);
		floor->type = type;
		floor->speed = FLOORSPEED;
		switch (type) {
			case floorLowerToHighest:
				floor->direction = -1;
				floor->floorDestHeight = P_FindHighestFloorSurrounding(sec);
				break;
			case floorLowerToLowest:
				floor->direction = -1;
				floor->floorDestHeight = P_FindLowestFloorSurrounding(sec);
				break;
			case floorTurboLower:
				floor->direction = -1;
				floor->speed = FLOORSPEED * 4;
				floor->floorDestHeight = P_FindHighestFloorSurrounding(sec);
				if (floor->floorDestHeight != sec->floorHeight) {
					floor->floorDestHeight = FixedAddClamped(floor->floorDestHeight, 8 * FRACUNIT);
				}
				break;
			case floorRaiseCrush:
			case floorRaiseToCeiling:
				floor->crush = type == floorRaiseCrush;
				floor->direction = 1;
				floor->floorDestHeight = P_FindLowestCeilingSurrounding(sec);
				if (floor->floorDestHeight > sec->ceilingHeight) {
					floor->floorDestHeight = sec->ceilingHeight;
				}
				if (type == floorRaiseCrush) {
					floor->floorDestHeight = FixedAddClamped(floor->floorDestHeight, -8 * FRACUNIT);
				}
				break;
			case floorTurboRaiseToNext:
			case floorRaiseToNext:
				floor->direction = 1;
				if (type == floorTurboRaiseToNext) {
					floor->speed = FLOORSPEED * 4;
				}
				floor->floorDestHeight = P_FindNextHighestFloor(sec, sec->floorHeight);
				break;
			case floorRaise24:
				floor->direction = 1;
				floor->floorDestHeight = FixedAddClamped(sec->floorHeight, 24 * FRACUNIT);
				break;
			case floorRaise512:
				floor->direction = 1;
				floor->floorDestHeight = FixedAddClamped(sec->floorHeight, 512 * FRACUNIT);
				break;
			case floorRaise24AndChange:
				floor->direction = 1;
				floor->floorDestHeight = FixedAddClamped(sec->floorHeight, 24 * FRACUNIT);
				sec->floorPic = line->frontSector->floorPic;
				sec->special = line->frontSector->special;
				break;
			case floorRaiseByTexture:
				floor->direction = 1;
				floor->floorDestHeight = FixedAddClamped(sec->floorHeight, textureRise);
				break;
			case floorLowerAndChange:
				floor->direction = -1;
				floor->floorDestHeight = P_FindLowestFloorSurrounding(sec);
				floor->texture = sec->floorPic;
				floor->newSpecial = sec->special;
				for (int i = 0; i < sec->lineCount; i++) {
					if (!twoSided(secnum, i)) {
						continue;
					}
					const sidedef_t* front = getSide(secnum, i, 0);
					sector_t* other =
					    (front != nullptr && front->sector == sec) ? getSector(secnum, i, 1) : getSector(secnum, i, 0);
					if (other != nullptr && other->floorHeight == floor->floorDestHeight) {
						floor->texture = other->floorPic;
						floor->newSpecial = other->special;
						break;
					}
				}
				break;
			case floorDonutRaise:
				// the donut sets its own floors up
				floor->direction = 1;
				floor->floorDestHeight = sec->floorHeight;
				break;
		}
	}
	return started;
}

// ---- stairs

int EV_BuildStairs(line_s* line, stair_e type) {
	const fixed16_t speed = type == stairsTurbo16 ? FLOORSPEED * 4 : FLOORSPEED / 4;
	const fixed16_t stepSize = (type == stairsTurbo16 ? 16 : 8) * FRACUNIT;
	int started = 0;
	for (int tagged = -1; sector_t* sec = P_NextIdleTaggedSector(line, &tagged);) {
		started = 1;
		fixed16_t height = FixedAddClamped(sec->floorHeight, stepSize);
		NewStep(sec, speed, height);
		const int16_t flat = sec->floorPic;
		// each step is the first sector behind a line of the last step with the same flat
		for (bool found = true; found;) {
			found = false;
			for (int i = 0; i < sec->lineCount; i++) {
				const line_s* l = sec->lines[i];
				if (!(l->flags & ML_TWOSIDED) || l->frontSector != sec) {
					continue;
				}
				sector_t* next = l->backSector;
				if (next == nullptr || next->floorPic != flat) {
					continue;
				}
				height = FixedAddClamped(height, stepSize);
				if (next->specialData != nullptr) {
					continue;  // a step already moving keeps its own motion, but the ones after rise higher
				}
				sec = next;
				NewStep(sec, speed, height);
				found = true;
				break;
			}
		}
	}
	return started;
}
