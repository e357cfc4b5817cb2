// The compiler: its token reader and declarations; the listings of small
// scripts against ones derived by hand (folding, pooling, temporaries, loops
// and their patches, member stores, virtual, object, event and thread calls,
// returns, init and destroy chaining, namespaces and prototypes); every error
// text with its line, from files, includes and the console; folded against
// run-time values; the two table limits; save and restore of a compiled
// program; and an out-of-memory sweep over a compile.

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "framework/files/FileSystem.h"
#include "game/SaveGame.h"
#include "game/SysCvar.h"
#include "game/script/Script_Compiler.h"
#include "game/script/Script_Interpreter.h"
#include "game/script/tests/ScriptSupport.h"
#include "game/tests/support/BoxGame.h"
#include "kulib/Heap.h"
#include "tests/support/ProgramRun.h"
#include "tests/support/TestCommon.h"

namespace {

using namespace kuBoxGame;
using namespace kuScriptTest;

// The events the tests' definitions script declares.
const kuEventDef EV_ScriptTestHide("testHide");
// The string holds one letter per argument and the last parameter is the return type, so "ef" with
// 'f' is an event that takes an entity and a float and gives back a float. A scriptEvent
// declaration must agree with this in return type, in each parameter type and in parameter count,
// and the error table below breaks each of those in turn.
const kuEventDef EV_ScriptTestScale("testScale", "ef", 'f');
const kuEventDef EV_ScriptTestName("testName", nullptr, 's');
const kuEventDef EV_ScriptTestOrigin("testOrigin", "v", 'v');
const kuEventDef EV_ScriptTestFind("testFind", "s", 'e');
// Declared by single tests only.
const kuEventDef EV_ScriptTestTraceArg("testTraceArg", "t");
// This event has to stay out of the definitions script. One error case first declares an object
// named testSpare and then a scriptEvent of that name, and the object could not be declared if the
// name were already taken.
const kuEventDef EV_ScriptTestSpare("testSpare");

// The box game, with the tests' definitions script in its game folder.
class DefsEnvironment : public Environment {
public:
	// Each test leans on this file, because a compile reads the definitions script before the
	// source it is given. Without it testHide, testScale and the other events would be unknown
	// names in the test scripts.
	void SetUp() override {
		Environment::SetUp();
		WriteFile(kuCompiler::DEFINITIONS_SCRIPT, kuReadWholeFile("base/test/script/vork_defs.script"));
	}
};

// The initializer runs before main, which is what registers the environment in time, as googletest
// needs it before RUN_ALL_TESTS. The variable is there only to carry that call. Googletest owns
// the object from then on, so nothing here may delete it.
const testing::Environment* const environment = testing::AddGlobalTestEnvironment(new DefsEnvironment);

// All tests share the one gameLocal.program, so a name declared in one test would be a
// redeclaration in the next. Restart on both sides of a test returns the program to its start-up
// state, with the definitions script's events still declared.
class ScriptCompilerTest : public GameTest {
protected:
	void SetUp() override {
		try {
			// An engine exception becomes an ordinary test failure that shows the engine's own
			// text. FAIL also returns from SetUp, so the two calls below are not made on a game
			// that did not come up.
			GameTest::SetUp();
		} catch (const kuException& e) {
			FAIL() << e.GetError();
		}
		gameLocal.MapShutdown();
		gameLocal.program.Restart();
	}
	void TearDown() override {
		// The listing test switches this on and leaves early when one of its ASSERTs fails, so the
		// switch is put back here as well. Otherwise the compiles of later tests would go on
		// writing listings.
		g_disasm.SetBool(false);
		gameLocal.program.Restart();
		GameTest::TearDown();
	}
};

// The text a compile of source throws, or "<no error>".
std::string Compile(const char* source, const char* filename = "maps/test.script", bool console = false) {
	// Each call makes a new compiler but compiles into the shared program, so what earlier calls
	// declared stays visible until Restart. With console set, an error reads "Error: text";
	// without it, "Error: file F, line N: text".
	return Error([&] {
		kuCompiler compiler;
		compiler.CompileFile(source, filename, console);
	});
}

// Looks only in the global scope, so a name inside a namespace or an object needs GetDef with that
// scope instead. A null type finds the name whatever its type is, which suits events and checks
// that a name is gone.
kuVarDef* Global(const char* name, kuTypeDef* type = nullptr) {
	return gameLocal.program.GetDef(type, name, &def_namespace);
}

// ---- listings -----------------------------------------------------------------------------------

// A listing written by hand, one line each: "function ..." headers and "}" as they print, and
// statements as "<line> <index> <opname>" followed by "|<operand>" for each operand; "@" in an
// operand stands for the script's file name. The return register prints with the type it was given
// last.
std::string ExpandListing(const char* compact, const std::string& file) {
	std::string out;
	std::istringstream in(compact);
	for (std::string line; std::getline(in, line);) {
		if (line.empty()) {
			continue;
		}
		if (line.rfind("function ", 0) == 0) {
			// The real listing has a blank line ahead of each function header, which the compact
			// form leaves out. Blank lines in the compact text are skipped above, so this is the
			// only place one comes from.
			out += "\n" + line + "\n";
			continue;
		}
		if (line == "}") {
			out += "}\n";
			continue;
		}
		std::vector<std::string> parts;
		std::string part;
		std::istringstream fields(line);
		// The bar separates the fields, so an operand cannot contain one. For "3 1 STORE_F|a:
		// const float 3.000000|b: float stack[0]" the parts are "3 1 STORE_F" and the two
		// operands.
		while (std::getline(fields, part, '|')) {
			parts.push_back(part);
		}
		int srcLine = 0;
		int index = 0;
		char opname[64] = {};
		// The first field gives source line, statement index and opcode name, here 3, 1 and
		// STORE_F. The width of 63 leaves room for the terminating zero in opname.
		sscanf(parts[0].c_str(), "%d %d %63s", &srcLine, &index, opname);
		char head[256];
		// The widths and tabs must match the program's own listing character for character, since
		// the two files are compared as text. The file name is padded to 20 columns, the index to
		// 6 and the opcode to 15, and each operand then follows a tab of its own.
		snprintf(head, sizeof(head), "%20s(%d):\t%6d: %15s\t", file.c_str(), srcLine, index, opname);
		out += head;
		for (size_t i = 1; i < parts.size(); i++) {
			std::string operand = parts[i];
			// Jump targets print with the file and line they lead to, so "const address 4 [@(5)]"
			// becomes address 4 followed by the file name and (5) in the brackets. The loop
			// replaces each "@" in the operand, not just the first.
			for (size_t at = operand.find('@'); at != std::string::npos; at = operand.find('@')) {
				operand.replace(at, 1, file);
			}
			out += "\t" + operand;
		}
		out += "\n";
	}
	// the listing is a text file, with its line ends
	std::string crlf;
	for (char c : out) {
		crlf += (c == '\n') ? "\r\n" : std::string(1, c);
	}
	return crlf;
}

// One case of the listing test. The first field is shown when the case fails, the second is a
// whole script, and the third is the compact text that ExpandListing turns into the full listing.
struct listing_t {
	const char* what;
	const char* source;
	const char* expected;
};

// The order matters: the out-of-memory test takes the case at index 3, and counts on it defining a
// function f. In the loop case, while (1) emits no test and just jumps back to statement 1. A for
// loop puts its step before its body: test at 7 and 8, jump to the body at 9, step at 10 and 11,
// body from 12. A continue there jumps to 10, so the step still runs before the next test.
const listing_t listings[] = {
    {"constants fold and pool",
     "void f() {\n"
     "\tfloat a;\n"
     "\ta = 1 + 2;\n"
     "\ta = 3;\n"
     "\ta = 6 / 2 * a;\n"
     "}\n",
     R"(function f() 16 stack used, 0 parms, 16 locals {
3 1 STORE_F|a: const float 3.000000|b: float stack[0]
4 2 STORE_F|a: const float 3.000000|b: float stack[0]
5 3 MUL_F|a: const float 3.000000|b: float stack[0]|c: float stack[8]
5 4 STORE_F|a: float stack[8]|b: float stack[0]
6 5 RETURN
}
)"},
    {"temporaries, chained stores and a float call as a statement",
     "float g(float x) {\n"
     "\treturn x * 2;\n"
     "}\n"
     "void f() {\n"
     "\tfloat a, b, c;\n"
     "\ta = b = c;\n"
     "\tg(a);\n"
     "\ta = a * a + a * a;\n"
     "\tb = a * b;\n"
     "}\n",
     R"(function g() 16 stack used, 8 parms, 8 locals {
2 1 MUL_F|a: float stack[0]|b: const float 2.000000|c: float stack[8]
2 2 RETURN|a: float stack[8]
3 3 RETURN
}
function f() 56 stack used, 0 parms, 56 locals {
6 4 STORE_F|a: float stack[16]|b: float stack[8]
6 5 STORE_F|a: float stack[16]|b: float stack[0]
7 6 PUSH_F|a: float stack[0]
7 7 CALL|a: const function g
7 8 STORE_F|a: float global[0]|b: float stack[24]
8 9 MUL_F|a: float stack[0]|b: float stack[0]|c: float stack[32]
8 10 MUL_F|a: float stack[0]|b: float stack[0]|c: float stack[40]
8 11 ADD_F|a: float stack[32]|b: float stack[40]|c: float stack[48]
8 12 STORE_F|a: float stack[48]|b: float stack[0]
9 13 MUL_F|a: float stack[0]|b: float stack[8]|c: float stack[48]
9 14 STORE_F|a: float stack[48]|b: float stack[8]
10 15 RETURN
}
)"},
    {"loops, their patches and a constant condition",
     "void f() {\n"
     "\tfloat i;\n"
     "\twhile (1) {\n"
     "\t\tif (i > 3) break;\n"
     "\t\ti++;\n"
     "\t}\n"
     "\tfor (i = 0; i < 3; i++) {\n"
     "\t\tif (i == 1) continue;\n"
     "\t}\n"
     "\tdo {\n"
     "\t\ti--;\n"
     "\t\tif (i) continue;\n"
     "\t} while (i);\n"
     "\tif (i) i = 1; else i = 2;\n"
     "}\n",
     R"(function f() 16 stack used, 0 parms, 16 locals {
4 1 GT|a: float stack[0]|b: const float 3.000000|c: float stack[8]
4 2 IFNOT|a: float stack[8]|b: const address 4 [@(5)]
4 3 GOTO|a: const address 6 [@(7)]
5 4 UINC_F|a: float stack[0]
6 5 GOTO|a: const address 1 [@(4)]
7 6 STORE_F|a: const float 0.000000|b: float stack[0]
7 7 LT|a: float stack[0]|b: const float 3.000000|c: float stack[8]
7 8 IFNOT|a: float stack[8]|b: const address 16 [@(11)]
7 9 IF|a: float stack[8]|b: const address 12 [@(8)]
7 10 UINC_F|a: float stack[0]
7 11 GOTO|a: const address 7 [@(7)]
8 12 EQ_F|a: float stack[0]|b: const float 1.000000|c: float stack[8]
8 13 IFNOT|a: float stack[8]|b: const address 15 [@(9)]
8 14 GOTO|a: const address 10 [@(7)]
9 15 GOTO|a: const address 10 [@(7)]
11 16 UDEC_F|a: float stack[0]
12 17 IFNOT|a: float stack[0]|b: const address 19 [@(13)]
12 18 GOTO|a: const address 16 [@(11)]
13 19 IF|a: float stack[0]|b: const address 16 [@(11)]
14 20 IFNOT|a: float stack[0]|b: const address 23 [@(14)]
14 21 STORE_F|a: const float 1.000000|b: float stack[0]
14 22 GOTO|a: const address 24 [@(15)]
14 23 STORE_F|a: const float 2.000000|b: float stack[0]
15 24 RETURN
}
)"},
    {"members, virtual and object calls, threads, init and destroy chaining",
     "object a {\n"
     "\tfloat x;\n"
     "\tstring s;\n"
     "\tvoid init();\n"
     "\tvoid destroy();\n"
     "\tfloat get();\n"
     "};\n"
     "object b : a {\n"
     "\tvoid init();\n"
     "\tvoid destroy();\n"
     "\tfloat get();\n"
     "};\n"
     "void a::init() {\n"
     "\tx = 5;\n"
     "\ts = 2;\n"
     "}\n"
     "void a::destroy() {\n"
     "}\n"
     "float a::get() {\n"
     "\treturn x;\n"
     "}\n"
     "void b::init() {\n"
     "\tget();\n"
     "}\n"
     "void b::destroy() {\n"
     "\tif (x) return;\n"
     "}\n"
     "float b::get() {\n"
     "\treturn 1;\n"
     "}\n"
     "void f(a obj) {\n"
     "\tobj.get();\n"
     "\tthread f(obj);\n"
     "\tobj.x = 3;\n"
     "}\n",
     R"(function a::init() 144 stack used, 8 parms, 136 locals {
14 1 ADDRESS|a: a stack[0]|b: field 0|c: pointer stack[8]
14 2 STOREP_F|a: const float 5.000000|b: pointer stack[8]
15 3 ADDRESS|a: a stack[0]|b: field 8|c: pointer stack[16]
15 4 STOREP_FTOS|a: const float 2.000000|b: pointer stack[16]
16 5 RETURN
}
function a::destroy() 8 stack used, 8 parms, 0 locals {
18 6 RETURN
}
function a::get() 16 stack used, 8 parms, 8 locals {
20 7 INDIRECT_F|a: a stack[0]|b: field 0|c: float stack[8]
20 8 RETURN|a: float stack[8]
21 9 RETURN
}
function b::init() 16 stack used, 8 parms, 8 locals {
22 10 PUSH_OBJ|a: b stack[0]
22 11 CALL|a: const function a::init
23 12 PUSH_OBJ|a: b stack[0]
23 13 OBJECTCALL|a: b stack[0]|b: const virtual function vtable[ 2 ]|c: const args 8
23 14 STORE_F|a: float global[0]|b: float stack[8]
24 15 RETURN
}
function b::destroy() 16 stack used, 8 parms, 8 locals {
26 16 INDIRECT_F|a: b stack[0]|b: field 0|c: float stack[8]
26 17 IFNOT|a: float stack[8]|b: const address 19 [@(27)]
26 18 GOTO|a: const address 19 [@(27)]
27 19 PUSH_OBJ|a: b stack[0]
27 20 CALL|a: const function a::destroy
27 21 RETURN
}
function b::get() 8 stack used, 8 parms, 0 locals {
29 22 RETURN|a: const float 1.000000
30 23 RETURN
}
function f() 24 stack used, 8 parms, 16 locals {
32 24 PUSH_OBJ|a: a stack[0]
32 25 OBJECTCALL|a: a stack[0]|b: const virtual function vtable[ 2 ]|c: const args 8
32 26 STORE_F|a: float global[0]|b: float stack[8]
33 27 PUSH_OBJ|a: a stack[0]
33 28 THREAD|a: const function f|b: const args 8
34 29 ADDRESS|a: a stack[0]|b: field 0|c: pointer stack[16]
34 30 STOREP_F|a: const float 3.000000|b: pointer stack[16]
35 31 RETURN
}
)"},
    {"namespaces, prototypes, returns that convert, events and negative constants",
     "namespace ns {\n"
     "\tfloat half(float v);\n"
     "\tfloat half(float v) {\n"
     "\t\treturn v / 2;\n"
     "\t}\n"
     "}\n"
     "string name(float v) {\n"
     "\treturn v;\n"
     "}\n"
     "float truth(boolean b) {\n"
     "\treturn b;\n"
     "}\n"
     "void f(entity e) {\n"
     "\tvector v = '1 2 3' + -'1 2 3';\n"
     "\tfloat n = ns::half(-1) + -1;\n"
     "\te.testHide();\n"
     "\tname(n);\n"
     "}\n",
     R"(function ns::half() 16 stack used, 8 parms, 8 locals {
4 1 DIV|a: float stack[0]|b: const float 2.000000|c: float stack[8]
4 2 RETURN|a: float stack[8]
5 3 RETURN
}
function name() 8 stack used, 8 parms, 0 locals {
8 4 STORE_FTOS|a: float stack[0]|b: string global[4]
8 5 RETURN
9 6 RETURN
}
function truth() 8 stack used, 8 parms, 0 locals {
11 7 STORE_BOOLTOF|a: boolean stack[0]|b: void global[0]
11 8 RETURN
12 9 RETURN
}
function f() 176 stack used, 8 parms, 168 locals {
14 10 STORE_V|a: const vector '0 0 0'|b: vector stack[8]
15 11 PUSH_F|a: const float -1.000000
15 12 CALL|a: const function ns::half
15 13 STORE_F|a: void global[0]|b: float stack[32]
15 14 ADD_F|a: float stack[32]|b: const float -1.000000|c: float stack[40]
15 15 STORE_F|a: float stack[40]|b: float stack[24]
16 16 PUSH_ENT|a: entity stack[0]
16 17 EVENTCALL|a: const event testHide|b: const args 8
17 18 PUSH_F|a: float stack[24]
17 19 CALL|a: const function name
17 20 STORE_S|a: string global[4]|b: string stack[48]
18 21 RETURN
}
)"},
    {"calls on the script thread itself through sys",
     "scriptEvent void print(string text);\n"
     "scriptEvent float random(float range);\n"
     "void f() {\n"
     "\tsys.print(\"x\");\n"
     "\tfloat r = sys.random(2);\n"
     "}\n",
     R"(function f() 16 stack used, 0 parms, 16 locals {
4 1 PUSH_S|a: const string "x"
4 2 SYSCALL|a: const event print|b: const args 128
5 3 PUSH_F|a: const float 2.000000
5 4 SYSCALL|a: const event random|b: const args 8
5 5 STORE_F|a: float global[0]|b: float stack[8]
5 6 STORE_F|a: float stack[8]|b: float stack[0]
6 7 RETURN
}
)"},
};

