/*
 * Moves an entity along a path given as a function of time: a spline, an interpolation or an
 * extrapolation for the position, and one of the latter two for the angles. The setters store a
 * description and wake the entity; Evaluate samples it at the end time into a local pose, applies
 * the master's pose, pushes what is in the way if the mover is a pusher, and links the clip model.
 * A blocked push puts the old pose back. Snapshots go another way: ReadFromSnapshot keeps the last
 * two poses and Interpolate blends between them. The object owns its clip model and current
 * spline, while `saved` may share the spline pointer.
 */
#include "game/physics/Physics_Parametric.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "game/Entity.h"
#include "game/Game_local.h"
#include "game/SaveGame.h"
#include "game/physics/Clip.h"
#include "kulib/BitMsg.h"

CLASS_DECLARATION(kuPhysics_Base, kuPhysics_Parametric)
END_CLASS

namespace {

// Every mover answers its velocities in these, as the interface's callers expect a reference.
kuVec3 curLinearVelocity;
// Both vectors are shared by all movers, so a returned reference changes with the next query to
// any mover; copy the value before asking another.
kuVec3 curAngularVelocity;

// A duration of 0 marks an interpolation as unused: HasDuration then fails and Evaluate falls back
// to the extrapolation.
template <class T>
void ClearInterpolation(kuAccelDecelInterpolation<T>& interpolation) {
	interpolation.Init(0, 0, 0, 0, T(), T());
}

template <class T>
bool HasDuration(const kuAccelDecelInterpolation<T>& interpolation) {
	return interpolation.GetDuration() != 0;
}

}  // namespace

kuPhysics_Parametric::kuPhysics_Parametric()
    : isPusher(false), clipModel(nullptr), pushFlags(0), isBlocked(false), hasMaster(false), isOrientated(false) {
	current.time = gameLocal.time;
	current.atRest = -1;
	current.origin.Zero();
	current.angles.Zero();
	current.axis = mat3_identity;
	current.localOrigin.Zero();
	current.localAngles.Zero();
	current.linearExtrapolation.Init(0, 0, vec3_origin, vec3_origin, vec3_origin, EXTRAPOLATE_NONE);
	current.angularExtrapolation.Init(0, 0, kuAngles(0, 0, 0), kuAngles(0, 0, 0), kuAngles(0, 0, 0), EXTRAPOLATE_NONE);
	ClearInterpolation(current.linearInterpolation);
	ClearInterpolation(current.angularInterpolation);
	current.spline = nullptr;
	// An acceleration of 1 and a deceleration of 1 fill the duration of 2. Evaluate does not read
	// this while there is no spline.
	current.splineInterpolate.Init(0, 1, 1, 2, 0.0f, 0.0f);
	current.useSplineAngles = false;
	// Copied once `current` is complete, so that a RestoreState without an earlier SaveState finds
	// defined values.
	saved = current;
	previous.origin.Zero();
	previous.axis = kuQuat(0, 0, 0, 1);
	// Both snapshot poses start out equal, at the origin with the identity rotation.
	next = previous;
	memset(&pushResults, 0, sizeof(pushResults));
}

// Only current.spline is deleted: saved.spline may be the same pointer, and deleting both would
// free it twice.
kuPhysics_Parametric::~kuPhysics_Parametric() {
	delete clipModel;
	clipModel = nullptr;
	delete current.spline;
	current.spline = nullptr;
}

void kuPhysics_Parametric::Link() {
	if (clipModel != nullptr) {
		clipModel->Link(gameLocal.clip, self, 0, current.origin, current.axis);
	}
}

// Without an entity the answer is the zero origin and the identity axis, so callers can apply the
// transform without a test of their own.
void kuPhysics_Parametric::MasterPosition(kuVec3& masterOrigin, kuMat3& masterAxis) const {
	masterOrigin.Zero();
	masterAxis = mat3_identity;
	if (self != nullptr) {
		self->GetMasterPosition(masterOrigin, masterAxis);
	}
}

void kuPhysics_Parametric::Activate() {
	current.atRest = -1;
	if (self != nullptr) {
		self->BecomeActive(TF_PHYSICS);
	}
}

// ---- descriptions

void kuPhysics_Parametric::SetLinearExtrapolation(int type, int time, int duration, const kuVec3& base,
                                                  const kuVec3& speed, const kuVec3& baseSpeed) {
	current.time = gameLocal.time;
	// Mind the order: this method takes speed before baseSpeed, while Init takes baseSpeed before
	// speed.
	current.linearExtrapolation.Init(time, duration, base, baseSpeed, speed, type);
	// Only the local origin changes here; the world origin and the clip model follow at the next
	// Evaluate.
	current.localOrigin = base;
	Activate();
}

