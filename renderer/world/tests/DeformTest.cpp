// The view geometry of deforming materials on small surfaces, with the renderer up for the frame's vertex
// cache: sprite quads, tubes, flares, moved, expanded and turbulent copies, an eyeball of three islands and
// particle systems by area and per triangle, with skinned positions where the viewer sees them; bad surfaces
// warn and draw nothing; and the same deforms on the model jobs of many entities, on one thread or many.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "framework/decls/DeclTable.h"
#include "kulib/Heap.h"
#include "kulib/geometry/JointTransform.h"
#include "renderer/RenderSystemLocal.h"
#include "renderer/materials/Material.h"
#include "renderer/models/Model.h"
#include "renderer/models/ModelManager.h"
#include "renderer/models/Model_local.h"
#include "renderer/tests/RenderTestFixture.h"
#include "renderer/world/Deform.h"
#include "renderer/world/FrontEnd.h"
#include "renderer/world/RenderMemory.h"
#include "renderer/world/RenderWorldLocal.h"
#include "renderer/world/tests/ShadowTestMeshes.h"
#include "renderer/world/tests/TestWorlds.h"

namespace {

// Positions with normals +z unless given, texture coordinates from x and y.
srfTriangles_t* Mesh(const std::vector<kuVec3>& p, const std::vector<int>& indexes,
                     const kuVec3& normal = kuVec3(0, 0, 1)) {
	// Expected texture coordinates can be read off the positions: a vertex at x = 10, y = -0.5
	// gets s = 2.5 and t = -0.125.
	srfTriangles_t* tri = TestMesh(p, indexes);
	for (int i = 0; i < tri->numVerts; i++) {
		tri->verts[i].SetNormal(normal);
		tri->verts[i].SetTexCoord(p[i].x * 0.25f, p[i].y * 0.25f);
	}
	return tri;
}

// Each component is compared on its own, so the tolerance is a cube and not a sphere. A NaN
// component fails, since a comparison with NaN is false.
bool NearVec(const kuVec3& a, const kuVec3& b, float eps = 1e-4f) {
	return fabsf(a.x - b.x) <= eps && fabsf(a.y - b.y) <= eps && fabsf(a.z - b.z) <= eps;
}

// Matches any part of a warning, so a test can pass only the head of a message. It sees whatever
// has gathered since the last testCommon.Clear().
bool Warned(const char* text) {
	for (const std::string& w : testCommon.warnings) {
		if (w.find(text) != std::string::npos) {
			return true;
		}
	}
	return false;
}

std::string Str(const kuVec3& v) {
	return "(" + std::to_string(v.x) + " " + std::to_string(v.y) + " " + std::to_string(v.z) + ")";
}

// The fixture runs deforms directly, without drawing a view: Surface() builds a draw surface in
// frame memory and R_DeformDrawSurf() returns the surface to draw, or null. The viewer is not an
// argument. A test moves it by calling TestView() again before the next deform.
class DeformTest : public RenderTest {
protected:
	static void SetUpTestSuite() {
		RenderTest::SetUpTestSuite();
		// The particle counts are chosen for their tests. With 4096 on every triangle, two
		// triangles still fit 16-bit indexes and five do not, while 8 keeps the run over 64
		// entities small.
		WriteTextFile(BasePath("materials/deformtest.mtr"),
		              "table dtRamp { { 0, 1, 0.25, 0.75 } }\n"
		              "textures/dt/dot { { blend add map _white } }\n"
		              "particle dtSmoke { { material textures/dt/dot count 4096 time 1 bunching 0 size 2 } }\n"
		              "particle dtPuff { { material textures/dt/dot count 8 time 1 bunching 0 size 2 } }\n"
		              "textures/dt/sprite { deform sprite { map _white } }\n"
		              "textures/dt/tube { deform tube { map _white } }\n"
		              "textures/dt/flare { deform flare 4 { map _white } }\n"
		              "textures/dt/move { deform move 3 { map _white } }\n"
		              "textures/dt/expand { deform expand 2 { map _white } }\n"
		              "textures/dt/turbulent { deform turbulent dtRamp 0.5 0.25 2 { map _white } }\n"
		              "textures/dt/eye { deform eyeBall { map _white } }\n"
		              "textures/dt/smoke { deform particle dtSmoke { map _white } }\n"
		              "textures/dt/smoke2 { deform particle2 dtSmoke { map _white } }\n"
		              "textures/dt/puff { deform particle2 dtPuff { map _white } }\n");
	}
	void SetUp() override {
		RenderTest::SetUp();
		// The base may skip or fail, for instance without a display. TearDown() still runs then,
		// so the members must be fit to be freed from their initial values: a null model and an
		// empty mesh list.
		if (IsSkipped() || HasFatalFailure()) {
			return;
		}
		BuildRoomRow(world, 1);
		model = renderModelManager->AllocModel();
		model->InitEmpty("models/deformtest");
		renderEntity_s re;
		memset(&re, 0, sizeof(re));
		re.hModel = model;
		re.axis = mat3_identity;
		handle = world.AddEntityDef(&re);
		view = TestView(&world, kuVec3(-100, 0, 0), AxisAlongX());
		// Both times are pinned to the same value, so whatever reads the view's time gets the same
		// answer in every deform of a test.
		view->viewParms.times[0] = view->viewParms.times[1] = 500;
		// The entity space is filled in by hand, as no view has collected the entity. The identity
		// matrix makes local and world coordinates the same, so the tests can write viewer and
		// vertex positions in one system.
		memset(&space, 0, sizeof(space));
		space.entityDef = world.entityDefList[handle];
		R_AxisToModelMatrix(mat3_identity, kuVec3(0, 0, 0), space.modelMatrix);
		// With GPU skinning switched on, a joint handle of 0 on a deformed surface says something
		// about the deform: it did the skinning itself and left none for the vertex program.
		glConfig.hasGpuSkinning = true;
	}
	void TearDown() override {
		// Only meshes passed to Keep() are freed here. The deformed copies live in frame memory
		// and must not be added to this list.
		for (srfTriangles_t* t : tris) {
			R_FreeStaticTriSurf(t);
		}
		// The world goes before the model, because its entity still points at the model.
		world.FreeWorld();
		delete model;
		tr.currentViewDef = nullptr;
		// These settings are global to the process. Putting them back here, and not at the end of
		// a test, also covers a test that stopped at an ASSERT.
		r_skipDeforms.SetBool(false);
		r_skipParticles.SetInteger(0);
		jobs_numThreads.SetInteger(2);
		RenderTest::TearDown();
	}
	// Takes ownership until TearDown() and hands the pointer back, so it can wrap a Mesh() call in
	// place. Draw surfaces refer to the mesh without owning it, so it has to outlive them.
	srfTriangles_t* Keep(srfTriangles_t* t) {
		tris.push_back(t);
		return t;
	}
	drawSurf_t* Surface(const char* material, const srfTriangles_t* tri) {
		// Cleared memory leaves the handles and the chain pointer at zero unless the setup or the
		// deform fills them in, which the later checks for 0 and null rely on.
		drawSurf_t* surf = static_cast<drawSurf_t*>(R_ClearedFrameAlloc(sizeof(drawSurf_t), FRAME_KIND_DRAW_SURFACE));
		surf->frontEndTriangles = tri;
		surf->entitySpace = &space;
		R_SetupDrawSurfShader(surf, declManager->FindMaterial(material, false), &space.entityDef->parms);
		return surf;
	}
	// The result is null when there is nothing to draw. It may also be a different surface from
	// the one passed in, as with particles, so callers must use the returned pointer.
	drawSurf_t* Deform(const char* material, const srfTriangles_t* tri) {
		return R_DeformDrawSurf(Surface(material, tri));
	}

