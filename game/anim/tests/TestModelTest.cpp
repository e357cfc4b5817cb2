// The test-model console commands over the generated body: their texts, the
// model spawned in front of the player, animations chosen, stepped and
// blended, the modes applied at think, the turntable, skins and shader
// parameters, a head with copied joints, completions, the cheat check in
// multiplayer and a save that comes back without the model.

#include "game/anim/Anim_Testmodel.h"
#include "game/anim/tests/ModelDefFixture.h"
#include "game/tests/support/GameSaves.h"

namespace {

// Registered during static initialisation, so the environment is in place before the test runner
// starts. googletest takes ownership of it and deletes it, so nothing here may.
const testing::Environment* const environment = testing::AddGlobalTestEnvironment(new AnimEnvironment);

// The multiplayer test runs each of these and builds the expected refusal from the same entry, so
// a command left out of the table is not checked there.
const char* const testModelCommands[] = {
    "testModel", "testSkin", "testShaderParm", "keepTestModel", "testAnim", "testBlend", "testParticleStopTime",
    "nextAnim",  "prevAnim", "nextFrame",      "prevFrame"};

// Filled by Offer, a plain function that can capture nothing, so the strings gather here. They
// stay from one completion to the next, so a test clears the vector before it asks again.
std::vector<std::string> offered;
void Offer(const char* s) {
	offered.push_back(s);
}

// Stands in for the common interface while the multiplayer test runs. It collects its own prints,
// apart from those of testCommon.
class MultiplayerCommon : public kuTestCommon {
public:
	bool IsMultiplayer() override { return true; }
	bool IsServer() override { return true; }
};

// Adds two entity definitions and a fixed player position to the model fixture. Commands take
// effect at once through Run, while whatever a model does in its think needs a Tick.
class TestModelTest : public ModelDefTest {
protected:
	void SetUp() override {
		ModelDefTest::SetUp();
		// Declarations outlive a single test, so they are created only by the first SetUp that
		// finds them missing. The false asks for null on an unknown name, which the check relies
		// on.
		if (declManager->FindType(DECL_ENTITYDEF, "testmodel_headed", false) == nullptr) {
			kuDecl* def = declManager->CreateNewDecl(DECL_ENTITYDEF, "testmodel_headed", "def/testmodel.def");
			// Two of the joints to copy exist in anim_body and "nosuch" does not, which gives the
			// head test one warning and two copied joints. The size becomes bounds of 8 units to
			// each side and 64 up.
			def->SetText(
			    "entityDef testmodel_headed {\n"
			    "\"model\" \"anim_body\" \"def_head\" \"anim_body\" \"head_joint\" \"head\"\n"
			    "\"copy_joint hips\" \"1\" \"copy_joint_world spine\" \"1\" \"copy_joint nosuch\" \"1\"\n"
			    "\"snd_footstep\" \"anim_step\" \"size\" \"16 16 64\"\n}\n");
			def->Invalidate();
			// Asks for a head on the joint "neck", which anim_body does not have, so the spawn has
			// to go on without one.
			kuDecl* lost = declManager->CreateNewDecl(DECL_ENTITYDEF, "testmodel_lost_head", "def/testmodel.def");
			lost->SetText(
			    "entityDef testmodel_lost_head {\n"
			    "\"model\" \"anim_body\" \"def_head\" \"anim_body\" \"head_joint\" \"neck\"\n}\n");
			lost->Invalidate();
		}
		// Console variables are global and keep their values between tests, so they are set to 0
		// both here and in TearDown.
		for (const char* cvar :
		     {"g_testModelAnimate", "g_testModelBlend", "g_testModelRotate", "g_showTestModelFrame"}) {
			cvarSystem->SetCVarString(cvar, "0");
		}
		// the first use of the animations writes their binary forms, with their own lines
		Run("testModel anim_body");
		// Takes the warm-up model away again, so that each test starts with gameLocal.testModel
		// null.
		Run("testModel");
		Tick();
		// The expected spawn texts are worked out from this position and yaw; changing either
		// changes them.
		Player()->GetPhysics()->SetOrigin(kuVec3(10, 20, 30));
		Player()->viewAngles = kuAngles(0, 90, 0);
	}
	void TearDown() override {
		for (const char* cvar :
		     {"g_testModelAnimate", "g_testModelBlend", "g_testModelRotate", "g_showTestModelFrame"}) {
			cvarSystem->SetCVarString(cvar, "0");
		}
		ModelDefTest::TearDown();
	}
	// Returns what this one command printed, as the earlier output is cleared first. Output of a
	// Tick has to be read before the next Run. It reads testCommon, so it cannot see prints sent
	// to another common interface.
	std::string Run(const std::string& line) {
		testCommon.prints.clear();
		cmdSystem->ExecuteCommandText(line.c_str());
		return testCommon.prints;
	}
	// The cast is unchecked and gives null when there is no current model. A pointer kept from
	// here goes stale once another testModel command removes the model.
	kuTestModel* Model() { return static_cast<kuTestModel*>(gameLocal.testModel); }
	// Replaces the current model, unless that one was kept. A fatal assertion is not possible in a
	// function that returns a value, so a failed spawn is reported and null is still returned.
	kuTestModel* Spawned(const char* name) {
		Run(std::string("testModel ") + name);
		EXPECT_NE(gameLocal.testModel, nullptr) << name;
		return Model();
	}
	// Runs whole game frames, which move gameLocal.time on and let the entities think.
	void Tick(int n = 1) {
		for (int i = 0; i < n; i++) {
			gameLocal.RunFrame(cmds, ret);
		}
	}
	// Walks the spawned entities instead of looking at gameLocal.testModel, so models that were
	// kept are counted too.
	int CountTestModels() {
		int n = 0;
		for (kuEntity* ent = gameLocal.spawnedEntities.Next(); ent != nullptr; ent = ent->spawnNode.Next()) {
			n += ent->IsType(kuTestModel::Type) ? 1 : 0;
		}
		return n;
	}
};

// The texts differ in small ways that are checked exactly: testSkin and testShaderParm end without
// a full stop. A bare testBlend shows that the missing model is reported before the usage.
TEST_F(TestModelTest, WithoutATestModelEachCommandPrintsItsOwnText) {
	const struct {
		const char* line;
		const char* printed;
	} cases[] = {
	    {"testAnim walk2", "No testModel active.\n"},
	    {"testBlend idle walk2 5", "No testModel active.\n"},
	    {"testBlend", "No testModel active.\n"},
	    {"nextAnim", "No testModel active.\n"},
	    {"prevAnim", "No testModel active.\n"},
	    {"nextFrame", "No testModel active.\n"},
	    {"prevFrame", "No testModel active.\n"},
	    {"testParticleStopTime", "No testModel active.\n"},
	    {"keepTestModel", "No active testModel.\n"},
	    {"testSkin skins/anim/blue", "No active testModel\n"},
	    {"testShaderParm 3 1", "No active testModel\n"},
	    {"testModel", ""},
	    {"testModel models/anim/nosuch", "Can't register model\n"},
	};
	for (const auto& c : cases) {
		EXPECT_EQ(Run(c.line), c.printed) << c.line;
	}
	// The last row failed to find its model, and that must leave neither a current model nor a
	// stray entity.
	EXPECT_EQ(gameLocal.testModel, nullptr);
	EXPECT_EQ(CountTestModels(), 0);
}

// With the player at 10 20 30 and yaw 90 the view runs along y, so 100 units on is 10 120 30.
// Facing back is 90 - 180 = -90.
TEST_F(TestModelTest, TheModelStandsAHundredUnitsAlongTheViewFacingThePlayerAndTheNextReplacesIt) {
	EXPECT_EQ(Run("testModel anim_body"), "Added testmodel at origin = '10 120 30',  angles = '0 -90 0'\n");
	kuTestModel* first = Model();
	ASSERT_NE(first, nullptr);
	// The same direction as the printed -90, stored as 90 + 180 = 270 and written out as a float.
	EXPECT_STREQ(first->spawnArgs.GetString("angle"), "270.000000");
	EXPECT_STREQ(first->spawnArgs.GetString("model"), "anim_body");
	EXPECT_EQ(first->GetPhysics(), first->GetTurntable());
	// No frame has run since the spawn, so the current time is still the spawn time; the parameter
	// holds it negated and in seconds.
	EXPECT_FLOAT_EQ(first->GetRenderEntity()->materialParms[4], gameLocal.time * -0.001f);
	EXPECT_FALSE(first->ShouldConstructScriptObjectAtSpawn());

	// a plain model file gets its own model; the one before goes first
	Player()->viewAngles = kuAngles(0, 0, 0);
	// Yaw 0 looks along x, so the model stands at 10 + 100 = 110 and faces back at 0 - 180 = -180.
	EXPECT_EQ(Run("testModel models/anim/body.md5mesh"),
	          "Removing testmodel models/anim/body.md5mesh\n"
	          "Added testmodel at origin = '110 20 30',  angles = '0 -180 0'\n");
	EXPECT_EQ(CountTestModels(), 1);
	// an entity definition is copied whole
	kuTestModel* headed = Spawned("testmodel_headed");
	EXPECT_STREQ(headed->spawnArgs.GetString("def_head"), "anim_body");
	ASSERT_NE(headed->GetPhysics()->GetClipModel(), nullptr);
	// From the size "16 16 64": half of 16 to each side, and the height counted up from the origin
	// at 0.
	EXPECT_EQ(headed->GetPhysics()->GetClipModel()->GetBounds(), kuBounds(kuVec3(-8, -8, 0), kuVec3(8, 8, 64)));
	// The clip model has bounds but no contents bits, so there is nothing for a contents mask to
	// match.
	EXPECT_EQ(headed->GetPhysics()->GetContents(), 0);

	// without an argument the command only removes
	Run("testModel");
	EXPECT_EQ(gameLocal.testModel, nullptr);
	EXPECT_EQ(CountTestModels(), 0);
	// Nothing is expected of this frame except that it runs through with the model gone.
	Tick();
}

TEST_F(TestModelTest, AnimationsAreChosenByNameAndSteppedWithWrap) {
	kuTestModel* model = Spawned("anim_body");
	kuAnimator* animator = model->GetAnimator();
	const int count = animator->NumAnims();
	ASSERT_EQ(count, 6);  // idle, walk1, walk2, walk3, attack and the unused 0
	const int walk2 = animator->GetAnim("walk2");
	// Builds the expected line from the animator's own data. The length is in milliseconds: 375
	// gives 375 / 1000 = 0 and 375 % 1000 = 375, printed as 0.375, with the remainder padded to
	// three digits.
	const auto line = [&](const char* what, int num, const char* name) {
		const int length = animator->AnimLength(num);
		return std::string(va("%s '%s', %d.%03d seconds, %d frames\n", what, name, length / 1000, length % 1000,
		                      animator->NumFrames(num)));
	};
	// The rows depend on their order, each starting from the animation the one before left. From
	// walk2, number 3, nextAnim goes to 4 and 5 and then wraps to 1, passing over 0. prevAnim does
	// stop at 0, with an empty name, and wraps from there to 5.
	const struct {
		const char* command;
		std::string printed;
		int animNum;
	} steps[] = {
	    {"testAnim", "usage: testanim <animname>\n", 0},
	    {"testAnim dance", "Animation 'dance' not found.\n", 0},
	    {"testAnim walk2", "anim 'walk2', 0.375 seconds, 10 frames\n", walk2},
	    {"nextAnim", line("anim", walk2 + 1, animator->AnimFullName(walk2 + 1)), walk2 + 1},
	    {"nextAnim", line("anim", walk2 + 2, animator->AnimFullName(walk2 + 2)), walk2 + 2},
	    {"nextAnim", line("anim", 1, "idle"), 1},
	    {"prevAnim", "anim '', 0.000 seconds, 0 frames\n", 0},
	    {"prevAnim", line("anim", count - 1, animator->AnimFullName(count - 1)), count - 1},
	};
	for (const auto& s : steps) {
		EXPECT_EQ(Run(s.command), s.printed) << s.command;
		EXPECT_EQ(model->GetAnimNum(), s.animNum) << s.command;
		// An accepted choice sets the applied mode to -1, so it waits for the think. Only the
		// first two rows expect 0: they chose nothing, and their texts start with 'u' and a
		// capital 'A'. The row that steps to animation 0 prints "anim ''" and so expects -1.
		EXPECT_EQ(model->GetAppliedMode(), s.animNum == 0 && s.printed[0] != 'a' ? 0 : -1) << s.command;
	}
	// The last step was a prevAnim, which starts the new animation at frame 1 and at the current
	// time.
	EXPECT_EQ(model->GetFrameNum(), 1);
	EXPECT_EQ(model->GetPlayStartTime(), gameLocal.time);
	EXPECT_EQ(model->GetPlayLength(), animator->AnimLength(count - 1));
}

TEST_F(TestModelTest, FramesStepOnlyFrameByFrameAndWrapBothWays) {
	kuTestModel* model = Spawned("anim_body");
	Run("testAnim walk2");
	Run("nextAnim");
	Run("prevAnim");  // back on walk2 at frame 1
	// Outside modes 3 and 5 both commands do nothing and print nothing, so the frame stays at 1.
	for (const char* mode : {"0", "1", "2", "4"}) {
		cvarSystem->SetCVarString("g_testModelAnimate", mode);
		EXPECT_EQ(Run("nextFrame"), "") << mode;
		EXPECT_EQ(Run("prevFrame"), "") << mode;
		EXPECT_EQ(model->GetFrameNum(), 1) << mode;
	}
	// walk2 has 10 frames, numbered from 1: back from 1 gives 10, and on from 10 gives 1. Each
	// group of four ends on frame 1, where the next one starts.
	const struct {
		const char* mode;
		const char* command;
		int frame;
	} steps[] = {{"3", "nextFrame", 2}, {"3", "prevFrame", 1}, {"3", "prevFrame", 10}, {"3", "nextFrame", 1},
	             {"5", "nextFrame", 2}, {"5", "prevFrame", 1}, {"5", "prevFrame", 10}, {"5", "nextFrame", 1}};
	for (const auto& s : steps) {
		cvarSystem->SetCVarString("g_testModelAnimate", s.mode);
		EXPECT_EQ(Run(s.command), std::string(va("^5 Anim: ^7walk2\n^5Frame: ^7%d/10\n\n", s.frame)))
		    << s.mode << " " << s.command;
		// No frame runs in this loop, so the step is still waiting to be applied.
		EXPECT_EQ(model->GetAppliedMode(), -1);
	}
	// the think shows the frame, the origin offset kept in mode 3 and removed in mode 5
	const struct {
		const char* mode;
		int frame;
		// The frame carries on from the 1 left by the loop above, one step a row, while the mode
		// changes under it. The last row also shows that mode 3 puts back the origin offset that
		// mode 5 removed.
		bool originRemoved;
	} shown[] = {{"3", 2, false}, {"5", 3, true}, {"3", 4, false}};
	for (const auto& c : shown) {
		cvarSystem->SetCVarString("g_testModelAnimate", c.mode);
		// Fatal, because the variable is set by name and read through its object, and the rest of
		// the row means nothing if the two disagree.
		ASSERT_EQ(g_testModelAnimate.GetInteger(), atoi(c.mode));
		Run("nextFrame");
		// nextFrame only changes the number; the animator's slot shows the new frame after the
		// think.
		Tick();
		EXPECT_EQ(model->GetAppliedMode(), atoi(c.mode));
		const kuAnimBlend* slot = model->GetAnimator()->CurrentAnim(ANIMCHANNEL_ALL);
		EXPECT_EQ(slot->AnimNum(), model->GetAnimator()->GetAnim("walk2")) << c.mode;
		EXPECT_EQ(slot->GetFrameNumber(gameLocal.time), c.frame) << c.mode;
		EXPECT_EQ(model->GetAnimator()->RemoveOrigin(), c.originRemoved) << c.mode;
	}
}

TEST_F(TestModelTest, TheThinkAppliesEachModeAndRestartsAPlayedAnimation) {
	kuTestModel* model = Spawned("anim_body");
	const int walk2 = model->GetAnimator()->GetAnim("walk2");
	// A cycle count of -1 loops without end and 1 plays once through. Mode 1 comes first, so that
	// the later rows prove the origin removal is switched off again.
	const struct {
		const char* mode;
		int cycle;  // of the slot after the think
		bool originRemoved;
	} cases[] = {{"1", -1, true}, {"2", -1, false}, {"4", 1, false}, {"0", 1, false}};
	Run("testAnim walk2");
	for (const auto& c : cases) {
		// The animation is chosen only once, before the loop. After that the change of mode alone
		// makes the think start it again.
		cvarSystem->SetCVarString("g_testModelAnimate", c.mode);
		Tick();
		EXPECT_EQ(model->GetAppliedMode(), atoi(c.mode)) << c.mode;
		const kuAnimBlend* slot = model->GetAnimator()->CurrentAnim(ANIMCHANNEL_ALL);
		EXPECT_EQ(slot->AnimNum(), walk2) << c.mode;
		EXPECT_EQ(slot->GetCycleCount(), c.cycle) << c.mode;
		EXPECT_EQ(model->GetAnimator()->RemoveOrigin(), c.originRemoved) << c.mode;
	}
	// mode 0 plays it again once it has run its length
	cvarSystem->SetCVarString("g_testModelAnimate", "0");
	Run("testAnim walk2");
	Tick();
	const int started = model->GetPlayStartTime();
	// walk2 is 375 ms long. The restart falls on the first frame at or after that moment, so the
	// new start is that frame's time and not exactly started + 375.
	while (gameLocal.time < started + 375) {
		Tick();
	}
	EXPECT_EQ(model->GetPlayStartTime(), gameLocal.time);
	EXPECT_EQ(model->GetAnimator()->CurrentAnim(ANIMCHANNEL_ALL)->GetStartTime(), gameLocal.time);
}

TEST_F(TestModelTest, TheFrameDisplayPrintsEveryThinkOfTheCurrentModelWithAnAnimation) {
	kuTestModel* model = Spawned("anim_body");
	cvarSystem->SetCVarString("g_showTestModelFrame", "1");
	testCommon.prints.clear();
	Tick();
	EXPECT_EQ(testCommon.prints, "");  // no animation yet
	// Mode 2 loops, so the slot is sure to be playing when the think reports it.
	cvarSystem->SetCVarString("g_testModelAnimate", "2");
	Run("testAnim walk2");
	// Drops the line that testAnim itself printed, leaving only the output of the think.
	testCommon.prints.clear();
	Tick();
	const kuAnimBlend* slot = model->GetAnimator()->CurrentAnim(ANIMCHANNEL_ALL);
	// The time still stands at the frame just run, so the slot gives the same frame number and
	// elapsed time that the think printed.
	EXPECT_EQ(testCommon.prints,
	          std::string(va("^5 Anim: ^7walk2  ^5Frame: ^7%d/10  Time: %.3f\n\n\n",
	                         slot->GetFrameNumber(gameLocal.time), (gameLocal.time - slot->GetStartTime()) * 0.001f)));
	// a kept model no longer reports
	Run("keepTestModel");
	// The kept entity is still in the game, but it is no longer gameLocal.testModel, and the
	// display is tied to that.
	testCommon.prints.clear();
	Tick();
	EXPECT_EQ(testCommon.prints, "");
}

TEST_F(TestModelTest, BlendsTakeTheFramesOverTwentyFourAndTheTurntableTurnsAtTheRevolutionsAMinute) {
	kuTestModel* model = Spawned("anim_body");
	EXPECT_EQ(Run("testBlend idle walk2"), "usage: testblend <anim1> <anim2> <frames>\n");
	// Either name can be the unknown one. Both must be found before anything changes, which the
	// animation number still at 0 confirms.
	EXPECT_EQ(Run("testBlend dance walk2 5"), "Animation 'dance' not found.\n");
	EXPECT_EQ(Run("testBlend idle dance 5"), "Animation 'dance' not found.\n");
	EXPECT_EQ(model->GetAnimNum(), 0);
	EXPECT_EQ(Run("testBlend idle walk2 5"), "");
	EXPECT_EQ(model->GetAnimName(), kuStr("walk2"));
	// Read without a Tick in between: unlike testAnim, testBlend starts its animations from the
	// command itself.
	const kuAnimBlend* slot = model->GetAnimator()->CurrentAnim(ANIMCHANNEL_ALL);
	EXPECT_EQ(slot->AnimNum(), model->GetAnimator()->GetAnim("walk2"));
	// 5 frames are 208 ms (5000 / 24 truncated), counted from a millisecond before the start
	EXPECT_LT(slot->GetWeight(gameLocal.time + 206), 1.0f);
	EXPECT_FLOAT_EQ(slot->GetWeight(gameLocal.time + 207), 1.0f);
	// Already applied, where testAnim would have left -1 for the think to pick up.
	EXPECT_EQ(model->GetAppliedMode(), 0);

	// the think's blend is g_testModelBlend frames
	cvarSystem->SetCVarString("g_testModelBlend", "5");
	cvarSystem->SetCVarString("g_testModelAnimate", "2");
	Run("testAnim walk3");
	Tick();
	slot = model->GetAnimator()->CurrentAnim(ANIMCHANNEL_ALL);
	EXPECT_EQ(slot->AnimNum(), model->GetAnimator()->GetAnim("walk3"));
	EXPECT_LT(slot->GetWeight(gameLocal.time + 206), 1.0f);
	EXPECT_FLOAT_EQ(slot->GetWeight(gameLocal.time + 207), 1.0f);

	// 10 revolutions a minute are 60 degrees a second
	cvarSystem->SetCVarString("g_testModelRotate", "10");
	// Lets the turntable take up the new speed before the first angle is read.
	Tick(2);
	kuAngles before, after;
	model->GetTurntable()->GetAngles(before);
	const int from = gameLocal.time;
	Tick(30);
	model->GetTurntable()->GetAngles(after);
	// Uses the game time that really passed, not an assumed frame length: 500 ms would be 30
	// degrees.
	EXPECT_NEAR(after.yaw - before.yaw, 60.0f * (gameLocal.time - from) / 1000.0f, 0.01f);
	EXPECT_EQ(model->GetTurntable()->GetAngularExtrapolationType(), EXTRAPOLATE_LINEAR | EXTRAPOLATE_NO_STOP);
}

TEST_F(TestModelTest, SkinsShaderParametersAndParticleStopTime) {
	kuTestModel* model = Spawned("anim_body");
	EXPECT_EQ(Run("testSkin skins/anim/blue"), "");
	EXPECT_EQ(model->GetRenderEntity()->customSkin, declManager->FindSkin("skins/anim/blue"));
	EXPECT_EQ(Run("testSkin"), "removing testSkin.\n");
	EXPECT_EQ(model->GetRenderEntity()->customSkin, nullptr);

	const struct {
		const char* line;
		const char* printed;
		// A parm of -1 marks a row that must only print, with no parameter to look at.
		int parm;
		// NAN is not equal to itself, so the loop has to find it with std::isnan.
		float value;  // NAN: minus the time in seconds
	} cases[] = {
	    {"testShaderParm", "USAGE: testShaderParm <parmNum> <float | \"time\">\n", -1, 0},
	    {"testShaderParm 3", "USAGE: testShaderParm <parmNum> <float | \"time\">\n", -1, 0},
	    {"testShaderParm 3 1 2", "USAGE: testShaderParm <parmNum> <float | \"time\">\n", -1, 0},
	    {"testShaderParm 12 1", "parmNum 12 out of range\n", -1, 0},
	    {"testShaderParm -1 1", "parmNum -1 out of range\n", -1, 0},
	    {"testShaderParm 2 0.5", "", 2, 0.5f},
	    {"testShaderParm 11 -3", "", 11, -3.0f},
	    {"testShaderParm 3 TIME", "", 3, NAN},
	    {"testShaderParm 0 time", "", 0, NAN},
	};
	// Moves the time away from the spawn, so that a value stamped then cannot pass for one set by
	// the command.
	Tick(3);
	// The accepted numbers run from 0 to 11, as the rows with -1, 11 and 12 show, and "time" is
	// taken in either case.
	for (const auto& c : cases) {
		EXPECT_EQ(Run(c.line), c.printed) << c.line;
		if (c.parm >= 0) {
			EXPECT_FLOAT_EQ(model->GetRenderEntity()->materialParms[c.parm],
			                std::isnan(c.value) ? gameLocal.time * -0.001f : c.value)
			    << c.line;
		}
	}
	EXPECT_EQ(Run("testParticleStopTime"), "");
	// The stop time is stored as positive seconds, while the "time" argument above stores them
	// negated.
	EXPECT_FLOAT_EQ(model->GetRenderEntity()->materialParms[8], gameLocal.time * 0.001f);
}

TEST_F(TestModelTest, KeepTestModelLetsTheModelStayAsTheNextIsMade) {
	kuTestModel* kept = Spawned("anim_body");
	// The text holds the address of the render model, so it can only be built from the model
	// itself. The pointer stays good because keeping the model leaves the entity alive.
	EXPECT_EQ(Run("keepTestModel"),
	          std::string(va("modelDef %p kept\n", static_cast<void*>(kept->GetRenderEntity()->hModel))));
	EXPECT_EQ(gameLocal.testModel, nullptr);
	kuTestModel* next = Spawned("anim_body");
	EXPECT_NE(next, kept);
	// Without the keep, the second spawn would have removed the first and left one.
	EXPECT_EQ(CountTestModels(), 2);
	// the kept one's commands no longer reach it
	Run("testAnim walk2");
	EXPECT_EQ(kept->GetAnimNum(), 0);
	EXPECT_NE(next->GetAnimNum(), 0);
}

TEST_F(TestModelTest, AHeadRidesOnItsJointWithTheSoundsAndTheCopiedJoints) {
	// Warnings pile up across commands, so they are cleared here to let the spawn's own be
	// compared as a whole list.
	testCommon.warnings.clear();
	kuTestModel* model = Spawned("testmodel_headed");
	// One warning for "nosuch" alone means that "hips" and "spine" were both found, the two
	// counted below.
	EXPECT_EQ(testCommon.warnings, (std::vector<std::string>{"Unknown copy_joint 'nosuch'"}));
	kuAnimatedEntity* head = model->GetHead();
	ASSERT_NE(head, nullptr);
	EXPECT_EQ(head->GetBindMaster(), model);
	// The definition put this sound on the body, so finding it here shows that it was handed on to
	// the head.
	EXPECT_STREQ(head->spawnArgs.GetString("snd_footstep"), "anim_step");
	EXPECT_EQ(head->GetAnimator()->ModelDef(), Def("anim_body"));
	EXPECT_EQ(model->NumCopiedJoints(), 2);

	// the head plays the body's animation by name, the longer one setting the restart
	EXPECT_EQ(Run("testAnim walk2"), "anim 'walk2', 0.375 seconds, 10 frames\n");
	EXPECT_EQ(model->GetHeadAnimNum(), head->GetAnimator()->GetAnim("walk2"));
	EXPECT_EQ(Run("nextAnim"),
	          std::string("anim 'walk3', 0.375 seconds, 10 frames\n") + "head 'walk3', 0.375 seconds, 10 frames\n");
	cvarSystem->SetCVarString("g_testModelAnimate", "2");
	Tick(3);
	EXPECT_EQ(head->GetAnimator()->CurrentAnim(ANIMCHANNEL_ALL)->AnimNum(), model->GetHeadAnimNum());
	// the copied local joint matches the body's
	kuVec3 bodyPos, headPos;
	kuMat3 bodyAxis, headAxis;
	// One handle serves both animators because head and body use the same model definition,
	// anim_body. With different models the handle would have to be looked up in each.
	const jointHandle_t hips = model->GetAnimator()->GetJointHandle("hips");
	model->GetAnimator()->GetJointLocalTransform(hips, gameLocal.time, bodyPos, bodyAxis);
	head->GetAnimator()->GetJointLocalTransform(hips, gameLocal.time, headPos, headAxis);
	EXPECT_TRUE(headAxis.Compare(bodyAxis, 0.001f));

	// removing the model removes its head with it
	const int headNum = head->entityNumber;
	Run("testModel");
	Tick();
	EXPECT_EQ(gameLocal.entities[headNum], nullptr);
}

TEST_F(TestModelTest, AMissingHeadJointLeavesTheModelHeadless) {
	testCommon.warnings.clear();
	kuTestModel* model = Spawned("testmodel_lost_head");
	EXPECT_EQ(testCommon.warnings, (std::vector<std::string>{"Joint 'neck' not found for 'head_joint'"}));
	EXPECT_EQ(model->GetHead(), nullptr);
	// Body animations still play with no head to follow them.
	EXPECT_EQ(Run("testAnim walk2"), "anim 'walk2', 0.375 seconds, 10 frames\n");
}

TEST_F(TestModelTest, CompletionsOfferDefinitionsModelFilesAndTheModelsAnimations) {
	offered.clear();
	cmdSystem->ArgCompletion("testAnim ", Offer);
	EXPECT_TRUE(offered.empty());
	cmdSystem->ArgCompletion("testModel ", Offer);
	// Looks for the whole offered string, which includes the command and the space after it.
	const auto has = [](const std::string& s) { return std::find(offered.begin(), offered.end(), s) != offered.end(); };
	EXPECT_TRUE(has("testModel testmodel_headed"));
	EXPECT_TRUE(has("testModel anim_body"));
	// The folder is offered with its closing slash; the file inside it is checked once the folder
	// has been typed.
	EXPECT_TRUE(has("testModel models/anim/")) << testing::PrintToString(offered);
	// entity definitions come before model definitions
	const auto at = [](const std::string& s) { return std::find(offered.begin(), offered.end(), s) - offered.begin(); };
	EXPECT_LT(at("testModel testmodel_headed"), at("testModel anim_body"));
	EXPECT_LT(at("testModel anim_body"), at("testModel models/anim/"));
	offered.clear();
	cmdSystem->ArgCompletion("testModel models/anim/", Offer);
	EXPECT_TRUE(has("testModel models/anim/body.md5mesh")) << testing::PrintToString(offered);

	Spawned("anim_body");
	offered.clear();
	cmdSystem->ArgCompletion("testAnim ", Offer);
	// The first entry is the unused animation 0, whose empty name leaves only the command and its
	// space.
	EXPECT_EQ(offered, (std::vector<std::string>{"testAnim ", "testAnim idle", "testAnim walk1", "testAnim walk2",
	                                             "testAnim walk3", "testAnim attack"}));
}

TEST_F(TestModelTest, InMultiplayerWithoutCheatsEveryCommandIsRefused) {
	MultiplayerCommon mp;
	// Both common pointers, the global one and the library's, have to be swapped together and put
	// back together.
	kuCommon* previous = ::common;
	::common = &mp;
	kuLib::common = &mp;
	std::vector<std::string> printed;
	for (const char* command : testModelCommands) {
		mp.prints.clear();
		// Run is no use here, as it reads testCommon. Each command gets an argument that would
		// make testModel spawn something if it were let through.
		cmdSystem->ExecuteCommandText((std::string(command) + " anim_body").c_str());
		printed.push_back(mp.prints);
	}
	::common = previous;
	// Must happen before mp goes out of scope, or the pointers would be left on a destroyed
	// object.
	kuLib::common = previous;
	for (size_t i = 0; i < printed.size(); i++) {
		EXPECT_EQ(printed[i], std::string("Command '") + testModelCommands[i] + "' not valid in multiplayer mode.\n");
	}
	EXPECT_EQ(gameLocal.testModel, nullptr);
}

// Has one kept model and one current model with a head at the moment of saving, so both kinds are
// covered.
TEST_F(TestModelTest, ASavedGameComesBackWithoutTheTestModelsCurrentOrKept) {
	Spawned("anim_body");
	Run("keepTestModel");
	Spawned("testmodel_headed");
	Tick();
	const kuGameSaves::save_t save = kuGameSaves::Save();
	// Saving already drops the current test model from the running game, before any restore.
	EXPECT_EQ(gameLocal.testModel, nullptr);
	// Fatal, since the counts below say nothing about the save if the restore failed.
	ASSERT_TRUE(kuGameSaves::RestoreInto(save, "maps/probe.map", &room));
	Tick();
	EXPECT_EQ(CountTestModels(), 0);
	EXPECT_EQ(gameLocal.testModel, nullptr);
}

}  // namespace
