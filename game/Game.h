#ifndef GAME_GAME_H
#define GAME_GAME_H

// The game module as the engine core drives it, reached through `game`, which
// stays null while no game module is loaded: every call through it is then
// skipped. Ticks and drawing run on the game thread; the rest on the main thread.

#include "framework/UserCmdMgr.h"
#include "kulib/math/Angles.h"

class kuDict;

// The game's result of one pass of ticks.
struct gameReturn_t {
	char sessionCommand[1024];  // a command for the engine core; empty when none
	bool syncNextGameFrame;     // run exactly one tick next frame
	int vibrationLow;           // pad motor speeds
	int vibrationHigh;
};

class kuGame {
public:
	virtual ~kuGame() {}

	virtual void Init() = 0;
	virtual void Shutdown() = 0;
	virtual void Leaderboards_Init() = 0;
	virtual void Leaderboards_Shutdown() = 0;

	// One server or single-player tick: reads each player's commands from the rings, advancing their read
	// positions, and fills the result.
	virtual void RunFrame(kuUserCmdMgr& cmdMgr, gameReturn_t& ret) = 0;
	// The same on a network client.
	virtual void ClientRunFrame(kuUserCmdMgr& cmdMgr, bool lastFrameInBatch, gameReturn_t& ret) = 0;
	// The player's view; false when it drew nothing.
	virtual bool Draw(int clientNum) = 0;

	virtual bool IsInGame() const = 0;
	// True while the game wants the mouse released and user commands inhibited.
	virtual bool InhibitControls() = 0;
	virtual int GetLocalClientNum() const = 0;
	virtual int GetServerGameTimeMs() const = 0;
	virtual int GetSSEndTime() const = 0;

	// The front-end shell.
	virtual void Shell_CreateMenu(bool inGame) = 0;
	virtual void Shell_Show(bool show) = 0;
	virtual bool Shell_IsActive() const = 0;
	virtual void Shell_SyncWithSession() = 0;
	virtual void Shell_ClosePause() = 0;
	virtual void Shell_Cleanup() = 0;
	// Draws the menu over the view.
	virtual void Shell_Render() {}

	// Precaches the media a spawn-argument dictionary names.
	virtual void CacheDictionaryMedia(const kuDict* dict) = 0;
	// Aim help added to the view angles of the command being built, in degrees; none by default.
	virtual void GetAimAssistAngles(kuAngles& angles) {}
	// Look-speed factor while aim help acts.
	virtual float GetAimAssistSensitivity() { return 1.0f; }
};

extern kuGame* game;

#endif