	kuRenderWorldLocal world;
	kuRenderModel* model = nullptr;
	int handle = -1;
	viewDef_t* view = nullptr;
	// All surfaces of a test share this one space by address, and the particle test checks that
	// the deformed surface still points at it.
	viewEntity_t space;
	std::vector<srfTriangles_t*> tris;
};

// Three deforms of one triangle with the unit normal (0, 0.6, 0.8). For the vertex (1, 2, 3), move
// by 3 gives (4, 2, 3), expand by 2 gives (1, 3.2, 4.6), and turbulent leaves the position alone
// and shifts only the texture coordinates.
TEST_F(DeformTest, MoveExpandAndTurbulentDrawFrameCopies) {
	const std::vector<kuVec3> p = {kuVec3(1, 2, 3), kuVec3(4, -5, 6), kuVec3(-7, 8, 9)};
	const kuDeclTable* ramp = static_cast<const kuDeclTable*>(declManager->FindType(DECL_TABLE, "dtRamp", false));
	ASSERT_NE(ramp, nullptr);
	const struct {
		const char* material;
		kuVec3 (*position)(const kuVec3&);
		bool turbulent;
	} cases[] = {
	    {"textures/dt/move", [](const kuVec3& v) { return kuVec3(v.x + 3.0f, v.y, v.z); }, false},
	    {"textures/dt/expand", [](const kuVec3& v) { return v + kuVec3(0, 0.6f, 0.8f) * 2.0f; }, false},
	    {"textures/dt/turbulent", [](const kuVec3& v) { return v; }, true},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.material);
		srfTriangles_t* src = Keep(Mesh(p, {0, 1, 2}, kuVec3(0, 0.6f, 0.8f)));
		// A byte copy of the three source vertices, taken before the deform, so that a write to
		// any field shows up and not only one to the position.
		const std::vector<uint8_t> before((const uint8_t*)src->verts, (const uint8_t*)(src->verts + 3));
		drawSurf_t* d = Deform(c.material, src);
		ASSERT_NE(d, nullptr);
		const srfTriangles_t* out = d->frontEndTriangles;
		ASSERT_NE(out, src) << "a frame copy";
		EXPECT_EQ(memcmp(before.data(), src->verts, before.size()), 0) << "the source is never written";
		EXPECT_EQ(out->numVerts, 3);
		EXPECT_EQ(d->indexCount, 3);
		EXPECT_TRUE(vertexCache.CacheIsCurrent(d->vertexHandle) && vertexCache.CacheIsCurrent(d->indexHandle));
		// The copy holds final positions, so it carries neither joints to skin with nor shadow
		// geometry made for the undeformed shape.
		EXPECT_EQ(d->jointHandle, 0u);
		EXPECT_EQ(d->shadowVertexHandle, 0u);
		for (int i = 0; i < 3; i++) {
			// Normals are stored as bytes, so (0, 0.6, 0.8) does not come back exactly. The
			// expected offset starts from the stored normal and the same normalize function, and
			// so has the same rounding.
			const kuVec3 normal = R_DeformNormalize(src->verts[i].GetNormal());
			const kuVec3 want =
			    c.turbulent ? p[i]
			                : (strcmp(c.material, "textures/dt/expand") == 0 ? p[i] + normal * 2.0f : c.position(p[i]));
			EXPECT_TRUE(NearVec(out->verts[i].xyz, want)) << i << " " << Str(out->verts[i].xyz);
			if (c.turbulent) {
				// the time offset (0.25) counts twice
				const float f = (p[i].x * 0.003f + p[i].y * 0.007f + p[i].z * 0.011f) * 2.0f + 0.5f;
				// The expected coordinates are written through SetTexCoord() so they round to the
				// stored format like the output, which allows an exact compare. For the vertex (1,
				// 2, 3), f is 0.05 * 2 + 0.5 = 0.6, and t reads the table half a turn later, at
				// 1.1.
				kuDrawVert want2 = src->verts[i];
				want2.SetTexCoord(src->verts[i].GetTexCoordS() + ramp->TableLookup(f) * 0.5f,
				                  src->verts[i].GetTexCoordT() + ramp->TableLookup(f + 0.5f) * 0.5f);
				EXPECT_EQ(out->verts[i].st[0], want2.st[0]) << i;
				EXPECT_EQ(out->verts[i].st[1], want2.st[1]) << i;
				const float once = f - 0.25f;
				EXPECT_NE(ramp->TableLookup(f), ramp->TableLookup(once)) << "the fixture tells the two apart";
			} else {
				EXPECT_EQ(out->verts[i].st[0], src->verts[i].st[0]);
			}
		}
	}
	// skipped: the surface comes back as it was
	r_skipDeforms.SetBool(true);
	const srfTriangles_t* src = Keep(Mesh(p, {0, 1, 2}));
	drawSurf_t* surf = Surface("textures/dt/move", src);
	EXPECT_EQ(R_DeformDrawSurf(surf), surf);
	EXPECT_EQ(surf->frontEndTriangles, src);
}

