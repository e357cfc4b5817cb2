// The host's snapshot stream to each peer: offering a new snapshot to the
// peer's processor, submitting its delta, sending it within the peer's
// bandwidth, applying the peer's acknowledgements (held back once every peer
// has a base), keeping the peers' bases in step with the game's object
// bookkeeping, and slowing the stream for a peer whose ping spikes or whose
// reported receive rate falls behind what it is sent.

#include <cstring>

#include "kulib/BitMsg.h"
#include "kulib/CVar.h"
#include "kulib/CmdSystem.h"
#include "kulib/Common.h"
#include "kulib/Heap.h"
#include "sys/session/LZWCompressor.h"
#include "sys/session/Lobby.h"
#include "sys/session/SessionSettings.h"

extern kuCVar net_verboseSnapshot;

// Limits in milliseconds; a value of 0 or less turns the warning off.
kuCVar net_snapshot_send_warntime("net_snapshot_send_warntime", "500", CVAR_STATIC | CVAR_INTEGER,
                                  "Print warning messages if we take longer than this to send a client a snapshot.");
kuCVar net_queueSnapAcks("net_queueSnapAcks", "1", CVAR_STATIC | CVAR_BOOL, "", kuCmdSystem::ArgCompletion_Boolean);
// Mode 1 enforces a longer interval between snapshots, mode 2 caps the outgoing rate, and mode 3
// does both. Any nonzero mode also turns on the ping spike check and the receive rate check.
kuCVar net_peer_throttle_mode("net_peer_throttle_mode", "0", CVAR_STATIC | CVAR_INTEGER,
                              "= 0 off, 1 = enable fixed, 2 = absolute, 3 = both");
kuCVar net_peer_throttle_minSnapSeq("net_peer_throttle_minSnapSeq", "150", CVAR_STATIC | CVAR_INTEGER,
                                    "Minumum number of snapshot exchanges before throttling can be triggered");
kuCVar net_peer_throttle_bps_peer_threshold_pct(
    "net_peer_throttle_bps_peer_threshold_pct", "0.60", CVAR_STATIC | CVAR_FLOAT,
    "Min reported incoming bps % of sent from host that a peer must maintain before throttling kicks in");
kuCVar net_peer_throttle_bps_host_threshold("net_peer_throttle_bps_host_threshold", "1024", CVAR_STATIC | CVAR_FLOAT,
                                            "Min outgoing bps of host for bps based throttling to be considered");
// Share of the elapsed step taken off the throttle counter while the peer keeps up. At 0.25 a 100
// ms step removes 25, so the counter drains four times slower than it fills.
kuCVar net_peer_throttle_bps_decay("net_peer_throttle_bps_decay", "0.25f", CVAR_STATIC | CVAR_FLOAT, "");
// Milliseconds of accumulated shortfall the throttle counter must exceed before the peer is
// slowed.
kuCVar net_peer_throttle_bps_duration("net_peer_throttle_bps_duration", "3000", CVAR_STATIC | CVAR_INTEGER, "");
// A multiplier on the engine's snapshot interval, not a time: 4 with a 100 ms interval lets a
// throttled interval grow to 400 ms.
kuCVar net_peer_throttle_maxSnapRate("net_peer_throttle_maxSnapRate", "4", CVAR_STATIC | CVAR_INTEGER,
                                     "Highest factor of server base snapRate that a client can be throttled");
kuCVar net_snap_bw_test_throttle_max_scale("net_snap_bw_test_throttle_max_scale", "0.80", CVAR_STATIC | CVAR_FLOAT,
                                           "When clamping bandwidth to reported values, scale reported value by this");
kuCVar net_snap_redundant_resend_in_ms("net_snap_redundant_resend_in_ms", "800", CVAR_STATIC | CVAR_INTEGER,
                                       "Delay between redundantly sending snaps during initial snap exchange");
kuCVar net_min_ping_in_ms("net_min_ping_in_ms", "1500", CVAR_STATIC | CVAR_INTEGER,
                          "Ping has to be higher than this before we consider throttling to recover");
kuCVar net_pingIncPercentBeforeRecover("net_pingIncPercentBeforeRecover", "1.3", CVAR_STATIC | CVAR_FLOAT,
                                       "Percentage change increase of ping before we try to recover");
kuCVar net_maxFailedPingRecoveries("net_maxFailedPingRecoveries", "10", CVAR_STATIC | CVAR_INTEGER,
                                   "Max failed ping recoveries before we stop trying");
