// A lift in a closed box room rising one tick with 20 crates standing on it,
// against the same lift rising empty. Each tick is undone after it is timed,
// as a blocked bind team would undo it, so every iteration moves the same
// scene. The ratio prints after the table.

#include <benchmark/benchmark.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <vector>

#include "bench/support/RatioReporter.h"
#include "bench/support/RigidRoomBench.h"
#include "cm/CollisionModel.h"
#include "framework/decls/DeclManager.h"
#include "framework/files/FileSystem.h"
#include "game/Event.h"
#include "game/physics/Physics_Parametric.h"
#include "game/physics/Push.h"
#include "game/physics/tests/RigidBodyRoom.h"
#include "renderer/materials/Material.h"
#include "tests/support/TestCommon.h"

// Setup builds one scene into the globals lift and crates, and both rows run the same Rise loop
// over it. They differ only in the crates' clip state: KuCarrying enables it and StdCarrying
// disables it, so the empty lift is the same lift with crates that are out of the clip world. Each
// row sets that state itself on entry, so neither depends on the order they run in. Setup has to
// follow the start of the services in main.
class kuBenchLift : public kuEntity {
public:
	CLASS_PROTOTYPE(kuBenchLift);
	kuPhysics_Parametric mover;
	// The mover is a member, destroyed before the kuEntity destructor runs, so the entity lets go
	// of it here while it still exists.
	~kuBenchLift() override { SetPhysics(nullptr); }
};
CLASS_DECLARATION(kuEntity, kuBenchLift)
END_CLASS

namespace {

const int NUM_CRATES = 20;

std::unique_ptr<kuBenchLift> lift;
std::vector<std::unique_ptr<kuRigidProbe>> crates;

void Rise(benchmark::State& state) {
	kuPhysics_Parametric& m = lift->mover;
	for (auto _ : state) {
		// Saving starts before Evaluate so that what the push moves can be put back.
		// gameLocal.time never advances here, so each pass covers the same 16 ms, a rise of 1.6
		// units.
		gameLocal.push.InitSavingPushedEntityPositions();
		m.SaveState();
		m.Evaluate(16, gameLocal.time + 16);
		state.PauseTiming();
		gameLocal.push.RestorePushedEntityPositions();
		m.RestoreState();
		state.ResumeTiming();
	}
}

void KuCarrying(benchmark::State& state) {
	for (auto& c : crates) {
		c->body.EnableClip();
	}
	Rise(state);
}

void StdCarrying(benchmark::State& state) {
	for (auto& c : crates) {
		c->body.DisableClip();
	}
	Rise(state);
}

BENCHMARK(KuCarrying)->Unit(benchmark::kMicrosecond);
BENCHMARK(StdCarrying)->Unit(benchmark::kMicrosecond);

kuMapFile mapFile;

void Setup() {
	kuBenchLoadRigidRoom(mapFile);

	// a platform 256 wide, its top at 58, rising 100 units a second
	lift = std::make_unique<kuBenchLift>();
	gameLocal.RegisterEntity(lift.get(), -1, kuDict());
	lift->SetPhysics(&lift->mover);
	lift->mover.SetClipModel(new kuClipModel(kuTraceModel(kuBounds(kuVec3(-128, -128, -8), kuVec3(128, 128, 8)))),
	                         1.0f);
	lift->mover.SetContents(CONTENTS_SOLID);
	lift->mover.SetClipMask(CONTENTS_SOLID);
	lift->mover.SetPusher(0);
	lift->mover.SetLinearExtrapolation(EXTRAPOLATE_LINEAR | EXTRAPOLATE_NO_STOP, gameLocal.time, 0, kuVec3(0, 0, 50),
	                                   kuVec3(0, 0, 100), vec3_origin);
	lift->mover.Evaluate(16, gameLocal.time);
	for (int i = 0; i < NUM_CRATES; i++) {
		// Four rows of five, 50 apart: crate 7 is row 1, column 2, at x 0, y -50. Each starts 0.1
		// above the lift's top.
		const int row = i / 5, column = i % 5;
		auto crate = kuRigidRoom::Body(kuBounds(kuVec3(-8, -8, -8), kuVec3(8, 8, 8)),
		                               kuVec3(-100 + 50 * column, -100 + 50 * row, 58 + 8 + 0.1f));
		crate->body.SetContents(CONTENTS_SOLID);
		crate->body.SetClipMask(CONTENTS_SOLID);
		// The small downward speed is there only while the contacts are gathered; the crate is at
		// rest when timing starts.
		crate->body.SetLinearVelocity(kuVec3(0, 0, -1));
		crate->body.EvaluateContacts();
		crate->body.SetLinearVelocity(vec3_origin);
		crates.push_back(std::move(crate));
	}
}

}  // namespace

int main(int argc, char** argv) {
	kuTestStartServices();
	Setup();
	const int result = kuBenchRatioMain(argc, argv, "a lift carrying 20 crates / the same lift empty:", 12);
	// The globals would otherwise outlive main, so they are emptied before the clip world and
	// services they use shut down.
	crates.clear();
	lift.reset();
	gameLocal.clip.Shutdown();
	collisionModelManager->FreeMap();
	kuClipModel::ClearTraceModelCache();
	kuClass::Shutdown();
	kuEvent::Shutdown();
	declManager->Shutdown();
	kuTestStopServices();
	return result;
}
