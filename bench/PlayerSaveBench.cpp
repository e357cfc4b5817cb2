// The player's own record written into memory files and restored into a
// player made for it, as a load makes one, against moving the same bytes into
// a memory file and back out: the ratio printed after the table is what the
// record's values, its nested records and the restore's rebuilding cost over
// the bytes themselves.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "bench/support/GameBench.h"
#include "bench/support/RatioReporter.h"
#include "framework/console/CVarSystem.h"
#include "framework/console/UserCmdMgr.h"
#include "framework/decls/DeclManager.h"
#include "framework/files/File.h"
#include "framework/files/FileSystem.h"
#include "game/Game_local.h"
#include "game/SaveGame.h"
#include "game/player/Player.h"
#include "game/tests/support/RecordingManagers.h"
#include "game/tests/support/RoomWorld.h"
#include "tests/support/TestCommon.h"

namespace {

const char* const MAP = "maps/benchplayersave.map";
const char* const DEFS = R"(
entityDef worldspawn { "spawnclass" "kuWorldspawn" }
entityDef info_player_start { "spawnclass" "kuPlayerStart" }
entityDef player_vorkmarine {
	"spawnclass" "kuPlayer"
	"def_weapon0" "weapon_fists"
	"def_weapon2" "weapon_bench"
	"weapontoggle2" "2 0"
	"weapon_bits" "5"
}
entityDef ammo_types { "ammo_none" "0" }
entityDef weapon_bench { "spawnclass" "kuWeapon" }
entityDef weapon_fists { "inherit" "weapon_bench" }
)";

kuPlayer* player = nullptr;
std::vector<unsigned char> recordState;  // one record, as the benchmark writes it
std::vector<unsigned char> recordStrings;

std::vector<unsigned char> Bytes(const kuFile_Memory& f) {
	const unsigned char* p = reinterpret_cast<const unsigned char*>(f.GetDataPtr());
	return std::vector<unsigned char>(p, p + f.Length());
}

// The record after an empty object list, through the writer and reader; false when it did not read back.
bool SaveAndRestore(kuFile_Memory& state, kuFile_Memory& strings) {
	{
		kuSaveGame save(&state, &strings, SAVEGAME_VERSION);
		save.WriteObjectList();
		player->Save(&save);
		save.Close();
	}
	kuFile_Memory stateIn("stateIn", static_cast<const char*>(state.GetDataPtr()), state.Length());
	kuFile_Memory stringsIn("stringsIn", static_cast<const char*>(strings.GetDataPtr()), strings.Length());
	kuPlayer* back = new kuPlayer;
	bool read = true;
	try {
		kuRestoreGame restore(&stateIn, &stringsIn, SAVEGAME_VERSION);
		restore.CreateObjects();
		back->Restore(&restore);
	} catch (const kuException&) {
		read = false;
	}
	// the record names the live player's weapons: not the copy's to delete
	back->ForgetWeapons();
	benchmark::DoNotOptimize(back->weaponToggles.Num());
	delete back;
	return read;
}

void KuPlayerSaveRestore(benchmark::State& state) {
	for (auto _ : state) {
		kuFile_Memory stateFile("state");
		kuFile_Memory stringFile("strings");
		if (!SaveAndRestore(stateFile, stringFile)) {
			state.SkipWithError("the record did not read back");
			return;
		}
	}
	state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
	                        static_cast<int64_t>(recordState.size() + recordStrings.size()));
}

// The same bytes written into memory files and read back out.
void StdPlayerSaveRestore(benchmark::State& state) {
	std::vector<unsigned char> back(recordState.size() + recordStrings.size());
	for (auto _ : state) {
		kuFile_Memory stateFile("state");
		kuFile_Memory stringFile("strings");
		stateFile.Write(recordState.data(), static_cast<int>(recordState.size()));
		stringFile.Write(recordStrings.data(), static_cast<int>(recordStrings.size()));
		kuFile_Memory stateIn("stateIn", static_cast<const char*>(stateFile.GetDataPtr()), stateFile.Length());
		kuFile_Memory stringsIn("stringsIn", static_cast<const char*>(stringFile.GetDataPtr()), stringFile.Length());
		stateIn.Read(back.data(), static_cast<int>(recordState.size()));
		stringsIn.Read(back.data() + recordState.size(), static_cast<int>(recordStrings.size()));
		benchmark::DoNotOptimize(back.data());
	}
	state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(back.size()));
}

BENCHMARK(KuPlayerSaveRestore)->Unit(benchmark::kMicrosecond);
BENCHMARK(StdPlayerSaveRestore)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
	kuTestStartServices();
	kuBenchWrite("script/vork_main.script", "float GAME_FPS;\nvoid vork_main() {\n}\n");
	kuBenchWrite("def/benchplayersave.def", DEFS);
	kuBenchWrite(MAP, "Version 2\n{\n\"classname\" \"worldspawn\"\n}\n{\n\"classname\" \"info_player_start\"\n}\n");
	declManager->Init();
	declManager->Init2();
	cvarSystem->SetCVarBool("g_xp_bind_run_once", true);
	int result = 0;
	{
		kuRecording::Managers managers;
		kuRoomWorld room;
		room.AddRoom(kuVec3(-4096, -4096, -4096), kuVec3(4096, 4096, 4096));
		gameLocal.Init();
		gameLocal.InitFromNewMap(MAP, &room, nullptr, -2, 0);
		gameLocal.SpawnPlayer(0);
		player = static_cast<kuPlayer*>(gameLocal.entities[0]);
		// a player some way into the level: it has walked and turned
		kuUserCmdMgr cmds;
		gameReturn_t ret = {};
		usercmd_t cmd = {};
		cmd.forwardMove = 127;
		for (int i = 0; i < 60; i++) {
			cmd.angles[1] = static_cast<int16_t>(cmd.angles[1] + 90);
			cmd.clientGameMs = gameLocal.time + 16;
			cmds.PutUserCmdForPlayer(0, cmd);
			gameLocal.RunFrame(cmds, ret);
		}
		kuFile_Memory stateFile("state");
		kuFile_Memory stringFile("strings");
		if (player == nullptr || !SaveAndRestore(stateFile, stringFile)) {
			fprintf(stderr, "the player's record did not read back\n");
			result = 1;
		} else {
			recordState = Bytes(stateFile);
			recordStrings = Bytes(stringFile);
			result = kuBenchRatioMain(argc, argv,
			                          "the player's save and restore / the same bytes through memory files:", 20);
		}
		gameLocal.MapShutdown();
		gameLocal.Shutdown();
	}
	declManager->Shutdown();
	kuTestStopServices();
	return result;
}
