// Sliders, planes, lines and cylindrical joints: rows after Evaluate over a
// table of bodies against an independent model (tools/af_joint_model.py); the
// slide along a tilted axis and the moves in a plane in the null space of the
// rows; world data carried by the figure; save records and the lines drawn.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "game/Entity.h"
#include "game/Game_local.h"
#include "game/SaveGame.h"
#include "game/physics/Clip.h"
#include "game/physics/Physics_AF.h"
#include "game/physics/tests/AFTestSupport.h"
#include "game/tests/GameTestSupport.h"
#include "game/tests/support/SaveFiles.h"
#include "kulib/math/Angles.h"
#include "tests/support/TestCommon.h"

// Each test builds bodies in a kuPhysics_AF, attaches constraints, sets their axis or plane in the
// starting pose, then moves bodies and reads the Jacobian and right-hand side back after Evaluate.
// Rows are read only after a fresh Evaluate, so each change of pose is followed by one. Expected
// values come from a Python model, from multiplying rows by chosen velocities, or from poses
// simple enough to work out by hand. The drawing checks lend a recording world to the global
// gameLocal and take it back before that world goes out of scope.
class kuSliderProbe : public kuEntity {
public:
	CLASS_PROTOTYPE(kuSliderProbe);
	void Spawn() {}
};

CLASS_DECLARATION(kuEntity, kuSliderProbe)
END_CLASS