TEST_F(ScriptCompilerTest, ListingsMatchTheOnesDerivedByHand) {
	kuProgram& program = gameLocal.program;
	// With this set, a compile also writes script/disasm.txt under the save path, the file
	// compared below. It must be on before CompileFile runs.
	g_disasm.SetBool(true);
	for (const listing_t& l : listings) {
		WriteFile("maps/listing.script", l.source);
		// Starts from an empty program for each case, so that statement indexes begin at 1 as in
		// the compact listings and the function names f, g and a can be used again. Index 0
		// belongs to no function, which lets a firstStatement of 0 mean that a function has no
		// body.
		program.BeginCompilation();
		ASSERT_EQ(Error([&] { program.CompileFile("maps/listing.script"); }), "<no error>") << l.what;
		// The listing prints the file name as the program stores it, so the expected text asks the
		// program for that same name. This can only come after the compile, which is what enters
		// the file in the program's table.
		const std::string expected =
		    ExpandListing(l.expected, program.GetFilename(program.GetFilenum("maps/listing.script")));
		// Both texts go under the save path so that diff can open them by their system paths. The
		// length is checked first, because a short write would show up as a difference in the
		// compiler's listing.
		ASSERT_EQ(fileSystem->WriteFile("script/expected.txt", expected.data(), static_cast<int>(expected.size()),
		                                "fs_savepath"),
		          static_cast<int>(expected.size()));
		const kuStr listing = fileSystem->RelativePathToOSPath("script/disasm.txt", "fs_savepath");
		const kuStr hand = fileSystem->RelativePathToOSPath("script/expected.txt", "fs_savepath");
		SCOPED_TRACE(l.what);
		// A failing case prints as a unified diff, which shows the few statements that changed
		// instead of two whole listings. The quotes keep a path with spaces in one piece.
		RunCommand(std::string("diff -u '") + hand.c_str() + "' '" + listing.c_str() + "'");
	}
	g_disasm.SetBool(false);
	// BeginCompilation threw away the start-up program, so it is compiled again here. The Restart
	// in TearDown and the tests that follow expect to find it.
	program.Startup("script/vork_main.script");
}

