// One frame of the weapons' script update: eight weapons each running its idle state through UpdateScript,
// which switches states and clears the reload request, over running the same script function on plain threads
// without the state machinery.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench/support/RatioReporter.h"
#include "framework/console/CVarSystem.h"
#include "framework/decls/DeclManager.h"
#include "framework/files/FileSystem.h"
#include "game/Game_local.h"
#include "game/script/Script_Thread.h"
#include "game/tests/support/RecordingManagers.h"
#include "game/tests/support/RoomWorld.h"
#include "game/weapons/Weapon.h"
#include "tests/support/TestCommon.h"

namespace {

const int NUM_WEAPONS = 8;
const char* const MAP = "maps/benchweapon.map";

// The idle state counts, looks at its requests and waits a frame, for ever.
const char* const SCRIPT =
    "float GAME_FPS;\nvoid vork_main() {\n}\n"
    "scriptEvent void waitFrame();\n"
    "scriptEvent void weaponState(string stateFunction, float blendFrames);\n"
    "scriptEvent void weaponReady();\n"
    "object bench_weapon {\n"
    "\tboolean WEAPON_ATTACK; boolean WEAPON_RELOAD; boolean WEAPON_NETRELOAD; boolean WEAPON_NETENDRELOAD;\n"
    "\tboolean WEAPON_NETFIRING; boolean WEAPON_RAISEWEAPON; boolean WEAPON_LOWERWEAPON;\n"
    "\tfloat n;\n\tvoid init();\n\tvoid Idle();\n\tvoid UpdateSkin();\n};\n"
    "void bench_weapon::init() {\n\tweaponState(\"Idle\", 0);\n}\n"
    "void bench_weapon::Idle() {\n\tweaponReady();\n\twhile (1) {\n\t\tn = n + 1;\n"
    "\t\tif (WEAPON_LOWERWEAPON || WEAPON_ATTACK) {\n\t\t\tn = n + 2;\n\t\t}\n\t\tsys.waitFrame();\n\t}\n}\n"
    "void bench_weapon::UpdateSkin() {\n}\n";

void Write(const char* path, const std::string& text) {
	fileSystem->WriteFile(path, text.data(), static_cast<int>(text.size()), "fs_basepath");
}

std::vector<kuWeapon*> weapons;

void KuWeaponScriptFrame(benchmark::State& state) {
	for (auto _ : state) {
		gameLocal.time += 16;
		for (kuWeapon* weapon : weapons) {
			weapon->UpdateScript();
		}
	}
}

// The same idle function of each weapon, each on a plain thread run by its owner.
void StdWeaponScriptFrame(benchmark::State& state) {
	std::vector<kuThread*> threads;
	for (kuWeapon* weapon : weapons) {
		kuThread* thread = new kuThread();
		thread->ManualDelete();
		thread->ManualControl();
		thread->CallFunction(weapon, weapon->scriptObject.GetFunction("Idle"), true);
		threads.push_back(thread);
	}
	for (auto _ : state) {
		gameLocal.time += 16;
		for (kuThread* thread : threads) {
			thread->Execute();
		}
	}
	for (kuThread* thread : threads) {
		delete thread;
	}
}

BENCHMARK(KuWeaponScriptFrame);
BENCHMARK(StdWeaponScriptFrame);

}  // namespace

int main(int argc, char** argv) {
	kuTestStartServices();
	Write("script/vork_main.script", SCRIPT);
	Write("def/benchweapon.def",
	      "entityDef worldspawn { \"spawnclass\" \"kuWorldspawn\" }\n"
	      "entityDef ammo_types { \"ammo_none\" \"0\" }\n"
	      "entityDef weapon_bench { \"weapon_scriptobject\" \"bench_weapon\" }\n");
	Write(MAP, "Version 2\n{\n\"classname\" \"worldspawn\"\n}\n");
	declManager->Init();
	declManager->Init2();
	cvarSystem->SetCVarBool("g_xp_bind_run_once", true);
	int result = 0;
	{
		kuRecording::Managers managers;
		kuRoomWorld room;
		room.AddRoom(kuVec3(-1024, -1024, -1024), kuVec3(1024, 1024, 1024));
		gameLocal.Init();
		gameLocal.InitFromNewMap(MAP, &room, nullptr, -2, 0);
		gameLocal.newFrame = true;
		for (int i = 0; i < NUM_WEAPONS; i++) {
			kuWeapon* weapon = static_cast<kuWeapon*>(gameLocal.SpawnEntityType(kuWeapon::Type, nullptr));
			weapon->GetWeaponDef("weapon_bench", 0);
			// into the idle loop before the measuring starts
			weapon->UpdateScript();
			weapons.push_back(weapon);
		}
		result = kuBenchRatioMain(argc, argv,
		                          "time / baseline (eight weapons' script update over their idle function on plain "
		                          "threads):",
		                          20);
		for (kuWeapon* weapon : weapons) {
			delete weapon;
		}
		weapons.clear();
		gameLocal.MapShutdown();
		gameLocal.Shutdown();
	}
	declManager->Shutdown();
	kuTestStopServices();
	return result;
}
