// Bodies of articulated figures: mass properties, friction, forces and their saved state.

#include <cmath>
#include <cstring>
#include <memory>

#include "game/Game_local.h"
#include "game/SaveGame.h"
#include "game/physics/Clip.h"
#include "game/physics/Physics_AF.h"
#include "game/physics/Physics_AF_local.h"

using kuAFLocal::ToBody;
using kuAFLocal::ToWorld;

namespace {

const float CENTER_OF_MASS_EPSILON = 1e-4f;
const float INERTIA_OFF_DIAGONAL_EPSILON = 1e-3f;

// A direction kept in the body's frame, in world space; false when none is set.
bool WorldDirection(bool set, const kuMat3& axis, const kuVec3& local, kuVec3& dir) {
	// When no direction is set, dir is left untouched, so a caller must check the result before
	// reading it.
	if (set) {
		dir = ToWorld(axis, local);
		return true;
	}
	return false;
}

}  // namespace

// ==== bodies ===================================================================================

kuAFBody::kuAFBody() : clipModel(nullptr) {
	// The granularity is set before Init, which clears the remaining fields but leaves these two
	// lists alone.
	children.SetGranularity(16);
	constraints.SetGranularity(16);
	Init();
}

// Takes ownership of the model, which may be null; the body then keeps the unit mass and identity
// pose from Init. With a model, the mass comes from its shape and the starting pose from its
// placement. Both states end up equal, so next holds a valid pose before the first step.
kuAFBody::kuAFBody(const kuStr& bodyName, kuClipModel* model, float density) : clipModel(nullptr) {
	// the model is ours even when setting up the rest runs out of memory
	std::unique_ptr<kuClipModel> owned(model);
	children.SetGranularity(16);
	constraints.SetGranularity(16);
	Init();
	name = bodyName;
	clipModel = owned.release();
	if (clipModel != nullptr) {
		// SetDensity uses clipModel without a null test, so it has to run after the pointer is
		// stored and inside this check.
		SetDensity(density);
		current->worldOrigin = clipModel->GetOrigin();
		current->worldAxis = clipModel->GetAxis();
	}
	*next = *current;
}

kuAFBody::~kuAFBody() {
	delete clipModel;
}

void kuAFBody::Init() {
	name = "noname";
	parent = nullptr;
	primaryConstraint = nullptr;
	tree = nullptr;
	// The setters refuse negative values, so -1 marks a friction or bouncyness that was not set
	// through them.
	linearFriction = -1.0f;
	angularFriction = -1.0f;
	contactFriction = -1.0f;
	bouncyness = -1.0f;
	clipMask = 0;
	frictionDirection.Zero();
	contactMotorDirection.Zero();
	contactMotorVelocity = 0.0f;
	contactMotorForce = 0.0f;
	mass = 1.0f;
	invMass = 1.0f;
	centerOfMass.Zero();
	inertiaTensor.Identity();
	inverseInertiaTensor.Identity();
	for (AFBodyState_s& st : state) {
		st.worldOrigin.Zero();
		st.worldAxis.Identity();
		st.spatialVelocity.Zero();
		st.externalForce.Zero();
	}
	// current and next point into the body's own state array, so code reaches a state through
	// these pointers and must not free them.
	current = &state[0];
	next = &state[1];
	saved = state[0];
	atRestOrigin.Zero();
	atRestAxis.Identity();
	// Six entries: three linear ones followed by three angular ones, the layout used for spatial
	// vectors throughout.
	s.SetSize(6);
	s.Zero();
	totalForce.SetSize(6);
	totalForce.Zero();
	auxForce.SetSize(6);
	auxForce.Zero();
	acceleration.SetSize(6);
	acceleration.Zero();
	response = nullptr;
	responseIndex = nullptr;
	numResponses = 0;
	maxAuxiliaryIndex = 0;
	maxSubTreeAuxiliaryIndex = 0;
	memset(&fl, 0, sizeof(fl));
	// Must follow the memset, which would clear both flags again.
	fl.selfCollision = true;
	fl.isZero = true;
}

// The body owns its model and deletes the previous one here. Passing the model it already holds
// changes nothing. Mass and inertia are not recomputed, so a new shape needs a SetDensity call as
// well.
void kuAFBody::SetClipModel(kuClipModel* model) {
	if (clipModel != nullptr && clipModel != model) {
		delete clipModel;
	}
	clipModel = model;
}

void kuAFBody::SetFriction(float linear, float angular, float contact) {
	// One bad value rejects the whole call and the three old values stay. Linear and angular
	// friction lie in 0 to 1; contact friction has no upper bound.
	if (linear < 0.0f || linear > 1.0f || angular < 0.0f || angular > 1.0f || contact < 0.0f) {
		gameLocal.Warning("kuAFBody::SetFriction: friction out of range, linear = %.1f, angular = %.1f, contact = %.1f",
		                  linear, angular, contact);
		return;
	}
	linearFriction = linear;
	angularFriction = angular;
	contactFriction = contact;
}

