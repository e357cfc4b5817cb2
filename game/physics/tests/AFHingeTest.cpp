// Hinges: rows after Evaluate over a table of bodies against an independent
// model (tools/af_joint_model.py); a turn about the hinge axis in the null
// space of the rows for axes tilted every way; the angle; steering rows;
// limits and steering replacing each other; friction; moves of world data;
// the save record with its parts; the lines drawn.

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

// Tests a hinge by placing bodies, setting its anchor and axis in that pose, and then calling
// Evaluate or ApplyFriction directly instead of running a physics step. Evaluate fills the hinge's
// own five rows and puts an active steering or limit into the figure's frame list; friction adds
// its row there from the multipliers. That list is emptied after use so that counts start from
// zero. The same hinges are also checked for their angle, moves of the figure, save records,
// failing allocations and debug lines. The entity class declared here has an empty Spawn and
// serves as the type parameter of the shared joint figure.
class kuHingeProbe : public kuEntity {
public:
	CLASS_PROTOTYPE(kuHingeProbe);
	void Spawn() {}
};

CLASS_DECLARATION(kuEntity, kuHingeProbe)
END_CLASS

namespace {

// Googletest owns the environment and frees it. Registering it from the initialiser of a global
// gets it in place before the tests are run.
const testing::Environment* const environment =
    testing::AddGlobalTestEnvironment(new kuGameTestEnvironment(&testCommon, CopyEngineMaterials));

// Makes the evaluation and friction steps callable from a test, and lets it write the multipliers
// that a solver would otherwise have left behind.
class TestHinge : public kuAFConstraint_Hinge {
public:
	using kuAFConstraint_Hinge::ApplyFriction;
	using kuAFConstraint_Hinge::Evaluate;
	using kuAFConstraint_Hinge::kuAFConstraint_Hinge;
	kuVecX& Multipliers() { return lm; }
};

// Shafts of a universal joint point away from the joint into each body; the table keeps them from being
// parallel and alike, where the carried cardan axis turns on rounding noise.
struct JointCase {
	const char* name;
	bool secondBody;
	bool master;
	kuVec3 move1;  // body1 is moved and turned after the joint is made
	kuAngles turn1;
	kuVec3 axis;  // the hinge axis in the world
};

const JointCase CASES[] = {
    {"unmoved", true, false, vec3_origin, kuAngles(0, 0, 0), kuVec3(0, 0, 1)},
    {"pulled apart, tilted axis", true, false, kuVec3(3, -1, 2), kuAngles(0, 0, 0), kuVec3(0.6f, 0, 0.8f)},
    {"twisted off its axis", true, false, kuVec3(0.5f, 0, 0), kuAngles(10, 25, -5), kuVec3(0.3f, -0.5f, 0.81f)},
    {"far", true, false, kuVec3(1000, 0, 0), kuAngles(0, 40, 0), kuVec3(1, 0, 0)},
    {"to the world", false, false, kuVec3(1, 2, 3), kuAngles(5, 5, 5), kuVec3(-0.7f, 0.7f, 0.1f)},
    {"to the master", false, true, kuVec3(1, 2, 3), kuAngles(5, 5, 5), kuVec3(0, 1, 0)},
};

// The variables are global. At -1 the forced friction is off and the friction set on a hinge
// counts; the drawing test ends with af_showLimits on, so it is switched off here.
class AFHingeTest : public testing::Test {
protected:
	void SetUp() override {
		kuClipModel::ClearTraceModelCache();
		testCommon.Clear();
		af_forceFriction.SetFloat(-1.0f);
	}
	void TearDown() override {
		af_forceFriction.SetFloat(-1.0f);
		af_showLimits.SetBool(false);
		kuClipModel::ClearTraceModelCache();
	}
};

using JointFigure = kuJointFigure<kuHingeProbe>;

TEST_F(AFHingeTest, RowsFollowTheModel) {
	if (!HavePython()) {
		GTEST_SKIP() << "no python3";
	}
	for (const JointCase& c : CASES) {
		SCOPED_TRACE(c.name);
		JointFigure f(c);
		TestHinge* hinge = new TestHinge("hinge", f.b1, f.b2);
		f.figure.AddConstraint(hinge);
		// Anchor and axis are set before the move because the hinge keeps them relative to the
		// bodies as they stand at that time. Moving body1 afterwards creates the error that the
		// right-hand sides have to correct; setting them after the move would leave nothing to
		// correct.
		hinge->SetAnchor(kuVec3(0, 1, 5));
		hinge->SetAxis(c.axis);
		f.Move(c);
		hinge->Evaluate(60.0f);
		ExpectRows(*hinge,
		           Shell(Python() + " tools/af_joint_model.py hinge '{" + f.Json() +
		                 ", \"anchor1\": " + Vec(hinge->GetAnchor1()) + ", \"anchor2\": " + Vec(hinge->GetAnchor2()) +
		                 ", \"axis1\": " + Vec(hinge->GetAxis1()) + ", \"axis2\": " + Vec(hinge->GetAxis2()) + "}'"));
		EXPECT_EQ(hinge->GetType(), CONSTRAINT_HINGE);
		EXPECT_TRUE(hinge->IsPrimaryAllowed() && hinge->HasNoBodyCollision());
	}
}

// A turn about the hinge axis leaves every row at zero, however the axis leans; a turn across it does not.
TEST_F(AFHingeTest, TheTurnAboutItsAxisLiesInTheNullSpace) {
	const kuVec3 axes[] = {kuVec3(0, 0, 1),     kuVec3(0.6f, 0, 0.8f),     kuVec3(0.3f, -0.5f, 0.81f), kuVec3(1, 0, 0),
	                       kuVec3(0, -1, 0.2f), kuVec3(-0.7f, 0.7f, 0.1f), kuVec3(0.5f, 0.5f, -0.75f)};
	for (const kuVec3& raw : axes) {
		kuVec3 h = raw;
		h.Normalize();
		SCOPED_TRACE(h.ToString(3));
		kuPhysics_AF figure;
		kuAFBody* b1 = Body("b1", kuVec3(1, 2, 3), kuAngles(20, 30, 40), kuVec6(0, 0, 0, 0, 0, 0));
		kuAFBody* b2 = Body("b2", kuVec3(-4, 0, 6), kuAngles(-10, 60, 5), kuVec6(0, 0, 0, 0, 0, 0));
		figure.AddBody(b1);
		figure.AddBody(b2);
		const kuVec3 p(0, 1, 4);
		TestHinge* hinge = new TestHinge("hinge", b1, b2);
		figure.AddConstraint(hinge);
		hinge->SetAnchor(p);
		hinge->SetAxis(h);
		hinge->Evaluate(60.0f);
		auto largestRow = [&](const kuVec3& w) {
			// Turning about p also carries the body's origin along, with the velocity w cross
			// (origin - p). Without this linear part the rows that hold the anchor together would
			// seem to resist the hinge's own turn.
			const kuVec3 v = w.Cross(b1->GetWorldOrigin() - p);
			float largest = 0.0f;
			for (int r = 0; r < 5; r++) {
				float sum = 0.0f;
				for (int k = 0; k < 3; k++) {
					sum += hinge->GetJacobian1()[r][k] * v[k] + hinge->GetJacobian1()[r][3 + k] * w[k];
				}
				largest = std::max(largest, fabsf(sum));
			}
			return largest;
		};
		EXPECT_LT(largestRow(h), 1e-4f) << "the hinge turns about its own axis";
		// The x axis is the partner for the cross product unless h is nearly parallel to it, where
		// the result would shrink towards zero; then y is used. For h = (0.6, 0, 0.8) the product
		// is (0, 0.8, 0), so it is divided by its length before the turn is tried.
		const kuVec3 across = h.Cross(fabsf(h.x) < 0.9f ? kuVec3(1, 0, 0) : kuVec3(0, 1, 0));
		EXPECT_GT(largestRow(across * (1.0f / across.Length())), 0.5f) << "but not across it";
		for (int r = 0; r < 5; r++) {
			EXPECT_NEAR(hinge->GetRhs1()[r], 0.0f, 1e-3f) << "made in this pose: nothing to correct, row " << r;
		}
	}
}

// The angle counts from the pose in which the axis was set, so it starts at zero although the two
// bodies are oriented differently. The test does not fix which direction is positive, only that
// equal turns either way give 30 degrees with opposite signs.
TEST_F(AFHingeTest, AngleFollowsTheTurnAboutTheAxis) {
	kuPhysics_AF figure;
	kuAFBody* b1 = Body("b1", kuVec3(0, 0, 0), kuAngles(0, 10, 0), kuVec6(0, 0, 0, 0, 0, 0));
	kuAFBody* b2 = Body("b2", kuVec3(0, 0, 10), kuAngles(0, -20, 5), kuVec6(0, 0, 0, 0, 0, 0));
	figure.AddBody(b1);
	figure.AddBody(b2);
	TestHinge* hinge = new TestHinge("hinge", b1, b2);
	figure.AddConstraint(hinge);
	hinge->SetAnchor(kuVec3(0, 0, 5));
	const kuVec3 axis = kuVec3(0.6f, 0, 0.8f);
	hinge->SetAxis(axis);
	EXPECT_NEAR(hinge->GetAngle(), 0.0f, 1e-3f);
	const kuMat3 start = b1->GetWorldAxis();
	const kuRotation forward(vec3_origin, axis, 30);
	// Multiplying the turn on the right applies it in world space, where the axis is given. The
	// body turns in place and its anchor drifts away from the joint, which must not affect the
	// angle.
	b1->SetWorldAxis(start * forward.ToMat3());
	const float turned = hinge->GetAngle();
	EXPECT_NEAR(fabsf(turned), 30.0f, 1e-2f);
	b1->SetWorldAxis(start * kuRotation(vec3_origin, axis, -30).ToMat3());
	EXPECT_NEAR(hinge->GetAngle(), -turned, 1e-2f) << "the other way, the other sign";
	b1->SetWorldAxis(start);
	EXPECT_NEAR(hinge->GetAngle(), 0.0f, 1e-3f);
}

// The replacement works one way: steering removes an existing limit, but a limit set later leaves
// the steering in place and does not act beside it.
TEST_F(AFHingeTest, SteeringAndLimitsReplaceEachOther) {
	kuPhysics_AF figure;
	kuAFBody* b1 = Body("b1", kuVec3(0, 0, 0), kuAngles(0, 0, 0), kuVec6(0, 0, 0, 0, 0, 0));
	kuAFBody* b2 = Body("b2", kuVec3(0, 0, 10), kuAngles(0, 0, 0), kuVec6(0, 0, 0, 0, 0, 0));
	figure.AddBody(b1);
	figure.AddBody(b2);
	TestHinge* hinge = new TestHinge("hinge", b1, b2);
	figure.AddConstraint(hinge);
	hinge->SetAnchor(kuVec3(0, 0, 5));
	hinge->SetAxis(kuVec3(0, 0, 1));
	hinge->SetSteerSpeed(10);  // before any steering: ignored
	EXPECT_EQ(hinge->GetSteering(), nullptr);
	hinge->SetLimit(kuVec3(1, 0, 0), 90, kuVec3(1, 0, 0));
	ASSERT_NE(hinge->GetConeLimit(), nullptr);
	hinge->SetSteerAngle(45);
	EXPECT_EQ(hinge->GetConeLimit(), nullptr) << "steering took the limit's place";
	ASSERT_NE(hinge->GetSteering(), nullptr);
	EXPECT_EQ(hinge->GetSteering()->GetType(), CONSTRAINT_HINGESTEERING);
	// Steering goes by the same name as the friction part, so the type is what tells the two
	// apart.
	EXPECT_STREQ(hinge->GetSteering()->GetName().c_str(), "hingeFriction");
	const struct {
		float speed;
		float rhs;
	} rows[] = {
	    {10, 10 * kuMath::M_DEG2RAD * 60}, {0, 45 * kuMath::M_DEG2RAD * 60}, {100, 45 * kuMath::M_DEG2RAD * 60}};
	for (const auto& r : rows) {
		SCOPED_TRACE(r.speed);
		hinge->SetSteerSpeed(r.speed);
		hinge->Evaluate(60.0f);
		ASSERT_EQ(figure.GetFrameConstraints().Num(), 1);
		const kuAFConstraint* steer = figure.GetFrameConstraints()[0];
		EXPECT_NEAR(steer->GetRhs1()[0], r.rhs, 1e-3f);
		// Columns 3 to 5 hold the rotation, so an axis along z shows up in column 5, with opposite
		// signs for the two bodies.
		EXPECT_EQ(steer->GetJacobian1()[0][5], 1.0f);
		EXPECT_EQ(steer->GetJacobian2()[0][5], -1.0f);
		EXPECT_EQ(steer->GetLowerBounds()[0], -1e30f) << "unbounded";
		// Evaluate adds the steering anew, so without this the next round would find two
		// constraints in the list.
		figure.RemoveFrameConstraints();
	}
	hinge->SetLimit(kuVec3(1, 0, 0), 90, kuVec3(1, 0, 0));
	EXPECT_NE(hinge->GetSteering(), nullptr) << "a limit leaves the steering";
	hinge->Evaluate(60.0f);
	ASSERT_EQ(figure.GetFrameConstraints().Num(), 1);
	EXPECT_EQ(figure.GetFrameConstraints()[0]->GetType(), CONSTRAINT_HINGESTEERING) << "and only steering acts";
	figure.RemoveFrameConstraints();
}

// The limit of the friction row is the friction times the length of the hinge's multiplier vector.
// With 6 and 8 set in rows 0 and 4 the length is 10, and 0.5 * 10 gives 5; a plain sum would give
// 7. One of the values is put in a later row to show that more than the first rows count. Before a
// solve the multipliers are zero, so the friction part exists but adds no row.
TEST_F(AFHingeTest, FrictionRowAboutTheAxis) {
	kuPhysics_AF figure;
	kuAFBody* b1 = Body("b1", kuVec3(0, 0, 0), kuAngles(0, 0, 0), kuVec6(0, 0, 0, 0, 0, 0));
	kuAFBody* b2 = Body("b2", kuVec3(0, 0, 10), kuAngles(0, 0, 0), kuVec6(0, 0, 0, 0, 0, 0));
	figure.AddBody(b1);
	figure.AddBody(b2);
	TestHinge* hinge = new TestHinge("hinge", b1, b2);
	figure.AddConstraint(hinge);
	hinge->SetAnchor(kuVec3(0, 0, 5));
	hinge->SetAxis(kuVec3(0, 1, 0));
	hinge->ApplyFriction(60.0f);
	EXPECT_EQ(hinge->GetFrictionPart(), nullptr) << "no friction: no part";
	hinge->SetFriction(0.5f);
	hinge->ApplyFriction(60.0f);
	ASSERT_NE(hinge->GetFrictionPart(), nullptr);
	EXPECT_EQ(figure.GetFrameConstraints().Num(), 0) << "no force yet: no row";
	hinge->Multipliers()[0] = 6.0f;
	hinge->Multipliers()[4] = 8.0f;
	hinge->ApplyFriction(60.0f);
	ASSERT_EQ(figure.GetFrameConstraints().Num(), 1);
	const kuAFConstraint* f = figure.GetFrameConstraints()[0];
	EXPECT_STREQ(f->GetName().c_str(), "hingeFriction");
	EXPECT_EQ(f->GetType(), CONSTRAINT_FRICTION);
	EXPECT_FLOAT_EQ(f->GetUpperBounds()[0], 5.0f);
	EXPECT_FLOAT_EQ(f->GetLowerBounds()[0], -5.0f);
	EXPECT_EQ(f->GetJacobian1()[0][4], 1.0f);
	EXPECT_EQ(f->GetJacobian2()[0][4], -1.0f);
	figure.RemoveFrameConstraints();
}

// The door hangs on the world, so its second anchor and axis are world data and have to follow
// when the whole figure is moved; the limit's anchor has to follow too. Moving the figure by (2,
// 0, 0) takes the anchor from (0, 0, -5) to (2, 0, -5) exactly, while the quarter turn leaves
// rounding and is compared with a tolerance.
TEST_F(AFHingeTest, MovesCarryOnlyWorldData) {
	kuPhysics_AF figure;
	kuAFBody* b1 = Body("b1", kuVec3(0, 0, 0), kuAngles(0, 0, 0), kuVec6(0, 0, 0, 0, 0, 0));
	figure.AddBody(b1);
	kuAFConstraint_Hinge* door = new kuAFConstraint_Hinge("door", b1, nullptr);
	figure.AddConstraint(door);
	door->SetAnchor(kuVec3(0, 0, -5));
	door->SetAxis(kuVec3(1, 0, 0));
	door->SetLimit(kuVec3(0, 0, 1), 60, kuVec3(0, 0, 1));
	figure.Translate(kuVec3(2, 0, 0));
	EXPECT_EQ(door->GetAnchor2(), kuVec3(2, 0, -5));
	EXPECT_EQ(door->GetConeLimit()->GetAnchor(), kuVec3(2, 0, -5));
	const kuRotation quarter(vec3_origin, kuVec3(0, 0, 1), 90);
	figure.Rotate(quarter);
	EXPECT_TRUE(door->GetAxis().Compare(kuVec3(1, 0, 0) * quarter.ToMat3(), 1e-5f));
	EXPECT_TRUE(door->GetAnchor2().Compare(quarter * kuVec3(2, 0, -5), 1e-4f));
}

// Compares the saved bytes at fixed offsets, so a change to the order or size of the saved fields
// has to be made here as well. The restoring hinge starts without steering or friction and must
// create both from the record.
TEST_F(AFHingeTest, SaveRecordCarriesItsPartsIntoAHingeWithout) {
	kuPhysics_AF figure;
	kuAFBody* b1 = Body("b1", kuVec3(0, 0, 0), kuAngles(0, 0, 0), kuVec6(0, 0, 0, 0, 0, 0));
	kuAFBody* b2 = Body("b2", kuVec3(0, 0, 10), kuAngles(0, 0, 0), kuVec6(0, 0, 0, 0, 0, 0));
	figure.AddBody(b1);
	figure.AddBody(b2);
	TestHinge* saved = new TestHinge("saved", b1, b2);
	figure.AddConstraint(saved);
	saved->SetAnchor(kuVec3(0, 0, 5));
	saved->SetAxis(kuVec3(0, 1, 0));
	saved->SetFriction(0.2f);
	saved->SetSteerAngle(30);
	saved->SetSteerSpeed(4);
	saved->ApplyFriction(60.0f);  // the friction part is made, and saved as its type alone
	SaveFiles files;
	files.Write([&](kuSaveGame& save) {
		save.WriteObjectList();
		saved->Save(&save);
	});
	// type, four vectors, a matrix, a float; then a flag, a flag with three floats, a flag with a type
	const int record = 4 + 48 + 36 + 4 + 1 + 1 + 12 + 1 + 4;
	const auto* data = reinterpret_cast<const unsigned char*>(files.state.GetDataPtr());
	// The object list takes up the first 4 bytes, which is why 4 is added to the offsets. Integers
	// are stored with the highest byte first, so a small type value sits in the last of its four
	// bytes.
	EXPECT_EQ(data[4 + 3], CONSTRAINT_HINGE);
	EXPECT_EQ(data[4 + 92], 0) << "no limit";
	EXPECT_EQ(data[4 + 93], 1) << "steering follows";
	EXPECT_EQ(data[4 + 106], 1) << "a friction part follows";
	EXPECT_EQ(data[4 + record - 1], CONSTRAINT_FRICTION);

	TestHinge* back = new TestHinge("back", b1, b2);
	figure.AddConstraint(back);
	kuRestoreGame restore = files.Reader();
	restore.CreateObjects();
	EXPECT_EQ(Error([&] { back->Restore(&restore); }), "<no error>");
	ASSERT_NE(back->GetSteering(), nullptr) << "made for the saved steering";
	EXPECT_EQ(back->GetSteering()->GetSteerAngle(), 30.0f);
	EXPECT_EQ(back->GetSteering()->GetSteerSpeed(), 4.0f);
	EXPECT_EQ(back->GetSteering()->GetEpsilon(), 1e-7f);
	EXPECT_NE(back->GetFrictionPart(), nullptr);
	EXPECT_EQ(back->GetAxis2(), saved->GetAxis2());
	back->Evaluate(60.0f);
	EXPECT_EQ(figure.GetFrameConstraints().Num(), 1) << "the restored steering acts";
	figure.RemoveFrameConstraints();
}

// A limit the save has and the hinge lacks is made on restore with the hinge's bodies, so that it can act.
TEST_F(AFHingeTest, ALimitMadeOnRestoreTakesTheHingesBodies) {
	kuPhysics_AF figure;
	kuAFBody* b1 = Body("b1", kuVec3(0, 0, 0), kuAngles(0, 0, 0), kuVec6(0, 0, 0, 0, 0, 0));
	kuAFBody* b2 = Body("b2", kuVec3(0, 0, 10), kuAngles(0, 0, 0), kuVec6(0, 0, 0, 0, 0, 0));
	figure.AddBody(b1);
	figure.AddBody(b2);
	TestHinge* saved = new TestHinge("saved", b1, b2);
	figure.AddConstraint(saved);
	saved->SetAnchor(kuVec3(0, 0, 5));
	saved->SetAxis(kuVec3(0, 1, 0));
	// The cone is chosen so that the limit is broken from the start. A pose inside the cone would
	// not show whether the restored limit can act.
	saved->SetLimit(kuVec3(0, 0, 1), 20, kuVec3(1, 0, 0));
	SaveFiles files;
	files.Write([&](kuSaveGame& save) {
		save.WriteObjectList();
		saved->Save(&save);
	});
	TestHinge* back = new TestHinge("back", b1, b2);
	figure.AddConstraint(back);
	kuRestoreGame restore = files.Reader();
	restore.CreateObjects();
	EXPECT_EQ(Error([&] { back->Restore(&restore); }), "<no error>");
	ASSERT_NE(back->GetConeLimit(), nullptr);
	EXPECT_EQ(back->GetConeLimit()->GetBody1(), b1);
	EXPECT_EQ(back->GetConeLimit()->GetBody2(), b2);
	back->Evaluate(60.0f);  // the shaft (x) lies outside a 20 degree cone about z
	ASSERT_EQ(figure.GetFrameConstraints().Num(), 1);
	// The frame list holds the hinge's own limit and not a copy, so the pointers are compared.
	EXPECT_EQ(figure.GetFrameConstraints()[0], back->GetConeLimit());
	figure.RemoveFrameConstraints();
}

// The saved hinge has a limit and friction but no steering, so a complete restore has to allocate
// the first two parts and leave the third out.
TEST_F(AFHingeTest, RestoringItsPartsSurvivesEveryAllocationFailure) {
	kuPhysics_AF figure;
	kuAFBody* b1 = Body("b1", kuVec3(0, 0, 0), kuAngles(0, 0, 0), kuVec6(0, 0, 0, 0, 0, 0));
	kuAFBody* b2 = Body("b2", kuVec3(0, 0, 10), kuAngles(0, 0, 0), kuVec6(0, 0, 0, 0, 0, 0));
	figure.AddBody(b1);
	figure.AddBody(b2);
	TestHinge* saved = new TestHinge("saved", b1, b2);
	figure.AddConstraint(saved);
	saved->SetAnchor(kuVec3(0, 0, 5));
	saved->SetAxis(kuVec3(0, 1, 0));
	saved->SetFriction(0.2f);
	saved->SetLimit(kuVec3(0, 0, 1), 20, kuVec3(1, 0, 0));
	saved->ApplyFriction(60.0f);
	SaveFiles files;
	files.Write([&](kuSaveGame& save) {
		save.WriteObjectList();
		saved->Save(&save);
	});
	const int runs = kuTestSweepAllocationFailures([&] {
		// A run that failed may have stopped in the middle of the record, so the next one has to
		// read from the beginning again.
		files.Reopen();
		// the hinge lives through the failing runs, so that what it made is freed with it
		auto back = std::make_unique<TestHinge>("back", b1, b2);
		kuRestoreGame restore = files.Reader();
		restore.CreateObjects();
		back->Restore(&restore);
		// Counts as success only if both saved parts are there and no steering was made up for the
		// flag that was saved as zero.
		return back->GetConeLimit() != nullptr && back->GetFrictionPart() != nullptr && back->GetSteering() == nullptr;
	});
	EXPECT_GT(runs, 2);
}

TEST_F(AFHingeTest, DrawsItsAxisAndLimit) {
	kuPhysics_AF figure;
	kuAFBody* b1 = Body("b1", kuVec3(0, 0, 0), kuAngles(0, 0, 0), kuVec6(0, 0, 0, 0, 0, 0));
	figure.AddBody(b1);
	kuAFConstraint_Hinge* hinge = new kuAFConstraint_Hinge("hinge", b1, nullptr);
	figure.AddConstraint(hinge);
	hinge->SetAnchor(kuVec3(1, 2, 3));
	hinge->SetAxis(kuVec3(0, 0, 1));
	hinge->SetLimit(kuVec3(1, 0, 0), 90, kuVec3(1, 0, 0));
	for (bool limits : {false, true}) {
		SCOPED_TRACE(limits);
		af_showLimits.SetBool(limits);
		// Each round gets a fresh log. The world dies at the end of the round, so the global
		// pointer is set back to null once the drawing is done.
		kuRecordingWorld world;
		gameLocal.gameRenderWorld = &world;
		hinge->DebugDraw();
		gameLocal.gameRenderWorld = nullptr;
		// The hinge itself draws three items and the limit adds 17. The three checked below keep
		// their places in both rounds, so the limit has to be drawn after them.
		ASSERT_EQ(world.log.size(), limits ? 20u : 3u);
		// After the four colour numbers come start, end and size. The arrow reaches 4 units along
		// z to both sides of the anchor (1, 2, 3), from -1 to 7.
		EXPECT_EQ(world.log[0], "arrow 0 0 1 1 1 2 -1 1 2 7 1");
		EXPECT_EQ(world.log[1], "line 0 0 1 1 -1 2 3 3 2 3") << "l across z is x";
		EXPECT_EQ(world.log[2], "line 0 0 1 1 1 0 3 1 4 3");
	}
}

}  // namespace
