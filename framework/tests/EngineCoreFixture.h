#ifndef FRAMEWORK_TESTS_ENGINECOREFIXTURE_H
#define FRAMEWORK_TESTS_ENGINECOREFIXTURE_H

// The real engine core driven outside its frame, against a recording game and
// the engine's session: the core is `common` while a test runs and its prints
// are collected in `out`; declarations are started once per process.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "framework/CommonLocal.h"
#include "framework/console/CVarSystem.h"
#include "framework/decls/DeclManager.h"
#include "framework/files/FileSystem.h"
#include "framework/files/File_SaveGame.h"
#include "framework/tests/RecordingRenderSystem.h"
#include "game/Game.h"
#include "kulib/BitMsg.h"
#include "sound/sound.h"
#include "sys/Session.h"
#include "tests/support/TestCommon.h"

// A game that records what the engine core asks of it. Its saved state is a fixed text through the
// compressing stream and one line in the strings file.
class kuRecordingGame : public kuGame {
public:
	std::vector<std::string> calls;
	int ticks = 0;
	int clientTicks = 0;
	kuDict persistent;
	kuDict serverInfo;
	// The answer InitFromSaveGame gives after it has read both files, so a test can have a
	// readable save refused.
	bool acceptSave = true;
	std::string restoredState;
	std::string restoredStrings;
	int restoredVersion = -1;
	int serverTime = 0;
	int localClient = 0;
	int peerToClient[8] = {-1, -1, -1, -1, -1, -1, -1, -1};
	std::vector<std::string> reliable;
	std::vector<int> snapshotsRead;
	// Stays negative until SetInterpolation is first called.
	float lastFraction = -1.0f;
	kuSnapShot toWrite;
	bool shellActive = false;
	int savedGamesUpdates = 0;

	static constexpr const char* STATE = "the whole game state";

	kuRecordingGame() { persistent.Set("health", "100"); }

	void Init() override {}
	void Shutdown() override {}
	void Leaderboards_Init() override {}
	void Leaderboards_Shutdown() override {}
	void RunFrame(kuUserCmdMgr& cmdMgr, gameReturn_t& ret) override { ticks++; }
	void ClientRunFrame(kuUserCmdMgr& cmdMgr, bool last, gameReturn_t& ret) override { clientTicks++; }
	bool Draw(int clientNum) override { return true; }
	bool IsInGame() const override { return true; }
	bool InhibitControls() override { return false; }
	int GetLocalClientNum() const override { return localClient; }
	int GetServerGameTimeMs() const override { return serverTime; }
	void SetServerGameTimeMs(int t) override { serverTime = t; }
	int GetSSEndTime() const override { return 0; }
	void Shell_CreateMenu(bool inGame) override {
		calls.push_back(inGame ? "Shell_CreateMenu(true)" : "Shell_CreateMenu(false)");
	}
	void Shell_Show(bool show) override {
		shellActive = show;
		calls.push_back(show ? "Shell_Show(true)" : "Shell_Show(false)");
	}
	bool Shell_IsActive() const override { return shellActive; }
	void Shell_SyncWithSession() override {}
	void Shell_ClosePause() override {}
	void Shell_Cleanup() override {}
	void Shell_UpdateSavedGames() override { savedGamesUpdates++; }
	void CacheDictionaryMedia(const kuDict*) override {}

