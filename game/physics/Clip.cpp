#include "game/physics/Clip.h"

#include <cstring>

#include "cm/CollisionModel.h"
#include "game/Entity.h"
#include "game/Game_local.h"
#include "game/SaveGame.h"
#include "kulib/Lib.h"
#include "kulib/containers/List.h"
#include "renderer/world/RenderWorld.h"

namespace {

kuList<trmCache_t*> traceModelCache;

// A trace model record is 2,828 bytes: far above any real cache.
const int MAX_CACHED_TRACE_MODELS = 1 << 16;
const int TRACE_MODEL_CACHE_ENTRY_BYTES = 2828 + 4 + 12 + 36;

}  // namespace

kuClipModel::kuClipModel()
    : enabled(true),
      entity(nullptr),
      id(0),
      owner(nullptr),
      origin(0.0f, 0.0f, 0.0f),
      axis(mat3_identity),
      bounds(),
      absBounds(),
      material(nullptr),
      contents(0),
      traceModelIndex(-1),
      renderModelHandle(-1),
      linked(false),
      touchCount(-1) {
	bounds.Zero();
	absBounds.Zero();
}

kuClipModel::~kuClipModel() {
	Unlink();
	delete ownTrm;
}

void kuClipModel::Link(kuClip& clp) {
	Unlink();
	clipWorld = &clp;
	clp.clipModels.Append(this);
	linked = true;
}

void kuClipModel::Unlink() {
	if (clipWorld != nullptr) {
		clipWorld->clipModels.Remove(this);
		clipWorld = nullptr;
	}
	linked = false;
}

void kuClipModel::LoadModel(const kuTraceModel& trm, bool) {
	if (ownTrm == nullptr) {
		ownTrm = new kuTraceModel;
	}
	*ownTrm = trm;
	bounds = trm.bounds;
}

void kuClipModel::Save(kuSaveGame* savefile) const {
	savefile->WriteBool(enabled);
	savefile->WriteObject(entity);
	savefile->WriteInt(id);
	savefile->WriteObject(owner);
	savefile->WriteVec3(origin);
	savefile->WriteMat3(axis);
	savefile->WriteBounds(bounds);
	savefile->WriteBounds(absBounds);
	savefile->WriteMaterial(material);
	savefile->WriteInt(contents);
	savefile->WriteString(collisionModelName.c_str());
	savefile->WriteInt(traceModelIndex);
	savefile->WriteInt(renderModelHandle);
	savefile->WriteBool(linked);
	savefile->WriteInt(touchCount);
}

void kuClipModel::Restore(kuRestoreGame* savefile) {
	kuClass* obj;
	savefile->ReadBool(enabled);
	savefile->ReadObject(obj);
	entity = obj != nullptr && obj->IsType(kuEntity::Type) ? static_cast<kuEntity*>(obj) : nullptr;
	savefile->ReadInt(id);
	savefile->ReadObject(obj);
	owner = obj != nullptr && obj->IsType(kuEntity::Type) ? static_cast<kuEntity*>(obj) : nullptr;
	savefile->ReadVec3(origin);
	savefile->ReadMat3(axis);
	savefile->ReadBounds(bounds);
	savefile->ReadBounds(absBounds);
	savefile->ReadMaterial(material);
	savefile->ReadInt(contents);
	savefile->ReadString(collisionModelName);
	savefile->ReadInt(traceModelIndex);
	savefile->ReadInt(renderModelHandle);
	bool wasLinked = false;
	savefile->ReadBool(wasLinked);
	savefile->ReadInt(touchCount);
	if (wasLinked) {
		Link(gameLocal.clip);
	} else {
		Unlink();
	}
}

int kuClipModel::AllocTraceModel(const kuTraceModel& trm, float volume, const kuVec3& centerOfMass,
                                 const kuMat3& inertiaTensor) {
	trmCache_t* entry = new trmCache_t;
	entry->trm = trm;
	entry->volume = volume;
	entry->centerOfMass = centerOfMass;
	entry->inertiaTensor = inertiaTensor;
	return traceModelCache.Append(entry);
}

const trmCache_t* kuClipModel::GetCachedTraceModel(int handle) {
	return handle >= 0 && handle < traceModelCache.Num() ? traceModelCache[handle] : nullptr;
}

int kuClipModel::NumCachedTraceModels() {
	return traceModelCache.Num();
}

void kuClipModel::ClearTraceModelCache() {
	for (trmCache_t* entry : traceModelCache) {
		delete entry;
	}
	traceModelCache.Clear();
}

void kuClipModel::SaveTraceModels(kuSaveGame* savefile) {
	savefile->WriteInt(traceModelCache.Num());
	for (int i = 0; i < traceModelCache.Num(); i++) {
		const trmCache_t* entry = traceModelCache[i];
		savefile->WriteTraceModel(entry->trm);
		savefile->WriteFloat(entry->volume);
		savefile->WriteVec3(entry->centerOfMass);
		savefile->WriteMat3(entry->inertiaTensor);
	}
}

void kuClipModel::RestoreTraceModels(kuRestoreGame* savefile) {
	ClearTraceModelCache();
	const int num = savefile->ReadCount(MAX_CACHED_TRACE_MODELS, TRACE_MODEL_CACHE_ENTRY_BYTES, "trace model");
	for (int i = 0; i < num; i++) {
		trmCache_t* entry = new trmCache_t;
		traceModelCache.Append(entry);
		savefile->ReadTraceModel(entry->trm);
		savefile->ReadFloat(entry->volume);
		savefile->ReadVec3(entry->centerOfMass);
		savefile->ReadMat3(entry->inertiaTensor);
	}
}

