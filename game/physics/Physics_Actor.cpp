/*
 * Keeps an actor's clip model linked into the clip world, and answers position, bounds, contents
 * and trace queries straight from that model, which holds the only copy of the pose here. Gravity
 * drives the orientation: a change goes through the base class first, then into a rebuilt axis and
 * a relink. The query and clip methods use the model without a null check, so SetClipModel has to
 * run before them. The remaining helpers convert points to and from the master's frame and vet
 * vectors read from snapshots.
 */
#include "game/physics/Physics_Actor.h"

#include <algorithm>
#include <cmath>

#include "game/Game_local.h"
#include "game/SaveGame.h"
#include "game/physics/Clip.h"

CLASS_DECLARATION(kuPhysics_Base, kuPhysics_Actor)
END_CLASS

kuPhysics_Actor::kuPhysics_Actor()
    : clipModel(nullptr),
      clipModelAxis(mat3_identity),
      mass(100.0f),
      invMass(0.01f),
      masterEntity(nullptr),
      masterYaw(0.0f),
      masterDeltaYaw(0.0f) {
	// The base constructor's own SetGravity call cannot reach this class's override, so the axis
	// is worked out here; with no clip model yet, nothing is linked.
	SetClipModelAxis();
}

kuPhysics_Actor::~kuPhysics_Actor() {
	// The base destructor runs after this, and its virtual calls then resolve to the base
	// versions, so they do not reach the deleted model.
	delete clipModel;
	clipModel = nullptr;
}

// The order and types here must match Restore exactly. The ground entity goes out as a spawn id,
// not as a pointer.
void kuPhysics_Actor::Save(kuSaveGame* savefile) const {
	savefile->WriteClipModel(clipModel);
	savefile->WriteMat3(clipModelAxis);
	savefile->WriteFloat(mass);
	savefile->WriteFloat(invMass);
	savefile->WriteObject(masterEntity);
	savefile->WriteFloat(masterYaw);
	savefile->WriteFloat(masterDeltaYaw);
	savefile->WriteInt(groundEntityPtr.GetSpawnId());
}

void kuPhysics_Actor::Restore(kuRestoreGame* savefile) {
	// restored over a live object: the clip model it had gives way to the record's
	kuClipModel* model = nullptr;
	savefile->ReadClipModel(model);
	// If the record yields the very model already held, deleting it would leave clipModel
	// dangling.
	if (clipModel != model) {
		delete clipModel;
	}
	clipModel = model;
	savefile->ReadMat3(clipModelAxis);
	savefile->ReadFloat(mass);
	savefile->ReadFloat(invMass);
	masterEntity = savefile->ReadEntity("kuPhysics_Actor::Restore: the master");
	savefile->ReadFloat(masterYaw);
	savefile->ReadFloat(masterDeltaYaw);
	int groundId = 0;
	savefile->ReadInt(groundId);
	groundEntityPtr.SetSpawnId(groundId);
}

void kuPhysics_Actor::SetClipModel(kuClipModel* model, float, int, bool freeOld) {
	if (kuNever(model == nullptr)) {
		return;
	}
	// Installing the same model again only relinks it. With freeOld false the old model is let go
	// undeleted, so the caller must still hold it.
	if (clipModel != nullptr && clipModel != model && freeOld) {
		delete clipModel;
	}
	clipModel = model;
	clipModel->Link(gameLocal.clip, self, 0, clipModel->GetOrigin(), clipModelAxis);
}

// Keeps invMass the reciprocal of mass, so a mass of 50 gives 0.02; newMass must not be zero.
void kuPhysics_Actor::SetMass(float newMass, int) {
	mass = newMass;
	invMass = 1.0f / newMass;
}

void kuPhysics_Actor::SetContents(int contents, int) {
	clipModel->SetContents(contents);
}

int kuPhysics_Actor::GetContents(int) const {
	return clipModel->GetContents();
}

