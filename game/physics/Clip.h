#ifndef GAME_PHYSICS_CLIP_H
#define GAME_PHYSICS_CLIP_H

// Clip models as far as save games and the world queries need them: their
// fields and the cache of trace models, written and read through the save-game
// files; and the clip world of a map: the linked clip models, the touch
// queries over their absolute bounds and box sweeps against them and the
// world's collision model. The world keeps a plain list: sectors come with the
// physics layer.

#include "kulib/Str.h"
#include "kulib/containers/List.h"
#include "kulib/geometry/Bounds.h"
#include "kulib/geometry/TraceModel.h"
#include "kulib/math/Matrix.h"
#include "kulib/math/Vector.h"

class kuClip;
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

struct trace_s;

class kuClipModel {
public:
	kuClipModel();
	// Unlinks it, and frees a trace model it loaded.
	~kuClipModel();
	kuClipModel(const kuClipModel&) = delete;
	kuClipModel& operator=(const kuClipModel&) = delete;

	// Puts it into a clip world's list (out of any other) with its absolute bounds as they are now.
	void Link(kuClip& clp);
	void Unlink();
	// Makes the model use a copy of the trace model; its bounds become the trace model's.
	void LoadModel(const kuTraceModel& trm, bool persistent);
	const kuTraceModel* GetTraceModel() const { return ownTrm; }
	bool IsRenderModel() const { return renderModelHandle != -1; }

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

private:
	kuClip* clipWorld = nullptr;  // the world it is linked into, or none
	kuTraceModel* ownTrm = nullptr;
};

// The clip world of a map: its sectors of clip models, built at map load.
class kuClip {
public:
	kuClip();

	void Init();
	// Unlinks every clip model.
	void Shutdown();
	bool IsInitialized() const { return initialized; }

	// The enabled clip models whose absolute bounds touch the box and whose contents share a bit with the
	// mask (-1 any), each once, in link order, at most maxCount; the count written.
	int ClipModelsTouchingBounds(const kuBounds& bounds, int contentMask, kuClipModel** clipModelList,
	                             int maxCount) const;
	// The distinct entities owning such clip models, in the same order, at most maxCount.
	int EntitiesTouchingBounds(const kuBounds& bounds, int contentMask, kuEntity** entityList, int maxCount) const;
	// Sweeps the model (a point for none) from start to end against the world's collision model and the linked
	// clip models whose contents match, skipping those of passEntity; the nearest hit fills the trace
	// (fraction 1 and the end when nothing is hit). True on a hit.
	bool Translation(trace_s& results, const kuVec3& start, const kuVec3& end, const kuClipModel* mdl,
	                 const kuMat3& trmAxis, int contentMask, const kuEntity* passEntity);
	// Draws the bounds of the clip models within radius of the eye, leaving out passEntity's.
	void DrawClipModels(const kuVec3& eye, const float radius, const kuEntity* passEntity) const;
	// Prints the query counts and resets them.
	void PrintStatistics();

private:
	friend class kuClipModel;
	bool initialized;
	kuList<kuClipModel*> clipModels;
	int numTranslations = 0;
	mutable int numTouches = 0;
};

#endif
