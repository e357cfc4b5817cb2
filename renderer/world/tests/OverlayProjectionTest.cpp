// Overlays projected onto models built in code: whole triangles chosen by the texture square with their
// fixed texture coordinates, the surfaces a projection reaches, the rings of overlays and of deferred
// projections, and surfaces too large for the 16-bit vertex remap.

#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "renderer/models/ModelOverlay.h"
#include "renderer/world/tests/GeometryWorldFixture.h"

namespace {

class OverlayProjectionTest : public GeometryWorldTest {
protected:
	void SetUp() override {
		GeometryWorldTest::SetUp();
		Put("materials/overlays.mtr", "textures/overlay/blood { { map _white } }\n");
		declManager->Shutdown();
		Start();
		blood = Material("textures/overlay/blood");
	}
	// A strip in the plane x = 0: y from y0 in 4 columns of 10, z from 0 to 10; two triangles a column.
	static srfTriangles_t* Strip(float y0 = 0.0f) {
		std::vector<kuVec3> p;
		for (int y = 0; y < 5; y++) {
			p.push_back(kuVec3(0, y0 + 10.0f * y, 0));
			p.push_back(kuVec3(0, y0 + 10.0f * y, 10));
		}
		std::vector<int> t;
		for (int y = 0; y < 4; y++) {
			const int a = 2 * y, b = a + 1, c = a + 3, d = a + 2;
			for (int k : {a, b, c, a, c, d}) {
				t.push_back(k);
			}
		}
		return TestMesh(p, t);
	}
	// s = (y - sy) / 10 and t = z / 10: the square covers y in sy..sy + 10, z in 0..10.
	void Planes(float sy) {
		planes[0] = kuPlane(0, 0.1f, 0, -sy * 0.1f);
		planes[1] = kuPlane(0, 0, 0.1f, 0);
	}
	// A model of the surfaces as they are given, without the clean-up of FinishSurfaces.
	kuRenderModel* Raw(const std::vector<std::pair<srfTriangles_t*, const char*>>& surfaces) {
		kuRenderModelStatic* m = new kuRenderModelStatic;
		m->InitEmpty("models/overlaytest");
		int id = 10;
		for (const auto& s : surfaces) {
			m->AddSurface(modelSurface_t{id++, Material(s.second), s.first});
		}
		models.push_back(m);
		return m;
	}

