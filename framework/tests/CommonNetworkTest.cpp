// The network glue against a loopback session that plays host or peer and
// keeps what is sent: user-command messages both ways, snapshots queued and
// processed, the snapshot frame's repairs, reliable messages, and the
// network debug table the frame draws.

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "framework/tests/EngineCoreFixture.h"

namespace {

// Answers the lobby questions the network code asks from plain fields, so a test can turn the same
// commonLocal from client into server by setting host. IsPeer is the inverse of host, so a machine
// is one or the other; it starts as a peer with active peers.
class LoopbackLobby : public kuLobbyBase {
public:
	bool host = false;
	bool peers = true;
	kuMatchParameters parms;
	bool IsHost() const override { return host; }
	bool IsPeer() const override { return !host; }
	bool HasActivePeers() const override { return peers; }
	const kuMatchParameters& GetMatchParms() const override { return parms; }
};

// What one machine sends reaches the test instead of the wire.
class LoopbackSession : public kuSession {
public:
	LoopbackLobby lobby;
	// The fixture's own session. GetSignInManager forwards to it, so it must be set before
	// anything asks for the sign-in manager; NetworkTest::SetUp does that.
	kuSession* real = nullptr;
	std::vector<std::vector<byte>> usercmdMessages;
	std::vector<kuSnapShot> snapshots;

	sessionState_t state = SESSION_INGAME;
	// The state LoadingFinished moves to. A test sets it to SESSION_IDLE to act out a load that
	// ends with no match to join.
	sessionState_t afterLoading = SESSION_INGAME;

	LoopbackSession() { lobby.parms.matchFlags = MATCH_NETWORKED; }
	sessionState_t GetState() const override { return state; }
	void LoadingFinished() override { state = afterLoading; }
	bool IsSystemUIShowing() const override { return false; }
	void UpdateSignInManager() override {}
	void MoveToPressStart() override {}
	kuSignInManagerBase& GetSignInManager() override { return real->GetSignInManager(); }
	kuLobbyBase* GetGameLobbyBase() override { return &lobby; }
	kuLobbyBase* GetPartyLobbyBase() override { return &lobby; }
	void EndMatch(bool) override {}
	void QuitMatch() override {}
	// Copies the written bytes out, because the message and its buffer belong to the caller. A
	// test can later feed the same bytes back in as a received message.
	void SendUsercmds(kuBitMsg& msg) override {
		usercmdMessages.emplace_back(msg.GetWriteData(), msg.GetWriteData() + msg.GetSize());
	}
	void SendSnapshot(kuSnapShot& ss) override { snapshots.push_back(ss); }
};

// Puts the loopback in place of the global session for one test. commonLocal outlives the tests,
// so its network state is reset on the way in and on the way out.
class NetworkTest : public kuEngineCoreTest {
protected:
	LoopbackSession loopback;
	kuSession* saved = nullptr;

	void SetUp() override {
		// The base set-up comes first, so that the session remembered in real and saved is the one
		// it leaves in place. Both are taken before the global is overwritten.
		kuEngineCoreTest::SetUp();
		loopback.real = session;
		saved = session;
		session = &loopback;
		commonLocal.ResetNetworkingState();
		commonLocal.mapLoaded = true;
	}
	void TearDown() override {
		commonLocal.ResetNetworkingState();
		// Messages that a test queued but did not execute still own their data blocks. They are
		// freed one by one while the list still holds the pointers.
		for (auto& r : commonLocal.pendingReliable) {
			Mem_Free16(r.data);
		}
		commonLocal.pendingReliable.Clear();
		commonLocal.mapLoaded = false;
		// The real session goes back before the base tear-down, which would otherwise work on the
		// loopback, a member of this fixture.
		session = saved;
		kuEngineCoreTest::TearDown();
	}

	// Derives the other fields from the time, so that a test can tell whether a whole command
	// survived. Cmd(192) has forwardMove 92 and buttons 192; the remainder keeps forwardMove
	// within int8_t, and the rest stays zero.
	static usercmd_t Cmd(int ms) {
		usercmd_t cmd;
		memset(&cmd, 0, sizeof(cmd));
		cmd.clientGameMs = ms;
		cmd.forwardMove = (int8_t)(ms % 100);
		cmd.buttons = (uint8_t)ms;
		return cmd;
	}

