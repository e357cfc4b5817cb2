// Whole frames of a generated two-room world through RenderScene and the back
// end under Xvfb: a lit room with a box casting a stencil shadow, the far
// room shown only while the door between the rooms is open, a shut door on
// the portal's plane drawn as itself from either room, the same
// screenshot from the serial and the parallel front end, a light lit alike at
// every turn of the view, and the view's setup.

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "kulib/ParallelJobList.h"
#include "kulib/math/Angles.h"
#include "renderer/RenderCommands.h"
#include "renderer/RenderSystemLocal.h"
#include "renderer/images/Image.h"
#include "renderer/materials/Material.h"
#include "renderer/models/Model.h"
#include "renderer/models/ModelManager.h"
#include "renderer/tests/RenderTestFixture.h"
#include "renderer/world/FrontEnd.h"
#include "renderer/world/RenderMemory.h"
#include "renderer/world/RenderWorldLocal.h"
#include "renderer/world/tests/RoomView.h"
#include "renderer/world/tests/ShadowTestMeshes.h"

namespace {

// A slab of half-sizes 4, 48, 48 (the doorway's size) with a normal and tangents of its own on each face.
srfTriangles_t* DoorSlab() {
	std::vector<kuVec3> corners;
	for (int i = 0; i < 8; i++) {
		corners.push_back(kuVec3(i & 1 ? 4.0f : -4.0f, i & 2 ? 48.0f : -48.0f, i & 4 ? 48.0f : -48.0f));
	}
	// each face as a quad counter-clockwise seen from outside, with its normal
	const struct {
		int quad[4];
		kuVec3 normal;
	} faces[] = {{{4, 5, 7, 6}, kuVec3(0, 0, 1)},  {{0, 2, 3, 1}, kuVec3(0, 0, -1)}, {{1, 3, 7, 5}, kuVec3(1, 0, 0)},
	             {{0, 4, 6, 2}, kuVec3(-1, 0, 0)}, {{2, 6, 7, 3}, kuVec3(0, 1, 0)},  {{0, 1, 5, 4}, kuVec3(0, -1, 0)}};
	std::vector<kuVec3> points;
	std::vector<int> triangles;
	for (const auto& f : faces) {
		const int first = (int)points.size();
		for (int k : f.quad) {
			points.push_back(corners[k]);
		}
		for (int k : {0, 2, 1, 0, 3, 2}) {
			triangles.push_back(first + k);
		}
	}
	srfTriangles_t* tri = TestMesh(points, triangles);
	for (int i = 0; i < tri->numVerts; i++) {
		const kuVec3& n = faces[i / 4].normal;
		tri->verts[i].SetNormal(n);
		tri->verts[i].SetTangent(n.x != 0.0f ? kuVec3(0, 1, 0) : kuVec3(1, 0, 0));
	}
	return tri;
}

// Rooms x 0..256 and 256..512, y and z -96..96, a door of half-size 48 at x = 256.
class SceneTest : public RenderTest {
protected:
	static void SetUpTestSuite() {
		RenderTest::SetUpTestSuite();
		WriteTextFile(BasePath("materials/scenetest.mtr"),
		              "lights/sceneLight { { map _white colored } }\n"
		              "textures/scenetest/lit { { blend diffusemap map _white } }\n"
		              "textures/scenetest/door { { blend diffusemap map _white color 0, 0, 1, 1 } }\n");
		const std::string path = BasePath("maps/scenetest/rooms.proc");
		ASSERT_EQ(system(("mkdir -p '" + BasePath("maps/scenetest") + "' && /usr/bin/python3 tools/make_world.py '" +
		                  path + "' --rooms 2 --tris-per-room 200 --material textures/scenetest/lit")
		                     .c_str()),
		          0);
	}
	void SetUp() override {
		RenderTest::SetUp();
		if (IsSkipped() || HasFatalFailure()) {
			return;
		}
		world = static_cast<kuRenderWorldLocal*>(renderSystem->AllocRenderWorld());
		renderSystem->BeginLevelLoad();
		ASSERT_TRUE(world->InitFromMap("maps/scenetest/rooms.map")) << testCommon.prints;
		box = renderModelManager->AllocModel();
		box->InitEmpty("models/scenetest");
		box->AddSurface(modelSurface_t{0, declManager->FindMaterial("textures/scenetest/lit", false), TestBox(16)});
		box->FinishSurfaces();
		renderSystem->EndLevelLoad();
	}
	void TearDown() override {
		if (world != nullptr) {
			renderSystem->FreeRenderWorld(world);
		}
		delete box;
		jobs_numThreads.SetInteger(2);
		r_useParallelAddModels.SetBool(true);
		r_screenFraction.SetInteger(100);
		RenderTest::TearDown();
	}
	int AddBox(const kuVec3& origin, bool castsShadow) {
		renderEntity_s re;
		memset(&re, 0, sizeof(re));
		re.hModel = box;
		re.origin = origin;
		re.axis = mat3_identity;
		re.noShadowCasting = !castsShadow;
		re.materialParms[0] = re.materialParms[1] = re.materialParms[2] = re.materialParms[3] = 1.0f;
		return world->AddEntityDef(&re);
	}
	int AddLight(const kuVec3& origin, const kuVec3& color, float radius) {
		renderLight_s rl;
		memset(&rl, 0, sizeof(rl));
		rl.origin = origin;
		rl.axis = mat3_identity;
		rl.isPointLight = true;
		rl.pointRadius = kuVec3(radius, radius, radius);
		rl.material = declManager->FindMaterial("lights/sceneLight", false);
		rl.materialParms[0] = color.x;
		rl.materialParms[1] = color.y;
		rl.materialParms[2] = color.z;
		rl.materialParms[3] = 1.0f;
		return world->AddLightDef(&rl);
	}
	// From the start of the first room along x, looking 30 degrees down.
	static renderView_s Camera() { return RoomCamera(kuVec3(40, 0, 60)); }
	// Draws one frame; returns the view's sorted surfaces as entity (-1 the world), material and index count.
	std::string DrawFrame() {
		const renderView_s view = Camera();
		world->RenderScene(&view);
		std::string sorted;
		const viewDef_t* v = tr.lastPrimaryView;
		for (int i = 0; v != nullptr && i < v->surfaceCount; i++) {
			const drawSurf_t* d = v->surfaceList[i];
			const kuRenderEntityLocal* def = d->entitySpace->entityDef;
			sorted += std::to_string(def != nullptr && def->parms.hModel == box ? def->index : -1) + ":" +
			          d->material->GetName() + ":" + std::to_string(d->indexCount) + " ";
		}
		renderSystem->RenderCommandBuffers(renderSystem->SwapCommandBuffers(nullptr, nullptr, nullptr, nullptr));
		return sorted;
	}
	static std::vector<uint8_t> Screenshot() { return ReadFrame(); }
	static int Red() { return CountTinted(0, 0, WIDTH, HEIGHT, 255, 0, 0); }
	static int Green() { return CountTinted(0, 0, WIDTH, HEIGHT, 0, 255, 0); }
	// Pixels of the frame in which every channel of the colour is lit and the others dark: unlike CountTinted, blue
	// is not counted as cyan.
	static int CountColour(const int colour[3]) {
		std::vector<uint8_t> p((size_t)WIDTH * HEIGHT * 4);
		qglReadBuffer(GL_BACK);
		qglReadPixels(0, 0, WIDTH, HEIGHT, GL_RGBA, GL_UNSIGNED_BYTE, p.data());
		int n = 0;
		for (size_t i = 0; i < p.size(); i += 4) {
			bool match = true;
			for (int c = 0; c < 3; c++) {
				match &= colour[c] > 0 ? p[i + c] > 60 : p[i + c] <= 8;
			}
			n += match;
		}
		return n;
	}

