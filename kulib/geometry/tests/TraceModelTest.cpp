/*
 * Checks the geometry that kuTraceModel builds and what it computes from it: topology, clamping,
 * edge normals, transforms, comparison, areas, silhouettes and mass properties. Two tables feed
 * many of the tests: AllShapes builds named sample models, and MassCases pairs models with
 * closed-form volume, centre and inertia. The tests pass these, or models of their own, to shared
 * checkers that walk the signed edge loops, follow a silhouette chain or compare mass results.
 * Warnings and prints collect in the global testCommon, which is cleared before each test and
 * again wherever a test compares the exact text of a single call.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "kulib/geometry/TraceModel.h"
#include "kulib/geometry/Winding.h"
#include "kulib/math/Math.h"
#include "kulib/math/Random.h"
#include "tests/support/TestCommon.h"

namespace {

class TraceModelTest : public testing::Test {
protected:
	// testCommon outlives a single test, so text left by an earlier one would break the exact
	// comparisons of prints and the count of warnings.
	void SetUp() override { testCommon.Clear(); }
};

kuBounds B(float x0, float y0, float z0, float x1, float y1, float z1) {
	return kuBounds(kuVec3(x0, y0, z0), kuVec3(x1, y1, z1));
}

// Every loop closes and turns along its normal, every plane holds its vertices,
// every edge is used once with each sign, and (for convex shapes) every vertex
// lies behind every face.
void ExpectClosedAndOutward(const kuTraceModel& trm, const std::string& what) {
	// Edges are numbered from 1 because the sign of an edge number gives its direction and zero
	// has no sign. Slot 0 therefore stays unused and the arrays are one longer than the edge
	// count.
	std::vector<int> plus(trm.numEdges + 1, 0), minus(trm.numEdges + 1, 0);
	for (int i = 0; i < trm.numPolys; i++) {
		const trmPolygon_t& poly = trm.polys[i];
		ASSERT_GE(poly.numEdges, 3) << what << " polygon " << i;
		EXPECT_NEAR(poly.normal.Length(), 1.0f, 1e-4f) << what << " polygon " << i;
		for (int j = 0; j < poly.numEdges; j++) {
			const int e = poly.edges[j];
			// Both arrays are indexed with this number on the next line, so a bad one has to stop
			// the check here. ASSERT returns from this helper only; the calling test carries on
			// with its next shape.
			ASSERT_TRUE(e != 0 && std::abs(e) <= trm.numEdges) << what;
			(e > 0 ? plus : minus)[std::abs(e)]++;
			EXPECT_EQ(trm.EdgeEnd(e), trm.EdgeStart(poly.edges[(j + 1) % poly.numEdges]))
			    << what << " polygon " << i << " edge " << j << " does not meet the next";
			EXPECT_NEAR(poly.normal * trm.verts[trm.EdgeStart(e)], poly.dist, 1e-3f) << what << " polygon " << i;
		}
		// The first two edges give three successive corners. Their cross product points along the
		// normal when the loop runs counterclockwise seen from outside, so a loop listed backwards
		// gives a negative product.
		const kuVec3& p0 = trm.verts[trm.EdgeStart(poly.edges[0])];
		const kuVec3& p1 = trm.verts[trm.EdgeEnd(poly.edges[0])];
		const kuVec3& p2 = trm.verts[trm.EdgeEnd(poly.edges[1])];
		EXPECT_GT((p1 - p0).Cross(p2 - p0) * poly.normal, 0.0f) << what << " polygon " << i << " turns inward";
		// This half-space test holds only for convex solids, so a concave shape passed to this
		// helper would fail here even if it were closed.
		for (int v = 0; v < trm.numVerts; v++) {
			EXPECT_LE(poly.normal * trm.verts[v], poly.dist + 1e-3f)
			    << what << " vertex " << v << " outside polygon " << i;
		}
	}
	// Two neighbouring faces with the same orientation walk their shared edge in opposite
	// directions. A count of 2 and 0 means one of them is flipped, and a count of 1 and 0 means a
	// hole.
	for (int e = 1; e <= trm.numEdges; e++) {
		EXPECT_EQ(plus[e], 1) << what << " edge " << e;
		EXPECT_EQ(minus[e], 1) << what << " edge " << e;
	}
}

struct namedModel_t {
	std::string name;
	kuTraceModel trm;
};

// The order and the names are both relied on: EdgeNormalsMeetBothFacesOrMarkSharpEdges takes the
// first three entries by index, and TopologyCountsOfEveryShape finds its shapes by name. Add new
// shapes after the dodecahedron.
std::vector<namedModel_t> AllShapes() {
	std::vector<namedModel_t> shapes;
	const kuBounds off = B(3, -2, 1, 5, 3, 4);  // not centred on any axis
	kuTraceModel trm;
	trm.SetupBox(off);
	shapes.push_back({"box", trm});
	trm = kuTraceModel();
	trm.SetupOctahedron(off);
	shapes.push_back({"octahedron", trm});
	trm = kuTraceModel();
	trm.SetupDodecahedron(off);
	shapes.push_back({"dodecahedron", trm});
	// One model is reused through both loops, so each setup must also overwrite the larger or
	// differently shaped model left before it. The upper ends, 10 and 15, are the most sides that
	// the clamping test expects a cylinder and a cone to keep.
	for (int n = 3; n <= 10; n++) {
		trm.SetupCylinder(off, n);
		shapes.push_back({"cylinder " + std::to_string(n), trm});
	}
	for (int n = 3; n <= 15; n++) {
		trm.SetupCone(off, n);
		shapes.push_back({"cone " + std::to_string(n), trm});
	}
	trm = kuTraceModel();
	trm.SetupBone(10, 3);
	shapes.push_back({"bone", trm});
	const std::vector<std::vector<kuVec3>> polygons = {
	    {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}},
	    {{0, 0, 0}, {4, 0, 0}, {0, 3, 0}},
	    // a pentagon in the tilted plane z = x + 2
	    {{1, 2, 3}, {3, 2, 5}, {4, 3.5f, 6}, {2.5f, 5, 4.5f}, {0.5f, 3.5f, 2.5f}},
	};
	// An extruded polygon of n sides has 2n vertices, 3n edges and n + 2 faces. The triangle,
	// "polygon volume 1", thus gets 6, 9 and 5, the numbers used in the topology test.
	for (size_t i = 0; i < polygons.size(); i++) {
		kuTraceModel polygon;
		polygon.SetupPolygon(polygons[i].data(), static_cast<int>(polygons[i].size()));
		kuTraceModel volume;
		polygon.VolumeFromPolygon(volume, 2.0f);
		shapes.push_back({"polygon volume " + std::to_string(i), volume});
	}
	return shapes;
}

/*
===============================================================================
    Shapes
===============================================================================
*/

