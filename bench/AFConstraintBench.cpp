// The rows of a 15-joint figure (ball-and-socket, universal and hinge joints
// with limits and a spring in a chain of 16 bodies) evaluated for one step,
// against a plain explicit integration step of the same 16 bodies: the ratio
// is what building the rows costs next to moving the bodies.

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "bench/support/RatioReporter.h"
#include "game/Class.h"
#include "game/Event.h"
#include "game/Game_local.h"
#include "game/physics/Clip.h"
#include "game/physics/Physics_AF.h"
#include "kulib/math/Angles.h"
#include "tests/support/TestCommon.h"

namespace {

// Each benchmark builds its own Chain, whose constructor hangs the links below one another and
// joins neighbours with joints of four kinds in turn. KuEvaluateRows runs the Evaluate of every
// joint through function pointers gathered at construction and does not integrate the bodies.
// StdEvaluateRows leaves the joints alone and advances the body states in place, so its poses
// carry over from one iteration to the next.
const int NUM_BODIES = 16;
const float TIME_STEP = 1.0f / 60.0f;

// The using-declarations make Evaluate callable from outside the joint class and inherit its
// constructors, so a benchmark can evaluate one joint without running the figure's whole step.
template <class Kind>
class Stepped : public Kind {
public:
	using Kind::Evaluate;
	using Kind::Kind;
};

struct Chain {
	kuPhysics_AF figure;
	std::vector<kuAFConstraint*> joints;
	// Runs parallel to joints: entry i knows the concrete type of joint i. Push is the one place
	// that appends to either, which keeps them in step.
	std::vector<void (*)(kuAFConstraint*, float)> evaluate;

