// The lobby core on tables of cases: session-identifier arithmetic, peer
// slots (add, find, reuse, the full list), connection states with their
// processors and goodbyes, the rolling identifier check of a connected peer,
// the peer queries and Shutdown, match parameters the host changes, and the
// snapshot acknowledgements held back.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/console/CVarSystem.h"
#include "kulib/BitMsg.h"
#include "sys/session/LZWCompressor.h"
#include "sys/session/Lobby.h"
#include "sys/session/tests/LobbyNet.h"
#include "tests/support/TestCommon.h"

namespace {

// Catches goodbyes as address text in the order they are sent. The override does not call the
// base, so a test can tell who was told and who was not.
class RecordingLobby : public kuLobby {
public:
	std::vector<std::string> goodbyes;

protected:
	void SendGoodbye(const lobbyAddress_t& to, bool) override { goodbyes.push_back(to.ToString()); }
};

// Builds 10.0.0.last with a port that can be changed, which lets one test present the same machine
// under two ports.
lobbyAddress_t Peer(int last, int port = 27015) {
	lobbyAddress_t address;
	address.InitFromIPandPort(("10.0.0." + std::to_string(last)).c_str(), port);
	return address;
}

// An identifier is 16 bits: a 14-bit counter above two bits holding the lobby type plus one. A
// counter of zero means connectionless, so a time that would give zero gives 1 instead: party at
// time 0 becomes (1 << 2) | 1 = 5. At 0x4000 the shift leaves nothing in 16 bits, so the game
// lobby also ends at counter 1, (1 << 2) | 2 = 6.
TEST(LobbyTest, SessionIdentifiersCarryTheLobbyTypeAndNeverLookConnectionless) {
	const struct {
		kuLobby::lobbyType_t type;
		int now;
		uint16_t generated;
	} rows[] = {
	    {kuLobby::TYPE_PARTY, 0, 0x0005},  // counter 0 would be connectionless
	    {kuLobby::TYPE_GAME, 1, 0x0006},
	    {kuLobby::TYPE_GAME, 0x4000, 0x0006},  // shifted out entirely
	    {kuLobby::TYPE_GAME_STATE, 0x3fff, 0xffff},
	    {kuLobby::TYPE_GAME, 12345, (uint16_t)((12345 << 2) | 2)},
	};
	for (const auto& row : rows) {
		kuLobby lobby;
		lobby.Initialize(row.type);
		// The clock is the source of the counter, so a fixed time makes the generated identifier
		// predictable. The lambda refers to the row, which outlives this lobby.
		lobby.clock = [&row] { return row.now; };
		const uint16_t id = lobby.GenerateSessionID();
		EXPECT_EQ(id, row.generated) << row.type << " " << row.now;
		EXPECT_TRUE(kuLobby::SessionIDCanBeUsedForInBand(id));
		// The type is stored plus one, so the low bits of party, game and game state are 1, 2 and
		// 3.
		EXPECT_EQ(id & 3, row.type + 1);
	}

	const struct {
		kuLobby::lobbyType_t type;
		uint16_t from;
		uint16_t next;
	} steps[] = {
	    {kuLobby::TYPE_PARTY, 0xFFFE, 0x0005},  // wraps to counter 1
	    {kuLobby::TYPE_PARTY, 0x0005, 0x0009},
	    {kuLobby::TYPE_GAME, 0x0006, 0x000A},
	    {kuLobby::TYPE_GAME_STATE, 0xFFFF, 0x0007},
	};
	// The step works on the counter and puts the lobby's own type bits back. 0xFFFE holds counter
	// 0x3FFF; one more leaves 14 bits, zero is skipped, and counter 1 with the party bits gives 5,
	// although the input carried the low bits of a game lobby.
	for (const auto& step : steps) {
		kuLobby lobby;
		lobby.Initialize(step.type);
		EXPECT_EQ(lobby.IncrementSessionID(step.from), step.next) << std::hex << step.from;
	}

	kuLobby game;
	game.Initialize(kuLobby::TYPE_GAME);
	EXPECT_EQ(game.EncodeSessionID(5), (5 << 2) | 2);
	uint32_t counter = 0;
	// Decoding drops the type bits again: 22 >> 2 = 5.
	game.DecodeSessionID(game.EncodeSessionID(5), counter);
	EXPECT_EQ(counter, 5u);
	// These four values share counter zero, whatever their low two bits say.
	for (uint16_t id : {0, 1, 2, 3}) {
		EXPECT_FALSE(kuLobby::SessionIDCanBeUsedForInBand(id)) << id;
	}
	EXPECT_STREQ(game.GetLobbyName(), "TYPE_GAME");
	// A lobby that was not initialized still has a name to print.
	EXPECT_STREQ(kuLobby().GetLobbyName(), "LOBBY_INVALID");
}

TEST(LobbyTest, PeerSlotsAreReusedAndNeverMoreThanEight) {
	RecordingLobby lobby;
	lobby.Initialize(kuLobby::TYPE_GAME);
	EXPECT_FALSE(lobby.HasActivePeers());
	EXPECT_TRUE(lobby.AllPeersInGame()) << "true with no established peer";
	for (int i = 0; i < kuLobby::MAX_PEERS; i++) {
		// Adding 4 raises the counter by one and leaves the two type bits alone, so the eight
		// identifiers differ in their counters.
		EXPECT_EQ(lobby.AddPeer(Peer(i), (uint16_t)(0x100 + 4 * i)), i);
		EXPECT_EQ(lobby.GetPeer(i).GetConnectionState(), kuLobby::CONNECTION_CONNECTING);
		EXPECT_NE(lobby.GetPeer(i).packetProc, nullptr);
		EXPECT_NE(lobby.GetPeer(i).snapProc, nullptr) << "the game lobby is the acting game-state lobby";
		EXPECT_EQ(lobby.GetPeer(i).reportedRecvBps, -1.0f);
	}
	EXPECT_EQ(lobby.AddPeer(Peer(50), 0x500), -1) << "all eight in use";
	EXPECT_EQ(lobby.NumPeers(), 8);
	// 0x100 + 12 is the identifier slot 3 was given above. The known peer has to be looked up
	// before a free slot is sought, or this call would fail like the ninth peer did. The slot is
	// already connecting, which is the state 1 in the print.
	EXPECT_EQ(lobby.AddPeer(Peer(3), 0x100 + 12), 3) << "a known peer keeps its slot";
	EXPECT_NE(testCommon.prints.find("NET: SetPeerConnectionState: Peer already in state 1\n"), std::string::npos);

	EXPECT_EQ(lobby.FindPeer(Peer(3), 0x100 + 12), 3);
	EXPECT_EQ(lobby.FindPeer(Peer(3, 9999), 0x100 + 12), 3) << "addresses compare without the port";
	EXPECT_EQ(lobby.FindPeer(Peer(3), 0x100 + 16), -1) << "another identifier";
	EXPECT_EQ(lobby.FindPeer(Peer(3), 2), -1) << "connectionless, checked";
	EXPECT_EQ(lobby.FindPeer(Peer(3), 2, true), 3) << "connectionless, unchecked";
	EXPECT_EQ(lobby.FindAnyPeer(Peer(5)), 5);
	EXPECT_EQ(lobby.FindFreePeer(), -1);

	// Slots 2 and 4 are established but just slot 4 is in the game, which separates the two counts
	// and makes AllPeersInGame false.
	lobby.SetPeerConnectionState(2, kuLobby::CONNECTION_ESTABLISHED);
	lobby.SetPeerConnectionState(4, kuLobby::CONNECTION_ESTABLISHED);
	lobby.GetPeer(4).inGame = true;
	EXPECT_EQ(lobby.GetNumConnectedPeers(), 2);
	EXPECT_EQ(lobby.GetNumConnectedPeersInGame(), 1);
	EXPECT_FALSE(lobby.AllPeersInGame());
	EXPECT_FALSE(lobby.IsPeerDisconnected(2));
	// A peer still connecting counts as disconnected, and so does an index outside the list.
	EXPECT_TRUE(lobby.IsPeerDisconnected(3));
	EXPECT_TRUE(lobby.IsPeerDisconnected(-1));

	testCommon.Clear();
	// Slot 2 is established and slot 3 still connecting, so the two calls cover both sides of the
	// goodbye rule. They also leave two free slots, from which the lower one must be chosen.
	lobby.SetPeerConnectionState(2, kuLobby::CONNECTION_FREE);
	lobby.SetPeerConnectionState(3, kuLobby::CONNECTION_FREE);
	EXPECT_EQ(lobby.goodbyes, std::vector<std::string>{"10.0.0.2:27015"}) << "only an established peer hears goodbye";
	EXPECT_EQ(lobby.GetPeer(2).packetProc, nullptr);
	EXPECT_EQ(lobby.GetPeer(2).snapProc, nullptr);
	EXPECT_EQ(lobby.FindFreePeer(), 2);
	EXPECT_EQ(lobby.AddPeer(Peer(60), 0x600), 2) << "the first freed slot is reused";

	// Slots run from 0 to 7, so 8 is the first index past the end. It is reported and otherwise
	// ignored.
	lobby.SetPeerConnectionState(8, kuLobby::CONNECTION_FREE);
	EXPECT_NE(testCommon.prints.find("NET: SetPeerConnectionState invalid peer index 8\n"), std::string::npos);

	// net_skipGoodbye and the shutdown's own flag keep goodbyes back
	lobby.goodbyes.clear();
	lobby.SetPeerConnectionState(0, kuLobby::CONNECTION_ESTABLISHED);
	lobby.SetPeerConnectionState(1, kuLobby::CONNECTION_ESTABLISHED);
	// The variable is switched back before Shutdown, so that slots 1 and 4, still established, are
	// kept silent by the shutdown's flag alone.
	cvarSystem->SetCVarBool("net_skipGoodbye", true);
	lobby.SetPeerConnectionState(0, kuLobby::CONNECTION_FREE);
	cvarSystem->SetCVarBool("net_skipGoodbye", false);
	lobby.isHost = true;
	lobby.Shutdown(false, true);
	EXPECT_TRUE(lobby.goodbyes.empty());
	EXPECT_FALSE(lobby.HasActivePeers());
	EXPECT_FALSE(lobby.IsHost());
	EXPECT_EQ(lobby.GetState(), kuLobby::STATE_IDLE);
}

// A peer accepts an identifier up to two steps ahead of the one in its slot and then stores it.
// From 0x0105 two steps give 0x010D and three give 0x0111. The host looks for an exact match and
// leaves the slot as it was.
TEST(LobbyTest, AConnectedPeerFollowsTheHostsRollingIdentifierAndAHostDoesNot) {
	for (bool peerOfHost : {true, false}) {
		SCOPED_TRACE(peerOfHost ? "peer" : "host");
		kuLobby lobby;
		lobby.Initialize(kuLobby::TYPE_PARTY);
		const uint16_t id = 0x0105;
		ASSERT_EQ(lobby.AddPeer(Peer(1), id), 0);
		if (peerOfHost) {
			lobby.SetPeerConnectionState(0, kuLobby::CONNECTION_ESTABLISHED);
			// Pointing at the host's slot, with that slot established, is what makes this lobby a
			// peer.
			lobby.peerIndexForHost = 0;
		} else {
			lobby.isHost = true;
		}
		EXPECT_EQ(lobby.IsPeer(), peerOfHost);
		const uint16_t twice = lobby.IncrementSessionID(lobby.IncrementSessionID(id));
		const uint16_t thrice = lobby.IncrementSessionID(twice);
		// This must come before the lookup with two steps. Once that one is accepted the slot
		// holds 0x010D, and 0x0111 would then be a single step away.
		EXPECT_EQ(lobby.FindPeer(Peer(1), thrice), -1) << "three steps is too far";
		EXPECT_EQ(lobby.FindPeer(Peer(1), twice), peerOfHost ? 0 : -1);
		EXPECT_EQ(lobby.GetPeer(0).sessionID, peerOfHost ? twice : id);
		EXPECT_EQ(lobby.FindPeer(Peer(1), lobby.GetPeer(0).sessionID), 0) << "the slot's own identifier";
	}
}

// Covers the paths that need no network: a shutdown with no peer to drop, the refusal of new match
// parameters on a lobby that is not the host, and the time since a peer was last heard.
TEST(LobbyTest, ShutdownWithoutPeersOnlyResetsAndMatchParametersAreTheHostsToChange) {
	kuLobby lobby;
	lobby.Initialize(kuLobby::TYPE_PARTY);
	lobby.failedReason = 2;
	lobby.SetState(kuLobby::STATE_FAILED);
	lobby.Shutdown();
	EXPECT_EQ(lobby.failedReason, 0);
	EXPECT_EQ(lobby.GetState(), kuLobby::STATE_IDLE);

	kuMatchParameters parms;
	parms.numSlots = 4;
	parms.mapName = "arena";
	lobby.UpdateMatchParms(parms);
	// 8 is the default slot count; the 4 in parms was ignored because isHost is not set yet.
	EXPECT_EQ(lobby.GetMatchParms().numSlots, 8) << "a peer changes nothing";
	lobby.isHost = true;
	lobby.UpdateMatchParms(parms);
	EXPECT_EQ(lobby.GetMatchParms().numSlots, 4);
	EXPECT_STREQ(lobby.GetMatchParms().mapName.c_str(), "arena");

	// the party lobby is not the acting game-state lobby: its peers get no snapshot processor
	ASSERT_EQ(lobby.AddPeer(Peer(9), 0x0105), 0);
	EXPECT_EQ(lobby.GetPeer(0).snapProc, nullptr);
	// With the clock at 5000 and the last heartbeat at 4200 the peer has been silent for 800. An
	// index without a peer gives 0 instead of reading outside the list.
	lobby.clock = [] { return 5000; };
	lobby.GetPeer(0).lastHeartBeat = 4200;
	EXPECT_EQ(lobby.GetPeerTimeSinceLastPacket(0), 800);
	EXPECT_EQ(lobby.GetPeerTimeSinceLastPacket(-1), 0);
}

// A machine whose backends count the parameters they are given.
class CountingBackend : public kuLobbyBackendDirect {
public:
	// The counter belongs to the machine, so it stays readable without a pointer to the backend,
	// and several backends of one machine would add to the same number.
	explicit CountingBackend(int* updates) : updates(updates) {}
	void UpdateMatchParms(const kuMatchParameters&) override { (*updates)++; }
	int* updates;
};

class ParmsMachine : public lobbynet::Machine {
public:
	ParmsMachine(lobbynet::Network& net, const char* ip, int* clock) : Machine(net, ip, clock) {}
	// Hands out a backend that is already hosting with the given parameters. The machine keeps no
	// pointer to it; the caller gets the object made by new.
	kuLobbyBackend* CreateLobbyBackend(const kuMatchParameters& p, float skill, int type) override {
		CountingBackend* backend = new CountingBackend(&updates);
		backend->StartHosting(p, skill, (kuLobbyBackend::lobbyBackendType_t)type);
		return backend;
	}
	int updates = 0;
};

// A change on the host goes three ways: into its own record, to its backend, and as a reliable
// message to established peers. The steps run without a peer, then with one admitted and one still
// connecting, and last from the joiner's side.
TEST(LobbyTest, AHostsNewMatchParametersReachItsBackendAndItsEstablishedPeers) {
	int now = 1000;
	lobbynet::Network net(&now);
	ParmsMachine host(net, "10.0.0.1", &now);
	lobbynet::Machine joiner(net, "10.0.0.2", &now);
	host.signIn.Add(0x101, "host");
	joiner.signIn.Add(0x201, "joiner");
	kuLobby& h = host.Lobby(kuLobby::TYPE_PARTY);
	kuLobby& j = joiner.Lobby(kuLobby::TYPE_PARTY);
	kuMatchParameters parms;
	parms.matchFlags = MATCH_NETWORKED;
	host.Host(kuLobby::TYPE_PARTY, parms);
	ASSERT_TRUE(h.IsHost());

	// no peer yet: the record and the backend change, nothing is queued
	parms.numSlots = 4;
	h.UpdateMatchParms(parms);
	// One call, one update: hosting itself did not pass through the counter.
	EXPECT_EQ(host.updates, 1);
	EXPECT_EQ(h.GetMatchParms().numSlots, 4);
	EXPECT_TRUE(net.log.empty());

	joiner.Join(kuLobby::TYPE_PARTY, host.address);
	ASSERT_TRUE(lobbynet::RunUntil(now, net, {&host, &joiner}, 3000, [&] { return j.IsPeer(); }));
	// a second machine still connecting hears nothing until it is admitted
	const int connecting = h.AddPeer(lobbynet::Address("10.0.0.3"), 0x0109);

	// The same parms object is reused, so the slot count of 4 set before the join travels along
	// with the new fields.
	parms.gameMap = 3;
	parms.mapName = "arena";
	parms.serverInfo.Set("fraglimit", "20");
	h.UpdateMatchParms(parms);
	EXPECT_EQ(host.updates, 2);
	EXPECT_EQ(h.GetPeer(connecting).packetProc->GetNumReliables(), 0);
	// The call only queues the message, so both machines have to run before the joiner can see it.
	// The server info is the sign of arrival, as the joiner had no such single entry before.
	ASSERT_TRUE(lobbynet::RunUntil(now, net, {&host, &joiner}, 1000,
	                               [&] { return j.GetMatchParms().serverInfo.GetNumKeyVals() == 1; }));
	EXPECT_EQ(j.GetMatchParms().numSlots, 4);
	EXPECT_EQ(j.GetMatchParms().gameMap, 3);
	EXPECT_STREQ(j.GetMatchParms().mapName.c_str(), "arena");
	EXPECT_STREQ(j.GetMatchParms().serverInfo.GetString("fraglimit"), "20");

	// a peer's own call changes nothing anywhere
	kuMatchParameters other;
	other.numSlots = 1;
	// The joiner is not the host, so even its own copy keeps the 4 slots it was sent.
	j.UpdateMatchParms(other);
	EXPECT_EQ(j.GetMatchParms().numSlots, 4);
}

TEST(LobbyTest, HeldSnapshotAcknowledgementsApplyOneAtATimeSkippingThoseThatNoLongerApply) {
	// The game lobby has to act as the game-state lobby here. Otherwise its peer gets no snapshot
	// processor and the reference taken below would have nothing to refer to.
	cvarSystem->SetCVarBool("net_useGameStateLobby", false);
	kuLobby lobby;
	lobby.Initialize(kuLobby::TYPE_GAME);
	lobby.isHost = true;
	const int peer = lobby.AddPeer(Peer(1), 0x0106);
	lobby.SetPeerConnectionState(peer, kuLobby::CONNECTION_ESTABLISHED);
	kuSnapshotProcessor& proc = *lobby.GetPeer(peer).snapProc;
	kuSnapShot ss;
	const char state[3] = {1, 2, 3};
	ss.S_AddObject(4, ~0u, state, sizeof(state), "");
	ASSERT_TRUE(proc.TrySetPendingSnapshot(ss));
	// Static keeps the 128 KB of object memory off the stack.
	static uint8_t objMemory[131072];
	lzwCompressionData_t lzw;
	proc.SubmitPendingSnap(peer + 1, objMemory, sizeof(objMemory), &lzw);
	static uint8_t delta[8192];
	ASSERT_GT(proc.GetPendingSnapDelta(delta, sizeof(delta)), 0);
	ASSERT_EQ(proc.NumQueuedDeltas(), 1);
	// Ties the acknowledgement numbers below to the one delta that is waiting, which carries
	// sequence 43.
	ASSERT_EQ(proc.QueuedDeltaSequence(0), 43);

	// In order: a slot with no peer, a number below the waiting delta, the waiting delta itself,
	// and a number that has not been sent. The first call drops two entries, applies the third and
	// stops, leaving 44. The second call finds that 44 does not apply and drops it.
	const struct {
		int peer;
		int number;
	} held[] = {{5, 43}, {peer, 40}, {peer, 43}, {peer, 44}};
	for (const auto& ack : held) {
		kuLobby::snapAck_t entry;
		entry.peer = ack.peer;
		entry.snapshotNumber = ack.number;
		lobby.snapAckQueue.Append(entry);
	}
	lobby.ProcessSnapAckQueue();
	EXPECT_EQ(proc.GetBaseSequence(), 43) << "the first that applied";
	ASSERT_EQ(lobby.snapAckQueue.Num(), 1) << "the ones before it are gone, the one after waits";
	EXPECT_EQ(lobby.snapAckQueue[0].snapshotNumber, 44);
	lobby.ProcessSnapAckQueue();
	EXPECT_EQ(lobby.snapAckQueue.Num(), 0) << "nothing applies: the queue empties";
	// An empty queue is a valid input and changes nothing.
	lobby.ProcessSnapAckQueue();

	// An entry still held at shutdown must not reach whoever takes the slot next, so the queue is
	// emptied too.
	lobby.snapAckQueue.Append(kuLobby::snapAck_t());
	lobby.Shutdown(false, true);
	EXPECT_EQ(lobby.snapAckQueue.Num(), 0);
}

}  // namespace
