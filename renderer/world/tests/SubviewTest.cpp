// Surfaces that show other views, and GUIs on world surfaces, in whole frames under Xvfb: one generated room
// whose end walls are mirrors, camera screens, x-ray screens or GUI surfaces. A mirror shows the lit room
// reflected; facing mirrors nest no deeper than the cap; a remote camera's view fills its stage's image; an
// x-ray screen shows what only x-ray views see; a test GUI draws where the surface's texture space puts it.

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "framework/console/CmdSystem.h"
#include "kulib/Dict.h"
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
#include "renderer/world/tests/ShadowTestMeshes.h"
#include "renderer/world/tests/TestWorlds.h"
#include "ui/UserInterface.h"

namespace {

// A GUI that draws a known pattern: its top left quarter green.
class kuPatternGui : public kuUserInterface {
public:
	const char* Name() const override { return "guis/pattern.gui"; }
	const char* Comment() const override { return ""; }
	bool IsInteractive() const override { return false; }
	bool IsUniqued() const override { return false; }
	void SetUniqued(bool) override {}
	bool InitFromFile(const char*, bool, bool) override { return true; }
	const char* HandleEvent(const sysEvent_t*, int, bool*) override { return ""; }
	void HandleNamedEvent(const char*) override {}
	void Redraw(int time, bool hud) override {
		redraws++;
		lastTime = time;
		lastHud = hud;
		renderSystem->DrawFilled(kuVec4(0, 1, 0, 1), 0, 0, 320, 240);
	}
	void DrawCursor() override {}
	const kuDict& State() const override { return state; }
	void DeleteStateVar(const char*) override {}
	void SetStateString(const char*, const char*) override {}
	void SetStateBool(const char*, const bool) override {}
	void SetStateInt(const char*, const int) override {}
	void SetStateFloat(const char*, const float) override {}
	const char* GetStateString(const char*, const char* d) const override { return d; }
	bool GetStateBool(const char*, const char*) const override { return false; }
	int GetStateInt(const char*, const char*) const override { return 0; }
	float GetStateFloat(const char*, const char*) const override { return 0; }
	void StateChanged(int, bool) override {}
	const char* Activate(bool, int) override { return ""; }
	void Trigger(int) override {}
	void ReadFromDemoFile(kuDemoFile*) override {}
	void WriteToDemoFile(kuDemoFile*) override {}
	bool WriteToSaveGame(kuFile*) const override { return true; }
	bool ReadFromSaveGame(kuFile*) override { return true; }
	void SetKeyBindingNames() override {}
	void SetCursor(float, float) override {}
	float CursorX() override { return 0; }
	float CursorY() override { return 0; }

