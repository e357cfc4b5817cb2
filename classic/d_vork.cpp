/*
 * Brings an instance up in two halves, then draws its frames, feeds its input events and runs the
 * title loop, with nearly all state kept in g. D_VorkMain collects data files and start options
 * before the subsystems open them; D_VorkMainPoll waits for the network and then picks a saved
 * game, a demo, a new level or the title. D_Display compares the game state with the one last
 * drawn and begins a wipe when they differ, which D_Wipe carries on. The title loop works through
 * a flag: D_AdvanceDemo raises it and D_DoAdvanceDemo takes the step.
 */
#include "classic/d_vork.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "classic/Globals.h"
#include "classic/VorkLib.h"
#include "classic/am_map.h"
#include "classic/d_net.h"
#include "classic/f_finale.h"
#include "classic/f_wipe.h"
#include "classic/g_game.h"
#include "classic/hu_stuff.h"
#include "classic/i_sound.h"
#include "classic/i_system.h"
#include "classic/i_video.h"
#include "classic/m_argv.h"
#include "classic/m_menu.h"
#include "classic/m_misc.h"
#include "classic/p_saveg.h"
#include "classic/p_setup.h"
#include "classic/r_view.h"
#include "classic/s_sound.h"
#include "classic/st_stuff.h"
#include "classic/v_video.h"
#include "classic/w_wad.h"
#include "classic/wi_stuff.h"
#include "classic/z_zone.h"
#include "framework/console/CVarSystem.h"

namespace {

const int PALETTE_BYTES = 256 * 3;

const char* extraWadFile = nullptr;

// Position of an option with an argument after it; 0 when absent or when it is the last argument.
int ParmWithArgument(const char* name) {
	const int p = M_CheckParm(name);
	return p && p < g->argCount - 1 ? p : 0;
}

// Records the page without drawing it; D_PageDrawer looks the lump up by name at each draw.
// D_PageTicker moves on when the count drops below zero, so 105 lasts 106 ticks.
void Page(const char* name, int tics) {
	g->pageName = name;
	g->pageTic = tics;
	g->gameState = GS_DEMOSCREEN;
}

}  // namespace

void D_AddFile(const char* name) {
	int i = 0;
	for (; i < MAX_WAD_FILES && wadfiles[i]; i++) {
		if (strcmp(wadfiles[i], name) == 0) {
			return;
		}
	}
	if (i >= MAX_WAD_FILES) {
		I_Error("D_AddFile: %s would be data file %i; no more than %i are handled", name, i + 1, MAX_WAD_FILES);
	}
	// Stores the pointer, not a copy, so the string must outlive the list. The last usable index
	// is MAX_WAD_FILES - 1, which puts the closing null at MAX_WAD_FILES: the array needs that one
	// extra entry.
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
	// The base file comes first and the add-on second; names from the command line are appended
	// behind them.
	D_AddFile(row->baseWad);
	if (row->type == 1 && row->addonWad) {
		D_AddFile(row->addonWad);
	}
}

