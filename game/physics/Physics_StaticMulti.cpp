#include "game/physics/Physics_StaticMulti.h"

#include "game/Game_local.h"
#include "game/physics/Clip.h"

CLASS_DECLARATION(kuPhysics_Static, kuPhysics_StaticMulti)
END_CLASS

kuPhysics_StaticMulti::kuPhysics_StaticMulti() {
	part_s& first = parts.Alloc();
	first.origin.Zero();
	first.axis = mat3_identity;
	first.clipModel = nullptr;
}

kuPhysics_StaticMulti::~kuPhysics_StaticMulti() {
	for (part_s& part : parts) {
		delete part.clipModel;
	}
}

void kuPhysics_StaticMulti::LinkPart(int id) {
	part_s& part = parts[id];
	if (part.clipModel != nullptr) {
		// without an owner this only places the clip model
		part.clipModel->Link(gameLocal.clip, self, id, part.origin, part.axis);
	}
}

void kuPhysics_StaticMulti::SetSelf(kuEntity* e) {
	self = e;
	for (int i = 0; i < parts.Num(); i++) {
		LinkPart(i);
	}
}

void kuPhysics_StaticMulti::SetClipModel(kuClipModel* model, float, int id, bool freeOld) {
	if (kuNever(id < 0)) {
		return;
	}
	while (parts.Num() <= id) {
		const part_s from = parts[0];
		part_s& part = parts.Alloc();
		part.origin = from.origin;
		part.axis = from.axis;
		part.clipModel = nullptr;
	}
	part_s& part = parts[id];
	if (part.clipModel != nullptr && part.clipModel != model && freeOld) {
		delete part.clipModel;
	}
	part.clipModel = model;
	LinkPart(id);
}

kuClipModel* kuPhysics_StaticMulti::GetClipModel(int id) const {
	return ValidPart(id) ? parts[id].clipModel : nullptr;
}

void kuPhysics_StaticMulti::SetContents(int contents, int id) {
	for (int i = 0; i < parts.Num(); i++) {
		if ((id == -1 || id == i) && parts[i].clipModel != nullptr) {
			parts[i].clipModel->SetContents(contents);
		}
	}
}

int kuPhysics_StaticMulti::GetContents(int id) const {
	int contents = 0;
	for (int i = 0; i < parts.Num(); i++) {
		if ((id == -1 || id == i) && parts[i].clipModel != nullptr) {
			contents |= parts[i].clipModel->GetContents();
		}
	}
	return contents;
}

const kuBounds& kuPhysics_StaticMulti::GetBounds(int id) const {
	if (ValidPart(id)) {
		if (parts[id].clipModel != nullptr) {
			return parts[id].clipModel->GetBounds();
		}
		partBounds.Zero();
		return partBounds;
	}
	partBounds.Clear();
	for (const part_s& part : parts) {
		if (part.clipModel != nullptr) {
			partBounds.AddBounds(part.clipModel->GetBounds());
		}
	}
	if (partBounds.IsCleared()) {
		partBounds.Zero();
	}
	return partBounds;
}

const kuBounds& kuPhysics_StaticMulti::GetAbsBounds(int id) const {
	if (ValidPart(id)) {
		if (parts[id].clipModel != nullptr) {
			return parts[id].clipModel->GetAbsBounds();
		}
		partBounds = kuBounds(parts[id].origin, parts[id].origin);
		return partBounds;
	}
	partBounds.Clear();
	for (const part_s& part : parts) {
		if (part.clipModel != nullptr) {
			partBounds.AddBounds(part.clipModel->GetAbsBounds());
		}
	}
	if (partBounds.IsCleared()) {
		partBounds = kuBounds(parts[0].origin, parts[0].origin);
	}
	return partBounds;
}

void kuPhysics_StaticMulti::SetOrigin(const kuVec3& newOrigin, int id) {
	for (int i = 0; i < parts.Num(); i++) {
		if (id == -1 || id == i) {
			parts[i].origin = newOrigin;
			LinkPart(i);
		}
	}
}

void kuPhysics_StaticMulti::SetAxis(const kuMat3& newAxis, int id) {
	for (int i = 0; i < parts.Num(); i++) {
		if (id == -1 || id == i) {
			parts[i].axis = newAxis;
			LinkPart(i);
		}
	}
}

void kuPhysics_StaticMulti::Translate(const kuVec3& translation, int id) {
	for (int i = 0; i < parts.Num(); i++) {
		if (id == -1 || id == i) {
			parts[i].origin += translation;
			LinkPart(i);
		}
	}
}

const kuVec3& kuPhysics_StaticMulti::GetOrigin(int id) const {
	return parts[ValidPart(id) ? id : 0].origin;
}

const kuMat3& kuPhysics_StaticMulti::GetAxis(int id) const {
	return parts[ValidPart(id) ? id : 0].axis;
}

void kuPhysics_StaticMulti::DisableClip() {
	for (part_s& part : parts) {
		if (part.clipModel != nullptr) {
			part.clipModel->Disable();
		}
	}
}

void kuPhysics_StaticMulti::EnableClip() {
	for (part_s& part : parts) {
		if (part.clipModel != nullptr) {
			part.clipModel->Enable();
		}
	}
}

void kuPhysics_StaticMulti::UnlinkClip() {
	for (part_s& part : parts) {
		if (part.clipModel != nullptr) {
			part.clipModel->Unlink();
		}
	}
}

void kuPhysics_StaticMulti::LinkClip() {
	for (int i = 0; i < parts.Num(); i++) {
		LinkPart(i);
	}
}

void kuPhysics_StaticMulti::RemoveIndex(int id, bool freeClipModel) {
	if (kuNever(!ValidPart(id))) {
		return;
	}
	if (freeClipModel) {
		delete parts[id].clipModel;
	}
	parts.RemoveIndex(id);
	if (parts.Num() == 0) {
		part_s& part = parts.Alloc();
		part.origin.Zero();
		part.axis = mat3_identity;
		part.clipModel = nullptr;
	}
	for (int i = id; i < parts.Num(); i++) {
		if (parts[i].clipModel != nullptr) {
			parts[i].clipModel->SetId(i);
		}
	}
}
