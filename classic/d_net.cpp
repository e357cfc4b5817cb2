#include "classic/d_net.h"

bool TryRunTics(kuUserCmdMgr* userCmdMgr) {
	return true;
}

void D_QuitNetGame() {}

void I_ShutdownNetwork() {}
