// Rigid bodies: mass properties and the inertia clamp, steps against hand
// computed Euler steps, collisions and the rest test in a box room, the drop to
// the floor, binding, the control operations, saves and the 240-bit snapshot
// with the values a hostile host may send, and client interpolation.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <limits>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "framework/console/CVarSystem.h"
#include "game/Entity.h"
#include "game/Game_local.h"
#include "game/SaveGame.h"
#include "game/SysCvar.h"
#include "game/physics/Clip.h"
#include "game/physics/Physics_RigidBody.h"
#include "game/physics/tests/PythonTool.h"
#include "game/physics/tests/RigidBodyRoom.h"
#include "game/physics/tests/SnapshotTool.h"
#include "game/tests/GameTestSupport.h"
#include "game/tests/support/SaveFiles.h"
#include "kulib/BitMsg.h"
#include "tests/support/TestCommon.h"

namespace {

using kuRigidRoom::Body;
using kuRigidRoom::ExpectVec;

// Drives rigid bodies one game step at a time: a test builds a probe entity, sets its state,
// advances the game clock itself, calls Evaluate and reads the state back. Expected values come
// from sums worked out in place, from a small bit reader below, or from Python tools that get the
// same bytes or a log of the run. The room fixture gives each test a freshly loaded collision
// world, while the probe records the collisions its body reports. The environment is registered
// while globals are initialised because gtest needs it before the tests run, and gtest then owns
// it.
const testing::Environment* const environment =
    testing::AddGlobalTestEnvironment(new kuGameTestEnvironment(&testCommon, CopyEngineMaterials));

// Names the suite for TEST_F and takes everything else from RoomTest. TearDown puts back the
// render world, the clip and the map but no console variable, so a test that switches one on has
// to switch it off again itself.
class RigidBodyTest : public kuRigidRoom::RoomTest {};

// ---- mass properties --------------------------------------------------------------------------

TEST_F(RigidBodyTest, MassPropertiesBalanceTheInertiaAndFallBackForNoMass) {
	// The clamp holds the largest diagonal inertia to ten times the smallest. For half extents a,
	// b, c the diagonal goes as b²+c², a²+c², a²+b²: the plank gives 20, 4100 and 4112, a ratio
	// above 200, while the slab gives 272, 272 and 512, under 2, and is left as it is.
	struct {
		const char* name;
		kuVec3 size;  // half extents of a box
		bool unbalanced;
	} rows[] = {
	    {"cube", kuVec3(8, 8, 8), false},
	    {"plank", kuVec3(64, 4, 2), true},
	    {"slab", kuVec3(16, 16, 4), false},
	};
	cvarSystem->SetCVarInteger("developer", 1);
	for (const auto& r : rows) {
		SCOPED_TRACE(r.name);
		// Emptied for each row, so the warning count and the text at index 0 belong to this row's
		// body and not to the one before.
		testCommon.Clear();
		auto b = Body(kuBounds(-r.size, r.size), kuVec3(0, 0, 100));
		// Sizes are half extents, hence the factor 8, and Body uses a density of 1, so the mass
		// equals the volume: 8 × 8 × 8 × 8 = 4096 for the cube and 8 × 16 × 16 × 4 = 8192 for the
		// slab.
		const float volume = 8 * r.size.x * r.size.y * r.size.z;
		EXPECT_NEAR(b->body.GetMass(), volume, volume * 1e-4f);
		const kuMat3& I = b->body.GetInertiaTensor();
		const float smallest = std::min({I[0][0], I[1][1], I[2][2]});
		EXPECT_LE(std::max({I[0][0], I[1][1], I[2][2]}) / smallest, 10.0f * 1.0001f);
		EXPECT_EQ(testCommon.dwarnings.size(), r.unbalanced ? 1u : 0u);
		if (r.unbalanced) {
			EXPECT_NE(testCommon.dwarnings[0].find("unbalanced inertia tensor for entity"), std::string::npos);
			// both others become exactly ten times the smallest
			int others = 0;
			// Counts the diagonal entries equal to ten times the smallest. The smallest itself is
			// nine times its own size away from that mark, so a correct clamp counts exactly two
			// whichever axis is the smallest.
			for (int i = 0; i < 3; i++) {
				others += std::fabs(I[i][i] - 10.0f * smallest) <= 1e-3f * smallest ? 1 : 0;
			}
			EXPECT_EQ(others, 2);
		}
		// the inverse is one sixth of the plain inverse
		const kuMat3 product = I * b->body.GetInverseInertiaTensor();
		// If J is a sixth of the true inverse then I · J is a sixth of the identity. This factor
		// is why the angular velocity getter in later tests reads back a sixth of what was set.
		for (int i = 0; i < 3; i++) {
			EXPECT_NEAR(product[i][i], 1.0f / 6.0f, 1e-4f);
		}
	}
	cvarSystem->SetCVarInteger("developer", 0);

	// a density of 0 gives no mass
	testCommon.Clear();
	// Built from Spawned because Body fixes the density at 1. With no usable mass the body falls
	// back to a mass of 1 and an identity inertia tensor, so later divisions by the mass stay
	// defined.
	auto none = kuRigidRoom::Spawned();
	none->body.SetClipModel(new kuClipModel(kuTraceModel(kuBounds(kuVec3(-8, -8, -8), kuVec3(8, 8, 8)))), 0.0f);
	EXPECT_EQ(none->body.GetMass(), 1.0f);
	EXPECT_EQ(none->body.GetInertiaTensor(), mat3_identity);
	ASSERT_EQ(testCommon.warnings.size(), 1u);
	EXPECT_NE(testCommon.warnings[0].find("invalid mass for entity"), std::string::npos);

	// SetMass rescales the inertia and refuses a mass that would divide by zero
	auto cube = Body(kuBounds(kuVec3(-8, -8, -8), kuVec3(8, 8, 8)), kuVec3(0, 0, 100));
	// Inertia is proportional to mass, so doubling the mass from 4096 to 8192 has to double the
	// tensor entry. Both old values are copied first because SetMass changes them in place.
	const float i00 = cube->body.GetInertiaTensor()[0][0];
	const float m = cube->body.GetMass();
	cube->body.SetMass(2 * m);
	EXPECT_NEAR(cube->body.GetInertiaTensor()[0][0], 2 * i00, i00 * 1e-5f);
	EXPECT_NEAR(cube->body.GetInverseMass(), 1.0f / (2 * m), 1e-9f);
	// The refused call leaves the earlier mass in force; it does not fall back to 1 as a missing
	// density does.
	cube->body.SetMass(0.0f);
	EXPECT_NEAR(cube->body.GetMass(), 2 * m, 1e-3f);
}

// Range checks refuse a bad call and keep the old values; they don't clamp to the nearest limit.
TEST_F(RigidBodyTest, FrictionAndBouncynessAreTakenOnlyInRange) {
	auto b = kuRigidRoom::Spawned();
	// One factor out of range refuses the whole call: the linear 0.5 is valid, yet the linear
	// friction still reads its default 0.6, and the contact friction its default 0.
	b->body.SetFriction(0.5f, 0.5f, 1.5f);
	float l, a, c;
	b->body.GetFriction(l, a, c);
	EXPECT_EQ(l, 0.6f);
	EXPECT_EQ(c, 0.0f);
	b->body.SetFriction(0.1f, 0.2f, 0.3f);
	b->body.GetFriction(l, a, c);
	EXPECT_EQ(a, 0.2f);
	// The upper limit is inclusive: 1.0 is taken, and 1.01 leaves that 1.0 in place.
	b->body.SetBouncyness(1.0f);
	EXPECT_EQ(b->body.GetBouncyness(), 1.0f);
	b->body.SetBouncyness(1.01f);
	EXPECT_EQ(b->body.GetBouncyness(), 1.0f);
}

// ---- steps ------------------------------------------------------------------------------------

TEST_F(RigidBodyTest, FreeFallFollowsTheEulerStepsWithFrictionAndGravityOutsideTheIntegrator) {
	// From a height of 200 the ten steps fall about 12 units, so the box never gets near the floor
	// and no collision or contact friction enters the sums.
	auto b = Body(kuBounds(kuVec3(-8, -8, -8), kuVec3(8, 8, 8)), kuVec3(0, 0, 200));
	const float g = b->body.GetGravity().z;
	const float mass = b->body.GetMass();
	const float dt = 0.016f;
	// the float model: position from the old momentum, momentum damped by the linear friction
	float z = 200.0f, p = 0.0f;
	for (int step = 0; step < 10; step++) {
		gameLocal.time += 16;
		EXPECT_TRUE(b->body.Evaluate(16, gameLocal.time));
		// The new height is worked out from the momentum before this step changes it, so the order
		// of these lines matters. In the first step p is 0 and z stays at 200; the step leaves a
		// velocity of -1066 × 0.016 = -17.056, and the second step moves the box by 17.056 × 0.016
		// = 0.27.
		const float newZ = z + (1.0f / mass) * p * dt;
		// Friction damps the old momentum only; the gravity of this step is added whole
		// afterwards. Damping the sum of both would drift from the body a little more each step.
		p = p + (-0.6f * p) * dt + g * mass * dt;
		z = newZ;
		EXPECT_NEAR(b->body.GetOrigin().z, z, 1e-3f) << step;
		EXPECT_NEAR(b->body.GetCurrentState().linearMomentum.z, p, std::fabs(p) * 1e-5f) << step;
	}
	EXPECT_EQ(b->body.GetNumContacts(), 0);
	EXPECT_FALSE(b->body.IsAtRest());
}

TEST_F(RigidBodyTest, ABodyDroppedOnTheFloorBouncesComesToRestAndWakesOnAnImpulse) {
	auto b = Body(kuBounds(kuVec3(-8, -8, -8), kuVec3(8, 8, 8)), kuVec3(0, 0, 64));
	int steps = 0;
	// The cap of 2000 steps, 32 seconds of game time, turns a body that never settles into a
	// failed assertion instead of an endless loop.
	while (!b->body.IsAtRest() && steps < 2000) {
		gameLocal.time += 16;
		b->body.Evaluate(16, gameLocal.time);
		steps++;
	}
	ASSERT_TRUE(b->body.IsAtRest()) << "no rest after " << steps << " steps";
	EXPECT_NEAR(b->body.GetOrigin().z, kuRigidRoom::FLOOR + 8, 0.5f);
	// Coming to rest also takes the entity off the physics think list, which is what makes a
	// resting body free: Settle and the game clock loop skip entities without this flag.
	EXPECT_EQ(b->thinkFlags & TF_PHYSICS, 0);
	EXPECT_EQ(b->body.GetRestStartTime(), gameLocal.time);
	ExpectVec(b->body.GetCurrentState().linearMomentum, vec3_origin);

	const kuVec3 at = b->body.GetOrigin();
	gameLocal.time += 16;
	// Evaluate returns whether the body moved, so a resting body answers false and keeps its place
	// even though time goes on.
	EXPECT_FALSE(b->body.Evaluate(16, gameLocal.time));
	ExpectVec(b->body.GetOrigin(), at);

	// An impulse is a change of momentum, so 100 times the mass gives 100 units per second
	// upwards. It acts at the centre and adds no spin. The next step then lifts the box by about
	// 100 × 0.016 = 1.6 units.
	b->body.ApplyImpulse(0, b->body.GetOrigin(), kuVec3(0, 0, 100 * b->body.GetMass()));
	EXPECT_FALSE(b->body.IsAtRest());
	EXPECT_NE(b->thinkFlags & TF_PHYSICS, 0);
	gameLocal.time += 16;
	EXPECT_TRUE(b->body.Evaluate(16, gameLocal.time));
	EXPECT_GT(b->body.GetOrigin().z, at.z);
}

// The owner's answer to a collision decides: one that asks to stop ends the fall where it hits.
TEST_F(RigidBodyTest, AnOwnerThatAsksToStopAtACollisionRestsTheBodyThere) {
	auto b = Body(kuBounds(kuVec3(-8, -8, -8), kuVec3(8, 8, 8)), kuVec3(0, 0, 64));
	// Makes the probe's Collide return true, which is the owner's request to stop.
	b->stops = true;
	int steps = 0;
	// Ends with the first collision the probe records, so the clock still stands at the step of
	// the hit when the rest start time is compared below.
	while (b->collided.empty() && steps < 200) {
		gameLocal.time += 16;
		b->body.Evaluate(16, gameLocal.time);
		steps++;
	}
	ASSERT_EQ(b->collided.size(), 1u) << "no collision after " << steps << " steps";
	// Falling the 56 units down to the floor gives roughly √(2 × 1066 × 56) = 345 units per
	// second, so -100 is a loose bound that mainly proves the sign and that the velocity was taken
	// before the response.
	EXPECT_LT(b->collided[0].z, -100.0f) << "the relative velocity, falling";
	EXPECT_EQ(b->body.GetRestStartTime(), gameLocal.time);
	const kuVec3 at = b->body.GetOrigin();
	// Ten more steps show that the stop lasts: the body neither sinks nor reports a second
	// collision.
	for (int i = 0; i < 10; i++) {
		gameLocal.time += 16;
		b->body.Evaluate(16, gameLocal.time);
	}
	ExpectVec(b->body.GetOrigin(), at);
	EXPECT_EQ(b->collided.size(), 1u);
}

// Calls the collision response directly through ExposedBody with hand made traces, so the expected
// momentum follows from the row alone. The impulse is the numerator over the sum of the inverse
// masses, where the numerator is 1.6 times the approach speed but at least 10.
TEST_F(RigidBodyTest, ACollisionGivesTheMinimumImpulseAndHalvesAtTinyFractions) {
	auto other = Body(kuBounds(kuVec3(-8, -8, -8), kuVec3(8, 8, 8)), kuVec3(20, 0, 0));
	other->body.SetMass(4.0f);
	const float m = 2.0f;
	// For a speed of 5 the product 1.6 × 5 = 8 lies under the minimum, so 10 is used, and likewise
	// for a body already moving away. An entity number with nothing behind it counts as immovable
	// like the world, while a real body adds its inverse mass of 1/4.
	struct {
		const char* name;
		float speed;  // along -n, into the surface
		float fraction;
		int entityNum;
		float numerator;
		bool halved;
		float otherInverseMass;
	} rows[] = {
	    {"slow", 5, 0.5f, ENTITYNUM_WORLD, 10, false, 0},
	    {"moving away", -5, 0.5f, ENTITYNUM_WORLD, 10, false, 0},
	    {"fast", 300, 0.5f, ENTITYNUM_WORLD, 1.6f * 300, false, 0},
	    {"tiny fraction", 300, 0.00005f, ENTITYNUM_WORLD, 1.6f * 300, true, 0},
	    {"no such entity", 300, 0.5f, 1234, 1.6f * 300, false, 0},
	    {"a body", 300, 0.5f, -1, 1.6f * 300, false, 0.25f},
	};
	for (const auto& r : rows) {
		SCOPED_TRACE(r.name);
		// A new body per row, because the response changes the momentum and a reused body would
		// carry it into the next row.
		kuRigidRoom::ExposedBody body;
		body.SetMass(m);
		body.SetLinearVelocity(kuVec3(r.speed, 0, 0));
		trace_s tr;
		// Clears the fields the rows don't set, so the response reads zeros there and not stack
		// contents.
		memset(&tr, 0, sizeof(tr));
		tr.fraction = r.fraction;
		tr.contact.point = kuVec3(8, 0, 0);  // straight ahead of the centre: no angular part
		tr.contact.normal = kuVec3(-1, 0, 0);
		// The row's -1 stands for the other body, whose entity number is only known once it has
		// been registered.
		tr.contact.entityNum = r.entityNum < 0 ? other->entityNumber : r.entityNum;
		kuVec3 impulse;
		EXPECT_FALSE(body.Impulse(tr, impulse));
		// The contact point and the normal lie on one line through the centre, so their cross
		// product is zero and no inertia term joins the divisor. The fast row gives 480 / 0.5 =
		// 960; against the body of mass 4 it is 480 / 0.75 = 640.
		const float size = r.numerator / (1.0f / m + r.otherInverseMass);
		ExpectVec(impulse, kuVec3(-size, 0, 0), size * 1e-5f);
		// The halving applies to the momentum after the impulse and not to the impulse handed
		// back. The fast row ends at 600 - 960 = -360, and the tiny fraction row, with the same
		// impulse, at -180.
		const float px = (r.speed * m - size) * (r.halved ? 0.5f : 1.0f);
		EXPECT_NEAR(body.GetCurrentState().linearMomentum.x, px, std::fabs(px) * 1e-5f);
		ExpectVec(body.GetCurrentState().angularMomentum, vec3_origin);
	}
}

// Checks each limit of the rest test from both sides. The rows don't step the body between setting
// a velocity and asking, so gravity and friction can't shift a speed across its limit, and the
// contacts found by the first step stay valid for all of them.
TEST_F(RigidBodyTest, TheRestTestNeedsThreeContactsAHullAroundTheCentreAndLowSpeeds) {
	auto b = Body(kuBounds(kuVec3(-8, -8, -8), kuVec3(8, 8, 8)), kuVec3(0, 0, kuRigidRoom::FLOOR + 8.1f));
	// one step finds the floor along gravity; the rows below only wake it
	gameLocal.time += 16;
	b->body.Evaluate(16, gameLocal.time);
	ASSERT_GE(b->body.GetNumContacts(), 3);
	const float mass = b->body.GetMass();
	// The limits differ by direction: along gravity it lies between 20 and 20.5 whichever way the
	// body moves, across gravity between 9.9 and 10.1, and for turning between 3.1 and 3.2 as the
	// getter reads it.
	struct {
		const char* name;
		kuVec3 velocity;
		float angularZ;  // read-back angular speed about z
		bool rest;
	} rows[] = {
	    {"still", kuVec3(0, 0, 0), 0, true},
	    {"vertical 20", kuVec3(0, 0, 20), 0, true},
	    {"vertical 20.5", kuVec3(0, 0, 20.5f), 0, false},
	    {"vertical -20.5", kuVec3(0, 0, -20.5f), 0, false},
	    {"sideways 9.9", kuVec3(9.9f, 0, 0), 0, true},
	    {"sideways 10.1", kuVec3(0, 10.1f, 0), 0, false},
	    {"turning 3.1", kuVec3(0, 0, 0), 3.1f, true},
	    {"turning 3.2", kuVec3(0, 0, 0), 3.2f, false},
	};
	// Both velocities are set in each row, zeros included, so nothing is left over from the row
	// before.
	for (const auto& r : rows) {
		SCOPED_TRACE(r.name);
		b->body.SetLinearVelocity(r.velocity);
		// the getter reads a sixth of what the setter took
		b->body.SetAngularVelocity(kuVec3(0, 0, 6 * r.angularZ));
		EXPECT_NEAR(b->body.GetAngularVelocity().z, r.angularZ, 1e-3f);
		EXPECT_NEAR(b->body.GetCurrentState().linearMomentum.z, r.velocity.z * mass, 1e-2f);
		EXPECT_EQ(b->body.TestIfAtRest(), r.rest);
	}

	// two contacts are never enough, however slow
	b->body.SetLinearVelocity(vec3_origin);
	b->body.SetAngularVelocity(vec3_origin);
	// Rolled by 45 degrees, the box stands on one edge. Its centre is then half a diagonal, 8 ×
	// √2, above the floor, and only the two ends of that edge can touch.
	auto edge = Body(kuBounds(kuVec3(-8, -8, -8), kuVec3(8, 8, 8)), kuVec3(40, 0, kuRigidRoom::FLOOR + 8 * 1.41421f));
	edge->body.SetAxis(kuAngles(0, 0, 45).ToMat3());
	edge->body.NoContact();
	gameLocal.time += 16;
	edge->body.Evaluate(16, gameLocal.time);
	edge->body.EvaluateContacts();
	EXPECT_LT(edge->body.GetNumContacts(), 3);
	EXPECT_FALSE(edge->body.TestIfAtRest());
}

TEST_F(RigidBodyTest, DropToFloorFallsInStepsOf128AndRests) {
	// The clear height under the box is 200, so the drop goes 200 to 72 in the first step and 72
	// to 0 in the second, and the third starts on the floor.
	auto b = Body(kuBounds(kuVec3(-8, -8, -8), kuVec3(8, 8, 8)), kuVec3(0, 0, kuRigidRoom::FLOOR + 8 + 200));
	b->body.DropToFloor();
	std::vector<float> heights;
	// The flag is read before each step, so the step that finds the floor under the body and ends
	// the drop is still recorded. That is why three heights are expected for two steps of falling.
	for (int step = 0; step < 10 && b->body.IsDroppingToFloor(); step++) {
		gameLocal.time += 16;
		EXPECT_TRUE(b->body.Evaluate(16, gameLocal.time));
		heights.push_back(b->body.GetOrigin().z - kuRigidRoom::FLOOR - 8);
	}
	ASSERT_EQ(heights.size(), 3u);
	EXPECT_NEAR(heights[0], 72, 0.3f);
	// traces stop a contact epsilon short
	EXPECT_NEAR(heights[1], 0, 0.3f);
	EXPECT_EQ(heights[2], heights[1]);  // the drop that starts touching rests
	EXPECT_TRUE(b->body.IsAtRest());

	// starting inside a solid rests where it is, with the developer warning
	cvarSystem->SetCVarInteger("developer", 1);
	testCommon.Clear();
	// The centre is at floor level, so the lower half of the box is inside the floor brush from
	// the start.
	auto stuck = Body(kuBounds(kuVec3(-8, -8, -8), kuVec3(8, 8, 8)), kuVec3(0, 0, kuRigidRoom::FLOOR));
	stuck->body.DropToFloor();
	gameLocal.time += 16;
	stuck->body.Evaluate(16, gameLocal.time);
	EXPECT_TRUE(stuck->body.IsAtRest());
	ExpectVec(stuck->body.GetOrigin(), kuVec3(0, 0, kuRigidRoom::FLOOR));
	ASSERT_FALSE(testCommon.dwarnings.empty());
	EXPECT_NE(testCommon.dwarnings[0].find("rigid body in solid for entity"), std::string::npos);
	cvarSystem->SetCVarInteger("developer", 0);
}

TEST_F(RigidBodyTest, LeavingTheWorldWarnsAndRests) {
	auto b = Body(kuBounds(kuVec3(-8, -8, -8), kuVec3(8, 8, 8)), kuVec3(0, 0, 100));
	// Without gravity and without clipping the translation alone decides where the body is, so the
	// warning can't come from a collision or a fall.
	b->body.SetGravity(vec3_origin);
	b->body.DisableClip();  // nothing stops it
	// Puts the body at a height of 5100, far above the ceiling at 512 and the 16 units of brush on
	// top of it.
	b->body.Translate(kuVec3(0, 0, 5000));
	testCommon.Clear();
	gameLocal.time += 16;
	b->body.Evaluate(16, gameLocal.time);
	EXPECT_TRUE(b->body.IsAtRest());
	ASSERT_EQ(testCommon.warnings.size(), 1u);
	EXPECT_NE(testCommon.warnings[0].find("rigid body moved outside world bounds"), std::string::npos);
}

TEST_F(RigidBodyTest, ABoundBodyFollowsItsMasterWithMomentaAndNeverRests) {
	// The bound box starts 10 units beside its master. Binding takes two calls, Bind for the
	// entity and SetMaster for the physics, and both are undone again at the end of the test.
	auto master = Body(kuBounds(kuVec3(-4, -4, -4), kuVec3(4, 4, 4)), kuVec3(0, 0, 100));
	master->SetOrigin(kuVec3(0, 0, 100));  // what is bound follows the master where it is shown
	auto b = Body(kuBounds(kuVec3(-2, -2, -2), kuVec3(2, 2, 2)), kuVec3(10, 0, 100));
	b->Bind(master.get(), true);
	b->body.SetMaster(master.get(), true);
	EXPECT_TRUE(b->body.IsBound());
	EXPECT_FALSE(b->body.IsPushable());
	// Moves the master by 16 units during a step of 16 ms, which has to read back as 16 / 0.016 =
	// 1000 units per second, since a bound body gets its momentum from how far it was carried.
	master->SetOrigin(kuVec3(0, 16, 100));
	gameLocal.time += 16;
	EXPECT_TRUE(b->body.Evaluate(16, gameLocal.time));
	ExpectVec(b->body.GetOrigin(), kuVec3(10, 16, 100));
	ExpectVec(b->body.GetLinearVelocity(), kuVec3(0, 1000, 0), 0.05f);
	gameLocal.time += 16;
	// With the master still, the carried distance is zero, so the body reports no movement and the
	// velocity of the last step is gone at once instead of fading by friction.
	EXPECT_FALSE(b->body.Evaluate(16, gameLocal.time)) << "the master did not move";
	ExpectVec(b->body.GetLinearVelocity(), vec3_origin);
	// a bound step of no length keeps its momenta instead of dividing by zero
	master->SetOrigin(kuVec3(0, 32, 100));
	// The master has moved but the step has no length, so the body still follows and returns true,
	// while a velocity taken from this step would be 16 / 0.
	EXPECT_TRUE(b->body.Evaluate(0, gameLocal.time));
	EXPECT_TRUE(std::isfinite(b->body.GetCurrentState().linearMomentum.y));

	// binding again keeps the local placement and the orientation flag
	const kuVec3 local = b->body.GetCurrentState().localOrigin;
	// The body already has a master, so this call has to change nothing. Taking the local
	// placement anew would replace the offset of 10 units that the assertion compares.
	b->body.SetMaster(b.get(), false);
	ExpectVec(b->body.GetCurrentState().localOrigin, local);
	b->Unbind();
	b->body.SetMaster(nullptr);
	EXPECT_FALSE(b->body.IsBound());
	// Releasing the body leaves it awake, so it starts to fall and does not hang where its master
	// left it.
	EXPECT_FALSE(b->body.IsAtRest());
}

// ---- control ----------------------------------------------------------------------------------

TEST_F(RigidBodyTest, VelocitiesImpulsesForcesAndNoImpact) {
	auto b = Body(kuBounds(kuVec3(-8, -8, -8), kuVec3(8, 8, 8)), kuVec3(0, 0, 100));
	// A mass of 10 keeps the sums readable: a speed of 100 is a momentum of 1000 and an impulse of
	// 50 changes the speed by 5.
	b->body.SetMass(10.0f);
	b->body.PutToRest();
	// Put to rest just before, so this also shows that setting a velocity wakes the body.
	b->body.SetLinearVelocity(kuVec3(0, 0, 100));
	ExpectVec(b->body.GetCurrentState().linearMomentum, kuVec3(0, 0, 1000));
	EXPECT_FALSE(b->body.IsAtRest());

	// a cube reads back a sixth of the set angular velocity
	b->body.SetAngularVelocity(kuVec3(6, 0, 0));
	ExpectVec(b->body.GetAngularVelocity(), kuVec3(1, 0, 0), 1e-5f);
	// a turned slab reads it back turned as well: L = w·I in the body frame, read through Oᵀ·J·O
	auto slab = Body(kuBounds(kuVec3(-16, -16, -4), kuVec3(16, 16, 4)), kuVec3(0, 0, 100));
	// The turn mixes the thin axis of the slab with a wide one. A cube would hide a missing
	// rotation, because its tensor is the same in any orientation.
	const kuMat3 axis = kuAngles(30, 0, 0).ToMat3();
	slab->body.SetAxis(axis);
	slab->body.SetAngularVelocity(kuVec3(6, 0, 0));
	const kuMat3& I = slab->body.GetInertiaTensor();
	const kuVec3 L = 6 * I[0];
	const kuMat3 W = axis.Transpose() * slab->body.GetInverseInertiaTensor() * axis;
	// The same row vector product written out: each component of L scales one row of W.
	const kuVec3 expected = L.x * W[0] + L.y * W[1] + L.z * W[2];
	ExpectVec(slab->body.GetAngularVelocity(), expected, 1e-5f);
	// Guards the check above: if the turned answer were close to a plain sixth, a getter that
	// ignores the orientation would pass as well.
	EXPECT_GT((expected - kuVec3(1, 0, 0)).Length(), 0.01f) << "turned, not a plain sixth";
	EXPECT_LT(expected.Length(), 6.0f / 2);

	// Both velocities are cleared so the momenta compared below are the impulses themselves and
	// nothing older.
	b->body.SetAngularVelocity(vec3_origin);
	b->body.SetLinearVelocity(vec3_origin);
	const kuVec3 c = b->body.GetOrigin();
	b->body.ApplyImpulse(0, c, kuVec3(0, 0, 50));
	ExpectVec(b->body.GetCurrentState().linearMomentum, kuVec3(0, 0, 50));
	ExpectVec(b->body.GetCurrentState().angularMomentum, vec3_origin);
	// One unit off the centre the same impulse also turns the body: (1, 0, 0) × (0, 0, 50) = (0,
	// -50, 0). The linear momentum grows to 100, as the impulse counts in full wherever it acts.
	b->body.ApplyImpulse(0, c + kuVec3(1, 0, 0), kuVec3(0, 0, 50));
	ExpectVec(b->body.GetCurrentState().angularMomentum, kuVec3(1, 0, 0).Cross(kuVec3(0, 0, 50)));

	impactInfo_s info;
	// The point comes back relative to the centre of mass, and its velocity is that of the body
	// plus the part from its turning, ω × r. The inverse mass is 1 / 10.
	b->body.GetImpactInfo(0, c + kuVec3(1, 0, 0), &info);
	EXPECT_NEAR(info.invMass, 0.1f, 1e-7f);
	ExpectVec(info.position, kuVec3(1, 0, 0));
	ExpectVec(info.velocity, b->body.GetLinearVelocity() + b->body.GetAngularVelocity().Cross(kuVec3(1, 0, 0)));

	// A force two units along y from the centre gives the torque (0, 2, 0) × (3, 0, 0) = (0, 0,
	// -6). It is gathered in the state, and no step is run here to use it up.
	b->body.AddForce(0, c + kuVec3(0, 2, 0), kuVec3(3, 0, 0));
	ExpectVec(b->body.GetCurrentState().externalForce, kuVec3(3, 0, 0));
	ExpectVec(b->body.GetCurrentState().externalTorque, kuVec3(0, 2, 0).Cross(kuVec3(3, 0, 0)));

	b->body.PutToRest();
	// With impacts disabled an impulse or a force must neither change the momentum nor wake the
	// body.
	b->body.DisableImpact();
	b->body.ApplyImpulse(0, c, kuVec3(0, 0, 50));
	b->body.AddForce(0, c, kuVec3(0, 0, 50));
	EXPECT_TRUE(b->body.IsAtRest());
	ExpectVec(b->body.GetCurrentState().linearMomentum, vec3_origin);
	EXPECT_FALSE(b->body.IsPushable());
	b->body.EnableImpact();
	EXPECT_TRUE(b->body.IsPushable());
}

TEST_F(RigidBodyTest, APushGivesItsVelocityOverTheFrame) {
	auto b = Body(kuBounds(kuVec3(-8, -8, -8), kuVec3(8, 8, 8)), kuVec3(0, 0, 100));
	// The saved state is the start of the push. SetPushed divides the way from there to the
	// present pose by the frame time, 10 / 0.016 = 625, so without this call the velocity would be
	// measured from some other pose.
	b->body.SaveState();
	b->body.Translate(kuVec3(10, 0, 0));
	b->body.SetPushed(16);
	ExpectVec(b->body.GetPushedLinearVelocity(), kuVec3(625, 0, 0), 0.01f);
	ExpectVec(b->body.GetPushedAngularVelocity(), vec3_origin);
	b->body.SetPushed(0);  // a frame of no length adds nothing
	ExpectVec(b->body.GetPushedLinearVelocity(), kuVec3(625, 0, 0), 0.01f);

	// Going back has to move the clip model along with the state; otherwise others would still
	// collide with the body at its pushed place.
	b->body.RestoreState();
	ExpectVec(b->body.GetOrigin(), kuVec3(0, 0, 100));
	ExpectVec(b->body.GetClipModel()->GetOrigin(), kuVec3(0, 0, 100));
}

// ---- saves ------------------------------------------------------------------------------------

// Saves hold their numbers big-endian.
std::vector<unsigned char> BE32(float f) {
	// The bits are copied with memcpy, as reading a float through an integer pointer is undefined.
	// 5.0f is 0x40A00000 and comes out as 40 A0 00 00.
	uint32_t u;
	memcpy(&u, &f, 4);
	return {static_cast<unsigned char>(u >> 24), static_cast<unsigned char>(u >> 16),
	        static_cast<unsigned char>(u >> 8), static_cast<unsigned char>(u)};
}

uint32_t ReadBE32(const std::vector<unsigned char>& b, int at) {
	// Each byte is widened to 32 unsigned bits before its shift, so a top byte of 0x80 or more
	// can't run into a sign bit. The caller has to leave four bytes from the offset on.
	return (uint32_t{b[at]} << 24) | (uint32_t{b[at + 1]} << 16) | (uint32_t{b[at + 2]} << 8) | b[at + 3];
}

TEST_F(RigidBodyTest, SavesKeepMomentaRestAndMassAndRefuseValuesThatAreNotNumbers) {
	// a body of no entity: the clip model's owner stays out of the record
	auto b = std::make_unique<kuRigidProbe>();
	b->body.SetOrigin(kuVec3(5, 6, 100));
	b->body.SetClipModel(new kuClipModel(kuTraceModel(kuBounds(kuVec3(-8, -8, -8), kuVec3(8, 8, 8)))), 1.0f);
	b->body.SetLinearVelocity(kuVec3(1, 2, 3));
	b->body.SetAngularVelocity(kuVec3(0.5f, 0, 0));
	b->body.SetBouncyness(0.25f);
	b->body.NoContact();
	SaveFiles files;
	files.Write([&](kuSaveGame& save) {
		// The object list goes in front of the body's record, and the reader calls CreateObjects
		// before Restore for the same reason: both sides must pass through the stream in one
		// order.
		save.WriteObjectList();
		b->body.Save(&save);
	});

	kuPhysics_RigidBody back;
	{
		kuRestoreGame restore = files.Reader();
		restore.CreateObjects();
		ASSERT_EQ(Error([&] { back.Restore(&restore); }), "<no error>");
	}
	ExpectVec(back.GetOrigin(), kuVec3(5, 6, 100));
	ExpectVec(back.GetCurrentState().linearMomentum, b->body.GetCurrentState().linearMomentum);
	ExpectVec(back.GetCurrentState().angularMomentum, b->body.GetCurrentState().angularMomentum);
	EXPECT_EQ(back.GetRestStartTime(), b->body.GetRestStartTime());
	EXPECT_EQ(back.GetMass(), b->body.GetMass());
	EXPECT_EQ(back.GetBouncyness(), 0.25f);
	ASSERT_NE(back.GetClipModel(), nullptr);
	EXPECT_EQ(back.GetClipModel()->GetBounds(), b->body.GetClipModel()->GetBounds());

	// the layout: 4 + 4 + 12 + 36 + 24 + 12 + 12 + 12 + 36 + 12 + 12 bytes per state
	const int stateBytes = 176;
	std::vector<unsigned char> bytes(
	    reinterpret_cast<const unsigned char*>(files.state.GetDataPtr()),
	    reinterpret_cast<const unsigned char*>(files.state.GetDataPtr()) + files.state.Length());
	// the current state starts where its local origin (the same as its position) lies, less two fields
	std::vector<unsigned char> where;
	// Builds the twelve bytes of (5, 6, 100) as the file holds them. The body is not bound, so its
	// local origin equals its position, and the first match is the local origin because it comes
	// earlier in the record.
	for (float f : {5.0f, 6.0f, 100.0f}) {
		const std::vector<unsigned char> b4 = BE32(f);
		where.insert(where.end(), b4.begin(), b4.end());
	}
	const auto found = std::search(bytes.begin(), bytes.end(), where.begin(), where.end());
	ASSERT_NE(found, bytes.end());
	const int start = static_cast<int>(found - bytes.begin()) - (4 + 4);
	ASSERT_GE(start, 0);
	// The first field is the rest start time, and -1 means awake, which setting the velocities
	// made the body.
	EXPECT_EQ(static_cast<int>(ReadBE32(bytes, start)), -1);
	// The sum of the fields in front of the linear momentum, 152 bytes: the position begins at
	// 104, the orientation at 116, and the momentum follows its 36 bytes.
	const uint32_t pxBits = ReadBE32(bytes, start + 4 + 4 + 12 + 36 + 24 + 12 + 12 + 12 + 36);
	float px;
	memcpy(&px, &pxBits, 4);
	EXPECT_EQ(px, b->body.GetCurrentState().linearMomentum.x);

	// a position that is not a number is an error, not a body everywhere at once
	std::vector<unsigned char> bad = bytes;
	const float nan = std::numeric_limits<float>::quiet_NaN();
	const std::vector<unsigned char> nanBytes = BE32(nan);
	// Overwrites four bytes at offset 104 of the current state, the x of the position, and leaves
	// the length and all other fields as they were, so the refusal can come from this value alone.
	std::copy(nanBytes.begin(), nanBytes.end(), bad.begin() + start + 4 + 4 + 12 + 36 + 24 + 12 + 12);
	files.SetState(bad);
	kuPhysics_RigidBody broken;
	kuRestoreGame restore = files.Reader();
	restore.CreateObjects();
	EXPECT_NE(Error([&] { broken.Restore(&restore); }).find("not a finite number"), std::string::npos);

	// every cut is an error
	for (size_t cut : {size_t(start), size_t(start + stateBytes), size_t(start + 2 * stateBytes + 8)}) {
		SCOPED_TRACE(cut);
		files.SetState(std::vector<unsigned char>(bytes.begin(), bytes.begin() + cut));
		kuPhysics_RigidBody part;
		kuRestoreGame r = files.Reader();
		r.CreateObjects();
		EXPECT_NE(Error([&] { part.Restore(&r); }), "<no error>");
	}
}

// ---- snapshots --------------------------------------------------------------------------------

// Reads the 240 bits with a reader of its own: raw floats and the 16-bit momenta.
struct snapshotFields_t {
	// The three floats of the position, then x, y and z of the orientation's quaternion; its w is
	// not sent.
	float v[6];
	// The linear momentum as raw fields, not yet decoded. Six floats of 32 bits and three fields
	// of 16 make up the 240 bits.
	int momentum[3];
};

// Needs at least 30 readable bytes. The bit position lives outside the lambda and runs on from one
// field to the next, so the fields have to be read in the order they were written.
snapshotFields_t ReadFields(const unsigned char* data) {
	snapshotFields_t f;
	int bit = 0;
	const auto bits = [&](int count) {
		unsigned int value = 0;
		for (int i = 0; i < count; i++, bit++) {
			// Bits fill each byte from its lowest end, and a value starts with its lowest bit. Bit
			// 10 of the stream, for example, is bit 2 of byte 1.
			value |= ((data[bit >> 3] >> (bit & 7)) & 1u) << i;
		}
		return value;
	};
	for (float& v : f.v) {
		const unsigned int u = bits(32);
		memcpy(&v, &u, 4);
	}
	for (int& m : f.momentum) {
		m = static_cast<int>(bits(16));
	}
	return f;
}

TEST_F(RigidBodyTest, SnapshotsCarryPoseAndMomentumIn240Bits) {
	auto b = Body(kuBounds(kuVec3(-8, -8, -8), kuVec3(8, 8, 8)), kuVec3(12.5f, -3, 100));
	b->body.SetAxis(kuAngles(10, 30, 0).ToMat3());
	// With a mass of 1 the momentum sent equals the velocity set, so the fields can be compared
	// with 1000 and -3.25 directly.
	b->body.SetMass(1.0f);
	b->body.SetLinearVelocity(kuVec3(1000, -3.25f, 0));
	unsigned char buffer[64] = {};
	kuBitMsg msg;
	msg.InitWrite(buffer, sizeof(buffer));
	b->body.WriteToSnapshot(msg);
	EXPECT_EQ(static_cast<int>(sizeof(buffer)) * 8 - msg.GetRemainingWriteBits(), kuPhysics_RigidBody::SNAPSHOT_BITS);

	const snapshotFields_t f = ReadFields(buffer);
	EXPECT_EQ(f.v[0], 12.5f);
	EXPECT_EQ(f.v[1], -3.0f);
	const kuCQuat q = b->body.GetAxis().ToCQuat();
	EXPECT_EQ(f.v[3], q.x);
	EXPECT_EQ(f.v[5], q.z);
	EXPECT_EQ(kuMath::BitsToFloat(f.momentum[0], 8, 7), kuMath::BitsToFloat(kuMath::FloatToBits(1000, 8, 7), 8, 7));
	// Seven mantissa bits step by 1/128 of the leading power of two, so cutting off the rest loses
	// less than 1/128 of the value.
	EXPECT_NEAR(kuMath::BitsToFloat(f.momentum[0], 8, 7), 1000.0f, 1000.0f / 128);
	EXPECT_NEAR(kuMath::BitsToFloat(f.momentum[1], 8, 7), -3.25f, 3.25f / 128);

	// a client body: the first snapshot places it, later ones wait for Interpolate
	auto client = Body(kuBounds(kuVec3(-8, -8, -8), kuVec3(8, 8, 8)), kuVec3(0, 0, 100));
	// The count tells the body which snapshot this is. With 1 the pose is taken over at once; with
	// 2 further down it only becomes the end of the interpolation.
	client->snapshotReadCount = 1;
	kuBitMsg in;
	in.InitRead(buffer, sizeof(buffer));
	client->body.ReadFromSnapshot(in);
	ExpectVec(client->body.GetOrigin(), kuVec3(12.5f, -3, 100));
	ExpectVec(client->body.GetAxis()[0], b->body.GetAxis()[0], 1e-5f);

	b->body.Translate(kuVec3(20, 0, 0));
	// Starts the same buffer over, so the second snapshot replaces the first and does not follow
	// it.
	msg.InitWrite(buffer, sizeof(buffer));
	b->body.WriteToSnapshot(msg);
	client->snapshotReadCount = 2;
	in.InitRead(buffer, sizeof(buffer));
	client->body.ReadFromSnapshot(in);
	ExpectVec(client->body.GetOrigin(), kuVec3(12.5f, -3, 100));
	// The fraction runs from the earlier snapshot at x = 12.5 to the later one at 32.5, so one
	// half gives 12.5 + 0.5 × 20 = 22.5.
	EXPECT_TRUE(client->body.Interpolate(0.0f));
	ExpectVec(client->body.GetOrigin(), kuVec3(12.5f, -3, 100));
	EXPECT_TRUE(client->body.Interpolate(0.5f));
	ExpectVec(client->body.GetOrigin(), kuVec3(22.5f, -3, 100));
	EXPECT_TRUE(client->body.Interpolate(1.0f));
	ExpectVec(client->body.GetOrigin(), kuVec3(32.5f, -3, 100));

	// After the reset both ends of the interpolation are the present pose, so one half stays at
	// 32.5 where it gave 22.5 before. The origin passed in does not move the body.
	client->body.ResetInterpolationState(vec3_origin, mat3_identity);
	client->body.Interpolate(0.5f);
	ExpectVec(client->body.GetOrigin(), kuVec3(32.5f, -3, 100));

	// With no snapshot read, or with no owner to hold a count, there is nothing to interpolate and
	// the call answers false.
	client->snapshotReadCount = 0;
	EXPECT_FALSE(client->body.Interpolate(0.5f));
	kuPhysics_RigidBody orphan;
	EXPECT_FALSE(orphan.Interpolate(0.5f));
}

TEST_F(RigidBodyTest, SnapshotValuesThatAreNotNumbersOrFarAwayAreKeptOrHeld) {
	auto client = Body(kuBounds(kuVec3(-8, -8, -8), kuVec3(8, 8, 8)), kuVec3(0, 0, 100));
	client->snapshotReadCount = 1;
	const float nan = std::numeric_limits<float>::quiet_NaN();
	const float inf = std::numeric_limits<float>::infinity();
	// Each row breaks one part of the pose. (3, 4, 0) has length 5, so the w rebuilt from it would
	// be the root of 1 - 25; the last row mixes a value that is no number with an infinite one.
	struct {
		const char* name;
		float v[6];
	} rows[] = {
	    {"nan position", {nan, 4, 100, 0, 0, 0}},
	    {"far away", {1e30f, -1e30f, 100, 0, 0, 0}},
	    {"quaternion too long", {0, 0, 100, 3, 4, 0}},
	    {"quaternion nan", {0, 0, 100, nan, 0, inf}},
	};
	const kuBounds& world = gameLocal.clip.GetWorldBounds();
	for (const auto& r : rows) {
		SCOPED_TRACE(r.name);
		unsigned char buffer[64] = {};
		kuBitMsg msg;
		msg.InitWrite(buffer, sizeof(buffer));
		// Written as raw bits and not through WriteToSnapshot, so the message can hold patterns a
		// real body would not send.
		for (float v : r.v) {
			int bits;
			memcpy(&bits, &v, 4);
			msg.WriteBits(bits, 32);
		}
		msg.WriteBits(0x7fff, 16);  // the largest exponent the 16 bits hold
		msg.WriteBits(0xffff, 16);
		msg.WriteBits(0, 16);
		kuBitMsg in;
		in.InitRead(buffer, sizeof(buffer));
		// The snapshot count stays at 1 for all rows, so each message is applied to the current
		// state at once, where the checks look.
		client->body.ReadFromSnapshot(in);
		const rigidBodyPState_s& s = client->body.GetCurrentState();
		for (int i = 0; i < 3; i++) {
			EXPECT_TRUE(std::isfinite(s.position[i]));
			EXPECT_TRUE(std::isfinite(s.linearMomentum[i]));
			// A position may lie outside the world by up to 1024 units on each axis but no
			// further, so 1e30 has to come back near the border. A value that is not a number
			// fails both comparisons.
			EXPECT_GE(s.position[i], world[0][i] - 1024.0f);
			EXPECT_LE(s.position[i], world[1][i] + 1024.0f);
			for (int j = 0; j < 3; j++) {
				EXPECT_TRUE(std::isfinite(s.orientation[i][j]));
			}
			// Unit rows show the orientation is still a rotation; finite entries alone would also
			// allow a scaled or collapsed one.
			EXPECT_NEAR(s.orientation[i].Length(), 1.0f, 1e-4f);
		}
	}
	// a read past the end of a short message is the bit stream's affair and stays finite
	unsigned char shortBuffer[4] = {};
	kuBitMsg in;
	in.InitRead(shortBuffer, sizeof(shortBuffer));
	client->body.ReadFromSnapshot(in);
	EXPECT_TRUE(std::isfinite(client->body.GetOrigin().x));
}

TEST_F(RigidBodyTest, InterpolatingBetweenOppositeHugeMomentaStaysWithinTheFloatRange) {
	auto client = Body(kuBounds(kuVec3(-8, -8, -8), kuVec3(8, 8, 8)), kuVec3(0, 0, 100));
	// the largest momentum the 16 bits hold, then its negative: their difference is past the float range
	const auto read = [&](int momentumBits) {
		unsigned char buffer[64] = {};
		kuBitMsg msg;
		msg.InitWrite(buffer, sizeof(buffer));
		for (int i = 0; i < 6; i++) {
			msg.WriteBits(0, 32);
		}
		msg.WriteBits(momentumBits, 16);
		msg.WriteBits(0, 16);
		msg.WriteBits(0, 16);
		kuBitMsg in;
		in.InitRead(buffer, sizeof(buffer));
		// Raised before each read, so the second call is taken as a later snapshot and becomes the
		// far end of the interpolation and not the new pose.
		client->snapshotReadCount++;
		client->body.ReadFromSnapshot(in);
	};
	// 0x3fff has the sign bit clear, the exponent 127 and all mantissa bits set; 0xbfff is the
	// same with the sign bit.
	read(0x3fff);
	read(0xbfff);
	const float huge = kuMath::BitsToFloat(0x3fff, 8, 7);
	// Makes sure the case is a real one: blending as from + fraction × (to - from) would pass
	// through infinity here, while weighting each end on its own does not.
	ASSERT_FALSE(std::isfinite(-huge - huge));
	// At a quarter the blend is 0.75 × huge - 0.25 × huge = 0.5 × huge, and at one half the two
	// ends cancel.
	const struct {
		float fraction;
		float momentum;
	} rows[] = {{0.0f, huge}, {0.25f, huge * 0.5f}, {0.5f, 0.0f}, {1.0f, -huge}};
	for (const auto& r : rows) {
		SCOPED_TRACE(r.fraction);
		ASSERT_TRUE(client->body.Interpolate(r.fraction));
		const float p = client->body.GetCurrentState().linearMomentum.x;
		EXPECT_TRUE(std::isfinite(p));
		EXPECT_NEAR(p, r.momentum, huge * 1e-6f);
	}
}

// ---- debug drawing ----------------------------------------------------------------------------

TEST_F(RigidBodyTest, DebugTextsShowMassAndInertia) {
	auto b = Body(kuBounds(kuVec3(-8, -8, -8), kuVec3(8, 8, 8)), kuVec3(0, 0, 100));
	b->body.SetMass(2.5f);
	// A resting body still draws its texts, so this needs no motion, and the box stays where it
	// is.
	b->body.PutToRest();
	rb_showMass.SetBool(true);
	rb_showInertia.SetBool(true);
	room.texts.clear();
	gameLocal.time += 16;
	b->body.Evaluate(16, gameLocal.time);
	// Switched off before the first assertion, so a failure can't leave the texts on for the tests
	// that follow.
	rb_showMass.SetBool(false);
	rb_showInertia.SetBool(false);
	ASSERT_EQ(room.texts.size(), 2u);
	EXPECT_EQ(room.texts[0], "\n2.50");
	const kuMat3& I = b->body.GetInertiaTensor();
	EXPECT_EQ(room.texts[1], std::string(va("\n\n\n( %.1f %.1f %.1f )\n( %.1f %.1f %.1f )\n( %.1f %.1f %.1f )", I[0].x,
	                                        I[0].y, I[0].z, I[1].x, I[1].y, I[1].z, I[2].x, I[2].y, I[2].z)));
}

// The base physics's velocity drawing after the step: a red arrow of a tenth of the velocity from the
// body's position, then the blue arc of its turn ending in a blue arrow.
TEST_F(RigidBodyTest, ShowVelocityDrawsTheArrowAndTheArc) {
	// High in the room, so one step meets no surface and the velocities read afterwards are those
	// that were drawn.
	auto b = Body(kuBounds(kuVec3(-8, -8, -8), kuVec3(8, 8, 8)), kuVec3(0, 0, 300));
	b->body.SetMass(1.0f);
	b->body.SetLinearVelocity(kuVec3(40, 0, 0));
	b->body.SetAngularVelocity(kuVec3(0, 0, 30));
	rb_showVelocity.SetBool(true);
	room.lines.clear();
	gameLocal.time += 16;
	b->body.Evaluate(16, gameLocal.time);
	rb_showVelocity.SetBool(false);
	const kuVec3 origin = b->body.GetOrigin();
	const kuVec3 velocity = b->body.GetLinearVelocity();
	ASSERT_GE(room.lines.size(), 2u);
	EXPECT_EQ(room.lines[0],
	          va("arrow %s %s %s", colorRed.ToString(1), origin.ToString(3), (origin + velocity * 0.1f).ToString(3)));
	const std::string blue = colorBlue.ToString(1);
	// Leaves out both ends: the first entry is the red arrow and the last the blue one, so what
	// lies between has to be the plain lines of the arc.
	for (size_t i = 1; i + 1 < room.lines.size(); i++) {
		EXPECT_EQ(room.lines[i].rfind("line " + blue + " ", 0), 0u) << room.lines[i];
	}
	EXPECT_EQ(room.lines.back().rfind("arrow " + blue + " ", 0), 0u) << room.lines.back();
	// The spin of 30 reads back as about 5, and 5 × 4 = 20 is raised to the minimum of 60 degrees.
	// At 20 degrees a piece the arc has three parts, the last drawn as an arrow, and with the red
	// arrow that makes four entries.
	const float angle = std::clamp(b->body.GetAngularVelocity().Length() * 4.0f, 60.0f, 360.0f);
	EXPECT_EQ(room.lines.size(), static_cast<size_t>(std::ceil(angle / 20.0f)) + 1);

	// moving with the switch off, or at rest (no velocity) with it on, nothing is drawn
	room.lines.clear();
	gameLocal.time += 16;
	b->body.Evaluate(16, gameLocal.time);
	EXPECT_TRUE(room.lines.empty());
	b->body.PutToRest();
	rb_showVelocity.SetBool(true);
	gameLocal.time += 16;
	b->body.Evaluate(16, gameLocal.time);
	rb_showVelocity.SetBool(false);
	EXPECT_TRUE(room.lines.empty());
}

}  // namespace

