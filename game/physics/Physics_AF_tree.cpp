// Solver trees of articulated figures: bodies sorted from the root, factored and solved in linear time.

#include <cmath>
#include <cstring>

#include "game/Game_local.h"
#include "game/SysCvar.h"
#include "game/physics/Physics_AF.h"
#include "game/physics/Physics_AF_local.h"
#include "renderer/materials/Material.h"
#include "renderer/world/RenderWorld.h"

using kuAFLocal::BlockMultiply;
using kuAFLocal::InverseFastSelf;

// ==== solver trees =============================================================================

namespace {

// In place; sizes 1 to 6 through the fixed-size inverses, larger ones through the generic one.
template <class M>
bool InverseFixed(kuMatX& m, int n) {
	// Works on a fixed-size copy, relying on the rows of m lying back to back. It writes back only
	// on success, so a failed inverse leaves m unchanged.
	M f;
	memcpy(f.ToFloatPtr(), m.ToFloatPtr(), n * n * sizeof(float));
	if (!f.InverseFastSelf()) {
		return false;
	}
	memcpy(m.ToFloatPtr(), f.ToFloatPtr(), n * n * sizeof(float));
	return true;
}

}  // namespace

// Chooses by row count alone, so m must be square. False means no usable inverse was found; Factor
// answers that with a warning and carries on.
bool kuAFLocal::InverseFastSelf(kuMatX& m) {
	switch (m.GetNumRows()) {
		case 1:
			if (fabsf(m[0][0]) < 1e-14f) {
				return false;
			}
			m[0][0] = 1.0f / m[0][0];
			return true;
		case 2:
			return InverseFixed<kuMat2>(m, 2);
		case 3:
			return InverseFixed<kuMat3>(m, 3);
		case 4:
			return InverseFixed<kuMat4>(m, 4);
		case 5:
			return InverseFixed<kuMat5>(m, 5);
		case 6:
			return InverseFixed<kuMat6>(m, 6);
		default:
			return m.InverseSelfGeneric();
	}
}

namespace {

// dst (rows of a) = a * v, or -= a * v with subtract.
void MulVec(float* dst, const kuMatX& a, const float* v, bool subtract = false) {
	// dst must not overlap v, because dst is written while v is still being read. Solve therefore
	// goes through tmp when it replaces a vector by its own product.
	const int rows = a.GetNumRows();
	const int cols = a.GetNumColumns();
	for (int i = 0; i < rows; i++) {
		const float* r = a[i];
		float sum = 0.0f;
		for (int j = 0; j < cols; j++) {
			sum += r[j] * v[j];
		}
		dst[i] = subtract ? dst[i] - sum : sum;
	}
}

// dst (columns of a) += sign * transpose(a) * v.
void TransposeMulAddVec(float* dst, const kuMatX& a, const float* v, float sign) {
	// Adds to what dst already holds, so the caller must set it first. Solve passes -1 to
	// eliminate terms, the force sums pass 1.
	const int rows = a.GetNumRows();
	const int cols = a.GetNumColumns();
	for (int j = 0; j < cols; j++) {
		float sum = 0.0f;
		for (int i = 0; i < rows; i++) {
			sum += a[i][j] * v[i];
		}
		dst[j] += sign * sum;
	}
}

// In place of a square matrix: m = m * b is not needed; dst = a * b, dst neither operand.
void MulMat(kuMatX& dst, const kuMatX& a, const kuMatX& b) {
	const int n = a.GetNumRows();
	const int k = a.GetNumColumns();
	const int m = b.GetNumColumns();
	// dst is sized and cleared while the operands are still needed, which is why it cannot be one
	// of them.
	dst.SetSize(n, m);
	for (int i = 0; i < n; i++) {
		float* d = dst[i];
		for (int j = 0; j < m; j++) {
			d[j] = 0.0f;
		}
		const float* ar = a[i];
		for (int l = 0; l < k; l++) {
			const float f = ar[l];
			const float* br = b[l];
			for (int j = 0; j < m; j++) {
				d[j] += f * br[j];
			}
		}
	}
}

// Scratch of the factorisation, sized for a six-row constraint; one thread at a time runs the game.
struct kuFactorScratch {
	kuMatX t;  // 6 x n
	kuMatX k;  // n x n
	kuMatX u;  // n x 6
};

kuFactorScratch& FactorScratch() {
	// Shared by all trees, so the same matrices are reused from call to call. Their contents mean
	// something only within one child's or body's turn in Factor.
	static kuFactorScratch scratch;
	return scratch;
}

}  // namespace

