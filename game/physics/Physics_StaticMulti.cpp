/*
 * Holds the parts' poses in lists that run parallel to their clip models, and pushes each changed
 * pose to the clip world through LinkPart. While bound, a part's world pose is worked out from its
 * local pose and the master's frame. Snapshots fill next, and only Interpolate carries them into
 * current. That can leave current with another length than clipModels, which is why loops and
 * setters test both counts. Code that changes a pose or a snapshot state must also lower
 * convertedParts through StatesChanged, or TrimAndConvert would skip the stale entries.
 */
#include "game/physics/Physics_StaticMulti.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "game/Entity.h"
#include "game/Game_local.h"
#include "game/SaveGame.h"
#include "game/SysCvar.h"
#include "game/physics/Clip.h"
#include "game/physics/Force.h"
#include "kulib/BitMsg.h"

CLASS_DECLARATION(kuPhysics, kuPhysics_StaticMulti)
END_CLASS

namespace {

const int LIST_GRANULARITY = 16;
// What one saved part takes at least: two vectors and two matrices of floats.
const int SAVED_PART_BYTES = (3 + 9 + 3 + 9) * 4;
// A saved clip model is at least its presence flag.
const int SAVED_CLIPMODEL_MIN_BYTES = 1;
// Upper limit for both counts Restore reads, 1048576.
const int MAX_SAVED_PARTS = 1 << 20;
// The largest number the 8-bit count in a snapshot can hold; raising it means widening the field
// in both WriteToSnapshot and ReadFromSnapshot.
const int MAX_SNAPSHOT_PARTS = 255;

// Shared by every instance and refilled by each constructor with the same values; treat both
// defaults as read-only elsewhere.
staticPState_s defaultState;
staticInterpolatePState_t defaultInterpolateState;

void SetDefaultStates() {
	defaultState.origin.Zero();
	defaultState.axis = mat3_identity;
	defaultState.localOrigin.Zero();
	defaultState.localAxis = mat3_identity;
	// Has to come last, as it converts the fields set above.
	defaultInterpolateState = ConvertPStateToInterpolateState(defaultState);
}

// Row vector times matrix, local to world. With rows (0,1,0), (-1,0,0), (0,0,1), the vector
// (1,2,3) gives (-2,1,3).
kuVec3 RowTimes(const kuVec3& v, const kuMat3& m) {
	return v.x * m[0] + v.y * m[1] + v.z * m[2];
}

// Undoes RowTimes, provided the rows are orthonormal, by projecting v on each row. With the matrix
// of the example above, (-2,1,3) gives (1,2,3) again.
kuVec3 RowTimesTransposed(const kuVec3& v, const kuMat3& m) {
	return kuVec3(v * m[0], v * m[1], v * m[2]);
}

// Sends the exact bit pattern, so nothing is rounded; memcpy avoids reading a float through an int
// pointer, which the language does not allow.
void WriteRawFloat(kuBitMsg& msg, float f) {
	int bits;
	memcpy(&bits, &f, sizeof(bits));
	msg.WriteBits(bits, 32);
}

// Refuses infinities as well as NaN.
bool FiniteVec(const kuVec3& v) {
	return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

bool FiniteMat(const kuMat3& m) {
	return FiniteVec(m[0]) && FiniteVec(m[1]) && FiniteVec(m[2]);
}

// Parts come one at a time (a pane's shards, thousands of them): the list doubles, in whole steps of its
// granularity, where SetNum alone reallocates and copies every part for each new one.
template <class T, memTag_t tag>
void Reserve(kuList<T, tag>& list, int num) {
	// With 16 allocated, asking for 17 gives max(17, 32) = 32, while asking for 40 gives 40,
	// rounded up to 48. A request within the allocation does nothing, so the list never shrinks
	// here.
	if (num > list.NumAllocated()) {
		const int wanted = std::max(num, 2 * list.NumAllocated());
		list.Resize((wanted + LIST_GRANULARITY - 1) / LIST_GRANULARITY * LIST_GRANULARITY);
	}
}

// Sets the count exactly to num, so a longer list is cut; TrimAndConvert relies on that for the
// snapshot lists. Only the growth of the storage goes through Reserve.
template <class T, memTag_t tag>
void GrowTo(kuList<T, tag>& list, int num) {
	Reserve(list, num);
	list.SetNum(num);
}

}  // namespace

// All four lists start with one entry, so Interpolate can blend at once. convertedParts starts at
// 1 because the default snapshot state already is the conversion of the default pose.
kuPhysics_StaticMulti::kuPhysics_StaticMulti()
    : self(nullptr), hasMaster(false), isOrientated(false), convertedParts(1) {
	SetDefaultStates();
	current.SetGranularity(LIST_GRANULARITY);
	clipModels.SetGranularity(LIST_GRANULARITY);
	previous.SetGranularity(LIST_GRANULARITY);
	next.SetGranularity(LIST_GRANULARITY);
	current.Append(defaultState);
	clipModels.Append(nullptr);
	previous.Append(defaultInterpolateState);
	next.Append(defaultInterpolateState);
}

kuPhysics_StaticMulti::~kuPhysics_StaticMulti() {
	// The owner may be using another physics object by now, and that one must stay in place.
	if (self != nullptr && self->GetPhysics() == this) {
		self->SetPhysics(nullptr);
	}
	kuForce::DeletePhysics(this);
	for (kuClipModel* model : clipModels) {
		delete model;
	}
	clipModels.Clear();
	current.Clear();
	previous.Clear();
	next.Clear();
}

// The two counts are written separately because current and clipModels can differ in length.
// Snapshot states are left out. Restore reads the same fields in the same order, so both have to
// change together.
void kuPhysics_StaticMulti::Save(kuSaveGame* savefile) const {
	savefile->WriteObject(self);
	savefile->WriteInt(current.Num());
	for (const staticPState_s& state : current) {
		savefile->WriteVec3(state.origin);
		savefile->WriteMat3(state.axis);
		savefile->WriteVec3(state.localOrigin);
		savefile->WriteMat3(state.localAxis);
	}
	savefile->WriteInt(clipModels.Num());
	for (const kuClipModel* model : clipModels) {
		savefile->WriteClipModel(model);
	}
	savefile->WriteBool(hasMaster);
	savefile->WriteBool(isOrientated);
}

void kuPhysics_StaticMulti::Restore(kuRestoreGame* savefile) {
	// The snapshot lists are not restored, so none of their entries counts as a conversion of the
	// poses read below; the next TrimAndConvert rebuilds them all.
	StatesChanged(-1);
	self = savefile->ReadEntity("kuPhysics_StaticMulti::Restore: the owner");

	const int numParts = savefile->ReadCount(MAX_SAVED_PARTS, SAVED_PART_BYTES, "parts");
	current.SetNum(numParts);
	for (staticPState_s& state : current) {
		savefile->ReadVec3(state.origin);
		savefile->ReadMat3(state.axis);
		savefile->ReadVec3(state.localOrigin);
		savefile->ReadMat3(state.localAxis);
		if (!FiniteVec(state.origin) || !FiniteMat(state.axis) || !FiniteVec(state.localOrigin) ||
		    !FiniteMat(state.localAxis)) {
			savefile->Error("kuPhysics_StaticMulti::Restore: a part's pose is not a number");
		}
	}

	for (kuClipModel* model : clipModels) {
		delete model;
	}
	clipModels.Clear();
	const int numClipModels = savefile->ReadCount(MAX_SAVED_PARTS, SAVED_CLIPMODEL_MIN_BYTES, "clip models");
	clipModels.SetNum(numClipModels);
	for (kuClipModel*& model : clipModels) {
		model = nullptr;
	}
	// each slot owns what it read, so that an error part way leaves nothing behind
	for (kuClipModel*& model : clipModels) {
		savefile->ReadClipModel(model);
	}
	savefile->ReadBool(hasMaster);
	savefile->ReadBool(isOrientated);
}

// An empty part is skipped. id is not checked here and must be below the counts of both clipModels
// and current.
void kuPhysics_StaticMulti::LinkPart(int id) {
	if (kuClipModel* model = clipModels[id]) {
		model->Link(gameLocal.clip, self, id, current[id].origin, current[id].axis);
	}
}

// Falls back to the identity frame when there is no owner or it reports no master position, so
// callers can use the result without a test: a local pose then equals the world pose.
void kuPhysics_StaticMulti::MasterPosition(kuVec3& masterOrigin, kuMat3& masterAxis) const {
	if (self == nullptr || !self->GetMasterPosition(masterOrigin, masterAxis)) {
		masterOrigin.Zero();
		masterAxis = mat3_identity;
	}
}

// A null model empties the slot. Growing from one part to id 3 also creates parts 1 and 2, at the
// default pose and without a model. With freeOld false the old pointer is just dropped, so the
// caller must still hold it.
void kuPhysics_StaticMulti::TakeClipModel(kuClipModel* model, int id, bool freeOld) {
	if (id >= clipModels.Num()) {
		const int oldParts = current.Num();
		const int oldModels = clipModels.Num();
		// New parts have no converted snapshot state yet, so the converted run may not reach past
		// the old count.
		StatesChanged(oldParts);
		GrowTo(current, id + 1);
		GrowTo(clipModels, id + 1);
		for (int i = oldParts; i <= id; i++) {
			current[i] = defaultState;
		}
		for (int i = oldModels; i <= id; i++) {
			clipModels[i] = nullptr;
		}
	}
	// Handing in the model the part already holds must not delete it.
	if (clipModels[id] != nullptr && clipModels[id] != model && freeOld) {
		delete clipModels[id];
	}
	clipModels[id] = model;
}

void kuPhysics_StaticMulti::TrimAndConvert() {
	// trailing empty parts go, part 0 stays
	int last = 0;
	// Only the tail is cut, so part numbers stay put. With models in 0, 1 and 4 of six parts, last
	// becomes 4 and five parts remain, 2 and 3 still empty.
	for (int i = clipModels.Num() - 1; i >= 1; i--) {
		if (clipModels[i] != nullptr) {
			last = i;
			break;
		}
	}
	current.SetNum(last + 1);
	clipModels.SetNum(last + 1);

	// every part's snapshot states are its current state's conversion; the parts still converted keep theirs
	GrowTo(previous, current.Num());
	GrowTo(next, current.Num());
	// Trimming can leave convertedParts above the new count, hence the min. Previous and next get
	// the same state, so blending them does not move the part.
	for (int i = std::min(convertedParts, current.Num()); i < current.Num(); i++) {
		next[i] = ConvertPStateToInterpolateState(current[i]);
		previous[i] = next[i];
	}
	convertedParts = current.Num();
}

void kuPhysics_StaticMulti::SetClipModel(kuClipModel* model, float, int id, bool freeOld) {
	if (kuNever(id < 0)) {
		return;
	}
	TakeClipModel(model, id, freeOld);
	// The model is linked at the pose the part already has; a model meant for another pose needs
	// SetOrigin and SetAxis afterwards, or PlaceClipModel.
	if (model != nullptr && id < current.Num()) {
		LinkPart(id);
	}
	TrimAndConvert();
}

void kuPhysics_StaticMulti::PlaceClipModel(kuClipModel* model, int id, const kuVec3& newOrigin, const kuMat3& newAxis) {
	if (kuNever(id < 0 || model == nullptr)) {
		return;
	}
	TakeClipModel(model, id, true);
	// Marks id and all later parts for conversion. For a part appended at the end that is one
	// conversion, whereas replacing an early part converts everything after it again.
	StatesChanged(id);
	// Take this reference only after TakeClipModel, which may reallocate the list.
	staticPState_s& state = current[id];
	state.localOrigin = newOrigin;
	state.localAxis = newAxis;
	state.origin = newOrigin;
	state.axis = newAxis;
	// The pose passed in is relative to the master. With an unrotated master at (10,0,0),
	// newOrigin (1,2,3) puts the part at (11,2,3). The axis follows the master only when
	// orientated.
	if (hasMaster) {
		kuVec3 masterOrigin;
		kuMat3 masterAxis;
		MasterPosition(masterOrigin, masterAxis);
		state.origin = masterOrigin + RowTimes(newOrigin, masterAxis);
		if (isOrientated) {
			state.axis = newAxis * masterAxis;
		}
	}
	LinkPart(id);
	TrimAndConvert();
}

void kuPhysics_StaticMulti::ReserveParts(int num) {
	Reserve(current, num);
	Reserve(clipModels, num);
	Reserve(previous, num);
	Reserve(next, num);
}

kuClipModel* kuPhysics_StaticMulti::GetClipModel(int id) const {
	if (InRange(id) && clipModels[id] != nullptr) {
		return clipModels[id];
	}
	return gameLocal.clip.DefaultClipModel();
}

// An id of -1 sets all present models; any other id out of range is ignored.
void kuPhysics_StaticMulti::SetContents(int contents, int id) {
	if (InRange(id)) {
		if (clipModels[id] != nullptr) {
			clipModels[id]->SetContents(contents);
		}
	} else if (id == -1) {
		for (kuClipModel* model : clipModels) {
			if (model != nullptr) {
				model->SetContents(contents);
			}
		}
	}
}

// The contents of all present models are ORed together for -1; an empty part or a bad id gives 0.
int kuPhysics_StaticMulti::GetContents(int id) const {
	if (InRange(id)) {
		return clipModels[id] != nullptr ? clipModels[id]->GetContents() : 0;
	}
	int contents = 0;
	if (id == -1) {
		for (const kuClipModel* model : clipModels) {
			if (model != nullptr) {
				contents |= model->GetContents();
			}
		}
	}
	return contents;
}

const kuBounds& kuPhysics_StaticMulti::GetBounds(int id) const {
	// One buffer serves all instances: the next call with -1 overwrites it, so copy the result to
	// keep it.
	static kuBounds bounds;
	if (InRange(id) && clipModels[id] != nullptr) {
		return clipModels[id]->GetBounds();
	}
	if (id != -1) {
		return bounds_zero;
	}
	bounds.Clear();
	const kuClipModel* first = nullptr;
	for (const kuClipModel* model : clipModels) {
		if (model != nullptr) {
			bounds.AddBounds(model->GetAbsBounds());
			if (first == nullptr) {
				first = model;
			}
		}
	}
	if (first != nullptr) {
		// Moves the world union to the first model's origin. With that origin at (100,0,0), a
		// union from x 90 to 120 becomes -10 to 20.
		bounds[0] -= first->GetOrigin();
		bounds[1] -= first->GetOrigin();
	}
	return bounds;
}

const kuBounds& kuPhysics_StaticMulti::GetAbsBounds(int id) const {
	static kuBounds absBounds;
	if (InRange(id) && clipModels[id] != nullptr) {
		return clipModels[id]->GetAbsBounds();
	}
	if (id != -1) {
		return bounds_zero;
	}
	absBounds.Clear();
	for (const kuClipModel* model : clipModels) {
		if (model != nullptr) {
			absBounds.AddBounds(model->GetAbsBounds());
		}
	}
	return absBounds;
}

bool kuPhysics_StaticMulti::Evaluate(int, int) {
	if (!hasMaster) {
		return false;
	}
	StatesChanged(-1);
	kuVec3 masterOrigin;
	kuMat3 masterAxis;
	MasterPosition(masterOrigin, masterAxis);
	// World poses are computed afresh from the local ones, which stay untouched, so repeated calls
	// build up no error.
	for (int i = 0; i < clipModels.Num() && i < current.Num(); i++) {
		current[i].origin = masterOrigin + RowTimes(current[i].localOrigin, masterAxis);
		current[i].axis = isOrientated ? current[i].localAxis * masterAxis : current[i].localAxis;
		LinkPart(i);
	}
	return true;
}

// Writes poses only; the clip models stay linked where they were until LinkClip or another
// relinking call.
bool kuPhysics_StaticMulti::Interpolate(const float fraction) {
	StatesChanged(-1);
	if (current.Num() != previous.Num() || current.Num() != next.Num() || previous.Num() != next.Num()) {
		// a snapshot of another part count: its states as they are; the clip models keep their number
		current.SetNum(next.Num());
		previous.SetNum(next.Num());
		for (int i = 0; i < next.Num(); i++) {
			previous[i] = next[i];
			// Parts of different snapshots need not correspond, so the newest state is taken
			// unblended. All three counts agree afterwards, and the next call can blend again.
			current[i] = InterpolateStaticPState(next[i], next[i], 1.0f);
		}
		return true;
	}
	for (int i = 0; i < current.Num(); i++) {
		current[i] = InterpolateStaticPState(previous[i], next[i], fraction);
	}
	return true;
}

void kuPhysics_StaticMulti::GetImpactInfo(const int, const kuVec3&, impactInfo_s* info) const {
	memset(info, 0, sizeof(*info));
}

void kuPhysics_StaticMulti::SetOrigin(const kuVec3& newOrigin, int id) {
	kuVec3 masterOrigin;
	kuMat3 masterAxis;
	if (InRange(id)) {
		// InRange tests the clip model count, and current may be shorter.
		if (id >= current.Num()) {
			return;
		}
		StatesChanged(id);
		current[id].localOrigin = newOrigin;
		if (hasMaster) {
			MasterPosition(masterOrigin, masterAxis);
			current[id].origin = masterOrigin + RowTimes(newOrigin, masterAxis);
		} else {
			current[id].origin = newOrigin;
		}
		LinkPart(id);
	} else if (id == -1 && current.Num() > 0) {
		kuVec3 target = newOrigin;
		if (hasMaster) {
			MasterPosition(masterOrigin, masterAxis);
			target = masterOrigin + RowTimes(newOrigin, masterAxis);
		}
		// Shifts all parts by what part 0 needs, keeping their spacing. With parts at x 10 and 12,
		// a target of x 0 moves them by -10, to 0 and 2.
		Translate(target - current[0].origin, -1);
	}
}

void kuPhysics_StaticMulti::SetAxis(const kuMat3& newAxis, int id) {
	kuVec3 masterOrigin;
	kuMat3 masterAxis;
	if (InRange(id)) {
		if (id >= current.Num()) {
			return;
		}
		StatesChanged(id);
		current[id].localAxis = newAxis;
		if (hasMaster && isOrientated) {
			MasterPosition(masterOrigin, masterAxis);
			current[id].axis = newAxis * masterAxis;
		} else {
			current[id].axis = newAxis;
		}
		LinkPart(id);
	} else if (id == -1 && current.Num() > 0) {
		kuMat3 axis = newAxis;
		if (hasMaster) {
			MasterPosition(masterOrigin, masterAxis);
			axis = newAxis * masterAxis;
		}
		// The turn that takes part 0's axis to the wanted one, since Rotate multiplies it on the
		// right. From a yaw of 30 degrees to 90 it is 60 degrees, applied to all parts about part
		// 0's origin, which therefore stays in place.
		kuRotation rotation = (current[0].axis.Transpose() * axis).ToRotation();
		rotation.SetOrigin(current[0].origin);
		Rotate(rotation, -1);
	}
}

void kuPhysics_StaticMulti::Translate(const kuVec3& translation, int id) {
	for (int i = 0; i < clipModels.Num() && i < current.Num(); i++) {
		if (id == -1 || id == i) {
			StatesChanged(i);
			current[i].localOrigin += translation;
			current[i].origin += translation;
			LinkPart(i);
		}
	}
}

void kuPhysics_StaticMulti::Rotate(const kuRotation& rotation, int id) {
	const kuMat3 rotationAxis = rotation.ToMat3();
	for (int i = 0; i < clipModels.Num() && i < current.Num(); i++) {
		if (id != -1 && id != i) {
			continue;
		}
		StatesChanged(i);
		staticPState_s& state = current[i];
		// The origin turns about the rotation's own origin, while rotationAxis carries the turn
		// alone.
		state.origin = rotation * state.origin;
		state.axis *= rotationAxis;
		if (hasMaster) {
			kuVec3 masterOrigin;
			kuMat3 masterAxis;
			MasterPosition(masterOrigin, masterAxis);
			state.localAxis *= rotationAxis;
			// The inverse of the formula in Evaluate, so that the next Evaluate brings back this
			// world origin if the master has not moved.
			state.localOrigin = RowTimesTransposed(state.origin - masterOrigin, masterAxis);
		} else {
			state.localAxis = state.axis;
			state.localOrigin = state.origin;
		}
		LinkPart(i);
	}
}

// An id without a part falls back to part 0, then to the zero vector. The reference points into
// the list, so do not hold it across calls that add or remove parts.
const kuVec3& kuPhysics_StaticMulti::GetOrigin(int id) const {
	if (InRange(id) && id < current.Num()) {
		return current[id].origin;
	}
	if (clipModels.Num() > 0 && current.Num() > 0) {
		return current[0].origin;
	}
	return vec3_origin;
}

const kuMat3& kuPhysics_StaticMulti::GetAxis(int id) const {
	if (InRange(id) && id < current.Num()) {
		return current[id].axis;
	}
	if (clipModels.Num() > 0 && current.Num() > 0) {
		return current[0].axis;
	}
	return mat3_identity;
}

const kuVec3& kuPhysics_StaticMulti::GetGravity() const {
	static kuVec3 gravity(0.0f, 0.0f, -g_gravity.GetFloat());
	return gravity;
}

const kuVec3& kuPhysics_StaticMulti::GetGravityNormal() const {
	static const kuVec3 gravity(0.0f, 0.0f, -1.0f);
	return gravity;
}

void kuPhysics_StaticMulti::ClipTranslation(trace_s& results, const kuVec3&, const kuClipModel*) const {
	memset(&results, 0, sizeof(results));
	gameLocal.Warning("kuPhysics_StaticMulti::ClipTranslation called");
}

void kuPhysics_StaticMulti::ClipRotation(trace_s& results, const kuRotation&, const kuClipModel*) const {
	memset(&results, 0, sizeof(results));
	gameLocal.Warning("kuPhysics_StaticMulti::ClipRotation called");
}

// Uses the pose each clip model was last linked with, not the one in current. A null model tests
// the parts against the clip world instead of against one model.
int kuPhysics_StaticMulti::ClipContents(const kuClipModel* model) const {
	int contents = 0;
	for (int i = 0; i < clipModels.Num(); i++) {
		const kuClipModel* part = clipModels[i];
		if (part == nullptr) {
			continue;
		}
		if (model != nullptr) {
			contents |= gameLocal.clip.ContentsModel(part->GetOrigin(), part, part->GetAxis(), -1, model->Handle(),
			                                         model->GetOrigin(), model->GetAxis());
		} else {
			contents |= gameLocal.clip.Contents(part->GetOrigin(), part, part->GetAxis(), -1, nullptr);
		}
	}
	return contents;
}

void kuPhysics_StaticMulti::DisableClip() {
	for (kuClipModel* model : clipModels) {
		if (model != nullptr) {
			model->Disable();
		}
	}
}

void kuPhysics_StaticMulti::EnableClip() {
	for (kuClipModel* model : clipModels) {
		if (model != nullptr) {
			model->Enable();
		}
	}
}

void kuPhysics_StaticMulti::UnlinkClip() {
	for (kuClipModel* model : clipModels) {
		if (model != nullptr) {
			model->Unlink();
		}
	}
}

// Links at the poses in current, which is also how poses set by Interpolate reach the clip world.
void kuPhysics_StaticMulti::LinkClip() {
	for (int i = 0; i < clipModels.Num() && i < current.Num(); i++) {
		LinkPart(i);
	}
}

const contactInfo_t& kuPhysics_StaticMulti::GetContact(int) const {
	static contactInfo_t info;
	memset(&info, 0, sizeof(info));
	return info;
}

void kuPhysics_StaticMulti::SetMaster(kuEntity* master, const bool orientated) {
	// Unbinding only clears the flag; the world poses stay as they are.
	if (master == nullptr) {
		hasMaster = false;
		return;
	}
	// A bound object ignores a further master; it has to be unbound with null first.
	if (hasMaster) {
		return;
	}
	kuVec3 masterOrigin;
	kuMat3 masterAxis;
	// The frame comes from the owner, not from the master argument, so the owner must already be
	// able to report its master's position; otherwise the identity frame is used.
	MasterPosition(masterOrigin, masterAxis);
	StatesChanged(-1);
	for (staticPState_s& state : current) {
		// Picks the local pose that gives the present world pose back, so binding moves nothing.
		// For a master at (10,0,0) with the rows of the RowTimes example, a part at (10,5,0) gets
		// the local origin (5,0,0), and Evaluate returns it to (10,5,0).
		state.localOrigin = RowTimesTransposed(state.origin - masterOrigin, masterAxis);
		state.localAxis = orientated ? state.axis * masterAxis.Transpose() : state.axis;
	}
	hasMaster = true;
	isOrientated = orientated;
}

void kuPhysics_StaticMulti::WriteToSnapshot(kuBitMsg& msg) const {
	// Parts past the limit are not sent. Each part sent takes 12 * 32 = 384 bits, so two parts
	// make 8 + 768 = 776 bits.
	const int count = std::min(current.Num(), MAX_SNAPSHOT_PARTS);
	msg.WriteBits(count, 8);
	for (int i = 0; i < count; i++) {
		const staticPState_s& state = current[i];
		const kuCQuat quat = state.axis.ToCQuat();
		const kuCQuat localQuat = state.localAxis.ToCQuat();
		for (int k = 0; k < 3; k++) {
			WriteRawFloat(msg, state.origin[k]);
		}
		WriteRawFloat(msg, quat.x);
		WriteRawFloat(msg, quat.y);
		WriteRawFloat(msg, quat.z);
		for (int k = 0; k < 3; k++) {
			// Local values go out as differences from the world ones, so a part whose local and
			// world poses are equal sends zeros here. The reader has to add them back in the same
			// order.
			WriteRawFloat(msg, state.localOrigin[k] - state.origin[k]);
		}
		WriteRawFloat(msg, localQuat.x - quat.x);
		WriteRawFloat(msg, localQuat.y - quat.y);
		WriteRawFloat(msg, localQuat.z - quat.z);
	}
}

void kuPhysics_StaticMulti::ReadFromSnapshot(const kuBitMsg& msg) {
	// a message too short for its count reads as no parts, not as a negative count
	const int count = std::max(const_cast<kuBitMsg&>(msg).ReadBits(8), 0);
	StatesChanged(-1);
	// Must precede the reads: it keeps the last snapshot as the start of the blend and supplies
	// the fallbacks below.
	previous = next;
	next.SetNum(count);
	for (int i = 0; i < count; i++) {
		// a value that is not a number keeps what the part had
		const staticInterpolatePState_t& fallback = i < previous.Num() ? previous[i] : defaultInterpolateState;
		next[i] = ReadStaticInterpolatePStateFromSnapshot(msg, fallback);
	}
}

void kuPhysics_StaticMulti::RemoveIndex(int id, bool freeClipModel) {
	if (!InRange(id)) {
		return;
	}
	// With freeClipModel false the caller must hold the model already, as its pointer is dropped
	// from the list below.
	if (clipModels[id] != nullptr && freeClipModel) {
		delete clipModels[id];
	}
	// later parts move down onto snapshot states that stay where they are
	StatesChanged(id);
	clipModels.RemoveIndex(id);
	if (id < current.Num()) {
		current.RemoveIndex(id);
	}
}
