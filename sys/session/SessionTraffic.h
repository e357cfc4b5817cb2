#ifndef SYS_SESSION_SESSIONTRAFFIC_H
#define SYS_SESSION_SESSIONTRAFFIC_H

// What the session puts between its port and its lobbies: the send and
// receive queues that simulate latency (net_forceLatency) and a limited
// upstream (net_forceUpstream, net_forceUpstreamQueue), and the dispatch of
// every readable datagram to the lobby its session identifier names. With
// every net_force* at 0 datagrams go straight to and from the port. The
// clock is a seam a test can advance. Main thread.

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "sys/Session.h"
#include "sys/session/SessionPort.h"

class kuBitMsg;
class kuDedicatedServerSearch;
class kuLobby;

class kuSessionTraffic {
public:
	static const int MAX_PACKET_SIZE = 1200;
	static const int PACKETS_PER_BLOCK = 64;

	struct kuQueuePacket {
		uint8_t data[MAX_PACKET_SIZE];
		lobbyAddress_t address;
		int32_t size = 0;
		int32_t time = 0;  // from when it may leave or be delivered
		bool dedicated = false;
		kuQueuePacket* next = nullptr;
	};
	struct packetQueue_t {
		kuQueuePacket* head = nullptr;
		kuQueuePacket* tail = nullptr;
		bool IsEmpty() const { return head == nullptr; }
	};

	// The lobby a datagram's session identifier names: 1 party, 2 game, 3 game state.
	typedef std::function<void(int lobbyType, const lobbyAddress_t& from, kuBitMsg& msg, int sessionID)> dispatch_t;

	explicit kuSessionTraffic(kuNetSessionPort& port);
	kuSessionTraffic(const kuSessionTraffic&) = delete;
	kuSessionTraffic& operator=(const kuSessionTraffic&) = delete;

	void SendRawPacket(const lobbyAddress_t& to, const void* data, int size, bool dedicated);
	// True when a datagram is delivered; at most two are taken from the port per call.
	bool ReadRawPacket(lobbyAddress_t& from, void* data, int& size, bool& dedicated, int maxSize);
	// Appends a copy (at most MAX_PACKET_SIZE bytes are kept).
	void QueuePacket(packetQueue_t& queue, int time, const lobbyAddress_t& to, const void* data, int size,
	                 bool dedicated);
	bool ReadRawPacketFromQueue(int now, lobbyAddress_t& from, void* data, int& size, bool& dedicated, int maxSize);
	void TickSendQueue();
	// Hands every readable datagram to dispatch; identifier 0 is reported and dropped, lobby bits 0 dropped.
	void HandlePackets(const dispatch_t& dispatch);

	// Server queries. The query: this build's version checksum, broadcast on net_port through the party lobby.
	static void ListServersCommon(kuLobby& partyLobby);
	// The answer to a query from `from`, sent through the party lobby: whether joining is offered and, when it
	// is, the host's name, the game's mode and map, whether it is in game and the users of the active lobby.
	// master is the master local user (null: none); state the session's public state.
	static void HandleDedicatedServerQueryRequest(const lobbyAddress_t& from, kuBitMsg& msg, kuLobby& partyLobby,
	                                              const kuLobby& gameLobby, const kuLobby& activeLobby,
	                                              sessionState_t state, kuLocalUser* master);
	static void HandleDedicatedServerQueryAck(const lobbyAddress_t& from, kuBitMsg& msg,
	                                          kuDedicatedServerSearch* search);

	float GetUpstreamDropRate() const { return upstreamDropRate; }
	float GetUpstreamQueueRate() const { return upstreamQueueRate; }
	int GetQueuedBytes() const { return queuedBytes; }
	int NumPooledPackets() const { return (int)blocks.size() * PACKETS_PER_BLOCK; }

	// Sys_Milliseconds unless a test sets its own.
	std::function<int()> clock;
	// The acting game-state lobby's outgoing rate in bytes per second; 0 while there is none.
	std::function<int()> outgoingRate;

	packetQueue_t sendQueue;
	packetQueue_t recvQueue;

private:
	kuQueuePacket* AllocPacket();
	void FreePacket(kuQueuePacket* packet);
	kuQueuePacket* PopHead(packetQueue_t& queue);
	// Loses the share of the rate that the elapsed time has paid back.
	void Decay(float& rate, int& rateTime, int now) const;

	kuNetSessionPort& port;
	std::vector<std::unique_ptr<kuQueuePacket[]>> blocks;
	kuQueuePacket* freePackets = nullptr;
	float upstreamDropRate = 0.0f;
	int upstreamDropRateTime = 0;
	float upstreamQueueRate = 0.0f;
	int upstreamQueueRateTime = 0;
	int queuedBytes = 0;
};

#endif
