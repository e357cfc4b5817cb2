// Factor and solve times of the dense factorisations at the sizes physics uses, each
// against LAPACK's routine for the same work on the same matrix (Ku/Std pairs): sgetrf and
// sgetrs, spotrf and spotrs, ssytrf and ssytrs, ssyev, sgetri. The matrices are symmetric,
// so LAPACK's column order reads them as they are.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "bench/support/BenchMain.h"
#include "kulib/math/MatX.h"

// LAPACK's single-precision routines, as its Fortran interface exports them.
extern "C" {
// Fortran takes each argument by address, so even sizes and flags are passed as pointers. lda and
// ldb are the distance in floats between the starts of two columns, and info comes back as 0 on
// success.
void sgetrf_(const int* m, const int* n, float* a, const int* lda, int* ipiv, int* info);
void sgetrs_(const char* trans, const int* n, const int* nrhs, const float* a, const int* lda, const int* ipiv,
             float* b, const int* ldb, int* info);
void sgetri_(const int* n, float* a, const int* lda, const int* ipiv, float* work, const int* lwork, int* info);
void spotrf_(const char* uplo, const int* n, float* a, const int* lda, int* info);
void spotrs_(const char* uplo, const int* n, const int* nrhs, const float* a, const int* lda, float* b, const int* ldb,
             int* info);
void ssytrf_(const char* uplo, const int* n, float* a, const int* lda, int* ipiv, float* work, const int* lwork,
             int* info);
void ssytrs_(const char* uplo, const int* n, const int* nrhs, const float* a, const int* lda, const int* ipiv, float* b,
             const int* ldb, int* info);
void ssyev_(const char* jobz, const char* uplo, const int* n, float* a, const int* lda, float* w, float* work,
            const int* lwork, int* info);
}

