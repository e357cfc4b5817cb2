// Engines on 127.0.0.1, each its own process driven through its console
// input: a client joins the host's tourney in progress, follows its warm-up,
// countdown and start, and mirrors the entities the host spawns, replaces and
// removes, the lamps it switches and breaks and the panel it hides; a second
// client joins as the one on deck, and when the first leaves it follows the
// match through its review into the next warm-up, where it is the one to play,
// until the host's frag ends that match. In a team match of three, chat lines
// typed into the host's and a client's windows reach every engine under their
// players' names, the host's scoreboard key shows the three in their teams, and
// a click on a row's voice icon mutes that row's player and a second gives the
// voice back. In capture the flag the host takes the enemy flag and brings it
// home ahead when the time limit ends the match; the client's player, walked by
// keys held on its window, captures the enemy flag, and a flag its killed
// carrier drops goes home by itself. In the flag game's warm-up the host hangs
// an arrow over its team mate, and a lag icon over the client's player while
// the client is stopped; the client's player walks onto a pickup, which
// vanishes and comes back on both engines while the host keeps the player where
// the client has it, then fires the rocket launcher it picked up: the client
// predicts the shot under the key the host makes, and both show the explosion
// at one place; a barrel the host damages goes off on both, and the host's
// player sliding down the room is shown on the client between its snapshots.

#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "game/tests/support/EngineConsole.h"
#include "sys/tests/VirtualDisplay.h"
#include "tests/support/ProgramRun.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TestPorts.h"

namespace {

// Mouse clicks on the largest window of a virtual display, through the X test extension, loaded when asked
// for so that the test program links nothing of X.
class DisplayClicker {
public:
	// An empty text when it works, else what is missing.
	std::string Open(const std::string& display) {
		x11 = dlopen("libX11.so.6", RTLD_NOW);
		xtst = dlopen("libXtst.so.6", RTLD_NOW);
		if (x11 == nullptr || xtst == nullptr) {
			return "libX11.so.6 and libXtst.so.6 (setup.sh installs libxtst6)";
		}
		openDisplay = reinterpret_cast<void* (*)(const char*)>(dlsym(x11, "XOpenDisplay"));
		closeDisplay = reinterpret_cast<int (*)(void*)>(dlsym(x11, "XCloseDisplay"));
		rootWindow = reinterpret_cast<unsigned long (*)(void*)>(dlsym(x11, "XDefaultRootWindow"));
		queryTree =
		    reinterpret_cast<int (*)(void*, unsigned long, unsigned long*, unsigned long*, unsigned long**, unsigned*)>(
		        dlsym(x11, "XQueryTree"));
		getGeometry = reinterpret_cast<int (*)(void*, unsigned long, unsigned long*, int*, int*, unsigned*, unsigned*,
		                                       unsigned*, unsigned*)>(dlsym(x11, "XGetGeometry"));
		warpPointer =
		    reinterpret_cast<int (*)(void*, unsigned long, unsigned long, int, int, unsigned, unsigned, int, int)>(
		        dlsym(x11, "XWarpPointer"));
		xfree = reinterpret_cast<int (*)(void*)>(dlsym(x11, "XFree"));
		xsync = reinterpret_cast<int (*)(void*, int)>(dlsym(x11, "XSync"));
		fakeButton =
		    reinterpret_cast<int (*)(void*, unsigned, int, unsigned long)>(dlsym(xtst, "XTestFakeButtonEvent"));
		if (openDisplay == nullptr || closeDisplay == nullptr || rootWindow == nullptr || queryTree == nullptr ||
		    getGeometry == nullptr || warpPointer == nullptr || xfree == nullptr || xsync == nullptr ||
		    fakeButton == nullptr) {
			return "the X library functions";
		}
		stringToKeysym = reinterpret_cast<unsigned long (*)(const char*)>(dlsym(x11, "XStringToKeysym"));
		keysymToKeycode = reinterpret_cast<unsigned char (*)(void*, unsigned long)>(dlsym(x11, "XKeysymToKeycode"));
		fakeKey = reinterpret_cast<int (*)(void*, unsigned, int, unsigned long)>(dlsym(xtst, "XTestFakeKeyEvent"));
		if (stringToKeysym == nullptr || keysymToKeycode == nullptr || fakeKey == nullptr) {
			return "the X keyboard functions";
		}
		dpy = openDisplay(display.c_str());
		return dpy != nullptr ? "" : "display " + display;
	}

	// A press and release of each key, by its X key name ("t", "semicolon", "Return"), into the window under the
	// pointer; false when a name has no key. The server has handled them all when it returns.
	bool Keys(const std::vector<std::string>& names) {
		for (const std::string& name : names) {
			if (!Hold(name, true) || !Hold(name, false)) {
				return false;
			}
		}
		return true;
	}
	// Holds a key down, or lets it go, in the window under the pointer; false when the name has no key.
	bool Hold(const std::string& name, bool down) {
		const unsigned char code = keysymToKeycode(dpy, stringToKeysym(name.c_str()));
		if (code == 0) {
			return false;
		}
		fakeKey(dpy, code, down ? 1 : 0, 0);
		xsync(dpy, 0);
		return true;
	}
	~DisplayClicker() {
		if (dpy != nullptr) {
			closeDisplay(dpy);
		}
	}

	// A press and release of the left button at the middle of the largest window; false when there is none.
	// The server has handled both when it returns.
	bool Click() {
		if (!Point()) {
			return false;
		}
		fakeButton(dpy, 1, 1, 0);
		fakeButton(dpy, 1, 0, 0);
		xsync(dpy, 0);
		return true;
	}

	// The left button pressed or let go where the pointer is. The server has handled it when it returns.
	void Button(bool down) {
		fakeButton(dpy, 1, down ? 1 : 0, 0);
		xsync(dpy, 0);
	}

	// The pointer to the middle of the largest window, which then takes the keys; false when there is none.
	bool Point(int atX = -1, int atY = -1) {
		const unsigned long root = rootWindow(dpy);
		unsigned long rootBack = 0, parent = 0, *children = nullptr;
		unsigned count = 0;
		if (queryTree(dpy, root, &rootBack, &parent, &children, &count) == 0) {
			return false;
		}
		int bestX = 0, bestY = 0;
		unsigned bestArea = 0, bestW = 0, bestH = 0;
		for (unsigned i = 0; i < count; i++) {
			unsigned long r = 0;
			int x = 0, y = 0;
			unsigned w = 0, h = 0, border = 0, depth = 0;
			if (getGeometry(dpy, children[i], &r, &x, &y, &w, &h, &border, &depth) != 0 && w * h > bestArea) {
				bestArea = w * h, bestX = x, bestY = y, bestW = w, bestH = h;
			}
		}
		if (children != nullptr) {
			xfree(children);
		}
		if (bestArea < 64 * 64) {
			return false;
		}
		warpPointer(dpy, 0, root, 0, 0, 0, 0, bestX + (atX >= 0 ? atX : (int)bestW / 2),
		            bestY + (atY >= 0 ? atY : (int)bestH / 2));
		xsync(dpy, 0);
		return true;
	}

private:
	void* x11 = nullptr;
	void* xtst = nullptr;
	void* dpy = nullptr;
	void* (*openDisplay)(const char*) = nullptr;
	int (*closeDisplay)(void*) = nullptr;
	unsigned long (*rootWindow)(void*) = nullptr;
	int (*queryTree)(void*, unsigned long, unsigned long*, unsigned long*, unsigned long**, unsigned*) = nullptr;
	int (*getGeometry)(void*, unsigned long, unsigned long*, int*, int*, unsigned*, unsigned*, unsigned*,
	                   unsigned*) = nullptr;
	int (*warpPointer)(void*, unsigned long, unsigned long, int, int, unsigned, unsigned, int, int) = nullptr;
	int (*xfree)(void*) = nullptr;
	int (*xsync)(void*, int) = nullptr;
	int (*fakeButton)(void*, unsigned, int, unsigned long) = nullptr;
	unsigned long (*stringToKeysym)(const char*) = nullptr;
	unsigned char (*keysymToKeycode)(void*, unsigned long) = nullptr;
	int (*fakeKey)(void*, unsigned, int, unsigned long) = nullptr;
};

// Where a player's view is and which way it looks, as "where" prints it.
struct Spot {
	bool ok = false;
	float x = 0, y = 0, z = 0, yaw = 0;
};

class NetMatchProcessTest : public kuThreeEngineTest {
protected:
	NetMatchProcessTest() : kuThreeEngineTest("vork3-netmatch-") {}

