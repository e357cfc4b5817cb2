// Collision queries on small models built in code: translations of a point and
// of boxes with their analytic fractions and contacts, contents and position
// tests, contact gathering, a randomised comparison against references that
// test every polygon, and a query that allocates nothing.

#include <cmath>
#include <random>

#include "cm/tests/CollisionModelFixture.h"
#include "kulib/Heap.h"

namespace {

const float kTol = 1e-4f;

// The three vectors are where the x, y and z axes end up: 90 degrees sends x to (0, 1, 0) and y to
// (-1, 0, 0).
kuMat3 RotationZ(float degrees) {
	const float a = degrees * kuMath::M_DEG2RAD;
	return kuMat3(kuVec3(std::cos(a), std::sin(a), 0), kuVec3(-std::sin(a), std::cos(a), 0), kuVec3(0, 0, 1));
}
// Turns z towards x: at 45 degrees z becomes (0.707, 0, 0.707) and x becomes (0.707, 0, -0.707),
// which stands a cube on an edge running along y.
kuMat3 RotationY(float degrees) {
	const float a = degrees * kuMath::M_DEG2RAD;
	return kuMat3(kuVec3(std::cos(a), 0, -std::sin(a)), kuVec3(0, 1, 0), kuVec3(std::sin(a), 0, std::cos(a)));
}

// A negative height, the default, gives a cube centred on its origin; otherwise the box stands on
// z = 0. Box(8) spans -8 to 8 on z, Box(8, 16) spans 0 to 16.
kuTraceModel Box(float half, float height = -1) {
	if (height < 0) {
		return kuTraceModel(kuBounds(kuVec3(-half, -half, -half), kuVec3(half, half, half)));
	}
	return kuTraceModel(kuBounds(kuVec3(-half, -half, 0), kuVec3(half, half, height)));
}

// Copies both arguments once, so a call inside an argument runs a single time. The preprocessor
// splits arguments at commas inside braces, hence callers write kuVec3(1, 0, 0) and not a braced
// list.
#define EXPECT_VEC_NEAR(a, b)                \
	do {                                     \
		const kuVec3 a_ = (a), b_ = (b);     \
		EXPECT_NEAR(a_.x, b_.x, kTol) << #a; \
		EXPECT_NEAR(a_.y, b_.y, kTol) << #a; \
		EXPECT_NEAR(a_.z, b_.z, kTol) << #a; \
	} while (0)

}  // namespace

class CollisionQueryTest : public CollisionModelTest {
protected:
	// A null trm traces a point. trmAxis turns the moving shape, while origin and axis place the
	// model; Translation takes the mask and handle between the two.
	trace_s Trace(int h, const kuVec3& start, const kuVec3& end, const kuTraceModel* trm,
	              const kuMat3& trmAxis = mat3_identity, int mask = CONTENTS_SOLID, const kuVec3& origin = vec3_origin,
	              const kuMat3& axis = mat3_identity) {
		trace_s t;
		cm.Translation(&t, start, end, trm, trmAxis, mask, h, origin, axis);
		return t;
	}
	// Built the way the map build finishes a model: tree, merging, internal edges, edge normals.
	int Done(cm_model_s* m) {
		// The geometry must be complete by now, as the tree is made from what the model holds. A
		// test that wants everything in one leaf skips this step and calls Finish and Register
		// itself.
		cm.CreateAxialBSPTree(m, m->node);
		Finish(m);
		return Register(m);
	}
	int Floor(float half = 128) {
		cm_model_s* m = Begin("floor");
		Square(m, -half, -half, 2 * half);
		return Done(m);
	}
	// Needs a contact whose modelFeature is a polygon number, so callers check for
	// CONTACT_TRM_VERTEX first. Points are compared in stored order, starting corner included. A
	// failed ASSERT leaves this helper, not the calling test.
	void ExpectPolygonFeature(int h, const contactInfo_t& c, const std::vector<kuVec3>& pts) {
		kuFixedWinding w;
		ASSERT_TRUE(cm.GetModelPolygon(h, c.modelFeature, w));
		ASSERT_EQ(w.GetNumPoints(), (int)pts.size());
		for (size_t i = 0; i < pts.size(); i++) {
			EXPECT_VEC_NEAR(w[i].ToVec3(), pts[i]);
		}
	}
};

