#ifndef CLASSIC_P_MOVERS_H
#define CLASSIC_P_MOVERS_H

// Moving sectors (doors, lifts, floors, stairs, ceilings and crushers), sector light effects and the
// neighbour-sector searches both use. Every mover and light is a thinker allocated with ZTAG_LEVEL; a mover
// sets its sector's specialData while it runs, a light never does.
//
// Save games store these records as they lie in memory, so the field order and widths below are a file
// format: the static_asserts pin them. Speeds are fixed16_t map units per tic, waits are tics.

#include <cstddef>

#include "classic/m_fixed.h"
#include "classic/p_tick.h"
#include "classic/r_defs.h"

struct mobj_t;

// --- neighbour searches

// The side (0 front, 1 back) of the sector's line at lineIndex, and that side's sector.
sidedef_t* getSide(int sectorNum, int lineIndex, int side);
sector_t* getSector(int sectorNum, int lineIndex, int side);
// 1 when the sector's line at lineIndex has the two-sided flag.
int twoSided(int sectorNum, int lineIndex);
// The sector on the other side of a two-sided line from sec; null for a one-sided line.
sector_t* getNextSector(line_s* line, sector_t* sec);
// Each walks the sector's two-sided lines in order and looks at the sectors on their other side.
fixed16_t P_FindLowestFloorSurrounding(sector_t* sec);     // starts at the sector's own floor
fixed16_t P_FindHighestFloorSurrounding(sector_t* sec);    // starts at -500.0
fixed16_t P_FindLowestCeilingSurrounding(sector_t* sec);   // starts at 0x7fffffff
fixed16_t P_FindHighestCeilingSurrounding(sector_t* sec);  // starts at 0
// The smallest neighbour floor strictly above height (at most 20 neighbours looked at), or height itself.
fixed16_t P_FindNextHighestFloor(sector_t* sec, int height);
// The lowest neighbour light level below max, or max.
int P_FindMinSurroundingLight(sector_t* sector, int max);
// The first sector number after start whose tag is the line's, or -1. Start at -1, pass the last result on.
int P_FindSectorFromLineTag(line_s* line, int start);
// The next sector after *secnum (start at -1) whose tag is the line's and that has no mover, or nullptr;
// *secnum is set to its number.
sector_t* P_NextIdleTaggedSector(line_s* line, int* secnum);

// --- the plane step

enum result_e { move_ok = 0, move_crushed = 1, move_pastdest = 2 };

// One step of the floor (floorOrCeiling 0) or ceiling (1) of sector by speed towards dest; direction 1 up, -1
// down. Things that no longer fit are crushed when crush is set.
result_e T_MovePlane(sector_t* sector, fixed16_t speed, fixed16_t dest, int crush, int floorOrCeiling, int direction);

// --- doors

enum vldoor_e {
	doorRaise = 0,
	doorCloseWaitOpen = 1,
	doorClose = 2,
	doorOpen = 3,
	doorRaiseIn5Min = 4,
	doorBlazeRaise = 5,
	doorBlazeOpen = 6,
	doorBlazeClose = 7
};

const fixed16_t VDOORSPEED = 2 * FRACUNIT;
const int VDOORWAIT = 150;

struct vldoor_t {
	thinker_s thinker;
	int type;  // vldoor_e
	sector_t* sector;
	fixed16_t topHeight;
	fixed16_t speed;
	int direction;  // 1 up, 0 waiting at the top, -1 down, 2 initial wait
	int topWait;
	int topCountdown;
};
static_assert(sizeof(vldoor_t) == 64 && offsetof(vldoor_t, sector) == 32 && offsetof(vldoor_t, topCountdown) == 56,
              "door records are stored in save games as they lie");

// Doors on the sectors tagged like the line; 1 when one was started.
int EV_DoDoor(line_s* line, vldoor_e type);
// As EV_DoDoor when the thing is a player holding the line's key; else a message and 0.
int EV_DoLockedDoor(line_s* line, vldoor_e type, mobj_t* thing);
// A manual door on the sector behind the line.
void EV_VerticalDoor(line_s* line, mobj_t* thing);
void T_VerticalDoor(thinker_s* thinker);
// Level start: sector special 10 closes in 30 s, special 14 opens in 5 min.
void P_SpawnDoorCloseIn30(sector_t* sec);
void P_SpawnDoorRaiseIn5Mins(sector_t* sec, int sectorNum);

// --- floors and stairs

enum floor_e {
	floorLowerToHighest = 0,
	floorLowerToLowest = 1,
	floorTurboLower = 2,
	floorRaiseToCeiling = 3,
	floorRaiseToNext = 4,
	floorRaiseByTexture = 5,
	floorLowerAndChange = 6,
	floorRaise24 = 7,
	floorRaise24AndChange = 8,
	floorRaiseCrush = 9,
	floorTurboRaiseToNext = 10,
	floorDonutRaise = 11,
	floorRaise512 = 12
};

enum stair_e { stairsBuild8 = 0, stairsTurbo16 = 1 };

const fixed16_t FLOORSPEED = FRACUNIT;

struct floormove_t {
	thinker_s thinker;
	int type;  // floor_e
	int crush;
	sector_t* sector;
	int direction;  // 1 up, -1 down
	int newSpecial;
	int16_t texture;  // the new floor flat
	fixed16_t floorDestHeight;
	fixed16_t speed;
};
static_assert(sizeof(floormove_t) == 64 && offsetof(floormove_t, sector) == 32 &&
                  offsetof(floormove_t, texture) == 48 && offsetof(floormove_t, speed) == 56,
              "floor records are stored in save games as they lie");

int EV_DoFloor(line_s* line, floor_e type);
int EV_BuildStairs(line_s* line, stair_e type);
void T_MoveFloor(thinker_s* thinker);

