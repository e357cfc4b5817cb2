#ifndef CLASSIC_D_NET_H
#define CLASSIC_D_NET_H

// The tic loop and the network game: local tic commands are built from the
// elapsed time, sent to every node of the game as packets (to node 0, this
// machine, they loop back in memory), the other nodes' commands are
// collected, and game tics run once every node's commands for them are in.
// The transport between nodes is two replaceable operations, empty here, so
// only node 0 plays.

#include <cstddef>
#include <cstdint>

#include "classic/ClassicDefs.h"

class kuUserCmdMgr;

const int MAXNETNODES = 8;
const int BACKUPTICS = 64;
// Commands are built at most this many tics ahead of the game.
const int MAXTICSAHEAD = 30;
const int VORK_NET_VERSION = 111;
const int32_t VORKCOM_ID = 0x12345678;

// Flags and checksum bits of a packet's first word.
const uint32_t NCMD_EXIT = 0x80000000;
const uint32_t NCMD_RETRANSMIT = 0x40000000;
const uint32_t NCMD_SETUP = 0x20000000;
const uint32_t NCMD_CHECKSUM = 0x0FFFFFFF;

enum { CMD_SEND = 1, CMD_GET = 2 };

// One packet as it lies on the wire (little-endian, as in memory here).
struct netpacket_t {
	uint32_t checksum;  // low 28 bits checksum, high bits the flags above
	byte retransmitFrom;
	byte unused1;
	byte startTic;  // low 8 bits of the tic of cmds[0]
	byte player;    // sender's player; bit 7 not read
	byte numTics;
	byte unused2;
	ticcmd_t cmds[BACKUPTICS];
};
static_assert(offsetof(netpacket_t, cmds) == 10, "commands follow the 10-byte packet header");
static_assert(sizeof(netpacket_t) == 524, "the packet buffer holds the largest packet, 522 bytes");

// What the classic code and a transport exchange.
struct netcomm_t {
	int32_t commId;
	int16_t command;     // CMD_SEND or CMD_GET
	int16_t remoteNode;  // -1: no packet
	int16_t dataLength;
	int16_t numNodes;
	int16_t ticDupParm;
	int16_t extraTics;
	int16_t netDeathmatch;
	int16_t netConsolePlayer;
	int16_t netNumPlayers;
	int16_t angleOffset;  // not used
	int16_t drone;        // not used
	netpacket_t data;
};

// Bytes of a packet of n commands.
inline int NetbufferSizeFor(int n) {
	return 10 + 8 * n;
}

// The transport: on CMD_SEND deliver g->netcomm.dataLength bytes of g->netcomm.data to remoteNode; on CMD_GET
// place one received packet there with remoteNode and dataLength set, or set remoteNode to -1. Both empty
// until something installs others; shared by all instances.
extern void (*netSend)();
extern void (*netGet)();

// Clears the node tables, starts the network and sets the console and display players.
void D_CheckNetGame();
// True once the network start has finished (at once without a network).
bool D_PollNetworkStart();
// Builds the tic commands that are due and sends them; userCmdMgr null builds from classic input.
void NetUpdate(kuUserCmdMgr* userCmdMgr);
// Runs the tics that every node has supplied; true when at least one ran.
bool TryRunTics(kuUserCmdMgr* userCmdMgr);
// Tells the other nodes this player leaves; the instance becomes a one-node game.
void D_QuitNetGame();
// Agreement on the game settings at start; polled until true.
bool D_ArbitrateNetStart();
void CheckAbort();

void I_InitNetwork();
void I_ShutdownNetwork();
void I_NetCmd();

// Packet layer.
int NetbufferSize();
uint32_t NetbufferChecksum();
// An 8-bit tic from the wire expanded against the next tic to build.
int ExpandTics(int low);
void HSendPacket(int node, uint32_t flags);
bool HGetPacket();
// Consumes every packet waiting; a packet with a bad node, player, count, length or checksum is dropped.
void GetPackets();

#endif
