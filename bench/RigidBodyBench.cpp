// Rigid bodies in a closed box room: one step of 200 bodies falling onto the
// floor and each other, against a plain Euler integration of the same 200
// bodies' 18 floats with no collision; and one step of 200 resting bodies
// against the same 200 moving. The ratios print after the table.

#include <benchmark/benchmark.h>

#include <cstring>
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
#include "game/physics/tests/RigidBodyRoom.h"
#include "kulib/math/Ode.h"
#include "renderer/images/Image.h"
#include "tests/support/TestCommon.h"

namespace {

const int NUM_BODIES = 200;

// Parallel arrays filled together by Setup: starts[i] is the place Reset returns bodies[i] to.
std::vector<std::unique_ptr<kuRigidProbe>> bodies;
std::vector<kuVec3> starts;

// Every body back above the floor in its column, falling, so that the step collides.
void Reset() {
	for (int i = 0; i < NUM_BODIES; i++) {
		kuPhysics_RigidBody& body = bodies[i]->body;
		body.SetOrigin(starts[i]);
		// The tilt varies by index so the bodies do not all land alike: body 100 gets angles 8 and
		// 8, and a pair repeats only after 77 bodies.
		body.SetAxis(kuAngles(static_cast<float>(i % 7) * 4, static_cast<float>(i % 11) * 8, 0).ToMat3());
		body.SetLinearVelocity(kuVec3(0, 0, -400));
		body.SetAngularVelocity(vec3_origin);
	}
}

// The clock moves once per step, before any body is evaluated, so all bodies see the same time.
void Step() {
	gameLocal.previousTime = gameLocal.time;
	gameLocal.time += 16;
	for (auto& b : bodies) {
		b->body.Evaluate(16, gameLocal.time);
	}
}

// Resetting is kept out of the timing, and each iteration starts from the same state instead of
// where the last one ended.
void Moving(benchmark::State& state) {
	for (auto _ : state) {
		state.PauseTiming();
		Reset();
		state.ResumeTiming();
		Step();
	}
}

void KuCollidingStep(benchmark::State& state) {
	Moving(state);
}

// The same bodies' states through the same integrator and derivatives, without a trace.
struct plainBody_t {
	// Slots 0-2 hold the position, 3-11 the rotation matrix, 12-14 the linear momentum and 15-17
	// the angular momentum.
	float state[18];
	float invMass;
};

// Position changes by momentum times inverse mass, and both momenta decay at 0.6 of their value
// per second. The matrix changes by the cross-product matrix of the angular velocity w times the
// matrix itself.
void PlainDerivatives(const float, const void* userData, const float* s, float* d) {
	const plainBody_t* b = static_cast<const plainBody_t*>(userData);
	for (int i = 0; i < 3; i++) {
		d[i] = b->invMass * s[12 + i];
		d[12 + i] = -0.6f * s[12 + i];
		d[15 + i] = -0.6f * s[15 + i];
	}
	const kuVec3 w(s[15] / 6, s[16] / 6, s[17] / 6);
	const kuMat3 r(s[3], s[4], s[5], s[6], s[7], s[8], s[9], s[10], s[11]);
	const kuMat3 skew(0.0f, -w.z, w.y, w.z, 0.0f, -w.x, -w.y, w.x, 0.0f);
	const kuMat3 dr = skew * r;
	memcpy(d + 3, dr.ToFloatPtr(), 9 * sizeof(float));
}

void StdCollidingStep(benchmark::State& state) {
	std::vector<plainBody_t> plain(NUM_BODIES);
	std::vector<std::unique_ptr<kuODE_Euler>> integrators;
	for (int i = 0; i < NUM_BODIES; i++) {
		memset(plain[i].state, 0, sizeof(plain[i].state));
		plain[i].state[3] = plain[i].state[7] = plain[i].state[11] = 1.0f;
		plain[i].state[14] = -400.0f;
		plain[i].invMass = 1.0f / 4096.0f;
		// The integrator is handed the address of its element for later derivative calls, so plain
		// is sized up front and must not grow.
		integrators.push_back(std::make_unique<kuODE_Euler>(18, PlainDerivatives, &plain[i]));
	}
	for (auto _ : state) {
		for (int i = 0; i < NUM_BODIES; i++) {
			integrators[i]->Evaluate(plain[i].state, plain[i].state, 0.0f, 0.016f);
		}
		benchmark::DoNotOptimize(plain.data());
	}
}

void KuRestingStep(benchmark::State& state) {
	// Done once, without Reset: the bodies rest wherever an earlier benchmark left them, or at
	// their starts if none ran.
	for (auto& b : bodies) {
		b->body.PutToRest();
	}
	for (auto _ : state) {
		Step();
	}
}

void StdRestingStep(benchmark::State& state) {
	Moving(state);
}

BENCHMARK(KuCollidingStep)->Unit(benchmark::kMicrosecond);
BENCHMARK(StdCollidingStep)->Unit(benchmark::kMicrosecond);
BENCHMARK(KuRestingStep)->Unit(benchmark::kMicrosecond);
BENCHMARK(StdRestingStep)->Unit(benchmark::kMicrosecond);

kuMapFile mapFile;

void Setup() {
	kuBenchLoadRigidRoom(mapFile);
	for (int i = 0; i < NUM_BODIES; i++) {
		// Fifteen bodies to a row, 32 apart: body 199 is in row 13, column 4, at x = -96, y = 192.
		// The centre is 10 above the floor and the half size 8, so an untilted body has a gap of
		// 2, less than the 6.4 it falls in 16 ms at 400 per second.
		const int row = i / 15, column = i % 15;
		starts.push_back(kuVec3(-224 + 32 * column, -224 + 32 * row, kuRigidRoom::FLOOR + 10));
		bodies.push_back(kuRigidRoom::Body(kuBounds(kuVec3(-8, -8, -8), kuVec3(8, 8, 8)), starts.back()));
	}
}

}  // namespace

int main(int argc, char** argv) {
	kuTestStartServices();
	Setup();
	const int result = kuBenchRatioMain(argc, argv,
	                                    "200 colliding bodies / plain Euler without collision; "
	                                    "200 resting / 200 moving:",
	                                    16);
	// The vector has static lifetime, so without this the bodies would be destroyed after main
	// returns, when everything below is already shut down.
	bodies.clear();
	gameLocal.clip.Shutdown();
	collisionModelManager->FreeMap();
	kuClipModel::ClearTraceModelCache();
	kuClass::Shutdown();
	kuEvent::Shutdown();
	declManager->Shutdown();
	kuTestStopServices();
	return result;
}
