// The lobby's datagrams: matching each to a peer slot, the connectionless
// types, the reliable messages and unreliable payload of in-band packets,
// and the pump that sends packets, keep-alives and fragments.

#include <cstring>

#include "kulib/BitMsg.h"
#include "kulib/CVar.h"
#include "kulib/Common.h"
#include "sys/session/LZWCompressor.h"
#include "sys/session/Lobby.h"
#include "sys/session/SessionSettings.h"

// Carries a lobby's traffic in both directions. HandlePacket matches a datagram to a peer slot,
// has it decoded, and routes the result to the connectionless dispatcher, the reliable message
// handler, or the snapshot and user command readers. For sending, ProcessOutgoingMsg loads one
// message into the peer's packet processor and SendAnotherFragment takes it out piece by piece and
// passes it to the session callback. PumpPackets drives that side. A message must have left the
// processor completely before the next is loaded, so callers test NumQueuedBytes first.
extern kuCVar net_maxRate;
extern kuCVar net_verboseSnapshot;

namespace {

const int UNRELIABLE_BYTES = 8000;
const int USERCMD_BYTES = 1200;
// A connected peer that has been sent nothing for longer than this gets an empty message.
const int KEEP_ALIVE_MS = 5000;
const int FRAGMENT_GAP_MS = 2;

}  // namespace

// A sender without a matching slot can deliver nothing but connectionless messages. A known peer's
// datagram goes through its own packet processor, which may yield nothing, a connectionless
// message, or reliable messages with an optional payload.
void kuLobby::HandlePacket(lobbyAddress_t& remoteAddress, kuBitMsg fragMsg, uint16_t sessionID) {
	int peer = FindPeer(remoteAddress, sessionID, false);
	byte payloadBuffer[UNRELIABLE_BYTES];
	kuBitMsg payload;
	payload.InitWrite(payloadBuffer, sizeof(payloadBuffer));

	if (peer < 0) {
		int type = 0;
		if (!kuPacketProcessor::ProcessConnectionlessIncoming(fragMsg, payload, type)) {
			Refuse("ProcessConnectionlessIncoming FAILED from %s.\n", remoteAddress.ToString());
			return;
		}
		// The lookup is repeated with its last argument true, so a slot the first one passed over
		// can still be named to the handler and have its heartbeat renewed.
		peer = FindPeer(remoteAddress, sessionID, true);
		if (peer >= 0) {
			peers[peer].lastHeartBeat = clock();
		}
		DispatchConnectionless(remoteAddress, payload, type, peer);
		return;
	}
	if (peers[peer].connectionState == CONNECTION_FREE || peers[peer].packetProc == nullptr) {
		Refuse("NET: Received in-band packet from peer %s with no active connection.\n", remoteAddress.ToString());
		return;
	}

	int userData = 0;
	const int result =
	    peers[peer].packetProc->ProcessIncoming(clock(), peers[peer].sessionID, fragMsg, payload, userData, peer);
	// The datagram gave nothing to deliver, and it does not count as a sign of life either.
	if (result == kuPacketProcessor::RETURN_TYPE_NONE) {
		return;
	}
	peers[peer].lastHeartBeat = clock();
	// For a connectionless message userData carries its type. It is dispatched before the address
	// test below, which therefore applies to in-band traffic alone.
	if (result == kuPacketProcessor::RETURN_TYPE_OOB) {
		DispatchConnectionless(remoteAddress, payload, userData, peer);
		return;
	}

	if (!peers[peer].address.Compare(remoteAddress)) {
		Refuse("NET: Peer with wrong address: %i, %s\n", peer, remoteAddress.ToString());
		return;
	}

	// the processor's store is overwritten by the next datagram, which a handler may cause: copy first
	const kuPacketProcessor& proc = *peers[peer].packetProc;
	const int numReliables = proc.GetNumRecvReliables();
	byte reliableCopy[kuPacketProcessor::MAX_MSG_SIZE];
	int offsets[kuPacketProcessor::MAX_RELIABLE_QUEUE];
	int sizes[kuPacketProcessor::MAX_RELIABLE_QUEUE];
	int used = 0;
	for (int i = 0; i < numReliables; i++) {
		const int size = proc.GetRecvReliableSize(i);
		offsets[i] = used;
		sizes[i] = size;
		// Messages are packed end to end: sizes 10 and 20 give offsets 0 and 10. One that is empty
		// or does not fit gets size 0, which the next loop skips.
		if (size > 0 && used + size <= (int)sizeof(reliableCopy)) {
			memcpy(reliableCopy + used, proc.GetRecvReliable(i), size);
			used += size;
		} else {
			sizes[i] = 0;
		}
	}
	for (int i = 0; i < numReliables; i++) {
		// Looked up again before each message, because handling the previous one may have dropped
		// the peer and made the index stale.
		peer = FindPeer(remoteAddress, sessionID, false);
		if (peer < 0) {
			Refuse("NET: Dropped peer while processing reliable msg's: %i, %s\n", -1, remoteAddress.ToString());
			break;
		}
		if (sizes[i] <= 0) {
			continue;
		}
		kuBitMsg reliable;
		reliable.InitRead(reliableCopy + offsets[i], sizes[i]);
		HandleReliableMsg(peer, reliable, &remoteAddress);
	}

	// The last reliable message may have ended the connection as well, so the payload needs a
	// fresh lookup of its own.
	peer = FindPeer(remoteAddress, sessionID, false);
	if (peer < 0 || peers[peer].connectionState != CONNECTION_ESTABLISHED) {
		// a refused reliable message was counted already
		if (numReliables > 0) {
			kuLib::Printf("NET: In-band message from host with no active connection: %i, %s\n", peer,
			              remoteAddress.ToString());
		} else {
			Refuse("NET: In-band message from host with no active connection: %i, %s\n", peer,
			       remoteAddress.ToString());
		}
		return;
	}
	// Keep-alives and packets that carry only reliable data have no payload, so this is an
	// ordinary way out and not a refusal.
	if (payload.GetSize() == 0 || !loadedForMatch) {
		return;
	}
	if (lobbyType != GetActingGameStateLobbyType()) {
		Refuse("NET: Snapshot msg for non game session lobby %s\n", remoteAddress.ToString());
		return;
	}
	// The direction decides the meaning of the payload: from the host it is a snapshot, and to the
	// host it is user commands.
	if (peer == peerIndexForHost) {
		HandleSnapshotFromHost(peer, payload);
	} else if (IsHost()) {
		HandleUsercmdsFromPeer(peer, payload);
	} else {
		// user commands go to the host only
		Refuse("NET: User commands from peer %i, %s, and we are not a host\n", peer, remoteAddress.ToString());
	}
}

