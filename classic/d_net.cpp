/*
 * Turns elapsed time into tic commands, exchanges them with the other nodes and runs game tics
 * once the commands for them have arrived. TryRunTics drives this: it calls NetUpdate, which
 * builds commands into a local ring, sends each node those it lacks and lets GetPackets file what
 * came in. This machine is node 0 and receives its own commands through a one-packet loopback, so
 * local and remote players take the same path. One packet buffer, g->netbuffer, serves both
 * sending and receiving. D_CheckNetGame must run first to set it, then D_PollNetworkStart until it
 * returns true.
 */
#include "classic/d_net.h"

#include <cstdio>
#include <cstring>

#include "classic/Globals.h"
#include "classic/VorkLib.h"
#include "classic/d_vork.h"
#include "classic/g_game.h"
#include "classic/i_system.h"
#include "classic/m_argv.h"
#include "classic/m_menu.h"
#include "framework/Common.h"
#include "framework/CommonDialog.h"
#include "sys/Session.h"

namespace {

void EmptyTransport() {}

int networkPort = 1002;

// Used as a divisor throughout, so it never gives less than 1.
int TicDup() {
	return g->ticDup > 0 ? g->ticDup : 1;
}

// Node n and player p leave the game; the console player is told.
void PlayerLeaves(int node, int player) {
	g->nodeInGame[node] = 0;
	g->playerInGame[player] = 0;
	snprintf(g->exitMessage, sizeof(g->exitMessage), "Player %d left the game", player + 1);
	g->players[g->consolePlayer].message = g->exitMessage;
	if (g->demoPlayback) {
		G_CheckDemoStatus();
	}
}

// Node n is out of the game, with no tics, resend requests or set-up info from it.
void ClearNode(int node) {
	g->nodeInGame[node] = 0;
	g->netTics[node] = 0;
	g->remoteResend[node] = 0;
	g->resendTo[node] = 0;
	g->resendCount[node] = 0;
	g->gotInfo[node] = 0;
}

// Gives up on the net game. D_QuitNetGame runs first, so the other nodes are told and the state is
// back to one node before the session and the dialog are dealt with.
void NetTimeout() {
	printf("NET GAME TIMED OUT!\n");
	D_QuitNetGame();
	if (session) {
		session->QuitMatch();
	}
	if (kuCommonDialog* dialog = common != nullptr ? common->Dialog() : nullptr) {
		dialog->AddDialog(GDM_OPPONENT_CONNECTION_LOST, DIALOG_ACCEPT, nullptr, nullptr, false, nullptr, 0, false,
		                  false, false);
	}
}

}  // namespace

void (*netSend)() = EmptyTransport;
void (*netGet)() = EmptyTransport;

/*
===============================================================================
    Packets
===============================================================================
*/

int NetbufferSize() {
	return NetbufferSizeFor(g->netbuffer->numTics);
}

uint32_t NetbufferChecksum() {
	if (!globalNetworking) {
		return 0x1234567;
	}
	const int length = NetbufferSize();
	if (length < 8) {
		return 0x1234567;
	}
	const byte* bytes = reinterpret_cast<const byte*>(g->netbuffer);
	const int words = (length - 4) / 4;
	uint32_t c = 0x1234567;
	// Starts after the checksum word, so the sum can be stored there afterwards. Weighting each
	// word by its position makes swapped words change the result.
	for (int i = 0; i < words; i++) {
		uint32_t w;
		memcpy(&w, bytes + 4 + 4 * i, sizeof(w));
		c += w * uint32_t(i + 1);
	}
	// The top bits are left clear for the NCMD flags that HSendPacket adds.
	return c & NCMD_CHECKSUM;
}

// Picks the full tic closest to makeTic by checking for a wrap of the low byte. With makeTic 510,
// low 2 is 252 below and gives 256 + 256 + 2 = 514; with makeTic 514, low 250 is 248 above and
// gives 512 - 256 + 250 = 506.
int ExpandTics(int low) {
	const int delta = low - (g->makeTic & 0xFF);
	if (delta >= -64 && delta <= 64) {
		return (g->makeTic & ~0xFF) + low;
	}
	if (delta > 64) {
		return (g->makeTic & ~0xFF) - 256 + low;
	}
	return (g->makeTic & ~0xFF) + 256 + low;
}

