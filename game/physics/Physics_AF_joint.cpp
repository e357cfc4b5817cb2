// Joints of articulated figures: fixed, ball-and-socket and universal joints, hinges with their steering,
// each with its friction; sliders and planes.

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

// ==== fixed, ball-and-socket and universal joints ===============================================

namespace {

// Friction as an impulse on the two bodies' angular velocities, without rows.
void FrictionImpulse(kuAFBody* body1, kuAFBody* body2, float f) {
	// f is the share of the relative spin that is taken away: the two changes add up to w * f,
	// split by inverse mass, so the lighter body gives way more. With inverse masses 3 and 1 and f
	// = 0.4, m is 4 and c is 0.1; body1 loses 0.3 w, body2 gains 0.1 w, and the difference shrinks
	// by 0.4 w. Without body2 the spin is measured against the world.
	kuVec3 w = body1->GetAngularVelocity();
	float m = body1->GetInverseMass();
	if (body2 != nullptr) {
		w -= body2->GetAngularVelocity();
		m += body2->GetInverseMass();
	}
	const float c = f / m;
	// This writes straight into the current state, so the change holds at once. w was taken before
	// either write, so both bodies are changed by the same spin.
	AngularPart(body1->GetCurrent()->spatialVelocity) -= w * (body1->GetInverseMass() * c);
	if (body2 != nullptr) {
		AngularPart(body2->GetCurrent()->spatialVelocity) += w * (body2->GetInverseMass() * c);
	}
}
}  // namespace

// A positive af_forceFriction replaces the joint's own value and the physics scale alike, even for
// a joint whose friction is 0. Otherwise the joint's value is scaled, with a scale of 1 while the
// joint has no physics object yet.
float kuAFLocal::JointFriction(float friction, const kuPhysics_AF* physics) {
	if (af_forceFriction.GetFloat() > 0.0f) {
		return af_forceFriction.GetFloat();
	}
	return friction * (physics != nullptr ? physics->GetJointFrictionScale() : 1.0f);
}

// The pose the two bodies have at this moment becomes the one to hold, because InitOffset reads it
// here. Place the bodies before making the joint.
kuAFConstraint_Fixed::kuAFConstraint_Fixed(const kuStr& fixedName, kuAFBody* b1, kuAFBody* b2) {
	type = CONSTRAINT_FIXED;
	name = fixedName;
	body1 = b1;
	body2 = b2;
	// Three rows hold the position and three the orientation, which leaves body1 no freedom
	// against body2 or the world.
	InitSize(6);
	fl.allowPrimary = true;
	fl.noCollision = true;
	InitOffset();
}

// Records where body1 stands now, in body2's frame, or in the world when there is no body2.
// Evaluate rebuilds the wanted pose from these two values. body1 must be set.
void kuAFConstraint_Fixed::InitOffset() {
	if (body2 != nullptr) {
		offset = ToBody(body2->GetWorldAxis(), body1->GetWorldOrigin() - body2->GetWorldOrigin());
		// Body1's axes written in body2's frame. Multiplying by body2's axes later gives back
		// body1's world axes, so two bodies that have turned together show no error.
		relAxis = body1->GetWorldAxis() * body2->GetWorldAxis().Transpose();
	} else {
		offset = body1->GetWorldOrigin();
		relAxis = body1->GetWorldAxis();
	}
}

// The offset is taken anew from the present pose, so a new body is held where it stands and isn't
// pulled to the old body's place. Passing the same body changes nothing and keeps the stored pose.
void kuAFConstraint_Fixed::SetBody1(kuAFBody* body) {
	if (body1 != body) {
		body1 = body;
		InitOffset();
		if (physics != nullptr) {
			physics->SetChanged();
		}
	}
}

// The new body2 may be null, which ties body1 to the world at its present pose. The stored values
// change frame with body2, so they have to be taken again here.
void kuAFConstraint_Fixed::SetBody2(kuAFBody* body) {
	if (body2 != body) {
		body2 = body;
		InitOffset();
		if (physics != nullptr) {
			physics->SetChanged();
		}
	}
}

