// The classic instances, the engine's interface object and the values the
// engine and the classic menus exchange.

#include "classic/VorkLib.h"

#include <cstdio>
#include <cstring>

#include "classic/d_net.h"
#include "classic/d_vork.h"
#include "classic/g_game.h"
#include "classic/i_sound.h"
#include "classic/i_system.h"
#include "classic/i_video.h"
#include "classic/m_menu.h"
#include "classic/r_view.h"
#include "classic/tables.h"
#include "classic/w_wad.h"
#include "framework/ClassicGame.h"
#include "framework/GameSwitch.h"
#include "framework/console/CVarSystem.h"
#include "kulib/Heap.h"

// Keeps one Globals block per classic instance and points g at the selected one, which nearly all
// functions here work on. SetPlayer makes the selection, InitGlobals creates and clears the block,
// InitGame starts the game in it, and Shutdown releases it and leaves g null. Functions that use g
// without a test, such as InitGame, Frame and SetViewAngle, need an existing instance selected
// first. The rest holds values shared by all instances: the chosen variant, pending start
// requests, the key table and the maps between network nodes and players.
Globals* g = nullptr;

bool globalNetworking = false;
bool globalPauseTime = false;
bool waitingForWipe = false;

// One row per local instance; the third entry is that instance's own node number. Startup passes a
// count that cuts the row after the addresses it needs.
const char* dargv[MAXPLAYERS][7] = {
    {"vorklauncher", "-net", "0", "127.0.0.1", "127.0.0.1", "127.0.0.1", "127.0.0.1"},
    {"vorklauncher", "-net", "1", "127.0.0.1", "127.0.0.1", "127.0.0.1", "127.0.0.1"},
    {"vorklauncher", "-net", "2", "127.0.0.1", "127.0.0.1", "127.0.0.1", "127.0.0.1"},
    {"vorklauncher", "-net", "3", "127.0.0.1", "127.0.0.1", "127.0.0.1", "127.0.0.1"},
};
int mpArgc[MAXPLAYERS];
char mpArgV[MAXPLAYERS][MAX_MP_ARGS][MP_ARG_LENGTH];
// Points into mpArgV. InitGame keeps the argv pointer instead of copying the strings, so both
// arrays have to outlive the instance.
char* mpArgVPtr[MAXPLAYERS][MAX_MP_ARGS];

namespace {

kuCVar s_volume_sound("s_volume_sound", "8", CVAR_INTEGER | CVAR_ARCHIVE, "sound volume", 0, 15);
kuCVar s_volume_midi("s_volume_midi", "8", CVAR_INTEGER | CVAR_ARCHIVE, "music volume", 0, 15);
kuCVar m_show_messages("m_show_messages", "1", CVAR_INTEGER | CVAR_ARCHIVE, "show messages", 0, 1);
kuCVar m_inDemoMode("m_inDemoMode", "1", CVAR_INTEGER, "in demo mode", 0, 1);

// Node -> player and player -> node of network play, by console player.
const int nodeMap[MAXPLAYERS][MAXPLAYERS] = {{0, 1, 2, 3}, {1, 0, 2, 3}, {2, 0, 1, 3}, {3, 0, 1, 2}};
// Each row undoes the same row of nodeMap. In row 2, node 1 is player 0 in nodeMap, and player 0
// is node 1 here. A change to one table needs the matching change in the other.
const int indexMap[MAXPLAYERS][MAXPLAYERS] = {{0, 1, 2, 3}, {1, 0, 2, 3}, {1, 2, 0, 3}, {1, 2, 3, 0}};

// Whether the block of an instance was allocated here (and so is freed here).
bool ownsGlobals[MAXPLAYERS];

// The screen locks exist from program start.
struct screenMutexes_t {
	screenMutexes_t() {
		// Taken by reference so that the lock in the array itself is created, not a copy.
		for (mutexHandle_t& m : VorkLib::playerScreenMutexes) {
			Sys_MutexCreate(m);
		}
	}
} screenMutexes;

// The console player of the selected instance picks the row of the node maps.
int ConsolePlayerRow() {
	// The mask keeps the row within 0 to 3. Without an instance row 0 is used, which maps every
	// number to itself.
	return g ? g->consolePlayer & 3 : 0;
}

}  // namespace

