// Decals and overlays drawn by RenderScene under Xvfb in a generated room lit red: a decal adds green to a
// lit wall and fades with its age; an overlay adds blue to a skinned md5mesh model and to a frame-animated
// md3 model and moves with the pose and the frame.

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "kulib/geometry/Winding.h"
#include "renderer/RenderSystemLocal.h"
#include "renderer/materials/Material.h"
#include "renderer/models/ModelManager.h"
#include "renderer/models/Model_local.h"
#include "renderer/models/tests/MD5PoseSupport.h"
#include "renderer/tests/RenderTestFixture.h"
#include "renderer/world/RenderWorldLocal.h"
#include "renderer/world/tests/RoomView.h"
#include "renderer/world/tests/ShadowTestMeshes.h"

namespace {

const char* const LIT = "textures/markscreen/lit";
const char* const SCORCH = "textures/markscreen/scorch";
const char* const WOUND = "textures/markscreen/wound";

class MarkScreenTest : public RenderTest {
protected:
	static void SetUpTestSuite() {
		RenderTest::SetUpTestSuite();
		// the md5mesh fixture names its own two materials
		std::string lit;
		for (const char* name : {LIT, "textures/test/lit", "textures/test/second"}) {
			lit += std::string(name) + " { twoSided { blend diffusemap map _white } }\n";
		}
		WriteTextFile(BasePath("materials/markscreen.mtr"),
		              "lights/markLight { { map _white colored } }\n" + lit + SCORCH +
		                  " { decalInfo 1 1 ( 0 1 0 1 ) ( 0 0 0 0 ) { blend add map _white vertexColor } }\n" + WOUND +
		                  " { twoSided { blend add map _white colored } }\n");
		const std::string models = BasePath("models/markscreen");
		ASSERT_EQ(system(("mkdir -p '" + BasePath("maps/markscreen") + "' && /usr/bin/python3 tools/make_world.py '" +
		                  BasePath("maps/markscreen/rooms.proc") + "' --rooms 2 --tris-per-room 200 --material " + LIT)
		                     .c_str()),
		          0);
		ASSERT_EQ(
		    system(("/usr/bin/python3 tools/models/make_md3.py '" + models + "/box.md3' --frames 2 --material " + LIT)
		               .c_str()),
		    0);
		ASSERT_EQ(system(("/usr/bin/python3 tools/models/make_md5.py '" + models + "/body.md5mesh'").c_str()), 0);
	}
	void SetUp() override {
		RenderTest::SetUp();
		if (IsSkipped() || HasFatalFailure()) {
			return;
		}
		world = static_cast<kuRenderWorldLocal*>(renderSystem->AllocRenderWorld());
		renderSystem->BeginLevelLoad();
		ASSERT_TRUE(world->InitFromMap("maps/markscreen/rooms.map")) << testCommon.prints;
		box = renderModelManager->FindModel("models/markscreen/box.md3");
		body = dynamic_cast<kuRenderModelMD5*>(renderModelManager->FindModel("models/markscreen/body.md5mesh"));
		renderSystem->EndLevelLoad();
		ASSERT_FALSE(box->IsDefaultModel()) << testCommon.prints;
		ASSERT_NE(body, nullptr);
		ASSERT_FALSE(body->IsDefaultModel()) << testCommon.prints;
		const renderLight_s rl = RoomLight(kuVec3(60, 0, 50), declManager->FindMaterial("lights/markLight", false));
		world->AddLightDef(&rl);
	}
	void TearDown() override {
		if (world != nullptr) {
			renderSystem->FreeRenderWorld(world);
		}
		delete wall;
		kuRenderModelMD5::r_useGPUSkinning.SetInteger(1);
		RenderTest::TearDown();
	}
	// From the start of the room along x, looking 30 degrees down at AT; the frame's pixels.
	std::vector<uint8_t> DrawFrame(int time) {
		const renderView_s v = RoomCamera(kuVec3(40, 0, 60), time);
		world->RenderScene(&v);
		renderSystem->RenderCommandBuffers(renderSystem->SwapCommandBuffers(nullptr, nullptr, nullptr, nullptr));
		return ReadFrame();
	}
	// Pixels whose channel c is lit; under the red light only the marks add green or blue.
	static std::vector<bool> Mask(const std::vector<uint8_t>& p, int c) {
		std::vector<bool> m(p.size() / 4);
		for (size_t i = 0; i < m.size(); i++) {
			m[i] = p[i * 4 + c] > 24;
		}
		return m;
	}
	static int Count(const std::vector<bool>& m) {
		int n = 0;
		for (bool b : m) {
			n += b;
		}
		return n;
	}
	static int Differing(const std::vector<bool>& a, const std::vector<bool>& b) {
		int n = 0;
		for (size_t i = 0; i < a.size(); i++) {
			n += a[i] != b[i];
		}
		return n;
	}
	static long Sum(const std::vector<uint8_t>& p, int c) {
		long s = 0;
		for (size_t i = c; i < p.size(); i += 4) {
			s += p[i];
		}
		return s;
	}
	// The mean window row (y up) of the mask's pixels.
	static float MeanRow(const std::vector<bool>& m) {
		double rows = 0;
		int n = 0;
		for (size_t i = 0; i < m.size(); i++) {
			if (m[i]) {
				rows += (double)(i / WIDTH);
				n++;
			}
		}
		return n > 0 ? (float)(rows / n) : -1.0f;
	}
	static renderEntity_s Entity(kuRenderModel* model, const kuVec3& origin) {
		renderEntity_s re;
		memset(&re, 0, sizeof(re));
		re.hModel = model;
		re.origin = origin;
		re.axis = mat3_identity;
		re.bounds = model->Bounds();
		re.noShadowCasting = true;
		re.materialParms[0] = re.materialParms[1] = re.materialParms[2] = re.materialParms[3] = 1.0f;
		return re;
	}
	// The default pose with each joint turned about z by its own angle times k.
	std::vector<kuJointMat> Pose(float k) { return TurnedDefaultPose(body, 0.25f * k); }