namespace {

// 200 boxes dropped into the room, some tilted, in two layers: every one comes to rest inside, then
// costs nothing until an impulse wakes it.
TEST_F(RigidBodyTest, TwoHundredDroppedBoxesAllComeToRestInsideTheRoom) {
	std::vector<std::unique_ptr<kuRigidProbe>> boxes = kuRigidRoom::TwoHundredBoxes();
	int steps = 0;
	// At most 1500 steps, 24 seconds of game time. The result is how many boxes still move, so a
	// failure shows how far off the scene was.
	const int moving = kuRigidRoom::Settle(boxes, 1500, &steps);
	EXPECT_EQ(moving, 0) << "after " << steps << " steps";
	const kuBounds inside(kuVec3(-kuRigidRoom::WALL, -kuRigidRoom::WALL, kuRigidRoom::FLOOR),
	                      kuVec3(kuRigidRoom::WALL, kuRigidRoom::WALL, kuRigidRoom::CEILING));
	for (auto& b : boxes) {
		const rigidBodyPState_s& s = b->body.GetCurrentState();
		// Reads 18 floats in a row from the position on: 3 of position, 9 of orientation and 3 for
		// each momentum. This relies on these fields staying next to each other in
		// rigidBodyPState_s, as the step log further down does too.
		const float* f = &s.position.x;
		for (int i = 0; i < 18; i++) {
			ASSERT_TRUE(std::isfinite(f[i])) << b->entityNumber;
		}
		EXPECT_TRUE(inside.ContainsPoint(s.position)) << s.position.ToString();
		gameLocal.time += 16;
		EXPECT_FALSE(b->body.Evaluate(16, gameLocal.time));
		EXPECT_EQ(b->thinkFlags & TF_PHYSICS, 0);
	}
	// Gives this one box 200 units per second upwards, enough to leave the floor in the next step.
	boxes[17]->body.ApplyImpulse(0, boxes[17]->body.GetOrigin(), kuVec3(0, 0, 200 * boxes[17]->body.GetMass()));
	gameLocal.time += 16;
	EXPECT_TRUE(boxes[17]->body.Evaluate(16, gameLocal.time));
	EXPECT_NE(boxes[17]->thinkFlags & TF_PHYSICS, 0);
}

}  // namespace

