#ifndef GAME_TESTS_SUPPORT_BOXGAME_H
#define GAME_TESTS_SUPPORT_BOXGAME_H

// A running game for the frame and save tests: an engine core whose roles a
// test sets, the main script and a few entity definitions written into the
// test file system, a one-room render world, and a box map with a player.
// kuBoxEntity records its thinks into one shared log.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/CommonLocal.h"
#include "framework/console/CVarSystem.h"
#include "framework/decls/DeclManager.h"
#include "framework/files/FileSystem.h"
#include "game/Entity.h"
#include "game/Game_local.h"
#include "game/SysCvar.h"
#include "game/player/Player.h"
#include "game/tests/support/RecordingManagers.h"
#include "game/tests/support/RoomWorld.h"
#include "tests/support/TestCommon.h"

namespace kuBoxGame {

class RoleCommon : public kuTestCommon {
public:
	bool multiplayer = false;
	bool server = false;
	int gameFrame = 0;
	currentGame_t currentGame = MAIN_GAME;
	kuList<mpMap_t> maps;
	bool IsMultiplayer() override { return multiplayer; }
	currentGame_t GetCurrentGame() const override { return currentGame; }
	const kuList<mpMap_t>& GetMapList() const override { return maps; }
	bool IsServer() override { return server; }
	bool IsClient() override { return multiplayer && !server; }
	int GetGameFrame() const override { return gameFrame; }
};
inline RoleCommon roles;

// Every think of a kuBoxEntity, as "<name>@<time>".
inline std::vector<std::string>& Thinks() {
	static std::vector<std::string> log;
	return log;
}

inline void WriteFile(const std::string& path, const std::string& text) {
	ASSERT_EQ(fileSystem->WriteFile(path.c_str(), text.data(), static_cast<int>(text.size()), "fs_basepath"),
	          static_cast<int>(text.size()));
}

const char* const boxDefs = R"(
entityDef worldspawn { "spawnclass" "kuWorldspawn" }
entityDef info_player_start { "spawnclass" "kuPlayerStart" }
entityDef player_vorkmarine { "spawnclass" "kuPlayer" "slowmo" "0" }
entityDef box_thinker { "spawnclass" "kuBoxEntity" }
entityDef target_null { "spawnclass" "kuTarget" }
mapDef named { "name" "Named Box" }
mapDef unnamed { }
)";

class Environment : public testing::Environment {
public:
	void SetUp() override {
		kuLib::common = &roles;
		::common = &roles;
		WriteFile("script/vork_main.script", "float GAME_FPS;\nvoid vork_main() {\n}\n");
		WriteFile("def/boxgame.def", boxDefs);
		declManager->Init();
		declManager->Init2();
		cvarSystem->SetCVarBool("g_xp_bind_run_once", true);
	}
	void TearDown() override {
		declManager->Shutdown();
		kuLib::common = &testCommon;
		::common = &testCommon;
	}
};

inline std::string Ent(const std::string& pairs) {
	return "{\n" + pairs + "\n}\n";
}

// Writes maps/<name>.map (and its script when given) and answers the name the engine passes.
inline std::string Map(const std::string& name, const std::string& entities, const std::string& script = "") {
	WriteFile("maps/" + name + ".map", "Version 2\n" + entities);
	if (!script.empty()) {
		WriteFile("maps/" + name + ".script", script);
	}
	return "maps/" + name + ".map";
}

// A started game with a one-room world; the game state outlives nothing of a test.
class GameTest : public testing::Test {
protected:
	kuRecording::Managers managers;
	kuRoomWorld room;
	kuUserCmdMgr cmds;
	gameReturn_t ret = {};

	void SetUp() override {
		roles.multiplayer = false;
		roles.server = false;
		roles.gameFrame = 0;
		roles.currentGame = MAIN_GAME;
		roles.maps.Clear();
		room.AddRoom(kuVec3(-512, -512, -512), kuVec3(512, 512, 512));
		g_skill.SetInteger(1);
		gameLocal.Init();
		roles.Clear();
		Thinks().clear();
	}
	void TearDown() override {
		gameLocal.Shutdown();
		g_stopTime.SetBool(false);
		g_enableSlowmo.SetBool(false);
		g_slowmoStepRate.SetFloat(0.02f);
		g_timeentities.SetFloat(0.0f);
		g_frametime.SetBool(false);
		g_cinematic.SetBool(true);
		com_engineHz_denominator = 6000;
	}

	// The box map: world, start, two held entities; with the player in slot 0 when asked.
	void LoadBox(bool player = true, const std::string& name = "box", const std::string& script = "") {
		const std::string map =
		    Map(name,
		        Ent("\"classname\" \"worldspawn\"") +
		            Ent("\"classname\" \"info_player_start\" \"name\" \"start\" \"origin\" \"10 20 30\"") +
		            Ent("\"classname\" \"target_null\" \"name\" \"t1\" \"origin\" \"1 2 3\"") +
		            Ent("\"classname\" \"target_null\" \"name\" \"t2\""),
		        script);
		gameLocal.InitFromNewMap(map.c_str(), &room, nullptr, -2, 0);
		if (player) {
			gameLocal.SpawnPlayer(0);
		}
	}
	void Tick(int n = 1) {
		for (int i = 0; i < n; i++) {
			gameLocal.RunFrame(cmds, ret);
		}
	}
	kuPlayer* Player(int n = 0) { return static_cast<kuPlayer*>(gameLocal.entities[n]); }
};

}  // namespace kuBoxGame

// An entity that thinks into the log; active from its spawn. Like every entity it presents itself at the end
// of its think.
class kuBoxEntity : public kuEntity {
public:
	CLASS_PROTOTYPE(kuBoxEntity);
	void Spawn() { BecomeActive(TF_THINK); }
	void Think() override {
		kuBoxGame::Thinks().push_back(name.c_str() + std::string("@") + std::to_string(gameLocal.time));
		if (spawnArgs.GetBool("think_once")) {
			BecomeInactive(TF_THINK);
		}
		Present();
	}
};
// Each test is an executable of its own: its type is declared here once.
CLASS_DECLARATION(kuEntity, kuBoxEntity)
END_CLASS

#endif
