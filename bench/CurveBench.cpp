// Curve evaluation costs: steadily increasing times (answered from the cached
// key index) against random jumps (a binary search each), each spline kind's
// value, and travelling a path by distance. The Catmull-Rom rows beside a
// hand-written spline over the same keys in the same run (Ku/Std pairs): the key
// found by std::upper_bound on every call, the weights of the same polynomial,
// clamped at the ends.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "bench/support/BenchMain.h"
#include "kulib/math/Curve.h"
#include "kulib/math/Random.h"

namespace {

constexpr int KEYS = 1000;

template <class C>
std::unique_ptr<C> MakeCurve() {
	auto c = std::make_unique<C>();
	kuRandom rnd(1);
	for (int i = 0; i < KEYS; i++) {
		c->AddValue(i * 100.0f, kuVec3(rnd.RandomFloat() * 1000, rnd.RandomFloat() * 1000, rnd.RandomFloat() * 100));
	}
	c->SetBoundaryType(BOUNDARY_CLAMPED);
	return c;
}

template <class C>
void BM_ValueSequential(benchmark::State& state) {
	auto c = MakeCurve<C>();
	float t = 0.0f;
	for (auto _ : state) {
		benchmark::DoNotOptimize(c->GetCurrentValue(t));
		t += 16.0f;  // one game tick
		if (t > KEYS * 100.0f) {
			t = 0.0f;
		}
	}
}

template <class C>
void BM_ValueRandomJumps(benchmark::State& state) {
	auto c = MakeCurve<C>();
	kuRandom rnd(2);
	for (auto _ : state) {
		benchmark::DoNotOptimize(c->GetCurrentValue(rnd.RandomFloat() * KEYS * 100.0f));
	}
}

// The plain spline a program without the curve classes writes.
struct plainSpline_t {
	std::vector<float> times;
	std::vector<kuVec3> values;

	plainSpline_t() {
		kuRandom rnd(1);
		for (int i = 0; i < KEYS; i++) {
			times.push_back(i * 100.0f);
			values.push_back(kuVec3(rnd.RandomFloat() * 1000, rnd.RandomFloat() * 1000, rnd.RandomFloat() * 100));
		}
	}
	const kuVec3& At(int i) const { return values[std::clamp(i, 0, KEYS - 1)]; }
	kuVec3 Value(float t) const {
		const int i = (int)(std::upper_bound(times.begin(), times.end(), t) - times.begin());
		if (i <= 0 || i >= KEYS) {
			return i <= 0 ? values.front() : values.back();
		}
		const float s = (t - times[i - 1]) / (times[i] - times[i - 1]);
		const float w0 = ((2.0f - s) * s - 1.0f) * s * 0.5f;
		const float w1 = ((3.0f * s - 5.0f) * s * s + 2.0f) * 0.5f;
		const float w2 = ((4.0f - 3.0f * s) * s + 1.0f) * s * 0.5f;
		const float w3 = (s - 1.0f) * s * s * 0.5f;
		return At(i - 2) * w0 + At(i - 1) * w1 + At(i) * w2 + At(i + 1) * w3;
	}
};

void KuCatmullRomSequential(benchmark::State& state) {
	BM_ValueSequential<kuCurve_CatmullRomSpline<kuVec3>>(state);
}
void KuCatmullRomRandomJumps(benchmark::State& state) {
	BM_ValueRandomJumps<kuCurve_CatmullRomSpline<kuVec3>>(state);
}

void StdCatmullRomSequential(benchmark::State& state) {
	const plainSpline_t c;
	float t = 0.0f;
	for (auto _ : state) {
		benchmark::DoNotOptimize(c.Value(t));
		t += 16.0f;
		if (t > KEYS * 100.0f) {
			t = 0.0f;
		}
	}
}

void StdCatmullRomRandomJumps(benchmark::State& state) {
	const plainSpline_t c;
	kuRandom rnd(2);
	for (auto _ : state) {
		benchmark::DoNotOptimize(c.Value(rnd.RandomFloat() * KEYS * 100.0f));
	}
}

void BM_TimeForLength(benchmark::State& state) {
	auto c = MakeCurve<kuCurve_CatmullRomSpline<kuVec3>>();
	const float total = c->ArcLengthAt(static_cast<float>(state.range(0)) * 100.0f);
	float length = 0.0f;
	for (auto _ : state) {
		benchmark::DoNotOptimize(c->GetTimeForLength(length, 0.01f));
		length += total * 0.01f;
		if (length > total) {
			length = 0.0f;
		}
	}
}

const kuBenchAims benchAims("a hand-written Catmull-Rom spline over the same keys, std::upper_bound for the key", {});

}  // namespace

BENCHMARK(KuCatmullRomSequential);
BENCHMARK(StdCatmullRomSequential);
BENCHMARK(KuCatmullRomRandomJumps);
BENCHMARK(StdCatmullRomRandomJumps);
BENCHMARK_TEMPLATE(BM_ValueSequential, kuCurve_BSpline<kuVec3>);
BENCHMARK_TEMPLATE(BM_ValueSequential, kuCurve_NonUniformBSpline<kuVec3>);
BENCHMARK_TEMPLATE(BM_ValueSequential, kuCurve_NURBS<kuVec3>);
// the search for the segment integrates every segment before it
BENCHMARK(BM_TimeForLength)->Arg(10)->Arg(100);
