// The host's snapshot stream to a peer over the in-memory network: snapshots
// reach a loaded peer and its acknowledgements give it a base, a peer not
// loaded gets nothing submitted, one forced drop, acknowledgements held back
// once every peer has a base, and the throttles: the fixed and absolute ones
// of each throttle mode, ping spikes against the recorded reference ping,
// and the bandwidth check on what the peer reports receiving.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/console/CVarSystem.h"
#include "sys/session/SessionSettings.h"
#include "sys/session/tests/LobbyNet.h"

namespace {

using namespace lobbynet;

const int GAME = kuLobby::TYPE_GAME;

// Snapshots the lobby hands to the engine core.
class SnapCommon : public kuTestCommon {
public:
	std::vector<kuSnapShot> snapshots;
	// Both machines share the one kuLib::common, so the size of this vector serves as the count of
	// received snapshots that Stream polls.
	void NetReceiveSnapshot(kuSnapShot& ss) override { snapshots.push_back(ss); }
	// The same 100 ms at which Stream offers snapshots; the throttled intervals expected further
	// down, 200, 300 and 400, are multiples of it.
	int GetSnapRate() override { return 100; }
};

// An absent object gives the text "missing" instead of a null access, so a comparison fails with a
// readable value. The length comes from the buffer because Snap stores its text without a
// terminator.
std::string Bytes(const kuSnapShot& s, int objectNum) {
	const objectState_t* o = s.FindObjectByID(objectNum);
	if (o == nullptr) {
		return "missing";
	}
	return std::string((const char*)o->buffer.data, (size_t)o->buffer.size);
}

// The state is a single object numbered 7, the number the tests pass to Bytes when they read it
// back.
kuSnapShot Snap(const char* text) {
	kuSnapShot s;
	s.S_AddObject(7, ~0u, text, (int)strlen(text), "test");
	return s;
}

// Each test starts with a host and one joined peer for which LoadMatch has run, and with no
// snapshot streamed yet. Tests then write peer fields and cvars directly and either pump through
// Stream and RunUntil or leave the clock still and look at the effect of a single call.
class LobbySnapshotsTest : public ::testing::Test {
protected:
	void SetUp() override {
		// Kept so that TearDown can put it back: core is a member of the fixture, and the global
		// pointer must not outlive it.
		previous = kuLib::common;
		kuLib::common = &core;
		SetDefaults();
		host.signIn.Add(0x101, "hostuser");
		joiner.signIn.Add(0x201, "joiner");
		host.state = joiner.state = SESSION_GAME_LOBBY;
		kuMatchParameters parms;
		parms.numSlots = 8;
		parms.mapName = "arena";
		parms.matchFlags = MATCH_NETWORKED;
		host.Host(GAME, parms);
		joiner.Join(GAME, host.address);
		// A failed assertion here leaves SetUp early, and gtest then skips the test body but still
		// runs TearDown, so the globals are restored in that case too.
		ASSERT_TRUE(RunUntil(now, net, {&host, &joiner}, 3000,
		                     [&] { return Joiner().GetState() == kuLobby::STATE_IDLE && Joiner().IsPeer(); }));
		LoadMatch(host, joiner, SESSION_LOADING);
	}
	// Cvars are global to the process, so a throttle mode set by one test would otherwise carry
	// over into whatever runs next.
	void TearDown() override {
		SetDefaults();
		kuLib::common = previous;
	}
	// Pins every cvar these tests touch to a fixed value; it does not bring back what was set
	// before the fixture ran.
	static void SetDefaults() {
		cvarSystem->SetCVarInteger("net_peer_throttle_mode", 0);
		cvarSystem->SetCVarInteger("net_peer_throttle_minSnapSeq", 150);
		cvarSystem->SetCVarBool("net_queueSnapAcks", true);
		cvarSystem->SetCVarBool("net_forceDropSnap", false);
		cvarSystem->SetCVarInteger("net_maxRate", 50);
	}

