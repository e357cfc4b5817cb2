// The figure's solver on chains of 10, 100 and 1000 bodies joined by three-row
// joints: Factor plus CalculateForces (with the per-step set-up of the block
// inertias and primary transforms they consume) against a dense Cholesky solve
// of the same constraint system; the time per body at 1000 bodies over that at
// 10; and the auxiliary LCP of a 20-body chain with bounded and boxed rows with
// af_useSymmetry on over off.

#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <vector>

#include "bench/support/RatioReporter.h"
#include "game/Class.h"
#include "game/Event.h"
#include "game/Game_local.h"
#include "game/SysCvar.h"
#include "game/physics/Clip.h"
#include "game/physics/Physics_AF.h"
#include "kulib/math/Angles.h"
#include "tests/support/TestCommon.h"

namespace {

// Chain builds a figure whose joints are Rows, constraints with Jacobians filled in directly, and
// its Step runs the solver stages without integrating, so the bodies stay in place. StdTreeSolve
// assembles the dense matrix of an equal chain once and times only its solution. Contacts adds
// rows outside the tree to a 20-body chain, and Auxiliary times that step with the symmetry
// setting on or off. main runs them all with its own reporter, because it needs single timings for
// the ratio per body.
const float TIME_STEP = 1.0f / 60.0f;

// Opens up the members a solver needs from a constraint, so that a test system can be written
// straight into them. InitSize runs in the constructor, before any row is touched through the
// accessors.
class Rows : public kuAFConstraint {
public:
	Rows(const char* constraintName, kuAFBody* b1, kuAFBody* b2, int n, bool primary) {
		name = constraintName;
		body1 = b1;
		body2 = b2;
		fl.allowPrimary = primary;
		InitSize(n);
	}
	kuMatX& Jac1() { return J1; }
	kuMatX& Jac2() { return J2; }
	void Bounds(int row, float low, float high) {
		lo[row] = low;
		hi[row] = high;
	}
	// The source is kept once for the whole constraint and the index once for each row, so all
	// boxed rows of one constraint must share a source. Each refers to row 0 of it.
	void Box(kuAFConstraint* source, int row) {
		boxConstraint = source;
		boxIndex[row] = 0;
	}
};

// Fills each row with a unit entry on the diagonal plus noise. In the first three columns the
// diagonal stays at 0.7 or more in size while the two other entries add up to at most 0.6, so the
// three rows are independent for any seed.
void Disturbed(std::mt19937& rng, kuMatX& j, float sign) {
	std::uniform_real_distribution<float> u(-0.3f, 0.3f);
	for (int r = 0; r < j.GetNumRows(); r++) {
		for (int c = 0; c < 6; c++) {
			j[r][c] = sign * ((r == c ? 1.0f : 0.0f) + u(rng));
		}
	}
}

struct Chain {
	kuPhysics_AF figure;
	std::vector<Rows*> joints;

