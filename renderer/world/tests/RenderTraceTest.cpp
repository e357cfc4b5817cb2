// Segments traced through what is drawn: one triangle surface, one entity, the entities along the way, the area
// tree alone and GUI surfaces, on surfaces and worlds built in code.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "renderer/materials/Material.h"
#include "renderer/world/FrontEnd.h"
#include "renderer/world/tests/GeometryWorldFixture.h"

namespace {

// The square x, y in -10..10 at z = 0 facing +z: triangle 0 (0 2 1) below the diagonal y = x, 1 (0 3 2) above it.
srfTriangles_t* Square() {
	// Seen from +z each index triple runs clockwise, and that is the side that counts as the
	// front: the traces going down hit, the ones coming up from behind do not. The caller owns the
	// surface and frees it with R_FreeStaticTriSurf.
	return TestMesh({{-10, -10, 0}, {10, -10, 0}, {10, 10, 0}, {-10, 10, 0}}, {0, 2, 1, 0, 3, 2});
}

TEST(LocalTraceTable, HitsMissesBackFacesRadiusAndSharedEdges) {
	srfTriangles_t* tri = Square();
	struct Case {
		const char* what;
		kuVec3 start, end;
		float radius;
		// The share of the way from start to end at which the plane is met, 1 for a miss. From z =
		// 50 to z = -150 the plane z = 0 comes after 50 of 200 units, so 0.25.
		float fraction;
		int tri;  // 0 or 1, the first index of the hit triangle's three being 0 either way
	} cases[] = {
	    {"down below the diagonal", {5, -5, 100}, {5, -5, -100}, 0, 0.5f, 0},
	    {"down above the diagonal", {-5, 5, 100}, {-5, 5, -100}, 0, 0.5f, 1},
	    {"up from behind", {5, -5, -100}, {5, -5, 100}, 0, 1, -1},
	    {"up from behind, any radius", {5, -5, -100}, {5, -5, 100}, 50, 1, -1},
	    {"through the shared edge: the first in index order", {0, 0, 100}, {0, 0, -100}, 0, 0.5f, 0},
	    {"0.5 past an edge's middle, radius 1", {10.5f, 0, 100}, {10.5f, 0, -100}, 1, 0.5f, 0},
	    {"0.5 past an edge's middle, radius 0.4", {10.5f, 0, 100}, {10.5f, 0, -100}, 0.4f, 1, -1},
	    {"0.5 past an edge's middle, radius 0", {10.5f, 0, 100}, {10.5f, 0, -100}, 0, 1, -1},
	    {"corner region 0.85 from a vertex, radius 0.9", {10.6f, 10.6f, 100}, {10.6f, 10.6f, -100}, 0.9f, 0.5f, 0},
	    {"corner region 0.85 from a vertex, radius 0.8", {10.6f, 10.6f, 100}, {10.6f, 10.6f, -100}, 0.8f, 1, -1},
	    {"slanting, a quarter of the way", {-5, -5, 50}, {5, 5, -150}, 0, 0.25f, 0},
	    {"ends above the surface", {0, 0, 100}, {0, 0, 50}, 0, 1, -1},
	    {"starts below the surface", {0, 0, -50}, {0, 0, -100}, 0, 1, -1},
	    {"zero length on the surface", {1, -1, 0}, {1, -1, 0}, 0, 1, -1},
	    {"zero length above it", {1, -1, 5}, {1, -1, 5}, 10, 1, -1},
	    {"along the plane", {-20, 0, 0}, {20, 0, 0}, 0, 1, -1},
	};
	// The same triples as in Square, in the same order, because the hit is compared slot by slot
	// and not as a set.
	const int triVerts[2][3] = {{0, 2, 1}, {0, 3, 2}};
	for (const Case& c : cases) {
		const localTraceHit_t hit = R_LocalTrace(c.start, c.end, c.radius, tri);
		EXPECT_NEAR(hit.fraction, c.fraction, 1e-5f) << c.what;
		// A miss has no triangle, so normal, point and indices are compared for hits alone.
		if (c.tri < 0 || hit.fraction >= 1.0f) {
			continue;
		}
		EXPECT_EQ(hit.normal, kuVec3(0, 0, 1)) << c.what;
		// Built from the expected fraction and not from the returned one, so a wrong point cannot
		// agree with an equally wrong fraction.
		const kuVec3 want = c.start + (c.end - c.start) * c.fraction;
		EXPECT_NEAR((hit.point - want).Length(), 0.0f, 1e-3f) << c.what;
		for (int k = 0; k < 3; k++) {
			EXPECT_EQ(hit.triangleVerts[k], triVerts[c.tri][k]) << c.what;
		}
	}
	R_FreeStaticTriSurf(tri);
}

// The box reaches 10 to each side of the origin. From x = -30 its near face at -10 is 20 of 60
// units away; from z = 50 its top is 40 of 100 units away.
TEST(LocalTraceTable, TheNearestOfStackedSurfacesAndNoneOfAFarSurface) {
	// a closed box: from outside, the near face; from inside, every face is a back face
	srfTriangles_t* box = TestBox(10);
	struct Case {
		kuVec3 start, end;
		float fraction;
		kuVec3 normal;
	} cases[] = {
	    {{-30, 1, 2}, {30, 1, 2}, 20.0f / 60.0f, {-1, 0, 0}},
	    {{1, 2, 50}, {1, 2, -50}, 40.0f / 100.0f, {0, 0, 1}},
	    {{0, 0, 0}, {50, 0, 0}, 1, {0, 0, 0}},
	    {{100, 100, 0}, {100, 100, 50}, 1, {0, 0, 0}},
	};
	for (const Case& c : cases) {
		const localTraceHit_t hit = R_LocalTrace(c.start, c.end, 0, box);
		EXPECT_NEAR(hit.fraction, c.fraction, 1e-5f) << c.start.x << " " << c.start.z;
		// The zero normals in the table only fill the rows that miss and are not compared.
		if (c.fraction < 1) {
			EXPECT_EQ(hit.normal, c.normal);
		}
	}
	R_FreeStaticTriSurf(box);
}

// ==================== against entities and worlds

// A quad facing -x at x = 0, y and z in -10..10, s along +y and t along -z over 0..1.
srfTriangles_t* GuiQuad(float x = 0.0f) {
	srfTriangles_t* tri = TestMesh({{x, -10, 10}, {x, 10, 10}, {x, 10, -10}, {x, -10, -10}}, {0, 2, 1, 0, 3, 2});
	// With these corners s = (y + 10) / 20 and t = (10 - z) / 20, so the point y = 5, z = 0 has s
	// = 0.75 and t = 0.5. The expected values of the GUI traces follow from this.
	const float st[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
	for (int i = 0; i < 4; i++) {
		tri->verts[i].SetTexCoord(st[i][0], st[i][1]);
	}
	return tri;
}

// The entity stands at x = 50 and the segment runs 200 units from x = -50. The box's near face at
// 40 is 90 units along, 0.45; the collision quad at 50 + 10 = 60 is 110 units along, 0.55.
// Although the box is met first in the last case, the collision quad decides.
TEST_F(GeometryWorldTest, ModelTraceTakesVisibleSurfacesOrOnlyItsCollisionSurfaces) {
	BuildRoomRow(world, 1);
	kuRenderModel* solid = Model({{TestBox(10), "textures/trace/solid"}});
	kuRenderModel* glass = Model({{TestBox(10), "textures/trace/glass"}});
	// the collision quad stands 20 behind the box's near face, facing the trace
	kuRenderModel* clipped = Model({{TestBox(10), "textures/trace/solid"}, {GuiQuad(10), "textures/trace/clip"}});
	const kuMat3 turned(0, 1, 0, -1, 0, 0, 0, 0, 1);  // a quarter turn about z
	struct Case {
		const char* what;
		kuRenderModel* model;
		kuMat3 axis;
		float fraction;
		const char* material;
	} cases[] = {
	    {"the box's near face", solid, mat3_identity, 0.45f, "textures/trace/solid"},
	    {"turned, its normal turned back into the world", solid, turned, 0.45f, "textures/trace/solid"},
	    {"a translucent box is not hit", glass, mat3_identity, 1.0f, nullptr},
	    {"only the collision surface counts", clipped, mat3_identity, 0.55f, "textures/trace/clip"},
	};
	for (const Case& c : cases) {
		const int handle = AddEntity(c.model, kuVec3(50, 0, 0), c.axis);
		// Nothing is set before the call, so the miss case also relies on ModelTrace itself
		// writing the fraction, the end point and the null entity.
		modelTrace_s trace;
		const bool hit = world.ModelTrace(trace, handle, kuVec3(-50, 0, 0), kuVec3(150, 0, 0), 0.0f);
		EXPECT_EQ(hit, c.fraction < 1.0f) << c.what;
		EXPECT_NEAR(trace.fraction, c.fraction, 1e-5f) << c.what;
		if (hit) {
			EXPECT_NEAR((trace.point - kuVec3(-50 + 200 * c.fraction, 0, 0)).Length(), 0.0f, 1e-3f) << c.what;
			// The expected normal is the same for the turned box: it is given in world space, and
			// a normal left in model space would point along y here.
			EXPECT_NEAR((trace.normal - kuVec3(-1, 0, 0)).Length(), 0.0f, 1e-5f) << c.what;
			EXPECT_STREQ(trace.material->GetName(), c.material) << c.what;
			EXPECT_EQ(trace.entity, world.GetRenderEntity(handle)) << c.what;
			EXPECT_EQ(trace.jointNumber, -1) << c.what;
		} else {
			EXPECT_EQ(trace.point, kuVec3(150, 0, 0)) << "the end when nothing was hit";
			EXPECT_EQ(trace.entity, nullptr);
		}
		// Freed within the pass, so one entity at a time exists and the entity list stays short
		// enough for handle 7 to lie past its end.
		world.FreeEntityDef(handle);
	}
	modelTrace_s trace;
	EXPECT_FALSE(world.ModelTrace(trace, 7, kuVec3(-50, 0, 0), kuVec3(150, 0, 0), 0.0f)) << "a handle past the list";
	EXPECT_FALSE(world.ModelTrace(trace, -1, kuVec3(-50, 0, 0), kuVec3(150, 0, 0), 0.0f));
}

// The segment runs along x from 10 to 290. The near faces in its way are at 90 (dynamic model),
// 140 (smoke) and 240 (far box), so each thing skipped moves the hit on to the next: (140 - 10) /
// 280, then (240 - 10) / 280.
TEST_F(GeometryWorldTest, TraceFindsTheNearestEntityAlongTheWayAndSkipsWhatItIsAskedTo) {
	BuildRoomRow(world, 3);  // x 0..300
	kuRenderModel* box = Model({{TestBox(10), "textures/trace/solid"}});
	kuRenderModel* smoke = Model({{TestBox(10), "muzzlesmokepuff"}});
	DynamicModel* animated = new DynamicModel;
	Model({{TestBox(10), "textures/trace/solid"}}, animated);
	// Added first and so given the lowest handle, though it is the farthest: a trace that took
	// entities in handle order without comparing distances would give the wrong one.
	const int far = AddEntity(box, kuVec3(250, 0, 0));
	AddEntity(box, kuVec3(150, 50, 0));  // beside the way
	const int puff = AddEntity(smoke, kuVec3(150, 0, 0));
	AddEntity(animated, kuVec3(100, 0, 0));

	struct Case {
		const char* what;
		bool skipDynamic, skipPlayer;
		float x;  // of the hit
		int handle;
	} cases[] = {
	    {"through the dynamic model to the smoke", true, false, 140, puff},
	    {"through the dynamic model and the smoke", true, true, 240, far},
	};
	for (const Case& c : cases) {
		modelTrace_s trace;
		memset(&trace, 0, sizeof(trace));
		ASSERT_TRUE(world.Trace(trace, kuVec3(10, 0, 0), kuVec3(290, 0, 0), 0.0f, c.skipDynamic, c.skipPlayer))
		    << c.what;
		EXPECT_NEAR(trace.point.x, c.x, 1e-3f) << c.what;
		EXPECT_NEAR(trace.fraction, (c.x - 10) / 280.0f, 1e-5f) << c.what;
		EXPECT_EQ(trace.entity, world.GetRenderEntity(c.handle)) << c.what;
		EXPECT_EQ(trace.normal, kuVec3(-1, 0, 0)) << c.what;
	}
	modelTrace_s trace;
	memset(&trace, 0, sizeof(trace));
	// At y = -50 the segment clears all the boxes, which span y -10..10 on the axis and 40..60
	// beside it. A miss gives fraction 1 and the segment's end as its point.
	EXPECT_FALSE(world.Trace(trace, kuVec3(10, -50, 0), kuVec3(290, -50, 0), 0.0f, true, false));
	EXPECT_EQ(trace.fraction, 1.0f);
	EXPECT_EQ(trace.point, kuVec3(290, -50, 0));
	kuRenderWorldLocal empty;
	EXPECT_FALSE(empty.Trace(trace, kuVec3(10, 0, 0), kuVec3(290, 0, 0), 0.0f)) << "no area tree";
}

TEST_F(GeometryWorldTest, FastWorldTraceMeetsSolidSpaceThroughTheAreaTree) {
	// The same table must hold for both values of linear; the world is built anew for each.
	for (bool linear : {false, true}) {
		BuildRoomRow(world, 3, 100.0f, 40.0f, linear);  // x 0..300 open, solid beyond
		struct Case {
			const char* what;
			kuVec3 start, end;
			float fraction;
			// When nothing is hit both are zero, unlike ModelTrace and Trace, which give the
			// segment's end as the point. On a hit the normal points into the open space: +x at x
			// = 0, -x at x = 300. A start in solid space is a hit at fraction 0, at the start
			// itself.
			kuVec3 point, normal;
		} cases[] = {
		    {"from one area to another", {50, 0, 0}, {250, 10, 5}, 1, {0, 0, 0}, {0, 0, 0}},
		    {"starting in solid space", {-10, 0, 0}, {50, 0, 0}, 0, {-10, 0, 0}, {1, 0, 0}},
		    {"out through the far end", {200, 0, 0}, {400, 0, 0}, 0.5f, {300, 0, 0}, {-1, 0, 0}},
		    {"out through the near end", {250, 0, 0}, {-50, 0, 0}, 250.0f / 300.0f, {0, 0, 0}, {1, 0, 0}},
		};
		for (const Case& c : cases) {
			modelTrace_s trace;
			const bool hit = world.FastWorldTrace(trace, c.start, c.end);
			EXPECT_EQ(hit, c.fraction < 1) << c.what;
			EXPECT_NEAR(trace.fraction, c.fraction, 1e-5f) << c.what;
			EXPECT_NEAR((trace.point - c.point).Length(), 0.0f, 1e-3f) << c.what;
			EXPECT_EQ(trace.normal, c.normal) << c.what;
		}
	}
	kuRenderWorldLocal empty;
	modelTrace_s trace;
	EXPECT_FALSE(empty.FastWorldTrace(trace, kuVec3(-10, 0, 0), kuVec3(10, 0, 0)));
}

TEST_F(GeometryWorldTest, GuiTraceGivesTheFirstGuiSurfaceHitInItsTextureSpace) {
	BuildRoomRow(world, 1);
	kuRenderModel* screen = Model({{GuiQuad(0), "textures/trace/screen1"}});
	// surface 0 is the farther one: the first surface hit wins, not the nearest
	kuRenderModel* twoScreens =
	    Model({{GuiQuad(20), "textures/trace/screen2"}, {GuiQuad(0), "textures/trace/screen1"}});
	kuRenderModel* plain = Model({{GuiQuad(0), "textures/trace/solid"}});
	// The entities one and none share a place, which does not matter: GuiTrace looks at the entity
	// of the handle it is given and at no other.
	const int one = AddEntity(screen, kuVec3(50, 0, 0));
	// Raised by 20, so the segment at z = 20 passes through local z = 0 and gives t = 0.5 again.
	const int two = AddEntity(twoScreens, kuVec3(50, 0, 20));
	const int none = AddEntity(plain, kuVec3(50, 0, 0));
	struct Case {
		int handle;
		kuVec3 start, end;
		float x, y;
		int gui;
	} cases[] = {
	    {one, {0, 5, 0}, {100, 5, 0}, 0.75f, 0.5f, 1},   {one, {0, -8, 8}, {100, -8, 8}, 0.1f, 0.1f, 1},
	    {one, {0, 2, -5}, {100, 2, -5}, 0.6f, 0.75f, 1}, {one, {100, 5, 0}, {0, 5, 0}, -1, -1, 0},  // from behind
	    {one, {0, 50, 0}, {100, 50, 0}, -1, -1, 0},      {two, {0, 5, 20}, {100, 5, 20}, 0.75f, 0.5f, 2},
	    {none, {0, 5, 0}, {100, 5, 0}, -1, -1, 0},
	};
	for (const Case& c : cases) {
		// A miss, a hit from behind and a surface without a GUI all give -1, -1 and GUI number 0.
		const guiHitPoint_t pt = world.GuiTrace(c.handle, c.start, c.end);
		EXPECT_NEAR(pt.x, c.x, 1e-4f) << c.handle << " " << c.start.y;
		EXPECT_NEAR(pt.y, c.y, 1e-4f) << c.handle << " " << c.start.y;
		EXPECT_EQ(pt.guiNumber, c.gui) << c.handle;
	}
	testCommon.prints.clear();
	// Three entities exist, so handle 9 is out of range. It prints a message and returns the same
	// values as a miss.
	const guiHitPoint_t past = world.GuiTrace(9, kuVec3(0, 0, 0), kuVec3(100, 0, 0));
	EXPECT_EQ(testCommon.prints, "kuRenderWorld::GuiTrace: invalid handle 9\n");
	EXPECT_EQ(past.x, -1.0f);
	EXPECT_EQ(past.y, -1.0f);
	EXPECT_EQ(past.guiNumber, 0);
	// Handle 2 stays within the list but its slot is now empty, which is reported with a message
	// of its own.
	world.FreeEntityDef(none);
	testCommon.prints.clear();
	world.GuiTrace(none, kuVec3(0, 0, 0), kuVec3(100, 0, 0));
	EXPECT_EQ(testCommon.prints, "kuRenderWorld::GuiTrace: handle 2 is NULL\n");
}

TEST(SurfaceTextureAxis, MapsTheTextureOriginAndOneUnitOfEachCoordinate) {
	srfTriangles_t* tri = GuiQuad(0);
	kuVec3 origin, axis[3];
	R_SurfaceToTextureAxis(tri, origin, axis);
	EXPECT_EQ(origin, kuVec3(0, -10, 10)) << "s and t 0..1 put the texture origin at 0, 0";
	// One whole unit of s covers the quad's width, 20 along +y; one unit of t covers its height,
	// 20 along -z. The third axis is the direction the quad faces.
	EXPECT_EQ(axis[0], kuVec3(0, 20, 0));
	EXPECT_EQ(axis[1], kuVec3(0, 0, -20));
	EXPECT_EQ(axis[2], kuVec3(-1, 0, 0));
	// all texture coordinates equal: no texture space
	for (int i = 0; i < 4; i++) {
		tri->verts[i].SetTexCoord(0.5f, 0.5f);
	}
	R_SurfaceToTextureAxis(tri, origin, axis);
	EXPECT_EQ(axis[0], kuVec3(0, 0, 0));
	EXPECT_EQ(axis[2], kuVec3(0, 0, 0));
	R_FreeStaticTriSurf(tri);
}

}  // namespace