// One scene per row: a shape moving from start to end and what it must meet.
TEST_F(CollisionQueryTest, TranslationsMeetWhatTheGeometrySays) {
	LoadEmptyMap();
	const int floor = Floor();
	// a ramp rising along x at 45 degrees
	cm_model_s* r = Begin("ramp");
	// The order of the points sets the facing: the first edge (128, 0, 128) crossed with the
	// second (0, 128, 0) points along (-1, 0, 1), the normal the ramp row expects.
	Poly(r, {{-64, -64, -64}, {64, -64, 64}, {64, 64, 64}, {-64, 64, -64}});
	const int ramp = Done(r);
	// a wall at x = 32 facing -x
	cm_model_s* w = Begin("wall");
	Poly(w, {{32, -128, -64}, {32, -128, 64}, {32, 128, 64}, {32, 128, -64}});
	const int wall = Done(w);
	// a 4 x 4 tile, smaller than the boxes dropped on it
	cm_model_s* t = Begin("tile");
	// The big cube's bottom spans -16 to 16, so none of its vertices can land on the tile. The
	// tile's own corners meet the cube's face, hence CONTACT_MODEL_VERTEX.
	Square(t, -2, -2, 4);
	const int tile = Done(t);
	// a strip 4 wide along x: a box standing on its edge crosses its two long edges only
	cm_model_s* s = Begin("strip");
	Poly(s, {{-64, -2, 0}, {64, -2, 0}, {64, 2, 0}, {-64, 2, 0}});
	const int strip = Done(s);

	const kuTraceModel cube = Box(8);
	const kuTraceModel bigCube = Box(16);
	// Half the diagonal of the cube's side is 8 * s2 = 11.31, so the turned cube's low edge starts
	// at 20 - 11.31 = 8.69. The strip row expects it to travel all of that: 8.69 / 40 = 0.217,
	// with the centre ending at 11.31.
	const float s2 = std::sqrt(2.0f);
	// lowest edge of the cube turned 45 degrees about y, at z 20; the strip's rim edges are kept clear of
	// sideways, along their outward normals, so the edge lands on them
	const float zEdge = 20 - 8 * s2;

	struct case_t {
		const char* what;
		int model;
		const kuTraceModel* trm;
		kuMat3 trmAxis;
		kuVec3 start, end;
		// Travel stops 0.25 short of the plane, measured along its normal. Box on floor: 20 - 8 -
		// 0.25 = 11.75 of 20. On the ramp the distance is 10 / s2 = 7.07, less 0.25 is 6.82, out
		// of 14.14 for the whole move, so 0.482, and the point ends at z 10 - 9.65 = 0.35.
		float fraction;
		kuVec3 endPos, normal;
		contactType_t type;
	} cases[] = {
	    {"point on floor",
	     floor,
	     nullptr,
	     mat3_identity,
	     {0, 0, 10},
	     {0, 0, -10},
	     9.75f / 20,
	     {0, 0, 0.25f},
	     {0, 0, 1},
	     CONTACT_TRM_VERTEX},
	    {"point misses floor",
	     floor,
	     nullptr,
	     mat3_identity,
	     {200, 0, 10},
	     {200, 0, -10},
	     1,
	     {200, 0, -10},
	     {0, 0, 0},
	     CONTACT_NONE},
	    {"point rising away from floor",
	     floor,
	     nullptr,
	     mat3_identity,
	     {0, 0, 1},
	     {0, 0, 9},
	     1,
	     {0, 0, 9},
	     {0, 0, 0},
	     CONTACT_NONE},
	    {"box on floor",
	     floor,
	     &cube,
	     mat3_identity,
	     {0, 0, 20},
	     {0, 0, 0},
	     11.75f / 20,
	     {0, 0, 8.25f},
	     {0, 0, 1},
	     CONTACT_TRM_VERTEX},
	    {"point on ramp",
	     ramp,
	     nullptr,
	     mat3_identity,
	     {0, 0, 10},
	     {0, 0, -10},
	     (10 / s2 - 0.25f) / (20 / s2),
	     {0, 0, 10 - 20 * (10 / s2 - 0.25f) / (20 / s2)},
	     {-1 / s2, 0, 1 / s2},
	     CONTACT_TRM_VERTEX},
	    {"box into wall",
	     wall,
	     &cube,
	     mat3_identity,
	     {0, 0, 0},
	     {64, 64, 0},
	     23.75f / 64,
	     {23.75f, 23.75f, 0},
	     {-1, 0, 0},
	     CONTACT_TRM_VERTEX},
	    {"box sliding along wall",
	     wall,
	     &cube,
	     mat3_identity,
	     {23.75f, -64, 0},
	     {23.75f, 64, 0},
	     1,
	     {23.75f, 64, 0},
	     {0, 0, 0},
	     CONTACT_NONE},
	    {"box over tile",
	     tile,
	     &bigCube,
	     mat3_identity,
	     {0, 0, 30},
	     {0, 0, 0},
	     13.75f / 30,
	     {0, 0, 16.25f},
	     {0, 0, 1},
	     CONTACT_MODEL_VERTEX},
	    {"box edge on strip edges",
	     strip,
	     &cube,
	     RotationY(45),
	     {0, 0, 20},
	     {0, 0, -20},
	     zEdge / 40,
	     {0, 0, 20 - zEdge},
	     {0, 0, 1},
	     CONTACT_EDGE},
	    {"turned box on floor",
	     floor,
	     &cube,
	     RotationZ(30),
	     {5, 5, 20},
	     {5, 5, 0},
	     11.75f / 20,
	     {5, 5, 8.25f},
	     {0, 0, 1},
	     CONTACT_TRM_VERTEX},
	    {"box resting within the clearance is stuck",
	     floor,
	     &cube,
	     mat3_identity,
	     {0, 0, 8.1f},
	     {0, 0, 0},
	     0,
	     {0, 0, 8.1f},
	     {0, 0, 1},
	     CONTACT_TRM_VERTEX},
	    {"point within the clearance is stuck",
	     floor,
	     nullptr,
	     mat3_identity,
	     {0, 0, 0.1f},
	     {0, 0, -5},
	     0,
	     {0, 0, 0.1f},
	     {0, 0, 1},
	     CONTACT_TRM_VERTEX},
	    {"box leaving a floor it touches",
	     floor,
	     &cube,
	     mat3_identity,
	     {0, 0, 8.1f},
	     {0, 0, 20},
	     1,
	     {0, 0, 20},
	     {0, 0, 0},
	     CONTACT_NONE},
	};
	// The clearance blocks approach alone: a box 0.1 above the floor is stopped at once going down
	// but is free going up, and one 0.25 from the wall may move along it. The diagonal move stops
	// on both axes at 23.75, since a translation does not slide.
	for (const case_t& c : cases) {
		SCOPED_TRACE(c.what);
		const trace_s tr = Trace(c.model, c.start, c.end, c.trm, c.trmAxis);
		EXPECT_NEAR(tr.fraction, c.fraction, kTol);
		EXPECT_VEC_NEAR(tr.endPos, c.endPos);
		EXPECT_TRUE(tr.endAxis.Compare(c.trm ? c.trmAxis : mat3_identity, kTol));
		if (c.type == CONTACT_NONE) {
			EXPECT_EQ(tr.contact.type, CONTACT_NONE);
			continue;
		}
		EXPECT_EQ(tr.contact.type, c.type);
		EXPECT_VEC_NEAR(tr.contact.normal, c.normal);
		EXPECT_EQ(tr.contact.contents, CONTENTS_SOLID);
		EXPECT_EQ(tr.contact.material, Mat("textures/a"));
		EXPECT_EQ(tr.contact.entityNum, 0);
	}
}