TEST_F(TraceModelTest, EveryShapeIsClosedAndOutward) {
	for (const namedModel_t& shape : AllShapes()) {
		ExpectClosedAndOutward(shape.trm, shape.name);
	}
}

TEST_F(TraceModelTest, TopologyCountsOfEveryShape) {
	struct case_t {
		const char* name;
		trmShape_t type;
		int verts, edges, polys;
	};
	// Each row satisfies Euler's formula, vertices - edges + faces = 2, which is a quick check for
	// a new row. An n-sided cylinder has 2n, 3n and n + 2, so 7 sides give 14, 21 and 9; an
	// n-sided cone has n + 1, 2n and n + 1, so 7 sides give 8, 14 and 8.
	const case_t cases[] = {
	    {"box", TRMSHAPE_BOX, 8, 12, 6},
	    {"octahedron", TRMSHAPE_OCTAHEDRON, 6, 12, 8},
	    {"dodecahedron", TRMSHAPE_DODECAHEDRON, 20, 30, 12},
	    {"cylinder 7", TRMSHAPE_CYLINDER, 14, 21, 9},
	    {"cone 7", TRMSHAPE_CONE, 8, 14, 8},
	    {"bone", TRMSHAPE_BONE, 5, 9, 6},
	    {"polygon volume 1", TRMSHAPE_POLYGON_VOLUME, 6, 9, 5},
	};
	const std::vector<namedModel_t> shapes = AllShapes();
	for (const case_t& c : cases) {
		for (const namedModel_t& shape : shapes) {
			// The match is by exact text, so a name in the table has to be spelled just as
			// AllShapes builds it for its counts to be compared.
			if (shape.name != c.name) {
				continue;
			}
			EXPECT_EQ(shape.trm.type, c.type) << c.name;
			EXPECT_EQ(shape.trm.numVerts, c.verts) << c.name;
			EXPECT_EQ(shape.trm.numEdges, c.edges) << c.name;
			EXPECT_EQ(shape.trm.numPolys, c.polys) << c.name;
			// isConvex is a stored flag rather than a measurement: an extruded polygon has it
			// false even when, as here, the solid is convex. The silhouette test skips shapes by
			// this flag.
			EXPECT_EQ(shape.trm.isConvex, c.type != TRMSHAPE_POLYGON_VOLUME) << c.name;
		}
	}
	const kuTraceModel invalid;
	EXPECT_EQ(invalid.type, TRMSHAPE_INVALID);
	EXPECT_EQ(invalid.numVerts + invalid.numEdges + invalid.numPolys, 0);
	EXPECT_EQ(invalid.bounds, bounds_zero);
}

