// Two whole sessions in a networked match over the in-memory wire: the
// host's snapshots bring the loading peer into the game on its second full
// snapshot, the peer's user commands reach the host's engine core with the
// newest snapshot and its receive rate, the stale-stream check before a
// load, and Net_ThrottlePeer.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/console/CVarSystem.h"
#include "kulib/CmdSystem.h"
#include "sys/session/SessionSettings.h"
#include "sys/session/tests/SessionNet.h"
#include "tests/support/TestCommon.h"

namespace {

using namespace sessionnet;
typedef kuSessionLocal S;

// What the sessions hand to the engine core (both share it).
class InGameCommon : public kuTestCommon {
public:
	std::vector<kuSnapShot> snapshots;
	struct Cmds {
		int peer;
		std::vector<uint8_t> bytes;
	};
	std::vector<Cmds> usercmds;
	void NetReceiveSnapshot(kuSnapShot& ss) override { snapshots.push_back(ss); }
	void NetReceiveUsercmds(int peer, kuBitMsg& msg) override {
		// The bytes are copied out, so the record does not depend on the message's buffer after
		// the call returns.
		usercmds.push_back({peer, std::vector<uint8_t>(msg.GetReadData(), msg.GetReadData() + msg.GetSize())});
	}
	// Matches the 100 ms at which Play sends snapshots.
	int GetSnapRate() override { return 100; }
};

// Both sessions are fixture members, so they are constructed before SetUp installs core and
// destroyed after TearDown has removed it.
class SessionInGameTest : public ::testing::Test {
protected:
	void SetUp() override {
		previous = kuLib::common;
		kuLib::common = &core;
		cvarSystem->SetCVarInteger("net_checkVersion", 0);
		cvarSystem->SetCVarBool("net_useGameStateLobby", false);
		cvarSystem->SetCVarBool("net_bw_challenge_enable", false);
		host.SignIn().Add(0x101, "hostuser");
		peer.SignIn().Add(0x201, "peeruser");
	}
	void TearDown() override {
		// Needed because the Net_ThrottlePeer test points the global at host, which is destroyed
		// with the fixture.
		session = previousSession;
		kuLib::common = previous;
	}

	// Party, game lobby, both loading and the host in game; the peer waits for its snapshots.
	void StartMatch() {
		const kuMatchParameters parms = Parms(8, "game/arena", MATCH_NETWORKED);
		// A frame on each side comes between signing in and using the lobbies, so the users added
		// in SetUp have been picked up.
		host.Frame();
		peer.Frame();
		host.CreatePartyLobby(parms);
		host.Frame();
		lobbyConnectInfo_t info;
		info.netAddr = host.address.netAddr;
		peer.ConnectAndMoveToLobby(peer.GetPartyLobby(), info, false);
		// The peer's state and the host's user count change at different moments, so the wait
		// covers both before the match is created.
		ASSERT_TRUE(RunUntil(now, {&host, &peer}, 3000, [&] {
			return peer.GetLocalState() == S::STATE_PARTY_LOBBY_PEER && host.GetPartyLobby().GetNumLobbyUsers() == 2;
		}));
		host.CreateMatch(parms);
		ASSERT_TRUE(RunUntil(now, {&host, &peer}, 3000, [&] {
			return peer.GetLocalState() == S::STATE_GAME_LOBBY_PEER && host.GetGameLobby().GetNumLobbyUsers() == 2;
		}));
		host.StartMatch();
		ASSERT_TRUE(RunUntil(now, {&host, &peer}, 3000, [&] { return peer.GetLocalState() == S::STATE_LOADING; }));
		// Finishing the load does not bring the peer into the game: it stays in STATE_LOADING
		// until its second full snapshot. The host enters the game at once, as the assertion below
		// checks.
		peer.LoadingFinished();
		host.LoadingFinished();
		ASSERT_EQ(host.GetLocalState(), S::STATE_INGAME);
		// The host learns that the peer has loaded over the wire, so this takes further frames.
		ASSERT_TRUE(RunUntil(now, {&host, &peer}, 3000, [&] { return host.GetGameLobby().GetPeer(0).loaded; }));
	}

