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

void G_LoadGame(const char* name);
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

#endif
