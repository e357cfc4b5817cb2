// Movement on the shipped movement map: one player tick of walking against a
// single clip-world translation of the player's box over the same distance,
// and 30 monsters' walking ticks against their plain slides (one translation
// of each delta). The state is put back after each timed tick, so every
// iteration moves the same scene. The ratios print after the table.

#include <benchmark/benchmark.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "bench/support/BenchTable.h"
#include "bench/support/RatioReporter.h"
#include "cm/CollisionModel.h"
#include "framework/decls/DeclManager.h"
#include "framework/files/FileSystem.h"
#include "game/Event.h"
#include "game/Game_local.h"
#include "game/ai/Actor.h"
#include "game/physics/Clip.h"
#include "game/physics/Physics_Monster.h"
#include "game/physics/Physics_Player.h"
#include "kulib/MapFile.h"
#include "kulib/geometry/TraceModel.h"
#include "renderer/materials/Material.h"
#include "tests/support/TestCommon.h"

// Times player and monster physics on a real map against bare traces through the clip world. Setup
// copies the map and its materials, loads the collision data, registers one player and 30 monsters
// and lets them settle on the floor. The Ku benchmarks save the physics state, evaluate a tick and
// restore it with the timer stopped; the Std ones only trace the same boxes from where the
// entities stand. Main releases the entities before it shuts down the clip world they are linked
// into.
class kuBenchWalker : public kuEntity {
public:
	CLASS_PROTOTYPE(kuBenchWalker);
	kuPhysics_Player phys;
	~kuBenchWalker() override { SetPhysics(nullptr); }
};
CLASS_DECLARATION(kuEntity, kuBenchWalker)
END_CLASS

class kuBenchMonster : public kuActor {
public:
	CLASS_PROTOTYPE(kuBenchMonster);
	kuPhysics_Monster phys;
	// Detaches the physics while phys still exists. Members die after this body but before the
	// base class destructor runs, which would otherwise be left with a pointer to a dead object.
	~kuBenchMonster() override { SetPhysics(nullptr); }
};
CLASS_DECLARATION(kuActor, kuBenchMonster)
END_CLASS