// Sends whatever is in g->netbuffer. Node 0 is served from a single stored packet, so a second
// send to it before HGetPacket replaces the first. During demo playback only this loopback works.
void HSendPacket(int node, uint32_t flags) {
	g->netbuffer->checksum = NetbufferChecksum() | flags;
	if (node == 0) {
		g->reboundStore = *g->netbuffer;
		g->reboundLength = NetbufferSize();
		g->reboundPacket = 1;
		return;
	}
	if (g->demoPlayback) {
		return;
	}
	if (!g->netGame) {
		I_Error("Tried to transmit to another node");
	}
	g->netcomm.command = CMD_SEND;
	g->netcomm.remoteNode = int16_t(node);
	g->netcomm.dataLength = int16_t(NetbufferSize());
	netSend();
}

// Hands out the looped-back packet before asking the transport, and overwrites g->netbuffer, so
// nothing half built may be left there. False means there is nothing to use now.
bool HGetPacket() {
	if (g->reboundPacket) {
		*g->netbuffer = g->reboundStore;
		g->netcomm.remoteNode = 0;
		g->netcomm.dataLength = int16_t(g->reboundLength);
		g->reboundPacket = 0;
		return true;
	}
	if (!g->netGame || g->demoPlayback) {
		return false;
	}
	g->netcomm.command = CMD_GET;
	netGet();
	if (g->netcomm.remoteNode == -1) {
		return false;
	}
	if (g->netcomm.dataLength != NetbufferSize()) {
		return false;
	}
	return true;
}

void GetPackets() {
	while (HGetPacket()) {
		netpacket_t* packet = g->netbuffer;
		// Set-up packets matter only to D_ArbitrateNetStart and are dropped once the game runs.
		if (packet->checksum & NCMD_SETUP) {
			continue;
		}
		// a packet is trusted only once its node, player, count, length and checksum hold
		const int node = g->netcomm.remoteNode;
		const int player = packet->player & 0x7F;
		if (node < 0 || node >= MAXNETNODES || player >= MAXPLAYERS || packet->numTics > BACKUPTICS ||
		    g->netcomm.dataLength != NetbufferSize() || (packet->checksum & NCMD_CHECKSUM) != NetbufferChecksum()) {
			continue;
		}
		const int start = ExpandTics(packet->startTic);
		const int end = start + packet->numTics;

		if (packet->checksum & NCMD_EXIT) {
			// A repeated exit packet finds the node already gone and is not announced again.
			if (g->nodeInGame[node]) {
				PlayerLeaves(node, player);
			}
			continue;
		}
		g->nodeForPlayer[player] = node;

		// After a resend request is seen, the next 10 packets from that node only count down, so a
		// burst of requests for the same gap rewinds resendTo once.
		if (g->resendCount[node] <= 0 && (packet->checksum & NCMD_RETRANSMIT)) {
			// only commands still in the ring can be sent again
			const int from = ExpandTics(packet->retransmitFrom);
			// This range also keeps the count in NetUpdate between 0 and BACKUPTICS, outside of
			// which it stops with an error.
			if (from <= g->makeTic && from >= g->makeTic - BACKUPTICS) {
				g->resendTo[node] = from;
			}
			g->resendCount[node] = 10;
		} else {
			g->resendCount[node]--;
		}

		if (end <= g->netTics[node]) {
			continue;  // a duplicate, or out of order
		}
		// Commands must be stored without gaps. The packet is dropped, and the next one sent to
		// this node asks for everything from netTics on.
		if (start > g->netTics[node]) {
			g->remoteResend[node] = 1;  // tics were missed
			continue;
		}
		g->remoteResend[node] = 0;
		while (g->netTics[node] < end) {
			// Skips commands already held: with netTics 10 and a packet of four starting at tic 8,
			// cmds[2] and cmds[3] are taken.
			g->netCmds[player][g->netTics[node] % BACKUPTICS] = packet->cmds[g->netTics[node] - start];
			g->netTics[node]++;
		}
	}
}

/*
===============================================================================
    Building, sending and running tics
===============================================================================
*/

