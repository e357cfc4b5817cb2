// The player's view effects under a set clock: kicks and their cap, the
// 150 ms damage guard on one clock, double vision and its 5 s cap, blobs with
// their random draws and reuse, shake, fades and flashes; the view's drawing
// order with blobs, HUD, armour pulse, overlays and test material; stereo
// eyes and their separations.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "game/SysCvar.h"
#include "game/physics/tests/SaveReaderTool.h"
#include "game/player/Player.h"
#include "game/player/PlayerView.h"
#include "game/player/PlayerViewFX.h"
#include "game/tests/support/SaveFiles.h"
#include "game/tests/support/ViewGame.h"
#include "kulib/math/Random.h"

namespace {

using kuViewRecord::Ops;
using kuViewRecord::Pics;
using kuViewRecord::Script;

// The initialiser runs before main, so the environment is registered before the tests start.
// GoogleTest takes ownership of the pointer and deletes it itself, so nothing here may delete it.
const testing::Environment* const environment = testing::AddGlobalTestEnvironment(new kuHurt::Environment);

// The tests keep the returned dictionary in a local, because the view's calls take its address.
kuDict Def(std::initializer_list<std::pair<const char*, const char*>> pairs) {
	kuDict d;
	for (const auto& [k, v] : pairs) {
		d.Set(k, v);
	}
	return d;
}

class PlayerViewTest : public kuViewGame::ViewTest {};

// With d the milliseconds left of the kick, the offset is the kick's angles × amplitude × d² ×
// 0.0001. For example, 50 of 100 ms left at amplitude 3 gives 1 × 3 × 2500 × 0.0001 = 0.75. Each
// angle is held by itself: at d = 1000 the factor is 100, so 100, -200 and -400 become 70, -70 and
// -70.
TEST_F(PlayerViewTest, AKickFallsOffWithTheSquareOfItsTimeLeftAndIsHeldAt70Degrees) {
	struct case_t {
		const char* what;
		const char* kickTime;
		const char* amplitude;  // the definition's, empty for none
		kuVec3 dir;
		int after;  // ms after the hit
		kuAngles expect;
	};
	// pitch = dir.x + dir.z, yaw = dir.y / 2, roll = dir.y; then × d² × 0.0001
	const case_t cases[] = {
	    {"10 ms left of angle 1", "20", "", kuVec3(1, 0, 0), 10, kuAngles(0.01f, 0, 0)},
	    {"the start", "100", "", kuVec3(0.5f, 2, 0.5f), 0, kuAngles(1.0f, 1.0f, 2.0f)},
	    {"the definition's amplitude", "100", "3", kuVec3(1, 0, 0), 50, kuAngles(0.75f, 0, 0)},
	    {"held at 70", "1000", "", kuVec3(1, -4, 0), 0, kuAngles(70.0f, -70.0f, -70.0f)},
	    {"over at its end", "100", "", kuVec3(1, 0, 0), 100, kuAngles(0, 0, 0)},
	};
	int t = 20000;
	for (const case_t& c : cases) {
		// A full second between cases puts each hit outside the 150 ms guard and past the end of
		// the kick before it, the longest of which lasts exactly 1000 ms.
		t += 1000;
		SetClock(t);
		// With no amplitude wanted the key is left out altogether, so the view falls back on its
		// own default, which the expected values show to be 1. An empty string would test
		// something else.
		kuDict def = c.amplitude[0] != '\0' ? Def({{"kick_time", c.kickTime}, {"kick_amplitude", c.amplitude}})
		                                    : Def({{"kick_time", c.kickTime}});
		V().DamageImpulse(c.dir, &def);
		// The offset is worked out from the clock at the time of asking, so the same kick can be
		// read at a later moment without another hit.
		SetClock(t + c.after);
		const kuAngles a = V().AngleOffset();
		EXPECT_NEAR(a.pitch, c.expect.pitch, 1e-4f) << c.what;
		EXPECT_NEAR(a.yaw, c.expect.yaw, 1e-4f) << c.what;
		EXPECT_NEAR(a.roll, c.expect.roll, 1e-4f) << c.what;
	}
}

// The running kick decides: a shot at 31100 finds the damage kick that ends at 31200 and changes
// neither its end nor its angles. Once that is over, the same weapon sets both.
TEST_F(PlayerViewTest, RecoilKicksOnlyWhenNoKickRunsWithItsDefaultAngles) {
	kuDict weapon = Def({{"recoilTime", "50"}});
	SetClock(30000);
	V().WeaponFireFeedback(&weapon);
	EXPECT_EQ(V().kickFinishTime, 30050);
	EXPECT_EQ(V().kickAngles, kuAngles(5, 0, 0)) << "the default \"5 0 0\"";
	// a damage kick runs: the weapon adds none
	SetClock(31000);
	kuDict hit = Def({{"kick_time", "200"}});
	V().DamageImpulse(kuVec3(0, 2, 0), &hit);
	kuDict other = Def({{"recoilTime", "80"}, {"recoilAngles", "9 9 9"}});
	SetClock(31100);
	V().WeaponFireFeedback(&other);
	EXPECT_EQ(V().kickFinishTime, 31200);
	// Direction (0, 2, 0) gives pitch 0 + 0, yaw 2 / 2 and roll 2, so these are still the damage
	// kick's angles.
	EXPECT_EQ(V().kickAngles, kuAngles(0, 1, 2));
	// none without a recoil time
	kuDict none = Def({{"recoilAngles", "9 9 9"}});
	// The clock is now past 31200, so no running kick can be what stops this shot: it is the
	// missing recoil time.
	SetClock(32000);
	V().WeaponFireFeedback(&none);
	EXPECT_EQ(V().kickAngles, kuAngles(0, 1, 2));
	SetClock(32000);
	V().WeaponFireFeedback(&other);
	EXPECT_EQ(V().kickAngles, kuAngles(9, 9, 9));
	EXPECT_EQ(V().kickFinishTime, 32080);
}

// The guard counts from the last hit that had an effect, and a hit it holds back does not start it
// again. After 40000 the hit at 40149 is 149 ms on and ignored, yet the one at 40150 reacts,
// although it comes just 1 ms after the ignored one.
TEST_F(PlayerViewTest, HitsCloserThan150MsHaveNoViewEffectOnTheSlowedClockEvenWhenTheClocksPart) {
	kuDict hit = Def({{"kick_time", "30"}, {"dv_time", "100"}});
	struct step_t {
		int now0, now1;
		bool reacts;
	};
	// slow motion: the real-time clock runs far ahead of the slowed one and must not stop the reactions
	const step_t steps[] = {{40000, 40000, true},  {40100, 40100, false}, {40149, 41000, false}, {40150, 45000, true},
	                        {40250, 60000, false}, {40375, 90000, true},  {40524, 90500, false}, {40525, 91000, true}};
	for (const step_t& s : steps) {
		SetClocks(s.now0, s.now1);
		// A changed finish time is the sign of a reaction. This works because every reacting step
		// sets now0 + 30, and the steps' now0 values all differ.
		const int before = V().kickFinishTime;
		V().DamageImpulse(kuVec3(1, 0, 0), &hit);
		EXPECT_EQ(V().kickFinishTime != before, s.reacts) << s.now0;
		if (s.reacts) {
			EXPECT_EQ(V().kickFinishTime, s.now0 + 30) << s.now0;
		}
	}
	// a definition without view keys still counts as a reaction
	SetClocks(50000, 100000);
	// The empty definition has no kick_time, so it leaves the finish time at 40525 + 30 = 40555.
	// The full hit 100 ms later must leave it there too, which shows that the bare one started the
	// guard.
	kuDict bare;
	V().DamageImpulse(kuVec3(1, 0, 0), &bare);
	SetClocks(50100, 100100);
	V().DamageImpulse(kuVec3(1, 0, 0), &hit);
	EXPECT_EQ(V().kickFinishTime, 40555) << "the bare hit held the next one back";
}

// Each hit adds 500 × 2 = 1000 ms to the later of now1 and the running finish, then the sum is
// held at now1 + 5000. At 61200 the sum would be 66000 + 1000 = 67000, which is held at 66200.
TEST_F(PlayerViewTest, DoubleVisionAddsUpOnTheRealTimeClockAndRunsAtMost5SecondsAhead) {
	g_dvTime.SetFloat(2.0f);
	kuDict hit = Def({{"dv_time", "500"}});
	struct step_t {
		int now1;
		int finish;
	};
	const step_t steps[] = {
	    {60000, 61000},                                                  // from now: 500 × 2
	    {60200, 62000},                                                  // added to the running one
	    {60400, 63000}, {60600, 64000}, {60800, 65000}, {61000, 66000},  // just at now1 + 5000
	    {61200, 66200},                                                  // held at now1 + 5000
	    {80000, 81000},                                                  // ran out: from now again
	};
	// The slowed clock moves a whole second for each hit, so the 150 ms guard lets them all
	// through, while the real-time clock moves by as little as 200 ms and lets the effect pile up.
	int now0 = 60000;
	for (const step_t& s : steps) {
		SetClocks(now0, s.now1);
		now0 += 1000;
		V().DamageImpulse(kuVec3(0, 0, 0), &hit);
		EXPECT_EQ(V().dvFinishTime, s.finish) << s.now1;
	}
}

// Blobs last 2000 × 2 = 4000 ms and the hits come 200 ms apart, so all eight slots are still
// running when the loop ends at 71600. The first of them would finish at 74000.
TEST_F(PlayerViewTest, BlobsTakeTheirPlaceAndSizeFromTheGameGeneratorAndReuseTheOneClosestToFinishing) {
	g_blobTime.SetFloat(2.0f);
	g_blobSize.SetFloat(0.5f);
	kuDict hit = Def({{"blob_time", "2000"},
	                  {"blob_x", "100"},
	                  {"blob_y", "50"},
	                  {"blob_width", "256"},
	                  {"blob_height", "128"},
	                  {"mtr_blob", "textures/decals/testblob"}});
	int t = 70000;
	for (int i = 0; i < 8; i++) {
		SetClock(t);
		// Asking for a slot does not take it: the hit that follows is expected to fill the very
		// slot returned here, so the index has to be read before the hit.
		const int before = V().GetScreenBlob() - V().screenBlobs;
		// Both generators start from the same seed, so the reference foretells the view's draws.
		// The view must draw x, then y, then scale, with no other draw before them; a changed
		// order would break the expected values.
		gameLocal.random = kuRandom(1000 + i);
		kuRandom reference(1000 + i);
		V().DamageImpulse(kuVec3(0, 0, 0), &hit);
		const screenBlob_t& b = V().screenBlobs[before];
		EXPECT_EQ(before, i) << "an empty slot, lowest first";
		const float x = 100.0f + static_cast<float>(reference.RandomInt(64) - 32);
		const float y = 50.0f + static_cast<float>(reference.RandomInt(64) - 32);
		// One draw scales width and height alike and so keeps the blob's shape. A draw of 32 gives
		// 256 / 256 = 1 and a blob of 128 x 64; the draws run from 224 / 256 = 0.875 to 287 / 256,
		// about 1.12.
		const float scale = static_cast<float>(reference.RandomInt(64) + 224) / 256.0f;
		EXPECT_FLOAT_EQ(b.x, x);
		EXPECT_FLOAT_EQ(b.y, y);
		EXPECT_FLOAT_EQ(b.w, 256.0f * 0.5f * scale);
		EXPECT_FLOAT_EQ(b.h, 128.0f * 0.5f * scale);
		EXPECT_EQ(b.startFadeTime, t);
		EXPECT_EQ(b.finishTime, t + 4000) << i;
		EXPECT_STREQ(b.material->GetName(), "textures/decals/testblob");
		EXPECT_EQ(kuVec4(b.s1, b.t1, b.s2, b.t2), kuVec4(0, 0, 1, 1));
		t += 200;
	}
	// all eight running: the first, closest to finishing, goes
	SetClock(t);
	EXPECT_EQ(V().GetScreenBlob() - V().screenBlobs, 0);
	// Slot 5 is now due before slot 0, so the choice must follow the finish times and not the slot
	// order or the age of the blobs.
	V().screenBlobs[5].finishTime = t + 1;
	EXPECT_EQ(V().GetScreenBlob() - V().screenBlobs, 5);
	// This hit comes 200 ms after the last one of the loop, so the guard lets it through and it
	// overwrites slot 5.
	V().DamageImpulse(kuVec3(0, 0, 0), &hit);
	EXPECT_EQ(V().screenBlobs[5].finishTime, t + 4000);
}

// Each angle is (2r − 1) × amplitude with its own r from the game's generator. With amplitude 4, r
// = 0.75 gives 2 and r = 0 gives -4, so the size stays within the amplitude.
TEST_F(PlayerViewTest, TheShakeDrawsThreeSignedValuesOfTheSoundWorldsAmplitude) {
	sound.shake = 4.0f;
	gameLocal.random = kuRandom(77);
	kuRandom reference(77);
	V().CalculateShake();
	for (int i = 0; i < 3; i++) {
		const float expect = (2.0f * reference.RandomFloat() - 1.0f) * 4.0f;
		EXPECT_FLOAT_EQ(V().shakeAng[i], expect) << i;
		EXPECT_LE(std::fabs(V().shakeAng[i]), 4.0f);
	}
	// The axis is built from the stored angles, without new draws, so asking for it leaves the
	// shake as it was.
	const kuMat3 axis = V().ShakeAxis();
	const kuMat3 expect = V().shakeAng.ToMat3();
	for (int r = 0; r < 3; r++) {
		EXPECT_EQ(axis[r], expect[r]);
	}
	// A silent sound world must set the angles to zero, or the last shake would stay in the view.
	sound.shake = 0.0f;
	V().CalculateShake();
	EXPECT_EQ(V().shakeAng, kuAngles(0, 0, 0));
}

// The fade's draws of one call, as (alpha) or none.
struct fadeDraw_t {
	// The clock at the draw, in ms. The rows run forward in time, since a draw may end the fade.
	int at;
	float alpha;  // -1: nothing drawn
};

TEST_F(PlayerViewTest, FadesBlendFromTheirStartColourAndAClearFadeStopsOnceDone) {
	// Draws the fade once at time t and returns the alpha of its full-screen white picture, or -1
	// if nothing was drawn. The empty case returns first, so pics[0] exists below. The checks are
	// EXPECTs because an ASSERT cannot be used in a lambda that returns a value.
	const auto drawAt = [&](int t) {
		SetClock(t);
		Ops().clear();
		V().ScreenFade();
		const std::vector<kuViewRecord::op_t> pics = Pics();
		if (pics.empty()) {
			return -1.0f;
		}
		EXPECT_EQ(pics.size(), 1u);
		EXPECT_EQ(pics[0].name, "_white");
		EXPECT_EQ(kuVec4(pics[0].x, pics[0].y, pics[0].w, pics[0].h), kuVec4(0, 0, 640, 480));
		EXPECT_EQ(kuVec4(pics[0].s1, pics[0].t1, pics[0].s2, pics[0].t2), kuVec4(0, 0, 1, 1));
		return pics[0].color.w;
	};
	SetClock(80000);
	// Alpha runs evenly from 0 to 1 over 1000 ms, so 250 ms in gives 0.25. At the first instant it
	// is still 0 and nothing is drawn. After the end the black stays, as the row at 85000 shows.
	V().Fade(kuVec4(0, 0, 0, 1), 1000);
	const fadeDraw_t toBlack[] = {{80000, -1}, {80250, 0.25f}, {80500, 0.5f}, {81000, 1.0f}, {85000, 1.0f}};
	for (const fadeDraw_t& f : toBlack) {
		EXPECT_NEAR(drawAt(f.at), f.alpha, 1e-5f) << f.at;
	}
	SetClock(85000);
	// This fade starts from the opaque black the last one reached: 100 of 400 ms in leaves 0.75.
	// At 85400 alpha is 0, so nothing is drawn and the fade is ended.
	V().Fade(kuVec4(0, 0, 0, 0), 400);
	const fadeDraw_t toClear[] = {{85100, 0.75f}, {85300, 0.25f}, {85400, -1}, {86000, -1}};
	for (const fadeDraw_t& f : toClear) {
		EXPECT_NEAR(drawAt(f.at), f.alpha, 1e-5f) << f.at;
	}
	EXPECT_EQ(V().fadeTime, 0) << "a clear fade ends";
	// at once: the colour holds from now
	SetClock(87000);
	// A duration of 0 must not be taken for no fade: the colour is there at once and still holds
	// three seconds later.
	V().Fade(kuVec4(1, 0, 0, 0.5f), 0);
	EXPECT_NEAR(drawAt(90000), 0.5f, 1e-6f);
}

// The green passed in has no effect on the colours. All four parts fall together from 1 to 0, so
// 50 of 200 ms in each is 1 − 50 / 200 = 0.75.
TEST_F(PlayerViewTest, AFlashStartsOpaqueWhiteWhateverItsColourAndFadesOut) {
	SetClock(90000);
	V().Flash(kuVec4(0, 1, 0, 1), 200);
	EXPECT_EQ(V().fadeFromColor, colorWhite);
	EXPECT_EQ(V().fadeToColor, kuVec4(0, 0, 0, 0));
	const struct {
		int at;
		kuVec4 color;
	} steps[] = {{90000, kuVec4(1, 1, 1, 1)},
	             {90050, kuVec4(0.75f, 0.75f, 0.75f, 0.75f)},
	             {90150, kuVec4(0.25f, 0.25f, 0.25f, 0.25f)}};
	for (const auto& s : steps) {
		SetClock(s.at);
		Ops().clear();
		V().ScreenFade();
		// An ASSERT, because the next line reads the first picture and there must be one.
		ASSERT_EQ(Pics().size(), 1u) << s.at;
		EXPECT_LT((Pics()[0].color - s.color).Length(), 1e-5f) << s.at;
	}
	SetClock(90200);
	Ops().clear();
	V().ScreenFade();
	EXPECT_TRUE(Pics().empty());
	EXPECT_EQ(V().fadeTime, 0);
}

TEST_F(PlayerViewTest, TheViewDrawsSceneBlobsHudArmourPulseOverlayAndTestMaterialInOrder) {
	SetClock(100000);
	kuDict hit = Def({{"blob_time", "400"},
	                  {"blob_x", "200"},
	                  {"blob_y", "100"},
	                  {"blob_width", "64"},
	                  {"blob_height", "32"},
	                  {"mtr_blob", "textures/decals/testblob"}});
	V().DamageImpulse(kuVec3(0, 0, 0), &hit);
	P()->lastArmorPulse = 100000;
	V().qvzVision = true;
	g_testPostProcess.SetString("textures/decals/tunnel");  // made by the view, so found
	SetClock(100100);
	Ops().clear();
	// Cleared so that the listener counted below can only come from this one draw.
	sound.listeners.clear();
	P()->RenderPlayerView(P()->hudManager);
	const std::vector<std::string> expect = {"scene", "pic textures/decals/testblob", "pic armorvieweffect",
	                                         "pic textures/decals/qvzvision", "pic textures/decals/tunnel"};
	EXPECT_EQ(Script(), expect);
	// The scene is not a picture, so the indices are one less than in the script: 0 is the blob, 1
	// the armour pulse, 2 the vision overlay and 3 the test material.
	const std::vector<kuViewRecord::op_t> pics = Pics();
	ASSERT_EQ(pics.size(), 4u);
	const screenBlob_t& b = V().screenBlobs[0];
	EXPECT_EQ(kuVec4(pics[0].x, pics[0].y, pics[0].w, pics[0].h), kuVec4(b.x, b.y, b.w, b.h));
	EXPECT_FLOAT_EQ(pics[0].color.w, 0.75f) << "300 of 400 ms left";
	// The pulse fades evenly over its time: 1 − 100 / 250 = 0.6.
	EXPECT_FLOAT_EQ(pics[1].color.w, 0.6f) << "armour pulse 100 of 250 ms in";
	EXPECT_EQ(pics[2].color, colorWhite);
	ASSERT_EQ(sound.listeners.size(), 1u);
	EXPECT_EQ(sound.listeners[0].origin, kuVec3(1, 2, 3));
	EXPECT_EQ(sound.listeners[0].id, P()->entityNumber + 1);
	ASSERT_EQ(world.scenes.size(), 1u);
	EXPECT_EQ(world.scenes[0].viewOrigin, kuVec3(1, 2, 3));

	// without a HUD handler only the scene
	Ops().clear();
	// The blob, the vision overlay and the test material are all still set, so it is the null
	// handler alone that keeps them out.
	P()->RenderPlayerView(nullptr);
	EXPECT_EQ(Script(), std::vector<std::string>{"scene"});

	// third person: no blobs, HUD or overlays, but the test material still shows
	pm_thirdPerson.SetBool(true);
	Ops().clear();
	P()->RenderPlayerView(P()->hudManager);
	EXPECT_EQ(Script(), (std::vector<std::string>{"scene", "pic textures/decals/tunnel"}));
}

TEST_F(PlayerViewTest, ASpectatorSeesTheHudButNoBlobsPulseOrTestMaterial) {
	SetClock(100000);
	kuDict hit = Def({{"blob_time", "400"}, {"blob_width", "64"}, {"blob_height", "32"}});
	// The hit lands before the player becomes a spectator, so blob, pulse and test material are
	// all active and their absence from the drawing comes from spectating.
	V().DamageImpulse(kuVec3(0, 0, 0), &hit);
	P()->lastArmorPulse = 100000;
	g_testPostProcess.SetString("textures/decals/tunnel");
	P()->spectating = true;
	SetClock(100100);
	Ops().clear();
	P()->RenderPlayerView(P()->hudManager);
	P()->spectating = false;
	EXPECT_EQ(Script(), std::vector<std::string>{"scene"});
}

// The first draw reports the name and empties the variable, so the second has nothing left to look
// up. Without the clearing the message would come again each frame.
TEST_F(PlayerViewTest, AnUnknownTestMaterialIsReportedOnceAndCleared) {
	g_testPostProcess.SetString("textures/nowhere/at_all");
	P()->RenderPlayerView(P()->hudManager);
	EXPECT_STREQ(g_testPostProcess.GetString(), "");
	const std::string& prints = kuBoxGame::roles.prints;
	EXPECT_NE(prints.find("Material not found.\n"), std::string::npos) << prints;
	// The second search starts one past the first message, so it can only find a repeat of it.
	const size_t first = prints.find("Material not found.");
	P()->RenderPlayerView(P()->hudManager);
	EXPECT_EQ(kuBoxGame::roles.prints.find("Material not found.", first + 1), std::string::npos);
}

TEST_F(PlayerViewTest, TheOpenPdaCoversTheViewAndAMissingViewStillDrawsTheFade) {
	SetClock(110000);
	// A fade at once to opaque black gives both draws below something to show even without a
	// scene.
	V().Fade(kuVec4(0, 0, 0, 1), 0);
	P()->objectiveSystemOpen = true;
	Ops().clear();
	P()->RenderPlayerView(P()->hudManager);
	P()->objectiveSystemOpen = false;
	EXPECT_EQ(Script(), std::vector<std::string>{"pic _white"}) << "no scene under the PDA; the fade over it";
	P()->hasRenderView = false;
	Ops().clear();
	// With no render view the call returns false, but the fade is drawn all the same.
	EXPECT_FALSE(P()->RenderPlayerView(P()->hudManager));
	EXPECT_EQ(Script(), std::vector<std::string>{"pic _white"});
}

// Screen separation is half the eye distance over the screen's width: 3 × 0.5 / 50 = 0.03. World
// separation is 2 × that × tan(fov / 2) × convergence: 2 × 0.03 × 1 × 6 = 0.36. Convergence 0 is a
// case of its own: no screen shift, and half the eye distance turned from centimetres into inches,
// about 0.59.
TEST_F(PlayerViewTest, StereoDistancesFollowTheConvergenceAndTheScreen) {
	struct case_t {
		float interocular, screenCm, convergence, fov;
		float screenSep, worldSep;
	};
	const float t45 = std::tan(45.0f * 3.14159265f / 180.0f);
	const case_t cases[] = {
	    {3.0f, 50.0f, 0.0f, 90.0f, 0.0f, 3.0f * 0.5f / 2.54f},  // head-mounted display
	    {3.0f, 50.0f, 6.0f, 90.0f, 0.03f, 2.0f * 0.03f * t45 * 6.0f},
	    {6.5f, 100.0f, 20.0f, 60.0f, 0.0325f, 2.0f * 0.0325f * std::tan(30.0f * 3.14159265f / 180.0f) * 20.0f},
	};
	for (const case_t& c : cases) {
		const stereoDistances_t d = CaclulateStereoDistances(c.interocular, c.screenCm, c.convergence, c.fov);
		EXPECT_NEAR(d.screenSeparation, c.screenSep, 1e-6f);
		EXPECT_NEAR(d.worldSeparation, c.worldSep, 1e-5f);
	}
	EXPECT_FLOAT_EQ(CentimetersToInches(2.54f), 1.0f);
	EXPECT_FLOAT_EQ(CentimetersToWorldUnits(5.08f), 2.0f);
	// The sign of the screen separation is dropped: -0.1 gives 2 × 0.1 × 1 × 10 = 2.
	EXPECT_FLOAT_EQ(CalculateWorldSeparation(-0.1f, 10.0f, 90.0f), 2.0f * 0.1f * t45 * 10.0f);
	stereoRender_convergence.SetFloat(0.0f);
	EXPECT_EQ(GetScreenSeparationForGuis(), 0.0f);
	stereoRender_convergence.SetFloat(6.0f);
	rs.screenWidthCm = 60.0f;
	EXPECT_FLOAT_EQ(GetScreenSeparationForGuis(), 3.0f * 0.5f / 60.0f);
	// At half rate the frame count picks the eye: an odd frame gives -1 and an even one 1.
	rs.frameCount = 3;
	EXPECT_EQ(EyeForHalfRateFrame(0), -1);
	rs.frameCount = 4;
	EXPECT_EQ(EyeForHalfRateFrame(0), 1);
	EXPECT_FALSE(IsGameStereoRendered());
	rs.stereoMode = 1;
	EXPECT_TRUE(IsGameStereoRendered());
	rs.stereoMode = 0;
}

// The first scene is shifted by plus the world separation along the view's second axis, the next
// by minus it. From y = 2 with convergence 6 that is 2.36 and 1.64. Swapping the eyes changes the
// stereoEye label and leaves the shift and the screen separation as they were.
TEST_F(PlayerViewTest, StereoRendersEachEyeShiftedSidewaysAndTheFadeOnce) {
	renderView_s& v = P()->renderView;
	// The sideways axis is set to plain y, so the shift shows in the origin's y and x must stay at
	// 1.
	v.viewAxis[1] = kuVec3(0, 1, 0);
	rs.stereoMode = 1;
	rs.screenWidthCm = 50.0f;
	struct case_t {
		float convergence;
		bool swap;
	};
	const case_t cases[] = {{0.0f, false}, {6.0f, false}, {6.0f, true}};
	for (const case_t& c : cases) {
		stereoRender_convergence.SetFloat(c.convergence);
		cvarSystem->SetCVarBool("stereoRender_swapEyes", c.swap);
		// The scenes are read by index below, so those of the case before must go first.
		world.scenes.clear();
		SetClock(120000);
		V().Fade(kuVec4(0, 0, 0, 1), 0);
		Ops().clear();
		P()->RenderPlayerView(nullptr);
		const stereoDistances_t d = CaclulateStereoDistances(3.0f, 50.0f, c.convergence, 90.0f);
		ASSERT_EQ(world.scenes.size(), 2u);
		const int eyes[2] = {1, -1};
		for (int i = 0; i < 2; i++) {
			const renderView_s& s = world.scenes[i];
			EXPECT_NEAR(s.viewOrigin.y, 2.0f + d.worldSeparation * eyes[i], 1e-5f) << c.convergence;
			EXPECT_EQ(s.viewOrigin.x, 1.0f);
			EXPECT_EQ(s.stereoEye, c.swap ? eyes[i] : -eyes[i]);
			EXPECT_FLOAT_EQ(s.stereoSeparation, d.screenSeparation * eyes[i]);
		}
		EXPECT_EQ(Script(), (std::vector<std::string>{"scene", "scene", "pic _white"}));
	}
	cvarSystem->SetCVarBool("stereoRender_swapEyes", false);
	rs.stereoMode = 0;
}

// Each effect is ended on its own clock: the kick goes back 99999 ms on the slowed one, double
// vision by as much on the real-time one. The clocks are set 10000 apart so that a mix-up would
// show.
TEST_F(PlayerViewTest, ClearingEndsEveryEffect) {
	SetClocks(130000, 140000);
	kuDict hit = Def({{"kick_time", "500"}, {"dv_time", "500"}, {"blob_time", "500"}});
	V().DamageImpulse(kuVec3(1, 0, 0), &hit);
	V().Fade(kuVec4(0, 0, 0, 1), 500);
	V().qvzVision = true;
	V().ClearEffects();
	EXPECT_EQ(V().AngleOffset(), kuAngles(0, 0, 0));
	EXPECT_EQ(V().dvFinishTime, 140000 - 99999);
	EXPECT_EQ(V().kickFinishTime, 130000 - 99999);
	for (const screenBlob_t& b : V().screenBlobs) {
		EXPECT_EQ(b.finishTime, 140000);
	}
	EXPECT_EQ(V().fadeTime, 0);
	EXPECT_FALSE(V().qvzVision);
	// and a hit right after reacts
	V().DamageImpulse(kuVec3(1, 0, 0), &hit);
	// The clock has not moved since the first hit, so this works only if clearing also forgets the
	// time of the last damage. Otherwise the 150 ms guard would hold the hit back.
	EXPECT_EQ(V().kickFinishTime, 130500);
}

// Sets every kind of effect going, saves the view, and compares a separate reader's text with one
// built here from the live values. Then it restores the save into a second view. The two clocks
// differ by 10000, so a time taken from the wrong one shows.
TEST_F(PlayerViewTest, TheSaveKeepsEveryEffectAndTheIndependentReaderWalksItToTheByte) {
	SetClocks(150000, 160000);
	kuDict hit = Def({{"kick_time", "300"},
	                  {"dv_time", "700"},
	                  {"blob_time", "500"},
	                  {"blob_width", "40"},
	                  {"blob_height", "20"},
	                  {"mtr_blob", "textures/decals/testblob"}});
	V().DamageImpulse(kuVec3(1, 2, 3), &hit);
	V().Fade(kuVec4(0, 0, 0, 1), 800);
	V().shakeAng = kuAngles(0.5f, -0.25f, 2);
	V().qvzVision = true;
	// The zero arguments do not matter here: the call is made to switch the warp on, and its start
	// is the slowed clock's 150000, expected in the text below.
	V().AddWarp(kuVec3(0, 0, 0), 0, 0, 0, 0);
	FullscreenFX_Bloom* bloom = static_cast<FullscreenFX_Bloom*>(V().fxManager->FindFX("bloom"));
	bloom->currentIntensity = 0.004f;
	bloom->targetIntensity = 0.01f;
	// Turns on a test effect for this one draw, then off again, so that the save catches the visor
	// halfway through its ramp and not at rest.
	g_testFullscreenFX.SetInteger(2);
	SetClocks(150250, 160250);
	P()->RenderPlayerView(nullptr);  // the visor starts fading in
	g_testFullscreenFX.SetInteger(-1);

	SaveFiles files;
	files.Write([&](kuSaveGame& save) {
		// The object list goes in ahead of the view. The restore below keeps the same order,
		// creating the objects before it reads the view.
		save.WriteObjectList();
		V().Save(&save);
	});
	std::string want;
	// Prints a float with %g, at most six significant digits. That is enough for the times here:
	// 150000 comes out whole, while a seven-digit number would turn into exponent form.
	const auto g = [](float f) {
		char text[32];
		snprintf(text, sizeof(text), "%g", f);
		return std::string(text);
	};
	for (int i = 0; i < 8; i++) {
		const screenBlob_t& b = V().screenBlobs[i];
		// An unused slot may have no material; it is written as a dash so that each slot still has
		// its line.
		const std::string mtr = b.material != nullptr ? b.material->GetName() : "-";
		want += va("blob %d %s rect %s %s %s %s st %s %s %s %s finish %d start %d drift %s\n", i, mtr.c_str(),
		           g(b.x).c_str(), g(b.y).c_str(), g(b.w).c_str(), g(b.h).c_str(), g(b.s1).c_str(), g(b.t1).c_str(),
		           g(b.s2).c_str(), g(b.t2).c_str(), b.finishTime, b.startFadeTime, g(b.driftAmount).c_str());
	}
	want += va("dv %d kick %d angles %s %s %s qvz 1\n", V().dvFinishTime, V().kickFinishTime,
	           g(V().kickAngles.pitch).c_str(), g(V().kickAngles.yaw).c_str(), g(V().kickAngles.roll).c_str());
	want +=
	    "materials textures/decals/tunnel armorvieweffect textures/decals/berserk textures/decals/irblend "
	    "textures/decals/bloodspray textures/decals/qvzvision\n";
	want += va("lastDamage %s\n", g(V().lastDamageTime).c_str());
	const auto v4 = [&](const kuVec4& c) { return g(c.x) + " " + g(c.y) + " " + g(c.z) + " " + g(c.w); };
	want += "fade " + v4(V().fadeColor) + " to " + v4(V().fadeToColor) + " from " + v4(V().fadeFromColor) + " rate " +
	        g(V().fadeRate) + " time " + std::to_string(V().fadeTime) + "\n";
	want += "shake 0.5 -0.25 2 player 0\nview 0\n";  // the player is not among the saved objects
	// The lines follow the manager's own order of effects. Each has the fader's values, and warp
	// and bloom add fields of their own, so an effect that saves something new needs its branch
	// here.
	for (int i = 0; i < V().fxManager->Num(); i++) {
		FullscreenFX* fx = V().fxManager->At(i);
		const FxFader& f = fx->GetFader();
		want += va("fx %s time %d state %d alpha %s fade %d", fx->GetName().c_str(), f.time, f.fadeState,
		           g(f.alpha).c_str(), f.msec);
		if (fx->GetName() == "warp") {
			want += " enabled 1 start 150000";
		} else if (fx->GetName() == "bloom") {
			want += " intensity 0.004 target 0.01";
		}
		want += "\n";
	}
	want += "end\n";
	EXPECT_EQ(kuPythonTool::ReadSave(files, "--view", "view_save"), want);

	// read back into a fresh view: the same values, and the accumulating effects start afresh
	kuPlayerView back;
	// The player is set before the restore. The save names no player, and the last check makes
	// sure that reading it has not wiped this pointer.
	back.SetPlayerEntity(P());
	kuRestoreGame restore = files.Reader();
	restore.CreateObjects();
	back.Restore(&restore);
	for (int i = 0; i < 8; i++) {
		EXPECT_EQ(back.screenBlobs[i].finishTime, V().screenBlobs[i].finishTime);
		// The pointers are compared, not the names: the restored blob must find the same loaded
		// material.
		EXPECT_EQ(back.screenBlobs[i].material, V().screenBlobs[i].material);
		EXPECT_EQ(back.screenBlobs[i].w, V().screenBlobs[i].w);
	}
	EXPECT_EQ(back.dvFinishTime, V().dvFinishTime);
	EXPECT_EQ(back.kickAngles, V().kickAngles);
	EXPECT_EQ(back.fadeFromColor, V().fadeFromColor);
	EXPECT_EQ(back.fadeTime, V().fadeTime);
	EXPECT_EQ(back.shakeAng, V().shakeAng);
	EXPECT_TRUE(back.qvzVision);
	EXPECT_EQ(back.lastDamageTime, V().lastDamageTime);
	const FxFader& visor = back.fxManager->FindFX("envirosuit")->GetFader();
	EXPECT_EQ(visor.fadeState, FxFader::FX_STATE_RAMPUP);
	EXPECT_EQ(visor.time, 150750) << "its ramp ends 500 ms after the frame it started";
	EXPECT_TRUE(static_cast<FullscreenFX_Warp*>(back.fxManager->FindFX("warp"))->grabberEnabled);
	EXPECT_FLOAT_EQ(static_cast<FullscreenFX_Bloom*>(back.fxManager->FindFX("bloom"))->targetIntensity, 0.01f);
	EXPECT_TRUE(static_cast<FullscreenFX_Abysstime*>(back.fxManager->FindFX("abysstime"))->clearAccumBuffer);
	EXPECT_EQ(back.player, P()) << "the view stays its player's";
}

// Restores the view again and again while allocations fail. A run that finishes must give the
// saved values: a finish time of 170000 + 500 for the blob, the double vision's end and the warp's
// flag, which comes late in the save, so a restore cut short shows.
TEST_F(PlayerViewTest, AViewRestoredUnderFailingAllocationsIsWholeOrRefusedAndLeavesNothing) {
	SetClock(170000);
	kuDict hit = Def({{"blob_time", "500"}, {"blob_width", "40"}, {"blob_height", "20"}, {"dv_time", "100"}});
	V().DamageImpulse(kuVec3(1, 0, 0), &hit);
	V().AddWarp(kuVec3(0, 0, 0), 0, 0, 0, 0);
	SaveFiles files;
	files.Write([&](kuSaveGame& save) {
		save.WriteObjectList();
		V().Save(&save);
	});
	const int runs = kuTestSweepAllocationFailures([&] {
		// Each run reads the save from its start, with a new view and reader of its own, so
		// nothing is carried over from a run that failed.
		files.Reopen();
		kuPlayerView back;
		kuRestoreGame restore = files.Reader();
		restore.CreateObjects();
		back.Restore(&restore);
		restore.DeleteObjects();
		return back.dvFinishTime == V().dvFinishTime && back.screenBlobs[0].finishTime == 170500 &&
		       static_cast<FullscreenFX_Warp*>(back.fxManager->FindFX("warp"))->grabberEnabled;
	});
	EXPECT_GT(runs, 1);
}

}  // namespace
