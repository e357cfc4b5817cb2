/*
 * Finds what a shape meets as it moves, turns or rests: the world's collision model first, then
 * the clip models near its path, gathered from a tree of sectors that halves the world box. A clip
 * model takes its shape from a collision model, a cached trace model or a render model, and
 * queries see it once Link has hung it in the leaf sectors it overlaps. Candidates tied to the
 * pass entity are dropped, collisionModelManager tests the rest, and the nearest hit is kept.
 * Trace models live in two shared caches, under counted handles that hold until the caches are
 * cleared. Init must build the sectors before linking.
 */
#include "game/physics/Clip.h"

#include <algorithm>
#include <cstring>

#include "cm/CollisionModel.h"
#include "game/Entity.h"
#include "game/Game_local.h"
#include "game/SaveGame.h"
#include "kulib/Lib.h"
#include "kulib/containers/BlockAlloc.h"
#include "kulib/containers/HashIndex.h"
#include "renderer/materials/Material.h"
#include "renderer/world/RenderWorld.h"

// Margin put on both sides of the sector search: Link grows a model's absolute bounds by it and
// ClipModelsTouchingBounds grows the query box. A model spanning 0 to 10 is filed as -1 to 11, so
// boxes less than two units apart still reach the exact tests.
const kuVec3 vec3_boxEpsilon(1.0f, 1.0f, 1.0f);

namespace {

// An entry's position in its list is the index inside its handle, so entries are only appended,
// and leave all together in ClearTraceModelCache. The hash indexes below store the same positions.
// All four are defined before the owner object, so they still exist when its destructor clears
// them.
kuList<trmCache_s*> traceModelCache(16);
kuList<trmCache_s*> traceModelCache_Unsaved(16);
kuHashIndex traceModelHash(1024, 1024);
kuHashIndex traceModelHash_Unsaved(1024, 1024);

// The link blocks, made by the first clip world's constructor: a static made before the game's own clip world is
// destroyed after it, so a clip world never shut down (an error exit) can still unlink from them at exit.
kuBlockAlloc<clipLink_s, 1024>& LinkAllocator() {
	static kuBlockAlloc<clipLink_s, 1024> allocator;
	return allocator;
}

// The caches' entries, in blocks that outlive the caches' clearing, as the link blocks do: a pane's cut makes
// thousands, and a heap block each, of memory fresh each time, took a sixth of a cut to the shard cap under the
// fuzz build. Defined before the owner below, so that it goes after it at exit.
kuBlockAlloc<trmCache_s, 64> traceModelEntries;

// An entry as a new one starts: a slot handed back keeps what its last entry held.
trmCache_s* NewEntry(const kuTraceModel& trm, int refCount) {
	trmCache_s* entry = traceModelEntries.Alloc();
	entry->trm = trm;
	entry->refCount = refCount;
	// Volume, centre of mass and inertia tensor may still be those of the slot's last user; this
	// flag makes WithMass work them out before they are read.
	entry->massKnown = false;
	return entry;
}

// The caches hold their entries by pointer: what is left at exit goes with them.
struct traceModelCacheOwner_s {
	~traceModelCacheOwner_s() { kuClipModel::ClearTraceModelCache(); }
} traceModelCacheOwner;

// The saved cache's count is bound by the handles' index bits and by the bytes left.
const int MAX_CACHED_TRACE_MODELS = TRACE_MODEL_SAVED;
// What one entry takes in a save, 2880 bytes in all: the last three terms are the volume, the
// centre of mass and the inertia tensor as SaveTraceModels writes them. A change to what is
// written there has to be matched here, or the count check in RestoreTraceModels goes by the wrong
// size.
const int TRACE_MODEL_CACHE_ENTRY_BYTES = 2828 + 4 + 12 + 36;

// Kept squared so that HugeTranslation can compare it with LengthSqr and take no root. A move of
// exactly 4096 units still passes.
const float MAX_TRACE_DISTANCE_SQR = 4096.0f * 4096.0f;

// The bucket of a trace model. Its hash key takes the minimum corner alone, which the shards of a pane far larger
// than they are share by the thousand (each is centred on its own middle), and a look-up walked a chain of them:
// the maximum corner is mixed in too. A zero of either sign is taken as one, as the comparison of equal trace
// models takes it, so that equal ones still meet in one bucket. The low bits of the corners' floats are all zero
// for boxes of whole-number sizes, so the bits are mixed down before the index masks them.
int TraceModelBucket(const kuTraceModel& trm) {
	unsigned int k = static_cast<unsigned int>(kuClipModel::GetTraceModelHashKey(trm));
	for (int i = 0; i < 3; i++) {
		const float f = trm.bounds[1][i] == 0.0f ? 0.0f : trm.bounds[1][i];
		// The float is copied into an integer because reading it through a cast pointer would
		// break the aliasing rules.
		unsigned int bits;
		memcpy(&bits, &f, 4);
		// Each step depends on the value so far, so the same three extents in another order
		// generally give another bucket, which a plain XOR of them would not.
		k ^= bits + 0x9e3779b9u + (k << 6) + (k >> 2);
	}
	// Brings the high bits down. 8.0f is 0x41000000 and 16.0f is 0x41800000: their low ten bits
	// are all zero, so unmixed they would meet in one of 1024 buckets.
	k ^= k >> 16;
	k *= 0x45d9f3bu;
	k ^= k >> 16;
	// Clearing the top bit keeps the result from being a negative int.
	return static_cast<int>(k & 0x7fffffffu);
}

// Room for one more entry in a cache and its hash index, each doubled when full, where they grew by 16 and by 1024
// and copied everything each time: a pane's cut appends thousands one at a time. Made before the entry is handed
// over, so that running out of memory leaves it with its owner.
void ReserveEntry(kuList<trmCache_s*>& cache, kuHashIndex& hash) {
	// The position the next Append will use, which the hash index must have room for as well.
	const int index = cache.Num();
	if (index == cache.NumAllocated()) {
		// An empty list gets 16 places, then 32, 64 and so on, so the copying stays in proportion
		// to the number of entries.
		cache.Resize(std::max(16, 2 * index));
	}
	if (!hash.IsAllocated()) {
		// The index has no storage after ClearTraceModelCache frees it, so it is made here at its
		// set sizes, or larger if the cache already needs more.
		hash.Allocate(hash.GetHashSize(), std::max(index + 1, hash.GetIndexSize()));
	} else if (index >= hash.GetIndexSize()) {
		// The index needs one chain slot for each cache position: with 1024 slots, position 1024
		// is the first that does not fit and takes it to 2048.
		hash.ResizeIndex(std::max(index + 1, 2 * hash.GetIndexSize()));
	}
}

// The cache and index a handle names, or null for a handle that names no entry.
trmCache_s* EntryForHandle(int handle) {
	// Covers the -1 that a clip model holds when it has no trace model.
	if (handle < 0) {
		return nullptr;
	}
	// The flag bit picks the cache and the other bits are the position. Position 5 of the unsaved
	// cache has handle 5, and position 5 of the saved one has 5 | TRACE_MODEL_SAVED.
	const kuList<trmCache_s*>& cache = (handle & TRACE_MODEL_SAVED) != 0 ? traceModelCache : traceModelCache_Unsaved;
	const int index = handle & ~TRACE_MODEL_SAVED;
	return index < cache.Num() ? cache[index] : nullptr;
}

// The entry with its mass properties for density 1.
trmCache_s* WithMass(trmCache_s* entry) {
	// Worked out on first demand and kept, so shapes that are only traced with never pay for it.
	// An entry is shared by all holders of the same shape, so it is done once for them all.
	if (entry != nullptr && !entry->massKnown) {
		float mass;
		entry->trm.GetMassProperties(1.0f, mass, entry->centerOfMass, entry->inertiaTensor);
		// At density 1 the mass equals the volume, which GetMassProperties later multiplies by the
		// real density.
		entry->volume = mass;
		entry->massKnown = true;
	}
	return entry;
}

// Gives messages a printable string even for a clip model with no entity.
const char* EntityName(const kuEntity* ent) {
	return ent != nullptr ? ent->GetName() : "";
}

int EntityNumber(const kuEntity* ent) {
	return ent != nullptr ? ent->entityNumber : ENTITYNUM_NONE;
}

// Sets a trace up as a move that met nothing: fraction 1 at the given end, with the contact
// zeroed. Later steps replace it only with a smaller fraction.
void ClearTrace(trace_s& results, const kuVec3& end, const kuMat3& endAxis) {
	memset(&results, 0, sizeof(results));
	results.fraction = 1.0f;
	results.endPos = end;
	results.endAxis = endAxis;
}

bool AxisIsIdentity(const kuMat3& axis) {
	return axis.Compare(mat3_identity);
}

}  // namespace