// A side of 2 gives a half diagonal of about 1.414, so each corner lies one unit left or right and
// one unit up or down from the middle. A mirrored view swaps left and right but keeps up, and the
// skinned case shows that the middle is taken after skinning.
TEST_F(DeformTest, ASpriteQuadFacesTheViewerAtItsHalfDiagonal) {
	// side 2 about the origin, seen from -x along +x: left is +y, up +z
	const std::vector<kuVec3> quad = {kuVec3(0, -1, -1), kuVec3(0, 1, -1), kuVec3(0, 1, 1), kuVec3(0, -1, 1)};
	const struct {
		bool mirrored;
		bool skinned;
		kuVec3 shift;
		float left;
	} cases[] = {{false, false, kuVec3(0, 0, 0), 1.0f},
	             {true, false, kuVec3(0, 0, 0), -1.0f},
	             {false, true, kuVec3(0, 0, 10), 1.0f}};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.mirrored ? "mirrored" : c.skinned ? "skinned" : "plain");
		view->mirrored = c.mirrored;
		srfTriangles_t* src = Keep(Mesh(quad, {0, 1, 2, 0, 2, 3}));
		kuRenderModelStatic skin;
		if (c.skinned) {
			// one joint lifting everything by 10
			skin.numSkinningJoints = 1;
			skin.skinningJoints = static_cast<kuJointMat*>(Mem_ClearedAlloc(sizeof(kuJointMat), TAG_RENDER_STATIC));
			// Three rows of four, with the translation in the last column: the third row turns z
			// into z + 10.
			const float m[12] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 10};
			memcpy(skin.skinningJoints->mat, m, sizeof(m));
			for (int i = 0; i < 4; i++) {
				// The weights are bytes in color2, and 255 in the first puts the whole vertex on
				// one joint.
				src->verts[i].color2[0] = 255;
			}
			src->skinningModel = &skin;
		}
		drawSurf_t* d = Deform("textures/dt/sprite", src);
		// The mesh lives until TearDown() but the skin dies at the end of this pass. The pointer
		// is cleared before the ASSERT, so that an early return cannot leave it dangling.
		src->skinningModel = nullptr;
		ASSERT_NE(d, nullptr);
		const srfTriangles_t* out = d->frontEndTriangles;
		const kuVec3 left(0, c.left, 0), up(0, 0, 1);
		// Corners run around the quad from the upper left as the viewer sees it, s growing to the
		// right and t downwards.
		const struct {
			kuVec3 pos;
			float s, t;
		} want[4] = {{left + up, 0, 0}, {-left + up, 1, 0}, {-left - up, 1, 1}, {left - up, 0, 1}};
		for (int i = 0; i < 4; i++) {
			EXPECT_TRUE(NearVec(out->verts[i].xyz, want[i].pos + c.shift)) << i << " " << Str(out->verts[i].xyz);
			EXPECT_EQ(out->verts[i].GetTexCoordS(), want[i].s);
			EXPECT_EQ(out->verts[i].GetTexCoordT(), want[i].t);
		}
		const uint16_t indexes[6] = {0, 1, 2, 0, 2, 3};
		EXPECT_EQ(memcmp(out->indexes, indexes, sizeof(indexes)), 0);
		EXPECT_EQ(d->jointHandle, 0u) << "already skinned";
	}
}

