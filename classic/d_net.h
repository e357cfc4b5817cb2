#ifndef CLASSIC_D_NET_H
#define CLASSIC_D_NET_H

// The tic loop and the network game. Least form until the tic loop lands:
// every frame counts as one tic run and there is no network.

class kuUserCmdMgr;

// Runs the tics that are due; true when at least one ran.
bool TryRunTics(kuUserCmdMgr* userCmdMgr);
void D_QuitNetGame();
void I_ShutdownNetwork();

#endif