// dst (six floats) = block-diagonal inverse spatial inertia * v; a warning and dst left alone when not sparse.
bool kuAFLocal::BlockMultiply(const kuAFBody* body, float* dst, const float* v) {
	if (!body->HasSparseSpatialInertia()) {
		gameLocal.Warning("spatial inertia is not sparse for body %s", body->GetName().c_str());
		return false;
	}
	const kuMatX& m = const_cast<kuAFBody*>(body)->GetInverseWorldSpatialInertia();
	// The upper block is the inverse mass on the diagonal, so one product per component is enough:
	// mass 5 and force 10 give 2. dst and v must be separate, as the angular part of v is read
	// again after dst[3] is written.
	dst[0] = m[0][0] * v[0];
	dst[1] = m[1][1] * v[1];
	dst[2] = m[2][2] * v[2];
	for (int i = 3; i < 6; i++) {
		dst[i] = m[i][3] * v[3] + m[i][4] * v[4] + m[i][5] * v[5];
	}
	return true;
}

void kuAFTree::SortBodies() {
	kuAFBody* root = nullptr;
	for (kuAFBody* body : sortedBodies) {
		if (body->parent == nullptr) {
			root = body;
			break;
		}
	}
	if (root == nullptr) {
		gameLocal.Error("Articulated figure tree has no root.");
	}
	// The list itself is searched for the root, so it is emptied only afterwards and then rebuilt
	// from the child links.
	sortedBodies.SetNum(0);
	sortedBodies.Append(root);
	SortBodies_r(sortedBodies, root);
}

void kuAFTree::SortBodies_r(kuList<kuAFBody*>& sortedList, kuAFBody* body) {
	// A parent always precedes its children: a root with A and B, and C under A, gives root, A, B,
	// C. Backward loops therefore meet children first, forward loops parents first.
	for (kuAFBody* child : body->children) {
		sortedList.Append(child);
	}
	for (kuAFBody* child : body->children) {
		SortBodies_r(sortedList, child);
	}
}

void kuAFTree::SetMaxSubTreeAuxiliaryIndex() {
	// Going backward, the children's values are ready when their parent takes the maximum: its own
	// 2 with children at 5 and 0 gives 5.
	for (int i = sortedBodies.Num() - 1; i >= 0; i--) {
		kuAFBody* body = sortedBodies[i];
		body->maxSubTreeAuxiliaryIndex = body->maxAuxiliaryIndex;
		for (const kuAFBody* child : body->children) {
			if (child->maxSubTreeAuxiliaryIndex > body->maxSubTreeAuxiliaryIndex) {
				body->maxSubTreeAuxiliaryIndex = child->maxSubTreeAuxiliaryIndex;
			}
		}
	}
}

