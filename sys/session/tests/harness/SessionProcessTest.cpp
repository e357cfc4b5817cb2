// Two session harness processes on one machine with the same net_port, in a
// network namespace of their own where the machine allows it: the second
// takes another port, joins the first's networked party with "connect",
// both list the same users, and the party host's match takes the peer into
// the game lobby and starts both loads; in a match the host's snapshots
// bring the peer into the game and its user commands reach the host, and
// over a lossy, slow line the peer's objects still end as the host's.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/ProgramRun.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TestPaths.h"
#include "tests/support/TestPorts.h"

namespace {

std::vector<std::string> Lines(const std::string& text, const std::string& prefix) {
	std::vector<std::string> lines;
	std::istringstream in(text);
	std::string line;
	while (std::getline(in, line)) {
		if (line.rfind(prefix, 0) == 0) {
			lines.push_back(line);
		}
	}
	return lines;
}

// The position of the first line that is exactly this one; npos when none.
size_t LineAt(const std::string& text, const std::string& line) {
	const size_t at = ("\n" + text).find("\n" + line + "\n");
	return at;
}

struct Outputs {
	std::string host;
	std::string joiner;
	int port = 0;
};

// The two harnesses with those scripts (the joiner's connects to the host's port, written as PORT);
// extra goes to both command lines.
Outputs RunBoth(const std::string& name, const std::string& host, std::string joiner, const std::string& extra = "") {
	const std::string dir = kuMakeTempFolder((name + "-").c_str());
	mkdir((dir + "/a").c_str(), 0700);
	mkdir((dir + "/b").c_str(), 0700);
	Outputs out;
	// below the ephemeral range, where other tests' sockets bind
	out.port = kuFreePorts(24000, 4000, 1, 1);
	for (size_t at; (at = joiner.find("PORT")) != std::string::npos;) {
		joiner.replace(at, 4, std::to_string(out.port));
	}
	std::ofstream(dir + "/host.in") << host;
	std::ofstream(dir + "/joiner.in") << joiner;
	const std::string exe = "timeout 150 " + std::string(kuTestSessionHarness()) + " +set net_port " +
	                        std::to_string(out.port) + " " + extra;
	const std::string a = "XDG_DATA_HOME=" + dir + "/a XDG_RUNTIME_DIR=" + dir + "/a " + exe +
	                      " +set ui_name hostuser < " + dir + "/host.in > " + dir + "/host.out 2>&1";
	// the joiner starts once the host holds the port (it has said so), however long a loaded machine takes to start
	// the host; a host that never says so lets it start after a minute
	const std::string b = "i=0; while ! grep -q ^OPEN " + dir +
	                      "/host.out 2>/dev/null && [ $i -lt 600 ]; do sleep 0.1; "
	                      "i=$((i+1)); done; XDG_DATA_HOME=" +
	                      dir + "/b XDG_RUNTIME_DIR=" + dir + "/b " + exe + " +set ui_name joineruser < " + dir +
	                      "/joiner.in > " + dir + "/joiner.out 2>&1";
	const std::string both = "(" + a + ") & (" + b + ") & wait";
	const bool isolated = system("unshare -rn sh -c 'ip link set lo up' >/dev/null 2>&1") == 0;
	const std::string command =
	    isolated ? "unshare -rn sh -c 'ip link set lo up && " + both + "'" : "sh -c '" + both + "'";
	EXPECT_EQ(system(command.c_str()), 0) << command;
	out.host = kuReadWholeFile(dir + "/host.out");
	out.joiner = kuReadWholeFile(dir + "/joiner.out");
	EXPECT_EQ(system(("rm -rf '" + dir + "'").c_str()), 0);
	return out;
}

TEST(SessionProcessTest, ASecondInstanceConnectsToThePartyAndFollowsItIntoTheMatch) {
	const std::string host =
	    "init\nparty 8 arena\nawaitusers 0 2 30000\nwait 500\nmatch\nawait 5 10000\nawaitusers 1 2 30000\nwait "
	    "300\nstart\nawait 6 5000\nprint\nwait 500\nquit\n";
	const std::string joiner =
	    "init\nwait 500\ncmd connect 127.0.0.1:PORT\nawait 4 30000\nawait 5 30000\nawait 6 30000\nprint\nwait "
	    "2000\nquit\n";
	const Outputs out = RunBoth("sessionprocess", host, joiner);
	const std::string& hostOut = out.host;
	const std::string& joinerOut = out.joiner;
	const int port = out.port;
	EXPECT_TRUE(Lines(hostOut, "TIMEOUT").empty()) << hostOut;
	EXPECT_TRUE(Lines(joinerOut, "TIMEOUT").empty()) << joinerOut;
	EXPECT_EQ(Lines(hostOut, "PORT"), std::vector<std::string>{"PORT " + std::to_string(port)}) << hostOut;
	const std::vector<std::string> joinerPort = Lines(joinerOut, "PORT");
	ASSERT_EQ(joinerPort.size(), 1u) << joinerOut;
	EXPECT_NE(joinerPort[0].find(" local host"), std::string::npos) << "net_port was taken: another port";
	EXPECT_NE(joinerPort[0], "PORT " + std::to_string(port) + " local host");

	// both list the same users in each lobby they share
	for (const char* users : {"USERS 0 hostuser,joineruser", "USERS 1 hostuser,joineruser"}) {
		EXPECT_NE(LineAt(hostOut, users), std::string::npos) << users << "\n" << hostOut;
		EXPECT_NE(LineAt(joinerOut, users), std::string::npos) << users << "\n" << joinerOut;
	}
	// the host walks party host, game host, loading (each creation completes within its frame); the peer the connect
	// states, party peer, game peer, loading
	const std::vector<std::string> hostWalk = {"STATE STATE_PARTY_LOBBY_HOST", "STATE STATE_GAME_LOBBY_HOST",
	                                           "STATE STATE_LOADING"};
	const std::vector<std::string> joinerWalk = {"STATE STATE_CONNECT_AND_MOVE_TO_PARTY",
	                                             "STATE STATE_PARTY_LOBBY_PEER", "STATE STATE_CONNECT_AND_MOVE_TO_GAME",
	                                             "STATE STATE_GAME_LOBBY_PEER", "STATE STATE_LOADING"};
	size_t last = 0;
	for (const std::string& state : hostWalk) {
		const size_t at = LineAt(hostOut, state);
		ASSERT_NE(at, std::string::npos) << state << "\n" << hostOut;
		EXPECT_GE(at, last) << state;
		last = at;
	}
	last = 0;
	for (const std::string& state : joinerWalk) {
		const size_t at = LineAt(joinerOut, state);
		ASSERT_NE(at, std::string::npos) << state << "\n" << joinerOut;
		EXPECT_GE(at, last) << state;
		last = at;
	}
}

TEST(SessionProcessTest, InAMatchSnapshotsBringThePeerInAndItsUserCommandsReachTheHost) {
	// every wait has its deadline; the host plays on until it has the peer's commands
	const std::string host =
	    "init\nparty 8 arena\nawaitusers 0 2 30000\nwait 500\nmatch\nawait 5 10000\nawaitusers 1 2 30000\nwait "
	    "300\nstart\nawait 6 5000\nloaded\nplay 60000 usercmds 20\nplay 1000\nquit\n";
	const std::string joiner =
	    "init\nwait 500\ncmd connect 127.0.0.1:PORT\nawait 4 30000\nawait 5 30000\nawait 6 30000\nloaded\nplay "
	    "60000 state 7\nplay 4000\nquit\n";
	const Outputs out = RunBoth("sessionmatch", host, joiner);

	EXPECT_TRUE(Lines(out.host, "TIMEOUT").empty()) << out.host;
	EXPECT_TRUE(Lines(out.joiner, "TIMEOUT").empty()) << out.joiner;
	// the host is in game once it has loaded; the peer waits in loading for its second full snapshot
	EXPECT_NE(LineAt(out.host, "STATE STATE_INGAME"), std::string::npos) << out.host;
	const size_t loading = LineAt(out.joiner, "STATE STATE_LOADING");
	const size_t inGame = LineAt(out.joiner, "STATE STATE_INGAME");
	ASSERT_NE(loading, std::string::npos) << out.joiner;
	ASSERT_NE(inGame, std::string::npos) << out.joiner;
	EXPECT_LT(loading, inGame);
	const std::string entered = "STATE STATE_INGAME\nFULLSNAPS 2\n";
	EXPECT_EQ(out.joiner.compare(inGame, entered.size(), entered), 0) << out.joiner.substr(inGame, 60);
	// the snapshot of the host's test objects reached the peer's engine core
	EXPECT_EQ(Lines(out.joiner, "SNAPSHOT"), std::vector<std::string>{"SNAPSHOT box at 1 2 3"}) << out.joiner;
	// and the peer's user commands the host's, as sent, from its one peer slot
	EXPECT_EQ(Lines(out.host, "USERCMDS"), std::vector<std::string>{"USERCMDS 0 5 4,10,20,30,40"}) << out.host;
	const std::vector<std::string> received = Lines(out.host, "RECEIVED");
	ASSERT_FALSE(received.empty()) << out.host;
	int usercmds = 0;
	EXPECT_EQ(sscanf(received[0].c_str(), "RECEIVED snapshots %*d usercmds %d", &usercmds), 1) << received[0];
	EXPECT_GE(usercmds, 20);
}

// Once the match runs, a lossy, slow line loses and delays snapshots, yet the peer ends with the
// host's last state of its moving box: each delta goes against what the peer acknowledged.
TEST(SessionProcessTest, UnderLossAndLatencyThePeersObjectsConvergeOnTheHosts) {
	// about one datagram in eight lost each way (4 in 64 as each end sends and again as it reads), 60 ms each way
	const std::string lossy = "cmd set net_forceDrop 3\ncmd set net_forceLatency 120\n";
	const std::string host =
	    "init\nparty 8 arena\nawaitusers 0 2 30000\nwait 500\nmatch\nawait 5 10000\nawaitusers 1 2 30000\nwait "
	    "300\nstart\nawait 6 5000\nloaded\nplay 60000 usercmds 20\n" +
	    lossy + "moves 30\nplay 8000\nquit\n";
	const std::string joiner =
	    "init\nwait 500\ncmd connect 127.0.0.1:PORT\nawait 4 30000\nawait 5 30000\nawait 6 30000\nloaded\nplay "
	    "60000 state 7\n" +
	    lossy + "play 12000\nquit\n";
	const Outputs out = RunBoth("sessionlossy", host, joiner);

	EXPECT_TRUE(Lines(out.host, "TIMEOUT").empty()) << out.host;
	EXPECT_TRUE(Lines(out.joiner, "TIMEOUT").empty()) << out.joiner;
	const std::vector<std::string> last = Lines(out.joiner, "LAST");
	ASSERT_EQ(last.size(), 2u) << out.joiner;
	EXPECT_EQ(last[0], "LAST box at 1 2 3") << "the box still stood when the peer came in";
	EXPECT_EQ(last[1], "LAST box at 30") << out.joiner;
	const std::vector<std::string> received = Lines(out.joiner, "RECEIVED");
	ASSERT_EQ(received.size(), 2u) << out.joiner;
	int before = 0;
	int after = 0;
	EXPECT_EQ(sscanf(received[0].c_str(), "RECEIVED snapshots %d", &before), 1) << received[0];
	EXPECT_EQ(sscanf(received[1].c_str(), "RECEIVED snapshots %d", &after), 1) << received[1];
	EXPECT_GT(after, before + 10) << "snapshots kept coming over the lossy line";
}

}  // namespace
