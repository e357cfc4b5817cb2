// The health of a lobby's connections: the host's pings and the shared
// round trips, silence time-outs on both sides, the fading-host signal, and
// the host's bandwidth test that throttles peers with a poor downstream.

#include "kulib/BitMsg.h"
#include "kulib/CVar.h"
#include "kulib/Common.h"
#include "kulib/hashing/MD5.h"
#include "sys/session/Lobby.h"
#include "sys/session/SessionSettings.h"

kuCVar net_peerTimeoutInSeconds("net_peerTimeoutInSeconds", "30", CVAR_INTEGER | CVAR_STATIC,
                                "If the host hasn't received a response from a peer in this amount of time (in "
                                "seconds), the peer will be disconnected.");
kuCVar net_peerTimeoutInSeconds_Lobby("net_peerTimeoutInSeconds_Lobby", "20", CVAR_INTEGER | CVAR_STATIC,
                                      "If the host hasn't received a response from a peer in this amount of time (in "
                                      "seconds), the peer will be disconnected.");
kuCVar net_bw_challenge_enable("net_bw_challenge_enable", "0", CVAR_BOOL | CVAR_STATIC,
                               "Enable pre game bandwidth challenge for throttling snap rate");
kuCVar net_bw_test_interval("net_bw_test_interval", "33", CVAR_INTEGER | CVAR_STATIC,
                            "MS - how often to send packets in bandwidth test");
kuCVar net_bw_test_numPackets("net_bw_test_numPackets", "30", CVAR_INTEGER | CVAR_STATIC,
                              "Number of bandwidth challenge packets to send");
kuCVar net_bw_test_packetSizeBytes("net_bw_test_packetSizeBytes", "1024", CVAR_INTEGER | CVAR_STATIC,
                                   "Size of each packet to send out");
kuCVar net_bw_test_timeout("net_bw_test_timeout", "500", CVAR_INTEGER | CVAR_STATIC,
                           "MS after receiving a bw test packet that client will time out");
kuCVar net_bw_test_host_timeout("net_bw_test_host_timeout", "3000", CVAR_INTEGER | CVAR_STATIC,
                                "How long host will wait in MS to hear bw results from peers");
kuCVar net_bw_test_throttle_rate_pct("net_bw_test_throttle_rate_pct", "0.80", CVAR_FLOAT | CVAR_STATIC,
                                     "Min rate % a peer must match in bandwidth challenge before being throttled. "
                                     "1.0=perfect, 0.0=received nothing");
kuCVar net_bw_test_throttle_byte_pct("net_bw_test_throttle_byte_pct", "0.80", CVAR_FLOAT | CVAR_STATIC,
                                     "Min byte % a peer must match in bandwidth challenge before being throttled. "
                                     "1.0=perfect (received everything) 0.0=Received nothing");
kuCVar net_bw_test_throttle_seq_pct("net_bw_test_throttle_seq_pct", "0.80", CVAR_FLOAT | CVAR_STATIC,
                                    "Min sequence % a peer must match in bandwidth test before being throttled. "
                                    "1.0=perfect. This score will be more adversely affected by packet loss than "
                                    "byte %");

namespace {

const int PING_INTERVAL_MS = 3000;
const int PING_VALUES_STALE_MS = 4000;
const int LOSING_HOST_QUEUE = 32;
const int BW_RESULTS_BYTES = 8000;

}  // namespace

void kuLobby::PumpPings() {
	if (IsHost()) {
		PingPeers();
		SendPingValues();
		ServerUpdateBandwidthTest();
		SendMigrationGameData();
	} else if (IsPeer()) {
		ClientUpdateBandwidthTest();
		if (clock() - lastPingValuesTime > PING_VALUES_STALE_MS && migrationState == MIGRATE_NONE) {
			for (lobbyUser_t* user : userList) {
				user->pingMs = 999999;
			}
		}
	}
}

void kuLobby::PingPeers() {
	if (!IsHost()) {
		return;
	}
	const int now = clock();
	for (int p = 0; p < peers.Num(); p++) {
		peer_t& peer = peers[p];
		if (peer.connectionState != CONNECTION_ESTABLISHED || peer.nextPing > now) {
			continue;
		}
		peer.nextPing = now + PING_INTERVAL_MS;
		byte buffer[4];
		kuBitMsg msg;
		msg.InitWrite(buffer, sizeof(buffer));
		msg.WriteLong(now);
		QueueReliableMessage(p, RELIABLE_PING, buffer, msg.GetSize());
	}
}