namespace VorkLib {

Globals* globaldata[MAXPLAYERS];
int currentplayer = -1;
VorkInterface Interface;
int expansionSelected = 0;
int idealExpansion = 0;
bool expansionDirty = false;
bool Active = false;
bool skipToLoad = false;
char loadGamePath[260];
bool skipToNew = false;
int chosenSkill = 0;
int chosenEpisode = 0;
kuMatchParameters matchParms;
kuStr currentMapName;
kuStr currentDifficulty;
int classicRemap[K_LAST_KEY];
mutexHandle_t playerScreenMutexes[MAXPLAYERS];
void* (*Z_Malloc)(int size, int tag, void* owner) = nullptr;

// expansionSelected is an index into this table, and the third field repeats that index, so rows
// cannot be reordered without renumbering. The two add-on rows load the same base file as row 1.
const ExpansionRecord App_Expansion_Data_Local[NUM_EXPANSIONS] = {
    {0, 3, 0, "VORK", "wads/VORK.WAD", nullptr, "base/textures/VORKICON.PNG", Vork_MapNames},
    {0, 2, 1, "VORK 2", "wads/VORK2.WAD", nullptr, "base/textures/VORK2ICON.PNG", Vork2_MapNames},
    {0, 2, 2, "FINAL VORK: KRX MALVERSE", "wads/KRX.WAD", nullptr, "base/textures/KRXICON.PNG", KRX_MapNames},
    {0, 2, 3, "FINAL VORK: KESTRAVA EXPERIMENT", "wads/KESTRAVA.WAD", nullptr, "base/textures/KESTICON.PNG",
     Kest_MapNames},
    {1, 2, 4, "VORK 2: ZENTARIS", "wads/VORK2.WAD", "wads/ZENTARIS.WAD", "base/textures/ZENTICON.PNG", Zent_MapNames},
    {1, 2, 5, "VORK 2: TORVANE", "wads/VORK2.WAD", "wads/SOLTA.WAD", "base/textures/SOLTAICON.PNG", Solta_MapNames},
};

// In network play SetPlayer(2) stores 0 in currentplayer and selects block 0. An index out of
// range is stored as given, with g null, which is why other functions check currentplayer again. A
// valid index can also leave g null if that instance has no block.
void SetPlayer(int n) {
	currentplayer = n;
	if (n >= 0 && n < MAXPLAYERS) {
		if (globalNetworking) {
			currentplayer = 0;
			n = 0;
		}
		g = globaldata[n];
	} else {
		g = nullptr;
	}
}

int GetPlayer() {
	return currentplayer;
}

// A block passed in must hold at least sizeof(Globals) bytes, and its contents are lost. A pointer
// already stored for the instance is overwritten without being freed, so Shutdown has to come
// before a second call.
void InitGlobals(void* block) {
	if (currentplayer < 0 || currentplayer >= MAXPLAYERS) {
		kuLib::Warning("VorkLib::InitGlobals: no instance selected");
		return;
	}
	const bool allocated = block == nullptr;
	if (allocated) {
		block = Mem_Alloc16(sizeof(Globals), TAG_KULIB);
		if (!block) {
			I_Error("VorkLib::InitGlobals: out of memory");
		}
	}
	// Remembered so that Shutdown frees only blocks allocated here and merely forgets one supplied
	// by the caller.
	ownsGlobals[currentplayer] = allocated;
	globaldata[currentplayer] = (Globals*)block;
	// Clearing comes before g->InitGlobals, which would otherwise have its values wiped.
	memset(block, 0, sizeof(Globals));
	g = (Globals*)block;
	g->InitGlobals();
}

Globals* GetGlobalData(int n) {
	return n >= 0 && n < MAXPLAYERS ? globaldata[n] : nullptr;
}

// Zero means "no entry" to RemapControl, so the table is cleared before the few joystick keys are
// filled in. The table is shared, and each InitGame writes the same values again.
void InitControlRemap() {
	memset(classicRemap, 0, sizeof(classicRemap));
	classicRemap[K_JOY1] = K_ENTER;
	classicRemap[K_JOY2] = K_EQUALS;
	classicRemap[K_JOY3] = K_TAB;
	classicRemap[K_JOY4] = K_MINUS;
	classicRemap[K_JOY9] = K_ESCAPE;
	classicRemap[K_JOY_STICK1_UP] = classicRemap[K_JOY_DPAD_UP] = K_UPARROW;
	classicRemap[K_JOY_STICK1_DOWN] = classicRemap[K_JOY_DPAD_DOWN] = K_DOWNARROW;
	classicRemap[K_JOY_STICK1_LEFT] = classicRemap[K_JOY_DPAD_LEFT] = K_LEFTARROW;
	classicRemap[K_JOY_STICK1_RIGHT] = classicRemap[K_JOY_DPAD_RIGHT] = K_RIGHTARROW;
}

void InitGame(int argc, char** argv) {
	g->argCount = argc;
	g->argValues = argv;
	InitControlRemap();
	D_VorkMain();
}

bool Poll() {
	return D_VorkMainPoll();
}

bool Tic(kuUserCmdMgr* userCmdMgr) {
	return TryRunTics(userCmdMgr);
}

void Wipe() {
	D_Wipe();
}

void RunSound() {
	I_ProcessSoundEvents();
}

void PollNetwork() {}

void SendNetwork() {}

namespace {

// Holds an instance's screen lock for a scope, also when an error unwinds through it.
class screenLock_t {
public:
	// An index outside the range gives a null mutex, and then both constructor and destructor do
	// nothing.
	explicit screenLock_t(int instance)
	    : mutex(instance >= 0 && instance < MAXPLAYERS ? &playerScreenMutexes[instance] : nullptr) {
		if (mutex) {
			Sys_MutexLock(*mutex, true);
		}
	}
	~screenLock_t() {
		if (mutex) {
			Sys_MutexUnlock(*mutex);
		}
	}
	// Copying is forbidden because a second owner would unlock the same mutex twice.
	screenLock_t(const screenLock_t&) = delete;
	screenLock_t& operator=(const screenLock_t&) = delete;

private:
	mutexHandle_t* mutex;
};

}  // namespace

// The offset is stored first because SetViewAngle multiplies by it. The lock lasts until
// D_RunFrame has returned.
void Frame(int offset, int unused) {
	g->viewOffsetLength = offset;
	screenLock_t lock(currentplayer);
	D_RunFrame(true);
}

void Draw() {
	R_RenderPlayerView(&g->players[g->displayPlayer]);
}

// The subsystems close while g and the zone still exist. The zone goes next, because its pointer
// lies inside the block freed last. Ending with g null turns a repeated call into a no-op.
void Shutdown() {
	if (!g) {
		return;
	}
	G_ReleaseDemo();
	I_ShutdownSound();
	I_ShutdownGraphics();
	W_Shutdown();
	free(g->mainZone);  // the zone came from the system heap; nothing inside it is freed block by block
	g->mainZone = nullptr;
	const int n = currentplayer;
	// The block is released only if it is the one stored for the current index, so a g set in some
	// other way is left alone.
	if (n >= 0 && n < MAXPLAYERS && globaldata[n] == g) {
		if (ownsGlobals[n]) {
			Mem_Free16(g);
		}
		globaldata[n] = nullptr;
		ownsGlobals[n] = false;
	}
	g = nullptr;
}

const ExpansionRecord* GetCurrentExpansion() {
	return &App_Expansion_Data_Local[expansionSelected];
}

// A refused row changes nothing. An accepted one raises expansionDirty even if it equals the
// current row, and the flag stays up until ClearExpansionDirty.
void SetCurrentExpansion(int row) {
	if (row < 0 || row >= NUM_EXPANSIONS) {
		kuLib::Warning("VorkLib::SetCurrentExpansion: no variant %d", row);
		return;
	}
	expansionSelected = row;
	expansionDirty = true;
}

void SetIdealExpansion(int row) {
	// Only recorded: unlike SetCurrentExpansion, this neither switches the variant nor raises
	// expansionDirty.
	idealExpansion = row;
}

void SetCurrentMapName(const kuStr& name) {
	currentMapName = name;
}

void SetCurrentDifficulty(const kuStr& name) {
	currentDifficulty = name;
}

const kuStr& GetCurrentMapName() {
	return currentMapName;
}

const kuStr& GetCurrentDifficulty() {
	return currentDifficulty;
}

// The menu case must come first: K_JOY2 has a table entry giving K_EQUALS, but is K_BACKSPACE
// while a menu is open. Keys outside the table are returned before it is indexed.
int RemapControl(int key) {
	if (key == K_JOY2 && g && g->menuActive) {
		return K_BACKSPACE;
	}
	if (key <= 0 || key >= K_LAST_KEY || classicRemap[key] == 0) {
		return key;
	}
	return classicRemap[key];
}

int GetGameSKU() {
	switch (gameSwitch->GetCurrentGame()) {
		case CLASSIC_GAME_1:
			return 1;
		case CLASSIC_GAME_2:
			return 2;
		default:
			return 0;
	}
}

void ActivateGame() {
	Active = true;
	// Saved because the loop changes the selection; it is restored at the end so the caller's
	// instance stays selected.
	const int current = currentplayer;
	for (int i = 0; i < MAXPLAYERS; i++) {
		SetPlayer(i);
		if (g) {
			M_ClearMenus();
		}
	}
	globalPauseTime = false;
	SetPlayer(current);
}

void HandleEndMatch() {
	kuLobbyBase* lobby = session->GetGameLobbyBase();
	// Without a lobby, or on a machine that is not the host, the match is left as it is.
	if (lobby && lobby->IsHost()) {
		session->EndMatch(false);
	}
}

// Instance 0 leaves its net game before the session's match is quit, and it stays selected
// afterwards.
void ExitGame() {
	SetPlayer(0);
	D_QuitNetGame();
	session->QuitMatch();
}

void ShowXToContinue(bool show) {}

// Packs the sender's player number into bits 2-3 and the receiver's into bits 0-1. The argument is
// used as a node number: console player 1 sending to node 2 gives (1 << 2) | 2 = 6.
uint8_t BuildSourceDest(int destPlayer) {
	const int row = ConsolePlayerRow();
	return (uint8_t)((row << 2) | nodeMap[row][destPlayer & 3]);
}

// Turns both player numbers into nodes as this machine counts them. On console player 2 the byte 6
// gives source indexMap[2][1] = 2 and destination indexMap[2][2] = 0, the machine itself.
void GetSourceDest(uint8_t sd, int* source, int* dest) {
	const int row = ConsolePlayerRow();
	*source = indexMap[row][(sd >> 2) & 3];
	*dest = indexMap[row][sd & 3];
}

int RemoteNodeToPlayerIndex(int node) {
	return nodeMap[ConsolePlayerRow()][node & 3];
}

// The inverse of RemoteNodeToPlayerIndex: for console player 3, node 1 is player 0, and player 0
// is node 1.
int PlayerIndexToRemoteNode(int player) {
	return indexMap[ConsolePlayerRow()][player & 3];
}

angle32_t GetViewAngle() {
	return g->viewAngle;
}

void SetViewAngle(angle32_t angle) {
	g->viewAngle = angle;
	// The product is formed in 64 bits so it cannot overflow before the shift. A table value of
	// 65536 with a length of 2 gives 512. Sine goes to X and cosine to Y, so the shift is at right
	// angles to the view direction; a length of 0 gives none.
	g->viewOffsetX = (fixed16_t)(((int64_t)finesine[angle >> ANGLETOFINESHIFT] * g->viewOffsetLength) >> 8);
	g->viewOffsetY = (fixed16_t)(((int64_t)finecosine[angle >> ANGLETOFINESHIFT] * g->viewOffsetLength) >> 8);
}

void SetViewX(fixed16_t x) {
	g->viewBaseX = x;
}

void SetViewY(fixed16_t y) {
	g->viewBaseY = y;
}

fixed16_t GetViewX() {
	// Includes the offset from the last SetViewAngle, so this differs from the value given to
	// SetViewX whenever that offset is not 0.
	return g->viewBaseX + g->viewOffsetX;
}

fixed16_t GetViewY() {
	return g->viewBaseY + g->viewOffsetY;
}

}  // namespace VorkLib
