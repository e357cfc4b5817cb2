#include "classic/d_vork.h"

#include <cstdio>

#include "classic/Globals.h"
#include "classic/VorkLib.h"
#include "classic/i_system.h"
#include "classic/i_video.h"
#include "classic/m_misc.h"
#include "classic/v_video.h"
#include "classic/w_wad.h"
#include "classic/z_zone.h"

namespace {

const int PALETTE_BYTES = 256 * 3;

const char* extraWadFile = nullptr;

}  // namespace

void D_AddFile(const char* name) {
	int i = 0;
	for (; i < MAX_WAD_FILES && wadfiles[i]; i++) {
		if (wadfiles[i] == name) {
			return;
		}
	}
	if (i >= MAX_WAD_FILES) {
		I_Error("D_AddFile: %s would be data file %i; no more than %i are handled", name, i + 1, MAX_WAD_FILES);
	}
	wadfiles[i] = name;
	wadfiles[i + 1] = nullptr;
}

void D_SetExtraWadFile(const char* name) {
	extraWadFile = name;
}

void IdentifyVersion() {
	W_FreeWadFiles();
	extraWadFile = nullptr;
	const ExpansionRecord* row = VorkLib::GetCurrentExpansion();
	g->gameMode = row->gameMode;
	g->gameMission = row->gameMission;
	D_AddFile(row->baseWad);
	if (row->type == 1 && row->addonWad) {
		D_AddFile(row->addonWad);
	}
}

void D_VorkMain() {
	IdentifyVersion();
	setvbuf(stdout, nullptr, _IONBF, 0);
	I_Printf("Z_Init: Init zone memory allocation daemon. \n");
	Z_Init();
	I_Printf("V_Init: allocate screens.\n");
	V_Init();
	I_Printf("M_LoadDefaults: Load system defaults.\n");
	M_LoadDefaults();
	I_Printf("W_Init: Init WADfiles.\n");
	W_InitMultipleFiles(wadfiles);
	I_Printf("I_Init: Setting up machine state.\n");
	I_Init();
}

bool D_VorkMainPoll() {
	D_StartTitle();
	return true;
}

void D_RunFrame(bool full) {
	D_Display();
}

void D_Display() {
	// a new game state other than the level brings its palette
	if (g->gameState != g->oldGameState && g->gameState != GS_LEVEL) {
		const int lump = W_GetNumForName("PLAYPAL");
		if (W_LumpLength(lump) < PALETTE_BYTES) {
			I_Error("D_Display: PLAYPAL holds %i bytes, fewer than one palette", W_LumpLength(lump));
		}
		I_SetPalette((const byte*)W_CacheLumpNum(lump, ZTAG_CACHE));
	}
	g->oldGameState = g->gameState;
	g->wipeGameState = g->gameState;
}

void D_Wipe() {}

void D_StartTitle() {
	g->gameAction = 0;
	g->gameState = GS_DEMOSCREEN;  // the title loop's pages
}

void D_PostEvent(const event_t* ev) {
	g->events[g->eventHead] = *ev;
	g->eventHead = (g->eventHead + 1) & (MAXEVENTS - 1);
}