void kuLobby::SendPingValues() {
	if (!IsHost()) {
		return;
	}
	const int now = clock();
	if (now < nextSendPingValuesTime) {
		return;
	}
	nextSendPingValuesTime = now + PING_INTERVAL_MS;
	byte buffer[MAX_PEERS * 2];
	kuBitMsg msg;
	msg.InitWrite(buffer, sizeof(buffer));
	for (int p = 0; p < MAX_PEERS; p++) {
		const bool live = p < peers.Num() && peers[p].connectionState == CONNECTION_ESTABLISHED;
		msg.WriteShort(live ? peers[p].lastPingRtt : -1);
	}
	for (int p = 0; p < peers.Num(); p++) {
		if (peers[p].connectionState == CONNECTION_ESTABLISHED) {
			QueueReliableMessage(p, RELIABLE_PING_VALUES, buffer, msg.GetSize());
		}
	}
}

void kuLobby::HandleReliablePing(int peer, kuBitMsg& msg) {
	if (msg.GetRemainingReadBits() < 32) {
		Refuse("NET: Ignoring ping from peer %i because packet was the wrong size\n", peer);
		return;
	}
	const int sent = msg.ReadLong();
	if (!IsHost()) {
		if (peer != peerIndexForHost) {
			Refuse("NET: Ignoring ping from peer %i that is not our host\n", peer);
			return;
		}
		byte buffer[4];
		kuBitMsg reply;
		reply.InitWrite(buffer, sizeof(buffer));
		reply.WriteLong(sent);
		QueueReliableMessage(peer, RELIABLE_PING, buffer, reply.GetSize());
		return;
	}
	const int rtt = clock() - sent;
	peers[peer].lastPingRtt = rtt;
	NoteMeasuredPing(peer);
	for (lobbyUser_t* user : userList) {
		if (user->peerIndex == peer) {
			user->pingMs = rtt;
		}
	}
}

void kuLobby::HandlePingValues(kuBitMsg& msg) {
	int values[MAX_PEERS];
	for (int& value : values) {
		value = msg.ReadShort();
	}
	if (msg.IsReadOverflowed()) {
		Refuse("NET: Ignoring ping values that end early\n");
		return;
	}
	lastPingValuesTime = clock();
	for (lobbyUser_t* user : userList) {
		user->pingMs = user->peerIndex >= 0 && user->peerIndex < MAX_PEERS ? values[user->peerIndex] : 0;
	}
	if (peerIndexForHost >= 0 && peerIndexForHost < peers.Num()) {
		peers[peerIndexForHost].lastPingRtt =
		    peerIndexOnHost >= 0 && peerIndexOnHost < MAX_PEERS ? values[peerIndexOnHost] : 0;
	}
}

void kuLobby::CheckHeartBeats() {
	int timeout = TitleInt("net_peerTimeoutInSeconds", net_peerTimeoutInSeconds.GetInteger()) * 1000;
	if (SessionState() <= SESSION_GAME_LOBBY && migrationState == MIGRATE_NONE) {
		timeout = TitleInt("net_peerTimeoutInSeconds_Lobby", net_peerTimeoutInSeconds_Lobby.GetInteger()) * 1000;
	}
	const int now = clock();
	for (int p = 0; p < peers.Num(); p++) {
		peer_t& peer = peers[p];
		if (peer.connectionState != CONNECTION_ESTABLISHED || peer.packetProc == nullptr) {
			continue;
		}
		const bool silent = timeout > 0 && now - peer.lastHeartBeat > timeout;
		const bool queueFull = peer.packetProc->GetNumReliables() >= kuPacketProcessor::MAX_QUEUED_RELIABLES;
		if (!silent && !queueFull) {
			continue;
		}
		if (IsHost()) {
			kuLib::Printf("Peer %i timed out for %s session @ %d (lastHeartBeat %d)\n", p, GetLobbyName(), now,
			              peer.lastHeartBeat);
			SetPeerConnectionState(p, CONNECTION_FREE, false);
		} else if (IsPeer() && p == peerIndexForHost && migrationState != MIGRATE_PICKING_HOST) {
			kuLib::Printf("Host timed out for %s session\n", GetLobbyName());
			PickNewHost(false, false);
		}
	}
	if (IsHost() && lobbyType == GetActingGameStateLobbyType()) {
		for (int p = 0; p < peers.Num(); p++) {
			if (peers[p].connectionState == CONNECTION_ESTABLISHED) {
				CheckPeerThrottle(p);
			}
		}
	}
}