// ---- clip models ------------------------------------------------------------------

kuClipModel::kuClipModel() {
	Init();
}

kuClipModel::kuClipModel(const char* name) {
	// Init has to run before any LoadModel, which calls FreeModel: an unset traceModelIndex there
	// could take a reference away from some other holder.
	Init();
	LoadModel(name);
}

kuClipModel::kuClipModel(const kuTraceModel& trm, bool persistent) {
	Init();
	LoadModel(trm, persistent);
}

kuClipModel::kuClipModel(int renderModelHandle) {
	Init();
	// Replaces the CONTENTS_BODY that Init has just set, so it has to come after it.
	contents = CONTENTS_RENDERMODEL;
	LoadModel(renderModelHandle);
}

// Copies the position and shape but not the links: the copy stays out of queries until it is
// linked itself.
kuClipModel::kuClipModel(const kuClipModel* model) {
	Init();
	enabled = model->enabled;
	entity = model->entity;
	id = model->id;
	owner = model->owner;
	origin = model->origin;
	axis = model->axis;
	bounds = model->bounds;
	absBounds = model->absBounds;
	material = model->material;
	contents = model->contents;
	collisionModelHandle = model->collisionModelHandle;
	if (model->traceModelIndex != -1) {
		// The copy takes a reference of its own, in the saved cache even if the source's shape is
		// in the unsaved one. The pointer stays good while AllocTraceModel grows the cache,
		// because growth moves the list of pointers and not the entries.
		if (const kuTraceModel* trm = GetCachedTraceModel(model->traceModelIndex)) {
			LoadModel(*trm, true);
		}
	}
	// Comes last because LoadModel above resets it to -1.
	renderModelHandle = model->renderModelHandle;
}

// Sectors hold plain pointers to linked clip models, so the links must go before the memory does,
// and the trace model's reference is handed back.
kuClipModel::~kuClipModel() {
	Unlink();
	FreeModel();
}

// Overwrites the fields without releasing anything, so it suits a new object only: on a used one
// it would lose the links and the trace model reference.
void kuClipModel::Init() {
	enabled = true;
	entity = nullptr;
	id = 0;
	owner = nullptr;
	origin.Zero();
	axis = mat3_identity;
	bounds.Zero();
	absBounds.Zero();
	material = nullptr;
	contents = CONTENTS_BODY;
	// Zero means no collision model here, but a trace model handle of 0 is a real one, the first
	// unsaved entry, so the next field uses -1 for none.
	collisionModelHandle = 0;
	traceModelIndex = -1;
	renderModelHandle = -1;
	clipLinks = nullptr;
	touchCount = -1;
}

void kuClipModel::FreeModel() {
	if (traceModelIndex != -1) {
		FreeTraceModel(traceModelIndex);
		// Forgetting the handle makes a second call do nothing, so one reference is never given
		// back twice.
		traceModelIndex = -1;
	}
}

// Replaces any other kind of shape the model had. On failure it returns false with zero bounds and
// handle 0, so the old shape is gone either way.
bool kuClipModel::LoadModel(const char* name) {
	renderModelHandle = -1;
	FreeModel();
	collisionModelHandle = collisionModelManager != nullptr ? collisionModelManager->LoadModel(name) : 0;
	if (collisionModelHandle != 0) {
		if (!collisionModelManager->GetModelBounds(collisionModelHandle, bounds)) {
			bounds.Zero();
		}
		collisionModelManager->GetModelContents(collisionModelHandle, contents);
		return true;
	}
	bounds.Zero();
	return false;
}

void kuClipModel::LoadModel(const kuTraceModel& trm, bool persistent) {
	collisionModelHandle = 0;
	renderModelHandle = -1;
	// The old reference goes before the new one is taken. This works even when trm is the very
	// entry being released, because FreeTraceModel lowers a count and leaves the entry in place.
	FreeModel();
	traceModelIndex = AllocTraceModel(trm, persistent);
	bounds = trm.bounds;
}

// The bounds come from the render entity. Without a render world or an entity for the handle, the
// previous bounds stay.
void kuClipModel::LoadModel(int handle) {
	collisionModelHandle = 0;
	renderModelHandle = handle;
	if (handle != -1 && gameLocal.gameRenderWorld != nullptr) {
		if (const renderEntity_s* renderEntity = gameLocal.gameRenderWorld->GetRenderEntity(handle)) {
			bounds = renderEntity->bounds;
		}
	}
	FreeModel();
}

void kuClipModel::Link_r(clipSector_s* node) {
	// Child 0 is the side above the plane and child 1 the side below. With a plane at 0, a box
	// from 2 to 6 goes to child 0, one from -6 to -2 to child 1, and one from -5 to 3 to both. A
	// box that just touches the plane also goes both ways. An axis of -1 marks a leaf.
	while (node->axis != -1) {
		if (absBounds[0][node->axis] > node->dist) {
			node = node->children[0];
		} else if (absBounds[1][node->axis] < node->dist) {
			node = node->children[1];
		} else {
			Link_r(node->children[0]);
			node = node->children[1];
		}
	}
	// A link sits in two lists at once: the sector's, linked both ways so that it can be taken out
	// from the middle, and the model's own, linked one way because Unlink empties it from the
	// front. Both insert at the head.
	clipLink_s* link = LinkAllocator().Alloc();
	link->clipModel = this;
	link->sector = node;
	link->prevInSector = nullptr;
	link->nextInSector = node->clipLinks;
	if (node->clipLinks != nullptr) {
		node->clipLinks->prevInSector = link;
	}
	node->clipLinks = link;
	link->nextLink = clipLinks;
	clipLinks = link;
}

// Files the model under its current origin, axis and bounds, dropping the links of its old place
// first. A model with no entity is left as it is, and one whose bounds are inverted on x, as
// cleared bounds are, ends up unlinked.
void kuClipModel::Link(kuClip& clp) {
	if (entity == nullptr) {
		return;
	}
	Unlink();
	if (bounds[0][0] > bounds[1][0]) {
		return;
	}
	// A turned box is enclosed in a larger axis-aligned one, while an unturned one only needs
	// shifting.
	if (!AxisIsIdentity(axis)) {
		absBounds.FromTransformedBounds(bounds, origin, axis);
	} else {
		absBounds[0] = bounds[0] + origin;
		absBounds[1] = bounds[1] + origin;
	}
	absBounds[0] -= vec3_boxEpsilon;
	absBounds[1] += vec3_boxEpsilon;
	// a clip world that is not built yet (or no longer) has no sectors to hold links
	if (clp.clipSectors == nullptr) {
		return;
	}
	Link_r(&clp.clipSectors[0]);
}

void kuClipModel::Link(kuClip& clp, kuEntity* ent, int newId, const kuVec3& newOrigin, const kuMat3& newAxis,
                       int handle) {
	// The fields are set before Link is called, because Link works the absolute bounds out from
	// them. A handle of -1 leaves the render model and bounds alone.
	entity = ent;
	id = newId;
	origin = newOrigin;
	axis = newAxis;
	if (handle != -1) {
		renderModelHandle = handle;
		if (gameLocal.gameRenderWorld != nullptr) {
			if (const renderEntity_s* renderEntity = gameLocal.gameRenderWorld->GetRenderEntity(handle)) {
				bounds = renderEntity->bounds;
			}
		}
	}
	Link(clp);
}

void kuClipModel::Unlink() {
	// Takes the model out of each sector without searching it: the neighbours are joined to each
	// other, and a link with no predecessor was the head, so the sector's own pointer moves on
	// instead. The sectors must still exist when this runs.
	while (clipLinks != nullptr) {
		clipLink_s* link = clipLinks;
		clipLinks = link->nextLink;
		if (link->prevInSector != nullptr) {
			link->prevInSector->nextInSector = link->nextInSector;
		} else {
			link->sector->clipLinks = link->nextInSector;
		}
		if (link->nextInSector != nullptr) {
			link->nextInSector->prevInSector = link->prevInSector;
		}
		LinkAllocator().Free(link);
	}
}

