// As a new player would see it: the shipped box map under a fade trigger
// spawned at the console. A fade at once to opaque red paints the whole
// screen red; one to half-transparent black halves every pixel of the room;
// a test material over the view covers it with its own colour, and one over
// the captured scene lays it back in place, tinted. The game runs
// on its own thread, drawing the view while the main thread runs the back end.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "game/tests/support/MapProcess.h"
#include "tests/support/ProgramRun.h"
#include "tests/support/TestPaths.h"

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
	    dir, kuTestEngineExe(),
	    // no auto-save: the map's start saves and shows its notice over the view for a time, while the waits count
	    // frames, which a quick machine draws before the notice has gone
	    kuEngineArgs({"+set", "com_disableAutoSaves", "1", "+set", "com_smp", "1", "+map", "game/testbox", "+wait",
	                  "60", "+screenshot", "plain.tga",
	                  // at once to half-transparent black: every pixel halves
	                  "+spawn", "trigger_fade", "name", "half", "fadeColor", "0 0 0 0.5", "fadeTime", "0", "+trigger",
	                  "half", "+wait", "5", "+screenshot", "half.tga",
	                  // then at once to opaque red
	                  "+spawn", "trigger_fade", "name", "red", "fadeColor", "1 0 0 1", "fadeTime", "0", "+trigger",
	                  "red", "+wait", "5", "+screenshot", "red.tga",
	                  // clear again; then the tunnel lays the captured scene back upright at half its
	                  // brightness; then the shipped blood spray, an opaque 0.7 red (each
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

// The pixels of a 640 x 480 shot of the map runs below, top row first; empty for any other file.
std::vector<rgb_t> WideShot(const std::string& dir, const std::string& name) {
	std::vector<rgb_t> out;
	const std::string tga = kuReadWholeFile(dir + "/" + name);
	const int W = 640, H = 480;
	if (tga.size() != 18u + W * H * 3 || static_cast<unsigned char>(tga[16]) != 24) {
		return out;
	}
	out.resize(W * H);
	for (int y = 0; y < H; y++) {
		for (int x = 0; x < W; x++) {
			// stored bottom row first
			const unsigned char* p =
			    reinterpret_cast<const unsigned char*>(tga.data()) + 18 + ((H - 1 - y) * W + x) * 3;
			out[y * W + x] = {p[2], p[1], p[0]};
		}
	}
	return out;
}

bool Same(const rgb_t& a, const rgb_t& b) {
	return a.r == b.r && a.g == b.g && a.b == b.b;
}

class PlayerViewOverlayProcessTest : public kuMapProcessTest {};

// One start on the box map, the game on its fixed tics: the HUD drawn over the world; a blob of a damage
// landing inside the rectangle its random draws allow and going away when it ends; and a teleporter's flash
// (125 ms from opaque white) read back on three frames in a row, each the blend of white over the scene by what
// is left of it.
TEST_F(PlayerViewOverlayProcessTest, TheHudBlobsAndAFlashLieOverTheViewAsTheyShould) {
	// the gun, which sways, is left out
	WriteAutoexec("set ui_showGun 0\n");
	std::ofstream(SaveBase() + "/steps.cfg")
	    << "wait 30\n"
	    << ShotSteps("plain") << "set g_showHud 1\nwait 5\n"
	    << ShotSteps("hud") << "set g_showHud 0\ntestDamage damage_viewblob\nwait 2\n"
	    << ShotSteps("blob") << "wait 300\n"
	    << ShotSteps("unmarked")
	    << "spawn info_player_start name flasher visualFx 1 teleportDelay 60\nwait 2\n"
	       "set r_skipRender 0\nset r_skipBackEnd 0\ntrigger flasher\nwait 1\nscreenshot flash1.tga\nwait "
	       "1\nscreenshot "
	       "flash2.tga\nwait 1\nscreenshot flash3.tga\nwait 20\nscreenshot flashed.tga\nquit\n";
	const kuProgramRun run = RunMapSteps("game/testbox", "steps.cfg");
	const char* const names[] = {"plain", "hud", "blob", "unmarked", "flash1", "flash2", "flash3", "flashed"};
	std::vector<std::vector<rgb_t>> shots;
	for (const char* name : names) {
		shots.push_back(WideShot(SaveBase(), std::string(name) + ".tga"));
		ASSERT_FALSE(shots.back().empty()) << name << "\n" << run.out;
	}
	const std::vector<rgb_t>& plain = shots[0];
	const int W = 640, H = 480;

	// the HUD: its panels along the bottom and the crosshair in the middle, each over the world
	int lit = 0, hudChanged = 0, hudElsewhere = 0;
	for (int y = 0; y < H; y++) {
		for (int x = 0; x < W; x++) {
			const int i = y * W + x;
			lit += std::max({plain[i].r, plain[i].g, plain[i].b}) > 48;
			const bool differs = !Same(shots[1][i], plain[i]);
			hudChanged += differs;
			hudElsewhere += differs && y < H * 3 / 4 && (std::abs(x - W / 2) > 8 || std::abs(y - H / 2) > 8);
		}
	}
	EXPECT_GT(lit, W * H / 4) << "the room shows";
	EXPECT_GT(hudChanged, 500) << "the HUD shows over the world";
	EXPECT_FALSE(Same(shots[1][H / 2 * W + W / 2], plain[H / 2 * W + W / 2])) << "the crosshair";
	EXPECT_EQ(hudElsewhere, 0) << "the world shows beside the HUD";

	// the blob: x and y each 0..63 from 32 short of its place, its size 224..287 / 256 of 160 x 120; all of the
	// least rectangle covered in the material's red (nearly all of its alpha left), nothing outside the largest one
	// touched
	const int x0 = 200 - 32, y0 = 150 - 32, x1 = 200 + 31 + 160 * 287 / 256, y1 = 150 + 31 + 120 * 287 / 256;
	const int cx0 = 200 + 31, cy0 = 150 + 31, cx1 = 200 - 32 + 160 * 224 / 256, cy1 = 150 - 32 + 120 * 224 / 256;
	int core = 0, coreRed = 0, outsideChanged = 0, changed = 0;
	for (int y = 0; y < H; y++) {
		for (int x = 0; x < W; x++) {
			const rgb_t& p = shots[2][y * W + x];
			const bool differs = !Same(p, plain[y * W + x]);
			changed += differs;
			if (x > cx0 && x < cx1 && y > cy0 && y < cy1) {
				core++;
				coreRed += std::abs(p.r - 204) <= 4 && p.g <= 4 && p.b <= 4;
			}
			if (differs && (x < x0 - 1 || x > x1 + 1 || y < y0 - 1 || y > y1 + 1)) {
				outsideChanged++;
			}
		}
	}
	EXPECT_EQ(coreRed, core) << "the blob covers the rectangle every draw shares";
	EXPECT_GT(changed, core);
	EXPECT_EQ(outsideChanged, 0) << "nothing drawn beyond the largest rectangle";
	int marked = 0;
	for (int i = 0; i < W * H; i++) {
		marked += !Same(shots[3][i], plain[i]);
	}
	EXPECT_EQ(marked, 0) << "the blob has gone when its time is up";

	// each flash frame: the fade colour runs from opaque white to transparent black, all four parts alike, so
	// with t of it left a pixel p becomes 255 t² + p (1 − t), the same t over the whole screen; t falls by one
	// tic's part of 125 ms from frame to frame, and the flash is gone well after
	std::vector<double> left;
	for (int k = 4; k <= 6; k++) {
		// t from the slope of the shot against the plain scene, by least squares over the red channel
		double sp = 0, sf = 0, spp = 0, spf = 0;
		for (int i = 0; i < W * H; i++) {
			const double p = plain[i].r, f = shots[k][i].r;
			sp += p;
			sf += f;
			spp += p * p;
			spf += p * f;
		}
		const double n = W * H;
		const double t = 1.0 - (n * spf - sp * sf) / (n * spp - sp * sp);
		left.push_back(t);
		int off = 0;
		for (int i = 0; i < W * H; i++) {
			const rgb_t& p = plain[i];
			const rgb_t& f = shots[k][i];
			const auto want = [t](int c) { return 255.0 * t * t + c * (1.0 - t); };
			off += std::abs(f.r - want(p.r)) > 3 || std::abs(f.g - want(p.g)) > 3 || std::abs(f.b - want(p.b)) > 3;
		}
		EXPECT_EQ(off, 0) << "flash frame " << k - 3 << " with " << t << " of it left";
	}
	EXPECT_GT(left[0], 0.5) << left[0];
	EXPECT_LT(left[0], 1.0) << left[0];
	const double tic = 1000.0 / 60.0 / 125.0;
	EXPECT_NEAR(left[0] - left[1], tic, 0.02) << left[0] << " then " << left[1];
	EXPECT_NEAR(left[1] - left[2], tic, 0.02) << left[1] << " then " << left[2];
	int flashLeft = 0;
	for (int i = 0; i < W * H; i++) {
		flashLeft += !Same(shots[7][i], plain[i]);
	}
	EXPECT_EQ(flashLeft, 0) << "the flash has gone";
}

// A single player's own body is left out of its view, and so is its shadow unless g_showPlayerShadow asks for
// it. A lamp spawned low behind the player throws the body's shadow over the floor and up the far wall (the gun
// in the player's hand, which would throw one of its own, is taken away): asked for, it darkens them; not asked
// for, nothing of it shows, before and after.
TEST_F(PlayerViewOverlayProcessTest, OwnBodyShadowInASinglePlayersViewOnlyWhenAsked) {
	WriteAutoexec("set ui_showGun 0\n");
	std::ofstream(SaveBase() + "/steps.cfg") << "wait 30\nremove player1_weapon_worldmodel\n"
	                                         << "spawn light origin \"126 0 -80\" light 600\n"
	                                         << "setviewpos 160 0 -60 0\nwait 60\n"
	                                         << ShotSteps("hidden") << "set g_showPlayerShadow 1\nwait 5\n"
	                                         << ShotSteps("shown") << "set g_showPlayerShadow 0\nwait 5\n"
	                                         << ShotSteps("hiddenAgain") << "quit\n";
	const kuProgramRun run = RunMapSteps("game/testbox", "steps.cfg");
	const std::vector<rgb_t> hidden = WideShot(SaveBase(), "hidden.tga");
	const std::vector<rgb_t> shown = WideShot(SaveBase(), "shown.tga");
	const std::vector<rgb_t> again = WideShot(SaveBase(), "hiddenAgain.tga");
	ASSERT_FALSE(hidden.empty()) << run.out;
	ASSERT_FALSE(shown.empty()) << run.out;
	ASSERT_FALSE(again.empty()) << run.out;
	const int W = 640, H = 480;
	// darker means by more than a dither
	int shadowed = 0, brighter = 0, changedAgain = 0;
	for (int y = 0; y < H; y++) {
		for (int x = 0; x < W; x++) {
			const rgb_t& a = hidden[y * W + x];
			const rgb_t& b = shown[y * W + x];
			const int darker = (a.r + a.g + a.b) - (b.r + b.g + b.b);
			shadowed += darker > 60;
			brighter += darker < -6;
			changedAgain += !Same(a, again[y * W + x]);
		}
	}
	EXPECT_GT(shadowed, 5000) << "asked for, the body's shadow darkens the floor and the wall";
	EXPECT_EQ(brighter, 0) << "nothing lighter with the shadow";
	EXPECT_EQ(changedAgain, 0) << "not asked for again, it has gone again";
}
}  // namespace
