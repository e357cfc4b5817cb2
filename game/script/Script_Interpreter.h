#ifndef GAME_SCRIPT_SCRIPT_INTERPRETER_H
#define GAME_SCRIPT_SCRIPT_INTERPRETER_H

// The script interpreter: one per script thread. A call stack of 64 frames
// and one 0x3000-byte locals stack of pushed arguments and locals; a run is
// at most five million statements. The statement step covers the value
// opcodes; the run loop owns the call, thread, return and push rows.
//
// A pointer value (the ADDRESS opcode's result, 8 bytes) holds the entity's
// spawn-identifier reference and the field offset, never a raw address: each
// store through it looks the entity up again and does nothing once the entity
// is gone, so a wait or a removal between ADDRESS and STOREP cannot write into
// freed data, and a saved pointer stays meaningful.

#include <cstdint>

#include "game/Event.h"
#include "kulib/Lib.h"
#include "kulib/math/Math.h"

class kuClass;
class kuEntity;
class kuRestoreGame;
class kuSaveGame;
class kuScriptObject;
class kuStr;
class kuThread;
class kuVarDef;
struct function_t;
struct statement_t;

// One call-stack entry: where the caller resumes.
struct prstack_t {
	int s;                // the caller's instruction index plus 1
	const function_t* f;  // the caller's function; null for the entry of the first function
	int stackbase;        // the caller's locals base
};

class kuInterpreter {
public:
	static constexpr int LOCALSTACK_SIZE = 0x3000;
	static constexpr int MAX_STACK_DEPTH = 64;
	// Statements one Execute may run; the last of them is the runaway error.
	static constexpr int RUN_BUDGET = 5000000;

	kuInterpreter();
	~kuInterpreter();
	kuInterpreter(const kuInterpreter&) = delete;
	kuInterpreter& operator=(const kuInterpreter&) = delete;

	// Runs the event named eventName on object with the argument words the
	// interpreter built from the script's values (one per argument: an integer,
	// a float's bits in the low half, or a pointer). False for an unknown event
	// or an object whose class has no handler.
	static bool CallEvent(kuClass* object, const char* eventName, intptr_t words[D_EVENT_MAXARGS]);

	// Runs statement instructionPointer of gameLocal.program over the current frame and sets
	// instructionPointer to the statement that runs next. False, with nothing done, for the call,
	// thread, return and push opcodes, which Execute runs; an opcode above BITOR is the error
	// "Bad opcode %i".
	bool ExecuteStatement(int& instructionPointer);

	// The integer part the remainder and bitwise opcodes take (saturating, NaN 0) and their remainder
	// (0 by -1, whose quotient overflows); the divisor is not 0. The compiler folds with these, so
	// folded and run-time values agree.
	static int IntegerPart(float value) { return kuMath::ClampedInt(value); }
	static int Remainder(int dividend, int divisor) { return (divisor == -1) ? 0 : dividend % divisor; }

	// An integral value as an integer ("%d", "%.0f" beyond the int range), others with "%f"; in a static
	// buffer.
	static const char* FloatToString(float value);

	// ---- running ----
	void Reset();
	// clearStack starts over; otherwise the call is nested in what runs now.
	void EnterFunction(const function_t* func, bool clearStack);
	// Pushes the entity as the function's "self" first.
	void EnterObjectFunction(kuEntity* self, const function_t* func, bool clearStack);
	// Starts func on the last argSize bytes that source pushed.
	void ThreadCall(const kuInterpreter* source, const function_t* func, int argSize);
	void LeaveFunction(const kuVarDef* returnDef);
	// Runs until a wait, a multi-frame event or the end; true when the thread is dying.
	bool Execute();
	void CallEvent(const function_t* func, int argsize);
	void CallSysEvent(const function_t* func, int argsize);

	bool BeginMultiFrameEvent(kuEntity* ent, const kuEventDef* event);
	void EndMultiFrameEvent(kuEntity* ent, const kuEventDef* event);
	bool MultiFrameEventInProgress() const { return multiFrameEvent != nullptr; }