// Leaves the model unlinked, since its links belong to the old place. It is out of queries, and
// absBounds is out of date, until the caller links it again.
void kuClipModel::SetPosition(const kuVec3& newOrigin, const kuMat3& newAxis) {
	if (clipLinks != nullptr) {
		Unlink();
	}
	origin = newOrigin;
	axis = newAxis;
}

int kuClipModel::NumLinks() const {
	int num = 0;
	for (const clipLink_s* link = clipLinks; link != nullptr; link = link->nextLink) {
		num++;
	}
	return num;
}

int kuClipModel::Handle() const {
	// A collision model comes before a trace model. The trace model is set up in the manager again
	// on each call, so the handle is meant for the call that follows.
	if (collisionModelHandle != 0) {
		return collisionModelHandle;
	}
	if (traceModelIndex != -1) {
		const kuTraceModel* trm = GetCachedTraceModel(traceModelIndex);
		if (trm != nullptr && collisionModelManager != nullptr) {
			return collisionModelManager->SetupTrmModel(*trm, material);
		}
	}
	// Render models end here too, which is why the callers in this file sort them out by
	// renderModelHandle first. The 0 returned is also the handle the world tests use.
	gameLocal.Warning("kuClipModel::Handle: clip model %d on '%s' (%x) is not a collision or trace model", id,
	                  EntityName(entity), EntityNumber(entity));
	return 0;
}

void kuClipModel::GetMassProperties(float density, float& mass, kuVec3& centerOfMass, kuMat3& inertiaTensor) const {
	const trmCache_s* entry = GetTraceModelEntry(traceModelIndex);
	if (entry == nullptr) {
		gameLocal.Error("kuClipModel::GetMassProperties: clip model %d on '%s' is not a trace model\n", id,
		                EntityName(entity));
	}
	// Mass and inertia grow in step with density, and the centre of mass does not depend on it. A
	// 16-unit cube has a volume of 4096, so density 0.5 gives a mass of 2048.
	mass = entry->volume * density;
	centerOfMass = entry->centerOfMass;
	inertiaTensor = entry->inertiaTensor * density;
}

int kuClipModel::CheckModel(const char* name) {
	return collisionModelManager != nullptr ? collisionModelManager->LoadModel(name) : 0;
}

// The order and types here must match Restore field by field, as nothing in the data marks where a
// field begins.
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
	if (collisionModelHandle >= 0 && collisionModelManager != nullptr) {
		// Stored by name, and Restore turns the name into a handle again through CheckModel.
		savefile->WriteString(collisionModelManager->GetModelName(collisionModelHandle));
	} else {
		savefile->WriteString("");
	}
	savefile->WriteInt(traceModelIndex);
	savefile->WriteInt(renderModelHandle);
	// Only the fact of being linked is stored, since the links are pointers into this session's
	// sectors. Restore rebuilds them from the position.
	savefile->WriteBool(clipLinks != nullptr);
	savefile->WriteInt(touchCount);
}

void kuClipModel::Restore(kuRestoreGame* savefile) {
	kuClass* obj;
	savefile->ReadBool(enabled);
	savefile->ReadObject(obj);
	// The type is checked before the cast, so an object that is not an entity becomes null and is
	// not misread as one.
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
	kuStr collisionModelName;
	savefile->ReadString(collisionModelName);
	// no name: none of its own, so that Handle never hands the manager a handle of no model
	collisionModelHandle = collisionModelName.Length() > 0 ? CheckModel(collisionModelName.c_str()) : 0;
	int handle;
	savefile->ReadInt(handle);
	if (handle >= 0) {
		// only saved-cache handles are written, and the cache was read back first
		const int index = handle & ~TRACE_MODEL_SAVED;
		if ((handle & TRACE_MODEL_SAVED) == 0 || index >= traceModelCache.Num()) {
			savefile->Error("kuClipModel::Restore: trace model handle %d outside the restored cache of %d", handle,
			                traceModelCache.Num());
		}
		// RestoreTraceModels creates entries with a count of 0, so each restored clip model adds
		// the reference that its later FreeModel gives back.
		traceModelCache[index]->refCount++;
		traceModelIndex = handle;
	} else {
		traceModelIndex = -1;
	}
	// The saved render model handle is read to keep the stream in step and then dropped. The model
	// has none until one is given to it again.
	int discarded;
	savefile->ReadInt(discarded);
	renderModelHandle = -1;
	bool wasLinked = false;
	savefile->ReadBool(wasLinked);
	savefile->ReadInt(touchCount);
	clipLinks = nullptr;
	// The saved stamp is dropped as well. If it happened to equal the clip world's current
	// counter, the model would pass for already listed and be left out of that query.
	touchCount = -1;
	if (wasLinked) {
		// Needs the sectors in place: with none, Link works out the bounds and leaves the model
		// unlinked.
		Link(gameLocal.clip, entity, id, origin, axis);
	}
}

// ---- the trace-model caches -------------------------------------------------------

int kuClipModel::GetTraceModelHashKey(const kuTraceModel& trm) {
	// Folds the shape's type, its counts and the raw bits of its minimum corner together by XOR.
	// Equal words cancel in pairs, so a corner of (-8, -8, -8) contributes the bits of a single
	// -8.
	const kuVec3& v = trm.bounds[0];
	unsigned int bits[3];
	memcpy(&bits[0], &v.x, 4);
	memcpy(&bits[1], &v.y, 4);
	memcpy(&bits[2], &v.z, 4);
	return static_cast<int>((static_cast<unsigned int>(trm.numPolys) ^ bits[0] ^ bits[1] ^ bits[2] ^
	                         (static_cast<unsigned int>(trm.numVerts) << 4) ^
	                         (static_cast<unsigned int>(trm.numEdges) << 2) ^
	                         (static_cast<unsigned int>(trm.type) << 8)));
}

int kuClipModel::AllocTraceModel(const kuTraceModel& trm, bool saved) {
	kuList<trmCache_s*>& cache = saved ? traceModelCache : traceModelCache_Unsaved;
	kuHashIndex& hash = saved ? traceModelHash : traceModelHash_Unsaved;
	const int savedBit = saved ? TRACE_MODEL_SAVED : 0;
	const int key = TraceModelBucket(trm);
	// The bucket only narrows the search and Compare decides. Two loads of the same box therefore
	// share one entry with a count of 2 and get the same handle.
	for (int i = hash.First(key); i >= 0; i = hash.Next(i)) {
		if (cache[i]->trm.Compare(trm)) {
			cache[i]->refCount++;
			return i | savedBit;
		}
	}
	// the room first, so that a failed growth takes no slot
	ReserveEntry(cache, hash);
	// The count starts at 1 for the caller, who owes one FreeTraceModel in return.
	const int index = cache.Append(NewEntry(trm, 1));
	hash.Add(key, index);
	return index | savedBit;
}

// Gives back one reference. At 0 the entry stays in its cache, so positions never shift, other
// handles stay good, and a later AllocTraceModel of the same shape picks it up again. A handle
// with no entry or no references left gets a warning and changes nothing.
void kuClipModel::FreeTraceModel(int handle) {
	trmCache_s* entry = EntryForHandle(handle);
	if (entry == nullptr || entry->refCount <= 0) {
		gameLocal.Warning("kuClipModel::FreeTraceModel: tried to free uncached trace model");
		return;
	}
	entry->refCount--;
}

// Returns a pointer into the shared entry and adds no reference. It is good until
// ClearTraceModelCache.
const kuTraceModel* kuClipModel::GetCachedTraceModel(int handle) {
	const trmCache_s* entry = EntryForHandle(handle);
	return entry != nullptr ? &entry->trm : nullptr;
}

// Unlike GetCachedTraceModel, this makes sure the mass properties are filled in, and may compute
// them on the way.
const trmCache_s* kuClipModel::GetTraceModelEntry(int handle) {
	return WithMass(EntryForHandle(handle));
}

// Ends all handles of both caches whatever their counts. A clip model that lives on must have its
// traceModelIndex set to -1 or taken anew, or it will name whatever entry next lands at that
// position.
void kuClipModel::ClearTraceModelCache() {
	for (trmCache_s* entry : traceModelCache) {
		traceModelEntries.Free(entry);
	}
	for (trmCache_s* entry : traceModelCache_Unsaved) {
		traceModelEntries.Free(entry);
	}
	traceModelCache.Clear();
	traceModelCache_Unsaved.Clear();
	traceModelHash.Free();
	traceModelHash_Unsaved.Free();
}

