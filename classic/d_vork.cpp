#include "classic/d_vork.h"

#include <cstdio>

#include "classic/Globals.h"
#include "classic/VorkLib.h"
#include "classic/i_system.h"
#include "classic/m_misc.h"
#include "classic/v_video.h"
#include "classic/w_wad.h"
#include "classic/z_zone.h"

namespace {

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
	return true;
}

void D_RunFrame(bool full) {
	D_Display();
}

void D_Display() {}

void D_Wipe() {}

void D_StartTitle() {
	g->gameAction = 0;
}

void D_PostEvent(const event_t* ev) {
	g->events[g->eventHead] = *ev;
	g->eventHead = (g->eventHead + 1) & (MAXEVENTS - 1);
}