	int redraws = 0;
	int lastTime = -1;
	bool lastHud = true;
	kuDict state;
};

// One room x 0..256, y and z -96..96; the end wall at x = 0 fills the middle of the screen, seen from x = 200.
class SubviewTest : public RenderTest {
protected:
	static void SetUpTestSuite() {
		RenderTest::SetUpTestSuite();
		WriteTextFile(BasePath("materials/subviewtest.mtr"),
		              "lights/svLight { { map _white colored } }\n"
		              "textures/sv/lit { { blend diffusemap map _white } }\n"
		              "textures/sv/glow { { map _white colored } }\n"
		              "textures/sv/mirror { mirror { blend filter map _white } }\n"
		              "textures/sv/camera { { remoteRenderMap 64 64 } }\n"
		              "textures/sv/xray { { xrayRenderMap 64 64 } }\n"
		              "textures/sv/gui { guiSurf entity }\n"
		              "textures/sv/gui2 { guiSurf entity2 }\n");
		const struct {
			const char* name;
			const char* walls;
			int parts;
		} worlds[] = {{"mirror", "textures/sv/mirror", 1}, {"mirrors", "textures/sv/mirror", 2},
		              {"camera", "textures/sv/camera", 1}, {"xray", "textures/sv/xray", 1},
		              {"gui", "textures/sv/gui", 1},       {"gui2", "textures/sv/gui2", 1}};
		ASSERT_EQ(system(("mkdir -p '" + BasePath("maps/svtest") + "'").c_str()), 0);
		for (const auto& w : worlds) {
			const std::string path = BasePath(std::string("maps/svtest/") + w.name + ".proc");
			ASSERT_EQ(system(("/usr/bin/python3 tools/make_world.py '" + path +
			                  "' --rooms 1 --tris-per-room 8 --material textures/sv/lit --end-walls " + w.walls +
			                  " --wall-parts " + std::to_string(w.parts))
			                     .c_str()),
			          0);
		}
	}
	void SetUp() override {
		RenderTest::SetUp();
		if (IsSkipped() || HasFatalFailure()) {
			return;
		}
		box = renderModelManager->AllocModel();
		box->InitEmpty("models/svtest");
		box->AddSurface(modelSurface_t{0, declManager->FindMaterial("textures/sv/lit", false), TestBox(16)});
		box->FinishSurfaces();
		glowBox = renderModelManager->AllocModel();
		glowBox->InitEmpty("models/svglow");
		glowBox->AddSurface(modelSurface_t{0, declManager->FindMaterial("textures/sv/glow", false), TestBox(16)});
		glowBox->FinishSurfaces();
	}
	void TearDown() override {
		if (world != nullptr) {
			renderSystem->FreeRenderWorld(world);
		}
		delete box;
		delete glowBox;
		r_skipSubviews.SetInteger(0);
		r_skipGuiShaders.SetInteger(0);
		r_subviewOnly.SetBool(false);
		tr.guiRecursionLevel = 0;
		RenderTest::TearDown();
	}
	void Load(const char* name) {
		world = static_cast<kuRenderWorldLocal*>(renderSystem->AllocRenderWorld());
		renderSystem->BeginLevelLoad();
		ASSERT_TRUE(world->InitFromMap((std::string("maps/svtest/") + name + ".map").c_str())) << testCommon.prints;
		renderSystem->EndLevelLoad();
		for (int i = 0; i < world->entityDefList.Num(); i++) {
			const kuRenderEntityLocal* def = world->entityDefList[i];
			if (def != nullptr && strcmp(def->parms.hModel->Name(), "_area0") == 0) {
				area = i;
			}
		}
		ASSERT_GE(area, 0);
	}
	// The room's own entity, changed.
	void UpdateArea(void (*change)(renderEntity_s&, void*), void* data) {
		renderEntity_s re = *world->GetRenderEntity(area);
		change(re, data);
		world->UpdateEntityDef(area, &re);
	}
	int AddBox(kuRenderModel* model, const kuVec3& origin, int xraySkinIndex = 0) {
		renderEntity_s re;
		memset(&re, 0, sizeof(re));
		re.hModel = model;
		re.origin = origin;
		re.axis = mat3_identity;
		re.xraySkinIndex = xraySkinIndex;
		re.materialParms[1] = re.materialParms[3] = 1.0f;  // green, for the glowing one
		re.materialParms[0] = model == box ? 1.0f : 0.0f;
		re.materialParms[2] = model == box ? 1.0f : 0.0f;
		return world->AddEntityDef(&re);
	}
	void AddLight(const kuVec3& origin, float radius) {
		renderLight_s rl;
		memset(&rl, 0, sizeof(rl));
		rl.origin = origin;
		rl.axis = mat3_identity;
		rl.isPointLight = true;
		rl.pointRadius = kuVec3(radius, radius, radius);
		rl.material = declManager->FindMaterial("lights/svLight", false);
		rl.materialParms[0] = rl.materialParms[3] = 1.0f;  // red
		world->AddLightDef(&rl);
	}
	// From x = 200 at mid height, looking along -x at the end wall.
	static renderView_s Camera(float x = 200.0f) {
		renderView_s v;
		memset(&v, 0, sizeof(v));
		v.viewId = 1;
		v.fovX = 90.0f;
		v.fovY = 73.74f;
		v.viewOrigin = kuVec3(x, 0, 0);
		v.viewAxis = kuMat3(-1, 0, 0, 0, -1, 0, 0, 0, 1);
		v.times[0] = v.times[1] = 1000;
		return v;
	}
	struct frameViews_t {
		int count = 0;
		int deepest = 0;
	};
	// Draws one frame; the 3D views it queued and how deep the deepest nests.
	frameViews_t DrawFrame(float x = 200.0f) {
		const renderView_s view = Camera(x);
		world->RenderScene(&view);
		frameViews_t views;
		for (const emptyCommand_t* c = frameData->commandHead; c != nullptr; c = c->next) {
			if (c->commandId != RCMD_DRAW_VIEW_3D) {
				continue;
			}
			views.count++;
			int depth = 0;
			for (const viewDef_t* v = reinterpret_cast<const drawViewCommand_t*>(c)->viewDef; v->parentView != nullptr;
			     v = v->parentView) {
				depth++;
			}
			views.deepest = depth > views.deepest ? depth : views.deepest;
		}
		renderSystem->RenderCommandBuffers(renderSystem->SwapCommandBuffers(nullptr, nullptr, nullptr, nullptr));
		return views;
	}
	// Quarters of the end wall on the screen (window coordinates, y up), inside its edges.
	static int InWall(int r, int g, int b) { return CountTinted(95, 55, 130, 130, r, g, b); }
	static int InQuarter(int qx, int qy, int r, int g, int b) {
		return CountTinted(qx == 0 ? 92 : 168, qy == 0 ? 130 : 52, 60, 60, r, g, b);
	}

