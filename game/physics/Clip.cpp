#include "game/physics/Clip.h"

#include <cstring>

#include "cm/CollisionModel.h"
#include "game/Entity.h"
#include "game/Game_local.h"
#include "game/SaveGame.h"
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
	savefile->ReadBool(linked);
	savefile->ReadInt(touchCount);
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
	initialized = false;
}

bool kuClip::Translation(trace_s& results, const kuVec3& start, const kuVec3& end, const kuClipModel*,
                         const kuMat3& trmAxis, int, const kuEntity* passEntity) {
	memset(&results, 0, sizeof(results));
	results.fraction = 1.0f;
	results.endPos = end;
	results.endAxis = trmAxis;
	results.contact.entityNum = ENTITYNUM_NONE;
	const kuVec3 dir = end - start;
	for (kuEntity* ent = gameLocal.spawnedEntities.Next(); ent != nullptr; ent = ent->spawnNode.Next()) {
		renderEntity_s* re = ent == passEntity ? nullptr : ent->GetRenderEntity();
		if (re == nullptr || re->bounds.IsCleared()) {
			continue;
		}
		const kuBounds bounds(re->bounds[0] + re->origin, re->bounds[1] + re->origin);
		float scale = 0.0f;
		if (bounds.RayIntersection(start, dir, scale) && scale >= 0.0f && scale < results.fraction) {
			results.fraction = scale;
			results.endPos = start + dir * scale;
			results.contact.point = results.endPos;
			results.contact.entityNum = ent->entityNumber;
		}
	}
	return results.fraction < 1.0f;
}