void kuAFTree::Factor() const {
	// Works from the leaves to the root, folding each child's inertia through its joint into the
	// parent. It overwrites body->I, body->J and primary->J, so a second call on the same data
	// would not repeat the result.
	kuFactorScratch& w = FactorScratch();
	for (int i = sortedBodies.Num() - 1; i >= 0; i--) {
		kuAFBody* body = sortedBodies[i];
		if (body->children.Num() > 0) {
			for (kuAFBody* child : body->children) {
				kuAFConstraint* primary = child->primaryConstraint;
				// K = -(Xp' Xb Xp)
				MulMat(w.t, child->I, child->J);
				const int n = primary->J1.GetNumRows();
				w.k.SetSize(n, n);
				for (int r = 0; r < n; r++) {
					for (int c = 0; c < n; c++) {
						float sum = 0.0f;
						for (int l = 0; l < 6; l++) {
							sum += child->J[l][r] * w.t[l][c];
						}
						// child->J was multiplied by the child's inverse inertia when the loop
						// passed the child, so the sum amounts to J1 times that inverse times the
						// transpose of J1.
						w.k[r][c] = -sum;
					}
				}
				primary->invI = w.k;
				if (!InverseFastSelf(primary->invI)) {
					gameLocal.Warning("kuAFTree::Factor: couldn't invert %dx%d matrix for constraint '%s'",
					                  primary->invI.GetNumRows(), primary->invI.GetNumColumns(),
					                  primary->GetName().c_str());
				}
				// primary->J becomes inverse K times J2, the form Solve uses in both passes. The
				// product goes through scratch because MulMat cannot write to an operand.
				MulMat(w.u, primary->invI, primary->J);
				primary->J = w.u;
				// Xb of the parent -= Pp' K Pp
				MulMat(w.u, w.k, primary->J);
				for (int r = 0; r < 6; r++) {
					float* dst = body->I[r];
					for (int c = 0; c < 6; c++) {
						float sum = 0.0f;
						for (int l = 0; l < n; l++) {
							sum += primary->J[l][r] * w.u[l][c];
						}
						// K carries a minus sign, so this subtraction makes the parent heavier by
						// the child's inertia as felt through the joint.
						dst[c] -= sum;
					}
				}
			}
			// Inverted only once every child has been folded into I.
			body->invI = body->I;
			if (!InverseFastSelf(body->invI)) {
				gameLocal.Warning("kuAFTree::Factor: couldn't invert %dx%d matrix for body %s", body->invI.GetNumRows(),
				                  body->invI.GetNumColumns(), body->name.c_str());
			}
			if (body->primaryConstraint != nullptr) {
				MulMat(w.t, body->invI, body->J);
				body->J = w.t;
			}
		} else if (body->primaryConstraint != nullptr) {
			// Nothing was folded into a leaf, so the inverse of its own inertia serves directly.
			MulMat(w.t, body->inverseWorldSpatialInertia, body->J);
			body->J = w.t;
		}
	}
}

void kuAFTree::Solve(int auxiliaryIndex) const {
	// Holds either the rows of a primary constraint or the six values of a body, so
	// AF_MAX_CONSTRAINT_ROWS must cover both.
	float tmp[AF_MAX_CONSTRAINT_ROWS];
	for (int i = sortedBodies.Num() - 1; i >= 0; i--) {
		kuAFBody* body = sortedBodies[i];
		for (kuAFBody* child : body->children) {
			kuAFConstraint* primary = child->primaryConstraint;
			// Right-hand sides travel from the leaves to the root. The isZero flags skip branches
			// that carry nothing, and clearing one passes the work on upward.
			if (!child->fl.isZero) {
				TransposeMulAddVec(primary->s.ToFloatPtr(), child->J, child->s.ToFloatPtr(), -1.0f);
				primary->fl.isZero = false;
			}
			if (!primary->fl.isZero) {
				TransposeMulAddVec(body->s.ToFloatPtr(), primary->J, primary->s.ToFloatPtr(), -1.0f);
				body->fl.isZero = false;
			}
		}
	}

	const bool useSymmetry = af_useSymmetry.GetBool();
	for (int i = 0; i < sortedBodies.Num(); i++) {
		kuAFBody* body = sortedBodies[i];
		kuAFConstraint* primary = body->primaryConstraint;
		if (primary != nullptr) {
			const kuAFBody* parent = primary->body2;
			// No body at or below the parent needs this row. Everything deeper is skipped as well,
			// since a child's subtree maximum never exceeds its parent's.
			if (useSymmetry && parent->maxSubTreeAuxiliaryIndex < auxiliaryIndex) {
				continue;
			}
			if (!primary->fl.isZero) {
				MulVec(tmp, primary->invI, primary->s.ToFloatPtr());
				memcpy(primary->s.ToFloatPtr(), tmp, primary->s.GetSize() * sizeof(float));
			}
			MulVec(primary->s.ToFloatPtr(), primary->J, parent->s.ToFloatPtr(), true);
			memcpy(primary->lm.ToFloatPtr(), primary->s.ToFloatPtr(), primary->s.GetSize() * sizeof(float));
			// The multiplier above is still written, because the parent may need this row and
			// reads lm of its children's joints.
			if (useSymmetry && body->maxSubTreeAuxiliaryIndex < auxiliaryIndex) {
				continue;
			}
			// A body's s is read here only by its children's joints, so a leaf needs no result of
			// its own.
			if (body->children.Num() > 0) {
				if (!body->fl.isZero) {
					MulVec(tmp, body->invI, body->s.ToFloatPtr());
					memcpy(body->s.ToFloatPtr(), tmp, 6 * sizeof(float));
				}
				MulVec(body->s.ToFloatPtr(), body->J, primary->s.ToFloatPtr(), true);
			}
		} else if (body->children.Num() > 0) {
			MulVec(tmp, body->invI, body->s.ToFloatPtr());
			memcpy(body->s.ToFloatPtr(), tmp, 6 * sizeof(float));
		}
	}
}