	const kuMaterial* blood = nullptr;
	kuPlane planes[2];
	kuRenderModelOverlay overlays;
};

TEST_F(OverlayProjectionTest, TrianglesReachingTheSquareAreTakenWholeWithTheirTextureCoordinates) {
	kuRenderModel* model = Raw({{Strip(), "textures/trace/solid"}});
	const srfTriangles_t* tri = model->Surface(0)->geometry;
	Planes(15);  // the square covers y 15..25: columns 1 and 2 reach it, 0 and 3 lie beyond its edges
	overlays.CreateOverlay(model, planes, blood);
	ASSERT_EQ(overlays.NumOverlays(), 1);
	const overlay_t& o = overlays.Overlay(0);
	EXPECT_EQ(o.surfaceNum, 0);
	EXPECT_EQ(o.surfaceId, 10);
	EXPECT_EQ(o.material, blood);
	ASSERT_EQ(o.numVerts, 6) << "columns 1 and 2 share their middle edge";
	ASSERT_EQ(o.numIndexes, 24) << "12 indexes padded with whole degenerate triangles";
	for (int k = 12; k < 24; k++) {
		EXPECT_EQ(o.indexes[k], 0);
	}
	std::set<int> seen;
	int maxVertex = 0;
	for (int i = 0; i < o.numVerts; i++) {
		const int v = o.verts[i].vertexNum;
		EXPECT_TRUE(seen.insert(v).second) << "vertex " << v << " stored once";
		maxVertex = v > maxVertex ? v : maxVertex;
		const kuVec3& p = tri->verts[v].xyz;
		EXPECT_FLOAT_EQ(HalfToFloat(o.verts[i].st[0]), (p.y - 15.0f) / 10.0f) << "outside 0..1 where it reaches past";
		EXPECT_FLOAT_EQ(HalfToFloat(o.verts[i].st[1]), p.z / 10.0f);
		EXPECT_GE(p.y, 10.0f);
		EXPECT_LE(p.y, 30.0f);
	}
	EXPECT_EQ(o.maxReferencedVertex, maxVertex);
	// vertices in order of first use, and the triangles are the surface's own, in order
	int next = 0;
	for (int k = 0; k < 12; k++) {
		ASSERT_LE(o.indexes[k], next);
		next += o.indexes[k] == next;
	}
	for (int k = 0; k < 12; k++) {
		EXPECT_EQ(o.verts[o.indexes[k]].vertexNum, tri->indexes[6 + k]) << k;
	}
}

TEST_F(OverlayProjectionTest, AProjectionMakesOneOverlayForEverySurfaceItReaches) {
	struct Case {
		const char* what;
		float y0;  // where the strip starts
		const char* material;
		bool takes;
	} cases[] = {
	    {"across", 0, "textures/trace/solid", true},
	    {"wholly beyond s = 1", 26, "textures/trace/solid", false},
	    {"wholly before s = 0", -41, "textures/trace/solid", false},
	    {"bounds touching s = 1", 25, "textures/trace/solid", true},
	    {"bounds touching s = 0", -25, "textures/trace/solid", true},
	    {"no overlays", 0, "textures/trace/nooverlays", false},
	};
	Planes(15);
	for (const Case& c : cases) {
		overlays.ReUse();
		overlays.CreateOverlay(Raw({{Strip(c.y0), c.material}}), planes, blood);
		// a strip whose bounds touch the square's edge is examined, and its triangles at the edge are not beyond it
		EXPECT_EQ(overlays.NumOverlays(), c.takes ? 1 : 0) << c.what;
	}

	// three surfaces reached: three overlays, one projection
	overlays.ReUse();
	kuRenderModel* three = Raw({{Strip(), "textures/trace/solid"},
	                            {Strip(5), "textures/trace/solid"},
	                            {Strip(100), "textures/trace/solid"},
	                            {Strip(10), "textures/trace/solid"}});
	overlays.CreateOverlay(three, planes, blood);
	ASSERT_EQ(overlays.NumOverlays(), 3);
	EXPECT_EQ(overlays.Overlay(0).surfaceNum, 0);
	EXPECT_EQ(overlays.Overlay(1).surfaceNum, 1);
	EXPECT_EQ(overlays.Overlay(2).surfaceNum, 3);
	EXPECT_EQ(overlays.Overlay(2).surfaceId, 13);
	// three more projections: nine overlays, the oldest leaves the ring of 8
	overlays.CreateOverlay(three, planes, blood);
	const kuMaterial* other = Material("textures/trace/solid");
	overlays.CreateOverlay(three, planes, other);
	ASSERT_EQ(overlays.NumOverlays(), kuRenderModelOverlay::MAX_OVERLAYS);
	EXPECT_EQ(overlays.Overlay(0).surfaceNum, 1);
	EXPECT_EQ(overlays.Overlay(7).material, other);
	EXPECT_EQ(overlays.GetNumOverlayDrawSurfs(), 2);
	EXPECT_EQ(overlays.OverlayMaterial(0), blood);
	EXPECT_EQ(overlays.OverlayMaterial(1), other);
}

TEST_F(OverlayProjectionTest, OnlyTheLastFourRecentProjectionsAreMade) {
	kuRenderModel* model = Raw({{Strip(), "textures/trace/solid"}});
	Planes(15);
	overlayProjectionParms_t parms;
	parms.texturePlanes[0] = planes[0];
	parms.texturePlanes[1] = planes[1];
	parms.material = blood;
	for (int t : {100, 800, 801, 802, 803}) {
		parms.startTime = t;
		overlays.AddDeferredOverlay(parms);
	}
	EXPECT_EQ(overlays.NumDeferredOverlays(), 4);
	overlays.CreateDeferredOverlays(model, 1001);  // 801 is 200 ms old, 802 is 199
	EXPECT_EQ(overlays.NumDeferredOverlays(), 0);
	EXPECT_EQ(overlays.NumOverlays(), 2);
	overlays.CreateDeferredOverlays(model, 1001);
	EXPECT_EQ(overlays.NumOverlays(), 2) << "the queue is empty";
}

TEST_F(OverlayProjectionTest, SurfacesTooLargeForTheVertexRemapGetNoOverlay) {
	// vertex number 0xffff would read as the remap's mark of no vertex
	Planes(15);
	for (int numVerts : {65535, 65536, 70000}) {
		std::vector<kuVec3> p;
		for (int i = 0; i < numVerts; i++) {
			p.push_back(kuVec3(0, 100, 100.0f + (float)i));
		}
		const int last = numVerts < 65536 ? numVerts - 1 : 65535;
		p[0] = kuVec3(0, 10, 0);
		p[1] = kuVec3(0, 20, 0);
		p[last] = kuVec3(0, 20, 10);
		overlays.ReUse();
		testCommon.Clear();
		overlays.CreateOverlay(Raw({{TestMesh(p, {0, 1, last}), "textures/trace/solid"}}), planes, blood);
		if (numVerts <= 65535) {
			ASSERT_EQ(overlays.NumOverlays(), 1) << numVerts;
			EXPECT_EQ(overlays.Overlay(0).maxReferencedVertex, 65534);
			EXPECT_TRUE(testCommon.dwarnings.empty());
		} else {
			EXPECT_EQ(overlays.NumOverlays(), 0) << numVerts;
			EXPECT_EQ(testCommon.dwarnings.size(), 1u) << numVerts;
		}
	}
}

}  // namespace
