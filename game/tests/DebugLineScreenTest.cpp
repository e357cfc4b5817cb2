// A debug line added at the console shows in a frame of a real render world
// under Xvfb once the game's tick has drawn it, and is gone once removed.

#include <cmath>
#include <cstring>
#include <memory>
#include <string>

#include "framework/console/CmdSystem.h"
#include "game/Game_local.h"
#include "game/tests/support/RecordingManagers.h"
#include "renderer/RenderSystemLocal.h"
#include "renderer/tests/RenderTestFixture.h"
#include "renderer/world/RenderWorldLocal.h"

namespace {

class DebugLineScreenTest : public RenderTest {
protected:
	static void SetUpTestSuite() {
		RenderTest::SetUpTestSuite();
		WriteTextFile(BasePath("materials/debuglinetest.mtr"),
		              "textures/debuglinetest/lit { { blend diffusemap map _white } }\n");
		WriteTextFile(BasePath("script/vork_main.script"), "float GAME_FPS;\nvoid vork_main() {\n}\n");
		WriteTextFile(BasePath("def/debuglinetest.def"),
		              "entityDef worldspawn { \"spawnclass\" \"kuWorldspawn\" }\n"
		              "entityDef info_player_start { \"spawnclass\" \"kuPlayerStart\" }\n"
		              "entityDef player_vorkmarine { \"spawnclass\" \"kuPlayer\" }\n");
		WriteTextFile(BasePath("maps/debuglinetest/rooms.map"),
		              "Version 2\n{\n\"classname\" \"worldspawn\"\n}\n{\n\"classname\" \"info_player_start\"\n"
		              "\"origin\" \"40 0 0\"\n}\n");
		const std::string path = BasePath("maps/debuglinetest/rooms.proc");
		ASSERT_EQ(system(("mkdir -p '" + BasePath("maps/debuglinetest") + "' && python3 tools/make_world.py '" + path +
		                  "' --rooms 1 --tris-per-room 50 --material textures/debuglinetest/lit")
		                     .c_str()),
		          0);
	}
	void SetUp() override {
		RenderTest::SetUp();
		if (IsSkipped() || HasFatalFailure()) {
			return;
		}
		declManager->Init2();
		world = static_cast<kuRenderWorldLocal*>(renderSystem->AllocRenderWorld());
		renderSystem->BeginLevelLoad();
		ASSERT_TRUE(world->InitFromMap("maps/debuglinetest/rooms.map")) << testCommon.prints;
		renderSystem->EndLevelLoad();
		managers = std::make_unique<kuRecording::Managers>();
		gameLocal.Init();
		gameLocal.InitFromNewMap("maps/debuglinetest/rooms.map", world, nullptr, -2, 0);
		gameLocal.SpawnPlayer(0);
		for (int i = 0; i < 130; i++) {
			cmdSystem->ExecuteCommandText("removeline 0");
		}
	}
	void TearDown() override {
		if (world != nullptr) {
			gameLocal.Shutdown();
			managers.reset();
			renderSystem->FreeRenderWorld(world);
		}
		RenderTest::TearDown();
	}
	// One tick, then a frame from inside the room looking along x, 30 degrees down; the red pixels of it.
	int TickAndCountRed() {
		kuUserCmdMgr cmds;
		gameReturn_t ret = {};
		gameLocal.RunFrame(cmds, ret);
		renderView_s view;
		memset(&view, 0, sizeof(view));
		view.viewId = 1;
		view.fovX = 90.0f;
		view.fovY = 73.74f;
		view.viewOrigin = kuVec3(40, 0, 60);
		const float a = 30.0f * 3.14159265f / 180.0f;
		view.viewAxis = kuMat3(cosf(a), 0, -sinf(a), 0, 1, 0, sinf(a), 0, cosf(a));
		world->RenderScene(&view);
		renderSystem->RenderCommandBuffers(renderSystem->SwapCommandBuffers(nullptr, nullptr, nullptr, nullptr));
		return CountTinted(0, 0, WIDTH, HEIGHT, 255, 0, 0);
	}

	kuRenderWorldLocal* world = nullptr;
	std::unique_ptr<kuRecording::Managers> managers;
};

TEST_F(DebugLineScreenTest, AnAddedLineShowsInTheFrameUntilRemoved) {
	EXPECT_EQ(TickAndCountRed(), 0);
	cmdSystem->ExecuteCommandText("addline 120 -40 20 120 40 20 1");
	EXPECT_GT(TickAndCountRed(), 20) << testCommon.prints;
	cmdSystem->ExecuteCommandText("removeline 0");
	EXPECT_EQ(TickAndCountRed(), 0);
}

}  // namespace
