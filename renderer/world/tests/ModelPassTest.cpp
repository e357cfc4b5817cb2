// The model pass after the light pass, with the renderer up: a box's ambient surface, its light surfaces and
// shadow surfaces for a static and a dynamic pair with the jobs' results, and the same chains and records on
// no job thread and on eight, past the list's 2048 jobs.

#include <atomic>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "renderer/RenderSystemLocal.h"
#include "renderer/materials/Material.h"
#include "renderer/models/Model.h"
#include "renderer/models/ModelManager.h"
#include "renderer/models/Model_local.h"
#include "renderer/tests/RenderTestFixture.h"
#include "renderer/world/FrontEnd.h"
#include "renderer/world/Interaction.h"
#include "renderer/world/tests/ShadowTestMeshes.h"
#include "renderer/world/tests/TestWorlds.h"

namespace {

// Each test fills a one-room world with entities and lights, runs the front end for one view
// through Render, and reads the surfaces and light chains left in that view. Control goes from the
// view to the visible lights and entities, then to the light pass and the model pass, whose jobs
// write their results into the draw surfaces. The thread count, the console variables and the
// counters are global state, so a test sets what it depends on before its run rather than assuming
// it. Two tests go beneath this path and call the batched job helper and the joint setup directly.
class ModelPassTest : public RenderTest {
protected:
	static void SetUpTestSuite() {
		RenderTest::SetUpTestSuite();
		// The surface materials differ in what the passes must do for them: lit has a diffuse
		// stage for lights to act on, plain has only an ambient stage, and sprite and smoke put a
		// deform in front of the diffuse stage.
		WriteTextFile(BasePath("materials/modelpasstest.mtr"),
		              "lights/modelPassLight { { map _white colored } }\n"
		              "textures/mptest/lit { { blend diffusemap map _white } }\n"
		              "textures/mptest/plain { { map _white } }\n"
		              "textures/mptest/sprite { deform sprite { blend diffusemap map _white } }\n"
		              "textures/mptest/smoke { deform particle smokeless { blend diffusemap map _white } }\n");
	}
	void SetUp() override {
		RenderTest::SetUp();
		// The base SetUp can skip or fail without leaving this function, so the state is tested
		// here before the renderer is used. TearDown still runs after an early return, which is
		// why box starts as null.
		if (IsSkipped() || HasFatalFailure()) {
			return;
		}
		BuildRoomRow(world, 1);
		box = renderModelManager->AllocModel();
		box->InitEmpty("models/mptest");
		box->AddSurface(modelSurface_t{0, declManager->FindMaterial("textures/mptest/lit", false), TestBox()});
		box->FinishSurfaces();
	}
	// The world goes first because its entities point to box through hModel. The thread count is
	// reset here for all tests, also for one that an ASSERT ended early.
	void TearDown() override {
		world.FreeWorld();
		delete box;
		tr.currentViewDef = nullptr;
		jobs_numThreads.SetInteger(2);
		RenderTest::TearDown();
	}
	// Places the shared box unrotated and returns its handle, which also serves as the entity's
	// column in the interaction table. The memset leaves every other field zero, so there is no
	// callback and no replacement material.
	int AddEntity(const kuVec3& origin) {
		renderEntity_s re;
		memset(&re, 0, sizeof(re));
		re.hModel = box;
		re.origin = origin;
		re.axis = mat3_identity;
		return world.AddEntityDef(&re);
	}
	// The radius of 200 on each axis takes in the boxes from all the positions used here. The
	// light material is colored, so parms 0 to 2 must be set: left at zero by the memset, they
	// would make the light black.
	int AddLight(const kuVec3& origin) {
		renderLight_s rl;
		memset(&rl, 0, sizeof(rl));
		rl.origin = origin;
		rl.axis = mat3_identity;
		rl.isPointLight = true;
		rl.pointRadius = kuVec3(200, 200, 200);
		rl.material = declManager->FindMaterial("lights/modelPassLight", false);
		rl.materialParms[0] = rl.materialParms[1] = rl.materialParms[2] = 1.0f;
		return world.AddLightDef(&rl);
	}
	// The order matters: the view must exist before lights and entities are found for it, and the
	// lights must be added before the models, whose pass hangs surfaces on the lights' chains.
	// Each call replaces view, so results must be read or copied before the next one.
	void Render() {
		view = TestView(&world, kuVec3(10, 0, 0), AxisAlongX());
		world.FindViewLightsAndEntities();
		R_AddLights();
		R_AddModels();
	}
	// Finds the view's record of a light by the handle that AddLightDef returned. Null means the
	// light did not make it into the view, so callers check before they use the chains.
	const viewLight_t* Lit(int handle) const {
		for (const viewLight_t* v = view->lightList; v != nullptr; v = v->next) {
			if (v->lightDef->index == handle) {
				return v;
			}
		}
		return nullptr;
	}
	// Follows lightChainNext, not the order of the view's list. An empty chain counts 0, and a
	// surface linked to itself would keep the loop from ending.
	static int Count(const drawSurf_t* chain) {
		int n = 0;
		for (; chain != nullptr; chain = chain->lightChainNext) {
			n++;
		}
		return n;
	}

