// The engine core: start-up and shut-down in their fixed order, the command
// line, printing, the log file, warnings and errors.

#include "framework/Common.h"

#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

#include "framework/CommonLocal.h"
#include "framework/ConfigHold.h"
#include "framework/CoreServices.h"
#include "framework/EventLoop.h"
#include "framework/GameSwitch.h"
#include "framework/console/CVarSystem.h"
#include "framework/console/CmdSystem.h"
#include "framework/console/Console.h"
#include "framework/console/EditField.h"
#include "framework/console/KeyInput.h"
#include "framework/console/UsercmdGen.h"
#include "framework/decls/DeclManager.h"
#include "framework/files/FileSystem.h"
#include "framework/files/File_Manifest.h"
#include "kulib/ParallelJobList.h"
#include "kulib/math/Simd.h"
#include "renderer/RenderSystem.h"
#include "renderer/images/Image.h"
#include "renderer/materials/Material.h"
#include "sound/sound.h"
#include "swf/SWF.h"
#include "sys/Input.h"
#include "sys/SaveGameThread.h"
#include "sys/Session.h"
#include "sys/session/UDP.h"
#include "ui/UserInterface.h"

// Takes the engine through its life: Init turns the command line into stored lines, starts the
// systems in dependency order and queues what is left of those lines, and Shutdown undoes it once.
// Printed text goes through VPrintf, which sends it to a redirect buffer, to a queue for the main
// thread, or through OutputText to the console, the terminal and the log. Warnings are printed and
// also collected for a summary. Error and FatalError share errorState and errorMessage: state 0 is
// no error, 1 one that ends the program, 2 one that is thrown as an exception.
#define GAME_NAME "VORK 3: QVZ Edition"

namespace {

// Counts the terminator, so a formatted message holds at most 4095 characters.
const int MAX_PRINT_MSG_SIZE = 4096;
const int MAX_WARNING_LIST = 256;
// 4194304 is 4 * 1024 * 1024 bytes. Besides holding saves, this memory is lent to the file system
// for the start-up load in Init.
const int SAVE_FILE_RESERVE = 4194304;
const int STRINGS_FILE_RESERVE = 819200;

kuCVar com_forceGenericSIMD("com_forceGenericSIMD", "0", CVAR_BOOL | CVAR_SYSTEM | CVAR_NOTCHEAT,
                            "force generic platform independent SIMD");
kuCVar com_developer("developer", "0", CVAR_BOOL | CVAR_SYSTEM | CVAR_NOTCHEAT, "developer mode");
kuCVar com_allowConsole("com_allowConsole", "1", CVAR_BOOL | CVAR_SYSTEM | CVAR_INITONLY,
                        "allow toggling console with the tilde key");
// Kept within 10 to 1024. Init copies it into the latched rate and the denominator below, after
// the configuration files and the command line have had their say.
kuCVar com_engineHz("com_engineHz", "60", CVAR_FLOAT | CVAR_ARCHIVE, "Frames per second the engine runs at", 10.0f,
                    1024.0f);
kuCVar com_skipIntroVideos("com_skipIntroVideos", "1", CVAR_BOOL, "skips intro videos");
kuCVar com_japaneseCensorship("com_japaneseCensorship", "0", CVAR_NOTCHEAT, "Enable Japanese censorship");
kuCVar preload_CommonAssets("preload_CommonAssets", "1", CVAR_BOOL | CVAR_SYSTEM, "preload common assets");
kuCVar g_demoMode("g_demoMode", "0", CVAR_INTEGER, "this is a demo");

kuCVar com_logFile("logFile", "0", CVAR_SYSTEM | CVAR_NOTCHEAT | CVAR_STATIC,
                   "1 = buffer log, 2 = flush after each print", 0, 2, kuCmdSystem::ArgCompletion_Integer<0, 2>);
kuCVar com_logFileName("logFileName", "vconsole.log", CVAR_SYSTEM | CVAR_NOTCHEAT | CVAR_STATIC,
                       "name of log file, if empty, vconsole.log will be used");
kuCVar com_timestampPrints("com_timestampPrints", "0", CVAR_SYSTEM | CVAR_STATIC,
                           "print time with each console print, 1 = msec, 2 = sec", 0, 2,
                           kuCmdSystem::ArgCompletion_Integer<0, 2>);
kuCVar com_printFilter("com_printFilter", "", CVAR_SYSTEM | CVAR_STATIC,
                       "only print lines that contain this, add multiple filters with a ; delimeter");

kuCommandLink showStringMemoryLink("showStringMemory", kuStr::ShowMemoryUsage_f, "shows memory used by strings");

// vsnprintf into a fixed buffer, cut at its size.
void FormatInto(char* out, int size, const char* fmt, va_list args) {
	vsnprintf(out, size, fmt, args);
	// Needs a size of at least 1: with 0 this would write in front of the buffer.
	out[size - 1] = '\0';
}

void DeclManagerInit() {
	declManager->Init();
}
// The second phase runs only after the renderer is up and the splash is drawn, while the first
// runs before the configuration files are executed.
void DeclManagerInit2() {
	declManager->Init2();
}
void DeclManagerShutdown() {
	declManager->Shutdown();
}

}  // namespace

