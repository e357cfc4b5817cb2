// A render demo recorded while frames of a generated world are drawn under Xvfb, played back by a fresh
// process of this program on its own virtual display: the same views, pixel for pixel.

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "framework/files/DemoFile.h"
#include "framework/files/FileSystem.h"
#include "renderer/RenderSystemLocal.h"
#include "renderer/materials/Material.h"
#include "renderer/models/Model.h"
#include "renderer/models/ModelManager.h"
#include "renderer/tests/RenderTestFixture.h"
#include "renderer/world/RenderWorldLocal.h"
#include "renderer/world/tests/ShadowTestMeshes.h"

namespace {

// Set in the playing process: the recorded demo's host path and the prefix of the pictures it writes.
const char* REPLAY_VARIABLE = "KU_DEMO_REPLAY";
const int FRAMES = 3;

// Recorder and player share this fixture on purpose. Both processes run the same set-up and so
// have the same materials, map file and registered models, which the demo refers to by name. The
// recorder fills its world itself, while the player's world starts empty and is filled from the
// demo alone.
class DemoReplayTest : public RenderTest {
protected:
	static void SetUpTestSuite() {
		RenderTest::SetUpTestSuite();
		WriteTextFile(BasePath("materials/replaytest.mtr"),
		              "lights/replayLight { { map _white colored } }\n"
		              "textures/replaytest/lit { { blend diffusemap map _white } }\n");
		const std::string path = BasePath("maps/replaytest/rooms.proc");
		// The generator's path is relative, so the program has to be started from the directory
		// that holds tools/. The && makes a failed mkdir fail the check as well.
		ASSERT_EQ(system(("mkdir -p '" + BasePath("maps/replaytest") + "' && /usr/bin/python3 tools/make_world.py '" +
		                  path + "' --rooms 2 --tris-per-room 50 --material textures/replaytest/lit")
		                     .c_str()),
		          0);
	}
	void SetUp() override {
		RenderTest::SetUp();
		if (IsSkipped() || HasFatalFailure()) {
			return;
		}
		world = static_cast<kuRenderWorldLocal*>(renderSystem->AllocRenderWorld());
		// found by name when a demo names it
		box = renderModelManager->AllocModel();
		box->InitEmpty("models/replaytest");
		box->AddSurface(modelSurface_t{0, declManager->FindMaterial("textures/replaytest/lit", false), TestBox(16)});
		box->FinishSurfaces();
		renderModelManager->AddModel(box);
		caster = renderModelManager->AllocModel();
		caster->InitEmpty("models/replaycaster");
		caster->AddSurface(modelSurface_t{0, declManager->FindMaterial("textures/replaytest/lit", false), TestBox(6)});
		caster->FinishSurfaces();
		renderModelManager->AddModel(caster);
	}
	void TearDown() override {
		// A test that stopped at an ASSERT leaves these pointing at its local demo file, which is
		// gone by now. They are cleared before freeing the world can use them.
		testCommon.renderWorld = nullptr;
		testCommon.readDemo = testCommon.writeDemo = nullptr;
		if (world != nullptr) {
			// The world's entities point at the two models, so the world goes first.
			renderSystem->FreeRenderWorld(world);
		}
		for (kuRenderModel* m : {box, caster}) {
			if (m != nullptr) {
				// Taken out of the manager before the delete, so that a later lookup by name
				// cannot find a dead model.
				renderModelManager->RemoveModel(m);
				delete m;
			}
		}
		RenderTest::TearDown();
	}
	// Depends on the frame number alone, so frame 0 can be drawn twice with the same view. Frame 2
	// stands at (70, 20, 50), looks 35 degrees down and has the time 32.
	static renderView_s Camera(int frame) {
		renderView_s v;
		memset(&v, 0, sizeof(v));
		v.viewId = 1;
		v.fovX = 90.0f;
		// Fits a 4:3 picture: the tangent of half of 73.74 degrees is 0.75, against 1 for half of
		// 90.
		v.fovY = 73.74f;
		v.viewOrigin = kuVec3(30.0f + 20.0f * frame, 10.0f * frame, 50);
		const float a = (25.0f + 5.0f * frame) * 3.14159265f / 180.0f;
		v.viewAxis = kuMat3(cosf(a), 0, -sinf(a), 0, 1, 0, sinf(a), 0, cosf(a));
		v.times[1] = 16 * frame;
		return v;
	}
	// Draws the view through the back end and reads the picture back.
	static std::vector<uint8_t> Draw(kuRenderWorld* w, const renderView_s& view) {
		w->RenderScene(&view);
		// RenderScene() only queues the view. Swapping closes the frame and yields its commands,
		// and the back end must run them before there is a picture to read.
		renderSystem->RenderCommandBuffers(renderSystem->SwapCommandBuffers(nullptr, nullptr, nullptr, nullptr));
		return ReadFrame();
	}

