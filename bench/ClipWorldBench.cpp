// The clip world among 4000 linked clip models: box translations and
// touching-bounds queries against the plain loop that tests every clip model
// (the same collision calls for the translations, the same bounds checks for
// the touches); and cache look-ups of 4000 distinct whole-number boxes against
// 4000 look-ups of one box. The ratios print after the table.

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

#include "bench/support/RatioReporter.h"
#include "cm/CollisionModel.h"
#include "game/Entity.h"
#include "game/Game_local.h"
#include "game/physics/Clip.h"
#include "game/tests/support/RecordingManagers.h"
#include "renderer/materials/Material.h"
#include "tests/support/TestCommon.h"

// Times three kinds of work on a scene of 4000 boxes, each in a Ku form and in a Std form that
// serves as its yardstick. main puts BoxModels in place as the collision manager, starts the clip
// world, links the boxes and only then runs the benchmarks, which reach the scene through the
// variables below. Both translation benchmarks sweep through the same BoxModels code, so what
// differs is how the candidates are found. The cache pair uses no linked model and varies only the
// shapes it looks up.
class kuClipBenchEntity : public kuEntity {
public:
	CLASS_PROTOTYPE(kuClipBenchEntity);
	void Spawn() {}
};

CLASS_DECLARATION(kuEntity, kuClipBenchEntity)
END_CLASS

