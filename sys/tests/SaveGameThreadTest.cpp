// Many storage commands queued, cancelled and completed while the main thread
// pumps: every command completes once, in handle order, in the main thread's
// Pump, and the worker and the main thread share nothing but the command
// records (this program runs under ThreadSanitizer).

#include <random>

#include "framework/PlayerProfile.h"
#include "sys/SignInManager.h"
#include "sys/tests/SaveGameFixture.h"

namespace {

class SaveGameThreadTest : public kuSaveGameTest {};

TEST_F(SaveGameThreadTest, ManyCommandsQueuedCancelledAndCompletedWhileTheMainThreadPumps) {
	std::mt19937 rng(93);
	const int modes[] = {SAVEGAME_MODE_SAVE, SAVEGAME_MODE_LOAD, SAVEGAME_MODE_ENUMERATE | SAVEGAME_MODE_READ_DETAILS,
	                     SAVEGAME_MODE_ENUMERATE_FILES, SAVEGAME_MODE_DELETE_FOLDER};
	const int PROCESSORS = 4;
	// the files outlive the processors that point at them
	std::vector<std::unique_ptr<kuFile_SaveGame>> files[PROCESSORS];
	kuTestProcessor processors[PROCESSORS];
	int expectedCompletions = 0;
	int lastHandle = 0;
	for (int round = 0; round < 200; round++) {
		for (int i = 0; i < PROCESSORS; i++) {
			kuTestProcessor& p = processors[i];
			if (p.IsWorking()) {
				continue;
			}
			const int mode = modes[rng() % 5];
			ASSERT_TRUE(p.Prepare(mode, va("GAME-slot%d", (int)(rng() % 3))));
			files[i].clear();
			if (mode == SAVEGAME_MODE_SAVE || mode == SAVEGAME_MODE_LOAD) {
				for (const char* name : {"game.state", "game.details"}) {
					files[i].emplace_back(kuMakeSaveFile(
					    name, strcmp(name, "game.state") == 0 ? SAVEGAMEFILE_BINARY : SAVEGAMEFILE_TEXT,
					    kuPatternBytes(mode == SAVEGAME_MODE_SAVE ? 3000 + (int)(rng() % 3000) : 0, round)));
					p.GetParms().files.Append(files[i].back().get());
				}
			}
			p.AddCompletedCallback(log.For(p));
			const int handle = manager().ExecuteProcessor(&p);
			ASSERT_EQ(handle, lastHandle == 0 ? handle : lastHandle + 1);
			lastHandle = handle;
			expectedCompletions++;
			if (rng() % 4 == 0) {
				manager().CancelWithHandle(handle);
			}
		}
		// a few pumps, with the worker busy in between
		for (int k = 0; k < 3; k++) {
			PumpOnce();
			if (rng() % 2 == 0 && manager().IsWorking()) {
				manager().CancelWithHandle(manager().GetLastExecutedProcessorHandle() + 1);
			}
		}
	}
	PumpUntilDone(lastHandle);
	ASSERT_EQ((int)log.entries.size(), expectedCompletions);
	for (size_t i = 0; i < log.entries.size(); i++) {
		EXPECT_TRUE(log.entries[i].inPump && log.entries[i].mainThread);
		if (i > 0) {
			EXPECT_EQ(log.entries[i].handle, log.entries[i - 1].handle + 1) << "completed in handle order";
		}
	}
	for (const kuTestProcessor& p : processors) {
		EXPECT_FALSE(p.IsWorking());
	}
	EXPECT_EQ(TempFiles(), "");
}

TEST_F(SaveGameThreadTest, ProfileWritesOnTheWorkerWhileUsersSignInAndOut) {
	std::mt19937 rng(94);
	kuSignInManagerLocal users;
	const auto pumpFrame = [&] {
		users.Pump();
		PumpOnce();
	};
	for (int round = 0; round < 200; round++) {
		const int device = (int)(rng() % kuSignInManagerLocal::MAX_LOCAL_USERS);
		if (rng() % 3 == 0 && users.GetNumLocalUsers() > 0) {
			users.RemoveLocalUserByIndex((int)(rng() % users.GetNumLocalUsers()));
		} else {
			users.RegisterLocalUser(device);
		}
		if (kuLocalUser* user = users.GetLocalUserByInputDevice(device)) {
			if (kuPlayerProfile* profile = user->GetProfile()) {
				profile->StatSetInt(1, round);
				profile->SaveSettings(true);
			}
		}
		pumpFrame();
	}
	// the records outlive their commands: finish every one before they go
	const int start = Sys_Milliseconds();
	while (manager().IsWorking() || manager().NumQueuedProcessors() > 0) {
		pumpFrame();
		ASSERT_LT(Sys_Milliseconds() - start, LONG_TIMEOUT_MS);
		Sys_Sleep(1);
	}
	EXPECT_TRUE(Exists("savegame/profile.bin"));
	EXPECT_EQ(TempFiles(), "");
}

}  // namespace
