#ifndef FRAMEWORK_USERCMDMGR_H
#define FRAMEWORK_USERCMDMGR_H

// The per-player rings of user commands that the engine core fills once per
// tick and the games read: row k mod 128 holds command number k of every
// player. The layout is what the classic games read: 128 rows of 8 commands,
// then the per-player count of commands written. Main thread only.

#include "framework/console/UsercmdGen.h"

const int USERCMD_PLAYERS = 8;
const int USERCMD_RING = 128;

class kuUserCmdMgr {
public:
	usercmd_t cmdBuffer[USERCMD_RING][USERCMD_PLAYERS];
	int writeFrame[USERCMD_PLAYERS];  // commands written so far
	int readFrame[USERCMD_PLAYERS];   // number of the last command read; -1 at start

	kuUserCmdMgr() { SetDefaults(); }

	// Every ring empty.
	void SetDefaults();
	// Zeroes the ring of one player (0 .. 7; others are ignored).
	void ResetPlayerInput(int player);
	// Stores the command at writeFrame mod 128; a ring more than 127 commands ahead of its reader drops the
	// oldest so the reader keeps the newest 64.
	void PutUserCmdForPlayer(int player, const usercmd_t& cmd);
};

#endif