	kuRenderWorldLocal world;
	kuRenderModel* box = nullptr;
	viewDef_t* view = nullptr;
};

TEST_F(ModelPassTest, StaticAndDynamicPairsGetTheirSurfacesAndShadows) {
	const int e = AddEntity(kuVec3(50, 0, 0));
	const int staticLight = AddLight(kuVec3(50, 0, 60));
	// Stores interactions for the pairs that exist now, which is what makes the first light's pair
	// static. Adding the second light above this line would turn it static too.
	world.GenerateAllInteractions();
	const int dynamicLight = AddLight(kuVec3(50, 0, 61));  // after generation: handled each frame
	Render();

	ASSERT_EQ(view->surfaceCount, 1);
	EXPECT_EQ(view->surfaceList[0]->frontEndTriangles, box->Surface(0)->geometry);
	EXPECT_EQ(view->surfaceList[0]->indexCount, 36);

	const viewLight_t* s = Lit(staticLight);
	ASSERT_NE(s, nullptr);
	// The table has one row per light and one column per entity: with a width of 8, light 1 and
	// entity 2 meet at 1 * 8 + 2 = 10. EMPTY_INTERACTION is a marker rather than a real
	// interaction, so it is ruled out as well as null before surfaces is read.
	const kuInteraction* inter = world.interactionTable[staticLight * world.interactionTableWidth + e];
	ASSERT_NE(inter, nullptr);
	ASSERT_NE(inter, EMPTY_INTERACTION);
	ASSERT_EQ(Count(s->globalLightSurfaces), 1);
	// The light stands at z 60 straight above a box whose top is at z 10, so only the top faces
	// it: 2 triangles, 6 indexes.
	EXPECT_EQ(s->globalLightSurfaces->indexCount, 6) << "the static light triangles: the top";
	EXPECT_EQ(s->globalLightSurfaces->indexHandle, inter->surfaces[0].lightTrisIndexCache);
	ASSERT_EQ(Count(s->globalShadowSurfaces), 1);
	EXPECT_EQ(R_GetShadowJobState(s->globalShadowSurfaces), SHADOW_VOLUME_DONE);
	// The top's 4 edges are the silhouette, and each is drawn out into a quad of 2 triangles: 4 *
	// 6 = 24. Caps would add to this number.
	EXPECT_EQ(s->globalShadowSurfaces->indexCount, 24) << "the eye is outside the volume: no caps";
	EXPECT_EQ(s->globalShadowSurfaces->indexHandle, inter->surfaces[0].shadowIndexCache);

	const viewLight_t* d = Lit(dynamicLight);
	ASSERT_NE(d, nullptr);
	ASSERT_EQ(Count(d->globalLightSurfaces), 1);
	EXPECT_EQ(R_GetShadowJobState(d->globalLightSurfaces), SHADOW_VOLUME_DONE);
	// All 12 triangles of the box lie within the light's radius, so the job culls none of them and
	// 12 * 3 = 36 remain, against 6 for the static pair.
	EXPECT_EQ(d->globalLightSurfaces->indexCount, 36) << "culled to the light volume, back faces kept";
	ASSERT_EQ(Count(d->globalShadowSurfaces), 1);
	EXPECT_EQ(R_GetShadowJobState(d->globalShadowSurfaces), SHADOW_VOLUME_DONE);
	EXPECT_EQ(d->globalShadowSurfaces->indexCount, 24);
	// The dynamic pair has no stored volume to draw from, so its vertices must be in the cache for
	// this very frame.
	EXPECT_TRUE(vertexCache.CacheIsCurrent(d->globalShadowSurfaces->shadowVertexHandle));
}

// What the passes left: the view's surfaces and every light's chains with the jobs' results.
std::string Snapshot(const viewDef_t* view) {
	std::string s = "surfaces";
	// Entity numbers are written in list order, so the same surfaces in another order give a
	// different string.
	for (int i = 0; i < view->surfaceCount; i++) {
		s += " " + std::to_string(view->surfaceList[i]->entitySpace->entityDef->index);
	}
	for (const viewLight_t* v = view->lightList; v != nullptr; v = v->next) {
		s += "\nlight " + std::to_string(v->lightDef->index) + ":";
		for (const drawSurf_t* c : {v->globalLightSurfaces, v->globalShadowSurfaces}) {
			for (; c != nullptr; c = c->lightChainNext) {
				// One record reads entity/indexes/zFail/state, so entity 5 with a shadow of 24
				// indexes begins with "5/24/". The values are copied into text because the next
				// Render replaces the view they come from.
				s += " " + std::to_string(c->entitySpace->entityDef->index) + "/" + std::to_string(c->indexCount) +
				     "/" + std::to_string(c->zFailShadow) + "/" + std::to_string(R_GetShadowJobState(c));
			}
			// The bar closes each chain, an empty one too, so a surface that moved from the light
			// chain to the shadow chain would still change the string.
			s += " |";
		}
	}
	return s;
}

TEST_F(ModelPassTest, EightThreadsGiveTheSerialChainsAndShadows) {
	const int numEntities = 2100;  // past the front-end list's 2048 jobs
	for (int i = 0; i < numEntities; i++) {
		// The offsets repeat together every 150 entities, the least common multiple of 30, 50 and
		// 5, so 14 boxes share each spot. Chain order therefore can't be told from position, and
		// the snapshot names entities by number.
		AddEntity(kuVec3(60.0f + (float)(i % 30), (float)(i % 50) - 25.0f, (float)(i % 5) * 4.0f));
	}
	AddLight(kuVec3(50, 0, 60));
	// Only the first light is there to be generated for. The two added below are handled each
	// frame, so both runs cover static and dynamic pairs.
	world.GenerateAllInteractions();
	AddLight(kuVec3(70, 20, 50));
	AddLight(kuVec3(30, -40, 40));
	std::string results[2];
	// The run without job threads comes first and serves as the reference for the run with eight.
	const int threads[2] = {0, 8};
	for (int run = 0; run < 2; run++) {
		jobs_numThreads.SetInteger(threads[run]);
		Render();
		results[run] = Snapshot(view);
	}
	EXPECT_EQ(results[0], results[1]);
	// Here view is the one from the eight-thread run. The equality above carries the count over to
	// the serial run, whose snapshot lists the same surfaces.
	EXPECT_GT(view->surfaceCount, 2048) << "no model job dropped";
}

// The batches shrink towards the end of the list; together they still take every item once, whatever the
// count and the threads, and every batch finishes before the list's wait returns.
TEST_F(ModelPassTest, BatchedJobsRunEveryItemOnce) {
	struct batchCase_t {
		int count, threads;
	};
	// The counts run from a single item, fewer than the threads offered, to 4099, which is more
	// than the list's 2048 jobs and so fits only when items share jobs.
	const batchCase_t cases[] = {{1, 8}, {2, 0}, {17, 8}, {18, 8}, {19, 8}, {500, 0}, {500, 1}, {500, 8}, {4099, 32}};
	for (const batchCase_t& c : cases) {
		SCOPED_TRACE(std::to_string(c.count) + " items on " + std::to_string(c.threads) + " threads");
		jobs_numThreads.SetInteger(c.threads);
		// Sized once and never resized: items holds pointers to these elements, and atomics can't
		// be moved to new storage.
		std::vector<std::atomic<int>> runs(c.count);
		std::vector<void*> items(c.count);
		for (int i = 0; i < c.count; i++) {
			items[i] = &runs[i];
		}
		// The function has no captures and reaches its counter through the item pointer alone. The
		// atomic add makes an item taken by two threads at once show as 2 instead of losing a
		// count.
		R_AddBatchedFrontEndJobs([](void* item) { static_cast<std::atomic<int>*>(item)->fetch_add(1); }, items.data(),
		                         c.count);
		tr.frontEndJobs->Submit();
		// The counters are locals of this loop, so the wait has to be over before they are read
		// and before the next case destroys them.
		tr.frontEndJobs->RunAndWait();
		for (int i = 0; i < c.count; i++) {
			ASSERT_EQ(runs[i].load(), 1) << "item " << i;
		}
	}
}

}  // namespace

