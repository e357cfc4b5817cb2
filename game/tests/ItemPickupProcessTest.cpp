// As a new player would: on the shipped box map the player walks onto the armour
// shard, which is taken once (a second step onto its place takes nothing) and is
// heard in the audio OpenAL Soft writes to a wave file; a player that keeps away
// hears nothing, so the sound is the pickup's.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "game/tests/support/MapProcess.h"

namespace {

class ItemPickupProcessTest : public kuMapProcessTest {
protected:
	// The loudest sample of the recording, -1 when sox cannot read it.
	static double Peak(const std::string& recording) {
		double peak = -1;
		if (FILE* pipe = popen(("sox '" + recording + "' -n stat 2>&1").c_str(), "r")) {
			char text[256];
			while (fgets(text, sizeof(text), pipe) != nullptr) {
				if (strncmp(text, "Maximum amplitude:", 18) == 0) {
					peak = atof(text + 18);
				}
			}
			pclose(pipe);
		}
		return peak;
	}
	static int Count(const std::string& text, const std::string& what) {
		int n = 0;
		for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) {
			n++;
		}
		return n;
	}
};

TEST_F(ItemPickupProcessTest, WalkingOntoTheShardTakesItOnceAndTheSoundIsHeard) {
	// the shard lies at (24, 64) on the floor; the player's eye stands 68 above its feet
	const struct {
		const char* steps;
		int pickups;
	} cases[] = {
	    {"+setviewpos 30 64 -60 +wait 30 +setviewpos 100 64 -60 +wait 10 +setviewpos 30 64 -60 +wait 30", 1},
	    {"+setviewpos 100 -20 -60 +wait 70", 0},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.steps);
		const std::string recording = dir + "/pickup.wav";
		const std::string conf = dir + "/pickup.conf";
		std::ofstream(conf) << "[general]\ndrivers = wave\n[wave]\nfile = " << recording << "\n";
		const std::string line =
		    "+set r_fullscreen 0 +set r_windowWidth 640 +set r_windowHeight 480 +set net_port -1 +set com_fixedTic 1 "
		    "+set com_smp 0 +set s_showStartSound 1 +set com_disableAutoSaves 1 +set pm_normalviewheight 68 "
		    "+devmap game/box +wait 20 " +
		    std::string(c.steps) + " +quit";
		const kuProgramRun run = kuRunProgram(dir, KU_ENGINE_EXE, kuWordsOf(line), "/dev/null",
		                                      {"ALSOFT_CONF=" + conf, "ALSOFT_DRIVERS=wave"});
		EXPECT_EQ(run.status, 0) << run.err;
		EXPECT_EQ(Count(run.out, "item_pickup: Playing sound/items/pickup"), c.pickups) << run.out;
		const double peak = Peak(recording);
		if (c.pickups > 0) {
			EXPECT_GT(peak, 0.05) << "heard in the recording";
		} else {
			EXPECT_EQ(peak, 0.0) << "nothing else sounds on the map";
		}
		remove(recording.c_str());
	}
}

}  // namespace
