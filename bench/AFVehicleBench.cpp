// A driven six-wheel vehicle's figure in a generated room: a chassis on six wheels joined by hinges, four of
// them steered, all six driven through their contact motors as a driver's full forward and half right move
// give them each tick, then stepped (contacts, hinges and their steering, the solves, integration, collision
// traces); as a ratio to a plain explicit integration of the same seven bodies.

#include <benchmark/benchmark.h>

#include <memory>

#include "bench/support/GameClipBench.h"
#include "bench/support/RatioReporter.h"
#include "framework/decls/DeclManager.h"
#include "game/Class.h"
#include "game/Entity.h"
#include "game/Game_local.h"
#include "game/physics/Clip.h"
#include "game/physics/Physics_AF.h"
#include "kulib/geometry/TraceModel.h"
#include "renderer/materials/Material.h"

class kuAFVehicleBenchOwner : public kuEntity {
public:
	CLASS_PROTOTYPE(kuAFVehicleBenchOwner);
	void Spawn() {}
};

CLASS_DECLARATION(kuEntity, kuAFVehicleBenchOwner)
END_CLASS

namespace {

const int TICK_MS = 16;
const int NUM_WHEELS = 6;
// front, middle, rear; left, right
const kuVec3 WHEELS[NUM_WHEELS] = {kuVec3(24, 20, 10), kuVec3(24, -20, 10), kuVec3(0, 20, 10),
                                   kuVec3(0, -20, 10), kuVec3(-24, 20, 10), kuVec3(-24, -20, 10)};

struct Vehicle {
	std::unique_ptr<kuPhysics_AF> figure;
	kuAFBody* wheels[NUM_WHEELS] = {};
	kuAFConstraint_Hinge* hinges[NUM_WHEELS] = {};
};

Vehicle Build(kuEntity* owner, bool joined) {
	Vehicle v;
	v.figure = std::make_unique<kuPhysics_AF>();
	kuPhysics_AF* f = v.figure.get();
	f->SetSelf(owner);
	f->SetGravity(kuVec3(0, 0, -1000));
	const kuVec3 at(128.0f, 0.0f, 2.0f);
	kuAFBody* chassis =
	    new kuAFBody("chassis", new kuClipModel(kuTraceModel(kuBounds(kuVec3(-32, -16, -6), kuVec3(32, 16, 6)))), 0.2f);
	chassis->SetWorldOrigin(at + kuVec3(0, 0, 24));
	chassis->SetClipMask(CONTENTS_SOLID);
	f->AddBody(chassis);
	for (int i = 0; i < NUM_WHEELS; i++) {
		kuTraceModel wheel;
		wheel.SetupCylinder(kuBounds(kuVec3(-8, -3, -8), kuVec3(8, 3, 8)), 8);
		kuAFBody* body = new kuAFBody(va("wheel%d", i), new kuClipModel(wheel), 0.2f);
		body->SetWorldOrigin(at + WHEELS[i]);
		body->SetClipMask(CONTENTS_SOLID);
		body->SetContactMotorDirection(kuVec3(1, 0, 0));
		f->AddBody(body);
		v.wheels[i] = body;
		if (joined) {
			auto* hinge = new kuAFConstraint_Hinge(va("hinge%d", i), body, chassis);
			hinge->SetAnchor(at + WHEELS[i]);
			hinge->SetAxis(kuVec3(0, 1, 0));
			f->AddConstraint(hinge);
			v.hinges[i] = hinge;
		}
	}
	f->SetSelfCollision(false);
	f->SetComeToRest(false);
	f->LinkClip();
	f->AddGravity();
	return v;
}

// What the six-wheel vehicle's think gives its wheels and hinges for a full forward and a half right move.
void Drive(Vehicle& v) {
	const float velocity = 1000.0f, force = 127 * 50000 / 128.0f, steer = 64 * 0.234375f;
	for (int i = 0; i < NUM_WHEELS; i++) {
		v.wheels[i]->SetContactMotorVelocity((i & 1) != 0 ? velocity * 0.5f : velocity);
		v.wheels[i]->SetContactMotorForce(force);
	}
	for (int i = 0; i < NUM_WHEELS; i++) {
		if (i == 2 || i == 3) {
			continue;  // the middle hinges do not steer
		}
		v.hinges[i]->SetSteerAngle(i < 2 ? steer : -steer);
		v.hinges[i]->SetSteerSpeed(3.0f);
	}
}

void KuDrivenTick(benchmark::State& state) {
	kuAFVehicleBenchOwner owner;
	gameLocal.RegisterEntity(&owner, -1, kuDict());
	Vehicle v;
	int ticks = 0;
	for (auto _ : state) {
		// a fresh vehicle every four seconds of game time, so that it never drives out of the room
		if (ticks++ % 240 == 0) {
			state.PauseTiming();
			v = Build(&owner, true);
			state.ResumeTiming();
		}
		Drive(v);
		gameLocal.time += TICK_MS;
		v.figure->Evaluate(TICK_MS, gameLocal.time);
	}
	if (v.figure == nullptr || v.figure->GetNumConstraints() < NUM_WHEELS) {
		state.SkipWithError("the vehicle was not built");
	}
	v.figure.reset();
}

void StdDrivenTick(benchmark::State& state) {
	kuAFVehicleBenchOwner owner;
	gameLocal.RegisterEntity(&owner, -1, kuDict());
	Vehicle v = Build(&owner, false);
	v.figure->BuildTrees();
	const float dt = TICK_MS * 0.001f;
	for (auto _ : state) {
		v.figure->EvaluateBodies();
		v.figure->PrimaryForces(dt);
		v.figure->Evolve(dt);
		v.figure->SwapStates();
		benchmark::DoNotOptimize(v.figure->GetOrigin(0));
	}
	v.figure.reset();
}

BENCHMARK(KuDrivenTick)->Unit(benchmark::kMicrosecond);
BENCHMARK(StdDrivenTick)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
	return kuBenchGameClipMain(argc, argv, "benchafvehicle", "afvehiclebench",
	                           "six-wheel vehicle driven: tick / a plain integration of its 7 bodies:", 12);
}
