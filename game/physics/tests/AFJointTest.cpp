// Fixed, ball-and-socket and universal joints: rows after Evaluate over a
// table of bodies (with and without a second body, with a master) against an
// independent model (tools/af_joint_model.py); the motions each joint allows
// in the null space of its rows over a table of axes, tilted ones included;
// cardan axes of parallel shafts; limits replaced in place; friction rows and
// impulses; moves of world data; save records and the lines drawn.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "game/Entity.h"
#include "game/Game_local.h"
#include "game/SaveGame.h"
#include "game/SysCvar.h"
#include "game/physics/Clip.h"
#include "game/physics/Physics_AF.h"
#include "game/physics/tests/AFTestSupport.h"
#include "game/tests/GameTestSupport.h"
#include "game/tests/support/SaveFiles.h"
#include "kulib/math/Angles.h"
#include "tests/support/TestCommon.h"

// Builds small figures of one or two bodies, gives a joint its anchor and shafts in world
// coordinates, then evaluates, rubs, moves, saves or draws it and reads back the result. The
// setters store that data in the frames of the bodies, and Evaluate compares the stored data with
// the present poses, so a joint has to be set up before its bodies are moved. Limits and friction
// parts enter the figure's list of frame constraints, which tests empty between steps. Console
// variables and gameLocal.gameRenderWorld are shared as well: the fixture resets the variables,
// and the drawing test sets the pointer back to null.
class kuJointProbe : public kuEntity {
public:
	CLASS_PROTOTYPE(kuJointProbe);
	void Spawn() {}
};

CLASS_DECLARATION(kuEntity, kuJointProbe)
END_CLASS

