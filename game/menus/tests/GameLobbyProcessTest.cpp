// Two engine programs on 127.0.0.1 under the virtual display, each on its own
// net_port, tried as new users would: the first hosts a party from the root
// menu with xdotool's keys and opens it, the second joins with the session's
// "connect", and the host takes both into a game lobby. A public match starts
// on both when the host's countdown ends; a private one waits for its host's
// start, the peer's lobby showing the mode and map the host chose, then
// starts on both. Four engines of two local users each fill a
// public lobby's eight slots, and their match starts on the short countdown.

#include <chrono>
#include <string>
#include <vector>

#include "game/menus/tests/LobbyProcessFixture.h"

namespace {

using frontend::colour_t;
using frontend::On;

const colour_t GAME_LOBBY_PANEL = {40, 90, 130};
const colour_t MATCH_SETTINGS_PANEL = {90, 60, 110};

// The match information's map and mode rows on a screenshot, which host and peer draw alike.
std::string MatchInfo(const std::string& tga) {
	std::string rows;
	for (int y = 196; y < 241; y++) {
		for (int x = 355; x < 520; x++) {
			const colour_t p = frontend::PixelAt(tga, x, y);
			rows += {static_cast<char>(p.r), static_cast<char>(p.g), static_cast<char>(p.b)};
		}
	}
	return rows;
}
bool ShowsMatchInfo(const std::string& tga) {
	return On(tga, GAME_LOBBY_PANEL) && frontend::BrightPixelsIn(tga, 355, 196, 520, 241) >= 40;
}

class GameLobbyProcessTest : public frontend::LobbyProcessTest {
protected:
	GameLobbyProcessTest() : LobbyProcessTest("lobbyhost", "lobbypeer") {}

	void BothInTheGameLobby() {
		ASSERT_TRUE(host.Logged("to STATE_GAME_LOBBY_HOST")) << host.Log();
		ASSERT_TRUE(peer.Logged("to STATE_GAME_LOBBY_PEER")) << peer.Log();
		ASSERT_TRUE(host.Shows([](const std::string& t) { return On(t, GAME_LOBBY_PANEL); })) << host.Log();
		ASSERT_TRUE(peer.Shows([](const std::string& t) { return On(t, GAME_LOBBY_PANEL); })) << peer.Log();
	}
};

TEST_F(GameLobbyProcessTest, APublicMatchStartsOnBothWhenTheHostsCountdownEnds) {
	GatherParty(frontend::FreePorts());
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
	GatherParty(frontend::FreePorts(), {"+set", "si_mode", "0", "+set", "si_map", "0"});
	// create a private match, the host's third option
	ASSERT_TRUE(host.FocusedKey("Down"));
	ASSERT_TRUE(host.FocusedKey("Down"));
	ASSERT_TRUE(host.FocusedKey("Return"));
	BothInTheGameLobby();
	ASSERT_TRUE(peer.Shows(ShowsMatchInfo)) << peer.Log();
	const std::string first = MatchInfo(peer.last);
	// match settings, the second row: tourney moves the map to the duel arena, a map step on to the open arena,
	// which plays both; then back to the lobby
	ASSERT_TRUE(host.FocusedKey("Down"));
	ASSERT_TRUE(host.FocusedKey("Return"));
	ASSERT_TRUE(host.Shows([](const std::string& t) { return On(t, MATCH_SETTINGS_PANEL); })) << host.Log();
	ASSERT_TRUE(host.FocusedKey("Right"));
	ASSERT_TRUE(host.FocusedKey("Down"));
	ASSERT_TRUE(host.FocusedKey("Right"));
	ASSERT_TRUE(host.FocusedKey("Escape"));
	ASSERT_TRUE(host.Shows([&](const std::string& t) { return ShowsMatchInfo(t) && MatchInfo(t) != first; }))
	    << host.Log();
	// the peer's lobby shows the host's new map and mode
	const std::string chosen = MatchInfo(host.last);
	EXPECT_TRUE(peer.Shows([&](const std::string& t) { return MatchInfo(t) == chosen; })) << peer.Log();
	EXPECT_EQ(host.Log().find("to STATE_LOADING"), std::string::npos) << "nothing starts a private match by itself";
	// start match, the host's first row, focused again when the lobby showed
	ASSERT_TRUE(host.FocusedKey("Return"));
	EXPECT_TRUE(host.Logged("to STATE_LOADING")) << host.Log();
	EXPECT_TRUE(peer.Logged("to STATE_LOADING")) << peer.Log();
	EXPECT_TRUE(host.Logged("Map: game/mp/arena_mixed")) << host.Log();
	EXPECT_TRUE(peer.Logged("Map: game/mp/arena_mixed")) << peer.Log();
}

class FullLobbyProcessTest : public GameLobbyProcessTest {
protected:
	FullLobbyProcessTest() : third("lobbythird"), fourth("lobbyfourth") {}

