// Two engine programs on 127.0.0.1 under the virtual display, each on its own
// net_port, tried as new users would: the first hosts a party from the root
// menu with xdotool's keys and opens it, the second joins with the session's
// "connect", and the host takes both into a game lobby. A public match starts
// on both when the host's countdown ends; a private one waits for its host's
// start, then starts on both.

#include <unistd.h>

#include <string>
#include <vector>

#include "game/menus/tests/FrontEndDriver.h"

namespace {

using frontend::colour_t;
using frontend::PixelsNear;

const colour_t ROOT_PANEL = {60, 110, 170};
const colour_t PARTY_PANEL = {130, 70, 40};
const colour_t GAME_LOBBY_PANEL = {40, 90, 130};
const colour_t MATCH_SETTINGS_PANEL = {90, 60, 110};

// One engine of the two: the driver's program with its own folder, display window and console input.
class Instance : public frontend::Driver {
public:
	explicit Instance(const char* name) {
		prefix = name;
		// each key's frame drawn before the next key
		shotAfterKey = true;
	}
	void Open() { SetUp(); }
	void Close() { TearDown(); }
	void Launch(int port, std::vector<std::string> more = {}) {
		std::vector<std::string> args = {"+set", "net_port", std::to_string(port), "+set", "net_verbose", "1"};
		args.insert(args.end(), more.begin(), more.end());
		Start(args, {"ALSOFT_DRIVERS=no-such-output"});
	}
	using Driver::Command;
	using Driver::Key;
	using Driver::Log;
	using Driver::Poll;
	using Driver::Shows;
	void TestBody() override {}
	// The window moved to x, y of the display, so that another program's window does not cover it.
	bool MoveTo(int x, int y) {
		Poll([&] {
			window = frontend::FirstLine("xdotool search --pid " + std::to_string(pid) + " 2>/dev/null");
			return !window.empty();
		});
		const std::string move = "xdotool windowmove " + window + " " + std::to_string(x) + " " + std::to_string(y);
		return !window.empty() && system((move + " >/dev/null 2>&1").c_str()) == 0;
	}
	// The key with the keyboard's focus given to this program's window first.
	bool FocusedKey(const std::string& key) {
		const std::string focus = "xdotool windowfocus --sync " + window + " >/dev/null 2>&1";
		return !window.empty() && system(focus.c_str()) == 0 && Key(key);
	}
	// The log holds the line part, which the session prints as it changes state.
	bool Logged(const std::string& part) {
		return Poll([&] { return Log().find(part) != std::string::npos; });
	}
};

bool On(const std::string& tga, colour_t panel) {
	return PixelsNear(tga, panel) > 640 * 480 / 10;
}

class GameLobbyProcessTest : public testing::Test {
protected:
	static void SetUpTestSuite() { frontend::Display().Start(); }
	static void TearDownTestSuite() { frontend::Display().Stop(); }
	void SetUp() override {
		host.Open();
		if (IsSkipped() || HasFatalFailure()) {
			return;
		}
		peer.Open();
	}
	void TearDown() override {
		peer.Close();
		host.Close();
	}
	// The host's open party with the peer in it, the host's first option focused.
	void GatherParty(int port, std::vector<std::string> hostArgs = {}) {
		host.Launch(port, hostArgs);
		ASSERT_TRUE(host.Shows([](const std::string& t) { return On(t, ROOT_PANEL); })) << host.Log();
		// the bar's third entry, multiplayer
		ASSERT_TRUE(host.Key("Right"));
		ASSERT_TRUE(host.Key("Right"));
		ASSERT_TRUE(host.Key("Return"));
		ASSERT_TRUE(host.Logged("to STATE_PARTY_LOBBY_HOST")) << host.Log();
		ASSERT_TRUE(host.Shows([](const std::string& t) { return On(t, PARTY_PANEL); })) << host.Log();
		// a new party is invite only: the sixth option opens it, then back up to the first
		for (int i = 0; i < 5; i++) {
			ASSERT_TRUE(host.Key("Down"));
		}
		ASSERT_TRUE(host.Key("Return"));
		for (int i = 0; i < 5; i++) {
			ASSERT_TRUE(host.Key("Up"));
		}
		peer.Launch(port + 1);
		ASSERT_TRUE(peer.Shows([](const std::string& t) { return On(t, ROOT_PANEL); })) << peer.Log();
		ASSERT_TRUE(peer.MoveTo(640, 0));
		peer.Command("connect 127.0.0.1:" + std::to_string(port));
		ASSERT_TRUE(peer.Logged("to STATE_PARTY_LOBBY_PEER")) << peer.Log();
	}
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

	Instance host{"lobbyhost"};
	Instance peer{"lobbypeer"};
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