TEST_F(TraceModelTest, SideCountsAreClampedWithTheirWarnings) {
	const std::string verts = "WARNING: kuTraceModel::SetupCylinder: too many vertices\n";
	const std::string sides = "WARNING: kuTraceModel::SetupCylinder: too many sides\n";
	const std::string coneVerts = "WARNING: kuTraceModel::SetupCone: too many vertices\n";
	const std::string coneEdges = "WARNING: kuTraceModel::SetupCone: too many edges\n";
	const std::string conePolys = "WARNING: kuTraceModel::SetupCone: too many polygons\n";
	struct case_t {
		bool cone;
		int sides;
		int built;
		std::string prints;
	};
	// The expected text is the warnings joined in the order they are printed, one for each limit
	// exceeded. For cones, 16 sides would need 17 polygons, 20 sides 40 edges and 40 sides 41
	// vertices, so each of these rows trips one limit more than the row before, yet all three end
	// at 15 sides. Too few sides are raised to 3 without a message.
	const case_t cases[] = {
	    {false, 2, 3, ""},
	    {false, 10, 10, ""},
	    {false, 11, 10, sides},
	    {false, 17, 10, verts + sides},
	    {true, 1, 3, ""},
	    {true, 15, 15, ""},
	    {true, 16, 15, conePolys},
	    {true, 20, 15, coneEdges + conePolys},
	    {true, 40, 15, coneVerts + coneEdges + conePolys},
	};
	for (const case_t& c : cases) {
		testCommon.Clear();
		kuTraceModel trm;
		if (c.cone) {
			trm.SetupCone(B(-1, -1, -1, 1, 1, 1), c.sides);
			EXPECT_EQ(trm.numVerts, c.built + 1) << c.sides;
			EXPECT_EQ(trm.numEdges, c.built * 2) << c.sides;
			EXPECT_EQ(trm.numPolys, c.built + 1) << c.sides;
		} else {
			trm.SetupCylinder(B(-1, -1, -1, 1, 1, 1), c.sides);
			EXPECT_EQ(trm.numVerts, c.built * 2) << c.sides;
			EXPECT_EQ(trm.numEdges, c.built * 3) << c.sides;
		}
		EXPECT_EQ(testCommon.prints, c.prints) << (c.cone ? "cone " : "cylinder ") << c.sides;
		ExpectClosedAndOutward(trm, std::to_string(c.sides));
	}

	// Eleven points on the unit circle, one more than a polygon may have. The negative angle makes
	// them run clockwise seen from +z.
	std::vector<kuVec3> points;
	for (int i = 0; i < 11; i++) {
		const float a = -kuMath::TWO_PI * static_cast<float>(i) / 11.0f;
		points.push_back(kuVec3(cosf(a), sinf(a), 0));
	}
	kuTraceModel polygon;
	testCommon.Clear();
	polygon.SetupPolygon(points.data(), 10);
	EXPECT_EQ(polygon.numVerts, 10);
	EXPECT_TRUE(testCommon.prints.empty());
	polygon.SetupPolygon(points.data(), 11);
	EXPECT_EQ(polygon.numVerts, 10);
	// The first ten points are kept in their order and the surplus one at the end is dropped,
	// rather than the polygon being resampled.
	EXPECT_EQ(polygon.verts[9], points[9]);
	EXPECT_EQ(testCommon.prints, "WARNING: kuTraceModel::SetupPolygon: too many vertices\n");
	testCommon.Clear();
	// Two points span no plane, so nothing can be clamped: the model that held ten vertices a
	// moment ago must become invalid and something must be printed.
	polygon.SetupPolygon(points.data(), 2);
	EXPECT_EQ(polygon.type, TRMSHAPE_INVALID);
	EXPECT_EQ(polygon.numPolys, 0);
	EXPECT_FALSE(testCommon.prints.empty());
}

TEST_F(TraceModelTest, PolygonFromAWindingKeepsItsPlaneAndSides) {
	// The points run clockwise seen from +z, so the front, polys[0], faces -z. A polygon model
	// also has a back, polys[1], which is the same plane with normal and distance negated.
	kuFixedWinding w;
	w.AddPoint(kuVec3(0, 0, 0));
	w.AddPoint(kuVec3(0, 2, 0));
	w.AddPoint(kuVec3(2, 2, 0));
	w.AddPoint(kuVec3(2, 0, 0));
	kuTraceModel trm;
	trm.SetupPolygon(w);
	ASSERT_EQ(trm.type, TRMSHAPE_POLYGON);
	EXPECT_EQ(trm.numVerts, 4);
	EXPECT_EQ(trm.polys[0].normal, kuVec3(0, 0, -1));
	EXPECT_EQ(trm.polys[1].normal, kuVec3(0, 0, 1));
	EXPECT_EQ(trm.polys[1].dist, -trm.polys[0].dist);
	EXPECT_EQ(trm.offset, kuVec3(1, 1, 0));
	EXPECT_FALSE(trm.isConvex);
	// each side's normal points out of the polygon within its plane
	for (int e = 1; e <= trm.numEdges; e++) {
		// The offset is the centre of this square, so the vector from it to the middle of a side
		// points outwards. For the side on x = 0 that vector is (-1, 0, 0), and the normal there
		// must have a negative x.
		const kuVec3 mid = (trm.verts[trm.edges[e].v[0]] + trm.verts[trm.edges[e].v[1]]) * 0.5f;
		EXPECT_GT((mid - trm.offset) * trm.edges[e].normal, 0.0f) << e;
	}
}

// The cone's apex used to sit at x = y = 0 whatever the bounds, tilting every side.
TEST_F(TraceModelTest, ConeApexStandsOverTheCentreOfItsBase) {
	kuTraceModel trm;
	trm.SetupCone(B(10, 20, 0, 12, 22, 5), 6);
	// The base corners take indices 0 to 5, so the apex of an n-sided cone is vertex n. It stands
	// at the middle of the bounds in x and y, (10 + 12) / 2 and (20 + 22) / 2, and at their top in
	// z.
	EXPECT_EQ(trm.verts[6], kuVec3(11, 21, 5));
	EXPECT_EQ(trm.offset, kuVec3(11, 21, 2.5f));
	ExpectClosedAndOutward(trm, "cone off the axis");
	// the same cone as one built on the axis, moved
	kuTraceModel centred;
	centred.SetupCone(B(-1, -1, 0, 1, 1, 5), 6);
	centred.Translate(kuVec3(11, 21, 0));
	for (int v = 0; v < trm.numVerts; v++) {
		EXPECT_TRUE(trm.verts[v].Compare(centred.verts[v], 1e-5f)) << v;
	}
}

