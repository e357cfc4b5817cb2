#ifndef SYS_SESSION_TESTS_SESSIONPARTY_H
#define SYS_SESSION_TESTS_SESSIONPARTY_H

// Two test sessions brought together the way most session tests start: a
// networked party of both, then its match.

#include <gtest/gtest.h>

#include "sys/session/tests/SessionNet.h"

namespace sessionnet {

// Signs "hostuser" in on the host and "peeruser" on the peer, and brings the peer into the host's
// networked party, both listing both users.
inline void JoinParty(int& clock, TestSession& host, TestSession& peer) {
	host.SignIn().Add(0x101, "hostuser");
	peer.SignIn().Add(0x201, "peeruser");
	host.Frame();
	peer.Frame();
	host.CreatePartyLobby(Parms(8, "game/arena", MATCH_NETWORKED));
	host.Frame();
	ASSERT_EQ(host.GetLocalState(), kuSessionLocal::STATE_PARTY_LOBBY_HOST);
	lobbyConnectInfo_t info;
	info.netAddr = host.address.netAddr;
	peer.ConnectAndMoveToLobby(peer.GetPartyLobby(), info, false);
	ASSERT_TRUE(RunUntil(clock, {&host, &peer}, 3000, [&] {
		return peer.GetLocalState() == kuSessionLocal::STATE_PARTY_LOBBY_PEER &&
		       host.GetPartyLobby().GetNumLobbyUsers() == 2 && peer.GetPartyLobby().GetNumLobbyUsers() == 2;
	}));
}

// The joined party moved on to a game lobby of both.
inline void JoinMatch(int& clock, TestSession& host, TestSession& peer) {
	JoinParty(clock, host, peer);
	if (::testing::Test::HasFatalFailure()) {
		return;
	}
	host.CreateMatch(Parms(8, "game/arena", MATCH_NETWORKED));
	ASSERT_TRUE(RunUntil(clock, {&host, &peer}, 3000, [&] {
		return host.GetLocalState() == kuSessionLocal::STATE_GAME_LOBBY_HOST &&
		       host.GetGameLobby().GetNumLobbyUsers() == 2 && peer.GetGameLobby().GetNumLobbyUsers() == 2 &&
		       peer.GetGameLobby().IsPeer();
	}));
}

}  // namespace sessionnet

#endif