kuCVar net_pingRecoveryThrottleTimeInSeconds("net_pingRecoveryThrottleTimeInSeconds", "3", CVAR_STATIC | CVAR_INTEGER,
                                             "Throttle snaps for this amount of time in seconds to recover from ping "
                                             "spike");
kuCVar net_peer_timeout_loading("net_peer_timeout_loading", "90000", CVAR_STATIC | CVAR_INTEGER,
                                "time in MS to disconnect clients during loading - production only");
// One-shot switch: the next snapshot offered to a valid peer index is dropped and the switch
// clears itself.
kuCVar net_forceDropSnap("net_forceDropSnap", "0", CVAR_STATIC | CVAR_BOOL, "wait on snaps",
                         kuCmdSystem::ArgCompletion_Boolean);

namespace {

// A delta shares one packet body with the peer's queued reliable messages.
const int SNAP_PACKET_BYTES = 7872;
// Most time one receive rate check may add to or take from the throttle counter, so a long gap
// between checks counts as a single step.
const int BPS_CHECK_STEP_MS = 100;

// Milliseconds between snapshots, so a larger value means a slower stream. 100 stands in while the
// common object does not exist.
int SnapRate() {
	return kuLib::common != nullptr ? kuLib::common->GetSnapRate() : 100;
}

// Calls f with the snapshot processor of every established peer that has one.
template <typename Peers, typename F>
void ForEachSnapshotStream(Peers& peers, F f) {
	for (kuLobby::peer_t& peer : peers) {
		if (peer.GetConnectionState() == kuLobby::CONNECTION_ESTABLISHED && peer.snapProc != nullptr) {
			f(*peer.snapProc);
		}
	}
}

}  // namespace

// Working memory for building deltas, allocated once and reused for every peer. It comes from a
// cleared raw allocation with no constructor run, so its members must be usable from zeroed bytes.
struct kuLobby::snapMemory_t {
	uint8_t objectMemory[SNAP_OBJECT_MEMORY];
	lzwCompressionData_t scratch;
};

// Pairs with the Mem_ClearedAlloc in SubmitPendingSnap. Only the block is released and no
// destructor runs, so snapMemory_t must not gain members that own resources.
void kuLobby::snapMemoryFree_t::operator()(snapMemory_t* memory) const {
	Mem_Free16(memory);
}

int kuLobby::ThrottleMode() {
	return TitleInt("net_peer_throttle_mode", net_peer_throttle_mode.GetInteger());
}

int kuLobby::MaxThrottledSnapRate() {
	return TitleInt("net_peer_throttle_maxSnapRate", net_peer_throttle_maxSnapRate.GetInteger()) * SnapRate();
}

// Lengthens an interval by one engine interval, capped at the configured maximum. With a 100 ms
// interval and a maximum of 400, 0 gives 100, 200 gives 300 and 350 gives 400. The last line keeps
// the result from dropping below the engine's own interval when the multiplier is set under 1.
int kuLobby::SlowerSnapRate(int throttled) {
	const int rate = SnapRate();
	const int maxRate = MaxThrottledSnapRate();
	const int next = throttled + rate < maxRate ? throttled + rate : maxRate;
	return next > rate ? next : rate;
}

