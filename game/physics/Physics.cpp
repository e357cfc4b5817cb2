/*
 * Holds shared physics helpers and the physics of objects that do not simulate motion themselves.
 * Such an object keeps a world pose plus a local pose, which is relative to its master while it
 * has one; Evaluate rebuilds the world pose from the two. Pose setters relink the clip model so
 * that collision follows. For network play, ReadFromSnapshot shifts a pair of poses, previous and
 * next, and Interpolate blends them into the current pose.
 */
#include "game/physics/Physics.h"

#include <algorithm>
#include <cmath>

#include "framework/CommonLocal.h"
#include "game/Entity.h"
#include "game/Game_local.h"
#include "game/SaveGame.h"
#include "game/SysCvar.h"
#include "game/physics/Clip.h"
#include "game/physics/Force.h"
#include "kulib/BitMsg.h"
#include "renderer/materials/Material.h"

ABSTRACT_DECLARATION(kuClass, kuPhysics)
END_CLASS

kuPhysics::~kuPhysics() {
	// Forces hold bare pointers to physics objects, so they must let go before this storage is
	// freed.
	kuForce::DeletePhysics(this);
}

void kuPhysics::SetClipBox(const kuBounds& bounds, float density) {
	// The newly allocated model is handed over to SetClipModel, and the final true asks for the
	// old model to be freed.
	SetClipModel(new kuClipModel(kuTraceModel(bounds), true), density, 0, true);
}

int kuPhysics::SnapTimeToPhysicsFrame(int t) {
	// ticks are numerator / denominator ms long; 64 bits keep the products exact
	const int64_t numerator = com_engineHz_numerator;
	const int64_t denominator = com_engineHz_denominator;
	// A rate that is not set up would divide by zero below, so the time is returned unchanged.
	if (numerator <= 0 || denominator <= 0) {
		return t;
	}
	// Rounds up to a whole tick, then converts back to milliseconds rounding down. With numerator
	// 50 and denominator 3, t = 17 gives tick 100 / 50 = 2 and a result of 33, while 33 itself
	// again gives 33, so a snapped time stays put.
	const int64_t tick = (static_cast<int64_t>(t) * denominator + numerator - 1) / numerator;
	return static_cast<int>(tick * numerator / denominator);
}

// ---- static physics -----------------------------------------------------------------

namespace {

// How far past the clip world a snapshot may place a static model.
const float SNAPSHOT_WORLD_MARGIN = 1024.0f;

// v * M with v a row vector, and v * M transposed.
kuVec3 RowTimes(const kuVec3& v, const kuMat3& m) {
	return v.x * m[0] + v.y * m[1] + v.z * m[2];
}

kuVec3 RowTimesTransposed(const kuVec3& v, const kuMat3& m) {
	// For a rotation matrix this undoes RowTimes, turning a world offset into the master's frame.
	return kuVec3(v * m[0], v * m[1], v * m[2]);
}

bool Finite(float f) {
	return std::isfinite(f);
}

// The interface hands snapshots over as const, yet reading moves the message's read position.
float ReadRawFloat(const kuBitMsg& msg) {
	return const_cast<kuBitMsg&>(msg).ReadFloat();
}

void WriteRawFloat(kuBitMsg& msg, float f) {
	msg.WriteFloat(f);
}

// A position from a snapshot: each non-finite component keeps the fallback's, and the rest are held to
// the clip world and a margin once a world is loaded.
kuVec3 SafePosition(const kuVec3& read, const kuVec3& fallback) {
	kuVec3 v;
	for (int i = 0; i < 3; i++) {
		v[i] = Finite(read[i]) ? read[i] : fallback[i];
	}
	const kuBounds& world = gameLocal.clip.GetWorldBounds();
	// While the bounds are cleared there is no valid range, and std::clamp requires its low limit
	// not to exceed the high one.
	if (!world.IsCleared()) {
		for (int i = 0; i < 3; i++) {
			v[i] = std::clamp(v[i], world[0][i] - SNAPSHOT_WORLD_MARGIN, world[1][i] + SNAPSHOT_WORLD_MARGIN);
		}
	}
	return v;
}

// A compressed quaternion from a snapshot, renormalised; a non-finite or degenerate one keeps the fallback.
kuQuat SafeQuat(float x, float y, float z, const kuQuat& fallback) {
	if (!Finite(x) || !Finite(y) || !Finite(z)) {
		return fallback;
	}
	// Summed in double, because squaring large floats can overflow a float.
	const double lengthSqr = static_cast<double>(x) * x + static_cast<double>(y) * y + static_cast<double>(z) * z;
	if (!std::isfinite(lengthSqr)) {
		return fallback;
	}
	// A vector part longer than 1 leaves no real w, so it is scaled back to unit length: (2, 0, 0)
	// becomes (1, 0, 0) with w = 0.
	if (lengthSqr > 1.0) {
		const float scale = static_cast<float>(1.0 / std::sqrt(lengthSqr));
		x *= scale;
		y *= scale;
		z *= scale;
	}
	// The message carries no w, so it is rebuilt from unit length: x = 0.6 alone gives w = 0.8.
	// Fabs keeps a tiny negative remainder from rounding out of the square root.
	kuQuat q(x, y, z, sqrtf(kuMath::Fabs(1.0f - (x * x + y * y + z * z))));
	const float length = q.Length();
	if (!(length > 0.0f) || !Finite(length)) {
		return fallback;
	}
	q.Normalize();
	return q;
}

}  // namespace