	void InitFromNewMap(const char* mapName, kuRenderWorld*, kuSoundWorld*, int gameMode, int) override {
		calls.push_back(std::string("InitFromNewMap ") + mapName + " " + std::to_string(gameMode));
	}
	// The call and the version are recorded before anything is read, so they are there even when
	// the stream does not open; the restored texts then keep their old values.
	bool InitFromSaveGame(const char* mapName, kuRenderWorld*, kuSoundWorld*, kuFile* saveFile, kuFile* stringsFile,
	                      int version) override {
		calls.push_back(std::string("InitFromSaveGame ") + mapName);
		restoredVersion = version;
		kuFile_SaveGamePipelined pipe;
		if (!pipe.OpenForReading(saveFile)) {
			return false;
		}
		// The zero fill ends the string: STATE has 20 characters, which leaves 44 zeros behind
		// them. STATE must stay under 64 characters.
		char text[64] = {};
		pipe.Read(text, (int)strlen(STATE));
		pipe.Finish();
		restoredState = text;
		kuStr strings;
		stringsFile->ReadString(strings);
		restoredStrings = strings.c_str();
		return acceptSave;
	}
	void MapShutdown() override { calls.push_back("MapShutdown"); }
	const kuDict& GetServerInfo() override { return serverInfo; }
	void SetServerInfo(const kuDict& info) override { serverInfo = info; }
	const kuDict& GetPersistentPlayerInfo(int) override { return persistent; }
	// Dropped, so GetPersistentPlayerInfo goes on answering with the constructor's health of 100
	// unless a test changes `persistent` itself.
	void SetPersistentPlayerInfo(int, const kuDict& info) override {}
	// A peer outside 0 to 7 gets -1, the same answer as a peer that was never mapped.
	int MapPeerToClient(int peer) const override { return peer >= 0 && peer < 8 ? peerToClient[peer] : -1; }

	int GetMPGameModes(const char*** modes, const char*** displays) override {
		// Static, because the caller receives pointers to these arrays and uses them after the
		// return.
		static const char* names[] = {"Deathmatch", "Tourney", "Team DM", "Last Man", "CTF"};
		static const char* titles[] = {"#str_04260", "#str_04261", "#str_04262", "#str_04263", "#str_swf_mode_ctf"};
		*modes = names;
		*displays = titles;
		// CTF is left out by count alone: 4 ends the list at "Last Man", so CTF has to stay the
		// last entry in both arrays.
		return session->GetTitleStorageBool("CTF_Enabled", true) ? 5 : 4;
	}

	void SaveGame(kuFile* saveFile, kuFile* stringsFile) override {
		// Written without a terminator or length; InitFromSaveGame reads back the same
		// strlen(STATE) bytes. It opens its own decompressing reader, whereas nothing is
		// compressed here, so the caller has to pass the compressing stream.
		saveFile->Write(STATE, (int)strlen(STATE));
		stringsFile->WriteString("strings of the game");
	}
	void GetSaveGameDetails(kuSaveGameDetails& details) override {
		details.descriptors.Clear();
		details.descriptors.Set("saveVersion", "1400");
		details.descriptors.Set("mapName", "Test Box");
	}

	void ServerWriteSnapshot(kuSnapShot& ss) override { ss = toWrite; }
	void ClientReadSnapshot(const kuSnapShot& ss) override { snapshotsRead.push_back(ss.GetTime()); }
	void SetInterpolation(float fraction, int serverTime, int, int) override { lastFraction = fraction; }
	void ProcessReliableMessage(int clientNum, int type, const kuBitMsg& msg) override {
		// Reading advances the message's read position, which a const message does not allow, so a
		// copy is read.
		kuBitMsg copy = msg;
		char text[256] = {};
		copy.ReadString(text, sizeof(text));
		// Client 2 sending type 5 with the text "hi" is recorded as "2:5:hi".
		reliable.push_back(std::to_string(clientNum) + ":" + std::to_string(type) + ":" + text);
	}
};

// Map definitions of the tests: two single-player maps (one an abyss map) and multiplayer maps.
inline const char* const MAP_DEFS =
    "mapDef game/testbox { \"name\" \"Test Box\" \"desc\" \"A box\" \"subTitle\" \"Box one\" }\n"
    "mapDef game/abyss1 { \"name\" \"Abyss\" \"abyssMap\" \"1\" \"desc\" \"Hot\" \"subTitle\" \"Sub\" }\n"
    "mapDef game/mp/arena { \"name\" \"Arena\" \"Deathmatch\" \"1\" \"CTF\" \"1\" }\n"
    "mapDef game/mp/plain { \"Tourney\" \"1\" \"Team DM\" \"1\" }\n"
    "mapDef game/mp/none { \"Deathmatch\" \"0\" }\n";

