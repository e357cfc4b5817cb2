// As a new player would: on the shipped box map the player walks onto the armour
// shard, which is taken once (a second step onto its place takes nothing) and is
// heard in the audio OpenAL Soft writes to a wave file; a player that keeps away
// hears nothing, so the sound is the pickup's. Given adrenaline, that player's
// heart races at 135 beats a minute: it beats every 445 ms by the game's log
// while it lasts, is heard, and is still once it has run out.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "game/tests/support/MapProcess.h"
#include "tests/support/TestPaths.h"
#include "tests/support/WaveRecording.h"

namespace {

class ItemPickupProcessTest : public kuMapProcessTest {
protected:
	static int Count(const std::string& text, const std::string& what) {
		int n = 0;
		for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) {
			n++;
		}
		return n;
	}
};

TEST_F(ItemPickupProcessTest, WalkingOntoTheShardTakesItOnceAndTheSoundIsHeardAndTheAdrenalineHeartBeatsAlone) {
	// the shard lies at (24, 64) on the floor; the player's eye stands 68 above its feet
	const struct {
		const char* steps;
		int pickups;
	} cases[] = {
	    {"+setviewpos 30 64 -60 +wait 30 +setviewpos 100 64 -60 +wait 10 +setviewpos 30 64 -60 +wait 30 "
	     "+exec heard.cfg",
	     1},
	    {"+setviewpos 100 -20 -60 +wait 70 +exec heart.cfg", 0},
	};
	// the heart's part paced by the wall clock that the log's sound times follow (see WaveRecording.h), its
	// settings from a file so that they come in their turn (the command line's settings all come first)
	ASSERT_EQ(system(("mkdir -p '" + dir + "/data/vork3/base'").c_str()), 0);
	std::ofstream(dir + "/data/vork3/base/heart.cfg") << "set com_fixedTic 0\nset com_deltaTimeClamp 1000\nwait "
	                                                     "30\necho pickup: adrenaline\ngive adrenaline 3\nwait 300\n"
	                                                     "echo pickup: rested\n";
	// fixed ticks run as fast as the machine draws: a second by the wall clock after the pickup, so that the
	// sound is mixed into the recording before the program quits however fast its frames are
	std::ofstream(dir + "/data/vork3/base/heard.cfg") << "set com_fixedTic 0\nwait 60\n";
	for (const auto& c : cases) {
		SCOPED_TRACE(c.steps);
		const std::string recording = dir + "/pickup.wav";
		const std::string conf = dir + "/pickup.conf";
		std::ofstream(conf) << "[general]\ndrivers = wave\n[wave]\nfile = " << recording << "\n";
		// a small window: nothing here looks at the picture, and each drawn frame costs as many pixels as it has
		const std::string line =
		    "+set r_fullscreen 0 +set r_windowWidth 320 +set r_windowHeight 240 +set net_port -1 +set com_fixedTic 1 "
		    "+set com_smp 0 +set s_showStartSound 1 +set com_disableAutoSaves 1 +set pm_normalviewheight 68 "
		    "+devmap game/box +wait 20 " +
		    std::string(c.steps) + " +quit";
		const kuProgramRun run = kuRunProgram(dir, kuTestEngineExe(), kuWordsOf(line), "/dev/null",
		                                      {"ALSOFT_CONF=" + conf, "ALSOFT_DRIVERS=wave"});
		EXPECT_EQ(run.status, 0) << run.err;
		EXPECT_EQ(Count(run.out, "item_pickup: Playing sound/items/pickup"), c.pickups) << run.out;
		const kuWave wave = kuWave::Read(recording);
		if (c.pickups > 0) {
			EXPECT_GT(wave.Peak(), 0.05) << "heard in the recording";
			remove(recording.c_str());
			continue;
		}
		// Adrenaline holds the heart at 135 beats a minute: a beat on the first tick more than int(60 / 135 s) =
		// 444 ms after the last one, give or take a frame by the log's clock, taken once a frame, with the game's
		// ticks run in frames (on a loaded machine drawing in software a frame can take 300 ms: still short of
		// the resting heart's 857 ms); none once it runs out, the heart back at its resting 70. Nothing else
		// sounds: every onset of the recording is one of those beats, heard where the log puts it (see
		// WaveRecording.h).
		const size_t from = run.out.find("pickup: adrenaline"), to = run.out.find("pickup: rested");
		ASSERT_NE(to, std::string::npos) << run.out;
		const std::vector<kuSoundStart> starts = kuSoundStarts(run.out);
		const std::vector<kuSoundStart> beats = kuSoundStartsOf(starts, "player_heartbeat", from, to);
		EXPECT_EQ(kuSoundStartsOf(starts, "player_heartbeat").size(), beats.size()) << run.out;
		EXPECT_EQ(std::count_if(starts.begin(), starts.end(), [&](const kuSoundStart& s) { return s.at > from; }),
		          static_cast<long>(beats.size()))
		    << run.out;
		ASSERT_GE(beats.size(), 4u) << run.out;
		EXPECT_LE(beats.size(), 8u) << run.out;
		for (size_t i = 1; i < beats.size(); i++) {
			EXPECT_GE(beats[i].ms - beats[i - 1].ms, 444 - 300) << run.out;
			EXPECT_LE(beats[i].ms - beats[i - 1].ms, 444 + 350) << run.out;
		}
		EXPECT_LE(beats.back().ms - beats.front().ms, 3000 + 350) << "no beat after the adrenaline";
		// Heard, but not timed by the recording: beats less than half a second apart are closer than a wave
		// writer kept from running on a loaded machine can place them (the beats it missed meanwhile all start
		// where it catches up, as one onset), so the wave shows at most one onset a beat, and at least one.
		const std::vector<double> onsets = wave.Onsets(0.004);
		EXPECT_GE(onsets.size(), 1u) << testing::PrintToString(onsets);
		EXPECT_LE(onsets.size(), beats.size()) << testing::PrintToString(onsets);
		remove(recording.c_str());
	}
}

}  // namespace
