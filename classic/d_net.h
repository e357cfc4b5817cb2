#ifndef CLASSIC_D_NET_H
#define CLASSIC_D_NET_H

// The tic loop and the network game. Least form until the tic loop lands:
// every frame runs one tic (the title loop's step, the events, the game's
// tic) and there is no network.

class kuUserCmdMgr;

// Runs the tics that are due; true when at least one ran.
bool TryRunTics(kuUserCmdMgr* userCmdMgr);
void D_CheckNetGame();
// True once the network start has finished.
bool D_PollNetworkStart();
// Builds the tic commands that are due.
void NetUpdate(kuUserCmdMgr* userCmdMgr);
void D_QuitNetGame();
void I_ShutdownNetwork();

#endif
