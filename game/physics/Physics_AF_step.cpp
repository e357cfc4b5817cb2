// The articulated figure's step: bodies and constraints evaluated, the tree forces and the auxiliary
// LCP solved, the bodies integrated.

#include <cmath>

#include "game/Game_local.h"
#include "game/SysCvar.h"
#include "game/physics/Physics_AF.h"
#include "game/physics/Physics_AF_local.h"
#include "kulib/Timer.h"
#include "kulib/math/Lcp.h"
#include "kulib/math/Rotation.h"
#include "renderer/materials/Material.h"

using kuAFLocal::BlockMultiply;
using kuAFLocal::InverseFastSelf;

// ---- the solve of a step

namespace {

// The stop-watches of every figure's step; cleared at the first step of a later game time.
kuTimer timer_total;
// Adds up PrimaryFactor and PrimaryForces only; the later joint solve inside AuxiliaryForces
// counts towards timer_ac.
kuTimer timer_pc;
// Also covers the LCP solve, which timer_lcp measures again, so the printout subtracts one from
// the other.
kuTimer timer_ac;
kuTimer timer_collision;
kuTimer timer_lcp;
// End time in milliseconds of the last clear. Figures whose steps end at the same time add up in
// the watches.
int lastTimerReset = 0;

// Feeds only the row counts of the timing printout; AuxiliaryForces counts the rows of J1 itself.
int RowsOf(const kuList<kuAFConstraint*>& list) {
	int rows = 0;
	for (const kuAFConstraint* c : list) {
		rows += c->GetNumRows();
	}
	return rows;
}

}  // namespace

void kuPhysics_AF::EvaluateBodies() {
	for (kuAFBody* body : bodies) {
		const kuMat3& axis = body->current->worldAxis;
		const kuMat3 axisT = axis.Transpose();
		// The body-space tensor is turned into world space by the axis on both sides. The inverse
		// turns the same way, so nothing has to be inverted here.
		const kuMat3 w = axisT * body->inertiaTensor * axis;
		const kuMat3 invW = axisT * body->inverseInertiaTensor * axis;
		const kuVec3& c = body->centerOfMass;
		const kuMat3 mI(body->mass, 0, 0, 0, body->mass, 0, 0, 0, body->mass);
		// With the centre of mass at the origin, linear and angular motion do not couple, and the
		// six-by-six matrix splits into two blocks with known inverses. A single component of
		// 0.001 is enough to take the full path.
		if (fabsf(c.x) <= 0.0001f && fabsf(c.y) <= 0.0001f && fabsf(c.z) <= 0.0001f) {
			const kuMat3 invMI(body->invMass, 0, 0, 0, body->invMass, 0, 0, 0, body->invMass);
			body->I.Set(mI, mat3_zero, mat3_zero, w);
			body->inverseWorldSpatialInertia.Set(invMI, mat3_zero, mat3_zero, invW);
			body->fl.spatialInertiaSparse = true;
		} else {
			// Cross-product matrix of the centre of mass. Scaled by the mass it fills one
			// off-diagonal block and its transpose the other, which keeps the whole matrix
			// symmetric.
			const kuMat3 ms(0, -c.z, c.y, c.z, 0, -c.x, -c.y, c.x, 0);
			kuMat3 mS = ms;
			for (int r = 0; r < 3; r++) {
				mS[r] *= body->mass;
			}
			body->I.Set(mI, mS, mS.Transpose(), w);
			body->inverseWorldSpatialInertia = body->I;
			InverseFastSelf(body->inverseWorldSpatialInertia);
			body->fl.spatialInertiaSparse = false;
		}
		body->worldSpatialInertia = body->I;
		body->auxForce.Zero();
	}
}

void kuPhysics_AF::EvaluateConstraints(float timeStep) {
	const float invTimeStep = 1.0f / timeStep;
	for (kuAFConstraint* c : primaryConstraints) {
		c->Evaluate(invTimeStep);
		// Factor overwrites J, so it gets a copy; J1 and J2 stay as evaluated for the force sums
		// that follow.
		c->J = c->J2;
	}
	for (int i = 0; i < auxiliaryConstraints.Num(); i++) {
		auxiliaryConstraints[i]->Evaluate(invTimeStep);
	}
	for (int i : contactsInUse) {
		AddFrameConstraint(contactConstraints[i]);
	}
	for (kuAFBody* body : bodies) {
		const kuAFConstraint* primary = body->primaryConstraint;
		if (primary == nullptr) {
			continue;
		}
		const int n = primary->J1.GetNumRows();
		// body->J starts as the transpose of the primary J1: a joint with three rows gives a 6 x 3
		// matrix. A root has no primary constraint and is skipped.
		body->J.SetSize(6, n);
		for (int r = 0; r < 6; r++) {
			for (int k = 0; k < n; k++) {
				body->J[r][k] = primary->J1[k][r];
			}
		}
	}
}