	explicit Chain(int numBodies) {
		// Seeding with the length gives the Ku and Std benchmarks the same joints for the same
		// size.
		std::mt19937 rng(numBodies);
		for (int i = 0; i < numBodies; i++) {
			kuAFBody* body = new kuAFBody(
			    va("link%d", i), new kuClipModel(kuTraceModel(kuBounds(kuVec3(-1, -1, -4), kuVec3(1, 1, 4)))), 1.0f);
			body->SetWorldOrigin(kuVec3(0, 0, -8.0f * i));
			body->SetWorldAxis(kuAngles(2.0f * i, 7.0f * i, 0).ToMat3());
			body->GetCurrent()->spatialVelocity = kuVec6(0.1f * i, 0, 0, 0, 0.05f, 0);
			body->GetCurrent()->externalForce = kuVec6(0, 0, -1000.0f * body->GetMass(), 0, 0, 0);
			figure.AddBody(body);
		}
		for (int i = 1; i < numBodies; i++) {
			// Each body is tied to the one before it, so the joints form a tree without loops,
			// with 3 * (numBodies - 1) rows.
			Rows* j = new Rows(va("joint%d", i), figure.GetBody(i), figure.GetBody(i - 1), 3, true);
			Disturbed(rng, j->Jac1(), 1.0f);
			Disturbed(rng, j->Jac2(), -1.0f);
			figure.AddConstraint(j);
			joints.push_back(j);
		}
		figure.BuildTrees();
		figure.ClearChanged();
	}
	void Step() {
		// The order matters: the factorisation uses the inertias and transforms set up by the two
		// Evaluate calls, and the forces are solved with the factors.
		figure.EvaluateBodies();
		figure.EvaluateConstraints(TIME_STEP);
		figure.PrimaryFactor();
		figure.PrimaryForces(TIME_STEP);
	}
};

void KuTreeSolve(benchmark::State& state) {
	Chain chain(static_cast<int>(state.range(0)));
	for (auto _ : state) {
		chain.Step();
		benchmark::DoNotOptimize(chain.figure.GetBody(0)->GetTotalForce()[2]);
	}
}

// J M^-1 J' of the same chain, factored and solved densely.
void StdTreeSolve(benchmark::State& state) {
	Chain chain(static_cast<int>(state.range(0)));
	// These fill in the world-space inverse inertias and the Jacobians read below, so they must
	// precede the assembly.
	chain.figure.EvaluateBodies();
	chain.figure.EvaluateConstraints(TIME_STEP);
	// 27 rows for 10 bodies and 2997 for 1000, where the matrix has about 9 million entries.
	const int m = 3 * static_cast<int>(chain.joints.size());
	kuMatX system(m, m);
	system.Zero();
	kuVecX rhs(m);
	for (int r = 0; r < m; r++) {
		// Made-up values: the work of a dense solve does not depend on the right-hand side.
		rhs[r] = static_cast<float>(r % 7);
	}
	// rows r and c meet only through a body they share
	for (int a = 0; a < static_cast<int>(chain.joints.size()); a++) {
		for (int b = 0; b < static_cast<int>(chain.joints.size()); b++) {
			for (int sa = 0; sa < 2; sa++) {
				for (int sb = 0; sb < 2; sb++) {
					Rows* ja = chain.joints[a];
					Rows* jb = chain.joints[b];
					kuAFBody* ba = sa == 0 ? ja->GetBody1() : ja->GetBody2();
					kuAFBody* bb = sb == 0 ? jb->GetBody1() : jb->GetBody2();
					// A joint paired with itself matches on both bodies and sums two terms;
					// neighbours match on one, and joints further apart leave their block zero.
					if (ba != bb) {
						continue;
					}
					const kuMatX& inv = ba->GetInverseWorldSpatialInertia();
					const kuMatX& ma = sa == 0 ? ja->GetJacobian1() : ja->GetJacobian2();
					const kuMatX& mb = sb == 0 ? jb->GetJacobian1() : jb->GetJacobian2();
					for (int i = 0; i < 3; i++) {
						for (int j = 0; j < 3; j++) {
							float sum = 0.0f;
							for (int k = 0; k < 6; k++) {
								for (int l = 0; l < 6; l++) {
									sum += ma[i][k] * inv[k][l] * mb[j][l];
								}
							}
							system[3 * a + i][3 * b + j] += sum;
						}
					}
				}
			}
		}
	}
	kuMatX work(m, m);
	kuVecX x(m);
	for (auto _ : state) {
		// The factorisation overwrites its matrix, so each pass starts from a fresh copy, and that
		// copy is part of the time.
		work = system;
		if (!work.Cholesky_Factor()) {
			state.SkipWithError("the chain's system is not positive definite");
			break;
		}
		work.Cholesky_Solve(x, rhs);
		benchmark::DoNotOptimize(x[0]);
	}
}

// A 20-body chain whose every body touches the floor with a contact row and two boxed friction rows.
struct Contacts {
	Chain chain{20};
	// Owns the contact and friction rows; the figure is only lent pointers to them for the length
	// of a Step. Declared after chain, it is destroyed first, when the figure no longer lists any
	// of them.
	std::vector<std::unique_ptr<Rows>> frame;