kuCommonLocal commonLocal;
kuCommon* common = &commonLocal;

// Numerator over denominator is the length of a frame in milliseconds: 100000 / 6000 is about
// 16.67 at 60 Hz. The common factor of 100 lets the integer denominator keep two decimals of the
// rate, so 62.5 Hz becomes 6250 and gives exactly 16 ms.
const int64_t com_engineHz_numerator = 100 * 1000;
int64_t com_engineHz_denominator = 100 * 60;
float com_engineHz_latched = 60.0f;

kuCommonLocal::kuCommonLocal() {}

/*
===============================================================================
    Command line
===============================================================================
*/

void kuCommonLocal::ParseCommandLine(int argc, const char* const* argv) {
	// Each word that starts with "+" opens a new line, without its plus sign, and the words after
	// it become that line's arguments. "+set developer 1 +safe" gives the two lines "set developer
	// 1" and "safe".
	com_numConsoleLines = 0;
	bool dropped = false;
	for (int i = 0; i < argc; i++) {
		if (kuStr::Icmp(argv[i], "+connect_lobby") == 0) {
			// lobby invites have no meaning on this platform; the number goes with it
			i++;
			continue;
		}
		if (argv[i][0] == '+') {
			if (com_numConsoleLines >= MAX_CONSOLE_LINES) {
				dropped = true;
				// One above the limit serves as a marker: the append below tests for it, so the
				// dropped line's arguments do not end up on the last line that was kept.
				com_numConsoleLines = MAX_CONSOLE_LINES + 1;  // later words belong to the dropped line
				continue;
			}
			com_consoleLines[com_numConsoleLines].Clear();
			com_consoleLines[com_numConsoleLines++].AppendArg(argv[i] + 1);
			continue;
		}
		if (com_numConsoleLines == 0) {
			com_consoleLines[0].Clear();
			com_numConsoleLines = 1;
		}
		if (com_numConsoleLines <= MAX_CONSOLE_LINES) {
			com_consoleLines[com_numConsoleLines - 1].AppendArg(argv[i]);
		}
	}
	// The marker value must not outlive the parse, since the other methods loop up to this count
	// and would read past the array.
	if (com_numConsoleLines > MAX_CONSOLE_LINES) {
		com_numConsoleLines = MAX_CONSOLE_LINES;
	}
	// Only remembered here, because printing does nothing until the variables exist.
	// InitBeforeFileSystem gives the warning.
	droppedConsoleLines = dropped;
}

// Applies the "set" lines whose variable matches the name, ignoring case, or all of them when the
// name is null. Lines run in order, so the last one for a variable wins. They stay in the list,
// and AddStartupCommands queues them again as ordinary commands.
void kuCommonLocal::StartupVariable(const char* name) {
	for (int i = 0; i < com_numConsoleLines; i++) {
		const kuCmdArgs& line = com_consoleLines[i];
		if (strcmp(line.Argv(0), "set") != 0) {
			continue;
		}
		if (name == nullptr || kuStr::Icmp(line.Argv(1), name) == 0) {
			cvarSystem->SetCVarString(line.Argv(1), line.Argv(2), 0);
		}
	}
}

bool kuCommonLocal::SafeMode() {
	for (int i = 0; i < com_numConsoleLines; i++) {
		if (kuStr::Icmp(com_consoleLines[i].Argv(0), "safe") == 0 ||
		    kuStr::Icmp(com_consoleLines[i].Argv(0), "cvar_restart") == 0) {
			// The matching line is emptied so that AddStartupCommands passes over it. Otherwise
			// "safe" or "cvar_restart" would also be run as a command at the end of start-up.
			com_consoleLines[i].Clear();
			return true;
		}
	}
	return false;
}

// Only queues the lines; they run when the command buffer is next executed. A line without
// arguments is one that SafeMode has used up.
void kuCommonLocal::AddStartupCommands() {
	for (int i = 0; i < com_numConsoleLines; i++) {
		if (com_consoleLines[i].Argc() != 0) {
			cmdSystem->BufferCommandArgs(EXEC_APPEND, com_consoleLines[i]);
		}
	}
}

/*
===============================================================================
    Start-up and shut-down
===============================================================================
*/