void NetUpdate(kuUserCmdMgr* userCmdMgr) {
	const int now = I_GetTime() / TicDup();
	int newTics = now - g->lastUpdateTime;
	g->lastUpdateTime = now;
	if (newTics > 0) {
		// skipTics, set by TryRunTics when this machine runs ahead, swallows that many due tics.
		if (g->skipTics <= newTics) {
			newTics -= g->skipTics;
			g->skipTics = 0;
		} else {
			g->skipTics -= newTics;
			newTics = 0;
		}
		// Set again each time, because received packets land in the same buffer.
		g->netbuffer->player = byte(g->consolePlayer);
		const int gameTicDiv = g->gameTic / TicDup();
		for (int i = 0; i < newTics; i++) {
			D_ProcessEvents();
			// Stops building when the game lags too far behind, so the command ring does not
			// overrun tics still to be run.
			if (g->makeTic - gameTicDiv > MAXTICSAHEAD) {
				printf("Out of room for ticcmds: maketic = %d, gameticdiv = %d\n", g->makeTic, gameTicDiv);
				break;
			}
			G_BuildTiccmd(&g->localCmds[g->makeTic % BACKUPTICS], userCmdMgr, newTics);
			g->makeTic++;
		}
		if (!g->singleTics) {
			for (int node = 0; node < MAXNETNODES; node++) {
				if (!g->nodeInGame[node]) {
					continue;
				}
				g->netbuffer->startTic = byte(g->resendTo[node]);
				const int n = g->makeTic - g->resendTo[node];
				if (n > BACKUPTICS || n < 0) {
					I_Error("NetUpdate: ::g->netbuffer->numtics > BACKUPTICS");
				}
				g->netbuffer->numTics = byte(n);
				// With extraTics set to 1, the next packet repeats the last command sent, which
				// covers the loss of a single packet without a resend.
				g->resendTo[node] = g->makeTic - g->netcomm.extraTics;
				for (int j = 0; j < n; j++) {
					// startTic holds only the low 8 bits, but 256 is a multiple of BACKUPTICS, so
					// the slot is still right: tic 300 is sent as 44, and 300 % 64 is also 44.
					g->netbuffer->cmds[j] = g->localCmds[(g->netbuffer->startTic + j) % BACKUPTICS];
				}
				if (g->remoteResend[node]) {
					g->netbuffer->retransmitFrom = byte(g->netTics[node]);
					HSendPacket(node, NCMD_RETRANSMIT);
				} else {
					g->netbuffer->retransmitFrom = 0;
					HSendPacket(node, 0);
				}
			}
		}
	}
	GetPackets();
}

// Works out how many tics can run, paces this machine against the key player, then either runs
// them or returns false to be called again.
bool TryRunTics(kuUserCmdMgr* userCmdMgr) {
	const int ticDup = TicDup();
	const int enter = I_GetTime() / ticDup;
	const int realTics = enter - g->lastEnterTic;
	g->lastEnterTic = enter;

	NetUpdate(userCmdMgr);

	// The slowest node in the game sets the limit, since a tic needs the commands of every node.
	g->trt_lowtic = 0x7FFFFFFF;
	g->trt_lowNode = -1;
	for (int i = 0; i < MAXNETNODES; i++) {
		if (g->nodeInGame[i] && g->netTics[i] < g->trt_lowtic) {
			g->trt_lowtic = g->netTics[i];
			g->trt_lowNode = i;
		}
	}
	const int available = g->trt_lowtic - g->gameTic / ticDup;
	// Runs one tic more than the elapsed time when enough are waiting, to work off a backlog. With
	// 5 available and 1 elapsed it runs 2; with 2 available and 1 elapsed, 1; with 1 available and
	// 3 elapsed, 1.
	if (realTics < available - 1) {
		g->trt_counts = realTics + 1;
	} else if (realTics < available) {
		g->trt_counts = realTics;
	} else {
		g->trt_counts = available;
	}
	// At least one tic is wanted even if none is available; the test against trt_lowtic further
	// down then makes the call wait.
	if (g->trt_counts < 1) {
		g->trt_counts = 1;
	}

	if (!g->demoPlayback) {
		int keyPlayer = -1;
		for (int i = 0; i < MAXPLAYERS; i++) {
			if (g->playerInGame[i]) {
				keyPlayer = i;
				break;
			}
		}
		// Every machine but that of the first player in the game adjusts its clock to that
		// player's node.
		if (keyPlayer >= 0 && keyPlayer != g->consolePlayer) {
			const int keyNode = g->nodeForPlayer[keyPlayer] >= 0 && g->nodeForPlayer[keyPlayer] < MAXNETNODES
			                        ? g->nodeForPlayer[keyPlayer]
			                        : 0;
			// Not ahead of the key node: moving the last update back makes the next NetUpdate see
			// one more tic as due.
			if (g->netTics[0] <= g->netTics[keyNode]) {
				g->lastUpdateTime--;
			}
			g->frameSkip[g->frameOn & 3] = g->netTics[keyNode] < g->oldNetTics;
			g->oldNetTics = g->netTics[0];
			// The key node was behind this machine's earlier count on four frames in a row, so one
			// tic is skipped to let it catch up.
			if (g->frameSkip[0] && g->frameSkip[1] && g->frameSkip[2] && g->frameSkip[3]) {
				g->skipTics = 1;
			}
		}
	}
	g->frameOn++;

	if (g->gameTic / ticDup + g->trt_counts > g->trt_lowtic) {
		if (g->trt_lowtic < g->gameTic / ticDup) {
			I_Error("TryRunTics: ::g->trt_lowtic < gametic");
		}
		// Zero means not waiting, so the first stalled call only notes the time. A node above 0 is
		// dropped after more than 35 counts of waiting, and the next call finds a new lowest tic
		// without it.
		if (!g->waitStartTic) {
			g->waitStartTic = enter;
		} else if (common && common->IsMultiplayer() && !g->demoPlayback && g->netGame &&
		           enter - g->waitStartTic > 35 && g->trt_lowNode > 0 && g->nodeInGame[g->trt_lowNode]) {
			// the slowest node has kept the game waiting too long: it leaves
			for (int p = 0; p < MAXPLAYERS; p++) {
				if (g->nodeForPlayer[p] == g->trt_lowNode && g->playerInGame[p]) {
					PlayerLeaves(g->trt_lowNode, p);
				}
			}
			g->nodeInGame[g->trt_lowNode] = 0;
			g->waitStartTic = 0;
		}
		return false;
	}

	g->waitStartTic = 0;
	for (int run = 0; run < g->trt_counts; run++) {
		for (int i = 0; i < ticDup; i++) {
			if (g->gameTic / ticDup > g->trt_lowtic) {
				I_Error("gametic(%d) greater than trt_lowtic(%d), trt_counts(%d)", g->gameTic, g->trt_lowtic,
				        g->trt_counts);
			}
			if (g->advanceDemo) {
				D_DoAdvanceDemo();
			}
			M_Ticker();
			G_Ticker();
			g->gameTic++;
			// a pause or save request runs only once of its repeated tics
			if (i != ticDup - 1) {
				// gameTic has already advanced but still falls in the same command: with ticDup 2,
				// tic 6 has just run and 7 / 2 is still 3, so clearing slot 3 keeps tic 7 from
				// repeating the request.
				const int slot = (g->gameTic / ticDup) % BACKUPTICS;
				for (int p = 0; p < MAXPLAYERS; p++) {
					ticcmd_t* cmd = &g->netCmds[p][slot];
					if (cmd->buttons & BT_SPECIAL) {
						cmd->buttons = 0;
					}
				}
			}
		}
		// Keeps commands flowing to and from the other nodes while several tics run in one call.
		NetUpdate(userCmdMgr);
	}
	return true;
}