namespace {

// The save record walked by a reader of its own in tools/, field by field.
TEST_F(RigidBodyTest, TheSaveRecordWalksFieldByFieldWithAnIndependentReader) {
	kuPhysics_RigidBody body;  // no clip model: the walker reads plain fields only
	body.SetOrigin(kuVec3(1.5f, -2, 300));
	body.SetAxis(kuAngles(0, 90, 0).ToMat3());
	body.SetLinearVelocity(kuVec3(4, 5, 6));
	body.SetBouncyness(0.125f);
	body.DisableImpact();
	// Saved before the translation, so the two states differ in x, 1.5 saved and 2.5 current, and
	// a reader that swaps them is caught.
	body.SaveState();
	body.Translate(kuVec3(1, 0, 0));
	SaveFiles files;
	files.Write([&](kuSaveGame& save) { body.Save(&save); });
	const std::vector<char> bytes(static_cast<const char*>(files.state.GetDataPtr()),
	                              static_cast<const char*>(files.state.GetDataPtr()) + files.state.Length());
	ASSERT_EQ(fileSystem->WriteFile("rigidbody.save", bytes.data(), static_cast<int>(bytes.size()), "fs_savepath"),
	          static_cast<int>(bytes.size()));
	const std::string path = fileSystem->RelativePathToOSPath("rigidbody.save").c_str();
	const std::string out = path + ".txt";
	// The tool path is relative, so the test has to run from the directory that holds tools/. The
	// paths are quoted for the shell because they may contain spaces, and a nonzero exit of the
	// reader fails the test here.
	ASSERT_EQ(system(("/usr/bin/python3 tools/rigid_body_save_walk.py '" + path + "' > '" + out + "'").c_str()), 0);
	std::ifstream in(out);
	std::map<std::string, std::vector<double>> fields;
	std::string line;
	while (std::getline(in, line)) {
		// A line is a name followed by its numbers. Reading stops at the first word that is not a
		// number, and a name the tool never printed gives an empty list when looked up.
		std::istringstream words(line);
		std::string name;
		words >> name;
		double v;
		while (words >> v) {
			fields[name].push_back(v);
		}
	}
	// Asserted before the list is indexed. The reader's end position has to be 352 + 16 + 1 + 8 +
	// 12 + 72 + 6 = 467, so a field added to or dropped from the record shows up even if no value
	// is checked for it.
	ASSERT_EQ(fields["end"].size(), 1u);
	// two states of 176 bytes, four floats, the clip model's flag, mass and inverse, centre, two tensors, six flags
	EXPECT_EQ(fields["end"][0], 2 * 176 + 16 + 1 + 8 + 12 + 72 + 6);
	const rigidBodyPState_s& c = body.GetCurrentState();
	EXPECT_EQ(fields["current.atRest"], std::vector<double>{-1});
	EXPECT_EQ(fields["current.position"], (std::vector<double>{c.position.x, c.position.y, c.position.z}));
	EXPECT_EQ(fields["saved.position"], (std::vector<double>{1.5, -2, 300}));
	EXPECT_EQ(fields["current.linearMomentum"],
	          (std::vector<double>{c.linearMomentum.x, c.linearMomentum.y, c.linearMomentum.z}));
	// The matrix goes out row by row, so index 1 is the second component of the first row.
	ASSERT_EQ(fields["current.orientation"].size(), 9u);
	EXPECT_EQ(fields["current.orientation"][1], c.orientation[0][1]);
	EXPECT_EQ(fields["bouncyness"], std::vector<double>{0.125});
	// Compared with the float 0.6 widened to double, since the file holds a float and the double
	// 0.6 is a different number.
	EXPECT_EQ(fields["linearFriction"], std::vector<double>{static_cast<double>(0.6f)});
	EXPECT_EQ(fields["mass"], std::vector<double>{1});
	EXPECT_EQ(fields["noImpact"], std::vector<double>{1});
	EXPECT_EQ(fields["hasMaster"], std::vector<double>{0});
}

}  // namespace