const kuBounds& kuPhysics_Actor::GetBounds(int) const {
	return clipModel->GetBounds();
}

const kuBounds& kuPhysics_Actor::GetAbsBounds(int) const {
	return clipModel->GetAbsBounds();
}

const kuVec3& kuPhysics_Actor::GetOrigin(int) const {
	return clipModel->GetOrigin();
}

const kuMat3& kuPhysics_Actor::GetAxis(int) const {
	return clipModel->GetAxis();
}

void kuPhysics_Actor::SetGravity(const kuVec3& newGravity) {
	if (newGravity == gravityVector) {
		return;
	}
	// The base call has to come first, since SetClipModelAxis reads the gravityNormal it computes.
	kuPhysics_Base::SetGravity(newGravity);
	SetClipModelAxis();
}

void kuPhysics_Actor::SetClipModelAxis() {
	// Gravity straight down, or none at all, needs no tilt and gets the identity.
	if (gravityNormal.z == -1.0f || (gravityNormal.x == 0.0f && gravityNormal.y == 0.0f && gravityNormal.z == 0.0f)) {
		clipModelAxis = mat3_identity;
	} else {
		// Row 2 points against gravity, row 0 is a horizontal unit vector at right angles to it,
		// and row 1 completes a right-handed frame. A gravity normal of (0.6, 0, -0.8) gives rows
		// (0, -1, 0), (0.8, 0, 0.6) and (-0.6, 0, 0.8).
		clipModelAxis[2] = -gravityNormal;
		const float x = clipModelAxis[2].x;
		const float y = clipModelAxis[2].y;
		const float d = x * x + y * y;
		// Gravity straight up leaves no horizontal part to scale, and dividing by its length would
		// fail, so a fixed x axis is used.
		if (d == 0.0f) {
			clipModelAxis[0].Set(1.0f, 0.0f, 0.0f);
		} else {
			const float s = 1.0f / std::sqrt(d);
			clipModelAxis[0].Set(-y * s, x * s, 0.0f);
		}
		clipModelAxis[1] = -clipModelAxis[0].Cross(clipModelAxis[2]);
	}
	if (clipModel != nullptr) {
		clipModel->Link(gameLocal.clip, self, 0, clipModel->GetOrigin(), clipModelAxis);
	}
}

// With a model given, the move is traced against that one alone at its own pose; otherwise it goes
// through the whole clip world, with self passed along. Both use clipMask.
void kuPhysics_Actor::ClipTranslation(trace_s& results, const kuVec3& translation, const kuClipModel* model) const {
	const kuVec3& origin = clipModel->GetOrigin();
	if (model != nullptr) {
		gameLocal.clip.TranslationModel(results, origin, origin + translation, clipModel, clipModel->GetAxis(),
		                                clipMask, model->Handle(), model->GetOrigin(), model->GetAxis());
	} else {
		gameLocal.clip.Translation(results, origin, origin + translation, clipModel, clipModel->GetAxis(), clipMask,
		                           self);
	}
}

void kuPhysics_Actor::ClipRotation(trace_s& results, const kuRotation& rotation, const kuClipModel* model) const {
	const kuVec3& origin = clipModel->GetOrigin();
	if (model != nullptr) {
		gameLocal.clip.RotationModel(results, origin, rotation, clipModel, clipModel->GetAxis(), clipMask,
		                             model->Handle(), model->GetOrigin(), model->GetAxis());
	} else {
		gameLocal.clip.Rotation(results, origin, rotation, clipModel, clipModel->GetAxis(), clipMask, self);
	}
}

// The mask of -1 has every bit set, so clipMask plays no part here, and the world query gets a
// null entity where the traces pass self.
int kuPhysics_Actor::ClipContents(const kuClipModel* model) const {
	if (model != nullptr) {
		return gameLocal.clip.ContentsModel(clipModel->GetOrigin(), clipModel, clipModel->GetAxis(), -1,
		                                    model->Handle(), model->GetOrigin(), model->GetAxis());
	}
	return gameLocal.clip.Contents(clipModel->GetOrigin(), clipModel, clipModel->GetAxis(), -1, nullptr);
}