// Offers a snapshot to the peer's processor and flags the peer for submission; nothing is
// transmitted here. UpdateSnaps later builds the delta and sends it. A throttled or paused peer
// simply misses this snapshot and gets a chance with the next one.
void kuLobby::SendSnapshotToPeer(kuSnapShot& snap, int p) {
	if (p < 0 || p >= peers.Num()) {
		return;
	}
	if (net_forceDropSnap.GetBool()) {
		net_forceDropSnap.SetBool(false);
		return;
	}
	peer_t& peer = peers[p];
	if (peer.pauseSnapshots != 0 || peer.snapProc == nullptr) {
		return;
	}
	const int now = clock();
	const int mode = ThrottleMode();
	// A rate of 0 means the peer is not throttled. The interval is measured from the last
	// submission, which SubmitPendingSnap records, not from the last offer or send.
	if ((mode == 1 || mode == 3) && peer.throttledSnapRate > 0) {
		// both sides in milliseconds: the throttled interval is built from the engine's snapshot interval
		const int elapsed = now - peer.lastSnapJobTime;
		if (elapsed < peer.throttledSnapRate) {
			if (net_verboseSnapshot.GetInteger() > 1) {
				kuLib::Printf("NET: Throttling peer %d.Skipping snapshot. Time elapsed: %d peer snap rate: %d\n", p,
				              elapsed, peer.throttledSnapRate);
			}
			return;
		}
	}
	if (mode != 0) {
		// May start a ping throttle, which holds back sending in SendCompletedPendingSnap; it does
		// not stop this offer.
		if (peer.connectionState == CONNECTION_ESTABLISHED) {
			DetectSaturation(p);
		}
		// A negative maxSnapBps means no cap, so 0 is a real limit. The cap is set by
		// CheckPeerThrottle from what the peer reports receiving.
		if ((mode == 2 || mode == 3) && peer.maxSnapBps >= 0.0f && peer.packetProc != nullptr &&
		    peer.packetProc->outgoingRateBytes > peer.maxSnapBps) {
			return;
		}
	}
	if (peer.snapProc->TrySetPendingSnapshot(snap)) {
		if (net_verboseSnapshot.GetInteger() > 1) {
			kuLib::Printf("  ^8Set next pending snapshot peer %d\n", p);
		}
		peer.numSnapsSent++;
		// Objects marked -2 by RefreshSnapObj now get a real sequence, since this accepted
		// snapshot is the first that can carry their refreshed state. AllPeersHaveExpectedSnapObj
		// then waits for the peer's base to pass that number. If the offer is refused the mark
		// stays for a later one.
		kuSnapShot& base = peer.snapProc->GetBaseState();
		for (int i = 0; i < base.NumObjects(); i++) {
			objectState_t& state = base.GetObjectStateByIndex(i);
			if (state.expectedSequence == -2) {
				state.expectedSequence = peer.snapProc->GetSnapSequence();
			}
		}
	} else if (net_verboseSnapshot.GetInteger() > 1) {
		kuLib::Printf("  ^2FAILED Set next pending snapshot peer %d\n", p);
	}
	// Set even when the offer was refused, because the processor may still hold an earlier pending
	// snapshot that needs submitting. EnsureAllPeersHaveBaseState relies on this to repeat a first
	// snapshot.
	peer.needToSubmitPendingSnap = true;
}

// Finished deltas go out before new ones are built. One peer whose delta cannot be sent yet holds
// back new submissions for all peers in this call.
void kuLobby::UpdateSnaps() {
	if (!SendCompletedSnaps()) {
		return;
	}
	for (int p = 0; p < peers.Num(); p++) {
		peer_t& peer = peers[p];
		// The flag is cleared only when the submission succeeds, so a peer that is still loading
		// or confirming a partial snapshot is tried again on the next call.
		if (peer.connectionState == CONNECTION_ESTABLISHED && peer.needToSubmitPendingSnap && SubmitPendingSnap(p)) {
			peer.needToSubmitPendingSnap = false;
		}
	}
}

// Tries to send each established peer's finished delta and returns false if any is still waiting
// afterwards. Peers that are not established or have no processor do not count against the result.
bool kuLobby::SendCompletedSnaps() {
	bool allSent = true;
	for (int p = 0; p < peers.Num(); p++) {
		peer_t& peer = peers[p];
		if (peer.connectionState != CONNECTION_ESTABLISHED || peer.snapProc == nullptr) {
			continue;
		}
		if (peer.snapProc->HasPendingSnapDelta()) {
			SendCompletedPendingSnap(p);
		} else if (IsHost() && net_verboseSnapshot.GetInteger() > 6) {
			kuLib::Printf("  ^8Peer %d pendingSnap not ready to send\n", p);
		}
		// Asked again after the attempt, because the send may have declined for bandwidth, queued
		// bytes or lack of room.
		if (peer.snapProc->HasPendingSnapDelta()) {
			if (IsHost() && net_verboseSnapshot.GetInteger() > 1) {
				kuLib::Printf("  ^2Peer %d did not send all submitted snapshots.\n", p);
			}
			allSent = false;
		}
	}
	return allSent;
}