	// Frames with the engine core's order: user commands, the pump, snapshots every 100 ms.
	bool Play(int forMs, const std::function<bool()>& done, const char* state = "box at 1 2 3") {
		// Starting at the present time sends a snapshot on the first pass; each later one is due
		// 100 ms after the last was sent.
		int nextSnap = now;
		return RunUntil(now, {&host, &peer}, forMs, [&] {
			if (now >= nextSnap) {
				kuSnapShot ss;
				// The length leaves out the terminating zero, so a reader must build the string
				// from the buffer's size, as the first test does.
				ss.S_AddObject(3, ~0u, state, (int)strlen(state), "test");
				host.SendSnapshot(ss);
				nextSnap = now + 100;
			}
			host.ProcessSnapAckQueue();
			peer.ProcessSnapAckQueue();
			// Evaluated last, so the condition sees the effect of this pass's snapshot and
			// acknowledgements.
			return done();
		});
	}

	int now = 1000;
	Wire wire;
	InGameCommon core;
	kuCommon* previous = nullptr;
	// Initialized before any test body can change the global, so it holds the value from outside
	// the test.
	kuSession* previousSession = session;
	TestSession host{wire, "10.0.0.1", &now};
	TestSession peer{wire, "10.0.0.2", &now};
};

TEST_F(SessionInGameTest, SnapshotsBringThePeerInOnItsSecondFullOneAndItsUserCommandsReachTheHost) {
	StartMatch();
	// Stops on the pass where the first full snapshot is counted, so the state can be checked
	// before a second one arrives.
	ASSERT_TRUE(Play(3000, [&] { return peer.numFullSnapsReceived >= 1; }));
	EXPECT_EQ(peer.GetLocalState(), S::STATE_LOADING) << "one full snapshot is not enough";
	ASSERT_TRUE(Play(3000, [&] { return peer.GetLocalState() == S::STATE_INGAME; }));
	EXPECT_EQ(peer.numFullSnapsReceived, 2);
	ASSERT_FALSE(core.snapshots.empty());
	const objectState_t* box = core.snapshots.back().FindObjectByID(3);
	ASSERT_NE(box, nullptr);
	EXPECT_EQ(std::string((const char*)box->buffer.data, (size_t)box->buffer.size), "box at 1 2 3");
	// The peer is already in the game on its own side; the host's flag follows only when the
	// peer's message arrives.
	ASSERT_TRUE(Play(1000, [&] { return host.GetGameLobby().GetPeer(0).inGame; })) << "the peer told the host";

	// user commands, each frame, reach the host's engine core as sent, from peer slot 0
	const uint8_t cmds[] = {3, 0x11, 0x22, 0x33, 0x44, 0x55, 0x11, 0x22, 0x33};
	// The condition also does the sending: each pass hands over one block, until five have come
	// out at the host.
	ASSERT_TRUE(Play(2000, [&] {
		kuBitMsg msg;
		msg.InitRead(cmds, sizeof(cmds));
		peer.SendUsercmds(msg);
		return core.usercmds.size() >= 5;
	}));
	for (const InGameCommon::Cmds& got : core.usercmds) {
		EXPECT_EQ(got.peer, 0);
		EXPECT_EQ(got.bytes, std::vector<uint8_t>(cmds, cmds + sizeof(cmds)));
	}
	// the commands carry the newest snapshot the peer holds: the host's stream moves on
	const kuLobby::peer_t& onHost = host.GetGameLobby().GetPeer(0);
	// The unary plus passes the constant as a plain value, because the gtest macros take their
	// arguments by reference and could otherwise need a definition of it.
	EXPECT_GT(onHost.lastSnapAck, +kuSnapshotProcessor::INITIAL_SNAP_SEQUENCE);
	EXPECT_GE(onHost.reportedRecvBps, 0.0f);
	EXPECT_TRUE(host.GetGameLobby().AllPeersHaveBaseState());
}

TEST_F(SessionInGameTest, UserCommandsCarryTheNewestSnapshotAndAClampedRate) {
	StartMatch();
	kuLobby::peer_t& toHost = peer.GetGameLobby().GetPeer(peer.GetGameLobby().PeerIndexForHost());
	kuBitMsg none;
	// An empty message is enough here, since the call is expected to leave lastSnapAck untouched
	// while the peer is still loading.
	none.InitRead(nullptr, 0);
	peer.SendUsercmds(none);
	EXPECT_EQ(toHost.lastSnapAck, 0) << "nothing sent before the peer is in game";

	ASSERT_TRUE(Play(3000, [&] { return peer.GetLocalState() == S::STATE_INGAME; }));
	// The last entry in the delta queue is the newest snapshot the peer holds; -1 stands for an
	// empty queue.
	const auto newestHeld = [&] {
		return toHost.snapProc->NumQueuedDeltas() > 0
		           ? toHost.snapProc->QueuedDeltaSequence(toHost.snapProc->NumQueuedDeltas() - 1)
		           : -1;
	};
	const struct {
		const char* what;
		float incoming;
		bool sameSnapshot;
		float stored;
		// Rates are held to 0 through 10240: 20000 becomes 10240 and -5 becomes 0. With an
		// unchanged snapshot the incoming 5000 is ignored and the stored 321 stays.
		float reported;
	} rows[] = {
	    {"a rate within range", 1000.0f, false, -1.0f, 1000.0f},
	    {"a rate above the range", 20000.0f, false, -1.0f, 10240.0f},
	    {"a negative rate", -5.0f, false, -1.0f, 0.0f},
	    {"the same snapshot as last time keeps the stored rate", 5000.0f, true, 321.0f, 321.0f},
	};
	for (const auto& row : rows) {
		// Read again for each row, because the frames run at the end of the previous row may have
		// changed the queue.
		const int newest = newestHeld();
		ASSERT_GT(newest, +kuSnapshotProcessor::INITIAL_SNAP_SEQUENCE) << row.what;
		toHost.packetProc->incomingRateBytes = row.incoming;
		// -5 differs from the newest sequence, so the send treats the snapshot as new and takes
		// the incoming rate; storing the newest itself selects the path that keeps the old rate.
		toHost.lastSnapAck = row.sameSnapshot ? newest : -5;
		toHost.reportedRecvBps = row.stored;
		const uint8_t cmd[] = {0};
		kuBitMsg msg;
		msg.InitRead(cmd, sizeof(cmd));
		peer.SendUsercmds(msg);
		EXPECT_EQ(toHost.lastSnapAck, newest) << row.what;
		EXPECT_FLOAT_EQ(toHost.reportedRecvBps, row.reported) << row.what;
		// the next rows' commands must not wait behind this one's fragments
		RunUntil(now, {&host, &peer}, 50, nullptr);
	}
	// what the host read from the last block: the stored rate, times six on the wire
	kuLobby::peer_t& onHost = host.GetGameLobby().GetPeer(0);
	// -7 is a marker that differs from the newest sequence, so the wait below ends when the host
	// has read a block and overwritten it.
	onHost.lastSnapAck = -7;
	toHost.lastSnapAck = -5;
	toHost.packetProc->incomingRateBytes = 20000.0f;
	const uint8_t cmd[] = {0};
	kuBitMsg msg;
	msg.InitRead(cmd, sizeof(cmd));
	const int newest = newestHeld();
	peer.SendUsercmds(msg);
	RunUntil(now, {&host, &peer}, 20, [&] { return onHost.lastSnapAck != -7; });
	EXPECT_EQ(onHost.lastSnapAck, newest);
	// The host ends up with the limited 10240 rather than 20000, so the limit is applied before
	// the rate is sent.
	EXPECT_FLOAT_EQ(onHost.reportedRecvBps, 10240.0f);
}

TEST_F(SessionInGameTest, ALoadStartsOnlyFromFreshSnapshotStreams) {
	StartMatch();
	ASSERT_TRUE(Play(3000, [&] { return peer.GetLocalState() == S::STATE_INGAME; }));
	EXPECT_THROW(host.VerifySnapshotInitialState(), kuException) << "the host's stream to the peer has moved on";
	EXPECT_THROW(peer.VerifySnapshotInitialState(), kuException) << "so has the peer's from the host";

	// the match's end starts every stream over, and the next load may start
	host.EndMatchInternal(false);
	peer.EndMatchInternal(false);
	EXPECT_NO_THROW(host.VerifySnapshotInitialState());
	EXPECT_NO_THROW(peer.VerifySnapshotInitialState());

	const struct {
		const char* what;
		bool needToSubmit;
		bool pending;
	} rows[] = {
	    {"a snapshot still to submit", true, false},
	    {"a snapshot pending in the processor", false, true},
	};
	for (const auto& row : rows) {
		kuLobby::peer_t& slot = host.GetGameLobby().GetPeer(0);
		// Starts each row from a fresh stream, so only the condition that the row sets can make
		// the check throw.
		slot.snapProc->Reset(true);
		slot.needToSubmitPendingSnap = row.needToSubmit;
		if (row.pending) {
			kuSnapShot ss;
			// An empty snapshot will do: that one is pending matters, not what it holds.
			slot.snapProc->TrySetPendingSnapshot(ss);
		}
		EXPECT_THROW(host.VerifySnapshotInitialState(), kuException) << row.what;
		slot.needToSubmitPendingSnap = false;
		slot.snapProc->Reset(true);
		// Passing again once the condition is undone shows that it alone caused the throw.
		EXPECT_NO_THROW(host.VerifySnapshotInitialState()) << row.what;
	}
}

TEST_F(SessionInGameTest, NetThrottlePeerSetsAPeersSnapshotIntervalOrListsThePeers) {
	session = &host;
	// Run before StartMatch on purpose, while there is no active lobby, so the command can only
	// warn.
	cmdSystem->ExecuteCommandText("Net_ThrottlePeer 0 2\n");
	cmdSystem->ExecuteCommandBuffer();
	ASSERT_EQ(core.warnings.size(), 1u);
	EXPECT_NE(core.warnings[0].find("No active session lobby"), std::string::npos) << core.warnings[0];

	StartMatch();
	kuLobby::peer_t& slot = host.GetGameLobby().GetPeer(0);
	// Given a nonzero value so that the 0 expected at the end proves the command cleared it.
	slot.throttleCounter = 500.0f;
	const struct {
		const char* line;
		const char* printed;
		// The argument 2 is stored as 2000. The two rows with an invalid peer expect that same
		// 2000 because they must change nothing, so the order of the rows matters.
		int throttledSnapRate;
	} rows[] = {
	    {"Net_ThrottlePeer 0 2", "Set peer peeruser new snapRate: 2000\n", 2000},
	    {"Net_ThrottlePeer 5 3", "Invalid peer 5\nPeer[0] peeruser\n", 2000},
	    {"Net_ThrottlePeer", "Invalid peer -1\nPeer[0] peeruser\n", 2000},
	    {"Net_ThrottlePeer 0 0", "Set peer peeruser new snapRate: 0\n", 0},
	};
	for (const auto& row : rows) {
		// Printed text accumulates, so without this a row could match the output of an earlier
		// one.
		core.prints.clear();
		cmdSystem->ExecuteCommandText((std::string(row.line) + "\n").c_str());
		cmdSystem->ExecuteCommandBuffer();
		EXPECT_NE(core.prints.find(row.printed), std::string::npos) << row.line << ": " << core.prints;
		EXPECT_EQ(slot.throttledSnapRate, row.throttledSnapRate) << row.line;
	}
	EXPECT_EQ(slot.throttleCounter, 0.0f);
}

}  // namespace