namespace {

// Contact friction takes sliding speed only where the body touches; without it only the linear friction does.
TEST_F(RigidBodyTest, ContactFrictionSlowsABodySlidingOnTheFloor) {
	float speeds[2];
	const float frictions[2] = {0.0f, 0.5f};
	for (int k = 0; k < 2; k++) {
		SCOPED_TRACE(frictions[k]);
		// Starts a quarter unit above the floor and well to the left, so gravity brings it into
		// contact within the five steps. The body of the first run is destroyed before the second
		// is made, so both have the same free path.
		auto b = Body(kuBounds(kuVec3(-8, -8, -8), kuVec3(8, 8, 8)), kuVec3(-150, 0, kuRigidRoom::FLOOR + 8.25f));
		b->body.SetFriction(0.6f, 0.6f, frictions[k]);
		b->body.SetLinearVelocity(kuVec3(100, 0, 0));
		for (int i = 0; i < 5; i++) {
			gameLocal.time += 16;
			b->body.Evaluate(16, gameLocal.time);
		}
		EXPECT_GE(b->body.GetNumContacts(), 1);
		speeds[k] = b->body.GetLinearVelocity().x;
		EXPECT_TRUE(std::isfinite(speeds[k]));
		EXPECT_GT(b->body.GetOrigin().x, -150.0f);
	}
	// five steps of linear friction alone keep (1 - 0.6 × 0.016)^5 of the speed
	EXPECT_NEAR(speeds[0], 100 * std::pow(1 - 0.6f * 0.016f, 5), 1.0f);
	// The run without contact friction keeps 0.9904^5, about 95 of its 100 units per second. The
	// other must lose at least 5 more, a gap wider than the tolerance of the first check.
	EXPECT_LT(speeds[1], speeds[0] - 5.0f);
}

}  // namespace

