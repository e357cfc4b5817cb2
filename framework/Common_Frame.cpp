// The engine core's frame: events, tick pacing, the user commands, the hand-
// over to the game thread "Game/Draw", the back end, sound and the game's result.

#include <cstring>

#include "framework/CommonLocal.h"
#include "framework/EventLoop.h"
#include "framework/GameSwitch.h"
#include "framework/console/CVarSystem.h"
#include "framework/console/CmdSystem.h"
#include "framework/console/Console.h"
#include "framework/console/KeyInput.h"
#include "framework/console/UsercmdGen.h"
#include "framework/decls/DeclManager.h"
#include "kulib/math/Simd.h"
#include "renderer/RenderSystem.h"
#include "sound/sound.h"
#include "swf/SWF.h"
#include "sys/Input.h"
#include "sys/Session.h"

namespace {

kuCVar com_forceGenericSIMD("com_forceGenericSIMD", "0", CVAR_BOOL | CVAR_SYSTEM | CVAR_NOTCHEAT,
                            "force generic platform independent SIMD");
kuCVar com_pause("com_pause", "0", CVAR_BOOL | CVAR_SYSTEM | CVAR_NOTCHEAT,
                 "set to 1 to pause game, to 0 to unpause again");
kuCVar com_speeds("com_speeds", "0", CVAR_BOOL | CVAR_SYSTEM | CVAR_NOTCHEAT, "show engine timings");

// The limit applies to real milliseconds before timescale is multiplied in: with 50 here and a
// timescale of 2, one turn of the wait loop adds at most 100 ms of game time.
kuCVar com_deltaTimeClamp("com_deltaTimeClamp", "50", CVAR_INTEGER | CVAR_STATIC,
                          "don't process more than this time in a single frame");
kuCVar com_fixedTic("com_fixedTic", "0", CVAR_BOOL | CVAR_STATIC, "run a single game frame per render frame");
kuCVar com_noSleep("com_noSleep", "0", CVAR_BOOL | CVAR_STATIC, "don't sleep if the game is running too fast");
// With 0, RunGameAndDraw runs the pass on the calling thread, and RunFrame fetches the render
// commands after that pass instead of before it.
kuCVar com_smp("com_smp", "1", CVAR_BOOL | CVAR_SYSTEM | CVAR_NOTCHEAT | CVAR_STATIC,
               "run the game and draw code in a separate thread");
kuCVar com_skipGameDraw("com_skipGameDraw", "0", CVAR_BOOL | CVAR_SYSTEM | CVAR_STATIC, "");
kuCVar com_sleepGame("com_sleepGame", "0", CVAR_INTEGER | CVAR_SYSTEM | CVAR_STATIC,
                     "intentionally add a sleep in the game time");
kuCVar com_sleepDraw("com_sleepDraw", "0", CVAR_INTEGER | CVAR_SYSTEM | CVAR_STATIC,
                     "intentionally add a sleep in the draw time");
kuCVar com_sleepRender("com_sleepRender", "0", CVAR_INTEGER | CVAR_SYSTEM | CVAR_STATIC,
                       "intentionally add a sleep in the render time");
kuCVar net_drawDebugHud("net_drawDebugHud", "0", CVAR_INTEGER | CVAR_SYSTEM | CVAR_STATIC,
                        "0 = None, 1 = Hud 1, 2 = Hud 2, 3 = Snapshots");
// Multiplies the elapsed milliseconds in RunFrame before they join the residual: at 0.5, 16 ms of
// real time count as 8, so ticks come due half as often.
kuCVar timescale("timescale", "1", CVAR_FLOAT | CVAR_SYSTEM | CVAR_STATIC,
                 "Number of game frames to run per render frame", 0.001f, 100.0f);

// RunFrame scales this by 100 to match the other denominators, which are hertz times 100: 35 gives
// 3500.
const int CLASSIC_ENGINE_HZ = 35;

bool IsClassic(currentGame_t g) {
	return g == CLASSIC_GAME_1 || g == CLASSIC_GAME_2;
}

}  // namespace

