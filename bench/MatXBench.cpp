// Factor and solve times of the dense factorisations at the sizes physics uses.

#include <benchmark/benchmark.h>

#include <cstdint>

#include "kulib/math/MatX.h"

namespace {

// Symmetric positive definite with a strong diagonal, so every factorisation succeeds.
void MakeSystem(kuMatX& m, int n) {
	uint32_t seed = 1234u + n;
	m.SetSize(n, n);
	for (int i = 0; i < n; i++) {
		for (int j = 0; j <= i; j++) {
			seed = seed * 1664525u + 1013904223u;
			const float v = static_cast<float>(seed >> 8) / 8388608.0f - 1.0f;
			m[i][j] = m[j][i] = v;
		}
		m[i][i] += n;
	}
}

enum Factorisation { LU, CHOLESKY, LDLT };

bool Factor(kuMatX& m, Factorisation f, int* index) {
	switch (f) {
		case LU:
			return m.LU_Factor(index);
		case CHOLESKY:
			return m.Cholesky_Factor();
		default:
			return m.LDLT_Factor();
	}
}

void Solve(const kuMatX& m, Factorisation f, kuVecX& x, const kuVecX& b, const int* index) {
	switch (f) {
		case LU:
			m.LU_Solve(x, b, index);
			break;
		case CHOLESKY:
			m.Cholesky_Solve(x, b);
			break;
		default:
			m.LDLT_Solve(x, b);
			break;
	}
}

void BM_Factor(benchmark::State& state, Factorisation f) {
	const int n = static_cast<int>(state.range(0));
	kuMatX a, work;
	MakeSystem(a, n);
	int index[128];
	for (auto _ : state) {
		work = a;
		benchmark::DoNotOptimize(Factor(work, f, index));
		benchmark::ClobberMemory();
	}
}

void BM_Solve(benchmark::State& state, Factorisation f) {
	const int n = static_cast<int>(state.range(0));
	kuMatX a;
	MakeSystem(a, n);
	int index[128];
	Factor(a, f, index);
	kuVecX b, x;
	b.Random(n, 7);
	x.SetSize(n);
	for (auto _ : state) {
		Solve(a, f, x, b, index);
		benchmark::DoNotOptimize(x.ToFloatPtr());
		benchmark::ClobberMemory();
	}
}

void BM_EigenSymmetric(benchmark::State& state) {
	const int n = static_cast<int>(state.range(0));
	kuMatX a, work;
	MakeSystem(a, n);
	kuVecX values;
	for (auto _ : state) {
		work = a;
		benchmark::DoNotOptimize(work.Eigen_SolveSymmetric(values));
	}
}

void BM_InverseGaussJordan(benchmark::State& state) {
	const int n = static_cast<int>(state.range(0));
	kuMatX a, work;
	MakeSystem(a, n);
	for (auto _ : state) {
		work = a;
		benchmark::DoNotOptimize(work.Inverse_GaussJordan());
	}
}

}  // namespace

BENCHMARK_CAPTURE(BM_Factor, LU, LU)->Arg(10)->Arg(50)->Arg(100);
BENCHMARK_CAPTURE(BM_Factor, Cholesky, CHOLESKY)->Arg(10)->Arg(50)->Arg(100);
BENCHMARK_CAPTURE(BM_Factor, LDLT, LDLT)->Arg(10)->Arg(50)->Arg(100);
BENCHMARK_CAPTURE(BM_Solve, LU, LU)->Arg(10)->Arg(50)->Arg(100);
BENCHMARK_CAPTURE(BM_Solve, Cholesky, CHOLESKY)->Arg(10)->Arg(50)->Arg(100);
BENCHMARK_CAPTURE(BM_Solve, LDLT, LDLT)->Arg(10)->Arg(50)->Arg(100);
BENCHMARK(BM_EigenSymmetric)->Arg(10)->Arg(50)->Arg(100);
BENCHMARK(BM_InverseGaussJordan)->Arg(10)->Arg(50)->Arg(100);