namespace {

const int NUM_MONSTERS = 30;
const int TICK = 16;
// Bodies are included, so the movers are stopped by each other as well as by walls.
const int CLIPMASK = CONTENTS_SOLID | CONTENTS_BODY;
// Three units in a 16 ms tick, or 187.5 units a second along x.
const kuVec3 MONSTER_DELTA(3, 0, 0);

std::unique_ptr<kuBenchWalker> player;
std::vector<std::unique_ptr<kuBenchMonster>> monsters;
// Shared by Setup and KuPlayerTick: all zero while the player settles, then full forward for the
// timed ticks.
usercmd_t forward;

void KuPlayerTick(benchmark::State& state) {
	kuPhysics_Player& p = player->phys;
	// Saved once, before the loop: every iteration returns to this state. The game clock stands
	// still as well, so each Evaluate gets the same end time.
	p.SaveState();
	for (auto _ : state) {
		p.SetPlayerInput(forward, kuVec3(1, 0, 0));
		p.Evaluate(TICK, gameLocal.time + TICK);
		state.PauseTiming();
		p.RestoreState();
		state.ResumeTiming();
	}
}

void StdPlayerTick(benchmark::State& state) {
	kuPhysics_Player& p = player->phys;
	const kuClipModel* box = p.GetClipModel();
	const kuVec3 start = p.PlayerGetOrigin();
	// 140 units a second for 16 ms is 2.24 units.
	const kuVec3 end = start + kuVec3(140.0f * TICK * 0.001f, 0, 0);  // the walking speed over a tick
	for (auto _ : state) {
		trace_s trace;
		// The player is passed along so that the trace does not stop at the player's own box.
		gameLocal.clip.Translation(trace, start, end, box, box->GetAxis(), CLIPMASK, player.get());
		benchmark::DoNotOptimize(trace.fraction);
	}
}

void KuMonsterTicks(benchmark::State& state) {
	for (auto& m : monsters) {
		m->phys.SaveState();
	}
	for (auto _ : state) {
		for (auto& m : monsters) {
			m->phys.SetDelta(MONSTER_DELTA);
			m->phys.Evaluate(TICK, gameLocal.time + TICK);
		}
		state.PauseTiming();
		// Restored only after all of them have moved, so within a tick each monster meets the
		// earlier ones at their new places, as in a game frame.
		for (auto& m : monsters) {
			m->phys.RestoreState();
		}
		state.ResumeTiming();
	}
}

void StdMonsterTicks(benchmark::State& state) {
	for (auto _ : state) {
		for (auto& m : monsters) {
			const kuClipModel* box = m->phys.GetClipModel();
			// A translation only reports how far the box would get. The monsters stay put, so this
			// loop has nothing to restore.
			const kuVec3& start = m->phys.GetOrigin();
			trace_s trace;
			gameLocal.clip.Translation(trace, start, start + MONSTER_DELTA, box, box->GetAxis(), CLIPMASK, m.get());
			benchmark::DoNotOptimize(trace.fraction);
		}
	}
}

BENCHMARK(KuPlayerTick)->Unit(benchmark::kMicrosecond);
BENCHMARK(StdPlayerTick)->Unit(benchmark::kMicrosecond);
BENCHMARK(KuMonsterTicks)->Unit(benchmark::kMicrosecond);
BENCHMARK(StdMonsterTicks)->Unit(benchmark::kMicrosecond);

kuMapFile mapFile;

void Copy(const char* from, const char* to) {
	// Opened in binary mode so that the bytes reach the base path unchanged.
	std::ifstream in(kuBenchSource(from), std::ios::binary);
	std::stringstream text;
	text << in.rdbuf();
	const std::string body = text.str();
	fileSystem->WriteFile(to, body.data(), static_cast<int>(body.size()), "fs_basepath");
}

bool Setup() {
	// The materials are in place before the declaration manager starts, and the map before it is
	// parsed.
	Copy("base/materials/engine.mtr", "materials/engine.mtr");
	Copy("base/materials/move.mtr", "materials/move.mtr");
	Copy("base/maps/game/testmove.map", "maps/game/testmove.map");
	declManager->Init();
	declManager->Init2();
	kuEvent::Init();
	kuClass::Init();
	// Returns before any entity exists. Main then skips the benchmarks and ends with result 1, but
	// still goes through its shutdown.
	if (!mapFile.Parse("maps/game/testmove.map")) {
		return false;
	}
	collisionModelManager->LoadMap(&mapFile);
	gameLocal.clip.Init();
	gameLocal.time = 1000;

	// the player on the stairs lane, walking at them
	player = std::make_unique<kuBenchWalker>();
	gameLocal.RegisterEntity(player.get(), -1, kuDict());
	player->SetPhysics(&player->phys);
	kuPhysics_Player& p = player->phys;
	p.SetClipModel(new kuClipModel(kuTraceModel(kuBounds(kuVec3(-16, -16, 0), kuVec3(16, 16, 74)))), 1.0f);
	p.SetContents(CONTENTS_BODY);
	p.SetClipMask(CLIPMASK);
	p.SetGravity(kuVec3(0, 0, -1066));
	p.SetSpeed(140.0f, 80.0f);
	p.SetMaxStepHeight(16.0f);
	p.SetMaxJumpHeight(48.0f);
	p.SetOrigin(kuVec3(120, 192, 1));
	forward = usercmd_t{};
	// Thirty ticks without input let the player drop from z = 1 and come to rest, so that the
	// benchmark times walking and not falling.
	for (int i = 0; i < 30; i++) {
		p.SetPlayerInput(forward, kuVec3(1, 0, 0));
		p.Evaluate(TICK, gameLocal.time + TICK);
	}
	forward.forwardMove = 127;
	// Starts at full walking speed, so the first tick covers about the distance StdPlayerTick
	// traces instead of a shorter stretch while speeding up.
	p.SetLinearVelocity(kuVec3(140, 0, 0));

	// monsters in rows across the open hall
	for (int i = 0; i < NUM_MONSTERS; i++) {
		auto m = std::make_unique<kuBenchMonster>();
		gameLocal.RegisterEntity(m.get(), -1, kuDict());
		m->SetPhysics(&m->phys);
		m->phys.SetClipModel(new kuClipModel(kuTraceModel(kuBounds(kuVec3(-16, -16, 0), kuVec3(16, 16, 68)))), 1.0f);
		m->phys.SetContents(CONTENTS_BODY);
		m->phys.SetClipMask(CLIPMASK);
		m->phys.SetGravity(kuVec3(0, 0, -1066));
		// Ten to a row, 48 apart along x, with rows 64 apart along y: monster 23 stands at x =
		// 644, y = -172. The boxes are 32 wide, so the 16-unit gaps exceed a tick's 3-unit move
		// and neighbours do not block each other.
		m->phys.SetOrigin(kuVec3(500 + 48 * (i % 10), -300 + 64 * (i / 10), 1));
		// Ten ticks with no delta let the monster settle from one unit above the floor before its
		// state is saved.
		for (int k = 0; k < 10; k++) {
			m->phys.Evaluate(TICK, gameLocal.time + TICK);
		}
		m->phys.Activate();
		monsters.push_back(std::move(m));
	}
	return true;
}

}  // namespace

int main(int argc, char** argv) {
	kuTestStartServices();
	int result = 1;
	if (Setup()) {
		result =
		    kuBenchRatioMain(argc, argv, "a player's walking tick / one translation; 30 monsters' walks / slides:", 16);
	}
	// Also reached when Setup fails early; the list is then empty and the player null, and both
	// calls do nothing.
	monsters.clear();
	player.reset();
	gameLocal.clip.Shutdown();
	collisionModelManager->FreeMap();
	kuClipModel::ClearTraceModelCache();
	kuClass::Shutdown();
	kuEvent::Shutdown();
	declManager->Shutdown();
	kuTestStopServices();
	return result;
}
