// Solve times of the two LCP solvers on bounded contact-like problems of physics size, each
// against the floor of its work in the same run (Ku/Std pairs): LAPACK factoring and solving
// the same system without bounds (sgetrf and sgetrs beside the square solver, spotrf and
// spotrs beside the symmetric one).

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "bench/support/BenchMain.h"
#include "kulib/math/Lcp.h"
#include "kulib/math/Math.h"

extern "C" {
void sgetrf_(const int* m, const int* n, float* a, const int* lda, int* ipiv, int* info);
void sgetrs_(const char* trans, const int* n, const int* nrhs, const float* a, const int* lda, const int* ipiv,
             float* b, const int* ldb, int* info);
void spotrf_(const char* uplo, const int* n, float* a, const int* lda, int* info);
void spotrs_(const char* uplo, const int* n, const int* nrhs, const float* a, const int* lda, float* b, const int* ldb,
             int* info);
}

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

void KuSolve(benchmark::State& state, bool symmetric) {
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

// The same matrix (symmetric: LAPACK's column order reads it as it is) factored and solved
// without bounds.
void StdSolve(benchmark::State& state, bool symmetric) {
	const int n = static_cast<int>(state.range(0));
	Problem p;
	MakeProblem(p, n);
	std::vector<float> a(static_cast<size_t>(n * n)), work, x(static_cast<size_t>(n));
	for (int i = 0; i < n; i++) {
		for (int j = 0; j < n; j++) {
			a[static_cast<size_t>(i * n + j)] = p.A[i][j];
		}
	}
	int ipiv[128];
	const int one = 1;
	for (auto _ : state) {
		work = a;
		memcpy(x.data(), p.b.ToFloatPtr(), static_cast<size_t>(n) * sizeof(float));
		int info = 0;
		if (symmetric) {
			spotrf_("L", &n, work.data(), &n, &info);
			spotrs_("L", &n, &one, work.data(), &n, x.data(), &n, &info);
		} else {
			sgetrf_(&n, &n, work.data(), &n, ipiv, &info);
			sgetrs_("N", &n, &one, work.data(), &n, ipiv, x.data(), &n, &info);
		}
		benchmark::DoNotOptimize(x.data());
		benchmark::ClobberMemory();
	}
}

const kuBenchAims benchAims("LAPACK solving the same system without bounds", {});

}  // namespace

BENCHMARK_CAPTURE(KuSolve, Square, false)->Arg(10)->Arg(50)->Arg(100);
BENCHMARK_CAPTURE(StdSolve, Square, false)->Arg(10)->Arg(50)->Arg(100);
BENCHMARK_CAPTURE(KuSolve, Symmetric, true)->Arg(10)->Arg(50)->Arg(100);
BENCHMARK_CAPTURE(StdSolve, Symmetric, true)->Arg(10)->Arg(50)->Arg(100);