// Here peer may be negative, for a sender that has no slot, so a case that indexes peers has to
// test it first.
void kuLobby::DispatchConnectionless(lobbyAddress_t& from, kuBitMsg& payload, int type, int peer) {
	kuBitMsg msg;
	static const byte none = 0;
	// The payload was filled as a write buffer, so a second message is opened over the same bytes
	// to read them from the start. The static byte supplies a valid pointer when there are none.
	msg.InitRead(payload.GetSize() > 0 ? payload.GetReadData() : &none, payload.GetSize());
	switch (type) {
		case OOB_HELLO: {
			// A hello is matched by an ID made from this lobby's type plus one, so type 1 gives 2,
			// and not by the peer passed in.
			const int existing = FindPeer(from, (uint16_t)(lobbyType + 1), true);
			HandleInitialPeerConnection(msg, from, existing);
			break;
		}
		case OOB_GOODBYE:
		case OOB_GOODBYE_PARTY:
		case OOB_GOODBYE_FULL:
			HandleGoodbyeFromPeer(peer, from, type);
			break;
		case OOB_RESOURCE_LIST:
			if (lobbyType != GetActingGameStateLobbyType()) {
				Refuse("NET: Resource list for non game session lobby %s\n", from.ToString());
			} else if (peer == peerIndexForHost && peer >= 0) {
				// The test for a non-negative peer keeps this index in range whatever value
				// peerIndexForHost holds.
				if (peers[peer].connectionState != CONNECTION_ESTABLISHED) {
					Refuse("NET: Resource list from host with no game connection: %i, %s\n", peer, from.ToString());
				}
			} else {
				Refuse("NET: Resource list from non-host %i, %s\n", peer, from.ToString());
			}
			break;
		case OOB_VOICE_AUDIO:
			if (sessionCB != nullptr) {
				sessionCB->HandleOobVoiceAudio(from, msg);
			}
			break;
		case OOB_MATCH_QUERY:
		case OOB_SYSTEMLINK_QUERY:
			if (sessionCB != nullptr) {
				sessionCB->HandleServerQueryRequest(from, msg, type);
			}
			break;
		case OOB_MATCH_QUERY_ACK:
			if (sessionCB != nullptr) {
				sessionCB->HandleServerQueryAck(from, msg);
			}
			break;
		case OOB_MIGRATE_INVITE:
			HandleMigrationInvite(from, msg);
			break;
		case OOB_BANDWIDTH_TEST:
			// The order matters: a negative peer has to be ruled out before its slot is read.
			if (peer < 0 || IsHost() || peer != peerIndexForHost ||
			    peers[peer].connectionState != CONNECTION_ESTABLISHED) {
				// only this lobby's host tests this machine's downstream
				Refuse("NET: Bandwidth test from %s that is not our host\n", from.ToString());
				break;
			}
			HandleBandwidthTestPacket(peer, msg);
			break;
		default:
			Refuse("NET: Unknown oob packet %d from %s (%d)\n", type, from.ToString(), peer);
			break;
	}
}