void kuLobby::SendCompletedPendingSnap(int p) {
	if (p < 0 || p >= peers.Num()) {
		return;
	}
	peer_t& peer = peers[p];
	if (peer.connectionState != CONNECTION_ESTABLISHED || peer.snapProc == nullptr || peer.packetProc == nullptr ||
	    !peer.snapProc->HasPendingSnapDelta()) {
		return;
	}
	// a delta that may not go now stays finished for a later frame
	if (!CanSendMoreData(p) || peer.packetProc->NumQueuedBytes() > 0) {
		return;
	}
	uint8_t buffer[SNAP_PACKET_BYTES];
	// The reliable messages waiting for this peer use part of the same body: with 1000 bytes of
	// them, 6872 remain for the delta. The clamp keeps the room from going negative when the
	// reliables alone exceed the body.
	int room = SNAP_PACKET_BYTES - peer.packetProc->GetReliableDataSize();
	room = room < 0 ? 0 : room;
	// a delta too big to share the body with the queued reliables waits until they are acknowledged
	if (peer.snapProc->PendingSnapDeltaRoomNeeded() > room) {
		if (net_verboseSnapshot.GetInteger() > 1) {
			kuLib::Printf("NET: (peer %d) snapshot delta waits for %d bytes of reliables\n", p,
			              peer.packetProc->GetReliableDataSize());
		}
		return;
	}
	const int now = clock();
	// The sign of the result matters: positive is the size of a new delta, negative is the size of
	// a resent one with the sign flipped, and 0 means there is nothing to send.
	const int length = peer.snapProc->GetPendingSnapDelta(buffer, room);

	const int sinceLastSend = now - peer.lastSnapTime;
	// Sends per second from the latest gap alone: 50 ms gives 20. A gap of 0 would divide by zero,
	// so it reports 0 instead.
	peer.snapHz = sinceLastSend > 0 ? 1000.0f / (float)sinceLastSend : 0.0f;
	const int warnTime = net_snapshot_send_warntime.GetInteger();
	if (warnTime > 0 && peer.lastSnapTime != 0 && sinceLastSend > warnTime) {
		kuLib::Printf("NET: Took %d ms to send peer %d snapshot\n", sinceLastSend, p);
	}

	if (peer.pingThrottleUntil != 0) {
		if (now < peer.pingThrottleUntil) {
			return;
		}
		// The pause has run out, so it is judged by comparing the current ping with the one
		// recorded at its start. If 2000 ms fell to 900, the pause helped and the peer gets a
		// longer snapshot interval, provided its base is far enough along. If the ping did not
		// fall, the attempt counts as failed, and DetectSaturation stops trying once enough have
		// failed.
		if (peer.recoveryPing != 0) {
			if (peer.lastPingRtt < peer.recoveryPing) {
				const int minSeq = TitleInt("net_peer_throttle_minSnapSeq", net_peer_throttle_minSnapSeq.GetInteger());
				if (peer.snapProc->GetFullSnapBaseSequence() > kuSnapshotProcessor::INITIAL_SNAP_SEQUENCE + minSeq) {
					peer.throttledSnapRate = SlowerSnapRate(peer.throttledSnapRate);
				}
			} else {
				peer.failedPingRecoveries++;
			}
		}
		// Zero marks that no pause is running, which lets ThrottleSnapsForXSeconds start another.
		peer.pingThrottleUntil = 0;
		// the next spike is measured against the ping the throttle left behind
		peer.referencePing = peer.lastPingRtt > 0 ? peer.lastPingRtt : 1;
	}

	const int sinceJob = now - peer.lastSnapJobTime;
	const int lastSend = peer.lastSnapTime;
	peer.lastSnapTime = now;
	if (length > 0) {
		if (net_verboseSnapshot.GetInteger() > 2) {
			kuLib::Printf(
			    "NET: (peer %d) Sending snapshot %d delta'd against %d. Since JobSub: %d Since LastSend: %d. Size: "
			    "%d\n",
			    p, peer.snapProc->GetSnapSequence(), peer.snapProc->GetBaseSequence(), sinceJob, now - lastSend,
			    length);
		}
		ProcessOutgoingMsg(p, buffer, length, false, 0);
	} else if (length < 0) {
		if (net_verboseSnapshot.GetInteger() > 0) {
			kuLib::Printf(
			    "NET: (peerNum: %d - name: %s) Resending last snapshot delta %d because his delta list filled up. "
			    "Since JobSub: %d Since LastSend: %d Delta Size: %d\n",
			    p, GetPeerName(p), peer.snapProc->GetSnapSequence(), sinceJob, now - lastSend, -length);
		}
		ProcessOutgoingMsg(p, buffer, -length, false, 0);
	}
	if (IsHost()) {
		// Remembers the outgoing rate under the snapshot's sequence. CheckPeerThrottle looks it up
		// by the acknowledged sequence, so the peer's reported rate is compared with the rate at
		// the time of that snapshot and not the current one. Both places must use the same
		// modulus.
		peer.sentBpsHistory[peer.snapProc->GetSnapSequence() % peer_t::SENT_BPS_HISTORY] =
		    peer.packetProc->outgoingRateBytes;
	}
}

