// Process entry: keeps the arguments, starts the engine core with the command
// line and runs its frames until it quits.

#include "framework/Common.h"
#include "framework/GameLink.h"
#include "sys/Sys.h"
#include "sys/posix/PosixLocal.h"

int main(int argc, char** argv) {
	// before SDL starts, which would take these signals for itself
	kuPosix::InstallTerminationHandlers();
	Sys_SetCommandLine(argc, argv);
	Sys_SetPhysicalWorkMemory(192 << 20, 1 << 30);
	Sys_CreateConsole();
	// the millisecond clock counts from here
	Sys_Milliseconds();
	Sys_FPU_SetPrecision(2);
	// the game is linked in
	Com_LinkGame();
	try {
		// the words as given: tokenising the joined line again would keep only its first 64
		common->Init(argc - 1, argv + 1, nullptr);
		for (;;) {
			Sys_FPU_EnableExceptions(0);
			common->Frame();
		}
	} catch (const kuException& e) {
		// An error that escapes the engine ends the program as a failure.
		Sys_Error("%s", e.GetError());
	}
	return 0;
}
