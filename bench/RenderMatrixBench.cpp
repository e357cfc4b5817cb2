// Box culling and projection against a model-view-projection matrix, in boxes
// per second, on a field of boxes around a camera (about half of them culled).

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "kulib/geometry/RenderMatrix.h"

namespace {

const int NUM_BOXES = 4096;

struct Scene {
	kuRenderMatrix mvp;
	std::vector<kuBounds> boxes;

	Scene() {
		kuRenderMatrix view, projection;
		kuRenderMatrix::CreateViewMatrix(kuVec3(0, 0, 0), mat3_identity, view);
		kuRenderMatrix::CreateProjectionMatrixFov(90.0f, 75.0f, 3.0f, 0.0f, 0.0f, 0.0f, projection);
		kuRenderMatrix::Multiply(projection, view, mvp);
		std::mt19937 rng(1);
		std::uniform_real_distribution<float> position(-500.0f, 500.0f);
		std::uniform_real_distribution<float> size(1.0f, 40.0f);
		for (int i = 0; i < NUM_BOXES; i++) {
			const kuVec3 c(position(rng), position(rng), position(rng) * 0.2f);
			const kuVec3 e(size(rng), size(rng), size(rng));
			boxes.push_back(kuBounds(c - e, c + e));
		}
	}
};

const Scene& GetScene() {
	static const Scene scene;
	return scene;
}

void CullBoundsToMVPbits(benchmark::State& state) {
	const Scene& scene = GetScene();
	for (auto _ : state) {
		int culled = 0;
		for (const kuBounds& box : scene.boxes) {
			byte bits;
			culled += kuRenderMatrix::CullBoundsToMVPbits(scene.mvp, box, bits, false) ? 1 : 0;
		}
		benchmark::DoNotOptimize(culled);
	}
	state.counters["boxes/s"] =
	    benchmark::Counter(static_cast<double>(state.iterations()) * NUM_BOXES, benchmark::Counter::kIsRate);
}

void CullBoundsToFrustumPlanes(benchmark::State& state) {
	const Scene& scene = GetScene();
	kuPlane planes[6];
	kuRenderMatrix::GetFrustumPlanes(planes, scene.mvp, false, true);
	for (auto _ : state) {
		int culled = 0;
		for (const kuBounds& box : scene.boxes) {
			for (const kuPlane& plane : planes) {
				if (box.PlaneSide(plane, 0.0f) == PLANE_SIDE_BACK) {
					culled++;
					break;
				}
			}
		}
		benchmark::DoNotOptimize(culled);
	}
	state.counters["boxes/s"] =
	    benchmark::Counter(static_cast<double>(state.iterations()) * NUM_BOXES, benchmark::Counter::kIsRate);
}

void ProjectedFullyClippedBounds(benchmark::State& state) {
	const Scene& scene = GetScene();
	for (auto _ : state) {
		for (const kuBounds& box : scene.boxes) {
			kuBounds projected;
			kuRenderMatrix::ProjectedFullyClippedBounds(projected, scene.mvp, box, true);
			benchmark::DoNotOptimize(projected);
		}
	}
	state.counters["boxes/s"] =
	    benchmark::Counter(static_cast<double>(state.iterations()) * NUM_BOXES, benchmark::Counter::kIsRate);
}

void DepthBoundsForShadowBounds(benchmark::State& state) {
	const Scene& scene = GetScene();
	const kuVec3 light(100.0f, 50.0f, 200.0f);
	for (auto _ : state) {
		for (const kuBounds& box : scene.boxes) {
			float min, max;
			kuRenderMatrix::DepthBoundsForShadowBounds(min, max, scene.mvp, box, light, true);
			benchmark::DoNotOptimize(min);
			benchmark::DoNotOptimize(max);
		}
	}
	state.counters["boxes/s"] =
	    benchmark::Counter(static_cast<double>(state.iterations()) * NUM_BOXES, benchmark::Counter::kIsRate);
}

BENCHMARK(CullBoundsToMVPbits);
BENCHMARK(CullBoundsToFrustumPlanes);
BENCHMARK(ProjectedFullyClippedBounds);
BENCHMARK(DepthBoundsForShadowBounds);

}  // namespace