void kuCommonLocal::Init(int argc, const char* const* argv, const char* cmdline) {
	try {
		// Sets the caption that PrintWarnings shows near the end of start-up, and empties the list
		// it prints.
		ClearWarnings(GAME_NAME " initialization");
		// dropped by the print path: the variables do not exist yet
		Printf("Command line: %s\n", cmdline != nullptr ? cmdline : "");
		// Declared outside the block because argv may point into it until ParseCommandLine is
		// done. A command line given as one string replaces argc and argv altogether.
		kuCmdArgs tokens;
		if (cmdline != nullptr) {
			tokens.TokenizeString(cmdline, true);
			argv = tokens.GetArgs(&argc);
		}
		ParseCommandLine(argc, argv);

		// The lambda captures nothing, so it reaches the engine through the global object. The
		// core services call it back at the point where variables exist but files do not.
		Com_StartCoreServices(this, [] { commonLocal.InitBeforeFileSystem(); });

		systemLanguageJapanese = kuStr::Icmp(Sys_DefaultLanguage(), "japanese") == 0;
		Sys_SetLanguageFromSystem();

		saveFile.SetName(SAVEGAME_STATE_FILENAME);
		saveFile.type = SAVEGAMEFILE_BINARY;
		saveFile.PreAllocate(SAVE_FILE_RESERVE);
		stringsFile.SetName(SAVEGAME_STRINGS_FILENAME);
		stringsFile.type = SAVEGAMEFILE_BINARY;
		stringsFile.PreAllocate(STRINGS_FILE_RESERVE);
		// The save buffer has to be allocated before this, as its storage and size are handed over
		// for the start-up load. EndLevelLoad further down closes that load.
		fileSystem->BeginLevelLoad("_startup", saveFile.GetDataPtr(), (int)saveFile.GetAllocated());

		DeclManagerInit();
		eventLoop->Init();
		parallelJobManager->Init();

		// Later files override earlier ones: the defaults, then the user's settings, then
		// autoexec. They are executed at once so that the renderer and sound start with the final
		// values.
		cmdSystem->BufferCommandText(EXEC_APPEND, "exec default.cfg\n");
		// SafeMode comes first in the test on purpose: it also removes its line from the command
		// line, which must happen in a demo too.
		if (!SafeMode() && g_demoMode.GetInteger() == 0) {
			cmdSystem->BufferCommandText(EXEC_APPEND, "exec V3QVZConfig.cfg\n");
		}
		cmdSystem->BufferCommandText(EXEC_APPEND, "exec autoexec.cfg\n");
		cmdSystem->ExecuteCommandBuffer();

		// the command line wins over the configuration files, which count as no change to write back
		StartupVariable(nullptr);
		cvarSystem->ClearModifiedFlags(CVAR_ARCHIVE);

		renderSystem->InitOpenGL();

		// Read once the configuration and command line are settled. At 60 Hz the denominator
		// becomes 6000.
		com_engineHz_latched = com_engineHz.GetFloat();
		com_engineHz_denominator = (int64_t)(100.0f * com_engineHz.GetFloat());

		soundSystem->Init();
		renderSystem->Init();

		InitStartupScreens();
		if (com_skipIntroVideos.GetBool() || !fileSystem->UsingResourceFiles()) {
			kuLib::Printf("Skipping Intro Videos!\n");
		} else {
			RenderCine("video\\loadvideo.cin");
		}
		RenderSplash();
		RenderSplash();
		splashStartTime = Sys_Milliseconds();
		DeclManagerInit2();
		InitLanguageDict();

		gameThread.StartWorkerThread("Game/Draw", CORE_1B, THREAD_BELOW_NORMAL, 0x100000);

		usercmdGen->Init();
		Sys_SetRumble(0, 0, 0);
		uiManager->Init();
		// The engine can run without a game object, so each use of it here, in CreateMainMenu and
		// in Shutdown is guarded.
		if (game != nullptr) {
			game->Init();
		}
		if (!fileSystem->UsingResourceFiles()) {
			// loose files: what a resource pack build must find referenced
			for (const char* splash : {"guis/assets/splash/legal_english", "guis/assets/splash/legal_french",
			                           "guis/assets/splash/legal_figs"}) {
				declManager->FindMaterial(splash, true);
			}
			renderSystem->RegisterFont("DFPHeiseiGothicW7");
			for (int i = 0; i < declManager->GetNumDecls(DECL_VIDEO); i++) {
				declManager->DeclByIndex(DECL_VIDEO, i, true);
			}
		}
		fileSystem->UnloadResourceContainer("_ordered");

		renderWorld = renderSystem->AllocRenderWorld();
		soundWorld = soundSystem->AllocSoundWorld(renderWorld);
		// Has no render world behind it, so its listener is placed once at the origin.
		menuSoundWorld = soundSystem->AllocSoundWorld(nullptr);
		menuSoundWorld->PlaceListener(vec3_origin, mat3_identity, 0);

		session->Initialize();
		session->InitializeSoundRelatedSystems();
		InitializeMPMapsModes();
		if (game != nullptr) {
			game->Leaderboards_Init();
		}
		CreateMainMenu();
		commonDialog.Init();
		consoleHistory.LoadHistoryFile();

		AddStartupCommands();
		StartMenu(true);
		HoldSplash();

		PrintWarnings();
		console->ClearNotifyLines();
		if (preload_CommonAssets.GetBool() && fileSystem->UsingResourceFiles()) {
			kuPreloadManifest manifest;
			if (manifest.LoadManifest("_common.preload")) {
				globalImages->Preload(manifest, false);
				soundSystem->Preload(manifest);
			}
		}
		// Matches BeginLevelLoad above; the preload has to come before it to belong to the
		// start-up load.
		fileSystem->EndLevelLoad();

		InitClassicScreen();
		initialized = true;
		// nothing draws the splash after start-up
		for (int i = 0; splashMaterial != nullptr && i < splashMaterial->GetNumStages(); i++) {
			if (kuImage* image = splashMaterial->GetStage(i)->texture.image) {
				image->PurgeImage();
			}
		}
		Printf("--- Common Initialization Complete ---\n");
		kuLib::Printf("QA Timing IIS: %06dms\n", Sys_Milliseconds());
	} catch (kuException&) {
		// Error throws when it takes a problem for recoverable, but during start-up there is no
		// running frame to go back to, so the exception ends the program. Its text has already
		// been printed by Error.
		Sys_Error("Error during initialization");
	}
}