namespace {

// What one entity's callback saw; only its own record is written.
struct callbackRecord_t {
	// Atomic, so that two threads calling for the same entity at once would both be counted.
	std::atomic<int> calls{0};
	// Set when the callback gets another entity's record or no view. It is not cleared between the
	// runs, so one bad call stays visible.
	std::atomic<bool> foreign{false};
	int entityNumber = 0;
};

// Runs on job threads, so it only notes what it saw in the record and leaves the checks to the
// main thread after Render.
bool CountingCallback(renderEntity_s* entity, const renderView_s* view) {
	callbackRecord_t* record = static_cast<callbackRecord_t*>(entity->callbackContext);
	if (record->entityNumber != entity->entityNumber || view == nullptr) {
		record->foreign = true;
	}
	record->calls++;
	return false;
}

TEST_F(ModelPassTest, CallbacksRunOncePerEntityPerFrameOnTheJobThreads) {
	const int numEntities = 300;
	// Given its full size at once, because every entity keeps a pointer to its element as
	// callbackContext.
	std::vector<callbackRecord_t> records(numEntities);
	for (int i = 0; i < numEntities; i++) {
		renderEntity_s re;
		memset(&re, 0, sizeof(re));
		re.hModel = box;
		// With a callback the entity's own bounds count, and the memset would have left them as a
		// point at the origin.
		re.bounds = box->Bounds();
		re.origin = kuVec3(60.0f + (float)(i % 30), (float)(i % 10) * 4.0f - 20.0f, 0);
		re.axis = mat3_identity;
		re.entityNumber = i;
		re.updateCallback = CountingCallback;
		re.callbackContext = &records[i];
		records[i].entityNumber = i;
		world.AddEntityDef(&re);
	}
	AddLight(kuVec3(70, 0, 60));
	for (int threads : {0, 8}) {
		SCOPED_TRACE(threads);
		jobs_numThreads.SetInteger(threads);
		// The same records and entities serve both runs, so the counts start again from 0 and one
		// call is expected in each run, not two in the second.
		for (callbackRecord_t& r : records) {
			r.calls = 0;
		}
		tr.frontEndCounters.c_entityDefCallbacks = 0;
		Render();
		for (int i = 0; i < numEntities; i++) {
			ASSERT_EQ(records[i].calls.load(), 1) << i;
			ASSERT_FALSE(records[i].foreign.load()) << i;
		}
		EXPECT_EQ(tr.frontEndCounters.c_entityDefCallbacks, numEntities);
	}
}

}  // namespace

