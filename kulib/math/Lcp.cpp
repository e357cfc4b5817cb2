// Incremental pivoting solvers of the box-constrained LCP. Both share one
// procedure: unbounded variables are solved first, then every bounded one is
// added at force 0 and driven until its acceleration is zero or a bound stops it,
// keeping the factor of the clamped block current as variables enter and leave.

#include "kulib/math/Lcp.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "kulib/CVar.h"
#include "kulib/CmdSystem.h"
#include "kulib/Heap.h"
#include "kulib/Lib.h"
#include "kulib/Str.h"
#include "kulib/math/Math.h"

static kuCVar lcp_showFailures("lcp_showFailures", "0", CVAR_BOOL | CVAR_STATIC, "show LCP solver failures",
                               kuCmdSystem::ArgCompletion_Boolean);

static const float LCP_BOUND_EPSILON = 1e-5f;
static const float LCP_ACCEL_EPSILON = 1e-5f;
static const float LCP_DELTA_ACCEL_EPSILON = 1e-9f;
static const float LCP_DELTA_FORCE_EPSILON = 1e-9f;
// Side code, times the usual -1 or +1, of a variable at a bound that could not join the clamped set
// while the current variable is driven; it takes no part in limiting that drive.
static const int SITTING_OUT = 2;
// Rounding leaves changes and pivots that are zero in exact arithmetic (a variable that depends on the
// clamped ones, as redundant constraints give) at about this much of the magnitude of the terms they
// were summed from; below it they count as zero.
static const float LCP_RELATIVE_EPSILON = 1e-5f;

// Too small to divide by; NaN counts as too small.
static inline bool BadPivot(float p) {
	return !(std::fabs(p) >= kuMath::FLT_SMALLEST_NON_DENORMAL);
}

//================ kernels ================

static float DotProduct_SIMD(const float* a, const float* b, int count) {
	float s0 = 0.0f, s1 = 0.0f, s2 = 0.0f, s3 = 0.0f;
	int i = 0;
	for (; i + 4 <= count; i += 4) {
		s0 += a[i + 0] * b[i + 0];
		s1 += a[i + 1] * b[i + 1];
		s2 += a[i + 2] * b[i + 2];
		s3 += a[i + 3] * b[i + 3];
	}
	for (; i < count; i++) {
		s0 += a[i] * b[i];
	}
	return (s0 + s1) + (s2 + s3);
}

// DotProduct_SIMD, and the sum of the magnitudes of its terms, in one pass.
static float DotProductAndMagnitude_SIMD(const float* a, const float* b, int count, float& magnitude) {
	float s0 = 0.0f, s1 = 0.0f, s2 = 0.0f, s3 = 0.0f;
	float m0 = 0.0f, m1 = 0.0f, m2 = 0.0f, m3 = 0.0f;
	int i = 0;
	for (; i + 4 <= count; i += 4) {
		const float p0 = a[i + 0] * b[i + 0];
		const float p1 = a[i + 1] * b[i + 1];
		const float p2 = a[i + 2] * b[i + 2];
		const float p3 = a[i + 3] * b[i + 3];
		s0 += p0;
		s1 += p1;
		s2 += p2;
		s3 += p3;
		m0 += std::fabs(p0);
		m1 += std::fabs(p1);
		m2 += std::fabs(p2);
		m3 += std::fabs(p3);
	}
	for (; i < count; i++) {
		const float p = a[i] * b[i];
		s0 += p;
		m0 += std::fabs(p);
	}
	magnitude = (m0 + m1) + (m2 + m3);
	return (s0 + s1) + (s2 + s3);
}

static void Multiply_SIMD(float* dst, const float* s0, const float* s1, int count) {
	for (int i = 0; i < count; i++) {
		dst[i] = s0[i] * s1[i];
	}
}

static void MultiplyAdd_SIMD(float* dst, float c, const float* src, int count) {
	for (int i = 0; i < count; i++) {
		dst[i] += c * src[i];
	}
}

// Doolittle LU without pivoting of the leading n x n block.
static bool LU_Factor_SIMD(kuMatX& m, kuVecX& invDiag, int n) {
	for (int i = 0; i < n; i++) {
		const float p = m[i][i];
		if (BadPivot(p)) {
			return false;
		}
		invDiag[i] = 1.0f / p;
		for (int j = i + 1; j < n; j++) {
			float* rowJ = m[j];
			const float* rowI = m[i];
			const float l = rowJ[i] * invDiag[i];
			rowJ[i] = l;
			for (int k = i + 1; k < n; k++) {
				rowJ[k] -= rowI[k] * l;
			}
		}
	}
	return true;
}

