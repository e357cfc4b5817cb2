#ifndef SYS_TESTS_SAVEGAMEFIXTURE_H
#define SYS_TESTS_SAVEGAMEFIXTURE_H

// A session of our own for save-game tests: local users whose gamer tags and
// storage a test sets, a save-game manager with its worker, and a save path
// in a fresh temporary folder.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <memory>
#include <string>
#include <vector>

#include "framework/console/CVarSystem.h"
#include "framework/files/FileSystem.h"
#include "framework/files/File_SaveGame.h"
#include "framework/files/tests/GameFolders.h"
#include "sys/SaveGameManager.h"
#include "sys/Sys.h"
#include "tests/support/TestCommon.h"
#include "tests/support/WaitUntil.h"

class kuTestLocalUser : public kuLocalUser {
public:
	kuTestLocalUser(int device, const char* tag) : inputDevice(device), gamerTag(tag) {}
	int GetInputDevice() const override { return inputDevice; }
	const char* GetGamerTag() const override { return gamerTag.c_str(); }
	bool IsStorageDeviceAvailable() const override { return storageAvailable; }

	int inputDevice;
	std::string gamerTag;
	bool storageAvailable = true;
};

class kuTestSignIn : public kuSignInManagerBase {
public:
	int GetNumLocalUsers() const override { return (int)users.size(); }
	kuLocalUser* GetLocalUserByIndex(int index) override {
		return index >= 0 && index < (int)users.size() ? users[index].get() : nullptr;
	}
	void RegisterLocalUser(int inputDevice) override { Add(inputDevice, "Player"); }
	void RemoveAllLocalUsers() override { users.clear(); }
	kuTestLocalUser* Add(int inputDevice, const char* tag) {
		users.push_back(std::make_unique<kuTestLocalUser>(inputDevice, tag));
		return users.back().get();
	}

	std::vector<std::unique_ptr<kuTestLocalUser>> users;
};

class kuTestSaveSession : public kuSession {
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

	kuTestSignIn signIn;
	kuSaveGameManagerLocal manager;  // after the users: its worker stops first
};

// A processor that hands its command to the worker, or holds it back (handOver false).
class kuTestProcessor : public kuSaveGameProcessor {
public:
	const char* Name() const override { return "kuTestProcessor"; }
	bool Process() override {
		processCalls++;
		if (handOver) {
			Sys_ExecuteSavegameCommandAsync(&parms);
		}
		return false;
	}
	bool ShouldTimeout() override { return timeout; }
	bool IsSimpleProcessor() override { return simple; }

	// Init, then the command; false when Init refused.
	bool Prepare(int mode, const char* directory) {
		if (!Init()) {
			return false;
		}
		parms.mode = mode;
		parms.directory = directory;
		return true;
	}

	int processCalls = 0;
	bool handOver = true;
	bool timeout = false;
	bool simple = true;
};

// What each completion callback saw.
class kuCompletionLog {
public:
	struct entry_t {
		int errorCode;
		int handle;
		bool inPump;
		bool mainThread;
		std::vector<std::string> files;
	};
	void OnCompleted(kuSaveLoadParms* parms) {
		entry_t e{parms->errorCode, parms->handle, pumping, kuLib::IsMainThread(), {}};
		for (const kuFile_SaveGame* file : parms->files) {
			e.files.push_back(file->GetName());
		}
		entries.push_back(e);
	}
	kuCallbackBindMemArg1<kuCompletionLog, kuSaveLoadParms*> For(kuSaveGameProcessor& p) {
		return kuCallbackBindMemArg1<kuCompletionLog, kuSaveLoadParms*>(this, &kuCompletionLog::OnCompleted,
		                                                                &p.GetParms());
	}

	std::vector<entry_t> entries;
	bool pumping = false;
};

