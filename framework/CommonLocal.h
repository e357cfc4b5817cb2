#ifndef FRAMEWORK_COMMONLOCAL_H
#define FRAMEWORK_COMMONLOCAL_H

// The engine core's one implementation, for the engine's own files that grow
// it (map changes, saving, drawing) and for tests that drive its frame.

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "framework/Common.h"
#include "framework/CommonDialog.h"
#include "framework/console/UserCmdMgr.h"
#include "framework/files/File.h"
#include "framework/files/File_SaveGame.h"
#include "game/Game.h"
#include "kulib/CmdArgs.h"
#include "kulib/Dict.h"
#include "kulib/Str.h"
#include "kulib/Thread.h"
#include "kulib/containers/List.h"
#include "renderer/world/RenderWorld.h"
#include "sys/Session.h"
#include "sys/Sys.h"

struct emptyCommand_t;
class kuDemoFile;
class kuFile_SaveGamePipelined;
class kuMaterial;
class kuSWF;

// The tick clock: tick n (from 1) ends at game time floor(n * numerator / denominator) ms.
extern const int64_t com_engineHz_numerator;
extern int64_t com_engineHz_denominator;
extern float com_engineHz_latched;

// Game time in ms at the end of tick n.
int64_t Com_TickEndTime(int64_t tick, int64_t denominator);
// Consumes from residual (ms) every whole tick after lastTick that has fallen due and returns how many.
int Com_ConsumeDueTicks(int64_t lastTick, double& residual, int64_t denominator);
class kuLobbyBase;
// The network debug table of net_drawDebugHud (1, 2; 3 the snapshot metrics) over a lobby with active peers.
void Com_DrawNetworkDebugHud(kuLobbyBase* lobby, int mode);

// A map name that may travel to peers and into command text and file names: letters, digits and "_-./\\",
// without "..".
bool Com_IsSafeMapName(const char* name);
// What the loading screen shows for a map, from its mapDef dictionary (null: none) and the match's mode.
struct loadScreenTexts_t {
	bool found = false;  // a mapDef was there
	bool abyssMap = false;
	kuStr name;
	kuStr subTitle;
	kuStr description;  // begins with a line break on an abyss map
};
loadScreenTexts_t Com_LoadScreenTexts(const char* mapName, const kuDict* mapDef, int gameMode,
                                      const kuList<kuStr>& modeTitles);
// Takes the tip shown at time now out of the remaining ones; -1 when none is left.
int Com_NextLoadTip(std::vector<int>& remainingTips, int now);

// The clear header ahead of a saved game's compressed state.
struct saveGameHeader_t {
	kuStr gameName;
	kuStr mapName;
	bool consoleUsed = false;
	kuDict serverInfo;
};
// False, with the file anywhere, when the header is short or garbled.
bool Com_ReadSaveGameHeader(kuFile_Memory& f, saveGameHeader_t& header);

// The number of command-line console lines kept; later "+" lines are dropped with a warning.
const int MAX_CONSOLE_LINES = 32;

// The "Game/Draw" worker: runs the due ticks and draws, one pass per frame.
class kuGameThread : public kuSysThread {
public:
	kuGameThread() { memset(&gameReturn, 0, sizeof(gameReturn)); }
	~kuGameThread() override { StopThread(true); }

	// Waits for the previous pass, hands over the inputs and returns the previous pass's result; runs the pass
	// on the thread with com_smp, else inline. An error raised in the previous pass is raised again here, on
	// the calling (main) thread.
	gameReturn_t RunGameAndDraw(int numGameFrames, kuUserCmdMgr& userCmdMgr, bool isClient);
	// Waits for the pass in progress, then raises its error, if any, on the calling thread.
	void WaitForPass();

	int threadTime = 0;
	int threadGameTime = 0;
	int threadRenderTime = 0;

protected:
	int Run() override;

private:
	kuUserCmdMgr* userCmdMgr = nullptr;
	gameReturn_t gameReturn;
	int numGameFrames = 0;
	bool isClient = false;
	// An error of the pass, carried to the main thread; written only inside Run.
	bool passFailed = false;
	char passError[kuException::MAX_ERROR_LEN] = "";