// L D Lt of the leading n x n block of a symmetric m, read from the lower triangle.
static bool LDLT_Factor_SIMD(kuMatX& m, kuVecX& invDiag, int n) {
	KU_SCRATCH_SCOPE;
	float* v = KU_SCRATCH_FLOATS(n);
	for (int i = 0; i < n; i++) {
		float* rowI = m[i];
		for (int k = 0; k < i; k++) {
			v[k] = rowI[k] * m[k][k];
		}
		const float d = rowI[i] - DotProduct_SIMD(rowI, v, i);
		if (BadPivot(d)) {
			return false;
		}
		rowI[i] = d;
		invDiag[i] = 1.0f / d;
		for (int j = i + 1; j < n; j++) {
			float* rowJ = m[j];
			rowJ[i] = (rowJ[i] - DotProduct_SIMD(rowJ, v, i)) * invDiag[i];
		}
	}
	return true;
}

// x[skip..n-1] of L x = b with the unit lower triangle; x[0..skip-1] are taken as solved.
static void LowerTriangularSolve_SIMD(const kuMatX& L, float* x, const float* b, int n, int skip) {
	for (int i = skip; i < n; i++) {
		x[i] = b[i] - DotProduct_SIMD(L[i], x, i);
	}
}

// Lt x = b with the unit lower triangle read by columns.
static void LowerTriangularSolveTranspose_SIMD(const kuMatX& L, float* x, const float* b, int n) {
	for (int i = n - 1; i >= 0; i--) {
		float s = b[i];
		for (int j = i + 1; j < n; j++) {
			s -= L[j][i] * x[j];
		}
		x[i] = s;
	}
}

// The longest step with which variable d may be driven in direction dir, and what limits it.
// deltaANoise[i] is what rounding may leave in deltaA[i] and deltaFNoise what it may leave in a
// force change; smaller changes count as zero. Limits that rounding put slightly behind the
// current point give a step of 0, which still changes the limiting variable's state. A step that
// nothing limits comes back as 0 with limit d: d cannot be driven.
static void GetMaxStep_SIMD(const float* f, const float* a, const float* deltaF, const float* deltaA,
                            const float* deltaANoise, float deltaFNoise, const float* lo, const float* hi,
                            const int* side, int numUnbounded, int numClamped, int d, float dir, float& maxStep,
                            int& limit, int& limitSide) {
	// d's own acceleration reaches zero only when it moves towards zero; a change that is only rounding
	// (d depends on the clamped set) or that moves away leaves the step to the bounds
	const float zeroStep = dir * deltaA[d] > LCP_DELTA_ACCEL_EPSILON ? -a[d] / deltaA[d] : kuMath::INFINITY;
	const bool responds = dir * deltaA[d] > deltaANoise[d];
	maxStep = responds ? zeroStep : kuMath::INFINITY;
	limit = d;
	limitSide = 0;

	if (std::fabs(dir) > LCP_DELTA_FORCE_EPSILON) {
		const float bnd = dir < 0.0f ? lo[d] : hi[d];
		if (std::fabs(bnd) != kuMath::INFINITY) {
			const float s = std::max((bnd - f[d]) / dir, 0.0f);
			if (s < maxStep) {
				maxStep = s;
				limit = d;
				limitSide = dir < 0.0f ? -1 : 1;
			}
		}
	}

	for (int i = numUnbounded; i < numClamped; i++) {
		if (std::fabs(deltaF[i]) > deltaFNoise) {
			const float bnd = deltaF[i] < 0.0f ? lo[i] : hi[i];
			if (std::fabs(bnd) != kuMath::INFINITY) {
				const float s = std::max((bnd - f[i]) / deltaF[i], 0.0f);
				if (s < maxStep) {
					maxStep = s;
					limit = i;
					limitSide = deltaF[i] < 0.0f ? -1 : 1;
				}
			}
		}
	}

	for (int i = numClamped; i < d; i++) {
		if (side[i] == SITTING_OUT || side[i] == -SITTING_OUT) {
			continue;
		}
		// a variable held strictly between its bounds (it depended on the clamped set when it was met)
		// keeps a zero acceleration only by becoming clamped as soon as its acceleration moves; an
		// ignored one, fixed by bounds that meet, never leaves
		const bool between = f[i] > lo[i] + LCP_BOUND_EPSILON && f[i] < hi[i] - LCP_BOUND_EPSILON;
		const bool room = (lo[i] < -LCP_BOUND_EPSILON || hi[i] > LCP_BOUND_EPSILON) && lo[i] < hi[i];
		const bool candidate =
		    between ? std::fabs(deltaA[i]) > deltaANoise[i] : side[i] * deltaA[i] > deltaANoise[i] && room;
		if (candidate) {
			const float s = std::max(-a[i] / deltaA[i], 0.0f);
			if (s < maxStep) {
				maxStep = s;
				limit = i;
				limitSide = 0;
			}
		}
	}

	// a bound limits the step, but d's acceleration, small as its change is, crosses zero first: d is done there
	if (!responds && zeroStep < maxStep && maxStep < kuMath::INFINITY) {
		maxStep = zeroStep;
		limit = d;
		limitSide = 0;
	}

	if (maxStep >= kuMath::INFINITY) {
		maxStep = 0.0f;
		limit = d;
		limitSide = 0;
	}
}