	// Whether text comes in what p printed after from within ms milliseconds, reading every engine meanwhile;
	// no failure when it does not.
	bool Within(EngineProcess& p, const std::string& text, size_t from, int ms) {
		const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
		do {
			for (EngineProcess* e : {&host, &first, &second}) {
				e->Pump();
			}
			if (p.out.find(text, from < p.out.size() ? from : p.out.size()) != std::string::npos) {
				return true;
			}
			pollfd fds[3] = {{host.output, POLLIN, 0}, {first.output, POLLIN, 0}, {second.output, POLLIN, 0}};
			poll(fds, 3, 20);
		} while (std::chrono::steady_clock::now() < deadline);
		return false;
	}

	// Lists p's entities of that name until the listing holds the text (snapshots take a moment to bring a
	// change); the last listing.
	std::string ListUntil(EngineProcess& p, const std::string& name, const std::string& text) {
		for (int tries = 0; tries < 50; tries++) {
			const size_t from = p.out.size();
			p.Send("listEntities " + name);
			const size_t end = WaitFor(p, " entities\n...", from);
			if (end == std::string::npos) {
				break;
			}
			const std::string listing = p.out.substr(from, end + strlen(" entities\n") - from);
			if (listing.find(text) != std::string::npos) {
				return listing;
			}
			usleep(100000);
		}
		return seen;
	}

	// An engine with its own folders and port, its player named for its side, cheats for the listing and spawning
	// commands, and the short countdown and review of a test match. The players' views are not drawn until the map
	// loads: the net game's map change resets com_skipGameDraw with the other variables a server may forbid, so from
	// there on each engine draws its view unless told again (Loaded).
	void Start(EngineProcess& p, const std::string& side, int port, const std::vector<std::string>& more) {
		std::vector<std::string> args = {
		    "+set", "fs_basepath", dir + "/" + side, "+set", "ui_name", side, "+set", "net_port", std::to_string(port),
		    "+set", "net_allowCheats", "1", "+set", "developer", "1", "+set", "g_countDown", "4", "+set",
		    "g_gameReviewPause", "2", "+set", "com_skipGameDraw", "1",
		    // a sanitized engine on a machine that also builds can load the map for minutes, and stall a while later:
		    // the peers wait for each other rather than drop the one that is slow
		    "+set", "net_peer_timeout_loading", "600000", "+set", "net_peerTimeoutInSeconds", "600"};
		args.insert(args.end(), more.begin(), more.end());
		p.Start(dir + "/" + side, args);
	}

	// Waits for p to load the test map, and from then on p draws no view: the map change has reset the
	// command line's com_skipGameDraw.
	void Loaded(EngineProcess& p) {
		WaitFor(p, " msec to load game/mp/testdm\n");
		p.Send("set com_skipGameDraw 1");
	}

	// Asks p for a shader parm of its entity of that name until it prints want; the last answer.
	std::string ShaderParmUntil(EngineProcess& p, const std::string& name, int parm, const std::string& want) {
		return EventUntil(p, name, "getShaderParm(" + std::to_string(parm) + ")", want);
	}

	// What a call of a script event of p's entity of that name prints, through a console script, asked until it
	// is want; the last answer.
	std::string EventUntil(EngineProcess& p, const std::string& name, const std::string& call,
	                       const std::string& want) {
		std::string answer;
		for (int tries = 0; tries < 50; tries++) {
			const size_t from = p.out.size();
			// quoted, or the console would read "$name" as a console variable's value
			p.Send("script sys.println(\"$" + name + "\"." + call + ")");
			p.Send("echo asked");
			const size_t end = WaitFor(p, "\nasked", from);
			if (end == std::string::npos) {
				break;
			}
			// the console echoes both lines before it runs them: the script's print is the line before the echo's
			const std::string text = p.out.substr(from, end - from);
			answer = text.substr(text.rfind('\n') + 1);
			if (answer == want) {
				break;
			}
			usleep(100000);
		}
		return answer;
	}

	// Where p's player is, from the line "where" prints before an echo sent after it.
	Spot Where(EngineProcess& p) {
		Spot spot;
		const std::string mark = "placed" + std::to_string(++asked);
		const size_t from = p.out.size();
		p.Send("where");
		p.Send("echo " + mark);
		const size_t end = WaitFor(p, "\n" + mark + " ", from);
		if (end == std::string::npos) {
			return spot;
		}
		const std::string text = p.out.substr(from, end - from);
		const size_t line = text.rfind("\n(");
		spot.ok = line != std::string::npos &&
		          sscanf(text.c_str() + line + 1, "(%f %f %f) %f", &spot.x, &spot.y, &spot.z, &spot.yaw) == 4;
		return spot;
	}

	// Runs the console line on p until what it prints makes done true (a snapshot or event takes a moment to
	// come); whether it did.
	bool PrintsUntil(EngineProcess& p, const std::string& line, const std::function<bool(const std::string&)>& done,
	                 int seconds = 120) {
		const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
		std::string text;
		do {
			text = Printed(p, line);
			if (done(text)) {
				return true;
			}
			usleep(50000);
		} while (std::chrono::steady_clock::now() < deadline && !text.empty());
		ADD_FAILURE() << "\"" << line << "\" never printed what was wanted; last:\n" << text;
		return false;
	}

	// The answer of a script line printing one value on p: the line before the echo sent after it (the console
	// echoes both lines before it runs them).
	std::string Answer(EngineProcess& p, const std::string& value) {
		const std::string text = Printed(p, "script sys.println(" + value + ")");
		const size_t end = text.find_last_not_of('\n');
		if (end == std::string::npos) {
			return "";
		}
		const size_t begin = text.rfind('\n', end);
		return text.substr(begin == std::string::npos ? 0 : begin + 1,
		                   end + 1 - (begin == std::string::npos ? 0 : begin + 1));
	}

	// Asks p for the value until the answer is want (a snapshot or event takes a moment to bring it); whether it
	// came.
	bool AnswerUntil(EngineProcess& p, const std::string& value, const std::string& want, int seconds = 120) {
		const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
		std::string answer;
		do {
			answer = Answer(p, value);
			if (answer == want) {
				return true;
			}
			usleep(50000);
		} while (std::chrono::steady_clock::now() < deadline);
		ADD_FAILURE() << value << " is " << answer << ", not " << want;
		return false;
	}