// The short edges at x = 0 and x = 10 have their middles on the x axis, which becomes the tube's
// axis. Seen from far along y, the width must be square to both, so it turns from y to z and keeps
// its half width of 0.5.
TEST_F(DeformTest, ATubeTurnsAboutItsLongAxisToFaceTheViewer) {
	// 10 long along x, 1 wide along y; the viewer to the side in the quad's plane
	srfTriangles_t* src = Keep(
	    Mesh({kuVec3(0, -0.5f, 0), kuVec3(10, -0.5f, 0), kuVec3(10, 0.5f, 0), kuVec3(0, 0.5f, 0)}, {0, 1, 2, 0, 2, 3}));
	// Replaces the viewer from SetUp(). From the old place the line of sight would run along the
	// tube.
	view = TestView(&world, kuVec3(5, 100, 0), AxisAlongX());
	drawSurf_t* d = Deform("textures/dt/tube", src);
	ASSERT_NE(d, nullptr);
	const srfTriangles_t* out = d->frontEndTriangles;
	const kuVec3 want[4] = {kuVec3(0, 0, 0.5f), kuVec3(10, 0, 0.5f), kuVec3(10, 0, -0.5f), kuVec3(0, 0, -0.5f)};
	for (int i = 0; i < 4; i++) {
		EXPECT_TRUE(NearVec(out->verts[i].xyz, want[i])) << i << " " << Str(out->verts[i].xyz);
	}
	// The tube moves the vertices but keeps their order, so the triangles of the source still fit.
	// The sprite above writes indexes of its own.
	EXPECT_EQ(memcmp(out->indexes, src->indexes, 6 * sizeof(uint16_t)), 0) << "the source's indexes";
}

