// Monster physics on the shipped movement map: walking deltas over floors,
// stairs, blocks, slopes and into other actors, flying and falling, rest and
// waking, impulses, the bound carry, and the snapshot read back by an
// independent reader, including damaged values.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>

#include "game/physics/tests/MoveMap.h"
#include "game/physics/tests/SnapshotTool.h"
#include "kulib/BitMsg.h"
#include "tests/support/TestCommon.h"

CLASS_DECLARATION(kuEntity, kuMovePlayerProbe)
END_CLASS
CLASS_DECLARATION(kuActor, kuMoveMonsterProbe)
END_CLASS

namespace {

using namespace kuMoveMap;

const testing::Environment* const environment =
    testing::AddGlobalTestEnvironment(new kuGameTestEnvironment(&testCommon, CopyMoveFiles));

class MonsterMove : public MoveMapTest {
protected:
	// Walks the monster by delta each tick (a walking speed of |delta| per tick) until it stops moving on.
	void Walk(kuPhysics_Monster& m, const kuVec3& delta, int ticks) {
		for (int i = 0; i < ticks; i++) {
			Tick(m, delta);
		}
	}
	int Tick(kuPhysics_Monster& m, const kuVec3& delta) {
		m.SetDelta(delta);
		const int step = NextTick();
		m.Evaluate(step, gameLocal.time);
		return m.GetMoveResult();
	}
	// Dropped onto the floor below.
	void Land(kuPhysics_Monster& m) {
		for (int i = 0; i < 30 && !m.OnGround(); i++) {
			Tick(m, vec3_origin);
		}
		m.Activate();
	}
};

TEST_F(MonsterMove, WalkingDeltasByTable) {
	const struct {
		const char* name;
		kuVec3 start;
		kuVec3 delta;
		int ticks;
		int lastResult;
		float minX, maxX;  // where it ends along x
		float endZ;        // and its height, within REST
	} rows[] = {
	    // on flat floor the floor is within reach of the step down: "stepped"
	    {"flat floor", kuVec3(0, 0, 0), kuVec3(4, 0, 0), 10, MM_STEPPED, 39.9f, 40.1f, 0.0f},
	    {"up the stairs", kuVec3(80, STAIRS_Y, 0), kuVec3(4, 0, 0), 60, MM_STEPPED, 300.0f, 320.1f, 48.0f},
	    {"down the stairs", kuVec3(360, STAIRS_Y, 48), kuVec3(4, 0, 0), 40, MM_STEPPED, 500.0f, 520.1f, 0.0f},
	    {"block above the step height", kuVec3(80, TALL_Y, 0), kuVec3(4, 0, 0), 20, MM_SLIDING, 111.0f, 112.0f, 0.0f},
	    // the slope takes some of each delta
	    {"walkable ramp", kuVec3(80, RAMP_Y, 0), kuVec3(4, 0, 0), 60, MM_STEPPED, 256.0f, 320.0f, 96.0f},
	};
	for (const auto& row : rows) {
		SCOPED_TRACE(row.name);
		auto ent = Monster(row.start);
		kuPhysics_Monster& m = ent->phys;
		Land(m);
		Walk(m, row.delta, row.ticks);
		EXPECT_EQ(m.GetMoveResult(), row.lastResult);
		EXPECT_GE(m.GetOrigin().x, row.minX);
		EXPECT_LE(m.GetOrigin().x, row.maxX);
		EXPECT_NEAR(m.GetOrigin().z, row.endZ, REST);
		EXPECT_TRUE(m.OnGround());
	}
}

TEST_F(MonsterMove, SteepRampIsNotWalkable) {
	auto ent = Monster(kuVec3(80, STEEP_Y, 0));
	kuPhysics_Monster& m = ent->phys;
	Land(m);
	float top = 0.0f;
	bool offGround = false;
	for (int i = 0; i < 40; i++) {
		Tick(m, kuVec3(4, 0, 0));
		top = std::max(top, m.GetOrigin().z);
		offGround = offGround || !m.OnGround();
	}
	EXPECT_LT(top, 40.0f) << "never up the slope to its landing at 128";
	EXPECT_TRUE(offGround) << "the steep face is not ground";
}

TEST_F(MonsterMove, IntoAWallSlidesAndIntoAnActorIsBlocked) {
	// head on into the block's face: the slide touches the world and moves off it
	auto ent = Monster(kuVec3(108, TALL_Y, 0));
	kuPhysics_Monster& m = ent->phys;
	Land(m);
	Walk(m, kuVec3(8, 0, 0), 4);
	EXPECT_EQ(m.GetMoveResult(), MM_SLIDING);
	EXPECT_EQ(m.GetSlideMoveEntity(), gameLocal.entities[ENTITYNUM_WORLD]);
	EXPECT_NEAR(m.GetOrigin().x, 112.0f, 0.5f);

	// another monster in the way blocks
	auto other = Monster(kuVec3(0, -64, 0));
	auto walker = Monster(kuVec3(-64, -64, 0));
	Land(other->phys);
	Land(walker->phys);
	int result = MM_OK;
	for (int i = 0; i < 20; i++) {
		result = Tick(walker->phys, kuVec3(4, 0, 0));
	}
	EXPECT_EQ(result, MM_BLOCKED);
	EXPECT_EQ(walker->phys.GetSlideMoveEntity(), other.get());
	EXPECT_NEAR(walker->phys.GetOrigin().x, -32.0f, 0.5f);
	EXPECT_NEAR(walker->phys.GetOrigin().z, 0.0f, REST) << "put down on the floor";
}

TEST_F(MonsterMove, ZeroDeltaRestsAndOnlyWakingMovesItAgain) {
	auto ent = Monster(kuVec3(0, 0, 0));
	kuPhysics_Monster& m = ent->phys;
	Land(m);
	EXPECT_EQ(Tick(m, vec3_origin), MM_OK);
	EXPECT_TRUE(m.IsAtRest());
	EXPECT_EQ(m.GetRestStartTime(), gameLocal.time);
	EXPECT_EQ(m.GetLinearVelocity(), vec3_origin);
	EXPECT_EQ(ent->thinkFlags & TF_PHYSICS, 0) << "stops thinking for physics";

	// at rest nothing moves, not even gravity
	const kuVec3 held(0, 0, 300);
	m.SetOrigin(held);
	m.PutToRest();
	EXPECT_FALSE(m.Evaluate(16, gameLocal.time + 16));
	EXPECT_EQ(m.GetOrigin(), held);

	// an impulse with impacts disabled changes nothing and does not wake it
	m.DisableImpact();
	m.ApplyImpulse(0, held, kuVec3(0, 0, 1000));
	EXPECT_TRUE(m.IsAtRest());
	EXPECT_EQ(m.GetLinearVelocity(), vec3_origin);
	// enabled, it does, by impulse over mass
	m.EnableImpact();
	m.ApplyImpulse(0, held, kuVec3(0, 0, 1000));
	EXPECT_FALSE(m.IsAtRest());
	EXPECT_NE(ent->thinkFlags & TF_PHYSICS, 0);
	EXPECT_EQ(m.GetLinearVelocity(), kuVec3(0, 0, 5));

	// woken by each of these
	const struct {
		const char* name;
		std::function<void()> wake;
	} wakers[] = {
	    {"delta", [&] { m.SetDelta(kuVec3(1, 0, 0)); }},
	    {"velocity", [&] { m.SetLinearVelocity(kuVec3(1, 0, 0)); }},
	    {"translate", [&] { m.Translate(kuVec3(0, 0, 1)); }},
	    {"activate", [&] { m.Activate(); }},
	};
	for (const auto& w : wakers) {
		SCOPED_TRACE(w.name);
		m.PutToRest();
		m.SetDelta(vec3_origin);
		EXPECT_TRUE(m.IsAtRest());
		w.wake();
		EXPECT_FALSE(m.IsAtRest());
		EXPECT_EQ(m.GetRestStartTime(), -1);
	}
}

TEST_F(MonsterMove, AirborneFlyingAndForcedMoves) {
	// off the ground it falls under gravity; the slide through free air reports the whole move
	auto faller = Monster(kuVec3(0, 0, 200));
	kuPhysics_Monster& f = faller->phys;
	Tick(f, vec3_origin);
	Tick(f, vec3_origin);
	EXPECT_EQ(f.GetMoveResult(), MM_OK);
	EXPECT_LT(f.GetLinearVelocity().z, 0.0f);
	EXPECT_FALSE(f.IsAtRest()) << "a zero delta in the air does not rest";

	// flying: no gravity, the velocity carries it
	auto flyer = Monster(kuVec3(0, 64, 200));
	kuPhysics_Monster& fl = flyer->phys;
	fl.UseFlyMove(true);
	fl.SetLinearVelocity(kuVec3(60, 0, 0));
	const float height = fl.GetOrigin().z;
	const int start = gameLocal.time;
	for (int i = 0; i < 30; i++) {
		Tick(fl, vec3_origin);
	}
	EXPECT_FLOAT_EQ(fl.GetOrigin().z, height);
	EXPECT_NEAR(fl.GetOrigin().x, 60.0f * (gameLocal.time - start) * 0.001f, 1e-3f);

	// rising faster than 1 on the ground is airborne
	auto riser = Monster(kuVec3(0, -64, 0));
	kuPhysics_Monster& r = riser->phys;
	Land(r);
	EXPECT_TRUE(r.OnGround());
	r.SetLinearVelocity(kuVec3(0, 0, 300));
	Tick(r, kuVec3(4, 0, 0));
	EXPECT_FALSE(r.OnGround());
	EXPECT_GT(r.GetOrigin().z, 1.0f);

	// a forced delta walks even in the air, and takes its velocity from the delta
	auto forced = Monster(kuVec3(0, -160, 200));
	kuPhysics_Monster& fo = forced->phys;
	fo.ForceDeltaMove(true);
	const float before = fo.GetOrigin().z;
	Tick(fo, kuVec3(4, 0, 0));
	EXPECT_NEAR(fo.GetOrigin().x, 4.0f, 1e-3f);
	EXPECT_FLOAT_EQ(fo.GetOrigin().z, before) << "no step down in reach, no gravity";

	// a velocity move walks by its velocity
	auto paced = Monster(kuVec3(0, 160, 0));
	kuPhysics_Monster& pa = paced->phys;
	Land(pa);
	pa.UseVelocityMove(true);
	const float x0 = pa.GetOrigin().x;
	pa.SetLinearVelocity(kuVec3(100, 0, 0));
	const int step = NextTick();
	pa.Evaluate(step, gameLocal.time);
	EXPECT_NEAR(pa.GetOrigin().x - x0, 100.0f * step * 0.001f, 1e-3f);
}

TEST_F(MonsterMove, FedDeltasTowardThePlayerItClimbsTheStairs) {
	auto player = Player(kuVec3(300, STAIRS_Y, 48));
	auto ent = Monster(kuVec3(0, 64, 0));
	kuPhysics_Monster& m = ent->phys;
	Land(m);
	const float speed = 160.0f;
	bool reached = false;
	for (int i = 0; i < 600 && !reached; i++) {
		kuVec3 to = player->phys.PlayerGetOrigin() - m.GetOrigin();
		to.z = 0.0f;
		const float dist = to.Normalize();
		reached = dist < 40.0f;
		// around the stairs' side first: walk to their foot along the lane
		kuVec3 aim = to;
		if (m.GetOrigin().x < 100.0f) {
			aim = kuVec3(100, STAIRS_Y, 0) - m.GetOrigin();
			aim.z = 0.0f;
			aim.Normalize();
		}
		const int step = TickTime(tick + 1, hz) - TickTime(tick, hz);
		Tick(m, aim * (speed * step * 0.001f));
	}
	EXPECT_TRUE(reached) << "at " << m.GetOrigin().ToString(1);
	EXPECT_NEAR(m.GetOrigin().z, 48.0f, REST);
}

TEST_F(MonsterMove, BoundItCarriesTheVelocityAndAStepOfNoTimeKeepsIt) {
	auto lift = Monster(kuVec3(0, -256, 0));
	auto rider = Monster(kuVec3(0, -256, 100));
	kuPhysics_Monster& m = rider->phys;
	m.SetLinearVelocity(kuVec3(1, 2, 3));
	lift->renderEntity.origin = lift->phys.GetOrigin();  // the master's presented pose carries the rider
	rider->Bind(lift.get(), false);
	lift->renderEntity.origin += kuVec3(0, 0, 31);
	EXPECT_TRUE(m.Evaluate(16, gameLocal.time + 16));
	EXPECT_NEAR(m.GetLinearVelocity().z, 31.0f / 0.016f, 0.1f);
	const kuVec3 carried = m.GetLinearVelocity();
	// a step of no time: the velocity it had, never a division by zero
	EXPECT_TRUE(m.Evaluate(0, gameLocal.time));
	EXPECT_EQ(m.GetLinearVelocity(), carried);
	for (int i = 0; i < 3; i++) {
		EXPECT_TRUE(std::isfinite(m.GetLinearVelocity()[i]));
	}
	rider->Unbind();

	// walking with a step of no time keeps the velocity too, and still walks the delta
	auto walker = Monster(kuVec3(0, 0, 0));
	kuPhysics_Monster& w = walker->phys;
	Land(w);
	Tick(w, kuVec3(4, 0, 0));
	const kuVec3 walking = w.GetLinearVelocity();
	const float x = w.GetOrigin().x;
	w.SetDelta(kuVec3(4, 0, 0));
	w.Evaluate(0, gameLocal.time);
	EXPECT_EQ(w.GetLinearVelocity(), walking);
	EXPECT_NEAR(w.GetOrigin().x, x + 4.0f, 1e-3f);
}

TEST_F(MonsterMove, PushedVelocityOverTheTickAndNoneForNoTime) {
	auto ent = Monster(kuVec3(0, 0, 0));
	kuPhysics_Monster& m = ent->phys;
	m.SaveState();
	m.Translate(kuVec3(8, 0, -4));
	m.SetPushed(16);
	EXPECT_TRUE(m.GetPushedLinearVelocity().Compare(kuVec3(500, 0, -250), 0.01f))
	    << "the monster keeps the downward part";
	const kuVec3 pushed = m.GetPushedLinearVelocity();
	m.SetPushed(0);
	EXPECT_EQ(m.GetPushedLinearVelocity(), pushed);
	m.RestoreState();
	EXPECT_EQ(m.GetOrigin(), m.GetCurrentState().origin);
}

TEST_F(MonsterMove, OutsideTheWorldIsWarnedAboutAndPutToRest) {
	auto ent = Monster(kuVec3(5000, 0, 0));
	kuPhysics_Monster& m = ent->phys;
	m.UseFlyMove(true);
	m.SetLinearVelocity(kuVec3(100, 0, 0));
	EXPECT_EQ(Error([&] { Tick(m, vec3_origin); }), "<no error>");
	EXPECT_TRUE(m.IsAtRest());
	EXPECT_EQ(m.GetLinearVelocity(), vec3_origin);
}

TEST_F(MonsterMove, SnapshotIs321BitsAndReadsBackThroughAnIndependentReader) {
	auto ent = Monster(kuVec3(100, 50, 0));
	kuPhysics_Monster& m = ent->phys;
	Land(m);
	m.SetLinearVelocity(kuVec3(123.4f, -0.5f, 7000.0f));
	m.PutToRest();
	m.SetLinearVelocity(kuVec3(123.4f, -0.5f, 7000.0f));  // wakes again
	m.PutToRest();
	unsigned char buffer[64];
	kuBitMsg msg;
	msg.InitWrite(buffer, sizeof(buffer));
	m.WriteToSnapshot(msg);
	EXPECT_EQ(static_cast<int>(sizeof(buffer)) * 8 - msg.GetRemainingWriteBits(), 321);

	const std::string json = kuSnapshotTool::Decode("monster", buffer, msg.GetSize());
	const monsterPState_s& s = m.GetCurrentState();
	const std::vector<int64_t> origin = kuSnapshotTool::Ints(json, "origin_bits");
	ASSERT_EQ(origin.size(), 3u);
	for (int i = 0; i < 3; i++) {
		EXPECT_EQ(origin[i], kuSnapshotTool::Bits(s.origin[i]));
	}
	EXPECT_EQ(kuSnapshotTool::Int(json, "at_rest"), s.atRest);
	EXPECT_TRUE(kuSnapshotTool::Flag(json, "on_ground"));
	EXPECT_TRUE(kuSnapshotTool::Flag(json, "complete"));
	EXPECT_EQ(kuSnapshotTool::Int(json, "bits_read"), 321);

	// read back into another monster
	auto copy = Monster(kuVec3(0, 0, 0));
	kuBitMsg in;
	in.InitRead(buffer, msg.GetSize());
	copy->phys.ReadFromSnapshot(in);
	const monsterPState_s& c = copy->phys.GetCurrentState();
	EXPECT_EQ(c.origin, s.origin);
	EXPECT_EQ(c.atRest, s.atRest);
	EXPECT_EQ(c.onGround, s.onGround);
	EXPECT_EQ(c.localOrigin, s.localOrigin);
	for (int i = 0; i < 3; i++) {
		EXPECT_NEAR(c.velocity[i], s.velocity[i], std::max(std::fabs(s.velocity[i]) / 1000.0f, 1e-4f));
	}
}

TEST_F(MonsterMove, SnapshotValuesThatAreNotFiniteOrFarAwayAreNotTaken) {
	auto ent = Monster(kuVec3(100, 50, 0));
	kuPhysics_Monster& m = ent->phys;
	const monsterPState_s before = m.GetCurrentState();
	const float nan = std::numeric_limits<float>::quiet_NaN();
	const float inf = std::numeric_limits<float>::infinity();
	unsigned char buffer[64];
	kuBitMsg msg;
	msg.InitWrite(buffer, sizeof(buffer));
	msg.WriteFloat(nan);
	msg.WriteFloat(1e30f);
	msg.WriteFloat(-inf);
	for (int i = 0; i < 3; i++) {
		msg.WriteBits(0x7FFF, 16);  // the largest small float
	}
	msg.WriteFloat(inf);
	msg.WriteFloat(0.0f);
	msg.WriteFloat(0.0f);
	for (int i = 0; i < 3; i++) {
		msg.WriteBits(0, 16);
	}
	msg.WriteLong(77);
	msg.WriteBits(1, 1);
	kuBitMsg in;
	in.InitRead(buffer, msg.GetSize());
	m.ReadFromSnapshot(in);
	const monsterPState_s& s = m.GetCurrentState();
	const kuBounds& world = gameLocal.clip.GetWorldBounds();
	EXPECT_EQ(s.origin.x, before.origin.x) << "not a number keeps the old value";
	EXPECT_LE(s.origin.y, world[1].y + 1024.0f) << "held near the world";
	EXPECT_EQ(s.origin.z, before.origin.z);
	for (int i = 0; i < 3; i++) {
		EXPECT_TRUE(std::isfinite(s.velocity[i]));
		EXPECT_TRUE(std::isfinite(s.localOrigin[i]));
	}
	EXPECT_EQ(s.atRest, 77);
	EXPECT_TRUE(s.onGround);
}

}  // namespace
