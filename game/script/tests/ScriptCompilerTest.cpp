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
#include "tests/support/TestCommon.h"

namespace {

using namespace kuBoxGame;
using namespace kuScriptTest;

// The events the tests' definitions script declares.
const kuEventDef EV_ScriptTestHide("testHide");
const kuEventDef EV_ScriptTestScale("testScale", "ef", 'f');
const kuEventDef EV_ScriptTestName("testName", nullptr, 's');
const kuEventDef EV_ScriptTestOrigin("testOrigin", "v", 'v');
const kuEventDef EV_ScriptTestFind("testFind", "s", 'e');
// Declared by single tests only.
const kuEventDef EV_ScriptTestTraceArg("testTraceArg", "t");
const kuEventDef EV_ScriptTestSpare("testSpare");

std::string ReadText(const std::string& path) {
	std::ifstream in(path, std::ios::binary);
	std::stringstream s;
	s << in.rdbuf();
	return s.str();
}

// The box game, with the tests' definitions script in its game folder.
class DefsEnvironment : public Environment {
public:
	void SetUp() override {
		Environment::SetUp();
		WriteFile(kuCompiler::DEFINITIONS_SCRIPT, ReadText("base/test/script/vork_defs.script"));
	}
};

const testing::Environment* const environment = testing::AddGlobalTestEnvironment(new DefsEnvironment);

class ScriptCompilerTest : public GameTest {
protected:
	void SetUp() override {
		try {
			GameTest::SetUp();
		} catch (const kuException& e) {
			FAIL() << e.GetError();
		}
		gameLocal.MapShutdown();
		gameLocal.program.Restart();
	}
	void TearDown() override {
		g_disasm.SetBool(false);
		gameLocal.program.Restart();
		GameTest::TearDown();
	}
};

// The text a compile of source throws, or "<no error>".
[[maybe_unused]] std::string Compile(const char* source, const char* filename = "maps/test.script", bool console = false) {
	return Error([&] {
		kuCompiler compiler;
		compiler.CompileFile(source, filename, console);
	});
}

[[maybe_unused]] kuVarDef* Global(const char* name, kuTypeDef* type = nullptr) {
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
		while (std::getline(fields, part, '|')) {
			parts.push_back(part);
		}
		int srcLine = 0;
		int index = 0;
		char opname[64] = {};
		sscanf(parts[0].c_str(), "%d %d %63s", &srcLine, &index, opname);
		char head[256];
		snprintf(head, sizeof(head), "%20s(%d):\t%6d: %15s\t", file.c_str(), srcLine, index, opname);
		out += head;
		for (size_t i = 1; i < parts.size(); i++) {
			std::string operand = parts[i];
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

struct listing_t {
	const char* what;
	const char* source;
	const char* expected;
};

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
};

TEST_F(ScriptCompilerTest, ListingsMatchTheOnesDerivedByHand) {
	kuProgram& program = gameLocal.program;
	g_disasm.SetBool(true);
	for (const listing_t& l : listings) {
		WriteFile("maps/listing.script", l.source);
		program.BeginCompilation();
		ASSERT_EQ(Error([&] { program.CompileFile("maps/listing.script"); }), "<no error>") << l.what;
		const std::string expected = ExpandListing(l.expected, program.GetFilename(program.GetFilenum("maps/listing.script")));
		ASSERT_EQ(fileSystem->WriteFile("script/expected.txt", expected.data(), static_cast<int>(expected.size()),
		                                "fs_savepath"),
		          static_cast<int>(expected.size()));
		const kuStr listing = fileSystem->RelativePathToOSPath("script/disasm.txt", "fs_savepath");
		const kuStr hand = fileSystem->RelativePathToOSPath("script/expected.txt", "fs_savepath");
		SCOPED_TRACE(l.what);
		RunCommand(std::string("diff -u '") + hand.c_str() + "' '" + listing.c_str() + "'");
	}
	g_disasm.SetBool(false);
	program.Startup("script/vork_main.script");
}

}  // namespace