void kuPhysics_Parametric::SetAngularExtrapolation(int type, int time, int duration, const kuAngles& base,
                                                   const kuAngles& speed, const kuAngles& baseSpeed) {
	current.time = gameLocal.time;
	// Base speed and speed change places here too.
	current.angularExtrapolation.Init(time, duration, base, baseSpeed, speed, type);
	current.localAngles = base;
	Activate();
}

void kuPhysics_Parametric::SetLinearInterpolation(int time, int accelTime, int decelTime, int duration,
                                                  const kuVec3& startPos, const kuVec3& endPos) {
	current.time = gameLocal.time;
	// As long as its duration is not 0, the interpolation takes precedence over the linear
	// extrapolation in Evaluate, even after its end time. Going back to an extrapolation therefore
	// needs the interpolation cleared, as SetLinearVelocity does.
	current.linearInterpolation.Init(time, accelTime, decelTime, duration, startPos, endPos);
	current.localOrigin = startPos;
	Activate();
}

void kuPhysics_Parametric::SetAngularInterpolation(int time, int accelTime, int decelTime, int duration,
                                                   const kuAngles& startAng, const kuAngles& endAng) {
	current.time = gameLocal.time;
	current.angularInterpolation.Init(time, accelTime, decelTime, duration, startAng, endAng);
	current.localAngles = startAng;
	Activate();
}

// Takes ownership of the spline, which must be another object than the installed one, as that is
// deleted before the new one is used. Null removes the path.
void kuPhysics_Parametric::SetSpline(kuCurve_Spline<kuVec3>* spline, int accelTime, int decelTime,
                                     bool useSplineAngles) {
	// the saved state shares the old spline: it takes the new one, so that a restore finds no freed path
	if (saved.spline == current.spline) {
		saved.spline = spline;
	}
	delete current.spline;
	current.spline = spline;
	if (spline != nullptr && spline->GetKeyCount() > 0) {
		const float startTime = spline->GetKeyTime(0);
		const float endTime = spline->GetKeyTime(spline->GetKeyCount() - 1);
		const float length = spline->ArcLengthAt(endTime);
		// The interpolation runs over arc length, so the easing sets the speed along the path
		// however the keys are spaced. Keys from 1000 to 3000 on a curve 500 long give start 1000,
		// duration 2000 and a value going from 0 to 500.
		current.splineInterpolate.Init(static_cast<int>(startTime), accelTime, decelTime,
		                               static_cast<int>(endTime - startTime), 0.0f, length);
	}
	current.useSplineAngles = useSplineAngles;
	Activate();
}

// ---- clip model

void kuPhysics_Parametric::SetClipModel(kuClipModel* model, float, int, bool freeOld) {
	if (model == nullptr) {
		gameLocal.Error("kuPhysics_Parametric::SetClipModel: clip model is none");
	}
	// With freeOld false the old model passes back to the caller; setting the same model again
	// only links it anew. The destructor deletes whichever model is set last.
	if (clipModel != nullptr && clipModel != model && freeOld) {
		delete clipModel;
	}
	clipModel = model;
	Link();
}

void kuPhysics_Parametric::SetContents(int contents, int) {
	if (clipModel != nullptr) {
		clipModel->SetContents(contents);
	}
}

int kuPhysics_Parametric::GetContents(int) const {
	return clipModel != nullptr ? clipModel->GetContents() : 0;
}

const kuBounds& kuPhysics_Parametric::GetBounds(int id) const {
	return clipModel != nullptr ? clipModel->GetBounds() : kuPhysics_Base::GetBounds(id);
}

const kuBounds& kuPhysics_Parametric::GetAbsBounds(int id) const {
	return clipModel != nullptr ? clipModel->GetAbsBounds() : kuPhysics_Base::GetAbsBounds(id);
}

void kuPhysics_Parametric::DisableClip() {
	if (clipModel != nullptr) {
		clipModel->Disable();
	}
}

void kuPhysics_Parametric::EnableClip() {
	if (clipModel != nullptr) {
		clipModel->Enable();
	}
}

// Lasts only until the next Link, which Evaluate, SetOrigin, SetAxis and RestoreState all call.
void kuPhysics_Parametric::UnlinkClip() {
	if (clipModel != nullptr) {
		clipModel->Unlink();
	}
}