TEST_F(CollisionQueryTest, ContactsNameTheirFeatures) {
	LoadEmptyMap();
	const int floor = Floor();
	const kuTraceModel cube = Box(8);

	// a point contact names the polygon GetModelPolygon gives back
	trace_s tr = Trace(floor, kuVec3(3, 4, 10), kuVec3(3, 4, -10), nullptr);
	ASSERT_EQ(tr.contact.type, CONTACT_TRM_VERTEX);
	// The reported point is the stopped point itself, 0.25 above the plane, not its foot on the
	// floor.
	EXPECT_VEC_NEAR(tr.contact.point, kuVec3(3, 4, 0.25f));
	ExpectPolygonFeature(floor, tr.contact, {{-128, -128, 0}, {128, -128, 0}, {128, 128, 0}, {-128, 128, 0}});
	EXPECT_EQ(tr.contact.trmFeature, 0);

	// a box's first bottom vertex lands on the floor
	tr = Trace(floor, kuVec3(0, 0, 20), kuVec3(0, 0, 0), &cube);
	ASSERT_EQ(tr.contact.type, CONTACT_TRM_VERTEX);
	EXPECT_NEAR(tr.contact.point.z, 0.25f, kTol);
	// trmFeature indexes the cube's own vertices: a bottom vertex at z -8 plus the end position
	// 8.25 gives 0.25, whichever bottom vertex was reported.
	EXPECT_VEC_NEAR(tr.contact.point, cube.verts[tr.contact.trmFeature] + kuVec3(0, 0, 8.25f));
	ExpectPolygonFeature(floor, tr.contact, {{-128, -128, 0}, {128, -128, 0}, {128, 128, 0}, {-128, 128, 0}});

	// the second polygon of a model has the second number
	cm_model_s* m = Begin("two");
	Square(m, -64, -64, 32, 0);
	Square(m, 32, 32, 32, 0, "textures/b");
	const int two = Done(m);
	tr = Trace(two, kuVec3(48, 48, 10), kuVec3(48, 48, -10), nullptr);
	ASSERT_EQ(tr.contact.type, CONTACT_TRM_VERTEX);
	EXPECT_EQ(tr.contact.material, Mat("textures/b"));
	ExpectPolygonFeature(two, tr.contact, {{32, 32, 0}, {64, 32, 0}, {64, 64, 0}, {32, 64, 0}});
}