// Rotations become quaternions here because InterpolateStaticPState blends them with Slerp.
staticInterpolatePState_t ConvertPStateToInterpolateState(const staticPState_s& state) {
	staticInterpolatePState_t s;
	s.origin = state.origin;
	s.axis = state.axis.ToQuat();
	s.localOrigin = state.localOrigin;
	s.localAxis = state.localAxis.ToQuat();
	return s;
}

staticInterpolatePState_t ReadStaticInterpolatePStateFromSnapshot(const kuBitMsg& msg,
                                                                  const staticInterpolatePState_t& fallback) {
	// Layout: world origin, x y z of the world quaternion, then local origin and local quaternion
	// as differences from the world ones. All twelve floats are read before any is judged, so a
	// rejected value cannot shift the reads that follow.
	float v[12];
	for (float& f : v) {
		f = ReadRawFloat(msg);
	}
	staticInterpolatePState_t s;
	s.origin = SafePosition(kuVec3(v[0], v[1], v[2]), fallback.origin);
	// The raw origin is added, not the cleaned one, so a non-finite origin component makes the
	// local component fall back as well. An origin of 100 and a difference of -60 give a local 40.
	s.localOrigin = SafePosition(kuVec3(v[0] + v[6], v[1] + v[7], v[2] + v[8]), fallback.localOrigin);
	s.axis = SafeQuat(v[3], v[4], v[5], fallback.axis);
	s.localAxis = SafeQuat(v[3] + v[9], v[4] + v[10], v[5] + v[11], fallback.localAxis);
	return s;
}

staticPState_s InterpolateStaticPState(const staticInterpolatePState_t& previous, const staticInterpolatePState_t& next,
                                       float fraction) {
	staticPState_s s;
	// Fraction 0 gives the previous pose and 1 the next; from 100 to 140, a fraction of 0.25 gives
	// 110. The fraction is not clamped here.
	s.origin = previous.origin + (next.origin - previous.origin) * fraction;
	s.axis = Slerp(previous.axis, next.axis, fraction).ToMat3();
	s.localOrigin = previous.localOrigin + (next.localOrigin - previous.localOrigin) * fraction;
	s.localAxis = Slerp(previous.localAxis, next.localAxis, fraction).ToMat3();
	return s;
}

CLASS_DECLARATION(kuPhysics, kuPhysics_Static)
END_CLASS

kuPhysics_Static::kuPhysics_Static() : self(nullptr), clipModel(nullptr), hasMaster(false), isOrientated(false) {
	current.origin.Zero();
	current.axis = mat3_identity;
	current.localOrigin.Zero();
	current.localAxis = mat3_identity;
	// Must come after current is filled in, since both snapshot states are copied from it.
	ResetSnapshotStates();
}

kuPhysics_Static::~kuPhysics_Static() {
	// The entity may already use another physics object, and that one must stay attached.
	if (self != nullptr && self->GetPhysics() == this) {
		self->SetPhysics(nullptr);
	}
	kuForce::DeletePhysics(this);
	delete clipModel;
}

