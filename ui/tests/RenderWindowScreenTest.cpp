// Render windows drawn through the real render system on a virtual display: a lit skinned model
// from tools/models/make_md5.py looping an animation whose poses come from a small editing
// service of the test's own; two times differ only where the model moved, a frame after the loop
// wrapped matches the first; the loop's frame times, the camera, the light and the model's
// records, a rebuild while an animation runs and a window without a model.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "game/GameEdit.h"
#include "game/anim/Anim.h"
#include "kulib/geometry/JointTransform.h"
#include "kulib/math/Angles.h"
#include "renderer/RenderLocal.h"
#include "renderer/RenderSystemLocal.h"
#include "renderer/materials/Material.h"
#include "renderer/models/Model.h"
#include "renderer/models/ModelManager.h"
#include "renderer/models/Model_local.h"
#include "renderer/world/FrontEnd.h"
#include "ui/RenderWindow.h"
#include "ui/UserInterfaceLocal.h"
#include "ui/tests/DcTestSupport.h"
#include "ui/tests/GuiScreenSupport.h"

namespace {

// One animation of 1000 ms that swings the hips joint back and forth about z; every other name
// is unknown.
class PoseEdit : public kuGameEdit {
public:
	// Failed lookups count as well, so the tests can tell whether a window asked at all. The
	// returned animation belongs to this object and must not be freed.
	kuMD5Anim* ANIM_GetAnimFromEntityDef(const char* classname, const char* animname) override {
		lookups++;
		return kuStr::Cmp(classname, "char_rwtest") == 0 && kuStr::Cmp(animname, "swing") == 0 ? &swing : nullptr;
	}
	int ANIM_GetLength(const kuMD5Anim* anim) override { return anim == &swing ? 1000 : 0; }
	void ANIM_CreateAnimFrame(const kuRenderModel* model, const kuMD5Anim* anim, int numJoints, kuJointMat* frame,
	                          int time, const kuVec3& offset, bool removeOriginOffset) override {
		// The base version runs first because it throws on a bad joint count or a missing buffer.
		// A refused call is then never recorded, and whatever pose it wrote is overwritten below
		// for each joint.
		kuGameEdit::ANIM_CreateAnimFrame(model, anim, numJoints, frame, time, offset, removeOriginOffset);
		frameTimes.push_back(time);
		jointCounts.push_back(numJoints);
		const kuJointQuat* pose = model->GetDefaultPose();
		const kuMD5Joint* joints = model->GetJoints();
		// Rotations and positions in model space, built up joint by joint from the default pose,
		// which is relative to the parent.
		std::vector<kuMat3> rot(numJoints);
		std::vector<kuVec3> pos(numJoints);
		for (int i = 0; i < numJoints; i++) {
			kuMat3 local = pose[i].q.ToMat3();
			if (i == 1) {
				// The factor is 2 pi / 1000, one full swing per loop: 0 degrees at 0 ms, 40 at
				// 250, back to 0 at 500 and -40 at 750. The pose at 1000 therefore meets the one
				// at 0.
				local = kuAngles(0, 40.0f * sinf(time * 0.0062831853f), 0).ToMat3() * local;
			}
			if (joints[i].parent == nullptr) {
				rot[i] = local;
				pos[i] = pose[i].t;
			} else {
				// The distance between the pointers is the parent's index. A parent has to come
				// before its children, as its rotation and position are read here already
				// finished.
				const int p = (int)(joints[i].parent - joints);
				rot[i] = local * rot[p];
				// Vectors stand on the left of the matrix: the offset is turned by the parent's
				// rotation, then moved by its position.
				pos[i] = pose[i].t * rot[p] + pos[p];
			}
			for (int r = 0; r < 3; r++) {
				for (int c = 0; c < 3; c++) {
					// The matrix has three rows of four with the translation in the last column,
					// at 3, 7 and 11. The rotation goes in transposed, since kuMat3 keeps its axes
					// as rows.
					frame[i].mat[r * 4 + c] = rot[i][c][r];
				}
				frame[i].mat[r * 4 + 3] = pos[i][r];
			}
		}
	}