void kuAFBody::SetBouncyness(float bounce) {
	if (bounce < 0.0f || bounce > 1.0f) {
		gameLocal.Warning("kuAFBody::SetBouncyness: bouncyness out of range, bounce = %.1f", bounce);
		return;
	}
	bouncyness = bounce;
}

// Derives mass, inertia and their inverses from the clip model, which must not be null. Bad values
// are replaced by unit mass or identity inertia, so the inverses stay finite for the solver.
void kuAFBody::SetDensity(float density, const kuMat3& inertiaScale) {
	clipModel->GetMassProperties(density, mass, centerOfMass, inertiaTensor);
	// the clip world gives a body without volume a unit volume; it has no mass to speak of
	const kuTraceModel* trm = kuClipModel::GetCachedTraceModel(clipModel->GetTraceModelHandle());
	float trmMass;
	kuVec3 trmCenter;
	kuMat3 trmInertia;
	if (trm != nullptr && !trm->GetMassProperties(density, trmMass, trmCenter, trmInertia)) {
		// Zero is a marker here: the check below turns it into the fallback mass of 1 with a
		// warning.
		mass = 0.0f;
	}

	// Written as a negated comparison so that a NaN mass is caught too.
	if (!(mass > 0.0f) || !std::isfinite(mass)) {
		gameLocal.Warning("kuAFBody::SetDensity: invalid mass for body '%s'", name.c_str());
		centerOfMass.Zero();
		mass = 1.0f;
		inertiaTensor.Identity();
	}
	if (fabsf(centerOfMass.x) > CENTER_OF_MASS_EPSILON || fabsf(centerOfMass.y) > CENTER_OF_MASS_EPSILON ||
	    fabsf(centerOfMass.z) > CENTER_OF_MASS_EPSILON) {
		gameLocal.Warning("kuAFBody::SetDentity: center of mass not at origin for body '%s'", name.c_str());
	}
	// The rest of the body code takes torques and point velocities about worldOrigin, so the
	// center of mass is forced there even when the shape's own center lies elsewhere and was
	// warned about.
	centerOfMass.Zero();
	invMass = 1.0f / mass;

	if (inertiaScale != mat3_identity) {
		inertiaTensor *= inertiaScale;
	}
	// a zero principal moment (a flat shape, a zero row of the scale) has no inverse: treated as the bad mass is
	for (int i = 0; i < 3; i++) {
		// 1 / 0 is infinite and fails the test. One bad moment replaces the whole tensor, so there
		// is no need to look at the others.
		if (!std::isfinite(1.0f / inertiaTensor[i][i])) {
			gameLocal.Warning("kuAFBody::SetDensity: invalid mass for body '%s'", name.c_str());
			inertiaTensor.Identity();
			break;
		}
	}
	// A tensor with noticeable off-diagonal terms needs a full matrix inverse. Otherwise the small
	// terms are cleared and the diagonal is inverted by itself: moments 2, 4 and 5 give 0.5, 0.25
	// and 0.2.
	if (fabsf(inertiaTensor[0][1]) > INERTIA_OFF_DIAGONAL_EPSILON ||
	    fabsf(inertiaTensor[0][2]) > INERTIA_OFF_DIAGONAL_EPSILON ||
	    fabsf(inertiaTensor[1][0]) > INERTIA_OFF_DIAGONAL_EPSILON ||
	    fabsf(inertiaTensor[1][2]) > INERTIA_OFF_DIAGONAL_EPSILON ||
	    fabsf(inertiaTensor[2][0]) > INERTIA_OFF_DIAGONAL_EPSILON ||
	    fabsf(inertiaTensor[2][1]) > INERTIA_OFF_DIAGONAL_EPSILON) {
		inverseInertiaTensor = inertiaTensor;
		inverseInertiaTensor.InverseSelf();
	} else {
		inertiaTensor[0][1] = inertiaTensor[0][2] = 0.0f;
		inertiaTensor[1][0] = inertiaTensor[1][2] = 0.0f;
		inertiaTensor[2][0] = inertiaTensor[2][1] = 0.0f;
		inverseInertiaTensor.Identity();
		for (int i = 0; i < 3; i++) {
			inverseInertiaTensor[i][i] = 1.0f / inertiaTensor[i][i];
		}
	}
}

void kuAFBody::SetFrictionDirection(const kuVec3& dir) {
	// Kept in the body's frame, so the direction turns with the body; GetFrictionDirection brings
	// it back to world space with the axis of that moment.
	frictionDirection = ToBody(current->worldAxis, dir);
	fl.useFrictionDir = true;
}

