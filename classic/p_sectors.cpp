// Neighbour-sector searches for the moving sectors and light effects.

#include "classic/Globals.h"
#include "classic/i_system.h"
#include "classic/p_movers.h"

namespace {

// At most this many neighbour floors are compared when looking for the next higher one.
const int MAX_ADJOINING_SECTORS = 20;

}  // namespace

sidedef_t* getSide(int sectorNum, int lineIndex, int side) {
	const int sideNum = g->sectorArray[sectorNum].lines[lineIndex]->sideNum[side];
	return sideNum < 0 ? nullptr : &g->sideArray[sideNum];
}

sector_t* getSector(int sectorNum, int lineIndex, int side) {
	sidedef_t* s = getSide(sectorNum, lineIndex, side);
	return s == nullptr ? nullptr : s->sector;
}

int twoSided(int sectorNum, int lineIndex) {
	return (g->sectorArray[sectorNum].lines[lineIndex]->flags & ML_TWOSIDED) != 0;
}

sector_t* getNextSector(line_s* line, sector_t* sec) {
	if (!(line->flags & ML_TWOSIDED)) {
		return nullptr;
	}
	// a two-sided line without a back side gives null too; every caller skips it
	return line->frontSector == sec ? line->backSector : line->frontSector;
}

fixed16_t P_FindLowestFloorSurrounding(sector_t* sec) {
	fixed16_t floor = sec->floorHeight;
	for (int i = 0; i < sec->lineCount; i++) {
		const sector_t* other = getNextSector(sec->lines[i], sec);
		if (other != nullptr && other->floorHeight < floor) {
			floor = other->floorHeight;
		}
	}
	return floor;
}

fixed16_t P_FindHighestFloorSurrounding(sector_t* sec) {
	fixed16_t floor = -500 * FRACUNIT;
	for (int i = 0; i < sec->lineCount; i++) {
		const sector_t* other = getNextSector(sec->lines[i], sec);
		if (other != nullptr && other->floorHeight > floor) {
			floor = other->floorHeight;
		}
	}
	return floor;
}

fixed16_t P_FindNextHighestFloor(sector_t* sec, int height) {
	fixed16_t heights[MAX_ADJOINING_SECTORS];
	int count = 0;
	for (int i = 0; i < sec->lineCount; i++) {
		const sector_t* other = getNextSector(sec->lines[i], sec);
		if (other == nullptr || other->floorHeight <= height) {
			continue;
		}
		heights[count++] = other->floorHeight;
		if (count == MAX_ADJOINING_SECTORS) {
			I_PrintfE("Sector with more than 20 adjoining sectors\n");
			break;
		}
	}
	if (count == 0) {
		return height;
	}
	fixed16_t lowest = heights[0];
	for (int i = 1; i < count; i++) {
		if (heights[i] < lowest) {
			lowest = heights[i];
		}
	}
	return lowest;
}

fixed16_t P_FindLowestCeilingSurrounding(sector_t* sec) {
	fixed16_t height = 0x7fffffff;
	for (int i = 0; i < sec->lineCount; i++) {
		const sector_t* other = getNextSector(sec->lines[i], sec);
		if (other != nullptr && other->ceilingHeight < height) {
			height = other->ceilingHeight;
		}
	}
	return height;
}

fixed16_t P_FindHighestCeilingSurrounding(sector_t* sec) {
	fixed16_t height = 0;
	for (int i = 0; i < sec->lineCount; i++) {
		const sector_t* other = getNextSector(sec->lines[i], sec);
		if (other != nullptr && other->ceilingHeight > height) {
			height = other->ceilingHeight;
		}
	}
	return height;
}

int P_FindMinSurroundingLight(sector_t* sector, int max) {
	int min = max;
	for (int i = 0; i < sector->lineCount; i++) {
		const sector_t* other = getNextSector(sector->lines[i], sector);
		if (other != nullptr && other->lightLevel < min) {
			min = other->lightLevel;
		}
	}
	return min;
}

int P_FindSectorFromLineTag(line_s* line, int start) {
	for (int i = start + 1; i < g->sectorCount; i++) {
		if (g->sectorArray[i].tag == line->tag) {
			return i;
		}
	}
	return -1;
}