TEST_F(CollisionQueryTest, ModelsPlacedByOriginAndAxisMatchTheSameSceneBuiltInPlace) {
	LoadEmptyMap();
	const int floor = Floor();
	// the floor turned up into a wall at x = 100 facing +x: model z becomes world x
	const kuMat3 axis(kuVec3(0, 0, -1), kuVec3(0, 1, 0), kuVec3(1, 0, 0));
	// The model plane z = 0 becomes the world plane x = 100, so a box starting at 120 has 20 - 8 -
	// 0.25 = 11.75 units to go, as above the unplaced floor.
	const kuVec3 origin(100, 0, 0);
	const kuTraceModel cube = Box(8);
	struct case_t {
		const char* what;
		const kuTraceModel* trm;
		kuMat3 trmAxis;
		kuVec3 start, end;
		float fraction;
	} cases[] = {
	    {"point", nullptr, mat3_identity, {110, 5, 3}, {90, 5, 3}, 9.75f / 20},
	    {"box", &cube, mat3_identity, {120, 5, 3}, {100, 5, 3}, 11.75f / 20},
	    {"turned box", &cube, RotationZ(90), {120, -5, 3}, {100, -5, 3}, 11.75f / 20},
	};
	for (const case_t& c : cases) {
		SCOPED_TRACE(c.what);
		const trace_s tr = Trace(floor, c.start, c.end, c.trm, c.trmAxis, CONTENTS_SOLID, origin, axis);
		EXPECT_NEAR(tr.fraction, c.fraction, kTol);
		EXPECT_VEC_NEAR(tr.contact.normal, kuVec3(1, 0, 0));
		EXPECT_NEAR(tr.contact.point.x, 100.25f, kTol);
		// Normal, point and distance come back in world space: the plane's distance is 0 in the
		// model and 100 here.
		EXPECT_NEAR(tr.contact.dist, 100, kTol);
		EXPECT_VEC_NEAR(tr.endPos, c.start + c.fraction * (c.end - c.start));
	}
	// At x 99 the cube spans 91 to 107 and straddles the wall; at 120 it spans 112 to 128 and is
	// clear.
	EXPECT_EQ(cm.Contents(kuVec3(99, 0, 0), &cube, mat3_identity, CONTENTS_SOLID, floor, origin, axis), CONTENTS_SOLID);
	EXPECT_EQ(cm.Contents(kuVec3(120, 0, 0), &cube, mat3_identity, CONTENTS_SOLID, floor, origin, axis), 0);
}

TEST_F(CollisionQueryTest, ContentMasksAndHandles) {
	LoadEmptyMap();
	cm_model_s* m = Begin("water");
	Square(m, -64, -64, 128, 0, "textures/water");
	Brush(m, kuBounds(kuVec3(-64, -64, -32), kuVec3(64, 64, 0)), CONTENTS_WATER);
	const int water = Done(m);
	const kuTraceModel cube = Box(8);

	EXPECT_EQ(Trace(water, kuVec3(0, 0, 10), kuVec3(0, 0, -10), nullptr, mat3_identity, CONTENTS_SOLID).fraction, 1);
	EXPECT_EQ(Trace(water, kuVec3(0, 0, 20), kuVec3(0, 0, 0), &cube, mat3_identity, CONTENTS_SOLID).fraction, 1);
	const trace_s wet = Trace(water, kuVec3(0, 0, 20), kuVec3(0, 0, 0), &cube, mat3_identity, CONTENTS_WATER);
	EXPECT_NEAR(wet.fraction, 11.75f / 20, kTol);
	EXPECT_EQ(wet.contact.contents, CONTENTS_WATER);
	// the mask does not apply to points
	EXPECT_EQ(cm.Contents(kuVec3(0, 0, -5), nullptr, mat3_identity, CONTENTS_SOLID, water, vec3_origin, mat3_identity),
	          CONTENTS_WATER);
	// The cube spans z -28 to -12, wholly inside the brush and away from the polygon at 0. Unlike
	// a point, a box is held to the mask, so a solid mask gives 0.
	EXPECT_EQ(cm.Contents(kuVec3(0, 0, -20), &cube, mat3_identity, CONTENTS_SOLID, water, vec3_origin, mat3_identity),
	          0);

	testCommon.Clear();
	trace_s tr = Trace(-1, kuVec3(0, 0, 0), kuVec3(1, 0, 0), nullptr);
	EXPECT_EQ(tr.fraction, 0);
	tr = Trace(CM_MAX_MODELS + 1, kuVec3(0, 0, 0), kuVec3(1, 0, 0), nullptr);
	tr = Trace(1000, kuVec3(0, 0, 0), kuVec3(1, 0, 0), nullptr);
	EXPECT_EQ(cm.Contents(kuVec3(0, 0, 0), nullptr, mat3_identity, -1, -5, vec3_origin, mat3_identity), 0);
	EXPECT_EQ(cm.Contents(kuVec3(0, 0, 0), nullptr, mat3_identity, -1, 1000, vec3_origin, mat3_identity), 0);
	const std::string out = testCommon.prints;
	// The searches ask that each message appears somewhere in the output, not which call wrote it.
	EXPECT_NE(out.find("kuCollisionModelManagerLocal::Translation: invalid model handle\n"), std::string::npos);
	EXPECT_NE(out.find("kuCollisionModelManagerLocal::Translation: invalid model\n"), std::string::npos);
	EXPECT_NE(out.find("kuCollisionModelManagerLocal::Contents: invalid model handle\n"), std::string::npos);
	EXPECT_NE(out.find("kuCollisionModelManagerLocal::Contents: invalid model\n"), std::string::npos);
}