// Builds the delta for the peer's pending snapshot. False means nothing was submitted, and
// UpdateSnaps keeps the peer flagged for another try.
bool kuLobby::SubmitPendingSnap(int p) {
	if (p < 0 || p >= peers.Num()) {
		return false;
	}
	peer_t& peer = peers[p];
	if (peer.connectionState != CONNECTION_ESTABLISHED || !peer.loaded || peer.snapProc == nullptr ||
	    !peer.snapProc->HasPendingSnap()) {
		return false;
	}
	const int now = clock();
	const int resend = TitleInt("net_snap_redundant_resend_in_ms", net_snap_redundant_resend_in_ms.GetInteger());
	// While parts of a snapshot await confirmation, the same data is not submitted again until the
	// resend delay has passed. With 800 ms, a call 300 ms after the last submission waits, and one
	// after 900 ms goes ahead.
	if (now - peer.lastSnapJobTime < resend && peer.snapProc->IsBusyConfirmingPartialSnap()) {
		return false;
	}
	// Allocated on the first submission and kept, so a lobby that never submits a snapshot does
	// not pay for it.
	if (snapMemory == nullptr) {
		snapMemory.reset(static_cast<snapMemory_t*>(Mem_ClearedAlloc(sizeof(snapMemory_t), TAG_NETWORKING)));
		if (snapMemory == nullptr) {
			Mem_OutOfMemory("kuLobby::SubmitPendingSnap", sizeof(snapMemory_t));
			return false;
		}
	}
	const int sincePrevious = now - peer.lastSnapJobTime;
	// Starts both the resend delay above and the throttled interval checked in SendSnapshotToPeer.
	peer.lastSnapJobTime = now;
	// The host's own stream takes number 0, so peer p uses p + 1. ApplySnapshotDeltaInternal must
	// use the same numbering when the acknowledgement arrives.
	peer.snapProc->SubmitPendingSnap(p + 1, snapMemory->objectMemory, SNAP_OBJECT_MEMORY, &snapMemory->scratch);
	if (net_verboseSnapshot.GetInteger() > 1) {
		kuLib::Printf("  Submitted snapshot to jobList for peer %d. Since last jobsub: %d\n", p, sincePrevious);
	}
	return true;
}

// Takes an acknowledgement of a snapshot. While any established peer lacks a base it is applied at
// once, so that the first exchange is not delayed; otherwise it is queued.
void kuLobby::ApplySnapshotDelta(int peer, int snapshotNumber) {
	if (peer < 0 || peer >= peers.Num() || peers[peer].connectionState != CONNECTION_ESTABLISHED) {
		return;
	}
	if (net_queueSnapAcks.GetBool() && AllPeersHaveBaseState()) {
		// A full queue makes room by applying its oldest entry, so no acknowledgement is lost and
		// arrival order is kept. The entry is copied before removal because its slot is then
		// reused.
		if (snapAckQueue.Num() >= MAX_SNAP_ACKS) {
			const snapAck_t oldest = snapAckQueue[0];
			snapAckQueue.RemoveIndex(0);
			ApplySnapshotDeltaInternal(oldest.peer, oldest.snapshotNumber);
		}
		snapAck_t ack;
		ack.peer = peer;
		ack.snapshotNumber = snapshotNumber;
		snapAckQueue.Append(ack);
		return;
	}
	ApplySnapshotDeltaInternal(peer, snapshotNumber);
}

// Checks the peer again because a queued acknowledgement may be applied after the peer has left or
// lost its processor. Returns false if the peer is not usable or the processor does not accept the
// snapshot number.
bool kuLobby::ApplySnapshotDeltaInternal(int p, int snapshotNumber) {
	if (p < 0 || p >= peers.Num() || peers[p].connectionState != CONNECTION_ESTABLISHED ||
	    peers[p].snapProc == nullptr) {
		return false;
	}
	peer_t& peer = peers[p];
	// the host keeps one stream per peer after its own; a peer's only stream is its host's
	if (!peer.snapProc->ApplySnapshotDelta(IsHost() ? p + 1 : 0, snapshotNumber)) {
		return false;
	}
	if (IsHost() && peer.snapProc->HasPendingSnap()) {
		// the rest of a partial snapshot goes out against the new base
		peer.needToSubmitPendingSnap = true;
		if (net_verboseSnapshot.GetInteger() > 0) {
			kuLib::Printf("NET: Sent more unsent snapshot data to peer %d for snapshot %d\n", p, snapshotNumber);
		}
	}
	return true;
}