	kuLobby& Host() { return host.Lobby(GAME); }
	kuLobby& Joiner() { return joiner.Lobby(GAME); }
	// Peer 0 is the joiner, the only peer the host has here.
	kuLobby::peer_t& Slot() { return Host().GetPeer(0); }

	// The host offers a snapshot every 100 ms while both pump; true once the peer has received n.
	bool Stream(int n, int forMs, const char* text = "state") {
		// Starting at the current time makes the first pass offer a snapshot at once instead of
		// after 100 ms.
		int nextSnap = now;
		return RunUntil(now, net, {&host, &joiner}, forMs, [&] {
			if (now >= nextSnap) {
				kuSnapShot s = Snap(text);
				Host().SendSnapshotToPeer(s, 0);
				nextSnap = now + 100;
			}
			Host().UpdateSnaps();
			// as the engine core's frame does
			Host().ProcessSnapAckQueue();
			// The count runs over the whole test, not over this call, which is why later calls
			// pass the number already received plus the number they wait for.
			return (int)core.snapshots.size() >= n;
		});
	}
	// A snapshot offered now, reported by whether the peer's processor took it.
	bool Offered() {
		const int before = Slot().numSnapsSent;
		// Clears the processor first, so that a snapshot left over from an earlier offer does not
		// decide whether this one is taken. Nothing is pumped in here, so the clock and the values
		// a test has just set stay as they are.
		Slot().snapProc->Reset(true);
		kuSnapShot s = Snap("x");
		Host().SendSnapshotToPeer(s, 0);
		return Slot().numSnapsSent == before + 1;
	}