	// ---- reports ----
	// "%s(%d): Thread '%s': %s" at the statement being run, through the engine's warning.
	void Warning(const char* fmt, ...) const KU_PRINTF(2, 3);
	// The stack trace, then the engine's error with the script position.
	[[noreturn]] void Error(const char* fmt, ...) const KU_PRINTF(2, 3);
	void StackTrace() const;
	void DisplayInfo() const;
	int CurrentLine() const;
	const char* CurrentFile() const;
	// The value of a variable seen from the function at that call depth (-1: the current one).
	bool GetRegisterValue(const char* name, kuStr& out, int scopeDepth) const;

	kuThread* GetThread() const { return thread; }
	void SetThread(kuThread* t) { thread = t; }
	const function_t* GetCurrentFunction() const { return currentFunction; }
	int GetCallstackDepth() const { return callStackDepth; }
	const prstack_t* GetCallstack() const { return callStack; }
	bool IsDoneProcessing() const { return doneProcessing; }
	bool IsThreadDying() const { return threadDying; }
	void DoneProcessing() { doneProcessing = true; }
	void ThreadDying() { threadDying = true; }
	void TerminateOnExit(bool terminate) { terminateOnExit = terminate; }
	bool TerminatesOnExit() const { return terminateOnExit; }
	void SetDebug(bool on) { debug = on; }
	int InstructionIndex() const { return currentStatement; }

	// The game entity of an entity value, or null; its script object when it has data, or null.
	static kuEntity* GetEntity(int entityValue);
	static kuScriptObject* GetScriptObject(int entityValue);

	void Save(kuSaveGame* savefile) const;
	// A damaged record ends the load through the reader's error.
	void Restore(kuRestoreGame* savefile);

	// The name reports give when no thread owns the interpreter.
	const char* threadName = "";

	// LOCALSTACK_SIZE bytes that never move, kept by the interpreters for their next ones: a thread's
	// creation neither allocates nor clears them anew. Only the bytes below localstackUsed hold anything
	// (a frame's locals are cleared as it is entered).
	unsigned char* localstack;
	int localstackUsed;
	int localstackBase;

private:
	prstack_t callStack[MAX_STACK_DEPTH];
	int callStackDepth;
	int maxStackDepth;
	int maxLocalstackUsed;
	const function_t* currentFunction;
	int currentStatement;  // the instruction index
	int popParms;          // what the current event call pops when it returns
	const kuEventDef* multiFrameEvent;
	kuEntity* eventEntity;
	kuThread* thread;
	bool doneProcessing;
	bool threadDying;
	bool terminateOnExit;
	bool debug;

	unsigned char* Storage(const kuVarDef* def);
	// One statement other than a call, return or push (false for those, which Execute runs).
	bool RunStatement(int& instructionPointer);
	int FieldOffset(const kuVarDef* def);
	// The script-object data of entity value n with room for size bytes at offset, or null.
	unsigned char* FieldOf(int entityValue, int offset, int size) const;
	unsigned char* PointerTarget(const kuVarDef* pointer, int size);
	void StoreObjectEntity(unsigned char* dest, int entityValue, const kuVarDef* typed) const;

	const char* ThreadName() const;
	void PushCallStack();
	void EnterFrame(const function_t* func, bool clearStack);
	void PopParms(int size);
	unsigned char* PushSlot(int size);
	void Push(int op, const kuVarDef* value);
	// EnterFunction's and LeaveFunction's work, built into the run loop.
	void EnterCall(const function_t* func, bool clearStack);
	void LeaveCall(const kuVarDef* returnDef);
	void ClearReturn(char returnType);
	// Marshals the event's arguments from start on the locals stack; false when an "e" was missing.
	bool MarshalArgs(const function_t* func, int start, intptr_t data[D_EVENT_MAXARGS]);
	void ObjectCall(const statement_t& st, bool asThread);
};

#endif