int kuClipModel::TraceModelCacheSize() {
	// Counts the saved cache alone, and the trace models without their mass properties.
	return traceModelCache.Num() * static_cast<int>(sizeof(kuTraceModel));
}

int kuClipModel::NumCachedTraceModels(bool saved) {
	return saved ? traceModelCache.Num() : traceModelCache_Unsaved.Num();
}

void kuClipModel::SaveTraceModels(kuSaveGame* savefile) {
	// Entries are written in list order, unused ones included, because the handles saved by clip
	// models are positions in this list. The unsaved cache is not written.
	savefile->WriteInt(traceModelCache.Num());
	for (int i = 0; i < traceModelCache.Num(); i++) {
		// Forces the mass properties, so that the restored entry can be marked as known without
		// working them out again.
		const trmCache_s* entry = WithMass(traceModelCache[i]);
		savefile->WriteTraceModel(entry->trm);
		savefile->WriteFloat(entry->volume);
		savefile->WriteVec3(entry->centerOfMass);
		savefile->WriteMat3(entry->inertiaTensor);
	}
}

void kuClipModel::RestoreTraceModels(kuRestoreGame* savefile) {
	// Empties the caches first, so that entry i of the save lands at position i and the saved
	// handles fit.
	ClearTraceModelCache();
	const int num = savefile->ReadCount(MAX_CACHED_TRACE_MODELS, TRACE_MODEL_CACHE_ENTRY_BYTES, "trace model");
	traceModelCache.SetNum(0);
	for (int i = 0; i < num; i++) {
		ReserveEntry(traceModelCache, traceModelHash);
		// No references yet: each clip model adds its own as it is restored.
		trmCache_s* entry = NewEntry(kuTraceModel(), 0);
		// Appended before it is filled, so the cache already owns the entry if reading stops
		// half-way.
		traceModelCache.Append(entry);
		savefile->ReadTraceModel(entry->trm);
		savefile->ReadFloat(entry->volume);
		savefile->ReadVec3(entry->centerOfMass);
		savefile->ReadMat3(entry->inertiaTensor);
		entry->massKnown = true;
		// The bucket depends on the shape, so this has to wait until the trace model has been
		// read.
		traceModelHash.Add(TraceModelBucket(entry->trm), i);
	}
	// Comes after the loop, because an entry added earlier by the clip world's own models would
	// push the saved ones out of their positions.
	gameLocal.clip.RetakeTraceModels();
}

// ---- clip world: set-up -----------------------------------------------------------

kuClip::kuClip()
    : numClipSectors(0),
      clipSectors(nullptr),
      worldBounds(bounds_zero),
      touchCount(-1),
      maxSector(0.0f, 0.0f, 0.0f),
      numTranslations(0),
      numRotations(0),
      numMotions(0),
      numRenderModelTraces(0),
      numContents(0),
      numContacts(0) {
	// made now, so that the blocks outlive this clip world
	LinkAllocator();
}

kuClip::~kuClip() {
	if (clipSectors == nullptr) {
		return;  // shut down already; the shared link blocks are other clip worlds' too
	}
	// never shut down (an error exit): what links into the sectors lets go and they are freed; the trace models'
	// caches go by themselves at exit, and the printing their warnings need may be gone already
	for (int i = 0; i < numClipSectors; i++) {
		for (clipLink_s* link = clipSectors[i].clipLinks; link != nullptr; link = link->nextInSector) {
			link->clipModel->clipLinks = nullptr;
		}
	}
	Mem_Free16(clipSectors);
	clipSectors = nullptr;
	// With -1 here, the destructors of these two members, which run after this body, find no
	// reference to give back.
	temporaryClipModel.traceModelIndex = -1;
	defaultClipModel.traceModelIndex = -1;
}

clipSector_s* kuClip::CreateClipSectors_r(const int depth, const kuBounds& bounds, kuVec3& maxSectorOut) {
	// Nodes are taken from the array in the order they are visited, so the root is always element
	// 0, where Link and the queries start.
	clipSector_s* anode = &clipSectors[numClipSectors++];
	const kuVec3 size = bounds[1] - bounds[0];
	// A world of no size (no world brushes) splits nothing: halved at the same plane twelve times over, every
	// query near it walked all 8,191 sectors and every model across it was linked into 4,096 of them.
	if (depth == MAX_SECTOR_DEPTH || (size[0] <= 0.0f && size[1] <= 0.0f && size[2] <= 0.0f)) {
		anode->axis = -1;
		anode->children[0] = anode->children[1] = nullptr;
		// Records the largest leaf extent on each axis separately, so the three numbers need not
		// come from one leaf.
		for (int i = 0; i < 3; i++) {
			if (size[i] > maxSectorOut[i]) {
				maxSectorOut[i] = size[i];
			}
		}
		return anode;
	}
	// Splits the longest side, to keep sectors near cubic. On a tie x goes before y and y before
	// z: 4096 by 4096 by 1024 is cut on x first and then on y.
	if (size[0] >= size[1] && size[0] >= size[2]) {
		anode->axis = 0;
	} else if (size[1] >= size[2]) {
		anode->axis = 1;
	} else {
		anode->axis = 2;
	}
	anode->dist = 0.5f * (bounds[1][anode->axis] + bounds[0][anode->axis]);
	kuBounds front = bounds;
	kuBounds back = bounds;
	// The halves share the plane. For x from -100 to 300 it lies at 100, with the front half
	// covering 100 to 300 and the back half -100 to 100.
	front[0][anode->axis] = back[1][anode->axis] = anode->dist;
	anode->children[0] = CreateClipSectors_r(depth + 1, front, maxSectorOut);
	anode->children[1] = CreateClipSectors_r(depth + 1, back, maxSectorOut);
	return anode;
}

// Builds an empty sector tree over the bounds of the loaded world. It can be called again, as
// Shutdown first lets go of the old tree and the models linked in it, which then have to be linked
// anew.
void kuClip::Init() {
	Shutdown();
	// The memory must come zeroed: CreateClipSectors_r does not set clipLinks, and each sector has
	// to start with an empty list.
	clipSectors = static_cast<clipSector_s*>(Mem_ClearedAlloc(MAX_SECTORS * sizeof(clipSector_s), TAG_COLLISION));
	if (clipSectors == nullptr) {
		Mem_OutOfMemory("kuClip::Init", MAX_SECTORS * sizeof(clipSector_s));
	}
	numClipSectors = 0;
	touchCount = -1;
	worldBounds.Zero();
	if (collisionModelManager != nullptr) {
		const int world = collisionModelManager->LoadModel("worldMap");
		if (!collisionModelManager->GetModelBounds(world, worldBounds)) {
			worldBounds.Zero();
		}
	}
	maxSector.Zero();
	CreateClipSectors_r(0, worldBounds, maxSector);
	const kuVec3 size = worldBounds[1] - worldBounds[0];
	gameLocal.Printf("map bounds are (%1.1f, %1.1f, %1.1f)\n", size[0], size[1], size[2]);
	gameLocal.Printf("max clip sector is (%1.1f, %1.1f, %1.1f)\n", maxSector[0], maxSector[1], maxSector[2]);

	defaultClipModel.LoadModel(kuTraceModel(kuBounds(kuVec3(-8, -8, -8), kuVec3(8, 8, 8))), true);

	numTranslations = numRotations = numMotions = numRenderModelTraces = numContents = numContacts = 0;
}

// For use after the trace model caches have been cleared or reloaded. The old handles are
// overwritten and not freed, since by now they could name a restored entry and would lower its
// count. The temporary model loads a shape again at the next TraceBounds.
void kuClip::RetakeTraceModels() {
	temporaryClipModel.traceModelIndex = -1;
	if (defaultClipModel.traceModelIndex != -1) {
		defaultClipModel.traceModelIndex = -1;
		defaultClipModel.LoadModel(kuTraceModel(kuBounds(kuVec3(-8, -8, -8), kuVec3(8, 8, 8))), true);
	}
}

// Each linked model is found through the sectors and told that it has no links, so its own Unlink
// later does nothing. May be called when nothing has been built.
void kuClip::Shutdown() {
	if (clipSectors != nullptr) {
		// clip models that outlive the blocks must not keep links into them
		for (int i = 0; i < numClipSectors; i++) {
			for (clipLink_s* link = clipSectors[i].clipLinks; link != nullptr; link = link->nextInSector) {
				link->clipModel->clipLinks = nullptr;
			}
		}
		Mem_Free16(clipSectors);
		clipSectors = nullptr;
	}
	numClipSectors = 0;
	temporaryClipModel.FreeModel();
	defaultClipModel.FreeModel();
	// Last, because the walk above still reads the links these blocks hold.
	LinkAllocator().Shutdown();
}