void kuPhysics_Actor::DisableClip() {
	clipModel->Disable();
}

void kuPhysics_Actor::EnableClip() {
	clipModel->Enable();
}

void kuPhysics_Actor::UnlinkClip() {
	clipModel->Unlink();
}

void kuPhysics_Actor::LinkClip() {
	clipModel->Link(gameLocal.clip, self, 0, clipModel->GetOrigin(), clipModel->GetAxis());
}

bool kuPhysics_Actor::EvaluateContacts() {
	// Clearing must come first: it uses the old contacts to tell their entities to forget this
	// object. Registering comes last because it walks the newly found contacts.
	ClearContacts();
	AddGroundContacts(clipModel);
	AddContactEntitiesForContacts();
	return contacts.Num() != 0;
}

// masterEntity only decides whether to convert; the pose itself comes from self. With the master
// at (100, 0, 0) turned 90 degrees, so that its first row is (0, 1, 0), local (10, 0, 0) becomes
// (100, 10, 0).
kuVec3 kuPhysics_Actor::WorldFromLocal(const kuVec3& local) const {
	if (masterEntity == nullptr) {
		return local;
	}
	kuVec3 masterOrigin;
	kuMat3 masterAxis;
	self->GetMasterPosition(masterOrigin, masterAxis);
	return masterOrigin + RowTimes(local, masterAxis);
}

kuVec3 kuPhysics_Actor::LocalFromWorld(const kuVec3& world) const {
	if (masterEntity == nullptr) {
		return world;
	}
	kuVec3 masterOrigin;
	kuMat3 masterAxis;
	self->GetMasterPosition(masterOrigin, masterAxis);
	// The transpose undoes WorldFromLocal only while the master's axis is orthonormal.
	return RowTimesTransposed(world - masterOrigin, masterAxis);
}

kuVec3 kuPhysics_Actor::SnapshotVector(const kuVec3& read, const kuVec3& fallback) {
	kuVec3 v;
	for (int i = 0; i < 3; i++) {
		// Chosen per component: (NaN, 5, inf) with fallback (1, 2, 3) gives (1, 5, 3). The
		// fallback itself is not checked.
		v[i] = std::isfinite(read[i]) ? read[i] : fallback[i];
	}
	return v;
}

kuVec3 kuPhysics_Actor::SnapshotPosition(const kuVec3& read, const kuVec3& fallback) {
	kuVec3 v = SnapshotVector(read, fallback);
	const kuBounds& world = gameLocal.clip.GetWorldBounds();
	// std::clamp needs its low end no higher than its high end, so cleared bounds are skipped. A
	// world reaching from -4096 to 4096 on an axis allows -5120 to 5120.
	if (!world.IsCleared()) {
		for (int i = 0; i < 3; i++) {
			v[i] = std::clamp(v[i], world[0][i] - SNAPSHOT_WORLD_MARGIN, world[1][i] + SNAPSHOT_WORLD_MARGIN);
		}
	}
	return v;
}

kuVec3 kuPhysics_Actor::CarriedVelocity(const kuVec3& from, const kuVec3& to, int timeStepMSec, const kuVec3& old) {
	if (timeStepMSec == 0) {
		return old;
	}
	// Milliseconds become seconds: 4 units in 16 ms is 250 units per second.
	return (to - from) / (static_cast<float>(timeStepMSec) * 0.001f);
}

// Takes the pose as given and leaves clipModelAxis unchanged.
void kuPhysics_Actor::LinkClipModel(const kuVec3& origin, const kuMat3& axis) {
	clipModel->Link(gameLocal.clip, self, 0, origin, axis);
}