	// The host's player steps onto where the victim's player stands, which kills it as the host's frag (the host
	// prints it after from); false when the victim's place was not to be had. Just after a respawn the victim may
	// still tell the place its snapshots had before: a step that kills nobody is taken again.
	bool Telefrag(EngineProcess& victim, size_t from) {
		for (int tries = 0; tries < 8; tries++) {
			const Spot spot = Where(victim);
			if (!spot.ok) {
				return false;
			}
			host.Send("setviewpos " + std::to_string(spot.x) + " " + std::to_string(spot.y) + " " +
			          std::to_string(spot.z));
			if (Within(host, " was telefragged by ", from, 30000)) {
				return true;
			}
		}
		return false;
	}
};

// An entity's line in a listing, between its line ends.
std::string Listed(int number, const char* def, const char* cls, const std::string& name) {
	char line[256];
	snprintf(line, sizeof(line), "\n%4i: %-20s %-20s %s\n", number, def, cls, name.c_str());
	return line;
}

// The states a match went into, in order, from the lines that mark each change.
std::vector<std::string> StateChanges(const std::string& text) {
	static const char* const states[] = {"INACTIVE",    "WARMUP",     "COUNTDOWN", "GAMEON",
	                                     "SUDDENDEATH", "GAMEREVIEW", "NEXTGAME"};
	auto isState = [](const std::string& word) {
		return std::find(std::begin(states), std::end(states), word) != std::end(states);
	};
	std::vector<std::string> changes;
	std::istringstream in(text);
	std::string line;
	while (std::getline(in, line)) {
		const size_t arrow = line.find(" -> ");
		if (arrow != std::string::npos && isState(line.substr(0, arrow)) && isState(line.substr(arrow + 4))) {
			changes.push_back(line.substr(arrow + 4));
		}
	}
	return changes;
}

// The first n of them.
std::vector<std::string> FirstOf(const std::vector<std::string>& v, size_t n) {
	return std::vector<std::string>(v.begin(), v.begin() + (long)std::min(n, v.size()));
}

// The last n of them.
std::vector<std::string> LastOf(const std::vector<std::string>& v, size_t n) {
	return std::vector<std::string>(v.end() - (long)std::min(n, v.size()), v.end());
}

TEST_F(NetMatchProcessTest, ClientsJoinTheHostsTourneyMirrorItsEntitiesAndFollowItThroughTheReview) {
	// below the ephemeral range, where other tests' sockets bind
	const int port = kuFreePorts(26000, 1000, 4, 4);
	// one frag wins: nobody dies before the end, where the host's player kills the one on deck
	Start(host, "host", port, {"+set", "si_fragLimit", "1", "+netmap", "game/mp/testdm", "1"});
	const std::string address = HostAddress();
	ASSERT_FALSE(address.empty());
	Loaded(host);
	Start(first, "first", port + 1, {"+connect", address});
	WaitFor(host, "client 1 connected.\n");
	Loaded(first);
	// two players are enough: the host counts down into the match, and the client follows
	WaitFor(host, "COUNTDOWN -> GAMEON\n");
	WaitFor(first, "COUNTDOWN -> GAMEON\n");
	ASSERT_FALSE(HasFailure());
	const std::vector<std::string> started = {"COUNTDOWN", "GAMEON"};
	EXPECT_EQ(LastOf(StateChanges(host.out), 2), started) << host.out;
	EXPECT_EQ(LastOf(StateChanges(first.out), 2), started) << first.out;

	// both players, as the client sees them
	std::string list = ListUntil(first, "player*", "\n...2 entities\n");
	EXPECT_NE(list.find(Listed(0, "player_vorkmarine_mp", "kuPlayer", "player1")), std::string::npos) << list;
	EXPECT_NE(list.find(Listed(1, "player_vorkmarine_mp", "kuPlayer", "player2")), std::string::npos) << list;

	// an entity the host spawns appears on the client under its number
	size_t from = host.out.size();
	host.Send("spawn target_null name probe");
	host.Send("listEntities probe");
	const size_t end = WaitFor(host, " kuTarget             probe\n", from);
	ASSERT_NE(end, std::string::npos);
	const int number = atoi(host.out.substr(host.out.rfind('\n', end) + 1).c_str());
	ASSERT_GE(number, 8) << "past the players' slots";
	const std::string onClient = "entity" + std::to_string(number);
	const std::string target = Listed(number, "target_null", "kuTarget", onClient);
	list = ListUntil(first, onClient, target);
	EXPECT_NE(list.find(target), std::string::npos) << list;

	// removed and its slot taken by another kind: the client's entity there is replaced
	host.Send("remove probe");
	host.Send("spawn info_player_start name probe2");
	from = host.out.size();
	host.Send("listEntities probe2");
	WaitFor(host, " entities\n...", from);
	EXPECT_NE(seen.find(Listed(number, "info_player_start", "kuPlayerStart", "probe2")), std::string::npos)
	    << "the freed slot\n"
	    << seen;
	const std::string start = Listed(number, "info_player_start", "kuPlayerStart", onClient);
	list = ListUntil(first, onClient, start);
	EXPECT_NE(list.find(start), std::string::npos) << list;

	// removed for good: it vanishes from the client
	host.Send("remove probe2");
	list = ListUntil(first, onClient, "\n...0 entities\n");
	EXPECT_NE(list.find("\n...0 entities\n"), std::string::npos) << list;

	// the map's two faint lamps (a colour the snapshot's bytes hold exactly): the client follows one switched off and
	// on again by its snapshot state, and the other broken (it breaks when triggered) by an entity event
	EXPECT_EQ(ShaderParmUntil(first, "lamp_switched", 0, "0.200000"), "0.200000");
	EXPECT_EQ(ShaderParmUntil(first, "lamp_fragile", 7, "0"), "0");
	host.Send("trigger lamp_switched");
	host.Send("trigger lamp_fragile");
	EXPECT_EQ(ShaderParmUntil(first, "lamp_switched", 0, "0"), "0") << "switched off";
	EXPECT_EQ(ShaderParmUntil(first, "lamp_fragile", 7, "1"), "1") << "broken";
	host.Send("trigger lamp_switched");
	EXPECT_EQ(ShaderParmUntil(first, "lamp_switched", 0, "0.200000"), "0.200000") << "switched on again";
	EXPECT_EQ(ShaderParmUntil(host, "lamp_fragile", 7, "1"), "1") << "broken on the host too";
	// the map's panel, hidden and shown again by the host's trigger: the client follows its snapshot state
	EXPECT_EQ(EventUntil(first, "panel", "isHidden()", "0"), "0");
	host.Send("trigger panel");
	EXPECT_EQ(EventUntil(first, "panel", "isHidden()", "1"), "1") << "hidden";
	host.Send("trigger panel");
	EXPECT_EQ(EventUntil(first, "panel", "isHidden()", "0"), "0") << "shown again";

	// a second client joins the match in progress and waits on deck
	Start(second, "second", port + 2, {"+connect", address});
	WaitFor(host, "client 2 connected.\n");
	Loaded(second);
	list = ListUntil(second, "player*", "\n...3 entities\n");
	EXPECT_NE(list.find(Listed(2, "player_vorkmarine_mp", "kuPlayer", "player3")), std::string::npos) << list;
	ASSERT_FALSE(HasFailure());

	// the first client leaves: a tourney without its second player ends, and the review passes into the next
	// warm-up, where the one on deck plays the host; the client sees the host's states by snapshot, so it may
	// miss those that last a frame
	const size_t hostLeft = host.out.size(), secondLeft = second.out.size();
	EXPECT_EQ(Stop(first), 0) << first.out;
	WaitFor(host, "COUNTDOWN -> GAMEON\n", hostLeft);
	WaitFor(second, "COUNTDOWN -> GAMEON\n", secondLeft);
	const std::vector<std::string> hostReview = StateChanges(host.out.substr(hostLeft));
	const std::vector<std::string> review = {"GAMEREVIEW", "NEXTGAME", "WARMUP", "COUNTDOWN", "GAMEON"};
	EXPECT_EQ(hostReview, review) << host.out.substr(hostLeft);
	const std::vector<std::string> secondReview = StateChanges(second.out.substr(secondLeft));
	EXPECT_EQ(FirstOf(secondReview, 1), FirstOf(review, 1)) << second.out.substr(secondLeft);
	EXPECT_EQ(LastOf(secondReview, 2), LastOf(review, 2)) << second.out.substr(secondLeft);
	EXPECT_TRUE(std::includes(review.begin(), review.end(), secondReview.begin(), secondReview.end(),
	                          [&](const std::string& a, const std::string& b) {
		                          return std::find(review.begin(), review.end(), a) <
		                                 std::find(review.begin(), review.end(), b);
	                          }))
	    << "in the host's order\n"
	    << second.out.substr(secondLeft);
	const std::string newMatch = host.out.substr(host.out.find("COUNTDOWN -> GAMEON\n", hostLeft));
	EXPECT_NE(newMatch.find("TOURNEY NewState :> Player 2 On Deck \n"), std::string::npos) << newMatch;
	EXPECT_EQ(newMatch.find("Player 2 Benched"), std::string::npos) << newMatch;
	ASSERT_FALSE(HasFailure());

	// the host's player kills the client's by stepping onto it: that frag is the limit, and after the leader's
	// moment of confirmation both engines go into the review with the host's player named the winner
	const size_t hostFragged = host.out.size(), secondFragged = second.out.size();
	ASSERT_TRUE(Telefrag(second, hostFragged));
	const char* const by = " was telefragged by ";
	const size_t fragged = WaitFor(host, by, hostFragged);
	ASSERT_NE(fragged, std::string::npos);
	const size_t nameAt = fragged + strlen(by);
	const std::string wins = host.out.substr(nameAt, host.out.find('\n', nameAt) - nameAt) + " wins\n";
	const size_t reviewed = WaitFor(host, "GAMEON -> GAMEREVIEW\n", fragged);
	ASSERT_NE(reviewed, std::string::npos);
	EXPECT_NE(host.out.rfind("enter FragLimit timeout, player 0 is leader\n", reviewed), std::string::npos);
	EXPECT_NE(WaitFor(host, "\n" + wins, reviewed), std::string::npos) << "the review opens with the winner";
	EXPECT_NE(WaitFor(second, "-> GAMEREVIEW\n", secondFragged), std::string::npos);
	EXPECT_NE(WaitFor(second, "\n" + wins, secondFragged), std::string::npos);

	EXPECT_EQ(Stop(second), 0) << second.out;
	EXPECT_EQ(Stop(host), 0) << host.out;
	// the players keep no state of their own yet: the host sends none rather than refusing it at every send
	EXPECT_EQ(host.out.find("WARNING: Snap obj"), std::string::npos) << host.out;
}

TEST_F(NetMatchProcessTest, TheReviewsScoreboardTakesTheClientsClicksUntilPlayResumes) {
	const int port = kuFreePorts(26000, 1000, 4, 4);
	// The review lasts game time, and the clicks are read within a few frames of it however loaded the machine
	// is (frames and game time slow down together); a loaded machine stretches each game second several times
	// over in sanitized engines, so a longer review only makes the wall-clock wait longer.
	Start(host, "host", port, {"+set", "g_gameReviewPause", "10", "+netmap", "game/mp/testdm", "1"});
	const std::string address = HostAddress();
	ASSERT_FALSE(address.empty());
	Loaded(host);
	Start(first, "first", port + 1, {"+connect", address});
	Loaded(first);
	WaitFor(host, "COUNTDOWN -> GAMEON\n");
	ASSERT_FALSE(HasFailure());

	// the clicked client has a display of its own, so its window is the only one there
	kuVirtualDisplay own;
	ASSERT_TRUE(own.Start());
	const std::string ownDisplay = getenv("DISPLAY");
	Start(second, "second", port + 2, {"+connect", address});
	WaitFor(host, "client 2 connected.\n");
	WaitFor(second, " msec to load game/mp/testdm\n");
	// the scoreboard the clicks go to is 2D: the world under it need not be drawn
	second.Send("set r_skipRender 1");
	DisplayClicker clicker;
	const std::string missing = clicker.Open(ownDisplay);
	ASSERT_EQ(missing, "") << "no clicks without " << missing;
	second.Send("bind MOUSE1 \"echo clicked through\"");

	// Clicks until one runs the binding (or the time is up): with the scoreboard away a click is play.
	auto clickedThrough = [&](const char* when) {
		const size_t from = second.out.size();
		for (int tries = 0; tries < 100; tries++) {
			clicker.Click();
			if (Within(second, "clicked through", from, 500)) {
				return true;
			}
		}
		ADD_FAILURE() << "no click ran the binding " << when;
		return false;
	};
	// The frames after the clicks have read them when a console line sent after them has come round twice
	// (echo ends its text with a blank).
	auto settle = [&](const char* mark) {
		for (int round = 0; round < 2; round++) {
			const size_t from = second.out.size();
			second.Send(std::string("echo ") + mark + std::to_string(round));
			WaitFor(second, "\n" + (mark + std::to_string(round)), from);
		}
	};
	ASSERT_TRUE(clickedThrough("in play"));

	// the first client leaves: the review opens the scoreboard on the one still here
	const size_t secondLeft = second.out.size();
	EXPECT_EQ(Stop(first), 0) << first.out;
	ASSERT_NE(WaitFor(second, "-> GAMEREVIEW\n", secondLeft), std::string::npos);
	const size_t reviewed = second.out.size();
	for (int i = 0; i < 3; i++) {
		ASSERT_TRUE(clicker.Click());
	}
	settle("settled");
	const std::string during = second.out.substr(reviewed);
	ASSERT_EQ(during.find("GAMEREVIEW ->"), std::string::npos) << "the review ended before the clicks were read";
	EXPECT_EQ(during.find("clicked through"), std::string::npos) << "the open scoreboard let a click through\n"
	                                                             << during;

	// the review passes into the next warm-up, which puts the scoreboard away: clicks are play again
	const size_t hostReviewed = host.out.rfind("-> GAMEREVIEW\n");
	ASSERT_NE(WaitFor(second, "GAMEREVIEW -> ", reviewed, 600), std::string::npos)
	    << "the host after its review began:\n"
	    << host.out.substr(hostReviewed == std::string::npos ? 0 : hostReviewed);
	EXPECT_TRUE(clickedThrough("after the review"));

	EXPECT_EQ(Stop(second), 0) << second.out;
	EXPECT_EQ(Stop(host), 0) << host.out;
}

TEST_F(NetMatchProcessTest, TheHostTakesTheEnemyFlagByWalkingOntoItAndTheClientFollowsItAndItsNuggets) {
	const int port = kuFreePorts(26000, 1000, 4, 4);
	// a match of a minute, which the host's capture at the end leads when the time is up
	Start(host, "host", port, {"+set", "si_timeLimit", "1", "+netmap", "game/mp/testdm", "4"});
	const std::string address = HostAddress();
	ASSERT_FALSE(address.empty());
	Loaded(host);
	Start(first, "first", port + 1, {"+connect", address});
	WaitFor(host, "client 1 connected.\n");
	Loaded(first);
	// both joined on red: the restart balances the teams, and a team on each side counts down into the match
	host.Send("serverMapRestart");
	WaitFor(host, "COUNTDOWN -> GAMEON\n");
	WaitFor(first, "COUNTDOWN -> GAMEON\n");
	ASSERT_FALSE(HasFailure());

	// the host's player steps onto both flags where they lie at their bases: its own team's does nothing, the
	// enemy's it takes, and the client follows by the flag's event
	size_t hostFrom = host.out.size(), firstFrom = first.out.size();
	const char* taken = nullptr;
	for (const auto& [spot, flag] :
	     {std::make_pair("setviewpos 24 0 -60", "flag_red"), std::make_pair("setviewpos 488 0 -60", "flag_blue")}) {
		host.Send(spot);
		if (Within(host, "Event_TakeFlag()!\n", hostFrom, 5000)) {
			taken = flag;
			break;
		}
	}
	ASSERT_NE(taken, nullptr) << host.out.substr(hostFrom);
	WaitFor(first, "Event_TakeFlag()!\n", firstFrom);
	ASSERT_FALSE(HasFailure());
	EXPECT_EQ(host.out.find("Event_FlagReturn()!\n", hostFrom), std::string::npos) << "its own flag stays put";

	// its carrier throws nuggets behind him every two seconds, which the client mirrors
	const std::string nugget = ListUntil(host, "*", " item_flag_nugget ");
	EXPECT_NE(nugget.find(" item_flag_nugget "), std::string::npos) << nugget;
	const std::string mirrored = ListUntil(first, "entity*", " item_flag_nugget ");
	EXPECT_NE(mirrored.find(" item_flag_nugget "), std::string::npos) << mirrored;
	ASSERT_FALSE(HasFailure());

	// home with it onto its own flag: a capture puts its team ahead, and when the minute is up (the host's game
	// hurried on meanwhile) the time limit ends the match on both engines, where a tie would have gone on into
	// sudden death
	hostFrom = host.out.size(), firstFrom = first.out.size();
	host.Send(std::string("setviewpos ") + (std::string(taken) == "flag_blue" ? "24" : "488") + " 0 -60");
	ASSERT_NE(WaitFor(host, "Event_FlagCapture()!\n", hostFrom), std::string::npos);
	const std::string played = host.out.substr(host.out.rfind("COUNTDOWN -> GAMEON\n"));
	ASSERT_EQ(played.find("SUDDENDEATH"), std::string::npos) << "the minute was up before the capture\n" << played;
	host.Send("timescale 5");
	const size_t ended = WaitFor(host, "GAMEON -> GAMEREVIEW\n", hostFrom);
	host.Send("timescale 1");
	ASSERT_NE(ended, std::string::npos);
	EXPECT_NE(WaitFor(host, "Time is up\n", ended), std::string::npos);
	EXPECT_NE(WaitFor(first, "-> GAMEREVIEW\n", firstFrom), std::string::npos);
	EXPECT_NE(WaitFor(first, "Time is up\n", firstFrom), std::string::npos);
	EXPECT_EQ(host.out.find("SUDDENDEATH", hostFrom), std::string::npos) << host.out.substr(hostFrom);
	EXPECT_EQ(host.out.find("ERROR"), std::string::npos) << host.out;

	EXPECT_EQ(Stop(first), 0) << first.out;
	EXPECT_EQ(Stop(host), 0) << host.out;
}

TEST_F(NetMatchProcessTest, TheClientsPlayerCapturesTheEnemyFlagAndADroppedFlagGoesHomeByItself) {
	const int port = kuFreePorts(26000, 1000, 4, 4);
	const int dropLimit = 6;
	Start(host, "host", port,
	      {"+set", "si_flagDropTimeLimit", std::to_string(dropLimit), "+netmap", "game/mp/testdm", "4"});
	const std::string address = HostAddress();
	ASSERT_FALSE(address.empty());
	Loaded(host);
	// the walking client has a display of its own, so its window is the only one there to take the keys
	kuVirtualDisplay own;
	ASSERT_TRUE(own.Start());
	const std::string ownDisplay = getenv("DISPLAY");
	Start(first, "first", port + 1, {"+connect", address});
	WaitFor(host, "client 1 connected.\n");
	// its keys need its window, not the world drawn in it
	WaitFor(first, " msec to load game/mp/testdm\n");
	first.Send("set r_skipRender 1");
	// both joined on red: the restart balances the teams, and a team on each side counts down into the match
	host.Send("serverMapRestart");
	WaitFor(host, "COUNTDOWN -> GAMEON\n");
	WaitFor(first, "COUNTDOWN -> GAMEON\n");
	ASSERT_FALSE(HasFailure());
	DisplayClicker keys;
	const std::string missing = keys.Open(ownDisplay);
	ASSERT_EQ(missing, "") << "no walking without " << missing;
	ASSERT_TRUE(keys.Point());

	auto where = [&]() { return Where(first); };
	// Holds a key on the client's window until done says so, looking where the player is between the looks;
	// where it is then. The key is let go however it ends.
	auto walk = [&](const char* key, const std::function<bool(const Spot&)>& done) {
		Spot spot;
		EXPECT_TRUE(keys.Hold(key, true)) << key;
		for (int looks = 0; looks < 3000; looks++) {
			spot = where();
			if (!spot.ok || done(spot)) {
				break;
			}
		}
		EXPECT_TRUE(keys.Hold(key, false)) << key;
		EXPECT_TRUE(spot.ok && done(spot)) << "held " << key << " to (" << spot.x << " " << spot.y << ")\n"
		                                   << host.out.substr(host.out.size() > 4000 ? host.out.size() - 4000 : 0);
		return spot;
	};
	auto hostPrints = [&](const char* text, size_t from) {
		return [this, text, from](const Spot&) { return Within(host, text, from, 0); };
	};

	// the client's player stands where the host spawned it, on a spot at its team's end, looking down the room
	// toward the other end (a snapshot may take a moment to bring it there)
	Spot start;
	for (int looks = 0; looks < 300; looks++) {
		start = where();
		if (!start.ok || std::fabs(std::fabs(start.y) - 64.0f) < 1.0f) {
			break;
		}
		usleep(100000);
	}
	ASSERT_TRUE(start.ok) << first.out;
	ASSERT_NEAR(std::fabs(start.y), 64.0f, 1.0f) << "off the spots\n" << first.out;
	ASSERT_LT(std::fabs(start.yaw), 1.0f) << first.out;
	const bool red = start.x < 256.0f;
	const char* ahead = red ? "w" : "s";
	const char* back = red ? "s" : "w";
	const std::string score = red ? "Red 1, Blue 0\n" : "Red 0, Blue 1\n";
	// Where the player comes to rest: two looks in a row see it at the same place.
	auto still = [&]() {
		Spot last = where(), now;
		for (int looks = 0; looks < 300 && last.ok; looks++, last = now) {
			usleep(100000);
			now = where();
			if (!now.ok || (now.x == last.x && now.y == last.y)) {
				return now;
			}
		}
		return last;
	};
	// sideways onto the middle of the room, where the flags stand (right is toward -y): each step is let go half
	// way to it, as the player slides on a little after the key; a step that overshoots, as a key let go late on
	// a loaded machine does, makes the next ones let go sooner, so the steps close in rather than swing across
	Spot side = still();
	float letGo = 0.5f;  // of the way still to go, travelled before the key is let go
	for (int steps = 0; steps < 40 && side.ok && std::fabs(side.y) > 8.0f; steps++) {
		const float from = side.y;
		walk(from > 0.0f ? "d" : "a", [&](const Spot& s) { return std::fabs(s.y - from) > std::fabs(from) * letGo; });
		side = still();
		if (std::fabs(side.y) >= std::fabs(from) * (1.0f - letGo)) {
			letGo = std::max(letGo / 2.0f, 0.05f);
		}
	}
	ASSERT_TRUE(side.ok);
	ASSERT_LE(std::fabs(side.y), 8.0f) << first.out;
	ASSERT_FALSE(HasFailure());

	// on to the enemy flag, which the host gives him and the client follows
	size_t hostFrom = host.out.size(), firstFrom = first.out.size();
	walk(ahead, hostPrints("Event_TakeFlag()!\n", hostFrom));
	ASSERT_FALSE(HasFailure());
	EXPECT_NE(WaitFor(host, " took your flag\n", hostFrom), std::string::npos);
	EXPECT_NE(WaitFor(first, " took the enemy flag\n", firstFrom), std::string::npos);

	// home with it into his base: the host scores the capture, and both engines show it and the new score
	hostFrom = host.out.size(), firstFrom = first.out.size();
	walk(back, hostPrints("Event_FlagCapture()!\n", hostFrom));
	ASSERT_FALSE(HasFailure());
	EXPECT_NE(WaitFor(host, " captured your flag\n", hostFrom), std::string::npos);
	EXPECT_NE(WaitFor(host, "\n" + score, hostFrom), std::string::npos);
	EXPECT_NE(WaitFor(first, "Event_FlagCapture()!\n", firstFrom), std::string::npos) << "the flag home again";
	EXPECT_NE(WaitFor(first, " captured the enemy flag\n", firstFrom), std::string::npos);
	EXPECT_NE(WaitFor(first, "\n" + score, firstFrom), std::string::npos);
	ASSERT_FALSE(HasFailure());

	// taken again and carried back to the middle of the room, where the host kills its carrier: the flag lies
	// there until the limit has passed, then goes home by itself, on both engines
	hostFrom = host.out.size();
	walk(ahead, hostPrints("Event_TakeFlag()!\n", hostFrom));
	walk(back, [&](const Spot& s) { return red ? s.x < 256.0f : s.x > 256.0f; });
	ASSERT_FALSE(HasFailure());
	hostFrom = host.out.size(), firstFrom = first.out.size();
	host.Send("damage player2 1000");
	const size_t dropped = WaitFor(host, "Event_DropFlag()!\n", hostFrom);
	ASSERT_NE(dropped, std::string::npos);
	const auto droppedAt = std::chrono::steady_clock::now();
	EXPECT_NE(WaitFor(first, "Event_DropFlag()!\n", firstFrom), std::string::npos);
	ASSERT_NE(WaitFor(host, "Event_FlagReturn()!\n", dropped), std::string::npos);
	// game time runs no faster than the clock
	const auto lay = std::chrono::steady_clock::now() - droppedAt;
	EXPECT_GE(lay, std::chrono::seconds(dropLimit - 1));
	EXPECT_NE(WaitFor(host, "The " + std::string(red ? "Blue" : "Red") + " flag is home\n", dropped), std::string::npos)
	    << "returned by nobody";
	EXPECT_NE(WaitFor(first, "Event_FlagReturn()!\n", firstFrom), std::string::npos);
	EXPECT_EQ(host.out.find(" returned ", hostFrom), std::string::npos) << host.out.substr(hostFrom);
	EXPECT_EQ(host.out.find("ERROR"), std::string::npos) << host.out;

	EXPECT_EQ(Stop(first), 0) << first.out;
	EXPECT_EQ(Stop(host), 0) << host.out;
}

// The horizontal bands of a 24-bit screenshot whose rows hold at least a quarter of a line in the colour (give or
// take a little); -1 when it is no such shot.
int ColourBands(const std::string& tga, int r, int g, int b) {
	if (tga.size() < 18 || tga[2] != 2 || (unsigned char)tga[16] != 24) {
		return -1;
	}
	const int w = (unsigned char)tga[12] | (unsigned char)tga[13] << 8;
	const int h = (unsigned char)tga[14] | (unsigned char)tga[15] << 8;
	const size_t start = 18 + (unsigned char)tga[0];
	if (w == 0 || tga.size() < start + (size_t)w * h * 3) {
		return -1;
	}
	auto near = [](int a, int b) { return std::abs(a - b) <= 24; };
	int bands = 0;
	bool inBand = false;
	for (int y = 0; y < h; y++) {
		int matching = 0;
		for (int x = 0; x < w; x++) {
			const unsigned char* px = (const unsigned char*)tga.data() + start + ((size_t)y * w + x) * 3;
			matching += near(px[2], r) && near(px[1], g) && near(px[0], b);
		}
		const bool in = matching >= w / 4;
		bands += in && !inBand;
		inBand = in;
	}
	return bands;
}

TEST_F(NetMatchProcessTest, ChatLinesTypedOnTheHostAndOnAClientReachEveryoneAndTheScoreboardKeyShowsTheTeams) {
	const int port = kuFreePorts(26000, 1000, 4, 4);
	// Each typing engine has a display of its own, so its window is the only one there to take the keys, and it
	// draws its frames, where the HUD with its chat line and the scoreboard are: only their 2D, once it has
	// loaded the map (a map change of a net game resets the variables a server may forbid, this one among them).
	const std::string shared = getenv("DISPLAY");
	kuVirtualDisplay hostScreen, firstScreen;
	ASSERT_TRUE(hostScreen.Start());
	const std::string hostDisplay = getenv("DISPLAY");
	const std::vector<std::string> drawn = {"+set", "com_skipGameDraw", "0"};
	std::vector<std::string> args = drawn;
	for (const char* arg :
	     {"+set", "r_windowWidth", "640", "+set", "r_windowHeight", "480", "+netmap", "game/mp/testdm", "2"}) {
		args.push_back(arg);
	}
	Start(host, "host", port, args);
	const std::string address = HostAddress();
	ASSERT_FALSE(address.empty());
	WaitFor(host, " msec to load game/mp/testdm\n");
	host.Send("set r_skipRender 1");
	// the host tells of the client's shots it catches up (a net game's map change resets the debugging variables)
	host.Send("set g_projectileDebug 1");
	ASSERT_TRUE(firstScreen.Start());
	const std::string firstDisplay = getenv("DISPLAY");
	args = drawn;
	args.insert(args.end(), {"+connect", address});
	Start(first, "first", port + 1, args);
	setenv("DISPLAY", shared.c_str(), 1);
	WaitFor(host, "client 1 connected.\n");
	WaitFor(first, " msec to load game/mp/testdm\n");
	first.Send("set r_skipRender 1");
	Start(second, "second", port + 2, {"+connect", address});
	WaitFor(host, "client 2 connected.\n");
	WaitFor(second, " msec to load game/mp/testdm\n");
	// the third only reads what reaches it
	second.Send("set com_skipGameDraw 1");
	// all joined on red: the restart balances the teams, and a team on each side counts down into the match
	host.Send("serverMapRestart");
	WaitFor(second, "COUNTDOWN -> GAMEON\n");
	WaitFor(first, "COUNTDOWN -> GAMEON\n");
	ASSERT_FALSE(HasFailure());

	// Keys on p's window, once a key is seen to reach its bindings.
	auto keysOn = [&](EngineProcess& p, DisplayClicker& keys, const std::string& display) {
		const std::string missing = keys.Open(display);
		ASSERT_EQ(missing, "") << "no typing without " << missing;
		// the pointer over the window, which then takes the keys
		ASSERT_TRUE(keys.Click());
		p.Send("bind F6 \"echo keyed\"");
		const size_t bound = p.out.size();
		bool keyed = false;
		for (int tries = 0; tries < 50 && !keyed; tries++) {
			ASSERT_TRUE(keys.Keys({"F6"}));
			keyed = Within(p, "keyed", bound, 500);
		}
		ASSERT_TRUE(keyed) << "the window took no keys\n" << p.out.substr(bound);
	};
	DisplayClicker hostKeys, firstKeys;
	keysOn(host, hostKeys, hostDisplay);
	keysOn(first, firstKeys, firstDisplay);
	ASSERT_FALSE(HasFailure());

	// The frames after the keys have read them when a console line sent after them has come round twice.
	auto settle = [&](EngineProcess& p, const char* mark) {
		for (int round = 0; round < 2; round++) {
			const size_t from = p.out.size();
			p.Send(std::string("echo ") + mark + std::to_string(round));
			WaitFor(p, "\n" + (mark + std::to_string(round)), from);
		}
	};
	// The chat key on p's window, then the line typed into the chat line that opens, which every engine then
	// prints under the name of p's player (the console prints it without its colour escapes).
	auto chat = [&](EngineProcess& p, const std::string& name, DisplayClicker& keys,
	                const std::vector<std::string>& typed, const std::string& text) {
		const size_t hostFrom = host.out.size(), firstFrom = first.out.size(), secondFrom = second.out.size();
		EXPECT_TRUE(keys.Keys({"t"}));
		settle(p, "opened");
		std::vector<std::string> enter = typed;
		enter.push_back("Return");
		EXPECT_TRUE(keys.Keys(enter));
		const std::string line = name + ": " + text + "\n";
		EXPECT_NE(WaitFor(host, line, hostFrom, 60), std::string::npos);
		EXPECT_NE(WaitFor(first, line, firstFrom, 60), std::string::npos);
		EXPECT_NE(WaitFor(second, line, secondFrom, 60), std::string::npos);
	};
	// typed on the host: what follows the ";" is no command, and the host is still there
	chat(host, "host", hostKeys, {"h", "i", "semicolon", "space", "q", "u", "i", "t"}, "hi; quit");
	settle(host, "still");
	ASSERT_FALSE(HasFailure());
	// typed on a client, whose player neither thinks nor is the host: it goes to the host, which hands it on
	chat(first, "first", firstKeys, {"y", "o", "space", "a", "l", "l"}, "yo all");
	ASSERT_FALSE(HasFailure());

	// The scoreboard key on the host's window opens the team screen: a row for each of the three in its team's
	// colour, reds from the top and blues below; none before the key.
	auto shot = [&](const char* name) {
		const size_t from = host.out.size();
		host.Send(kuShotCommands(name));
		WaitFor(host, std::string("Wrote ") + name + "\n", from);
		std::ifstream in(dir + "/host/data/vork3/base/" + name, std::ios::binary);
		return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
	};
	const int red[3] = {150, 40, 40}, blue[3] = {40, 60, 160};
	const std::string before = shot("noscores.tga");
	EXPECT_EQ(ColourBands(before, red[0], red[1], red[2]), 0);
	EXPECT_EQ(ColourBands(before, blue[0], blue[1], blue[2]), 0);
	ASSERT_TRUE(hostKeys.Keys({"f"}));
	// The rows' voice icons stand at their right ends, light while nobody is muted.
	struct icon_t {
		int x, y;
	};
	auto near = [](const std::string& tga, int x, int y, int r, int g, int b, int by) {
		const unsigned char* px = (const unsigned char*)tga.data() + 18 + ((size_t)(479 - y) * 640 + x) * 3;
		return std::abs(px[2] - r) <= by && std::abs(px[1] - g) <= by && std::abs(px[0] - b) <= by;
	};
	auto findIcons = [&](const std::string& tga) {
		std::vector<icon_t> found;
		for (int y = 0; y < 480 && tga.size() >= 18 + 640 * 480 * 3; y++) {
			const bool onRow =
			    near(tga, 100, y, red[0], red[1], red[2], 24) || near(tga, 100, y, blue[0], blue[1], blue[2], 24);
			for (int x = 500; x < 546 && onRow && (found.empty() || y > found.back().y + 12); x++) {
				if (near(tga, x, y, 240, 240, 240, 12)) {
					found.push_back({x, y});
					break;
				}
			}
		}
		return found;
	};
	// pixels of a colour over an icon's square
	auto onIcon = [&](const std::string& tga, icon_t icon, int r, int g, int b) {
		int count = 0;
		for (int y = icon.y; y < icon.y + 6; y++) {
			for (int x = icon.x; x < icon.x + 6; x++) {
				count += near(tga, x, y, r, g, b, 16);
			}
		}
		return count;
	};
	std::vector<icon_t> icons;
	const int muted[3] = {220, 40, 40}, quiet[3] = {240, 240, 240};
	auto mutedIcons = [&](const std::string& tga) {
		std::string out;
		for (const icon_t& icon : icons) {
			out += onIcon(tga, icon, muted[0], muted[1], muted[2]) >= 20   ? "M"
			       : onIcon(tga, icon, quiet[0], quiet[1], quiet[2]) >= 20 ? "-"
			                                                               : "?";
		}
		return out;
	};
	int reds = 0, blues = 0;
	std::string scores;
	// the movie plays its opening before the screen rolls on, and the rows come before their icons
	for (int tries = 0; tries < 30 && (reds + blues < 3 || icons.size() < 3 || mutedIcons(scores) != "---"); tries++) {
		settle(host, "scores");
		scores = shot("scores.tga");
		reds = ColourBands(scores, red[0], red[1], red[2]);
		blues = ColourBands(scores, blue[0], blue[1], blue[2]);
		icons = findIcons(scores);
	}
	EXPECT_EQ(reds + blues, 3) << reds << " red and " << blues << " blue rows";
	EXPECT_GE(reds, 1);
	EXPECT_GE(blues, 1);
	ASSERT_FALSE(HasFailure());

	// A click on a row's voice icon mutes that row's player, and the icon shows it in its muted red; a second
	// click gives the voice back.
	ASSERT_EQ(icons.size(), 3u) << "an icon on each row";
	ASSERT_EQ(mutedIcons(scores), "---");
	for (const char* want : {"M--", "---"}) {
		// The pointer onto the icon, the press and the release each in frames of their own: on a loaded machine
		// a move and a click sent at once reached the movie in one frame, and the click was now and then lost.
		ASSERT_TRUE(hostKeys.Point(icons[0].x + 2, icons[0].y + 2));
		settle(host, "over");
		hostKeys.Button(true);
		settle(host, "pressed");
		hostKeys.Button(false);
		settle(host, "released");
		// the pointer away again, where its cursor covers no icon
		ASSERT_TRUE(hostKeys.Point());
		std::string shown;
		for (int tries = 0; tries < 30 && shown != want; tries++) {
			settle(host, "voice");
			shown = mutedIcons(shot("voice.tga"));
		}
		EXPECT_EQ(shown, want);
	}
	ASSERT_FALSE(HasFailure());

	EXPECT_EQ(Stop(second), 0) << second.out;
	EXPECT_EQ(Stop(first), 0) << first.out;
	EXPECT_EQ(Stop(host), 0) << host.out;
}

// The number and name of the first entity of that definition in a listing, or -1.
std::pair<int, std::string> ListedAs(const std::string& listing, const std::string& def) {
	std::istringstream in(listing);
	std::string line;
	while (std::getline(in, line)) {
		char number[16], name[128], cls[128], what[128];
		if (sscanf(line.c_str(), "%15[ 0-9]: %127s %127s %127s", number, name, cls, what) == 4 && name == def) {
			return {atoi(number), what};
		}
	}
	return {-1, ""};
}

// How often the render model of that name is in a listing of render entities.
int RenderModels(const std::string& listing, const std::string& model) {
	int n = 0;
	for (size_t at = listing.find(" " + model + "\n"); at != std::string::npos;
	     at = listing.find(" " + model + "\n", at + 1)) {
		n++;
	}
	return n;
}

TEST_F(NetMatchProcessTest, BothEnginesSeeTheClientsWalkPickupAndShotAndABarrelGoOffAndTheHostMarksItsMateAndItsLag) {
	const int port = kuFreePorts(26000, 1000, 4, 4);
	// a client whose packets stop for a second lags; both engines run their games on a thread of their own
	Start(host, "host", port,
	      {"+set", "com_smp", "1", "+set", "net_clientMaxPrediction", "1000", "+netmap", "game/mp/testdm", "4"});
	const std::string address = HostAddress();
	ASSERT_FALSE(address.empty());
	WaitFor(host, " msec to load game/mp/testdm\n");
	// the render entities are listed from the world the last view showed: each engine goes through the front end
	// of its views without drawing them
	host.Send("set r_skipRender 1");
	// the host tells of the client's shots it catches up (a net game's map change resets the debugging variables)
	host.Send("set g_projectileDebug 1");
	// the walking and shooting client has a display of its own, so its window is the only one there to take keys
	kuVirtualDisplay own;
	ASSERT_TRUE(own.Start());
	const std::string ownDisplay = getenv("DISPLAY");
	Start(first, "first", port + 1, {"+set", "com_smp", "1", "+connect", address});
	WaitFor(host, "client 1 connected.\n");
	WaitFor(first, " msec to load game/mp/testdm\n");
	first.Send("set r_skipRender 1");
	first.Send("set com_skipGameDraw 0");
	// and the client of the shots it predicts
	first.Send("set cg_predictedSpawn_debug 1");
	ASSERT_FALSE(HasFailure());
	auto sprites = [&](EngineProcess& p, int want) {
		return PrintsUntil(p, "listRenderEntityDefs",
		                   [want](const std::string& text) { return RenderModels(text, "_SPRITE") == want; });
	};

	// both joined on red: in the warm-up of the flag game the host shows an arrow over its team mate
	EXPECT_TRUE(sprites(host, 1)) << "the team arrow";
	// the restart balances the teams: the client's player is an enemy now, with no arrow
	host.Send("serverMapRestart");
	WaitFor(host, "COUNTDOWN -> GAMEON\n");
	WaitFor(first, "COUNTDOWN -> GAMEON\n");
	ASSERT_FALSE(HasFailure());
	EXPECT_TRUE(sprites(host, 0)) << "an enemy's arrow";

	// the client stops where it stands: past net_clientMaxPrediction without its packets the host hangs the lag
	// icon over its player, and takes it away once they come again
	first.Signal(SIGSTOP);
	const bool lagged = sprites(host, 1);
	first.Signal(SIGCONT);
	EXPECT_TRUE(lagged) << "the lag icon";
	EXPECT_TRUE(sprites(host, 0)) << "the lag icon after the client came back";
	ASSERT_FALSE(HasFailure());

	DisplayClicker keys;
	const std::string missing = keys.Open(ownDisplay);
	ASSERT_EQ(missing, "") << "no walking without " << missing;
	ASSERT_TRUE(keys.Point());
	// the client's player stands on a spot at its team's end, looking down the room toward the other
	Spot start;
	for (int looks = 0; looks < 300; looks++) {
		start = Where(first);
		if (!start.ok || std::fabs(std::fabs(start.y) - 64.0f) < 1.0f) {
			break;
		}
		usleep(100000);
	}
	ASSERT_TRUE(start.ok) << first.out;
	ASSERT_NEAR(std::fabs(start.y), 64.0f, 1.0f) << "off the spots\n" << first.out;
	const float ahead = start.x < 256.0f ? 1.0f : -1.0f;

	// a pickup on the host, a step ahead of the client's player, that respawns after five seconds and holds the
	// rocket launcher
	char origin[64];
	snprintf(origin, sizeof(origin), "\"%.0f %.0f -120\"", start.x + ahead * 96.0f, start.y);
	host.Send(std::string("spawn item_armor_shard name shard respawn 5 inv_weapon weapon_rocketlauncher "
	                      "inv_ammo_rockets 5 origin ") +
	          origin);
	const auto [item, itemName] = ListedAs(ListUntil(host, "shard", " shard\n"), "item_armor_shard");
	ASSERT_GE(item, 0) << seen;
	const std::string onClient = "\"$entity" + std::to_string(item) + "\"";
	ListUntil(first, "entity" + std::to_string(item), " item_armor_shard ");
	EXPECT_TRUE(AnswerUntil(first, onClient + ".isHidden()", "0")) << "the pickup on the client";
	ASSERT_FALSE(HasFailure());

	// the client's player walks onto it by the key held on its window, and a little past: it vanishes on both
	// engines, and the host follows the walk within its reach
	const float itemX = start.x + ahead * 96.0f;
	ASSERT_TRUE(keys.Hold("w", true));
	Spot walked;
	for (int looks = 0; looks < 3000; looks++) {
		walked = Where(first);
		if (!walked.ok || (walked.x - itemX) * ahead > 24.0f) {
			break;
		}
	}
	EXPECT_TRUE(keys.Hold("w", false));
	ASSERT_TRUE(walked.ok && (walked.x - itemX) * ahead > 24.0f) << walked.x;
	EXPECT_TRUE(AnswerUntil(first, onClient + ".isHidden()", "1")) << "taken on the client";
	EXPECT_EQ(Answer(host, "\"$shard\".isHidden()"), "1") << "taken on the host";
	const size_t takenOnHost = host.out.size();
	// the host has the client's player where the client has it, once it stands still
	auto placed = [&](EngineProcess& p) {
		Spot spot;
		const std::string text = Answer(p, "\"$player2\".getWorldOrigin()");
		spot.ok = sscanf(text.c_str(), "%f %f %f", &spot.x, &spot.y, &spot.z) == 3;
		return spot;
	};
	Spot rest = placed(first), now;
	for (int looks = 0; looks < 300 && rest.ok; looks++, rest = now) {
		usleep(100000);
		now = placed(first);
		if (!now.ok || (now.x == rest.x && now.y == rest.y)) {
			break;
		}
	}
	ASSERT_TRUE(rest.ok);
	Spot onHost;
	for (int looks = 0; looks < 300; looks++) {
		onHost = placed(host);
		if (!onHost.ok || (std::fabs(onHost.x - rest.x) < 1.0f && std::fabs(onHost.y - rest.y) < 1.0f)) {
			break;
		}
		usleep(100000);
	}
	EXPECT_TRUE(onHost.ok && std::fabs(onHost.x - rest.x) < 1.0f && std::fabs(onHost.y - rest.y) < 1.0f)
	    << "the client's player rests at (" << rest.x << " " << rest.y << "), on the host at (" << onHost.x << " "
	    << onHost.y << ")";
	// and comes back on both five seconds on
	EXPECT_TRUE(AnswerUntil(host, "\"$shard\".isHidden()", "0")) << "respawned on the host";
	EXPECT_TRUE(AnswerUntil(first, onClient + ".isHidden()", "0")) << "respawned on the client";
	EXPECT_EQ(host.out.find("ERROR", takenOnHost), std::string::npos);
	ASSERT_FALSE(HasFailure());

	// the rocket launcher it picked up, fired down the room at the far wall: the client predicts its own shot, the
	// host catches it up from the time of the client's command, and both show the explosion, at one place
	first.Send("bind k _attack");
	host.Send("set cg_predictedSpawn_debug 1");
	ASSERT_TRUE(keys.Keys({"6"}));
	const size_t firstFired = first.out.size(), hostFired = host.out.size();
	ASSERT_TRUE(keys.Hold("k", true));
	const bool predicted = Within(first, "GeneratePredictionKey. predictedKey: ", firstFired, 60000);
	EXPECT_TRUE(keys.Hold("k", false));
	ASSERT_TRUE(predicted) << first.out.substr(firstFired) << "\nthe host:\n" << host.out.substr(hostFired);
	EXPECT_NE(WaitFor(host, "Simulating projectile ", hostFired), std::string::npos);
	// the host made the shot's prediction key from the launch count the client's command carried: the same key
	const char* key = "GeneratePredictionKey. predictedKey: ";
	auto keyLine = [&](const std::string& out, size_t from) {
		const size_t at = out.find(key, from);
		return at == std::string::npos ? std::string("none") : out.substr(at, out.find('\n', at) - at);
	};
	EXPECT_EQ(keyLine(host.out, hostFired), keyLine(first.out, firstFired));
	auto exploded = [](const std::string& text) { return RenderModels(text, "rocketexplosion.prt") > 0; };
	EXPECT_TRUE(PrintsUntil(host, "listRenderEntityDefs", exploded)) << "on the host";
	EXPECT_TRUE(PrintsUntil(first, "listRenderEntityDefs", exploded)) << "on the client";
	// Where p's rocket is.
	auto rocketAt = [&](EngineProcess& p) {
		const auto [number, name] = ListedAs(Printed(p, "listEntities *"), "projectile_rocket");
		Spot spot;
		const std::string text = Answer(p, "\"$" + name + "\".getWorldOrigin()");
		spot.ok = number >= 0 && sscanf(text.c_str(), "%f %f %f", &spot.x, &spot.y, &spot.z) == 3;
		return spot;
	};
	const Spot hostRocket = rocketAt(host), firstRocket = rocketAt(first);
	ASSERT_TRUE(hostRocket.ok && firstRocket.ok);
	// the host's rocket came under the client's key, so the client made no copy of it beside its own: its only
	// rocket is the one it predicted, of the numbers a client gives its own entities
	auto rockets = [&](EngineProcess& p) {
		std::vector<int> numbers;
		std::istringstream in(Printed(p, "listEntities *"));
		std::string line;
		while (std::getline(in, line)) {
			const auto [number, name] = ListedAs(line, "projectile_rocket");
			if (number >= 0) {
				numbers.push_back(number);
			}
		}
		return numbers;
	};
	const std::vector<int> hostRockets = rockets(host), firstRockets = rockets(first);
	EXPECT_EQ(hostRockets.size(), 1u) << first.out.substr(firstFired) << "\nthe host:\n" << host.out.substr(hostFired);
	ASSERT_EQ(firstRockets.size(), 1u) << first.out.substr(firstFired) << "\nthe host:\n" << host.out.substr(hostFired);
	EXPECT_GE(firstRockets[0], 3838);
	EXPECT_NEAR(hostRocket.x, firstRocket.x, 4.0f);
	EXPECT_NEAR(hostRocket.y, firstRocket.y, 4.0f);
	EXPECT_NEAR(hostRocket.z, firstRocket.z, 4.0f);
	// short of an end wall, 248 from the middle of the room, by little more than its body
	EXPECT_NEAR(std::fabs(hostRocket.x - 264.0f), 240.0f, 8.0f) << "at an end wall";
	ASSERT_FALSE(HasFailure());

	// a barrel the host damages explodes on the host, and the client shows its explosion by the barrel's event
	host.Send("spawn moveable_explodingbarrel name barrel origin \"256 96 -100\"");
	const auto [barrel, barrelName] = ListedAs(ListUntil(host, "barrel", " barrel\n"), "moveable_explodingbarrel");
	ASSERT_GE(barrel, 0) << seen;
	ListUntil(first, "entity" + std::to_string(barrel), " moveable_explodingbarrel ");
	host.Send("damage barrel 100");
	auto barrelGoes = [](const std::string& text) { return RenderModels(text, "barrelexplosion.prt") > 0; };
	EXPECT_TRUE(PrintsUntil(host, "listRenderEntityDefs", barrelGoes)) << "on the host";
	EXPECT_TRUE(PrintsUntil(first, "listRenderEntityDefs", barrelGoes)) << "on the client";
	EXPECT_TRUE(AnswerUntil(first, "\"$entity" + std::to_string(barrel) + "\".isHidden()", "1"));
	ASSERT_FALSE(HasFailure());

	// the host's player slides down the room a little each tick while the client prints, tick by tick, where it
	// shows it (its model's origin joint): a remote player is shown between two snapshots, so its place changes
	// more often than snapshots come (with snapshots a quarter second apart, many ticks fall between two). Its
	// physics origin is no measure: the clip model stays at the latest snapshot.
	host.Send("set net_snapRate 250");
	first.Send("set net_debug_snapShotTime 1");
	const std::string hostAt = Answer(host, "\"$player1\".getWorldOrigin()");
	float hx = 0, hy = 0, hz = 0;
	ASSERT_EQ(sscanf(hostAt.c_str(), "%f %f %f", &hx, &hy, &hz), 3) << hostAt;
	const float along = hx < 264.0f ? 1.5f : -1.5f;
	const size_t sampled = first.out.size();
	// the whole script in quotes, or the console would end the line at its first ';'
	first.Send(
	    "script \"float i; for (i = 0; i < 420; i++) { sys.println($player1.getJointPos(0)); "
	    "sys.waitFrame(); }\"");
	// Where the client has shown the host's player since the script began, and how many snapshots it read.
	std::vector<float> shown;
	int snapshots = 0;
	auto samples = [&]() {
		shown.clear();
		snapshots = 0;
		std::istringstream in(first.out.substr(sampled));
		std::string line;
		while (std::getline(in, line)) {
			float x, y, z;
			char rest;
			if (line.find("ProcessSnapshot.") != std::string::npos) {
				snapshots += shown.empty() ? 0 : 1;
			} else if (sscanf(line.c_str(), "%f %f %f%c", &x, &y, &z, &rest) == 3) {
				shown.push_back(x);
			}
		}
	};
	auto count = [&](size_t want) {
		const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
		for (samples(); shown.size() < want && std::chrono::steady_clock::now() < deadline; samples()) {
			Within(first, "\n\n", first.out.size(), 100);
		}
		return shown.size() >= want;
	};
	ASSERT_TRUE(count(1)) << first.out.substr(sampled);
	char slide[160];
	snprintf(slide, sizeof(slide),
	         "script \"float i; for (i = 0; i < 120; i++) { $player1.setOrigin($player1.getWorldOrigin() + '%.1f 0 "
	         "0'); sys.waitFrame(); }\"",
	         along);
	host.Send(slide);
	ASSERT_TRUE(count(420)) << first.out.substr(sampled);
	host.Send("set net_snapRate 100");
	first.Send("set net_debug_snapShotTime 0");
	// steps down the slide, and steps back, which a place between two snapshots never takes
	int changes = 0, back = 0;
	for (size_t i = 1; i < shown.size(); i++) {
		changes += (shown[i] - shown[i - 1]) * along > 0.0f ? 1 : 0;
		back += (shown[i] - shown[i - 1]) * along < 0.0f ? 1 : 0;
	}
	const std::string hostEnd = Answer(host, "\"$player1\".getWorldOrigin()");
	float ex = 0;
	ASSERT_EQ(sscanf(hostEnd.c_str(), "%f", &ex), 1) << hostEnd;
	EXPECT_NEAR(ex, hx + along * 120.0f, 1.0f) << "the slide on the host";
	EXPECT_NEAR(shown.back(), ex, 1.0f) << "the slide's end on the client";
	EXPECT_EQ(back, 0) << first.out.substr(sampled);
	EXPECT_GT(changes, snapshots + 2) << "the client's places of the host's player change only with snapshots ("
	                                  << snapshots << " of them)\n"
	                                  << first.out.substr(sampled);
	EXPECT_EQ(host.out.find("ERROR"), std::string::npos) << host.out;
	EXPECT_EQ(first.out.find("ERROR"), std::string::npos) << first.out;

	EXPECT_EQ(Stop(first), 0) << first.out;
	EXPECT_EQ(Stop(host), 0) << host.out;
}

}  // namespace