// ---- clip world -------------------------------------------------------------------

kuClip::kuClip() : initialized(false) {}

void kuClip::Init() {
	initialized = true;
}

void kuClip::Shutdown() {
	while (clipModels.Num() > 0) {
		clipModels[clipModels.Num() - 1]->Unlink();
	}
	initialized = false;
}

int kuClip::ClipModelsTouchingBounds(const kuBounds& bounds, int contentMask, kuClipModel** clipModelList,
                                     int maxCount) const {
	numTouches++;
	int count = 0;
	for (int i = 0; i < clipModels.Num() && count < maxCount; i++) {
		kuClipModel* cm = clipModels[i];
		if (cm->enabled && (cm->contents & contentMask) != 0 && cm->absBounds.IntersectsBounds(bounds)) {
			clipModelList[count++] = cm;
		}
	}
	return count;
}

int kuClip::EntitiesTouchingBounds(const kuBounds& bounds, int contentMask, kuEntity** entityList, int maxCount) const {
	numTouches++;
	int count = 0;
	for (int i = 0; i < clipModels.Num() && count < maxCount; i++) {
		const kuClipModel* cm = clipModels[i];
		if (cm->entity == nullptr || !cm->enabled || (cm->contents & contentMask) == 0 ||
		    !cm->absBounds.IntersectsBounds(bounds)) {
			continue;
		}
		// only an entity of several clip models can already be listed
		bool listed = false;
		if (cm->entity->GetPhysics()->GetNumClipModels() > 1) {
			for (int j = 0; j < count && !listed; j++) {
				listed = entityList[j] == cm->entity;
			}
		}
		if (!listed) {
			entityList[count++] = cm->entity;
		}
	}
	return count;
}

namespace {

// Where along start..end a box of extent `moving` first touches `target`, in [0, 1]; false for a miss.
bool SweepBox(const kuVec3& start, const kuVec3& end, const kuBounds& moving, const kuBounds& target, float& frac) {
	const kuBounds grown(target[0] - moving[1], target[1] - moving[0]);
	float enter = 0.0f;
	float leave = 1.0f;
	for (int i = 0; i < 3; i++) {
		const float d = end[i] - start[i];
		if (d == 0.0f) {
			if (start[i] < grown[0][i] || start[i] > grown[1][i]) {
				return false;
			}
			continue;
		}
		float t0 = (grown[0][i] - start[i]) / d;
		float t1 = (grown[1][i] - start[i]) / d;
		if (t0 > t1) {
			const float t = t0;
			t0 = t1;
			t1 = t;
		}
		enter = t0 > enter ? t0 : enter;
		leave = t1 < leave ? t1 : leave;
		if (enter > leave) {
			return false;
		}
	}
	frac = enter;
	return true;
}

}  // namespace

bool kuClip::Translation(trace_s& results, const kuVec3& start, const kuVec3& end, const kuClipModel* mdl,
                         const kuMat3& trmAxis, int contentMask, const kuEntity* passEntity) {
	numTranslations++;
	memset(&results, 0, sizeof(results));
	results.fraction = 1.0f;
	results.endPos = end;
	results.endAxis = trmAxis;
	results.contact.entityNum = ENTITYNUM_NONE;
	const kuTraceModel* trm = mdl != nullptr ? mdl->GetTraceModel() : nullptr;
	if (collisionModelManager != nullptr) {
		trace_s world = results;
		collisionModelManager->Translation(&world, start, end, trm, trmAxis, contentMask, 0, vec3_origin,
		                                   mat3_identity);
		if (world.fraction < results.fraction) {
			results = world;
			results.contact.entityNum = ENTITYNUM_WORLD;
			results.contact.clipModelId = 0;
		}
	}
	kuBounds moving;
	if (mdl != nullptr) {
		moving.FromTransformedBounds(mdl->bounds, vec3_origin, trmAxis);
	} else {
		moving.Zero();
	}
	for (int i = 0; i < clipModels.Num(); i++) {
		const kuClipModel* cm = clipModels[i];
		if (cm == mdl || !cm->enabled || (cm->contents & contentMask) == 0 ||
		    (passEntity != nullptr && cm->entity == passEntity)) {
			continue;
		}
		float frac;
		if (SweepBox(start, end, moving, cm->absBounds, frac) && frac < results.fraction) {
			results.fraction = frac;
			results.endPos = start + (end - start) * frac;
			results.contact.type = CONTACT_TRM_VERTEX;
			results.contact.point = results.endPos;
			results.contact.contents = cm->contents;
			results.contact.entityNum = cm->entity != nullptr ? cm->entity->entityNumber : ENTITYNUM_NONE;
			results.contact.clipModelId = cm->id;
		}
	}
	return results.fraction < 1.0f;
}

void kuClip::DrawClipModels(const kuVec3& eye, const float radius, const kuEntity* passEntity) const {
	if (gameLocal.gameRenderWorld == nullptr) {
		return;
	}
	const kuBounds near(eye - kuVec3(radius, radius, radius), eye + kuVec3(radius, radius, radius));
	for (int i = 0; i < clipModels.Num(); i++) {
		const kuClipModel* cm = clipModels[i];
		if (!cm->enabled || (passEntity != nullptr && cm->entity == passEntity) ||
		    !cm->absBounds.IntersectsBounds(near)) {
			continue;
		}
		gameLocal.gameRenderWorld->DebugBounds(cm->IsRenderModel() ? colorCyan : colorRed, cm->absBounds);
	}
}

void kuClip::PrintStatistics() {
	kuLib::Printf("t = %-3d, touch = %-3d\n", numTranslations, numTouches);
	numTranslations = 0;
	numTouches = 0;
}