	// A light of the given colour, as the demo plays it back.
	static renderLight_s Light(const kuVec3& origin, float radius, const kuVec3& color) {
		renderLight_s rl;
		memset(&rl, 0, sizeof(rl));
		rl.origin = origin;
		rl.axis = mat3_identity;
		rl.isPointLight = true;
		rl.pointRadius = kuVec3(radius, radius, radius);
		rl.material = declManager->FindMaterial("lights/replayLight", false);
		// The light's material is coloured, so these parameters set its colour. Left at zero the
		// light would be black.
		rl.materialParms[0] = color.x;
		rl.materialParms[1] = color.y;
		rl.materialParms[2] = color.z;
		rl.materialParms[3] = 1.0f;
		return rl;
	}

	kuRenderWorldLocal* world = nullptr;
	kuRenderModel* box = nullptr;
	kuRenderModel* caster = nullptr;
};

TEST_F(DemoReplayTest, AFreshProcessReplaysTheRecordedViewsPixelForPixel) {
	// Keeps a process that was started to play from recording and starting another one in turn.
	if (getenv(REPLAY_VARIABLE) != nullptr) {
		GTEST_SKIP() << "the playing process";
	}
	renderSystem->BeginLevelLoad();
	ASSERT_TRUE(world->InitFromMap("maps/replaytest/rooms.map")) << testCommon.prints;
	renderEntity_s re;
	memset(&re, 0, sizeof(re));
	re.hModel = box;
	re.origin = kuVec3(150, 0, -60);
	re.axis = mat3_identity;
	re.materialParms[0] = re.materialParms[1] = re.materialParms[2] = re.materialParms[3] = 1.0f;
	world->AddEntityDef(&re);
	const renderLight_s ahead = Light(kuVec3(128, 20, 60), 400, kuVec3(1.0f, 0.8f, 0.6f));
	world->AddLightDef(&ahead);
	// behind the eye, throwing the shadow of a box no view sees onto the floor ahead
	const renderLight_s behind = Light(kuVec3(5, 0, 90), 300, kuVec3(0.6f, 0.6f, 0.6f));
	world->AddLightDef(&behind);
	renderSystem->EndLevelLoad();
	// Drawn before the caster exists and before recording starts, with the camera of frame 0, so
	// the two pictures differ only by the caster.
	const std::vector<uint8_t> unshadowed = Draw(world, Camera(0));
	re.hModel = caster;
	// The eye is at x = 30 looking along +x, so the box is behind it. The line from the light at
	// (5, 0, 90) through the box passes over the eye at a height of about 55 and comes down to
	// height 0 at x = 70, in view.
	re.origin = kuVec3(18, 0, 72);
	world->AddEntityDef(&re);

	kuDemoFile demo;
	ASSERT_TRUE(demo.OpenForWriting("demos/replay.demo"));
	testCommon.renderWorld = world;
	testCommon.writeDemo = &demo;
	// Started once the world is complete: the player loads no map itself, so the demo has to bring
	// the map, the lights and the entities.
	world->StartWritingDemo(&demo);
	std::vector<std::vector<uint8_t>> recorded;
	for (int f = 0; f < FRAMES; f++) {
		recorded.push_back(Draw(world, Camera(f)));
		// The player expects a 1 ahead of each command and stops at anything else, so the
		// end-of-frame command needs it too.
		demo.WriteInt(1);
		demo.WriteInt(DC_END_OF_FRAME);
	}
	// Cleared before the file is closed, so that nothing drawn later is written to a closed demo.
	testCommon.writeDemo = nullptr;
	const std::string demoPath = demo.GetFullPath();
	demo.Close();
	size_t lit = 0;
	// Four bytes make a pixel and only the first is looked at. A fortieth of the byte count is
	// therefore a tenth of the pixels.
	for (size_t i = 0; i < recorded[0].size(); i += 4) {
		lit += recorded[0][i] > 16 ? 1 : 0;
	}
	EXPECT_GT(lit, recorded[0].size() / 40) << "the recorded view shows the lit room";
	size_t darker = 0;
	for (size_t i = 0; i < unshadowed.size() && i < recorded[0].size(); i++) {
		darker += recorded[0][i] < unshadowed[i] ? 1 : 0;
	}
	EXPECT_GT(darker, recorded[0].size() / 200) << "the first view shows the unseen box's shadow";

	const std::string prefix = SavePath("replayed");
	char self[4096] = {};
	// readlink() adds no terminator. The zeroed buffer and the byte held back supply it.
	ASSERT_GT(readlink("/proc/self/exe", self, sizeof(self) - 1), 0);
	// The quotes keep the shell from ending the command at the semicolon between demo path and
	// prefix. system() waits for the player, and a result of 0 means its test passed, so the
	// pictures are complete when read below.
	const std::string command = std::string(REPLAY_VARIABLE) + "='" + demoPath + ";" + prefix + "' '" + self +
	                            "' --gtest_filter=DemoReplayTest.PlaysTheDemoItIsGiven";
	ASSERT_EQ(system(command.c_str()), 0);
	for (int f = 0; f < FRAMES; f++) {
		std::ifstream in(prefix + std::to_string(f) + ".rgba", std::ios::binary);
		ASSERT_TRUE(in.good()) << "frame " << f << " was not replayed";
		std::vector<uint8_t> replayed((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
		// Fatal on purpose, as the loop below uses the replayed size to index the recorded
		// picture.
		ASSERT_EQ(replayed.size(), recorded[f].size()) << f;
		size_t differing = 0;
		for (size_t i = 0; i < replayed.size(); i++) {
			differing += replayed[i] != recorded[f][i] ? 1 : 0;
		}
		EXPECT_EQ(differing, 0u) << "frame " << f;
	}
}

// Run by the test above in a process of its own.
TEST_F(DemoReplayTest, PlaysTheDemoItIsGiven) {
	const char* value = getenv(REPLAY_VARIABLE);
	if (value == nullptr) {
		GTEST_SKIP() << "run by AFreshProcessReplaysTheRecordedViewsPixelForPixel";
	}
	const std::string spec = value;
	const std::string demoPath = spec.substr(0, spec.find(';'));
	const std::string prefix = spec.substr(spec.find(';') + 1);
	const std::vector<uint8_t> bytes = kuReadHostFile(demoPath);
	ASSERT_FALSE(bytes.empty());
	// The demo is read from its host path and copied into this process's own save path, because
	// OpenForReading() takes a name within the file system.
	ASSERT_EQ(fileSystem->WriteFile("demos/played.demo", bytes.data(), (int)bytes.size(), "fs_savepath"),
	          (int)bytes.size());
	kuDemoFile demo;
	ASSERT_TRUE(demo.OpenForReading("demos/played.demo"));
	testCommon.renderWorld = world;
	testCommon.readDemo = &demo;
	renderSystem->BeginLevelLoad();
	bool loading = true;
	renderView_s view;
	memset(&view, 0, sizeof(view));
	int frame = 0;
	for (;;) {
		int tag = 0;
		// A short read is the normal end of the demo. A tag other than 1 ends it too, and the
		// frame count below then shows if views are missing.
		if (demo.ReadInt(tag) != (int)sizeof(tag) || tag != 1) {
			break;
		}
		// False means that the command only changed the world. True means that a view is ready to
		// draw.
		if (!world->ProcessDemoCommand(&demo, &view, nullptr)) {
			continue;
		}
		// The map and models arrive as commands ahead of the first view, so the level load stays
		// open until then.
		if (loading) {
			renderSystem->EndLevelLoad();
			loading = false;
		}
		const std::vector<uint8_t> picture = Draw(world, view);
		std::ofstream out(prefix + std::to_string(frame++) + ".rgba", std::ios::binary);
		out.write(reinterpret_cast<const char*>(picture.data()), (std::streamsize)picture.size());
	}
	EXPECT_EQ(frame, FRAMES);
	// the world frees what the demo made while the demo is still the one playing
	world->FreeDefs();
	testCommon.readDemo = nullptr;
}

}  // namespace