TEST_F(DeformTest, AFlareGrowsAFringeThatFollowsTheViewer) {
	// facing -x, towards the viewer at -100
	srfTriangles_t* src =
	    Keep(Mesh({kuVec3(0, -1, -1), kuVec3(0, 1, -1), kuVec3(0, 1, 1), kuVec3(0, -1, 1)}, {0, 1, 2, 0, 2, 3}));
	uint16_t outline[4];
	// The outline lists the quad's four corners in order around its edge, whatever way the two
	// triangles were indexed. The flare's vertices are checked against this order, so it is pinned
	// first.
	ASSERT_EQ(R_WindingFromTriangles(src, outline), 4);
	// The four entries are packed as decimal digits to compare them at once: 0, 1, 2, 3 reads as
	// 123, the leading zero being lost. The first triangle below, 0, 4, 5, reads as 45 in the same
	// way.
	EXPECT_EQ(outline[0] * 1000 + outline[1] * 100 + outline[2] * 10 + outline[3], 123);

	drawSurf_t* d = Deform("textures/dt/flare", src);
	ASSERT_NE(d, nullptr);
	const srfTriangles_t* out = d->frontEndTriangles;
	// Four inner corners and three fringe vertices for each make 4 + 4 * 3 = 16. The ring between
	// the 4 inner and 12 outer points takes 16 triangles and the inner quad 2, so there are 18 * 3
	// = 54 indexes.
	ASSERT_EQ(out->numVerts, 16);
	ASSERT_EQ(d->indexCount, 54);
	EXPECT_EQ(out->indexes[0] * 100 + out->indexes[1] * 10 + out->indexes[2], 45);
	EXPECT_EQ(out->indexes[53], 10);
	for (int i = 0; i < 16; i++) {
		SCOPED_TRACE(i);
		const kuDrawVert& v = out->verts[i];
		// The viewer sits on the quad's normal through its middle, where the flare has its full
		// colour.
		EXPECT_EQ(v.color[0], 255) << "head-on";
		EXPECT_EQ(v.color[3], 255);
		EXPECT_EQ(v.normal[2], 255);
		EXPECT_EQ(v.tangent[0], 255);
		// The inner corners come first, in outline order. After them the fringe comes in threes:
		// vertex 9 belongs to outline corner (9 - 4) / 3 = 1.
		if (i < 4) {
			EXPECT_TRUE(NearVec(v.xyz, src->verts[outline[i]].xyz));
			EXPECT_EQ(v.GetTexCoordS(), 0.5f);
		} else {
			const kuVec3& corner = src->verts[outline[(i - 4) / 3]].xyz;
			EXPECT_EQ(v.GetTexCoordS(), 0.0f);
			EXPECT_EQ(v.GetTexCoordT(), 0.5f);
			// The spread is the 4 in the material's deform flare 4. The lower bound of 0.5 catches
			// a fringe vertex left sitting on its corner.
			EXPECT_LE((v.xyz - corner).Length(), 4.0f + 1e-3f) << "within the spread";
			EXPECT_GT((v.xyz - corner).Length(), 0.5f);
			EXPECT_LE(v.xyz.x, 1e-3f) << "never behind the quad's plane";
		}
	}
	// from behind its plane nothing is drawn
	view = TestView(&world, kuVec3(100, 0, 0), AxisAlongX());
	EXPECT_EQ(Deform("textures/dt/flare", src), nullptr);
}

// Sprites and tubes need vertices in fours with 6 indexes to a quad. Six vertices fail the first
// rule, and four vertices with 3 indexes pass it and fail the second. A flare takes one quad only,
// so six vertices are refused outright.
TEST_F(DeformTest, SurfacesTheDeformsCannotTakeWarnAndDrawNothing) {
	const std::vector<kuVec3> six = {kuVec3(0, 0, 0), kuVec3(1, 0, 0), kuVec3(1, 1, 0),
	                                 kuVec3(0, 1, 0), kuVec3(2, 0, 0), kuVec3(2, 1, 0)};
	const std::vector<kuVec3> four(six.begin(), six.begin() + 4);
	const struct {
		const char* material;
		std::vector<kuVec3> verts;
		std::vector<int> indexes;
		const char* warning;
	} cases[] = {
	    {"textures/dt/sprite", six, {0, 1, 2, 0, 2, 3, 1, 4, 5}, "R_AutospriteDeform: shader had odd vertex count"},
	    {"textures/dt/sprite", four, {0, 1, 2}, "R_AutospriteDeform: autosprite had odd index count"},
	    // raised as engine errors these would end the program on a model job
	    {"textures/dt/tube", six, {0, 1, 2, 0, 2, 3, 1, 4, 5}, "R_TubeDeform: shader had odd vertex count"},
	    {"textures/dt/tube", four, {0, 1, 2}, "R_TubeDeform: autosprite had odd index count"},
	    {"textures/dt/flare", six, {0, 1, 2, 0, 2, 3, 1, 4, 5}, "R_FlareDeform: not a single quad"},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.warning);
		// Without this, a warning from an earlier case could satisfy the check of this one.
		testCommon.Clear();
		EXPECT_EQ(Deform(c.material, Keep(Mesh(c.verts, c.indexes))), nullptr);
		EXPECT_TRUE(Warned(c.warning));
	}
}

