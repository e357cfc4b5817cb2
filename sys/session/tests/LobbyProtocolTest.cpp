// Two machines' lobbies on an in-memory network with one test clock: the
// handshake with its users and match parameters, every refusal row of the
// admission with its goodbye, the retry schedule and hello time-out,
// reconnects, goodbyes to strangers, reliable streams under loss, resends,
// keep-alives and fragment pacing, pings, silence time-outs, the fading
// host, the bandwidth test, and hand-made datagrams from a wrong slot, state
// or role, each dropped and counted while nothing changes.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "framework/console/CVarSystem.h"
#include "sys/session/SessionSettings.h"
#include "sys/session/tests/LobbyNet.h"

namespace {

using namespace lobbynet;

// What the lobbies hand to the engine core.
class RecordingCommon : public kuTestCommon {
public:
	// One reliable message as it came out of a lobby. The tests compare bytes with what was sent,
	// and a peer of -1 marks a message that the sending machine handed to itself.
	struct Reliable {
		int peer;
		int type;
		std::vector<uint8_t> bytes;
	};
	std::vector<Reliable> reliables;

	// Keeps the unread rest of the message: whatever the lobby has read already, up to the read
	// count, is not part of bytes. The rest is copied into a vector, so a later comparison does
	// not depend on the buffer behind msg.
	void NetReceiveReliable(int peer, int type, kuBitMsg& msg) override {
		const int start = msg.GetReadCount();
		reliables.push_back(
		    {peer, type, std::vector<uint8_t>(msg.GetReadData() + start, msg.GetReadData() + msg.GetSize())});
	}
	// A fixed answer, so no cvar can move the snapshot rate under a test. The throttled rate that
	// the bandwidth test expects, 200, is twice this number.
	int GetSnapRate() override { return 100; }
};

// Fixture with one clock, one network and one recorder for all machines of a test. kuLib::common
// and the cvars are global, so both are set before a test and put back after it. Because the
// recorder is global too, messages that arrive at the host and at the joiner end up in the same
// list, and tests tell them apart by type or peer.
class LobbyProtocolTest : public ::testing::Test {
protected:
	void SetUp() override {
		previous = kuLib::common;
		kuLib::common = &core;
		SetDefaults();
	}
	// The old pointer goes back while core still exists. Core is destroyed with the fixture right
	// after this, and kuLib::common would point at a dead object otherwise.
	void TearDown() override {
		SetDefaults();
		kuLib::common = previous;
	}
	// The base values the numbers in the tests rest on, above all 20 s of silence in a lobby, 30 s
	// otherwise, and 15 s for the hello wait. Besides SetUp and TearDown, the refusal table calls
	// it before each row, since a row's setup may leave a cvar changed.
	static void SetDefaults() {
		cvarSystem->SetCVarInteger("net_ignoreConnects", 0);
		cvarSystem->SetCVarInteger("net_checkVersion", 0);
		cvarSystem->SetCVarInteger("net_connectTimeoutInSeconds", 15);
		cvarSystem->SetCVarBool("net_skipGoodbye", false);
		cvarSystem->SetCVarInteger("net_maxRate", 50);
		cvarSystem->SetCVarInteger("net_peerTimeoutInSeconds", 30);
		cvarSystem->SetCVarInteger("net_peerTimeoutInSeconds_Lobby", 20);
	}