// The steps between the variables and the file system.
void kuCommonLocal::InitBeforeFileSystem() {
	kuLib::Printf("QA Timing INIT: %06dms\n", Sys_Milliseconds());
	Printf("%s\n", cvarSystem->GetCVarString("si_version"));
	// This is the first point where the warning can be seen, since the variables exist by now.
	if (droppedConsoleLines) {
		Warning("only the first %d \"+\" lines of the command line are used", MAX_CONSOLE_LINES);
	}

	kuKeyInput::Init();
	console->Init();
	Sys_InitNetworking();
	Sys_Init();

	// Applied before the file system starts, so that variables it reads can be set on the command
	// line. Init does the same again after the configuration files, which may have overwritten
	// them.
	StartupVariable(nullptr);
	consoleUsed = com_allowConsole.GetBool();

	// A second instance leaves before it opens files, and without going through Shutdown, so it
	// does not write the configuration.
	if (Sys_AlreadyRunning()) {
		Sys_Quit();
	}

	// Must follow StartupVariable, or a value from the command line would come too late for the
	// choice of processor code. The modified mark is dropped because the value has just been used.
	kuSIMD::InitProcessor("vork", com_forceGenericSIMD.GetBool());
	com_forceGenericSIMD.ClearModified();
}

void kuCommonLocal::CreateMainMenu() {
	if (game == nullptr) {
		return;
	}
	// The begin and end calls bracket the creation of the menu, so that what it loads counts as
	// one level load for all three systems. Without a game the method returns before the first
	// begin, which keeps the pairs balanced.
	renderSystem->BeginLevelLoad();
	soundSystem->BeginLevelLoad();
	uiManager->BeginLevelLoad();
	game->Shell_CreateMenu(false);
	game->Shell_Show(true);
	game->Shell_SyncWithSession();
	renderSystem->EndLevelLoad();
	soundSystem->EndLevelLoad();
	uiManager->EndLevelLoad("");
}

// Each step is announced on standard output, outside the console, so that a hang names its step.
#define SHUTDOWN_STEP(text) (printf("%s", text), fflush(stdout))

