/*
 * Runs each script thread in slices: Execute lets the interpreter work until the script ends or a
 * wait call stops it, then posts an "<execute>" event when the wait is a timed one. Waits for an
 * entity or a thread post nothing; ObjectMoveDone or the destructor of the awaited thread turns
 * them back into a DelayedStart. The thread list, the current thread and the two counters below
 * are shared by all threads and must stay in step with creation, waiting and deletion. Save and
 * Restore handle the same fields in the same order.
 */
#include "game/script/Script_Thread.h"

#include <cstdarg>
#include <cstdint>
#include <cstring>

#include "framework/Common.h"
#include "game/Entity.h"
#include "game/Game_local.h"
#include "game/SaveGame.h"
#include "game/SysCvar.h"
#include "game/script/Script_Program.h"
#include "kulib/CmdArgs.h"
#include "kulib/Str.h"

const kuEventDef EV_Thread_Execute("<execute>", nullptr);
const kuEventDef EV_Thread_SetCallback("<script_setcallback>", nullptr, D_EVENT_INTEGER);

// Set for the length of an Execute call and then put back to the thread that was running before,
// so nested runs unwind correctly.
kuThread* kuThread::currentThread = nullptr;
kuList<kuThread*> kuThread::threadList(16);
int kuThread::threadIndex = 0;
trace_s kuThread::trace;

namespace {

// The last entity number doubles as "waits for no entity", so a wait for that number would not
// count as waiting.
const int NO_ENTITY = MAX_GENTITIES - 1;

// No living thread has a number above this one since the last restart (the numbers handed out and
// restored, none taken back): a new number above it needs no search of the list.
int highestNumber = INT32_MIN;
// Living threads that wait for a thread: while none does, a deleted thread has none to wake.
int numThreadWaiters = 0;

// The number after n: 32-bit wrap, and 0 is no thread's.
int NextThreadNumber(int n) {
	// Added unsigned because signed overflow is undefined: INT32_MAX is followed by INT32_MIN, and
	// -1 is followed by 1.
	const int next = static_cast<int>(static_cast<uint32_t>(n) + 1u);
	return next == 0 ? 1 : next;
}

}  // namespace

kuThread::kuThread() {
	Init();
	threadName = va("thread_%d", threadIndex);
	DebugCreated();
}

kuThread::kuThread(kuEntity* self, const function_t* func) {
	Init();
	threadName = self != nullptr ? self->GetName() : "";
	try {
		interpreter.EnterObjectFunction(self, func, false);
	} catch (...) {
		// A constructor that throws gets no destructor call, so without this the list would keep a
		// pointer to freed memory.
		Abandon();
		throw;
	}
	DebugCreated();
}

kuThread::kuThread(const function_t* func) {
	Init();
	threadName = func != nullptr ? func->Name() : "";
	try {
		interpreter.EnterFunction(func, false);
	} catch (...) {
		Abandon();
		throw;
	}
	DebugCreated();
}

kuThread::kuThread(const kuInterpreter* source, const function_t* func, int args)
    : kuThread(source, nullptr, func, args) {}

kuThread::kuThread(const kuInterpreter* source, kuEntity* self, const function_t* func, int args) {
	Init();
	threadName = self != nullptr ? self->GetName() : "";
	try {
		interpreter.ThreadCall(source, func, args);
	} catch (...) {
		Abandon();
		throw;
	}
	DebugCreated();
}

void kuThread::Init() {
	int num = NextThreadNumber(threadIndex);
	// With threadIndex 5 and highestNumber 9, number 6 is looked up and passed over while a living
	// thread holds it; 10 would be taken without a search. After a wrap the numbers lie below
	// highestNumber again, so the search comes back by itself.
	while (num <= highestNumber && GetThread(num) != nullptr) {
		num = NextThreadNumber(num);
	}
	threadIndex = num;
	threadNumber = num;
	if (num > highestNumber) {
		highestNumber = num;
	}
	threadList.Append(this);
	createdAt = gameLocal.time;
	lastRunTime = 0;
	manuallyControlled = false;
	// Also gives waitEntity and waitUntil their first values, as they have no initializers of
	// their own.
	ClearWaitFor();
	interpreter.SetThread(this);
}

void kuThread::DebugCreated() const {
	if (g_debugScript.GetBool()) {
		gameLocal.Printf("%d: create thread (%d) '%s'\n", gameLocal.time, threadNumber, threadName.c_str());
	}
}

void kuThread::Abandon() {
	// The number stays used up: highestNumber is an upper bound, so a gap below it does no harm.
	RemoveFromList();
}