	void RaisePassError();
};

class kuCommonLocal : public kuCommon {
public:
	kuCommonLocal();

	void Init(int argc, const char* const* argv, const char* cmdline) override;
	void Shutdown() override;
	[[noreturn]] void Quit() override;
	bool IsInitialized() const override { return initialized; }
	bool IsShuttingDown() const override { return shuttingDown; }
	void CreateMainMenu() override;
	void Frame() override;
	void UpdateScreen(bool captureToImage, bool releaseMouse = true) override;
	void StartupVariable(const char* name) override;

	void BeginRedirect(char* buffer, int buffersize, void (*flush)(const char*)) override;
	void EndRedirect() override;
	void SetRefreshOnPrint(bool set) override { refreshOnPrint = set; }
	void Printf(const char* fmt, ...) override KU_PRINTF(2, 3);
	void VPrintf(const char* fmt, va_list arg) override;
	void DPrintf(const char* fmt, ...) override KU_PRINTF(2, 3);
	void LogText(const char* text) override;
	void Warning(const char* fmt, ...) override KU_PRINTF(2, 3);
	void DWarning(const char* fmt, ...) override KU_PRINTF(2, 3);
	void PrintWarnings() override;
	void ClearWarnings(const char* reason) override;
	// Prints and warnings made off the main thread, in the order they were made; main thread only.
	void PrintThreadMessages();
	[[noreturn]] void Error(const char* fmt, ...) override KU_PRINTF(2, 3);
	[[noreturn]] void FatalError(const char* fmt, ...) override KU_PRINTF(2, 3);

	bool GetConsoleUsed() const override { return consoleUsed; }
	bool ProcessEvent(const sysEvent_t* event) override;
	int GetGameFrame() const override { return gameFrame; }
	void ResetPlayerInput(int playerIndex) override;
	bool JapaneseCensorship() const override;
	void QueueShowShell() override { showShellRequested = true; }
	bool ButtonState(int key) override;
	bool KeyState(int key) override;
	const char* KeysFromBinding(const char* bind) override;
	const char* BindingFromKey(const char* key) override;

	currentGame_t GetCurrentGame() const override;
	void SwitchToGame(currentGame_t newGame) override;

	kuGame* Game() override { return game; }
	kuRenderWorld* RW() override { return renderWorld; }
	kuSoundWorld* SW() override { return soundWorld; }
	kuSoundWorld* MenuSW() override { return menuSoundWorld; }
	kuSession* Session() override;

	// Command line.
	void ParseCommandLine(int argc, const char* const* argv);
	bool SafeMode();
	// Writes "V3QVZConfig.cfg" when a binding or an archived variable changed; every frame.
	void WriteConfiguration();
	// Whole or not at all.
	bool WriteConfigToFile(const char* name) override;
	void AddStartupCommands();
	// The start-up steps between the console variables and the file system.
	void InitBeforeFileSystem();

	// Leaves the map and the menus; with resetSession the session also quits to the title.
	void Stop(bool resetSession = true);
	void LeaveGame();
	// One step of a wait outside the frame: events, a screen, the session.
	void BusyWait();
	// Waits while the session searches, connects, loads or is busy; true once it is in the state.
	bool WaitForSessionState(sessionState_t state);
	// Quits to the title, then makes a party lobby and a match from parms; true once in the game lobby.
	bool EnterGameLobby(const kuMatchParameters& parms);
	void ProcessGameReturn(const gameReturn_t& ret);
	void CloseLogFile();
	void LogFatalText(const char* text);

	// The user-command rings the games read; the game switch owns them.
	kuUserCmdMgr& UserCmdMgr();

	kuCmdArgs com_consoleLines[MAX_CONSOLE_LINES];
	int com_numConsoleLines = 0;

	bool initialized = false;
	int configRetryTime = 0;  // after a failed write, when to try again
	bool shuttingDown = false;
	bool systemLanguageJapanese = false;
	bool consoleUsed = false;
	bool mapLoaded = false;
	bool mapChangeInProgress = false;
	bool insideUpdateScreen = false;
	bool showShellRequested = false;
	bool syncNextGameFrame = false;