TEST_F(CollisionQueryTest, HugeMovesAreRefusedAndEmptyMovesAreContentsTests) {
	LoadEmptyMap();
	const int floor = Floor();
	const kuTraceModel cube = Box(8);
	testCommon.Clear();
	// A move of exactly 4096 units is still accepted: 4096 - 8 - 0.25 = 4087.75, a fraction of
	// about 0.998.
	trace_s tr = Trace(floor, kuVec3(0, 0, 4096), kuVec3(0, 0, 0), &cube);
	EXPECT_NEAR(tr.fraction, (4096 - 8 - 0.25f) / 4096, kTol);
	tr = Trace(floor, kuVec3(0, 0, 4096.01f), kuVec3(0, 0, 0), &cube);
	EXPECT_EQ(tr.fraction, 0);
	EXPECT_EQ(tr.endPos, kuVec3(0, 0, 4096.01f));
	EXPECT_NE(testCommon.prints.find("kuCollisionModelManagerLocal::Translation: huge translation\n"),
	          std::string::npos);

	// Start equals end, so the answer is whether the box fits there: at z 4 it spans -4 to 12 and
	// crosses the floor, at 40 it is clear.
	tr = Trace(floor, kuVec3(0, 0, 4), kuVec3(0, 0, 4), &cube);
	EXPECT_EQ(tr.fraction, 0);
	EXPECT_EQ(tr.contact.contents, CONTENTS_SOLID);
	tr = Trace(floor, kuVec3(0, 0, 40), kuVec3(0, 0, 40), &cube);
	EXPECT_EQ(tr.fraction, 1);
	EXPECT_EQ(tr.endPos, kuVec3(0, 0, 40));
}

// A tree split several times with brushes kept at every depth: a large floor
// brush straddles the root's split, small ones sit in leaves.
TEST_F(CollisionQueryTest, ContentsFindBrushesWhereverTheTreeKeepsThem) {
	LoadEmptyMap();
	cm_model_s* m = Begin("rooms", kuBounds(kuVec3(-512, -512, -512), kuVec3(512, 512, 512)));
	for (int i = 0; i < 8; i++) {
		Brush(m, kuBounds(kuVec3(-256 + 64 * i, -200, 0), kuVec3(-240 + 64 * i, -184, 16)), CONTENTS_SOLID);
	}
	cm_brush_s* big = Brush(m, kuBounds(kuVec3(-256, -256, -32), kuVec3(256, 256, 0)), CONTENTS_WATER);
	Square(m, 100, 100, 8, 40);
	const int h = Done(m);
	// An axis of -1 marks a leaf, so an unsplit root would leave the queries below a single node
	// to search.
	ASSERT_NE(m->node->axis, -1);
	bool bigAtInterior = false;
	// Looks for a reference to the big brush on a node that has children. Without one the rows
	// would exercise leaf brushes alone, so the test stops.
	Walk(m->node, [&](cm_node_s* n) {
		for (cm_brushRef_s* r = n->brushes; r; r = r->next) {
			bigAtInterior |= r->brush == big && n->axis != -1;
		}
	});
	ASSERT_TRUE(bigAtInterior);

	const kuTraceModel cube = Box(2);
	// The cube reaches 2 units each way. At (-238.1, -182.1, 17.9) its low corner (-240.1, -184.1,
	// 15.9) is 0.1 inside the first brush's top corner (-240, -184, 16) on all three axes, though
	// its centre is outside. At z 18 its bottom is exactly at 16, and touching does not count. In
	// the last row the polygon at z 40 supplies the contents, not a brush.
	struct case_t {
		const char* what;
		kuVec3 p;
		int point;  // point contents
		int box;    // contents of a 4-unit cube centred there, every content mask
	} cases[] = {
	    {"inside the straddling brush", {10, 10, -10}, CONTENTS_WATER, CONTENTS_WATER},
	    {"inside a leaf brush", {-248, -192, 8}, CONTENTS_SOLID, CONTENTS_SOLID},
	    {"on a face", {10, 10, 0}, 0, CONTENTS_WATER},
	    {"a box reaching a brush through its corner", {-238.1f, -182.1f, 17.9f}, 0, CONTENTS_SOLID},
	    {"a box with a vertex exactly on a face", {-248, -192, 18}, 0, 0},
	    {"outside", {300, 0, 100}, 0, 0},
	    {"a box across a polygon", {104, 104, 40}, 0, CONTENTS_SOLID},
	};
	for (const case_t& c : cases) {
		SCOPED_TRACE(c.what);
		EXPECT_EQ(cm.Contents(c.p, nullptr, mat3_identity, -1, h, vec3_origin, mat3_identity), c.point);
		EXPECT_EQ(cm.Contents(c.p, &cube, mat3_identity, -1, h, vec3_origin, mat3_identity), c.box);
	}
	// rotated and moved: the same place in model space
	const kuMat3 axis = RotationZ(90);
	// Turning (-248, -192, 8) by 90 degrees gives (192, -248, 8), and the offset makes it (197,
	// -242, 15). The query has to undo both to find the leaf brush.
	const kuVec3 world = CM_Rotate(kuVec3(-248, -192, 8), axis) + kuVec3(5, 6, 7);
	EXPECT_EQ(cm.Contents(world, nullptr, mat3_identity, -1, h, kuVec3(5, 6, 7), axis), CONTENTS_SOLID);
	EXPECT_EQ(cm.Contents(world, &cube, mat3_identity, -1, h, kuVec3(5, 6, 7), axis), CONTENTS_SOLID);
}