// ---- touching-bounds queries -------------------------------------------------------

void kuClip::ClipModelsTouchingBounds_r(const clipSector_s* node, listParms_s& parms) const {
	// Takes the same turns as Link_r, touching cases included, so a box reaches the leaves that
	// hold the models it overlaps.
	while (node->axis != -1) {
		if (parms.bounds[0][node->axis] > node->dist) {
			node = node->children[0];
		} else if (parms.bounds[1][node->axis] < node->dist) {
			node = node->children[1];
		} else {
			ClipModelsTouchingBounds_r(node->children[0], parms);
			node = node->children[1];
		}
	}
	for (const clipLink_s* link = node->clipLinks; link != nullptr; link = link->nextInSector) {
		kuClipModel* check = link->clipModel;
		// A model linked into four sectors can be met four times in one query. The stamp equals
		// this query's number once it has been listed, so it is taken only once. Disabled models
		// and those sharing no content bit with the mask are passed over.
		if (!check->enabled || check->touchCount == touchCount || (check->contents & parms.contentMask) == 0 ||
		    !check->absBounds.IntersectsBounds(parms.bounds)) {
			continue;
		}
		// A full list ends only this leaf. Calls higher up go on to their other leaves and may
		// warn again, but the count stays at the maximum.
		if (parms.count >= parms.maxCount) {
			gameLocal.Warning("kuClip::ClipModelsTouchingBounds_r: max count");
			return;
		}
		check->touchCount = touchCount;
		parms.list[parms.count++] = check;
	}
}

int kuClip::ClipModelsTouchingBounds(const kuBounds& bounds, int contentMask, kuClipModel** clipModelList,
                                     int maxCount) {
	// Inverted bounds hold nothing and count as no match.
	if (bounds[0][0] > bounds[1][0] || bounds[0][1] > bounds[1][1] || bounds[0][2] > bounds[1][2]) {
		return 0;
	}
	if (clipSectors == nullptr) {
		return 0;
	}
	listParms_s parms;
	parms.bounds[0] = bounds[0] - vec3_boxEpsilon;
	parms.bounds[1] = bounds[1] + vec3_boxEpsilon;
	parms.contentMask = contentMask;
	parms.list = clipModelList;
	parms.count = 0;
	parms.maxCount = maxCount;
	// A new number for each query makes all older stamps stale at once, with no need to clear
	// them.
	touchCount++;
	ClipModelsTouchingBounds_r(&clipSectors[0], parms);
	return parms.count;
}

// Lists each entity once however many of its clip models are touched: five models of two entities
// give two entries. The search behind it is itself limited to MAX_QUERY_CLIP_MODELS models,
// whatever maxCount allows.
int kuClip::EntitiesTouchingBounds(const kuBounds& bounds, int contentMask, kuEntity** entityList, int maxCount) {
	kuClipModel* clipModelList[MAX_QUERY_CLIP_MODELS];
	const int count = ClipModelsTouchingBounds(bounds, contentMask, clipModelList, MAX_QUERY_CLIP_MODELS);
	int entCount = 0;
	for (int i = 0; i < count; i++) {
		kuEntity* ent = clipModelList[i]->entity;
		int j;
		for (j = 0; j < entCount; j++) {
			if (entityList[j] == ent) {
				break;
			}
		}
		if (j < entCount) {
			continue;
		}
		if (entCount >= maxCount) {
			gameLocal.Warning("kuClip::EntitiesTouchingBounds: max count");
			return entCount;
		}
		entityList[entCount++] = ent;
	}
	return entCount;
}

int kuClip::GetTraceClipModels(const kuBounds& bounds, int contentMask, const kuEntity* passEntity,
                               kuClipModel** clipModelList) {
	// Entries to be ignored are set to null and stay in the list, so num is not the number of
	// usable models and callers must test each pointer.
	const int num = ClipModelsTouchingBounds(bounds, contentMask, clipModelList, MAX_QUERY_CLIP_MODELS);
	if (passEntity == nullptr) {
		return num;
	}
	const kuEntity* passOwner = nullptr;
	const kuPhysics* phys = const_cast<kuEntity*>(passEntity)->GetPhysics();
	if (phys != nullptr && phys->GetNumClipModels() > 0) {
		if (const kuClipModel* first = phys->GetClipModel(0)) {
			// The owner is read from the entity's first clip model and stands for the whole
			// entity.
			passOwner = first->GetOwner();
		}
	}
	for (int i = 0; i < num; i++) {
		const kuClipModel* cm = clipModelList[i];
		// Left out are the pass entity's models, those of its owner, and those owned by either of
		// them. A shot that belongs to a shooter thus passes the shooter and the shooter's other
		// shots.
		if (cm->entity == passEntity || (passOwner != nullptr && cm->entity == passOwner)) {
			clipModelList[i] = nullptr;
		} else if (cm->owner != nullptr && (cm->owner == passEntity || cm->owner == passOwner)) {
			clipModelList[i] = nullptr;
		}
	}
	return num;
}

// ---- traces -----------------------------------------------------------------------

const kuTraceModel* kuClip::TraceModelForClipModel(const kuClipModel* mdl) const {
	// Null stands for a point, and is handed on as a null trace model.
	if (mdl == nullptr) {
		return nullptr;
	}
	if (!mdl->IsTraceModel()) {
		if (mdl->entity != nullptr) {
			gameLocal.Error("TraceModelForClipModel: clip model %d on '%s' is not a trace model\n", mdl->id,
			                mdl->entity->GetName());
		}
		gameLocal.Error("TraceModelForClipModel: clip model %d is not a trace model\n", mdl->id);
	}
	const kuTraceModel* trm = kuClipModel::GetCachedTraceModel(mdl->traceModelIndex);
	if (trm == nullptr) {
		gameLocal.Error("TraceModelForClipModel: clip model %d holds no cached trace model\n", mdl->id);
	}
	return trm;
}

// Stops a model's move of more than 4096 units before any tracing. The result reads as blocked at
// the start, with fraction 0, so callers return at once. Point traces, which have no model, have
// no such limit.
bool kuClip::HugeTranslation(trace_s& results, const kuClipModel* mdl, const kuVec3& start, const kuVec3& end,
                             const kuMat3& trmAxis) const {
	if (mdl == nullptr || (end - start).LengthSqr() <= MAX_TRACE_DISTANCE_SQR) {
		return false;
	}
	memset(&results, 0, sizeof(results));
	results.fraction = 0.0f;
	results.endPos = start;
	results.endAxis = trmAxis;
	results.contact.point = start;
	if (mdl->entity != nullptr) {
		gameLocal.Printf("huge translation for clip model %d on entity %d '%s'\n", mdl->id, mdl->entity->entityNumber,
		                 mdl->entity->GetName());
	} else {
		gameLocal.Printf("huge translation for clip model %d\n", mdl->id);
	}
	return true;
}

bool kuClip::TraceRenderModel(trace_s& trace, const kuVec3& start, const kuVec3& end, const float radius,
                              const kuMat3& axis, kuClipModel* touch) const {
	trace.fraction = 1.0f;
	// A cheap test of the line against the box, grown by the radius of the moving shape, before
	// the costlier trace of the render model. On this or any later failure only the fraction of 1
	// is set, which the caller never takes as a nearer hit.
	if (!touch->absBounds.Expand(radius).LineIntersection(start, end)) {
		return false;
	}
	if (gameLocal.gameRenderWorld == nullptr) {
		return false;
	}
	modelTrace_s modelTrace;
	if (!gameLocal.gameRenderWorld->ModelTrace(modelTrace, touch->renderModelHandle, start, end, radius)) {
		return false;
	}
	trace.fraction = modelTrace.fraction;
	trace.endAxis = axis;
	trace.endPos = modelTrace.point;
	trace.contact.normal = modelTrace.normal;
	// The distance of the plane through the hit point, as the dot product of point and normal.
	trace.contact.dist = modelTrace.point * modelTrace.normal;
	trace.contact.point = modelTrace.point;
	trace.contact.type = CONTACT_TRM_VERTEX;
	trace.contact.modelFeature = 0;
	trace.contact.trmFeature = 0;
	trace.contact.contents = modelTrace.material != nullptr ? modelTrace.material->GetContentFlags() : 0;
	trace.contact.material = modelTrace.material;
	// the joint of the hit travels as the identifier
	touch->id = -1 - modelTrace.jointNumber;
	return true;
}