namespace {

// Registered during static initialisation, so it is in place before the tests run. GoogleTest owns
// the environment and deletes it; nothing here may.
const testing::Environment* const environment =
    testing::AddGlobalTestEnvironment(new kuGameTestEnvironment(&testCommon, CopyEngineMaterials));

// Republishes Evaluate as public and inherits the constructors, adding no state or behaviour, so
// the rows a test reads are those of the real joint.
template <class Kind>
class Exposed : public Kind {
public:
	using Kind::Evaluate;
	using Kind::Kind;
};
using TestSlider = Exposed<kuAFConstraint_Slider>;
using TestPlane = Exposed<kuAFConstraint_Plane>;

struct JointCase {
	const char* name;
	bool secondBody;
	// No row of the table sets this together with secondBody: the joint's other end is a second
	// body, the master or the world.
	bool master;
	kuVec3 move1;  // body1 is moved and turned after the joint is made
	kuAngles turn1;
	kuVec3 axis;  // the hinge axis in the world
};

// "moved and tilted" leans the axis, not the body, whose turn is zero. "far" shifts body1 by 1000
// along x while the axis is y, so the whole shift lies across the axis. Some axes are slightly off
// unit length, as (-0.7, 0.7, 0.1) is.
const JointCase CASES[] = {
    {"unmoved", true, false, vec3_origin, kuAngles(0, 0, 0), kuVec3(0, 0, 1)},
    {"moved and tilted", true, false, kuVec3(3, -1, 2), kuAngles(0, 0, 0), kuVec3(0.6f, 0, 0.8f)},
    {"twisted", true, false, kuVec3(0.5f, 0, 0), kuAngles(10, 25, -5), kuVec3(0.3f, -0.5f, 0.81f)},
    {"far", true, false, kuVec3(1000, 0, 0), kuAngles(0, 40, 0), kuVec3(0, 1, 0)},
    {"to the world", false, false, kuVec3(1, 2, 3), kuAngles(5, 5, 5), kuVec3(-0.7f, 0.7f, 0.1f)},
    {"to the master", false, true, kuVec3(1, 2, 3), kuAngles(5, 5, 5), kuVec3(0, 1, 0)},
};

class AFSliderTest : public testing::Test {
protected:
	void SetUp() override {
		// Cleared before and after each test, so cached trace models neither leak in from an
		// earlier test nor outlive this one.
		kuClipModel::ClearTraceModelCache();
		testCommon.Clear();
	}
	void TearDown() override { kuClipModel::ClearTraceModelCache(); }
};

using JointFigure = kuJointFigure<kuSliderProbe>;

TEST_F(AFSliderTest, RowsFollowTheModel) {
	if (!HavePython()) {
		GTEST_SKIP() << "no python3";
	}
	for (const JointCase& c : CASES) {
		SCOPED_TRACE(c.name);
		JointFigure f(c);
		TestSlider* slider = new TestSlider("slider", f.b1, f.b2);
		TestPlane* plane = new TestPlane("plane", f.b1, f.b2);
		f.figure.AddConstraint(slider);
		f.figure.AddConstraint(plane);
		// Both joints get their axis and plane before the move, so the displacement of body1 shows
		// up in the rows as error.
		slider->SetAxis(c.axis);
		// Doubling the axis feeds in a normal about 2 long, so a plane whose normal is not unit
		// length is covered too.
		plane->SetPlane(c.axis * 2.0f, kuVec3(0, 1, 5));
		f.Move(c);
		slider->Evaluate(60.0f);
		plane->Evaluate(60.0f);
		// The model receives the joint's own stored axis, offset and relative axis, so this
		// compares how rows are derived from them, not how SetAxis arrived at them. The script
		// path is relative, so the working directory must contain tools/. The JSON sits in single
		// quotes and must not contain one.
		ExpectRows(*slider, Shell(Python() + " tools/af_joint_model.py slider '{" + f.Json() + ", \"axis2\": " +
		                          Vec(slider->GetAxis2()) + ", \"offset\": " + Vec(slider->GetOffset()) +
		                          ", \"relativeAxis\": " + Mat(slider->GetRelativeAxis()) + "}'"));
		ExpectRows(*plane, Shell(Python() + " tools/af_joint_model.py plane '{" + f.Json() + ", \"anchor1\": " +
		                         Vec(plane->GetAnchor1()) + ", \"anchor2\": " + Vec(plane->GetAnchor2()) +
		                         ", \"normal\": " + Vec(plane->GetPlaneNormal()) + "}'"));
	}
}

// Sliding along the axis, however it leans, leaves the rows at zero; moving across it does not.
TEST_F(AFSliderTest, TheSlideAlongItsAxisLiesInTheNullSpace) {
	const kuVec3 axes[] = {kuVec3(0, 0, 1), kuVec3(0.6f, 0, 0.8f), kuVec3(0.3f, -0.5f, 0.81f), kuVec3(1, 0, 0),
	                       kuVec3(-0.7f, 0.7f, 0.1f)};
	for (const kuVec3& raw : axes) {
		kuVec3 n = raw;
		n.Normalize();
		SCOPED_TRACE(n.ToString(3));
		kuPhysics_AF figure;
		kuAFBody* b1 = Body("b1", kuVec3(1, 2, 3), kuAngles(20, 30, 40), kuVec6(0, 0, 0, 0, 0, 0));
		kuAFBody* b2 = Body("b2", kuVec3(-4, 0, 6), kuAngles(-10, 60, 5), kuVec6(0, 0, 0, 0, 0, 0));
		figure.AddBody(b1);
		figure.AddBody(b2);
		TestSlider* slider = new TestSlider("slider", b1, b2);
		figure.AddConstraint(slider);
		slider->SetAxis(n);
		slider->Evaluate(60.0f);
		for (int r = 0; r < 5; r++) {
			EXPECT_NEAR(slider->GetRhs1()[r], 0.0f, 1e-3f) << "in its pose of construction, row " << r;
		}
		// Multiplies the body1 Jacobian by a velocity, linear v in columns 0 to 2 and angular w in
		// 3 to 5, with body2 at rest. A result near zero means that none of the five rows resists
		// the motion.
		auto largestRow = [&](const kuVec3& v, const kuVec3& w) {
			float largest = 0.0f;
			for (int r = 0; r < 5; r++) {
				float sum = 0.0f;
				for (int k = 0; k < 3; k++) {
					sum += slider->GetJacobian1()[r][k] * v[k] + slider->GetJacobian1()[r][3 + k] * w[k];
				}
				largest = std::max(largest, fabsf(sum));
			}
			return largest;
		};
		EXPECT_LT(largestRow(n, vec3_origin), 1e-5f) << "the slide along the axis is free";
		// The helper axis must not be parallel to n, or the cross product vanishes and the
		// division by its length fails. For n = (1, 0, 0) the test on n.x picks y, giving (0, 0,
		// 1).
		const kuVec3 across = n.Cross(fabsf(n.x) < 0.9f ? kuVec3(1, 0, 0) : kuVec3(0, 1, 0));
		EXPECT_GT(largestRow(across * (1.0f / across.Length()), vec3_origin), 0.5f);
		EXPECT_GT(largestRow(vec3_origin, n), 0.5f) << "no turn at all";
		// moved 10 along the axis the slider still wants nothing; across it rows 3 and 4 do
		b1->SetWorldOrigin(b1->GetWorldOrigin() + n * 10.0f);
		slider->Evaluate(60.0f);
		for (int r = 0; r < 5; r++) {
			EXPECT_NEAR(slider->GetRhs1()[r], 0.0f, 1e-3f) << r;
		}
		// The body keeps its earlier 10 along the axis, which was just shown to add no error, so
		// what appears now comes from the step across.
		b1->SetWorldOrigin(b1->GetWorldOrigin() + across * (10.0f / across.Length()));
		slider->Evaluate(60.0f);
		// How the error splits between rows 3 and 4, and with what sign, depends on the directions
		// the joint picked across its axis, hence the sum of absolute values.
		EXPECT_GT(fabsf(slider->GetRhs1()[3]) + fabsf(slider->GetRhs1()[4]), 100.0f);
	}
}

TEST_F(AFSliderTest, AWorldSliderTurnedWithTheFigureStaysSatisfied) {
	kuPhysics_AF figure;
	kuAFBody* b1 = Body("b1", kuVec3(10, 0, 0), kuAngles(0, 20, 0), kuVec6(0, 0, 0, 0, 0, 0));
	figure.AddBody(b1);
	TestSlider* slider = new TestSlider("slider", b1, nullptr);
	figure.AddConstraint(slider);
	slider->SetAxis(kuVec3(1, 1, 0));
	// Turning the figure, unlike SetWorldOrigin on a body, must also turn what the joint holds in
	// world space. The body leaves (10, 0, 0) for the y axis; a joint left behind would report
	// error.
	figure.Rotate(kuRotation(vec3_origin, kuVec3(0, 0, 1), 90));
	slider->Evaluate(60.0f);
	for (int r = 0; r < 5; r++) {
		EXPECT_NEAR(slider->GetRhs1()[r], 0.0f, 1e-3f) << r;
	}
	// The lift along z is across the axis, which lies in the xy plane, so the joint's world
	// position has to rise with the body for the translation rows to stay at zero.
	figure.Translate(kuVec3(0, 0, 5));
	slider->Evaluate(60.0f);
	EXPECT_NEAR(slider->GetRhs1()[3] + slider->GetRhs1()[4], 0.0f, 1e-3f);
}

TEST_F(AFSliderTest, APointMovesFreelyInItsPlane) {
	kuPhysics_AF figure;
	kuAFBody* b1 = Body("b1", kuVec3(0, 0, 3), kuAngles(0, 0, 0), kuVec6(0, 0, 0, 0, 0, 0));
	figure.AddBody(b1);
	TestPlane* plane = new TestPlane("plane", b1, nullptr);
	figure.AddConstraint(plane);
	plane->SetPlane(kuVec3(0, 0, 1), kuVec3(0, 0, 3));
	plane->Evaluate(60.0f);
	// Exact comparison works because the body sits on the plane's point and the coordinates are
	// small whole numbers; the later offset (5, -7, 0) also has a dot product of exactly 0 with
	// the normal.
	EXPECT_EQ(plane->GetRhs1()[0], 0.0f);
	b1->SetWorldOrigin(kuVec3(5, -7, 3));
	plane->Evaluate(60.0f);
	EXPECT_EQ(plane->GetRhs1()[0], 0.0f) << "anywhere in the plane";
	b1->SetWorldOrigin(kuVec3(0, 0, 4));
	plane->Evaluate(60.0f);
	// The 30 is half of the distance 1 times the 60 given to Evaluate.
	EXPECT_FLOAT_EQ(plane->GetRhs1()[0], 30.0f) << "one above: the row pushes back down, as the other joints correct";
	EXPECT_EQ(plane->GetJacobian1()[0][2], 1.0f);
}

// Both classes accept a name and a body but keep neither, and they offer no rows. They live on the
// stack and are never added to the figure.
TEST_F(AFSliderTest, LineAndCylindricalJointsDoNothing) {
	kuPhysics_AF figure;
	kuAFBody* b1 = Body("b1", kuVec3(0, 0, 0), kuAngles(0, 0, 0), kuVec6(0, 0, 0, 0, 0, 0));
	figure.AddBody(b1);
	kuAFConstraint_Line line("line", b1, nullptr);
	kuAFConstraint_CylindricalJoint cylinder("cylinder", b1, nullptr);
	// The casts give the braced list a single element type; without them it could not be deduced
	// from two different pointer types.
	for (kuAFConstraint* c : {static_cast<kuAFConstraint*>(&line), static_cast<kuAFConstraint*>(&cylinder)}) {
		EXPECT_EQ(c->GetType(), CONSTRAINT_INVALID);
		EXPECT_STREQ(c->GetName().c_str(), "noname");
		EXPECT_EQ(c->GetBody1(), nullptr);
		EXPECT_EQ(c->GetNumRows(), 0);
		kuRecordingWorld world;
		gameLocal.gameRenderWorld = &world;
		c->DebugDraw();
		gameLocal.gameRenderWorld = nullptr;
		EXPECT_TRUE(world.log.empty());
		// Starts away from the origin so the check proves that GetCenter writes zero rather than
		// leaving its argument alone.
		kuVec3 center(1, 1, 1);
		c->GetCenter(center);
		EXPECT_EQ(center, vec3_origin);
	}
}

TEST_F(AFSliderTest, SaveRecordsAndLines) {
	kuPhysics_AF figure;
	kuAFBody* b1 = Body("b1", kuVec3(1, 0, 0), kuAngles(0, 0, 0), kuVec6(0, 0, 0, 0, 0, 0));
	figure.AddBody(b1);
	kuAFConstraint_Slider* slider = new kuAFConstraint_Slider("slider", b1, nullptr);
	kuAFConstraint_Plane* plane = new kuAFConstraint_Plane("plane", b1, nullptr);
	figure.AddConstraint(slider);
	figure.AddConstraint(plane);
	slider->SetAxis(kuVec3(0, 0, 2));
	plane->SetPlane(kuVec3(0, 0, 1), kuVec3(1, 0, 0));
	SaveFiles files;
	// Reading mirrors this order: CreateObjects for the object list, then the slider, then the
	// plane.
	files.Write([&](kuSaveGame& save) {
		save.WriteObjectList();
		slider->Save(&save);
		plane->Save(&save);
	});
	const auto* data = reinterpret_cast<const unsigned char*>(files.state.GetDataPtr());
	// The slider's record begins after 4 bytes, and its type is stored high byte first, so the low
	// byte is at index 7.
	EXPECT_EQ(data[4 + 3], CONSTRAINT_SLIDER);
	// The slider record takes 4 + 24 + 36 = 64 bytes, so the plane starts at 68 and the low byte
	// of its type is at 71.
	EXPECT_EQ(data[4 + 4 + 24 + 36 + 3], CONSTRAINT_PLANE) << "type, two vectors and a matrix";
	kuAFConstraint_Slider sliderBack("slider", b1, nullptr);
	kuAFConstraint_Plane planeBack("plane", b1, nullptr);
	kuRestoreGame restore = files.Reader();
	restore.CreateObjects();
	EXPECT_EQ(Error([&] {
		          sliderBack.Restore(&restore);
		          planeBack.Restore(&restore);
	          }),
	          "<no error>");
	// sliderBack never had SetAxis called, so this value comes from the record. It also shows that
	// the axis given as (0, 0, 2) was stored at unit length.
	EXPECT_EQ(sliderBack.GetAxis2(), kuVec3(0, 0, 1));
	EXPECT_EQ(planeBack.GetAnchor2(), kuVec3(1, 0, 0));
	kuRecordingWorld world;
	gameLocal.gameRenderWorld = &world;
	slider->DebugDraw();
	plane->DebugDraw();
	// Reset before the ASSERT, which returns early on failure and would otherwise leave the global
	// pointing at a destroyed local.
	gameLocal.gameRenderWorld = nullptr;
	ASSERT_EQ(world.log.size(), 4u);
	EXPECT_EQ(world.log[0], "line 0 1 0 1 1 0 0 1 0 1");
	// The plane's line reaches 4 to either side of its anchor (1, 0, 0), and the arrow below runs
	// 4 along the normal, to (1, 0, 4). Entry 2 is only counted.
	EXPECT_EQ(world.log[1], "line 0 1 1 1 -3 0 0 5 0 0");
	EXPECT_EQ(world.log[3], "arrow 0 1 1 1 1 0 0 1 0 4 1");
}

}  // namespace
