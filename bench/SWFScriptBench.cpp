// Script objects and values against the standard library doing the same:
// reading properties of an object with many of them through its 16 name
// chains against an unordered_map keyed by std::string, and copying string
// values (one count bump on the shared text) against copying shared_ptrs to
// std::string. After the table it prints each case's time over its twin.

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "bench/support/RatioReporter.h"
#include "swf/SWF.h"
#include "tests/support/TestCommon.h"

namespace {

// Property names as movies write them: short words with a number.
std::vector<std::string> Names(int count) {
	std::vector<std::string> names;
	const char* stems[] = {"btn", "txt", "mc", "item", "option", "value"};
	for (int i = 0; i < count; i++) {
		names.push_back(std::string(stems[i % 6]) + std::to_string(i));
	}
	return names;
}

void KuPropertyRead(benchmark::State& state) {
	const auto names = Names(static_cast<int>(state.range(0)));
	kuSWFScriptObject* o = kuSWFScriptObject::Alloc();
	for (size_t i = 0; i < names.size(); i++) {
		o->Set(names[i].c_str(), kuSWFScriptVar(static_cast<int>(i)));
	}
	size_t i = 0;
	for (auto _ : state) {
		benchmark::DoNotOptimize(o->Get(names[i].c_str()).GetInteger());
		i = i + 1 < names.size() ? i + 1 : 0;
	}
	o->Release();
}
BENCHMARK(KuPropertyRead)->Arg(16)->Arg(128);

void StdPropertyRead(benchmark::State& state) {
	const auto names = Names(static_cast<int>(state.range(0)));
	std::unordered_map<std::string, kuSWFScriptVar> map;
	for (size_t i = 0; i < names.size(); i++) {
		map[names[i]] = kuSWFScriptVar(static_cast<int>(i));
	}
	size_t i = 0;
	for (auto _ : state) {
		// a movie's names arrive as C strings, as the object's are given
		const auto it = map.find(names[i].c_str());
		benchmark::DoNotOptimize(it != map.end() ? kuSWFScriptVar(it->second).GetInteger() : 0);
		i = i + 1 < names.size() ? i + 1 : 0;
	}
}
BENCHMARK(StdPropertyRead)->Arg(16)->Arg(128);

void KuStringCopy(benchmark::State& state) {
	const kuSWFScriptVar text("a string value of a menu line");
	for (auto _ : state) {
		kuSWFScriptVar copy(text);
		benchmark::DoNotOptimize(copy.GetStringRecord());
	}
}
BENCHMARK(KuStringCopy);

void StdStringCopy(benchmark::State& state) {
	const auto text = std::make_shared<std::string>("a string value of a menu line");
	for (auto _ : state) {
		std::shared_ptr<std::string> copy(text);
		benchmark::DoNotOptimize(copy.get());
	}
}
BENCHMARK(StdStringCopy);

}  // namespace

int main(int argc, char** argv) {
	kuTestStartServices();
	const int result = kuBenchRatioMain(argc, argv, "script object or value time / standard library time:", 20);
	kuTestStopServices();
	return result;
}
