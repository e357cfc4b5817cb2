// Blend slots over the generated body: weight fades, end times, animation times, frame numbers, the done and
// pose-change tests, cycle counts, random starts, frame commands by time, the pose blend and the save record.

#include <climits>
#include <cmath>
#include <cstring>
#include <limits>

#include "game/anim/tests/ModelDefFixture.h"
#include "tests/support/AllocationCounter.h"

namespace {

const testing::Environment* const environment = testing::AddGlobalTestEnvironment(new AnimEnvironment);

class AnimBlendTest : public ModelDefTest {
protected:
	void SetUp() override {
		ModelDefTest::SetUp();
		body = Def("anim_body");
		ASSERT_NE(body, nullptr);
		ASSERT_EQ(body->GetState(), DS_PARSED);
	}
	const kuDeclModelDef* body = nullptr;
	// animation numbers of anim_body
	static constexpr int IDLE = 1, WALK1 = 2, WALK2 = 3, ATTACK = 5;
};

TEST_F(AnimBlendTest, FadesEndTimesAndAnimationTimes) {
	kuAnimBlend slot;
	EXPECT_EQ(slot.AnimNum(), 0);
	EXPECT_STREQ(slot.AnimName(), "");
	EXPECT_EQ(slot.GetCycleCount(), 1);

	slot.PlayAnim(body, ATTACK, 1000, 0);
	EXPECT_EQ(slot.GetWeight(1000), 1.0f);
	EXPECT_EQ(slot.Length(), 459);
	EXPECT_EQ(slot.GetEndTime(), 1459);
	EXPECT_EQ(slot.PlayLength(), 459);
	EXPECT_STREQ(slot.AnimFullName(), "attack");
	slot.PlayAnim(body, ATTACK, 1000, 200);
	EXPECT_FLOAT_EQ(slot.GetWeight(1000), 1.0f / 200.0f);
	EXPECT_FLOAT_EQ(slot.GetWeight(1100), 101.0f / 200.0f);
	EXPECT_EQ(slot.GetWeight(1199), 1.0f);
	EXPECT_EQ(slot.GetWeight(900), 0.0f);

	struct Case {
		int time, animTime, frame;
		bool done;
	} play[] = {{1000, 0, 1, false},    {1041, 41, 1, false},  {1042, 42, 2, false},
	            {1458, 458, 11, false}, {1459, 459, 12, true}, {5000, 4000, 12, true}};
	for (const Case& c : play) {
		EXPECT_EQ(slot.AnimTime(c.time), c.animTime) << c.time;
		EXPECT_EQ(slot.GetFrameNumber(c.time), c.frame) << c.time;
		EXPECT_EQ(slot.IsDone(c.time), c.done) << c.time;
	}

	// cycle counts: 0 plays once, 3 plays three lengths, a 16-bit value that turns negative loops for ever
	slot.SetCycleCount(0);
	EXPECT_EQ(slot.GetCycleCount(), 1);
	EXPECT_EQ(slot.GetEndTime(), 1459);
	slot.SetCycleCount(3);
	EXPECT_EQ(slot.GetEndTime(), 1000 + 3 * 459);
	EXPECT_EQ(slot.GetFrameNumber(1000 + 459 + 42), 2);  // the second cycle
	slot.SetCycleCount(0x18000);
	EXPECT_EQ(slot.GetCycleCount(), -1);
	EXPECT_EQ(slot.GetEndTime(), -1);
	EXPECT_EQ(slot.PlayLength(), -1);
	slot.SetCycleCount(0x10002);
	EXPECT_EQ(slot.GetCycleCount(), 2);

	// a rate change keeps the animation time; the end is where the animation time reaches the cycles' length
	slot.SetCycleCount(2);
	slot.SetPlaybackRate(1100, 2.0f);
	EXPECT_EQ(slot.AnimTime(1100), 100);
	EXPECT_EQ(slot.AnimTime(1200), 300);
	EXPECT_EQ(slot.GetEndTime(), 1100 + (2 * 459 - 100) / 2);
	EXPECT_EQ(slot.AnimTime(slot.GetEndTime()), 2 * 459);
	EXPECT_EQ(slot.PlayLength(), slot.GetEndTime() - 1000 - 100);  // the offset is now -100
	EXPECT_FALSE(slot.IsDone(slot.GetEndTime() - 1));
	EXPECT_TRUE(slot.IsDone(slot.GetEndTime()));
	slot.SetPlaybackRate(1300, 0.5f);
	EXPECT_EQ(slot.AnimTime(1300), 500);
	EXPECT_EQ(slot.AnimTime(1400), 550);
	EXPECT_EQ(slot.AnimTime(slot.GetEndTime()), 2 * 459);
	slot.SetPlaybackRate(1400, 0.0f);
	EXPECT_EQ(slot.GetEndTime(), -1);
	EXPECT_EQ(slot.AnimTime(9000), 550);

	// a rate that is no number, or scales past the int range, holds the times at the range instead of wrapping
	for (float bad : {NAN, 1e30f, -1e30f}) {
		slot.PlayAnim(body, ATTACK, 1000, 0);
		slot.SetPlaybackRate(1000, bad);
		const int at = slot.AnimTime(2000);
		if (std::isnan(bad)) {
			EXPECT_EQ(at, 0);
		} else {
			EXPECT_EQ(at, bad > 0 ? INT_MAX : INT_MIN) << bad;
		}
		EXPECT_EQ(slot.GetEndTime(), 1000) << bad;
	}

	// a fade that starts at the bottom of the int range is measured wide from any time
	slot.PlayAnim(body, ATTACK, INT_MIN + 1, 100);
	EXPECT_EQ(slot.GetWeight(INT_MAX), 1.0f);
	EXPECT_EQ(slot.GetWeight(INT_MIN), 0.0f);

	// the start time moves the end with it
	slot.PlayAnim(body, IDLE, 0, 0);
	slot.SetStartTime(500);
	EXPECT_EQ(slot.GetEndTime(), 500 + 167);

	// fading out ends the slot at the fade's end; a cleared slot at once is empty but keeps its definition
	slot.CycleAnim(body, WALK2, 2000, 0);
	EXPECT_EQ(slot.GetEndTime(), -1);
	EXPECT_FALSE(slot.IsDone(100000));
	EXPECT_EQ(slot.AnimTime(2000 + 375 + 10), 10);
	EXPECT_EQ(slot.AnimTime(2000 - 10), 365);
	slot.Clear(3000, 100);
	EXPECT_EQ(slot.GetEndTime(), 3100);
	EXPECT_FALSE(slot.IsDone(3098));
	EXPECT_TRUE(slot.IsDone(3099));
	EXPECT_FLOAT_EQ(slot.GetWeight(3049), 0.5f);
	slot.Clear(3000, 0);
	EXPECT_EQ(slot.AnimNum(), 0);
	EXPECT_EQ(slot.GetEndTime(), 0);

	// a number that names nothing leaves the slot empty
	for (int num : {0, -1, 6, 99}) {
		slot.PlayAnim(body, num, 100, 0);
		EXPECT_EQ(slot.AnimNum(), 0) << num;
		EXPECT_EQ(slot.Length(), 0);
		EXPECT_EQ(slot.AnimTime(500), 0);
	}
	slot.PlayAnim(nullptr, 1, 100, 0);
	EXPECT_EQ(slot.AnimNum(), 0);
}

TEST_F(AnimBlendTest, FrozenFramesRandomStartsAndPoseChanges) {
	kuAnimBlend slot;
	struct Case {
		int frame, shown, animTime;
	} frames[] = {{0, 1, 0}, {1, 1, 0}, {3, 3, 83}, {12, 12, 458}, {40, 12, 458}};
	for (const Case& c : frames) {
		slot.SetFrame(body, ATTACK, c.frame, 500, 0);
		EXPECT_EQ(slot.GetFrameNumber(9999), c.shown) << c.frame;
		EXPECT_EQ(slot.AnimTime(9999), c.animTime) << c.frame;
		EXPECT_EQ(slot.GetEndTime(), -1);
		EXPECT_FALSE(slot.IsDone(100000));
		EXPECT_TRUE(slot.FrameHasChanged(500));
		EXPECT_FALSE(slot.FrameHasChanged(501));
	}

	// walk1 starts its loop anywhere: the game's generator draws the point
	for (int seed : {0, 1, 4242, -7}) {
		gameLocal.random.SetSeed(seed);
		const unsigned int next = static_cast<unsigned int>(seed) * 69069u + 1u;
		const float r = static_cast<float>(next & 0x7fff) / 32768.0f;
		slot.CycleAnim(body, WALK1, 10000, 0);
		EXPECT_EQ(slot.GetStartTime(), 10000 - static_cast<int>(r * 375.0f)) << seed;
		EXPECT_LE(slot.GetStartTime(), 10000);
		EXPECT_GT(slot.GetStartTime(), 10000 - 375);
	}
	gameLocal.random.SetSeed(5);
	slot.CycleAnim(body, WALK2, 10000, 0);  // no flag: no draw
	EXPECT_EQ(slot.GetStartTime(), 10000);
	EXPECT_EQ(gameLocal.random.GetSeed(), 5);

	// the pose changes while the weight fades and while a many-frame animation plays, not after its end
	slot.PlayAnim(body, ATTACK, 1000, 100);
	EXPECT_TRUE(slot.FrameHasChanged(1050));
	slot.SetWeight(1.0f, 1000, 0);
	EXPECT_TRUE(slot.FrameHasChanged(1200));
	EXPECT_FALSE(slot.FrameHasChanged(1460));
	kuAnimBlend empty;
	EXPECT_FALSE(empty.FrameHasChanged(0));

	// synced weights exist for the animation's files only
	slot.PlayAnim(body, WALK1, 0, 0);
	EXPECT_EQ(slot.NumSyncedAnims(), 3);
	EXPECT_TRUE(slot.SetSyncedAnimWeight(2, 0.5f));
	EXPECT_FALSE(slot.SetSyncedAnimWeight(3, 0.5f));
	EXPECT_FALSE(slot.SetSyncedAnimWeight(-1, 0.5f));
	slot.PlayAnim(body, WALK2, 0, 0);
	EXPECT_FALSE(slot.SetSyncedAnimWeight(1, 0.5f));
}

// The slot turns a span of game time into the frames its commands belong to.
TEST_F(AnimBlendTest, FrameCommandsFollowTheSlotsClock) {
	kuDict args;
	args.Set("name", "walker");
	kuAnimRecorder* ent = static_cast<kuAnimRecorder*>(gameLocal.SpawnEntityType(kuAnimRecorder::Type, &args));
	ASSERT_NE(ent, nullptr);
	kuAnimBlend slot;
	slot.CycleAnim(body, WALK2, 1000, 0);
	EXPECT_TRUE(ent->calls.empty());
	// walk2 has no commands; walk1 steps on frame 1 and both feet on frame 6 (at 208 ms)
	slot.CallFrameCommands(ent, 0, 5000);
	EXPECT_TRUE(ent->calls.empty());

	gameLocal.random.SetSeed(0);
	slot.CycleAnim(body, WALK1, 1000, 0);
	slot.SetStartTime(1000);
	struct Span {
		int from, to;
		std::vector<std::string> calls;
	} spans[] = {
	    {999, 1000, {}},                          // not after the start
	    {1000, 1016, {"footstep"}},               // the start runs frame 1
	    {1016, 1200, {}},                         // frames 1 to 4
	    {1200, 1210, {"leftFoot", "rightFoot"}},  // frame 6 at 208 ms
	    {1210, 1400, {"footstep"}},               // wraps after 375 ms into the second cycle
	    {1400, 1600, {"leftFoot", "rightFoot"}},
	};
	for (const Span& s : spans) {
		ent->calls.clear();
		slot.CallFrameCommands(ent, s.from, s.to);
		EXPECT_EQ(ent->calls, s.calls) << s.from << " to " << s.to;
	}
	// no commands from a frozen slot or one that does not allow them
	ent->calls.clear();
	slot.AllowFrameCommands(false);
	slot.CallFrameCommands(ent, 1000, 1300);
	slot.AllowFrameCommands(true);
	slot.SetFrame(body, WALK1, 6, 1000, 0);
	slot.CallFrameCommands(ent, 1000, 1300);
	EXPECT_TRUE(ent->calls.empty());

	// played once, the last frame's commands run when the time reaches the end
	const kuAnim* attack = body->GetAnim(ATTACK);
	ASSERT_EQ(attack->FindFrameForFrameCommand(FC_STOP_EMITTER, nullptr), 11);
	slot.PlayAnim(body, ATTACK, 2000, 0);
	slot.CallFrameCommands(ent, 2440, 2459);
	EXPECT_EQ(ent->calls, (std::vector<std::string>{"stopEmitter smoke"}));
}

TEST_F(AnimBlendTest, BlendingSamplesTheChannelsJointsAndAllocatesNothing) {
	const int numJoints = body->NumJoints();
	ASSERT_EQ(numJoints, 5);
	const kuMD5Anim* walk = body->GetAnim(WALK2)->MD5Anim(0);
	const int all[] = {0, 1, 2, 3, 4};
	std::vector<kuJointQuat> expected(numJoints);
	frameBlend_t blend;
	walk->ConvertTimeToFrame(100, -1, blend);
	walk->GetInterpolatedFrame(blend, expected.data(), all, numJoints);

	kuAnimBlend slot;
	slot.CycleAnim(body, WALK2, 0, 0);
	std::vector<kuJointQuat> pose(numJoints);
	float weight = 0.0f;
	ASSERT_TRUE(slot.BlendAnim(100, ANIMCHANNEL_ALL, numJoints, pose.data(), weight, false, false, false));
	EXPECT_EQ(weight, 1.0f);
	for (int j = 0; j < numJoints; j++) {
		EXPECT_TRUE(pose[j].q.Compare(expected[j].q, 1e-6f)) << j;
		EXPECT_TRUE(pose[j].t.Compare(expected[j].t, 1e-5f)) << j;
	}

	// a channel writes only its joints; the others keep what the pose held
	std::vector<kuJointQuat> marked(numJoints);
	for (kuJointQuat& j : marked) {
		j.q = kuQuat(0, 0, 0, 1);
		j.t = kuVec3(99, 99, 99);
	}
	weight = 0.0f;
	ASSERT_TRUE(slot.BlendAnim(100, ANIMCHANNEL_HEAD, numJoints, marked.data(), weight, false, false, false));
	for (int j = 0; j < numJoints; j++) {
		const bool onHead = j == 2 || j == 3;
		EXPECT_EQ(marked[j].t.Compare(expected[j].t, 1e-5f), onHead) << j;
	}

	// a second slot at half weight blends halfway toward its own pose; removing the origin zeroes the root
	kuAnimBlend second;
	second.CycleAnim(body, IDLE, 0, 0);
	second.SetWeight(0.5f, 0, 0);
	std::vector<kuJointQuat> idle(numJoints);
	kuAnimBlend idleAlone;
	idleAlone.CycleAnim(body, IDLE, 0, 0);
	float w = 0.0f;
	idleAlone.BlendAnim(100, ANIMCHANNEL_ALL, numJoints, idle.data(), w, false, false, false);
	weight = 0.0f;
	slot.BlendAnim(100, ANIMCHANNEL_ALL, numJoints, pose.data(), weight, true, false, false);
	EXPECT_TRUE(pose[0].t.Compare(kuVec3(0, 0, 0)));
	ASSERT_TRUE(second.BlendAnim(100, ANIMCHANNEL_ALL, numJoints, pose.data(), weight, true, false, false));
	EXPECT_FLOAT_EQ(weight, 1.5f);
	for (int j = 1; j < numJoints; j++) {
		const kuVec3 mid = expected[j].t + (idle[j].t - expected[j].t) * (0.5f / 1.5f);
		EXPECT_TRUE(pose[j].t.Compare(mid, 1e-4f)) << j;
	}

	// synced weights all 0: nothing blended, the pose untouched
	kuAnimBlend synced;
	synced.PlayAnim(body, WALK1, 0, 0);
	synced.SetSyncedAnimWeight(0, 0.0f);
	std::vector<kuJointQuat> untouched = marked;
	weight = 0.5f;
	EXPECT_FALSE(synced.BlendAnim(100, ANIMCHANNEL_HEAD, numJoints, untouched.data(), weight, false, false, false));
	EXPECT_EQ(memcmp(untouched.data(), marked.data(), numJoints * sizeof(kuJointQuat)), 0);
	EXPECT_EQ(weight, 0.5f);

	// the origin, its movement and the bounds follow the slot's animation time
	kuVec3 origin;
	float originWeight = 0.0f;
	slot.BlendOrigin(100, origin, originWeight, false);
	kuVec3 walkOrigin;
	walk->GetOrigin(walkOrigin, 100, -1);
	EXPECT_TRUE(origin.Compare(walkOrigin, 1e-5f));
	kuVec3 delta(0, 0, 0);
	float deltaWeight = 0.0f;
	slot.BlendDelta(100, 200, delta, deltaWeight);
	kuVec3 at200;
	walk->GetOrigin(at200, 200, -1);
	EXPECT_TRUE(delta.Compare(at200 - walkOrigin, 1e-5f));
	kuBounds bounds;
	bounds.Clear();
	EXPECT_TRUE(slot.AddBounds(100, bounds, false));
	EXPECT_FALSE(bounds.IsCleared());

	if (!kuAllocationCounter::Available()) {
		GTEST_SKIP() << "allocations are counted under AddressSanitizer only";
	}
	kuAllocationCounter::Start();
	weight = 0.0f;
	slot.BlendAnim(150, ANIMCHANNEL_ALL, numJoints, pose.data(), weight, true, false, false);
	second.BlendAnim(150, ANIMCHANNEL_ALL, numJoints, pose.data(), weight, true, false, false);
	synced.SetSyncedAnimWeight(1, 1.0f);
	synced.SetSyncedAnimWeight(2, 0.5f);
	synced.BlendAnim(150, ANIMCHANNEL_TORSO, numJoints, pose.data(), weight, true, false, false);
	EXPECT_EQ(kuAllocationCounter::Stop(), 0);
}

// Scripts of slot operations, run on a slot and on the Python model of the slot's clock, queried over a table of
// times: weights, end times (after rate changes too), animation times, frames, done, changed and play lengths.
TEST_F(AnimBlendTest, TheClockMatchesThePythonModel) {
	struct Script {
		int anim;
		std::vector<std::string> steps;
	};
	const std::vector<Script> scripts = {
	    {ATTACK, {"play 1000 200", "rate 1100 2", "cycles 2", "rate 1300 0.5", "weight 0.25 1350 40"}},
	    {ATTACK, {"play 0 0", "cycles 3", "start 250", "rate 400 1.5", "rate 600 1", "clear 900 120"}},
	    {ATTACK, {"cycle 100 50", "rate 300 0.75", "cycles 65537", "clear 2000 0"}},
	    {ATTACK, {"frame 0 500 0", "frame 7 600 30", "frame 99 700 0", "weight 0 800 100"}},
	    {WALK1, {"seed 12345", "cycle 5000 0", "rate 5100 3", "cycle 6000 10", "rate 6050 0"}},
	    {WALK1, {"seed -7", "cycle 0 0", "cycles 2", "start -100", "rate 50 0.5"}},
	    {IDLE, {"play 10 5", "cycles 0", "cycles -4", "cycles 4", "rate 20 2.5"}},
	};
	const std::vector<int> times = {-500, 0,    1,    99,   100,  101,  250,  374,  375,  459,  500,
	                                777,  1000, 1199, 1250, 1349, 1400, 2000, 5000, 5100, 6100, 100000};
	for (const Script& script : scripts) {
		const kuAnim* anim = body->GetAnim(script.anim);
		std::string input = "anim " + std::to_string(anim->Length()) + " " + std::to_string(anim->NumFrames()) +
		                    (anim->GetAnimFlags().random_cycle_start ? " 1\n" : " 0\n");
		std::vector<std::string> ours;
		kuAnimBlend slot;
		for (const std::string& step : script.steps) {
			input += step + "\n";
			std::istringstream words(step);
			std::string op;
			words >> op;
			int a = 0, b = 0, c = 0;
			float f = 0.0f;
			if (op == "seed") {
				words >> a;
				gameLocal.random.SetSeed(a);
			} else if (op == "play") {
				words >> a >> b;
				slot.PlayAnim(body, script.anim, a, b);
			} else if (op == "cycle") {
				words >> a >> b;
				slot.CycleAnim(body, script.anim, a, b);
			} else if (op == "frame") {
				words >> a >> b >> c;
				slot.SetFrame(body, script.anim, a, b, c);
			} else if (op == "rate") {
				words >> a >> f;
				slot.SetPlaybackRate(a, f);
			} else if (op == "cycles") {
				words >> a;
				slot.SetCycleCount(a);
			} else if (op == "start") {
				words >> a;
				slot.SetStartTime(a);
			} else if (op == "weight") {
				words >> f >> a >> b;
				slot.SetWeight(f, a, b);
			} else if (op == "clear") {
				words >> a >> b;
				slot.Clear(a, b);
			}
			for (int time : times) {
				input += "query " + std::to_string(time) + "\n";
				char line[160];
				snprintf(line, sizeof(line), "%.6f %d %d %d %d %d %d", slot.GetWeight(time), slot.GetEndTime(),
				         slot.AnimTime(time), slot.GetFrameNumber(time), slot.IsDone(time) ? 1 : 0,
				         slot.FrameHasChanged(time) ? 1 : 0, slot.PlayLength());
				ours.push_back(step + " at " + std::to_string(time) + ": " + line);
			}
		}
		const std::string path = testing::TempDir() + "blend_script_" + std::to_string(getpid());
		{
			FILE* f = fopen(path.c_str(), "w");
			ASSERT_NE(f, nullptr);
			fputs(input.c_str(), f);
			fclose(f);
		}
		std::istringstream model(Shell("/usr/bin/python3 tools/anim_blend_model.py < '" + path + "'"));
		remove(path.c_str());
		for (const std::string& row : ours) {
			std::string theirs;
			ASSERT_TRUE(std::getline(model, theirs)) << row;
			const std::string mine = row.substr(row.find(": ") + 2);
			std::istringstream a(mine), b(theirs);
			double wa = 0, wb = 0;
			a >> wa;
			b >> wb;
			EXPECT_NEAR(wa, wb, 1e-5) << row << " | model: " << theirs;
			std::string ra, rb;
			std::getline(a, ra);
			std::getline(b, rb);
			EXPECT_EQ(ra, rb) << row << " | model: " << theirs;
		}
	}
}

// A reload that gives a playing file another skeleton: the slot samples nothing rather than reading past it.
TEST_F(AnimBlendTest, AFileReloadedWithAnotherSkeletonIsNotSampled) {
	const std::string five = Shell(
	    "/usr/bin/python3 -c \"import sys; sys.path.insert(0, 'tools'); import make_anim_data as m; "
	    "print(m.skeleton_anim([1, 8, 8, 8, 8], 6, 24), end='')\"");
	kuProbe::WriteFile("models/anim/reskel.md5anim", five);
	kuDecl* decl = declManager->CreateNewDecl(DECL_MODELDEF, "anim_reskel", "def/anim_extra.def");
	decl->SetText("model anim_reskel {\n\tmesh models/anim/body.md5mesh\n\tanim idle models/anim/reskel.md5anim\n}\n");
	decl->Invalidate();
	const kuDeclModelDef* def = Def("anim_reskel");
	ASSERT_EQ(def->GetState(), DS_PARSED);
	kuAnimBlend slot;
	slot.CycleAnim(def, 1, 0, 0);
	std::vector<kuJointQuat> pose(5);
	float weight = 0.0f;
	EXPECT_TRUE(slot.BlendAnim(50, ANIMCHANNEL_ALL, 5, pose.data(), weight, false, false, false));

	std::string nine =
	    "MD5Version 10\ncommandline \"\"\nnumFrames 2\nnumJoints 9\nframeRate 24\n"
	    "numAnimatedComponents 0\nhierarchy {\n";
	for (int j = 0; j < 9; j++) {
		nine += "\t\"j" + std::to_string(j) + "\" " + std::to_string(j - 1) + " 0 0\n";
	}
	nine += "}\nbounds {\n\t( 0 0 0 ) ( 1 1 1 )\n\t( 0 0 0 ) ( 1 1 1 )\n}\nbaseframe {\n";
	for (int j = 0; j < 9; j++) {
		nine += "\t( 0 0 1 ) ( 0 0 0 )\n";
	}
	nine += "}\nframe 0 {\n}\nframe 1 {\n}\n";
	kuProbe::WriteFile("models/anim/reskel.md5anim", nine);
	cvarSystem->SetCVarInteger("binaryLoadAnim", 0);
	animationLib.ReloadAnims();
	cvarSystem->SetCVarInteger("binaryLoadAnim", 1);
	ASSERT_EQ(def->GetAnim(1)->MD5Anim(0)->NumJoints(), 9);
	weight = 0.0f;
	EXPECT_FALSE(slot.BlendAnim(60, ANIMCHANNEL_ALL, 5, pose.data(), weight, false, false, false));
	EXPECT_EQ(weight, 0.0f);
}

// The record's fields in order, big-endian; a restored number past the definition's count warns and empties.
TEST_F(AnimBlendTest, TheSaveRecordRoundTripsAndARestoredNumberIsChecked) {
	kuAnimBlend slot;
	slot.PlayAnim(body, WALK1, 1000, 50);
	slot.SetSyncedAnimWeight(1, 0.25f);
	slot.SetCycleCount(4);
	slot.AllowMovement(false);
	SaveFiles files;
	files.Write([&](kuSaveGame& save) { slot.Save(&save); });
	const std::vector<uint8_t> bytes(
	    static_cast<const uint8_t*>(static_cast<const void*>(files.state.GetDataPtr())),
	    static_cast<const uint8_t*>(static_cast<const void*>(files.state.GetDataPtr())) + files.state.Length());
	ASSERT_GE(bytes.size(), 52u);
	// start 1000, end 1000 + 4 x 375, offset 0, rate 1.0f
	EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 16),
	          (std::vector<uint8_t>{0, 0, 0x03, 0xe8, 0, 0, 0x09, 0xc4, 0, 0, 0, 0, 0x3f, 0x80, 0, 0}));
	// cycle 4, frame 0, number 2, movement off, commands on
	EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 44, bytes.begin() + 52),
	          (std::vector<uint8_t>{0, 4, 0, 0, 0, 2, 0, 1}));

	kuRestoreGame restore = files.Reader();
	kuAnimBlend back;
	back.Restore(&restore, body);
	EXPECT_EQ(back.AnimNum(), WALK1);
	EXPECT_EQ(back.GetEndTime(), slot.GetEndTime());
	EXPECT_EQ(back.GetCycleCount(), 4);
	EXPECT_FLOAT_EQ(back.GetWeight(1025), slot.GetWeight(1025));
	EXPECT_EQ(back.AnimTime(1234), slot.AnimTime(1234));

	for (const auto& [number, kept] : std::vector<std::pair<int, int>>{{6, 6}, {7, 0}, {-1, 0}}) {
		std::vector<uint8_t> changed = bytes;
		changed[48] = static_cast<uint8_t>((number >> 8) & 0xff);
		changed[49] = static_cast<uint8_t>(number & 0xff);
		files.SetState(changed);
		testCommon.Clear();
		kuRestoreGame again = files.Reader();
		kuAnimBlend read;
		read.Restore(&again, body);
		EXPECT_EQ(read.AnimNum(), kept) << number;
		EXPECT_EQ(read.Anim(), nullptr);
		EXPECT_EQ(testCommon.warnings.size(), kept == 0 ? 1u : 0u) << number;
		if (kept == 0) {
			EXPECT_EQ(testCommon.warnings[0],
			          "Anim number " + std::to_string(number) +
			              " out of range for model 'models/anim/body.md5mesh' during save game");
		}
	}
}

