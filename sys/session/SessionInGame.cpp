// The session's part of a running match: a peer's user commands to its host,
// the host's snapshots to its peers, the check that every snapshot stream
// starts fresh at a load, and the test aid that forces a peer's snapshot rate.

#include "kulib/BitMsg.h"
#include "kulib/Common.h"
#include "kulib/Lib.h"
#include "sys/session/LZWCompressor.h"
#include "sys/session/SessionLocal.h"
#include "sys/session/SessionSettings.h"

namespace {

const int USERCMD_PACKET_BYTES = 1200;
// The cap keeps the scaled value inside the 16 bits it is sent in: 10240 * 6 = 61440, below 65536.
const int MAX_REPORTED_RATE = 10240;
const int RATE_SCALE = 6;

}  // namespace

// Builds one LZW stream holding the snapshot ack (four bytes), the scaled receive rate (two bytes)
// and then the raw commands, with both numbers low byte first. Whoever reads the packet must take
// the fields in that order. Outside STATE_INGAME, or when this machine is not a peer of the acting
// lobby, nothing is sent.
void kuSessionLocal::SendUsercmds(kuBitMsg& msg) {
	if (localState != STATE_INGAME) {
		return;
	}
	kuLobby& lobby = GetActingGameStateLobby();
	if (!lobby.IsPeer()) {
		return;
	}
	const int hostPeer = lobby.PeerIndexForHost();
	kuLobby::peer_t& host = lobby.GetPeer(hostPeer);
	if (host.packetProc == nullptr) {
		return;
	}
	// Bytes still queued belong to an earlier message that has not fully gone out. This frame's
	// commands are dropped, not kept for later.
	if (host.packetProc->NumQueuedBytes() > 0) {
		kuLib::Warning("NET: Client called SendUsercmds while HasMoreFragments(). Skipping userCmds for this frame.");
		return;
	}
	// The ack is the sequence of the newest queued delta. With no delta queued it stays -1, which
	// goes out as four 0xFF bytes.
	int ack = -1;
	if (host.snapProc != nullptr && host.snapProc->NumQueuedDeltas() > 0) {
		ack = host.snapProc->QueuedDeltaSequence(host.snapProc->NumQueuedDeltas() - 1);
	}
	float rate = 0.0f;
	// The rate is measured only when the ack moves on. While the ack stands still the last
	// reported rate is repeated, so both fields describe the same moment.
	if (ack == host.lastSnapAck) {
		rate = host.reportedRecvBps;
	} else {
		rate = host.packetProc->incomingRateBytes;
		rate = rate < 0.0f ? 0.0f : (rate > (float)MAX_REPORTED_RATE ? (float)MAX_REPORTED_RATE : rate);
		host.reportedRecvBps = rate;
		host.lastSnapAck = ack;
	}
	// a stored rate of -1 (none reported yet) goes out as 0
	const int value = rate > 0.0f ? (int)(rate * (float)RATE_SCALE) & 0xFFFF : 0;

	lzwCompressionData_t lzwData;
	kuLZWCompressor lzw(&lzwData);
	uint8_t packet[USERCMD_PACKET_BYTES];
	lzw.Start(packet, sizeof(packet));
	for (int i = 0; i < 4; i++) {
		lzw.WriteByte((uint8_t)((uint32_t)ack >> (i * 8)));
	}
	lzw.WriteByte((uint8_t)(value & 0xFF));
	lzw.WriteByte((uint8_t)(value >> 8));
	const uint8_t* cmds = msg.GetReadData();
	const int numCmdBytes = msg.GetSize();
	// Stops at the first overflow of the 1200-byte buffer, so a large command message costs no
	// further work.
	for (int i = 0; i < numCmdBytes && !lzw.IsOverflowed(); i++) {
		lzw.WriteByte(cmds[i]);
	}
	const int length = lzw.End();
	if (length > 0) {
		lobby.ProcessOutgoingMsg(hostPeer, packet, length, false, 0);
	}
	if (net_debugBaseStates.GetBool() && ack <= 49) {
		kuLib::Printf("NET: Acking snap %d \n", ack);
	}
}

