// Event dispatch, posting and the queue: every call shape at once and queued,
// the clocks around handlers, queue order and clocks, cancelling and removal,
// argument decoding, errors, client-side posting and allocation.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "cm/CollisionModel.h"
#include "framework/decls/DeclManager.h"
#include "game/Class.h"
#include "game/Entity.h"
#include "game/Event.h"
#include "game/Game_local.h"
#include "game/SysCvar.h"
#include "game/script/Script_Interpreter.h"
#include "game/script/Script_Thread.h"
#include "game/tests/GameTestSupport.h"
#include "renderer/materials/Material.h"
#include "tests/support/AllocationCounter.h"
#include "tests/support/TestCommon.h"

namespace {

// The engine core with the roles a test gives it.
class GameTestCommon : public kuTestCommon {
public:
	// These roles are plain fields, so a test can switch them between two calls. The fixture's
	// SetUp puts them back to false.
	bool multiplayer = false;
	bool client = false;
	int pacifierCalls = 0;
	bool IsMultiplayer() override { return multiplayer; }
	bool IsClient() override { return client; }
	void UpdateLevelLoadPacifier() override { pacifierCalls++; }
};
GameTestCommon gameCommon;

// ---- every call shape ---------------------------------------------------------

// What a shape handler received, argument by argument: 'd' and the int, or 'f' and the float's bits.
std::vector<std::pair<char, int64_t>> received;

// The overload is picked by the type of the handler's own parameter, so the letter recorded shows
// which type the handler was called with.
void Put(int value) {
	received.push_back({'d', value});
}
void Put(float value) {
	uint32_t bits;
	// The bits are copied rather than converted, so a float must arrive exactly. They are widened
	// without a sign: -0.75f is stored as 0xbf400000, a positive 64-bit number.
	memcpy(&bits, &value, sizeof(bits));
	received.push_back({'f', bits});
}

class ShapeReceiver : public kuClass {
public:
	// The type record is written by hand instead of with the class macros, because its 511 rows
	// are generated.
	static kuTypeInfo Type;
	kuTypeInfo* GetType() const override { return &Type; }
	static kuClass* CreateInstance() { return new ShapeReceiver; }

	template <class... A>
	void Record(A... args) {
		// The argument count goes first, then the arguments from left to right. A call with (int,
		// float) leaves three entries: '<' with 2, then 'd', then 'f'. A call of the wrong shape
		// therefore differs even if the values happen to agree.
		received.push_back({'<', static_cast<int64_t>(sizeof...(A))});
		(Put(args), ...);
	}
};

// Every mix of int and float for 0 to 8 arguments: 1 + 2 + 4 + ... + 256 = 511.
const int NUM_SHAPES = 511;
// The extra row stays zero and ends the list.
kuEventFunc<kuClass> shapeRows[NUM_SHAPES + 1];  // filled before the registry starts
kuTypeInfo ShapeReceiver::Type("ShapeReceiver", "kuClass", shapeRows, ShapeReceiver::CreateInstance, &kuClass::Spawn,
                               &kuClass::Save, &kuClass::Restore);

// One combination of argument types. Bit i of floatMask is set when argument i is a float, the
// same bits that the low end of the dispatch key holds.
struct shape_t {
	int numArgs;
	unsigned int floatMask;
	std::string name;
	std::string format;
	std::unique_ptr<kuEventDef> def;
};
// Entry i here belongs to shapeRows[i]. AddShapes and MakeShapes both rely on the two staying in
// step.
std::vector<shape_t> shapes;

// Turns the mask into a parameter list at compile time. With three arguments and M = 5, bits 0 and
// 2 are set and the handler is Record<float, int, float>.
template <unsigned M, size_t... I>
eventCallback_t ShapeHandler(std::index_sequence<I...>) {
	return kuEventCallback(&ShapeReceiver::Record<std::conditional_t<((M >> I) & 1) != 0, float, int>...>);
}

// Adds all shapes of N arguments, one for each mask in M, and stores their handlers in the
// matching rows.
template <size_t N, size_t... M>
void AddShapes(std::index_sequence<M...>) {
	(shapes.push_back({static_cast<int>(N), static_cast<unsigned>(M), "", "", nullptr}), ...);
	// The shapes were appended just before, so their first row is the new size less their number.
	// For N = 2 the size is 7 and four were added: rows 3 to 6.
	int row = static_cast<int>(shapes.size()) - static_cast<int>(sizeof...(M));
	((shapeRows[row++].function = ShapeHandler<static_cast<unsigned>(M)>(std::make_index_sequence<N>())), ...);
}

void MakeShapes() {
	shapes.reserve(NUM_SHAPES);
	// The sequence length must be 2 to the power of the argument count, or masks would be left
	// out.
	AddShapes<0>(std::make_index_sequence<1>());
	AddShapes<1>(std::make_index_sequence<2>());
	AddShapes<2>(std::make_index_sequence<4>());
	AddShapes<3>(std::make_index_sequence<8>());
	AddShapes<4>(std::make_index_sequence<16>());
	AddShapes<5>(std::make_index_sequence<32>());
	AddShapes<6>(std::make_index_sequence<64>());
	AddShapes<7>(std::make_index_sequence<128>());
	AddShapes<8>(std::make_index_sequence<256>());
	// The second pass fills in what needs run-time strings. Three arguments with mask 5 become the
	// name "shape3_5" and the format "fdf", the first letter standing for bit 0.
	for (size_t i = 0; i < shapes.size(); i++) {
		shape_t& s = shapes[i];
		s.name = "shape" + std::to_string(s.numArgs) + "_" + std::to_string(s.floatMask);
		for (int a = 0; a < s.numArgs; a++) {
			s.format += ((s.floatMask >> a) & 1) != 0 ? 'f' : 'd';
		}
		s.def = std::make_unique<kuEventDef>(s.name.c_str(), s.format.c_str());
		// The row now has both its event and its handler. The definition is owned by the shape, so
		// the shapes have to outlive any use of the rows.
		shapeRows[i].event = s.def.get();
	}
}

// ---- other test classes ---------------------------------------------------------

const kuEventDef EV_TestLog("testLog", "d");
const kuEventDef EV_TestString("testString", "s");
const kuEventDef EV_TestVector("testVector", "v");
const kuEventDef EV_TestTrace("testTrace", "t");
// The next two differ only in the format letter, 'e' or 'E', and lead to the same handler in
// Receiver, so one test can compare how both treat null.
const kuEventDef EV_TestEntity("testEntity", "e");
const kuEventDef EV_TestEntityThere("testEntityThere", "E");
const kuEventDef EV_TestRepost("testRepost");
const kuEventDef EV_TestRaise("testRaise");
const kuEventDef EV_TestTime("testTime");
const kuEventDef EV_TestFloat("testFloat", "f");
const kuEventDef EV_TestDDF("testDDF", "ddf");

// Receivers and entities write to one shared list, which makes the order of events across objects
// and queues visible. Entries of an entity start with "entity ".
std::vector<std::string> logged;
std::vector<int> seenTimes;
int reposts = 0;

// Keeps the last value it got of each argument kind, so that a test can post, service and then
// look. It is no entity, and its events go by the slow clock.
class Receiver : public kuClass {
public:
	CLASS_PROTOTYPE(Receiver);

