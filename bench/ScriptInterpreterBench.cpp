// Running small script programs on a thread against Lua 5.4 running the same
// algorithm, embedded in this binary: an arithmetic loop, recursion within
// the 64-frame limit, vector maths, string concatenation under 127
// characters, thread creation, the built-in "sqrt" and "sin" against Lua's
// math library, and 200 threads waiting a frame against 200 coroutines
// resumed each tick. Compiling is outside the timing; each row checks its
// result against Lua's (the built-ins, in single precision, to a part in a
// thousand) and stays inside the interpreter's run budget. Each row's counter
// gives ns per loop iteration (or call, or thread, or resumed thread).

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <map>
#include <string>

extern "C" {
#include <lua5.4/lauxlib.h>
#include <lua5.4/lua.h>
#include <lua5.4/lualib.h>
}

#include "bench/support/RatioReporter.h"
#include "framework/files/FileSystem.h"
#include "game/Class.h"
#include "game/Event.h"
#include "game/Game_local.h"
#include "game/script/Script_Compiler.h"
#include "game/script/Script_Thread.h"
#include "tests/support/TestCommon.h"

namespace {

// Each program leaves its answer in "result"; counts are the loop iterations, calls or threads of one run.
struct program_t {
	// The script function to run; the field lua names the global function of the Lua text that
	// does the same.
	const char* function;
	int count;
	const char* lua;
	double tolerance = 0.0;  // of the result relative to Lua's; 0 asks for the same value
};

// Most answers are whole numbers that a float holds exactly, so they can be compared for equality:
// arith gives 99990, fib(20) 6765, vectors 50000 * (1 + 4 + 9) = 700000 and threads 19900. strings
// gives 0, since its text of 100 characters is never empty. framer never returns, so it is kept
// out of the table of programs that must end.
const char* const scriptText =
    "float result;\n"
    "void arith() {\n\tfloat i, s;\n\tfor (i = 0; i < 100000; i++) {\n\t\ts = s + (i % 7) * 2 - 5;\n\t}\n"
    "\tresult = s;\n}\n"
    "float fib(float n) {\n\tif (n < 2) {\n\t\treturn n;\n\t}\n\treturn fib(n - 1) + fib(n - 2);\n}\n"
    "void recurse() {\n\tresult = fib(20);\n}\n"
    "void vectors() {\n\tfloat i;\n\tvector v, w;\n\tw = '1 2 3';\n\tfor (i = 0; i < 50000; i++) {\n"
    "\t\tv = v + w * 2;\n\t\tv = v - w;\n\t}\n\tresult = v * w;\n}\n"
    "void strings() {\n\tfloat i, j, n;\n\tstring s;\n\tfor (i = 0; i < 1000; i++) {\n\t\ts = \"\";\n"
    "\t\tfor (j = 0; j < 50; j++) {\n\t\t\ts = s + \"ab\";\n\t\t}\n\t\tif (s == \"\") {\n\t\t\tn = n + 1;\n"
    "\t\t}\n\t}\n\tresult = n;\n}\n"
    "void worker(float x) {\n\tresult = result + x;\n}\n"
    "void threads() {\n\tfloat i;\n\tresult = 0;\n\tfor (i = 0; i < 200; i++) {\n\t\tthread worker(i);\n\t}\n}\n"
    "void builtins() {\n\tfloat i, s;\n\tfor (i = 0; i < 20000; i++) {\n\t\ts = s + sys.sqrt(i) + sys.sin(i);\n\t}\n"
    "\tresult = s;\n}\n"
    "float frames;\n"
    "void framer() {\n\twhile (1) {\n\t\tsys.waitFrame();\n\t\tframes = frames + 1;\n\t}\n}\n";

// Loops start at 0.0 and fib gets 20.0, which makes Lua count in floating point as the script
// does, and not in integers. math.rad is there because the script's sin takes degrees. The closing
// loop resumes each of the 200 coroutines once, up to its first yield, so frames is still 0 when
// tick is first called.
const char* const luaText =
    "function arith()\n local s = 0.0\n for i = 0.0, 99999 do s = s + (i % 7) * 2 - 5 end\n return s\nend\n"
    "function fib(n)\n if n < 2 then return n end\n return fib(n - 1) + fib(n - 2)\nend\n"
    "function recurse() return fib(20.0) end\n"
    "function vectors()\n local vx, vy, vz = 0.0, 0.0, 0.0\n local wx, wy, wz = 1.0, 2.0, 3.0\n"
    " for i = 0.0, 49999 do\n  vx, vy, vz = vx + wx * 2, vy + wy * 2, vz + wz * 2\n"
    "  vx, vy, vz = vx - wx, vy - wy, vz - wz\n end\n return vx * wx + vy * wy + vz * wz\nend\n"
    "function strings()\n local n = 0.0\n for i = 0.0, 999 do\n  local s = ''\n"
    "  for j = 0.0, 49 do s = s .. 'ab' end\n  if s == '' then n = n + 1 end\n end\n return n\nend\n"
    "local result = 0.0\n"
    "local function worker(x) result = result + x end\n"
    "function threads()\n result = 0.0\n for i = 0.0, 199 do\n  local co = coroutine.create(worker)\n"
    "  coroutine.resume(co, i)\n end\n return result\nend\n"
    "function builtins()\n local s = 0.0\n for i = 0.0, 19999 do s = s + math.sqrt(i) + math.sin(math.rad(i)) end\n"
    " return s\nend\n"
    "frames = 0.0\n"
    "framers = {}\n"
    "for i = 1, 200 do\n framers[i] = coroutine.create(function()\n"
    "  while true do coroutine.yield(); frames = frames + 1 end\n end)\n"
    " coroutine.resume(framers[i])\nend\n"
    "function tick()\n for i = 1, 200 do coroutine.resume(framers[i]) end\n return frames\nend\n";

// The benchmarks below pick their program by its index here, so the order matters. The counts
// follow from the texts: strings appends 1000 * 50 times, and fib(20) makes 21891 calls, its own
// included.
const program_t programs[] = {
    {"arith", 100000, "arith"},    {"recurse", 21891, "recurse"}, {"vectors", 50000, "vectors"},
    {"strings", 50000, "strings"}, {"threads", 200, "threads"},   {"builtins", 20000, "builtins", 1e-3},
};

// One tick of 200 resumed threads (or coroutines).
const program_t framers = {"framer", 200, "tick"};

// Reads the script's global by its type and name. It holds what the last run left there, as long
// as the program's data has not been freed.
float Result() {
	return *gameLocal.program.GetDef(&type_float, "result", &def_namespace)->value.floatPtr;
}

// One run of the program on a new thread; false with the error's text when it did not end.
bool RunScript(const program_t& p, std::string& error) {
	// Script errors arrive as exceptions; they are turned into a message and false here, so that
	// none leaves the benchmark loop.
	try {
		kuThread* thread = new kuThread(gameLocal.program.FindFunction(p.function));
		// Start comes back when the thread has ended or when it waits. A waiting script gives
		// false, which is a failure here because its result would not be complete.
		const bool ended = thread->Start();
		delete thread;
		// the thread calls' threads, ended and waiting for their removal
		kuThread::Restart();
		if (!ended) {
			error = "the script did not end";
		}
		return ended;
	} catch (const kuException& e) {
		error = e.GetError();
		return false;
	}
}

// Calls a global function without arguments and returns its one number. A script error comes back
// as NaN, which none of the programs gives as an answer.
double RunLua(lua_State* lua, const program_t& p) {
	lua_getglobal(lua, p.lua);
	if (lua_pcall(lua, 0, 1, 0) != LUA_OK) {
		return NAN;
	}
	const double value = lua_tonumber(lua, -1);
	// Takes the result off again, so that the many calls of a benchmark leave the stack at the
	// same height.
	lua_pop(lua, 1);
	return value;
}

void SetCounter(benchmark::State& state, const program_t& p) {
	// The rate is iterations * count * 1e-9 per second, and inverting it leaves nanoseconds per
	// step. A run of arith that takes 2 ms gives 0.002 / (100000 * 1e-9) = 20.
	state.counters["ns_per_step"] =
	    benchmark::Counter(static_cast<double>(p.count) * 1e-9,
	                       benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void KuRun(benchmark::State& state, const program_t& p) {
	lua_State* lua = luaL_newstate();
	luaL_openlibs(lua);
	luaL_dostring(lua, luaText);
	// Lua's answer is worked out once before the timing, and its state is closed before the script
	// runs.
	const double expected = RunLua(lua, p);
	lua_close(lua);
	std::string error;
	for (auto _ : state) {
		if (!RunScript(p, error)) {
			state.SkipWithError(error.c_str());
			return;
		}
	}
	// Looks at the answer of the last run only. With a tolerance of 0 any difference fails. For
	// builtins the sum is near 1.89 million, so 1e-3 lets the single-precision sum be off by about
	// 1,900.
	if (std::fabs(static_cast<double>(Result()) - expected) > p.tolerance * std::fabs(expected)) {
		state.SkipWithError(va("result %g, Lua's %g", Result(), expected));
	}
	SetCounter(state, p);
}

void StdRun(benchmark::State& state, const program_t& p) {
	lua_State* lua = luaL_newstate();
	// The state and its functions are set up once, so only the calls are timed.
	luaL_openlibs(lua);
	if (luaL_dostring(lua, luaText) != LUA_OK) {
		state.SkipWithError(lua_tostring(lua, -1));
		lua_close(lua);
		return;
	}
	double value = 0.0;
	for (auto _ : state) {
		value = RunLua(lua, p);
		benchmark::DoNotOptimize(value);
	}
	lua_close(lua);
	// NaN is tested after the loop, which keeps the check out of the timing; it shows whether the
	// last call failed.
	if (std::isnan(value)) {
		state.SkipWithError("the Lua program failed");
	}
	SetCounter(state, p);
}

// 200 threads each waiting a frame, resumed by the event service of every tick.
void KuFramesOverLua(benchmark::State& state) {
	// Both clocks and the script's counter go back to zero, because the library may call this
	// function several times with growing iteration counts and the globals keep their values in
	// between.
	gameLocal.time = 0;
	gameLocal.slowTimeGroup.time = 0;
	*gameLocal.program.GetDef(&type_float, "frames", &def_namespace)->value.floatPtr = 0.0f;
	for (int i = 0; i < framers.count; i++) {
		kuThread* thread = new kuThread(gameLocal.program.FindFunction(framers.function));
		// Runs each thread up to its first wait, so the counter is still 0 when the first tick
		// begins. The threads are not deleted here, as they have to live through all the ticks.
		thread->Start();
	}
	int ticks = 0;
	for (auto _ : state) {
		// Time moves on before the events are served, so that the waits of the tick before are
		// due. Each thread then adds one and waits again, which puts its next wake-up in the
		// following tick.
		gameLocal.time++;
		gameLocal.slowTimeGroup.time = gameLocal.time;
		kuEvent::ServiceEvents();
		ticks++;
	}
	// With 200 threads the exact check reaches up to 83,886 ticks; a longer run is not compared,
	// since a float can no longer count every step.
	const float frames = *gameLocal.program.GetDef(&type_float, "frames", &def_namespace)->value.floatPtr;
	// The threads loop for ever and have to be removed, or a second call would start 200 more
	// beside them and count 400 a tick. Their pending events are cleared as well.
	kuThread::Restart();
	kuEvent::ClearEventList();
	// every thread once a tick (the count stays exact in a float below 2^24)
	if (ticks * framers.count < (1 << 24) && frames != static_cast<float>(ticks * framers.count)) {
		state.SkipWithError(va("%g frames in %d ticks of %d threads", frames, ticks, framers.count));
	}
	SetCounter(state, framers);
}
void StdFramesOverLua(benchmark::State& state) {
	lua_State* lua = luaL_newstate();
	luaL_openlibs(lua);
	if (luaL_dostring(lua, luaText) != LUA_OK) {
		state.SkipWithError(lua_tostring(lua, -1));
		lua_close(lua);
		return;
	}
	double value = 0.0;
	int ticks = 0;
	for (auto _ : state) {
		// tick returns the running total, which starts at 0 in this new state, so the last value
		// alone shows whether a resume was missed: three ticks must give 600.
		value = RunLua(lua, framers);
		ticks++;
	}
	lua_close(lua);
	if (value != static_cast<double>(ticks) * framers.count) {
		state.SkipWithError("the Lua coroutines missed a tick");
	}
	SetCounter(state, framers);
}

// The wrappers come in pairs that use the same index and the same name after Ku or Std, the name
// by which a script row is matched with its Lua row.
void KuArithmeticOverLua(benchmark::State& state) {
	KuRun(state, programs[0]);
}
void StdArithmeticOverLua(benchmark::State& state) {
	StdRun(state, programs[0]);
}
void KuRecursionOverLua(benchmark::State& state) {
	KuRun(state, programs[1]);
}
void StdRecursionOverLua(benchmark::State& state) {
	StdRun(state, programs[1]);
}
void KuVectorsOverLua(benchmark::State& state) {
	KuRun(state, programs[2]);
}
void StdVectorsOverLua(benchmark::State& state) {
	StdRun(state, programs[2]);
}
void KuStringsOverLua(benchmark::State& state) {
	KuRun(state, programs[3]);
}
void StdStringsOverLua(benchmark::State& state) {
	StdRun(state, programs[3]);
}
void KuThreadsOverLua(benchmark::State& state) {
	KuRun(state, programs[4]);
}
void StdThreadsOverLua(benchmark::State& state) {
	StdRun(state, programs[4]);
}
void KuBuiltinsOverLua(benchmark::State& state) {
	KuRun(state, programs[5]);
}
void StdBuiltinsOverLua(benchmark::State& state) {
	StdRun(state, programs[5]);
}
// Microseconds are the unit of the time columns only; the counter stays in nanoseconds per step.
BENCHMARK(KuArithmeticOverLua)->Unit(benchmark::kMicrosecond);
BENCHMARK(StdArithmeticOverLua)->Unit(benchmark::kMicrosecond);
BENCHMARK(KuRecursionOverLua)->Unit(benchmark::kMicrosecond);
BENCHMARK(StdRecursionOverLua)->Unit(benchmark::kMicrosecond);
BENCHMARK(KuVectorsOverLua)->Unit(benchmark::kMicrosecond);
BENCHMARK(StdVectorsOverLua)->Unit(benchmark::kMicrosecond);
BENCHMARK(KuStringsOverLua)->Unit(benchmark::kMicrosecond);
BENCHMARK(StdStringsOverLua)->Unit(benchmark::kMicrosecond);
BENCHMARK(KuThreadsOverLua)->Unit(benchmark::kMicrosecond);
BENCHMARK(StdThreadsOverLua)->Unit(benchmark::kMicrosecond);
BENCHMARK(KuBuiltinsOverLua)->Unit(benchmark::kMicrosecond);
BENCHMARK(StdBuiltinsOverLua)->Unit(benchmark::kMicrosecond);
BENCHMARK(KuFramesOverLua)->Unit(benchmark::kMicrosecond);
BENCHMARK(StdFramesOverLua)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
	kuTestStartServices();
	kuEvent::Init();
	kuClass::Init();
	// Declares the events the script calls through sys, besides remove. Their names and argument
	// types must fit the calls in the script text.
	const char* const defs =
	    "scriptEvent void remove();\nscriptEvent float sqrt(float square);\nscriptEvent float sin(float degrees);\n"
	    "scriptEvent void waitFrame();\n";
	fileSystem->WriteFile(kuCompiler::DEFINITIONS_SCRIPT, defs, static_cast<int>(strlen(defs)), "fs_basepath");
	fileSystem->WriteFile("script/bench.script", scriptText, static_cast<int>(strlen(scriptText)), "fs_basepath");
	kuProgram& program = gameLocal.program;
	program.BeginCompilation();
	// Compiled once for all benchmarks, which then look up their functions by name in the global
	// program.
	const bool compiled = program.CompileText("script/bench.script", scriptText, true);
	program.FinishCompilation();
	// Stays 1 if the script doesn't compile, so the process reports failure although no benchmark
	// ran.
	int result = 1;
	if (compiled) {
		// Keys are the benchmark names without Ku or Std. Starting threads is given a wider bound
		// than the other rows, and FramesOverLua has no aim here.
		const std::map<std::string, kuBenchAim> aims = {
		    {"ArithmeticOverLua", kuBenchAim::AtMost(1.5)}, {"RecursionOverLua", kuBenchAim::AtMost(1.5)},
		    {"VectorsOverLua", kuBenchAim::AtMost(1.5)},    {"StringsOverLua", kuBenchAim::AtMost(1.5)},
		    {"BuiltinsOverLua", kuBenchAim::AtMost(1.5)},   {"ThreadsOverLua", kuBenchAim::AtMost(5.0)},
		};
		result =
		    kuBenchRatioMain(argc, argv, "script run time / Lua 5.4 running the same algorithm (OverLua):", 20, aims);
	} else {
		fprintf(stderr, "the benchmark's script did not compile\n");
	}
	// Leftover threads are removed before the program's data, which holds the functions they run,
	// is freed.
	kuThread::Restart();
	program.FreeData();
	kuEvent::Shutdown();
	kuTestStopServices();
	return result;
}
