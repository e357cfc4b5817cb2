// A small program on the platform layer alone: shows its paths, time texts,
// folder listings and processor facts, and takes the single-instance lock.
//   PlatformHost [folder]   shows everything, listing the folder
//   "+set name value" arguments set variables first
//   PlatformHost hold       takes the lock and keeps it until standard input ends
//   PlatformHost error      ends through the fatal error path
//   PlatformHost window     opens the game window, swaps, moves it between kinds and
//                           closes it through its close event

#include <SDL.h>
#include <unistd.h>

#include <cstring>
#include <ctime>

#include "framework/Common.h"
#include "framework/console/CVarSystem.h"
#include "framework/console/CmdSystem.h"
#include "framework/files/FileSystem.h"
#include "kulib/Str.h"
#include "kulib/containers/Sort.h"
#include "sys/GLimp.h"
#include "sys/Input.h"
#include "sys/Sys.h"

namespace {

void StartServices() {
	kuLib::sys = sys;
	kuLib::common = common;
	kuLib::cvarSystem = cvarSystem;
	kuLib::fileSystem = fileSystem;
	kuLib::Init();
	cmdSystem->Init();
	cvarSystem->Init();
	kuCVar::RegisterStaticVars();
}

bool closeAsked = false;
void Close_f(const kuCmdArgs& args) {
	closeAsked = true;
}

// What the renderer's start-up and a player closing the window do.
void RunWindow() {
	glimpParms_t parms = {};
	parms.x = 40;
	parms.y = 40;
	parms.width = 640;
	parms.height = 480;
	if (!GLimp_Init(parms)) {
		Sys_Printf("window: failed\n");
		Sys_Quit();
	}
	Sys_InitInput();
	auto getString = reinterpret_cast<const unsigned char* (*)(unsigned int)>(GLimp_ExtensionPointer("glGetString"));
	Sys_Printf("version: %s\n", reinterpret_cast<const char*>(getString(0x1F02)));
	Sys_Printf("profile: %d, colour %d, depth %d, stencil %d\n", glimpConfig.contextProfile, glimpConfig.colorBits,
	           glimpConfig.depthBits, glimpConfig.stencilBits);
	for (int i = 0; i < 3; i++) {
		GLimp_SwapBuffers();
	}
	parms.fullScreenMonitor = -1;
	Sys_Printf("borderless: %s\n", GLimp_SetScreenParms(parms) ? "ok" : "failed");
	GLimp_SwapBuffers();
	parms.fullScreenMonitor = 0;
	Sys_Printf("windowed: %s\n", GLimp_SetScreenParms(parms) ? "ok" : "failed");
	GLimp_SwapBuffers();

	cmdSystem->RemoveCommand("quit");
	cmdSystem->AddCommand("quit", Close_f, CMD_SYSTEM, "ends the window run");
	SDL_Event close = {};
	close.type = SDL_WINDOWEVENT;
	close.window.event = SDL_WINDOWEVENT_CLOSE;
	close.window.windowID = SDL_GetWindowID(SDL_GL_GetCurrentWindow());
	SDL_PushEvent(&close);
	Sys_GenerateEvents();
	cmdSystem->ExecuteCommandBuffer();
	Sys_Printf("close: %s\n", closeAsked ? "quit" : "ignored");
	Sys_Quit();  // takes the window and the input down
}

void ShowListing(const char* folder, const char* extension) {
	kuList<kuStr> list;
	const int count = Sys_ListFiles(folder, extension, list);
	// the system's order is arbitrary; sorted for the reader
	for (int i = 1; i < list.Num(); i++) {
		for (int j = i; j > 0 && kuStr::Cmp(list[j].c_str(), list[j - 1].c_str()) < 0; j--) {
			kuStr t = list[j];
			list[j] = list[j - 1];
			list[j - 1] = t;
		}
	}
	Sys_Printf("list %s \"%s\": %d\n", folder, extension, count);
	for (int i = 0; i < list.Num(); i++) {
		Sys_Printf("  %s\n", list[i].c_str());
	}
}

}  // namespace

int main(int argc, char** argv) {
	Sys_SetCommandLine(argc, argv);
	Sys_CreateConsole();
	Sys_Milliseconds();
	StartServices();
	// "+set name value" as the engine's start-up applies it; the first other argument is the mode
	const char* mode = "";
	for (int i = 1; i < argc; i++) {
		if (strcmp(argv[i], "+set") == 0 && i + 2 < argc) {
			cvarSystem->SetCVarString(argv[i + 1], argv[i + 2]);
			i += 2;
		} else if (mode[0] == '\0') {
			mode = argv[i];
		}
	}

	if (strcmp(mode, "error") == 0) {
		Sys_Error("host error %d", 42);
	}

	Sys_Init();
	if (strcmp(mode, "window") == 0) {
		RunWindow();
	}
	if (Sys_AlreadyRunning()) {
		Sys_Quit();  // as the engine's start-up does
	}
	Sys_Printf("lock: held\n");
	if (strcmp(mode, "hold") == 0) {
		char c;
		while (read(STDIN_FILENO, &c, 1) > 0) {
		}
		Sys_Quit();
	}

	Sys_Printf("exe: %s\n", Sys_EXEPath());
	Sys_Printf("base: %s\n", Sys_DefaultBasePath());
	Sys_Printf("save: %s\n", Sys_DefaultSavePath());
	Sys_Printf("user: %s\n", Sys_GetCurrentUser());
	Sys_Printf("now: %s\n", Sys_TimeStampToStr(static_cast<int64_t>(time(nullptr))));
	Sys_Printf("uptime: %s\n", Sys_SecToStr(Sys_Milliseconds() / 1000));
	Sys_Printf("language: %s\n", Sys_DefaultLanguage());

	cpuInfo_t info;
	GetCPUInfo(info);
	Sys_Printf("processor: %s\n", sys->GetProcessorString());
	Sys_Printf("processor bits: 0x%x\n", sys->GetProcessorId());
	Sys_Printf("processors: %d packages, %d cores, %d logical, %d nodes\n", info.processorPackageCount,
	           info.processorCoreCount, info.logicalProcessorCount, info.numaNodeCount);
	Sys_Printf("memory: %d MB\n", Sys_GetSystemRam());

	if (mode[0] != '\0') {
		ShowListing(mode, "/");
		ShowListing(mode, "");
	}
	Sys_Quit();
}