bool kuAFBody::GetFrictionDirection(kuVec3& dir) const {
	return WorldDirection(fl.useFrictionDir, current->worldAxis, frictionDirection, dir);
}

void kuAFBody::SetContactMotorDirection(const kuVec3& dir) {
	contactMotorDirection = ToBody(current->worldAxis, dir);
	fl.useContactMotorDir = true;
}

bool kuAFBody::GetContactMotorDirection(kuVec3& dir) const {
	return WorldDirection(fl.useContactMotorDir, current->worldAxis, contactMotorDirection, dir);
}

// Linear velocity plus spin times arm. With a spin of (0, 0, 2) and a point at (3, 0, 0) from the
// origin, the spin adds (0, 6, 0).
kuVec3 kuAFBody::GetPointVelocity(const kuVec3& point) const {
	const kuVec3 r = point - current->worldOrigin;
	return LinearPart(current->spatialVelocity) + AngularPart(current->spatialVelocity).Cross(r);
}

void kuAFBody::InverseWorldSpatialInertiaMultiply(kuVecX& dst, const float* v) const {
	// The short product below reads just the linear diagonal and the 3x3 angular block, so it
	// holds only for a sparse inertia. On the warning path dst keeps its old contents; callers
	// clear it beforehand.
	if (!fl.spatialInertiaSparse) {
		gameLocal.Warning("spatial inertia is not sparse for body %s", name.c_str());
		return;
	}
	const float* m = inverseWorldSpatialInertia.ToFloatPtr();
	float* d = dst.ToFloatPtr();
	d[0] = m[0 * 6 + 0] * v[0];
	d[1] = m[1 * 6 + 1] * v[1];
	d[2] = m[2 * 6 + 2] * v[2];
	d[3] = m[3 * 6 + 3] * v[3] + m[3 * 6 + 4] * v[4] + m[3 * 6 + 5] * v[5];
	d[4] = m[4 * 6 + 3] * v[3] + m[4 * 6 + 4] * v[4] + m[4 * 6 + 5] * v[5];
	d[5] = m[5 * 6 + 3] * v[3] + m[5 * 6 + 4] * v[4] + m[5 * 6 + 5] * v[5];
}

// Adds to the force already gathered in the current state. A force off the origin also adds a
// torque: (0, 0, 5) applied at (2, 0, 0) from the origin gives (0, -10, 0).
void kuAFBody::AddForce(const kuVec3& point, const kuVec3& force) {
	LinearPart(current->externalForce) += force;
	AngularPart(current->externalForce) += (point - current->worldOrigin).Cross(force);
}

// The values carry no tags, so Restore has to read them in exactly this order and with the same
// types. Of the body's states, the current one is written.
void kuAFBody::Save(kuSaveGame* savefile) const {
	savefile->WriteFloat(linearFriction);
	savefile->WriteFloat(angularFriction);
	savefile->WriteFloat(contactFriction);
	savefile->WriteFloat(bouncyness);
	savefile->WriteInt(clipMask);
	savefile->WriteVec3(frictionDirection);
	savefile->WriteVec3(contactMotorDirection);
	savefile->WriteFloat(contactMotorVelocity);
	savefile->WriteFloat(contactMotorForce);
	savefile->WriteFloat(mass);
	savefile->WriteFloat(invMass);
	savefile->WriteVec3(centerOfMass);
	savefile->WriteMat3(inertiaTensor);
	savefile->WriteMat3(inverseInertiaTensor);
	savefile->WriteVec3(current->worldOrigin);
	savefile->WriteMat3(current->worldAxis);
	savefile->WriteVec6(current->spatialVelocity);
	savefile->WriteVec6(current->externalForce);
	savefile->WriteVec3(atRestOrigin);
	savefile->WriteMat3(atRestAxis);
}

void kuAFBody::Restore(kuRestoreGame* savefile) {
	savefile->ReadFloat(linearFriction);
	savefile->ReadFloat(angularFriction);
	savefile->ReadFloat(contactFriction);
	savefile->ReadFloat(bouncyness);
	savefile->ReadInt(clipMask);
	savefile->ReadVec3(frictionDirection);
	savefile->ReadVec3(contactMotorDirection);
	savefile->ReadFloat(contactMotorVelocity);
	savefile->ReadFloat(contactMotorForce);
	savefile->ReadFloat(mass);
	savefile->ReadFloat(invMass);
	savefile->ReadVec3(centerOfMass);
	savefile->ReadMat3(inertiaTensor);
	savefile->ReadMat3(inverseInertiaTensor);
	// Read through the current pointer, so Init must have set it before a restore.
	savefile->ReadVec3(current->worldOrigin);
	savefile->ReadMat3(current->worldAxis);
	savefile->ReadVec6(current->spatialVelocity);
	savefile->ReadVec6(current->externalForce);
	savefile->ReadVec3(atRestOrigin);
	savefile->ReadMat3(atRestAxis);
}