void kuPhysics_Parametric::LinkClip() {
	Link();
}

// ---- evaluation

bool kuPhysics_Parametric::TestIfAtRest() const {
	// Judges by current.time, so Evaluate has to store the end time before it asks.
	const parametricPState_s& c = current;
	// EXTRAPOLATE_NO_STOP is a flag on top of the type and is masked out, so a type of none counts
	// as no motion with or without it.
	if ((c.linearExtrapolation.GetExtrapolationType() & ~EXTRAPOLATE_NO_STOP) == EXTRAPOLATE_NONE &&
	    (c.angularExtrapolation.GetExtrapolationType() & ~EXTRAPOLATE_NO_STOP) == EXTRAPOLATE_NONE &&
	    !HasDuration(c.linearInterpolation) && !HasDuration(c.angularInterpolation) && c.spline == nullptr) {
		return true;
	}
	if (!c.linearExtrapolation.IsDone(c.time) || !c.angularExtrapolation.IsDone(c.time)) {
		return false;
	}
	if (c.time < c.linearInterpolation.GetEndTime() || c.time < c.angularInterpolation.GetEndTime()) {
		return false;
	}
	if (c.spline != nullptr) {
		return c.spline->IsDone(static_cast<float>(c.time));
	}
	return true;
}

// The local pose depends on the end time alone, not on the step length or the pose before, so
// uneven ticks add up no error. Answers whether the world pose changed, and false when blocked.
bool kuPhysics_Parametric::Evaluate(int, int endTimeMSec) {
	isBlocked = false;
	const kuVec3 oldLocalOrigin = current.localOrigin;
	// The old pose serves twice: as the start of the push, and as the state to return to when the
	// push is blocked.
	const kuVec3 oldOrigin = current.origin;
	const kuAngles oldLocalAngles = current.localAngles;
	const kuAngles oldAngles = current.angles;
	const kuMat3 oldAxis = current.axis;

	// Cleared first because the interpolation and extrapolation values below are added with +=.
	current.localOrigin.Zero();
	current.localAngles.Zero();

	if (current.spline != nullptr) {
		// Two lookups: the eased interpolation turns time into distance travelled, and the spline
		// turns that distance into its own time, at which the position is read.
		const float length = current.splineInterpolate.GetCurrentValue(endTimeMSec);
		const float t = current.spline->GetTimeForLength(length, 0.01f);
		current.localOrigin = current.spline->GetCurrentValue(t);
		if (current.useSplineAngles) {
			// The angles follow the direction of travel. The angular interpolation or
			// extrapolation is still added below and so acts as an offset to them.
			current.localAngles = current.spline->GetCurrentFirstDerivative(t).ToAngles();
		}
	} else if (HasDuration(current.linearInterpolation)) {
		current.localOrigin += current.linearInterpolation.GetCurrentValue(endTimeMSec);
	} else {
		current.localOrigin += current.linearExtrapolation.GetCurrentValue(endTimeMSec);
	}

	if (HasDuration(current.angularInterpolation)) {
		current.localAngles += current.angularInterpolation.GetCurrentValue(endTimeMSec);
	} else {
		current.localAngles += current.angularExtrapolation.GetCurrentValue(endTimeMSec);
	}
	// Brings the sum back into one turn: 370 degrees becomes 10.
	current.localAngles.Normalize360();

	current.origin = current.localOrigin;
	current.angles = current.localAngles;
	current.axis = current.localAngles.ToMat3();

	if (hasMaster) {
		kuVec3 masterOrigin;
		kuMat3 masterAxis;
		MasterPosition(masterOrigin, masterAxis);
		if (masterAxis != mat3_identity) {
			// Vectors are rows, so multiplying by the master's axis turns local into world space.
			// The position turns with the master in any case; the mover's own axis does so only
			// when orientated.
			current.origin = current.origin * masterAxis + masterOrigin;
			if (isOrientated) {
				current.axis *= masterAxis;
				current.angles = current.axis.ToAngles();
			}
		} else {
			current.origin += masterOrigin;
		}
	}

	// a pusher pushes as its owner, through the owner's clip model
	if (isPusher && clipModel != nullptr && self != nullptr) {
		gameLocal.push.ClipPush(pushResults, self, pushFlags, oldOrigin, oldAxis, current.origin, current.axis);
		// A fraction below 1 means the push was stopped on the way. The step is then undone as a
		// whole, not left part done, and the model is linked at the old pose to match.
		// current.time also stays behind, which lets a following UpdateTime measure the time lost.
		if (pushResults.fraction < 1.0f) {
			clipModel->Link(gameLocal.clip, self, 0, oldOrigin, oldAxis);
			current.localOrigin = oldLocalOrigin;
			current.origin = oldOrigin;
			current.localAngles = oldLocalAngles;
			current.angles = oldAngles;
			current.axis = oldAxis;
			isBlocked = true;
			return false;
		}
		// Taken from the axis again after the push, so that angles and axis agree.
		current.angles = current.axis.ToAngles();
	}

	Link();
	current.time = endTimeMSec;

	if (TestIfAtRest()) {
		// Rest is decided after the pose was sampled and linked, so a mover whose path ends within
		// this tick still reaches its end position.
		current.atRest = gameLocal.time;
		if (self != nullptr) {
			self->BecomeInactive(TF_PHYSICS);
		}
	}
	return current.origin != oldOrigin || current.axis != oldAxis;
}

