// A posed md5mesh model from tools/models/make_md5.py as an entity of a lit generated world, drawn whole
// through RenderScene and the back end under Xvfb: skinned on the GPU and on the CPU it gives the same frame,
// and r_showSkel puts the skeleton's lines into it; read back from its compiled cache it casts the same shadow.

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "framework/files/tests/MemoryFile.h"
#include "renderer/RenderLocal.h"
#include "renderer/RenderSystemLocal.h"
#include "renderer/materials/Material.h"
#include "renderer/models/ModelManager.h"
#include "renderer/models/Model_local.h"
#include "renderer/models/tests/MD5PoseSupport.h"
#include "renderer/tests/RenderTestFixture.h"
#include "renderer/world/RenderWorldLocal.h"
#include "renderer/world/tests/RoomView.h"

namespace {

class MD5SceneTest : public RenderTest {
protected:
	static void SetUpTestSuite() {
		RenderTest::SetUpTestSuite();
		// two-sided, so the grid shows lit whichever way its triangles face the light, and casting shadows all the same
		WriteTextFile(BasePath("materials/md5scene.mtr"),
		              "lights/md5sceneLight { { map _white colored } }\n"
		              "textures/md5scene/floor { { blend diffusemap map _white } }\n"
		              "textures/test/lit { twoSided forceShadows { blend diffusemap map _white } }\n"
		              "textures/test/second { twoSided forceShadows { blend diffusemap map _white } }\n");
		const std::string map = BasePath("maps/md5scene/rooms.proc");
		ASSERT_EQ(system(("mkdir -p '" + BasePath("maps/md5scene") + "' && /usr/bin/python3 tools/make_world.py '" +
		                  map + "' --rooms 2 --tris-per-room 200 --material textures/md5scene/floor")
		                     .c_str()),
		          0);
		ASSERT_EQ(
		    system(("/usr/bin/python3 tools/models/make_md5.py '" + BasePath("models/md5scene/body.md5mesh") + "'")
		               .c_str()),
		    0);
	}
	void SetUp() override {
		RenderTest::SetUp();
		if (IsSkipped() || HasFatalFailure()) {
			return;
		}
		world = static_cast<kuRenderWorldLocal*>(renderSystem->AllocRenderWorld());
		testCommon.renderWorld = world;  // where the skeleton's debug lines go
		renderSystem->BeginLevelLoad();
		ASSERT_TRUE(world->InitFromMap("maps/md5scene/rooms.map")) << testCommon.prints;
		model = dynamic_cast<kuRenderModelMD5*>(renderModelManager->FindModel("models/md5scene/body.md5mesh"));
		renderSystem->EndLevelLoad();
		ASSERT_NE(model, nullptr);
		ASSERT_FALSE(model->IsDefaultModel()) << testCommon.prints;

		memset(&rl, 0, sizeof(rl));
		rl.origin = kuVec3(200, 0, 40);
		rl.axis = mat3_identity;
		rl.isPointLight = true;
		rl.pointRadius = kuVec3(250, 250, 250);
		rl.material = declManager->FindMaterial("lights/md5sceneLight", false);
		rl.materialParms[0] = rl.materialParms[3] = 1.0f;  // red only: the skeleton's other colours stand out
		lightHandle = world->AddLightDef(&rl);
	}
	void TearDown() override {
		testCommon.renderWorld = nullptr;
		if (world != nullptr) {
			renderSystem->FreeRenderWorld(world);
		}
		kuRenderModelMD5::r_useGPUSkinning.SetInteger(1);
		r_showSkel.SetInteger(0);
		r_skipShadows.SetBool(false);
		RenderTest::TearDown();
	}
	// The default pose with each joint turned about z by its own angle, so the weights blend unlike matrices.
	void Pose() {
		joints = TurnedDefaultPose(model, 0.1f);
		memset(&re, 0, sizeof(re));
		re.hModel = model;
		re.origin = kuVec3(200, 0, -96);
		re.axis = mat3_identity;
		re.jointCount = (int)joints.size();
		re.jointMats = joints.data();
		re.bounds = kuBounds(kuVec3(-40, -40, 0), kuVec3(40, 40, 90));
		re.materialParms[0] = re.materialParms[1] = re.materialParms[2] = re.materialParms[3] = 1.0f;
	}
	// From the start of the first room along x, looking 30 degrees down at the model.
	std::vector<uint8_t> DrawFrame() {
		const renderView_s v = RoomCamera(kuVec3(120, 0, 0));
		world->RenderScene(&v);
		renderSystem->RenderCommandBuffers(renderSystem->SwapCommandBuffers(nullptr, nullptr, nullptr, nullptr));
		return ReadFrame();
	}
	// Pixels where any channel of a and b differs by more than tolerance.
	static int Differing(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, int tolerance) {
		int n = 0;
		for (size_t i = 0; i < a.size(); i += 4) {
			bool d = false;
			for (int c = 0; c < 3; c++) {
				d |= abs(a[i + c] - b[i + c]) > tolerance;
			}
			n += d;
		}
		return n;
	}
	// Pixels with green or blue in them: under the red light only the skeleton's lines have any.
	static int NotRed(const std::vector<uint8_t>& p) {
		int n = 0;
		for (size_t i = 0; i < p.size(); i += 4) {
			n += p[i + 1] > 40 || p[i + 2] > 40;
		}
		return n;
	}

