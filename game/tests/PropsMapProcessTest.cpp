// As a new player would: the shipped props test map loads without a warning; at the console its crate hides
// and shows, its splat leaves a scorch mark on the crate below it with its sound, its shooter launches a rocket every
// half second while switched on, its speaker repeats every second until activated, and its smoke and label show in the
// view until the smoke is switched off and the label removed.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "game/tests/support/MapProcess.h"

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
	ASSERT_NO_FATAL_FAILURE(WriteAutoexec("set ui_showGun 0\nset s_showStartSound 1\n"));
	std::ofstream(SaveBase() + "/propsteps.cfg")
	    << "script report()\n"
	    << ShotSteps("first") << "trigger prop\nwait 2\nscript report()\n"
	    << ShotSteps("hidden") << "trigger prop\nwait 2\nscript report()\n"
	    << "echo props: splat\ntrigger splat\nwait 30\n"
	    << ShotSteps("splat")
	    << "echo props: gun on\ntrigger gun\nwait 120\ntrigger gun\necho props: gun off\nwait 60\n"
	    << "echo props: hum off\ntrigger hum\nwait 150\necho props: quiet\n"
	    << "remove label\ntrigger fog\nwait 120\n"
	    << ShotSteps("after") << "quit\n";
	const kuProgramRun run = RunMapSteps("game/propstest", "propsteps.cfg");
	const std::string& out = run.out;

	// the crate hides and shows
	EXPECT_EQ(Count(out, "props: prop hidden 0"), 2) << out;
	EXPECT_EQ(Count(out, "props: prop hidden 1"), 1) << out;

	// the splat's sound comes with its decals
	EXPECT_EQ(Count(out, "Playing sound/projectiles/impact ", "props: splat", "props: gun on"), 1) << out;
	// two seconds on at one shot each half second, from the first think on; none once switched off
	const int shots = Count(out, "Playing sound/projectiles/rocket_fly ", "props: gun on", "props: gun off");
	EXPECT_GE(shots, 4) << out;
	EXPECT_LE(shots, 5) << out;
	EXPECT_EQ(Count(out, "Playing sound/projectiles/rocket_fly ", "props: gun off", ""), 0) << out;
	// the speaker every second from the map's start until its activation, then no more
	EXPECT_GE(Count(out, "Playing sound/doors/open ", "", "props: hum off"), 3) << out;
	EXPECT_EQ(Count(out, "Playing sound/doors/open ", "props: hum off", "props: quiet"), 0) << out;

	const std::string first = kuReadWholeFile(SaveBase() + "/first.tga");
	const std::string hidden = kuReadWholeFile(SaveBase() + "/hidden.tga");
	const std::string splat = kuReadWholeFile(SaveBase() + "/splat.tga");
	const std::string after = kuReadWholeFile(SaveBase() + "/after.tga");
	// the crate stands left of the middle, low; the scorch lies on the second crate at the lower right; the smoke
	// is in the middle and the label right of it at eye height
	const int crate = kuChangedPixels(first, hidden, 160, 310, 270, 400);
	ASSERT_GE(crate, 0) << out;
	EXPECT_GT(crate, 200) << "the crate hid";
	EXPECT_GT(kuChangedPixels(hidden, splat, 370, 500, 300, 470), 50) << "the scorch mark";
	EXPECT_GT(kuChangedPixels(first, after, 250, 390, 170, 310), 30) << "the smoke went";
	EXPECT_GT(kuChangedPixels(first, after, 392, 480, 215, 265), 10) << "the label went";
}

}  // namespace