TEST_F(CollisionQueryTest, PositionTestsReportHowTheShapeOverlapsPolygons) {
	LoadEmptyMap();
	const int floor = Floor();
	cm_model_s* t = Begin("tile");
	Square(t, -2, -2, 4);
	const int tile = Done(t);
	const kuTraceModel cube = Box(8);
	struct case_t {
		const char* what;
		int model;
		kuVec3 p;
		// At z 4 the cube's upright edges pierce the floor. The tile touches no edge of the cube,
		// but its corners lie inside it. Beside the tile the cube starts at x 12 and the tile ends
		// at 2.
		contactType_t type;
	} cases[] = {
	    {"box edges through the floor", floor, {0, 0, 4}, CONTACT_EDGE},
	    {"box swallowing a tile", tile, {0, 0, 0}, CONTACT_MODEL_VERTEX},
	    {"box above the floor", floor, {0, 0, 8.5f}, CONTACT_NONE},
	    {"box beside the tile", tile, {20, 0, 0}, CONTACT_NONE},
	};
	for (const case_t& c : cases) {
		SCOPED_TRACE(c.what);
		trace_s tr;
		const int contents = cm.ContentsTrm(&tr, c.p, &cube, mat3_identity, -1, c.model, vec3_origin, mat3_identity);
		EXPECT_EQ(tr.contact.type, c.type);
		EXPECT_EQ(contents, c.type == CONTACT_NONE ? 0 : CONTENTS_SOLID);
		EXPECT_EQ(tr.fraction, c.type == CONTACT_NONE ? 1.0f : 0.0f);
		EXPECT_EQ(tr.endPos, c.p);
		// Only the floor row reports an edge, so comparing with the floor's single polygon is
		// enough.
		if (c.type == CONTACT_EDGE) {
			// an edge through a polygon names the polygon
			EXPECT_EQ(cm.PolygonByNumber(cm.models[c.model], tr.contact.modelFeature), Polygons(cm.models[floor])[0]);
		}
	}
}

TEST_F(CollisionQueryTest, ContactsOfARestingBox) {
	LoadEmptyMap();
	cm_model_s* m = Begin("corner");
	Square(m, -128, -128, 256);                                             // floor
	Poly(m, {{16, -128, 0}, {16, -128, 64}, {16, 128, 64}, {16, 128, 0}});  // wall at x 16 facing -x
	Poly(m, {{-128, 16, 0}, {16, 16, 0}, {16, 16, 64}, {-128, 16, 64}});    // wall at y 16 facing -y
	const int corner = Done(m);
	cm_model_s* l = Begin("ledge");
	Poly(l, {{-128, -128, 0}, {0, -128, 0}, {0, 128, 0}, {-128, 128, 0}});  // ends at x = 0
	const int ledge = Done(l);

	const kuTraceModel cube = Box(8, 16);  // bottom at the origin
	const kuVec6 down(0, 0, -1, 5, 5, 5);  // the angular half is ignored
	contactInfo_t list[16];
	struct case_t {
		const char* what;
		int model;
		kuVec3 start;
		kuVec6 dir;
		int maxContacts;
		// Across the ledge the box spans x -8 to 8 and the ledge ends at 0: two bottom vertices
		// rest on it and the two bottom edges along x cross its rim. In the corner the box reaches
		// 15.75, a quarter unit from both walls. At z 0, with no gap left, no contact is expected.
		int vertices, modelVertices, edges;  // contacts of each type
	} cases[] = {
	    {"on the floor", corner, {-40, -40, 0.25f}, down, 16, 4, 0, 0},
	    {"on the floor, room for two", corner, {-40, -40, 0.25f}, down, 2, 2, 0, 0},
	    {"no room", corner, {-40, -40, 0.25f}, down, 0, 0, 0, 0},
	    {"exactly on the floor", corner, {-40, -40, 0}, down, 16, 0, 0, 0},
	    // each vertex reports once: the four bottom ones, two more of the x face and one of the y face
	    {"in the corner", corner, {7.75f, 7.75f, 0.25f}, kuVec6(1, 1, -1, 0, 0, 0), 16, 7, 0, 0},
	    {"across a ledge", ledge, {0, 0, 0.25f}, down, 16, 2, 0, 2},
	    {"no movement", corner, {-40, -40, 0.25f}, kuVec6(0, 0, 0, 1, 0, 0), 16, 0, 0, 0},
	};
	for (const case_t& c : cases) {
		SCOPED_TRACE(c.what);
		const int n = cm.Contacts(list, c.maxContacts, c.start, c.dir, 1.0f, &cube, mat3_identity, CONTENTS_SOLID,
		                          c.model, vec3_origin, mat3_identity);
		// Indexed by contact type, so the types' values must stay below 4.
		int count[4] = {};
		for (int i = 0; i < n; i++) {
			count[list[i].type]++;
			if (list[i].type == CONTACT_TRM_VERTEX) {
				// the polygon it names is the one touched
				const cm_polygon_s* p = cm.PolygonByNumber(cm.models[c.model], list[i].modelFeature);
				ASSERT_NE(p, nullptr);
				EXPECT_VEC_NEAR(p->plane.Normal(), list[i].normal);
				EXPECT_NEAR(p->plane.Dist(), list[i].dist, kTol);
			}
		}
		EXPECT_EQ(count[CONTACT_TRM_VERTEX], c.vertices);
		EXPECT_EQ(count[CONTACT_MODEL_VERTEX], c.modelVertices);
		EXPECT_EQ(count[CONTACT_EDGE], c.edges);
		// The flag must be down again after Contacts, also when nothing was found; left up, it
		// would carry over into the next query.
		EXPECT_FALSE(cm.collectContacts);
	}
	// a floor contact carries the floor's normal and the vertex's place
	ASSERT_EQ(cm.Contacts(list, 16, kuVec3(-40, -40, 0.25f), down, 1.0f, &cube, mat3_identity, CONTENTS_SOLID, corner,
	                      kuVec3(0, 0, 10), mat3_identity),
	          0);
	// With the model raised by 10 the floor lies at z 10: the box at 0.25 is below it and finds
	// nothing, while at 10.25 it has the usual 0.25 gap.
	ASSERT_EQ(cm.Contacts(list, 16, kuVec3(-40, -40, 10.25f), down, 1.0f, &cube, mat3_identity, CONTENTS_SOLID, corner,
	                      kuVec3(0, 0, 10), mat3_identity),
	          4);
	for (int i = 0; i < 4; i++) {
		EXPECT_VEC_NEAR(list[i].normal, kuVec3(0, 0, 1));
		EXPECT_NEAR(list[i].point.z, 10.25f, kTol);
		EXPECT_NEAR(list[i].dist, 10, kTol);
	}
}