	kuRenderWorldLocal* world = nullptr;
	kuRenderModel* box = nullptr;
	kuRenderModel* glowBox = nullptr;
	int area = -1;
};

TEST_F(SubviewTest, AMirrorShowsTheReflectedRoom) {
	Load("mirror");
	AddLight(kuVec3(128, 0, 0), 400);
	AddBox(box, kuVec3(236, 0, -70));  // behind the camera: seen only in the mirror
	r_skipSubviews.SetInteger(1);
	EXPECT_EQ(DrawFrame().count, 1);
	EXPECT_EQ(InWall(255, 0, 0), 0) << "nothing to show without the subview";

	r_skipSubviews.SetInteger(0);
	const frameViews_t views = DrawFrame();
	EXPECT_GT(views.count, 1);
	EXPECT_GT(InWall(255, 0, 0), 130 * 130 / 3) << "the lit floor and ceiling, reflected";

	// only the subviews, for debugging them: a view that made one is left out, so only the innermost is drawn
	EXPECT_EQ(views.count, 3) << "the near mirror, the far one inside it, and the main view";
	r_subviewOnly.SetBool(true);
	const frameViews_t only = DrawFrame();
	EXPECT_EQ(only.count, 1);
	EXPECT_EQ(only.deepest, 2);
	EXPECT_EQ(tr.currentViewDef, nullptr);
}

TEST_F(SubviewTest, FacingMirrorsStopAtTheNestingCap) {
	// each end wall two mirror surfaces: the guard against a surface seen through itself alone would let
	// the views branch and nest until both walls' surfaces ran out
	Load("mirrors");
	AddLight(kuVec3(128, 0, 0), 400);
	const frameViews_t views = DrawFrame();
	EXPECT_EQ(views.deepest, MAX_SUBVIEW_DEPTH);
	// the main view, 2 mirrors of the near wall, 2 of the far wall in each, then the near wall's other one
	EXPECT_EQ(views.count, 1 + 2 + 4 + 4);
	EXPECT_GT(InWall(255, 0, 0), 130 * 130 / 3);
}

TEST_F(SubviewTest, ARemoteCameraFillsItsStagesImage) {
	Load("camera");
	AddLight(kuVec3(128, 0, 0), 400);
	const kuMaterial* screen = declManager->FindMaterial("textures/sv/camera", false);
	const textureStage_t& stage = screen->GetStage(0)->texture;
	ASSERT_EQ(stage.dynamicImage, DYNAMIC_REMOTE_RENDER);

	// without a remote view nothing is rendered and the stage keeps what it had
	const kuImage* before = stage.image;
	EXPECT_EQ(DrawFrame().count, 1);
	EXPECT_EQ(stage.image, before);

	// looking down at the lit floor from above the middle of the room
	static renderView_s camera;
	memset(&camera, 0, sizeof(camera));
	camera.viewId = 5;
	camera.fovX = camera.fovY = 60.0f;
	camera.viewOrigin = kuVec3(128, 0, 60);
	camera.viewAxis = kuMat3(0, 0, -1, 0, 1, 0, 1, 0, 0);
	UpdateArea([](renderEntity_s& re, void* cam) { re.remoteView = static_cast<renderView_s*>(cam); }, &camera);
	const frameViews_t views = DrawFrame();
	EXPECT_EQ(views.count, 2);
	EXPECT_EQ(stage.image, globalImages->scratchImage) << "a stage without an image renders into _scratch";
	EXPECT_EQ(stage.dynamicFrameStamp, tr.frameCount - 1) << "rendered in the frame just drawn";
	EXPECT_GT(InWall(255, 0, 0), 130 * 130 * 3 / 4) << "the screen shows the camera's view of the red floor";
	DrawFrame();
	EXPECT_EQ(stage.image, globalImages->scratchImage) << "and keeps it";
}

TEST_F(SubviewTest, AnXrayScreenShowsWhatOnlyXrayViewsSee) {
	// close to the screen, which then fills the view; the image is mapped by screen position
	Load("xray");
	AddBox(glowBox, kuVec3(40, 0, 0), 2);  // only in x-ray views
	// a blue one in the main view only: the x-ray view draws none of its stages
	renderEntity_s blue;
	memset(&blue, 0, sizeof(blue));
	blue.hModel = glowBox;
	blue.origin = kuVec3(40, 60, 30);
	blue.axis = mat3_identity;
	blue.materialParms[2] = blue.materialParms[3] = 1.0f;
	world->AddEntityDef(&blue);
	r_skipSubviews.SetInteger(1);
	DrawFrame(80);
	EXPECT_EQ(CountTinted(0, 0, WIDTH, HEIGHT, 0, 255, 0), 0) << "the box is not in the main view";
	const int blueInMain = CountTinted(0, 0, WIDTH, HEIGHT, 0, 0, 255);
	EXPECT_GT(blueInMain, 100);
	r_skipSubviews.SetInteger(0);
	EXPECT_EQ(DrawFrame(80).count, 2);
	EXPECT_LE(CountTinted(0, 0, WIDTH, HEIGHT, 0, 0, 255), blueInMain) << "no blue through the x-ray image";
	const kuMaterial* screen = declManager->FindMaterial("textures/sv/xray", false);
	EXPECT_EQ(screen->GetStage(0)->texture.image, globalImages->scratchImage2);
	EXPECT_GT(CountTinted(0, 0, WIDTH, HEIGHT, 0, 255, 0), 2000) << "the box, through the x-ray stage's image";
}

TEST_F(SubviewTest, TheGuiDrawsWhereTheSurfacesTextureSpacePutsIt) {
	Load("gui");
	kuPatternGui gui;
	UpdateArea([](renderEntity_s& re, void* g) { re.guis[0] = static_cast<kuUserInterface*>(g); }, &gui);
	DrawFrame();
	EXPECT_GT(gui.redraws, 0);
	EXPECT_EQ(gui.lastTime, 1000) << "the view's first time";
	EXPECT_FALSE(gui.lastHud);
	// the GUI's top left quarter is the wall's top left as the viewer sees it
	EXPECT_GT(InQuarter(0, 0, 0, 255, 0), 60 * 60 * 9 / 10);
	EXPECT_EQ(InQuarter(1, 0, 0, 255, 0), 0);
	EXPECT_EQ(InQuarter(0, 1, 0, 255, 0), 0);
	EXPECT_EQ(InQuarter(1, 1, 0, 255, 0), 0);
	EXPECT_EQ(CountTinted(0, 0, 80, HEIGHT, 0, 255, 0), 0) << "nothing beyond the wall";
	EXPECT_EQ(tr.guiRecursionLevel, 0);

	const struct {
		int skipGuiShaders;
		int recursion;
		bool drawn;
	} cases[] = {
	    {1, 0, false}, {2, 0, true}, {3, 0, true}, {0, MAX_GUI_RECURSION - 1, true}, {0, MAX_GUI_RECURSION, false}};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.skipGuiShaders * 10 + c.recursion);
		r_skipGuiShaders.SetInteger(c.skipGuiShaders);
		tr.guiRecursionLevel = c.recursion;
		DrawFrame();
		EXPECT_EQ(tr.guiRecursionLevel, c.recursion) << "restored after the surface";
		tr.guiRecursionLevel = 0;
		if (c.drawn) {
			EXPECT_GT(InQuarter(0, 0, 0, 255, 0), 60 * 60 * 9 / 10);
		} else {
			EXPECT_EQ(InQuarter(0, 0, 0, 255, 0), 0);
		}
	}
}

