// Entities sharing one dynamic model instantiate on the job threads at once, as the front end's model jobs
// run them: with 1 and with 15 job threads every entity gets the same instances, frame after frame.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "framework/console/CVarSystem.h"
#include "framework/decls/tests/DeclTestFixture.h"
#include "kulib/ParallelJobList.h"
#include "renderer/models/Model_local.h"
#include "renderer/world/RenderWorld.h"
#include "renderer/world/TriSurf.h"
#include "renderer/world/ViewRecords.h"
#include "tests/support/TestCommon.h"

namespace {

// One entity's model job: its record, the instance it keeps, and what it last drew.
struct entityJob_t {
	kuRenderModel* model;
	renderEntity_s ent;
	const viewDef_t* view;
	// Owned by the job: handed back as the cached model in the next frame, and deleted at the end
	// of Run.
	kuRenderModel* instance;
	std::string drawn;
};

// Writes nothing but its own entityJob_t. The model is the one thing it shares with other jobs
// that may change, so the guarding of that state belongs inside InstantiateDynamicModel.
void InstantiateJob(void* data) {
	entityJob_t* job = static_cast<entityJob_t*>(data);
	job->instance = job->model->InstantiateDynamicModel(&job->ent, job->view, job->instance);
	job->drawn.clear();
	// A null instance leaves the string empty, which the test reports as a failure for that
	// entity.
	for (int i = 0; job->instance != nullptr && i < job->instance->NumSurfaces(); i++) {
		const srfTriangles_t* tri = job->instance->Surface(i)->geometry;
		// Raw vertex bytes, so two runs must agree bit for bit and not just within a tolerance.
		job->drawn.append((const char*)tri->verts, tri->numVerts * sizeof(kuDrawVert));
	}
}

class DynamicModelJobsTest : public DeclTest {
protected:
	void SetUp() override {
		DeclTest::SetUp();
		Put("materials/test.mtr", "textures/test/lit { diffusemap _white }\n");
		Put("particles/jobs.prt",
		    "particle jobs { { material textures/test/lit count 30 time 1 bunching 0.5 size 2 } }\n");
		Put("models/pool.liquid", "verts_x 20\nverts_y 20\nupdate_rate 60\ndrop_delay 0.05\n");
		Start();
		ASSERT_EQ(
		    system(
		        ("/usr/bin/python3 tools/models/make_md3.py '" + root + "/B/base/models/box.md3' --frames 4").c_str()),
		    0);
		parallelJobManager->Init();
	}
	void TearDown() override {
		// Put back before the base class tears down, so the thread count of the last run does not
		// reach other tests.
		cvarSystem->SetCVarInteger("jobs_numThreads", 0);
		DeclTest::TearDown();
	}
	// Twenty frames of 64 entities over four shared models; what each entity drew in the last one.
	std::vector<std::string> Run(int threads) {
		cvarSystem->SetCVarInteger("jobs_numThreads", threads);
		kuRenderModelSprite sprite;
		kuRenderModelMD3 md3;
		md3.InitFromFile("models/box.md3");
		kuRenderModelPrt prt;
		prt.InitFromFile("jobs.prt");
		kuRenderModelLiquid liquid;
		liquid.InitFromFile("models/pool.liquid");
		kuRenderModel* models[4] = {&sprite, &md3, &prt, &liquid};
		viewDef_t view;
		memset(&view, 0, sizeof(view));
		view.viewParms.viewAxis = mat3_identity;
		std::vector<entityJob_t> jobs(64);
		for (int i = 0; i < 64; i++) {
			jobs[i].model = models[i % 4];
			memset(&jobs[i].ent, 0, sizeof(jobs[i].ent));
			jobs[i].ent.axis = mat3_identity;
			jobs[i].ent.materialParms[0] = 1;
			// Differs between entities, so an instance mixed up between two jobs can show in the
			// bytes.
			jobs[i].ent.materialParms[5] = i / 64.0f;
			jobs[i].ent.materialParms[8] = 8 + i % 5;
			jobs[i].ent.materialParms[9] = 4;
			jobs[i].view = &view;
			jobs[i].instance = nullptr;
		}
		kuParallelJobList* list =
		    parallelJobManager->AllocJobList(JOBLIST_UTILITY, JOBLIST_PRIO_MEDIUM, 64, 0, nullptr);
		for (int frame = 0; frame < 20; frame++) {
			// The shared view and the entity records are written here, while no job runs: Wait at
			// the end of the previous frame has let all jobs finish. Moving these writes after
			// Submit would race with the jobs.
			view.viewParms.times[0] = 1000 + frame * 40;
			for (entityJob_t& job : jobs) {
				job.ent.materialParms[10] = (frame % 4) * 0.25f;
				list->AddJobA(InstantiateJob, &job);
			}
			list->Submit();
			list->Wait();
		}
		parallelJobManager->FreeJobList(list);
		std::vector<std::string> drawn;
		for (entityJob_t& job : jobs) {
			// The bytes are copied out before the instance is deleted, and the instances go before
			// the models they came from leave scope.
			drawn.push_back(job.drawn);
			delete job.instance;
		}
		// Sixteen entities share the liquid, yet its clock moves once per step. At 60 updates a
		// second a step is 1000 / 60 = 16 ms, and the last frame's 1760 is 110 whole steps, so
		// nothing is cut off.
		EXPECT_EQ(liquid.time, 1000 + 19 * 40 - (1000 + 19 * 40) % 16);
		return drawn;
	}
};

TEST_F(DynamicModelJobsTest, EntitiesSharingModelsGetTheSameInstancesOnOneOrFifteenThreads) {
	const std::vector<std::string> one = Run(1);
	const std::vector<std::string> many = Run(15);
	ASSERT_EQ(one.size(), many.size());
	for (size_t i = 0; i < one.size(); i++) {
		EXPECT_FALSE(one[i].empty()) << i;
		EXPECT_EQ(one[i], many[i]) << "entity " << i;
	}
}

}  // namespace
