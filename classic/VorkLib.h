#ifndef CLASSIC_VORKLIB_H
#define CLASSIC_VORKLIB_H

// The seam between the engine and the classic game instances. The engine
// starts, runs and stops the classic game only through VorkLib::Interface
// (reached from the engine core as `classicGame`). Every entry point selects
// an instance (SetPlayer, which points `g` at its block), works, and selects
// none (-1) again. Main thread only.

#include <cstdint>

#include "classic/ClassicDefs.h"
#include "classic/Globals.h"
#include "framework/console/KeyInput.h"
#include "kulib/Str.h"
#include "kulib/containers/List.h"
#include "sys/Session.h"
#include "sys/Threading.h"

class kuUserCmdMgr;

class VorkInterface {
public:
	VorkInterface();
	virtual ~VorkInterface() {}

	// Starts numPlayers local instances, or one networked instance. Nothing when not networked and
	// numPlayers < 1.
	void Startup(int numPlayers, bool networked);
	// One engine frame for every instance. False while some instance is still starting.
	bool Frame(int time, kuUserCmdMgr* userCmdMgr);
	void Shutdown();
	// Every instance back to its title loop; the last instance stays selected.
	void QuitCurrentGame();
	// The same without shutting down the network.
	void EndDMGame();
	int CurrentPlayer() const;
	int GetNumPlayers() const { return numPlayers; }
	// Builds the network argument list of an instance: ten 32-character slots.
	void SetMultiplayerPlayers(int instance, int numPlayers, int localNode, const kuList<kuStr>& addresses);

	int numPlayers;
	bool instanceRunning[MAXPLAYERS];  // its start-up has finished
	int lastTicRun;                    // time of the last Frame that ran
};

// One playable classic variant.
struct ExpansionRecord {
	int type;         // 0 one data file, 1 a base data file and an add-on
	int gameMode;     // 2 maps 1 .. 32, 3 four episodes
	int gameMission;  // the row's own index
	const char* title;
	const char* baseWad;
	const char* addonWad;  // null for type 0
	const char* icon;
	const char* const* mapNames;
};

const int NUM_EXPANSIONS = 6;
const int MAX_MP_ARGS = 10;
const int MP_ARG_LENGTH = 32;

namespace VorkLib {

extern Globals* globaldata[MAXPLAYERS];
extern int currentplayer;
extern VorkInterface Interface;
extern int expansionSelected;
extern int idealExpansion;
extern bool expansionDirty;
extern bool Active;
extern bool skipToLoad;
extern char loadGamePath[260];
extern bool skipToNew;
extern int chosenSkill;
extern int chosenEpisode;
extern kuMatchParameters matchParms;
extern kuStr currentMapName;
extern kuStr currentDifficulty;
extern int classicRemap[K_LAST_KEY];
extern mutexHandle_t playerScreenMutexes[MAXPLAYERS];
// The allocation hook most classic code allocates through.
extern void* (*Z_Malloc)(int size, int tag, void* owner);

extern const ExpansionRecord App_Expansion_Data_Local[NUM_EXPANSIONS];
extern const char* const Vork_MapNames[40];
extern const char* const Vork2_MapNames[32];
extern const char* const KRX_MapNames[32];
extern const char* const Kest_MapNames[32];
extern const char* const Zent_MapNames[24];
extern const char* const Solta_MapNames[12];

// n in 0 .. 3 selects that instance (always 0 in network play); anything else selects none.
void SetPlayer(int n);
int GetPlayer();
// With no block a new one is allocated; the block is stored for the current instance, cleared and filled.
void InitGlobals(void* block);
Globals* GetGlobalData(int n);
void InitGame(int argc, char** argv);
void InitControlRemap();
bool Poll();
bool Tic(kuUserCmdMgr* userCmdMgr);
void Wipe();
void RunSound();
void PollNetwork();
void SendNetwork();
// Draws the current instance under its screen lock.
void Frame(int offset, int unused);
void Draw();
// Ends the current instance and frees its blocks.
void Shutdown();

const ExpansionRecord* GetCurrentExpansion();
void SetCurrentExpansion(int row);
void SetIdealExpansion(int row);
void SetCurrentMapName(const kuStr& name);
void SetCurrentDifficulty(const kuStr& name);
const kuStr& GetCurrentMapName();
const kuStr& GetCurrentDifficulty();

// The classic key code of an engine key; keys without an entry pass through.
int RemapControl(int key);
// 1 while the first classic game is the engine's current game, 2 for the second, else 0.
int GetGameSKU();
void ActivateGame();
void HandleEndMatch();
void ExitGame();
void ShowXToContinue(bool show);

uint8_t BuildSourceDest(int destPlayer);
void GetSourceDest(uint8_t sd, int* source, int* dest);
int RemoteNodeToPlayerIndex(int node);
int PlayerIndexToRemoteNode(int player);

angle32_t GetViewAngle();
void SetViewAngle(angle32_t angle);
void SetViewX(fixed16_t x);
void SetViewY(fixed16_t y);
fixed16_t GetViewX();
fixed16_t GetViewY();

}  // namespace VorkLib

extern bool globalNetworking;
extern bool globalPauseTime;
extern bool waitingForWipe;
extern const char* dargv[MAXPLAYERS][7];
extern int mpArgc[MAXPLAYERS];
extern char mpArgV[MAXPLAYERS][MAX_MP_ARGS][MP_ARG_LENGTH];
extern char* mpArgVPtr[MAXPLAYERS][MAX_MP_ARGS];

#endif