bool kuLobby::IsLosingConnectionToHost() const {
	if (IsHost() || !IsPeer()) {
		return false;
	}
	const peer_t& host = peers[peerIndexForHost];
	const int timeout = TitleInt("net_peerTimeoutInSeconds", net_peerTimeoutInSeconds.GetInteger()) * 1000;
	if (timeout > 0 && clock() - host.lastHeartBeat > timeout / 2) {
		return true;
	}
	return host.packetProc != nullptr && host.packetProc->GetNumReliables() > LOSING_HOST_QUEUE;
}

int kuLobby::GetTotalOutgoingRate() const {
	int total = 0;
	for (const peer_t& peer : peers) {
		if (peer.connectionState == CONNECTION_ESTABLISHED && peer.packetProc != nullptr) {
			total = (int)((float)total + peer.packetProc->outgoingRateBytes);
		}
	}
	return total;
}

void kuLobby::ThrottlePeerSnapRate(int peer) {
	if (!IsHost() || peer < 0 || peer >= peers.Num()) {
		return;
	}
	const int snapRate = kuLib::common != nullptr ? kuLib::common->GetSnapRate() : 100;
	peers[peer].throttledSnapRate = 2 * snapRate;
	const lobbyUser_t* user = nullptr;
	for (const lobbyUser_t* candidate : userList) {
		if (candidate->peerIndex == peer) {
			user = candidate;
			break;
		}
	}
	kuLib::Printf("^1Throttling peer %d %s!\n", peer, user != nullptr ? user->gamertag : "?");
	kuLib::Printf("  New snaprate: %d\n", peers[peer].throttledSnapRate / 1000);
}

// ---- the bandwidth test, host side

void kuLobby::BeginBandwidthTest() {
	if (!IsHost()) {
		kuLib::Warning("Bandwidth test should only be done on host");
		return;
	}
	if (bwTestStartTime > 0) {
		kuLib::Warning("Already started bandwidth test");
		return;
	}
	bwTestWaitUntil = 0;
	bwTestStartTime = clock();
	bwTestFinished = false;
	bwTestGoodPackets = 0;
	for (peer_t& peer : peers) {
		if (peer.connectionState != CONNECTION_ESTABLISHED || peer.packetProc == nullptr) {
			continue;
		}
		peer.bwTestPacketsSent = 0;
		peer.bwTestFirstSendTime = 0;
		peer.bwTestResultsReceived = false;
		peer.bwTestSentAll = false;
		peer.bwTestBytesSent = peer.packetProc->outgoingBytes;
	}
}

