// A monster standing on the floor of the shipped movement map, in its real
// collision world: the blocked fail-safe fires once the monster has wanted to
// move toward its enemy without getting anywhere for the blocked move time.

#include <gtest/gtest.h>

#include "game/ai/AI.h"
#include "game/tests/support/MoveGame.h"

class kuGroundMonster : public kuAI {
public:
	CLASS_PROTOTYPE(kuGroundMonster);
	using kuAI::allowMove;
	using kuAI::blockedMoveTime;
	using kuAI::enemy;
	using kuAI::lastAttackTime;
	using kuAI::move;
	using kuAI::physicsObj;
};

CLASS_DECLARATION(kuAI, kuGroundMonster)
END_CLASS

namespace {

using namespace kuMoveGame;

const testing::Environment* const environment =
    testing::AddGlobalTestEnvironment(new kuGameTestEnvironment(&testCommon, CopyMoveGameFiles));

class AIGroundTest : public GameTest {};

TEST_F(AIGroundTest, TheBlockedFailSafeFiresOnTheGroundOnceTheMoveTimeHasPassed) {
	kuDict args;
	args.Set("name", "held");
	args.Set("origin", "-200 -96 1");
	args.Set("mins", "-16 -16 0");
	args.Set("maxs", "16 16 68");
	args.Set("health", "100");
	args.Set("neverDormant", "1");
	args.Set("blockedRadius", "10");
	kuGroundMonster* m = nullptr;
	ASSERT_EQ(
	    Error([&] { m = static_cast<kuGroundMonster*>(gameLocal.SpawnEntityType(kuGroundMonster::Type, &args)); }),
	    "<no error>");
	Run(10);
	ASSERT_TRUE(m->physicsObj.OnGround());
	m->enemy.SetEntity(Player());
	m->lastAttackTime = -100000;
	m->allowMove = false;  // it wants to go but does not get anywhere
	ASSERT_TRUE(m->MoveToPosition(kuVec3(-400, -96, 1)));
	const int start = m->move.lastMoveTime;
	int firedAt = -1;
	for (int i = 0; i < 80 && firedAt < 0; i++) {
		Run(1);
		if (m->move.lastMoveTime != start) {
			firedAt = m->move.lastMoveTime;
		}
	}
	ASSERT_GT(firedAt, 0) << "never fired";
	EXPECT_EQ(firedAt, gameLocal.time) << "the next sample starts at the firing";
	EXPECT_GT(firedAt - start, m->blockedMoveTime);
	EXPECT_LE(firedAt - start, m->blockedMoveTime + 17);
	EXPECT_TRUE(m->physicsObj.OnGround());
	EXPECT_NEAR(m->physicsObj.GetOrigin().x, -200.0f, 0.01f);
}

}  // namespace
