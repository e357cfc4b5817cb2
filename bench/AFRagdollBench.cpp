// A 15-body figure in a generated room: its tick once it rests, as a ratio to a static entity's physics
// tick, and its whole step while it falls (contacts, joints, the solves, integration, collision traces),
// as a ratio to a plain explicit integration of the same 15 bodies.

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

// Every benchmark registers an owner entity of its own with gameLocal; the Ku ones and
// StdFallingStep then have Figure build 15 boxes around it from the PARTS table. The Ku benchmarks
// drive the figure through Evaluate, moving gameLocal.time on by hand before each call.
// StdRestingTick evaluates the physics the owner already has, and StdFallingStep calls the
// separate solver stages on bodies without joints. Figures refer to their owner, so they are
// released before it.
class kuAFRagdollBenchOwner : public kuEntity {
public:
	CLASS_PROTOTYPE(kuAFRagdollBenchOwner);
	void Spawn() {}
};

CLASS_DECLARATION(kuEntity, kuAFRagdollBenchOwner)
END_CLASS

namespace {

const int NUM_BODIES = 15;
const int TICK_MS = 16;

// A body shape of 15 boxes: pelvis, two spine boxes, head; two arms and two legs of two and three boxes.
struct Part {
	// Relative to the point where Figure places the whole body.
	kuVec3 centre;
	// Index into PARTS, or -1 for the root. A parent must stand before its children, because
	// Figure looks up the parent's body while it is still adding bodies.
	int parent;
};
const Part PARTS[NUM_BODIES] = {
    {kuVec3(0, 0, 40), -1},  {kuVec3(0, 0, 50), 0},   {kuVec3(0, 0, 60), 1},   {kuVec3(0, 0, 70), 2},
    {kuVec3(0, 10, 60), 2},  {kuVec3(0, 20, 60), 4},  {kuVec3(0, 30, 60), 5},  {kuVec3(0, -10, 60), 2},
    {kuVec3(0, -20, 60), 7}, {kuVec3(0, -30, 60), 8}, {kuVec3(0, 5, 30), 0},   {kuVec3(0, 5, 20), 10},
    {kuVec3(0, 5, 10), 11},  {kuVec3(0, -5, 30), 0},  {kuVec3(0, -5, 20), 13},
};

std::unique_ptr<kuPhysics_AF> Figure(kuEntity* owner, bool joined, float height) {
	auto figure = std::make_unique<kuPhysics_AF>();
	figure->SetSelf(owner);
	figure->SetGravity(kuVec3(0, 0, -1000));
	const kuVec3 at(128.0f, 0.0f, height);
	for (int i = 0; i < NUM_BODIES; i++) {
		kuAFBody* body = new kuAFBody(
		    va("part%d", i), new kuClipModel(kuTraceModel(kuBounds(kuVec3(-3, -3, -3), kuVec3(3, 3, 3)))), 0.1f);
		body->SetWorldOrigin(at + PARTS[i].centre);
		figure->AddBody(body);
		body->SetClipMask(CONTENTS_SOLID);
		// The root has no parent, so a joined figure gets 14 joints; an unjoined one gets 15 free
		// bodies.
		if (joined && PARTS[i].parent >= 0) {
			kuAFConstraint_BallAndSocketJoint* joint =
			    new kuAFConstraint_BallAndSocketJoint(va("joint%d", i), body, figure->GetBody(PARTS[i].parent));
			// The anchor is midway between the two centres: part 4 at (0, 10, 60) and its parent 2
			// at (0, 0, 60) meet at (0, 5, 60), moved by at.
			joint->SetAnchor(at + (PARTS[i].centre + PARTS[PARTS[i].parent].centre) * 0.5f);
			figure->AddConstraint(joint);
		}
	}
	figure->SetSelfCollision(false);
	// Linking follows the loop, when all the bodies are in the figure.
	figure->LinkClip();
	figure->AddGravity();
	return figure;
}

void KuRestingTick(benchmark::State& state) {
	kuAFRagdollBenchOwner owner;
	gameLocal.RegisterEntity(&owner, -1, kuDict());
	auto figure = Figure(&owner, true, 0.0f);
	figure->PutToRest();
	for (auto _ : state) {
		gameLocal.time += TICK_MS;
		benchmark::DoNotOptimize(figure->Evaluate(TICK_MS, gameLocal.time));
	}
	// A figure that woke would have been timed doing full steps, so the run is reported as an
	// error instead of a resting time.
	if (!figure->IsAtRest()) {
		state.SkipWithError("the figure woke");
	}
	figure.reset();
}

void StdRestingTick(benchmark::State& state) {
	kuAFRagdollBenchOwner owner;
	gameLocal.RegisterEntity(&owner, -1, kuDict());
	for (auto _ : state) {
		gameLocal.time += TICK_MS;
		// No figure is made here: this is the physics the entity has without one being set.
		benchmark::DoNotOptimize(owner.GetPhysics()->Evaluate(TICK_MS, gameLocal.time));
	}
}

void KuFallingStep(benchmark::State& state) {
	kuAFRagdollBenchOwner owner;
	gameLocal.RegisterEntity(&owner, -1, kuDict());
	std::unique_ptr<kuPhysics_AF> figure;
	int ticks = 0;
	for (auto _ : state) {
		// a fresh fall every second of game time, so that every tick measured falls or lands
		if (ticks++ % 60 == 0) {
			state.PauseTiming();
			// The new figure is built before the assignment destroys the old one, and both happen
			// while the timer is paused.
			figure = Figure(&owner, true, 40.0f);
			// Without this a landed figure could come to rest, and the remaining ticks would time
			// the cheap resting path.
			figure->SetComeToRest(false);
			state.ResumeTiming();
		}
		gameLocal.time += TICK_MS;
		figure->Evaluate(TICK_MS, gameLocal.time);
	}
	figure.reset();
}

void StdFallingStep(benchmark::State& state) {
	kuAFRagdollBenchOwner owner;
	gameLocal.RegisterEntity(&owner, -1, kuDict());
	auto figure = Figure(&owner, false, 40.0f);
	// The loop below calls the stages directly instead of Evaluate, so the trees are built here,
	// once, as the set of bodies stays the same.
	figure->BuildTrees();
	const float dt = TICK_MS * 0.001f;
	for (auto _ : state) {
		figure->EvaluateBodies();
		figure->PrimaryForces(dt);
		figure->Evolve(dt);
		// Makes the state that Evolve worked out the current one, from which the next iteration
		// starts.
		figure->SwapStates();
		benchmark::DoNotOptimize(figure->GetOrigin(0));
	}
	figure.reset();
}

BENCHMARK(KuRestingTick)->Unit(benchmark::kMicrosecond);
BENCHMARK(StdRestingTick)->Unit(benchmark::kMicrosecond);
BENCHMARK(KuFallingStep)->Unit(benchmark::kMicrosecond);
BENCHMARK(StdFallingStep)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
	// Start-up, the run and shutdown are all left to this call, so the benchmarks can count on
	// gameLocal being ready.
	return kuBenchGameClipMain(argc, argv, "benchafragdoll", "afragdollbench",
	                           "15-body figure: resting tick / a static entity's tick; falling step / a "
	                           "plain integration of 15 free bodies:",
	                           12);
}