/*
===============================================================================
    Tick clock
===============================================================================
*/

int64_t Com_TickEndTime(int64_t tick, int64_t denominator) {
	// Multiplying the whole tick number before the one division keeps rounding from adding up.
	// Taking a numerator of 100000 and a denominator of 6000, ticks 1, 2 and 3 end at 16, 33 and
	// 50 ms.
	return tick * com_engineHz_numerator / denominator;
}

void Com_DrawNetworkDebugHud(kuLobbyBase* lobby, int mode) {
	if (lobby == nullptr || !lobby->HasActivePeers()) {
		return;
	}
	if (mode == 1) {
		lobby->DrawDebugNetworkHUD();
	} else if (mode == 2) {
		lobby->DrawDebugNetworkHUD2();
	}
	// called every frame, so that its graphs hide once another mode is chosen
	lobby->DrawDebugNetworkHUD_ServerSnapshotMetrics(mode == 3);
}

// Counts the ticks that fit into residual, takes their length out of it and leaves the remainder
// for the next call. The caller must advance its own tick number by the result. With tick ends at
// 16, 33 and 50, a lastTick of 0 and a residual of 40, ticks of 16 and 17 ms are taken, 7 ms stay
// and the result is 2.
int Com_ConsumeDueTicks(int64_t lastTick, double& residual, int64_t denominator) {
	int consumed = 0;
	for (int64_t tick = lastTick + 1;; tick++) {
		// The difference of two rounded ends, so lengths alternate (16, 17, 17) while their sum
		// stays on the clock; a fixed length would drift.
		const int64_t length = Com_TickEndTime(tick, denominator) - Com_TickEndTime(tick - 1, denominator);
		// A tick exactly as long as the residual is already due.
		if ((double)length > residual) {
			return consumed;
		}
		residual -= (double)length;
		consumed++;
	}
}

/*
===============================================================================
    Game thread
===============================================================================
*/

int kuGameThread::Run() {
	// The pass reads numGameFrames, userCmdMgr and isClient without a lock; RunGameAndDraw sets
	// them while the thread is idle. The main thread writes the render times of frameTiming
	// meanwhile, which are other fields than those written here.
	commonLocal.frameTiming.startGameTime = Sys_Microseconds();
	try {
		if (com_sleepGame.GetInteger() != 0) {
			Sys_Sleep(com_sleepGame.GetInteger());
		}
		if (numGameFrames == 0) {
			gameReturn.syncNextGameFrame = false;
			gameReturn.vibrationLow = 0;
			gameReturn.vibrationHigh = 0;
		} else if (game != nullptr) {
			for (int i = 0; i < numGameFrames && userCmdMgr != nullptr; i++) {
				// A client tick is told whether it is the last of this pass; a server or
				// single-player tick is not.
				if (isClient) {
					game->ClientRunFrame(*userCmdMgr, i == numGameFrames - 1, gameReturn);
				} else {
					game->RunFrame(*userCmdMgr, gameReturn);
				}
				// The result has to reach the main thread before the game goes on, so the ticks
				// left in this pass are not run, though gameFrame has already counted them.
				if (gameReturn.syncNextGameFrame || gameReturn.sessionCommand[0] != '\0') {
					break;
				}
			}
		}
		if (userCmdMgr != nullptr && game != nullptr) {
			const int p = game->GetLocalClientNum();
			// readFrame equal to writeFrame - 1 means nothing is left to read, the same state
			// RunFrame sets up before it queues new commands.
			if (p >= 0 && p < USERCMD_PLAYERS && userCmdMgr->writeFrame[p] - 1 > userCmdMgr->readFrame[p] &&
			    commonLocal.GetCurrentGame() == MAIN_GAME) {
				kuLib::Printf("kuGameThread::Run: didn't consume all usercmds\n");
			}
		}
		commonLocal.frameTiming.finishGameTime = Sys_Microseconds();
		commonLocal.Draw();
	} catch (kuException& ex) {
		// carried to the main thread, which owns the map, the menus and the console
		passFailed = true;
		kuStr::Copynz(passError, ex.GetError(), sizeof(passError));
	}
	commonLocal.frameTiming.finishDrawTime = Sys_Microseconds();
	const kuCommonLocal::frameTiming_t& t = commonLocal.frameTiming;
	threadGameTime = (int)((t.finishGameTime - t.startGameTime) / 1000);
	threadRenderTime = (int)((t.finishDrawTime - t.finishGameTime) / 1000);
	threadTime = (int)((t.finishDrawTime - t.startGameTime) / 1000);
	return 0;
}

