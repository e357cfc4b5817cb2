// Three engines on 127.0.0.1 on the glass test map, each its own process driven through its console input, the
// game on its own thread: the host's second gun leaves a bullet hole low in the pane, its first gun breaks the pane
// high on the other side and shatters it there. The client that was there as it happened and a client that joins
// afterwards hold the same shards as the host (the traces the map's script prints across the pane), and from one
// view all three show the same pane: the shattered hole, and the bullet hole the shattering left standing.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "game/tests/support/EngineConsole.h"
#include "sys/tests/VirtualDisplay.h"
#include "tests/support/ProgramRun.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TestPorts.h"

namespace {

// A 24-bit screenshot as the engine writes it: width and height, rows from the bottom unless the header says
// otherwise.
struct Shot {
	int width = 0, height = 0;
	bool topFirst = false;
	std::string pixels;

	explicit Shot(const std::string& tga) {
		if (tga.size() < 18 || tga[2] != 2 || tga[16] != 24) {
			return;
		}
		const int w = (unsigned char)tga[12] | (unsigned char)tga[13] << 8;
		const int h = (unsigned char)tga[14] | (unsigned char)tga[15] << 8;
		const size_t begin = 18u + (unsigned char)tga[0];
		if (tga.size() < begin + (size_t)w * h * 3) {
			return;
		}
		width = w, height = h;
		topFirst = (tga[17] & 0x20) != 0;
		pixels = tga.substr(begin, (size_t)w * h * 3);
	}
	bool Valid() const { return width > 0; }
	// The pixel at x and y, rows counted from the top.
	std::string At(int x, int y) const {
		const int row = topFirst ? y : height - 1 - y;
		return pixels.substr(((size_t)row * width + x) * 3, 3);
	}
};

// Pixels that differ between two shots of one size within columns x0..x1 and rows y0..y1 (from the top), leaving
// out those in the box skip (x0, x1, y0, y1) when it is given; -1 when the shots cannot be compared.
int ChangedPixels(const Shot& a, const Shot& b, int x0, int x1, int y0, int y1, const int* skip = nullptr) {
	if (!a.Valid() || a.width != b.width || a.height != b.height || x1 >= a.width || y1 >= a.height) {
		return -1;
	}
	int n = 0;
	for (int y = y0; y <= y1; y++) {
		for (int x = x0; x <= x1; x++) {
			if (skip != nullptr && x >= skip[0] && x <= skip[1] && y >= skip[2] && y <= skip[3]) {
				continue;
			}
			n += a.At(x, y) != b.At(x, y);
		}
	}
	return n;
}

// For a failed comparison, how two shots of one size differ outside the box skip: how many pixels, the box round
// them and their mean change. A tint over the whole view changes every pixel one way, a view standing a little
// off changes pixels all over that come to nothing on the whole, a thing in one view alone fills a box of its own.
std::string Differences(const Shot& a, const Shot& b, const int* skip) {
	if (!a.Valid() || a.width != b.width || a.height != b.height) {
		return "shots of different sizes";
	}
	int n = 0, left = a.width, right = -1, top = a.height, bottom = -1;
	long long change[3] = {0, 0, 0};
	for (int y = 0; y < a.height; y++) {
		for (int x = 0; x < a.width; x++) {
			const std::string p = a.At(x, y), q = b.At(x, y);
			if ((x >= skip[0] && x <= skip[1] && y >= skip[2] && y <= skip[3]) || p == q) {
				continue;
			}
			n++;
			left = std::min(left, x), right = std::max(right, x), top = std::min(top, y), bottom = std::max(bottom, y);
			for (int c = 0; c < 3; c++) {
				change[c] += (unsigned char)q[c] - (unsigned char)p[c];
			}
		}
	}
	std::ostringstream text;
	text << n << " pixels differ";
	if (n > 0) {
		// the shots hold blue, green, red
		text << " within columns " << left << " to " << right << " and rows " << top << " to " << bottom << ", by "
		     << (double)change[2] / n << " red, " << (double)change[1] / n << " green and " << (double)change[0] / n
		     << " blue on the mean";
	}
	return text.str();
}

class GlassNetProcessTest : public kuThreeEngineTest {
protected:
	GlassNetProcessTest() : kuThreeEngineTest("vork3-glassnet-") {}