void kuCommonLocal::Shutdown() {
	// The flag is never cleared, so the steps run once, even when something called during
	// shut-down asks for it again.
	if (shuttingDown) {
		return;
	}
	shuttingDown = true;
	// a setting changed in the frame that quits would otherwise never reach the configuration file
	kuConfigHold::MarkHeldChanges();
	// Comes before any system is stopped, because it still needs the variables, the key bindings
	// and the file system.
	WriteConfiguration();

	SHUTDOWN_STEP("session->GetSaveGameManager().CancelToTerminate();\n");
	// Save work is told to stop here, but the worker itself is ended only after the game has shut
	// down.
	if (kuSaveGameManager* manager = session->GetSaveGameManager()) {
		manager->CancelToTerminate();
	}
	SHUTDOWN_STEP("soundSystem->StopAllSounds();\n");
	soundSystem->StopAllSounds();
	if (aviCapturing) {
		SHUTDOWN_STEP("EndAVICapture();\n");
		EndAVICapture();
	}
	SHUTDOWN_STEP("Stop();\n");
	Stop(true);
	SHUTDOWN_STEP("CleanupShell();\n");
	if (game != nullptr) {
		game->Shell_Cleanup();
	}
	SHUTDOWN_STEP("delete loadGUI;\n");
	delete loadGUI;
	loadGUI = nullptr;
	SHUTDOWN_STEP("delete renderWorld;\n");
	// The worlds go back to the systems that made them, so this must come before those systems
	// shut down. The pointers are set to null so that later steps cannot reach a freed world.
	renderSystem->FreeRenderWorld(renderWorld);
	renderWorld = nullptr;
	SHUTDOWN_STEP("delete soundWorld;\n");
	soundSystem->FreeSoundWorld(soundWorld);
	soundWorld = nullptr;
	SHUTDOWN_STEP("delete menuSoundWorld;\n");
	soundSystem->FreeSoundWorld(menuSoundWorld);
	menuSoundWorld = nullptr;
	SHUTDOWN_STEP("session->ShutdownSoundRelatedSystems();\n");
	// The part of the session that depends on sound goes first, while the sound system is still
	// up.
	session->ShutdownSoundRelatedSystems();
	SHUTDOWN_STEP("session->Shutdown();\n");
	session->Shutdown();
	if (game != nullptr) {
		SHUTDOWN_STEP("game->Leaderboards_Shutdown();\n");
		game->Leaderboards_Shutdown();
	}
	SHUTDOWN_STEP("uiManager->Shutdown();\n");
	uiManager->Shutdown();
	SHUTDOWN_STEP("soundSystem->Shutdown();\n");
	soundSystem->Shutdown();
	SHUTDOWN_STEP("usercmdGen->Shutdown();\n");
	usercmdGen->Shutdown();
	SHUTDOWN_STEP("eventLoop->Shutdown();\n");
	eventLoop->Shutdown();
	SHUTDOWN_STEP("declManager->Shutdown();\n");
	DeclManagerShutdown();
	// the game thread draws through the renderer: it ends first
	gameThread.StopThread(true);
	SHUTDOWN_STEP("renderSystem->Shutdown();\n");
	renderSystem->Shutdown();
	SHUTDOWN_STEP("commonDialog.Shutdown();\n");
	commonDialog.Shutdown();
	SHUTDOWN_STEP("UnloadGameDLL();\n");
	if (game != nullptr) {
		game->Shutdown();
	}
	SHUTDOWN_STEP("saveFile.Clear( true );\n");
	saveFile.Clear(true);
	SHUTDOWN_STEP("stringsFile.Clear( true );\n");
	stringsFile.Clear(true);
	SHUTDOWN_STEP("CloseLogFile();\n");
	// Must come before the file system shuts down, which has to close the handle. It also turns
	// the log variable off, so the remaining steps do not open a new file.
	CloseLogFile();
	// No command and no job is issued once the game has shut down.
	if (kuSaveGameManager* manager = session->GetSaveGameManager()) {
		manager->EndWorker();
	}
	parallelJobManager->Shutdown();
	SHUTDOWN_STEP("fileSystem->Shutdown( false );\n");
	fileSystem->Shutdown(false);
	SHUTDOWN_STEP("Sys_Shutdown();\n");
	Sys_Shutdown();
	SHUTDOWN_STEP("console->Shutdown();\n");
	console->Shutdown();
	SHUTDOWN_STEP("kuKeyInput::Shutdown();\n");
	kuKeyInput::Shutdown();
	SHUTDOWN_STEP("cvarSystem->Shutdown();\n");
	cvarSystem->Shutdown();
	SHUTDOWN_STEP("cmdSystem->Shutdown();\n");
	cmdSystem->Shutdown();
	SHUTDOWN_STEP("ClearWarnings( GAME_NAME \" shutdown\" );\n");
	ClearWarnings(GAME_NAME " shutdown");
	SHUTDOWN_STEP("warningCaption.Clear();\n");
	// ClearWarnings has just given the caption a new text, so it is emptied after that call, and
	// before kuLib shuts down below.
	warningCaption.Clear();
	SHUTDOWN_STEP("errorList.Clear();\n");
	errorList.clear();
	// commonLocal is a global that outlives this method; clear alone would keep the storage until
	// its destructor runs.
	errorList.shrink_to_fit();
	SHUTDOWN_STEP("kuLib::ShutDown();\n");
	kuLib::ShutDown();
	initialized = false;
}

void kuCommonLocal::Quit() {
	if (errorState != 0) {
		// no orderly shut-down while an error is reported, and never a success
		Sys_Error("%s", errorMessage);
	}
	Shutdown();
	Sys_Quit();
}

bool kuCommonLocal::JapaneseCensorship() const {
	return com_japaneseCensorship.GetBool() || systemLanguageJapanese;
}

kuSession* kuCommonLocal::Session() {
	return session;
}

bool kuCommonLocal::ButtonState(int key) {
	return usercmdGen->ButtonState(key) == 1;
}

bool kuCommonLocal::KeyState(int key) {
	return usercmdGen->KeyState(key) == 1;
}

const char* kuCommonLocal::KeysFromBinding(const char* bind) {
	return kuKeyInput::KeysFromBinding(bind);
}

const char* kuCommonLocal::BindingFromKey(const char* key) {
	return kuKeyInput::BindingFromKey(key);
}

currentGame_t kuCommonLocal::GetCurrentGame() const {
	return gameSwitch->GetCurrentGame();
}

void kuCommonLocal::SwitchToGame(currentGame_t newGame) {
	gameSwitch->SwitchToGame(newGame);
}

kuUserCmdMgr& kuCommonLocal::UserCmdMgr() {
	return gameSwitch->GetUserCmdMgr();
}

void kuCommonLocal::ResetPlayerInput(int playerIndex) {
	UserCmdMgr().ResetPlayerInput(playerIndex);
}

/*
===============================================================================
    Printing
===============================================================================
*/

void kuCommonLocal::BeginRedirect(char* buffer, int buffersize, void (*flush)(const char*)) {
	// An incomplete request is ignored and a redirect already in place stays. Redirects do not
	// nest: a valid second call takes over from the first.
	if (buffer == nullptr || buffersize == 0 || flush == nullptr) {
		return;
	}
	redirectBuffer = buffer;
	redirectBufferSize = buffersize;
	redirectFlush = flush;
	*redirectBuffer = '\0';
}