TEST_F(SubviewTest, AnEntityGuiSlotReplacesTheMaterialsGuiEvenWhenEmpty) {
	Load("gui2");
	kuPatternGui gui;
	const kuMaterial* material = declManager->FindMaterial("textures/sv/gui2", false);
	material->SetGui(&gui);
	DrawFrame();
	EXPECT_EQ(gui.redraws, 0) << "the second slot is empty";
	UpdateArea([](renderEntity_s& re, void* g) { re.guis[1] = static_cast<kuUserInterface*>(g); }, &gui);
	DrawFrame();
	EXPECT_GT(gui.redraws, 0);
	material->SetGui(static_cast<kuUserInterface*>(nullptr));
}

TEST_F(SubviewTest, TheGuiCommandsReloadAllOrTheChangedOnes) {
	const struct {
		const char* command;
		const char* print;
	} cases[] = {{"reloadGuis ALL", "Reloading all gui files...\n"},
	             {"reloadGuis", "Checking for changed gui files...\n"},
	             {"reloadGuis some", "Checking for changed gui files...\n"}};
	for (const auto& c : cases) {
		testCommon.Clear();
		cmdSystem->ExecuteCommandText(c.command);
		EXPECT_NE(testCommon.prints.find(c.print), std::string::npos) << c.command << ": " << testCommon.prints;
	}
	testCommon.Clear();
	cmdSystem->ExecuteCommandText("listGuis");
	EXPECT_EQ(testCommon.errors.size(), 0u);
}

}  // namespace

