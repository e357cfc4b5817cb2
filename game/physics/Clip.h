#ifndef GAME_PHYSICS_CLIP_H
#define GAME_PHYSICS_CLIP_H

// Clip models and the clip world of a map.
//
// A clip model is one collision shape placed in the world: a collision model
// of the collision model manager (by handle), a trace model shared through a
// reference-counted cache, or a render entity traced exactly through the
// render world. The clip world keeps every linked clip model in the leaves of
// a fixed tree of 8191 sectors over the world's bounds, and answers traces,
// contacts and contents queries against the world's collision model first and
// then against the clip models near the query.
//
// Game thread only. Linking, unlinking and queries allocate nothing once the
// link blocks exist: links come from one block allocator of 1024 links a
// block, whose blocks go only when the clip world shuts down.

#include "kulib/containers/List.h"
#include "kulib/geometry/Bounds.h"
#include "kulib/geometry/TraceModel.h"
#include "kulib/geometry/Winding.h"
#include "kulib/math/Matrix.h"
#include "kulib/math/Rotation.h"
#include "kulib/math/Vector.h"

class kuClip;
class kuEntity;
class kuMaterial;
class kuRestoreGame;
class kuSaveGame;
struct contactInfo_t;
struct trace_s;
struct clipSector_s;
class kuClipModel;

// Query bounds and clip-model absolute bounds grow by this on every axis.
extern const kuVec3 vec3_boxEpsilon;

// Contents of a clip model made from a render entity; the contents-name table has no name for it.
const int CONTENTS_RENDERMODEL = 0x800;

// Bit of a trace-model handle that names the saved cache.
const int TRACE_MODEL_SAVED = 0x10000;

// One cached trace model with its mass properties for density 1.
struct trmCache_s {
	kuTraceModel trm;
	int refCount;
	float volume;
	kuVec3 centerOfMass;
	kuMat3 inertiaTensor;
	// The mass properties are worked out the first time they are asked for: most entries (a pane's thousands of
	// shards) are never asked.
	bool massKnown = false;
};

// One place of a clip model in one leaf sector.
struct clipLink_s {
	kuClipModel* clipModel;
	clipSector_s* sector;
	clipLink_s* prevInSector;
	clipLink_s* nextInSector;
	clipLink_s* nextLink;  // next link of the same clip model
};

class kuClipModel {
	friend class kuClip;

public:
	kuClipModel();
	// Loads the named collision model; zero bounds when it cannot.
	explicit kuClipModel(const char* name);
	// The trace model in the saved cache, or in the unsaved one when persistent is false.
	explicit kuClipModel(const kuTraceModel& trm, bool persistent = true);
	// A render entity of the game render world, traced exactly; -1 for none.
	explicit kuClipModel(int renderModelHandle);
	// Everything but the links and the stamp; a trace model goes into the saved cache whatever the source used.
	explicit kuClipModel(const kuClipModel* model);
	// Unlinks it and releases its trace model.
	~kuClipModel();
	kuClipModel(const kuClipModel&) = delete;
	kuClipModel& operator=(const kuClipModel&) = delete;

	// Back to the defaults, without unlinking and without releasing a trace model.
	void Init();

	// False, with handle 0 and zero bounds, when the manager cannot load the name.
	bool LoadModel(const char* name);
	void LoadModel(const kuTraceModel& trm, bool persistent = true);
	void LoadModel(int renderModelHandle);

	// Links at the current origin and axis into every leaf the absolute bounds reach; only a clip model
	// with an entity links, and one with bounds inverted on x stays unlinked.
	void Link(kuClip& clp);
	void Link(kuClip& clp, kuEntity* ent, int newId, const kuVec3& newOrigin, const kuMat3& newAxis,
	          int renderModelHandle = -1);
	void Unlink();
	// Unlinks, then moves; the mover links again.
	void SetPosition(const kuVec3& newOrigin, const kuMat3& newAxis);

	// The collision model handle of the shape: its own model, or the manager's trace-model slot set up for the
	// cached trace model (valid until the next set-up); 0 with a warning for neither.
	int Handle() const;
	// Game error without a trace model.
	void GetMassProperties(float density, float& mass, kuVec3& centerOfMass, kuMat3& inertiaTensor) const;