namespace {

// A new instance every frame: one box surface whose tangents are not derived yet.
class kuUnderivedBoxModel : public kuRenderModelStatic {
public:
	dynamicModel_t IsDynamicModel() const override { return DM_CONTINUOUS; }
	// Takes over the cached instance and deletes it, which is fine for null, then hands the caller
	// a new one. Nothing is reused, so each instance arrives with its tangents still to be
	// derived.
	kuRenderModel* InstantiateDynamicModel(const renderEntity_s*, const viewDef_t*, kuRenderModel* cached) override {
		delete cached;
		kuRenderModelStatic* m = new kuRenderModelStatic;
		m->InitEmpty("_underived");
		srfTriangles_t* tri = TestBox();
		// Cleared by hand so that a true value after Render can only come from the passes.
		tri->tangentsDerived = false;
		m->AddSurface(modelSurface_t{0, material, tri});
		// FinishSurfaces is not called on this instance, so its bounds are copied from the only
		// surface.
		m->bounds = tri->bounds;
		return m;
	}
	// Must be set before the first Render, since each new instance puts it on its surface.
	const kuMaterial* material = nullptr;
};

TEST_F(ModelPassTest, LitSurfacesOfADynamicInstanceGetTheirTangentsCounted) {
	const struct {
		const char* material;
		bool derived;
	} cases[] = {{"textures/mptest/lit", true}, {"textures/mptest/plain", false}};
	AddLight(kuVec3(50, 0, 60));
	for (const auto& c : cases) {
		SCOPED_TRACE(c.material);
		kuUnderivedBoxModel model;
		model.InitEmpty("models/underived");
		model.material = declManager->FindMaterial(c.material, false);
		// The model itself has no surfaces to take bounds from, only its instances do, so the
		// box's extent of 10 each way is given here.
		model.bounds = kuBounds(kuVec3(-10, -10, -10), kuVec3(10, 10, 10));
		renderEntity_s re;
		memset(&re, 0, sizeof(re));
		re.hModel = &model;
		re.origin = kuVec3(50, 0, 0);
		re.axis = mat3_identity;
		const int handle = world.AddEntityDef(&re);
		tr.frameCount++;
		tr.frontEndCounters.c_tangentIndexes = 0;
		Render();
		kuRenderEntityLocal* def = world.entityDefList[handle];
		ASSERT_NE(def->dynamicModel, nullptr);
		const srfTriangles_t* tri = def->dynamicModel->Surface(0)->geometry;
		EXPECT_EQ(tri->tangentsDerived, c.derived);
		// For the lit case the counter equals the box's 36 indexes, so the tangents were derived
		// exactly once. The plain case has no stage that needs them and must leave the counter at
		// 0.
		EXPECT_EQ(tr.frontEndCounters.c_tangentIndexes, c.derived ? tri->numIndexes : 0);
		// The model is a local of this loop, so the entity pointing to it has to go before the
		// iteration ends.
		world.FreeEntityDef(handle);
	}
}

}  // namespace