//================ shared work state and procedure ================

namespace {

// Work data of one Solve. Storage is owned and grows to the largest problem seen, so a
// solve takes no heap memory once the solver has reached its working size.
class kuLCPWork {
public:
	kuMatX matrix;  // copy of A's leading n x n block, permuted by Swap
	kuVecX b, lo, hi, f, a, deltaF, deltaA, deltaANoise, invDiagonal, result, scratch0, scratch1, scratch2, scratch3;
	float deltaFNoise = 0.0f;
	kuMatX clampedFactor;
	float** rows = nullptr;
	int* boxIndex = nullptr;  // null when the problem has no coupling
	int* side = nullptr;
	int* order = nullptr;
	int numUnbounded = 0;
	int numClamped = 0;

	~kuLCPWork() {
		Mem_Free16(rows);
		Mem_Free16(ints);
	}

	void Reserve(int n) {
		if (n > capacity) {
			Mem_Free16(rows);
			Mem_Free16(ints);
			rows = static_cast<float**>(Mem_Alloc16(n * sizeof(float*), TAG_LCP));
			ints = static_cast<int*>(Mem_Alloc16(3 * n * sizeof(int), TAG_LCP));
			if (rows == nullptr || ints == nullptr) {
				kuLib::FatalError("kuLCP: out of memory for %d variables", n);
			}
			capacity = n;
		}
		side = ints;
		order = ints + capacity;
		boxStorage = ints + 2 * capacity;
	}

	void SetBoxIndex(const int* in, int n) {
		if (in == nullptr) {
			boxIndex = nullptr;
			return;
		}
		boxIndex = boxStorage;
		memcpy(boxIndex, in, n * sizeof(int));
	}

	// Exchanges the variables at positions i and j.
	void Swap(int i, int j) {
		if (i == j) {
			return;
		}
		float* rp = rows[i];
		rows[i] = rows[j];
		rows[j] = rp;
		const int n = matrix.GetNumRows();
		for (int r = 0; r < n; r++) {
			float* row = matrix[r];
			const float t = row[i];
			row[i] = row[j];
			row[j] = t;
		}
		SwapFloat(b, i, j);
		SwapFloat(lo, i, j);
		SwapFloat(hi, i, j);
		SwapFloat(a, i, j);
		SwapFloat(f, i, j);
		if (boxIndex != nullptr) {
			SwapInt(boxIndex, i, j);
		}
		SwapInt(side, i, j);
		SwapInt(order, i, j);
	}

	// deltaA over the positions numClamped .. d for the force change in deltaF, with what rounding
	// may leave in each; and what it may leave in a force change.
	void CalcAccelerationDelta(int d) {
		const int nc = numClamped;
		const float* df = deltaF.ToFloatPtr();
		float largestForce = std::fabs(df[d]);
		for (int k = 0; k < nc; k++) {
			largestForce = std::max(largestForce, std::fabs(df[k]));
		}
		deltaFNoise = std::max(LCP_DELTA_FORCE_EPSILON, LCP_RELATIVE_EPSILON * largestForce);
		for (int j = nc; j <= d; j++) {
			const float* row = rows[j];
			float magnitude;
			deltaA[j] = DotProductAndMagnitude_SIMD(row, df, nc, magnitude) + row[d] * df[d];
			magnitude += std::fabs(row[d] * df[d]);
			deltaANoise[j] = std::max(LCP_DELTA_ACCEL_EPSILON, LCP_RELATIVE_EPSILON * magnitude);
		}
	}

	// Completes the bordering of the factor at position numClamped with pivot d, which was summed
	// from terms of the given magnitude. A pivot that is only rounding belongs to a variable that
	// depends on the clamped set and would make every later force huge: false, with the set left
	// as it was (a pivot that is exactly zero is reported).
	bool AddPivot(const char* solverName, float d, float magnitude) {
		const int nc = numClamped;
		if (BadPivot(d)) {
			kuLib::Printf("%s::AddClamped: updating factorization failed\n", solverName);
			return false;
		}
		if (std::fabs(d) <= LCP_RELATIVE_EPSILON * magnitude) {
			return false;
		}
		clampedFactor[nc][nc] = d;
		invDiagonal[nc] = 1.0f / d;
		numClamped++;
		return true;
	}

	// A variable met with a zero acceleration that depends on the clamped set stays where it is,
	// outside the set; it joins the set once its acceleration moves (GetMaxStep_SIMD).
	void Hold(int i) { side[i] = f[i] >= hi[i] - LCP_BOUND_EPSILON ? 1 : -1; }