void kuClip::TraceClipModels(trace_s& results, const kuVec3& start, const kuVec3& end, const kuTraceModel* trm,
                             const kuMat3& trmAxis, int contentMask, kuClipModel** clipModelList, int num,
                             float radius) {
	// Narrows a result that already holds the world's hit, or a clear move, down to the nearest
	// one. The comparison is strict, so on a tie the earlier hit stays.
	for (int i = 0; i < num; i++) {
		kuClipModel* touch = clipModelList[i];
		if (touch == nullptr) {
			continue;
		}
		trace_s trace;
		if (touch->renderModelHandle != -1) {
			numRenderModelTraces++;
			TraceRenderModel(trace, start, end, radius, trmAxis, touch);
		} else {
			numTranslations++;
			collisionModelManager->Translation(&trace, start, end, trm, trmAxis, contentMask, touch->Handle(),
			                                   touch->origin, touch->axis);
		}
		if (trace.fraction < results.fraction) {
			results = trace;
			results.contact.entityNum = EntityNumber(touch->entity);
			// Read after the trace, because TraceRenderModel has just put the joint into this
			// field: joint 0 gives -1 and joint 5 gives -6.
			results.contact.clipModelId = touch->id;
			// Nothing can be nearer than the start, so the remaining models are not tried.
			if (results.fraction == 0.0f) {
				break;
			}
		}
	}
}

bool kuClip::Translation(trace_s& results, const kuVec3& start, const kuVec3& end, const kuClipModel* mdl,
                         const kuMat3& trmAxis, int contentMask, const kuEntity* passEntity) {
	if (HugeTranslation(results, mdl, start, end, trmAxis)) {
		return true;
	}
	const kuTraceModel* trm = TraceModelForClipModel(mdl);
	// The world passes itself over when it is the pass entity. Its collision model is handle 0, at
	// the origin and unturned.
	if (passEntity == nullptr || passEntity->entityNumber != ENTITYNUM_WORLD) {
		numTranslations++;
		ClearTrace(results, end, trmAxis);
		collisionModelManager->Translation(&results, start, end, trm, trmAxis, contentMask, 0, vec3_origin,
		                                   mat3_identity);
		results.contact.entityNum = results.fraction != 1.0f ? ENTITYNUM_WORLD : ENTITYNUM_NONE;
		// Stuck in the world already, so no clip model could shorten the move.
		if (results.fraction == 0.0f) {
			return true;
		}
	} else {
		ClearTrace(results, end, trmAxis);
	}
	kuBounds traceBounds;
	float radius;
	if (trm == nullptr) {
		// Only the stretch up to the world's hit is searched: a 1000-unit move stopped at 0.3
		// gathers models along the first 300. The traces below still run from start to end, so
		// that their fractions are on the same scale as the world's.
		traceBounds.FromPointTranslation(start, results.endPos - start);
		radius = 0.0f;
	} else {
		traceBounds.FromBoundsTranslation(trm->bounds, start, trmAxis, results.endPos - start);
		radius = trm->bounds.GetRadius();
	}
	kuClipModel* clipModelList[MAX_QUERY_CLIP_MODELS];
	const int num = GetTraceClipModels(traceBounds, contentMask, passEntity, clipModelList);
	TraceClipModels(results, start, end, trm, trmAxis, contentMask, clipModelList, num, radius);
	return results.fraction < 1.0f;
}

void kuClip::TranslationEntities(trace_s& results, const kuVec3& start, const kuVec3& end, const kuClipModel* mdl,
                                 const kuMat3& trmAxis, int contentMask, const kuEntity* passEntity) {
	if (HugeTranslation(results, mdl, start, end, trmAxis)) {
		return;
	}
	const kuTraceModel* trm = TraceModelForClipModel(mdl);
	// No world test here, only clip models. If none is hit, just these three fields are set and
	// the contact keeps what the caller passed in, so it should be read only when the fraction is
	// below 1.
	results.fraction = 1.0f;
	results.endPos = end;
	results.endAxis = trmAxis;
	kuBounds traceBounds;
	float radius;
	if (trm == nullptr) {
		traceBounds.FromPointTranslation(start, end - start);
		radius = 0.0f;
	} else {
		traceBounds.FromBoundsTranslation(trm->bounds, start, trmAxis, end - start);
		radius = trm->bounds.GetRadius();
	}
	kuClipModel* clipModelList[MAX_QUERY_CLIP_MODELS];
	const int num = GetTraceClipModels(traceBounds, contentMask, passEntity, clipModelList);
	TraceClipModels(results, start, end, trm, trmAxis, contentMask, clipModelList, num, radius);
}

bool kuClip::Rotation(trace_s& results, const kuVec3& start, const kuRotation& rotation, const kuClipModel* mdl,
                      const kuMat3& trmAxis, int contentMask, const kuEntity* passEntity) {
	const kuTraceModel* trm = TraceModelForClipModel(mdl);
	if (passEntity == nullptr || passEntity->entityNumber != ENTITYNUM_WORLD) {
		numRotations++;
		// The end axis is the start axis turned by the whole rotation, as a free turn would leave
		// it.
		ClearTrace(results, start, trmAxis * rotation.ToMat3());
		collisionModelManager->Rotation(&results, start, rotation, trm, trmAxis, contentMask, 0, vec3_origin,
		                                mat3_identity);
		results.contact.entityNum = results.fraction != 1.0f ? ENTITYNUM_WORLD : ENTITYNUM_NONE;
		if (results.fraction == 0.0f) {
			return true;
		}
	} else {
		ClearTrace(results, start, trmAxis * rotation.ToMat3());
	}
	kuBounds traceBounds;
	if (trm == nullptr) {
		traceBounds.FromPointRotation(start, rotation);
	} else {
		// Covers the whole sweep of the turn, even where the world stops it earlier.
		traceBounds.FromBoundsRotation(trm->bounds, start, trmAxis, rotation);
	}
	kuClipModel* clipModelList[MAX_QUERY_CLIP_MODELS];
	const int num = GetTraceClipModels(traceBounds, contentMask, passEntity, clipModelList);
	for (int i = 0; i < num; i++) {
		kuClipModel* touch = clipModelList[i];
		// Render models can only be traced along a line, so turning shapes pass them over.
		if (touch == nullptr || touch->renderModelHandle != -1) {
			continue;
		}
		numRotations++;
		trace_s trace;
		collisionModelManager->Rotation(&trace, start, rotation, trm, trmAxis, contentMask, touch->Handle(),
		                                touch->origin, touch->axis);
		if (trace.fraction < results.fraction) {
			results = trace;
			results.contact.entityNum = EntityNumber(touch->entity);
			results.contact.clipModelId = touch->id;
			if (results.fraction == 0.0f) {
				break;
			}
		}
	}
	return results.fraction < 1.0f;
}