void kuPhysics_AF::AddFrameConstraints() {
	for (kuAFConstraint* c : frameConstraints) {
		// Row numbers follow list order, so these rows come after those of the constraints already
		// in the list.
		auxiliaryConstraints.Append(c);
	}
}

void kuPhysics_AF::PrimaryFactor() {
	for (kuAFTree* tree : trees) {
		tree->Factor();
	}
}

void kuPhysics_AF::PrimaryForces(float timeStep) {
	for (kuAFTree* tree : trees) {
		tree->CalculateForces(timeStep);
	}
}

void kuPhysics_AF::Evolve(float timeStep) {
	// Dividing by the step makes the setting a cap on motion per step: a limit of 8 with a step of
	// 0.016 allows a speed of 500, which moves 8 units. Zero turns the cap off.
	const float maxLinear = af_maxLinearVelocity.GetFloat() / timeStep;
	const float maxAngular = af_maxAngularVelocity.GetFloat() / timeStep;
	for (kuAFBody* body : bodies) {
		BlockMultiply(body, body->acceleration.ToFloatPtr(), body->totalForce.ToFloatPtr());
		for (int j = 0; j < 6; j++) {
			body->next->spatialVelocity[j] = body->current->spatialVelocity[j] + body->acceleration[j] * timeStep;
		}
		kuVec3& linear = LinearPart(body->next->spatialVelocity);
		kuVec3& angular = AngularPart(body->next->spatialVelocity);
		if (maxLinear > 0.0f && linear.LengthSqr() > maxLinear * maxLinear) {
			linear *= maxLinear / linear.Length();
		}
		if (maxAngular > 0.0f && angular.LengthSqr() > maxAngular * maxAngular) {
			angular *= maxAngular / angular.Length();
		}
	}
	// Stands between the two loops so that the capped velocities of all bodies are known before
	// any position is derived from them.
	VerifyContactConstraints();
	for (kuAFBody* body : bodies) {
		kuVec3& linear = LinearPart(body->next->spatialVelocity);
		kuVec3& angular = AngularPart(body->next->spatialVelocity);
		body->next->worldOrigin = body->current->worldOrigin + linear * timeStep;
		kuVec3 axis = angular;
		// Normalize leaves the unit axis behind and returns the angular speed. At 2 radians per
		// second, a step of 0.016 turns 0.032 radians, about 1.83 degrees.
		const float angle = -axis.Normalize() * timeStep;
		kuRotation rotation(vec3_origin, axis, angle * kuMath::M_RAD2DEG);
		rotation.Normalize180();
		kuMat3 m = body->current->worldAxis * rotation.ToMat3();
		// Rounding in repeated products would slowly skew the axis, so it is made orthonormal
		// again. The first row keeps its direction and the other two are rebuilt around it.
		m[0].Normalize();
		m[2] = m[0].Cross(m[1]);
		m[2].Normalize();
		m[1] = m[2].Cross(m[0]);
		m[1].Normalize();
		body->next->worldAxis = m;
		// Damping follows the move, so it changes the velocity the next step starts from, not this
		// step's displacement. A friction of 0.1 keeps 90 percent per step, whatever the step's
		// length.
		linear -= body->linearFriction * linear;
		angular -= body->angularFriction * angular;
	}
}

void kuPhysics_AF::SwapStates() {
	for (kuAFBody* body : bodies) {
		// Only the pointers change places. The old state stays readable through next until Evolve
		// overwrites it.
		AFBodyState_s* swap = body->current;
		body->current = body->next;
		body->next = swap;
	}
}

void kuPhysics_AF::ClearExternalForce() {
	for (kuAFBody* body : bodies) {
		body->current->externalForce.Zero();
		// Both states are cleared because the swap later in the step makes next the current one;
		// old forces would come back with it.
		body->next->externalForce.Zero();
	}
}

void kuPhysics_AF::AddGravity() {
	for (kuAFBody* body : bodies) {
		LinearPart(body->current->externalForce) += body->mass * gravityVector;
	}
}

void kuPhysics_AF::AddPushVelocity(const kuVec6& pushVelocity) {
	if (pushVelocity == vec6_origin) {
		return;
	}
	for (kuAFBody* body : bodies) {
		body->current->spatialVelocity = body->current->spatialVelocity + pushVelocity;
	}
}

