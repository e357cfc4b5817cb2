#ifndef KULIB_COMMON_H
#define KULIB_COMMON_H

// The engine core's interface as the base library and the platform layer see
// it. The engine core (framework/Common.h) implements it and installs it as
// kuLib::common; this header lives here so that the base library reaches the
// engine core without including engine headers.

#include <cstdarg>

#include "kulib/Lib.h"
#include "kulib/Str.h"
#include "kulib/containers/List.h"

// A recoverable error: thrown by kuCommon::Error, caught by the frame.
class kuException {
public:
	static const int MAX_ERROR_LEN = 2048;
	char error[MAX_ERROR_LEN];

	explicit kuException(const char* text = "");
	const char* GetError() const { return error; }
};

// The game that runs (or is asked for): one of the two classic games or the main game.
enum currentGame_t { CLASSIC_GAME_1 = 0, CLASSIC_GAME_2 = 1, MAIN_GAME = 2 };

struct sysEvent_t;
class kuBitMsg;
class kuMatchParameters;
class kuSaveLoadParms;
class kuSnapShot;
class kuGame;
class kuRenderWorld;
class kuSoundWorld;
class kuSession;
class kuDemoFile;
class kuCommonDialog;

// One map that can be played in multiplayer.
struct mpMap_t {
	kuStr fileName;     // the map's mapDef declaration name, which is its map file name
	kuStr displayName;  // the definition's "name", else fileName
	int modeBits = 0;   // bit m: mode m can be played on it; never 0 for a listed map
};

// The operations past Error have neutral answers, so that a stand-in core in a
// test implements only what it records.
class kuCommon {
public:
	virtual ~kuCommon() {}

	// Main thread. Starts every system in order; ends the program on failure.
	virtual void Init(int argc, const char* const* argv, const char* cmdline) = 0;
	// Stops every system in its fixed order, once; kuLib is stopped last.
	virtual void Shutdown() = 0;
	// Shuts down and ends the process with a zero exit status.
	[[noreturn]] virtual void Quit() = 0;
	virtual bool IsInitialized() const = 0;
	// One frame of the main loop.
	virtual void Frame() = 0;

	// When set, the console is redrawn after every print.
	virtual void SetRefreshOnPrint(bool set) = 0;
	virtual void Printf(const char* fmt, ...) KU_PRINTF(2, 3) = 0;
	// Any thread; other threads' text reaches only the debugger output.
	virtual void VPrintf(const char* fmt, va_list arg) = 0;
	// Main thread only; dropped from other threads.
	virtual void Warning(const char* fmt, ...) KU_PRINTF(2, 3) = 0;
	// Prints only when "developer" is set; not kept in the warning list.
	virtual void DWarning(const char* fmt, ...) KU_PRINTF(2, 3) = 0;
	// Throws kuException for a recoverable error, else ends the program.
	[[noreturn]] virtual void Error(const char* fmt, ...) KU_PRINTF(2, 3) = 0;
	// Always ends the program with a non-zero exit status.
	[[noreturn]] virtual void FatalError(const char* fmt, ...) KU_PRINTF(2, 3) = 0;

	virtual bool IsShuttingDown() const { return false; }
	// Builds and shows the front-end menu; nothing without a game module.
	virtual void CreateMainMenu() {}
	// Draws and presents one whole frame outside the frame loop; not re-entrant.
	virtual void UpdateScreen(bool captureToImage, bool releaseMouse = true) {}
	// Applies the command line's "set" lines: every one when name is null, else those setting name.
	virtual void StartupVariable(const char* name) {}

	// While a redirect runs, prints go only to the buffer; flush receives it when full and at the end.
	virtual void BeginRedirect(char* buffer, int buffersize, void (*flush)(const char*)) {}
	virtual void EndRedirect() {}
	// Prints only when "developer" is set, in colour 1.
	virtual void DPrintf(const char* fmt, ...) KU_PRINTF(2, 3) {}
	// Text for the console and the log file but not the terminal, such as what a library prints about
	// itself. Main thread only; dropped from other threads.
	virtual void LogText(const char* text) {}
	// The warnings collected since the last ClearWarnings, under its caption.
	virtual void PrintWarnings() {}
	virtual void ClearWarnings(const char* reason) {}