namespace {

TEST_F(ModelPassTest, DeformedSurfacesAreDrawnOnceEach) {
	// a quad facing the view: the sprite deform takes whole quads only
	const auto quad = [] {
		// The two triangles share the diagonal from vertex 0 to 2 and together form one square of
		// side 20 in the plane x = 0.
		return TestMesh({kuVec3(0, -10, -10), kuVec3(0, 10, -10), kuVec3(0, 10, 10), kuVec3(0, -10, 10)},
		                {0, 1, 2, 0, 2, 3});
	};
	const struct {
		const char* material;
		bool quadGeometry;
		const char* skip;  // a console variable set for the case
		bool drawn;        // one drawn surface per model surface (a lit two-sided one has its back too), or none
	} cases[] = {
	    {"textures/mptest/lit", false, nullptr, true},
	    {"textures/mptest/sprite", true, nullptr, true},
	    {"textures/mptest/sprite", false, nullptr, false},  // not quads: warned, nothing drawn
	    {"textures/mptest/smoke", false, "r_skipParticles", true},
	    // handed back unchanged, and not linked to itself by the base surface's push
	    {"textures/mptest/smoke", false, "r_skipDeforms", true},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(std::string(c.material) + (c.skip != nullptr ? c.skip : ""));
		if (c.skip != nullptr) {
			// Only EXPECT checks follow before the variable is set back to 0. An ASSERT between
			// the two would return early and leave it on for later tests.
			cvarSystem->SetCVarInteger(c.skip, 1);
		}
		kuRenderModel* model = renderModelManager->AllocModel();
		model->InitEmpty("models/deformtest");
		const kuMaterial* material = declManager->FindMaterial(c.material, false);
		model->AddSurface(modelSurface_t{0, material, c.quadGeometry ? quad() : TestBox()});
		model->FinishSurfaces();
		renderEntity_s re;
		memset(&re, 0, sizeof(re));
		re.hModel = model;
		re.origin = kuVec3(50, 0, 0);
		re.axis = mat3_identity;
		const int handle = world.AddEntityDef(&re);
		Render();
		// NumSurfaces is asked after FinishSurfaces, which may have added a back side, so the
		// count is not fixed at 1.
		EXPECT_EQ(view->surfaceCount, c.drawn ? model->NumSurfaces() : 0);
		for (int i = 0; i < view->surfaceCount; i++) {
			EXPECT_EQ(view->surfaceList[i]->material, material);
		}
		world.FreeEntityDef(handle);
		delete model;
		if (c.skip != nullptr) {
			cvarSystem->SetCVarInteger(c.skip, 0);
		}
	}
}

// The model jobs find the depth in every sort key of the view's list; it must be what the sort would
// find from the finished surface, for plain, deformed and particle surfaces at several depths.
TEST_F(ModelPassTest, EverySurfaceOfTheViewCarriesTheDepthTheSortWouldFind) {
	kuRenderModel* model = renderModelManager->AllocModel();
	model->InitEmpty("models/depthtest");
	model->AddSurface(modelSurface_t{0, declManager->FindMaterial("textures/mptest/lit", false), TestBox()});
	model->AddSurface(
	    modelSurface_t{1, declManager->FindMaterial("textures/mptest/sprite", false),
	                   TestMesh({kuVec3(0, -10, -10), kuVec3(0, 10, -10), kuVec3(0, 10, 10), kuVec3(0, -10, 10)},
	                            {0, 1, 2, 0, 2, 3})});
	model->AddSurface(modelSurface_t{2, declManager->FindMaterial("textures/mptest/smoke", false), TestBox()});
	model->FinishSurfaces();
	renderEntity_s re;
	memset(&re, 0, sizeof(re));
	re.hModel = model;
	re.axis = mat3_identity;
	std::vector<int> handles;
	for (int i = 0; i < 6; i++) {
		// Gives six different distances, x from 30 to 90 in steps of 12, while y goes through -10,
		// 0 and 10.
		re.origin = kuVec3(30.0f + (float)i * 12.0f, (float)(i % 3) * 10.0f - 10.0f, 0.0f);
		handles.push_back(world.AddEntityDef(&re));
	}
	AddLight(kuVec3(50, 0, 60));
	for (int threads : {0, 8}) {
		SCOPED_TRACE(threads);
		jobs_numThreads.SetInteger(threads);
		Render();
		// Six entities with three surfaces each: more than 12 means that the third surface was not
		// missing from all of them.
		ASSERT_GT(view->surfaceCount, 12);
		std::set<int> depths;
		for (int i = 0; i < view->surfaceCount; i++) {
			const drawSurf_t* surf = view->surfaceList[i];
			// Checked first because sortDepth means nothing while this flag is unset.
			ASSERT_TRUE(surf->sortDepthKnown) << i;
			EXPECT_EQ(surf->sortDepth, R_DrawSurfSortDepth(surf)) << i;
			depths.insert(surf->sortDepth);
		}
		// Without this, one constant depth on both sides would pass the comparison above.
		EXPECT_GT(depths.size(), 3u) << "the entities lie at different depths";
	}
	for (int handle : handles) {
		world.FreeEntityDef(handle);
	}
	delete model;
}

}  // namespace