namespace {

// Symmetric positive definite with a strong diagonal, so every factorisation succeeds.
void MakeSystem(kuMatX& m, int n) {
	// The seed depends on n alone, so each call for one size builds the same matrix. That is what
	// lets a Ku and a Std benchmark work on equal input without sharing it.
	uint32_t seed = 1234u + n;
	m.SetSize(n, n);
	for (int i = 0; i < n; i++) {
		for (int j = 0; j <= i; j++) {
			// Unsigned arithmetic wraps at 2^32 by definition, so the sequence is the same on each
			// platform. The next line drops the low 8 bits, the least random ones of such a
			// generator.
			seed = seed * 1664525u + 1013904223u;
			// The remaining 24 bits fit a float exactly. Dividing by 2^23 gives 0 up to just under
			// 2, so v lies in [-1, 1).
			const float v = static_cast<float>(seed >> 8) / 8388608.0f - 1.0f;
			m[i][j] = m[j][i] = v;
		}
		// This has to follow the inner loop, whose last pass (j == i) sets the diagonal. For n =
		// 10 the diagonal ends up in [9, 11), while the nine other entries of a row add up to at
		// most 9 in magnitude.
		m[i][i] += n;
	}
}

enum Factorisation { LU, CHOLESKY, LDLT };

// Factors m in place, so the caller loses the original matrix. Only LU writes index, its row
// exchanges; the other two leave it untouched.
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

// m must already hold the factors that Factor made with the same f, and for LU index must be the
// one filled by that call.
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

void KuFactor(benchmark::State& state, Factorisation f) {
	const int n = static_cast<int>(state.range(0));
	kuMatX a, work;
	MakeSystem(a, n);
	// One entry per row, so n may not exceed 128; the largest size registered below is 100.
	int index[128];
	for (auto _ : state) {
		// Factoring overwrites its matrix, so each iteration starts from a fresh copy. The copy is
		// timed, as it is in StdFactor.
		work = a;
		benchmark::DoNotOptimize(Factor(work, f, index));
		benchmark::ClobberMemory();
	}
}

void KuSolve(benchmark::State& state, Factorisation f) {
	const int n = static_cast<int>(state.range(0));
	kuMatX a;
	MakeSystem(a, n);
	int index[128];
	// Factored once before the loop, so the loop times the substitution alone.
	Factor(a, f, index);
	kuVecX b, x;
	// StdSolve passes the same size and seed, which gives both sides the same right-hand side.
	b.Random(n, 7);
	x.SetSize(n);
	for (auto _ : state) {
		Solve(a, f, x, b, index);
		benchmark::DoNotOptimize(x.ToFloatPtr());
		benchmark::ClobberMemory();
	}
}

void KuEigenSymmetric(benchmark::State& state) {
	const int n = static_cast<int>(state.range(0));
	kuMatX a, work;
	MakeSystem(a, n);
	kuVecX values;
	for (auto _ : state) {
		// The solver works in the matrix itself, so without this copy the second iteration would
		// start from the first one's result.
		work = a;
		benchmark::DoNotOptimize(work.Eigen_SolveSymmetric(values));
	}
}

void KuInverse(benchmark::State& state) {
	const int n = static_cast<int>(state.range(0));
	kuMatX a, work;
	MakeSystem(a, n);
	for (auto _ : state) {
		work = a;
		benchmark::DoNotOptimize(work.Inverse_GaussJordan());
	}
}

// The matrix packed densely for LAPACK (a kuMatX row may be padded).
std::vector<float> Dense(int n) {
	kuMatX a;
	MakeSystem(a, n);
	std::vector<float> dense(static_cast<size_t>(n * n));
	for (int i = 0; i < n; i++) {
		for (int j = 0; j < n; j++) {
			// Row i starts at i * n with no gap, so for n = 10 element [2][3] lands at 23. LAPACK
			// takes 23 as row 3 of column 2, which holds the same value by symmetry.
			dense[static_cast<size_t>(i * n + j)] = a[i][j];
		}
	}
	return dense;
}

// Factors a in place and returns LAPACK's info, 0 on success. The "L" calls read and overwrite
// just the lower triangle; ipiv is filled for LU and LDLT but not for Cholesky.
int LapackFactor(std::vector<float>& a, int n, Factorisation f, int* ipiv) {
	int info = 0;
	if (f == LU) {
		sgetrf_(&n, &n, a.data(), &n, ipiv, &info);
	} else if (f == CHOLESKY) {
		spotrf_("L", &n, a.data(), &n, &info);
	} else {
		// Workspace of 64 floats for each of up to 128 rows, 8192 floats or 32 KiB on the stack.
		// lwork tells ssytrf this size, so the two must change together.
		float work[128 * 64];
		const int lwork = 128 * 64;
		ssytrf_("L", &n, a.data(), &n, ipiv, work, &lwork, &info);
	}
	return info;
}

void StdFactor(benchmark::State& state, Factorisation f) {
	const int n = static_cast<int>(state.range(0));
	const std::vector<float> a = Dense(n);
	std::vector<float> work;
	int ipiv[128];
	for (auto _ : state) {
		work = a;
		benchmark::DoNotOptimize(LapackFactor(work, n, f, ipiv));
		benchmark::ClobberMemory();
	}
}

void StdSolve(benchmark::State& state, Factorisation f) {
	const int n = static_cast<int>(state.range(0));
	std::vector<float> a = Dense(n);
	int ipiv[128];
	LapackFactor(a, n, f, ipiv);
	kuVecX b;
	b.Random(n, 7);
	std::vector<float> x(static_cast<size_t>(n));
	const int one = 1;
	for (auto _ : state) {
		// LAPACK solves in place, replacing the right-hand side with the solution, so b is copied
		// in again on each iteration. This copy is part of the measured time.
		memcpy(x.data(), b.ToFloatPtr(), static_cast<size_t>(n) * sizeof(float));
		int info = 0;
		if (f == LU) {
			sgetrs_("N", &n, &one, a.data(), &n, ipiv, x.data(), &n, &info);
		} else if (f == CHOLESKY) {
			spotrs_("L", &n, &one, a.data(), &n, x.data(), &n, &info);
		} else {
			ssytrs_("L", &n, &one, a.data(), &n, ipiv, x.data(), &n, &info);
		}
		benchmark::DoNotOptimize(x.data());
		benchmark::ClobberMemory();
	}
}

// Eigenvalues and eigenvectors, as Eigen_SolveSymmetric gives both.
void StdEigenSymmetric(benchmark::State& state) {
	const int n = static_cast<int>(state.range(0));
	const std::vector<float> a = Dense(n);
	std::vector<float> work, values(static_cast<size_t>(n)), scratch(static_cast<size_t>(64 * n));
	const int lwork = 64 * n;
	for (auto _ : state) {
		work = a;
		int info = 0;
		// "V" asks for eigenvectors as well, which replace the matrix in work. The scratch space
		// must hold at least 3n - 1 floats; for n = 10 it has 640 against the 29 needed.
		ssyev_("V", "L", &n, work.data(), &n, values.data(), scratch.data(), &lwork, &info);
		benchmark::DoNotOptimize(info);
	}
}

void StdInverse(benchmark::State& state) {
	const int n = static_cast<int>(state.range(0));
	const std::vector<float> a = Dense(n);
	std::vector<float> work, scratch(static_cast<size_t>(64 * n));
	const int lwork = 64 * n;
	int ipiv[128];
	for (auto _ : state) {
		work = a;
		int info = 0;
		sgetrf_(&n, &n, work.data(), &n, ipiv, &info);
		// sgetri builds the inverse from the LU factors and pivots that sgetrf has just left in
		// work and ipiv, so the two calls together match the single Inverse_GaussJordan call.
		sgetri_(&n, work.data(), &n, ipiv, scratch.data(), &lwork, &info);
		benchmark::DoNotOptimize(info);
	}
}

const kuBenchAims benchAims("LAPACK's routine for the same work on the same matrix", {});

}  // namespace