	// 0 none, 1 a fatal error, 2 a recoverable error is being reported
	int errorState = 0;
	// Errors in a row, each within 99 ms of the one before; the fifth is fatal.
	int errorCount = 0;
	int lastErrorTime = -1000000;  // no error yet: the first is never "in a row"
	bool refreshOnPrint = false;
	kuFile* logFileHandle = nullptr;
	char errorMessage[4096] = "";
	char* redirectBuffer = nullptr;
	int redirectBufferSize = 0;
	void (*redirectFlush)(const char*) = nullptr;
	kuStr warningCaption;
	std::vector<std::string> warningList;
	std::vector<std::string> errorList;

	// Prints (formatted, filtered) and warnings (their text) of other threads, waiting for the main thread.
	struct threadMessage_t {
		bool warning;
		std::string text;
	};
	std::mutex threadMessageLock;
	std::vector<threadMessage_t> threadMessages;
	void QueueThreadMessage(bool warning, const char* text);
	void OutputText(char* msg);
	void WriteLogFile(const char* msg);

	kuFile_SaveGame saveFile;
	kuFile_SaveGame stringsFile;
	kuRenderWorld* renderWorld = nullptr;
	kuSoundWorld* soundWorld = nullptr;
	kuSoundWorld* menuSoundWorld = nullptr;

	int gameFrame = 0;
	double gameTimeResidual = 0.0;
	kuGameThread gameThread;
	uint64_t frontEndMicroseconds = 0;
	uint64_t backEndMicroseconds = 0;
	uint64_t shadowMicroseconds = 0;
	uint64_t gpuMicroseconds = 0;

	struct frameTiming_t {
		uint64_t startSyncTime, finishSyncTime, startGameTime, finishGameTime, finishDrawTime, startRenderTime,
		    finishRenderTime;
	};
	frameTiming_t frameTiming = {};
	frameTiming_t previousFrameTiming = {};
	int snapshotFrameTime = 0;
	int gameDrawTime = 0;

	/*
	    Map changes and the loading screen (Common_load.cpp), saving and loading games
	    (Common_SaveGame.cpp), the network glue (Common_network.cpp), the menu glue and the
	    multiplayer lists (Common_menu.cpp).
	*/
	void StartNewGame(const char* mapName, bool devmap, int gameMode) override;
	void MoveToNewMap(const char* mapName, bool devmap);
	// The frame calls it while the session loads; the game thread is idle.
	void ExecuteMapChange();
	void UnloadMap();
	void LoadLoadingGui(const char* mapName, int gameMode);
	void UpdateLevelLoadPacifier() override;
	void StartWipe(const char* materialName, bool hold = false);
	void CompleteWipe();
	void ClearWipe();
	void TriggerScreenWipe(const char* materialName, bool hold) override;

	bool SaveGame(const char* name) override;
	bool LoadGame(const char* name) override;
	void OnSaveCompleted(kuSaveLoadParms& parms) override;
	void OnLoadCompleted(kuSaveLoadParms& parms) override;
	void OnLoadFilesCompleted(kuSaveLoadParms& parms) override;
	void OnEnumerationCompleted(kuSaveLoadParms& parms) override;
	void OnDeleteCompleted(kuSaveLoadParms& parms) override;
	// A save name made a folder name: no colour escapes or extension, punctuation, blanks and control
	// characters as "_", at most MAX_SAVEGAME_FOLDER characters.
	static void ScrubSaveGameFileName(kuStr& name);
	// A saved game that failed to restore: the corrupt-save dialog, its listed entry marked damaged.
	void ReportRestoreFailure();
	// After an error that left the frame: no save or load under way any more.
	void AbandonSaveAndLoad();
	// A save that could not be made: a console line and the saving-error dialog.
	void ReportUnsavedGame(const char* name, const char* why);

