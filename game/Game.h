#ifndef GAME_GAME_H
#define GAME_GAME_H

// The game module as the engine core drives it, reached through `game`, which
// stays null while no game module is loaded: every call through it is then
// skipped. Ticks and drawing run on the game thread; the rest on the main thread.

#include "framework/console/UserCmdMgr.h"
#include "kulib/Dict.h"
#include "kulib/math/Angles.h"

class kuBitMsg;
class kuFile;
class kuLeaderboardCallback;
class kuPreloadManifest;
class kuRenderWorld;
class kuSaveGameDetails;
class kuSnapShot;
class kuSoundWorld;
struct sysEvent_t;

// The game's result of one pass of ticks.
struct gameReturn_t {
	char sessionCommand[1024];  // a command for the engine core; empty when none
	bool syncNextGameFrame;     // run exactly one tick next frame
	int vibrationLow;           // pad motor speeds
	int vibrationHigh;
};

// The slots stand in the order the engine core knows them by.
class kuGame {
public:
	virtual ~kuGame() {}

	virtual void Init() = 0;
	virtual void Shutdown() = 0;
	// In multiplayer the game may adjust what it is given.
	virtual void SetServerInfo(const kuDict& serverInfo) {}
	virtual const kuDict& GetServerInfo() { return emptyDict; }
	virtual void SetServerGameTimeMs(int time) {}
	virtual int GetServerGameTimeMs() const = 0;
	// The snapshot times of the last SetInterpolation.
	virtual int GetSSEndTime() const = 0;
	virtual int GetSSStartTime() const { return 0; }
	virtual const kuDict& GetPersistentPlayerInfo(int clientNum) { return emptyDict; }
	virtual void SetPersistentPlayerInfo(int clientNum, const kuDict& playerInfo) {}

	// Maps: loads and spawns a map; restores one from a saved game (false when the save cannot be used).
	virtual void InitFromNewMap(const char* mapName, kuRenderWorld* renderWorld, kuSoundWorld* soundWorld, int gameMode,
	                            int randSeed) {}
	virtual bool InitFromSaveGame(const char* mapName, kuRenderWorld* renderWorld, kuSoundWorld* soundWorld,
	                              kuFile* saveGameFile, kuFile* stringTableFile, int saveGameVersion) {
		return false;
	}
	// Saving: the whole state through the compressing stream and the strings file; the details shown
	// with the save ("saveVersion", "mapName", ...).
	virtual void SaveGame(kuFile* saveGameFile, kuFile* stringTableFile) {}
	virtual void GetSaveGameDetails(kuSaveGameDetails& details) {}
	// Frees the current map (safe without one).
	virtual void MapShutdown() {}
	// Precaches the media a spawn-argument dictionary names.
	virtual void CacheDictionaryMedia(const kuDict* dict) = 0;
	// Preloads the animations a manifest lists.
	virtual void Preload(const kuPreloadManifest& manifest) {}

	// One server or single-player tick: reads each player's commands from the rings, advancing their read
	// positions, and fills the result.
	virtual void RunFrame(kuUserCmdMgr& cmdMgr, gameReturn_t& ret) = 0;
	// The player's view; false when it drew nothing.
	virtual bool Draw(int clientNum) = 0;
	// Input for the player's GUI; true when consumed.
	virtual bool HandlePlayerGuiEvent(const sysEvent_t* event) { return false; }

	// Network: the current state with objects 8192 + p carrying player p's recent user commands; a
	// reliable message's payload; where the client plays between two snapshots; a received snapshot.
	virtual void ServerWriteSnapshot(kuSnapShot& ss) {}
	virtual void ProcessReliableMessage(int clientNum, int type, const kuBitMsg& msg) {}
	virtual void SetInterpolation(float fraction, int serverTime, int ssStartTime, int ssEndTime) {}
	virtual void ClientReadSnapshot(const kuSnapShot& ss) {}
	// One tick on a network client.
	virtual void ClientRunFrame(kuUserCmdMgr& cmdMgr, bool lastFrameInBatch, gameReturn_t& ret) = 0;
	// The time of a clock: the second (real time) for a nonzero group, else the first.
	virtual int GetTimeGroupTime(int timeGroup) const { return 0; }

	// The multiplayer rule sets: their count, names and display names (valid while the game is loaded).
	virtual int GetMPGameModes(const char*** gameModes, const char*** gameModesDisplay) {
		*gameModes = nullptr;
		*gameModesDisplay = nullptr;
		return 0;
	}
	// A client's team and scores as text, empty for a slot without a player.
	virtual void GetClientStats(int clientNum, char* data, const int len) {
		if (data != nullptr && len > 0) {
			data[0] = '\0';
		}
	}

	virtual bool IsInGame() const = 0;
	// The client number of a session peer, or -1.
	virtual int MapPeerToClient(int peer) const { return -1; }
	virtual int GetLocalClientNum() const = 0;
	// Aim help added to the view angles of the command being built, in degrees; none by default.
	virtual void GetAimAssistAngles(kuAngles& angles) {}
	// Look-speed factor while aim help acts.
	virtual float GetAimAssistSensitivity() { return 1.0f; }
	virtual bool IsPDAOpen() const { return false; }
	// The local player is typing a chat line.
	virtual bool IsPlayerChatting() const { return false; }

	virtual void Leaderboards_Init() = 0;
	virtual void Leaderboards_Shutdown() = 0;

	// True while the game wants the mouse released and user commands inhibited.
	virtual bool InhibitControls() = 0;

	// The front-end shell; with no shell handler each does nothing and the queries answer false.
	virtual void Shell_Init(const char* menuName, kuSoundWorld* soundWorld) {}
	virtual void Shell_Cleanup() = 0;
	virtual void Shell_CreateMenu(bool inGame) = 0;
	virtual void Shell_ClosePause() = 0;
	virtual void Shell_Show(bool show) = 0;
	virtual bool Shell_IsActive() const = 0;
	// Input for the shell; true when consumed.
	virtual bool Shell_HandleGuiEvent(const sysEvent_t* event) { return false; }
	// Draws the menu over the view.
	virtual void Shell_Render() {}
	// A fresh, uninitialised shell in place of the current one.
	virtual void Shell_ResetMenu() {}
	virtual void Shell_SyncWithSession() = 0;
	// Refreshes the menus' list of saves from the session.
	virtual void Shell_UpdateSavedGames() {}
	// Whether the single-player screen offers Continue.
	virtual void Shell_SetCanContinue(bool valid) {}
	virtual void Shell_UpdateClientCountdown(int countdown) {}
	virtual void Shell_UpdateLeaderboard(const kuLeaderboardCallback* callback) {}
	// The campaign is over: marks it complete and shows the shell.
	virtual void Shell_SetGameComplete() {}

	// Makes a clock's time current: any nonzero group the second, 0 the first.
	virtual void SelectTimeGroup(int timeGroup) {}

private:
	kuDict emptyDict;
};

extern kuGame* game;

#endif