void kuGameThread::RaisePassError() {
	if (!passFailed) {
		return;
	}
	// Cleared before the throw, or the next WaitForPass would raise the same failure again.
	passFailed = false;
	// the thread is idle now: the map can go without racing it
	commonLocal.Stop(true);
	// Printed here because the handler in Frame does not print the error.
	commonLocal.Printf("********************\nERROR: %s\n********************\n", passError);
	throw kuException(passError);
}

void kuGameThread::WaitForPass() {
	// Stop and UpdateScreen call WaitForThread directly and so raise nothing; a failure they pass
	// over stays in passFailed until the next call of this method.
	WaitForThread();
	// Printed ahead of the error, so that what the pass logged on its way to the failure is not
	// lost to the throw.
	commonLocal.PrintThreadMessages();
	RaisePassError();
	// the game thread is idle: what its ticks needed and could not parse is parsed for the next ones
	declManager->ParseRequested();
}

// Starts a pass and returns the result of the one before it, since the new one may still be
// running. What the game asks for in one frame is therefore acted on in the next. cmdMgr is kept
// by address and must outlive the pass.
gameReturn_t kuGameThread::RunGameAndDraw(int numFrames, kuUserCmdMgr& cmdMgr, bool client) {
	WaitForPass();
	isClient = client;
	userCmdMgr = &cmdMgr;
	// Copied before the work is signalled, because the pass writes to gameReturn.
	const gameReturn_t previous = gameReturn;
	numGameFrames = numFrames;
	if (com_smp.GetBool() && IsRunning()) {
		SignalWork();
	} else {
		// Run catches the exception itself, so on this path too the error has to be raised from
		// the stored text.
		Run();
		RaisePassError();
	}
	return previous;
}

/*
===============================================================================
    Frame
===============================================================================
*/

void kuCommonLocal::Frame() {
	// Errors end here. A classic game simply goes on with the next frame; otherwise the load and
	// the map are dropped and the player lands in the menu with the console open.
	try {
		RunFrame();
	} catch (kuException&) {
		// the error was printed where it was raised
		if (IsClassic(GetCurrentGame())) {
			return;
		}
		// a map change cut short leaves the session loading: it would try the same map again next frame
		const bool changingMap = session->GetState() == SESSION_LOADING;
		AbandonSaveAndLoad();
		delete loadGUI;
		loadGUI = nullptr;
		LeaveGame();
		// LeaveGame stops without resetting the session, so the quit has to be made here.
		if (changingMap) {
			session->QuitMatchToTitle();
		}
		console->Open();
	}
}

