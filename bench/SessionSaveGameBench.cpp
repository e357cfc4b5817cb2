// Listing 16 saves through the session (the enumeration processor on the
// "Savegame" worker, which finds the folders, reads each "game.details" and
// sorts the list) against reading the same 16 details files directly by
// their known paths. After the table it prints the session time over the
// direct time.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "bench/support/RatioReporter.h"
#include "framework/console/CVarSystem.h"
#include "framework/files/FileSystem.h"
#include "framework/files/File_SaveGame.h"
#include "sys/SaveGameManager.h"
#include "sys/SaveGameThread.h"
#include "sys/Sys.h"
#include "tests/support/TestCommon.h"

namespace {

void KuList16Saves(benchmark::State& state) {
	for (auto _ : state) {
		if (session->EnumerateSaveGamesSync() == 0 || session->GetEnumeratedSavegames().size() != MAX_SAVEGAMES) {
			state.SkipWithError("the listing failed");
			return;
		}
	}
}

void StdList16Saves(benchmark::State& state) {
	for (auto _ : state) {
		int found = 0;
		for (int i = 0; i < MAX_SAVEGAMES; i++) {
			kuFile* file = fileSystem->OpenFileRead(va("savegame/GAME-bench%02d/game.details", i));
			if (file == nullptr) {
				continue;
			}
			kuSaveGameDetails details;
			SavegameReadDetailsFromFile(file, details);
			details.date = file->Timestamp();
			fileSystem->CloseFile(file);
			found += details.damaged ? 0 : 1;
		}
		if (found != MAX_SAVEGAMES) {
			state.SkipWithError("a details file is missing");
			return;
		}
	}
}

// Sixteen small saves made through the session, as the game makes them.
bool MakeSaves() {
	for (int i = 0; i < MAX_SAVEGAMES; i++) {
		kuFile_SaveGame game("gamedata.save", SAVEGAMEFILE_BINARY);
		game.Write("state", 5);
		kuSaveGameDetails details;
		details.descriptors.Set("mapName", va("map %d", i));
		details.descriptors.Set("saveVersion", "1400");
		details.descriptors.Set("checksum", va("%i", details.descriptors.Checksum()));
		if (session->SaveGameSync(va("bench%02d", i), {&game}, details) == 0) {
			return false;
		}
	}
	return true;
}

// Until the sign-in's profile load and listing are done.
void PumpIdle() {
	kuSaveGameManagerLocal* manager = static_cast<kuSaveGameManagerLocal*>(session->GetSaveGameManager());
	while (manager->IsWorking() || manager->NumQueuedProcessors() > 0) {
		manager->Pump();
		Sys_Sleep(1);
	}
}

}  // namespace

// wall time: the listing waits on the worker, which the calling thread does not spend CPU on
BENCHMARK(KuList16Saves)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(StdList16Saves)->Unit(benchmark::kMicrosecond)->UseRealTime();

int main(int argc, char** argv) {
	kuTestStartServices();
	char folder[] = "/tmp/ku_session_saves_bench_XXXXXX";
	if (mkdtemp(folder) == nullptr) {
		return 1;
	}
	const std::string oldSave = cvarSystem->GetCVarString("fs_savepath");
	cvarSystem->SetCVarString("fs_savepath", folder);
	fileSystem->Restart();
	session->GetSignInManager().RegisterLocalUser(0);
	PumpIdle();
	int result = 1;
	if (MakeSaves()) {
		result = kuBenchRatioMain(argc, argv, "session listing time / direct details reads:", 14);
	} else {
		fprintf(stderr, "the saves could not be made\n");
	}
	session->GetSignInManager().RemoveAllLocalUsers();
	PumpIdle();
	cvarSystem->SetCVarString("fs_savepath", oldSave.c_str());
	fileSystem->Restart();
	const std::string remove = std::string("rm -rf '") + folder + "'";
	if (system(remove.c_str()) != 0) {
		fprintf(stderr, "could not remove %s\n", folder);
	}
	kuTestStopServices();
	return result;
}