// The extruded polygon's back face used to have a loop that did not close, and
// its bounds left out the extruded half.
TEST_F(TraceModelTest, VolumeFromPolygonClosesItsBackAndBoundsBothHalves) {
	const kuVec3 square[4] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
	kuTraceModel polygon;
	polygon.SetupPolygon(square, 4);
	kuTraceModel volume;
	polygon.VolumeFromPolygon(volume, 3.0f);
	// In an extruded volume polys[0] is the original front, polys[1] the back and the side faces
	// follow from index 2.
	const trmPolygon_t& back = volume.polys[1];
	for (int j = 0; j < back.numEdges; j++) {
		EXPECT_EQ(volume.EdgeEnd(back.edges[j]), volume.EdgeStart(back.edges[(j + 1) % back.numEdges])) << j;
		EXPECT_EQ(volume.verts[volume.EdgeStart(back.edges[j])].z, -3.0f);
	}
	EXPECT_EQ(back.normal, kuVec3(0, 0, -1));
	// The square runs counterclockwise, so its front faces +z and a positive depth extrudes
	// towards -z. The back lies at z = -3 with normal (0, 0, -1), and its distance is (-1) * (-3)
	// = 3.
	EXPECT_EQ(back.dist, 3.0f);
	EXPECT_EQ(volume.bounds, B(0, 0, -3, 1, 1, 0));
	EXPECT_EQ(back.bounds, B(0, 0, -3, 1, 1, -3));
	for (int i = 2; i < volume.numPolys; i++) {
		EXPECT_EQ(volume.polys[i].bounds[0].z, -3.0f) << i;
		EXPECT_EQ(volume.polys[i].bounds[1].z, 0.0f) << i;
	}
	ExpectClosedAndOutward(volume, "square volume");
}

/*
===============================================================================
    Edge normals
===============================================================================
*/

// Extruding anything but a polygon used to write past the fixed edge array (a
// box would need 36 edges); it is now refused and leaves an invalid model.
TEST_F(TraceModelTest, VolumeFromANonPolygonIsRefused) {
	kuTraceModel box(B(-1, -1, -1, 1, 1, 1));
	kuTraceModel volume;
	// The target starts as a valid box, so an invalid type and zero edges afterwards show that the
	// refused call reset it instead of leaving the old contents in place.
	volume.SetupBox(B(0, 0, 0, 1, 1, 1));
	kuExpectAssert expect("fits");
	box.VolumeFromPolygon(volume, 1.0f);
	EXPECT_EQ(volume.type, TRMSHAPE_INVALID);
	EXPECT_EQ(volume.numEdges, 0);
	ASSERT_EQ(testCommon.warnings.size(), 1u);
	EXPECT_NE(testCommon.warnings[0].find("ASSERTION FAILED"), std::string::npos);
}

TEST_F(TraceModelTest, EdgeNormalsMeetBothFacesOrMarkSharpEdges) {
	kuTraceModel box;
	box.SetupBox(B(-1, -1, -1, 1, 1, 1));
	// An edge normal is scaled so that its dot product with the normal of either adjoining face is
	// 1. Between the perpendicular faces -y and -z that gives the plain sum of the two, of length
	// sqrt(2) rather than 1.
	EXPECT_EQ(box.edges[1].normal, kuVec3(0, -1, -1));
	const std::vector<namedModel_t> shapes = AllShapes();
	for (int s = 0; s < 3; s++) {  // box, octahedron, dodecahedron
		// GenerateEdgeNormals returns the number of sharp edges. It writes to the edges, so it
		// runs on a copy of the const entry.
		kuTraceModel trm = shapes[s].trm;
		EXPECT_EQ(trm.GenerateEdgeNormals(), 0) << shapes[s].name;
	}

	const kuVec3 square[4] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
	kuTraceModel polygon;
	polygon.SetupPolygon(square, 4);
	kuTraceModel volume;
	polygon.VolumeFromPolygon(volume, 1.0f);
	EXPECT_EQ(volume.GenerateEdgeNormals(), 0);
	for (int i = 0; i < volume.numPolys; i++) {
		for (int j = 0; j < volume.polys[i].numEdges; j++) {
			const int e = std::abs(volume.polys[i].edges[j]);
			EXPECT_NEAR(volume.edges[e].normal * volume.polys[i].normal, 1.0f, 1e-5f)
			    << "polygon " << i << " edge " << e;
		}
	}

	// a triangle with a 30 degree corner: the two sides there meet at 150 degrees
	const float t = tanf(30.0f * kuMath::M_DEG2RAD);
	const kuVec3 triangle[3] = {{0, 0, 0}, {10, 0, 0}, {10, 10 * t, 0}};
	polygon.SetupPolygon(triangle, 3);
	polygon.VolumeFromPolygon(volume, 1.0f);
	// Faces whose normals are an angle a apart need an edge normal of length 1 / cos(a / 2) to
	// meet both planes. The 90 and 120 degree edges of this prism get 1.414 and 2, but 150 degrees
	// would need 3.864; such a sharp edge gets the capped length 3.3333 instead. The count is
	// taken before GenerateEdgeNormals is called, so the extrusion itself must already have filled
	// the normals in.
	int sharp = 0;
	for (int e = 1; e <= volume.numEdges; e++) {
		if (std::fabs(volume.edges[e].normal.Length() - 3.3333333f) < 1e-4f) {
			sharp++;
		}
	}
	EXPECT_EQ(volume.GenerateEdgeNormals(), 1);
	EXPECT_EQ(sharp, 1);
}

/*
===============================================================================
    Transforms and comparison
===============================================================================
*/

