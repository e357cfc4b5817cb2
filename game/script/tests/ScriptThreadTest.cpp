// Script threads under a driven game clock: numbering with its wrap, every
// wait kind and how each resumes, manual control, delayed starts at time 0,
// killing by name and number, wake-ups by a finished move and by a deleted
// thread, the current thread around nested starts, Restart, the
// "listThreads" and status texts, a thread saved mid-function and restored
// into a fresh object, and a running loop that allocates nothing.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "framework/files/File.h"
#include "game/Entity.h"
#include "game/SaveGame.h"
#include "game/script/Script_Interpreter.h"
#include "game/script/Script_Thread.h"
#include "game/script/tests/ScriptSupport.h"
#include "game/tests/support/BoxGame.h"
#include "kulib/CmdArgs.h"
#include "tests/support/AllocationCounter.h"
#include "tests/support/TestCommon.h"

// The number counter, which only a long game would bring near the wrap.
class kuThreadTestAccess {
public:
	// The next thread made takes the number after index, or the next one that is neither 0 nor in
	// use. Setting -2 makes the next number -1.
	static void SetThreadIndex(int index) { kuThread::threadIndex = index; }
};

namespace {

using namespace kuBoxGame;
using namespace kuScriptTest;

// Registered while statics are initialised, so it is in place before the tests run. GoogleTest
// owns the environment, and the constant exists to make the call happen.
const testing::Environment* const environment = testing::AddGlobalTestEnvironment(new Environment);

// Filled by the probe's log event and shared by all tests here, so SetUp empties it. Expected
// entries hold thread numbers and times, which makes them depend on the order in which a test
// makes its threads.
std::vector<std::string> runLog;

// Each name must match a scriptEvent line that the scripts are compiled with. The second argument
// gives the parameter types and the third the result type. Where an event takes or returns 'd',
// the script side declares a float, so numbers are converted on the way.
const kuEventDef EV_ThrLog("thrLog", "s");
const kuEventDef EV_ThrWait("thrWait", "f");
const kuEventDef EV_ThrWaitFrame("thrWaitFrame");
const kuEventDef EV_ThrPause("thrPause");
const kuEventDef EV_ThrWaitFor("thrWaitFor", "e");
const kuEventDef EV_ThrWaitThread("thrWaitThread", "d");
const kuEventDef EV_ThrString("thrString", "d", 's');
const kuEventDef EV_ThrVector("thrVector", nullptr, 'v');
const kuEventDef EV_ThrEntity("thrEntity", "e", 'e');
const kuEventDef EV_ThrInt("thrInt", "f", 'd');

// The waits a script asks for, through the running thread, and a log of "text#thread@time".
class kuThreadProbe : public kuEntity {
public:
	CLASS_PROTOTYPE(kuThreadProbe);
	void Event_Log(const char* text) { runLog.push_back(ThreadLogEntry(text)); }
	void Event_Wait(float seconds) { kuThread::CurrentThread()->WaitSec(seconds); }
	void Event_WaitFrame() { kuThread::CurrentThread()->WaitFrame(); }
	void Event_Pause() { kuThread::CurrentThread()->Pause(); }
	// As a wait for an entity: only an entity that takes the callback is waited for.
	void Event_WaitFor(kuEntity* ent) {
		// The probe itself has no handler for this event, so a script that passes $probe here goes
		// straight on to its next statement.
		if (!ent->RespondsTo(EV_Thread_SetCallback)) {
			return;
		}
		*gameLocal.program.ReturnDef()->value.floatPtr = 0.0f;
		// The handler runs inside this call, with the asking thread still current, and answers
		// through the program's shared return value. That value was set to 0 first, so a result
		// left by an earlier event cannot pass for a yes.
		ent->ProcessEvent(&EV_Thread_SetCallback);
		if (*gameLocal.program.ReturnDef()->value.floatPtr != 0.0f) {
			kuThread::CurrentThread()->WaitForEntity(ent->entityNumber);
		}
	}
	// Results through the thread's return registers.
	void Event_String(int length) { kuThread::ReturnString(std::string(static_cast<size_t>(length), 'x').c_str()); }
	void Event_Vector() { kuThread::ReturnVector(kuVec3(1, -2, 3.5f)); }
	void Event_Entity(kuEntity* ent) { kuThread::ReturnEntity(ent); }
	// The fraction is cut before the multiplication: 4.7 becomes 4 and the result is 12, not 14.
	void Event_Int(float f) { kuThread::ReturnInt(static_cast<int>(f) * 3); }
	void Event_WaitThread(int num) {
		// A number that no thread has sets no wait, and the script carries on.
		if (kuThread* thread = kuThread::GetThread(num)) {
			kuThread::CurrentThread()->WaitForThread(thread);
		}
	}
};

CLASS_DECLARATION(kuEntity, kuThreadProbe)
EVENT(EV_ThrLog, kuThreadProbe::Event_Log)
EVENT(EV_ThrWait, kuThreadProbe::Event_Wait)
EVENT(EV_ThrWaitFrame, kuThreadProbe::Event_WaitFrame)
EVENT(EV_ThrPause, kuThreadProbe::Event_Pause)
EVENT(EV_ThrWaitFor, kuThreadProbe::Event_WaitFor)
EVENT(EV_ThrWaitThread, kuThreadProbe::Event_WaitThread)
EVENT(EV_ThrString, kuThreadProbe::Event_String)
EVENT(EV_ThrVector, kuThreadProbe::Event_Vector)
EVENT(EV_ThrEntity, kuThreadProbe::Event_Entity)
EVENT(EV_ThrInt, kuThreadProbe::Event_Int)
END_CLASS

// A mover's answer to a thread that waits for its move.
class kuThreadMover : public kuEntity {
public:
	CLASS_PROTOTYPE(kuThreadMover);
	// Number of the last thread that asked for the callback, 0 while none has. The test compares
	// it with the rider's number, to show that the event ran on the rider's behalf.
	int threadNum = 0;
	// Returning 1 is the yes that kuThreadProbe::Event_WaitFor looks for before it makes the
	// thread wait. The mover never moves here; the tests report the finished move themselves
	// through ObjectMoveDone.
	void Event_SetCallback() {
		threadNum = kuThread::CurrentThreadNum();
		kuThread::ReturnInt(1);
	}
};

CLASS_DECLARATION(kuEntity, kuThreadMover)
EVENT(EV_Thread_SetCallback, kuThreadMover::Event_SetCallback)
END_CLASS

const char* const declarations =
    "scriptEvent void thrLog(string s);\nscriptEvent void thrWait(float s);\nscriptEvent void thrWaitFrame();\n"
    "scriptEvent void thrPause();\nscriptEvent void thrWaitFor(entity e);\nscriptEvent void thrWaitThread(float n);\n";

// Each test starts with the box map loaded, no threads, the clock at 0 and the next thread number
// at 1. The numbers written into the expected logs rely on this.
class ScriptThreadTest : public GameTest {
protected:
	// Both are spawned anew for each test and belong to the game. Scripts reach them as $probe and
	// $mover once Compile has bound the names.
	kuThreadProbe* probe = nullptr;
	kuThreadMover* mover = nullptr;

