// Signals, targets and script objects of the entity base, driven by compiled
// scripts under a set game clock: registering and replacing, the per-list
// limit, raising with re-registration and ended threads, a thread raising a
// signal it waits on itself and saved while that call waits, the range checks,
// activation of targets and their GUIs, the random target against a model of
// the generator, and the script object's constructor, destructor and
// "callFunction".

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "framework/files/File.h"
#include "game/Entity.h"
#include "game/script/Script_Thread.h"
#include "game/script/tests/ScriptSupport.h"
#include "game/tests/support/BoxGame.h"
#include "tests/support/AllocationCounter.h"
#include "tests/support/TempFolder.h"

namespace {

using namespace kuBoxGame;
using namespace kuScriptTest;

// Registered during static initialisation, so it is in place before the tests run. googletest
// takes ownership of the object, so nothing here deletes it.
const testing::Environment* const environment = testing::AddGlobalTestEnvironment(new Environment);

// Written by the probe events and the GUI double in the order they are called, so comparing the
// whole vector checks the sequence as well as the entries. It outlives a single test, which is why
// SetUp clears it.
std::vector<std::string> runLog;

// The format letters follow the handler's parameters in order: "fEs" goes with Event_On's float,
// entity and string. The scriptEvent lines in declarations give the same signatures to the
// scripts, so a change to a parameter has to be made in the format, the handler and the
// declaration together.
const kuEventDef EV_SigLog("sigLog", "s");
const kuEventDef EV_SigOn("sigOn", "fEs");
const kuEventDef EV_SigRaise("sigRaise", "Ef");
const kuEventDef EV_SigWait("sigWait", "f");

// What a script asks of signals, through the running thread; a log of "text#thread@time".
class kuSignalProbe : public kuEntity {
public:
	CLASS_PROTOTYPE(kuSignalProbe);
	// The entry carries the running thread's number and the game time, so a test can tell on which
	// thread and at which moment a script function ran, not just that it did.
	void Event_Log(const char* text) { runLog.push_back(ThreadLogEntry(text)); }
	// The registration belongs to the thread that is running the event call, so this has to be
	// reached from a script. Script numbers are floats; the casts cut 2.0 to 2 and then take it as
	// the signal number.
	void Event_On(float num, kuEntity* ent, const char* fn) {
		ent->SetSignal(static_cast<signalNum_t>(static_cast<int>(num)), kuThread::CurrentThread(),
		               gameLocal.program.FindFunction(fn));
	}
	// Raises from inside an event call, so the thread that waits for the signal can be the very
	// one that is running. That case behaves differently from a raise made by the test itself.
	void Event_Raise(kuEntity* ent, float num) { ent->Signal(static_cast<signalNum_t>(static_cast<int>(num))); }
	// Scripts call this after registering to keep their thread alive: a thread that has ended by
	// the time of the raise is skipped, along with the function it registered.
	void Event_Wait(float seconds) { kuThread::CurrentThread()->WaitSec(seconds); }
};
CLASS_DECLARATION(kuEntity, kuSignalProbe)
EVENT(EV_SigLog, kuSignalProbe::Event_Log)
EVENT(EV_SigOn, kuSignalProbe::Event_On)
EVENT(EV_SigRaise, kuSignalProbe::Event_Raise)
EVENT(EV_SigWait, kuSignalProbe::Event_Wait)
END_CLASS

// A target that answers "activate" into the log.
class kuActivateProbe : public kuEntity {
public:
	CLASS_PROTOTYPE(kuActivateProbe);
	void Event_Activate(kuEntity* activator) {
		// A null activator is written as "-", so the entry can be built without asking a missing
		// entity for its name.
		runLog.push_back(std::string("activate ") + GetName() + " by " +
		                 (activator != nullptr ? activator->GetName() : "-"));
	}
};
CLASS_DECLARATION(kuEntity, kuActivateProbe)
EVENT(EV_Activate, kuActivateProbe::Event_Activate)
END_CLASS

// A GUI that logs its triggers.
class TriggerGui : public kuRecording::Gui {
public:
	// Set by the test to the name of the entity that carries the GUI, so that the log entry says
	// whose GUI was triggered.
	std::string owner;
	void Trigger(int time) override { runLog.push_back("gui " + owner + "@" + std::to_string(time)); }
};

// Compile puts this in front of each test's script. The first four events are the probe's own; the
// others are target and script object events that the tests call on entities.
const char* const declarations =
    "scriptEvent void sigLog(string s);\nscriptEvent void sigOn(float n, entity e, string fn);\n"
    "scriptEvent void sigRaise(entity e, float n);\nscriptEvent void sigWait(float s);\n"
    "scriptEvent float numTargets();\nscriptEvent entity getTarget(float n);\n"
    "scriptEvent entity randomTarget(string s);\nscriptEvent void activateTargets(entity e);\n"
    "scriptEvent void callFunction(string s);\nscriptEvent float hasFunction(string s);\n";

// Runs each test on a freshly loaded box map with an empty log, the clock at 0 and one probe. A
// test compiles its script, starts threads on it, moves the clock with RunTo and compares the log.
class EntitySignalTest : public GameTest {
protected:
	// The scripts reach this entity as $probe. It is spawned anew for each test and is not deleted
	// here.
	kuSignalProbe* probe = nullptr;

