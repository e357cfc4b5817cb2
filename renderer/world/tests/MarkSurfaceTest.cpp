// Decal and overlay draw surfaces with the renderer up: the vertices and indexes written into the frame's
// vertex cache (decal colours by age and depth fade, overlay vertices taken from the instance drawn), the
// model pass turning an entity's marks into view surfaces unless r_skipDecals or r_skipOverlays is set,
// and the same surfaces from parallel views on no job thread, one and fifteen.

#include <cstring>
#include <string>
#include <vector>

#include "kulib/geometry/Winding.h"
#include "renderer/RenderSystemLocal.h"
#include "renderer/VertexCache.h"
#include "renderer/materials/Material.h"
#include "renderer/models/ModelDecal.h"
#include "renderer/models/ModelManager.h"
#include "renderer/models/ModelOverlay.h"
#include "renderer/models/Model_local.h"
#include "renderer/tests/RenderTestFixture.h"
#include "renderer/world/FrontEnd.h"
#include "renderer/world/RenderMemory.h"
#include "renderer/world/RenderWorldLocal.h"
#include "renderer/world/tests/ShadowTestMeshes.h"
#include "renderer/world/tests/TestWorlds.h"

namespace {

const char* const HOLE = "textures/marktest/hole";
const char* const STILL = "textures/marktest/still";
const char* const BLOOD = "textures/marktest/blood";
const char* const LIT = "textures/marktest/lit";

const kuDrawVert* MappedVerts(vertCacheHandle_t handle) {
	return reinterpret_cast<const kuDrawVert*>(vertexCache.frameData[vertexCache.listNum].mappedVertexBase +
	                                           ((handle >> VERTCACHE_OFFSET_SHIFT) & VERTCACHE_OFFSET_MASK));
}

const uint16_t* MappedIndexes(vertCacheHandle_t handle) {
	return reinterpret_cast<const uint16_t*>(vertexCache.frameData[vertexCache.listNum].mappedIndexBase +
	                                         ((handle >> VERTCACHE_OFFSET_SHIFT) & VERTCACHE_OFFSET_MASK));
}

// A square winding of half-size h in the plane x = x0 facing -x, s along +y and t along -z over 0..1.
kuFixedWinding Square(float x0, float h, float y = 0.0f, float z = 0.0f) {
	kuFixedWinding w;
	w.AddPoint(kuVec5(kuVec3(x0, y - h, z - h), kuVec2(0, 1)));
	w.AddPoint(kuVec5(kuVec3(x0, y + h, z - h), kuVec2(1, 1)));
	w.AddPoint(kuVec5(kuVec3(x0, y + h, z + h), kuVec2(1, 0)));
	w.AddPoint(kuVec5(kuVec3(x0, y - h, z + h), kuVec2(0, 0)));
	return w;
}

// A strip in the plane x = 0, y from y0 in 4 columns of 10, z from z0 to z0 + 10, with normals and colours
// of its own so that a copy shows where it came from.
srfTriangles_t* StripMesh(float y0, float z0, int numColumns = 4) {
	std::vector<kuVec3> p;
	for (int y = 0; y <= numColumns; y++) {
		p.push_back(kuVec3(0, y0 + 10.0f * y, z0));
		p.push_back(kuVec3(0, y0 + 10.0f * y, z0 + 10));
	}
	std::vector<int> t;
	for (int y = 0; y < numColumns; y++) {
		const int a = 2 * y, b = a + 1, c = a + 3, d = a + 2;
		for (int k : {a, b, c, a, c, d}) {
			t.push_back(k);
		}
	}
	srfTriangles_t* tri = TestMesh(p, t);
	for (int i = 0; i < tri->numVerts; i++) {
		tri->verts[i].color[0] = (byte)(i + 1);
		tri->verts[i].normal[0] = (byte)(200 - i);
	}
	return tri;
}

class MarkSurfaceTest : public RenderTest {
protected:
	static void SetUpTestSuite() {
		RenderTest::SetUpTestSuite();
		WriteTextFile(BasePath("materials/marktest.mtr"),
		              std::string(HOLE) +
		                  " { decalInfo 1 0.5 ( 1 0.5 0.25 1 ) ( 0 0 0 0.5 ) { blend add map _white vertexColor } }\n" +
		                  STILL + " { decalInfo 2 0 ( 1 1 1 1 ) ( 0 0 0 0 ) { blend add map _white vertexColor } }\n" +
		                  BLOOD + " { { blend add map _white } }\n" + LIT + " { { blend diffusemap map _white } }\n");
		ASSERT_EQ(system(("/usr/bin/python3 tools/models/make_md3.py '" + BasePath("models/marktest/box.md3") +
		                  "' --frames 2 --material " + LIT)
		                     .c_str()),
		          0);
	}
	void SetUp() override {
		RenderTest::SetUp();
		if (IsSkipped() || HasFatalFailure()) {
			return;
		}
		BuildRoomRow(world, 1);
		wall = Own(Built({TestWall(2)}));
		hole = declManager->FindMaterial(HOLE, false);
		still = declManager->FindMaterial(STILL, false);
		blood = declManager->FindMaterial(BLOOD, false);
		view = TestView(&world, kuVec3(10, 0, 0), AxisAlongX());
	}
	void TearDown() override {
		world.FreeWorld();
		for (kuRenderModel* m : owned) {
			delete m;
		}
		tr.currentViewDef = nullptr;
		jobs_numThreads.SetInteger(2);
		r_skipDecals.SetInteger(0);
		r_skipOverlays.SetInteger(0);
		RenderTest::TearDown();
	}
	kuRenderModel* Own(kuRenderModel* m) {
		owned.push_back(m);
		return m;
	}
	// A static model of the meshes, surface ids from 10, each of the lit material.
	static kuRenderModelStatic* Built(const std::vector<srfTriangles_t*>& meshes, bool finish = true) {
		kuRenderModelStatic* m = new kuRenderModelStatic;
		m->InitEmpty("models/marktest/built");
		int id = 10;
		for (srfTriangles_t* tri : meshes) {
			m->AddSurface(modelSurface_t{id++, declManager->FindMaterial(LIT, false), tri});
		}
		if (finish) {
			m->FinishSurfaces();
		}
		return m;
	}
	// A model of (identifier, mesh) surfaces, as an instance holds them.
	kuRenderModelStatic* Instance(const std::vector<std::pair<int, srfTriangles_t*>>& surfaces) {
		kuRenderModelStatic* m = static_cast<kuRenderModelStatic*>(Own(Built({}, false)));
		for (const auto& s : surfaces) {
			m->AddSurface(modelSurface_t{s.first, declManager->FindMaterial(LIT, false), s.second});
		}
		return m;
	}
	int AddEntity(kuRenderModel* model, const kuVec3& origin) {
		renderEntity_s re;
		memset(&re, 0, sizeof(re));
		re.hModel = model;
		re.origin = origin;
		re.axis = mat3_identity;
		re.bounds = model->Bounds();
		re.noShadowCasting = true;
		return world.AddEntityDef(&re);
	}
	// A view entity of the entity as the model pass sees it, in this frame's memory.
	viewEntity_t* Space(int handle) {
		viewEntity_t* v = static_cast<viewEntity_t*>(R_ClearedFrameAlloc(sizeof(viewEntity_t), FRAME_KIND_VIEW_ENTITY));
		v->entityDef = world.entityDefList[handle];
		v->scissor = FullScissor();
		return v;
	}
	void SetTime(int time) { view->viewParms.times[0] = view->viewParms.times[1] = time; }
	decalProjectionParms_t Parms(const kuMaterial* material, int time, float y = 0.0f, float z = 0.0f) {
		decalProjectionParms_t parms;
		// 2 beyond the wall; fade depth 4, so the wall lies halfway into the fade near the winding
		EXPECT_TRUE(kuRenderModelDecal::CreateProjectionParms(parms, Square(2, 5, y, z), kuVec3(-30, y, z), true, 4.0f,
		                                                      material, time));
		return parms;
	}
	// Each index of the surface names one of its vertices.
	static void ExpectIndexesInRange(const drawSurf_t* surf) {
		const srfTriangles_t* tri = surf->frontEndTriangles;
		const uint16_t* indexes = MappedIndexes(surf->indexHandle);
		for (int i = 0; i < surf->indexCount; i++) {
			ASSERT_LT(indexes[i], tri->numVerts) << i;
		}
	}
	// Rendered as the front end does it: flood, lights, models.
	void Render(int time) {
		view = TestView(&world, kuVec3(10, 0, 0), AxisAlongX());
		SetTime(time);
		world.FindViewLightsAndEntities();
		R_AddLights();
		R_AddModels();
	}
	int SurfacesOf(const kuMaterial* material) const {
		int n = 0;
		for (int i = 0; i < view->surfaceCount; i++) {
			n += view->surfaceList[i]->material == material;
		}
		return n;
	}

