// The uses a weapon's ammunition allows, asked by the weapon's name with its
// clip (the definition look-up and the scan of the player's 32 "def_weapon"
// keys), against the same count asked by the slot and ammunition type already
// known: the ratio printed after the table is what naming the weapon costs.

#include <benchmark/benchmark.h>

#include <string>

#include "bench/support/RatioReporter.h"
#include "framework/console/CVarSystem.h"
#include "framework/decls/DeclManager.h"
#include "framework/files/FileSystem.h"
#include "game/Game_local.h"
#include "game/player/Player.h"
#include "game/tests/support/RecordingManagers.h"
#include "game/tests/support/RoomWorld.h"
#include "game/tests/support/StillWeapon.h"
#include "tests/support/TestCommon.h"

namespace {

kuPlayer* player = nullptr;
const char* const WEAPON = "weapon_bench31";  // the last slot: a full scan
const int SLOT = 31;
const int TYPE = 1;
const int AMOUNT = 2;

void Write(const char* path, const std::string& text) {
	fileSystem->WriteFile(path, text.data(), static_cast<int>(text.size()), "fs_basepath");
}

void KuHasAmmoByName(benchmark::State& state) {
	for (auto _ : state) {
		benchmark::DoNotOptimize(player->inventory.HasAmmo(WEAPON, true, player));
	}
}

// The same answer from the slot and the type.
void StdHasAmmoByName(benchmark::State& state) {
	const kuInventory& inv = player->inventory;
	for (auto _ : state) {
		int uses = inv.HasAmmo(TYPE, AMOUNT);
		if (inv.clip[SLOT] >= 0) {
			uses += inv.clip[SLOT];
		}
		benchmark::DoNotOptimize(uses);
	}
}

BENCHMARK(KuHasAmmoByName);
BENCHMARK(StdHasAmmoByName);

}  // namespace

int main(int argc, char** argv) {
	kuTestStartServices();
	Write("script/vork_main.script", std::string("float GAME_FPS;\n") + kuStillWeapon::script);
	std::string defs =
	    "entityDef worldspawn { \"spawnclass\" \"kuWorldspawn\" }\n"
	    "entityDef info_player_start { \"spawnclass\" \"kuPlayerStart\" }\n"
	    "entityDef ammo_types { \"ammo_none\" \"0\" \"ammo_bullets\" \"1\" }\n"
	    "entityDef player_bench { \"spawnclass\" \"kuPlayer\"\n";
	for (int i = 0; i < 32; i++) {
		defs += "\t\"def_weapon" + std::to_string(i) + "\" \"weapon_bench" + std::to_string(i) + "\"\n";
	}
	defs += "}\n";
	for (int i = 0; i < 32; i++) {
		defs +=
		    "entityDef weapon_bench" + std::to_string(i) +
		    " { \"spawnclass\" \"kuWeapon\" \"weapon_scriptobject\" \"weapon_still\" \"ammoType\" \"ammo_bullets\"\n"
		    "  \"ammoRequired\" \"2\" }\n";
	}
	Write("def/benchammo.def", defs);
	Write("maps/benchammo.map",
	      "Version 2\n{\n\"classname\" \"worldspawn\"\n}\n{\n\"classname\" \"info_player_start\"\n}\n");
	declManager->Init();
	declManager->Init2();
	cvarSystem->SetCVarBool("g_xp_bind_run_once", true);
	int result = 0;
	{
		kuRecording::Managers managers;
		kuRoomWorld world;
		world.AddRoom(kuVec3(-512, -512, -512), kuVec3(512, 512, 512));
		gameLocal.Init();
		gameLocal.InitFromNewMap("maps/benchammo.map", &world, nullptr, -2, 0);
		kuDict args;
		args.Set("classname", "player_bench");
		args.SetInt("spawn_entnum", 0);
		kuEntity* ent = nullptr;
		gameLocal.SpawnEntityDef(args, &ent, true, true);
		player = static_cast<kuPlayer*>(ent);
		player->inventory.ammo[TYPE] = 57;
		player->inventory.clip[SLOT] = 3;
		result = kuBenchRatioMain(argc, argv, "HasAmmo by weapon name / by slot and type:", 16);
		gameLocal.MapShutdown();
		gameLocal.Shutdown();
	}
	declManager->Shutdown();
	kuTestStopServices();
	return result;
}
