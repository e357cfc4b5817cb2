// Walking inverse kinematics in a running game: the shipped two-legged walker (tools/make_monster_data.py)
// stands across the edge of the first step of the shipped movement map's stairs, its left foot over the step and
// its right over the floor. With IK on, each foot rests on the surface under it and the waist sinks by the step;
// with IK off, through the cvar or the walker's own script events, both feet hang at the walker's origin on the
// step, as the animation holds them, until IK comes back on.

#include <gtest/gtest.h>

#include <string>

#include "game/GameEdit.h"
#include "game/ai/AI.h"
#include "game/anim/IK.h"
#include "game/tests/support/MonsterData.h"
#include "game/tests/support/MoveGame.h"
#include "renderer/models/ModelManager.h"

namespace {

using namespace kuMoveGame;

// the first step of the stairs lane (tools/make_move_map.py): x 128..160 from y 128 on, 16 high
const float STEP_TOP = 16.0f;
// the walker's origin, on the step with its left leg 6 over it and its right 6 beside it, over the floor
const char* const WALKER_ORIGIN = "140 128 17";
const float REST = kuMoveMap::REST;

// The movement game with the shipped monsters and their script.
void CopyWalkerFiles() {
	CopyMoveGameFiles();
	kuWriteMonsterData();
	WriteFile("script/vork_main.script", std::string(moveScript) + "#include \"script/monster_test.script\"\n");
}

const testing::Environment* const environment =
    testing::AddGlobalTestEnvironment(new kuGameTestEnvironment(&testCommon, CopyWalkerFiles));

class WalkIKMapTest : public GameTest {
protected:
	kuRenderModelManager* models = renderModelManager;
	kuAI* walker = nullptr;

	WalkIKMapTest() {
		models->Init();
		gameEdit = &gameEditLocal;
	}
	~WalkIKMapTest() override {
		gameEdit = nullptr;
		models->Shutdown();
	}
	void SetUp() override {
		ik_enable.SetBool(true);
		ASSERT_EQ(Error([&] { GameTest::SetUp(); }), "<no error>");
		kuDict args;
		args.Set("classname", "monster_test_legs");
		args.Set("name", "walker");
		args.Set("origin", WALKER_ORIGIN);
		args.Set("angle", "0");
		kuEntity* ent = nullptr;
		ASSERT_EQ(Error([&] { gameLocal.SpawnEntityDef(args, &ent); }), "<no error>");
		ASSERT_NE(ent, nullptr);
		ASSERT_TRUE(ent->IsType(kuAI::Type));
		walker = static_cast<kuAI*>(ent);
	}
	void TearDown() override {
		ik_enable.SetBool(true);
		GameTest::TearDown();
	}
	// The joint's height in the world as the walker's animator has it now.
	float Height(const char* joint) {
		kuVec3 origin;
		kuMat3 axis;
		EXPECT_TRUE(
		    walker->GetJointWorldTransform(walker->GetAnimator()->GetJointHandle(joint), gameLocal.time, origin, axis))
		    << joint;
		return origin.z;
	}
	float Ground() { return walker->GetPhysics()->GetOrigin().z; }
	// The feet on what is under them and the waist lowered by the step, once the smoothing has settled. Traces
	// and bodies stop a little short of what they meet: the feet a quarter above, the walker a little more.
	void ExpectPlanted(const char* when) {
		EXPECT_NEAR(Ground(), STEP_TOP, REST) << when;
		EXPECT_NEAR(Height("foot_L"), STEP_TOP, 0.3f) << when;
		EXPECT_NEAR(Height("foot_R"), 0.0f, 0.3f) << when;
		EXPECT_NEAR(Height("foot_L") - Height("foot_R"), STEP_TOP, 0.01f) << when;
		EXPECT_NEAR(Height("ankle_L") - Height("foot_L"), 4.0f, 0.01f) << when;
		EXPECT_NEAR(Height("ankle_R") - Height("foot_R"), 4.0f, 0.01f) << when;
		// the waist as far above the lower foot as the animation holds it above both
		EXPECT_NEAR(Height("waist") - Height("foot_R"), 40.0f, 0.01f) << when;
	}
	// The animation's pose: both feet at the walker's origin, the right one hanging over the floor.
	void ExpectAnimated(const char* when) {
		EXPECT_NEAR(Height("foot_L"), Ground(), 0.01f) << when;
		EXPECT_NEAR(Height("foot_R"), Ground(), 0.01f) << when;
		EXPECT_NEAR(Height("waist"), Ground() + 40.0f, 0.01f) << when;
	}
};

TEST_F(WalkIKMapTest, EachFootStandsOnTheSurfaceUnderItAndOffIsTheAnimationsPose) {
	ASSERT_EQ(walker->spawnArgs.GetInt("ik_numLegs"), 2);
	Run(Ticks(1.0f));
	ExpectPlanted("standing across the step");

	struct Switch {
		const char* name;
		void (*off)(kuAI*);
		void (*on)(kuAI*);
	} switches[] = {
	    {"ik_enable", [](kuAI*) { ik_enable.SetBool(false); }, [](kuAI*) { ik_enable.SetBool(true); }},
	    {"DisableWalkIK", [](kuAI* ai) { ai->ProcessEvent(&EV_DisableWalkIK); },
	     [](kuAI* ai) { ai->ProcessEvent(&EV_EnableWalkIK); }},
	};
	for (const Switch& s : switches) {
		s.off(walker);
		Run(2);
		ExpectAnimated(s.name);
		s.on(walker);
		Run(Ticks(1.0f));
		ExpectPlanted(s.name);
	}
	for (const std::string& warning : testCommon.warnings) {
		EXPECT_EQ(warning.find("IK"), std::string::npos) << warning;
	}
}

}  // namespace