// Triangles of an eye: the ball as quads in the x = 1 plane, one triangle about the origin and one at the
// focus, each island its own vertices.
struct eyeMesh_t {
	std::vector<kuVec3> verts;
	std::vector<int> indexes;
	void Tri(const kuVec3& a, const kuVec3& b, const kuVec3& c) {
		const int n = (int)verts.size();
		verts.insert(verts.end(), {a, b, c});
		indexes.insert(indexes.end(), {n, n + 1, n + 2});
	}
	// a strip of quads sharing edges: one island
	void Ball(int quads) {
		// Makes 2 * (quads + 1) vertices and 2 * quads triangles: Ball(2) has 6 vertices and 4
		// triangles, Ball(6) has 12 triangles.
		const int n = (int)verts.size();
		for (int k = 0; k <= quads; k++) {
			verts.push_back(kuVec3(1, -1.0f + 2.0f * k / quads, -1));
			verts.push_back(kuVec3(1, -1.0f + 2.0f * k / quads, 1));
		}
		for (int k = 0; k < quads; k++) {
			// Vertices come in pairs, bottom then top, so a is the bottom of column k, a + 1 its
			// top, and a + 2 and a + 3 the next column. Sharing those two with the next quad is
			// what joins the strip.
			const int a = n + 2 * k;
			indexes.insert(indexes.end(), {a, a + 2, a + 3, a, a + 3, a + 1});
		}
	}
};

TEST_F(DeformTest, AnEyeballAimsItsTextureFromTheOriginAtTheFocus) {
	eyeMesh_t eye;
	eye.Ball(2);
	// The expected middles are those of the bounds. Here y runs from -0.1 to 0.1 and gives 0,
	// where the average of the three corners would give about -0.033 and tilt the aim.
	eye.Tri(kuVec3(-0.1f, -0.1f, 0), kuVec3(0.1f, -0.1f, 0), kuVec3(0, 0.1f, 0));    // origin, middle (0, 0, 0)
	eye.Tri(kuVec3(10, 0, -0.1f), kuVec3(10, 0.1f, 0.1f), kuVec3(10, -0.1f, 0.1f));  // focus along +x
	srfTriangles_t* src = Keep(Mesh(eye.verts, eye.indexes));
	drawSurf_t* d = Deform("textures/dt/eye", src);
	ASSERT_NE(d, nullptr);
	const srfTriangles_t* out = d->frontEndTriangles;
	EXPECT_EQ(d->indexCount, 12) << "the ball only";
	// All 12 vertices are kept though only 4 of the 6 triangles are drawn, so the source's vertex
	// numbers stay valid in the output.
	EXPECT_EQ(out->numVerts, src->numVerts);
	// the ball's triangles, in the order the island grew
	std::vector<std::vector<int>> drawn, ball;
	for (int t = 0; t < 4; t++) {
		drawn.push_back({out->indexes[t * 3], out->indexes[t * 3 + 1], out->indexes[t * 3 + 2]});
		ball.push_back({src->indexes[t * 3], src->indexes[t * 3 + 1], src->indexes[t * 3 + 2]});
	}
	// Only the drawn list needs sorting, since Ball(2) already lists its triangles in rising
	// order: 0 2 3, 0 3 1, 2 4 5, 2 5 3. The order inside a triangle is left alone, so a flipped
	// winding would still fail.
	std::sort(drawn.begin(), drawn.end());
	EXPECT_EQ(drawn, ball);
	// axes: (1,0,0) x (0.45,0.89,0) points along +z, then +z x dir along +y
	for (int i = 0; i < 6; i++) {
		SCOPED_TRACE(i);
		const kuVec3& p = src->verts[i].xyz;
		// The line from origin to focus meets the ball at (1, 0, 0), which gets the texture's
		// middle (0.5, 0.5), while the corner (1, -1, -1) gets (-0.5, -0.5). The tolerance leaves
		// room for the rounding of stored coordinates.
		EXPECT_NEAR(out->verts[i].GetTexCoordS(), p.z + 0.5f, 2e-3f);
		EXPECT_NEAR(out->verts[i].GetTexCoordT(), p.y + 0.5f, 2e-3f);
	}

	// Deforms a mesh that must yield nothing and returns all that was reported. Prints and
	// warnings are joined, so the search finds a message in either.
	const auto printed = [this](const eyeMesh_t& m) {
		testCommon.Clear();
		EXPECT_EQ(Deform("textures/dt/eye", Keep(Mesh(m.verts, m.indexes))), nullptr);
		std::string all = testCommon.prints;
		for (const std::string& w : testCommon.warnings) {
			all += w;
		}
		return all;
	};
	eyeMesh_t two;
	two.Ball(2);
	two.Tri(kuVec3(-0.1f, -0.1f, 0), kuVec3(0.1f, -0.1f, 0), kuVec3(0, 0.1f, 0));
	EXPECT_NE(printed(two).find("R_EyeballDeform: 2 triangle islands\n"), std::string::npos);
	// Seven separate triangles are seven islands, but the expected message says 6: the count stops
	// at that limit.
	eyeMesh_t seven;
	for (int i = 0; i < 7; i++) {
		seven.Tri(kuVec3((float)i, 0, 0), kuVec3((float)i, 1, 0), kuVec3((float)i, 0, 1));
	}
	EXPECT_NE(printed(seven).find("R_EyeballDeform: 6 triangle islands\n"), std::string::npos);
	eyeMesh_t large;
	large.Ball(30);
	large.Ball(1);  // 62 triangles, 186 indexes
	EXPECT_NE(printed(large).find("R_EyeballDeform: too many triangles in surface"), std::string::npos);
	// an island past its ten triangles is a warning on the job, not the end of the program
	eyeMesh_t crowded;
	// Twelve triangles in the ball are more than an island holds. The two single triangles bring
	// the islands to the right number of three, so the triangle limit is the thing tested.
	crowded.Ball(6);
	crowded.Tri(kuVec3(-0.1f, -0.1f, 0), kuVec3(0.1f, -0.1f, 0), kuVec3(0, 0.1f, 0));
	crowded.Tri(kuVec3(10, 0, -0.1f), kuVec3(10, 0.1f, 0.1f), kuVec3(10, -0.1f, 0.1f));
	EXPECT_NE(printed(crowded).find("MAX_EYEBALL_TRIS"), std::string::npos);
}

