// The voice bookkeeping: talkers and the machines they share, registration
// with the platform following the active lobby and the disable reasons,
// recipients once per machine, the identity in front of voice data, mutes,
// voice states and headsets; and the lobbies of two machines registering
// their users as talkers and carrying headset states between them.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sys/session/VoiceChatMgr.h"
#include "sys/session/tests/LobbyNet.h"

namespace {

using namespace lobbynet;

// A platform that records what it is told and produces the bytes a test gives it.
class RecordingVoice : public kuVoiceChatMgr {
public:
	// Log of platform calls in the order they came: "+tag" for register, "-tag" for unregister,
	// "play tag" for played voice. Tests compare the whole vector, so an extra call or a swapped
	// order fails them.
	std::vector<std::string> calls;
	// Reading does not consume it: it is produced again on each call until a test changes it.
	std::vector<uint8_t> capture;  // what the next GetLocalChatDataInternal produces
	std::vector<uint8_t> played;
	// The answer RegisterTalkerInternal gives. With false the attempt is still logged, so a
	// refusal can be told apart from no attempt.
	bool acceptTalkers = true;
	int now = 1000;

	RecordingVoice() {
		// The lambda holds this object's address, so a copy would go on reading the first object's
		// time.
		clock = [this] { return now; };
	}
	bool GetLocalChatDataInternal(int, uint8_t* data, int& size) override {
		// size is the room in the buffer on entry and the bytes written on return. A capture that
		// does not fit is refused whole, never cut, and size is then left as it was.
		if (capture.empty() || (int)capture.size() > size) {
			return false;
		}
		memcpy(data, capture.data(), capture.size());
		size = (int)capture.size();
		return true;
	}
	void SubmitIncomingChatDataInternal(int talker, const uint8_t* data, int size) override {
		// Replaces what was played before, so after a packet that holds an identity and no voice
		// this is empty.
		played.assign(data, data + size);
		calls.push_back("play " + std::string(talkers[talker].user->gamertag));
	}
	// The talker index is ignored: one capture makes every talker that is asked about appear to
	// have data.
	bool TalkerHasData(int) override { return !capture.empty(); }
	bool RegisterTalkerInternal(int talker) override {
		calls.push_back("+" + std::string(talkers[talker].user->gamertag));
		return acceptTalkers;
	}
	void UnregisterTalkerInternal(int talker) override {
		calls.push_back("-" + std::string(talkers[talker].user->gamertag));
	}
};

// Users made without an ip get the same address and so count as one machine within a lobby. The
// type goes into the user ID, so equal handles with different types are different users.
lobbyUser_t User(uint32_t handle, const char* name, int type, const char* ip = "10.0.0.1") {
	lobbyUser_t user;
	user.lobbyUserID = lobbyUserID_t(handle, (uint8_t)type);
	user.SetGamerTag(name);
	user.address = Address(ip);
	return user;
}

TEST(VoiceChatMgrTest, TalkersOnOneMachineShareItAndFullListsTakeNoMore) {
	RecordingVoice voice;
	lobbyUser_t a = User(1, "a", 0, "10.0.0.2");
	lobbyUser_t b = User(2, "b", 0, "10.0.0.2");
	lobbyUser_t c = User(3, "c", 1, "10.0.0.2");  // same machine, other lobby: a machine of its own
	voice.RegisterTalker(&a, 0, false);
	voice.RegisterTalker(&b, 0, false);
	voice.RegisterTalker(&c, 1, false);
	ASSERT_EQ(voice.NumTalkers(), 3);
	ASSERT_EQ(voice.NumMachines(), 2);
	// The machine's count is its number of talkers: a and b hold entry 0, while c, in lobby 1,
	// holds entry 1.
	EXPECT_EQ(voice.GetMachine(0).refCount, 2);
	EXPECT_EQ(voice.GetTalker(1).machineIndex, 0);
	EXPECT_EQ(voice.GetTalker(2).machineIndex, 1);
	const kuVoiceChatMgr::talker_t& fresh = voice.GetTalker(0);
	EXPECT_EQ(fresh.groupIndex, 0);
	EXPECT_TRUE(fresh.hasHeadset);
	EXPECT_FALSE(fresh.isMuted);
	EXPECT_FALSE(fresh.registered) << "no lobby is active yet";

	// Emptied so that the search below can find only what the second registration prints.
	testCommon.Clear();
	voice.RegisterTalker(&a, 0, false);
	EXPECT_NE(testCommon.prints.find("RegisterTalker: Talker already registered.\n"), std::string::npos);
	// A duplicate must not take a second reference, or unregistering a once would leave the
	// machine held for good.
	EXPECT_EQ(voice.GetMachine(0).refCount, 2);

	voice.UnregisterTalker(&a, 0, false);
	EXPECT_EQ(voice.GetMachine(0).refCount, 1);
	// With a gone, b moves from index 1 to 0. A talker index is therefore valid only until the
	// next removal; look it up again afterwards.
	EXPECT_EQ(voice.FindTalkerIndex(&b, 0), 0) << "the rest keep their order";
	voice.UnregisterTalker(&b, 0, false);
	EXPECT_EQ(voice.GetMachine(0).refCount, 0);
	// b is already gone, so this must not lower the count again, from 0 to -1.
	voice.UnregisterTalker(&b, 0, false);
	EXPECT_NE(testCommon.prints.find("UnregisterTalker: Talker not found.\n"), std::string::npos);
	EXPECT_EQ(voice.GetMachine(0).refCount, 0) << "a free entry stays free";

	// a freed entry is reused; then the list grows to 16 and no further
	EXPECT_EQ(voice.AddMachine(Address("10.0.0.9"), 0), 0);
	// Starts at 2 because entry 0 has just been reused and c still holds entry 1; the loop fills
	// the entries that remain.
	for (int i = 2; i < kuVoiceChatMgr::MAX_MACHINES; i++) {
		EXPECT_EQ(voice.AddMachine(Address(("10.0.1." + std::to_string(i)).c_str()), 0), i);
	}
	EXPECT_EQ(voice.AddMachine(Address("10.0.2.1"), 0), -1);
	EXPECT_EQ(voice.FindMachine(Address("10.0.0.9"), 0), 0);
	// An entry is found by address and lobby type together, so the same address in lobby 1 is
	// unknown.
	EXPECT_EQ(voice.FindMachine(Address("10.0.0.9"), 1), -1);

	// sixteen talkers, then the seventeenth is refused without holding a machine
	RecordingVoice many;
	// Filled completely before any address is taken: push_back may move the elements, which would
	// leave earlier pointers dangling.
	std::vector<lobbyUser_t> users;
	for (int i = 0; i < 17; i++) {
		users.push_back(User(100 + i, "u", 0, ("10.0.3." + std::to_string(i)).c_str()));
	}
	for (lobbyUser_t& user : users) {
		many.RegisterTalker(&user, 0, false);
	}
	EXPECT_EQ(many.NumTalkers(), kuVoiceChatMgr::MAX_TALKERS);
	EXPECT_EQ(many.NumMachines(), kuVoiceChatMgr::MAX_TALKERS);
	EXPECT_EQ(many.FindTalkerIndex(&users[16], 0), -1);
}

TEST(VoiceChatMgrTest, ThePlatformHoldsExactlyTheActiveLobbysTalkersWhileVoiceIsAllowed) {
	RecordingVoice voice;
	lobbyUser_t p1 = User(1, "p1", 0);
	lobbyUser_t p2 = User(2, "p2", 0, "10.0.0.2");
	lobbyUser_t g1 = User(1, "g1", 1);
	voice.RegisterTalker(&p1, 0, true);
	voice.RegisterTalker(&p2, 0, false);
	voice.RegisterTalker(&g1, 1, true);
	// Registering a talker with the bookkeeping does not reach the platform while no lobby is
	// active.
	EXPECT_TRUE(voice.calls.empty());

	// The rows are steps of one story on one object, not separate cases: each starts from the
	// state the row before left. "given back", for instance, logs "+g1" only because the game
	// lobby became active two steps before it. Reordering or removing a row changes what later
	// rows should expect.
	const struct {
		const char* what;
		std::function<void()> change;
		std::vector<std::string> calls;
	} rows[] = {
	    {"the party becomes active", [&] { voice.SetActiveLobby(0); }, {"+p1", "+p2"}},
	    {"the same lobby again", [&] { voice.SetActiveLobby(0); }, {}},
	    {"party to game: the party leaves first", [&] { voice.SetActiveLobby(1); }, {"-p1", "-p2", "+g1"}},
	    {"privileges withdrawn", [&] { voice.SetDisableVoiceReason(kuVoiceChatMgr::REASON_PRIVILEGES); }, {"-g1"}},
	    {"withdrawn twice", [&] { voice.SetDisableVoiceReason(kuVoiceChatMgr::REASON_PRIVILEGES); }, {}},
	    {"given back", [&] { voice.ClearDisableVoiceReason(kuVoiceChatMgr::REASON_PRIVILEGES); }, {"+g1"}},
	    {"a group change keeps the talker", [&] { voice.SetTalkerGroup(&g1, 1, 2); }, {}},
	    {"a talker that leaves is unregistered", [&] { voice.UnregisterTalker(&g1, 1, true); }, {"-g1"}},
	    {"no lobby", [&] { voice.SetActiveLobby(-1); }, {}},
	};
	for (const auto& row : rows) {
		voice.calls.clear();
		row.change();
		EXPECT_EQ(voice.calls, row.calls) << row.what;
	}
	EXPECT_FALSE(voice.IsRestrictedByPrivleges());
	voice.SetDisableVoiceReason(kuVoiceChatMgr::REASON_PRIVILEGES);
	EXPECT_TRUE(voice.IsRestrictedByPrivleges());

	// a talker the platform refused is registered but never unregistered from it
	RecordingVoice refusing;
	refusing.acceptTalkers = false;
	refusing.RegisterTalker(&p1, 0, true);
	refusing.SetActiveLobby(0);
	EXPECT_TRUE(refusing.GetTalker(0).registered);
	EXPECT_FALSE(refusing.GetTalker(0).registeredSuccess);
	// Drops the "+p1" logged by the refused attempt, so that an empty log below means no "-p1" was
	// sent.
	refusing.calls.clear();
	refusing.SetActiveLobby(1);
	EXPECT_TRUE(refusing.calls.empty());
	EXPECT_FALSE(refusing.GetTalker(0).registered);
}

TEST(VoiceChatMgrTest, VoiceGoesOnceToEachMachineOfTheGroupFramedWithTheTalker) {
	RecordingVoice voice;
	// Four different bytes in the handle make the byte order on the wire visible: it must come out
	// as 1, 2, 3, 4, lowest first.
	lobbyUser_t me = User(0x04030201, "me", 0);
	lobbyUser_t r1 = User(11, "r1", 0, "10.0.0.2");
	lobbyUser_t r2 = User(12, "r2", 0, "10.0.0.2");
	lobbyUser_t r3 = User(13, "r3", 0, "10.0.0.3");
	lobbyUser_t r4 = User(14, "r4", 0, "10.0.0.4");
	// The order fixes the indices used below: me is 0, r1 to r4 are 1 to 4. Only me is local.
	for (lobbyUser_t* user : {&me, &r1, &r2, &r3, &r4}) {
		voice.RegisterTalker(user, 0, user == &me);
	}
	voice.SetTalkerGroup(&r4, 0, 1);  // another chat group
	voice.SetActiveLobby(0);

	kuVoiceChatMgr::addressList_t to;
	voice.GetRecipientsForTalker(0, to);
	ASSERT_EQ(to.Num(), 2) << "three remote talkers on two machines";
	EXPECT_TRUE(to[0].Compare(Address("10.0.0.2")));
	EXPECT_TRUE(to[1].Compare(Address("10.0.0.3")));
	// r3 stays muted for the rest of the test; the incoming table and the voice states below
	// depend on it.
	voice.ToggleMuteLocal(&me, &r3);
	// The same list is passed again and ends with one entry, so the call replaces the old contents
	// and does not add to them.
	voice.GetRecipientsForTalker(0, to);
	EXPECT_EQ(to.Num(), 1) << "a muted talker's machine hears nothing";
	voice.GetRecipientsForTalker(1, to);
	EXPECT_EQ(to.Num(), 0) << "only local talkers send";
	EXPECT_TRUE(voice.CanSendVoiceTo(0, 1));
	EXPECT_FALSE(voice.CanSendVoiceTo(0, 3));
	// Talker 1 is remote, and a remote talker cannot be the sender even though the two share a
	// group.
	EXPECT_FALSE(voice.CanSendVoiceTo(1, 0));

	// out: the talker's handle and lobby type, then the platform's bytes
	kuVoiceChatMgr::talkerList_t active;
	voice.GetActiveLocalTalkers(active);
	EXPECT_EQ(active.Num(), 0);
	voice.capture = {0xAA, 0xBB};
	voice.GetActiveLocalTalkers(active);
	ASSERT_EQ(active.Num(), 1);
	EXPECT_EQ(active[0], 0);
	uint8_t data[64];
	int size = sizeof(data);
	ASSERT_TRUE(voice.GetLocalChatData(0, data, size));
	// Five bytes of identity come first, the handle in four and the lobby type 0 in one, then the
	// two captured bytes: seven in all.
	EXPECT_EQ(std::vector<uint8_t>(data, data + size), (std::vector<uint8_t>{1, 2, 3, 4, 0, 0xAA, 0xBB}));
	EXPECT_EQ(voice.GetVoiceState(&me), kuVoiceChatMgr::VOICECHAT_STATE_TALKING);
	// The identity takes five bytes, so four is one too few. The failure also sets size to 0,
	// leaving nothing to send.
	size = 4;  // no room for the identity
	EXPECT_FALSE(voice.GetLocalChatData(0, data, size));
	EXPECT_EQ(size, 0);
	testCommon.Clear();
	// Must be set again, as the failed call above left it at 0.
	size = sizeof(data);
	EXPECT_FALSE(voice.GetLocalChatData(1, data, size));
	EXPECT_NE(testCommon.prints.find("GetLocalChatData: Talker not local.\n"), std::string::npos);

	// in: routed by the identity within the active lobby, believed only from the talker's own machine
	const struct {
		const char* what;
		const char* from;
		std::vector<uint8_t> bytes;
		const char* played;
		int droppedShort, droppedForeign;
	} rows[] = {
	    {"r1's voice", "10.0.0.2", {11, 0, 0, 0, 0, 7, 8}, "play r1", 0, 0},
	    {"r1's identity and nothing more", "10.0.0.2", {11, 0, 0, 0, 0}, "play r1", 0, 0},
	    {"muted r3 is dropped", "10.0.0.3", {13, 0, 0, 0, 0, 7}, nullptr, 0, 0},
	    {"r1 of another lobby is nobody here", "10.0.0.2", {11, 0, 0, 0, 1, 7}, nullptr, 0, 1},
	    {"too short for an identity", "10.0.0.2", {11, 0, 0, 0}, nullptr, 1, 0},
	    {"nothing at all", "10.0.0.2", {}, nullptr, 1, 0},
	    {"r1 named from r3's machine", "10.0.0.3", {11, 0, 0, 0, 0, 9}, nullptr, 0, 1},
	    {"r1 named from a stranger", "10.9.9.9", {11, 0, 0, 0, 0, 9}, nullptr, 0, 1},
	    {"our own talker named from outside", "10.0.0.2", {1, 2, 3, 4, 0, 9}, nullptr, 0, 1},
	    {"r1's voice again", "10.0.0.2", {11, 0, 0, 0, 0, 7, 8}, "play r1", 0, 0},
	};
	for (const auto& row : rows) {
		voice.calls.clear();
		// The counters run on through the whole table, so each row checks the difference it made.
		const int shortBefore = voice.NumDroppedShortChatData();
		const int foreignBefore = voice.NumDroppedForeignChatData();
		voice.SubmitIncomingChatData(Address(row.from), row.bytes.data(), (int)row.bytes.size());
		EXPECT_EQ(voice.calls,
		          row.played != nullptr ? std::vector<std::string>{row.played} : std::vector<std::string>{})
		    << row.what;
		EXPECT_EQ(voice.NumDroppedShortChatData() - shortBefore, row.droppedShort) << row.what;
		EXPECT_EQ(voice.NumDroppedForeignChatData() - foreignBefore, row.droppedForeign) << row.what;
	}
	// Missing data counts as short whatever size is claimed. With the two short rows of the table
	// that makes 3, and the last bytes played are still those of the final row.
	voice.SubmitIncomingChatData(Address("10.0.0.2"), nullptr, 7);
	EXPECT_EQ(voice.NumDroppedShortChatData(), 3);
	EXPECT_EQ(voice.played, (std::vector<uint8_t>{7, 8}));

	// The advances add up. r1 was last heard at 1000, so at 1200 it still counts as talking and at
	// 1201 it no longer does. r3's mute shows as its state, and r2 has never been heard although
	// it shares r1's machine.
	const struct {
		const lobbyUser_t* user;
		int advance;
		kuVoiceChatMgr::voiceState_t state;
	} states[] = {
	    {&r1, 0, kuVoiceChatMgr::VOICECHAT_STATE_TALKING},     {&r1, 200, kuVoiceChatMgr::VOICECHAT_STATE_TALKING},
	    {&r1, 1, kuVoiceChatMgr::VOICECHAT_STATE_NOT_TALKING}, {&r1, 0, kuVoiceChatMgr::VOICECHAT_STATE_NOT_TALKING},
	    {&r3, 0, kuVoiceChatMgr::VOICECHAT_STATE_MUTED_LOCAL}, {&r2, 0, kuVoiceChatMgr::VOICECHAT_STATE_NOT_TALKING},
	};
	for (const auto& row : states) {
		voice.now += row.advance;
		EXPECT_EQ(voice.GetVoiceState(row.user), row.state) << row.user->gamertag << " at " << voice.now;
	}
	const int r2Talker = voice.FindTalkerByUserId(r2.lobbyUserID, 0);
	voice.SetHeadsetState(r2Talker, false);
	// -1 is what a failed talker lookup returns; it must be ignored and leave r2's state alone.
	voice.SetHeadsetState(-1, true);
	EXPECT_EQ(voice.GetVoiceState(&r2), kuVoiceChatMgr::VOICECHAT_STATE_NO_MIC);
	// r2 is remote: its headset went from present to absent, yet this does not report a change.
	EXPECT_FALSE(voice.HasHeadsetStateChanged(r2Talker));
	voice.SetActiveLobby(1);
	EXPECT_EQ(voice.GetVoiceState(&r1), kuVoiceChatMgr::VOICECHAT_STATE_NO_MIC) << "not a talker of the game lobby";

	// Shutdown empties the machine list but keeps all five talkers, so it does not replace
	// unregistering them.
	voice.Shutdown();
	EXPECT_EQ(voice.NumMachines(), 0);
	EXPECT_EQ(voice.NumTalkers(), 5) << "talkers are the lobbies' to remove";
}

TEST(VoiceChatMgrTest, ThisPlatformNeverHasVoiceData) {
	kuVoiceChatMgrPosix voice;
	lobbyUser_t me = User(1, "me", 0);
	voice.Init(nullptr);
	voice.RegisterTalker(&me, 0, true);
	voice.SetActiveLobby(0);
	// The platform accepts the talker, so the missing voice below comes from there being no data,
	// not from a refused registration.
	EXPECT_TRUE(voice.GetTalker(0).registeredSuccess);
	kuVoiceChatMgr::talkerList_t active;
	voice.GetActiveLocalTalkers(active);
	EXPECT_EQ(active.Num(), 0);
	uint8_t data[64];
	int size = sizeof(data);
	EXPECT_FALSE(voice.GetLocalChatData(0, data, size));
	EXPECT_EQ(size, 0);
	EXPECT_EQ(voice.GetVoiceState(&me), kuVoiceChatMgr::VOICECHAT_STATE_NOT_TALKING);
}

// A machine whose session keeps voice bookkeeping.
class VoiceMachine : public Machine {
public:
	VoiceMachine(Network& net, const char* ip, int* clock) : Machine(net, ip, clock) {}
	kuVoiceChatMgr* GetVoiceChat() override { return &voice; }
	RecordingVoice voice;
};

// Names follow talker index order, so comparing the result also checks which index each user has.
std::vector<std::string> Talkers(const kuVoiceChatMgr& voice) {
	std::vector<std::string> names;
	for (int i = 0; i < voice.NumTalkers(); i++) {
		names.push_back(std::string(voice.GetTalker(i).isLocal ? "local " : "remote ") +
		                voice.GetTalker(i).user->gamertag);
	}
	return names;
}

TEST(VoiceChatMgrTest, LobbyUsersAreTalkersOnBothMachinesAndHeadsetsReachTheOthers) {
	// The network and all machines take its address, so they share one time; it is declared first
	// and outlives them.
	int now = 1000;
	Network net(&now);
	VoiceMachine host(net, "10.0.0.1", &now);
	VoiceMachine joiner(net, "10.0.0.2", &now);
	host.signIn.Add(0x101, "hostuser");
	joiner.signIn.Add(0x201, "joinerA");
	kuMatchParameters parms;
	parms.matchFlags = MATCH_NETWORKED;
	host.Host(kuLobby::TYPE_PARTY, parms);
	// Checked before any network step has run: hosting itself registers the local user.
	EXPECT_EQ(Talkers(host.voice), std::vector<std::string>{"local hostuser"}) << "the host's own users on hosting";
	joiner.Join(kuLobby::TYPE_PARTY, host.address);
	kuLobby& h = host.Lobby(kuLobby::TYPE_PARTY);
	kuLobby& j = joiner.Lobby(kuLobby::TYPE_PARTY);
	ASSERT_TRUE(RunUntil(now, net, {&host, &joiner}, 3000, [&] { return j.IsPeer(); }));
	EXPECT_EQ(Talkers(host.voice), (std::vector<std::string>{"local hostuser", "remote joinerA"}));
	EXPECT_EQ(Talkers(joiner.voice), (std::vector<std::string>{"remote hostuser", "local joinerA"}));
	// Only the host's address takes an entry; the joiner's own local user needs none.
	ASSERT_EQ(joiner.voice.NumMachines(), 1);
	EXPECT_TRUE(joiner.voice.GetMachine(0).address.Compare(host.address));

	// a bot is no talker
	h.AllocLobbyUserSlotForBot("bot");
	RunUntil(now, net, {&host, &joiner}, 1500, nullptr);
	// The joiner sees the bot as a third lobby user, which shows that the bot did arrive and was
	// only left out of the talkers.
	EXPECT_EQ(j.GetNumLobbyUsers(), 3);
	EXPECT_EQ(host.voice.NumTalkers(), 2);

	// the joiner reports its user without a headset: the host's talker follows
	byte buffer[64];
	kuBitMsg msg;
	msg.InitWrite(buffer, sizeof(buffer));
	msg.WriteLong(1);
	lobbyUserID_t(0x201, kuLobby::TYPE_PARTY).WriteToMsg(msg);
	msg.WriteBool(false);
	kuBitMsg in;
	// Limited to the bytes written, so the reader cannot run on into the unused rest of the
	// buffer.
	in.InitRead(buffer, msg.GetSize());
	ASSERT_TRUE(h.HandleHeadsetStateChange(0, in));
	// Index 1 is joinerA, as the host's talker list above shows.
	EXPECT_FALSE(host.voice.GetTalker(1).hasHeadset);

	// a third machine joining hears the host's headset states
	VoiceMachine late(net, "10.0.0.3", &now);
	late.signIn.Add(0x301, "lateC");
	late.Join(kuLobby::TYPE_PARTY, host.address);
	kuLobby& l = late.Lobby(kuLobby::TYPE_PARTY);
	ASSERT_TRUE(RunUntil(now, net, {&host, &joiner, &late}, 3000, [&] { return l.IsPeer(); }));
	RunUntil(now, net, {&host, &joiner, &late}, 1500, nullptr);
	const int a = late.voice.FindTalkerByUserId(lobbyUserID_t(0x201, kuLobby::TYPE_PARTY), kuLobby::TYPE_PARTY);
	// Stops the test if the user is missing, so that GetTalker is not called with -1.
	ASSERT_GE(a, 0);
	// A new talker starts with a headset, so false here can only have come from the state the host
	// passed on.
	EXPECT_FALSE(late.voice.GetTalker(a).hasHeadset);

	// leaving unregisters everywhere; shutting down leaves no talker behind
	j.Shutdown(false, false);
	// The other machines learn of the departure through the network, so they need time to run
	// before their lists are checked.
	RunUntil(now, net, {&host, &joiner, &late}, 1500, nullptr);
	EXPECT_EQ(Talkers(joiner.voice), std::vector<std::string>{});
	EXPECT_EQ(Talkers(host.voice), (std::vector<std::string>{"local hostuser", "remote lateC"}));
	EXPECT_EQ(late.voice.FindTalkerByUserId(lobbyUserID_t(0x201, kuLobby::TYPE_PARTY), kuLobby::TYPE_PARTY), -1);
	// No network step runs between these shutdowns and the checks, so each lobby must remove its
	// own talkers at once.
	h.Shutdown(false, true);
	l.Shutdown(false, true);
	EXPECT_EQ(host.voice.NumTalkers(), 0);
	EXPECT_EQ(late.voice.NumTalkers(), 0);
}

}  // namespace