	// A variable that cannot be driven is fixed where it stands: at force 0 when it could not move at all,
	// else at the force its earlier steps reached, which the clamped accelerations already account for.
	void Ignore(int i) {
		hi[i] = f[i];
		lo[i] = f[i];
		side[i] = -1;
	}

private:
	static void SwapFloat(kuVecX& v, int i, int j) {
		const float t = v[i];
		v[i] = v[j];
		v[j] = t;
	}
	static void SwapInt(int* v, int i, int j) {
		const int t = v[i];
		v[i] = v[j];
		v[j] = t;
	}

	int* ints = nullptr;
	int* boxStorage = nullptr;
	int capacity = 0;
};

// deltaF for driving d in direction dir: every clamped acceleration stays unchanged.
template <class S>
void CalcForceDelta(S& solver, int d, float dir) {
	kuLCPWork& w = solver.work;
	const int nc = w.numClamped;
	w.deltaF[d] = dir;
	if (nc <= 0) {
		return;
	}
	solver.SolveClampedColumn(d);
	if (dir > 0.0f) {
		for (int k = 0; k < nc; k++) {
			w.deltaF[k] = -w.deltaF[k];
		}
	}
}

// After a tiny pivot in a removal the clamped block is factored afresh; false when that fails too.
template <class S>
bool RefactorAfterRemoval(S& solver) {
	if (solver.FactorClamped()) {
		return true;
	}
	kuLib::Printf("%s::RemoveClamped: updating factorization failed\n", S::Name());
	return false;
}

// The procedure of both solvers; S supplies the factor operations and its name.
template <class S>
bool SolveProcedure(S& solver, const kuMatX& A, kuVecX& x, const kuVecX& bIn, const kuVecX& loIn, const kuVecX& hiIn,
                    const int* boxIndexIn) {
	kuLCPWork& w = solver.work;
	const char* name = S::Name();
	const int n = A.GetNumRows();

	if (A.GetNumColumns() < n || x.GetSize() < n || bIn.GetSize() < n || loIn.GetSize() < n || hiIn.GetSize() < n) {
		kuLib::Printf("%s::Solve: problem sizes do not match the %d variables\n", name, n);
		return false;
	}
	if (boxIndexIn != nullptr) {
		for (int i = 0; i < n; i++) {
			if (boxIndexIn[i] >= n) {
				kuLib::Printf("%s::Solve: box index %d of variable %d out of range\n", name, boxIndexIn[i], i);
				return false;
			}
		}
	}

	// NaN in the data would only come back as NaN forces or silently ignored rows
	for (int i = 0; i < n; i++) {
		bool finite = std::isfinite(bIn[i]) && !std::isnan(loIn[i]) && !std::isnan(hiIn[i]);
		for (int j = 0; j < n && finite; j++) {
			finite = std::isfinite(A[i][j]);
		}
		if (!finite) {
			kuLib::Printf("%s::Solve: problem data of variable %d is not finite\n", name, i);
			return false;
		}
	}

	// set-up; A is copied so the caller's matrix is never permuted
	w.Reserve(n);
	w.matrix.SetSize(n, n);
	for (int r = 0; r < n; r++) {
		memcpy(w.matrix[r], A[r], n * sizeof(float));
	}
	w.f.Zero(n);
	w.a.Zero(n);
	w.b.SetSize(n);
	w.lo.SetSize(n);
	w.hi.SetSize(n);
	w.result.SetSize(n);
	for (int i = 0; i < n; i++) {
		w.b[i] = bIn[i];
		w.lo[i] = loIn[i];
		w.hi[i] = hiIn[i];
		w.result[i] = x[i];
	}
	w.SetBoxIndex(boxIndexIn, n);
	for (int r = 0; r < n; r++) {
		w.rows[r] = w.matrix[r];
		w.order[r] = r;
		w.side[r] = 0;
	}

	// unbounded variables to the front
	w.numUnbounded = 0;
	for (int i = 0; i < n; i++) {
		if (w.lo[i] == -kuMath::INFINITY && w.hi[i] == kuMath::INFINITY) {
			w.Swap(w.numUnbounded, i);
			w.numUnbounded++;
		}
	}

	// coupled variables to the back
	int firstBoxed = n;
	if (w.boxIndex != nullptr) {
		for (int i = n - 1; i >= w.numUnbounded; i--) {
			if (w.boxIndex[i] >= 0) {
				firstBoxed--;
				w.Swap(firstBoxed, i);
			}
		}
	}

	w.clampedFactor.SetSize(n, n);
	w.invDiagonal.SetSize(n);
	solver.Setup(n);

	w.numClamped = w.numUnbounded;
	if (w.numUnbounded > 0) {
		if (!solver.FactorClamped()) {
			kuLib::Printf("%s::Solve: unbounded factorization failed\n", name);
			return false;
		}
		solver.SolveClamped(w.f, w.b.ToFloatPtr());
		if (w.numUnbounded == n) {
			for (int k = 0; k < n; k++) {
				if (!std::isfinite(w.f[k])) {
					kuLib::Printf("%s::Solve: forces are not finite\n", name);
					return false;
				}
			}
			x.SetSize(n);
			for (int k = 0; k < n; k++) {
				x[w.order[k]] = w.f[k];
			}
			return true;
		}
	}

	w.deltaF.Zero(n);
	w.deltaA.Zero(n);
	w.deltaANoise.Zero(n);
	kuStr failText;
	int numIgnored = 0;

	for (int i = w.numUnbounded; i < n; i++) {
		solver.NewRightHandSide();

		if (i == firstBoxed) {
			for (int k = 0; k < firstBoxed; k++) {
				w.result[w.order[k]] = w.f[k];
			}
			for (int k = firstBoxed; k < n; k++) {
				const float s = w.result[w.boxIndex[k]];
				if (w.lo[k] != -kuMath::INFINITY) {
					w.lo[k] = -std::fabs(w.lo[k] * s);
				}
				if (w.hi[k] != kuMath::INFINITY) {
					w.hi[k] = std::fabs(w.hi[k] * s);
				}
			}
		}

		w.a[i] = DotProduct_SIMD(w.rows[i], w.f.ToFloatPtr(), i) - w.b[i];

		if (w.lo[i] >= -LCP_BOUND_EPSILON && w.a[i] >= -LCP_ACCEL_EPSILON) {
			w.side[i] = -1;
			continue;
		}
		if (w.hi[i] <= LCP_BOUND_EPSILON && w.a[i] <= LCP_ACCEL_EPSILON) {
			w.side[i] = 1;
			continue;
		}
		if (std::fabs(w.a[i]) <= LCP_ACCEL_EPSILON) {
			w.side[i] = 0;
			const int nc = w.numClamped;
			if (!solver.AddClamped(i, false)) {
				w.Hold(nc);  // it depends on the clamped set; AddClamped moved it to position nc
			}
			continue;
		}

		bool limitReached = solver.GetMaxIterations() <= 0;
		bool factorFailed = false;
		int leftAtZeroStep = -1;  // caller's index of the variable that a zero step took out of the clamped set
		for (int iteration = 0; !limitReached;) {
			if (iteration > 0 && std::fabs(w.a[i]) <= LCP_ACCEL_EPSILON) {
				// its acceleration reached zero in the step another variable limited, as rounding
				// splits a tie between dependent variables: it is done where it stands
				w.side[i] = 0;
				const int nc = w.numClamped;
				if (!solver.AddClamped(i, false)) {
					w.Hold(nc);
				}
				break;
			}
			const float dir = w.a[i] <= 0.0f ? 1.0f : -1.0f;
			CalcForceDelta(solver, i, dir);
			w.CalcAccelerationDelta(i);

			float maxStep;
			int limit, limitSide;
			GetMaxStep_SIMD(w.f.ToFloatPtr(), w.a.ToFloatPtr(), w.deltaF.ToFloatPtr(), w.deltaA.ToFloatPtr(),
			                w.deltaANoise.ToFloatPtr(), w.deltaFNoise, w.lo.ToFloatPtr(), w.hi.ToFloatPtr(), w.side,
			                w.numUnbounded, w.numClamped, i, dir, maxStep, limit, limitSide);
			// a zero step that another variable limits still changes that variable's state
			if (!(maxStep > 0.0f) && limit == i) {
				w.Ignore(i);
				numIgnored++;
				break;
			}
			const bool zeroStep = !(maxStep > 0.0f);
			if (zeroStep && limitSide == 0 && w.order[limit] == leftAtZeroStep) {
				// it left the clamped set in the zero step before: taking it back would only cycle
				w.side[limit] *= SITTING_OUT;
				iteration++;
				limitReached = iteration >= solver.GetMaxIterations();
				continue;
			}
			leftAtZeroStep = zeroStep && limitSide != 0 ? w.order[limit] : -1;

			MultiplyAdd_SIMD(w.f.ToFloatPtr(), maxStep, w.deltaF.ToFloatPtr(), w.numClamped);
			w.f[i] += maxStep * w.deltaF[i];
			MultiplyAdd_SIMD(w.a.ToFloatPtr() + w.numClamped, maxStep, w.deltaA.ToFloatPtr() + w.numClamped,
			                 i - w.numClamped + 1);

			const int oldSide = w.side[limit];
			w.side[limit] = limitSide;
			if (limitSide == 0) {
				w.a[limit] = 0.0f;
				const int nc = w.numClamped;
				if (!solver.AddClamped(limit, limit == i)) {
					// it depends on the clamped set after all: held where it is, now at position nc
					if (limit == i) {
						w.Hold(nc);
						break;
					}
					// the same zero step would come back at once: it sits out the rest of this drive
					w.side[nc] = SITTING_OUT * oldSide;
				} else if (limit == i) {
					break;
				}
			} else {
				w.f[limit] = limitSide < 0 ? w.lo[limit] : w.hi[limit];
				if (limit == i) {
					break;
				}
				if (!solver.RemoveClamped(limit)) {
					// the clamped set can no longer be factored: the forces found so far are the result
					factorFailed = true;
					break;
				}
			}
			iteration++;
			limitReached = iteration >= solver.GetMaxIterations();
		}
		for (int k = w.numClamped; k < i; k++) {
			if (w.side[k] == SITTING_OUT || w.side[k] == -SITTING_OUT) {
				w.side[k] /= SITTING_OUT;
			}
		}
		if (limitReached) {
			failText.Format("max iterations %d", solver.GetMaxIterations());
			break;
		}
		if (factorFailed) {
			break;
		}
	}

	if ((numIgnored > 0 || failText.Length() > 0) && lcp_showFailures.GetBool()) {
		if (numIgnored > 0) {
			kuLib::Printf("%s::Solve: %d of %d bounded variables ignored\n", name, numIgnored, n - w.numUnbounded);
		}
		if (failText.Length() > 0) {
			kuLib::Printf("%s::Solve: %s (%d of %d bounded variables ignored)\n", name, failText.c_str(), numIgnored,
			              n - w.numUnbounded);
		}
	}

	for (int k = 0; k < n; k++) {
		if (!std::isfinite(w.f[k])) {
			kuLib::Printf("%s::Solve: forces are not finite\n", name);
			return false;
		}
	}
	for (int k = 0; k < n; k++) {
		x[w.order[k]] = w.f[k];
	}
	return true;
}

}  // namespace