namespace {

const int NUM_MODELS = 4000;
const float WORLD = 4096.0f;

// A world of the benchmark's extent whose models are boxes swept against exactly: the work per traced clip model
// is the same for the clip world and the plain loop.
class BoxModels : public kuRecording::CollisionModels {
public:
	// One slot, overwritten by each SetupTrmModel: Translation sweeps against the box set up last,
	// so a set-up has to come before the sweep that relies on it.
	kuBounds trmBounds = bounds_zero;
	int LoadModel(const char*) override { return 0; }
	int SetupTrmModel(const kuTraceModel& trm, const kuMaterial*) override {
		trmBounds = trm.bounds;
		return CM_TRACE_MODEL_HANDLE;
	}
	bool GetModelBounds(int model, kuBounds& bounds) const override {
		bounds = kuBounds(kuVec3(-WORLD, -WORLD, -WORLD), kuVec3(WORLD, WORLD, WORLD));
		return model == 0;
	}
	// Sweeps a box as a point: the target grows by the moving box's extents, then the path is
	// clipped against each axis in turn. With a moving half size of 8 and a target half size of 4
	// at the origin, the grown box spans -12 to 12; a move along x from -48 to 0 enters at (-12 +
	// 48) / 48 = 0.75 and ends at x = -12. Both axes are ignored, so this is exact only for
	// unrotated boxes.
	void Translation(trace_s* results, const kuVec3& start, const kuVec3& end, const kuTraceModel* trm,
	                 const kuMat3& axis, int, int model, const kuVec3& origin, const kuMat3&) override {
		memset(results, 0, sizeof(*results));
		// A full miss is filled in first, so every early return below leaves a complete result.
		// The world, model 0, always ends as such a miss.
		results->fraction = 1.0f;
		results->endPos = end;
		results->endAxis = axis;
		if (model != CM_TRACE_MODEL_HANDLE) {
			return;
		}
		const kuBounds moving = trm != nullptr ? trm->bounds : bounds_zero;
		const kuBounds grown(trmBounds[0] + origin - moving[1], trmBounds[1] + origin - moving[0]);
		float enter = 0.0f;
		float leave = 1.0f;
		for (int i = 0; i < 3; i++) {
			const float d = end[i] - start[i];
			// No movement on this axis: dividing would fail, so the start must already lie within
			// the slab, faces included.
			if (d == 0.0f) {
				if (start[i] < grown[0][i] || start[i] > grown[1][i]) {
					return;
				}
				continue;
			}
			float t0 = (grown[0][i] - start[i]) / d;
			float t1 = (grown[1][i] - start[i]) / d;
			if (t0 > t1) {
				const float t = t0;
				t0 = t1;
				t1 = t;
			}
			// enter starts at 0 and leave at 1, so a box behind the start or beyond the end gives
			// enter > leave and is a miss, while a start inside the box gives fraction 0.
			enter = t0 > enter ? t0 : enter;
			leave = t1 < leave ? t1 : leave;
			if (enter > leave) {
				return;
			}
		}
		results->fraction = enter;
		results->endPos = start + (end - start) * enter;
	}
};

BoxModels boxModels;
kuClipBenchEntity* owner = nullptr;
std::vector<std::unique_ptr<kuClipModel>> models;

// Scatters x and y by a multiplicative hash that wraps in 32 bits, the same on every run. For i =
// 1, h is 2654435761, which gives x = 3761 - 4000 = -239, y = 3804 - 4000 = -196 and z = 16 - 512
// = -496. Spots stay within 4000 of the middle, so even the largest box, half size 16, fits inside
// WORLD.
kuVec3 Spot(int i) {
	const unsigned int h = static_cast<unsigned int>(i) * 2654435761u;
	return kuVec3(static_cast<float>(h % 8000u) - 4000.0f, static_cast<float>((h / 8000u) % 8000u) - 4000.0f,
	              static_cast<float>(i % 64) * 16.0f - 512.0f);
}

// Short moves of a small box from spots of the scene, as a step or a projectile makes.
struct move_t {
	kuVec3 start, end;
};
std::vector<move_t> Moves() {
	std::vector<move_t> moves;
	for (int i = 0; i < 64; i++) {
		// The indices run from 11 to 63 * 37 + 11 = 2342, all below NUM_MODELS, so each move
		// starts at the centre of a linked model.
		const kuVec3 start = Spot(i * 37 + 11);
		moves.push_back({start, start + kuVec3(48.0f, 16.0f * static_cast<float>(i % 3), -8.0f)});
	}
	return moves;
}

void KuBoxTranslation(benchmark::State& state) {
	const std::vector<move_t> moves = Moves();
	kuClipModel box(kuTraceModel(kuBounds(kuVec3(-8, -8, -8), kuVec3(8, 8, 8))));
	size_t i = 0;
	for (auto _ : state) {
		const move_t& m = moves[i++ % moves.size()];
		trace_s tr;
		gameLocal.clip.Translation(tr, m.start, m.end, &box, mat3_identity, CONTENTS_SOLID, nullptr);
		benchmark::DoNotOptimize(tr.fraction);
	}
}

void StdBoxTranslation(benchmark::State& state) {
	const std::vector<move_t> moves = Moves();
	kuClipModel box(kuTraceModel(kuBounds(kuVec3(-8, -8, -8), kuVec3(8, 8, 8))));
	const kuTraceModel* trm = kuClipModel::GetCachedTraceModel(box.GetTraceModelHandle());
	size_t i = 0;
	for (auto _ : state) {
		const move_t& m = moves[i++ % moves.size()];
		trace_s best;
		// The world goes first and seeds best with fraction 1; a model then replaces it only when
		// strictly nearer, so a tie keeps the earlier one.
		collisionModelManager->Translation(&best, m.start, m.end, trm, mat3_identity, CONTENTS_SOLID, 0, vec3_origin,
		                                   mat3_identity);
		for (const auto& model : models) {
			if (!model->IsEnabled() || (model->GetContents() & CONTENTS_SOLID) == 0) {
				continue;
			}
			trace_s tr;
			collisionModelManager->Translation(&tr, m.start, m.end, trm, mat3_identity, CONTENTS_SOLID, model->Handle(),
			                                   model->GetOrigin(), model->GetAxis());
			if (tr.fraction < best.fraction) {
				best = tr;
			}
		}
		benchmark::DoNotOptimize(best.fraction);
	}
}

void KuTouchingBounds(benchmark::State& state) {
	const std::vector<move_t> moves = Moves();
	kuClipModel* list[kuClip::MAX_QUERY_CLIP_MODELS];
	size_t i = 0;
	for (auto _ : state) {
		const kuVec3& at = moves[i++ % moves.size()].start;
		const int n = gameLocal.clip.ClipModelsTouchingBounds(
		    kuBounds(at - kuVec3(64, 64, 64), at + kuVec3(64, 64, 64)), -1, list, kuClip::MAX_QUERY_CLIP_MODELS);
		benchmark::DoNotOptimize(n);
	}
}

void StdTouchingBounds(benchmark::State& state) {
	const std::vector<move_t> moves = Moves();
	kuClipModel* list[kuClip::MAX_QUERY_CLIP_MODELS];
	size_t i = 0;
	for (auto _ : state) {
		const kuVec3& at = moves[i++ % moves.size()].start;
		// One unit wider on each side than the box KuTouchingBounds passes; a change to either
		// size concerns both.
		const kuBounds query(at - kuVec3(65, 65, 65), at + kuVec3(65, 65, 65));
		int n = 0;
		for (const auto& model : models) {
			if (model->IsEnabled() && model->GetAbsBounds().IntersectsBounds(query)) {
				list[n++] = model.get();
			}
		}
		benchmark::DoNotOptimize(list);
		benchmark::DoNotOptimize(n);
	}
}

std::vector<kuTraceModel> Boxes(bool distinct) {
	std::vector<kuTraceModel> boxes;
	for (int i = 0; i < NUM_MODELS; i++) {
		// Distinct half sizes run from 1 to 4000; otherwise all 4000 entries are the same box of
		// half size 1.
		const float half = distinct ? static_cast<float>(i + 1) : 1.0f;
		boxes.emplace_back(kuBounds(kuVec3(-half, -half, -half), kuVec3(half, half, half)));
	}
	return boxes;
}

// The distinct boxes go to the unsaved cache, so that the one box is looked up among the scene's few shapes only.
void CacheLookups(benchmark::State& state, bool distinct) {
	const std::vector<kuTraceModel> boxes = Boxes(distinct);
	std::vector<int> handles(boxes.size());
	for (size_t i = 0; i < boxes.size(); i++) {
		handles[i] = kuClipModel::AllocTraceModel(boxes[i], !distinct);  // made once; looked up from then on
	}
	for (auto _ : state) {
		for (size_t i = 0; i < boxes.size(); i++) {
			handles[i] = kuClipModel::AllocTraceModel(boxes[i], !distinct);
		}
		// Each pass frees what it allocated, while the allocations made before the timing are held
		// until the last loop, so every shape stays in use between passes.
		for (int handle : handles) {
			kuClipModel::FreeTraceModel(handle);
		}
		benchmark::DoNotOptimize(handles.data());
	}
	for (int handle : handles) {
		kuClipModel::FreeTraceModel(handle);
	}
}

void KuCacheLookups(benchmark::State& state) {
	CacheLookups(state, true);
}

void StdCacheLookups(benchmark::State& state) {
	CacheLookups(state, false);
}

BENCHMARK(KuBoxTranslation)->Unit(benchmark::kMicrosecond);
BENCHMARK(StdBoxTranslation)->Unit(benchmark::kMicrosecond);
BENCHMARK(KuTouchingBounds)->Unit(benchmark::kMicrosecond);
BENCHMARK(StdTouchingBounds)->Unit(benchmark::kMicrosecond);
BENCHMARK(KuCacheLookups)->Unit(benchmark::kMicrosecond);
BENCHMARK(StdCacheLookups)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
	kuTestStartServices();
	// Has to precede the clip world's start and the first clip model, so that their collision
	// calls go to BoxModels.
	collisionModelManager = &boxModels;
	gameLocal.clip.Init();
	owner = new kuClipBenchEntity;
	owner->entityNumber = 1;
	for (int i = 0; i < NUM_MODELS; i++) {
		const float half = 4.0f + static_cast<float>(i % 13);
		models.push_back(std::make_unique<kuClipModel>(
		    kuTraceModel(kuBounds(kuVec3(-half, -half, -half), kuVec3(half, half, half)))));
		// Every fifth model, 800 of 4000, is a body and not solid, so the translations have
		// contents to filter as well as positions.
		models.back()->SetContents(i % 5 == 0 ? CONTENTS_BODY : CONTENTS_SOLID);
		models.back()->Link(gameLocal.clip, owner, i, Spot(i), mat3_identity);
	}
	const int result = kuBenchRatioMain(argc, argv,
	                                    "clip world among 4000 clip models / every clip model tested; "
	                                    "4000 distinct boxes / one box:",
	                                    16);
	// The models were linked with owner and the clip world, so they go while both still exist; the
	// shape cache is cleared once no clip model is left.
	models.clear();
	delete owner;
	gameLocal.clip.Shutdown();
	kuClipModel::ClearTraceModelCache();
	kuTestStopServices();
	return result;
}