namespace {

// Times shifted with wrapping, as restored times may sit anywhere in the int range.
int Shifted(int time, int leap) {
	// Signed overflow is undefined in C++, whereas unsigned sums wrap: 2147483647 shifted by 1
	// becomes -2147483648.
	return static_cast<int>(static_cast<uint32_t>(time) + static_cast<uint32_t>(leap));
}

}  // namespace

// Shifts the whole path by the time since the last completed evaluation, so the mover goes on from
// where it stopped. With current.time 1000 and an end time of 1050 the leap is 50: a move begun at
// 800 now begins at 850 and is still 200 ms under way.
void kuPhysics_Parametric::UpdateTime(int endTimeMSec) {
	const int leap = static_cast<int>(static_cast<uint32_t>(endTimeMSec) - static_cast<uint32_t>(current.time));
	current.time = endTimeMSec;
	current.linearExtrapolation.SetStartTime(Shifted(current.linearExtrapolation.GetStartTime(), leap));
	current.angularExtrapolation.SetStartTime(Shifted(current.angularExtrapolation.GetStartTime(), leap));
	current.linearInterpolation.SetStartTime(Shifted(current.linearInterpolation.GetStartTime(), leap));
	current.angularInterpolation.SetStartTime(Shifted(current.angularInterpolation.GetStartTime(), leap));
	if (current.spline != nullptr) {
		// SetSpline took the start of the interpolation from the first key, so the key times and
		// that start must shift together.
		current.spline->OffsetTimes(static_cast<float>(leap));
		current.splineInterpolate.SetStartTime(Shifted(current.splineInterpolate.GetStartTime(), leap));
	}
}

void kuPhysics_Parametric::RestoreState() {
	// This copies the spline pointer too, which is why SetSpline keeps saved.spline up to date
	// when it replaces a shared path.
	current = saved;
	Link();
}

// ---- placement

void kuPhysics_Parametric::SetOrigin(const kuVec3& newOrigin, int) {
	// The new origin becomes the start of the path, in the master's space when bound. With an
	// extrapolation under way the mover therefore lands at newOrigin plus the distance covered by
	// current.time.
	current.linearExtrapolation.SetStartValue(newOrigin);
	current.linearInterpolation.SetStartValue(newOrigin);
	current.localOrigin = current.linearExtrapolation.GetCurrentValue(current.time);
	if (hasMaster) {
		kuVec3 masterOrigin;
		kuMat3 masterAxis;
		MasterPosition(masterOrigin, masterAxis);
		current.origin = masterOrigin + current.localOrigin * masterAxis;
	} else {
		current.origin = current.localOrigin;
	}
	Link();
	Activate();
}

void kuPhysics_Parametric::SetAxis(const kuMat3& newAxis, int) {
	current.localAngles = newAxis.ToAngles();
	// As in SetOrigin, the new angles are the start of the motion, and the present ones are
	// sampled from it.
	current.angularExtrapolation.SetStartValue(current.localAngles);
	current.angularInterpolation.SetStartValue(current.localAngles);
	current.localAngles = current.angularExtrapolation.GetCurrentValue(current.time);
	// Unlike the position in SetOrigin, the axis takes the master's turn only when the binding is
	// orientated.
	if (hasMaster && isOrientated) {
		kuVec3 masterOrigin;
		kuMat3 masterAxis;
		MasterPosition(masterOrigin, masterAxis);
		current.axis = current.localAngles.ToMat3() * masterAxis;
		current.angles = current.axis.ToAngles();
	} else {
		current.axis = current.localAngles.ToMat3();
		current.angles = current.localAngles;
	}
	Link();
	Activate();
}