	bool IsMultiplayer() override;
	bool IsServer() override;
	bool IsClient() override;
	int GetSnapRate() override;
	void SendUsercmds(int localClientNum);
	void SendSnapshots();
	void NetReceiveUsercmds(int peer, kuBitMsg& msg) override;
	void NetReceiveSnapshot(kuSnapShot& ss) override;
	void NetReceiveReliable(int peer, int type, kuBitMsg& msg) override;
	void NetReadUsercmds(int clientNum, kuBitMsg& msg);
	void ProcessSnapshot(kuSnapShot& ss);
	void ProcessNextSnapshot();
	int CalcSnapTimeBuffered(int& totalBufferedTime, int& totalRecvTime);
	void InterpolateSnapshot(int previousTime, int currentTime, float fraction, bool predict);
	void RunNetworkSnapshotFrame();
	void ExecuteReliableMessages();
	void ResetNetworkingState();

	void InitializeMPMapsModes() override;
	const kuList<kuStr>& GetModeList() const override { return multiplayerModes; }
	const kuList<kuStr>& GetModeDisplayList() const override { return multiplayerModeTitles; }
	const kuList<mpMap_t>& GetMapList() const override { return multiplayerMaps; }
	void OnStartHosting(kuMatchParameters& parms) override;
	void StartMenu(bool playIntro = false);
	void ExitMenu();
	bool MenuEvent(const sysEvent_t* event);
	void GuiFrameEvents();

	kuStr loadedMapName;
	kuDict persistentPlayerInfo;
	kuSWF* loadGUI = nullptr;
	bool plainLoadingScreen = false;
	bool abyssMapScreen = false;
	std::vector<int> remainingTips;
	int nextTipTime = 0;

	/*
	    Frame drawing, the classic screen (Common_Draw.cpp), the start-up screens and the language
	    dictionary (Common_Startup.cpp), the message dialogs (CommonDialog.cpp).
	*/
	kuCommonDialog* Dialog() override { return &commonDialog; }
	// One frame's 2D and 3D content, on the game thread at the end of its pass or inside UpdateScreen.
	void Draw();
	void DrawWipeModel();
	// The material and the 960 x 600 RGBA image "_vorkClassic" that show a classic game's screen; start-up.
	void InitClassicScreen();
	// Runs one classic frame and uploads its screen to "_vorkClassic"; main thread, before the hand-over.
	void RunVorkClassicFrame();
	// Draws material over the screen at the aspect targetAspect, with black bars filling the rest.
	void DrawLetterboxed(const kuMaterial* material, float targetAspect);
	// Draws and presents one splash frame.
	void RenderSplash();
	// Plays a video full screen (path under the game folders) until it ends, 30 s pass or the user skips it.
	void RenderCine(const char* path);
	// Picks the splash material and the screen materials; start-up.
	void InitStartupScreens();
	// Holds the splash until 4000 ms after it was first drawn.
	void HoldSplash();
	// Clears and refills the language dictionary for sys_lang.
	void InitLanguageDict();
	// Keeps the names under "strings/" whose file name begins with language.
	static void FilterLangList(kuList<kuStr>* list, const char* language);

	kuCommonDialog commonDialog;
	const kuMaterial* splashMaterial = nullptr;
	const kuMaterial* whiteMaterial = nullptr;
	const kuMaterial* classicMaterial = nullptr;
	int splashStartTime = 0;
	const kuMaterial* wipeMaterial = nullptr;
	int wipeBeginMs = 0;
	int wipeEndMs = 0;
	bool wipeKeep = false;
	bool wipeByTrigger = false;
	int lastSessionPumpTime = 0;
	int lastLoadScreenRefresh = 0;

	kuFile_SaveGamePipelined* pendingSavePipe = nullptr;
	kuFile* loadingSaveFile = nullptr;
	kuFile* loadingStringsFile = nullptr;
	int loadingSaveVersion = 0;
	kuStr loadingSaveName;  // the listed name of the save being loaded
	int lastSaveError = 0;  // errorCode of the last save the session completed

	kuList<kuStr> multiplayerModes;
	kuList<kuStr> multiplayerModeTitles;
	kuList<mpMap_t> multiplayerMaps;

