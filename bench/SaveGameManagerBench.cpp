// Saving and loading a 1 MiB game through the save-game manager and its
// worker (checksum, ".temp" file, length check, rename; then the read and its
// checksum test) against writing and reading the same file directly through
// the file system. After the table it prints each worker time over its
// direct twin, by the wall: the work is on the worker, the calling thread only waits.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <thread>

#include "bench/support/RatioReporter.h"
#include "framework/console/CVarSystem.h"
#include "framework/files/FileSystem.h"
#include "framework/files/File_SaveGame.h"
#include "sys/SaveGameManager.h"
#include "tests/support/TestCommon.h"

namespace {

const int GAME_SIZE = 1 << 20;

class BenchUser : public kuLocalUser {
public:
	int GetInputDevice() const override { return 0; }
	const char* GetGamerTag() const override { return "Bench"; }
};

// One user exists, at index 0; another index gives null. Registering and removing users do
// nothing, so that user stays for the whole run.
class BenchSignIn : public kuSignInManagerBase {
public:
	int GetNumLocalUsers() const override { return 1; }
	kuLocalUser* GetLocalUserByIndex(int index) override { return index == 0 ? &user : nullptr; }
	void RegisterLocalUser(int) override {}
	void RemoveAllLocalUsers() override {}
	BenchUser user;
};

// Stands in for the game's session while the benchmarks run: it is idle, shows no system UI and
// has no lobby. It holds the sign-in manager and the save-game manager by value, so both live
// exactly as long as it does.
class BenchSession : public kuSession {
public:
	sessionState_t GetState() const override { return SESSION_IDLE; }
	bool IsSystemUIShowing() const override { return false; }
	void UpdateSignInManager() override {}
	void MoveToPressStart() override {}
	kuSignInManagerBase& GetSignInManager() override { return signIn; }
	kuLobbyBase* GetGameLobbyBase() override { return nullptr; }
	void EndMatch(bool) override {}
	void QuitMatch() override {}
	kuSaveGameManager* GetSaveGameManager() override { return &manager; }
	BenchSignIn signIn;
	kuSaveGameManagerLocal manager;
};

class BenchProcessor : public kuSaveGameProcessor {
public:
	// The single command is the whole job. The call only hands it over; RunCommand does the
	// waiting.
	bool Process() override {
		Sys_ExecuteSavegameCommandAsync(&parms);
		return false;
	}
	// Fills in the command before it is queued. If Init fails, nothing is set and false comes
	// back. The file is passed as a pointer and stays the caller's, so it has to live until the
	// command has ended.
	bool Prepare(int mode, kuFile_SaveGame* file) {
		if (!Init()) {
			return false;
		}
		parms.mode = mode;
		parms.directory = "GAME-bench";
		parms.files.Append(file);
		return true;
	}
};

BenchSession* benchSession = nullptr;
std::string game;

// Runs the command to completion, pumping as a frame loop without frames would.
void RunCommand(int mode, kuFile_SaveGame* file) {
	// The processor is on the stack and the manager works with its address, so this function must
	// not return before the command is over.
	BenchProcessor processor;
	processor.Prepare(mode, file);
	const int handle = benchSession->manager.ExecuteProcessor(&processor);
	// Handles are compared by order: with handle 5 the loop goes on while the last executed one is
	// 4 or less. Pump has to be called from here for the manager to move on, and the yield leaves
	// the processor to the worker in between.
	while (benchSession->manager.GetLastExecutedProcessorHandle() < handle) {
		benchSession->manager.Pump();
		std::this_thread::yield();
	}
	// A failed command would still give a time, one for work that was not done, so the whole run
	// is stopped instead.
	if (processor.GetParms().errorCode != SAVEGAME_E_NONE) {
		fprintf(stderr, "save-game command failed: 0x%x\n", (int)processor.GetParms().errorCode);
		abort();
	}
}

void KuSave1MiB(benchmark::State& state) {
	kuFile_SaveGame file("game.state", SAVEGAMEFILE_BINARY);
	// Filled once before the timing; every iteration saves this same file object.
	file.Write(game.data(), (int)game.size());
	for (auto _ : state) {
		RunCommand(SAVEGAME_MODE_SAVE, &file);
	}
}

void StdSave1MiB(benchmark::State& state) {
	for (auto _ : state) {
		benchmark::DoNotOptimize(
		    fileSystem->WriteFile("savegame/GAME-direct/game.state", game.data(), (int)game.size()));
	}
}

void KuLoad1MiB(benchmark::State& state) {
	kuFile_SaveGame file("game.state", SAVEGAMEFILE_BINARY);
	file.Write(game.data(), (int)game.size());
	// Puts a game on disk for the loop to load, outside the timing.
	RunCommand(SAVEGAME_MODE_SAVE, &file);
	for (auto _ : state) {
		// Each load gets an empty file object, so nothing of the load before is left in it.
		kuFile_SaveGame back("game.state", SAVEGAMEFILE_BINARY);
		RunCommand(SAVEGAME_MODE_LOAD, &back);
		benchmark::DoNotOptimize(back.Length());
	}
}

void StdLoad1MiB(benchmark::State& state) {
	fileSystem->WriteFile("savegame/GAME-direct/game.state", game.data(), (int)game.size());
	for (auto _ : state) {
		void* buffer = nullptr;
		benchmark::DoNotOptimize(fileSystem->ReadFile("savegame/GAME-direct/game.state", &buffer));
		// ReadFile hands over a buffer of its own each time; without this call each iteration
		// would keep another MiB.
		fileSystem->FreeFile(buffer);
	}
}

}  // namespace

BENCHMARK(KuSave1MiB)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(StdSave1MiB)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(KuLoad1MiB)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(StdLoad1MiB)->Unit(benchmark::kMicrosecond)->UseRealTime();

int main(int argc, char** argv) {
	kuTestStartServices();
	// mkdtemp writes the folder's final name over the X characters, so this has to be a writable
	// array and not a pointer to a literal.
	char folder[] = "/tmp/ku_savegame_bench_XXXXXX";
	if (mkdtemp(folder) == nullptr) {
		return 1;
	}
	const std::string oldSave = cvarSystem->GetCVarString("fs_savepath");
	cvarSystem->SetCVarString("fs_savepath", folder);
	// The file system is restarted after each change of the save path, here and when the old path
	// is put back.
	fileSystem->Restart();
	game.resize(GAME_SIZE);
	for (int i = 0; i < GAME_SIZE; i++) {
		// As 131 is odd, any 256 bytes in a row within one KiB hold all 256 values. The added i >>
		// 10 shifts the pattern by one per KiB: byte 0 is 0 and byte 1024 is 1, so neighbouring
		// KiB blocks differ.
		game[i] = (char)((i * 131 + (i >> 10)) & 0xff);
	}
	kuSession* oldSession = session;
	benchSession = new BenchSession();
	session = benchSession;
	const int result = kuBenchRatioMain(argc, argv, "worker time / direct file time:", 12);
	// The old session is put back before the bench's is deleted, so the global never points at a
	// freed object.
	session = oldSession;
	delete benchSession;
	cvarSystem->SetCVarString("fs_savepath", oldSave.c_str());
	fileSystem->Restart();
	const std::string remove = std::string("rm -rf '") + folder + "'";
	// A folder that can't be removed is only reported; the exit code stays that of the benchmarks.
	if (system(remove.c_str()) != 0) {
		fprintf(stderr, "could not remove %s\n", folder);
	}
	kuTestStopServices();
	return result;
}
