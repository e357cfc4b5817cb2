// One frame of a weapon's presentation with every light and particle record,
// the muzzle flash, the nozzle glow and the GUI light active, over the same
// weapon with none of them: what the records cost beyond placing the view
// model and running its script.

#include <benchmark/benchmark.h>

#include <fstream>
#include <sstream>
#include <string>

#include "bench/support/BenchTable.h"
#include "bench/support/RatioReporter.h"
#include "framework/console/CVarSystem.h"
#include "framework/decls/DeclManager.h"
#include "framework/files/FileSystem.h"
#include "game/Game_local.h"
#include "game/SysCvar.h"
#include "game/player/Player.h"
#include "game/tests/support/RecordingManagers.h"
#include "game/tests/support/RoomWorld.h"
#include "game/weapons/Weapon.h"
#include "renderer/models/ModelManager.h"
#include "tests/support/TestCommon.h"

namespace {

// The main function prepares a small game on disk, starts it with a single player and then runs
// both benchmarks in that one session. Both call Present with the same weapon definition, and the
// active flag decides whether its particles, lights and flash are started before the timed loop.
// Because the player and the weapon are shared between runs, Present resets the weapon when its
// loop is done.
const char* const MAP = "maps/benchweapon.map";
const int RECORDS = 4;

void Write(const char* path, const std::string& text) {
	fileSystem->WriteFile(path, text.data(), static_cast<int>(text.size()), "fs_basepath");
}

std::string ReadSource(const char* path) {
	std::ifstream f(kuBenchSource(path));
	std::stringstream s;
	s << f.rdbuf();
	return s.str();
}

// Collects the definitions whose names begin with the prefix. A definition ends at the first
// closing brace that opens a line, so inner braces have to be indented.
std::string DefsOf(const std::string& text, const std::string& prefix) {
	std::string out;
	for (size_t at = text.find("entityDef " + prefix); at != std::string::npos;
	     at = text.find("entityDef " + prefix, at + 1)) {
		// The end is the position of the line break, and adding 2 takes in the brace: from 100 to
		// a break at 180, 82 characters are copied.
		const size_t end = text.find("\n}", at);
		out += text.substr(at, end + 2 - at) + "\n";
	}
	return out;
}

// The shipped launcher with smoke and light records on its joints, its glow and its GUI light.
std::string BenchWeapons() {
	// The definition inherits the launcher and adds keys to it, so the launcher's own definition
	// must be in the written file as well.
	std::string full =
	    "entityDef weapon_bench_full {\n\t\"inherit\" \"weapon_rocketlauncher\"\n"
	    "\t\"nozzleFx\" \"1\"\n\t\"mtr_nozzleGlowShader\" \"lights/weapon_flash\"\n"
	    "\t\"mtr_guiLightShader\" \"lights/weapon_flash\"\n\t\"smoke_muzzle\" \"weapons/muzzle_smoke\"\n"
	    "\t\"continuousSmoke\" \"1\"\n";
	const char* const joints[RECORDS] = {"barrel", "flash", "eject", "ventLight"};
	for (int i = 0; i < RECORDS; i++) {
		// Each record is a name in a numbered key plus keys that start with that name. For i = 3,
		// weapon_particle4 is "smoke3" and smoke3_joint is "ventLight".
		full += "\t\"weapon_particle" + std::to_string(i + 1) + "\" \"smoke" + std::to_string(i) + "\"\n";
		full += "\t\"smoke" + std::to_string(i) + "_joint\" \"" + joints[i] + "\"\n";
		full += "\t\"smoke" + std::to_string(i) + "_smoke\" \"1\"\n";
		full += "\t\"smoke" + std::to_string(i) + "_particle\" \"weapons/muzzle_smoke\"\n";
		// Light keys start at 2, so these four are weapon_light2 to weapon_light5. Present expects
		// five lights, one more than this loop adds.
		full += "\t\"weapon_light" + std::to_string(i + 2) + "\" \"lamp" + std::to_string(i) + "\"\n";
		full += "\t\"lamp" + std::to_string(i) + "_joint\" \"" + joints[i] + "\"\n";
		full += "\t\"lamp" + std::to_string(i) + "_shader\" \"lights/weapon_flash\"\n";
		full += "\t\"lamp" + std::to_string(i) + "_radius\" \"24\"\n";
	}
	full += "}\n";
	return full + "entityDef player_bench {\n\t\"spawnclass\" \"kuPlayer\"\n\t\"health\" \"100\"\n}\n";
}

void Present(benchmark::State& state, const char* weaponName, bool active) {
	// Slot 0 holds the player that main spawns with SpawnPlayer(0).
	kuPlayer* player = static_cast<kuPlayer*>(gameLocal.entities[0]);
	kuWeapon* w = player != nullptr ? player->weapon.GetEntity() : nullptr;
	if (w == nullptr) {
		state.SkipWithError("the player has no weapon");
		return;
	}
	player->inventory.ammo[6] = 50;
	w->GetWeaponDef(weaponName, -1);
	gameLocal.newFrame = true;
	// One presentation runs before the records start and outside the timing, in both variants.
	w->PresentWeapon(true);
	if (active) {
		for (int i = 0; i < w->weaponParticles.Num(); i++) {
			w->ProcessEvent(&EV_Weapon_StartWeaponParticle, w->weaponParticles.GetIndex(i)->name);
		}
		for (int i = 0; i < w->weaponLights.Num(); i++) {
			w->ProcessEvent(&EV_Weapon_StartWeaponLight, w->weaponLights.GetIndex(i)->name);
		}
		// a light that is on keeps the muzzle flash from expiring
		w->lightOn = true;
		w->MuzzleFlashLight();
		w->weaponSmokeStartTime = gameLocal.time;
		// With records missing, the timing would cover less than the benchmark claims, so the run
		// is skipped with an error.
		if (w->weaponParticles.Num() != RECORDS || w->weaponLights.Num() != RECORDS + 1) {
			state.SkipWithError("the records were not built");
			return;
		}
	}
	for (auto _ : state) {
		// Game time moves on by 16 each pass, so anything that expires with time gets the chance
		// to do so.
		gameLocal.time += 16;
		gameLocal.newFrame = true;
		w->PresentWeapon(true);
	}
	// A handle of -1 after the loop means the flash did not last through the timed frames, so the
	// result would not stand for the full set.
	if (active && w->muzzleFlashHandle == -1) {
		state.SkipWithError("the muzzle flash went out");
	}
	// The next run uses the same weapon, and the baseline must not inherit a lit light or running
	// records.
	w->lightOn = false;
	w->Clear();
}

void KuWeaponPresent(benchmark::State& state) {
	Present(state, "weapon_bench_full", true);
}

void StdWeaponPresent(benchmark::State& state) {
	Present(state, "weapon_bench_full", false);
}

BENCHMARK(KuWeaponPresent)->Unit(benchmark::kMicrosecond);
BENCHMARK(StdWeaponPresent)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
	kuTestStartServices();
	// A dummy name is turned into a full path and its one letter cut off again, which leaves the
	// base folder with its trailing separator.
	std::string base = fileSystem->RelativePathToOSPath("x", "fs_basepath").c_str();
	base.resize(base.size() - 1);
	if (system(("python3 '" + kuBenchSource("tools/make_weapon_data.py") + "' '" + base + "'").c_str()) != 0) {
		return 1;
	}
	const std::string gameDefs = ReadSource("base/def/game.def");
	// The copied weapon and ammo definitions come along because weapon_bench_full inherits one of
	// them.
	Write("def/benchweapon.def",
	      "entityDef worldspawn { \"spawnclass\" \"kuWorldspawn\" }\n"
	      "entityDef info_player_start { \"spawnclass\" \"kuPlayerStart\" }\n" +
	          DefsOf(gameDefs, "weapon_") + DefsOf(gameDefs, "ammo_") + BenchWeapons());
	Write("script/vork_defs.script", ReadSource("base/script/vork_defs.script"));
	// GAME_FPS is declared ahead of the include so that the name is known to the weapon script.
	Write("script/vork_main.script", "float GAME_FPS;\n#include \"script/weapons.script\"\nvoid vork_main() {\n}\n");
	Write(MAP,
	      "Version 2\n{\n\"classname\" \"worldspawn\"\n\"def_player\" \"player_bench\"\n}\n"
	      "{\n\"classname\" \"info_player_start\"\n\"origin\" \"0 0 0\"\n}\n");
	// Started after the files above are written, so that the definitions are there to be found.
	declManager->Init();
	declManager->Init2();
	cvarSystem->SetCVarBool("g_xp_bind_run_once", true);
	int result = 0;
	// Saved before the recording managers are created and put back right after, so that models
	// come from the real manager during the benchmark.
	kuRenderModelManager* realModels = renderModelManager;
	{
		kuRecording::Managers managers;
		renderModelManager = realModels;
		renderModelManager->Init();
		kuRoomWorld room;
		room.AddRoom(kuVec3(-8192, -8192, -8192), kuVec3(8192, 8192, 8192));
		gameLocal.Init();
		gameLocal.InitFromNewMap(MAP, &room, nullptr, -2, 0);
		gameLocal.SpawnPlayer(0);
		if (kuPlayer* player = static_cast<kuPlayer*>(gameLocal.entities[0])) {
			player->SetupWeaponEntity();
		}
		result = kuBenchRatioMain(
		    argc, argv, "time / baseline (a weapon with every light and particle record over one with none):", 14);
		// The map, the game and the model manager are shut down inside the block, while the room
		// and the recording managers still exist.
		gameLocal.MapShutdown();
		gameLocal.Shutdown();
		renderModelManager->Shutdown();
	}
	declManager->Shutdown();
	kuTestStopServices();
	return result;
}
