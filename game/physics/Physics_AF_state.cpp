// The articulated figure's state: settings, clip models and bounds, forces, motion, clip queries,
// binding, pushing and snapshots.

#include <cmath>
#include <cstring>

#include "game/Game_local.h"
#include "game/SysCvar.h"
#include "game/physics/Clip.h"
#include "game/physics/Physics_AF.h"
#include "kulib/BitMsg.h"
#include "kulib/math/Quat.h"
#include "kulib/math/Rotation.h"

namespace {

const float MAX_IMPULSE = 100000.0f;

// Shortens a vector to maxLength and keeps its direction: (3, 4, 0) with a limit of 2.5 becomes
// (1.5, 2, 0). The square root is taken just when the vector is too long, so a zero vector is not
// divided by its length.
kuVec3 Truncated(const kuVec3& v, float maxLength) {
	const float lengthSqr = v.LengthSqr();
	if (lengthSqr > maxLength * maxLength) {
		return v * (maxLength / sqrtf(lengthSqr));
	}
	return v;
}

}  // namespace

// ---- settings

void kuPhysics_AF::SetDefaultFriction(float linear, float angular, float contact) {
	// One value outside 0 to 1 rejects all three, so the figure does not end up with a mix of old
	// and new settings.
	if (linear < 0.0f || linear > 1.0f || angular < 0.0f || angular > 1.0f || contact < 0.0f || contact > 1.0f) {
		return;
	}
	linearFriction = linear;
	angularFriction = angular;
	contactFriction = contact;
}

void kuPhysics_AF::SetSuspendSpeed(const kuVec2& velocity, const kuVec2& acceleration) {
	suspendVelocity = velocity;
	suspendAcceleration = acceleration;
}

void kuPhysics_AF::SetSuspendTolerance(const float noMoveTimeSeconds, const float translationTolerance,
                                       const float rotationTolerance) {
	noMoveTime = noMoveTimeSeconds;
	noMoveTranslation = translationTolerance;
	noMoveRotation = rotationTolerance;
}

void kuPhysics_AF::SetSuspendTime(const float minTime, const float maxTime) {
	minMoveTime = minTime;
	maxMoveTime = maxTime;
}

void kuPhysics_AF::SetJointFrictionDent(const float dent, const float start, const float end) {
	// Start and end are in seconds of game time, as ApplyFriction converts its milliseconds before
	// comparing. The scale is left alone here and follows at the next ApplyFriction.
	jointFrictionDent.dent = dent;
	jointFrictionDent.start = start;
	jointFrictionDent.end = end;
}

void kuPhysics_AF::SetContactFrictionDent(const float dent, const float start, const float end) {
	contactFrictionDent.dent = dent;
	contactFrictionDent.start = start;
	contactFrictionDent.end = end;
}

// The first positive value wins: the running dent, then the figure's own scale, then the cvar,
// then 1. Zero therefore means "not set" at each level and does not switch friction off.
float kuPhysics_AF::GetJointFrictionScale() const {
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

// Same order of precedence as for the joints. A suspension's Evaluate also reads it, for its
// sideways friction.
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
	// Zero tells the scale getters that no dent is running. The strict comparisons also mean that
	// past this point end is greater than start, so halfTime cannot be zero.
	if (!(t > dent.start && t < dent.end)) {
		return 0.0f;
	}
	const float halfTime = (dent.end - dent.start) * 0.5f;
	if (t < dent.start + halfTime) {
		return 1.0f - (t - dent.start) * (1.0f - dent.dent) / halfTime;
	}
	return dent.dent + (t - dent.start - halfTime) * (1.0f - dent.dent) / halfTime;
}

// Expects a time step above zero, as it is inverted below.
void kuPhysics_AF::ApplyFriction(float timeStep, float endTimeMSec) {
	if (af_skipFriction.GetBool()) {
		return;
	}
	const float t = endTimeMSec * 0.001f;
	// Both scales are refreshed before the constraints run, because constraints that ask the
	// figure for its friction scale get these values first.
	jointFrictionDent.scale = DentScale(jointFrictionDent, t);
	contactFrictionDent.scale = DentScale(contactFrictionDent, t);
	const float invTimeStep = 1.0f / timeStep;
	for (kuAFConstraint* constraint : primaryConstraints) {
		constraint->ApplyFriction(invTimeStep);
	}
	for (kuAFConstraint* constraint : auxiliaryConstraints) {
		constraint->ApplyFriction(invTimeStep);
	}
	for (int i = 0; i < frameConstraints.Num(); i++) {
		frameConstraints[i]->ApplyFriction(invTimeStep);
	}
}

