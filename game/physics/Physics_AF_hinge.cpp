// Hinges with their friction and steering, sliders and planes of articulated figures.

#include <cmath>

#include "game/Game_local.h"
#include "game/SaveGame.h"
#include "game/SysCvar.h"
#include "game/physics/Physics_AF.h"
#include "game/physics/Physics_AF_local.h"
#include "kulib/math/Rotation.h"
#include "renderer/world/RenderWorld.h"

using kuAFLocal::Clamp;
using kuAFLocal::JointFriction;
using kuAFLocal::MultiplierLength;
using kuAFLocal::SetPointRows;
using kuAFLocal::ToBody;
using kuAFLocal::ToWorld;

// ==== hinges ===================================================================================

namespace {

// Two unit directions across the unit axis h and across each other.
void HingeBasis(const kuVec3& h, kuVec3& l, kuVec3& u) {
	// Branching on h.z keeps the square root away from zero: for a unit h, y² + z² is above about
	// 0.49 here, and x² + y² is at least about 0.51 in the other branch. Both branches satisfy u =
	// h x l, so the handedness does not flip between them. h = (0, 0, 1) gives s = 1, u = (0, 1,
	// 0) and l = (1, 0, 0).
	if (fabsf(h.z) > 0.7f) {
		const float s = 1.0f / sqrtf(h.y * h.y + h.z * h.z);
		u = kuVec3(0.0f, h.z * s, -h.y * s);
		// u x h: the second component's sign makes it perpendicular to h when h.x is not 0
		l = kuVec3((h.y * h.y + h.z * h.z) * s, h.x * u.z, -h.x * u.y);
	} else {
		// h = (1, 0, 0) gives s = 1, l = (0, 1, 0) and u = (0, 0, 1).
		const float s = 1.0f / sqrtf(h.x * h.x + h.y * h.y);
		l = kuVec3(-h.y * s, h.x * s, 0.0f);
		u = kuVec3(-h.z * l.y, h.z * l.x, (h.x * h.x + h.y * h.y) * s);
	}
}

}  // namespace

kuAFConstraint_Hinge::kuAFConstraint_Hinge(const kuStr& hingeName, kuAFBody* b1, kuAFBody* b2)
    : axis1(0, 0, 1), axis2(0, 0, 1), friction(0.0f), coneLimit(nullptr), steering(nullptr), fc(nullptr) {
	type = CONSTRAINT_HINGE;
	name = hingeName;
	body1 = b1;
	body2 = b2;
	// Five rows take five of the six relative degrees of freedom: three hold the anchors together,
	// two keep the axes parallel. The turn about the axis stays free.
	InitSize(5);
	fl.allowPrimary = true;
	fl.noCollision = true;
	// The pose at construction becomes the zero of GetAngle, so the bodies have to stand in their
	// rest pose before the hinge is built. Without body2 the orientation is taken relative to the
	// world.
	initialAxis = body2 != nullptr ? body1->GetWorldAxis() * body2->GetWorldAxis().Transpose() : body1->GetWorldAxis();
}

// The hinge owns its limit, steering and friction helpers. They are made on demand, so any of them
// may still be null here, which delete accepts.
kuAFConstraint_Hinge::~kuAFConstraint_Hinge() {
	delete coneLimit;
	delete steering;
	delete fc;
}

// The same world point is stored twice, once in each body's frame, and Evaluate later pulls the
// two copies together. Without body2 the second copy stays in world space. An existing limit holds
// its own anchor, so it has to be told as well.
void kuAFConstraint_Hinge::SetAnchor(const kuVec3& worldPosition) {
	anchor1 = ToBody(body1->GetWorldAxis(), worldPosition - body1->GetWorldOrigin());
	anchor2 = body2 != nullptr ? ToBody(body2->GetWorldAxis(), worldPosition - body2->GetWorldOrigin()) : worldPosition;
	if (coneLimit != nullptr) {
		coneLimit->SetAnchor(anchor2);
	}
}

