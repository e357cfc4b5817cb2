// Solve times of the two LCP solvers on bounded contact-like problems of physics size.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>

#include "kulib/math/Lcp.h"
#include "kulib/math/Math.h"

namespace {

struct Problem {
	kuMatX A;
	kuVecX b, lo, hi;
};

// Symmetric positive definite A (B Bt + I), a mix of contacts, boxed and unbounded rows.
void MakeProblem(Problem& p, int n) {
	uint32_t seed = 777u + n;
	auto next = [&seed]() {
		seed = seed * 1664525u + 1013904223u;
		return static_cast<float>(seed >> 8) / 8388608.0f - 1.0f;
	};
	kuMatX B(n, n);
	for (int i = 0; i < n * n; i++) {
		B.ToFloatPtr()[i] = next();
	}
	p.A.SetSize(n, n);
	for (int i = 0; i < n; i++) {
		for (int j = 0; j < n; j++) {
			float s = i == j ? 1.0f : 0.0f;
			for (int k = 0; k < n; k++) {
				s += B[i][k] * B[j][k];
			}
			p.A[i][j] = s;
		}
	}
	p.b.SetSize(n);
	p.lo.SetSize(n);
	p.hi.SetSize(n);
	for (int i = 0; i < n; i++) {
		p.b[i] = next() * n;
		switch (i % 3) {
			case 0:
				p.lo[i] = 0.0f;
				p.hi[i] = kuMath::INFINITY;
				break;
			case 1:
				p.lo[i] = -1.0f;
				p.hi[i] = 1.0f;
				break;
			default:
				p.lo[i] = (i % 9 == 2) ? -kuMath::INFINITY : -2.0f;
				p.hi[i] = (i % 9 == 2) ? kuMath::INFINITY : 2.0f;
				break;
		}
	}
}

void BM_Solve(benchmark::State& state, bool symmetric) {
	const int n = static_cast<int>(state.range(0));
	Problem p;
	MakeProblem(p, n);
	kuLCP* solver = symmetric ? kuLCP::AllocSymmetric() : kuLCP::AllocSquare();
	solver->SetMaxIterations(n * 4);
	kuVecX x(n);
	for (auto _ : state) {
		x.Zero();
		benchmark::DoNotOptimize(solver->Solve(p.A, x, p.b, p.lo, p.hi));
		benchmark::ClobberMemory();
	}
	delete solver;
}

}  // namespace

BENCHMARK_CAPTURE(BM_Solve, Square, false)->Arg(10)->Arg(50)->Arg(100);
BENCHMARK_CAPTURE(BM_Solve, Symmetric, true)->Arg(10)->Arg(50)->Arg(100);
