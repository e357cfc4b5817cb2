#ifndef CLASSIC_INFO_H
#define CLASSIC_INFO_H

// The state row and kind row types, and the sizes of their tables.

#include "classic/m_fixed.h"

struct mobj_t;

const int NUMSTATES = 967;
const int NUMMOBJTYPES = 137;

// Standing and the first running frame of the player's body.
const int S_PLAY = 149;
const int S_PLAY_RUN1 = 150;

typedef void (*actionf_t)(void* object, void* extra);

struct statedef_t {
	int sprite;
	int frame;  // 0x8000: full bright
	int tics;   // -1: for ever
	actionf_t action;
	int nextState;
	int misc1, misc2;
};

struct mobjkind_t {
	int editorNumber;
	int spawnState;
	int spawnHealth;
	int seeState;
	int seeSound;
	int reactionTime;
	int attackSound;
	int painState;
	int painChance;
	int painSound;
	int meleeState;
	int missileState;
	int deathState;
	int extremeDeathState;
	int deathSound;
	int speed;
	fixed16_t radius;
	fixed16_t height;
	int mass;
	int damage;
	int activeSound;
	int flags;
	int raiseState;
};

#endif