// By area, the total of 1 and a stage count of 4096 give one particle. On every triangle the count
// applies to each, so there are 2 * 4096 = 8192 particles with 32768 vertices, still within reach
// of 16-bit indexes.
TEST_F(DeformTest, ParticlesEmitByAreaOrOnEveryTriangle) {
	// two triangles of area 0.5 each, the second the first moved by 5 along x
	const std::vector<kuVec3> p = {kuVec3(0, 0, 0), kuVec3(0, 1, 0), kuVec3(0, 0, 1),
	                               kuVec3(5, 0, 0), kuVec3(5, 1, 0), kuVec3(5, 0, 1)};
	srfTriangles_t* src = Keep(Mesh(p, {0, 1, 2, 3, 4, 5}, kuVec3(1, 0, 0)));
	const struct {
		const char* material;
		int particles;  // 4096 in the stage
	} cases[] = {{"textures/dt/smoke", 1}, {"textures/dt/smoke2", 4096 * 2}};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.material);
		drawSurf_t* base = Surface(c.material, src);
		drawSurf_t* d = R_DeformDrawSurf(base);
		ASSERT_NE(d, nullptr);
		EXPECT_NE(d, base) << "the emitting surface is the caller's to draw";
		EXPECT_EQ(d->lightChainNext, nullptr) << "one stage";
		EXPECT_EQ(d->material, declManager->FindMaterial("textures/dt/dot", false));
		EXPECT_EQ(d->entitySpace, &space);
		const srfTriangles_t* out = d->frontEndTriangles;
		EXPECT_EQ(out->numVerts, c.particles * 4);
		EXPECT_EQ(d->indexCount, c.particles * 6);
		// The two triangles share the diagonal from 0 to 3, so a particle's corners are numbered
		// row by row and not around the edge as a sprite's are.
		const uint16_t quad[6] = {0, 2, 3, 0, 3, 1};
		EXPECT_EQ(memcmp(out->indexes, quad, sizeof(quad)), 0);
		if (c.particles > 1) {
			// the generators restart on every triangle: the same pattern, moved with it
			const int half = c.particles / 2 * 4;
			// (the weights sum to a little less than 1: the move along x is a little less than 5)
			int same = 0;
			// The first triangle owns vertices 0 to 16383, so vertex 16384 + i is the twin of
			// vertex i. Counting the matches gives one failure with a number instead of thousands
			// of lines.
			for (int i = 0; i < half; i++) {
				const kuVec3 d = out->verts[half + i].xyz - out->verts[i].xyz;
				same += fabsf(d.y) < 1e-3f && fabsf(d.z) < 1e-3f && d.x > 4.0f && d.x < 5.001f;
			}
			EXPECT_EQ(same, half);
		}
		// a fixed seed: the same frame twice gives the same particles
		drawSurf_t* again = R_DeformDrawSurf(Surface(c.material, src));
		ASSERT_NE(again, nullptr);
		EXPECT_EQ(memcmp(again->frontEndTriangles->verts, out->verts, out->numVerts * sizeof(kuDrawVert)), 0);
	}
	r_skipParticles.SetInteger(1);
	// Skipped particles give no surface at all, unlike r_skipDeforms, which hands back the surface
	// it was given.
	EXPECT_EQ(Deform("textures/dt/smoke", src), nullptr);
	EXPECT_EQ(Deform("textures/dt/smoke2", src), nullptr);
	r_skipParticles.SetInteger(0);
	// more particles than 16-bit indexes reach: warned, nothing drawn
	std::vector<kuVec3> many;
	std::vector<int> manyIndexes;
	// Five triangles give 5 * 4096 * 4 = 81920 vertices, past the 65536 that a 16-bit index can
	// address. Four triangles would just fit.
	for (int t = 0; t < 5; t++) {
		many.insert(many.end(), {kuVec3(0, 0, (float)t), kuVec3(0, 1, (float)t), kuVec3(0, 0, (float)t + 1)});
		manyIndexes.insert(manyIndexes.end(), {3 * t, 3 * t + 1, 3 * t + 2});
	}
	testCommon.Clear();
	EXPECT_EQ(Deform("textures/dt/smoke2", Keep(Mesh(many, manyIndexes))), nullptr);
	EXPECT_TRUE(Warned("R_ParticleDeform"));
}