	kuRenderWorldLocal* world = nullptr;
	kuRenderModel* box = nullptr;
};

TEST_F(SceneTest, TheLitRoomShowsTheShadowTheBoxCasts) {
	AddLight(kuVec3(200, 0, 40), kuVec3(1, 0, 0), 250);
	const int boxHandle = AddBox(kuVec3(200, 0, -30), false);
	DrawFrame();
	const int unshadowed = Red();
	EXPECT_GT(unshadowed, WIDTH * HEIGHT / 4) << "the floor and the box, lit";

	world->FreeEntityDef(boxHandle);
	AddBox(kuVec3(200, 0, -30), true);
	DrawFrame();
	const int shadowed = Red();
	EXPECT_GT(shadowed, WIDTH * HEIGHT / 4);
	EXPECT_GT(unshadowed - shadowed, 500) << "the floor below the box lies in its stencil shadow";
}

TEST_F(SceneTest, TheFarRoomIsHiddenWhileTheDoorIsClosed) {
	AddLight(kuVec3(128, 0, 0), kuVec3(1, 0, 0), 120);
	AddLight(kuVec3(400, 0, -60), kuVec3(0, 1, 0), 130);
	const int door = world->FindPortal(kuBounds(kuVec3(250, -50, -50), kuVec3(260, 50, 50)));
	ASSERT_GT(door, 0);
	const struct {
		int state;
		bool farRoomSeen;
	} cases[] = {{PORTAL_BLOCKS_NONE, true}, {PORTAL_BLOCKS_VIEW, false}, {PORTAL_BLOCKS_NONE, true}};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.state);
		world->SetPortalState(door, c.state);
		DrawFrame();
		EXPECT_GT(Red(), 1000) << "the near room";
		if (c.farRoomSeen) {
			EXPECT_GT(Green(), 200);
		} else {
			EXPECT_EQ(Green(), 0);
		}
	}
}