// Reads the copy kept on the body2 side, while GetCenter uses body1's. The two results differ by
// whatever the joint has drifted apart.
kuVec3 kuAFConstraint_Hinge::GetAnchor() const {
	return body2 != nullptr ? body2->GetWorldOrigin() + ToWorld(body2->GetWorldAxis(), anchor2) : anchor2;
}

// The axis is normalized before it is stored because HingeBasis and the error terms in Evaluate
// rely on unit length. Both frames receive the same world direction, so the axis error starts at
// zero.
void kuAFConstraint_Hinge::SetAxis(const kuVec3& worldAxis) {
	kuVec3 n = worldAxis;
	n.Normalize();
	axis1 = ToBody(body1->GetWorldAxis(), n);
	axis2 = body2 != nullptr ? ToBody(body2->GetWorldAxis(), n) : n;
}

kuVec3 kuAFConstraint_Hinge::GetAxis() const {
	return body2 != nullptr ? ToWorld(body2->GetWorldAxis(), axis2) : axis2;
}

float kuAFConstraint_Hinge::GetAngle() const {
	// Taking the construction pose out of the current relative pose leaves the identity while the
	// hinge is at rest, and otherwise the turn since then, expressed in body1's frame.
	const kuMat3 m = body1->GetWorldAxis() * body2->GetWorldAxis().Transpose() * initialAxis.Transpose();
	const kuRotation rotation = m.ToRotation();
	// The rotation's vector may point along axis1 or against it, so the sign is taken from their
	// dot product: 20 degrees about the reverse of axis1 is reported as -20.
	return rotation.GetVec() * axis1 < 0.0f ? -rotation.GetAngle() : rotation.GetAngle();
}

// Both directions arrive in world space and are stored in the frames of their bodies. The limit is
// centred on anchor2 as it stands now; a later SetAnchor passes the new one on. A second call sets
// up the existing limit again instead of making another.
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

void kuAFConstraint_Hinge::SetSteerAngle(const float degrees) {
	// Steering replaces the limit: the cone is deleted here, and SetLimit has to be called again
	// to get one back.
	SetNoLimit();
	if (steering == nullptr) {
		steering = new kuAFConstraint_HingeSteering();
		steering->Setup(this);
	}
	steering->SetSteerAngle(degrees);
}

void kuAFConstraint_Hinge::SetSteerSpeed(const float speed) {
	// The steering object is created by SetSteerAngle, so a speed given before the first steer
	// angle is dropped.
	if (steering != nullptr) {
		steering->SetSteerSpeed(speed);
	}
}