bool kuClip::Motion(trace_s& results, const kuVec3& start, const kuVec3& end, const kuRotation& rotation,
                    const kuClipModel* mdl, const kuMat3& trmAxis, int contentMask, const kuEntity* passEntity) {
	if (HugeTranslation(results, mdl, start, end, trmAxis)) {
		return true;
	}
	// Only a model with a real turn and a real move goes on to the two legs below. A turn on the
	// spot goes to Rotation, a move with no turn, or with no model, to Translation, and with
	// neither the result is a clear trace. So mdl is never null past this point.
	if (mdl != nullptr && rotation.GetAngle() != 0.0f && rotation.GetVec() != vec3_origin) {
		if (start == end) {
			return Rotation(results, start, rotation, mdl, trmAxis, contentMask, passEntity);
		}
	} else if (start != end) {
		return Translation(results, start, end, mdl, trmAxis, contentMask, passEntity);
	} else {
		ClearTrace(results, start, trmAxis);
		return false;
	}
	numMotions++;
	const kuTraceModel* trm = TraceModelForClipModel(mdl);
	const float radius = trm->bounds.GetRadius();
	const bool testWorld = passEntity == nullptr || passEntity->entityNumber != ENTITYNUM_WORLD;

	// translational leg
	trace_s translationalTrace;
	ClearTrace(translationalTrace, end, trmAxis);
	if (testWorld) {
		numTranslations++;
		collisionModelManager->Translation(&translationalTrace, start, end, trm, trmAxis, contentMask, 0, vec3_origin,
		                                   mat3_identity);
		translationalTrace.contact.entityNum = translationalTrace.fraction != 1.0f ? ENTITYNUM_WORLD : ENTITYNUM_NONE;
	}
	kuClipModel* clipModelList[MAX_QUERY_CLIP_MODELS];
	int num = 0;
	bool gathered = false;
	if (translationalTrace.fraction != 0.0f) {
		kuBounds traceBounds;
		// The box of the turn at the start, stretched along the move, covers both legs, so one
		// search serves the two. A move of (-10, 0, 5) lowers the x minimum by 10 and raises the z
		// maximum by 5.
		traceBounds.FromBoundsRotation(trm->bounds, start, trmAxis, rotation);
		const kuVec3 dir = translationalTrace.endPos - start;
		for (int i = 0; i < 3; i++) {
			if (dir[i] < 0.0f) {
				traceBounds[0][i] += dir[i];
			} else {
				traceBounds[1][i] += dir[i];
			}
		}
		num = GetTraceClipModels(traceBounds, contentMask, passEntity, clipModelList);
		gathered = true;
		TraceClipModels(translationalTrace, start, end, trm, trmAxis, contentMask, clipModelList, num, radius);
	}

	// rotational leg from where the translation ended
	const kuVec3 endPosition = translationalTrace.endPos;
	kuRotation endRotation = rotation;
	// The turn's centre is moved to where the translation stopped, so the shape turns about that
	// point.
	endRotation.SetOrigin(endPosition);
	trace_s rotationalTrace;
	ClearTrace(rotationalTrace, endPosition, trmAxis * rotation.ToMat3());
	if (testWorld) {
		numRotations++;
		collisionModelManager->Rotation(&rotationalTrace, endPosition, endRotation, trm, trmAxis, contentMask, 0,
		                                vec3_origin, mat3_identity);
		rotationalTrace.contact.entityNum = rotationalTrace.fraction != 1.0f ? ENTITYNUM_WORLD : ENTITYNUM_NONE;
	}
	if (rotationalTrace.fraction != 0.0f) {
		// The list is still missing only when the world blocked the move at its very start. The
		// turn is then tried in place, with a search of its own.
		if (!gathered) {
			kuBounds traceBounds;
			traceBounds.FromBoundsRotation(trm->bounds, endPosition, trmAxis, endRotation);
			num = GetTraceClipModels(traceBounds, contentMask, passEntity, clipModelList);
		}
		for (int i = 0; i < num; i++) {
			kuClipModel* touch = clipModelList[i];
			if (touch == nullptr || touch->renderModelHandle != -1) {
				continue;
			}
			numRotations++;
			trace_s trace;
			collisionModelManager->Rotation(&trace, endPosition, endRotation, trm, trmAxis, contentMask,
			                                touch->Handle(), touch->origin, touch->axis);
			if (trace.fraction < rotationalTrace.fraction) {
				rotationalTrace = trace;
				rotationalTrace.contact.entityNum = EntityNumber(touch->entity);
				rotationalTrace.contact.clipModelId = touch->id;
				if (rotationalTrace.fraction == 0.0f) {
					break;
				}
			}
		}
	}

	// A blocked turn decides the contact. Otherwise the translation's result stands, with the axis
	// the completed turn ended on.
	if (rotationalTrace.fraction < 1.0f) {
		results = rotationalTrace;
	} else {
		results = translationalTrace;
		results.endAxis = rotationalTrace.endAxis;
	}
	// The larger of the two fractions, so it can be 1 although one leg was blocked. A move stopped
	// at 0.5 and then turned freely gives 1 and returns true: whether anything was hit is told by
	// the return value.
	results.fraction =
	    translationalTrace.fraction > rotationalTrace.fraction ? translationalTrace.fraction : rotationalTrace.fraction;
	return translationalTrace.fraction < 1.0f || rotationalTrace.fraction < 1.0f;
}

int kuClip::Contacts(contactInfo_t* contacts, const int maxContacts, const kuVec3& start, const kuVec6& dir,
                     const float depth, const kuClipModel* mdl, const kuMat3& trmAxis, int contentMask,
                     const kuEntity* passEntity) {
	const kuTraceModel* trm = TraceModelForClipModel(mdl);
	int numContactsFound = 0;
	if (passEntity == nullptr || passEntity->entityNumber != ENTITYNUM_WORLD) {
		numContacts++;
		numContactsFound = collisionModelManager->Contacts(contacts, maxContacts, start, dir, depth, trm, trmAxis,
		                                                   contentMask, 0, vec3_origin, mat3_identity);
		// Marks the contacts as the world's before the clip models add theirs behind them.
		for (int i = 0; i < numContactsFound; i++) {
			contacts[i].entityNum = ENTITYNUM_WORLD;
			contacts[i].clipModelId = 0;
		}
	}
	if (numContactsFound >= maxContacts) {
		return numContactsFound;
	}
	kuBounds traceBounds;
	if (trm == nullptr) {
		traceBounds[0] = start - kuVec3(depth, depth, depth);
		traceBounds[1] = start + kuVec3(depth, depth, depth);
	} else {
		// Grown by the depth, so that models within contact range but not yet touching are found.
		traceBounds.FromTransformedBounds(trm->bounds, start, trmAxis);
		traceBounds.ExpandSelf(depth);
	}
	kuClipModel* clipModelList[MAX_QUERY_CLIP_MODELS];
	const int num = GetTraceClipModels(traceBounds, contentMask, passEntity, clipModelList);
	for (int i = 0; i < num; i++) {
		kuClipModel* touch = clipModelList[i];
		if (touch == nullptr || touch->renderModelHandle != -1) {
			continue;
		}
		numContacts++;
		// Each model gets only the places still free: with room for 10 and 6 taken by the world,
		// the first model may write 4.
		const int n = collisionModelManager->Contacts(contacts + numContactsFound, maxContacts - numContactsFound,
		                                              start, dir, depth, trm, trmAxis, contentMask, touch->Handle(),
		                                              touch->origin, touch->axis);
		for (int j = 0; j < n; j++) {
			contacts[numContactsFound].entityNum = EntityNumber(touch->entity);
			contacts[numContactsFound].clipModelId = touch->id;
			numContactsFound++;
		}
		if (numContactsFound >= maxContacts) {
			break;
		}
	}
	return numContactsFound;
}

int kuClip::Contents(const kuVec3& start, const kuClipModel* mdl, const kuMat3& trmAxis, int contentMask,
                     const kuEntity* passEntity) {
	const kuTraceModel* trm = TraceModelForClipModel(mdl);
	int contents = 0;
	if (passEntity == nullptr || passEntity->entityNumber != ENTITYNUM_WORLD) {
		numContents++;
		contents = collisionModelManager->Contents(start, trm, trmAxis, contentMask, 0, vec3_origin, mat3_identity);
	}
	kuBounds traceBounds;
	if (trm == nullptr) {
		traceBounds[0] = start;
		traceBounds[1] = start;
	} else if (!AxisIsIdentity(trmAxis)) {
		traceBounds.FromTransformedBounds(trm->bounds, start, trmAxis);
	} else {
		traceBounds[0] = trm->bounds[0] + start;
		traceBounds[1] = trm->bounds[1] + start;
	}
	kuClipModel* clipModelList[MAX_QUERY_CLIP_MODELS];
	// Gathers models of any contents and applies the mask in the loop, where it is tested along
	// with what has been found so far.
	const int num = GetTraceClipModels(traceBounds, -1, passEntity, clipModelList);
	for (int i = 0; i < num; i++) {
		kuClipModel* touch = clipModelList[i];
		if (touch == nullptr || touch->renderModelHandle != -1) {
			continue;
		}
		// Skips models that share nothing with the mask, and those whose bits have all been found
		// already, since testing them could not change the result. With 0x5 found, a model of
		// contents 0x4 is skipped.
		if ((touch->contents & contentMask) == 0 || (touch->contents & ~contents) == 0) {
			continue;
		}
		numContents++;
		// The test asks only whether the shapes overlap, whatever the surface contents. What is
		// added is the clip model's own contents, cut down to the mask.
		if (collisionModelManager->Contents(start, trm, trmAxis, -1, touch->Handle(), touch->origin, touch->axis)) {
			contents |= touch->contents & contentMask;
		}
	}
	return contents;
}