void kuLobby::HandleSnapshotFromHost(int peer, const kuBitMsg& payload) {
	peer_t& host = peers[peer];
	if (host.snapProc == nullptr) {
		return;
	}
	kuSnapShot snapshot;
	// Points at a local object, so it is valid only during this call and has to be cleared before
	// the function returns.
	receivingSnapshot = &snapshot;
	int number = -1;
	int base = -1;
	bool complete = false;
	if (host.snapProc->ReceiveSnapshotDelta(payload.GetReadData(), payload.GetSize(), 0, number, base, snapshot,
	                                        complete)) {
		if (net_verboseSnapshot.GetInteger() > 1) {
			kuLib::Printf("NET: Got %s snapshot %d delta'd against %d. SS Time: %d\n", complete ? "full" : "partial",
			              number, base, snapshot.GetTime());
		}
		// Outside a match the acknowledgement goes as a reliable message of its own. In the user
		// command stream it is the leading number that HandleUsercmdsFromPeer reads.
		if (SessionState() != SESSION_INGAME && number != -1) {
			const int queued = host.snapProc->NumQueuedDeltas();
			const int newest = queued > 0 ? host.snapProc->QueuedDeltaSequence(queued - 1) : -1;
			int rate = 0;
			// While the newest queued delta is unchanged, the earlier rate is reported again
			// instead of a new measurement, so one sequence number goes with one rate.
			if (newest == host.lastSnapAck) {
				rate = (int)host.reportedRecvBps;
			} else {
				rate = (int)host.packetProc->incomingRateBytes;
				rate = rate < 0 ? 0 : (rate > 10240 ? 10240 : rate);
				host.reportedRecvBps = (float)rate;
				host.lastSnapAck = newest;
			}
			// The rate travels in sixths to keep a fraction in 16 bits. The cap of 10240 gives
			// 61440, which still fits below 65535.
			int value = rate * 6;
			value = value < 0 ? 0 : (value > 65535 ? 65535 : value);
			byte buffer[32];
			kuBitMsg ack;
			ack.InitWrite(buffer, sizeof(buffer));
			ack.WriteLong(newest);
			ack.WriteUShort(value);
			QueueReliableMessage(peer, RELIABLE_SNAPSHOT_ACK, buffer, ack.GetSize());
		}
		// A partial snapshot may be acknowledged above, but the game sees it only once it is
		// complete.
		if (complete) {
			if (sessionCB != nullptr) {
				sessionCB->ReceivedFullSnap();
			}
			if (kuLib::common != nullptr) {
				kuLib::common->NetReceiveSnapshot(snapshot);
			}
		}
	}
	receivingSnapshot = nullptr;
}