void kuAFConstraint_Hinge::Evaluate(float invTimeStep) {
	const kuVec3 a1 = ToWorld(body1->GetWorldAxis(), anchor1);
	const kuVec3 p1 = body1->GetWorldOrigin() + a1;
	const kuVec3 h1 = ToWorld(body1->GetWorldAxis(), axis1);
	kuVec3 l, u;
	HingeBasis(h1, l, u);
	// The second side's frame comes from GetMaster, but J2 below is filled on a test of body2
	// itself. A master that is not body2 therefore moves the target without getting rows of its
	// own.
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
	// Cleared first because nothing else writes J2 when there is no body2.
	J2.Zero();
	for (int k = 0; k < 3; k++) {
		J1[3][k] = J1[4][k] = 0.0f;
		// These rows act on the relative spin along l and u, the two directions across the hinge
		// axis. No row contains h1 itself, which is what leaves the hinge free to turn.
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
	// The cross product vanishes when the axes are aligned, and its length is the sine of the
	// angle between them. With h1 = (0, 0, 1) and h2 tilted 5 degrees towards x, c is about (0,
	// 0.087, 0), so row 3 sees no error and row 4 sees 0.087.
	const kuVec3 c = h1.Cross(h2);
	for (int i = 0; i < 3; i++) {
		c1[i] = ErrorCorrection(error[i], invTimeStep);
	}
	c1[3] = ErrorCorrection(l * c, invTimeStep);
	c1[4] = ErrorCorrection(u * c, invTimeStep);
	// The helper is added again on every evaluation, since it goes in as a frame constraint.
	// Steering takes precedence: a limit set while steering exists is kept but not added.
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
	// The friction helper is made on first use and then kept, so later frames do not allocate.
	if (fc == nullptr) {
		fc = new kuAFConstraint_HingeFriction();
		fc->Setup(this);
	}
	fc->Add(physics, invTimeStep);
}

void kuAFConstraint_Hinge::Translate(const kuVec3& translation) {
	// With a body2 the anchor is stored in that body's frame and moves along with it. World-space
	// data has to be shifted by hand.
	if (body2 == nullptr) {
		anchor2 += translation;
	}
	if (coneLimit != nullptr) {
		coneLimit->Translate(translation);
	}
}

void kuAFConstraint_Hinge::Rotate(const kuRotation& rotation) {
	if (body2 == nullptr) {
		// The anchor is a point and goes through the rotation itself. The axis is a direction, so
		// it takes the matrix alone, which can turn it but not shift it.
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

void kuAFConstraint_Hinge::Save(kuSaveGame* savefile) const {
	kuAFConstraint::Save(savefile);
	savefile->WriteVec3(anchor1);
	savefile->WriteVec3(anchor2);
	savefile->WriteVec3(axis1);
	savefile->WriteVec3(axis2);
	savefile->WriteMat3(initialAxis);
	savefile->WriteFloat(friction);
	// Each optional helper is preceded by a flag. Restore reads the flags and records in this same
	// order, so a change here has to be made there too.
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
		// An existing helper is restored in place. A new one needs Setup first, because the
		// steering record holds neither the hinge nor the bodies.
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

// The body pointers are copied from the hinge, so it must already have its bodies when this runs.
void kuAFConstraint_HingeFriction::Setup(kuAFConstraint_Hinge* h) {
	hinge = h;
	body1 = h->GetBody1();
	body2 = h->GetBody2();
}

bool kuAFConstraint_HingeFriction::Add(kuPhysics_AF* phys, float invTimeStep) {
	physics = phys;
	// The friction bound grows with the load the hinge carries. A coefficient of 0.5 and a
	// multiplier length of 20 give f = 10, so the row may act between -10 and 10. An unloaded or
	// frictionless hinge gives 0 and adds no row.
	const float f = hinge->GetFriction() * MultiplierLength(hinge->GetMultiplier());
	if (f == 0.0f) {
		return false;
	}
	lo[0] = -f;
	hi[0] = f;
	const kuVec3 h1 = ToWorld(body1->GetWorldAxis(), hinge->GetAxis1());
	J1.Zero();
	J2.Zero();
	// With the opposite sign in J2, the row measures how fast body1 spins about the axis relative
	// to body2. Without body2 it measures the spin relative to the world.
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
	// All in degrees. A steerSpeed of 0 means no cap; otherwise it caps the correction for one
	// step, not for one second, and it must not be negative, or the clamp bounds would swap.
	float speed = steerAngle - angle;
	if (steerSpeed != 0.0f) {
		speed = Clamp(speed, -steerSpeed, steerSpeed);
	}
	// The correction becomes an angular velocity that would cover it in one step. Target 30,
	// current angle 10 and steerSpeed 5 give 20, clamped to 5; with invTimeStep 60 that is about
	// 5.24 radians per second.
	c1[0] = speed * kuMath::M_DEG2RAD * invTimeStep;
	phys->AddFrameConstraint(this);
	return true;
}

// Writes just the steering settings; the Jacobian rows and c1 are rebuilt by Add, and the bodies
// come from Setup.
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
	type = CONSTRAINT_SLIDER;
	name = sliderName;
	body1 = b1;
	body2 = b2;
	// Three rows lock the relative rotation and two hold the position across the axis, leaving
	// travel along the axis as the one free motion.
	InitSize(5);
	fl.allowPrimary = true;
	fl.noCollision = true;
	// The pose at construction is what Evaluate holds the bodies to, so they must be placed before
	// the slider is made. Without body2 both values are in world space.
	if (body2 != nullptr) {
		offset = ToBody(body2->GetWorldAxis(), body1->GetWorldOrigin() - body2->GetWorldOrigin());
		relAxis = body1->GetWorldAxis() * body2->GetWorldAxis().Transpose();
	} else {
		offset = body1->GetWorldOrigin();
		relAxis = body1->GetWorldAxis();
	}
}

void kuAFConstraint_Slider::SetAxis(const kuVec3& worldAxis) {
	kuVec3 n = worldAxis;
	n.Normalize();
	axis2 = body2 != nullptr ? ToBody(body2->GetWorldAxis(), n) : n;
}

void kuAFConstraint_Slider::Evaluate(float invTimeStep) {
	const kuAFBody* master = GetMaster();
	kuVec3 n, d;
	kuMat3 X;
	if (master != nullptr) {
		n = ToWorld(master->GetWorldAxis(), axis2);
		// d runs from body1's present origin to the place the stored offset would put it, and X is
		// the orientation body1 should have.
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
	// This product is the turn between body1's current orientation and X, and it is the identity
	// when they agree. The angle is converted to radians to match the angular rows: 2 degrees off
	// gives a vector about 0.035 long.
	const kuRotation rotation = (body1->GetWorldAxis().Transpose() * X).ToRotation();
	const kuVec3 angular = rotation.GetVec() * (-rotation.GetAngle() * kuMath::M_DEG2RAD);
	for (int i = 0; i < 3; i++) {
		c1[i] = ErrorCorrection(angular[i], invTimeStep);
	}
	// The part of d along the axis is left out, so sliding is never corrected. With axis (0, 0, 1)
	// and d = (1, 2, 5), the rows see errors of 1 and 2, and the 5 is ignored.
	c1[3] = ErrorCorrection(l * d, invTimeStep);
	c1[4] = ErrorCorrection(u * d, invTimeStep);
}

void kuAFConstraint_Slider::Translate(const kuVec3& translation) {
	if (body2 == nullptr) {
		offset += translation;
	}
}

void kuAFConstraint_Slider::Rotate(const kuRotation& rotation) {
	// All three values are in world space when there is no body2, so they have to turn together;
	// otherwise the next Evaluate would pull body1 back towards the old pose.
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
	type = CONSTRAINT_PLANE;
	name = planeName;
	body1 = b1;
	body2 = b2;
	// One row stops motion along the normal. Sliding within the plane and all rotation about the
	// anchor stay free.
	InitSize(1);
	fl.allowPrimary = true;
	fl.noCollision = true;
}

// The anchor is kept on both sides, but the normal belongs to body2, or to the world, so the plane
// turns with that side. The normal is stored at the length given; both the row and its error scale
// with it.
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
	// The lever arm from body1's origin to its anchor, crossed with n, makes the row measure the
	// speed of the anchor point along the normal, not that of the body's origin.
	const kuVec3 r1 = (a1 - body1->GetWorldOrigin()).Cross(n);
	// J1 needs no clearing, as the loop below writes all six of its columns. J2 stays zero when
	// there is no body2.
	J2.Zero();
	for (int k = 0; k < 3; k++) {
		J1[0][k] = n[k];
		J1[0][3 + k] = r1[k];
	}
	if (body2 != nullptr) {
		// The arm for body2 also ends at a1, not a2: body1's point may have slid far from anchor2,
		// and the push acts where that point is now.
		const kuVec3 r2 = (a1 - body2->GetWorldOrigin()).Cross(-n);
		for (int k = 0; k < 3; k++) {
			J2[0][k] = -n[k];
			J2[0][3 + k] = r2[k];
		}
	}
	// Signed distance along n from body1's point back to the plane. With n = (0, 0, 1), a point at
	// height 3 and the plane at height 1 give -2.
	c1[0] = ErrorCorrection(a2 * n - a1 * n, invTimeStep);
}

void kuAFConstraint_Plane::Translate(const kuVec3& translation) {
	if (body2 == nullptr) {
		anchor2 += translation;
	}
}

void kuAFConstraint_Plane::Rotate(const kuRotation& rotation) {
	// The plane lies in world space here, so its point and its normal must turn together to
	// describe the same plane relative to the rotated figure.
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
	// A normal along z has no horizontal part, and dividing by its length would fail, so x is used
	// instead. For n = (0, 0, 1) this gives l = (1, 0, 0) and w = (0, -1, 0).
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