TEST_F(TraceModelTest, TranslateMovesPlanesBoundsAndOffset) {
	for (namedModel_t& shape : AllShapes()) {
		const kuTraceModel before = shape.trm;
		const kuVec3 t(5, -7, 2);
		shape.trm.Translate(t);
		EXPECT_EQ(shape.trm.offset, before.offset + t) << shape.name;
		EXPECT_EQ(shape.trm.bounds[0], before.bounds[0] + t) << shape.name;
		// Moving the vertices alone would fail here: each plane distance has to grow by normal * t
		// for the planes to go on holding their vertices.
		ExpectClosedAndOutward(shape.trm, shape.name + " moved");
	}
}

TEST_F(TraceModelTest, RotateTurnsTheShapeAndRebuildsItsBounds) {
	kuTraceModel trm;
	trm.SetupBox(B(0, 0, 0, 2, 4, 6));
	// a quarter turn about z: x goes to y, y to -x
	const kuMat3 quarter(0, 1, 0, -1, 0, 0, 0, 0, 1);
	trm.Rotate(quarter);
	// Row k of the matrix is where axis k goes, so a point (x, y, z) lands on (-y, x, z): y from 0
	// to 4 becomes x from -4 to 0, and x from 0 to 2 becomes y from 0 to 2.
	EXPECT_TRUE(trm.bounds.Compare(B(-4, 0, 0, 0, 2, 6), 1e-5f));
	EXPECT_EQ(trm.offset, kuVec3(1, 2, 3));  // not moved by a rotation
	ExpectClosedAndOutward(trm, "rotated box");

	// identity: the bounds come back from the vertices, the offset stays as it was
	kuTraceModel box;
	box.SetupBox(B(-1, -1, -1, 1, 1, 1));
	// Wrong values are planted on purpose, since an identity turn of a correct box could not show
	// which fields are recomputed and which are left alone.
	box.bounds = B(5, 5, 5, 6, 6, 6);
	box.polys[0].bounds = box.bounds;
	box.offset = kuVec3(9, 9, 9);
	box.Rotate(mat3_identity);
	EXPECT_EQ(box.bounds, B(-1, -1, -1, 1, 1, 1));
	EXPECT_EQ(box.polys[0].bounds, B(-1, -1, -1, 1, 1, -1));
	EXPECT_EQ(box.offset, kuVec3(9, 9, 9));

	// a box set up again keeps the turned normals it already has
	trm.SetupBox(B(0, 0, 0, 2, 4, 6));
	// This face looked along +x before the quarter turn. Finding +y shows that SetupBox does not
	// rewrite the normals of a model that is already a box, so code that needs the default normals
	// must start from a new kuTraceModel.
	EXPECT_TRUE(trm.polys[3].normal.Compare(kuVec3(0, 1, 0), 1e-6f));
}

TEST_F(TraceModelTest, ShrinkPullsFacesOrPolygonEdgesIn) {
	kuTraceModel box;
	box.SetupBox(B(-1, -1, -1, 1, 1, 1));
	// On a solid each face moves inwards by the given distance, so coordinates go from 1 to 1 -
	// 0.25 = 0.75. The bounds are not refreshed and stay larger than the shape.
	box.Shrink(0.25f);
	for (int v = 0; v < 8; v++) {
		for (int k = 0; k < 3; k++) {
			EXPECT_FLOAT_EQ(std::fabs(box.verts[v][k]), 0.75f) << v;
		}
	}
	EXPECT_FLOAT_EQ(box.polys[1].dist, 0.75f);
	EXPECT_EQ(box.bounds, B(-1, -1, -1, 1, 1, 1));  // left alone

	const kuVec3 square[4] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
	kuTraceModel polygon;
	polygon.SetupPolygon(square, 4);
	const kuTraceModel before = polygon;
	// A flat polygon shrinks within its plane by moving its corners along the edges, which takes
	// the distance off both ends. An edge of length 1 cannot give up 2 * 0.6, so the corners stay;
	// 2 * 0.1 below fits.
	polygon.Shrink(0.6f);  // every edge is shorter than 1.2
	for (int v = 0; v < 4; v++) {
		EXPECT_EQ(polygon.verts[v], before.verts[v]);
	}
	polygon.Shrink(0.1f);
	// each corner moved along both of its edges (measured as they move)
	EXPECT_TRUE(polygon.verts[0].Compare(kuVec3(0.1f, 0.1f, 0), 0.02f)) << polygon.verts[0].ToString(4);
	EXPECT_TRUE(polygon.verts[2].Compare(kuVec3(0.9f, 0.9f, 0), 0.02f)) << polygon.verts[2].ToString(4);
}

// Compare used to look only at type, counts, bounds and offset, so a shrunk or turned box equalled the original.
TEST_F(TraceModelTest, CompareSeesShrunkAndRotatedBoxes) {
	kuTraceModel a;
	a.SetupBox(B(-1, -1, -1, 1, 1, 1));
	kuTraceModel b = a;
	EXPECT_TRUE(a.Compare(b));
	b.Shrink(0.1f);
	EXPECT_FALSE(a.Compare(b));
	kuTraceModel c = a;
	c.Rotate(kuMat3(0, 1, 0, -1, 0, 0, 0, 0, 1));  // same bounds, vertices moved round
	EXPECT_TRUE(c.bounds.Compare(a.bounds, 1e-6f));
	// The turned cube fills the same space, but its corners sit at other indices. Compare
	// therefore answers whether two models are laid out alike, not whether they are congruent.
	EXPECT_FALSE(a.Compare(c));

	kuTraceModel cyl1, cyl2;
	cyl1.SetupCylinder(B(-1, -1, -1, 1, 1, 1), 8);
	cyl2.SetupCylinder(B(-1, -1, -1, 1, 1, 1), 8);
	EXPECT_TRUE(cyl1 == cyl2);
	cyl2.SetupCylinder(B(-1, -1, -1, 1, 1, 1), 7);
	EXPECT_TRUE(cyl1 != cyl2);
	kuTraceModel bone1(10.0f, 2.0f), bone2(10.0f, 2.0f);
	// Only one vertex is edited and the stored bounds and offset stay equal, so nothing short of
	// comparing the vertices themselves can tell the two bones apart.
	bone2.verts[1].z = 0.5f;
	EXPECT_FALSE(bone1.Compare(bone2));
}