	// A user-command message of the given commands, count as stated.
	static std::vector<byte> Message(const std::vector<int>& times, int count = -1, int keepBytes = -1) {
		std::vector<byte> buffer(4096);
		kuBitMsg msg;
		msg.InitWrite(buffer.data(), (int)buffer.size());
		// The stated count may differ from the number of commands that follow, which is how a test
		// makes a message that claims more than it holds.
		msg.WriteByte(count < 0 ? (int)times.size() : count);
		kuSerializer ser(msg, true);
		usercmd_t base;
		memset(&base, 0, sizeof(base));
		for (int t : times) {
			// Each command is written as a difference from the one before it, the first from an
			// all-zero command. A reader must therefore decode them in order from the same zero
			// start.
			usercmd_t cmd = Cmd(t);
			cmd.Serialize(ser, base);
			base = cmd;
		}
		// Trims the buffer to what was written, or cuts it at keepBytes to end the message early.
		buffer.resize(keepBytes < 0 ? msg.GetSize() : keepBytes);
		return buffer;
	}

	// Lists the times of the player's commands since the last reset, oldest first. The slot index
	// wraps at USERCMD_RING, so the list is true only while no more than that many commands have
	// been written.
	std::vector<int> Ring(int player) {
		kuUserCmdMgr& mgr = commonLocal.UserCmdMgr();
		std::vector<int> times;
		for (int i = 0; i < mgr.writeFrame[player]; i++) {
			times.push_back(mgr.cmdBuffer[i % USERCMD_RING][player].clientGameMs);
		}
		return times;
	}

	// Goes in by peer number, so the game's mapping from peer to client is part of what is tested.
	// The bounds test calls NetReadUsercmds with a client number instead.
	void Receive(int peer, std::vector<byte> bytes) {
		kuBitMsg msg;
		msg.InitRead(bytes.data(), (int)bytes.size());
		commonLocal.NetReceiveUsercmds(peer, msg);
	}