void kuPhysics_AF::AuxiliaryRows(int n) {
	// kept by the figure: a ragdoll with contacts reaches hundreds of rows, too much for the stack
	auxResponses.SetSize(bodies.Num() * n * 8);
	auxResponseIndex.SetNum(bodies.Num() * n);
	auxRowConstraint.SetNum(n);
	auxBoxIndex.SetNum(n);
	// The row length is rounded up to a multiple of four: five rows give eight columns.
	auxMatrix.SetSize(n, (n + 3) & ~3);
	auxX.SetSize(n);
	auxB.SetSize(n);
	auxLo.SetSize(n);
	auxHi.SetSize(n);
	auxV.SetSize(6);
	for (int i = 0; i < bodies.Num(); i++) {
		kuAFBody* body = bodies[i];
		// Each body owns a slice of n entries of eight floats, six used and two as fill; with
		// three rows, body 2 starts at float 48. Resizing auxResponses would invalidate these
		// pointers, so the sizing comes first.
		body->response = auxResponses.ToFloatPtr() + i * n * 8;
		body->responseIndex = auxResponseIndex.Ptr() + i * n;
		body->numResponses = 0;
		body->maxAuxiliaryIndex = 0;
	}
	for (int i = 0, k = 0; i < auxiliaryConstraints.Num(); i++) {
		kuAFConstraint* c = auxiliaryConstraints[i];
		for (int j = 0; j < c->J1.GetNumRows(); j++) {
			// Rows of one constraint lie side by side. Later loops depend on this when they detect
			// a new constraint by comparing neighbours.
			auxRowConstraint[k++] = c;
		}
	}
}

void kuPhysics_AF::AuxiliaryResponses(int n, bool useSymmetry) {
	if (useSymmetry) {
		for (int k = 0; k < n; k++) {
			kuAFConstraint* c = auxRowConstraint[k];
			// Rows are visited in rising order, so the last write leaves the highest row that
			// touches the body.
			c->body1->maxAuxiliaryIndex = k;
			if (c->body2 != nullptr) {
				c->body2->maxAuxiliaryIndex = k;
			}
		}
		for (kuAFTree* tree : trees) {
			tree->SetMaxSubTreeAuxiliaryIndex();
		}
	}

	for (int k = 0, first = 0; k < n; k++) {
		kuAFConstraint* c = auxRowConstraint[k];
		// Finds the row within its constraint: after constraints of three and two rows, row 4 has
		// its run starting at 3, so j is 1.
		if (k > 0 && auxRowConstraint[k - 1] != c) {
			first = k;
		}
		const int j = k - first;
		c->body1->tree->Response(c, j, k);
		// One call handles both sides when the bodies share a tree; a second would store the same
		// row twice.
		if (c->body2 != nullptr && c->body2->tree != c->body1->tree) {
			c->body2->tree->Response(c, j, k);
		}
	}
}

void kuPhysics_AF::AuxiliaryMatrix(int n, bool useSymmetry) {
	kuMatX& a = auxMatrix;
	float* v = auxV.ToFloatPtr();
	for (int k = 0, first = 0; k < n; k++) {
		kuAFConstraint* c = auxRowConstraint[k];
		if (k > 0 && auxRowConstraint[k - 1] != c) {
			first = k;
		}
		const int j = k - first;
		// With symmetry only the lower triangle is computed and then mirrored. A body touched by
		// row k has kept the responses it needs for rows up to k.
		const int limit = useSymmetry ? k + 1 : n;
		float* row = a[k];
		for (int r = 0; r < limit; r++) {
			row[r] = 0.0f;
		}
		for (int side = 0; side < 2; side++) {
			const kuAFBody* body = side == 0 ? c->body1 : c->body2;
			if (body == nullptr) {
				continue;
			}
			// v is the constraint row times the inverse inertia. Its dot product with a stored
			// response tells how strongly a unit force at row r accelerates row k.
			BlockMultiply(body, v, side == 0 ? c->J1[j] : c->J2[j]);
			for (int e = 0; e < body->numResponses; e++) {
				const int r = body->responseIndex[e];
				if (r >= limit) {
					continue;
				}
				const float* entry = body->response + e * 8;
				row[r] += v[0] * entry[0] + v[1] * entry[1] + v[2] * entry[2] + v[3] * entry[3] + v[4] * entry[4] +
				          v[5] * entry[5];
			}
		}
	}
	if (useSymmetry) {
		for (int i = 0; i < n; i++) {
			for (int j = i + 1; j < n; j++) {
				a[i][j] = a[j][i];
			}
		}
	}
}

