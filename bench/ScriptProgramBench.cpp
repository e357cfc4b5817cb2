// Name look-ups of the script program among 50,000 definitions in nested
// namespaces: GetDef of a definition from its own scope and FindFunction of a
// "::" name, against a std::unordered_map keyed by the same global names. The
// program walks one name's hash chain and compares scopes; after the table it
// prints each program case's time over its map twin.

#include <benchmark/benchmark.h>

#include <string>
#include <unordered_map>
#include <vector>

#include "bench/support/RatioReporter.h"
#include "game/Game_local.h"
#include "game/script/Script_Program.h"
#include "tests/support/TestCommon.h"

namespace {

const int NAMESPACES = 50;
const int INNER = 4;  // namespaces inside each
const int DEFINITIONS = 50000;
const int FUNCTIONS = 3000;
const int QUERIES = 1024;

struct world_t {
	std::vector<const kuVarDef*> scopes;
	std::vector<std::string> defNames;        // the definition's own name
	std::vector<const kuVarDef*> defScopes;   // where it is looked up from
	std::vector<std::string> defGlobalNames;  // the map's key
	std::vector<std::string> functionNames;   // "nsA::subB::fN"
	std::unordered_map<std::string, const kuVarDef*> defMap;
	std::unordered_map<std::string, const function_t*> functionMap;
};

world_t& World() {
	static world_t* world = nullptr;
	if (world != nullptr) {
		return *world;
	}
	world = new world_t;
	kuProgram& program = gameLocal.program;
	program.BeginCompilation();
	for (int n = 0; n < NAMESPACES; n++) {
		kuVarDef* outer = program.AllocDef(&type_namespace, va("ns%d", n), &def_namespace, false);
		for (int i = 0; i < INNER; i++) {
			world->scopes.push_back(program.AllocDef(&type_namespace, va("sub%d", i), outer, false));
		}
	}
	// every name stands in two scopes, as names repeat across a game's scripts
	for (int i = 0; i < DEFINITIONS; i++) {
		const kuVarDef* scope = world->scopes[static_cast<size_t>(i) % world->scopes.size()];
		const std::string name = "value" + std::to_string(i % (DEFINITIONS / 2));
		kuVarDef* def = program.AllocVarDef(&type_float, name.c_str(), scope);
		world->defMap[def->GlobalName()] = def;
		if (i % (DEFINITIONS / QUERIES) == 0) {
			world->defNames.push_back(name);
			world->defScopes.push_back(scope);
			world->defGlobalNames.push_back(def->GlobalName());
		}
	}
	for (int i = 0; i < FUNCTIONS; i++) {
		const kuVarDef* scope = world->scopes[static_cast<size_t>(i * 7) % world->scopes.size()];
		kuVarDef* def = program.AllocDef(&type_function, va("func%d", i), scope, true);
		function_t& func = program.AllocFunction(def);
		world->functionMap[func.Name()] = &func;
		if (i % (FUNCTIONS / QUERIES + 1) == 0) {
			world->functionNames.push_back(func.Name());
		}
	}
	return *world;
}

void KuGetDef(benchmark::State& state) {
	world_t& w = World();
	size_t i = 0;
	for (auto _ : state) {
		benchmark::DoNotOptimize(gameLocal.program.GetDef(nullptr, w.defNames[i].c_str(), w.defScopes[i]));
		i = (i + 1) % w.defNames.size();
	}
}

void StdGetDef(benchmark::State& state) {
	world_t& w = World();
	size_t i = 0;
	for (auto _ : state) {
		benchmark::DoNotOptimize(w.defMap.find(w.defGlobalNames[i]));
		i = (i + 1) % w.defGlobalNames.size();
	}
}

void KuFindFunction(benchmark::State& state) {
	world_t& w = World();
	size_t i = 0;
	for (auto _ : state) {
		benchmark::DoNotOptimize(gameLocal.program.FindFunction(w.functionNames[i].c_str()));
		i = (i + 1) % w.functionNames.size();
	}
}

void StdFindFunction(benchmark::State& state) {
	world_t& w = World();
	size_t i = 0;
	for (auto _ : state) {
		benchmark::DoNotOptimize(w.functionMap.find(w.functionNames[i]));
		i = (i + 1) % w.functionNames.size();
	}
}

BENCHMARK(KuGetDef);
BENCHMARK(StdGetDef);
BENCHMARK(KuFindFunction);
BENCHMARK(StdFindFunction);

}  // namespace

int main(int argc, char** argv) {
	kuTestStartServices();
	const int result =
	    kuBenchRatioMain(argc, argv, "script program look-up time / std::unordered_map time:", 16,
	                     {{"GetDef", kuBenchAim::AtMost(2.0)}, {"FindFunction", kuBenchAim::AtMost(2.0)}});
	gameLocal.program.FreeData();
	kuTestStopServices();
	return result;
}
