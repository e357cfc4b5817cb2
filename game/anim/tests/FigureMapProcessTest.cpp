// As a new player would: on the shipped figure test map a ragdoll, once activated, falls, strikes the floor with
// its bounce heard in OpenAL Soft's wave output, comes to rest on the floor without sinking into it and stays
// still; a chain hanging from the ceiling swings once pushed; the animated prop walks once activated; at the back
// a figure's head falls with it and a gibbable figure bursts and goes. With the step timings on, each figure
// prints its line, on one thread and on the job threads.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "game/tests/support/MapProcess.h"
#include "tests/support/WaveRecording.h"

namespace {

class FigureMapProcessTest : public kuMapProcessTest {};

struct Report {
	float doll[3];
	float chain[3];
};

// Every "figures:" line the map's report() printed, in order.
std::vector<Report> Reports(const std::string& out) {
	std::vector<Report> found;
	for (size_t at = out.find("figures: doll "); at != std::string::npos; at = out.find("figures: doll ", at + 1)) {
		Report r;
		if (sscanf(out.c_str() + at, "figures: doll %f %f %f chain %f %f %f", &r.doll[0], &r.doll[1], &r.doll[2],
		           &r.chain[0], &r.chain[1], &r.chain[2]) == 6) {
			found.push_back(r);
		}
	}
	return found;
}

const float FLOOR = -96.0f;

TEST_F(FigureMapProcessTest, TheRagdollFallsAndRestsAndThePushedChainSwings) {
	// the game paced by the wall clock, as the bounce's sound is (see WaveRecording.h): with one tick a frame
	// and the world not drawn, the game runs several times faster than the mixer and cuts the sound short
	ASSERT_NO_FATAL_FAILURE(
	    WriteAutoexec("set ui_showGun 0\nset af_showBodies 1\nset s_showStartSound 1\nset com_fixedTic 0\n"));
	std::ofstream(SaveBase() + "/figuresteps.cfg")
	    << "script report()\n"
	    << ShotSteps("start") << "echo figures: let go\ntrigger doll\nwait 300\nscript report()\n"
	    << ShotSteps("rest1") << "wait 60\nscript report()\n"
	    << ShotSteps("rest2") << "script push()\nwait 20\n"
	    << ShotSteps("swing1") << "wait 60\nscript report()\n"
	    << ShotSteps("swing2") << "quit\n";
	const std::string recording = dir + "/figures.wav";
	const kuProgramRun run = RunMapSteps("game/figuretest", "figuresteps.cfg", recording);
	const std::string& out = run.out;

	const std::vector<Report> reports = Reports(out);
	ASSERT_EQ(reports.size(), 4u) << out;

	// The ragdoll lands faster than the speed that bounces at full volume, and its bounce is heard where the log
	// puts it (see WaveRecording.h), as loud as the sound is; nothing bounces once it rests. How often and how
	// loud each bounce plays is AFEntityTest's.
	const size_t letGo = out.find("figures: let go");
	const size_t rested = out.find("figures: doll ", out.find("figures: doll ", letGo) + 1);
	ASSERT_NE(rested, std::string::npos) << out;
	const std::vector<kuSoundStart> starts = kuSoundStarts(out);
	const std::vector<kuSoundStart> bounces = kuSoundStartsOf(starts, "moveable_crate_bounce", letGo);
	ASSERT_FALSE(bounces.empty()) << out;
	EXPECT_TRUE(kuSoundStartsOf(starts, "moveable_crate_bounce", 0, letGo).empty()) << out;
	EXPECT_TRUE(kuSoundStartsOf(starts, "moveable_crate_bounce", rested).empty()) << out;
	const kuWave wave = kuWave::Read(recording);
	ASSERT_TRUE(wave.Valid()) << recording;
	const std::vector<double> onsets = wave.Onsets(0.004);
	const std::vector<double> heard = kuMatchOnsets({bounces[0].ms}, onsets, kuHeardTolerance);
	ASSERT_EQ(heard.size(), 1u);
	ASSERT_GE(heard[0], 0) << testing::PrintToString(onsets);
	EXPECT_GT(wave.Level(heard[0], heard[0] + 0.1), 0.01);
	// let go over the floor, the ragdoll lies on it after five seconds, and a second later still lies there
	EXPECT_GT(reports[0].doll[2], FLOOR + 30.0f) << out;
	EXPECT_LT(reports[1].doll[2], reports[0].doll[2] - 20.0f) << out;
	EXPECT_GT(reports[1].doll[2], FLOOR + 3.0f) << "sunk into the floor\n" << out;
	for (int i = 0; i < 3; i++) {
		EXPECT_NEAR(reports[2].doll[i], reports[1].doll[i], 0.01f) << "at rest\n" << out;
	}
	// the chain's top link hangs under its point until pushed (the swing shows in the shots below)
	EXPECT_NEAR(reports[2].chain[0], 240.0f, 0.5f) << out;
	EXPECT_NEAR(reports[2].chain[1], -48.0f, 0.5f) << out;

	const std::string start = kuReadWholeFile(SaveBase() + "/start.tga");
	const std::string rest1 = kuReadWholeFile(SaveBase() + "/rest1.tga");
	const std::string rest2 = kuReadWholeFile(SaveBase() + "/rest2.tga");
	const std::string swing1 = kuReadWholeFile(SaveBase() + "/swing1.tga");
	const std::string swing2 = kuReadWholeFile(SaveBase() + "/swing2.tga");
	// the ragdoll left of the middle, the chain right of it, above eye height
	const int fell = kuChangedPixels(start, rest1, 120, 315, 120, 440);
	ASSERT_GE(fell, 0) << out;
	EXPECT_GT(fell, 200) << "the ragdoll fell";
	EXPECT_EQ(kuChangedPixels(rest1, rest2, 0, 639, 0, 479), 0) << "everything at rest";
	EXPECT_GT(kuChangedPixels(rest2, swing1, 325, 520, 0, 300), 100) << "the chain swung";
	EXPECT_GT(kuChangedPixels(swing1, swing2, 325, 520, 0, 300), 100) << "and swings on";
	EXPECT_EQ(kuChangedPixels(rest2, swing2, 0, 315, 0, 479), 0) << "the ragdoll stays where it lies";
}

// How often needle occurs in text between the first lines holding from and to.
int CountBetween(const std::string& text, const std::string& needle, const std::string& from, const std::string& to) {
	const size_t begin = text.find(from);
	const size_t end = text.find(to, begin == std::string::npos ? 0 : begin);
	if (begin == std::string::npos || end == std::string::npos) {
		return -1;
	}
	int n = 0;
	for (size_t at = text.find(needle, begin); at != std::string::npos && at < end; at = text.find(needle, at + 1)) {
		n++;
	}
	return n;
}

// The prop walks when activated with a footstep at each of the walk's two step frames, a map saved with the
// ragdoll at rest comes back showing exactly the same, its chain swings when pushed, and then the prop fires its
// three rockets from its hand and falls as a ragdoll.
TEST_F(FigureMapProcessTest, ThePropWalksAndASavedMapComesBackThenThePropShootsAndFalls) {
	ASSERT_NO_FATAL_FAILURE(WriteAutoexec("set ui_showGun 0\nset s_showStartSound 1\n"));
	// no console script line before the save: the save holds no such line. The four walks take 90 ticks;
	// their steps are counted until long after, where 120 frames left a loaded machine short of the last steps.
	std::ofstream(SaveBase() + "/propsteps.cfg")
	    << "trigger doll\necho figures: walk\ntrigger prop\nwait 300\necho figures: walked\nwait 20\n"
	    << ShotSteps("saved") << "saveGame figs\nwait 5\nloadGame figs\nwait 5\n"
	    << ShotSteps("loaded") << "script push()\nwait 20\n"
	    << ShotSteps("pushed") << "script fire()\nwait 90\necho figures: fired\nscript fall()\nwait 240\n"
	    << ShotSteps("fallen") << "quit\n";
	const kuProgramRun run = RunMapSteps("game/figuretest", "propsteps.cfg");
	const std::string& out = run.out;

	// four walks of two steps each: every step starts its sound. With one tick a frame and the world not drawn the
	// game outruns the mixer's clock, and a step that starts at the same mixer time as the last is refused as
	// already started, so the count is of the starts asked for, played or not.
	EXPECT_EQ(CountBetween(out, "): door_close: ", "figures: walk", "figures: walked"), 8) << out;
	EXPECT_NE(out.find("figures: prop walks 0.375"), std::string::npos) << out;
	EXPECT_EQ(CountBetween(out, "Playing sound/projectiles/rocket_fly ", "figures: prop walks", "figures: fired"), 3)
	    << out;

	const std::string saved = kuReadWholeFile(SaveBase() + "/saved.tga");
	const std::string loaded = kuReadWholeFile(SaveBase() + "/loaded.tga");
	const std::string fallen = kuReadWholeFile(SaveBase() + "/fallen.tga");
	ASSERT_EQ(kuChangedPixels(saved, loaded, 0, 639, 0, 479), 0) << "the loaded map shows what was saved\n" << out;
	// the chain, built again from its keys on the load, swings when pushed
	const std::string pushed = kuReadWholeFile(SaveBase() + "/pushed.tga");
	EXPECT_GT(kuChangedPixels(loaded, pushed, 325, 520, 0, 300), 100) << "the loaded chain swung";
	// the prop stands in the middle, further back
	EXPECT_GT(kuChangedPixels(loaded, fallen, 280, 380, 250, 400), 50) << "the prop fell";
}

struct HeadReport {
	float head[3];
	float body[3];
};

std::vector<HeadReport> HeadReports(const std::string& out) {
	std::vector<HeadReport> found;
	for (size_t at = out.find("figures: head "); at != std::string::npos; at = out.find("figures: head ", at + 1)) {
		HeadReport r;
		if (sscanf(out.c_str() + at, "figures: head %f %f %f body %f %f %f", &r.head[0], &r.head[1], &r.head[2],
		           &r.body[0], &r.body[1], &r.body[2]) == 6) {
			found.push_back(r);
		}
	}
	return found;
}

// At the back of the room: the headed figure, activated, falls with its head on its head joint; the gibbable
// one, damaged below -20, bursts into two thrown figures with its gib sound and is gone four seconds later.
TEST_F(FigureMapProcessTest, TheHeadFollowsTheFallingFigureAndTheGibbedOneBurstsAndGoes) {
	ASSERT_NO_FATAL_FAILURE(WriteAutoexec("set ui_showGun 0\nset s_showStartSound 1\n"));
	std::ofstream steps(SaveBase() + "/backsteps.cfg");
	steps << "script heads()\n"
	      << ShotSteps("held") << "trigger headed\nwait 300\nscript heads()\n"
	      << ShotSteps("fallen") << "echo figures: gib\n";
	// the console's damage takes 5 off each time: the fifth leaves -25
	for (int i = 0; i < 5; i++) {
		steps << "damage gibber 5\n";
	}
	steps << "wait 6\n"
	      << ShotSteps("burst") << "echo figures: burst\nscript gone()\nwait 300\nscript gone()\n"
	      << ShotSteps("after") << "quit\n";
	steps.close();
	const kuProgramRun run = RunMapSteps("game/figuretest", "backsteps.cfg");
	const std::string& out = run.out;

	const std::vector<HeadReport> heads = HeadReports(out);
	ASSERT_EQ(heads.size(), 2u) << out;
	// the figure fell, and its head came down with it, still over its body
	EXPECT_LT(heads[1].body[2], heads[0].body[2] - 20.0f) << out;
	EXPECT_LT(heads[1].head[2], heads[0].head[2] - 20.0f) << out;
	for (int i = 0; i < 2; i++) {
		EXPECT_LT(fabsf(heads[1].head[i] - heads[1].body[i]), 40.0f) << out;
	}
	EXPECT_EQ(CountBetween(out, "Playing sound/doors/close ", "figures: gib", "figures: burst"), 1) << out;
	EXPECT_NE(out.find("figures: gibber still here"), std::string::npos) << out;
	EXPECT_NE(out.find("figures: gibber gone"), std::string::npos) << out;

	const std::string held = kuReadWholeFile(SaveBase() + "/held.tga");
	const std::string fallen = kuReadWholeFile(SaveBase() + "/fallen.tga");
	const std::string burst = kuReadWholeFile(SaveBase() + "/burst.tga");
	const std::string after = kuReadWholeFile(SaveBase() + "/after.tga");
	ASSERT_GE(kuChangedPixels(held, fallen, 0, 639, 0, 479), 0) << out;
	// the headed figure stands left of the middle at the back, the gibbable one right of it
	EXPECT_GT(kuChangedPixels(held, fallen, 200, 330, 150, 400), 50) << "the headed figure fell";
	EXPECT_EQ(kuChangedPixels(held, fallen, 330, 639, 0, 479), 0) << "the gibbable one stood still";
	EXPECT_GT(kuChangedPixels(fallen, burst, 330, 460, 150, 400), 50) << "its pieces flew";
	EXPECT_GT(kuChangedPixels(burst, after, 330, 460, 150, 400), 50) << "and it went";
}

// The step timings print one line a step for each moving figure, named, whether the game runs on one thread or
// hands its prints through the job threads.
TEST_F(FigureMapProcessTest, EachMovingFigurePrintsItsStepTimings) {
	for (const char* smp : {"0", "1"}) {
		SCOPED_TRACE(smp);
		ASSERT_NO_FATAL_FAILURE(WriteAutoexec(std::string("set ui_showGun 0\nset com_smp ") + smp + "\n"));
		std::ofstream(SaveBase() + "/timingsteps.cfg") << "trigger doll\nscript push()\nset af_showTimings 1\nwait "
		                                                  "10\nset af_showTimings 0\necho figures: timed\nquit\n";
		const kuProgramRun run = RunMapSteps("game/figuretest", "timingsteps.cfg");
		const std::regex line(
		    " *(doll|chain): t [0-9]+\\.[0-9]{4} pc +[0-9]+, [0-9]+\\.[0-9]{4} ac +[0-9]+ "
		    "-?[0-9]+\\.[0-9]{4} lcp [0-9]+\\.[0-9]{4} cd [0-9]+\\.[0-9]{4}");
		int doll = 0, chain = 0;
		const std::string before = run.out.substr(0, run.out.find("figures: timed"));
		for (std::sregex_iterator it(before.begin(), before.end(), line), end; it != end; ++it) {
			((*it)[1] == "doll" ? doll : chain)++;
		}
		EXPECT_GE(doll, 5) << run.out;
		EXPECT_GE(chain, 5) << run.out;
	}
}

}  // namespace
