// Two engine programs on 127.0.0.1 under the virtual display, each on its own
// net_port, tried as new users would: the first opens multiplayer from the
// root menu with xdotool's keys and hosts the party, the second joins it with
// the session's "connect", both member lists show the two members, and the
// host's quick match takes both through searching into the game lobby. While
// the host has not answered the peer's join yet, the peer's shell says so.

#include <string>

#include "game/menus/tests/LobbyProcessFixture.h"

namespace {

using frontend::colour_t;
using frontend::On;
using frontend::PARTY_PANEL;

bool OnParty(const std::string& tga) {
	return On(tga, PARTY_PANEL);
}

// The member list's rows on a screenshot: bands 20 pixels apart from y 55 at x 340, each name a light text whose
// small letters are mostly edge, so any light grey counts.
int MemberText(const std::string& tga, int row) {
	int count = 0;
	for (int y = 55 + 20 * row; y < 71 + 20 * row; y++) {
		for (int x = 340; x < 520; x++) {
			const colour_t p = frontend::PixelAt(tga, x, y);
			count += p.r > 150 && p.g > 150 && p.b > 150;
		}
	}
	return count;
}
bool ShowsTwoMembers(const std::string& tga) {
	return OnParty(tga) && MemberText(tga, 0) >= 10 && MemberText(tga, 1) >= 10 && MemberText(tga, 2) == 0;
}

// The pacifier's text on a screenshot: light text in the band below the shell's panels.
int PacifierText(const std::string& tga) {
	int count = 0;
	for (int y = 396; y < 436; y++) {
		for (int x = 120; x < 520; x++) {
			const colour_t p = frontend::PixelAt(tga, x, y);
			count += p.r > 150 && p.g > 150 && p.b > 150;
		}
	}
	return count;
}

class PartyProcessTest : public frontend::LobbyProcessTest {
protected:
	PartyProcessTest() : LobbyProcessTest("partyhost", "partypeer") {}
};

TEST_F(PartyProcessTest, APeerJoinsTheHostsPartyAndTheQuickMatchTakesBothIntoTheGameLobby) {
	const int port = frontend::FreePorts();
	// while the host has not answered yet, the peer's shell says it is connecting
	ASSERT_NO_FATAL_FAILURE(GatherParty(port, {}, [&] {
		EXPECT_EQ(PacifierText(peer.last), 0) << "before the connect";
		EXPECT_TRUE(peer.Shows([](const std::string& tga) { return PacifierText(tga) >= 20; }));
	}));
	ASSERT_TRUE(peer.Shows(ShowsTwoMembers)) << peer.Log();
	EXPECT_EQ(PacifierText(peer.last), 0) << "in the party";
	ASSERT_TRUE(host.Shows(ShowsTwoMembers)) << host.Log();

	// the host's first option, quick match, focused from the start
	ASSERT_TRUE(host.FocusedKey("Return"));
	ASSERT_TRUE(host.Logged("to STATE_FIND_OR_CREATE_MATCH")) << host.Log();
	ASSERT_TRUE(host.Logged("to STATE_GAME_LOBBY_HOST")) << host.Log();
	ASSERT_TRUE(peer.Logged("to STATE_CONNECT_AND_MOVE_TO_GAME")) << peer.Log();
	ASSERT_TRUE(peer.Logged("to STATE_GAME_LOBBY_PEER")) << peer.Log();
	// the party screen gives way on both
	EXPECT_TRUE(host.Shows([](const std::string& tga) { return !OnParty(tga); })) << host.Log();
	EXPECT_TRUE(peer.Shows([](const std::string& tga) { return !OnParty(tga); })) << peer.Log();
}

}  // namespace
