// Box culling and projection against a model-view-projection matrix, in boxes
// per second, on a field of boxes around a camera (about half of them culled).
// Yardsticks in the same run (Ku/Std pairs): culling against the six frustum
// planes, the test a program without the matrix form writes; and projecting the
// eight corners without clipping, the bounds a program gets when it ignores the
// boxes that cross the near plane.

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "bench/support/BenchMain.h"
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
		// The fixed seed gives all benchmarks of a run the same field. The standard leaves the
		// distributions' exact output to the library, so absolute figures may differ between
		// toolchains; the ratio within one run is the one to compare.
		std::mt19937 rng(1);
		std::uniform_real_distribution<float> position(-500.0f, 500.0f);
		std::uniform_real_distribution<float> size(1.0f, 40.0f);
		for (int i = 0; i < NUM_BOXES; i++) {
			// The field is flat: centres reach 500 either way in x and y but only 100 in z. The
			// sizes below are half extents, so boxes are 2 to 80 across.
			const kuVec3 c(position(rng), position(rng), position(rng) * 0.2f);
			const kuVec3 e(size(rng), size(rng), size(rng));
			boxes.push_back(kuBounds(c - e, c + e));
		}
	}
};

const Scene& GetScene() {
	// Built on the first call, which each benchmark makes before its timed loop, and shared from
	// then on.
	static const Scene scene;
	return scene;
}

void KuCullBounds(benchmark::State& state) {
	const Scene& scene = GetScene();
	for (auto _ : state) {
		int culled = 0;
		for (const kuBounds& box : scene.boxes) {
			byte bits;
			// The per-plane bits are a required output that goes unused here; only the yes or no
			// is counted.
			culled += kuRenderMatrix::CullBoundsToMVPbits(scene.mvp, box, bits, false) ? 1 : 0;
		}
		benchmark::DoNotOptimize(culled);
	}
	state.counters["boxes/s"] =
	    benchmark::Counter(static_cast<double>(state.iterations()) * NUM_BOXES, benchmark::Counter::kIsRate);
}

void StdCullBounds(benchmark::State& state) {
	const Scene& scene = GetScene();
	kuPlane planes[6];
	// The planes are taken from the matrix once, outside the timing, so the loop measures the box
	// tests alone.
	kuRenderMatrix::GetFrustumPlanes(planes, scene.mvp, false, true);
	for (auto _ : state) {
		int culled = 0;
		for (const kuBounds& box : scene.boxes) {
			for (const kuPlane& plane : planes) {
				// A box is culled when it lies wholly behind one plane, and the break keeps it
				// from being counted twice. A box outside the frustum but not wholly behind any
				// single plane is kept.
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

void KuProjectedBounds(benchmark::State& state) {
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

void StdProjectedBounds(benchmark::State& state) {
	const Scene& scene = GetScene();
	const float* m = scene.mvp.m;
	for (auto _ : state) {
		for (const kuBounds& box : scene.boxes) {
			kuBounds projected;
			// Starts from empty bounds, so that the first corner sets them rather than widening
			// leftover values.
			projected.Clear();
			for (int corner = 0; corner < 8; corner++) {
				// Each bit of the corner number picks the low or high side of one axis: corner 5
				// (binary 101) is high x, low y, high z.
				const float x = box[corner & 1][0], y = box[(corner >> 1) & 1][1], z = box[corner >> 2][2];
				float clip[4];
				for (int r = 0; r < 4; r++) {
					// The matrix is stored row by row, with the translation in the fourth column,
					// so each clip coordinate is one row times (x, y, z, 1).
					clip[r] = m[r * 4 + 0] * x + m[r * 4 + 1] * y + m[r * 4 + 2] * z + m[r * 4 + 3];
				}
				// Only an exact zero is replaced, to avoid dividing by it. A corner behind the
				// camera keeps its negative w and lands mirrored: clip x 2 with w -1 gives -0.5.
				const float w = clip[3] != 0.0f ? clip[3] : 1e-6f;
				// x and y go from -1..1 to 0..1, so clip x 1 with w 2 gives 0.75; z is only
				// divided.
				projected.AddPoint(kuVec3(clip[0] / w * 0.5f + 0.5f, clip[1] / w * 0.5f + 0.5f, clip[2] / w));
			}
			benchmark::DoNotOptimize(projected);
		}
	}
	state.counters["boxes/s"] =
	    benchmark::Counter(static_cast<double>(state.iterations()) * NUM_BOXES, benchmark::Counter::kIsRate);
}

// Has no plain twin, so only its own rate is of use. The light at z = 200 is above every box, as
// none reaches higher than 140.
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

BENCHMARK(KuCullBounds);
BENCHMARK(StdCullBounds);
BENCHMARK(KuProjectedBounds);
BENCHMARK(StdProjectedBounds);
BENCHMARK(DepthBoundsForShadowBounds);

// The list of aims is empty: the text names the yardsticks, but no ratio is given a limit.
const kuBenchAims benchAims("six frustum planes (culling), eight corners projected without clipping (bounds)", {});

}  // namespace
