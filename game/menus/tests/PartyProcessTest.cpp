// Two engine programs on 127.0.0.1 under the virtual display, each on its own
// net_port, tried as new users would: the first opens multiplayer from the
// root menu with xdotool's keys and hosts the party, the second joins it with
// the session's "connect", both member lists show the two members, and the
// host's quick match takes both through searching into the game lobby.

#include <unistd.h>

#include <string>

#include "game/menus/tests/FrontEndDriver.h"

namespace {

using frontend::colour_t;
using frontend::PixelsNear;

const colour_t ROOT_PANEL = {60, 110, 170};
const colour_t PARTY_PANEL = {130, 70, 40};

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
	void Launch(int port) {
		Start({"+set", "net_port", std::to_string(port), "+set", "net_verbose", "1"},
		      {"ALSOFT_DRIVERS=no-such-output"});
	}
	using Driver::Command;
	using Driver::Key;
	using Driver::last;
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
	// The key with the keyboard's focus given to this program's window first: another program's window took it
	// when it opened.
	bool FocusedKey(const std::string& key) {
		const std::string focus = "xdotool windowfocus --sync " + window + " >/dev/null 2>&1";
		return !window.empty() && system(focus.c_str()) == 0 && Key(key);
	}
	// The log holds the line part, which the session prints as it changes state.
	bool Logged(const std::string& part) {
		return Poll([&] { return Log().find(part) != std::string::npos; });
	}
};

bool OnRoot(const std::string& tga) {
	return PixelsNear(tga, ROOT_PANEL) > 640 * 480 / 10;
}
bool OnParty(const std::string& tga) {
	return PixelsNear(tga, PARTY_PANEL) > 640 * 480 / 10;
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

class PartyProcessTest : public testing::Test {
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

	Instance host{"partyhost"};
	Instance peer{"partypeer"};
};

TEST_F(PartyProcessTest, APeerJoinsTheHostsPartyAndTheQuickMatchTakesBothIntoTheGameLobby) {
	// below the ephemeral range, where other tests' sockets bind
	const int port = 26000 + static_cast<int>(getpid() % 2000);
	host.Launch(port);
	ASSERT_TRUE(host.Shows(OnRoot)) << host.Log();
	// the bar's third entry, multiplayer
	ASSERT_TRUE(host.Key("Right"));
	ASSERT_TRUE(host.Key("Right"));
	ASSERT_TRUE(host.Key("Return"));
	ASSERT_TRUE(host.Logged("to STATE_PARTY_LOBBY_HOST")) << host.Log();
	ASSERT_TRUE(host.Shows(OnParty)) << host.Log();
	// a new party is invite only (net_inviteOnly): the sixth option opens it, then back up to the first
	for (int i = 0; i < 5; i++) {
		ASSERT_TRUE(host.Key("Down"));
	}
	ASSERT_TRUE(host.Key("Return"));
	for (int i = 0; i < 5; i++) {
		ASSERT_TRUE(host.Key("Up"));
	}

	peer.Launch(port + 1);
	ASSERT_TRUE(peer.Shows(OnRoot)) << peer.Log();
	// beside the host's, which takes the keys
	ASSERT_TRUE(peer.MoveTo(640, 0));
	peer.Command("connect 127.0.0.1:" + std::to_string(port));
	ASSERT_TRUE(peer.Logged("to STATE_PARTY_LOBBY_PEER")) << peer.Log();
	ASSERT_TRUE(peer.Shows(ShowsTwoMembers)) << peer.Log();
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