void kuCommonLocal::EndRedirect() {
	// Hands over what has gathered since the last flush. Without an active redirect the function
	// pointer is null and the buffer is not touched.
	if (redirectFlush != nullptr && redirectBuffer[0] != '\0') {
		redirectFlush(redirectBuffer);
	}
	redirectBuffer = nullptr;
	redirectBufferSize = 0;
	redirectFlush = nullptr;
}

void kuCommonLocal::CloseLogFile() {
	if (logFileHandle != nullptr) {
		// Set to 0 before the close, so that text printed while closing does not make WriteLogFile
		// open the file again.
		com_logFile.SetInteger(0);
		fileSystem->CloseFile(logFileHandle);
		logFileHandle = nullptr;
	}
}

void kuCommonLocal::Printf(const char* fmt, ...) {
	va_list argptr;
	va_start(argptr, fmt);
	VPrintf(fmt, argptr);
	va_end(argptr);
}

void kuCommonLocal::VPrintf(const char* fmt, va_list args) {
	// Text printed before the variables exist, or after they are gone, is dropped, since
	// everything below reads variables.
	if (cvarSystem == nullptr || !cvarSystem->IsInitialized()) {
		return;
	}
	char msg[MAX_PRINT_MSG_SIZE];
	int stamp = 0;
	// At 12500 ms, mode 1 gives "[12.50]" in seconds and any other nonzero mode gives "[12500]" in
	// milliseconds.
	if (com_timestampPrints.GetInteger() == 1) {
		stamp = snprintf(msg, sizeof(msg), "[%5.2f]", Sys_Milliseconds() * 0.001f);
	} else if (com_timestampPrints.GetInteger() != 0) {
		stamp = snprintf(msg, sizeof(msg), "[%i]", Sys_Milliseconds());
	}
	// Formatting uses up an argument list, so a copy is taken and the caller's stays usable.
	va_list copy;
	va_copy(copy, args);
	// vsnprintf returns the length the text would have needed, not what it wrote. Together with
	// the stamp, a total of 4096 or more means the text was cut.
	const int length = vsnprintf(msg + stamp, sizeof(msg) - stamp, fmt, copy) + stamp;
	va_end(copy);
	if (length >= MAX_PRINT_MSG_SIZE) {
		// A cut message still ends its line: 4094 characters, a newline and the terminator. The
		// notice goes straight to the terminal, so it does not come back through this method.
		msg[MAX_PRINT_MSG_SIZE - 2] = '\n';
		msg[MAX_PRINT_MSG_SIZE - 1] = '\0';
		Sys_Printf("kuCommon::VPrintf: truncated to %d characters\n", (int)strlen(msg) - 1);
	}

	if (redirectBuffer != nullptr) {
		// Flushes first when the new text would not fit. With a buffer of 1024, 1000 characters
		// waiting and 23 new ones reach 1023 and cause a flush. A message longer than the whole
		// buffer is cut by snprintf. Redirected text skips the filter, the console and the log.
		if ((int)(strlen(msg) + strlen(redirectBuffer)) >= redirectBufferSize - 1) {
			redirectFlush(redirectBuffer);
			redirectBuffer[0] = '\0';
		}
		const size_t used = strlen(redirectBuffer);
		snprintf(redirectBuffer + used, redirectBufferSize - used, "%s", msg);
		return;
	}

	if (com_printFilter.GetString()[0] != '\0') {
		// any one of the ";" pieces, in any case
		const std::string filter = com_printFilter.GetString();
		bool pass = false;
		// "foo;bar" is tried as "foo" and then "bar", and one match is enough. An empty piece, as
		// after a closing ";", matches nothing.
		for (size_t start = 0; start <= filter.size() && !pass;) {
			size_t end = filter.find(';', start);
			if (end == std::string::npos) {
				end = filter.size();
			}
			const std::string piece = filter.substr(start, end - start);
			pass = !piece.empty() && kuStr::FindText(msg, piece.c_str(), false) >= 0;
			start = end + 1;
		}
		if (!pass) {
			return;
		}
	}

	if (kuLib::mainThreadInitialized && !kuLib::IsMainThread()) {
		// the console and log belong to the main thread: it prints these when the frame joins
		QueueThreadMessage(false, msg);
		return;
	}
	OutputText(msg);
}

void kuCommonLocal::QueueThreadMessage(bool warning, const char* text) {
	// Any thread may add messages, so the list is touched only under this lock. The text is
	// copied, since the caller's buffer is on its stack.
	std::lock_guard<std::mutex> lock(threadMessageLock);
	threadMessages.push_back({warning, text});
}

