// A monster's look-ahead costs: the way round 32 obstacles against a plain
// visibility graph (every corner joined to every corner, then a breadth-first
// search) over the same grown boxes, and a one-second path prediction against
// the ten plain clip translations it makes in free space.

#include <benchmark/benchmark.h>

#include <queue>
#include <random>
#include <string>
#include <vector>

#include "aas/tests/AASWorld.h"
#include "bench/support/RatioReporter.h"
#include "framework/decls/DeclManager.h"
#include "framework/files/FileSystem.h"
#include "game/ai/AAS_local.h"
#include "game/ai/AI.h"
#include "game/items/Moveable.h"
#include "game/tests/support/ProbeEntities.h"
#include "tests/support/TestCommon.h"

namespace {

const int NUM_OBSTACLES = 32;
const float GROW = 17.0f;  // the monster's half width and the one unit the search adds

// Serves as both the monster and the obstacles. Spawn sets nothing up, so whoever spawns one must
// hand it its own benchPhysics and then place it. The physics is a member and lives as long as the
// entity.
class kuBenchBox : public kuMoveable {
public:
	CLASS_PROTOTYPE(kuBenchBox);
	kuProbe::Physics benchPhysics;
	void Spawn() {}
};
CLASS_DECLARATION(kuMoveable, kuBenchBox)
END_CLASS

kuAASLocal* aas = nullptr;
kuBenchBox* self = nullptr;
// Bounds of the obstacles as placed, not yet grown; the visibility graph adds GROW itself.
std::vector<kuBounds> boxes;
const kuVec3 START(0, 0, 0);
const kuVec3 SEEK(480, 0, 0);

void Write(const char* path, const std::string& text) {
	fileSystem->WriteFile(path, text.data(), static_cast<int>(text.size()), "fs_basepath");
}

// Clips the segment's range 0 to 1 against the grown box on x, then y, and reports whether a
// stretch is left. The box is taken 0.05 smaller on each side, so running along its grown edge is
// no hit. For a box of x 100 to 120 and y -10 to 10, the segment (0, 0) to (480, 0) is inside from
// 83.05 / 480 = 0.173 to 136.95 / 480 = 0.285, so it enters.
bool SegmentEnters(const kuVec2& a, const kuVec2& b, const kuBounds& box) {
	const float lo[2] = {box[0].x - GROW + 0.05f, box[0].y - GROW + 0.05f};
	const float hi[2] = {box[1].x + GROW - 0.05f, box[1].y + GROW - 0.05f};
	const float p[2] = {a.x, a.y};
	const float d[2] = {b.x - a.x, b.y - a.y};
	float t0 = 0.0f, t1 = 1.0f;
	for (int i = 0; i < 2; i++) {
		// A segment parallel to this side would divide by almost zero. It either misses the box
		// altogether or is not limited on this axis.
		if (fabsf(d[i]) < 1e-6f) {
			if (p[i] <= lo[i] || p[i] >= hi[i]) {
				return false;
			}
			continue;
		}
		float e0 = (lo[i] - p[i]) / d[i], e1 = (hi[i] - p[i]) / d[i];
		// A segment running towards lower coordinates meets the high side first.
		if (e0 > e1) {
			std::swap(e0, e1);
		}
		t0 = std::max(t0, e0);
		t1 = std::min(t1, e1);
	}
	// Strict, so touching the box at a single point does not count as entering.
	return t0 < t1;
}

// Node 0 is the start, node 1 the seek position, and four corners per box follow: 130 nodes for 32
// boxes. Lines of sight are tested only when a node is taken from the queue. It answers whether
// the goal can be reached and keeps no route.
bool VisibilityPath() {
	std::vector<kuVec2> nodes = {kuVec2(START.x, START.y), kuVec2(SEEK.x, SEEK.y)};
	for (const kuBounds& b : boxes) {
		for (int c = 0; c < 4; c++) {
			// Bit 0 of c picks the x side and bit 1 the y side. The extra half unit puts the
			// corner 0.55 outside the rectangle SegmentEnters tests, so a box does not block its
			// own corners.
			nodes.push_back(kuVec2((c & 1) ? b[1].x + GROW + 0.5f : b[0].x - GROW - 0.5f,
			                       (c & 2) ? b[1].y + GROW + 0.5f : b[0].y - GROW - 0.5f));
		}
	}
	std::vector<char> seen(nodes.size(), 0);
	std::queue<size_t> open;
	open.push(0);
	seen[0] = 1;
	while (!open.empty()) {
		const size_t i = open.front();
		open.pop();
		if (i == 1) {
			return true;
		}
		for (size_t j = 0; j < nodes.size(); j++) {
			if (seen[j]) {
				continue;
			}
			bool blocked = false;
			for (const kuBounds& b : boxes) {
				if (SegmentEnters(nodes[i], nodes[j], b)) {
					blocked = true;
					break;
				}
			}
			if (!blocked) {
				// Marked when queued rather than when taken, so no node enters the queue twice.
				seen[j] = 1;
				open.push(j);
			}
		}
	}
	return false;
}

void KuAvoid32(benchmark::State& state) {
	obstaclePath_s path;
	for (auto _ : state) {
		benchmark::DoNotOptimize(kuAI::FindPathAroundObstacles(self->GetPhysics(), aas, nullptr, START, SEEK, path));
	}
}
void StdAvoid32(benchmark::State& state) {
	for (auto _ : state) {
		benchmark::DoNotOptimize(VisibilityPath());
	}
}
BENCHMARK(KuAvoid32)->Unit(benchmark::kMicrosecond);
BENCHMARK(StdAvoid32)->Unit(benchmark::kMicrosecond);

void KuPredictSecond(benchmark::State& state) {
	predictedPath_s path;
	for (auto _ : state) {
		// 100 units a second for 1000 ms in frames of 100 ms makes ten moves of 10 units. At z
		// 5000 the path runs far above the obstacles, which end at 64.
		benchmark::DoNotOptimize(
		    kuAI::PredictPath(self, nullptr, kuVec3(0, 0, 5000), kuVec3(100, 0, 0), 1000, 100, 7, path));
	}
}
// The ten full translations the prediction makes, one per frame.
void StdPredictSecond(benchmark::State& state) {
	trace_s trace;
	const kuClipModel* model = self->GetPhysics()->GetClipModel();
	for (auto _ : state) {
		for (int i = 0; i < 10; i++) {
			// Frame 3, for example, goes from x 30 to x 40, so the ten traces join up into the
			// same 100 units.
			gameLocal.clip.Translation(trace, kuVec3(i * 10.0f, 0, 5000), kuVec3(i * 10.0f + 10, 0, 5000), model,
			                           mat3_identity, 0x111, self);
		}
		benchmark::DoNotOptimize(trace.fraction);
	}
}
BENCHMARK(KuPredictSecond)->Unit(benchmark::kMicrosecond);
BENCHMARK(StdPredictSecond)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
	kuTestStartServices();
	Write("script/vork_main.script", "float GAME_FPS;\n");
	Write("def/benchpathing.def", "entityDef worldspawn { \"spawnclass\" \"kuWorldspawn\" }\n");
	Write("maps/benchpathing.map", "Version 2\n{\n\"classname\" \"worldspawn\"\n}\n");
	declManager->Init();
	declManager->Init2();
	int result = 0;
	{
		kuRecording::Managers managers;
		kuRoomWorld world;
		world.AddRoom(kuVec3(-8192, -8192, -8192), kuVec3(8192, 8192, 8192));
		gameLocal.Init();
		gameLocal.InitFromNewMap("maps/benchpathing.map", &world, nullptr, -2, 0);

		kuAASWorld w;
		// A single area that holds the start, the seek position and every obstacle.
		w.boxes.push_back({kuBounds(kuVec3(-2048, -2048, 0), kuVec3(2048, 2048, 96))});
		kuAASFileLocal f;
		w.Build(f);
		f.FinishAreas();
		f.Write("bench/pathing.aas48", 5);
		aas = static_cast<kuAASLocal*>(kuAAS::Alloc());
		aas->Init("bench/pathing.aas48", 5);

		self = static_cast<kuBenchBox*>(gameLocal.SpawnEntityType(kuBenchBox::Type));
		self->SetPhysics(&self->benchPhysics);
		// The half width of 16 here is the one GROW counts on; change them together.
		self->benchPhysics.Place(self, kuBounds(kuVec3(-16, -16, 0), kuVec3(16, 16, 72)), CONTENTS_SOLID);
		// 32 boxes scattered between the start and the seek position, leaving ways through
		std::mt19937 rng(3);
		// The fixed seed repeats the layout from run to run. The ranges keep both end points
		// outside every grown box: the nearest edge is at least 80 - 14 - 17 = 49 and the farthest
		// at most 400 + 14 + 17 = 431, short of 480. An end point inside a box would have all its
		// lines of sight blocked.
		std::uniform_real_distribution<float> x(80, 400), y(-200, 200), half(6, 14);
		std::vector<kuBenchBox*> ents;
		while (static_cast<int>(boxes.size()) < NUM_OBSTACLES) {
			const kuVec3 c(x(rng), y(rng), 0);
			const float h = half(rng);
			const kuBounds b(kuVec3(c.x - h, c.y - h, 0), kuVec3(c.x + h, c.y + h, 64));
			kuBenchBox* ent = static_cast<kuBenchBox*>(gameLocal.SpawnEntityType(kuBenchBox::Type));
			ent->SetPhysics(&ent->benchPhysics);
			ent->benchPhysics.Place(ent, b, CONTENTS_SOLID);
			ent->health = 100;
			// The same bounds go to the entity and to this list, so both searches face the same
			// obstacles.
			boxes.push_back(b);
			ents.push_back(ent);
		}
		obstaclePath_s path;
		// Runs each search once before timing, to show whether the two agree that a way exists.
		printf("32 obstacles: way round %s, visibility graph %s\n",
		       kuAI::FindPathAroundObstacles(self->GetPhysics(), aas, nullptr, START, SEEK, path) ? "found" : "none",
		       VisibilityPath() ? "found" : "none");
		result = kuBenchRatioMain(argc, argv,
		                          "time / baseline (the way round 32 obstacles over a visibility graph; a one-second "
		                          "prediction over its ten clip translations):",
		                          16);
		// Deleted while the game is still up, before the map and the game shut down.
		delete aas;
		gameLocal.MapShutdown();
		gameLocal.Shutdown();
		fileSystem->RemoveFile("bench/pathing.aas48");
	}
	declManager->Shutdown();
	kuTestStopServices();
	return result;
}
