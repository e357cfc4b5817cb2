// As a new player would: on the shipped camera test map, moved in noclip by the map's script into the sweeping
// camera's cone, the player is seen at the cone's edge and at its reach; left again, the camera resumes; kept in
// view for the sight time, the camera switches its alarm speaker on and, once its wait is over, resumes the sweep
// where it stopped; its spotlight carries the cone's projection and lights the floor under the cone; destroyed
// from the console, it drops to the floor. Screenshots show the player at the cone's edge and, from the start, the
// spotlight's floor with and without it.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "game/tests/support/MapProcess.h"

namespace {

class CameraMapProcessTest : public kuMapProcessTest {};

// The lines of out that begin with prefix, in order.
std::vector<std::string> Lines(const std::string& out, const std::string& prefix) {
	std::vector<std::string> lines;
	std::istringstream in(out);
	for (std::string line; std::getline(in, line);) {
		if (line.rfind(prefix, 0) == 0) {
			lines.push_back(line);
		}
	}
	return lines;
}

// The numbers after the word key in line.
std::vector<float> Numbers(const std::string& line, const std::string& key, int count) {
	std::vector<float> out;
	size_t at = line.find(" " + key + " ");
	if (at == std::string::npos) {
		return out;
	}
	const char* p = line.c_str() + at + key.size() + 2;
	for (int i = 0; i < count; i++) {
		char* end = nullptr;
		const float v = strtof(p, &end);
		if (end == p) {
			break;
		}
		out.push_back(v);
		p = end;
	}
	return out;
}

// A mode change line: "camera: mode M at T yaw Y".
struct change_t {
	int mode;
	float time;
	float yaw;
};

// The world is drawn for the screenshots alone; the script reads back what the test checks. The spotlight's
// shots are taken in one frame, the second with the map's lamp (its first light) alone.
TEST_F(CameraMapProcessTest, TheCameraSeesRaisesItsAlarmResumesLightsItsConeAndFalls) {
	ASSERT_NO_FATAL_FAILURE(WriteAutoexec("set ui_showGun 0\nset s_showStartSound 1\n"));
	std::ofstream(SaveBase() + "/camerasteps.cfg")
	    << "noclip\nwait 20\n"
	    << "script to_edge()\nwait 10\n"
	    << ShotSteps("edge") << "script away()\nwait 150\n"
	    << "script to_reach()\nwait 90\nscript away()\nwait 200\n"
	    << "set r_skipRender 0\nset r_skipBackEnd 0\nwait 1\nscreenshot spotlight.tga\nset r_singleLight 0\n"
	    << "screenshot lamp.tga\nset r_skipBackEnd 1\nset r_singleLight -1\nset r_skipRender 1\n"
	    << "script spotlight()\nscript report()\ndamage cam 100\nwait 150\nscript report()\nquit\n";
	const kuProgramRun run = RunMapSteps("game/cameratest", "camerasteps.cfg");
	const std::string& out = run.out;

	// every change of the alert mode, with the step that came before it
	std::vector<std::pair<std::string, change_t>> changes;
	std::string step;
	for (const std::string& line : Lines(out, "camera: ")) {
		if (line.rfind("camera: player ", 0) == 0) {
			step = line.substr(15);
		} else if (line.rfind("camera: mode ", 0) == 0) {
			const std::vector<float> m = Numbers(line, "mode", 1);
			const std::vector<float> t = Numbers(line, "at", 1);
			const std::vector<float> y = Numbers(line, "yaw", 1);
			ASSERT_TRUE(m.size() == 1 && t.size() == 1 && y.size() == 1) << line;
			changes.push_back({step, {static_cast<int>(m[0]), t[0], y[0]}});
		}
	}
	const std::vector<std::pair<std::string, int>> expected = {{"at the edge", 2},  {"away", 1},         {"away", 0},
	                                                           {"at the reach", 2}, {"at the reach", 3}, {"away", 0}};
	ASSERT_EQ(changes.size(), expected.size()) << out;
	for (size_t i = 0; i < expected.size(); i++) {
		EXPECT_EQ(changes[i].first, expected[i].first) << i << "\n" << out;
		EXPECT_EQ(changes[i].second.mode, expected[i].second) << i << "\n" << out;
	}
	// lost, it resumes after "sightResume" (1 s); kept in view, the alarm comes after "sightTime" (1 s) and the
	// sweep resumes after "wait" (2 s) from where it stopped
	EXPECT_NEAR(changes[2].second.time - changes[1].second.time, 1.0f, 0.05f) << out;
	EXPECT_NEAR(changes[4].second.time - changes[3].second.time, 1.0f, 0.05f) << out;
	EXPECT_NEAR(changes[5].second.time - changes[4].second.time, 2.0f, 0.05f) << out;
	EXPECT_NEAR(changes[5].second.yaw, changes[3].second.yaw, 2.0f) << out;
	EXPECT_EQ(changes[4].second.yaw, changes[3].second.yaw) << "it holds while alarmed\n" << out;
	// the alarm switched its speaker on, once, with the camera's own alarm sound; kept in view from "the reach"
	const size_t reach = out.find("camera: player at the reach");
	ASSERT_NE(reach, std::string::npos);
	const size_t alarm = out.find("Playing sound/doors/open");
	EXPECT_NE(alarm, std::string::npos) << out;
	EXPECT_GT(alarm, reach) << out;
	EXPECT_EQ(out.find("Playing sound/doors/open", alarm + 1), std::string::npos) << out;
	EXPECT_NE(out.find("Playing sound/doors/locked", reach), std::string::npos) << out;

	// the spotlight, in the frame its angle turns it to: the cone's far centre 200 ahead of the camera (at
	// 700 0 -160), its edges 30 degrees to the side and below as offsets from there
	const std::vector<std::string> light = Lines(out, "camera: light");
	ASSERT_EQ(light.size(), 4u) << out;
	const std::vector<float> target = Numbers(light[0], "light_target", 3);
	const std::vector<float> right = Numbers(light[1], "light_right", 3);
	const std::vector<float> up = Numbers(light[2], "light_up", 3);
	const std::vector<float> origin = Numbers(light[3], "origin", 3);
	ASSERT_TRUE(target.size() == 3 && right.size() == 3 && up.size() == 3 && origin.size() == 3) << out;
	const float want[4][3] = {{200, 0, 0}, {-26.79f, 100, 0}, {-26.79f, 0, -100}, {700, 0, -168}};
	const std::vector<float>* got[4] = {&target, &right, &up, &origin};
	for (int i = 0; i < 4; i++) {
		for (int k = 0; k < 3; k++) {
			EXPECT_NEAR((*got[i])[k], want[i][k], 0.02f) << light[i];
		}
	}

	// from the start, looking at the camera across the room: the spotlight only adds light, and only to the floor
	// below the horizon, in a patch of it
	const std::string edgeShot = kuReadWholeFile(SaveBase() + "/edge.tga");
	const std::string spot = kuReadWholeFile(SaveBase() + "/spotlight.tga");
	const std::string lamp = kuReadWholeFile(SaveBase() + "/lamp.tga");
	const size_t whole = 18u + 640 * 480 * 3;
	EXPECT_EQ(edgeShot.size(), whole) << "the player at the cone's edge";
	ASSERT_EQ(spot.size(), whole);
	ASSERT_EQ(lamp.size(), whole);
	int added = 0, above = 0, darker = 0;
	for (int y = 0; y < 480; y++) {
		for (int x = 0; x < 640; x++) {
			const size_t at = 18 + (static_cast<size_t>(479 - y) * 640 + x) * 3;
			int sum = 0;
			for (int c = 0; c < 3; c++) {
				sum += static_cast<uint8_t>(spot[at + c]) - static_cast<uint8_t>(lamp[at + c]);
			}
			added += sum > 24;
			above += sum > 24 && y < 240;
			darker += sum < -6;
		}
	}
	EXPECT_GT(added, 500) << "the spotlight's floor";
	EXPECT_LT(added, 640 * 480 / 4) << "a patch, not the room";
	EXPECT_EQ(above, 0);
	EXPECT_EQ(darker, 0);

	// destroyed, it falls to the floor (z -256)
	const std::vector<std::string> at = Lines(out, "camera: origin");
	ASSERT_EQ(at.size(), 2u) << out;
	const std::vector<float> before = Numbers(at[0], "origin", 3);
	const std::vector<float> after = Numbers(at[1], "origin", 3);
	ASSERT_TRUE(before.size() == 3 && after.size() == 3) << out;
	EXPECT_NEAR(before[2], -160.0f, 0.5f) << at[0];
	EXPECT_LT(after[2], -200.0f) << at[1];
	EXPECT_GT(after[2], -257.0f) << at[1];
}

}  // namespace