void kuCommonLocal::PrintThreadMessages() {
	std::vector<threadMessage_t> messages;
	{
		std::lock_guard<std::mutex> lock(threadMessageLock);
		// The list is taken over in one swap and printed after the lock is released, so other
		// threads are not held up by the console or the log file.
		messages.swap(threadMessages);
	}
	for (threadMessage_t& m : messages) {
		if (m.warning) {
			// Runs the whole of Warning again, now on the main thread, which prints the text and
			// enters it in the warning list.
			Warning("%s", m.text.c_str());
		} else {
			// This text was stamped and filtered when it was queued, so it skips VPrintf.
			// OutputText changes its argument, hence the writable copy.
			std::vector<char> text(m.text.begin(), m.text.end());
			text.push_back('\0');
			OutputText(text.data());
		}
	}
}

void kuCommonLocal::OutputText(char* msg) {
	console->Print(msg);
	// Strips the colour codes in place, so the console must be served first and the message must
	// be writable. The terminal and the log get plain text.
	kuStr::RemoveColors(msg);
	Sys_Printf("%s", msg);
	WriteLogFile(msg);

	// No redraw while a fatal error is reported.
	if (errorState != 1 && refreshOnPrint) {
		UpdateScreen(false, true);
	}
}

void kuCommonLocal::LogText(const char* text) {
	// Unlike VPrintf, text from other threads is dropped here, not queued. Nor does it go to the
	// terminal or cause a redraw.
	if (kuLib::mainThreadInitialized && !kuLib::IsMainThread()) {
		return;
	}
	std::vector<char> msg(text, text + strlen(text) + 1);
	console->Print(msg.data());
	kuStr::RemoveColors(msg.data());
	WriteLogFile(msg.data());
}

void kuCommonLocal::WriteLogFile(const char* msg) {
	if (com_logFile.GetInteger() != 0 && !logFileFailed && fileSystem->IsInitialized()) {
		// Opens the file on the first write after the file system is up. Opening may print, which
		// leads back here, and logFileOpening keeps that inner call from opening it again.
		if (logFileHandle == nullptr && !logFileOpening) {
			logFileOpening = true;
			const char* name = com_logFileName.GetString()[0] != '\0' ? com_logFileName.GetString() : "vconsole.log";
			logFileHandle = fileSystem->OpenFileWrite(name);
			if (logFileHandle == nullptr) {
				// the run goes on without a log rather than ending over it
				logFileFailed = true;
				logFileOpening = false;
				// The failure is recorded before this warning, because the warning is itself
				// printed through this method and would otherwise try the file again.
				Warning("failed to open log file '%s'\n", name);
				return;
			}
			logFileOpening = false;
			if (com_logFile.GetInteger() >= 2) {
				logFileHandle->ForceFlush();
			}
			const time_t now = time(nullptr);
			struct tm local;
			char when[64];
			asctime_r(localtime_r(&now, &local), when);
			// Comes back into this method with the handle already set, so this line is written
			// ahead of the message that caused the file to open. asctime_r ends its text with a
			// newline of its own.
			Printf("log file '%s' opened on %s\n", name, when);
		}
		if (logFileHandle != nullptr) {
			logFileHandle->Write(msg, (int)strlen(msg));
			logFileHandle->Flush();
		}
	}
}

void kuCommonLocal::DPrintf(const char* fmt, ...) {
	if (!cvarSystem->IsInitialized() || !com_developer.GetBool()) {
		return;
	}
	char msg[MAX_PRINT_MSG_SIZE];
	va_list argptr;
	va_start(argptr, fmt);
	FormatInto(msg, sizeof(msg), fmt, argptr);
	va_end(argptr);
	// Developer output does not redraw the screen; the earlier setting is put back afterwards.
	const bool refresh = refreshOnPrint;
	refreshOnPrint = false;
	Printf("^1%s", msg);
	refreshOnPrint = refresh;
}

void kuCommonLocal::DWarning(const char* fmt, ...) {
	if (!com_developer.GetBool()) {
		return;
	}
	char msg[MAX_PRINT_MSG_SIZE];
	va_list argptr;
	va_start(argptr, fmt);
	FormatInto(msg, sizeof(msg), fmt, argptr);
	va_end(argptr);
	Printf("^3WARNING: %s\n", msg);
}

void kuCommonLocal::Warning(const char* fmt, ...) {
	char msg[MAX_PRINT_MSG_SIZE];
	va_list argptr;
	va_start(argptr, fmt);
	FormatInto(msg, sizeof(msg), fmt, argptr);
	va_end(argptr);
	if (kuLib::mainThreadInitialized && !kuLib::IsMainThread()) {
		// Queued without the prefix, since PrintThreadMessages passes it through this method
		// again.
		QueueThreadMessage(true, msg);
		return;
	}
	Printf("^3WARNING: ^1%s\n", msg);
	// A warning is printed each time, but a text enters the list once, and only until 256 are
	// held.
	if (warningList.size() >= MAX_WARNING_LIST) {
		return;
	}
	for (const std::string& w : warningList) {
		if (w == msg) {
			return;
		}
	}
	warningList.emplace_back(msg);
}