void kuAFTree::CalculateForces(float timeStep) const {
	for (kuAFBody* body : sortedBodies) {
		const float* ext = body->current->externalForce.ToFloatPtr();
		for (int j = 0; j < 6; j++) {
			body->totalForce[j] = ext[j] + body->auxForce[j];
		}
	}
	// A lone body has no joint, so external plus auxiliary force is already its total.
	if (sortedBodies.Num() == 1) {
		return;
	}
	const float invStep = 1.0f / timeStep;
	for (kuAFBody* body : sortedBodies) {
		BlockMultiply(body, body->acceleration.ToFloatPtr(), body->totalForce.ToFloatPtr());
		const float* vel = body->current->spatialVelocity.ToFloatPtr();
		for (int j = 0; j < 6; j++) {
			body->acceleration[j] += vel[j] * invStep;
		}
		kuAFConstraint* primary = body->primaryConstraint;
		if (primary != nullptr) {
			const int n = primary->J1.GetNumRows();
			const float* a1 = primary->body1->acceleration.ToFloatPtr();
			// body2 is the parent, which is sorted earlier, so its acceleration has already been
			// computed in this loop.
			const float* a2 = primary->body2->acceleration.ToFloatPtr();
			for (int r = 0; r < n; r++) {
				float sum = (primary->c1[r] + primary->c2[r]) * invStep;
				for (int j = 0; j < 6; j++) {
					sum += primary->J1[r][j] * a1[j] + primary->J2[r][j] * a2[j];
				}
				// The amount by which the joint would be violated without joint forces; Solve
				// turns it into the multipliers that cancel it.
				primary->s[r] = sum;
			}
			primary->fl.isZero = false;
		}
		body->s.Zero();
		body->fl.isZero = true;
	}
	// Row 0 keeps the symmetry pruning out of this solve, as row indices start at 0.
	Solve(0);
	for (kuAFBody* body : sortedBodies) {
		float* total = body->totalForce.ToFloatPtr();
		if (body->primaryConstraint != nullptr) {
			TransposeMulAddVec(total, body->primaryConstraint->J1, body->primaryConstraint->lm.ToFloatPtr(), 1.0f);
		}
		for (const kuAFBody* child : body->children) {
			const kuAFConstraint* primary = child->primaryConstraint;
			// A child's joint acts on this body through J2, while the body's own joint acts
			// through J1.
			TransposeMulAddVec(total, primary->J2, primary->lm.ToFloatPtr(), 1.0f);
		}
	}
}

