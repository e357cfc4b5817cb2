#ifndef KULIB_COMMON_H
#define KULIB_COMMON_H

// The engine core's interface as the base library and the platform layer see
// it. The engine core (framework/Common.h) implements it and installs it as
// kuLib::common; this header lives here so that the base library reaches the
// engine core without including engine headers.

#include <cstdarg>

#include "kulib/Lib.h"

// A recoverable error: thrown by kuCommon::Error, caught by the frame.
class kuException {
public:
	static const int MAX_ERROR_LEN = 2048;
	char error[MAX_ERROR_LEN];

	explicit kuException(const char* text = "");
	const char* GetError() const { return error; }
};

class kuCommon {
public:
	virtual ~kuCommon() {}

	// Main thread. Starts every system in order; ends the program on failure.
	virtual void Init(int argc, const char* const* argv, const char* cmdline) = 0;
	// Stops every system in reverse order; kuLib is stopped last.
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

	// The session's match state; no match until the session exists.
	virtual bool IsMultiplayer() { return false; }
	virtual bool IsServer() { return false; }
	virtual bool IsClient() { return false; }
};

#endif
