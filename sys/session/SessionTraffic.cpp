/*
 * Stands between the session's socket and its lobbies, and can delay, queue or drop packets to
 * imitate a poor connection. Outgoing packets go straight to the port or wait in a send queue,
 * which is emptied on later sends and reads; incoming ones pass through a receive queue when
 * latency is simulated. HandlePackets reads what is due and passes each packet to the lobby its
 * session identifier names. Both queues draw their packets from one shared free list. The last
 * methods ask for servers on the local network, answer such queries and forward the answers to a
 * search.
 */
#include "sys/session/SessionTraffic.h"

#include <cstring>

#include "kulib/BitMsg.h"
#include "sys/Sys.h"
#include "sys/session/DedicatedServerSearch.h"
#include "sys/session/Lobby.h"
#include "sys/session/PacketProcessor.h"
#include "sys/session/SessionSettings.h"

namespace {

const int SERVER_QUERY_BYTES = 1190;

}  // namespace

// Time and outgoing rate come through replaceable functions. Until another is set, the outgoing
// rate counts as 0.
kuSessionTraffic::kuSessionTraffic(kuNetSessionPort& port_) : port(port_) {
	clock = [] { return Sys_Milliseconds(); };
	outgoingRate = [] { return 0; };
}

// Takes a packet from the free list, adding a block of PACKETS_PER_BLOCK when it is empty. The
// blocks own the memory, so a packet goes back through FreePacket and is never deleted singly.
kuSessionTraffic::kuQueuePacket* kuSessionTraffic::AllocPacket() {
	if (freePackets == nullptr) {
		blocks.emplace_back(new kuQueuePacket[PACKETS_PER_BLOCK]);
		kuQueuePacket* block = blocks.back().get();
		for (int i = 0; i < PACKETS_PER_BLOCK; i++) {
			block[i].next = freePackets;
			freePackets = &block[i];
		}
	}
	kuQueuePacket* packet = freePackets;
	freePackets = packet->next;
	packet->next = nullptr;
	return packet;
}

// The packet must have left its queue already, because its next pointer now links the free list.
void kuSessionTraffic::FreePacket(kuQueuePacket* packet) {
	packet->next = freePackets;
	freePackets = packet;
}

// The queue must not be empty; the callers test that first.
kuSessionTraffic::kuQueuePacket* kuSessionTraffic::PopHead(packetQueue_t& queue) {
	kuQueuePacket* packet = queue.head;
	queue.head = packet->next;
	// Without this reset the next QueuePacket would link its packet behind one that has already
	// left.
	if (queue.head == nullptr) {
		queue.tail = nullptr;
	}
	packet->next = nullptr;
	return packet;
}

// Appends without sorting by time. A packet due at 1000 behind one due at 1200 therefore leaves at
// 1200, which keeps the sending order.
void kuSessionTraffic::QueuePacket(packetQueue_t& queue, int time, const lobbyAddress_t& to, const void* data, int size,
                                   bool dedicated) {
	kuQueuePacket* packet = AllocPacket();
	// The copy is bounded by the packet's fixed buffer: a negative size becomes 0 and a larger one
	// is cut to MAX_PACKET_SIZE.
	const int kept = size < 0 ? 0 : (size > MAX_PACKET_SIZE ? MAX_PACKET_SIZE : size);
	packet->address = to;
	packet->size = kept;
	packet->dedicated = dedicated;
	packet->time = time;
	memcpy(packet->data, data, kept);
	if (queue.tail != nullptr) {
		queue.tail->next = packet;
	} else {
		queue.head = packet;
	}
	queue.tail = packet;
}

// Takes off the elapsed share of a second: a rate of 1000 falls to 750 after 250 ms. After a full
// second or more the result would be zero or negative, so it stops at 0.
void kuSessionTraffic::Decay(float& rate, int& rateTime, int now) const {
	if (rateTime < now) {
		rate -= (float)(now - rateTime) * rate / 1000.0f;
		if (rate < 0.0f) {
			rate = 0.0f;
		}
		rateTime = now;
	}
}

