#ifndef CLASSIC_G_GAME_H
#define CLASSIC_G_GAME_H

// Game flow: the tic commands of the local player, the per-tic ticker with
// its deferred game actions, level start and end with the next-map rules of
// every variant, the intermission's input record and respawning. Saved
// games are recorded as requests only; demos are in g_demo.cpp.

#include <vector>

#include "classic/ClassicDefs.h"

class kuUserCmdMgr;
struct usercmd_t;
struct mapthing_t;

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

// Special tic commands (buttons with BT_SPECIAL): a pause, or a save with the slot in bits 2 to 4.
// Plain constants: they are or-ed with the button bits of another enumeration.
constexpr int BTS_PAUSE = 1, BTS_SAVEGAME = 2, BTS_SAVEMASK = 0x1C, BTS_SAVESHIFT = 2;

const int BODYQUEUESIZE = 32;
const int NUMSKILLS = 5;

// One player's results for the intermission.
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

// --- tic commands

// Fills cmd for the next tic to build: from the engine's newest user commands when userCmdMgr is given (the
// yaw change spread over ticCount tics), else from the classic input state G_Responder keeps.
void G_BuildTiccmd(ticcmd_t* cmd, kuUserCmdMgr* userCmdMgr, int ticCount);
int DegreesToVorkAngleTurn(float degrees);
// Impulse 15 asks for the previous weapon, 14 for the next; others do nothing.
void G_PerformImpulse(int impulse, ticcmd_t* cmd);
// The run bit of the user command; 0 when no classic instance is selected.
bool IsPlayerRunning(const usercmd_t& cmd);
// The mouse curve on both values: 0 up to 10, then (|v| - 10)^2 x 0.04676 with v's sign.
void G_MouseClamp(int* x, int* y);
// The command's first four bytes as one number.
int G_CmdChecksum(const ticcmd_t* cmd);

// --- game flow

void G_Ticker();
// Non-zero when the event was used.
int G_Responder(event_t* ev);
void G_InitNew(int skill, int episode, int map);
// A new game at the next tic.
void G_DeferedInitNew(int skill, int episode, int map);
void G_DoNewGame();
// Back to a single player on node 0: no net game, net demo, deathmatch or game options.
void G_ClearNetGame();
void G_DoLoadLevel();
void G_DoCompleted();
void G_ExitLevel();
void G_SecretExitLevel();
// The intermission has ended.
void G_WorldDone();
void G_DoWorldDone();
void G_ScreenShot();

void G_PlayerReborn(int player);
void G_InitPlayer(int player);
void G_PlayerFinishLevel(int player);
void G_DoReborn(int player);
bool G_CheckSpot(int player, mapthing_t* spot);
void G_DeathMatchSpawnPlayer(int player);

// The title of a map of the current variant (map - 1 into its table, nine maps an episode in the first
// game); empty outside the table.
const char* G_MapTitle(int episode, int map);
// The variant's map and next-map rules by mission: 0 the first game, 1 to 3 the second game and the two
// like it, 4 and 5 the add-ons.
int G_NextMap(int mission, int gameMode, int episode, int map, bool secret, bool deathmatch);

extern const int pars[5][10];
extern const int cpars[32];
extern const char* const skillNames[NUMSKILLS];

// --- saved games

// Asks for the saved game in the file (under the save or base path) to be loaded between tics.
void G_LoadGame(const char* name);
// Asks for a save into the slot with the description between tics.
void G_SaveGame(int slot, const char* description);
// 1 when the slot's file was written; 0 outside a level, and (reported) when the image found no room or the
// file could not be written, in which case the slot keeps the game it held.
int G_DoSaveGame();
// 1 when the game was loaded; 0 (nothing loaded) when the file is of another version. A missing, short or
// damaged file is the fatal classic error.
int G_DoLoadGame();

// --- demos (g_demo.cpp)

struct player_s;

// One for all instances: set once a recording begins; the version of the demo last read or recorded sits in
// p_user.h (demoversion); the last random index read from a demo and how many mismatches were printed.
extern int demoDebugOn;
extern int testprndindex;
extern int printErrorCount;

// Plays the demo lump of that name at the next tic; a path plays the lump of its file's base name.
void G_DeferedPlayDemo(const char* name);
void G_DoPlayDemo();
void G_TimeDemo(const char* name);
// The next recorded tic into cmd's recorded fields (buttons2 cleared); the end marker, or a record cut off
// by the lump's end, ends playback.
void G_ReadDemoTiccmd(ticcmd_t* cmd);
// Records cmd and reads it back, so the recorded game runs on what playback will see.
void G_WriteDemoTiccmd(ticcmd_t* cmd);
// Turns a weapon cycle (buttons2) into the weapon-number change that selects the same weapon for this player,
// which a demo can hold; a cycle that no number reaches becomes no change. buttons2 is cleared.
void G_DemoWeaponCycle(const player_s* player, ticcmd_t* cmd);
// Ends playback (1 when a demo was playing) and finishes a recording (G_StopRecording).
int G_CheckDemoStatus();
// Prepares a recording into name + ".lmp" under the save path; its header is written when the game begins.
void G_RecordDemo(const char* name);
void G_BeginRecording();
// Writes the end marker and saves the recording; false (reported) when nothing was recorded or the file
// could not be written.
bool G_StopRecording();
// Frees the demo buffer without saving anything (instance shut-down).
void G_ReleaseDemo();

// The events the responder was offered, oldest first (at most the last 1024), and the last saved game asked
// for: views for the start-up tests.
std::vector<event_t>& G_OfferedEvents();
const char* G_RequestedLoad();

#endif
