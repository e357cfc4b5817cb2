#ifndef KULIB_MATH_LCP_H
#define KULIB_MATH_LCP_H

// Solvers of the box-constrained linear complementarity problem: find x and w
// with A x = b + w, lo <= x <= hi, and for every i: x[i] at lo means w[i] >= 0,
// at hi means w[i] <= 0, strictly between means w[i] = 0. A variable whose lo is
// -kuMath::INFINITY and hi is kuMath::INFINITY is unbounded (w[i] = 0); bounded
// variables start at 0, so their bounds should bracket 0. With boxIndex[i] >= 0
// the bounds of i scale with the solved |x[boxIndex[i]]|.
//
// The square solver takes any square A; the symmetric one needs a symmetric A
// and keeps an L D Lt factor. Objects come from AllocSquare / AllocSymmetric
// (aligned heap, the caller deletes them). One thread at a time per object.

#include "kulib/math/MatX.h"

class kuLCP {
public:
	static kuLCP* AllocSquare();
	static kuLCP* AllocSymmetric();
	virtual ~kuLCP() {}

	// n = A's row count; x, b, lo, hi hold n elements, boxIndex (may be null) n ints.
	// A is only read. True with x holding the solution, also when variables were
	// ignored or the iteration limit was reached (partial solution, reported when
	// lcp_showFailures is set). False, with x unchanged and a printed reason, when
	// the problem is malformed, the unbounded block or the clamped set cannot be
	// factored, or the forces would not be finite.
	virtual bool Solve(const kuMatX& A, kuVecX& x, const kuVecX& b, const kuVecX& lo, const kuVecX& hi,
	                   const int* boxIndex = nullptr) = 0;
	// The most steps one bounded variable may be driven with; 32 by default.
	virtual void SetMaxIterations(int max) { maxIterations = max; }
	virtual int GetMaxIterations() { return maxIterations; }

	// Objects live in Mem_Alloc16 blocks.
	static void operator delete(void* ptr);

protected:
	int maxIterations = 32;
};

#endif
