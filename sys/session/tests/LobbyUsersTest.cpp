// The lobby's users across two lobbies in memory: the pool and its names of
// users who left, user lists refused whole when a peer sends a bad count, a
// cut record or a taken ID, additions on the host forwarded to the other
// peers, bots, removals, per-user updates, headset states with their bounded
// count, free slots with the slot count clamped to the pool, and every reader
// under failing allocations.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kulib/BitMsg.h"
#include "kulib/Common.h"
#include "sys/session/Lobby.h"
#include "tests/support/TestCommon.h"

namespace {

// One queued message with its own copy of the bytes, since the sender's buffer may be gone by the
// time a test looks.
struct Sent {
	int peer;
	int type;
	std::vector<byte> bytes;
};

// Stands in for the network and the voice side: messages, talkers and headset changes are written
// down instead of acted on. A test can then check who was told what, and in which order.
class RecordingLobby : public kuLobby {
public:
	std::vector<Sent> sent;
	std::vector<std::string> talkers;
	std::vector<std::pair<uint32_t, bool>> headsets;

	void QueueReliableMessage(int peer, uint8_t type, const uint8_t* data, int size) override {
		// Messages to slots that are not established are dropped here, so the size of sent counts
		// peers that would really be reached.
		if (peer >= 0 && peer < NumPeers() && GetPeer(peer).GetConnectionState() == CONNECTION_ESTABLISHED) {
			sent.push_back({peer, type, std::vector<byte>(data, data + size)});
		}
	}

protected:
	// The sign tells joining from leaving, so one list shows both in order.
	void RegisterUser(lobbyUser_t* user) override { talkers.push_back(std::string("+") + user->gamertag); }
	void UnregisterUser(lobbyUser_t* user) override { talkers.push_back(std::string("-") + user->gamertag); }
	int SetTalkerHeadsetState(const lobbyUserID_t& id, bool headset) override {
		headsets.push_back({id.localUserHandle, headset});
		// The result is the index of the new record, which is not negative.
		return (int)headsets.size() - 1;
	}
};

lobbyAddress_t Address(int last) {
	lobbyAddress_t address;
	address.InitFromIPandPort(("10.0.0." + std::to_string(last)).c_str(), 27015);
	return address;
}

// Leaves the peer index at its default, which a host takes to mean one of its own users. Tests
// that need a remote user set the index afterwards.
lobbyUser_t User(localUserHandle_t handle, const char* name, int type = kuLobby::TYPE_GAME) {
	lobbyUser_t user;
	user.lobbyUserID = lobbyUserID_t(handle, (uint8_t)type);
	user.SetGamerTag(name);
	return user;
}

// The count byte normally matches the records. A count of 0 or more replaces it, so a list can
// promise more users than it holds.
std::vector<byte> UserList(const std::vector<lobbyUser_t>& users, int count = -1) {
	byte buffer[1192];
	kuBitMsg msg;
	msg.InitWrite(buffer, sizeof(buffer));
	msg.WriteByte(count >= 0 ? count : (int)users.size());
	for (const lobbyUser_t& user : users) {
		user.WriteToMsg(msg);
	}
	return std::vector<byte>(buffer, buffer + msg.GetSize());
}

// Reads the first length bytes; an empty message still has a buffer, as a received datagram does.
void Bind(kuBitMsg& msg, const std::vector<byte>& bytes, size_t length = ~(size_t)0) {
	// Static, because the message is read after this function has returned.
	static const byte none = 0;
	// The default length is the largest size_t, so the smaller of the two picks the whole message
	// unless a shorter length is asked for.
	msg.InitRead(bytes.empty() ? &none : bytes.data(), (int)(length < bytes.size() ? length : bytes.size()));
}

// fromPeer is the slot the list came from, or -1 when the host adds users of its own.
bool Add(kuLobby& lobby, const std::vector<byte>& bytes, int fromPeer, size_t length = ~(size_t)0) {
	kuBitMsg msg;
	Bind(msg, bytes, length);
	return lobby.AddUsersFromMsg(msg, fromPeer);
}

// A host with established peers at slots 0 .. n-1.
void MakeHost(kuLobby& lobby, kuLobby::lobbyType_t type, int numPeers) {
	lobby.Initialize(type);
	lobby.isHost = true;
	for (int p = 0; p < numPeers; p++) {
		// Peer p has the address 10.0.0.(10 + p), which tests use to recognise it. The identifiers
		// start at 8 and rise by 4, so their counters are 2, 3, 4 and none looks connectionless.
		const int slot = lobby.AddPeer(Address(10 + p), (uint16_t)(8 + p * 4));
		lobby.SetPeerConnectionState(slot, kuLobby::CONNECTION_ESTABLISHED);
	}
}

// A peer connected to its host at slot 0, known on the host as peerIndexOnHost.
void MakePeer(kuLobby& lobby, kuLobby::lobbyType_t type, int peerIndexOnHost) {
	// Two indices play different parts here: peerIndexForHost is the host's slot in this lobby,
	// while peerIndexOnHost is this machine's slot in the host's list. Users carrying the second
	// number are the local ones.
	lobby.Initialize(type);
	const int slot = lobby.AddPeer(Address(1), 8);
	lobby.SetPeerConnectionState(slot, kuLobby::CONNECTION_ESTABLISHED);
	lobby.peerIndexForHost = slot;
	lobby.peerIndexOnHost = peerIndexOnHost;
}

std::vector<std::string> Names(const kuLobby& lobby) {
	std::vector<std::string> names;
	for (int i = 0; i < lobby.GetNumLobbyUsers(); i++) {
		names.push_back(lobby.GetLobbyUser(i)->gamertag);
	}
	return names;
}

// Plays one recorded announcement into another lobby. The fatal assertions leave this helper only,
// not the test that called it.
void Deliver(kuLobby& to, const Sent& message, int fromPeer) {
	kuBitMsg msg;
	msg.InitRead(message.bytes.data(), (int)message.bytes.size());
	ASSERT_EQ(message.type, kuLobby::RELIABLE_USER_CONNECTED);
	ASSERT_TRUE(to.AddUsersFromMsg(msg, fromPeer));
}

// The pool is fixed at eight records that are handed out and taken back. Users who leave keep an
// entry with their name, found by handle, so a late message can still be printed with a name.
TEST(LobbyUsersTest, ThePoolHandsOutEightRecordsAndKeepsTheNamesOfUsersWhoLeft) {
	kuLobby lobby;
	lobby.Initialize(kuLobby::TYPE_GAME);
	std::vector<lobbyUser_t*> records;
	for (int i = 0; i < kuLobby::MAX_USERS; i++) {
		records.push_back(lobby.AllocUser(User(100 + i, ("u" + std::to_string(i)).c_str())));
	}
	EXPECT_EQ(lobby.GetNumLobbyUsers(), 8);
	// A ninth user is an error that throws, so callers have to check for room first.
	EXPECT_THROW(lobby.AllocUser(User(999, "ninth")), kuException);
	EXPECT_EQ(testCommon.errors.back(), "Out of session users");

	lobbyUser_t stranger;
	// A record from outside the pool must not enter the free list, or it would be handed out later
	// as a user.
	lobby.FreeUser(&stranger);  // not one of ours
	lobby.FreeUser(nullptr);
	EXPECT_EQ(lobby.GetNumLobbyUsers(), 8);

	lobby.FreeUser(records[2]);
	// The users behind the freed one move down and keep their order, so u3 with handle 103 is now
	// at index 2. An index held across a removal points at someone else.
	EXPECT_EQ(Names(lobby), (std::vector<std::string>{"u0", "u1", "u3", "u4", "u5", "u6", "u7"}));
	EXPECT_EQ(lobby.GetLobbyUserIndexByID(lobbyUserID_t(103, kuLobby::TYPE_GAME)), 2);
	EXPECT_STREQ(lobby.GetLobbyUserName(lobbyUserID_t(102, kuLobby::TYPE_GAME)), "u2");
	// An unknown ID gives a single space, not a null pointer.
	EXPECT_STREQ(lobby.GetLobbyUserName(lobbyUserID_t(555, kuLobby::TYPE_GAME)), " ");
	// the freed record is the next one handed out
	EXPECT_EQ(lobby.AllocUser(User(102, "again")), records[2]);
	lobby.FreeUser(records[2]);
	EXPECT_EQ(lobby.NumDisconnectedUsers(), 1);  // the same handle keeps one entry, renamed
	EXPECT_STREQ(lobby.GetLobbyUserName(lobbyUserID_t(102, kuLobby::TYPE_GAME)), "again");

	// placeholders stay until compacted, so other indices do not move during a match
	lobby.GetLobbyUser(0)->lobbyUserID = lobbyUserID_t();
	// An invalid ID marks the placeholder. The record still takes up index 0, so seven users are
	// listed while six are connected.
	EXPECT_TRUE(lobby.IsLobbyUserDisconnected(0));
	EXPECT_EQ(lobby.GetNumConnectedUsers(), 6);
	lobby.CompactDisconnectedUsers();
	EXPECT_EQ(Names(lobby), (std::vector<std::string>{"u1", "u3", "u4", "u5", "u6", "u7"}));
	lobby.Shutdown();
	EXPECT_EQ(lobby.GetNumLobbyUsers(), 0);
}

// Lookups answer bad input with a neutral value: -1 for an index, an invalid ID, or false. A user
// whose peer has gone also counts as invalid, although the record is still in the list.
TEST(LobbyUsersTest, LookupsFindNothingForInvalidIDsIndicesAndDeadPeers) {
	RecordingLobby host;
	MakeHost(host, kuLobby::TYPE_GAME, 2);
	lobbyUser_t remote = User(7, "remote");
	remote.peerIndex = 1;
	remote.level = 4;
	host.AllocUser(User(5, "local"));
	host.AllocUser(remote);
	host.GetLobbyUser(0)->level = 0;

	EXPECT_EQ(host.GetLobbyUserIndexByID(lobbyUserID_t(7, kuLobby::TYPE_PARTY)), -1);
	// The last argument compares the handle alone, so a party ID finds the same person in the game
	// lobby.
	EXPECT_EQ(host.GetLobbyUserIndexByID(lobbyUserID_t(7, kuLobby::TYPE_PARTY), true), 1);
	EXPECT_EQ(host.GetLobbyUserIndexByID(lobbyUserID_t()), -1);
	EXPECT_EQ(host.GetLobbyUserIdByOrdinal(9), lobbyUserID_t());
	EXPECT_EQ(host.GetLobbyUserIdByOrdinal(1), lobbyUserID_t(7, kuLobby::TYPE_GAME));
	EXPECT_TRUE(host.IsSessionUserIndexLocal(0));
	EXPECT_FALSE(host.IsSessionUserIndexLocal(1));
	EXPECT_EQ(host.PeerIndexForSessionUserIndex(1), 1);
	EXPECT_EQ(host.PeerIndexForSessionUserIndex(-1), -1);
	// (0 + 4) / 2 = 2: a level of 0 is counted like any other.
	EXPECT_FLOAT_EQ(host.GetAverageSessionLevel(), 2.0f);
	EXPECT_TRUE(host.ValidateConnectedUser(host.GetLobbyUser(1)));

	// Freeing the connection does not remove the user. The record stays at index 1, but its ID is
	// withheld and it no longer validates.
	host.SetPeerConnectionState(1, kuLobby::CONNECTION_FREE);
	EXPECT_EQ(host.GetLobbyUserIdByOrdinal(1), lobbyUserID_t());
	EXPECT_FALSE(host.ValidateConnectedUser(host.GetLobbyUser(1)));
	EXPECT_FALSE(host.ValidateConnectedUser(nullptr));

	kuLobby empty;
	// With no users the average is 1, which avoids a division by zero.
	EXPECT_FLOAT_EQ(empty.GetAverageSessionLevel(), 1.0f);
	EXPECT_TRUE(empty.IsLobbyUserDisconnected(0));
}

// A list is taken as a whole or not at all. Several rows begin with a good record, so a reader
// that added users as it went would leave "a" behind, register a talker or forward something
// before it met the bad part.
TEST(LobbyUsersTest, ABadUserListIsRefusedWholeAndChangesNothing) {
	const lobbyUser_t a = User(21, "a");
	const lobbyUser_t b = User(22, "b");
	const struct {
		const char* name;
		int numSlots;
		uint8_t flags;
		std::vector<byte> bytes;
		size_t length;
	} rows[] = {
	    {"count 0", 8, 0, UserList({}), ~(size_t)0},
	    {"one above the free slots", 3, 0, UserList({a, b}), ~(size_t)0},
	    {"more than the pool from a slot count of 255", 255, 0,
	     UserList({a, b, User(23, "c"), User(24, "d"), User(25, "e"), User(26, "f"), User(27, "g")}), ~(size_t)0},
	    {"the count promises a record that is missing", 8, 0, UserList({a}, 2), ~(size_t)0},
	    {"a record ends early", 8, 0, UserList({a, b}), UserList({a, b}).size() - 3},
	    {"an ID already in the lobby", 8, 0, UserList({a, User(1, "taken")}), ~(size_t)0},
	    {"the same ID twice", 8, 0, UserList({a, User(21, "twin")}), ~(size_t)0},
	    {"nothing at all", 8, 0, {}, ~(size_t)0},
	};
	// Two users are in the lobby before each list arrives. With 3 slots one is free, too few for
	// two users. A slot count of 255 is held to the pool of 8, which leaves 6 for a list of seven.
	for (const auto& row : rows) {
		RecordingLobby host;
		MakeHost(host, kuLobby::TYPE_GAME, 2);
		host.matchParms.numSlots = (uint8_t)row.numSlots;
		host.matchParms.matchFlags = row.flags;
		host.AllocUser(User(1, "host"));
		host.AllocUser(User(2, "second"));
		EXPECT_FALSE(Add(host, row.bytes, 0, row.length)) << row.name;
		EXPECT_EQ(Names(host), (std::vector<std::string>{"host", "second"})) << row.name;
		EXPECT_TRUE(host.sent.empty()) << row.name;
		EXPECT_TRUE(host.talkers.empty()) << row.name;
	}

	// exactly the free slots fit
	RecordingLobby host;
	MakeHost(host, kuLobby::TYPE_GAME, 1);
	// Three slots less the host's user leave two, the size of the list, so the limit itself is
	// still allowed.
	host.matchParms.numSlots = 3;
	host.AllocUser(User(1, "host"));
	EXPECT_TRUE(Add(host, UserList({a, b}), 0));
	EXPECT_EQ(Names(host), (std::vector<std::string>{"host", "a", "b"}));
}

// Follows one joining user from the sending peer to the host and on to a second peer, then a user
// the host adds itself. The two paths differ in which fields the host fills in.
TEST(LobbyUsersTest, TheHostTakesPeersUsersAndAnnouncesThemToTheOthers) {
	RecordingLobby host;
	MakeHost(host, kuLobby::TYPE_PARTY, 3);
	host.partyToken = 0xBEEF;
	host.AllocUser(User(1, "host", kuLobby::TYPE_PARTY));
	// a placeholder is taken before the list grows
	host.AllocUser(User(2, "gone", kuLobby::TYPE_PARTY))->lobbyUserID = lobbyUserID_t();

	// The address, peer index and party token are what the joiner claims about itself. The host
	// replaces all three with what it knows of slot 1 and its own token, and keeps harmless
	// choices such as the skin.
	lobbyUser_t joining = User(30, "joiner", kuLobby::TYPE_PARTY);
	joining.address = Address(99);
	joining.peerIndex = 5;
	joining.partyToken = 1;
	joining.selectedSkin = 3;
	ASSERT_TRUE(Add(host, UserList({joining}), 1));
	ASSERT_EQ(Names(host), (std::vector<std::string>{"host", "joiner"}));
	const lobbyUser_t* added = host.GetLobbyUser(1);
	EXPECT_TRUE(added->address.Compare(Address(11), true));
	EXPECT_EQ(added->peerIndex, 1);
	EXPECT_EQ(added->partyToken, 0xBEEFu);
	EXPECT_EQ(added->selectedSkin, 3);
	EXPECT_EQ(host.talkers, (std::vector<std::string>{"+joiner"}));
	// Three peers less the sender make two messages.
	ASSERT_EQ(host.sent.size(), 2u);  // to peers 0 and 2, never back to the sender
	EXPECT_EQ(host.sent[0].peer, 0);
	EXPECT_EQ(host.sent[1].peer, 2);

	// the other peer applies the announcement; the host's own users get the host's address
	RecordingLobby peer;
	MakePeer(peer, kuLobby::TYPE_PARTY, 0);
	// The peer is known on the host as 0, so a user with peer index 0 is its own.
	peer.AllocUser(User(40, "me", kuLobby::TYPE_PARTY))->peerIndex = 0;
	Deliver(peer, host.sent[0], 0);
	EXPECT_EQ(Names(peer), (std::vector<std::string>{"me", "joiner"}));
	// The index is the one the host assigned and counts the host's slots, not this lobby's. It
	// differs from the peer's own 0, so the user is remote.
	EXPECT_EQ(peer.GetLobbyUser(1)->peerIndex, 1);
	EXPECT_FALSE(peer.IsSessionUserIndexLocal(1));
	EXPECT_TRUE(peer.IsSessionUserIndexLocal(0));
	EXPECT_TRUE(peer.sent.empty());  // peers do not forward

	// Cleared so that the first message is the new announcement and not the joiner's.
	host.sent.clear();
	lobbyUser_t hostUser = User(50, "host2", kuLobby::TYPE_PARTY);
	ASSERT_TRUE(Add(host, UserList({hostUser}), -1));
	Deliver(peer, host.sent[0], 0);
	// The host's own user travels without a usable address. The receiver fills in the address of
	// the slot the list came from.
	EXPECT_TRUE(peer.GetLobbyUser(2)->address.Compare(Address(1), true));
	EXPECT_EQ(host.GetLobbyUser(2)->partyToken, 0u);  // the host's own additions keep what they carry
}

// A bot takes a user record like a person does, but is known as a bot on the host alone. The test
// fills the lobby with bots and also tries to remove users who are none.
TEST(LobbyUsersTest, BotsTakeFreeSlotsAndOnlyBotsAreRemovedAsBots) {
	RecordingLobby host;
	MakeHost(host, kuLobby::TYPE_GAME, 1);
	host.AllocUser(User(1, "host"));
	host.AllocUser(User(2, "gone"))->lobbyUserID = lobbyUserID_t();
	const lobbyUserID_t bot = host.AllocLobbyUserSlotForBot("Bot Number One");
	EXPECT_TRUE(bot.IsValid());
	// The placeholder at index 1 is reused before the list grows.
	EXPECT_EQ(host.GetLobbyUserIndexByID(bot), 1);
	EXPECT_TRUE(host.GetLobbyUserIsBot(bot));
	EXPECT_TRUE(host.talkers.empty());  // bots never talk
	ASSERT_EQ(host.sent.size(), 1u);

	// a bot reaches the peers as an ordinary user
	RecordingLobby peer;
	MakePeer(peer, kuLobby::TYPE_GAME, 0);
	Deliver(peer, host.sent[0], 0);
	// The bot flag is not part of the record on the wire, so the peer cannot tell a bot from a
	// person.
	EXPECT_FALSE(peer.GetLobbyUser(0)->isBot);

	testCommon.warnings.clear();
	// A real user and an unknown ID both leave the list alone and produce a warning each, which
	// are compared below in this order.
	host.RemoveBotFromLobbyUserList(lobbyUserID_t(1, kuLobby::TYPE_GAME));
	host.RemoveBotFromLobbyUserList(lobbyUserID_t(77, kuLobby::TYPE_GAME));
	EXPECT_EQ(testCommon.warnings, (std::vector<std::string>{"RemoveBotFromLobbyUserList: User Index Is Not A Bot!",
	                                                         "RemoveBotFromLobbyUserList: Invalid User Index!"}));
	host.RemoveBotFromLobbyUserList(bot);
	EXPECT_EQ(Names(host), (std::vector<std::string>{"host"}));

	// The host's user and seven bots fill the eight slots.
	for (int i = 0; i < 7; i++) {
		EXPECT_TRUE(host.AllocLobbyUserSlotForBot(("b" + std::to_string(i)).c_str()).IsValid());
	}
	testCommon.warnings.clear();
	// A full lobby refuses a bot with an invalid ID and a warning, where AllocUser on a full pool
	// would throw. Callers must check the ID.
	EXPECT_FALSE(host.AllocLobbyUserSlotForBot("late").IsValid());
	EXPECT_EQ(testCommon.warnings, (std::vector<std::string>{"NET: Out Of Session Users - Can't Add Bot late!"}));
}

// The host removes users and tells its peers; a peer can only ask and waits for the host's list.
// Removal therefore has one source, and the lists on the machines stay alike.
TEST(LobbyUsersTest, RemovalsAreAnnouncedByTheHostAndAskedForOnceByAPeer) {
	RecordingLobby host;
	MakeHost(host, kuLobby::TYPE_GAME, 2);
	host.AllocUser(User(1, "host"));
	lobbyUser_t remote = User(7, "remote");
	remote.peerIndex = 1;
	host.AllocUser(remote);

	kuList<lobbyUserID_t> ids;
	ids.Append(lobbyUserID_t(7, kuLobby::TYPE_GAME));
	ids.Append(lobbyUserID_t(404, kuLobby::TYPE_GAME));  // unknown, announced all the same
	host.RemoveSessionUsersByIDList(ids);
	EXPECT_EQ(Names(host), (std::vector<std::string>{"host"}));
	EXPECT_EQ(host.talkers, (std::vector<std::string>{"-remote"}));
	EXPECT_STREQ(host.GetLobbyUserName(lobbyUserID_t(7, kuLobby::TYPE_GAME)), "remote");
	// Two peers, one message each: the IDs travel together in one list.
	ASSERT_EQ(host.sent.size(), 2u);
	// A count of 2, then for each ID the handle in four bytes, low byte first, and the type. 404
	// is 0x194 and so appears as 0x94, 1, 0, 0.
	const std::vector<byte> list = {2, 7, 0, 0, 0, 1, 0x94, 1, 0, 0, 1};
	EXPECT_EQ(host.sent[0].type, kuLobby::RELIABLE_USER_DISCONNECTED);
	EXPECT_EQ(host.sent[0].bytes, list);

	// a peer applies the list; a cut list removes nothing
	RecordingLobby peer;
	MakePeer(peer, kuLobby::TYPE_GAME, 1);
	peer.AllocUser(User(7, "remote"))->peerIndex = 1;
	kuBitMsg cut;
	// One byte short loses the type of the second ID. The first ID is complete and matches a user
	// here, so the check that follows shows that the list is read to its end before anyone is
	// removed.
	cut.InitRead(list.data(), (int)list.size() - 1);
	EXPECT_FALSE(peer.ProcessUserDisconnectMsg(cut));
	EXPECT_EQ(peer.GetNumLobbyUsers(), 1);
	kuBitMsg whole;
	whole.InitRead(list.data(), (int)list.size());
	EXPECT_TRUE(peer.ProcessUserDisconnectMsg(whole));
	EXPECT_EQ(peer.GetNumLobbyUsers(), 0);

	peer.AllocUser(User(8, "mine"))->peerIndex = 1;
	// The second call finds the request already made and sends nothing, so repeated calls do not
	// flood the host.
	peer.RequestSessionUserDisconnect(0);
	peer.RequestSessionUserDisconnect(0);
	ASSERT_EQ(peer.sent.size(), 1u);
	EXPECT_EQ(peer.sent[0].type, kuLobby::RELIABLE_SESSION_USER_DISCONNECT_REQUEST);
	EXPECT_EQ(peer.GetNumLobbyUsers(), 1);  // until the host says so

	// the host drops the users of a peer whose connection went
	host.sent.clear();
	// Putting the user straight into the pool announces nothing, so the message counted below
	// comes from the removal.
	host.AllocUser(remote);
	// Dropping the connection comes first, since the cleanup picks its users by the state of their
	// peer. Slot 1 is then no longer established, which leaves peer 0 as the one that is told.
	host.SetPeerConnectionState(1, kuLobby::CONNECTION_FREE);
	host.RemoveUsersWithDisconnectedPeers();
	EXPECT_EQ(Names(host), (std::vector<std::string>{"host"}));
	ASSERT_EQ(host.sent.size(), 1u);
	EXPECT_EQ(host.sent[0].peer, 0);
}

// An update is an index byte and one packed byte: skin in four bits, team in two, then the switch
// and reload flags. 9 + 32 + 0 + 128 = 169 is the first row.
TEST(LobbyUsersTest, UserUpdatesChangeOnlyAnExistingSlotFromAWholeUpdate) {
	const struct {
		const char* name;
		std::vector<byte> bytes;
		bool applied;
	} rows[] = {
	    {"skin 9 team 2 switch off reload on", {1, 9 | (2 << 4) | (0 << 6) | (1 << 7)}, true},
	    {"index out of range", {5, 0xff}, false},
	    {"cut after the index", {1}, false},
	    {"empty", {}, false},
	};
	for (const auto& row : rows) {
		kuLobby lobby;
		lobby.AllocUser(User(1, "a"));
		lobby.AllocUser(User(2, "b"));
		kuBitMsg msg;
		Bind(msg, row.bytes);
		// The index must name an existing user, here 0 or 1, and the packed byte must be complete
		// before a field is written.
		EXPECT_EQ(lobby.HandleUpdateSessionUser(msg), row.applied) << row.name;
		const lobbyUser_t* b = lobby.GetLobbyUser(1);
		EXPECT_EQ(b->selectedSkin, row.applied ? 9 : 0) << row.name;
		EXPECT_EQ(b->team, row.applied ? 2 : 0) << row.name;
		// The default is on and the good row turns it off, so an applied update gives false.
		// Reload is on in both cases and cannot tell them apart.
		EXPECT_EQ(b->weaponAutoSwitch, !row.applied) << row.name;
		EXPECT_TRUE(b->weaponAutoReload) << row.name;
	}

	// a team set on the host reaches every peer and the host's own record, clamped to its bits
	RecordingLobby host;
	MakeHost(host, kuLobby::TYPE_GAME, 2);
	// 40 does not fit the four skin bits. Setting the team sends the whole packed byte, so the
	// skin is clamped to 15 on the way and the host's own record follows what the peers were sent.
	host.AllocUser(User(1, "host"))->selectedSkin = 40;
	host.SetLobbyUserTeam(lobbyUserID_t(1, kuLobby::TYPE_GAME), 9);
	EXPECT_EQ(host.GetLobbyUserTeam(lobbyUserID_t(1, kuLobby::TYPE_GAME)), 3);
	EXPECT_EQ(host.GetLobbyUserSkinIndex(lobbyUserID_t(1, kuLobby::TYPE_GAME)), 15);
	ASSERT_EQ(host.sent.size(), 2u);
	EXPECT_EQ(host.sent[1].type, kuLobby::RELIABLE_UPDATE_SESSION_USER);
	// Index 0, then 15 + 48 + 64 + 128 = 255.
	EXPECT_EQ(host.sent[1].bytes, (std::vector<byte>{0, 15 | (3 << 4) | (1 << 6) | (1 << 7)}));
}

// The count is given apart from the entries so that the two can disagree. An entry is a five-byte
// ID and a single bit, 41 bits in all, so entries after the first do not start on a byte.
std::vector<byte> Headsets(uint32_t count, const std::vector<std::pair<uint32_t, bool>>& entries) {
	byte buffer[1192];
	kuBitMsg msg;
	msg.InitWrite(buffer, sizeof(buffer));
	msg.WriteLong((int)count);
	for (const auto& entry : entries) {
		lobbyUserID_t(entry.first, kuLobby::TYPE_GAME).WriteToMsg(msg);
		msg.WriteBool(entry.second);
	}
	return std::vector<byte>(buffer, buffer + msg.GetSize());
}

// The count is checked against the pool and against the bits left before an entry is acted on.
// Nine entries are all present and still one too many; three promised entries need 123 bits where
// two were written. 0xFFFFFFFF reads as -1.
TEST(LobbyUsersTest, HeadsetCountsAreBoundedAndEachEntryReachesTheOtherPeers) {
	const struct {
		const char* name;
		std::vector<byte> bytes;
		bool accepted;
	} rows[] = {
	    {"nine entries", Headsets(9, std::vector<std::pair<uint32_t, bool>>(9, {3, true})), false},
	    {"a count the bits cannot hold", Headsets(3, {{3, true}, {4, false}}), false},
	    {"a count that is negative", Headsets(0xFFFFFFFFu, {{3, true}}), false},
	    {"a cut count", {1, 0}, false},
	    {"no entries", Headsets(0, {}), true},
	};
	for (const auto& row : rows) {
		RecordingLobby host;
		MakeHost(host, kuLobby::TYPE_GAME, 2);
		kuBitMsg msg;
		msg.InitRead(row.bytes.data(), (int)row.bytes.size());
		EXPECT_EQ(host.HandleHeadsetStateChange(0, msg), row.accepted) << row.name;
		// Holds for the accepted row too, since a report with no entries has nothing to record or
		// to forward.
		EXPECT_TRUE(host.headsets.empty()) << row.name;
		EXPECT_TRUE(host.sent.empty()) << row.name;
	}

	RecordingLobby host;
	MakeHost(host, kuLobby::TYPE_GAME, 3);
	const std::vector<byte> report = Headsets(2, {{3, true}, {4, false}});
	kuBitMsg msg;
	msg.InitRead(report.data(), (int)report.size());
	ASSERT_TRUE(host.HandleHeadsetStateChange(1, msg));
	EXPECT_EQ(host.headsets, (std::vector<std::pair<uint32_t, bool>>{{3, true}, {4, false}}));
	ASSERT_EQ(host.sent.size(), 4u);
	const std::vector<int> peers = {host.sent[0].peer, host.sent[1].peer, host.sent[2].peer, host.sent[3].peer};
	// The forwarding goes entry by entry, and for each entry to the peers other than the sender: 0
	// and 2 for handle 3, then 0 and 2 for handle 4.
	EXPECT_EQ(peers, (std::vector<int>{0, 2, 0, 2}));
	// A forwarded report has the same layout as the incoming one, with a count of 1.
	EXPECT_EQ(host.sent[0].bytes, Headsets(1, {{3, true}}));
	EXPECT_EQ(host.sent[3].bytes, Headsets(1, {{4, false}}));
}

// Free slots are the slot count, held to the pool of 8, less the users. Placeholders count as
// users unless joining in progress is allowed: with 4 slots, 2 users and 2 placeholders the result
// is 0 without the flag and 2 with it.
TEST(LobbyUsersTest, FreeSlotsClampTheSlotCountAndCountConnectedUsersWhenJoiningInProgress) {
	const struct {
		int numSlots;
		uint8_t flags;
		int users;
		int placeholders;
		int free;
	} rows[] = {
	    {8, 0, 0, 0, 8},   {255, 0, 8, 0, 0},  // a slot count above the pool is the pool
	    {255, 0, 3, 0, 5}, {2, 0, 3, 0, -1},   // more users than slots is full too
	    {4, 0, 2, 2, 0},   {4, MATCH_JOIN_IN_PROGRESS, 2, 2, 2},
	    {0, 0, 0, 0, 0},
	};
	for (const auto& row : rows) {
		kuLobby lobby;
		lobby.matchParms.numSlots = (uint8_t)row.numSlots;
		lobby.matchParms.matchFlags = row.flags;
		for (int i = 0; i < row.users + row.placeholders; i++) {
			lobbyUser_t* user = lobby.AllocUser(User(1 + i, "u"));
			// The records past row.users get an invalid ID, which turns them into placeholders.
			if (i >= row.users) {
				user->lobbyUserID = lobbyUserID_t();
			}
		}
		EXPECT_EQ(lobby.NumFreeSlots(), row.free) << row.numSlots << " " << row.users;
		// The result can be negative, 2 - 3 = -1, so a lobby is full at zero or below and not just
		// at zero.
		EXPECT_EQ(lobby.IsLobbyFull(), row.free <= 0) << row.numSlots << " " << row.users;
	}
}

// A signed-in user with a chosen handle, name and online capabilities. Capabilities of 0 stand for
// someone who cannot play online.
class TestLocalUser : public kuLocalUser {
public:
	TestLocalUser(localUserHandle_t handle, std::string name, int caps) : name(std::move(name)), caps(caps) {
		localUserHandle = handle;
	}
	int GetInputDevice() const override { return 0; }
	const char* GetGamerTag() const override { return name.c_str(); }
	int GetOnlineCaps() const override { return caps; }