	void SetUp() override {
		GameTest::SetUp();
		LoadBox(false);
		// the tests number their own threads
		kuThread::Restart();
		// Cleared together with the restart of the threads, so that the game does not go on using
		// a thread from before it.
		gameLocal.frameCommandThread = nullptr;
		runLog.clear();
		probe = Spawn<kuSignalProbe>("probe");
		// Puts the clock at a known time after the load, because the expected log entries contain
		// exact times such as "@100".
		RunTo(0);
		roles.Clear();
	}
	void TearDown() override {
		// The threads go before the base class takes the game down, while the program and the
		// entities they refer to still exist.
		kuThread::Restart();
		GameTest::TearDown();
	}

	template <class type>
	static type* Spawn(const char* name, std::initializer_list<std::pair<const char*, const char*>> keys = {}) {
		// The keys given by the caller are set after the name, so a "name" among them would
		// replace it.
		kuDict args;
		args.Set("name", name);
		for (const auto& kv : keys) {
			args.Set(kv.first, kv.second);
		}
		// The class is chosen by its type record instead of a key in the dictionary, which is what
		// makes the static_cast right.
		type* ent = static_cast<type*>(gameLocal.SpawnEntityType(type::Type, &args, false, true));
		// An EXPECT, because a googletest ASSERT returns without a value and cannot be used in a
		// function that returns one. The caller gets the null pointer in that case.
		EXPECT_NE(ent, nullptr) << name;
		return ent;
	}
	void Compile(const std::string& text) {
		// On failure the prints gathered from the game are shown with the assertion, as they are
		// where the reason for a refused script would be found.
		ASSERT_TRUE(gameLocal.program.CompileText("maps/signals.script", (declarations + text).c_str(), true))
		    << roles.prints;
		// The name is bound after the compile, once the text that mentions $probe has been read.
		// Tests with further entities bind them after Compile in the same way.
		gameLocal.program.SetEntity("probe", probe);
	}
	static kuThread* Start(const char* name) {
		const function_t* func = gameLocal.program.FindFunction(name);
		EXPECT_NE(func, nullptr) << name;
		kuThread* thread = new kuThread(func);
		// The thread runs at once until it waits or ends, so what its script did up to that point
		// can be checked as soon as Start returns.
		thread->Start();
		return thread;
	}
	// Joins the names in list order, so "b a a" checks number, order and functions in one
	// comparison. The result is empty both when the entity has no signal table and when the list
	// has no entries. The signal number indexes the array directly and has to be a valid one.
	static std::string Functions(const kuEntity* ent, signalNum_t num) {
		std::string out;
		if (const signalList_t* signals = ent->GetSignals()) {
			for (int i = 0; i < signals->signal[num].Num(); i++) {
				out += std::string(out.empty() ? "" : " ") + signals->signal[num][i].function->Name();
			}
		}
		return out;
	}
};

// ---- signals ------------------------------------------------------------------------------------

TEST_F(EntitySignalTest, RegisteringReplacesPerThreadAndClearingTakesOneOrAll) {
	// Signal 2 is SIGNAL_TRIGGERED. Both "twice" and "other" end in a nine second wait, so their
	// threads are still alive while the list is examined and cleared.
	Compile(
	    "void a(entity e) {}\nvoid b(entity e) {}\n"
	    "void twice() {\n\t$probe.sigOn(2, $probe, \"a\");\n\t$probe.sigOn(2, $probe, "
	    "\"b\");\n\t$probe.sigWait(9);\n}\n"
	    "void other() {\n\t$probe.sigOn(2, $probe, \"a\");\n\t$probe.sigWait(9);\n}\n");
	// Asked before anything is registered: an entity without a list has to answer no.
	EXPECT_FALSE(probe->HasSignal(SIGNAL_TRIGGERED));
	kuThread* first = Start("twice");
	EXPECT_EQ(Functions(probe, SIGNAL_TRIGGERED), "b");  // the list did not grow
	kuThread* second = Start("other");
	kuThread* third = Start("other");
	// The threads of "other" register the same function, yet each gets an entry of its own: an
	// entry is replaced by thread, not by function.
	EXPECT_EQ(Functions(probe, SIGNAL_TRIGGERED), "b a a");
	EXPECT_TRUE(probe->HasSignal(SIGNAL_TRIGGERED));
	EXPECT_FALSE(probe->HasSignal(SIGNAL_TOUCHED));

	// Takes out the middle one of three entries. The first and the third have to close up in their
	// old order, which the thread numbers below confirm, since the names "b a" would fit either of
	// the two "a" entries.
	probe->ClearSignalThread(SIGNAL_TRIGGERED, second);
	ASSERT_EQ(probe->GetSignals()->signal[SIGNAL_TRIGGERED].Num(), 2);
	EXPECT_EQ(probe->GetSignals()->signal[SIGNAL_TRIGGERED][0].threadnum, first->GetThreadNum());
	EXPECT_EQ(probe->GetSignals()->signal[SIGNAL_TRIGGERED][1].threadnum, third->GetThreadNum());
	probe->ClearSignalThread(SIGNAL_TRIGGERED, second);  // not there: nothing
	EXPECT_EQ(probe->GetSignals()->signal[SIGNAL_TRIGGERED].Num(), 2);

	probe->ClearSignal(third, SIGNAL_TRIGGERED);  // every waiting thread, not only the one given
	EXPECT_FALSE(probe->HasSignal(SIGNAL_TRIGGERED));
}

TEST_F(EntitySignalTest, TheSeventeenthRegistrationOnOneListIsAScriptError) {
	// Signal 5 is SIGNAL_BLOCKED. Each Start makes a new thread, so the entries add up although
	// the function is the same one each time.
	Compile("void a(entity e) {}\nvoid waits() {\n\t$probe.sigOn(5, $probe, \"a\");\n\t$probe.sigWait(9);\n}\n");
	for (int i = 0; i < signalList_t::MAX_SIGNALS_PER_LIST; i++) {
		Start("waits");
	}
	EXPECT_EQ(probe->GetSignals()->signal[SIGNAL_BLOCKED].Num(), 16);
	// The error is raised inside the script's event call, so it reaches the test through Start.
	// The list still has its 16 entries afterwards: the refused registration leaves no trace.
	const std::string error = AnyError([] { Start("waits"); });
	EXPECT_NE(error.find("Exceeded maximum number of signals per object"), std::string::npos) << error;
	EXPECT_EQ(probe->GetSignals()->signal[SIGNAL_BLOCKED].Num(), 16);
}

TEST_F(EntitySignalTest, RaisingRunsEachFunctionOnceInOrderAndForgetsTheList) {
	// Three threads register on signal 2 in the order first, second, gone. The function "first"
	// registers "again" on the same entity while the raise is still going through the list, which
	// is the case that would loop or run too early if new entries joined the current raise.
	Compile(
	    "void first(entity e) {\n\t$probe.sigLog(\"first\");\n\t$probe.sigOn(2, e, \"again\");\n}\n"
	    "void second(entity e) {\n\t$probe.sigLog(\"second\");\n}\n"
	    "void again(entity e) {\n\t$probe.sigLog(\"again\");\n}\n"
	    "void gone(entity e) {\n\t$probe.sigLog(\"gone\");\n}\n"
	    "void w1() {\n\t$probe.sigOn(2, $probe, \"first\");\n\t$probe.sigWait(9);\n}\n"
	    "void w2() {\n\t$probe.sigOn(2, $probe, \"second\");\n\t$probe.sigWait(9);\n}\n"
	    "void w3() {\n\t$probe.sigOn(2, $probe, \"gone\");\n\t$probe.sigWait(9);\n}\n");
	kuThread* t1 = Start("w1");
	kuThread* t2 = Start("w2");
	kuThread* t3 = Start("w3");
	// The numbers are needed for the expected log, because a raised function runs on the thread
	// that registered it and not on one of its own.
	const int n1 = t1->GetThreadNum();
	const int n2 = t2->GetThreadNum();
	delete t3;  // ended since it registered: skipped
	RunTo(100);
	// The threads are in the middle of their nine second waits at time 100. Both functions run
	// inside this call: the entries say "@100" although the clock does not move on.
	probe->Signal(SIGNAL_TRIGGERED);
	EXPECT_EQ(runLog, (std::vector<std::string>{"first#" + std::to_string(n1) + "@100",
	                                            "second#" + std::to_string(n2) + "@100"}));
	// what the first function registered waits for the next raise
	EXPECT_EQ(Functions(probe, SIGNAL_TRIGGERED), "again");
	runLog.clear();
	// "again" was registered by "first", which ran on the first thread, so the second raise runs
	// it under that same number. After it the list is empty.
	probe->Signal(SIGNAL_TRIGGERED);
	EXPECT_EQ(runLog, (std::vector<std::string>{"again#" + std::to_string(n1) + "@100"}));
	EXPECT_FALSE(probe->HasSignal(SIGNAL_TRIGGERED));
}

TEST_F(EntitySignalTest, RaisingWhatNobodyWaitsForDoesNothingAndAllocatesNothing) {
	kuSignalProbe* fresh = Spawn<kuSignalProbe>("fresh");
	// The count covers nothing but the two raises, so the allocations of the spawn above are left
	// out.
	kuAllocationCounter::Start();
	fresh->Signal(SIGNAL_TOUCHED);
	// The entry point that takes a thread is given none here. With nobody waiting it has to return
	// without needing one.
	probe->SignalEvent(nullptr, SIGNAL_MOVER_2TO1);
	EXPECT_EQ(kuAllocationCounter::Stop(), 0);
	// Raising did not make a signal table either; an entity without registrations goes on without
	// one.
	EXPECT_EQ(fresh->GetSignals(), nullptr);
}

TEST_F(EntitySignalTest, AThreadRaisingASignalItWaitsOnKeepsItsStackAndRunsTheFunctionNext) {
	Compile(
	    "void handler(entity e) {\n\t$probe.sigLog(\"handler\");\n}\n"
	    "void toucher() {\n\tfloat kept = 7;\n\t$probe.sigOn(0, $probe, \"handler\");\n"
	    "\t$probe.sigRaise($probe, 0);\n\tif (kept == 7) {\n\t\t$probe.sigLog(\"kept\");\n\t}\n"
	    "\t$probe.sigWait(5);\n\t$probe.sigLog(\"never\");\n}\n");
	// At time 100 the script registers "handler", raises signal 0 on itself, logs "kept" if its
	// local variable still holds 7, and then waits until 5100. The variable lives on the thread's
	// stack, so a stack reset by the raise would show as a missing entry.
	RunTo(100);
	kuThread* thread = Start("toucher");
	const std::string num = std::to_string(thread->GetThreadNum());
	// the raise did not reset the stack under the event call: the thread went on to its wait
	EXPECT_EQ(runLog, (std::vector<std::string>{"kept#" + num + "@100"}));
	// One step of the clock is enough: the handler runs at the thread's next service at 101, well
	// before the wait would end at 5100.
	RunTo(101);
	EXPECT_EQ(runLog, (std::vector<std::string>{"kept#" + num + "@100", "handler#" + num + "@101"}));
	// the handler replaced the waiting code, as for a thread raised while waiting
	RunTo(6000);
	// Time 6000 is past the end of the wait at 5100. Still just two entries means that "never" was
	// not reached.
	EXPECT_EQ(runLog.size(), 2u);
}

TEST_F(EntitySignalTest, ACallWaitingForTheThreadsNextRunIsSavedAndRestored) {
	// This handler logs through its parameter e instead of $probe, so the entry can appear only if
	// the entity passed to the call came back from the save along with the function.
	Compile(
	    "void handler(entity e) {\n\te.sigLog(\"handler\");\n}\n"
	    "void toucher() {\n\t$probe.sigOn(0, $probe, \"handler\");\n"
	    "\t$probe.sigRaise($probe, 0);\n\t$probe.sigWait(5);\n\t$probe.sigLog(\"never\");\n}\n");
	RunTo(100);
	// The number is kept instead of the pointer, because the restart below drops the thread and
	// the restored one is looked up by number.
	const int num = Start("toucher")->GetThreadNum();
	// An empty log shows that the handler has not run yet, so the call is still outstanding at the
	// moment of the save.
	ASSERT_TRUE(runLog.empty());
	// saved while the handler's call waits for the thread's next run
	const files_t files = SaveThreads();
	// the independent reader finds the call at the end of the thread's record
	const std::string dir = kuMakeTempFolder("signal-save-");
	ASSERT_FALSE(dir.empty());
	// The reader is a separate Python program, so both streams have to be put on disk for it.
	for (const auto& f :
	     {std::make_pair("/signal.state", files.first.get()), std::make_pair("/signal.strings", files.second.get())}) {
		FILE* out = fopen((dir + f.first).c_str(), "wb");
		ASSERT_NE(out, nullptr);
		fwrite(f.second->GetDataPtr(), 1, static_cast<size_t>(f.second->Length()), out);
		fclose(out);
	}
	const std::string read = RunCommand("/usr/bin/python3 tools/read_script_threads.py '" + dir + "/signal.state' '" +
	                                    dir + "/signal.strings'");
	// The line expected from the reader: the function as its index in the program and the argument
	// as the entity's spawn id.
	const std::string call =
	    va(" call %d %d\n", gameLocal.program.GetFunctionIndex(gameLocal.program.FindFunction("handler")),
	       SpawnIdOfEntity(probe));
	EXPECT_NE(read.find(call), std::string::npos) << read;
	ASSERT_EQ(system(("rm -rf '" + dir + "'").c_str()), 0);
	// The running threads are dropped first, so that the lookup by number afterwards can find
	// nothing but the restored one.
	kuThread::Restart();
	ASSERT_EQ(AnyError([&] { RestoreThreads(files); }), "<no error>");
	kuThread* restored = kuThread::GetThread(num);
	ASSERT_NE(restored, nullptr);
	// the queue is the game's to restore: its wake-up is run here
	RunTo(101);
	// Runs the restored thread by hand in place of the thread service. The call that was waiting
	// comes before the rest of the script, so the single entry is the handler's.
	restored->Execute();
	EXPECT_EQ(runLog, std::vector<std::string>{"handler#" + std::to_string(num) + "@101"})
	    << "the handler on the entity, not the code after the wait";

	// a record naming a function the program lacks is the reader's error
	kuThread::Restart();
	// Works on a copy of the state, which leaves the saved streams as they were.
	std::vector<char> bytes(files.first->GetDataPtr(), files.first->GetDataPtr() + files.first->Length());
	ASSERT_GE(bytes.size(), 8u);
	const size_t at = bytes.size() - 8;  // the last thread's record ends with the call: function, entity
	// Overwrites the high byte of the function index, which is stored first. An index of 20 turns
	// into 0x7f000014, which is 2130706452; this is why the message is searched for the leading
	// digits 2130706 and not for a full number.
	bytes[at] = 0x7f;
	files_t bad(std::make_unique<kuFile_Memory>("state"), std::make_unique<kuFile_Memory>("strings"));
	bad.first->Write(bytes.data(), static_cast<int>(bytes.size()));
	bad.second->Write(files.second->GetDataPtr(), files.second->Length());
	EXPECT_NE(AnyError([&] { RestoreThreads(bad); }).find("function 2130706"), std::string::npos);
}

TEST_F(EntitySignalTest, SignalNumbersOutsideZeroToNineAreAGameError) {
	// Each entry point is called with each number, so a range check missing from one of the three
	// shows up under its own name in the trace.
	struct case_t {
		const char* name;
		std::function<void(kuEntity*, signalNum_t)> call;
	};
	const case_t calls[] = {
	    {"ClearSignal", [](kuEntity* e, signalNum_t n) { e->ClearSignal(nullptr, n); }},
	    {"ClearSignalThread",
	     [](kuEntity* e, signalNum_t n) {
		     // ClearSignalThread needs some thread to look for. This one registered nothing, so
		     // with a valid number the call finds no entry and passes.
		     kuThread thread;
		     e->ClearSignalThread(n, &thread);
	     }},
	    {"SignalEvent", [](kuEntity* e, signalNum_t n) { e->SignalEvent(nullptr, n); }},
	};
	// The numbers just outside and just inside both ends, and the smallest int. That one is
	// written as -2147483647 - 1 because 2147483648 does not fit an int before the minus is
	// applied.
	const struct {
		int num;
		const char* error;
	} numbers[] = {{-1, "Signal out of range"},
	               {-2147483647 - 1, "Signal out of range"},
	               {10, "Signal out of range"},
	               {0, "<no error>"},
	               {9, "<no error>"}};
	// The entry goes on signal 1, which no row uses. The rows that pass clear or raise signals 0
	// and 9, so the null function is not called.
	probe->SetSignal(static_cast<signalNum_t>(1), new kuThread(), nullptr);  // the table exists; never raised
	for (const case_t& c : calls) {
		for (const auto& n : numbers) {
			SCOPED_TRACE(std::string(c.name) + " " + std::to_string(n.num));
			EXPECT_EQ(Error([&] { c.call(probe, static_cast<signalNum_t>(n.num)); }), n.error);
		}
	}
}

// ---- targets ------------------------------------------------------------------------------------

TEST_F(EntitySignalTest, ActivationSignalsAndActivatesWhatListensAndTriggersEveryTargetsGuis) {
	// The four targets are one that is deleted, one that answers "activate", one with a waiting
	// script and one with neither but with a GUI.
	Compile(
	    "void heard(entity e) {\n\t$probe.sigLog(\"heard\");\n}\n"
	    "void listen() {\n\t$probe.sigOn(2, $listener, \"heard\");\n\t$probe.sigWait(9);\n}\n");
	kuActivateProbe* handler = Spawn<kuActivateProbe>("handler");
	kuSignalProbe* listener = Spawn<kuSignalProbe>("listener");
	kuSignalProbe* plain = Spawn<kuSignalProbe>("plain");
	kuSignalProbe* gone = Spawn<kuSignalProbe>("gone");
	gameLocal.program.SetEntity("listener", listener);
	TriggerGui gui;
	gui.owner = "plain";
	// The GUI sits in slot 1 while slot 0 stays empty, so an empty slot must not end the search
	// for GUIs.
	plain->renderEntity.guis[1] = &gui;
	kuSignalProbe* source = Spawn<kuSignalProbe>(
	    "source", {{"target", "gone"}, {"target1", "handler"}, {"target2", "listener"}, {"target3", "plain"}});
	// The targets are looked up by name, so this comes after they are all spawned. Deleting "gone"
	// afterwards leaves a dead entry at the front of the list, and activation has to step over it
	// to reach the rest.
	source->FindTargets();
	ASSERT_EQ(source->targets.Num(), 4);
	delete gone;
	kuThread* thread = Start("listen");
	RunTo(200);
	// Each of the three living targets leaves one entry, in list order. The listener's function
	// runs inside the call, on the thread that registered it, and "plain" shows up through its GUI
	// alone.
	source->ActivateTargets(probe);
	EXPECT_EQ(runLog,
	          (std::vector<std::string>{"activate handler by probe",
	                                    "heard#" + std::to_string(thread->GetThreadNum()) + "@200", "gui plain@200"}));
	// The GUI is a local of this test, so it is taken off the entity before it goes out of scope.
	plain->renderEntity.guis[1] = nullptr;

	// Drops the dead first entry and keeps the order of the others.
	source->RemoveNullTargets();
	ASSERT_EQ(source->targets.Num(), 3);
	EXPECT_EQ(source->targets[0].GetEntity(), handler);
	EXPECT_EQ(source->targets[1].GetEntity(), listener);
	EXPECT_EQ(source->targets[2].GetEntity(), plain);
}

TEST_F(EntitySignalTest, ScriptsCountGetAndActivateTargets) {
	// The script stores its answers in float globals, where 1 means that the comparison held, so
	// the test can read them after the thread has run. Index 1.9 is cut to 1 and gives b. Index
	// -0.5 gives no entity even on source, which does have an entry 0, so a negative number is
	// refused before it is cut.
	Compile(
	    "float count;\nfloat second;\nfloat past;\nfloat below;\nfloat justBelow;\nfloat noneBelow;\n"
	    "void ask() {\n\tcount = $source.numTargets();\n\tsecond = ($source.getTarget(1.9) == $b);\n"
	    "\tpast = ($source.getTarget(3) == $null_entity);\n\tbelow = ($source.getTarget(-1) == $null_entity);\n"
	    // just below 0 truncates to 0, and an entity without targets has no entry 0
	    "\tjustBelow = ($source.getTarget(-0.5) == $null_entity);\n"
	    "\tnoneBelow = ($b.getTarget(-0.5) == $null_entity);\n"
	    "\t$source.activateTargets($probe);\n}\n");
	Spawn<kuActivateProbe>("a");
	kuActivateProbe* b = Spawn<kuActivateProbe>("b");
	kuSignalProbe* gone = Spawn<kuSignalProbe>("gone");
	kuSignalProbe* source = Spawn<kuSignalProbe>("source", {{"target", "a"}, {"target1", "b"}, {"target2", "gone"}});
	source->FindTargets();
	delete gone;
	gameLocal.program.SetEntity("source", source);
	gameLocal.program.SetEntity("b", b);
	Start("ask");
	// Finds a float global of the compiled script by name and reads the storage its definition
	// points to.
	auto global = [](const char* name) {
		return *gameLocal.program.GetDef(&type_float, name, &def_namespace)->value.floatPtr;
	};
	EXPECT_EQ(global("count"), 3.0f);  // dead entries count
	EXPECT_EQ(global("second"), 1.0f);
	EXPECT_EQ(global("past"), 1.0f);
	EXPECT_EQ(global("below"), 1.0f);
	EXPECT_EQ(global("justBelow"), 1.0f);
	EXPECT_EQ(global("noneBelow"), 1.0f);
	// The dead third target counts above but is passed over here, without an entry and without an
	// error.
	EXPECT_EQ(runLog, (std::vector<std::string>{"activate a by probe", "activate b by probe"}));
}

TEST_F(EntitySignalTest, TheRandomTargetFollowsTheGeneratorAndNeverTheIgnoredOne) {
	kuSignalProbe* source =
	    Spawn<kuSignalProbe>("source", {{"target", "t_a"}, {"target1", "t_b"}, {"target2", "t_c"}, {"target3", "t_d"}});
	for (const char* name : {"t_a", "t_b", "t_c", "t_d"}) {
		Spawn<kuSignalProbe>(name);
	}
	// The source was spawned before its targets, so the names can be resolved only now.
	source->FindTargets();
	struct case_t {
		const char* ignore;
		int k;  // index of the ignored target, -1 none
	};
	// The row "T_B" differs from a target's name in case alone and ignores nothing, so the
	// comparison is exact. An unknown name ignores nothing either.
	const case_t cases[] = {{"", -1}, {"t_b", 1}, {"t_d", 3}, {"T_B", -1}, {"nobody", -1}};
	for (const case_t& c : cases) {
		SCOPED_TRACE(c.ignore);
		// Seeded anew for each case, so that the model can start from the same number.
		gameLocal.random.SetSeed(4321);
		std::string got;
		for (int i = 0; i < 40; i++) {
			// Adding 2 skips the "t_" of the name and leaves one letter for each draw.
			got += source->RandomTarget(c.ignore)->GetName() + 2;
		}
		// the generator: seed * 69069 + 1 in 32 bits, the low 15 bits, modulo the count
		const std::string model = RunCommand(
		    "/usr/bin/python3 -c \"\nseed = 4321\nk = " + std::to_string(c.k) +
		    "\nout = ''\nfor i in range(40):\n    seed = (seed * 69069 + 1) % (1 << 32)\n"
		    "    n = 3 if k >= 0 else 4\n    r = (seed & 0x7fff) % n\n    if k >= 0 and r >= k:\n        r += 1\n"
		    "    out += 'abcd'[r]\nprint(out, end='')\n\"");
		// The first draw by hand: 4321 * 69069 + 1 is 298447150, whose low 15 bits are 28974. With
		// four choices the remainder is 2, which is "c". With t_b ignored there are three choices
		// and the remainder is 0, which is "a"; a remainder of 1 or more would move up by one to
		// pass over index 1.
		EXPECT_EQ(got, model);
		if (c.k >= 0) {
			EXPECT_EQ(got.find("abcd"[c.k]), std::string::npos);
		}
	}

	// two targets and the name of one: always the other
	kuSignalProbe* pair = Spawn<kuSignalProbe>("pair", {{"target", "t_a"}, {"target1", "t_c"}});
	pair->FindTargets();
	for (int i = 0; i < 20; i++) {
		// One choice is left, so whatever the generator gives, the remainder is 0 and moves past
		// the ignored index 0 to t_c.
		EXPECT_STREQ(pair->RandomTarget("t_a")->GetName(), "t_c");
	}
	// only dead targets: removed, and the result is none
	kuSignalProbe* lone = Spawn<kuSignalProbe>("lone", {{"target", "t_d"}});
	lone->FindTargets();
	delete gameLocal.FindEntity("t_d");
	EXPECT_EQ(lone->RandomTarget(""), nullptr);
	EXPECT_EQ(lone->targets.Num(), 0);
}

// ---- script objects -----------------------------------------------------------------------------

TEST_F(EntitySignalTest, TheConstructorStartsAfterTheSpawnAndTheDestructorRunsAtOnce) {
	// The object "built" has both init and destroy, while "bare" has neither, for the cases in
	// which there is nothing to run.
	Compile(
	    "object built {\n\tfloat value;\n\tvoid init();\n\tvoid destroy();\n};\n"
	    "void built::init() {\n\t$probe.sigLog(\"init\");\n}\nvoid built::destroy() "
	    "{\n\t$probe.sigLog(\"destroy\");\n}\n"
	    "object bare {\n\tfloat value;\n};\n");
	RunTo(300);
	kuSignalProbe* ent = Spawn<kuSignalProbe>("scripted", {{"scriptobject", "built"}});
	EXPECT_TRUE(runLog.empty());  // waits for the thread service
	RunTo(301);
	ASSERT_EQ(runLog.size(), 1u);
	// Only the text up to the "#" is compared, because the number of the thread that the spawn
	// made is not known to the test.
	EXPECT_EQ(runLog[0].substr(0, 5), "init#");

	kuSignalProbe* bare = Spawn<kuSignalProbe>("bare", {{"scriptobject", "bare"}});
	const int threads = kuThread::GetThreads().Num();
	// Without an init the call returns no thread, and the count shows that none was made and left
	// behind.
	EXPECT_EQ(bare->ConstructScriptObject(), nullptr);
	EXPECT_EQ(kuThread::GetThreads().Num(), threads);

	runLog.clear();
	const int before = kuThread::GetThreads().Num();
	// The entry is there as soon as the call returns, without a step of the clock, unlike the
	// constructor's.
	ent->DeconstructScriptObject();
	ASSERT_EQ(runLog.size(), 1u);
	EXPECT_EQ(runLog[0].substr(0, 8), "destroy#");
	EXPECT_EQ(kuThread::GetThreads().Num(), before);  // its thread is gone again

	// not while the map shuts down
	runLog.clear();
	gameLocal.MapShutdown();
	EXPECT_TRUE(runLog.empty());
}

TEST_F(EntitySignalTest, CallFunctionRunsOnTheCallingThreadAndRefusesWhatItCannotCall) {
	// The function "typed" asks for "alien", which this text does not declare. It compiles because
	// callFunction takes the name as a string and looks it up when it runs; the function itself is
	// added to the object's type below.
	Compile(
	    "object callee_script {\n\tfloat value;\n\tvoid hello();\n\tvoid two(float x);\n};\n"
	    "void callee_script::hello() {\n\t$probe.sigLog(\"hello\");\n}\nvoid callee_script::two(float x) {}\n"
	    "object unrelated {\n\tfloat value;\n};\n"
	    "float has;\nfloat hasNot;\n"
	    "void caller() {\n\thas = $callee.hasFunction(\"hello\");\n\thasNot = $callee.hasFunction(\"nope\");\n"
	    "\t$callee.callFunction(\"hello\");\n\t$probe.sigLog(\"back\");\n}\n"
	    "void unknown() {\n\t$callee.callFunction(\"nope\");\n}\n"
	    "void counted() {\n\t$callee.callFunction(\"two\");\n}\n"
	    "void typed() {\n\t$callee.callFunction(\"alien\");\n}\n");
	kuSignalProbe* callee = Spawn<kuSignalProbe>("callee", {{"scriptobject", "callee_script"}});
	gameLocal.program.SetEntity("callee", callee);
	// a function of the object whose one parameter is of an unrelated object type
	kuTypeDef* unrelated = gameLocal.program.FindType("unrelated");
	ASSERT_NE(unrelated, nullptr);
	kuTypeDef* calleeType = callee->scriptObject.GetTypeDef();
	// Built by hand: the function returns nothing and takes a single parameter, so it passes the
	// check of the parameter count and fails on the type, since "unrelated" is not the callee's
	// object type.
	kuTypeDef alienType(etype_function, &def_function, "callee_script::alien", type_function.Size(), &type_void);
	alienType.AddFunctionParm(unrelated, "self");
	kuVarDef* def =
	    gameLocal.program.AllocDef(gameLocal.program.GetType(alienType, true), "alien", calleeType->def, true);
	function_t& alien = gameLocal.program.AllocFunction(def);
	// This is what makes the function one of the object's own, so that the lookup by name finds
	// it.
	calleeType->AddFunction(&alien);

	RunTo(10);
	kuThread* thread = Start("caller");
	const std::string num = std::to_string(thread->GetThreadNum());
	// "hello" comes before "back" and under the same thread number: the called function finishes
	// on the caller's thread before the next statement of the caller runs.
	EXPECT_EQ(runLog, (std::vector<std::string>{"hello#" + num + "@10", "back#" + num + "@10"}));
	EXPECT_EQ(*gameLocal.program.GetDef(&type_float, "has", &def_namespace)->value.floatPtr, 1.0f);
	EXPECT_EQ(*gameLocal.program.GetDef(&type_float, "hasNot", &def_namespace)->value.floatPtr, 0.0f);

	// One row for each refusal: a name the object lacks, a function with a parameter besides the
	// object, and a function for another object type.
	const struct {
		const char* function;
		const char* error;
	} errors[] = {
	    {"unknown", "Unknown function 'nope' in 'callee_script'"},
	    {"counted", "Function 'two' has the wrong number of parameters for 'callFunction'"},
	    {"typed", "Function 'alien' is the wrong type for 'callFunction'"},
	};
	for (const auto& e : errors) {
		// raised inside the thread, so the report carries its script position
		const std::string error = AnyError([&] { Start(e.function); });
		EXPECT_NE(error.find(std::string("Thread '") + e.function + "': " + e.error + "\n"), std::string::npos)
		    << error;
	}
	EXPECT_EQ(AnyError([&] {
		          const kuEventDef* ev = kuEventDef::FindEvent("callFunction");
		          ASSERT_NE(ev, nullptr);
		          // Called straight from C++, so no script thread is running that could make the
		          // call. This is an error of its own, even though "hello" exists.
		          callee->ProcessEvent(ev, "hello");
	          }),
	          "Event 'callFunction' called from outside thread");
}

}  // namespace