// Random point traces against an independent test of every polygon, and
// random box traces through the tree against the same model kept in one leaf.
TEST_F(CollisionQueryTest, RandomTranslationsAgreeWithTestingEveryPolygon) {
	LoadEmptyMap();
	std::mt19937 rng(1234);
	std::uniform_real_distribution<float> u(-100, 100);
	std::vector<std::vector<kuVec3>> tris;
	for (int i = 0; i < 150; i++) {
		const kuVec3 c(u(rng), u(rng), u(rng) * 0.3f);
		kuVec3 a = c + kuVec3(u(rng), u(rng), u(rng)) * 0.3f;
		kuVec3 b = c + kuVec3(u(rng), u(rng), u(rng)) * 0.3f;
		kuVec3 d = c + kuVec3(u(rng), u(rng), u(rng)) * 0.3f;
		// The cross product's length is twice the area, so triangles under 10 square units are
		// dropped; slivers have poorly determined normals.
		if ((b - a).Cross(d - a).Length() < 20) {
			continue;
		}
		tris.push_back({a, b, d});
	}
	cm_model_s* treeModel = Begin("tree");
	for (const auto& t : tris) {
		Poly(treeModel, t);
	}
	const int tree = Done(treeModel);
	cm_model_s* flatModel = Begin("flat");
	for (const auto& t : tris) {
		Poly(flatModel, t);
	}
	// No tree is built here, so the model stays in one leaf and a query has to consider all its
	// polygons.
	Finish(flatModel);
	const int flat = Register(flatModel);
	ASSERT_NE(treeModel->node->axis, -1);
	ASSERT_EQ(flatModel->node->axis, -1);

	// the polygons as stored, with their planes
	const std::vector<cm_polygon_s*> polys = Polygons(treeModel);
	// Gives the smallest fraction at which the point comes within 0.25 of a polygon's front, or 1
	// when it meets none.
	auto reference = [&](const kuVec3& s, const kuVec3& e) {
		float best = 1;
		for (cm_polygon_s* p : polys) {
			const float d1 = p->plane.Distance(s), d2 = p->plane.Distance(e);
			// Starts on or behind the plane are passed over, as are moves that end with the
			// clearance intact.
			if (d1 <= 0 || d2 >= 0.25f) {
				continue;
			}
			// With d1 10 and d2 -10 this is 9.75 / 20 = 0.4875. A start inside the clearance can
			// give a negative value, which is raised to 0 below.
			const float f = (d1 - 0.25f) / (d1 - d2);
			// where the line meets the plane, inside every edge
			const kuVec3 hit = s + (d1 / (d1 - d2)) * (e - s);
			// The edge test uses the line's crossing of the plane itself, not the stopping place.
			// For d1 10 and d2 0.1 that lies at 10 / 9.9 = 1.01, a little beyond the move's end.
			const std::vector<kuVec3> pts = Points(treeModel, p);
			bool inside = true;
			for (size_t k = 0; k < pts.size(); k++) {
				const kuVec3 edge = pts[(k + 1) % pts.size()] - pts[k];
				// With the points counter-clockwise seen from the front, an inside hit is on the
				// positive side of every edge; the small negative limit admits hits on an edge.
				inside &= edge.Cross(hit - pts[k]) * p->plane.Normal() >= -1e-3f;
			}
			if (inside && std::max(f, 0.0f) < best) {
				best = std::max(f, 0.0f);
			}
		}
		return best;
	};
	const kuTraceModel cube = Box(6);
	int hits = 0;
	for (int i = 0; i < 400; i++) {
		const kuVec3 s(u(rng), u(rng), u(rng));
		const kuVec3 e(u(rng), u(rng), u(rng));
		const trace_s pt = Trace(tree, s, e, nullptr);
		const float ref = reference(s, e);
		// grazing hits on an edge may go either way; the fraction of a clear hit is exact
		if (std::fabs(pt.fraction - ref) > 1e-3f) {
			// The flat model's fraction helps to place a failure: if it agrees with the reference,
			// the difference comes from the tree.
			ADD_FAILURE() << "point trace " << i << ": " << pt.fraction << " against " << ref << " flat "
			              << Trace(flat, s, e, nullptr).fraction;
		}
		hits += pt.fraction < 1;
		const kuMat3 turn = RotationZ(u(rng));
		const trace_s bt = Trace(tree, s, e, &cube, turn);
		const trace_s bf = Trace(flat, s, e, &cube, turn);
		EXPECT_NEAR(bt.fraction, bf.fraction, 1e-4f) << "box trace " << i;
		EXPECT_EQ(bt.contact.type, bf.contact.type) << "box trace " << i;
	}
	EXPECT_GT(hits, 100) << tris.size();
}