// A door that closes the portal stands on its plane. Shut, it is drawn as itself from either room, lit blue by
// the light of the room it is seen from, whichever side of the plane its origin lies on, and nothing of the room
// beyond shows; raised and open, the room beyond is seen through the doorway. A door flush with the plane from
// the far side, or a unit off it, was drawn with the far room only, so that from the near room the shut doorway
// stayed black.
TEST_F(SceneTest, AShutDoorOnThePortalPlaneIsDrawnAsItselfFromEitherRoom) {
	const int portal = world->FindPortal(kuBounds(kuVec3(250, -50, -50), kuVec3(260, 50, 50)));
	ASSERT_GT(portal, 0);
	kuRenderModel* slab = renderModelManager->AllocModel();
	slab->InitEmpty("models/scenetest/door");
	slab->AddSurface(modelSurface_t{0, declManager->FindMaterial("textures/scenetest/door", false), DoorSlab()});
	slab->FinishSurfaces();
	// magenta before the door, cyan beyond it: the door's blue takes the blue of either
	AddLight(kuVec3(128, 0, 0), kuVec3(1, 0, 1), 200);
	AddLight(kuVec3(384, 0, 0), kuVec3(0, 1, 1), 200);
	renderView_s nearView = Camera();
	renderView_s farView = RoomCamera(kuVec3(472, 0, 60));
	farView.viewAxis = kuAngles(30, 180, 0).ToMat3();
	const struct {
		const char* view;
		const renderView_s* camera;
		int beyond[3];  // the pure colour of the room past the door
	} views[] = {{"from the first room", &nearView, {0, 255, 255}}, {"from the second room", &farView, {255, 0, 255}}};
	// the door's middle on the screen: the two cameras stand alike on either side
	const int x0 = WIDTH / 2 - 10, y0 = HEIGHT - 105;
	// its middle on the plane, its origin a little to either side, flush with the plane on either side, and a
	// unit off it on either side
	for (const float originX : {256.0f, 253.0f, 259.0f, 252.0f, 260.0f, 251.0f, 261.0f}) {
		for (const auto& v : views) {
			SCOPED_TRACE(std::string(v.view) + ", the door's origin at x = " + std::to_string((int)originX));
			renderEntity_s re;
			memset(&re, 0, sizeof(re));
			re.hModel = slab;
			re.origin = kuVec3(originX, 0, 0);
			re.axis = mat3_identity;
			re.materialParms[0] = re.materialParms[1] = re.materialParms[2] = re.materialParms[3] = 1.0f;
			const int door = world->AddEntityDef(&re);
			world->SetPortalState(portal, PORTAL_BLOCKS_ALL);
			DrawRoomFrame(world, *v.camera);
			EXPECT_EQ(CountTinted(x0, y0, 20, 20, 0, 0, 255), 400) << "the shut door, neither black nor the far room";
			EXPECT_EQ(CountColour(v.beyond), 0);

			// the door rises into the lintel and its portal opens
			re.origin.z += 100.0f;
			world->UpdateEntityDef(door, &re);
			world->SetPortalState(portal, PORTAL_BLOCKS_NONE);
			DrawRoomFrame(world, *v.camera);
			EXPECT_GT(CountColour(v.beyond), 200) << "the far room";
			world->FreeEntityDef(door);
		}
	}
	delete slab;
}