void kuPhysics_Static::Save(kuSaveGame* savefile) const {
	savefile->WriteObject(self);
	savefile->WriteVec3(current.origin);
	savefile->WriteMat3(current.axis);
	savefile->WriteVec3(current.localOrigin);
	savefile->WriteMat3(current.localAxis);
	savefile->WriteClipModel(clipModel);
	savefile->WriteBool(hasMaster);
	savefile->WriteBool(isOrientated);
}

void kuPhysics_Static::Restore(kuRestoreGame* savefile) {
	self = savefile->ReadEntity("kuPhysics_Static::Restore: the owner");
	savefile->ReadVec3(current.origin);
	savefile->ReadMat3(current.axis);
	savefile->ReadVec3(current.localOrigin);
	savefile->ReadMat3(current.localAxis);
	kuClipModel* model = nullptr;
	savefile->ReadClipModel(model);
	// The model owned until now is deleted before the restored one takes its place.
	delete clipModel;
	clipModel = model;
	savefile->ReadBool(hasMaster);
	savefile->ReadBool(isOrientated);
	// Saved games do not hold the snapshot states, so both start again from the restored pose.
	ResetSnapshotStates();
}

void kuPhysics_Static::Link() {
	if (clipModel != nullptr) {
		// Enters the model in the clip world at the current pose; after a move without this call,
		// collision would still find it at the old place.
		clipModel->Link(gameLocal.clip, self, 0, current.origin, current.axis);
	}
}

void kuPhysics_Static::MasterPosition(kuVec3& masterOrigin, kuMat3& masterAxis) const {
	if (self == nullptr || !self->GetMasterPosition(masterOrigin, masterAxis)) {
		// Without a master the identity pose is used, under which local and world coordinates are
		// the same.
		masterOrigin.Zero();
		masterAxis = mat3_identity;
	}
}

void kuPhysics_Static::ResetSnapshotStates() {
	// With both states equal, any fraction interpolates to the same pose, so a pose just set is
	// not blended with an older one.
	next = ConvertPStateToInterpolateState(current);
	previous = next;
}

void kuPhysics_Static::SetClipModel(kuClipModel* model, float, int, bool freeOld) {
	// The same model is only relinked; going on would delete it when freeOld is set and then store
	// the dead pointer. Density and id play no part in static physics.
	if (model != nullptr && model == clipModel) {
		Link();
		return;
	}
	// With freeOld false the old model is only dropped, and freeing it is left to the caller.
	if (clipModel != nullptr && freeOld) {
		delete clipModel;
	}
	clipModel = model;
	Link();
}

kuClipModel* kuPhysics_Static::GetClipModel(int) const {
	return clipModel != nullptr ? clipModel : gameLocal.clip.DefaultClipModel();
}

void kuPhysics_Static::SetContents(int contents, int) {
	if (clipModel != nullptr) {
		clipModel->SetContents(contents);
	}
}

int kuPhysics_Static::GetContents(int) const {
	return clipModel != nullptr ? clipModel->GetContents() : 0;
}

const kuBounds& kuPhysics_Static::GetBounds(int) const {
	if (clipModel != nullptr) {
		return clipModel->GetBounds();
	}
	return bounds_zero;
}

const kuBounds& kuPhysics_Static::GetAbsBounds(int id) const {
	if (clipModel != nullptr) {
		return clipModel->GetAbsBounds();
	}
	// One static box is shared by all objects without a clip model, so the reference holds good
	// only until the next such call; copy it to keep it.
	static kuBounds atOrigin;
	const kuVec3& at = GetOrigin(id < 0 ? 0 : id);
	atOrigin = kuBounds(at, at);
	return atOrigin;
}

bool kuPhysics_Static::Evaluate(int, int) {
	// Without a master nothing here moves the object, so it reports no change.
	if (!hasMaster) {
		return false;
	}
	const kuVec3 oldOrigin = current.origin;
	const kuMat3 oldAxis = current.axis;
	kuVec3 masterOrigin;
	kuMat3 masterAxis;
	MasterPosition(masterOrigin, masterAxis);
	// With a local origin of (10, 0, 0), a master at (100, 0, 0) and a first master axis of (0, 1,
	// 0), the world origin is (100, 10, 0).
	current.origin = masterOrigin + RowTimes(current.localOrigin, masterAxis);
	// A master that does not orientate the object carries its position only; the local axis is
	// then already the world axis.
	current.axis = isOrientated ? current.localAxis * masterAxis : current.localAxis;
	Link();
	return current.origin != oldOrigin || current.axis != oldAxis;
}