void kuSessionTraffic::SendRawPacket(const lobbyAddress_t& to, const void* data, int size, bool dedicated) {
	const int now = clock();
	const float upstream = net_forceUpstream.GetFloat();
	const int queueKB = net_forceUpstreamQueue.GetInteger();
	const int latency = net_forceLatency.GetInteger();
	bool queued = false;
	if (upstream != 0.0f) {
		const int outgoing = outgoingRate();
		Decay(upstreamDropRate, upstreamDropRateTime, now);
		// Bytes recently dropped are taken off the measured rate. With a limit of 32, or 32768
		// bytes per second, a rate of 40000 is over, but after 10000 dropped bytes it counts as
		// 30000 and the next packet passes.
		if ((float)outgoing - upstreamDropRate + upstreamQueueRate > upstream * 1024.0f) {
			if (queueKB != 0 && queuedBytes + size <= queueKB * 1024) {
				queuedBytes += size;
				// The wait is the time the whole queue, this packet included, needs at the limit:
				// 16384 bytes at 32 kB/s take 500 ms. The limit is nonzero here, so the division
				// is defined.
				const int delay = (int)((float)queuedBytes / (1024.0f * upstream) * 1000.0f);
				if (net_verboseSimulatedTraffic.GetBool()) {
					kuLib::Printf("queuing packet: %d bytes delayed %d ms\n", size, delay);
				}
				QueuePacket(sendQueue, now + delay, to, data, size, dedicated);
				queued = true;
			} else {
				if (net_verboseSimulatedTraffic.GetBool()) {
					kuLib::Printf(queueKB != 0 ? "full queue: drop %d bytes to %s\n" : "drop %d bytes to %s\n", size,
					              to.ToString());
				}
				upstreamDropRate += (float)size;
				return;
			}
		}
	}
	// Sent directly just when nothing is waiting; otherwise this packet would overtake older ones.
	if (latency == 0 && sendQueue.IsEmpty()) {
		port.SendRawPacket(to, data, size);
		return;
	}
	// The bytes are counted under the same condition by which TickSendQueue subtracts them, so
	// both places must change together.
	if (upstream != 0.0f && queueKB != 0) {
		if (!queued) {
			// under the limit, yet others wait: it leaves behind them, never lost
			queuedBytes += size;
			QueuePacket(sendQueue, now + latency / 2, to, data, size, dedicated);
		}
	} else {
		QueuePacket(sendQueue, now + latency / 2, to, data, size, dedicated);
	}
	// A packet queued without delay is already due, so it leaves now if nothing ahead of it still
	// waits.
	TickSendQueue();
}

void kuSessionTraffic::TickSendQueue() {
	const int now = clock();
	const bool limited = net_forceUpstream.GetFloat() != 0.0f && net_forceUpstreamQueue.GetInteger() != 0;
	// Stops at the first packet that is not due, even if a later one is, so the order holds.
	while (!sendQueue.IsEmpty() && sendQueue.head->time <= now) {
		kuQueuePacket* packet = PopHead(sendQueue);
		port.SendRawPacket(packet->address, packet->data, packet->size);
		if (limited) {
			Decay(upstreamQueueRate, upstreamQueueRateTime, now);
			queuedBytes -= packet->size;
			if (net_verboseSimulatedTraffic.GetBool()) {
				kuLib::Printf("send queued packet size %d to %s\n", packet->size, packet->address.ToString());
			}
		}
		FreePacket(packet);
	}
}

// A packet longer than maxSize is cut and the rest is lost, since it goes back to the free list at
// once.
bool kuSessionTraffic::ReadRawPacketFromQueue(int now, lobbyAddress_t& from, void* data, int& size, bool& dedicated,
                                              int maxSize) {
	if (recvQueue.IsEmpty() || recvQueue.head->time > now) {
		return false;
	}
	kuQueuePacket* packet = PopHead(recvQueue);
	from = packet->address;
	size = packet->size < maxSize ? packet->size : maxSize;
	dedicated = packet->dedicated;
	memcpy(data, packet->data, size);
	FreePacket(packet);
	return true;
}

