#ifndef GAME_TESTS_SUPPORT_ROOMGAMESCREEN_H
#define GAME_TESTS_SUPPORT_ROOMGAMESCREEN_H

// The game on a world of test rooms in a real render world under Xvfb: the
// rooms' material, the game's script and spawnable classes, a map with its
// player start, and the game started on it with the player spawned.

#include <memory>
#include <string>

#include "game/Game_local.h"
#include "game/tests/support/RecordingManagers.h"
#include "renderer/tests/RenderTestFixture.h"
#include "renderer/world/RenderWorldLocal.h"
#include "renderer/world/tests/RoomView.h"

class RoomGameScreenTest : public RenderTest {
protected:
	// Everything under the name: "textures/<name>/lit", "maps/<name>/rooms.map" with the start at (40, 0, 0)
	// and its world from tools/make_world.py with worldArgs.
	static void WriteRoomGame(const std::string& name, const std::string& worldArgs) {
		WriteTextFile(BasePath("materials/" + name + ".mtr"),
		              "textures/" + name + "/lit { { blend diffusemap map _white } }\n");
		WriteTextFile(BasePath("script/vork_main.script"), "float GAME_FPS;\nvoid vork_main() {\n}\n");
		WriteTextFile(BasePath("def/" + name + ".def"),
		              "entityDef worldspawn { \"spawnclass\" \"kuWorldspawn\" }\n"
		              "entityDef info_player_start { \"spawnclass\" \"kuPlayerStart\" }\n"
		              "entityDef player_vorkmarine { \"spawnclass\" \"kuPlayer\" }\n");
		WriteTextFile(BasePath("maps/" + name + "/rooms.map"),
		              "Version 2\n{\n\"classname\" \"worldspawn\"\n}\n{\n\"classname\" \"info_player_start\"\n"
		              "\"origin\" \"40 0 0\"\n}\n");
		MakeRoomWorld(BasePath("maps/" + name + "/rooms.proc"), worldArgs + " --material textures/" + name + "/lit");
	}
	// The map's world and the game on it, with the player spawned.
	void StartRoomGame(const std::string& name) {
		declManager->Init2();
		const std::string map = "maps/" + name + "/rooms.map";
		world = static_cast<kuRenderWorldLocal*>(LoadRoomWorld(map.c_str()));
		managers = std::make_unique<kuRecording::Managers>();
		gameLocal.Init();
		gameLocal.InitFromNewMap(map.c_str(), world, nullptr, -2, 0);
		gameLocal.SpawnPlayer(0);
		ASSERT_NE(gameLocal.GetLocalPlayer(), nullptr) << testCommon.prints;
	}
	// One game tick, then the frame of the view.
	void TickAndDraw(const renderView_s& view) {
		kuUserCmdMgr cmds;
		gameReturn_t ret = {};
		gameLocal.RunFrame(cmds, ret);
		DrawRoomFrame(world, view);
	}
	void TearDown() override {
		if (world != nullptr) {
			gameLocal.Shutdown();
			managers.reset();
			renderSystem->FreeRenderWorld(world);
		}
		RenderTest::TearDown();
	}

	kuRenderWorldLocal* world = nullptr;
	std::unique_ptr<kuRecording::Managers> managers;
};

#endif