// Runs on the main thread: events, the wait for due ticks, session and commands, then the game
// pass while the back end renders, then sound and the game's requests. A map change or the end of
// a session returns early, before a pass is started.
void kuCommonLocal::RunFrame() {
	kuLib::frameNumber++;
	if (com_forceGenericSIMD.IsModified()) {
		kuSIMD::InitProcessor("vork", com_forceGenericSIMD.GetBool());
		com_forceGenericSIMD.ClearModified();
	}

	// Comes before the tick rate is chosen, so that a switch takes effect on this frame's clock.
	gameSwitch->PerformGameSwitch();
	// a classic game ticks at its own rate
	const int64_t denominator =
	    IsClassic(GetCurrentGame()) ? 100 * CLASSIC_ENGINE_HZ : (int64_t)(100.0f * com_engineHz_latched);
	if (denominator != com_engineHz_denominator) {
		com_engineHz_denominator = denominator;
	}
	Sys_GenerateEvents();
	WriteConfiguration();
	eventLoop->RunEventLoop(true);

	// The request stays set until there is a game to show the shell.
	if (showShellRequested && game != nullptr) {
		game->Shell_Show(true);
		showShellRequested = false;
	}

	const bool inhibit = com_pause.GetBool() || console->Active() || commonDialog.IsDialogActive() ||
	                     session->IsSystemUIShowing() ||
	                     (game != nullptr && game->InhibitControls() && GetCurrentGame() == MAIN_GAME);
	usercmdGen->InhibitUsercmd(0, inhibit);
	// the console, a dialog or a pause needs the pointer; play takes it
	Sys_GrabMouseCursor(!inhibit);

	bool pauseGame;
	// pauseGame can become true for MAIN_GAME alone, and not in multiplayer once a map is loaded,
	// as the other players' game goes on.
	if (!mapLoaded) {
		pauseGame = GetCurrentGame() == MAIN_GAME;
	} else if (IsMultiplayer()) {
		pauseGame = false;
	} else if (commonDialog.IsDialogPausing() || session->IsSystemUIShowing() ||
	           (game != nullptr && game->Shell_IsActive()) || com_pause.GetBool()) {
		pauseGame = GetCurrentGame() == MAIN_GAME;
	} else {
		pauseGame = false;
	}

	CaptureAVIFrame();

	frameTiming.startSyncTime = Sys_Microseconds();
	const emptyCommand_t* renderCommands = nullptr;
	// With com_smp the commands fetched here come from the previous pass and are rendered while
	// the next one runs. Without it this half just finishes the rendering, and the commands are
	// fetched after the pass below.
	if (com_smp.GetBool()) {
		renderCommands = renderSystem->SwapCommandBuffers(&frontEndMicroseconds, &backEndMicroseconds,
		                                                  &shadowMicroseconds, &gpuMicroseconds);
	} else {
		renderSystem->SwapCommandBuffers_FinishRendering(&frontEndMicroseconds, &backEndMicroseconds,
		                                                 &shadowMicroseconds, &gpuMicroseconds);
	}
	frameTiming.finishSyncTime = Sys_Microseconds();
	if (timeDemoMode != 0) {
		timeDemoFrontEnd += frontEndMicroseconds;
		timeDemoBackEnd += backEndMicroseconds;
		timeDemoGpuWait += frameTiming.finishSyncTime - frameTiming.startSyncTime;
	}

	int numGameFrames = 0;
	// Repeats until the frame has a reason to go on: a pause, a fixed count, a sync, due ticks or
	// com_noSleep. Otherwise it yields and measures again, and the residual grows meanwhile.
	for (;;) {
		const int64_t now = Sys_Milliseconds();
		if (lastFrameTime < 0) {
			lastFrameTime = now;
		}
		int64_t delta = now - lastFrameTime;
		lastFrameTime = now;
		// After a hitch of 300 ms just 50 count by default, so the game slows down rather than
		// running a burst of ticks.
		if (delta > com_deltaTimeClamp.GetInteger()) {
			delta = com_deltaTimeClamp.GetInteger();
		}
		gameTimeResidual += (float)delta * timescale.GetFloat();
		// Time spent paused is thrown away, so there is nothing to catch up afterwards. gameFrame
		// still moves on, but no tick is run.
		if (pauseGame) {
			gameTimeResidual = 0;
			gameFrame++;
			break;
		}
		if (com_fixedTic.GetInteger() > 0) {
			gameTimeResidual = 0;
			gameFrame += com_fixedTic.GetInteger();
			numGameFrames = com_fixedTic.GetInteger();
			break;
		}
		// One tick whatever the clock says, with the residual dropped, so that time lost to a save
		// or a long step in the game is not caught up.
		if (syncNextGameFrame) {
			syncNextGameFrame = false;
			gameFrame++;
			gameTimeResidual = 0;
			numGameFrames++;
			break;
		}
		const int due = Com_ConsumeDueTicks(gameFrame, gameTimeResidual, com_engineHz_denominator);
		if (due > 0) {
			numGameFrames += due;
			gameFrame += due;
			break;
		}
		// Runs a tick although none is due, so the game's speed then follows the frame rate.
		if (com_noSleep.GetBool()) {
			gameFrame++;
			numGameFrames = 1;
			gameTimeResidual = 0;
			break;
		}
		Sys_Sleep(0);
	}

	session->UpdateSignInManager();
	session->Pump();
	session->ProcessSnapAckQueue();
	// Read after Pump, which may have changed the state.
	const sessionState_t state = session->GetState();
	if (state == SESSION_LOADING) {
		// the game thread is idle: the map change has the game to itself; nothing else runs in this frame
		ExecuteMapChange();
		// The map change has used these by now; cleared, they let SaveGame and LoadGame work
		// again. If it throws, AbandonSaveAndLoad does the same from Frame.
		loadingSaveFile = nullptr;
		loadingStringsFile = nullptr;
		loadingSaveName.Clear();
		persistentPlayerInfo.Clear();
		return;
	}
	if (state == SESSION_INGAME) {
		if (mapLoaded && !pauseGame && IsClient()) {
			RunNetworkSnapshotFrame();
		}
	} else if (mapLoaded) {
		LeaveGame();
		return;
	}
	ExecuteReliableMessages();
	GuiFrameEvents();

	kuSignInManagerBase& signIn = session->GetSignInManager();
	const kuLocalUser* user = signIn.GetNumLocalUsers() > 0 ? signIn.GetLocalUserByIndex(0) : nullptr;
	usercmdGen->BuildCurrentUsercmd(user != nullptr ? user->GetInputDevice() : -1);
	if (pauseGame) {
		usercmdGen->Clear();
	}
	usercmd_t cmd = usercmdGen->GetCurrentUsercmd();
	int serverTime = game != nullptr ? game->GetServerGameTimeMs() : 0;
	// A client's commands are not stamped later than the end time of its snapshots.
	if (game != nullptr && IsClient() && game->GetSSEndTime() < serverTime) {
		serverTime = game->GetSSEndTime();
	}
	kuUserCmdMgr& cmdMgr = UserCmdMgr();
	const int p = game != nullptr ? game->GetLocalClientNum() : 0;
	if (p >= 0 && p < USERCMD_PLAYERS) {
		// older unread commands are dropped
		cmdMgr.readFrame[p] = cmdMgr.writeFrame[p] - 1;
		for (int i = 0; i < numGameFrames; i++) {
			// gameFrame already includes this frame's ticks: at 102 with two ticks, the commands
			// get the end times of ticks 101 and 102. They share one input sample and differ in
			// this stamp.
			cmd.clientGameMs = (int32_t)Com_TickEndTime(gameFrame - numGameFrames + i + 1, com_engineHz_denominator);
			cmd.serverGameMs = serverTime;
			cmdMgr.PutUserCmdForPlayer(p, cmd);
		}
	}

	if (IsClassic(GetCurrentGame()) && !commonDialog.IsDialogPausing() && !session->IsSystemUIShowing()) {
		RunVorkClassicFrame();
	}

	// a playing demo moves on one frame per frame, so that playback and its timing reach the end
	AdvanceRenderDemoFrame();
	const gameReturn_t lastReturn = gameThread.RunGameAndDraw(numGameFrames, cmdMgr, IsClient());

	if (!com_smp.GetBool()) {
		renderCommands = renderSystem->SwapCommandBuffers_FinishCommandBuffers();
	}
	frameTiming.startRenderTime = Sys_Microseconds();
	renderSystem->RenderCommandBuffers(renderCommands);
	if (com_sleepRender.GetInteger() > 0) {
		Sys_Sleep(com_sleepRender.GetInteger());
	}
	frameTiming.finishRenderTime = Sys_Microseconds();

	// The commands and snapshots sent below need the finished pass. An error in it is raised here,
	// after the rendering.
	gameThread.WaitForPass();
	SendUsercmds(p);
	session->Pump();
	SendSnapshots();

	if (pauseGame) {
		soundWorld->Pause();
		soundSystem->SetPlayingSoundWorld(menuSoundWorld);
	} else {
		soundWorld->UnPause();
		soundSystem->SetPlayingSoundWorld(soundWorld);
	}
	soundSystem->Render();

	// Handled while the game thread is idle, as a request may change the map or open the shell.
	ProcessGameReturn(lastReturn);
	Com_DrawNetworkDebugHud(session->GetActivePlatformLobbyBase(), net_drawDebugHud.GetInteger());
	if (kuSaveGameManager* manager = session->GetSaveGameManager()) {
		manager->Pump();
	}

	if (com_speeds.GetBool()) {
		const int64_t now = Sys_Milliseconds();
		if (lastSpeedsTime < 0) {
			lastSpeedsTime = now;
		}
		Printf("frame:%d all:%3d gfr:%3d rf:%3lld bk:%3lld\n", kuLib::frameNumber, (int)(now - lastSpeedsTime),
		       snapshotFrameTime, (long long)(frontEndMicroseconds / 1000), (long long)(backEndMicroseconds / 1000));
		lastSpeedsTime = now;
		snapshotFrameTime = 0;
		gameDrawTime = 0;
	}
	if (!Sys_FPU_StackIsEmpty()) {
		Printf("%s", Sys_FPU_GetState());
		FatalError("kuCommon::Frame: the FPU stack is not empty at the end of the frame\n");
	}
	// Taken after the wait, so it holds the pass's times as well.
	previousFrameTiming = frameTiming;
}