// --- ceilings and crushers

enum ceiling_e {
	ceilingLowerToFloor = 0,
	ceilingRaiseToHighest = 1,
	ceilingLowerToFloor8 = 2,
	ceilingCrushAndRaise = 3,
	ceilingFastCrushAndRaise = 4,
	ceilingSilentCrushAndRaise = 5
};

const fixed16_t CEILSPEED = FRACUNIT;
// Listed ceilings can be stopped and restarted by tag.
const int MAXCEILINGS = 30;

struct ceiling_t {
	thinker_s thinker;
	int type;  // ceiling_e
	sector_t* sector;
	fixed16_t bottomHeight;
	fixed16_t topHeight;
	fixed16_t speed;
	int crush;
	int direction;  // 1 up, 0 in stasis, -1 down
	int tag;
	int oldDirection;
};
static_assert(sizeof(ceiling_t) == 72 && offsetof(ceiling_t, sector) == 32 && offsetof(ceiling_t, oldDirection) == 64,
              "ceiling records are stored in save games as they lie");

int EV_DoCeiling(line_s* line, ceiling_e type);
void T_MoveCeiling(thinker_s* thinker);
// Stops the moving listed ceilings tagged like the line; 1 when one was stopped.
int EV_CeilingCrushStop(line_s* line);
// Lists the ceiling in the first free entry; a full list leaves it out.
void P_AddActiveCeiling(ceiling_t* ceiling);
// Ends the ceiling: sector freed, thinker removed, entry cleared.
void P_RemoveActiveCeiling(ceiling_t* ceiling);
// Restarts the stopped listed ceilings tagged like the line.
void P_ActivateInStasisCeiling(line_s* line);

// --- lifts

enum plat_e { plat_up = 0, plat_down = 1, plat_waiting = 2, plat_in_stasis = 3 };

enum plattype_e {
	platPerpetual = 0,
	platDownWaitUp = 1,
	platRaiseAndChange = 2,
	platRaiseToNextAndChange = 3,
	platBlazeDownWaitUp = 4
};

const fixed16_t PLATSPEED = FRACUNIT;
const int PLATWAIT = 3;  // seconds
// More active lifts than this is a fatal error.
const int MAXPLATS = 30;

struct plat_t {
	thinker_s thinker;
	sector_t* sector;
	fixed16_t speed;
	fixed16_t low;
	fixed16_t high;
	int wait;
	int count;
	int status;  // plat_e
	int oldStatus;
	int crush;
	int tag;
	int type;  // plattype_e
};
static_assert(sizeof(plat_t) == 72 && offsetof(plat_t, sector) == 24 && offsetof(plat_t, type) == 68,
              "lift records are stored in save games as they lie");

// amount: whole map units for platRaiseAndChange.
int EV_DoPlat(line_s* line, plattype_e type, int amount);
void T_PlatRaise(thinker_s* thinker);
// Puts the listed lifts tagged like the line in stasis.
void EV_StopPlat(line_s* line);
// Lists the lift; a full list is a fatal error.
void P_AddActivePlat(plat_t* plat);
// Ends the lift: sector freed, thinker removed, entry cleared; an unlisted lift is a fatal error.
void P_RemoveActivePlat(plat_t* plat);
// Restarts the listed lifts with the tag that are in stasis.
void P_ActivateInStasis(int tag);

// --- light effects

const int GLOWSPEED = 8;
const int STROBEBRIGHT = 5;
const int FASTDARK = 15;
const int SLOWDARK = 35;

struct fireflicker_t {
	thinker_s thinker;
	sector_t* sector;
	int count;
	int maxLight;
	int minLight;
};
static_assert(sizeof(fireflicker_t) == 48 && offsetof(fireflicker_t, sector) == 24,
              "light records are stored in save games as they lie");

struct lightflash_t {
	thinker_s thinker;
	sector_t* sector;
	int count;
	int maxLight;
	int minLight;
	int maxTime;  // mask of bright spells
	int minTime;  // mask of dark spells
};
static_assert(sizeof(lightflash_t) == 56 && offsetof(lightflash_t, minTime) == 48,
              "light records are stored in save games as they lie");

struct strobe_t {
	thinker_s thinker;
	sector_t* sector;
	int count;
	int minLight;  // min before max, unlike the others
	int maxLight;
	int darkTime;
	int brightTime;
};
static_assert(sizeof(strobe_t) == 56 && offsetof(strobe_t, minLight) == 36 && offsetof(strobe_t, brightTime) == 48,
              "light records are stored in save games as they lie");

struct glow_t {
	thinker_s thinker;
	sector_t* sector;
	int minLight;
	int maxLight;
	int direction;  // -1 dimming, 1 brightening
};
static_assert(sizeof(glow_t) == 48 && offsetof(glow_t, direction) == 40,
              "light records are stored in save games as they lie");

void P_SpawnFireFlicker(sector_t* sector);
void P_SpawnLightFlash(sector_t* sector);
void P_SpawnGlowingLight(sector_t* sector);
// darkTime FASTDARK or SLOWDARK; inSync: all such strobes change on the first tic, together.
void P_SpawnStrobeFlash(sector_t* sector, int darkTime, int inSync);
void T_FireFlicker(thinker_s* thinker);
void T_LightFlash(thinker_s* thinker);
void T_StrobeFlash(thinker_s* thinker);
void T_Glow(thinker_s* thinker);
// Line actions on the sectors tagged like the line.
void EV_StartLightStrobing(line_s* line);
void EV_TurnTagLightsOff(line_s* line);
// level 0: the brightest neighbour of the first tagged sector.
void EV_LightTurnOn(line_s* line, int bright);

#endif