// Unpacks a compressed stream holding a four-byte snapshot number, a two-byte receive rate and
// then the commands. The first two are the peer's acknowledgement, and the rest goes to the game.
void kuLobby::HandleUsercmdsFromPeer(int peer, const kuBitMsg& payload) {
	lzwCompressionData_t lzwData;
	kuLZWCompressor lzw(&lzwData);
	lzw.Start(const_cast<uint8_t*>(payload.GetReadData()), payload.GetSize());
	int number = 0;
	// The low byte comes first: bytes 44, 1, 0, 0 give 44 + 256 = 300. A stream that ends early
	// supplies zeros for the missing bytes.
	for (int i = 0; i < 4; i++) {
		const int c = lzw.ReadByte(true);
		number |= (c < 0 ? 0 : c) << (i * 8);
	}
	int value = 0;
	for (int i = 0; i < 2; i++) {
		const int c = lzw.ReadByte(true);
		value |= (c < 0 ? 0 : c) << (i * 8);
	}
	byte cmds[USERCMD_BYTES];
	int numCmdBytes = 0;
	// Reads up to the end of the stream or 1200 bytes, whichever comes first.
	for (; numCmdBytes < USERCMD_BYTES; numCmdBytes++) {
		const int c = lzw.ReadByte(true);
		if (c < 0) {
			break;
		}
		cmds[numCmdBytes] = (byte)c;
	}
	peer_t& slot = peers[peer];
	// The rate is taken over only with a new snapshot number. Dividing by 6 undoes the sender's
	// scaling, so 18000 becomes 3000.
	if (number != slot.lastSnapAck) {
		slot.lastSnapAck = number;
		slot.reportedRecvBps = (float)value / 6.0f;
	}
	if (net_verbose.GetBool() && number <= 49) {
		kuLib::Printf("NET: peer %d ack'd snapNum %d\n", peer, number);
	}
	ApplySnapshotDelta(peer, number);
	if (kuLib::common != nullptr) {
		kuBitMsg msg;
		msg.InitRead(cmds, numCmdBytes);
		kuLib::common->NetReceiveUsercmds(peer, msg);
	}
}

// The order of the passes matters. Resends come before keep-alives because they renew lastSendTime
// and so make a keep-alive needless, and fragments come last so that a message loaded in this call
// can begin to leave at once.
void kuLobby::PumpPackets() {
	const int now = clock();
	for (peer_t& peer : peers) {
		if (peer.connectionState == CONNECTION_ESTABLISHED && peer.packetProc != nullptr) {
			peer.packetProc->UpdateOutgoingRate(now, 0);
			peer.packetProc->UpdateIncomingRate(now, 0);
		}
	}
	for (int p = 0; p < peers.Num(); p++) {
		ResendReliables(p);
	}
	for (int p = 0; p < peers.Num(); p++) {
		peer_t& peer = peers[p];
		// The test for queued bytes is required, since ProcessOutgoingMsg raises an error while an
		// earlier message is still being sent.
		if (peer.connectionState == CONNECTION_ESTABLISHED && peer.packetProc != nullptr &&
		    peer.packetProc->NumQueuedBytes() == 0 && now - peer.lastSendTime > KEEP_ALIVE_MS) {
			ProcessOutgoingMsg(p, nullptr, 0, false, 0);
		}
	}
	for (int p = 0; p < peers.Num(); p++) {
		SendAnotherFragment(p);
	}
}

void kuLobby::ResendReliables(int p) {
	if (p < 0 || p >= peers.Num()) {
		return;
	}
	peer_t& peer = peers[p];
	if (peer.connectionState != CONNECTION_ESTABLISHED || peer.packetProc == nullptr ||
	    peer.packetProc->NumQueuedBytes() > 0 || !peer.packetProc->CanSendMoreData()) {
		return;
	}
	// The wait grows with the connection's delay but has a floor. A round trip of 300 ms gives
	// half of it, 150 ms, in a match, while a party outside a match stays at 500 ms. Other lobbies
	// use 20 ms.
	int interval = 20;
	const int halfRtt = peer.lastPingRtt / 2;
	if (SessionState() == SESSION_INGAME) {
		interval = halfRtt > 100 ? halfRtt : 100;
	} else if (lobbyType == TYPE_PARTY) {
		interval = halfRtt > 500 ? halfRtt : 500;
	}
	// Nothing is sent unless a reliable message is waiting or an acknowledgement is owed. The
	// message itself is empty, as the processor adds the reliable part.
	if (clock() - peer.lastInBandSendTime >= interval &&
	    (peer.packetProc->GetNumReliables() > 0 || peer.packetProc->queuedReliableAck >= 0)) {
		ProcessOutgoingMsg(p, nullptr, 0, false, 0);
	}
}

