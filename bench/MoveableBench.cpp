// One physics step of 200 props falling into a pile in the closed box room,
// with the props' own collision response (bounce sound, damage and effect
// checks and their rate limits) against the same bodies whose Collide does
// nothing. The ratio prints after the table.

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "bench/support/RatioReporter.h"
#include "bench/support/RigidRoomBench.h"
#include "cm/CollisionModel.h"
#include "framework/decls/DeclManager.h"
#include "game/Event.h"
#include "game/items/Moveable.h"
#include "game/physics/tests/RigidBodyRoom.h"
#include "kulib/math/Angles.h"
#include "tests/support/TestCommon.h"

// The same prop with no collision response.
class kuQuietMoveable : public kuMoveable {
public:
	CLASS_PROTOTYPE(kuQuietMoveable);
	bool Collide(const trace_s&, const kuVec3&) override { return false; }
};
CLASS_DECLARATION(kuMoveable, kuQuietMoveable)
END_CLASS

namespace {

const int NUM_BODIES = 200;

// A prop's body as its spawn builds it: a 16 unit box, solid, bouncing, under the room's gravity.
void Build(kuMoveable* m, const kuVec3& origin) {
	gameLocal.RegisterEntity(m, -1, kuDict());
	m->spawnArgs.Set("snd_bounce", "bench_bounce");
	kuPhysics_RigidBody& body = m->GetRigidBody();
	body.SetSelf(m);
	body.SetClipModel(new kuClipModel(kuTraceModel(kuBounds(kuVec3(-8, -8, -8), kuVec3(8, 8, 8)))), 0.5f);
	body.SetOrigin(origin);
	body.SetBouncyness(0.6f);
	body.SetFriction(0.6f, 0.6f, 0.05f);
	body.SetGravity(kuVec3(0, 0, -kuRigidRoom::GRAVITY));
	body.SetContents(kuMoveable::CONTENTS_SOLID);
	body.SetClipMask(kuMoveable::CLIPMASK_SOLID);
	m->SetPhysics(&body);
	m->EnableDamage(true, 0.0f);
}

struct Pile {
	std::vector<std::unique_ptr<kuMoveable>> props;
	std::vector<kuVec3> starts;
};

Pile loud;
Pile quiet;

// 50 columns of four, each prop just above the one below, all falling: the step collides with the floor
// and between the props.
void Reset(Pile& pile) {
	for (int i = 0; i < NUM_BODIES; i++) {
		kuPhysics_RigidBody& body = pile.props[i]->GetRigidBody();
		body.SetOrigin(pile.starts[i]);
		body.SetAxis(kuAngles(static_cast<float>(i % 7) * 4, static_cast<float>(i % 11) * 8, 0).ToMat3());
		body.SetLinearVelocity(kuVec3(0, 0, -400));
		body.SetAngularVelocity(vec3_origin);
	}
}

void Step(benchmark::State& state, Pile& pile) {
	for (auto _ : state) {
		state.PauseTiming();
		Reset(pile);
		state.ResumeTiming();
		gameLocal.previousTime = gameLocal.time;
		gameLocal.time += 16;
		for (auto& p : pile.props) {
			p->GetRigidBody().Evaluate(16, gameLocal.time);
		}
	}
}

// the ratio pairs the two by name: the props' collision response against none
void KuPileStep(benchmark::State& state) {
	Step(state, loud);
}

void StdPileStep(benchmark::State& state) {
	Step(state, quiet);
}

BENCHMARK(KuPileStep)->Unit(benchmark::kMicrosecond);
BENCHMARK(StdPileStep)->Unit(benchmark::kMicrosecond);

kuMapFile mapFile;

void Fill(Pile& pile, bool withResponse, float y0) {
	for (int i = 0; i < NUM_BODIES; i++) {
		const int column = i / 4, level = i % 4;
		const kuVec3 origin(-224 + 40 * (column % 10), y0 + 40 * (column / 10), kuRigidRoom::FLOOR + 10 + 17 * level);
		pile.starts.push_back(origin);
		pile.props.push_back(withResponse ? std::make_unique<kuMoveable>() : std::make_unique<kuQuietMoveable>());
		Build(pile.props.back().get(), origin);
	}
}

}  // namespace

int main(int argc, char** argv) {
	kuTestStartServices();
	kuBenchLoadRigidRoom(mapFile);
	// the two piles stand apart in the room, so that neither falls on the other
	Fill(loud, true, -224);
	Fill(quiet, false, 16);
	const int result = kuBenchRatioMain(argc, argv, "200 props falling into a pile / the same with no Collide:", 12);
	loud.props.clear();
	quiet.props.clear();
	gameLocal.clip.Shutdown();
	collisionModelManager->FreeMap();
	kuClipModel::ClearTraceModelCache();
	kuClass::Shutdown();
	kuEvent::Shutdown();
	declManager->Shutdown();
	kuTestStopServices();
	return result;
}