void kuThread::RemoveFromList() {
	// the newest threads end first as a rule, and Restart deletes from the end
	for (int i = threadList.Num() - 1; i >= 0; i--) {
		if (threadList[i] == this) {
			threadList.RemoveIndex(i);
			return;
		}
	}
}

void kuThread::SetWaitThread(kuThread* thread) {
	// Changes the count by the difference: none to A adds 1, A to B adds 0, A to none subtracts 1.
	numThreadWaiters += (thread != nullptr ? 1 : 0) - (waitThread != nullptr ? 1 : 0);
	waitThread = thread;
}

void kuThread::CancelExecute() {
	if (executePosts != 0) {
		CancelEvents(&EV_Thread_Execute);
		executePosts = 0;
	}
}

void kuThread::PostExecute(int delay) {
	PostEventMS(&EV_Thread_Execute, delay);
	executePosts++;
}

kuThread::~kuThread() {
	if (g_debugScript.GetBool()) {
		gameLocal.Printf("%d: end thread (%d) '%s'\n", gameLocal.time, threadNumber, threadName.c_str());
	}
	// Off the list first, so that the loop below does not visit this thread; then its own wait is
	// dropped, so that it no longer counts as a waiter.
	RemoveFromList();
	SetWaitThread(nullptr);
	// The count is tested again on each round, which ends the loop as soon as the last waiter has
	// been released.
	for (int i = 0; numThreadWaiters > 0 && i < threadList.Num(); i++) {
		kuThread* waiter = threadList[i];
		waiter->ThreadCallback(this);
		// a dying waiter is not woken, but must not keep the address of a deleted thread
		if (waiter->waitThread == this) {
			waiter->SetWaitThread(nullptr);
		}
	}
	if (currentThread == this) {
		currentThread = nullptr;
	}
	// Cleared only while it still points here: the owner may have put another thread in its place.
	if (ownerReference != nullptr && *ownerReference == this) {
		*ownerReference = nullptr;
	}
}

// ---- class-wide ---------------------------------------------------------------------------------

kuThread* kuThread::GetThread(int num) {
	for (int i = 0; i < threadList.Num(); i++) {
		if (threadList[i]->threadNumber == num) {
			return threadList[i];
		}
	}
	return nullptr;
}

void kuThread::KillThread(const char* name) {
	const char* star = strchr(name, '*');
	// "door*" and "door" both compare 4 characters, so either one ends "door_1" as well.
	const int len = star != nullptr ? static_cast<int>(star - name) : static_cast<int>(strlen(name));
	for (int i = 0; i < threadList.Num(); i++) {
		if (kuStr::Cmpn(threadList[i]->threadName.c_str(), name, len) == 0) {
			threadList[i]->End();
		}
	}
}

void kuThread::KillThread(int num) {
	if (kuThread* thread = GetThread(num)) {
		thread->End();
	}
}

void kuThread::ObjectMoveDone(int threadnum, kuEntity* ent) {
	if (threadnum == 0) {
		return;
	}
	if (kuThread* thread = GetThread(threadnum)) {
		thread->ObjectMoveDone(ent);
	}
}

bool kuThread::BeginMultiFrameEvent(kuEntity* ent, const kuEventDef* event) {
	if (currentThread == nullptr) {
		gameLocal.Error("kuThread::BeginMultiFrameEvent called without a current thread");
	}
	return currentThread->interpreter.BeginMultiFrameEvent(ent, event);
}

void kuThread::EndMultiFrameEvent(kuEntity* ent, const kuEventDef* event) {
	if (currentThread == nullptr) {
		gameLocal.Error("kuThread::EndMultiFrameEvent called without a current thread");
	}
	currentThread->interpreter.EndMultiFrameEvent(ent, event);
}

void kuThread::Restart() {
	threadIndex = 0;
	highestNumber = INT32_MIN;
	currentThread = nullptr;
	// each deletion takes the thread off the list
	while (threadList.Num() > 0) {
		delete threadList[threadList.Num() - 1];
	}
	threadList.Clear();
	numThreadWaiters = 0;
	memset(&trace, 0, sizeof(trace));
	// After the memset the contact would name entity 0, which is a valid number.
	trace.contact.entityNum = NO_ENTITY;
}