namespace {

// The variable exists for its initializer, which registers the environment before main runs, so
// that gtest can set it up ahead of the first test. gtest takes ownership of the pointer.
const testing::Environment* const environment =
    testing::AddGlobalTestEnvironment(new kuGameTestEnvironment(&testCommon, CopyEngineMaterials));

// The using lines republish these members as public and pass on the joint's constructors. Nothing
// is overridden, so a test that calls them runs the joint's own code.
template <class Joint>
class Exposed : public Joint {
public:
	using Joint::ApplyFriction;
	using Joint::Evaluate;
	using Joint::Joint;
	// Gives write access to the joint's multipliers, so that a test can plant a joint force
	// without running the solver. The this-> is needed because the base class depends on the
	// template parameter.
	kuVecX& Multipliers() { return this->lm; }
};
using TestFixed = Exposed<kuAFConstraint_Fixed>;
using TestBall = Exposed<kuAFConstraint_BallAndSocketJoint>;
using TestUniversal = Exposed<kuAFConstraint_UniversalJoint>;

// Shafts of a universal joint point away from the joint into each body; the table keeps them from being
// parallel and alike, where the carried cardan axis turns on rounding noise.
struct JointCase {
	const char* name;
	// Without a second body the joint is tied to the master if there is one, otherwise to the
	// world. No row of the table sets both flags.
	bool secondBody;
	bool master;
	kuVec3 move1;  // body1 is moved and turned after the joint is made
	kuAngles turn1;
	kuVec3 shaft;  // world shafts of the universal joint
	kuVec3 shaft2;
};

// EdgeCasesOfTheRows takes the first row by index and needs it unmoved, so new rows belong behind
// it. The far row uses the same 1000 units at which that test sees the correction clamped.
const JointCase CASES[] = {
    {"unmoved", true, false, vec3_origin, kuAngles(0, 0, 0), kuVec3(0, 0, 1), kuVec3(0, 1, 1)},
    {"pulled apart", true, false, kuVec3(3, -1, 2), kuAngles(0, 0, 0), kuVec3(1, 0, 0), kuVec3(0, 0, 1)},
    {"twisted", true, false, kuVec3(0.5f, 0, 0), kuAngles(10, 25, -5), kuVec3(0.6f, 0, 0.8f), kuVec3(0, 1, 0)},
    {"far", true, false, kuVec3(1000, 0, 0), kuAngles(0, 70, 0), kuVec3(0, 0, 1), kuVec3(0, 1, -1)},
    {"to the world", false, false, kuVec3(1, 2, 3), kuAngles(5, 5, 5), kuVec3(0.6f, 0, 0.8f),
     kuVec3(-0.6f, 0.1f, -0.8f)},
    {"to the master", false, true, kuVec3(1, 2, 3), kuAngles(5, 5, 5), kuVec3(0, 1, 0), kuVec3(1, 1, 0)},
};

class AFJointTest : public testing::Test {
protected:
	// A negative af_forceFriction leaves a joint its own friction, while zero or more replaces it,
	// so -1 is the neutral start.
	void SetUp() override {
		kuClipModel::ClearTraceModelCache();
		testCommon.Clear();
		af_forceFriction.SetFloat(-1.0f);
	}
	// This runs after a failed assertion too, so a test that stops halfway with a variable set
	// does not change the next one.
	void TearDown() override {
		af_forceFriction.SetFloat(-1.0f);
		af_useJointImpulseFriction.SetBool(false);
		af_showLimits.SetBool(false);
		kuClipModel::ClearTraceModelCache();
	}
};

using JointFigure = kuJointFigure<kuJointProbe>;

// The model is handed the data the joint has stored and recomputes the rows from it and the body
// poses. This therefore checks Evaluate; what the setters store is checked by the tests below.
TEST_F(AFJointTest, RowsFollowTheModel) {
	if (!HavePython()) {
		GTEST_SKIP() << "no python3";
	}
	for (const JointCase& c : CASES) {
		SCOPED_TRACE(c.name);
		JointFigure f(c);
		const kuVec3 anchor(0, 1, 5);
		// The fixed joint needs no setter, because it captures the relative pose from the bodies
		// it is given.
		TestFixed* fixed = new TestFixed("fixed", f.b1, f.b2);
		TestBall* ball = new TestBall("ball", f.b1, f.b2);
		TestUniversal* universal = new TestUniversal("universal", f.b1, f.b2);
		f.figure.AddConstraint(fixed);
		f.figure.AddConstraint(ball);
		f.figure.AddConstraint(universal);
		ball->SetAnchor(anchor);
		universal->SetAnchor(anchor);
		universal->SetShafts(c.shaft, c.shaft2);
		// Moving body1 only now makes the stored frames disagree with the poses. Were the anchor
		// and shafts set after the move, the ball and the universal joint would fit the new pose
		// and have no error to correct.
		f.Move(c);
		// The argument is the inverse time step, 60 for a step of 1/60 second, and has to agree
		// with the value given to the model.
		fixed->Evaluate(60.0f);
		ball->Evaluate(60.0f);
		universal->Evaluate(60.0f);
		// Single quotes keep the shell from touching the double quotes of the JSON. f.Json gives
		// its fields without braces, so that each joint can append its own.
		ExpectRows(*fixed, Shell(Python() + " tools/af_joint_model.py fixed '{" + f.Json() +
		                         ", \"offset\": " + Vec(fixed->GetOffset()) +
		                         ", \"relativeAxis\": " + Mat(fixed->GetRelativeAxis()) + "}'"));
		ExpectRows(*ball, Shell(Python() + " tools/af_joint_model.py ball '{" + f.Json() + ", \"anchor1\": " +
		                        Vec(ball->GetAnchor1()) + ", \"anchor2\": " + Vec(ball->GetAnchor2()) + "}'"));
		ExpectRows(
		    *universal,
		    Shell(Python() + " tools/af_joint_model.py universal '{" + f.Json() +
		          ", \"anchor1\": " + Vec(universal->GetAnchor1()) + ", \"anchor2\": " + Vec(universal->GetAnchor2()) +
		          ", \"shaft1\": " + Vec(universal->GetShaft1()) + ", \"shaft2\": " + Vec(universal->GetShaft2()) +
		          ", \"axis1\": " + Vec(universal->GetAxis1()) + ", \"axis2\": " + Vec(universal->GetAxis2()) + "}'"));
		EXPECT_TRUE(fixed->IsPrimaryAllowed() && fixed->HasNoBodyCollision());
		EXPECT_TRUE(ball->IsPrimaryAllowed() && universal->HasNoBodyCollision());
	}
}

// The steps share one figure and build on each other: the translation leaves body1 at (1, 2, 10),
// the ball joint is anchored there, and the fixed joint gives up body2 after that body has been
// moved away.
TEST_F(AFJointTest, EdgeCasesOfTheRows) {
	// a fixed joint evaluated before anything moved wants nothing corrected
	const JointCase& unmoved = CASES[0];
	JointFigure f(unmoved);
	TestFixed* fixed = new TestFixed("fixed", f.b1, f.b2);
	f.figure.AddConstraint(fixed);
	fixed->Evaluate(60.0f);
	for (int r = 0; r < 6; r++) {
		EXPECT_NEAR(fixed->GetRhs1()[r], 0.0f, 1e-4f) << r;
	}
	// one without body2 holds body1 at its world pose, which moves with the figure
	TestFixed* pinned = new TestFixed("pinned", f.b1, nullptr);
	f.figure.AddConstraint(pinned);
	EXPECT_EQ(pinned->GetOffset(), f.b1->GetWorldOrigin());
	// Body1 and the pinned target both go from (1, 2, 3) to (1, 2, 10). If only the body moved,
	// the z row would ask for a correction of 7 units.
	f.figure.Translate(kuVec3(0, 0, 7));
	EXPECT_EQ(pinned->GetOffset(), kuVec3(1, 2, 10));
	pinned->Evaluate(60.0f);
	EXPECT_NEAR(pinned->GetRhs1()[2], 0.0f, 1e-4f);
	// a ball joint 1000 units apart corrects by the clamp
	TestBall* ball = new TestBall("ball", f.b1, f.b2);
	f.figure.AddConstraint(ball);
	// Body2 is shifted without being turned, so the gap opens purely along x. Row 0 then stops at
	// -256 instead of growing with the distance, and rows 1 and 2 stay at zero.
	ball->SetAnchor(f.b1->GetWorldOrigin());
	f.b2->SetWorldOrigin(f.b2->GetWorldOrigin() + kuVec3(1000, 0, 0));
	ball->Evaluate(60.0f);
	EXPECT_EQ(ball->GetRhs1()[0], -256.0f);
	EXPECT_NEAR(ball->GetRhs1()[1], 0.0f, 1e-3f);
	EXPECT_NEAR(ball->GetRhs1()[2], 0.0f, 1e-3f);
	// another body re-captures the pose of now
	f.figure.ClearChanged();
	// The changed flag was cleared just before, so only SetBody2 can have raised it. Without body2
	// the offset is no longer relative to a body but is body1's world origin.
	fixed->SetBody2(nullptr);
	EXPECT_TRUE(f.figure.IsChanged());
	EXPECT_EQ(fixed->GetOffset(), f.b1->GetWorldOrigin());
}

// The motions a joint allows leave its rows at zero; those it blocks do not.
TEST_F(AFJointTest, AllowedMotionsLieInTheNullSpace) {
	const kuVec3 axes[] = {kuVec3(0, 0, 1), kuVec3(1, 0, 0), kuVec3(0.6f, 0, 0.8f), kuVec3(0.3f, -0.5f, 0.81f),
	                       kuVec3(-0.7f, 0.7f, 0.1f)};
	for (const kuVec3& raw : axes) {
		kuVec3 s = raw;
		// The perpendicularity check and the turn rates below count on unit length, and the table
		// is only roughly normalized: its last entry has length 0.995.
		s.Normalize();
		SCOPED_TRACE(s.ToString(3));
		kuPhysics_AF figure;
		kuAFBody* b1 = Body("b1", kuVec3(1, 2, 3), kuAngles(20, 30, 40), kuVec6(0, 0, 0, 0, 0, 0));
		kuAFBody* b2 = Body("b2", kuVec3(-4, 0, 6), kuAngles(-10, 60, 5), kuVec6(0, 0, 0, 0, 0, 0));
		figure.AddBody(b1);
		figure.AddBody(b2);
		const kuVec3 p(0, 1, 4);
		TestBall* ball = new TestBall("ball", b1, b2);
		TestUniversal* universal = new TestUniversal("universal", b1, b2);
		TestFixed* fixed = new TestFixed("fixed", b1, b2);
		figure.AddConstraint(ball);
		figure.AddConstraint(universal);
		figure.AddConstraint(fixed);
		ball->SetAnchor(p);
		universal->SetAnchor(p);
		// Equal shafts have a zero cross product, so the joint has to pick its cardan axis another
		// way. The two turns it leaves free are then about that axis and about the direction at
		// right angles to both axis and shaft.
		universal->SetShafts(s, s);
		ball->Evaluate(60.0f);
		universal->Evaluate(60.0f);
		fixed->Evaluate(60.0f);
		// body1 turning about the anchor point with w: (w x (origin - p), w)
		auto rowsOf = [&](const kuAFConstraint* c, const kuVec3& w, const kuVec3& linear) {
			// Only body1's half of the rows is multiplied, which amounts to holding body2 still.
			// Example: body1's origin is (1, 1, -1) away from p, so a unit turn about z gives v =
			// (-1, 1, 0), just the speed that keeps the anchor point in place.
			const kuVec3 v = linear + w.Cross(b1->GetWorldOrigin() - p);
			// The largest absolute row result is returned: near zero means that no row resists the
			// motion, while a single large row is enough to show it blocked.
			float largest = 0.0f;
			for (int r = 0; r < c->GetNumRows(); r++) {
				float sum = 0.0f;
				for (int k = 0; k < 3; k++) {
					sum += c->GetJacobian1()[r][k] * v[k] + c->GetJacobian1()[r][3 + k] * w[k];
				}
				largest = std::max(largest, fabsf(sum));
			}
			return largest;
		};
		// GetAxis1 is in body1's frame. Multiplying by the body's world axis turns it into a world
		// direction, which s, p and the turn rates are as well.
		const kuVec3 cardan = universal->GetAxis1() * b1->GetWorldAxis();
		const kuVec3 across = s.Cross(cardan);
		EXPECT_NEAR(cardan * s, 0.0f, 1e-5f) << "the cardan axis lies across the shaft";
		// The rows are linear in w, so turns about x, y and z that leave them at zero cover every
		// other turn about the anchor.
		for (const kuVec3& w : {kuVec3(1, 0, 0), kuVec3(0, 1, 0), kuVec3(0, 0, 1), s}) {
			EXPECT_LT(rowsOf(ball, w, vec3_origin), 1e-4f) << "a ball joint allows any turn " << w.ToString();
		}
		EXPECT_LT(rowsOf(universal, cardan, vec3_origin), 1e-4f) << "a universal joint turns about its cardan axis";
		EXPECT_LT(rowsOf(universal, across, vec3_origin), 1e-4f) << "and across both";
		// A blocked unit motion gives a row of the order of 1 and an allowed one only rounding
		// noise, so the bounds 0.5 and 1e-4 lie far apart.
		EXPECT_GT(rowsOf(universal, s, vec3_origin), 0.5f) << "but not about its shaft";
		EXPECT_GT(rowsOf(ball, vec3_origin, kuVec3(1, 0, 0)), 0.5f) << "no joint lets the anchor slide";
		EXPECT_GT(rowsOf(universal, vec3_origin, kuVec3(0, 1, 0)), 0.5f);
		EXPECT_GT(rowsOf(fixed, cardan, vec3_origin), 0.5f) << "a fixed joint allows no turn";
	}
}

// With no body2, axis2 is a world direction and can be compared with the shaft directly. The last
// table entry has length 0.71, so the check for unit length also shows that the length of the
// given shafts does not reach the axis.
TEST_F(AFJointTest, ParallelShaftsGiveACardanAxisAcross) {
	const kuVec3 shafts[] = {kuVec3(0, 0, 1), kuVec3(0.6f, 0, 0.8f), kuVec3(0.3f, 0.2f, -0.93f), kuVec3(1, 0, 0),
	                         kuVec3(0.5f, 0.5f, 0.1f)};
	for (const kuVec3& raw : shafts) {
		SCOPED_TRACE(raw.ToString(2));
		kuPhysics_AF figure;
		kuAFBody* b1 = Body("b1", kuVec3(0, 0, 0), kuAngles(0, 0, 0), kuVec6(0, 0, 0, 0, 0, 0));
		figure.AddBody(b1);
		kuAFConstraint_UniversalJoint* joint = new kuAFConstraint_UniversalJoint("u", b1, nullptr);
		figure.AddConstraint(joint);
		joint->SetShafts(raw, raw);
		kuVec3 s = raw;
		s.Normalize();
		EXPECT_NEAR(joint->GetAxis2() * s, 0.0f, 1e-5f);
		EXPECT_NEAR(joint->GetAxis2().Length(), 1.0f, 1e-5f);
	}
	kuPhysics_AF figure;
	kuAFBody* b1 = Body("b1", kuVec3(0, 0, 0), kuAngles(0, 0, 0), kuVec6(0, 0, 0, 0, 0, 0));
	figure.AddBody(b1);
	kuAFConstraint_UniversalJoint* joint = new kuAFConstraint_UniversalJoint("u", b1, nullptr);
	figure.AddConstraint(joint);
	// For shafts along z the chosen axis is x. The record and drawing tests further down expect
	// the same choice, so changing it breaks them too.
	joint->SetShafts(kuVec3(0, 0, 1), kuVec3(0, 0, 1));
	EXPECT_TRUE(joint->GetAxis2().Compare(kuVec3(1, 0, 0), 1e-6f)) << joint->GetAxis2().ToString();
}

TEST_F(AFJointTest, LimitsAreReplacedInPlaceAndAddedWhenPassed) {
	kuPhysics_AF figure;
	kuAFBody* b1 = Body("b1", kuVec3(0, 0, 0), kuAngles(0, 0, 0), kuVec6(0, 0, 0, 0, 0, 0));
	kuAFBody* b2 = Body("b2", kuVec3(0, 0, 10), kuAngles(0, 0, 0), kuVec6(0, 0, 0, 0, 0, 0));
	figure.AddBody(b1);
	figure.AddBody(b2);
	TestBall* ball = new TestBall("ball", b1, b2);
	figure.AddConstraint(ball);
	ball->SetAnchor(kuVec3(0, 0, 5));
	// Setting one kind of limit drops the other, so the joint has at most one at a time.
	ball->SetPyramidLimit(kuVec3(0, 0, 1), kuVec3(1, 0, 0), 30, 30, kuVec3(1, 0, 0));
	EXPECT_NE(ball->GetPyramidLimit(), nullptr);
	ball->SetConeLimit(kuVec3(0, 0, 1), 30, kuVec3(1, 0, 0));
	EXPECT_EQ(ball->GetPyramidLimit(), nullptr);
	// The pointer is kept to show that a second SetConeLimit sets up the same object again. The
	// figure's list refers to limits by address, so a fresh object would leave an old entry
	// behind.
	const kuAFConstraint_ConeLimit* cone = ball->GetConeLimit();
	ASSERT_NE(cone, nullptr);
	ball->SetConeLimit(kuVec3(0, 0, 1), 40, kuVec3(1, 0, 0));
	EXPECT_EQ(ball->GetConeLimit(), cone) << "reused";
	EXPECT_EQ(cone->GetAnchor(), kuVec3(0, 0, -5)) << "the anchor in body2's frame";
	// the shaft (body1's x) is far outside a 40 degree cone about z: the limit joins the step
	ball->Evaluate(60.0f);
	// Angles are full openings: 40 degrees let the shaft stray 20 from z, and body1's x is at 90.
	// Evaluate itself puts the limit in the list.
	ASSERT_EQ(figure.GetFrameConstraints().Num(), 1);
	EXPECT_EQ(figure.GetFrameConstraints()[0], cone);
	// Emptied before SetNoLimit, so that the list does not keep a limit the joint has let go, and
	// so that the last count starts from zero.
	figure.RemoveFrameConstraints();
	ball->SetNoLimit();
	EXPECT_EQ(ball->GetConeLimit(), nullptr);
	EXPECT_EQ(ball->GetPyramidLimit(), nullptr);
	ball->Evaluate(60.0f);
	EXPECT_EQ(figure.GetFrameConstraints().Num(), 0);
}

// The steps depend on their order, because the multipliers, the variables and the friction part
// carry over from one to the next.
TEST_F(AFJointTest, FrictionFollowsTheVariablesTheScaleAndTheJointForce) {
	kuPhysics_AF figure;
	// The last three components are the angular velocity. Body1 turns at 2 about z, which the
	// impulse step at the end slows.
	kuAFBody* b1 = Body("b1", kuVec3(0, 0, 0), kuAngles(0, 0, 0), kuVec6(0, 0, 0, 0, 0, 2));
	kuAFBody* b2 = Body("b2", kuVec3(0, 0, 10), kuAngles(0, 0, 0), kuVec6(0, 0, 0, 0, 0, 0));
	figure.AddBody(b1);
	figure.AddBody(b2);
	TestBall* ball = new TestBall("ball", b1, b2);
	TestUniversal* universal = new TestUniversal("universal", b1, b2);
	figure.AddConstraint(ball);
	figure.AddConstraint(universal);
	ball->SetAnchor(kuVec3(0, 0, 5));
	universal->SetAnchor(kuVec3(0, 0, 5));
	universal->SetShafts(kuVec3(0, 0, 1), kuVec3(0, 0, 1));

	// no friction anywhere: no part is made
	af_forceFriction.SetFloat(0.0f);
	ball->ApplyFriction(60.0f);
	EXPECT_EQ(ball->GetFrictionPart(), nullptr);
	EXPECT_EQ(figure.GetFrameConstraints().Num(), 0);
	// forced friction applies to a joint of none; the first step finds no force and adds no rows
	af_forceFriction.SetFloat(0.5f);
	EXPECT_FLOAT_EQ(ball->GetFriction(), 0.5f);
	// The part is created by the first call that finds friction above zero. Its multipliers are
	// still zero, so the bound is 0.5 * 0 = 0 and no rows are entered.
	ball->ApplyFriction(60.0f);
	ASSERT_NE(ball->GetFrictionPart(), nullptr);
	EXPECT_EQ(figure.GetFrameConstraints().Num(), 0);
	// with a joint force of length 5 the rows are bounded by 2.5
	ball->Multipliers()[0] = 3.0f;
	ball->Multipliers()[1] = 4.0f;
	// The bound is the friction times the length of the multiplier vector: sqrt(9 + 16) = 5, times
	// 0.5 is 2.5. Here the 5 stands past the three anchor rows, which shows that the row for the
	// turn counts as well.
	universal->Multipliers()[3] = 5.0f;
	ball->ApplyFriction(60.0f);
	universal->ApplyFriction(60.0f);
	ASSERT_EQ(figure.GetFrameConstraints().Num(), 2);
	const kuAFConstraint* bf = figure.GetFrameConstraints()[0];
	const kuAFConstraint* uf = figure.GetFrameConstraints()[1];
	EXPECT_EQ(bf->GetType(), CONSTRAINT_FRICTION);
	EXPECT_STREQ(bf->GetName().c_str(), "ballAndSocketJointFriction");
	EXPECT_STREQ(uf->GetName().c_str(), "universalJointFriction");
	// There is one friction row for each free turn. The universal joint's own rows already block
	// the turn about the shaft, so two are left for it.
	EXPECT_EQ(bf->GetNumRows(), 3);
	EXPECT_EQ(uf->GetNumRows(), 2);
	// Columns 3 to 5 are the angular part. Opposite signs for the two bodies make a row measure
	// their relative turn, and bounds of equal size let friction work against either direction.
	for (int r = 0; r < 3; r++) {
		EXPECT_FLOAT_EQ(bf->GetLowerBounds()[r], -2.5f);
		EXPECT_FLOAT_EQ(bf->GetUpperBounds()[r], 2.5f);
		EXPECT_EQ(bf->GetJacobian1()[r][3 + r], 1.0f);
		EXPECT_EQ(bf->GetJacobian2()[r][3 + r], -1.0f);
	}
	// across the shaft z: l = (1, 0, 0) and u = l x z
	EXPECT_EQ(uf->GetJacobian1()[0][3], 1.0f);
	// (1, 0, 0) x (0, 0, 1) = (0, -1, 0), so the y column holds -1 for body1 and +1 for body2.
	EXPECT_EQ(uf->GetJacobian1()[1][4], -1.0f);
	EXPECT_EQ(uf->GetJacobian2()[1][4], 1.0f);
	EXPECT_FLOAT_EQ(uf->GetUpperBounds()[1], 2.5f);
	// Emptied here so that the count after the impulse step can show that it enters no rows.
	figure.RemoveFrameConstraints();

	// the joint's own friction times the figure's scale
	af_forceFriction.SetFloat(-1.0f);
	// Forcing is off again, so the joint's own value counts: 0.2 * 0.5 = 0.1.
	ball->SetFriction(0.2f);
	figure.SetJointFrictionScale(0.5f);
	EXPECT_FLOAT_EQ(ball->GetFriction(), 0.1f);
	// as an impulse: the relative turn is slowed by f / (sum of inverse masses) times each inverse mass
	af_useJointImpulseFriction.SetBool(true);
	const float m1 = b1->GetInverseMass();
	const float m2 = b2->GetInverseMass();
	// In this mode ApplyFriction changes the velocities of the bodies at once instead of leaving
	// rows to the solver.
	ball->ApplyFriction(60.0f);
	EXPECT_EQ(figure.GetFrameConstraints().Num(), 0);
	// With equal inverse masses m, m * c * 2 would be 0.1, taking body1 from 2 to 1.9 and body2
	// from 0 to 0.1. The heavier body changes less. Neither the time step nor the multipliers
	// planted above enter the result.
	const float c = 0.1f / (m1 + m2);
	EXPECT_NEAR(b1->GetAngularVelocity().z, 2.0f - m1 * c * 2.0f, 1e-6f);
	EXPECT_NEAR(b2->GetAngularVelocity().z, m2 * c * 2.0f, 1e-6f);
}

// A joint to the world keeps its second anchor, its second shaft and its limit in world
// coordinates, which have to follow the figure. Between two bodies that half is in body2's frame,
// here (0, 0, -5), and moves with the body; changing it as well would move it twice.
TEST_F(AFJointTest, MovesCarryOnlyWorldData) {
	kuPhysics_AF figure;
	kuAFBody* b1 = Body("b1", kuVec3(0, 0, 0), kuAngles(0, 0, 0), kuVec6(0, 0, 0, 0, 0, 0));
	kuAFBody* b2 = Body("b2", kuVec3(0, 0, 10), kuAngles(0, 0, 0), kuVec6(0, 0, 0, 0, 0, 0));
	figure.AddBody(b1);
	figure.AddBody(b2);
	kuAFConstraint_UniversalJoint* world = new kuAFConstraint_UniversalJoint("world", b1, nullptr);
	kuAFConstraint_BallAndSocketJoint* joined = new kuAFConstraint_BallAndSocketJoint("joined", b1, b2);
	figure.AddConstraint(world);
	figure.AddConstraint(joined);
	world->SetAnchor(kuVec3(0, 0, -5));
	// The second shaft lies along x so that the turn about z below shows in it; a shaft along z
	// would come out unchanged.
	world->SetShafts(kuVec3(0, 0, 1), kuVec3(1, 0, 0));
	world->SetConeLimit(kuVec3(0, 0, 1), 60);
	joined->SetAnchor(kuVec3(0, 0, 5));
	const kuVec3 joinedAnchor = joined->GetAnchor2();
	figure.Translate(kuVec3(2, 0, 0));
	EXPECT_EQ(world->GetAnchor2(), kuVec3(2, 0, -5));
	EXPECT_EQ(world->GetConeLimit()->GetAnchor(), kuVec3(2, 0, -5)) << "the limit moves with its joint";
	EXPECT_EQ(joined->GetAnchor2(), joinedAnchor);
	// The turn follows the translation, so the expected anchor starts from (2, 0, -5). The anchor
	// is turned as a point about the rotation's origin, the shaft as a direction by the matrix
	// alone.
	figure.Rotate(kuRotation(vec3_origin, kuVec3(0, 0, 1), 90));
	EXPECT_TRUE(
	    world->GetShaft2().Compare(kuVec3(1, 0, 0) * kuRotation(vec3_origin, kuVec3(0, 0, 1), 90).ToMat3(), 1e-5f));
	EXPECT_TRUE(world->GetAnchor2().Compare(kuRotation(vec3_origin, kuVec3(0, 0, 1), 90) * kuVec3(2, 0, -5), 1e-4f));
	EXPECT_EQ(joined->GetAnchor2(), joinedAnchor);
}

// A limit has a record of its own behind that of its joint. If only one side has a limit, the
// reads fall out of step: the limit meets the record of the next joint, or that joint meets the
// limit's, and the type check refuses it.
TEST_F(AFJointTest, SaveRecordsRoundTripAndAChangedLimitIsRefused) {
	const struct {
		const char* name;
		bool savedLimit;
		bool restoredLimit;
		bool refused;
	} rows[] = {
	    {"both with a cone", true, true, false},
	    {"neither", false, false, false},
	    {"the figure gained a limit", false, true, true},
	    {"the figure lost a limit", true, false, true},
	};
	for (const auto& r : rows) {
		SCOPED_TRACE(r.name);
		kuPhysics_AF figure;
		kuAFBody* b1 = Body("b1", kuVec3(0, 0, 0), kuAngles(0, 0, 0), kuVec6(0, 0, 0, 0, 0, 0));
		kuAFBody* b2 = Body("b2", kuVec3(0, 0, 10), kuAngles(0, 0, 0), kuVec6(0, 0, 0, 0, 0, 0));
		figure.AddBody(b1);
		figure.AddBody(b2);
		// Both universal joints come from this lambda, so they differ only in name and in having a
		// limit.
		auto make = [&](const char* suffix, bool limit) {
			kuAFConstraint_UniversalJoint* u = new kuAFConstraint_UniversalJoint(Fmt("u%s", suffix).c_str(), b1, b2);
			figure.AddConstraint(u);
			u->SetAnchor(kuVec3(0, 0, 5));
			u->SetShafts(kuVec3(0, 0, 1), kuVec3(0, 0.2f, 1));
			u->SetFriction(0.3f);
			if (limit) {
				u->SetConeLimit(kuVec3(0, 0, 1), 45);
			}
			return u;
		};
		kuAFConstraint_UniversalJoint* saved = make("saved", r.savedLimit);
		// Saved right behind the universal joint, so that reading it back shows whether that joint
		// took exactly its own record.
		kuAFConstraint_Fixed* next = new kuAFConstraint_Fixed("next", b1, b2);
		figure.AddConstraint(next);
		SaveFiles files;
		files.Write([&](kuSaveGame& save) {
			// The object list is written first because CreateObjects reads it before any Restore.
			// The records after it are read in the order in which they were written.
			save.WriteObjectList();
			saved->Save(&save);
			next->Save(&save);
		});
		kuAFConstraint_UniversalJoint* back = make("back", r.restoredLimit);
		kuAFConstraint_Fixed nextBack("nextBack", b1, b2);
		kuRestoreGame restore = files.Reader();
		restore.CreateObjects();
		// Error turns an engine error into text, and "<no error>" means that both restores ran
		// through.
		const std::string error = Error([&] {
			back->Restore(&restore);
			nextBack.Restore(&restore);
		});
		if (r.refused) {
			EXPECT_NE(error.find("was saved as type"), std::string::npos) << error;
		} else {
			EXPECT_EQ(error, "<no error>");
			EXPECT_EQ(back->GetShaft2(), saved->GetShaft2());
			EXPECT_EQ(back->GetAxis1(), saved->GetAxis1());
			EXPECT_EQ(nextBack.GetOffset(), next->GetOffset());
		}
	}
}

// A figure of every kind with a record of its own, saved as the game saves it, read by the independent
// reader to its end.
TEST_F(AFJointTest, TheFigureRecordOfEveryKindReadsToItsEnd) {
	if (!HavePython()) {
		GTEST_SKIP() << "no python3";
	}
	kuPhysics_AF figure;
	kuAFBody* b1 = Body("b1", kuVec3(0, 0, 0), kuAngles(0, 0, 0), kuVec6(0, 0, 0, 0, 0, 0));
	kuAFBody* b2 = Body("b2", kuVec3(0, 0, 10), kuAngles(0, 0, 0), kuVec6(0, 0, 0, 0, 0, 0));
	figure.AddBody(b1);
	figure.AddBody(b2);
	// The order of the AddConstraint calls is the order of the record: its first expected line has
	// one type number for each of these seven constraints.
	figure.AddConstraint(new kuAFConstraint_Fixed("fixed", b1, b2));
	auto* ball = new kuAFConstraint_BallAndSocketJoint("ball", b1, b2);
	figure.AddConstraint(ball);
	ball->SetAnchor(kuVec3(0, 0, 5));
	ball->SetConeLimit(kuVec3(0, 0, 1), 30, kuVec3(0, 0, 1));
	auto* universal = new kuAFConstraint_UniversalJoint("universal", b1, b2);
	figure.AddConstraint(universal);
	universal->SetAnchor(kuVec3(0, 0, 5));
	// Shafts pointing opposite ways are parallel too, so both cardan axes are expected as (1, 0,
	// 0).
	universal->SetShafts(kuVec3(0, 0, 1), kuVec3(0, 0, -1));
	universal->SetPyramidLimit(kuVec3(0, 0, 1), kuVec3(1, 0, 0), 30, 40);
	auto* hinge = new kuAFConstraint_Hinge("hinge", b1, b2);
	figure.AddConstraint(hinge);
	hinge->SetAnchor(kuVec3(0, 0, 5));
	hinge->SetAxis(kuVec3(1, 0, 0));
	hinge->SetSteerAngle(15);
	auto* slider = new kuAFConstraint_Slider("slider", b1, b2);
	figure.AddConstraint(slider);
	slider->SetAxis(kuVec3(0, 0, 1));
	auto* plane = new kuAFConstraint_Plane("plane", b1, nullptr);
	figure.AddConstraint(plane);
	plane->SetPlane(kuVec3(0, 0, 1), vec3_origin);
	auto* spring = new kuAFConstraint_Spring("spring", b1, b2);
	figure.AddConstraint(spring);
	spring->SetAnchor(vec3_origin, kuVec3(0, 0, 10));
	std::string out;
	// An ASSERT inside a helper leaves only the helper. The wrapper ends the test as well, before
	// the text is searched.
	ASSERT_NO_FATAL_FAILURE(ReadFigureRecord(figure, "joints", &out));
	// A leading newline ties a piece to the start of a line, and a piece without a closing one
	// leaves the rest of its line open. With body1 at z 0 and body2 at z 10, the fixed offset is
	// -10, and an anchor at 5 is -5 in body2's frame. The end line shows that the reader got
	// through the record.
	for (const char* line : {"constraints 1 2 3 4 6 9 10\n", "\nfixed 0 0 -10 | 1 0 0 0 1 0 0 0 1\n",
	                         "\nball 0 0 5 | 0 0 -5 | 0\ncone 0 0 -5 | 0 0 1 | 0 0 1 | ",
	                         "\nuniversal 0 0 5 | 0 0 -5 | 0 0 1 | 0 0 -1 | 1 0 0 | 1 0 0 | 0\npyramid 0 0 -5 | ",
	                         "\nsteering 15 0 1e-07\n", "\nslider 0 0 1 | 0 0 -10 | ",
	                         "\nplane 0 0 0 | 0 0 0 | 0 0 1\n", "\nspring 0 0 0 | 0 0 0 | 1 1 1 0 0 0\n", "\nend\n"}) {
		EXPECT_NE(out.find(line), std::string::npos) << line << " in\n" << out;
	}
}

TEST_F(AFJointTest, DrawsItsAnchorsShaftsAndLimits) {
	kuPhysics_AF figure;
	kuAFBody* b1 = Body("b1", kuVec3(0, 0, 0), kuAngles(0, 0, 0), kuVec6(0, 0, 0, 0, 0, 0));
	figure.AddBody(b1);
	kuAFConstraint_BallAndSocketJoint* ball = new kuAFConstraint_BallAndSocketJoint("ball", b1, nullptr);
	kuAFConstraint_Fixed* fixed = new kuAFConstraint_Fixed("fixed", b1, nullptr);
	figure.AddConstraint(ball);
	figure.AddConstraint(fixed);
	ball->SetAnchor(kuVec3(1, 2, 3));
	ball->SetConeLimit(kuVec3(0, 0, 1), 90, kuVec3(0, 0, 1));
	// Without limits there are three lines for the ball joint's cross and one for the fixed joint.
	// The cone adds 17, its shaft and eight pairs of boundary lines, which makes 21.
	for (bool limits : {false, true}) {
		SCOPED_TRACE(limits);
		af_showLimits.SetBool(limits);
		kuRecordingWorld world;
		// The recorder lives for one pass of the loop, so the global pointer is reset before it
		// goes out of scope.
		gameLocal.gameRenderWorld = &world;
		ball->DebugDraw();
		fixed->DebugDraw();
		gameLocal.gameRenderWorld = nullptr;
		ASSERT_EQ(world.log.size(), limits ? 21u : 4u);
		// An entry holds the colour with alpha, then start and end. The arms of the cross reach 5
		// each way, so along x it runs from 1 - 5 = -4 to 1 + 5 = 6.
		EXPECT_EQ(world.log[0], "line 0 0 1 1 -4 2 3 6 2 3");
		EXPECT_EQ(world.log[1], "line 0 0 1 1 1 -3 3 1 7 3");
		EXPECT_EQ(world.log[2], "line 0 0 1 1 1 2 -2 1 2 8");
		EXPECT_EQ(world.log.back(), "line 1 0 0 1 0 0 0 0 0 0") << "fixed: body1 to the world's origin";
	}

	// the universal joint: both shafts as arrows, both cardan axes as lines, then its limit
	kuAFConstraint_UniversalJoint* universal = new kuAFConstraint_UniversalJoint("universal", b1, nullptr);
	figure.AddConstraint(universal);
	universal->SetAnchor(kuVec3(0, 0, 5));
	universal->SetShafts(kuVec3(0, 0, 1), kuVec3(0, 0, -1));
	universal->SetPyramidLimit(kuVec3(0, 0, 1), kuVec3(1, 0, 0), 30, 30);
	for (bool limits : {false, true}) {
		SCOPED_TRACE(limits);
		af_showLimits.SetBool(limits);
		kuRecordingWorld world;
		gameLocal.gameRenderWorld = &world;
		universal->DebugDraw();
		gameLocal.gameRenderWorld = nullptr;
		// Two arrows and two axes make 4. The pyramid adds 9: its shaft, four edges and four sides
		// of the base.
		ASSERT_EQ(world.log.size(), limits ? 13u : 4u);
		// Both arrows are 5 long and start at the anchor at z 5, so the first ends at z 10 and the
		// second, which points down, at z 0.
		EXPECT_EQ(world.log[0], "arrow 0 1 1 1 0 0 5 0 0 10 1");
		EXPECT_EQ(world.log[1], "arrow 0 0 1 1 0 0 5 0 0 0 1");
		EXPECT_EQ(world.log[2], "line 0 1 0 1 0 0 5 5 0 5") << "the cardan axis of parallel shafts along z is x";
		// Searching backwards from position 0 tests for a prefix. The end of the second axis is
		// left open.
		EXPECT_EQ(world.log[3].rfind("line 0 1 0 1 0 0 5 ", 0), 0u);
	}
}

}  // namespace
