// Static interactions with the renderer up: the light triangles and shadow volumes a triangle and a box keep
// under a point light, the pairs that stay empty, freeing, and showInteractionMemory.

#include <algorithm>
#include <vector>

#include "kulib/CmdArgs.h"
#include "renderer/RenderSystemLocal.h"
#include "renderer/materials/Material.h"
#include "renderer/models/Model.h"
#include "renderer/models/ModelManager.h"
#include "renderer/models/Model_local.h"
#include "renderer/tests/RenderTestFixture.h"
#include "renderer/world/Interaction.h"
#include "renderer/world/tests/ShadowTestMeshes.h"
#include "renderer/world/tests/TestWorlds.h"

namespace {

class DynamicBox : public kuRenderModelStatic {
public:
	const char* Name() const override { return "models/dynamicBox"; }
	kuBounds Bounds(const renderEntity_s*) const override { return kuBounds(kuVec3(-5, -5, -5), kuVec3(5, 5, 5)); }
	dynamicModel_t IsDynamicModel() const override { return DM_CONTINUOUS; }
	int NumSurfaces() const override { return 1; }
};

class InteractionTest : public RenderTest {
protected:
	static void SetUpTestSuite() {
		RenderTest::SetUpTestSuite();
		WriteTextFile(BasePath("materials/interactiontest.mtr"),
		              "lights/interactionLight { { map _white colored } }\n"
		              "textures/itest/lit { { blend diffusemap map _white } }\n"
		              "textures/itest/glass { translucent forceShadows { blend diffusemap map _white } }\n"
		              "textures/itest/noShadows { noShadows { blend diffusemap map _white } }\n"
		              "textures/itest/ambient { { blend add map _white } }\n");
	}
	void SetUp() override {
		RenderTest::SetUp();
		if (IsSkipped() || HasFatalFailure()) {
			return;
		}
		BuildRoomRow(world, 1);  // one area, x 0..100
		lightMaterial = declManager->FindMaterial("lights/interactionLight", false);
		ASSERT_NE(lightMaterial, nullptr);
	}
	void TearDown() override {
		world.FreeWorld();
		for (kuRenderModel* m : models) {
			delete m;
		}
		tr.mainWorld = nullptr;
		RenderTest::TearDown();
	}
	// A static model of one surface made of tri.
	kuRenderModel* Model(srfTriangles_t* tri, const char* material) {
		kuRenderModel* m = renderModelManager->AllocModel();
		m->InitEmpty("models/itest");
		m->AddSurface(modelSurface_t{0, declManager->FindMaterial(material, false), tri});
		m->FinishSurfaces();
		models.push_back(m);
		return m;
	}
	int AddEntity(kuRenderModel* model, const kuVec3& origin, bool noShadows = false) {
		renderEntity_s re;
		memset(&re, 0, sizeof(re));
		re.hModel = model;
		re.origin = origin;
		re.axis = mat3_identity;
		re.noShadowCasting = noShadows;
		return world.AddEntityDef(&re);
	}
	int AddLight(const kuVec3& origin, float radius) {
		renderLight_s rl;
		memset(&rl, 0, sizeof(rl));
		rl.origin = origin;
		rl.axis = mat3_identity;
		rl.isPointLight = true;
		rl.pointRadius = kuVec3(radius, radius, radius);
		rl.material = lightMaterial;
		return world.AddLightDef(&rl);
	}
	kuInteraction* Pair(int light, int entity) const {
		return world.interactionTable[light * world.interactionTableWidth + entity];
	}