void kuPhysics_Parametric::SetLinearVelocity(const kuVec3& newLinearVelocity, int) {
	// EXTRAPOLATE_NO_STOP keeps the motion going past its duration of 0, so the velocity holds
	// until something replaces it.
	SetLinearExtrapolation(EXTRAPOLATE_LINEAR | EXTRAPOLATE_NO_STOP, gameLocal.time, 0, current.origin,
	                       newLinearVelocity, vec3_origin);
	// Without this an interpolation with a duration would still take precedence in Evaluate, and
	// the new velocity would have no effect.
	ClearInterpolation(current.linearInterpolation);
	Activate();
}

void kuPhysics_Parametric::SetAngularVelocity(const kuVec3& newAngularVelocity, int) {
	kuVec3 vec = newAngularVelocity;
	// The vector's direction is the axis and its length the rate in radians per second: (0, 0,
	// 1.5708) is a quarter turn per second about z, or 90 degrees.
	const float angle = vec.Normalize();
	const kuRotation rotation(vec3_origin, vec, angle * kuMath::M_RAD2DEG);
	// A zero vector has no axis to build a rotation from, so it is given zero speed directly.
	const kuAngles speed = angle != 0.0f ? rotation.ToAngles() : kuAngles(0, 0, 0);
	SetAngularExtrapolation(EXTRAPOLATE_LINEAR | EXTRAPOLATE_NO_STOP, gameLocal.time, 0, current.angles, speed,
	                        kuAngles(0, 0, 0));
	ClearInterpolation(current.angularInterpolation);
	Activate();
}

const kuVec3& kuPhysics_Parametric::GetLinearVelocity(int) const {
	// The speed is sampled at the game time, which can differ from current.time.
	curLinearVelocity = current.linearExtrapolation.GetCurrentSpeed(gameLocal.time);
	return curLinearVelocity;
}

const kuVec3& kuPhysics_Parametric::GetAngularVelocity(int) const {
	// Turns the rates of the three angles back into an axis times rate vector, the form
	// SetAngularVelocity takes.
	curAngularVelocity = current.angularExtrapolation.GetCurrentSpeed(gameLocal.time).ToAngularVelocity();
	return curAngularVelocity;
}

void kuPhysics_Parametric::SetMaster(kuEntity* master, const bool orientated) {
	if (master != nullptr) {
		if (!hasMaster) {
			kuVec3 masterOrigin;
			kuMat3 masterAxis;
			MasterPosition(masterOrigin, masterAxis);
			// Undoes the master's transform; for a rotation matrix the transpose is the inverse.
			// As the start value of the extrapolation it gives the same world position again in
			// Evaluate. A second call while bound changes nothing, not even isOrientated.
			current.localOrigin = (current.origin - masterOrigin) * masterAxis.Transpose();
			// Without orientation Evaluate does not apply the master's axis, so the world axis is
			// kept as it is.
			current.localAngles =
			    orientated ? (current.axis * masterAxis.Transpose()).ToAngles() : current.axis.ToAngles();
			current.linearExtrapolation.SetStartValue(current.localOrigin);
			current.angularExtrapolation.SetStartValue(current.localAngles);
			hasMaster = true;
			isOrientated = orientated;
		}
	} else if (hasMaster) {
		current.localOrigin = current.origin;
		current.localAngles = current.angles;
		// The world pose becomes the base of an extrapolation that does not move, so a mover
		// without a spline or interpolation holds the place where it was released.
		SetLinearExtrapolation(EXTRAPOLATE_NONE, 0, 0, current.origin, vec3_origin, vec3_origin);
		SetAngularExtrapolation(EXTRAPOLATE_NONE, 0, 0, current.angles, kuAngles(0, 0, 0), kuAngles(0, 0, 0));
		hasMaster = false;
	}
}

kuEntity* kuPhysics_Parametric::GetBlockingEntity() const {
	// pushResults keeps its contents from earlier pushes; isBlocked tells whether they describe a
	// block in the last evaluation.
	if (!isBlocked) {
		return nullptr;
	}
	const int num = pushResults.contact.entityNum;
	// The range test guards the array access, as the contact may hold a number that is no index
	// into it.
	return (num >= 0 && num < MAX_GENTITIES) ? gameLocal.entities[num] : nullptr;
}

