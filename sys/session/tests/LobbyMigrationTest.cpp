// Host migration on the in-memory network: the order that picks the new
// host, the invite list, three machines whose host goes silent electing and
// reconnecting to a new one, invites from members and forged ones from
// strangers, the address a new host that does not know its own is reached
// at, the picking and inviting time-outs, and the migration game data from
// the old host's match to the re-created one.

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "framework/console/CVarSystem.h"
#include "sys/session/SessionSettings.h"
#include "sys/session/tests/LobbyNet.h"

namespace {

using namespace lobbynet;

// The test's kuLib::common, with a fixed snap rate of 100 for the lobbies to run on; the last test
// also counts the warnings it collects.
class MigrationCommon : public kuTestCommon {
public:
	int GetSnapRate() override { return 100; }
};

// The net and the machines read the same clock through a pointer to now, so time passes only when
// RunUntil or a test adds to it, and time-outs of many seconds cost no real waiting. Machines are
// locals of the test bodies: they shut down and detach from net before TearDown restores the cvars
// and the old common.
class LobbyMigrationTest : public ::testing::Test {
protected:
	void SetUp() override {
		previous = kuLib::common;
		kuLib::common = &core;
		// Setting MIGRATION_ECHO in the environment, to any value, turns on the echo of core.
		core.echo = getenv("MIGRATION_ECHO") != nullptr;
		SetDefaults();
	}
	void TearDown() override {
		SetDefaults();
		kuLib::common = previous;
	}
	// Called before and after each test, because a failed ASSERT leaves the body early and would
	// otherwise hand its changed cvars to the next test. The limits of 20000 and 25000 ms below
	// count on the lobby peer time-out of 20 seconds set here.
	static void SetDefaults() {
		cvarSystem->SetCVarInteger("net_migration_forcePeerAsHost", -1);
		cvarSystem->SetCVarBool("net_migration_disable", false);
		cvarSystem->SetCVarBool("net_skipGoodbye", false);
		cvarSystem->SetCVarInteger("net_connectTimeoutInSeconds", 15);
		cvarSystem->SetCVarInteger("net_peerTimeoutInSeconds", 30);
		cvarSystem->SetCVarInteger("net_peerTimeoutInSeconds_Lobby", 20);
	}