TEST_F(SceneTest, SerialAndParallelFrontEndsGiveTheSameScreenshot) {
	AddLight(kuVec3(200, 0, 40), kuVec3(1, 0, 0), 250);
	AddLight(kuVec3(400, 0, -60), kuVec3(0, 1, 0), 130);
	world->GenerateAllInteractions();
	AddLight(kuVec3(120, 40, 0), kuVec3(0, 0, 1), 150);  // handled each frame
	for (int i = 0; i < 40; i++) {
		AddBox(kuVec3(150.0f + (float)(i % 10) * 30.0f, (float)(i / 10) * 30.0f - 45.0f, -60.0f), true);
	}
	const struct {
		int threads;
		bool parallel;
	} runs[] = {{0, false}, {0, true}, {8, true}, {8, false}};
	std::vector<uint8_t> first;
	std::string firstSorted;
	for (const auto& r : runs) {
		SCOPED_TRACE(r.threads);
		jobs_numThreads.SetInteger(r.threads);
		r_useParallelAddModels.SetBool(r.parallel);
		const std::string sorted = DrawFrame();
		const std::vector<uint8_t> shot = Screenshot();
		if (first.empty()) {
			first = shot;
			firstSorted = sorted;
			EXPECT_GT(Red(), 1000);
			EXPECT_NE(sorted.find("textures/scenetest/lit:36"), std::string::npos) << sorted;
		} else {
			EXPECT_TRUE(shot == first);
			EXPECT_EQ(sorted, firstSorted);
		}
	}
}

// A light straight ahead lights the floor alike whichever way the view is turned: symmetric on the screen, the
// same amount at every turn. Each frame's diffuse picture loads at its first bind, in the middle of the light's
// draw; that upload once took unit 0 from the normal map, so the floor was lit by its tangent, along x.
TEST_F(SceneTest, ALightAheadLightsTheFloorAlikeAtEveryTurnOfTheView) {
	const kuMaterial* lit = declManager->FindMaterial("textures/scenetest/lit", false);
	kuImage* diffuse = nullptr;
	for (int i = 0; i < lit->GetNumStages(); i++) {
		if (lit->GetStage(i)->lighting == LIGHTING_DIFFUSE) {
			diffuse = lit->GetStage(i)->texture.image;
		}
	}
	ASSERT_NE(diffuse, nullptr);
	// each camera as far from the walls of the first room as the others, the light 100 ahead of it near the floor
	const struct {
		float yaw;
		kuVec3 camera;
	} turns[] = {
	    {0, kuVec3(60, 0, 40)}, {90, kuVec3(128, -80, 40)}, {180, kuVec3(196, 0, 40)}, {270, kuVec3(128, 80, 40)}};
	double first = 0;
	for (const auto& t : turns) {
		SCOPED_TRACE(t.yaw);
		const float a = t.yaw * kuMath::M_DEG2RAD;
		const int light = AddLight(t.camera + kuVec3(100.0f * cosf(a), 100.0f * sinf(a), -120.0f), kuVec3(1, 0, 0), 60);
		diffuse->PurgeImage();
		renderView_s view = RoomCamera(t.camera);
		view.viewAxis = kuAngles(30, t.yaw, 0).ToMat3();
		world->RenderScene(&view);
		renderSystem->RenderCommandBuffers(renderSystem->SwapCommandBuffers(nullptr, nullptr, nullptr, nullptr));
		world->FreeLightDef(light);
		const std::vector<uint8_t> shot = Screenshot();
		double left = 0, right = 0;
		for (int y = 0; y < HEIGHT; y++) {
			for (int x = 0; x < WIDTH; x++) {
				(x < WIDTH / 2 ? left : right) += shot[(y * WIDTH + x) * 4];
			}
		}
		const double total = left + right;
		EXPECT_GT(total, 255.0 * 2000) << "a lit patch of floor";
		EXPECT_LT(std::fabs(left - right), total * 0.1) << left << " left, " << right << " right";
		if (first == 0) {
			first = total;
		}
		EXPECT_NEAR(total, first, first * 0.1);
	}
}