	// The view of the shots looks along x at the whole pane from 144 units before it; the players start behind it.
	static constexpr int VIEW_X = 56;
	// setviewpos puts the player's origin 67.5 under the height it is given, and a net game leaves the player to
	// fall to the floor from there. A fall ends where a tick leaves the player within the floor's contact depth (a
	// quarter unit), which the ticks' lengths and the height it fell from decide, and a player standing still never
	// steps down from there: the view of a player that fell can stand a few hundredths over another's. At this
	// height the origin stands on the floor (-127.75) at once and falls not at all.
	static constexpr const char* VIEW_Z = "-60.25";
	// Where getviewpos finds that view: the eye 3 ahead of the origin and 68 over it.
	static constexpr const char* VIEW = "(59 0 -59.75) 0.0";

	// An engine with its own folders and port, its player named for its side, cheats for the console's script
	// and shots, the game on its own thread beside the drawing, and no view drawn but for the shots.
	void Start(EngineProcess& p, const std::string& side, int port, const std::vector<std::string>& more) {
		std::vector<std::string> args = {
		    "+set", "fs_basepath", dir + "/" + side, "+set", "ui_name", side, "+set", "net_port", std::to_string(port),
		    "+set", "net_allowCheats", "1", "+set", "developer", "1", "+set", "com_smp", "1", "+set", "g_countDown",
		    "4", "+set", "g_showHud", "0", "+set", "ui_showGun", "0", "+set", "com_skipGameDraw", "1",
		    // a sanitized engine on a loaded machine can load the map for minutes: the peers wait for each other
		    "+set", "net_peer_timeout_loading", "600000", "+set", "net_peerTimeoutInSeconds", "600", "+set",
		    "net_peerTimeoutInSeconds_Lobby", "600"};
		args.insert(args.end(), more.begin(), more.end());
		p.Start(dir + "/" + side, args);
	}

	// Waits for p to load the map; from then on p draws no view but for the shots (the net game's map change
	// resets the command line's com_skipGameDraw).
	void Loaded(EngineProcess& p) {
		WaitFor(p, " msec to load game/glasstest\n");
		p.Send("set com_skipGameDraw 1");
	}

	// The pane's rows as p's map script finds them, one line each, top row first.
	std::string Rows(EngineProcess& p) {
		std::istringstream in(Printed(p, "script glass_rows()"));
		std::string rows, line;
		while (std::getline(in, line)) {
			if (line.compare(0, 5, "pane ") == 0) {
				rows += line.substr(5) + "\n";
			}
		}
		return rows;
	}

	// Asks p for the rows until keep says they will do, or the time is up; the last rows.
	template <typename Keep>
	std::string RowsUntil(EngineProcess& p, Keep keep, int seconds = 240) {
		const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
		std::string rows;
		do {
			rows = Rows(p);
			if (keep(rows)) {
				return rows;
			}
			usleep(200000);
		} while (std::chrono::steady_clock::now() < deadline);
		ADD_FAILURE() << "the rows never came; the engine's last lines:\n"
		              << p.out.substr(p.out.size() > 6000 ? p.out.size() - 6000 : 0);
		return rows;
	}

	// p's view as getviewpos prints it, its position and yaw; empty when it printed none.
	std::string ViewOf(EngineProcess& p) {
		const std::string where = Printed(p, "getviewpos");
		const size_t line = where.rfind("\n(");
		return line == std::string::npos ? std::string()
		                                 : where.substr(line + 1, where.find('\n', line + 1) - line - 1);
	}

