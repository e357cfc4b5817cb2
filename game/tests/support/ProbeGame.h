#ifndef GAME_TESTS_SUPPORT_PROBEGAME_H
#define GAME_TESTS_SUPPORT_PROBEGAME_H

// A running game of hand-placed probe entities (ProbeEntities.h) for the
// world-query, area damage and debug tests: a one-room map with the player at
// the origin in slot 0 and the doubles installed.

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <type_traits>

#include "framework/CommonLocal.h"
#include "framework/console/CVarSystem.h"
#include "framework/decls/DeclManager.h"
#include "framework/files/FileSystem.h"
#include "game/SysCvar.h"
#include "game/tests/support/ProbeEntities.h"
#include "tests/support/TestCommon.h"

namespace kuProbe {

inline void WriteFile(const std::string& path, const std::string& text) {
	ASSERT_EQ(fileSystem->WriteFile(path.c_str(), text.data(), static_cast<int>(text.size()), "fs_basepath"),
	          static_cast<int>(text.size()));
}

const char* const probeDefs = R"(
entityDef worldspawn { "spawnclass" "kuWorldspawn" }
entityDef info_player_start { "spawnclass" "kuPlayerStart" }
entityDef player_vorkmarine { "spawnclass" "kuProbePlayer" }
entityDef damage_full { "damage" "40" "radius" "100" "push" "300" "attackerDamageScale" "0.25" "attackerPushScale" "0.5" }
entityDef damage_empty { }
entityDef damage_tiny { "damage" "10" "radius" "0" "push" "0" }
entityDef damage_nopush { "damage" "10" "radius" "64" "push" "0" }
entityDef damage_mp_only { "damage" "1" }
entityDef damage_mp_only_mp { "damage" "7" "push" "0" }
entityDef light { "spawnclass" "kuLight" }
entityDef ammo_types { "ammo_shells" "1" "ammo_cells" "3" }
entityDef probe_crate { "spawnclass" "kuProbeEntity" "size" "big" }
entityDef probe_lamp { }
entityDef func_probe { }
entityDef monster_test { }
entityDef other { }
)";

class Environment : public testing::Environment {
public:
	void SetUp() override {
		WriteFile("script/vork_main.script", "float GAME_FPS;\nvoid vork_main() {\n}\n");
		WriteFile("def/probegame.def", probeDefs);
		WriteFile("materials/probegame.mtr",
		          "textures/probe/screen { guisurf entity }\ntextures/probe/screen2 { guisurf entity2 }\n"
		          "textures/probe/plain { }\n");
		declManager->Init();
		declManager->Init2();
	}
	void TearDown() override { declManager->Shutdown(); }
};

// A started game on a one-room map with the player at (0, 0, 0) in slot 0, and the doubles installed.
class GameTest : public testing::Test {
protected:
	kuRecording::Managers managers;
	Collision collision;
	World room;
	kuUserCmdMgr cmds;
	gameReturn_t ret = {};
	kuCollisionModelManager* previousCollision = nullptr;
	kuList<kuAAS*> savedAAS;

	void SetUp() override {
		previousCollision = collisionModelManager;
		collisionModelManager = &collision;
		room.AddRoom(kuVec3(-4096, -4096, -4096), kuVec3(4096, 4096, 4096));
		room.groups = {0};
		gameLocal.Init();
		WriteFile("maps/probe.map",
		          "Version 2\n{\n\"classname\" \"worldspawn\"\n}\n{\n\"classname\" "
		          "\"info_player_start\"\n\"name\" \"start\"\n\"origin\" \"0 0 0\"\n}\n");
		gameLocal.InitFromNewMap("maps/probe.map", &room, nullptr, -2, 0);
		gameLocal.SpawnPlayer(0);
		// the tests here take the player for a point at the start: its own movement physics and its combat model
		// stay out of the clip world and the entity keeps the plain physics of a probe
		Player()->physicsObj.DisableClip();
		Player()->UnlinkCombat();
		Player()->SetPhysics(nullptr);
		Player()->GetPhysics()->SetOrigin(vec3_origin);
		Player()->flags.takeDamage = true;
		savedAAS = gameLocal.aasList;
		gameLocal.aasList.Clear();
		Calls().clear();
		room.draws.clear();
		room.lines.clear();
		collision.calls.clear();
		testCommon.Clear();
	}
	void TearDown() override {
		gameLocal.aasList = savedAAS;
		gameLocal.Shutdown();
		collisionModelManager = previousCollision;
	}

	kuProbePlayer* Player() { return static_cast<kuProbePlayer*>(gameLocal.entities[0]); }

	// A probe of the class with the name, placed at the bounds, taking damage unless told otherwise.
	template <class T>
	T* Spawn(const char* name, const kuBounds& abs, int contents = CONTENTS_SOLID, bool takeDamage = true) {
		kuDict args;
		args.Set("name", name);
		// a player may only take a client's slot
		if constexpr (std::is_base_of_v<kuPlayer, T>) {
			for (int i = 0; i < MAX_CLIENTS; i++) {
				if (gameLocal.entities[i] == nullptr) {
					args.SetInt("spawn_entnum", i);
					break;
				}
			}
		}
		T* ent = static_cast<T*>(gameLocal.SpawnEntityType(T::Type, &args, false, std::is_base_of_v<kuPlayer, T>));
		ent->Place(abs, contents);
		ent->flags.takeDamage = takeDamage;
		ent->health = 100;
		return ent;
	}
	// As if the entity had been spawned from that entity definition.
	static void SetDef(kuEntity* ent, const char* def) {
		ent->spawnArgs.Set("classname", def);
		ent->entityDefNumber = declManager->FindType(DECL_ENTITYDEF, def, false)->Index();
	}
	// Installs the navigation sets (owned by the test) in this order.
	void SetAAS(std::initializer_list<kuAAS*> sets) {
		gameLocal.aasList.Clear();
		for (kuAAS* aas : sets) {
			gameLocal.aasList.Append(aas);
		}
	}
};

// A cube of half size `half` around the centre.
inline kuBounds Box(const kuVec3& center, float half) {
	return kuBounds(center - kuVec3(half, half, half), center + kuVec3(half, half, half));
}

}  // namespace kuProbe

#endif