	// ANIM_GetLength recognises it by address, so its contents play no part in the poses made
	// here.
	kuMD5Anim swing{"models/rwtest/swing.md5anim"};
	int lookups = 0;
	// One entry for each frame made, in call order; the tests read the loop's timing from it.
	std::vector<int> frameTimes;
	std::vector<int> jointCounts;
};

// The GUI texts below spell this path out again, so both must change together.
const char* const MODEL = "models/rwtest/body.md5mesh";

// The window's name rw is what Window looks up and what the expected warning text contains.
std::string Gui(const std::string& body) {
	return "windowDef Desktop { rect 0, 0, 640, 480 renderDef rw { " + body + " } }";
}

const char* const SWINGING =
    "rect 0, 0, 640, 480 model \"models/rwtest/body.md5mesh\" anim \"swing\""
    " animClass \"char_rwtest\" viewOffset -60, 0, 40, 1 lightOrigin -80, 40, 60, 1"
    " lightColor 1, 0.3, 0.2, 1";

// Each test gets a new fixture and with it a new PoseEdit, so counters and recorded frames start
// empty.
class RenderWindowScreenTest : public GuiScreenTest {
protected:
	void SetUp() override {
		// Fonts, materials and the model are written before RenderTest::SetUp, so that they are in
		// place when the engine starts.
		WriteTextFile(BasePath("newfonts/Arial_Narrow/48.dat"), DcTestFontFile());
		WriteTextFile(BasePath("newfonts/Arial_Narrow/48.tga"), DcTestFontSheet());
		WriteTextFile(BasePath("materials/rwtest.mtr"),
		              "lights/squarelight1 { { map _white colored } }\n"
		              "textures/test/lit { twoSided { blend diffusemap map _white } }\n"
		              "textures/test/second { twoSided { blend diffusemap map _white } }\n");
		const std::string path = BasePath(MODEL);
		// The script's path is relative, so the tests have to run from the folder that holds
		// tools. A nonzero exit status ends the set-up here.
		ASSERT_EQ(system(("mkdir -p '" + path.substr(0, path.rfind('/')) +
		                  "' && /usr/bin/python3 tools/models/make_md5.py '" + path + "'")
		                     .c_str()),
		          0);
		RenderTest::SetUp();
		// Without a usable display nothing below may run; TearDown checks for the skip too and
		// then leaves these globals alone.
		if (IsSkipped() || HasFatalFailure()) {
			return;
		}
		r_clear.SetString("2");
		r_useVirtualScreenResolution.SetBool(true);
		uiManager->Init();
		// the frames are read back from the skinning done on the CPU
		kuRenderModelMD5::r_useGPUSkinning.SetInteger(0);
		// the model's buffers are made as a level loads
		renderSystem->BeginLevelLoad();
		renderModelManager->FindModel(MODEL);
		renderSystem->EndLevelLoad();
		// Windows reach the pose service through the global gameEdit, so the test's own replaces
		// it until TearDown.
		savedEdit = gameEdit;
		gameEdit = &edit;
	}
	void TearDown() override {
		if (!IsSkipped()) {
			gameEdit = savedEdit;
			uiManager->Shutdown();
			kuRenderModelMD5::r_useGPUSkinning.SetInteger(1);
		}
		RenderTest::TearDown();
	}
	kuUserInterfaceLocal* Load(const std::string& text, const char* rel) {
		WriteTextFile(BasePath(rel), text);
		return static_cast<kuUserInterfaceLocal*>(uiManager->FindGui(rel, true, true));
	}
	static kuRenderWindow* Window(kuUserInterfaceLocal* gui) {
		// A window named rw must exist, as the search result is used unchecked. The cast gives
		// null if it is of another type.
		return dynamic_cast<kuRenderWindow*>(gui->GetDesktop()->FindChildByName("rw")->win);
	}
	std::vector<uint8_t> DrawAt(kuUserInterfaceLocal* gui, int time) {
		// Redraw only queues the drawing. Swapping closes the frame's commands and
		// RenderCommandBuffers carries them out, so the pixels can be read only after both. Tests
		// that call Draw directly finish with the same pair.
		gui->Redraw(time);
		renderSystem->RenderCommandBuffers(renderSystem->SwapCommandBuffers(nullptr, nullptr, nullptr, nullptr));
		return Frame();
	}