// ---- clip models and bounds

void kuPhysics_AF::LinkBodyClipModel(kuAFBody* body) {
	// Takes the pose from the body's current state and keeps the clip model's id, which DebugDraw
	// passes on as the body's number. Code that changes a pose has to call this, or collision goes
	// on seeing the old place.
	body->clipModel->Link(gameLocal.clip, self, body->clipModel->GetId(), body->current->worldOrigin,
	                      body->current->worldAxis);
}

void kuPhysics_AF::UpdateClipModels() {
	for (kuAFBody* body : bodies) {
		LinkBodyClipModel(body);
	}
}

kuClipModel* kuPhysics_AF::GetClipModel(int id) const {
	return id >= 0 && id < bodies.Num() ? bodies[id]->clipModel : nullptr;
}

void kuPhysics_AF::SetMass(float mass, int id) {
	if (id < 0 || id >= bodies.Num()) {
		forcedTotalMass = mass;
	}
	changed = true;
}

float kuPhysics_AF::GetMass(int id) const {
	// An id outside the list, such as -1, stands for the whole figure. The contents and bounds
	// methods below treat ids the same way.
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
	// For the whole figure the bodies' flags are combined, so a set bit says that at least one
	// body has it.
	int contents = 0;
	for (const kuAFBody* body : bodies) {
		contents |= body->clipModel->GetContents();
	}
	return contents;
}