	void SetUp() override {
		GameLobbyProcessTest::SetUp();
		if (IsSkipped() || HasFatalFailure()) {
			return;
		}
		third.Open();
		fourth.Open();
	}
	void TearDown() override {
		fourth.Close();
		third.Close();
		GameLobbyProcessTest::TearDown();
	}
	frontend::Instance third;
	frontend::Instance fourth;
};

using Clock = std::chrono::steady_clock;

double SecondsBetween(Clock::time_point from, Clock::time_point to) {
	return std::chrono::duration<double>(to - from).count();
}

TEST_F(FullLobbyProcessTest, AFullPublicLobbyStartsOnAllOfItsEnginesWithinTheShortCountdown) {
	// a public lobby takes the title storage's slot count, eight here; with two local users on every engine
	// (si_splitscreen), four engines fill it
	const std::vector<std::string> twoUsers = {"+set", "si_splitscreen", "1"};
	const int port = frontend::FreePorts();
	ASSERT_NO_FATAL_FAILURE(GatherParty(port, twoUsers, {}, twoUsers));
	ASSERT_NO_FATAL_FAILURE(JoinParty(third, port + 2, port, 0, 480, twoUsers));
	ASSERT_NO_FATAL_FAILURE(JoinParty(fourth, port + 3, port, 640, 480, twoUsers));

	// quick match, the host's first option: the host counts down from the start, with two users of its own
	ASSERT_TRUE(host.FocusedKey("Return"));
	ASSERT_TRUE(host.Logged("to STATE_GAME_LOBBY_HOST")) << host.Log();
	const Clock::time_point hosting = Clock::now();
	for (frontend::Instance* member : {&peer, &third, &fourth}) {
		ASSERT_TRUE(member->Logged("to STATE_GAME_LOBBY_PEER")) << member->Log();
	}
	const Clock::time_point full = Clock::now();
	// the last engine took the last two slots
	EXPECT_NE(host.Log().find("VerifyNumConnectingUsers 2 users, 2 free slots for TYPE_GAME"), std::string::npos)
	    << host.Log();

	ASSERT_TRUE(host.Logged("to STATE_LOADING")) << host.Log();
	const Clock::time_point started = Clock::now();
	for (frontend::Instance* member : {&peer, &third, &fourth}) {
		EXPECT_TRUE(member->Logged("to STATE_LOADING")) << member->Log();
	}
	// The long countdown ends 30 s after the host's lobby opened; the short one 5 s after the lobby filled, which
	// took a few seconds: a start well before the long countdown's end is the short countdown's. Where filling
	// took so long that the two ends meet, either start passes.
	EXPECT_LT(SecondsBetween(full, started), 15.0)
	    << "filled " << SecondsBetween(hosting, full) << " s after the lobby opened, started "
	    << SecondsBetween(hosting, started) << " s after it";
	EXPECT_EQ(host.Log().find("StartMatch called when not hosting"), std::string::npos);
}

}  // namespace
