#include "game/physics/Physics.h"

#include <cstring>

#include "framework/CommonLocal.h"
#include "game/Game_local.h"
#include "game/physics/Clip.h"
#include "game/physics/Force.h"

ABSTRACT_DECLARATION(kuClass, kuPhysics)
END_CLASS

kuPhysics::~kuPhysics() {
	kuForce::DeletePhysics(this);
}

void kuPhysics::SetClipBox(const kuBounds& bounds, float density) {
	SetClipModel(new kuClipModel(kuTraceModel(bounds), true), density, 0, true);
}

int kuPhysics::SnapTimeToPhysicsFrame(int t) {
	// ticks are numerator / denominator ms long; 64 bits keep the products exact
	const int64_t numerator = com_engineHz_numerator;
	const int64_t denominator = com_engineHz_denominator;
	if (numerator <= 0 || denominator <= 0) {
		return t;
	}
	const int64_t tick = (static_cast<int64_t>(t) * denominator + numerator - 1) / numerator;
	return static_cast<int>(tick * numerator / denominator);
}

// ---- static physics -----------------------------------------------------------------

CLASS_DECLARATION(kuPhysics, kuPhysics_Static)
END_CLASS

kuPhysics_Static::kuPhysics_Static()
    : self(nullptr), origin(0.0f, 0.0f, 0.0f), axis(mat3_identity), clipModel(nullptr) {}

kuPhysics_Static::~kuPhysics_Static() {
	delete clipModel;
}

void kuPhysics_Static::SetClipModel(kuClipModel* model, float density, int id, bool freeOld) {
	if (clipModel != nullptr && clipModel != model && freeOld) {
		delete clipModel;
	}
	clipModel = model;
	if (clipModel != nullptr) {
		clipModel->Link(gameLocal.clip, self, 0, origin, axis);
	}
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
	pointBounds.Zero();
	return pointBounds;
}

const kuBounds& kuPhysics_Static::GetAbsBounds(int id) const {
	if (clipModel != nullptr) {
		return clipModel->GetAbsBounds();
	}
	const kuVec3& at = GetOrigin(id < 0 ? 0 : id);
	pointBounds = kuBounds(at, at);
	return pointBounds;
}

void kuPhysics_Static::GetImpactInfo(const int, const kuVec3&, impactInfo_s* info) const {
	memset(info, 0, sizeof(*info));
}

void kuPhysics_Static::SetOrigin(const kuVec3& newOrigin, int) {
	origin = newOrigin;
	if (clipModel != nullptr) {
		clipModel->Link(gameLocal.clip, self, 0, origin, axis);
	}
}

void kuPhysics_Static::SetAxis(const kuMat3& newAxis, int) {
	axis = newAxis;
	if (clipModel != nullptr) {
		clipModel->Link(gameLocal.clip, self, 0, origin, axis);
	}
}

void kuPhysics_Static::Translate(const kuVec3& translation, int id) {
	SetOrigin(GetOrigin(id < 0 ? 0 : id) + translation, id);
}

void kuPhysics_Static::Rotate(const kuRotation& rotation, int id) {
	origin = rotation * origin;
	axis *= rotation.ToMat3();
	if (clipModel != nullptr) {
		clipModel->Link(gameLocal.clip, self, 0, origin, axis);
	}
}

const kuVec3& kuPhysics_Static::GetOrigin(int) const {
	return origin;
}

const kuMat3& kuPhysics_Static::GetAxis(int) const {
	return axis;
}

void kuPhysics_Static::ClipTranslation(trace_s& results, const kuVec3& translation, const kuClipModel* model) const {
	if (clipModel == nullptr) {
		memset(&results, 0, sizeof(results));
		results.fraction = 1.0f;
		results.endPos = origin + translation;
		results.endAxis = axis;
		return;
	}
	if (model != nullptr) {
		gameLocal.clip.TranslationModel(results, origin, origin + translation, clipModel, axis, -1, model->Handle(),
		                                model->GetOrigin(), model->GetAxis());
	} else {
		gameLocal.clip.Translation(results, origin, origin + translation, clipModel, axis, -1, self);
	}
}

void kuPhysics_Static::ClipRotation(trace_s& results, const kuRotation& rotation, const kuClipModel* model) const {
	if (clipModel == nullptr) {
		memset(&results, 0, sizeof(results));
		results.fraction = 1.0f;
		results.endPos = origin;
		results.endAxis = axis;
		return;
	}
	if (model != nullptr) {
		gameLocal.clip.RotationModel(results, origin, rotation, clipModel, axis, -1, model->Handle(),
		                             model->GetOrigin(), model->GetAxis());
	} else {
		gameLocal.clip.Rotation(results, origin, rotation, clipModel, axis, -1, self);
	}
}

int kuPhysics_Static::ClipContents(const kuClipModel* model) const {
	if (clipModel == nullptr) {
		return 0;
	}
	if (model != nullptr) {
		return gameLocal.clip.ContentsModel(clipModel->GetOrigin(), clipModel, clipModel->GetAxis(), -1,
		                                    model->Handle(), model->GetOrigin(), model->GetAxis());
	}
	return gameLocal.clip.Contents(clipModel->GetOrigin(), clipModel, clipModel->GetAxis(), -1, nullptr);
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
	if (clipModel != nullptr) {
		clipModel->Link(gameLocal.clip, self, 0, origin, axis);
	}
}

const contactInfo_t& kuPhysics_Static::GetContact(int) const {
	static contactInfo_t none;
	memset(&none, 0, sizeof(none));
	return none;
}

CLASS_DECLARATION(kuPhysics_Static, kuPhysics_RigidBody)
END_CLASS

CLASS_DECLARATION(kuPhysics_Static, kuPhysics_Monster)
END_CLASS

CLASS_DECLARATION(kuPhysics_Static, kuPhysics_AF)
END_CLASS

kuPhysics_AF::~kuPhysics_AF() {
	for (int i = 0; i < bodies.Num(); i++) {
		delete bodies[i];
	}
}

int kuPhysics_AF::AddBody(kuAFBody* body) {
	return bodies.Append(body);
}

void kuPhysics_AF::SetOrigin(const kuVec3& newOrigin, int id) {
	if (kuAFBody* body = GetBody(id)) {
		body->origin = newOrigin;
	} else {
		kuPhysics_Static::SetOrigin(newOrigin, id);
	}
}

void kuPhysics_AF::SetAxis(const kuMat3& newAxis, int id) {
	if (kuAFBody* body = GetBody(id)) {
		body->axis = newAxis;
	} else {
		kuPhysics_Static::SetAxis(newAxis, id);
	}
}

const kuVec3& kuPhysics_AF::GetOrigin(int id) const {
	const kuAFBody* body = GetBody(id);
	return body != nullptr ? body->origin : kuPhysics_Static::GetOrigin(id);
}

const kuMat3& kuPhysics_AF::GetAxis(int id) const {
	const kuAFBody* body = GetBody(id);
	return body != nullptr ? body->axis : kuPhysics_Static::GetAxis(id);
}
