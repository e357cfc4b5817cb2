// Cone and pyramid limits: rows over a table of shafts, axes and bodies
// against an independent model (tools/af_joint_model.py), the row exactly on
// the boundary and none with af_skipLimits, the pyramid's separate angles,
// world anchors bound to a master, save records and the lines drawn.

#include <gtest/gtest.h>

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

// Sets up cone and pyramid limits without a joint and calls Add directly. Setup stores the anchor,
// the axis or basis, the opening angles and body1's shaft; Add compares the shaft's present
// direction with the boundary and either enters one row in the figure's frame list or returns
// false with a zero multiplier. LimitFigure supplies the bodies and the master, and ExpectRow
// holds the row against the model's answer. The figure keeps a pointer to an added limit, so its
// list has to be emptied before the limit goes out of scope. The fixture resets af_skipLimits, and
// drawing code sets gameLocal.gameRenderWorld back to null.
class kuLimitProbe : public kuEntity {
public:
	CLASS_PROTOTYPE(kuLimitProbe);
	void Spawn() {}
};

CLASS_DECLARATION(kuEntity, kuLimitProbe)
END_CLASS

namespace {

const testing::Environment* const environment =
    testing::AddGlobalTestEnvironment(new kuGameTestEnvironment(&testCommon, CopyEngineMaterials));

// The unit direction at the given degrees from z, turned about z by the given degrees.
kuVec3 Tilted(float fromZ, float about = 0.0f) {
	// Example: Tilted(30, 90) is (0, 0.5, 0.866), in the y-z plane, while Tilted(70) stays in the
	// x-z plane.
	const float t = fromZ * kuMath::M_DEG2RAD;
	const float p = about * kuMath::M_DEG2RAD;
	return kuVec3(sinf(t) * cosf(p), sinf(t) * sinf(p), cosf(t));
}

// Serves the failure messages only. Nine significant digits are enough to tell any two floats
// apart.
std::string RowsJson(const kuAFConstraint& c) {
	std::string json;
	for (int k = 0; k < 6; k++) {
		json += Fmt("%s%.9g", k ? ", " : "", c.GetJacobian1()[0][k]);
	}
	return json;
}

// Compares the limit's row with the model's answer.
void ExpectRow(const kuAFConstraint& limit, const std::string& want, bool added, const kuPhysics_AF& figure) {
	// The model decides whether there is a row, and both the result of Add and the figure's list
	// have to agree with it.
	const int rows = static_cast<int>(Field(want, "rows")[0]);
	EXPECT_EQ(added, rows == 1) << want;
	EXPECT_EQ(figure.GetFrameConstraints().Num(), rows);
	if (rows == 0) {
		// A limit that is not in use has to report no force, so a value from an earlier step may
		// not linger.
		EXPECT_EQ(limit.GetMultiplier()[0], 0.0f);
		return;
	}
	const std::vector<float> J1 = Field(want, "J1");
	const std::vector<float> J2 = Field(want, "J2");
	ASSERT_EQ(J1.size(), 6u) << want;
	for (int k = 0; k < 6; k++) {
		// The tolerance grows with the value: an entry of 9 may be off by 2e-4 * 10 = 0.002.
		EXPECT_NEAR(limit.GetJacobian1()[0][k], J1[k], 2e-4f * (1.0f + fabsf(J1[k])))
		    << "J1 " << k << ": " << RowsJson(limit) << " vs " << want;
		EXPECT_NEAR(limit.GetJacobian2()[0][k], J2[k], 2e-4f * (1.0f + fabsf(J2[k]))) << "J2 " << k;
	}
	EXPECT_NEAR(limit.GetRhs1()[0], Field(want, "c1")[0], 1e-3f * (1.0f + fabsf(Field(want, "c1")[0])));
	EXPECT_EQ(limit.GetRhs2()[0], 0.0f);
	// A multiplier from 0 up to 1e30 lets the row push one way only: it drives the shaft back
	// inside but does not hold it at the boundary.
	EXPECT_EQ(limit.GetLowerBounds()[0], 0.0f);
	EXPECT_EQ(limit.GetUpperBounds()[0], 1e30f);
	EXPECT_EQ(limit.GetRowEpsilon()[0], 1e-4f);
	EXPECT_EQ(limit.GetPhysics(), &figure);
}

struct LimitCase {
	const char* name;
	bool secondBody;
	bool master;
	kuAngles body1Angles;
	kuVec3 axis;  // of the limit, in body2's (master's, world's) frame
	kuVec3 shaft;
	// Full openings in degrees, so 90 lets the shaft stray 45 from the axis. The cone uses angle1
	// only.
	float angle1, angle2;
};

// The names describe the shaft as if both frames were aligned, but LimitFigure turns body2, so no
// expected result stands here and the model supplies it. WorldLimitsFollowTheMasterAndTheFigure
// takes a row by index 6, so new rows belong at the end.
const LimitCase CASES[] = {
    {"inside", true, false, kuAngles(0, 0, 0), kuVec3(0, 0, 1), Tilted(20, 30), 90, 60},
    {"outside along x", true, false, kuAngles(0, 0, 0), kuVec3(0, 0, 1), Tilted(70), 90, 60},
    {"outside along y", true, false, kuAngles(0, 0, 0), kuVec3(0, 0, 1), Tilted(50, 90), 90, 60},
    {"outside both ways", true, false, kuAngles(0, 0, 0), kuVec3(0, 0, 1), Tilted(80, 45), 60, 40},
    {"tilted axis, turned body", true, false, kuAngles(20, 40, 10), Tilted(35, 200), Tilted(10, 80), 50, 70},
    {"to the world", false, false, kuAngles(0, 30, 0), kuVec3(1, 0, 0), kuVec3(0, 1, 0), 45, 45},
    {"to the master", false, true, kuAngles(0, 30, 0), kuVec3(1, 0, 0), kuVec3(0, 1, 0), 45, 45},
    {"shaft behind the axis", true, false, kuAngles(0, 0, 0), kuVec3(0, 0, 1), Tilted(170, 10), 100, 120},
};

class AFLimitTest : public testing::Test {
protected:
	void SetUp() override {
		kuClipModel::ClearTraceModelCache();
		testCommon.Clear();
		af_skipLimits.SetBool(false);
	}
	void TearDown() override {
		af_skipLimits.SetBool(false);
		kuClipModel::ClearTraceModelCache();
	}
};

// A figure of one or two bodies, bound to a master entity when asked.
struct LimitFigure {
	kuPhysics_AF figure;
	kuLimitProbe owner;
	kuLimitProbe masterEnt;
	kuAFBody* b1 = nullptr;
	// Stays null in the cases with one body and is passed on as null, which ties the limit to the
	// master or to the world.
	kuAFBody* b2 = nullptr;
	explicit LimitFigure(const LimitCase& c) {
		b1 = Body("b1", kuVec3(1, 2, 3), c.body1Angles, kuVec6(0, 0, 0, 0, 0, 0));
		figure.AddBody(b1);
		if (c.secondBody) {
			b2 = Body("b2", kuVec3(-2, 0, 8), kuAngles(10, -20, 0), kuVec6(0, 0, 0, 0, 0, 0));
			figure.AddBody(b2);
		}
		if (c.master) {
			masterEnt.GetPhysics()->SetOrigin(kuVec3(0, 0, 50));
			// With the master turned, a limit axis read in the world's frame instead of the
			// master's would give a different row.
			masterEnt.GetPhysics()->SetAxis(kuAngles(0, 90, 0).ToMat3());
			figure.SetSelf(&owner);
			owner.Bind(&masterEnt, true);
			figure.SetMaster(&masterEnt);
			figure.PutToRest();
			// The entity is needed only for the binding. Members are destroyed in reverse order,
			// so owner goes before figure, and the pointer is dropped here.
			figure.SetSelf(nullptr);
		}
	}
	// Leaves out the braces so that callers can append the fields of their kind of limit. The 60
	// has to match the value the tests pass to Add.
	std::string Json(const LimitCase& c, const kuVec3& anchor) const {
		return "\"body1\": " + BodyJson(b1) + ", \"body2\": " + BodyJson(b2) +
		       ", \"master\": " + BodyJson(figure.GetMasterBody()) + ", \"anchor\": " + Vec(anchor) +
		       ", \"shaft\": " + Vec(c.shaft) + ", \"invTimeStep\": 60";
	}
};

TEST_F(AFLimitTest, ConeRowsFollowTheModel) {
	if (!HavePython()) {
		GTEST_SKIP() << "no python3";
	}
	for (const LimitCase& c : CASES) {
		SCOPED_TRACE(c.name);
		LimitFigure f(c);
		// Declared after f and so destroyed before it; without the RemoveFrameConstraints at the
		// end of the pass the figure would be left with a dangling pointer.
		kuAFConstraint_ConeLimit cone;
		cone.Setup(f.b1, f.b2, kuVec3(0, 1, 4), c.axis, c.angle1, c.shaft);
		EXPECT_TRUE(cone.IsPerFrame());
		EXPECT_FALSE(cone.IsPrimaryAllowed());
		const std::string want = Shell(Python() + " tools/af_joint_model.py cone '{" + f.Json(c, cone.GetAnchor()) +
		                               ", \"axis\": " + Vec(cone.GetAxis()) + Fmt(", \"angle\": %.9g}'", c.angle1));
		const bool added = cone.Add(&f.figure, 60.0f);
		ExpectRow(cone, want, added, f.figure);
		f.figure.RemoveFrameConstraints();
	}
}

TEST_F(AFLimitTest, PyramidRowsFollowTheModel) {
	if (!HavePython()) {
		GTEST_SKIP() << "no python3";
	}
	for (const LimitCase& c : CASES) {
		SCOPED_TRACE(c.name);
		LimitFigure f(c);
		kuAFConstraint_PyramidLimit pyramid;
		// the base direction is made perpendicular to the axis
		const kuVec3 base = c.axis.Cross(kuVec3(0.3f, 1, 0.2f)) + c.axis * 0.5f;
		// The added half axis spoils the right angle on purpose. For an axis along z the base is
		// (-1, 0.3, 0.5), and Setup has to take out the 0.5 and normalize the rest. Row 0 of the
		// basis is that direction, row 2 the axis.
		pyramid.Setup(f.b1, f.b2, kuVec3(0, 1, 4), c.axis, base, c.angle1, c.angle2, c.shaft);
		const kuMat3& b = pyramid.GetBasis();
		EXPECT_NEAR(b[0] * b[2], 0.0f, 1e-5f);
		EXPECT_NEAR(b[0].Length(), 1.0f, 1e-5f);
		const std::string want =
		    Shell(Python() + " tools/af_joint_model.py pyramid '{" + f.Json(c, pyramid.GetAnchor()) + ", \"basis\": [" +
		          Vec(b[0]) + ", " + Vec(b[1]) + ", " + Vec(b[2]) + "]" +
		          Fmt(", \"angle1\": %.9g, \"angle2\": %.9g}'", c.angle1, c.angle2));
		const bool added = pyramid.Add(&f.figure, 60.0f);
		ExpectRow(pyramid, want, added, f.figure);
		f.figure.RemoveFrameConstraints();
	}
}

TEST_F(AFLimitTest, ConeBoundaryAndSkip) {
	// An opening of 90 leaves 45 on each side, so 40 is inside and 50 outside. In a closed cone
	// the axis itself is the boundary, and the row expected there shows that the comparison
	// includes equality.
	const struct {
		const char* name;
		float angle;
		kuVec3 shaft;
		bool added;
	} rows[] = {
	    {"90 degrees, shaft at 40", 90, Tilted(40, 15), false},
	    {"90 degrees, shaft at 50", 90, Tilted(50, 15), true},
	    {"on the boundary of a closed cone", 0, kuVec3(0, 0, 1), true},
	};
	for (const auto& r : rows) {
		SCOPED_TRACE(r.name);
		kuPhysics_AF figure;
		kuAFBody* b1 = Body("b1", kuVec3(0, 0, 0), kuAngles(0, 0, 0), kuVec6(0, 0, 0, 0, 0, 0));
		figure.AddBody(b1);
		kuAFConstraint_ConeLimit cone;
		cone.Setup(b1, nullptr, vec3_origin, kuVec3(0, 0, 1), r.angle, r.shaft);
		EXPECT_EQ(cone.Add(&figure, 60.0f), r.added);
		ASSERT_EQ(figure.GetFrameConstraints().Num(), r.added ? 1 : 0);
		// In the closed cone the shaft lies on the axis, so the difference below would be zero and
		// there is no direction to check.
		if (r.added && r.angle > 0) {
			// the row pushes the shaft back toward the axis
			const kuVec3 d(cone.GetJacobian1()[0][0], cone.GetJacobian1()[0][1], cone.GetJacobian1()[0][2]);
			EXPECT_GT(d * (kuVec3(0, 0, 1) - r.shaft), 0.0f);
			EXPECT_GT(cone.GetRhs1()[0], -1e30f);
		}
		figure.RemoveFrameConstraints();
		// Add reads the variable on each call, so a limit already set up can be switched off
		// without another Setup. A multiplier from the call before must be cleared as well.
		af_skipLimits.SetBool(true);
		EXPECT_FALSE(cone.Add(&figure, 60.0f));
		EXPECT_EQ(figure.GetFrameConstraints().Num(), 0);
		EXPECT_EQ(cone.GetMultiplier()[0], 0.0f);
		af_skipLimits.SetBool(false);
	}
}

// Passed only in its second angle, the pyramid turns its boundary only in that plane.
TEST_F(AFLimitTest, PyramidTurnsOnlyAboutTheAnglePassed) {
	kuPhysics_AF figure;
	kuAFBody* b1 = Body("b1", kuVec3(0, 0, 0), kuAngles(0, 0, 0), kuVec6(0, 0, 0, 0, 0, 0));
	figure.AddBody(b1);
	kuAFConstraint_PyramidLimit pyramid;
	// base direction x: the first angle limits in the x-z plane, the second in the y-z plane
	pyramid.Setup(b1, nullptr, vec3_origin, kuVec3(0, 0, 1), kuVec3(1, 0, 0), 90, 40, Tilted(30, 90));
	// The angles allow 45 degrees in the x-z plane and 20 in the y-z plane. The shaft leans 30 in
	// y-z and not at all in x-z, so only the second is passed.
	ASSERT_TRUE(pyramid.Add(&figure, 60.0f));
	const kuVec3 d(pyramid.GetJacobian1()[0][0], pyramid.GetJacobian1()[0][1], pyramid.GetJacobian1()[0][2]);
	EXPECT_NEAR(d.x, 0.0f, 1e-5f) << "the row stays in the y-z plane: " << d.ToString();
	EXPECT_LT(d.y, 0.0f) << "back toward the axis";
	figure.RemoveFrameConstraints();
	// The same lean of 30 degrees, now in the x-z plane, stays below 45.
	pyramid.SetBody1Axis(Tilted(30, 0));
	EXPECT_FALSE(pyramid.Add(&figure, 60.0f)) << "30 degrees in x-z is inside the first angle of 90";
}

TEST_F(AFLimitTest, WorldLimitsFollowTheMasterAndTheFigure) {
	// Only the poses and the master of this case are used; the limit's own values are given in
	// Setup below.
	LimitCase c = CASES[6];
	LimitFigure f(c);
	kuAFConstraint_ConeLimit cone;
	cone.Setup(f.b1, nullptr, kuVec3(0, 0, 5), kuVec3(1, 0, 0), 45, kuVec3(0, 1, 0));
	f.figure.AddFrameConstraint(&cone);  // only so that the limit knows its figure
	f.figure.RemoveFrameConstraints();
	// the master's x axis is the world's y: the shaft (world y at the body's 30 degree yaw) is near it
	const kuVec3 s = kuVec3(0, 1, 0) * f.b1->GetWorldAxis();
	// The opening of 45 allows 22.5 degrees. At a yaw of 30 the product is cos 30 = 0.866, below
	// cos 22.5 = 0.924, so the shaft is outside and a row is expected.
	const bool inside = s * kuVec3(0, 1, 0) > cosf(22.5f * kuMath::M_DEG2RAD);
	EXPECT_EQ(cone.Add(&f.figure, 60.0f), !inside);
	f.figure.RemoveFrameConstraints();
	cone.Translate(kuVec3(1, 2, 3));
	EXPECT_EQ(cone.GetAnchor(), kuVec3(1, 2, 8)) << "moves: it has no second body";
	cone.Rotate(kuRotation(vec3_origin, kuVec3(0, 0, 1), 90));
	EXPECT_TRUE(cone.GetAxis().Compare(kuVec3(1, 0, 0) * kuRotation(vec3_origin, kuVec3(0, 0, 1), 90).ToMat3(), 1e-5f));
	kuAFConstraint_ConeLimit joined;
	kuAFBody* b2 = Body("b2", kuVec3(0, 0, 0), kuAngles(0, 0, 0), kuVec6(0, 0, 0, 0, 0, 0));
	// With a second body the anchor and axis are in that body's frame, so the same two moves must
	// leave them as they were set.
	joined.Setup(f.b1, b2, kuVec3(0, 0, 5), kuVec3(1, 0, 0), 45, kuVec3(0, 1, 0));
	joined.Translate(kuVec3(1, 2, 3));
	joined.Rotate(kuRotation(vec3_origin, kuVec3(0, 0, 1), 90));
	EXPECT_EQ(joined.GetAnchor(), kuVec3(0, 0, 5));
	EXPECT_EQ(joined.GetAxis(), kuVec3(1, 0, 0));
	// This body was not added to the figure, so the test deletes it itself.
	delete b2;
}

TEST_F(AFLimitTest, SaveRecordsRoundTripAndAnotherKindIsRefused) {
	kuAFBody* b1 = Body("b1", kuVec3(0, 0, 0), kuAngles(0, 0, 0), kuVec6(0, 0, 0, 0, 0, 0));
	// No figure takes this body, so the test owns it. Declared before the limits, the owner is
	// destroyed after them and they do not outlive their body.
	std::unique_ptr<kuAFBody> owned(b1);
	kuAFConstraint_ConeLimit cone;
	cone.Setup(b1, nullptr, kuVec3(1, 2, 3), kuVec3(0, 1, 1), 70, kuVec3(1, 0, 0));
	cone.SetEpsilon(0.25f);
	kuAFConstraint_PyramidLimit pyramid;
	pyramid.Setup(b1, nullptr, kuVec3(3, 2, 1), kuVec3(0, 0, 1), kuVec3(1, 1, 0), 30, 50, kuVec3(0, 2, 0));
	SaveFiles files;
	files.Write([&](kuSaveGame& save) {
		save.WriteObjectList();
		cone.Save(&save);
		pyramid.Save(&save);
	});
	// type, three vectors and four floats; type, a vector, a matrix, a vector and seven floats
	const auto* data = reinterpret_cast<const unsigned char*>(files.state.GetDataPtr());
	// Numbers are stored with the high byte first, so a type shows in the last of its four bytes.
	// Four bytes come before the cone, whose type fills 4 to 7; 36 bytes of vectors and 16 of
	// floats follow, so the pyramid's type fills 60 to 63.
	EXPECT_EQ(data[7], CONSTRAINT_CONELIMIT);
	EXPECT_EQ(data[4 + 4 + 36 + 16 + 3], CONSTRAINT_PYRAMIDLIMIT);

	kuAFConstraint_ConeLimit coneBack;
	kuAFConstraint_PyramidLimit pyramidBack;
	// Both are set up with other values than the saved ones, so a match after Restore can come
	// only from the record.
	coneBack.Setup(b1, nullptr, vec3_origin, kuVec3(0, 0, 1), 10, kuVec3(0, 0, 1));
	pyramidBack.Setup(b1, nullptr, vec3_origin, kuVec3(0, 0, 1), kuVec3(1, 0, 0), 10, 10, kuVec3(0, 0, 1));
	{
		kuRestoreGame restore = files.Reader();
		restore.CreateObjects();
		EXPECT_EQ(Error([&] {
			          coneBack.Restore(&restore);
			          pyramidBack.Restore(&restore);
		          }),
		          "<no error>");
	}
	EXPECT_EQ(coneBack.GetAnchor(), kuVec3(1, 2, 3));
	EXPECT_EQ(coneBack.GetAxis(), cone.GetAxis());
	EXPECT_EQ(pyramidBack.GetBasis(), pyramid.GetBasis());
	// The angles and shafts are not compared above. They shape the drawn lines, so equal logs show
	// that they came back too.
	kuRecordingWorld a;
	kuRecordingWorld b;
	gameLocal.gameRenderWorld = &a;
	cone.DebugDraw();
	pyramid.DebugDraw();
	gameLocal.gameRenderWorld = &b;
	coneBack.DebugDraw();
	pyramidBack.DebugDraw();
	gameLocal.gameRenderWorld = nullptr;
	EXPECT_EQ(a.log, b.log);

	// a cone's record where a pyramid's is expected
	files.Reopen();
	// Reading starts over, so the first record is the cone's, of type 13, while the pyramid asks
	// for type 14.
	kuRestoreGame restore = files.Reader();
	restore.CreateObjects();
	EXPECT_NE(Error([&] { pyramidBack.Restore(&restore); }).find("of type 14 was saved as type 13"), std::string::npos);
}

TEST_F(AFLimitTest, DrawsTheShaftAndTheBoundary) {
	kuAFBody* b1 = Body("b1", kuVec3(0, 0, 0), kuAngles(0, 0, 0), kuVec6(0, 0, 0, 0, 0, 0));
	std::unique_ptr<kuAFBody> owned(b1);
	kuAFConstraint_ConeLimit cone;
	cone.Setup(b1, nullptr, kuVec3(0, 0, 0), kuVec3(0, 0, 1), 90, kuVec3(1, 0, 0));
	kuRecordingWorld world;
	gameLocal.gameRenderWorld = &world;
	cone.DebugDraw();
	gameLocal.gameRenderWorld = nullptr;
	ASSERT_EQ(world.log.size(), 17u);
	EXPECT_EQ(world.log[0], "line 0 1 0 1 0 0 0 10 0 0") << "the shaft, 10 long";
	// Entry 0 is the shaft. The other 16 form eight pairs with the edge first, so the last pair is
	// 15 and 16 and i + 1 stays inside the log.
	for (size_t i = 1; i < world.log.size(); i += 2) {
		// a line from the apex to the circle 10 out at 45 degrees, then a chord
		float r, g, bl, al, x0, y0, z0, x1, y1, z1;
		ASSERT_EQ(sscanf(world.log[i].c_str(), "line %f %f %f %f %f %f %f %f %f %f", &r, &g, &bl, &al, &x0, &y0, &z0,
		                 &x1, &y1, &z1),
		          10)
		    << world.log[i];
		EXPECT_EQ(kuVec3(r, g, bl), kuVec3(1, 0, 1)) << "magenta";
		EXPECT_EQ(kuVec3(x0, y0, z0), vec3_origin);
		EXPECT_NEAR(kuVec3(x1, y1, z1).Length(), 10.0f, 0.01f);
		// An opening of 90 puts the edge 45 degrees from z, so it ends at a height of 10 * 0.707 =
		// 7.07.
		EXPECT_NEAR(z1, 10.0f * cosf(45.0f * kuMath::M_DEG2RAD), 0.01f);
		EXPECT_EQ(world.log[i + 1].rfind("line 1 0 1 1", 0), 0u);
	}

	kuAFConstraint_PyramidLimit pyramid;
	pyramid.Setup(b1, nullptr, vec3_origin, kuVec3(0, 0, 1), kuVec3(1, 0, 0), 60, 60, kuVec3(1, 0, 0));
	// The recorder is used again, and with the cone's 17 lines left in it the count below would be
	// 26 instead of 9.
	world.log.clear();
	gameLocal.gameRenderWorld = &world;
	pyramid.DebugDraw();
	gameLocal.gameRenderWorld = nullptr;
	ASSERT_EQ(world.log.size(), 9u) << "the shaft, then each corner's edge and its side of the base";
	for (size_t i = 1; i < world.log.size(); i += 2) {
		EXPECT_EQ(world.log[i].rfind("line 1 0 1 1 0 0 0 ", 0), 0u) << world.log[i];
	}
}

}  // namespace
