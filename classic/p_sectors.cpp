// Neighbour-sector searches for the moving sectors and light effects.

#include "classic/Globals.h"
#include "classic/p_movers.h"

sidedef_t* getSide(int, int, int) {
	return nullptr;
}
sector_t* getSector(int, int, int) {
	return nullptr;
}
int twoSided(int, int) {
	return 0;
}
sector_t* getNextSector(line_s*, sector_t*) {
	return nullptr;
}
fixed16_t P_FindLowestFloorSurrounding(sector_t* sec) {
	return sec->floorHeight;
}
fixed16_t P_FindHighestFloorSurrounding(sector_t*) {
	return -500 * FRACUNIT;
}
fixed16_t P_FindLowestCeilingSurrounding(sector_t*) {
	return 0x7fffffff;
}
fixed16_t P_FindHighestCeilingSurrounding(sector_t*) {
	return 0;
}
fixed16_t P_FindNextHighestFloor(sector_t*, int height) {
	return height;
}
int P_FindMinSurroundingLight(sector_t*, int max) {
	return max;
}
int P_FindSectorFromLineTag(line_s*, int) {
	return -1;
}
