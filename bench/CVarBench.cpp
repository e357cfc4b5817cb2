// Reading a console variable through its declaration against reading a plain
// global, and setting it to the text it already holds against storing into
// one. A read is a pointer and a field load; an unchanged set compares the
// text and stops (no parse, no copy, no modified marking). After the table it
// prints each variable case's time over its plain-global twin.

#include <benchmark/benchmark.h>

#include <cstdlib>

#include "bench/support/RatioReporter.h"
#include "framework/console/CVarSystem.h"
#include "tests/support/TestCommon.h"

namespace {

kuCVar bench_integer("bench_integer", "4", CVAR_INTEGER, "read by the benchmark");
kuCVar bench_float("bench_float", "0.5", CVAR_FLOAT, "read by the benchmark");
int plainInteger = 4;
float plainFloat = 0.5f;
const char* plainText = "4";

void KuReadInteger(benchmark::State& state) {
	for (auto _ : state) {
		benchmark::DoNotOptimize(bench_integer.GetInteger());
		benchmark::ClobberMemory();  // a fresh load every time, as after any call
	}
}

void StdReadInteger(benchmark::State& state) {
	for (auto _ : state) {
		benchmark::DoNotOptimize(plainInteger);
		benchmark::ClobberMemory();
	}
}

void KuReadFloat(benchmark::State& state) {
	for (auto _ : state) {
		benchmark::DoNotOptimize(bench_float.GetFloat());
		benchmark::ClobberMemory();
	}
}

void StdReadFloat(benchmark::State& state) {
	for (auto _ : state) {
		benchmark::DoNotOptimize(plainFloat);
		benchmark::ClobberMemory();
	}
}

void KuUnchangedSet(benchmark::State& state) {
	cvarSystem->ClearModifiedFlags(CVAR_ALL);
	bench_integer.ClearModified();
	for (auto _ : state) {
		bench_integer.SetString("4");
		benchmark::ClobberMemory();
	}
	if (bench_integer.IsModified() || cvarSystem->GetModifiedFlags()) {
		state.SkipWithError("an unchanged set marked the variable modified");
	}
}

void StdUnchangedSet(benchmark::State& state) {
	for (auto _ : state) {
		plainText = "4";
		benchmark::DoNotOptimize(plainText);
		benchmark::ClobberMemory();
	}
}

BENCHMARK(KuReadInteger);
BENCHMARK(StdReadInteger);
BENCHMARK(KuReadFloat);
BENCHMARK(StdReadFloat);
BENCHMARK(KuUnchangedSet);
BENCHMARK(StdUnchangedSet);

}  // namespace

int main(int argc, char** argv) {
	kuTestStartServices();
	const int result = kuBenchRatioMain(argc, argv, "console variable time / plain global time:", 16);
	kuTestStopServices();
	return result;
}