void kuThread::ListThreads_f(const kuCmdArgs&) {
	for (int i = 0; i < threadList.Num(); i++) {
		const kuThread* thread = threadList[i];
		gameLocal.Printf("%3i: %-20s : %s(%d)\n", thread->threadNumber, thread->threadName.c_str(),
		                 thread->interpreter.CurrentFile(), thread->interpreter.CurrentLine());
	}
	gameLocal.Printf("%d active threads\n\n", threadList.Num());
}

void kuThread::ReturnString(const char* text) {
	// The copy is limited to 128 bytes; a longer text is cut.
	kuStr::Copynz(gameLocal.program.ReturnStringDef()->value.stringPtr, text, 128);
}

void kuThread::ReturnFloat(float value) {
	*gameLocal.program.ReturnDef()->value.floatPtr = value;
}

// Scripts get the number as a float, so beyond 16777216 not every int survives: 16777217 comes
// back as 16777216.
void kuThread::ReturnInt(int value) {
	*gameLocal.program.ReturnDef()->value.floatPtr = static_cast<float>(value);
}

void kuThread::ReturnVector(const kuVec3& vec) {
	*gameLocal.program.ReturnDef()->value.vectorPtr = vec;
}

// Shifted by one to keep 0 for "no entity": entity 0 is returned as 1, entity 5 as 6.
void kuThread::ReturnEntity(const kuEntity* ent) {
	*gameLocal.program.ReturnDef()->value.entityNumberPtr = ent != nullptr ? ent->entityNumber + 1 : 0;
}

// ---- running ------------------------------------------------------------------------------------

bool kuThread::Start() {
	// Without this a start already in the queue would run the script a second time.
	CancelExecute();
	return Execute();
}

void kuThread::DelayedStart(int delay) {
	CancelExecute();
	if (delay < 0) {
		delay = 0;
	}
	// at time 0 an event due now would run before the first frame's clock is set
	if (gameLocal.time <= 0) {
		// A delay of 0 becomes 1 here.
		delay++;
	}
	PostExecute(delay);
}

bool kuThread::Execute() {
	// The owner may call every frame; until the timed wait is over the call does nothing and
	// reports the script as not ended.
	if (manuallyControlled && gameLocal.time < waitUntil) {
		return false;
	}
	// In a nested run the stack is still in use further up, so the call is left for a later run. A
	// dying thread drops it.
	if (delayedFunction != nullptr && executing == 0) {
		const function_t* func = delayedFunction;
		delayedFunction = nullptr;
		if (!IsDying()) {
			// the wake-up its last run posted belongs to the stack replaced here
			CancelExecute();
			CallFunction(EntityForSpawnIdOrNull(delayedSelf), func, true);
		}
	}
	lastRunTime = gameLocal.time;
	// Cleared before the script runs, so that a wait found afterwards was set during this run.
	ClearWaitFor();
	// When thread A's script starts thread B, B is current during its run and A again afterwards,
	// also when the interpreter throws.
	kuThread* previous = currentThread;
	currentThread = this;
	bool ended;
	executing++;
	try {
		ended = interpreter.Execute();
	} catch (...) {
		executing--;
		currentThread = previous;
		throw;
	}
	executing--;
	if (ended) {
		End();
		if (interpreter.TerminatesOnExit()) {
			// Deletion goes through the queue rather than happening here, because this object is
			// still in use by this call and its callers. After ManualDelete nothing is posted.
			PostEventMS(&EV_Remove, 0);
		}
	} else if (!manuallyControlled) {
		// At time 1000 a wait of 500 ms gives waitUntil 1500 and a post 500 ms ahead. Waits for an
		// entity or a thread leave waitUntil at 0 and so post nothing here.
		if (waitUntil > lastRunTime) {
			PostExecute(waitUntil - lastRunTime);
		} else if (interpreter.MultiFrameEventInProgress()) {
			// No wait is set, but an event that spans frames is unfinished, so the thread runs
			// again 1 ms later to carry on with it.
			PostExecute(1);
		}
	}
	currentThread = previous;
	return ended;
}

void kuThread::Event_Execute() {
	// this one has come out of the queue
	if (executePosts > 0) {
		executePosts--;
	}
	// Must follow the countdown: Execute may cancel and post anew, and a countdown after that
	// would leave 0 with an event still queued, which CancelExecute would then miss.
	Execute();
}

void kuThread::ManualControl() {
	manuallyControlled = true;
	// A run already queued would otherwise come on top of the owner's own calls.
	CancelExecute();
}

void kuThread::CallFunction(const function_t* func, bool clearStack) {
	ClearWaitFor();
	calledFunction = func;
	// Keeps GetSelf from reporting the entity of an earlier call.
	calledSelf = nullptr;
	interpreter.EnterFunction(func, clearStack);
}