namespace {

TEST_F(SubviewTest, TheTextureAxesMapTheGuiScreenOntoTheSurface) {
	// a 4 x 4 quad in the z = 0 plane, one texture unit across
	const struct {
		float s0, t0;  // texture coordinates of the first corner; one more at the far ones
		kuVec3 origin;
	} cases[] = {{2.0f, 2.0f, kuVec3(0, 0, 0)},     // centred on 2.5: the origin is at 2
	             {-1.0f, -1.0f, kuVec3(0, 0, 0)},   // centred on -0.5: at -1
	             {2.5f, 0.25f, kuVec3(2, -1, 0)}};  // centred on 3 and 0.75: at 3 and 0
	for (const auto& c : cases) {
		SCOPED_TRACE(c.s0);
		srfTriangles_t* tri =
		    TestMesh({kuVec3(0, 0, 0), kuVec3(4, 0, 0), kuVec3(4, 4, 0), kuVec3(0, 4, 0)}, {0, 1, 2, 0, 2, 3});
		const float st[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
		for (int i = 0; i < 4; i++) {
			tri->verts[i].SetTexCoord(c.s0 + st[i][0], c.t0 + st[i][1]);
		}
		kuVec3 origin, axis[3];
		R_SurfaceToTextureAxis(tri, origin, axis);
		EXPECT_TRUE(axis[0] == kuVec3(4, 0, 0)) << axis[0].x;
		EXPECT_TRUE(axis[1] == kuVec3(0, 4, 0));
		EXPECT_TRUE(axis[2] == kuVec3(0, 0, -1)) << "snapped exactly";
		EXPECT_NEAR((origin - c.origin).Length(), 0.0f, 1e-4f) << origin.x << " " << origin.y;
		// texture coordinates in a line: the GUI collapses to a point
		for (int i = 0; i < 4; i++) {
			tri->verts[i].SetTexCoord((float)i, (float)i);
		}
		R_SurfaceToTextureAxis(tri, origin, axis);
		EXPECT_TRUE(axis[0] == kuVec3(0, 0, 0) && axis[1] == kuVec3(0, 0, 0) && axis[2] == kuVec3(0, 0, 0));
		R_FreeStaticTriSurf(tri);
	}
}

TEST_F(SubviewTest, APreciseCullTakesTheSurfaceTriangleByTriangle) {
	kuRenderWorldLocal test;
	// the end wall as the generator makes it, at x = 0 facing +x
	srfTriangles_t* wall =
	    TestMesh({kuVec3(0, -96, 96), kuVec3(0, 96, 96), kuVec3(0, 96, -96), kuVec3(0, -96, -96)}, {0, 1, 2, 0, 2, 3});
	const struct {
		const char* what;
		kuVec3 origin;
		kuMat3 axis;
		bool culled;
	} cases[] = {
	    {"in front", kuVec3(200, 0, 0), kuMat3(-1, 0, 0, 0, -1, 0, 0, 0, 1), false},
	    {"from behind", kuVec3(-200, 0, 0), kuMat3(1, 0, 0, 0, 1, 0, 0, 0, 1), true},
	    {"looking away", kuVec3(200, 0, 0), kuMat3(1, 0, 0, 0, 1, 0, 0, 0, 1), true},
	    {"beyond the left plane", kuVec3(200, -400, 0), kuMat3(-1, 0, 0, 0, -1, 0, 0, 0, 1), true},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.what);
		viewDef_t* view = TestView(&test, c.origin, c.axis);
		drawSurf_t surf;
		memset(&surf, 0, sizeof(surf));
		surf.frontEndTriangles = wall;
		surf.entitySpace = &view->worldSpaceEntity;
		kuBounds ndc;
		EXPECT_EQ(R_PreciseCullSurface(&surf, ndc), c.culled);
		if (!c.culled) {
			// 96 at 200 in a 90 degree view: 0.48 of the half-width and of the half-height
			EXPECT_NEAR(ndc[0][0], -0.48f, 1e-3f);
			EXPECT_NEAR(ndc[1][0], 0.48f, 1e-3f);
			EXPECT_NEAR(ndc[0][1], -0.48f, 1e-3f);
			EXPECT_NEAR(ndc[1][1], 0.48f, 1e-3f);
		}
	}
	// the mirror view: reflected origin and axis, the plane as its clip plane, the probe in front
	viewDef_t* view = TestView(&test, kuVec3(200, 10, 5), kuMat3(-1, 0, 0, 0, -1, 0, 0, 0, 1));
	view->mirrored = false;
	drawSurf_t surf;
	memset(&surf, 0, sizeof(surf));
	surf.frontEndTriangles = wall;
	surf.entitySpace = &view->worldSpaceEntity;
	R_BoundTriSurf(wall);
	const viewDef_t* mirror = R_MirrorViewBySurface(&surf);
	EXPECT_TRUE(mirror->viewParms.viewOrigin == kuVec3(-200, 10, 5));
	EXPECT_TRUE(mirror->viewParms.viewAxis[0] == kuVec3(1, 0, 0));
	EXPECT_TRUE(mirror->viewParms.viewAxis[1] == kuVec3(0, -1, 0));
	EXPECT_TRUE(mirror->viewParms.viewAxis[2] == kuVec3(0, 0, 1));
	EXPECT_EQ(mirror->clipPlaneCount, 1);
	EXPECT_TRUE(mirror->clipPlane.Normal() == kuVec3(1, 0, 0));
	EXPECT_EQ(mirror->clipPlane[3], 0.0f);
	EXPECT_TRUE(mirror->areaProbeOrigin == kuVec3(16, 0, 0));
	EXPECT_TRUE(mirror->subview && mirror->mirrored);
	EXPECT_EQ(mirror->viewParms.viewId, 0);
	EXPECT_EQ(mirror->parentView, view->parentView) << "set by the caller";
	tr.currentViewDef = nullptr;
	R_FreeStaticTriSurf(wall);
}

}  // namespace