// Finds the pose that body1 should have, fills the rows for the relative velocity, and turns the
// distance from that pose into the velocity asked for in c1. The frame comes from GetMaster(), but
// J2 gets entries only for body2.
void kuAFConstraint_Fixed::Evaluate(float invTimeStep) {
	const kuAFBody* master = GetMaster();
	kuVec3 a2, p;
	kuMat3 X;
	if (master != nullptr) {
		a2 = ToWorld(master->GetWorldAxis(), offset);
		p = a2 + master->GetWorldOrigin();
		X = relAxis * master->GetWorldAxis();
	} else {
		// With no frame to follow, offset and relAxis are already world values, and there is no
		// lever arm.
		a2.Zero();
		p = offset;
		X = relAxis;
	}
	J1.Zero();
	for (int i = 0; i < 6; i++) {
		J1[i][i] = 1.0f;
	}
	J2.Zero();
	if (body2 != nullptr) {
		// The held point lies a2 away from body2's origin, so body2's spin moves it as well. That
		// lever arm goes into the linear rows; the angular rows need just the -1 on the diagonal.
		SetPointRows(J2, -1.0f, a2, 1.0f);
		for (int i = 3; i < 6; i++) {
			J2[i][i] = -1.0f;
		}
	}
	const kuVec3 linear = p - body1->GetWorldOrigin();
	// The turn still missing between body1's present axes and X. It is the identity when both
	// agree, which gives an angle of 0 and no angular correction.
	const kuRotation rotation = (body1->GetWorldAxis().Transpose() * X).ToRotation();
	// The rotation's unit vector and its angle in degrees become one vector whose length is in
	// radians, the form that the three angular rows take.
	const kuVec3 angular = rotation.GetVec() * (-rotation.GetAngle() * kuMath::M_DEG2RAD);
	for (int i = 0; i < 3; i++) {
		c1[i] = ErrorCorrection(linear[i], invTimeStep);
		c1[3 + i] = ErrorCorrection(angular[i], invTimeStep);
	}
}

// A pose stored relative to body2 moves along with that body, so only a joint to the world has to
// be shifted. The same holds for the other joints below.
void kuAFConstraint_Fixed::Translate(const kuVec3& translation) {
	if (body2 == nullptr) {
		offset += translation;
	}
}

