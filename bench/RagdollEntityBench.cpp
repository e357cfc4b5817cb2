// A tick of 50 resting generic figures (each a 15-box figure: physics, animation update and present) as a ratio
// to a tick of 50 static entities.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <vector>

#include "bench/support/CollisionBenchMap.h"
#include "bench/support/RatioReporter.h"
#include "cm/CollisionModel.h"
#include "framework/decls/DeclManager.h"
#include "game/Class.h"
#include "game/Entity.h"
#include "game/Event.h"
#include "game/Game_local.h"
#include "game/anim/AFEntity.h"
#include "game/physics/Clip.h"
#include "kulib/MapFile.h"
#include "renderer/images/Image.h"
#include "renderer/materials/Material.h"
#include "tests/support/TestCommon.h"

namespace {

const int NUM_FIGURES = 50;
const int NUM_BODIES = 15;
const int TICK_MS = 16;
kuMapFile mapFile;

// A row of boxes chained by ball joints, lying on the floor at its place.
void BuildFigure(kuAFEntity_Generic* ent, const kuVec3& at) {
	ent->SetActiveAF(true);
	kuPhysics_AF* figure = ent->GetAFPhysics();
	figure->SetSelf(ent);
	figure->SetGravity(kuVec3(0, 0, -1000));
	for (int i = 0; i < NUM_BODIES; i++) {
		kuAFBody* body = new kuAFBody(
		    va("part%d", i), new kuClipModel(kuTraceModel(kuBounds(kuVec3(-3, -3, -3), kuVec3(3, 3, 3)))), 0.1f);
		// Boxes are 6 wide and 6 apart, so neighbours touch, and a centre at height 3 puts the
		// underside on the floor at 0.
		body->SetWorldOrigin(at + kuVec3(i * 6.0f, 0, 3));
		figure->AddBody(body);
		body->SetClipMask(CONTENTS_SOLID);
		if (i > 0) {
			kuAFConstraint_BallAndSocketJoint* joint =
			    new kuAFConstraint_BallAndSocketJoint(va("joint%d", i), body, figure->GetBody(i - 1));
			// The anchor is the middle of the shared face: box 1 covers x from 3 to 9 and its
			// joint sits at 3. Box 0 has no predecessor and so no joint.
			joint->SetAnchor(at + kuVec3(i * 6.0f - 3.0f, 0, 3));
			figure->AddConstraint(joint);
		}
	}
	figure->SetSelfCollision(false);
	figure->LinkClip();
	figure->AddGravity();
	// Comes last, after the bodies, joints and gravity are set up.
	figure->PutToRest();
}

void KuFiftyTick(benchmark::State& state) {
	std::vector<std::unique_ptr<kuAFEntity_Generic>> figures;
	for (int i = 0; i < NUM_FIGURES; i++) {
		figures.push_back(std::make_unique<kuAFEntity_Generic>());
		gameLocal.RegisterEntity(figures.back().get(), -1, kuDict());
		// Five columns 100 apart, rows 40 apart: figure 7 stands at x = 216, y = -160. A figure is
		// 90 long, which leaves 10 between columns.
		BuildFigure(figures.back().get(), kuVec3(16.0f + (i % 5) * 100.0f, -200.0f + (i / 5) * 40.0f, 0));
	}
	for (auto _ : state) {
		// Think is called directly with no game frame around it, so the clock has to be moved by
		// hand.
		gameLocal.time += TICK_MS;
		for (auto& ent : figures) {
			ent->Think();
		}
	}
	for (auto& ent : figures) {
		// A figure that woke would have been timed while simulating, so the result is thrown out.
		// The check runs after the timed loop and costs the measurement nothing.
		if (!ent->GetAFPhysics()->IsAtRest()) {
			state.SkipWithError("a figure woke");
		}
		ent->SetActiveAF(false);
	}
}

// The baseline entities get no figure or physics of their own, so the ratio shows what the resting
// figures add to a bare Think. The clock runs on from wherever the previous benchmark left it.
void StdFiftyTick(benchmark::State& state) {
	std::vector<std::unique_ptr<kuEntity>> plain;
	for (int i = 0; i < NUM_FIGURES; i++) {
		plain.push_back(std::make_unique<kuEntity>());
		gameLocal.RegisterEntity(plain.back().get(), -1, kuDict());
	}
	for (auto _ : state) {
		gameLocal.time += TICK_MS;
		for (auto& ent : plain) {
			ent->Think();
		}
	}
}

BENCHMARK(KuFiftyTick)->Unit(benchmark::kMicrosecond);
BENCHMARK(StdFiftyTick)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
	kuTestStartServices();
	kuEvent::Init();
	kuClass::Init();
	if (!kuBenchCollisionMap(mapFile, "benchragdollentity", "ragdollentitybench")) {
		fprintf(stderr, "the benchmark map could not be made\n");
		return 1;
	}
	// The collision map is loaded before the clip world starts and freed only after it has shut
	// down.
	collisionModelManager->LoadMap(&mapFile);
	gameLocal.clip.Init();
	gameLocal.time = 1000;
	const int result = kuBenchRatioMain(argc, argv, "50 resting generic figures' tick / 50 static entities' tick:", 12);
	gameLocal.clip.Shutdown();
	collisionModelManager->FreeMap();
	kuClipModel::ClearTraceModelCache();
	declManager->Shutdown();
	globalImages->Shutdown();
	// Classes and events go down in the reverse of the order they came up.
	kuClass::Shutdown();
	kuEvent::Shutdown();
	kuTestStopServices();
	return result;
}