TEST_F(SceneTest, TheViewIsSetUpRecordedAndQueued) {
	renderView_s bad = Camera();
	bad.fovX = 0.0f;
	const int frameUsed = frameData->allocated.load();
	EXPECT_THROW(world->RenderScene(&bad), kuException);
	EXPECT_EQ(frameData->allocated.load(), frameUsed) << "nothing allocated before the error";

	r_screenFraction.SetInteger(50);
	const renderView_s view = Camera();
	world->RenderScene(&view);
	const viewDef_t* v = tr.lastPrimaryView;
	ASSERT_NE(v, nullptr);
	EXPECT_EQ(v->viewportRect.x2 - v->viewportRect.x1 + 1, WIDTH / 2);
	EXPECT_EQ(v->viewportRect.y2 - v->viewportRect.y1 + 1, HEIGHT / 2);
	EXPECT_EQ(v->viewScissor.x1, 0);
	EXPECT_EQ(v->viewScissor.x2, v->viewportRect.x2 - v->viewportRect.x1);
	EXPECT_EQ(tr.mainWorld, world);
	EXPECT_EQ(tr.currentViewDef, nullptr) << "restored";
	EXPECT_FALSE(v->mirrored);
	EXPECT_EQ(tr.currentRenderCrop, 0) << "the crop is popped";
	// the view's draw command and then its post-process
	int draw = -1, post = -1, i = 0;
	for (const emptyCommand_t* c = frameData->commandHead; c != nullptr; c = c->next, i++) {
		const drawViewCommand_t* d = reinterpret_cast<const drawViewCommand_t*>(c);
		if (c->commandId == RCMD_DRAW_VIEW_3D && d->viewDef == v) {
			draw = i;
		}
		if (c->commandId == RCMD_POST_PROCESS && d->viewDef == v) {
			post = i;
		}
	}
	EXPECT_GE(draw, 0);
	EXPECT_GT(post, draw);
	renderSystem->RenderCommandBuffers(renderSystem->SwapCommandBuffers(nullptr, nullptr, nullptr, nullptr));
}

TEST_F(SceneTest, SetRenderViewAndASkippedFrontEndQueueNothing) {
	const auto commands = [] {
		int n = 0;
		for (const emptyCommand_t* c = frameData->commandHead; c != nullptr; c = c->next) {
			n++;
		}
		return n;
	};
	const int before = commands();
	renderView_s view = Camera();
	view.viewId = 77;
	world->SetRenderView(&view);
	EXPECT_EQ(tr.lastRenderView.viewId, 77);
	EXPECT_EQ(commands(), before);

	r_skipFrontEnd.SetBool(true);
	view.viewId = 78;
	world->RenderScene(&view);
	r_skipFrontEnd.SetBool(false);
	EXPECT_EQ(tr.lastRenderView.viewId, 77);
	EXPECT_EQ(commands(), before);
}

TEST_F(SceneTest, TheRenderLogOfADrawnViewHoldsThePassesInOrder) {
	AddLight(kuVec3(200, 0, 40), kuVec3(1, 0, 0), 250);
	AddBox(kuVec3(200, 0, -30), true);
	const std::string path = std::string(cvarSystem->GetCVarString("fs_savepath")) + "/base/renderlogPC_0001.txt";
	remove(path.c_str());
	r_logFile.SetInteger(1);
	DrawFrame();
	EXPECT_EQ(r_logFile.GetInteger(), 0);
	std::ifstream in(path, std::ios::binary);
	std::stringstream text;
	text << in.rdbuf();
	const std::string log = text.str();
	size_t at = 0;
	for (const char* block :
	     {"Frame {", "RB_DrawViewInternal {", "RB_FillDepthBufferFast {", "RB_DrawInteractions {",
	      "Global Light Shadows {", "Global Light Interactions {", "RB_DrawShaderPasses {", "RB_FogAllLights {"}) {
		SCOPED_TRACE(block);
		const size_t found = log.find(block, at);
		ASSERT_NE(found, std::string::npos) << log;
		at = found;
	}
	EXPECT_NE(log.find("textures/scenetest/lit"), std::string::npos) << "the surfaces' blocks";
}

}  // namespace
