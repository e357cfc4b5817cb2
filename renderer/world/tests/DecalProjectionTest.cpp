// Decals projected onto static models built in code: the clipped polygons with their texture coordinates,
// the depth fade at both ends of the volume, the rings of decals and of deferred projections, and fading by
// age through the material's decal info.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "kulib/geometry/Winding.h"
#include "renderer/models/ModelDecal.h"
#include "renderer/world/tests/GeometryWorldFixture.h"

namespace {

class DecalProjectionTest : public GeometryWorldTest {
protected:
	void SetUp() override {
		GeometryWorldTest::SetUp();
		Put("materials/decals.mtr",
		    "textures/decal/hole { decalInfo 1 0.5 ( 1 1 1 1 ) ( 0 0 0 0 ) { map _white } }\n"
		    "textures/decal/nofade { decalInfo 2 0 ( 1 1 1 1 ) ( 0 0 0 0 ) { map _white } }\n");
		declManager->Shutdown();
		Start();
		hole = Material("textures/decal/hole");
	}
	// A square winding of half-size h in the plane x = x0 facing -x, s along +y and t along -z over 0..1.
	static kuFixedWinding Square(float x0, float h, float y = 0.0f, float z = 0.0f) {
		kuFixedWinding w;
		w.AddPoint(kuVec5(kuVec3(x0, y - h, z - h), kuVec2(0, 1)));
		w.AddPoint(kuVec5(kuVec3(x0, y + h, z - h), kuVec2(1, 1)));
		w.AddPoint(kuVec5(kuVec3(x0, y + h, z + h), kuVec2(1, 0)));
		w.AddPoint(kuVec5(kuVec3(x0, y - h, z + h), kuVec2(0, 0)));
		return w;
	}
	// A wall at x = 0 facing -x, y and z in -20..20, cut into 2 x 2 quads.
	kuRenderModel* Wall(const char* material = "textures/trace/solid") { return Model({{TestWall(2), material}}); }
	decalProjectionParms_t Parms(const kuFixedWinding& w, const kuVec3& origin, bool parallel, float fadeDepth,
	                             int time) {
		decalProjectionParms_t parms;
		EXPECT_TRUE(kuRenderModelDecal::CreateProjectionParms(parms, w, origin, parallel, fadeDepth, hole, time));
		return parms;
	}
	const kuMaterial* hole = nullptr;
	kuRenderModelDecal decals;
};

TEST_F(DecalProjectionTest, AProjectionClipsTheWallToTheWindingWithItsTextureCoordinates) {
	kuRenderModel* wall = Wall();
	// the winding 2 behind the wall, the origin 30 in front of it
	for (bool parallel : {true, false}) {
		// perspective: the volume narrows towards the origin, texture coordinates are taken at the winding
		const float scale = parallel ? 1.0f : 32.0f / 30.0f;
		decals.ReUse();
		decals.CreateDecal(wall, Parms(Square(2, 5), kuVec3(-30, 0, 0), parallel, 0.0f, 10));
		ASSERT_GE(decals.NumDecals(), 1) << parallel;
		float area = 0;
		for (int d = 0; d < decals.NumDecals(); d++) {
			const decal_t& decal = decals.Decal(d);
			EXPECT_EQ(decal.numIndexes % 8, 0);
			EXPECT_LE(decal.numIndexes, MAX_DECAL_INDEXES);
			EXPECT_EQ(decal.material, hole);
			EXPECT_EQ(decal.startTime, 10);
			for (int i = 0; i < decal.numVerts; i++) {
				const kuDrawVert& v = decal.verts[i];
				EXPECT_NEAR(v.xyz.x, 0.0f, 1e-4f);
				EXPECT_LE(std::fabs(v.xyz.y) * scale, 5.0f + 1e-3f) << "clipped to the winding";
				EXPECT_LE(std::fabs(v.xyz.z) * scale, 5.0f + 1e-3f);
				// s runs 0..1 over y -5..5 at the winding, t over z 5..-5
				EXPECT_NEAR(v.GetTexCoordS(), (v.xyz.y * scale + 5.0f) / 10.0f, 2e-3f) << parallel;
				EXPECT_NEAR(v.GetTexCoordT(), (5.0f - v.xyz.z * scale) / 10.0f, 2e-3f) << parallel;
				EXPECT_EQ(decal.vertDepthFade[i], 1.0f) << "no fade depth";
			}
			for (int k = 0; k + 2 < decal.numIndexes; k += 3) {
				const kuVec3& a = decal.verts[decal.indexes[k]].xyz;
				const kuVec3& b = decal.verts[decal.indexes[k + 1]].xyz;
				const kuVec3& c = decal.verts[decal.indexes[k + 2]].xyz;
				area += 0.5f * (b - a).Cross(c - a).Length();
			}
		}
		EXPECT_NEAR(area, 100.0f / (scale * scale), 0.05f) << "the 10 x 10 square, from four wall triangles";
	}
}

TEST_F(DecalProjectionTest, WallsFacingAwayAndMaterialsWithoutOverlaysTakeNothing) {
	struct Case {
		const char* what;
		kuRenderModel* model;
		kuVec3 origin;
		bool force;
		bool takes;
	} cases[] = {
	    {"in front", Wall(), {-30, 0, 0}, false, true},
	    {"from behind", Wall(), {30, 0, 0}, false, false},
	    {"no overlays", Wall("textures/trace/nooverlays"), {-30, 0, 0}, false, false},
	    {"no overlays, forced", Wall("textures/trace/nooverlays"), {-30, 0, 0}, true, true},
	    {"out of reach", Wall(), {-300, 0, 0}, false, true},
	};
	for (const Case& c : cases) {
		decals.ReUse();
		// a winding 2 beyond the wall, seen from the origin's side
		const float x = c.origin.x < 0 ? 2.0f : -2.0f;
		kuFixedWinding w = Square(x, 5);
		if (c.origin.x > 0) {
			w.ReverseSelf();
		}
		decalProjectionParms_t parms = Parms(w, c.origin, false, 0.0f, 0);
		parms.force = c.force;
		decals.CreateDecal(c.model, parms);
		EXPECT_EQ(decals.NumDecals() > 0, c.takes) << c.what;
	}
}

TEST_F(DecalProjectionTest, DepthFadesToNothingAtBothEndsOfTheVolume) {
	// a slanted strip through the whole volume: from the winding's plane to the origin's
	std::vector<kuVec3> p = {{-40, -3, 3}, {0, 3, 3}, {0, 3, -3}, {-40, -3, -3}};
	kuRenderModel* strip = Model({{TestMesh(p, {0, 2, 1, 0, 3, 2}), "textures/trace/solid"}});
	decals.CreateDecal(strip, Parms(Square(0, 10), kuVec3(-40, 0, 0), true, 10.0f, 0));
	ASSERT_GE(decals.NumDecals(), 1);
	int verts = 0;
	for (int n = 0; n < decals.NumDecals(); n++) {
		const decal_t& d = decals.Decal(n);
		verts += d.numVerts;
		for (int i = 0; i < d.numVerts; i++) {
			// distance from the winding's plane: 0 at the wall, 40 at the origin's plane
			const float depth = -d.verts[i].xyz.x;
			float want = 1.0f;
			if (depth < 10.0f) {
				want = depth / 10.0f;
			} else if (depth > 30.0f) {
				want = (40.0f - depth) / 10.0f;
			}
			want = want < 0.01f ? 0.0f : want;
			EXPECT_NEAR(d.vertDepthFade[i], want, 2e-3f) << "depth " << depth;
		}
	}
	EXPECT_GE(verts, 12) << "split at both fade planes";
}

TEST_F(DecalProjectionTest, TheRingsKeepTheNewestAndFadedDecalsAreDropped) {
	kuRenderModel* wall = Wall();
	// 33 decals: each projection at its own time, inside one wall triangle, makes a decal of its own
	for (int i = 0; i < 33; i++) {
		decals.CreateDecal(wall, Parms(Square(2, 1, -5, 15), kuVec3(-30, 0, 0), true, 0.0f, 1000 + i));
	}
	ASSERT_EQ(decals.NumDecals(), kuRenderModelDecal::MAX_DECALS);
	EXPECT_EQ(decals.Decal(0).startTime, 1001) << "the first one is gone";
	EXPECT_EQ(decals.Decal(31).startTime, 1032);
	EXPECT_EQ(decals.GetNumDecalDrawSurfs(), 1);
	EXPECT_EQ(decals.DecalMaterial(0), hole);

	// stay 1000 + fade 500: at 2500 the decal of 1000 is done, the rest live
	decals.RemoveFadedDecals(2501);
	EXPECT_EQ(decals.NumDecals(), 31);
	EXPECT_EQ(decals.Decal(0).startTime, 1002);
	decals.RemoveFadedDecals(1032 + 1500);
	EXPECT_EQ(decals.NumDecals(), 0);

	// deferred: only the last four, and only those younger than 200 ms
	decals.ReUse();
	for (int t : {100, 800, 801, 802, 803}) {
		decals.AddDeferredDecal(Parms(Square(2, 1, -5, 15), kuVec3(-30, 0, 0), true, 0.0f, t));
	}
	EXPECT_EQ(decals.NumDeferredDecals(), 4);
	decals.CreateDeferredDecals(wall, 1001);  // 800 is 201 ms old, 801 exactly 200, 802 is 199
	EXPECT_EQ(decals.NumDeferredDecals(), 0);
	ASSERT_EQ(decals.NumDecals(), 2);
	EXPECT_EQ(decals.Decal(0).startTime, 802);
	EXPECT_EQ(decals.Decal(1).startTime, 803);
}

TEST_F(DecalProjectionTest, PolygonsShareADecalWhileItsIndexesStayWithinFortyEight) {
	kuPlane fade[2] = {kuPlane(1, 0, 0, 0), kuPlane(-1, 0, 0, 0)};
	kuFixedWinding hexagon;
	for (int i = 0; i < 6; i++) {
		const float a = kuMath::TWO_PI * i / 6.0f;
		hexagon.AddPoint(kuVec5(kuVec3(0, cosf(a), sinf(a)), kuVec2(0, 0)));
	}
	// 4 triangles padded with whole degenerate ones to 24 indexes: two hexagons fill a decal's 48
	for (int i = 0; i < 7; i++) {
		decals.CreateDecalFromWinding(hexagon, hole, fade, 0.0f, 5);
	}
	ASSERT_EQ(decals.NumDecals(), 4);
	EXPECT_EQ(decals.Decal(0).numVerts, 12);
	EXPECT_EQ(decals.Decal(0).numIndexes, 48);
	EXPECT_EQ(decals.Decal(3).numVerts, 6);
	EXPECT_EQ(decals.Decal(3).numIndexes, 24);
	for (int k = 12; k < 24; k++) {
		EXPECT_EQ(decals.Decal(0).indexes[k], 0) << "padding triangles are (0, 0, 0)";
	}
	EXPECT_EQ(decals.Decal(0).indexes[24], 6) << "the second polygon's fan starts after the padding";
	// a triangle pads to 24: a third whose padding would pass 48 starts a decal of its own
	decals.ReUse();
	kuFixedWinding tri;
	for (int i = 0; i < 3; i++) {
		tri.AddPoint(hexagon[i * 2]);
	}
	for (int i = 0; i < 7; i++) {
		decals.CreateDecalFromWinding(tri, hole, fade, 0.0f, 5);
	}
	for (int d = 0; d < decals.NumDecals(); d++) {
		EXPECT_LE(decals.Decal(d).numIndexes, MAX_DECAL_INDEXES);
		EXPECT_EQ(decals.Decal(d).numIndexes % 8, 0);
	}
	EXPECT_EQ(decals.Decal(0).numIndexes, 48) << "two padded triangles";
	EXPECT_EQ(decals.NumDecals(), 4);
}

TEST_F(DecalProjectionTest, DegenerateProjectionsGiveFiniteValues) {
	// the origin on the line of an edge: that edge's plane has no normal
	kuFixedWinding w = Square(0, 5);
	decalProjectionParms_t parms;
	ASSERT_TRUE(kuRenderModelDecal::CreateProjectionParms(parms, w, kuVec3(-10, -5, 5), false, 2.0f, hole, 0));
	for (const kuPlane& p : parms.boundingPlanes) {
		for (int k = 0; k < 4; k++) {
			EXPECT_TRUE(std::isfinite(p[k]));
		}
	}
	kuRenderModel* wall = Wall();
	decals.CreateDecal(wall, parms);
	// a vertex whose direction from the origin lies along the winding's plane
	kuRenderModel* edgeOn =
	    Model({{TestMesh({{0, -5, 0}, {-10, 5, 0}, {0, 5, 5}}, {0, 1, 2}), "textures/trace/solid"}});
	decals.CreateDecal(edgeOn, Parms(Square(0, 5), kuVec3(-10, -5, 0), false, 2.0f, 0));
	for (int d = 0; d < decals.NumDecals(); d++) {
		const decal_t& decal = decals.Decal(d);
		for (int i = 0; i < decal.numVerts; i++) {
			EXPECT_TRUE(std::isfinite(decal.verts[i].GetTexCoordS()));
			EXPECT_TRUE(std::isfinite(decal.verts[i].GetTexCoordT()));
			EXPECT_TRUE(std::isfinite(decal.vertDepthFade[i]));
		}
	}
	// a winding of three or five points makes no parameters and leaves them alone
	decalProjectionParms_t untouched;
	memset(&untouched, 0x5a, sizeof(untouched));
	kuFixedWinding three;
	three.AddPoint(w[0]);
	three.AddPoint(w[1]);
	three.AddPoint(w[2]);
	EXPECT_FALSE(kuRenderModelDecal::CreateProjectionParms(untouched, three, kuVec3(-10, 0, 0), false, 2, hole, 0));
	EXPECT_EQ(untouched.startTime, 0x5a5a5a5a);
}

}  // namespace