// A damaged record may hold times anywhere in the int range: spans between them are taken wide, so a looping
// animation time is the true span's remainder, a playing one is held at the int range's ends, and a fade past its
// end gives its end weight.
TEST_F(AnimBlendTest, RestoredTimesAnywhereInTheIntRangeStayInIt) {
	kuAnimBlend slot;
	slot.PlayAnim(body, WALK1, 1000, 50);
	SaveFiles files;
	files.Write([&](kuSaveGame& save) { slot.Save(&save); });
	const uint8_t* data = static_cast<const uint8_t*>(static_cast<const void*>(files.state.GetDataPtr()));
	const std::vector<uint8_t> bytes(data, data + files.state.Length());
	const auto put = [](std::vector<uint8_t>& record, size_t at, uint32_t value) {
		for (int i = 0; i < 4; i++) {
			record[at + i] = static_cast<uint8_t>(value >> (24 - 8 * i));
		}
	};
	const auto bits = [](float f) {
		uint32_t u = 0;
		memcpy(&u, &f, sizeof(u));
		return u;
	};
	const int64_t span = 120 - static_cast<int64_t>(INT_MIN + 63);
	const struct {
		const char* what;
		int start, end, offset;
		float rate;
		int16_t cycle;
		int64_t animTime;  // at time 120
		int playLength;
	} cases[] = {
	    {"a start at the bottom, looping", INT_MIN + 63, -1, 0, 1.0f, -1, span % 375, -1},
	    {"a start at the bottom, playing", INT_MIN + 63, INT_MAX, 0, 1.0f, 4, INT_MAX, INT_MAX},
	    {"a start and offset at the top", INT_MAX, INT_MAX, INT_MIN, 1.0f, 4, INT_MIN, INT_MIN},
	    {"a huge rate", 0, INT_MAX, 0, 1e30f, 4, INT_MAX, INT_MAX},
	    {"a huge negative rate", 0, INT_MAX, 0, -1e30f, 4, INT_MIN, INT_MAX},
	    {"a rate that is no number", 0, INT_MAX, 7, std::numeric_limits<float>::quiet_NaN(), 4, 7, INT_MAX},
	};
	for (const auto& c : cases) {
		std::vector<uint8_t> record = bytes;
		put(record, 0, static_cast<uint32_t>(c.start));
		put(record, 4, static_cast<uint32_t>(c.end));
		put(record, 8, static_cast<uint32_t>(c.offset));
		put(record, 12, bits(c.rate));
		record[44] = static_cast<uint8_t>(static_cast<uint16_t>(c.cycle) >> 8);
		record[45] = static_cast<uint8_t>(c.cycle);
		files.SetState(record);
		kuRestoreGame restore = files.Reader();
		kuAnimBlend back;
		back.Restore(&restore, body);
		ASSERT_EQ(back.AnimNum(), WALK1) << c.what;
		EXPECT_EQ(back.AnimTime(120), c.animTime) << c.what;
		EXPECT_EQ(back.PlayLength(), c.playLength) << c.what;
		const int frame = back.GetFrameNumber(120);
		EXPECT_TRUE(frame >= 1 && frame <= back.NumFrames()) << c.what << ": " << frame;
	}

	// fades begun at either end of the range
	for (const auto& [blendStart, weight] : std::vector<std::pair<int, float>>{{INT_MIN, 1.0f}, {INT_MAX, 0.0f}}) {
		std::vector<uint8_t> record = bytes;
		put(record, 16, static_cast<uint32_t>(blendStart));
		files.SetState(record);
		kuRestoreGame restore = files.Reader();
		kuAnimBlend back;
		back.Restore(&restore, body);
		EXPECT_FLOAT_EQ(back.GetWeight(120), weight) << blendStart;
		EXPECT_EQ(back.FrameHasChanged(120), true) << blendStart;
		EXPECT_EQ(back.IsDone(120), false) << blendStart;
	}
}

}  // namespace