kuBounds kuPhysics_AF::ComputeBounds(int id) const {
	if (id >= 0 && id < bodies.Num()) {
		return bodies[id]->clipModel->GetBounds();
	}
	if (bodies.Num() == 0) {
		return bounds_zero;
	}
	const AFBodyState_s* root = bodies[0]->current;
	// Whole-figure bounds are expressed in the first body's frame. That body's own box needs no
	// change; the others are brought over by their pose relative to it.
	const kuMat3 toRoot = root->worldAxis.Transpose();
	kuBounds all = bodies[0]->clipModel->GetBounds();
	for (int i = 1; i < bodies.Num(); i++) {
		const AFBodyState_s* st = bodies[i]->current;
		kuBounds b;
		// Multiplying by the transposed root axis removes the root's rotation from both the offset
		// and the axis. A body 10 units along the root's first axis ends up at (10, 0, 0), however
		// the root is turned in the world.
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
	// These boxes are already in world space, so they can be joined without a transformation.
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
	// The reference returned points to this thread's record. The next whole-figure call on the
	// same thread overwrites it, even for another figure, so a caller that needs two results must
	// copy the first.
	figureBounds = ComputeBounds(id);
	return figureBounds;
}

const kuBounds& kuPhysics_AF::GetAbsBounds(int id) const {
	if (id >= 0 && id < bodies.Num()) {
		return bodies[id]->clipModel->GetAbsBounds();
	}
	// Separate from the record in GetBounds, so a caller may hold one result of each kind at a
	// time.
	thread_local kuBounds figureAbsBounds;
	figureAbsBounds = ComputeAbsBounds(id);
	return figureAbsBounds;
}

int kuPhysics_AF::GetTime() const {
	return gameLocal.time;
}

// ---- forces, impulses and rest

void kuPhysics_AF::GetImpactInfo(const int id, const kuVec3& point, impactInfo_s* info) const {
	if (id < 0 || id >= bodies.Num()) {
		// An unknown body reports zero inverse mass and inertia, which to a collision response
		// reads as something that cannot be moved.
		memset(info, 0, sizeof(*info));
		return;
	}
	const kuAFBody* body = bodies[id];
	const kuMat3& axis = body->current->worldAxis;
	info->invMass = 1.0f / body->mass;
	// The stored tensor is in the body's frame. Transposed axis on one side and axis on the other
	// turn it into world space, where the point and the impulse are given.
	info->invInertiaTensor = axis.Transpose() * body->inverseInertiaTensor * axis;
	// This is the arm from the body's origin to the point, not the point itself.
	info->position = point - body->current->worldOrigin;
	info->velocity = body->GetPointVelocity(point);
}

void kuPhysics_AF::ApplyImpulse(const int id, const kuVec3& point, const kuVec3& impulse) {
	if (id < 0 || id >= bodies.Num() || noImpact) {
		return;
	}
	// Comparing squares avoids a square root. An impulse exactly at the threshold still counts; a
	// weaker one neither moves nor wakes the figure.
	if (impulse.LengthSqr() < impulseThreshold * impulseThreshold) {
		return;
	}
	kuAFBody* body = bodies[id];
	const kuMat3& axis = body->current->worldAxis;
	const kuMat3 invWorldInertia = axis.Transpose() * body->inverseInertiaTensor * axis;
	// The change in velocity is immediate, unlike AddForce, whose effect waits for the next step.
	LinearPart(body->current->spatialVelocity) += Truncated(impulse, MAX_IMPULSE) * body->invMass;
	// The turning part uses the impulse before shortening and is then limited by itself. An
	// impulse of ordinary size far from the body's origin can therefore reach this limit alone.
	const kuVec3 angular = (point - body->current->worldOrigin).Cross(impulse);
	AngularPart(body->current->spatialVelocity) += invWorldInertia * Truncated(angular, MAX_IMPULSE);
	Activate();
}

void kuPhysics_AF::AddForce(const int id, const kuVec3& point, const kuVec3& force) {
	if (noImpact || id < 0 || id >= bodies.Num()) {
		return;
	}
	bodies[id]->AddForce(point, force);
	Activate();
}

void kuPhysics_AF::Activate() {
	// Gravity is added just on the change from rest to awake. Without this test, each call on a
	// moving figure would add another helping of weight for the next step.
	if (current.atRest >= 0) {
		// a resting figure has no forces left; gravity comes back with the first step
		for (kuAFBody* body : bodies) {
			LinearPart(body->current->externalForce) += gravityVector * body->mass;
		}
		current.activateTime = 0.0f;
	}
	current.atRest = -1;
	// Also done for a figure that is already awake: any push starts its count towards rest again.
	current.noMoveTime = 0.0f;
	if (self != nullptr) {
		self->BecomeActive(TF_PHYSICS);
	}
}

void kuPhysics_AF::PutToRest() {
	Rest();
}

bool kuPhysics_AF::IsPushable() const {
	if (noImpact) {
		return false;
	}
	// A figure bound to a master moves with it, so it takes pushes just when forcePushable says
	// so.
	return masterBody != nullptr ? forcePushable : true;
}

void kuPhysics_AF::SaveState() {
	saved = current;
	for (kuAFBody* body : bodies) {
		// Copies the state itself and not the pointer, so later changes through current leave the
		// saved one alone. SetPushed measures its motion from this copy.
		body->saved = *body->current;
	}
}

void kuPhysics_AF::RestoreState() {
	current = saved;
	for (kuAFBody* body : bodies) {
		*body->current = body->saved;
	}
	// The contacts belonged to the pose that was just replaced, so they are found again for the
	// restored one.
	EvaluateContacts();
}

// ---- moving the whole figure

void kuPhysics_AF::Translate(const kuVec3& translation, int) {
	// When the world constraints are not locked, their anchors move along and the figure keeps its
	// shape and attachments. When locked, they stay behind and will pull the figure back towards
	// them.
	if (!worldConstraintsLocked) {
		for (kuAFConstraint* constraint : constraints) {
			constraint->Translate(translation);
		}
	}
	for (kuAFBody* body : bodies) {
		body->current->worldOrigin += translation;
	}
	Activate();
	// The clip models are linked after the origins have changed, since linking reads them.
	UpdateClipModels();
}

void kuPhysics_AF::Rotate(const kuRotation& rotation, int) {
	if (!worldConstraintsLocked) {
		for (kuAFConstraint* constraint : constraints) {
			constraint->Rotate(rotation);
		}
	}
	const kuMat3& R = rotation.ToMat3();
	const kuVec3& center = rotation.GetOrigin();
	for (kuAFBody* body : bodies) {
		AFBodyState_s* st = body->current;
		// Each body circles the rotation's origin and turns by the same amount, so the figure
		// moves as one rigid piece.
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
	kuVec3 target = newOrigin;
	if (masterBody != nullptr) {
		// While bound, the caller's origin is relative to the master and is turned into world
		// space first. SetAxis does the same with its axis.
		target = masterBody->current->worldOrigin + newOrigin * masterBody->current->worldAxis;
	}
	// The whole figure moves by what the first body lacks. If that body is at (10, 0, 0) and
	// should be at (15, 0, 0), each body moves 5 along x.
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
	// This is the turn that leads from the present axis to the wanted one: the root axis times its
	// own transpose cancels out and leaves target.
	kuRotation rotation = (root->worldAxis.Transpose() * target).ToRotation();
	// Turning about the first body's origin leaves that body in place while the others swing
	// around it.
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
	if (id < 0 || id >= bodies.Num()) {
		return;
	}
	// Sets the one body named by id; the others follow through their constraints in later steps.
	// There is no whole-figure form, so an id outside the list does nothing.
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
	// Moves each body on its own and keeps the earliest hit, which is as far as the whole figure
	// can go. With a clip model given, the bodies are tested against that model alone.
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
			gameLocal.clip.TranslationModel(tr, st->worldOrigin, st->worldOrigin + translation, body->clipModel,
			                                st->worldAxis, body->clipMask, model->Handle(), model->GetOrigin(),
			                                model->GetAxis());
		} else {
			gameLocal.clip.Translation(tr, st->worldOrigin, st->worldOrigin + translation, body->clipModel,
			                           st->worldAxis, body->clipMask, self);
		}
		// On a tie the body that comes first in the list keeps the result. If nothing is hit, the
		// cleared record with fraction 1 remains.
		if (tr.fraction < results.fraction) {
			results = tr;
		}
	}
	// The winning trace holds the end position of the body that hit. Callers get the first body's
	// instead, in line with GetOrigin, while the contact still describes the real hit.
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
	kuRotation partial = rotation;
	// Scaling shortens the angle: a turn of 90 degrees stopped at fraction 0.5 leaves 45. The
	// first body's end pose is then worked out from that shorter turn.
	partial.Scale(results.fraction);
	results.endPos = partial * bodies[0]->current->worldOrigin;
	results.endAxis = bodies[0]->current->worldAxis * partial.ToMat3();
}

