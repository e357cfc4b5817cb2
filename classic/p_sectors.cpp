// Neighbour-sector searches for the moving sectors and light effects.

#include "classic/Globals.h"
#include "classic/i_system.h"
#include "classic/p_movers.h"

namespace {

// At most this many neighbour floors are compared when looking for the next higher one.
const int MAX_ADJOINING_SECTORS = 20;

// The lowest (or highest) of start and the neighbouring sectors' values of field.
template <typename Value, typename Field>
Value NeighbourExtreme(sector_t* sec, Value start, Field sector_t::*field, bool lowest) {
	// The start value wins unless a neighbour strictly beats it, so a sector without two-sided
	// lines gets start back unchanged.
	Value best = start;
	for (int i = 0; i < sec->lineCount; i++) {
		const sector_t* other = getNextSector(sec->lines[i], sec);
		if (other != nullptr && (lowest ? other->*field < best : other->*field > best)) {
			best = other->*field;
		}
	}
	return best;
}

}  // namespace

sidedef_t* getSide(int sectorNum, int lineIndex, int side) {
	const int sideNum = g->sectorArray[sectorNum].lines[lineIndex]->sideNum[side];
	return sideNum < 0 ? nullptr : &g->sideArray[sideNum];
}

sector_t* getSector(int sectorNum, int lineIndex, int side) {
	sidedef_t* s = getSide(sectorNum, lineIndex, side);
	return s == nullptr ? nullptr : s->sector;
}

// Tests the line's flag and not whether a back side exists, so getSector for side 1 can still be
// null after a true answer.
int twoSided(int sectorNum, int lineIndex) {
	return (g->sectorArray[sectorNum].lines[lineIndex]->flags & ML_TWOSIDED) != 0;
}

// A line with sec on both sides returns sec itself, so a sector can turn up among its own
// neighbours.
sector_t* getNextSector(line_s* line, sector_t* sec) {
	if (!(line->flags & ML_TWOSIDED)) {
		return nullptr;
	}
	// a two-sided line without a back side gives null too; every caller skips it
	return line->frontSector == sec ? line->backSector : line->frontSector;
}

fixed16_t P_FindLowestFloorSurrounding(sector_t* sec) {
	return NeighbourExtreme(sec, sec->floorHeight, &sector_t::floorHeight, true);
}

fixed16_t P_FindHighestFloorSurrounding(sector_t* sec) {
	// The sector's own floor takes no part here, unlike in the lowest-floor search; -500 units is
	// the answer when no neighbour lies above it.
	return NeighbourExtreme<fixed16_t>(sec, -500 * FRACUNIT, &sector_t::floorHeight, false);
}

// Only floors strictly above height are gathered, so getting height back means nothing higher
// adjoins. With height 0 and neighbours at -8, 24 and 16 the result is 16.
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

// With no neighbour the result is the largest fixed-point value, not a height found in the map.
fixed16_t P_FindLowestCeilingSurrounding(sector_t* sec) {
	return NeighbourExtreme<fixed16_t>(sec, 0x7fffffff, &sector_t::ceilingHeight, true);
}

fixed16_t P_FindHighestCeilingSurrounding(sector_t* sec) {
	return NeighbourExtreme<fixed16_t>(sec, 0, &sector_t::ceilingHeight, false);
}

int P_FindMinSurroundingLight(sector_t* sector, int max) {
	return NeighbourExtreme(sector, max, &sector_t::lightLevel, true);
}

// The search begins after start: pass -1 for the first sector, then the last result for the next
// one.
int P_FindSectorFromLineTag(line_s* line, int start) {
	for (int i = start + 1; i < g->sectorCount; i++) {
		if (g->sectorArray[i].tag == line->tag) {
			return i;
		}
	}
	return -1;
}

// *secnum is both the cursor and the result. Callers set it to -1 first and pass it back
// untouched, which skips sectors whose specialData shows a running mover. With tagged sectors 3, 7
// and 9 and a mover in 7, successive calls give 3, 9, then null with *secnum at -1 again, so a
// further call would start over.
sector_t* P_NextIdleTaggedSector(line_s* line, int* secnum) {
	while ((*secnum = P_FindSectorFromLineTag(line, *secnum)) >= 0) {
		sector_t* sec = &g->sectorArray[*secnum];
		if (sec->specialData == nullptr) {
			return sec;
		}
	}
	return nullptr;
}