namespace {

// A compiled method reads and writes its object's fields, the first at offset 0 among them, and another
// entity's fields through a reference: each access goes to the offset its declaration holds.
TEST_F(EntitySignalTest, CompiledFieldAccessReachesTheObjectsFields) {
	// The object mixes a float, a vector and a string, so the later fields lie at offsets of
	// different sizes.
	Compile(
	    "object fielded {\n\tfloat first;\n\tvector second;\n\tstring third;\n\tvoid bump();\n};\n"
	    "void fielded::bump() {\n\tfirst = first + 2;\n\tsecond = second + '1 2 3';\n\tthird = \"x\";\n"
	    "\tfirst++;\n}\n"
	    "float read;\nvoid readOther() {\n\tfielded other = $fielded_ent;\n\tread = other.first;\n}\n");
	kuSignalProbe* ent = Spawn<kuSignalProbe>("fielded_ent", {{"scriptobject", "fielded"}});
	gameLocal.program.SetEntity("fielded_ent", ent);
	for (int i = 0; i < 2; i++) {
		// A thread built from an entity and a method runs the method on that entity's object. Two
		// runs show that the fields keep their values between calls.
		kuThread* thread = new kuThread(ent, ent->scriptObject.GetFunction("bump"));
		thread->Start();
	}
	// The fields start at 0. The first run gives 0 + 2 and the increment, which is 3; the second
	// gives 3 + 2 and the increment, which is 6. The vector gets '1 2 3' twice.
	EXPECT_EQ(*reinterpret_cast<const float*>(ent->scriptObject.GetVariable("first", etype_float)), 6.0f);
	EXPECT_EQ(*reinterpret_cast<const kuVec3*>(ent->scriptObject.GetVariable("second", etype_vector)), kuVec3(2, 4, 6));
	// The string's characters lie in the object's own memory, so the address of the variable is
	// already the text.
	EXPECT_STREQ(reinterpret_cast<const char*>(ent->scriptObject.GetVariable("third", etype_string)), "x");
	Start("readOther");
	EXPECT_EQ(*gameLocal.program.GetDef(&type_float, "read", &def_namespace)->value.floatPtr, 6.0f);
}

}  // namespace
