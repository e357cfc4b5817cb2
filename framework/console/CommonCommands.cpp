// The engine core's own console variables and its diagnostic and control
// commands. Each variable is declared where the core reads it too; a second
// declaration of the same name and default merges with this one.

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "framework/Common.h"
#include "framework/CommonLocal.h"
#include "framework/console/CVarSystem.h"
#include "framework/console/CmdSystem.h"
#include "framework/decls/DeclManager.h"
#include "framework/files/FileSystem.h"
#include "game/Game.h"
#include "renderer/RenderSystem.h"
#include "renderer/images/Image.h"
#include "renderer/models/ModelManager.h"
#include "sound/sound.h"
#include "sys/Session.h"
#include "sys/Sys.h"
#include "ui/UserInterface.h"

namespace {

// Sets up console variables and commands through static objects: each kuCVar gives a name, a
// default and flags, and each kuCommandLink near the end ties a typed name to a handler above it.
// Handlers check arguments where they need them, then hand the work to the engine's global
// systems. The error, freeze and crash handlers refuse to act unless the developer variable is
// set. VersionText, which supplies the default of si_version, formats into a static buffer so that
// the pointer it returns outlives the call.
const char* VersionText() {
	static char text[128];
	snprintf(text, sizeof(text), "%s.%d%s %s %s %s", "PELDRIX 1", 1400, "", "linux-x64", __DATE__, __TIME__);
	return text;
}

kuCVar si_version("si_version", VersionText(), CVAR_SYSTEM | CVAR_SERVERINFO | CVAR_READONLY, "engine version");
kuCVar com_allowConsole("com_allowConsole", "1", CVAR_BOOL | CVAR_SYSTEM | CVAR_INITONLY,
                        "allow toggling console with the tilde key");
// Read by Error_f, Freeze_f and Crash_f; at the default of 0 each of them prints a refusal and
// returns.
kuCVar com_developer("developer", "0", CVAR_BOOL | CVAR_SYSTEM | CVAR_NOTCHEAT, "developer mode");
kuCVar com_speeds("com_speeds", "0", CVAR_BOOL | CVAR_SYSTEM | CVAR_NOTCHEAT, "show engine timings");
kuCVar com_showFPS("com_showFPS", "0", CVAR_INTEGER | CVAR_SYSTEM | CVAR_ARCHIVE | CVAR_NOTCHEAT,
                   "show frames rendered per second. 0: off 1: default qvz values, 2: only show FPS (classic view)");
kuCVar com_showMemoryUsage("com_showMemoryUsage", "0", CVAR_BOOL | CVAR_SYSTEM | CVAR_NOTCHEAT,
                           "show total and per frame memory usage");
kuCVar com_updateLoadSize("com_updateLoadSize", "0", CVAR_BOOL | CVAR_SYSTEM | CVAR_NOTCHEAT,
                          "update the load size after loading a map");
kuCVar com_productionMode("com_productionMode", "0", CVAR_BOOL | CVAR_SYSTEM,
                          "0 - no special behavior, 1 - building a production build, 2 - running a production build");
kuCVar com_japaneseCensorship("com_japaneseCensorship", "0", CVAR_NOTCHEAT, "Enable Japanese censorship");
kuCVar preload_CommonAssets("preload_CommonAssets", "1", CVAR_BOOL | CVAR_SYSTEM, "preload common assets");
kuCVar net_inviteOnly("net_inviteOnly", "1", CVAR_BOOL | CVAR_ARCHIVE,
                      "whether or not the private server you create allows friends to join or invite only");
kuCVar com_pause("com_pause", "0", CVAR_BOOL | CVAR_SYSTEM | CVAR_NOTCHEAT,
                 "set to 1 to pause game, to 0 to unpause again");
kuCVar com_engineHz("com_engineHz", "60", CVAR_FLOAT | CVAR_ARCHIVE, "Frames per second the engine runs at", 10.0f,
                    1024.0f);
kuCVar com_skipIntroVideos("com_skipIntroVideos", "1", CVAR_BOOL, "skips intro videos");

// A count typed on the console: huge or negative values may not overflow what uses them.
int ClampedCount(const char* text) {
	// strtoll stops at its own limits instead of wrapping, and the clamp then brings the result
	// into int range: "5000000000" gives 2147483647, "-5" gives 0, and text that doesn't start
	// with a number also gives 0.
	const long long v = strtoll(text, nullptr, 10);
	return v < 0 ? 0 : v > 0x7fffffff ? 0x7fffffff : (int)v;
}

void WritePrecache_f(const kuCmdArgs& args) {
	if (args.Argc() != 2) {
		common->Printf("USAGE: writePrecache <execFile>\n");
		return;
	}
	kuStr path = args.Argv(1);
	path.DefaultFileExtension(".cfg");
	kuFile* f = fileSystem->OpenFileWrite(path.c_str(), "fs_savepath");
	if (f == nullptr) {
		common->Warning("couldn't open %s", path.c_str());
		return;
	}
	// The three managers write to the same open file, so their commands land in it in this order:
	// decls, models, then user interface.
	declManager->WritePrecacheCommands(f);
	renderModelManager->WritePrecacheCommands(f);
	uiManager->WritePrecacheCommands(f);
	fileSystem->CloseFile(f);
}

void Error_f(const kuCmdArgs& args) {
	if (!com_developer.GetBool()) {
		common->Printf("error may only be used in developer mode\n");
		return;
	}
	// The presence of an argument counts, not its text: `error` takes the drop path and `error x`
	// the fatal one.
	if (args.Argc() > 1) {
		common->FatalError("Testing fatal error");
	}
	common->Error("Testing drop error");
}

void Freeze_f(const kuCmdArgs& args) {
	if (args.Argc() != 2) {
		common->Printf("freeze <seconds>\n");
		return;
	}
	if (!com_developer.GetBool()) {
		common->Printf("freeze may only be used in developer mode\n");
		return;
	}
	const double seconds = atof(args.Argv(1));
	const int start = Sys_Milliseconds();
	// A busy loop, so the calling thread does nothing else until the time is up. The test uses <=,
	// so `freeze 0` still spins until the clock has moved by a millisecond, while a negative
	// number ends at once. Text that isn't a number reads as 0.
	while ((Sys_Milliseconds() - start) * 0.001 <= seconds) {
	}
}

void Crash_f(const kuCmdArgs& args) {
	if (!com_developer.GetBool()) {
		common->Printf("crash may only be used in developer mode\n");
		return;
	}
	// on purpose: no shut-down step runs
	std::abort();
}

void Quit_f(const kuCmdArgs& args) {
	common->Quit();
}

void Hitch_f(const kuCmdArgs& args) {
	// Without exactly one argument the pause is 100 ms. The thread sleeps here, where Freeze_f
	// keeps it spinning, and developer mode isn't needed.
	const int milliseconds = args.Argc() == 2 ? ClampedCount(args.Argv(1)) : 100;
	std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

void TestFormattingSizes_f(const kuCmdArgs& args) {
	common->Printf(" sizeof( int32 ): %zu bytes\n", sizeof(int32_t));
	common->Printf(" sizeof( int64 ): %zu bytes\n", sizeof(int64_t));
}

void PrintMemInfo_f(const kuCmdArgs& args) {
	MemInfo_t mi;
	// Set before the calls below, so the map name is already in the struct when both systems
	// receive it.
	mi.filebase = commonLocal.loadedMapName;
	renderSystem->PrintMemInfo(&mi);
	soundSystem->PrintMemInfo(&mi);
	const int assets = mi.imageAssetsTotal + mi.modelAssetsTotal + mi.soundAssetsTotal;
	mi.assetTotals = assets;
	common->Printf(" Used image memory: %s bytes\n", kuStr::FormatNumber(mi.imageAssetsTotal).c_str());
	common->Printf(" Used model memory: %s bytes\n", kuStr::FormatNumber(mi.modelAssetsTotal).c_str());
	common->Printf(" Used sound memory: %s bytes\n", kuStr::FormatNumber(mi.soundAssetsTotal).c_str());
	common->Printf(" Used asset memory: %s bytes\n", kuStr::FormatNumber(assets).c_str());
	// Opened for append, so each run adds one line and the lines of earlier runs stay for
	// comparison. If the open fails, the console lines above are already out and the command ends
	// without a message.
	kuFile* f = fileSystem->OpenFileAppend("maps/printmeminfo.txt", false, "fs_savepath");
	if (f == nullptr) {
		return;
	}
	f->Printf("total(%s ) image(%s ) model(%s ) sound(%s ): %s\n", kuStr::FormatNumber(mi.total).c_str(),
	          kuStr::FormatNumber(mi.imageAssetsTotal).c_str(), kuStr::FormatNumber(mi.modelAssetsTotal).c_str(),
	          kuStr::FormatNumber(mi.soundAssetsTotal).c_str(), mi.filebase.c_str());
	fileSystem->CloseFile(f);
}

void StartBuild_f(const kuCmdArgs& args) {
	globalImages->StartBuild();
}

void FinishBuild_f(const kuCmdArgs& args) {
	// There may be no game object; the image build is then finished without this step. When there
	// is one, its media is cached before FinishBuild is called, not after.
	if (game != nullptr) {
		game->CacheDictionaryMedia(nullptr);
	}
	// Any extra argument turns the flag on, whatever it says: even `finishBuild 0` passes true.
	globalImages->FinishBuild(args.Argc() > 1);
}

void Disconnect_f(const kuCmdArgs& args) {
	session->QuitMatch();
}

kuCommandLink printMemInfoLink("printMemInfo", PrintMemInfo_f, "prints memory debugging data");
kuCommandLink startBuildLink("startBuild", StartBuild_f, "prepares to make a build");
kuCommandLink finishBuildLink("finishBuild", FinishBuild_f, "finishes the build process");
kuCommandLink writePrecacheLink("writePrecache", WritePrecache_f, "writes precache commands");
kuCommandLink disconnectLink("disconnect", Disconnect_f, "disconnects from a game");
kuCommandLink errorLink("error", Error_f, "causes an error");
kuCommandLink freezeLink("freeze", Freeze_f, "freezes the game for a number of seconds");
kuCommandLink crashLink("crash", Crash_f, "causes a crash");
kuCommandLink quitLink("quit", Quit_f, "quits the game");
// A second name for the same handler, so quit and exit can't drift apart.
kuCommandLink exitLink("exit", Quit_f, "exits the game");
kuCommandLink hitchLink("hitch", Hitch_f, "hitches the game");
kuCommandLink testFormattingSizesLink("testFormattingSizes", TestFormattingSizes_f, "test printf format security");

}  // namespace