// The first LU is only text for the benchmark's name, the second is the enumerator passed as f.
// Pairs keep the same label and sizes, so their names differ only in Ku and Std.
BENCHMARK_CAPTURE(KuFactor, LU, LU)->Arg(10)->Arg(50)->Arg(100);
BENCHMARK_CAPTURE(StdFactor, LU, LU)->Arg(10)->Arg(50)->Arg(100);
BENCHMARK_CAPTURE(KuFactor, Cholesky, CHOLESKY)->Arg(10)->Arg(50)->Arg(100);
BENCHMARK_CAPTURE(StdFactor, Cholesky, CHOLESKY)->Arg(10)->Arg(50)->Arg(100);
BENCHMARK_CAPTURE(KuFactor, LDLT, LDLT)->Arg(10)->Arg(50)->Arg(100);
BENCHMARK_CAPTURE(StdFactor, LDLT, LDLT)->Arg(10)->Arg(50)->Arg(100);
BENCHMARK_CAPTURE(KuSolve, LU, LU)->Arg(10)->Arg(50)->Arg(100);
BENCHMARK_CAPTURE(StdSolve, LU, LU)->Arg(10)->Arg(50)->Arg(100);
BENCHMARK_CAPTURE(KuSolve, Cholesky, CHOLESKY)->Arg(10)->Arg(50)->Arg(100);
BENCHMARK_CAPTURE(StdSolve, Cholesky, CHOLESKY)->Arg(10)->Arg(50)->Arg(100);
BENCHMARK_CAPTURE(KuSolve, LDLT, LDLT)->Arg(10)->Arg(50)->Arg(100);
BENCHMARK_CAPTURE(StdSolve, LDLT, LDLT)->Arg(10)->Arg(50)->Arg(100);
BENCHMARK(KuEigenSymmetric)->Arg(10)->Arg(50)->Arg(100);
BENCHMARK(StdEigenSymmetric)->Arg(10)->Arg(50)->Arg(100);
BENCHMARK(KuInverse)->Arg(10)->Arg(50)->Arg(100);
BENCHMARK(StdInverse)->Arg(10)->Arg(50)->Arg(100);