	kuRenderWorldLocal world;
	std::vector<kuRenderModel*> owned;
	kuRenderModel* wall = nullptr;
	const kuMaterial* hole = nullptr;
	const kuMaterial* still = nullptr;
	const kuMaterial* blood = nullptr;
	viewDef_t* view = nullptr;
};

TEST_F(MarkSurfaceTest, DecalsAreColouredByTheirAgeAndDepthFade) {
	const int handle = AddEntity(wall, kuVec3(60, 0, 0));
	kuRenderModelDecal decals;
	decals.CreateDecal(wall, Parms(hole, 1000));
	ASSERT_GE(decals.NumDecals(), 1);
	int numVerts = 0;
	for (int d = 0; d < decals.NumDecals(); d++) {
		numVerts += decals.Decal(d).numVerts;
		for (int i = 0; i < decals.Decal(d).numVerts; i++) {
			ASSERT_NEAR(decals.Decal(d).vertDepthFade[i], 0.5f, 1e-5f);
		}
	}
	ASSERT_EQ(decals.GetNumDecalDrawSurfs(), 1);
	// stay 1000 ms, fade 500 ms, from (1, 0.5, 0.25, 1) to (0, 0, 0, 0.5); every vertex at half depth fade
	struct Case {
		int time;
		int rgba[4];
	} cases[] = {
	    {1000, {127, 63, 31, 127}},
	    {2000, {127, 63, 31, 127}},
	    {2250, {63, 31, 15, 95}},
	    {2500, {0, 0, 0, 63}},  // aged exactly stay + fade: still drawn, with the end colour
	};
	for (const Case& c : cases) {
		SetTime(c.time);
		const drawSurf_t* surf = decals.CreateDecalDrawSurf(Space(handle), 0);
		ASSERT_NE(surf, nullptr) << c.time;
		EXPECT_EQ(surf->material, hole);
		EXPECT_EQ(surf->frontEndTriangles->numVerts, numVerts);
		EXPECT_EQ(surf->indexCount, surf->frontEndTriangles->numIndexes);
		EXPECT_EQ(surf->indexCount % 8, 0);
		ExpectIndexesInRange(surf);
		const kuDrawVert* verts = MappedVerts(surf->vertexHandle);
		for (int i = 0; i < numVerts; i++) {
			for (int k = 0; k < 4; k++) {
				ASSERT_EQ(verts[i].color[k], c.rgba[k]) << c.time << " vertex " << i << " channel " << k;
			}
			ASSERT_EQ(verts[i].color2[0], 0);
		}
		EXPECT_TRUE(verts[0].xyz == decals.Decal(0).verts[0].xyz);
	}
	// past its lifetime the decal is skipped while it stays in the ring, and dropped at the next removal
	SetTime(2501);
	const drawSurf_t* late = decals.CreateDecalDrawSurf(Space(handle), 0);
	ASSERT_NE(late, nullptr);
	EXPECT_EQ(late->indexCount, 0);
	decals.RemoveFadedDecals(2500);
	EXPECT_EQ(decals.NumDecals(), 0);
	EXPECT_EQ(decals.CreateDecalDrawSurf(Space(handle), 0), nullptr) << "the ring is empty";
}

TEST_F(MarkSurfaceTest, EachMaterialGetsOneSurfaceOfItsDecals) {
	const int handle = AddEntity(wall, kuVec3(60, 0, 0));
	kuRenderModelDecal decals;
	decals.CreateDecal(wall, Parms(hole, 1000, -10, 10));
	decals.CreateDecal(wall, Parms(still, 1000, 10, 10));
	decals.CreateDecal(wall, Parms(hole, 1001, 10, -10));
	ASSERT_EQ(decals.GetNumDecalDrawSurfs(), 2);
	SetTime(1500);
	int counts[2][2] = {};
	for (int d = 0; d < decals.NumDecals(); d++) {
		const int m = decals.Decal(d).material == hole ? 0 : 1;
		counts[m][0] += decals.Decal(d).numVerts;
		counts[m][1] += decals.Decal(d).numIndexes;
	}
	for (unsigned int m = 0; m < 2; m++) {
		const drawSurf_t* surf = decals.CreateDecalDrawSurf(Space(handle), m);
		ASSERT_NE(surf, nullptr);
		EXPECT_EQ(surf->material, m == 0 ? hole : still);
		EXPECT_EQ(surf->frontEndTriangles->numVerts, counts[m][0]);
		EXPECT_EQ(surf->indexCount, counts[m][1]);
		EXPECT_EQ(surf->entitySpace->entityDef, world.entityDefList[handle]);
		ExpectIndexesInRange(surf);
	}
	EXPECT_EQ(decals.CreateDecalDrawSurf(Space(handle), 2), nullptr);
	// a fade time of 0: unfaded up to the stay time, then skipped with no division by zero
	SetTime(3000);
	const drawSurf_t* surf = decals.CreateDecalDrawSurf(Space(handle), 1);
	ASSERT_NE(surf, nullptr);
	EXPECT_EQ(MappedVerts(surf->vertexHandle)[0].color[0], 127) << "full colour at half depth fade";
	SetTime(3001);
	surf = decals.CreateDecalDrawSurf(Space(handle), 1);
	ASSERT_NE(surf, nullptr);
	EXPECT_EQ(surf->indexCount, 0);
}

TEST_F(MarkSurfaceTest, OverlaysTakeTheVerticesOfTheInstanceDrawn) {
	// surface 10 reaches the square (y 10..25), surface 11 does not
	kuRenderModelStatic* first = Instance({{10, StripMesh(0, 0)}, {11, StripMesh(100, 0)}});
	kuRenderModelStatic* moved = Instance({{10, StripMesh(0, 30)}, {11, StripMesh(100, 0)}});
	kuRenderModelStatic* reordered = Instance({{11, StripMesh(100, 0)}, {10, StripMesh(0, 30)}});
	const int handle = AddEntity(first, kuVec3(60, 0, 0));
	kuPlane planes[2] = {kuPlane(0, 0.1f, 0, -1.5f), kuPlane(0, 0, 0.1f, 0)};
	kuRenderModelOverlay overlays;
	overlays.CreateOverlay(first, planes, blood);
	ASSERT_EQ(overlays.NumOverlays(), 1);
	const overlay_t& o = overlays.Overlay(0);
	ASSERT_EQ(overlays.GetNumOverlayDrawSurfs(), 1);

	for (kuRenderModelStatic* instance : {first, moved, reordered}) {
		const drawSurf_t* surf = overlays.CreateOverlayDrawSurf(Space(handle), instance, 0);
		ASSERT_NE(surf, nullptr);
		EXPECT_EQ(surf->material, blood);
		EXPECT_EQ(surf->indexCount, o.numIndexes);
		EXPECT_EQ(surf->frontEndTriangles->skinningModel, nullptr) << "no skinning joints";
		ExpectIndexesInRange(surf);
		const srfTriangles_t* source = instance->Surface(instance == reordered ? 1 : 0)->geometry;
		const kuDrawVert* verts = MappedVerts(surf->vertexHandle);
		for (int i = 0; i < o.numVerts; i++) {
			kuDrawVert want = source->verts[o.verts[i].vertexNum];
			want.st[0] = o.verts[i].st[0];
			want.st[1] = o.verts[i].st[1];
			ASSERT_EQ(memcmp(&verts[i], &want, sizeof(want)), 0) << i;
		}
	}
	EXPECT_EQ(o.surfaceNum, 1) << "found again by its identifier";

	// an instance without the surface: dropped without a word
	testCommon.Clear();
	kuRenderModelStatic* without = Instance({{11, StripMesh(0, 0)}});
	const drawSurf_t* none = overlays.CreateOverlayDrawSurf(Space(handle), without, 0);
	ASSERT_NE(none, nullptr);
	EXPECT_EQ(none->indexCount, 0);
	EXPECT_EQ(overlays.NumOverlays(), 0);
	EXPECT_TRUE(testCommon.warnings.empty());

	// an instance whose surface lost vertices: one warning, dropped
	overlays.CreateOverlay(first, planes, blood);
	overlays.CreateOverlay(first, planes, blood);
	ASSERT_EQ(overlays.GetNumOverlayDrawSurfs(), 1);
	kuRenderModelStatic* shrunk = Instance({{10, StripMesh(0, 0, 2)}});
	none = overlays.CreateOverlayDrawSurf(Space(handle), shrunk, 0);
	ASSERT_NE(none, nullptr);
	EXPECT_EQ(none->indexCount, 0);
	ASSERT_EQ(testCommon.warnings.size(), 2u) << "one for each overlay dropped";
	EXPECT_NE(testCommon.warnings[0].find("overlay vertex out of range"), std::string::npos);
	EXPECT_EQ(overlays.NumOverlays(), 0);

	// the default model and a model without surfaces draw none
	overlays.CreateOverlay(first, planes, blood);
	ASSERT_EQ(overlays.GetNumOverlayDrawSurfs(), 1);
	kuRenderModelStatic* empty = Instance({});
	EXPECT_EQ(overlays.CreateOverlayDrawSurf(Space(handle), renderModelManager->DefaultModel(), 0), nullptr);
	EXPECT_EQ(overlays.CreateOverlayDrawSurf(Space(handle), empty, 0), nullptr);
	EXPECT_EQ(overlays.CreateOverlayDrawSurf(Space(handle), nullptr, 0), nullptr);
	EXPECT_EQ(overlays.CreateOverlayDrawSurf(Space(handle), first, 1), nullptr);
	EXPECT_NE(overlays.CreateOverlayDrawSurf(Space(handle), first, 0), nullptr);
}

TEST_F(MarkSurfaceTest, OverlaysWhoseIndexesWouldPassSixteenBitsAreLeftOutOfTheSurface) {
	// 13 000 separate small triangles inside the square: an overlay of 39 000 vertices
	std::vector<kuVec3> p;
	std::vector<int> t;
	for (int i = 0; i < 13000; i++) {
		const float y = 16.0f + (float)(i % 100) * 0.05f, z = 1.0f + (float)(i / 100) * 0.05f;
		for (const kuVec3& v : {kuVec3(0, y, z), kuVec3(0, y + 0.04f, z), kuVec3(0, y, z + 0.04f)}) {
			t.push_back((int)p.size());
			p.push_back(v);
		}
	}
	kuRenderModelStatic* big = Instance({{10, TestMesh(p, t)}});
	const int handle = AddEntity(wall, kuVec3(60, 0, 0));
	kuPlane planes[2] = {kuPlane(0, 0.1f, 0, -1.5f), kuPlane(0, 0, 0.1f, 0)};
	kuRenderModelOverlay overlays;
	overlays.CreateOverlay(big, planes, blood);
	overlays.CreateOverlay(big, planes, blood);
	ASSERT_EQ(overlays.NumOverlays(), 2);
	ASSERT_EQ(overlays.Overlay(0).numVerts, 39000);
	ASSERT_EQ(overlays.GetNumOverlayDrawSurfs(), 1);
	const drawSurf_t* surf = overlays.CreateOverlayDrawSurf(Space(handle), big, 0);
	ASSERT_NE(surf, nullptr);
	EXPECT_EQ(surf->frontEndTriangles->numVerts, 39000) << "the second would take vertex numbers past 65535";
	EXPECT_EQ(surf->indexCount, overlays.Overlay(0).numIndexes);
	ExpectIndexesInRange(surf);
	EXPECT_EQ(overlays.NumOverlays(), 2) << "both stay in the ring";
}

TEST_F(MarkSurfaceTest, TheModelPassDrawsAnEntitysMarksUnlessSkipped) {
	const int wallHandle = AddEntity(wall, kuVec3(60, 0, 0));
	kuRenderModel* box = renderModelManager->FindModel("models/marktest/box.md3");
	ASSERT_FALSE(box->IsDefaultModel()) << testCommon.prints;
	const int boxHandle = AddEntity(box, kuVec3(60, 25, 0));
	world.ProjectDecal(wallHandle, Square(62, 5), kuVec3(30, 0, 0), true, 4.0f, hole, 1000);
	kuPlane planes[2] = {kuPlane(0.05f, 0, 0, 0.5f), kuPlane(0, 0.05f, 0, 0.5f)};
	world.ProjectOverlay(boxHandle, planes, blood, 1000);

	struct Case {
		int skipDecals, skipOverlays;
		int decals, overlays;
	} cases[] = {{0, 0, 1, 1}, {1, 0, 0, 1}, {0, 1, 1, 0}, {1, 1, 0, 0}};
	for (const Case& c : cases) {
		r_skipDecals.SetInteger(c.skipDecals);
		r_skipOverlays.SetInteger(c.skipOverlays);
		Render(1100);
		EXPECT_EQ(SurfacesOf(hole), c.decals) << c.skipDecals << c.skipOverlays;
		EXPECT_EQ(SurfacesOf(blood), c.overlays) << c.skipDecals << c.skipOverlays;
	}
	// a projection drawn first 200 ms after it was made is never made
	world.RemoveDecals(wallHandle);
	world.ProjectDecal(wallHandle, Square(62, 5), kuVec3(30, 0, 0), true, 4.0f, hole, 2000);
	Render(2200);
	EXPECT_EQ(SurfacesOf(hole), 0);
}

// The decal and overlay surfaces of a view as text: material, entity, counts and the bytes of their vertices
// and indexes.
std::string Snapshot(const viewDef_t* view) {
	std::string s;
	for (int i = 0; i < view->surfaceCount; i++) {
		const drawSurf_t* surf = view->surfaceList[i];
		const std::string name = surf->material->GetName();
		if (name != HOLE && name != STILL && name != BLOOD) {
			continue;
		}
		const srfTriangles_t* tri = surf->frontEndTriangles;
		s += name + " " + std::to_string(surf->entitySpace->entityDef->index) + " " + std::to_string(tri->numVerts) +
		     " " + std::to_string(surf->indexCount) + ":";
		s.append(reinterpret_cast<const char*>(MappedVerts(surf->vertexHandle)), tri->numVerts * sizeof(kuDrawVert));
		s.append(reinterpret_cast<const char*>(MappedIndexes(surf->indexHandle)), surf->indexCount * 2);
		s += "\n";
	}
	return s;
}

TEST_F(MarkSurfaceTest, ParallelViewsGiveTheSerialMarks) {
	// every decal and overlay model of the world's pools lent out, marks added every frame
	std::vector<int> walls, boxes;
	kuRenderModel* box = renderModelManager->FindModel("models/marktest/box.md3");
	ASSERT_FALSE(box->IsDefaultModel());
	for (int i = 0; i < MAX_DECAL_SLOTS; i++) {
		walls.push_back(AddEntity(wall, kuVec3(60.0f + (float)(i % 4) * 8.0f, (float)(i % 8) * 8.0f - 30.0f, 0)));
		boxes.push_back(AddEntity(box, kuVec3(70.0f, (float)(i % 8) * 8.0f - 30.0f, (float)(i / 8) * 20.0f - 10)));
	}
	const int threads[3] = {0, 1, 15};
	std::string results[3];
	for (int run = 0; run < 3; run++) {
		jobs_numThreads.SetInteger(threads[run]);
		for (size_t i = 0; i < walls.size(); i++) {
			world.RemoveDecals(walls[i]);
			world.RemoveDecals(boxes[i]);
		}
		// the boxes' instances get their tangents in their first frame, after their overlays took vertices
		Render(10000 * run);
		for (int frame = 0; frame < 4; frame++) {
			const int time = 10000 * (run + 1) + 100 * frame;
			for (size_t i = 0; i < walls.size(); i++) {
				const kuVec3 at = world.entityDefList[walls[i]]->parms.origin;
				const float y = (float)(frame * 7 % 30) - 15.0f, z = (float)(frame * 11 % 30) - 15.0f;
				world.ProjectDecal(walls[i], Square(at.x + 2, 4, at.y + y, z), kuVec3(at.x - 30, at.y + y, z), true,
				                   2.0f, frame % 2 == 0 ? hole : still, time);
				kuPlane planes[2] = {kuPlane(0.05f, 0, 0, 0.5f - 0.01f * frame), kuPlane(0, 0.05f, 0, 0.5f)};
				world.ProjectOverlay(boxes[i], planes, blood, time);
			}
			Render(time + 50);
			results[run] += Snapshot(view);
		}
	}
	EXPECT_NE(results[0].find(HOLE), std::string::npos);
	EXPECT_NE(results[0].find(BLOOD), std::string::npos);
	EXPECT_TRUE(results[0] == results[1]) << "one job thread";
	EXPECT_TRUE(results[0] == results[2]) << "fifteen job threads";
}

}  // namespace