namespace {

using kuSnapshotTool::Bits;

// The 240 bits read by a reader of its own in tools/: position and compressed orientation to the bit
// (signs of zero, denormals, the float range's ends), each momentum's 16-bit field with its sign, its
// truncated mantissa and the clamps at both ends of its range, and the game's reader agreeing.
TEST(RigidBodySnapshot, AnIndependentReaderDecodesTheSnapshotToTheBit) {
	const float big = std::numeric_limits<float>::max();
	const float tiny = std::numeric_limits<float>::denorm_min();
	const float smallest = 0x1.02p-126f;  // exponent -126, mantissa 1: the least magnitude the field holds
	const float largest = 0x1.fep+127f;   // exponent 127, every mantissa bit
	// A pose with float limits in it is sent as it stands, but the game's reader holds it near the
	// world, so inWorld decides whether the received position is compared bit for bit.
	struct Pose {
		const char* name;
		kuVec3 origin;
		kuAngles angles;
		bool inWorld;  // where the game's reader keeps the position as sent
	};
	const Pose poses[] = {
	    {"turned", kuVec3(12.5f, -3, 100), kuAngles(10, 30, 0), true},
	    {"w negative, signed zero and denormal", kuVec3(-0.0f, tiny, -tiny), kuAngles(0, 200, 0), true},
	    {"half turn at the float limits", kuVec3(big, -big, 0.1f), kuAngles(0, 180, 0), false},
	};
	// The value set, the 16 bits it must become and what those bits mean when read back, which
	// differs from the value where the mantissa is cut or the range ends.
	struct Momentum {
		const char* name;
		float value;
		int field;
		float decoded;
	};
	// From the top a field holds the sign, the sign of the exponent, 7 bits of exponent size and 7
	// of mantissa. 0.1 is 1.6 × 2^-4: 0x4000 for the negative exponent, 4 << 7 = 0x200, and 0.6 ×
	// 128 = 76.8 cut to 76 = 0x4c, together 0x424c, which reads back as 1.59375 / 16.
	const Momentum momenta[] = {
	    {"exact", 1000.0f, 0x04fa, 1000.0f},
	    {"mantissa truncated", 1001.0f, 0x04fa, 1000.0f},
	    {"one", 1.0f, 0x0000, 1.0f},
	    {"half", 0.5f, 0x4080, 0.5f},
	    {"negative exponent, truncated", 0.1f, 0x424c, 0x1.98p-4f},
	    {"largest held", largest, 0x3fff, largest},
	    {"below the largest", 0x1.fcp+127f, 0x3ffe, 0x1.fcp+127f},
	    {"past the largest", big, 0x3fff, largest},
	    {"smallest held", smallest, 0x7f01, smallest},
	    {"above the smallest", 0x1.04p-126f, 0x7f02, 0x1.04p-126f},
	    {"below the smallest", 0x1.0p-126f, 0x7f01, smallest},
	    {"denormal", tiny, 0x7f01, smallest},
	    {"zero", 0.0f, 0x7f01, smallest},
	};
	const auto check = [&](const Pose& pose, const Momentum& m) {
		SCOPED_TRACE(std::string(pose.name) + ", " + m.name);
		kuPhysics_RigidBody body;
		body.SetOrigin(pose.origin);
		body.SetAxis(pose.angles.ToMat3());
		// Sending the value and its negative side by side tests the sign bit in every run without
		// a row of its own.
		body.SetLinearVelocity(kuVec3(m.value, -m.value, 0));  // mass 1: the momentum is the velocity
		const rigidBodyPState_s& s = body.GetCurrentState();
		// Compares bit patterns, not numbers, so a denormal flushed to zero or a lost sign of zero
		// would show before the snapshot is blamed.
		ASSERT_EQ(Bits(s.linearMomentum.x), Bits(m.value));
		unsigned char buffer[64] = {};
		kuBitMsg msg;
		msg.InitWrite(buffer, sizeof(buffer));
		body.WriteToSnapshot(msg);
		const std::string json = kuSnapshotTool::Decode("rigidbody", buffer, msg.GetSize());
		EXPECT_TRUE(kuSnapshotTool::Flag(json, "complete")) << json;
		EXPECT_EQ(kuSnapshotTool::Int(json, "bits_read"), kuPhysics_RigidBody::SNAPSHOT_BITS);
		// 240 bits fill 30 bytes exactly, so neither padding nor unread bits may remain.
		EXPECT_EQ(kuSnapshotTool::Int(json, "bits_left"), 0);

		const kuCQuat cq = s.orientation.ToCQuat();
		std::vector<int64_t> position, quat;
		for (int i = 0; i < 3; i++) {
			position.push_back(Bits(pose.origin[i]));
			quat.push_back(Bits(cq[i]));
		}
		EXPECT_EQ(kuSnapshotTool::Ints(json, "position_bits"), position);
		EXPECT_EQ(kuSnapshotTool::Ints(json, "cquat_bits"), quat);
		// The quaternion's w is not in the message; the reader rebuilds it from x, y and z, and it
		// has to match the game's own rebuilding to the last bit.
		EXPECT_EQ(kuSnapshotTool::Int(json, "axis_w_bits"), Bits(cq.ToQuat().w));
		float w;
		const uint32_t wBits = static_cast<uint32_t>(kuSnapshotTool::Int(json, "axis_w_bits"));
		memcpy(&w, &wBits, sizeof(w));
		EXPECT_GE(w, 0.0f);
		// A quaternion and its negative are the same turn, and the sender flips the sign where w
		// is negative, as for a yaw of 200 degrees. The rotations are therefore compared as
		// matrices and not by their quaternions.
		const kuMat3 turn = kuQuat(cq.x, cq.y, cq.z, w).ToMat3();
		for (int r = 0; r < 3; r++) {
			ExpectVec(turn[r], pose.angles.ToMat3()[r], 1e-5f);
		}

		// x as sent, y its negative, z zero (which has no code and goes out as the smallest); -0 counts
		// as not negative
		const bool negativeY = -m.value < 0.0f;
		EXPECT_EQ(kuSnapshotTool::Ints(json, "momentum_field"),
		          (std::vector<int64_t>{m.field, negativeY ? m.field | 0x8000 : m.field, 0x7f01}));
		EXPECT_EQ(kuSnapshotTool::Ints(json, "momentum_sign"), (std::vector<int64_t>{0, negativeY ? 1 : 0, 0}));
		const std::vector<int64_t> decoded{Bits(m.decoded), Bits(negativeY ? -m.decoded : m.decoded), Bits(smallest)};
		EXPECT_EQ(kuSnapshotTool::Ints(json, "momentum_bits"), decoded);

		kuPhysics_RigidBody client;
		kuBitMsg in;
		in.InitRead(buffer, msg.GetSize());
		client.ReadFromSnapshot(in);
		// The body has no owner, so the test looks at the state the message was read into and not
		// at the current pose.
		const rigidBodyPState_s& got = client.GetNextSnapshotState();
		for (int i = 0; i < 3; i++) {
			EXPECT_EQ(Bits(got.linearMomentum[i]), decoded[i]) << "component " << i;
			if (pose.inWorld) {
				EXPECT_EQ(Bits(got.position[i]), position[i]) << "component " << i;
			}
		}
		// One byte less leaves 232 of the 240 bits, and the reader has to report the message as
		// incomplete.
		EXPECT_FALSE(kuSnapshotTool::Flag(kuSnapshotTool::Decode("rigidbody", buffer, msg.GetSize() - 1), "complete"));
	};
	// Poses and momenta are independent parts of the message, so each list is run against the
	// first entry of the other instead of all pairs, which keeps the number of Python runs low.
	for (const Pose& pose : poses) {
		check(pose, momenta[0]);
	}
	for (const Momentum& m : momenta) {
		check(poses[0], m);
	}
}

}  // namespace