//================ square solver ================

// General square A; an LU factor of the clamped block without pivoting.
class kuLCP_Square : public kuLCP {
public:
	bool Solve(const kuMatX& A, kuVecX& x, const kuVecX& b, const kuVecX& lo, const kuVecX& hi,
	           const int* boxIndex) override {
		return SolveProcedure(*this, A, x, b, lo, hi, boxIndex);
	}

	static const char* Name() { return "kuLCP_Square"; }
	void Setup(int n) {}
	void NewRightHandSide() {}

	bool FactorClamped() {
		const int nc = work.numClamped;
		for (int r = 0; r < nc; r++) {
			memcpy(work.clampedFactor[r], work.rows[r], nc * sizeof(float));
		}
		return LU_Factor_SIMD(work.clampedFactor, work.invDiagonal, nc);
	}

	void SolveClamped(kuVecX& x, const float* rhs) {
		const int nc = work.numClamped;
		if (nc <= 0) {
			return;
		}
		const kuMatX& F = work.clampedFactor;
		LowerTriangularSolve_SIMD(F, x.ToFloatPtr(), rhs, nc, 0);
		for (int i = nc - 1; i >= 0; i--) {
			float s = x[i];
			for (int j = i + 1; j < nc; j++) {
				s -= F[i][j] * x[j];
			}
			x[i] = s * work.invDiagonal[i];
		}
	}