class kuEngineCoreTest : public testing::Test {
public:
	// The definitions are written before the declaration manager starts, so they are on disk
	// whenever it reads the folder. mkdir makes only the last level: "base" must already exist.
	static void SetUpTestSuite() {
		const std::string folder = std::string(cvarSystem->GetCVarString("fs_basepath")) + "/base/def";
		mkdir(folder.c_str(), 0700);
		if (FILE* f = fopen((folder + "/mapdefs.def").c_str(), "wb")) {
			fputs(MAP_DEFS, f);
			fclose(f);
		}
		declManager->Init();
		declManager->RegisterDeclFolder("def", ".def", DECL_ENTITYDEF);
		declManager->Init2();
	}
	static void TearDownTestSuite() { declManager->Shutdown(); }

protected:
	kuRecordingRenderSystem render;
	kuRecordingGame recordingGame;
	// Static because the redirect's lambda captures nothing and so cannot reach a fixture object.
	static std::string out;

	void SetUp() override {
		previousCommon = common;
		common = &commonLocal;
		out.clear();
		commonLocal.BeginRedirect(redirect, sizeof(redirect), [](const char* text) { out += text; });
		commonLocal.soundWorld = soundSystem->AllocSoundWorld(nullptr);
		commonLocal.menuSoundWorld = soundSystem->AllocSoundWorld(nullptr);
		game = &recordingGame;
		// named as the engine's start-up names them
		commonLocal.saveFile.SetName("gamedata.save");
		commonLocal.saveFile.type = SAVEGAMEFILE_BINARY;
		commonLocal.stringsFile.SetName("gamedata.strings");
		commonLocal.stringsFile.type = SAVEGAMEFILE_BINARY;
		cvarSystem->SetCVarString("com_wipeSeconds", "0");
		session->QuitMatchToTitle();
		session->GetSignInManager().RegisterLocalUser(0);
	}

	void TearDown() override {
		// Stopped while the game and the sound worlds are still in place, since both are taken
		// away below.
		commonLocal.Stop(true);
		commonLocal.loadingSaveFile = nullptr;
		commonLocal.loadingStringsFile = nullptr;
		// Must come before the fixture is destroyed, as the redirect writes into its `redirect`
		// member.
		commonLocal.EndRedirect();
		game = nullptr;
		soundSystem->FreeSoundWorld(commonLocal.soundWorld);
		soundSystem->FreeSoundWorld(commonLocal.menuSoundWorld);
		commonLocal.soundWorld = nullptr;
		commonLocal.menuSoundWorld = nullptr;
		common = previousCommon;
	}

	// Everything printed so far, the redirect's unflushed rest included.
	std::string Printed() {
		// Ending the redirect flushes its buffer into `out`; a new one starts at once so later
		// prints are still collected. `out` is not cleared, so each call returns everything since
		// SetUp.
		commonLocal.EndRedirect();
		commonLocal.BeginRedirect(redirect, sizeof(redirect), [](const char* text) { out += text; });
		return out;
	}

	// A map file under the save path, as the map change looks for it.
	static void WriteMap(const char* name) {
		const std::string path = std::string("maps/") + name + ".map";
		// 9 is the length of the text, newline included.
		fileSystem->WriteFile(path.c_str(), "// a map\n", 9);
	}

	// Starts a map and runs its change as the frame does.
	void LoadMap(const char* name, bool devmap = false, int mode = -2) {
		commonLocal.StartNewGame(name, devmap, mode);
		// A failure here returns from LoadMap only; the calling test goes on unless it checks for
		// it.
		ASSERT_EQ(session->GetState(), SESSION_LOADING);
		commonLocal.ExecuteMapChange();
		commonLocal.loadingSaveFile = nullptr;
		commonLocal.loadingStringsFile = nullptr;
		commonLocal.persistentPlayerInfo.Clear();
	}

private:
	kuCommon* previousCommon = nullptr;
	char redirect[8192];
};

// Inline, so that several test sources can include this header without defining the string twice.
inline std::string kuEngineCoreTest::out;

#endif