void kuCommonLocal::UpdateScreen(bool captureToImage, bool releaseMouse) {
	// A call made from within the drawing below returns at once instead of recursing.
	if (insideUpdateScreen) {
		return;
	}
	insideUpdateScreen = true;
	gameThread.WaitForThread();
	PrintThreadMessages();
	Draw();
	if (captureToImage) {
		renderSystem->CaptureRenderToImage("_currentRender", false);
	}
	// Swapped after Draw, so the picture just drawn is rendered before this returns, without the
	// one-frame delay of RunFrame under com_smp.
	const emptyCommand_t* cmds = renderSystem->SwapCommandBuffers(&frontEndMicroseconds, &backEndMicroseconds,
	                                                              &shadowMicroseconds, &gpuMicroseconds);
	renderSystem->RenderCommandBuffers(cmds);
	insideUpdateScreen = false;
}

void kuCommonLocal::Stop(bool resetSession) {
	// the game thread may be drawing the map: it finishes first
	if (!kuLib::mainThreadInitialized || kuLib::IsMainThread()) {
		// Left out on other threads, where the game thread could end up waiting for itself.
		gameThread.WaitForThread();
		PrintThreadMessages();
	}
	ClearWipe();
	UnloadMap();
	soundSystem->StopAllSounds();
	// An exception out of UpdateScreen or a map change skips their own reset; left set, this flag
	// would turn each later UpdateScreen into a no-op.
	insideUpdateScreen = false;
	mapChangeInProgress = false;
	ExitMenu();
	if (resetSession) {
		session->QuitMatchToTitle();
	}
}