bool kuPhysics_Static::Interpolate(const float fraction) {
	// Until the owner has read a snapshot there is nothing received to blend, and the current pose
	// stands.
	if (self == nullptr || self->snapshotReadCount == 0) {
		return true;
	}
	current = InterpolateStaticPState(previous, next, fraction);
	return true;
}

void kuPhysics_Static::GetImpactInfo(const int, const kuVec3&, impactInfo_s* info) const {
	// All zero, so a caller such as a damped spring sees an end that does not move.
	memset(info, 0, sizeof(*info));
}

void kuPhysics_Static::SetOrigin(const kuVec3& newOrigin, int) {
	// The new origin is relative to the master while one is bound, and a world position otherwise.
	current.localOrigin = newOrigin;
	if (hasMaster) {
		kuVec3 masterOrigin;
		kuMat3 masterAxis;
		MasterPosition(masterOrigin, masterAxis);
		current.origin = masterOrigin + RowTimes(newOrigin, masterAxis);
	} else {
		current.origin = newOrigin;
	}
	Link();
	// The move takes effect at once on clients too, instead of being blended from the old place.
	ResetSnapshotStates();
}

void kuPhysics_Static::SetAxis(const kuMat3& newAxis, int) {
	current.localAxis = newAxis;
	// The master's rotation enters only for an orientated binding, the same rule that Evaluate
	// follows.
	if (hasMaster && isOrientated) {
		kuVec3 masterOrigin;
		kuMat3 masterAxis;
		MasterPosition(masterOrigin, masterAxis);
		current.axis = newAxis * masterAxis;
	} else {
		current.axis = newAxis;
	}
	Link();
	ResetSnapshotStates();
}

void kuPhysics_Static::Translate(const kuVec3& translation, int) {
	current.localOrigin += translation;
	current.origin += translation;
	Link();
}

void kuPhysics_Static::Rotate(const kuRotation& rotation, int) {
	// The rotation has an origin of its own, so the object may change position as well as
	// direction.
	current.origin = rotation * current.origin;
	current.axis *= rotation.ToMat3();
	if (hasMaster) {
		kuVec3 masterOrigin;
		kuMat3 masterAxis;
		MasterPosition(masterOrigin, masterAxis);
		current.localAxis *= rotation.ToMat3();
		// Derived anew from the turned world origin, as the inverse of the formula in Evaluate.
		current.localOrigin = RowTimesTransposed(current.origin - masterOrigin, masterAxis);
	} else {
		current.localAxis = current.axis;
		current.localOrigin = current.origin;
	}
	Link();
}

const kuVec3& kuPhysics_Static::GetOrigin(int) const {
	return current.origin;
}

const kuMat3& kuPhysics_Static::GetAxis(int) const {
	return current.axis;
}

const kuVec3& kuPhysics_Static::GetGravity() const {
	static const kuVec3 gravity(0.0f, 0.0f, -g_gravity.GetFloat());
	return gravity;
}

const kuVec3& kuPhysics_Static::GetGravityNormal() const {
	static const kuVec3 gravityNormal(0.0f, 0.0f, -1.0f);
	return gravityNormal;
}

void kuPhysics_Static::ClipTranslation(trace_s& results, const kuVec3& translation, const kuClipModel* model) const {
	const kuVec3& origin = current.origin;
	// With a model given, the sweep is tested against that one alone; otherwise against the clip
	// world, with the owner passed along. Only results is written: the object itself does not
	// move.
	if (model != nullptr) {
		gameLocal.clip.TranslationModel(results, origin, origin + translation, clipModel, current.axis, CONTENTS_SOLID,
		                                model->Handle(), model->GetOrigin(), model->GetAxis());
	} else {
		gameLocal.clip.Translation(results, origin, origin + translation, clipModel, current.axis, CONTENTS_SOLID,
		                           self);
	}
}

void kuPhysics_Static::ClipRotation(trace_s& results, const kuRotation& rotation, const kuClipModel* model) const {
	if (model != nullptr) {
		gameLocal.clip.RotationModel(results, current.origin, rotation, clipModel, current.axis, CONTENTS_SOLID,
		                             model->Handle(), model->GetOrigin(), model->GetAxis());
	} else {
		gameLocal.clip.Rotation(results, current.origin, rotation, clipModel, current.axis, CONTENTS_SOLID, self);
	}
}

