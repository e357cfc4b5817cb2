#ifndef FRAMEWORK_CLASSICGAME_H
#define FRAMEWORK_CLASSICGAME_H

// The classic games as the engine core sees them: one object that the classic
// folder provides (`classicGame`), so the engine never includes classic code.
// Every call selects a classic instance, works and selects none again; a fatal
// classic error inside a call is reported by the classic side, which then asks
// the engine core to switch back to the main game. Main thread only.

#include <cstdint>

class kuUserCmdMgr;

const int CLASSIC_SCREEN_WIDTH = 960;
const int CLASSIC_SCREEN_HEIGHT = 600;

class kuClassicGame {
public:
	virtual ~kuClassicGame() {}

	// Starts the instances (the engine passes 1 and false).
	virtual void Startup(int numPlayers, bool networked) = 0;
	// One engine frame: every instance runs its due tics and draws. True when every instance had finished
	// starting, so instance 0's screen is valid.
	virtual bool Frame(int time, kuUserCmdMgr* userCmdMgr) = 0;
	// Ends network play and every instance.
	virtual void Shutdown() = 0;

	// Set when the variant changed; the engine restarts the classic game and clears it.
	virtual bool IsExpansionDirty() const = 0;
	virtual void ClearExpansionDirty() = 0;
	// Called when a classic game is switched on (0 the first, 1 the second): forgets a pending load or new
	// game, resets the match parameters and records the variant (which marks it dirty).
	virtual void SelectGame(int game) = 0;

	// Instance 0's 256 colours (red << 24 | green << 16 | blue << 8 | 255) and its 960 x 600 screen of
	// palette indices; null when the instance has no globals or no screen.
	virtual const uint32_t* GetPalette() const = 0;
	virtual const uint8_t* GetScreen() const = 0;

	// One engine key press or release, posted to instance 0 as a classic event; nothing without an instance.
	virtual void PostKeyEvent(int keyNum, bool down) = 0;
};

// Defined by the classic folder.
extern kuClassicGame* classicGame;

#endif