namespace {

using kuPythonTool::Python;
using kuPythonTool::Shell;

// Steps of single bodies against tools/rigid_step_model.py, which works them out in single precision on
// its own: the run's log carries the body and what the clip world answered each step (where the motion
// stopped, the contacts, where a drop ended, where the master stood), the model the rest.
class StepLog {
public:
	// Holds a reference, so the probe has to outlive the log.
	explicit StepLog(kuRigidProbe& probe) : b(probe) {}

	// Writes the first line of the log, the body as it stands before any step. It replaces the
	// text, so it has to come after the body is fully set up and before the first Step, and
	// oriented must be set by then.
	void Head(bool noContact = false) {
		const kuPhysics_RigidBody& body = b.body;
		const rigidBodyPState_s& s = body.GetCurrentState();
		float linear, angular, contact;
		body.GetFriction(linear, angular, contact);
		kuBounds world = gameLocal.clip.GetWorldBounds();
		world.ExpandSelf(128.0f);  // the outside-world margin
		const float mass = body.GetMass(), inverseMass = body.GetInverseMass();
		text = "{" + Field("mass", &mass, 1) + "," + Field("inverseMass", &inverseMass, 1) + "," +
		       Field("centerOfMass", body.GetCenterOfMass().ToFloatPtr(), 3) + "," +
		       Field("inertia", body.GetInertiaTensor().ToFloatPtr(), 9) + "," +
		       Field("inverseInertia", body.GetInverseInertiaTensor().ToFloatPtr(), 9) + ",";
		const float friction[3] = {linear, angular, contact};
		const float bouncyness = body.GetBouncyness();
		text += Field("friction", friction, 3) + "," + Field("bouncyness", &bouncyness, 1) + "," +
		        Field("gravity", body.GetGravity().ToFloatPtr(), 3) + "," + Field("bounds", &body.GetBounds()[0].x, 6) +
		        "," + Field("world", &world[0].x, 6) + "," + Field("position", s.position.ToFloatPtr(), 3) + "," +
		        Field("orientation", s.orientation.ToFloatPtr(), 9) + "," +
		        Field("linear", s.linearMomentum.ToFloatPtr(), 3) + "," +
		        Field("angular", s.angularMomentum.ToFloatPtr(), 3) + "," +
		        Text("\"atRest\": %d, \"drop\": %s, \"noContact\": %s, ", s.atRest,
		             body.IsDroppingToFloor() ? "true" : "false", noContact ? "true" : "false") +
		        Field("localOrigin", s.localOrigin.ToFloatPtr(), 3) + "," +
		        Field("localAxis", s.localAxis.ToFloatPtr(), 9) +
		        Text(", \"oriented\": %s}\n", oriented ? "true" : "false");
	}