int kuPhysics::ClipModelContents(const kuClipModel* clipModel, const kuClipModel* model) {
	// No clip model means no contents. The mask of -1 below has every bit set, so no kind of
	// contents is filtered out.
	if (clipModel == nullptr) {
		return 0;
	}
	if (model != nullptr) {
		return gameLocal.clip.ContentsModel(clipModel->GetOrigin(), clipModel, clipModel->GetAxis(), -1,
		                                    model->Handle(), model->GetOrigin(), model->GetAxis());
	}
	return gameLocal.clip.Contents(clipModel->GetOrigin(), clipModel, clipModel->GetAxis(), -1, nullptr);
}

int kuPhysics_Static::ClipContents(const kuClipModel* model) const {
	return ClipModelContents(clipModel, model);
}

void kuPhysics_Static::DisableClip() {
	if (clipModel != nullptr) {
		clipModel->Disable();
	}
}

void kuPhysics_Static::EnableClip() {
	if (clipModel != nullptr) {
		clipModel->Enable();
	}
}

void kuPhysics_Static::UnlinkClip() {
	if (clipModel != nullptr) {
		clipModel->Unlink();
	}
}

void kuPhysics_Static::LinkClip() {
	Link();
}

const contactInfo_t& kuPhysics_Static::GetContact(int) const {
	static contactInfo_t none;
	// Cleared on each call, so anything written to the shared record cannot leak into a later
	// answer.
	memset(&none, 0, sizeof(none));
	return none;
}

void kuPhysics_Static::SetMaster(kuEntity* master, const bool orientated) {
	if (master == nullptr) {
		// Letting go keeps the world pose as it stands; Evaluate simply stops following.
		hasMaster = false;
		return;
	}
	// A second binding is ignored, so changing the master or the orientated flag takes a call with
	// null first.
	if (hasMaster) {
		return;
	}
	kuVec3 masterOrigin;
	kuMat3 masterAxis;
	// The pose is asked of the owner, not of the master argument, so the owner must already know
	// its master when this is called.
	MasterPosition(masterOrigin, masterAxis);
	// Turns the present world pose into one relative to the master, so the next Evaluate gives
	// back the same place. With the master at (100, 0, 0) and a first axis of (0, 1, 0), an object
	// at (100, 10, 0) gets local (10, 0, 0). The transpose serves as the inverse of a rotation.
	current.localOrigin = RowTimesTransposed(current.origin - masterOrigin, masterAxis);
	current.localAxis = orientated ? current.axis * masterAxis.Transpose() : current.axis;
	hasMaster = true;
	isOrientated = orientated;
}

void kuPhysics_Static::WriteToSnapshot(kuBitMsg& msg) const {
	const kuCQuat quat = current.axis.ToCQuat();
	const kuCQuat localQuat = current.localAxis.ToCQuat();
	// Twelve floats in the order ReadStaticInterpolatePStateFromSnapshot expects; change both
	// together.
	WriteRawFloat(msg, current.origin[0]);
	WriteRawFloat(msg, current.origin[1]);
	WriteRawFloat(msg, current.origin[2]);
	WriteRawFloat(msg, quat.x);
	WriteRawFloat(msg, quat.y);
	WriteRawFloat(msg, quat.z);
	WriteRawFloat(msg, current.localOrigin[0] - current.origin[0]);
	WriteRawFloat(msg, current.localOrigin[1] - current.origin[1]);
	WriteRawFloat(msg, current.localOrigin[2] - current.origin[2]);
	// A plain difference by component, not a rotation; the reader adds the world values back
	// before using it.
	WriteRawFloat(msg, localQuat.x - quat.x);
	WriteRawFloat(msg, localQuat.y - quat.y);
	WriteRawFloat(msg, localQuat.z - quat.z);
}

void kuPhysics_Static::ReadFromSnapshot(const kuBitMsg& msg) {
	// The old next state is the fallback for bad values, so this read comes before the states
	// shift. The current pose changes only when Interpolate runs.
	const staticInterpolatePState_t read = ReadStaticInterpolatePStateFromSnapshot(msg, next);
	previous = next;
	next = read;
}