void kuThread::CallFunction(kuEntity* self, const function_t* func, bool clearStack) {
	ClearWaitFor();
	calledFunction = func;
	calledSelf = self;
	interpreter.EnterObjectFunction(self, func, clearStack);
}

void kuThread::DelayedCall(kuEntity* self, const function_t* func) {
	// Holds one call only: a second one before the next run replaces the first. The entity is kept
	// by spawn identifier because it may be removed before that run.
	delayedFunction = func;
	delayedSelf = SpawnIdOfEntity(self);
	DelayedStart(0);
}

// ---- waiting ------------------------------------------------------------------------------------

void kuThread::ClearWaitFor() {
	SetWaitThread(nullptr);
	waitEntity = NO_ENTITY;
	waitUntil = 0;
}

// The wait functions call this first and set their own condition afterwards; the other order would
// wipe it. So a thread has at most one kind of wait at a time.
void kuThread::Pause() {
	ClearWaitFor();
	interpreter.DoneProcessing();
}

// Marks the thread but does not delete it. Threads that wait for it wake at its deletion, so one
// kept by its owner holds them until then.
void kuThread::End() {
	ClearWaitFor();
	interpreter.DoneProcessing();
	interpreter.ThreadDying();
}

namespace {

// The game time ms from now, wide: a script's long wait stops at the clock's end instead of wrapping.
int TimeAfter(long long ms) {
	// At time 2000000000 a wait of 1000000000 ms would reach 3000000000, so it is held at
	// 2147483647.
	const long long until = gameLocal.time + ms;
	return until > INT32_MAX ? INT32_MAX : (until < INT32_MIN ? INT32_MIN : static_cast<int>(until));
}

}  // namespace

void kuThread::WaitMS(int ms) {
	Pause();
	waitUntil = TimeAfter(ms);
}

void kuThread::WaitSec(float seconds) {
	Pause();
	// 0.25 seconds gives 250 ms. NaN fails both comparisons below and counts as 0 ms, as does
	// -4294967296 or less; a huge wait becomes 4294967296 ms, which TimeAfter then limits.
	const float ms = seconds * 1000.0f;
	// compared as a float first: the seconds come from a script and may lie past the int range (or be NaN)
	waitUntil = TimeAfter(ms >= 4294967296.0f ? 4294967296LL : (ms > -4294967296.0f ? static_cast<long long>(ms) : 0));
}

void kuThread::WaitFrame() {
	Pause();
	// A manually controlled thread needs no time: it goes on at its owner's next Execute. The
	// others need one later than lastRunTime, or Execute would post no event.
	if (!manuallyControlled) {
		waitUntil = gameLocal.time + 1;
	}
}

void kuThread::WaitForThread(kuThread* thread) {
	Pause();
	SetWaitThread(thread);
}

void kuThread::WaitForEntity(int ent) {
	Pause();
	waitEntity = ent;
}

bool kuThread::IsWaiting() const {
	// A waitUntil of 0 means no timed wait; one that has been reached no longer counts either.
	return waitThread != nullptr || waitEntity != NO_ENTITY || (waitUntil != 0 && waitUntil > gameLocal.time);
}

bool kuThread::IsWaitingFor(const kuEntity* ent) const {
	return ent != nullptr && waitEntity == ent->entityNumber;
}

void kuThread::ObjectMoveDone(kuEntity* ent) {
	if (IsWaitingFor(ent)) {
		ClearWaitFor();
		// Queued rather than run at once, so the script does not execute in the middle of the
		// caller's work.
		DelayedStart(0);
	}
}

void kuThread::ThreadCallback(kuThread* ended) {
	if (!interpreter.IsThreadDying() && waitThread == ended) {
		ClearWaitFor();
		DelayedStart(0);
	}
}

// ---- reports ------------------------------------------------------------------------------------

