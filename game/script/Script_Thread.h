#ifndef GAME_SCRIPT_SCRIPT_THREAD_H
#define GAME_SCRIPT_SCRIPT_THREAD_H

// A script thread: runs one compiled function on its own interpreter until
// the script waits, pauses or ends. Every living thread is on the thread
// list, in creation order, under a number unique among them (never 0).
// A timed wait resumes through the thread's own "<execute>" event; a wait for
// an entity through ObjectMoveDone; a wait for a thread when that thread is
// deleted. An ended thread deletes itself on the next event service unless
// its owner deletes it (ManualDelete). All on the game thread; no locks.

#include "cm/CollisionModel.h"
#include "game/Class.h"
#include "game/script/Script_Interpreter.h"
#include "kulib/Dict.h"
#include "kulib/Str.h"
#include "kulib/containers/List.h"

class kuCmdArgs;
class kuEntity;
struct function_t;

extern const kuEventDef EV_Thread_Execute;      // "<execute>": runs a waiting thread
extern const kuEventDef EV_Thread_SetCallback;  // "<script_setcallback>": answered by entities a thread may wait for
extern const kuEventDef EV_Thread_Wait;         // "wait" (seconds)
extern const kuEventDef EV_Thread_WaitFrame;    // "waitFrame"

class kuThread : public kuClass {
public:
	CLASS_PROTOTYPE(kuThread);

	kuThread();
	// Runs func as a method of self.
	kuThread(kuEntity* self, const function_t* func);
	explicit kuThread(const function_t* func);
	// A thread call: func runs on the last args bytes source pushed (for self when given).
	kuThread(const kuInterpreter* source, const function_t* func, int args);
	kuThread(const kuInterpreter* source, kuEntity* self, const function_t* func, int args);
	~kuThread() override;

	void Save(kuSaveGame* savefile) const;
	// A damaged record ends the load through the reader's error.
	void Restore(kuRestoreGame* savefile);

	// ---- class-wide ----
	static kuThread* CurrentThread() { return currentThread; }
	static int CurrentThreadNum() { return currentThread != nullptr ? currentThread->threadNumber : 0; }
	static kuThread* GetThread(int num);
	static const kuList<kuThread*>& GetThreads() { return threadList; }
	// Ends every living thread whose name begins with name up to its first "*" (case-sensitive).
	static void KillThread(const char* name);
	static void KillThread(int num);
	// Wakes thread num when it waits for ent; 0 wakes nobody.
	static void ObjectMoveDone(int threadnum, kuEntity* ent);
	static bool BeginMultiFrameEvent(kuEntity* ent, const kuEventDef* event);
	static void EndMultiFrameEvent(kuEntity* ent, const kuEventDef* event);
	// Deletes every thread, newest first; numbering starts over.
	static void Restart();
	// "listThreads"
	static void ListThreads_f(const kuCmdArgs& args);
	// Results of events, into the program's return registers.
	static void ReturnString(const char* text);
	static void ReturnFloat(float value);
	static void ReturnInt(int value);
	static void ReturnVector(const kuVec3& vec);
	static void ReturnEntity(const kuEntity* ent);

	// The result of the last trace event of any thread.
	static trace_s trace;

	// ---- running ----
	// Cancels a pending run and runs at once; true when the script ended.
	bool Start();
	// Runs delay ms from now through the event queue.
	void DelayedStart(int delay);
	// Runs now; true when the script ended.
	bool Execute();
	// The owner runs the thread itself (Execute every frame) instead of the event queue.
	void ManualControl();
	// The thread object survives the end of its function; the owner deletes it.
	void ManualDelete() { interpreter.TerminateOnExit(false); }
	// The owner's pointer to this thread: a deletion by anyone else (Restart) clears it, so the owner
	// neither runs nor deletes a thread that is gone.
	void SetOwnerReference(kuThread** reference) { ownerReference = reference; }
	void CallFunction(const function_t* func, bool clearStack);
	void CallFunction(kuEntity* self, const function_t* func, bool clearStack);
	// For a thread whose stack is in use now: the call replaces the stack at its next run, due at once.
	void DelayedCall(kuEntity* self, const function_t* func);
	// What the last CallFunction entered (the frame commands' report); not saved.
	const function_t* GetFunction() const { return calledFunction; }
	kuEntity* GetSelf() const { return calledSelf; }

