// Building collision models from map entities: generated maps (rooms, stairs,
// overlapping brushes, patches) with a world tree from a generated ".proc",
// the side plane fix, the chopping of faces against brushes and the world,
// naming, materials that do not collide, the world file's rules, statistics,
// the trace-model conversion, and failing allocations.

#include <cmath>
#include <functional>

#include "cm/tests/CollisionModelFixture.h"
#include "kulib/Lexer.h"

namespace {

// Builds collision models from generated maps and hand-made entities, then checks their counts,
// planes, names, printed lines and the traces run against them. MakeMap and MakeProc run the
// Python generators and leave files under the test's game directory, while Build turns a single
// entity into a model that the test must free itself. Tests that build entities directly first
// load an empty map, and many set cm.numModels to 1 so the model does not count as the world; they
// set it back to 0 because such models never enter the table. Whole-map tests go through LoadMap
// and FreeMap instead.
class CollisionBuildTest : public CollisionModelTest {
protected:
	// A map written by the generator and read back; the map file keeps the name without extension.
	void MakeMap(const std::string& name, const std::string& scene, int grid = 4) {
		const std::string path = root + "/B/base/maps/" + name + ".map";
		// The quotes keep a path with blanks in one piece for the shell, and a generator that
		// fails shows as a result other than 0.
		ASSERT_EQ(system(("/usr/bin/python3 tools/make_cm_map.py '" + path + "' --scene " + scene + " --grid " +
		                  std::to_string(grid))
		                     .c_str()),
		          0);
		ASSERT_TRUE(mapFile.Parse(("maps/" + name).c_str()));
	}
	// A world of one room from x = 0 to width: solid for x < 0 and x > width.
	void MakeProc(const std::string& name, int width = 256) {
		const std::string path = root + "/B/base/maps/" + name + ".proc";
		ASSERT_EQ(
		    system(("/usr/bin/python3 tools/make_world.py '" + path + "' --rooms 1 --width " + std::to_string(width))
		               .c_str()),
		    0);
	}
	cm_model_s* Build(kuMapEntity* ent) {
		cm_model_s* m = cm.CollisionModelForMapEntity(ent);
		// The entity is used up here even when no model comes back, so callers can pass a freshly
		// made one straight in.
		Mem_Delete(ent);
		return m;
	}
	// Polygons whose plane has this normal.
	int Facing(cm_model_s* m, const kuVec3& n) {
		int count = 0;
		for (cm_polygon_s* p : Polygons(m)) {
			count += p->plane.Normal().Compare(n, 1e-4f);
		}
		return count;
	}
	std::string StatisticsOf(const cm_model_s* m) {
		// This wipes whatever was captured before, so a test has to take its statistics first and
		// run the call it wants to compare afterwards.
		testCommon.Clear();
		cm.PrintModelInfo(m);
		return testCommon.prints;
	}
};

TEST_F(CollisionBuildTest, SidePlanesAreSnappedAndTheirDistanceRoundedOnlyThen) {
	// The distance is rounded only when the normal had to be snapped: -63.99995 becomes -64 next
	// to a normal of 0.5, but stays as it is next to an exact one. It is not rescaled with the
	// normal, and one far from a whole number, such as -10.3, is kept even then. A zero normal
	// turns into -z.
	struct case_t {
		kuPlane in;
		kuPlane out;
		bool changed;
	} cases[] = {
	    {kuPlane(0.6f, 0.8f, 0, -10.00001f), kuPlane(0.6f, 0.8f, 0, -10.00001f), false},
	    {kuPlane(0, 0, 0.5f, -63.99995f), kuPlane(0, 0, 1, -64), true},
	    {kuPlane(1, 0.001f, 0, -7.99996f), kuPlane(1, 0, 0, -8), true},
	    {kuPlane(0, 0, 0.99999f, -10.3f), kuPlane(0, 0, 1, -10.3f), true},
	    {kuPlane(0, -0.5f, 0, 5), kuPlane(0, -1, 0, 5), true},
	    {kuPlane(0, 0, 0, 3), kuPlane(0, 0, -1, 3), true},
	    {kuPlane(0, 0, 1, -63.99995f), kuPlane(0, 0, 1, -63.99995f), false},
	    {kuPlane(0.3f, -1, 0.2f, 2.00002f), kuPlane(0, -1, 0, 2), true},
	};
	for (const case_t& c : cases) {
		// FixSidePlane works in place, so the table's input is copied first.
		kuPlane p = c.in;
		EXPECT_EQ(kuCollisionModelManagerLocal::FixSidePlane(p), c.changed) << c.in.a << " " << c.in.b << " " << c.in.c;
		EXPECT_TRUE(p.Compare(c.out)) << p.a << " " << p.b << " " << p.c << " " << p.d;
	}
}

TEST_F(CollisionBuildTest, EntitiesAreNamedByModelNameOrOrder) {
	LoadEmptyMap();
	// A filled model key wins over the name, and an empty string counts as no value. Only while
	// the table is empty does a nameless entity become the world.
	struct case_t {
		const char* name;
		const char* model;
		bool first;
		const char* expected;
	} cases[] = {
	    {nullptr, nullptr, true, "worldMap"},          {nullptr, "", true, "worldMap"},
	    {nullptr, "", false, "unnamed inline model"},  {"door", "", false, "door"},
	    {"door", "models/door", false, "models/door"}, {"", "", false, "unnamed inline model"},
	};
	for (const case_t& c : cases) {
		SCOPED_TRACE(c.expected);
		cm.numModels = c.first ? 0 : 1;
		cm_model_s* m = Build(Entity({BoxBrush(kuVec3(0, 0, 0), kuVec3(8, 8, 8))}, c.name, c.model));
		ASSERT_NE(m, nullptr);
		EXPECT_STREQ(m->name.c_str(), c.expected);
		cm.FreeModel(m);
	}
	cm.numModels = 0;
	EXPECT_EQ(Build(Entity({})), nullptr) << "no primitives, no model";
}

TEST_F(CollisionBuildTest, OneBoxIsSixFacesAndOneBrushInCompactArrays) {
	LoadEmptyMap();
	cm_model_s* m = Build(Entity({BoxBrush(kuVec3(0, 0, 0), kuVec3(32, 16, 8))}));
	ASSERT_NE(m, nullptr);
	EXPECT_EQ(m->numPolygons, 6);
	EXPECT_EQ(m->numBrushes, 1);
	EXPECT_EQ(m->numVertices, 8);
	EXPECT_EQ(m->numEdges, 13) << "twelve edges and the unused edge 0";
	// The building arrays grow with room to spare, so equal counts show that they were cut to size
	// at the end.
	EXPECT_EQ(m->maxVertices, m->numVertices);
	EXPECT_EQ(m->maxEdges, m->numEdges);
	EXPECT_EQ(m->numRemovedPolygons, 0);
	EXPECT_EQ(m->numMergedPolygons, 0);
	EXPECT_TRUE(m->bounds.Compare(kuBounds(kuVec3(0, 0, 0), kuVec3(32, 16, 8)), 1e-4f));
	EXPECT_EQ(m->contents, CONTENTS_SOLID);
	for (int e = 1; e < m->numEdges; e++) {
		// In a closed box each edge belongs to two faces that run along it in opposite directions,
		// the one case in which GetEdge shares an edge.
		EXPECT_EQ(m->edges[e].numUsers, 2) << e;
	}
	const cm_brush_s* b = Brushes(m)[0];
	EXPECT_EQ(b->numPlanes, 6);
	EXPECT_EQ(b->primitiveNum, 0);
	EXPECT_EQ(b->material, Mat("textures/a"));
	// every face's normal points out of the box
	for (const cm_polygon_s* p : Polygons(m)) {
		const kuVec3 centre = (p->bounds[0] + p->bounds[1]) * 0.5f;
		// The vector from the box's centre to the face's centre has to agree with the normal. For
		// the top it is (16, 8, 8) - (16, 8, 4) = (0, 0, 4).
		EXPECT_GT(p->plane.Normal() * (centre - kuVec3(16, 8, 4)), 0.0f);
	}
	// The sizes are literal bytes, so this holds for one layout of the structures only. For this
	// box the vertices take 24 * 8 = 192 and the edges 36 * 13 = 468.
	EXPECT_EQ(m->memoryUsed, 24 * m->numVertices + 36 * m->numEdges + m->polygonMemory + m->brushMemory +
	                             48 * m->numNodes + 16 * (m->numPolygonRefs + m->numBrushRefs));
	cm.FreeModel(m);
}

TEST_F(CollisionBuildTest, MaterialsDecideWhatCollides) {
	LoadEmptyMap();
	cm.numModels = 1;  // no world tree in any case; this is not the world model
	const kuVec3 lo(0, 0, 0), hi(16, 16, 16);
	// The second and third case differ just in which side collides. One face comes out of both,
	// but the brush itself is kept only when its first side is the colliding one.
	struct case_t {
		const char* what;
		std::vector<std::string> materials;
		int polygons;
		int brushes;
	} cases[] = {
	    {"area portal and no-carve only", {"textures/portal", "textures/nocarve"}, 0, 0},
	    {"only the last side collides",
	     {"textures/portal", "textures/portal", "textures/portal", "textures/portal", "textures/portal", "textures/a"},
	     1,
	     0},
	    {"only the first side collides",
	     {"textures/a", "textures/portal", "textures/portal", "textures/portal", "textures/portal", "textures/portal"},
	     1,
	     1},
	    {"two-sided faces twice", {"textures/glass"}, 12, 1},
	    {"unknown material gets the default", {"textures/not_declared"}, 6, 1},
	};
	for (const case_t& c : cases) {
		SCOPED_TRACE(c.what);
		cm_model_s* m = Build(Entity({{kuBounds(lo, hi), c.materials}}));
		// Even with no faces and no brushes a model comes back; null is for an entity without
		// primitives.
		ASSERT_NE(m, nullptr);
		EXPECT_EQ(m->numPolygons, c.polygons);
		EXPECT_EQ(m->numBrushes, c.brushes);
		cm.FreeModel(m);
	}
	// a two-sided face and its twin have opposite planes
	cm_model_s* m = Build(Entity({{kuBounds(lo, hi), {"textures/glass"}}}));
	// One is the top face, the other the twin of the bottom face.
	EXPECT_EQ(Facing(m, kuVec3(0, 0, 1)), 2);
	EXPECT_EQ(Facing(m, kuVec3(0, 0, -1)), 2);
	cm.FreeModel(m);
	cm.numModels = 0;
}

TEST_F(CollisionBuildTest, FacesInsideOtherBrushesOfTheSameContentsGo) {
	LoadEmptyMap();
	cm.numModels = 1;
	// Faces that end up in one plane are merged after the removal. Two boxes side by side lose 2
	// of 12 faces, then top, bottom, front and back each join into one, which leaves 6. The wall
	// loses its underside, and its x = 0 face joins the floor's, so 12 - 1 - 1 = 10.
	struct case_t {
		const char* what;
		std::vector<std::pair<kuBounds, std::vector<std::string>>> brushes;
		int polygons;
		int removed;
	} cases[] = {
	    {"a brush inside another",
	     {BoxBrush(kuVec3(0, 0, 0), kuVec3(128, 128, 128)), BoxBrush(kuVec3(32, 32, 32), kuVec3(64, 64, 64))},
	     6,
	     6},
	    {"water inside solid is kept",
	     {BoxBrush(kuVec3(0, 0, 0), kuVec3(128, 128, 128)),
	      BoxBrush(kuVec3(32, 32, 32), kuVec3(64, 64, 64), "textures/water")},
	     12,
	     0},
	    // the shared faces of two brushes touching face to face face opposite ways: both go
	    {"two boxes side by side",
	     {BoxBrush(kuVec3(0, 0, 0), kuVec3(32, 32, 32)), BoxBrush(kuVec3(32, 0, 0), kuVec3(64, 32, 32))},
	     6,
	     2},
	    // a strip along one side is cut off: the floor's top comes out as one piece
	    {"a wall standing on a floor's edge",
	     {BoxBrush(kuVec3(0, 0, -16), kuVec3(128, 128, 0)), BoxBrush(kuVec3(0, 0, 0), kuVec3(16, 128, 64))},
	     10,
	     1},
	};
	for (const case_t& c : cases) {
		SCOPED_TRACE(c.what);
		cm_model_s* m = Build(Entity(c.brushes));
		ASSERT_NE(m, nullptr);
		EXPECT_EQ(m->numPolygons, c.polygons);
		EXPECT_EQ(m->numRemovedPolygons, c.removed);
		// Removing faces never removes the brushes they came from.
		EXPECT_EQ(m->numBrushes, (int)c.brushes.size());
		cm.FreeModel(m);
	}
	cm.numModels = 0;
}

TEST_F(CollisionBuildTest, ChoppingKeepsOnePieceOrTheWholeFace) {
	LoadEmptyMap();
	cm.numModels = 1;
	// a floor face lying on the top of a brush below it, both facing up: that brush leaves it alone
	cm_model_s* m = cm.AllocModel();
	m->node = cm.AllocNode(m, 8);
	m->node->axis = -1;
	cm.ClearHash(kuBounds(kuVec3(-256, -256, -256), kuVec3(256, 256, 256)));
	Brush(m, kuBounds(kuVec3(0, 0, -16), kuVec3(64, 64, 0)), CONTENTS_SOLID, false);
	// The face is passed as primitive 2 below, so this brush counts as a different one.
	Brushes(m)[0]->primitiveNum = 1;
	kuFixedWinding face;
	for (const kuVec3& p : {kuVec3(0, 0, 0), kuVec3(0, 64, 0), kuVec3(64, 64, 0), kuVec3(64, 0, 0)}) {
		face.AddPoint(p);
	}
	const kuPlane up(kuVec3(0, 0, 1), 0);
	EXPECT_EQ(cm.WindingOutsideBrushes(&face, up, CONTENTS_SOLID, 2, m->node)->GetNumPoints(), 4);

	// a pillar in the middle of a face: several pieces, so the face comes back as given
	Brush(m, kuBounds(kuVec3(24, 24, -32), kuVec3(40, 40, 32)), CONTENTS_SOLID, false);
	// The brush added last is expected at the front of the list, so index 0 now means the pillar.
	Brushes(m)[0]->primitiveNum = 3;
	kuFixedWinding high;
	for (const kuVec3& p : {kuVec3(0, 0, 8), kuVec3(0, 64, 8), kuVec3(64, 64, 8), kuVec3(64, 0, 8)}) {
		high.AddPoint(p);
	}
	const kuPlane at8(kuVec3(0, 0, 1), 8);
	// The pointer itself is compared: the caller gets back its own winding, not a copy and not one
	// of the pieces.
	EXPECT_EQ(cm.WindingOutsideBrushes(&high, at8, CONTENTS_SOLID, 2, m->node), &high);
	// The pieces of the last call are still in the shared list, which shows that the face really
	// was cut before it was given back whole.
	EXPECT_GT(cm_windingList->numWindings, 1);
	// another contents: not chopped at all
	EXPECT_EQ(cm.WindingOutsideBrushes(&high, at8, CONTENTS_WATER, 2, m->node)->GetNumPoints(), 4);
	EXPECT_EQ(cm_windingList->numWindings, 1);
	// the face's own brush never chops it
	kuFixedWinding inside;
	for (const kuVec3& p : {kuVec3(30, 30, 0), kuVec3(30, 34, 0), kuVec3(34, 34, 0), kuVec3(34, 30, 0)}) {
		inside.AddPoint(p);
	}
	// The small square covers 30 to 34 and lies wholly inside the pillar's 24 to 40, so nothing is
	// left and the result is null. As primitive 3 it belongs to the pillar and survives.
	EXPECT_EQ(cm.WindingOutsideBrushes(&inside, up, CONTENTS_SOLID, 2, m->node), nullptr);
	EXPECT_NE(cm.WindingOutsideBrushes(&inside, up, CONTENTS_SOLID, 3, m->node), nullptr);
	cm.FreeModel(m);
	cm.numModels = 0;
}

TEST_F(CollisionBuildTest, FlatPatchQuadsAreOnePolygonAndBentOnesTwoTriangles) {
	LoadEmptyMap();
	cm.numModels = 1;
	// The lift decides how far the fourth corner leaves the plane of the other three: 0.05 still
	// passes as flat, 8 does not.
	struct case_t {
		float lift;
		int polygons;
		int edges;
	} cases[] = {{0.05f, 1, 4}, {8.0f, 2, 3}};
	for (const case_t& c : cases) {
		SCOPED_TRACE(c.lift);
		cm_model_s* m = Begin("patch");
		kuSurface_Patch mesh(2, 2);
		mesh.SetSize(2, 2);
		mesh.verts[0].xyz = kuVec3(0, 0, 0);        // A (0, 0)
		mesh.verts[1].xyz = kuVec3(32, 0, 0);       // B (1, 0)
		mesh.verts[3].xyz = kuVec3(32, 32, 0);      // C (1, 1)
		mesh.verts[2].xyz = kuVec3(0, 32, c.lift);  // D (0, 1)
		cm.CreatePatchPolygons(m, mesh, Mat("textures/a"), 3);
		const std::vector<cm_polygon_s*> polys = Polygons(m);
		ASSERT_EQ((int)polys.size(), c.polygons);
		for (const cm_polygon_s* p : polys) {
			EXPECT_EQ(p->numEdges, c.edges);
			// Lifting D by 8 tilts the triangle A, C, D to a normal along (256, -256, 1024), whose
			// z is about 0.94 at unit length, so the bound of 0.9 covers the bent patch too.
			EXPECT_GT(p->plane.Normal().z, 0.9f) << "(B - A) x (C - A) faces up";
		}
		cm.FreeModel(m);
	}
	cm.numModels = 0;
}

TEST_F(CollisionBuildTest, AManyBrushFloorMergesAndABoxSlidesOverItWithoutCatching) {
	MakeMap("floor", "floor", 4);
	cm.LoadMap(&mapFile);
	ASSERT_EQ(cm.numModels, 1);
	cm_model_s* m = cm.models[0];
	EXPECT_EQ(m->numBrushes, 16);
	EXPECT_GT(m->numNodes, 0) << "more than four brushes: a tree before the faces";
	EXPECT_GT(m->numMergedPolygons, 0);
	// every inner contact face between two floor brushes is removed: 2 * 4 * 3 pairs, two faces each
	EXPECT_EQ(m->numRemovedPolygons, 48);
	// what is left of the top is flat, and its inner edges never collide
	int topEdges = 0, internal = 0;
	for (const cm_polygon_s* p : Polygons(m)) {
		if (p->plane.Normal().z > 0.99f) {
			for (int i = 0; i < p->numEdges; i++) {
				// Edge numbers in a polygon are negative when the edge is used in reverse, so the
				// sign has to go before indexing.
				const cm_edge_s& e = m->edges[std::abs(p->edges[i])];
				topEdges++;
				internal += e.internal;
			}
		}
	}
	EXPECT_GT(topEdges, 0);

	kuTraceModel box;
	box.SetupBox(kuBounds(kuVec3(-8, -8, 0), kuVec3(8, 8, 16)));
	// The box starts with its underside at z = 0, in the plane of the floor's top, so an inner
	// edge that still collided would cut a move short. The diagonal moves cross seams in both
	// directions.
	struct slide_t {
		kuVec3 start, end;
	} slides[] = {
	    {kuVec3(10, 10, 0), kuVec3(118, 10, 0)},
	    {kuVec3(10, 10, 0), kuVec3(10, 118, 0)},
	    {kuVec3(10, 118, 0), kuVec3(118, 10, 0)},
	    {kuVec3(31, 31, 0), kuVec3(97, 97, 0)},
	};
	for (const slide_t& s : slides) {
		trace_s tr;
		cm.Translation(&tr, s.start, s.end, &box, mat3_identity, CONTENTS_SOLID, 0, vec3_origin, mat3_identity);
		EXPECT_EQ(tr.fraction, 1.0f) << s.start.ToString() << " -> " << s.end.ToString() << " internal " << internal;
	}
	// and it does land on it
	trace_s down;
	cm.Translation(&down, kuVec3(50, 50, 40), kuVec3(50, 50, -40), &box, mat3_identity, CONTENTS_SOLID, 0, vec3_origin,
	               mat3_identity);
	// Without this the slides above would prove nothing, since a box over no floor at all would
	// also move freely.
	EXPECT_LT(down.fraction, 1.0f);
	EXPECT_NEAR(down.endPos.z, 0.0f, 0.3f);
}

TEST_F(CollisionBuildTest, TheWorldTreeRemovesFacesInItsSolid) {
	// a slab from x = -64 to 64: the world ends at x = 0, so its -x face is in the solid
	auto slab = [&]() {
		// Both loads need the same two brushes, so the entities are made anew each time instead of
		// being kept from the load before.
		mapFile.RemoveAllEntities();
		mapFile.AddEntity(Entity({BoxBrush(kuVec3(-64, 0, 0), kuVec3(64, 32, 32)),
		                          BoxBrush(kuVec3(-64, 64, 0), kuVec3(-32, 96, 32), "textures/water")}));
	};
	mapFile.name = "maps/slab";
	slab();
	testCommon.Clear();
	cm.LoadMap(&mapFile);
	EXPECT_TRUE(Warned("kuCollisionModelManagerLocal::LoadProcBSP: couldn't load maps/slab.proc"));
	ASSERT_EQ(cm.numModels, 1);
	EXPECT_EQ(cm.models[0]->numRemovedPolygons, 0) << "no world file: nothing is outside";
	EXPECT_EQ(cm.numProcNodes, 0);

	MakeProc("slab2");
	mapFile.name = "maps/slab2";
	slab();
	testCommon.Clear();
	cm.LoadMap(&mapFile);
	ASSERT_EQ(cm.numModels, 1);
	const cm_model_s* m = cm.models[0];
	// the slab's -x face alone lies wholly in the solid; water is never tested against the world
	EXPECT_EQ(m->numRemovedPolygons, 1);
	EXPECT_EQ(m->numPolygons, 11);
	EXPECT_EQ(cm.procNodes, nullptr) << "the world tree goes when the models are built";
	EXPECT_TRUE(testCommon.warnings.empty());
}

TEST_F(CollisionBuildTest, AGeneratedRoomBuildsPrintsAndWritesItsModels) {
	MakeMap("room", "room");
	MakeProc("room");
	testCommon.Clear();
	cm.LoadMap(&mapFile);
	ASSERT_EQ(cm.numModels, 2);
	EXPECT_STREQ(cm.GetModelName(0), "worldMap");
	EXPECT_STREQ(cm.GetModelName(1), "door1");
	const cm_model_s* world = cm.models[0];
	EXPECT_EQ(world->numBrushes, 14) << "the six sides, four steps, two crates, the pool and the clip";
	EXPECT_GT(world->numRemovedPolygons, 0);
	EXPECT_GT(world->numInternalEdges, 0);
	EXPECT_EQ(world->contents, CONTENTS_SOLID | CONTENTS_WATER | CONTENTS_PLAYERCLIP);
	EXPECT_EQ(cm.models[1]->numPolygons, 6);

	// statistics: the sums of both models, in the order and form of the lines
	cm_model_s sum;
	cm.AccumulateModelInfo(&sum);
	EXPECT_EQ(sum.numPolygons, world->numPolygons + cm.models[1]->numPolygons);
	EXPECT_EQ(sum.memoryUsed, world->memoryUsed + cm.models[1]->memoryUsed);
	const std::string& out = testCommon.prints;
	const size_t at = out.find("collision data:\n     2 models\n");
	ASSERT_NE(at, std::string::npos) << out;
	char expected[1024];
	snprintf(expected, sizeof(expected),
	         "%6i vertices (%i KB)\n%6i edges (%i KB)\n%6i polygons (%i KB)\n%6i brushes (%i KB)\n%6i nodes (%i KB)\n"
	         "%6i polygon refs (%i KB)\n%6i brush refs (%i KB)\n%6i internal edges\n%6i sharp edges\n"
	         "%6i contained polygons removed\n%6i polygons merged\n%6i KB total memory used\n",
	         sum.numVertices, sum.numVertices * 24 / 1024, sum.numEdges, sum.numEdges * 36 / 1024, sum.numPolygons,
	         sum.polygonMemory / 1024, sum.numBrushes, sum.brushMemory / 1024, sum.numNodes, sum.numNodes * 48 / 1024,
	         sum.numPolygonRefs, sum.numPolygonRefs * 16 / 1024, sum.numBrushRefs, sum.numBrushRefs * 16 / 1024,
	         sum.numInternalEdges, sum.numSharpEdges, sum.numRemovedPolygons, sum.numMergedPolygons,
	         sum.memoryUsed / 1024);
	// The two lines searched for are 16 and 14 characters long, so the statistics start 30
	// characters in.
	EXPECT_EQ(out.compare(at + 30, strlen(expected), expected), 0) << out.substr(at);
	EXPECT_NE(out.find(" msec to load collision data.\n"), std::string::npos);
	EXPECT_NE(out.find("writing maps/room.cm\n"), std::string::npos);

	// the text file written holds both models: the next load reads it instead of building
	const std::string text = Contents("maps/room.cm");
	// The number after the version is the checksum of the map's geometry, which ties the file to
	// the map it was built from.
	ASSERT_EQ(text.rfind("CM \"1.00\"\n\n" + std::to_string(mapFile.geometryCRC) + "\n\n", 0), 0u);
	// Taken now because FreeMap is about to end the model that world points to.
	const int polygons = world->numPolygons;
	cm.FreeMap();
	// Building again would have to read this file and would warn about it, so a load without
	// warnings shows that the models came from the .cm file.
	Put("maps/room.proc", "broken");
	testCommon.Clear();
	cm.LoadMap(&mapFile);
	ASSERT_EQ(cm.numModels, 2);
	EXPECT_EQ(cm.models[0]->numPolygons, polygons);
	EXPECT_TRUE(testCommon.warnings.empty()) << "the world file is not read again";

	// a box in the room stands on the floor, is stopped by the crates and the clip, not by water
	kuTraceModel box;
	box.SetupBox(kuBounds(kuVec3(-8, -8, 0), kuVec3(8, 8, 16)));
	trace_s tr;
	cm.Translation(&tr, kuVec3(20, 64, 0.5f), kuVec3(200, 64, 0.5f), &box, mat3_identity, CONTENTS_SOLID, 0,
	               vec3_origin, mat3_identity);
	EXPECT_LT(tr.fraction, 1.0f);
	// The box reaches 8 units ahead of its origin, so it stops at 32 - 8 = 24.
	EXPECT_NEAR(tr.endPos.x, 24.0f, 0.5f) << "the first crate starts at x = 32";
	cm.Translation(&tr, kuVec3(40, -88, 30), kuVec3(40, -88, 0.5f), &box, mat3_identity, CONTENTS_SOLID, 0, vec3_origin,
	               mat3_identity);
	// The trace asks for solid contents only, so water on its way does not count.
	EXPECT_EQ(tr.fraction, 1.0f) << "the pool's water";
	// This move and the next follow the same line and differ only in height, which puts the clip
	// brush's top between the two.
	cm.Translation(&tr, kuVec3(216, 20, 100), kuVec3(216, 90, 100), &box, mat3_identity, CONTENTS_PLAYERCLIP, 0,
	               vec3_origin, mat3_identity);
	EXPECT_EQ(tr.fraction, 1.0f) << "above the clip brush";
	cm.Translation(&tr, kuVec3(216, 20, 40), kuVec3(216, 90, 40), &box, mat3_identity, CONTENTS_PLAYERCLIP, 0,
	               vec3_origin, mat3_identity);
	EXPECT_LT(tr.fraction, 1.0f) << "into the clip brush";
}

TEST_F(CollisionBuildTest, AMapWithoutEntitiesBuildsAndPrintsNothing) {
	mapFile.name = "maps/nothing";
	testCommon.Clear();
	cm.LoadMap(&mapFile);
	EXPECT_EQ(cm.numModels, 0);
	EXPECT_EQ(testCommon.prints.find("collision data"), std::string::npos);
	// Not even an empty file is written when there was no entity to build.
	EXPECT_EQ(Contents("maps/nothing.cm"), "<missing>");
}

// A world entity without brushes still holds slot 0, built or read back from its file: a door or a model loaded
// later must not become the world, and moves against the world are refused where they start.
TEST_F(CollisionBuildTest, AWorldWithoutBrushesKeepsSlotZeroFromDoorsAndLoadedModels) {
	auto map = [&]() {
		mapFile.RemoveAllEntities();
		mapFile.AddEntity(Entity({}));
		mapFile.AddEntity(Entity({BoxBrush(kuVec3(-64, -64, -8), kuVec3(64, 64, 0))}, "door"));
	};
	const kuTraceModel box(kuBounds(kuVec3(-8, -8, 0), kuVec3(8, 8, 16)));
	mapFile.name = "maps/bare";
	map();
	// The first pass builds the models and writes the file, the second gets them from that file;
	// the empty slot has to survive both ways.
	for (int load = 0; load < 2; load++) {
		SCOPED_TRACE(load == 0 ? "built" : "read back");
		mapFile.fileTime = load + 1;
		cm.LoadMap(&mapFile);
		ASSERT_EQ(cm.numModels, 2);
		EXPECT_EQ(cm.models[0], nullptr);
		EXPECT_STREQ(cm.GetModelName(1), "door");
		trace_s tr;
		cm.Translation(&tr, kuVec3(0, 0, 64), kuVec3(0, 0, -64), &box, mat3_identity, CONTENTS_SOLID, 0, vec3_origin,
		               mat3_identity);
		// The door's top lies at z = 0 in the middle of this path. Had the door slipped into slot
		// 0, the move would have stopped there, at a fraction near 0.5, instead of being refused
		// at its start.
		EXPECT_EQ(tr.fraction, 0.0f);
		EXPECT_EQ(tr.endPos, kuVec3(0, 0, 64));
	}
	// with nothing built at all the world's slot stays too
	mapFile.name = "maps/bare2";
	mapFile.RemoveAllEntities();
	mapFile.AddEntity(Entity({}));
	cm.LoadMap(&mapFile);
	// The world still counts as a model although its slot is null, so numModels above 0 does not
	// mean that models[0] can be used.
	EXPECT_EQ(cm.numModels, 1);
	EXPECT_EQ(cm.models[0], nullptr);
}

TEST_F(CollisionBuildTest, WorldFilesFromAnyoneAreCheckedOrIgnored) {
	LoadEmptyMap();
	const std::string head = "mapProcFile003\nmodel { \"_area0\" 0 }\n";
	// A node is a plane and two children. 0 stands for solid and never for node 0, negative
	// numbers are open areas, and a positive child must be larger than its own node's number and
	// below the count. That order rules out loops, so walking the tree always ends.
	struct case_t {
		const char* what;
		std::string text;
		int nodes;
		const char* warning;
	} cases[] = {
	    {"good", head + "nodes {\n2\n( 1 0 0 0 ) 1 0\n( -1 0 0 64 ) -1 0\n}\n", 2, nullptr},
	    {"id in capitals", "MAPPROCFILE003\nnodes { 1 ( 1 0 0 0 ) -1 0 }\n", 1, nullptr},
	    {"bad id", "mapProcFile002\nnodes { 1 ( 1 0 0 0 ) -1 0 }\n", 0,
	     "LoadProcBSP: bad id 'mapProcFile002' instead of 'mapProcFile003'"},
	    {"bad token", head + "bogus { }\n", 0, "LoadProcBSP: bad token \"bogus\""},
	    {"negative count", head + "nodes { -1 }\n", 0, "ParseProcNodes: bad numProcNodes"},
	    {"count beyond the text", head + "nodes { 100000000 ( 1 0 0 0 ) -1 0 }\n", 0, "do not fit the text"},
	    {"child past the count", head + "nodes {\n2\n( 1 0 0 0 ) 1 0\n( 1 0 0 0 ) 2 0\n}\n", 0, "bad child 2"},
	    {"child pointing back", head + "nodes {\n2\n( 1 0 0 0 ) 1 0\n( 1 0 0 0 ) 0 1\n}\n", 0, "bad child 1"},
	    {"self loop", head + "nodes {\n2\n( 1 0 0 0 ) 1 0\n( 1 0 0 0 ) 1 0\n}\n", 0, "bad child 1"},
	    {"cut short", head + "nodes {\n2\n( 1 0 0 0 ) 1 0\n", 0, "ignored"},
	};
	for (const case_t& c : cases) {
		SCOPED_TRACE(c.what);
		Put("maps/w.proc", c.text);
		testCommon.Clear();
		cm.LoadProcBSP("maps/w");
		EXPECT_EQ(cm.numProcNodes, c.nodes);
		// A file that is turned down leaves no tree at all, not a part of one, so the count and
		// the pointer must agree.
		EXPECT_EQ(cm.procNodes != nullptr, c.nodes > 0);
		if (c.warning != nullptr) {
			EXPECT_TRUE(Warned(c.warning)) << (testCommon.warnings.empty() ? "" : testCommon.warnings[0]);
		} else {
			EXPECT_TRUE(testCommon.warnings.empty()) << testCommon.warnings[0];
		}
		// A damaged world file may only cause warnings; the load has to go on without the tree.
		EXPECT_TRUE(testCommon.errors.empty());
		cm.FreeProcNodes();
	}
}

TEST_F(CollisionBuildTest, TheWorldTestFollowsTheTreeToSolidOrOpenLeaves) {
	LoadEmptyMap();
	// solid below z = 0; above it an open area split at x = 0 into two areas
	Put("maps/t.proc", "mapProcFile003\nnodes {\n2\n( 0 0 1 0 ) 1 0\n( 1 0 0 0 ) -1 -2\n}\n");
	cm.LoadProcBSP("maps/t");
	ASSERT_EQ(cm.numProcNodes, 2);
	// A square 16 deep in y at height z. Its winding order carries no meaning here, since the
	// plane is passed separately.
	auto square = [](float z, float x0, float x1) {
		kuFixedWinding w;
		for (const kuVec3& p : {kuVec3(x0, 0, z), kuVec3(x1, 0, z), kuVec3(x1, 16, z), kuVec3(x0, 16, z)}) {
			w.AddPoint(p);
		}
		return w;
	};
	const kuPlane up(kuVec3(0, 0, 1), 0);
	const kuPlane down(kuVec3(0, 0, -1), 0);
	// A face lying in a split has no side of its own, so its normal decides: facing up it goes to
	// the open side, facing down to the solid one. The last case lies in the solid as well but is
	// kept, because only solid contents are tested against the world.
	struct case_t {
		const char* what;
		kuFixedWinding w;
		kuPlane plane;
		int contents;
		bool chopped;
	} cases[] = {
	    {"below", square(-8, 0, 16), up, CONTENTS_SOLID, true},
	    {"above", square(8, 0, 16), up, CONTENTS_SOLID, false},
	    {"on the plane facing up: the open side", square(0, 0, 16), up, CONTENTS_SOLID, false},
	    {"on the plane facing down: the solid side", square(0, 0, 16), down, CONTENTS_SOLID, true},
	    {"below but not solid", square(-8, 0, 16), up, CONTENTS_WATER, false},
	};
	for (const case_t& c : cases) {
		SCOPED_TRACE(c.what);
		EXPECT_EQ(cm.ChoppedAwayByProcBSP(c.w, c.plane, c.contents), c.chopped);
	}
	// a wall crossing the floor plane reaches an open leaf
	kuFixedWinding wall;
	for (const kuVec3& p : {kuVec3(4, 0, -8), kuVec3(4, 16, -8), kuVec3(4, 16, 8), kuVec3(4, 0, 8)}) {
		wall.AddPoint(p);
	}
	// Half of the wall is below the floor plane and half above. One part in an open leaf is enough
	// to keep the whole face.
	EXPECT_FALSE(cm.ChoppedAwayByProcBSP(wall, kuPlane(kuVec3(1, 0, 0), 4), CONTENTS_SOLID));
	cm.FreeProcNodes();
}

TEST_F(CollisionBuildTest, ClosedModelsBecomeTraceModels) {
	LoadEmptyMap();
	cm.numModels = 1;
	// two prisms side by side whose tops slope down to a trough along x = 8: closed, not convex
	auto trough = [&]() {
		cm_model_s* m = Begin("shape");
		// The tops are 16 high at x = 0 and x = 16 and fall to 8 between them, which is what makes
		// the shape not convex.
		auto h = [](float x) { return x == 8 ? 8.0f : 16.0f; };
		for (float x0 : {0.0f, 8.0f}) {
			const float x1 = x0 + 8;
			// Each round adds a bottom, two sides and a top but no wall at x = 8, where the prisms
			// meet. With the two end walls that makes 10 polygons, 12 vertices and 20 edges, each
			// edge used twice.
			Poly(m, {kuVec3(x0, 0, 0), kuVec3(x0, 16, 0), kuVec3(x1, 16, 0), kuVec3(x1, 0, 0)});
			Poly(m, {kuVec3(x0, 0, 0), kuVec3(x1, 0, 0), kuVec3(x1, 0, h(x1)), kuVec3(x0, 0, h(x0))});
			Poly(m, {kuVec3(x0, 16, 0), kuVec3(x0, 16, h(x0)), kuVec3(x1, 16, h(x1)), kuVec3(x1, 16, 0)});
			Poly(m, {kuVec3(x0, 0, h(x0)), kuVec3(x1, 0, h(x1)), kuVec3(x1, 16, h(x1)), kuVec3(x0, 16, h(x0))});
		}
		Poly(m, {kuVec3(0, 0, 0), kuVec3(0, 0, 16), kuVec3(0, 16, 16), kuVec3(0, 16, 0)});
		Poly(m, {kuVec3(16, 0, 0), kuVec3(16, 16, 0), kuVec3(16, 16, 16), kuVec3(16, 0, 16)});
		return m;
	};
	// a flat disc of 17 edges seen from both sides: closed, but its polygons hold more than 16 edges
	auto disc = [&]() {
		cm_model_s* m = Begin("shape");
		std::vector<kuVec3> ring;
		for (int i = 0; i < 17; i++) {
			const float a = 2.0f * kuMath::PI * i / 17;
			ring.push_back(kuVec3(64 * cosf(a), 64 * sinf(a), 0));
		}
		Poly(m, ring);
		// The reversed order makes every edge of the underside the reverse of one on top, so
		// GetEdge shares all 17 and no edge is left dangling.
		Poly(m, std::vector<kuVec3>(ring.rbegin(), ring.rend()));
		return m;
	};
	auto built = [&](std::vector<std::pair<kuBounds, std::vector<std::string>>> brushes) {
		// The brushes are captured by value because the maker runs later, when the parameter they
		// came in is gone.
		return [this, brushes]() { return Build(Entity(brushes, "shape")); };
	};
	// Cases hold makers instead of models, so each model is built, converted and freed before the
	// next one touches the shared hashes. In the open box the last side does not collide, which
	// leaves its four edges with one user each. The five separate boxes come to 5 * 8 = 40
	// vertices.
	struct case_t {
		const char* what;
		std::function<cm_model_s*()> make;
		bool accepted;
		bool convex;
		const char* message;
	} cases[] = {
	    {"box", built({BoxBrush(kuVec3(0, 0, 0), kuVec3(16, 8, 4))}), true, true, nullptr},
	    {"trough", trough, true, false, nullptr},
	    {"open box",
	     built({{kuBounds(kuVec3(0, 0, 0), kuVec3(16, 16, 16)),
	             {"textures/a", "textures/a", "textures/a", "textures/a", "textures/a", "textures/portal"}}}),
	     false, false, "has dangling edges, the model has to be an enclosed hull.\n"},
	    {"too many vertices",
	     built({BoxBrush(kuVec3(0, 0, 0), kuVec3(8, 8, 8)), BoxBrush(kuVec3(16, 0, 0), kuVec3(24, 8, 8)),
	            BoxBrush(kuVec3(32, 0, 0), kuVec3(40, 8, 8)), BoxBrush(kuVec3(48, 0, 0), kuVec3(56, 8, 8)),
	            BoxBrush(kuVec3(64, 0, 0), kuVec3(72, 8, 8))}),
	     false, false, "has too many vertices.\n"},
	    {"polygon of 17 edges", disc, false, false, "has a polygon with too many edges.\n"},
	};
	for (const case_t& c : cases) {
		SCOPED_TRACE(c.what);
		cm_model_s* m = c.make();
		ASSERT_NE(m, nullptr);
		kuTraceModel trm;
		testCommon.Clear();
		EXPECT_EQ(cm.TrmFromModel(m, trm), c.accepted);
		if (c.accepted) {
			EXPECT_EQ(trm.type, TRMSHAPE_CUSTOM);
			EXPECT_EQ(trm.numVerts, m->numVertices);
			// Edge 0 is unused in the model and is not counted in the trace model, so a box goes
			// from 13 to 12.
			EXPECT_EQ(trm.numEdges, m->numEdges - 1);
			EXPECT_EQ(trm.numPolys, m->numPolygons);
			EXPECT_EQ(trm.isConvex, c.convex);
			EXPECT_TRUE(trm.offset.Compare(trm.bounds.GetCenter()));
		} else {
			EXPECT_NE(testCommon.prints.find(std::string("kuCollisionModelManagerLocal::TrmFromModel: model shape ") +
			                                 c.message),
			          std::string::npos)
			    << testCommon.prints;
			EXPECT_NE(testCommon.prints.find(" KB total memory used\n"), std::string::npos) << "statistics printed";
		}
		cm.FreeModel(m);
	}
	kuTraceModel trm;
	cm_model_s* box = Build(Entity({BoxBrush(kuVec3(0, 0, 0), kuVec3(16, 8, 4))}, "box"));
	ASSERT_TRUE(cm.TrmFromModel(box, trm));
	EXPECT_EQ(trm.numVerts, 8);
	EXPECT_EQ(trm.numEdges, 12);
	EXPECT_EQ(trm.numPolys, 6);
	cm.FreeModel(box);
	cm.numModels = 0;

	// by name: a handle of 0 is not found
	testCommon.Clear();
	EXPECT_FALSE(cm.TrmFromModel("models/nowhere", trm));
	EXPECT_EQ(testCommon.prints, "kuCollisionModelManagerLocal::TrmFromModel: model models/nowhere not found.\n");
}

TEST_F(CollisionBuildTest, ModelInfoAndTheModelList) {
	LoadEmptyMap();
	cm_model_s* a = Build(Entity({BoxBrush(kuVec3(0, 0, 0), kuVec3(16, 16, 16))}, "a"));
	Register(a);
	cm_model_s* b = Build(
	    Entity({BoxBrush(kuVec3(0, 0, 0), kuVec3(16, 16, 16)), BoxBrush(kuVec3(32, 0, 0), kuVec3(48, 16, 16))}, "b"));
	Register(b);
	// The statistics are collected while the table is filled, before each case clears the captured
	// prints. Handles -2 and 2049 are refused as numbers, while 7 is in range but names an empty
	// slot, which gives a different message.
	struct case_t {
		int handle;
		std::string expected;
	} cases[] = {
	    {0, StatisticsOf(a)},
	    {1, StatisticsOf(b)},
	    {-2, "kuCollisionModelManagerLocal::ModelInfo: invalid model handle\n"},
	    {2049, "kuCollisionModelManagerLocal::ModelInfo: invalid model handle\n"},
	    {7, "kuCollisionModelManagerLocal::ModelInfo: invalid model\n"},
	    {CM_TRACE_MODEL_HANDLE, StatisticsOf(cm.models[CM_TRACE_MODEL_HANDLE])},
	};
	for (const case_t& c : cases) {
		SCOPED_TRACE(c.handle);
		testCommon.Clear();
		cm.ModelInfo(c.handle);
		EXPECT_EQ(testCommon.prints, c.expected);
	}
	testCommon.Clear();
	// Handle -1 stands for all models together: 6 polygons of the first and 12 of the second.
	cm.ModelInfo(-1);
	EXPECT_NE(testCommon.prints.find(std::to_string(a->numPolygons + b->numPolygons) + " polygons ("),
	          std::string::npos);

	testCommon.Clear();
	cm.ListModels();
	char expected[256];
	// The total divides the summed bytes once, so it can be larger than the two rounded sizes
	// listed above it.
	snprintf(expected, sizeof(expected), "   0: %5d KB   a\n   1: %5d KB   b\n%4d KB in 2 models\n",
	         a->memoryUsed / 1024, b->memoryUsed / 1024, (a->memoryUsed + b->memoryUsed) / 1024);
	EXPECT_EQ(testCommon.prints, expected);
	cm.FreeMap();
	testCommon.Clear();
	cm.ListModels();
	EXPECT_EQ(testCommon.prints, "   0 KB in 0 models\n");
	cm.ModelInfo(0);
	EXPECT_NE(testCommon.prints.find("ModelInfo: invalid model\n"), std::string::npos);
}

TEST_F(CollisionBuildTest, WritingOneEntitysModel) {
	kuMapEntity* ent = Entity({BoxBrush(kuVec3(0, 0, 0), kuVec3(16, 16, 16))});
	testCommon.Clear();
	// No map is loaded at this point, so the call has to set up the hashes it needs and take them
	// down itself.
	ASSERT_TRUE(cm.WriteCollisionModelForMapEntity(ent, "models/one"));
	// The writer leaves the entity with its caller, unlike the Build helper, so it is deleted
	// here.
	Mem_Delete(ent);
	EXPECT_NE(testCommon.prints.find("writing models/one.cm\n"), std::string::npos);
	EXPECT_EQ(cm_vertexHash, nullptr) << "the hashes go again without a map";
	const std::string text = Contents("models/one.cm");
	// With no map behind it the geometry checksum is written as 0.
	EXPECT_EQ(text.rfind("CM \"1.00\"\n\n0\n\ncollisionModel \"models/one\" {\n", 0), 0u);
	LoadEmptyMap();
	EXPECT_EQ(cm.LoadModel("models/one"), 0) << "the first slot of an empty map";
	EXPECT_EQ(cm.models[0]->numPolygons, 6);
}

TEST_F(CollisionBuildTest, BuildingAMapLeaksNothingWhenAllocationsFail) {
	MakeMap("sweep", "room");
	MakeProc("sweep");
	const int runs = kuTestSweepAllocationFailures([&]() {
		// A run that failed midway may have left models behind, so each run starts by freeing
		// them.
		cm.FreeMap();
		// With the file in place a later run would read the models back and skip the building that
		// is being tested.
		fileSystem->RemoveFile("maps/sweep.cm");
		cm.LoadMap(&mapFile);
		// Tells a complete build from one that gave up on the way. It is read before FreeMap,
		// which takes the models away.
		const bool whole = cm.numModels == 2 && cm.models[0]->numPolygons > 0;
		cm.FreeMap();
		return whole;
	});
	// A low number of runs would mean that the failures never got far into the build.
	EXPECT_GT(runs, 50);
}

}  // namespace