// Sprites and particles on the model jobs of many entities at once: the same surfaces on no job thread and
// on eight. Run under ThreadSanitizer too.
TEST_F(DeformTest, DeformsOnTheModelJobsGiveTheSameSurfacesOnOneThreadOrMany) {
	kuRenderModel* sprites = renderModelManager->AllocModel();
	sprites->InitEmpty("models/deformjobs");
	// One model carries both kinds, a sprite quad and an emitting triangle, so each entity's job
	// both replaces a surface and adds one.
	sprites->AddSurface(modelSurface_t{
	    0, declManager->FindMaterial("textures/dt/sprite", false),
	    TestMesh({kuVec3(0, -4, -4), kuVec3(0, 4, -4), kuVec3(0, 4, 4), kuVec3(0, -4, 4)}, {0, 1, 2, 0, 2, 3})});
	sprites->AddSurface(modelSurface_t{1, declManager->FindMaterial("textures/dt/puff", false),
	                                   TestMesh({kuVec3(0, -4, -4), kuVec3(0, 4, -4), kuVec3(0, 4, 4)}, {0, 1, 2})});
	sprites->FinishSurfaces();
	std::vector<int> handles;
	for (int i = 0; i < 64; i++) {
		renderEntity_s re;
		memset(&re, 0, sizeof(re));
		re.hModel = sprites;
		// An 8 by 8 grid with steps of 8: x runs from 20 to 76 and y from -30 to 26, all in front
		// of the viewer at x = -100.
		re.origin = kuVec3(20.0f + (float)(i % 8) * 8.0f, (float)(i / 8) * 8.0f - 30.0f, 0);
		re.axis = mat3_identity;
		handles.push_back(world.AddEntityDef(&re));
	}
	std::vector<std::string> runs;
	for (int threads : {0, 8}) {
		jobs_numThreads.SetInteger(threads);
		// Each run gets a new view with the same times, so the particles have the same ages and
		// the thread count is the only difference.
		view = TestView(&world, kuVec3(-100, 0, 0), AxisAlongX());
		view->viewParms.times[0] = view->viewParms.times[1] = 500;
		// The order matters: the view's lights and entities are found first, and the surfaces read
		// below are there only once the models have been added.
		world.FindViewLightsAndEntities();
		R_AddLights();
		R_AddModels();
		std::vector<std::string> surfaces;
		for (int i = 0; i < view->surfaceCount; i++) {
			const drawSurf_t* d = view->surfaceList[i];
			const srfTriangles_t* t = d->frontEndTriangles;
			// Material name, entity index and raw vertex bytes identify a surface by content.
			// Pointers could not be compared between runs.
			surfaces.push_back(std::string(d->material->GetName()) + ":" +
			                   std::to_string(d->entitySpace->entityDef->index) + ":" +
			                   std::string((const char*)t->verts, t->numVerts * sizeof(kuDrawVert)));
		}
		// The order in the view's list may depend on which job finishes first, so only the set of
		// surfaces is compared.
		std::sort(surfaces.begin(), surfaces.end());
		std::string all;
		for (const std::string& s : surfaces) {
			all += s;
		}
		// sprite, emitting surface and its particles for each of the 64
		EXPECT_EQ(view->surfaceCount, 64 * 3) << threads;
		runs.push_back(all);
	}
	// EXPECT_TRUE, because EXPECT_EQ would print both strings of raw vertex bytes on failure.
	EXPECT_TRUE(runs[0] == runs[1]);
	// The entities point at the model, so they are freed before it is deleted.
	for (int h : handles) {
		world.FreeEntityDef(h);
	}
	delete sprites;
}

}  // namespace
