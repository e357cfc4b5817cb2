#ifndef GAME_SCRIPT_SCRIPT_THREAD_H
#define GAME_SCRIPT_SCRIPT_THREAD_H

// A script thread. For now only its type record and the running thread, which
// is none until the interpreter runs threads.

#include "game/Class.h"

class kuCmdArgs;

class kuThread : public kuClass {
public:
	CLASS_PROTOTYPE(kuThread);

	// The running thread, or null.
	static kuThread* CurrentThread() { return currentThread; }
	// "listThreads": the running threads (none until the interpreter runs threads).
	static void ListThreads_f(const kuCmdArgs& args);

	// Report with the script position; Error stops the thread and does not return.
	void Warning(const char* fmt, ...) const KU_PRINTF(2, 3);
	[[noreturn]] void Error(const char* fmt, ...) const KU_PRINTF(2, 3);

private:
	static kuThread* currentThread;
};

#endif
