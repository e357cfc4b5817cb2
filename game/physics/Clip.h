#ifndef GAME_PHYSICS_CLIP_H
#define GAME_PHYSICS_CLIP_H

// Clip models as far as save games need them: their fields and the cache of
// trace models, written and read through the save-game files; and the clip
// world of a map, for now only its life from map load to map shutdown.

#include "kulib/Str.h"
#include "kulib/geometry/Bounds.h"
#include "kulib/geometry/TraceModel.h"
#include "kulib/math/Matrix.h"
#include "kulib/math/Vector.h"

class kuEntity;
class kuMaterial;
class kuRestoreGame;
struct trace_s;
class kuSaveGame;

// One cached trace model with its mass properties.
struct trmCache_t {
	kuTraceModel trm;
	float volume;
	kuVec3 centerOfMass;
	kuMat3 inertiaTensor;
};

class kuClipModel {
public:
	kuClipModel();

	void Save(kuSaveGame* savefile) const;
	void Restore(kuRestoreGame* savefile);

	// Appends a trace model to the cache and answers its handle.
	static int AllocTraceModel(const kuTraceModel& trm, float volume, const kuVec3& centerOfMass,
	                           const kuMat3& inertiaTensor);
	static const trmCache_t* GetCachedTraceModel(int handle);
	static int NumCachedTraceModels();
	static void ClearTraceModelCache();
	static void SaveTraceModels(kuSaveGame* savefile);
	// Clears the cache and reads it back.
	static void RestoreTraceModels(kuRestoreGame* savefile);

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
	kuStr collisionModelName;  // empty without a collision model
	int traceModelIndex;       // -1 without a trace model
	int renderModelHandle;     // -1 unless it stands for a render model
	bool linked;
	int touchCount;
};

// The clip world of a map: its sectors of clip models, built at map load.
class kuClip {
public:
	kuClip();

	void Init();
	void Shutdown();
	bool IsInitialized() const { return initialized; }

	// Sweeps the model (a point for none) from start to end. Until clip models are linked into the world, a
	// point meets the render bounds of the spawned entities, skipping passEntity's; the nearest hit fills the
	// trace (fraction 1 and the end when nothing is hit). True on a hit.
	bool Translation(trace_s& results, const kuVec3& start, const kuVec3& end, const kuClipModel* mdl,
	                 const kuMat3& trmAxis, int contentMask, const kuEntity* passEntity);

private:
	bool initialized;
};

#endif