	kuRenderWorldLocal* world = nullptr;
	kuRenderModelMD5* model = nullptr;
	renderLight_s rl = {};
	int lightHandle = -1;
	renderEntity_s re = {};
	std::vector<kuJointMat> joints;
};

TEST_F(MD5SceneTest, GpuAndCpuSkinningDrawTheSamePoseAndShowSkelAddsTheSkeleton) {
	EXPECT_TRUE(glConfig.hasGpuSkinning) << "the GPU path is the one under test";
	const std::vector<uint8_t> empty = DrawFrame();
	EXPECT_EQ(NotRed(empty), 0);

	Pose();
	const int handle = world->AddEntityDef(&re);
	kuRenderModelMD5::r_useGPUSkinning.SetInteger(1);
	const std::vector<uint8_t> gpu = DrawFrame();
	kuRenderModelMD5::r_useGPUSkinning.SetInteger(0);
	world->UpdateEntityDef(handle, &re);
	const std::vector<uint8_t> cpu = DrawFrame();

	const int drawn = Differing(gpu, empty, 24);
	EXPECT_GT(drawn, 300) << "the model covers part of the floor";
	EXPECT_EQ(Differing(cpu, gpu, 4), 0) << "both skinning paths place and light every vertex alike";
	EXPECT_EQ(NotRed(gpu), 0);

	// 1 draws the skeleton over the model, 2 the skeleton alone
	for (int skel : {1, 2}) {
		SCOPED_TRACE(skel);
		r_showSkel.SetInteger(skel);
		world->UpdateEntityDef(handle, &re);
		const std::vector<uint8_t> shot = DrawFrame();
		EXPECT_GT(NotRed(shot), 20) << "the bones and the bounds' lines";
		const int surfaces = Differing(shot, empty, 24) - NotRed(shot);
		if (skel == 1) {
			EXPECT_GT(surfaces, drawn / 2) << "the model as well";
		} else {
			EXPECT_LT(surfaces, drawn / 2) << "no surface of the model";
		}
	}
}

// The cache holds no static buffer copies: a model read from it must make its own, as the text load does,
// or its GPU-skinned instances get frame copies in the unskinned shadow layout and cast no shadow.
TEST_F(MD5SceneTest, AModelReadFromItsCompiledCacheCastsTheShadowOfItsText) {
	ASSERT_TRUE(glConfig.hasGpuSkinning) << "the GPU path is the one under test";
	// beside the model, so that its shadow falls on the floor beyond it
	rl.origin = kuVec3(220, 70, 60);
	world->UpdateLightDef(lightHandle, &rl);
	model->PurgeModel();
	model->LoadModel();
	Pose();
	int handle = world->AddEntityDef(&re);
	const std::vector<uint8_t> fromText = DrawFrame();
	r_skipShadows.SetBool(true);
	const std::vector<uint8_t> unshadowed = DrawFrame();
	r_skipShadows.SetBool(false);
	ASSERT_GT(Differing(fromText, unshadowed, 8), 100) << "the light throws the model's shadow on the floor";

	kuTestMemoryFile cache;
	model->WriteBinaryModel(&cache);
	const int64_t stamp = model->Timestamp();
	// the entity's instance borrows the meshes' arrays, which the purge frees
	world->FreeEntityDef(handle);
	model->PurgeModel();
	kuTestMemoryFile in(cache.data);
	ASSERT_TRUE(model->LoadBinaryModel(&in, stamp));
	for (const kuMD5Mesh& m : model->meshes) {
		EXPECT_NE(m.deformInfo->staticShadowCache, 0u) << "skinned shadow vertices in the static buffer";
	}
	handle = world->AddEntityDef(&re);
	const std::vector<uint8_t> fromCache = DrawFrame();
	EXPECT_EQ(Differing(fromCache, fromText, 4), 0) << "the same model, the same shadow";
	world->FreeEntityDef(handle);
}

}  // namespace