	static const int RECEIVE_SNAPSHOT_BUFFER_SIZE = 16;
	struct reliableMsg_t {
		int client;
		int type;
		int dataSize;
		byte* data;
	};
	kuList<reliableMsg_t> pendingReliable{16};
	int usercmdSendDue = 0;
	int snapshotSendDue = 0;
	kuSnapShot snapQueue[RECEIVE_SNAPSHOT_BUFFER_SIZE];
	int snapReadCount = 0;
	int snapWriteCount = 0;
	kuSnapShot lastProcessedSnap;
	int64_t snapRate = 100000;
	int64_t snapRecvDelta = 0;
	int64_t snapCurrentTime = 0;
	int prevSnapServerTime = -1;
	int curSnapServerTime = -1;
	float wantedBufferFraction = 0.5f;
	float wantedBufferTime = 0.0f;
	float wantedBufferWindow = 0.0f;
	float advanceRemainder = 0.0f;
	int snapFrameLastTime = -1;  // Sys_Milliseconds of the last snapshot frame that played, -1 before the first
	float snapTimeBuffered = 0.0f;
	float effectiveSnapRate = 0.0f;
	int bufferedSpan = 0;
	int receivedSpan = 0;

	/*
	    Render demos and video capture (Common_demos.cpp). A name given without a folder is a file
	    under the save path; playback and capture names get "demos/" from the commands.
	*/
	enum { DEMO_END_TOKEN, DEMO_RENDER_WORLD_TOKEN, DEMO_SOUND_WORLD_TOKEN, DEMO_VERSION_TOKEN };
	// Toggles: while recording, stops instead.
	void StartRecordingRenderDemo(const char* name);
	void StopRecordingRenderDemo();
	void DemoShot(const char* name);
	// Stops the game first; a demo that cannot be opened returns to the menu.
	void StartPlayingRenderDemo(const char* name);
	void StopPlayingRenderDemo();
	// Reads one record; the end of the stream ends playback. A bad record raises a recoverable error
	// with the demo closed.
	void AdvanceRenderDemo(bool singleFrame);
	// The frame's step: reads on until a frame ends or playback stops.
	void AdvanceRenderDemoFrame();
	void TimeRenderDemo(const char* name, bool twice, bool quit);
	void AVIRenderDemo(const char* name);
	void AVIGame(const char* name);
	void BeginAVICapture(const char* name);
	void EndAVICapture();
	// The frame's step while capturing: the next numbered screenshot.
	void CaptureAVIFrame();
	void CompressDemoFile(const char* scheme, const char* name);
	kuDemoFile* ReadDemo() override { return readDemo; }
	kuDemoFile* WriteDemo() override { return writeDemo; }

	kuDemoFile* writeDemo = nullptr;
	kuDemoFile* readDemo = nullptr;
	renderView_s demoRenderView = {};
	int demoTimeOffset = 0;
	// The render world's end-of-frame command: playback counts a frame at each.
	static const int DEMO_END_OF_FRAME_COMMAND = 10;
	// Ends the frame in the demo being recorded.
	void WriteDemoFrameEnd();
	int demoFrames = 0;
	int timeDemoMode = 0;  // 0 off, 1 timing, 2 timing then quit
	int64_t timeDemoStart = 0;
	// of the frames timed: the front end, the back end's CPU work, and the wait for the GPU at the swap
	uint64_t timeDemoFrontEnd = 0, timeDemoBackEnd = 0, timeDemoGpuWait = 0;
	bool aviCapturing = false;
	kuStr aviCaptureName;
	int aviFrameCount = 0;

private:
	void RunFrame();
	void RunClassicFrameWhenDue();
	// Closes the demo, then raises the recoverable error.
	void RaiseRenderDemoError(const char* message);
	bool droppedConsoleLines = false;
	bool logFileFailed = false;
	bool logFileOpening = false;
	int64_t lastFrameTime = -1;
	int64_t lastSpeedsTime = -1;
};

extern kuCommonLocal commonLocal;

#endif