class kuSaveGameTest : public kuGameFolderTest {
protected:
	void SetUp() override {
		MakeFolders("savegames");
		UseFolders();
		fileSystem->Restart();
		ResetVariables();
		previousSession = session;
		testSession = std::make_unique<kuTestSaveSession>();
		session = testSession.get();
		user = testSession->signIn.Add(0, "Player One");
		testCommon.Clear();
	}
	void TearDown() override {
		manager().CancelToTerminate();
		session = previousSession;
		testSession.reset();
		ResetVariables();
		RestorePaths();
		fileSystem->Restart();
		RemoveFolders();
	}
	static void ResetVariables() {
		cvarSystem->SetCVarBool("saveGame_enable", true);
		cvarSystem->SetCVarBool("saveGame_checksum", true);
		cvarSystem->SetCVarInteger("savegame_error", 0);
		cvarSystem->SetCVarInteger("savegame_winInduceDelay", 0);
		cvarSystem->SetCVarInteger("savegame_testStopAtStep", 0);
		cvarSystem->SetCVarInteger("savegame_testFailAtStep", 0);
		cvarSystem->SetCVarBool("saveGame_verbose", false);
	}

	kuSaveGameManagerLocal& manager() { return testSession->manager; }

	// One Pump with the log told that callbacks now run inside it.
	void PumpOnce() {
		log.pumping = true;
		manager().Pump();
		log.pumping = false;
	}
	// Pumps until the handle has completed; fails after the long bound rather than hanging.
	void PumpUntilDone(int handle) {
		const int start = Sys_Milliseconds();
		while (manager().GetLastExecutedProcessorHandle() < handle) {
			PumpOnce();
			if (Sys_Milliseconds() - start > LONG_TIMEOUT_MS) {
				FAIL() << "handle " << handle << " never completed";
			}
			Sys_Sleep(1);
		}
	}
	// Executes the processor, pumps it to completion and returns its error code.
	int Run(kuTestProcessor& p) {
		p.AddCompletedCallback(log.For(p));
		const int handle = manager().ExecuteProcessor(&p);
		EXPECT_NE(handle, 0);
		PumpUntilDone(handle);
		return p.GetParms().errorCode;
	}

	// Paths under the save path's game folder.
	std::string Saved(const std::string& rel) { return "S/base/" + rel; }
	bool Exists(const std::string& rel) {
		struct stat st;
		return stat((root + "/" + Saved(rel)).c_str(), &st) == 0;
	}
	void RemoveSaved(const std::string& rel) { EXPECT_EQ(kuRemoveTree(root + "/" + Saved(rel)), ""); }
	void PutSaved(const std::string& rel, const std::string& bytes) { Put(Saved(rel), bytes); }
	std::string SavedContents(const std::string& rel) { return Contents(Saved(rel)); }
	// Every ".temp" file left anywhere under "savegame".
	std::string TempFiles() {
		std::string out;
		FILE* p = popen(("find '" + root + "/S' -name '*.temp'").c_str(), "r");
		char line[1024];
		while (p != nullptr && fgets(line, sizeof(line), p) != nullptr) {
			out += line;
		}
		if (p != nullptr) {
			pclose(p);
		}
		return out;
	}

	std::unique_ptr<kuTestSaveSession> testSession;
	kuSession* previousSession = nullptr;
	kuTestLocalUser* user = nullptr;
	kuCompletionLog log;
};

// A memory file of a save holding bytes.
inline kuFile_SaveGame* kuMakeSaveFile(const char* name, int type, const std::string& bytes) {
	kuFile_SaveGame* file = new kuFile_SaveGame(name, type);
	file->Write(bytes.data(), (int)bytes.size());
	return file;
}

inline std::string kuPatternBytes(int n, int seed) {
	std::string bytes(n, '\0');
	for (int i = 0; i < n; i++) {
		bytes[i] = (char)((i * 31 + seed * 7 + (i >> 8)) & 0xff);
	}
	return bytes;
}

#endif