void kuPhysics_AF::AuxiliaryRightHandSide(int n, float invStep) {
	kuMatX& a = auxMatrix;
	for (kuAFBody* body : bodies) {
		// totalForce already holds the joint forces from PrimaryForces. Adding velocity over step
		// time makes the rows act on the velocity reached at the end of the step.
		BlockMultiply(body, body->acceleration.ToFloatPtr(), body->totalForce.ToFloatPtr());
		const float* vel = body->current->spatialVelocity.ToFloatPtr();
		for (int j = 0; j < 6; j++) {
			body->acceleration[j] += vel[j] * invStep;
		}
	}

	// All first rows are set before the next loop, because a box constraint may stand later in the
	// list than the constraint that refers to it.
	for (int i = 0, k = 0; i < auxiliaryConstraints.Num(); i++) {
		auxiliaryConstraints[i]->firstIndex = k;
		k += auxiliaryConstraints[i]->J1.GetNumRows();
	}

	for (int k = 0; k < n; k++) {
		kuAFConstraint* c = auxRowConstraint[k];
		const int j = k - c->firstIndex;
		float sum = c->c1[j] * invStep;
		for (int l = 0; l < 6; l++) {
			sum += c->J1[j][l] * c->body1->acceleration[l];
		}
		if (c->body2 != nullptr) {
			sum += c->c2[j] * invStep;
			for (int l = 0; l < 6; l++) {
				sum += c->J2[j][l] * c->body2->acceleration[l];
			}
		}
		auxB[k] = -sum;
		auxLo[k] = c->lo[j];
		auxHi[k] = c->hi[j];
		int box = -1;
		if (c->boxIndex[j] >= 0) {
			const kuAFConstraint* source = c->boxConstraint;
			if (source->fl.isPrimary) {
				gameLocal.Error("cannot reference primary constraints for the box index");
			}
			// a constraint not in this step's list keeps the first row of an earlier step
			const int first = source->firstIndex;
			// Turns a local index into a row of this system: first row 6 and index 2 give row 8.
			// If a test fails, box stays -1 and names no row.
			if (first >= 0 && first < n && auxRowConstraint[first] == source && first + c->boxIndex[j] < n) {
				box = first + c->boxIndex[j];
			}
		}
		auxBoxIndex[k] = box;
		// Softens the row. It touches only the diagonal, so symmetry holds, and it must follow
		// AuxiliaryMatrix, which clears the rows.
		a[k][k] += c->e[j] * invStep;
	}
}

bool kuPhysics_AF::AuxiliaryForces(float timeStep) {
	int numRows = 0;
	for (const kuAFConstraint* c : auxiliaryConstraints) {
		numRows += c->J1.GetNumRows();
	}
	if (numRows == 0) {
		return true;
	}
	const int n = numRows;

	AuxiliaryRows(n);
	const bool useSymmetry = af_useSymmetry.GetBool();
	AuxiliaryResponses(n, useSymmetry);
	AuxiliaryMatrix(n, useSymmetry);
	const float invStep = 1.0f / timeStep;
	AuxiliaryRightHandSide(n, invStep);

	timer_lcp.Start();
	const bool solved = lcp->Solve(auxMatrix, auxX, auxB, auxLo, auxHi, auxBoxIndex.Ptr());
	timer_lcp.Stop();

	// If the solve fails, the multipliers are dropped and the totals from PrimaryForces remain for
	// Evolve.
	if (solved) {
		for (int k = 0; k < n; k++) {
			kuAFConstraint* c = auxRowConstraint[k];
			const int j = k - c->firstIndex;
			c->lm[j] = auxX[k];
			for (int l = 0; l < 6; l++) {
				c->body1->auxForce[l] += c->J1[j][l] * auxX[k];
			}
			if (c->body2 != nullptr) {
				for (int l = 0; l < 6; l++) {
					c->body2->auxForce[l] += c->J2[j][l] * auxX[k];
				}
			}
		}
		for (kuAFTree* tree : trees) {
			// The auxiliary forces load the joints too, so the joint forces are solved again.
			// Totals are rebuilt from the external force, so nothing counts twice.
			tree->CalculateForces(timeStep);
		}
	}

	// the storage belongs to this call; no body keeps a way into it
	for (kuAFBody* body : bodies) {
		body->response = nullptr;
		body->responseIndex = nullptr;
		body->numResponses = 0;
	}
	return solved;
}

// ---- the step