void kuLobby::ServerUpdateBandwidthTest() {
	if (!IsHost() || bwTestStartTime <= 0 || bwTestFinished) {
		return;
	}
	const int now = clock();
	const int hostTimeout = TitleInt("net_bw_test_host_timeout", net_bw_test_host_timeout.GetInteger());
	auto finish = [this] {
		bwTestFinished = true;
		bwTestStartTime = 0;
	};
	if (peers.Num() == 0) {
		if (bwTestWaitUntil == 0) {
			bwTestWaitUntil = now + hostTimeout;
			if (net_verbose.GetBool()) {
				kuLib::Printf("Net: finished sending BWC to peers. Waiting until %d to hear back\n", bwTestWaitUntil);
			}
		}
		finish();
		return;
	}

	const int interval = TitleInt("net_bw_test_interval", net_bw_test_interval.GetInteger());
	int size = TitleInt("net_bw_test_packetSizeBytes", net_bw_test_packetSizeBytes.GetInteger());
	size = size < 0 ? 0 : (size > MAX_BANDWIDTH_TEST_BYTES ? MAX_BANDWIDTH_TEST_BYTES : size);
	const int numPackets = TitleInt("net_bw_test_numPackets", net_bw_test_numPackets.GetInteger());
	uint32_t r = (uint32_t)now;
	bool sending = false;
	for (int p = 0; p < peers.Num(); p++) {
		peer_t& peer = peers[p];
		if (peer.connectionState != CONNECTION_ESTABLISHED || peer.packetProc == nullptr ||
		    peer.bwTestResultsReceived || peer.bwTestSentAll) {
			continue;
		}
		sending = true;
		if (now - peer.bwTestLastSendTime < interval || peer.packetProc->NumQueuedBytes() > 0) {
			continue;
		}
		if (peer.bwTestFirstSendTime == 0) {
			peer.bwTestFirstSendTime = now;
		}
		peer.bwTestLastSendTime = now;
		byte buffer[kuPacketProcessor::MAX_OOB_SIZE];
		kuBitMsg msg;
		msg.InitWrite(buffer, sizeof(buffer));
		msg.WriteLong(peer.bwTestPacketsSent++);
		msg.WriteLong(size);
		byte* bytes = msg.GetByteSpace(size);
		for (int i = 0; i < size; i++) {
			r = r * 69069u + 1u;
			bytes[i] = (byte)((r & 0x7FFF) % 255);
		}
		msg.WriteLong((int)MD5_BlockChecksum(bytes, (uint64_t)size));
		if (net_verbose.GetBool()) {
			kuLib::Printf("Net: Sending bw challenge to peer %d time %d packet size %d\n", p, now, msg.GetSize());
		}
		ProcessOutgoingMsg(p, buffer, msg.GetSize(), true, OOB_BANDWIDTH_TEST);
		if (numPackets > 0 && peer.bwTestPacketsSent >= numPackets) {
			peer.bwTestSentAll = true;
			peer.bwTestBytesSent = peer.packetProc->outgoingBytes - peer.bwTestBytesSent;
			if (net_verbose.GetBool()) {
				kuLib::Printf("Sent enough packets to peer %d for bandwidth test in %dms. Total bytes: %d\n", p,
				              now - peer.bwTestFirstSendTime, peer.bwTestBytesSent);
			}
		}
	}
	if (!sending && bwTestWaitUntil == 0) {
		bwTestWaitUntil = now + hostTimeout;
		if (net_verbose.GetBool()) {
			kuLib::Printf("Net: finished sending BWC to peers. Waiting until %d to hear back\n", bwTestWaitUntil);
		}
	}
	bool owed = false;
	for (const peer_t& peer : peers) {
		owed = owed || (peer.connectionState == CONNECTION_ESTABLISHED && !peer.bwTestResultsReceived);
	}
	if (!owed) {
		finish();
		return;
	}
	if (bwTestWaitUntil == 0 || now < bwTestWaitUntil) {
		return;
	}
	if (net_verbose.GetBool()) {
		kuLib::Printf("^2Net: timed out waiting for bandwidth challenge results \n");
	}
	for (int p = 0; p < peers.Num(); p++) {
		peer_t& peer = peers[p];
		if (net_verbose.GetBool()) {
			kuLib::Printf("  Peer[%d] %s. SentAll: %d  RecAll: %d\n", p, peer.address.ToString(),
			              peer.bwTestSentAll ? 1 : 0, peer.bwTestResultsReceived ? 1 : 0);
		}
		if (peer.connectionState == CONNECTION_ESTABLISHED && peer.bwTestSentAll && !peer.bwTestResultsReceived) {
			ThrottlePeerSnapRate(p);
		}
	}
	finish();
}

void kuLobby::HandleBandwidhTestValue(int peer, kuBitMsg& msg) {
	const int now = clock();
	kuLib::Printf("Received RELIABLE_BANDWIDTH_CHECK %d\n", now);
	if (bwTestFinished || peers[peer].bwTestResultsReceived) {
		droppedMessages++;
		kuLib::Warning("Received bandwidth test results too early from peer %d", peer);
		return;
	}
	const int totalTime = msg.ReadLong();
	const int goodPackets = msg.ReadLong();
	const int bytes = msg.ReadLong();
	if (msg.IsReadOverflowed()) {
		Refuse("NET: Bandwidth results from peer %i end early\n", peer);
		return;
	}
	peer_t& slot = peers[peer];
	const float seqScore = slot.bwTestPacketsSent > 0 ? (float)goodPackets / (float)slot.bwTestPacketsSent : -1.0f;
	const float byteScore = slot.bwTestBytesSent > 0 ? (float)bytes / (float)slot.bwTestBytesSent : -1.0f;
	const float downstream = totalTime >= 1 ? ((float)bytes / 1024.0f) / ((float)totalTime * 0.001f) : -1.0f;
	const int sendSpan = slot.bwTestLastSendTime - slot.bwTestFirstSendTime;
	const float hostRate = sendSpan >= 1 ? ((float)slot.bwTestBytesSent / 1024.0f) / ((float)sendSpan * 0.001f) : -1.0f;
	const float rateScore = downstream / hostRate;

	const float ratePct = TitleFloat("net_bw_test_throttle_rate_pct", net_bw_test_throttle_rate_pct.GetFloat());
	const float bytePct = TitleFloat("net_bw_test_throttle_byte_pct", net_bw_test_throttle_byte_pct.GetFloat());
	const float seqPct = TitleFloat("net_bw_test_throttle_seq_pct", net_bw_test_throttle_seq_pct.GetFloat());

	const lobbyUser_t* user = nullptr;
	for (const lobbyUser_t* candidate : userList) {
		if (candidate->peerIndex == peer) {
			user = candidate;
			break;
		}
	}
	kuLib::Printf("^3Finished Bandwidth test %s: \n", user != nullptr ? user->gamertag : slot.address.ToString());
	kuLib::Printf("  Total time: %dms\n", totalTime);
	kuLib::Printf("  %sNum good packets: %d  (%.2f%%)\n", seqScore < seqPct ? "^1" : "^2", goodPackets, seqScore);
	kuLib::Printf("  %sTotal received bytes: %d  (%.2f%%)\n", byteScore < bytePct ? "^1" : "^2", bytes, byteScore);
	kuLib::Printf("  %sEffective downstream: %.2fkbs (host: %.2fkbs) -> %.2f%%\n\n", rateScore < ratePct ? "^1" : "^2",
	              downstream, hostRate, rateScore);
	if (byteScore < bytePct || rateScore < ratePct || seqScore < seqPct) {
		ThrottlePeerSnapRate(peer);
	}
	slot.bwTestResultsReceived = true;
	bool waiting = false;
	for (const peer_t& other : peers) {
		waiting = waiting || (other.bwTestSentAll && !other.bwTestResultsReceived);
	}
	if (!waiting) {
		bwTestFinished = true;
		bwTestStartTime = 0;
	}
}

