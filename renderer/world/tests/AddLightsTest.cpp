// The light pass on worlds built in code: lights that add nothing leave the view, scissors fit the projected
// light, each entity's state for each light, shadow-only entities, pre-light shadows, the final light order,
// and any number of job threads (and lights past the job list's 2048) giving the serial result.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/console/CVarSystem.h"
#include "framework/decls/tests/DeclTestFixture.h"
#include "kulib/CVar.h"
#include "kulib/ParallelJobList.h"
#include "renderer/RenderLocal.h"
#include "renderer/materials/Material.h"
#include "renderer/models/Model.h"
#include "renderer/models/Model_local.h"
#include "renderer/world/FrontEnd.h"
#include "renderer/world/ShadowVolume.h"
#include "renderer/world/tests/ShadowTestMeshes.h"
#include "renderer/world/tests/TestWorlds.h"
#include "tests/support/TestCommon.h"

namespace {

// Runs the front end's light pass on a small built world and reads back the view light records it
// leaves. The fixture makes two rooms joined by a portal, and each test adds entities and lights
// to them by handle. View() then sets up a view, floods it through the portals and calls
// R_AddLights, in that order, because the light pass works on the lists the flood builds. Lit()
// and State() look a handle up in the latest view, so records fetched before another View() belong
// to the earlier one. Some tests change cvars to compare modes, and TearDown() puts those back.
class BoxModel : public kuRenderModelStatic {
public:
	const char* Name() const override { return "models/box"; }
	kuBounds Bounds(const renderEntity_s*) const override {
		return kuBounds(kuVec3(-10, -10, -10), kuVec3(10, 10, 10));
	}
};

// A light's pre-computed shadow: one surface of world-space shadow geometry.
class PreLightModel : public kuRenderModelStatic {
public:
	// The bounds are set by hand to x 95 to 105, across the portal plane at x 100. Two shadow
	// vertices are allocated for each vertex of the box, and surface refers to the same triangles
	// without copying them.
	PreLightModel() {
		tri = TestBox(5.0f);
		tri->bounds = kuBounds(kuVec3(95, -5, -5), kuVec3(105, 5, 5));
		R_AllocStaticTriSurfPreLightShadowVerts(tri, tri->numVerts * 2);
		surface = modelSurface_t{0, nullptr, tri};
	}
	// The model owns tri and surface merely points to it, so the triangles are freed here and
	// nowhere else in the class.
	~PreLightModel() override { R_FreeStaticTriSurf(tri); }
	const char* Name() const override { return "_prelight_test"; }
	kuBounds Bounds(const renderEntity_s*) const override { return tri->bounds; }
	int NumSurfaces() const override { return 1; }
	const modelSurface_t* Surface(int i) const override { return i == 0 ? &surface : nullptr; }
	srfTriangles_t* tri;
	modelSurface_t surface;
};

class AddLightsTest : public DeclTest {
protected:
	// The job manager is set up once for the suite, before the SetUp() of each test asks it for a
	// job list.
	static void SetUpTestSuite() { parallelJobManager->Init(); }
	void SetUp() override {
		DeclTest::SetUp();
		// The conditional light's stage depends on parm3. AddLight() zeroes the record and fills
		// parms 0 to 2, so parm3 stays 0 and that stage is off whatever color is passed.
		Put("materials/lights.mtr",
		    "lights/defaultPointLight { }\n"
		    "lights/defaultProjectedLight { }\n"
		    "lights/round { { map _white colored zeroClamp } }\n"
		    "lights/conditional { { if parm3 map _white colored } }\n"
		    "lights/fog { fogLight { map _white colored } }\n"
		    "lights/blend { blendLight { map _white colored } }\n"
		    "lights/noShadows { noShadows { map _white colored } }\n");
		Start();
		testCommon.Clear();
		R_InitFrameData();
		tr.viewCounter = 1;
		tr.renderWorlds.Append(&world);
		tr.identityEntity.modelMatrix[0] = tr.identityEntity.modelMatrix[5] = tr.identityEntity.modelMatrix[10] = 1.0f;
		tr.frontEndJobs =
		    parallelJobManager->AllocJobList(JOBLIST_RENDERER_FRONTEND, JOBLIST_PRIO_MEDIUM, 2048, 0, nullptr);
		BuildRoomRow(world, 2);  // rooms x 0..100 and 100..200, a portal of half-size 40 between
	}
	// The tr globals outlive the fixture, so they must not keep pointers to its job list, world or
	// view. The world is freed while frame memory still exists. Cvars are global too, and a mode
	// left by one test would change the next.
	void TearDown() override {
		parallelJobManager->FreeJobList(tr.frontEndJobs);
		tr.frontEndJobs = nullptr;
		world.FreeWorld();
		tr.renderWorlds.Remove(&world);
		tr.currentViewDef = nullptr;
		R_ShutdownFrameData();
		r_useLightScissors.SetInteger(3);  // the defaults
		r_useAreasConnectedForShadowCulling.SetInteger(2);
		r_skipPrelightShadows.SetBool(false);
		r_useParallelAddShadows.SetInteger(1);
		jobs_numThreads.SetInteger(2);
		DeclTest::TearDown();
	}
	// Returns the handle, which indexes entityDefList and each light's entityStates. The box
	// reaches 10 units from its origin, so an entity at x 100 spans 90 to 110 and lies in both
	// rooms.
	int AddEntity(const kuVec3& origin, bool noShadows = false) {
		renderEntity_s re;
		memset(&re, 0, sizeof(re));
		re.hModel = &box;
		re.origin = origin;
		re.axis = mat3_identity;
		re.noShadowCasting = noShadows;
		return world.AddEntityDef(&re);
	}
	// The radius is the same on each axis and the axes are the world's, so a light at x 150 with
	// radius 20 spans x 130 to 170.
	int AddLight(const kuVec3& origin, float radius, const char* material = "lights/round", float color = 1.0f,
	             kuRenderModel* prelit = nullptr) {
		renderLight_s rl;
		memset(&rl, 0, sizeof(rl));
		rl.origin = origin;
		rl.axis = mat3_identity;
		rl.isPointLight = true;
		rl.pointRadius = kuVec3(radius, radius, radius);
		rl.material = declManager->FindMaterial(material);
		rl.materialParms[0] = rl.materialParms[1] = rl.materialParms[2] = color;
		rl.prelitShadowModel = prelit;
		return world.AddLightDef(&rl);
	}
	// Floods from the eye, looking down +x, and runs the light pass.
	void View(const kuVec3& eye = kuVec3(60, 0, 0)) {
		view = TestView(&world, eye, AxisAlongX());
		world.FindViewLightsAndEntities();
		R_AddLights();
	}
	// Matches by light definition, because the list is not kept in handle order. Returns null for
	// a light that is not in the view, so callers check that before using State(), which
	// dereferences the result.
	const viewLight_t* Lit(int handle) const {
		const kuRenderLightLocal* light = world.lightDefList[handle];
		for (const viewLight_t* v = view->lightList; v != nullptr; v = v->next) {
			if (v->lightDef == light) {
				return v;
			}
		}
		return nullptr;
	}
	int State(int light, int entity) const { return Lit(light)->entityStates[entity]; }
	// True also for an entity that merely casts a shadow into the view, since such an entity is
	// given a view entity with an empty scissor.
	bool Seen(int handle) const { return world.entityDefList[handle]->viewCount == tr.viewCounter; }