bool kuPhysics_AF::Evaluate(int timeStepMSec, int endTimeMSec) {
	float timeStep = timeStepMSec * 0.001f;
	const float t = endTimeMSec * 0.001f;
	// The ramp grows the step from nothing to full: from 2 s to 4 s, at 3 s the factor is 0.5. The
	// strict comparisons also rule out a zero divisor.
	if (t > timeScaleRampStart && t < timeScaleRampEnd) {
		timeStep *= (t - timeScaleRampStart) / (timeScaleRampEnd - timeScaleRampStart);
	} else if (af_timeScale.GetFloat() != 1.0f) {
		timeStep *= af_timeScale.GetFloat();
	} else {
		timeStep *= timeScale;
	}
	current.lastTimeStep = timeStep;

	if (changed || linearTime != af_useLinearTime.GetBool()) {
		BuildTrees();
		changed = false;
		linearTime = af_useLinearTime.GetBool();
	}

	if (masterBody != nullptr && self != nullptr) {
		kuVec3 masterOrigin;
		kuMat3 masterAxis;
		if (self->GetMasterPosition(masterOrigin, masterAxis)) {
			if (current.atRest >= 0 &&
			    (masterBody->current->worldOrigin != masterOrigin || masterBody->current->worldAxis != masterAxis)) {
				Activate();
			}
			masterBody->current->worldOrigin = masterOrigin;
			masterBody->current->worldAxis = masterAxis;
		}
	}

	// A zero or negative step leaves here, ahead of the divisions by timeStep further on.
	if (current.atRest >= 0 || timeStep <= 0.0f) {
		DebugDraw();
		return false;
	}

	// The solve runs without the push velocity, which is given back after the swap and then
	// zeroed.
	AddPushVelocity(-current.pushVelocity);

	timer_total.Start();
	timer_collision.Start();
	EvaluateContacts();
	SetupContactConstraints();
	timer_collision.Stop();

	EvaluateConstraints(timeStep);
	if (!af_skipFriction.GetBool()) {
		ApplyFriction(timeStep, static_cast<float>(endTimeMSec));
	}
	AddFrameConstraints();
	const int numPrimaryRows = RowsOf(primaryConstraints);
	const int numAuxiliaryRows = RowsOf(auxiliaryConstraints);

	timer_pc.Start();
	// The factors are needed by both force passes, and the auxiliary right-hand side reads the
	// totals left by PrimaryForces, so this order is fixed.
	PrimaryFactor();
	PrimaryForces(timeStep);
	timer_pc.Stop();

	timer_ac.Start();
	AuxiliaryForces(timeStep);
	timer_ac.Stop();

	Evolve(timeStep);
	DebugDraw();
	ClearExternalForce();
	RemoveFrameConstraints();

	timer_collision.Start();
	// Runs before the swap, while current still holds the old state and next the proposed one.
	CheckForCollisions(timeStep);
	timer_collision.Stop();

	SwapStates();

	if (selfCollision && !af_skipSelfCollision.GetBool()) {
		DisableClip();
	}

	for (int i = 0; i < collisions.Num(); i++) {
		if (CollisionImpulse(timeStep, collisions[i].body, collisions[i].trace)) {
			current.atRest = gameLocal.time;
			comeToRest = true;
			break;
		}
	}

	if (comeToRest && TestIfAtRest(timeStep)) {
		Rest();
	} else {
		ActivateContactEntities();
	}

	// Comes after the clear and the swap, so gravity lands in the new current state and acts in
	// the next step.
	AddGravity();
	AddPushVelocity(current.pushVelocity);
	current.pushVelocity.Zero();

	if (IsOutsideWorld()) {
		gameLocal.Warning("articulated figure moved outside world bounds for entity '%s' type '%s' at (%s)",
		                  self != nullptr ? self->GetName() : "", self != nullptr ? self->GetType()->classname : "",
		                  bodies.Num() > 0 ? bodies[0]->current->worldOrigin.ToString(0) : "");
		Rest();
	}

	timer_total.Stop();
	if (af_showTimings.GetBool()) {
		gameLocal.Printf("%12s: t %1.4f pc %2d, %1.4f ac %2d %1.4f lcp %1.4f cd %1.4f\n",
		                 self != nullptr ? self->GetName() : "", timer_total.Milliseconds(), numPrimaryRows,
		                 timer_pc.Milliseconds(), numAuxiliaryRows, timer_ac.Milliseconds() - timer_lcp.Milliseconds(),
		                 timer_lcp.Milliseconds(), timer_collision.Milliseconds());
	}
	if (endTimeMSec > lastTimerReset) {
		lastTimerReset = endTimeMSec;
		timer_total.Clear();
		timer_pc.Clear();
		timer_ac.Clear();
		timer_lcp.Clear();
		timer_collision.Clear();
	}
	return true;
}