// ---- declarations ------------------------------------------------------------------------------

TEST_F(ScriptCompilerTest, NamespacesNestOnlyToTheirLimit) {
	std::string deep;
	// The bound is inclusive, so the text opens one namespace more than the limit. None of them is
	// closed, but the compiler gives up on the last opening and never gets as far as missing the
	// braces.
	for (int i = 0; i <= kuCompiler::MAX_NESTING_DEPTH; i++) {
		deep += "namespace n {\n";
	}
	EXPECT_EQ(Compile(deep.c_str(), "console", true),
	          va("Error: Namespaces nested deeper than %d\n", kuCompiler::MAX_NESTING_DEPTH));
	gameLocal.program.Restart();
	EXPECT_EQ(Compile("namespace outer { namespace inner { float a; } float b; }\nfloat b;"), "<no error>");
	kuVarDef* outer = Global("outer", &type_namespace);
	ASSERT_NE(outer, nullptr);
	// The scope argument decides where the name is sought, so inner is found in outer rather than
	// globally. The two variables named b show the same thing: one lives in outer, one in the
	// global scope, and neither is a redeclaration of the other.
	kuVarDef* inner = gameLocal.program.GetDef(&type_namespace, "inner", outer);
	ASSERT_NE(inner, nullptr);
	EXPECT_NE(gameLocal.program.GetDef(&type_float, "a", inner), nullptr);
	EXPECT_NE(gameLocal.program.GetDef(&type_float, "b", outer), nullptr);
	EXPECT_NE(Global("b", &type_float), nullptr);
}