bool kuClip::TraceBounds(trace_s& results, const kuVec3& start, const kuVec3& end, const kuBounds& bounds,
                         int contentMask, const kuEntity* passEntity) {
	// The box is loaded into one shared clip model, which gives back the box of the previous call.
	// Entries are not removed at count 0, so each new box size adds one to the saved cache for
	// good, until it is cleared.
	temporaryClipModel.LoadModel(kuTraceModel(bounds), true);
	return Translation(results, start, end, &temporaryClipModel, mat3_identity, contentMask, passEntity);
}

void kuClip::TranslationModel(trace_s& results, const kuVec3& start, const kuVec3& end, const kuClipModel* mdl,
                              const kuMat3& trmAxis, int contentMask, int model, const kuVec3& modelOrigin,
                              const kuMat3& modelAxis) {
	// Tests a single model given by handle and place: no world, no search, no pass entity and no
	// limit on distance. The contact's entity number is not filled in here, unlike in Translation.
	// The three methods after this work the same way.
	const kuTraceModel* trm = TraceModelForClipModel(mdl);
	numTranslations++;
	collisionModelManager->Translation(&results, start, end, trm, trmAxis, contentMask, model, modelOrigin, modelAxis);
}

void kuClip::RotationModel(trace_s& results, const kuVec3& start, const kuRotation& rotation, const kuClipModel* mdl,
                           const kuMat3& trmAxis, int contentMask, int model, const kuVec3& modelOrigin,
                           const kuMat3& modelAxis) {
	const kuTraceModel* trm = TraceModelForClipModel(mdl);
	numRotations++;
	collisionModelManager->Rotation(&results, start, rotation, trm, trmAxis, contentMask, model, modelOrigin,
	                                modelAxis);
}

int kuClip::ContactsModel(contactInfo_t* contacts, const int maxContacts, const kuVec3& start, const kuVec6& dir,
                          const float depth, const kuClipModel* mdl, const kuMat3& trmAxis, int contentMask, int model,
                          const kuVec3& modelOrigin, const kuMat3& modelAxis) {
	const kuTraceModel* trm = TraceModelForClipModel(mdl);
	numContacts++;
	return collisionModelManager->Contacts(contacts, maxContacts, start, dir, depth, trm, trmAxis, contentMask, model,
	                                       modelOrigin, modelAxis);
}

int kuClip::ContentsModel(const kuVec3& start, const kuClipModel* mdl, const kuMat3& trmAxis, int contentMask,
                          int model, const kuVec3& modelOrigin, const kuMat3& modelAxis) {
	const kuTraceModel* trm = TraceModelForClipModel(mdl);
	numContents++;
	return collisionModelManager->Contents(start, trm, trmAxis, contentMask, model, modelOrigin, modelAxis);
}

// ---- debugging --------------------------------------------------------------------

bool kuClip::GetModelContactFeature(const contactInfo_t& contact, const kuClipModel* clipModel,
                                    kuFixedWinding& winding) const {
	winding.Clear();
	int handle;
	if (clipModel == nullptr) {
		// No clip model means the world, whose points need no transform at the end.
		handle = 0;
	} else if (clipModel->renderModelHandle != -1) {
		// A render model gives only the hit point, which is already in world space, so this
		// returns before the transform below.
		winding.AddPoint(contact.point);
		return true;
	} else if (clipModel->traceModelIndex != -1) {
		const kuTraceModel* trm = kuClipModel::GetCachedTraceModel(clipModel->traceModelIndex);
		handle = trm != nullptr ? collisionModelManager->SetupTrmModel(*trm, clipModel->material) : 0;
	} else {
		handle = clipModel->collisionModelHandle;
	}
	kuVec3 start, end;
	// The feature depends on what met what: an edge gives two points, a vertex of the model one
	// point, and a vertex of the moving shape struck a polygon, so the whole polygon is returned.
	// Other types leave the winding empty, and the result is still true.
	switch (contact.type) {
		case CONTACT_EDGE:
			collisionModelManager->GetModelEdge(handle, contact.modelFeature, start, end);
			winding.AddPoint(start);
			winding.AddPoint(end);
			break;
		case CONTACT_MODEL_VERTEX:
			collisionModelManager->GetModelVertex(handle, contact.modelFeature, start);
			winding.AddPoint(start);
			break;
		case CONTACT_TRM_VERTEX:
			collisionModelManager->GetModelPolygon(handle, contact.modelFeature, winding);
			break;
		default:
			break;
	}
	if (clipModel != nullptr) {
		for (int i = 0; i < winding.GetNumPoints(); i++) {
			kuVec3 p = winding[i].ToVec3();
			// From the model's own space into the world: each coordinate runs along one axis row,
			// and then the origin is added. Only x, y and z are written back, so the point's other
			// components stay.
			p = clipModel->origin + p.x * clipModel->axis[0] + p.y * clipModel->axis[1] + p.z * clipModel->axis[2];
			winding[i].x = p.x;
			winding[i].y = p.y;
			winding[i].z = p.z;
		}
	}
	return true;
}

bool kuClip::DrawModelContactFeature(const contactInfo_t& contact, const kuClipModel* clipModel, int lifetime) const {
	kuRenderWorld* rw = gameLocal.gameRenderWorld;
	if (rw == nullptr) {
		return false;
	}
	kuFixedWinding winding;
	if (!GetModelContactFeature(contact, clipModel, winding)) {
		return false;
	}
	kuMat3 axis = contact.normal.ToMat3();
	// A single point is drawn as a cross two units wide in the surface, with a line of two units
	// along the normal.
	if (winding.GetNumPoints() == 1) {
		const kuVec3 p = winding[0].ToVec3();
		rw->DebugLine(colorCyan, p, p + 2.0f * axis[0], lifetime);
		rw->DebugLine(colorWhite, p - 1.0f * axis[1], p + 1.0f * axis[1], lifetime);
		rw->DebugLine(colorWhite, p - 1.0f * axis[2], p + 1.0f * axis[2], lifetime);
	} else {
		for (int i = 0; i < winding.GetNumPoints(); i++) {
			// The remainder joins the last point to the first: four points give 0-1, 1-2, 2-3 and
			// 3-0.
			rw->DebugLine(colorCyan, winding[i].ToVec3(), winding[(i + 1) % winding.GetNumPoints()].ToVec3(), lifetime);
		}
	}
	// Two axes are reversed together, which leaves a proper rotation. Reversing one alone would
	// mirror the text.
	axis[0] = -axis[0];
	axis[2] = -axis[2];
	if (contact.material != nullptr) {
		rw->DrawTextA(contact.material->GetName(), winding.GetCenter() - 4.0f * axis[2], 0.1f, colorWhite, axis, 1,
		              5000);
	}
	return true;
}

void kuClip::DrawClipModels(const kuVec3& eye, const float radius, const kuEntity* passEntity) {
	// A cube around the eye, so models in its corners are found although they lie farther off than
	// the radius. The mask of -1 below still leaves out models with no contents at all.
	const kuBounds bounds(eye - kuVec3(radius, radius, radius), eye + kuVec3(radius, radius, radius));
	kuClipModel* clipModelList[MAX_QUERY_CLIP_MODELS];
	const int num = ClipModelsTouchingBounds(bounds, -1, clipModelList, MAX_QUERY_CLIP_MODELS);
	for (int i = 0; i < num; i++) {
		const kuClipModel* clipModel = clipModelList[i];
		if (passEntity != nullptr && clipModel->entity == passEntity) {
			continue;
		}
		// Render models have no collision handle to draw, so their absolute bounds, margin
		// included, stand in for them.
		if (clipModel->renderModelHandle != -1) {
			if (gameLocal.gameRenderWorld != nullptr) {
				gameLocal.gameRenderWorld->DebugBounds(colorCyan, clipModel->absBounds);
			}
		} else if (collisionModelManager != nullptr) {
			collisionModelManager->DrawModel(clipModel->Handle(), clipModel->origin, clipModel->axis, eye, radius);
		}
	}
}

void kuClip::PrintStatistics() {
	// The counters count single tests, not calls by users: a Translation tried against the world
	// and three trace models adds four to t. Printing clears them, so the figures cover the time
	// since the last print or Init.
	gameLocal.Printf("t = %-3d, r = %-3d, m = %-3d, render = %-3d, contents = %-3d, contacts = %-3d\n", numTranslations,
	                 numRotations, numMotions, numRenderModelTraces, numContents, numContacts);
	numTranslations = numRotations = numMotions = numRenderModelTraces = numContents = numContacts = 0;
}
