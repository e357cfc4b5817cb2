// A 20-body figure's snapshot written and read back, against writing and
// reading the same values (the state, every body's origin, axis and velocity)
// as plain 32-bit floats with the bit stream: the ratio is what the compressed
// quaternions and small floats cost over the raw values.

#include <benchmark/benchmark.h>

#include <memory>

#include "bench/support/RatioReporter.h"
#include "framework/decls/DeclManager.h"
#include "game/Class.h"
#include "game/Event.h"
#include "game/Game_local.h"
#include "game/physics/Clip.h"
#include "game/physics/Physics_AF.h"
#include "game/tests/support/RecordingManagers.h"
#include "kulib/BitMsg.h"
#include "kulib/math/Angles.h"
#include "tests/support/TestCommon.h"

namespace {

// Both benchmarks make two equal figures, write the first into the shared buffer and read it back
// into the second, so one pass covers a full round trip. KuSnapshotWriteRead uses the figure's own
// snapshot calls, while StdSnapshotWriteRead spells out each value by hand. Neither steps the
// figures, so every iteration writes the same values.
const int NUM_BODIES = 20;
// Shared by both benchmarks, which is possible because each iteration reads its message back
// before the next one writes. The raw form takes 37 bytes for the state and body count and 20 * 72
// for the bodies, 1477 in all.
byte buffer[8192];

kuRecording::CollisionModels collisionModels;

// Position, turn and velocity depend only on the index, so two calls give figures with equal
// states and the same number of bodies.
std::unique_ptr<kuPhysics_AF> MakeFigure() {
	auto figure = std::make_unique<kuPhysics_AF>();
	for (int i = 0; i < NUM_BODIES; i++) {
		kuAFBody* body = new kuAFBody(
		    va("body%d", i), new kuClipModel(kuTraceModel(kuBounds(kuVec3(-2, -2, -4), kuVec3(2, 2, 4)))), 1.0f);
		body->SetWorldOrigin(kuVec3(3.0f * i, 0.5f * i, 40.0f + i));
		body->SetWorldAxis(kuAngles(5.0f * i, 17.0f * i, 3.0f * i).ToMat3());
		body->GetCurrent()->spatialVelocity = kuVec6(1.0f + i, -2.0f, 0.5f, 0.25f * i, 3.0f, -1.0f);
		figure->AddBody(body);
	}
	return figure;
}

void KuSnapshotWriteRead(benchmark::State& state) {
	auto figure = MakeFigure();
	auto peer = MakeFigure();
	for (auto _ : state) {
		kuBitMsg msg;
		msg.InitWrite(buffer, sizeof(buffer));
		figure->WriteToSnapshot(msg);
		kuBitMsg in;
		// The reader is given the written size, not the size of the buffer, so it ends where the
		// message ends.
		in.InitRead(buffer, msg.GetSize());
		peer->ReadFromSnapshot(in);
		benchmark::DoNotOptimize(peer->GetOrigin(NUM_BODIES - 1));
	}
}

void StdSnapshotWriteRead(benchmark::State& state) {
	auto figure = MakeFigure();
	auto peer = MakeFigure();
	for (auto _ : state) {
		kuBitMsg msg;
		msg.InitWrite(buffer, sizeof(buffer));
		const AFPState_s& st = figure->GetCurrentState();
		msg.WriteLong(st.atRest);
		msg.WriteFloat(st.noMoveTime);
		msg.WriteFloat(st.activateTime);
		for (int k = 0; k < 6; k++) {
			msg.WriteFloat(st.pushVelocity[k]);
		}
		msg.WriteByte(NUM_BODIES);
		// Eighteen floats a body: 3 for the origin, 9 for the full matrix and 6 for the velocity.
		for (int i = 0; i < NUM_BODIES; i++) {
			const AFBodyState_s* b = figure->GetBody(i)->GetCurrent();
			for (int k = 0; k < 3; k++) {
				msg.WriteFloat(b->worldOrigin[k]);
			}
			for (int k = 0; k < 9; k++) {
				msg.WriteFloat(b->worldAxis.ToFloatPtr()[k]);
			}
			for (int k = 0; k < 6; k++) {
				msg.WriteFloat(b->spatialVelocity[k]);
			}
		}
		kuBitMsg in;
		in.InitRead(buffer, msg.GetSize());
		// The stream carries no tags, so the reads must follow the writes in order and width. The
		// figure's state values are read and dropped; only the body values are stored.
		in.ReadLong();
		in.ReadFloat();
		in.ReadFloat();
		for (int k = 0; k < 6; k++) {
			in.ReadFloat();
		}
		// The count is read to move past it; the loop relies on both figures having NUM_BODIES
		// bodies.
		in.ReadByte();
		for (int i = 0; i < NUM_BODIES; i++) {
			AFBodyState_s* b = peer->GetBody(i)->GetCurrent();
			for (int k = 0; k < 3; k++) {
				b->worldOrigin[k] = in.ReadFloat();
			}
			for (int k = 0; k < 9; k++) {
				b->worldAxis.ToFloatPtr()[k] = in.ReadFloat();
			}
			for (int k = 0; k < 6; k++) {
				b->spatialVelocity[k] = in.ReadFloat();
			}
		}
		benchmark::DoNotOptimize(peer->GetOrigin(NUM_BODIES - 1));
	}
}

BENCHMARK(KuSnapshotWriteRead)->Unit(benchmark::kMicrosecond);
BENCHMARK(StdSnapshotWriteRead)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
	kuTestStartServices();
	// Put in place before clip.Init, so that clip start-up and the figures' clip models find a
	// manager.
	collisionModelManager = &collisionModels;
	kuEvent::Init();
	kuClass::Init();
	gameLocal.clip.Init();
	const int result =
	    kuBenchRatioMain(argc, argv, "20-body figure snapshot written and read / the same values as plain floats:", 16);
	// The clip world goes first, then the cached trace models, then classes and events in the
	// reverse order of their start.
	gameLocal.clip.Shutdown();
	kuClipModel::ClearTraceModelCache();
	kuClass::Shutdown();
	kuEvent::Shutdown();
	kuTestStopServices();
	return result;
}