TEST_F(ScriptCompilerTest, GlobalsTakeTheirTypesAndConstantInitialValues) {
	ASSERT_EQ(Compile("float a = -3, b;\nstring s = \"text\";\nstring e;\nvector v = '1 -2 3.5';\n"
	                  "entity ent = $door;\nboolean yes;\n"),
	          "<no error>");
	EXPECT_EQ(*Global("a", &type_float)->value.floatPtr, -3.0f);
	// A global without an initial value starts out as zero or as an empty string, as b and e show.
	// Here b also shares its declaration with a, and must not pick up a's -3.
	EXPECT_EQ(*Global("b", &type_float)->value.floatPtr, 0.0f);
	EXPECT_STREQ(Global("s", &type_string)->value.stringPtr, "text");
	EXPECT_STREQ(Global("e", &type_string)->value.stringPtr, "");
	const kuVec3& v = *Global("v", &type_vector)->value.vectorPtr;
	EXPECT_EQ(v.x, 1.0f);
	EXPECT_EQ(v.y, -2.0f);
	EXPECT_EQ(v.z, 3.5f);
	EXPECT_EQ(*Global("ent", &type_entity)->value.entityNumberPtr, 0);
	EXPECT_NE(Global("yes", &type_boolean), nullptr);
}

TEST_F(ScriptCompilerTest, ObjectsInheritFieldsAndFunctionsAndDefineMembersOutside) {
	ASSERT_EQ(Compile("object a {\n\tfloat x;\n\tvoid init();\n\tfloat get(float scale);\n};\n"
	                  "object b : a {\n\tvector y;\n\tvoid init();\n};\n"
	                  "void a::init() {}\nfloat a::get(float scale) { return scale; }\n"
	                  "void b::init() { $lamp.testHide(); }\n"),
	          "<no error>");
	kuTypeDef* a = gameLocal.program.FindType("a");
	kuTypeDef* b = gameLocal.program.FindType("b");
	ASSERT_NE(a, nullptr);
	ASSERT_NE(b, nullptr);
	EXPECT_EQ(b->SuperClass(), a);
	// Only fields add to an object's size. The two functions that a declares take no room, so a is
	// exactly one float, and b is a's size plus its own vector, with the inherited field first.
	EXPECT_EQ(a->Size(), type_float.Size());
	EXPECT_EQ(b->Size(), a->Size() + type_vector.Size());
	EXPECT_NE(gameLocal.program.GetDef(nullptr, "x", a->def), nullptr);
	EXPECT_NE(gameLocal.program.GetDef(nullptr, "y", b->def), nullptr);
	// b's init replaces a's in place; get stays inherited at its index
	ASSERT_EQ(b->NumFunctions(), 2);
	EXPECT_EQ(b->GetFunction(0), gameLocal.program.FindFunction("b::init"));
	EXPECT_EQ(b->GetFunction(1), gameLocal.program.FindFunction("a::get"));
	const function_t* get = gameLocal.program.FindFunction("a::get");
	ASSERT_NE(get, nullptr);
	// A member function receives the object it is called on as a hidden first parameter, so its
	// parameter total is the object reference plus the declared float. Code that pushes arguments
	// has to count both.
	EXPECT_EQ(get->parmTotal, type_object.Size() + type_float.Size());
	EXPECT_NE(get->firstStatement, 0);
	// Naming $lamp inside a function body is enough to create a global entity variable of that
	// name, dollar sign included. It needs no declaration.
	EXPECT_NE(Global("$lamp", &type_entity), nullptr);
}

TEST_F(ScriptCompilerTest, ScriptEventsBecomeBuiltInFunctionsOnceAndMayBeDeclaredAgain) {
	kuProgram& program = gameLocal.program;
	// the definitions script declared them already; the same declaration again is accepted
	ASSERT_EQ(Compile("scriptEvent float testScale(entity other, float amount);\n"), "<no error>");
	const kuVarDef* def = Global("testScale");
	ASSERT_NE(def, nullptr);
	const function_t* func = def->value.functionPtr;
	ASSERT_NE(func, nullptr);
	EXPECT_EQ(func->eventdef, &EV_ScriptTestScale);
	EXPECT_EQ(func->parmTotal, type_entity.Size() + type_float.Size());
	// An event has no script body, so it needs no stack beyond its arguments. Its locals are
	// therefore equal to its parameter total.
	EXPECT_EQ(func->locals, func->parmTotal);
	EXPECT_EQ(def->TypeDef()->ReturnType(), &type_float);
	EXPECT_EQ(program.FindFunction("testScale"), nullptr);  // events are no script functions
	// a member function that calls an event by name calls it on self
	ASSERT_EQ(Compile("object o { void m(); };\nvoid o::m() { testHide(); }\n"), "<no error>");
	const function_t* m = program.FindFunction("o::m");
	ASSERT_NE(m, nullptr);
	// The self object is pushed as an entity by its own opcode, and the event call follows
	// directly. Without that push the event would have no entity to act on, which is why a plain
	// function calling testHide by name is an error.
	EXPECT_EQ(program.GetStatement(m->firstStatement).op, OP_PUSH_OBJENT);
	EXPECT_EQ(program.GetStatement(m->firstStatement + 1).op, OP_EVENTCALL);
}

TEST_F(ScriptCompilerTest, AnEmptySourceStillReadsTheDefinitionsScript) {
	kuProgram& program = gameLocal.program;
	// Empties the program, the events from start-up included. If testHide is found afterwards, the
	// compile of the empty source must have declared it.
	program.BeginCompilation();
	ASSERT_EQ(Compile(""), "<no error>");
	EXPECT_NE(Global("testHide"), nullptr);
	EXPECT_GE(program.GetFilenum(kuCompiler::DEFINITIONS_SCRIPT), 0);
	EXPECT_STREQ(program.GetFilename(program.GetFilenum(kuCompiler::DEFINITIONS_SCRIPT)),
	             kuCompiler::DEFINITIONS_SCRIPT);
	program.Startup("script/vork_main.script");
}

