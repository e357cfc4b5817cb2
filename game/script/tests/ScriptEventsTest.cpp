// The thread's built-in events and the entities' script events, called from
// compiled scripts on the shipped definitions script: results at the edges,
// run-time errors with their texts, effects seen through recording stand-ins,
// the random events against a model of the generator, and the console text
// and variable cases a map script must not get past.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "framework/CommonLocal.h"
#include "framework/console/CVarSystem.h"
#include "framework/console/CmdSystem.h"
#include "game/script/Script_Interpreter.h"
#include "game/script/Script_Thread.h"
#include "game/script/tests/ScriptSupport.h"
#include "game/tests/support/ProbeGame.h"
#include "game/world/Camera.h"

// A camera the scripts can switch to.
class kuEventsCamera : public kuCamera {
public:
	CLASS_PROTOTYPE(kuEventsCamera);
	// The physics lives inside the entity, and SetPhysics is given its address, so the two share
	// one lifetime.
	kuProbe::Physics probePhysics;
	// Left empty because the tests compare only which camera is active and ask it for no view.
	void GetViewParms(renderView_s*) override {}
	void Place(const kuBounds& abs, int contents) {
		SetPhysics(&probePhysics);
		probePhysics.Place(this, abs, contents);
	}
};
CLASS_DECLARATION(kuCamera, kuEventsCamera)
END_CLASS

// A mover a thread can wait for: it answers the callback with whether to wait.
class kuEventsMover : public kuEntity {
public:
	CLASS_PROTOTYPE(kuEventsMover);
	kuProbe::Physics probePhysics;
	// Starts as true, so the callback answers 1 and the calling thread goes to sleep on this
	// entity.
	bool moving = true;
	// Stays 0 until a thread waits here. The test hands the number back to ObjectMoveDone to end
	// the wait.
	int waiter = 0;
	void Place(const kuBounds& abs, int contents) {
		SetPhysics(&probePhysics);
		probePhysics.Place(this, abs, contents);
	}
	// Runs inside the script call, so the current thread is the one that executed waitFor. The
	// integer returned goes back to that call and decides whether the thread sleeps.
	void Event_SetCallback() {
		waiter = kuThread::CurrentThreadNum();
		kuThread::ReturnInt(moving ? 1 : 0);
	}
};
// The EVENT line is what makes this class answer the callback. Without it the entity would be
// passed over by waitFor, as the plain "button" entity is in the mover test.
CLASS_DECLARATION(kuEntity, kuEventsMover)
EVENT(EV_Thread_SetCallback, kuEventsMover::Event_SetCallback)
END_CLASS

namespace {

using kuProbe::Calls;

// A file that cannot be opened gives an empty string and no error, so a caller that depends on the
// contents has to check for that itself.
std::string ReadText(const char* path) {
	std::ifstream in(path);
	std::stringstream text;
	text << in.rdbuf();
	return text.str();
}

// The shipped definitions script, which every script compiles after.
class Environment : public kuProbe::Environment {
public:
	// The source path is relative, so the tests have to be started in the directory that holds
	// base. Started elsewhere, an empty definitions script would be written, and scripts that call
	// sys events would have no declarations to compile against.
	void SetUp() override {
		kuProbe::Environment::SetUp();
		kuProbe::WriteFile("script/vork_defs.script", ReadText("base/script/vork_defs.script"));
	}
};

// GoogleTest takes ownership of the environment and deletes it. The variable exists so that the
// registration runs during static initialisation, ahead of the tests.
const testing::Environment* const environment = testing::AddGlobalTestEnvironment(new Environment);

// What "say" gave the console: each argument.
std::vector<std::string> sayArgs;
void Say_f(const kuCmdArgs& args) {
	// Argument 0 is the command's own name, so recording starts at 1. One text passed whole gives
	// one element; a text split by the console would give several.
	for (int i = 1; i < args.Argc(); i++) {
		sayArgs.push_back(args.Argv(i));
	}
}

// These three variables live as long as the test program, so a value changed by one test is still
// there in the next. The setcvar test relies on the starting values "fixed" and "first".
kuCVar script_readonly("script_readonly", "fixed", CVAR_READONLY, "a variable only the engine sets");
kuCVar script_initonly("script_initonly", "first", CVAR_INITONLY, "a variable set from the command line only");
kuCVar script_plain("script_plain", "0", CVAR_GAME, "a variable anyone may set");

class ScriptEventsTest : public kuProbe::GameTest {
protected:
	void SetUp() override {
		kuProbe::GameTest::SetUp();
		// the player is an actor: it lets go of its threads first, as on a map restart
		Player()->ShutdownThreads();
		// Tests count on beginning without threads: the mover test takes element 0 of the thread
		// list as its own thread.
		kuThread::Restart();
		// Cleared along with the threads, so that the game does not hold on to one from before the
		// restart.
		gameLocal.frameCommandThread = nullptr;
		sayArgs.clear();
		// the game's own chat command answers only in multiplayer: a recorder stands in
		cmdSystem->RemoveCommand("say");
		cmdSystem->AddCommand("say", Say_f, CMD_GAME, "test");
		// Every test starts with the clock at 1000 ms. Expected times build on it: a wait of 0.5 s
		// ends at 1500, and GUI changes are stamped 1000.
		kuScriptTest::RunTo(1000);
	}
	void TearDown() override {
		cmdSystem->RemoveCommand("say");
		// Threads still paused or waiting at the end of a test are dropped here, before the base
		// fixture takes down the game they refer to.
		kuThread::Restart();
		kuProbe::GameTest::TearDown();
	}

	// The fatal assertion leaves only this helper, not the test that called it. The loop below
	// sees only entities already in the world, so tests spawn the entities their script names
	// before they call this.
	void Compile(const std::string& text) {
		ASSERT_TRUE(gameLocal.program.CompileText("maps/events.script", text.c_str(), true)) << testCommon.prints;
		// the "$name" definitions the text made take the entities living now
		for (kuEntity* ent : gameLocal.entities) {
			// Slots of the entity list can be empty, and an entity without a name has no "$name" a
			// script could use.
			if (ent != nullptr && ent->GetName()[0] != '\0') {
				gameLocal.program.SetEntity(ent->GetName(), ent);
			}
		}
	}
	// Runs the function on a new thread until it waits or ends; the error it raised, or "<no error>".
	static std::string Run(const char* name) {
		const function_t* func = gameLocal.program.FindFunction(name);
		// A function that returns a value cannot use GoogleTest's ASSERT macros, so the missing
		// function is reported here and the early return is written out below.
		EXPECT_NE(func, nullptr) << name;
		if (func == nullptr) {
			return "<no function>";
		}
		// The thread is not freed here. One that stops in a wait stays in the game and goes on in
		// later RunTo calls, while one that ends at once has done all its work when this returns.
		kuThread* thread = new kuThread(func);
		return kuScriptTest::Error([thread] { thread->Start(); });
	}
	// The type takes part in the lookup, so the accessor used has to match the type in the
	// script's declaration. The value is read from the program's own memory, so it shows what the
	// last run left there.
	static kuVarDef* Global(kuTypeDef* type, const char* name) {
		kuVarDef* def = gameLocal.program.GetDef(type, name, &def_namespace);
		EXPECT_NE(def, nullptr) << name;
		return def;
	}
	static float Float(const char* name) { return *Global(&type_float, name)->value.floatPtr; }
	static kuVec3 Vector(const char* name) { return *Global(&type_vector, name)->value.vectorPtr; }
	static std::string String(const char* name) { return Global(&type_string, name)->value.stringPtr; }
	// Script entity values are the entity number plus one, with 0 for no entity. Entity 0
	// therefore reads as 1, and comparisons in the tests add 1 to entityNumber.
	static int Entity(const char* name) { return *Global(&type_entity, name)->value.entityNumberPtr; }