// Also drives the delayed sends, so these go out even when nothing new is sent. A false result
// means that no packet is due, though some may still wait in the queue.
bool kuSessionTraffic::ReadRawPacket(lobbyAddress_t& from, void* data, int& size, bool& dedicated, int maxSize) {
	if (!sendQueue.IsEmpty()) {
		TickSendQueue();
	}
	const int now = clock();
	const int latency = net_forceLatency.GetInteger();
	const int room = maxSize < MAX_PACKET_SIZE ? maxSize : MAX_PACKET_SIZE;
	// Up to two datagrams are taken from the socket per call while one at most is returned, so the
	// queue can grow but a backlog in the socket shrinks.
	for (int i = 0; i < 2; i++) {
		if (latency == 0 && recvQueue.IsEmpty()) {
			// nothing to keep in order behind: straight from the socket into the caller's buffer
			if (port.ReadRawPacket(from, data, size, room)) {
				dedicated = false;
				return true;
			}
			continue;
		}
		lobbyAddress_t sender;
		uint8_t buffer[MAX_PACKET_SIZE];
		int read = 0;
		if (!port.ReadRawPacket(sender, buffer, read, room)) {
			continue;
		}
		// With a latency of 100, a packet read at 1000 becomes due at 1050.
		if (latency != 0) {
			QueuePacket(recvQueue, now + latency / 2, sender, buffer, read, false);
		} else {
			// The latency was switched off while older packets still wait. Time 0 makes this one
			// due as soon as it reaches the head.
			QueuePacket(recvQueue, 0, sender, buffer, read, false);
		}
	}
	return ReadRawPacketFromQueue(now, from, data, size, dedicated, maxSize);
}

// Handles packets until none is due. A packet of size 0 also ends the loop, and what follows it is
// left for the next call.
void kuSessionTraffic::HandlePackets(const dispatch_t& dispatch) {
	uint8_t buffer[MAX_PACKET_SIZE];
	lobbyAddress_t from;
	int size = 0;
	bool dedicated = false;
	while (ReadRawPacket(from, buffer, size, dedicated, sizeof(buffer)) && size > 0) {
		kuBitMsg msg;
		msg.InitRead(buffer, size);
		// a datagram too short for an identifier (-1) names no lobby either
		const int sessionID = kuPacketProcessor::GetSessionID(msg);
		if (sessionID <= 0) {
			kuLib::Printf("NET: Invalid sessionID %s.\n", from.ToString());
			continue;
		}
		// The low two bits name the lobby: identifier 6 goes to lobby type 2, while 4 gives 0 and
		// is passed over without a message.
		const int lobbyType = sessionID & 3;
		if (lobbyType != 0) {
			dispatch(lobbyType, from, msg, sessionID);
		}
	}
}

// The query holds nothing but the version checksum. It goes through the party lobby as a
// connectionless message, since no connection to the hosts exists yet.
void kuSessionTraffic::ListServersCommon(kuLobby& partyLobby) {
	netadr_t broadcast = {};
	broadcast.type = NA_BROADCAST;
	broadcast.port = (uint16_t)net_port.GetInteger();
	lobbyAddress_t to;
	to.InitFromNetadr(broadcast);
	uint8_t buffer[SERVER_QUERY_BYTES];
	kuBitMsg msg;
	msg.InitWrite(buffer, sizeof(buffer));
	const uint32_t checksum = NetGetVersionChecksum();
	msg.WriteLong((int)checksum);
	if (net_verbose.GetBool()) {
		kuLib::Printf("ListServers: Hash checksum: %u, broadcasting to: %s\n", checksum, to.ToString());
	}
	partyLobby.SendConnectionLess(to, kuLobby::OOB_MATCH_QUERY, buffer, msg.GetSize());
}