TEST_F(ScriptCompilerTest, AChainOfMemberStoresConvertsEachByItsOwnTarget) {
	kuProgram& program = gameLocal.program;
	ASSERT_EQ(Compile("object o { float x; string s; boolean b; void m(); };\n"
	                  "void o::m() {\n\tx = s = b = 1;\n}\n"),
	          "<no error>");
	const function_t* m = program.FindFunction("o::m");
	ASSERT_NE(m, nullptr);
	std::vector<int> ops;
	// The three addresses are worked out first, from left to right, and the stores then run from
	// the innermost outwards: b, s, x. Each store converts the constant 1 itself. If a store took
	// the previous target's value instead, s would hold a boolean's text and x would have to be
	// read back from a string.
	for (int i = 0; i < m->numStatements; i++) {
		ops.push_back(program.GetStatement(m->firstStatement + i).op);
	}
	// b takes the float as a boolean, s the float's text, x the float itself
	EXPECT_EQ(ops, (std::vector<int>{OP_ADDRESS, OP_ADDRESS, OP_ADDRESS, OP_STOREP_FTOBOOL, OP_STOREP_FTOS, OP_STOREP_F,
	                                 OP_RETURN}));
}

// ---- errors ------------------------------------------------------------------------------------

TEST_F(ScriptCompilerTest, EveryErrorCarriesItsTextAndTheLineOfTheLastTokenRead) {
	struct case_t {
		const char* source;
		int line;
		const char* message;
	};
	// A compile stops at its first error, so each source has to be valid up to the mistake it is
	// meant to show. Several sources use testHide and testScale from the definitions script, and
	// so also fix how those two events are declared.
	const case_t cases[] = {
	    // declarations
	    {"float a;\nfloat a;\n", 2, "a redeclared"},
	    {"float first;\nfoo x;", 1, "\"foo\" is not a type"},
	    {"float\n1;", 1, "'1' is not a name"},
	    {"float a\nfloat b;", 1, "expected ';', found 'float'"},
	    {"float a ^ 1;", 1, "Unknown punctuation '^'"},
	    {"void q::f() {}", 1, "Unknown object name 'q'"},
	    {"object a : float {};", 1, "Objects may only inherit from objects."},
	    {"object a {};\nobject a {};", 2, "'a' : redefinition; different basic types"},
	    {"object a {\nnamespace n;\n};", 1, "A namespace may only be defined globally, or within another namespace"},
	    {"namespace n {\nscriptEvent void testHide();\n}", 1, "scriptEvents can only defined in the global namespace"},
	    {"void f() {\nobject o;\n}", 2, "Objects cannot be defined within functions or other objects"},
	    {"void f() {\nvoid g() {}\n}", 2, "Functions may not be defined within other functions"},
	    {"void f(float x,\nfloat x) {}", 2, "'x' defined more than once in function parameters"},
	    {"void f() {}\nvoid f() {}", 2, "f redeclared"},
	    {"void f() {\nfloat a;\n", 2, "Unexpected end of file inside function 'f'.  Missing closing braces."},
	    {"string s = -3;", 1, "wrong immediate type for 's'"},
	    {"float s = -\"x\";", 1, "wrong immediate type for '-' on variable 's'"},
	    {"float s = \"x\";", 1, "wrong immediate type for 's'"},
	    {"vector v = '1 2';", 1, "Couldn't read vector. '1 2' is not in the form of 'x y z'"},
	    {"vector v = '1 - x 3';", 1, "expected a number following '-' but found 'x' in vector '1 - x 3'"},
	    {"vector v = '1 y 3';", 1, "vector '1 y 3' is not in the form of 'x y z'.  expected float value, found 'y'"},
	    {"object a {\nfloat x;\n", 2, "expected '}', found ''"},
	    {"scriptEvent void nosuch();", 1, "Unknown event 'nosuch'"},
	    {"scriptEvent void testScale(entity e, float f);", 1, "Return type doesn't match internal return type 'float'"},
	    {"scriptEvent void testTraceArg(float t);", 1, "Invalid parameter 't' in definition of 'testTraceArg' event."},
	    {"scriptEvent float testScale(float e, float f);", 1,
	     "The type of parm 1 ('e') does not match the internal type 'entity' in definition of 'testScale' event."},
	    {"scriptEvent float testScale(entity e);", 1,
	     "Too few parameters for event definition.  Internal definition has 2 parameters."},
	    {"scriptEvent void testHide(float x);", 1,
	     "Too many parameters for event definition.  Internal definition has 0 parameters."},
	    {"object testSpare {};\nscriptEvent void testSpare();", 2, "Type mismatch on redefinition of 'testSpare'"},
	    {"float first;\n#include \"script/none.script\"\nfloat a;", 1, "Couldn't read the script past this line"},
	    // expressions
	    {"void f() {\nstring s;\n~s;\n}", 3, "type mismatch for ~"},
	    {"void f() {\n!sys;\n}", 2, "type mismatch for !"},
	    {"void f() {\n!f;\n}", 2, "Invalid type for !"},
	    {"void f() {\nstring s;\n-s;\n}", 3, "type mismatch for -"},
	    {"void f() {\nstring s;\nint(s);\n}", 3, "type mismatch for int()"},
	    {"void f() {\nthread 1;\n}", 2, "Invalid thread call"},
	    {"object o { float x; };\nvoid f(o v) {\nthread v.x;\n}", 3, "Expecting function call after 'thread'"},
	    {"object o { float x; };\nvoid f(o v) {\nv.y;\n}", 3, "y is not a member of o"},
	    {"void f() {\nq;\n}", 2, "Unknown value \"q\""},
	    {"namespace n { float a; }\nvoid f() {\nn::b;\n}", 3, "Unknown value \"n::b\""},
	    {"object o { void m(); };\nvoid o::m() {\nq;\n}", 3, "Unknown value \"q\""},
	    {"object o { string s; void m(); };\nvoid o::m() {\ns++;\n}", 3, "Invalid type for ++"},
	    {"object o { string s; void m(); };\nvoid o::m() {\ns--;\n}", 3, "Invalid type for --"},
	    {"object o { vector v; void m(); };\nvoid o::m() {\nv = 1;\n}", 3, "type mismatch for '='"},
	    {"void f() {\nstring s;\ns * 2;\n}", 3, "type mismatch for '*'"},
	    {"void f() {\nfloat a;\na = 1 / 0;\n}", 3, "Divide by zero"},
	    {"void f() {\nfloat a;\na = 5 % 0.5;\n}", 3, "Divide by zero"},
	    // calls
	    {"void f() {\nfloat a;\na();\n}", 3, "'a' is not a function"},
	    {"void g() {}\nvoid f() {\ng(1);\n}", 3, "too many parameters"},
	    {"void g(float x) {}\nvoid f() {\ng($e);\n}", 3, "type mismatch on parm 1 of call to 'g'"},
	    {"void g(float x) {}\nvoid f() {\ng();\n}", 3, "too few parameters for function 'g'"},
	    {"void g(float x, float y) {}\nvoid f() {\ng(1 2);\n}", 3, "expected ')', found '2'"},
	    {"void g() {}\nvoid f(entity e) {\ne.g();\n}", 3, "Function 'g' not found in scope ''"},
	    {"void f() {\nthread testHide();\n}", 2, "Built-in functions cannot be called as threads"},
	    {"void f() {\ntestHide();\n}", 2, "Built-in functions cannot be called without an object"},
	    {"void f(entity e) {\nthread e.testHide();\n}", 2, "Cannot call built-in functions as a thread"},
	    {"void g() {}\nvoid f() {\nsys.g();\n}", 3, "\"g\" cannot be called with object notation"},
	    {"void f() {\nsys.testHide();\n}", 2, "\"testHide\" is not callable as a 'sys' function"},
	    // statements
	    {"void f() {\nfor (;;) {}\n}", 2, "';' is not a name"},
	    {"void f() {\nbreak;\n}", 2, "cannot break outside of a loop"},
	    {"void f() {\ncontinue;\n}", 2, "cannot contine outside of a loop"},
	    {"float f() {\nreturn;\n}", 2, "expecting return value"},
	    {"vector f() {\nreturn \"s\";\n}", 2, "type mismatch for return value"},
	    {"void f() {\nfloat a = \"x\";\n}", 2, "bad initialization for 'a'"},
	    {"void f() {\ndo ; until (1);\n}", 2, "expected 'while', found 'until'"},
	};
	for (const case_t& c : cases) {
		// Each source is compiled twice, and a failed compile leaves its definitions behind.
		// Without a Restart before both compiles, names such as a, f and o would be reported as
		// redeclared instead of giving the error under test.
		gameLocal.program.Restart();
		EXPECT_EQ(Compile(c.source),
		          std::string(va("Error: file %s, line %d: %s\n",
		                         gameLocal.program.GetFilename(gameLocal.program.GetFilenum("maps/test.script")),
		                         c.line, c.message)))
		    << c.source;
		gameLocal.program.Restart();
		// Console text has no file to point at, so the same mistake must give the same message
		// without the file and line.
		EXPECT_EQ(Compile(c.source, "console", true), std::string("Error: ") + c.message + "\n") << c.source;
	}
}