	void Enable() { enabled = true; }
	void Disable() { enabled = false; }
	bool IsEnabled() const { return enabled; }
	void SetContents(int newContents) { contents = newContents; }
	int GetContents() const { return contents; }
	void SetOwner(kuEntity* newOwner) { owner = newOwner; }
	kuEntity* GetOwner() const { return owner; }
	void SetId(int newId) { id = newId; }
	int GetId() const { return id; }
	void SetMaterial(const kuMaterial* m) { material = m; }
	const kuMaterial* GetMaterial() const { return material; }
	kuEntity* GetEntity() const { return entity; }
	const kuVec3& GetOrigin() const { return origin; }
	const kuMat3& GetAxis() const { return axis; }
	const kuBounds& GetBounds() const { return bounds; }
	const kuBounds& GetAbsBounds() const { return absBounds; }
	bool IsTraceModel() const { return traceModelIndex != -1; }
	bool IsRenderModel() const { return renderModelHandle != -1; }
	bool IsLinked() const { return clipLinks != nullptr; }
	int GetTraceModelHandle() const { return traceModelIndex; }
	int GetCollisionModelHandle() const { return collisionModelHandle; }
	int GetRenderModelHandle() const { return renderModelHandle; }
	// Test hook: the number of leaf sectors it is linked into.
	int NumLinks() const;

	void Save(kuSaveGame* savefile) const;
	// A trace-model handle outside the restored cache is refused through the reader's error.
	void Restore(kuRestoreGame* savefile);

	// The collision model manager's handle for the name; 0 when it cannot load it.
	static int CheckModel(const char* name);

	// ---- the trace-model caches
	// Shares an equal entry of the chosen cache, or makes one; the handle carries TRACE_MODEL_SAVED for the saved
	// cache.
	static int AllocTraceModel(const kuTraceModel& trm, bool saved = true);
	// Releases one reference; warns for a handle that holds none.
	static void FreeTraceModel(int handle);
	// Null for a handle that names no entry.
	static const kuTraceModel* GetCachedTraceModel(int handle);
	static const trmCache_s* GetTraceModelEntry(int handle);
	static int GetTraceModelHashKey(const kuTraceModel& trm);
	static void ClearTraceModelCache();
	// Bytes the saved cache's trace models take.
	static int TraceModelCacheSize();
	static int NumCachedTraceModels(bool saved = true);
	static void SaveTraceModels(kuSaveGame* savefile);
	// Clears both caches and reads the saved one back at its indexes, every count 0.
	static void RestoreTraceModels(kuRestoreGame* savefile);

private:
	bool enabled;
	kuEntity* entity;
	int id;
	kuEntity* owner;
	kuVec3 origin;
	kuMat3 axis;
	kuBounds bounds;
	kuBounds absBounds;
	const kuMaterial* material;
	int contents;
	int collisionModelHandle;
	int traceModelIndex;
	int renderModelHandle;
	clipLink_s* clipLinks;
	int touchCount;

	void FreeModel();
	void Link_r(clipSector_s* node);
};

// One node of the clip world's sector tree.
struct clipSector_s {
	int axis;  // -1 for a leaf
	float dist;
	clipSector_s* children[2];  // 0: at and above dist, 1: at and below
	clipLink_s* clipLinks;
};

class kuClip {
	friend class kuClipModel;

public:
	static constexpr int MAX_SECTOR_DEPTH = 12;
	static constexpr int MAX_SECTORS = (1 << (MAX_SECTOR_DEPTH + 1)) - 1;
	static constexpr int MAX_QUERY_CLIP_MODELS = 4096;

	kuClip();
	~kuClip();
	kuClip(const kuClip&) = delete;
	kuClip& operator=(const kuClip&) = delete;

	// Builds the sector tree over the world model's bounds; after the map's collision models are loaded.
	void Init();
	// Frees the sectors and the link blocks; clip models still linked are left unlinked.
	void Shutdown();
	bool IsInitialized() const { return clipSectors != nullptr; }

	// ---- touching-bounds queries: enabled clip models whose contents share a bit with the mask and whose
	// absolute bounds touch the bounds, each once.
	int ClipModelsTouchingBounds(const kuBounds& bounds, int contentMask, kuClipModel** clipModelList, int maxCount);
	int EntitiesTouchingBounds(const kuBounds& bounds, int contentMask, kuEntity** entityList, int maxCount);

