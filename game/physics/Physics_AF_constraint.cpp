// The constraint base of articulated figures, the cone and pyramid limits that build their rows through it,
// springs and vehicle suspensions.

#include <cmath>
#include <cstring>

#include "game/Game_local.h"
#include "game/SaveGame.h"
#include "game/SysCvar.h"
#include "game/physics/Clip.h"
#include "game/physics/Physics_AF.h"
#include "game/physics/Physics_AF_local.h"
#include "kulib/math/Quat.h"
#include "kulib/math/Rotation.h"
#include "renderer/materials/Material.h"
#include "renderer/world/RenderWorld.h"

using kuAFLocal::Clamp;
using kuAFLocal::NormalizeOrKeepZero;
using kuAFLocal::ToBody;
using kuAFLocal::ToWorld;

// ==== the constraint base ======================================================================

kuAFConstraint::kuAFConstraint()
    : type(CONSTRAINT_INVALID),
      name("noname"),
      body1(nullptr),
      body2(nullptr),
      physics(nullptr),
      boxConstraint(nullptr),
      firstIndex(0) {
	// The bounds, e and boxIndex have room for the largest row count from the start, while
	// InitSize sizes the other arrays to the rows in use.
	lo.SetSize(AF_MAX_CONSTRAINT_ROWS);
	hi.SetSize(AF_MAX_CONSTRAINT_ROWS);
	e.SetSize(AF_MAX_CONSTRAINT_ROWS);
	for (int i = 0; i < AF_MAX_CONSTRAINT_ROWS; i++) {
		// An unbounded row may push either way with any force. Constraints that act one way or
		// with limited force narrow lo and hi themselves.
		lo[i] = -kuMath::INFINITY;
		hi[i] = kuMath::INFINITY;
		e[i] = 1e-7f;
		// -1 means the bounds of the row do not depend on the force of another row.
		boxIndex[i] = -1;
	}
	memset(&fl, 0, sizeof(fl));
}

kuAFConstraint::~kuAFConstraint() {}

// Sets the number of rows and clears the Jacobians, right-hand sides and multipliers. lo, hi, e
// and boxIndex are left as they are, so a constraint that changes its row count must refresh those
// itself. A size of 0 leaves the constraint without rows for the step.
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

