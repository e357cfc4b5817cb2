// As a new player would: the shipped glass test map loads without a warning, its pane standing whole across the
// view. At the console its gun fires one bullet, which leaves a hole with the bullet-hole sound; the next one breaks
// the pane (its health takes two) and, touching it, shatters it with its sound, heard in OpenAL Soft's wave output:
// the shards round the hit fall to the floor and are gone five seconds later, the hole staying in the pane.

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "game/tests/support/MapProcess.h"
#include "tests/support/WaveRecording.h"

namespace {

class GlassMapProcessTest : public kuMapProcessTest {};

TEST_F(GlassMapProcessTest, APaneTakesAHoleThenShattersAndItsShardsFallAndGo) {
	ASSERT_NO_FATAL_FAILURE(WriteAutoexec("set ui_showGun 0\nset s_showStartSound 1\nset com_smp 1\n"));
	// The gun fires once a second while on: switched on and off again well within the second, it fires one
	// bullet. Game time runs one tick a frame, so the waits are ticks: 360 of them are more than five seconds.
	// The game runs on its own thread (com_smp 1), and every frame is drawn from the first hit until the shards
	// have fallen a second, so that the render callback rebuilds the pane beside the game's changes to it.
	// Ticked by the frames, the game outruns the wall clock the sounds are heard by, so the start and the time
	// between the shots are paced by that clock: with com_fixedTic 0 every frame waits for a tick to be due, so
	// 30 frames last half a second and 75 a second and a quarter, however loaded the machine. The first shot
	// comes after the sound world's quarter-second fade-in on starting the map, which would leave its sound
	// barely heard, and the two sounds stand further apart than twice the onset tolerance, so that neither can
	// be taken for the other.
	std::ofstream(SaveBase() + "/glasssteps.cfg")
	    << "set com_fixedTic 0\nwait 30\nset com_fixedTic 1\n"
	    << ShotSteps("whole") << "set r_skipRender 0\necho glass: shot\ntrigger gun\nwait 10\ntrigger gun\nwait 5\n"
	    << ShotSteps("hole") << "set com_fixedTic 0\nwait 75\nset com_fixedTic 1\n"
	    << "set r_skipRender 0\necho glass: second shot\ntrigger gun\nwait 20\n"
	    << ShotSteps("falling")
	    << "trigger gun\necho glass: shattered\nset r_skipRender 0\nwait 60\nset r_skipRender 1\nwait 300\n"
	    << ShotSteps("gone") << "remove pane\nwait 2\n"
	    << ShotSteps("removed") << "quit\n";
	const std::string recording = dir + "/glass.wav";
	const kuProgramRun run = RunMapSteps("game/glasstest", "glasssteps.cfg", recording);
	const std::string& out = run.out;

	// the hole's sound with the first bullet, the shatter's only with the second
	const std::vector<kuSoundStart> starts = kuSoundStarts(out);
	const size_t shot = out.find("glass: shot"), second = out.find("glass: second shot");
	ASSERT_NE(second, std::string::npos) << out;
	const std::vector<kuSoundStart> hole = kuSoundStartsOf(starts, "glass_bullethole", shot, second);
	ASSERT_EQ(hole.size(), 1u) << out;
	EXPECT_TRUE(kuSoundStartsOf(starts, "glass_shatter", 0, second).empty()) << out;
	const std::vector<kuSoundStart> shatter = kuSoundStartsOf(starts, "glass_shatter", second);
	ASSERT_EQ(shatter.size(), 1u) << out;

	// both heard where the log puts them (see WaveRecording.h), the shatter's noise loud after its start
	const kuWave wave = kuWave::Read(recording);
	ASSERT_TRUE(wave.Valid()) << recording;
	const std::vector<double> onsets = wave.Onsets(0.004);
	// so far apart that neither can be matched to the other's onset
	ASSERT_GT(shatter[0].ms - hole[0].ms, 2000 * kuHeardTolerance) << out;
	const std::vector<double> heard = kuMatchOnsets({hole[0].ms, shatter[0].ms}, onsets, kuHeardTolerance);
	ASSERT_EQ(heard.size(), 2u);
	EXPECT_GE(heard[0], 0) << testing::PrintToString(onsets);
	ASSERT_GE(heard[1], 0) << testing::PrintToString(onsets);
	EXPECT_LT(heard[0], heard[1]) << testing::PrintToString(onsets);
	EXPECT_GT(wave.Level(heard[0], heard[0] + 0.05), 0.01) << "the hole's sound heard whole, past the fade-in";
	EXPECT_GT(wave.Level(heard[1], heard[1] + 0.3), 0.01) << testing::PrintToString(onsets);

	const std::string whole = kuReadWholeFile(SaveBase() + "/whole.tga");
	const std::string holed = kuReadWholeFile(SaveBase() + "/hole.tga");
	const std::string falling = kuReadWholeFile(SaveBase() + "/falling.tga");
	const std::string gone = kuReadWholeFile(SaveBase() + "/gone.tga");
	const std::string removed = kuReadWholeFile(SaveBase() + "/removed.tga");
	// The pane stands over the middle of the view, columns 172 to 467 and rows 130 to 375; the gun's bullets hit
	// its upper left, near 225, 190 (the start looks along x, the gun aims through the pane's half on y > 0).
	// Below it, down to the view's bottom, lies the floor the shards fall to.
	const int pane = kuChangedPixels(whole, removed, 172, 467, 130, 375);
	ASSERT_GE(pane, 0) << out;
	EXPECT_GT(pane, 40000) << "the pane was drawn whole";
	EXPECT_GT(kuChangedPixels(whole, holed, 180, 280, 140, 240), 300) << "the hole";
	EXPECT_LT(kuChangedPixels(whole, holed, 330, 467, 130, 375), 50) << "and nothing far from it";
	EXPECT_GT(kuChangedPixels(holed, falling, 150, 400, 380, 479), 300) << "the shards fell to the floor";
	EXPECT_GT(kuChangedPixels(falling, gone, 150, 400, 380, 479), 300) << "and were removed";
	EXPECT_GT(kuChangedPixels(whole, gone, 180, 280, 140, 240), 3000) << "the hole stays";
	EXPECT_GT(kuChangedPixels(gone, removed, 340, 467, 130, 375), 10000) << "and the rest of the pane";
}

}  // namespace
