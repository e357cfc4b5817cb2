// Forces on rigid bodies in a box room: a constant force at a turned body's
// point, the drag's pull and turn, each field type and apply type with the
// volume and class filters, the grab's strength up to its cap, springs both
// ways, physics objects that go away, the divisions by zero they must skip,
// and the save records.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "game/Game_local.h"
#include "game/SaveGame.h"
#include "game/SysCvar.h"
#include "game/physics/Force.h"
#include "game/physics/tests/RigidBodyRoom.h"
#include "game/tests/GameTestSupport.h"
#include "game/tests/support/SaveFiles.h"
#include "tests/support/TestCommon.h"

namespace {

using kuRigidRoom::Body;
using kuRigidRoom::ExpectVec;

// Builds small bodies in a room, attaches a force to them, calls its Evaluate once and compares
// what the body then holds with numbers worked out by hand. Most tests never step the body, so the
// external force and torque can be read just as the force left them; the drag tool test alone runs
// whole ticks. Frame length comes from gameLocal.time and gameLocal.previousTime, which tests
// change directly. The last two tests write forces to save files and restore them in the same
// order.
const testing::Environment* const environment =
    testing::AddGlobalTestEnvironment(new kuGameTestEnvironment(&testCommon, CopyEngineMaterials));

class ForceTest : public kuRigidRoom::RoomTest {
protected:
	// The room's set-up runs first; the random grabber motion is then switched off because the
	// grab test expects exact pulls.
	void SetUp() override {
		RoomTest::SetUp();
		g_grabberRandomMotion.SetBool(false);
	}
	// A cube of side 16 centred on the given point, without gravity, so that nothing but the
	// tested force changes it. The caller owns the probe, and resetting the pointer destroys its
	// physics too.
	static std::unique_ptr<kuRigidProbe> Cube(const kuVec3& at) {
		auto b = Body(kuBounds(kuVec3(-8, -8, -8), kuVec3(8, 8, 8)), at);
		b->body.SetGravity(vec3_origin);
		return b;
	}
};

// Base physics without mass that records the forces it gets.
class MasslessPhysics : public kuPhysics_Base {
public:
	int forces = 0;
	// Counts the call even when the check fails. An infinite or NaN component, as a division by
	// zero mass would give, fails the test here.
	void AddForce(const int, const kuVec3&, const kuVec3& force) override {
		forces++;
		EXPECT_TRUE(std::isfinite(force.x) && std::isfinite(force.y) && std::isfinite(force.z));
	}
};

TEST_F(ForceTest, AConstantForceActsAtTheTurnedBodysPoint) {
	auto b = Cube(kuVec3(0, 0, 100));
	// A quarter turn about z takes the body's x axis to world y, so the body point (10, 0, 0) lies
	// at (0, 10, 0) from the origin. The torque is then (1000, 0, 0); an unrotated point would
	// give (0, -1000, 0).
	b->body.SetAxis(kuAngles(0, 90, 0).ToMat3());
	kuForce_Constant force;
	force.SetPosition(&b->body, 0, kuVec3(10, 0, 0));
	force.SetForce(kuVec3(0, 0, 100));
	// Put to rest on purpose, so that the next check shows the force waking the body.
	b->body.PutToRest();
	force.Evaluate(gameLocal.time);
	EXPECT_FALSE(b->body.IsAtRest());
	ExpectVec(b->body.GetCurrentState().externalForce, kuVec3(0, 0, 100));
	// applied at origin + (0, 10, 0)
	ExpectVec(b->body.GetCurrentState().externalTorque, kuVec3(0, 10, 0).Cross(kuVec3(0, 0, 100)));

	// Destroying the body must clear the pointer held by the force; the Evaluate that follows then
	// has nothing to act on and must simply return.
	b.reset();
	EXPECT_EQ(force.GetPhysics(), nullptr);
	force.Evaluate(gameLocal.time);
}

TEST_F(ForceTest, TheDragClosesTheDistanceAlongItsLineAndTurnsThePointTowardIt) {
	auto b = Cube(kuVec3(0, 0, 100));
	// The frame in seconds, by which the expected speeds are divided. For example, a 16 ms frame
	// would make the 100 unit gap a speed of 100 * 0.5 / 0.016 = 3125.
	const float dt = (gameLocal.time - gameLocal.previousTime) * 0.001f;
	kuForce_Drag drag;
	drag.SetPhysics(&b->body, 0, vec3_origin);
	drag.SetDragPosition(kuVec3(100, 0, 100));
	b->body.SetLinearVelocity(kuVec3(0, 40, 0));
	drag.Evaluate(gameLocal.time);
	// half of the old velocity kept, half of the distance closed per second's worth of frame
	ExpectVec(b->body.GetLinearVelocity(), kuVec3(100 * 0.5f / dt, 20, 0), 0.05f);
	// The pull acts at the centre, so it gives no turn.
	ExpectVec(b->body.GetAngularVelocity(), vec3_origin);
	ExpectVec(drag.GetDraggedPosition(), kuVec3(0, 0, 100));

	// a point beside the centre swung toward the position at the same distance: only a turn about -z,
	// read back a sixth (the drag sets the velocity through the body-frame tensor)
	drag.SetPhysics(&b->body, 0, kuVec3(0, 10, 0));
	// The dragged point is at (0, 10, 100) and its goal at (10, 0, 100), both 10 from the centre.
	// Going from +y to +x is a quarter turn, hence PI / 2 in the expected rate and its negative
	// sign about z.
	drag.SetDragPosition(kuVec3(10, 0, 100));
	b->body.SetLinearVelocity(vec3_origin);
	drag.Evaluate(gameLocal.time);
	ExpectVec(b->body.GetLinearVelocity(), vec3_origin, 0.05f);
	ExpectVec(b->body.GetAngularVelocity(), kuVec3(0, 0, -kuMath::PI / 2 / dt / 6), 0.01f);

	// a frame of no length steers nothing
	gameLocal.previousTime = gameLocal.time;
	// With both times equal the frame length is zero, and the velocity must come through unchanged
	// instead of being divided by it.
	b->body.SetLinearVelocity(kuVec3(1, 2, 3));
	drag.Evaluate(gameLocal.time);
	ExpectVec(b->body.GetLinearVelocity(), kuVec3(1, 2, 3));
}

TEST_F(ForceTest, TheDragToolPullsARealBodyAndLetsItRestAgain) {
	// the editing cursor's use: a body on the floor dragged up, then let go, falls back and rests
	auto b = Body(kuBounds(kuVec3(-8, -8, -8), kuVec3(8, 8, 8)), kuVec3(0, 0, kuRigidRoom::FLOOR + 8.25f));
	// The cube's half height is 8, so it starts 0.25 above the floor and has to settle first. The
	// bound of 400 ticks keeps a body that never rests from hanging the test.
	for (int i = 0; i < 400 && !b->body.IsAtRest(); i++) {
		gameLocal.previousTime = gameLocal.time;
		gameLocal.time += 16;
		b->body.Evaluate(16, gameLocal.time);
	}
	ASSERT_TRUE(b->body.IsAtRest());
	kuForce_Drag drag;
	drag.Init(0.8f);
	drag.SetPhysics(&b->body, 0, vec3_origin);
	drag.SetDragPosition(kuVec3(0, 0, 120));
	// The drag goes before the body in each tick, so the velocity it sets is used by the step that
	// follows. Gravity is left on here, unlike in Cube, which is why the height gets a wide
	// tolerance.
	for (int i = 0; i < 200; i++) {
		gameLocal.previousTime = gameLocal.time;
		gameLocal.time += 16;
		drag.Evaluate(gameLocal.time);
		b->body.Evaluate(16, gameLocal.time);
	}
	EXPECT_NEAR(b->body.GetOrigin().z, 120, 8);
	EXPECT_FALSE(b->body.IsAtRest()) << "held in the air";
	// Passing no physics object lets go of the body, which then falls under gravity alone.
	drag.SetPhysics(nullptr, 0, vec3_origin);
	int steps = 0;
	while (!b->body.IsAtRest() && steps++ < 2000) {
		gameLocal.previousTime = gameLocal.time;
		gameLocal.time += 16;
		b->body.Evaluate(16, gameLocal.time);
	}
	EXPECT_TRUE(b->body.IsAtRest());
	EXPECT_NEAR(b->body.GetOrigin().z, kuRigidRoom::FLOOR + 8, 0.5f);
}

TEST_F(ForceTest, FieldsPushWhatTouchesTheirVolumeByTypeAndApplyType) {
	struct {
		const char* name;
		forceFieldType_t type;
		forceFieldApplyType_t apply;
		bool playerOnly, monsterOnly;
		// The momentum is multiplied by the inverse mass before it is compared, since an impulse
		// changes velocity by mass while the velocity type does not. The filtered rows expect
		// zeros because the probe passes neither the player nor the monster filter.
		kuVec3 force, velocity, momentum;  // what the body at +x of the field's centre gets
	} rows[] = {
	    {"uniform force", FORCEFIELD_UNIFORM, FORCEFIELD_APPLY_FORCE, false, false, kuVec3(0, 0, 50), vec3_origin,
	     vec3_origin},
	    {"explosion velocity", FORCEFIELD_EXPLOSION, FORCEFIELD_APPLY_VELOCITY, false, false, vec3_origin,
	     kuVec3(50, 0, 0), vec3_origin},
	    {"implosion impulse", FORCEFIELD_IMPLOSION, FORCEFIELD_APPLY_IMPULSE, false, false, vec3_origin, vec3_origin,
	     kuVec3(-50, 0, 0)},
	    {"players only", FORCEFIELD_UNIFORM, FORCEFIELD_APPLY_FORCE, true, false, vec3_origin, vec3_origin,
	     vec3_origin},
	    {"monsters only", FORCEFIELD_UNIFORM, FORCEFIELD_APPLY_FORCE, false, true, vec3_origin, vec3_origin,
	     vec3_origin},
	    {"both: players only", FORCEFIELD_UNIFORM, FORCEFIELD_APPLY_FORCE, true, true, vec3_origin, vec3_origin,
	     vec3_origin},
	};
	for (const auto& r : rows) {
		SCOPED_TRACE(r.name);
		// The field reaches 64 to each side of x = 0. This cube spans x from 12 to 28 and is
		// touched, while the other spans 192 to 208 and must stay untouched.
		auto inside = Cube(kuVec3(20, 0, 100));
		auto outside = Cube(kuVec3(200, 0, 100));
		kuForce_Field field;
		field.SetClipModel(new kuClipModel(kuTraceModel(kuBounds(kuVec3(-64, -64, -64), kuVec3(64, 64, 64)))));
		field.GetClipModel()->SetPosition(kuVec3(0, 0, 100), mat3_identity);
		if (r.type == FORCEFIELD_UNIFORM) {
			field.Uniform(kuVec3(0, 0, 50));
		} else if (r.type == FORCEFIELD_EXPLOSION) {
			field.Explosion(50);
		} else {
			field.Implosion(50);
		}
		field.SetApplyType(r.apply);
		field.SetPlayerOnly(r.playerOnly);
		field.SetMonsterOnly(r.monsterOnly);
		field.Evaluate(gameLocal.time);
		ExpectVec(inside->body.GetCurrentState().externalForce, r.force);
		// One formula serves every row, as at most one of the two terms is not zero: the explosion
		// expects 50 outright, the implosion -50 times the inverse mass.
		ExpectVec(inside->body.GetLinearVelocity(), r.velocity + r.momentum * inside->body.GetInverseMass(), 1e-4f);
		ExpectVec(outside->body.GetCurrentState().externalForce, vec3_origin);
		ExpectVec(outside->body.GetLinearVelocity(), vec3_origin);
	}

	kuForce_Field field;
	field.Uniform(kuVec3(0, 0, 50));
	EXPECT_EQ(field.GetDir(), kuVec3(0, 0, 1));
	EXPECT_EQ(field.GetMagnitude(), 50.0f);
	// A zero vector has no direction to normalize, so the earlier one has to stay while the
	// magnitude drops to 0.
	field.Uniform(vec3_origin);
	EXPECT_EQ(field.GetDir(), kuVec3(0, 0, 1)) << "no force keeps a unit direction";
	EXPECT_EQ(field.GetMagnitude(), 0.0f);
	field.Evaluate(gameLocal.time);  // no volume: nothing
}

TEST_F(ForceTest, ARandomTorqueTurnsByTheGamesGenerator) {
	auto inside = Cube(kuVec3(0, 0, 100));
	kuForce_Field field;
	field.SetClipModel(new kuClipModel(kuTraceModel(kuBounds(kuVec3(-64, -64, -64), kuVec3(64, 64, 64)))));
	field.GetClipModel()->SetPosition(kuVec3(0, 0, 100), mat3_identity);
	field.Uniform(kuVec3(50, 0, 0));
	field.RandomTorque(2.0f);
	// The game's generator and the mirror start from the same seed, so the mirror can foretell the
	// random axis.
	gameLocal.random.SetSeed(7);
	kuRandom mirror(7);
	kuVec3 t;
	// Three draws in x, y, z order, each moved from 0..1 to -1..1. Another order or number of
	// draws would give another axis.
	for (int i = 0; i < 3; i++) {
		t[i] = 2.0f * (mirror.RandomFloat() - 0.5f);
	}
	t.Normalize();
	field.Evaluate(gameLocal.time);
	// The push is applied off centre: the arm is the random axis crossed with the push direction,
	// scaled by the torque setting of 2.
	const kuVec3 arm = t.Cross(kuVec3(1, 0, 0)) * 2.0f;
	ExpectVec(inside->body.GetCurrentState().externalTorque, arm.Cross(kuVec3(50, 0, 0)), 1e-3f);
	// Equal seeds show that the field took its numbers from the game's generator and drew as many
	// as the mirror did.
	EXPECT_EQ(gameLocal.random.GetSeed(), mirror.GetSeed());
}

TEST_F(ForceTest, TheGrabPullsHarderNearItsGoalUpToItsCapAndDampsNearIt) {
	struct {
		float distance;
		// Pull divided by mass. The rows for 40, 100 and 200 fit 500 * distance + 1000; at 300
		// that would be 151000, but the cap holds it at 120000. At 20 it would be 11000, and the
		// extra strength close to the goal makes it 17000.
		float perMass;
		bool damped;
	} rows[] = {
	    {20, 17000, true}, {40, 21000, true}, {100, 51000, true}, {200, 101000, false}, {300, 120000, false},
	};
	for (const auto& r : rows) {
		SCOPED_TRACE(r.distance);
		auto b = Cube(kuVec3(0, 0, 100));
		// This velocity is across the pull, which runs along x, so z shows the damping alone: 8 *
		// 0.25 = 2 where it applies, and 8 where it does not.
		b->body.SetLinearVelocity(kuVec3(0, 0, 8));
		kuForce_Grab grab;
		grab.Init(0.25f);
		grab.SetPhysics(&b->body, 0, kuVec3(r.distance, 0, 100));
		grab.Evaluate(gameLocal.time);
		EXPECT_NEAR(grab.GetDistanceToGoal(), r.distance, 1e-3f);
		// The tolerance grows with the expected force, because a fixed one would be too fine for
		// floats of this size.
		ExpectVec(b->body.GetCurrentState().externalForce, kuVec3(b->body.GetMass() * r.perMass, 0, 0),
		          b->body.GetMass() * r.perMass * 1e-5f);
		EXPECT_NEAR(b->body.GetLinearVelocity().z, r.damped ? 2.0f : 8.0f, 1e-4f);
	}

	// a body without mass takes no pull instead of a division by zero
	MasslessPhysics massless;
	kuForce_Grab grab;
	grab.SetPhysics(&massless, 0, kuVec3(20, 0, 0));
	grab.Evaluate(gameLocal.time);
	// The force must not be applied at all, though the distance to the goal is still measured.
	EXPECT_EQ(massless.forces, 0);
	EXPECT_NEAR(grab.GetDistanceToGoal(), 20, 1e-4f);
	// A damping of 1 is not kept and 0.5 stands in for it, whereas 0.25 above and 0.75 in the save
	// test are taken as given.
	grab.Init(1.0f);
	EXPECT_EQ(grab.GetDamping(), 0.5f);
}

TEST_F(ForceTest, SpringsPullWhenStretchedAndPushWhenCompressed) {
	struct {
		const char* name;
		float length;
		// The size goes with the square of the distance from the rest length of 10: at 12 it is 2
		// * 2 * 100 = 400 pulling, at 8 it is 2 * 2 * 300 = 1200 pushing. Stretching and
		// compressing use separate constants.
		float size;  // toward each other
	} rows[] = {{"stretched", 12, 4 * 100}, {"compressed", 8, -4 * 300}, {"at rest", 10, 0}};
	for (const auto& r : rows) {
		SCOPED_TRACE(r.name);
		auto a = Cube(kuVec3(0, 0, 100));
		auto b = Cube(kuVec3(r.length, 0, 100));
		kuForce_Spring spring;
		spring.InitSpring(100, 300, 0, 10);
		spring.SetPosition(&a->body, 0, vec3_origin, &b->body, 0, vec3_origin);
		spring.Evaluate(gameLocal.time);
		ExpectVec(a->body.GetCurrentState().externalForce, kuVec3(r.size, 0, 0), 1e-2f);
		ExpectVec(b->body.GetCurrentState().externalForce, kuVec3(-r.size, 0, 0), 1e-2f);
	}

	// one end fixed in the world; damping pulls against the ends' relative speed
	auto a = Cube(kuVec3(0, 0, 100));
	a->body.SetLinearVelocity(kuVec3(-5, 0, 0));
	kuForce_Spring anchored;
	anchored.InitSpring(100, 100, 2, 10);
	// Without a second physics object the point is a world position, here 12 from the body's
	// centre.
	anchored.SetPosition(&a->body, 0, vec3_origin, nullptr, 0, kuVec3(12, 0, 100));
	anchored.Evaluate(gameLocal.time);
	// stretched by 2: 400 toward the anchor, plus damping 2 × 5 of the ends moving apart
	ExpectVec(a->body.GetCurrentState().externalForce, kuVec3(400 - 2 * 5, 0, 0), 1e-2f);

	// ends at one place have no direction: nothing, and nothing that is not a number
	auto c = Cube(kuVec3(50, 0, 100));
	kuForce_Spring folded;
	// Both ends are at (50, 0, 100), so the line between them has no length to divide by. The
	// comparison with zero would also fail on a NaN.
	folded.SetPosition(&c->body, 0, vec3_origin, nullptr, 0, kuVec3(50, 0, 100));
	folded.Evaluate(gameLocal.time);
	ExpectVec(c->body.GetCurrentState().externalForce, vec3_origin);
}

TEST_F(ForceTest, APhysicsObjectThatGoesAwayLeavesEveryForce) {
	auto shared = Cube(kuVec3(0, 0, 100));
	auto left = Cube(kuVec3(-20, 0, 100));
	auto right = Cube(kuVec3(20, 0, 100));
	// The shared body is the second end of one spring and the first end of the other, so both
	// slots are tested, and the surviving end must stay set.
	kuForce_Spring s1, s2;
	s1.SetPosition(&left->body, 0, vec3_origin, &shared->body, 0, vec3_origin);
	s2.SetPosition(&shared->body, 0, vec3_origin, &right->body, 0, vec3_origin);
	kuForce_Grab grab;
	grab.SetPhysics(&shared->body, 0, vec3_origin);
	kuForce_Drag drag;
	drag.SetPhysics(&shared->body, 0, vec3_origin);
	shared.reset();
	EXPECT_EQ(s1.GetPhysics1(), &left->body);
	EXPECT_EQ(s1.GetPhysics2(), nullptr);
	EXPECT_EQ(s2.GetPhysics1(), nullptr);
	EXPECT_EQ(s2.GetPhysics2(), &right->body);
	EXPECT_EQ(grab.GetPhysics(), nullptr);
	EXPECT_EQ(drag.GetPhysics(), nullptr);
	// Springs with one end gone and forces with no body at all must still be callable without
	// touching the destroyed object.
	s1.Evaluate(gameLocal.time);
	s2.Evaluate(gameLocal.time);
	grab.Evaluate(gameLocal.time);
	drag.Evaluate(gameLocal.time);
}

TEST_F(ForceTest, SaveRecordsRoundTripAndRefuseUnknownTypes) {
	kuForce_Constant constant;
	constant.SetPosition(nullptr, 3, kuVec3(1, 2, 3));
	constant.SetForce(kuVec3(4, 5, 6));
	kuForce_Grab grab;
	grab.Init(0.75f);
	grab.SetPhysics(nullptr, 2, kuVec3(7, 8, 9));
	kuForce_Field field;
	field.Explosion(33);
	field.SetApplyType(FORCEFIELD_APPLY_IMPULSE);
	field.SetClipModel(new kuClipModel(kuTraceModel(kuBounds(kuVec3(-4, -4, -4), kuVec3(4, 4, 4)))));
	SaveFiles files;
	files.Write([&](kuSaveGame& save) {
		// The object list is written before any record, matching CreateObjects, which runs before
		// the first Restore.
		save.WriteObjectList();
		constant.Save(&save);
		grab.Save(&save);
		field.Save(&save);
	});
	kuForce_Constant constantBack;
	kuForce_Grab grabBack;
	kuForce_Field fieldBack;
	{
		kuRestoreGame restore = files.Reader();
		restore.CreateObjects();
		// The records are read in the order they were written; swapping two would read one force's
		// data as another's.
		ASSERT_EQ(Error([&] {
			          constantBack.Restore(&restore);
			          grabBack.Restore(&restore);
			          fieldBack.Restore(&restore);
		          }),
		          "<no error>");
	}
	EXPECT_EQ(constantBack.GetForce(), kuVec3(4, 5, 6));
	EXPECT_EQ(grabBack.GetDamping(), 0.75f);
	EXPECT_EQ(fieldBack.GetFieldType(), FORCEFIELD_EXPLOSION);
	EXPECT_EQ(fieldBack.GetMagnitude(), 33.0f);
	ASSERT_NE(fieldBack.GetClipModel(), nullptr);
	EXPECT_EQ(fieldBack.GetClipModel()->GetBounds(), field.GetClipModel()->GetBounds());

	// a field record whose type is out of range
	SaveFiles bad;
	bad.Write([&](kuSaveGame& save) {
		save.WriteObjectList();
		// The field type leads the record, so this one value is enough to reach the range check,
		// and the error must name it.
		save.WriteInt(7);
	});
	kuRestoreGame restore = bad.Reader();
	restore.CreateObjects();
	EXPECT_NE(Error([&] { fieldBack.Restore(&restore); }).find("invalid type 7"), std::string::npos);
}

}  // namespace