void D_VorkMain() {
	// Has to run first: it starts the file list that "-file" extends and sets the gameMode that
	// "-warp" depends on.
	IdentifyVersion();
	setvbuf(stdout, nullptr, _IONBF, 0);

	g->noMonsters = M_CheckParm("-nomonsters") ? 1 : 0;
	g->respawnParm = M_CheckParm("-respawn");
	g->fastParm = M_CheckParm("-fast");
	g->devParm = M_CheckParm("-devparm");
	if (M_CheckParm("-altdeath")) {
		g->deathmatch = 2;
	} else if (M_CheckParm("-deathmatch")) {
		g->deathmatch = 1;
	}

	if (int p = M_CheckParm("-file")) {
		// Takes names up to the next option, so "-file a.wad b.wad -fast" adds two.
		while (++p < g->argCount && g->argValues[p] && g->argValues[p][0] != '-') {
			D_AddFile(g->argValues[p]);
		}
	}

	int p = ParmWithArgument("-playdemo");
	if (!p) {
		p = ParmWithArgument("-timedemo");
	}
	if (p) {
		// a relative name under the base path, never a drive
		snprintf(g->demoFileName, sizeof(g->demoFileName), "%s.lmp", g->argValues[p + 1]);
		// The demo must be on the list before W_InitMultipleFiles reads it.
		D_AddFile(g->demoFileName);
		I_Printf("Playing demo %s.\n", g->demoFileName);
	}

	// Skill counts from zero, so this default equals "-skill 3": '3' - '1' = 2.
	g->startskill = 2;
	g->startepisode = 1;
	g->startmap = 1;
	g->autoStart = 0;

	// A field of -1 means the lobby left it unset. The command line is read afterwards and so
	// overrides these values. A lobby skill alone does not set autoStart.
	const kuMatchParameters& lobby = VorkLib::matchParms;
	if (lobby.reserved1 != -1) {
		g->startepisode = lobby.reserved1;
		g->autoStart = 1;
	}
	if (lobby.gameMap != -1) {
		g->startmap = lobby.gameMap;
		g->autoStart = 1;
	}
	if (lobby.reserved2 != -1) {
		g->startskill = lobby.reserved2;
	}

	if ((p = ParmWithArgument("-skill"))) {
		g->startskill = g->argValues[p + 1][0] - '1';
		g->autoStart = 1;
	}
	if ((p = ParmWithArgument("-episode"))) {
		g->startepisode = g->argValues[p + 1][0] - '0';
		g->startmap = 1;
		g->autoStart = 1;
	}
	if ((p = ParmWithArgument("-warp"))) {
		// Here the map is a whole number, as in "-warp 15"; the other modes read one digit for the
		// episode and one for the map, as in "-warp 2 5".
		if (g->gameMode == GM_COMMERCIAL) {
			g->startmap = atoi(g->argValues[p + 1]);
		} else if (p < g->argCount - 2) {
			g->startepisode = g->argValues[p + 1][0] - '0';
			g->startmap = g->argValues[p + 2][0] - '0';
		} else {
			g->startepisode = g->argValues[p + 1][0] - '0';
		}
		g->autoStart = 1;
	}

	I_Printf("Z_Init: Init zone memory allocation daemon. \n");
	Z_Init();
	I_Printf("V_Init: allocate screens.\n");
	V_Init();
	I_Printf("M_LoadDefaults: Load system defaults.\n");
	M_LoadDefaults();
	I_Printf("W_Init: Init WADfiles.\n");
	W_InitMultipleFiles(wadfiles);

	I_Printf("M_Init: Init miscellaneous info.\n");
	M_Init();
	I_Printf("R_Init: Init VORK refresh daemon - ");
	R_Init();
	I_Printf("\nP_Init: Init Playloop state.\n");
	P_Init();
	I_Printf("I_Init: Setting up machine state.\n");
	I_Init();
	I_Printf("D_CheckNetGame: Checking network game status.\n");
	D_CheckNetGame();
}

bool D_VorkMainPoll() {
	// Nothing below runs until the network start is settled, and since polling ends at true, the
	// rest of the set-up happens once.
	if (!D_PollNetworkStart()) {
		return false;
	}
	I_Printf("S_Init: Setting up sound.\n");
	S_Init(cvarSystem->GetCVarInteger("s_volume_sound"), cvarSystem->GetCVarInteger("s_volume_midi"));
	I_Printf("HU_Init: Setting up heads up display.\n");
	HU_Init();
	I_Printf("ST_Init: Init status bar.\n");
	ST_Init();

	int p;
	if ((p = ParmWithArgument("-record"))) {
		G_RecordDemo(g->argValues[p + 1]);
		g->autoStart = 1;
	}
	if ((p = ParmWithArgument("-playdemo"))) {
		G_DeferedPlayDemo(g->argValues[p + 1]);
	}
	if (ParmWithArgument("-timedemo")) {
		G_TimeDemo("nukage1");
	}
	if ((p = ParmWithArgument("-loadgame"))) {
		// the classic save folder under the save path, with or without "-cdrom"
		char file[260];
		// Uses just the first character of the argument: "-loadgame 3" names vorksav3.dsg.
		snprintf(file, sizeof(file), "%s/vorksav%c.dsg", P_SaveGameFolder(VorkLib::idealExpansion),
		         g->argValues[p + 1][0]);
		G_LoadGame(file);
	}

	// A pending load or demo brings its own level, so it wins over autoStart and must be checked
	// before G_InitNew.
	if (g->gameAction == ga_loadgame || g->gameAction == ga_playdemo) {
		return true;
	}
	if (g->autoStart || g->netGame) {
		G_InitNew(g->startskill, g->startepisode, g->startmap);
	} else if (g->gameAction != ga_newgame) {
		D_StartTitle();
	}
	return true;
}

