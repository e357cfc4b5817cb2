// The interpreter running compiled scripts on threads: calls, returns and
// their registers, pushes of every conversion, thread calls, the call-depth,
// locals and run-budget limits and bad instructions with their texts and
// script positions, events an entity does not answer, the stack trace,
// DisplayInfo and register inspection, and the save record with its damaged
// forms refused.

#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "framework/console/CVarSystem.h"
#include "framework/files/File.h"
#include "game/Entity.h"
#include "game/SaveGame.h"
#include "game/script/Script_Compiler.h"
#include "game/script/Script_Interpreter.h"
#include "game/script/Script_Thread.h"
#include "game/script/tests/ScriptSupport.h"
#include "game/tests/support/BoxGame.h"
#include "tests/support/TestCommon.h"

namespace {

using namespace kuBoxGame;
using namespace kuScriptTest;

// Registers the environment during static initialisation, before the tests run; googletest then
// owns the object, so nothing here deletes it. The pointer is kept because a namespace-scope call
// needs a variable to initialise.
const testing::Environment* const environment = testing::AddGlobalTestEnvironment(new Environment);

// An event no class answers, declared by the scripts below.
const kuEventDef EV_InterpTestName("interpTestName", "f", 's');
// The letters follow Event_Scale's parameters in order: an entity that must exist, an int, a
// string and a vector. The last argument, 'f', is the result type, which lets a script assign the
// call to a float.
const kuEventDef EV_InterpScale("interpScale", "Edsv", 'f');
const kuEventDef EV_InterpMulti("interpMulti", "f");
const kuEventDef EV_InterpReport("interpReport", "f");

// Answers the interpreter's events and records what it received.
class kuScriptEventProbe : public kuEntity {
public:
	CLASS_PROTOTYPE(kuScriptEventProbe);
	// One line per handled event, in the order of arrival. Tests compare the whole vector, so a
	// call too many shows up as well as a missing one; a test that runs several scripts clears it
	// in between.
	std::vector<std::string> received;
	// Counts over the probe's whole life and is not set back, so one probe carries one multi-frame
	// event to its end.
	int multiCalls = 0;

	// Writes down the arguments as the handler got them, then puts its result straight into the
	// program's return register, from where the script's assignment takes it. With d = 2 and v =
	// '1 2 3' that is 2 + 1 = 3.
	void Event_Scale(kuEntity* other, int d, const char* s, const kuVec3& v) {
		received.push_back(std::string(other->GetName()) + " " + std::to_string(d) + " " + s + " " + v.ToString(2));
		*gameLocal.program.ReturnDef()->value.floatPtr = static_cast<float>(d) + v.x;
	}
	// Reports through the game, which names the running script's position: 0 warns, 1 errs.
	void Event_Report(float kind) {
		if (kind == 0.0f) {
			gameLocal.Warning("warned by the handler");
		} else {
			// Raises instead of returning, so the script statement after the event is not reached
			// and RunThread hands back the message.
			gameLocal.Error("raised by the handler");
		}
	}
	// Spread over three runs of its thread.
	void Event_Multi(float f) {
		// The event is sent by a running script, so the current thread is the one whose
		// interpreter has to repeat the call.
		kuInterpreter& interpreter = kuThread::CurrentThread()->GetInterpreter();
		// Begin is called on every run, also on the repeated ones. Until End is called with the
		// same event definition, the thread stops here and sends the event again when it next
		// executes.
		interpreter.BeginMultiFrameEvent(this, &EV_InterpMulti);
		received.push_back("multi " + std::to_string(static_cast<int>(f)));
		// Calls one and two leave the thread waiting. The third ends the event, and the script
		// goes on to its next statement within that same Execute.
		if (++multiCalls == 3) {
			interpreter.EndMultiFrameEvent(this, &EV_InterpMulti);
		}
	}
};

// Ties each event definition to its handler. An event found neither here nor in a base class goes
// unanswered, the path that interpTestName takes on 't1'.
CLASS_DECLARATION(kuEntity, kuScriptEventProbe)
EVENT(EV_InterpScale, kuScriptEventProbe::Event_Scale)
EVENT(EV_InterpMulti, kuScriptEventProbe::Event_Multi)
EVENT(EV_InterpReport, kuScriptEventProbe::Event_Report)
END_CLASS

class ScriptInterpreterTest : public GameTest {
protected:
	void SetUp() override {
		GameTest::SetUp();
		LoadBox(false);
		// Cleared last, so that prints and warnings from loading the map do not count towards
		// those a test expects.
		roles.Clear();
	}