TEST_F(ScriptCompilerTest, AnIncludeThatEndsInsideBracesIsReportedAtItsLastLine) {
	struct case_t {
		const char* include;
		const char* message;
	};
	const case_t cases[] = {
	    {"void g() {\n", "Unexpected end of file inside function 'g'.  Missing closing braces."},
	    {"object o {\n", "Unexpected end of file inside object 'o'.  Missing closing braces."},
	    {"namespace n {\n", "Unexpected end of file inside namespace 'n'.  Missing closing braces."},
	};
	for (const case_t& c : cases) {
		gameLocal.program.Restart();
		WriteFile("script/broken.script", c.include);
		EXPECT_EQ(Compile("#include \"script/broken.script\"\nfloat after;\n"),
		          std::string(va("Error: file script/broken.script, line 1: %s\n", c.message)));
	}
}

TEST_F(ScriptCompilerTest, DeepNestingStopsAtTheLimitWithoutExhaustingTheStack) {
	struct case_t {
		std::string open;
		std::string close;
		const char* what;
	};
	// One level more than the limit, so the last opening is the one refused. Expressions and
	// statements are each tried through several constructs, since every kind of recursion has to
	// be counted: chained assignment, parentheses, unary operators, call arguments, blocks and
	// nested ifs.
	const int n = kuCompiler::MAX_NESTING_DEPTH + 1;
	const case_t cases[] = {
	    {"a = ", "1", "Expressions"},  {"a = (", "1)", "Expressions"}, {"a = -", "a", "Expressions"},
	    {"a = !", "a", "Expressions"}, {"{", "}", "Statements"},       {"if (a) ", ";", "Statements"},
	    {"g(", "1", "Expressions"},
	};
	for (const case_t& c : cases) {
		std::string body;
		for (int i = 0; i < n; i++) {
			body += c.open;
		}
		body += c.close;
		// Only the parenthesis case gets closing brackets here. The "g(" case can stay unclosed,
		// because the limit is reported while the openings are still being read.
		for (int i = 0; i < n && c.close.back() == ')'; i++) {
			body += ")";
		}
		const std::string source = "float g(float x) { return x; }\nvoid f() {\nfloat a;\n" + body + ";\n}\n";
		gameLocal.program.Restart();
		const std::string error = Compile(source.c_str(), "console", true);
		EXPECT_EQ(error, va("Error: %s nested deeper than %d\n", c.what, kuCompiler::MAX_NESTING_DEPTH)) << c.open;
	}
	// below the limit the same texts compile
	gameLocal.program.Restart();
	std::string parens = "void f() {\nfloat a;\na = ";
	for (int i = 0; i < 100; i++) {
		parens += "(";
	}
	parens += "a";
	for (int i = 0; i < 100; i++) {
		parens += ")";
	}
	parens += ";\n}\n";
	EXPECT_EQ(Compile(parens.c_str()), "<no error>");
}

TEST_F(ScriptCompilerTest, AFailedCompileKeepsWhatItMadeUntilRestart) {
	kuProgram& program = gameLocal.program;
	const int functions = program.NumFunctions();
	const int statements = program.NumStatements();
	EXPECT_EQ(Compile("float kept;\nvoid made() { kept = 1; }\nvoid broken() {\nkept = q;\n}\n"),
	          std::string(va("Error: file %s, line 4: Unknown value \"q\"\n",
	                         program.GetFilename(program.GetFilenum("maps/test.script")))));
	EXPECT_NE(Global("kept", &type_float), nullptr);
	const function_t* made = program.FindFunction("made");
	ASSERT_NE(made, nullptr);
	// The store to kept and the RETURN that the closing brace adds.
	EXPECT_EQ(made->numStatements, 2);
	const function_t* broken = program.FindFunction("broken");
	ASSERT_NE(broken, nullptr);
	EXPECT_NE(broken->firstStatement, 0);  // its body had begun
	EXPECT_EQ(program.NumFunctions(), functions + 2);
	// Both functions were entered in the table, but only made added statements. The line that
	// failed in broken stopped at the unknown name before it had emitted anything.
	EXPECT_EQ(program.NumStatements(), statements + 2);
	// the console reports it and answers false; a map compile raises it
	EXPECT_FALSE(program.CompileText("console", "void also() {\nq;\n}\n", true));
	EXPECT_NE(program.FindFunction("also"), nullptr);
	program.Restart();
	EXPECT_EQ(Global("kept"), nullptr);
	EXPECT_EQ(program.FindFunction("made"), nullptr);
	EXPECT_EQ(program.NumFunctions(), functions);
	EXPECT_EQ(program.NumStatements(), statements);
}

// ---- folding -----------------------------------------------------------------------------------