	Contacts() {
		for (int i = 0; i < chain.figure.GetNumBodies(); i++) {
			kuAFBody* body = chain.figure.GetBody(i);
			// There is no second body, and allowPrimary is off, which keeps the row out of the
			// tree solve and leaves it to AuxiliaryForces. With the friction rows this makes 20 *
			// 3 = 60 such rows.
			auto contact = std::make_unique<Rows>(va("contact%d", i), body, nullptr, 1, false);
			contact->Jac1()[0][2] = 1.0f;
			contact->Bounds(0, 0.0f, kuMath::INFINITY);
			auto friction = std::make_unique<Rows>(va("friction%d", i), body, nullptr, 2, false);
			friction->Jac1()[0][0] = 1.0f;
			friction->Jac1()[1][1] = 1.0f;
			friction->Bounds(0, -0.8f, 0.8f);
			friction->Bounds(1, -0.8f, 0.8f);
			friction->Box(contact.get(), 0);
			friction->Box(contact.get(), 1);
			// Moving the owner does not move the object, so the pointer given to Box stays valid.
			// Each contact goes in ahead of the friction that refers to it.
			frame.push_back(std::move(contact));
			frame.push_back(std::move(friction));
		}
	}
	void Step() {
		for (auto& c : frame) {
			chain.figure.AddFrameConstraint(c.get());
		}
		chain.figure.EvaluateBodies();
		chain.figure.EvaluateConstraints(TIME_STEP);
		chain.figure.AddFrameConstraints();
		chain.figure.PrimaryFactor();
		chain.figure.PrimaryForces(TIME_STEP);
		chain.figure.AuxiliaryForces(TIME_STEP);
		// The same rows are added again in the next Step, so without this the list would grow with
		// each iteration.
		chain.figure.RemoveFrameConstraints();
	}
};

void Auxiliary(benchmark::State& state, bool symmetric) {
	af_useSymmetry.SetBool(symmetric);
	Contacts contacts;
	for (auto _ : state) {
		contacts.Step();
		benchmark::DoNotOptimize(contacts.chain.figure.GetBody(0)->GetTotalForce()[2]);
	}
	// The setting is global and would otherwise carry over into whatever runs next.
	af_useSymmetry.SetBool(true);
}

void KuAuxiliarySymmetry(benchmark::State& state) {
	Auxiliary(state, true);
}
void StdAuxiliarySymmetry(benchmark::State& state) {
	Auxiliary(state, false);
}

BENCHMARK(KuTreeSolve)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(StdTreeSolve)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(KuAuxiliarySymmetry)->Unit(benchmark::kMicrosecond);
BENCHMARK(StdAuxiliarySymmetry)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
	kuTestStartServices();
	kuEvent::Init();
	kuClass::Init();
	benchmark::Initialize(&argc, argv);
	kuBenchRatioReporter reporter;
	benchmark::RunSpecifiedBenchmarks(&reporter);
	const char* title = "a dense solve of the same chain; the auxiliary solve without symmetry";
	reporter.PrintKuOverStd(title, 24);
	const auto small = reporter.nsPerIteration.find("KuTreeSolve/10");
	const auto large = reporter.nsPerIteration.find("KuTreeSolve/1000");
	// A benchmark filter can leave out either size, and then there is nothing to compare.
	if (small != reporter.nsPerIteration.end() && large != reporter.nsPerIteration.end()) {
		// Times of 20 us for 10 bodies and 2000 us for 1000 both give 2 us a body, a ratio of 1;
		// cost growing faster than the chain's length pushes it above 1.
		kuBenchRatio("TreeSolvePerBody/1000", (large->second / 1000.0) / (small->second / 10.0),
		             "the time per body at 10 bodies");
	}
	benchmark::Shutdown();
	kuClipModel::ClearTraceModelCache();
	kuClass::Shutdown();
	kuEvent::Shutdown();
	kuTestStopServices();
	return kuBenchExitCode();
}
