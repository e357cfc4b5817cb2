// The engine core. For now it starts and stops the base library and owns
// the print, warning and error paths, writing to standard output in place
// of the console.

#include "framework/Common.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "framework/CVarSystem.h"
#include "framework/CmdSystem.h"
#include "framework/CoreServices.h"
#include "framework/FileSystem.h"
#include "kulib/CmdArgs.h"
#include "kulib/Heap.h"
#include "kulib/ParallelJobList.h"
#include "kulib/Str.h"
#include "kulib/math/Simd.h"
#include "sys/Sys.h"

namespace {

const int MAX_PRINT_MSG_SIZE = 4096;
const int MAX_WARNING_LIST = 256;

enum errorParm_t {
	ERP_NONE,
	ERP_FATAL,     // the program ends
	ERP_DROP       // the frame leaves the game
};

class kuCommonLocal : public kuCommon {
public:
	void Init(int argc, const char* const* argv, const char* cmdline) override;
	void Shutdown() override;
	[[noreturn]] void Quit() override;
	bool IsInitialized() const override { return initialized; }
	void Frame() override;

	void SetRefreshOnPrint(bool set) override { refreshOnPrint = set; }
	void Printf(const char* fmt, ...) override KU_PRINTF(2, 3);
	void VPrintf(const char* fmt, va_list arg) override;
	void Warning(const char* fmt, ...) override KU_PRINTF(2, 3);
	void DWarning(const char* fmt, ...) override KU_PRINTF(2, 3);
	[[noreturn]] void Error(const char* fmt, ...) override KU_PRINTF(2, 3);
	[[noreturn]] void FatalError(const char* fmt, ...) override KU_PRINTF(2, 3);

private:
	bool initialized = false;
	bool refreshOnPrint = false;
	errorParm_t errorState = ERP_NONE;
	int lastErrorTime = -1000000;  // no error yet
	int errorCount = 0;
	char errorMessage[MAX_PRINT_MSG_SIZE] = "";
	std::vector<std::string> warningList;
	std::vector<std::string> errorList;
};

kuCommonLocal commonLocal;

kuCVar com_forceGenericSIMD("com_forceGenericSIMD", "0", CVAR_BOOL | CVAR_SYSTEM | CVAR_NOTCHEAT,
							"force generic platform independent SIMD");
kuCVar com_developer("developer", "0", CVAR_BOOL | CVAR_SYSTEM | CVAR_NOTCHEAT, "developer mode");

kuCommandLink showStringMemoryLink("showStringMemory", kuStr::ShowMemoryUsage_f, "shows memory used by strings");

// Minimal until the engine core's own commands exist.
void Quit_f(const kuCmdArgs& args) {
	common->Quit();
}
kuCommandLink quitLink("quit", Quit_f, "exits the game");

}  // namespace

kuCommon* common = &commonLocal;

/*
===============================================================================
	Start-up, frame and shut-down
===============================================================================
*/

void kuCommonLocal::Init(int argc, const char* const* argv, const char* cmdline) {
	try {
		Com_StartCoreServices(::common, [] {
			kuSIMD::InitProcessor("vork", com_forceGenericSIMD.GetBool());
			com_forceGenericSIMD.ClearModified();
		});
		parallelJobManager->Init();

		initialized = true;
		Printf("--- Common Initialization Complete ---\n");
	} catch (kuException&) {
		Sys_Error("Error during initialization");
	}
}

void kuCommonLocal::Shutdown() {
	initialized = false;
	parallelJobManager->Shutdown();
	Com_StopCoreServices();
}

void kuCommonLocal::Quit() {
	Shutdown();
	Sys_Quit();
}

void kuCommonLocal::Frame() {
	kuLib::frameNumber++;
	if (com_forceGenericSIMD.IsModified()) {
		kuSIMD::InitProcessor("vork", com_forceGenericSIMD.GetBool());
		com_forceGenericSIMD.ClearModified();
	}
	// Minimal until the event loop exists: typed console lines run through the command buffer.
	Sys_GenerateEvents();
	for (sysEvent_t ev = Sys_GetEvent(); ev.type != SEV_NONE; ev = Sys_GetEvent()) {
		if (ev.type == SEV_CONSOLE && ev.data != nullptr) {
			cmdSystem->BufferCommandText(EXEC_APPEND, static_cast<const char*>(ev.data));
		}
		Mem_Free16(ev.data);
	}
	cmdSystem->ExecuteCommandBuffer();
	// Minimal until tick pacing exists: a frame with nothing to do rests instead of spinning.
	Sys_Sleep(1);
}

