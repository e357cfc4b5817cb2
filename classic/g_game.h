#ifndef CLASSIC_G_GAME_H
#define CLASSIC_G_GAME_H

// Game flow. Least form until the game flow lands: requests are recorded in
// the instance's fields and not carried out; the responder keeps what it was
// offered.

#include <vector>

#include "classic/ClassicDefs.h"

enum gameaction_t {
	ga_nothing = 0,
	ga_loadlevel = 1,
	ga_newgame = 2,
	ga_loadgame = 3,
	ga_savegame = 4,
	ga_playdemo = 5,
	ga_completed = 6,
	ga_victory = 7,
	ga_worlddone = 8,
	ga_screenshot = 9
};

// One player's results of a finished level, for the intermission.
struct wbplayerstruct_t {
	int32_t inGame;
	int32_t kills;
	int32_t items;
	int32_t secrets;
	int32_t time;  // tics
	int32_t frags[MAXPLAYERS];
	int32_t score;  // not filled
};

// The intermission's input.
struct wbstartstruct_t {
	int32_t episode;  // 0-based
	int32_t didSecret;
	int32_t lastMap;  // 0-based
	int32_t nextMap;  // 0-based
	int32_t maxKills;
	int32_t maxItems;
	int32_t maxSecrets;
	int32_t maxFrags;  // always 0
	int32_t parTime;   // tics
	int32_t playerNum;
	wbplayerstruct_t playerStats[MAXPLAYERS];
};

void G_LoadGame(const char* name);
// Asks for a save into the slot with the description. Least form: the action is set.
void G_SaveGame(int slot, const char* description);
void G_DeferedInitNew(int skill, int episode, int map);
void G_InitNew(int skill, int episode, int map);
void G_RecordDemo(const char* name);
void G_DeferedPlayDemo(const char* name);
void G_TimeDemo(const char* name);
// Ends a demo being played or recorded.
void G_CheckDemoStatus();
// One tic of the game: the title page's count on the demo screen.
void G_Ticker();
// 1 when the game used the event.
int G_Responder(event_t* ev);
// The events the least form was offered, oldest first, and the last saved game asked for.
std::vector<event_t>& G_OfferedEvents();
const char* G_RequestedLoad();
// A player about to be spawned again gets a fresh record, keeping the frags and level counts. Least form:
// nothing changes.
void G_PlayerReborn(int player);
// The intermission has ended: the next level (or the finale) follows. Least form: the action is set.
void G_WorldDone();

#endif
