// As a new player would: the shipped props test map loads without a warning; its speaker is heard in OpenAL
// Soft's wave output repeating at the intervals its "wait" and "random" give, silent between "Off" and "On" and
// after its activation; a steady speaker fades out under an influence and back when it ends; at the console its crate
// hides and shows and lets a line through only while hidden, its emitter stops and starts again, its splat leaves a
// scorch mark on the crate below it with its sound, its shooter launches a rocket every half second while switched on,
// and its smoke and label show in the view until the smoke is switched off and the label removed.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "game/tests/support/MapProcess.h"
#include "tests/support/WaveRecording.h"

namespace {

class PropsMapProcessTest : public kuMapProcessTest {};

// How often needle occurs in text between the lines from and to (the whole text when they are empty).
int Count(const std::string& text, const std::string& needle, const std::string& from = "",
          const std::string& to = "") {
	size_t begin = from.empty() ? 0 : text.find(from);
	const size_t end = to.empty() ? text.size() : text.find(to);
	if (begin == std::string::npos || end == std::string::npos) {
		return -1;
	}
	int n = 0;
	for (size_t at = text.find(needle, begin); at != std::string::npos && at < end; at = text.find(needle, at + 1)) {
		n++;
	}
	return n;
}

TEST_F(PropsMapProcessTest, ThePropsDoWhatTheConsoleAsks) {
	// The speaker's part runs first, paced by the wall clock that the log's sound times follow (see
	// WaveRecording.h): a second of catching up at most per frame, so a slow frame on a loaded machine loses the
	// game no time. Then one tick a frame again, which the shooter's count needs.
	ASSERT_NO_FATAL_FAILURE(
	    WriteAutoexec("set ui_showGun 0\nset s_showStartSound 1\nset com_fixedTic 0\nset com_deltaTimeClamp 1000\n"));
	std::ofstream(SaveBase() + "/propsteps.cfg")
	    << "echo props: hum repeats\nwait 300\necho props: hum off\nscript \"$hum.Off()\"\nwait 150\n"
	    << "echo props: hum on\nscript \"$hum.On()\"\nwait 240\ntrigger hum\necho props: hum stopped\nwait 150\n"
	    << "trigger drone\nwait 150\necho props: spell\ntrigger spell\nwait 360\ntrigger drone\nwait 30\n"
	    << "set com_fixedTic 1\nscript report()\n"
	    << ShotSteps("first") << "trigger prop\nwait 2\nscript report()\n"
	    << ShotSteps("hidden") << "trigger prop\nwait 2\nscript report()\n"
	    << "trigger jet\nwait 90\n"
	    << ShotSteps("jet_off") << "trigger jet\nwait 30\n"
	    << ShotSteps("jet_on") << "echo props: splat\ntrigger splat\nwait 30\n"
	    << ShotSteps("splat")
	    << "echo props: gun on\ntrigger gun\nwait 120\ntrigger gun\necho props: gun off\nwait 60\n"
	    << "remove label\ntrigger fog\nwait 120\n"
	    << ShotSteps("after") << "quit\n";
	const std::string recording = dir + "/props.wav";
	const kuProgramRun run = RunMapSteps("game/propstest", "propsteps.cfg", recording);
	const std::string& out = run.out;

	// the crate hides and shows, and stops the line across it only while shown
	EXPECT_EQ(Count(out, "props: prop hidden 0"), 2) << out;
	EXPECT_EQ(Count(out, "props: prop hidden 1"), 1) << out;
	EXPECT_EQ(Count(out, "props: prop stops 1\n"), 1) << out;
	EXPECT_EQ(Count(out, "props: prop stops 0."), 2) << out;

	// The speaker in the game's log: every interval is "wait" 1.2 s plus or minus up to "random" 0.6 s (give or take
	// a frame at each end: the log's times are the sound system's, taken once a frame, and the game's ticks run in
	// frames, which on a loaded machine drawing in software can take 300 ms), and
	// they differ, the game's generator starting from 0 in single player, so the same on every run; "On" starts it
	// at once; nothing between "Off" and "On" nor after the activation
	const std::vector<kuSoundStart> starts = kuSoundStarts(out);
	const size_t hum = out.find("props: hum repeats"), off = out.find("props: hum off"), on = out.find("props: hum on"),
	             stopped = out.find("props: hum stopped");
	ASSERT_NE(stopped, std::string::npos) << out;
	const std::vector<kuSoundStart> again = kuSoundStartsOf(starts, "door_open", on, stopped);
	EXPECT_TRUE(kuSoundStartsOf(starts, "door_open", off, on).empty()) << out;
	EXPECT_TRUE(kuSoundStartsOf(starts, "door_open", stopped).empty()) << out;
	const std::vector<kuSoundStart> timed = kuSoundStartsOf(starts, "door_open", hum, off);
	ASSERT_GE(timed.size(), 3u) << out;
	ASSERT_GE(again.size(), 3u) << out;
	int widest = 0;
	for (const std::vector<kuSoundStart>* run : {&timed, &again}) {
		for (size_t i = 1; i < run->size(); i++) {
			const int gap = (*run)[i].ms - (*run)[i - 1].ms;
			EXPECT_GE(gap, 600 - 300) << out;
			EXPECT_LE(gap, 1800 + 300) << out;
			widest = std::max(widest, std::abs(gap - 1200));
		}
	}
	EXPECT_GT(widest, 200) << "the intervals vary by \"random\"";

	// The same starts in the wave output: each heard where the log puts it (see WaveRecording.h), so at the
	// intervals "random" gives; no sound between "Off" and "On", nor from the activation to the splat. The map's
	// start is left out: the loading's first ticks run in one frame.
	std::vector<int> times;
	for (const std::vector<kuSoundStart>* part : {&timed, &again}) {
		for (const kuSoundStart& s : *part) {
			times.push_back(s.ms);
		}
	}
	const kuWave wave = kuWave::Read(recording);
	ASSERT_TRUE(wave.Valid()) << recording;
	const std::vector<double> onsets = wave.Onsets(0.004);
	const std::vector<double> heard = kuMatchOnsets(times, onsets, kuHeardTolerance);
	for (size_t i = 0; i < times.size(); i++) {
		EXPECT_GE(heard[i], 0) << "the start at " << times[i] << " ms\n"
		                       << testing::PrintToString(times) << "\n"
		                       << testing::PrintToString(onsets);
	}
	ASSERT_EQ(std::count(heard.begin(), heard.end(), -1.0), 0);
	EXPECT_TRUE(kuOwnOnsets(heard))
	    << "each start its own onset: the shortest interval outlasts the sound and the quiet the detector needs\n"
	    << testing::PrintToString(times) << "\n"
	    << testing::PrintToString(onsets);
	const double offset = heard[0] - times[0] / 1000.0;
	EXPECT_EQ(kuOnsetsBetween(onsets, heard[timed.size() - 1] + 0.05, heard[timed.size()] - 0.05), 0)
	    << testing::PrintToString(onsets);
	const std::vector<kuSoundStart> drone = kuSoundStartsOf(starts, "props_drone", stopped);
	ASSERT_EQ(drone.size(), 1u) << out;
	EXPECT_EQ(kuOnsetsBetween(onsets, heard.back() + 0.05, drone[0].ms / 1000.0 + offset - kuHeardTolerance), 0)
	    << testing::PrintToString(onsets);

	// The influence fades the world's sounds, the steady drone among them, to -40 dB over its 1 s, holds them for
	// its "time" of 3 s and brings them back over half a second; its own sound marks its start in the log. Heard:
	// the drone's level before, at least 20 dB lower in the hold and as before once back; the stretch below
	// -20 dB runs from half-way down (0.5 s) to half-way back up (3.25 s), 2.75 s, its two ends measured on
	// the wave's one clock, each give or take a frame or two.
	const std::vector<kuSoundStart> spell = kuSoundStartsOf(starts, "door_close", out.find("props: spell"));
	ASSERT_EQ(spell.size(), 1u) << out;
	const double cast = spell[0].ms / 1000.0 + offset;
	const double before = wave.Level(cast - 1.4, cast - 0.5);
	EXPECT_GT(before, 0.01) << "the drone is heard";
	EXPECT_LT(wave.Level(cast + 1.0 + kuHeardTolerance, cast + 3.0 - kuHeardTolerance), before / 10) << "faded out";
	const double back = wave.Level(cast + 3.5 + kuHeardTolerance, cast + 4.9);
	EXPECT_GT(back, before * 0.7) << "and back";
	EXPECT_LT(back, before * 1.5);
	const double step = 0.02;
	const std::vector<double> env = wave.Envelope(step);
	double down = -1, up = -1;
	for (size_t i = static_cast<size_t>((cast - 0.5) / step); i < env.size() && i * step < cast + 4.9; i++) {
		if (down < 0 && env[i] < before / 10) {
			down = i * step;
		} else if (down >= 0 && env[i] >= before / 10) {
			up = i * step;
			break;
		}
	}
	ASSERT_GE(down, 0);
	ASSERT_GE(up, 0);
	EXPECT_NEAR(down - cast, 0.5, kuHeardTolerance);
	EXPECT_NEAR(up - down, 2.75, kuHeardTolerance);

	// the splat's sound comes with its decals
	EXPECT_EQ(Count(out, "Playing sound/projectiles/impact ", "props: splat", "props: gun on"), 1) << out;
	// two seconds on at one shot each half second, from the first think on; none once switched off
	const int shots = Count(out, "Playing sound/projectiles/rocket_fly ", "props: gun on", "props: gun off");
	EXPECT_GE(shots, 4) << out;
	EXPECT_LE(shots, 5) << out;
	EXPECT_EQ(Count(out, "Playing sound/projectiles/rocket_fly ", "props: gun off", ""), 0) << out;

	const std::string first = kuReadWholeFile(SaveBase() + "/first.tga");
	const std::string hidden = kuReadWholeFile(SaveBase() + "/hidden.tga");
	const std::string jetOff = kuReadWholeFile(SaveBase() + "/jet_off.tga");
	const std::string jetOn = kuReadWholeFile(SaveBase() + "/jet_on.tga");
	const std::string splat = kuReadWholeFile(SaveBase() + "/splat.tga");
	const std::string after = kuReadWholeFile(SaveBase() + "/after.tga");
	// the crate stands left of the middle, low; the emitter's smoke high in the middle; the scorch lies on the
	// second crate at the lower right; the smoke is in the middle and the label right of it at eye height
	const int crate = kuChangedPixels(first, hidden, 160, 310, 270, 400);
	ASSERT_GE(crate, 0) << out;
	EXPECT_GT(crate, 200) << "the crate hid";
	EXPECT_GT(kuChangedPixels(first, jetOff, 250, 390, 40, 150), 30) << "the emitter stopped";
	EXPECT_GT(kuChangedPixels(jetOff, jetOn, 250, 390, 40, 150), 30) << "and started again";
	EXPECT_GT(kuChangedPixels(hidden, splat, 370, 500, 300, 470), 50) << "the scorch mark";
	EXPECT_GT(kuChangedPixels(first, after, 250, 390, 170, 310), 30) << "the smoke went";
	EXPECT_GT(kuChangedPixels(first, after, 392, 480, 215, 265), 10) << "the label went";
}

}  // namespace