/*
===============================================================================
	Printing
===============================================================================
*/

void kuCommonLocal::Printf(const char* fmt, ...) {
	va_list argptr;
	va_start(argptr, fmt);
	VPrintf(fmt, argptr);
	va_end(argptr);
}

void kuCommonLocal::VPrintf(const char* fmt, va_list args) {
	if (!kuLib::IsMainThread()) {
		return;  // other threads have no console; their text is dropped
	}
	char msg[MAX_PRINT_MSG_SIZE];
	va_list copy;
	va_copy(copy, args);
	const int length = vsnprintf(msg, sizeof(msg), fmt, copy);
	va_end(copy);
	if (length >= MAX_PRINT_MSG_SIZE) {
		msg[MAX_PRINT_MSG_SIZE - 2] = '\n';
		msg[MAX_PRINT_MSG_SIZE - 1] = '\0';
		Sys_Printf("kuCommon::VPrintf: truncated to %d characters\n", MAX_PRINT_MSG_SIZE - 2);
	}
	Sys_Printf("%s", msg);
}

void kuCommonLocal::DWarning(const char* fmt, ...) {
	if (!com_developer.GetBool()) {
		return;
	}
	char msg[MAX_PRINT_MSG_SIZE];
	va_list argptr;
	va_start(argptr, fmt);
	vsnprintf(msg, sizeof(msg), fmt, argptr);
	va_end(argptr);
	Printf("^3WARNING: %s\n", msg);
}

void kuCommonLocal::Warning(const char* fmt, ...) {
	if (!kuLib::IsMainThread()) {
		return;
	}
	char msg[MAX_PRINT_MSG_SIZE];
	va_list argptr;
	va_start(argptr, fmt);
	vsnprintf(msg, sizeof(msg), fmt, argptr);
	va_end(argptr);
	Printf("^3WARNING: ^1%s\n", msg);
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

void kuCommonLocal::Error(const char* fmt, ...) {
	refreshOnPrint = false;
	errorParm_t code = ERP_DROP;
	if (errorState == ERP_FATAL) {
		// an error while a fatal one is reported: out at once, still as a failure
		Sys_Error("%s", errorMessage);
	} else if (errorState == ERP_DROP) {
		code = ERP_FATAL;  // an error while reporting one
	}
	// The fifth error in a row, each within 99 ms of the one before, is fatal.
	const int now = Sys_Milliseconds();
	if (now - lastErrorTime <= 99) {
		if (++errorCount >= 4) {
			code = ERP_FATAL;
		}
	} else {
		errorCount = 0;
	}
	lastErrorTime = now;
	errorState = code;

	va_list argptr;
	va_start(argptr, fmt);
	vsnprintf(errorMessage, sizeof(errorMessage), fmt, argptr);
	va_end(argptr);
	bool known = false;
	for (const std::string& e : errorList) {
		known = known || e == errorMessage;
	}
	if (!known) {
		errorList.emplace_back(errorMessage);
	}

	Printf("********************\nERROR: %s\n********************\n", errorMessage);
	if (code == ERP_DROP) {
		errorState = ERP_NONE;
		throw kuException(errorMessage);
	}
	Sys_Error("%s", errorMessage);
}

void kuCommonLocal::FatalError(const char* fmt, ...) {
	va_list argptr;
	if (errorState == ERP_NONE) {
		errorState = ERP_FATAL;
		va_start(argptr, fmt);
		vsnprintf(errorMessage, sizeof(errorMessage), fmt, argptr);
		va_end(argptr);
		Sys_Error("%s", errorMessage);
	}
	Sys_Printf("FATAL: recursed fatal error:\n%s\n", errorMessage);
	va_start(argptr, fmt);
	vsnprintf(errorMessage, sizeof(errorMessage), fmt, argptr);
	va_end(argptr);
	Sys_Printf("%s\n", errorMessage);
	// A second fatal error still ends the program as a failure.
	Sys_Error("%s", errorMessage);
}