// Compares the rate a peer reports receiving with what the host was sending at the acknowledged
// snapshot, and slows the stream when the shortfall lasts. A short dip only moves a counter, which
// drains again once the peer keeps up.
void kuLobby::CheckPeerThrottle(int p) {
	if (!IsHost() || p < 0 || p >= peers.Num()) {
		return;
	}
	peer_t& peer = peers[p];
	if (peer.connectionState != CONNECTION_ESTABLISHED || peer.snapProc == nullptr || ThrottleMode() == 0 ||
	    peer.reportedRecvBps < 0.0f) {
		return;
	}
	const int minSeq = TitleInt("net_peer_throttle_minSnapSeq", net_peer_throttle_minSnapSeq.GetInteger());
	const float hostThreshold =
	    TitleFloat("net_peer_throttle_bps_host_threshold", net_peer_throttle_bps_host_threshold.GetFloat());
	// Rates are not judged during the initial exchange: every established peer needs a base, and
	// this peer's base must be more than the minimum number of sequences past the initial one. A
	// host threshold of 0 or less disables the check.
	if (!AllPeersHaveBaseState() ||
	    peer.snapProc->GetFullSnapBaseSequence() <= kuSnapshotProcessor::INITIAL_SNAP_SEQUENCE + minSeq ||
	    hostThreshold <= 0.0f) {
		return;
	}
	const int now = clock();
	const int elapsed = now - peer.lastThrottleCheckTime;
	// The first pass only records the time, since there is no earlier check to measure from.
	if (peer.lastThrottleCheckTime != 0 && elapsed > 0 && peer.lastSnapAck > 0) {
		const float sent = peer.sentBpsHistory[peer.lastSnapAck % peer_t::SENT_BPS_HISTORY];
		const float step = (float)(elapsed < BPS_CHECK_STEP_MS ? elapsed : BPS_CHECK_STEP_MS);
		// The lower bound prevents a division by zero. The upper bound limits what a peer is
		// expected to match: at 20480 sent and 7000 received the ratio is 7000 / 10240, about
		// 0.68, which passes a 0.60 threshold although the raw ratio would be 0.34.
		const float clamped = sent < 0.01f ? 0.01f : (sent > 10240.0f ? 10240.0f : sent);
		const float ratio = peer.reportedRecvBps / clamped;
		const float pct =
		    TitleFloat("net_peer_throttle_bps_peer_threshold_pct", net_peer_throttle_bps_peer_threshold_pct.GetFloat());
		if (sent > hostThreshold && ratio < pct) {
			peer.throttleCounter += step;
			if (net_verbose.GetBool()) {
				kuLib::Printf(
				    "NET: throttled... %.2f ....pct %.2f  receivedBps %.2f outgoingBps %.2f, peer %i, seq %i\n",
				    peer.throttleCounter, ratio, peer.reportedRecvBps, sent, p,
				    peer.snapProc->GetFullSnapBaseSequence());
			}
		} else {
			const float decay = TitleFloat("net_peer_throttle_bps_decay", net_peer_throttle_bps_decay.GetFloat());
			peer.throttleCounter -= decay * step;
			peer.throttleCounter = peer.throttleCounter < 0.0f ? 0.0f : peer.throttleCounter;
		}
	}
	const int duration = TitleInt("net_peer_throttle_bps_duration", net_peer_throttle_bps_duration.GetInteger());
	// With a duration of 3000 and full 100 ms steps, 31 short checks without a good one are
	// needed, as 3000 itself does not exceed the limit. A peer reporting 2000 at a scale of 0.80
	// is then capped at 1600.
	if (peer.throttleCounter > (float)duration) {
		const float scale =
		    TitleFloat("net_snap_bw_test_throttle_max_scale", net_snap_bw_test_throttle_max_scale.GetFloat());
		peer.maxSnapBps = peer.reportedRecvBps * scale;
		// The first throttle doubles the engine interval and later ones add one interval each:
		// 200, 300, 400 at 100 ms. Clearing the counter makes each step wait for a new sustained
		// shortfall.
		if (peer.throttledSnapRate == 0) {
			peer.throttledSnapRate = 2 * SnapRate();
		} else if (peer.throttledSnapRate < MaxThrottledSnapRate()) {
			peer.throttledSnapRate = SlowerSnapRate(peer.throttledSnapRate);
		}
		peer.throttleCounter = 0.0f;
	}
	peer.lastThrottleCheckTime = now;
}

