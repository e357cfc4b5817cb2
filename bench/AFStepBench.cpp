// The figure's whole step for a chain of 20 boxes lying on the floor of a
// generated room (contacts, joints, the solves, integration, collision traces
// and the rest test), as a ratio to a plain integration of the same 20 bodies
// as free bodies.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>

#include "bench/support/GameClipBench.h"
#include "bench/support/RatioReporter.h"
#include "cm/CollisionModel.h"
#include "framework/decls/DeclManager.h"
#include "game/Class.h"
#include "game/Entity.h"
#include "game/Event.h"
#include "game/Game_local.h"
#include "game/physics/Clip.h"
#include "game/physics/Physics_AF.h"
#include "kulib/MapFile.h"
#include "renderer/images/Image.h"
#include "renderer/materials/Material.h"
#include "tests/support/TestCommon.h"

class kuAFStepBenchOwner : public kuEntity {
public:
	CLASS_PROTOTYPE(kuAFStepBenchOwner);
	void Spawn() {}
};

CLASS_DECLARATION(kuEntity, kuAFStepBenchOwner)
END_CLASS

namespace {

const int NUM_BODIES = 20;
const int TICK_MS = 16;

// Boxes along y on the first room's floor; joined into a chain when asked.
std::unique_ptr<kuPhysics_AF> Chain(kuEntity* owner, bool joined) {
	auto figure = std::make_unique<kuPhysics_AF>();
	figure->SetSelf(owner);
	figure->SetGravity(kuVec3(0, 0, -1000));
	for (int i = 0; i < NUM_BODIES; i++) {
		kuAFBody* body = new kuAFBody(
		    va("link%d", i), new kuClipModel(kuTraceModel(kuBounds(kuVec3(-2, -2, -2), kuVec3(2, 2, 2)))), 0.1f);
		body->SetWorldOrigin(kuVec3(128.0f, -47.5f + 5.0f * i, 8.0f));
		figure->AddBody(body);
		body->SetClipMask(CONTENTS_SOLID);
		if (joined && i > 0) {
			kuAFConstraint_BallAndSocketJoint* joint =
			    new kuAFConstraint_BallAndSocketJoint(va("joint%d", i), body, figure->GetBody(i - 1));
			joint->SetAnchor(kuVec3(128.0f, -50.0f + 5.0f * i, 8.0f));
			figure->AddConstraint(joint);
		}
	}
	figure->SetSelfCollision(false);
	figure->SetComeToRest(false);
	figure->LinkClip();
	figure->AddGravity();
	return figure;
}

void KuFigureStep(benchmark::State& state) {
	kuAFStepBenchOwner owner;
	gameLocal.RegisterEntity(&owner, -1, kuDict());
	auto figure = Chain(&owner, true);
	for (int i = 0; i < 60; i++) {  // let it land
		gameLocal.time += TICK_MS;
		figure->Evaluate(TICK_MS, gameLocal.time);
	}
	int contacts = 0;
	for (auto _ : state) {
		gameLocal.time += TICK_MS;
		figure->Evaluate(TICK_MS, gameLocal.time);
		contacts += figure->GetNumContacts();
	}
	if (contacts == 0) {
		state.SkipWithError("the chain found no contacts on the floor");
	}
	figure.reset();
}

void StdFigureStep(benchmark::State& state) {
	kuAFStepBenchOwner owner;
	gameLocal.RegisterEntity(&owner, -1, kuDict());
	auto figure = Chain(&owner, false);
	figure->BuildTrees();
	const float dt = TICK_MS * 0.001f;
	for (auto _ : state) {
		figure->EvaluateBodies();
		figure->PrimaryForces(dt);
		figure->Evolve(dt);
		figure->SwapStates();
		benchmark::DoNotOptimize(figure->GetOrigin(0));
	}
	figure.reset();
}

BENCHMARK(KuFigureStep)->Unit(benchmark::kMicrosecond);
BENCHMARK(StdFigureStep)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
	return kuBenchGameClipMain(
	    argc, argv, "benchafstep", "afstepbench",
	    "step of a 20-body chain on a floor / baseline (a plain integration of 20 free bodies):", 10);
}
