// Articulated-figure bodies: mass properties of every trace-model shape at
// several densities and inertia scales against an independent model of the
// shapes (tools/af_body_model.py), the warnings for a bad mass, an off-centre
// mass and a zero principal moment, and the setters with their ranges.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "game/Game_local.h"
#include "game/physics/Clip.h"
#include "game/physics/Physics_AF.h"
#include "game/physics/tests/AFTestSupport.h"
#include "game/tests/GameTestSupport.h"
#include "kulib/math/Angles.h"
#include "tests/support/TestCommon.h"

namespace {

// Initialising this variable registers the environment before the tests run. The framework takes
// ownership of the object, so nothing here deletes it.
const testing::Environment* const environment =
    testing::AddGlobalTestEnvironment(new kuGameTestEnvironment(&testCommon, CopyEngineMaterials));

// The shape as the model reads it: vertices and faces as vertex loops.
std::string ShapeJson(const kuTraceModel& trm, float density, const kuMat3& scale) {
	std::string json = "{\"verts\": [";
	for (int i = 0; i < trm.numVerts; i++) {
		// Nine significant digits are enough to carry a float through text unchanged, so the model
		// works on the same numbers as the body.
		json += va("%s[%.9g, %.9g, %.9g]", i ? ", " : "", trm.verts[i].x, trm.verts[i].y, trm.verts[i].z);
	}
	json += "], \"polys\": [";
	for (int i = 0; i < trm.numPolys; i++) {
		json += i ? ", [" : "[";
		// Takes the start vertex of each edge in order, which gives the loop without repeating the
		// first vertex at the end.
		for (int k = 0; k < trm.polys[i].numEdges; k++) {
			json += va("%s%d", k ? ", " : "", trm.EdgeStart(trm.polys[i].edges[k]));
		}
		json += "]";
	}
	json += va("], \"polygon\": %s, \"density\": %.9g, \"scale\": [", trm.type == TRMSHAPE_POLYGON ? "true" : "false",
	           density);
	for (int i = 0; i < 9; i++) {
		// The nine values are written row by row: i = 5 is row 1, column 2.
		json += va("%s%.9g", i ? ", " : "", scale[i / 3][i % 3]);
	}
	return json + "]}";
}

kuBounds Box(const kuVec3& mins, const kuVec3& maxs) {
	return kuBounds(mins, maxs);
}

// The name is a borrowed pointer, which works because the cases use string literals. The shape is
// a copy.
struct ShapeCase {
	const char* name;
	kuTraceModel trm;
	float density;
	kuMat3 scale;
};

// Nine shapes with five cases each, plus one with a zero scale row, make 46 cases.
std::vector<ShapeCase> Shapes() {
	const kuBounds unit = Box(kuVec3(-8, -8, -8), kuVec3(8, 8, 8));
	const kuBounds tall = Box(kuVec3(-3, -4, -10), kuVec3(3, 4, 10));
	const kuMat3 identity = mat3_identity;
	// One scale changes the diagonal by different factors. The other brings in off-diagonal terms,
	// so a mix-up of rows and columns or a missed product can show.
	const kuMat3 stretched(2, 0, 0, 0, 1, 0, 0, 0, 0.5f);
	const kuMat3 sheared(1, 0.2f, 0, 0.2f, 1, 0, 0, 0, 1);
	std::vector<ShapeCase> cases;
	// Copies the shape into each case, which lets the single trm below be set up again for the
	// next one. Three densities run with the identity scale, and both other scales run at density
	// 2.
	auto add = [&](const char* name, const kuTraceModel& trm) {
		for (float density : {0.5f, 1.0f, 30.0f}) {
			cases.push_back({name, trm, density, identity});
		}
		cases.push_back({name, trm, 2.0f, stretched});
		cases.push_back({name, trm, 2.0f, sheared});
	};
	kuTraceModel trm;
	trm.SetupBox(tall);
	add("box", trm);
	trm.SetupOctahedron(tall);
	add("octahedron", trm);
	trm.SetupDodecahedron(unit);
	add("dodecahedron", trm);
	trm.SetupCylinder(tall, 8);
	add("cylinder", trm);
	trm.SetupCone(tall, 6);
	add("cone", trm);
	trm.SetupBone(20.0f, 4.0f);
	add("bone (mass off its origin)", trm);
	trm.SetupBox(unit);
	// A symmetric box moved off the origin, so its centre of mass lies at (3, 0, -1) and has to be
	// handled by the body.
	trm.Translate(kuVec3(3, 0, -1));
	add("moved box", trm);
	const kuVec3 square[4] = {kuVec3(-4, -4, 0), kuVec3(4, -4, 0), kuVec3(4, 4, 0), kuVec3(-4, 4, 0)};
	trm.SetupPolygon(square, 4);
	add("polygon", trm);
	// Equal z bounds leave a box without volume, hence without mass. The polygon before it is flat
	// too, but is described to the model as a polygon.
	trm.SetupBox(Box(kuVec3(-4, -4, 0), kuVec3(4, 4, 0)));
	add("flat box", trm);
	trm.SetupBox(tall);
	cases.push_back({"zero row of the scale", trm, 1.0f, kuMat3(1, 0, 0, 0, 0, 0, 0, 0, 1)});
	return cases;
}

class AFBodyTest : public testing::Test {
protected:
	void SetUp() override {
		// Some tests check exact reference counts, so entries from an earlier test must not be in
		// the cache. Warnings are cleared for the same reason, as the tests look for them by text.
		kuClipModel::ClearTraceModelCache();
		testCommon.Clear();
	}
	void TearDown() override { kuClipModel::ClearTraceModelCache(); }
};

TEST_F(AFBodyTest, MassPropertiesOfEveryShapeFollowTheModel) {
	// The expected values come from a Python script, so without a working interpreter the test is
	// skipped instead of failing.
	if (system((Python() + " -c 'import json' > /dev/null 2>&1").c_str()) != 0) {
		GTEST_SKIP() << "no python3";
	}
	for (const ShapeCase& c : Shapes()) {
		SCOPED_TRACE(va("%s, density %g, scale %s", c.name, c.density, c.scale.ToString(2)));
		const std::string want =
		    Shell(Python() + " tools/af_body_model.py '" + ShapeJson(c.trm, c.density, c.scale) + "'");
		testCommon.Clear();
		kuAFBody body("probe", new kuClipModel(c.trm), 1.0f);
		// The constructor sets a density itself and may already have warned. Clearing here leaves
		// the warnings of the SetDensity call being tested.
		testCommon.Clear();
		body.SetDensity(c.density, c.scale);

		const float mass = Field(want, "mass")[0];
		// The tolerance grows with the mass: a mass of 1000 may be off by 0.1.
		EXPECT_NEAR(body.GetMass(), mass, mass * 1e-4f);
		EXPECT_NEAR(body.GetInverseMass(), 1.0f / mass, 1e-4f / mass);
		EXPECT_EQ(body.GetCenterOfMass(), vec3_origin) << "the body origin is its centre of mass";
		const std::vector<float> inertia = Field(want, "inertia");
		const std::vector<float> inverse = Field(want, "inverse");
		ASSERT_EQ(inertia.size(), 9u) << want;
		ASSERT_EQ(inverse.size(), 9u) << want;
		// Tolerances are taken from the largest entry of each matrix, because an entry near zero
		// has no useful relative error of its own. A largest moment of 1000 allows 0.2 on all
		// nine.
		float largest = 0.0f;
		float largestInverse = 0.0f;
		for (int i = 0; i < 9; i++) {
			largest = std::max(largest, fabsf(inertia[i]));
			largestInverse = std::max(largestInverse, fabsf(inverse[i]));
		}
		for (int i = 0; i < 9; i++) {
			EXPECT_NEAR(body.GetInertiaTensor()[i / 3][i % 3], inertia[i], largest * 2e-4f) << "inertia " << i;
			EXPECT_NEAR(body.GetInverseInertiaTensor()[i / 3][i % 3], inverse[i], largestInverse * 2e-4f)
			    << "inverse " << i;
		}
		// Checked in both directions: a warning has to appear when the model reports the condition
		// and must be absent when it does not.
		EXPECT_EQ(Warned("invalid mass for body 'probe'"), want.find("invalid mass") != std::string::npos) << want;
		EXPECT_EQ(Warned("center of mass not at origin for body 'probe'"),
		          want.find("center of mass") != std::string::npos)
		    << want;
	}
}

// A flat shape and a zero row of the scale would give an infinite inverse: both end with identities.
TEST_F(AFBodyTest, ZeroVolumeAndZeroMomentsGiveIdentities) {
	kuTraceModel flat;
	flat.SetupBox(Box(kuVec3(-4, -4, 0), kuVec3(4, 4, 0)));
	kuAFBody body("flat", new kuClipModel(flat), 3.0f);
	EXPECT_TRUE(Warned("kuAFBody::SetDensity: invalid mass for body 'flat'"));
	// Without volume the mass falls back to 1 as well, although the density given was 3.
	EXPECT_EQ(body.GetMass(), 1.0f);
	EXPECT_EQ(body.GetInverseMass(), 1.0f);
	EXPECT_EQ(body.GetInertiaTensor(), mat3_identity);
	EXPECT_EQ(body.GetInverseInertiaTensor(), mat3_identity);

	testCommon.Clear();
	// A cube of side 4 has volume 64, so density 1 gives a mass of 64 and no warning.
	kuAFBody box("box", new kuClipModel(kuTraceModel(Box(kuVec3(-2, -2, -2), kuVec3(2, 2, 2)))), 1.0f);
	EXPECT_TRUE(testCommon.warnings.empty());
	// The zero middle row spoils the inertia but not the mass. Here the mass stays 64, and the
	// inverse tensor falls back to the identity.
	box.SetDensity(1.0f, kuMat3(1, 0, 0, 0, 0, 0, 0, 0, 1));
	EXPECT_TRUE(Warned("invalid mass for body 'box'"));
	EXPECT_EQ(box.GetMass(), 64.0f) << "the mass itself was fine";
	EXPECT_EQ(box.GetInverseInertiaTensor(), mat3_identity);
	for (int i = 0; i < 3; i++) {
		EXPECT_TRUE(std::isfinite(box.GetInverseInertiaTensor()[i][i]));
	}
}

TEST_F(AFBodyTest, CentreOfMassWarnsPastItsTolerance) {
	// The two small offsets bracket the tolerance between 0.00005 and 0.0002. The negative row
	// makes sure the size of the offset counts and not its sign.
	const struct {
		float offset;
		bool warns;
	} rows[] = {{0.00005f, false}, {0.0002f, true}, {-0.0002f, true}, {0.0f, false}};
	for (const auto& r : rows) {
		SCOPED_TRACE(r.offset);
		testCommon.Clear();
		kuTraceModel trm(Box(kuVec3(-1, -1, -1), kuVec3(1, 1, 1)));
		trm.Translate(kuVec3(r.offset, 0, 0));
		kuAFBody body("off", new kuClipModel(trm), 1.0f);
		EXPECT_EQ(Warned("kuAFBody::SetDentity: center of mass not at origin for body 'off'"), r.warns);
		// Holds in the rows that warn as well: the body takes the centre of mass as its origin.
		EXPECT_EQ(body.GetCenterOfMass(), vec3_origin);
	}
}

TEST_F(AFBodyTest, IdentityScaleLeavesTheTensorAndDiagonalNoiseIsCleared) {
	// Three different side lengths give three different moments, so swapped axes would be noticed.
	kuTraceModel trm(Box(kuVec3(-2, -3, -4), kuVec3(2, 3, 4)));
	kuAFBody body("b", new kuClipModel(trm), 1.0f);
	float mass;
	kuVec3 com;
	kuMat3 tensor;
	// The reference is taken straight from the trace model. With the identity scale the body has
	// to match it exactly, so the checks allow no tolerance.
	trm.GetMassProperties(1.0f, mass, com, tensor);
	for (int i = 0; i < 3; i++) {
		EXPECT_EQ(body.GetInertiaTensor()[i][i], tensor[i][i]);
		EXPECT_EQ(body.GetInverseInertiaTensor()[i][i], 1.0f / tensor[i][i]);
		for (int j = 0; j < 3; j++) {
			if (i != j) {
				// Exactly zero, not merely small: leftovers of rounding beside the diagonal must
				// be gone.
				EXPECT_EQ(body.GetInertiaTensor()[i][j], 0.0f);
				EXPECT_EQ(body.GetInverseInertiaTensor()[i][j], 0.0f);
			}
		}
	}
}

TEST_F(AFBodyTest, SettersKeepTheirRanges) {
	kuAFBody body("b", new kuClipModel(kuTraceModel(Box(kuVec3(-1, -1, -1), kuVec3(1, 1, 1)))), 1.0f);
	// Linear and angular friction are accepted from 0 to 1 with both ends included, while contact
	// friction has no upper limit among these rows and is refused below 0.
	const struct {
		float linear, angular, contact;
		bool accepted;
	} friction[] = {
	    {0.5f, 1.0f, 3.0f, true}, {-0.1f, 0.5f, 0.5f, false},  {0.5f, 1.1f, 0.5f, false},
	    {0.0f, 0.0f, 0.0f, true}, {0.5f, 0.5f, -0.01f, false}, {1.0f, 0.0f, 100.0f, true},
	};
	float lastLinear = body.GetLinearFriction();
	for (const auto& r : friction) {
		SCOPED_TRACE(va("%g %g %g", r.linear, r.angular, r.contact));
		testCommon.Clear();
		body.SetFriction(r.linear, r.angular, r.contact);
		EXPECT_EQ(Warned("kuAFBody::SetFriction: friction out of range"), !r.accepted);
		if (r.accepted) {
			lastLinear = r.linear;
			EXPECT_EQ(body.GetAngularFriction(), r.angular);
			EXPECT_EQ(body.GetContactFriction(), r.contact);
		}
		// One bad value refuses the whole call. The row with contact -0.01 offers a linear
		// friction of 0.5, yet the 0 from the row before has to remain.
		EXPECT_EQ(body.GetLinearFriction(), lastLinear);
	}
	for (float bounce : {-0.5f, 0.0f, 0.7f, 1.0f, 1.5f}) {
		testCommon.Clear();
		const float before = body.GetBouncyness();
		body.SetBouncyness(bounce);
		// Both ends are allowed. The refused 1.5 follows an accepted 1.0, so 1.0 has to be still
		// in place afterwards.
		const bool ok = bounce >= 0.0f && bounce <= 1.0f;
		EXPECT_EQ(body.GetBouncyness(), ok ? bounce : before) << bounce;
		EXPECT_EQ(Warned("kuAFBody::SetBouncyness: bouncyness out of range"), !ok) << bounce;
	}
	EXPECT_FALSE(body.HasOwnClipMask());
	body.SetClipMask(5);
	EXPECT_EQ(body.GetClipMask(), 5);
	EXPECT_TRUE(body.HasOwnClipMask());
}

TEST_F(AFBodyTest, DirectionsTurnWithTheBody) {
	kuAFBody body("b", new kuClipModel(kuTraceModel(Box(kuVec3(-1, -1, -1), kuVec3(1, 1, 1)))), 1.0f);
	// Marker values: a getter without a direction set has to return false and leave its argument
	// untouched.
	kuVec3 dir(7, 7, 7);
	EXPECT_FALSE(body.GetFrictionDirection(dir));
	EXPECT_FALSE(body.GetContactMotorDirection(dir));
	EXPECT_EQ(dir, kuVec3(7, 7, 7));
	body.SetFrictionDirection(kuVec3(1, 0, 0));
	body.SetContactMotorDirection(kuVec3(0, 0, 1));
	ASSERT_TRUE(body.GetFrictionDirection(dir));
	EXPECT_TRUE(dir.Compare(kuVec3(1, 0, 0), 1e-6f));
	// A quarter turn about z carries the x direction to the first row of the new axis, while the
	// motor direction along z stays as it was.
	body.SetWorldAxis(kuAngles(0, 90, 0).ToMat3());
	ASSERT_TRUE(body.GetFrictionDirection(dir));
	EXPECT_TRUE(dir.Compare(kuAngles(0, 90, 0).ToMat3()[0], 1e-6f)) << dir.ToString();
	ASSERT_TRUE(body.GetContactMotorDirection(dir));
	EXPECT_TRUE(dir.Compare(kuVec3(0, 0, 1), 1e-6f));
}

TEST_F(AFBodyTest, PointVelocityForceAndSparseMultiply) {
	kuAFBody body("b", new kuClipModel(kuTraceModel(Box(kuVec3(-1, -1, -1), kuVec3(1, 1, 1)))), 1.0f);
	body.SetWorldOrigin(kuVec3(10, 0, 0));
	// The first three values are the linear velocity and the last three the angular one. At the
	// body origin the angular part adds nothing.
	body.GetCurrent()->spatialVelocity = kuVec6(1, 2, 3, 0, 0, 2);
	EXPECT_EQ(body.GetPointVelocity(kuVec3(10, 0, 0)), kuVec3(1, 2, 3));
	// The point lies one unit along x, so the turn adds (0, 2, 0) to (1, 2, 3).
	EXPECT_EQ(body.GetPointVelocity(kuVec3(11, 0, 0)), kuVec3(1, 4, 3)) << "w x r = (0, 0, 2) x (1, 0, 0)";
	body.AddForce(kuVec3(10, 1, 0), kuVec3(5, 0, 0));
	// The force acts one unit along y from the origin, so its torque is (0, 1, 0) x (5, 0, 0) =
	// (0, 0, -5).
	EXPECT_EQ(body.GetCurrent()->externalForce, kuVec6(5, 0, 0, 0, 0, -5));

	kuVecX dst(6);
	dst.Zero();
	const float v[6] = {1, 2, 3, 4, 5, 6};
	testCommon.Clear();
	// Before the inertia is marked sparse, the call has to warn and leave the result alone.
	body.InverseWorldSpatialInertiaMultiply(dst, v);
	EXPECT_TRUE(Warned("spatial inertia is not sparse for body b"));
	EXPECT_EQ(dst[0], 0.0f);
	kuMatX& inv = body.GetInverseWorldSpatialInertia();
	inv.SetSize(6, 6);
	for (int r = 0; r < 6; r++) {
		for (int c = 0; c < 6; c++) {
			// Numbers the entries 1 to 36, so each product below shows which entry was used.
			inv[r][c] = static_cast<float>(r * 6 + c + 1);
		}
	}
	body.SetSparseSpatialInertia(true);
	body.InverseWorldSpatialInertiaMultiply(dst, v);
	// The sparse multiply reads the diagonal of the upper left block and the full lower right
	// block. A full product of row 0 would give 91 instead of 1.
	EXPECT_EQ(dst[0], 1.0f * 1);
	EXPECT_EQ(dst[1], 8.0f * 2);
	EXPECT_EQ(dst[2], 15.0f * 3);
	EXPECT_EQ(dst[3], 22.0f * 4 + 23.0f * 5 + 24.0f * 6);
	EXPECT_EQ(dst[5], 34.0f * 4 + 35.0f * 5 + 36.0f * 6);
}

TEST_F(AFBodyTest, AShapeThatIsNoTraceModelIsAnError) {
	kuClipModel* rendered = new kuClipModel(3);
	rendered->SetId(5);
	std::string error;
	// Built empty and given its model separately, so the density is first set inside the call that
	// catches the error.
	kuAFBody body;
	body.SetClipModel(rendered);
	error = Error([&] { body.SetDensity(1.0f); });
	EXPECT_NE(error.find("kuClipModel::GetMassProperties: clip model 5 on '' is not a trace model"), std::string::npos)
	    << error;
}

TEST_F(AFBodyTest, ClipModelIsKeptOrReplaced) {
	kuClipModel* first = new kuClipModel(kuTraceModel(Box(kuVec3(-1, -1, -1), kuVec3(1, 1, 1))));
	first->SetId(4);
	// The handle is kept because the first model is gone after the replacement, while its cache
	// entry can still be looked up by handle.
	const int firstHandle = first->GetTraceModelHandle();
	kuAFBody body("b", first, 1.0f);
	body.SetClipModel(first);
	EXPECT_EQ(body.GetClipModel(), first);
	EXPECT_EQ(kuClipModel::GetTraceModelEntry(firstHandle)->refCount, 1) << "the same model again is not deleted";
	kuClipModel* second = new kuClipModel(kuTraceModel(Box(kuVec3(-2, -2, -2), kuVec3(2, 2, 2))));
	body.SetClipModel(second);
	EXPECT_EQ(body.GetClipModel(), second);
	EXPECT_EQ(kuClipModel::GetTraceModelEntry(firstHandle)->refCount, 0) << "the first one went";
}

}  // namespace