	int now = 1000;
	Network net{&now};
	MigrationCommon core;
	kuCommon* previous = nullptr;
};

// Eight slots leave room for the largest lobby built here, which has four users. The game data
// tests pass flags of their own to add the statistics bits.
kuMatchParameters Parms(uint8_t flags = MATCH_NETWORKED) {
	kuMatchParameters parms;
	parms.numSlots = 8;
	parms.mapName = "arena";
	parms.matchFlags = flags;
	parms.gameMode = 2;
	return parms;
}

lobbyUserID_t Id(localUserHandle_t handle, int type) {
	return lobbyUserID_t(handle, (uint8_t)type);
}

// Network::Send logs a datagram before it asks the filter, so what is dropped this way still shows
// up in net.log and in CountSent.
Network::Fate Dropped() {
	Network::Fate fate;
	fate.drop = true;
	return fate;
}

// Host A at 10.0.0.1 with peers B at 10.0.0.2 and C at 10.0.0.3 in one lobby; B's user has the smallest
// handle of the two peers.
struct Trio {
	Machine a;
	Machine b;
	Machine c;
	int type;
	Trio(Network& net, int* clock, int type_)
	    : a(net, "10.0.0.1", clock), b(net, "10.0.0.2", clock), c(net, "10.0.0.3", clock), type(type_) {
		// The handles rise from A to C, so between B and C the party order, which ignores pings,
		// picks B: 0x201 is below 0x301.
		a.signIn.Add(0x101, "alpha");
		b.signIn.Add(0x201, "bravo");
		c.signIn.Add(0x301, "charlie");
		// Without this flag PrePickNewHost never goes on to PickNewHostInternal and BecomingPeer
		// answers no. Tests clear it on B to get a member that stays silent.
		b.migrate = c.migrate = true;
	}
	kuLobby& A() { return a.Lobby(type); }
	kuLobby& B() { return b.Lobby(type); }
	kuLobby& C() { return c.Lobby(type); }
	// Returns true once both peers are idle and know as many users as the host. The user counts
	// matter because each machine elects from its own list: a peer still lacking a user could pick
	// another host than the rest.
	bool Connect(int& clock, Network& net, sessionState_t state, uint8_t flags = MATCH_NETWORKED) {
		a.state = b.state = c.state = state;
		a.Host(type, Parms(flags));
		b.Join(type, a.address);
		// B has to be settled before C starts to join, so the two joins never overlap.
		if (!RunUntil(clock, net, {&a, &b}, 3000, [&] { return B().IsPeer() && B().GetState() == 0; })) {
			return false;
		}
		c.Join(type, a.address);
		return RunUntil(clock, net, {&a, &b, &c}, 3000, [&] {
			return C().IsPeer() && C().GetState() == 0 && B().GetNumLobbyUsers() == A().GetNumLobbyUsers() &&
			       C().GetNumLobbyUsers() == A().GetNumLobbyUsers();
		});
	}
	// As a kill -9: nothing reaches or leaves A any more, and A runs no frames.
	void KillA(Network& net) {
		// Copied and captured by value, because the filter is stored in net, which outlives this
		// Trio. The caller also has to leave A out of the machines it passes to RunUntil.
		const lobbyAddress_t dead = a.address;
		net.filter = [dead](const Datagram& d) {
			return d.from.Compare(dead) || d.to.Compare(dead) ? Dropped() : Network::Fate();
		};
	}
	// B leads C: B hosts, C is its established peer, and neither migrates any more.
	bool Reconnected() {
		// Comparing the host address tells a C that follows B from one still attached to A. The
		// count of two shows that the users of A have left both lists.
		return B().IsHost() && !B().IsMigrating() && C().IsPeer() && !C().IsMigrating() &&
		       C().hostAddress.Compare(b.address) && B().GetNumLobbyUsers() == 2 && C().GetNumLobbyUsers() == 2;
	}
};

// An OOB_MIGRATE_INVITE datagram, as a new host sends it, handed to the lobby as if from `from`.
void DeliverInvite(Machine& to, int type, const lobbyAddress_t& from, const char* carriedIp, bool inGame,
                   int carriedPort = 27015) {
	lobbyAddress_t carried;
	carried.InitFromIPandPort(carriedIp, carriedPort);
	byte payload[64];
	kuBitMsg in;
	in.InitWrite(payload, sizeof(payload));
	// The address comes first and the in-game bit after it, the order in which the invite is read.
	in.WriteNetadr(carried.netAddr);
	in.WriteBool(inGame);
	kuBitMsg inRead;
	inRead.InitRead(payload, in.GetSize());
	byte datagram[kuPacketProcessor::MAX_OOB_SIZE + 16];
	kuBitMsg out;
	out.InitWrite(datagram, sizeof(datagram));
	// In a helper a failed ASSERT returns from the helper only; the test that called it runs on.
	ASSERT_TRUE(kuPacketProcessor::ProcessConnectionlessOutgoing(inRead, out, type, kuLobby::OOB_MIGRATE_INVITE));
	kuBitMsg msg;
	msg.InitRead(datagram, out.GetSize());
	lobbyAddress_t sender = from;
	// The session identifier is read off the front of msg before the lobby gets the rest, as
	// Network::Deliver does for datagrams that travel.
	to.Lobby(type).HandlePacket(sender, msg, (uint16_t)kuPacketProcessor::GetSessionID(msg));
}

TEST_F(LobbyMigrationTest, CandidatesAreOrderedByPingThenHandleThenLobbyType) {
	struct Row {
		const char* what;
		int type;
		int ping1;
		lobbyUserID_t id1;
		int ping2;
		lobbyUserID_t id2;
		bool firstWins;
	};
	// The two sign rows fail if the type of the comparison changes: as unsigned, a ping of -1
	// would become the largest value and lose to 5, and as signed, the handle 0x80000000 would be
	// negative and win over 1. The last row keeps the order strict, so equal candidates give
	// false.
	const std::vector<Row> rows = {
	    {"game lobby: the lower ping", kuLobby::TYPE_GAME, 40, Id(1, 1), 35, Id(2, 1), false},
	    {"game lobby: the lower ping, first", kuLobby::TYPE_GAME, 35, Id(2, 1), 40, Id(1, 1), true},
	    {"pings compare signed", kuLobby::TYPE_GAME, -1, Id(2, 1), 5, Id(1, 1), true},
	    {"game-state lobby weighs pings too", kuLobby::TYPE_GAME_STATE, 10, Id(9, 2), 20, Id(1, 2), true},
	    {"party lobby: pings do not count", kuLobby::TYPE_PARTY, 40, Id(1, 0), 35, Id(2, 0), true},
	    {"equal pings: the lower handle", kuLobby::TYPE_GAME, 30, Id(3, 1), 30, Id(4, 1), true},
	    {"handles compare unsigned", kuLobby::TYPE_GAME, 30, Id(0x80000000u, 1), 30, Id(1, 1), false},
	    {"equal handles: the lower type", kuLobby::TYPE_PARTY, 0, Id(5, 1), 0, Id(5, 0), false},
	    {"the same candidate does not beat itself", kuLobby::TYPE_PARTY, 0, Id(5, 0), 0, Id(5, 0), false},
	};
	for (const Row& row : rows) {
		// A new lobby for each row, as the type set by Initialize decides whether pings count; the
		// comparison needs no session or users.
		kuLobby lobby;
		lobby.Initialize((kuLobby::lobbyType_t)row.type);
		EXPECT_EQ(lobby.IsBetterHost(row.ping1, row.id1, row.ping2, row.id2), row.firstWins) << row.what;
	}
}

TEST_F(LobbyMigrationTest, TheElectionPicksByTheOrderAndTheChosenLocalUserBecomesHost) {
	struct User {
		localUserHandle_t handle;
		int ping;
		// -1 marks a user of the lost host, 1 one of this machine and 2 one of the other peer.
		int peerIndex;
	};
	struct Row {
		const char* what;
		int type;
		int forcePeer;
		std::vector<User> users;  // this machine is peer index 1
		bool localChosen;
	};
	// Wherever a row has two users the expected winner stands second, so an election that kept the
	// first one would fail. In the row of the lost host, the user with handle 0x1 and ping 0 would
	// win on both counts, yet its peer index of -1 rules it out and 0x30 is chosen at ping 90.
	const std::vector<Row> rows = {
	    {"game: a lower ping elsewhere wins", kuLobby::TYPE_GAME, -1, {{0x10, 40, 1}, {0x20, 35, 2}}, false},
	    {"game: our lower ping wins", kuLobby::TYPE_GAME, -1, {{0x20, 40, 2}, {0x10, 35, 1}}, true},
	    {"party: the smaller handle wins whatever the ping",
	     kuLobby::TYPE_PARTY,
	     -1,
	     {{0x20, 10, 1}, {0x10, 50, 2}},
	     false},
	    {"party: our smaller handle", kuLobby::TYPE_PARTY, -1, {{0x20, 10, 2}, {0x10, 50, 1}}, true},
	    {"the lost host's users stand for nothing", kuLobby::TYPE_GAME, -1, {{0x1, 0, -1}, {0x30, 90, 1}}, true},
	    {"a forced peer wins over an earlier better one", kuLobby::TYPE_GAME, 1, {{0x10, 1, 2}, {0x90, 99, 1}}, true},
	    {"a forced peer elsewhere", kuLobby::TYPE_GAME, 2, {{0x10, 1, 1}, {0x90, 99, 2}}, false},
	    {"no candidate: this machine takes it", kuLobby::TYPE_GAME, -1, {{0x1, 0, -1}}, true},
	};
	for (const Row& row : rows) {
		cvarSystem->SetCVarInteger("net_migration_forcePeerAsHost", row.forcePeer);
		Machine machine(net, "10.0.0.2", &now);
		machine.migrate = true;
		kuLobby& lobby = machine.Lobby(row.type);
		// Set by hand because this lobby never joined a host; it makes the users with peer index 1
		// the local ones.
		lobby.peerIndexOnHost = 1;
		for (const User& u : row.users) {
			lobbyUser_t user;
			user.lobbyUserID = Id(u.handle, row.type);
			user.pingMs = u.ping;
			user.peerIndex = u.peerIndex;
			user.address = Address(u.peerIndex == 1 ? "10.0.0.2" : (u.peerIndex == -1 ? "10.0.0.1" : "10.0.0.3"));
			lobby.AllocUser(user);
		}
		// The call passes through the session's PrePickNewHost, which goes on to the election only
		// because migrate is set above.
		lobby.PickNewHost(false, false);
		// A machine that picks somebody else stays in the picking state and waits for an invite;
		// one that picks its own user moves on at once.
		EXPECT_EQ(lobby.migrationState,
		          row.localChosen ? kuLobby::MIGRATE_BECOMING_HOST : kuLobby::MIGRATE_PICKING_HOST)
		    << row.what;
		EXPECT_EQ(lobby.migrationStartTime, now) << row.what;
		if (!row.localChosen) {
			// a second call while picking changes nothing
			const int started = lobby.migrationStartTime;
			// The clock has to move first, or a start time that was wrongly set again would equal
			// the old one and go unnoticed.
			now += 10;
			lobby.PickNewHostInternal(false, false);
			EXPECT_EQ(lobby.migrationStartTime, started) << row.what;
		}
	}
}

// Five users on four machines: the local machine gets no invite, 0x31 and 0x32 share one, and the
// old host is listed only on request.
TEST_F(LobbyMigrationTest, TheInviteListHoldsOneInvitePerRemoteMachine) {
	struct Row {
		bool inviteOldHost;
		std::vector<std::string> addresses;
	};
	const std::vector<Row> rows = {{false, {"10.0.0.3:27015", "10.0.0.4:27015"}},
	                               {true, {"10.0.0.1:27015", "10.0.0.3:27015", "10.0.0.4:27015"}}};
	for (const Row& row : rows) {
		Machine machine(net, "10.0.0.2", &now);
		kuLobby& lobby = machine.Lobby(kuLobby::TYPE_GAME);
		lobby.peerIndexOnHost = 1;
		struct User {
			localUserHandle_t handle;
			int peerIndex;
			const char* ip;
			int ping;
			int dataIndex;
		};
		const User users[] = {{0x11, -1, "10.0.0.1", 0, 0},
		                      {0x21, 1, "10.0.0.2", 44, 1},
		                      {0x31, 2, "10.0.0.3", 50, 2},
		                      {0x32, 2, "10.0.0.3", 60, 3},
		                      {0x41, 3, "10.0.0.4", 70, 4}};
		for (const User& u : users) {
			lobbyUser_t user;
			user.lobbyUserID = Id(u.handle, 1);
			user.peerIndex = u.peerIndex;
			user.address = Address(u.ip);
			user.pingMs = u.ping;
			user.migrationGameDataIndex = u.dataIndex;
			lobby.AllocUser(user);
		}
		lobby.BuildMigrationInviteList(row.inviteOldHost);
		std::vector<std::string> got;
		for (const kuLobby::migrationInvite_t& invite : lobby.migrationInvites) {
			got.push_back(invite.address.ToString());
			// Zero means that no invite has gone to this machine yet.
			EXPECT_EQ(invite.lastInviteTime, 0);
		}
		EXPECT_EQ(got, row.addresses) << row.inviteOldHost;
		// Building the list also records the local user's ping, identifier and data slot, taken
		// from the entry whose peer index is our own.
		EXPECT_EQ(lobby.ourPingMs, 44);
		EXPECT_TRUE(lobby.ourUserID == Id(0x21, 1));
		EXPECT_EQ(lobby.ourGameDataIndex, 1);
		// the first user of a machine speaks for it
		const int at = row.inviteOldHost ? 1 : 0;
		EXPECT_TRUE(lobby.migrationInvites[at].lobbyUserID == Id(0x31, 1));
		EXPECT_EQ(lobby.migrationInvites[at].pingMs, 50);
		EXPECT_EQ(lobby.migrationInvites[at].migrationGameDataIndex, 2);
		EXPECT_EQ(lobby.FindMigrationInviteIndex(Address("10.0.0.4")), -1) << "not migrating: nothing found";
		// The lookup finds addresses only while the lobby migrates, so the state is set by hand to
		// open it.
		lobby.migrationState = kuLobby::MIGRATE_PICKING_HOST;
		EXPECT_EQ(lobby.FindMigrationInviteIndex(Address("10.0.0.4")), at + 1);
		EXPECT_EQ(lobby.FindMigrationInviteIndex(Address("10.0.0.9")), -1);
		// Returns the lobby to its normal state before the machine's destructor shuts it down.
		lobby.ResetAllMigrationState();
	}
}

TEST_F(LobbyMigrationTest, WhenTheHostDiesTheOthersElectANewHostAndReconnectToIt) {
	for (int type : {kuLobby::TYPE_PARTY, kuLobby::TYPE_GAME}) {
		Trio trio(net, &now, type);
		ASSERT_TRUE(trio.Connect(now, net, type == kuLobby::TYPE_PARTY ? SESSION_PARTY_LOBBY : SESSION_GAME_LOBBY))
		    << type;
		trio.KillA(net);
		const int killed = now;
		// within the peer time-out, the picking and the invite loop, well inside the migration time-out
		ASSERT_TRUE(RunUntil(now, net, {&trio.b, &trio.c}, 20000 + 30000, [&] { return trio.Reconnected(); }))
		    << type << ": B " << trio.B().migrationState << " host " << trio.B().IsHost() << ", C "
		    << trio.C().migrationState << " state " << trio.C().GetState();
		// The peer time-out takes 20 of these seconds; the election, the invite and the new
		// connection have to fit into the other three.
		EXPECT_LT(now - killed, 20000 + 3000) << type;
		EXPECT_TRUE(trio.B().migratedLobby) << type;
		EXPECT_TRUE(trio.C().joinedMigratedLobby) << type << ": the session agreed to BecomingPeer";
		// Only the elected machine may invite. An invite from C to B would mean that the two had
		// picked different hosts.
		EXPECT_GE(CountSent(net, trio.b.address, trio.c.address, kuLobby::OOB_MIGRATE_INVITE), 1) << type;
		EXPECT_EQ(CountSent(net, trio.c.address, trio.b.address, kuLobby::OOB_MIGRATE_INVITE), 0) << type;
		EXPECT_EQ(trio.B().droppedMessages, 0) << type;
		EXPECT_EQ(trio.C().droppedMessages, 0) << type;
		EXPECT_GE(trio.b.migrationsEnded, 1) << type;
		// The next Trio uses the same addresses, so a filter left in place would cut off its A,
		// and old log entries would count towards its invites.
		net.filter = nullptr;
		net.log.clear();
	}
}

TEST_F(LobbyMigrationTest, OfTwoMachinesThatBothBecameHostTheWorseOneYields) {
	Trio trio(net, &now, kuLobby::TYPE_PARTY);
	ASSERT_TRUE(trio.Connect(now, net, SESSION_PARTY_LOBBY));
	trio.KillA(net);
	// B elects itself; C, waiting for B's invite, takes the lobby too although B is the better host
	ASSERT_TRUE(RunUntil(now, net, {&trio.b, &trio.c}, 25000, [&] {
		return trio.B().migrationState == kuLobby::MIGRATE_BECOMING_HOST &&
		       trio.C().migrationState == kuLobby::MIGRATE_PICKING_HOST;
	}));
	// Forced by hand, because C elected B and would go on waiting for its invite.
	trio.C().BecomeHost();
	ASSERT_EQ(trio.C().migrationState, kuLobby::MIGRATE_BECOMING_HOST);
	// C's invite reaching B: B's own ping and handle are better, so B stays the new host
	const int since = now;
	// The invite comes from a member, so it is weighed and not refused. B has the smaller handle
	// and keeps its state, and the message does not count as dropped.
	DeliverInvite(trio.b, kuLobby::TYPE_PARTY, trio.c.address, "0.0.0.0", false);
	EXPECT_EQ(trio.B().migrationState, kuLobby::MIGRATE_BECOMING_HOST);
	EXPECT_EQ(trio.B().droppedMessages, 0);
	ASSERT_TRUE(RunUntil(now, net, {&trio.b, &trio.c}, 30000, [&] { return trio.Reconnected(); }));
	// B must not even try to connect to C; it is C that gives up its own lobby when B's invite
	// arrives.
	EXPECT_EQ(CountSent(net, trio.b.address, trio.c.address, kuLobby::OOB_HELLO, since), 0);
	EXPECT_GE(CountSent(net, trio.b.address, trio.c.address, kuLobby::OOB_MIGRATE_INVITE), 1);
	EXPECT_GE(CountSent(net, trio.c.address, trio.b.address, kuLobby::OOB_HELLO, since), 1) << "C yields";
	net.filter = nullptr;
}

TEST_F(LobbyMigrationTest, OnlyAMachineOfThisLobbyCanLeadItToANewHost) {
	// No machine is attached at this address, so anything sent to it goes nowhere but is still
	// logged.
	const lobbyAddress_t stranger = Address("10.0.0.9");
	struct Row {
		const char* what;
		bool fromMember;  // else from the stranger
		const char* carried;
		bool accepted;
		const char* joins;
	};
	const std::vector<Row> rows = {
	    {"a stranger naming itself", false, "10.0.0.9", false, nullptr},
	    {"a stranger naming a member", false, "10.0.0.2", false, nullptr},
	    {"a stranger without an address", false, "0.0.0.0", false, nullptr},
	    {"the member naming itself", true, "10.0.0.2", true, "10.0.0.2:27015"},
	    {"the member without its address is reached where it sent from", true, "0.0.0.0", true, "10.0.0.2:27015"},
	};
	for (const Row& row : rows) {
		Trio trio(net, &now, kuLobby::TYPE_PARTY);
		trio.b.migrate = false;  // B never invites: C waits for it
		ASSERT_TRUE(trio.Connect(now, net, SESSION_PARTY_LOBBY)) << row.what;
		trio.KillA(net);
		ASSERT_TRUE(RunUntil(now, net, {&trio.b, &trio.c}, 25000, [&] {
			return trio.C().migrationState == kuLobby::MIGRATE_PICKING_HOST;
		})) << row.what;
		// Connecting may already have counted some, so the checks below look at the change and not
		// at the total.
		const int dropped = trio.C().droppedMessages;
		const int since = now;
		DeliverInvite(trio.c, kuLobby::TYPE_PARTY, row.fromMember ? trio.b.address : stranger, row.carried, false);
		// With no condition to meet, RunUntil runs for the full 100 ms and returns false, which is
		// of no interest here. The frames give C time to send a hello.
		RunUntil(now, net, {&trio.c}, 100, nullptr);
		if (row.accepted) {
			EXPECT_FALSE(trio.C().IsMigrating()) << row.what;
			EXPECT_STREQ(trio.C().hostAddress.ToString(), row.joins) << row.what;
			EXPECT_GE(CountSent(net, trio.c.address, trio.b.address, kuLobby::OOB_HELLO, since), 1) << row.what;
			EXPECT_EQ(trio.C().droppedMessages, dropped) << row.what;
		} else {
			EXPECT_EQ(trio.C().migrationState, kuLobby::MIGRATE_PICKING_HOST) << row.what << ": nothing changes";
			// The list still holds the user of the dead host, which shows that the refused invite
			// left the migration as it was.
			EXPECT_EQ(trio.C().GetNumLobbyUsers(), 3) << row.what;
			EXPECT_EQ(trio.C().droppedMessages, dropped + 1) << row.what << ": refused and counted";
			// Neither the sender nor the member it named may be contacted, whatever address the
			// forged invite carried.
			for (const char* ip : {"10.0.0.9", "10.0.0.2"}) {
				EXPECT_EQ(CountSent(net, trio.c.address, Address(ip), kuLobby::OOB_HELLO, since), 0) << row.what;
			}
			// A stranger gets no answer at all, unlike the member in the next test.
			EXPECT_EQ(CountSent(net, trio.c.address, stranger, kuLobby::OOB_GOODBYE, since), 0) << row.what;
		}
		net.filter = nullptr;
		net.log.clear();
	}
}

TEST_F(LobbyMigrationTest, AnInviteToALobbyWhoseHostIsHeardIsAnsweredWithAGoodbye) {
	for (bool skipGoodbye : {false, true}) {
		cvarSystem->SetCVarBool("net_skipGoodbye", skipGoodbye);
		Trio trio(net, &now, kuLobby::TYPE_PARTY);
		ASSERT_TRUE(trio.Connect(now, net, SESSION_PARTY_LOBBY));
		const int since = now;
		// The counter is compared before and after the invite, so a goodbye from an earlier step
		// is not taken for the answer.
		const int goodbyes = trio.C().goodbyesSent;
		DeliverInvite(trio.c, kuLobby::TYPE_PARTY, trio.b.address, "10.0.0.2", false);
		EXPECT_FALSE(trio.C().IsMigrating());
		EXPECT_TRUE(trio.C().IsPeer());
		EXPECT_TRUE(trio.C().hostAddress.Compare(trio.a.address));
		// The cvar holds back only the goodbye; in both rounds C stays a peer of A.
		EXPECT_EQ(trio.C().goodbyesSent, goodbyes + (skipGoodbye ? 0 : 1)) << skipGoodbye;
		EXPECT_EQ(CountSent(net, trio.c.address, trio.b.address, kuLobby::OOB_HELLO, since), 0);
		net.log.clear();
	}
}

TEST_F(LobbyMigrationTest, AnInviteThatEndsEarlyIsRefused) {
	Trio trio(net, &now, kuLobby::TYPE_PARTY);
	ASSERT_TRUE(trio.Connect(now, net, SESSION_PARTY_LOBBY));
	// Three bytes are too few for the address that opens an invite. The sender is a member, so the
	// refusal comes from the length alone.
	const byte cut[3] = {1, 2, 3};
	kuBitMsg in;
	in.InitRead(cut, sizeof(cut));
	const int dropped = trio.C().droppedMessages;
	// Called past HandlePacket, so the cut message reaches the reader of the invite itself.
	trio.C().HandleMigrationInvite(trio.b.address, in);
	EXPECT_EQ(trio.C().droppedMessages, dropped + 1);
	EXPECT_TRUE(trio.C().IsPeer());
}

TEST_F(LobbyMigrationTest, PickingTimesOutIntoBecomingHost) {
	Trio trio(net, &now, kuLobby::TYPE_PARTY);
	// B still runs frames but neither elects nor invites, which leaves C waiting until its own
	// limit.
	trio.b.migrate = false;
	ASSERT_TRUE(trio.Connect(now, net, SESSION_PARTY_LOBBY));
	trio.KillA(net);
	ASSERT_TRUE(RunUntil(now, net, {&trio.b, &trio.c}, 25000,
	                     [&] { return trio.C().migrationState == kuLobby::MIGRATE_PICKING_HOST; }));
	const int started = trio.C().migrationStartTime;
	ASSERT_TRUE(RunUntil(now, net, {&trio.b, &trio.c}, 25000,
	                     [&] { return trio.C().migrationState != kuLobby::MIGRATE_PICKING_HOST; }));
	// The limit has to be exceeded, not just reached: at 20000 ms C is still picking, and the next
	// frame, 10 ms later, makes it take over.
	EXPECT_GT(now - started, 20000);
	EXPECT_LE(now - started, 20000 + 10);
	EXPECT_EQ(trio.C().migrationState, kuLobby::MIGRATE_BECOMING_HOST);
	// The state changes first and the lobby is hosted by the frames that follow, so the role is
	// asked for only after these.
	RunUntil(now, net, {&trio.c}, 100, nullptr);
	EXPECT_TRUE(trio.C().IsHost());
	net.filter = nullptr;
}

TEST_F(LobbyMigrationTest, ANewHostInvitesEveryTwoSecondsUntilTheMigrationTimeOut) {
	Trio trio(net, &now, kuLobby::TYPE_PARTY);
	ASSERT_TRUE(trio.Connect(now, net, SESSION_PARTY_LOBBY));
	// nothing reaches C any more either: B invites it in vain
	const lobbyAddress_t deadA = trio.a.address;
	// Only datagrams to C are dropped, but C runs no frames here and so sends none either. B never
	// gets an answer and keeps inviting.
	const lobbyAddress_t deadC = trio.c.address;
	net.filter = [deadA, deadC](const Datagram& d) {
		return d.from.Compare(deadA) || d.to.Compare(deadA) || d.to.Compare(deadC) ? Dropped() : Network::Fate();
	};
	ASSERT_TRUE(RunUntil(now, net, {&trio.b}, 25000,
	                     [&] { return trio.B().migrationState == kuLobby::MIGRATE_BECOMING_HOST; }));
	const int started = trio.B().migrationStartTime;
	ASSERT_TRUE(RunUntil(now, net, {&trio.b}, 35000, [&] { return !trio.B().IsMigrating(); }));
	EXPECT_GT(now - started, 30000);
	EXPECT_LE(now - started, 30000 + 10);
	std::vector<int> times;
	for (const auto& [time, d] : net.log) {
		// Decoded here and not with CountSent, because the times are needed. A first byte of 1 is
		// the party lobby's identifier, and the upper six bits of the third byte hold the kind of
		// message.
		if (d.from.Compare(trio.b.address) && d.to.Compare(deadC) && d.bytes.size() >= 3 && d.bytes[0] == 1 &&
		    (d.bytes[2] >> 2) == kuLobby::OOB_MIGRATE_INVITE) {
			times.push_back(time);
		}
	}
	ASSERT_FALSE(times.empty());
	EXPECT_LE(times[0] - started, 10) << "the first invite goes at once";
	for (size_t i = 1; i < times.size(); i++) {
		// An invite goes out in the first frame at which two seconds have passed, so a gap may be
		// one frame of 10 ms longer.
		EXPECT_GE(times[i] - times[i - 1], 2000) << i;
		EXPECT_LE(times[i] - times[i - 1], 2010) << i;
	}
	// With gaps of 2010 ms the fifteenth invite leaves about 28140 ms after the start, and the
	// next, at 30150, would fall past the time-out. With gaps of 2000 the last may leave at 30000.
	EXPECT_GE(times.back() - started, 28000);
	EXPECT_LE(times.back() - started, 30000);
	EXPECT_TRUE(trio.B().IsHost()) << "the lobby stays hosted by B";
	net.filter = nullptr;
}

// Game data as the game writes it: a byte pattern per slot.
void WritePattern(kuBitMsg& msg, int bytes, uint8_t seed) {
	// The cast wraps the values at 256: a seed of 254 gives 254, 255, 0, 1.
	for (int i = 0; i < bytes; i++) {
		msg.WriteByte((uint8_t)(seed + i));
	}
}

bool ReadsPattern(kuBitMsg& msg, int bytes, uint8_t seed) {
	for (int i = 0; i < bytes; i++) {
		if (msg.ReadByte() != (uint8_t)(seed + i)) {
			return false;
		}
	}
	// Catches a message that ended too early even if the bytes returned happened to match.
	return !msg.IsReadOverflowed();
}

TEST_F(LobbyMigrationTest, GameDataStoredInTheMatchReachesTheReCreatedOne) {
	// The statistics bits are needed for reading the data back after the migration; see
	// IsMigratedStatsGame below.
	const uint8_t stats = MATCH_NETWORKED | MATCH_STATS_A | MATCH_STATS_B;
	Trio trio(net, &now, kuLobby::TYPE_GAME);
	// a user the game stores nothing for: the message's count is of the entries that follow
	trio.a.signIn.Add(0x102, "alpha2");
	ASSERT_TRUE(trio.Connect(now, net, SESSION_GAME_LOBBY, stats));
	ASSERT_EQ(trio.A().GetNumLobbyUsers(), 4);
	trio.a.state = trio.b.state = trio.c.state = SESSION_INGAME;
	for (int p = 0; p < trio.A().NumPeers(); p++) {
		// No map is loaded in this test, so the host is told by hand that its peers are ready for
		// the match.
		trio.A().GetPeer(p).loaded = true;
	}
	kuBitMsg msg;
	// With false the call sets msg up to write into the lobby's own store; with true, as further
	// down, it reads that store back.
	ASSERT_TRUE(trio.A().GetMigrationGameData(msg, false));
	WritePattern(msg, kuLobby::MIGRATION_GAME_DATA_BYTES, 7);
	const localUserHandle_t handles[] = {0x101, 0x201, 0x301};
	for (localUserHandle_t handle : handles) {
		ASSERT_TRUE(trio.A().GetMigrationGameDataUser(Id(handle, 1), msg, false));
		WritePattern(msg, kuLobby::MIGRATION_GAME_DATA_USER_BYTES, (uint8_t)handle);
	}
	EXPECT_FALSE(trio.A().GetMigrationGameDataUser(Id(0x999, 1), msg, false)) << "no such user";

	// one peer a second, in turn
	const int sent = now;
	ASSERT_TRUE(RunUntil(now, net, {&trio.a, &trio.b, &trio.c}, 3000,
	                     [&] { return trio.B().hasMigrationGameData || trio.C().hasMigrationGameData; }));
	// A single send that reached both peers would fail here.
	EXPECT_FALSE(trio.B().hasMigrationGameData && trio.C().hasMigrationGameData);
	ASSERT_TRUE(RunUntil(now, net, {&trio.a, &trio.b, &trio.c}, 3000,
	                     [&] { return trio.B().hasMigrationGameData && trio.C().hasMigrationGameData; }));
	EXPECT_GE(now - sent, 1000) << "the second peer's turn comes a second later";
	for (kuLobby* peer : {&trio.B(), &trio.C()}) {
		EXPECT_EQ(memcmp(peer->migrationGameData, trio.A().migrationGameData, sizeof(peer->migrationGameData)), 0);
		for (int i = 0; i < peer->GetNumLobbyUsers(); i++) {
			// The slot is looked up through each peer's own user list, since the data is tied to a
			// user by this index and not by the position in the list.
			const int slot = peer->GetLobbyUser(i)->migrationGameDataIndex;
			if (peer->GetLobbyUser(i)->lobbyUserID.localUserHandle == 0x102) {
				// Nothing was stored for this user, and the peer must not give it a slot that
				// belongs to another.
				EXPECT_EQ(slot, -1);
				continue;
			}
			ASSERT_GE(slot, 0);
			EXPECT_EQ(peer->migrationGameDataUser[slot][0],
			          (uint8_t)peer->GetLobbyUser(i)->lobbyUserID.localUserHandle);
		}
		// The data has arrived, but it stays closed to the game until this lobby has really
		// migrated.
		EXPECT_FALSE(peer->GetMigrationGameData(msg, true)) << "not a migrated match yet";
	}

	// B's session leaves the match for the game lobby as it becomes host, as the session does
	trio.KillA(net);
	// The condition also does work: it runs after each frame and moves B's session out of the
	// match as soon as B starts to become host.
	ASSERT_TRUE(RunUntil(now, net, {&trio.b, &trio.c}, 60000, [&] {
		if (trio.B().migrationState == kuLobby::MIGRATE_BECOMING_HOST) {
			trio.b.state = SESSION_GAME_LOBBY;
		}
		return trio.Reconnected();
	}));
	kuLobby& host = trio.B();
	EXPECT_TRUE(host.migratedLobby);
	EXPECT_TRUE(host.IsMigratedStatsGame());
	ASSERT_TRUE(host.GetMigrationGameData(msg, true));
	EXPECT_TRUE(ReadsPattern(msg, kuLobby::MIGRATION_GAME_DATA_BYTES, 7));
	// Only these two are read back; the users of A did not come along.
	for (localUserHandle_t handle : {0x201u, 0x301u}) {
		ASSERT_TRUE(host.GetMigrationGameDataUser(Id(handle, 1), msg, true)) << handle;
		EXPECT_TRUE(ReadsPattern(msg, kuLobby::MIGRATION_GAME_DATA_USER_BYTES, (uint8_t)handle)) << handle;
	}
	net.filter = nullptr;
}

TEST_F(LobbyMigrationTest, MigrationDataMessagesAreReadWholeAndSkipUnknownUsers) {
	Machine machine(net, "10.0.0.2", &now);
	kuLobby& lobby = machine.Lobby(kuLobby::TYPE_GAME);
	for (localUserHandle_t handle : {0x10u, 0x20u}) {
		lobbyUser_t user;
		user.lobbyUserID = Id(handle, 1);
		// 0x10 becomes user 0 and 0x20 user 1, which the checks at the end of the loop rely on.
		lobby.AllocUser(user);
	}
	struct Entry {
		localUserHandle_t handle;
		uint8_t seed;
	};
	struct Row {
		const char* what;
		std::vector<Entry> entries;
		int count;     // the count written, -1: the number of entries
		int cutBytes;  // bytes taken off the end
		bool read;
		int slotOf0x20;  // expected migrationGameDataIndex of 0x20
		uint8_t seedOf0x20;
	};
	// In the first row the entry of 0x99 has to be read over in full, or 0x20 would start at the
	// wrong byte; it takes no slot, so 0x20 gets slot 0. In the fourth row one entry is complete
	// but the count says two: the message is refused as a whole, and 0x20 keeps -1.
	const std::vector<Row> rows = {
	    {"an unknown user is skipped", {{0x99, 1}, {0x20, 2}}, -1, 0, true, 0, 2},
	    {"known users take slots in turn", {{0x10, 3}, {0x20, 4}}, -1, 0, true, 1, 4},
	    {"no entries", {}, -1, 0, true, -1, 0},
	    {"a count beyond the entries", {{0x20, 5}}, 2, 0, false, -1, 0},
	    {"a cut entry", {{0x20, 6}}, -1, 10, false, -1, 0},
	    {"cut inside the game data", {}, -1, 20, false, -1, 0},
	};
	for (const Row& row : rows) {
		// A refused message must leave the flag false, which could not be told if an accepted row
		// before it had left it true.
		lobby.ResetAllMigrationState();
		byte buffer[1024];
		kuBitMsg out;
		out.InitWrite(buffer, sizeof(buffer));
		WritePattern(out, kuLobby::MIGRATION_GAME_DATA_BYTES, 9);
		out.WriteByte(row.count < 0 ? (int)row.entries.size() : row.count);
		for (const Entry& e : row.entries) {
			Id(e.handle, 1).WriteToMsg(out);
			WritePattern(out, kuLobby::MIGRATION_GAME_DATA_USER_BYTES, e.seed);
		}
		kuBitMsg in;
		// The end is cut by giving the reader a smaller size. Without entries, 20 bytes are the
		// count and the last 19 bytes of the game data.
		in.InitRead(buffer, out.GetSize() - row.cutBytes);
		EXPECT_EQ(lobby.HandleMigrationGameData(in), row.read) << row.what;
		EXPECT_EQ(lobby.hasMigrationGameData, row.read) << row.what << ": a refused message changes nothing";
		EXPECT_EQ(lobby.GetLobbyUser(1)->migrationGameDataIndex, row.slotOf0x20) << row.what;
		// A slot of -1 would index in front of the array.
		if (row.slotOf0x20 >= 0) {
			EXPECT_EQ(lobby.migrationGameDataUser[row.slotOf0x20][0], row.seedOf0x20) << row.what;
			EXPECT_EQ(lobby.migrationGameData[0], 9) << row.what;
		}
	}
}

TEST_F(LobbyMigrationTest, MigrationDataIsSentOnlyInGameWithDataAndRoomInTheQueue) {
	struct Row {
		const char* what;
		sessionState_t state;
		bool data;
		bool disabled;
		int queued;  // reliables already waiting for every peer
		bool sent;
	};
	// The last two rows mark the border: with 32 reliables waiting a message still goes out, with
	// 33 it does not.
	const std::vector<Row> rows = {
	    {"in game with data", SESSION_INGAME, true, false, 0, true},
	    {"not in game", SESSION_GAME_LOBBY, true, false, 0, false},
	    {"no data", SESSION_INGAME, false, false, 0, false},
	    {"disabled", SESSION_INGAME, true, true, 0, false},
	    {"a queue at half", SESSION_INGAME, true, false, 32, true},
	    {"a queue past half", SESSION_INGAME, true, false, 33, false},
	};
	for (const Row& row : rows) {
		Trio trio(net, &now, kuLobby::TYPE_GAME);
		ASSERT_TRUE(trio.Connect(now, net, SESSION_GAME_LOBBY)) << row.what;
		kuLobby& host = trio.A();
		trio.a.state = row.state;
		host.hasMigrationGameData = row.data;
		// Changed only after the lobby has formed, so the switch acts on the sending alone.
		cvarSystem->SetCVarBool("net_migration_disable", row.disabled);
		const uint8_t filler[2] = {};
		int before[2];
		for (int p = 0; p < 2; p++) {
			host.GetPeer(p).loaded = true;
			for (int i = 0; i < row.queued; i++) {
				host.QueueReliableMessage(p, kuLobby::RELIABLE_DUMMY, filler, sizeof(filler));
			}
			// Taken after the filler is queued, so the difference below is migration data only. No
			// frames run from here on, so nothing drains the queues.
			before[p] = host.GetPeer(p).packetProc->GetNumReliables();
		}
		host.SendMigrationGameData();
		int grown = 0;
		for (int p = 0; p < 2; p++) {
			grown += host.GetPeer(p).packetProc->GetNumReliables() - before[p];
		}
		// The sum over both peers is at most one, because a call serves a single peer.
		EXPECT_EQ(grown, row.sent ? 1 : 0) << row.what;
		// the next goes a second later, to the other peer
		if (row.sent && row.queued == 0) {
			EXPECT_EQ(host.GetPeer(0).packetProc->GetNumReliables() - before[0], 1) << row.what;
			// At 999 ms the second call must do nothing; one more millisecond completes the second
			// and brings the turn of peer 1.
			now += 999;
			host.SendMigrationGameData();
			EXPECT_EQ(host.GetPeer(1).packetProc->GetNumReliables(), before[1]) << row.what << ": not yet";
			now += 1;
			host.SendMigrationGameData();
			EXPECT_EQ(host.GetPeer(1).packetProc->GetNumReliables() - before[1], 1) << row.what;
		}
		cvarSystem->SetCVarBool("net_migration_disable", false);
		net.log.clear();
	}
}

TEST_F(LobbyMigrationTest, ReadingDataBackNeedsAMigratedStatisticsMatchAndAStoredSlot) {
	Machine machine(net, "10.0.0.2", &now);
	kuLobby& lobby = machine.Lobby(kuLobby::TYPE_GAME);
	machine.Host(kuLobby::TYPE_GAME, Parms(MATCH_NETWORKED | MATCH_STATS_A | MATCH_STATS_B));
	ASSERT_TRUE(lobby.IsHost());
	// A user of another machine for whom nothing is ever stored, so it has no slot.
	lobbyUser_t other;
	other.lobbyUserID = Id(0x50, 1);
	other.peerIndex = 3;
	lobby.AllocUser(other);
	kuBitMsg msg;
	ASSERT_TRUE(lobby.GetMigrationGameData(msg, false));
	WritePattern(msg, kuLobby::MIGRATION_GAME_DATA_BYTES, 1);
	EXPECT_FALSE(lobby.GetMigrationGameData(msg, true)) << "not migrated";
	// The conditions for reading are met one at a time, so each refusal has a single cause: first
	// no migration, then a migration outside a running match.
	lobby.migratedLobby = true;
	EXPECT_FALSE(lobby.GetMigrationGameData(msg, true)) << "the match was not in progress";
	lobby.migrationWasInGame = true;
	ASSERT_TRUE(lobby.GetMigrationGameData(msg, true));
	EXPECT_TRUE(ReadsPattern(msg, kuLobby::MIGRATION_GAME_DATA_BYTES, 1));
	const size_t warnings = core.warnings.size();
	// The match data is readable by now, so this fails for the missing slot alone, and it leaves
	// exactly one warning.
	EXPECT_FALSE(lobby.GetMigrationGameDataUser(Id(0x50, 1), msg, true)) << "its slot was never set";
	EXPECT_EQ(core.warnings.size(), warnings + 1);
	lobby.ResetAllMigrationState();
	EXPECT_FALSE(lobby.hasMigrationGameData);
	EXPECT_EQ(lobby.migrationGameData[0], 0) << "reset zeroes the data";
	EXPECT_FALSE(lobby.migratedLobby);
}

}  // namespace