void kuThread::DisplayInfo() const {
	const int now = gameLocal.time;
	// a restored thread's times may sit anywhere in the int range: the spans are taken wide
	gameLocal.Printf("%12i: '%s'\n        File: %s(%d)\n     Created: %d (%lld ms ago)\n      Status: ", threadNumber,
	                 threadName.c_str(), interpreter.CurrentFile(), interpreter.CurrentLine(), createdAt,
	                 (long long)now - createdAt);
	if (interpreter.IsThreadDying()) {
		gameLocal.Printf("Dying\n");
	} else if (interpreter.IsDoneProcessing()) {
		gameLocal.Printf("Paused since %d (%lld ms)\n      Reason: ", lastRunTime, (long long)now - lastRunTime);
		// Restore takes waitEntity as it was saved, so it is range-checked before it indexes the
		// entity array. An empty slot gives null, and the report moves on to the next reason.
		const kuEntity* ent = (waitEntity >= 0 && waitEntity < NO_ENTITY) ? gameLocal.entities[waitEntity] : nullptr;
		if (waitThread != nullptr) {
			gameLocal.Printf("Waiting for thread #%3i '%s'\n", waitThread->threadNumber, waitThread->GetThreadName());
		} else if (ent != nullptr) {
			gameLocal.Printf("Waiting for entity #%3i '%s'\n", waitEntity, ent->GetName());
		} else if (waitUntil != 0) {
			gameLocal.Printf("Waiting until %d (%lld ms total wait time)\n", waitUntil,
			                 (long long)waitUntil - lastRunTime);
		} else {
			gameLocal.Printf("None\n");
		}
	} else {
		gameLocal.Printf("Processing\n");
	}
	interpreter.DisplayInfo();
	gameLocal.Printf("\n");
}

// Both carry the script position through the interpreter.
void kuThread::Warning(const char* fmt, ...) const {
	char text[1024];
	va_list argptr;
	va_start(argptr, fmt);
	kuStr::vsnPrintf(text, sizeof(text), fmt, argptr);
	va_end(argptr);
	// Passed as an argument, not as the format, so a percent sign in the finished text is printed
	// as it is.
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

// ---- saving -------------------------------------------------------------------------------------

void kuThread::Save(kuSaveGame* savefile) const {
	// The order of these writes is the record's format: a field added here must be read at the
	// same place in Restore.
	savefile->WriteInt(threadNumber);
	savefile->WriteObject(waitThread);
	savefile->WriteInt(waitEntity);
	savefile->WriteInt(waitUntil);
	interpreter.Save(savefile);
	savefile->WriteDict(&threadArgs);
	savefile->WriteString(threadName.c_str());
	savefile->WriteInt(lastRunTime);
	savefile->WriteInt(createdAt);
	savefile->WriteBool(manuallyControlled);
	// a signal's call waiting for this thread's next run
	savefile->WriteInt(delayedFunction != nullptr ? gameLocal.program.GetFunctionIndex(delayedFunction) : -1);
	savefile->WriteInt(delayedSelf);
}

void kuThread::Restore(kuRestoreGame* savefile) {
	int num = 0;
	savefile->ReadInt(num);
	if (num == 0) {
		savefile->Error("kuThread::Restore: thread number 0");
	}
	threadNumber = num;
	// If 40 were restored while this stood at 12, Init would later hand out 40 again without
	// looking at the list.
	if (num > highestNumber) {
		highestNumber = num;
	}
	// what the restored queue holds for it is not known here: the next start looks
	executePosts = 1;
	kuClass* wait = nullptr;
	savefile->ReadObject(wait);
	// Checked before the static_cast below, which does not verify the type itself. Null is
	// accepted and means no thread is awaited.
	if (wait != nullptr && !wait->IsType(kuThread::Type)) {
		savefile->Error("kuThread::Restore: waits for a '%s', not a thread", wait->GetClassname());
	}
	SetWaitThread(static_cast<kuThread*>(wait));
	savefile->ReadInt(waitEntity);
	savefile->ReadInt(waitUntil);
	interpreter.Restore(savefile);
	// the interpreter belongs to this thread, whatever the record named
	if (interpreter.GetThread() != nullptr && interpreter.GetThread() != this) {
		savefile->Error("kuThread::Restore: the interpreter of thread %d names another thread", num);
	}
	interpreter.SetThread(this);
	savefile->ReadDict(&threadArgs);
	savefile->ReadString(threadName);
	savefile->ReadInt(lastRunTime);
	savefile->ReadInt(createdAt);
	savefile->ReadBool(manuallyControlled);
	int delayed = -1;
	savefile->ReadInt(delayed);
	// -1 stands for no waiting call, which leaves index 0 usable as a function. Other values must
	// lie within the program's function table before GetFunction is called.
	if (delayed != -1 && (delayed < 0 || delayed >= gameLocal.program.NumFunctions())) {
		savefile->Error("kuThread::Restore: waiting call of function %d outside the program", delayed);
	}
	delayedFunction = delayed != -1 ? gameLocal.program.GetFunction(delayed) : nullptr;
	savefile->ReadInt(delayedSelf);
}
