#ifndef GAME_GAME_LOCAL_H
#define GAME_GAME_LOCAL_H

// The game's one object, reached by all game code through `gameLocal`: for now
// its clocks, state and frame number, its printing and errors, and the entity
// slots with their spawn counts.

#include "kulib/Lib.h"

class kuEntity;

const int MAX_CLIENTS = 8;
const int GENTITYNUM_BITS = 12;
const int MAX_GENTITIES = 1 << GENTITYNUM_BITS;
const int ENTITYNUM_NONE = MAX_GENTITIES - 1;
const int ENTITYNUM_WORLD = MAX_GENTITIES - 2;

enum gameLocalState_t {
	GAMESTATE_UNINITIALIZED,  // not initialised
	GAMESTATE_NOMAP,          // no map loaded
	GAMESTATE_STARTUP,        // a map is being initialised, restarted or restored
	GAMESTATE_ACTIVE,         // a map runs
	GAMESTATE_SHUTDOWN        // a map is being shut down
};

// One clock: its time, previous time and real client time, in ms.
struct timeState_t {
	int time;
	int previousTime;
	int realClientTime;

	void Set(int t, int pt, int rct) {
		time = t;
		previousTime = pt;
		realClientTime = rct;
	}
};

class kuGameLocal {
public:
	kuEntity* entities[MAX_GENTITIES];  // by entity number
	int spawnIds[MAX_GENTITIES];        // spawn count of each slot's occupant, -1 when free

	int frameNumber;
	// The selected clock's times.
	int time;
	int previousTime;
	int realClientTime;

	timeState_t fastTimeGroup;  // group 1, real time
	timeState_t slowTimeGroup;  // group 0, slowed by slow motion
	int selectedTimeGroup;

	gameLocalState_t gameState;

	kuGameLocal();

	void Clear();

	// At most 1024 characters each. Warnings and errors go through the running
	// script thread when there is one, so that they report the script position.
	void Printf(const char* fmt, ...) const KU_PRINTF(2, 3);
	void DPrintf(const char* fmt, ...) const KU_PRINTF(2, 3);
	void Warning(const char* fmt, ...) const KU_PRINTF(2, 3);
	void DWarning(const char* fmt, ...) const KU_PRINTF(2, 3);
	[[noreturn]] void Error(const char* fmt, ...) const KU_PRINTF(2, 3);

	// Makes a clock current: 0 the slowed one, any other the real-time one.
	void SelectTimeGroup(int timeGroup);
	gameLocalState_t GameState() const { return gameState; }

	// Entity number | (the slot's spawn count << 12); 0 for null.
	int GetSpawnId(const kuEntity* ent) const;
	// The entity a spawn identifier names, or null once its slot has been reused or emptied.
	kuEntity* EntityForSpawnId(int spawnId) const;
};

extern kuGameLocal gameLocal;

// Selects an entity's clock for the length of a call; nothing in multiplayer.
class SetTimeState {
public:
	explicit SetTimeState(int timeGroup);
	~SetTimeState();
	SetTimeState(const SetTimeState&) = delete;
	SetTimeState& operator=(const SetTimeState&) = delete;

private:
	bool activated;
	bool previousFast;
};

#endif
