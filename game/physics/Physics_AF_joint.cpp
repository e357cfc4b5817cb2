// Fixed, ball-and-socket and universal joints of articulated figures, with their friction.

#include <cmath>

#include "game/Game_local.h"
#include "game/SaveGame.h"
#include "game/SysCvar.h"
#include "game/physics/Physics_AF.h"
#include "game/physics/Physics_AF_local.h"
#include "kulib/math/Rotation.h"
#include "renderer/world/RenderWorld.h"

using kuAFLocal::JointFriction;
using kuAFLocal::MultiplierLength;
using kuAFLocal::SetPointRows;
using kuAFLocal::ToBody;
using kuAFLocal::ToWorld;

// ==== fixed, ball-and-socket and universal joints ===============================================

namespace {
// Friction as an impulse on the two bodies' angular velocities, without rows.
void FrictionImpulse(kuAFBody* body1, kuAFBody* body2, float f) {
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
}  // namespace

float kuAFLocal::JointFriction(float friction, const kuPhysics_AF* physics) {
	if (af_forceFriction.GetFloat() > 0.0f) {
		return af_forceFriction.GetFloat();
	}
	return friction * (physics != nullptr ? physics->GetJointFrictionScale() : 1.0f);
}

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

void kuAFConstraint_Fixed::InitOffset() {
	if (body2 != nullptr) {
		offset = ToBody(body2->GetWorldAxis(), body1->GetWorldOrigin() - body2->GetWorldOrigin());
		relAxis = body1->GetWorldAxis() * body2->GetWorldAxis().Transpose();
	} else {
		offset = body1->GetWorldOrigin();
		relAxis = body1->GetWorldAxis();
	}
}

void kuAFConstraint_Fixed::SetBody1(kuAFBody* body) {
	if (body1 != body) {
		body1 = body;
		InitOffset();
		if (physics != nullptr) {
			physics->SetChanged();
		}
	}
}

void kuAFConstraint_Fixed::SetBody2(kuAFBody* body) {
	if (body2 != body) {
		body2 = body;
		InitOffset();
		if (physics != nullptr) {
			physics->SetChanged();
		}
	}
}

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

kuAFConstraint_BallAndSocketJoint::~kuAFConstraint_BallAndSocketJoint() {
	delete coneLimit;
	delete pyramidLimit;
	delete fc;
}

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

kuVec3 kuAFConstraint_BallAndSocketJoint::GetAnchor() const {
	return body2 != nullptr ? body2->GetWorldOrigin() + ToWorld(body2->GetWorldAxis(), anchor2) : anchor2;
}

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

void kuAFConstraint_UniversalJoint::SetShafts(const kuVec3& cardanShaft1, const kuVec3& cardanShaft2) {
	kuVec3 s1 = cardanShaft1;
	kuVec3 s2 = cardanShaft2;
	s1.Normalize();
	s2.Normalize();
	kuVec3 a = s1.Cross(s2);
	if (a.Normalize() == 0.0f) {
		// parallel shafts: any direction across the first; (l, -x*y/l, -x*z/l) is across s1 for every x
		if (fabsf(s1.z) > 0.7f) {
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
	if (coneLimit != nullptr) {
		coneLimit->SetBody1Axis(shaft1);
	}
	if (pyramidLimit != nullptr) {
		pyramidLimit->SetBody1Axis(shaft1);
	}
}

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
	if (v.Normalize() == 0.0f) {
		return d2;
	}
	const kuMat3 m1(s1, v, v.Cross(s1));
	const kuMat3 m2(-s2, v, v.Cross(-s2));
	return d2 * (m2.Transpose() * m1);
}

}  // namespace

void kuAFConstraint_UniversalJoint::Evaluate(float invTimeStep) {
	const kuMat3& axis = body1->GetWorldAxis();
	const kuVec3 a1 = ToWorld(axis, anchor1);
	const kuVec3 s1 = ToWorld(axis, shaft1);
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
