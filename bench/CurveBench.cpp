// Curve evaluation costs: steadily increasing times (answered from the cached
// key index) against random jumps (a binary search each), each spline kind's
// value, and travelling a path by distance.

#include <benchmark/benchmark.h>

#include <memory>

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

}  // namespace

BENCHMARK_TEMPLATE(BM_ValueSequential, kuCurve_CatmullRomSpline<kuVec3>);
BENCHMARK_TEMPLATE(BM_ValueRandomJumps, kuCurve_CatmullRomSpline<kuVec3>);
BENCHMARK_TEMPLATE(BM_ValueSequential, kuCurve_BSpline<kuVec3>);
BENCHMARK_TEMPLATE(BM_ValueSequential, kuCurve_NonUniformBSpline<kuVec3>);
BENCHMARK_TEMPLATE(BM_ValueSequential, kuCurve_NURBS<kuVec3>);
// the search for the segment integrates every segment before it
BENCHMARK(BM_TimeForLength)->Arg(10)->Arg(100);
