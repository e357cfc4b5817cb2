// Two engine programs on 127.0.0.1 under the virtual display, each on its own
// net_port, tried as new users would: the first hosts a party from the root
// menu with xdotool's keys and opens it, the second joins with the session's
// "connect", and the host takes both into a game lobby. A public match starts
// on both when the host's countdown ends; a private one waits for its host's
// start, then starts on both.

#include <unistd.h>

#include <string>
#include <vector>

#include "game/menus/tests/LobbyProcessFixture.h"

namespace {

using frontend::colour_t;
using frontend::On;

const colour_t GAME_LOBBY_PANEL = {40, 90, 130};
const colour_t MATCH_SETTINGS_PANEL = {90, 60, 110};

class GameLobbyProcessTest : public frontend::LobbyProcessTest {
protected:
	GameLobbyProcessTest() : LobbyProcessTest("lobbyhost", "lobbypeer") {}

	void BothInTheGameLobby() {
		ASSERT_TRUE(host.Logged("to STATE_GAME_LOBBY_HOST")) << host.Log();
		ASSERT_TRUE(peer.Logged("to STATE_GAME_LOBBY_PEER")) << peer.Log();
		ASSERT_TRUE(host.Shows([](const std::string& t) { return On(t, GAME_LOBBY_PANEL); })) << host.Log();
		ASSERT_TRUE(peer.Shows([](const std::string& t) { return On(t, GAME_LOBBY_PANEL); })) << peer.Log();
	}
	static int Port() {
		// below the ephemeral range, where other tests' sockets bind
		return 28000 + static_cast<int>(getpid() % 1000) * 2;
	}
};

TEST_F(GameLobbyProcessTest, APublicMatchStartsOnBothWhenTheHostsCountdownEnds) {
	GatherParty(Port());
	// quick match, the host's first option
	ASSERT_TRUE(host.FocusedKey("Return"));
	BothInTheGameLobby();
	// nobody presses anything: the countdown runs out on the host and both load
	EXPECT_TRUE(host.Logged("to STATE_LOADING")) << host.Log();
	EXPECT_TRUE(peer.Logged("to STATE_LOADING")) << peer.Log();
	EXPECT_EQ(host.Log().find("StartMatch called when not hosting"), std::string::npos);
}

TEST_F(GameLobbyProcessTest, APrivateMatchTakesItsHostsModeAndMapAndStartsOnBothAtTheHostsStart) {
	// the private match begins on deathmatch in the first arena, which plays deathmatch alone
	GatherParty(Port() + 2, {"+set", "si_mode", "0", "+set", "si_map", "0"});
	// create a private match, the host's third option
	ASSERT_TRUE(host.FocusedKey("Down"));
	ASSERT_TRUE(host.FocusedKey("Down"));
	ASSERT_TRUE(host.FocusedKey("Return"));
	BothInTheGameLobby();
	// match settings, the second row: tourney moves the map to the duel arena, a map step on to the open arena,
	// which plays both; then back to the lobby
	ASSERT_TRUE(host.FocusedKey("Down"));
	ASSERT_TRUE(host.FocusedKey("Return"));
	ASSERT_TRUE(host.Shows([](const std::string& t) { return On(t, MATCH_SETTINGS_PANEL); })) << host.Log();
	ASSERT_TRUE(host.FocusedKey("Right"));
	ASSERT_TRUE(host.FocusedKey("Down"));
	ASSERT_TRUE(host.FocusedKey("Right"));
	ASSERT_TRUE(host.FocusedKey("Escape"));
	ASSERT_TRUE(host.Shows([](const std::string& t) { return On(t, GAME_LOBBY_PANEL); })) << host.Log();
	EXPECT_EQ(host.Log().find("to STATE_LOADING"), std::string::npos) << "nothing starts a private match by itself";
	// start match, the host's first row, focused again when the lobby showed
	ASSERT_TRUE(host.FocusedKey("Return"));
	EXPECT_TRUE(host.Logged("to STATE_LOADING")) << host.Log();
	EXPECT_TRUE(peer.Logged("to STATE_LOADING")) << peer.Log();
	EXPECT_TRUE(host.Logged("Map: game/mp/arena_mixed")) << host.Log();
	EXPECT_TRUE(peer.Logged("Map: game/mp/arena_mixed")) << peer.Log();
}

}  // namespace