	// Test time in milliseconds, moved by hand or by RunUntil. It stands ahead of net, so it
	// already holds its value when Network is given its address.
	int now = 1000;
	Network net{&now};
	RecordingCommon core;
	kuCommon* previous = nullptr;
};

// Match parameters for hosting. The slot count is narrowed to a byte, so it has to stay within 0
// to 255. The game mode is fixed at 2, a value the handshake test looks for on the joiner to see
// that this field crossed the wire as well.
kuMatchParameters Parms(int slots, const char* map, uint8_t flags = MATCH_NETWORKED) {
	kuMatchParameters parms;
	parms.numSlots = (uint8_t)slots;
	parms.mapName = map;
	parms.matchFlags = flags;
	parms.gameMode = 2;
	return parms;
}

// Gamertags in slot order, so comparing two results checks the order of the users and not just who
// is there.
std::vector<std::string> Names(kuLobby& lobby) {
	std::vector<std::string> names;
	for (int i = 0; i < lobby.GetNumLobbyUsers(); i++) {
		names.push_back(lobby.GetLobbyUser(i)->gamertag);
	}
	return names;
}

// What a refused message must leave as it was.
std::string Fingerprint(kuLobby& lobby) {
	// Four parts divided by bars: match parameters, users, peers, and the lobby's own state. Two
	// equal strings mean that none of the listed fields moved. droppedMessages is left out on
	// purpose of use: callers expect it to rise while this string stays the same. Fields outside
	// the list, such as heartbeats and ping times, are not covered, so a new field that a refused
	// message could touch has to be added here.
	std::string s = std::string(lobby.GetMatchParms().mapName.c_str()) + "/" +
	                std::to_string(lobby.GetMatchParms().numSlots) + "/" +
	                std::to_string(lobby.GetMatchParms().matchFlags) + "|";
	for (int i = 0; i < lobby.GetNumLobbyUsers(); i++) {
		const lobbyUser_t* user = lobby.GetLobbyUser(i);
		s += std::string(user->gamertag) + ":" + std::to_string(user->peerIndex) + ":" + std::to_string(user->team) +
		     ":" + std::to_string(user->selectedSkin) + ",";
	}
	s += "|";
	for (int p = 0; p < lobby.NumPeers(); p++) {
		const kuLobby::peer_t& peer = lobby.GetPeer(p);
		// A letter appears just when its flag is set, and the r keeps the state's digits apart
		// from the rate's. A peer in state 2 that has loaded and has a rate of 200 gives
		// "2Lr200,".
		s += std::to_string(peer.connectionState) + (peer.loaded ? "L" : "") + (peer.inGame ? "G" : "") + "r" +
		     std::to_string(peer.throttledSnapRate) + ",";
	}
	s += "|" + std::to_string(lobby.GetState()) + (lobby.startLoading ? "S" : "") +
	     (lobby.waitingForPartyOk ? "W" : "") + (lobby.arbitrationStarted ? "A" : "") + (lobby.IsHost() ? "H" : "") +
	     std::to_string(lobby.bwTestStartTime);
	return s;
}

// A host machine at 10.0.0.1 hosting the lobby of that type, and a joiner at 10.0.0.2 connected to it.
struct Pair {
	Machine host;
	Machine joiner;
	// The three handles differ because a user ID that is already in the lobby gets the joiner
	// refused. With one user on the host and two on the joiner, a connected lobby lists hostuser
	// at 0, joinerA at 1 and joinerB at 2, and many tests use these indices.
	Pair(Network& net, int* clock) : host(net, "10.0.0.1", clock), joiner(net, "10.0.0.2", clock) {
		host.signIn.Add(0x101, "hostuser");
		joiner.signIn.Add(0x201, "joinerA");
		joiner.signIn.Add(0x202, "joinerB");
	}
	// Hosts first, then joins, and runs both machines for up to 3000 ms until the joiner is idle
	// and a peer. The result tells whether that happened in time. For a game lobby the caller has
	// to set the session states to SESSION_GAME_LOBBY beforehand, or the host refuses the request.
	bool Connect(int type, int& clock, Network& net, const kuMatchParameters& parms = Parms(8, "arena")) {
		host.Host(type, parms);
		joiner.Join(type, host.address);
		kuLobby& j = joiner.Lobby(type);
		return RunUntil(clock, net, {&host, &joiner}, 3000,
		                [&] { return j.GetState() == kuLobby::STATE_IDLE && j.IsPeer(); });
	}
};

// Runs the same handshake for a party and for a game lobby and then reads both ends, so what the
// host stored and what the joiner was told are checked against each other.
TEST_F(LobbyProtocolTest, AHostAdmitsAPeerWithItsUsersAndMatchParameters) {
	for (int type : {kuLobby::TYPE_PARTY, kuLobby::TYPE_GAME}) {
		Pair pair(net, &now);
		pair.host.state = pair.joiner.state = type == kuLobby::TYPE_PARTY ? SESSION_PARTY_LOBBY : SESSION_GAME_LOBBY;
		ASSERT_TRUE(pair.Connect(type, now, net, Parms(6, "arena"))) << type;
		kuLobby& host = pair.host.Lobby(type);
		kuLobby& joiner = pair.joiner.Lobby(type);

		EXPECT_TRUE(host.IsHost());
		EXPECT_EQ(host.GetNumConnectedPeers(), 1);
		EXPECT_EQ(host.GetPeer(0).GetConnectionState(), kuLobby::CONNECTION_ESTABLISHED);
		EXPECT_EQ(Names(host), (std::vector<std::string>{"hostuser", "joinerA", "joinerB"}));
		EXPECT_EQ(Names(joiner), Names(host)) << "the answer carries every user, the joiner's own included";
		EXPECT_EQ(joiner.PeerIndexOnHost(), 0);
		// Index 1 is joinerA, who sits on this machine, and index 0 is the host's user. The joiner
		// has to tell them apart although both came to it in the host's answer.
		EXPECT_TRUE(joiner.IsSessionUserIndexLocal(1));
		EXPECT_FALSE(joiner.IsSessionUserIndexLocal(0));
		EXPECT_EQ(joiner.GetMatchParms().numSlots, 6);
		EXPECT_STREQ(joiner.GetMatchParms().mapName.c_str(), "arena");
		EXPECT_EQ(joiner.GetMatchParms().gameMode, 2);
		if (type == kuLobby::TYPE_PARTY) {
			// Zero would mean that no token was made. The upper bound keeps the token within 15
			// bits, at most 32767.
			EXPECT_NE(host.partyToken, 0u);
			EXPECT_EQ(joiner.partyToken, host.partyToken);
			EXPECT_LE(host.partyToken, 0x7FFFu);
		}
		EXPECT_EQ(host.droppedMessages, 0);
		EXPECT_EQ(joiner.droppedMessages, 0);
		EXPECT_EQ(CountSent(net, pair.joiner.address, pair.host.address, kuLobby::OOB_HELLO), 1);
		// The next round uses the same two addresses, so the hello of this round would be counted
		// again and the check for exactly one would see two.
		net.log.clear();
	}
}

// Each row puts the host into a condition that forbids the admission, sends a request and checks
// three things: the kind of goodbye, that the joiner heard it once, and that the host gained
// neither peer nor user.
TEST_F(LobbyProtocolTest, EachRefusedAdmissionGivesItsGoodbyeKindAndTheJoinerHearsIt) {
	struct Row {
		const char* what;
		int type;
		sessionState_t hostState;
		// Runs after the lobby is hosted and before the joiner asks, so it can change the live
		// lobby, the cvars or the joiner's users.
		std::function<void(Pair&)> setup;
		// A value of -2 marks the version row: it hands a request to the host directly and skips
		// the joiner, whose own request would carry the right checksum.
		int goodbye;  // -1: no reply at all
	};
	const std::vector<Row> rows = {
	    {"ignoring connects with a reply", kuLobby::TYPE_PARTY, SESSION_PARTY_LOBBY,
	     [](Pair&) { cvarSystem->SetCVarInteger("net_ignoreConnects", 2); }, kuLobby::OOB_GOODBYE},
	    {"ignoring connects silently", kuLobby::TYPE_PARTY, SESSION_PARTY_LOBBY,
	     [](Pair&) { cvarSystem->SetCVarInteger("net_ignoreConnects", 1); }, -1},
	    {"not a host", kuLobby::TYPE_PARTY, SESSION_PARTY_LOBBY, [](Pair& p) { p.host.Lobby(0).isHost = false; },
	     kuLobby::OOB_GOODBYE},
	    {"a game lobby outside the game lobby state", kuLobby::TYPE_GAME, SESSION_PARTY_LOBBY, [](Pair&) {},
	     kuLobby::OOB_GOODBYE},
	    {"a join-in-progress game before there is a game lobby", kuLobby::TYPE_GAME, SESSION_PARTY_LOBBY,
	     [](Pair& p) { p.host.Lobby(1).matchParms.matchFlags |= MATCH_JOIN_IN_PROGRESS; }, kuLobby::OOB_GOODBYE},
	    {"a party already in game", kuLobby::TYPE_PARTY, SESSION_INGAME, [](Pair&) {}, kuLobby::OOB_GOODBYE},
	    {"a party that is loading", kuLobby::TYPE_PARTY, SESSION_LOADING, [](Pair&) {}, kuLobby::OOB_GOODBYE},
	    {"the wrong version with the check forced", kuLobby::TYPE_PARTY, SESSION_PARTY_LOBBY,
	     [](Pair&) {
		     cvarSystem->SetCVarInteger("net_checkVersion", 1);
		     // the joiner's checksum is right; the host compares against a forged one below
	     },
	     -2},
	    {"not invited to an invite-only match", kuLobby::TYPE_PARTY, SESSION_PARTY_LOBBY,
	     [](Pair& p) { p.host.Lobby(0).matchParms.matchFlags |= MATCH_INVITE_REQUIRED; }, kuLobby::OOB_GOODBYE},
	    {"out of user slots", kuLobby::TYPE_PARTY, SESSION_PARTY_LOBBY,
	     [](Pair& p) { p.host.Lobby(0).matchParms.numSlots = 2; }, kuLobby::OOB_GOODBYE_FULL},
	    {"a user ID already in the lobby", kuLobby::TYPE_PARTY, SESSION_PARTY_LOBBY,
	     [](Pair& p) { p.joiner.signIn.users[1]->localUserHandle = 0x101; }, kuLobby::OOB_GOODBYE_FULL},
	    {"eight users, more than one machine may bring", kuLobby::TYPE_PARTY, SESSION_PARTY_LOBBY,
	     [](Pair& p) {
		     // Six more users, i from 2 to 7 with handles 0x302 to 0x307, on top of the two that
		     // Pair signs in, make eight. The handles are distinct, so the row does not fail for a
		     // repeated identity.
		     for (int i = 2; i < 8; i++) {
			     p.joiner.signIn.Add(0x300 + i, "extra");
		     }
	     },
	     kuLobby::OOB_GOODBYE_FULL},
	    {"every peer slot in use", kuLobby::TYPE_PARTY, SESSION_PARTY_LOBBY,
	     [](Pair& p) {
		     // Fills the slots with made-up peers. The session identifiers run 5, 9, 13 and so on:
		     // steps of four leave the low two bits at 1, as in a party's identifiers. The
		     // heartbeat is set to the present, so the silence time-out does not free a slot
		     // during the run.
		     for (int i = 0; i < kuLobby::MAX_PEERS; i++) {
			     const int slot = p.host.Lobby(0).AddPeer(Address(("10.0.1." + std::to_string(i + 1)).c_str()),
			                                              (uint16_t)(5 + i * 4));
			     p.host.Lobby(0).SetPeerConnectionState(slot, kuLobby::CONNECTION_ESTABLISHED);
			     p.host.Lobby(0).GetPeer(slot).lastHeartBeat = p.host.Lobby(0).clock();
		     }
	     },
	     kuLobby::OOB_GOODBYE_FULL},
	    {"a goodbye kind for a party's game lobby", kuLobby::TYPE_GAME, SESSION_PARTY_LOBBY,
	     [](Pair& p) { p.host.options = 1; }, kuLobby::OOB_GOODBYE_PARTY},
	};
	for (const Row& row : rows) {
		SetDefaults();
		net.log.clear();
		Pair pair(net, &now);
		pair.host.state = row.hostState;
		pair.host.Host(row.type, Parms(8, "arena"));
		row.setup(pair);
		kuLobby& host = pair.host.Lobby(row.type);
		kuLobby& joiner = pair.joiner.Lobby(row.type);
		const std::string before = Fingerprint(host);
		if (row.goodbye == -2) {
			// a hand-made request with another version checksum
			uint8_t buffer[64];
			kuBitMsg msg;
			msg.InitWrite(buffer, sizeof(buffer));
			// Flipping the lowest bit gives a checksum that surely differs from the real one. The
			// fields that follow have the order of a normal request: session identifier, invited
			// flag, user count, users.
			msg.WriteLong((int)(NetGetVersionChecksum() ^ 1));
			msg.WriteUShort(0x0105);
			msg.WriteBool(false);
			msg.WriteByte(1);
			lobbyUser_t user;
			user.lobbyUserID = lobbyUserID_t(0x999, 0);
			user.WriteToMsg(msg);
			kuBitMsg in;
			in.InitRead(buffer, msg.GetSize());
			// The last argument is the slot the sender already has, -1 for none. The result is the
			// slot it was given, or -1 when refused.
			EXPECT_EQ(host.HandleInitialPeerConnection(in, pair.joiner.address, -1), -1) << row.what;
			EXPECT_EQ(CountSent(net, pair.host.address, pair.joiner.address, kuLobby::OOB_GOODBYE), 1) << row.what;
			EXPECT_EQ(Fingerprint(host), before) << row.what;
			cvarSystem->SetCVarInteger("net_checkVersion", 2);
			// A second reader over the same bytes, since the first has already moved on through
			// them. Just the cvar differs between the two attempts, so the admission here proves
			// that the checksum was what refused the request before.
			kuBitMsg again;
			again.InitRead(buffer, msg.GetSize());
			EXPECT_GE(host.HandleInitialPeerConnection(again, pair.joiner.address, -1), 0)
			    << "with 2 every version passes";
			continue;
		}
		pair.joiner.Join(row.type, pair.host.address);
		// 1500 ms is well under the 5000 ms a joiner waits before it repeats its hello, so one
		// request goes out in this window and one goodbye at most is due.
		RunUntil(now, net, {&pair.host, &pair.joiner}, 1500, nullptr);
		if (row.goodbye < 0) {
			EXPECT_EQ(CountSent(net, pair.host.address, pair.joiner.address, -1), 0) << row.what;
			EXPECT_TRUE(pair.joiner.goodbyes.empty()) << row.what;
			// Without a reply the joiner cannot know it was refused, so it must still be waiting
			// and not failed.
			EXPECT_EQ(joiner.GetState(), kuLobby::STATE_CONNECT_HELLO_WAIT) << row.what;
		} else {
			EXPECT_EQ(CountSent(net, pair.host.address, pair.joiner.address, row.goodbye), 1)
			    << row.what << ": one goodbye, not ten";
			ASSERT_EQ(pair.joiner.goodbyes.size(), 1u) << row.what;
			EXPECT_EQ(pair.joiner.goodbyes[0].kind, row.goodbye) << row.what;
			EXPECT_EQ(pair.joiner.goodbyes[0].lobbyType, row.type) << row.what;
			// The goodbye is reported with the joiner's own slot for the host, not with a slot
			// number of the host.
			EXPECT_EQ(pair.joiner.goodbyes[0].peer, joiner.PeerIndexForHost()) << row.what;
		}
		// The row that fills the slots leaves its eight made-up peers connected; the others leave
		// none. Making a std::string compares the text, where comparing two char pointers would
		// compare addresses.
		EXPECT_EQ(host.GetNumConnectedPeers(), row.what == std::string("every peer slot in use") ? 8 : 0) << row.what;
		EXPECT_EQ(Names(host), (std::vector<std::string>{"hostuser"})) << row.what;
		EXPECT_FALSE(joiner.IsPeer()) << row.what;
	}
}

// Reads the schedule off a table of moments, each row with a fresh pair. A resend needs more than
// the interval to have passed: at 7010 ms exactly 2000 ms have gone by since the second request
// and nothing is sent, at 7020 the third goes. The time-out works the same way, with 14990 still
// waiting and 15010 failed. A time-out of 0 seconds never ends the wait, as the row at 60000 ms
// shows.
TEST_F(LobbyProtocolTest, HelloRetriesFollowTheScheduleAndTheWaitTimesOut) {
	// The host has to stay silent, as any answer, even a goodbye, would end the wait whose length
	// is measured.
	cvarSystem->SetCVarInteger("net_ignoreConnects", 1);
	struct Row {
		int timeoutSeconds;
		int after;  // ms after the first request
		int requests;
		kuLobby::lobbyState_t state;
	};
	// 5000 ms after one request, then 2000, 1000 and 1000 ms; none after the fifth
	const std::vector<Row> rows = {
	    {15, 0, 1, kuLobby::STATE_CONNECT_HELLO_WAIT},
	    {15, 5000, 1, kuLobby::STATE_CONNECT_HELLO_WAIT},
	    {15, 5010, 2, kuLobby::STATE_CONNECT_HELLO_WAIT},
	    {15, 7010, 2, kuLobby::STATE_CONNECT_HELLO_WAIT},
	    {15, 7020, 3, kuLobby::STATE_CONNECT_HELLO_WAIT},
	    {15, 8030, 4, kuLobby::STATE_CONNECT_HELLO_WAIT},
	    {15, 9040, 5, kuLobby::STATE_CONNECT_HELLO_WAIT},
	    {15, 14990, 5, kuLobby::STATE_CONNECT_HELLO_WAIT},
	    {15, 15010, 5, kuLobby::STATE_FAILED},
	    {0, 60000, 5, kuLobby::STATE_CONNECT_HELLO_WAIT},
	    {2, 2010, 1, kuLobby::STATE_FAILED},
	};
	for (const Row& row : rows) {
		cvarSystem->SetCVarInteger("net_connectTimeoutInSeconds", row.timeoutSeconds);
		net.log.clear();
		Pair pair(net, &now);
		pair.host.Host(kuLobby::TYPE_PARTY, Parms(8, "arena"));
		pair.joiner.Join(kuLobby::TYPE_PARTY, pair.host.address);
		kuLobby& joiner = pair.joiner.Lobby(kuLobby::TYPE_PARTY);
		joiner.Pump();  // the address is there: the first request goes
		const int start = now;
		// The clock moves before the frame, so the last frame runs at exactly row.after. With the
		// frame first, it would run 10 ms earlier and the rows that sit one step past a limit
		// would fail.
		while (now - start < row.after) {
			now += 10;
			pair.joiner.Frame();
			net.Deliver();
		}
		const std::string what = std::to_string(row.timeoutSeconds) + "s @" + std::to_string(row.after);
		EXPECT_EQ(CountSent(net, pair.joiner.address, pair.host.address, kuLobby::OOB_HELLO), row.requests) << what;
		EXPECT_EQ(joiner.GetState(), row.state) << what;
		if (row.state == kuLobby::STATE_FAILED) {
			EXPECT_EQ(joiner.failedReason, 1) << what;
			EXPECT_FALSE(joiner.HasActivePeers()) << what;
		}
	}
}

// A request has to name at least one user, so the joiner must give up by itself. The empty log
// shows that it did so before anything went out.
TEST_F(LobbyProtocolTest, AJoinerWithoutLocalUsersFailsWithoutSending) {
	Pair pair(net, &now);
	pair.joiner.signIn.users.clear();
	pair.host.Host(kuLobby::TYPE_PARTY, Parms(8, "arena"));
	pair.joiner.Join(kuLobby::TYPE_PARTY, pair.host.address);
	pair.joiner.Lobby(0).Pump();
	EXPECT_EQ(pair.joiner.Lobby(0).GetState(), kuLobby::STATE_FAILED);
	EXPECT_TRUE(net.log.empty());
}

// A connection request as a stranger would write it.
std::vector<uint8_t> Hello(uint16_t sessionID, std::vector<lobbyUser_t> users, bool invited = false, int count = -1) {
	uint8_t buffer[kuLobby::CONNECT_REQUEST_BYTES];
	kuBitMsg msg;
	msg.InitWrite(buffer, sizeof(buffer));
	msg.WriteLong((int)NetGetVersionChecksum());
	msg.WriteUShort(sessionID);
	msg.WriteBool(invited);
	// A count of 0 or more replaces the true number of users. Announcing 3 with two records
	// written gives a list that ends too early, which the reconnect test uses.
	msg.WriteByte(count >= 0 ? count : (int)users.size());
	for (const lobbyUser_t& user : users) {
		user.WriteToMsg(msg);
	}
	return std::vector<uint8_t>(buffer, buffer + msg.GetSize());
}

// The 0 is the lobby type within the identity, here the party, so these users belong in requests
// to party lobbies.
lobbyUser_t User(localUserHandle_t handle, const char* name) {
	lobbyUser_t user;
	user.lobbyUserID = lobbyUserID_t(handle, 0);
	user.SetGamerTag(name);
	return user;
}

// Hands a request straight to the host without the network's filter or delay, so the outcome is
// there on return: the slot, or -1. FindPeer supplies the slot this address already holds, which
// makes a request from a connected machine a reconnect.
int Admit(kuLobby& host, const std::vector<uint8_t>& bytes, const lobbyAddress_t& from) {
	kuBitMsg msg;
	msg.InitRead(bytes.data(), (int)bytes.size());
	return host.HandleInitialPeerConnection(msg, from, host.FindPeer(from, 1, true));
}

// The danger is that anyone who can write the peer's address on a datagram could throw it out. So
// the old connection has to survive each refused request, and gives way just to one that passes
// the whole admission.
TEST_F(LobbyProtocolTest, AReconnectFreesTheOldSlotOnlyOnceTheNewRequestIsAdmitted) {
	Pair pair(net, &now);
	ASSERT_TRUE(pair.Connect(kuLobby::TYPE_PARTY, now, net));
	kuLobby& host = pair.host.Lobby(0);
	const uint16_t id = host.GetPeer(0).sessionID;
	const std::vector<lobbyUser_t> same = {User(0x201, "joinerA"), User(0x202, "joinerB")};

	// the same identifier again: the slot, nothing queued anew
	const int queued = host.GetPeer(0).packetProc->GetNumReliables();
	// A repeated hello, for instance one that was sent twice, gets the slot it already has. A
	// second answer in the queue would show in the count compared below.
	EXPECT_EQ(Admit(host, Hello(id, same), pair.joiner.address), 0);
	EXPECT_EQ(host.GetPeer(0).packetProc->GetNumReliables(), queued);

	struct Row {
		const char* what;
		std::vector<uint8_t> request;
	};
	// Adding 4 leaves the low two bits alone, so this is a new connection to the same kind of
	// lobby. The refused rows also use it plus 1, which changes those bits and thereby names
	// another lobby type.
	const uint16_t other = (uint16_t)(id + 4);
	const std::vector<Row> refused = {
	    {"no users", Hello(other, {})},
	    {"a cut user list", Hello(other, same, false, 3)},
	    {"a clash with another machine's user", Hello(other, {User(0x101, "forged")})},
	    {"two records of one identity", Hello(other, {User(0x201, "joinerA"), User(0x201, "again")})},
	    {"an identifier of another lobby type", Hello((uint16_t)(other + 1), same)},
	    {"a connectionless identifier", Hello(1, same)},
	};
	for (const Row& row : refused) {
		const std::string before = Fingerprint(host);
		EXPECT_EQ(Admit(host, row.request, pair.joiner.address), -1) << row.what;
		EXPECT_EQ(Fingerprint(host), before) << row.what << ": one forged datagram must not drop the peer";
		EXPECT_EQ(host.GetPeer(0).sessionID, id) << row.what;
	}
	// The same request that passes further down is refused while the match needs an invitation, so
	// the connection must still stand. The flag is cleared again for the last step.
	host.matchParms.matchFlags |= MATCH_INVITE_REQUIRED;
	EXPECT_EQ(Admit(host, Hello(other, same), pair.joiner.address), -1);
	EXPECT_EQ(host.GetPeer(0).GetConnectionState(), kuLobby::CONNECTION_ESTABLISHED);
	host.matchParms.matchFlags &= ~MATCH_INVITE_REQUIRED;

	// a request that passes replaces the old connection; its users come back once
	EXPECT_EQ(Admit(host, Hello(other, same), pair.joiner.address), 0);
	EXPECT_EQ(host.GetPeer(0).sessionID, other);
	// Three names, not five: the users of the old connection are gone when those of the new one
	// are added. Kept users would also clash with the new ones, as they have the same IDs.
	EXPECT_EQ(Names(host), (std::vector<std::string>{"hostuser", "joinerA", "joinerB"}));
}

// The lobby has one slot and the host's user fills it, so each request is refused as full. The
// number of replies then depends only on the limit per address.
TEST_F(LobbyProtocolTest, ARefusedStrangerGetsOneSmallReplyPerSecond) {
	Machine host(net, "10.0.0.1", &now);
	host.signIn.Add(0x101, "hostuser");
	host.Host(kuLobby::TYPE_PARTY, Parms(1, "arena"));
	const lobbyAddress_t stranger = Address("10.9.9.9");
	for (int i = 0; i < 50; i++) {
		// Each request has another session identifier and another user, so the single reply cannot
		// come from recognising a repeated request. The limit has to hold for the address alone.
		Admit(host.Lobby(0), Hello((uint16_t)(5 + 4 * i), {User(0x500 + i, "flood")}), stranger);
		now += 10;
	}
	EXPECT_EQ(CountSent(net, host.address, stranger, kuLobby::OOB_GOODBYE_FULL), 1) << "500 ms of requests";
	now += kuLobby::GOODBYE_INTERVAL_MS;
	Admit(host.Lobby(0), Hello(5, {User(0x600, "later")}), stranger);
	EXPECT_EQ(CountSent(net, host.address, stranger, kuLobby::OOB_GOODBYE_FULL), 2);
	Admit(host.Lobby(0), Hello(5, {User(0x601, "other")}), Address("10.9.9.8"));
	EXPECT_EQ(CountSent(net, host.address, Address("10.9.9.8"), kuLobby::OOB_GOODBYE_FULL), 1)
	    << "another address has its own allowance";
	for (const auto& entry : net.log) {
		// Two bytes of session identifier and one of type, as Connectionless builds them further
		// down. A reply this short is smaller than the request that caused it.
		EXPECT_EQ(entry.second.bytes.size(), 3u) << "a goodbye is the connectionless header alone";
	}
}

// Game reliables each way until every one arrived; the filter decides each datagram's fate.
void StreamBothWays(int& now, Network& net, Pair& pair, RecordingCommon& core, int count, int bodySize,
                    const char* what) {
	kuLobby& host = pair.host.Lobby(0);
	kuLobby& joiner = pair.joiner.Lobby(0);
	core.reliables.clear();
	int sentDown = 0;
	int sentUp = 0;
	// Content that follows from direction, message number and position, so a mixed-up or shifted
	// piece shows. Message 3 from the host has 101 + 21 + 2 = 124 at position 2. The first byte is
	// then replaced by the number itself, so a body needs at least one byte.
	auto body = [bodySize](int dir, int i) {
		std::vector<uint8_t> bytes((size_t)bodySize);
		for (int k = 0; k < bodySize; k++) {
			bytes[k] = (uint8_t)(dir * 101 + i * 7 + k);
		}
		bytes[0] = (uint8_t)i;
		return bytes;
	};
	// Both directions arrive in the same recorder, hence twice the count. The frame limit, 200 s
	// of test time, ends the loop if a stream stalls, and the counts at the end then fail.
	for (int frame = 0; frame < 20000 && (int)core.reliables.size() < 2 * count; frame++) {
		// keep a few queued each way, as a game would
		const int room = kuPacketProcessor::MAX_RELIABLE_DATA - bodySize - 64;
		kuPacketProcessor& down = *host.GetPeer(0).packetProc;
		kuPacketProcessor& up = *joiner.GetPeer(joiner.PeerIndexForHost()).packetProc;
		// A message is added just while fewer than four wait and there is room for a whole body
		// plus 64 bytes, so the test itself cannot overrun the queue. Under loss the queue drains
		// slowly, and this check then holds the stream back.
		if (sentDown < count && down.GetNumReliables() < 4 && down.GetReliableDataSize() < room) {
			const std::vector<uint8_t> bytes = body(1, sentDown++);
			kuBitMsg msg;
			msg.InitRead(bytes.data(), (int)bytes.size());
			// Type 1 marks the way down and type 2 the way up. The false keeps the host from also
			// receiving its own message, which would count as an extra arrival.
			host.SendReliable(1, msg, false);
		}
		if (sentUp < count && up.GetNumReliables() < 4 && up.GetReliableDataSize() < room) {
			const std::vector<uint8_t> bytes = body(2, sentUp++);
			kuBitMsg msg;
			msg.InitRead(bytes.data(), (int)bytes.size());
			joiner.SendReliableToHost(2, msg);
		}
		pair.host.Frame();
		pair.joiner.Frame();
		net.Deliver();
		now += 10;
	}
	std::vector<int> down;
	std::vector<int> up;
	for (const RecordingCommon::Reliable& r : core.reliables) {
		ASSERT_TRUE(r.type == 1 || r.type == 2) << what;
		const int i = r.bytes.empty() ? -1 : r.bytes[0];
		// The expected body is taken from how many messages of this direction came before, not
		// from the number inside the message. A lost, repeated or swapped message therefore fails
		// here, since the contents no longer match the position.
		const std::vector<uint8_t> expected = body(r.type, (int)(r.type == 1 ? down.size() : up.size()));
		EXPECT_EQ(r.bytes, expected) << what << ": whole, and in order";
		(r.type == 1 ? down : up).push_back(i);
	}
	EXPECT_EQ((int)down.size(), count) << what << ": host to peer, each once";
	EXPECT_EQ((int)up.size(), count) << what << ": peer to host, each once";
	// Losing datagrams must not cost the connection: both ends still have their roles after the
	// stream.
	EXPECT_TRUE(host.IsHost() && joiner.IsPeer()) << what;
}

TEST_F(LobbyProtocolTest, ReliableStreamsArriveWholeOnceAndInOrderUnderLoss) {
	Pair pair(net, &now);
	ASSERT_TRUE(pair.Connect(kuLobby::TYPE_PARTY, now, net));
	// A fixed seed makes the same datagrams get lost on each run, so a failure can be repeated.
	// The result is taken from the upper half, as the low bits of such a generator repeat after
	// few steps.
	uint32_t seed = 12345;
	auto roll = [&seed] {
		seed = seed * 1664525u + 1013904223u;
		return (seed >> 16) % 100;
	};
	struct Row {
		const char* what;
		int dropPct;
		bool duplicate;
		int maxDelay;
		int bodySize;
		int count;
	};
	const std::vector<Row> rows = {
	    {"a clean line", 0, false, 0, 40, 100},
	    {"30% loss both ways", 30, false, 0, 40, 100},
	    {"loss, duplicates and reordering", 20, true, 60, 40, 100},
	    {"large bodies as fragments under loss", 20, false, 0, 3000, 12},
	};
	for (const Row& row : rows) {
		// Decides each datagram's fate from rolls of 0 to 99, so below 30 is a loss of 30%. Delays
		// run from 0 to 59 ms for a limit of 60, and datagrams sent 10 ms apart can then overtake
		// each other. The filter refers to local variables, so it is taken off before they go.
		net.filter = [&](const Datagram&) {
			Network::Fate fate;
			fate.drop = (int)roll() < row.dropPct;
			fate.duplicate = row.duplicate && roll() < 20;
			fate.delay = row.maxDelay > 0 ? (int)(roll() % (uint32_t)row.maxDelay) : 0;
			return fate;
		};
		// The log goes on over the rows, so the size check starts at the first datagram of this
		// one.
		const size_t logged = net.log.size();
		StreamBothWays(now, net, pair, core, row.count, row.bodySize, row.what);
		if (row.bodySize > kuPacketProcessor::MAX_PACKET_SIZE) {
			size_t largest = 0;
			for (size_t i = logged; i < net.log.size(); i++) {
				largest = std::max(largest, net.log[i].second.bytes.size());
			}
			EXPECT_LE(largest, (size_t)kuPacketProcessor::MAX_FINAL_PACKET_SIZE) << "fragments, not one datagram";
		}
	}
	net.filter = nullptr;
}

TEST_F(LobbyProtocolTest, ResendsKeepAlivesAndFragmentsKeepTheirPace) {
	struct Row {
		int type;
		sessionState_t state;
		int interval;
	};
	// an unacknowledged reliable goes again after 20 ms; 500 on a party, 100 in game
	const std::vector<Row> rows = {{kuLobby::TYPE_GAME, SESSION_GAME_LOBBY, 20},
	                               {kuLobby::TYPE_PARTY, SESSION_PARTY_LOBBY, 500},
	                               {kuLobby::TYPE_GAME, SESSION_INGAME, 100}};
	for (const Row& row : rows) {
		Pair pair(net, &now);
		// The in-game row connects in the game lobby state, since a game lobby admits nobody
		// outside it, and changes to in game afterwards.
		pair.host.state = pair.joiner.state = row.state == SESSION_INGAME ? SESSION_GAME_LOBBY : row.state;
		ASSERT_TRUE(pair.Connect(row.type, now, net));
		pair.host.state = pair.joiner.state = row.state;
		// Pings would put datagrams of their own into the log and blur the intervals. The second
		// that follows lets the messages of the handshake be acknowledged, so that one reliable
		// alone is resent.
		pair.host.pumpPings = pair.joiner.pumpPings = false;
		RunUntil(now, net, {&pair.host, &pair.joiner}, 1000, nullptr);
		kuLobby& host = pair.host.Lobby(row.type);
		// the peer hears nothing from now on, so nothing is acknowledged
		net.filter = [&](const Datagram& d) {
			Network::Fate fate;
			fate.drop = d.from.Compare(pair.host.address);
			return fate;
		};
		uint8_t data[8] = {};
		host.QueueReliableMessage(0, kuLobby::RELIABLE_GAME_DATA, data, sizeof(data));
		const int start = now;
		net.log.clear();
		// Just the host's sending side runs, in steps of 10 ms. A resend can therefore come up to
		// one step late, which is why an interval of 20 is accepted from 20 to 30 ms.
		for (int t = 0; t < 2000; t += 10) {
			host.PumpPackets();
			now += 10;
		}
		std::vector<int> times;
		for (const auto& entry : net.log) {
			times.push_back(entry.first - start);
		}
		ASSERT_GE(times.size(), 2u) << row.interval;
		for (size_t i = 1; i < times.size(); i++) {
			EXPECT_GE(times[i] - times[i - 1], row.interval) << row.interval;
			EXPECT_LE(times[i] - times[i - 1], row.interval + 10) << row.interval;
		}
		net.filter = nullptr;
		net.log.clear();
	}

	// with nothing to send an established connection still speaks every 5000 ms
	Pair pair(net, &now);
	ASSERT_TRUE(pair.Connect(kuLobby::TYPE_PARTY, now, net));
	pair.host.pumpPings = pair.joiner.pumpPings = false;
	RunUntil(now, net, {&pair.host, &pair.joiner}, 2000, nullptr);
	net.log.clear();
	const int start = now;
	// Each gap has to be over 5000 ms, so a fifth datagram from one side would need four gaps and
	// more than the 20000 ms of this window. Fewer than four would mean that a side was silent for
	// too long.
	RunUntil(now, net, {&pair.host, &pair.joiner}, 20000, nullptr);
	const int fromHost = CountSent(net, pair.host.address, pair.joiner.address, -1, start);
	const int fromPeer = CountSent(net, pair.joiner.address, pair.host.address, -1, start);
	EXPECT_EQ(fromHost, 4) << "a keep-alive every 5000 ms";
	EXPECT_EQ(fromPeer, 4);
	for (size_t i = 1; i < net.log.size(); i++) {
		if (net.log[i].second.from.Compare(net.log[i - 1].second.from)) {
			EXPECT_GT(net.log[i].first - net.log[i - 1].first, 5000);
		}
	}

	// a large body goes one fragment per call, at least 2 ms apart
	kuLobby& host = pair.host.Lobby(0);
	std::vector<uint8_t> big(5000, 7);
	host.ProcessOutgoingMsg(0, big.data(), (int)big.size(), false, 0);
	net.log.clear();
	int sent = 0;
	// Two calls at the same moment and then 1 ms, twelve times over. 5000 bytes make four full
	// fragments of 1192, 4768 bytes together, and one of 232. They go at 0, 2, 4, 6 and 8 ms, so
	// twelve steps are enough, and the calls left over must find nothing to send.
	for (int i = 0; i < 12; i++) {
		sent += host.SendAnotherFragment(0) ? 1 : 0;
		sent += host.SendAnotherFragment(0) ? 1 : 0;  // too soon: nothing
		now += 1;
	}
	EXPECT_EQ(sent, 5) << "5000 bytes in fragments of at most 1192, one per 2 ms";
	for (size_t i = 1; i < net.log.size(); i++) {
		EXPECT_GE(net.log[i].first - net.log[i - 1].first, 2);
	}
}

// The delay is applied after connecting, so the handshake is not part of it. The host measures the
// round trip and notes it on the users of that slot, then sends its values to the peers, which is
// how the joiner gets numbers for users it does not ping itself.
TEST_F(LobbyProtocolTest, PingsMeasureRoundTripsAndTheHostSharesThem) {
	Pair pair(net, &now);
	pair.host.state = pair.joiner.state = SESSION_GAME_LOBBY;
	ASSERT_TRUE(pair.Connect(kuLobby::TYPE_GAME, now, net));
	net.filter = [](const Datagram&) {
		Network::Fate fate;
		fate.delay = 40;
		return fate;
	};
	RunUntil(now, net, {&pair.host, &pair.joiner}, 7000, nullptr);
	kuLobby& host = pair.host.Lobby(1);
	kuLobby& joiner = pair.joiner.Lobby(1);
	const int rtt = host.GetPeer(0).lastPingRtt;
	// 80 ms is the least possible with this delay. The 50 ms above it leave room for the frames in
	// which a datagram waits to be handled.
	EXPECT_GE(rtt, 80) << "40 ms each way";
	EXPECT_LE(rtt, 130);
	EXPECT_EQ(host.GetLobbyUser(1)->pingMs, rtt) << "the users of the slot";
	EXPECT_EQ(host.GetLobbyUser(2)->pingMs, rtt);
	EXPECT_NEAR(joiner.GetPeer(joiner.PeerIndexForHost()).lastPingRtt, rtt, 30) << "the shared value of this machine";
	EXPECT_EQ(joiner.GetLobbyUser(0)->pingMs, 0) << "the host's own users";
	EXPECT_NEAR(joiner.GetLobbyUser(1)->pingMs, rtt, 30);
	int pings = 0;
	for (const auto& entry : net.log) {
		pings += entry.second.from.Compare(pair.host.address) ? 1 : 0;
	}
	EXPECT_GT(pings, 0);

	// values that stop coming make every ping unknown after 4000 ms
	net.filter = [&](const Datagram& d) {
		Network::Fate fate;
		fate.drop = d.from.Compare(pair.host.address);
		return fate;
	};
	RunUntil(now, net, {&pair.host, &pair.joiner}, 7000, nullptr);
	// The host's datagrams have been dropped for 7000 ms, longer than a shared value stays valid.
	// The old number must not stay on display as if it were still measured.
	EXPECT_EQ(joiner.GetLobbyUser(1)->pingMs, 999999);
	EXPECT_FALSE(joiner.IsLosingConnectionToHost()) << "7 s of silence is under half the 30 s time-out";
	net.filter = nullptr;
}

// Connects first and changes the session state afterwards, because a party that is in game admits
// nobody. The lobby states use the 20 s limit and in game the 30 s one: 21 s of silence ends a
// lobby connection and leaves one in game standing.
TEST_F(LobbyProtocolTest, SilentConnectionsTimeOutAsTheStateSays) {
	struct Row {
		sessionState_t state;
		int silentMs;
		bool dropped;
	};
	const std::vector<Row> rows = {{SESSION_PARTY_LOBBY, 19500, false},
	                               {SESSION_PARTY_LOBBY, 21000, true},
	                               {SESSION_GAME_LOBBY, 21000, true},
	                               {SESSION_INGAME, 21000, false},
	                               {SESSION_INGAME, 31000, true}};
	for (const Row& row : rows) {
		Pair pair(net, &now);
		ASSERT_TRUE(pair.Connect(kuLobby::TYPE_PARTY, now, net));
		pair.host.state = pair.joiner.state = row.state;
		net.filter = [](const Datagram&) {
			Network::Fate fate;
			fate.drop = true;
			return fate;
		};
		const std::string what = std::to_string(row.state) + " " + std::to_string(row.silentMs);
		kuLobby& host = pair.host.Lobby(0);
		kuLobby& joiner = pair.joiner.Lobby(0);
		// Both ends heard something just now, so the silence is counted from start and not from
		// the last datagram of the handshake. Without this the row at 19500 ms could already run
		// into the time-out.
		host.GetPeer(0).lastHeartBeat = now;
		joiner.GetPeer(joiner.PeerIndexForHost()).lastHeartBeat = now;
		bool losing = false;
		const int start = now;
		while (now - start < row.silentMs) {
			pair.host.Frame();
			pair.joiner.Frame();
			now += 100;
			// Kept once it was true, because in the rows that end with a time-out the connection
			// is gone at the end and asking then would say nothing about the fading before it.
			losing = losing || joiner.IsLosingConnectionToHost();
			if (now - start <= 15000) {
				EXPECT_FALSE(joiner.IsLosingConnectionToHost()) << what << " at " << now - start;
			}
		}
		EXPECT_EQ(host.GetNumConnectedPeers(), row.dropped ? 0 : 1) << what;
		EXPECT_EQ(Names(host).size(), row.dropped ? 1u : 3u) << what << ": a dropped peer's users go";
		// The joiner has to look for a new host exactly in the rows where it gave up on the old
		// one. TestLobby counts these elections.
		EXPECT_EQ(static_cast<TestLobby&>(joiner).hostElections > 0, row.dropped) << what;
		EXPECT_EQ(losing, row.silentMs > 15000) << what << ": fading after half the 30 s time-out";
		net.filter = nullptr;
	}

	// with the time-out at 0 nobody times out, and only a long reliable queue tells a fading host
	cvarSystem->SetCVarInteger("net_peerTimeoutInSeconds", 0);
	cvarSystem->SetCVarInteger("net_peerTimeoutInSeconds_Lobby", 0);
	Pair pair(net, &now);
	ASSERT_TRUE(pair.Connect(kuLobby::TYPE_PARTY, now, net));
	net.filter = [](const Datagram&) {
		Network::Fate fate;
		fate.drop = true;
		return fate;
	};
	kuLobby& joiner = pair.joiner.Lobby(0);
	for (int t = 0; t < 60000; t += 100) {
		pair.host.Frame();
		pair.joiner.Lobby(0).Pump();
		now += 100;
	}
	EXPECT_EQ(pair.host.Lobby(0).GetNumConnectedPeers(), 1);
	EXPECT_FALSE(joiner.IsLosingConnectionToHost());
	uint8_t data[4] = {};
	// Nothing is pumped between these calls, so all 33 messages still wait when the question is
	// asked. The minute of silence before, with an answer of false, shows that the queue made the
	// difference.
	for (int i = 0; i < 33; i++) {
		joiner.QueueReliableMessage(joiner.PeerIndexForHost(), kuLobby::RELIABLE_GAME_DATA, data, sizeof(data));
	}
	EXPECT_TRUE(joiner.IsLosingConnectionToHost());
	net.filter = nullptr;
}

// The host sends its test packets, the peer counts what arrives and reports back, and the host
// sets a slower snapshot rate for a peer that lost too many. The test waits for the end on the
// host and then looks at both sides.
TEST_F(LobbyProtocolTest, TheBandwidthTestThrottlesPeersWithAPoorDownstream) {
	struct Row {
		const char* what;
		int dropPct;
		bool throttled;
	};
	const std::vector<Row> rows = {{"a clean line", 0, false}, {"half the test packets lost", 50, true}};
	for (const Row& row : rows) {
		Pair pair(net, &now);
		ASSERT_TRUE(pair.Connect(kuLobby::TYPE_PARTY, now, net));
		kuLobby& host = pair.host.Lobby(0);
		kuLobby& joiner = pair.joiner.Lobby(0);
		uint32_t seed = 99;
		net.filter = [&](const Datagram& d) {
			Network::Fate fate;
			// only the test packets are lost, so the results still come back
			const bool test = d.bytes.size() > 900;
			seed = seed * 1664525u + 1013904223u;
			fate.drop = test && (int)((seed >> 16) % 100) < row.dropPct;
			return fate;
		};
		host.BeginBandwidthTest();
		EXPECT_TRUE(host.BandwidthTestStarted());
		// The 10000 ms are just an upper limit; the run stops once the host has closed the test.
		EXPECT_TRUE(RunUntil(now, net, {&pair.host, &pair.joiner}, 10000, [&] { return host.bwTestFinished; }))
		    << row.what;
		EXPECT_FALSE(host.BandwidthTestStarted()) << row.what;
		EXPECT_TRUE(host.GetPeer(0).bwTestResultsReceived) << row.what;
		EXPECT_EQ(host.GetPeer(0).bwTestPacketsSent, 30) << row.what;
		EXPECT_EQ(host.GetPeer(0).throttledSnapRate, row.throttled ? 200 : 0) << row.what;
		EXPECT_FALSE(joiner.BandwidthTestStarted()) << row.what << ": the peer reported and is idle again";
		// The number of good packets is certain only when none is dropped. With losses it depends
		// on the rolls, so that row checks the throttling alone.
		if (!row.throttled) {
			EXPECT_NE(core.prints.find("^2Num good packets: 30"), std::string::npos) << row.what;
		}
		const int before = host.droppedMessages;
		// A report of the usual kind sent when no test runs. Accepting it would let a peer change
		// its rate at any time, so it has to count as dropped, and the count rises by exactly one.
		uint8_t late[12] = {};
		joiner.QueueReliableMessage(joiner.PeerIndexForHost(), kuLobby::RELIABLE_BANDWIDTH_RESULTS, late, sizeof(late));
		RunUntil(now, net, {&pair.host, &pair.joiner}, 500, nullptr);
		EXPECT_EQ(host.droppedMessages, before + 1) << row.what << ": results after the end are refused";
		net.filter = nullptr;
	}

	// without peers the test ends at once
	Machine alone(net, "10.0.0.5", &now);
	alone.signIn.Add(0x501, "alone");
	alone.Host(kuLobby::TYPE_PARTY, Parms(8, "arena"));
	// With no peer there are no results to wait for. One update by hand is enough to show that the
	// test does not wait for its time limit.
	alone.Lobby(0).BeginBandwidthTest();
	alone.Lobby(0).ServerUpdateBandwidthTest();
	EXPECT_TRUE(alone.Lobby(0).bwTestFinished);
	EXPECT_FALSE(alone.Lobby(0).BandwidthTestStarted());
}

TEST_F(LobbyProtocolTest, AfterALostTestPacketTheNextIsOutOfOrderAndTheRestInOrder) {
	Pair pair(net, &now);
	ASSERT_TRUE(pair.Connect(kuLobby::TYPE_PARTY, now, net));
	kuLobby& host = pair.host.Lobby(0);
	kuLobby& joiner = pair.joiner.Lobby(0);
	int tests = 0;
	net.filter = [&](const Datagram& d) {
		Network::Fate fate;
		if (d.bytes.size() > 900 && d.from.Compare(pair.host.address)) {
			// The counter is compared before it is raised, so the fourth test packet, number 3
			// from zero, is lost. Of 30 sent 29 arrive, and the fifth does not follow the one
			// received before it, which leaves 28 good ones. If the expected number were not moved
			// on after a gap, the rest would count as out of order too.
			fate.drop = tests++ == 3;
		}
		return fate;
	};
	host.BeginBandwidthTest();
	RunUntil(now, net, {&pair.host, &pair.joiner}, 10000, [&] { return host.bwTestFinished; });
	EXPECT_EQ(tests, 30);
	EXPECT_NE(core.prints.find("Num good packets: 28\n"), std::string::npos)
	    << "29 arrived; the one after the gap counts as out of order";
	(void)joiner;
	net.filter = nullptr;
}

// A datagram as a connection of that identifier would carry one reliable message.
std::vector<uint8_t> ForgeReliable(uint16_t sessionID, int type, const std::vector<uint8_t>& payload, int now) {
	// Lets a fresh packet processor build the datagram: queue the message, close a packet around
	// an empty body, take the fragment. The steps depend on each other in this order. One fragment
	// is taken, so the payload must fit into a single one. The result is well formed, and a
	// receiver has to refuse it for its sender, state or content.
	kuPacketProcessor proc;
	proc.QueueReliableMessage((uint8_t)type, payload.empty() ? nullptr : payload.data(), (int)payload.size());
	static const uint8_t none = 0;
	kuBitMsg empty;
	empty.InitRead(&none, 0);
	proc.ProcessOutgoing(now, empty, false, 0);
	uint8_t buffer[kuPacketProcessor::MAX_FINAL_PACKET_SIZE];
	kuBitMsg out;
	out.InitWrite(buffer, sizeof(buffer));
	proc.GetSendFragment(now, sessionID, out);
	return std::vector<uint8_t>(buffer, buffer + out.GetSize());
}

std::vector<uint8_t> Connectionless(int lobbyType, int type, const std::vector<uint8_t>& payload) {
	// The identifier comes first, low byte ahead: the lobby type plus one. The third byte has 1 in
	// its low two bits and the message type above them, so type 40 for a party gives 1, 0, 161.
	// Types up to 63 fit.
	std::vector<uint8_t> bytes = {(uint8_t)(lobbyType + 1), 0, (uint8_t)(1 | (type << 2))};
	bytes.insert(bytes.end(), payload.begin(), payload.end());
	return bytes;
}

std::vector<uint8_t> MatchParmsBytes(const kuMatchParameters& parms) {
	// Serializes a copy, as the same Serialize call is used for reading and writing and works on
	// an object it may change.
	uint8_t buffer[1192];
	kuBitMsg msg;
	msg.InitWrite(buffer, sizeof(buffer));
	kuSerializer ser(msg, true);
	kuMatchParameters copy = parms;
	copy.Serialize(ser);
	return std::vector<uint8_t>(buffer, buffer + msg.GetSize());
}

// Gives the lobby a datagram as if it had just come from that address. The network takes no part,
// so the sender can be any address, and neither filter nor log sees it.
void Inject(kuLobby& lobby, const lobbyAddress_t& from, const std::vector<uint8_t>& bytes) {
	kuBitMsg msg;
	msg.InitRead(bytes.data(), (int)bytes.size());
	lobbyAddress_t sender = from;
	lobby.HandlePacket(sender, msg, (uint16_t)kuPacketProcessor::GetSessionID(msg));
}

// Three groups, from the nearest sender to the farthest: a connected machine that uses a message
// of the other role, the host's address while the joiner still waits for its hello, and strangers
// or misplaced connectionless packets. Each time droppedMessages has to rise while the fingerprint
// of the receiver stays equal.
TEST_F(LobbyProtocolTest, MessagesFromAWrongSlotStateOrRoleAreDroppedAndChangeNothing) {
	const std::vector<uint8_t> stolenParms = MatchParmsBytes(Parms(2, "stolen"));
	std::vector<uint8_t> pingValues(16, 0);
	std::vector<uint8_t> user;
	{
		uint8_t buffer[256];
		kuBitMsg msg;
		msg.InitWrite(buffer, sizeof(buffer));
		// The payloads are well formed where the message has a known shape, here a count of one
		// and a user record. A refusal then comes from who sent it and when, not from a failure to
		// read it.
		msg.WriteByte(1);
		User(0x777, "intruder").WriteToMsg(msg);
		user.assign(buffer, buffer + msg.GetSize());
	}
	std::vector<uint8_t> p2p;
	{
		uint8_t buffer[64];
		kuBitMsg msg;
		msg.InitWrite(buffer, sizeof(buffer));
		lobbyUserID_t(0x101, 0).WriteToMsg(msg);
		lobbyUserID_t(0x201, 0).WriteToMsg(msg);
		p2p.assign(buffer, buffer + msg.GetSize());
	}
	const std::vector<uint8_t> four = {1, 2, 3, 4};

	// an established peer sends what only the host may send, or what only a host takes
	struct Row {
		int lobbyType;
		bool toHost;  // the host receives from its peer; otherwise the peer from its host
		int type;
		std::vector<uint8_t> payload;
	};
	const std::vector<Row> wrongRole = {
	    {kuLobby::TYPE_PARTY, true, kuLobby::RELIABLE_HOST_MATCH_PARMS, stolenParms},
	    {kuLobby::TYPE_PARTY, true, kuLobby::RELIABLE_PING_VALUES, pingValues},
	    {kuLobby::TYPE_PARTY, true, kuLobby::RELIABLE_MIGRATION_GAME_DATA, four},
	    {kuLobby::TYPE_PARTY, true, kuLobby::RELIABLE_HELLO, stolenParms},
	    {kuLobby::TYPE_PARTY, true, kuLobby::RELIABLE_USER_CONNECTED, user},
	    {kuLobby::TYPE_PARTY, true, kuLobby::RELIABLE_USER_DISCONNECTED, user},
	    {kuLobby::TYPE_PARTY, true, kuLobby::RELIABLE_KICK_PLAYER, {0}},
	    {kuLobby::TYPE_PARTY, true, kuLobby::RELIABLE_UPDATE_SESSION_USER, four},
	    {kuLobby::TYPE_PARTY, true, kuLobby::RELIABLE_SESSION_USER_DISCONNECT_REQUEST, user},
	    {kuLobby::TYPE_PARTY, true, kuLobby::RELIABLE_RESERVED_23, {}},
	    {kuLobby::TYPE_PARTY, true, kuLobby::RELIABLE_START_LOADING, {}},
	    {kuLobby::TYPE_PARTY, true, kuLobby::RELIABLE_START_MATCH_GAME_LOBBY_HOST, stolenParms},
	    {kuLobby::TYPE_PARTY, true, kuLobby::RELIABLE_CONNECT_AND_MOVE_TO_LOBBY, four},
	    {kuLobby::TYPE_PARTY, true, kuLobby::RELIABLE_PARTY_CONNECT_OK, {}},
	    {kuLobby::TYPE_PARTY, true, kuLobby::RELIABLE_ARBITRATE, {}},
	    {kuLobby::TYPE_PARTY, true, kuLobby::RELIABLE_PING, {1}},
	    {kuLobby::TYPE_PARTY, true, kuLobby::RELIABLE_PLAYER_TO_PLAYER_BEGIN, four},
	    {kuLobby::TYPE_GAME, true, kuLobby::RELIABLE_START_LOADING, {}},
	    {kuLobby::TYPE_GAME, true, kuLobby::RELIABLE_ENDMATCH, {}},
	    {kuLobby::TYPE_GAME, true, kuLobby::RELIABLE_PARTY_CONNECT_OK, {}},
	    {kuLobby::TYPE_GAME, true, kuLobby::RELIABLE_START_MATCH_GAME_LOBBY_HOST, stolenParms},
	    {kuLobby::TYPE_PARTY, false, kuLobby::RELIABLE_BANDWIDTH_RESULTS, std::vector<uint8_t>(12, 0)},
	    {kuLobby::TYPE_PARTY, false, kuLobby::RELIABLE_HELLO, stolenParms},
	    {kuLobby::TYPE_PARTY, false, kuLobby::RELIABLE_SESSION_USER_MODIFIED, four},
	    {kuLobby::TYPE_GAME, false, kuLobby::RELIABLE_LOADING_DONE, {}},
	    {kuLobby::TYPE_GAME, false, kuLobby::RELIABLE_IN_GAME, {}},
	    {kuLobby::TYPE_GAME, false, kuLobby::RELIABLE_SNAPSHOT_ACK, {1, 0, 0, 0, 0, 0}},
	};
	for (const Row& row : wrongRole) {
		Pair pair(net, &now);
		pair.host.state = pair.joiner.state =
		    row.lobbyType == kuLobby::TYPE_PARTY ? SESSION_PARTY_LOBBY : SESSION_GAME_LOBBY;
		ASSERT_TRUE(pair.Connect(row.lobbyType, now, net));
		// Pings off and 200 ms to settle, so that nothing else arrives between taking the
		// fingerprint and comparing it.
		pair.host.pumpPings = pair.joiner.pumpPings = false;
		RunUntil(now, net, {&pair.host, &pair.joiner}, 200, nullptr);
		kuLobby& receiver = (row.toHost ? pair.host : pair.joiner).Lobby(row.lobbyType);
		kuLobby& sender = (row.toHost ? pair.joiner : pair.host).Lobby(row.lobbyType);
		const std::string before = Fingerprint(receiver);
		const int dropped = receiver.droppedMessages;
		// A joiner keeps the host in a slot of its own numbering, while the host has its single
		// peer in slot 0.
		const int slot = row.toHost ? sender.PeerIndexForHost() : 0;
		// The message travels over the real connection with right address, identifier and
		// sequence. The lobby accepts the datagram, and just the check of the role is left to stop
		// the message.
		sender.QueueReliableMessage(slot, (uint8_t)row.type, row.payload.empty() ? nullptr : row.payload.data(),
		                            (int)row.payload.size());
		RunUntil(now, net, {&pair.host, &pair.joiner}, 300, nullptr);
		const std::string what = std::string(row.toHost ? "host" : "peer") + " lobby " + std::to_string(row.lobbyType) +
		                         " type " + std::to_string(row.type);
		// Exactly one more: the refused message counts as received, so resends do not deliver it
		// again.
		EXPECT_EQ(receiver.droppedMessages, dropped + 1) << what;
		EXPECT_EQ(Fingerprint(receiver), before) << what;
		EXPECT_TRUE(pair.joiner.moves.empty()) << what;
		EXPECT_TRUE(core.reliables.empty()) << what;
	}

	// a joiner still waiting for its hello takes nothing from the host's address but the hello
	const std::vector<std::pair<int, std::vector<uint8_t>>> beforeHello = {
	    {kuLobby::RELIABLE_HOST_MATCH_PARMS, stolenParms},
	    {kuLobby::RELIABLE_PING_VALUES, pingValues},
	    {kuLobby::RELIABLE_MIGRATION_GAME_DATA, four},
	    {kuLobby::RELIABLE_HEADSET_STATE, four},
	    {kuLobby::RELIABLE_PING, four},
	    {kuLobby::RELIABLE_PLAYER_TO_PLAYER_BEGIN, p2p},
	    {kuLobby::RELIABLE_GAME_DATA, four},
	    {kuLobby::RELIABLE_USER_CONNECTED, user},
	    {kuLobby::RELIABLE_USER_CONNECT_REQUEST, user},
	    {kuLobby::RELIABLE_BANDWIDTH_RESULTS, four},
	};
	// The host must not answer, or the joiner would leave the waiting state that this group is
	// about. The cvar goes back to 0 afterwards, because the next group needs a pair that
	// connects.
	cvarSystem->SetCVarInteger("net_ignoreConnects", 1);
	for (const auto& [type, payload] : beforeHello) {
		Pair pair(net, &now);
		pair.host.Host(0, Parms(8, "arena"));
		pair.joiner.Join(0, pair.host.address);
		kuLobby& joiner = pair.joiner.Lobby(0);
		joiner.Pump();
		ASSERT_EQ(joiner.GetState(), kuLobby::STATE_CONNECT_HELLO_WAIT);
		const std::string before = Fingerprint(joiner);
		const int dropped = joiner.droppedMessages;
		// Address and identifier are those of the true host, so the joiner's state is the only
		// thing wrong with these datagrams.
		Inject(joiner, pair.host.address,
		       ForgeReliable(joiner.GetPeer(joiner.PeerIndexForHost()).sessionID, type, payload, now));
		EXPECT_EQ(joiner.droppedMessages, dropped + 1) << "type " << type;
		EXPECT_EQ(Fingerprint(joiner), before) << "type " << type;
		EXPECT_TRUE(core.reliables.empty()) << "type " << type;
	}
	cvarSystem->SetCVarInteger("net_ignoreConnects", 0);

	// strangers and connectionless packets of the wrong kind
	Pair pair(net, &now);
	ASSERT_TRUE(pair.Connect(0, now, net));
	pair.host.pumpPings = pair.joiner.pumpPings = false;
	const lobbyAddress_t stranger = Address("10.7.7.7");
	struct Raw {
		const char* what;
		bool toHost;
		lobbyAddress_t from;
		std::vector<uint8_t> bytes;
	};
	kuLobby& host = pair.host.Lobby(0);
	kuLobby& joiner = pair.joiner.Lobby(0);
	// Some rows use a right address with a wrong role, others a right identifier from a wrong
	// address, so neither may be enough alone. The last two are broken in form: one stops after
	// the identifier, the other has the connectionless identifier 1 but 0 in the third byte, whose
	// low bits would have to be 1.
	const std::vector<Raw> raws = {
	    {"an in-band datagram from a stranger", true, stranger, ForgeReliable(0x0105, 11, stolenParms, now)},
	    {"the peer's identifier from another address", true, stranger,
	     ForgeReliable(host.GetPeer(0).sessionID, 11, stolenParms, now)},
	    {"a bandwidth test from a stranger", false, stranger, Connectionless(0, kuLobby::OOB_BANDWIDTH_TEST, four)},
	    {"a bandwidth test to the host", true, pair.joiner.address,
	     Connectionless(0, kuLobby::OOB_BANDWIDTH_TEST, four)},
	    {"a goodbye from a stranger", true, stranger, Connectionless(0, kuLobby::OOB_GOODBYE, {})},
	    {"a goodbye from a stranger to a peer", false, stranger, Connectionless(0, kuLobby::OOB_GOODBYE_FULL, {})},
	    {"an unknown connectionless type", true, stranger, Connectionless(0, 40, four)},
	    {"a resource list to a party", false, pair.host.address, Connectionless(0, kuLobby::OOB_RESOURCE_LIST, {})},
	    {"a cut header", true, stranger, {1, 0}},
	    {"a connectionless identifier with an in-band header", true, stranger, {1, 0, 0, 5, 5}},
	};
	for (const Raw& raw : raws) {
		kuLobby& receiver = raw.toHost ? host : joiner;
		const std::string before = Fingerprint(receiver);
		const int dropped = receiver.droppedMessages;
		Inject(receiver, raw.from, raw.bytes);
		RunUntil(now, net, {&pair.host, &pair.joiner}, 100, nullptr);
		// At least one, not exactly one as above, because both machines go on running for 100 ms
		// after the datagram.
		EXPECT_GE(receiver.droppedMessages, dropped + 1) << raw.what;
		EXPECT_EQ(Fingerprint(receiver), before) << raw.what;
	}
	EXPECT_TRUE(host.IsHost());
	EXPECT_TRUE(joiner.IsPeer());
	// A goodbye from a stranger must not reach the session either, which would otherwise leave a
	// lobby that is still connected.
	EXPECT_TRUE(pair.joiner.goodbyes.empty());
}

TEST_F(LobbyProtocolTest, AUserRequestWhoseUsersDoNotAllFitIsDenied) {
	Pair pair(net, &now);
	ASSERT_TRUE(pair.Connect(0, now, net, Parms(4, "arena")));
	kuLobby& host = pair.host.Lobby(0);
	uint8_t buffer[512];
	kuBitMsg msg;
	msg.InitWrite(buffer, sizeof(buffer));
	msg.WriteByte(2);
	User(0x203, "third").WriteToMsg(msg);
	User(0x204, "fourth").WriteToMsg(msg);
	// The joiner really has this user, so the denial finds somebody to sign out: three local users
	// before, two after. The other name in the request exists in the message alone.
	pair.joiner.signIn.Add(0x203, "third");
	// One of four slots is free. The first user alone would fit, so this shows that the host
	// checks the whole list before it adds anyone.
	ASSERT_EQ(host.NumFreeSlots(), 1);
	kuLobby& joiner = pair.joiner.Lobby(0);
	joiner.QueueReliableMessage(joiner.PeerIndexForHost(), kuLobby::RELIABLE_USER_CONNECT_REQUEST, buffer,
	                            msg.GetSize());
	RunUntil(now, net, {&pair.host, &pair.joiner}, 2000, nullptr);
	EXPECT_EQ(host.GetNumLobbyUsers(), 3) << "two users for one slot: none is added";
	EXPECT_EQ(pair.joiner.signIn.GetNumLocalUsers(), 2) << "the denial names the first user, who signs out";

	// a request that fits is taken
	msg.InitWrite(buffer, sizeof(buffer));
	msg.WriteByte(1);
	User(0x205, "fits").WriteToMsg(msg);
	joiner.QueueReliableMessage(joiner.PeerIndexForHost(), kuLobby::RELIABLE_USER_CONNECT_REQUEST, buffer,
	                            msg.GetSize());
	RunUntil(now, net, {&pair.host, &pair.joiner}, 2000, nullptr);
	EXPECT_EQ(Names(host), (std::vector<std::string>{"hostuser", "joinerA", "joinerB", "fits"}));
	EXPECT_EQ(Names(joiner), Names(host));
}

TEST_F(LobbyProtocolTest, GameMessagesReachEachPeerWithUsersOnceAndLocalOnesStayHere) {
	Machine host(net, "10.0.0.1", &now);
	Machine a(net, "10.0.0.2", &now);
	Machine b(net, "10.0.0.3", &now);
	host.signIn.Add(0x101, "h");
	a.signIn.Add(0x201, "a1");
	a.signIn.Add(0x202, "a2");
	b.signIn.Add(0x301, "b1");
	host.Host(0, Parms(8, "arena"));
	a.Join(0, host.address);
	b.Join(0, host.address);
	ASSERT_TRUE(RunUntil(now, net, {&host, &a, &b}, 3000, [&] { return a.Lobby(0).IsPeer() && b.Lobby(0).IsPeer(); }));
	RunUntil(now, net, {&host, &a, &b}, 500, nullptr);
	ASSERT_EQ(Names(host.Lobby(0)), (std::vector<std::string>{"h", "a1", "a2", "b1"}));

	// The mask has one bit per lobby user index and 0 means everyone. The indices here are 0 for
	// the host's user, 1 and 2 for the first joiner's and 3 for the second's. A machine with two
	// chosen users gets one copy, so bits 1 and 2 together give one and not two. Bit 0 alone names
	// the host's own user, and no peer gets anything.
	struct Row {
		uint8_t mask;
		bool alsoLocal;
		int copies;  // copies that reach the peers
		int local;
	};
	const std::vector<Row> rows = {{0, false, 2, 0},
	                               {0, true, 2, 1},
	                               {1 << 1, false, 1, 0},
	                               {1 << 0, false, 0, 0},
	                               {(1 << 1) | (1 << 2), false, 1, 0}};
	for (const Row& row : rows) {
		core.reliables.clear();
		const uint8_t data[3] = {9, 8, 7};
		kuBitMsg msg;
		msg.InitRead(data, sizeof(data));
		host.Lobby(0).SendReliable(5, msg, row.alsoLocal, row.mask);
		RunUntil(now, net, {&host, &a, &b}, 1500, nullptr);
		int local = 0;
		for (const RecordingCommon::Reliable& r : core.reliables) {
			EXPECT_EQ(r.type, 5);
			EXPECT_EQ(r.bytes, std::vector<uint8_t>(data, data + 3));
			// A peer of -1 stands for the sending machine itself, which tells its own copy from
			// those that crossed the network.
			local += r.peer == -1 ? 1 : 0;
		}
		EXPECT_EQ(local, row.local) << (int)row.mask;
		EXPECT_EQ((int)core.reliables.size() - local, row.copies) << (int)row.mask;
	}
	core.reliables.clear();
	const uint8_t data[1] = {1};
	kuBitMsg msg;
	msg.InitRead(data, sizeof(data));
	const int queued = host.Lobby(0).GetPeer(0).packetProc->GetNumReliables();
	// No frame runs between this call and the checks, so the message must be handed over at once
	// and not by way of a queue.
	host.Lobby(0).SendReliableToLobbyUser(lobbyUserID_t(0x101, 0), 3, msg);
	EXPECT_EQ(core.reliables.size(), 1u);
	EXPECT_EQ(host.Lobby(0).GetPeer(0).packetProc->GetNumReliables(), queued)
	    << "a user of this machine: nothing queued";
}

TEST_F(LobbyProtocolTest, SignedInAndOutLocalUsersJoinAndLeaveThroughTheHost) {
	Pair pair(net, &now);
	ASSERT_TRUE(pair.Connect(kuLobby::TYPE_PARTY, now, net));
	kuLobby& host = pair.host.Lobby(kuLobby::TYPE_PARTY);
	kuLobby& joiner = pair.joiner.Lobby(kuLobby::TYPE_PARTY);
	// Lets both machines compare their lobby with their signed-in users in each step until the
	// lists agree and both queues are empty. The queues matter: right after a sign-out both lists
	// still show the old user and are equal, and only the waiting request tells that the work is
	// not done.
	auto sync = [&] {
		return RunUntil(now, net, {&pair.host, &pair.joiner}, 2000, [&] {
			host.SyncLobbyUsersWithLocalUsers(true, true);
			joiner.SyncLobbyUsersWithLocalUsers(true, true);
			return Names(host) == Names(joiner) && host.GetPeer(0).packetProc->GetNumReliables() == 0 &&
			       joiner.GetPeer(joiner.PeerIndexForHost()).packetProc->GetNumReliables() == 0;
		});
	};
	// The lookups go by machine and not by name: a handle or index of a user on the other machine
	// has to give -1 or null, although the joiner's list contains that user.
	EXPECT_EQ(joiner.GetLobbyUserIndexByLocalUserHandle(0x202), 2);
	EXPECT_EQ(joiner.GetLobbyUserIndexByLocalUserHandle(0x101), -1) << "the host's user is not local here";
	EXPECT_EQ(joiner.GetLocalUserFromLobbyUserIndex(2), pair.joiner.signIn.users[1].get());
	EXPECT_EQ(joiner.GetLocalUserFromLobbyUserIndex(0), nullptr);
	EXPECT_EQ(joiner.GetSessionUserFromLocalUser(pair.joiner.signIn.users[0].get()), joiner.GetLobbyUser(1));

	// joinerB signs out: the joiner asks once, the host removes it and tells everyone
	pair.joiner.signIn.users.erase(pair.joiner.signIn.users.begin() + 1);
	ASSERT_TRUE(sync());
	EXPECT_EQ(Names(host), (std::vector<std::string>{"hostuser", "joinerA"}));
	EXPECT_EQ(host.droppedMessages, 0);

	// a new user on each machine joins; the host's at once, the joiner's through the host
	pair.joiner.signIn.Add(0x203, "joinerC");
	pair.host.signIn.Add(0x102, "hostguest");
	ASSERT_TRUE(sync());
	// The host adds its own guest without asking, while joinerC has to travel there first and so
	// comes last.
	EXPECT_EQ(Names(host), (std::vector<std::string>{"hostuser", "joinerA", "hostguest", "joinerC"}));
	EXPECT_FALSE(pair.joiner.signIn.users[1]->joiningLobby[kuLobby::TYPE_PARTY]) << "cleared once it arrived";
	EXPECT_TRUE(joiner.IsSessionUserIndexLocal(3));

	// a peer may not ask for another machine's user to go, nor send a cut request: both change nothing
	const std::string before = Fingerprint(host);
	const int dropped = host.droppedMessages;
	for (const std::vector<uint8_t>& request :
	     {std::vector<uint8_t>{kuLobby::RELIABLE_SESSION_USER_DISCONNECT_REQUEST, 1, 0x01, 0x01, 0, 0, 0},
	      std::vector<uint8_t>{kuLobby::RELIABLE_SESSION_USER_DISCONNECT_REQUEST, 2, 0x01, 0x02, 0, 0, 0, 0}}) {
		kuBitMsg msg;
		msg.InitRead(request.data(), (int)request.size());
		// Slot 0 is the joiner's machine. The first request names ID 0x101, low byte first, a user
		// of the host. The second announces two users, gives the joiner's own 0x201 in full and
		// ends one byte into the next. Even the complete record must not be carried out, or a cut
		// message would take half effect.
		host.HandleReliableMsg(0, msg);
	}
	EXPECT_EQ(host.droppedMessages, dropped + 2);
	EXPECT_EQ(Fingerprint(host), before);
}

TEST_F(LobbyProtocolTest, UsersAreLoadedAndHaveSnapshotsAsTheirMachinesReport) {
	Pair pair(net, &now);
	pair.host.state = pair.joiner.state = SESSION_GAME_LOBBY;
	ASSERT_TRUE(pair.Connect(kuLobby::TYPE_GAME, now, net));
	kuLobby& host = pair.host.Lobby(kuLobby::TYPE_GAME);
	const lobbyUserID_t own(0x101, kuLobby::TYPE_GAME);
	const lobbyUserID_t remote(0x201, kuLobby::TYPE_GAME);
	// A bot has no machine that could report it as loaded, so it counts as loaded from the start.
	// The other users depend on a flag: the host's own on loadedForMatch, the remote ones on the
	// loaded flag of their peer.
	const lobbyUserID_t bot = host.AllocLobbyUserSlotForBot("bot");
	EXPECT_TRUE(host.IsLobbyUserLoaded(bot));
	EXPECT_FALSE(host.IsLobbyUserLoaded(own));
	EXPECT_FALSE(host.IsLobbyUserLoaded(remote));
	// A user ID that names nobody gives false, not an error.
	EXPECT_FALSE(host.IsLobbyUserLoaded(lobbyUserID_t()));
	host.loadedForMatch = true;
	host.GetPeer(0).loaded = true;
	EXPECT_TRUE(host.IsLobbyUserLoaded(own));
	EXPECT_TRUE(host.IsLobbyUserLoaded(remote));
	// Loaded is not enough here: the peer's flag was set two steps earlier, yet the answer depends
	// on a snapshot that the peer has applied.
	EXPECT_FALSE(host.LobbyUserHasFirstFullSnap(remote)) << "no snapshot applied yet";
	EXPECT_FALSE(host.LobbyUserHasFirstFullSnap(own)) << "the host's own users have no peer";

	// the peer's machine gone: its users are neither loaded nor snapshotted
	host.SetPeerConnectionState(0, kuLobby::CONNECTION_FREE, true);
	EXPECT_FALSE(host.IsLobbyUserLoaded(remote));
	EXPECT_EQ(host.GetAverageLocalUserLevel(true), 1.0f);
}

}  // namespace