void D_RunFrame(bool full) {
	if (full) {
		S_UpdateSounds(g->players[g->consolePlayer].mo);
	}
	if (!g->noDrawers) {
		D_Display();
	}
	if (full) {
		I_SubmitSound();
	}
}

void D_Display() {
	if (g->setSizeNeeded) {
		R_ExecuteSetViewSize();
		// Matches no real state, so the state comparisons further down treat this frame as a fresh
		// entry and redraw the background or reload the palette.
		g->oldGameState = -1;
		g->borderDrawCount = 3;
	}

	bool wipe = false;
	if (g->gameState != g->wipeGameState) {
		wipe = true;
		g->wipeActive = 1;
		// The old picture has to be captured before anything is drawn over it. Setting
		// wipeGameState to -1 elsewhere, as the finale does, forces this branch without a change
		// of gameState.
		wipe_StartScreen(0, 0, SCREENWIDTH, SCREENHEIGHT);
	} else {
		g->wipeActive = 0;
	}

	const bool level = g->gameState == GS_LEVEL && g->gameTic > 0;
	if (level) {
		HU_Erase();
	}

	switch (g->gameState) {
		case GS_LEVEL:
			if (!g->gameTic) {
				break;
			}
			if (g->automapActive) {
				AM_Drawer();
			}
			// The second argument is true during a wipe, on leaving a full-height view and on
			// closing a help screen. fullScreen still holds the previous frame's value here, so it
			// is updated after the call.
			ST_Drawer(g->viewHeight == SCREENHEIGHT, wipe || (g->viewHeight != SCREENHEIGHT && g->fullScreen) ||
			                                             (g->helpScreensState && !g->inHelpScreens));
			g->fullScreen = g->viewHeight == SCREENHEIGHT;
			break;
		case GS_INTERMISSION:
			WI_Drawer();
			break;
		case GS_FINALE:
			F_Drawer();
			break;
		case GS_DEMOSCREEN:
			D_PageDrawer();
			break;
	}

	I_UpdateNoBlit();

	if (level && !g->automapActive) {
		R_RenderPlayerView(&g->players[g->displayPlayer]);
	}
	if (level) {
		HU_Drawer();
	}

	if (g->gameState != g->oldGameState && g->gameState != GS_LEVEL) {
		D_LoadPalette();
	}

	if (g->gameState == GS_LEVEL && g->oldGameState != GS_LEVEL) {
		g->viewActiveState = 0;
		R_FillBackScreen();
	}

	if (g->gameState == GS_LEVEL && !g->automapActive && g->viewWidth != SCREENWIDTH) {
		// An open or just closed menu, or a view that was inactive last frame, restarts the count,
		// so the border is redrawn on this frame and the two after it.
		if (g->menuActive || g->menuActiveState || !g->viewActiveState) {
			g->borderDrawCount = 3;
		}
		if (g->borderDrawCount) {
			R_DrawViewBorder();
			g->borderDrawCount--;
		}
	}

	// These copies describe the last drawn frame, so they may change only after the comparisons
	// above.
	g->menuActiveState = g->menuActive;
	g->viewActiveState = g->viewActive;
	g->helpScreensState = g->inHelpScreens;
	g->oldGameState = g->wipeGameState = g->gameState;

	// Drawn late so that the menu lies over the scene, and before wipe_EndScreen so that the
	// wipe's final picture includes it.
	M_Drawer();
	NetUpdate(nullptr);

	if (!wipe) {
		I_FinishUpdate();
		return;
	}
	wipe_EndScreen(0, 0, SCREENWIDTH, SCREENHEIGHT);
	// One tic back, so the D_Wipe call below sees a difference of at least 1 and takes its first
	// step at once.
	g->wipeStartTime = I_GetTime() - 1;
	D_Wipe();
}