	kuRenderWorldLocal* world = nullptr;
	kuRenderModel* box = nullptr;
	kuRenderModelMD5* body = nullptr;
	kuRenderModel* wall = nullptr;
};

TEST_F(MarkScreenTest, ADecalOnALitWallShowsAndFadesWithItsAge) {
	wall = renderModelManager->AllocModel();
	wall->InitEmpty("models/markscreen/wall");
	wall->AddSurface(modelSurface_t{0, declManager->FindMaterial(LIT, false), TestWall(4)});
	wall->FinishSurfaces();
	const renderEntity_s re = Entity(wall, kuVec3(110, 0, 25));
	const int handle = world->AddEntityDef(&re);
	const std::vector<uint8_t> plain = DrawFrame(500);
	ASSERT_EQ(Count(Mask(plain, 1)), 0) << "the room and the wall are lit red only";
	ASSERT_GT(Sum(plain, 0), 0);

	// a square of 16 on the wall, projected along +x; stay 1 s, then green fades to nothing over 1 s
	kuFixedWinding w;
	w.AddPoint(kuVec5(kuVec3(112, -8, 17), kuVec2(0, 1)));
	w.AddPoint(kuVec5(kuVec3(112, 8, 17), kuVec2(1, 1)));
	w.AddPoint(kuVec5(kuVec3(112, 8, 33), kuVec2(1, 0)));
	w.AddPoint(kuVec5(kuVec3(112, -8, 33), kuVec2(0, 0)));
	world->ProjectDecal(handle, w, kuVec3(80, 0, 25), true, 1.0f, declManager->FindMaterial(SCORCH, false), 600);
	const std::vector<uint8_t> fresh = DrawFrame(700);
	const std::vector<bool> mark = Mask(fresh, 1);
	EXPECT_GT(Count(mark), 200) << "the decal shows";
	EXPECT_LT(Count(mark), WIDTH * HEIGHT / 8) << "only the square";
	EXPECT_EQ(Count(Mask(fresh, 2)), 0);

	const std::vector<uint8_t> half = DrawFrame(2100);  // halfway through the fade
	EXPECT_LT(Differing(Mask(half, 1), mark), Count(mark) / 10) << "in the same place";
	const double ratio = (double)Sum(half, 1) / (double)Sum(fresh, 1);
	EXPECT_GT(ratio, 0.35);
	EXPECT_LT(ratio, 0.65);

	EXPECT_EQ(Count(Mask(DrawFrame(2700), 1)), 0) << "gone after stay and fade";
}

TEST_F(MarkScreenTest, OverlaysFollowTheSkinnedPoseAndTheAnimatedFrame) {
	const kuMaterial* wound = declManager->FindMaterial(WOUND, false);
	// md5mesh: the overlay covers the whole grid, so its pixels are those of the grid in each pose
	std::vector<kuJointMat> joints = Pose(0.0f);
	renderEntity_s re = Entity(body, kuVec3(100, 0, -20));
	re.jointCount = (int)joints.size();
	re.jointMats = joints.data();
	re.bounds = kuBounds(kuVec3(-60, -60, 0), kuVec3(60, 60, 100));
	const int handle = world->AddEntityDef(&re);
	ASSERT_EQ(Count(Mask(DrawFrame(500), 2)), 0) << "no blue before the overlay";
	const kuPlane planes[2] = {kuPlane(0, 1.0f / 120.0f, 0, 0.5f), kuPlane(0, 0, 0.01f, 0)};
	world->ProjectOverlay(handle, planes, wound, 600);
	const std::vector<bool> still = Mask(DrawFrame(700), 2);
	EXPECT_GT(Count(still), 200) << "the overlay shows";

	joints = Pose(1.0f);
	re.jointMats = joints.data();
	world->UpdateEntityDef(handle, &re);
	const std::vector<bool> turned = Mask(DrawFrame(800), 2);
	EXPECT_GT(Count(turned), 200);
	EXPECT_GT(Differing(still, turned), Count(still) / 4) << "the overlay moved with the pose";
	// the same pose drawn blue by a custom material: the overlay lies exactly on the model
	re.customMaterial = wound;
	world->UpdateEntityDef(handle, &re);
	const std::vector<bool> whole = Mask(DrawFrame(900), 2);
	EXPECT_LT(Differing(turned, whole), Count(whole) / 20);

	// planes that take part of the grid: triangles are chosen by the skinned positions on either skinning path
	re.customMaterial = nullptr;
	const kuPlane lower[2] = {kuPlane(0.025f, 0, 0, 0), kuPlane(0, 0, 0.01f, 0)};
	std::vector<bool> part[2];
	for (int gpu = 1; gpu >= 0; gpu--) {
		kuRenderModelMD5::r_useGPUSkinning.SetInteger(gpu);
		world->RemoveDecals(handle);
		world->UpdateEntityDef(handle, &re);
		world->ProjectOverlay(handle, lower, wound, 1000);
		part[gpu] = Mask(DrawFrame(1000), 2);
	}
	kuRenderModelMD5::r_useGPUSkinning.SetInteger(1);
	EXPECT_GT(Count(part[1]), 100);
	EXPECT_LT(Count(part[1]), Count(turned) * 9 / 10) << "only part of the grid";
	EXPECT_LT(Differing(part[0], part[1]), Count(part[1]) / 20) << "the same triangles";
	world->FreeEntityDef(handle);

	// md3: frame 1 is 8 units above frame 0, the overlay goes up with it
	renderEntity_s md3 = Entity(box, kuVec3(100, 0, 20));
	const int boxHandle = world->AddEntityDef(&md3);
	const kuPlane boxPlanes[2] = {kuPlane(0.05f, 0, 0, 0.5f), kuPlane(0, 0.05f, 0, 0.5f)};
	world->ProjectOverlay(boxHandle, boxPlanes, wound, 1000);
	const std::vector<bool> low = Mask(DrawFrame(1100), 2);
	EXPECT_GT(Count(low), 200) << "the overlay shows on the box";
	md3.materialParms[8] = md3.materialParms[9] = 1.0f;
	world->UpdateEntityDef(boxHandle, &md3);
	const std::vector<bool> high = Mask(DrawFrame(1200), 2);
	EXPECT_GT(Count(high), 200);
	EXPECT_GT(MeanRow(high), MeanRow(low) + 5.0f) << "the overlay rose with the frame";
}

}  // namespace