void kuAFConstraint_Fixed::Rotate(const kuRotation& rotation) {
	if (body2 == nullptr) {
		offset = rotation * offset;
		// The stored axes are rows, so the turn is multiplied on the right. offset is a point and
		// goes through the rotation itself.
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

// The values come back in the order in which Save wrote them, after the base record. A field added
// to one must be added at the same place in the other.
void kuAFConstraint_Fixed::Restore(kuRestoreGame* savefile) {
	kuAFConstraint::Restore(savefile);
	savefile->ReadVec3(offset);
	savefile->ReadMat3(relAxis);
}

// Holds one point of body1 on one point of body2 or the world, with three linear rows and free
// rotation. The limits and the friction part are made when first needed, so null here means
// "none".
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

// The joint owns its limits and its friction part. The setters clear a pointer when they delete
// what it points to, so nothing is deleted twice here.
kuAFConstraint_BallAndSocketJoint::~kuAFConstraint_BallAndSocketJoint() {
	delete coneLimit;
	delete pyramidLimit;
	delete fc;
}

// The same world point is stored once for each side, so the error is zero at the moment of the
// call. anchor2 stays in world coordinates when there is no body2.
void kuAFConstraint_BallAndSocketJoint::SetAnchor(const kuVec3& worldPosition) {
	anchor1 = ToBody(body1->GetWorldAxis(), worldPosition - body1->GetWorldOrigin());
	anchor2 = body2 != nullptr ? ToBody(body2->GetWorldAxis(), worldPosition - body2->GetWorldOrigin()) : worldPosition;
	// A limit keeps its own anchor in the frame of anchor2 and is told of the change here. That
	// way the anchor and the limit can be set in either order.
	if (coneLimit != nullptr) {
		coneLimit->SetAnchor(anchor2);
	}
	if (pyramidLimit != nullptr) {
		pyramidLimit->SetAnchor(anchor2);
	}
}

kuVec3 kuAFConstraint_BallAndSocketJoint::GetAnchor() const {
	return body2 != nullptr ? body2->GetWorldOrigin() + ToWorld(body2->GetWorldAxis(), anchor2) : anchor2;
}

// Both axes are given in world space. The cone's axis is stored with body2 and body1Axis with
// body1, so the cone travels with body2 while body1's axis is tested against it.
void kuAFConstraint_BallAndSocketJoint::SetConeLimit(const kuVec3& coneAxis, const float coneAngle,
                                                     const kuVec3& body1Axis) {
	// A joint has a cone or a pyramid, not both: each setter deletes the other kind. Evaluate,
	// Translate and Rotate rely on this with their else-if. A limit of the same kind is kept and
	// set up again.
	delete pyramidLimit;
	pyramidLimit = nullptr;
	if (coneLimit == nullptr) {
		coneLimit = new kuAFConstraint_ConeLimit();
		coneLimit->SetPhysics(physics);
	}
	const kuVec3 axis = body2 != nullptr ? ToBody(body2->GetWorldAxis(), coneAxis) : coneAxis;
	coneLimit->Setup(body1, body2, anchor2, axis, coneAngle, ToBody(body1->GetWorldAxis(), body1Axis));
}

// Like the cone, but the pyramid also needs baseAxis to fix how its two angles lie around the main
// axis. Both directions belong to body2's side and are changed into its frame together.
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

// This reaches only a limit that exists now; nothing is remembered for one made later. Set the
// limit first, then its epsilon.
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

// Asks for the velocity that brings body1's anchor onto the second anchor, then adds the limit, if
// there is one, for this step.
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
	// This points from body1's anchor to the other one, so a positive error asks body1 to move in
	// the positive direction. J1 has the positive sign and J2 the negative to match.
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
	// Limits are separate constraints with rows of their own. They are handed to the physics again
	// at every evaluation, so a deleted limit is gone from the next one on.
	if (coneLimit != nullptr) {
		coneLimit->Add(physics, invTimeStep);
	} else if (pyramidLimit != nullptr) {
		pyramidLimit->Add(physics, invTimeStep);
	}
}

// Decides how the joints' friction is applied. True means that the caller has to add its friction
// rows; false means that there is nothing left to do, either because there is no friction or
// because the impulse has already been given.
bool kuAFConstraint::UseFrictionPart(float jointFriction) {
	float f = af_forceFriction.GetFloat();
	// Written as a negated comparison so that a value that isn't a number also counts as no
	// friction.
	if (!(f > 0.0f)) {
		f = jointFriction * (physics != nullptr ? physics->GetJointFrictionScale() : 1.0f);
		if (!(f > 0.0f)) {
			return false;
		}
	}
	// Either variable picks the cheap way: the spin is damped at once and no rows go to the
	// solver. Here f is a share of the spin, whereas the friction parts multiply it by the joint's
	// force.
	if (af_useImpulseFriction.GetBool() || af_useJointImpulseFriction.GetBool()) {
		FrictionImpulse(body1, body2, f);
		return false;
	}
	return true;
}

// The friction part is made at the first call that needs rows and then kept, so a joint without
// friction never pays for one.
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

void kuAFConstraint_BallAndSocketJoint::Translate(const kuVec3& translation) {
	if (body2 == nullptr) {
		anchor2 += translation;
	}
	// The limit is told in both cases, also when body2 is set, and decides for itself whether it
	// has to move.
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

// No flag says whether a limit follows, and its kind isn't written either. The joint that reads
// this record must already have the same limit set up, or the reads that follow go out of step.
// The friction part isn't stored, since ApplyFriction can make it again.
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

// Holds the anchors together as the ball joint does and also ties the twist about the two shafts,
// so the joint can bend in two directions but passes rotation on. The default shafts and axes are
// unit vectors across each other.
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
	// Three rows for the point and a fourth for the twist.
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

// Takes the shafts in world space and derives a cardan axis across both. The same world axis is
// stored in each body's frame, so the twist counts as zero in the pose the bodies have now.
void kuAFConstraint_UniversalJoint::SetShafts(const kuVec3& cardanShaft1, const kuVec3& cardanShaft2) {
	kuVec3 s1 = cardanShaft1;
	kuVec3 s2 = cardanShaft2;
	s1.Normalize();
	s2.Normalize();
	kuVec3 a = s1.Cross(s2);
	if (a.Normalize() == 0.0f) {
		// parallel shafts: any direction across the first; (l, -x*y/l, -x*z/l) is across s1 for every x
		if (fabsf(s1.z) > 0.7f) {
			// Here l is above 0.7, so the divisions are sound. For s1 = (0.6, 0, 0.8), l is 0.8
			// and a becomes (0.8, 0, -0.6); its product with s1 is 0.48 - 0.48 = 0.
			const float l = sqrtf(s1.y * s1.y + s1.z * s1.z);
			a = kuVec3(l, -s1.x * s1.y / l, -s1.x * s1.z / l);
		} else {
			// With |z| at most 0.7, x * x + y * y is at least 0.51 for a unit vector, so l can't
			// come near zero. The split at 0.7 exists for this.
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
	// The limits test body1's shaft, so a limit made earlier has to learn the new one. One made
	// later reads shaft1 in its setter.
	if (coneLimit != nullptr) {
		coneLimit->SetBody1Axis(shaft1);
	}
	if (pyramidLimit != nullptr) {
		pyramidLimit->SetBody1Axis(shaft1);
	}
}

// Unlike the ball joint's version this takes no axis for body1: shaft1 plays that part and is
// already in body1's frame.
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

// Gives the second side in world directions. a2 is the lever arm from origin2, not a world point;
// without a master it is the world anchor and origin2 is zero. Either way a2 + origin2 is the
// anchor's place in the world.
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
	kuVec3 v = s1.Cross(s2);
	// The shafts lie on one line, so there is no bend to undo and no axis to turn about; d2 can be
	// compared as it is.
	if (v.Normalize() == 0.0f) {
		return d2;
	}
	// The two bases share v, the axis of the bend, and differ in the shaft: -s2 here stands where
	// s1 stands there. Reading d2 in m2 and writing it out in m1 turns -s2 onto s1 and takes the
	// bend away, leaving just the twist. A d2 along v comes out unchanged.
	const kuMat3 m1(s1, v, v.Cross(s1));
	const kuMat3 m2(-s2, v, v.Cross(-s2));
	return d2 * (m2.Transpose() * m1);
}

}  // namespace

// Fills the point rows as the ball joint does and adds the twist row, whose error compares the two
// cardan axes once the bend is removed.
void kuAFConstraint_UniversalJoint::Evaluate(float invTimeStep) {
	const kuMat3& axis = body1->GetWorldAxis();
	const kuVec3 a1 = ToWorld(axis, anchor1);
	const kuVec3 s1 = ToWorld(axis, shaft1);
	// A direction across both the first shaft and its cardan axis. It is square to the second axis
	// as long as there is no twist.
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
			// The sign is positive, unlike in the other rows, because the shafts point away from
			// each other. In a straight joint s2 is -s1, and the row then asks for equal spin
			// about the common line.
			J2[3][3 + k] = s2[k];
		}
	}
	// J2 needs s2 as it is, and the carried axis is used only for the error below.
	d2 = CarriedAxis(s1, s2, d2);
	for (int i = 0; i < 3; i++) {
		c1[i] = ErrorCorrection(error[i], invTimeStep);
	}
	// For a twist of t the product is the sine of t: 0 when the axes agree, 0.5 when the second is
	// 30 degrees ahead.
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

void kuAFConstraint_UniversalJoint::Rotate(const kuRotation& rotation) {
	if (body2 == nullptr) {
		anchor2 = rotation * anchor2;
		// Shaft and axis are directions, so they take just the turn, as a matrix. The anchor is a
		// point and goes through the whole rotation.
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

// As with the ball joint, the limit's record follows without a flag, so the reading joint needs
// the same kind of limit beforehand.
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

kuAFConstraint_BallAndSocketJointFriction::kuAFConstraint_BallAndSocketJointFriction() : joint(nullptr) {
	type = CONSTRAINT_FRICTION;
	name = "ballAndSocketJointFriction";
	InitSize(3);
	fl.allowPrimary = false;
	fl.frameConstraint = true;
}

// Copies the joint's bodies, which Add then uses for its rows. It has to run before the first Add,
// because Add reads joint without a test.
void kuAFConstraint_BallAndSocketJointFriction::Setup(kuAFConstraint_BallAndSocketJoint* bsj) {
	joint = bsj;
	body1 = bsj->GetBody1();
	body2 = bsj->GetBody2();
}

// Resists relative spin about all three world axes. Returns false, and adds nothing, when there is
// no friction or the joint carries no force.
bool kuAFConstraint_BallAndSocketJointFriction::Add(kuPhysics_AF* phys, float invTimeStep) {
	physics = phys;
	// Friction grows with the force that the joint transmits. With a friction of 0.1 and a
	// multiplier length of 50, f is 5, and each row may push with anything from -5 to 5.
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

// Two rows are enough: the joint's own fourth row already holds the twist about the shaft, so
// friction works on the two bending directions.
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
	// A unit direction across the shaft in the xy plane. A shaft along z has no xy part to divide
	// by, and x serves instead. For d = (0.6, 0, 0.8), l is (0, 1, 0) and u is (0.8, 0, -0.6).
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
	// Each branch divides by a length that its condition keeps above 0.7. In both of them u equals
	// h x l, so the two directions have the same handedness on either side of the switch.
	if (fabsf(h.z) > 0.7f) {
		// For h = (0.6, 0, 0.8), s is 1.25, u is (0, 1, 0) and l is (0.8, 0, -0.6).
		const float s = 1.0f / sqrtf(h.y * h.y + h.z * h.z);
		u = kuVec3(0.0f, h.z * s, -h.y * s);
		// u x h: the second component's sign makes it perpendicular to h when h.x is not 0
		l = kuVec3((h.y * h.y + h.z * h.z) * s, h.x * u.z, -h.x * u.y);
	} else {
		// For h = (1, 0, 0), s is 1, l is (0, 1, 0) and u is (0, 0, 1).
		const float s = 1.0f / sqrtf(h.x * h.x + h.y * h.y);
		l = kuVec3(-h.y * s, h.x * s, 0.0f);
		u = kuVec3(-h.z * l.y, h.z * l.x, (h.x * h.x + h.y * h.y) * s);
	}
}

}  // namespace

// Leaves one freedom, the turn about the axis: three of the five rows hold the anchor and two keep
// the axes parallel.
kuAFConstraint_Hinge::kuAFConstraint_Hinge(const kuStr& hingeName, kuAFBody* b1, kuAFBody* b2)
    : axis1(0, 0, 1), axis2(0, 0, 1), friction(0.0f), coneLimit(nullptr), steering(nullptr), fc(nullptr) {
	type = CONSTRAINT_HINGE;
	name = hingeName;
	body1 = b1;
	body2 = b2;
	InitSize(5);
	fl.allowPrimary = true;
	fl.noCollision = true;
	// The relative orientation at creation is the zero of GetAngle. SetAnchor and SetAxis don't
	// touch it, so the bodies should stand in their rest pose when the hinge is made.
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

// The axis is normalised because HingeBasis and the rows expect unit length. Storing it once per
// body makes the tilt error zero at the time of the call.
void kuAFConstraint_Hinge::SetAxis(const kuVec3& worldAxis) {
	kuVec3 n = worldAxis;
	n.Normalize();
	axis1 = ToBody(body1->GetWorldAxis(), n);
	axis2 = body2 != nullptr ? ToBody(body2->GetWorldAxis(), n) : n;
}

kuVec3 kuAFConstraint_Hinge::GetAxis() const {
	return body2 != nullptr ? ToWorld(body2->GetWorldAxis(), axis2) : axis2;
}

// The turn in degrees since the hinge was made, seen in body1's frame. body2 must be set.
float kuAFConstraint_Hinge::GetAngle() const {
	const kuMat3 m = body1->GetWorldAxis() * body2->GetWorldAxis().Transpose() * initialAxis.Transpose();
	const kuRotation rotation = m.ToRotation();
	// A rotation can be written about an axis or about its opposite. If its vector points against
	// axis1 the angle changes sign, so 30 degrees about -axis1 is reported as -30 about axis1.
	return rotation.GetVec() * axis1 < 0.0f ? -rotation.GetAngle() : rotation.GetAngle();
}

// A hinge has just the cone as its limit. While the hinge has steering, Evaluate adds the steering
// and leaves the limit out.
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

// Steering replaces the limit, which is deleted here. The steering part is made on the first call
// and kept, so later calls change only the target.
void kuAFConstraint_Hinge::SetSteerAngle(const float degrees) {
	SetNoLimit();
	if (steering == nullptr) {
		steering = new kuAFConstraint_HingeSteering();
		steering->Setup(this);
	}
	steering->SetSteerAngle(degrees);
}

// Without steering the speed is dropped, not stored, so call SetSteerAngle first.
void kuAFConstraint_Hinge::SetSteerSpeed(const float speed) {
	if (steering != nullptr) {
		steering->SetSteerSpeed(speed);
	}
}

// Body1's axis gives the two directions in which the bodies may not turn against each other. The
// basis is built again each time, since it follows the axis through the world.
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
		// J1 isn't zeroed beforehand as J2 is, so the linear half of these two rows has to be
		// cleared by hand.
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
	// The cross product is the turn that takes body1's axis to the other, its length the sine of
	// the angle between them. With h1 = (1, 0, 0) and h2 tilted 30 degrees towards y, c is (0, 0,
	// 0.5): the l row gets 0 and the u row 0.5, which swings h1 towards y.
	const kuVec3 c = h1.Cross(h2);
	for (int i = 0; i < 3; i++) {
		c1[i] = ErrorCorrection(error[i], invTimeStep);
	}
	c1[3] = ErrorCorrection(l * c, invTimeStep);
	c1[4] = ErrorCorrection(u * c, invTimeStep);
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

void kuAFConstraint_Hinge::Save(kuSaveGame* savefile) const {
	kuAFConstraint::Save(savefile);
	savefile->WriteVec3(anchor1);
	savefile->WriteVec3(anchor2);
	savefile->WriteVec3(axis1);
	savefile->WriteVec3(axis2);
	savefile->WriteMat3(initialAxis);
	savefile->WriteFloat(friction);
	// A flag goes before each optional part, so Restore knows what follows and can make a part
	// that the hinge doesn't have yet.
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
		if (steering == nullptr) {
			steering = new kuAFConstraint_HingeSteering();
			// Setup gives the new part its hinge and bodies, which its record doesn't hold. It has
			// to come before Add, not necessarily before Restore.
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

// One row about the hinge axis, the one direction that the hinge leaves free. As with the other
// joints, its bounds follow the force in the hinge.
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
		// Body2 uses its own copy of the axis. The two agree while the hinge holds and differ
		// slightly while there is still some tilt to correct.
		const kuVec3 h2 = ToWorld(body2->GetWorldAxis(), hinge->GetAxis2());
		for (int k = 0; k < 3; k++) {
			J2[0][3 + k] = -h2[k];
		}
	}
	phys->AddFrameConstraint(this);
	return true;
}

// Drives the hinge to a target angle with a single row about its axis. A steerSpeed of 0 means no
// bound on the speed.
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

// Turns the angle still missing into an angular velocity for this step. The hinge has to be set up
// first, as its angle and axes are read here.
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
	// The bound is in degrees per step, not per second, because it is applied before the time step
	// comes in.
	if (steerSpeed != 0.0f) {
		speed = Clamp(speed, -steerSpeed, steerSpeed);
	}
	// Degrees per step become radians per second. From 10 degrees to a target of 40 with
	// steerSpeed 5 and 60 steps a second, 30 is cut to 5, and the row asks for about 5.24 radians
	// per second.
	c1[0] = speed * kuMath::M_DEG2RAD * invTimeStep;
	phys->AddFrameConstraint(this);
	return true;
}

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

// Only the second side stores the axis. Body1 needs no copy, because the slider lets it neither
// turn nor leave the line.
void kuAFConstraint_Slider::SetAxis(const kuVec3& worldAxis) {
	kuVec3 n = worldAxis;
	n.Normalize();
	axis2 = body2 != nullptr ? ToBody(body2->GetWorldAxis(), n) : n;
}

// The order of rows differs from the hinge: the first three lock rotation, the last two lock
// movement across the axis.
void kuAFConstraint_Slider::Evaluate(float invTimeStep) {
	const kuAFBody* master = GetMaster();
	kuVec3 n, d;
	kuMat3 X;
	if (master != nullptr) {
		n = ToWorld(master->GetWorldAxis(), axis2);
		// From body1's origin to the place it had when the slider was made, carried along with the
		// master. Moving along the axis makes this longer without being an error.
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
	const kuRotation rotation = (body1->GetWorldAxis().Transpose() * X).ToRotation();
	const kuVec3 angular = rotation.GetVec() * (-rotation.GetAngle() * kuMath::M_DEG2RAD);
	for (int i = 0; i < 3; i++) {
		c1[i] = ErrorCorrection(angular[i], invTimeStep);
	}
	// Only the parts of d across the axis count. With the axis along x, l along y and u along z, d
	// = (7, 2, 0) gives errors of 2 and 0, and the 7 along the axis is let through.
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
		// The axis is a direction and takes just the turn. It has to follow together with offset
		// and relAxis, or the line would no longer fit the rest pose.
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

// A single row keeps a point of body1 in a plane; sliding within the plane and all rotation stay
// free.
kuAFConstraint_Plane::kuAFConstraint_Plane(const kuStr& planeName, kuAFBody* b1, kuAFBody* b2) : planeNormal(0, 0, 1) {
	type = CONSTRAINT_PLANE;
	name = planeName;
	body1 = b1;
	body2 = b2;
	InitSize(1);
	fl.allowPrimary = true;
	fl.noCollision = true;
}

// The plane goes through anchor, which is also the point of body1 that is held. The normal belongs
// to body2's side and is stored at the length given.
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
	// The lever arm to body1's anchor, crossed with the normal, says how much body1's spin moves
	// that point along the normal.
	const kuVec3 r1 = (a1 - body1->GetWorldOrigin()).Cross(n);
	J2.Zero();
	for (int k = 0; k < 3; k++) {
		J1[0][k] = n[k];
		J1[0][3 + k] = r1[k];
	}
	if (body2 != nullptr) {
		// Body2's arm also goes to body1's anchor, not to anchor2: the point slides in the plane,
		// and body2 is pushed where the point is now.
		const kuVec3 r2 = (a1 - body2->GetWorldOrigin()).Cross(-n);
		for (int k = 0; k < 3; k++) {
			J2[0][k] = -n[k];
			J2[0][3 + k] = r2[k];
		}
	}
	// The distance along the normal only. With n = (0, 0, 1), a1 at height 5 and a2 at height 3,
	// the error is -2 and body1 is sent back down; a gap sideways gives 0.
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
		// The normal is turned but not moved, whereas the anchor takes the whole rotation.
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
	// A normal along z has no xy part to build from, so x is used to avoid dividing by zero.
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
