// Springs and vehicle suspensions of articulated figures.

#include <cmath>
#include <cstring>

#include "game/Game_local.h"
#include "game/SaveGame.h"
#include "game/physics/Clip.h"
#include "game/physics/Physics_AF.h"
#include "game/physics/Physics_AF_local.h"
#include "kulib/math/Rotation.h"
#include "renderer/materials/Material.h"
#include "renderer/world/RenderWorld.h"

using kuAFLocal::NormalizeOrKeepZero;
using kuAFLocal::ToBody;
using kuAFLocal::ToWorld;

// ==== springs ==================================================================================

kuAFConstraint_Spring::kuAFConstraint_Spring(const kuStr& springName, kuAFBody* b1, kuAFBody* b2)
    : kstretch(1.0f), kcompress(1.0f), damping(1.0f), restLength(0.0f), minLength(0.0f), maxLength(0.0f) {
	type = CONSTRAINT_SPRING;
	name = springName;
	body1 = b1;
	body2 = b2;
	// The one row is for the length limit. The spring force itself needs no row, as Evaluate adds
	// it to the bodies as an external force.
	InitSize(1);
	// The row is one-sided and exists just while the length is outside its limits, so the spring
	// is not offered as a primary constraint.
	fl.allowPrimary = false;
}

void kuAFConstraint_Spring::SetAnchor(const kuVec3& worldAnchor1, const kuVec3& worldAnchor2) {
	// Each anchor is kept in its body's own frame and so follows the body without further updates.
	// The bodies must already stand where the world anchors were measured.
	anchor1 = ToBody(body1->GetWorldAxis(), worldAnchor1 - body1->GetWorldOrigin());
	if (body2 != nullptr) {
		anchor2 = ToBody(body2->GetWorldAxis(), worldAnchor2 - body2->GetWorldOrigin());
	} else {
		// Without a second body the anchor is stored as given. Translate and Rotate keep it up to
		// date when the figure is moved or bound to a master.
		anchor2 = worldAnchor2;
	}
}

void kuAFConstraint_Spring::SetSpring(const float stretch, const float compress, const float damp, const float rest) {
	// The force grows with the square of the distance from the rest length. A stretch or compress
	// constant of zero or less turns that side of the spring off.
	kstretch = stretch;
	kcompress = compress;
	damping = damp;
	restLength = rest;
}

void kuAFConstraint_Spring::SetLimit(const float minimum, const float maximum) {
	// A maximum of zero or less means no upper limit. A minimum of zero has no effect, since a
	// length is not below zero.
	minLength = minimum;
	maxLength = maximum;
}

// The second anchor is in the frame of whatever GetMaster returns, and in world space when that is
// null.
void kuAFConstraint_Spring::WorldPoints(kuVec3& p1, kuVec3& p2) const {
	p1 = body1->GetWorldOrigin() + ToWorld(body1->GetWorldAxis(), anchor1);
	const kuAFBody* master = GetMaster();
	p2 = master != nullptr ? master->GetWorldOrigin() + ToWorld(master->GetWorldAxis(), anchor2) : anchor2;
}

// Does two separate jobs: it adds the spring's force to the bodies, then sets up a row if the
// length has passed a limit. The force works at any length, the row works as a hard stop.
void kuAFConstraint_Spring::Evaluate(float invTimeStep) {
	kuVec3 p1, p2;
	WorldPoints(p1, p2);
	const kuAFBody* master = GetMaster();
	const kuVec3 v1 = body1->GetPointVelocity(p1);
	const kuVec3 v2 = master != nullptr ? master->GetPointVelocity(p2) : vec3_origin;
	const kuVec3 d = p2 - p1;
	const float length = d.Length();
	// Coinciding anchors give no direction. The zero vector avoids a division by zero and makes
	// the force below vanish.
	const kuVec3 dir = length > 0.0f ? d * (1.0f / length) : vec3_origin;
	// This is the speed at which the anchors part or close, divided by the length and times the
	// damping. With a length of 14, a closing speed of 7 and damping 1 it gives 14 * 7 / 196 =
	// 0.5.
	const float damp = length > 0.0f ? fabsf(d * (v2 - v1)) * damping / (length * length) : 0.0f;

	float pull = 0.0f;  // along dir on body1, the opposite on body2
	if (length > restLength) {
		if (kstretch > 0.0f) {
			// With a rest length of 10, a length of 14, kstretch 2 and the 0.5 from above, the
			// pull is 4 * 4 * 2 - 0.5 = 31.5, drawing body1 towards p2.
			pull = (length - restLength) * (length - restLength) * kstretch - damp;
		}
	} else if (kcompress > 0.0f) {
		pull = -((restLength - length) * (restLength - length) * kcompress - damp);
	}
	if (pull != 0.0f) {
		body1->AddForce(p1, dir * pull);
		if (body2 != nullptr) {
			body2->AddForce(p2, dir * -pull);
		}
	}

	// the row's direction is the one the length error is corrected along, seen from body1
	kuVec3 rowDir;
	float error;
	if (length < minLength) {
		// Too short, so body1 is to move away from p2. With a minimum of 4 and a length of 3 the
		// error is 1; it is positive in both branches, as rowDir carries the sense.
		rowDir = -dir;
		error = minLength - length;
	} else if (maxLength > 0.0f && length > maxLength) {
		rowDir = dir;
		error = length - maxLength;
	} else {
		// Within the limits no row is wanted, and leaving the old one would keep correcting an
		// error that has gone.
		InitSize(0);
		return;
	}
	InitSize(1);
	// The angular half of the row is the arm from the body's origin to the anchor, crossed with
	// the direction. It makes an off-centre anchor turn the body as well as push it.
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
	// A lower bound of zero lets the row push along rowDir and not pull back, so the limit stops
	// the spring without holding it there.
	lo[0] = 0.0f;
}

