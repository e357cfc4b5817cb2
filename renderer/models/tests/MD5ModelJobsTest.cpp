// Entities sharing one skinned model instantiate on the job threads at once, as the front end's model jobs run
// them: with 1 and with 15 job threads every entity gets the same skinned vertices, frame after frame, and the
// frame counters count every instance. Run under ThreadSanitizer too.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "framework/console/CVarSystem.h"
#include "framework/decls/tests/DeclTestFixture.h"
#include "kulib/ParallelJobList.h"
#include "renderer/RenderLocal.h"
#include "renderer/RenderSystemLocal.h"
#include "renderer/models/Model_local.h"
#include "renderer/world/RenderWorld.h"
#include "renderer/world/TriSurf.h"
#include "renderer/world/ViewRecords.h"
#include "tests/support/TestCommon.h"

namespace {

// One entity's input and output. A job writes only to its own entry, so the model is what the jobs
// have in common. ent.jointMats points into joints, which therefore must not be resized once Run
// has set that pointer.
struct entityJob_t {
	kuRenderModel* model;
	renderEntity_s ent;
	std::vector<kuJointMat> joints;
	kuRenderModel* instance;
	std::string drawn;
};

void InstantiateJob(void* data) {
	entityJob_t* job = static_cast<entityJob_t*>(data);
	// The instance from the previous frame goes back in, null on the first frame, and the result
	// replaces it.
	job->instance = job->model->InstantiateDynamicModel(&job->ent, nullptr, job->instance);
	job->drawn.clear();
	for (int i = 0; job->instance != nullptr && i < job->instance->NumSurfaces(); i++) {
		const srfTriangles_t* tri = job->instance->Surface(i)->geometry;
		// Raw bytes are kept so that the comparison between thread counts is exact, with no
		// tolerance.
		job->drawn.append((const char*)tri->verts, tri->numVerts * sizeof(kuDrawVert));
		job->drawn.append((const char*)&tri->bounds, sizeof(tri->bounds));
	}
}

// The model-space matrix whose rigid inverse is inv, turned by angle about z.
kuJointMat Posed(const kuJointMat& inv, float angle) {
	kuJointMat d;
	for (int r = 0; r < 3; r++) {
		for (int c = 0; c < 3; c++) {
			// The inverse of a pure rotation is its transpose, so rows and columns swap; a scaled
			// matrix would come out wrong.
			d.mat[r * 4 + c] = inv.mat[c * 4 + r];
		}
	}
	for (int r = 0; r < 3; r++) {
		// The translation sits in elements 3, 7 and 11 and inverts to minus the transposed
		// rotation times it: with no rotation, (1, 2, 3) becomes (-1, -2, -3).
		d.mat[r * 4 + 3] =
		    -(d.mat[r * 4 + 0] * inv.mat[3] + d.mat[r * 4 + 1] * inv.mat[7] + d.mat[r * 4 + 2] * inv.mat[11]);
	}
	const float c = cosf(angle), s = sinf(angle);
	kuJointMat e;
	for (int k = 0; k < 4; k++) {
		// The turn is applied on the left, and k runs to 3, so the joint's position swings around
		// the model's z axis along with its orientation.
		e.mat[0 * 4 + k] = c * d.mat[0 * 4 + k] - s * d.mat[1 * 4 + k];
		e.mat[1 * 4 + k] = s * d.mat[0 * 4 + k] + c * d.mat[1 * 4 + k];
		e.mat[2 * 4 + k] = d.mat[2 * 4 + k];
	}
	return e;
}

class MD5ModelJobsTest : public DeclTest {
protected:
	void SetUp() override {
		DeclTest::SetUp();
		Put("materials/test.mtr",
		    "textures/test/lit { diffusemap _white }\ntextures/test/second { diffusemap _white }\n");
		Start();
		// The script path is relative, so the test has to run from the directory that holds tools.
		ASSERT_EQ(
		    system(("/usr/bin/python3 tools/models/make_md5.py '" + root + "/B/base/models/body.md5mesh'").c_str()), 0);
		parallelJobManager->Init();
	}
	void TearDown() override {
		cvarSystem->SetCVarInteger("jobs_numThreads", 0);
		kuRenderModelMD5::r_useGPUSkinning.SetInteger(1);
		DeclTest::TearDown();
	}
	// Twenty frames of 64 entities over one model; what each drew in the last one.
	std::vector<std::string> Run(int threads, bool gpu) {
		cvarSystem->SetCVarInteger("jobs_numThreads", threads);
		kuRenderModelMD5::r_useGPUSkinning.SetInteger(gpu ? 1 : 0);
		// Set for both paths, leaving r_useGPUSkinning as the only difference between them.
		glConfig.hasGpuSkinning = true;
		kuRenderModelMD5 model;
		model.InitFromFile("models/body.md5mesh");
		EXPECT_FALSE(model.IsDefaultModel());
		// Sized once and never grown, because the job list holds pointers to the elements.
		std::vector<entityJob_t> jobs(64);
		for (entityJob_t& job : jobs) {
			job.model = &model;
			memset(&job.ent, 0, sizeof(job.ent));
			job.ent.axis = mat3_identity;
			job.joints.resize(model.NumJoints());
			job.ent.jointCount = model.NumJoints();
			job.ent.jointMats = job.joints.data();
			job.instance = nullptr;
		}
		kuParallelJobList* list =
		    parallelJobManager->AllocJobList(JOBLIST_UTILITY, JOBLIST_PRIO_MEDIUM, 64, 0, nullptr);
		memset(&tr.frontEndCounters, 0, sizeof(tr.frontEndCounters));
		for (int frame = 0; frame < 20; frame++) {
			for (size_t i = 0; i < jobs.size(); i++) {
				for (int j = 0; j < model.NumJoints(); j++) {
					// Neighbouring entities differ by 0.01 radians: in frame 1, joint 0 of entity
					// 0 gets 0.64 and that of entity 1 gets 0.65.
					jobs[i].joints[j] = Posed(model.inverseDefaultPose[j], 0.01f * (float)(frame * 64 + i + j));
				}
				list->AddJobA(InstantiateJob, &jobs[i]);
			}
			list->Submit();
			// The next frame overwrites the joints that the jobs read, so all of them must have
			// finished first.
			list->Wait();
		}
		parallelJobManager->FreeJobList(list);
		// 1280 instances in total, and 1280 * 42 = 53760 indexes; an increment lost between
		// threads would leave a smaller number.
		EXPECT_EQ(tr.frontEndCounters.c_generateMd5, 20 * 64);
		EXPECT_EQ(tr.frontEndCounters.c_deformedIndexes, 20 * 64 * (36 + 6));
		EXPECT_EQ(model.meshes[0].SurfaceNum(), 0);
		EXPECT_EQ(model.meshes[1].SurfaceNum(), 1);
		std::vector<std::string> drawn;
		for (entityJob_t& job : jobs) {
			drawn.push_back(job.drawn);
			delete job.instance;
		}
		return drawn;
	}
};

TEST_F(MD5ModelJobsTest, EntitiesSharingOneModelGetTheSameInstancesOnOneOrFifteenThreads) {
	for (bool gpu : {false, true}) {
		const std::vector<std::string> one = Run(1, gpu);
		const std::vector<std::string> many = Run(15, gpu);
		ASSERT_EQ(one.size(), many.size());
		for (size_t i = 0; i < one.size(); i++) {
			// A null instance or one without surfaces leaves an empty string, and two empty
			// strings would pass the equality check below.
			EXPECT_FALSE(one[i].empty()) << i;
			EXPECT_EQ(one[i], many[i]) << "entity " << i << (gpu ? " on the GPU path" : " on the CPU path");
		}
		EXPECT_NE(one[0], one[1]) << "each entity its own pose";
	}
}

}  // namespace