	// ---- waiting ----
	void ClearWaitFor();
	void Pause();
	void End();
	void WaitMS(int ms);
	void WaitSec(float seconds);
	void WaitFrame();
	// Pauses until thread (which must live) is deleted, or entity number ent reports its move done.
	void WaitForThread(kuThread* thread);
	void WaitForEntity(int ent);
	bool IsWaiting() const;
	bool IsWaitingFor(const kuEntity* ent) const;
	void ObjectMoveDone(kuEntity* ent);
	// thread has ended: wakes this one when it waited for it.
	void ThreadCallback(kuThread* ended);

	// ---- state ----
	void SetThreadName(const char* name) { threadName = name; }
	const char* GetThreadName() const { return threadName.c_str(); }
	int GetThreadNum() const { return threadNumber; }
	kuInterpreter& GetInterpreter() { return interpreter; }
	const kuInterpreter& GetInterpreter() const { return interpreter; }
	bool IsDoneProcessing() const { return interpreter.IsDoneProcessing(); }
	bool IsDying() const { return interpreter.IsThreadDying(); }
	bool IsManuallyControlled() const { return manuallyControlled; }
	// Inside its own Execute (perhaps under another thread's): its stack is in use.
	bool IsExecuting() const { return executing > 0; }
	kuDict& GetThreadArgs() { return threadArgs; }
	kuThread* GetWaitThread() const { return waitThread; }
	int GetWaitEntity() const { return waitEntity; }
	int GetWaitUntil() const { return waitUntil; }
	int GetLastRunTime() const { return lastRunTime; }
	int GetCreatedAt() const { return createdAt; }

	// The thread's status and its interpreter's report, through the game's print.
	void DisplayInfo() const;
	// Report with the script position; Error does not return.
	void Warning(const char* fmt, ...) const KU_PRINTF(2, 3);
	[[noreturn]] void Error(const char* fmt, ...) const KU_PRINTF(2, 3);

private:
	friend class kuThreadTestAccess;  // the tests set the number counter

	static kuThread* currentThread;
	static kuList<kuThread*> threadList;
	static int threadIndex;

	kuThread* waitThread = nullptr;
	int waitEntity;
	int waitUntil;
	kuInterpreter interpreter;
	kuDict threadArgs;
	int threadNumber;
	kuStr threadName;
	int lastRunTime;
	int createdAt;
	bool manuallyControlled;
	int executing = 0;                            // nesting of its Execute calls; not saved, a restore runs none
	const function_t* delayedFunction = nullptr;  // the call DelayedCall left for the next run
	int delayedSelf = 0;                          // its entity by spawn identifier, gone by then or not
	const function_t* calledFunction = nullptr;
	kuEntity* calledSelf = nullptr;
	kuThread** ownerReference = nullptr;  // not saved: the owner sets it again
	int executePosts = 0;                 // "<execute>" events it may have in the queue; 0 when it surely has none

	void RemoveFromList();
	// Every change of waitThread goes here, so that the count of waiting threads holds.
	void SetWaitThread(kuThread* thread);
	// Cancels its "<execute>" events, without a search of the queue when it posted none.
	void CancelExecute();
	void PostExecute(int delay);

	void Init();
	void DebugCreated() const;
	// Takes the thread off the list again when starting its function failed.
	void Abandon();
	void Event_Execute();

