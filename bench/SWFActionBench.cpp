// A counting loop in action bytecode against the same loop in C++ over
// script values: r1 = 0; while (r1 < 1000) r1 = r1 + 1, each step with the
// value conversions the interpreter makes. After the table it prints the
// bytecode's time over the C++ loop's.

#include <benchmark/benchmark.h>

#include "bench/support/RatioReporter.h"
#include "swf/SWF.h"
#include "swf/tests/SWFActionAssembler.h"
#include "tests/support/TestCommon.h"

namespace {

const int COUNT = 1000;

void KuCountingLoop(benchmark::State& state) {
	kuSWF swf("bench_actions");
	kuActionAssembler a;
	a.Int(0).StoreRegister(1).Op(Action_Pop);
	a.Label("top").Reg(1).Int(COUNT).Op(Action_Less).Op(Action_Not).If("out");
	a.Reg(1).Op(Action_Increment).StoreRegister(1).Op(Action_Pop).Jump("top");
	a.Label("out").Reg(1).Op(Action_Return);
	const actionBytes_t code = a.Bytes();
	kuSWFSpriteInstance* root = swf.GetMainSpriteInstance();
	kuSWFScriptFunction_Script* f = root->actionScript;
	f->data = code.data();
	f->length = static_cast<int>(code.size());
	for (auto _ : state) {
		benchmark::DoNotOptimize(f->Call(root->GetScriptObject(), kuSWFParmList()).ToFloat());
	}
}
BENCHMARK(KuCountingLoop);

void StdCountingLoop(benchmark::State& state) {
	for (auto _ : state) {
		kuSWFScriptVar r1(0);
		for (;;) {
			kuSWFScriptVar less;
			less.SetBool(r1.ToFloat() < kuSWFScriptVar(COUNT).ToFloat());
			if (!less.ToBool()) {
				break;
			}
			r1.SetFloat(r1.ToFloat() + 1.0f);
		}
		benchmark::DoNotOptimize(r1.ToFloat());
	}
}
BENCHMARK(StdCountingLoop);

}  // namespace

int main(int argc, char** argv) {
	kuTestStartServices();
	const int result = kuBenchRatioMain(argc, argv, "bytecode time / C++ time:", 20);
	kuTestStopServices();
	return result;
}
