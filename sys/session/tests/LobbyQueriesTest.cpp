// What a lobby answers about its users, on the host and on a peer of one
// party: names of users present, gone and never seen, the host's own users'
// ping, per-user settings, teams and the names of peers and of the host.

#include <gtest/gtest.h>

#include <string>

#include "sys/session/tests/LobbyNet.h"

namespace {

using namespace lobbynet;

TEST(LobbyQueriesTest, BothSidesAnswerFromTheirUserTables) {
	int now = 1000;
	Network net(&now);
	Machine host(net, "10.0.0.1", &now);
	Machine joiner(net, "10.0.0.2", &now);
	host.signIn.Add(0x101, "hostuser");
	joiner.signIn.Add(0x201, "joinerA");
	kuMatchParameters parms;
	parms.matchFlags = MATCH_NETWORKED;
	host.Host(kuLobby::TYPE_PARTY, parms);
	joiner.Join(kuLobby::TYPE_PARTY, host.address);
	kuLobby& h = host.Lobby(kuLobby::TYPE_PARTY);
	kuLobby& j = joiner.Lobby(kuLobby::TYPE_PARTY);
	ASSERT_TRUE(RunUntil(now, net, {&host, &joiner}, 3000,
	                     [&] { return j.IsPeer() && h.GetNumLobbyUsers() == 2 && j.GetNumLobbyUsers() == 2; }));

	const lobbyUserID_t hostUser(0x101, kuLobby::TYPE_PARTY);
	const lobbyUserID_t joinerUser(0x201, kuLobby::TYPE_PARTY);
	const lobbyUserID_t nobody(0x999, kuLobby::TYPE_PARTY);
	for (kuLobby* lobby : {&h, &j}) {
		lobby->GetLobbyUserByID(hostUser)->pingMs = 33;
		lobby->GetLobbyUserByID(joinerUser)->pingMs = 55;
		lobby->GetLobbyUserByID(joinerUser)->level = 7;
		lobby->GetLobbyUserByID(joinerUser)->weaponAutoSwitch = false;
	}
	const struct {
		const char* what;
		kuLobby* lobby;
		lobbyUserID_t id;
		int qos, level;
		bool autoSwitch, autoReload;
	} users[] = {
	    {"the host's own user on the host", &h, hostUser, 0, 1, true, true},
	    {"the joiner on the host", &h, joinerUser, 55, 7, false, true},
	    {"the host's user on the joiner", &j, hostUser, 33, 1, true, true},
	    {"the joiner's own user on the joiner", &j, joinerUser, 55, 7, false, true},
	    {"nobody", &h, nobody, 0, 0, true, true},
	};
	for (const auto& row : users) {
		EXPECT_EQ(row.lobby->GetLobbyUserQoS(row.id), row.qos) << row.what;
		EXPECT_EQ(row.lobby->GetLobbyUserLevel(row.id), row.level) << row.what;
		EXPECT_EQ(row.lobby->GetLobbyUserWeaponAutoSwitch(row.id), row.autoSwitch) << row.what;
		EXPECT_EQ(row.lobby->GetLobbyUserWeaponAutoReload(row.id), row.autoReload) << row.what;
	}

	const struct {
		const char* what;
		const kuLobby* lobby;
		int peer;
		const char* name;
	} peers[] = {
	    {"the host's users on the host", &h, -1, "hostuser"},
	    {"the joiner's slot on the host", &h, 0, "joinerA"},
	    {"an empty slot", &h, 3, " "},
	    {"the host's users on the joiner", &j, -1, "hostuser"},
	};
	for (const auto& row : peers) {
		EXPECT_STREQ(row.lobby->GetPeerName(row.peer), row.name) << row.what;
	}
	EXPECT_STREQ(h.GetHostUserName(), "hostuser");
	EXPECT_STREQ(j.GetHostUserName(), "hostuser");
	kuLobby alone;
	alone.Initialize(kuLobby::TYPE_PARTY);
	EXPECT_STREQ(alone.GetHostUserName(), " ") << "neither host nor peer";

	// a bot counts as present; an identity never given does not
	h.AllocLobbyUserSlotForBot("bot");
	EXPECT_EQ(h.GetNumActiveLobbyUsers(), 3);
	RunUntil(now, net, {&host, &joiner}, 1500, nullptr);

	// teams: a change reaches the joiner; setting the same team sends nothing
	h.SetLobbyUserTeam(joinerUser, 1);
	RunUntil(now, net, {&host, &joiner}, 1500, nullptr);
	EXPECT_EQ(j.GetLobbyUserTeam(joinerUser), 1);
	EXPECT_EQ(h.GetNumLobbyUsersOnTeam(1), 1);
	EXPECT_EQ(h.GetNumLobbyUsersOnTeam(0), 2);
	EXPECT_EQ(j.GetNumLobbyUsersOnTeam(1), 1);
	const int queued = h.GetPeer(0).packetProc->GetNumReliables();
	h.SetLobbyUserTeam(joinerUser, 1);
	EXPECT_EQ(h.GetPeer(0).packetProc->GetNumReliables(), queued) << "no update for an unchanged team";
	h.SetLobbyUserTeam(nobody, 1);
	EXPECT_EQ(h.GetPeer(0).packetProc->GetNumReliables(), queued);

	// the name of a user who left stays; the default profile stands in for a remote user's
	j.Shutdown(false, false);
	ASSERT_TRUE(RunUntil(now, net, {&host, &joiner}, 3000, [&] { return h.GetNumLobbyUsers() == 2; }));
	EXPECT_STREQ(h.GetLobbyUserName(joinerUser), "joinerA");
	EXPECT_STREQ(h.GetLobbyUserName(nobody), " ");
	EXPECT_STREQ(h.GetPeerName(0), " ") << "the slot has no user any more";
	EXPECT_EQ(h.GetProfileFromLobbyUser(joinerUser), host.signIn.GetDefaultProfile());
}

}  // namespace
