#ifndef GAME_SCRIPT_SCRIPT_THREAD_H
#define GAME_SCRIPT_SCRIPT_THREAD_H

// A script thread: runs one compiled function on its own interpreter. Every
// live thread is on the thread list, in creation order; an ended thread
// removes itself on the next event service unless only the game deletes it
// (ManualDelete).

#include "game/Class.h"
#include "game/script/Script_Interpreter.h"
#include "kulib/Str.h"
#include "kulib/containers/List.h"

class kuCmdArgs;
class kuEntity;
struct function_t;

extern const kuEventDef EV_Thread_Execute;  // "<execute>": runs a delayed thread

class kuThread : public kuClass {
public:
	CLASS_PROTOTYPE(kuThread);

	kuThread();
	explicit kuThread(const function_t* func);
	// A thread call: func runs on the last args bytes source pushed, for self when given.
	kuThread(const kuInterpreter* source, kuEntity* self, const function_t* func, int args);
	~kuThread() override;

	// The running thread, or null.
	static kuThread* CurrentThread() { return currentThread; }
	// "listThreads": prints every live thread.
	static void ListThreads_f(const kuCmdArgs& args);
	static const kuList<kuThread*>& GetThreads() { return threadList; }
	static void DeleteAllThreads();

	void ManualDelete() { manualDelete = true; }
	bool IsManualDelete() const { return manualDelete; }
	void SetThreadName(const char* name) { threadName = name; }
	const char* GetThreadName() const { return threadName.c_str(); }
	int GetThreadNum() const { return threadNum; }
	const function_t* GetFunction() const { return function; }
	kuInterpreter& GetInterpreter() { return interpreter; }
	bool IsDoneProcessing() const { return done; }

	// Runs at once; true when the thread finished.
	bool Start();
	// Runs on the thread service delay ms from now.
	void DelayedStart(int delay);
	// Runs until the function ends or waits; true when it ended.
	bool Execute();
	// Sets the thread up to run func for self; clearStack drops what it was running.
	void CallFunction(kuEntity* self, const function_t* func, bool clearStack);
	// The entity the last called function runs for, or null.
	kuEntity* GetSelf() const { return self; }

	// Report with the script position; Error stops the thread and does not return.
	void Warning(const char* fmt, ...) const KU_PRINTF(2, 3);
	[[noreturn]] void Error(const char* fmt, ...) const KU_PRINTF(2, 3);

private:
	static kuThread* currentThread;
	static kuList<kuThread*> threadList;
	static int threadIndex;

	const function_t* function;
	kuEntity* self = nullptr;
	kuInterpreter interpreter;
	kuStr threadName;
	int threadNum;
	bool manualDelete;
	bool done;

	void Init();
	// Takes the thread off the list again when starting its function failed.
	void Abandon();
	void Event_Execute();
};

#endif