/*
===============================================================================
    Areas and silhouettes
===============================================================================
*/

TEST_F(TraceModelTest, PolygonAreas) {
	kuTraceModel box(B(0, 0, 0, 1, 1, 1));
	for (int i = 0; i < 6; i++) {
		EXPECT_FLOAT_EQ(box.GetPolygonArea(i), 1.0f) << i;
	}
	// Valid indices are 0 to 5. An index outside them yields an area of zero rather than a read
	// past the faces.
	EXPECT_EQ(box.GetPolygonArea(6), 0.0f);
	EXPECT_EQ(box.GetPolygonArea(-1), 0.0f);
	kuTraceModel cyl;
	cyl.SetupCylinder(B(-1, -1, 0, 1, 1, 1), 6);
	// A cylinder lists its n side faces first, so with 6 sides index 6 is an end cap. The bounds
	// give the hexagon a radius of 1, hence an area of 3 * sqrt(3) / 2, about 2.598.
	EXPECT_NEAR(cyl.GetPolygonArea(6), 3.0f * std::sqrt(3.0f) / 2.0f, 1e-5f);  // hexagon of radius 1
}

// Follows the chain as written: each edge starts where the chain stands.
void ExpectConnectedLoop(const kuTraceModel& trm, const int* sil, int count, const std::string& what) {
	ASSERT_GT(count, 2) << what;
	std::set<int> seen;
	// The chain leaves from v[0] of the first edge, so that edge is in effect walked backwards and
	// the loop closes when the last entry arrives at its v[1]. In {2, 10, 6, -11}, edge 10 starts
	// at v[0] of edge 2, 6 follows on, and 11 taken in reverse ends at v[1] of edge 2.
	int vertex = trm.edges[sil[0]].v[0];
	EXPECT_GT(sil[0], 0) << what;
	seen.insert(sil[0]);
	for (int i = 1; i < count; i++) {
		const int e = sil[i];
		// The absolute value is stored, so an edge used once in each direction also counts as a
		// repeat.
		EXPECT_TRUE(seen.insert(std::abs(e)).second) << what << " edge " << e << " twice";
		if (e > 0) {
			ASSERT_EQ(trm.edges[e].v[0], vertex) << what << " entry " << i;
			vertex = trm.edges[e].v[1];
		} else {
			ASSERT_EQ(trm.edges[-e].v[1], vertex) << what << " entry " << i;
			vertex = trm.edges[-e].v[0];
		}
	}
	EXPECT_EQ(vertex, trm.edges[sil[0]].v[1]) << what << " chain does not close";
}

TEST_F(TraceModelTest, SilhouettesAreOrderedConnectedChains) {
	kuTraceModel box(B(-1, -1, -1, 1, 1, 1));
	int sil[MAX_TRM_EDGES];
	// From (10, 0, 0) only the +x face is visible and the outline is its four edges. A parallel
	// projection along (-1, 0, 0) looks from the same side, since its vector points from the
	// viewer towards the shape, and so gives the same chain.
	ASSERT_EQ(box.GetProjectionSilhouetteEdges(kuVec3(10, 0, 0), sil), 4);
	EXPECT_EQ(std::vector<int>(sil, sil + 4), (std::vector<int>{2, 10, 6, -11}));
	ASSERT_EQ(box.GetParallelProjectionSilhouetteEdges(kuVec3(-1, 0, 0), sil), 4);
	EXPECT_EQ(std::vector<int>(sil, sil + 4), (std::vector<int>{2, 10, 6, -11}));
	// From inside, no face is turned towards the eye, so there is no border between visible and
	// hidden faces and the count is zero.
	EXPECT_EQ(box.GetProjectionSilhouetteEdges(kuVec3(0, 0, 0), sil), 0);  // inside

	// The fixed seed repeats the same directions on every run, so a failure can be reproduced.
	kuRandom random(5);
	for (const namedModel_t& shape : AllShapes()) {
		if (!shape.trm.isConvex) {
			continue;
		}
		for (int k = 0; k < 20; k++) {
			kuVec3 dir(2.0f * random.RandomFloat() - 1.0f, 2.0f * random.RandomFloat() - 1.0f,
			           2.0f * random.RandomFloat() - 1.0f);
			// Normalize returns the length before scaling. A very short vector is passed over
			// because its direction is poorly determined.
			if (dir.Normalize() < 0.1f) {
				continue;
			}
			const kuVec3 eye = shape.trm.bounds.GetCenter() + dir * 100.0f;
			const int count = shape.trm.GetProjectionSilhouetteEdges(eye, sil);
			ExpectConnectedLoop(shape.trm, sil, count, shape.name);
			// The same vector looks from the opposite side here than the eye above does. That is
			// harmless, as only the form of the chain is checked and the two results are not
			// compared.
			const int parallel = shape.trm.GetParallelProjectionSilhouetteEdges(dir, sil);
			ExpectConnectedLoop(shape.trm, sil, parallel, shape.name + " parallel");
		}
	}
}

