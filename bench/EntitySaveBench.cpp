// Saving a map of 4000 spawned entities and restoring it into a freshly
// started game, against writing the same bytes through the save stream and
// reading them back: the ratio printed after the table is what the entity
// records, the object list and the restore's rebuilding cost over the stream
// itself.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench/support/RatioReporter.h"
#include "framework/console/CVarSystem.h"
#include "framework/decls/DeclManager.h"
#include "framework/files/File.h"
#include "framework/files/FileSystem.h"
#include "framework/files/File_SaveGame.h"
#include "game/Entity.h"
#include "game/Game_local.h"
#include "game/SaveGame.h"
#include "game/tests/support/RecordingManagers.h"
#include "game/tests/support/RoomWorld.h"
#include "tests/support/TestCommon.h"

namespace {

// A timed pass saves the running game into memory, shuts the game down, starts it again and
// restores it from those buffers. The baseline pushes the uncompressed form of the same state
// through the compressing stream and back. main spawns the entities once and makes a first save,
// from which rawState is filled before any benchmark runs. After that each pass replaces
// savedState and savedStrings and works on the game that the previous restore left behind.
const int NUM_ENTITIES = 4000;
const char* const MAP = "maps/benchsave.map";

// Adds nothing to kuEntity; having its own Type lets main spawn it by type, with no entity
// definition in the def file.
class kuBenchSaveEntity : public kuEntity {
public:
	CLASS_PROTOTYPE(kuBenchSaveEntity);
};
CLASS_DECLARATION(kuEntity, kuBenchSaveEntity)
END_CLASS

kuRoomWorld* world = nullptr;
std::vector<unsigned char> savedState;
// Written beside the pipeline, not through it, so these bytes are not compressed and are not part
// of the baseline's rawState.
std::vector<unsigned char> savedStrings;
std::vector<unsigned char> rawState;  // the state before compression

void Write(const char* path, const std::string& text) {
	fileSystem->WriteFile(path, text.data(), static_cast<int>(text.size()), "fs_basepath");
}

// Copies the contents out, because the memory files in SaveNow are gone when it returns.
std::vector<unsigned char> Bytes(const kuFile_Memory& f) {
	const unsigned char* p = reinterpret_cast<const unsigned char*>(f.GetDataPtr());
	return std::vector<unsigned char>(p, p + f.Length());
}

void SaveNow() {
	kuFile_Memory state("state");
	kuFile_Memory strings("strings");
	kuFile_SaveGamePipelined pipe;
	pipe.OpenForWriting(&state);
	gameLocal.SaveGame(&pipe, &strings);
	// Finish has to come before the copy below: the stream compresses on its own thread, and until
	// it is done the state file may lack its tail.
	pipe.Finish();
	savedState = Bytes(state);
	savedStrings = Bytes(strings);
}

bool RestoreNow() {
	// The restart is inside the timed pass, so its cost counts towards the ratio.
	gameLocal.Shutdown();
	gameLocal.Init();
	kuFile_Memory state("state", reinterpret_cast<const char*>(savedState.data()), static_cast<int>(savedState.size()));
	kuFile_Memory strings("strings", reinterpret_cast<const char*>(savedStrings.data()),
	                      static_cast<int>(savedStrings.size()));
	// SaveNow wrote through a pipeline, but here the compressed file itself is passed, which
	// leaves decompression to InitFromSaveGame.
	return gameLocal.InitFromSaveGame(MAP, world, nullptr, &state, &strings, SAVEGAME_VERSION);
}

void KuSaveRestore4000(benchmark::State& state) {
	for (auto _ : state) {
		SaveNow();
		if (!RestoreNow()) {
			state.SkipWithError("the save did not restore");
			return;
		}
	}
}

// The same bytes written through the compressing stream and read back.
void StdSaveRestore4000(benchmark::State& state) {
	std::vector<unsigned char> back(rawState.size());
	for (auto _ : state) {
		kuFile_Memory out("out");
		{
			// The inner block ends the writing pipeline before the output is opened for reading.
			kuFile_SaveGamePipelined pipe;
			pipe.OpenForWriting(&out);
			pipe.Write(rawState.data(), static_cast<int>(rawState.size()));
			pipe.Finish();
		}
		kuFile_Memory in("in", static_cast<const char*>(out.GetDataPtr()), out.Length());
		kuFile_SaveGamePipelined pipe;
		pipe.OpenForReading(&in);
		pipe.Read(back.data(), static_cast<int>(back.size()));
		pipe.Finish();
		benchmark::DoNotOptimize(back.data());
	}
}

// the stream compresses on its own thread: both are timed by the wall
BENCHMARK(KuSaveRestore4000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(StdSaveRestore4000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
	kuTestStartServices();
	Write("script/vork_main.script", "float GAME_FPS;\nvoid vork_main() {\n}\n");
	Write("def/benchsave.def", "entityDef worldspawn { \"spawnclass\" \"kuWorldspawn\" }\n");
	Write(MAP, "Version 2\n{\n\"classname\" \"worldspawn\"\n}\n");
	declManager->Init();
	declManager->Init2();
	cvarSystem->SetCVarBool("g_xp_bind_run_once", true);
	int result = 0;
	{
		kuRecording::Managers managers;
		kuRoomWorld room;
		// RestoreNow reaches the room through this pointer, so restored games use the same render
		// world as the first one.
		world = &room;
		room.AddRoom(kuVec3(-8192, -8192, -8192), kuVec3(8192, 8192, 8192));
		gameLocal.Init();
		gameLocal.InitFromNewMap(MAP, &room, nullptr, -2, 0);
		for (int i = 0; i < NUM_ENTITIES; i++) {
			kuDict args;
			args.Set("name", va("bench_%d", i));
			// A grid 64 wide with steps of 32: entity 130 stands at 130 % 64 * 32 = 64, 130 / 64 *
			// 32 = 64. The boxes are 16 wide, so neighbours do not touch, and the last row, at
			// 1984, is well inside the room.
			args.Set("origin", va("%d %d 0", i % 64 * 32, i / 64 * 32));
			args.Set("mins", "-8 -8 0");
			args.Set("maxs", "8 8 16");
			args.Set("health", "10");
			if (i > 0) {
				// Each entity targets its predecessor, which is already spawned; entity 0 has
				// none, so the chain holds 3999 links.
				args.Set("target", va("bench_%d", i - 1));
			}
			gameLocal.SpawnEntityType(kuBenchSaveEntity::Type, &args);
		}
		SaveNow();
		kuFile_Memory in("in", reinterpret_cast<const char*>(savedState.data()), static_cast<int>(savedState.size()));
		kuFile_SaveGamePipelined pipe;
		pipe.OpenForReading(&in);
		unsigned char chunk[65536];
		// The uncompressed size is not known beforehand, so reading goes on until nothing more
		// comes; only the n bytes received are appended, which makes a short read harmless.
		for (int n; (n = pipe.Read(chunk, sizeof(chunk))) > 0;) {
			rawState.insert(rawState.end(), chunk, chunk + n);
		}
		pipe.Finish();
		result = kuBenchRatioMain(argc, argv,
		                          "saving and restoring 4000 entities / the same bytes through the save stream:", 20);
		// The room is local to this block, so the map and the game are shut down before it goes
		// out of scope.
		gameLocal.MapShutdown();
		gameLocal.Shutdown();
	}
	declManager->Shutdown();
	kuTestStopServices();
	return result;
}