// Asks the sources in the same precedence as Evaluate. A closed spline has no end and answers 0.
int kuPhysics_Parametric::GetLinearEndTime() const {
	if (current.spline != nullptr) {
		if (current.spline->GetBoundaryType() == BOUNDARY_CLOSED) {
			return 0;
		}
		return static_cast<int>(current.spline->GetKeyTime(current.spline->GetKeyCount() - 1));
	}
	if (HasDuration(current.linearInterpolation)) {
		return current.linearInterpolation.GetEndTime();
	}
	return current.linearExtrapolation.GetEndTime();
}

int kuPhysics_Parametric::GetAngularEndTime() const {
	if (HasDuration(current.angularInterpolation)) {
		return current.angularInterpolation.GetEndTime();
	}
	return current.angularExtrapolation.GetEndTime();
}

// ---- save games

namespace {

// A saved time back to milliseconds; one outside the int range or not finite is a damaged save.
int SavedTime(kuRestoreGame* savefile, float value) {
	// Written as a negated range so that NaN, which fails every comparison, also ends in the
	// error. The upper bound is exclusive because 2147483648 is one more than an int can hold; the
	// largest float below it is 2147483520.
	if (!(value >= -2147483648.0f && value < 2147483648.0f)) {
		savefile->Error("kuPhysics_Parametric::Restore: bad time %g", value);
	}
	return static_cast<int>(value);
}

template <class T>
void SaveInterpolation(kuSaveGame* savefile, const kuAccelDecelInterpolation<T>& i) {
	// Times travel as floats, which hold whole numbers exactly up to 16777216, a little over 4.6
	// hours of milliseconds.
	savefile->WriteFloat(static_cast<float>(i.GetStartTime()));
	savefile->WriteFloat(static_cast<float>(i.GetAcceleration()));
	savefile->WriteFloat(static_cast<float>(i.GetDeceleration()));
	savefile->WriteFloat(static_cast<float>(i.GetDuration()));
}

}  // namespace

// The order of these writes is the save format, and RestorePState has to read in the same order.
// The spline itself is not written, only the interpolation along it.
void kuPhysics_Parametric_SavePState(kuSaveGame* savefile, const parametricPState_s& state) {
	savefile->WriteInt(state.time);
	savefile->WriteInt(state.atRest);
	savefile->WriteBool(state.useSplineAngles);
	savefile->WriteVec3(state.origin);
	savefile->WriteAngles(state.angles);
	savefile->WriteMat3(state.axis);
	savefile->WriteVec3(state.localOrigin);
	savefile->WriteAngles(state.localAngles);

	const kuExtrapolate<kuVec3>& le = state.linearExtrapolation;
	savefile->WriteInt(le.GetExtrapolationType());
	savefile->WriteFloat(static_cast<float>(le.GetStartTime()));
	savefile->WriteFloat(static_cast<float>(le.GetDuration()));
	savefile->WriteVec3(le.GetStartValue());
	savefile->WriteVec3(le.GetBaseSpeed());
	savefile->WriteVec3(le.GetSpeed());

	const kuExtrapolate<kuAngles>& ae = state.angularExtrapolation;
	savefile->WriteInt(ae.GetExtrapolationType());
	savefile->WriteFloat(static_cast<float>(ae.GetStartTime()));
	savefile->WriteFloat(static_cast<float>(ae.GetDuration()));
	savefile->WriteAngles(ae.GetStartValue());
	savefile->WriteAngles(ae.GetBaseSpeed());
	savefile->WriteAngles(ae.GetSpeed());

	SaveInterpolation(savefile, state.linearInterpolation);
	savefile->WriteVec3(state.linearInterpolation.GetStartValue());
	savefile->WriteVec3(state.linearInterpolation.GetEndValue());
	SaveInterpolation(savefile, state.angularInterpolation);
	savefile->WriteAngles(state.angularInterpolation.GetStartValue());
	savefile->WriteAngles(state.angularInterpolation.GetEndValue());

	// the spline's duration comes before its deceleration
	const kuAccelDecelInterpolation<float>& si = state.splineInterpolate;
	savefile->WriteFloat(static_cast<float>(si.GetStartTime()));
	savefile->WriteFloat(static_cast<float>(si.GetAcceleration()));
	savefile->WriteFloat(static_cast<float>(si.GetDuration()));
	savefile->WriteFloat(static_cast<float>(si.GetDeceleration()));
	savefile->WriteFloat(si.GetStartValue());
	savefile->WriteFloat(si.GetEndValue());
}