/*
===============================================================================
    Mass properties
===============================================================================
*/

struct massCase_t {
	std::string name;
	kuTraceModel trm;
	float volume;
	kuVec3 center;
	kuVec3 inertiaPerMass;  // diagonal about the centre; no products for these shapes
};

// For a regular n-gon of circumradius r, the polar second moment per unit area is r * r * factor /
// 6. The factor is 2.5 for a hexagon and tends to 3 as n grows, which gives the r * r / 2 of a
// disc.
float RegularPolygonFactor(int n) {
	return 2.0f + cosf(kuMath::TWO_PI / static_cast<float>(n));
}

std::vector<massCase_t> MassCases() {
	std::vector<massCase_t> cases;
	kuTraceModel trm;
	trm.SetupBox(B(-1, -2, -3, 1, 2, 3));
	cases.push_back(
	    {"box", trm, 48.0f, kuVec3(0, 0, 0), kuVec3((16 + 36) / 12.0f, (4 + 36) / 12.0f, (4 + 16) / 12.0f)});

	trm = kuTraceModel();
	trm.SetupOctahedron(B(-1, -2, -3, 1, 2, 3));
	cases.push_back(
	    {"octahedron", trm, 8.0f, kuVec3(0, 0, 0), kuVec3((4 + 9) / 10.0f, (1 + 9) / 10.0f, (1 + 4) / 10.0f)});

	trm = kuTraceModel();
	trm.SetupDodecahedron(B(-1, -1, -1, 1, 1, 1));
	{
		// The edge length follows from the circumscribed radius, and volume and inertia follow
		// from the edge: about 0.764 for the edge and 3.416 for the volume. The solid is symmetric
		// enough for its inertia to be the same about any axis through the centre.
		const float radius = 2.0f * 0.53523314f;
		const float sqrt5 = std::sqrt(5.0f);
		const float edge = radius * 4.0f / (std::sqrt(3.0f) * (1.0f + sqrt5));
		const float volume = (15.0f + 7.0f * sqrt5) / 4.0f * edge * edge * edge;
		const float inertia = edge * edge * (95.0f + 39.0f * sqrt5) / 300.0f;
		cases.push_back({"dodecahedron", trm, volume, kuVec3(0, 0, 0), kuVec3(inertia, inertia, inertia)});
	}

	for (int n : {3, 6, 10}) {
		const float r = 2.0f;
		const float h = 3.0f;
		// For n = 6 and r = 2 the area is about 10.39 and the polar term 4 * 2.5 / 6 = 1.667. With
		// h = 3 the cylinder has volume 31.18 and inertia per mass of 1.667 / 2 + 9 / 12 = 1.583
		// about x and y.
		const float area = 0.5f * static_cast<float>(n) * r * r * sinf(kuMath::TWO_PI / static_cast<float>(n));
		const float polar = r * r * RegularPolygonFactor(n) / 6.0f;  // per unit area
		trm.SetupCylinder(h, 2.0f * r, n);
		cases.push_back({"cylinder " + std::to_string(n), trm, area * h, kuVec3(0, 0, 0),
		                 kuVec3(polar / 2 + h * h / 12, polar / 2 + h * h / 12, polar)});
		// Built from height and width, the cone has its apex at the origin and its base at z = -h.
		// The centroid lies three quarters of the way from apex to base, hence -0.75 * h, and the
		// inertia terms are taken about that point.
		trm.SetupCone(h, 2.0f * r, n);
		cases.push_back({"cone " + std::to_string(n), trm, area * h / 3.0f, kuVec3(0, 0, -0.75f * h),
		                 kuVec3(0.3f * polar + 3 * h * h / 80, 0.3f * polar + 3 * h * h / 80, 0.6f * polar)});
	}

	const kuVec3 square[4] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
	trm = kuTraceModel();
	trm.SetupPolygon(square, 4);
	// a polygon is weighed as its volume one unit thick, behind its front
	cases.push_back({"polygon", trm, 1.0f, kuVec3(0.5f, 0.5f, -0.5f), kuVec3(1 / 6.0f, 1 / 6.0f, 1 / 6.0f)});
	kuTraceModel slab;
	trm.VolumeFromPolygon(slab, 2.0f);
	cases.push_back(
	    {"slab", slab, 2.0f, kuVec3(0.5f, 0.5f, -1.0f), kuVec3((1 + 4) / 12.0f, (1 + 4) / 12.0f, 2 / 12.0f)});
	return cases;
}

// The shift is added to the expected centre only. The tensor is taken about the centre of mass, so
// a translation must leave it unchanged.
void ExpectMass(const massCase_t& c, const kuTraceModel& trm, const kuVec3& shift, const std::string& what) {
	// A density other than 1 shows up a result in which the factor was left out or applied twice.
	const float density = 0.75f;
	float mass = 0;
	kuVec3 center;
	kuMat3 inertia;
	ASSERT_TRUE(trm.GetMassProperties(density, mass, center, inertia)) << what;
	const float expectedMass = density * c.volume;
	EXPECT_NEAR(mass, expectedMass, expectedMass * 1e-4f) << what;
	const float size = trm.bounds.GetRadius();
	EXPECT_TRUE(center.Compare(c.center + shift, 1e-4f * (size + shift.Length())))
	    << what << " centre " << center.ToString(5);
	for (int i = 0; i < 3; i++) {
		// The measured mass is used here, so an error in the mass is reported once above and does
		// not fail the inertia checks as well.
		const float expected = mass * c.inertiaPerMass[i];
		EXPECT_NEAR(inertia[i][i], expected, expected * 2e-3f) << what << " axis " << i;
		for (int j = 0; j < 3; j++) {
			if (j != i) {
				EXPECT_NEAR(inertia[i][j], 0.0f, expected * 2e-3f) << what << " product " << i << j;
			}
		}
	}
}

