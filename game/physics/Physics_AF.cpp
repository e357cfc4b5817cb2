/*
 * Simulates an articulated figure, rigid bodies joined by constraints, stepped by
 * kuPhysics_AF::Evaluate. As far as the joints form a tree they are primary and solved directly by
 * kuAFTree; ring-closing joints, limits, contacts and friction become auxiliary rows of one LCP
 * solve. A step finds contacts, evaluates the constraints, adds friction, solves the forces and
 * moves the next states, which are clipped against the world and swapped in. A constraint
 * describes itself by Jacobian rows J1 and J2, bounds lo and hi and a bias c1; the solve makes the
 * rows times the new velocities equal minus the bias, within the bounds.
 */
#include "game/physics/Physics_AF.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "cm/CollisionModel.h"
#include "game/Game_local.h"
#include "game/SaveGame.h"
#include "game/SysCvar.h"
#include "game/physics/Clip.h"
#include "game/player/Player.h"
#include "kulib/BitMsg.h"
#include "kulib/Timer.h"
#include "kulib/math/Lcp.h"
#include "kulib/math/Quat.h"
#include "kulib/math/Rotation.h"
#include "renderer/materials/Material.h"
#include "renderer/world/RenderWorld.h"

namespace {

// Per axis, how far the centre of mass may lie from the body's origin before SetDensity warns; it
// is set to zero in either case.
const float CENTER_OF_MASS_EPSILON = 1e-4f;
// Off-diagonal inertia up to this size is dropped by SetDensity, which can then invert the tensor
// one diagonal entry at a time.
const float INERTIA_OFF_DIAGONAL_EPSILON = 1e-3f;
// Longest linear impulse and, separately, longest angular impulse that ApplyImpulse lets through;
// longer ones keep their direction and are cut to this length.
const float MAX_IMPULSE = 100000.0f;
// Bytes of a saved body: its floats, vectors and matrices.
const int SAVED_BODY_MIN_BYTES = 288;
// Upper bound given to ReadCount for the body count of a save; after that the count must still
// equal the figure's own.
const int MAX_SAVED_BODIES = 4096;
// Upper bound given to ReadCount for the constraint count, which may exceed the figure's own count
// by the suspensions a vehicle added.
const int MAX_SAVED_CONSTRAINTS = 8192;

// A value that is not a number fails both comparisons and comes back as it is.
float Clamp(float v, float lo, float hi) {
	return v < lo ? lo : (v > hi ? hi : v);
}

// The rows of an axis matrix are the body's x, y and z directions in the world, so v * axis sums
// those rows weighted by v. It turns directions and offsets; for a point the caller adds the
// origin itself.
kuVec3 ToWorld(const kuMat3& axis, const kuVec3& v) {
	return v * axis;
}

// Undoes ToWorld by measuring w along each row, which holds while the rows are unit length and at
// right angles. With rows (0,1,0), (-1,0,0), (0,0,1) the world vector (0,5,0) becomes (5,0,0), and
// ToWorld takes it back.
kuVec3 ToBody(const kuMat3& axis, const kuVec3& w) {
	return kuVec3(axis[0] * w, axis[1] * w, axis[2] * w);
}

// Squares are compared first, so that a vector within the limit, the zero vector included, is
// returned untouched and needs no root. One of length 200000 with a limit of 100000 is scaled by
// 0.5.
kuVec3 Truncated(const kuVec3& v, float maxLength) {
	const float lengthSqr = v.LengthSqr();
	if (lengthSqr > maxLength * maxLength) {
		return v * (maxLength / sqrtf(lengthSqr));
	}
	return v;
}

}  // namespace

// ==== bodies ===================================================================================

kuAFBody::kuAFBody() : clipModel(nullptr) {
	// A body without a clip model, as the figure makes for its master body, which merely carries a
	// pose. Init leaves clipModel alone, hence its place in the initialiser list.
	children.SetGranularity(16);
	constraints.SetGranularity(16);
	Init();
}

// Init resets the name and both states, so it has to run before the name, the mass and the pose
// are filled in. A null model is allowed here: the body then keeps mass 1 and the identity pose,
// but AddBody refuses it.
kuAFBody::kuAFBody(const kuStr& bodyName, kuClipModel* model, float density) : clipModel(nullptr) {
	// the model is ours even when setting up the rest runs out of memory
	std::unique_ptr<kuClipModel> owned(model);
	children.SetGranularity(16);
	constraints.SetGranularity(16);
	Init();
	name = bodyName;
	clipModel = owned.release();
	if (clipModel != nullptr) {
		SetDensity(density);
		current->worldOrigin = clipModel->GetOrigin();
		current->worldAxis = clipModel->GetAxis();
	}
	*next = *current;
}

// The clip model belongs to the body. Parent, children, tree and constraints are plain references
// to objects the figure owns.
kuAFBody::~kuAFBody() {
	delete clipModel;
}

// Puts everything but the clip model into a defined state: unit mass, identity inertia, both
// states at the world origin. Negative frictions and bounce mean not set; AddBody replaces them
// with the figure's defaults.
void kuAFBody::Init() {
	name = "noname";
	parent = nullptr;
	primaryConstraint = nullptr;
	tree = nullptr;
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
	// current and next point into the state array. A step fills next from current, and SwapStates
	// exchanges the pointers, so the structures themselves are not copied.
	current = &state[0];
	next = &state[1];
	saved = state[0];
	atRestOrigin.Zero();
	atRestAxis.Identity();
	// Six values each, the first three linear and the last three angular.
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
	fl.selfCollision = true;
	// isZero says that s is all zero, which lets the tree solve skip this body; code that writes
	// into s must clear the flag.
	fl.isZero = true;
}

// Takes ownership and deletes the model it replaces; passing the model already held leaves it
// alive. Mass and inertia stay those of the old model until SetDensity is called.
void kuAFBody::SetClipModel(kuClipModel* model) {
	if (clipModel != nullptr && clipModel != model) {
		delete clipModel;
	}
	clipModel = model;
}

// Linear and angular friction are the parts of the velocity Evolve takes off in a step, hence the
// range 0 to 1: 0.005 leaves 99.5 percent after a step, whatever its length. Contact friction is a
// factor on the contact force and has no upper bound here. One bad value rejects all three.
void kuAFBody::SetFriction(float linear, float angular, float contact) {
	if (linear < 0.0f || linear > 1.0f || angular < 0.0f || angular > 1.0f || contact < 0.0f) {
		gameLocal.Warning("kuAFBody::SetFriction: friction out of range, linear = %.1f, angular = %.1f, contact = %.1f",
		                  linear, angular, contact);
		return;
	}
	linearFriction = linear;
	angularFriction = angular;
	contactFriction = contact;
}

// The part of the approach speed kept after a hit: 0 stops the body dead, 1 returns it at full
// speed. A value outside that range leaves the old one in place.
void kuAFBody::SetBouncyness(float bounce) {
	if (bounce < 0.0f || bounce > 1.0f) {
		gameLocal.Warning("kuAFBody::SetBouncyness: bouncyness out of range, bounce = %.1f", bounce);
		return;
	}
	bouncyness = bounce;
}