	// The one clock, in ms. The network and both machines hold its address, so it is declared
	// before them, and a test that adds to it moves time for all of them.
	int now = 1000;
	Network net{&now};
	SnapCommon core;
	kuCommon* previous = nullptr;
	Machine host{net, "10.0.0.1", &now};
	Machine joiner{net, "10.0.0.2", &now};
};

TEST_F(LobbySnapshotsTest, SnapshotsReachALoadedPeerAndItsAcknowledgementsGiveItABase) {
	ASSERT_TRUE(Stream(3, 3000, "first")) << core.snapshots.size();
	EXPECT_EQ(Bytes(core.snapshots.back(), 7), "first");
	EXPECT_TRUE(Host().AllPeersHaveBaseState());
	EXPECT_TRUE(Host().EnsureAllPeersHaveBaseState());
	// The unary plus makes a temporary of the constant: the macro binds its arguments by
	// reference, which could otherwise demand a definition for a constant declared only inside its
	// class.
	EXPECT_GE(Slot().snapProc->GetFullSnapBaseSequence(), +kuSnapshotProcessor::INITIAL_SNAP_SEQUENCE);
	EXPECT_GT(Slot().lastSnapTime, 0);

	// a change reaches the peer as a delta against the acknowledged base
	const size_t had = core.snapshots.size();
	// Waits for two more, not one, since a snapshot with the old text may still be on its way when
	// this call begins.
	ASSERT_TRUE(Stream((int)had + 2, 3000, "second"));
	EXPECT_EQ(Bytes(core.snapshots.back(), 7), "second");
}

TEST_F(LobbySnapshotsTest, APeerNotLoadedIsOfferedSnapshotsButNothingIsSubmitted) {
	Slot().loaded = false;
	EXPECT_FALSE(Stream(1, 500));
	// This counter goes up when the processor takes a snapshot, not when the peer receives one, so
	// it rises here although nothing arrives.
	EXPECT_GE(Slot().numSnapsSent, 1);
	EXPECT_TRUE(Slot().needToSubmitPendingSnap) << "still owed once the peer has loaded";
	EXPECT_FALSE(Slot().snapProc->HasPendingSnapDelta());
	// Setting the flag is all it takes: the same stream that delivered nothing for 500 ms now gets
	// through.
	Slot().loaded = true;
	EXPECT_TRUE(Stream(1, 1000));
}

TEST_F(LobbySnapshotsTest, ADeltaWaitsWhileQueuedReliablesLeaveItNoRoom) {
	ASSERT_TRUE(Stream(1, 3000));
	// nearly a packet body of reliables that the peer has not acknowledged yet
	const std::vector<uint8_t> big(1300, 0x5a);
	// Six messages of 1300 bytes make 7800 bytes, above the 7000 checked below. Nothing is pumped
	// until the final Stream, so no acknowledgement can empty the queue in between.
	for (int i = 0; i < 6; i++) {
		Host().QueueReliableMessage(0, kuLobby::RELIABLE_GAME_DATA, big.data(), (int)big.size());
	}
	ASSERT_GT(Slot().packetProc->GetReliableDataSize(), 7000);
	kuSnapShot s = Snap("bigger state than before, which the next delta has to carry");
	Slot().snapProc->Reset(false);
	Host().SendSnapshotToPeer(s, 0);
	Host().UpdateSnaps();
	ASSERT_TRUE(Slot().snapProc->HasPendingSnapDelta());
	// The first UpdateSnaps left a delta pending; this second call meets it again with the queue
	// still full, and must neither throw nor discard it.
	EXPECT_NO_THROW(Host().UpdateSnaps()) << "no room is no reason to end the match";
	EXPECT_TRUE(Slot().snapProc->HasPendingSnapDelta()) << "the delta waits";
	// once the reliables are through, it goes out
	const size_t had = core.snapshots.size();
	EXPECT_TRUE(Stream((int)had + 1, 3000, "bigger state than before, which the next delta has to carry"));
}

TEST_F(LobbySnapshotsTest, AForcedDropSkipsExactlyOneSnapshot) {
	cvarSystem->SetCVarBool("net_forceDropSnap", true);
	EXPECT_FALSE(Offered());
	// The lobby clears the cvar itself when it drops a snapshot, which is why the next offer
	// succeeds without the test resetting anything.
	EXPECT_FALSE(cvarSystem->GetCVarBool("net_forceDropSnap"));
	EXPECT_TRUE(Offered());
}

TEST_F(LobbySnapshotsTest, AcknowledgementsAreHeldBackOnlyOnceEveryPeerHasABase) {
	// Nothing has been streamed yet, so the peer has no base. The acknowledgement below therefore
	// bypasses the queue, and it leaves the base sequence where it was.
	const int base = Slot().snapProc->GetFullSnapBaseSequence();
	Host().ApplySnapshotDelta(0, 43);
	EXPECT_EQ(Host().snapAckQueue.Num(), 0) << "no base yet: applied at once";
	EXPECT_EQ(Slot().snapProc->GetFullSnapBaseSequence(), base);

	ASSERT_TRUE(Stream(1, 3000));
	ASSERT_TRUE(RunUntil(now, net, {&host, &joiner}, 1000, [&] { return Host().AllPeersHaveBaseState(); }));
	// Streaming may have left entries behind; the fill below has to start from an empty queue for
	// its numbers to hold.
	Host().snapAckQueue.Clear();
	for (int i = 0; i < kuLobby::MAX_SNAP_ACKS; i++) {
		Host().ApplySnapshotDelta(0, 1000 + i);
	}
	EXPECT_EQ(Host().snapAckQueue.Num(), +kuLobby::MAX_SNAP_ACKS);
	// The full queue starts at 1000. Adding 2000 pushes that entry out, so 1001 moves to the front
	// and 2000 takes the last place.
	Host().ApplySnapshotDelta(0, 2000);
	ASSERT_EQ(Host().snapAckQueue.Num(), +kuLobby::MAX_SNAP_ACKS) << "the oldest went to make room";
	EXPECT_EQ(Host().snapAckQueue[0].snapshotNumber, 1001);
	EXPECT_EQ(Host().snapAckQueue[kuLobby::MAX_SNAP_ACKS - 1].snapshotNumber, 2000);

	cvarSystem->SetCVarBool("net_queueSnapAcks", false);
	Host().ApplySnapshotDelta(0, 3000);
	EXPECT_EQ(Host().snapAckQueue.Num(), +kuLobby::MAX_SNAP_ACKS) << "without queueing: applied at once";
	Host().ApplySnapshotDelta(5, 3001);
	EXPECT_EQ(Host().snapAckQueue.Num(), +kuLobby::MAX_SNAP_ACKS) << "an unknown peer is ignored";
}

TEST_F(LobbySnapshotsTest, EachThrottleModeHoldsSnapshotsBackAsSet) {
	// Mode 1 applies the interval, mode 2 the bandwidth clamp, mode 3 both and mode 0 neither. The
	// limits differ at their edges: with an interval of 200, 199 ms is too soon and 200 passes,
	// while a rate equal to the clamp of 1000 still passes and only a higher one is held back. A
	// maxSnapBps of -1 means no clamp.
	const struct {
		const char* what;
		int mode;
		int throttledSnapRate;  // ms
		int sinceLastJob;       // ms
		float maxSnapBps;
		float outgoing;
		bool offered;
	} rows[] = {
	    {"off: nothing holds back", 0, 200, 50, 10.0f, 5000.0f, true},
	    {"fixed, too soon for the throttled interval", 1, 200, 50, -1.0f, 0.0f, false},
	    {"fixed, too soon by one ms", 1, 200, 199, -1.0f, 0.0f, false},
	    {"fixed, the interval has passed", 1, 200, 200, -1.0f, 0.0f, true},
	    {"fixed, not throttled", 1, 0, 10, -1.0f, 0.0f, true},
	    {"fixed ignores the bandwidth clamp", 1, 0, 10, 10.0f, 5000.0f, true},
	    {"absolute, above the clamp", 2, 0, 10, 1000.0f, 1500.0f, false},
	    {"absolute, at the clamp", 2, 0, 10, 1000.0f, 1000.0f, true},
	    {"absolute ignores the throttled interval", 2, 200, 50, -1.0f, 5000.0f, true},
	    {"absolute without a clamp", 2, 0, 10, -1.0f, 5000.0f, true},
	    {"both, too soon", 3, 200, 50, -1.0f, 0.0f, false},
	    {"both, above the clamp", 3, 200, 300, 1000.0f, 1500.0f, false},
	    {"both, neither", 3, 200, 300, 1000.0f, 500.0f, true},
	};
	for (const auto& row : rows) {
		cvarSystem->SetCVarInteger("net_peer_throttle_mode", row.mode);
		Slot().throttledSnapRate = row.throttledSnapRate;
		// Taken relative to the current time, because the clock has already moved during SetUp.
		Slot().lastSnapJobTime = now - row.sinceLastJob;
		Slot().maxSnapBps = row.maxSnapBps;
		Slot().packetProc->outgoingRateBytes = row.outgoing;
		EXPECT_EQ(Offered(), row.offered) << row.what;
	}
}

TEST_F(LobbySnapshotsTest, APingSpikeThrottlesAgainstTheRecordedReference) {
	cvarSystem->SetCVarInteger("net_peer_throttle_mode", 1);
	// the host's first ping of the peer records its reference
	ASSERT_TRUE(RunUntil(now, net, {&host, &joiner}, 4000, [&] { return Slot().referencePing != 0; }));
	// Zero means that no reference is recorded, so a measured round trip of 0 ms is stored as 1.
	EXPECT_EQ(Slot().referencePing, Slot().lastPingRtt > 0 ? Slot().lastPingRtt : 1);

	// A spike has to pass two tests: the ping must exceed a floor and also exceed the reference by
	// more than an allowed rise. From 1300, 1600 is a rise of 300 and passes unthrottled, while
	// 1700 is a rise of 400 and throttles. From 100, 1400 is a large rise but still below the
	// floor. Ten failed recoveries turn the throttle off, as does a reference of 0.
	const struct {
		const char* what;
		int reference;
		int ping;
		int failedRecoveries;
		bool throttled;
	} rows[] = {
	    {"a spike over a short ping", 100, 1600, 0, true},
	    {"a slow but steady link", 1600, 1600, 0, false},
	    {"slower, but less than the allowed rise", 1300, 1600, 0, false},
	    {"slower by more than the allowed rise", 1300, 1700, 0, true},
	    {"a rise that stays under the floor", 100, 1400, 0, false},
	    {"too many failed recoveries", 100, 1600, 10, false},
	    {"nothing recorded yet", 0, 1600, 0, false},
	};
	for (const auto& row : rows) {
		Slot().referencePing = row.reference;
		Slot().lastPingRtt = row.ping;
		Slot().failedPingRecoveries = row.failedRecoveries;
		// Every row has to begin outside a throttle, since the check after the call reads a
		// nonzero end time as one that was just started.
		Slot().pingThrottleUntil = 0;
		Slot().recoveryPing = 0;
		Host().DetectSaturation(0);
		EXPECT_EQ(Slot().pingThrottleUntil != 0, row.throttled) << row.what;
		if (row.throttled) {
			// The throttle lasts 3000 ms from its detection, and the ping that set it off is kept
			// as recoveryPing.
			EXPECT_EQ(Slot().pingThrottleUntil, now + 3000) << row.what;
			EXPECT_EQ(Slot().recoveryPing, row.ping) << row.what;
		}
	}
}

TEST_F(LobbySnapshotsTest, WhileAPingThrottleRunsDeltasAreTakenButNotSentAndItsEndRecordsTheReference) {
	cvarSystem->SetCVarInteger("net_peer_throttle_mode", 1);
	ASSERT_TRUE(Stream(1, 3000));
	const struct {
		const char* what;
		int pingAtEnd;
		int failedAfter;
	} rows[] = {
	    {"the ping recovered", 200, 0},
	    {"the ping stayed high", 2000, 1},
	};
	for (const auto& row : rows) {
		Slot().failedPingRecoveries = 0;
		Slot().referencePing = 100;
		Slot().lastPingRtt = 1600;
		Slot().pingThrottleUntil = 0;
		// A rise from 100 to 1600 starts the throttle, the same values as the first row of the
		// spike test above.
		Host().DetectSaturation(0);
		ASSERT_NE(Slot().pingThrottleUntil, 0) << row.what;
		const size_t had = core.snapshots.size();
		const int until = Slot().pingThrottleUntil;
		// pings stay as set: the host's own pings would measure the in-memory wire
		joiner.pumpPings = host.pumpPings = false;
		// Stops 100 ms short of the end, 2900 ms into the 3000, so the throttle is still running
		// when its fields are checked.
		EXPECT_FALSE(Stream((int)had + 1, until - now - 100)) << row.what << ": nothing goes out while it runs";
		EXPECT_EQ(Slot().pingThrottleUntil, until) << row.what;
		// Set before the throttle expires, because the ping at that moment decides the outcome:
		// 200 counts as recovered, while 2000, above the 1600 that started it, adds a failed
		// recovery.
		Slot().lastPingRtt = row.pingAtEnd;
		ASSERT_TRUE(Stream((int)had + 1, 2000)) << row.what;
		EXPECT_EQ(Slot().pingThrottleUntil, 0) << row.what;
		EXPECT_EQ(Slot().failedPingRecoveries, row.failedAfter) << row.what;
		// The reference moves even after a failed recovery. With 2000 recorded, a link that stays
		// at 2000 shows no rise any more and is treated as slow but steady.
		EXPECT_EQ(Slot().referencePing, row.pingAtEnd) << row.what << ": the next spike is measured from here";
		joiner.pumpPings = host.pumpPings = true;
	}
}

TEST_F(LobbySnapshotsTest, APeerThatReportsTooLittleForTooLongGetsSlowerSnapshots) {
	// The default of 150 is far more than the few snapshots streamed here, so the minimum is
	// lowered for the check to act at all.
	cvarSystem->SetCVarInteger("net_peer_throttle_minSnapSeq", 0);
	ASSERT_TRUE(Stream(2, 3000));
	// Waits until the base has moved past its initial sequence, which means that the peer has
	// acknowledged a streamed snapshot.
	ASSERT_TRUE(RunUntil(now, net, {&host, &joiner}, 1000, [&] {
		return Slot().snapProc->GetFullSnapBaseSequence() > kuSnapshotProcessor::INITIAL_SNAP_SEQUENCE;
	}));
	// When the check fires, it sets both limits whatever the active mode: the interval goes from 0
	// to 200, then up by 100 to at most 400, and the clamp becomes 80 percent of the reported
	// rate, 1000 giving 800. Only mode 0 leaves both alone. Reporting 4000 of 5000 is good enough,
	// and a sent rate of 1000 is too low to be judged.
	const struct {
		const char* what;
		int mode;
		float sent;
		float reported;
		int throttledBefore;
		int throttledAfter;
		float maxSnapBpsAfter;
	} rows[] = {
	    {"receives a fifth of what is sent", 2, 5000.0f, 1000.0f, 0, 200, 800.0f},
	    {"throttled once already", 3, 5000.0f, 1000.0f, 200, 300, 800.0f},
	    {"at the highest interval", 1, 5000.0f, 1000.0f, 400, 400, 800.0f},
	    {"receives most of it", 2, 5000.0f, 4000.0f, 0, 0, -1.0f},
	    {"the host sends too little to judge", 2, 1000.0f, 10.0f, 0, 0, -1.0f},
	    {"throttling off", 0, 5000.0f, 1000.0f, 0, 0, -1.0f},
	};
	for (const auto& row : rows) {
		cvarSystem->SetCVarInteger("net_peer_throttle_mode", row.mode);
		kuLobby::peer_t& slot = Slot();
		slot.throttledSnapRate = row.throttledBefore;
		slot.maxSnapBps = -1.0f;
		slot.throttleCounter = 0.0f;
		slot.lastSnapAck = 45;
		// The history is a ring of 32 entries indexed by snapshot sequence, so the rate for
		// acknowledged snapshot 45 sits in entry 13. It has to match lastSnapAck, or the report
		// would be compared with another entry.
		slot.sentBpsHistory[45 % 32] = row.sent;
		slot.reportedRecvBps = row.reported;
		slot.lastThrottleCheckTime = now;
		// 3100 ms of reports, in the check's steps of at most 100 ms, against a duration of 3000
		for (int i = 0; i < 31; i++) {
			// Unclamped, 31 steps of 250 ms would come to 7750 ms, enough to pass the duration
			// twice; the expected values allow for one step up only.
			now += 250;
			Host().CheckPeerThrottle(0);
		}
		EXPECT_EQ(slot.throttledSnapRate, row.throttledAfter) << row.what;
		EXPECT_FLOAT_EQ(slot.maxSnapBps, row.maxSnapBpsAfter) << row.what;
	}
	// a report that falls behind only for a while decays again
	Slot().throttledSnapRate = 0;
	Slot().throttleCounter = 0.0f;
	cvarSystem->SetCVarInteger("net_peer_throttle_mode", 2);
	for (int i = 0; i < 40; i++) {
		// The sent rate is still the 5000 stored by the last row, so the reports alternate between
		// 20 and 90 percent of it and no shortfall lasts longer than one 100 ms step.
		Slot().reportedRecvBps = i % 2 == 0 ? 1000.0f : 4500.0f;
		now += 100;
		Host().CheckPeerThrottle(0);
	}
	EXPECT_EQ(Slot().throttledSnapRate, 0);
	EXPECT_LT(Slot().throttleCounter, 3000.0f);

	// Returns the peer to its unthrottled state, including the ping reference: at 0 no spike is
	// detected until a new one has been recorded.
	Host().ResetBandwidthStats();
	EXPECT_EQ(Slot().throttledSnapRate, 0);
	EXPECT_FLOAT_EQ(Slot().maxSnapBps, -1.0f);
	EXPECT_EQ(Slot().referencePing, 0);
}

}  // namespace
