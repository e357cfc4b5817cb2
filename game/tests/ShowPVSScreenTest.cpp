// g_showPVS in a frame of a real render world under Xvfb: the portals of the
// player's own area outlined in red, those of the areas it can see in cyan.

#include <cmath>
#include <cstring>
#include <memory>
#include <string>

#include "game/Game_local.h"
#include "game/SysCvar.h"
#include "game/tests/support/RecordingManagers.h"
#include "renderer/RenderSystemLocal.h"
#include "renderer/tests/RenderTestFixture.h"
#include "renderer/world/RenderWorldLocal.h"

namespace {

class ShowPVSScreenTest : public RenderTest {
protected:
	static void SetUpTestSuite() {
		RenderTest::SetUpTestSuite();
		WriteTextFile(BasePath("materials/showpvstest.mtr"),
		              "textures/showpvstest/lit { { blend diffusemap map _white } }\n");
		WriteTextFile(BasePath("script/vork_main.script"), "float GAME_FPS;\nvoid vork_main() {\n}\n");
		WriteTextFile(BasePath("def/showpvstest.def"),
		              "entityDef worldspawn { \"spawnclass\" \"kuWorldspawn\" }\n"
		              "entityDef info_player_start { \"spawnclass\" \"kuPlayerStart\" }\n"
		              "entityDef player_vorkmarine { \"spawnclass\" \"kuPlayer\" }\n");
		WriteTextFile(BasePath("maps/showpvstest/rooms.map"),
		              "Version 2\n{\n\"classname\" \"worldspawn\"\n}\n{\n\"classname\" \"info_player_start\"\n"
		              "\"origin\" \"40 0 0\"\n}\n");
		// three rooms in a row along x, 256 wide and 128 high, joined by square doors of half-size 48 at x = 256
		// and 512; low enough that the view below sees the first room's floor even with the first door closed
		// (a view that draws no surface draws no debug lines)
		const std::string path = BasePath("maps/showpvstest/rooms.proc");
		ASSERT_EQ(system(("python3 tools/make_world.py '" + path +
		                  "' --rooms 3 --half 64 --tris-per-room 8 --material textures/showpvstest/lit")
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
		ASSERT_TRUE(world->InitFromMap("maps/showpvstest/rooms.map")) << testCommon.prints;
		renderSystem->EndLevelLoad();
		ASSERT_EQ(world->NumAreas(), 3);
		managers = std::make_unique<kuRecording::Managers>();
		gameLocal.Init();
		gameLocal.InitFromNewMap("maps/showpvstest/rooms.map", world, nullptr, -2, 0);
		gameLocal.SpawnPlayer(0);
		ASSERT_NE(gameLocal.GetLocalPlayer(), nullptr) << testCommon.prints;
	}
	void TearDown() override {
		g_showPVS.SetInteger(0);
		if (world != nullptr) {
			gameLocal.Shutdown();
			managers.reset();
			renderSystem->FreeRenderWorld(world);
		}
		RenderTest::TearDown();
	}
	// One tick with the overlay set, then a frame from x = 150 in the first room looking along x. The first
	// door's outline, lifted 4 units to each side, is about 75 pixels from the centre seen from the first
	// room and about 70 from the second; the second door's about 21.
	void TickAndDraw(int showPVS) {
		g_showPVS.SetInteger(showPVS);
		kuUserCmdMgr cmds;
		gameReturn_t ret = {};
		gameLocal.RunFrame(cmds, ret);
		renderView_s view;
		memset(&view, 0, sizeof(view));
		view.viewId = 1;
		view.fovX = 90.0f;
		view.fovY = 73.74f;
		view.viewOrigin = kuVec3(150, 0, 0);
		view.viewAxis = mat3_identity;
		world->RenderScene(&view);
		renderSystem->RenderCommandBuffers(renderSystem->SwapCommandBuffers(nullptr, nullptr, nullptr, nullptr));
	}
	// Tinted pixels in the ring between two centred squares of the given half-sizes.
	static int InRing(int outerHalf, int innerHalf, int r, int g, int b) {
		const int cx = WIDTH / 2, cy = HEIGHT / 2;
		return CountTinted(cx - outerHalf, cy - outerHalf, 2 * outerHalf, 2 * outerHalf, r, g, b) -
		       CountTinted(cx - innerHalf, cy - innerHalf, 2 * innerHalf, 2 * innerHalf, r, g, b);
	}

	kuRenderWorldLocal* world = nullptr;
	std::unique_ptr<kuRecording::Managers> managers;
};

TEST_F(ShowPVSScreenTest, TheOverlayOutlinesTheDoorsOfTheSourceAreaAndOfTheAreasItSees) {
	TickAndDraw(0);
	EXPECT_EQ(CountTinted(0, 0, WIDTH, HEIGHT, 255, 0, 0), 0) << "nothing drawn with the overlay off";
	EXPECT_EQ(CountTinted(0, 0, WIDTH, HEIGHT, 0, 255, 255), 0);

	TickAndDraw(1);
	const int all = CountTinted(0, 0, WIDTH, HEIGHT, 255, 0, 0);
	const int redFirstDoor = InRing(80, 73, 255, 0, 0);
	EXPECT_GT(redFirstDoor, 200) << "the first door, from the player's own area\n" << testCommon.prints;
	EXPECT_EQ(all, redFirstDoor) << "red only at the first door";
	EXPECT_GT(InRing(73, 64, 0, 255, 255), 200) << "the first door, from the second area";
	EXPECT_GT(InRing(26, 16, 0, 255, 255), 60) << "the second door, from the areas on either side";
	EXPECT_EQ(CountTinted(0, 0, WIDTH, HEIGHT, 0, 255, 255), InRing(73, 64, 0, 255, 255) + InRing(26, 16, 0, 255, 255))
	    << "cyan only at the doors";
	const int cyan = CountTinted(0, 0, WIDTH, HEIGHT, 0, 255, 255);

	// the first door closed: the player's area sees nothing beyond it, unless the overlay ignores the door
	const int door = world->FindPortal(kuBounds(kuVec3(250, -60, -60), kuVec3(262, 60, 60)));
	ASSERT_GT(door, 0);
	world->SetPortalState(door, PORTAL_BLOCKS_VIEW);
	TickAndDraw(1);
	EXPECT_EQ(CountTinted(0, 0, WIDTH, HEIGHT, 255, 0, 0), all) << "the player's own area still outlined";
	EXPECT_EQ(CountTinted(0, 0, WIDTH, HEIGHT, 0, 255, 255), 0) << "no area beyond the closed door";
	TickAndDraw(2);
	EXPECT_EQ(CountTinted(0, 0, WIDTH, HEIGHT, 255, 0, 0), all);
	EXPECT_EQ(CountTinted(0, 0, WIDTH, HEIGHT, 0, 255, 255), cyan) << "the closed door ignored";
}

}  // namespace