	// False, with the variable left at position numClamped outside the clamped set, when
	// its pivot vanishes.
	bool AddClamped(int r, bool useCache) {
		kuLCPWork& w = work;
		const int nc = w.numClamped;
		w.Swap(nc, r);
		kuMatX& F = w.clampedFactor;
		for (int j = 0; j < nc; j++) {
			float s = w.rows[nc][j];
			for (int k = 0; k < j; k++) {
				s -= F[nc][k] * F[k][j];
			}
			F[nc][j] = s * w.invDiagonal[j];
		}
		for (int i = 0; i <= nc; i++) {
			float s = w.rows[i][nc];
			for (int k = 0; k < i; k++) {
				s -= F[i][k] * F[k][nc];
			}
			F[i][nc] = s;
		}
		float magnitude = std::fabs(w.rows[nc][nc]);
		for (int k = 0; k < nc; k++) {
			magnitude += std::fabs(F[nc][k] * F[k][nc]);
		}
		return w.AddPivot(Name(), F[nc][nc], magnitude);
	}

	// Two rank-one updates of the LU factor for the changed row and column r; when one
	// meets a tiny pivot the block is factored afresh instead. False when that fails too.
	bool RemoveClamped(int r) {
		kuLCPWork& w = work;
		if (r >= w.numClamped) {
			return true;
		}
		w.numClamped--;
		const int n = w.numClamped;
		if (r == n) {
			return true;
		}
		kuMatX& F = w.clampedFactor;
		w.scratch0.SetSize(n);
		w.scratch1.SetSize(n);
		w.scratch2.SetSize(n);
		w.scratch3.SetSize(n);
		kuVecX& c = w.scratch0;
		kuVecX& v = w.scratch1;
		kuVecX& e1 = w.scratch2;
		kuVecX& e2 = w.scratch3;
		for (int k = 0; k < n; k++) {
			c[k] = -w.rows[k][r];
			v[k] = -w.rows[r][k];
			e1[k] = e2[k] = 0.0f;
		}
		e1[r] = e2[r] = 1.0f;

		w.Swap(r, n);
		for (int k = 0; k < n; k++) {
			c[k] += w.rows[k][r];
			v[k] += w.rows[r][k];
		}
		v[r] = 0.0f;

		for (int i = 0; i < r; i++) {
			F[i][r] += c[i];
			const float t = v[i] * w.invDiagonal[i];
			for (int j = i + 1; j < n; j++) {
				v[j] -= F[i][j] * t;
			}
			for (int j = i + 1; j < n; j++) {
				c[j] -= F[j][i] * c[i];
			}
			F[r][i] += t;
		}

		for (int i = r; i < n; i++) {
			const float d1 = F[i][i] + c[i] * e1[i];
			if (BadPivot(d1)) {
				return Refactor();
			}
			const float p = e1[i] / d1;
			const float d2 = d1 + e2[i] * v[i];
			if (BadPivot(d2)) {
				return Refactor();
			}
			F[i][i] = d2;
			w.invDiagonal[i] = 1.0f / d2;
			const float q = v[i] / d2;
			for (int j = i + 1; j < n; j++) {
				const float t = F[i][j] + e1[j] * c[i];
				e1[j] -= p * t;
				const float t2 = t + e2[i] * v[j];
				v[j] -= q * t2;
				F[i][j] = t2;
			}
			for (int j = i + 1; j < n; j++) {
				c[j] -= c[i] * F[j][i];
				const float y = F[j][i] + p * c[j];
				e2[j] -= e2[i] * y;
				F[j][i] = y + q * e2[j];
			}
		}
		return true;
	}