	// The built-in events scripts call on their thread.
	void Event_TerminateThread(int num);
	void Event_Pause();
	void Event_Wait(float time);
	void Event_WaitFrame();
	void Event_WaitFor(kuEntity* ent);
	void Event_WaitForThread(int num);
	void Event_Print(const char* text);
	void Event_PrintLn(const char* text);
	void Event_Say(const char* text);
	void Event_Assert(float value);
	void Event_Warning(const char* text);
	void Event_Error(const char* text);
	void Event_SetCvar(const char* name, const char* value);
	void Event_GetCvar(const char* name);
	void Event_Random(float range);
	void Event_RandomInt(int range);
	void Event_GetSine(float angle);
	void Event_GetCosine(float angle);
	void Event_GetArcSine(float a);
	void Event_GetArcCosine(float a);
	void Event_GetSquareRoot(float value);
	void Event_VecNormalize(const kuVec3& vec);
	void Event_VecLength(const kuVec3& vec);
	void Event_VecDotProduct(const kuVec3& a, const kuVec3& b);
	void Event_VecCrossProduct(const kuVec3& a, const kuVec3& b);
	void Event_VecToAngles(const kuVec3& vec);
	void Event_VecToOrthoBasisAngles(const kuVec3& vec);
	void Event_RotateVector(const kuVec3& vec, const kuVec3& ang);
	void Event_AngToForward(const kuVec3& ang);
	void Event_AngToRight(const kuVec3& ang);
	void Event_AngToUp(const kuVec3& ang);
	void Event_StrLen(const char* text);
	void Event_StrLeft(const char* text, int num);
	void Event_StrRight(const char* text, int num);
	void Event_StrSkip(const char* text, int num);
	void Event_StrMid(const char* text, int start, int num);
	void Event_StrToFloat(const char* text);
	void Event_GetTime();
	void Event_GetFrameTime();
	void Event_GetTicsPerSecond();
	void Event_IsClient();
	void Event_IsMultiplayer();
	void Event_InfluenceActive();
	void Event_KillThread(const char* name);
	void Event_SetThreadName(const char* name);
	void Event_GetEntity(const char* name);
	void Event_Spawn(const char* classname);
	void Event_CopySpawnArgs(kuEntity* ent);
	void Event_SetSpawnArg(const char* key, const char* value);
	void Event_SpawnString(const char* key, const char* defaultvalue);
	void Event_SpawnFloat(const char* key, float defaultvalue);
	void Event_SpawnVector(const char* key, const kuVec3& defaultvalue);
	void Event_Trigger(kuEntity* ent);
	void Event_RadiusDamage(const kuVec3& origin, kuEntity* inflictor, kuEntity* attacker, kuEntity* ignore,
	                        const char* damageDefName, float dmgPower);
	void Event_ClearPersistantArgs();
	void Event_SetPersistantArg(const char* key, const char* value);
	void Event_GetPersistantString(const char* key);
	void Event_GetPersistantFloat(const char* key);
	void Event_GetPersistantVector(const char* key);
	void Event_Trace(const kuVec3& start, const kuVec3& end, const kuVec3& mins, const kuVec3& maxs, int contents_mask,
	                 kuEntity* passEntity);
	void Event_TracePoint(const kuVec3& start, const kuVec3& end, int contents_mask, kuEntity* passEntity);
	void Event_GetTraceFraction();
	void Event_GetTraceEndPos();
	void Event_GetTraceNormal();
	void Event_GetTraceEntity();
	void Event_GetTraceJoint();
	void Event_GetTraceBody();
	void Event_DebugLine(const kuVec3& color, const kuVec3& start, const kuVec3& end, float lifetime);
	void Event_DebugArrow(const kuVec3& color, const kuVec3& start, const kuVec3& end, int size, float lifetime);
	void Event_DebugCircle(const kuVec3& color, const kuVec3& origin, const kuVec3& dir, float radius, int numSteps,
	                       float lifetime);
	void Event_DebugBounds(const kuVec3& color, const kuVec3& mins, const kuVec3& maxs, float lifetime);
	void Event_DrawText(const char* text, const kuVec3& origin, float scale, const kuVec3& color, int align,
	                    float lifetime);
	void Event_SetCamera(kuEntity* ent);
	void Event_FirstPerson();
	void Event_FadeIn(const kuVec3& color, float time);
	void Event_FadeOut(const kuVec3& color, float time);
	void Event_FadeTo(const kuVec3& color, float alpha, float time);
	void Event_StartMusic(const char* name);
	void Event_CacheSoundShader(const char* name);
	void Event_SetShaderParm(int parmnum, float value);
	void Event_OnSignal(int signal, kuEntity* ent, const char* func);
	void Event_ClearSignalThread(int signal, kuEntity* ent);
};

#endif
