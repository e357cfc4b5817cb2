#ifndef CLASSIC_P_MOBJ_H
#define CLASSIC_P_MOBJ_H

// Map objects. Least form until they land: the object record and its flags; map things record the
// player and deathmatch starts.

#include "classic/r_defs.h"

struct statedef_t;
struct mobjkind_t;
struct player_s;
enum mobjtype_t : int;

// Map-object flags.
enum {
	MOF_TOUCHITEM = 0x1,
	MOF_SOLID = 0x2,
	MOF_SHOOTABLE = 0x4,
	MOF_NOSECTORLINK = 0x8,
	MOF_NOBLOCKLINK = 0x10,
	MOF_SIGHTONLY = 0x20,
	MOF_HITBACK = 0x40,
	MOF_STEPFIRST = 0x80,
	MOF_CEILINGSPAWN = 0x100,
	MOF_NOGRAVITY = 0x200,
	MOF_DROPOFF = 0x400,
	MOF_PICKSUP = 0x800,
	MOF_NOCLIP = 0x1000,
	MOF_FLOAT = 0x4000,
	MOF_TELEPORT = 0x8000,
	MOF_MISSILE = 0x10000,
	MOF_DROPPED = 0x20000,
	MOF_SHADOW = 0x40000,
	MOF_NOBLOOD = 0x80000,
	MOF_CORPSE = 0x100000,
	MOF_FLOATMOVE = 0x200000,
	MOF_KILLCOUNTED = 0x400000,
	MOF_ITEMCOUNTED = 0x800000,
	MOF_CHARGING = 0x1000000,
	MOF_NODEATHMATCH = 0x2000000,
	MOF_TRANSLATION = 0xC000000,
};
const int MOF_TRANSSHIFT = 26;

struct mobj_t {
	thinker_s thinker;
	fixed16_t x, y, z;  // z is the bottom
	mobj_t* sectorNext;
	mobj_t* sectorPrev;
	angle32_t angle;
	int sprite;
	int frame;  // 0x8000: full bright
	mobj_t* blockNext;
	mobj_t* blockPrev;
	subsec_t* subsector;
	fixed16_t floorZ, ceilingZ;
	fixed16_t radius, height;
	fixed16_t momX, momY, momZ;
	int visitStamp;
	mobjtype_t type;
	mobjkind_t* info;
	int tics;  // -1: for ever
	statedef_t* state;
	int flags;
	int health;
	int moveDir;
	int moveCount;
	mobj_t* target;
	int reactionTime;
	int targetLock;
	player_s* player;
	int lookStart;
	mapthing_t spawnSpot;
	mobj_t* seekTarget;
};

// Enters the state and any zero-tic states after it, running their actions; 0 when the chain reached
// state 0 and removed the object.
int P_SetMobjState(mobj_t* mobj, int state);
// Unlinks the object and marks its thinker removed; the thinker list frees it on its next pass.
void P_RemoveMobj(mobj_t* mobj);

// Each tic: items waiting in the respawn queue.
void P_RespawnSpecials();

// Records player starts (kinds 1 to 4) and deathmatch starts (kind 11); a kind of 0 or below names no
// start and is ignored.
void P_SpawnMapThing(mapthing_t* spot);

// Least forms until map objects land: a player spawning at a start is reborn when waiting for it (the body
// comes with the object tables); spawning a thing of a kind makes nothing and returns null.
void P_SpawnPlayer(mapthing_t* spot);
mobj_t* P_SpawnMobj(fixed16_t x, fixed16_t y, fixed16_t z, int type);

#endif