	kuRenderWorldLocal world;
	viewDef_t* view = nullptr;
	BoxModel box;
};

TEST_F(AddLightsTest, LightsThatAddNothingLeaveTheView) {
	// A round light of color 0.0005 counts as adding nothing, while fog and blend lights stay even
	// at color 0. The lights share one place and radius, so material and color alone decide the
	// outcome.
	struct dropCase_t {
		const char* material;
		float color;
		bool kept;
	} cases[] = {
	    {"lights/round", 1.0f, true}, {"lights/round", 0.0005f, false}, {"lights/conditional", 1.0f, false},
	    {"lights/fog", 0.0f, true},   {"lights/blend", 0.0f, true},
	};
	std::vector<int> handles;
	for (const dropCase_t& c : cases) {
		handles.push_back(AddLight(kuVec3(80, 0, 0), 50, c.material, c.color));
	}
	// It spans x 5 to 35, while the eye is at x 60 looking along +x.
	const int behind = AddLight(kuVec3(20, 0, 0), 15);  // reaches the room but not the view
	View();
	for (size_t i = 0; i < handles.size(); i++) {
		EXPECT_EQ(Lit(handles[i]) != nullptr, cases[i].kept) << cases[i].material << " " << cases[i].color;
		if (!cases[i].kept) {
			// A dropped light must also lose its mark on the definition. Were viewCount left at
			// tr.viewCounter, code comparing the two would still take the light as part of this
			// view.
			EXPECT_EQ(world.lightDefList[handles[i]]->viewCount, -1);
		}
	}
	EXPECT_EQ(Lit(behind), nullptr) << "its volume is behind the eye";
	// The three are the round light at full color, the fog light and the blend light.
	EXPECT_EQ(tr.frontEndCounters.c_viewLights, 3);
	const viewLight_t* kept = Lit(handles[0]);
	ASSERT_NE(kept->materialRegisters, nullptr);
	EXPECT_EQ(kept->lightShader, world.lightDefList[handles[0]]->lightShader);
	EXPECT_EQ(kept->globalLightOrigin, kuVec3(80, 0, 0));
}

TEST_F(AddLightsTest, TheScissorFitsTheProjectedLight) {
	const int l = AddLight(kuVec3(150, 0, 0), 20);  // in the far room, seen through the portal
	struct scissorCase_t {
		int mode;
		bool fitted;
	} cases[] = {{0, false}, {1, true}, {2, true}, {3, true}};
	for (const scissorCase_t& c : cases) {
		r_useLightScissors.SetInteger(c.mode);
		View();
		const viewLight_t* v = Lit(l);
		ASSERT_NE(v, nullptr) << c.mode;
		// The portal's half-size is 40 and it stands 40 ahead of the eye, so across the screen it
		// reaches the edges of a 90 degree view. The light's 20 / 70 lies well inside that, so
		// clipping to the portal does not alter the width expected below.
		const kuScreenRect& portal = world.areaViewRects[1];
		if (!c.fitted) {
			EXPECT_TRUE(v->scissor.Equals(portal)) << "as the flood left it";
			EXPECT_EQ(v->scissor.zmin, 0.0f);
			EXPECT_EQ(v->scissor.zmax, 1.0f);
			continue;
		}
		// its near face 20 either side at 70 ahead, with a 90 degree view: 20 / 70 of the half width each way
		EXPECT_NEAR(v->scissor.x2 - v->scissor.x1, 639 * 20.0f / 70.0f + 2, 4) << c.mode;
		// The light is centred on the view axis, so its edges mirror each other: about 228 and
		// 411, which add up to 639.
		EXPECT_NEAR(v->scissor.x1 + v->scissor.x2, 639, 3) << c.mode;
		EXPECT_GE(v->scissor.x1, portal.x1);
		EXPECT_LE(v->scissor.x2, portal.x2);
		EXPECT_GT(v->scissor.zmin, 0.0f);
		EXPECT_LT(v->scissor.zmin, v->scissor.zmax);
		EXPECT_LE(v->scissor.zmax, 1.0f);
	}
}

TEST_F(AddLightsTest, EachEntityGetsItsStateOncePerLight) {
	const int visible = AddEntity(kuVec3(80, 0, 0));
	// Casting no shadow makes no difference to an entity in view, which is still lit. It matters
	// for the one behind the eye, whose shadow would be the sole reason to keep it.
	const int visibleNoShadow = AddEntity(kuVec3(80, 30, 0), true);
	const int behindEye = AddEntity(kuVec3(20, 0, 0));
	const int behindNoShadow = AddEntity(kuVec3(20, 30, 0), true);
	const int straddling = AddEntity(kuVec3(100, 0, 0));  // in both rooms
	// From x 50 the light throws the shadow of the entity at x 20 towards -x, and the eye at 60
	// looks the other way. From x 2 it throws it towards +x, past the eye and into the view.
	const int mid = AddLight(kuVec3(50, 0, 0), 150);      // shadows behindEye away from the view
	const int back = AddLight(kuVec3(2, 0, 0), 150);      // shadows behindEye into the view
	const int unshadowed = AddLight(kuVec3(4, 0, 0), 150, "lights/noShadows");
	View();
	// The entity behind the eye shows that the state belongs to the pair: skipped for mid and
	// unshadowed, interacting for back. The straddling entity is in two areas the lights reach,
	// yet has one state per light.
	struct stateCase_t {
		int light, entity, state;
	} cases[] = {
	    {mid, visible, LIGHT_ENTITY_INTERACTS},        {mid, visibleNoShadow, LIGHT_ENTITY_INTERACTS},
	    {mid, behindEye, LIGHT_ENTITY_SKIPPED},        {mid, behindNoShadow, LIGHT_ENTITY_SKIPPED},
	    {mid, straddling, LIGHT_ENTITY_INTERACTS},     {back, behindEye, LIGHT_ENTITY_INTERACTS},
	    {back, behindNoShadow, LIGHT_ENTITY_SKIPPED},  {unshadowed, visible, LIGHT_ENTITY_INTERACTS},
	    {unshadowed, behindEye, LIGHT_ENTITY_SKIPPED},
	};
	for (const stateCase_t& c : cases) {
		ASSERT_NE(Lit(c.light), nullptr) << c.light;
		EXPECT_EQ(State(c.light, c.entity), c.state) << "light " << c.light << " entity " << c.entity;
	}
	// only the back light's shadow of the entity behind the eye makes it a shadow-only view entity
	const viewLight_t* v = Lit(back);
	ASSERT_NE(v->shadowOnlyEntities, nullptr);
	EXPECT_EQ(v->shadowOnlyEntities->edef->index, behindEye);
	// One entry exactly: a duplicate would have the entity's shadow handled twice for this light.
	EXPECT_EQ(v->shadowOnlyEntities->next, nullptr);
	EXPECT_EQ(Lit(mid)->shadowOnlyEntities, nullptr);
	EXPECT_TRUE(Seen(behindEye));
	EXPECT_TRUE(world.entityDefList[behindEye]->viewEntity->scissor.IsEmpty()) << "a shadow caster, not seen";
	EXPECT_FALSE(Seen(behindNoShadow));
}

TEST_F(AddLightsTest, EntitiesCutOffByClosedDoorsAreNotExamined) {
	const int far = AddEntity(kuVec3(150, 0, 0));
	const int nearby = AddEntity(kuVec3(80, 0, 0));
	// Its volume reaches past x 100 and so into the far room. The far entity at x 150 throws its
	// shadow along +x, the way the eye looks, so by geometry alone it could matter to the view.
	const int l = AddLight(kuVec3(90, 0, 0), 150);
	world.SetPortalState(1, PORTAL_BLOCKS_VIEW);
	struct doorCase_t {
		int mode;
		// Mode 2 leaves the far entity unchecked, since its area cannot be reached from the eye's
		// through portals open to view. Modes 1 and 0 examine it, and its shadow test then accepts
		// it.
		int farState;
	} cases[] = {{2, LIGHT_ENTITY_UNCHECKED}, {1, LIGHT_ENTITY_INTERACTS}, {0, LIGHT_ENTITY_INTERACTS}};
	for (const doorCase_t& c : cases) {
		r_useAreasConnectedForShadowCulling.SetInteger(c.mode);
		View();
		ASSERT_NE(Lit(l), nullptr);
		EXPECT_EQ(State(l, far), c.farState) << c.mode << ": unseen behind the door, examined only by its shadow";
		EXPECT_EQ(State(l, nearby), LIGHT_ENTITY_INTERACTS) << c.mode;
	}
}

TEST_F(AddLightsTest, PreLightShadowsGetASurfaceAndAJob) {
	PreLightModel prelit;
	const int l = AddLight(kuVec3(150, 0, 20), 100, "lights/round", 1.0f, &prelit);
	// With skip the surface is still linked but has no indexes, so it draws nothing. With parallel
	// 0 the job has finished when the light pass returns. With parallel 1 it sits in
	// tr.frontEndJobs until the list is submitted.
	struct prelitCase_t {
		bool skip;
		int parallel;
	} cases[] = {{true, 1}, {false, 0}, {false, 1}};
	for (const prelitCase_t& c : cases) {
		r_skipPrelightShadows.SetBool(c.skip);
		r_useParallelAddShadows.SetInteger(c.parallel);
		View();
		const viewLight_t* v = Lit(l);
		ASSERT_NE(v, nullptr);
		const drawSurf_t* shadow = v->globalShadowSurfaces;
		ASSERT_NE(shadow, nullptr) << c.skip;
		EXPECT_EQ(shadow->lightChainNext, nullptr);
		EXPECT_EQ(shadow->frontEndTriangles, prelit.tri);
		// Pre-light shadow geometry is already in world space, so it is drawn with the view's
		// identity world entity and not with a space of the light's own.
		EXPECT_EQ(shadow->entitySpace, &view->worldSpaceEntity);
		EXPECT_EQ(v->prelitShadowJobs, nullptr) << "queued or run, the list is emptied";
		if (c.skip) {
			EXPECT_EQ(R_GetShadowJobState(shadow), SHADOW_VOLUME_DONE);
			EXPECT_EQ(shadow->indexCount, 0);
			continue;
		}
		// The state has to be read as pending before Submit(), because afterwards a job thread may
		// finish at any moment. The index count is read after Wait() for the same reason.
		if (c.parallel == 1) {
			EXPECT_EQ(R_GetShadowJobState(shadow), SHADOW_VOLUME_PENDING) << "waits for the model pass's batch";
			tr.frontEndJobs->Submit();
			tr.frontEndJobs->Wait();
		}
		EXPECT_EQ(R_GetShadowJobState(shadow), SHADOW_VOLUME_DONE);
		EXPECT_EQ(shadow->indexCount, prelit.tri->numIndexes) << "drawn whole";
	}
}

TEST_F(AddLightsTest, TheOptimizedListDropsUselessShadowsAndRunsFromTheLargestScissor) {
	const int a = AddLight(kuVec3(90, 0, 0), 30);
	const int b = AddLight(kuVec3(91, 0, 0), 30);
	const int c = AddLight(kuVec3(92, 0, 0), 30);
	const int d = AddLight(kuVec3(93, 0, 0), 30);
	View();
	// a, b and c each light one surface of a different size; d lights nothing but shadows something
	drawSurf_t* surfs = static_cast<drawSurf_t*>(R_ClearedFrameAlloc(5 * sizeof(drawSurf_t), FRAME_KIND_OTHER));
	surfs[0].scissor = {300, 200, 310, 210, 0, 1};
	surfs[1].scissor = {200, 100, 400, 300, 0, 1};
	surfs[2].scissor = {250, 150, 350, 250, 0, 1};
	surfs[3].scissor = {0, 0, 639, 479, 0, 1};  // b's shadow
	viewLight_t* v[4];
	for (int i = 0; i < 4; i++) {
		// The four lights are the first in a fresh world and have handles 0 to 3, so a to d serve
		// both as handles and as indexes into v.
		v[i] = const_cast<viewLight_t*>(Lit(i));
		ASSERT_NE(v[i], nullptr);
	}
	v[a]->globalLightSurfaces = &surfs[0];
	v[b]->globalLightSurfaces = &surfs[1];
	v[b]->globalShadowSurfaces = &surfs[3];
	v[c]->globalLightSurfaces = &surfs[2];
	v[d]->globalShadowSurfaces = &surfs[4];
	R_OptimizeViewLightsList();
	EXPECT_EQ(v[d]->globalShadowSurfaces, nullptr) << "a light that lights nothing casts no shadows";
	EXPECT_TRUE(surfs[3].scissor.Equals(surfs[1].scissor)) << "shadows only where interactions are drawn";
	EXPECT_TRUE(v[b]->scissor.Equals(surfs[1].scissor)) << "the light only where its surfaces are";
	EXPECT_TRUE(v[d]->scissor.IsEmpty());
	std::vector<int> order;
	for (const viewLight_t* l = view->lightList; l != nullptr; l = l->next) {
		order.push_back(l->lightDef->index);
	}
	// The lit scissors are 200, 100 and 10 pixels a side for b, c and a, and d's is empty and goes
	// last. The order is neither that of creation nor its reverse, so it cannot come out right
	// without the sort.
	EXPECT_EQ(order, (std::vector<int>{b, c, a, d}));
}

// What a light pass left in the view lights, in list order.
std::string Snapshot(const viewDef_t* view, int numEntities) {
	std::string s;
	for (const viewLight_t* v = view->lightList; v != nullptr; v = v->next) {
		s += std::to_string(v->lightDef->index) + ":" + std::to_string(v->scissor.x1) + "," +
		     std::to_string(v->scissor.y1) + "," + std::to_string(v->scissor.x2) + "," + std::to_string(v->scissor.y2) +
		     "," + std::to_string(v->scissor.zmin) + "," + std::to_string(v->scissor.zmax) + " states ";
		for (int e = 0; e < numEntities; e++) {
			s += (char)('0' + v->entityStates[e]);
		}
		s += " shadowOnly";
		for (const shadowOnlyEntity_t* n = v->shadowOnlyEntities; n != nullptr; n = n->next) {
			s += " " + std::to_string(n->edef->index);
		}
		for (const drawSurf_t* d = v->globalShadowSurfaces; d != nullptr; d = d->lightChainNext) {
			s += " shadow " + std::to_string(d->indexCount) + "/" + std::to_string(d->zFailShadow) + "/" +
			     std::to_string(R_GetShadowJobState(d));
		}
		s += "\n";
	}
	return s;
}

// More view lights than the front-end list's 2048 jobs, with entities and pre-light shadows, on no job
// thread and on eight: the same view lights, states, chains and shadow records.
TEST_F(AddLightsTest, EightThreadsGiveTheSerialLightPass) {
	PreLightModel prelit;
	const int numEntities = 40;
	for (int i = 0; i < numEntities; i++) {
		AddEntity(kuVec3(15.0f + (float)(i % 18) * 10.0f, (float)(i % 5) * 20.0f - 40.0f, (float)(i % 3) * 15.0f));
	}
	const int numLights = 2400;
	// The remainders mix places, sizes, materials and shadows. One light in 13 is black and gets
	// dropped: 185 of 2400, which leaves 2215, still above 2048. Each light reaches past the eye
	// at x 8, even the first, which spans x -15 to 25.
	for (int i = 0; i < numLights; i++) {
		AddLight(kuVec3(5.0f + (float)(i % 190), (float)(i % 7) * 10.0f - 30.0f, (float)(i % 4) * 10.0f),
		         20.0f + (float)(i % 9) * 15.0f, i % 11 == 0 ? "lights/noShadows" : "lights/round",
		         i % 13 == 0 ? 0.0f : 1.0f, i % 17 == 0 ? &prelit : nullptr);
	}
	std::string results[2];
	const int threads[2] = {0, 8};
	for (int run = 0; run < 2; run++) {
		jobs_numThreads.SetInteger(threads[run]);
		// The same world serves both runs, so thread count is what differs. View() replaces view,
		// and the checks after the loop therefore look at the run on eight threads.
		View(kuVec3(8, 0, 5));
		tr.frontEndJobs->Submit();  // the queued pre-light jobs
		tr.frontEndJobs->Wait();
		results[run] = Snapshot(view, numEntities);
	}
	EXPECT_EQ(results[0], results[1]);
	int kept = 0;
	for (const viewLight_t* v = view->lightList; v != nullptr; v = v->next) {
		kept++;
		ASSERT_NE(v->entityStates, nullptr) << "every light past 2048 was run";
	}
	EXPECT_GT(kept, 2048);
	// Equal snapshots would also come from two runs that made no shadows. 36 is the box's full
	// index count, 12 triangles of 3, so finding it proves the jobs did their work.
	EXPECT_NE(results[0].find("shadow 36/"), std::string::npos) << "pre-light shadows were made and run";
}

}  // namespace