	// ---- the world first, then the entities; mdl null moves a point; a pass entity's clip models, its owner's,
	// and those it or its owner owns are passed through.
	bool Translation(trace_s& results, const kuVec3& start, const kuVec3& end, const kuClipModel* mdl,
	                 const kuMat3& trmAxis, int contentMask, const kuEntity* passEntity);
	bool Rotation(trace_s& results, const kuVec3& start, const kuRotation& rotation, const kuClipModel* mdl,
	              const kuMat3& trmAxis, int contentMask, const kuEntity* passEntity);
	bool Motion(trace_s& results, const kuVec3& start, const kuVec3& end, const kuRotation& rotation,
	            const kuClipModel* mdl, const kuMat3& trmAxis, int contentMask, const kuEntity* passEntity);
	int Contacts(contactInfo_t* contacts, const int maxContacts, const kuVec3& start, const kuVec6& dir,
	             const float depth, const kuClipModel* mdl, const kuMat3& trmAxis, int contentMask,
	             const kuEntity* passEntity);
	int Contents(const kuVec3& start, const kuClipModel* mdl, const kuMat3& trmAxis, int contentMask,
	             const kuEntity* passEntity);
	// Translation without the world; results keep the caller's contact when nothing is hit.
	void TranslationEntities(trace_s& results, const kuVec3& start, const kuVec3& end, const kuClipModel* mdl,
	                         const kuMat3& trmAxis, int contentMask, const kuEntity* passEntity);
	bool TraceBounds(trace_s& results, const kuVec3& start, const kuVec3& end, const kuBounds& bounds, int contentMask,
	                 const kuEntity* passEntity);

	// ---- against one collision model placed at the model origin and axis
	void TranslationModel(trace_s& results, const kuVec3& start, const kuVec3& end, const kuClipModel* mdl,
	                      const kuMat3& trmAxis, int contentMask, int model, const kuVec3& modelOrigin,
	                      const kuMat3& modelAxis);
	void RotationModel(trace_s& results, const kuVec3& start, const kuRotation& rotation, const kuClipModel* mdl,
	                   const kuMat3& trmAxis, int contentMask, int model, const kuVec3& modelOrigin,
	                   const kuMat3& modelAxis);
	int ContactsModel(contactInfo_t* contacts, const int maxContacts, const kuVec3& start, const kuVec6& dir,
	                  const float depth, const kuClipModel* mdl, const kuMat3& trmAxis, int contentMask, int model,
	                  const kuVec3& modelOrigin, const kuMat3& modelAxis);
	int ContentsModel(const kuVec3& start, const kuClipModel* mdl, const kuMat3& trmAxis, int contentMask, int model,
	                  const kuVec3& modelOrigin, const kuMat3& modelAxis);

	// The exact render-model trace of a render-model clip model; false for a miss.
	bool TraceRenderModel(trace_s& trace, const kuVec3& start, const kuVec3& end, const float radius,
	                      const kuMat3& axis, kuClipModel* touch) const;
	// The trace model a mover moves as; null for a point; game error for any other clip model.
	const kuTraceModel* TraceModelForClipModel(const kuClipModel* mdl) const;

	// ---- debugging
	bool GetModelContactFeature(const contactInfo_t& contact, const kuClipModel* clipModel,
	                            kuFixedWinding& winding) const;
	bool DrawModelContactFeature(const contactInfo_t& contact, const kuClipModel* clipModel, int lifetime) const;
	void DrawClipModels(const kuVec3& eye, const float radius, const kuEntity* passEntity);
	// Prints the query counts and resets them.
	void PrintStatistics();

	const kuBounds& GetWorldBounds() const { return worldBounds; }
	kuClipModel* DefaultClipModel() { return &defaultClipModel; }
	int NumSectors() const { return numClipSectors; }
	// Test hooks: a sector of the tree (0 the root), and the largest leaf extents of the last Init.
	const clipSector_s* GetSector(int index) const { return clipSectors != nullptr ? &clipSectors[index] : nullptr; }
	const kuVec3& GetMaxSector() const { return maxSector; }

private:
	int numClipSectors;
	clipSector_s* clipSectors;
	kuBounds worldBounds;
	kuClipModel temporaryClipModel;
	kuClipModel defaultClipModel;
	int touchCount;
	kuVec3 maxSector;
	int numTranslations;
	int numRotations;
	int numMotions;
	int numRenderModelTraces;
	int numContents;
	int numContacts;

	struct listParms_s {
		kuBounds bounds;
		int contentMask;
		kuClipModel** list;
		int count;
		int maxCount;
	};

	// The cache was read back after Init: the clip world's own models take their references again.
	void RetakeTraceModels();
	clipSector_s* CreateClipSectors_r(const int depth, const kuBounds& bounds, kuVec3& maxSectorOut);
	void ClipModelsTouchingBounds_r(const clipSector_s* node, listParms_s& parms) const;
	int GetTraceClipModels(const kuBounds& bounds, int contentMask, const kuEntity* passEntity,
	                       kuClipModel** clipModelList);
	void TraceClipModels(trace_s& results, const kuVec3& start, const kuVec3& end, const kuTraceModel* trm,
	                     const kuMat3& trmAxis, int contentMask, kuClipModel** clipModelList, int num, float radius);
	bool HugeTranslation(trace_s& results, const kuClipModel* mdl, const kuVec3& start, const kuVec3& end,
	                     const kuMat3& trmAxis) const;
};

#endif