class ScriptFoldTest : public ScriptCompilerTest {
protected:
	// Runs the statements of func from its first to its RETURN through the statement step.
	static void Run(const function_t* func) {
		kuInterpreter interpreter;
		// The statements run without a proper function call, so the stack room that entering the
		// function would set aside is claimed by hand. This suits only functions without
		// parameters, as nothing is pushed for them.
		interpreter.localstackUsed = func->locals;
		int ip = func->firstStatement;
		// ExecuteStatement moves ip on and returns false when the function ends. The step count is
		// a second stop, equal to the number of statements, so this works for straight-line code;
		// a script that loops would be cut short.
		for (int steps = 0; steps < func->numStatements && interpreter.ExecuteStatement(ip); steps++) {
		}
	}
};

TEST_F(ScriptFoldTest, FoldedAndRunTimeValuesAgree) {
	kuProgram& program = gameLocal.program;
	const char* const ops[] = {"+", "-", "*", "/", "%", "&", "|", "&&", "||", "==", "!=", "<", "<=", ">", ">="};
	struct pair_t {
		const char* a;
		const char* b;
	};
	// The pairs are chosen for the edges of the conversion to whole numbers: values beyond the
	// 32-bit range on both sides, the lowest integer with -1, fractions, negative operands and a
	// negative zero.
	const pair_t pairs[] = {
	    {"7", "2.5"}, {"-7", "2"}, {"3000000000", "7"}, {"-3000000000", "3"}, {"-2147483648", "-1"}, {"1e10", "-1e10"},
	    {"0.5", "3"}, {"-0", "0"}, {"1", "3"},          {"2147483647", "-2"}, {"1e30", "-1"},        {"6", "-4"},
	};
	int checked = 0;
	for (const char* op : ops) {
		for (const pair_t& p : pairs) {
			const float divisor = strtof(p.b, nullptr);
			const bool remainder = strcmp(op, "%") == 0;
			// The remainder works on whole numbers, so its divisor is tested by its integer part:
			// 0.5 counts as zero for % but is a valid divisor for /. Among these pairs only the
			// one with divisor 0 is skipped, for both operators.
			if ((strcmp(op, "/") == 0 && divisor == 0.0f) || (remainder && kuInterpreter::IntegerPart(divisor) == 0)) {
				continue;  // a compile error when folded
			}
			program.Restart();
			// the operands reach the variables from the same literals
			const std::string source = std::string("float fx = ") + p.a + ", fy = " + p.b + ", folded, run;\n" +
			                           "void folding() {\nfolded = " + p.a + " " + op + " " + p.b + ";\n}\n" +
			                           "void running() {\nrun = fx " + op + " fy;\n}\n";
			ASSERT_EQ(Compile(source.c_str()), "<no error>") << source;
			const function_t* folding = program.FindFunction("folding");
			ASSERT_NE(folding, nullptr);
			// Two statements prove that the operator is gone, since unfolded code would need a
			// third. Without this check the test could compare two run-time results and still
			// pass. In running, the operands are variables, so the operator stays in the code
			// there.
			EXPECT_EQ(folding->numStatements, 2) << "not folded: " << source;  // the store and the return
			Run(folding);
			Run(program.FindFunction("running"));
			const float folded = *Global("folded", &type_float)->value.floatPtr;
			const float run = *Global("run", &type_float)->value.floatPtr;
			// Compares the bits and not the values, because == takes 0 and -0 as equal and a NaN
			// as different from itself. Folding must not change even the sign of a zero.
			EXPECT_EQ(memcmp(&folded, &run, sizeof(float)), 0)
			    << p.a << " " << op << " " << p.b << ": folded " << folded << ", run " << run;
			checked++;
		}
	}
	// Guards against a loop that skips too much. There are 15 operators and 12 pairs, which is 180
	// combinations, less the two divisions by zero, so 178 are checked.
	EXPECT_GT(checked, 150);
	// the mended edges themselves
	program.Restart();
	ASSERT_EQ(Compile("float r1, r2, r3, r4;\nvoid f() {\nr1 = -2147483648 % -1;\nr2 = 3000000000 & 3000000000;\n"
	                  "r3 = 1e10 % 7;\nr4 = -1e10 | 1;\n}\n"),
	          "<no error>");
	Run(program.FindFunction("f"));
	// In C++ the lowest integer divided by -1 overflows and its remainder is undefined, so the
	// script's answer of 0 has to be produced without that division.
	EXPECT_EQ(*Global("r1", &type_float)->value.floatPtr, 0.0f);
	// A value too large for an integer is held at 2147483647, and the AND with itself leaves it
	// there. As a float it rounds to 2147483648, on both sides of the comparison.
	EXPECT_EQ(*Global("r2", &type_float)->value.floatPtr, 2147483647.0f);
	// 1e10 is also held at 2147483647, and since 7 times 306783378 is 2147483646, the remainder is
	// 1.
	EXPECT_EQ(*Global("r3", &type_float)->value.floatPtr, static_cast<float>(2147483647 % 7));
	// -1e10 is held at -2147483648, and setting the lowest bit gives -2147483647. Floats of this
	// size are 128 apart, so the result rounds back to -2147483648, the value expected here.
	EXPECT_EQ(*Global("r4", &type_float)->value.floatPtr, static_cast<float>(-2147483647 - 1));
}

TEST_F(ScriptFoldTest, FoldedOperandsGoAndTheResultIsPooled) {
	kuProgram& program = gameLocal.program;
	auto Immediates = [&] {
		int n = 0;
		// All constants share this one name, so walking its list counts every constant in the
		// program, those from the start-up scripts included. That is why the test compares with a
		// count taken before the compile.
		for (const kuVarDef* d = program.GetDefList("<IMMEDIATE>"); d != nullptr; d = d->Next()) {
			n++;
		}
		return n;
	};
	const int before = Immediates();
	ASSERT_EQ(Compile("float r;\nvoid f() {\nr = 1 + 2;\nr = 3;\nr = 6 / 2;\n}\n"), "<no error>");
	// one constant 3, and the jump-free body needs no other
	EXPECT_EQ(Immediates(), before + 1);
	// a compound assignment to a constant folds and stores nothing
	program.Restart();
	ASSERT_EQ(Compile("void f() {\n2 += 3;\n}\n"), "<no error>");
	// The one statement is the closing RETURN.
	EXPECT_EQ(program.FindFunction("f")->numStatements, 1);
}

// ---- limits ------------------------------------------------------------------------------------

