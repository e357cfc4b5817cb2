#ifndef FRAMEWORK_GAMESWITCH_H
#define FRAMEWORK_GAMESWITCH_H

// The engine core's switch between the main game and the classic games, the
// classic game's frame and key forwarding, and the user-command rings they
// read. Reached through `gameSwitch`; the engine core's frame calls Frame
// once per frame. No render upload yet: the RGBA screen is kept for whoever
// shows it. Main thread only.

#include <cstdint>

#include "framework/ClassicGame.h"
#include "framework/Common.h"
#include "framework/console/UserCmdMgr.h"

class kuGameSwitch {
public:
	virtual ~kuGameSwitch() {}

	virtual currentGame_t GetCurrentGame() const = 0;
	// Asks for a game; the switch happens at the start of the next frame. Returns at once.
	virtual void SwitchToGame(currentGame_t game) = 0;
	// Carries out a pending switch; first thing in every frame.
	virtual void PerformGameSwitch() = 0;
	// The switch, then one classic frame while a classic game is current and no system overlay shows.
	virtual void Frame() = 0;
	// Restarts the classic game when its variant changed, runs one classic frame and, when it drew one,
	// converts instance 0's screen to RGBA.
	virtual void RunVorkClassicFrame() = 0;
	// A key event: records the key state and, while a classic game is current, forwards it to the classic
	// game. True when the classic game took it.
	virtual bool ProcessKeyEvent(int keyNum, bool down) = 0;

	// Game ticks a second: 35 while a classic game is current.
	virtual int GetEngineHz() const = 0;
	// Classic frames run so far; never reset.
	virtual int GetClassicTics() const = 0;
	// The last converted classic screen: 960 x 600 pixels of red, green, blue, alpha, row after row.
	virtual const uint8_t* GetClassicScreenBuffer() const = 0;
	// Frames whose classic screen was converted.
	virtual int GetClassicScreenCount() const = 0;
	virtual kuUserCmdMgr& GetUserCmdMgr() = 0;
};

extern kuGameSwitch* gameSwitch;

#endif
