/*
 * Checks the symmetric and the square box-constrained complementarity solvers against conditions
 * worked out independently of either. A Problem gives A, b and the bounds; an answer x is right
 * when w = A x - b is zero strictly between the bounds, not negative at a lower bound and not
 * positive at an upper one. Make picks the solver variant, Solve runs it from a zeroed x, and
 * ExpectComplementary tests those conditions. For small sizes BruteForce supplies a reference
 * answer as well. Printed messages are compared as whole strings, so the shared print log has to
 * be cleared before the call under test.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "framework/CVarSystem.h"
#include "kulib/math/Lcp.h"
#include "kulib/math/Math.h"
#include "kulib/tests/MatXFixtures.h"
#include "tests/support/TestCommon.h"

using namespace matx_fixtures;

namespace {

const float INF = kuMath::INFINITY;

// A is square with n rows, and b, lo and hi hold n values each. A non-empty boxIndex also needs n
// entries: -1 leaves a variable's bounds as given, and an index k scales them by |x[k]|.
struct Problem {
	kuMatX A;
	kuVecX b, lo, hi;
	std::vector<int> boxIndex;  // empty: no coupling
};

struct SolverDeleter {
	void operator()(kuLCP* s) const { delete s; }
};
using SolverPtr = std::unique_ptr<kuLCP, SolverDeleter>;

SolverPtr Make(bool symmetric) {
	return SolverPtr(symmetric ? kuLCP::AllocSymmetric() : kuLCP::AllocSquare());
}

// Resizes and zeroes x before solving. A test that wants to see whether a refused problem leaves x
// alone must therefore call the solver's own Solve, as this helper would wipe the marker values.
bool Solve(kuLCP* solver, const Problem& p, kuVecX& x) {
	x.SetSize(p.A.GetNumRows());
	x.Zero();
	return solver->Solve(p.A, x, p.b, p.lo, p.hi, p.boxIndex.empty() ? nullptr : p.boxIndex.data());
}

// w = A x - b, with bounds and complementarity within tolerance.
void ExpectComplementary(const Problem& p, const kuVecX& lo, const kuVecX& hi, const kuVecX& x, float tolerance,
                         const std::string& what) {
	const int n = p.A.GetNumRows();
	for (int i = 0; i < n; i++) {
		// Summed in double, so that rounding in this check stays well below the tolerance applied
		// to the solver's float result.
		double w = -p.b[i];
		for (int j = 0; j < n; j++) {
			w += static_cast<double>(p.A[i][j]) * x[j];
		}
		// Has to be tested separately: with an infinite upper bound, an infinite x[i] would pass
		// both range checks below. A failed ASSERT leaves this helper only; the calling test goes
		// on.
		ASSERT_TRUE(std::isfinite(x[i])) << what;
		EXPECT_GE(x[i], lo[i] - tolerance) << what << " variable " << i;
		EXPECT_LE(x[i], hi[i] + tolerance) << what << " variable " << i;
		// When the bounds lie within tolerance of each other both flags are set and w is not
		// tested, because either sign is then a valid answer. An infinite bound sets no flag for a
		// finite x.
		const bool atLo = x[i] <= lo[i] + tolerance;
		const bool atHi = x[i] >= hi[i] - tolerance;
		if (atLo && !atHi) {
			EXPECT_GE(w, -tolerance) << what << " variable " << i << " at its lower bound";
		} else if (atHi && !atLo) {
			EXPECT_LE(w, tolerance) << what << " variable " << i << " at its upper bound";
		} else if (!atLo && !atHi) {
			EXPECT_NEAR(w, 0.0, tolerance) << what << " variable " << i << " between its bounds";
		}
	}
}

// Every assignment of lower / upper / free to the variables, the free block solved in double.
bool BruteForce(const Problem& p, const kuVecX& lo, const kuVecX& hi, std::vector<double>& best) {
	const int n = p.A.GetNumRows();
	std::vector<int> state(n, 0);
	// Becomes 3^n, 729 for n = 6, and each assignment costs an elimination, so this suits only
	// small problems.
	int total = 1;
	for (int i = 0; i < n; i++) {
		total *= 3;
	}
	for (int code = 0; code < total; code++) {
		// The base-3 digits of code are the states, lowest digit first. With n = 3, code 5 gives
		// 2, 1, 0: variable 0 at its upper bound, variable 1 at its lower bound, variable 2 free.
		int c = code;
		bool possible = true;
		for (int i = 0; i < n; i++) {
			state[i] = c % 3;  // 0 free, 1 lower, 2 upper
			c /= 3;
			// A variable cannot rest on an infinite bound, so such an assignment is skipped before
			// infinities get into the arithmetic.
			if ((state[i] == 1 && lo[i] == -INF) || (state[i] == 2 && hi[i] == INF)) {
				possible = false;
			}
		}
		if (!possible) {
			continue;
		}
		std::vector<double> x(n, 0.0);
		std::vector<int> freeVars;
		for (int i = 0; i < n; i++) {
			if (state[i] == 0) {
				freeVars.push_back(i);
			} else {
				x[i] = state[i] == 1 ? lo[i] : hi[i];
			}
		}
		const int m = static_cast<int>(freeVars.size());
		// Augmented matrix in row-major order: m rows of m coefficients, with the right side in
		// column m. With no free variable m is 0, the elimination does nothing and only the sign
		// tests remain.
		std::vector<double> M(m * (m + 1));
		for (int r = 0; r < m; r++) {
			// The variables held at a bound are known, so their share moves to the right side: sum
			// over free k of A[r][k] x[k] = b[r] - sum over held j of A[r][j] x[j].
			double rhs = p.b[freeVars[r]];
			for (int j = 0; j < n; j++) {
				if (state[j] != 0) {
					rhs -= p.A[freeVars[r]][j] * x[j];
				}
			}
			for (int k = 0; k < m; k++) {
				M[r * (m + 1) + k] = p.A[freeVars[r]][freeVars[k]];
			}
			M[r * (m + 1) + m] = rhs;
		}
		bool singular = false;
		for (int col = 0; col < m && !singular; col++) {
			// Partial pivoting: the largest entry left in the column becomes the pivot, which
			// limits rounding growth. If even that is nearly zero, the free block has no unique
			// solution and the assignment is dropped.
			int piv = col;
			for (int r = col + 1; r < m; r++) {
				if (std::fabs(M[r * (m + 1) + col]) > std::fabs(M[piv * (m + 1) + col])) {
					piv = r;
				}
			}
			if (std::fabs(M[piv * (m + 1) + col]) < 1e-12) {
				singular = true;
				break;
			}
			for (int k = 0; k <= m; k++) {
				std::swap(M[col * (m + 1) + k], M[piv * (m + 1) + k]);
			}
			// Clears the column above the pivot as well as below it. The block ends up diagonal,
			// so each free variable then takes one division and no back substitution.
			for (int r = 0; r < m; r++) {
				if (r != col) {
					const double f = M[r * (m + 1) + col] / M[col * (m + 1) + col];
					// Starts at col because the pivot row is already zero to the left of it.
					for (int k = col; k <= m; k++) {
						M[r * (m + 1) + k] -= f * M[col * (m + 1) + k];
					}
				}
			}
		}
		if (singular) {
			continue;
		}
		for (int r = 0; r < m; r++) {
			x[freeVars[r]] = M[r * (m + 1) + m] / M[r * (m + 1) + r];
		}
		bool ok = true;
		for (int i = 0; i < n && ok; i++) {
			double w = -p.b[i];
			for (int j = 0; j < n; j++) {
				w += p.A[i][j] * x[j];
			}
			// A free variable has w = 0 by construction, so only its range needs a test; a held
			// variable is in range by construction, so only the sign of w does.
			if (state[i] == 0) {
				ok = x[i] >= lo[i] - 1e-9 && x[i] <= hi[i] + 1e-9;
			} else if (state[i] == 1) {
				ok = w >= -1e-9;
			} else {
				ok = w <= 1e-9;
			}
		}
		if (ok) {
			best = x;
			return true;
		}
	}
	return false;
}

// Symmetric positive definite, so the box problem has exactly one solution.
void RandomProblem(Problem& p, int n, uint32_t seed, bool withUnbounded) {
	SymmetricPositiveDefinite(p.A, n, seed);
	Lcg rng(seed * 7 + 1);
	p.b.SetSize(n);
	p.lo.SetSize(n);
	p.hi.SetSize(n);
	for (int i = 0; i < n; i++) {
		p.b[i] = rng.Next() * n;
		const float kind = rng.Next();
		if (withUnbounded && kind < -0.7f) {
			p.lo[i] = -INF;
			p.hi[i] = INF;
		} else if (kind < -0.3f) {
			p.lo[i] = 0.0f;  // a contact: pushes only
			p.hi[i] = INF;
		} else {
			// The lower bound is at most -0.5 and the upper at least 0.5, so zero lies strictly
			// inside the box.
			p.lo[i] = -0.5f - 0.5f * std::fabs(rng.Next());
			p.hi[i] = 0.5f + 0.5f * std::fabs(rng.Next());
		}
	}
	// A Problem that is filled again must not keep the coupling of its earlier use.
	p.boxIndex.clear();
}

class LcpTest : public ::testing::Test {
protected:
	void SetUp() override {
		testCommon.Clear();
		kuVecX::tempIndex = 0;
		kuMatX::tempIndex = 0;
		cvarSystem->SetCVarBool("lcp_showFailures", false);
	}
	// Repeats the reset from SetUp because a failed ASSERT leaves a test before its own reset, and
	// the setting is shared by the whole process.
	void TearDown() override { cvarSystem->SetCVarBool("lcp_showFailures", false); }
};

TEST_F(LcpTest, SingleVariableCases) {
	struct Case {
		const char* name;
		float A, b, lo, hi;
		float x;
	};
	// Worked by hand from w = A x - b. For A = 2, b = 1 the free answer is 0.5; with an upper
	// bound of 0.25, x stops there and w = 2 * 0.25 - 1 = -0.5, the sign allowed at an upper
	// bound. With A = 0, b = 1, w is -1 whatever x is, so only the upper bound qualifies.
	const Case cases[] = {
	    {"pushes nothing", 1, -2, 0, INF, 0},
	    {"driven to clamped", 2, 1, -1, 1, 0.5f},
	    {"stopped at the upper bound", 2, 1, -1, 0.25f, 0.25f},
	    {"stopped at the lower bound", 2, -1, -0.1f, 1, -0.1f},
	    // an acceleration that does not respond still reaches the bound in the driving direction
	    {"unresponsive reaches its bound", 0, 1, -1, 1, 1},
	    {"unresponsive reaches its lower bound", 0, -1, -2, 1, -2},
	};
	for (bool symmetric : {false, true}) {
		// One solver runs the whole table, so state left over from one case would show up in the
		// next.
		SolverPtr solver = Make(symmetric);
		for (const Case& c : cases) {
			Problem p;
			p.A.SetSize(1, 1);
			p.A[0][0] = c.A;
			p.b.SetSize(1);
			p.b[0] = c.b;
			p.lo.SetSize(1);
			p.lo[0] = c.lo;
			p.hi.SetSize(1);
			p.hi[0] = c.hi;
			kuVecX x;
			ASSERT_TRUE(Solve(solver.get(), p, x)) << c.name;
			EXPECT_FLOAT_EQ(x[0], c.x) << c.name << (symmetric ? " symmetric" : " square");
			ExpectComplementary(p, p.lo, p.hi, x, 1e-5f, c.name);
		}
	}
	EXPECT_TRUE(testCommon.prints.empty()) << testCommon.prints;
}

TEST_F(LcpTest, EmptyAndUnboundedProblems) {
	for (bool symmetric : {false, true}) {
		SolverPtr solver = Make(symmetric);
		Problem empty;
		empty.A.SetSize(0, 0);
		empty.b.SetSize(0);
		empty.lo.SetSize(0);
		empty.hi.SetSize(0);
		kuVecX x;
		EXPECT_TRUE(Solve(solver.get(), empty, x));

		Problem p;
		SymmetricPositiveDefinite(p.A, 4, 5);
		Fill(p.b, 4, 6);
		p.lo.SetSize(4);
		p.hi.SetSize(4);
		// With no finite bound the conditions reduce to A x = b, which the product below checks
		// directly.
		for (int i = 0; i < 4; i++) {
			p.lo[i] = -INF;
			p.hi[i] = INF;
		}
		ASSERT_TRUE(Solve(solver.get(), p, x));
		kuVecX ax;
		Product(ax, p.A, x);
		EXPECT_LE(MaxAbsDiff(ax, p.b), 1e-5f);

		// a singular unbounded block is refused and x left alone
		p.A.Zero(4, 4);
		x.SetSize(4);
		for (int i = 0; i < 4; i++) {
			x[i] = 7.0f;
		}
		testCommon.Clear();
		// Called directly because the Solve helper would overwrite the sevens that show x was not
		// written.
		EXPECT_FALSE(solver->Solve(p.A, x, p.b, p.lo, p.hi));
		EXPECT_EQ(x[2], 7.0f);
		const std::string expected =
		    std::string(symmetric ? "kuLCP_Symmetric" : "kuLCP_Square") + "::Solve: unbounded factorization failed\n";
		EXPECT_EQ(testCommon.prints, expected);
	}
}

TEST_F(LcpTest, RandomProblemsMatchBruteForce) {
	int checked = 0;
	for (int n = 1; n <= 6; n++) {
		for (uint32_t seed = 0; seed < 12; seed++) {
			Problem p;
			// The factor 1000 keeps the seeds of different sizes apart, and every third seed may
			// contain unbounded variables.
			RandomProblem(p, n, 1000 * n + seed, seed % 3 == 0);
			std::vector<double> expected;
			ASSERT_TRUE(BruteForce(p, p.lo, p.hi, expected)) << n << " " << seed;
			for (bool symmetric : {false, true}) {
				SolverPtr solver = Make(symmetric);
				kuVecX x;
				ASSERT_TRUE(Solve(solver.get(), p, x));
				const std::string what = std::string(symmetric ? "symmetric" : "square") + " n=" + std::to_string(n) +
				                         " seed=" + std::to_string(seed);
				ExpectComplementary(p, p.lo, p.hi, x, 1e-4f, what);
				for (int i = 0; i < n; i++) {
					// The tolerance is absolute near zero and relative for larger values: 1e-4 for
					// an expected 0, 4e-4 for an expected 3.
					EXPECT_NEAR(x[i], expected[i], 1e-4 * (1.0 + std::fabs(expected[i]))) << what << " variable " << i;
				}
				checked++;
			}
		}
	}
	EXPECT_EQ(checked, 6 * 12 * 2);
	EXPECT_TRUE(testCommon.prints.empty()) << testCommon.prints;
}

// Trying 3^40 assignments is out of reach, so here the two solvers serve as each other's
// reference, and each is also tested against the conditions by itself.
TEST_F(LcpTest, SymmetricSolverAgreesWithTheSquareOneOnLargerProblems) {
	for (int n : {10, 20, 40}) {
		for (uint32_t seed = 0; seed < 4; seed++) {
			Problem p;
			RandomProblem(p, n, 5000 + 10 * n + seed, seed & 1);
			SolverPtr square = Make(false);
			SolverPtr symmetric = Make(true);
			kuVecX xs, xy;
			ASSERT_TRUE(Solve(square.get(), p, xs));
			ASSERT_TRUE(Solve(symmetric.get(), p, xy));
			const std::string what = "n=" + std::to_string(n) + " seed=" + std::to_string(seed);
			ExpectComplementary(p, p.lo, p.hi, xs, 1e-3f, "square " + what);
			ExpectComplementary(p, p.lo, p.hi, xy, 1e-3f, "symmetric " + what);
			EXPECT_LE(MaxAbsDiff(xs, xy), 1e-3f) << what;
		}
	}
}

TEST_F(LcpTest, CallersMatrixIsNotPermuted) {
	Problem p;
	RandomProblem(p, 8, 77, true);
	kuMatX before;
	before = p.A;
	for (bool symmetric : {false, true}) {
		SolverPtr solver = Make(symmetric);
		kuVecX x;
		ASSERT_TRUE(Solve(solver.get(), p, x));
		// A bound of zero asks for exact equality: a row swap carried out in the caller's matrix,
		// or one not undone, would fail here.
		EXPECT_LE(MaxAbsDiff(p.A, before), 0.0f) << symmetric;
		// the same A again is the same problem
		kuVecX again;
		ASSERT_TRUE(Solve(solver.get(), p, again));
		EXPECT_LE(MaxAbsDiff(again, x), 0.0f);
	}
}

TEST_F(LcpTest, CoupledBoundsScaleWithTheirVariable) {
	// variable 0 is a normal force, 1 and 2 friction bounded by 0.5 |x0|
	for (int trial = 0; trial < 8; trial++) {
		Problem p;
		RandomProblem(p, 3, 9000 + trial, false);
		p.lo[0] = 0.0f;
		p.hi[0] = INF;
		// Row 0 is decoupled from the others below and its diagonal is positive, so b[0] >= 1
		// gives x[0] = b[0] / A[0][0] > 0. The friction bounds then have a width to test.
		p.b[0] = std::fabs(p.b[0]) + 1.0f;
		for (int i = 1; i < 3; i++) {
			p.lo[i] = -0.5f;
			p.hi[i] = 0.5f;
		}
		// the friction rows do not push on the normal force, so its final value is the one the bounds used
		for (int i = 1; i < 3; i++) {
			p.A[0][i] = p.A[i][0] = 0.0f;
		}
		p.boxIndex = {-1, 0, 0};
		for (bool symmetric : {false, true}) {
			SolverPtr solver = Make(symmetric);
			kuVecX x;
			ASSERT_TRUE(Solve(solver.get(), p, x));
			// The stored bounds are only factors. The check needs the effective ones: x[0] = 2
			// turns -0.5 and 0.5 into -1 and 1.
			kuVecX lo, hi;
			lo = p.lo;
			hi = p.hi;
			for (int i = 1; i < 3; i++) {
				lo[i] = -0.5f * std::fabs(x[0]);
				hi[i] = 0.5f * std::fabs(x[0]);
			}
			ExpectComplementary(p, lo, hi, x, 1e-4f, "trial " + std::to_string(trial));
		}
	}
}

TEST_F(LcpTest, DependentConstraintDropsOutInsteadOfGivingInfiniteForces) {
	// rows 0 and 1 are the same constraint; the third is driven after the duplicate was met
	Problem p;
	p.A.SetSize(3, 3);
	// Rows 0 and 1 also share b = 1, so the system is consistent but not unique: x2 is about 1.43
	// and x0 + x1 about 0.29, however that sum is split. Hence the conditions are checked and not
	// particular values.
	const float values[] = {1, 1, 0.5f, 1, 1, 0.5f, 0.5f, 0.5f, 2};
	for (int i = 0; i < 9; i++) {
		p.A.data[i] = values[i];
	}
	p.b.SetSize(3);
	p.b[0] = 1.0f;
	p.b[1] = 1.0f;
	p.b[2] = 3.0f;
	p.lo.SetSize(3);
	p.hi.SetSize(3);
	for (int i = 0; i < 3; i++) {
		p.lo[i] = -5.0f;
		p.hi[i] = 5.0f;
	}
	for (bool symmetric : {false, true}) {
		testCommon.Clear();
		SolverPtr solver = Make(symmetric);
		kuVecX x;
		// Dropping the duplicate still counts as success; the printed message is the only sign of
		// it.
		ASSERT_TRUE(Solve(solver.get(), p, x));
		ExpectComplementary(p, p.lo, p.hi, x, 1e-4f, symmetric ? "symmetric" : "square");
		const std::string expected = std::string(symmetric ? "kuLCP_Symmetric" : "kuLCP_Square") +
		                             "::AddClamped: updating factorization failed\n";
		EXPECT_EQ(testCommon.prints, expected);
	}
}

TEST_F(LcpTest, ReportsOfIgnoredVariablesAndTheIterationLimit) {
	Problem p;
	p.A.SetSize(1, 1);
	p.A[0][0] = 0.0f;  // never responds, and nothing bounds it from above
	p.b.SetSize(1);
	p.b[0] = 1.0f;
	p.lo.SetSize(1);
	p.lo[0] = -1.0f;
	p.hi.SetSize(1);
	p.hi[0] = INF;
	for (bool symmetric : {false, true}) {
		const std::string name = symmetric ? "kuLCP_Symmetric" : "kuLCP_Square";
		SolverPtr solver = Make(symmetric);
		kuVecX x;
		testCommon.Clear();
		ASSERT_TRUE(Solve(solver.get(), p, x));
		EXPECT_EQ(x[0], 0.0f);
		EXPECT_TRUE(testCommon.prints.empty());  // quiet unless asked

		cvarSystem->SetCVarBool("lcp_showFailures", true);
		testCommon.Clear();
		ASSERT_TRUE(Solve(solver.get(), p, x));
		EXPECT_EQ(testCommon.prints, name + "::Solve: 1 of 1 bounded variables ignored\n");

		// Zero is inside these bounds but b = 1 drives each variable away from it, so the solver
		// has work to do when the limit of 0 stops it.
		Problem driven;
		RandomProblem(driven, 3, 42, false);
		for (int i = 0; i < 3; i++) {
			driven.lo[i] = -1.0f;
			driven.hi[i] = 1.0f;
			driven.b[i] = 1.0f;
		}
		// Comes last because the limit stays with this solver, and the calls above need the normal
		// one. Reaching it still returns true, with x at its starting zeros.
		solver->SetMaxIterations(0);
		EXPECT_EQ(solver->GetMaxIterations(), 0);
		testCommon.Clear();
		ASSERT_TRUE(Solve(solver.get(), driven, x));
		EXPECT_EQ(testCommon.prints, name + "::Solve: max iterations 0 (0 of 3 bounded variables ignored)\n");
		for (int i = 0; i < 3; i++) {
			EXPECT_EQ(x[i], 0.0f);
		}
		cvarSystem->SetCVarBool("lcp_showFailures", false);
	}
}

TEST_F(LcpTest, MalformedProblemsAreRefused) {
	Problem p;
	RandomProblem(p, 4, 3, false);
	for (bool symmetric : {false, true}) {
		SolverPtr solver = Make(symmetric);
		kuVecX x;
		x.SetSize(4);
		x.Zero();

		kuVecX shortB;
		shortB.SetSize(2);
		testCommon.Clear();
		EXPECT_FALSE(solver->Solve(p.A, x, shortB, p.lo, p.hi));
		EXPECT_FALSE(testCommon.prints.empty());

		// Entry 1 names variable 9 of a problem that has four.
		const int badIndex[4] = {-1, 9, -1, -1};
		EXPECT_FALSE(solver->Solve(p.A, x, p.b, p.lo, p.hi, badIndex));

		// A copy, so that p is still well formed when the loop comes to the second solver.
		Problem nan = p;
		nan.b[1] = NAN;
		for (int i = 0; i < 4; i++) {
			x[i] = 3.0f;
		}
		testCommon.Clear();
		EXPECT_FALSE(solver->Solve(nan.A, x, nan.b, nan.lo, nan.hi));
		EXPECT_EQ(x[1], 3.0f);  // x untouched: no NaN forces reach the caller
		EXPECT_NE(testCommon.prints.find("not finite"), std::string::npos) << testCommon.prints;
	}
}

TEST_F(LcpTest, SolverIsReusableAcrossSizes) {
	SolverPtr solver = Make(true);
	// The sizes shrink and grow in turn: 12 to 3 would expose leftovers of the larger problem, and
	// 3 to 20 storage that did not grow.
	for (int n : {12, 3, 20, 1}) {
		Problem p;
		RandomProblem(p, n, 300 + n, true);
		kuVecX x;
		ASSERT_TRUE(Solve(solver.get(), p, x));
		ExpectComplementary(p, p.lo, p.hi, x, 1e-3f, "n=" + std::to_string(n));
	}
}

}  // namespace
