#ifndef GAME_MENUS_TESTS_LOBBYPROCESSFIXTURE_H
#define GAME_MENUS_TESTS_LOBBYPROCESSFIXTURE_H

// Two engine programs on 127.0.0.1 under the virtual display, each on its own
// net_port: the host opens multiplayer from the root menu with xdotool's keys
// and opens its party, the peer joins it with the session's "connect".

#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "game/menus/tests/FrontEndDriver.h"
#include "tests/support/TestPorts.h"

namespace frontend {

const colour_t ROOT_PANEL = {60, 110, 170};
const colour_t PARTY_PANEL = {130, 70, 40};

inline bool On(const std::string& tga, colour_t panel) {
	return PixelsNear(tga, panel) > 640 * 480 / 10;
}

// The first of four ports in a row, free when asked, in a range no other test takes its ports from.
inline int FreePorts() {
	return kuFreePorts(10000, 1000, 4, 4);
}

// One engine of the two: the driver's program with its own folder, display window and console input.
class Instance : public Driver {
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
	using Driver::last;
	using Driver::Log;
	using Driver::Poll;
	using Driver::Shows;
	void TestBody() override {}
	// The window moved to x, y of the display, so that another program's window does not cover it.
	bool MoveTo(int x, int y) {
		Poll([&] {
			window = FirstLine("xdotool search --pid " + std::to_string(pid) + " 2>/dev/null");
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
	// Stops the program where it is, or lets it go on: a host that does not answer yet.
	bool Hold(bool held) { return pid > 0 && kill(pid, held ? SIGSTOP : SIGCONT) == 0; }
	// The log holds the line part, which the session prints as it changes state.
	bool Logged(const std::string& part) {
		return Poll([&] { return Log().find(part) != std::string::npos; });
	}
};

// A host and a peer, their folders made before each test and their programs ended after it.
class LobbyProcessTest : public testing::Test {
protected:
	LobbyProcessTest(const char* hostName, const char* peerName) : host(hostName), peer(peerName) {}

	static void SetUpTestSuite() { Display().Start(); }
	static void TearDownTestSuite() { Display().Stop(); }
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
	// The host's open party with the peer in it, the host's first option focused. With joining, the host is held
	// while the peer asks to join, and joining runs meanwhile: the peer waits on the host for as long as it takes.
	void GatherParty(int port, std::vector<std::string> hostArgs = {}, const std::function<void()>& joining = {},
	                 std::vector<std::string> peerArgs = {}) {
		host.Launch(port, hostArgs);
		ASSERT_TRUE(host.Shows([](const std::string& t) { return On(t, ROOT_PANEL); })) << host.Log();
		// the bar's third entry, multiplayer
		ASSERT_TRUE(host.Key("Right"));
		ASSERT_TRUE(host.Key("Right"));
		ASSERT_TRUE(host.Key("Return"));
		ASSERT_TRUE(host.Logged("to STATE_PARTY_LOBBY_HOST")) << host.Log();
		ASSERT_TRUE(host.Shows([](const std::string& t) { return On(t, PARTY_PANEL); })) << host.Log();
		// a new party is invite only (net_inviteOnly): the sixth option opens it, then back up to the first
		for (int i = 0; i < 5; i++) {
			ASSERT_TRUE(host.Key("Down"));
		}
		ASSERT_TRUE(host.Key("Return"));
		for (int i = 0; i < 5; i++) {
			ASSERT_TRUE(host.Key("Up"));
		}
		if (joining) {
			peerArgs.insert(peerArgs.end(), {"+set", "net_connectTimeoutInSeconds", std::to_string(BOUND_MS / 1000)});
		}
		peer.Launch(port + 1, peerArgs);
		ASSERT_TRUE(peer.Shows([](const std::string& t) { return On(t, ROOT_PANEL); })) << peer.Log();
		// beside the host's, which takes the keys
		ASSERT_TRUE(peer.MoveTo(640, 0));
		if (joining) {
			ASSERT_TRUE(host.Hold(true));
		}
		peer.Command("connect 127.0.0.1:" + std::to_string(port));
		if (joining) {
			joining();
			// the host reads the peer's requests that waited in its socket
			ASSERT_TRUE(host.Hold(false));
			ASSERT_FALSE(HasFatalFailure());
		}
		ASSERT_TRUE(peer.Logged("to STATE_PARTY_LOBBY_PEER")) << peer.Log();
	}
	// One more member of the gathered party, on its own port, its window at x, y.
	void JoinParty(Instance& member, int port, int hostPort, int x, int y, std::vector<std::string> args = {}) {
		member.Launch(port, args);
		ASSERT_TRUE(member.Shows([](const std::string& t) { return On(t, ROOT_PANEL); })) << member.Log();
		ASSERT_TRUE(member.MoveTo(x, y));
		member.Command("connect 127.0.0.1:" + std::to_string(hostPort));
		ASSERT_TRUE(member.Logged("to STATE_PARTY_LOBBY_PEER")) << member.Log();
	}

	Instance host;
	Instance peer;
};

}  // namespace frontend

#endif
