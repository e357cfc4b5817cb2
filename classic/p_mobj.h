#ifndef CLASSIC_P_MOBJ_H
#define CLASSIC_P_MOBJ_H

// Map objects: every actor of a level is one, a thinker that moves under momentum, friction and gravity
// and steps through its rows of the state table.

#include "classic/info.h"
#include "classic/r_defs.h"

struct player_s;

// z for P_SpawnMobj: on the floor or hanging from the ceiling of the sector under the spot.
const int SPAWN_ON_FLOOR = (int)0x80000000;
const int SPAWN_ON_CEILING = 0x7FFFFFFF;

// Map-thing options.
enum { MTF_EASY = 1, MTF_NORMAL = 2, MTF_HARD = 4, MTF_AMBUSH = 8, MTF_NOTSINGLE = 16 };

// Entries of the item-respawn ring.
const int ITEMQUESIZE = 128;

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
	const mobjkind_t* info;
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
// A new object of the kind in its spawn state (its action not run), linked and thinking. z may be
// SPAWN_ON_FLOOR or SPAWN_ON_CEILING.
mobj_t* P_SpawnMobj(fixed16_t x, fixed16_t y, fixed16_t z, mobjtype_t type);
// Queues a placed item for respawning, unlinks the object and marks its thinker removed; the thinker list
// frees it on its next pass, so pointers to it stay readable for the rest of the tic.
void P_RemoveMobj(mobj_t* mobj);

// The think routine: movement, then one tic of the current state.
void P_MobjThinker(thinker_s* thinker);
void P_XYMovement(mobj_t* mo);
void P_ZMovement(mobj_t* mo);
// Stops a missile and enters its death state.
void P_ExplodeMissile(mobj_t* mo);

// Each tic, in alternative deathmatch: an item picked up 30 seconds ago comes back.
void P_RespawnSpecials();
// A corpse comes back to life at its spawn spot, if it fits there.
void P_NightmareRespawn(mobj_t* mobj);

// A player's body at the start; nothing for a player not in the game.
void P_SpawnPlayer(mapthing_t* spot);
// One thing of the map: deathmatch starts (kind 11) and player starts (kinds 1 to 4) are recorded, the rest
// spawn by skill, options and game type. A kind of 0 or below names no start and is ignored.
void P_SpawnMapThing(mapthing_t* spot);

void P_SpawnPuff(fixed16_t x, fixed16_t y, fixed16_t z);
void P_SpawnBlood(fixed16_t x, fixed16_t y, fixed16_t z, int damage);

// A missile just spawned moves half a tic forward, exploding if that is blocked.
void P_CheckMissileSpawn(mobj_t* th);
// A monster's missile from source aimed at dest.
mobj_t* P_SpawnMissile(mobj_t* source, mobj_t* dest, mobjtype_t type);
// A player's missile, aimed up or down at whatever lies ahead.
void P_SpawnPlayerMissile(mobj_t* source, mobjtype_t type);

#endif
