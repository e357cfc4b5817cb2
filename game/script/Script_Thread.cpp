#include "game/script/Script_Thread.h"

#include <cstdarg>
#include <cstdlib>

#include "framework/Common.h"
#include "game/Game_local.h"
#include "game/script/Script_Program.h"
#include "kulib/CmdArgs.h"
#include "kulib/Str.h"

const kuEventDef EV_Thread_Execute("<execute>", nullptr);

CLASS_DECLARATION(kuClass, kuThread)
EVENT(EV_Thread_Execute, kuThread::Event_Execute)
END_CLASS

kuThread* kuThread::currentThread = nullptr;
kuList<kuThread*> kuThread::threadList;
int kuThread::threadIndex = 0;

kuThread::kuThread() : function(nullptr) {
	Init();
}

kuThread::kuThread(const function_t* func) : function(func) {
	Init();
	if (func != nullptr) {
		threadName = func->Name();
		try {
			interpreter.EnterFunction(func, false);
		} catch (...) {
			Abandon();
			throw;
		}
	}
}

kuThread::kuThread(const kuInterpreter* source, kuEntity* selfEnt, const function_t* func, int args) : function(func) {
	Init();
	self = selfEnt;
	try {
		interpreter.ThreadCall(source, func, args);
	} catch (...) {
		Abandon();
		throw;
	}
}

void kuThread::Init() {
	threadNum = ++threadIndex;
	threadName = va("thread_%d", threadNum);
	manualDelete = false;
	done = function == nullptr;
	interpreter.SetThread(this);
	threadList.Append(this);
}

void kuThread::Abandon() {
	threadList.Remove(this);
}

kuThread::~kuThread() {
	threadList.Remove(this);
	if (currentThread == this) {
		currentThread = nullptr;
	}
}

void kuThread::DeleteAllThreads() {
	// each deletion takes the thread off the list
	while (threadList.Num() > 0) {
		delete threadList[threadList.Num() - 1];
	}
}

bool kuThread::Execute() {
	kuThread* previous = currentThread;
	currentThread = this;
	try {
		done = interpreter.Execute();
	} catch (...) {
		currentThread = previous;
		throw;
	}
	currentThread = previous;
	return done;
}

void kuThread::CallFunction(kuEntity* selfEnt, const function_t* func, bool clearStack) {
	self = selfEnt;
	function = func;
	done = func == nullptr;
	if (func == nullptr) {
		return;
	}
	if (selfEnt != nullptr) {
		interpreter.EnterObjectFunction(selfEnt, func, clearStack);
	} else {
		interpreter.EnterFunction(func, clearStack);
	}
}

bool kuThread::Start() {
	CancelEvents(&EV_Thread_Execute);
	return Execute();
}

void kuThread::DelayedStart(int delay) {
	CancelEvents(&EV_Thread_Execute);
	PostEventMS(&EV_Thread_Execute, delay < 0 ? 0 : delay);
}

void kuThread::Event_Execute() {
	if (Execute() && !manualDelete) {
		PostEventMS(&EV_Remove, 0);
	}
}

void kuThread::ListThreads_f(const kuCmdArgs&) {
	for (int i = 0; i < threadList.Num(); i++) {
		const kuThread* thread = threadList[i];
		const function_t* func = thread->function;
		const kuProgram& program = gameLocal.program;
		gameLocal.Printf("%3i: %-20s : %s(%d)\n", thread->threadNum, thread->threadName.c_str(),
		                 func != nullptr ? program.GetFilename(func->filenum) : "",
		                 func != nullptr ? program.GetLineNumberForStatement(func->firstStatement) : 0);
	}
	gameLocal.Printf("%d active threads\n\n", threadList.Num());
}

// Both carry the script position through the interpreter.
void kuThread::Warning(const char* fmt, ...) const {
	char text[1024];
	va_list argptr;
	va_start(argptr, fmt);
	kuStr::vsnPrintf(text, sizeof(text), fmt, argptr);
	va_end(argptr);
	interpreter.Warning("%s", text);
}

void kuThread::Error(const char* fmt, ...) const {
	char text[1024];
	va_list argptr;
	va_start(argptr, fmt);
	kuStr::vsnPrintf(text, sizeof(text), fmt, argptr);
	va_end(argptr);
	interpreter.Error("%s", text);
}
