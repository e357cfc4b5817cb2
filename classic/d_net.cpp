#include "classic/d_net.h"

#include "classic/Globals.h"
#include "classic/d_vork.h"
#include "classic/g_game.h"

bool TryRunTics(kuUserCmdMgr* userCmdMgr) {
	if (g->advanceDemo) {
		D_DoAdvanceDemo();
	}
	D_ProcessEvents();
	G_Ticker();
	g->gameTic++;
	return true;
}

void D_CheckNetGame() {}

bool D_PollNetworkStart() {
	return true;
}

void NetUpdate(kuUserCmdMgr* userCmdMgr) {}

void D_QuitNetGame() {}

void I_ShutdownNetwork() {}