	// How many warnings held the text.
	static int Warned(const char* text) {
		int n = 0;
		// Counts warnings, not occurrences: a warning that holds the text twice still adds one.
		for (const std::string& w : testCommon.warnings) {
			n += w.find(text) != std::string::npos ? 1 : 0;
		}
		return n;
	}
};

// One row of the maths table: an expression pasted as it stands into the script source, and the
// value its global should hold after the run.
struct floatCase_s {
	const char* expr;
	float expected;
};

TEST_F(ScriptEventsTest, MathsAndStringsAtTheirEdges) {
	// Arguments outside a function's domain are pulled to its edge instead of giving NaN: asin(2)
	// counts as asin(1), which is 90, and acos(-3) as acos(-1), which is 180. Angles are in
	// degrees. The dot product is 1*4 + 2*(-5) + 3*6 = 12.
	const floatCase_s floats[] = {
	    {"sys.sqrt(-4)", 0.0f},
	    {"sys.sqrt(0)", 0.0f},
	    {"sys.sqrt(16)", 4.0f},
	    {"sys.asin(2)", 90.0f},
	    {"sys.asin(-1)", -90.0f},
	    {"sys.acos(-3)", 180.0f},
	    {"sys.acos(1)", 0.0f},
	    {"sys.acos(0)", 90.0f},
	    {"sys.sin(90)", 1.0f},
	    {"sys.cos(180)", -1.0f},
	    {"sys.vecLength('3 4 0')", 5.0f},
	    {"sys.vecLength('0 0 0')", 0.0f},
	    {"sys.DotProduct('1 2 3', '4 -5 6')", 12.0f},
	    {"sys.strLength(\"\")", 0.0f},
	    {"sys.strLength(\"abcdef\")", 6.0f},
	    {"sys.strToFloat(\"2.5xyz\")", 2.5f},
	    {"sys.strToFloat(\"none\")", 0.0f},
	};
	// A negative start counts as 0 without shortening the length, so strMid from -2 for 3 gives
	// "abc" and not "a". With start 2 and the largest int as length, start plus length would not
	// fit an int, yet the result must still be the rest, "cdef".
	struct {
		const char* expr;
		const char* expected;
	} strings[] = {
	    {"sys.strMid(\"abcdef\", -2, 3)", "abc"},
	    {"sys.strMid(\"abcdef\", 4, 10)", "ef"},
	    {"sys.strMid(\"abcdef\", 9, 2)", ""},
	    {"sys.strMid(\"abcdef\", 1, -1)", ""},
	    {"sys.strMid(\"abcdef\", 2, 2147483647)", "cdef"},
	    {"sys.strLeft(\"abc\", 5)", "abc"},
	    {"sys.strLeft(\"abc\", 2)", "ab"},
	    {"sys.strLeft(\"abc\", -1)", ""},
	    {"sys.strRight(\"abc\", 2)", "bc"},
	    {"sys.strRight(\"abc\", 9)", "abc"},
	    {"sys.strRight(\"abc\", -3)", ""},
	    {"sys.strSkip(\"abc\", -1)", "abc"},
	    {"sys.strSkip(\"abc\", 4)", ""},
	    {"sys.strSkip(\"abc\", 3)", ""},
	    {"sys.strSkip(\"abc\", 1)", "bc"},
	};
	// The zero vector has no direction and stays zero instead of being divided by its length. The
	// angle rows fix the axes: yaw 90 faces +y, and the right of a view along +x is -y.
	struct {
		const char* expr;
		kuVec3 expected;
	} vectors[] = {
	    {"sys.vecNormalize('0 0 0')", kuVec3(0, 0, 0)},
	    {"sys.vecNormalize('0 3 4')", kuVec3(0, 0.6f, 0.8f)},
	    {"sys.CrossProduct('1 0 0', '0 1 0')", kuVec3(0, 0, 1)},
	    {"sys.VecToAngles('0 1 0')", kuVec3(0, 90, 0)},
	    {"sys.angToForward('0 90 0')", kuVec3(0, 1, 0)},
	    {"sys.angToRight('0 0 0')", kuVec3(0, -1, 0)},
	    {"sys.angToUp('0 0 0')", kuVec3(0, 0, 1)},
	    {"sys.rotateVector('1 0 0', '0 90 0')", kuVec3(0, 1, 0)},
	    {"sys.VecToOrthoBasisAngles('0 0 1')", kuVec3(0, 0, 0)},  // rows left, up and the vector: identity
	};
	// Row i of a table becomes a global with the same index: row 3 of the floats gives "float f3;"
	// in text and "f3 = sys.asin(2);" in body. Declarations and assignments are gathered apart,
	// because the globals have to stand before the function that sets them.
	std::string text;
	std::string body;
	for (size_t i = 0; i < std::size(floats); i++) {
		text += "float f" + std::to_string(i) + ";\n";
		body += "\tf" + std::to_string(i) + " = " + floats[i].expr + ";\n";
	}
	for (size_t i = 0; i < std::size(strings); i++) {
		text += "string s" + std::to_string(i) + ";\n";
		body += "\ts" + std::to_string(i) + " = " + strings[i].expr + ";\n";
	}
	for (size_t i = 0; i < std::size(vectors); i++) {
		text += "vector v" + std::to_string(i) + ";\n";
		body += "\tv" + std::to_string(i) + " = " + vectors[i].expr + ";\n";
	}
	Compile(text + "void all() {\n" + body + "}\n");
	// Checked ahead of the values: a run-time error would end the function early and leave the
	// globals after it unset, which would look like many wrong results.
	EXPECT_EQ(Run("all"), "<no error>");
	for (size_t i = 0; i < std::size(floats); i++) {
		// The tolerance covers float rounding in the degree conversions, where sin(90) or cos(180)
		// need not come out exact. The expression is printed, since an index alone would not tell
		// which row failed.
		EXPECT_NEAR(Float(("f" + std::to_string(i)).c_str()), floats[i].expected, 1e-4f) << floats[i].expr;
	}
	for (size_t i = 0; i < std::size(strings); i++) {
		EXPECT_EQ(String(("s" + std::to_string(i)).c_str()), strings[i].expected) << strings[i].expr;
	}
	for (size_t i = 0; i < std::size(vectors); i++) {
		const kuVec3 v = Vector(("v" + std::to_string(i)).c_str());
		for (int k = 0; k < 3; k++) {
			EXPECT_NEAR(v[k], vectors[i].expected[k], 1e-3f) << vectors[i].expr << " component " << k;
		}
	}
}

TEST_F(ScriptEventsTest, RandomEventsFollowAModelOfTheGenerator) {
	Compile(
	    "float a; float b; float c; float d; float e;\n"
	    "void draws() {\n\ta = sys.random(10);\n\tb = sys.randomInt(0);\n\tc = sys.randomInt(7);\n"
	    "\td = sys.random(0);\n\te = sys.randomInt(-5);\n}\n");
	// Seeded after compiling and right before the run, so the script's first draw is the first
	// step from 12345. That step gives 12345*69069+1 = 852656806, whose low 15 bits are 678, so a
	// is 678/32768*10, about 0.2069.
	gameLocal.random.SetSeed(12345);
	EXPECT_EQ(Run("draws"), "<no error>");
	// the generator written out in Python: randomInt(0) takes no step, random(0) does
	const std::string model = kuScriptTest::RunCommand(
	    "/usr/bin/python3 -c \"s=12345\n"
	    "def step():\n global s\n s=(s*69069+1)&0xffffffff\n return s&0x7fff\n"
	    "a=step()/32768*10\nb=0\nc=step()%7\nd=step()/32768*0\ne=step()%5\n"
	    "print(repr(a),b,c,d,e,s)\"");
	// All are floats because script numbers are floats. The seed needs a wide unsigned type, as it
	// uses the full 32 bits and a float would lose its low digits.
	float ma = 0, mb = 0, mc = 0, md = 0, me = 0;
	unsigned long long seed = 0;
	// Six values have to be read. If the interpreter could not run, the count is short and
	// whatever it printed is shown.
	ASSERT_EQ(sscanf(model.c_str(), "%f %f %f %f %f %llu", &ma, &mb, &mc, &md, &me, &seed), 6) << model;
	EXPECT_FLOAT_EQ(Float("a"), ma);
	EXPECT_EQ(Float("b"), mb);
	EXPECT_EQ(Float("c"), mc);
	EXPECT_EQ(Float("d"), md);
	// In C++ a remainder takes the sign of the dividend, so a non-negative draw modulo -5 equals
	// the draw modulo 5. Python's remainder takes the sign of the divisor, which is why the model
	// divides by 5.
	EXPECT_EQ(Float("e"), me);
	// The final seed proves the number of steps: four for the five draws. A draw that stepped once
	// too often or too seldom shows here even if its own result happened to match.
	EXPECT_EQ(static_cast<unsigned int>(gameLocal.random.GetSeed()), seed);
}

TEST_F(ScriptEventsTest, RunTimeErrorsCarryThePartsTexts) {
	// Each call has a function of its own because an error ends the thread. The other arguments
	// are valid, so only the intended check can fail: "sig" is a real function, which leaves
	// signal 10 as the fault, and signal 0 on $start is fine, which leaves the name "nothing".
	Compile(
	    "void star() { sys.getEntity(\"*4096\"); }\n"
	    "void starNeg() { sys.getEntity(\"*-1\"); }\n"
	    "void parm() { sys.setShaderParm(12, 1); }\n"
	    "void camera() { sys.setCamera($start); }\n"
	    "void sig() { sys.onSignal(10, $start, \"sig\"); }\n"
	    "void func() { sys.onSignal(0, $start, \"nothing\"); }\n"
	    "void clear() { sys.clearSignalThread(-1, $start); }\n"
	    "void err() { sys.error(\"told so\"); }\n");
	struct {
		const char* func;
		const char* error;
	} cases[] = {
	    {"star", "Entity number in string out of range."},
	    {"starNeg", "Entity number in string out of range."},
	    {"parm", "shader parm index (12) out of range"},
	    {"camera", "Entity is not a camera"},
	    {"sig", "Signal out of range"},
	    {"func", "Function 'nothing' not found"},
	    {"clear", "Signal out of range"},
	    {"err", "told so"},
	};
	for (const auto& c : cases) {
		const std::string error = Run(c.func);
		// Searched for as a part of the message, since the interpreter may put its own text around
		// it.
		EXPECT_NE(error.find(c.error), std::string::npos) << c.func << ": " << error;
	}
}

TEST_F(ScriptEventsTest, EntitiesSpawnArgumentsAndPersistentArguments) {
	// The spawn arguments are one shared set that setSpawnArg fills and spawn uses up. The script
	// therefore reads "name" twice, before the spawn as "made" and after it as the default
	// "empty", and then does the same with "x" around a spawn that fails.
	Compile(
	    "entity slot0; entity none; entity named; entity spawned; entity failed;\n"
	    "string sstr; float sf; vector sv; string kept; string pstr; float pf; vector pv; string gone;\n"
	    "void ents() {\n"
	    "\tslot0 = sys.getEntity(\"*0\");\n\tnone = sys.getEntity(\"nobody\");\n\tnamed = sys.getEntity(\"start\");\n"
	    "\tsys.setSpawnArg(\"name\", \"made\");\n\tsys.setSpawnArg(\"origin\", \"1 2 3\");\n"
	    "\tsstr = sys.SpawnString(\"name\", \"x\");\n\tsf = sys.SpawnFloat(\"missing\", 2.5);\n"
	    "\tsv = sys.SpawnVector(\"origin\", '0 0 0');\n"
	    "\tspawned = sys.spawn(\"probe_crate\");\n\tkept = sys.SpawnString(\"name\", \"empty\");\n"
	    "\tsys.setSpawnArg(\"x\", \"y\");\n\tfailed = sys.spawn(\"no_such_class\");\n"
	    "\tgone = sys.SpawnString(\"x\", \"empty\");\n"
	    "\tsys.setPersistantArg(\"k\", \"4 5 6\");\n\tpstr = sys.getPersistantString(\"k\");\n"
	    "\tpv = sys.getPersistantVector(\"k\");\n\tpf = sys.getPersistantFloat(\"nothing\");\n"
	    "}\n"
	    "void clearArgs() { sys.clearPersistantArgs(); }\n");
	EXPECT_EQ(Run("ents"), "<no error>");
	EXPECT_EQ(Entity("slot0"), 1);
	EXPECT_EQ(Entity("none"), 0);
	EXPECT_EQ(Entity("named"), gameLocal.FindEntity("start")->entityNumber + 1);
	EXPECT_EQ(String("sstr"), "made");
	EXPECT_FLOAT_EQ(Float("sf"), 2.5f);
	EXPECT_EQ(Vector("sv"), kuVec3(1, 2, 3));
	// Found by the "name" spawn argument, which shows that the collected arguments reached the new
	// entity.
	kuEntity* made = gameLocal.FindEntity("made");
	ASSERT_NE(made, nullptr);
	EXPECT_EQ(Entity("spawned"), made->entityNumber + 1);
	EXPECT_EQ(made->GetPhysics()->GetOrigin(), kuVec3(1, 2, 3));
	EXPECT_EQ(String("kept"), "empty");  // emptied after a spawn
	EXPECT_EQ(Entity("failed"), 0);
	EXPECT_EQ(String("gone"), "empty");  // and after a failed one
	EXPECT_EQ(String("pstr"), "4 5 6");
	EXPECT_EQ(Vector("pv"), kuVec3(4, 5, 6));
	// A key that was never set reads as 0 and raises no error.
	EXPECT_EQ(Float("pf"), 0.0f);
	// The persistent arguments are kept in the game's own dictionary and not in the thread, so
	// they are still there after the thread that set them has ended.
	EXPECT_STREQ(gameLocal.persistentLevelInfo.GetString("k"), "4 5 6");
	EXPECT_EQ(Run("clearArgs"), "<no error>");
	EXPECT_EQ(gameLocal.persistentLevelInfo.GetNumKeyVals(), 0);
}

TEST_F(ScriptEventsTest, WaitsAndPrintsUnderADrivenClock) {
	Compile(
	    "void waits() {\n\tsys.print(\"a\");\n\tsys.wait(0.5);\n\tsys.println(\"b\");\n\tsys.waitFrame();\n"
	    "\tsys.print(\"c\" + sys.getTime());\n\tsys.waitForThread(99);\n\tsys.print(\"d\");\n}\n");
	// Cleared after compiling, so that the comparisons below see only what the script prints.
	testCommon.Clear();
	// Run returns at the first wait, with "a" printed and the rest still to come.
	EXPECT_EQ(Run("waits"), "<no error>");
	EXPECT_EQ(testCommon.prints, "a");
	// The wait began at 1000 and lasts 500 ms, so one millisecond before its end the thread must
	// still sleep.
	kuScriptTest::RunTo(1499);
	EXPECT_EQ(testCommon.prints, "a");
	// Exactly at the end the thread goes on, prints "b" with a line break and stops again at
	// waitFrame until the next time the threads are served.
	kuScriptTest::RunTo(1500);
	EXPECT_EQ(testCommon.prints, "ab\n");
	// Time is given in seconds and joined to the string with six decimals: 1501 ms becomes
	// "1.501000".
	kuScriptTest::RunTo(1501);
	// a thread that does not exist is no wait
	EXPECT_EQ(testCommon.prints, "ab\nc1.501000d");
}

TEST_F(ScriptEventsTest, AWaitPastTheClocksRangeStopsAtItsEnd) {
	Compile("void forever() { sys.wait(1e30); }\nvoid never() { sys.wait(-1e30); }\n");
	const function_t* func = gameLocal.program.FindFunction("forever");
	kuThread* thread = new kuThread(func);
	// False means that the thread has not ended, so the pointer is still good for reading its wait
	// time.
	EXPECT_FALSE(thread->Start());
	// 1e30 seconds in milliseconds is far beyond an int, and converting such a float is undefined
	// in C++. The end time has to be held at the largest int instead.
	EXPECT_EQ(thread->GetWaitUntil(), INT32_MAX);
	kuThread* past = new kuThread(gameLocal.program.FindFunction("never"));
	EXPECT_FALSE(past->Start());
	// A wait that would end in the past is held at the present time. The thread still gives way
	// once, as the false from Start shows.
	EXPECT_EQ(past->GetWaitUntil(), gameLocal.time);
}

TEST_F(ScriptEventsTest, WaitForAMoverTriggerAndThreadNames) {
	kuEventsMover* mover = Spawn<kuEventsMover>("mover", kuProbe::Box(kuVec3(0, 0, 300), 4));
	Spawn<kuProbeEntity>("button", kuProbe::Box(kuVec3(0, 0, 400), 4));
	Compile(
	    "void waits() {\n\tsys.threadname(\"rider_1\");\n\tsys.waitFor($mover);\n\tsys.print(\"arrived\");\n"
	    "\tsys.waitFor($button);\n\tsys.print(\"not waited\");\n\tsys.pause();\n}\n"
	    "void press() { sys.trigger($button); }\n"
	    "void kill() { sys.killthread(\"rider*\"); }\n");
	testCommon.Clear();
	// The script's final pause keeps the thread alive after both waits, so that the kill at the
	// end of the test has something to find.
	EXPECT_EQ(Run("waits"), "<no error>");
	// the only thread: the fixture started with none
	ASSERT_EQ(kuThread::GetThreads().Num(), 1);
	kuThread* rider = kuThread::GetThreads()[0];
	EXPECT_STREQ(rider->GetThreadName(), "rider_1");
	// This is the plain entity number, without the one that script values add.
	EXPECT_EQ(rider->GetWaitEntity(), mover->entityNumber);
	EXPECT_EQ(mover->waiter, rider->GetThreadNum());
	EXPECT_EQ(testCommon.prints, "");
	// the move ends: the thread goes on at the next service; an entity without the callback is no wait
	kuThread::ObjectMoveDone(mover->waiter, mover);
	// ObjectMoveDone only releases the thread. Its next lines run when the clock moves on and the
	// threads are served.
	kuScriptTest::RunTo(1001);
	EXPECT_EQ(testCommon.prints, "arrivednot waited");

	Calls().clear();
	EXPECT_EQ(Run("press"), "<no error>");
	const std::string player = kuProbe::N(Player());
	// The order matters as well as the content: the signal comes first, then the activation with
	// the player as its cause, then the GUIs. The 2 is the same signal number that the signals
	// test finds under SIGNAL_TRIGGERED.
	EXPECT_EQ(Calls(),
	          (std::vector<std::string>{"Signal button 2", "Activate button by=" + player, "TriggerGuis button"}));
	EXPECT_EQ(Run("kill"), "<no error>");
	// The kill only marks the thread, which is why the pointer can still be read here. "rider*"
	// matched the name "rider_1" that the script gave itself.
	EXPECT_TRUE(rider->IsDying());
}

TEST_F(ScriptEventsTest, SayPassesItsTextAsOneArgument) {
	// After both levels of escaping the text is hi"; quit; "x. Pasted between quotes into a
	// console line, its first quote would end the argument and "quit" would become a command of
	// its own.
	Compile("void talk() { sys.say(\"hi\\\"; quit; \\\"x\"); }\n");
	EXPECT_EQ(Run("talk"), "<no error>");
	EXPECT_EQ(sayArgs, (std::vector<std::string>{"hi\"; quit; \"x"}));
}

TEST_F(ScriptEventsTest, SetcvarRefusesWhatTheConsoleRefuses) {
	Compile(
	    "string before;\n"
	    "void set() {\n\tsys.setcvar(\"script_readonly\", \"changed\");\n\tsys.setcvar(\"script_initonly\", "
	    "\"changed\");\n"
	    "\tsys.setcvar(\"script_plain\", \"7\");\n\tbefore = sys.getcvar(\"script_plain\");\n}\n");
	testCommon.Clear();
	EXPECT_EQ(Run("set"), "<no error>");
	EXPECT_STREQ(script_readonly.GetString(), "fixed");
	EXPECT_STREQ(script_initonly.GetString(), "first");
	EXPECT_EQ(script_plain.GetInteger(), 7);
	// Read after the assignment in the same function, so it holds the new value 7 and not the
	// starting 0.
	EXPECT_EQ(String("before"), "7");
	// The refusals are console prints and not script errors: the thread ran on past both of them
	// and set the third variable.
	EXPECT_NE(testCommon.prints.find("script_readonly is read only."), std::string::npos) << testCommon.prints;
	EXPECT_NE(testCommon.prints.find("script_initonly is write protected"), std::string::npos) << testCommon.prints;
	// Put back to the starting value, since the variable outlives this test.
	script_plain.SetInteger(0);
}

TEST_F(ScriptEventsTest, TracesMatchTheClipWorldAndTheirQueries) {
	// The box reaches 10 units each way from x = 100, so a trace along x from 0 to 200 meets it at
	// 90, a fraction of about 0.45.
	kuProbeEntity* wall = Spawn<kuProbeEntity>("wall", kuProbe::Box(kuVec3(100, 0, 0), 10));
	// The getTrace calls report on the latest trace of any kind, so the results of tracePoint have
	// to be read before the second sys.trace replaces them.
	Compile(
	    "float fr; float fp; vector endp; vector n; entity hit; float miss; vector n2; entity hit2; string joint;\n"
	    "void traces() {\n"
	    "\tfr = sys.trace('0 0 0', '200 0 0', '0 0 0', '0 0 0', 1, $start);\n"
	    "\tfp = sys.tracePoint('0 0 0', '200 0 0', 1, $start);\n"
	    "\tendp = sys.getTraceEndPos();\n\tn = sys.getTraceNormal();\n\thit = sys.getTraceEntity();\n"
	    "\tjoint = sys.getTraceJoint();\n"
	    "\tmiss = sys.trace('0 50 0', '200 50 0', '-1 -1 -1', '1 1 1', 1, $start);\n"
	    "\tn2 = sys.getTraceNormal();\n\thit2 = sys.getTraceEntity();\n}\n");
	EXPECT_EQ(Run("traces"), "<no error>");
	trace_s direct;
	// The same trace made directly: no model means a point, and the contents mask and the entity
	// to pass over match the script's. Comparing with this result avoids writing rounding and clip
	// margins into the test.
	gameLocal.clip.Translation(direct, vec3_origin, kuVec3(200, 0, 0), nullptr, mat3_identity, 1,
	                           gameLocal.FindEntity("start"));
	EXPECT_FLOAT_EQ(Float("fr"), direct.fraction);
	EXPECT_FLOAT_EQ(Float("fp"), direct.fraction);
	// Without this, two traces that both missed the wall would agree and pass.
	EXPECT_LT(direct.fraction, 1.0f);
	EXPECT_EQ(Vector("endp"), direct.endPos);
	EXPECT_EQ(Vector("n"), direct.contact.normal);
	EXPECT_EQ(Entity("hit"), wall->entityNumber + 1);
	EXPECT_EQ(String("joint"), "");
	// a miss: no normal and no entity, whatever the contact still holds
	EXPECT_EQ(Float("miss"), 1.0f);
	EXPECT_EQ(Vector("n2"), vec3_origin);
	EXPECT_EQ(Entity("hit2"), 0);
}

TEST_F(ScriptEventsTest, DebugDrawingFadesCameraAndShaderParms) {
	kuEventsCamera* cam = Spawn<kuEventsCamera>("cam", kuProbe::Box(kuVec3(0, 0, 500), 4));
	Compile(
	    "void draw() {\n"
	    "\tsys.debugLine('1 0 0', '0 0 0', '10 0 0', 2);\n"
	    "\tsys.debugArrow('0 1 0', '0 0 0', '0 10 0', 4, 0.5);\n"
	    "\tsys.debugBounds('0 0 1', '-1 -1 -1', '1 1 1', 1.9999);\n"
	    "\tsys.drawText(\"hello\", '1 2 3', 0.5, '1 1 1', 2, 3);\n"
	    "\tsys.fadeTo('0.5 0.25 0', 0.75, 2);\n"
	    "\tsys.setShaderParm(11, 4.5);\n"
	    "\tsys.setCamera($cam);\n}\n"
	    "void first() { sys.firstPerson(); }\n");
	EXPECT_EQ(Run("draw"), "<no error>");
	// A fatal check, because the lines below index element 0.
	ASSERT_EQ(room.lines.size(), 1u);
	// The script gives three colour components, and the fourth is filled with 0.
	EXPECT_EQ(room.lines[0].color, kuVec4(1, 0, 0, 0));
	EXPECT_EQ(room.lines[0].end, kuVec3(10, 0, 0));
	EXPECT_FALSE(room.lines[0].depthTest);
	// Seconds become whole milliseconds with the rest cut off and not rounded: 0.5 gives 500 and
	// 1.9999 gives 1999.
	EXPECT_EQ(room.draws, (std::vector<std::string>{"arrow 0 1 0 0 | 0 0 0 | 0 10 0 | 4 | 500",
	                                                "bounds 0 0 1 0 | -1 -1 -1 | 1 1 1 | 0 0 0 | 1999",
	                                                "text hello | 1 2 3 | 1 1 1 0 | 0.5 | 2 3000 0"}));
	const kuPlayerView& view = Player()->playerView;
	EXPECT_EQ(view.fadeToColor, kuVec4(0.5f, 0.25f, 0, 0.75f));
	// The rate is per millisecond: a fade of 2 seconds takes 2000 of them.
	EXPECT_FLOAT_EQ(view.fadeRate, 1.0f / 2000.0f);
	// Index 11 is accepted here, while 12 is refused in the error test, so the two calls mark the
	// upper edge of the range.
	EXPECT_EQ(gameLocal.globalShaderParms[11], 4.5f);
	EXPECT_EQ(gameLocal.GetCamera(), cam);
	EXPECT_EQ(Run("first"), "<no error>");
	EXPECT_EQ(gameLocal.GetCamera(), nullptr);
}

TEST_F(ScriptEventsTest, SignalsRegisterAndClearThisThread) {
	kuProbeEntity* button = Spawn<kuProbeEntity>("button", kuProbe::Box(kuVec3(0, 0, 300), 4));
	// listen ends in a pause, so its thread is alive while its entry is checked. forget registers
	// and clears within one function because the clearing concerns the calling thread's own
	// entries.
	Compile(
	    "void pressed() { }\n"
	    "void listen() {\n\tsys.onSignal(2, $button, \"pressed\");\n\tsys.pause();\n}\n"
	    "void forget() { sys.onSignal(0, $button, \"pressed\"); sys.clearSignalThread(0, $button); }\n");
	EXPECT_EQ(Run("listen"), "<no error>");
	// Fatal, because the signal lists are read through this pointer below.
	ASSERT_NE(button->GetSignals(), nullptr);
	EXPECT_EQ(button->GetSignals()->signal[SIGNAL_TRIGGERED].Num(), 1);
	EXPECT_EQ(button->GetSignals()->signal[SIGNAL_TRIGGERED][0].function, gameLocal.program.FindFunction("pressed"));
	EXPECT_EQ(Run("forget"), "<no error>");
	EXPECT_EQ(button->GetSignals()->signal[SIGNAL_TOUCHED].Num(), 0);
}

TEST_F(ScriptEventsTest, EntityEventsPlaceKeysTargetsAndDistances) {
	kuProbeEntity* box = Spawn<kuProbeEntity>("box", kuProbe::Box(kuVec3(10, 0, 0), 4));
	kuProbeEntity* other = Spawn<kuProbeEntity>("other", kuProbe::Box(kuVec3(10, 30, 40), 4));
	box->spawnArgs.Set("target1", "other");
	box->spawnArgs.Set("target2", "start");
	box->spawnArgs.Set("friend", "other");
	box->spawnArgs.Set("enemy", "ghost");
	// A value with a fraction, to tell the two readers apart: the integer key cuts it to 7, the
	// float key keeps 7.9.
	box->spawnArgs.Set("count", "7.9");
	Compile(
	    "string name; vector org; float dist; float far; float dpt; string k1; string k2; string k3; string key;\n"
	    "float ik; float fk; vector vk; entity fe; entity ge; entity me; float hid; vector size; entity neg; entity "
	    "huge;\n"
	    "void ent() {\n"
	    "\tname = $box.getName();\n\t$box.setOrigin('10 0 4');\n\torg = $box.getOrigin();\n"
	    "\tdist = $box.distanceTo($other);\n\tfar = $box.distanceTo($null_entity);\n"
	    "\tdpt = $box.distanceToPoint('10 0 0');\n"
	    "\tk1 = $box.getNextKey(\"target\", \"\");\n\tk2 = $box.getNextKey(\"target\", k1);\n"
	    "\tk3 = $box.getNextKey(\"target\", k2);\n"
	    "\tik = $box.getIntKey(\"count\");\n\tfk = $box.getFloatKey(\"count\");\n"
	    "\tvk = $box.getVectorKey(\"nothing\");\n\tkey = $box.getKey(\"nothing\");\n"
	    "\tfe = $box.getEntityKey(\"friend\");\n\tge = $box.getEntityKey(\"enemy\");\n"
	    "\tme = $box.getEntityKey(\"nothing\");\n"
	    "\t$box.hide();\n\thid = $box.isHidden();\n\tsize = $box.getSize();\n"
	    "\tneg = $box.getTarget(-1);\n\thuge = $box.getTarget(64714900000);\n}\n");
	testCommon.Clear();
	EXPECT_EQ(Run("ent"), "<no error>");
	EXPECT_EQ(String("name"), "box");
	EXPECT_EQ(Vector("org"), kuVec3(10, 0, 4));
	// The script moved the box up to z = 4 first, so the difference is (0, 30, 36) and the
	// distance about 46.86.
	EXPECT_FLOAT_EQ(Float("dist"), (kuVec3(10, 30, 40) - kuVec3(10, 0, 4)).Length());
	// The distance to no entity is a fixed large number and not 0, so a missing entity does not
	// pass for one that is close.
	EXPECT_EQ(Float("far"), 262144.0f);
	EXPECT_FLOAT_EQ(Float("dpt"), 4.0f);
	// getNextKey goes on from the key it is given. An empty string starts at the first match, and
	// an empty result means there are no more keys with the prefix.
	EXPECT_EQ(String("k1"), "target1");
	EXPECT_EQ(String("k2"), "target2");
	EXPECT_EQ(String("k3"), "");
	EXPECT_EQ(Float("ik"), 7.0f);
	EXPECT_FLOAT_EQ(Float("fk"), 7.9f);
	EXPECT_EQ(Vector("vk"), vec3_origin);
	EXPECT_EQ(String("key"), "");
	EXPECT_EQ(Entity("fe"), other->entityNumber + 1);
	EXPECT_EQ(Entity("ge"), 0);
	EXPECT_EQ(Entity("me"), 0);
	// A key that is set but names an entity nobody has gives no entity, and says so exactly once.
	EXPECT_EQ(Warned("Couldn't find entity 'ghost' specified in 'enemy' key in entity 'box'"), 1);
	EXPECT_EQ(Float("hid"), 1.0f);
	// The box was made with 4 units to each side of its centre, so each edge is 8 long.
	EXPECT_EQ(Vector("size"), kuVec3(8, 8, 8));
	EXPECT_EQ(Entity("neg"), 0);
	EXPECT_EQ(Entity("huge"), 0);  // past the int range: no target, and no undefined conversion
}

// An event's entity argument that must be there ends the script's thread when it names none, with a warning; one
// that may be none reaches the event as none.
TEST_F(ScriptEventsTest, NoEntityEndsTheThreadOnlyWhereTheEventNeedsOne) {
	Spawn<kuProbeEntity>("box", kuProbe::Box(kuVec3(0, 0, 0), 4));
	// One call with no entity as its argument, the event name expected in the warning, and whether
	// the thread should end there.
	struct Case {
		const char* call;
		const char* event;
		bool ends;
	} cases[] = {
	    {"$box.bind($null_entity)", "bind", true},
	    {"sys.waitFor($null_entity)", "waitFor", true},
	    {"sys.tracePoint('0 0 0', '0 0 1', 1, $null_entity)", "tracePoint", true},
	    {"$box.activate($null_entity)", "activate", true},
	    {"$box.activateTargets($null_entity)", "activateTargets", true},
	    {"$box.setOwner($null_entity)", "setOwner", true},
	    {"$box.bindToJoint($null_entity, \"head\", 0)", "bindToJoint", true},
	    {"got = $box.touches($null_entity)", "touches", false},
	};
	std::string text = "float got = -1;\n";
	// Each call is followed by setting its own "after" global to 1. The global starts at 0, so it
	// tells whether the thread got past the call.
	for (size_t i = 0; i < std::size(cases); i++) {
		text += "float after" + std::to_string(i) + ";\nvoid call" + std::to_string(i) + "() {\n\t" + cases[i].call +
		        ";\n\tafter" + std::to_string(i) + " = 1;\n}\n";
	}
	Compile(text);
	for (size_t i = 0; i < std::size(cases); i++) {
		const Case& c = cases[i];
		testCommon.Clear();
		// Ending the thread is not a run-time error, so every case returns "<no error>". Only the
		// flag and the warning tell the two outcomes apart.
		EXPECT_EQ(Run(("call" + std::to_string(i)).c_str()), "<no error>") << c.call;
		EXPECT_EQ(Float(("after" + std::to_string(i)).c_str()), c.ends ? 0.0f : 1.0f) << c.call;
		const std::string warning = std::string("Entity not found for event '") + c.event + "'. Terminating thread.";
		EXPECT_EQ(Warned(warning.c_str()), c.ends ? 1 : 0) << c.call;
	}
	// The global began as -1, so a 0 shows that touches really ran and answered no.
	EXPECT_EQ(Float("got"), 0.0f);
}

TEST_F(ScriptEventsTest, BindingAndShaderParametersOfEntities) {
	// entities on their default static physics, which keeps a bound origin in the master's frame
	auto point = [](const char* name, const char* origin) {
		kuDict args;
		args.Set("classname", "info_player_start");
		args.Set("name", name);
		args.Set("origin", origin);
		kuEntity* ent = nullptr;
		// The lambda returns a value, so a fatal assertion cannot be used here; a failed spawn is
		// reported and a null pointer may come back.
		EXPECT_TRUE(gameLocal.SpawnEntityDef(args, &ent));
		return ent;
	};
	kuEntity* master = point("master", "0 0 100");
	kuEntity* rider = point("rider", "0 0 120");
	Compile(
	    "float p; vector local;\n"
	    "void bindIt() {\n\t$rider.bind($master);\n\tlocal = $rider.getOrigin();\n"
	    "\t$rider.setShaderParm(5, 2.5);\n\tp = $rider.getShaderParm(5);\n\t$rider.setShaderParm(12, 1);\n}\n"
	    "void badGet() { $rider.getShaderParm(-1); }\n"
	    "void unbindIt() { $rider.unbind(); }\n");
	testCommon.Clear();
	EXPECT_EQ(Run("bindIt"), "<no error>");
	EXPECT_EQ(rider->GetBindMaster(), master);
	// The master stands at z = 100 and the rider at 120, so the origin read after the bind is the
	// offset of 20 and not the world position.
	EXPECT_EQ(Vector("local"), kuVec3(0, 0, 20));
	EXPECT_EQ(Float("p"), 2.5f);
	// On an entity, setting a parameter out of range only warns and the thread goes on. Reading
	// one, as badGet does, raises an error, since there is no value to give back.
	EXPECT_EQ(Warned("shader parm index (12) out of range"), 1);
	EXPECT_NE(Run("badGet").find("shader parm index (-1) out of range"), std::string::npos);
	EXPECT_EQ(Run("unbindIt"), "<no error>");
	EXPECT_EQ(rider->GetBindMaster(), nullptr);
}

TEST_F(ScriptEventsTest, PlacementSizeColourKeysAndTheGameState) {
	kuDict args;
	args.Set("classname", "info_player_start");
	args.Set("name", "placed");
	args.Set("origin", "5 6 7");
	args.Set("angle", "90");
	kuEntity* placed = nullptr;
	ASSERT_TRUE(gameLocal.SpawnEntityDef(args, &placed));
	// Any level above zero would do for the check: the script gets a plain 1 for it and not the
	// level.
	Player()->influenceLevel = 2;
	// the clock of the time group the entity events select
	gameLocal.previousTime = 984;
	// The frame time is the present time less the previous: 1000 - 984 = 16 ms, read by the script
	// as 0.016. Both clocks get the same value, so the result does not depend on which group is
	// selected.
	gameLocal.slowTimeGroup.previousTime = 984;
	Compile(
	    "vector wo; vector ang; vector back; vector lin; vector angv; vector mins; vector maxs; vector size;\n"
	    "vector col; string key; string copied; float client; float mp; float frame; float tics; float infl;\n"
	    "void place() {\n"
	    "\t$placed.setWorldOrigin('100 0 0');\n\two = $placed.getWorldOrigin();\n"
	    "\t$placed.setAngles('0 45 0');\n\tang = $placed.getAngles();\n"
	    "\t$placed.restorePosition();\n\tback = $placed.getAngles();\n"
	    "\t$placed.setLinearVelocity('1 2 3');\n\tlin = $placed.getLinearVelocity();\n"
	    "\t$placed.setAngularVelocity('0 0 4');\n\tangv = $placed.getAngularVelocity();\n"
	    "\t$placed.setSize('-2 -3 -4', '2 3 4');\n\tmins = $placed.getMins();\n\tmaxs = $placed.getMaxs();\n"
	    "\tsize = $placed.getSize();\n"
	    "\t$placed.setColor(0.25, 0.5, 0.75);\n\tcol = $placed.getColor();\n"
	    "\t$placed.setShaderParms(9, 8, 7, 6);\n"
	    "\t$placed.setKey(\"mood\", \"calm\");\n\tkey = $placed.getKey(\"mood\");\n"
	    "\tsys.copySpawnArgs($placed);\n\tcopied = sys.SpawnString(\"mood\", \"none\");\n"
	    "\tclient = sys.isClient();\n\tmp = sys.isMultiplayer();\n\tframe = sys.getFrameTime();\n"
	    "\ttics = sys.getTicsPerSecond();\n\tinfl = sys.influenceActive();\n"
	    "\tsys.fadeOut('0 0 0', 1);\n}\n");
	EXPECT_EQ(Run("place"), "<no error>");
	EXPECT_EQ(Vector("wo"), kuVec3(100, 0, 0));
	// Angles are ordered pitch, yaw, roll, so y holds the yaw.
	EXPECT_NEAR(Vector("ang").y, 45.0f, 1e-3f);
	// back where the map put it: "angle" 90 without a "rotation" faces yaw 90
	EXPECT_NEAR(Vector("back").y, 90.0f, 1e-3f);
	// restorePosition brought back the origin as well as the angles, undoing the move to x = 100.
	EXPECT_EQ(placed->GetPhysics()->GetOrigin(), kuVec3(5, 6, 7));
	EXPECT_EQ(Vector("mins"), kuVec3(-2, -3, -4));
	EXPECT_EQ(Vector("maxs"), kuVec3(2, 3, 4));
	// Largest corner less smallest, for each axis: 2-(-2), 3-(-3) and 4-(-4).
	EXPECT_EQ(Vector("size"), kuVec3(4, 6, 8));
	EXPECT_EQ(Vector("col"), kuVec3(0.25f, 0.5f, 0.75f));
	EXPECT_EQ(placed->renderEntity.materialParms[0], 9.0f);
	EXPECT_EQ(placed->renderEntity.materialParms[3], 6.0f);
	EXPECT_EQ(String("key"), "calm");
	// The key was set at run time with setKey, so copySpawnArgs takes the entity's present keys
	// and not only those it was spawned with.
	EXPECT_EQ(String("copied"), "calm");
	EXPECT_EQ(Float("client"), 0.0f);
	EXPECT_EQ(Float("mp"), 0.0f);
	EXPECT_FLOAT_EQ(Float("frame"), 0.016f);
	EXPECT_EQ(Float("tics"), com_engineHz_latched);
	EXPECT_EQ(Float("infl"), 1.0f);
	// fadeOut is given a colour and a time, and the fourth component becomes 1.
	EXPECT_EQ(Player()->playerView.fadeToColor, kuVec4(0, 0, 0, 1));
	// Set back so that the influence does not reach the tests that follow.
	Player()->influenceLevel = 0;
}

// A GUI keeping its state, the times it was told of changes and its named events.
class StateGui : public kuRecording::Gui {
public:
	kuDict vars;
	std::vector<int> changes;
	std::vector<std::string> named;
	// State arrives as text whatever the script passed, so a float of 0.5 is stored as "0.500000".
	void SetStateString(const char* name, const char* value) override { vars.Set(name, value); }
	const char* GetStateString(const char* name, const char* def) const override { return vars.GetString(name, def); }
	float GetStateFloat(const char* name, const char* def) const override { return vars.GetFloat(name, def); }
	void StateChanged(int time, bool) override { changes.push_back(time); }
	void HandleNamedEvent(const char* event) override { named.push_back(event); }
};

TEST_F(ScriptEventsTest, GuiParametersReachEverySetGuiAndSoundsWithoutAShaderGiveNoLength) {
	kuProbeEntity* screen = Spawn<kuProbeEntity>("screen", kuProbe::Box(kuVec3(0, 0, 200), 4));
	StateGui first;
	StateGui third;
	// Scripts count GUIs from 1, so array slots 0 and 2 are GUIs 1 and 3. GUI 2 is left empty on
	// purpose, to show that setting a parameter steps over the gap.
	screen->renderEntity.guis[0] = &first;
	screen->renderEntity.guis[2] = &third;
	Compile(
	    "string a; float b; string none; float noneF; float len; float keyLen;\n"
	    "void gui() {\n\t$screen.setGuiParm(\"gui_parm1\", \"open\");\n\t$screen.setGuiParm(\"label\", \"x\");\n"
	    "\t$screen.setGuiFloat(\"level\", 0.5);\n\ta = $screen.getGuiParm(3, \"gui_parm1\");\n"
	    "\tb = $screen.getGuiParmFloat(1, \"level\");\n\tnone = $screen.getGuiParm(2, \"gui_parm1\");\n"
	    "\tnoneF = $screen.getGuiParmFloat(4, \"level\");\n\t$screen.guiNamedEvent(1, \"blink\");\n"
	    "\t$screen.guiNamedEvent(0, \"lost\");\n"
	    "\tlen = $screen.startSoundShader(\"\", 1);\n\tkeyLen = $screen.startSound(\"snd_missing\", 1, 0);\n}\n"
	    "void badGui() { $screen.setGui(4, \"guis/none.gui\"); }\n");
	EXPECT_EQ(Run("gui"), "<no error>");
	// a "gui_" key is also kept in the spawn arguments; other keys and floats only in the GUIs
	EXPECT_STREQ(screen->spawnArgs.GetString("gui_parm1"), "open");
	EXPECT_EQ(screen->spawnArgs.FindKey("label"), nullptr);
	EXPECT_EQ(screen->spawnArgs.FindKey("level"), nullptr);
	for (StateGui* gui : {&first, &third}) {
		EXPECT_STREQ(gui->vars.GetString("gui_parm1"), "open");
		EXPECT_STREQ(gui->vars.GetString("label"), "x");
		EXPECT_STREQ(gui->vars.GetString("level"), "0.500000");
		// Three parameters were set, and each told the GUI of a change at once, stamped with the
		// starting time of 1000.
		EXPECT_EQ(gui->changes, (std::vector<int>{1000, 1000, 1000}));
	}
	EXPECT_EQ(String("a"), "open");
	EXPECT_EQ(Float("b"), 0.5f);
	// Reading from an empty slot or from a number past the last one gives an empty string or 0 and
	// does not stop the thread.
	EXPECT_EQ(String("none"), "");
	EXPECT_EQ(Float("noneF"), 0.0f);
	EXPECT_EQ(first.named, std::vector<std::string>{"blink"});
	// The event went to the one GUI named by its number, and the call for number 0 reached none.
	EXPECT_EQ(third.named, std::vector<std::string>{});
	EXPECT_EQ(Float("len"), 0.0f);
	EXPECT_EQ(Float("keyLen"), 0.0f);
	EXPECT_NE(Run("badGui").find("Entity 'screen' doesn't have a GUI 4"), std::string::npos);
	// The GUIs are local to this test while the entity lives on until the fixture is taken down,
	// so the pointers have to go before the objects do.
	screen->renderEntity.guis[0] = nullptr;
	screen->renderEntity.guis[2] = nullptr;
}

// Every event a script can name is declared with the definition's own format and return letter.
TEST_F(ScriptEventsTest, TheDefinitionsScriptDeclaresEveryEventAsDefined) {
	const std::string text = ReadText("base/script/vork_defs.script");
	std::istringstream lines(text);
	std::string line;
	int declared = 0;
	// An unknown type becomes '?', a letter that the comparisons below will not match, so a new
	// type in the script fails the test instead of slipping through.
	auto letter = [](const std::string& type) {
		return type == "float" ? 'f' : type == "vector" ? 'v' : type == "string" ? 's' : type == "entity" ? 'e' : '?';
	};
	std::vector<std::string> names;
	while (std::getline(lines, line)) {
		if (line.rfind("scriptEvent ", 0) != 0) {
			continue;
		}
		// "scriptEvent " is 12 characters long, so what is left starts at the return type.
		std::istringstream words(line.substr(12));
		std::string ret;
		std::string rest;
		words >> ret;
		std::getline(words, rest);
		// rest still begins with the space after the return type. For " wait( float time );" the
		// bracket is at 5, so the name is the 4 characters from 1, "wait".
		const std::string name = rest.substr(1, rest.find('(') - 1);
		names.push_back(name);
		const kuEventDef* ev = kuEventDef::FindEvent(name.c_str());
		ASSERT_NE(ev, nullptr) << name;
		const char r = ev->GetReturnType();
		// A script knows only float and entity, while an event definition also tells integers
		// ('d') and entities that may be none ('E') apart. Both are folded to the script's letter
		// before comparing; void is 0.
		EXPECT_EQ(ret == "void" ? 0 : letter(ret), (r == 'd' || r == 'f') ? 'f' : (r == 'E' ? 'e' : r)) << name;
		std::string format = ev->GetArgFormat() != nullptr ? ev->GetArgFormat() : "";
		std::string parms = rest.substr(rest.find('(') + 1);
		std::istringstream p(parms);
		std::string type;
		std::string argName;
		std::string got;
		// Words are taken in pairs of type and name, and a comma stays attached to the name. The
		// closing bracket is a word of its own, so it either fails to make a pair or is caught by
		// the check below.
		while (p >> type >> argName) {
			if (type == ")" || type == ");") {
				break;
			}
			got += letter(type);
		}
		// The same folding as for the return type, applied to each argument letter.
		for (char& c : format) {
			c = (c == 'd') ? 'f' : (c == 'E') ? 'e' : c;
		}
		EXPECT_EQ(got, format) << name;
		declared++;
	}
	// the ones a script calls on its thread or an entity, outside the internal "<...>" events
	for (const kuTypeInfo* type : {&kuThread::Type, &kuAnimatedEntity::Type}) {
		// The loop above goes from script to engine; this one goes the other way and finds events
		// that the thread or an animated entity answers but the script does not declare.
		for (int i = 0; i < kuEventDef::NumEventCommands(); i++) {
			const kuEventDef* ev = kuEventDef::GetEventCommand(i);
			if (ev->GetName()[0] != '<' && type->RespondsTo(*ev) && strncmp(ev->GetName(), "thr", 3) != 0) {
				EXPECT_NE(std::find(names.begin(), names.end(), ev->GetName()), names.end()) << ev->GetName();
			}
		}
	}
	// An unreadable definitions file gives an empty text, and the loop over its lines would then
	// pass without checking anything.
	EXPECT_GT(declared, 0);
	// and the whole of it compiles
	Compile("void nothing() { }\n");
}

}  // namespace
