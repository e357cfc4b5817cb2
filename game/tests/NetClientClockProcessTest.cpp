// A host and a client engine on 127.0.0.1, the client drawing eleven frames a
// second as a software-drawn window does (com_sleepRender): the client plays
// the server's time as fast as the host makes it, and its snapshot queue never
// overflows, where it played 33 ms of server time a frame and printed
// "Overwritting oldest snapshot" for every snapshot once the queue was full.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>

#include "game/tests/support/EngineConsole.h"
#include "tests/support/TestPorts.h"

namespace {

class NetClientClockProcessTest : public kuThreeEngineTest {
protected:
	NetClientClockProcessTest() : kuThreeEngineTest("vork3-netclock-") {}

	// An engine with its own folders and port, cheats for the host's console script, the developer's prints of
	// who connects, no view drawn, and the generous peer timeouts of a sanitized run.
	void Start(EngineProcess& p, const std::string& side, int port, const std::vector<std::string>& more) {
		std::vector<std::string> args = {"+set",
		                                 "fs_basepath",
		                                 dir + "/" + side,
		                                 "+set",
		                                 "ui_name",
		                                 side,
		                                 "+set",
		                                 "net_port",
		                                 std::to_string(port),
		                                 "+set",
		                                 "net_allowCheats",
		                                 "1",
		                                 "+set",
		                                 "developer",
		                                 "1",
		                                 "+set",
		                                 "com_skipGameDraw",
		                                 "1",
		                                 "+set",
		                                 "net_peer_timeout_loading",
		                                 "600000",
		                                 "+set",
		                                 "net_peerTimeoutInSeconds",
		                                 "600"};
		args.insert(args.end(), more.begin(), more.end());
		p.Start(dir + "/" + side, args);
	}

	// The host's game time in ms, as a console script prints it; -1 when no answer came.
	double HostTime() {
		const size_t from = host.out.size();
		host.Send("script sys.println(sys.getTime())");
		host.Send("echo asked");
		const size_t end = WaitFor(host, "\nasked", from);
		if (end == std::string::npos) {
			return -1;
		}
		// the console echoes both lines before it runs them: the script's print is the line before the echo's
		const std::string text = host.out.substr(from, end - from);
		return 1000.0 * atof(text.c_str() + text.rfind('\n') + 1);
	}
};

// The sum of the server time the client's snapshot frames played ("d.interp" of net_effectiveSnapRateDebug) in
// text, and how many frames played it. A frame asks to move on by d.interp but never plays past its newest
// snapshot, "snapTimeBuffered" ahead: after a stall a burst of snapshots stamped at once makes the effective
// rate a hundred and d.interp seconds, of which the frame plays what is buffered.
double PlayedTime(const std::string& text, int& frames) {
	double played = 0;
	frames = 0;
	const char* key = "d.interp: ";
	const char* bufferedKey = "snapTimeBuffered: ";
	for (size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + 1)) {
		const double asked = atof(text.c_str() + at + strlen(key));
		const size_t buffered = text.find(bufferedKey, at);
		const size_t lineEnd = text.find('\n', at);
		const double ahead = buffered != std::string::npos && buffered < lineEnd
		                         ? std::max(0.0, atof(text.c_str() + buffered + strlen(bufferedKey)))
		                         : asked;
		played += std::min(asked, ahead);
		frames++;
	}
	return played;
}

int Count(const std::string& text, const std::string& what) {
	int n = 0;
	for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) {
		n++;
	}
	return n;
}

TEST_F(NetClientClockProcessTest, ASlowClientKeepsTheServersTimeWithoutOverflowingItsSnapshots) {
	// below the ephemeral range, where other tests' sockets bind; apart from the match test's ports
	const int port = kuFreePorts(30000, 650, 4, 4);
	Start(host, "host", port, {"+netmap", "game/mp/testdm", "1"});
	const std::string address = HostAddress();
	ASSERT_FALSE(address.empty());
	WaitFor(host, " msec to load game/mp/testdm\n");
	Start(first, "first", port + 1, {"+connect", address});
	WaitFor(host, "client 1 connected.\n");
	WaitFor(first, " msec to load game/mp/testdm\n");
	ASSERT_FALSE(HasFailure());

	// about 11 frames a second, 80 ms of each spent past the back end (set once the map is up: the net game's map
	// change resets it); from the first frame that plays snapshots so, a few seconds of them
	first.Send("set com_sleepRender 80");
	first.Send("set net_effectiveSnapRateDebug 1");
	const size_t started = WaitFor(first, "snapRateScale: ");
	ASSERT_NE(started, std::string::npos);
	const double hostFrom = HostTime();
	const auto wallFrom = std::chrono::steady_clock::now();
	const size_t from = first.out.size();
	int frames = 0;
	const auto enough = [&] {
		PlayedTime(first.out.substr(from), frames);
		return frames >= 45;
	};
	while (!enough() && WaitFor(first, "snapRateScale: ", first.out.size()) != std::string::npos) {
	}
	const double hostTo = HostTime();
	const double wall = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - wallFrom).count();
	const std::string played = first.out.substr(from);
	const double clientPlayed = PlayedTime(played, frames);
	ASSERT_GE(hostFrom, 0);
	ASSERT_GT(hostTo, hostFrom);
	const double hostPlayed = hostTo - hostFrom;

	// the frames are long: at 33 ms of each the client played less than half the host's time
	EXPECT_GT(wall / frames, 60.0) << "the client draws slowly";
	EXPECT_GT(clientPlayed, 0.75 * hostPlayed) << frames << " frames in " << wall << " ms\n" << played;
	EXPECT_LT(clientPlayed, 1.5 * hostPlayed + 300.0) << frames << " frames in " << wall << " ms\n" << played;
	EXPECT_LE(Count(played, "Overwritting oldest snapshot"), 2) << played;
}

}  // namespace