	// deltaF[0 .. numClamped-1] = (clamped block)^-1 * column d.
	void SolveClampedColumn(int d) {
		kuLCPWork& w = work;
		const int nc = w.numClamped;
		w.scratch0.SetSize(nc);
		for (int k = 0; k < nc; k++) {
			w.scratch0[k] = w.rows[k][d];
		}
		SolveClamped(w.deltaF, w.scratch0.ToFloatPtr());
	}

	kuLCPWork work;

private:
	bool Refactor() { return RefactorAfterRemoval(*this); }
};

//================ symmetric solver ================

// Symmetric A; an L D Lt factor of the clamped block with the forward substitution
// of the current right-hand side cached.
class kuLCP_Symmetric : public kuLCP {
public:
	bool Solve(const kuMatX& A, kuVecX& x, const kuVecX& b, const kuVecX& lo, const kuVecX& hi,
	           const int* boxIndex) override {
		return SolveProcedure(*this, A, x, b, lo, hi, boxIndex);
	}

	static const char* Name() { return "kuLCP_Symmetric"; }

	void Setup(int n) {
		work.clampedFactor.Zero();
		forwardCache.Zero(n);
		scaledCache.Zero(n);
		cacheValidRows = 0;
	}
	void NewRightHandSide() { cacheValidRows = 0; }

	bool FactorClamped() {
		cacheValidRows = 0;
		const int nc = work.numClamped;
		for (int r = 0; r < nc; r++) {
			memcpy(work.clampedFactor[r], work.rows[r], nc * sizeof(float));
		}
		return LDLT_Factor_SIMD(work.clampedFactor, work.invDiagonal, nc);
	}

	void SolveClamped(kuVecX& x, const float* rhs) {
		const int nc = work.numClamped;
		if (cacheValidRows < nc) {
			LowerTriangularSolve_SIMD(work.clampedFactor, forwardCache.ToFloatPtr(), rhs, nc, cacheValidRows);
		}
		Multiply_SIMD(scaledCache.ToFloatPtr(), forwardCache.ToFloatPtr(), work.invDiagonal.ToFloatPtr(), nc);
		LowerTriangularSolveTranspose_SIMD(work.clampedFactor, x.ToFloatPtr(), scaledCache.ToFloatPtr(), nc);
		cacheValidRows = nc;
	}

	// False, with the variable left at position numClamped outside the clamped set, when
	// its pivot vanishes.
	bool AddClamped(int r, bool useCache) {
		kuLCPWork& w = work;
		const int nc = w.numClamped;
		if (nc < cacheValidRows) {
			cacheValidRows = nc;
		}
		w.Swap(nc, r);
		kuMatX& F = w.clampedFactor;
		float s;
		float magnitude = std::fabs(w.rows[nc][nc]);
		if (useCache) {
			for (int k = 0; k < nc; k++) {
				F[nc][k] = scaledCache[k];
				magnitude += std::fabs(scaledCache[k] * forwardCache[k]);
			}
			s = DotProduct_SIMD(scaledCache.ToFloatPtr(), forwardCache.ToFloatPtr(), nc);
		} else {
			w.scratch0.SetSize(nc > 0 ? nc : 1);
			float* t = w.scratch0.ToFloatPtr();
			if (nc > 0) {
				LowerTriangularSolve_SIMD(F, t, w.rows[nc], nc, 0);
			}
			for (int k = 0; k < nc; k++) {
				F[nc][k] = t[k] * w.invDiagonal[k];
				magnitude += std::fabs(F[nc][k] * t[k]);
			}
			s = DotProduct_SIMD(F[nc], t, nc);
		}
		return w.AddPivot(Name(), w.rows[nc][nc] - s, magnitude);
	}