void kuPhysics_Parametric_RestorePState(kuRestoreGame* savefile, parametricPState_s& state) {
	savefile->ReadInt(state.time);
	savefile->ReadInt(state.atRest);
	savefile->ReadBool(state.useSplineAngles);
	savefile->ReadVec3(state.origin);
	savefile->ReadAngles(state.angles);
	savefile->ReadMat3(state.axis);
	savefile->ReadVec3(state.localOrigin);
	savefile->ReadAngles(state.localAngles);

	// Values are read into locals first, since C++ does not fix the order in which function
	// arguments are evaluated; reads placed inside the Init calls could come in the wrong order.
	int type;
	float startTime, duration, accel, decel;
	kuVec3 vStart, vBase, vSpeed;
	kuAngles aStart, aBase, aSpeed;

	// The type is stored first, although Init takes it last.
	savefile->ReadInt(type);
	savefile->ReadFloat(startTime);
	savefile->ReadFloat(duration);
	savefile->ReadVec3(vStart);
	savefile->ReadVec3(vBase);
	savefile->ReadVec3(vSpeed);
	state.linearExtrapolation.Init(SavedTime(savefile, startTime), SavedTime(savefile, duration), vStart, vBase, vSpeed,
	                               type);

	savefile->ReadInt(type);
	savefile->ReadFloat(startTime);
	savefile->ReadFloat(duration);
	savefile->ReadAngles(aStart);
	savefile->ReadAngles(aBase);
	savefile->ReadAngles(aSpeed);
	state.angularExtrapolation.Init(SavedTime(savefile, startTime), SavedTime(savefile, duration), aStart, aBase,
	                                aSpeed, type);

	savefile->ReadFloat(startTime);
	savefile->ReadFloat(accel);
	savefile->ReadFloat(decel);
	savefile->ReadFloat(duration);
	savefile->ReadVec3(vStart);
	savefile->ReadVec3(vBase);  // the end value
	state.linearInterpolation.Init(SavedTime(savefile, startTime), SavedTime(savefile, accel),
	                               SavedTime(savefile, decel), SavedTime(savefile, duration), vStart, vBase);

	savefile->ReadFloat(startTime);
	savefile->ReadFloat(accel);
	savefile->ReadFloat(decel);
	savefile->ReadFloat(duration);
	savefile->ReadAngles(aStart);
	// As with the vectors above, aBase holds the end value here and not a speed.
	savefile->ReadAngles(aBase);
	state.angularInterpolation.Init(SavedTime(savefile, startTime), SavedTime(savefile, accel),
	                                SavedTime(savefile, decel), SavedTime(savefile, duration), aStart, aBase);

	float from, to;
	savefile->ReadFloat(startTime);
	savefile->ReadFloat(accel);
	savefile->ReadFloat(duration);
	savefile->ReadFloat(decel);
	savefile->ReadFloat(from);
	savefile->ReadFloat(to);
	// Init wants the deceleration before the duration, the reverse of the order in which the two
	// were just read.
	state.splineInterpolate.Init(SavedTime(savefile, startTime), SavedTime(savefile, accel), SavedTime(savefile, decel),
	                             SavedTime(savefile, duration), from, to);
	// Until a spline is installed again, Evaluate uses the interpolation or extrapolation.
	state.spline = nullptr;
}

void kuPhysics_Parametric::Save(kuSaveGame* savefile) const {
	kuPhysics_Parametric_SavePState(savefile, current);
	kuPhysics_Parametric_SavePState(savefile, saved);
	savefile->WriteBool(isPusher);
	savefile->WriteClipModel(clipModel);
	savefile->WriteInt(pushFlags);
	savefile->WriteTrace(pushResults);
	savefile->WriteBool(isBlocked);
	savefile->WriteBool(hasMaster);
	savefile->WriteBool(isOrientated);
}

void kuPhysics_Parametric::Restore(kuRestoreGame* savefile) {
	// the spline the object holds is its owner's to install again
	if (saved.spline == current.spline) {
		saved.spline = nullptr;
	}
	// RestorePState sets the spline pointers to null without freeing anything, so the old path
	// must be deleted before it runs.
	delete current.spline;
	current.spline = nullptr;
	kuPhysics_Parametric_RestorePState(savefile, current);
	kuPhysics_Parametric_RestorePState(savefile, saved);
	savefile->ReadBool(isPusher);
	kuClipModel* model = nullptr;
	savefile->ReadClipModel(model);
	// The held model is freed only when the save yields a different one; if both are the same,
	// deleting it would leave clipModel dangling.
	if (model != clipModel) {
		delete clipModel;
		clipModel = model;
	}
	savefile->ReadInt(pushFlags);
	savefile->ReadTrace(pushResults);
	savefile->ReadBool(isBlocked);
	savefile->ReadBool(hasMaster);
	savefile->ReadBool(isOrientated);
}

