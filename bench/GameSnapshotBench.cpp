// The host's snapshot of 1000 networked entities against writing the same
// fields (each entity's header and its 32 bits of state) into one bit message:
// the ratio printed after the table is what the snapshot's objects cost over
// the bits themselves.

#include <benchmark/benchmark.h>

#include <string>

#include "bench/support/GameBench.h"
#include "bench/support/RatioReporter.h"
#include "framework/console/CVarSystem.h"
#include "framework/decls/DeclManager.h"
#include "framework/files/FileSystem.h"
#include "game/Entity.h"
#include "game/Game_local.h"
#include "game/tests/support/RecordingManagers.h"
#include "game/tests/support/RoomWorld.h"
#include "kulib/BitMsg.h"
#include "sys/session/SnapShot.h"
#include "tests/support/TestCommon.h"

// A networked entity with 32 bits of its own state.
class kuBenchNetEntity : public kuEntity {
public:
	CLASS_PROTOTYPE(kuBenchNetEntity);
	int state = 0;
	// Fixed at 32 bits whatever the value, so the amount written doesn't depend on state.
	void WriteToSnapshot(kuBitMsg& msg) const override { msg.WriteBits(state, 32); }
};
// The class name is also the "spawnclass" string in main's definitions, and the two must agree for
// bench_net to spawn this type.
CLASS_DECLARATION(kuEntity, kuBenchNetEntity)
END_CLASS

namespace {

const int NUM_ENTITIES = 1000;
const char* const MAP_NAME = "maps/benchsnap.map";

// Loads the map, which holds just a worldspawn, then adds the networked entities by hand. Returns
// false at the first one that fails, so neither benchmark times a partly filled game.
bool Populate(kuRoomWorld& world) {
	gameLocal.InitFromNewMap(MAP_NAME, &world, nullptr, -2, 0);
	for (int i = 0; i < NUM_ENTITIES; i++) {
		kuDict args;
		args.Set("classname", "bench_net");
		kuEntity* ent = nullptr;
		if (!gameLocal.SpawnEntityDef(args, &ent) || ent == nullptr) {
			return false;
		}
		// The unchecked cast relies on bench_net naming kuBenchNetEntity as its spawnclass. The
		// multiplier makes the states differ: entity 2 gets 15838.
		static_cast<kuBenchNetEntity*>(ent)->state = i * 7919;
	}
	return true;
}

void KuWriteSnapshot(benchmark::State& state) {
	kuRoomWorld world;
	world.AddRoom(kuVec3(-1024, -1024, -1024), kuVec3(1024, 1024, 1024));
	if (!Populate(world)) {
		state.SkipWithError("the entities did not spawn");
		return;
	}
	// One snapshot object serves all iterations, so its contents can be counted after the loop.
	kuSnapShot ss;
	for (auto _ : state) {
		gameLocal.ServerWriteSnapshot(ss);
		benchmark::DoNotOptimize(ss.NumObjects());
	}
	// Checked outside the timing. More objects than NUM_ENTITIES are accepted, because the game
	// holds other entities too, such as the worldspawn.
	if (ss.NumObjects() < NUM_ENTITIES) {
		state.SkipWithError("the snapshot lacks entities");
	}
	gameLocal.MapShutdown();
}

void StdWriteSnapshot(benchmark::State& state) {
	kuRoomWorld world;
	world.AddRoom(kuVec3(-1024, -1024, -1024), kuVec3(1024, 1024, 1024));
	if (!Populate(world)) {
		state.SkipWithError("the entities did not spawn");
		return;
	}
	// Room for 16 bytes, or 128 bits, an entity plus some spare. The fixed fields take 20 + 32 +
	// 32 = 84 bits, which leaves 44 for the type and definition numbers. Static, so these 17024
	// bytes stay off the stack.
	static byte buffer[NUM_ENTITIES * 16 + 1024];
	const int typeBits = kuClass::GetTypeNumBits();
	for (auto _ : state) {
		kuBitMsg msg;
		msg.InitWrite(buffer, sizeof(buffer));
		// Walks the game's own list of spawned entities, so the worldspawn is written as well as
		// the thousand.
		for (kuEntity* ent = gameLocal.spawnedEntities.Next(); ent != nullptr; ent = ent->spawnNode.Next()) {
			msg.WriteBits(gameLocal.spawnIds[ent->entityNumber], 20);
			msg.WriteBits(ent->GetType()->typeNum, typeBits);
			msg.WriteBits(ent->entityDefNumber, gameLocal.entityDefBits);
			msg.WriteBits(ent->predictionKey, 32);
			// An entity without the flag adds its header alone.
			if (ent->flags.networkSync) {
				ent->WriteToSnapshot(msg);
			}
		}
		benchmark::DoNotOptimize(msg.GetSize());
	}
	// The game was given a pointer to the local world, so the map is shut down before world goes
	// out of scope.
	gameLocal.MapShutdown();
}

BENCHMARK(KuWriteSnapshot)->Unit(benchmark::kMicrosecond);
BENCHMARK(StdWriteSnapshot)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
	return kuBenchGameMain(argc, argv, "def/benchsnap.def",
	                       "entityDef worldspawn { \"spawnclass\" \"kuWorldspawn\" }\n"
	                       "entityDef bench_net { \"spawnclass\" \"kuBenchNetEntity\" \"networkSync\" \"1\" }\n",
	                       MAP_NAME, "Version 2\n{\n\"classname\" \"worldspawn\"\n}\n",
	                       "snapshot of 1000 entities / the same fields in one bit message:", 16);
}
