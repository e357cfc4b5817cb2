// The full-screen effects over the view: the faders' ramps, each effect
// switched by its trigger and by the test variable with the material, colour,
// rectangle, texture coordinates and captures of every draw; the blend back
// of a fading effect; abyss-time and multiplayer levels; bloom passes and its
// intensity steps; the warp's wedges; none in stereo when the variable says so.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "game/SysCvar.h"
#include "game/player/Player.h"
#include "game/player/PlayerView.h"
#include "game/player/PlayerViewFX.h"
#include "game/tests/support/ViewGame.h"

namespace {

using kuViewRecord::Ops;
using kuViewRecord::Pics;
using kuViewRecord::Script;
using strings = std::vector<std::string>;

// Googletest takes ownership of the registered environment and deletes it itself, so the pointer
// is kept only to run the registration during static initialisation, before any test starts.
const testing::Environment* const environment = testing::AddGlobalTestEnvironment(new kuHurt::Environment);

// The tests here share one pattern: set player fields or test variables, draw frames at chosen
// times, and compare the recorded operations. Fades depend on the time between frames, so the
// order and spacing of the Frame calls are part of each case.
class PlayerViewFXTest : public kuViewGame::ViewTest {
protected:
	FullscreenFXManager* M() { return V().fxManager; }
	// One frame of the view without HUD at now on both clocks; its ops.
	strings Frame(int now) {
		// The clock has to be set before the view is drawn, because the faders work out their
		// alpha from it during the draw.
		SetClock(now);
		// Clearing first makes the returned script hold this frame alone, without the operations
		// of the frames before it.
		Ops().clear();
		P()->RenderPlayerView(nullptr);
		return Script();
	}
	// Joins the lists in the order given, so an expected script can be put together from shared
	// capture sequences and repeated draws: {"scene"} and {cap} give a script of two entries.
	static strings Cat(std::initializer_list<strings> parts) {
		strings out;
		for (const strings& p : parts) {
			out.insert(out.end(), p.begin(), p.end());
		}
		return out;
	}
	static strings Times(int n, const std::string& s) { return strings(n, s); }
};

TEST_F(PlayerViewFXTest, AFaderRampsUpAndDownOverItsDurationWhateverTheTriggerDoesMeanwhile) {
	FxFader f;
	f.SetFadeTime(1000);
	struct step_t {
		int now;
		bool trigger;
		float alpha;
		int state;
		bool result;
	};
	// a trigger of one frame: a full ramp up, then a full ramp down
	const step_t steps[] = {
	    {1000, false, 0.0f, 0, false}, {2000, true, 0.0f, 1, false}, {2250, false, 0.25f, 1, true},
	    {2750, true, 0.75f, 1, true},  {3000, false, 1.0f, 3, true}, {3001, false, 1.0f, 2, true},
	    {3501, true, 0.5f, 2, true},   {4001, true, 0.0f, 0, false}, {4002, false, 0.0f, 0, false},
	    {5000, true, 0.0f, 1, false},  {6000, true, 1.0f, 3, true},  {7000, true, 1.0f, 3, true},
	};
	// The rows are one history of a single fader, so their order matters. The ramp down starts at
	// 3001, the first step in the full state without the trigger; 3501 is then 500 of 1000 ms in
	// and gives 0.5. The trigger held at 3501 and 4001 does not turn that ramp round. The result
	// is true in the rows whose alpha is above 0.
	for (const step_t& s : steps) {
		SetClocks(s.now, s.now + 50000);  // the slowed clock decides
		EXPECT_EQ(f.SetTriggerState(s.trigger), s.result) << s.now;
		EXPECT_NEAR(f.GetAlpha(), s.alpha, 1e-6f) << s.now;
		EXPECT_EQ(f.GetState(), s.state) << s.now;
	}
	// no duration: on and off in the frame the trigger changes
	FxFader at;
	at.SetFadeTime(0);
	EXPECT_TRUE(at.SetTriggerState(true));
	EXPECT_EQ(at.GetAlpha(), 1.0f);
	EXPECT_FALSE(at.SetTriggerState(false));
	EXPECT_EQ(at.GetAlpha(), 0.0f);
}

TEST_F(PlayerViewFXTest, TheManagerMakesSevenEffectsInOrderAndItsRenderTargets) {
	// The record is emptied before the view below is built, so the script compared holds the
	// operations of its construction alone.
	Ops().clear();
	{
		kuPlayerView view;
		// The extra parentheses around the list keep the preprocessor from splitting it at its
		// commas into further macro arguments.
		EXPECT_EQ(Script(), (strings{"crop 512x512", "capture _accum", "uncrop", "capture _currentRender"}));
		const char* names[] = {"abysstime",       "warp", "envirosuit", "doublevision", "multiplayer",
		                       "influencevision", "bloom"};
		const int fades[] = {1000, 0, 500, 0, 1000, 1000, 0};
		// A fatal check, because the loop below indexes seven effects.
		ASSERT_EQ(view.fxManager->Num(), 7);
		for (int i = 0; i < 7; i++) {
			EXPECT_STREQ(view.fxManager->At(i)->GetName().c_str(), names[i]);
			EXPECT_EQ(view.fxManager->At(i)->GetFader().msec, fades[i]) << names[i];
			// The pointers themselves are compared: looking up by name has to give the very object
			// in the list.
			EXPECT_EQ(view.fxManager->FindFX(names[i]), view.fxManager->At(i));
		}
		EXPECT_EQ(view.fxManager->FindFX("Warp"), nullptr) << "names are case-sensitive";
		// "Bloom" differs from the known type by its capital alone and is still refused, like
		// "sparkles", so the count stays at 7.
		view.fxManager->CreateFX("odd", "Bloom", 0);
		view.fxManager->CreateFX("odd", "sparkles", 0);
		EXPECT_EQ(view.fxManager->Num(), 7) << "an unknown type makes nothing";
	}
}

TEST_F(PlayerViewFXTest, EachEffectForcedByTheTestVariableDrawsItsMaterialsAfterItsCaptures) {
	const std::string cap = "capture _currentRender";
	const strings accumHead = {cap, "crop 512x512"};
	// An accumulating effect draws one picture between head and tail, into the 512x512 crop; the
	// tail captures that as _accum, and a further picture is then drawn to the screen.
	const strings accumTail = {"capture _accum", "uncrop"};
	struct case_t {
		// The position in the manager's list, which is also the value of the test variable that
		// forces the effect on.
		int index;
		strings first;   // the first frame it shows, fully faded in
		strings second;  // the frame after
	};
	const case_t cases[] = {
	    {0, Cat({accumHead, {"pic textures/v3qvz/bloodorb/init"}, accumTail, {"pic textures/v3qvz/bloodorb/draw"}}),
	     Cat({accumHead, {"pic textures/v3qvz/bloodorb1/capture"}, accumTail, {"pic textures/v3qvz/bloodorb/draw"}})},
	    {1, Cat({{cap}, Times(120, "tri textures/v3qvz/warp")}), Cat({{cap}, Times(120, "tri textures/v3qvz/warp")})},
	    {2, {cap, "pic textures/v3qvz/enviro_suit"}, {cap, "pic textures/v3qvz/enviro_suit"}},
	    {3,
	     {cap, "pic textures/v3qvz/doublevision", "pic textures/v3qvz/doublevision"},
	     {cap, "pic textures/v3qvz/doublevision", "pic textures/v3qvz/doublevision"}},
	    {4, Cat({accumHead, {"pic textures/v3qvz/multiplayer/init"}, accumTail, {"pic textures/v3qvz/bloodorb/draw"}}),
	     Cat({accumHead, {"pic textures/v3qvz/multiplayer/capture"}, accumTail, {"pic textures/v3qvz/bloodorb/draw"}})},
	    {5, {cap}, {cap}},  // no influence material: captured, nothing drawn
	    {6, Cat({{cap}, Times(30, "pic textures/v3qvz/bloom2/draw")}),
	     Cat({{cap}, Times(30, "pic textures/v3qvz/bloom2/draw")})},
	};
	int t = 200000;
	for (const case_t& c : cases) {
		g_testFullscreenFX.SetInteger(c.index);
		const int fade = M()->At(c.index)->GetFader().msec;
		// An effect with a duration needs one frame to start its ramp and shows nothing in it. For
		// the suit, with 500 ms, the frame at t is the bare scene and the one at t + 500 is at
		// full alpha. With a duration of 0 the first frame already draws.
		if (fade > 0) {
			EXPECT_EQ(Frame(t), strings{"scene"}) << c.index << ": the ramp starts at alpha 0";
			t += fade;
		}
		EXPECT_EQ(Frame(t), Cat({{"scene"}, c.first})) << c.index;
		// The second frame tells the accumulating effects, 0 and 4, from the rest: they go from
		// their init material to a capture material, while the others repeat the same draws.
		EXPECT_EQ(Frame(t + 16), Cat({{"scene"}, c.second})) << c.index;
		// off again: faded out over its duration
		g_testFullscreenFX.SetInteger(-1);
		// This frame starts the ramp down, so the next one has to lie at least the duration later.
		// At t + 21 + fade it is 1 ms past the end, also for effects without a fade.
		Frame(t + 20);
		EXPECT_EQ(Frame(t + 21 + fade), strings{"scene"}) << c.index;
		// Ten seconds leave the last ramp well behind and keep the clock moving forwards from case
		// to case.
		t += 10000;
	}
}

TEST_F(PlayerViewFXTest, MinusTwoTurnsEveryEffectOnInListOrderAndStereoCanTurnThemAllOff) {
	g_testFullscreenFX.SetInteger(-2);
	// One frame starts the ramps, and the frame 1000 ms later is as long after it as the longest
	// fade, so every effect is at full alpha and no blend back appears among the draws.
	Frame(300000);
	const strings all = Frame(301000);
	std::vector<std::string> drawn;
	for (const std::string& s : all) {
		// With a start position of 0, rfind can match only at the beginning, which makes this a
		// test for a prefix.
		if (s.rfind("pic ", 0) == 0 || s.rfind("tri ", 0) == 0) {
			// Neighbouring repeats count once, so the warp's 120 triangles and the bloom's 30
			// passes become one entry each. The bloodorb draw still appears twice in the expected
			// order, because other draws lie between its two uses.
			if (drawn.empty() || drawn.back() != s) {
				drawn.push_back(s);
			}
		}
	}
	const strings order = {"pic textures/v3qvz/bloodorb/init", "pic textures/v3qvz/bloodorb/draw",
	                       "tri textures/v3qvz/warp",          "pic textures/v3qvz/enviro_suit",
	                       "pic textures/v3qvz/doublevision",  "pic textures/v3qvz/multiplayer/init",
	                       "pic textures/v3qvz/bloodorb/draw", "pic textures/v3qvz/bloom2/draw"};
	EXPECT_EQ(drawn, order);
	int captures = 0;
	for (const std::string& s : all) {
		// The comparison adds 0 or 1. The influence effect counts too: without a material it draws
		// nothing but still captures.
		captures += s == "capture _currentRender";
	}
	EXPECT_EQ(captures, 7) << "one capture per visible effect";

	rs.stereoMode = 1;
	player_allowScreenFXInStereo.SetBool(false);
	EXPECT_EQ(Frame(302000), (strings{"scene", "scene"})) << "each eye's scene, nothing over it";
	player_allowScreenFXInStereo.SetBool(true);
	// A loose bound is enough here: with the effects suppressed the script had two entries, and
	// the warp alone adds 120.
	EXPECT_GT(Frame(303000).size(), 20u);
	rs.stereoMode = 0;
}

TEST_F(PlayerViewFXTest, APartlyFadedEffectHasTheSceneBlendedBackOverIt) {
	// the environment suit's visor fades in over 500 ms
	P()->inventory.powerupMask = 1 << 6;
	EXPECT_EQ(Frame(400000), strings{"scene"});
	// Half of the 500 ms have passed, so the effect is at alpha 0.5. It is drawn in full first,
	// then the captured scene goes over it with the remaining 1 - 0.5.
	Frame(400250);
	const std::vector<kuViewRecord::op_t> pics = Pics();
	ASSERT_EQ(pics.size(), 2u);
	EXPECT_EQ(pics[0].name, "textures/v3qvz/enviro_suit");
	EXPECT_EQ(pics[0].color, colorWhite);
	EXPECT_EQ(kuVec4(pics[0].s1, pics[0].t1, pics[0].s2, pics[0].t2), kuVec4(0, 1, 1, 0)) << "flipped";
	EXPECT_EQ(kuVec4(pics[0].x, pics[0].y, pics[0].w, pics[0].h), kuVec4(0, 0, 640, 480));
	EXPECT_EQ(pics[1].name, "textures/v3qvz/blendback");
	EXPECT_NEAR(pics[1].color.w, 0.5f, 1e-6f);
	EXPECT_EQ(kuVec4(pics[1].s1, pics[1].t1, pics[1].s2, pics[1].t2), kuVec4(0, 1, 1, 0));
	Frame(400500);
	EXPECT_EQ(Pics().size(), 1u) << "fully on: no blend back";
	P()->inventory.powerupMask = 0;
	// The ramp down counts from the first frame that finds the power-up gone, 400600, and not from
	// the moment the mask was cleared.
	Frame(400600);
	EXPECT_EQ(Pics().size(), 1u) << "the ramp down starts at full";
	Frame(400700);
	ASSERT_EQ(Pics().size(), 2u);
	// 100 of 500 ms down leaves the effect at alpha 0.8, so the scene returns with 0.2. The
	// midpoint above could not tell alpha from its complement; this value can.
	EXPECT_NEAR(Pics()[1].color.w, 0.2f, 1e-6f) << "fading out: 400 of 500 ms left";
}

TEST_F(PlayerViewFXTest, AbyssTimeAndMultiplayerLevelsComeFromTheTestVariablesOrThePowerUps) {
	// The casts are unchecked, so they rely on the manager pairing each name with its class.
	FullscreenFX_Abysstime* abyss = static_cast<FullscreenFX_Abysstime*>(M()->FindFX("abysstime"));
	FullscreenFX_Multiplayer* mp = static_cast<FullscreenFX_Multiplayer*>(M()->FindFX("multiplayer"));
	struct case_t {
		int mask;
		int test;
		int abyssLevel, mpLevel;
		bool abyssActive;
	};
	const int berserk = 1, invulnerable = 16, abysstime = 32;
	// A test value from 0 to 2 is the level itself and wins over the power-ups: invulnerable with
	// test 0 gives 0. With -1 the mask decides, and the two effects read it differently: berserk
	// alone is level 1 for abyss time but 0 for multiplayer.
	const case_t cases[] = {
	    {0, -1, -1, -1, false},
	    {berserk | invulnerable, -1, 2, 2, true},
	    {berserk, -1, 1, 0, true},
	    {abysstime, -1, 0, -1, true},
	    {abysstime | berserk, -1, 1, 0, true},
	    {0, 1, 1, 1, true},
	    {invulnerable, 0, 0, 0, true},
	    {0, 3, -1, -1, false},  // outside 0..2: off
	};
	for (const case_t& c : cases) {
		P()->inventory.powerupMask = c.mask;
		g_testAbysstimeFX.SetInteger(c.test);
		g_testMultiplayerFX.SetInteger(c.test);
		EXPECT_EQ(abyss->DetermineLevel(), c.abyssLevel) << c.mask << " " << c.test;
		EXPECT_EQ(mp->DetermineLevel(), c.mpLevel) << c.mask << " " << c.test;
		EXPECT_EQ(abyss->Active(), c.abyssActive) << c.mask << " " << c.test;
	}
	// not in a cinematic, whatever holds
	g_testAbysstimeFX.SetInteger(1);
	// The test variable is left at 1, a value that made the effect active in the table, so the
	// cinematic alone accounts for the result.
	gameLocal.inCinematic = true;
	EXPECT_FALSE(abyss->Active());
	gameLocal.inCinematic = false;
	// the multiplayer one rests outside a match unless tested
	P()->inventory.powerupMask = berserk;
	g_testMultiplayerFX.SetInteger(-1);
	EXPECT_FALSE(mp->Active());
	P()->inventory.powerupMask = 0;
}

TEST_F(PlayerViewFXTest, AnAccumulationRestartsFromItsInitialMaterialOnceFullyFadedOut) {
	P()->inventory.powerupMask = 1;  // berserk: abyss time level 1
	Frame(500000);
	Frame(501000);
	// Finds the material drawn into the accumulation, which is the operation right after the first
	// crop, or an empty string if the frame has no crop. Writing the bound as i + 1 < size keeps
	// the unsigned arithmetic right for an empty record and the read of the next entry inside it.
	const auto accumPic = [&]() {
		for (size_t i = 0; i + 1 < Ops().size(); i++) {
			if (Ops()[i].kind == kuViewRecord::op_t::CROP) {
				return Ops()[i + 1].name;
			}
		}
		// Both returns must have the same type for the lambda's return type to be deduced, hence a
		// std::string and not "".
		return std::string();
	};
	EXPECT_EQ(accumPic(), "textures/v3qvz/bloodorb/init");
	Frame(501016);
	// The capture material's number is the level plus one: level 1 uses bloodorb2 here, level 0
	// uses bloodorb1 and level 2 uses bloodorb3 further down.
	EXPECT_EQ(accumPic(), "textures/v3qvz/bloodorb2/capture");
	P()->inventory.powerupMask = 0;
	Frame(501100);
	EXPECT_EQ(accumPic(), "textures/v3qvz/bloodorb1/capture") << "fading out without a power-up: level 0";
	// The ramp down began at 501100 and lasts 1000 ms, so it is over by 502100.
	Frame(502200);
	EXPECT_TRUE(Pics().empty()) << "faded out";
	Frame(502250);  // off and at alpha 0: the next showing starts afresh
	P()->inventory.powerupMask = 16;
	Frame(502300);
	Frame(503300);
	EXPECT_EQ(accumPic(), "textures/v3qvz/bloodorb/init");
	Frame(503316);
	EXPECT_EQ(accumPic(), "textures/v3qvz/bloodorb3/capture");
	P()->inventory.powerupMask = 0;
}

TEST_F(PlayerViewFXTest, DoubleVisionShiftsTwoCopiesAndTurnsRedUnderAPowerUp) {
	const float amplitude = 0.001f, frequency = 0.5f;
	struct case_t {
		int left;      // ms of double vision left
		bool berserk;  // end time after now1
	};
	const case_t cases[] = {{100, false}, {2000, false}, {900, true}};
	int t = 600000;
	for (const case_t& c : cases) {
		SetClock(t);
		V().dvFinishTime = t + c.left;
		// A power-up counts while its end time is later than now; an end equal to now is already
		// over, so t stands for none and t + 1 for held.
		P()->inventory.powerupEnd[0] = c.berserk ? t + 1 : t;
		Frame(t);
		const std::vector<kuViewRecord::op_t> pics = Pics();
		ASSERT_EQ(pics.size(), 2u);
		// The swing is a thousandth per ms left, capped at 0.5: 100 ms gives 0.1, while 900 and
		// 2000 ms both give 0.5. For 100 ms the shift is 0.1 × |sin(√200 × 0.5)|, about 0.071.
		float scale = c.left * amplitude;
		scale = scale > 0.5f ? 0.5f : scale;
		const float shift = std::fabs(scale * std::sin(std::sqrt(2.0f * c.left) * frequency));
		const float g = c.berserk ? 0.0f : 1.0f;
		EXPECT_LT((pics[0].color - kuVec4(1, g, g, 1)).Length(), 1e-6f);
		EXPECT_LT((pics[1].color - kuVec4(1, g, g, 0.5f)).Length(), 1e-6f);
		// The two copies are squeezed from opposite sides: the first starts at s = shift and ends
		// at 1, the second starts at 0 and ends at 1 - shift. The second is drawn at half alpha,
		// so both stay visible.
		EXPECT_NEAR(pics[0].s1, shift, 1e-5f) << c.left;
		EXPECT_EQ(kuVec3(pics[0].t1, pics[0].s2, pics[0].t2), kuVec3(1, 1, 0));
		EXPECT_EQ(kuVec3(pics[1].s1, pics[1].t1, pics[1].t2), kuVec3(0, 1, 0));
		EXPECT_NEAR(pics[1].s2, 1.0f - shift, 1e-5f) << c.left;
		t += 10000;
	}
	P()->inventory.powerupEnd[0] = 0;
	// forced on without double vision: its own swing counts up from 0 each frame
	g_testFullscreenFX.SetInteger(3);
	for (int i = 0; i < 3; i++) {
		Frame(t + i);
		// No cap is needed in this expectation, since i × 0.001 reaches at most 0.002.
		const float s = std::fabs(i * amplitude * std::sin(std::sqrt(2.0f * i) * frequency));
		EXPECT_NEAR(Pics()[0].s1, s, 1e-6f) << i;
	}
}

TEST_F(PlayerViewFXTest, BloomPassesZoomAndDarkenAndItsIntensityStepsAThousandthAFrame) {
	P()->bloomEnabled = true;
	P()->bloomIntensity = 0.0035f;
	g_testBloomNumPasses.SetInteger(3);
	FullscreenFX_Bloom* bloom = static_cast<FullscreenFX_Bloom*>(M()->FindFX("bloom"));
	// The target 0.0035 is not a whole number of steps. The intensity stops at 0.003, because the
	// 0.0005 left is less than one step, and stays there.
	const float steps[] = {0.001f, 0.002f, 0.003f, 0.003f, 0.003f};
	int t = 700000;
	for (float expect : steps) {
		Frame(t++);
		EXPECT_NEAR(bloom->currentIntensity, expect, 1e-6f);
		const std::vector<kuViewRecord::op_t> pics = Pics();
		ASSERT_EQ(pics.size(), 3u);
		for (int k = 0; k < 3; k++) {
			// Three passes go from white to black in even steps, with factors 1, 0.5 and 0; the
			// divisor is the number of passes less one.
			const float g = 1.0f - k / 2.0f;
			EXPECT_LT((pics[k].color - kuVec4(g, g, g, 1)).Length(), 1e-6f) << k;
			// The texture rectangle grows about its centre, so a scale above 1 reaches outside
			// 0..1. For k = 1 at intensity 0.003 the scale is 1.003 and s1 is -0.0015. Pass 0 has
			// scale 1 at any intensity.
			const float scale = 1.0f + k * bloom->currentIntensity;
			EXPECT_NEAR(pics[k].s1, 0.5f - scale / 2, 1e-6f);
			EXPECT_NEAR(pics[k].t1, 0.5f + scale / 2, 1e-6f);
			EXPECT_NEAR(pics[k].s2, 0.5f + scale / 2, 1e-6f);
			EXPECT_NEAR(pics[k].t2, 0.5f - scale / 2, 1e-6f);
		}
	}
	EXPECT_NEAR(bloom->targetIntensity, 0.0035f, 1e-7f);
	g_testBloomNumPasses.SetInteger(1);
	Frame(t++);
	ASSERT_EQ(Pics().size(), 1u);
	EXPECT_EQ(kuVec4(Pics()[0].s1, Pics()[0].t1, Pics()[0].s2, Pics()[0].t2), kuVec4(0, 1, 1, 0));
	g_testBloomNumPasses.SetInteger(0);
	Frame(t++);
	EXPECT_TRUE(Pics().empty());
	P()->bloomEnabled = false;
	EXPECT_EQ(Frame(t++), strings{"scene"}) << "no fade: off at once";
	// forced without the player's bloom: the test intensity is the target
	g_testFullscreenFX.SetInteger(6);
	g_testBloomIntensity.SetFloat(-0.02f);
	Frame(t++);
	EXPECT_NEAR(bloom->targetIntensity, -0.02f, 1e-7f);
	// The current intensity is kept while the effect is off, so it starts from 0.003 and this one
	// frame takes it a step down towards the negative target.
	EXPECT_NEAR(bloom->currentIntensity, 0.002f, 1e-6f);
}

TEST_F(PlayerViewFXTest, TheWarpDrawsFortyWedgesOfThreeTrianglesAboutTheScreenCentre) {
	SetClock(800000);
	V().AddWarp(kuVec3(0, 0, 0), 0, 0, 0, 0);
	FullscreenFX_Warp* warp = static_cast<FullscreenFX_Warp*>(M()->FindFX("warp"));
	EXPECT_TRUE(warp->grabberEnabled);
	EXPECT_EQ(warp->startWarpTime, 800000);
	// Frame empties the operation record but not this list of triangles, so it has to be cleared
	// here for the count below to hold for one frame.
	rs.tris.clear();
	Frame(800000);
	ASSERT_EQ(rs.tris.size(), 120u);
	// now − start 0: s = 0.5, i = 0.5
	const float i = 0.5f;
	const kuVec2 c(320, 240);
	const kuVec2 o1(320, 440);  // angle 0: (sin 0, cos 0) × 200
	const kuVec2 o2(320 + 200 * std::sin(9 * 3.14159265f / 180), 240 + 200 * std::cos(9 * 3.14159265f / 180));
	const kuVec2 p1 = c + (o1 - c) * i;
	const kuVec2 p2 = c + (o2 - c) * i;
	// Turns a screen position into a texture coordinate with t upwards: the centre (320, 240)
	// gives (0.5, 0.5), and o1 at (320, 440) gives (0.5, 0.083).
	const auto tc = [](kuVec2 p) { return kuVec2(p.x / 640, 1 - p.y / 480); };
	const std::vector<kuVec2> first = rs.tris[0];
	// Each recorded triangle is six pairs, three positions and then their three texture
	// coordinates. With i at 0.5, the halfway texture coordinates are exactly those of p1 and p2,
	// so at this moment the picture is still undistorted.
	const std::vector<kuVec2> expect = {o1, p2, p1, tc(o1), (tc(o2) + tc(c)) * 0.5f, (tc(o1) + tc(c)) * 0.5f};
	for (int k = 0; k < 6; k++) {
		EXPECT_NEAR(first[k].x, expect[k].x, 1e-3f) << k;
		EXPECT_NEAR(first[k].y, expect[k].y, 1e-3f) << k;
	}
	EXPECT_NEAR(rs.tris[2][2].x, 320, 1e-4f) << "the inner triangle ends at the centre";
	EXPECT_NEAR(rs.tris[2][5].y, 0.5f, 1e-6f);
	V().FreeWarp(0);
	EXPECT_FALSE(warp->grabberEnabled);
	// The warp has no fade, so the first frame after its last grab is released already shows the
	// bare scene.
	EXPECT_EQ(Frame(800100), strings{"scene"});
}

TEST_F(PlayerViewFXTest, InfluenceVisionFadesWithTheDistanceToItsEntity) {
	P()->influenceMaterial = declManager->FindMaterial("textures/decals/testinfluence");
	kuEntity* near = gameLocal.world;
	P()->influenceEntity = near;
	P()->influenceRadius = 400.0f;
	const float d = (near->GetPhysics()->GetOrigin() - P()->GetPhysics()->GetOrigin()).Length();
	Frame(900000);
	// The second frame is a full ramp after the first. That leaves a single picture, with no blend
	// back, and its alpha comes from the distance alone.
	Frame(901000);
	ASSERT_EQ(Pics().size(), 1u);
	EXPECT_EQ(Pics()[0].name, "textures/decals/testinfluence");
	// Alpha falls in a straight line from 1 at the entity to 0 at the radius: a distance of 100
	// with radius 400 gives 0.75.
	EXPECT_NEAR(Pics()[0].color.w, d < 400.0f ? 1.0f - d / 400.0f : 1.0f, 1e-5f);
	// Unlike the effects that draw the captured scene, this one uses its material the right way
	// up, with t from 0 to 1.
	EXPECT_EQ(kuVec4(Pics()[0].s1, Pics()[0].t1, Pics()[0].s2, Pics()[0].t2), kuVec4(0, 0, 1, 1));
	P()->influenceRadius = 0.0f;
	Frame(901016);
	EXPECT_EQ(Pics()[0].color.w, 1.0f) << "no radius: full";
	P()->influenceEntity = nullptr;
	P()->influenceMaterial = nullptr;
}

}  // namespace