TEST_F(TraceModelTest, MassPropertiesMatchTheClosedForms) {
	for (const massCase_t& c : MassCases()) {
		ExpectMass(c, c.trm, kuVec3(0, 0, 0), c.name);
	}
	// the unit box of density 2
	kuTraceModel box(B(0, 0, 0, 1, 1, 1));
	float mass;
	kuVec3 center;
	kuMat3 inertia;
	ASSERT_TRUE(box.GetMassProperties(2.0f, mass, center, inertia));
	EXPECT_FLOAT_EQ(mass, 2.0f);
	EXPECT_TRUE(center.Compare(kuVec3(0.5f, 0.5f, 0.5f), 1e-6f));
	// For a unit cube the inertia per mass is (1 + 1) / 12 = 1/6, and a mass of 2 makes it 1/3.
	EXPECT_TRUE(inertia.Compare(kuMat3(1 / 3.0f, 0, 0, 0, 1 / 3.0f, 0, 0, 0, 1 / 3.0f), 1e-5f));
}

TEST_F(TraceModelTest, MassPropertiesFollowATranslation) {
	const kuVec3 shift(4, -3, 2);
	for (const massCase_t& c : MassCases()) {
		kuTraceModel moved = c.trm;
		moved.Translate(shift);
		ExpectMass(c, moved, shift, c.name + " moved");
	}
	// a box's centre of mass is its offset wherever it is
	kuTraceModel box(B(3, 4, 5, 7, 5, 11));
	float mass;
	kuVec3 center;
	kuMat3 inertia;
	box.GetMassProperties(1.0f, mass, center, inertia);
	EXPECT_TRUE(center.Compare(box.offset, 1e-4f));
}

// The products of inertia, with their tensor sign: a box turned about z has
// I' = M^T D M, D its diagonal about the centre, and so I'xy = c s (Dx - Dy).
TEST_F(TraceModelTest, TurnedBoxHasTheProductsOfInertiaOfItsTurn) {
	const float angle = kuMath::PI / 6.0f;
	const float c = cosf(angle);
	const float s = sinf(angle);
	const kuMat3 turn(c, s, 0, -s, c, 0, 0, 0, 1);  // row k is where the body's axis k goes
	const kuVec3 shift(5, -7, 2);
	kuTraceModel box(B(-1, -2, -3, 1, 2, 3));
	// Rotation is about the origin, where the box is still centred, so its centre stays put and
	// the translation alone decides where it ends up. In the other order the turn would swing the
	// centre away from shift.
	box.Rotate(turn);
	box.Translate(shift);
	float mass;
	kuVec3 center;
	kuMat3 inertia;
	ASSERT_TRUE(box.GetMassProperties(1.0f, mass, center, inertia));
	EXPECT_NEAR(mass, 48.0f, 48.0f * 1e-4f);
	EXPECT_TRUE(center.Compare(shift, 1e-3f)) << center.ToString(5);
	const float diagonal[3] = {mass * 52 / 12.0f, mass * 40 / 12.0f, mass * 20 / 12.0f};
	for (int i = 0; i < 3; i++) {
		for (int j = 0; j < 3; j++) {
			float expected = 0;
			for (int k = 0; k < 3; k++) {
				expected += turn[k][i] * diagonal[k] * turn[k][j];
			}
			EXPECT_NEAR(inertia[i][j], expected, diagonal[0] * 2e-3f) << i << j;
		}
	}
	// Dx - Dy is mass * (52 - 40) / 12, which is just mass, so the product reduces to c * s *
	// mass, about 0.433 * 48 = 20.8. A positive value here fixes the sign convention of the
	// off-diagonal terms.
	EXPECT_NEAR(inertia[0][1], c * s * mass, diagonal[0] * 2e-3f);  // the longer y side leans towards -x
}

// A body without volume used to get mass 1 and an identity tensor with no sign that anything was wrong.
TEST_F(TraceModelTest, DegenerateBodiesReportTheirMassAsUnknown) {
	const kuVec3 square[4] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
	kuTraceModel polygon;
	polygon.SetupPolygon(square, 4);
	kuTraceModel flat;
	polygon.VolumeFromPolygon(flat, 0.0f);
	kuTraceModel insideOut;
	// A negative depth puts the back in front of the front, so the faces look inwards and the
	// computed volume comes out negative. It has to be rejected just like the zero volume of the
	// flat and the empty model.
	polygon.VolumeFromPolygon(insideOut, -1.0f);
	const kuTraceModel empty;
	for (const kuTraceModel* trm : std::vector<const kuTraceModel*>{&flat, &insideOut, &empty}) {
		float mass = 0;
		// The mass and centre start at values other than the fallbacks, which shows that a failed
		// call still writes them. The fallback of mass 1, centre at the origin and identity
		// inertia looks plausible, so a caller can recognise failure only by the return value.
		kuVec3 center(1, 2, 3);
		kuMat3 inertia;
		EXPECT_FALSE(trm->GetMassProperties(5.0f, mass, center, inertia));
		EXPECT_EQ(mass, 1.0f);
		EXPECT_EQ(center, kuVec3(0, 0, 0));
		EXPECT_EQ(inertia, mat3_identity);
	}
}

}  // namespace