	// One step of ms: the game's step, then what the clip world answered in it.
	void Step(int ms) {
		// These three are read before Evaluate because the step changes them: it moves the body,
		// may end the drop and may add a trace. A drop's last step would otherwise be logged as an
		// ordinary one.
		const kuVec3 start = b.body.GetOrigin();
		const bool dropping = b.body.IsDroppingToFloor();
		const size_t hits = b.traces.size();
		gameLocal.previousTime = gameLocal.time;
		gameLocal.time += ms;
		b.body.Evaluate(ms, gameLocal.time);
		text += Text("{\"ms\": %d, \"time\": %d, ", ms, gameLocal.time);
		if (b.body.IsBound()) {
			kuVec3 origin;
			kuMat3 axis;
			b.GetMasterPosition(origin, axis);
			// The master's origin in the first three floats and its axis, row by row, in the other
			// nine.
			float master[12];
			memcpy(master, origin.ToFloatPtr(), sizeof(float) * 3);
			memcpy(master + 3, axis.ToFloatPtr(), sizeof(float) * 9);
			text += Field("master", master, 12) + "}\n";
		} else if (dropping) {
			text += Field("dropEnd", b.body.GetOrigin().ToFloatPtr(), 3) + "}\n";
			drops.push_back(b.body.GetOrigin().z - start.z);
		} else {
			// More traces than before the step means the body hit something in it; the last trace
			// is the one logged. Otherwise the model is told explicitly that the motion ran its
			// full length.
			if (b.traces.size() > hits) {
				const trace_s& t = b.traces.back();
				fractions.push_back(t.fraction);
				text += "\"hit\": {" + Field("fraction", &t.fraction, 1) + "," +
				        Field("endPos", t.endPos.ToFloatPtr(), 3) + "," + Field("endAxis", t.endAxis.ToFloatPtr(), 9) +
				        "," + Field("point", t.contact.point.ToFloatPtr(), 3) + "," +
				        Field("normal", t.contact.normal.ToFloatPtr(), 3) + "}, ";
			} else {
				text += "\"hit\": null, ";
			}
			text += "\"contacts\": [";
			// The contacts are those the step left behind, each written as a point and a normal in
			// one list of six.
			for (int i = 0; i < b.body.GetNumContacts(); i++) {
				const contactInfo_t& c = b.body.GetContact(i);
				float pn[6] = {c.point.x, c.point.y, c.point.z, c.normal.x, c.normal.y, c.normal.z};
				text += (i ? ", " : "") + Numbers(pn, 6);
			}
			text += "]}\n";
		}
		const rigidBodyPState_s& s = b.body.GetCurrentState();
		// Copied, not referenced, because the next step overwrites the state. These 18 floats are
		// laid out like the model's output lines.
		std::vector<float> state(&s.position.x, &s.position.x + 18);
		states.push_back(state);
		rests.push_back(s.atRest);
	}