	std::string name;
	int caps;
};

// Holds plain pointers to users owned by the test, which must outlive it. The index is not
// checked, so it has to lie below GetNumLocalUsers.
class TestSignIn : public kuSignInManagerBase {
public:
	std::vector<TestLocalUser*> users;
	int GetNumLocalUsers() const override { return (int)users.size(); }
	kuLocalUser* GetLocalUserByIndex(int index) override { return users[index]; }
	void RegisterLocalUser(int) override {}
};

// Lets a test choose the party lobby that a game lobby consults for party tokens; null means there
// is no party.
class GameLobbyWithParty : public RecordingLobby {
public:
	kuLobby* party = nullptr;

protected:
	kuLobby* GetPartyLobby() override { return party; }
};

// A game lobby fills its list from the signed-in users and looks up each one's token in the party
// lobby. The token is copied when the party's host picks a random match and no invite placeholder
// is set; otherwise it stays 0.
TEST(LobbyUsersTest, LocalUsersBecomeLobbyUsersWithTheirPartyTokens) {
	TestLocalUser first(0x51, std::string(80, 'n'), 5);
	TestLocalUser offline(0x52, "offline", 0);
	TestSignIn signIn;
	signIn.users = {&first, &offline};

	kuLobby party;
	MakeHost(party, kuLobby::TYPE_PARTY, 0);
	party.AllocUser(User(0x51, "first", kuLobby::TYPE_PARTY))->partyToken = 0x77;

	const struct {
		uint8_t partyFlags;
		uint32_t token;
	} rows[] = {
	    {MATCH_HOST_PICKS_RANDOM, 0x77},
	    {MATCH_HOST_PICKS_RANDOM | MATCH_PARTY_INVITE_PLACEHOLDER, 0},
	    {0, 0},
	};
	for (const auto& row : rows) {
		party.matchParms.matchFlags = row.partyFlags;
		GameLobbyWithParty game;
		game.Initialize(kuLobby::TYPE_GAME);
		game.party = &party;
		// A user left from before, who must be gone when the list is rebuilt.
		game.AllocUser(User(9, "stale"));
		// True keeps just the users with online capabilities, so the second local user is left
		// out.
		game.InitSessionUsersFromLocalUsers(signIn, true);
		ASSERT_EQ(game.GetNumLobbyUsers(), 1) << (int)row.partyFlags;
		const lobbyUser_t* user = game.GetLobbyUser(0);
		// The handle is shared with the party but the type is the game lobby's, so the party user
		// has to be matched by handle alone.
		EXPECT_EQ(user->lobbyUserID, lobbyUserID_t(0x51, kuLobby::TYPE_GAME));
		EXPECT_EQ(std::string(user->gamertag), std::string(64, 'n'));
		EXPECT_EQ(user->peerIndex, -1);
		EXPECT_EQ(user->partyToken, row.token) << (int)row.partyFlags;
	}

	kuLobby all;
	all.Initialize(kuLobby::TYPE_PARTY);
	all.InitSessionUsersFromLocalUsers(signIn, false);
	EXPECT_EQ(Names(all), (std::vector<std::string>{std::string(64, 'n'), "offline"}));
}

// The host adds its local user at once, while a peer sends a request and leaves its list unchanged
// until the host answers. Afterwards the host's user is brought in line with the console settings.
TEST(LobbyUsersTest, LocalUsersJoinThroughTheHostAndSpreadTheirSettingsOnce) {
	TestLocalUser joiner(0x61, "joiner", 5);
	TestSignIn signIn;
	signIn.users = {&joiner};

	RecordingLobby host;
	MakeHost(host, kuLobby::TYPE_GAME, 2);
	joiner.joiningLobby[kuLobby::TYPE_GAME] = true;
	host.RequestLocalUserJoin(&joiner);
	EXPECT_EQ(Names(host), (std::vector<std::string>{"joiner"}));
	EXPECT_FALSE(joiner.joiningLobby[kuLobby::TYPE_GAME]);
	EXPECT_EQ(host.sent.size(), 2u);  // announced to both peers

	RecordingLobby peer;
	MakePeer(peer, kuLobby::TYPE_GAME, 1);
	joiner.joiningLobby[kuLobby::TYPE_GAME] = true;
	peer.RequestLocalUserJoin(&joiner);
	EXPECT_EQ(peer.GetNumLobbyUsers(), 0);  // until the host adds it
	ASSERT_EQ(peer.sent.size(), 1u);
	EXPECT_EQ(peer.sent[0].type, kuLobby::RELIABLE_USER_CONNECT_REQUEST);
	// Still set, because the request is out and not yet answered. On the host the flag was cleared
	// as soon as the user was in.
	EXPECT_TRUE(joiner.joiningLobby[kuLobby::TYPE_GAME]);

	// a setting that differs from the console's goes out once, then only when it changes again
	host.sent.clear();
	// Flipping the value makes it differ from the console whatever the console holds, so the test
	// does not depend on the default.
	host.GetLobbyUser(0)->weaponAutoSwitch = !host.GetLobbyUser(0)->weaponAutoSwitch;
	const bool before = host.GetLobbyUser(0)->weaponAutoSwitch;
	host.UpdateLocalSessionUsers(signIn);
	EXPECT_EQ(host.sent.size(), 2u);
	// The update wrote the console's value back into the record. That is why the next call finds
	// no difference and sends nothing.
	EXPECT_NE(host.GetLobbyUser(0)->weaponAutoSwitch, before);
	host.sent.clear();
	host.UpdateLocalSessionUsers(signIn);
	EXPECT_TRUE(host.sent.empty());
}

// A refused request is answered to its sender alone, with the handle so the sender knows which of
// its users was turned away. The message type is the one passed in.
TEST(LobbyUsersTest, ARefusedJoinIsAnsweredWithTheUsersHandle) {
	RecordingLobby host;
	MakeHost(host, kuLobby::TYPE_GAME, 2);
	const std::vector<byte> request = UserList({User(0x01020304, "late")});
	kuBitMsg msg;
	Bind(msg, request);
	host.HandleUserConnectFailure(1, msg, 14);
	ASSERT_EQ(host.sent.size(), 1u);
	EXPECT_EQ(host.sent[0].peer, 1);
	EXPECT_EQ(host.sent[0].type, 14);
	// The handle 0x01020304 goes out low byte first.
	EXPECT_EQ(host.sent[0].bytes, (std::vector<byte>{4, 3, 2, 1}));
	EXPECT_EQ(host.GetNumLobbyUsers(), 0);

	host.sent.clear();
	// Five bytes hold the count and part of the address. The ID comes after the address, so it is
	// out of reach.
	Bind(msg, request, 5);  // cut: no handle to answer with
	host.HandleUserConnectFailure(1, msg, 14);
	EXPECT_TRUE(host.sent.empty());
}

// The lobby is built inside the body, so a run starts from fresh state and nothing left by a
// failed run carries over. The list is made outside, which keeps its own allocations out of the
// sweep.
TEST(LobbyUsersTest, ReadingUserListsSurvivesEveryFailedAllocation) {
	const std::vector<byte> list = UserList({User(21, "a"), User(22, "b")});
	const int runs = kuTestSweepAllocationFailures([&]() {
		RecordingLobby host;
		MakeHost(host, kuLobby::TYPE_GAME, 2);
		if (!Add(host, list, 0) || host.GetNumLobbyUsers() != 2) {
			return false;
		}
		// A count of 1, then handle 21 in four bytes and the game type.
		const std::vector<byte> gone = {1, 21, 0, 0, 0, 1};
		kuBitMsg msg;
		msg.InitRead(gone.data(), (int)gone.size());
		return host.ProcessUserDisconnectMsg(msg) && host.GetNumLobbyUsers() == 1;
	});
	// A single run would mean that no failure had been tried.
	EXPECT_GT(runs, 1);
}

// A session that keeps voice bookkeeping and nothing else.
class VoiceSession : public kuSessionCallbacks {
public:
	// The lobby reaches the voice manager through this callback, so talkers are really registered
	// here instead of being written down by a recording lobby.
	kuVoiceChatMgr* GetVoiceChat() override { return &voice; }
	kuVoiceChatMgrPosix voice;
};

// Takes one lobby through adding, updating, a headset change, a removal and shutdown, with a real
// talker list behind it. The body reports false as soon as a step has not had its full effect.
TEST(LobbyUsersTest, EveryUserReaderWithTalkersSurvivesEveryFailedAllocation) {
	const std::vector<byte> list = UserList({User(21, "a"), User(22, "b")});
	byte buffer[64];
	kuBitMsg update;
	update.InitWrite(buffer, sizeof(buffer));
	update.WriteByte(1);
	update.WriteBits(7, 4);
	update.WriteBits(2, 2);
	update.WriteBool(false);
	update.WriteBool(true);
	// Copied now, because the same buffer is written again for the headset message.
	const std::vector<byte> updateBytes(buffer, buffer + update.GetSize());
	kuBitMsg headsets;
	headsets.InitWrite(buffer, sizeof(buffer));
	headsets.WriteLong(1);
	// User 22 is the second in the list, which makes it talker 1 further down.
	lobbyUserID_t(22, kuLobby::TYPE_GAME).WriteToMsg(headsets);
	headsets.WriteBool(false);
	const std::vector<byte> headsetBytes(buffer, buffer + headsets.GetSize());
	const std::vector<byte> gone = {1, 21, 0, 0, 0, 1};

	const int runs = kuTestSweepAllocationFailures([&]() {
		// Declared before the lobby and so destroyed after it. The lobby keeps using the session's
		// voice manager while it unregisters users.
		VoiceSession session;
		kuLobby host;
		host.Initialize(kuLobby::TYPE_GAME, &session);
		host.isHost = true;
		const int slot = host.AddPeer(Address(10), 8);
		// Established first, since the list below is read as coming from this peer.
		host.SetPeerConnectionState(slot, kuLobby::CONNECTION_ESTABLISHED);
		session.voice.SetActiveLobby(kuLobby::TYPE_GAME);
		kuBitMsg msg;
		if (!Add(host, list, 0) || session.voice.NumTalkers() != 2) {
			return false;
		}
		Bind(msg, updateBytes);
		if (!host.HandleUpdateSessionUser(msg) || host.GetLobbyUser(1)->selectedSkin != 7) {
			return false;
		}
		Bind(msg, headsetBytes);
		if (!host.HandleHeadsetStateChange(0, msg) || session.voice.GetTalker(1).hasHeadset) {
			return false;
		}
		Bind(msg, gone);
		// Removing user 21 must take its talker along and leave the one of user 22.
		const bool removed = host.ProcessUserDisconnectMsg(msg) && session.voice.NumTalkers() == 1;
		// Shutdown has to unregister the remaining user as well, or the voice manager would keep a
		// talker without a lobby user.
		host.Shutdown(false, true);
		return removed && session.voice.NumTalkers() == 0;
	});
	EXPECT_GT(runs, 1);
}

}  // namespace