TEST_F(ScriptCompilerTest, TheFunctionAndStatementTablesFillExactly) {
	kuProgram& program = gameLocal.program;
	struct case_t {
		int extraFunctions;
		int extraStatements;
		const char* error;
	};
	const case_t cases[] = {
	    {0, 0, nullptr},
	    {1, 0, "Exceeded maximum allowed number of functions (3584)"},
	    {0, 1, "Exceeded maximum allowed number of statements (131072)"},
	};
	for (const case_t& c : cases) {
		program.BeginCompilation();
		ASSERT_EQ(Compile(""), "<no error>");  // the definitions script's events take their places
		const int events = program.NumFunctions();
		// small functions, each one RETURN, and one whose body fills the statement table
		const int small = kuProgram::MAX_FUNCS - events - 1 + c.extraFunctions;
		// From the free statements it takes one RETURN for each small function and one for big,
		// and the rest become stores, so the first case fills the table exactly. The second has
		// one more small function, already counted in small, and subtracting extraFunctions again
		// leaves the statement table one short, so only the function limit can be hit. The third
		// goes one statement over.
		const int stores =
		    kuProgram::MAX_STATEMENTS - program.NumStatements() - small - 1 + c.extraStatements - c.extraFunctions;
		std::string text;
		// Upper bounds for one line of each kind: "void f1234(){}" with its line end is 15
		// characters and "a=1;" with its line end is 5. Reserving once saves the string from
		// growing again and again over more than a hundred thousand lines.
		text.reserve(static_cast<size_t>(small) * 16 + static_cast<size_t>(stores) * 6);
		for (int i = 0; i < small; i++) {
			text += "void f" + std::to_string(i) + "(){}\n";
		}
		text += "void big() {\nfloat a;\n";
		for (int i = 0; i < stores; i++) {
			// Each of these lines compiles to a single store, as the constant 1 is pooled and
			// takes no statement. That is what makes the count of lines a count of statements.
			text += "a=1;\n";
		}
		text += "}\n";
		const std::string error = Compile(text.c_str(), "console", true);
		if (c.error == nullptr) {
			EXPECT_EQ(error, "<no error>");
			EXPECT_EQ(program.NumFunctions(), kuProgram::MAX_FUNCS);
			EXPECT_EQ(program.NumStatements(), kuProgram::MAX_STATEMENTS);
		} else {
			EXPECT_EQ(error, std::string("Error: ") + c.error + "\n");
		}
	}
	program.Startup("script/vork_main.script");
}

// ---- save games --------------------------------------------------------------------------------

typedef std::vector<unsigned char> bytes_t;

// A saved program consists of two streams, the state and the strings, and both are needed to
// restore it. They are copied out as plain bytes so that one record can be restored several times.
struct record_t {
	bytes_t state;
	bytes_t strings;
};

bytes_t Bytes(const kuFile_Memory& f) {
	const unsigned char* p = reinterpret_cast<const unsigned char*>(f.GetDataPtr());
	return bytes_t(p, p + f.Length());
}

record_t SaveRecord() {
	kuFile_Memory state("state");
	kuFile_Memory strings("strings");
	{
		// The inner block closes and destroys the writer before the two buffers are copied, so
		// nothing it still holds can be missing from the record.
		kuSaveGame savegame(&state, &strings, SAVEGAME_VERSION);
		gameLocal.program.Save(&savegame);
		savegame.Close();
	}
	return {Bytes(state), Bytes(strings)};
}

bool RestoreRecord(const record_t& record) {
	kuFile_Memory state("state", reinterpret_cast<const char*>(record.state.data()),
	                    static_cast<int>(record.state.size()));
	kuFile_Memory strings("strings", reinterpret_cast<const char*>(record.strings.data()),
	                      static_cast<int>(record.strings.size()));
	kuRestoreGame savegame(&state, &strings, SAVEGAME_VERSION);
	return gameLocal.program.Restore(&savegame);
}

// The edits in the next test change this text, and one of them searches for "doors * 2" and
// replaces exactly those 9 characters. Any rewording here has to keep that piece.
const char* const savedScript =
    "object door { float open; void init(); };\n"
    "float doors = 2;\n"
    "void door::init() { open = doors * 2; }\n"
    "void main() {\n\tfloat i;\n\tfor (i = 0; i < doors; i++) { if (i == 1) break; }\n}\n";

TEST_F(ScriptCompilerTest, ACompiledProgramRestoresIntoAFreshGameAndAnEditedScriptDoesNot) {
	kuProgram& program = gameLocal.program;
	WriteFile("maps/saved.script", savedScript);
	program.CompileFile("maps/saved.script");
	*Global("doors", &type_float)->value.floatPtr = 5.0f;
	// Taken after doors was changed from 2 to 5, so that the record holds a value the script alone
	// would not give.
	const int checksum = program.CalculateChecksum();
	const int statements = program.NumStatements();
	const record_t record = SaveRecord();

	// a fresh game: a new start-up program, nothing of the map
	gameLocal.Shutdown();
	gameLocal.Init();
	gameLocal.MapShutdown();
	EXPECT_EQ(program.FindFunction("main"), nullptr);
	// The record does not stand alone: Restore also depends on the script in the game folder,
	// which is still the one that was compiled. The edits below replace that file while the record
	// stays the same, and the restore is then refused.
	ASSERT_TRUE(RestoreRecord(record));
	EXPECT_EQ(program.CalculateChecksum(), checksum);
	EXPECT_EQ(program.NumStatements(), statements);
	EXPECT_NE(program.FindFunction("door::init"), nullptr);
	// The script sets doors to 2, so 5 can only have come from the record.
	EXPECT_EQ(*Global("doors", &type_float)->value.floatPtr, 5.0f);

	struct case_t {
		const char* what;
		std::string text;
	};
	// Each edit differs from the saved script in another way: one adds a function with its
	// statements, one shifts only the line numbers and leaves the code alone, and one keeps the
	// number of statements and lines but changes an opcode. Comparing statement counts alone would
	// miss the last two.
	const case_t edits[] = {
	    {"one more statement", std::string(savedScript) + "void more() { doors = 1; }\n"},
	    {"a line moved", std::string("\n") + savedScript},
	    {"another operator",
	     [] {
		     std::string t = savedScript;
		     t.replace(t.find("doors * 2"), 9, "doors + 2");
		     return t;
	     }()},
	};
	for (const case_t& e : edits) {
		program.Restart();
		WriteFile("maps/saved.script", e.text);
		EXPECT_FALSE(RestoreRecord(record)) << e.what;
	}
	program.Restart();
}

TEST_F(ScriptCompilerTest, AnOutOfMemorySweepOverACompileLeaksNothing) {
	kuProgram& program = gameLocal.program;
	// The copy and the statement count are made before the sweep starts, so their allocations are
	// not among those made to fail.
	const std::string fixture = listings[3].source;
	const int statements = program.NumStatements();
	const int runs = kuTestSweepAllocationFailures([&] {
		bool ok = false;
		try {
			kuCompiler compiler;
			compiler.CompileFile(fixture.c_str(), "maps/oom.script", true);
			// Judged before the Restart below, which removes f and the new statements again.
			ok = program.FindFunction("f") != nullptr && program.NumStatements() > statements;
		} catch (const kuException&) {
			// A compile that fails halfway leaves its definitions in the program. They are dropped
			// before the exception goes on to the sweep, so that the next run starts from the same
			// state and leftovers are not taken for a leak. Both exception types need this.
			program.Restart();
			throw;
		} catch (const kuTestFatalError&) {
			program.Restart();
			throw;
		}
		program.Restart();
		return ok;
	});
	// A single run would mean that no allocation failure was ever tried, and the test would then
	// have shown nothing.
	EXPECT_GT(runs, 1);
}

}  // namespace