	void SetUp() override {
		GameTest::SetUp();
		LoadBox(false);
		// the tests number their own threads: the map's go, and the game no longer holds one
		kuThread::Restart();
		gameLocal.frameCommandThread = nullptr;
		runLog.clear();
		kuDict args;
		args.Set("name", "probe");
		probe = static_cast<kuThreadProbe*>(gameLocal.SpawnEntityType(kuThreadProbe::Type, &args, false, true));
		args.Set("name", "mover");
		mover = static_cast<kuThreadMover*>(gameLocal.SpawnEntityType(kuThreadMover::Type, &args, false, true));
		ASSERT_NE(probe, nullptr);
		ASSERT_NE(mover, nullptr);
		// Runs whatever spawning left due at time 0, so that it cannot mix with a test's own
		// events. The prints are cleared after it, since that service may print too.
		RunTo(0);
		roles.Clear();
	}
	void TearDown() override {
		// Threads a test left behind, manually deleted ones included, go while the game they run
		// in is still loaded.
		kuThread::Restart();
		GameTest::TearDown();
	}

	void Compile(const std::string& text) {
		ASSERT_TRUE(gameLocal.program.CompileText("maps/threads.script", (declarations + text).c_str(), true))
		    << roles.prints;
		gameLocal.program.SetEntity("probe", probe);
		gameLocal.program.SetEntity("mover", mover);
	}
	// The thread is made but not started: the caller picks Start, DelayedStart or Execute. Once it
	// has ended, a thread without ManualDelete is removed by the event queue, so its pointer must
	// not be used after that service.
	static kuThread* New(const char* name) {
		const function_t* func = gameLocal.program.FindFunction(name);
		EXPECT_NE(func, nullptr) << name;
		return new kuThread(func);
	}
	// Reads the program's own storage at each call, so a test can follow a global while the script
	// changes it.
	static float Global(const char* name) {
		return *gameLocal.program.GetDef(&type_float, name, &def_namespace)->value.floatPtr;
	}
};

TEST_F(ScriptThreadTest, NumbersStartAtOneWrapPastZeroAndSkipNumbersInUse) {
	EXPECT_EQ((new kuThread())->GetThreadNum(), 1);
	EXPECT_EQ((new kuThread())->GetThreadNum(), 2);
	kuThreadTestAccess::SetThreadIndex(-2);
	EXPECT_EQ((new kuThread())->GetThreadNum(), -1);
	// -1 + 1 is 0, which no thread gets; 1 and 2 live still
	kuThread* wrapped = new kuThread();
	EXPECT_EQ(wrapped->GetThreadNum(), 3);
	EXPECT_STREQ(wrapped->GetThreadName(), "thread_3");
	// Adding 1 to the largest int wraps to the smallest, and the negative number is a valid one to
	// hand out.
	kuThreadTestAccess::SetThreadIndex(0x7fffffff);
	EXPECT_EQ((new kuThread())->GetThreadNum(), static_cast<int>(0x80000000u));
	// The five are 1, 2, -1, 3 and the smallest int.
	EXPECT_EQ(kuThread::GetThreads().Num(), 5);
	EXPECT_EQ(kuThread::GetThread(3), wrapped);
	EXPECT_EQ(kuThread::GetThread(4), nullptr);

	kuThread::Restart();
	EXPECT_EQ(kuThread::GetThreads().Num(), 0);
	EXPECT_EQ(kuThread::CurrentThread(), nullptr);
	// Restart also resets the trace that the threads share, and starts the numbering over, as the
	// next line shows.
	EXPECT_EQ(kuThread::trace.contact.entityNum, MAX_GENTITIES - 1);
	EXPECT_EQ((new kuThread())->GetThreadNum(), 1);
}

TEST_F(ScriptThreadTest, ARestartClearsTheOwnersPointerToAThreadItDeletes) {
	// an owner that deletes its thread itself learns that a restart deleted it first, so it deletes nothing
	// twice; a pointer the owner has moved on to another thread is left alone
	kuThread* owned = new kuThread();
	owned->ManualDelete();
	// The thread keeps the address of the owner's pointer, not its value, so the variable must
	// outlive the thread or the thread must be deleted first.
	owned->SetOwnerReference(&owned);
	kuThread* first = new kuThread();
	kuThread* second = new kuThread();
	kuThread* slot = second;
	first->SetOwnerReference(&slot);
	// slot no longer holds first, so the deletion must not clear it: the pointer is compared
	// before it is reset.
	delete first;
	EXPECT_EQ(slot, second);
	// ManualDelete does not keep a thread through a restart; it just stops the removal that
	// follows a thread's end.
	kuThread::Restart();
	EXPECT_EQ(owned, nullptr);
	EXPECT_EQ(kuThread::GetThreads().Num(), 0);
	// deleted by its owner, the thread leaves the pointer cleared too
	kuThread* mine = new kuThread();
	mine->ManualDelete();
	mine->SetOwnerReference(&mine);
	delete mine;
	EXPECT_EQ(mine, nullptr);
}

TEST_F(ScriptThreadTest, EachWaitResumesAtItsTime) {
	Compile(
	    "void timed() {\n\t$probe.thrLog(\"a\");\n\t$probe.thrWait(0.5);\n\t$probe.thrLog(\"b\");\n}\n"
	    "void framed() {\n\t$probe.thrWaitFrame();\n\t$probe.thrLog(\"f\");\n}\n"
	    "void paused() {\n\t$probe.thrPause();\n\t$probe.thrLog(\"p\");\n}\n");
	RunTo(1000);
	kuThread* timed = New("timed");
	const int num = timed->GetThreadNum();
	// Start returns true when the function has run to its end, and false here because the wait
	// stopped it. The half second is added to the clock: 1000 + 500 = 1500.
	EXPECT_FALSE(timed->Start());
	EXPECT_EQ(timed->GetWaitUntil(), 1500);
	EXPECT_TRUE(timed->IsWaiting());
	EXPECT_EQ(timed->GetLastRunTime(), 1000);
	RunTo(1499);
	EXPECT_EQ(runLog, (std::vector<std::string>{"a#1@1000"}));
	RunTo(1500);
	EXPECT_EQ(runLog, (std::vector<std::string>{"a#1@1000", "b#1@1500"}));
	// it ended, and its removal ran in the same service
	EXPECT_EQ(kuThread::GetThread(num), nullptr);

	runLog.clear();
	kuThread* framed = New("framed");
	EXPECT_FALSE(framed->Start());
	// A frame wait is due one millisecond after the current time, 1500 + 1, so it resumes at the
	// next service with a later clock.
	EXPECT_EQ(framed->GetWaitUntil(), 1501);
	RunTo(1501);
	EXPECT_EQ(runLog, (std::vector<std::string>{"f#2@1501"}));

	runLog.clear();
	kuThread* paused = New("paused");
	EXPECT_FALSE(paused->Start());
	// A pause sets no time, entity or thread to wait for, so it does not count as waiting, and no
	// run is queued either.
	EXPECT_FALSE(paused->IsWaiting());
	RunTo(100000);
	EXPECT_TRUE(runLog.empty());
	// only something that starts it again
	EXPECT_TRUE(paused->Start());
	EXPECT_EQ(runLog, (std::vector<std::string>{"p#3@100000"}));
	// The ended thread is deleted by a queued event that has not been serviced yet, so the pointer
	// can still be read here.
	EXPECT_TRUE(paused->IsDying());
}

TEST_F(ScriptThreadTest, AManuallyControlledThreadRunsOnlyWhenItsOwnerCallsIt) {
	Compile(
	    "void owned() {\n\t$probe.thrWaitFrame();\n\t$probe.thrLog(\"frame\");\n"
	    "\t$probe.thrWait(1);\n\t$probe.thrLog(\"second\");\n}\n");
	RunTo(1000);
	kuThread* thread = New("owned");
	// Under manual control a wait queues no run. The service at 1100 therefore logs nothing,
	// although the frame wait is long past.
	thread->ManualControl();
	thread->ManualDelete();
	EXPECT_FALSE(thread->Execute());
	// a frame wait sets no time: the owner's next call runs it
	EXPECT_EQ(thread->GetWaitUntil(), 0);
	RunTo(1100);
	EXPECT_TRUE(runLog.empty());
	EXPECT_FALSE(thread->Execute());
	EXPECT_EQ(runLog, (std::vector<std::string>{"frame#1@1100"}));
	EXPECT_EQ(thread->GetWaitUntil(), 2100);
	RunTo(2099);
	// Calling too early is harmless: at 2099 the wait until 2100 still holds, so Execute returns
	// false without running a statement.
	EXPECT_FALSE(thread->Execute());
	EXPECT_EQ(runLog.size(), 1u);
	RunTo(2100);
	EXPECT_TRUE(thread->Execute());
	EXPECT_EQ(runLog.back(), "second#1@2100");
	// manual delete: the ended thread stays for its owner
	RunTo(5000);
	EXPECT_EQ(kuThread::GetThread(1), thread);
	delete thread;
}

TEST_F(ScriptThreadTest, ADelayedStartAtTimeZeroWaitsForTheFirstMillisecond) {
	Compile("void later() {\n\t$probe.thrLog(\"run\");\n}\n");
	kuThread* thread = New("later");
	thread->DelayedStart(0);
	RunTo(0);
	EXPECT_TRUE(runLog.empty());
	RunTo(1);
	EXPECT_EQ(runLog, (std::vector<std::string>{"run#1@1"}));
	// later a delay of 0 runs at the next service
	RunTo(50);
	runLog.clear();
	New("later")->DelayedStart(0);
	RunTo(50);
	// The number is 2 although thread 1 is gone: the counter goes on and does not go back to
	// numbers that have become free.
	EXPECT_EQ(runLog, (std::vector<std::string>{"run#2@50"}));
}

TEST_F(ScriptThreadTest, KillThreadEndsNamesByCaseSensitivePrefixAndByNumber) {
	struct case_t {
		const char* pattern;
		// In the order of the thread list, which is the order of names below, because the names
		// are collected by walking that list.
		std::vector<std::string> killed;
	};
	const case_t cases[] = {
	    {"door*", {"door", "door_open", "doorway"}},
	    {"door", {"door", "door_open", "doorway"}},
	    {"door_*", {"door_open"}},
	    {"Door", {"Door"}},
	    {"*", {"door", "door_open", "doorway", "Door", "lamp"}},
	    {"light", {}},
	};
	const char* const names[] = {"door", "door_open", "doorway", "Door", "lamp"};
	for (const case_t& c : cases) {
		kuThread::Restart();
		for (const char* name : names) {
			(new kuThread())->SetThreadName(name);
		}
		kuThread::KillThread(c.pattern);
		std::vector<std::string> killed;
		for (int i = 0; i < kuThread::GetThreads().Num(); i++) {
			// KillThread marks threads as dying and leaves them in the list until the event queue
			// removes them. No events are serviced in this loop, so the names can still be read.
			if (kuThread::GetThreads()[i]->IsDying()) {
				killed.push_back(kuThread::GetThreads()[i]->GetThreadName());
			}
		}
		EXPECT_EQ(killed, c.killed) << c.pattern;
	}
	kuThread::Restart();
	kuThread* first = new kuThread();
	kuThread* second = new kuThread();
	kuThread::KillThread(2);
	kuThread::KillThread(99);  // no such thread: nothing
	EXPECT_FALSE(first->IsDying());
	EXPECT_TRUE(second->IsDying());
}

TEST_F(ScriptThreadTest, AFinishedMoveWakesItsWaiterThroughTheEventQueue) {
	Compile(
	    "void rides() {\n\t$probe.thrWaitFor($mover);\n\t$probe.thrLog(\"arrived\");\n}\n"
	    "void ignores() {\n\t$probe.thrWaitFor($probe);\n\t$probe.thrLog(\"on\");\n}\n");
	RunTo(100);
	kuThread* rider = New("rides");
	EXPECT_FALSE(rider->Start());
	EXPECT_EQ(mover->threadNum, rider->GetThreadNum());
	EXPECT_EQ(rider->GetWaitEntity(), mover->entityNumber);
	EXPECT_TRUE(rider->IsWaitingFor(mover));
	// an entity that does not take the callback is not waited for
	New("ignores")->Start();
	EXPECT_EQ(runLog, (std::vector<std::string>{"on#2@100"}));
	runLog.clear();

	// Three reports that must wake nobody: thread number 0, the right thread with an entity it
	// does not wait for, and a number no thread has.
	kuThread::ObjectMoveDone(0, mover);
	kuThread::ObjectMoveDone(rider->GetThreadNum(), probe);
	kuThread::ObjectMoveDone(77, mover);
	RunTo(200);
	EXPECT_TRUE(runLog.empty());
	EXPECT_TRUE(rider->IsWaiting());
	// With thread and entity both matching, the wait is cleared at once, but the script's next
	// statement runs at the next service, here at the same clock time of 200.
	kuThread::ObjectMoveDone(rider->GetThreadNum(), mover);
	// never inside the code that woke it
	EXPECT_TRUE(runLog.empty());
	EXPECT_FALSE(rider->IsWaiting());
	RunTo(200);
	EXPECT_EQ(runLog, (std::vector<std::string>{"arrived#1@200"}));
}

TEST_F(ScriptThreadTest, ADeletedThreadWakesEveryLivingWaiter) {
	Compile(
	    "float target;\n"
	    "void waits() {\n\t$probe.thrWaitThread(target);\n\t$probe.thrLog(\"woke\");\n}\n");
	RunTo(300);
	// Never started, so it cannot end by itself and stays alive until the test deletes it. It is
	// thread 1, and the waiters are 2, 3 and 4.
	kuThread* awaited = new kuThread();
	*gameLocal.program.GetDef(&type_float, "target", &def_namespace)->value.floatPtr =
	    static_cast<float>(awaited->GetThreadNum());
	kuThread* first = New("waits");
	kuThread* second = New("waits");
	kuThread* dying = New("waits");
	for (kuThread* t : {first, second, dying}) {
		EXPECT_FALSE(t->Start());
		EXPECT_EQ(t->GetWaitThread(), awaited);
	}
	dying->End();
	// Set again after End, so that the dying thread surely holds the pointer when the awaited
	// thread is deleted.
	dying->WaitForThread(awaited);
	// The deletion clears the waiters' pointers at once but only queues their runs, which is why
	// the log stays empty until the clock is serviced.
	delete awaited;
	EXPECT_EQ(first->GetWaitThread(), nullptr);
	EXPECT_EQ(second->GetWaitThread(), nullptr);
	// not woken, and left without the deleted thread's address
	EXPECT_EQ(dying->GetWaitThread(), nullptr);
	EXPECT_TRUE(runLog.empty());
	RunTo(300);
	EXPECT_EQ(runLog, (std::vector<std::string>{"woke#2@300", "woke#3@300"}));
}

TEST_F(ScriptThreadTest, AStartedThreadDropsTheRunItHadQueued) {
	Compile("float runs;\nvoid counts() {\n\twhile (1) {\n\t\truns = runs + 1;\n\t\t$probe.thrWait(0.5);\n\t}\n}\n");
	RunTo(100);
	kuThread* thread = New("counts");
	EXPECT_FALSE(thread->Start());  // a run queued for 600
	EXPECT_EQ(Global("runs"), 1.0f);
	// started again before it: the run for 600 goes, one for 700 comes
	RunTo(200);
	EXPECT_FALSE(thread->Start());
	EXPECT_EQ(Global("runs"), 2.0f);
	// This passes 600, so a first run still in the queue would have raised the count to 3.
	RunTo(699);
	EXPECT_EQ(Global("runs"), 2.0f);
	RunTo(700);  // run by its queued event, which queues the next for 1200
	EXPECT_EQ(Global("runs"), 3.0f);
	RunTo(800);
	thread->DelayedStart(50);  // the run for 1200 goes
	RunTo(850);
	EXPECT_EQ(Global("runs"), 4.0f);
	EXPECT_EQ(thread->GetWaitUntil(), 1350);
	// This passes 1200, the run that DelayedStart dropped. The next one is 850 + 500 = 1350.
	RunTo(1349);
	EXPECT_EQ(Global("runs"), 4.0f);
	RunTo(1350);
	EXPECT_EQ(Global("runs"), 5.0f);
}

TEST_F(ScriptThreadTest, RestoredThreadsKeepTheirNumbersFromNewOnesAndTheirWaitsOnEachOther) {
	Compile("void sleeps() {\n\t$probe.thrPause();\n}\n");
	kuThread* waiter = new kuThread();
	// Puts the target at number 5 and leaves a gap after the waiter's 1, so that new threads must
	// later step over a number in use.
	kuThreadTestAccess::SetThreadIndex(4);
	kuThread* target = New("sleeps");
	EXPECT_FALSE(target->Start());
	waiter->WaitForThread(target);
	const files_t files = SaveThreads();

	// Deletes the saved threads and resets the counter, so whatever is found afterwards comes from
	// the files.
	kuThread::Restart();
	ASSERT_EQ(AnyError([&] { RestoreThreads(files); }), "<no error>");
	ASSERT_EQ(kuThread::GetThreads().Num(), 2);
	kuThread* restoredWaiter = kuThread::GetThreads()[0];
	kuThread* restoredTarget = kuThread::GetThreads()[1];
	EXPECT_EQ(restoredTarget->GetThreadNum(), 5);
	// the counter goes on from the restored threads' first numbers and passes the ones in use
	EXPECT_EQ((new kuThread())->GetThreadNum(), 3);
	EXPECT_EQ((new kuThread())->GetThreadNum(), 4);
	// Making the two restored threads used up 1 and 2 before their saved numbers were read back.
	// New ones get 3 and 4, then 5 is taken by the target, so 6 follows.
	EXPECT_EQ((new kuThread())->GetThreadNum(), 6);
	ASSERT_EQ(restoredWaiter->GetWaitThread(), restoredTarget);
	// The restored wait must be a full one: deleting the target has to find its waiter and clear
	// the pointer, as it does for threads that were never saved.
	delete restoredTarget;
	EXPECT_EQ(restoredWaiter->GetWaitThread(), nullptr);
}

TEST_F(ScriptThreadTest, TheCurrentThreadComesBackAroundANestedStart) {
	Compile(
	    "void inner() {\n\t$probe.thrLog(\"inner\");\n}\n"
	    "void outer() {\n\t$probe.thrLog(\"before\");\n\tthread inner();\n\t$probe.thrLog(\"after\");\n}\n");
	EXPECT_EQ(kuThread::CurrentThread(), nullptr);
	EXPECT_EQ(kuThread::CurrentThreadNum(), 0);
	New("outer")->Start();
	// A "thread" statement runs the new thread at once, up to its end or first wait, before the
	// statement after it. Thread 2 logs between the two entries of thread 1, which must be current
	// again for "after".
	EXPECT_EQ(runLog, (std::vector<std::string>{"before#1@0", "inner#2@0", "after#1@0"}));
	EXPECT_EQ(kuThread::CurrentThread(), nullptr);
	// the multi-frame forwarders need a running thread
	EXPECT_EQ(Error([&] { kuThread::BeginMultiFrameEvent(probe, &EV_ThrLog); }),
	          "kuThread::BeginMultiFrameEvent called without a current thread");
	EXPECT_EQ(Error([&] { kuThread::EndMultiFrameEvent(probe, &EV_ThrLog); }),
	          "kuThread::EndMultiFrameEvent called without a current thread");
}

TEST_F(ScriptThreadTest, ListThreadsAndDisplayInfoTellWhereEachThreadStands) {
	Compile(
	    "void sleeper() {\n\t$probe.thrWait(2);\n}\n"
	    "void rider() {\n\t$probe.thrWaitFor($mover);\n}\n");
	const std::string file = gameLocal.program.GetFilename(gameLocal.program.GetFilenum("maps/threads.script"));
	RunTo(1000);
	kuThread* idle = new kuThread();
	kuThread* sleeper = New("sleeper");
	sleeper->Start();
	kuThread* rider = New("rider");
	rider->Start();
	roles.Clear();
	kuThread::ListThreads_f(kuCmdArgs("listThreads", false));
	EXPECT_EQ(roles.prints, va("  1: thread_1             : (0)\n  2: sleeper              : %s(8)\n"
	                           "  3: rider                : %s(11)\n3 active threads\n\n",
	                           file.c_str(), file.c_str()));
	RunTo(1250);
	// Keeps the text before the stack depth, and clears the prints first so that each call returns
	// one thread's text alone.
	auto info = [](const kuThread* t) {
		roles.Clear();
		t->DisplayInfo();
		const std::string text = roles.prints;
		return text.substr(0, text.find(" Stack depth"));
	};
	EXPECT_EQ(info(sleeper), va("           2: 'sleeper'\n        File: %s(8)\n     Created: 1000 (250 ms ago)\n"
	                            "      Status: Paused since 1000 (250 ms)\n      Reason: Waiting until 3000 "
	                            "(2000 ms total wait time)\n",
	                            file.c_str()));
	EXPECT_EQ(info(rider).substr(info(rider).find("Reason")),
	          va("Reason: Waiting for entity #%3i 'mover'\n", mover->entityNumber));
	// It has never run, so its pause is counted from time 0 and not from its creation at 1000.
	EXPECT_EQ(info(idle).substr(info(idle).find("Status")), "Status: Paused since 0 (1250 ms)\n      Reason: None\n");
	idle->End();
	EXPECT_EQ(info(idle).substr(info(idle).find("Status")), "Status: Dying\n");
}

// ---- saving ---------------------------------------------------------------------------------------

TEST_F(ScriptThreadTest, AThreadSavedMidFunctionResumesAtTheNextStatementWithItsLocals) {
	Compile(
	    "float result;\n"
	    "void counts(float start) {\n\tfloat l = start * 2;\n\t$probe.thrWait(0.25);\n"
	    "\tl = l + 1;\n\tresult = l;\n\t$probe.thrLog(\"done\");\n}\n"
	    "void main() {\n\tthread counts(20);\n}\n");
	RunTo(400);
	kuThread* waiter = new kuThread();
	New("main")->Start();
	RunTo(401);  // main's removal
	ASSERT_EQ(kuThread::GetThreads().Num(), 2);
	kuThread* counter = kuThread::GetThreads()[1];
	waiter->WaitForThread(counter);
	counter->GetThreadArgs().Set("classname", "box");
	// Taken before the save, to check that the restored interpreter has the same amount of local
	// stack in use.
	const int used = counter->GetInterpreter().localstackUsed;
	const files_t files = SaveThreads();

	kuThread::Restart();
	ASSERT_EQ(AnyError([&] { RestoreThreads(files); }), "<no error>");
	ASSERT_EQ(kuThread::GetThreads().Num(), 2);
	kuThread* restored = kuThread::GetThreads()[1];
	EXPECT_EQ(restored->GetThreadNum(), 3);
	EXPECT_STREQ(restored->GetThreadName(), "counts");
	EXPECT_EQ(restored->GetWaitUntil(), 650);
	EXPECT_EQ(restored->GetCreatedAt(), 400);
	EXPECT_STREQ(restored->GetThreadArgs().GetString("classname"), "box");
	EXPECT_EQ(restored->GetInterpreter().localstackUsed, used);
	// The interpreter's pointer back to its thread must lead to the new object, since the one that
	// was saved has been deleted.
	EXPECT_EQ(restored->GetInterpreter().GetThread(), restored);
	EXPECT_EQ(kuThread::GetThreads()[0]->GetWaitThread(), restored);
	EXPECT_EQ(kuThread::GetThread(3), restored);
	// the queue is the game's to restore: the owner runs it here
	RunTo(650);
	EXPECT_TRUE(restored->Execute());
	// start is 20, so l was 40 when the wait began. The 1 added after it gives 41, which needs
	// both the saved local and the right next statement.
	EXPECT_EQ(Global("result"), 41.0f);
	EXPECT_EQ(runLog.back(), "done#3@650");

	// out of memory at any allocation of the restore: the reader's error or the whole set of threads
	const int runs = kuTestSweepAllocationFailures([&] {
		// Drops what the pass before left behind, so two threads at the end can come from this
		// restore alone.
		kuThread::Restart();
		RestoreThreads(files);
		return kuThread::GetThreads().Num() == 2 && kuThread::GetThreads()[1]->GetThreadNum() == 3;
	});
	EXPECT_GE(runs, 1);
}

TEST_F(ScriptThreadTest, TheToolsReaderWalksThreadRecords) {
	Compile(
	    "void sleeper(float n) {\n\tstring s = \"held\";\n\t$probe.thrWait(n);\n}\n"
	    "void main() {\n\tthread sleeper(3);\n}\n");
	RunTo(20);
	kuThread* manual = new kuThread();
	manual->SetThreadName("frameCommands");
	manual->ManualDelete();
	New("main")->Start();
	RunTo(21);
	const files_t files = SaveThreads();
	const std::string dir = testing::TempDir();
	// An assertion that fails in here leaves the lambda, not the test.
	auto write = [](const std::string& path, const kuFile_Memory& f) {
		FILE* out = fopen(path.c_str(), "wb");
		ASSERT_NE(out, nullptr);
		fwrite(f.GetDataPtr(), 1, static_cast<size_t>(f.Length()), out);
		fclose(out);
	};
	write(dir + "/threads.state", *files.first);
	write(dir + "/threads.strings", *files.second);
	// The path of the tool is relative, so the test must run from the directory that holds tools.
	// The quotes keep a temporary directory with spaces in one argument.
	const std::string out = RunCommand("/usr/bin/python3 tools/read_script_threads.py '" + dir + "/threads.state' '" +
	                                   dir + "/threads.strings'");
	const kuThread* sleeper = kuThread::GetThreads()[1];
	// main was thread 2 and is gone, so the numbers are 1 and 3. The sleeper waits until 20 + 3000
	// = 3020. Its locals, function and instruction depend on the compiled program, so they are
	// read from the live thread.
	EXPECT_EQ(out, va("thread 1 'frameCommands' wait 0 4095 0 run 0 created 20 manual 0 depth 0 locals 0 "
	                  "function -1 instruction -1 flags 1 0 0 0 call -1 0\n"
	                  "thread 3 'sleeper' wait 0 4095 3020 run 20 created 20 manual 0 depth 1 locals %d "
	                  "function %d instruction %d flags 1 0 1 0 call -1 0\nend\n",
	                  sleeper->GetInterpreter().localstackUsed,
	                  gameLocal.program.GetFunctionIndex(sleeper->GetInterpreter().GetCurrentFunction()),
	                  sleeper->GetInterpreter().InstructionIndex()));
}

// ---- running ---------------------------------------------------------------------------------------

TEST_F(ScriptThreadTest, EventsAnswerThroughTheReturnRegisters) {
	Compile(
	    "scriptEvent string thrString(float n);\nscriptEvent vector thrVector();\n"
	    "scriptEvent entity thrEntity(entity e);\nscriptEvent float thrInt(float f);\n"
	    "string shortText, longText;\nvector v;\nfloat n, same, none;\n"
	    "void main() {\n\tshortText = $probe.thrString(3);\n\tlongText = $probe.thrString(200);\n"
	    "\tv = $probe.thrVector();\n\tsame = ($probe.thrEntity($mover) == $mover);\n"
	    "\tnone = ($probe.thrEntity($nobody) == $null_entity);\n\tn = $probe.thrInt(4.7);\n}\n");
	EXPECT_TRUE(New("main")->Start());
	auto text = [](const char* name) {
		return std::string(gameLocal.program.GetDef(&type_string, name, &def_namespace)->value.stringPtr);
	};
	EXPECT_EQ(text("shortText"), "xxx");
	// A returned string is cut to 127 characters, while the short one above comes back whole.
	EXPECT_EQ(text("longText"), std::string(127, 'x'));
	EXPECT_EQ(*gameLocal.program.GetDef(&type_vector, "v", &def_namespace)->value.vectorPtr, kuVec3(1, -2, 3.5f));
	EXPECT_EQ(Global("same"), 1.0f);
	// No entity is bound to $nobody, so the event is handed a null entity, and returning that must
	// equal $null_entity in the script.
	EXPECT_EQ(Global("none"), 1.0f);
	EXPECT_EQ(Global("n"), 12.0f);
}

TEST_F(ScriptThreadTest, TheRunBudgetCountsOneRunSoALoopWithAWaitRunsOn) {
	// about 2.5 million statements a run: three runs are past the budget of one
	Compile(
	    "float laps;\nvoid loop() {\n\tfloat i;\n\twhile (1) {\n\t\tfor (i = 0; i < 800000; i++) {\n\t\t}\n"
	    "\t\tlaps = laps + 1;\n\t\t$probe.thrWaitFrame();\n\t}\n}\n");
	kuThread* thread = New("loop");
	// The services are inside the call too, because an error in the second or third run would come
	// out of RunTo and not out of Start.
	EXPECT_EQ(AnyError([&] {
		          thread->Start();
		          RunTo(1);
		          RunTo(2);
	          }),
	          "<no error>");
	// One lap each from Start at time 0 and from the services at 1 and 2.
	EXPECT_EQ(Global("laps"), 3.0f);
	EXPECT_TRUE(thread->IsWaiting());
}

TEST_F(ScriptThreadTest, ARunningLoopAllocatesNothing) {
	if (!kuAllocationCounter::Available()) {
		GTEST_SKIP() << "allocations are counted through the sanitizer's hooks";
	}
	Compile(
	    "float total;\nstring text;\nvector v;\n"
	    "float twice(float x) { return x * 2; }\n"
	    "void loop() {\n\tfloat i;\n\twhile (1) {\n\t\tfor (i = 0; i < 2000; i++) {\n"
	    "\t\t\ttotal = total + twice(i);\n\t\t\tv = v + '1 0 0' * i;\n\t\t\ttext = \"n\" + i;\n\t\t}\n"
	    "\t\t$probe.thrWaitFrame();\n\t}\n}\n");
	kuThread* thread = New("loop");
	thread->Start();  // the first run posts the thread's first event
	RunTo(1);
	kuAllocationCounter::Start();
	// Ten runs, at 2 to 11, each with 2000 function calls, vector sums and strings made from
	// numbers. The last one sets the wait for 12 that is checked below.
	for (int t = 2; t < 12; t++) {
		RunTo(t);
	}
	EXPECT_EQ(kuAllocationCounter::Stop(), 0);
	// Shows that the loop did its work, since a thread that never ran would allocate nothing as
	// well.
	EXPECT_GT(Global("total"), 0.0f);
	EXPECT_EQ(thread->GetWaitUntil(), 12);
}

}  // namespace