	PoseEdit edit;
	kuGameEdit* savedEdit = nullptr;
};

// The window's background is black: any other pixel shows the model.
bool Lit(const std::vector<uint8_t>& f, size_t pixel) {
	return f[pixel * 3] + f[pixel * 3 + 1] + f[pixel * 3 + 2] > 0;
}

TEST_F(RenderWindowScreenTest, TheLitModelMovesWithItsLoopAndNothingElseChanges) {
	kuUserInterfaceLocal* gui = Load(Gui(SWINGING), "guis/rwtest.gui");
	ASSERT_NE(gui, nullptr);
	kuRenderWindow* win = Window(gui);
	ASSERT_NE(win, nullptr);
	// The first draw starts the loop, so time 2000 is frame time 0. At 2250 a quarter of the loop
	// has passed and the hips are turned by the full 40 degrees.
	const std::vector<uint8_t> start = DrawAt(gui, 2000);
	const std::vector<uint8_t> swung = DrawAt(gui, 2250);
	// past the loop's end the pose starts again from frame time 0
	DrawAt(gui, 3001);
	// The loop ran until 3000, so the draw at 3001 began a new one there. Drawing at the same time
	// again stays at frame time 0, which makes this picture comparable with the first.
	const std::vector<uint8_t> again = DrawAt(gui, 3001);
	ASSERT_EQ(edit.frameTimes.size(), 4u);
	EXPECT_EQ(edit.frameTimes[0], 0);
	EXPECT_EQ(edit.frameTimes[1], 250);
	EXPECT_EQ(edit.frameTimes[2], 0);
	EXPECT_EQ(edit.frameTimes[3], 0);

	int litStart = 0, changed = 0, changedOffModel = 0;
	for (size_t i = 0; i < (size_t)WIDTH * HEIGHT; i++) {
		litStart += Lit(start, i);
		bool differs = false;
		for (int c = 0; c < 3; c++) {
			// Differences of up to 8 in a colour channel count as unchanged.
			differs |= abs(start[i * 3 + c] - swung[i * 3 + c]) > 8;
		}
		changed += differs;
		// a changed pixel shows the model in one of the two frames
		changedOffModel += differs && !Lit(start, i) && !Lit(swung, i);
	}
	EXPECT_GT(litStart, 200) << "the lit model fills part of the window";
	EXPECT_LT(litStart, WIDTH * HEIGHT / 2);
	EXPECT_GT(changed, 50) << "the swing moves the model";
	EXPECT_EQ(changedOffModel, 0);
	EXPECT_EQ(Differing(start, again), 0) << "the same frame time draws the same picture";
	// the light's colour reaches the model: more red than blue
	long red = 0, blue = 0;
	for (size_t i = 0; i < start.size(); i += 3) {
		red += start[i];
		blue += start[i + 2];
	}
	// The light's red is five times its blue, 1 against 0.2, so a factor of two leaves ample room.
	EXPECT_GT(red, 2 * blue);
}

TEST_F(RenderWindowScreenTest, TheLoopRestartsOnlyPastItsEnd) {
	kuUserInterfaceLocal* gui = Load(Gui(SWINGING), "guis/rwtest.gui");
	ASSERT_NE(gui, nullptr);
	kuRenderWindow* win = Window(gui);
	ASSERT_NE(win, nullptr);
	// The end itself still belongs to the loop: begun at 5000, it gives 1000 at 6000. The draw at
	// 6001 starts a new loop at that very time, giving 0 where a plain remainder would give 1.
	// Hence 6500 gives 499, and 7001 is the end again.
	const struct {
		int time;
		int frameTime;
	} cases[] = {{5000, 0}, {5400, 400}, {6000, 1000}, {6001, 0}, {6500, 499}, {7001, 1000}, {7002, 0}};
	for (const auto& c : cases) {
		win->Draw(c.time, 0, 0);
		ASSERT_FALSE(edit.frameTimes.empty());
		EXPECT_EQ(edit.frameTimes.back(), c.frameTime) << "time " << c.time;
	}
	EXPECT_EQ(edit.lookups, 1) << "the animation is set up once";
	EXPECT_EQ(win->animDuration, 1000);
	renderSystem->RenderCommandBuffers(renderSystem->SwapCommandBuffers(nullptr, nullptr, nullptr, nullptr));
}

TEST_F(RenderWindowScreenTest, ARebuildSetsTheRunningAnimationUpAgain) {
	kuUserInterfaceLocal* gui = Load(Gui(SWINGING), "guis/rwtest.gui");
	ASSERT_NE(gui, nullptr);
	kuRenderWindow* win = Window(gui);
	ASSERT_NE(win, nullptr);
	win->Draw(1000, 0, 0);
	win->Draw(1300, 0, 0);
	ASSERT_NE(win->animation, nullptr);
	// Setting the flag asks for a rebuild, which the next Draw carries out and then clears. The
	// joints must be set up again with it, or the entity would be left without a pose.
	win->needsRender = true;
	EXPECT_NO_THROW(win->Draw(1600, 0, 0)) << testCommon.prints;
	win->needsRender = true;
	EXPECT_NO_THROW(win->Draw(1700, 0, 0)) << testCommon.prints;
	EXPECT_FALSE(win->needsRender);
	ASSERT_NE(win->modelEntity.hModel, nullptr);
	EXPECT_EQ(win->modelEntity.jointCount, win->modelEntity.hModel->NumJoints());
	EXPECT_NE(win->modelEntity.jointMats, nullptr);
	for (int n : edit.jointCounts) {
		EXPECT_EQ(n, 5);
	}
	// the loop keeps its phase across the rebuild
	ASSERT_EQ(edit.frameTimes.size(), 4u);
	// The loop still counts from the first draw at 1000: 1600 gives 600 and 1700 gives 700.
	EXPECT_EQ(edit.frameTimes[2], 600);
	EXPECT_EQ(edit.frameTimes[3], 700);
	// Looked up in the world by its handle, because the record drawn from is separate from the
	// window's own modelEntity checked above.
	const renderEntity_s* registered = win->ownWorld->GetRenderEntity(win->modelHandle);
	ASSERT_NE(registered, nullptr);
	EXPECT_EQ(registered->jointCount, 5);
	// the pose services refuse a joint count that does not fit the model
	kuJointMat joints[6];
	// The qualified name calls the base version directly, past PoseEdit and its recording. Here
	// the joint count is wrong; the next call has the right count but no buffer.
	EXPECT_THROW(
	    edit.kuGameEdit::ANIM_CreateAnimFrame(win->modelEntity.hModel, &edit.swing, 0, joints, 0, vec3_origin, false),
	    kuException);
	EXPECT_THROW(
	    edit.kuGameEdit::ANIM_CreateAnimFrame(win->modelEntity.hModel, &edit.swing, 5, nullptr, 0, vec3_origin, false),
	    kuException);
	renderSystem->RenderCommandBuffers(renderSystem->SwapCommandBuffers(nullptr, nullptr, nullptr, nullptr));
}

TEST_F(RenderWindowScreenTest, CameraLightAndModelFollowTheirVariables) {
	kuUserInterfaceLocal* gui =
	    Load(Gui("rect 10, 10, 200, 100 model \"models/rwtest/body.md5mesh\""), "guis/rwview.gui");
	ASSERT_NE(gui, nullptr);
	kuRenderWindow* win = Window(gui);
	ASSERT_NE(win, nullptr);
	win->Draw(100, 0, 0);
	EXPECT_FLOAT_EQ(win->sceneView.fovX, 90.0f);
	// The vertical angle follows from the rectangle's shape: 2 * atan(100 / 200 * tan(45)) = 53.13
	// degrees.
	EXPECT_NEAR(win->sceneView.fovY, 53.13f, 0.01f);
	// The GUI text sets neither view nor light, so these are the defaults, with the light at the
	// eye.
	EXPECT_EQ(win->sceneView.viewOrigin, kuVec3(-128, 0, 0));
	EXPECT_EQ(win->sceneView.times[0], 100);
	const renderLight_s* light = win->ownWorld->GetRenderLight(win->lightHandle);
	ASSERT_NE(light, nullptr);
	EXPECT_EQ(light->origin, kuVec3(-128, 0, 0));
	EXPECT_TRUE(light->isPointLight);
	EXPECT_EQ(light->pointRadius, kuVec3(300, 300, 300));
	const renderEntity_s* ent = win->ownWorld->GetRenderEntity(win->modelHandle);
	ASSERT_NE(ent, nullptr);
	EXPECT_EQ(ent->jointCount, 0) << "no animation: no joints";
	EXPECT_EQ(edit.lookups, 0);

	// a turn and the light take effect on the next draw; a new origin waits for a rebuild
	win->modelRotate = kuVec4(0, 90, 0, 0);
	win->modelOrigin = kuVec4(0, 0, 30, 0);
	win->lightColor = kuVec4(0.5f, 0.25f, 1, 1);
	win->Draw(200, 0, 0);
	// The entity is fetched afresh after each draw, so that no pointer from before an update is
	// relied on.
	ent = win->ownWorld->GetRenderEntity(win->modelHandle);
	ASSERT_NE(ent, nullptr);
	EXPECT_TRUE(ent->axis.Compare(kuAngles(0, 90, 0).ToMat3(), 1e-5f));
	EXPECT_EQ(ent->origin, kuVec3(0, 0, 0));
	light = win->ownWorld->GetRenderLight(win->lightHandle);
	EXPECT_FLOAT_EQ(light->materialParms[1], 0.25f);
	win->needsRender = true;
	win->Draw(300, 0, 0);
	ent = win->ownWorld->GetRenderEntity(win->modelHandle);
	ASSERT_NE(ent, nullptr);
	EXPECT_EQ(ent->origin, kuVec3(0, 0, 30));
	EXPECT_TRUE(ent->axis.Compare(kuAngles(0, 90, 0).ToMat3(), 1e-5f));
	renderSystem->RenderCommandBuffers(renderSystem->SwapCommandBuffers(nullptr, nullptr, nullptr, nullptr));
}

TEST_F(RenderWindowScreenTest, StateKeysDriveTheWindowAndMissingPiecesLeaveItEmpty) {
	// bound to the state: the animation's name is read there, the rebuild's end written there
	kuUserInterfaceLocal* gui =
	    Load(Gui("rect 0, 0, 640, 480 model \"models/rwtest/body.md5mesh\" anim \"stale\" animClass \"char_rwtest\""),
	         "guis/rwstate.gui");
	ASSERT_NE(gui, nullptr);
	kuRenderWindow* win = Window(gui);
	ASSERT_NE(win, nullptr);
	win->anim.SetGuiInfo(&gui->State(), "rw_anim");
	win->needsRender.SetGuiInfo(&gui->State(), "rw_rebuild");
	// PoseEdit does not know "stale", the name in the GUI text, so an animation can only be found
	// if the window reads this key.
	gui->SetStateString("rw_anim", "swing");
	win->Draw(100, 0, 0);
	EXPECT_EQ(kuStr(gui->State().GetString("rw_rebuild")), "0");
	EXPECT_NE(win->animation, nullptr);
	EXPECT_EQ(edit.jointCounts.size(), 1u);

	// a missing piece leaves the light alone, or the model without joints or in its rest pose
	const struct {
		// After the name and the GUI text come the expectations: whether a warning is printed,
		// whether an entity enters the world, its joint count, and whether PoseEdit made any
		// frames. An unknown animation still gives five joints in the rest pose, while leaving out
		// the class gives none.
		const char* name;
		const char* body;
		bool warns;
		bool registered;
		int joints;
		bool animated;
	} cases[] = {
	    {"no model", "rect 0, 0, 640, 480", true, false, 0, false},
	    // the model manager's default model stands in for a missing file
	    {"unknown model", "rect 0, 0, 640, 480 model \"models/rwtest/none.md5mesh\"", false, true, 0, false},
	    {"unknown animation",
	     "rect 0, 0, 640, 480 model \"models/rwtest/body.md5mesh\" anim \"skip\" animClass \"char_rwtest\"", false,
	     true, 5, false},
	    {"animation without a class", "rect 0, 0, 640, 480 model \"models/rwtest/body.md5mesh\" anim \"swing\"", false,
	     true, 0, false},
	    {"empty rectangle",
	     "rect 0, 0, 0, 0 model \"models/rwtest/body.md5mesh\" anim \"swing\" animClass \"char_rwtest\"", false, true,
	     5, true},
	};

	for (const auto& c : cases) {
		testCommon.Clear();
		// Emptied for each case, so that frames made for an earlier one do not count as animation
		// here.
		edit.jointCounts.clear();
		// The case's index gives each GUI a file of its own, such as guis/rwcase0.gui, which the
		// warning must name.
		const std::string file = std::string("guis/rwcase") + std::to_string(&c - cases) + ".gui";
		kuUserInterfaceLocal* g = Load(Gui(c.body), file.c_str());
		ASSERT_NE(g, nullptr) << c.name;
		kuRenderWindow* w = Window(g);
		ASSERT_NE(w, nullptr) << c.name;
		EXPECT_NO_THROW(w->Draw(100, 0, 0)) << c.name;
		// A second draw shows that the warning is not repeated.
		EXPECT_NO_THROW(w->Draw(200, 0, 0)) << c.name;
		const std::string expected = "Window 'rw' in gui '" + file + "': no model set";
		int warned = 0;
		// Inside this loop w is a warning text and hides the window of the same name.
		for (const std::string& w : testCommon.warnings) {
			warned += w.find(expected) != std::string::npos;
		}
		EXPECT_EQ(warned, c.warns ? 1 : 0) << c.name << ": warned once, on the first draw";
		EXPECT_EQ(!edit.jointCounts.empty(), c.animated) << c.name;
		EXPECT_NE(w->ownWorld->GetRenderLight(w->lightHandle), nullptr) << c.name;
		// A negative handle means that no entity was registered, so the world is not asked for
		// one.
		const renderEntity_s* ent = w->modelHandle >= 0 ? w->ownWorld->GetRenderEntity(w->modelHandle) : nullptr;
		EXPECT_EQ(ent != nullptr, c.registered) << c.name;
		if (ent != nullptr) {
			EXPECT_EQ(ent->jointCount, c.joints) << c.name;
			// the rest pose puts the hips joint where the model file has it
			if (c.joints > 0 && !c.animated) {
				// Element 11 is row 2, column 3: the z part of the hips joint's translation.
				EXPECT_NEAR(ent->jointMats[1].mat[11], 32.0f, 1e-3f) << c.name;
			}
		}
		// The queued draws of this case are carried out before the next GUI is loaded.
		renderSystem->RenderCommandBuffers(renderSystem->SwapCommandBuffers(nullptr, nullptr, nullptr, nullptr));
	}
}

TEST_F(RenderWindowScreenTest, OnlyTheRenderWindowTakesAnimClass) {
	kuUserInterfaceLocal* gui = Load(
	    "windowDef Desktop { rect 0, 0, 640, 480 renderDef rw { animClass \"char_rwtest\" model \"x\" }"
	    " windowDef plain { rect 0, 0, 10, 10 animClass \"char_rwtest\" } }",
	    "guis/rwparse.gui");
	ASSERT_NE(gui, nullptr);
	kuRenderWindow* win = Window(gui);
	ASSERT_NE(win, nullptr);
	// Nothing is drawn in this test; the values are those left by parsing alone.
	EXPECT_EQ(win->animClass, "char_rwtest");
	EXPECT_EQ(kuStr(win->model.c_str()), "x");
	// The same keyword in a plain window neither stops the GUI from loading nor turns that window
	// into a render window.
	EXPECT_EQ(dynamic_cast<kuRenderWindow*>(gui->GetDesktop()->FindChildByName("plain")->win), nullptr);
}

}  // namespace
