// A deletion the player confirms on a save screen goes through the real
// session: the answer waits while the "Savegame" worker removes the folder,
// and the completion that refreshes the shell arrives on the main thread.
// Run under ThreadSanitizer too, where a race between the two would fail it.

#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/stat.h>

#include <string>

#include "framework/CommonDialog.h"
#include "framework/console/CVarSystem.h"
#include "framework/files/FileSystem.h"
#include "framework/files/File_SaveGame.h"
#include "framework/files/tests/GameFolders.h"
#include "game/menus/MenuScreen_Shell_Load.h"
#include "sys/SaveGameManager.h"
#include "sys/Sys.h"
#include "tests/support/TestCommon.h"
#include "tests/support/WaitUntil.h"

namespace {

// Records the thread each deletion's completion ran on.
class DeleteHookCommon : public kuTestCommon {
public:
	int deletes = 0;
	int errorCode = -1;
	bool onMainThread = false;
	pthread_t mainThread = pthread_self();
	void OnDeleteCompleted(kuSaveLoadParms& parms) override {
		deletes++;
		errorCode = parms.errorCode;
		onMainThread = pthread_equal(pthread_self(), mainThread) != 0;
	}
};

DeleteHookCommon hookCommon;

class ShellDeleteThreadTest : public kuGameFolderTest {
protected:
	void SetUp() override {
		MakeFolders("shell_delete");
		UseFolders();
		fileSystem->Restart();
		cvarSystem->SetCVarBool("saveGame_enable", true);
		cvarSystem->SetCVarInteger("savegame_error", 0);
		previousCommon = common;
		common = &hookCommon;
		cvarSystem->SetCVarInteger("dialog_saveClearLevel", 0);
		dialog.Init();
		hookCommon.dialog = &dialog;
		session->GetSignInManager().RemoveAllLocalUsers();
		session->GetSignInManager().RegisterLocalUser(0);
		PumpIdle();
	}
	void TearDown() override {
		hookCommon.dialog = nullptr;
		dialog.Shutdown();
		dialog.ClearDialogs(true);
		PumpIdle();
		session->GetSignInManager().RemoveAllLocalUsers();
		PumpIdle();
		common = previousCommon;
		RestorePaths();
		fileSystem->Restart();
		RemoveFolders();
	}
	static kuSaveGameManagerLocal& Manager() {
		return *static_cast<kuSaveGameManagerLocal*>(session->GetSaveGameManager());
	}
	// Pumps until nothing runs or waits; fails after the long bound rather than hanging.
	static void PumpIdle() {
		const int start = Sys_Milliseconds();
		while (Manager().IsWorking() || Manager().NumQueuedProcessors() > 0) {
			Manager().Pump();
			Sys_Sleep(1);
			if (Sys_Milliseconds() - start > LONG_TIMEOUT_MS) {
				FAIL() << "the save-game manager never went idle";
			}
		}
	}
	bool Exists(const std::string& rel) {
		struct stat st;
		return stat((root + "/S/base/" + rel).c_str(), &st) == 0;
	}

	kuCommon* previousCommon = nullptr;
	kuCommonDialog dialog;
};

TEST_F(ShellDeleteThreadTest, AConfirmedDeletionWaitsForTheWorkerAndCompletesOnTheMainThread) {
	for (const char* folder : {"vork3_0", "vork3_1"}) {
		kuFile_SaveGame game("gamedata.save", SAVEGAMEFILE_BINARY);
		game.Write("state", 5);
		kuSaveGameDetails details;
		details.descriptors.Set("mapName", folder);
		details.descriptors.Set("saveVersion", "1400");
		ASSERT_NE(session->SaveGameSync(folder, {&game}, details), 0);
	}
	ASSERT_EQ(session->GetEnumeratedSavegames().size(), 2u);
	ShellQueueDeleteDialog("vork3_0");
	ASSERT_GT(dialog.NumQueued(), 0);
	kuSWFScriptFunction* accept = dialog.Queued(0).acceptCallBack;
	ASSERT_NE(accept, nullptr);
	accept->AddRef();
	accept->Call(nullptr, kuSWFParmList());
	accept->Release();
	// the answer returned only once the worker was done
	EXPECT_FALSE(Exists("savegame/GAME-vork3_0"));
	EXPECT_TRUE(Exists("savegame/GAME-vork3_1"));
	EXPECT_EQ(hookCommon.deletes, 1);
	EXPECT_EQ(hookCommon.errorCode, 0);
	EXPECT_TRUE(hookCommon.onMainThread);
	ASSERT_EQ(session->GetEnumeratedSavegames().size(), 1u);
	EXPECT_STREQ(session->GetEnumeratedSavegames()[0].slotName.c_str(), "vork3_1");
}

}  // namespace