	// Where p has player number n (1 the host's); false when it printed nothing of the kind.
	bool OriginOf(EngineProcess& p, int n, float& x, float& y, float& z) {
		std::istringstream in(Printed(p, "script sys.println(\"$player" + std::to_string(n) + "\".getWorldOrigin())"));
		std::string text;
		while (std::getline(in, text)) {
			if (sscanf(text.c_str(), "%f %f %f", &x, &y, &z) == 3) {
				return true;
			}
		}
		return false;
	}

	// Whether p has player number n away from the view of the shots, asked until it has.
	bool AwayUntil(EngineProcess& p, int n) {
		const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
		float x = 0, y = 0, z = 0;
		do {
			if (OriginOf(p, n, x, y, z) && x < VIEW_X - 8) {
				return true;
			}
			usleep(100000);
		} while (std::chrono::steady_clock::now() < deadline);
		ADD_FAILURE() << "player" << n << " stays at " << x << " " << y << " " << z;
		return false;
	}

	// p's view drawn once into a shot of that name from the view of the shots, where p's own player stands for
	// it (each engine moves its own player, and the host follows a client's) and which it leaves again for where
	// it stood; player is its number. Every engine sees it gone before the next one steps there.
	Shot TakeShot(EngineProcess& p, int player, const std::string& side, const std::string& name) {
		float x0 = 0, y0 = 0, z0 = 0;
		EXPECT_TRUE(OriginOf(p, player, x0, y0, z0)) << side;
		Printed(p, "setviewpos " + std::to_string(VIEW_X) + " 0 " + VIEW_Z + " 0");
		// the view where it was put on two frames in a row: the new place has reached the view
		const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
		std::string view, last;
		do {
			last = view;
			view = ViewOf(p);
			if (view == VIEW && last == VIEW) {
				break;
			}
			Printed(p, "wait 1");
		} while (std::chrono::steady_clock::now() < deadline);
		EXPECT_EQ(view, VIEW) << side << " never stood at the view";
		// The teleport's white flash lasts 140 ms of the engine's clock, and a frame runs at least one tick of it
		// (16 ms): these frames outlast the flash however slowly they come.
		Printed(p, "wait 30");
		Printed(p, "set com_skipGameDraw 0");
		Printed(p, "wait 3");
		const std::string wrote = Printed(p, kuShotCommands(name + ".tga"));
		EXPECT_NE(wrote.find("Wrote " + name + ".tga"), std::string::npos) << side << " wrote no shot:\n" << wrote;
		EXPECT_EQ(ViewOf(p), VIEW) << side << "'s view moved while it drew its shot";
		Printed(p, "set com_skipGameDraw 1");
		// the origin back where it stood
		Printed(
		    p, "setviewpos " + std::to_string(x0) + " " + std::to_string(y0) + " " + std::to_string(z0 + 67.5f) + " 0");
		for (EngineProcess* e : {&host, &first, &second}) {
			if (e->output >= 0) {
				AwayUntil(*e, player);
			}
		}
		const Shot shot(kuReadWholeFile(dir + "/" + side + "/data/vork3/base/" + name + ".tga"));
		// the view's size, which the comparisons' boxes take
		EXPECT_TRUE(shot.width == 320 && shot.height == 240)
		    << side << "'s shot " << name << " is " << shot.width << " x " << shot.height;
		return shot;
	}