void kuAFConstraint_Spring::Translate(const kuVec3& translation) {
	// An anchor on a body moves along with that body; shifting it here as well would move it
	// twice.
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
	// The white circles stand half a rest length either side of the middle. With a rest length of
	// 10 and a length of 6 they lie 2 units beyond each anchor, and the white lines below bridge
	// that gap.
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
	// The base record goes first and Restore reads it first too; the spring's own fields follow in
	// the same order in both.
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
	// A fraction of 1 means nothing was hit. DebugDraw tests it before reading the contact, so a
	// suspension that has not been evaluated yet draws nothing.
	trace.fraction = 1.0f;
	// Three is the most rows Evaluate sets up: the ground's push, the sideways friction and the
	// motor.
	InitSize(3);
	fl.allowPrimary = false;
	fl.frameConstraint = true;
}

void kuAFConstraint_Suspension::Setup(const char* newName, kuAFBody* body, const kuVec3& origin, const kuMat3& axis,
                                      kuClipModel* clipModel) {
	name = newName;
	body1 = body;
	body2 = nullptr;
	const kuMat3& bodyAxis = body->GetWorldAxis();
	// The transposed axis is the inverse of a rotation, so this takes the world placement into the
	// body's frame. The body must already be in the pose that origin and axis refer to.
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

kuVec3 kuAFConstraint_Suspension::GetWheelOrigin() const {
	// Undoes the change of frame made in Evaluate, so between steps the wheel moves and turns with
	// the body at the place the last cast gave it.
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

// Casts the wheel from the top of its travel to the bottom and, if it meets ground, sets up rows
// at the contact. A wheel in the air gets no rows.
void kuAFConstraint_Suspension::Evaluate(float invTimeStep) {
	const kuVec3& bodyOrigin = body1->GetWorldOrigin();
	const kuMat3& bodyAxis = body1->GetWorldAxis();
	const kuMat3 axis = localAxis * bodyAxis;
	const kuVec3 origin = bodyOrigin + localOrigin * bodyAxis;
	const kuVec3 start = origin + axis[2] * suspensionUp;
	const kuVec3 end = origin - axis[2] * suspensionDown;
	const float travel = suspensionUp + suspensionDown;
	const kuRotation steering(vec3_origin, axis[2], steerAngle);
	// Steering turns the wheel about the suspension's own up axis, so the direction of travel
	// along axis[2] is not changed by it.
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
	// Stored for GetWheelOrigin before the early return, so a wheel in the air still hangs at the
	// end of its cast.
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
	const float length = trace.fraction * travel;
	// With 4 up and 8 down the travel is 12. A cast stopped at fraction 0.75 went 9 units, which
	// leaves a compression of 3 and a spring part of 9 * suspensionKCompress.
	const float compression = travel - length;
	const float force =
	    compression * compression * suspensionKCompress -
	    suspensionDamping * fabsf((trace.endPos - start) * (vec3_origin - vel1)) / (length * length + 1.0f);

	// The sizes must be set before any row is written; the motor's row exists just while the motor
	// is on.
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
	// The spring works through the upper bound: the ground can push along its normal with at most
	// this force, so the body sinks until the compression is enough to carry it.
	hi[0] = force;

	// Taking out the part along the normal lays the wheel's side axis flat on the ground. If that
	// axis points straight along the normal nothing is left, and the direction stays zero instead
	// of becoming invalid.
	kuVec3 rolling = wheelAxis[1] - (wheelAxis[1] * n) * n;
	NormalizeOrKeepZero(rolling);
	setRow(1, rolling, r.Cross(rolling));
	c1[1] = 0.0f;
	const float scale = physics != nullptr ? physics->GetContactFrictionScale() : 1.0f;
	lo[1] = -friction * scale;
	hi[1] = friction * scale;
	boxConstraint = this;
	boxIndex[0] = -1;
	// Row 1 refers to row 0, which makes its bounds follow the ground's push, so a more heavily
	// loaded wheel grips harder. The entries of -1 leave the other rows with their own bounds.
	boxIndex[1] = 0;

	if (motorEnabled) {
		kuVec3 drive = wheelAxis[0] - (wheelAxis[0] * n) * n;
		NormalizeOrKeepZero(drive);
		// The negated direction and the positive motorVelocity belong together; changing the sign
		// of one alone would drive the wheel the other way.
		setRow(2, -drive, -r.Cross(drive));
		c1[2] = motorVelocity;
		// The bounds are equal both ways, so the motor brakes towards motorVelocity with the same
		// force it accelerates with.
		lo[2] = -motorForce;
		hi[2] = motorForce;
		boxIndex[2] = -1;
	}
}