	kuRenderWorldLocal world;
	std::vector<kuRenderModel*> models;
	const kuMaterial* lightMaterial = nullptr;
};

// The light 60 above the middle of the room, reaching 200 every way.
const kuVec3 LIGHT(50, 0, 60);

TEST_F(InteractionTest, ABoxUnderAPointLightKeepsItsTopAndItsWholeVolume) {
	kuRenderModel* box = Model(TestBox(), "textures/itest/lit");
	const int e = AddEntity(box, kuVec3(50, 0, 0));
	const int l = AddLight(LIGHT, 200);
	world.GenerateAllInteractions();
	kuInteraction* inter = Pair(l, e);
	ASSERT_NE(inter, nullptr);
	ASSERT_NE(inter, EMPTY_INTERACTION);
	EXPECT_TRUE(inter->staticInteraction);
	ASSERT_EQ(inter->numSurfaces, 1);
	const interactionSurface_t& s = inter->surfaces[0];
	const srfTriangles_t* tri = box->Surface(0)->geometry;

	// light triangles: the two of the top face
	ASSERT_EQ(s.numLightTrisIndexes, 6);
	EXPECT_TRUE(kuVertexCache::CacheIsStatic(s.lightTrisIndexCache));

	// four silhouette edges round the top, caps of the ten triangles facing away
	EXPECT_EQ(s.numShadowIndexes, 6 * (4 + 10));
	EXPECT_EQ(s.numShadowIndexesNoCaps, 6 * 4);
	EXPECT_TRUE(kuVertexCache::CacheIsStatic(s.shadowIndexCache));
	ASSERT_NE(s.shadowIndexes, nullptr);
	for (int q = 0; q < 24; q += 6) {
		const uint16_t* quad = s.shadowIndexes + q;
		EXPECT_EQ(quad[0] & 1, 0) << "starts at the vertex";
		EXPECT_EQ(quad[5] & 1, 1) << "ends projected";
		EXPECT_EQ(quad[0], quad[3] & ~1) << q;
	}
	// the first cap is the bottom face's first triangle (i0, i1, i2), reversed near and projected far
	const uint16_t* cap = s.shadowIndexes + 24;
	const uint16_t* bottom = tri->indexes + 6;
	const uint16_t want[6] = {(uint16_t)(2 * bottom[2]),     (uint16_t)(2 * bottom[1]),
	                          (uint16_t)(2 * bottom[0]),     (uint16_t)(2 * bottom[0] + 1),
	                          (uint16_t)(2 * bottom[1] + 1), (uint16_t)(2 * bottom[2] + 1)};
	EXPECT_TRUE(std::equal(want, want + 6, cap));
}

TEST_F(InteractionTest, SurfaceKindsGiveTheirLightTrianglesAndVolumes) {
	struct surfaceCase_t {
		const char* name;
		bool box;
		bool facingUp;  // for the triangle
		const char* material;
		float lightRadius;
		int lightIndexes;
		int shadowIndexes;
		int noCaps;
	} cases[] = {
	    {"triangle facing the light: lit, no shadow", false, true, "textures/itest/lit", 200, 3, 0, 0},
	    {"triangle facing away: open edges and both caps", false, false, "textures/itest/lit", 200, 0, 24, 18},
	    // translucent also means no self shadow, so its back faces are lit too
	    {"translucent box forced to shadow: its volume is never drawn without caps", true, false,
	     "textures/itest/glass", 200, 36, 84, 84},
	    {"noShadows: every face lit, no volume", true, false, "textures/itest/noShadows", 200, 36, 0, 0},
	    // the light reaches z 5 downwards: the bottom is outside, casts nothing and turns its edges into silhouettes
	    {"box half outside the light", true, false, "textures/itest/lit", 55, 6, 6 * (8 + 8), 6 * 8},
	};
	for (const surfaceCase_t& c : cases) {
		world.FreeDefs();
		srfTriangles_t* tri =
		    c.box ? TestBox()
		          : (c.facingUp ? TestMesh({kuVec3(0, 0, 0), kuVec3(0, 10, 0), kuVec3(10, 0, 0)}, {0, 1, 2})
		                        : TestMesh({kuVec3(0, 0, 0), kuVec3(10, 0, 0), kuVec3(0, 10, 0)}, {0, 1, 2}));
		const int e = AddEntity(Model(tri, c.material), kuVec3(50, 0, 0));
		const int l = AddLight(LIGHT, c.lightRadius);
		world.GenerateAllInteractions();
		const kuInteraction* inter = Pair(l, e);
		ASSERT_NE(inter, nullptr) << c.name;
		ASSERT_NE(inter, EMPTY_INTERACTION) << c.name << ": a pair that reached the shadow step is not empty";
		ASSERT_EQ(inter->numSurfaces, 1) << c.name;
		EXPECT_EQ(inter->surfaces[0].numLightTrisIndexes, c.lightIndexes) << c.name;
		EXPECT_EQ(inter->surfaces[0].numShadowIndexes, c.shadowIndexes) << c.name;
		EXPECT_EQ(inter->surfaces[0].numShadowIndexesNoCaps, c.noCaps) << c.name;
	}
}

TEST_F(InteractionTest, PairsWithNothingToLightOrShadowAreEmpty) {
	kuRenderModel* box = Model(TestBox(), "textures/itest/lit");
	kuRenderModel* ambient = Model(TestBox(), "textures/itest/ambient");
	DynamicBox dynamicBox;
	const int far = AddEntity(box, kuVec3(50, 0, -500));  // in the area, out of the light
	const int dynamic = AddEntity(&dynamicBox, kuVec3(50, 0, 0));
	const int unlitUnshadowed = AddEntity(ambient, kuVec3(50, 0, 0), true);
	const int lit = AddEntity(box, kuVec3(50, 0, 0));
	const int l = AddLight(LIGHT, 200);
	world.GenerateAllInteractions();
	for (int e : {far, dynamic, unlitUnshadowed}) {
		EXPECT_EQ(Pair(l, e), EMPTY_INTERACTION) << e;
	}
	// empty pairs gather behind the others in the light's list
	const kuInteraction* first = world.lightDefList[l]->firstInteraction;
	ASSERT_NE(first, nullptr);
	EXPECT_EQ(first->entityDef->index, lit);
	EXPECT_EQ(first->numSurfaces, 1);
	for (const kuInteraction* i = first->lightNext; i != nullptr; i = i->lightNext) {
		EXPECT_EQ(i->numSurfaces, 0);
	}

	tr.mainWorld = &world;
	kuCmdArgs args("showInteractionMemory", false);
	testCommon.prints.clear();
	R_ShowInteractionMemory_f(args);
	EXPECT_EQ(testCommon.prints,
	          "4 entities with 4 total interactions\n"
	          "0 deferred interactions, 3 empty interactions\n"
	          "    6 indexes in     1 light tris\n"
	          "   84 indexes in     1 shadow tris\n"
	          "1 maxInteractionsForEntity\n"
	          "1 maxInteractionsForLight\n");

	// freed surfaces make the pair dynamic; freeing a def clears empty entries too
	Pair(l, lit)->FreeSurfaces();
	EXPECT_EQ(Pair(l, lit)->numSurfaces, -1);
	EXPECT_FALSE(Pair(l, lit)->staticInteraction);
	world.FreeEntityDef(far);
	EXPECT_EQ(Pair(l, far), nullptr);
	testCommon.prints.clear();
	R_ShowInteractionMemory_f(args);
	EXPECT_NE(testCommon.prints.find("1 deferred interactions, 2 empty interactions\n"), std::string::npos)
	    << testCommon.prints;

	world.FreeDefs();
	testCommon.prints.clear();
	R_ShowInteractionMemory_f(args);
	EXPECT_EQ(testCommon.prints,
	          "0 entities with 0 total interactions\n0 deferred interactions, 0 empty interactions\n"
	          "    0 indexes in     0 light tris\n    0 indexes in     0 shadow tris\n"
	          "0 maxInteractionsForEntity\n0 maxInteractionsForLight\n");
}

// Two generated maps with lights and a box, loaded in turn as a map change loads them: the static buffers
// start over at every level load, so map after map never runs out of static index memory.
TEST_F(InteractionTest, LoadingTwoMapsInTurnFiftyTimesEndsNormally) {
	for (const char* name : {"a", "b"}) {
		const std::string path = BasePath(std::string("maps/itest/") + name + ".proc");
		ASSERT_EQ(system(("mkdir -p '" + BasePath("maps/itest") + "' && /usr/bin/python3 tools/make_world.py '" + path +
		                  "' --rooms 6 --tris-per-room 12000 --material textures/itest/lit")
		                     .c_str()),
		          0);
	}
	kuRenderModel* box = Model(TestBox(), "textures/itest/lit");
	int used[2] = {};
	for (int i = 0; i < 100; i++) {
		renderSystem->BeginLevelLoad();
		ASSERT_TRUE(world.InitFromMap(i % 2 == 0 ? "maps/itest/a.map" : "maps/itest/b.map")) << i;
		for (int room = 0; room < 6; room++) {
			AddEntity(box, kuVec3(room * 100.0f + 50.0f, 0, 0));
			AddLight(kuVec3(room * 100.0f + 50.0f, 0, 30), 90);
		}
		world.GenerateAllInteractions();
		renderSystem->EndLevelLoad();
		ASSERT_TRUE(testCommon.fatalErrors.empty()) << i << ": " << testCommon.fatalErrors.back();
		if (i < 2) {
			used[i] = vertexCache.staticData.indexMemUsed.load();
			EXPECT_GT(used[i], 100 * 1024) << "the light triangles of the rooms' floors and ceilings";
		} else {
			ASSERT_EQ(vertexCache.staticData.indexMemUsed.load(), used[i % 2]) << i;
		}
	}
	EXPECT_GT(100 * used[0], STATIC_INDEX_MEMORY) << "without starting over, the loads would not fit";
}

}  // namespace