int kuPhysics_AF::ClipContents(const kuClipModel* model) const {
	int contents = 0;
	for (const kuAFBody* body : bodies) {
		if (!body->clipModel->IsTraceModel()) {
			continue;
		}
		const AFBodyState_s* st = body->current;
		if (model != nullptr) {
			// The mask of -1 has every bit set, so all contents are reported and not just those in
			// the body's clipMask.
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
	// Linking uses the current poses, so bodies that moved while unlinked come back at their new
	// places.
	UpdateClipModels();
}

// ---- binding and pushing

void kuPhysics_AF::SetMaster(kuEntity* master, const bool) {
	// Binds the figure to a master, or releases it when master is null. The master's pose is held
	// in a body of its own, so constraints to the world can treat it like any other body.
	if (master != nullptr) {
		kuVec3 masterOrigin;
		kuMat3 masterAxis;
		if (self != nullptr) {
			self->GetMasterPosition(masterOrigin, masterAxis);
		} else {
			masterOrigin.Zero();
			masterAxis.Identity();
		}
		// The anchors are converted just on the first binding. A later call finds the master body
		// in place and merely updates its pose, as the anchors are in its frame already.
		if (masterBody == nullptr) {
			masterBody = new kuAFBody();
			// what was in world space now lives in the master's frame
			const kuRotation toMaster = masterAxis.Transpose().ToRotation();
			for (kuAFConstraint* constraint : constraints) {
				if (IsWorldAttached(constraint)) {
					// Offset first, then rotation: this is the inverse of the master's placement.
					// For a master at (10, 0, 0) without rotation, an anchor at (12, 0, 0) becomes
					// (2, 0, 0).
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
				// The release goes the other way round, rotation first and then offset, which
				// brings each anchor back to world space where the master stands now.
				constraint->Rotate(toWorld);
				constraint->Translate(masterBody->current->worldOrigin);
			}
		}
		// Deleted after the loop, because the loop still reads its origin.
		delete masterBody;
		masterBody = nullptr;
		Activate();
	}
}

// Derives a push velocity from how far the first body went since SaveState, so the state has to be
// saved before the push. The time is in milliseconds and must not be zero.
void kuPhysics_AF::SetPushed(int deltaTime) {
	if (bodies.Num() == 0) {
		return;
	}
	const kuAFBody* body = bodies[0];
	const kuRotation rotation = (body->saved.worldAxis.Transpose() * body->current->worldAxis).ToRotation();
	const float k = 1.0f / (deltaTime * 0.001f);
	// A move of 8 units in 16 ms gives k = 62.5 and adds 500 units per second. The result is added
	// to what is there, so several pushes build up.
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

// One sign bit plus exponent and mantissa, the size of one velocity component in the message.
// ReadFromSnapshot needs it to work out how long a body's record is.
const int AF_VELOCITY_BITS = 1 + AF_VELOCITY_EXPONENT_BITS + AF_VELOCITY_MANTISSA_BITS;

float KeepIfNotFinite(const float value, const float kept) {
	return std::isfinite(value) ? value : kept;
}

// The axis of a compressed quaternion from a peer: one that is not a number keeps the body's axis, and
// one longer than a unit quaternion is scaled back onto it, so the matrix stays a rotation.
kuMat3 SnapshotAxis(kuCQuat quat, const kuMat3& kept) {
	// In double precision the squares of even the largest floats stay finite, so the test below
	// rejects just components that were infinite or not a number themselves.
	const double x = quat.x, y = quat.y, z = quat.z;
	const double lengthSqr = x * x + y * y + z * z;
	if (!std::isfinite(lengthSqr)) {
		return kept;
	}
	// The fourth component is left out of the message and follows from the other three, which
	// works just up to a length of 1. A received (2, 0, 0) becomes (1, 0, 0), with about zero for
	// the fourth.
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

// ReadFromSnapshot reads the same fields with the same bit widths in the same order, so the two
// have to change together. lastTimeStep is not sent, and the receiver keeps its own.
void kuPhysics_AF::WriteToSnapshot(kuBitMsg& msg) const {
	msg.WriteLong(current.atRest);
	msg.WriteFloat(current.noMoveTime);
	msg.WriteFloat(current.activateTime);
	for (int i = 0; i < 6; i++) {
		msg.WriteFloat(current.pushVelocity[i], AF_VELOCITY_EXPONENT_BITS, AF_VELOCITY_MANTISSA_BITS);
	}
	// One byte carries the low eight bits of the count, so 300 bodies are sent as 44. The reader
	// masks its own count in the same way before comparing.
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
	// The header goes into a copy, so that a message refused below leaves the figure as it was.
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
	// Checked for all bodies at once, before the first is touched, so the figure is not left half
	// updated. The 64-bit bodyBits makes the product 64 bits wide as well.
	if (in.GetRemainingReadBits() < bodies.Num() * bodyBits) {
		return;
	}
	current = state;
	for (kuAFBody* body : bodies) {
		AFBodyState_s* st = body->current;
		for (int i = 0; i < 3; i++) {
			// A bad component is replaced alone: the body keeps its old value on that axis and
			// takes the others from the message.
			st->worldOrigin[i] = KeepIfNotFinite(in.ReadFloat(), st->worldOrigin[i]);
		}
		kuCQuat quat;
		quat.x = in.ReadFloat();
		quat.y = in.ReadFloat();
		quat.z = in.ReadFloat();
		for (int i = 0; i < 6; i++) {
			st->spatialVelocity[i] = in.ReadFloat(AF_VELOCITY_EXPONENT_BITS, AF_VELOCITY_MANTISSA_BITS);
		}
		// The body's present axis is passed along as the fallback for an unusable quaternion.
		st->worldAxis = SnapshotAxis(quat, st->worldAxis);
	}
	// The poses were written straight into the bodies, so the clip models have to be linked at the
	// new places.
	UpdateClipModels();
}
