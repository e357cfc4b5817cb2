// As a new player would see it: the shipped box map under a fade trigger
// spawned at the console. A fade at once to opaque red paints the whole
// screen red; one to half-transparent black halves every pixel of the room;
// a test material over the view covers it with its own colour, and one over
// the captured scene lays it back in place, tinted. The game runs
// on its own thread, drawing the view while the main thread runs the back end.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "game/tests/support/MapProcess.h"
#include "tests/support/ProgramRun.h"

namespace {

class PlayerViewScreenProcessTest : public kuMapProcessTest {};

const int WIDTH = 320, HEIGHT = 240;

struct rgb_t {
	int r, g, b;
};

// The pixels of a whole 24-bit screenshot, top row first as stored; empty for any other file.
std::vector<rgb_t> Pixels(const std::string& tga) {
	std::vector<rgb_t> out;
	if (tga.size() != 18u + WIDTH * HEIGHT * 3 || static_cast<unsigned char>(tga[16]) != 24) {
		return out;
	}
	for (int i = 0; i < WIDTH * HEIGHT; i++) {
		const unsigned char* p = reinterpret_cast<const unsigned char*>(tga.data()) + 18 + i * 3;
		out.push_back({p[2], p[1], p[0]});
	}
	return out;
}

std::vector<rgb_t> Shot(const std::string& dir, const std::string& name) {
	return Pixels(kuReadWholeFile(dir + "/" + name));
}

TEST_F(PlayerViewScreenProcessTest, FadesAndEffectTintsChangeThePixelsByTheirBlend) {
	const kuProgramRun run = kuRunProgram(
	    dir, KU_ENGINE_EXE,
	    kuEngineArgs({"+set", "com_smp", "1", "+map", "game/testbox", "+wait", "60", "+screenshot", "plain.tga",
	                  // at once to half-transparent black: every pixel halves
	                  "+spawn", "trigger_fade", "name", "half", "fadeColor", "0 0 0 0.5", "fadeTime", "0", "+trigger",
	                  "half", "+wait", "5", "+screenshot", "half.tga",
	                  // then at once to opaque red
	                  "+spawn", "trigger_fade", "name", "red", "fadeColor", "1 0 0 1", "fadeTime", "0", "+trigger",
	                  "red", "+wait", "5", "+screenshot", "red.tga",
	                  // clear again; once the start's save notice has gone, the tunnel lays the captured scene
	                  // back upright at half its brightness; then the shipped blood spray, an opaque 0.7 red (each
	                  // by the variable's own command: a "set" on the command line would hold from the start)
	                  "+spawn", "trigger_fade", "name", "clear", "fadeColor", "0 0 0 0", "fadeTime", "0", "+trigger",
	                  "clear", "+wait", "5", "+screenshot", "clear.tga", "+wait", "60", "+screenshot", "still.tga",
	                  "+g_testPostProcess", "textures/decals/tunnel", "+wait", "30", "+screenshot", "tunnel.tga",
	                  "+g_testPostProcess", "textures/decals/bloodspray", "+wait", "30", "+screenshot", "spray.tga",
	                  "+quit"}));
	EXPECT_EQ(run.status, 0) << run.err;
	const std::vector<rgb_t> plain = Shot(SaveBase(), "plain.tga");
	const std::vector<rgb_t> half = Shot(SaveBase(), "half.tga");
	const std::vector<rgb_t> red = Shot(SaveBase(), "red.tga");
	const std::vector<rgb_t> clear = Shot(SaveBase(), "clear.tga");
	const std::vector<rgb_t> spray = Shot(SaveBase(), "spray.tga");
	ASSERT_FALSE(plain.empty()) << run.out;
	ASSERT_FALSE(half.empty()) << run.out;
	ASSERT_FALSE(red.empty()) << run.out;
	ASSERT_FALSE(clear.empty()) << run.out;
	ASSERT_FALSE(spray.empty()) << run.out;
	const std::vector<rgb_t> still = Shot(SaveBase(), "still.tga");
	const std::vector<rgb_t> tunnel = Shot(SaveBase(), "tunnel.tga");
	ASSERT_FALSE(still.empty()) << run.out;
	ASSERT_FALSE(tunnel.empty()) << run.out;

	int lit = 0, halved = 0, redded = 0, cleared = 0, sprayed = 0, tunneled = 0;
	for (int i = 0; i < WIDTH * HEIGHT; i++) {
		const rgb_t& p = plain[i];
		const bool bright = std::max({p.r, p.g, p.b}) > 48;
		lit += bright;
		// the blend: scene × (1 − 0.5) + black × 0.5, within a level of rounding and a little dither
		halved += std::abs(half[i].r - p.r / 2) <= 3 && std::abs(half[i].g - p.g / 2) <= 3 &&
		          std::abs(half[i].b - p.b / 2) <= 3;
		redded += red[i].r >= 250 && red[i].g <= 4 && red[i].b <= 4;
		cleared +=
		    std::abs(clear[i].r - p.r) <= 3 && std::abs(clear[i].g - p.g) <= 3 && std::abs(clear[i].b - p.b) <= 3;
		sprayed += std::abs(spray[i].r - 178) <= 2 && spray[i].g <= 2 && spray[i].b <= 2;
		// the captured scene times a half grey tint, laid over the scene opaquely, pixel for pixel
		const rgb_t& q = still[i];
		tunneled += std::abs(tunnel[i].r - q.r / 2) <= 3 && std::abs(tunnel[i].g - q.g / 2) <= 3 &&
		            std::abs(tunnel[i].b - q.b / 2) <= 3;
	}
	EXPECT_GT(lit, WIDTH * HEIGHT / 4) << "the room shows";
	EXPECT_GT(halved, WIDTH * HEIGHT * 95 / 100) << "half black over everything";
	EXPECT_EQ(redded, WIDTH * HEIGHT) << "opaque red over everything";
	EXPECT_GT(cleared, WIDTH * HEIGHT * 95 / 100) << "a clear fade shows the room again";
	EXPECT_EQ(sprayed, WIDTH * HEIGHT) << "the test material over everything";
	const int mid = HEIGHT / 2 * WIDTH + WIDTH / 2;
	EXPECT_GT(tunneled, WIDTH * HEIGHT * 90 / 100)
	    << "the captured scene in place, tinted half grey; mid pixel " << still[mid].r << "," << still[mid].g << ","
	    << still[mid].b << " became " << tunnel[mid].r << "," << tunnel[mid].g << "," << tunnel[mid].b;
}

}  // namespace