// Derives mass, inertia and their inverses from the clip model's shape, so a model must have been
// set. Unusable results do not end the game: the mass falls back to 1 or the inertia to the
// identity with a warning, and the solver still gets finite inverses.
void kuAFBody::SetDensity(float density, const kuMat3& inertiaScale) {
	clipModel->GetMassProperties(density, mass, centerOfMass, inertiaTensor);
	// the clip world gives a body without volume a unit volume; it has no mass to speak of
	const kuTraceModel* trm = kuClipModel::GetCachedTraceModel(clipModel->GetTraceModelHandle());
	float trmMass;
	kuVec3 trmCenter;
	kuMat3 trmInertia;
	if (trm != nullptr && !trm->GetMassProperties(density, trmMass, trmCenter, trmInertia)) {
		mass = 0.0f;
	}

	// Written as not greater than zero, so that a mass that is not a number is caught along with
	// zero and negative ones.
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
	// The solver takes a body's origin as its centre of mass. A zero offset is also what lets
	// EvaluateBodies build the sparse inertia that BlockMultiply needs.
	centerOfMass.Zero();
	invMass = 1.0f / mass;

	if (inertiaScale != mat3_identity) {
		inertiaTensor *= inertiaScale;
	}
	// a zero principal moment (a flat shape, a zero row of the scale) has no inverse: treated as the bad mass is
	for (int i = 0; i < 3; i++) {
		// A zero on the diagonal gives infinity here and a NaN stays one; either makes the whole
		// tensor fall back to the identity, not just the row concerned.
		if (!std::isfinite(1.0f / inertiaTensor[i][i])) {
			gameLocal.Warning("kuAFBody::SetDensity: invalid mass for body '%s'", name.c_str());
			inertiaTensor.Identity();
			break;
		}
	}
	// A tensor with real coupling between its axes goes through the full inverse. Otherwise the
	// small terms are zeroed in the tensor itself too, so that tensor and inverse still belong
	// together.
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

// The world direction is kept in the body's frame and so turns with the body. Once one is set, the
// contact friction makes a single row along it instead of two across the normal.
void kuAFBody::SetFrictionDirection(const kuVec3& dir) {
	frictionDirection = ToBody(current->worldAxis, dir);
	fl.useFrictionDir = true;
}

// Gives the direction in world space as the body stands now. Without one the result is false and
// dir is left as the caller had it.
bool kuAFBody::GetFrictionDirection(kuVec3& dir) const {
	if (fl.useFrictionDir) {
		dir = ToWorld(current->worldAxis, frictionDirection);
		return true;
	}
	return false;
}

// Stored in the body's frame like the friction direction. The direction alone does nothing: the
// motor row appears when the contact motor force is above zero as well.
void kuAFBody::SetContactMotorDirection(const kuVec3& dir) {
	contactMotorDirection = ToBody(current->worldAxis, dir);
	fl.useContactMotorDir = true;
}

bool kuAFBody::GetContactMotorDirection(kuVec3& dir) const {
	if (fl.useContactMotorDir) {
		dir = ToWorld(current->worldAxis, contactMotorDirection);
		return true;
	}
	return false;
}

// Velocity of a world point moving with the body: the linear part plus angular velocity cross arm.
// On a body spinning at (0,0,2), a point 3 units along x from the origin moves at (0,6,0).
kuVec3 kuAFBody::GetPointVelocity(const kuVec3& point) const {
	const kuVec3 r = point - current->worldOrigin;
	return LinearPart(current->spatialVelocity) + AngularPart(current->spatialVelocity).Cross(r);
}

// dst must hold six values. With the centre of mass at the origin the inverse is one number per
// linear axis and a 3x3 angular block, so 12 products do instead of 36. For a body without that
// form dst is left alone after the warning.
void kuAFBody::InverseWorldSpatialInertiaMultiply(kuVecX& dst, const float* v) const {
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

// Takes a world-space force at a world point and splits it into a force at the origin and a
// torque, arm cross force. Calls add up until ClearExternalForce near the end of the next step.
void kuAFBody::AddForce(const kuVec3& point, const kuVec3& force) {
	LinearPart(current->externalForce) += force;
	AngularPart(current->externalForce) += (point - current->worldOrigin).Cross(force);
}

// The order here is the order Restore reads. One int, 8 floats, 5 vectors, 4 matrices and 2
// six-vectors make 36 + 60 + 144 + 48 = 288 bytes, the minimum given to ReadCount, so a new field
// has to be added in three places. Name, flags and clip model are not written; they come with the
// figure as it is built before a restore.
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

// Reads into the state current points at. next is not read: Evolve fills its velocity and pose
// from current at each step.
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
	savefile->ReadVec3(current->worldOrigin);
	savefile->ReadMat3(current->worldAxis);
	savefile->ReadVec6(current->spatialVelocity);
	savefile->ReadVec6(current->externalForce);
	savefile->ReadVec3(atRestOrigin);
	savefile->ReadMat3(atRestAxis);
}

// ==== the constraint base ======================================================================

kuAFConstraint::kuAFConstraint()
    : type(CONSTRAINT_INVALID),
      name("noname"),
      body1(nullptr),
      body2(nullptr),
      physics(nullptr),
      boxConstraint(nullptr),
      firstIndex(0) {
	// Bounds and softness are sized once for the largest constraint, and InitSize does not touch
	// them. What a constructor or Evaluate puts there stays until it is overwritten, even when the
	// number of rows changes.
	lo.SetSize(AF_MAX_CONSTRAINT_ROWS);
	hi.SetSize(AF_MAX_CONSTRAINT_ROWS);
	e.SetSize(AF_MAX_CONSTRAINT_ROWS);
	for (int i = 0; i < AF_MAX_CONSTRAINT_ROWS; i++) {
		// By default a row may pull and push without limit, which is what a joint needs. boxIndex
		// -1 means that the bounds stand on their own and are not scaled by another row.
		lo[i] = -kuMath::INFINITY;
		hi[i] = kuMath::INFINITY;
		e[i] = 1e-7f;
		boxIndex[i] = -1;
	}
	memset(&fl, 0, sizeof(fl));
}

kuAFConstraint::~kuAFConstraint() {}

// Sets the number of rows and clears Jacobians, biases and multipliers. Springs and suspensions
// call it with 0 to take no part in a step. Clearing lm also forgets the force of the last solve,
// on which the joints base their friction, so these call it in the constructor and not in
// Evaluate.
void kuAFConstraint::InitSize(int size) {
	J1.SetSize(size, 6);
	J1.Zero();
	J2.SetSize(size, 6);
	J2.Zero();
	c1.SetSize(size);
	c1.Zero();
	c2.SetSize(size);
	c2.Zero();
	s.SetSize(size);
	s.Zero();
	lm.SetSize(size);
	lm.Zero();
}

// A changed body alters the tree structure, so the figure is told to build its trees again at the
// next step. Before AddConstraint there is no figure to tell.
void kuAFConstraint::SetBody1(kuAFBody* body) {
	if (body1 != body) {
		body1 = body;
		if (physics != nullptr) {
			physics->SetChanged();
		}
	}
}

void kuAFConstraint::SetBody2(kuAFBody* body) {
	if (body2 != body) {
		body2 = body;
		if (physics != nullptr) {
			physics->SetChanged();
		}
	}
}

// The force of the last solve on one of the two bodies: the transpose of its Jacobian times the
// multipliers, three linear and three angular values. A null body, or one the constraint does not
// hold, gets zero.
void kuAFConstraint::GetForce(kuAFBody* body, kuVec6& force) {
	kuVecX v;
	if (body != nullptr && body == body1) {
		J1.TransposeMultiply(v, lm);
	} else if (body != nullptr && body == body2) {
		J2.TransposeMultiply(v, lm);
	} else {
		force.Zero();
		return;
	}
	for (int i = 0; i < 6; i++) {
		force[i] = v[i];
	}
}

// The type goes first and is the whole record of a constraint without fields of its own; derived
// classes call this before writing theirs.
void kuAFConstraint::Save(kuSaveGame* savefile) const {
	savefile->WriteInt(type);
}

// Runs before a derived class reads its own fields, so a record of another kind is noticed right
// after its type.
void kuAFConstraint::Restore(kuRestoreGame* savefile) {
	int savedType;
	savefile->ReadInt(savedType);
	// a joint saved as another kind: the figure's declaration changed since the save
	if (savedType != type) {
		savefile->Error("kuAFConstraint::Restore: constraint '%s' of type %d was saved as type %d", name.c_str(), type,
		                savedType);
	}
}

// Turns a position error into the row's bias. The solve makes the row's velocity equal to minus
// the bias, so an error of 2 yields a closing speed of 2 * invTimeStep * AF_ERROR_REDUCTION: a set
// share of the gap is closed in a step. The clamp keeps a large gap from throwing the bodies
// about.
float kuAFConstraint::ErrorCorrection(float error, float invTimeStep) {
	return Clamp(-(invTimeStep * AF_ERROR_REDUCTION) * error, -AF_MAX_ERROR_CORRECTION, AF_MAX_ERROR_CORRECTION);
}

// What the second end is attached to: body2, else the figure's master body while it is bound, else
// nothing, which means the world. The master is driven from outside, so callers use its pose but
// fill J2 for body2 alone.
kuAFBody* kuAFConstraint::GetMaster() const {
	if (body2 != nullptr) {
		return body2;
	}
	return physics != nullptr ? physics->GetMasterBody() : nullptr;
}

// ==== springs ==================================================================================

kuAFConstraint_Spring::kuAFConstraint_Spring(const kuStr& springName, kuAFBody* b1, kuAFBody* b2)
    : kstretch(1.0f), kcompress(1.0f), damping(1.0f), restLength(0.0f), minLength(0.0f), maxLength(0.0f) {
	// A spring stays out of the tree: its row exists just while a length limit is broken, and its
	// pull is an ordinary external force.
	type = CONSTRAINT_SPRING;
	name = springName;
	body1 = b1;
	body2 = b2;
	InitSize(1);
	fl.allowPrimary = false;
}

// body1 must be set, and the bodies must already stand where the anchors are meant, since each
// anchor is stored in its own body's frame. Without body2 the second anchor stays in world space.
void kuAFConstraint_Spring::SetAnchor(const kuVec3& worldAnchor1, const kuVec3& worldAnchor2) {
	anchor1 = ToBody(body1->GetWorldAxis(), worldAnchor1 - body1->GetWorldOrigin());
	if (body2 != nullptr) {
		anchor2 = ToBody(body2->GetWorldAxis(), worldAnchor2 - body2->GetWorldOrigin());
	} else {
		anchor2 = worldAnchor2;
	}
}

// A stretch or compress constant of 0 or less switches that direction off. With a rest length of 0
// the spring pulls at any length above zero.
void kuAFConstraint_Spring::SetSpring(const float stretch, const float compress, const float damp, const float rest) {
	kstretch = stretch;
	kcompress = compress;
	damping = damp;
	restLength = rest;
}

// A maximum of 0 means no upper limit, and a minimum of 0 cannot be undercut. Both are held by a
// solver row, not by the spring force.
void kuAFConstraint_Spring::SetLimit(const float minimum, const float maximum) {
	minLength = minimum;
	maxLength = maximum;
}

// The second point follows body2, or the master while the figure is bound; for a spring held by
// the world anchor2 already is the world point.
void kuAFConstraint_Spring::WorldPoints(kuVec3& p1, kuVec3& p2) const {
	p1 = body1->GetWorldOrigin() + ToWorld(body1->GetWorldAxis(), anchor1);
	const kuAFBody* master = GetMaster();
	p2 = master != nullptr ? master->GetWorldOrigin() + ToWorld(master->GetWorldAxis(), anchor2) : anchor2;
}

// Does two separate things: it adds the spring force to the bodies and, when a length limit is
// broken, sets up one row that undoes the excess. It has to run before PrimaryForces, which
// collects the external forces that AddForce feeds.
void kuAFConstraint_Spring::Evaluate(float invTimeStep) {
	kuVec3 p1, p2;
	WorldPoints(p1, p2);
	const kuAFBody* master = GetMaster();
	const kuVec3 v1 = body1->GetPointVelocity(p1);
	const kuVec3 v2 = master != nullptr ? master->GetPointVelocity(p2) : vec3_origin;
	const kuVec3 d = p2 - p1;
	const float length = d.Length();
	// With both ends on one point there is no direction: dir and damping become zero, which avoids
	// a division by zero.
	const kuVec3 dir = length > 0.0f ? d * (1.0f / length) : vec3_origin;
	const float damp = length > 0.0f ? fabsf(d * (v2 - v1)) * damping / (length * length) : 0.0f;

	// The force grows with the square of the deviation, less the damping: with rest length 10,
	// length 14 and kstretch 2 it is 4 * 4 * 2 = 32 before damping. Compression uses the same form
	// with the sign turned.
	float pull = 0.0f;  // along dir on body1, the opposite on body2
	if (length > restLength) {
		if (kstretch > 0.0f) {
			pull = (length - restLength) * (length - restLength) * kstretch - damp;
		}
	} else if (kcompress > 0.0f) {
		pull = -((restLength - length) * (restLength - length) * kcompress - damp);
	}
	if (pull != 0.0f) {
		body1->AddForce(p1, dir * pull);
		// The opposite force goes to body2 alone; a master or the world takes no reaction.
		if (body2 != nullptr) {
			body2->AddForce(p2, dir * -pull);
		}
	}

	// the row's direction is the one the length error is corrected along, seen from body1
	kuVec3 rowDir;
	float error;
	// Too short pushes body1 away from the other end, too long draws it in. The error is positive
	// in both cases, so one formula for c1 serves both.
	if (length < minLength) {
		rowDir = -dir;
		error = minLength - length;
	} else if (maxLength > 0.0f && length > maxLength) {
		rowDir = dir;
		error = length - maxLength;
	} else {
		// Within the limits the constraint has no rows and costs the solve nothing.
		InitSize(0);
		return;
	}
	InitSize(1);
	// The angular half of a row is the arm cross the row's direction. Row times velocity is then
	// the speed of the anchor point along rowDir, not that of the body's origin.
	const kuVec3 r1 = (p1 - body1->GetWorldOrigin()).Cross(rowDir);
	for (int k = 0; k < 3; k++) {
		J1[0][k] = rowDir[k];
		J1[0][3 + k] = r1[k];
	}
	if (body2 != nullptr) {
		const kuVec3 r2 = (p2 - body2->GetWorldOrigin()).Cross(-rowDir);
		for (int k = 0; k < 3; k++) {
			J2[0][k] = -rowDir[k];
			J2[0][3 + k] = r2[k];
		}
	}
	c1[0] = ErrorCorrection(error, invTimeStep);
	// One-sided: the multiplier may drive the length back into its range but does not hold it at
	// the limit. hi stays unbounded from the constructor.
	lo[0] = 0.0f;
}

// Called when the whole figure is moved. An anchor in body2's frame moves with the body; one in
// world space has to be carried along here.
void kuAFConstraint_Spring::Translate(const kuVec3& translation) {
	if (body2 == nullptr) {
		anchor2 += translation;
	}
}

void kuAFConstraint_Spring::Rotate(const kuRotation& rotation) {
	if (body2 == nullptr) {
		anchor2 = rotation * anchor2;
	}
}

void kuAFConstraint_Spring::GetCenter(kuVec3& center) {
	kuVec3 p1, p2;
	WorldPoints(p1, p2);
	center = (p1 + p2) * 0.5f;
}

// Green joins the ends. About the middle the white circles lie a rest length apart, the blue ones
// the minimum and the red ones the maximum, so the state of the spring can be read off against the
// line.
void kuAFConstraint_Spring::DebugDraw() {
	kuRenderWorld* world = gameLocal.gameRenderWorld;
	if (world == nullptr) {
		return;
	}
	kuVec3 p1, p2;
	WorldPoints(p1, p2);
	world->DebugLine(colorGreen, p1, p2);
	const kuVec3 d = p2 - p1;
	const float length = d.Length();
	const kuVec3 dir = length > 0.0f ? d * (1.0f / length) : vec3_origin;
	const kuVec3 mid = (p1 + p2) * 0.5f;
	const kuVec3 forward = mid + dir * (restLength * 0.5f);
	const kuVec3 backward = mid - dir * (restLength * 0.5f);
	world->DebugCircle(colorWhite, forward, dir, 1.0f, 10);
	world->DebugCircle(colorWhite, backward, dir, 1.0f, 10);
	if (length < restLength) {
		world->DebugLine(colorWhite, p2, forward);
		world->DebugLine(colorWhite, p1, backward);
	}
	if (minLength > 0.0f) {
		world->DebugCircle(colorBlue, mid + dir * (minLength * 0.5f), dir, 2.0f, 10);
		world->DebugCircle(colorBlue, mid - dir * (minLength * 0.5f), dir, 2.0f, 10);
	}
	if (maxLength > 0.0f) {
		world->DebugCircle(colorRed, mid + dir * (maxLength * 0.5f), dir, 2.0f, 10);
		world->DebugCircle(colorRed, mid - dir * (maxLength * 0.5f), dir, 2.0f, 10);
	}
}

void kuAFConstraint_Spring::Save(kuSaveGame* savefile) const {
	kuAFConstraint::Save(savefile);
	savefile->WriteVec3(anchor1);
	savefile->WriteVec3(anchor2);
	savefile->WriteFloat(kstretch);
	savefile->WriteFloat(kcompress);
	savefile->WriteFloat(damping);
	savefile->WriteFloat(restLength);
	savefile->WriteFloat(minLength);
	savefile->WriteFloat(maxLength);
}

void kuAFConstraint_Spring::Restore(kuRestoreGame* savefile) {
	kuAFConstraint::Restore(savefile);
	savefile->ReadVec3(anchor1);
	savefile->ReadVec3(anchor2);
	savefile->ReadFloat(kstretch);
	savefile->ReadFloat(kcompress);
	savefile->ReadFloat(damping);
	savefile->ReadFloat(restLength);
	savefile->ReadFloat(minLength);
	savefile->ReadFloat(maxLength);
}

// ==== limits ===================================================================================

namespace {

// Share of a limit's overshoot corrected in a step, used by AddLimitRow in place of
// AF_ERROR_REDUCTION.
const float LIMIT_ERROR_REDUCTION = 0.3f;
// Softness of a limit row; divided by the step it is added to the row's diagonal in the solve,
// which lets the limit give a little.
const float LIMIT_ROW_EPSILON = 1e-4f;
const float LIMIT_ARM = 32.0f;  // the row acts this far out along the boundary
const float LIMIT_DRAW_LENGTH = 10.0f;

// Takes its argument by value, so the caller's vector stays as it was. v must have a length, as a
// zero vector has no direction to return.
kuVec3 Unit(kuVec3 v) {
	v.Normalize();
	return v;
}

// v turned by the quaternion (unit(toward x axis) * s, c): the way that takes axis toward toward, by the
// angle whose half has sine s.
kuVec3 TurnToward(const kuVec3& v, const kuVec3& axis, const kuVec3& toward, float s, float c) {
	// toward and axis must not be parallel, because their cross product is the turning axis. For a
	// turn of 30 degrees s and c are the sine and cosine of 15 degrees, 0.259 and 0.966.
	const kuVec3 n = Unit(toward.Cross(axis)) * s;
	return v * kuQuat(n.x, n.y, n.z, c).ToMat3();
}

}  // namespace

// Adds the one row both kinds of limit use. v is the boundary direction nearest the shaft s, and d
// the part of axis across v, the way back inside. At a half angle of 30 degrees with the shaft at
// 40, s * d is -sin 10 = -0.174; times the arm of 32 and 0.3 the bias is -1.67 * invTimeStep, and
// being negative it drives body1 inwards.
bool kuAFConstraint::AddLimitRow(kuPhysics_AF* phys, float invTimeStep, const kuVec3& anchor, const kuVec3& axis,
                                 const kuVec3& v, const kuVec3& s) {
	const kuVec3 d = Unit(v.Cross(axis).Cross(v));
	const kuVec3 p = anchor + v * LIMIT_ARM;
	const kuVec3 r1 = (p - body1->GetWorldOrigin()).Cross(d);
	for (int k = 0; k < 3; k++) {
		J1[0][k] = d[k];
		J1[0][3 + k] = r1[k];
	}
	c1[0] = LIMIT_ERROR_REDUCTION * invTimeStep * ((s * LIMIT_ARM) * d);
	if (body2 != nullptr) {
		const kuVec3 r2 = (p - body2->GetWorldOrigin()).Cross(-d);
		for (int k = 0; k < 3; k++) {
			J2[0][k] = -d[k];
			J2[0][3 + k] = r2[k];
		}
		c2[0] = 0.0f;
	}
	// The row pushes back inside but does not hold the shaft at the boundary, so it can leave
	// freely.
	lo[0] = 0.0f;
	e[0] = LIMIT_ROW_EPSILON;
	// The row lasts for one step: RemoveFrameConstraints takes it out again, and Add decides anew
	// each time whether the limit is broken.
	phys->AddFrameConstraint(this);
	return true;
}

kuAFConstraint_ConeLimit::kuAFConstraint_ConeLimit()
    : anchor(vec3_origin),
      axis(0, 0, 1),
      shaft(0, 0, 1),
      cosAngle(1.0f),
      sinHalfAngle(0.0f),
      cosHalfAngle(1.0f),
      epsilon(0.0f) {
	// Starts as a cone of no width around z; Setup has to follow. The limit is not in the figure's
	// own list of constraints and joins a step through AddFrameConstraint.
	type = CONSTRAINT_CONELIMIT;
	name = "coneLimit";
	InitSize(1);
	fl.allowPrimary = false;
	fl.frameConstraint = true;
}

void kuAFConstraint_ConeLimit::Setup(kuAFBody* b1, kuAFBody* b2, const kuVec3& coneAnchor, const kuVec3& coneAxis,
                                     const float coneAngle, const kuVec3& body1Axis) {
	body1 = b1;
	body2 = b2;
	anchor = coneAnchor;
	axis = Unit(coneAxis);
	shaft = Unit(body1Axis);
	cosAngle = cosf(coneAngle * 0.5f * kuMath::M_DEG2RAD);
	sinHalfAngle = sinf(coneAngle * 0.25f * kuMath::M_DEG2RAD);
	cosHalfAngle = cosf(coneAngle * 0.25f * kuMath::M_DEG2RAD);
}

// Anchor and axis in world space as the master stands now; without a master they are stored in
// world space already.
void kuAFConstraint_ConeLimit::WorldFrame(kuVec3& worldAnchor, kuVec3& worldAxis) const {
	const kuAFBody* master = GetMaster();
	if (master != nullptr) {
		worldAxis = ToWorld(master->GetWorldAxis(), axis);
		worldAnchor = master->GetWorldOrigin() + ToWorld(master->GetWorldAxis(), anchor);
	} else {
		worldAxis = axis;
		worldAnchor = anchor;
	}
}

// Called from the owning joint's Evaluate. It adds a row when the shaft has reached or passed the
// cone. Inside the cone the multiplier is cleared, so no force of an earlier step lingers.
bool kuAFConstraint_ConeLimit::Add(kuPhysics_AF* phys, float invTimeStep) {
	if (af_skipLimits.GetBool()) {
		lm.Zero();
		return false;
	}
	physics = phys;
	kuVec3 a, p0;
	WorldFrame(p0, a);
	const kuVec3 s = ToWorld(body1->GetWorldAxis(), shaft);
	// Both are unit vectors, so their product is the cosine of the tilt, and a larger cosine is a
	// smaller tilt: 20 degrees gives 0.940, more than the 0.866 of a 60 degree cone.
	if (a * s > cosAngle) {
		lm.Zero();
		return false;
	}
	// the boundary direction nearest the shaft, and the way back into the cone from it
	return AddLimitRow(phys, invTimeStep, p0, a, TurnToward(a, a, s, sinHalfAngle, cosHalfAngle), s);
}

void kuAFConstraint_ConeLimit::Translate(const kuVec3& translation) {
	if (body2 == nullptr) {
		anchor += translation;
	}
}

// The anchor is a point and turns about the rotation's own origin; the axis is a direction and
// takes the matrix alone, without the offset.
void kuAFConstraint_ConeLimit::Rotate(const kuRotation& rotation) {
	if (body2 == nullptr) {
		anchor = rotation * anchor;
		axis = axis * rotation.ToMat3();
	}
}

void kuAFConstraint_ConeLimit::DebugDraw() {
	kuRenderWorld* world = gameLocal.gameRenderWorld;
	if (world == nullptr) {
		return;
	}
	kuVec3 a, p0;
	WorldFrame(p0, a);
	const kuVec3 s = ToWorld(body1->GetWorldAxis(), shaft);
	world->DebugLine(colorGreen, p0, p0 + s * LIMIT_DRAW_LENGTH);
	// The circle where lines of this length end on the cone: radius is length times sine, distance
	// length times cosine. A 60 degree cone gives radius 5 at 8.66. The test keeps a small
	// negative from rounding out of the root.
	const float sq = 1.0f - cosAngle * cosAngle;
	const float radius = LIMIT_DRAW_LENGTH * (sq > 0.0f ? sqrtf(sq) : 0.0f);
	const kuVec3 center = p0 + a * (LIMIT_DRAW_LENGTH * cosAngle);
	// frame[1] supplies a direction across the axis and the cross product the second one; the
	// eight points are spaced 45 degrees round the two.
	const kuMat3 frame = a.ToMat3();
	const kuVec3 left = Unit(frame[1]);
	const kuVec3 up = Unit(a.Cross(left));
	kuVec3 previous = center + left * radius;
	for (int i = 1; i <= 8; i++) {
		const float angle = i * 45.0f * kuMath::M_DEG2RAD;
		const kuVec3 point = center + (left * cosf(angle) + up * sinf(angle)) * radius;
		world->DebugLine(colorMagenta, p0, point);
		world->DebugLine(colorMagenta, previous, point);
		previous = point;
	}
}

// The cone's shape is stored, not its bodies. The owning joint decides whether a limit exists and
// hands it the bodies.
void kuAFConstraint_ConeLimit::Save(kuSaveGame* savefile) const {
	kuAFConstraint::Save(savefile);
	savefile->WriteVec3(anchor);
	savefile->WriteVec3(axis);
	savefile->WriteVec3(shaft);
	savefile->WriteFloat(cosAngle);
	savefile->WriteFloat(sinHalfAngle);
	savefile->WriteFloat(cosHalfAngle);
	savefile->WriteFloat(epsilon);
}

void kuAFConstraint_ConeLimit::Restore(kuRestoreGame* savefile) {
	kuAFConstraint::Restore(savefile);
	savefile->ReadVec3(anchor);
	savefile->ReadVec3(axis);
	savefile->ReadVec3(shaft);
	savefile->ReadFloat(cosAngle);
	savefile->ReadFloat(sinHalfAngle);
	savefile->ReadFloat(cosHalfAngle);
	savefile->ReadFloat(epsilon);
}

kuAFConstraint_PyramidLimit::kuAFConstraint_PyramidLimit()
    : anchor(vec3_origin), basis(mat3_identity), shaft(0, 0, 1), epsilon(0.0f) {
	type = CONSTRAINT_PYRAMIDLIMIT;
	name = "pyramidLimit";
	InitSize(1);
	fl.allowPrimary = false;
	fl.frameConstraint = true;
	// A cosine of 1 with a zero half angle is an opening of no width, until Setup gives the real
	// ones.
	for (int i = 0; i < 2; i++) {
		cosAngle[i] = 1.0f;
		sinHalfAngle[i] = 0.0f;
		cosHalfAngle[i] = 1.0f;
	}
}

// Both angles are full openings in degrees, the first in the plane of basis[0] and the axis, the
// second in that of basis[1] and the axis. baseAxis need not be square to the axis, since its part
// along it is taken out, but it must not be parallel to it.
void kuAFConstraint_PyramidLimit::Setup(kuAFBody* b1, kuAFBody* b2, const kuVec3& pyramidAnchor,
                                        const kuVec3& pyramidAxis, const kuVec3& baseAxis, const float pyramidAngle1,
                                        const float pyramidAngle2, const kuVec3& body1Axis) {
	body1 = b1;
	body2 = b2;
	anchor = pyramidAnchor;
	basis[2] = Unit(pyramidAxis);
	basis[0] = Unit(baseAxis - basis[2] * (baseAxis * basis[2]));
	basis[1] = basis[0].Cross(basis[2]);
	const float angles[2] = {pyramidAngle1, pyramidAngle2};
	for (int i = 0; i < 2; i++) {
		cosAngle[i] = cosf(angles[i] * 0.5f * kuMath::M_DEG2RAD);
		sinHalfAngle[i] = sinf(angles[i] * 0.25f * kuMath::M_DEG2RAD);
		cosHalfAngle[i] = cosf(angles[i] * 0.25f * kuMath::M_DEG2RAD);
	}
	shaft = body1Axis;
}

void kuAFConstraint_PyramidLimit::WorldFrame(kuVec3& worldAnchor, kuMat3& worldBasis) const {
	const kuAFBody* master = GetMaster();
	if (master != nullptr) {
		for (int i = 0; i < 3; i++) {
			worldBasis[i] = ToWorld(master->GetWorldAxis(), basis[i]);
		}
		worldAnchor = master->GetWorldOrigin() + ToWorld(master->GetWorldAxis(), anchor);
	} else {
		worldBasis = basis;
		worldAnchor = anchor;
	}
}

// Tests the two planes apart: the shaft is flattened into each one and its tilt there compared
// with that plane's opening. If both hold, no row is added.
bool kuAFConstraint_PyramidLimit::Add(kuPhysics_AF* phys, float invTimeStep) {
	if (af_skipLimits.GetBool()) {
		lm.Zero();
		return false;
	}
	physics = phys;
	kuVec3 p0;
	kuMat3 b;
	WorldFrame(p0, b);
	const kuVec3 s = ToWorld(body1->GetWorldAxis(), shaft);
	// Dropping the b[1] part leaves the shaft as seen in the plane of b[0] and the axis; a0 is the
	// cosine of its tilt there. s1 and a1 are the same for the other plane.
	const kuVec3 s0 = Unit(s - b[1] * (s * b[1]));
	const float a0 = s0 * b[2];
	const kuVec3 s1 = Unit(s - b[0] * (s * b[0]));
	const float a1 = s1 * b[2];
	if (a0 > cosAngle[0] && a1 > cosAngle[1]) {
		lm.Zero();
		return false;
	}
	// The axis is turned to the boundary in each plane that is broken. If both are, the second
	// turn starts from the result of the first, and one row serves for both.
	kuVec3 v = b[2];
	if (a0 <= cosAngle[0]) {
		v = TurnToward(v, b[2], s0, sinHalfAngle[0], cosHalfAngle[0]);
	}
	if (a1 <= cosAngle[1]) {
		v = TurnToward(v, b[2], s1, sinHalfAngle[1], cosHalfAngle[1]);
	}
	return AddLimitRow(phys, invTimeStep, p0, b[2], v, s);
}

void kuAFConstraint_PyramidLimit::Translate(const kuVec3& translation) {
	if (body2 == nullptr) {
		anchor += translation;
	}
}

void kuAFConstraint_PyramidLimit::Rotate(const kuRotation& rotation) {
	if (body2 == nullptr) {
		anchor = rotation * anchor;
		for (int i = 0; i < 3; i++) {
			basis[i] = basis[i] * rotation.ToMat3();
		}
	}
}

void kuAFConstraint_PyramidLimit::DebugDraw() {
	kuRenderWorld* world = gameLocal.gameRenderWorld;
	if (world == nullptr) {
		return;
	}
	kuVec3 p0;
	kuMat3 b;
	WorldFrame(p0, b);
	const kuVec3 s = ToWorld(body1->GetWorldAxis(), shaft);
	world->DebugLine(colorGreen, p0, p0 + s * LIMIT_DRAW_LENGTH);
	const float half1 = acosf(cosAngle[0]) * kuMath::M_RAD2DEG;
	const float half2 = acosf(cosAngle[1]) * kuMath::M_RAD2DEG;
	// neighbouring corners follow each other round the base
	const float signs[4][2] = {{1, 1}, {1, -1}, {-1, -1}, {-1, 1}};
	kuVec3 corners[4];
	for (int i = 0; i < 4; i++) {
		// Each corner is the axis turned by the first half angle about b[1] and by the second
		// about b[0], with the four combinations of signs.
		const kuMat3 turn = kuRotation(vec3_origin, b[1], signs[i][0] * half1).ToMat3() *
		                    kuRotation(vec3_origin, b[0], signs[i][1] * half2).ToMat3();
		corners[i] = p0 + (b[2] * LIMIT_DRAW_LENGTH) * turn;
	}
	for (int i = 0; i < 4; i++) {
		world->DebugLine(colorMagenta, p0, corners[i]);
		// & 3 closes the base: after corner 3 comes corner 0.
		world->DebugLine(colorMagenta, corners[i], corners[(i + 1) & 3]);
	}
}

void kuAFConstraint_PyramidLimit::Save(kuSaveGame* savefile) const {
	kuAFConstraint::Save(savefile);
	savefile->WriteVec3(anchor);
	savefile->WriteMat3(basis);
	savefile->WriteVec3(shaft);
	savefile->WriteFloat(cosAngle[0]);
	savefile->WriteFloat(cosAngle[1]);
	savefile->WriteFloat(sinHalfAngle[0]);
	savefile->WriteFloat(sinHalfAngle[1]);
	savefile->WriteFloat(cosHalfAngle[0]);
	savefile->WriteFloat(cosHalfAngle[1]);
	savefile->WriteFloat(epsilon);
}

void kuAFConstraint_PyramidLimit::Restore(kuRestoreGame* savefile) {
	kuAFConstraint::Restore(savefile);
	savefile->ReadVec3(anchor);
	savefile->ReadMat3(basis);
	savefile->ReadVec3(shaft);
	savefile->ReadFloat(cosAngle[0]);
	savefile->ReadFloat(cosAngle[1]);
	savefile->ReadFloat(sinHalfAngle[0]);
	savefile->ReadFloat(sinHalfAngle[1]);
	savefile->ReadFloat(cosHalfAngle[0]);
	savefile->ReadFloat(cosHalfAngle[1]);
	savefile->ReadFloat(epsilon);
}

// ==== fixed, ball-and-socket and universal joints ===============================================

namespace {

// The rows [I | m] (or [-I | m]) of a joint's first three rows.
void SetPointRows(kuMatX& J, float sign, const kuVec3& a, float crossSign) {
	// sign * v + crossSign * [a]x w, with [a]x w = a x w
	const float m[3][3] = {{0, -a.z, a.y}, {a.z, 0, -a.x}, {-a.y, a.x, 0}};
	// With a the arm from the body's origin to the joint, the signs (1, -1) give v + w x a, the
	// velocity of the joint's point on body1, and (-1, 1) give minus that of body2. Their sum is
	// the speed at which the two halves of the joint drift apart, which the solve sets by the
	// bias.
	for (int r = 0; r < 3; r++) {
		for (int c = 0; c < 3; c++) {
			J[r][c] = r == c ? sign : 0.0f;
			J[r][3 + c] = crossSign * m[r][c];
		}
	}
}

// A friction forced by the console variable replaces both the joint's own value and the figure's
// scale. Without a figure the scale counts as 1.
float JointFriction(float friction, const kuPhysics_AF* physics) {
	if (af_forceFriction.GetFloat() > 0.0f) {
		return af_forceFriction.GetFloat();
	}
	return friction * (physics != nullptr ? physics->GetJointFrictionScale() : 1.0f);
}

// Friction as an impulse on the two bodies' angular velocities, without rows.
void FrictionImpulse(kuAFBody* body1, kuAFBody* body2, float f) {
	// Takes the share f of the relative spin away, split by inverse mass. With inverse masses 0.1
	// and 0.3 and f 0.5, c is 1.25: body1 loses 0.125 of w and body2 gains 0.375, which halves the
	// difference. Without body2, body1 loses f of its own spin.
	kuVec3 w = body1->GetAngularVelocity();
	float m = body1->GetInverseMass();
	if (body2 != nullptr) {
		w -= body2->GetAngularVelocity();
		m += body2->GetInverseMass();
	}
	const float c = f / m;
	AngularPart(body1->GetCurrent()->spatialVelocity) -= w * (body1->GetInverseMass() * c);
	if (body2 != nullptr) {
		AngularPart(body2->GetCurrent()->spatialVelocity) += w * (body2->GetInverseMass() * c);
	}
}

float MultiplierLength(const kuVecX& lm) {
	float sqr = 0.0f;
	for (int i = 0; i < lm.GetSize(); i++) {
		sqr += lm[i] * lm[i];
	}
	// The square times its reciprocal root is the root: multipliers (3, 4, 0) give 25 * 0.2 = 5.
	return sqr * kuMath::ReciprocalSqrt(sqr);
}

}  // namespace

// Holds all six degrees of freedom. The pose of the two bodies at construction is the one kept, so
// they must stand in place before the joint is made.
kuAFConstraint_Fixed::kuAFConstraint_Fixed(const kuStr& fixedName, kuAFBody* b1, kuAFBody* b2) {
	type = CONSTRAINT_FIXED;
	name = fixedName;
	body1 = b1;
	body2 = b2;
	InitSize(6);
	fl.allowPrimary = true;
	fl.noCollision = true;
	InitOffset();
}

// Records body1's pose as seen from body2, or from the world. relAxis times body2's axis gives
// body1's axis again, which is the target Evaluate aims for.
void kuAFConstraint_Fixed::InitOffset() {
	if (body2 != nullptr) {
		offset = ToBody(body2->GetWorldAxis(), body1->GetWorldOrigin() - body2->GetWorldOrigin());
		relAxis = body1->GetWorldAxis() * body2->GetWorldAxis().Transpose();
	} else {
		offset = body1->GetWorldOrigin();
		relAxis = body1->GetWorldAxis();
	}
}

// Unlike in the base class the held pose has to be taken again, since the old offset belonged to
// another pair of bodies.
void kuAFConstraint_Fixed::SetBody1(kuAFBody* body) {
	if (body1 != body) {
		body1 = body;
		InitOffset();
		if (physics != nullptr) {
			physics->SetChanged();
		}
	}
}

// A null body ties body1 to the world, with the offset then taken in world space.
void kuAFConstraint_Fixed::SetBody2(kuAFBody* body) {
	if (body2 != body) {
		body2 = body;
		InitOffset();
		if (physics != nullptr) {
			physics->SetChanged();
		}
	}
}

// Works out where body1 should be, p and X, from the master's pose and the stored offset, and
// turns the difference into six biases, three for position and three for rotation.
void kuAFConstraint_Fixed::Evaluate(float invTimeStep) {
	const kuAFBody* master = GetMaster();
	kuVec3 a2, p;
	kuMat3 X;
	if (master != nullptr) {
		a2 = ToWorld(master->GetWorldAxis(), offset);
		p = a2 + master->GetWorldOrigin();
		X = relAxis * master->GetWorldAxis();
	} else {
		a2.Zero();
		p = offset;
		X = relAxis;
	}
	// For body1 the rows are the identity: each one is a single component of its linear or angular
	// velocity. For body2 they also carry the arm a2, since turning that body swings the point p
	// round.
	J1.Zero();
	for (int i = 0; i < 6; i++) {
		J1[i][i] = 1.0f;
	}
	J2.Zero();
	if (body2 != nullptr) {
		SetPointRows(J2, -1.0f, a2, 1.0f);
		for (int i = 3; i < 6; i++) {
			J2[i][i] = -1.0f;
		}
	}
	const kuVec3 linear = p - body1->GetWorldOrigin();
	// The turn that takes body1's present axis to the wanted one, written as a direction times an
	// angle in radians. The minus matches Evolve, where an angular velocity turns the axis by a
	// kuRotation of negative angle.
	const kuRotation rotation = (body1->GetWorldAxis().Transpose() * X).ToRotation();
	const kuVec3 angular = rotation.GetVec() * (-rotation.GetAngle() * kuMath::M_DEG2RAD);
	for (int i = 0; i < 3; i++) {
		c1[i] = ErrorCorrection(linear[i], invTimeStep);
		c1[3 + i] = ErrorCorrection(angular[i], invTimeStep);
	}
}

void kuAFConstraint_Fixed::Translate(const kuVec3& translation) {
	if (body2 == nullptr) {
		offset += translation;
	}
}

void kuAFConstraint_Fixed::Rotate(const kuRotation& rotation) {
	if (body2 == nullptr) {
		offset = rotation * offset;
		relAxis = relAxis * rotation.ToMat3();
	}
}

void kuAFConstraint_Fixed::GetCenter(kuVec3& center) {
	center = body1->GetWorldOrigin();
}

void kuAFConstraint_Fixed::DebugDraw() {
	if (gameLocal.gameRenderWorld == nullptr) {
		return;
	}
	const kuAFBody* master = GetMaster();
	gameLocal.gameRenderWorld->DebugLine(colorRed, body1->GetWorldOrigin(),
	                                     master != nullptr ? master->GetWorldOrigin() : vec3_origin);
}

void kuAFConstraint_Fixed::Save(kuSaveGame* savefile) const {
	kuAFConstraint::Save(savefile);
	savefile->WriteVec3(offset);
	savefile->WriteMat3(relAxis);
}

void kuAFConstraint_Fixed::Restore(kuRestoreGame* savefile) {
	kuAFConstraint::Restore(savefile);
	savefile->ReadVec3(offset);
	savefile->ReadMat3(relAxis);
}

// Three rows hold two points together and leave all rotation free. noCollision keeps the joined
// bodies from touching each other in the contact search. The anchors have to be given by
// SetAnchor.
kuAFConstraint_BallAndSocketJoint::kuAFConstraint_BallAndSocketJoint(const kuStr& jointName, kuAFBody* b1, kuAFBody* b2)
    : friction(0.0f), coneLimit(nullptr), pyramidLimit(nullptr), fc(nullptr) {
	type = CONSTRAINT_BALLANDSOCKETJOINT;
	name = jointName;
	body1 = b1;
	body2 = b2;
	InitSize(3);
	fl.allowPrimary = true;
	fl.noCollision = true;
}

// The limits and the friction constraint belong to the joint; the figure refers to them during a
// step but does not delete them.
kuAFConstraint_BallAndSocketJoint::~kuAFConstraint_BallAndSocketJoint() {
	delete coneLimit;
	delete pyramidLimit;
	delete fc;
}

// Takes one world point and stores it in both frames, so the joint is satisfied at that moment. A
// limit shares the second anchor and is kept in step with it.
void kuAFConstraint_BallAndSocketJoint::SetAnchor(const kuVec3& worldPosition) {
	anchor1 = ToBody(body1->GetWorldAxis(), worldPosition - body1->GetWorldOrigin());
	anchor2 = body2 != nullptr ? ToBody(body2->GetWorldAxis(), worldPosition - body2->GetWorldOrigin()) : worldPosition;
	if (coneLimit != nullptr) {
		coneLimit->SetAnchor(anchor2);
	}
	if (pyramidLimit != nullptr) {
		pyramidLimit->SetAnchor(anchor2);
	}
}

// Taken from the second end; body1's side may differ by the joint's present error. Without body2
// anchor2 is returned as stored.
kuVec3 kuAFConstraint_BallAndSocketJoint::GetAnchor() const {
	return body2 != nullptr ? body2->GetWorldOrigin() + ToWorld(body2->GetWorldAxis(), anchor2) : anchor2;
}

// Cone and pyramid exclude each other, so setting one drops the other. The directions come in
// world space and are stored relative to the bodies as they stand at this call.
void kuAFConstraint_BallAndSocketJoint::SetConeLimit(const kuVec3& coneAxis, const float coneAngle,
                                                     const kuVec3& body1Axis) {
	delete pyramidLimit;
	pyramidLimit = nullptr;
	if (coneLimit == nullptr) {
		coneLimit = new kuAFConstraint_ConeLimit();
		coneLimit->SetPhysics(physics);
	}
	const kuVec3 axis = body2 != nullptr ? ToBody(body2->GetWorldAxis(), coneAxis) : coneAxis;
	coneLimit->Setup(body1, body2, anchor2, axis, coneAngle, ToBody(body1->GetWorldAxis(), body1Axis));
}

// Same exchange and frames as for the cone; the base axis goes into body2's frame too, so that the
// pyramid keeps its orientation on that body.
void kuAFConstraint_BallAndSocketJoint::SetPyramidLimit(const kuVec3& pyramidAxis, const kuVec3& baseAxis,
                                                        const float angle1, const float angle2,
                                                        const kuVec3& body1Axis) {
	delete coneLimit;
	coneLimit = nullptr;
	if (pyramidLimit == nullptr) {
		pyramidLimit = new kuAFConstraint_PyramidLimit();
		pyramidLimit->SetPhysics(physics);
	}
	kuVec3 axis = pyramidAxis;
	kuVec3 base = baseAxis;
	if (body2 != nullptr) {
		axis = ToBody(body2->GetWorldAxis(), pyramidAxis);
		base = ToBody(body2->GetWorldAxis(), baseAxis);
	}
	pyramidLimit->Setup(body1, body2, anchor2, axis, base, angle1, angle2, ToBody(body1->GetWorldAxis(), body1Axis));
}

void kuAFConstraint_BallAndSocketJoint::SetNoLimit() {
	delete coneLimit;
	coneLimit = nullptr;
	delete pyramidLimit;
	pyramidLimit = nullptr;
}

// Works on a limit that exists at the time of the call; one made later starts with its own value.
void kuAFConstraint_BallAndSocketJoint::SetLimitEpsilon(const float eps) {
	if (coneLimit != nullptr) {
		coneLimit->SetEpsilon(eps);
	}
	if (pyramidLimit != nullptr) {
		pyramidLimit->SetEpsilon(eps);
	}
}

float kuAFConstraint_BallAndSocketJoint::GetFriction() const {
	return JointFriction(friction, physics);
}

// Evaluates the three rows and then lets the limit add its own. The joint has to belong to a
// figure by now, since physics, set by AddConstraint, is passed on to the limit.
void kuAFConstraint_BallAndSocketJoint::Evaluate(float invTimeStep) {
	const kuVec3 a1 = ToWorld(body1->GetWorldAxis(), anchor1);
	const kuVec3 p1 = body1->GetWorldOrigin() + a1;
	const kuAFBody* master = GetMaster();
	kuVec3 a2, p2;
	if (master != nullptr) {
		a2 = ToWorld(master->GetWorldAxis(), anchor2);
		p2 = master->GetWorldOrigin() + a2;
	} else {
		a2.Zero();
		p2 = anchor2;
	}
	// The bias drives body1's anchor towards p2, and J2 moves body2 the other way. For a joint
	// held by the world or a master J2 is zero and body1 does all the moving.
	const kuVec3 error = p2 - p1;
	for (int i = 0; i < 3; i++) {
		c1[i] = ErrorCorrection(error[i], invTimeStep);
	}
	SetPointRows(J1, 1.0f, a1, -1.0f);
	if (body2 != nullptr) {
		SetPointRows(J2, -1.0f, a2, 1.0f);
	} else {
		J2.Zero();
	}
	if (coneLimit != nullptr) {
		coneLimit->Add(physics, invTimeStep);
	} else if (pyramidLimit != nullptr) {
		pyramidLimit->Add(physics, invTimeStep);
	}
}

// Decides how a joint rubs. False means there is nothing more to do: there is no friction, or it
// has been applied to the velocities directly. True tells the joint to add friction rows to the
// step. The negated tests also catch a value that is not a number.
bool kuAFConstraint::UseFrictionPart(float jointFriction) {
	float f = af_forceFriction.GetFloat();
	if (!(f > 0.0f)) {
		f = jointFriction * (physics != nullptr ? physics->GetJointFrictionScale() : 1.0f);
		if (!(f > 0.0f)) {
			return false;
		}
	}
	if (af_useImpulseFriction.GetBool() || af_useJointImpulseFriction.GetBool()) {
		FrictionImpulse(body1, body2, f);
		return false;
	}
	return true;
}

// The friction constraint is made at first use and kept. Its Add reads the joint's multipliers,
// which at this point of a step are still those of the solve before.
void kuAFConstraint_BallAndSocketJoint::ApplyFriction(float invTimeStep) {
	if (!UseFrictionPart(friction)) {
		return;
	}
	if (fc == nullptr) {
		fc = new kuAFConstraint_BallAndSocketJointFriction();
		fc->Setup(this);
	}
	fc->Add(physics, invTimeStep);
}

// The limit looks at its own body2 and moves its anchor under the same condition, so the call is
// passed on without a further test.
void kuAFConstraint_BallAndSocketJoint::Translate(const kuVec3& translation) {
	if (body2 == nullptr) {
		anchor2 += translation;
	}
	if (coneLimit != nullptr) {
		coneLimit->Translate(translation);
	} else if (pyramidLimit != nullptr) {
		pyramidLimit->Translate(translation);
	}
}

void kuAFConstraint_BallAndSocketJoint::Rotate(const kuRotation& rotation) {
	if (body2 == nullptr) {
		anchor2 = rotation * anchor2;
	}
	if (coneLimit != nullptr) {
		coneLimit->Rotate(rotation);
	} else if (pyramidLimit != nullptr) {
		pyramidLimit->Rotate(rotation);
	}
}

void kuAFConstraint_BallAndSocketJoint::GetCenter(kuVec3& center) {
	center = body1->GetWorldOrigin() + ToWorld(body1->GetWorldAxis(), anchor1);
}

void kuAFConstraint_BallAndSocketJoint::DebugDraw() {
	kuRenderWorld* world = gameLocal.gameRenderWorld;
	if (world == nullptr) {
		return;
	}
	const kuVec3 p = body1->GetWorldOrigin() + ToWorld(body1->GetWorldAxis(), anchor1);
	world->DebugLine(colorBlue, p - kuVec3(5, 0, 0), p + kuVec3(5, 0, 0));
	world->DebugLine(colorBlue, p - kuVec3(0, 5, 0), p + kuVec3(0, 5, 0));
	world->DebugLine(colorBlue, p - kuVec3(0, 0, 5), p + kuVec3(0, 0, 5));
	if (af_showLimits.GetBool()) {
		if (coneLimit != nullptr) {
			coneLimit->DebugDraw();
		}
		if (pyramidLimit != nullptr) {
			pyramidLimit->DebugDraw();
		}
	}
}

// Whether a limit follows is not marked in the save. Restore reads one if the joint already has
// one, so the figure's declaration must have set up the same kind of limit beforehand.
void kuAFConstraint_BallAndSocketJoint::Save(kuSaveGame* savefile) const {
	kuAFConstraint::Save(savefile);
	savefile->WriteVec3(anchor1);
	savefile->WriteVec3(anchor2);
	savefile->WriteFloat(friction);
	if (coneLimit != nullptr) {
		coneLimit->Save(savefile);
	}
	if (pyramidLimit != nullptr) {
		pyramidLimit->Save(savefile);
	}
}

void kuAFConstraint_BallAndSocketJoint::Restore(kuRestoreGame* savefile) {
	kuAFConstraint::Restore(savefile);
	savefile->ReadVec3(anchor1);
	savefile->ReadVec3(anchor2);
	savefile->ReadFloat(friction);
	if (coneLimit != nullptr) {
		coneLimit->Restore(savefile);
	}
	if (pyramidLimit != nullptr) {
		pyramidLimit->Restore(savefile);
	}
}

// Four rows: three hold the point as in a ball joint and one stops the bodies from twisting
// against each other about the shafts.
kuAFConstraint_UniversalJoint::kuAFConstraint_UniversalJoint(const kuStr& jointName, kuAFBody* b1, kuAFBody* b2)
    : shaft1(0, 0, 1),
      shaft2(0, 0, 1),
      axis1(1, 0, 0),
      axis2(1, 0, 0),
      friction(0.0f),
      coneLimit(nullptr),
      pyramidLimit(nullptr),
      fc(nullptr) {
	type = CONSTRAINT_UNIVERSALJOINT;
	name = jointName;
	body1 = b1;
	body2 = b2;
	InitSize(4);
	fl.allowPrimary = true;
	fl.noCollision = true;
}

kuAFConstraint_UniversalJoint::~kuAFConstraint_UniversalJoint() {
	delete coneLimit;
	delete pyramidLimit;
	delete fc;
}

void kuAFConstraint_UniversalJoint::SetAnchor(const kuVec3& worldPosition) {
	anchor1 = ToBody(body1->GetWorldAxis(), worldPosition - body1->GetWorldOrigin());
	anchor2 = body2 != nullptr ? ToBody(body2->GetWorldAxis(), worldPosition - body2->GetWorldOrigin()) : worldPosition;
	if (coneLimit != nullptr) {
		coneLimit->SetAnchor(anchor2);
	}
	if (pyramidLimit != nullptr) {
		pyramidLimit->SetAnchor(anchor2);
	}
}

kuVec3 kuAFConstraint_UniversalJoint::GetAnchor() const {
	return body2 != nullptr ? body2->GetWorldOrigin() + ToWorld(body2->GetWorldAxis(), anchor2) : anchor2;
}

// The shafts come in world space; Evaluate expects the second to run opposite to the first on a
// straight joint. Their cross product is the cardan axis both bodies share, stored in either frame
// for the twist test.
void kuAFConstraint_UniversalJoint::SetShafts(const kuVec3& cardanShaft1, const kuVec3& cardanShaft2) {
	kuVec3 s1 = cardanShaft1;
	kuVec3 s2 = cardanShaft2;
	s1.Normalize();
	s2.Normalize();
	kuVec3 a = s1.Cross(s2);
	if (a.Normalize() == 0.0f) {
		// parallel shafts: any direction across the first; (l, -x*y/l, -x*z/l) is across s1 for every x
		if (fabsf(s1.z) > 0.7f) {
			// The split keeps l away from zero: here y*y + z*z is above 0.49, in the other case
			// x*x + y*y is at least 0.51. For s1 = (0,0,1) l is 1 and a is (1,0,0).
			const float l = sqrtf(s1.y * s1.y + s1.z * s1.z);
			a = kuVec3(l, -s1.x * s1.y / l, -s1.x * s1.z / l);
		} else {
			const float l = sqrtf(s1.x * s1.x + s1.y * s1.y);
			a = kuVec3(-s1.y / l, s1.x / l, 0.0f);
		}
		a.Normalize();
	}
	shaft1 = ToBody(body1->GetWorldAxis(), s1);
	axis1 = ToBody(body1->GetWorldAxis(), a);
	if (body2 != nullptr) {
		shaft2 = ToBody(body2->GetWorldAxis(), s2);
		axis2 = ToBody(body2->GetWorldAxis(), a);
	} else {
		shaft2 = s2;
		axis2 = a;
	}
	// The limit measures the first shaft, so it has to follow a new direction. Shafts and limit
	// may therefore be set in either order.
	if (coneLimit != nullptr) {
		coneLimit->SetBody1Axis(shaft1);
	}
	if (pyramidLimit != nullptr) {
		pyramidLimit->SetBody1Axis(shaft1);
	}
}

// The limited direction of body1 is the first shaft, so unlike for the ball joint there is no
// body1 axis to pass.
void kuAFConstraint_UniversalJoint::SetConeLimit(const kuVec3& coneAxis, const float coneAngle) {
	delete pyramidLimit;
	pyramidLimit = nullptr;
	if (coneLimit == nullptr) {
		coneLimit = new kuAFConstraint_ConeLimit();
		coneLimit->SetPhysics(physics);
	}
	const kuVec3 axis = body2 != nullptr ? ToBody(body2->GetWorldAxis(), coneAxis) : coneAxis;
	coneLimit->Setup(body1, body2, anchor2, axis, coneAngle, shaft1);
}

void kuAFConstraint_UniversalJoint::SetPyramidLimit(const kuVec3& pyramidAxis, const kuVec3& baseAxis,
                                                    const float angle1, const float angle2) {
	delete coneLimit;
	coneLimit = nullptr;
	if (pyramidLimit == nullptr) {
		pyramidLimit = new kuAFConstraint_PyramidLimit();
		pyramidLimit->SetPhysics(physics);
	}
	kuVec3 axis = pyramidAxis;
	kuVec3 base = baseAxis;
	if (body2 != nullptr) {
		axis = ToBody(body2->GetWorldAxis(), pyramidAxis);
		base = ToBody(body2->GetWorldAxis(), baseAxis);
	}
	pyramidLimit->Setup(body1, body2, anchor2, axis, base, angle1, angle2, shaft1);
}

void kuAFConstraint_UniversalJoint::SetNoLimit() {
	delete coneLimit;
	coneLimit = nullptr;
	delete pyramidLimit;
	pyramidLimit = nullptr;
}

void kuAFConstraint_UniversalJoint::SetLimitEpsilon(const float eps) {
	if (coneLimit != nullptr) {
		coneLimit->SetEpsilon(eps);
	}
	if (pyramidLimit != nullptr) {
		pyramidLimit->SetEpsilon(eps);
	}
}

float kuAFConstraint_UniversalJoint::GetFriction() const {
	return JointFriction(friction, physics);
}

// The second end's arm, shaft and cardan axis in world space. The origin is returned apart because
// J2 needs the bare arm; a2 + origin2 is the joint's position with or without a master.
void kuAFConstraint_UniversalJoint::WorldSecond(kuVec3& a2, kuVec3& s2, kuVec3& d2, kuVec3& origin2) const {
	const kuAFBody* master = GetMaster();
	if (master != nullptr) {
		a2 = ToWorld(master->GetWorldAxis(), anchor2);
		s2 = ToWorld(master->GetWorldAxis(), shaft2);
		d2 = ToWorld(master->GetWorldAxis(), axis2);
		origin2 = master->GetWorldOrigin();
	} else {
		a2 = anchor2;
		s2 = shaft2;
		d2 = axis2;
		origin2.Zero();
	}
}

namespace {

// The second body's cardan axis carried into the first shaft's frame, so that the twists compare.
kuVec3 CarriedAxis(const kuVec3& s1, const kuVec3& s2, const kuVec3& d2) {
	// m2 measures d2 in a frame built on -s2, and m1 rebuilds it in the matching frame on s1; both
	// share v, the bending axis. The bend drops out, and what is left between the cardan axes is
	// pure twist. Shafts in one line have no bending axis, and d2 is returned as it is.
	kuVec3 v = s1.Cross(s2);
	if (v.Normalize() == 0.0f) {
		return d2;
	}
	const kuMat3 m1(s1, v, v.Cross(s1));
	const kuMat3 m2(-s2, v, v.Cross(-s2));
	return d2 * (m2.Transpose() * m1);
}

}  // namespace

// Rows 0 to 2 hold the anchors together, row 3 the twist. Row 3 adds body1's spin about s1 and
// body2's about s2; as s2 runs opposite on a straight joint, the sum is the difference of the two
// spins.
void kuAFConstraint_UniversalJoint::Evaluate(float invTimeStep) {
	const kuMat3& axis = body1->GetWorldAxis();
	const kuVec3 a1 = ToWorld(axis, anchor1);
	const kuVec3 s1 = ToWorld(axis, shaft1);
	// d1 is a quarter turn from body1's cardan axis about the shaft, so d1 * d2 further down is
	// the sine of the twist error: 0 when the axes agree, about 0.174 at 10 degrees.
	const kuVec3 d1 = s1.Cross(ToWorld(axis, axis1));
	kuVec3 a2, s2, d2, origin2;
	WorldSecond(a2, s2, d2, origin2);
	const kuVec3 error = a2 + origin2 - (a1 + body1->GetWorldOrigin());

	SetPointRows(J1, 1.0f, a1, -1.0f);
	for (int k = 0; k < 3; k++) {
		J1[3][k] = 0.0f;
		J1[3][3 + k] = s1[k];
	}
	J2.Zero();
	if (body2 != nullptr) {
		SetPointRows(J2, -1.0f, a2, 1.0f);
		for (int k = 0; k < 3; k++) {
			J2[3][3 + k] = s2[k];
		}
	}
	d2 = CarriedAxis(s1, s2, d2);
	for (int i = 0; i < 3; i++) {
		c1[i] = ErrorCorrection(error[i], invTimeStep);
	}
	c1[3] = ErrorCorrection(d1 * d2, invTimeStep);
	if (coneLimit != nullptr) {
		coneLimit->Add(physics, invTimeStep);
	} else if (pyramidLimit != nullptr) {
		pyramidLimit->Add(physics, invTimeStep);
	}
}

void kuAFConstraint_UniversalJoint::ApplyFriction(float invTimeStep) {
	if (!UseFrictionPart(friction)) {
		return;
	}
	if (fc == nullptr) {
		fc = new kuAFConstraint_UniversalJointFriction();
		fc->Setup(this);
	}
	fc->Add(physics, invTimeStep);
}

void kuAFConstraint_UniversalJoint::Translate(const kuVec3& translation) {
	if (body2 == nullptr) {
		anchor2 += translation;
	}
	if (coneLimit != nullptr) {
		coneLimit->Translate(translation);
	} else if (pyramidLimit != nullptr) {
		pyramidLimit->Translate(translation);
	}
}

// The second anchor is a point, shaft and cardan axis are directions. The three have to turn
// together, or the joint would see a twist that is not there.
void kuAFConstraint_UniversalJoint::Rotate(const kuRotation& rotation) {
	if (body2 == nullptr) {
		anchor2 = rotation * anchor2;
		shaft2 = shaft2 * rotation.ToMat3();
		axis2 = axis2 * rotation.ToMat3();
	}
	if (coneLimit != nullptr) {
		coneLimit->Rotate(rotation);
	} else if (pyramidLimit != nullptr) {
		pyramidLimit->Rotate(rotation);
	}
}

void kuAFConstraint_UniversalJoint::GetCenter(kuVec3& center) {
	center = body1->GetWorldOrigin() + ToWorld(body1->GetWorldAxis(), anchor1);
}

void kuAFConstraint_UniversalJoint::DebugDraw() {
	kuRenderWorld* world = gameLocal.gameRenderWorld;
	if (world == nullptr) {
		return;
	}
	const kuMat3& axis = body1->GetWorldAxis();
	const kuVec3 a1 = ToWorld(axis, anchor1) + body1->GetWorldOrigin();
	const kuVec3 s1 = ToWorld(axis, shaft1);
	kuVec3 a2, s2, d2, origin2;
	WorldSecond(a2, s2, d2, origin2);
	a2 += origin2;
	// The carried axis is drawn, so without twist the two green lines are parallel.
	d2 = CarriedAxis(s1, s2, d2);
	world->DebugArrow(colorCyan, a1, a1 + s1 * 5.0f, 1);
	world->DebugArrow(colorBlue, a2, a2 + s2 * 5.0f, 1);
	world->DebugLine(colorGreen, a1, a1 + ToWorld(axis, axis1) * 5.0f);
	world->DebugLine(colorGreen, a2, a2 + d2 * 5.0f);
	if (af_showLimits.GetBool()) {
		if (coneLimit != nullptr) {
			coneLimit->DebugDraw();
		}
		if (pyramidLimit != nullptr) {
			pyramidLimit->DebugDraw();
		}
	}
}

void kuAFConstraint_UniversalJoint::Save(kuSaveGame* savefile) const {
	kuAFConstraint::Save(savefile);
	savefile->WriteVec3(anchor1);
	savefile->WriteVec3(anchor2);
	savefile->WriteVec3(shaft1);
	savefile->WriteVec3(shaft2);
	savefile->WriteVec3(axis1);
	savefile->WriteVec3(axis2);
	savefile->WriteFloat(friction);
	if (coneLimit != nullptr) {
		coneLimit->Save(savefile);
	}
	if (pyramidLimit != nullptr) {
		pyramidLimit->Save(savefile);
	}
}

void kuAFConstraint_UniversalJoint::Restore(kuRestoreGame* savefile) {
	kuAFConstraint::Restore(savefile);
	savefile->ReadVec3(anchor1);
	savefile->ReadVec3(anchor2);
	savefile->ReadVec3(shaft1);
	savefile->ReadVec3(shaft2);
	savefile->ReadVec3(axis1);
	savefile->ReadVec3(axis2);
	savefile->ReadFloat(friction);
	if (coneLimit != nullptr) {
		coneLimit->Restore(savefile);
	}
	if (pyramidLimit != nullptr) {
		pyramidLimit->Restore(savefile);
	}
}

// Three rows act on the relative spin about the world's axes, with bounds set for each step by
// Add.
kuAFConstraint_BallAndSocketJointFriction::kuAFConstraint_BallAndSocketJointFriction() : joint(nullptr) {
	type = CONSTRAINT_FRICTION;
	name = "ballAndSocketJointFriction";
	InitSize(3);
	fl.allowPrimary = false;
	fl.frameConstraint = true;
}

void kuAFConstraint_BallAndSocketJointFriction::Setup(kuAFConstraint_BallAndSocketJoint* bsj) {
	joint = bsj;
	body1 = bsj->GetBody1();
	body2 = bsj->GetBody2();
}

// The bound is the friction times the length of the joint's force in the last solve, so a loaded
// joint rubs more: friction 0.1 under a force of 500 may use up to 50 either way. Within the bound
// the rows cancel the relative spin. If f is 0 no rows are added.
bool kuAFConstraint_BallAndSocketJointFriction::Add(kuPhysics_AF* phys, float invTimeStep) {
	physics = phys;
	const float f = joint->GetFriction() * MultiplierLength(joint->GetMultiplier());
	if (f == 0.0f) {
		return false;
	}
	J1.Zero();
	J2.Zero();
	for (int r = 0; r < 3; r++) {
		lo[r] = -f;
		hi[r] = f;
		J1[r][3 + r] = 1.0f;
		if (body2 != nullptr) {
			J2[r][3 + r] = -1.0f;
		}
	}
	phys->AddFrameConstraint(this);
	return true;
}

// Two rows suffice: the twist about the shafts is held by the joint itself, which leaves the two
// bending directions to rub.
kuAFConstraint_UniversalJointFriction::kuAFConstraint_UniversalJointFriction() : joint(nullptr) {
	type = CONSTRAINT_FRICTION;
	name = "universalJointFriction";
	InitSize(2);
	fl.allowPrimary = false;
	fl.frameConstraint = true;
}

void kuAFConstraint_UniversalJointFriction::Setup(kuAFConstraint_UniversalJoint* uj) {
	joint = uj;
	body1 = uj->GetBody1();
	body2 = uj->GetBody2();
}

bool kuAFConstraint_UniversalJointFriction::Add(kuPhysics_AF* phys, float invTimeStep) {
	physics = phys;
	const float f = joint->GetFriction() * MultiplierLength(joint->GetMultiplier());
	if (f == 0.0f) {
		return false;
	}
	lo[0] = lo[1] = -f;
	hi[0] = hi[1] = f;
	const kuVec3 d = ToWorld(body1->GetWorldAxis(), joint->GetShaft1());
	const float across = d.x * d.x + d.y * d.y;
	// l lies across the shaft in the horizontal plane and u across both. For d = (0,0,1), which
	// has no horizontal part, l is (1,0,0) and u is (0,-1,0).
	const kuVec3 l = across == 0.0f ? kuVec3(1, 0, 0) : kuVec3(-d.y, d.x, 0.0f) * (1.0f / sqrtf(across));
	const kuVec3 u = l.Cross(d);
	J1.Zero();
	J2.Zero();
	for (int k = 0; k < 3; k++) {
		J1[0][3 + k] = l[k];
		J1[1][3 + k] = u[k];
		if (body2 != nullptr) {
			J2[0][3 + k] = -l[k];
			J2[1][3 + k] = -u[k];
		}
	}
	phys->AddFrameConstraint(this);
	return true;
}

// ==== hinges ===================================================================================

namespace {

// Two unit directions across the unit axis h and across each other.
void HingeBasis(const kuVec3& h, kuVec3& l, kuVec3& u) {
	// The branch picks two components of h whose root cannot come near zero. h = (0,0,1) gives u =
	// (0,1,0) and l = (1,0,0); h = (1,0,0) gives l = (0,1,0) and u = (0,0,1).
	if (fabsf(h.z) > 0.7f) {
		const float s = 1.0f / sqrtf(h.y * h.y + h.z * h.z);
		u = kuVec3(0.0f, h.z * s, -h.y * s);
		// u x h: the second component's sign makes it perpendicular to h when h.x is not 0
		l = kuVec3((h.y * h.y + h.z * h.z) * s, h.x * u.z, -h.x * u.y);
	} else {
		const float s = 1.0f / sqrtf(h.x * h.x + h.y * h.y);
		l = kuVec3(-h.y * s, h.x * s, 0.0f);
		u = kuVec3(-h.z * l.y, h.z * l.x, (h.x * h.x + h.y * h.y) * s);
	}
}

}  // namespace

// Five rows leave one turn free, the one about the axis. The relative orientation at construction
// is kept as initialAxis and is the zero of GetAngle, so the bodies must stand in their neutral
// pose by then.
kuAFConstraint_Hinge::kuAFConstraint_Hinge(const kuStr& hingeName, kuAFBody* b1, kuAFBody* b2)
    : axis1(0, 0, 1), axis2(0, 0, 1), friction(0.0f), coneLimit(nullptr), steering(nullptr), fc(nullptr) {
	type = CONSTRAINT_HINGE;
	name = hingeName;
	body1 = b1;
	body2 = b2;
	InitSize(5);
	fl.allowPrimary = true;
	fl.noCollision = true;
	initialAxis = body2 != nullptr ? body1->GetWorldAxis() * body2->GetWorldAxis().Transpose() : body1->GetWorldAxis();
}

kuAFConstraint_Hinge::~kuAFConstraint_Hinge() {
	delete coneLimit;
	delete steering;
	delete fc;
}

void kuAFConstraint_Hinge::SetAnchor(const kuVec3& worldPosition) {
	anchor1 = ToBody(body1->GetWorldAxis(), worldPosition - body1->GetWorldOrigin());
	anchor2 = body2 != nullptr ? ToBody(body2->GetWorldAxis(), worldPosition - body2->GetWorldOrigin()) : worldPosition;
	if (coneLimit != nullptr) {
		coneLimit->SetAnchor(anchor2);
	}
}

kuVec3 kuAFConstraint_Hinge::GetAnchor() const {
	return body2 != nullptr ? body2->GetWorldOrigin() + ToWorld(body2->GetWorldAxis(), anchor2) : anchor2;
}

// One world direction is stored in both frames; Evaluate then keeps the two copies parallel.
void kuAFConstraint_Hinge::SetAxis(const kuVec3& worldAxis) {
	kuVec3 n = worldAxis;
	n.Normalize();
	axis1 = ToBody(body1->GetWorldAxis(), n);
	axis2 = body2 != nullptr ? ToBody(body2->GetWorldAxis(), n) : n;
}

kuVec3 kuAFConstraint_Hinge::GetAxis() const {
	return body2 != nullptr ? ToWorld(body2->GetWorldAxis(), axis2) : axis2;
}

// body2 must be set. The present relative orientation with the initial one taken out is a turn
// about the hinge, in degrees. The rotation's own axis may point either way along the hinge, so
// the sign is settled by comparing it with axis1.
float kuAFConstraint_Hinge::GetAngle() const {
	const kuMat3 m = body1->GetWorldAxis() * body2->GetWorldAxis().Transpose() * initialAxis.Transpose();
	const kuRotation rotation = m.ToRotation();
	return rotation.GetVec() * axis1 < 0.0f ? -rotation.GetAngle() : rotation.GetAngle();
}

// The limit is a cone: body1Axis may stray from limitAxis by half of angle, which bounds the swing
// of the hinge to both sides. All directions come in world space.
void kuAFConstraint_Hinge::SetLimit(const kuVec3& limitAxis, const float angle, const kuVec3& body1Axis) {
	if (coneLimit == nullptr) {
		coneLimit = new kuAFConstraint_ConeLimit();
		coneLimit->SetPhysics(physics);
	}
	const kuVec3 axis = body2 != nullptr ? ToBody(body2->GetWorldAxis(), limitAxis) : limitAxis;
	coneLimit->Setup(body1, body2, anchor2, axis, angle, ToBody(body1->GetWorldAxis(), body1Axis));
}

void kuAFConstraint_Hinge::SetNoLimit() {
	delete coneLimit;
	coneLimit = nullptr;
}

void kuAFConstraint_Hinge::SetLimitEpsilon(const float eps) {
	if (coneLimit != nullptr) {
		coneLimit->SetEpsilon(eps);
	}
}

float kuAFConstraint_Hinge::GetFriction() const {
	return JointFriction(friction, physics);
}

// Steering takes the place of the limit, which is deleted. The angle is in degrees from the pose
// at construction; without a steer speed the hinge is asked to get there in a single step.
void kuAFConstraint_Hinge::SetSteerAngle(const float degrees) {
	SetNoLimit();
	if (steering == nullptr) {
		steering = new kuAFConstraint_HingeSteering();
		steering->Setup(this);
	}
	steering->SetSteerAngle(degrees);
}

// The steering comes into being with SetSteerAngle; a speed given before that is dropped.
void kuAFConstraint_Hinge::SetSteerSpeed(const float speed) {
	if (steering != nullptr) {
		steering->SetSteerSpeed(speed);
	}
}

// Rows 0 to 2 hold the anchors together. Rows 3 and 4 stop relative spin about l and u, two
// directions across the hinge axis, and leave spin about the axis itself free.
void kuAFConstraint_Hinge::Evaluate(float invTimeStep) {
	const kuVec3 a1 = ToWorld(body1->GetWorldAxis(), anchor1);
	const kuVec3 p1 = body1->GetWorldOrigin() + a1;
	const kuVec3 h1 = ToWorld(body1->GetWorldAxis(), axis1);
	kuVec3 l, u;
	HingeBasis(h1, l, u);
	const kuAFBody* master = GetMaster();
	kuVec3 a2, p2, h2;
	if (master != nullptr) {
		a2 = ToWorld(master->GetWorldAxis(), anchor2);
		p2 = master->GetWorldOrigin() + a2;
		h2 = ToWorld(master->GetWorldAxis(), axis2);
	} else {
		a2.Zero();
		p2 = anchor2;
		h2 = axis2;
	}
	SetPointRows(J1, 1.0f, a1, -1.0f);
	J2.Zero();
	for (int k = 0; k < 3; k++) {
		J1[3][k] = J1[4][k] = 0.0f;
		J1[3][3 + k] = l[k];
		J1[4][3 + k] = u[k];
	}
	if (body2 != nullptr) {
		SetPointRows(J2, -1.0f, a2, 1.0f);
		for (int k = 0; k < 3; k++) {
			J2[3][3 + k] = -l[k];
			J2[4][3 + k] = -u[k];
		}
	}
	const kuVec3 error = p2 - p1;
	// For a small misalignment h1 x h2 is the turn that brings h1 onto h2. With h1 = (0,0,1) and
	// h2 tilted by 0.1 towards x it is (0,0.1,0), which falls to the u row alone.
	const kuVec3 c = h1.Cross(h2);
	for (int i = 0; i < 3; i++) {
		c1[i] = ErrorCorrection(error[i], invTimeStep);
	}
	c1[3] = ErrorCorrection(l * c, invTimeStep);
	c1[4] = ErrorCorrection(u * c, invTimeStep);
	// Steering holds the angle by itself, so a limit is not added beside it.
	if (steering != nullptr) {
		steering->Add(physics, invTimeStep);
	} else if (coneLimit != nullptr) {
		coneLimit->Add(physics, invTimeStep);
	}
}

void kuAFConstraint_Hinge::ApplyFriction(float invTimeStep) {
	if (!UseFrictionPart(friction)) {
		return;
	}
	if (fc == nullptr) {
		fc = new kuAFConstraint_HingeFriction();
		fc->Setup(this);
	}
	fc->Add(physics, invTimeStep);
}

void kuAFConstraint_Hinge::Translate(const kuVec3& translation) {
	if (body2 == nullptr) {
		anchor2 += translation;
	}
	if (coneLimit != nullptr) {
		coneLimit->Translate(translation);
	}
}

void kuAFConstraint_Hinge::Rotate(const kuRotation& rotation) {
	if (body2 == nullptr) {
		anchor2 = rotation * anchor2;
		axis2 = axis2 * rotation.ToMat3();
	}
	if (coneLimit != nullptr) {
		coneLimit->Rotate(rotation);
	}
}

void kuAFConstraint_Hinge::GetCenter(kuVec3& center) {
	center = body1->GetWorldOrigin() + ToWorld(body1->GetWorldAxis(), anchor1);
}

void kuAFConstraint_Hinge::DebugDraw() {
	kuRenderWorld* world = gameLocal.gameRenderWorld;
	if (world == nullptr) {
		return;
	}
	const kuVec3 p = body1->GetWorldOrigin() + ToWorld(body1->GetWorldAxis(), anchor1);
	const kuVec3 h1 = ToWorld(body1->GetWorldAxis(), axis1);
	kuVec3 l, u;
	HingeBasis(h1, l, u);
	world->DebugArrow(colorBlue, p - h1 * 4.0f, p + h1 * 4.0f, 1);
	world->DebugLine(colorBlue, p - l * 2.0f, p + l * 2.0f);
	world->DebugLine(colorBlue, p - u * 2.0f, p + u * 2.0f);
	if (af_showLimits.GetBool() && coneLimit != nullptr) {
		coneLimit->DebugDraw();
	}
}

// Each optional part is preceded by a mark, so Restore can tell what follows. Steering and
// friction are made on demand while the game runs, so the declaration does not tell whether they
// exist.
void kuAFConstraint_Hinge::Save(kuSaveGame* savefile) const {
	kuAFConstraint::Save(savefile);
	savefile->WriteVec3(anchor1);
	savefile->WriteVec3(anchor2);
	savefile->WriteVec3(axis1);
	savefile->WriteVec3(axis2);
	savefile->WriteMat3(initialAxis);
	savefile->WriteFloat(friction);
	savefile->WriteBool(coneLimit != nullptr);
	if (coneLimit != nullptr) {
		coneLimit->Save(savefile);
	}
	savefile->WriteBool(steering != nullptr);
	if (steering != nullptr) {
		steering->Save(savefile);
	}
	savefile->WriteBool(fc != nullptr);
	if (fc != nullptr) {
		fc->Save(savefile);
	}
}

void kuAFConstraint_Hinge::Restore(kuRestoreGame* savefile) {
	kuAFConstraint::Restore(savefile);
	savefile->ReadVec3(anchor1);
	savefile->ReadVec3(anchor2);
	savefile->ReadVec3(axis1);
	savefile->ReadVec3(axis2);
	savefile->ReadMat3(initialAxis);
	savefile->ReadFloat(friction);
	// One flag serves the three marks in turn. A part the save has and the hinge lacks is made
	// first; a part the hinge has and the save lacks stays as it is.
	bool follows = false;
	savefile->ReadBool(follows);
	if (follows) {
		if (coneLimit == nullptr) {
			// the record holds the limit's shape, not its bodies: a limit made here takes the hinge's
			coneLimit = new kuAFConstraint_ConeLimit();
			coneLimit->SetPhysics(physics);
			coneLimit->SetBody1(body1);
			coneLimit->SetBody2(body2);
		}
		coneLimit->Restore(savefile);
	}
	savefile->ReadBool(follows);
	if (follows) {
		if (steering == nullptr) {
			steering = new kuAFConstraint_HingeSteering();
			steering->Setup(this);
		}
		steering->Restore(savefile);
	}
	savefile->ReadBool(follows);
	if (follows) {
		if (fc == nullptr) {
			fc = new kuAFConstraint_HingeFriction();
			fc->Setup(this);
		}
		fc->Restore(savefile);
	}
}

kuAFConstraint_HingeFriction::kuAFConstraint_HingeFriction() : hinge(nullptr) {
	type = CONSTRAINT_FRICTION;
	name = "hingeFriction";
	InitSize(1);
	fl.allowPrimary = false;
	fl.frameConstraint = true;
}

void kuAFConstraint_HingeFriction::Setup(kuAFConstraint_Hinge* h) {
	hinge = h;
	body1 = h->GetBody1();
	body2 = h->GetBody2();
}

// One row about the hinge axis, bounded by the friction times the joint's force in the last solve.
// Each side uses its own body's copy of the axis.
bool kuAFConstraint_HingeFriction::Add(kuPhysics_AF* phys, float invTimeStep) {
	physics = phys;
	const float f = hinge->GetFriction() * MultiplierLength(hinge->GetMultiplier());
	if (f == 0.0f) {
		return false;
	}
	lo[0] = -f;
	hi[0] = f;
	const kuVec3 h1 = ToWorld(body1->GetWorldAxis(), hinge->GetAxis1());
	J1.Zero();
	J2.Zero();
	for (int k = 0; k < 3; k++) {
		J1[0][3 + k] = h1[k];
	}
	if (body2 != nullptr) {
		const kuVec3 h2 = ToWorld(body2->GetWorldAxis(), hinge->GetAxis2());
		for (int k = 0; k < 3; k++) {
			J2[0][3 + k] = -h2[k];
		}
	}
	phys->AddFrameConstraint(this);
	return true;
}

kuAFConstraint_HingeSteering::kuAFConstraint_HingeSteering()
    : hinge(nullptr), steerAngle(0.0f), steerSpeed(0.0f), epsilon(1e-7f) {
	// The default bounds are kept, so the steering row may use whatever torque the wanted angle
	// takes.
	type = CONSTRAINT_HINGESTEERING;
	name = "hingeFriction";
	InitSize(1);
	fl.allowPrimary = false;
	fl.frameConstraint = true;
}

void kuAFConstraint_HingeSteering::Setup(kuAFConstraint_Hinge* h) {
	hinge = h;
	body1 = h->GetBody1();
	body2 = h->GetBody2();
}

// Turns the remaining angle into a spin about the hinge for this step. steerSpeed limits it in
// degrees per step, 0 meaning no limit: from 10 to 30 degrees at speed 5 the step covers 5
// degrees, and c1 is 0.0873 * invTimeStep.
bool kuAFConstraint_HingeSteering::Add(kuPhysics_AF* phys, float invTimeStep) {
	physics = phys;
	const float angle = hinge->GetAngle();
	const kuVec3 h1 = ToWorld(body1->GetWorldAxis(), hinge->GetAxis1());
	J1.Zero();
	J2.Zero();
	for (int k = 0; k < 3; k++) {
		J1[0][3 + k] = h1[k];
	}
	if (body2 != nullptr) {
		const kuVec3 h2 = ToWorld(body2->GetWorldAxis(), hinge->GetAxis2());
		for (int k = 0; k < 3; k++) {
			J2[0][3 + k] = -h2[k];
		}
	}
	float speed = steerAngle - angle;
	if (steerSpeed != 0.0f) {
		speed = Clamp(speed, -steerSpeed, steerSpeed);
	}
	// Positive for a positive remaining angle, since rotation angles in kuRotation count against
	// angular velocities and the solve turns the sign once more.
	c1[0] = speed * kuMath::M_DEG2RAD * invTimeStep;
	phys->AddFrameConstraint(this);
	return true;
}

// No type is written and Restore reads none; the hinge's mark already tells what this record is.
void kuAFConstraint_HingeSteering::Save(kuSaveGame* savefile) const {
	savefile->WriteFloat(steerAngle);
	savefile->WriteFloat(steerSpeed);
	savefile->WriteFloat(epsilon);
}

void kuAFConstraint_HingeSteering::Restore(kuRestoreGame* savefile) {
	savefile->ReadFloat(steerAngle);
	savefile->ReadFloat(steerSpeed);
	savefile->ReadFloat(epsilon);
}

// ==== sliders and planes =======================================================================

kuAFConstraint_Slider::kuAFConstraint_Slider(const kuStr& sliderName, kuAFBody* b1, kuAFBody* b2) : axis2(0, 0, 1) {
	// Five rows: no relative turning and no shift across the axis. Offset and orientation are
	// taken from the bodies as they stand, so they must be in place before the slider is made.
	type = CONSTRAINT_SLIDER;
	name = sliderName;
	body1 = b1;
	body2 = b2;
	InitSize(5);
	fl.allowPrimary = true;
	fl.noCollision = true;
	if (body2 != nullptr) {
		offset = ToBody(body2->GetWorldAxis(), body1->GetWorldOrigin() - body2->GetWorldOrigin());
		relAxis = body1->GetWorldAxis() * body2->GetWorldAxis().Transpose();
	} else {
		offset = body1->GetWorldOrigin();
		relAxis = body1->GetWorldAxis();
	}
}

// One copy in the second end's frame is enough, because the slider also holds the bodies' relative
// orientation.
void kuAFConstraint_Slider::SetAxis(const kuVec3& worldAxis) {
	kuVec3 n = worldAxis;
	n.Normalize();
	axis2 = body2 != nullptr ? ToBody(body2->GetWorldAxis(), n) : n;
}

// X is the orientation body1 should have, and d the way from its origin to where it stood when the
// slider was made, carried along by the second body. The parts of d across the axis are corrected;
// the part along it is the free slide.
void kuAFConstraint_Slider::Evaluate(float invTimeStep) {
	const kuAFBody* master = GetMaster();
	kuVec3 n, d;
	kuMat3 X;
	if (master != nullptr) {
		n = ToWorld(master->GetWorldAxis(), axis2);
		d = ToWorld(master->GetWorldAxis(), offset) + master->GetWorldOrigin() - body1->GetWorldOrigin();
		X = relAxis * master->GetWorldAxis();
	} else {
		n = axis2;
		d = offset - body1->GetWorldOrigin();
		X = relAxis;
	}
	kuVec3 l, u;
	HingeBasis(n, l, u);
	J1.Zero();
	J2.Zero();
	// Rows 0 to 2 take the angular velocities, rows 3 and 4 the linear ones across the axis.
	for (int i = 0; i < 3; i++) {
		J1[i][3 + i] = 1.0f;
		J1[3][i] = l[i];
		J1[4][i] = u[i];
		if (body2 != nullptr) {
			J2[i][3 + i] = -1.0f;
			J2[3][i] = -l[i];
			J2[4][i] = -u[i];
		}
	}
	const kuRotation rotation = (body1->GetWorldAxis().Transpose() * X).ToRotation();
	const kuVec3 angular = rotation.GetVec() * (-rotation.GetAngle() * kuMath::M_DEG2RAD);
	for (int i = 0; i < 3; i++) {
		c1[i] = ErrorCorrection(angular[i], invTimeStep);
	}
	c1[3] = ErrorCorrection(l * d, invTimeStep);
	c1[4] = ErrorCorrection(u * d, invTimeStep);
}

void kuAFConstraint_Slider::Translate(const kuVec3& translation) {
	if (body2 == nullptr) {
		offset += translation;
	}
}

void kuAFConstraint_Slider::Rotate(const kuRotation& rotation) {
	if (body2 == nullptr) {
		offset = rotation * offset;
		relAxis = relAxis * rotation.ToMat3();
		axis2 = axis2 * rotation.ToMat3();
	}
}

void kuAFConstraint_Slider::GetCenter(kuVec3& center) {
	center = body1->GetWorldOrigin();
}

void kuAFConstraint_Slider::DebugDraw() {
	if (gameLocal.gameRenderWorld == nullptr) {
		return;
	}
	const kuVec3& start = body1->GetWorldOrigin();
	gameLocal.gameRenderWorld->DebugLine(colorGreen, start, start + ToWorld(body1->GetWorldAxis(), axis2));
}

void kuAFConstraint_Slider::Save(kuSaveGame* savefile) const {
	kuAFConstraint::Save(savefile);
	savefile->WriteVec3(axis2);
	savefile->WriteVec3(offset);
	savefile->WriteMat3(relAxis);
}

void kuAFConstraint_Slider::Restore(kuRestoreGame* savefile) {
	kuAFConstraint::Restore(savefile);
	savefile->ReadVec3(axis2);
	savefile->ReadVec3(offset);
	savefile->ReadMat3(relAxis);
}

kuAFConstraint_Plane::kuAFConstraint_Plane(const kuStr& planeName, kuAFBody* b1, kuAFBody* b2) : planeNormal(0, 0, 1) {
	// A single row keeps anchor1 in the plane; sliding within it and all turning stay free.
	type = CONSTRAINT_PLANE;
	name = planeName;
	body1 = b1;
	body2 = b2;
	InitSize(1);
	fl.allowPrimary = true;
	fl.noCollision = true;
}

// The anchor is stored for both ends, the normal in the second end's frame, so the plane moves
// with body2. The error is measured along the normal as given, so it has to be unit length for
// true distances.
void kuAFConstraint_Plane::SetPlane(const kuVec3& normal, const kuVec3& anchor) {
	anchor1 = ToBody(body1->GetWorldAxis(), anchor - body1->GetWorldOrigin());
	if (body2 != nullptr) {
		anchor2 = ToBody(body2->GetWorldAxis(), anchor - body2->GetWorldOrigin());
		planeNormal = ToBody(body2->GetWorldAxis(), normal);
	} else {
		anchor2 = anchor;
		planeNormal = normal;
	}
}

// The error is the distance from body1's anchor to the plane, along the normal: a plane at height
// 5 and an anchor at 7 give -2, which becomes a positive bias and moves body1 down.
void kuAFConstraint_Plane::Evaluate(float invTimeStep) {
	const kuVec3 a1 = body1->GetWorldOrigin() + ToWorld(body1->GetWorldAxis(), anchor1);
	const kuAFBody* master = GetMaster();
	kuVec3 a2, n;
	if (master != nullptr) {
		a2 = master->GetWorldOrigin() + ToWorld(master->GetWorldAxis(), anchor2);
		n = ToWorld(master->GetWorldAxis(), planeNormal);
	} else {
		a2 = anchor2;
		n = planeNormal;
	}
	const kuVec3 r1 = (a1 - body1->GetWorldOrigin()).Cross(n);
	J2.Zero();
	for (int k = 0; k < 3; k++) {
		J1[0][k] = n[k];
		J1[0][3 + k] = r1[k];
	}
	if (body2 != nullptr) {
		// The arm of body2 goes to body1's anchor, the point where the two press on each other,
		// and not to anchor2, which may lie anywhere in the plane.
		const kuVec3 r2 = (a1 - body2->GetWorldOrigin()).Cross(-n);
		for (int k = 0; k < 3; k++) {
			J2[0][k] = -n[k];
			J2[0][3 + k] = r2[k];
		}
	}
	c1[0] = ErrorCorrection(a2 * n - a1 * n, invTimeStep);
}

void kuAFConstraint_Plane::Translate(const kuVec3& translation) {
	if (body2 == nullptr) {
		anchor2 += translation;
	}
}

void kuAFConstraint_Plane::Rotate(const kuRotation& rotation) {
	if (body2 == nullptr) {
		anchor2 = rotation * anchor2;
		planeNormal = planeNormal * rotation.ToMat3();
	}
}

void kuAFConstraint_Plane::DebugDraw() {
	kuRenderWorld* world = gameLocal.gameRenderWorld;
	if (world == nullptr) {
		return;
	}
	const kuVec3 p = body1->GetWorldOrigin() + ToWorld(body1->GetWorldAxis(), anchor1);
	const kuAFBody* master = GetMaster();
	const kuVec3 n = master != nullptr ? ToWorld(master->GetWorldAxis(), planeNormal) : planeNormal;
	const float across = n.x * n.x + n.y * n.y;
	const kuVec3 l = across == 0.0f ? kuVec3(1, 0, 0) : kuVec3(-n.y, n.x, 0.0f) * (1.0f / sqrtf(across));
	const kuVec3 w = l.Cross(n);
	world->DebugLine(colorCyan, p - l * 4.0f, p + l * 4.0f);
	world->DebugLine(colorCyan, p - w * 4.0f, p + w * 4.0f);
	world->DebugArrow(colorCyan, p, p + n * 4.0f, 1);
}

void kuAFConstraint_Plane::Save(kuSaveGame* savefile) const {
	kuAFConstraint::Save(savefile);
	savefile->WriteVec3(anchor1);
	savefile->WriteVec3(anchor2);
	savefile->WriteVec3(planeNormal);
}

void kuAFConstraint_Plane::Restore(kuRestoreGame* savefile) {
	kuAFConstraint::Restore(savefile);
	savefile->ReadVec3(anchor1);
	savefile->ReadVec3(anchor2);
	savefile->ReadVec3(planeNormal);
}

// ==== suspensions ==============================================================================

namespace {

// The shared normalisation gives no number for a zero vector; a direction of nothing stays zero.
void NormalizeOrKeepZero(kuVec3& v) {
	// A square below the smallest normal float counts as zero too.
	if (v.LengthSqr() >= kuMath::FLT_SMALLEST_NON_DENORMAL) {
		v.Normalize();
	} else {
		v.Zero();
	}
}

}  // namespace

kuAFConstraint_Suspension::kuAFConstraint_Suspension()
    : localOrigin(vec3_origin),
      localAxis(mat3_identity),
      suspensionUp(0.0f),
      suspensionDown(0.0f),
      suspensionKCompress(0.0f),
      suspensionDamping(0.0f),
      steerAngle(0.0f),
      friction(2.0f),
      motorEnabled(false),
      motorForce(0.0f),
      motorVelocity(0.0f),
      wheelModel(nullptr),
      wheelOffset(vec3_origin) {
	// A fraction of 1 means that the wheel touches nothing, the state before the first cast. The
	// rows vary from 0 to 3 with contact and motor, and the suspension stays out of the tree.
	type = CONSTRAINT_SUSPENSION;
	name = "suspension";
	memset(&trace, 0, sizeof(trace));
	trace.fraction = 1.0f;
	InitSize(3);
	fl.allowPrimary = false;
	fl.frameConstraint = true;
}

// Origin and axis come in world space and are stored in the body's frame. body2 stays null: the
// ground takes no reaction from the wheel.
void kuAFConstraint_Suspension::Setup(const char* newName, kuAFBody* body, const kuVec3& origin, const kuMat3& axis,
                                      kuClipModel* clipModel) {
	name = newName;
	body1 = body;
	body2 = nullptr;
	const kuMat3& bodyAxis = body->GetWorldAxis();
	localOrigin = (origin - body->GetWorldOrigin()) * bodyAxis.Transpose();
	localAxis = axis * bodyAxis.Transpose();
	wheelModel = clipModel;
	// until the first cast the wheel hangs at its attachment point
	wheelOffset = localOrigin;
}

// up and down are the wheel's travel from the attachment point along the suspension's up axis. k
// is the spring constant per squared unit of compression, d the damping and f the sideways grip.
void kuAFConstraint_Suspension::SetSuspension(float up, float down, float k, float d, float f) {
	suspensionUp = up;
	suspensionDown = down;
	suspensionKCompress = k;
	suspensionDamping = d;
	friction = f;
}

// wheelOffset is the wheel's place in the body's frame at the last cast, so between casts the
// wheel moves along with the body.
kuVec3 kuAFConstraint_Suspension::GetWheelOrigin() const {
	return body1->GetWorldOrigin() + wheelOffset * body1->GetWorldAxis();
}

void kuAFConstraint_Suspension::GetCenter(kuVec3& center) {
	center = GetWheelOrigin();
}

void kuAFConstraint_Suspension::DebugDraw() {
	if (trace.fraction >= 1.0f || gameLocal.gameRenderWorld == nullptr) {
		return;
	}
	const kuMat3 axis = localAxis * body1->GetWorldAxis();
	const kuRotation steering(vec3_origin, axis[2], steerAngle);
	const kuMat3 wheelAxis = axis * steering.ToMat3();
	const kuVec3& p = trace.contact.point;
	kuRenderWorld* rw = gameLocal.gameRenderWorld;
	rw->DebugLine(colorWhite, p, p + 6.0f * wheelAxis[2]);
	rw->DebugLine(colorWhite, p - 4.0f * wheelAxis[0], p + 4.0f * wheelAxis[0]);
	rw->DebugLine(colorWhite, p - 2.0f * wheelAxis[1], p + 2.0f * wheelAxis[1]);
}

// Casts the wheel from its highest to its lowest position and, on a hit, sets up a row for the
// spring, one for sideways grip and one for the motor if it runs. In the air there are no rows.
void kuAFConstraint_Suspension::Evaluate(float invTimeStep) {
	const kuVec3& bodyOrigin = body1->GetWorldOrigin();
	const kuMat3& bodyAxis = body1->GetWorldAxis();
	const kuMat3 axis = localAxis * bodyAxis;
	const kuVec3 origin = bodyOrigin + localOrigin * bodyAxis;
	const kuVec3 start = origin + axis[2] * suspensionUp;
	const kuVec3 end = origin - axis[2] * suspensionDown;
	const float travel = suspensionUp + suspensionDown;
	const kuRotation steering(vec3_origin, axis[2], steerAngle);
	const kuMat3 wheelAxis = axis * steering.ToMat3();

	// without travel there is nothing to cast: a wheel resting in the ground would read as touching it
	if (wheelModel != nullptr && travel > 0.0f) {
		gameLocal.clip.Translation(trace, start, end, wheelModel, wheelAxis, CONTENTS_SOLID, nullptr);
	} else {
		memset(&trace, 0, sizeof(trace));
		trace.fraction = 1.0f;
		trace.endPos = end;
		trace.endAxis = wheelAxis;
	}
	// Taken before the early return, so that the wheel's place is also known while it hangs free
	// at the bottom of its travel.
	const kuVec3 offset = trace.endPos - bodyOrigin;
	wheelOffset.Set(bodyAxis[0] * offset, bodyAxis[1] * offset, bodyAxis[2] * offset);

	if (trace.fraction >= 1.0f) {
		InitSize(0);
		return;
	}
	const kuVec3& p = trace.contact.point;
	const kuVec3& n = trace.contact.normal;
	const kuVec3 r = p - bodyOrigin;
	const kuVec3 vel1 = body1->GetPointVelocity(trace.endPos);
	// Length and compression share the travel: up 4 and down 8 give 12, and a hit at fraction 0.75
	// leaves a length of 9 and a compression of 3. With a spring constant of 10 that is 3 * 3 * 10
	// = 90 of force before damping.
	const float length = trace.fraction * travel;
	const float compression = travel - length;
	// The damping part shrinks with the square of the length; the + 1 keeps it finite when the
	// wheel is fully pressed in.
	const float force =
	    compression * compression * suspensionKCompress -
	    suspensionDamping * fabsf((trace.endPos - start) * (vec3_origin - vel1)) / (length * length + 1.0f);

	InitSize(motorEnabled ? 3 : 2);
	const auto setRow = [&](int row, const kuVec3& dir, const kuVec3& angular) {
		for (int k = 0; k < 3; k++) {
			J1[row][k] = dir[k];
			J1[row][3 + k] = angular[k];
		}
	};
	// The row asks for a speed away from the ground equal to the compression but may use no more
	// than the spring force, so a heavy body still sinks in. lo of 0 lets the ground push and not
	// pull.
	setRow(0, n, r.Cross(n));
	c1[0] = -compression;
	e[0] = 0.0001f;
	lo[0] = 0.0f;
	hi[0] = force;

	// The wheel's side axis with its part along the normal taken out, so that grip acts within the
	// ground's surface. If that axis runs along the normal, nothing is left and the row has a zero
	// direction.
	kuVec3 rolling = wheelAxis[1] - (wheelAxis[1] * n) * n;
	NormalizeOrKeepZero(rolling);
	setRow(1, rolling, r.Cross(rolling));
	c1[1] = 0.0f;
	const float scale = physics != nullptr ? physics->GetContactFrictionScale() : 1.0f;
	lo[1] = -friction * scale;
	hi[1] = friction * scale;
	// The bounds of row 1 are multiplied in the solve by the force of row 0 of this same
	// constraint, so a wheel that carries more grips more.
	boxConstraint = this;
	boxIndex[0] = -1;
	boxIndex[1] = 0;

	if (motorEnabled) {
		kuVec3 drive = wheelAxis[0] - (wheelAxis[0] * n) * n;
		NormalizeOrKeepZero(drive);
		// The direction is turned round because the solve sets the row's speed to minus c1; the
		// body is thus driven along drive at motorVelocity, with at most motorForce.
		setRow(2, -drive, -r.Cross(drive));
		c1[2] = motorVelocity;
		lo[2] = -motorForce;
		hi[2] = motorForce;
		boxIndex[2] = -1;
	}
}

// ==== solver trees =============================================================================

namespace {

// The stop-watches of the figures' steps, shared by every figure.
kuTimer timer_lcp;

// In place; sizes 1 to 6 through the fixed-size inverses, larger ones through the generic one.
template <class M>
bool InverseFixed(kuMatX& m, int n) {
	// Works on a copy and writes back on success, so m keeps its old values when the inverse does
	// not exist. m must be n by n with its rows stored without gaps.
	M f;
	memcpy(f.ToFloatPtr(), m.ToFloatPtr(), n * n * sizeof(float));
	if (!f.InverseFastSelf()) {
		return false;
	}
	memcpy(m.ToFloatPtr(), f.ToFloatPtr(), n * n * sizeof(float));
	return true;
}

// False means that no inverse was found. The joints here have up to six rows and a body's inertia
// is 6x6, so the fixed sizes cover what the trees ask for.
bool InverseFastSelf(kuMatX& m) {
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

// dst (rows of a) = a * v.
void MulVec(float* dst, const kuMatX& a, const float* v) {
	// dst must not be v: results are written while v is still being read.
	const int rows = a.GetNumRows();
	const int cols = a.GetNumColumns();
	for (int i = 0; i < rows; i++) {
		const float* r = a[i];
		float sum = 0.0f;
		for (int j = 0; j < cols; j++) {
			sum += r[j] * v[j];
		}
		dst[i] = sum;
	}
}

// dst (rows of a) -= a * v.
void MulSubVec(float* dst, const kuMatX& a, const float* v) {
	const int rows = a.GetNumRows();
	const int cols = a.GetNumColumns();
	for (int i = 0; i < rows; i++) {
		const float* r = a[i];
		float sum = 0.0f;
		for (int j = 0; j < cols; j++) {
			sum += r[j] * v[j];
		}
		dst[i] -= sum;
	}
}

// dst (columns of a) += sign * transpose(a) * v.
void TransposeMulAddVec(float* dst, const kuMatX& a, const float* v, float sign) {
	// Adds to dst rather than setting it, so several joints can be summed into one body. sign is 1
	// where forces are collected and -1 in the elimination of Solve.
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
	// Resizing and zeroing come before the operands are read, which is why dst cannot be one of
	// them. The inner loop runs along the rows of b, in the order they lie in memory.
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

// Built at first use and shared by all trees. Factor overwrites it for each joint, so nothing may
// be kept in it from one joint to the next.
kuFactorScratch& FactorScratch() {
	static kuFactorScratch scratch;
	return scratch;
}

// dst (six floats) = block-diagonal inverse spatial inertia * v; a warning and dst left alone when not sparse.
bool BlockMultiply(const kuAFBody* body, float* dst, const float* v) {
	// dst must not be v, as the angular block reads three inputs for each output. A body is sparse
	// when its centre of mass is at the origin.
	if (!body->HasSparseSpatialInertia()) {
		gameLocal.Warning("spatial inertia is not sparse for body %s", body->GetName().c_str());
		return false;
	}
	const kuMatX& m = const_cast<kuAFBody*>(body)->GetInverseWorldSpatialInertia();
	dst[0] = m[0][0] * v[0];
	dst[1] = m[1][1] * v[1];
	dst[2] = m[2][2] * v[2];
	for (int i = 3; i < 6; i++) {
		dst[i] = m[i][3] * v[3] + m[i][4] * v[4] + m[i][5] * v[5];
	}
	return true;
}

}  // namespace

// Orders the bodies so that a parent stands before its children. Factor and the first half of
// Solve walk the list backwards and find the children done; the second half and CalculateForces
// walk it forwards and find the parent done.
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
	sortedBodies.SetNum(0);
	sortedBodies.Append(root);
	SortBodies_r(sortedBodies, root);
}

// All children are appended before any grandchild: a root with children A and B, where A has a
// child C, gives root, A, B, C. The recursion is as deep as the longest chain of the figure.
void kuAFTree::SortBodies_r(kuList<kuAFBody*>& sortedList, kuAFBody* body) {
	for (kuAFBody* child : body->children) {
		sortedList.Append(child);
	}
	for (kuAFBody* child : body->children) {
		SortBodies_r(sortedList, child);
	}
}

// The last auxiliary row that touches a body or anything below it. Going backwards, the children's
// values are final when the parent reads them. Solve uses it to leave out branches whose results
// are not needed.
void kuAFTree::SetMaxSubTreeAuxiliaryIndex() {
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

// Eliminates from the leaves to the root, adding to each parent the inertia it feels through its
// joints. It works in place: body->I, body->J and primary->J hold factors afterwards, so
// EvaluateBodies and EvaluateConstraints must fill them again before the next call.
void kuAFTree::Factor() const {
	kuFactorScratch& w = FactorScratch();
	for (int i = sortedBodies.Num() - 1; i >= 0; i--) {
		kuAFBody* body = sortedBodies[i];
		if (body->children.Num() > 0) {
			for (kuAFBody* child : body->children) {
				kuAFConstraint* primary = child->primaryConstraint;
				// K = -(Xp' Xb Xp)
				MulMat(w.t, child->I, child->J);
				// In one dimension, with a child of mass 3 on a parent of mass 2, J1 = 1 and J2 =
				// -1: child->J is 1/3, K is -1/3, its inverse -3, and primary->J becomes 3. K
				// times that is -1, and the parent's inertia grows by 3 to 5, the mass of both.
				const int n = primary->J1.GetNumRows();
				w.k.SetSize(n, n);
				for (int r = 0; r < n; r++) {
					for (int c = 0; c < n; c++) {
						float sum = 0.0f;
						for (int l = 0; l < 6; l++) {
							sum += child->J[l][r] * w.t[l][c];
						}
						w.k[r][c] = -sum;
					}
				}
				// A joint whose matrix cannot be inverted is reported, and the step goes on with
				// what invI holds.
				primary->invI = w.k;
				if (!InverseFastSelf(primary->invI)) {
					gameLocal.Warning("kuAFTree::Factor: couldn't invert %dx%d matrix for constraint '%s'",
					                  primary->invI.GetNumRows(), primary->invI.GetNumColumns(),
					                  primary->GetName().c_str());
				}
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
						dst[c] -= sum;
					}
				}
			}
			// With the children's inertia added in, the inverse differs from the body's own
			// inverse inertia and is worked out here. A leaf has nothing added and uses
			// inverseWorldSpatialInertia as it is.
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
			MulMat(w.t, body->inverseWorldSpatialInertia, body->J);
			body->J = w.t;
		}
	}
}

// Solves for the primary multipliers, taking the right side from s of the bodies and joints and
// leaving the result in lm. For a parent of mass 2 at rest, a child of mass 3 at speed 1 and a
// step of 1, the joint's s is 1 and lm comes out as -1.2, which brings both bodies to speed 0.6.
void kuAFTree::Solve(int auxiliaryIndex) const {
	float tmp[AF_MAX_CONSTRAINT_ROWS];
	for (int i = sortedBodies.Num() - 1; i >= 0; i--) {
		kuAFBody* body = sortedBodies[i];
		for (kuAFBody* child : body->children) {
			kuAFConstraint* primary = child->primaryConstraint;
			// Backward pass: a child hands its part to its joint, and the joint to the parent. The
			// isZero flags save the products for branches without a right side, common in
			// Response, where a single row is applied.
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
			// Matrix entries for rows before auxiliaryIndex are mirrored later, so branches no
			// later row touches are left out. The test looks at the parent's branch because a body
			// that is needed also needs the multipliers of its children's joints.
			if (useSymmetry && parent->maxSubTreeAuxiliaryIndex < auxiliaryIndex) {
				continue;
			}
			// A zero s stays zero under the inverse, so that product is skipped; the parent's part
			// is taken off in either case.
			if (!primary->fl.isZero) {
				MulVec(tmp, primary->invI, primary->s.ToFloatPtr());
				memcpy(primary->s.ToFloatPtr(), tmp, primary->s.GetSize() * sizeof(float));
			}
			MulSubVec(primary->s.ToFloatPtr(), primary->J, parent->s.ToFloatPtr());
			memcpy(primary->lm.ToFloatPtr(), primary->s.ToFloatPtr(), primary->s.GetSize() * sizeof(float));
			if (useSymmetry && body->maxSubTreeAuxiliaryIndex < auxiliaryIndex) {
				continue;
			}
			// A leaf's own s is not needed any more, as the results are the multipliers.
			if (body->children.Num() > 0) {
				if (!body->fl.isZero) {
					MulVec(tmp, body->invI, body->s.ToFloatPtr());
					memcpy(body->s.ToFloatPtr(), tmp, 6 * sizeof(float));
				}
				MulSubVec(body->s.ToFloatPtr(), body->J, primary->s.ToFloatPtr());
			}
		} else if (body->children.Num() > 0) {
			MulVec(tmp, body->invI, body->s.ToFloatPtr());
			memcpy(body->s.ToFloatPtr(), tmp, 6 * sizeof(float));
		}
	}
}

// Works out the total force on each body: external and auxiliary force plus what the primary
// joints add. It starts from scratch, so it can run twice in a step, before the auxiliary solve
// with auxForce at zero and after it with the solved values.
void kuAFTree::CalculateForces(float timeStep) const {
	for (kuAFBody* body : sortedBodies) {
		const float* ext = body->current->externalForce.ToFloatPtr();
		for (int j = 0; j < 6; j++) {
			body->totalForce[j] = ext[j] + body->auxForce[j];
		}
	}
	if (sortedBodies.Num() == 1) {
		return;
	}
	const float invStep = 1.0f / timeStep;
	for (kuAFBody* body : sortedBodies) {
		// Acceleration from the forces plus velocity over the step: times the step, this is the
		// velocity the body would end up with if its joints did nothing. s of the joint is the
		// part of it that violates the joint, bias included.
		BlockMultiply(body, body->acceleration.ToFloatPtr(), body->totalForce.ToFloatPtr());
		const float* vel = body->current->spatialVelocity.ToFloatPtr();
		for (int j = 0; j < 6; j++) {
			body->acceleration[j] += vel[j] * invStep;
		}
		kuAFConstraint* primary = body->primaryConstraint;
		if (primary != nullptr) {
			const int n = primary->J1.GetNumRows();
			// body2 is the parent and comes earlier in the sorted list, so its acceleration
			// already belongs to this call.
			const float* a1 = primary->body1->acceleration.ToFloatPtr();
			const float* a2 = primary->body2->acceleration.ToFloatPtr();
			for (int r = 0; r < n; r++) {
				float sum = (primary->c1[r] + primary->c2[r]) * invStep;
				for (int j = 0; j < 6; j++) {
					sum += primary->J1[r][j] * a1[j] + primary->J2[r][j] * a2[j];
				}
				primary->s[r] = sum;
			}
			primary->fl.isZero = false;
		}
		body->s.Zero();
		body->fl.isZero = true;
	}
	// With index 0 no branch is left out.
	Solve(0);
	for (kuAFBody* body : sortedBodies) {
		// Multipliers become forces through J1 on the child's side and J2 on the parent's, which
		// is why a body looks at its own joint and at those of its children.
		float* total = body->totalForce.ToFloatPtr();
		if (body->primaryConstraint != nullptr) {
			TransposeMulAddVec(total, body->primaryConstraint->J1, body->primaryConstraint->lm.ToFloatPtr(), 1.0f);
		}
		for (const kuAFBody* child : body->children) {
			const kuAFConstraint* primary = child->primaryConstraint;
			TransposeMulAddVec(total, primary->J2, primary->lm.ToFloatPtr(), 1.0f);
		}
	}
}

// Finds the forces that a unit multiplier in one auxiliary row causes on the tree's bodies,
// through the primary joints too. An entry has 8 floats, of which 6 are used, and the row's number
// is kept beside it. AuxiliaryForces builds its matrix from these.
void kuAFTree::Response(const kuAFConstraint* constraint, int row, int auxiliaryIndex) const {
	if (sortedBodies.Num() == 1) {
		kuAFBody* body;
		const float* r;
		// A tree of one body holds just one end of the constraint, and with no joints to pass it
		// on the row itself is the response.
		if (constraint->body1->tree == this) {
			body = constraint->body1;
			r = constraint->J1[row];
		} else {
			body = constraint->body2;
			r = constraint->J2[row];
		}
		float* entry = body->response + body->numResponses * 8;
		memcpy(entry, r, 6 * sizeof(float));
		entry[6] = entry[7] = 0.0f;
		body->responseIndex[body->numResponses++] = auxiliaryIndex;
		return;
	}

	// The entry at numResponses is cleared on all bodies, also those the row does not touch, since
	// joint forces are added to it further down.
	for (kuAFBody* body : sortedBodies) {
		if (body->primaryConstraint != nullptr) {
			body->primaryConstraint->s.Zero();
			body->primaryConstraint->fl.isZero = true;
		}
		body->s.Zero();
		body->fl.isZero = true;
		memset(body->response + body->numResponses * 8, 0, 8 * sizeof(float));
	}

	float v[6] = {0, 0, 0, 0, 0, 0};
	// One or both ends may be in this tree. The row through the body's inverse inertia is the
	// acceleration it causes; each joint at that body sees it through its own Jacobian, and the
	// two ends add up where they share a joint.
	for (int side = 0; side < 2; side++) {
		kuAFBody* body = side == 0 ? constraint->body1 : constraint->body2;
		if (body == nullptr || body->tree != this) {
			continue;
		}
		const float* r = side == 0 ? constraint->J1[row] : constraint->J2[row];
		BlockMultiply(body, v, r);
		if (body->primaryConstraint != nullptr) {
			kuAFConstraint* primary = body->primaryConstraint;
			float* s = primary->s.ToFloatPtr();
			for (int k = 0; k < primary->J1.GetNumRows(); k++) {
				float sum = 0.0f;
				for (int j = 0; j < 6; j++) {
					sum += primary->J1[k][j] * v[j];
				}
				s[k] = side == 0 ? sum : s[k] + sum;
			}
			primary->fl.isZero = false;
		}
		for (kuAFBody* child : body->children) {
			kuAFConstraint* primary = child->primaryConstraint;
			float* s = primary->s.ToFloatPtr();
			for (int k = 0; k < primary->J2.GetNumRows(); k++) {
				float sum = 0.0f;
				for (int j = 0; j < 6; j++) {
					sum += primary->J2[k][j] * v[j];
				}
				s[k] = side == 0 ? sum : s[k] + sum;
			}
			primary->fl.isZero = false;
		}
		float* entry = body->response + body->numResponses * 8;
		for (int j = 0; j < 6; j++) {
			entry[j] = side == 0 ? r[j] : entry[j] + r[j];
		}
	}

	Solve(auxiliaryIndex);

	const bool useSymmetry = af_useSymmetry.GetBool();
	for (kuAFBody* body : sortedBodies) {
		// Bodies that no later row touches get no entry, so the number of an entry is not the
		// number of its row; responseIndex tells which row it belongs to.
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
	// Index 0 is the root, which has no parent to draw from.
	for (int i = 1; i < sortedBodies.Num(); i++) {
		const kuAFBody* body = sortedBodies[i];
		world->DebugArrow(color, body->parent->current->worldOrigin, body->current->worldOrigin, 1, 0);
	}
}

// ==== the figure ===============================================================================

CLASS_DECLARATION(kuPhysics_Base, kuPhysics_AF)
END_CLASS

kuPhysics_AF::kuPhysics_AF()
    : changed(true),
      linearFriction(0.005f),
      angularFriction(0.005f),
      contactFriction(0.8f),
      bouncyness(0.4f),
      totalMass(0.0f),
      forcedTotalMass(-1.0f),
      suspendVelocity(10.0f, 15.0f),
      suspendAcceleration(20.0f, 20.0f),
      noMoveTime(1.0f),
      noMoveTranslation(10.0f),
      noMoveRotation(10.0f),
      minMoveTime(-1.0f),
      maxMoveTime(-1.0f),
      impulseThreshold(500.0f),
      timeScale(1.0f),
      timeScaleRampStart(0.0f),
      timeScaleRampEnd(0.0f),
      jointFrictionScale(0.0f),
      contactFrictionScale(0.0f),
      enableCollision(true),
      selfCollision(true),
      comeToRest(true),
      linearTime(true),
      noImpact(false),
      worldConstraintsLocked(false),
      forcePushable(false),
      masterBody(nullptr),
      lcp(nullptr) {
	// changed starts as true, so the first Evaluate builds the trees from whatever has been added
	// by then.
	trees.SetGranularity(1);
	bodies.SetGranularity(1);
	constraints.SetGranularity(1);
	memset(&jointFrictionDent, 0, sizeof(jointFrictionDent));
	memset(&contactFrictionDent, 0, sizeof(contactFrictionDent));
	ClearState(current);
	saved = current;
	lcp = kuLCP::AllocSymmetric();
}

// The figure owns its bodies, constraints, pooled contacts and trees. The primary, auxiliary and
// frame lists merely refer to constraints owned elsewhere, so they are not walked here.
kuPhysics_AF::~kuPhysics_AF() {
	for (kuAFTree* tree : trees) {
		delete tree;
	}
	for (kuAFBody* body : bodies) {
		delete body;
	}
	for (kuAFConstraint* constraint : constraints) {
		delete constraint;
	}
	for (kuAFConstraint_Contact* contact : contactConstraints) {
		delete contact;
	}
	delete lcp;
	delete masterBody;
}

void kuPhysics_AF::ClearState(AFPState_s& state) {
	// -1 is a moving figure; otherwise the value is the game time at which it came to rest.
	state.atRest = -1;
	state.noMoveTime = 0.0f;
	state.activateTime = 0.0f;
	state.lastTimeStep = 0.0f;
	state.pushVelocity.Zero();
}

// ---- bodies and constraints

int kuPhysics_AF::AddBody(kuAFBody* body) {
	// The figure owns the body from here on. Its place in the list is its id, also given to the
	// clip model so that contacts can be traced back to the body.
	if (body->clipModel == nullptr) {
		gameLocal.Error("kuPhysics_AF::AddBody: body '%s' has no clip model.", body->name.c_str());
	}
	if (bodies.FindIndex(body) >= 0) {
		gameLocal.Error("kuPhysics_AF::AddBody: body '%s' added twice.", body->name.c_str());
	}
	// Names are compared without regard to case, here and in the other searches by name.
	if (GetBody(body->name.c_str()) != nullptr) {
		gameLocal.Error("kuPhysics_AF::AddBody: a body with the name '%s' already exists.", body->name.c_str());
	}
	const int id = bodies.Num();
	body->clipModel->SetId(id);
	// A negative value was never set on the body, so the figure's default of this moment is copied
	// in. Later changes of the defaults do not reach bodies already added.
	if (body->linearFriction < 0.0f) {
		body->linearFriction = linearFriction;
		body->angularFriction = angularFriction;
		body->contactFriction = contactFriction;
	}
	if (body->bouncyness < 0.0f) {
		body->bouncyness = bouncyness;
	}
	if (!body->fl.ownClipMask) {
		body->clipMask = clipMask;
	}
	bodies.Append(body);
	// A running sum; BuildTrees adds the masses up again and applies a forced total.
	totalMass += body->mass;
	changed = true;
	return id;
}

void kuPhysics_AF::AddConstraint(kuAFConstraint* constraint) {
	const char* cname = constraint->name.c_str();
	if (constraints.FindIndex(constraint) >= 0) {
		gameLocal.Error("kuPhysics_AF::AddConstraint: constraint '%s' added twice.", cname);
	}
	if (GetConstraint(cname) != nullptr) {
		gameLocal.Error("kuPhysics_AF::AddConstraint: a constraint with the name '%s' already exists.", cname);
	}
	if (constraint->body1 == nullptr) {
		gameLocal.Error("kuPhysics_AF::AddConstraint: body1 == NULL on constraint '%s'.", cname);
	}
	// Bodies have to be added before the constraints that hold them. A null body2 is allowed and
	// means the world, or the master once the figure is bound.
	if (bodies.FindIndex(constraint->body1) < 0) {
		gameLocal.Error("kuPhysics_AF::AddConstraint: body1 of constraint '%s' is not part of the articulated figure.",
		                cname);
	}
	if (constraint->body2 != nullptr && bodies.FindIndex(constraint->body2) < 0) {
		gameLocal.Error("kuPhysics_AF::AddConstraint: body2 of constraint '%s' is not part of the articulated figure.",
		                cname);
	}
	if (constraint->body1 == constraint->body2) {
		gameLocal.Error("kuPhysics_AF::AddConstraint: body1 and body2 of constraint '%s' are the same.", cname);
	}
	constraints.Append(constraint);
	constraint->physics = this;
	changed = true;
}

// For constraints that last one step: limits, steering, friction and contacts. The list refers to
// them and their owner keeps them for later steps.
void kuPhysics_AF::AddFrameConstraint(kuAFConstraint* constraint) {
	frameConstraints.Append(constraint);
	constraint->physics = this;
}

// Takes them out of the auxiliary list as well, where AddFrameConstraints put them, so that the
// next step starts with the permanent ones.
void kuPhysics_AF::RemoveFrameConstraints() {
	for (kuAFConstraint* constraint : frameConstraints) {
		auxiliaryConstraints.Remove(constraint);
	}
	frameConstraints.SetNum(0);
}

// The two bodies trade places in the list, so the id of the other body changes too while the
// remaining ones keep theirs.
void kuPhysics_AF::ForceBodyId(kuAFBody* body, int newId) {
	const int id = bodies.FindIndex(body);
	if (id == -1) {
		gameLocal.Error("ForceBodyId: body '%s' is not part of the articulated figure.\n", body->name.c_str());
	}
	if (newId < 0 || newId >= bodies.Num()) {
		gameLocal.Error("ForceBodyId: body number %d out of range.\n", newId);
	}
	if (id != newId) {
		kuAFBody* other = bodies[newId];
		bodies[newId] = bodies[id];
		bodies[id] = other;
		changed = true;
	}
}

// An unknown body is an error here, while GetBody and GetConstraint by name return null for the
// caller to test.
int kuPhysics_AF::GetBodyId(kuAFBody* body) const {
	const int id = bodies.FindIndex(body);
	if (id == -1) {
		gameLocal.Error("GetBodyId: body '%s' is not part of the articulated figure.\n",
		                body != nullptr ? body->name.c_str() : "");
	}
	return id;
}

int kuPhysics_AF::GetBodyId(const char* bodyName) const {
	for (int i = 0; i < bodies.Num(); i++) {
		if (bodies[i]->name.Icmp(bodyName) == 0) {
			return i;
		}
	}
	gameLocal.Error("GetBodyId: no body with the name '%s' is not part of the articulated figure.\n", bodyName);
}

int kuPhysics_AF::GetConstraintId(kuAFConstraint* constraint) const {
	const int id = constraints.FindIndex(constraint);
	if (id == -1) {
		gameLocal.Error("GetConstraintId: constraint '%s' is not part of the articulated figure.\n",
		                constraint != nullptr ? constraint->name.c_str() : "");
	}
	return id;
}

int kuPhysics_AF::GetConstraintId(const char* constraintName) const {
	for (int i = 0; i < constraints.Num(); i++) {
		if (constraints[i]->name.Icmp(constraintName) == 0) {
			return i;
		}
	}
	gameLocal.Error("GetConstraintId: no constraint with the name '%s' is not part of the articulated figure.\n",
	                constraintName);
}

kuAFBody* kuPhysics_AF::GetBody(const char* bodyName) const {
	for (kuAFBody* body : bodies) {
		if (body->name.Icmp(bodyName) == 0) {
			return body;
		}
	}
	return nullptr;
}

kuAFBody* kuPhysics_AF::GetBody(const int id) const {
	if (id < 0 || id >= bodies.Num()) {
		gameLocal.Error("GetBody: no body with id %d exists\n", id);
	}
	return bodies[id];
}

kuAFConstraint* kuPhysics_AF::GetConstraint(const char* constraintName) const {
	for (kuAFConstraint* constraint : constraints) {
		if (constraint->name.Icmp(constraintName) == 0) {
			return constraint;
		}
	}
	return nullptr;
}

kuAFConstraint* kuPhysics_AF::GetConstraint(const int id) const {
	if (id < 0 || id >= constraints.Num()) {
		gameLocal.Error("GetConstraint: no constraint with id %d exists\n", id);
	}
	return constraints[id];
}

// An unknown name is just a warning, whereas a bad number is an error.
void kuPhysics_AF::DeleteBody(const char* bodyName) {
	for (int i = 0; i < bodies.Num(); i++) {
		if (bodies[i]->name.Icmp(bodyName) == 0) {
			DeleteBody(i);
			return;
		}
	}
	gameLocal.Warning(
	    "DeleteBody: no body found in the articulated figure with the name '%s' for entity '%s' type '%s'.", bodyName,
	    self != nullptr ? self->GetName() : "", self != nullptr ? self->GetType()->classname : "");
}

void kuPhysics_AF::DeleteBody(const int id) {
	if (id < 0 || id >= bodies.Num()) {
		gameLocal.Error("DeleteBody: no body with id %d.", id);
	}
	kuAFBody* body = bodies[id];
	// Constraints on the body go first, as they hold pointers to it.
	for (int j = 0; j < constraints.Num(); j++) {
		if (constraints[j]->body1 == body || constraints[j]->body2 == body) {
			delete constraints[j];
			constraints.RemoveIndex(j);
			// RemoveIndex moves the next constraint into place j, so j has to be looked at again.
			j--;
		}
	}
	totalMass -= body->mass;
	delete body;
	bodies.RemoveIndex(id);
	// The bodies behind the removed one move up a place, and their clip models must carry the new
	// ids.
	for (int j = id; j < bodies.Num(); j++) {
		bodies[j]->clipModel->SetId(j);
	}
	changed = true;
}

void kuPhysics_AF::DeleteConstraint(const char* constraintName) {
	for (int i = 0; i < constraints.Num(); i++) {
		if (constraints[i]->name.Icmp(constraintName) == 0) {
			DeleteConstraint(i);
			return;
		}
	}
	gameLocal.Warning(
	    "DeleteConstraint: no constriant found in the articulated figure with the name '%s' for entity '%s' type '%s'.",
	    constraintName, self != nullptr ? self->GetName() : "", self != nullptr ? self->GetType()->classname : "");
}

void kuPhysics_AF::DeleteConstraint(const int id) {
	if (id < 0 || id >= constraints.Num()) {
		gameLocal.Error("DeleteConstraint: no constraint with id %d.", id);
	}
	delete constraints[id];
	constraints.RemoveIndex(id);
	changed = true;
}

// contactsInUse lists the pooled contacts filled for the latest step; others in the pool may hold
// old data. At most maxContacts pointers are written, and they refer to the pool, whose contents
// change with the next step.
int kuPhysics_AF::GetBodyContactConstraints(const int id, kuAFConstraint_Contact* contacts[], int maxContacts) const {
	if (id < 0 || id >= bodies.Num() || maxContacts <= 0) {
		return 0;
	}
	const kuAFBody* body = bodies[id];
	int numContacts = 0;
	for (int i = 0; i < contactsInUse.Num() && numContacts < maxContacts; i++) {
		kuAFConstraint_Contact* contact = contactConstraints[contactsInUse[i]];
		if (contact->body1 == body || contact->body2 == body) {
			contacts[numContacts++] = contact;
		}
	}
	return numContacts;
}

// ---- solver trees and the solve of a step

bool kuPhysics_AF::IsClosedLoop(const kuAFBody* body1, const kuAFBody* body2) const {
	// Climbs from both bodies to their roots. A common root means that they are already connected
	// through primary joints, and one more would close a ring, which a tree cannot hold.
	const kuAFBody* root1 = body1;
	while (root1->parent != nullptr) {
		root1 = root1->parent;
	}
	const kuAFBody* root2 = body2;
	while (root2->parent != nullptr) {
		root2 = root2->parent;
	}
	return root1 == root2;
}

void kuPhysics_AF::BuildTrees() {
	// Sorts the constraints into primary and auxiliary and the bodies into trees, dropping all it
	// built before. Evaluate calls it when bodies, constraints or the solver variable have
	// changed.
	primaryConstraints.SetNum(0);
	auxiliaryConstraints.SetNum(0);
	for (kuAFTree* tree : trees) {
		delete tree;
	}
	trees.SetNum(0);

	totalMass = 0.0f;
	for (kuAFBody* body : bodies) {
		// an inverse mass of infinity or a scale by 0 would poison every force of the figure
		if (!(body->mass > 0.0f) || !std::isfinite(body->mass)) {
			gameLocal.Error("kuPhysics_AF::BuildTrees: body '%s' has no positive finite mass.", body->name.c_str());
		}
		body->parent = nullptr;
		body->primaryConstraint = nullptr;
		body->constraints.SetNum(0);
		body->children.SetNum(0);
		body->tree = nullptr;
		totalMass += body->mass;
	}

	if (forcedTotalMass > 0.0f) {
		if (totalMass > 0.0f) {
			// Mass and inertia are scaled together and stored in the bodies: a figure of 40 forced
			// to 100 gets its masses times 2.5. The next build then finds a sum of 100 and scales
			// by 1.
			const float scale = forcedTotalMass / totalMass;
			for (kuAFBody* body : bodies) {
				body->mass *= scale;
				body->invMass = 1.0f / body->mass;
				for (int r = 0; r < 3; r++) {
					body->inertiaTensor[r] *= scale;
				}
				body->inverseInertiaTensor = body->inertiaTensor.Inverse();
			}
		}
		totalMass = forcedTotalMass;
	}

	if (af_useLinearTime.GetBool()) {
		for (kuAFConstraint* c : constraints) {
			c->body1->constraints.Append(c);
			if (c->body2 != nullptr) {
				c->body2->constraints.Append(c);
			}
			// The first suitable constraint in the list makes body1 a child of body2. A body has
			// one parent, so a second joint from it, a joint to the world and one that closes a
			// ring become auxiliary. The order in which constraints were added thus shapes the
			// tree.
			if (c->body1->primaryConstraint == nullptr && c->fl.allowPrimary && c->body2 != nullptr &&
			    !IsClosedLoop(c->body1, c->body2)) {
				c->body1->primaryConstraint = c;
				c->body1->parent = c->body2;
				c->body2->children.Append(c->body1);
				c->fl.isPrimary = true;
				c->firstIndex = 0;
				primaryConstraints.Append(c);
			} else {
				c->fl.isPrimary = false;
				auxiliaryConstraints.Append(c);
			}
		}

		// Bodies left without a parent are the roots, each starting a tree.
		for (kuAFBody* body : bodies) {
			if (body->parent == nullptr) {
				kuAFTree* tree = new kuAFTree;
				tree->sortedBodies.Append(body);
				body->tree = tree;
				trees.Append(tree);
			}
		}
		for (kuAFBody* body : bodies) {
			if (body->parent == nullptr) {
				continue;
			}
			kuAFBody* up = body->parent;
			// Climbs until it meets a body that already has a tree, at the latest the root. The
			// order of appending does not matter, as SortBodies puts the list right.
			while (up->tree == nullptr) {
				up = up->parent;
			}
			up->tree->sortedBodies.Append(body);
			body->tree = up->tree;
		}
		if (trees.Num() > 1) {
			gameLocal.Warning("Articulated figure has multiple separate tree structures for entity '%s' type '%s'.",
			                  self != nullptr ? self->GetName() : "",
			                  self != nullptr ? self->GetType()->classname : "");
		}
		for (kuAFTree* tree : trees) {
			tree->SortBodies();
		}
	} else {
		// With the variable off each body is a tree of its own and all constraints are auxiliary,
		// so the whole figure goes through the LCP solve.
		for (kuAFBody* body : bodies) {
			kuAFTree* tree = new kuAFTree;
			tree->sortedBodies.Append(body);
			body->tree = tree;
			trees.Append(tree);
		}
		for (kuAFConstraint* c : constraints) {
			c->body1->constraints.Append(c);
			if (c->body2 != nullptr) {
				c->body2->constraints.Append(c);
			}
			c->fl.isPrimary = false;
			auxiliaryConstraints.Append(c);
		}
	}
}

// Brings the inertias into world space for the poses of this step. It has to run before Factor,
// which uses up I, and it also clears the auxiliary forces of the step before.
void kuPhysics_AF::EvaluateBodies() {
	for (kuAFBody* body : bodies) {
		const kuMat3& axis = body->current->worldAxis;
		const kuMat3 axisT = axis.Transpose();
		const kuMat3 w = axisT * body->inertiaTensor * axis;
		const kuMat3 invW = axisT * body->inverseInertiaTensor * axis;
		const kuVec3& c = body->centerOfMass;
		const kuMat3 mI(body->mass, 0, 0, 0, body->mass, 0, 0, 0, body->mass);
		// With the centre of mass at the origin linear and angular parts do not mix, and the
		// inverse is built from known blocks. Otherwise the full 6x6 is inverted and the sparse
		// flag cleared, after which BlockMultiply refuses the body.
		if (fabsf(c.x) <= 0.0001f && fabsf(c.y) <= 0.0001f && fabsf(c.z) <= 0.0001f) {
			const kuMat3 invMI(body->invMass, 0, 0, 0, body->invMass, 0, 0, 0, body->invMass);
			body->I.Set(mI, mat3_zero, mat3_zero, w);
			body->inverseWorldSpatialInertia.Set(invMI, mat3_zero, mat3_zero, invW);
			body->fl.spatialInertiaSparse = true;
		} else {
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
		// Kept apart because Factor adds the children's inertia into I.
		body->worldSpatialInertia = body->I;
		body->auxForce.Zero();
	}
}

// Lets the constraints set up their rows for the poses of this step. Limits and steering join
// frameConstraints during these calls, the contacts after them.
void kuPhysics_AF::EvaluateConstraints(float timeStep) {
	const float invTimeStep = 1.0f / timeStep;
	for (kuAFConstraint* c : primaryConstraints) {
		c->Evaluate(invTimeStep);
		// J is Factor's working copy; J2 itself must stay intact for the forces worked out after
		// the solve.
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
		// The transpose of J1, six rows with one column per constraint row, also a working copy
		// for Factor.
		body->J.SetSize(6, n);
		for (int r = 0; r < 6; r++) {
			for (int k = 0; k < n; k++) {
				body->J[r][k] = primary->J1[k][r];
			}
		}
	}
}

// Runs after ApplyFriction, as friction constraints are frame constraints too and would be missed
// if the lists were joined earlier.
void kuPhysics_AF::AddFrameConstraints() {
	for (kuAFConstraint* c : frameConstraints) {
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

// Turns the total forces into the next velocities and poses. The velocities are limited and
// checked against the contacts before the poses are moved by them.
void kuPhysics_AF::Evolve(float timeStep) {
	// The variables are distances and angles per step; dividing by the step makes them speeds, so
	// 100 units at a step of 0.016 s allow 6250 units per second. Zero or less means no limit.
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
	// Needs the next velocities of both bodies of a contact, hence the two loops over the bodies.
	VerifyContactConstraints();
	for (kuAFBody* body : bodies) {
		kuVec3& linear = LinearPart(body->next->spatialVelocity);
		kuVec3& angular = AngularPart(body->next->spatialVelocity);
		body->next->worldOrigin = body->current->worldOrigin + linear * timeStep;
		kuVec3 axis = angular;
		// Direction and length of the angular velocity become a rotation in degrees for the step;
		// the minus is there because kuRotation counts the other way. 2 radians per second over
		// 0.016 s are -0.032 radians or -1.83 degrees.
		const float angle = -axis.Normalize() * timeStep;
		kuRotation rotation(vec3_origin, axis, angle * kuMath::M_RAD2DEG);
		rotation.Normalize180();
		kuMat3 m = body->current->worldAxis * rotation.ToMat3();
		// Products of rounded matrices drift away from a rotation. The rows are made square and
		// unit length again: m[0] keeps its direction, m[2] is rebuilt across m[0] and m[1], and
		// m[1] from those two.
		m[0].Normalize();
		m[2] = m[0].Cross(m[1]);
		m[2].Normalize();
		m[1] = m[2].Cross(m[0]);
		m[1].Normalize();
		body->next->worldAxis = m;
		// After the pose, so friction takes effect on the speed carried into the next step.
		linear -= body->linearFriction * linear;
		angular -= body->angularFriction * angular;
	}
}

// From here on current is the pose just reached and next the one the step started from.
void kuPhysics_AF::SwapStates() {
	for (kuAFBody* body : bodies) {
		AFBodyState_s* swap = body->current;
		body->current = body->next;
		body->next = swap;
	}
}

// Both states, because the one cleared as next becomes current in the swap that follows.
void kuPhysics_AF::ClearExternalForce() {
	for (kuAFBody* body : bodies) {
		body->current->externalForce.Zero();
		body->next->externalForce.Zero();
	}
}

// Called after the swap, so gravity is already among the external forces when the next step looks
// for contacts.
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

// Solves the auxiliary rows: contacts, friction, limits and joints outside the trees. The matrix
// says how much the multiplier of one row changes the speed of another; the LCP finds multipliers
// within their bounds, these become auxForce, and the trees then work out their own forces again.
// True also when there is nothing to solve.
bool kuPhysics_AF::AuxiliaryForces(float timeStep) {
	int numRows = 0;
	for (const kuAFConstraint* c : auxiliaryConstraints) {
		numRows += c->J1.GetNumRows();
	}
	if (numRows == 0) {
		return true;
	}
	const int n = numRows;

	// kept by the figure: a ragdoll with contacts reaches hundreds of rows, too much for the stack
	auxResponses.SetSize(bodies.Num() * n * 8);
	auxResponseIndex.SetNum(bodies.Num() * n);
	auxRowConstraint.SetNum(n);
	auxBoxIndex.SetNum(n);
	// The row length is rounded up to a multiple of 4: n = 5 gives 8 columns.
	auxMatrix.SetSize(n, (n + 3) & ~3);
	auxX.SetSize(n);
	auxB.SetSize(n);
	auxLo.SetSize(n);
	auxHi.SetSize(n);
	auxV.SetSize(6);
	for (int i = 0; i < bodies.Num(); i++) {
		kuAFBody* body = bodies[i];
		// A body has room for one entry per row, since any row of its tree can reach it through
		// the joints. 20 bodies and 100 rows take 20 * 100 * 8 = 16000 floats.
		body->response = auxResponses.ToFloatPtr() + i * n * 8;
		body->responseIndex = auxResponseIndex.Ptr() + i * n;
		body->numResponses = 0;
		body->maxAuxiliaryIndex = 0;
	}
	for (int i = 0, k = 0; i < auxiliaryConstraints.Num(); i++) {
		kuAFConstraint* c = auxiliaryConstraints[i];
		// Maps row numbers to constraints. The rows of a constraint are consecutive, which the
		// loops below use to find where it begins.
		for (int j = 0; j < c->J1.GetNumRows(); j++) {
			auxRowConstraint[k++] = c;
		}
	}

	const bool useSymmetry = af_useSymmetry.GetBool();
	if (useSymmetry) {
		// k rises, so what remains is the last row that touches the body.
		for (int k = 0; k < n; k++) {
			kuAFConstraint* c = auxRowConstraint[k];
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
		if (k > 0 && auxRowConstraint[k - 1] != c) {
			first = k;
		}
		const int j = k - first;
		c->body1->tree->Response(c, j, k);
		// If both ends hang in one tree the first call handles them together; a second one would
		// enter the row twice.
		if (c->body2 != nullptr && c->body2->tree != c->body1->tree) {
			c->body2->tree->Response(c, j, k);
		}
	}

	// a[k][r] is the Jacobian of row k through the inverse inertia times the response to row r.
	// With symmetry r stops at k and the other half is copied, which is why Response may leave out
	// bodies that no later row touches.
	kuMatX& a = auxMatrix;
	float* v = auxV.ToFloatPtr();
	for (int k = 0, first = 0; k < n; k++) {
		kuAFConstraint* c = auxRowConstraint[k];
		if (k > 0 && auxRowConstraint[k - 1] != c) {
			first = k;
		}
		const int j = k - first;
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

	const float invStep = 1.0f / timeStep;
	// totalForce already contains the primary joints' forces from PrimaryForces. Times the step,
	// this acceleration is the velocity without auxiliary forces, from which follows what is left
	// for the rows to correct.
	for (kuAFBody* body : bodies) {
		BlockMultiply(body, body->acceleration.ToFloatPtr(), body->totalForce.ToFloatPtr());
		const float* vel = body->current->spatialVelocity.ToFloatPtr();
		for (int j = 0; j < 6; j++) {
			body->acceleration[j] += vel[j] * invStep;
		}
	}

	// Assigned for all constraints before the next loop, as a box index may refer to a constraint
	// further down the list.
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
		// The solve aims at a * x = b inside the bounds, that is at J times the new velocity plus
		// the bias coming to zero.
		auxB[k] = -sum;
		auxLo[k] = c->lo[j];
		auxHi[k] = c->hi[j];
		int box = -1;
		// A friction row names the row whose force scales its bounds by constraint and local
		// index. If the contact begins at row 12, a friction row with boxIndex 0 gets box 12.
		if (c->boxIndex[j] >= 0) {
			const kuAFConstraint* source = c->boxConstraint;
			if (source->fl.isPrimary) {
				gameLocal.Error("cannot reference primary constraints for the box index");
			}
			// a constraint not in this step's list keeps the first row of an earlier step
			const int first = source->firstIndex;
			// If this fails the row keeps its plain bounds, unscaled.
			if (first >= 0 && first < n && auxRowConstraint[first] == source && first + c->boxIndex[j] < n) {
				box = first + c->boxIndex[j];
			}
		}
		auxBoxIndex[k] = box;
		// e softens the row: a little more on the diagonal is a little give, and it helps when
		// rows say nearly the same thing twice.
		a[k][k] += c->e[j] * invStep;
	}

	timer_lcp.Start();
	const bool solved = lcp->Solve(a, auxX, auxB, auxLo, auxHi, auxBoxIndex.Ptr());
	timer_lcp.Stop();

	// Without a solution auxForce stays zero and the forces of PrimaryForces stand, so the step
	// goes on without the auxiliary rows.
	if (solved) {
		for (int k = 0; k < n; k++) {
			kuAFConstraint* c = auxRowConstraint[k];
			const int j = k - c->firstIndex;
			// Kept for the joint friction, which reads the multipliers in the next step.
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

namespace {

// The stop-watches of every figure's step; cleared at the first step of a later game time.
kuTimer timer_total;
kuTimer timer_pc;
kuTimer timer_ac;
kuTimer timer_collision;
int lastTimerReset = 0;

// Contacts asked of the clip world for one body in a step, and the size of the arrays that hold
// them.
const int MAX_BODY_CONTACTS = 10;
const float CONTACT_DEPTH = 2.0f;
// A squared distance: two contacts of the same pair of bodies less than 2 units apart count as
// one.
const float CONTACT_DUPLICATE_DIST_SQR = 2.0f * 2.0f;
// The cosine of about 26 degrees; normals closer together than that, or as nearly opposite, count
// as parallel.
const float CONTACT_PARALLEL_DOT = 0.9f;
// A contact is dropped when more than this many parallel ones are there already, so three are kept
// and a fourth is not.
const int MAX_PARALLEL_CONTACTS = 2;

// How far the body's corner that makes a contact is from the surface; 0 for contacts of edges and
// world vertices, which sort as they came.
float ContactGap(const kuTraceModel* trm, const contactInfo_t& c, const kuVec3& origin, const kuMat3& axis) {
	// Measured for a contact made by one of the body's vertices: its world position is compared
	// with the contact point along the normal. The feature number is checked because it indexes
	// the vertex array.
	if (trm == nullptr || c.type != CONTACT_TRM_VERTEX || c.trmFeature < 0 || c.trmFeature >= trm->numVerts) {
		return 0.0f;
	}
	return (origin + trm->verts[c.trmFeature] * axis - c.point) * c.normal;
}

// The block form of the body's inverse spatial inertia times a force; zero when not sparse.
kuVec6 InverseInertiaTimes(const kuAFBody* body, const kuVec6& force) {
	// Zeroed first, as BlockMultiply writes nothing for a body that is not sparse.
	kuVec6 v;
	v.Zero();
	BlockMultiply(body, v.ToFloatPtr(), force.ToFloatPtr());
	return v;
}

int RowsOf(const kuList<kuAFConstraint*>& list) {
	int rows = 0;
	for (const kuAFConstraint* c : list) {
		rows += c->GetNumRows();
	}
	return rows;
}

}  // namespace

kuAFConstraint_Contact::kuAFConstraint_Contact() : fc(nullptr) {
	type = CONSTRAINT_CONTACT;
	name = "contact";
	fl.allowPrimary = false;
	fl.frameConstraint = true;
	memset(&contact, 0, sizeof(contact));
	InitSize(1);
}

kuAFConstraint_Contact::~kuAFConstraint_Contact() {
	delete fc;
}

// Fills a pooled contact for this step: one row along the normal, which points from the surface
// towards b1. b2 is set when the figure touches itself; other entities take no part in the solve.
void kuAFConstraint_Contact::Setup(kuAFBody* b1, kuAFBody* b2, const contactInfo_t& c) {
	body1 = b1;
	body2 = b2;
	contact = c;
	InitSize(1);
	const kuVec3& n = c.normal;
	const kuVec3 r1 = (c.point - b1->GetWorldOrigin()).Cross(n);
	float u = 0.0f;
	for (int k = 0; k < 3; k++) {
		J1[0][k] = n[k];
		J1[0][3 + k] = r1[k];
		// u sums up to the speed at which the bodies part along the normal; negative means
		// approaching.
		u += J1[0][k] * b1->GetCurrent()->spatialVelocity[k] + J1[0][3 + k] * b1->GetCurrent()->spatialVelocity[3 + k];
	}
	if (b2 != nullptr) {
		const kuVec3 r2 = (c.point - b2->GetWorldOrigin()).Cross(-n);
		for (int k = 0; k < 3; k++) {
			J2[0][k] = -n[k];
			J2[0][3 + k] = r2[k];
			u += J2[0][k] * b2->GetCurrent()->spatialVelocity[k] +
			     J2[0][3 + k] * b2->GetCurrent()->spatialVelocity[3 + k];
		}
	}
	// slow approaches do not bounce, so that resting bodies do not jitter
	const float bounce = b1->GetBouncyness();
	// An approach at 10 with bounce 0.4 has u = -10 and c1 = -4, so the solve asks for a speed of
	// 4 away from the surface.
	c1[0] = (u < -2.0f && bounce > 0.0f) ? bounce * u : 0.0f;
	// A contact pushes as hard as it takes and does not pull.
	lo[0] = 0.0f;
	hi[0] = kuMath::INFINITY;
	e[0] = 1e-6f;
	boxConstraint = nullptr;
	boxIndex[0] = -1;
}

namespace {

// Two directions in the plane of a contact normal.
void ContactPlane(const kuVec3& n, kuVec3& a, kuVec3& b) {
	// a is horizontal and across the normal; for a normal along z, where that is undefined, x is
	// taken. n = (0,0,1) gives a = (1,0,0) and b = (0,-1,0).
	const float across = n.x * n.x + n.y * n.y;
	a = across == 0.0f ? kuVec3(1, 0, 0) : kuVec3(-n.y, n.x, 0.0f) * (1.0f / sqrtf(across));
	b = a.Cross(n);
}

// A direction with its part along n taken out, made unit length.
kuVec3 InContactPlane(const kuVec3& d, const kuVec3& n) {
	// d must not run along n, or nothing is left to normalise.
	kuVec3 t = d - (d * n) * n;
	t.Normalize();
	return t;
}

void SetRow(kuMatX& J, int row, const kuVec3& linear, const kuVec3& angular) {
	for (int k = 0; k < 3; k++) {
		J[row][k] = linear[k];
		J[row][3 + k] = angular[k];
	}
}

}  // namespace

// Uses the smaller friction of the two bodies times the figure's scale. As a rule it adds friction
// rows to the step; with impulse friction on it slows body1 directly and adds no rows.
void kuAFConstraint_Contact::ApplyFriction(float invTimeStep) {
	if (body1 == nullptr) {
		return;
	}
	float f = body1->GetContactFriction();
	if (body2 != nullptr) {
		f = std::min(f, body2->GetContactFriction());
	}
	if (physics != nullptr) {
		f *= physics->GetContactFrictionScale();
	}
	if (f <= 0.0f) {
		return;
	}
	if (!af_useImpulseFriction.GetBool()) {
		if (fc == nullptr) {
			fc = new kuAFConstraint_ContactFriction();
		}
		// Set up anew each time, because a pooled contact serves other bodies from step to step.
		fc->Setup(this);
		fc->Add(physics, invTimeStep);
		return;
	}
	const kuVec3& n = contact.normal;
	const kuVec3 r = contact.point - body1->GetWorldOrigin();
	const kuVec3 v = body1->GetPointVelocity(contact.point);
	// t is the direction against the sliding and m the sliding speed. Without sliding there is
	// nothing to slow down.
	kuVec3 t = -(v - (v * n) * n);
	const float m = t.Normalize();
	if (!(m > 0.0f)) {
		return;
	}
	const kuMat3& axis = body1->GetWorldAxis();
	const kuMat3 W = axis.Transpose() * body1->GetInverseInertiaTensor() * axis;
	// The divisor is the speed along t that a unit impulse at the contact yields, by pushing and
	// by turning the body. With no turning part, inverse mass 0.1, f 0.8 and m 5, k is 40 and
	// takes off 4 of the 5 units per second.
	const float k = f * m / (body1->GetInverseMass() + t * (W * r.Cross(t)).Cross(r));
	const kuVec3 impulse = t * k;
	const kuVec3 torque = r.Cross(impulse);
	const float spatial[6] = {impulse.x, impulse.y, impulse.z, torque.x, torque.y, torque.z};
	kuVecX dv(6);
	dv.Zero();
	body1->InverseWorldSpatialInertiaMultiply(dv, spatial);
	for (int i = 0; i < 6; i++) {
		body1->GetCurrent()->spatialVelocity[i] += dv[i];
	}
}

void kuAFConstraint_Contact::DebugDraw() {
	kuRenderWorld* world = gameLocal.gameRenderWorld;
	if (world == nullptr) {
		return;
	}
	const kuVec3& p = contact.point;
	const kuVec3& n = contact.normal;
	kuVec3 a, b;
	ContactPlane(n, a, b);
	world->DebugLine(colorWhite, p, p + 6.0f * n);
	world->DebugLine(colorWhite, p - 2.0f * a, p + 2.0f * a);
	world->DebugLine(colorWhite, p - 2.0f * b, p + 2.0f * b);
}

kuAFConstraint_ContactFriction::kuAFConstraint_ContactFriction() : cc(nullptr) {
	type = CONSTRAINT_FRICTION;
	name = "contactFriction";
	InitSize(2);
	fl.allowPrimary = false;
	fl.frameConstraint = true;
}

void kuAFConstraint_ContactFriction::Setup(kuAFConstraint_Contact* c) {
	cc = c;
	body1 = c->GetBody1();
	body2 = c->GetBody2();
}

// One friction row if the body has a friction direction of its own, else two across the normal,
// and one more for a contact motor. The number changes from contact to contact, so InitSize is
// called here, which also clears the old Jacobians.
bool kuAFConstraint_ContactFriction::Add(kuPhysics_AF* phys, float invTimeStep) {
	physics = phys;
	const kuVec3& n = cc->GetContact().normal;
	const kuVec3& p = cc->GetContact().point;
	const kuVec3 r1 = p - body1->GetWorldOrigin();
	const kuVec3 r2 = body2 != nullptr ? p - body2->GetWorldOrigin() : vec3_origin;
	const float f = body1->GetContactFriction() * (phys != nullptr ? phys->GetContactFrictionScale() : 1.0f);

	kuVec3 dir, motor;
	const bool fixed = body1->GetFrictionDirection(dir);
	const bool useMotor = body1->GetContactMotorDirection(motor) && body1->GetContactMotorForce() > 0.0f;
	const int frictionRows = fixed ? 1 : 2;
	InitSize(frictionRows + (useMotor ? 1 : 0));

	float bound = f;
	if (fixed) {
		// The given direction is laid into the surface first, so friction has no part along the
		// normal.
		const kuVec3 d = InContactPlane(dir, n);
		SetRow(J1, 0, d, r1.Cross(d));
		if (body2 != nullptr) {
			SetRow(J2, 0, -d, r2.Cross(-d));
		}
	} else {
		kuVec3 a, b;
		ContactPlane(n, a, b);
		SetRow(J1, 0, a, r1.Cross(a));
		SetRow(J1, 1, b, r1.Cross(b));
		if (body2 != nullptr) {
			SetRow(J2, 0, -a, r2.Cross(-a));
			SetRow(J2, 1, -b, r2.Cross(-b));
			bound = std::min(bound, body2->GetContactFriction());
		}
	}
	// the friction bounds scale with the contact's normal force in the solve
	boxConstraint = cc;
	// boxIndex 0 is the contact's single row. With friction 0.8 and a normal force of 200 a row
	// may use up to 160 either way.
	for (int i = 0; i < frictionRows; i++) {
		lo[i] = -bound;
		hi[i] = bound;
		boxIndex[i] = 0;
	}
	if (useMotor) {
		const int row = frictionRows;
		const kuVec3 m = InContactPlane(motor, n);
		// The negative direction with a positive bias drives the body along m at the motor's
		// velocity. The motor's force does not grow with the load, hence no box index.
		SetRow(J1, row, -m, r1.Cross(-m));
		c1[row] = body1->GetContactMotorVelocity();
		if (body2 != nullptr) {
			SetRow(J2, row, -m, r2.Cross(-m));
		}
		lo[row] = -body1->GetContactMotorForce();
		hi[row] = body1->GetContactMotorForce();
		boxIndex[row] = -1;
	}
	// InitSize leaves boxIndex alone and the contact may have had more rows before, so the rest is
	// reset.
	for (int i = frictionRows + (useMotor ? 1 : 0); i < AF_MAX_CONSTRAINT_ROWS; i++) {
		boxIndex[i] = -1;
	}
	if (phys != nullptr) {
		phys->AddFrameConstraint(this);
	}
	return true;
}

// One step, in a fixed order: contacts and constraints describe the current poses, friction needs
// the contacts, the solve needs all rows, Evolve the forces, and the collision check the poses
// Evolve proposes. False if the figure rests or the scaled step has no length; true for a step
// done, even if the figure came to rest in it.
bool kuPhysics_AF::Evaluate(int timeStepMSec, int endTimeMSec) {
	float timeStep = timeStepMSec * 0.001f;
	const float t = endTimeMSec * 0.001f;
	// A running ramp wins over the console variable, and that over the figure's own scale. In a
	// ramp from 10 to 14 s the time 11 s gives a scale of 0.25.
	if (t > timeScaleRampStart && t < timeScaleRampEnd) {
		timeStep *= (t - timeScaleRampStart) / (timeScaleRampEnd - timeScaleRampStart);
	} else if (af_timeScale.GetFloat() != 1.0f) {
		timeStep *= af_timeScale.GetFloat();
	} else {
		timeStep *= timeScale;
	}
	// EvaluateContacts uses it to foresee the velocity, so it is set before that call.
	current.lastTimeStep = timeStep;

	// Switching the solver variable changes which constraints are primary, so it forces a rebuild
	// just as a new body does.
	if (changed || linearTime != af_useLinearTime.GetBool()) {
		BuildTrees();
		changed = false;
		linearTime = af_useLinearTime.GetBool();
	}

	if (masterBody != nullptr && self != nullptr) {
		kuVec3 masterOrigin;
		kuMat3 masterAxis;
		// A bound figure knows its master through masterBody's pose. If the master has moved, a
		// resting figure is woken before the test for rest that follows.
		if (self->GetMasterPosition(masterOrigin, masterAxis)) {
			if (current.atRest >= 0 &&
			    (masterBody->current->worldOrigin != masterOrigin || masterBody->current->worldAxis != masterAxis)) {
				Activate();
			}
			masterBody->current->worldOrigin = masterOrigin;
			masterBody->current->worldAxis = masterAxis;
		}
	}

	if (current.atRest >= 0 || timeStep <= 0.0f) {
		DebugDraw();
		return false;
	}

	// The velocity from a mover's push is taken off for the solve and given back at the end, so
	// constraints and friction do not work against it.
	AddPushVelocity(-current.pushVelocity);

	timer_total.Start();
	timer_collision.Start();
	EvaluateContacts();
	SetupContactConstraints();
	timer_collision.Stop();

	EvaluateConstraints(timeStep);
	// Comes before the trees are solved, since impulse friction changes the velocities they start
	// from and the other kind adds rows.
	if (!af_skipFriction.GetBool()) {
		ApplyFriction(timeStep, static_cast<float>(endTimeMSec));
	}
	AddFrameConstraints();
	const int numPrimaryRows = RowsOf(primaryConstraints);
	const int numAuxiliaryRows = RowsOf(auxiliaryConstraints);

	timer_pc.Start();
	PrimaryFactor();
	PrimaryForces(timeStep);
	timer_pc.Stop();

	timer_ac.Start();
	AuxiliaryForces(timeStep);
	timer_ac.Stop();

	Evolve(timeStep);
	// Drawn here because the frame constraints of this step are still in the lists.
	DebugDraw();
	ClearExternalForce();
	RemoveFrameConstraints();

	timer_collision.Start();
	CheckForCollisions(timeStep);
	timer_collision.Stop();

	// Until now the new poses were proposals in next, cut short where the clip world stopped them.
	SwapStates();

	// The search with self-collision enables clip models of the figure; they are all switched off
	// again here.
	if (selfCollision && !af_skipSelfCollision.GetBool()) {
		DisableClip();
	}

	for (int i = 0; i < collisions.Num(); i++) {
		// If Collide returns true the movement ends: with atRest set and comeToRest forced on,
		// TestIfAtRest says yes at once.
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

	// Forces and push for the next step go into the state just swapped in; the push is used up
	// with that.
	AddGravity();
	AddPushVelocity(current.pushVelocity);
	current.pushVelocity.Zero();

	// A figure that left the world is put to rest where it is, so that it does not fall on
	// forever.
	if (IsOutsideWorld()) {
		gameLocal.Warning("articulated figure moved outside world bounds for entity '%s' type '%s' at (%s)",
		                  self != nullptr ? self->GetName() : "", self != nullptr ? self->GetType()->classname : "",
		                  bodies.Num() > 0 ? bodies[0]->current->worldOrigin.ToString(0) : "");
		Rest();
	}

	timer_total.Stop();
	// The LCP runs inside the auxiliary timer, so its time is subtracted to show the two apart.
	if (af_showTimings.GetBool()) {
		gameLocal.Printf("%12s: t %1.4f pc %2d, %1.4f ac %2d %1.4f lcp %1.4f cd %1.4f\n",
		                 self != nullptr ? self->GetName() : "", timer_total.Milliseconds(), numPrimaryRows,
		                 timer_pc.Milliseconds(), numAuxiliaryRows, timer_ac.Milliseconds() - timer_lcp.Milliseconds(),
		                 timer_lcp.Milliseconds(), timer_collision.Milliseconds());
	}
	// The timers are shared, so figures stepped for the same game time add up. The first figure of
	// a later time clears them once it has printed.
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

// ---- contacts, collisions and rest

kuEntity* kuPhysics_AF::SetupCollisionForBody(kuAFBody* body) const {
	// Decides, by enabling and disabling the figure's own clip models, what a search for this body
	// can hit. The result is the entity the search passes over: the world if a noCollision joint
	// holds the body to it. The settings stay until another call changes them.
	kuEntity* passEntity = nullptr;
	if (selfCollision && body->fl.selfCollision && !af_skipSelfCollision.GetBool()) {
		for (kuAFBody* b : bodies) {
			if (b->fl.selfCollision) {
				b->clipModel->Enable();
			} else {
				b->clipModel->Disable();
			}
		}
		body->clipModel->Disable();
		// Bodies joined by a noCollision constraint may overlap at the joint and would touch all
		// the time, so the neighbour is switched off for this search.
		for (const kuAFConstraint* c : body->constraints) {
			if (!c->fl.noCollision) {
				continue;
			}
			if (c->body2 == nullptr) {
				passEntity = gameLocal.world;
			} else if (c->body1 == body) {
				c->body2->clipModel->Disable();
			} else if (c->body2 == body) {
				c->body1->clipModel->Disable();
			}
		}
	} else {
		// Without self-collision no part of the figure may stop another.
		for (kuAFBody* b : bodies) {
			b->clipModel->Disable();
		}
		for (const kuAFConstraint* c : body->constraints) {
			if (c->fl.noCollision && c->body2 == nullptr) {
				passEntity = gameLocal.world;
			}
		}
	}
	return passEntity;
}

// Finds what each body touches. contacts and contactBodies run in parallel, the second holding the
// index of the body that made the contact. The duplicate and parallel tests keep the number of
// rows, and so the cost of the solve, down.
bool kuPhysics_AF::EvaluateContacts() {
	// Comes first because the foreseen velocity needs the inverse inertias, and the step relies on
	// them later even when collision is off.
	EvaluateBodies();
	ClearContacts();
	contactBodies.SetNum(0);
	if (!enableCollision) {
		return false;
	}
	for (int i = 0; i < bodies.Num(); i++) {
		kuAFBody* body = bodies[i];
		if (body->clipMask == 0) {
			continue;
		}
		kuEntity* passEntity = SetupCollisionForBody(body);
		kuVec6 force;
		for (int k = 0; k < 6; k++) {
			force[k] = body->current->externalForce[k];
		}
		const kuVec6 v = InverseInertiaTimes(body, force);
		const float dt = current.lastTimeStep;
		kuVec6 dir;
		// The velocity at the end of the step if the forces alone acted. A box at rest has none
		// now but would fall under gravity, so the search looks down and finds the floor.
		kuVec3 linear = LinearPart(body->current->spatialVelocity) + dt * kuVec3(v[0], v[1], v[2]);
		kuVec3 angular = AngularPart(body->current->spatialVelocity) + dt * kuVec3(v[3], v[4], v[5]);
		NormalizeOrKeepZero(linear);
		NormalizeOrKeepZero(angular);
		for (int k = 0; k < 3; k++) {
			dir[k] = linear[k];
			dir[3 + k] = angular[k];
		}
		contactInfo_t found[MAX_BODY_CONTACTS];
		const int num =
		    gameLocal.clip.Contacts(found, MAX_BODY_CONTACTS, body->current->worldOrigin, dir, CONTACT_DEPTH,
		                            body->clipModel, body->current->worldAxis, body->clipMask, passEntity);
		// only three coplanar contacts are kept, so the corners nearest the surface go first: a tilted box
		// keeps the corner it rests on, which would otherwise let it roll onto that corner unchecked
		float gap[MAX_BODY_CONTACTS];
		int order[MAX_BODY_CONTACTS];
		const kuTraceModel* trm =
		    body->clipModel->IsTraceModel() ? gameLocal.clip.TraceModelForClipModel(body->clipModel) : nullptr;
		for (int j = 0; j < num; j++) {
			gap[j] = ContactGap(trm, found[j], body->current->worldOrigin, body->current->worldAxis);
			order[j] = j;
		}
		std::stable_sort(order, order + num, [&gap](int a, int b) { return gap[a] < gap[b]; });
		for (int o = 0; o < num; o++) {
			const contactInfo_t& c = found[order[o]];
			int numParallel = 0;
			bool duplicate = false;
			for (int k = 0; k < contacts.Num(); k++) {
				const contactInfo_t& old = contacts[k];
				if (old.entityNum != c.entityNum) {
					continue;
				}
				// The first test finds a contact between two parts of the figure that was already
				// seen from the other side, the second one made by this same body with the same
				// clip model.
				const bool pairs = (old.clipModelId == i && contactBodies[k] == c.clipModelId) ||
				                   (contactBodies[k] == i && old.clipModelId == c.clipModelId);
				if (!pairs) {
					continue;
				}
				if ((old.point - c.point).LengthSqr() < CONTACT_DUPLICATE_DIST_SQR) {
					duplicate = true;
					break;
				}
				if (fabsf(old.normal * c.normal) > CONTACT_PARALLEL_DOT) {
					numParallel++;
				}
			}
			if (duplicate || numParallel > MAX_PARALLEL_CONTACTS) {
				continue;
			}
			contacts.Append(c);
			contactBodies.Append(i);
		}
	}
	AddContactEntitiesForContacts();
	return contacts.Num() > 0;
}

void kuPhysics_AF::SetupContactConstraints() {
	// The pool grows to the largest number seen and is reused, so contacts and their friction
	// constraints are not allocated anew in each step.
	while (contactConstraints.Num() < contacts.Num()) {
		kuAFConstraint_Contact* contact = new kuAFConstraint_Contact();
		contactConstraints.Append(contact);
	}
	contactsInUse.SetNum(0);
	const int selfNumber = self != nullptr ? self->entityNumber : -1;
	for (int i = 0; i < contacts.Num(); i++) {
		kuAFConstraint_Contact* constraint = contactConstraints[i];
		constraint->physics = this;
		const contactInfo_t& c = contacts[i];
		kuAFBody* body = bodies[contactBodies[i]];
		kuAFBody* other = nullptr;
		// The entity is the figure itself, so the clip model's id is the index of the other body.
		// The range is checked before it is used as one.
		if (selfNumber >= 0 && c.entityNum == selfNumber && c.clipModelId >= 0 && c.clipModelId < bodies.Num()) {
			other = bodies[c.clipModelId];
		}
		constraint->Setup(body, other, c);
		contactsInUse.Append(i);
	}
}

// The solve meets the contact rows to within their softness. What velocity is left into a surface
// is removed here, before the poses move.
void kuPhysics_AF::VerifyContactConstraints() {
	for (int i : contactsInUse) {
		const kuAFConstraint_Contact* constraint = contactConstraints[i];
		const kuVec3& n = constraint->GetContact().normal;
		kuVec3& v1 = LinearPart(constraint->body1->next->spatialVelocity);
		float d = v1 * n;
		// The factor leaves a trace of speed outwards: at d = -5 the body gains 5.0005 along n and
		// ends at 0.0005. A body moving away is left alone.
		if (d <= 0.0f) {
			v1 -= d * 1.0001f * n;
		}
		if (constraint->body2 == nullptr) {
			continue;
		}
		kuVec3& v2 = LinearPart(constraint->body2->next->spatialVelocity);
		d = v2 * -n;
		if (d <= 0.0f) {
			v2 -= d * 1.0001f * -n;
		}
	}
}

// Sweeps each body from its current to its next pose and stops it at the first hit, which is
// recorded for CollisionImpulse.
void kuPhysics_AF::CheckForCollisions(float timeStep) {
	collisions.SetNum(0);
	if (!enableCollision) {
		return;
	}
	for (kuAFBody* body : bodies) {
		if (body->clipMask == 0) {
			continue;
		}
		kuEntity* passEntity = SetupCollisionForBody(body);
		// The turn between the two poses, taken about the body's own origin.
		kuRotation rotation = (body->current->worldAxis.Transpose() * body->next->worldAxis).ToRotation();
		rotation.SetOrigin(body->current->worldOrigin);
		trace_s collision;
		if (gameLocal.clip.Motion(collision, body->current->worldOrigin, body->next->worldOrigin, rotation,
		                          body->clipModel, body->current->worldAxis, body->clipMask, passEntity)) {
			body->next->worldOrigin = collision.endPos;
			body->next->worldAxis = collision.endAxis;
			AFCollision_s& hit = collisions.Alloc();
			hit.trace = collision;
			hit.body = body;
		}
		// Linked at the next pose with or without a hit, so bodies checked after this one meet it
		// where it will be.
		body->clipModel->Link(gameLocal.clip, self, body->clipModel->GetId(), body->next->worldOrigin,
		                      body->next->worldAxis);
	}
}

// Pushes the entity that was hit and tells the owner; the body itself gets no impulse here. Hits
// on the figure itself, or on an entity that is gone, are passed over. True if the owner's Collide
// asks for the movement to end.
bool kuPhysics_AF::CollisionImpulse(float timeStep, kuAFBody* body, const trace_s& collision) {
	const int num = collision.contact.entityNum;
	if (num < 0 || num >= MAX_GENTITIES) {
		return false;
	}
	kuEntity* ent = gameLocal.entities[num];
	if (ent == nullptr || ent == self) {
		return false;
	}
	const kuVec3& p = collision.contact.point;
	const kuVec3& n = collision.contact.normal;
	impactInfo_s info;
	// Cleared, so an entity that reports nothing counts as immovable, with an inverse mass of 0.
	memset(&info, 0, sizeof(info));
	ent->GetPhysics()->GetImpactInfo(collision.contact.clipModelId, p, &info);

	// The arm from the centre of mass and the relative velocity at the contact, the other entity's
	// own movement taken off.
	const kuVec3 r = p - (body->current->worldOrigin + body->centerOfMass * body->current->worldAxis);
	kuVec3 u = LinearPart(body->current->spatialVelocity) + AngularPart(body->current->spatialVelocity).Cross(r) -
	           info.velocity;
	if (u * n > 0.0f) {
		u = n;  // moving apart: no sticking
	}
	const kuMat3 invWorldInertia =
	    body->current->worldAxis.Transpose() * body->inverseInertiaTensor * body->current->worldAxis;
	// The impulse for a hit with bounce: approach speed times 1 + bounce over the sum of what both
	// sides yield. At u * n = -10, bounce 0.4 and inverse masses of 0.1 on both sides without
	// turning it is 14 / 0.2 = 70, and the other entity gets -70 along n.
	const float numerator = -(1.0f + body->bouncyness) * (u * n);
	float denominator = body->invMass + ((invWorldInertia * r.Cross(n)).Cross(r) * n);
	if (info.invMass != 0.0f) {
		denominator += info.invMass + ((info.invInertiaTensor * info.position.Cross(n)).Cross(info.position) * n);
	}
	if (denominator != 0.0f) {
		const kuVec3 impulse = (numerator / denominator) * n;
		ent->ApplyImpulse(self, collision.contact.clipModelId, p, -impulse);
	}
	return self != nullptr && self->Collide(collision, u);
}

bool kuPhysics_AF::ApplyCollisions(float timeStep) {
	for (int i = 0; i < collisions.Num(); i++) {
		if (CollisionImpulse(timeStep, collisions[i].body, collisions[i].trace)) {
			return true;
		}
	}
	return false;
}

// Three ways lead to rest: maxMoveTime has run out, the poses have hardly changed over a stretch
// of noMoveTime, or all velocities and accelerations are small at once. Before minMoveTime has
// passed none of them counts.
bool kuPhysics_AF::TestIfAtRest(float timeStep) {
	if (current.atRest >= 0) {
		return true;
	}
	current.activateTime += timeStep;
	if (minMoveTime > 0.0f && current.activateTime < minMoveTime) {
		return false;
	}
	if (maxMoveTime > 0.0f && current.activateTime > maxMoveTime) {
		return true;
	}
	// A current.noMoveTime of zero starts a new stretch by noting the poses. When it has lasted
	// long enough, 1 second by default, the movement since then is compared with the tolerances,
	// 10 units and 10 degrees by default; a figure that moved more starts again.
	if (current.noMoveTime == 0.0f) {
		for (kuAFBody* body : bodies) {
			body->atRestOrigin = body->current->worldOrigin;
			body->atRestAxis = body->current->worldAxis;
		}
		current.noMoveTime += timeStep;
	} else if (current.noMoveTime > noMoveTime) {
		current.noMoveTime = 0.0f;
		float maxTranslationSqr = 0.0f;
		float maxRotation = 0.0f;
		for (kuAFBody* body : bodies) {
			const float translationSqr = (body->current->worldOrigin - body->atRestOrigin).LengthSqr();
			maxTranslationSqr = std::max(maxTranslationSqr, translationSqr);
			const kuRotation rotation = (body->atRestAxis.Transpose() * body->current->worldAxis).ToRotation();
			maxRotation = std::max(maxRotation, fabsf(rotation.GetAngle()));
		}
		if (maxTranslationSqr < (noMoveTranslation * noMoveTranslation) && maxRotation < noMoveRotation) {
			return true;
		}
	} else {
		current.noMoveTime += timeStep;
	}
	// The suspend values hold the linear limit first and the angular second. One body over a limit
	// keeps the whole figure awake.
	for (const kuAFBody* body : bodies) {
		if (LinearPart(body->current->spatialVelocity).LengthSqr() > (suspendVelocity[0] * suspendVelocity[0])) {
			return false;
		}
		if (AngularPart(body->current->spatialVelocity).LengthSqr() > (suspendVelocity[1] * suspendVelocity[1])) {
			return false;
		}
		const kuVec3 linearAcc(body->acceleration[0], body->acceleration[1], body->acceleration[2]);
		const kuVec3 angularAcc(body->acceleration[3], body->acceleration[4], body->acceleration[5]);
		if (linearAcc.LengthSqr() > (suspendAcceleration[0] * suspendAcceleration[0])) {
			return false;
		}
		if (angularAcc.LengthSqr() > (suspendAcceleration[1] * suspendAcceleration[1])) {
			return false;
		}
	}
	return true;
}

// Stops the bodies where they are and tells the owner that its physics needs no more steps.
// Activate is the way back.
void kuPhysics_AF::Rest() {
	current.atRest = gameLocal.time;
	for (kuAFBody* body : bodies) {
		body->current->spatialVelocity.Zero();
		body->current->externalForce.Zero();
	}
	if (self != nullptr) {
		self->BecomeInactive(TF_PHYSICS);
	}
}

// ---- debug drawing

namespace {

// Debug text is turned towards the local player; without one it stands in the world's axes.
kuMat3 ViewAxis() {
	const kuPlayer* player = gameLocal.GetLocalPlayer();
	return player != nullptr ? player->viewAngles.ToMat3() : mat3_identity;
}

// The collision drawing takes its colour from a console variable, a global setting, so DebugDraw
// puts red back after a highlight.
void SetDrawColor(const kuVec4& color) {
	kuLib::cvarSystem->SetCVarString("cm_drawColor", color.ToString(0));
}

}  // namespace

void kuPhysics_AF::DrawBody(kuAFBody* body) {
	if (collisionModelManager == nullptr) {
		return;
	}
	const kuClipModel* model = body->clipModel;
	collisionModelManager->DrawModel(model->Handle(), model->GetOrigin(), model->GetAxis(), vec3_origin, 0.0f);
}

// Draws what the af_ variables ask for. Highlighted bodies come first in their own colours and are
// left out when all bodies are drawn, or they would be painted over in red.
void kuPhysics_AF::DebugDraw() {
	kuRenderWorld* world = gameLocal.gameRenderWorld;
	if (world == nullptr) {
		return;
	}
	const kuMat3 viewAxis = ViewAxis();
	const kuAFBody* highlightBody = nullptr;
	kuAFBody* constrainedBody1 = nullptr;
	kuAFBody* constrainedBody2 = nullptr;

	// An empty name means that nothing is highlighted, and an unknown one has the same effect.
	if (af_highlightConstraint.GetString()[0] != '\0') {
		kuAFConstraint* constraint = GetConstraint(af_highlightConstraint.GetString());
		if (constraint != nullptr) {
			kuVec3 center;
			constraint->GetCenter(center);
			world->DebugCone(colorYellow, center, (viewAxis[2] - viewAxis[1]) * 4.0f, 0.0f, 1.0f, 0);
			if (af_showConstrainedBodies.GetBool()) {
				SetDrawColor(colorCyan);
				constrainedBody1 = constraint->body1;
				DrawBody(constrainedBody1);
				SetDrawColor(colorBlue);
				constrainedBody2 = constraint->body2;
				if (constrainedBody2 != nullptr) {
					DrawBody(constrainedBody2);
				}
				SetDrawColor(colorRed);
			}
		}
	}

	if (af_highlightBody.GetString()[0] != '\0') {
		kuAFBody* body = GetBody(af_highlightBody.GetString());
		if (body != nullptr) {
			highlightBody = body;
			SetDrawColor(colorYellow);
			DrawBody(body);
			SetDrawColor(colorRed);
		}
	}

	if (af_showBodies.GetBool()) {
		for (kuAFBody* body : bodies) {
			if (body == constrainedBody1 || body == constrainedBody2 || body == highlightBody) {
				continue;
			}
			DrawBody(body);
		}
	}
	if (af_showBodyNames.GetBool()) {
		for (const kuAFBody* body : bodies) {
			world->DrawTextA(body->name.c_str(), body->current->worldOrigin, 0.08f, colorCyan, viewAxis, 1);
		}
	}
	if (af_showMass.GetBool()) {
		for (const kuAFBody* body : bodies) {
			// The mass is shown from the inverse the solver uses. The leading line break keeps it
			// clear of the name drawn at the same point.
			world->DrawTextA(va("\n%1.2f", 1.0f / body->invMass), body->current->worldOrigin, 0.08f, colorCyan,
			                 viewAxis, 1);
		}
	}
	if (af_showTotalMass.GetBool() && bodies.Num() > 0) {
		world->DrawTextA(va("\n%1.2f", totalMass), bodies[0]->current->worldOrigin + viewAxis[2] * 8.0f, 0.15f,
		                 colorCyan, viewAxis, 1);
	}
	if (af_showInertia.GetBool()) {
		for (const kuAFBody* body : bodies) {
			const kuMat3& I = body->inertiaTensor;
			world->DrawTextA(va("\n\n\n( %.1f %.1f %.1f )\n( %.1f %.1f %.1f )\n( %.1f %.1f %.1f )", I[0].x, I[0].y,
			                    I[0].z, I[1].x, I[1].y, I[1].z, I[2].x, I[2].y, I[2].z),
			                 body->current->worldOrigin, 0.05f, colorCyan, viewAxis, 1);
		}
	}
	if (af_showVelocity.GetBool()) {
		for (const kuAFBody* body : bodies) {
			DrawVelocity(body->GetClipModel()->GetId(), 0.1f, 4.0f);
		}
	}
	if (af_showConstraints.GetBool()) {
		for (kuAFConstraint* constraint : primaryConstraints) {
			constraint->DebugDraw();
		}
		if (!af_showPrimaryOnly.GetBool()) {
			for (kuAFConstraint* constraint : auxiliaryConstraints) {
				constraint->DebugDraw();
			}
		}
	}
	if (af_showConstraintNames.GetBool()) {
		const auto drawName = [&](kuAFConstraint* constraint) {
			kuVec3 center;
			constraint->GetCenter(center);
			world->DrawTextA(constraint->name.c_str(), center, 0.08f, colorCyan, viewAxis, 1);
		};
		for (kuAFConstraint* constraint : primaryConstraints) {
			drawName(constraint);
		}
		if (!af_showPrimaryOnly.GetBool()) {
			for (kuAFConstraint* constraint : auxiliaryConstraints) {
				drawName(constraint);
			}
		}
	}
	// Trees appear on request, or with af_showActive for moving figures alone, as atRest below 0
	// means awake.
	if (af_showTrees.GetBool() || (af_showActive.GetBool() && current.atRest < 0)) {
		for (int i = 0; i < trees.Num(); i++) {
			trees[i]->DebugDraw(*kuStr::ColorForIndex(i + 3));
		}
	}
}

// ---- settings

void kuPhysics_AF::SetDefaultFriction(float linear, float angular, float contact) {
	// Values out of range are dropped without a warning. The defaults reach bodies added later
	// that have no friction of their own; unlike in kuAFBody, contact friction is held to 1 here.
	if (linear < 0.0f || linear > 1.0f || angular < 0.0f || angular > 1.0f || contact < 0.0f || contact > 1.0f) {
		return;
	}
	linearFriction = linear;
	angularFriction = angular;
	contactFriction = contact;
}

void kuPhysics_AF::SetSuspendSpeed(const kuVec2& velocity, const kuVec2& acceleration) {
	// In both vectors x is the linear and y the angular limit that TestIfAtRest compares with.
	suspendVelocity = velocity;
	suspendAcceleration = acceleration;
}

void kuPhysics_AF::SetSuspendTolerance(const float noMoveTimeSeconds, const float translationTolerance,
                                       const float rotationTolerance) {
	// The stretch of time in seconds, and the distance and the angle in degrees within which the
	// figure counts as not moving.
	noMoveTime = noMoveTimeSeconds;
	noMoveTranslation = translationTolerance;
	noMoveRotation = rotationTolerance;
}

void kuPhysics_AF::SetSuspendTime(const float minTime, const float maxTime) {
	// In seconds; a value of zero or less switches that bound off.
	minMoveTime = minTime;
	maxMoveTime = maxTime;
}

void kuPhysics_AF::SetJointFrictionDent(const float dent, const float start, const float end) {
	// Between start and end, in seconds of game time, friction dips down to dent at the middle and
	// rises again. ApplyFriction works out the scale for each step.
	jointFrictionDent.dent = dent;
	jointFrictionDent.start = start;
	jointFrictionDent.end = end;
}

void kuPhysics_AF::SetContactFrictionDent(const float dent, const float start, const float end) {
	contactFrictionDent.dent = dent;
	contactFrictionDent.start = start;
	contactFrictionDent.end = end;
}

float kuPhysics_AF::GetJointFrictionScale() const {
	// The first value above zero wins: the running dent, the figure's own scale, the console
	// variable. Zero means not set, so friction cannot be turned off through a scale.
	if (jointFrictionDent.scale > 0.0f) {
		return jointFrictionDent.scale;
	}
	if (jointFrictionScale > 0.0f) {
		return jointFrictionScale;
	}
	if (af_jointFrictionScale.GetFloat() > 0.0f) {
		return af_jointFrictionScale.GetFloat();
	}
	return 1.0f;
}

float kuPhysics_AF::GetContactFrictionScale() const {
	if (contactFrictionDent.scale > 0.0f) {
		return contactFrictionDent.scale;
	}
	if (contactFrictionScale > 0.0f) {
		return contactFrictionScale;
	}
	if (af_contactFrictionScale.GetFloat() > 0.0f) {
		return af_contactFrictionScale.GetFloat();
	}
	return 1.0f;
}

float kuPhysics_AF::DentScale(const AFFrictionDent_s& dent, float t) {
	// With dent 0.2 from 10 to 14 s the scale is 0.6 at 11 s, 0.2 at 12 s and 0.6 again at 13 s.
	// Outside the span it is 0, which the getters read as no dent; a span without length ends here
	// too and is not divided by.
	if (!(t > dent.start && t < dent.end)) {
		return 0.0f;
	}
	const float halfTime = (dent.end - dent.start) * 0.5f;
	if (t < dent.start + halfTime) {
		return 1.0f - (t - dent.start) * (1.0f - dent.dent) / halfTime;
	}
	return dent.dent + (t - dent.start - halfTime) * (1.0f - dent.dent) / halfTime;
}

void kuPhysics_AF::ApplyFriction(float timeStep, float endTimeMSec) {
	if (af_skipFriction.GetBool()) {
		return;
	}
	const float t = endTimeMSec * 0.001f;
	// Both scales are renewed before the constraints ask for them through the figure's getters.
	jointFrictionDent.scale = DentScale(jointFrictionDent, t);
	contactFrictionDent.scale = DentScale(contactFrictionDent, t);
	const float invTimeStep = 1.0f / timeStep;
	for (kuAFConstraint* constraint : primaryConstraints) {
		constraint->ApplyFriction(invTimeStep);
	}
	for (kuAFConstraint* constraint : auxiliaryConstraints) {
		constraint->ApplyFriction(invTimeStep);
	}
	// By index and with the count read anew, because contacts append their friction constraints to
	// this list while it is walked.
	for (int i = 0; i < frameConstraints.Num(); i++) {
		frameConstraints[i]->ApplyFriction(invTimeStep);
	}
}

// ---- clip models and bounds

void kuPhysics_AF::LinkBodyClipModel(kuAFBody* body) {
	// The clip model takes the pose of the current state and keeps its id.
	body->clipModel->Link(gameLocal.clip, self, body->clipModel->GetId(), body->current->worldOrigin,
	                      body->current->worldAxis);
}

void kuPhysics_AF::UpdateClipModels() {
	for (kuAFBody* body : bodies) {
		LinkBodyClipModel(body);
	}
}

kuClipModel* kuPhysics_AF::GetClipModel(int id) const {
	// Null for an id out of range, -1 included, as a figure has no single clip model for the
	// whole.
	return id >= 0 && id < bodies.Num() ? bodies[id]->clipModel : nullptr;
}

void kuPhysics_AF::SetMass(float mass, int id) {
	// -1 sets the mass of the whole figure, which BuildTrees spreads over the bodies at the next
	// step; GetMass shows it from then on.
	if (id < 0 || id >= bodies.Num()) {
		forcedTotalMass = mass;
	}
	changed = true;
}

float kuPhysics_AF::GetMass(int id) const {
	return id >= 0 && id < bodies.Num() ? bodies[id]->mass : totalMass;
}

void kuPhysics_AF::SetContents(int contents, int id) {
	if (id >= 0 && id < bodies.Num()) {
		bodies[id]->clipModel->SetContents(contents);
		return;
	}
	for (kuAFBody* body : bodies) {
		body->clipModel->SetContents(contents);
	}
}

int kuPhysics_AF::GetContents(int id) const {
	if (id >= 0 && id < bodies.Num()) {
		return bodies[id]->clipModel->GetContents();
	}
	int contents = 0;
	for (const kuAFBody* body : bodies) {
		contents |= body->clipModel->GetContents();
	}
	return contents;
}

kuBounds kuPhysics_AF::ComputeBounds(int id) const {
	// For one body these are the bounds of its model, for the whole figure a box in the frame of
	// body 0. If that stands at (100,0,0) and another body at (110,0,0), both unturned, the second
	// one's box is added shifted by (10,0,0).
	if (id >= 0 && id < bodies.Num()) {
		return bodies[id]->clipModel->GetBounds();
	}
	if (bodies.Num() == 0) {
		return bounds_zero;
	}
	const AFBodyState_s* root = bodies[0]->current;
	const kuMat3 toRoot = root->worldAxis.Transpose();
	kuBounds all = bodies[0]->clipModel->GetBounds();
	for (int i = 1; i < bodies.Num(); i++) {
		const AFBodyState_s* st = bodies[i]->current;
		kuBounds b;
		b.FromTransformedBounds(bodies[i]->clipModel->GetBounds(), (st->worldOrigin - root->worldOrigin) * toRoot,
		                        st->worldAxis * toRoot);
		all.AddBounds(b);
	}
	return all;
}

kuBounds kuPhysics_AF::ComputeAbsBounds(int id) const {
	if (id >= 0 && id < bodies.Num()) {
		return bodies[id]->clipModel->GetAbsBounds();
	}
	if (bodies.Num() == 0) {
		return bounds_zero;
	}
	kuBounds all = bodies[0]->clipModel->GetAbsBounds();
	for (int i = 1; i < bodies.Num(); i++) {
		all.AddBounds(bodies[i]->clipModel->GetAbsBounds());
	}
	return all;
}

const kuBounds& kuPhysics_AF::GetBounds(int id) const {
	if (id >= 0 && id < bodies.Num()) {
		return bodies[id]->clipModel->GetBounds();
	}
	// render jobs ask from several threads at once: each keeps its own record
	thread_local kuBounds figureBounds;
	// The reference returned stays good until the same thread asks for the whole bounds of any
	// figure again, so a caller comparing two figures must copy the first.
	figureBounds = ComputeBounds(id);
	return figureBounds;
}

const kuBounds& kuPhysics_AF::GetAbsBounds(int id) const {
	if (id >= 0 && id < bodies.Num()) {
		return bodies[id]->clipModel->GetAbsBounds();
	}
	// Kept apart from the record of GetBounds, so that one result of each can be held at once.
	thread_local kuBounds figureAbsBounds;
	figureAbsBounds = ComputeAbsBounds(id);
	return figureAbsBounds;
}

int kuPhysics_AF::GetTime() const {
	return gameLocal.time;
}

// ---- forces, impulses and rest

void kuPhysics_AF::GetImpactInfo(const int id, const kuVec3& point, impactInfo_s* info) const {
	// An unknown id reports all zeros, which a hit reads as an immovable object.
	if (id < 0 || id >= bodies.Num()) {
		memset(info, 0, sizeof(*info));
		return;
	}
	const kuAFBody* body = bodies[id];
	const kuMat3& axis = body->current->worldAxis;
	info->invMass = 1.0f / body->mass;
	info->invInertiaTensor = axis.Transpose() * body->inverseInertiaTensor * axis;
	info->position = point - body->current->worldOrigin;
	info->velocity = body->GetPointVelocity(point);
}

void kuPhysics_AF::ApplyImpulse(const int id, const kuVec3& point, const kuVec3& impulse) {
	if (id < 0 || id >= bodies.Num() || noImpact) {
		return;
	}
	// Small impulses are ignored altogether and do not wake the figure either. The limit is
	// compared with the impulse itself, not with the speed it would cause.
	if (impulse.LengthSqr() < impulseThreshold * impulseThreshold) {
		return;
	}
	kuAFBody* body = bodies[id];
	const kuMat3& axis = body->current->worldAxis;
	const kuMat3 invWorldInertia = axis.Transpose() * body->inverseInertiaTensor * axis;
	// Linear and angular parts are capped separately, the arm being applied to the full impulse.
	// An impulse of 2000 on a body with inverse mass 0.1 adds 200 units per second.
	LinearPart(body->current->spatialVelocity) += Truncated(impulse, MAX_IMPULSE) * body->invMass;
	const kuVec3 angular = (point - body->current->worldOrigin).Cross(impulse);
	AngularPart(body->current->spatialVelocity) += invWorldInertia * Truncated(angular, MAX_IMPULSE);
	Activate();
}

void kuPhysics_AF::AddForce(const int id, const kuVec3& point, const kuVec3& force) {
	// Unlike an impulse a force has no lower threshold: any force on a valid body wakes the
	// figure. It acts during the next step.
	if (noImpact || id < 0 || id >= bodies.Num()) {
		return;
	}
	bodies[id]->AddForce(point, force);
	Activate();
}

void kuPhysics_AF::Activate() {
	if (current.atRest >= 0) {
		// a resting figure has no forces left; gravity comes back with the first step
		for (kuAFBody* body : bodies) {
			LinearPart(body->current->externalForce) += gravityVector * body->mass;
		}
		current.activateTime = 0.0f;
	}
	current.atRest = -1;
	// Makes TestIfAtRest begin a new stretch; otherwise poses noted long before could put the
	// figure back to rest at once.
	current.noMoveTime = 0.0f;
	if (self != nullptr) {
		self->BecomeActive(TF_PHYSICS);
	}
}

void kuPhysics_AF::PutToRest() {
	Rest();
}

bool kuPhysics_AF::IsPushable() const {
	// Bound to a master a figure cannot be pushed unless forcePushable is set; noImpact rules it
	// out in any case.
	if (noImpact) {
		return false;
	}
	return masterBody != nullptr ? forcePushable : true;
}

void kuPhysics_AF::SaveState() {
	// SetPushed measures the way since this call, so a mover has to save before it pushes.
	saved = current;
	for (kuAFBody* body : bodies) {
		body->saved = *body->current;
	}
}

void kuPhysics_AF::RestoreState() {
	current = saved;
	for (kuAFBody* body : bodies) {
		*body->current = body->saved;
	}
	// The old contacts belonged to the poses just given up. The call also renews the world
	// inertias.
	EvaluateContacts();
}

// ---- moving the whole figure

void kuPhysics_AF::Translate(const kuVec3& translation, int) {
	// Constraints attached to the world are moved along, or they would pull the figure back.
	// worldConstraintsLocked leaves them where they are.
	if (!worldConstraintsLocked) {
		for (kuAFConstraint* constraint : constraints) {
			constraint->Translate(translation);
		}
	}
	for (kuAFBody* body : bodies) {
		body->current->worldOrigin += translation;
	}
	// The clip models are linked again last, when the poses are final.
	Activate();
	UpdateClipModels();
}

void kuPhysics_AF::Rotate(const kuRotation& rotation, int) {
	if (!worldConstraintsLocked) {
		for (kuAFConstraint* constraint : constraints) {
			constraint->Rotate(rotation);
		}
	}
	const kuMat3& R = rotation.ToMat3();
	// Positions turn about the rotation's origin; the axes take the matrix alone.
	const kuVec3& center = rotation.GetOrigin();
	for (kuAFBody* body : bodies) {
		AFBodyState_s* st = body->current;
		st->worldOrigin = center + (st->worldOrigin - center) * R;
		st->worldAxis = st->worldAxis * R;
	}
	Activate();
	UpdateClipModels();
}

void kuPhysics_AF::SetOrigin(const kuVec3& newOrigin, int) {
	// a chain without links has no body to place
	if (bodies.Num() == 0) {
		return;
	}
	// The new origin is meant for body 0, in the master's frame while bound; the other bodies keep
	// their places relative to it. With body 0 at (10,0,0), SetOrigin to (15,0,0) moves the whole
	// figure by (5,0,0).
	kuVec3 target = newOrigin;
	if (masterBody != nullptr) {
		target = masterBody->current->worldOrigin + newOrigin * masterBody->current->worldAxis;
	}
	Translate(target - bodies[0]->current->worldOrigin);
}

void kuPhysics_AF::SetAxis(const kuMat3& newAxis, int) {
	if (bodies.Num() == 0) {
		return;
	}
	kuMat3 target = newAxis;
	if (masterBody != nullptr) {
		target = newAxis * masterBody->current->worldAxis;
	}
	const AFBodyState_s* root = bodies[0]->current;
	// The turn from body 0's present axis to the wanted one, applied to the whole figure about
	// body 0's origin, which therefore stays put.
	kuRotation rotation = (root->worldAxis.Transpose() * target).ToRotation();
	rotation.SetOrigin(root->worldOrigin);
	Rotate(rotation);
}

const kuVec3& kuPhysics_AF::GetOrigin(int id) const {
	return id >= 0 && id < bodies.Num() ? bodies[id]->current->worldOrigin : vec3_origin;
}

const kuMat3& kuPhysics_AF::GetAxis(int id) const {
	return id >= 0 && id < bodies.Num() ? bodies[id]->current->worldAxis : mat3_identity;
}

void kuPhysics_AF::SetLinearVelocity(const kuVec3& newLinearVelocity, int id) {
	// An unknown id is ignored; a valid one also wakes the figure.
	if (id < 0 || id >= bodies.Num()) {
		return;
	}
	LinearPart(bodies[id]->current->spatialVelocity) = newLinearVelocity;
	Activate();
}

void kuPhysics_AF::SetAngularVelocity(const kuVec3& newAngularVelocity, int id) {
	if (id < 0 || id >= bodies.Num()) {
		return;
	}
	AngularPart(bodies[id]->current->spatialVelocity) = newAngularVelocity;
	Activate();
}

const kuVec3& kuPhysics_AF::GetLinearVelocity(int id) const {
	return id >= 0 && id < bodies.Num() ? bodies[id]->GetLinearVelocity() : vec3_origin;
}

const kuVec3& kuPhysics_AF::GetAngularVelocity(int id) const {
	return id >= 0 && id < bodies.Num() ? bodies[id]->GetAngularVelocity() : vec3_origin;
}

// ---- clip queries

void kuPhysics_AF::ClipTranslation(trace_s& results, const kuVec3& translation, const kuClipModel* model) const {
	// Sweeps the bodies one by one and keeps the earliest hit, since the figure can move as far as
	// the first body to be stopped. endPos and endAxis are then given for body 0, whichever body
	// was hit.
	memset(&results, 0, sizeof(results));
	results.fraction = 1.0f;
	if (bodies.Num() == 0) {
		results.endAxis.Identity();
		return;
	}
	for (const kuAFBody* body : bodies) {
		// Bodies whose clip model is not a trace model are not swept and do not hinder the
		// movement.
		if (!body->clipModel->IsTraceModel()) {
			continue;
		}
		const AFBodyState_s* st = body->current;
		trace_s tr;
		if (model != nullptr) {
			gameLocal.clip.TranslationModel(tr, st->worldOrigin, st->worldOrigin + translation, body->clipModel,
			                                st->worldAxis, body->clipMask, model->Handle(), model->GetOrigin(),
			                                model->GetAxis());
		} else {
			gameLocal.clip.Translation(tr, st->worldOrigin, st->worldOrigin + translation, body->clipModel,
			                           st->worldAxis, body->clipMask, self);
		}
		if (tr.fraction < results.fraction) {
			results = tr;
		}
	}
	results.endPos = bodies[0]->current->worldOrigin + results.fraction * translation;
	results.endAxis = bodies[0]->current->worldAxis;
}

void kuPhysics_AF::ClipRotation(trace_s& results, const kuRotation& rotation, const kuClipModel* model) const {
	memset(&results, 0, sizeof(results));
	results.fraction = 1.0f;
	if (bodies.Num() == 0) {
		results.endAxis.Identity();
		return;
	}
	for (const kuAFBody* body : bodies) {
		if (!body->clipModel->IsTraceModel()) {
			continue;
		}
		const AFBodyState_s* st = body->current;
		trace_s tr;
		if (model != nullptr) {
			gameLocal.clip.RotationModel(tr, st->worldOrigin, rotation, body->clipModel, st->worldAxis, body->clipMask,
			                             model->Handle(), model->GetOrigin(), model->GetAxis());
		} else {
			gameLocal.clip.Rotation(tr, st->worldOrigin, rotation, body->clipModel, st->worldAxis, body->clipMask,
			                        self);
		}
		if (tr.fraction < results.fraction) {
			results = tr;
		}
	}
	// The part of the turn up to the hit: 90 degrees stopped at 0.5 leave 45, applied to body 0.
	kuRotation partial = rotation;
	partial.Scale(results.fraction);
	results.endPos = partial * bodies[0]->current->worldOrigin;
	results.endAxis = bodies[0]->current->worldAxis * partial.ToMat3();
}

int kuPhysics_AF::ClipContents(const kuClipModel* model) const {
	// The mask of -1 asks for all contents, and the bits found by the bodies are joined.
	int contents = 0;
	for (const kuAFBody* body : bodies) {
		if (!body->clipModel->IsTraceModel()) {
			continue;
		}
		const AFBodyState_s* st = body->current;
		if (model != nullptr) {
			contents |= gameLocal.clip.ContentsModel(st->worldOrigin, body->clipModel, st->worldAxis, -1,
			                                         model->Handle(), model->GetOrigin(), model->GetAxis());
		} else {
			contents |= gameLocal.clip.Contents(st->worldOrigin, body->clipModel, st->worldAxis, -1, nullptr);
		}
	}
	return contents;
}

void kuPhysics_AF::DisableClip() {
	for (kuAFBody* body : bodies) {
		body->clipModel->Disable();
	}
}

void kuPhysics_AF::EnableClip() {
	for (kuAFBody* body : bodies) {
		body->clipModel->Enable();
	}
}

void kuPhysics_AF::UnlinkClip() {
	for (kuAFBody* body : bodies) {
		body->clipModel->Unlink();
	}
}

void kuPhysics_AF::LinkClip() {
	UpdateClipModels();
}

// ---- binding and pushing

void kuPhysics_AF::SetMaster(kuEntity* master, const bool) {
	// Binding creates masterBody, a pose that takes the world's place, and moves world-attached
	// constraints into its frame; unbinding puts them back. Binding again just updates the pose.
	// The second argument is not used.
	if (master != nullptr) {
		kuVec3 masterOrigin;
		kuMat3 masterAxis;
		if (self != nullptr) {
			self->GetMasterPosition(masterOrigin, masterAxis);
		} else {
			masterOrigin.Zero();
			masterAxis.Identity();
		}
		if (masterBody == nullptr) {
			masterBody = new kuAFBody();
			// what was in world space now lives in the master's frame
			const kuRotation toMaster = masterAxis.Transpose().ToRotation();
			for (kuAFConstraint* constraint : constraints) {
				if (IsWorldAttached(constraint)) {
					// Translate comes before Rotate because this rotation turns about the frame's
					// origin; the way back takes the opposite order.
					constraint->Translate(-masterOrigin);
					constraint->Rotate(toMaster);
				}
			}
			Activate();
		}
		masterBody->current->worldOrigin = masterOrigin;
		masterBody->current->worldAxis = masterAxis;
	} else if (masterBody != nullptr) {
		const kuRotation toWorld = masterBody->current->worldAxis.ToRotation();
		for (kuAFConstraint* constraint : constraints) {
			if (IsWorldAttached(constraint)) {
				constraint->Rotate(toWorld);
				constraint->Translate(masterBody->current->worldOrigin);
			}
		}
		delete masterBody;
		masterBody = nullptr;
		Activate();
	}
}

void kuPhysics_AF::SetPushed(int deltaTime) {
	if (bodies.Num() == 0) {
		return;
	}
	const kuAFBody* body = bodies[0];
	// The way body 0 has come since SaveState, over the duration in ms, which must not be zero: 3
	// units in 16 ms are 187.5 units per second. Pushes between two steps add up.
	const kuRotation rotation = (body->saved.worldAxis.Transpose() * body->current->worldAxis).ToRotation();
	const float k = 1.0f / (deltaTime * 0.001f);
	LinearPart(current.pushVelocity) += (body->current->worldOrigin - body->saved.worldOrigin) * k;
	AngularPart(current.pushVelocity) += rotation.GetVec() * (-rotation.GetAngle() * kuMath::M_DEG2RAD) * k;
}

const kuVec3& kuPhysics_AF::GetPushedLinearVelocity(const int) const {
	return LinearPart(current.pushVelocity);
}

const kuVec3& kuPhysics_AF::GetPushedAngularVelocity(const int) const {
	return AngularPart(current.pushVelocity);
}

// ---- snapshots

namespace {

// Sign, exponent and mantissa of a velocity as sent; ReadFromSnapshot needs the sum to tell how
// long a body's record must be.
const int AF_VELOCITY_BITS = 1 + AF_VELOCITY_EXPONENT_BITS + AF_VELOCITY_MANTISSA_BITS;

float KeepIfNotFinite(const float value, const float kept) {
	return std::isfinite(value) ? value : kept;
}

// The axis of a compressed quaternion from a peer: one that is not a number keeps the body's axis, and
// one longer than a unit quaternion is scaled back onto it, so the matrix stays a rotation.
kuMat3 SnapshotAxis(kuCQuat quat, const kuMat3& kept) {
	// A compressed quaternion carries x, y and z, and the fourth part follows from unit length, so
	// a length above 1 leaves no real value for it. Doubles keep the squares of large floats
	// finite. (2,0,0) has a squared length of 4 and becomes (1,0,0).
	const double x = quat.x, y = quat.y, z = quat.z;
	const double lengthSqr = x * x + y * y + z * z;
	if (!std::isfinite(lengthSqr)) {
		return kept;
	}
	if (lengthSqr > 1.0) {
		const double scale = 1.0 / std::sqrt(lengthSqr);
		quat.x = static_cast<float>(x * scale);
		quat.y = static_cast<float>(y * scale);
		quat.z = static_cast<float>(z * scale);
		kuQuat q = quat.ToQuat();
		q.Normalize();
		return q.ToMat3();
	}
	return quat.ToMat3();
}

}  // namespace

// ReadFromSnapshot takes the values in this order. Positions and rotations go as full floats,
// velocities in a shorter format.
void kuPhysics_AF::WriteToSnapshot(kuBitMsg& msg) const {
	msg.WriteLong(current.atRest);
	msg.WriteFloat(current.noMoveTime);
	msg.WriteFloat(current.activateTime);
	for (int i = 0; i < 6; i++) {
		msg.WriteFloat(current.pushVelocity[i], AF_VELOCITY_EXPONENT_BITS, AF_VELOCITY_MANTISSA_BITS);
	}
	// The count goes as one byte, so a figure of 300 bodies would send 44; the reader compares the
	// same low byte.
	msg.WriteByte(bodies.Num() & 0xff);
	for (const kuAFBody* body : bodies) {
		const AFBodyState_s* st = body->current;
		const kuCQuat quat = st->worldAxis.ToCQuat();
		msg.WriteFloat(st->worldOrigin.x);
		msg.WriteFloat(st->worldOrigin.y);
		msg.WriteFloat(st->worldOrigin.z);
		msg.WriteFloat(quat.x);
		msg.WriteFloat(quat.y);
		msg.WriteFloat(quat.z);
		for (int i = 0; i < 6; i++) {
			msg.WriteFloat(st->spatialVelocity[i], AF_VELOCITY_EXPONENT_BITS, AF_VELOCITY_MANTISSA_BITS);
		}
	}
}

void kuPhysics_AF::ReadFromSnapshot(const kuBitMsg& msg) {
	// reading moves the read position, which the interface's const leaves out
	kuBitMsg& in = const_cast<kuBitMsg&>(msg);
	// Read into a copy. The figure's state is replaced once the body count and the remaining
	// length have been found right, so a snapshot that does not fit leaves the figure as it was.
	AFPState_s state = current;
	state.atRest = in.ReadLong();
	state.noMoveTime = KeepIfNotFinite(in.ReadFloat(), current.noMoveTime);
	state.activateTime = KeepIfNotFinite(in.ReadFloat(), current.activateTime);
	for (int i = 0; i < 6; i++) {
		state.pushVelocity[i] = in.ReadFloat(AF_VELOCITY_EXPONENT_BITS, AF_VELOCITY_MANTISSA_BITS);
	}
	// a peer with another figure: its bodies cannot be matched to ours
	const int numBodies = in.ReadByte();
	if (in.IsReadOverflowed() || numBodies != (bodies.Num() & 0xff)) {
		return;
	}
	// a cut snapshot would fill the last bodies with the stream's -1 words
	const int64_t bodyBits = 6 * 32 + 6 * AF_VELOCITY_BITS;
	// Six full floats and six short velocities for each body; what is left must cover them all.
	if (in.GetRemainingReadBits() < bodies.Num() * bodyBits) {
		return;
	}
	current = state;
	for (kuAFBody* body : bodies) {
		AFBodyState_s* st = body->current;
		for (int i = 0; i < 3; i++) {
			st->worldOrigin[i] = KeepIfNotFinite(in.ReadFloat(), st->worldOrigin[i]);
		}
		kuCQuat quat;
		quat.x = in.ReadFloat();
		quat.y = in.ReadFloat();
		quat.z = in.ReadFloat();
		for (int i = 0; i < 6; i++) {
			st->spatialVelocity[i] = in.ReadFloat(AF_VELOCITY_EXPONENT_BITS, AF_VELOCITY_MANTISSA_BITS);
		}
		st->worldAxis = SnapshotAxis(quat, st->worldAxis);
	}
	UpdateClipModels();
}

// ---- save games

namespace {

void WriteState(kuSaveGame* savefile, const AFPState_s& state) {
	savefile->WriteInt(state.atRest);
	savefile->WriteFloat(state.noMoveTime);
	savefile->WriteFloat(state.activateTime);
	savefile->WriteFloat(state.lastTimeStep);
	savefile->WriteVec6(state.pushVelocity);
}

void ReadState(kuRestoreGame* savefile, AFPState_s& state) {
	savefile->ReadInt(state.atRest);
	savefile->ReadFloat(state.noMoveTime);
	savefile->ReadFloat(state.activateTime);
	savefile->ReadFloat(state.lastTimeStep);
	savefile->ReadVec6(state.pushVelocity);
}

void WriteDent(kuSaveGame* savefile, const AFFrictionDent_s& dent) {
	// scale is saved as well, since the friction getters may be asked before ApplyFriction works
	// it out again.
	savefile->WriteFloat(dent.dent);
	savefile->WriteFloat(dent.start);
	savefile->WriteFloat(dent.end);
	savefile->WriteFloat(dent.scale);
}

void ReadDent(kuRestoreGame* savefile, AFFrictionDent_s& dent) {
	savefile->ReadFloat(dent.dent);
	savefile->ReadFloat(dent.start);
	savefile->ReadFloat(dent.end);
	savefile->ReadFloat(dent.scale);
}

}  // namespace

// States, bodies, master, constraints, then the settings. Solver trees and contacts are left out;
// the first active step after a restore builds them again.
void kuPhysics_AF::Save(kuSaveGame* savefile) const {
	WriteState(savefile, current);
	WriteState(savefile, saved);
	savefile->WriteInt(bodies.Num());
	for (const kuAFBody* body : bodies) {
		body->Save(savefile);
	}
	savefile->WriteBool(masterBody != nullptr);
	if (masterBody != nullptr) {
		masterBody->Save(savefile);
	}
	// The count covers constraints added while the game ran, so Restore can step over those its
	// figure does not have.
	savefile->WriteInt(constraints.Num());
	for (const kuAFConstraint* constraint : constraints) {
		constraint->Save(savefile);
	}
	savefile->WriteBool(changed);
	savefile->WriteFloat(linearFriction);
	savefile->WriteFloat(angularFriction);
	savefile->WriteFloat(contactFriction);
	savefile->WriteFloat(bouncyness);
	savefile->WriteFloat(totalMass);
	savefile->WriteFloat(forcedTotalMass);
	savefile->WriteVec2(suspendVelocity);
	savefile->WriteVec2(suspendAcceleration);
	savefile->WriteFloat(noMoveTime);
	savefile->WriteFloat(noMoveTranslation);
	savefile->WriteFloat(noMoveRotation);
	savefile->WriteFloat(minMoveTime);
	savefile->WriteFloat(maxMoveTime);
	savefile->WriteFloat(impulseThreshold);
	savefile->WriteFloat(timeScale);
	savefile->WriteFloat(timeScaleRampStart);
	savefile->WriteFloat(timeScaleRampEnd);
	savefile->WriteFloat(jointFrictionScale);
	WriteDent(savefile, jointFrictionDent);
	savefile->WriteFloat(contactFrictionScale);
	WriteDent(savefile, contactFrictionDent);
	savefile->WriteBool(enableCollision);
	savefile->WriteBool(selfCollision);
	savefile->WriteBool(comeToRest);
	savefile->WriteBool(linearTime);
	savefile->WriteBool(noImpact);
	savefile->WriteBool(worldConstraintsLocked);
	savefile->WriteBool(forcePushable);
}

// Reads into a figure that already has its bodies and constraints; the master body is made or
// deleted as the save says. The counts are checked before their records are read, since a wrong
// one would shift all that follows.
void kuPhysics_AF::Restore(kuRestoreGame* savefile) {
	ReadState(savefile, current);
	ReadState(savefile, saved);
	// the figure is built from its declaration before the restore; the save must describe the same one
	const int numBodies = savefile->ReadCount(MAX_SAVED_BODIES, SAVED_BODY_MIN_BYTES, "figure bodies");
	if (numBodies != bodies.Num()) {
		savefile->Error("kuPhysics_AF::Restore: the save has %d bodies where the figure has %d", numBodies,
		                bodies.Num());
	}
	for (kuAFBody* body : bodies) {
		body->Restore(savefile);
	}
	bool hasMaster = false;
	savefile->ReadBool(hasMaster);
	if (hasMaster) {
		if (masterBody == nullptr) {
			masterBody = new kuAFBody();
		}
		masterBody->Restore(savefile);
	} else {
		delete masterBody;
		masterBody = nullptr;
	}
	// The 4 is the size of the smallest constraint record, a bare type number.
	const int numConstraints = savefile->ReadCount(MAX_SAVED_CONSTRAINTS, 4, "figure constraints");
	if (numConstraints < constraints.Num()) {
		savefile->Error("kuPhysics_AF::Restore: the save has %d constraints where the figure has %d", numConstraints,
		                constraints.Num());
	}
	for (kuAFConstraint* constraint : constraints) {
		constraint->Restore(savefile);
	}
	// suspensions a vehicle added after the declaration's constraints are built again by the vehicle
	for (int i = constraints.Num(); i < numConstraints; i++) {
		// Such a record is its type alone, so reading the number steps over it.
		int savedType = 0;
		savefile->ReadInt(savedType);
		if (savedType != CONSTRAINT_SUSPENSION) {
			savefile->Error("kuPhysics_AF::Restore: the save has %d constraints where the figure has %d",
			                numConstraints, constraints.Num());
		}
	}
	savefile->ReadBool(changed);
	savefile->ReadFloat(linearFriction);
	savefile->ReadFloat(angularFriction);
	savefile->ReadFloat(contactFriction);
	savefile->ReadFloat(bouncyness);
	savefile->ReadFloat(totalMass);
	savefile->ReadFloat(forcedTotalMass);
	savefile->ReadVec2(suspendVelocity);
	savefile->ReadVec2(suspendAcceleration);
	savefile->ReadFloat(noMoveTime);
	savefile->ReadFloat(noMoveTranslation);
	savefile->ReadFloat(noMoveRotation);
	savefile->ReadFloat(minMoveTime);
	savefile->ReadFloat(maxMoveTime);
	savefile->ReadFloat(impulseThreshold);
	savefile->ReadFloat(timeScale);
	savefile->ReadFloat(timeScaleRampStart);
	savefile->ReadFloat(timeScaleRampEnd);
	savefile->ReadFloat(jointFrictionScale);
	ReadDent(savefile, jointFrictionDent);
	savefile->ReadFloat(contactFrictionScale);
	ReadDent(savefile, contactFrictionDent);
	savefile->ReadBool(enableCollision);
	savefile->ReadBool(selfCollision);
	savefile->ReadBool(comeToRest);
	savefile->ReadBool(linearTime);
	savefile->ReadBool(noImpact);
	savefile->ReadBool(worldConstraintsLocked);
	savefile->ReadBool(forcePushable);
	// Overrides the flag just read: the trees hold pointers of the running game and are not in the
	// save, so they have to be built before the first step.
	changed = true;
	UpdateClipModels();
}
