// The session's glue between its lobbies and the services a match uses:
// voice datagrams reaching the voice bookkeeping only from the machines of
// lobby members, local voice leaving at its throttled rate, the menus' voice
// icons and mutes, team voice groups, dropping clients from the lobbies a
// session number names, and input devices routed to local users.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "framework/console/CVarSystem.h"
#include "kulib/CmdSystem.h"
#include "sys/session/tests/SessionNet.h"
#include "sys/session/tests/SessionParty.h"
#include "tests/support/TestCommon.h"

namespace {

using namespace sessionnet;
typedef kuSessionLocal S;

// Accepts every talker and records the voice it is handed.
class PlayingVoice : public kuVoiceChatMgr {
public:
	// The size argument works both ways: it comes in as the room in the buffer and leaves as the
	// bytes written. An empty capture, or one larger than the room, returns false and leaves size
	// alone. The capture is not used up, so later calls hand out the same bytes again.
	bool GetLocalChatDataInternal(int, uint8_t* data, int& size) override {
		if (capture.empty() || (int)capture.size() > size) {
			return false;
		}
		memcpy(data, capture.data(), capture.size());
		size = (int)capture.size();
		return true;
	}
	// Speaker and payload are joined into one string, such as "peeruser:hi", so one comparison
	// checks who was heard and what was said. The payload is taken by its length and needs no
	// terminating zero.
	void SubmitIncomingChatDataInternal(int talker, const uint8_t* data, int size) override {
		played.push_back(std::string(talkers[talker].user->gamertag) + ":" + std::string((const char*)data, size));
	}
	bool TalkerHasData(int) override { return !capture.empty(); }
	bool RegisterTalkerInternal(int) override { return true; }
	void UnregisterTalkerInternal(int) override {}
	std::vector<std::string> played;
	std::string capture;  // what every local talker has to say
};

// Swaps in the recording voice manager, so a test can put words in a machine's mouth and read back
// what that machine played.
class VoiceSession : public TestSession {
public:
	VoiceSession(Wire& wire, const char* ip, int* clock) : TestSession(wire, ip, clock) {
		// The body runs after the base constructor, so this replaces whatever the base left in
		// voiceChat. The cast in Voice() is valid only while this object stays there.
		voiceChat = std::make_unique<PlayingVoice>();
	}
	PlayingVoice& Voice() { return *static_cast<PlayingVoice*>(voiceChat.get()); }
};

// Tests build their sessions as locals, which are destroyed before the fixture's clock, wire and
// core that they refer to.
class SessionGlueTest : public ::testing::Test {
protected:
	void SetUp() override {
		// The old pointer is kept because core dies with the fixture; TearDown must put the global
		// back before that happens.
		previous = kuLib::common;
		kuLib::common = &core;
		cvarSystem->SetCVarInteger("net_checkVersion", 0);
		cvarSystem->SetCVarBool("net_useGameStateLobby", false);
		cvarSystem->SetCVarBool("net_bw_challenge_enable", false);
		cvarSystem->SetCVarInteger("net_migrateHost", -1);
	}
	void TearDown() override { kuLib::common = previous; }