void kuCommonLocal::LeaveGame() {
	UpdateScreen(false, true);
	ResetNetworkingState();
	// The session is left as it is; a caller that wants it back at the title must quit the match
	// itself.
	Stop(false);
	CreateMainMenu();
	StartMenu(false);
}

// One turn of a waiting loop: events, screen and session stay alive, but no game tick runs.
void kuCommonLocal::BusyWait() {
	Sys_GenerateEvents();
	UpdateScreen(false, true);
	session->UpdateSignInManager();
	session->Pump();
}

// Waits as long as the session is in a passing state and has no time limit. The wanted state is
// tested first, so it may itself be one of the passing ones. Settling anywhere else, such as idle
// while a lobby is awaited, gives false.
bool kuCommonLocal::WaitForSessionState(sessionState_t state) {
	for (;;) {
		const sessionState_t now = session->GetState();
		if (now == state) {
			return true;
		}
		if (now != SESSION_SEARCHING && now != SESSION_CONNECTING && now != SESSION_LOADING && now != SESSION_BUSY) {
			return false;
		}
		BusyWait();
		Sys_Sleep(10);
	}
}

// Walks the session from title to party lobby to game lobby, waiting for each state before asking
// for the next. On failure the session stays where it stopped; on success the caller still has to
// start the match.
bool kuCommonLocal::EnterGameLobby(const kuMatchParameters& parms) {
	session->QuitMatchToTitle();
	if (!WaitForSessionState(SESSION_IDLE)) {
		return false;
	}
	session->CreatePartyLobby(parms);
	if (!WaitForSessionState(SESSION_PARTY_LOBBY)) {
		return false;
	}
	session->CreateMatch(parms);
	return WaitForSessionState(SESSION_GAME_LOBBY);
}