// Only loads the message into the processor; the bytes leave through SendAnotherFragment. Null
// data or a size of zero is allowed and makes an empty message.
void kuLobby::ProcessOutgoingMsg(int p, const void* data, int size, bool isOOB, int userData) {
	if (p < 0 || p >= peers.Num() || peers[p].connectionState != CONNECTION_ESTABLISHED ||
	    peers[p].packetProc == nullptr) {
		kuLib::Printf("peer.GetConnectionState() != CONNECTION_ESTABLISHED\n");
		return;
	}
	peer_t& peer = peers[p];
	if (peer.packetProc->NumQueuedBytes() > 0) {
		kuLib::Error("FATAL: Attempt to process a packet while fragments still need to be sent.\n");
	}
	const int now = clock();
	peer.lastSendTime = now;
	// Connectionless traffic does not touch this second clock, so it cannot postpone the resending
	// of reliable messages.
	if (!isOOB) {
		peer.lastInBandSendTime = now;
	}
	static const byte none = 0;
	kuBitMsg msg;
	msg.InitRead(data != nullptr && size > 0 ? (const byte*)data : &none, data != nullptr && size > 0 ? size : 0);
	peer.packetProc->ProcessOutgoing(now, msg, isOOB, userData);
}

// Sends at most one fragment and returns whether one was produced. False also covers the ordinary
// cases of nothing queued, a processor that is holding back, and a call too soon after the last.
bool kuLobby::SendAnotherFragment(int p) {
	if (p < 0 || p >= peers.Num()) {
		if (net_verbose.GetBool()) {
			kuLib::Printf("NET: CanSendMoreData %i NO: not a peer\n", p);
		}
		return false;
	}
	peer_t& peer = peers[p];
	if (peer.connectionState != CONNECTION_ESTABLISHED || peer.packetProc == nullptr ||
	    peer.packetProc->NumQueuedBytes() == 0) {
		return false;
	}
	if (!peer.packetProc->CanSendMoreData()) {
		return false;
	}
	const int now = clock();
	// Keeps fragments to one peer at least 2 ms apart, so a large message is spread over several
	// pumps.
	if (now - peer.lastFragmentSendTime < FRAGMENT_GAP_MS) {
		if (net_verbose.GetBool()) {
			kuLib::Printf("Too soon to send another packet. Delta: %d \n", now - peer.lastFragmentSendTime);
		}
		return false;
	}
	peer.lastFragmentSendTime = now;
	byte buffer[kuPacketProcessor::MAX_FINAL_PACKET_SIZE];
	kuBitMsg out;
	out.InitWrite(buffer, sizeof(buffer));
	const bool produced = peer.packetProc->GetSendFragment(now, peer.sessionID, out);
	if (produced && sessionCB != nullptr) {
		sessionCB->SendRawPacket(peer.address, buffer, out.GetSize(), lobbyType == TYPE_GAME_STATE);
	}
	// The remainder stays in the processor for a later pump, and until it has gone no new message
	// may be loaded for this peer.
	if (peer.packetProc->NumQueuedBytes() > 0 && net_verbose.GetBool()) {
		kuLib::Printf("More packets left after ::SendAnotherFragment\n");
	}
	return produced;
}

bool kuLobby::CanSendMoreData(int p) {
	if (p < 0 || p >= peers.Num()) {
		if (net_verbose.GetBool()) {
			kuLib::Printf("NET: CanSendMoreData %i NO: not a peer\n", p);
		}
		return false;
	}
	if (peers[p].connectionState != CONNECTION_ESTABLISHED || peers[p].packetProc == nullptr) {
		if (net_verbose.GetBool()) {
			kuLib::Printf("NET: CanSendMoreData %i NO: not connected\n", p);
		}
		return false;
	}
	const int maxRate = net_maxRate.GetInteger();
	// The setting counts units of 1024 bytes, so 64 allows a measured rate of up to 65536, and 0
	// means no limit.
	return maxRate == 0 || peers[p].packetProc->outgoingRateBytes <= (float)maxRate * 1024.0f;
}
