// Two harness processes, each with its own lobbies and port, in a network
// namespace of their own where the machine allows it (else on 127.0.0.1):
// a party host admits a peer with its users, game reliables go both ways
// whole and in order while the ports drop datagrams, and a full host's
// refusal reaches the joiner as a goodbye of its kind. Raw datagrams cross
// the session's port to the lobby their session identifier names, and the
// simulated latency, loss and upstream act on each side as they are set.
// Three: when the host is killed, the other two elect the better of them
// and reconnect to it.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/ProgramRun.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TestPaths.h"
#include "tests/support/TestPorts.h"

namespace {

std::string Folder() {
	return kuMakeTempFolder("lobbyprocess-");
}

// One of the Python helpers beside this file: capturing, damaging or forging the lobbies' datagrams.
std::string HarnessScript(const char* name) {
	return std::string(kuTestSourceDir()) + "/sys/session/tests/harness/" + name;
}

bool NamespaceWorks() {
	return system("unshare -rn sh -c 'ip link set lo up' >/dev/null 2>&1") == 0;
}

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

struct Runs {
	std::string host;
	std::string joiner;
	std::string capture;  // the capture's summary, "name value" lines
};

// A value of the capture's summary; -1 when it is not there.
int Summary(const std::string& summary, const std::string& name) {
	// line by line, so a stray line of other output does not hide what follows it
	std::istringstream in(summary);
	std::string line;
	while (std::getline(in, line)) {
		std::istringstream fields(line);
		std::string key;
		int value = 0;
		if (fields >> key >> value && key == name) {
			return value;
		}
	}
	return -1;
}

bool CanCapture() {
	return system("unshare -n sh -c 'ip link set lo up' >/dev/null 2>&1") == 0 &&
	       system("command -v tcpdump >/dev/null 2>&1") == 0 &&
	       system("/usr/bin/python3 -c 'import dpkt' >/dev/null 2>&1") == 0;
}

// Runs both scripts at once; the host's net_port is hostPort, the joiner's the next one. extra goes to
// both command lines, hostExtra and joinerExtra to one each.
// With capture, both run as root in a network namespace of their own while tcpdump records its loopback.
Runs RunBoth(const std::string& dir, const std::string& hostScript, const std::string& joinerScript, int hostPort,
             const std::string& extra, bool capture = false, const std::string& hostExtra = "",
             const std::string& joinerExtra = "") {
	std::ofstream(dir + "/host.in") << hostScript;
	std::ofstream(dir + "/joiner.in") << joinerScript;
	mkdir((dir + "/a").c_str(), 0700);
	mkdir((dir + "/b").c_str(), 0700);
	// a stuck harness is stopped, so its output still tells what it waited for
	const std::string exe = "timeout 150 " + std::string(kuTestNetHarness());
	const std::string a = "XDG_DATA_HOME=" + dir + "/a XDG_RUNTIME_DIR=" + dir + "/a " + exe + " +set net_port " +
	                      std::to_string(hostPort) + " " + extra + " " + hostExtra + " < " + dir + "/host.in > " + dir +
	                      "/host.out 2>&1";
	const std::string b = "XDG_DATA_HOME=" + dir + "/b XDG_RUNTIME_DIR=" + dir + "/b " + exe + " +set net_port " +
	                      std::to_string(hostPort + 1) + " " + extra + " " + joinerExtra + " < " + dir +
	                      "/joiner.in > " + dir + "/joiner.out 2>&1";
	const std::string both = "(" + a + ") & (" + b + ") & wait";
	std::string command;
	if (capture) {
		// the harnesses start once tcpdump says it listens (bounded), and each datagram reaches the file as it
		// arrives, so the capture holds the whole exchange however loaded the machine is
		command = "unshare -n sh -c 'ip link set lo up && tcpdump -i lo -U --immediate-mode -w - udp > " + dir +
		          "/lobby.pcap 2> " + dir + "/tcpdump.err & td=$!; n=0; until grep -q listening " + dir +
		          "/tcpdump.err || [ $n -ge 300 ]; do sleep 0.1; n=$((n+1)); done; (" + a + ") & pa=$!; (" + b +
		          ") & pb=$!; wait $pa $pb; sleep 0.5; kill $td; wait $td'";
	} else if (NamespaceWorks()) {
		command = "unshare -rn sh -c 'ip link set lo up && " + both + "'";
	} else {
		command = "sh -c '" + both + "'";
	}
	EXPECT_EQ(system(command.c_str()), 0) << command;
	Runs runs = {kuReadWholeFile(dir + "/host.out"), kuReadWholeFile(dir + "/joiner.out"), ""};
	if (capture) {
		const std::string summary = dir + "/summary.txt";
		const std::string read = "/usr/bin/python3 " + HarnessScript("lobby_capture.py") + " " + dir + "/lobby.pcap " +
		                         std::to_string(hostPort) + " " + std::to_string(hostPort + 1) + " > " + summary;
		EXPECT_EQ(system(read.c_str()), 0) << read;
		runs.capture = kuReadWholeFile(summary);
	}
	EXPECT_EQ(system(("rm -rf '" + dir + "'").c_str()), 0);
	return runs;
}

// Below the ephemeral range, where other tests' sockets bind.
int Port() {
	return kuFreePorts(20000, 6000, 2, 2);
}

TEST(LobbyProcessTest, APartyHostAdmitsAPeerAndReliablesCrossALossyLineWholeAndInOrder) {
	const std::string dir = Folder();
	const int port = Port();
	const std::string host =
	    "user 101 hostuser\nhost 0 8 arena\nawaitreliables 30 60000\nsend 0 20 40\nawaitsent 0 60000\nwait 500\nquit\n";
	const std::string joiner =
	    "user 201 joinerA\nuser 202 joinerB\nwait 300\nconnect 0 127.0.0.1:" + std::to_string(port) +
	    "\nawaitpeer 0 15000\nsend 0 30 2500\nawaitreliables 20 60000\nwait 500\nquit\n";
	// about one datagram in eight is lost each way: each end drops 4 in 64 as it sends and again as it reads
	const Runs runs = RunBoth(dir, host, joiner, port, "+set net_forceDrop 3");
	ASSERT_NE(runs.host.find("PORT " + std::to_string(port) + "\n"), std::string::npos) << runs.host;
	ASSERT_NE(runs.host.find("DONE"), std::string::npos) << runs.host;
	EXPECT_EQ(runs.joiner.find("SEND STALLED"), std::string::npos) << runs.joiner;
	ASSERT_NE(runs.joiner.find("DONE"), std::string::npos) << runs.joiner;
	EXPECT_NE(runs.host.find("LOBBY 0 USERS hostuser,joinerA,joinerB"), std::string::npos) << runs.host;
	EXPECT_NE(runs.joiner.find("LOBBY 0 USERS hostuser,joinerA,joinerB"), std::string::npos) << runs.joiner;
	EXPECT_NE(runs.joiner.find("LOBBY 0 STATE STATE_IDLE peer"), std::string::npos) << runs.joiner;

	const std::vector<std::string> up = Lines(runs.host, "RELIABLE ");
	ASSERT_EQ(up.size(), 30u) << runs.host;
	for (size_t i = 0; i < up.size(); i++) {
		EXPECT_EQ(up[i], "RELIABLE 0 2 2500 " + std::to_string(i)) << "each once, whole and in order";
	}
	const std::vector<std::string> down = Lines(runs.joiner, "RELIABLE ");
	ASSERT_EQ(down.size(), 20u) << runs.joiner;
	for (size_t i = 0; i < down.size(); i++) {
		EXPECT_EQ(down[i], "RELIABLE 0 1 40 " + std::to_string(i));
	}
}

TEST(LobbyProcessTest, AFullHostsRefusalReachesTheJoinerAsAFullGoodbye) {
	const std::string dir = Folder();
	const int port = Port() + 4;
	const std::string host = "user 101 hostuser\nhost 0 2 arena\nwait 3000\nquit\n";
	const std::string joiner =
	    "user 201 joinerA\nuser 202 joinerB\nwait 300\nconnect 0 127.0.0.1:" + std::to_string(port) +
	    "\nwait 2000\nquit\n";
	const Runs runs = RunBoth(dir, host, joiner, port, "");
	EXPECT_NE(runs.joiner.find("GOODBYE 0 3"), std::string::npos) << runs.joiner;
	EXPECT_EQ(Lines(runs.joiner, "GOODBYE").size(), 1u) << "one goodbye, not ten";
	EXPECT_NE(runs.host.find("LOBBY 0 STATE_IDLE host peers 0 users 1"), std::string::npos) << runs.host;
}

TEST(LobbyProcessTest, ACaptureAgreesWithPingsKeepAlivesAndTheBandwidthTest) {
	if (!CanCapture()) {
		GTEST_SKIP() << "needs root for a network namespace, tcpdump and python3-dpkt";
	}
	const std::string dir = Folder();
	const int port = 27015;  // the namespace is ours alone
	const std::string host =
	    "user 101 hostuser\nhost 0 8 arena\nwait 1500\nbwtest 0\nwait 4000\nwait 12000\nprint\nquit\n";
	const std::string joiner = "user 201 joinerA\nwait 300\nconnect 0 127.0.0.1:" + std::to_string(port) +
	                           "\nawaitpeer 0 5000\nwait 17500\nprint\nquit\n";
	const Runs runs = RunBoth(dir, host, joiner, port, "-echo", true);
	ASSERT_NE(runs.host.find("DONE"), std::string::npos) << runs.host;
	ASSERT_NE(runs.joiner.find("DONE"), std::string::npos) << runs.joiner;
	const std::string& c = runs.capture;
	EXPECT_EQ(Summary(c, "hellos"), 1) << c;
	EXPECT_LE(Summary(c, "goodbyes"), 2) << c << ": at most the farewells of the end";

	// every test packet the capture saw is one the peer counted, and none was throttled on a clean line
	EXPECT_EQ(Summary(c, "bandwidth_packets"), 30) << c;
	EXPECT_NE(runs.host.find("Num good packets: 30 "), std::string::npos) << runs.host;
	EXPECT_NE(runs.joiner.find("Num good packets: 30\n"), std::string::npos) << runs.joiner;
	// net_bw_test_interval (33 ms) apart by the frame clock, which a busy machine can stretch or squeeze for one
	// gap (a late frame's successor catches up), never for the whole run; two packets of one frame would leave
	// within a millisecond, while the harness sleeps 5 ms between any two frames however loaded the machine is
	EXPECT_GE(Summary(c, "bandwidth_min_gap_ms"), 4) << c << ": never two at once";
	EXPECT_GE(Summary(c, "bandwidth_span_ms"), 29 * 33 - 33) << c << ": net_bw_test_interval apart";
	EXPECT_GE(Summary(c, "bandwidth_size"), 2 + 1 + 1036) << c;
	EXPECT_LE(Summary(c, "bandwidth_size"), 2 + 5 + 1 + 1036) << c;
	EXPECT_NE(runs.host.find("throttled 0"), std::string::npos) << runs.host;

	// idle: pings and their values every 3 s from the host, a keep-alive at least every 5 s from the peer
	EXPECT_GE(Summary(c, "idle_window_ms"), 10000) << c;
	EXPECT_GE(Summary(c, "host_idle_datagrams"), 4) << c;
	EXPECT_LE(Summary(c, "host_longest_silence_ms"), 3700) << c;
	EXPECT_GT(Summary(c, "joiner_idle_datagrams"), 0) << c;
	EXPECT_LE(Summary(c, "joiner_longest_silence_ms"), 5200) << c;
	EXPECT_NE(runs.joiner.find("USER 0 hostuser ping 0"), std::string::npos)
	    << runs.joiner << ": the host's users have no ping";
	EXPECT_EQ(runs.joiner.find("ping 999999"), std::string::npos) << runs.joiner << ": the values kept coming";
}

// The numbers after a prefix on each line that has it, e.g. the times of "SENT" lines.
std::vector<long long> Numbers(const std::string& text, const std::string& prefix, int field) {
	std::vector<long long> values;
	for (const std::string& line : Lines(text, prefix)) {
		std::istringstream in(line);
		std::string word;
		for (int i = 0; i <= field && in >> word; i++) {
		}
		values.push_back(std::stoll(word));
	}
	return values;
}

TEST(LobbyProcessTest, RawDatagramsReachTheLobbyTheirIdentifierNamesAndIdentifierZeroIsReported) {
	const std::string dir = Folder();
	const int port = Port() + 8;
	const std::string to = "127.0.0.1:" + std::to_string(port);
	const std::string receiver = "trace 1\nwait 2500\nquit\n";
	// party, game, game state, lobby bits 0 (dropped without a word), identifier 0 (reported), one byte
	const std::string sender = "wait 500\nraw " + to + " 050070\nraw " + to + " 060067\nraw " + to + " 070073\nraw " +
	                           to + " 04006e\nraw " + to + " 00007a\nraw " + to + " 09\nwait 1000\nquit\n";
	const Runs runs = RunBoth(dir, receiver, sender, port, "-echo");
	ASSERT_NE(runs.host.find("DONE"), std::string::npos) << runs.host;
	ASSERT_NE(runs.joiner.find("DONE"), std::string::npos) << runs.joiner;
	std::vector<std::string> reached;
	for (const std::string& line : Lines(runs.host, "DATAGRAM ")) {
		reached.push_back(line.substr(0, line.rfind(' ')));  // without the time
	}
	EXPECT_EQ(reached, (std::vector<std::string>{"DATAGRAM 0 5 3", "DATAGRAM 1 6 3", "DATAGRAM 2 7 3"})) << runs.host;
	EXPECT_EQ(Lines(runs.host, "NET: Invalid sessionID 127.0.0.1:" + std::to_string(port + 1) + ".").size(), 2u)
	    << runs.host << ": identifier 0 and the datagram too short for one";
}

TEST(LobbyProcessTest, ForcedLatencyDelaysEachDirectionByHalfAndForcedDropTakesAllOrNone) {
	const struct {
		const char* what;
		const char* receiverSettings;
		const char* senderSettings;
		int arrive;    // of 10
		int minDelay;  // ms, sent to dispatched
	} rows[] = {
	    {"no simulation", "", "", 10, 0},
	    {"latency at the sender holds its send queue", "", "+set net_forceLatency 400", 10, 200},
	    {"latency at the receiver holds its receive queue", "+set net_forceLatency 400", "", 10, 200},
	    {"latency at both adds up", "+set net_forceLatency 400", "+set net_forceLatency 400", 10, 400},
	    {"the sender drops everything", "", "+set net_forceDrop 63", 0, 0},
	    {"the receiver drops everything", "+set net_forceDrop 63", "", 0, 0},
	};
	int port = Port() + 12;
	for (const auto& row : rows) {
		const std::string dir = Folder();
		const std::string to = "127.0.0.1:" + std::to_string(port);
		// each side waits on the other, not on the clock, however late a loaded machine starts either: the
		// sender sends once the receiver's port is open, and the receiver stops once all arrived or, where none
		// may arrive, a second after they were sent
		const std::string receiver = "trace 1\ntouch " + dir + "/ready\n" +
		                             (row.arrive > 0 ? "awaitdatagrams " + std::to_string(row.arrive) + " 30000\n"
		                                             : "awaitfile " + dir + "/sent 30000\nwait 1000\n") +
		                             "quit\n";
		const std::string sender = "awaitfile " + dir + "/ready 30000\nrawmany " + to + " 10 050070\ntouch " + dir +
		                           "/sent\nwait 1500\nquit\n";
		const Runs runs = RunBoth(dir, receiver, sender, port, "", false, row.receiverSettings, row.senderSettings);
		port += 2;
		ASSERT_NE(runs.host.find("DONE"), std::string::npos) << row.what << runs.host;
		ASSERT_NE(runs.joiner.find("DONE"), std::string::npos) << row.what << runs.joiner;
		const std::vector<long long> sent = Numbers(runs.joiner, "SENT ", 1);
		const std::vector<long long> got = Numbers(runs.host, "DATAGRAM ", 4);
		ASSERT_EQ(sent.size(), 10u) << row.what;
		ASSERT_EQ((int)got.size(), row.arrive) << row.what << "\n" << runs.host;
		for (size_t i = 0; i < got.size(); i++) {
			const long long delay = got[i] - sent[i];
			EXPECT_GE(delay, row.minDelay) << row.what << " datagram " << i;
			// frames of each harness and the scheduler's slack, never a whole further half
			EXPECT_LT(delay, row.minDelay + 180) << row.what << " datagram " << i;
		}
	}
}

TEST(LobbyProcessTest, ALimitedUpstreamQueuesAndDropsYetReliablesArriveWholeAndInOrder) {
	const std::string dir = Folder();
	const int port = Port() + 30;
	const std::string host = "user 101 hostuser\nstate 5\nhost 1 8 arena\nawaitreliables 8 60000\nwait 500\nquit\n";
	const std::string joiner =
	    "user 201 joinerA\nstate 5\nwait 300\nconnect 1 127.0.0.1:" + std::to_string(port) +
	    "\nawaitpeer 1 15000\nupstream\nsend 1 8 1000 random\nawaitsent 1 40000\nupstream\nquit\n";
	// 4 kB/s with an 8 kB queue: the joiner's stream is far above it
	const Runs runs =
	    RunBoth(dir, host, joiner, port, "", false, "", "+set net_forceUpstream 4 +set net_forceUpstreamQueue 8");
	ASSERT_NE(runs.host.find("DONE"), std::string::npos) << runs.host;
	ASSERT_NE(runs.joiner.find("DONE"), std::string::npos) << runs.joiner;
	const std::vector<std::string> up = Lines(runs.host, "RELIABLE ");
	ASSERT_EQ(up.size(), 8u) << runs.host << runs.joiner;
	for (size_t i = 0; i < up.size(); i++) {
		EXPECT_EQ(up[i], "RELIABLE 0 2 1000 " + std::to_string(i)) << "each once, whole and in order";
	}
	// before the stream nothing waited; during it the queue filled up to its size and dropped past it
	const std::vector<long long> queued = Numbers(runs.joiner, "UPSTREAM ", 2);
	const std::vector<long long> dropRate = Numbers(runs.joiner, "UPSTREAM ", 4);
	ASSERT_EQ(queued.size(), 2u) << runs.joiner;
	EXPECT_EQ(queued[0], 0) << runs.joiner;
	EXPECT_EQ(dropRate[0], 0) << runs.joiner;
	EXPECT_GT(queued[1], 0) << runs.joiner << ": datagrams waited in the queue";
	EXPECT_LE(queued[1], 8 * 1024) << runs.joiner << ": never more than the queue holds";
	EXPECT_GT(dropRate[1], 0) << runs.joiner << ": a full queue dropped";
}

// Three scripts at once, the nth on net_port port + n, each stopped by `timeout` should it hang; their outputs.
std::vector<std::string> RunThree(const std::string& dir, const std::vector<std::string>& scripts, int port,
                                  const std::string& extra) {
	std::string all;
	for (size_t i = 0; i < scripts.size(); i++) {
		const std::string name = dir + "/m" + std::to_string(i);
		std::ofstream(name + ".in") << scripts[i];
		mkdir(name.c_str(), 0700);
		all += "(XDG_DATA_HOME=" + name + " XDG_RUNTIME_DIR=" + name + " timeout 150 " +
		       std::string(kuTestNetHarness()) + " +set net_port " + std::to_string(port + (int)i) + " " + extra +
		       " < " + name + ".in > " + name + ".out 2>&1) & ";
	}
	all += "wait";
	const std::string command =
	    NamespaceWorks() ? "unshare -rn sh -c 'ip link set lo up && " + all + "'" : "sh -c '" + all + "'";
	EXPECT_EQ(system(command.c_str()), 0) << command;
	std::vector<std::string> outs;
	for (size_t i = 0; i < scripts.size(); i++) {
		outs.push_back(kuReadWholeFile(dir + "/m" + std::to_string(i) + ".out"));
	}
	EXPECT_EQ(system(("rm -rf '" + dir + "'").c_str()), 0);
	return outs;
}

TEST(LobbyProcessTest, WhenTheHostIsKilledTheOtherTwoElectANewHostAndReconnectWithinTheMigrationTimeOut) {
	const std::string dir = Folder();
	const int port = Port() + 50;
	const std::string to = "127.0.0.1:" + std::to_string(port);
	const std::string a = "user 101 alpha\nhost 0 8 arena\nawaitusers 0 3 20000\nwait 1000\ndie\n";
	// bravo's handle is the smaller: in a party lobby it is the new host
	const std::string b = "user 201 bravo\nmigrate 1\nwait 300\nconnect 0 " + to +
	                      "\nawaitpeer 0 15000\nawaitmigrated 0 2 70000\nwait 500\nprint\nquit\n";
	// charlie stays longer, so that bravo's last print still sees it
	const std::string c = "user 301 charlie\nmigrate 1\nwait 600\nconnect 0 " + to +
	                      "\nawaitpeer 0 15000\nawaitmigrated 0 2 70000\nwait 3000\nprint\nquit\n";
	const std::vector<std::string> outs = RunThree(dir, {a, b, c}, port, "");
	ASSERT_EQ(outs.size(), 3u);
	const std::vector<long long> died = Numbers(outs[0], "DYING ", 1);
	ASSERT_EQ(died.size(), 1u) << outs[0];
	EXPECT_EQ(outs[0].find("DONE"), std::string::npos) << outs[0] << ": killed, it never said goodbye";
	ASSERT_NE(outs[1].find("DONE"), std::string::npos) << outs[1];
	ASSERT_NE(outs[2].find("DONE"), std::string::npos) << outs[2];

	const std::vector<std::string> bravo = Lines(outs[1], "MIGRATED ");
	const std::vector<std::string> charlie = Lines(outs[2], "MIGRATED ");
	ASSERT_EQ(bravo.size(), 1u) << outs[1];
	ASSERT_EQ(charlie.size(), 1u) << outs[2];
	const std::string newHost = std::to_string(port + 1);
	EXPECT_EQ(bravo[0].rfind("MIGRATED 0 host " + newHost + " ", 0), 0u) << outs[1];
	EXPECT_EQ(charlie[0].rfind("MIGRATED 0 peer " + newHost + " ", 0), 0u) << outs[2] << ": joined bravo";
	EXPECT_NE(outs[1].find("LOBBY 0 STATE_IDLE host peers 1 users 2"), std::string::npos) << outs[1];
	EXPECT_NE(outs[2].find("LOBBY 0 USERS bravo,charlie"), std::string::npos) << outs[2];
	// the lobby's 20 s silence time-out, then the election and the invites, within the 30 s migration time-out
	for (const std::vector<std::string>* lines : {&bravo, &charlie}) {
		const long long at = Numbers((*lines)[0], "MIGRATED ", 4)[0];
		EXPECT_GE(at - died[0], 15000) << (*lines)[0] << ": nobody said the host left";
		EXPECT_LE(at - died[0], 20000 + 30000) << (*lines)[0];
	}
}

// Both harnesses as RunBoth runs them, with a third program (a proxy or an injector, its output in
// side) started first in the same network and stopped once both harnesses ended.
struct SideRuns {
	std::string host;
	std::string joiner;
	std::string side;
};

SideRuns RunWithSide(const std::string& dir, const std::string& hostScript, const std::string& joinerScript,
                     int hostPort, const std::string& extra, const std::string& side) {
	std::ofstream(dir + "/host.in") << hostScript;
	std::ofstream(dir + "/joiner.in") << joinerScript;
	mkdir((dir + "/a").c_str(), 0700);
	mkdir((dir + "/b").c_str(), 0700);
	const std::string exe = "timeout 150 " + std::string(kuTestNetHarness());
	const std::string a = "XDG_DATA_HOME=" + dir + "/a XDG_RUNTIME_DIR=" + dir + "/a " + exe + " +set net_port " +
	                      std::to_string(hostPort) + " " + extra + " < " + dir + "/host.in > " + dir + "/host.out 2>&1";
	const std::string b = "XDG_DATA_HOME=" + dir + "/b XDG_RUNTIME_DIR=" + dir + "/b " + exe + " +set net_port " +
	                      std::to_string(hostPort + 1) + " " + extra + " < " + dir + "/joiner.in > " + dir +
	                      "/joiner.out 2>&1";
	// the side program runs with a time limit of its own too, and says what it saw when stopped
	const std::string c = "timeout 160 " + side + " > " + dir + "/side.out 2>&1";
	// not in a subshell: the signal goes to timeout, which hands it on
	const std::string all = c + " & pc=$!; (" + a + ") & pa=$!; (" + b + ") & pb=$!; wait $pa $pb; kill $pc; wait $pc";
	std::string command;
	if (NamespaceWorks()) {
		command = "unshare -rn sh -c 'ip link set lo up && " + all + "'";
	} else {
		command = "sh -c '" + all + "'";
	}
	// the side program ends on its signal; its status says nothing
	EXPECT_NE(system(command.c_str()), -1) << command;
	SideRuns runs = {kuReadWholeFile(dir + "/host.out"), kuReadWholeFile(dir + "/joiner.out"),
	                 kuReadWholeFile(dir + "/side.out")};
	EXPECT_EQ(system(("rm -rf '" + dir + "'").c_str()), 0);
	return runs;
}

// The fields after a line's first word, e.g. "RELIABLE 0 2 2500 7 1a2b3c4d" as "0 2 2500 7 1a2b3c4d".
std::vector<std::string> Tails(const std::string& text, const std::string& prefix) {
	std::vector<std::string> tails;
	for (const std::string& line : Lines(text, prefix)) {
		tails.push_back(line.substr(prefix.size()));
	}
	return tails;
}

TEST(LobbyProcessTest, ReliablesCrossAProxyThatReordersDuplicatesTruncatesAndCorruptsWholeOnceAndInOrder) {
	const struct {
		const char* what;
		int type;   // of the lobby
		int state;  // the session's
		int up;     // bodies the joiner sends, of upSize random bytes
		int upSize;
		int down;  // bodies of 40 random bytes the host sends
	} rows[] = {
	    // a party lobby resends twice a second: a short stream
	    {"party lobby", 0, 4, 30, 300, 20},
	    // a game lobby sends as fast as it may: a long stream, large bodies in fragments
	    {"game lobby", 1, 5, 150, 1000, 60},
	};
	int port = Port() + 40;
	std::map<std::string, int> damage;
	int noiseDropped = 0;
	for (const auto& row : rows) {
		const std::string dir = Folder();
		const int proxyPort = port + 2;
		const std::string t = std::to_string(row.type);
		const std::string host = "digest 1\nuser 101 hostuser\nstate " + std::to_string(row.state) + "\nhost " + t +
		                         " 8 arena\nawaitreliables " + std::to_string(row.up) + " 90000\nsend " + t + " " +
		                         std::to_string(row.down) + " 40 random\nwait 4000\nprint\nquit\n";
		const std::string joiner = "digest 1\nuser 201 joinerA\nuser 202 joinerB\nstate " + std::to_string(row.state) +
		                           "\nwait 1000\nconnect " + t + " 127.0.0.1:" + std::to_string(proxyPort) +
		                           "\nawaitpeer " + t + " 20000\nsend " + t + " " + std::to_string(row.up) + " " +
		                           std::to_string(row.upSize) + " random\nawaitreliables " + std::to_string(row.down) +
		                           " 90000\nwait 500\nprint\nquit\n";
		// one datagram in twenty each way for each kind of damage
		const std::string proxy = "/usr/bin/python3 " + HarnessScript("lobby_proxy.py") + " " +
		                          std::to_string(proxyPort) + " 127.0.0.1:" + std::to_string(port) + " " +
		                          std::to_string(port + 3) +
		                          " 98 --reorder 0.05 --duplicate 0.05 --truncate 0.05 --corrupt 0.05 --seconds 150";
		const SideRuns runs = RunWithSide(dir, host, joiner, port, "-echo", proxy);
		port += 4;
		ASSERT_NE(runs.host.find("DONE"), std::string::npos) << row.what << runs.host;
		ASSERT_NE(runs.joiner.find("DONE"), std::string::npos) << row.what << runs.joiner;
		EXPECT_EQ(runs.joiner.find("SEND STALLED"), std::string::npos) << row.what << runs.joiner << runs.side;
		EXPECT_EQ(runs.host.find("SEND STALLED"), std::string::npos) << row.what << runs.host << runs.side;
		EXPECT_NE(runs.host.find("LOBBY " + t + " USERS hostuser,joinerA,joinerB"), std::string::npos)
		    << row.what << runs.host;
		EXPECT_NE(runs.joiner.find("LOBBY " + t + " STATE_IDLE peer peers 1 users 3"), std::string::npos)
		    << row.what << runs.joiner << ": still connected at the end";

		// each body as it was queued, once and in order
		std::vector<std::string> upSent;
		for (const std::string& queued : Tails(runs.joiner, "QUEUED ")) {
			upSent.push_back("0 2 " + std::to_string(row.upSize) + " " + queued);
		}
		ASSERT_EQ((int)upSent.size(), row.up) << row.what << runs.joiner;
		EXPECT_EQ(Tails(runs.host, "RELIABLE "), upSent) << row.what << runs.host;
		std::vector<std::string> downSent;
		for (const std::string& queued : Tails(runs.host, "QUEUED ")) {
			downSent.push_back("0 1 40 " + queued);
		}
		ASSERT_EQ((int)downSent.size(), row.down) << row.what << runs.host;
		EXPECT_EQ(Tails(runs.joiner, "RELIABLE "), downSent) << row.what << runs.joiner;

		for (const char* kind : {"forwarded", "reordered", "duplicated", "truncated", "corrupted"}) {
			const int count = Summary(runs.side, kind);
			EXPECT_GE(count, 0) << row.what << ": the proxy's summary has no " << kind << "\n" << runs.side;
			damage[kind] += std::max(count, 0);
		}
		noiseDropped += (int)(Lines(runs.host, "ProcessConnectionlessIncoming FAILED").size() +
		                      Lines(runs.joiner, "ProcessConnectionlessIncoming FAILED").size());
	}
	// the damage happened (the game lobby's hundreds of datagrams see every kind), and noise was dropped
	EXPECT_GT(damage["forwarded"], 100);
	for (const char* kind : {"reordered", "duplicated", "truncated", "corrupted"}) {
		EXPECT_GT(damage[kind], 0) << kind;
	}
	EXPECT_GT(noiseDropped, 0);
}

// The lines of a print that tell the lobby's state, without what moves on its own (drop and goodbye
// counters, pings, round trips).
std::vector<std::string> StateOf(const std::string& print) {
	std::vector<std::string> state;
	for (const char* prefix : {"LOBBY 0 ", "USER 0 ", "MATCH 0 "}) {
		for (std::string line : Lines(print, prefix)) {
			for (const char* moving : {" dropped ", " ping ", " goodbyes "}) {
				const size_t at = line.find(moving);
				line = at == std::string::npos ? line : line.substr(0, at);
			}
			state.push_back(line);
		}
	}
	return state;
}

// The goodbye count of a lobby's print; -1 when it has none.
int Goodbyes(const std::string& print) {
	const size_t at = print.find(" goodbyes ");
	return at == std::string::npos ? -1 : atoi(print.c_str() + at + strlen(" goodbyes "));
}

// The output between two lines that start with from and to (from on), e.g. one print.
std::string Between(const std::string& text, const std::string& from, const std::string& to, int skip = 0) {
	size_t start = std::string::npos;
	for (int i = 0, at = 0; i <= skip; i++, at = (int)start + 1) {
		start = text.find("\n" + from, at);
		if (start == std::string::npos) {
			return "";
		}
	}
	const size_t end = text.find("\n" + to, start + 1);
	return text.substr(start + 1, end == std::string::npos ? std::string::npos : end - start);
}

TEST(LobbyProcessTest, HandMadeDatagramsFromAWrongSlotStateOrRoleAreDroppedCountedAndChangeNothingOnAHost) {
	const std::string dir = Folder();
	const int port = Port() + 60;
	const int injector = port + 2;
	const int expected = 30;
	// a real peer joins too, and stays through all of it
	const std::string host =
	    "user 101 hostuser\nhost 0 8 arena\nawaitpeers 0 2 30000\nwait 1000\nprint\nraw "
	    "127.0.0.2:" +
	    std::to_string(injector) + " 474f\nawaitdropped 0 " + std::to_string(expected) +
	    " 30000\nwait 1500\nprint\nwait 12000\nquit\n";
	// the peer leaves long after the injector is done and well before the host does
	const std::string joiner = "user 201 joinerA\nwait 300\nconnect 0 127.0.0.1:" + std::to_string(port) +
	                           "\nawaitpeer 0 20000\nwait 10000\nprint\nquit\n";
	const std::string inject = "/usr/bin/python3 " + HarnessScript("lobby_inject.py") + " host " +
	                           std::to_string(port) + " " + std::to_string(injector) + " --seconds 120";
	const SideRuns runs = RunWithSide(dir, host, joiner, port, "-echo", inject);
	ASSERT_NE(runs.host.find("DONE"), std::string::npos) << runs.host;
	ASSERT_NE(runs.side.find("ADMITTED"), std::string::npos) << runs.side << runs.host;
	ASSERT_NE(runs.side.find("EXPECT " + std::to_string(expected) + "\n"), std::string::npos) << runs.side;

	const std::string before = Between(runs.host, "LOBBY 0 STATE_", "LOBBY 1 ");
	const std::string after = Between(runs.host, "LOBBY 0 STATE_", "LOBBY 1 ", 1);
	ASSERT_NE(before, "") << runs.host;
	ASSERT_NE(after, "") << runs.host;
	EXPECT_NE(before.find("LOBBY 0 STATE_IDLE host peers 2 users 3 dropped 0"), std::string::npos) << before;
	EXPECT_NE(after.find("LOBBY 0 STATE_IDLE host peers 2 users 3 dropped " + std::to_string(expected)),
	          std::string::npos)
	    << after << runs.host << runs.side << ": each one counted once";
	EXPECT_EQ(StateOf(after), StateOf(before)) << runs.host;
	EXPECT_NE(after.find("MATCH 0 map arena slots 8 "), std::string::npos) << after;
	// the request that did not fit cost one goodbye, and the slot it came from stayed; a hello that came before
	// the host's lobby was up (a loaded machine can start the host late) has had one before the first print
	EXPECT_EQ(Goodbyes(after), Goodbyes(before) + 1) << before << after;
	EXPECT_EQ(runs.host.find("intruder"), std::string::npos) << runs.host;
	EXPECT_EQ(runs.host.find("crowd"), std::string::npos) << runs.host;
	EXPECT_EQ(runs.host.find("GOODBYE"), std::string::npos) << runs.host;
	EXPECT_EQ(runs.host.find("RELIABLE "), std::string::npos) << runs.host << ": no game reliable from a stranger";

	ASSERT_NE(runs.joiner.find("DONE"), std::string::npos) << runs.joiner;
	EXPECT_NE(runs.joiner.find("LOBBY 0 STATE_IDLE peer peers 1 users 3"), std::string::npos) << runs.joiner;
	EXPECT_EQ(runs.joiner.find("GOODBYE"), std::string::npos) << runs.joiner;
}

TEST(LobbyProcessTest, HandMadeDatagramsFromAWrongSlotStateOrRoleAreDroppedCountedAndChangeNothingOnAPeer) {
	const std::string dir = Folder();
	const int port = Port() + 64;
	const int injector = port + 2;
	const std::string at = "127.0.0.2:" + std::to_string(injector);
	// the injector is the host this peer joins; six of its datagrams come while the peer still connects
	const int whileConnecting = 6;
	const int expected = 11;
	const std::string idle = "wait 100\nquit\n";
	const std::string peer = "user 201 joinerA\nwait 300\nconnect 0 " + at +
	                         "\nawaitpeer 0 30000\nwait 1000\nprint\nraw " + at + " 474f\nawaitdropped 0 " +
	                         std::to_string(expected) + " 30000\nwait 1500\nprint\nquit\n";
	const std::string inject =
	    "/usr/bin/python3 " + HarnessScript("lobby_inject.py") + " peer " + std::to_string(injector) + " --seconds 120";
	const SideRuns runs = RunWithSide(dir, idle, peer, port, "-echo", inject);
	ASSERT_NE(runs.joiner.find("DONE"), std::string::npos) << runs.joiner;
	ASSERT_NE(runs.side.find("HELLO"), std::string::npos) << runs.side << runs.joiner;
	ASSERT_NE(runs.side.find("EXPECT " + std::to_string(expected) + "\n"), std::string::npos) << runs.side;

	const std::string before = Between(runs.joiner, "LOBBY 0 STATE_", "LOBBY 1 ");
	const std::string after = Between(runs.joiner, "LOBBY 0 STATE_", "LOBBY 1 ", 1);
	ASSERT_NE(before, "") << runs.joiner;
	ASSERT_NE(after, "") << runs.joiner;
	// what came while connecting was dropped, and the answer after it still connected the peer
	EXPECT_NE(before.find("LOBBY 0 STATE_IDLE peer peers 1 users 2 dropped " + std::to_string(whileConnecting)),
	          std::string::npos)
	    << before << runs.joiner << runs.side;
	EXPECT_NE(before.find("MATCH 0 map fakearena slots 8"), std::string::npos) << before;
	EXPECT_NE(after.find("LOBBY 0 STATE_IDLE peer peers 1 users 2 dropped " + std::to_string(expected)),
	          std::string::npos)
	    << after << runs.joiner << runs.side << ": each one counted once";
	EXPECT_EQ(StateOf(after), StateOf(before)) << runs.joiner;
	// a peer refuses a connection request with a goodbye
	EXPECT_NE(before.find("goodbyes 0"), std::string::npos) << before;
	EXPECT_NE(after.find("goodbyes 1"), std::string::npos) << after;
	EXPECT_EQ(runs.joiner.find("intruder"), std::string::npos) << runs.joiner;
	EXPECT_EQ(runs.joiner.find("crowd"), std::string::npos) << runs.joiner;
	EXPECT_EQ(runs.joiner.find("GOODBYE"), std::string::npos) << runs.joiner;
	EXPECT_EQ(runs.joiner.find("RELIABLE "), std::string::npos) << runs.joiner << ": no game reliable got through";
}

}  // namespace