TEST_F(CollisionQueryTest, QueriesAllocateNothing) {
	LoadEmptyMap();
	const int floor = Floor();
	const kuTraceModel cube = Box(8);
	contactInfo_t list[8];
	trace_s tr;
	// Whatever may allocate is set up above this line. The result is read before the setting is
	// cleared and checked after, so the test framework's own allocations do not run under it.
	Mem_TestFailAllocation(1);
	cm.Translation(&tr, kuVec3(0, 0, 20), kuVec3(0, 0, 0), &cube, RotationZ(10), -1, floor, kuVec3(1, 2, 3),
	               RotationZ(5));
	cm.Translation(&tr, kuVec3(0, 0, 20), kuVec3(0, 0, -5), nullptr, mat3_identity, -1, floor, vec3_origin,
	               mat3_identity);
	cm.Contents(kuVec3(0, 0, 4), &cube, mat3_identity, -1, floor, vec3_origin, mat3_identity);
	cm.Contacts(list, 8, kuVec3(0, 0, 8.25f), kuVec6(0, 0, -1, 0, 0, 0), 1, &cube, mat3_identity, -1, floor,
	            vec3_origin, mat3_identity);
	const bool allocated = Mem_TestAllocationFailed();
	Mem_TestFailAllocation(0);
	EXPECT_FALSE(allocated);
}

// Random points against every brush of a tree whose brushes sit at every depth.
TEST_F(CollisionQueryTest, RandomPointContentsAgreeWithTestingEveryBrush) {
	LoadEmptyMap();
	std::mt19937 rng(99);
	std::uniform_real_distribution<float> u(-200, 200), size(4, 150);
	cm_model_s* m = Begin("brushes", kuBounds(kuVec3(-512, -512, -512), kuVec3(512, 512, 512)));
	const int flags[3] = {CONTENTS_SOLID, CONTENTS_WATER, CONTENTS_PLAYERCLIP};
	for (int i = 0; i < 120; i++) {
		const kuVec3 lo(u(rng), u(rng), u(rng));
		Brush(m, kuBounds(lo, lo + kuVec3(size(rng), size(rng), size(rng))), flags[i % 3]);
	}
	const int h = Done(m);
	const std::vector<cm_brush_s*> brushes = Brushes(m);
	ASSERT_EQ(brushes.size(), 120u);
	int inside = 0;
	for (int i = 0; i < 2000; i++) {
		const kuVec3 p(u(rng), u(rng), u(rng));
		// any brush holding the point; the query answers with the first it meets
		int any = 0;
		for (const cm_brush_s* b : brushes) {
			// The brushes are boxes, so their bounds are their exact shape. Strict comparisons
			// leave a point on a face outside, as the query does.
			if (p.x > b->bounds[0].x && p.x < b->bounds[1].x && p.y > b->bounds[0].y && p.y < b->bounds[1].y &&
			    p.z > b->bounds[0].z && p.z < b->bounds[1].z) {
				any |= b->contents;
			}
		}
		const int got = cm.Contents(p, nullptr, mat3_identity, -1, h, vec3_origin, mat3_identity);
		EXPECT_EQ(got != 0, any != 0) << "point " << i;
		// With solid and water brushes both holding the point, either flag or both may come back,
		// but a playerclip bit would fail.
		EXPECT_EQ(got & ~any, 0) << "point " << i;
		inside += got != 0;
	}
	EXPECT_GT(inside, 200);
}