	std::string text;
	const char* textPtr = nullptr;
	kuVec3 vector;
	bool hadTrace = false;
	trace_s trace;
	// An address that no test passes. It tells a handler that received null from one that did not
	// run.
	kuEntity* entity = reinterpret_cast<kuEntity*>(1);
	float number = 0.0f;

	void Event_Log(int n) { logged.push_back(std::to_string(n)); }
	// Keeps a copy and the pointer. The copy can be read later; the pointer is there to be
	// compared, as the characters behind it belong to the caller or to the queued event.
	void Event_String(const char* s) {
		text = s;
		textPtr = s;
	}
	void Event_Vector(const kuVec3& v) { vector = v; }
	// The trace is copied during the call, and a null pointer is a legal argument meaning no
	// trace.
	void Event_Trace(const trace_s* t) {
		hadTrace = t != nullptr;
		if (t != nullptr) {
			trace = *t;
		}
	}
	void Event_Entity(kuEntity* e) { entity = e; }
	// Posts itself again with no delay, so the new event is already due while the same service is
	// still running.
	void Event_Repost() {
		reposts++;
		PostEventMS(&EV_TestRepost, 0);
	}
	void Event_Raise() { gameLocal.Error("raised by the handler"); }
	void Event_Float(float f) { number = f; }
	// The integers are added and the float is printed with six decimals, so (2, 3, 0.5f) logs "5
	// 0.500000".
	void Event_DDF(int a, int b, float c) { logged.push_back(std::to_string(a + b) + " " + std::to_string(c)); }
};

CLASS_DECLARATION(kuClass, Receiver)
EVENT(EV_TestLog, Receiver::Event_Log)
EVENT(EV_TestString, Receiver::Event_String)
EVENT(EV_TestVector, Receiver::Event_Vector)
EVENT(EV_TestTrace, Receiver::Event_Trace)
EVENT(EV_TestEntity, Receiver::Event_Entity)
EVENT(EV_TestEntityThere, Receiver::Event_Entity)
EVENT(EV_TestRepost, Receiver::Event_Repost)
EVENT(EV_TestRaise, Receiver::Event_Raise)
EVENT(EV_TestFloat, Receiver::Event_Float)
EVENT(EV_TestDDF, Receiver::Event_DDF)
END_CLASS

class TestEntity : public kuEntity {
public:
	CLASS_PROTOTYPE(TestEntity);
	// Records the selected clock as the handler sees it, which is how the tests learn which time
	// group was active during the call.
	void Event_Time() { seenTimes.push_back(gameLocal.time); }
	void Event_Log(int n) { logged.push_back("entity " + std::to_string(n)); }
	void Event_Raise() { gameLocal.Error("raised by the entity"); }
	// Logs without naming the activator, because the line that names it is printed by the
	// dispatcher and not by the handler.
	void Event_Activate(kuEntity* activator) { logged.push_back("activated"); }
};

// An entity that handles nothing.
class QuietEntity : public kuEntity {
public:
	// Inherits from kuEntity but has no rows of its own, so an activation reaches the dispatcher
	// and finds no handler.
	CLASS_PROTOTYPE(QuietEntity);
};

CLASS_DECLARATION(kuEntity, QuietEntity)
END_CLASS

CLASS_DECLARATION(kuEntity, TestEntity)
EVENT(EV_Activate, TestEntity::Event_Activate)
EVENT(EV_TestTime, TestEntity::Event_Time)
EVENT(EV_TestLog, TestEntity::Event_Log)
EVENT(EV_TestRaise, TestEntity::Event_Raise)
END_CLASS

class Deaf : public kuClass {
public:
	// A class without any event rows: calls and posts to it must report failure.
	CLASS_PROTOTYPE(Deaf);
};

CLASS_DECLARATION(kuClass, Deaf)
END_CLASS

const testing::Environment* const environment =
    testing::AddGlobalTestEnvironment(new kuGameTestEnvironment(&gameCommon, MakeShapes));

// The two clocks are far apart, so a time read from the wrong one cannot pass for the right one.
const int SLOW_TIME = 1000;
const int FAST_TIME = 5000;

// Gives each test an empty queue, default roles, cleared logs and a running game at known times.
// The event pool and the registry are shared by the tests, so a test that stops the event system
// must start it again.
class EventTest : public testing::Test {
protected:
	void SetUp() override {
		kuEvent::ClearEventList();
		gameCommon.Clear();
		gameCommon.multiplayer = false;
		gameCommon.client = false;
		gameLocal.Clear();
		gameLocal.gameState = GAMESTATE_ACTIVE;
		// Comes after gameLocal.Clear(), which would otherwise undo the times.
		SetTimes(SLOW_TIME, FAST_TIME);
		g_debugTriggers.SetBool(false);
		gameCommon.pacifierCalls = 0;
		logged.clear();
		seenTimes.clear();
		received.clear();
		reposts = 0;
	}
	void TearDown() override {
		kuEvent::ClearEventList();
		// The queue is emptied first, then the entities are deleted while gameLocal still holds
		// their slots, and only then is gameLocal cleared.
		for (kuEntity*& ent : entities) {
			delete ent;
		}
		gameLocal.Clear();
	}
	// Sets both clocks and selects one: 0 makes gameLocal.time the slow time, 1 the fast time. A
	// call without the third argument goes back to the slow clock.
	static void SetTimes(int slow, int fast, int selected = 0) {
		gameLocal.slowTimeGroup.Set(slow, slow - 16, slow);
		gameLocal.fastTimeGroup.Set(fast, fast - 16, fast);
		gameLocal.SelectTimeGroup(selected);
	}
	// An entity in its slot with the given spawn count.
	TestEntity* Spawn(int num, int spawnCount, int timeGroup, const char* name = "ent") {
		// Created by class name, as the registry does it, and then put into its slot by hand,
		// without the normal spawning of entities.
		TestEntity* ent = static_cast<TestEntity*>(kuClass::CreateInstance("TestEntity"));
		ent->entityNumber = num;
		ent->timeGroup = timeGroup;
		ent->name = name;
		gameLocal.entities[num] = ent;
		gameLocal.spawnIds[num] = spawnCount;
		entities.push_back(ent);
		return ent;
	}
	// Owned here and deleted in TearDown, so a test must not delete an entity it got from Spawn.
	std::vector<kuEntity*> entities;
};

// ---- dispatch -------------------------------------------------------------------

// Argument i of a generated call: integers of both signs and both halves, floats with fractions.
kuEventArg ShapeArg(const shape_t& s, int i, std::pair<char, int64_t>& expected) {
	if (((s.floatMask >> i) & 1) != 0) {
		// Gives 0.5, -0.75, -2.0 and so on: each position has its own value, and swapped arguments
		// show.
		const float f = 0.5f + static_cast<float>(i) * -1.25f;
		kuEventArg arg(f);
		// Takes the word the argument really carries, which has to equal the bits that Put(float)
		// records.
		expected = {'f', arg.value};
		return arg;
	}
	// Even positions are negative, -1000003 at 0 and -3000009 at 2. Odd ones lie just below the
	// largest int, 0x7fffffef at 1. None overflows, and a lost sign or half would change the
	// value.
	const int n = (i % 2 == 0) ? -(i + 1) * 1000003 : 0x7ffffff0 - i;
	expected = {'d', n};
	return kuEventArg(n);
}

TEST_F(EventTest, EveryCallShapeGetsExactlyItsValuesAtOnceAndQueued) {
	ASSERT_EQ(shapes.size(), static_cast<size_t>(NUM_SHAPES));
	ShapeReceiver* receiver = static_cast<ShapeReceiver*>(kuClass::CreateInstance("ShapeReceiver"));
	for (const shape_t& s : shapes) {
		SCOPED_TRACE(s.name);
		// For example, shape2_2 has two arguments with the second a float: 1 << 10 | 2 = 0x402.
		ASSERT_EQ(s.def->GetDispatchKey(), (1u << (s.numArgs + 8)) | s.floatMask);
		kuEventArg args[D_EVENT_MAXARGS];
		std::vector<std::pair<char, int64_t>> expected = {{'<', s.numArgs}};
		for (int i = 0; i < s.numArgs; i++) {
			expected.emplace_back();
			args[i] = ShapeArg(s, i, expected.back());
		}

		received.clear();
		// All eight pointers are passed for every shape. The count says how many of them mean
		// anything, and the rest point to default arguments.
		ASSERT_TRUE(receiver->ProcessEventArgs(s.def.get(), s.numArgs, &args[0], &args[1], &args[2], &args[3], &args[4],
		                                       &args[5], &args[6], &args[7]));
		EXPECT_EQ(received, expected) << "at once";

		received.clear();
		ASSERT_TRUE(receiver->PostEventArgs(s.def.get(), 0, s.numArgs, &args[0], &args[1], &args[2], &args[3], &args[4],
		                                    &args[5], &args[6], &args[7]));
		// Even without a delay, posting does not call the handler; only the service does.
		EXPECT_TRUE(received.empty());
		kuEvent::ServiceEvents();
		EXPECT_EQ(received, expected) << "queued";
	}
	delete receiver;
}

TEST_F(EventTest, TypedArgumentsAtOnceAndQueued) {
	Receiver r;
	ASSERT_TRUE(r.ProcessEvent(&EV_TestDDF, 2, 3, 0.5f));
	ASSERT_TRUE(r.PostEventMS(&EV_TestDDF, 0, -2, -3, 0.25f));
	kuEvent::ServiceEvents();
	EXPECT_EQ(logged, std::vector<std::string>({"5 0.500000", "-5 0.250000"}));

	const kuVec3 v(1.5f, -2.0f, 3.25f);
	ASSERT_TRUE(r.ProcessEvent(&EV_TestVector, v));
	EXPECT_EQ(r.vector, v);
	// Reset, so that the value checked next can only come from the queued event.
	r.vector.Set(0, 0, 0);
	ASSERT_TRUE(r.PostEventMS(&EV_TestVector, 0, v));
	kuEvent::ServiceEvents();
	EXPECT_EQ(r.vector, v);
}

// The interpreter hands the dispatcher words it built itself: integers whole, floats in the low half.
TEST_F(EventTest, ScriptCallsByName) {
	Receiver r;
	// The third word is taken from a kuEventArg, which has the float's bits in the place where the
	// dispatcher looks for them. The handler adds -4 and 10 and logs "6 1.500000".
	intptr_t words[D_EVENT_MAXARGS] = {-4, 10, static_cast<intptr_t>(kuEventArg(1.5f).value)};
	EXPECT_TRUE(kuInterpreter::CallEvent(&r, "testDDF", words));
	EXPECT_EQ(logged, std::vector<std::string>({"6 1.500000"}));
	// Two ways to fail: the name is unknown here, and below the name is known but the class has no
	// handler.
	EXPECT_FALSE(kuInterpreter::CallEvent(&r, "noSuchEvent", words));
	Deaf deaf;
	EXPECT_FALSE(kuInterpreter::CallEvent(&deaf, "testDDF", words));
}

// An entity's handler runs with the clock of its own time group, whichever was selected by the
// caller. Afterwards the caller's clock is back, also when the handler raised an error. In
// multiplayer the switch does not happen: a fast entity called under the slow clock sees the slow
// time.
TEST_F(EventTest, HandlersSeeTheirEntitysClockAndTheClockIsRestored) {
	TestEntity* fast = Spawn(10, 1, 1);
	TestEntity* slow = Spawn(11, 1, 0);
	const struct {
		TestEntity* ent;
		int selected;
		bool multiplayer;
		bool raise;
		int seen;  // -1: the handler raises
		int after;
	} cases[] = {
	    {fast, 0, false, false, FAST_TIME, SLOW_TIME}, {fast, 1, false, false, FAST_TIME, FAST_TIME},
	    {slow, 1, false, false, SLOW_TIME, FAST_TIME}, {slow, 0, false, false, SLOW_TIME, SLOW_TIME},
	    {fast, 0, true, false, SLOW_TIME, SLOW_TIME},  {fast, 0, false, true, -1, SLOW_TIME},
	    {slow, 1, false, true, -1, FAST_TIME},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(std::to_string(&c - cases));
		SetTimes(SLOW_TIME, FAST_TIME, c.selected);
		gameCommon.multiplayer = c.multiplayer;
		seenTimes.clear();
		if (c.raise) {
			// The error leaves through the dispatcher, so the checks after this branch show that
			// the clock is restored on that way out too.
			EXPECT_EQ(Error([&] { c.ent->ProcessEvent(&EV_TestRaise); }), "raised by the entity");
		} else {
			EXPECT_TRUE(c.ent->ProcessEvent(&EV_TestTime));
			EXPECT_EQ(seenTimes, std::vector<int>{c.seen});
		}
		EXPECT_EQ(gameLocal.time, c.after);
		// Checked besides the time, since the time could be right while the wrong group stays
		// selected.
		EXPECT_EQ(gameLocal.selectedTimeGroup, c.after == FAST_TIME ? 1 : 0);
	}
}

TEST_F(EventTest, DebugTriggersPrintsActivations) {
	TestEntity* door = Spawn(12, 1, 0, "door");
	TestEntity* player = Spawn(13, 1, 0, "player1");
	QuietEntity quiet;
	quiet.name = "quiet";
	gameLocal.frameNumber = 77;
	// With the cvar off the handler still runs, which accounts for the first of the three
	// "activated" entries below.
	door->ProcessEvent(&EV_Activate, static_cast<kuEntity*>(player));
	EXPECT_EQ(gameCommon.prints, "");
	g_debugTriggers.SetBool(true);
	EXPECT_TRUE(door->ProcessEvent(&EV_Activate, static_cast<kuEntity*>(player)));
	// The integer 0 stands for no activator and is printed as 'NULL'.
	EXPECT_TRUE(door->ProcessEvent(&EV_Activate, 0));
	// also for a receiver without a handler (the interpreter and the queue call the dispatcher directly)
	intptr_t words[D_EVENT_MAXARGS] = {reinterpret_cast<intptr_t>(player)};
	// The line is printed although the result is false, so the print does not depend on a handler
	// being found.
	EXPECT_FALSE(quiet.ProcessEventArgPtr(&EV_Activate, words));
	EXPECT_EQ(
	    gameCommon.prints,
	    "77: 'door' activated by 'player1'\n77: 'door' activated by 'NULL'\n77: 'quiet' activated by 'player1'\n");
	EXPECT_EQ(logged, std::vector<std::string>({"activated", "activated", "activated"}));
	// other events and other classes print nothing
	gameCommon.Clear();
	door->ProcessEvent(&EV_TestTime);
	Receiver r;
	// The argument is an entity but the receiver is not, and the event is not an activation.
	r.ProcessEvent(&EV_TestEntity, static_cast<kuEntity*>(player));
	EXPECT_EQ(gameCommon.prints, "");
}

TEST_F(EventTest, WithoutAHandlerNothingRunsOrQueues) {
	Deaf deaf;
	EXPECT_FALSE(deaf.RespondsTo(EV_TestLog));
	EXPECT_FALSE(deaf.ProcessEvent(&EV_TestLog, 1));
	EXPECT_FALSE(deaf.PostEventMS(&EV_TestLog, 0, 1));
	EXPECT_FALSE(deaf.PostEventSec(&EV_TestLog, 1.0f, 1));
	// Both queues are counted, as a refused post must not land in either.
	EXPECT_EQ(kuEvent::NumQueued() + kuEvent::NumFastQueued(), 0);

	// a stopped event system queues nothing
	Receiver r;
	kuEvent::Shutdown();
	EXPECT_FALSE(r.PostEventMS(&EV_TestLog, 0, 1));
	// The start is needed for the tests that follow as much as for the next line.
	kuEvent::Init();
	EXPECT_TRUE(r.PostEventMS(&EV_TestLog, 0, 1));
}

// The message names the step that refused: CopyArgs for a call at once, Alloc for a post. Types
// are not converted, so the integer 3 is refused where "ddf" wants a float.
TEST_F(EventTest, CountAndTypeErrors) {
	Receiver r;
	const struct {
		// Kept as a function, so that each call is made inside Error, which returns the text of
		// what it raised.
		std::function<void()> call;
		const char* error;
	} cases[] = {
	    {[&] { r.ProcessEvent(&EV_TestLog); }, "kuEvent::CopyArgs : Wrong number of args for 'testLog' event."},
	    {[&] { r.ProcessEvent(&EV_TestLog, 0.5f); },
	     "kuEvent::CopyArgs : Wrong type passed in for arg # 0 on 'testLog' event."},
	    {[&] { r.ProcessEvent(&EV_TestDDF, 1, 2, 3); },
	     "kuEvent::CopyArgs : Wrong type passed in for arg # 2 on 'testDDF' event."},
	    {[&] { r.PostEventMS(&EV_TestLog, 0, 1, 2); }, "kuEvent::Alloc : Wrong number of args for 'testLog' event."},
	    {[&] { r.PostEventMS(&EV_TestString, 0, 1); },
	     "kuEvent::Alloc : Wrong type passed in for arg # 0 on 'testString' event."},
	    // the integer 0 stands for no entity and no trace, other integers for nothing
	    {[&] { r.PostEventMS(&EV_TestEntity, 0, 5); },
	     "kuEvent::Alloc : Wrong type passed in for arg # 0 on 'testEntity' event."},
	    {[&] { r.ProcessEvent(&EV_TestTrace, 1); },
	     "kuEvent::CopyArgs : Wrong type passed in for arg # 0 on 'testTrace' event."},
	};
	for (const auto& c : cases) {
		EXPECT_EQ(Error(c.call), c.error);
	}
	// No refused call reached a handler, and below, no refused post stayed in the queue.
	EXPECT_TRUE(logged.empty());
	EXPECT_EQ(kuEvent::NumQueued(), 0);
}

// A refused post once kept the event it had taken: after enough of them the pool was empty.
TEST_F(EventTest, RefusedPostsAndRaisingHandlersGiveTheirEventsBack) {
	Receiver r;
	// The pool has 4096 events, so 5000 refusals would run it dry if each kept one, and the error
	// text would change.
	for (int i = 0; i < 5000; i++) {
		ASSERT_EQ(Error([&] { r.PostEventMS(&EV_TestLog, 0); }),
		          "kuEvent::Alloc : Wrong number of args for 'testLog' event.");
	}
	for (int i = 0; i < 10; i++) {
		ASSERT_TRUE(r.PostEventMS(&EV_TestRaise, 0));
		// The raising event must be out of the queue by the time the error leaves the service; the
		// count of 0 after the loop checks that none is left to run again.
		EXPECT_EQ(Error([] { kuEvent::ServiceEvents(); }), "raised by the handler");
	}
	EXPECT_EQ(kuEvent::NumQueued(), 0);
	// Takes the whole pool, one event at a time. This succeeds only if everything above was given
	// back.
	for (int i = 0; i < 4096; i++) {
		ASSERT_TRUE(r.PostEventMS(&EV_TestLog, 10, i));
	}
	EXPECT_EQ(Error([&] { r.PostEventMS(&EV_TestLog, 10, 4096); }), "kuEvent::Alloc : No more free events");
	EXPECT_EQ(kuEvent::NumQueued(), 4096);
}

// A clear gives back only the events handed out since the one before, ahead of the untouched rest: whatever those
// few went through (run, cancelled, still queued, taken again once freed), the whole pool is free again after it.
TEST_F(EventTest, AClearGivesBackThePoolWhateverItsEventsWentThrough) {
	struct clearCase_t {
		int posted;     // events posted before the clear
		int cancelled;  // of them, by a second receiver's cancel
		int run;        // of the rest, due and run
	};
	const clearCase_t cases[] = {
	    {0, 0, 0}, {1, 0, 0}, {10, 3, 4}, {10, 0, 10}, {600, 200, 300}, {4096, 1000, 2000}, {4096, 0, 4096},
	};
	for (const clearCase_t& c : cases) {
		SCOPED_TRACE(c.posted);
		Receiver kept;
		Receiver cancelled;
		// runs first, so that the events freed at the list's end are taken again by the posts after it
		for (int i = 0; i < c.run; i++) {
			ASSERT_TRUE(kept.PostEventMS(&EV_TestLog, 0, i));
		}
		kuEvent::ServiceEvents();
		for (int i = c.run; i < c.posted; i++) {
			// After the runs, the next posts go to the receiver that will cancel. For {10, 3, 4},
			// events 0 to 3 run, 4 to 6 are cancelled and 7 to 9 stay queued until the clear.
			Receiver& to = i - c.run < c.cancelled ? cancelled : kept;
			ASSERT_TRUE(to.PostEventMS(&EV_TestLog, 10, i));
		}
		cancelled.CancelEvents(&EV_TestLog);
		EXPECT_EQ(kuEvent::NumQueued(), c.posted - c.run - c.cancelled);
		kuEvent::ClearEventList();
		EXPECT_EQ(kuEvent::NumQueued(), 0);

		logged.clear();
		for (int i = 0; i < 4096; i++) {
			// Delays of 0 to 6 mix the order, so the check below also shows that the events taken
			// again are queued properly.
			ASSERT_TRUE(kept.PostEventMS(&EV_TestLog, i % 7, i));
		}
		EXPECT_EQ(Error([&] { kept.PostEventMS(&EV_TestLog, 10, 4096); }), "kuEvent::Alloc : No more free events");
		// Ten is more than the longest delay, so one service runs them all.
		SetTimes(SLOW_TIME + 10, FAST_TIME);
		kuEvent::ServiceEvents();
		ASSERT_EQ(logged.size(), 4096u);
		// by due time, then in posting order
		EXPECT_EQ(logged.front(), "0");
		EXPECT_EQ(logged[1], "7");
		// The last group has a delay of 6, and 4094 is its largest number: 4094 = 7 * 584 + 6,
		// while 4095 is a multiple of 7.
		EXPECT_EQ(logged.back(), "4094");
		SetTimes(SLOW_TIME, FAST_TIME);
		kuEvent::ClearEventList();
	}
}

// ---- the queue ------------------------------------------------------------------

TEST_F(EventTest, OrderByDueTimeThenPostingOrder) {
	Receiver r;
	r.PostEventMS(&EV_TestLog, 10, 1);
	r.PostEventMS(&EV_TestLog, 10, 2);
	r.PostEventMS(&EV_TestLog, 5, 3);
	r.PostEventMS(&EV_TestLog, 20, 4);
	r.PostEventMS(&EV_TestLog, -50, 5);  // in the past: due at once
	// 1.9 milliseconds are cut to 1, not rounded to 2: the event runs in the step at SLOW_TIME +
	// 1.
	r.PostEventSec(&EV_TestLog, 0.0019f, 6);
	r.PostEventMS(&EV_TestLog, 10, 7);

	const struct {
		int time;
		std::vector<std::string> ran;
	} steps[] = {
	    {SLOW_TIME, {"5"}},   {SLOW_TIME + 1, {"6"}},  {SLOW_TIME + 9, {"3"}}, {SLOW_TIME + 10, {"1", "2", "7"}},
	    {SLOW_TIME + 19, {}}, {SLOW_TIME + 25, {"4"}},
	};
	for (const auto& step : steps) {
		logged.clear();
		SetTimes(step.time, FAST_TIME);
		kuEvent::ServiceEvents();
		EXPECT_EQ(logged, step.ran) << step.time;
	}
	EXPECT_EQ(kuEvent::NumQueued(), 0);
	// One update for each of the seven events run, not one for each of the six services.
	EXPECT_EQ(gameCommon.pacifierCalls, 7);
}

// Many posts at random times, some cancelled, some while others run: each queue
// runs them by due time, then posting order, as a stable sort of the posts does.
TEST_F(EventTest, RandomPostsRunInDueOrder) {
	std::vector<std::unique_ptr<Receiver>> receivers;
	for (int i = 0; i < 8; i++) {
		receivers.push_back(std::make_unique<Receiver>());
	}
	struct post_t {
		int due;
		int id;
		int receiver;
	};
	std::vector<post_t> posts;
	// The seed is fixed, so a failure comes back the same on the next run.
	uint32_t seed = 12345;
	auto next = [&seed](int n) {
		seed = seed * 69069 + 1;
		// The low eight bits are dropped, as the low bits of such a generator repeat after short
		// periods.
		return static_cast<int>((seed >> 8) % static_cast<uint32_t>(n));
	};
	for (int id = 0; id < 4000; id++) {
		// About a quarter of the posts have no delay at all, which makes many equal due times.
		const int delay = next(4) == 0 ? 0 : next(300);
		const int receiver = next(8);
		ASSERT_TRUE(receivers[receiver]->PostEventMS(&EV_TestLog, delay, id));
		posts.push_back({SLOW_TIME + delay, id, receiver});
		if (id % 1000 == 999) {
			// a cancelled receiver's events leave the middle of the queue
			const int cancelled = next(8);
			receivers[cancelled]->CancelEvents(&EV_TestLog);
			// The list of expected posts loses the same receiver's entries. Posts made to it later
			// count again.
			posts.erase(std::remove_if(posts.begin(), posts.end(),
			                           [cancelled](const post_t& p) { return p.receiver == cancelled; }),
			            posts.end());
		}
	}
	int id = 4000;
	// After each service 60 more posts arrive, due at t or later, while everything due up to t has
	// run. That is why one sort over all posts can describe a log written in many batches.
	for (int t = SLOW_TIME; t < SLOW_TIME + 300; t += 7) {
		SetTimes(t, FAST_TIME);
		kuEvent::ServiceEvents();
		// more posts behind the ones run, so that the queue's front moves on
		for (int i = 0; i < 60; i++, id++) {
			const int delay = next(200);
			const int receiver = next(8);
			ASSERT_TRUE(receivers[receiver]->PostEventMS(&EV_TestLog, delay, id));
			posts.push_back({t + delay, id, receiver});
		}
	}
	// The last posts are made at SLOW_TIME + 294 with delays of at most 199, so 600 is past all of
	// them.
	SetTimes(SLOW_TIME + 600, FAST_TIME);
	kuEvent::ServiceEvents();
	// The sort has to be stable: the list is in posting order, and equal due times must keep it.
	std::stable_sort(posts.begin(), posts.end(), [](const post_t& a, const post_t& b) { return a.due < b.due; });
	std::vector<std::string> expected;
	for (const post_t& p : posts) {
		expected.push_back(std::to_string(p.id));
	}
	EXPECT_EQ(logged, expected);
	EXPECT_EQ(kuEvent::NumQueued(), 0);
}

// Many receivers, more than a cancel's buckets, with events in both queues: cancelling some receivers' events, all or
// those of one definition, leaves every other event queued in its place, and each receiver is asked about its own.
TEST_F(EventTest, CancellingOneReceiverLeavesEveryOtherEventInItsPlace) {
	std::vector<std::unique_ptr<Receiver>> receivers;
	for (int i = 0; i < 1500; i++) {
		receivers.push_back(std::make_unique<Receiver>());
	}
	std::vector<TestEntity*> fast;
	for (int i = 0; i < 40; i++) {
		fast.push_back(Spawn(100 + i, 1, 1));
	}
	struct post_t {
		int due;
		std::string text;
		// Entity 0 is stored as -1 and entity 5 as -6, so entities and receivers share one field
		// without meeting.
		int receiver;  // below 0: the fast entity -1 - receiver
		bool log;      // a log event, else a string event
	};
	std::vector<post_t> slowPosts;
	std::vector<post_t> fastPosts;
	uint32_t seed = 777;
	auto next = [&seed](int n) {
		seed = seed * 69069 + 1;
		return static_cast<int>((seed >> 8) % static_cast<uint32_t>(n));
	};
	for (int id = 0; id < 3000; id++) {
		const int delay = next(50);  // many equal times, which keep their posting order
		if (next(5) == 0) {
			const int e = next(40);
			ASSERT_TRUE(fast[e]->PostEventMS(&EV_TestLog, delay, id));
			fastPosts.push_back({FAST_TIME + delay, "entity " + std::to_string(id), -1 - e, true});
		} else if (next(4) == 0) {
			const int r = next(1500);
			ASSERT_TRUE(receivers[r]->PostEventMS(&EV_TestString, delay, "s"));
			// The string handler logs nothing, so these posts have no text. They count in the
			// queue and in IsPosted, but are left out of the expected log.
			slowPosts.push_back({SLOW_TIME + delay, "", r, false});
		} else {
			const int r = next(1500);
			ASSERT_TRUE(receivers[r]->PostEventMS(&EV_TestLog, delay, id));
			slowPosts.push_back({SLOW_TIME + delay, std::to_string(id), r, true});
		}
	}
	// Does to the expected list what CancelEvents does to the queue: all of a receiver's posts, or
	// only its log events.
	auto cancelled = [](std::vector<post_t>& posts, int receiver, bool all) {
		posts.erase(std::remove_if(posts.begin(), posts.end(),
		                           [&](const post_t& p) { return p.receiver == receiver && (all || p.log); }),
		            posts.end());
	};
	for (int i = 0; i < 300; i++) {
		const int r = next(1500);
		const bool all = next(2) == 0;
		// A null definition cancels every event of the receiver. Receivers are drawn at random, so
		// some are cancelled twice or have nothing queued, and both must be harmless.
		receivers[r]->CancelEvents(all ? nullptr : &EV_TestLog);
		cancelled(slowPosts, r, all);
	}
	for (int e = 0; e < 40; e += 3) {
		fast[e]->CancelEvents(&EV_TestLog);
		cancelled(fastPosts, -1 - e, true);
	}
	for (int r = 0; r < 1500; r++) {
		const auto has = [&](bool log) {
			return std::any_of(slowPosts.begin(), slowPosts.end(),
			                   [&](const post_t& p) { return p.receiver == r && p.log == log; });
		};
		// Asked for all 1500 receivers and both definitions, which also covers those that were
		// never cancelled.
		ASSERT_EQ(kuEvent::IsPosted(receivers[r].get(), &EV_TestLog), has(true)) << r;
		ASSERT_EQ(kuEvent::IsPosted(receivers[r].get(), &EV_TestString), has(false)) << r;
	}
	ASSERT_EQ(kuEvent::NumQueued(), static_cast<int>(slowPosts.size()));
	ASSERT_EQ(kuEvent::NumFastQueued(), static_cast<int>(fastPosts.size()));

	// The longest delay is 49, so both queues run empty.
	SetTimes(SLOW_TIME + 100, FAST_TIME + 100);
	kuEvent::ServiceEvents();
	kuEvent::ServiceFastEvents();
	std::vector<std::string> expected;
	// The slow posts come first because ServiceEvents was called first; the two queues are not
	// merged.
	for (std::vector<post_t>* posts : {&slowPosts, &fastPosts}) {
		std::stable_sort(posts->begin(), posts->end(), [](const post_t& a, const post_t& b) { return a.due < b.due; });
		for (const post_t& p : *posts) {
			if (p.log) {
				expected.push_back(p.text);
			}
		}
	}
	EXPECT_EQ(logged, expected);
	EXPECT_EQ(kuEvent::NumQueued() + kuEvent::NumFastQueued(), 0);
}

TEST_F(EventTest, BothQueuesRunOnTheirClocks) {
	TestEntity* fast = Spawn(20, 1, 1);
	TestEntity* slow = Spawn(21, 1, 0);
	Receiver r;

	// posted while the fast clock is selected: the fast entity's event is due on
	// it, the others on the slowed clock
	SetTimes(SLOW_TIME, FAST_TIME, 1);
	fast->PostEventMS(&EV_TestLog, 10, 1);
	slow->PostEventMS(&EV_TestLog, 10, 2);
	r.PostEventMS(&EV_TestLog, 10, 3);
	EXPECT_EQ(kuEvent::NumFastQueued(), 1);
	EXPECT_EQ(kuEvent::NumQueued(), 2);

	// The slow clock has reached its events' due time, while the fast one is a millisecond short.
	SetTimes(SLOW_TIME + 10, FAST_TIME + 9);
	kuEvent::ServiceEvents();
	kuEvent::ServiceFastEvents();
	EXPECT_EQ(logged, std::vector<std::string>({"entity 2", "3"}));
	logged.clear();
	SetTimes(SLOW_TIME + 10, FAST_TIME + 10);
	kuEvent::ServiceEvents();
	EXPECT_TRUE(logged.empty());
	kuEvent::ServiceFastEvents();
	EXPECT_EQ(logged, std::vector<std::string>({"entity 1"}));
	EXPECT_EQ(gameCommon.pacifierCalls, 2);  // the fast service does not update the loading screen
}

TEST_F(EventTest, CancellingAndDestroying) {
	// Made on the heap, as it is deleted in the middle of the test while an event is still queued
	// for it.
	Receiver* r = static_cast<Receiver*>(kuClass::CreateInstance("Receiver"));
	Receiver other;
	r->PostEventMS(&EV_TestLog, 10, 1);
	r->PostEventMS(&EV_TestString, 10, "text");
	r->PostEventMS(&EV_TestLog, 20, 2);
	other.PostEventMS(&EV_TestLog, 10, 3);
	r->CancelEvents(&EV_TestLog);
	// Left are the string event of the first receiver and the log event of the other.
	EXPECT_EQ(kuEvent::NumQueued(), 2);
	delete r;
	// Deleting an object cancels what is still queued for it, so the service below cannot call
	// into freed memory.
	EXPECT_EQ(kuEvent::NumQueued(), 1);
	SetTimes(SLOW_TIME + 100, FAST_TIME);
	kuEvent::ServiceEvents();
	EXPECT_EQ(logged, std::vector<std::string>({"3"}));
}

// A second definition of "testLog", as two files of the game may each define an event of one name.
const kuEventDef EV_TestLogAgain("testLog", "d");

// A restored event holds the first definition of its name (FindEvent), whichever file's it was posted with, so the
// other file's code must still find and cancel it (a speaker's or a timer trigger's "<timer>" after a load).
TEST_F(EventTest, AnEventOfASharedNameIsFoundAndCancelledThroughEitherDefinition) {
	ASSERT_EQ(kuEventDef::FindEvent("testLog"), &EV_TestLog);
	ASSERT_EQ(EV_TestLogAgain.GetEventNum(), EV_TestLog.GetEventNum());
	Receiver r;
	r.PostEventMS(&EV_TestString, 10, "text");
	// Each way round: posted under one definition and looked up through the other. Matching by
	// address would fail in both.
	const kuEventDef* const defs[][2] = {{&EV_TestLog, &EV_TestLogAgain}, {&EV_TestLogAgain, &EV_TestLog}};
	for (const auto& pair : defs) {
		SCOPED_TRACE(pair[0] == &EV_TestLog ? "posted under the first" : "posted under the second");
		r.PostEventMS(pair[0], 10, 1);
		EXPECT_TRUE(kuEvent::IsPosted(&r, pair[1]));
		r.CancelEvents(pair[1]);
		EXPECT_FALSE(kuEvent::IsPosted(&r, pair[0]));
		EXPECT_TRUE(kuEvent::IsPosted(&r, &EV_TestString)) << "another event stays";
		// Only the string event, which was posted once before the loop and has to survive both
		// rounds.
		EXPECT_EQ(kuEvent::NumQueued(), 1);
	}
}

TEST_F(EventTest, RemoveWaitsForTheQueueImmediateRemoveDoesNot) {
	// Counted first, because other objects may exist already and only the difference matters.
	const int objects = kuClass::NumObjects();
	kuClass* r = kuClass::CreateInstance("Receiver");
	r->PostEventMS(&EV_TestLog, 0, 1);
	// Succeeds at once, but only queues the removal. The object stays usable until the service
	// reaches it, after event 1.
	EXPECT_TRUE(r->ProcessEvent(&EV_SafeRemove));
	r->PostEventMS(&EV_TestLog, 0, 2);  // behind the removal: cancelled by it
	r->PostEventMS(&EV_TestLog, 50, 3);
	EXPECT_EQ(kuClass::NumObjects(), objects + 1);
	// The object is deleted in here, so r must not be touched until it is assigned again.
	kuEvent::ServiceEvents();
	EXPECT_EQ(logged, std::vector<std::string>({"1"}));
	EXPECT_EQ(kuClass::NumObjects(), objects);
	EXPECT_EQ(kuEvent::NumQueued(), 0);

	r = kuClass::CreateInstance("Receiver");
	r->PostEventMS(&EV_TestLog, 10, 4);
	// Deletes the object during the call, and event 4 goes with it.
	EXPECT_TRUE(r->ProcessEvent(&EV_Remove));
	EXPECT_EQ(kuClass::NumObjects(), objects);
	EXPECT_EQ(kuEvent::NumQueued(), 0);
}

TEST_F(EventTest, RemovedEntitiesArriveAsNull) {
	// The object itself lives through all cases. Only the spawn count of its slot changes, since
	// that is what a queued entity argument is checked against when it falls due.
	TestEntity* target = Spawn(30, 7, 0);
	Receiver r;
	const struct {
		bool passNull;
		int spawnCountWhenDue;  // the slot's count when the event falls due
		bool arrives;
	} cases[] = {
	    {false, 7, true},
	    {false, 8, false},   // the slot was reused
	    {false, -1, false},  // the slot was emptied
	    {true, 7, false},    // posted as the integer 0
	};
	for (const auto& c : cases) {
		// Set back before each post, as the event has to be posted with the count that was valid
		// then.
		gameLocal.spawnIds[30] = 7;
		if (c.passNull) {
			ASSERT_TRUE(r.PostEventMS(&EV_TestEntity, 0, 0));
		} else {
			ASSERT_TRUE(r.PostEventMS(&EV_TestEntity, 0, static_cast<kuEntity*>(target)));
		}
		gameLocal.spawnIds[30] = c.spawnCountWhenDue;
		// Neither null nor the target, so each case proves that its handler ran.
		r.entity = reinterpret_cast<kuEntity*>(1);
		kuEvent::ServiceEvents();
		EXPECT_EQ(r.entity, c.arrives ? target : nullptr) << (&c - cases);
	}
	// at once a null entity is passed as null
	EXPECT_TRUE(r.ProcessEvent(&EV_TestEntity, 0));
	EXPECT_EQ(r.entity, nullptr);
}

// Once "activate" took an entity that must be there, game code's activators (pointers, none among them) were
// refused as the wrong type: only a script's call must name an entity.
TEST_F(EventTest, GameCodePassesEntitiesToAnEntityThatMustBeThere) {
	TestEntity* target = Spawn(31, 3, 0);
	Receiver r;
	for (const kuEventDef* ev : {&EV_TestEntity, &EV_TestEntityThere}) {
		SCOPED_TRACE(ev->GetName());
		// A null entity pointer has to be accepted for both formats, at once and queued.
		for (kuEntity* passed : {static_cast<kuEntity*>(target), static_cast<kuEntity*>(nullptr)}) {
			r.entity = reinterpret_cast<kuEntity*>(1);
			ASSERT_TRUE(r.ProcessEvent(ev, passed));
			EXPECT_EQ(r.entity, passed);
			r.entity = reinterpret_cast<kuEntity*>(1);
			ASSERT_TRUE(r.PostEventMS(ev, 0, passed));
			kuEvent::ServiceEvents();
			EXPECT_EQ(r.entity, passed);
		}
		r.entity = reinterpret_cast<kuEntity*>(1);
		// The integer 0 is taken as no entity, while the 5 below is refused, for 'E' just as for
		// 'e'.
		ASSERT_TRUE(r.PostEventMS(ev, 0, 0));
		kuEvent::ServiceEvents();
		EXPECT_EQ(r.entity, nullptr);
		EXPECT_EQ(
		    Error([&] { r.ProcessEvent(ev, 5); }),
		    std::string("kuEvent::CopyArgs : Wrong type passed in for arg # 0 on '") + ev->GetName() + "' event.");
	}
}

TEST_F(EventTest, QueuedStringsAreCutAtOnceTheyAreNot) {
	Receiver r;
	const std::string longText(200, 'x');
	ASSERT_TRUE(r.ProcessEvent(&EV_TestString, longText.c_str()));
	// At once the handler gets the caller's own pointer, so no length limit applies.
	EXPECT_EQ(r.textPtr, longText.c_str());
	ASSERT_TRUE(r.PostEventMS(&EV_TestString, 0, longText.c_str()));
	kuEvent::ServiceEvents();
	// A queued string has 128 bytes including its end, which leaves 127 of the 200 characters.
	EXPECT_EQ(r.text, std::string(127, 'x'));
	ASSERT_TRUE(r.PostEventMS(&EV_TestString, 0, "short"));
	kuEvent::ServiceEvents();
	EXPECT_EQ(r.text, "short");
}

TEST_F(EventTest, TracesArriveWithTheirMaterialFoundAgain) {
	Receiver r;
	trace_s trace;
	memset(&trace, 0xcd, sizeof(trace));  // the filler must not travel
	trace.fraction = 0.25f;
	trace.endPos.Set(1, 2, 3);
	for (int i = 0; i < 3; i++) {
		trace.endAxis[i].Set(static_cast<float>(i), 4.0f + i, -1.0f);
	}
	trace.contact.type = CONTACT_TRM_VERTEX;
	trace.contact.point.Set(5, 6, 7);
	trace.contact.normal.Set(0, 0, 1);
	trace.contact.dist = 7.5f;
	trace.contact.contents = 0x11;
	// Found by name, so that the check at the far end can compare names; the material is looked up
	// again on delivery.
	trace.contact.material = declManager->FindMaterial("textures/test/eventtrace", true);
	ASSERT_NE(trace.contact.material, nullptr);
	trace.contact.modelFeature = -12;
	trace.contact.trmFeature = 3;
	trace.contact.entityNum = 44;
	trace.contact.clipModelId = 2;

	ASSERT_TRUE(r.PostEventMS(&EV_TestTrace, 0, &trace));
	kuEvent::ServiceEvents();
	ASSERT_TRUE(r.hadTrace);
	EXPECT_EQ(r.trace.fraction, 0.25f);
	EXPECT_EQ(r.trace.endPos, trace.endPos);
	EXPECT_EQ(r.trace.endAxis[2], trace.endAxis[2]);
	EXPECT_EQ(r.trace.contact.type, CONTACT_TRM_VERTEX);
	EXPECT_EQ(r.trace.contact.point, trace.contact.point);
	EXPECT_EQ(r.trace.contact.normal, trace.contact.normal);
	EXPECT_EQ(r.trace.contact.dist, 7.5f);
	EXPECT_EQ(r.trace.contact.contents, 0x11);
	EXPECT_EQ(r.trace.contact.modelFeature, -12);
	EXPECT_EQ(r.trace.contact.trmFeature, 3);
	EXPECT_EQ(r.trace.contact.entityNum, 44);
	EXPECT_EQ(r.trace.contact.clipModelId, 2);
	ASSERT_NE(r.trace.contact.material, nullptr);
	EXPECT_STREQ(r.trace.contact.material->GetName(), "textures/test/eventtrace");

	// A trace without a material must stay without one, and not end up with some default.
	trace.contact.material = nullptr;
	ASSERT_TRUE(r.PostEventMS(&EV_TestTrace, 0, &trace));
	kuEvent::ServiceEvents();
	ASSERT_TRUE(r.hadTrace);
	EXPECT_EQ(r.trace.contact.material, nullptr);

	// The trace before this one left hadTrace true, so false shows that the handler ran with null.
	ASSERT_TRUE(r.PostEventMS(&EV_TestTrace, 0, 0));
	kuEvent::ServiceEvents();
	EXPECT_FALSE(r.hadTrace);
}

TEST_F(EventTest, EndlessZeroDelayPostingIsAnOverflow) {
	Receiver r;
	r.PostEventMS(&EV_TestRepost, 0);
	EXPECT_EQ(Error([] { kuEvent::ServiceEvents(); }), "Event overflow.  Possible infinite loop in script.");
	// The event past the limit still runs its handler before the error is raised, hence one more
	// than the limit.
	EXPECT_EQ(reposts, MAX_EVENTSPERFRAME + 1);
}

TEST_F(EventTest, ClientsDropEventsOfReplicatedObjects) {
	gameCommon.client = true;
	Receiver r;
	TestEntity* replicated = Spawn(40, 1, 0);
	TestEntity* local = Spawn(41, 1, 0);
	// Marks the entity as not replicated, which lets a client queue events for it itself.
	local->flags.skipReplication = true;
	kuClass* thread = kuClass::CreateInstance("kuThread");
	ASSERT_NE(thread, nullptr);

	const struct {
		kuClass* object;
		const kuEventDef* ev;
		gameLocalState_t state;
		bool queued;
	} cases[] = {
	    {&r, &EV_TestLog, GAMESTATE_ACTIVE, false},   {replicated, &EV_TestLog, GAMESTATE_ACTIVE, false},
	    {local, &EV_TestLog, GAMESTATE_ACTIVE, true}, {thread, &EV_SafeRemove, GAMESTATE_ACTIVE, true},
	    {&r, &EV_TestLog, GAMESTATE_STARTUP, true},   {replicated, &EV_TestLog, GAMESTATE_STARTUP, true},
	};
	// On a client in a running game, posts to the plain receiver and to the replicated entity are
	// dropped, while the local entity and the thread keep theirs. During startup nothing is
	// dropped.
	for (const auto& c : cases) {
		SCOPED_TRACE(std::to_string(&c - cases));
		gameLocal.gameState = c.state;
		kuEvent::ClearEventList();
		if (c.ev == &EV_TestLog) {
			// A dropped event still reports success, so the queue has to be counted to see the
			// difference.
			EXPECT_TRUE(c.object->PostEventMS(c.ev, 10, 1));
		} else {
			// The removal event takes no argument, and passing one would be refused.
			EXPECT_TRUE(c.object->PostEventMS(c.ev, 10));
		}
		EXPECT_EQ(kuEvent::NumQueued(), c.queued ? 1 : 0);
	}
	kuEvent::ClearEventList();
	delete thread;
}

TEST_F(EventTest, PostingAndServicingAllocateNothing) {
	Receiver r;
	TestEntity* fast = Spawn(50, 1, 1);
	trace_s trace = {};
	const kuVec3 v(1, 2, 3);
	// Posts 6 events in each of 64 rounds, 384 in all, with every storage kind among them and both
	// queues in use.
	auto cycle = [&] {
		for (int i = 0; i < 64; i++) {
			r.PostEventMS(&EV_TestLog, i % 7, i);
			r.PostEventMS(&EV_TestString, i % 5, "some text");
			r.PostEventMS(&EV_TestVector, 1, v);
			r.PostEventMS(&EV_TestTrace, 2, &trace);
			r.PostEventMS(&EV_TestEntity, 0, static_cast<kuEntity*>(fast));
			fast->PostEventMS(&EV_TestTime, 3);
		}
		// Moves both clocks past the longest delay, 6, so each cycle leaves the queues empty for
		// the next.
		gameLocal.slowTimeGroup.time += 10;
		gameLocal.fastTimeGroup.time += 10;
		// Selecting the group again brings gameLocal.time up to the new slow time, as the line
		// above changed only the groups.
		gameLocal.SelectTimeGroup(0);
		kuEvent::ServiceEvents();
		kuEvent::ServiceFastEvents();
	};
	cycle();                                  // the argument allocator takes its base blocks
	logged.reserve(logged.size() + 21 * 64);  // the handlers' own records allocate nothing either
	seenTimes.reserve(21 * 64);
	if (!kuAllocationCounter::Available()) {
		GTEST_SKIP() << "allocations are counted through the sanitizer";
	}
	kuAllocationCounter::Start();
	for (int i = 0; i < 20; i++) {
		cycle();
	}
	const int allocations = kuAllocationCounter::Stop();
	EXPECT_EQ(allocations, 0);
	EXPECT_EQ(kuEvent::NumQueued() + kuEvent::NumFastQueued(), 0);
	// One cycle before the counting and 20 during it, with 64 timed events each, show that the
	// work was really done.
	EXPECT_EQ(seenTimes.size(), 21u * 64u);
}

}  // namespace