namespace {

TEST_F(ModelPassTest, CheckBoundsReportsTheFirstVertexOutsideTheSurfaceOrReferenceBounds) {
	// Each wrong box is 1.5 short on one side, at z 8.5 or x -8.5 against vertices at 10 and -10.
	// That leaves a whole face outside, yet a single line is expected, because the report stops at
	// the first vertex.
	const struct {
		kuBounds triBounds;        // the box's vertices are at +-10
		kuBounds referenceBounds;  // the entity's, through a callback
		const char* print;
	} cases[] = {
	    {kuBounds(kuVec3(-10, -10, -10), kuVec3(10, 10, 10)), kuBounds(kuVec3(-10, -10, -10), kuVec3(10, 10, 10)), ""},
	    {kuBounds(kuVec3(-10, -10, -10), kuVec3(10, 10, 8.5f)), kuBounds(kuVec3(-10, -10, -10), kuVec3(10, 10, 10)),
	     "bad tri->bounds on models/mptest:textures/mptest/lit\n"},
	    {kuBounds(kuVec3(-10, -10, -10), kuVec3(10, 10, 10)), kuBounds(kuVec3(-8.5f, -10, -10), kuVec3(10, 10, 10)),
	     "bad referenceBounds on models/mptest:textures/mptest/lit\n"},
	};
	r_checkBounds.SetBool(true);
	jobs_numThreads.SetInteger(0);  // the test harness keeps the main thread's prints only
	srfTriangles_t* tri = box->Surface(0)->geometry;
	// The cases overwrite the bounds of the shared box's geometry in place, so the true ones are
	// kept for the end.
	const kuBounds saved = tri->bounds;
	for (const auto& c : cases) {
		SCOPED_TRACE(c.print);
		tri->bounds = c.triBounds;
		renderEntity_s re;
		memset(&re, 0, sizeof(re));
		re.hModel = box;
		re.bounds = c.referenceBounds;
		// Does nothing itself: its presence makes referenceBounds count for the entity.
		re.updateCallback = [](renderEntity_s*, const renderView_s*) { return false; };
		re.origin = kuVec3(50, 0, 0);
		re.axis = mat3_identity;
		const int handle = world.AddEntityDef(&re);
		testCommon.Clear();
		Render();
		// Compares everything printed since Clear, so any other print during Render fails the case
		// as well. EXPECT lets the loop go on to the clean-up below.
		EXPECT_EQ(testCommon.prints, c.print);
		world.FreeEntityDef(handle);
	}
	tri->bounds = saved;
	r_checkBounds.SetBool(false);
}

}  // namespace