// ---- network

namespace {

// How far past the clip world a snapshot may place a mover.
const float SNAPSHOT_WORLD_MARGIN = 1024.0f;

// Reading moves the message's read position on, while the interface hands the message over as
// const.
float ReadRaw(const kuBitMsg& msg) {
	return const_cast<kuBitMsg&>(msg).ReadFloat();
}

}  // namespace

// Seven full floats, 224 bits: the world origin and the rotation as a quaternion, four numbers in
// place of the matrix's nine.
void kuPhysics_Parametric::WriteToSnapshot(kuBitMsg& msg) const {
	const kuQuat q = current.axis.ToQuat();
	msg.WriteFloat(current.origin.x);
	msg.WriteFloat(current.origin.y);
	msg.WriteFloat(current.origin.z);
	msg.WriteFloat(q.x);
	msg.WriteFloat(q.y);
	msg.WriteFloat(q.z);
	msg.WriteFloat(q.w);
}

void kuPhysics_Parametric::ReadFromSnapshot(const kuBitMsg& msg) {
	// The last target becomes the start of the next blend, so this has to come before next is
	// overwritten.
	previous = next;
	float v[7];
	for (float& f : v) {
		// All seven values are read before any is judged, so the read position ends up the same
		// whatever is rejected.
		f = ReadRaw(msg);
	}
	// a damaged or hostile snapshot keeps the last pose where it is not usable
	const kuBounds& world = gameLocal.clip.GetWorldBounds();
	for (int i = 0; i < 3; i++) {
		float c = std::isfinite(v[i]) ? v[i] : previous.origin[i];
		// std::clamp needs a low end that is not above the high end, so cleared bounds are left
		// out. For a world from -4096 to 4096 the origin is held within -5120 to 5120.
		if (!world.IsCleared()) {
			c = std::clamp(c, world[0][i] - SNAPSHOT_WORLD_MARGIN, world[1][i] + SNAPSHOT_WORLD_MARGIN);
		}
		next.origin[i] = c;
	}
	kuQuat q(v[3], v[4], v[5], v[6]);
	// Summed in double because the square of a large float would overflow a float. An infinite or
	// NaN component makes the sum not finite and fails the test below, as does a length under
	// about 1e-6, which is too short to scale.
	const double lengthSqr = static_cast<double>(q.x) * q.x + static_cast<double>(q.y) * q.y +
	                         static_cast<double>(q.z) * q.z + static_cast<double>(q.w) * q.w;
	if (std::isfinite(lengthSqr) && lengthSqr > 1e-12) {
		// Brings the quaternion to unit length for the blend and the matrix: (0, 0, 0, 2) has a
		// squared length of 4, a scale of 0.5 and becomes (0, 0, 0, 1).
		const float scale = static_cast<float>(1.0 / std::sqrt(lengthSqr));
		next.axis = kuQuat(q.x * scale, q.y * scale, q.z * scale, q.w * scale);
	} else {
		next.axis = previous.axis;
	}
	// The first snapshot has no earlier pose to blend from, so the mover jumps to it, and previous
	// is made equal so that no blend starts from the constructor's origin.
	if (self != nullptr && self->snapshotReadCount <= 1) {
		current.origin = next.origin;
		current.axis = next.axis.ToMat3();
		previous = next;
	}
}

bool kuPhysics_Parametric::Interpolate(const float fraction) {
	if (self == nullptr || self->snapshotReadCount <= 1) {
		return false;
	}
	const kuVec3 oldOrigin = current.origin;
	const kuMat3 oldAxis = current.axis;

	current.origin = previous.origin + (next.origin - previous.origin) * fraction;
	current.axis = Slerp(previous.axis, next.axis, fraction).ToMat3();
	const bool changed = current.origin != oldOrigin || current.axis != oldAxis;

	if (clipModel != nullptr && self != nullptr) {
		// The result of the push does not alter the pose: unlike in Evaluate, the blended place
		// stands even when something is in the way.
		gameLocal.push.ClipPush(pushResults, self, pushFlags, oldOrigin, oldAxis, current.origin, current.axis);
	}
	Link();
	return changed;
}
