/*
 * Commands go in at a running count taken mod the ring size, and overflow pushes the reader's
 * position forward.
 */
#include "framework/console/UserCmdMgr.h"

#include <cstring>

#include "kulib/Lib.h"

void kuUserCmdMgr::SetDefaults() {
	for (int p = 0; p < USERCMD_PLAYERS; p++) {
		ResetPlayerInput(p);
	}
}

void kuUserCmdMgr::ResetPlayerInput(int player) {
	if (player < 0 || player >= USERCMD_PLAYERS) {
		return;
	}
	for (int row = 0; row < USERCMD_RING; row++) {
		memset(&cmdBuffer[row][player], 0, sizeof(usercmd_t));
	}
	writeFrame[player] = 0;
	readFrame[player] = -1;
}

void kuUserCmdMgr::PutUserCmdForPlayer(int player, const usercmd_t& cmd) {
	if (player < 0 || player >= USERCMD_PLAYERS) {
		return;
	}
	cmdBuffer[writeFrame[player] % USERCMD_RING][player] = cmd;
	// With no reads yet (-1), writing command 127 gives 128 > 127, so readFrame becomes 63 and 64
	// to 127 stay unread.
	if (writeFrame[player] - readFrame[player] > USERCMD_RING - 1) {
		readFrame[player] = writeFrame[player] - 64;
		kuLib::Printf("PutUserCmdForPlayer: buffer overflow.\n");
	}
	writeFrame[player]++;
}