	bool RemoveClamped(int r) {
		kuLCPWork& w = work;
		if (r >= w.numClamped) {
			return true;
		}
		if (r < cacheValidRows) {
			cacheValidRows = r;
		}
		w.numClamped--;
		const int n = w.numClamped;
		if (r == n) {
			return true;
		}
		kuMatX& F = w.clampedFactor;
		w.Swap(r, n);

		w.scratch0.SetSize(n);
		w.scratch1.SetSize(n);
		w.scratch2.SetSize(n);
		kuVecX& v = w.scratch0;
		kuVecX& w1 = w.scratch1;
		kuVecX& w2 = w.scratch2;

		if (r == 0) {
			if (n == 1) {
				const float d = w.rows[0][0];
				if (BadPivot(d)) {
					return Refactor();
				}
				F[0][0] = d;
				w.invDiagonal[0] = 1.0f / d;
				return true;
			}
			v[0] = w.rows[0][0] - w.rows[n][n];
			for (int j = 1; j < n; j++) {
				v[j] = w.rows[0][j] - w.rows[n][j];
			}
		} else {
			w.scratch3.SetSize(r);
			float* t = w.scratch3.ToFloatPtr();
			LowerTriangularSolve_SIMD(F, t, w.rows[r], r, 0);
			for (int k = 0; k < r; k++) {
				F[r][k] = t[k] * w.invDiagonal[k];
			}
			if (r == n - 1) {
				const float d = w.rows[r][r] - DotProduct_SIMD(F[r], t, r);
				if (BadPivot(d)) {
					return Refactor();
				}
				F[r][r] = d;
				w.invDiagonal[r] = 1.0f / d;
				return true;
			}
			for (int k = 0; k < r; k++) {
				t[k] = F[r][k] * F[k][k];
			}
			for (int i = r; i < n; i++) {
				float sum = DotProduct_SIMD(F[i], t, r);
				sum += (i == r) ? F[r][r] : F[r][r] * F[i][r];
				v[i] = w.rows[r][i] - sum;
			}
		}

		w1[r] = (0.5f * v[r] + 1.0f) * kuMath::SQRT_1OVER2;
		w2[r] = (0.5f * v[r] - 1.0f) * kuMath::SQRT_1OVER2;
		for (int j = r + 1; j < n; j++) {
			w1[j] = w2[j] = v[j] * kuMath::SQRT_1OVER2;
		}

		float alpha1 = 1.0f;
		float alpha2 = -1.0f;
		for (int i = r; i < n; i++) {
			const float d = F[i][i];
			const float p1 = w1[i];
			const float p2 = w2[i];
			const float d1 = d + alpha1 * p1 * p1;
			if (BadPivot(d1)) {
				return Refactor();
			}
			const float beta1 = p1 * alpha1 / d1;
			alpha1 = (alpha1 / d1) * d;
			const float d2 = d1 + alpha2 * p2 * p2;
			if (BadPivot(d2)) {
				return Refactor();
			}
			F[i][i] = d2;
			w.invDiagonal[i] = 1.0f / d2;
			alpha2 = alpha2 / d2;
			const float beta2 = p2 * alpha2;
			alpha2 = alpha2 * d1;
			for (int j = i + 1; j < n; j++) {
				const float l = F[j][i];
				w1[j] -= p1 * l;
				const float l1 = l + beta1 * w1[j];
				w2[j] -= p2 * l1;
				F[j][i] = l1 + beta2 * w2[j];
			}
		}
		return true;
	}

	// deltaF[0 .. numClamped-1] = (clamped block)^-1 * row d, which equals column d.
	void SolveClampedColumn(int d) { SolveClamped(work.deltaF, work.rows[d]); }

	kuLCPWork work;

private:
	bool Refactor() { return RefactorAfterRemoval(*this); }

	kuVecX forwardCache;
	kuVecX scaledCache;
	int cacheValidRows = 0;
};

//================ creation ================

kuLCP* kuLCP::AllocSquare() {
	void* block = Mem_Alloc16(sizeof(kuLCP_Square), TAG_LCP);
	if (block == nullptr) {
		kuLib::FatalError("kuLCP: out of memory");
	}
	return new (block) kuLCP_Square();
}

kuLCP* kuLCP::AllocSymmetric() {
	void* block = Mem_Alloc16(sizeof(kuLCP_Symmetric), TAG_LCP);
	if (block == nullptr) {
		kuLib::FatalError("kuLCP: out of memory");
	}
	return new (block) kuLCP_Symmetric();
}

void kuLCP::operator delete(void* ptr) {
	Mem_Free16(ptr);
}