/*
===============================================================================
    Start, arbitration and leaving
===============================================================================
*/

void I_InitNetwork() {
	memset(&g->netcomm, 0, sizeof(g->netcomm));
	int i = M_CheckParm("-dup");
	if (i && i < g->argCount - 1) {
		// Only the first character of the value counts, limited to 1 to 9, so "12" gives 1.
		int dup = g->argValues[i + 1][0] - '0';
		g->netcomm.ticDupParm = int16_t(dup < 1 ? 1 : (dup > 9 ? 9 : dup));
	} else {
		g->netcomm.ticDupParm = 1;
	}
	if (M_CheckParm("-extratic")) {
		g->netcomm.extraTics = 1;
	}
	i = M_CheckParm("-port");
	if (i && i < g->argCount - 1) {
		networkPort = atoi(g->argValues[i + 1]);
		I_Printf("using alternate port %i\n", networkPort);
	}
	if (M_CheckParm("-net")) {
		netSend = EmptyTransport;
		netGet = EmptyTransport;
		g->netGame = 1;
		return;
	}
	g->netGame = 0;
	g->netcomm.commId = VORKCOM_ID;
	g->netcomm.numNodes = 1;
	g->netcomm.netNumPlayers = 1;
	g->netcomm.netDeathmatch = 0;
	g->netcomm.netConsolePlayer = 0;
}

// The console player is read after I_InitNetwork, which clears and refills netcomm. The packet
// buffer lies inside netcomm, so a transport and the packet code share the same memory.
void D_CheckNetGame() {
	for (int i = 0; i < MAXNETNODES; i++) {
		ClearNode(i);
	}
	I_InitNetwork();
	g->netbuffer = &g->netcomm.data;
	g->consolePlayer = g->displayPlayer = g->netcomm.netConsolePlayer;
}

// Repeat until true. Players and nodes are entered only after arbitration, using the counts in
// netcomm.
bool D_PollNetworkStart() {
	if (g->netGame && !D_ArbitrateNetStart()) {
		return false;
	}
	I_Printf("startskill %i  deathmatch: %i  startmap: %i  startepisode: %i\n", g->startskill, g->deathmatch,
	         g->startmap, g->startepisode);
	g->ticDup = g->netcomm.ticDupParm > 0 ? g->netcomm.ticDupParm : 1;
	for (int i = 0; i < g->netcomm.netNumPlayers && i < MAXPLAYERS; i++) {
		g->playerInGame[i] = 1;
	}
	for (int i = 0; i < g->netcomm.numNodes && i < MAXNETNODES; i++) {
		g->nodeInGame[i] = 1;
	}
	I_Printf("player %i of %i (%i ::g->nodes)\n", g->consolePlayer + 1, g->netcomm.netNumPlayers, g->netcomm.numNodes);
	return true;
}