	Chain() {
		for (int i = 0; i < NUM_BODIES; i++) {
			kuAFBody* body = new kuAFBody(
			    va("link%d", i), new kuClipModel(kuTraceModel(kuBounds(kuVec3(-1, -1, -4), kuVec3(1, 1, 4)))), 1.0f);
			body->SetWorldOrigin(kuVec3(0, 0, -8.0f * i));
			body->SetWorldAxis(kuAngles(2.0f * i, 7.0f * i, 0).ToMat3());
			body->GetCurrent()->spatialVelocity = kuVec6(0.1f * i, 0, 0, 0, 0.05f, 0);
			figure.AddBody(body);
		}
		for (int i = 1; i < NUM_BODIES; i++) {
			kuAFBody* b1 = figure.GetBody(i);
			kuAFBody* b2 = figure.GetBody(i - 1);
			// Halfway between the two origins: for i = 3 they lie at -24 and -16, and the anchor
			// at -20.
			const kuVec3 anchor(0, 0, -8.0f * i + 4.0f);
			// For i from 1 to 15 this makes three universal joints (4, 8, 12) and four each of
			// hinges, ball-and-socket joints and springs.
			switch (i % 4) {
				case 0: {
					auto* j = new Stepped<kuAFConstraint_UniversalJoint>(va("joint%d", i), b1, b2);
					figure.AddConstraint(j);
					j->SetAnchor(anchor);
					j->SetShafts(kuVec3(0, 0.1f, 1), kuVec3(0, 0, -1));
					j->SetConeLimit(kuVec3(0, 0, -1), 30);
					// The lambda captures nothing, so it converts to a plain function pointer;
					// decltype(j) still names the exact type made above, which keeps the downcast
					// valid.
					Push(j, [](kuAFConstraint* c, float s) { static_cast<decltype(j)>(c)->Evaluate(s); });
					break;
				}
				case 1: {
					auto* j = new Stepped<kuAFConstraint_Hinge>(va("joint%d", i), b1, b2);
					figure.AddConstraint(j);
					j->SetAnchor(anchor);
					j->SetAxis(kuVec3(0.6f, 0, 0.8f));
					j->SetLimit(kuVec3(0, 0, -1), 60, kuVec3(0, 0, -1));
					Push(j, [](kuAFConstraint* c, float s) { static_cast<decltype(j)>(c)->Evaluate(s); });
					break;
				}
				case 2: {
					auto* j = new Stepped<kuAFConstraint_BallAndSocketJoint>(va("joint%d", i), b1, b2);
					figure.AddConstraint(j);
					j->SetAnchor(anchor);
					j->SetPyramidLimit(kuVec3(0, 0, -1), kuVec3(1, 0, 0), 40, 20, kuVec3(0, 0, -1));
					Push(j, [](kuAFConstraint* c, float s) { static_cast<decltype(j)>(c)->Evaluate(s); });
					break;
				}
				default: {
					auto* j = new Stepped<kuAFConstraint_Spring>(va("joint%d", i), b1, b2);
					figure.AddConstraint(j);
					// A spring gets two end points, the body origins 8 units apart, where the
					// other joints share one anchor.
					j->SetAnchor(b1->GetWorldOrigin(), b2->GetWorldOrigin());
					j->SetSpring(1.0f, 1.0f, 0.5f, 6.0f);
					j->SetLimit(4.0f, 12.0f);
					Push(j, [](kuAFConstraint* c, float s) { static_cast<decltype(j)>(c)->Evaluate(s); });
					break;
				}
			}
		}
	}
	void Push(kuAFConstraint* c, void (*f)(kuAFConstraint*, float)) {
		joints.push_back(c);
		evaluate.push_back(f);
	}
};

void KuEvaluateRows(benchmark::State& state) {
	Chain chain;
	for (auto _ : state) {
		for (size_t i = 0; i < chain.joints.size(); i++) {
			// Evaluate takes the inverse of the step, 60 here, not the step itself.
			chain.evaluate[i](chain.joints[i], 1.0f / TIME_STEP);
		}
		// Frame constraints belong to one step; dropping them starts each iteration with the same
		// list.
		chain.figure.RemoveFrameConstraints();
		benchmark::DoNotOptimize(chain.joints[1]->GetRhs1()[0]);
	}
}

void StdEvaluateRows(benchmark::State& state) {
	Chain chain;
	for (auto _ : state) {
		// explicit Euler: velocities from the forces, then poses from the velocities
		for (int i = 0; i < NUM_BODIES; i++) {
			kuAFBody* body = chain.figure.GetBody(i);
			AFBodyState_s* st = body->GetCurrent();
			const kuMat3& axis = st->worldAxis;
			// Turns the inverse inertia from the body's frame to the world's, where the angular
			// velocity is kept.
			const kuMat3 invInertia = axis.Transpose() * body->GetInverseInertiaTensor() * axis;
			LinearPart(st->spatialVelocity) += LinearPart(st->externalForce) * (body->GetInverseMass() * TIME_STEP);
			AngularPart(st->spatialVelocity) += (invInertia * AngularPart(st->externalForce)) * TIME_STEP;
			st->worldOrigin += LinearPart(st->spatialVelocity) * TIME_STEP;
			const kuVec3 w = AngularPart(st->spatialVelocity) * TIME_STEP;
			// A copy, because axis refers to the state itself and each cross product below needs
			// the rows from before the turn.
			kuMat3 turned = axis;
			for (int r = 0; r < 3; r++) {
				turned[r] += w.Cross(axis[r]);
			}
			// back to an orthonormal frame
			turned[0].Normalize();
			// Adding w x row turns a row only to first order and lengthens it slightly. Row 2 is
			// rebuilt square to row 0, and row 1 then comes out at unit length, being the cross
			// product of two perpendicular unit rows.
			turned[2] = turned[0].Cross(turned[1]);
			turned[2].Normalize();
			turned[1] = turned[2].Cross(turned[0]);
			st->worldAxis = turned;
		}
		benchmark::DoNotOptimize(chain.figure.GetBody(NUM_BODIES - 1)->GetWorldOrigin());
	}
}

BENCHMARK(KuEvaluateRows)->Unit(benchmark::kMicrosecond);
BENCHMARK(StdEvaluateRows)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
	kuTestStartServices();
	kuEvent::Init();
	kuClass::Init();
	const int result =
	    kuBenchRatioMain(argc, argv, "rows of a 15-joint figure / an explicit integration step of its 16 bodies:", 16);
	// Every Chain is local to its benchmark, so the figures are gone before the cache is cleared;
	// the rest shuts down in the reverse order of its start.
	kuClipModel::ClearTraceModelCache();
	kuClass::Shutdown();
	kuEvent::Shutdown();
	kuTestStopServices();
	return result;
}
