#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "framework/console/CVarSystem.h"
#include "kulib/math/Lcp.h"
#include "kulib/math/Math.h"
#include "kulib/math/tests/MatXFixtures.h"
#include "tests/support/TestCommon.h"

using namespace matx_fixtures;

namespace {

const float INF = kuMath::INFINITY;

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
		double w = -p.b[i];
		for (int j = 0; j < n; j++) {
			w += static_cast<double>(p.A[i][j]) * x[j];
		}
		ASSERT_TRUE(std::isfinite(x[i])) << what;
		EXPECT_GE(x[i], lo[i] - tolerance) << what << " variable " << i;
		EXPECT_LE(x[i], hi[i] + tolerance) << what << " variable " << i;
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

// Every assignment of lower / upper / free to the variables, the free block solved in double; a
// free block with a pivot below 1e-12, or below relative times the largest element of its column,
// counts as singular, and bounds and complementarity hold within slack.
bool BruteForce(const Problem& p, const kuVecX& lo, const kuVecX& hi, std::vector<double>& best, double relative = 0.0,
                double slack = 1e-9) {
	const int n = p.A.GetNumRows();
	std::vector<int> state(n, 0);
	int total = 1;
	for (int i = 0; i < n; i++) {
		total *= 3;
	}
	for (int code = 0; code < total; code++) {
		int c = code;
		bool possible = true;
		for (int i = 0; i < n; i++) {
			state[i] = c % 3;  // 0 free, 1 lower, 2 upper
			c /= 3;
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
		std::vector<double> M(m * (m + 1));
		for (int r = 0; r < m; r++) {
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
		std::vector<double> tiny(m, 1e-12);  // per column, from its largest element
		for (int r = 0; r < m; r++) {
			for (int k = 0; k < m; k++) {
				tiny[k] = std::max(tiny[k], relative * std::fabs(M[r * (m + 1) + k]));
			}
		}
		bool singular = false;
		for (int col = 0; col < m && !singular; col++) {
			int piv = col;
			for (int r = col + 1; r < m; r++) {
				if (std::fabs(M[r * (m + 1) + col]) > std::fabs(M[piv * (m + 1) + col])) {
					piv = r;
				}
			}
			if (std::fabs(M[piv * (m + 1) + col]) < tiny[col]) {
				singular = true;
				break;
			}
			for (int k = 0; k <= m; k++) {
				std::swap(M[col * (m + 1) + k], M[piv * (m + 1) + k]);
			}
			for (int r = 0; r < m; r++) {
				if (r != col) {
					const double f = M[r * (m + 1) + col] / M[col * (m + 1) + col];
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
			if (state[i] == 0) {
				ok = x[i] >= lo[i] - slack && x[i] <= hi[i] + slack;
			} else if (state[i] == 1) {
				ok = w >= -slack;
			} else {
				ok = w <= slack;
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
			p.lo[i] = -0.5f - 0.5f * std::fabs(rng.Next());
			p.hi[i] = 0.5f + 0.5f * std::fabs(rng.Next());
		}
	}
	p.boxIndex.clear();
}

// A solvable problem whose matrix is a Gram matrix of low rank, as redundant constraints of
// articulated figures give, built around a chosen solution. With such a matrix every solution
// has the same accelerations w = A x - b, so the chosen solution's w is the reference. When
// coupled, the normal forces get a full-rank block of their own, so they and with them the
// coupled bounds are the same in every solution; the coupled and other variables share a
// low-rank block.
struct RankDeficientProblem {
	Problem p;
	kuVecX lo, hi;          // the bounds in force at the chosen solution, coupled ones scaled
	std::vector<double> w;  // the chosen solution's accelerations
	int rank = 0;
};

void MakeRankDeficient(RankDeficientProblem& out, int n, uint32_t seed, bool coupled) {
	Lcg rng(seed * 2654435761u + 12345u);
	auto uniform = [&rng] { return 0.5f * (rng.Next() + 1.0f); };  // [0, 1)
	Problem& p = out.p;
	const int numNormals = coupled ? 1 + static_cast<int>(uniform() * (n / 3)) : 0;
	const int rest = n - numNormals;
	// the rest has rank below its size; the normals' block has full rank
	const int rank = 1 + static_cast<int>(uniform() * (rest - 1));
	const int columns = numNormals + rank;
	out.rank = rank;
	std::vector<double> G(n * columns, 0.0);
	std::vector<bool> copy(n, false);
	for (int i = 0; i < n; i++) {
		const bool normal = i < numNormals;
		if (!normal && i > numNormals && uniform() < 0.25f) {
			copy[i] = true;
			// the same constraint again, scaled: an exactly dependent row
			const int j = numNormals + static_cast<int>(uniform() * (i - numNormals));
			const double scale = uniform() < 0.5f ? -1.0 : 2.0;
			for (int k = 0; k < columns; k++) {
				G[i * columns + k] = scale * G[j * columns + k];
			}
			continue;
		}
		for (int k = 0; k < columns; k++) {
			const bool own = normal ? k < numNormals : k >= numNormals;
			G[i * columns + k] = own ? rng.Next() : 0.0;
		}
		if (normal) {
			G[i * columns + i] += 2.0;  // well conditioned
		}
	}
	p.A.SetSize(n, n);
	for (int i = 0; i < n; i++) {
		for (int j = 0; j < n; j++) {
			double s = 0.0;
			for (int k = 0; k < columns; k++) {
				s += G[i * columns + k] * G[j * columns + k];
			}
			p.A[i][j] = static_cast<float>(s);
		}
	}

	// bounds and the chosen solution's state: 0 between its bounds, 1 at the lower one, 2 at the upper one
	p.lo.SetSize(n);
	p.hi.SetSize(n);
	p.boxIndex.assign(coupled ? n : 0, -1);
	std::vector<int> state(n, 0);
	int numUnbounded = 0;
	for (int i = 0; i < n; i++) {
		const float kind = uniform();
		if (i < numNormals) {
			p.lo[i] = 0.0f;
			p.hi[i] = INF;
			state[i] = uniform() < 0.3f ? 1 : 0;
		} else if (coupled && kind < 0.5f) {
			p.boxIndex[i] = static_cast<int>(uniform() * numNormals);
			const float mu = 0.2f + uniform();
			p.lo[i] = -mu;
			p.hi[i] = mu;
			state[i] = static_cast<int>(uniform() * 3.0f);
		} else if (!coupled && kind < 0.1f && !copy[i] && numUnbounded < rank / 2) {
			p.lo[i] = -INF;
			p.hi[i] = INF;
			numUnbounded++;
		} else if (kind < 0.45f) {
			p.lo[i] = 0.0f;  // a contact
			p.hi[i] = INF;
			state[i] = uniform() < 0.5f ? 1 : 0;
		} else if (kind < 0.55f) {
			p.lo[i] = -INF;
			p.hi[i] = 0.5f + uniform();
			state[i] = uniform() < 0.5f ? 2 : 0;
		} else {
			p.lo[i] = -0.5f - uniform();
			p.hi[i] = 0.5f + uniform();
			state[i] = static_cast<int>(uniform() * 3.0f);
		}
	}
	// the forces, normals first: the coupled bounds follow from them
	out.lo = p.lo;
	out.hi = p.hi;
	std::vector<double> force(n, 0.0), w(n, 0.0);
	for (int pass = 0; pass < 2; pass++) {
		for (int i = 0; i < n; i++) {
			const bool isCoupled = coupled && p.boxIndex[i] >= 0;
			if ((pass == 1) != isCoupled) {
				continue;
			}
			if (isCoupled) {
				const double s = force[p.boxIndex[i]];
				out.lo[i] = static_cast<float>(-std::fabs(p.lo[i] * s));
				out.hi[i] = static_cast<float>(std::fabs(p.hi[i] * s));
			}
			const double lo = out.lo[i], hi = out.hi[i];
			const double t = uniform();
			if (state[i] == 1) {
				force[i] = lo;
				w[i] = 0.1 + uniform();
			} else if (state[i] == 2) {
				force[i] = hi;
				w[i] = -0.1 - uniform();
			} else if (lo == -INF && hi == INF) {
				force[i] = 2.0 * t - 1.0;
			} else if (lo == -INF) {
				force[i] = hi - 0.1 - t;
			} else if (hi == INF) {
				force[i] = lo + 0.1 + t;
			} else {
				force[i] = lo + (0.1 + 0.8 * t) * (hi - lo);
			}
		}
	}
	p.b.SetSize(n);
	for (int i = 0; i < n; i++) {
		double ax = 0.0;
		for (int j = 0; j < n; j++) {
			ax += static_cast<double>(p.A[i][j]) * force[j];
		}
		p.b[i] = static_cast<float>(ax - w[i]);
	}
	out.w = w;
}

class LcpTest : public ::testing::Test {
protected:
	void SetUp() override {
		testCommon.Clear();
		kuVecX::tempIndex = 0;
		kuMatX::tempIndex = 0;
		cvarSystem->SetCVarBool("lcp_showFailures", false);
	}
	void TearDown() override { cvarSystem->SetCVarBool("lcp_showFailures", false); }
};

TEST_F(LcpTest, SingleVariableCases) {
	struct Case {
		const char* name;
		float A, b, lo, hi;
		float x;
	};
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
					EXPECT_NEAR(x[i], expected[i], 1e-4 * (1.0 + std::fabs(expected[i]))) << what << " variable " << i;
				}
				checked++;
			}
		}
	}
	EXPECT_EQ(checked, 6 * 12 * 2);
	EXPECT_TRUE(testCommon.prints.empty()) << testCommon.prints;
}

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

		Problem driven;
		RandomProblem(driven, 3, 42, false);
		for (int i = 0; i < 3; i++) {
			driven.lo[i] = -1.0f;
			driven.hi[i] = 1.0f;
			driven.b[i] = 1.0f;
		}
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

		const int badIndex[4] = {-1, 9, -1, -1};
		EXPECT_FALSE(solver->Solve(p.A, x, p.b, p.lo, p.hi, badIndex));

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
	for (int n : {12, 3, 20, 1}) {
		Problem p;
		RandomProblem(p, n, 300 + n, true);
		kuVecX x;
		ASSERT_TRUE(Solve(solver.get(), p, x));
		ExpectComplementary(p, p.lo, p.hi, x, 1e-3f, "n=" + std::to_string(n));
	}
}

TEST_F(LcpTest, RankDeficientProblemsSatisfyComplementarity) {
	// Rounding in these problems starts at about 1e-7 of the data and grows with their condition:
	// complementarity within 1e-3, and the accelerations within 1e-2 of the reference's.
	const float tolerance = 1e-3f;
	const double accelerationTolerance = 1e-2;
	for (uint32_t seed = 0; seed < 3000; seed++) {
		const int n = 2 + seed % 11;
		const bool coupled = (seed / 11) % 3 == 2;
		RankDeficientProblem r;
		MakeRankDeficient(r, n, seed, coupled);
		const Problem& p = r.p;
		const std::string what = "seed " + std::to_string(seed) + " n=" + std::to_string(n) +
		                         " rank=" + std::to_string(r.rank) + (coupled ? " coupled" : "");
		// the accelerations every solution shares: the brute force's where it is affordable, else the
		// chosen solution's (the rounding of b moves them a little from the brute force's)
		std::vector<double> reference = r.w;
		if (n <= 8) {
			// near-singular free blocks of the rounded matrix would give huge, meaningless forces
			std::vector<double> expected;
			ASSERT_TRUE(BruteForce(p, r.lo, r.hi, expected, 1e-4, 1e-5)) << what;
			for (int i = 0; i < n; i++) {
				reference[i] = -p.b[i];
				for (int j = 0; j < n; j++) {
					reference[i] += p.A[i][j] * expected[j];
				}
			}
		}
		for (bool symmetric : {false, true}) {
			SolverPtr solver = Make(symmetric);
			kuVecX x;
			ASSERT_TRUE(Solve(solver.get(), p, x)) << what;
			const std::string which = (symmetric ? "symmetric " : "square ") + what;
			ExpectComplementary(p, r.lo, r.hi, x, tolerance, which);
			for (int i = 0; i < n; i++) {
				double w = -p.b[i];
				for (int j = 0; j < n; j++) {
					w += static_cast<double>(p.A[i][j]) * x[j];
				}
				EXPECT_NEAR(w, reference[i], accelerationTolerance * (1.0 + std::fabs(reference[i])))
				    << which << " variable " << i;
			}
			if (HasFailure()) {
				return;  // one problem's report is enough to go on
			}
		}
	}
}

}  // namespace