void kuCommonLocal::ProcessGameReturn(const gameReturn_t& ret) {
	// Replaces the old value on each completed frame; the wait loop of the next frame uses it up.
	syncNextGameFrame = ret.syncNextGameFrame;
	if (ret.sessionCommand[0] == '\0') {
		return;
	}
	kuCmdArgs args;
	args.TokenizeString(ret.sessionCommand, false);
	if (kuStr::Icmp(args.Argv(0), "map") == 0) {
		MoveToNewMap(args.Argv(1), false);
	} else if (kuStr::Icmp(args.Argv(0), "devmap") == 0) {
		MoveToNewMap(args.Argv(1), true);
	} else if (kuStr::Icmp(args.Argv(0), "died") == 0) {
		if (!IsMultiplayer() && game != nullptr) {
			game->Shell_Show(true);
		}
	} else if (kuStr::Icmp(args.Argv(0), "disconnect") == 0) {
		// Put into the command buffer rather than run on the spot, unlike endOfDemo below, so the
		// game is not torn down in the middle of this frame.
		cmdSystem->BufferCommandText(EXEC_INSERT, "stoprecording ; disconnect");
	} else if (kuStr::Icmp(args.Argv(0), "endOfDemo") == 0) {
		cmdSystem->BufferCommandText(EXEC_NOW, "endOfDemo");
	}
}

// Offers the event to one receiver after another; true means it was taken. The order decides who
// wins: the pause menu's keys, console, session, dialog, menu, then key bindings.
bool kuCommonLocal::ProcessEvent(const sysEvent_t* event) {
	const bool keyPress = event->type == SEV_KEY && event->value2 == 1;
	if (game != nullptr && game->IsInGame() && keyPress && (event->value == 1 || event->value == 264)) {
		if (!game->Shell_IsActive()) {
			// A menu that wants the key gets it first; otherwise the key opens the pause menu.
			if (!MenuEvent(event)) {
				console->Close();
				StartMenu(false);
			}
			return true;
		}
		console->Close();
		if (MenuEvent(event)) {
			return true;
		}
		// There is no return here: the key press that closes the menu still goes on to the
		// receivers below.
		game->Shell_ClosePause();
	}
	if (console->ProcessEvent(event, false)) {
		return true;
	}
	if (session->ProcessInputEvent(event)) {
		return true;
	}
	if (commonDialog.IsDialogActive()) {
		// An open dialog swallows the event whether or not it has a use for it.
		commonDialog.HandleDialogEvent(event);
		return true;
	}
	if (GetCurrentGame() == MAIN_GAME) {
		if (MenuEvent(event)) {
			return true;
		}
		if (mapLoaded) {
			// Bindings run on the press; releases and other events are reported as not taken.
			if (keyPress) {
				kuKeyInput::ExecKeyBinding(event->value);
			}
			return keyPress;
		}
		// Without a map the console is offered the event a second time, now with the flag set, and
		// the event counts as taken either way.
		console->ProcessEvent(event, true);
		return true;
	}
	if (event->type == SEV_KEY) {
		// A classic game needs releases as well as presses, so both are passed on.
		gameSwitch->ProcessKeyEvent(event->value, event->value2 != 0);
	}
	return true;
}