namespace {

TEST_F(ForceTest, RestoringABodyAndItsForcesSurvivesEveryAllocationFailure) {
	kuPhysics_RigidBody body;
	body.SetClipModel(new kuClipModel(kuTraceModel(kuBounds(kuVec3(-8, -8, -8), kuVec3(8, 8, 8)))), 1.0f);
	body.SetLinearVelocity(kuVec3(1, 2, 3));
	kuForce_Constant constant;
	kuForce_Grab grab;
	kuForce_Field field;
	field.Implosion(5);
	field.SetClipModel(new kuClipModel(kuTraceModel(kuBounds(kuVec3(-4, -4, -4), kuVec3(4, 4, 4)))));
	SaveFiles files;
	files.Write([&](kuSaveGame& save) {
		save.WriteObjectList();
		body.Save(&save);
		constant.Save(&save);
		grab.Save(&save);
		field.Save(&save);
	});
	const int runs = kuTestSweepAllocationFailures([&] {
		// Each run reads the file from its start again, since the run before has already moved
		// through it.
		files.Reopen();
		kuRestoreGame restore = files.Reader();
		// The restored objects live inside the run, so each attempt starts with fresh ones and a
		// partly restored set is destroyed when it ends.
		kuPhysics_RigidBody back;
		kuForce_Constant constantBack;
		kuForce_Grab grabBack;
		kuForce_Field fieldBack;
		restore.CreateObjects();
		back.Restore(&restore);
		constantBack.Restore(&restore);
		grabBack.Restore(&restore);
		fieldBack.Restore(&restore);
		// A run counts as complete when both clip models are back and the momentum equals the
		// saved one exactly.
		return back.GetClipModel() != nullptr && fieldBack.GetClipModel() != nullptr &&
		       back.GetCurrentState().linearMomentum == body.GetCurrentState().linearMomentum;
	});
	// Three is one failing run for each of the two clip models and one that gets through; more
	// allocations may add runs.
	EXPECT_GE(runs, 3) << "both clip models fail in turn";
}

}  // namespace