	virtual bool GetConsoleUsed() const { return false; }
	// One platform event offered to the menus, console, session, dialogs, bindings and classic game;
	// true when one took it. Main thread.
	virtual bool ProcessEvent(const sysEvent_t* event) { return false; }
	// The number of the last game tick; never reset.
	virtual int GetGameFrame() const { return 0; }
	// Empties one player's user-command ring.
	virtual void ResetPlayerInput(int playerIndex) {}
	virtual bool JapaneseCensorship() const { return false; }
	// The next frame shows the front-end menu.
	virtual void QueueShowShell() {}
	virtual bool ButtonState(int key) { return false; }
	virtual bool KeyState(int key) { return false; }
	// The keys bound to a command, for menus and hints; the binding of the named key.
	virtual const char* KeysFromBinding(const char* bind) { return ""; }
	virtual const char* BindingFromKey(const char* key) { return ""; }
	// Bindings and archived variables to a file under the save path; false when it was not written.
	virtual bool WriteConfigToFile(const char* name) { return false; }

	virtual currentGame_t GetCurrentGame() const { return MAIN_GAME; }
	// Asks for a game; the switch happens at the start of the next frame.
	virtual void SwitchToGame(currentGame_t newGame) {}

	// The game module, the worlds and the session; null while absent.
	virtual kuGame* Game() { return nullptr; }
	virtual kuRenderWorld* RW() { return nullptr; }
	virtual kuSoundWorld* SW() { return nullptr; }
	virtual kuSoundWorld* MenuSW() { return nullptr; }
	virtual kuSession* Session() { return nullptr; }
	// The render demo being recorded or played back; null when none.
	virtual kuDemoFile* WriteDemo() { return nullptr; }
	virtual kuDemoFile* ReadDemo() { return nullptr; }
	// The message-dialog queue; null in a core without one.
	virtual kuCommonDialog* Dialog() { return nullptr; }

	// The session's match state; no match until the session exists.
	virtual bool IsMultiplayer() { return false; }
	virtual bool IsServer() { return false; }
	virtual bool IsClient() { return false; }

	// Map changes and their loading screen (main thread).
	// Starts a map through the session; gameMode -2 is single player.
	virtual void StartNewGame(const char* mapName, bool devmap, int gameMode) {}
	// Keeps the window and the session alive while a long load runs on the main thread.
	virtual void UpdateLevelLoadPacifier() {}
	virtual void TriggerScreenWipe(const char* materialName, bool hold) {}

	// Saving and loading a single-player game; the session reports the outcomes.
	virtual bool SaveGame(const char* name) { return false; }
	virtual bool LoadGame(const char* name) { return false; }
	virtual void OnSaveCompleted(kuSaveLoadParms& parms) {}
	virtual void OnLoadCompleted(kuSaveLoadParms& parms) {}
	virtual void OnLoadFilesCompleted(kuSaveLoadParms& parms) {}
	virtual void OnEnumerationCompleted(kuSaveLoadParms& parms) {}
	virtual void OnDeleteCompleted(kuSaveLoadParms& parms) {}

	// The multiplayer modes and maps, built once at start-up.
	virtual void InitializeMPMapsModes() {}
	virtual const kuList<kuStr>& GetModeList() const { return NoStrings(); }
	virtual const kuList<kuStr>& GetModeDisplayList() const { return NoStrings(); }
	virtual const kuList<mpMap_t>& GetMapList() const {
		static const kuList<mpMap_t> none;
		return none;
	}
	// Completes the map, mode, map name and slot count of a match this machine starts to host.
	virtual void OnStartHosting(kuMatchParameters& parms) {}

	// Network traffic the session delivers, inside its pump on the main thread.
	virtual void NetReceiveUsercmds(int peer, kuBitMsg& msg) {}
	virtual void NetReceiveSnapshot(kuSnapShot& ss) {}
	virtual void NetReceiveReliable(int peer, int type, kuBitMsg& msg) {}
	// Milliseconds between snapshots.
	virtual int GetSnapRate() { return 100; }

private:
	static const kuList<kuStr>& NoStrings() {
		static const kuList<kuStr> none;
		return none;
	}
};

#endif