void D_LoadPalette() {
	const int lump = W_GetNumForName("PLAYPAL");
	if (W_LumpLength(lump) < PALETTE_BYTES) {
		I_Error("D_Display: PLAYPAL holds %i bytes, fewer than one palette", W_LumpLength(lump));
	}
	I_SetPalette((const byte*)W_CacheLumpNum(lump, ZTAG_CACHE));
}

void D_Wipe() {
	const int now = I_GetTime();
	if (now == g->wipeStartTime) {
		return;
	}
	const int tics = now - g->wipeStartTime;
	g->wipeStartTime = now;
	// A clock that has gone backwards gives a negative difference; it still counts as one tic.
	g->wipeDone = wipe_ScreenWipe(wipe_Melt, 0, SCREENWIDTH, SCREENHEIGHT, tics > 0 ? tics : 1);
	if (g->wipeDone) {
		g->wipeActive = 0;
		g->lastUpdateTime = now;
		// Restarts the tic timers from the present. lastEnterTic counts in units of ticDup: time
		// 700 with ticDup 2 gives 350. A ticDup of zero is taken as 1 to avoid dividing by it.
		g->lastEnterTic = now / (g->ticDup > 0 ? g->ticDup : 1);
		waitingForWipe = false;
	}
}

void D_VorkLoop() {}

void FindResponseFile() {}

void D_PostEvent(const event_t* ev) {
	// The mask wraps the index, which needs MAXEVENTS to be a power of two. One slot stays empty,
	// because head equal to tail already means an empty ring.
	const int next = (g->eventHead + 1) & (MAXEVENTS - 1);
	if (next == g->eventTail) {
		return;  // the ring holds 63 unread events; they are kept
	}
	g->events[g->eventHead] = *ev;
	g->eventHead = next;
}

void D_ProcessEvents() {
	// The tail moves on after the event is handled, so its slot cannot be overwritten meanwhile.
	// The head is read again each round, so an event posted by a responder is handled in the same
	// call.
	for (; g->eventTail != g->eventHead; g->eventTail = (g->eventTail + 1) & (MAXEVENTS - 1)) {
		event_t* ev = &g->events[g->eventTail];
		if (M_Responder(ev)) {
			continue;
		}
		G_Responder(ev);
	}
}

void D_PageTicker() {
	if (--g->pageTic < 0) {
		D_AdvanceDemo();
	}
}

void D_PageDrawer() {
	if (g->pageName) {
		V_DrawPatch(0, 0, 0, (const patch_t*)W_CacheLumpName(g->pageName, ZTAG_CACHE));
	}
}

void D_AdvanceDemo() {
	g->advanceDemo = 1;
}

void D_DoAdvanceDemo() {
	// a body left dead or waiting to be reborn by the last game or demo must not reload a level on the title
	if (g->consolePlayer >= 0 && g->consolePlayer < MAXPLAYERS) {
		g->players[g->consolePlayer].playerState = PST_LIVE;
	}
	g->advanceDemo = 0;
	g->userGame = 0;
	g->paused = 0;
	g->gameAction = ga_nothing;
	// Cases 6 and 7 are reached in GM_RETAIL alone; the other modes wrap from 5 to 0.
	g->demoSequence = (g->demoSequence + 1) % (g->gameMode == GM_RETAIL ? 8 : 6);
	switch (g->demoSequence) {
		case 0:
			if (g->gameMode == GM_COMMERCIAL) {
				Page("INTERPIC", 385);
				S_StartMusic(66);
			} else {
				Page("INTERPIC", 280);
				S_StartMusic(29);
			}
			break;
		case 1:
			G_DeferedPlayDemo("demo1");
			break;
		case 2:
		case 4:
		case 6:
			Page("INTERPIC", 105);
			break;
		case 3:
			G_DeferedPlayDemo("demo2");
			break;
		case 5:
			G_DeferedPlayDemo("demo3");
			break;
		case 7:
			G_DeferedPlayDemo("demo4");
			break;
	}
}

void D_StartTitle() {
	g->gameAction = ga_nothing;
	// The next step adds one, so the loop opens at case 0.
	g->demoSequence = -1;
	D_AdvanceDemo();
}