// Looks for a ping spike and starts a pause to let the link recover. Pausing does not change the
// snapshot interval here; that is decided when the pause ends.
void kuLobby::DetectSaturation(int p) {
	if (p < 0 || p >= peers.Num() || peers[p].connectionState != CONNECTION_ESTABLISHED) {
		return;
	}
	const peer_t& peer = peers[p];
	// without a recorded reference no spike can be told from a slow but steady link
	if (peer.referencePing <= 0) {
		return;
	}
	const float increase = TitleFloat("net_pingIncPercentBeforeRecover", net_pingIncPercentBeforeRecover.GetFloat());
	const int minPing = TitleInt("net_min_ping_in_ms", net_min_ping_in_ms.GetInteger());
	const int maxFailed = TitleInt("net_maxFailedPingRecoveries", net_maxFailedPingRecoveries.GetInteger());
	// The ping must exceed both a relative and an absolute limit. With a reference of 1200, a
	// factor of 1.3 and a minimum of 1500, a ping of 1600 is a spike because it is above 1560. A
	// rise from 100 to 400 is not, since it stays under the minimum.
	if ((float)peer.lastPingRtt > (float)peer.referencePing * increase && peer.lastPingRtt > minPing &&
	    peer.failedPingRecoveries < maxFailed) {
		ThrottleSnapsForXSeconds(
		    p, TitleInt("net_pingRecoveryThrottleTimeInSeconds", net_pingRecoveryThrottleTimeInSeconds.GetInteger()),
		    true);
	}
}

void kuLobby::ThrottleSnapsForXSeconds(int p, int seconds, bool recordPing) {
	if (p < 0 || p >= peers.Num()) {
		return;
	}
	peer_t& peer = peers[p];
	// A running pause is neither extended nor given a new recorded ping. Otherwise a lasting
	// spike, detected again with each offered snapshot, would keep pushing the end time back.
	if (peer.pingThrottleUntil != 0) {
		return;
	}
	kuLib::Printf("Throttling peer %i for %i seconds...\n", p, seconds);
	peer.pingThrottleUntil = clock() + seconds * 1000;
	// Zero is reserved for no pause, so an end time that lands exactly on it is moved by one
	// millisecond.
	if (peer.pingThrottleUntil == 0) {
		peer.pingThrottleUntil = 1;
	}
	if (recordPing) {
		peer.recoveryPing = peer.lastPingRtt;
	}
}

// Only the first measured ping becomes the reference. Later measurements leave it alone, so a
// slowly rising ping is still compared with the earlier level until a pause ends or the statistics
// are reset.
void kuLobby::NoteMeasuredPing(int p) {
	if (p < 0 || p >= peers.Num() || peers[p].connectionState != CONNECTION_ESTABLISHED) {
		return;
	}
	peer_t& peer = peers[p];
	if (peer.referencePing == 0) {
		// a round trip of 0 ms still counts as recorded
		peer.referencePing = peer.lastPingRtt > 0 ? peer.lastPingRtt : 1;
	}
}

void kuLobby::ResetBandwidthStats() {
	for (peer_t& peer : peers) {
		peer.throttledSnapRate = 0;
		// Negative means no cap; 0 would block the peer as soon as anything was being sent.
		peer.maxSnapBps = -1.0f;
		peer.pingThrottleUntil = 0;
		peer.recoveryPing = 0;
		peer.failedPingRecoveries = 0;
		peer.referencePing = 0;
	}
}

// An established peer without a processor counts as lacking a base. With no established peers the
// answer is true.
bool kuLobby::AllPeersHaveBaseState() const {
	for (const peer_t& peer : peers) {
		if (peer.connectionState == CONNECTION_ESTABLISHED &&
		    (peer.snapProc == nullptr ||
		     peer.snapProc->GetFullSnapBaseSequence() < kuSnapshotProcessor::INITIAL_SNAP_SEQUENCE)) {
			return false;
		}
	}
	return true;
}