	// Runs the model over the log and holds every step of the game's to its own.
	void ExpectTheModelAgrees(const char* name) {
		const std::string file = std::string("rigidsteps_") + name + ".json";
		ASSERT_EQ(fileSystem->WriteFile(file.c_str(), text.data(), static_cast<int>(text.size()), "fs_savepath"),
		          static_cast<int>(text.size()));
		const std::string path = fileSystem->RelativePathToOSPath(file.c_str()).c_str();
		// Shell itself fails the test when the model exits with an error, and whatever was printed
		// is still compared line by line.
		std::istringstream out(Shell(Python() + " tools/rigid_step_model.py '" + path + "'"));
		std::string line;
		size_t step = 0;
		for (; std::getline(out, line) && step < states.size(); step++) {
			std::istringstream words(line);
			std::vector<float> model(18);
			int rest = 0;
			for (float& v : model) {
				words >> v;
			}
			words >> rest;
			// Catches a line with fewer than 18 numbers and a rest time, which would otherwise be
			// compared as zeros.
			ASSERT_FALSE(words.fail()) << line;
			ASSERT_EQ(rest, rests[step]) << name << " step " << step << " rest";
			// position, orientation and the momenta each within a part in 10^5 of their largest component
			const int groups[5] = {0, 3, 12, 15, 18};
			// The allowance follows the largest component of each group, so a small component
			// beside a large one isn't held to a precision the floats can't give. A linear
			// momentum of 1,200,000 allows about 12 units on each of its components, a position of
			// 200 about 0.003.
			for (int g = 0; g < 4; g++) {
				float largest = 0;
				for (int i = groups[g]; i < groups[g + 1]; i++) {
					largest = std::max(largest, std::fabs(model[i]));
				}
				for (int i = groups[g]; i < groups[g + 1]; i++) {
					ASSERT_NEAR(states[step][i], model[i], 1e-3f + largest * 1e-5f)
					    << name << " step " << step << " float " << i << "\n"
					    << line;
				}
			}
		}
		// Fewer lines than steps means the model stopped early, which the loop alone would let
		// pass.
		EXPECT_EQ(step, states.size()) << name;
		// Reached when no assertion above has returned, so after a mismatch the log stays on disk
		// and can be run through the model by hand.
		remove(path.c_str());
	}

	// Goes into the header, so it has to be set before Head is called.
	bool oriented = false;
	std::vector<float> fractions;  // of the collisions
	std::vector<float> drops;      // each drop step's fall
	// The rest start time after each step, or -1 while the body is awake.
	std::vector<int> rests;

private:
	// printf into a string of its own (several in one expression)
	template <typename... Args>
	static std::string Text(const char* format, Args... args) {
		// Holds 127 characters and cuts off what goes beyond, so long lists are put together from
		// one call per number and not from one long format.
		char buffer[128];
		snprintf(buffer, sizeof(buffer), format, args...);
		return buffer;
	}
	static std::string Numbers(const float* f, int n) {
		std::string s = "[";
		for (int i = 0; i < n; i++) {
			// Nine significant digits are enough to read any float back to the same bits, so the
			// model starts from exactly the game's values.
			s += Text("%s%.9g", i ? ", " : "", f[i]);
		}
		return s + "]";
	}
	static std::string Field(const char* key, const float* f, int n) {
		// A single value is written as a plain number and more than one as a list.
		const std::string value = n == 1 ? Text("%.9g", f[0]) : Numbers(f, n);
		return "\"" + std::string(key) + "\": " + value;
	}

	kuRigidProbe& b;
	std::string text;
	std::vector<std::vector<float>> states;
};

// A turned box with its centre of mass off its origin, thrown spinning into the room: it falls, hits the floor with the
// bouncyness and with the least impulse, halves its momenta where a collision comes at once, slides with
// contact friction and passes the rest test on the tick the model does.
TEST_F(RigidBodyTest, StepsAgreeTickByTickWithAnIndependentSinglePrecisionModel) {
	// Each row aims at one part of the step. The pressed box has 0.05 units to the floor but a
	// speed that would carry it 480 in 16 ms, so it is stopped at about a ten-thousandth of its
	// way, where the momenta are halved. The thrown box reaches from -4 to 12 in z, which puts its
	// centre of mass 4 units above its origin.
	struct {
		const char* name;
		kuBounds bounds;
		kuVec3 origin;
		kuAngles angles;
		kuVec3 velocity, spin;
		float contactFriction;
	} rows[] = {
	    {"thrown", kuBounds(kuVec3(-8, -8, -4), kuVec3(8, 8, 12)), kuVec3(-100, 20, 200), kuAngles(10, 30, 20),
	     kuVec3(150, -40, 100), kuVec3(6, -12, 18), 0.3f},
	    {"falls flat", kuBounds(kuVec3(-8, -8, -8), kuVec3(8, 8, 8)), kuVec3(0, 0, 100), kuAngles(0, 0, 0),
	     kuVec3(0, 0, 0), kuVec3(0, 0, 0), 0.0f},
	    {"pressed", kuBounds(kuVec3(-8, -8, -8), kuVec3(8, 8, 8)), kuVec3(60, 60, kuRigidRoom::FLOOR + 8.05f),
	     kuAngles(0, 0, 0), kuVec3(50, 0, -30000), kuVec3(0, 0, 0), 0.2f},
	    {"slides", kuBounds(kuVec3(-16, -8, -4), kuVec3(16, 8, 4)), kuVec3(-150, 0, kuRigidRoom::FLOOR + 4.25f),
	     kuAngles(0, 15, 0), kuVec3(200, 30, 0), kuVec3(0, 0, 0), 0.5f},
	};
	std::vector<float> fractions;
	for (const auto& r : rows) {
		SCOPED_TRACE(r.name);
		auto b = Body(r.bounds, r.origin);
		b->body.SetAxis(r.angles.ToMat3());
		b->body.SetFriction(0.6f, 0.6f, r.contactFriction);
		b->body.SetLinearVelocity(r.velocity);
		b->body.SetAngularVelocity(r.spin);
		StepLog log(*b);
		log.Head();
		for (int step = 0; step < 600 && !b->body.IsAtRest(); step++) {
			// Every third step is 17 ms long, so a model or a body that assumed a fixed step
			// length would drift apart from the other.
			log.Step(step % 3 == 2 ? 17 : 16);
		}
		ASSERT_TRUE(b->body.IsAtRest());
		log.ExpectTheModelAgrees(r.name);
		fractions.insert(fractions.end(), log.fractions.begin(), log.fractions.end());
	}
	// the rows meet collisions both ordinary and at once
	EXPECT_NE(std::count_if(fractions.begin(), fractions.end(), [](float f) { return f < 0.0001f; }), 0);
	EXPECT_NE(std::count_if(fractions.begin(), fractions.end(), [](float f) { return f > 0.01f; }), 0);
}

TEST_F(RigidBodyTest, DropsBindingAndLeavingTheWorldAgreeWithTheModel) {
	{
		SCOPED_TRACE("drop");
		// From 300 above the floor the drop takes steps of 128, 128 and 44, then one of 0 that
		// ends it, hence the four entries below. The third is left to the model because the trace
		// stops slightly short of the floor.
		auto b = Body(kuBounds(kuVec3(-8, -8, -8), kuVec3(8, 8, 8)), kuVec3(30, -20, kuRigidRoom::FLOOR + 8 + 300));
		b->body.SetAxis(kuAngles(0, 40, 0).ToMat3());
		b->body.DropToFloor();
		StepLog log(*b);
		log.Head();
		for (int step = 0; step < 10 && b->body.IsDroppingToFloor(); step++) {
			log.Step(16);
		}
		log.ExpectTheModelAgrees("drop");
		ASSERT_EQ(log.drops.size(), 4u);
		EXPECT_EQ(log.drops[0], -128.0f);
		EXPECT_EQ(log.drops[1], -128.0f);
		EXPECT_EQ(log.drops[3], 0.0f);
	}
	{
		SCOPED_TRACE("bound");
		auto master = Body(kuBounds(kuVec3(-4, -4, -4), kuVec3(4, 4, 4)), kuVec3(0, 0, 100));
		master->SetOrigin(kuVec3(0, 0, 100));
		// Reaches from -2 to 6 in z, so its centre of mass is off its origin and the turning
		// master moves the two differently.
		auto b = Body(kuBounds(kuVec3(-2, -2, -2), kuVec3(2, 2, 6)), kuVec3(10, 0, 100));
		b->Bind(master.get(), true);
		b->body.SetMaster(master.get(), true);
		StepLog log(*b);
		log.oriented = true;
		log.Head(true);
		for (int step = 0; step < 12; step++) {
			// turning about z and a little about x, and moving
			master->SetAxis(kuAngles(static_cast<float>(step), 7.0f * static_cast<float>(step), 0).ToMat3());
			// The height grows with the square of the step, so the carried velocity changes each
			// time and a value kept from the step before would be noticed. Step 5 has no length
			// although the master moves in it.
			master->SetOrigin(kuVec3(3.0f * static_cast<float>(step), 0, 100 + static_cast<float>(step * step)));
			log.Step(step == 5 ? 0 : 16);
		}
		log.ExpectTheModelAgrees("bound");
		// A bound body must not come to rest, so the rest time has to read -1 after every step.
		for (int rest : log.rests) {
			EXPECT_EQ(rest, -1);
		}
	}
	{
		SCOPED_TRACE("leaving");
		auto b = Body(kuBounds(kuVec3(-8, -8, -8), kuVec3(8, 8, 8)), kuVec3(0, 0, 100));
		b->body.SetGravity(kuVec3(0, 0, 300));  // falling upwards, nothing in the way
		b->body.DisableClip();
		// Brings the box to a height of 540, past the top of the ceiling brush at 528, so it
		// starts outside the room with free space above it.
		b->body.Translate(kuVec3(0, 0, 440));  // above the ceiling
		// 2000 units per second is 32 units a step, so the box needs several steps to pass the
		// margin around the world and the model has some free motion to agree on first.
		b->body.SetLinearVelocity(kuVec3(0, 0, 2000));
		testCommon.Clear();
		StepLog log(*b);
		log.Head();
		for (int step = 0; step < 60 && !b->body.IsAtRest(); step++) {
			log.Step(16);
		}
		log.ExpectTheModelAgrees("leaving");
		EXPECT_TRUE(b->body.IsAtRest());
		EXPECT_GT(log.rests.size(), 2u) << "it moved before it left";
	}
}

}  // namespace
