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
	ASSERT_EQ(system(("mkdir -p '" + SaveBase() + "'").c_str()), 0);
	std::ofstream(SaveBase() + "/autoexec.cfg")
	    << "set r_fullscreen 0\nset r_windowWidth 640\nset r_windowHeight 480\nset net_port -1\n"
	       "set com_fixedTic 1\nset com_smp 0\nset com_disableAutoSaves 1\nset g_showHud 0\nset ui_showGun 0\n"
	       "set s_showStartSound 1\nset r_skipRender 1\n";
	const std::string shot = "set r_skipRender 0\nwait 1\nscreenshot %s.tga\nset r_skipRender 1\n";
	auto Shot = [&shot](const char* name) {
		std::string line = shot;
		return line.replace(line.find("%s"), 2, name);
	};
	std::ofstream(SaveBase() + "/propsteps.cfg")
	    << "script report()\n"
	    << Shot("first") << "trigger prop\nwait 2\nscript report()\n"
	    << Shot("hidden") << "trigger prop\nwait 2\nscript report()\n"
	    << "echo props: splat\ntrigger splat\nwait 30\n"
	    << Shot("splat") << "echo props: gun on\ntrigger gun\nwait 120\ntrigger gun\necho props: gun off\nwait 60\n"
	    << "echo props: hum off\ntrigger hum\nwait 150\necho props: quiet\n"
	    << "remove label\ntrigger fog\nwait 120\n"
	    << Shot("after") << "quit\n";
	const std::vector<std::string> args = {"+devmap", "game/propstest", "+wait", "10", "+exec", "propsteps.cfg"};
	const kuProgramRun run = kuRunProgram(dir, KU_ENGINE_EXE, args, "/dev/null", {"ALSOFT_DRIVERS=no-such-output"});
	EXPECT_EQ(run.status, 0) << run.err;
	const std::string& out = run.out;
	EXPECT_EQ(out.find("Error"), std::string::npos) << out;
	for (size_t at = out.find("WARNING"); at != std::string::npos; at = out.find("WARNING", at + 1)) {
		const size_t begin = out.rfind('\n', at) + 1;
		const std::string warning = out.substr(begin, out.find('\n', at) - begin);
		if (warning.find("alcOpenDevice") == std::string::npos) {
			ADD_FAILURE() << warning;
		}
	}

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