// True only while the processor still holds a pending snapshot with at least one object, after at
// least one offer was accepted. It turns false once nothing is pending, even though snapshots were
// sent.
bool kuLobby::FirstSnapHasBeenSent(int p) const {
	if (p < 0 || p >= peers.Num() || peers[p].snapProc == nullptr) {
		return false;
	}
	const peer_t& peer = peers[p];
	return peer.numSnapsSent != 0 && peer.snapProc->HasPendingSnap() &&
	       peer.snapProc->GetPendingSnap().NumObjects() > 0;
}

// Stops at the first established peer that was offered a snapshot but has no base, so at most one
// peer is offered a repeat per call. Peers that have not been offered any snapshot are skipped and
// do not hold up the result.
bool kuLobby::EnsureAllPeersHaveBaseState() {
	const int now = clock();
	const int resend = TitleInt("net_snap_redundant_resend_in_ms", net_snap_redundant_resend_in_ms.GetInteger());
	for (int p = 0; p < peers.Num(); p++) {
		peer_t& peer = peers[p];
		if (peer.connectionState != CONNECTION_ESTABLISHED || peer.snapProc == nullptr || peer.numSnapsSent == 0 ||
		    peer.snapProc->HasBaseState()) {
			continue;
		}
		// the first snapshot may have been lost: offer it again, which submits it once more
		if (FirstSnapHasBeenSent(p) && now - peer.lastSnapTime > resend) {
			// Offers a separate copy, so the processor is not handed its own pending snapshot as
			// the input that may replace it.
			kuSnapShot again = peer.snapProc->GetPendingSnap();
			SendSnapshotToPeer(again, p);
		}
		return false;
	}
	return true;
}

// A peer whose base lacks the object makes the answer false, while having no streams at all makes
// it true.
bool kuLobby::AllPeersHaveStaleSnapObj(int objectNum) {
	bool all = true;
	ForEachSnapshotStream(peers, [&](kuSnapshotProcessor& stream) {
		const objectState_t* state = stream.GetBaseState().FindObjectByID(objectNum);
		all = all && state != nullptr && state->stale;
	});
	return all;
}

bool kuLobby::AllPeersHaveExpectedSnapObj(int objectNum) {
	bool all = true;
	ForEachSnapshotStream(peers, [&](kuSnapshotProcessor& stream) {
		const objectState_t* state = stream.GetBaseState().FindObjectByID(objectNum);
		// A mark of -2 means the refresh has not gone into an accepted snapshot yet. Zero or
		// another negative value expects nothing. A positive sequence must be strictly below the
		// peer's full base: an object stamped 41 counts only once that base reaches 42.
		all = all && state != nullptr && state->expectedSequence != -2 &&
		      (state->expectedSequence <= 0 || state->expectedSequence < stream.GetFullSnapBaseSequence());
	});
	return all;
}

// Marks the object as needing a fresh delivery to each peer that has it in its base.
// SendSnapshotToPeer replaces the mark with a sequence on the next accepted offer.
void kuLobby::RefreshSnapObj(int objectNum) {
	ForEachSnapshotStream(peers, [&](kuSnapshotProcessor& stream) {
		if (objectState_t* state = stream.GetBaseState().FindObjectByID(objectNum)) {
			state->expectedSequence = -2;
		}
	});
}

// Sets a flag in each peer's base state and leaves the entry in place, so it can still be found by
// its number.
void kuLobby::MarkSnapObjDeleted(int objectNum) {
	ForEachSnapshotStream(peers, [&](kuSnapshotProcessor& stream) {
		if (objectState_t* state = stream.GetBaseState().FindObjectByID(objectNum)) {
			state->deleted = true;
		}
	});
}

// Gives the same template bytes to the snapshot being received, if there is one, and to each
// established peer's stream. Each gets its own reader starting at the beginning, because reading
// advances a position and a shared message would be used up by the first.
void kuLobby::AddSnapObjTemplate(int objectNum, kuBitMsg& msg) {
	if (receivingSnapshot != nullptr) {
		kuBitMsg copy;
		copy.InitRead(msg.GetReadData(), msg.GetSize());
		receivingSnapshot->ApplyToExistingState(objectNum, copy);
	}
	ForEachSnapshotStream(peers, [&](kuSnapshotProcessor& stream) {
		kuBitMsg copy;
		copy.InitRead(msg.GetReadData(), msg.GetSize());
		stream.AddSnapObjTemplate(objectNum, copy);
	});
}