// Always answers, with a refusal if need be. The tests do not stop at the first failure, so the
// verbose output can show several reasons for one query.
void kuSessionTraffic::HandleDedicatedServerQueryRequest(const lobbyAddress_t& from, kuBitMsg& msg, kuLobby& partyLobby,
                                                         const kuLobby& gameLobby, const kuLobby& activeLobby,
                                                         sessionState_t state, kuLocalUser* master) {
	const bool verbose = net_verbose.GetBool();
	if (verbose) {
		kuLib::Printf("HandleDedicatedServerQueryRequest from %s\n", from.ToString());
	}
	bool canJoin = true;
	const uint32_t version = (uint32_t)msg.ReadLong();
	// A query too short for a checksum is treated like a wrong version.
	if (msg.IsReadOverflowed() || version != NetGetVersionChecksum()) {
		canJoin = false;
		if (verbose) {
			kuLib::Printf("HandleServerQueryRequest: Invalid version from %s\n", from.ToString());
		}
	}
	if (!partyLobby.IsHost()) {
		canJoin = false;
		if (verbose) {
			kuLib::Printf("HandleServerQueryRequest: Not host of party\n");
		}
	}
	if (partyLobby.IsLobbyFull() || gameLobby.IsLobbyFull()) {
		canJoin = false;
		if (verbose) {
			kuLib::Printf("No free slots\n");
		}
	}
	// Relies on the order of the state values: those from SESSION_PARTY_LOBBY to SESSION_BUSY
	// count as open.
	if (state < SESSION_PARTY_LOBBY || state > SESSION_BUSY ||
	    (partyLobby.GetMatchParms().matchFlags & MATCH_INVITE_REQUIRED) != 0) {
		canJoin = false;
	}
	const bool headless = net_headlessServer.GetBool();
	// This also guards the name written below: when canJoin holds and the host is not headless,
	// master is not null.
	if (master == nullptr && !headless) {
		canJoin = false;
	}

	uint8_t buffer[SERVER_QUERY_BYTES];
	kuBitMsg reply;
	reply.InitWrite(buffer, sizeof(buffer));
	reply.WriteBool(canJoin);
	// A refusal is just the one false bit; the reader must not expect the fields after it.
	if (canJoin) {
		reply.WriteString(headless ? "" : master->GetGamerTag());
		const bool gameKnown = gameLobby.IsHost() || gameLobby.IsPeer();
		// -1 marks mode and map as unknown when this machine is in no game lobby.
		reply.WriteChar(gameKnown ? gameLobby.GetMatchParms().gameMode : -1);
		reply.WriteChar(gameKnown ? gameLobby.GetMatchParms().gameMap : -1);
		reply.WriteBool(state > SESSION_GAME_LOBBY);
		// The user count goes ahead of the names, so the reader knows how many strings follow the
		// slot number.
		reply.WriteLong(activeLobby.GetNumLobbyUsers());
		reply.WriteLong(activeLobby.GetMatchParms().numSlots);
		for (int i = 0; i < activeLobby.GetNumLobbyUsers(); i++) {
			reply.WriteString(activeLobby.GetLobbyUser(i)->gamertag);
		}
	}
	partyLobby.SendConnectionLess(from, kuLobby::OOB_MATCH_QUERY_ACK, buffer, reply.GetSize());
}

void kuSessionTraffic::HandleDedicatedServerQueryAck(const lobbyAddress_t& from, kuBitMsg& msg,
                                                     kuDedicatedServerSearch* search) {
	if (net_verbose.GetBool()) {
		kuLib::Printf("HandleDedicatedServerQueryAck from %s\n", from.ToString());
	}
	// An answer that arrives when no search exists is dropped.
	if (search != nullptr) {
		search->HandleQueryAck(from, msg);
	}
}