void kuAFConstraint::SetBody1(kuAFBody* body) {
	if (body1 != body) {
		body1 = body;
		// The figure is told only about a real change, and only once the constraint has been given
		// its physics.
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

// Turns the solved multipliers back into a spatial force on one body: the transposed Jacobian
// times lm, with linear force first and torque after it. The result belongs to the last solve, as
// InitSize clears lm.
void kuAFConstraint::GetForce(kuAFBody* body, kuVec6& force) {
	kuVecX v;
	// The null test keeps a null argument from matching an empty body2; such a call gets a zero
	// force.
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

void kuAFConstraint::Save(kuSaveGame* savefile) const {
	savefile->WriteInt(type);
}

void kuAFConstraint::Restore(kuRestoreGame* savefile) {
	int savedType;
	// The derived Restore methods call this first, so the type is checked before any of their own
	// fields are read.
	savefile->ReadInt(savedType);
	// a joint saved as another kind: the figure's declaration changed since the save
	if (savedType != type) {
		savefile->Error("kuAFConstraint::Restore: constraint '%s' of type %d was saved as type %d", name.c_str(), type,
		                savedType);
	}
}

// Turns a position error into a bounded corrective speed of opposite sign: a positive error gives
// a negative value. The clamp keeps a large error from throwing the bodies apart in one step.
float kuAFConstraint::ErrorCorrection(float error, float invTimeStep) {
	return Clamp(-(invTimeStep * AF_ERROR_REDUCTION) * error, -AF_MAX_ERROR_CORRECTION, AF_MAX_ERROR_CORRECTION);
}

// The body whose frame the second side of the constraint is kept in. Without body2 it is the
// figure's master body, and null means world space. The fallback needs physics, so callers set
// that field before they ask.
kuAFBody* kuAFConstraint::GetMaster() const {
	if (body2 != nullptr) {
		return body2;
	}
	return physics != nullptr ? physics->GetMasterBody() : nullptr;
}

// ==== limits ===================================================================================

namespace {

const float LIMIT_ERROR_REDUCTION = 0.3f;
const float LIMIT_ROW_EPSILON = 1e-4f;
const float LIMIT_ARM = 32.0f;  // the row acts this far out along the boundary
const float LIMIT_DRAW_LENGTH = 10.0f;

// The vector is taken by value, so the caller's copy keeps its length.
kuVec3 Unit(kuVec3 v) {
	v.Normalize();
	return v;
}

// v turned by the quaternion (unit(toward x axis) * s, c): the way that takes axis toward toward, by the
// angle whose half has sine s.
kuVec3 TurnToward(const kuVec3& v, const kuVec3& axis, const kuVec3& toward, float s, float c) {
	// The turning axis is at right angles to both directions. It is made unit length before the
	// scaling by s, since the quaternion is a proper rotation only when s and c are the sine and
	// cosine of the same half angle.
	const kuVec3 n = Unit(toward.Cross(axis)) * s;
	return v * kuQuat(n.x, n.y, n.z, c).ToMat3();
}

}  // namespace

// Builds the single row shared by the cone and pyramid limits. v is the unit boundary direction
// nearest the shaft, axis the middle of the limit and s the shaft itself, in world space. It
// expects body1 and phys to be set and InitSize(1) to have been done.
bool kuAFConstraint::AddLimitRow(kuPhysics_AF* phys, float invTimeStep, const kuVec3& anchor, const kuVec3& axis,
                                 const kuVec3& v, const kuVec3& s) {
	// The double cross product is the part of axis at right angles to v, so d points from the
	// boundary back inside. It has no direction when v equals axis, so callers must turn v first.
	const kuVec3 d = Unit(v.Cross(axis).Cross(v));
	const kuVec3 p = anchor + v * LIMIT_ARM;
	// The torque arm is taken from the body's origin, so the row measures the speed along d of the
	// point p as it moves with body1.
	const kuVec3 r1 = (p - body1->GetWorldOrigin()).Cross(d);
	for (int k = 0; k < 3; k++) {
		J1[0][k] = d[k];
		J1[0][3 + k] = r1[k];
	}
	// Negative while the shaft is outside. With the shaft 10 degrees past the boundary, s * d is
	// -0.174, the offset at 32 units is -5.56, and 0.3 of that, -1.67, is multiplied by
	// invTimeStep.
	c1[0] = LIMIT_ERROR_REDUCTION * invTimeStep * ((s * LIMIT_ARM) * d);
	// body2 gets the opposite direction at the same point, so the pair feels equal and opposite
	// forces. Without it J2 stays at the zeros from InitSize.
	if (body2 != nullptr) {
		const kuVec3 r2 = (p - body2->GetWorldOrigin()).Cross(-d);
		for (int k = 0; k < 3; k++) {
			J2[0][k] = -d[k];
			J2[0][3 + k] = r2[k];
		}
		c2[0] = 0.0f;
	}
	// hi keeps its infinite default, so the row can push the shaft back inside with any force but
	// cannot pull it outward.
	lo[0] = 0.0f;
	e[0] = LIMIT_ROW_EPSILON;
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
	// Until Setup runs, the defaults describe a cone of zero angle round the z axis.
	type = CONSTRAINT_CONELIMIT;
	name = "coneLimit";
	InitSize(1);
	fl.allowPrimary = false;
	fl.frameConstraint = true;
}

// coneAngle is the full opening in degrees. The anchor and axis are given in the frame GetMaster
// selects, or in world space when there is none; body1Axis is in body1's own frame.
void kuAFConstraint_ConeLimit::Setup(kuAFBody* b1, kuAFBody* b2, const kuVec3& coneAnchor, const kuVec3& coneAxis,
                                     const float coneAngle, const kuVec3& body1Axis) {
	body1 = b1;
	body2 = b2;
	anchor = coneAnchor;
	axis = Unit(coneAxis);
	shaft = Unit(body1Axis);
	// A 60 degree cone reaches 30 degrees from its axis, so cosAngle is cos 30 = 0.866. The
	// boundary is found by a quaternion turn of those 30 degrees, which needs the sine and cosine
	// of 15: 0.259 and 0.966.
	cosAngle = cosf(coneAngle * 0.5f * kuMath::M_DEG2RAD);
	sinHalfAngle = sinf(coneAngle * 0.25f * kuMath::M_DEG2RAD);
	cosHalfAngle = cosf(coneAngle * 0.25f * kuMath::M_DEG2RAD);
}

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

bool kuAFConstraint_ConeLimit::Add(kuPhysics_AF* phys, float invTimeStep) {
	if (af_skipLimits.GetBool()) {
		// Clearing lm keeps GetForce from reporting the force of an earlier step while the limit
		// adds no row.
		lm.Zero();
		return false;
	}
	// Must come before WorldFrame, which finds the master body through physics when body2 is null.
	physics = phys;
	kuVec3 a, p0;
	WorldFrame(p0, a);
	const kuVec3 s = ToWorld(body1->GetWorldAxis(), shaft);
	// Both vectors are unit length, so a larger dot product means a smaller angle. With a limit of
	// 0.866, a shaft 20 degrees off the axis gives 0.94 and needs no row.
	if (a * s > cosAngle) {
		lm.Zero();
		return false;
	}
	// the boundary direction nearest the shaft, and the way back into the cone from it
	return AddLimitRow(phys, invTimeStep, p0, a, TurnToward(a, a, s, sinHalfAngle, cosHalfAngle), s);
}

void kuAFConstraint_ConeLimit::Translate(const kuVec3& translation) {
	// With a body2 the anchor is relative to that body and moves along with it, so there is
	// nothing to shift.
	if (body2 == nullptr) {
		anchor += translation;
	}
}

void kuAFConstraint_ConeLimit::Rotate(const kuRotation& rotation) {
	if (body2 == nullptr) {
		// The anchor is turned as a point, the axis as a direction through the matrix alone.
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
	// Sine from cosine, guarded below against a value that rounding pushed under zero. For a half
	// angle of 30 degrees the ring has radius 5 and its center lies 8.66 along the axis.
	const float sq = 1.0f - cosAngle * cosAngle;
	const float radius = LIMIT_DRAW_LENGTH * (sq > 0.0f ? sqrtf(sq) : 0.0f);
	const kuVec3 center = p0 + a * (LIMIT_DRAW_LENGTH * cosAngle);
	const kuMat3 frame = a.ToMat3();
	const kuVec3 left = Unit(frame[1]);
	const kuVec3 up = Unit(a.Cross(left));
	kuVec3 previous = center + left * radius;
	// Eight steps of 45 degrees; the last point falls on the first and closes the ring.
	for (int i = 1; i <= 8; i++) {
		const float angle = i * 45.0f * kuMath::M_DEG2RAD;
		const kuVec3 point = center + (left * cosf(angle) + up * sinf(angle)) * radius;
		world->DebugLine(colorMagenta, p0, point);
		world->DebugLine(colorMagenta, previous, point);
		previous = point;
	}
}

void kuAFConstraint_ConeLimit::Save(kuSaveGame* savefile) const {
	// The base writes the type first, matching Restore, which checks it before reading the fields
	// in this same order.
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
	for (int i = 0; i < 2; i++) {
		cosAngle[i] = 1.0f;
		sinHalfAngle[i] = 0.0f;
		cosHalfAngle[i] = 1.0f;
	}
}

// Like the cone, but with separate full angles, in degrees, for the two planes through the axis.
// baseAxis picks the plane of the first angle and must not be parallel to pyramidAxis.
void kuAFConstraint_PyramidLimit::Setup(kuAFBody* b1, kuAFBody* b2, const kuVec3& pyramidAnchor,
                                        const kuVec3& pyramidAxis, const kuVec3& baseAxis, const float pyramidAngle1,
                                        const float pyramidAngle2, const kuVec3& body1Axis) {
	body1 = b1;
	body2 = b2;
	anchor = pyramidAnchor;
	basis[2] = Unit(pyramidAxis);
	// Takes the part along the pyramid axis out of baseAxis, so a base direction that is not quite
	// perpendicular still gives perpendicular planes.
	basis[0] = Unit(baseAxis - basis[2] * (baseAxis * basis[2]));
	// For a base along x and an axis along z this is (0, -1, 0). Its sign does not matter in Add,
	// where projecting it out gives the same result either way.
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

bool kuAFConstraint_PyramidLimit::Add(kuPhysics_AF* phys, float invTimeStep) {
	if (af_skipLimits.GetBool()) {
		lm.Zero();
		return false;
	}
	// As in the cone limit, physics has to be known before WorldFrame looks for the master body.
	physics = phys;
	kuVec3 p0;
	kuMat3 b;
	WorldFrame(p0, b);
	const kuVec3 s = ToWorld(body1->GetWorldAxis(), shaft);
	// Removing the part along b[1] leaves the shaft's direction in the plane of b[0] and the axis,
	// where the first angle is measured. s1 does the same for the second plane.
	const kuVec3 s0 = Unit(s - b[1] * (s * b[1]));
	const float a0 = s0 * b[2];
	const kuVec3 s1 = Unit(s - b[0] * (s * b[0]));
	const float a1 = s1 * b[2];
	// Inside means inside both planes. These strict tests are the exact opposite of the two below,
	// so from here on at least one turn is made and v differs from the axis.
	if (a0 > cosAngle[0] && a1 > cosAngle[1]) {
		lm.Zero();
		return false;
	}
	// Starts at the axis and turns to the boundary of each plane that was exceeded. With both
	// exceeded the turns add up and v ends near the corner of the pyramid.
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
	// As with Translate, a pyramid kept relative to body2 turns with that body and is left alone.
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
	// Setup keeps just the cosines, so the half angles are recovered here in the degrees
	// kuRotation takes.
	const float half1 = acosf(cosAngle[0]) * kuMath::M_RAD2DEG;
	const float half2 = acosf(cosAngle[1]) * kuMath::M_RAD2DEG;
	// neighbouring corners follow each other round the base
	const float signs[4][2] = {{1, 1}, {1, -1}, {-1, -1}, {-1, 1}};
	kuVec3 corners[4];
	for (int i = 0; i < 4; i++) {
		// Each corner is the axis tilted by both half angles, with the signs choosing the corner.
		const kuMat3 turn = kuRotation(vec3_origin, b[1], signs[i][0] * half1).ToMat3() *
		                    kuRotation(vec3_origin, b[0], signs[i][1] * half2).ToMat3();
		corners[i] = p0 + (b[2] * LIMIT_DRAW_LENGTH) * turn;
	}
	for (int i = 0; i < 4; i++) {
		world->DebugLine(colorMagenta, p0, corners[i]);
		// The mask wraps the index, so corner 3 is joined to corner 0.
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

// ==== springs ==================================================================================

kuAFConstraint_Spring::kuAFConstraint_Spring(const kuStr& springName, kuAFBody* b1, kuAFBody* b2)
    : kstretch(1.0f), kcompress(1.0f), damping(1.0f), restLength(0.0f), minLength(0.0f), maxLength(0.0f) {
	type = CONSTRAINT_SPRING;
	name = springName;
	body1 = b1;
	body2 = b2;
	InitSize(1);
	// A spring may have no row at all in a step, since Evaluate sets the row count anew each time.
	fl.allowPrimary = false;
}

// Takes world points and stores the first in body1's frame, so body1 must be set and in its
// intended pose. The second goes into body2's frame, or stays as given without a body2.
void kuAFConstraint_Spring::SetAnchor(const kuVec3& worldAnchor1, const kuVec3& worldAnchor2) {
	anchor1 = ToBody(body1->GetWorldAxis(), worldAnchor1 - body1->GetWorldOrigin());
	if (body2 != nullptr) {
		anchor2 = ToBody(body2->GetWorldAxis(), worldAnchor2 - body2->GetWorldOrigin());
	} else {
		anchor2 = worldAnchor2;
	}
}

void kuAFConstraint_Spring::SetSpring(const float stretch, const float compress, const float damp, const float rest) {
	kstretch = stretch;
	kcompress = compress;
	damping = damp;
	restLength = rest;
}

// A maximum of 0 means no upper limit. A minimum of 0 has no effect either, as a length is not
// below zero.
void kuAFConstraint_Spring::SetLimit(const float minimum, const float maximum) {
	minLength = minimum;
	maxLength = maximum;
}

void kuAFConstraint_Spring::WorldPoints(kuVec3& p1, kuVec3& p2) const {
	p1 = body1->GetWorldOrigin() + ToWorld(body1->GetWorldAxis(), anchor1);
	const kuAFBody* master = GetMaster();
	// anchor2 is read in the frame of the body GetMaster returns; when there is none it is already
	// a world point.
	p2 = master != nullptr ? master->GetWorldOrigin() + ToWorld(master->GetWorldAxis(), anchor2) : anchor2;
}

// Does two separate jobs: it applies the spring force as an external force on the bodies, and it
// sets up a row only when the length is outside its limits.
void kuAFConstraint_Spring::Evaluate(float invTimeStep) {
	kuVec3 p1, p2;
	WorldPoints(p1, p2);
	const kuAFBody* master = GetMaster();
	const kuVec3 v1 = body1->GetPointVelocity(p1);
	const kuVec3 v2 = master != nullptr ? master->GetPointVelocity(p2) : vec3_origin;
	const kuVec3 d = p2 - p1;
	const float length = d.Length();
	// When the points coincide there is no direction, so dir and damp become zero instead of
	// dividing by zero.
	const kuVec3 dir = length > 0.0f ? d * (1.0f / length) : vec3_origin;
	const float damp = length > 0.0f ? fabsf(d * (v2 - v1)) * damping / (length * length) : 0.0f;

	float pull = 0.0f;  // along dir on body1, the opposite on body2
	// The force grows with the square of the length error. With a rest length of 10, a stretch
	// factor of 5 and a length of 12 the pull is 2 * 2 * 5 = 20, less the damping. A factor of 0
	// switches that side off.
	if (length > restLength) {
		if (kstretch > 0.0f) {
			pull = (length - restLength) * (length - restLength) * kstretch - damp;
		}
	} else if (kcompress > 0.0f) {
		pull = -((restLength - length) * (restLength - length) * kcompress - damp);
	}
	if (pull != 0.0f) {
		// dir runs from p1 to p2, so a positive pull draws the ends together. A master body
		// standing in for body2 is not pushed back.
		body1->AddForce(p1, dir * pull);
		if (body2 != nullptr) {
			body2->AddForce(p2, dir * -pull);
		}
	}

	// the row's direction is the one the length error is corrected along, seen from body1
	kuVec3 rowDir;
	float error;
	if (length < minLength) {
		// Too short: body1 has to move away from p2, hence the reversed direction. Too long uses
		// dir itself, and the error is positive in both cases.
		rowDir = -dir;
		error = minLength - length;
	} else if (maxLength > 0.0f && length > maxLength) {
		rowDir = dir;
		error = length - maxLength;
	} else {
		// Within its limits the spring is pure force, so no row is left for the solver.
		InitSize(0);
		return;
	}
	InitSize(1);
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
	// With a minimum of 5 and a length of 3 the error is 2, which becomes a negative bounded
	// speed. Together with the lower bound of 0 the row can push toward the allowed range but not
	// away from it.
	c1[0] = ErrorCorrection(error, invTimeStep);
	lo[0] = 0.0f;
}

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
	// The two white circles lie the rest length apart, centered between the end points, to show
	// how far the spring is from rest.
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
	// Field order and types have to match Restore; the bodies and the name are not part of the
	// saved data.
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

// ==== suspensions ==============================================================================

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
	type = CONSTRAINT_SUSPENSION;
	name = "suspension";
	memset(&trace, 0, sizeof(trace));
	// A fraction of 1 stands for a cast that hit nothing, so DebugDraw stays quiet until Evaluate
	// has found ground.
	trace.fraction = 1.0f;
	InitSize(3);
	fl.allowPrimary = false;
	fl.frameConstraint = true;
}

// origin and axis come in world space and are stored relative to the body, which must already be
// in the pose they were measured against.
void kuAFConstraint_Suspension::Setup(const char* newName, kuAFBody* body, const kuVec3& origin, const kuMat3& axis,
                                      kuClipModel* clipModel) {
	name = newName;
	body1 = body;
	// The ground side of a suspension is not a body of the figure, so the rows fill J1 alone.
	body2 = nullptr;
	const kuMat3& bodyAxis = body->GetWorldAxis();
	// Multiplying by the transposed axis takes a world vector into the body's frame; Evaluate
	// undoes it with the plain axis.
	localOrigin = (origin - body->GetWorldOrigin()) * bodyAxis.Transpose();
	localAxis = axis * bodyAxis.Transpose();
	wheelModel = clipModel;
	// until the first cast the wheel hangs at its attachment point
	wheelOffset = localOrigin;
}

void kuAFConstraint_Suspension::SetSuspension(float up, float down, float k, float d, float f) {
	suspensionUp = up;
	suspensionDown = down;
	suspensionKCompress = k;
	suspensionDamping = d;
	friction = f;
}

// Uses the offset from the last Evaluate with the body's pose of this moment, so the wheel follows
// the body between casts.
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

// Sweeps the wheel along the suspension's travel and, where it meets ground, builds one row for
// the spring, one for friction and, with the motor on, one for drive. It also refreshes
// wheelOffset, on which GetWheelOrigin depends.
void kuAFConstraint_Suspension::Evaluate(float invTimeStep) {
	const kuVec3& bodyOrigin = body1->GetWorldOrigin();
	const kuMat3& bodyAxis = body1->GetWorldAxis();
	const kuMat3 axis = localAxis * bodyAxis;
	const kuVec3 origin = bodyOrigin + localOrigin * bodyAxis;
	// The sweep starts at the top of the travel and ends at the bottom, so the trace fraction
	// tells how far the wheel could extend.
	const kuVec3 start = origin + axis[2] * suspensionUp;
	const kuVec3 end = origin - axis[2] * suspensionDown;
	const float travel = suspensionUp + suspensionDown;
	const kuRotation steering(vec3_origin, axis[2], steerAngle);
	const kuMat3 wheelAxis = axis * steering.ToMat3();

	// without travel there is nothing to cast: a wheel resting in the ground would read as touching it
	if (wheelModel != nullptr && travel > 0.0f) {
		gameLocal.clip.Translation(trace, start, end, wheelModel, wheelAxis, CONTENTS_SOLID, nullptr);
	} else {
		// Stands in for a cast that hit nothing, so the wheel is placed at full extension and the
		// code below needs no special case.
		memset(&trace, 0, sizeof(trace));
		trace.fraction = 1.0f;
		trace.endPos = end;
		trace.endAxis = wheelAxis;
	}
	const kuVec3 offset = trace.endPos - bodyOrigin;
	// Dot products with the rows of the axis bring the offset into the body's frame, the inverse
	// of what GetWheelOrigin does.
	wheelOffset.Set(bodyAxis[0] * offset, bodyAxis[1] * offset, bodyAxis[2] * offset);

	if (trace.fraction >= 1.0f) {
		// A wheel in the air carries no load: the rows of the last step are dropped.
		InitSize(0);
		return;
	}
	const kuVec3& p = trace.contact.point;
	const kuVec3& n = trace.contact.normal;
	const kuVec3 r = p - bodyOrigin;
	const kuVec3 vel1 = body1->GetPointVelocity(trace.endPos);
	// With 4 up, 8 down and a fraction of 0.75 the travel is 12, the wheel extends 9 and the
	// spring is compressed by 3. At a spring factor of 100 that gives 900 before damping.
	const float length = trace.fraction * travel;
	const float compression = travel - length;
	// The 1 added to the divisor keeps it from being zero when the wheel is blocked right at the
	// start of the sweep.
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
	setRow(0, n, r.Cross(n));
	c1[0] = -compression;
	e[0] = 0.0001f;
	lo[0] = 0.0f;
	// The row may push along the ground normal with at most the spring force, which makes the
	// contact as soft as the spring instead of rigid.
	hi[0] = force;

	// wheelAxis[1] laid into the ground plane. The row resists sliding along it, while movement
	// along wheelAxis[0] stays free unless the motor row is added.
	kuVec3 rolling = wheelAxis[1] - (wheelAxis[1] * n) * n;
	NormalizeOrKeepZero(rolling);
	setRow(1, rolling, r.Cross(rolling));
	c1[1] = 0.0f;
	const float scale = physics != nullptr ? physics->GetContactFrictionScale() : 1.0f;
	lo[1] = -friction * scale;
	hi[1] = friction * scale;
	// Ties row 1 to row 0 of this same constraint, so its bounds scale with the load the wheel
	// carries: an unloaded wheel does not grip.
	boxConstraint = this;
	boxIndex[0] = -1;
	boxIndex[1] = 0;

	if (motorEnabled) {
		kuVec3 drive = wheelAxis[0] - (wheelAxis[0] * n) * n;
		NormalizeOrKeepZero(drive);
		// Linear and angular parts are negated together, so the row still describes one point,
		// driven the opposite way along drive.
		setRow(2, -drive, -r.Cross(drive));
		c1[2] = motorVelocity;
		lo[2] = -motorForce;
		hi[2] = motorForce;
		// The motor is limited by its own force and not by the load on the wheel. The index is
		// written each time because InitSize leaves it alone.
		boxIndex[2] = -1;
	}
}