// Does nothing unless this machine hosts the acting lobby. A peer is passed over while it is not
// established, has not finished loading or has its snapshots paused.
void kuSessionLocal::SendSnapshot(kuSnapShot& ss) {
	kuLobby& lobby = GetActingGameStateLobby();
	if (!lobby.IsHost()) {
		return;
	}
	for (int p = 0; p < lobby.NumPeers(); p++) {
		const kuLobby::peer_t& peer = lobby.GetPeer(p);
		if (peer.GetConnectionState() == kuLobby::CONNECTION_ESTABLISHED && peer.loaded && peer.pauseSnapshots == 0) {
			lobby.SendSnapshotToPeer(ss, p);
		}
	}
}

// Runs just before the session enters STATE_LOADING, from StartLoading and State_Game_Lobby_Peer.
// A stream that kept a pending snapshot, an advanced sequence or a base from the last match raises
// an error here.
void kuSessionLocal::VerifySnapshotInitialState() {
	kuLobby& lobby = GetActingGameStateLobby();
	for (int p = 0; p < lobby.NumPeers(); p++) {
		const kuLobby::peer_t& peer = lobby.GetPeer(p);
		if (peer.GetConnectionState() != kuLobby::CONNECTION_ESTABLISHED) {
			continue;
		}
		if (peer.needToSubmitPendingSnap) {
			kuLib::Error("Invalid needToSubmitPendingSnap state\n");
		}
		if (peer.snapProc == nullptr) {
			continue;
		}
		if (peer.snapProc->HasPendingSnap()) {
			kuLib::Error("Invalid HasPendingSnap state\n");
		}
		if (peer.snapProc->GetSnapSequence() != kuSnapshotProcessor::INITIAL_SNAP_SEQUENCE) {
			kuLib::Error("Invalid INITIAL_SNAP_SEQUENCE state %d for peer %d \n", peer.snapProc->GetSnapSequence(), p);
		}
		if (peer.snapProc->GetBaseSequence() != -1) {
			kuLib::Error("Invalid GetBaseSequence state\n");
		}
	}
}

float kuSessionLocal::GetIncomingByteRate() {
	kuLobby* lobby = GetActivePlatformLobby();
	if (lobby == nullptr) {
		kuLib::Warning("No active session lobby when kuSessionLocal::GetIncomingByteRate called");
		return 0.0f;
	}
	float total = 0.0f;
	for (int i = 0; i < lobby->NumPeers(); i++) {
		const kuLobby::peer_t& peer = lobby->GetPeer(i);
		if (peer.GetConnectionState() == kuLobby::CONNECTION_ESTABLISHED && peer.packetProc != nullptr) {
			total += peer.packetProc->incomingRateBytes;
		}
	}
	return total;
}

void kuSessionLocal::DebugSetPeerSnaprate(int peer, int rate) {
	kuLobby* lobby = GetActivePlatformLobby();
	if (lobby == nullptr) {
		kuLib::Warning("No active session lobby when kuSessionLocal::DebugSetPeerSnaprate called");
		return;
	}
	if (peer < 0 || peer >= lobby->NumPeers()) {
		kuLib::Printf("Invalid peer %d\n", peer);
		for (int i = 0; i < lobby->NumPeers(); i++) {
			kuLib::Printf("Peer[%d] %s\n", i, lobby->GetPeerName(i));
		}
		return;
	}
	kuLobby::peer_t& slot = lobby->GetPeer(peer);
	// The rate is given in thousands: 20 is stored as 20000. The counter restarts so that time
	// gathered under the old rate does not count towards the new one.
	slot.throttledSnapRate = rate * 1000;
	slot.throttleCounter = 0.0f;
	kuLib::Printf("Set peer %s new snapRate: %d\n", lobby->GetPeerName(peer), slot.throttledSnapRate);
}