	// Compiles the text as a map script does; the compile must succeed.
	static void CompileScript(const std::string& text) {
		// ASSERT_TRUE returns from this helper alone, so the test itself carries on after a failed
		// compile; the compiler's prints are added to the failure to show why.
		ASSERT_TRUE(gameLocal.program.CompileText("maps/interp.script", text.c_str(), true)) << roles.prints;
	}

	// The result of GetDef is dereferenced at once, so the name must belong to a float global that
	// has been compiled.
	static float GlobalFloat(const char* name) {
		return *gameLocal.program.GetDef(&type_float, name, &def_namespace)->value.floatPtr;
	}
	// Points into the program's own memory and is no copy: compare it before another script writes
	// the global or the program restarts.
	static const char* GlobalString(const char* name) {
		return gameLocal.program.GetDef(&type_string, name, &def_namespace)->value.stringPtr;
	}

	// Runs function name on a new thread; the text of the error it raised, or "<no error>".
	static std::string RunThread(const char* name) {
		const function_t* func = gameLocal.program.FindFunction(name);
		// EXPECT is used because ASSERT cannot return from a function with a result. The
		// placeholder text differs from "<no error>", so the caller's comparison fails too.
		EXPECT_NE(func, nullptr) << name;
		if (func == nullptr) {
			return "<no function>";
		}
		return Error([&] {
			// Not deleted here: the thread is in kuThread's list, where tests still read its
			// number and name after it has run.
			kuThread* thread = new kuThread(func);
			thread->Start();
		});
	}
};

TEST_F(ScriptInterpreterTest, CallsReturnAndPushEveryKindOfValue) {
	CompileScript(
	    "float result, rec;\nstring text, joined;\nvector v;\nboolean flag;\n"
	    "float fib(float n) {\n\tif (n < 2) { return n; }\n\treturn fib(n - 1) + fib(n - 2);\n}\n"
	    "string name(string s, float f, vector w, boolean b) {\n\tstring t = b;\n\treturn s + f + w + t;\n}\n"
	    "vector twice(vector w) { return w * 2; }\n"
	    "float truth(boolean b) { return b; }\n"
	    "string label(string s) { return s; }\n"
	    "void main() {\n"
	    "\tresult = fib(10);\n"
	    "\tflag = 1;\n"
	    "\ttext = name(\"a\", 1.5, '1 2 3', flag);\n"
	    "\tv = twice('1 -2 0.5');\n"
	    "\trec = truth(flag) + truth(0);\n"
	    "\tjoined = label(3) + label('1 0 0') + label(flag);\n"
	    "}\n");
	EXPECT_EQ(RunThread("main"), "<no error>");
	// fib reads n again for fib(n - 2) after fib(n - 1) has returned, so 55 comes out only if each
	// nested call keeps its own locals.
	EXPECT_EQ(GlobalFloat("result"), 55.0f);
	// Built from "a", "1.500000", "1 2 3" and "true" without separators. The boolean turns into
	// text when it is assigned to the string t, before the addition.
	EXPECT_STREQ(GlobalString("text"), "a1.5000001 2 3true");
	const kuVec3& v = *gameLocal.program.GetDef(&type_vector, "v", &def_namespace)->value.vectorPtr;
	EXPECT_EQ(v, kuVec3(2, -4, 1));
	EXPECT_EQ(GlobalFloat("rec"), 1.0f);
	// A string parameter converts what is pushed: 3 becomes "3", without the decimals that 1.5
	// gets, the vector "1 0 0" and the flag "true".
	EXPECT_STREQ(GlobalString("joined"), "31 0 0true");
}

TEST_F(ScriptInterpreterTest, AThreadCallRunsItsFunctionOnANewThreadAndGivesItsNumber) {
	CompileScript(
	    "float got, number;\n"
	    "void worker(float x, string s) { got = x + 1; }\n"
	    "void main() { number = thread worker(41, \"s\"); }\n");
	// Threads are listed as they are created: the one for main takes index next, and the worker it
	// starts takes next + 1.
	const int next = kuThread::GetThreads().Num();
	EXPECT_EQ(RunThread("main"), "<no error>");
	EXPECT_EQ(GlobalFloat("got"), 42.0f);
	ASSERT_GT(kuThread::GetThreads().Num(), next + 1);
	const kuThread* worker = kuThread::GetThreads()[next + 1];
	// The value of a thread call is the new thread's number as a float, whatever the function
	// itself returns; worker is void.
	EXPECT_EQ(GlobalFloat("number"), static_cast<float>(worker->GetThreadNum()));
	EXPECT_STREQ(worker->GetThreadName(), "worker");
}

TEST_F(ScriptInterpreterTest, LimitsAndBadInstructionsStopWithTheirTextAndPosition) {
	// Gives one declaration per line, which the expected line numbers count on. A string local
	// takes 128 bytes, so 96 of them use 12288 bytes and a 97th goes beyond the locals stack.
	auto strings = [](const char* prefix, int n) {
		std::string text;
		for (int i = 0; i < n; i++) {
			text += std::string("\tstring ") + prefix + std::to_string(i) + ";\n";
		}
		return text;
	};
	// 96 strings fill the locals stack, so the pushed argument finds no room
	CompileScript(
	    "void deep() {\n\tdeep();\n}\n"
	    "void spin() {\n\twhile (1) {\n\t}\n}\n"
	    "void take(string s) {\n}\n"
	    "void big() {\n" +
	    strings("s", 96) +
	    "\ttake(\"x\");\n}\n"
	    "void huge() {\n" +
	    strings("h", 97) +
	    "}\n"
	    "void bad() {\n}\n");
	const std::string file = gameLocal.program.GetFilename(gameLocal.program.GetFilenum("maps/interp.script"));
	struct case_t {
		const char* function;
		int line;
		const char* thread;
		// The expected message adds a newline after this text, so the PushString text, which
		// brings its own, ends in two.
		const char* text;
	};
	const case_t cases[] = {
	    {"deep", 2, "deep", "call stack overflow"},
	    {"spin", 6, "spin", "runaway loop error"},
	    {"big", 107, "big", "PushString: locals stack overflow\n"},
	};
	for (const case_t& c : cases) {
		EXPECT_EQ(RunThread(c.function), va("%s(%d): Thread '%s': %s\n", file.c_str(), c.line, c.thread, c.text))
		    << c.function;
	}
	// entering a frame larger than the locals stack
	const std::string huge = RunThread("huge");
	// Looks for the thread and the text alone, leaving open which position is printed when a
	// function fails on entry.
	EXPECT_NE(huge.find("Thread 'huge': EnterFuncton: locals stack overflow\n"), std::string::npos) << huge;
	// an opcode past the last executable one
	const function_t* bad = gameLocal.program.FindFunction("bad");
	ASSERT_NE(bad, nullptr);
	// bad has an empty body, so its first statement is the return that the compiler adds.
	// Overwriting the opcode leaves the file and line in place for the message to show.
	gameLocal.program.GetStatement(bad->firstStatement).op = OP_BREAK;
	EXPECT_EQ(RunThread("bad"), va("%s(%d): Thread 'bad': Bad opcode %d\n", file.c_str(),
	                               gameLocal.program.GetLineNumberForStatement(bad->firstStatement), OP_BREAK));
	// Puts the return back, because the statement belongs to the game's shared program and not to
	// this test.
	gameLocal.program.GetStatement(bad->firstStatement).op = OP_RETURN;
}

TEST_F(ScriptInterpreterTest, AnEventNoEntityAnswersGivesEmptyResultsAndWarnsForDevelopers) {
	CompileScript(
	    "scriptEvent string interpTestName(float f);\nstring got = \"before\";\n"
	    "void main() {\n\tgot = $t1.interpTestName(1);\n\tgot = got + \"!\";\n}\n");
	// Gives $t1 its entity after the compile that declares it. Without this the name stands for no
	// entity, as $nobody does in the next test.
	gameLocal.program.SetEntity("t1", gameLocal.FindEntity("t1"));
	cvarSystem->SetCVarBool("developer", true);
	roles.Clear();
	EXPECT_EQ(RunThread("main"), "<no error>");
	// Switched off before the checks, so that a failing assertion cannot leave developer output on
	// for later tests.
	cvarSystem->SetCVarBool("developer", false);
	// got held "before". The unanswered event replaced it with an empty string, and adding "!"
	// leaves just that.
	EXPECT_STREQ(GlobalString("got"), "!");
	ASSERT_EQ(roles.warnings.size(), 1u);
	EXPECT_NE(roles.warnings[0].find("Function 'interpTestName' not supported on entity 't1'"), std::string::npos)
	    << roles.warnings[0];
}

TEST_F(ScriptInterpreterTest, EventsReceiveTheirArgumentsAndAMissingEntityEndsTheThread) {
	kuDict args;
	args.Set("name", "probe");
	kuScriptEventProbe* probe =
	    static_cast<kuScriptEventProbe*>(gameLocal.SpawnEntityType(kuScriptEventProbe::Type, &args, false, true));
	ASSERT_NE(probe, nullptr);
	CompileScript(
	    "scriptEvent float interpScale(entity other, float d, string s, vector v);\n"
	    "scriptEvent void interpMulti(float f);\n"
	    "float got, after;\n"
	    "void main() {\n\tgot = $probe.interpScale($probe, 2.7, \"txt\", '1 2 3');\n}\n"
	    "void missing() {\n\tgot = $probe.interpScale($nobody, 1, \"x\", '0 0 0');\n\tafter = 99;\n}\n"
	    "void multi() {\n\t$probe.interpMulti(5);\n\tafter = 7;\n}\n");
	gameLocal.program.SetEntity("probe", probe);

	EXPECT_EQ(RunThread("main"), "<no error>");
	// The script declares the second parameter as float, but the event's format asks for an int,
	// so 2.7 arrives as 2.
	EXPECT_EQ(probe->received, (std::vector<std::string>{"probe 2 txt 1 2 3"}));
	EXPECT_EQ(GlobalFloat("got"), 3.0f);

	// "E" that names no entity: a warning, the thread dies with its arguments popped
	probe->received.clear();
	roles.Clear();
	kuThread* thread = new kuThread(gameLocal.program.FindFunction("missing"));
	// Start answers true for a thread that has ended. The missing entity is a warning and raises
	// nothing, so no error needs catching here.
	EXPECT_TRUE(thread->Start());
	EXPECT_TRUE(probe->received.empty());
	EXPECT_EQ(GlobalFloat("after"), 0.0f);
	ASSERT_EQ(roles.warnings.size(), 1u);
	EXPECT_NE(roles.warnings[0].find("Entity not found for event 'interpScale'. Terminating thread."),
	          std::string::npos)
	    << roles.warnings[0];
	// Only the frame's own locals are left on the stack: the arguments pushed for the event were
	// popped although no handler ran.
	EXPECT_EQ(thread->GetInterpreter().localstackUsed, gameLocal.program.FindFunction("missing")->locals);

	// a multi-frame event runs again on each later run, its arguments kept, until it ends
	thread = new kuThread(gameLocal.program.FindFunction("multi"));
	// False means the thread is still alive, held by the multi-frame event; after stays 0 until
	// the third run.
	EXPECT_FALSE(thread->Start());
	EXPECT_FALSE(thread->Execute());
	EXPECT_EQ(GlobalFloat("after"), 0.0f);
	EXPECT_TRUE(thread->Execute());
	EXPECT_EQ(probe->received, (std::vector<std::string>{"multi 5", "multi 5", "multi 5"}));
	EXPECT_EQ(GlobalFloat("after"), 7.0f);
}

// A string constant is its text wherever it stands, even when that text is a punctuation the compiler looks for
// (a ")" once closed the call it was passed to, a ";" ended the return that gave it).
TEST_F(ScriptInterpreterTest, AStringOfPunctuationIsAStringInCallsReturnsAndInitialisers) {
	kuDict args;
	args.Set("name", "probe");
	kuScriptEventProbe* probe =
	    static_cast<kuScriptEventProbe*>(gameLocal.SpawnEntityType(kuScriptEventProbe::Type, &args, false, true));
	ASSERT_NE(probe, nullptr);
	std::vector<std::string> texts;
	// '!' to '~' spans the printable ASCII characters after the space. The cast is needed because
	// ispunct is defined for unsigned char values and EOF.
	for (char c = '!'; c <= '~'; c++) {
		if (ispunct(static_cast<unsigned char>(c))) {
			texts.emplace_back(1, c);
		}
	}
	// Operators of two and three characters, then texts that would close a call, or a string, a
	// call and a function body, if they were read as script.
	for (const char* p : {"::", "++", "--", "&&", "||",  "==",  "!=",  "<=", ">=", "+=",
	                      "-=", "*=", "/=", "->", ">>=", "<<=", "...", "##", ");", "\"); }"}) {
		texts.emplace_back(p);
	}
	for (size_t i = 0; i < texts.size(); i++) {
		const std::string& text = texts[i];
		SCOPED_TRACE(text);
		std::string quoted = "\"";
		for (char c : text) {
			// A quote or a backslash gets a backslash in front, so that the script's string
			// constant reads back as the original text.
			quoted += (c == '"' || c == '\\') ? std::string("\\") + c : std::string(1, c);
		}
		quoted += "\"";
		// each case's names of its own (#), as the map's program keeps them all; @ is the quoted text
		const std::string n = std::to_string(i);
		std::string script =
		    "scriptEvent float interpScale(entity other, float d, string s, vector v);\n"
		    "string init# = @;\nstring viaReturn#, viaCall#, viaLocal#, viaIf#;\nfloat got#;\n"
		    "string same#(string s) { return s; }\nstring constant#() { return @; }\n"
		    "string pair#(string a, string b) { return a + b; }\n"
		    "void main#() {\n\tstring local = @;\n\tviaLocal# = local;\n\tviaReturn# = constant#();\n"
		    "\tviaCall# = pair#(@, same#(@));\n\tgot# = $probe.interpScale($probe, 1, @, '0 0 0');\n"
		    "\tif (@ == init#) { viaIf# = @; }\n}\n";
		// The search goes on behind the inserted text. Two of the texts are "#" and "@" themselves
		// and would otherwise be replaced again without end.
		for (size_t at = script.find_first_of("#@"); at != std::string::npos;) {
			const std::string& with = script[at] == '#' ? n : quoted;
			script.replace(at, 1, with);
			at = script.find_first_of("#@", at + with.size());
		}
		CompileScript(script);
		gameLocal.program.SetEntity("probe", probe);
		probe->received.clear();
		ASSERT_EQ(RunThread(("main" + n).c_str()), "<no error>");
		for (const char* name : {"init", "viaLocal", "viaReturn", "viaIf"}) {
			// Compares contents, since text is a std::string. viaIf is filled only if the script
			// found the constant equal to init, so it covers the comparison too.
			EXPECT_EQ(GlobalString((name + n).c_str()), text) << name;
		}
		// pair takes the constant and the result of a nested call, so for ")" the global must hold
		// "))".
		EXPECT_EQ(GlobalString(("viaCall" + n).c_str()), text + text);
		EXPECT_EQ(probe->received, (std::vector<std::string>{"probe 1 " + text + " 0 0 0"}));
	}
}

TEST_F(ScriptInterpreterTest, TheGamesWarningsAndErrorsDuringAScriptNameItsPosition) {
	kuDict args;
	args.Set("name", "probe");
	kuEntity* probe = gameLocal.SpawnEntityType(kuScriptEventProbe::Type, &args, false, true);
	ASSERT_NE(probe, nullptr);
	CompileScript(
	    "scriptEvent void interpReport(float kind);\n"
	    "void warns() {\n\t$probe.interpReport(0);\n}\n"
	    "void errs() {\n\n\t$probe.interpReport(1);\n}\n");
	gameLocal.program.SetEntity("probe", probe);
	const std::string file = gameLocal.program.GetFilename(gameLocal.program.GetFilenum("maps/interp.script"));
	roles.Clear();
	EXPECT_EQ(RunThread("warns"), "<no error>");
	ASSERT_EQ(roles.warnings.size(), 1u);
	// The scriptEvent line is 1 and warns opens on 2, which puts its call on 3; the blank line
	// inside errs moves that call to 7. A warning comes without a newline, an error with one.
	EXPECT_EQ(roles.warnings[0], file + "(3): Thread 'warns': warned by the handler");
	EXPECT_EQ(RunThread("errs"), file + "(7): Thread 'errs': raised by the handler\n");
}

TEST_F(ScriptInterpreterTest, TheStackTraceAndRegistersShowTheFramesBeingRun) {
	CompileScript(
	    "float depth;\nvoid inner(float x) {\n\tdepth = x;\n}\n"
	    "void outer() {\n\tstring label = \"out\";\n\tinner(7);\n}\n");
	const function_t* outer = gameLocal.program.FindFunction("outer");
	ASSERT_NE(outer, nullptr);
	kuInterpreter interp;
	kuStr value;
	// Enters outer on an interpreter without a thread and executes nothing: label is still
	// unassigned and inner is not on the stack.
	interp.EnterFunction(outer, true);
	EXPECT_TRUE(interp.GetRegisterValue("label", value, -1));
	EXPECT_STREQ(value.c_str(), "\"\"");  // not yet assigned
	// depth is no local of outer, so the look-up goes on to the globals. Strings are shown in
	// quotes, floats bare.
	EXPECT_TRUE(interp.GetRegisterValue("depth", value, -1));
	EXPECT_STREQ(value.c_str(), "0");
	EXPECT_FALSE(interp.GetRegisterValue("nothing", value, -1));
	roles.Clear();
	interp.StackTrace();
	const std::string file = gameLocal.program.GetFilename(outer->filenum);
	// The closing "<NO FUNCTION>" is the frame below outer, which was entered from no script
	// function.
	EXPECT_EQ(roles.prints, va("%12s : outer\n<NO FUNCTION>\n", file.c_str()));
	roles.Clear();
	interp.DisplayInfo();
	EXPECT_EQ(roles.prints, va(" Stack depth: %d bytes, %d max\n  Call depth: 1, 1 max\n  Call Stack: %12s : outer\n"
	                           "<NO FUNCTION>\n",
	                           outer->locals, outer->locals, file.c_str()));
	kuInterpreter empty;
	roles.Clear();
	empty.StackTrace();
	EXPECT_EQ(roles.prints, "<NO STACK>\n");
}

TEST_F(ScriptInterpreterTest, ARestoredInterpreterResumesAtTheNextStatementAndDamagedRecordsAreRefused) {
	CompileScript("float a, b;\nvoid main() {\n\tfloat l;\n\tl = 5;\n\ta = l;\n\tb = l + 1;\n}\n");
	const function_t* main = gameLocal.program.FindFunction("main");
	ASSERT_NE(main, nullptr);
	kuInterpreter interp;
	interp.EnterFunction(main, true);
	// the local as a run would have left it
	const kuVarDef* l = gameLocal.program.GetDef(&type_float, "l", main->def);
	ASSERT_NE(l, nullptr);
	const float nine = 9.0f;
	// Offsets of locals count from the base of the running frame. The 9 is there for the stack
	// comparison after the restore; resuming main then overwrites it with 5.
	memcpy(&interp.localstack[interp.localstackBase + l->value.stackOffset], &nine, sizeof(nine));
	// Runs one writer over two memory files and hands both to the caller. The writer is closed and
	// gone before they are read.
	auto save = [&](const std::function<void(kuSaveGame&)>& write) {
		kuFile_Memory* s = new kuFile_Memory("state");
		kuFile_Memory* t = new kuFile_Memory("strings");
		{
			kuSaveGame savegame(s, t, SAVEGAME_VERSION);
			write(savegame);
			savegame.Close();
		}
		return std::make_pair(std::unique_ptr<kuFile_Memory>(s), std::unique_ptr<kuFile_Memory>(t));
	};
	// Reads through new files over the saved bytes, so one record can be restored many times, as
	// the allocation sweep does.
	auto restore = [&](std::pair<std::unique_ptr<kuFile_Memory>, std::unique_ptr<kuFile_Memory>>& files,
	                   kuInterpreter& into) {
		const kuFile_Memory& state = *files.first;
		const kuFile_Memory& strings = *files.second;
		kuFile_Memory s("state", state.GetDataPtr(), state.Length());
		kuFile_Memory t("strings", strings.GetDataPtr(), strings.Length());
		kuRestoreGame savegame(&s, &t, SAVEGAME_VERSION);
		// Reads the object list that the writer put first; the interpreter's own record starts
		// behind it.
		savegame.CreateObjects();
		into.Restore(&savegame);
	};
	auto files = save([&](kuSaveGame& s) {
		s.WriteObjectList();
		interp.Save(&s);
	});
	kuInterpreter restored;
	ASSERT_EQ(AnyError([&] { restore(files, restored); }), "<no error>");
	EXPECT_EQ(restored.GetCurrentFunction(), main);
	EXPECT_EQ(restored.InstructionIndex(), interp.InstructionIndex());
	EXPECT_EQ(memcmp(restored.localstack, interp.localstack, static_cast<size_t>(interp.localstackUsed)), 0);
	EXPECT_EQ(restored.GetCallstackDepth(), 1);
	bool dying = false;
	ASSERT_EQ(AnyError([&] { dying = restored.Execute(); }), "<no error>");  // the body, then main returns
	EXPECT_TRUE(dying);
	// l = 5 and b = l + 1 give 6, so the body ran from its first statement on the restored stack.
	EXPECT_EQ(GlobalFloat("b"), 6.0f);

	// out of memory at any allocation of the restore: the reader's error or the whole interpreter
	const int runs = kuTestSweepAllocationFailures([&] {
		// A new interpreter for each attempt, so that a restore broken off halfway leaves nothing
		// for the next.
		kuInterpreter again;
		restore(files, again);
		return again.GetCurrentFunction() == main && again.InstructionIndex() == interp.InstructionIndex();
	});
	EXPECT_GE(runs, 1);

	// damaged records: each field replaced in turn
	struct case_t {
		const char* what;
		std::vector<int> ints;  // call depth, then the fields that follow
		const char* error;
	};
	// The later cases need a function that exists, or the record would be refused for its function
	// index before its locals base is looked at.
	const int mainIndex = gameLocal.program.GetFunctionIndex(main);
	// With a used size of 0, a caller's frame at base 0 reaches too far only because main has
	// locals.
	ASSERT_GT(main->locals, 0);
	// After the depth, each caller adds three values: resume index, function index and locals
	// base. A used size is followed by that many stack bytes, so in the base case 16 is followed
	// by four zero ints, and then the base of 32 lies past it.
	const case_t cases[] = {
	    {"a depth past the call stack", {65}, "call depth 65"},
	    {"a negative depth", {-1}, "call depth -1"},
	    {"a function index past the program", {1, 0, 99999, 0}, "function index 99999"},
	    {"a locals size past the stack", {0, 0, 0x3001}, "locals size 12289"},
	    {"a locals base past the used size", {0, 0, 16, 0, 0, 0, 0, 32}, "locals base 32"},
	    {"an instruction index past the program", {0, 0, 0, 0, 0, -1, 999999}, "instruction index 999999"},
	    {"a caller resuming past the program", {1, 999999, -1, 0, 0, 0, 0, 0, -1, -1}, "resume index 999999"},
	    // a running frame and each caller's frame but the outermost name their function
	    {"a call in progress without a function",
	     {1, 0, -1, 0, 0, 0, 0, 0, -1, -1},
	     "call depth of 1 without a function"},
	    {"a caller inside the stack without a function",
	     {2, 0, -1, 0, 0, -1, 0, 0, 0, 0, 0, mainIndex, -1},
	     "caller at depth 1 has no function"},
	    // the base and the caller's locals would be summed past the int range
	    {"a caller's locals base at the top of the int range",
	     {1, 0, mainIndex, 2147483647, 0, 0, 0, 0, -1, -1},
	     "locals base 2147483647 outside the locals"},
	    {"a caller's locals reaching past the used size",
	     {1, 0, mainIndex, 0, 0, 0, 0, 0, -1, -1},
	     "locals base 0 outside"},
	};
	for (const case_t& c : cases) {
		auto damaged = save([&](kuSaveGame& s) {
			s.WriteObjectList();
			for (int v : c.ints) {
				s.WriteInt(v);
			}
			// Zeros behind the damaged field keep the reader supplied, so that the refusal comes
			// from the field and not from the end of the file.
			for (int i = 0; i < 32; i++) {
				s.WriteInt(0);
			}
		});
		kuInterpreter target;
		const std::string error = AnyError([&] { restore(damaged, target); });
		EXPECT_NE(error.find(c.error), std::string::npos) << c.what << ": " << error;
	}
}

}  // namespace
