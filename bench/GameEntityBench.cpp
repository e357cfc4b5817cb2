// The entity table: finding an entity by name among 4000 named entities
// against a std::unordered_map of the same names, and spawning 4000 entities
// from dictionaries through an entity definition against constructing them
// directly. After the table it prints each game time over its standard twin.

#include <benchmark/benchmark.h>

#include <string>
#include <unordered_map>
#include <vector>

#include "bench/support/RatioReporter.h"
#include "framework/decls/DeclManager.h"
#include "game/Class.h"
#include "game/Entity.h"
#include "game/Event.h"
#include "game/Game_local.h"
#include "kulib/Dict.h"
#include "kulib/Str.h"
#include "tests/support/TestCommon.h"

namespace {

// Two pairs are timed here: finding entities by name and creating them in bulk. The look-ups on
// both sides walk the same generated names in the same order, and ResetTable keeps one benchmark's
// entities from reaching the next. main registers the entity definition and starts events and
// classes before the first reset, and its last reset runs while both are still up.
const int NUM_ENTITIES = 4000;

// The definition text in main names this class as its spawnclass, so the two must be renamed
// together.
class BenchEntity : public kuEntity {
public:
	CLASS_PROTOTYPE(BenchEntity);
};
CLASS_DECLARATION(kuEntity, BenchEntity)
END_CLASS

std::vector<std::string> Names() {
	std::vector<std::string> names;
	for (int i = 0; i < NUM_ENTITIES; i++) {
		// The factor spreads the numbers out: 0, 7919, 15838 and so on. Names stay distinct, and
		// the largest, 3999 * 7919 = 31668081, fits an int.
		names.push_back("bench_entity_" + std::to_string(i * 7919));
	}
	return names;
}

void ResetTable() {
	for (int i = 0; i < MAX_GENTITIES; i++) {
		// Entities are deleted while the table still holds their pointers, so this comes before
		// Clear; for an empty slot delete does nothing.
		delete gameLocal.entities[i];
	}
	gameLocal.Clear();
	// New entities start after the client slots, which stay unused.
	gameLocal.firstFreeIndex[0] = MAX_CLIENTS;
	gameLocal.entityCount = MAX_CLIENTS;
}

void KuFindEntity(benchmark::State& state) {
	const std::vector<std::string> names = Names();
	ResetTable();
	for (const std::string& name : names) {
		kuDict args;
		args.Set("name", name.c_str());
		gameLocal.SpawnEntityType(BenchEntity::Type, &args);
	}
	size_t i = 0;
	for (auto _ : state) {
		benchmark::DoNotOptimize(gameLocal.FindEntity(names[i].c_str()));
		i = (i + 1) % names.size();
	}
	ResetTable();
}

void StdFindEntity(benchmark::State& state) {
	const std::vector<std::string> names = Names();
	std::unordered_map<std::string, int> map;
	for (size_t n = 0; n < names.size(); n++) {
		map[names[n]] = static_cast<int>(n);
	}
	size_t i = 0;
	for (auto _ : state) {
		// the same work a caller holding a C string does: build the key, then look it up
		benchmark::DoNotOptimize(map.find(std::string(names[i].c_str())));
		i = (i + 1) % names.size();
	}
}

void KuSpawn4000(benchmark::State& state) {
	std::vector<kuDict> dicts(NUM_ENTITIES);
	for (int i = 0; i < NUM_ENTITIES; i++) {
		dicts[i].Set("classname", "bench_entity");
	}
	for (auto _ : state) {
		for (const kuDict& args : dicts) {
			gameLocal.SpawnEntityDef(args);
		}
		// Deleting the entities is kept out of the time, as in StdSpawn4000, so both sides measure
		// creation alone.
		state.PauseTiming();
		ResetTable();
		state.ResumeTiming();
	}
}

void StdSpawn4000(benchmark::State& state) {
	std::vector<BenchEntity*> ents(NUM_ENTITIES);
	for (auto _ : state) {
		for (BenchEntity*& ent : ents) {
			// Only the allocation and the constructor are timed, with no dictionary or definition
			// involved; the loop below deletes through these pointers.
			ent = new BenchEntity;
			benchmark::DoNotOptimize(ent);
		}
		state.PauseTiming();
		for (BenchEntity* ent : ents) {
			delete ent;
		}
		state.ResumeTiming();
	}
}

BENCHMARK(KuFindEntity);
BENCHMARK(StdFindEntity);
BENCHMARK(KuSpawn4000);
BENCHMARK(StdSpawn4000);

}  // namespace

int main(int argc, char** argv) {
	kuTestStartServices();
	declManager->Init();
	declManager->Init2();
	kuDecl* def = declManager->CreateNewDecl(DECL_ENTITYDEF, "bench_entity", "def/bench.def");
	// The definition is set from memory, so this program writes no def file.
	def->SetText("entityDef bench_entity {\n\"spawnclass\" \"BenchEntity\"\n\"health\" \"10\"\n}");
	def->Invalidate();
	kuEvent::Init();
	kuClass::Init();
	ResetTable();
	const int result = kuBenchRatioMain(argc, argv, "game entity time / standard time:", 20);
	ResetTable();
	kuClass::Shutdown();
	kuEvent::Shutdown();
	declManager->Shutdown();
	kuTestStopServices();
	return result;
}