	// One clock in milliseconds for all sessions of a test: each holds its address, so advancing
	// it moves them together.
	int now = 1000;
	Wire wire;
	kuTestCommon core;
	kuCommon* previous = nullptr;
};

TEST_F(SessionGlueTest, VoiceIsHeardOnlyFromTheMachineOfTheTalkerItNames) {
	VoiceSession host(wire, "10.0.0.1", &now);
	VoiceSession peer(wire, "10.0.0.2", &now);
	JoinParty(now, host, peer);
	ASSERT_EQ(host.Voice().GetActiveLobby(), kuLobby::TYPE_PARTY) << "the pump follows the active lobby";

	// the peer's own lobby frames the datagram; copies of it arrive from elsewhere
	const uint8_t voice[] = {0x01, 0x02, 0, 0, kuLobby::TYPE_PARTY, 'h', 'i'};
	// The payload is 7 bytes: five that identify the talker and the lobby type, then "hi" as the
	// voice itself.
	peer.GetPartyLobby().SendConnectionLess(host.address, kuLobby::OOB_VOICE_AUDIO, voice, sizeof(voice));
	ASSERT_FALSE(host.inbox.empty());
	// Copied out before the inbox is cleared. Each row below alters a fresh copy of this datagram,
	// so the rows differ from a real one only in sender and length.
	const lobbynet::Datagram genuine = host.inbox.back();
	host.inbox.clear();

	const struct {
		const char* what;
		const char* from;
		// Cutting 5 of the 7 payload bytes leaves 2, too few for the identity, so that row counts
		// as short although its sender is right.
		int cut;  // payload bytes taken off the end
		std::vector<std::string> played;
		// Increases expected from this row alone, not running totals.
		int droppedShort, droppedForeign;
	} rows[] = {
	    {"the peer's machine", "10.0.0.2", 0, {"peeruser:hi"}, 0, 0},
	    {"a stranger naming the peer", "10.0.0.66", 0, {}, 0, 1},
	    {"the host's own address", "10.0.0.1", 0, {}, 0, 1},
	    {"the peer's machine, cut inside the identity", "10.0.0.2", 5, {}, 1, 0},
	};
	for (const auto& row : rows) {
		host.Voice().played.clear();
		// The counters keep growing from row to row, so each is read before the datagram goes in
		// and only the difference is compared.
		const int shortBefore = host.Voice().NumDroppedShortChatData();
		const int foreignBefore = host.Voice().NumDroppedForeignChatData();
		lobbynet::Datagram d = genuine;
		d.from = Address(row.from);
		// Bytes go from the end, so the lobby's framing at the front stays intact and the datagram
		// still reaches the voice code.
		d.bytes.resize(d.bytes.size() - row.cut);
		host.inbox.push_back(d);
		// Only the host is run, with a window of 0 ms, so the injected datagram is handled without
		// the peer adding traffic of its own.
		RunUntil(now, {&host}, 0, nullptr);
		EXPECT_EQ(host.Voice().played, row.played) << row.what;
		EXPECT_EQ(host.Voice().NumDroppedShortChatData() - shortBefore, row.droppedShort) << row.what;
		EXPECT_EQ(host.Voice().NumDroppedForeignChatData() - foreignBefore, row.droppedForeign) << row.what;
	}
	EXPECT_EQ(host.GetPartyLobby().GetNumLobbyUsers(), 2) << "forged voice changes no membership";
}

TEST_F(SessionGlueTest, LocalVoiceReachesTheOtherMachineAtTheThrottledRate) {
	VoiceSession host(wire, "10.0.0.1", &now);
	VoiceSession peer(wire, "10.0.0.2", &now);
	JoinParty(now, host, peer);
	// Set after the join and on the host only. The peer's capture stays empty, so anything the
	// host played would have to be its own voice.
	host.Voice().capture = "yo";
	RunUntil(now, {&host, &peer}, 200, nullptr);
	const int heard = (int)peer.Voice().played.size();
	// one pass every 33 ms at least apart: frames of 10 ms send on every fourth
	EXPECT_GE(heard, 4);
	// Passes fall 40 ms apart, since 33 ms is first exceeded on the fourth 10 ms frame. 200 / 40
	// gives 5, and the bounds allow one either way for where the window starts.
	EXPECT_LE(heard, 6);
	EXPECT_EQ(peer.Voice().played.front(), "hostuser:yo");
	EXPECT_TRUE(host.Voice().played.empty()) << "no machine hears itself";
	EXPECT_EQ(peer.Voice().NumDroppedForeignChatData(), 0);
}

TEST_F(SessionGlueTest, MenusMuteAndShowTalkersAndTeamsTalkInTheirOwnGroups) {
	VoiceSession host(wire, "10.0.0.1", &now);
	VoiceSession peer(wire, "10.0.0.2", &now);
	JoinParty(now, host, peer);
	// A user's ID includes the lobby type, so the same person has a different ID in the game
	// lobby; the team checks further down use TYPE_GAME for that reason.
	const lobbyUserID_t hostUser(0x101, kuLobby::TYPE_PARTY);
	const lobbyUserID_t peerUser(0x201, kuLobby::TYPE_PARTY);

	// icons: voice states 1 to 6 give 4, 4, 4, 1, 2, 3 and anything else 1 in a networked lobby
	const int display[] = {1, 4, 4, 4, 1, 2, 3, 1};
	// States 0 and 7 lie just outside the range 1 to 6 and cover the fallback icon on both sides.
	for (int state = 0; state < 8; state++) {
		EXPECT_EQ(host.GetDisplayStateFromVoiceState(state), display[state]) << state;
	}

	// the master user mutes the peer's user and back; itself and strangers not at all
	EXPECT_EQ(host.GetLobbyUserVoiceState(peerUser), kuVoiceChatMgr::VOICECHAT_STATE_NOT_TALKING);
	host.ToggleLobbyUserVoiceMute(peerUser);
	EXPECT_EQ(host.GetLobbyUserVoiceState(peerUser), kuVoiceChatMgr::VOICECHAT_STATE_MUTED_LOCAL);
	// the menus ask through the public session
	kuSession& asked = host;
	EXPECT_EQ(asked.GetLobbyUserVoiceState(peerUser), kuVoiceChatMgr::VOICECHAT_STATE_MUTED_LOCAL);
	EXPECT_EQ(asked.GetDisplayStateFromVoiceState(asked.GetLobbyUserVoiceState(peerUser)), 4);
	host.ToggleLobbyUserVoiceMute(hostUser);
	EXPECT_EQ(host.GetLobbyUserVoiceState(hostUser), kuVoiceChatMgr::VOICECHAT_STATE_NOT_TALKING);
	host.ToggleLobbyUserVoiceMute(lobbyUserID_t(0x999, kuLobby::TYPE_PARTY));
	EXPECT_EQ(host.GetLobbyUserVoiceState(lobbyUserID_t(0x999, kuLobby::TYPE_PARTY)),
	          kuVoiceChatMgr::VOICECHAT_STATE_NOT_TALKING);
	host.ToggleLobbyUserVoiceMute(peerUser);
	EXPECT_EQ(host.GetLobbyUserVoiceState(peerUser), kuVoiceChatMgr::VOICECHAT_STATE_NOT_TALKING);

	// in the game, teams split the talk; clearing the groups joins it again
	host.CreateMatch(Parms(8, "game/arena", MATCH_NETWORKED));
	ASSERT_TRUE(RunUntil(now, {&host, &peer}, 3000, [&] {
		return host.GetLocalState() == S::STATE_GAME_LOBBY_HOST && host.GetGameLobby().GetNumLobbyUsers() == 2;
	}));
	const lobbyUserID_t peerInGame(0x201, kuLobby::TYPE_GAME);
	// Setting the team does not split the talk by itself: the host still has one recipient until
	// SetVoiceGroupsToTeams applies the teams to the voice groups.
	host.GetGameLobby().SetLobbyUserTeam(peerInGame, 1);
	const int me = host.Voice().FindTalkerByUserId(lobbyUserID_t(0x101, kuLobby::TYPE_GAME), kuLobby::TYPE_GAME);
	ASSERT_GE(me, 0);
	kuVoiceChatMgr::addressList_t to;
	host.Voice().GetRecipientsForTalker(me, to);
	EXPECT_EQ(to.Num(), 1) << "one group before teams";
	host.SetVoiceGroupsToTeams();
	// The same list is passed again without being cleared here, so the expected counts 1, 0, 1
	// also require each call to replace the old contents.
	host.Voice().GetRecipientsForTalker(me, to);
	EXPECT_EQ(to.Num(), 0) << "the other team hears nothing";
	host.ClearVoiceGroups();
	host.Voice().GetRecipientsForTalker(me, to);
	ASSERT_EQ(to.Num(), 1);
	EXPECT_TRUE(to[0].Compare(peer.address));

	// a lobby that is not networked shows no icons
	VoiceSession solo(wire, "10.0.0.5", &now);
	solo.SignIn().Add(0x501, "solo");
	solo.Frame();
	// Match flags of 0 instead of MATCH_NETWORKED make the lobbies local. Every state must then
	// give 0, even those that fall back to 1 in a networked lobby.
	solo.CreatePartyLobby(Parms(1, "game/arena", 0));
	solo.Frame();
	solo.CreateMatch(Parms(1, "game/arena", 0));
	solo.Frame();
	ASSERT_EQ(solo.GetState(), SESSION_GAME_LOBBY);
	for (int state = 0; state < 8; state++) {
		EXPECT_EQ(solo.GetDisplayStateFromVoiceState(state), 0) << state;
	}
}

TEST_F(SessionGlueTest, DropClientLeavesTheLobbiesItsSessionNumberNames) {
	const struct {
		// Session 0 drops the client from the game lobby and keeps the party, 1 does the reverse,
		// and the other numbers tried here drop it from both.
		int session;
		bool party, game;  // still connected afterwards
	} rows[] = {
	    {0, true, false}, {1, false, true}, {2, false, false}, {7, false, false}, {-1, false, false},
	};
	for (const auto& row : rows) {
		// A drop cannot be taken back, so each row builds and joins a new pair; the pair before it
		// is already destroyed when the addresses are used again.
		TestSession host(wire, "10.0.0.1", &now);
		TestSession peer(wire, "10.0.0.2", &now);
		JoinParty(now, host, peer);
		host.CreateMatch(Parms(8, "game/arena", MATCH_NETWORKED));
		ASSERT_TRUE(RunUntil(now, {&host, &peer}, 3000, [&] {
			return host.GetLocalState() == S::STATE_GAME_LOBBY_HOST && host.GetGameLobby().GetNumLobbyUsers() == 2;
		}));
		// Both lobbies must hold two users first, or a count of 1 afterwards would not prove that
		// the drop caused it.
		ASSERT_EQ(host.GetPartyLobby().GetNumLobbyUsers(), 2);
		host.DropClient(0, row.session);
		EXPECT_EQ(host.GetPartyLobby().GetNumLobbyUsers(), row.party ? 2 : 1) << "session " << row.session;
		EXPECT_EQ(host.GetGameLobby().GetNumLobbyUsers(), row.game ? 2 : 1) << "session " << row.session;
		host.DropClient(5, row.session);  // no such peer: nothing
		host.DropClient(-3, row.session);
	}

	// the console command says "otherwise drop from both" and does so for a negative number too
	TestSession host(wire, "10.0.0.1", &now);
	TestSession peer(wire, "10.0.0.2", &now);
	JoinParty(now, host, peer);
	host.CreateMatch(Parms(8, "game/arena", MATCH_NETWORKED));
	ASSERT_TRUE(RunUntil(now, {&host, &peer}, 3000, [&] { return host.GetGameLobby().GetNumLobbyUsers() == 2; }));
	// The command acts on the global session, so that points at the local host for the one call
	// and is put back before the host is destroyed.
	kuSession* const previousSession = session;
	session = &host;
	cmdSystem->ExecuteCommandText("Net_DropClient 0 -1");
	session = previousSession;
	EXPECT_EQ(host.GetPartyLobby().GetNumLobbyUsers(), 1);
	EXPECT_EQ(host.GetGameLobby().GetNumLobbyUsers(), 1);
}

// A local user whose input device the test can change between rows, through the public field that
// GetInputDevice returns.
class DeviceUser : public lobbynet::TestLocalUser {
public:
	DeviceUser(localUserHandle_t handle, const char* name, int device) : TestLocalUser(handle, name), device(device) {}
	int GetInputDevice() const override { return device; }
	int device;
};

TEST_F(SessionGlueTest, InputDevicesRouteToTheirLocalUsers) {
	TestSession s(wire, "10.0.0.1", &now);
	s.SignIn().users.emplace_back(new DeviceUser(0x101, "first", 0));
	s.SignIn().users.emplace_back(new DeviceUser(0x102, "second", 1));
	s.Frame();
	s.CreatePartyLobby(Parms(4, "game/arena", 0));
	s.Frame();
	s.CreateMatch(Parms(4, "game/arena", 0));
	s.Frame();
	ASSERT_EQ(s.GetLocalState(), S::STATE_GAME_LOBBY_HOST);
	ASSERT_EQ(s.GetGameLobby().GetNumLobbyUsers(), 2);

	const struct {
		const char* what;
		int splitscreen, deviceZero, bot, secondDevice;
		// Indexed by device, holding the local user's index or -1 for none. In {-1, 1, 0, -1},
		// device 2 drives user 0, device 1 drives user 1, and device 0 drives nobody.
		int routing[4];
		// Counts local users, not filled slots: with the second user on device 9 only one slot is
		// filled, yet the count is still 2.
		int count;
	} rows[] = {
	    {"each device its user", 0, -1, -1, 1, {0, 1, -1, -1}, 2},
	    {"split screen for two swaps the first two", 2, -1, -1, 1, {1, 0, -1, -1}, 2},
	    {"split screen 1 swaps nothing", 1, -1, -1, 1, {0, 1, -1, -1}, 2},
	    {"device zero polls device 2", 0, 2, -1, 1, {-1, 1, 0, -1}, 2},
	    {"bots take every routed device", 0, -1, 5, 1, {5, 5, -1, -1}, 2},
	    {"a device past the four is counted, not routed", 0, -1, -1, 9, {0, -1, -1, -1}, 2},
	};
	for (const auto& row : rows) {
		// All three settings are written in every row, so nothing carries over from the row
		// before.
		cvarSystem->SetCVarInteger("si_splitscreen", row.splitscreen);
		cvarSystem->SetCVarInteger("com_deviceZeroOverride", row.deviceZero);
		cvarSystem->SetCVarInteger("mp_bot_input_override", row.bot);
		static_cast<DeviceUser*>(s.SignIn().users[1].get())->device = row.secondDevice;
		// 7 is not an expected value in any row, so a slot the call fails to write shows up in the
		// comparison.
		int routing[4] = {7, 7, 7, 7};
		EXPECT_EQ(s.GetInputRouting(routing), row.count) << row.what;
		EXPECT_EQ(std::vector<int>(routing, routing + 4), std::vector<int>(row.routing, row.routing + 4)) << row.what;
	}
	// Console variables outlive the fixture, so they go back to the values that override nothing.
	cvarSystem->SetCVarInteger("si_splitscreen", 0);
	cvarSystem->SetCVarInteger("com_deviceZeroOverride", -1);
	cvarSystem->SetCVarInteger("mp_bot_input_override", -1);
}

}  // namespace