// ---- the bandwidth test, peer side

void kuLobby::HandleBandwidthTestPacket(int peer, kuBitMsg& msg) {
	peer_t& host = peers[peer];
	const int sequence = msg.ReadLong();
	if (msg.IsReadOverflowed()) {
		Refuse("NET: Bandwidth test packet from %s ends early\n", host.address.ToString());
		return;
	}
	const int now = clock();
	const bool inOrder = sequence == 0 || sequence == host.bwTestPacketsSent + 1;
	int delta = 0;
	if (bwTestStartTime < 1) {
		if (net_verbose.GetBool()) {
			kuLib::Printf("\nNET: Starting bandwidth test @ %d\n", now);
		}
		bwTestStartTime = now;
		host.bwTestPacketsSent = 0;
		host.bwTestBytesSent = host.packetProc->incomingBytes;
	} else {
		delta = now - host.bwTestLastSendTime;
	}
	host.bwTestLastSendTime = now;
	const int wait = TitleInt("net_bw_test_timeout", net_bw_test_timeout.GetInteger());
	if (inOrder) {
		bwTestGoodPackets++;
	}
	bwTestWaitUntil = now + wait;
	if (net_verbose.GetBool()) {
		kuLib::Printf(
		    "  NET: %sRecevied OOB bandwidth test %d delta time: %d incoming rate: %.2f  incoming rate 2: %d\n",
		    inOrder ? "^2" : "^1", sequence, delta, host.packetProc->incomingRateBytes,
		    host.packetProc->incomingBytesPerSec);
	}
	host.bwTestPacketsSent = sequence;
}

void kuLobby::ClientUpdateBandwidthTest() {
	if (!IsPeer() || bwTestStartTime <= 0 || clock() < bwTestWaitUntil) {
		return;
	}
	peer_t& host = peers[peerIndexForHost];
	const int wait = TitleInt("net_bw_test_timeout", net_bw_test_timeout.GetInteger());
	const int totalTime = bwTestWaitUntil - wait - bwTestStartTime;
	const int bytes = host.packetProc->incomingBytes - host.bwTestBytesSent;
	kuLib::Printf("^3Finished Bandwidth test: \n");
	kuLib::Printf("  Total time: %d\n", totalTime);
	kuLib::Printf("  Num good packets: %d\n", bwTestGoodPackets);
	kuLib::Printf("  Total received byes: %d\n\n", bytes);
	byte buffer[BW_RESULTS_BYTES];
	kuBitMsg msg;
	msg.InitWrite(buffer, sizeof(buffer));
	msg.WriteLong(totalTime);
	msg.WriteLong(bwTestGoodPackets);
	msg.WriteLong(bytes);
	bwTestStartTime = 0;
	bwTestGoodPackets = 0;
	QueueReliableMessage(peerIndexForHost, RELIABLE_BANDWIDTH_RESULTS, buffer, msg.GetSize());
}
