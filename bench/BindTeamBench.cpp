// One tick of 200 bind teams of five members each bound to the one before,
// behind masters that move and turn every tick: the team step with its save,
// evaluation and visual refresh, as a ratio to composing the same poses down
// each chain with plain kuMat3 and kuVec3 arithmetic.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <vector>

#include "bench/support/RatioReporter.h"
#include "framework/decls/DeclManager.h"
#include "game/Entity.h"
#include "game/Event.h"
#include "game/Game_local.h"
#include "game/physics/Clip.h"
#include "kulib/math/Angles.h"
#include "tests/support/TestCommon.h"

// An entity with no behaviour of its own, so the tick measures the physics and binding of
// kuEntity.
class kuBenchMember : public kuEntity {
public:
	CLASS_PROTOTYPE(kuBenchMember);
	void Spawn() {}
};

CLASS_DECLARATION(kuEntity, kuBenchMember)
END_CLASS

namespace {

const int TEAMS = 200;
const int MEMBERS = 5;

// Treats v as a row vector, giving a sum of the matrix rows weighted by its components. An offset
// of (10, 0, 0) becomes ten times the parent's first axis.
kuVec3 RowTimes(const kuVec3& v, const kuMat3& m) {
	return v.x * m[0] + v.y * m[1] + v.z * m[2];
}

// The master's pose at a tick.
void MasterPose(int team, int tick, kuVec3& origin, kuMat3& axis) {
	// Both benchmarks take their masters' poses from here, which keeps the work comparable. Team 3
	// at tick 2 is at (301, 0.5, 10) with a yaw of 9 degrees.
	origin.Set(100.0f * team + 0.5f * tick, 0.25f * tick, 10.0f);
	axis = kuAngles(0.0f, 3.0f * tick + team, 0.0f).ToMat3();
}

void TeamTick(benchmark::State& state) {
	std::vector<std::unique_ptr<kuBenchMember>> ents;
	// These pointers stay valid as ents grows, since only the owning pointers move and not the
	// entities.
	std::vector<kuBenchMember*> masters;
	for (int t = 0; t < TEAMS; t++) {
		kuBenchMember* prev = nullptr;
		for (int m = 0; m < MEMBERS; m++) {
			ents.push_back(std::make_unique<kuBenchMember>());
			kuBenchMember* e = ents.back().get();
			// The origin is set before Bind so that the member is bound 10 units along x from the
			// one before it, the same offset that PlainCompose keeps in localOrigin.
			e->SetOrigin(kuVec3(100.0f * t + 10.0f * m, 0, 10));
			if (prev != nullptr) {
				e->Bind(prev, true);
			} else {
				masters.push_back(e);
			}
			prev = e;
		}
	}
	int tick = 0;
	for (auto _ : state) {
		tick++;
		// The old time is saved before the clock advances, so the physics sees a step of 16.
		gameLocal.previousTime = gameLocal.time;
		gameLocal.time += 16;
		for (int t = 0; t < TEAMS; t++) {
			kuVec3 origin;
			kuMat3 axis;
			MasterPose(t, tick, origin, axis);
			masters[t]->SetOrigin(origin);
			masters[t]->SetAxis(axis);
			// Only the master is run; the rest of its team is carried along by the team step.
			benchmark::DoNotOptimize(masters[t]->RunPhysics());
		}
	}
	// unbind from the tail so that nothing is removed twice
	for (auto it = ents.rbegin(); it != ents.rend(); ++it) {
		(*it)->Unbind();
	}
	// The entities are destroyed only after every one has been unbound, so none goes while another
	// is still bound to it.
	ents.clear();
}

void PlainCompose(benchmark::State& state) {
	std::vector<kuVec3> localOrigin(TEAMS * MEMBERS, kuVec3(10, 0, 0));
	std::vector<kuMat3> localAxis(TEAMS * MEMBERS, mat3_identity);
	std::vector<kuVec3> origin(TEAMS * MEMBERS);
	std::vector<kuMat3> axis(TEAMS * MEMBERS);
	int tick = 0;
	for (auto _ : state) {
		tick++;
		for (int t = 0; t < TEAMS; t++) {
			const int base = t * MEMBERS;
			MasterPose(t, tick, origin[base], axis[base]);
			for (int m = 1; m < MEMBERS; m++) {
				// Members are composed in chain order because each needs the finished pose of the
				// one before. Team 2's member 3 is element 13 and reads element 12.
				origin[base + m] = origin[base + m - 1] + RowTimes(localOrigin[base + m], axis[base + m - 1]);
				axis[base + m] = localAxis[base + m] * axis[base + m - 1];
			}
		}
		benchmark::DoNotOptimize(origin.data());
		benchmark::DoNotOptimize(axis.data());
	}
}

BENCHMARK(TeamTick)->Unit(benchmark::kMicrosecond);
BENCHMARK(PlainCompose)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
	kuTestStartServices();
	declManager->Init();
	declManager->Init2();
	kuEvent::Init();
	// Event and class set-up comes before any kuBenchMember is made, and is undone in reverse
	// order after the benchmarks.
	kuClass::Init();
	gameLocal.clip.Init();
	benchmark::Initialize(&argc, argv);
	kuBenchRatioReporter reporter;
	benchmark::RunSpecifiedBenchmarks(&reporter);
	const auto team = reporter.nsPerIteration.find("TeamTick");
	const auto plain = reporter.nsPerIteration.find("PlainCompose");
	// A command-line filter can leave either benchmark out, so the ratio is printed only when both
	// have a time and the divisor is above zero.
	if (team != reporter.nsPerIteration.end() && plain != reporter.nsPerIteration.end() && plain->second > 0.0) {
		printf("\n");
		kuBenchRatio("TeamTick", team->second / plain->second, "composing the same poses with plain arithmetic");
	}
	benchmark::Shutdown();
	gameLocal.clip.Shutdown();
	kuClipModel::ClearTraceModelCache();
	kuClass::Shutdown();
	kuEvent::Shutdown();
	declManager->Shutdown();
	kuTestStopServices();
	return kuBenchExitCode();
}