void kuCommonLocal::PrintWarnings() {
	if (warningList.empty()) {
		return;
	}
	Printf("------------- Warnings ---------------\n");
	Printf("during %s...\n", warningCaption.c_str());
	// Printing leaves the list as it is; ClearWarnings empties it.
	for (const std::string& w : warningList) {
		Printf("^3WARNING: ^1%s\n", w.c_str());
	}
	if (warningList.size() >= MAX_WARNING_LIST) {
		Printf("more than %d warnings\n", MAX_WARNING_LIST);
	} else {
		Printf("%d warnings\n", (int)warningList.size());
	}
}

void kuCommonLocal::ClearWarnings(const char* reason) {
	warningCaption = reason;
	warningList.clear();
	warningList.shrink_to_fit();
}

/*
===============================================================================
    Errors
===============================================================================
*/

void kuCommonLocal::Error(const char* fmt, ...) {
	refreshOnPrint = false;
	// Code 2 is an error the program can go on from: it needs a running renderer and fs_copyfiles
	// at 0. In all other cases the code is 1 and the program ends.
	int code = renderSystem->IsOpenGLRunning() && cvarSystem->GetCVarInteger("fs_copyfiles") == 0 ? 2 : 1;
	if (errorState == 1) {
		// an error while a fatal one is reported: out at once, still as a failure
		Sys_Error("%s", errorMessage);
	}
	// An error raised while a recoverable one is still being handled ends the program.
	if (errorState == 2) {
		code = 1;
	}
	// The fifth error in a row, each within 99 ms of the one before, is fatal.
	const int now = Sys_Milliseconds();
	if (now - lastErrorTime <= 99) {
		// After a quiet spell, errors at 1000, 1050, 1100, 1150 and 1200 ms set the count to 0, 1,
		// 2, 3 and 4, and the last one turns fatal.
		if (++errorCount >= 4) {
			code = 1;
		}
	} else {
		errorCount = 0;
	}
	lastErrorTime = now;
	// Set before stopping and printing, so that an error raised by those steps is recognised as
	// nested.
	errorState = code;

	va_list argptr;
	va_start(argptr, fmt);
	FormatInto(errorMessage, sizeof(errorMessage), fmt, argptr);
	va_end(argptr);
	// Only an error that ends the program goes to the clipboard: a recoverable one must not take the user's.
	if (code == 1) {
		Sys_SetClipboardData(errorMessage);
	}
	bool known = false;
	for (const std::string& e : errorList) {
		known = known || e == errorMessage;
	}
	if (!known) {
		errorList.emplace_back(errorMessage);
	}

	// On the game thread the map stays until the main thread takes the error: it may be rendering it.
	if (!kuLib::mainThreadInitialized || kuLib::IsMainThread()) {
		Stop(true);
	}
	Printf("********************\nERROR: %s\n********************\n", errorMessage);

	if (code == 2) {
		// The error counts as handled once it is thrown, and this is the last chance to reset the
		// state. If it stayed at 2, the next error would be fatal and Quit would end in Sys_Error.
		errorState = 0;
		throw kuException(errorMessage);
	}
	if (cvarSystem->GetCVarBool("r_fullscreen")) {
		cmdSystem->BufferCommandText(EXEC_NOW, "vid_restart partial windowed\n");
	}
	Sys_Error("%s", errorMessage);
}

// The text of a fatal error goes to an open log file as well, so that the log ends with what ended the run. Written
// straight to the file: the print path may be what failed.
void kuCommonLocal::LogFatalText(const char* text) {
	// Writes only to a log that is already open and never opens one.
	if (logFileHandle != nullptr) {
		logFileHandle->Write(text, (int)strlen(text));
		logFileHandle->Flush();
	}
}

void kuCommonLocal::FatalError(const char* fmt, ...) {
	va_list argptr;
	// Any state other than 0 takes the path below, including a recoverable error still being
	// handled.
	if (errorState == 0) {
		errorState = 1;
		va_start(argptr, fmt);
		FormatInto(errorMessage, sizeof(errorMessage), fmt, argptr);
		va_end(argptr);
		LogFatalText(va("FATAL: %s\n", errorMessage));
		// A fatal error can come before the variables exist, so this is tested before reading one.
		if (cvarSystem->IsInitialized() && cvarSystem->GetCVarBool("r_fullscreen")) {
			cmdSystem->BufferCommandText(EXEC_NOW, "vid_restart partial windowed\n");
		}
		Sys_SetFatalError(errorMessage);
		Sys_Error("%s", errorMessage);
	}
	// An error while a fatal one is handled: both are told, and the program still ends as a failure through
	// Sys_Error, which hands the display back and flushes the terminal once, however often it is entered.
	Sys_Printf("FATAL: recursed fatal error:\n%s\n", errorMessage);
	// The first message must be written out before the new one overwrites the same buffer.
	LogFatalText(va("FATAL: recursed fatal error:\n%s\n", errorMessage));
	va_start(argptr, fmt);
	FormatInto(errorMessage, sizeof(errorMessage), fmt, argptr);
	va_end(argptr);
	Sys_Printf("%s\n", errorMessage);
	LogFatalText(va("%s\n", errorMessage));
	Sys_Error("%s", errorMessage);
}