void kuAFTree::PrimaryResponse(kuAFConstraint* primary, const kuMatX& J, const float* v, bool add) {
	float* s = primary->s.ToFloatPtr();
	for (int k = 0; k < J.GetNumRows(); k++) {
		float sum = 0.0f;
		for (int j = 0; j < 6; j++) {
			sum += J[k][j] * v[j];
		}
		// Adding matters when the constraint links two bodies of one tree: for a parent and its
		// child, both sides contribute to the same joint.
		s[k] = add ? s[k] + sum : sum;
	}
	primary->fl.isZero = false;
}

void kuAFTree::Response(const kuAFConstraint* constraint, int row, int auxiliaryIndex) const {
	if (sortedBodies.Num() == 1) {
		kuAFBody* body;
		const float* r;
		if (constraint->body1->tree == this) {
			body = constraint->body1;
			r = constraint->J1[row];
		} else {
			body = constraint->body2;
			r = constraint->J2[row];
		}
		// Without joints no force is passed on, so the response is the constraint row itself.
		float* entry = body->response + body->numResponses * 8;
		memcpy(entry, r, 6 * sizeof(float));
		entry[6] = entry[7] = 0.0f;
		body->responseIndex[body->numResponses++] = auxiliaryIndex;
		return;
	}

	for (kuAFBody* body : sortedBodies) {
		if (body->primaryConstraint != nullptr) {
			body->primaryConstraint->s.Zero();
			body->primaryConstraint->fl.isZero = true;
		}
		body->s.Zero();
		body->fl.isZero = true;
		// Clears only the next free slot. The slot is claimed at the end, so a body skipped there
		// reuses it for a later row.
		memset(body->response + body->numResponses * 8, 0, 8 * sizeof(float));
	}

	float v[6] = {0, 0, 0, 0, 0, 0};
	for (int side = 0; side < 2; side++) {
		kuAFBody* body = side == 0 ? constraint->body1 : constraint->body2;
		if (body == nullptr || body->tree != this) {
			continue;
		}
		const float* r = side == 0 ? constraint->J1[row] : constraint->J2[row];
		BlockMultiply(body, v, r);
		if (body->primaryConstraint != nullptr) {
			PrimaryResponse(body->primaryConstraint, body->primaryConstraint->J1, v, side != 0);
		}
		for (kuAFBody* child : body->children) {
			PrimaryResponse(child->primaryConstraint, child->primaryConstraint->J2, v, side != 0);
		}
		float* entry = body->response + body->numResponses * 8;
		for (int j = 0; j < 6; j++) {
			entry[j] = side == 0 ? r[j] : entry[j] + r[j];
		}
	}

	Solve(auxiliaryIndex);

	const bool useSymmetry = af_useSymmetry.GetBool();
	for (kuAFBody* body : sortedBodies) {
		// With symmetry, the matrix reads this body's responses only up to its own highest row;
		// the mirrored half supplies the rest.
		if (useSymmetry && body->maxAuxiliaryIndex < auxiliaryIndex) {
			continue;
		}
		float* entry = body->response + body->numResponses * 8;
		if (body->primaryConstraint != nullptr) {
			TransposeMulAddVec(entry, body->primaryConstraint->J1, body->primaryConstraint->lm.ToFloatPtr(), 1.0f);
		}
		for (const kuAFBody* child : body->children) {
			TransposeMulAddVec(entry, child->primaryConstraint->J2, child->primaryConstraint->lm.ToFloatPtr(), 1.0f);
		}
		body->responseIndex[body->numResponses++] = auxiliaryIndex;
	}
}

void kuAFTree::DebugDraw(const kuVec4& color) const {
	kuRenderWorld* world = gameLocal.gameRenderWorld;
	if (world == nullptr) {
		return;
	}
	// Starts at 1 because the root comes first and has no parent to draw from.
	for (int i = 1; i < sortedBodies.Num(); i++) {
		const kuAFBody* body = sortedBodies[i];
		world->DebugArrow(color, body->parent->current->worldOrigin, body->current->worldOrigin, 1, 0);
	}
}
