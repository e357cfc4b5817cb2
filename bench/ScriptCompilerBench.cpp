// Compiling a generated script of 20,000 lines (functions with arithmetic,
// conditionals, loops and calls) into the program, against the parser only
// reading the same text's tokens, and against the Lua 5.4 compiler loading
// the same program written in Lua.

#include <benchmark/benchmark.h>

#include <cstring>
#include <string>

extern "C" {
#include <lua5.4/lauxlib.h>
#include <lua5.4/lua.h>
#include <lua5.4/lualib.h>
}

#include "bench/support/RatioReporter.h"
#include "framework/files/FileSystem.h"
#include "game/Game_local.h"
#include "game/script/Script_Compiler.h"
#include "kulib/Parser.h"
#include "tests/support/TestCommon.h"

namespace {

const int NUM_FUNCTIONS = 2000;  // ten lines each

const std::string& ScriptText() {
	static std::string text;
	// The text is built on the first call and kept, so later calls return the same string. A
	// benchmark's first call comes before its loop and is not timed.
	if (text.empty()) {
		for (int i = 0; i < NUM_FUNCTIONS; i++) {
			const std::string n = std::to_string(i);
			text += "float f" + n + "(float a, float b) {\n";
			text += "\tfloat c;\n";
			text += "\tc = a * b + " + n + ";\n";
			text += "\tif (c > 10) {\n";
			text += "\t\tc = c - 1;\n";
			text += "\t}\n";
			text += "\twhile (c > 0) { c = c - 2; }\n";
			// Function 0 ends the chain; each later one calls the one before it, as f5 calls f4(a,
			// 1). A call therefore names a function that the text has already defined.
			text += (i == 0) ? "\treturn c;\n" : "\treturn c + f" + std::to_string(i - 1) + "(a, 1);\n";
			text += "}\n\n";
		}
	}
	return text;
}

// The same functions line for line as in ScriptText, so a change to one generator has to be made
// in the other for the ratio to keep its meaning.
const std::string& LuaText() {
	static std::string text;
	if (text.empty()) {
		for (int i = 0; i < NUM_FUNCTIONS; i++) {
			const std::string n = std::to_string(i);
			text += "function f" + n + "(a, b)\n";
			text += "\tlocal c\n";
			text += "\tc = a * b + " + n + "\n";
			text += "\tif c > 10 then\n";
			text += "\t\tc = c - 1\n";
			text += "\tend\n";
			text += "\twhile c > 0 do c = c - 2 end\n";
			text += (i == 0) ? "\treturn c\n" : "\treturn c + f" + std::to_string(i - 1) + "(a, 1)\n";
			text += "end\n\n";
		}
	}
	return text;
}

// Shared by both Ku benchmarks, which time the same work and differ only in the twin they are
// divided by.
void Compile(benchmark::State& state) {
	const std::string& text = ScriptText();
	kuProgram& program = gameLocal.program;
	for (auto _ : state) {
		state.PauseTiming();
		// All iterations compile the same function names into the one global program, so it is
		// begun anew each time, with the clock stopped.
		program.BeginCompilation();
		state.ResumeTiming();
		bool compiled = true;
		try {
			kuCompiler compiler;
			compiler.CompileFile(text.c_str(), "maps/bench.script", true);
		} catch (const kuException&) {
			// The flag carries a compile error out of the handler, so that it is reported at the
			// same place as a missing function.
			compiled = false;
		}
		// f1999 is the last function of the text, so finding it shows that the compiler got to the
		// end. The name follows from NUM_FUNCTIONS and must change with it.
		if (!compiled || program.FindFunction("f1999") == nullptr) {
			state.SkipWithError("the script did not compile");
			break;
		}
	}
}

void KuCompileOverTokens(benchmark::State& state) {
	Compile(state);
}
BENCHMARK(KuCompileOverTokens)->Unit(benchmark::kMillisecond);

void StdCompileOverTokens(benchmark::State& state) {
	const std::string& text = ScriptText();
	for (auto _ : state) {
		kuParser parser(LEXER_ALLOWMULTICHARLITERALS | LEXER_NOFATALERRORS);
		parser.LoadMemory(text.c_str(), static_cast<int>(text.size()), "maps/bench.script");
		kuToken token;
		int64_t tokens = 0;
		while (parser.ReadToken(&token)) {
			tokens++;
		}
		benchmark::DoNotOptimize(tokens);
		// A false from ReadToken ends the loop but does not say why; only the end of the file
		// shows that all the text was read.
		if (!parser.EndOfFile()) {
			state.SkipWithError("reading stopped before the end of the text");
			break;
		}
	}
}
BENCHMARK(StdCompileOverTokens)->Unit(benchmark::kMillisecond);

void KuCompileOverLua(benchmark::State& state) {
	Compile(state);
}
BENCHMARK(KuCompileOverLua)->Unit(benchmark::kMillisecond);

void StdCompileOverLua(benchmark::State& state) {
	const std::string& text = LuaText();
	lua_State* lua = luaL_newstate();
	for (auto _ : state) {
		// Loading compiles the text into a function on the stack and does not run it. On failure
		// the stack holds the message instead, which is read before the state is closed.
		if (luaL_loadstring(lua, text.c_str()) != LUA_OK) {
			state.SkipWithError(lua_tostring(lua, -1));
			break;
		}
		// Drops the compiled chunk, or the stack would grow by one with each iteration. The one
		// state serves all iterations, so collecting dropped chunks falls within the timing.
		lua_pop(lua, 1);
	}
	lua_close(lua);
}
BENCHMARK(StdCompileOverLua)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
	kuTestStartServices();
	const char* const defs = "scriptEvent void remove();\n";
	// The definitions script is written before any benchmark compiles, and it holds a single
	// event.
	fileSystem->WriteFile(kuCompiler::DEFINITIONS_SCRIPT, defs, static_cast<int>(strlen(defs)), "fs_basepath");
	const int result = kuBenchRatioMain(
	    argc, argv,
	    "script compile time / the parser reading its tokens (OverTokens), Lua 5.4 loading it (OverLua):", 20,
	    {{"CompileOverLua", kuBenchAim::AtMost(10.0)}});
	// The program is global and would outlive the services, so its data is freed while they still
	// run.
	gameLocal.program.FreeData();
	kuTestStopServices();
	return result;
}