namespace {

TEST_F(ModelPassTest, SkinnedSurfacesShareOneJointUploadPerFrameOnlyWithGpuSkinning) {
	kuRenderModelStatic skinning;
	kuJointMat joints[3];
	memset(static_cast<void*>(joints), 0, sizeof(joints));
	skinning.numSkinningJoints = 3;
	skinning.skinningJoints = joints;
	// Zero stands for no upload yet, so the first call has to make one.
	skinning.skinningJointsBuffer = 0;
	srfTriangles_t skinned = {};
	skinned.skinningModel = &skinning;
	srfTriangles_t plain = {};
	const bool gpu = glConfig.hasGpuSkinning;
	// The order matters: with setting 0 the model may still hold the buffer uploaded under setting
	// 1, and the surfaces must get no handle all the same.
	for (int setting : {1, 0}) {
		SCOPED_TRACE(setting);
		kuRenderModelMD5::r_useGPUSkinning.SetInteger(setting);
		drawSurf_t a = {}, b = {}, c = {};
		R_SetupDrawSurfJoints(&a, &skinned, nullptr);
		R_SetupDrawSurfJoints(&b, &skinned, nullptr);
		R_SetupDrawSurfJoints(&c, &plain, nullptr);
		EXPECT_EQ(c.jointHandle, 0u);
		if (setting == 1 && gpu) {
			EXPECT_NE(a.jointHandle, 0u);
			EXPECT_TRUE(vertexCache.CacheIsCurrent(a.jointHandle));
			EXPECT_EQ(b.jointHandle, a.jointHandle) << "uploaded once in the frame";
			// A driver value of 0 becomes 1, which keeps the remainder below from dividing by
			// zero.
			const int alignment = glConfig.uniformBufferAlignment > 0 ? glConfig.uniformBufferAlignment : 1;
			// Takes the size field out of the packed handle. With an alignment of 256, a size of
			// 144 would fail and 256 would pass.
			EXPECT_EQ((int)((a.jointHandle >> VERTCACHE_SIZE_SHIFT) & VERTCACHE_SIZE_MASK) % alignment, 0);
		} else {
			EXPECT_EQ(a.jointHandle, 0u);
			EXPECT_EQ(b.jointHandle, 0u);
		}
	}
	kuRenderModelMD5::r_useGPUSkinning.SetInteger(1);
	skinning.numSkinningJoints = 0;
	// The model was declared before joints and so is destroyed after it. Clearing the pointer
	// keeps its destructor from seeing an array that is gone.
	skinning.skinningJoints = nullptr;
}

}  // namespace