// Player 0's machine sends the settings to every node on each call until all have answered; the
// others wait for that packet. A timeout turns either side into a one-node game, which lets the
// start finish.
bool D_ArbitrateNetStart() {
	g->autoStart = 1;
	if (g->netcomm.netConsolePlayer) {
		// a listener: wait for the settings of player 0's node
		if (I_GetTime() > 35) {
			NetTimeout();
			return true;
		}
		while (HGetPacket()) {
			netpacket_t* packet = g->netbuffer;
			if (!(packet->checksum & NCMD_SETUP)) {
				continue;
			}
			printf("Received setup info\n");
			if (packet->player != VORK_NET_VERSION) {
				I_Error("Different VORK versions cannot play a net game!");
			}
			// The settings share one byte: skill in bits 0 to 3, respawn 0x10, no monsters 0x20,
			// deathmatch in bits 6 and 7. Skill 3 with deathmatch 1 and no monsters is 0x63. The
			// packing further down must match.
			g->startskill = packet->retransmitFrom & 15;
			g->deathmatch = (packet->retransmitFrom & 0xC0) >> 6;
			g->noMonsters = (packet->retransmitFrom & 0x20) != 0;
			g->respawnParm = (packet->retransmitFrom & 0x10) != 0;
			return true;
		}
		return false;
	}
	if (I_GetTime() > 35) {
		NetTimeout();
	}
	for (int i = 0; i < g->netcomm.numNodes && i < MAXNETNODES; i++) {
		printf("Sending setup info to node %d\n", i);
		g->netbuffer->retransmitFrom = byte(g->startskill & 15);
		if (g->deathmatch) {
			g->netbuffer->retransmitFrom |= byte((g->deathmatch & 3) << 6);
		}
		if (g->noMonsters) {
			g->netbuffer->retransmitFrom |= 0x20;
		}
		if (g->respawnParm) {
			g->netbuffer->retransmitFrom |= 0x10;
		}
		g->netbuffer->startTic = byte(g->startepisode * 64 + g->startmap);
		g->netbuffer->player = VORK_NET_VERSION;
		g->netbuffer->numTics = 0;
		HSendPacket(i, NCMD_SETUP);
	}
	while (HGetPacket()) {
		const int from = g->netbuffer->player & 0x7F;
		// Looped-back set-up packets carry the version, 111, in the player field; this bound keeps
		// them from counting as an answer.
		if (from < MAXNETNODES) {
			g->gotInfo[from] = 1;
		}
	}
	for (int i = 1; i < g->netcomm.numNodes && i < MAXNETNODES; i++) {
		if (!g->gotInfo[i]) {
			return false;
		}
	}
	return true;
}

void CheckAbort() {
	if (I_GetTime() > 35) {
		NetTimeout();
	}
}

// The exit packets must go out before the reset below, as HSendPacket needs netGame still set to
// reach other nodes.
void D_QuitNetGame() {
	if ((g->netGame || g->userGame) && g->consolePlayer != -1 && !g->demoPlayback && g->netbuffer) {
		g->netbuffer->player = byte(g->consolePlayer);
		g->netbuffer->numTics = 0;
		for (int node = 1; node < MAXNETNODES; node++) {
			if (g->nodeInGame[node]) {
				HSendPacket(node, NCMD_EXIT);
			}
		}
		VorkLib::SendNetwork();
	}
	g->netcomm.commId = VORKCOM_ID;
	g->netcomm.numNodes = 1;
	g->netcomm.ticDupParm = 1;
	g->netcomm.extraTics = 0;
	g->netcomm.netDeathmatch = 0;
	g->netcomm.netConsolePlayer = 0;
	g->netcomm.netNumPlayers = 1;
	g->ticDup = 1;
	g->consolePlayer = g->displayPlayer = 0;
	g->netGame = 0;
	g->playerInGame[0] = 1;
	g->nodeInGame[0] = 1;
	// Starts at 1, so node 0 keeps its tic counts and the local loopback carries on.
	for (int i = 1; i < MAXNETNODES; i++) {
		ClearNode(i);
	}
}

void I_ShutdownNetwork() {}

void I_NetCmd() {}