	// One bullet from the gun of that name: switched on and off again within a few frames, it fires once.
	void FireOnce(const std::string& gun) {
		Printed(host, "trigger " + gun);
		Printed(host, "wait 5");
		Printed(host, "trigger " + gun);
	}
};

bool Holed(const std::string& rows) {
	return rows.find('.') != std::string::npos && rows.find('#') != std::string::npos;
}

TEST_F(GlassNetProcessTest, ClientsThereAndJoiningLaterStandTheHostsShardsAndShowItsHoles) {
	// below the ephemeral range, and apart from the other net tests' ports
	const int port = kuFreePorts(30000, 900, 3, 3);
	Start(host, "host", port, {"+netmap", "game/glasstest", "0"});
	const std::string address = HostAddress();
	ASSERT_FALSE(address.empty());
	Loaded(host);
	Start(first, "first", port + 1, {"+connect", address});
	WaitFor(host, "client 1 connected.\n");
	Loaded(first);
	// two players start the match, which places them anew: the moves below come after that
	WaitFor(host, "COUNTDOWN -> GAMEON\n");
	WaitFor(first, "COUNTDOWN -> GAMEON\n");
	ASSERT_FALSE(HasFailure());

	// The whole pane: no trace finds a shard of a pane not yet broken.
	std::string unbroken;
	for (int i = 0; i < 40; i++) {
		unbroken += std::string(48, '.') + "\n";
	}
	EXPECT_EQ(Rows(host), unbroken);
	const Shot wholeShot = TakeShot(host, 1, "host", "whole");
	ASSERT_TRUE(wholeShot.Valid());

	// The low gun's bullet holes the pane, which still stands whole; then the first gun's bullets break it and
	// shatter it round their hits, until it is holed.
	FireOnce("gun_low");
	Printed(host, "wait 60");
	EXPECT_EQ(Rows(host), unbroken) << "one bullet does not break the pane";
	Printed(host, "trigger gun");
	const std::string hostRows = RowsUntil(host, Holed);
	Printed(host, "trigger gun");
	ASSERT_TRUE(Holed(hostRows)) << hostRows;
	// any bullet still under way has hit by then
	Printed(host, "wait 60");
	const std::string shattered = Rows(host);
	ASSERT_TRUE(Holed(shattered)) << shattered;

	// the client there as it happened replays the events as they come onto the same shards
	const std::string firstRows = RowsUntil(first, [&](const std::string& rows) { return rows == shattered; });
	EXPECT_EQ(firstRows, shattered);

	// a client joining afterwards gets the stored events and ends with the same shards
	Start(second, "second", port + 2, {"+connect", address});
	WaitFor(host, "client 2 connected.\n");
	Loaded(second);
	const std::string secondRows = RowsUntil(second, [&](const std::string& rows) { return rows == shattered; });
	EXPECT_EQ(secondRows, shattered);
	ASSERT_FALSE(HasFailure());

	// From the one view, long after every fallen shard is gone (5 s), each engine shows the same pane. The pane
	// spans about columns 72 to 247 and rows 55 to 200 of the 320 x 240 view; the low bullet's hole lies near
	// 228, 155 (the start's right is -y), the shattered one above on the left. A bullet hole turns by a random
	// angle each engine draws for itself, so its cracks differ between engines: the box round it is compared
	// apart.
	Printed(host, "wait 400");
	const Shot hostShot = TakeShot(host, 1, "host", "host");
	const Shot firstShot = TakeShot(first, 2, "first", "first");
	const Shot secondShot = TakeShot(second, 3, "second", "second");
	const int mark[4] = {196, 262, 116, 200};
	for (const Shot* shot : {&hostShot, &firstShot, &secondShot}) {
		const int pane = ChangedPixels(wholeShot, *shot, 70, 250, 50, 205, mark);
		ASSERT_GE(pane, 0);
		EXPECT_GT(pane, 5000) << "the shattered hole";
		EXPECT_GT(ChangedPixels(wholeShot, *shot, mark[0], mark[1], mark[2], mark[3]), 300) << "the bullet hole";
	}
	EXPECT_LT(ChangedPixels(hostShot, firstShot, 0, 319, 0, 239, mark), 20)
	    << "the client there: " << Differences(hostShot, firstShot, mark);
	EXPECT_LT(ChangedPixels(hostShot, secondShot, 0, 319, 0, 239, mark), 20)
	    << "the client joining later: " << Differences(hostShot, secondShot, mark);

	EXPECT_EQ(Stop(second), 0) << second.out;
	EXPECT_EQ(Stop(first), 0) << first.out;
	EXPECT_EQ(Stop(host), 0) << host.out;
	for (const EngineProcess* p : {&host, &first, &second}) {
		EXPECT_EQ(p->out.find("kuBrittleFracture: event"), std::string::npos) << "no event dropped\n" << p->out;
	}
}

}  // namespace
