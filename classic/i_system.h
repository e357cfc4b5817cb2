#ifndef CLASSIC_I_SYSTEM_H
#define CLASSIC_I_SYSTEM_H

// The classic code's host services: time, the empty tic command, the heap
// size, debug prints and the one fatal error path.
//
// Every way into the classic code (start-up, the frame, key forwarding,
// console commands, sound start-up) runs inside I_RunEntry. I_Error unwinds
// to the outermost entry, so nothing after the failed call runs with its
// result; that entry quits the classic game on every instance, prints
// "VORK Classic error: ..." on the engine console and asks the engine to
// switch back to the main game, once. Until the classic game is shut down
// (VorkInterface::Shutdown) later entries do nothing.

#include <utility>

#include "classic/ClassicDefs.h"
#include "framework/Common.h"
#include "kulib/Lib.h"

const int MAX_CLASSIC_ERROR = 1024;

// A fatal classic error on its way to the outermost entry.
class kuClassicError : public kuException {
public:
	explicit kuClassicError(const char* text) : kuException(text) {}
};

int I_GetTime();
// The engine's frame sets every instance's time before anything else runs.
void I_SetTime(int time);
ticcmd_t* I_BaseTiccmd();
int I_GetHeapSize();
void I_Init();
void I_Quit();
void I_WaitVBL(int count);
void I_BeginRead();
void I_EndRead();

// Debug print and debug warning: formatted and dropped.
void I_Printf(const char* fmt, ...) KU_PRINTF(1, 2);
void I_PrintfE(const char* fmt, ...) KU_PRINTF(1, 2);
// Formats at most 1024 characters and unwinds to the outermost entry.
[[noreturn]] void I_Error(const char* fmt, ...) KU_PRINTF(1, 2);

// Entry bookkeeping behind I_RunEntry. I_LeaveEntry returns whether the outermost entry was left.
bool I_EnterEntry(bool evenAfterError);
bool I_LeaveEntry();
// Quits the classic game, prints the message and asks for the main game; selects no instance.
void I_ReportError(const char* message);
// Whether an error was reported since the last I_ClearError (done by the shut-down).
bool I_ErrorReported();
void I_ClearError();

// Runs body as a way into the classic code. False when it did not run (an error is pending) or when it ended
// in a classic error, which has then been reported. Entries may nest; the outermost one reports. Other
// exceptions pass through unchanged.
template <class body_t>
bool I_RunEntry(body_t&& body, bool evenAfterError = false) {
	if (!I_EnterEntry(evenAfterError)) {
		return false;
	}
	try {
		std::forward<body_t>(body)();
	} catch (const kuClassicError& error) {
		if (!I_LeaveEntry()) {
			throw;
		}
		I_ReportError(error.GetError());
		return false;
	} catch (...) {
		I_LeaveEntry();
		throw;
	}
	I_LeaveEntry();
	return true;
}

#endif
