// Two session harness processes on one machine with the same net_port, in a
// network namespace of their own where the machine allows it: the second
// takes another port, joins the first's networked party with "connect",
// both list the same users, and the party host's match takes the peer into
// the game lobby and starts both loads.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/ProgramRun.h"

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

TEST(SessionProcessTest, ASecondInstanceConnectsToThePartyAndFollowsItIntoTheMatch) {
	const char* base = getenv("TMPDIR");
	const std::string dir =
	    std::string(base != nullptr ? base : "/tmp") + "/ku_sessionprocess_" + std::to_string(getpid());
	mkdir(dir.c_str(), 0700);
	mkdir((dir + "/a").c_str(), 0700);
	mkdir((dir + "/b").c_str(), 0700);
	// below the ephemeral range, where other tests' sockets bind
	const int port = 24000 + (int)(getpid() % 4000);
	const std::string host =
	    "init\nparty 8 arena\nawaitusers 0 2 30000\nwait 500\nmatch\nawait 5 10000\nawaitusers 1 2 30000\nwait "
	    "300\nstart\nawait 6 5000\nprint\nwait 500\nquit\n";
	const std::string joiner = "init\nwait 500\ncmd connect 127.0.0.1:" + std::to_string(port) +
	                           "\nawait 4 30000\nawait 5 30000\nawait 6 30000\nprint\nwait 2000\nquit\n";
	std::ofstream(dir + "/host.in") << host;
	std::ofstream(dir + "/joiner.in") << joiner;
	const std::string exe = "timeout 150 " + std::string(KU_SESSION_HARNESS) + " +set net_port " + std::to_string(port);
	const std::string a = "XDG_DATA_HOME=" + dir + "/a XDG_RUNTIME_DIR=" + dir + "/a " + exe +
	                      " +set ui_name hostuser < " + dir + "/host.in > " + dir + "/host.out 2>&1";
	// the joiner starts once the host holds the port
	const std::string b = "sleep 1; XDG_DATA_HOME=" + dir + "/b XDG_RUNTIME_DIR=" + dir + "/b " + exe +
	                      " +set ui_name joineruser < " + dir + "/joiner.in > " + dir + "/joiner.out 2>&1";
	const std::string both = "(" + a + ") & (" + b + ") & wait";
	const bool isolated = system("unshare -rn sh -c 'ip link set lo up' >/dev/null 2>&1") == 0;
	const std::string command =
	    isolated ? "unshare -rn sh -c 'ip link set lo up && " + both + "'" : "sh -c '" + both + "'";
	EXPECT_EQ(system(command.c_str()), 0) << command;
	const std::string hostOut = kuReadWholeFile(dir + "/host.out");
	const std::string joinerOut = kuReadWholeFile(dir + "/joiner.out");
	EXPECT_EQ(system(("rm -rf '" + dir + "'").c_str()), 0);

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

}  // namespace