	static kuSnapShot Snap(int time) {
		kuSnapShot ss;
		ss.SetTime(time);
		return ss;
	}
};

TEST_F(NetworkTest, UserCommandsTravelFromClientToServer) {
	ASSERT_TRUE(commonLocal.IsClient());
	kuUserCmdMgr& mgr = commonLocal.UserCmdMgr();
	// Twelve commands 16 ms apart, from 16 to 192. The newest eight are numbers 5 to 12, hence 80
	// to 192 in the list expected below.
	for (int i = 1; i <= 12; i++) {
		mgr.PutUserCmdForPlayer(0, Cmd(i * 16));
	}
	commonLocal.SendUsercmds(0);
	commonLocal.SendUsercmds(0);
	ASSERT_EQ(loopback.usercmdMessages.size(), 1u) << "the next send waits for net_ucmdRate";
	EXPECT_GE(commonLocal.usercmdSendDue, Sys_Milliseconds() + 30);
	const std::vector<byte> sent = loopback.usercmdMessages[0];
	EXPECT_EQ(sent[0], 8) << "the newest eight";

	// the same bytes on the server
	loopback.lobby.host = true;
	ASSERT_TRUE(commonLocal.IsServer());
	// Empties the rings filled while this was the client and clears the send time, so what is
	// found in them afterwards came from the message.
	commonLocal.ResetNetworkingState();
	// Peer 3 is client 2. With two different numbers, commands stored under the peer number would
	// show up in the wrong ring.
	recordingGame.peerToClient[3] = 2;
	Receive(3, sent);
	const std::vector<int> expected = {80, 96, 112, 128, 144, 160, 176, 192};
	EXPECT_EQ(Ring(2), expected);
	// The eighth command is Cmd(192), and 192 % 100 is 92: fields other than the time come through
	// the difference coding too.
	EXPECT_EQ(mgr.cmdBuffer[7][2].forwardMove, 92);
	Receive(3, sent);
	EXPECT_EQ(Ring(2), expected) << "nothing newer than the ring holds";

	Receive(5, sent);
	EXPECT_NE(Printed().find("NetReceiveUsercmds: Could not find client for peer 5"), std::string::npos);

	// With the due time cleared, the rate limit cannot be what holds the send back; being the host
	// is the reason left.
	commonLocal.usercmdSendDue = 0;
	commonLocal.SendUsercmds(0);
	EXPECT_EQ(loopback.usercmdMessages.size(), 1u) << "a host sends no user commands";
}

TEST_F(NetworkTest, UserCommandMessagesAreReadWithinTheirLengthAndBounds) {
	loopback.lobby.host = true;
	// kept is what the ring must hold afterwards, and warns whether the early end is reported. A
	// command is kept when it is newer than the last one kept: of 50, 40, 60, 60, 70 the 40 is
	// older and the second 60 is equal, which leaves 50, 60, 70. Cut to 60 bytes, the message
	// holds its first command whole and the second in part, so 10 alone is kept.
	const struct {
		const char* what;
		std::vector<byte> bytes;
		std::vector<int> kept;
		bool warns;
	} cases[] = {
	    {"twelve, ten kept",
	     Message({10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120}),
	     {10, 20, 30, 40, 50, 60, 70, 80, 90, 100},
	     false},
	    {"older ones dropped", Message({50, 40, 60, 60, 70}), {50, 60, 70}, false},
	    {"count past the data", Message({10, 20}, 5), {10, 20}, true},
	    {"cut inside a command", Message({10, 20, 30}, -1, 60), {10}, true},
	    {"count zero", Message({}, 0), {}, false},
	    {"empty", {}, {}, false},
	    {"count 255 of nothing", Message({}, 255), {}, true},
	};
	for (const auto& c : cases) {
		commonLocal.ResetNetworkingState();
		// Drops what earlier cases printed, so that the warning of one case is not counted for the
		// next.
		out.clear();
		Printed();
		out.clear();
		kuBitMsg msg;
		msg.InitRead(c.bytes.data(), (int)c.bytes.size());
		commonLocal.NetReadUsercmds(1, msg);
		EXPECT_EQ(Ring(1), c.kept) << c.what;
		// The reader has to check the remaining length before it reads. Reading first and throwing
		// the command away afterwards would already have set the overflow flag.
		EXPECT_FALSE(msg.IsReadOverflowed()) << c.what << ": nothing read past the message";
		EXPECT_EQ(Printed().find("ends after") != std::string::npos, c.warns) << c.what;
	}
	// The client number selects a ring, so one below or beyond the players has to be turned away
	// before anything is stored.
	for (int client : {-1, 8, 100}) {
		std::vector<byte> bytes = Message({10});
		kuBitMsg msg;
		msg.InitRead(bytes.data(), (int)bytes.size());
		commonLocal.NetReadUsercmds(client, msg);
		EXPECT_NE(Printed().find(va("invalid clientNum %d", client)), std::string::npos);
	}
}

TEST_F(NetworkTest, ServerSendsSnapshotsOnlyToActivePeers) {
	loopback.lobby.host = true;
	recordingGame.toWrite = Snap(500);
	loopback.lobby.peers = false;
	commonLocal.SendSnapshots();
	EXPECT_TRUE(loopback.snapshots.empty());
	EXPECT_EQ(commonLocal.snapshotSendDue, 0) << "no time advanced while nobody listens";
	loopback.lobby.peers = true;
	commonLocal.SendSnapshots();
	commonLocal.SendSnapshots();
	ASSERT_EQ(loopback.snapshots.size(), 1u) << "then once per net_snapRate";
	EXPECT_EQ(loopback.snapshots[0].GetTime(), 500);
	commonLocal.mapLoaded = false;
	// Makes a snapshot due again, so that the missing map alone accounts for nothing being sent.
	commonLocal.snapshotSendDue = 0;
	commonLocal.SendSnapshots();
	EXPECT_EQ(loopback.snapshots.size(), 1u) << "and none without a map";
}

TEST_F(NetworkTest, ClientQueuesSnapshotsAndTakesThePlayersCommands) {
	// player 1's commands ride in the snapshot; the local player's own are not read back
	const std::vector<byte> cmds = Message({16, 32});
	kuSnapShot first = Snap(100);
	// Objects from 8192 up carry the players' commands, one object per player: 8193 is player 1,
	// and 8192 is player 0, the local player here.
	first.SetObjectState(8192 + 1, cmds.data(), (int)cmds.size());
	first.SetObjectState(8192 + 0, cmds.data(), (int)cmds.size());
	commonLocal.NetReceiveSnapshot(first);
	kuSnapShot second = Snap(200);
	commonLocal.NetReceiveSnapshot(second);
	EXPECT_EQ(recordingGame.snapshotsRead, (std::vector<int>{100, 200})) << "the first two at once";
	EXPECT_EQ(Ring(1), (std::vector<int>{16, 32}));
	EXPECT_TRUE(Ring(0).empty());
	// The rate is the gap between the server times of the last two snapshots read: 200 - 100 =
	// 100.
	EXPECT_EQ(commonLocal.snapRate, 100);
	EXPECT_EQ(commonLocal.prevSnapServerTime, 100);
	EXPECT_EQ(recordingGame.serverTime, 0) << "the game's time is put back after reading";

	// Snapshots 300 to 1800 come on top of the two already read: 18 written less 2 read leaves 16
	// waiting, as many as the queue holds without a warning.
	for (int i = 0; i < 16; i++) {
		kuSnapShot next = Snap(300 + 100 * i);
		commonLocal.NetReceiveSnapshot(next);
	}
	EXPECT_EQ(commonLocal.snapWriteCount - commonLocal.snapReadCount, 16);
	EXPECT_EQ(Printed().find("Overwritting"), std::string::npos);
	// Counted from zero, this is snapshot 18, and it takes the place of number 2, whose time is
	// 300. That one is read first, so the counts become 19 and 3 and 16 still wait.
	kuSnapShot seventeenth = Snap(2000);
	commonLocal.NetReceiveSnapshot(seventeenth);
	EXPECT_NE(Printed().find("Overwritting oldest snapshot 2 with new snapshot 18\n"), std::string::npos);
	EXPECT_EQ(recordingGame.snapshotsRead.back(), 300) << "the oldest is processed early";
	EXPECT_EQ(commonLocal.snapWriteCount - commonLocal.snapReadCount, 16);
}

TEST_F(NetworkTest, SnapshotFrameRepairsRatesThatGiveNoInterval) {
	// two snapshots of the same server time: no interval to divide by
	kuSnapShot a = Snap(100);
	commonLocal.NetReceiveSnapshot(a);
	kuSnapShot b = Snap(100);
	commonLocal.NetReceiveSnapshot(b);
	ASSERT_EQ(commonLocal.snapRate, 0);
	commonLocal.RunNetworkSnapshotFrame();
	EXPECT_NE(Printed().find("snapRate <= 0. Resetting to 100"), std::string::npos);
	EXPECT_EQ(commonLocal.snapRate, 100);
	EXPECT_TRUE(std::isfinite(recordingGame.lastFraction));
	EXPECT_GE(recordingGame.lastFraction, 0.0f);
	EXPECT_LE(recordingGame.lastFraction, 1.0f);

	// server time going back
	commonLocal.ResetNetworkingState();
	// 300 followed by 200 gives a rate of -100, which must be repaired just as zero is.
	kuSnapShot c = Snap(300);
	commonLocal.NetReceiveSnapshot(c);
	kuSnapShot d = Snap(200);
	commonLocal.NetReceiveSnapshot(d);
	commonLocal.RunNetworkSnapshotFrame();
	EXPECT_EQ(commonLocal.snapRate, 100);
	EXPECT_TRUE(std::isfinite(recordingGame.lastFraction));

	cvarSystem->SetCVarString("net_snapRate", "0");
	EXPECT_EQ(commonLocal.GetSnapRate(), 100) << "a rate of no time is the default";
	cvarSystem->SetCVarString("net_snapRate", "-5");
	EXPECT_EQ(commonLocal.GetSnapRate(), 100);
	cvarSystem->SetCVarString("net_snapRate", "100");
	EXPECT_EQ(commonLocal.GetSnapRate(), 100);
}

TEST_F(NetworkTest, SnapshotFrameWaitsForTwoSnapshotsAndSetsTheWantedBuffer) {
	commonLocal.RunNetworkSnapshotFrame();
	// The recording game starts with -1, so the value shows that it has not been asked to
	// interpolate yet.
	EXPECT_EQ(recordingGame.lastFraction, -1.0f) << "nothing before two snapshots";
	kuSnapShot a = Snap(100);
	commonLocal.NetReceiveSnapshot(a);
	kuSnapShot b = Snap(200);
	commonLocal.NetReceiveSnapshot(b);
	commonLocal.RunNetworkSnapshotFrame();
	EXPECT_EQ(recordingGame.lastFraction, 0.0f);
	EXPECT_EQ(commonLocal.wantedBufferTime, 100.0f) << "snapRate times the title's fraction, 1 by default";
	EXPECT_EQ(commonLocal.wantedBufferWindow, 100.0f);
	EXPECT_LE(commonLocal.snapCurrentTime, 200) << "never past the interval and no extrapolation";
}

TEST_F(NetworkTest, WithoutTheEffectiveRateTheClientAdvancesByTheFrameTime) {
	cvarSystem->SetCVarString("net_effectiveSnapRateEnable", "0");
	kuSnapShot a = Snap(100);
	commonLocal.NetReceiveSnapshot(a);
	kuSnapShot b = Snap(200);
	commonLocal.NetReceiveSnapshot(b);
	commonLocal.RunNetworkSnapshotFrame();
	cvarSystem->SetCVarString("net_effectiveSnapRateEnable", "1");
	EXPECT_GE(commonLocal.snapCurrentTime, 0);
	EXPECT_LE(commonLocal.snapCurrentTime, 33) << "a match's first frame counts from itself, not the last match";
}

TEST_F(NetworkTest, ASlowClientFramePlaysAllItsTimeNotThirtyThreeMilliseconds) {
	// the rate scale held at 1, so that the advance is the frame's time
	cvarSystem->SetCVarString("net_effectiveSnapRateEnable", "0");
	// Catching up, falling back and slowing down would each scale the advance, and the 90 ms below
	// could then not be compared with the clock.
	cvarSystem->SetCVarString("net_interpolationCatchupRate", "1");
	cvarSystem->SetCVarString("net_interpolationFallbackRate", "1");
	cvarSystem->SetCVarString("net_interpolationSlowdownStart", "0");
	// Two of the six are read on arrival and four stay queued, so the slow frame has server time
	// left to play.
	for (int t = 100; t <= 600; t += 100) {
		kuSnapShot ss = Snap(t);
		commonLocal.NetReceiveSnapshot(ss);
	}
	commonLocal.RunNetworkSnapshotFrame();
	const int64_t first = commonLocal.snapCurrentTime;
	// a frame of eleven a second, as a software-drawn client shows them
	const int start = Sys_Milliseconds();
	// Spins on the clock until at least 90 ms have passed; the next frame has that much time to
	// account for.
	while (Sys_Milliseconds() - start < 90) {
	}
	commonLocal.RunNetworkSnapshotFrame();
	cvarSystem->SetCVarString("net_effectiveSnapRateEnable", "1");
	cvarSystem->SetCVarString("net_interpolationCatchupRate", "1.3");
	cvarSystem->SetCVarString("net_interpolationFallbackRate", "0.95");
	cvarSystem->SetCVarString("net_interpolationSlowdownStart", "0.5");
	EXPECT_GE(commonLocal.snapCurrentTime - first, 90) << "the server's time plays as fast as the client's";
	EXPECT_EQ(Printed().find("Overwritting"), std::string::npos);
}

TEST_F(NetworkTest, ReliableMessagesQueueUntilTheGameTakesThem) {
	byte data[64];
	// The sends share one buffer, and each overwrites the last. That "hello" still comes out at
	// the end shows that the queue keeps its own copy of a message.
	const auto send = [&](int peer, const char* text) {
		kuBitMsg msg;
		msg.InitWrite(data, sizeof(data));
		msg.WriteByte(0xee);  // read by the session before
		msg.WriteString(text);
		kuBitMsg in;
		in.InitRead(data, msg.GetSize());
		in.ReadByte();
		commonLocal.NetReceiveReliable(peer, 7, in);
	};
	recordingGame.peerToClient[1] = 3;
	send(1, "hello");
	send(4, "from nowhere");  // a client passes an unknown peer on
	loopback.lobby.host = true;
	send(4, "dropped");
	EXPECT_NE(Printed().find("NetReceiveReliable: Could not find client for peer 4"), std::string::npos);
	ASSERT_EQ(commonLocal.pendingReliable.Num(), 2);
	commonLocal.ExecuteReliableMessages();
	// Each entry reads client, type, text. Peer 1 was mapped to client 3, while the unmapped peer
	// 4 was passed on by the client as -1.
	EXPECT_EQ(recordingGame.reliable, (std::vector<std::string>{"3:7:hello", "-1:7:from nowhere"}));
	EXPECT_EQ(commonLocal.pendingReliable.Num(), 0);
}

TEST_F(NetworkTest, MessagesForAGameThatDidNotStartAreDropped) {
	byte data[8] = {'h', 'i', 0};
	kuBitMsg msg;
	msg.InitRead(data, 3);
	commonLocal.NetReceiveReliable(0, 1, msg);
	ASSERT_EQ(commonLocal.pendingReliable.Num(), 1);

	// the host went away while this machine loaded
	WriteMap("game/testbox");
	loopback.lobby.parms.matchFlags = 0;
	loopback.lobby.parms.numSlots = 1;
	loopback.lobby.parms.mapName = "game/testbox";
	// The map change starts from a loading session, and LoadingFinished then drops it to idle
	// instead of into the game. The message queued above has no game left to go to.
	loopback.state = SESSION_LOADING;
	loopback.afterLoading = SESSION_IDLE;
	commonLocal.ExecuteMapChange();
	EXPECT_EQ(commonLocal.pendingReliable.Num(), 0);
	EXPECT_TRUE(recordingGame.reliable.empty()) << "never handed to the game";
}

TEST_F(NetworkTest, ResetEmptiesTheRingsAndTheSnapshotState) {
	commonLocal.UserCmdMgr().PutUserCmdForPlayer(4, Cmd(16));
	kuSnapShot a = Snap(100);
	commonLocal.NetReceiveSnapshot(a);
	commonLocal.usercmdSendDue = 123;
	commonLocal.ResetNetworkingState();
	EXPECT_EQ(commonLocal.UserCmdMgr().writeFrame[4], 0);
	EXPECT_EQ(commonLocal.UserCmdMgr().readFrame[4], -1);
	EXPECT_EQ(commonLocal.snapReadCount, 0);
	EXPECT_EQ(commonLocal.snapWriteCount, 0);
	EXPECT_EQ(commonLocal.snapRate, 100000);
	EXPECT_EQ(commonLocal.prevSnapServerTime, -1);
	EXPECT_EQ(commonLocal.curSnapServerTime, -1);
	EXPECT_EQ(commonLocal.wantedBufferFraction, 0.5f);
	EXPECT_EQ(commonLocal.usercmdSendDue, 0);
}

// Which network debug table the frame draws for each net_drawDebugHud value.
class DrawingLobby : public LoopbackLobby {
public:
	// Gathers one letter per draw call, so a row checks which tables were drawn, how often and in
	// what order. A small s is the snapshot metrics call made with false.
	std::string drawn;
	void DrawDebugNetworkHUD() override { drawn += "1"; }
	void DrawDebugNetworkHUD2() override { drawn += "2"; }
	void DrawDebugNetworkHUD_ServerSnapshotMetrics(bool enabled) override { drawn += enabled ? "S" : "s"; }
};

TEST(NetworkDebugHudTest, FrameDrawsTheTableTheVariableNames) {
	// With active peers the metrics call is made in each mode, with true for mode 3 alone, so that
	// the metrics are switched off again in the others. Without peers nothing is called, not even
	// that. An unknown mode such as 7 draws no table.
	const struct {
		int mode;
		bool peers;
		const char* drawn;
	} rows[] = {
	    {0, true, "s"}, {1, true, "1s"}, {2, true, "2s"}, {3, true, "S"}, {7, true, "s"}, {1, false, ""},
	};
	for (const auto& row : rows) {
		DrawingLobby lobby;
		lobby.peers = row.peers;
		Com_DrawNetworkDebugHud(&lobby, row.mode);
		EXPECT_EQ(lobby.drawn, row.drawn) << row.mode;
	}
	// There may be no lobby at all; the call has to return without touching it.
	Com_DrawNetworkDebugHud(nullptr, 1);
}

}  // namespace
