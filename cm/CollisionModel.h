#ifndef CM_COLLISIONMODEL_H
#define CM_COLLISIONMODEL_H

// The collision model manager: every collision model of the running map, by
// handle. A handle is a model slot: slot 0 is the world entity's model, the
// map's other models follow, LoadModel appends more, and
// CM_TRACE_MODEL_HANDLE is the one temporary model SetupTrmModel makes from a
// trace model. Runs on the thread that loads the map and runs the game's
// ticks; not reentrant. Reached through the global `collisionModelManager`.

#include "kulib/geometry/Bounds.h"
#include "kulib/geometry/TraceModel.h"
#include "kulib/geometry/Winding.h"
#include "kulib/math/Vector.h"

class kuMapFile;
class kuMaterial;

const int CM_MAX_MODELS = 2048;
const int CM_TRACE_MODEL_HANDLE = CM_MAX_MODELS;

class kuCollisionModelManager {
public:
	virtual ~kuCollisionModelManager() {}

	// Reads the map's collision models; the same file (name and time stamp) loaded again keeps every
	// handle. A null map file is an engine error.
	virtual void LoadMap(const kuMapFile* mapFile) = 0;
	// Frees every model of the map; harmless without one.
	virtual void FreeMap() = 0;
	// Loads the collision models the map's ".preload" manifest names (while preLoad_Collision is set).
	virtual void Preload(const char* mapName) = 0;
	// The handle of the model of that name (without regard to case), loaded when needed; 0 when it
	// cannot be found, which callers read as failure.
	virtual int LoadModel(const char* modelName) = 0;
	// Turns the trace model into the temporary model CM_TRACE_MODEL_HANDLE without allocating; a null
	// material means "_tracemodel".
	virtual int SetupTrmModel(const kuTraceModel& trm, const kuMaterial* material) = 0;

	// The getters answer false ("" for the name) with a message for a handle that names no model;
	// the trace-model slot is never readable through them.
	virtual const char* GetModelName(int model) const = 0;
	virtual bool GetModelBounds(int model, kuBounds& bounds) const = 0;
	virtual bool GetModelContents(int model, int& contents) const = 0;
	virtual bool GetModelVertex(int model, int vertexNum, kuVec3& vertex) const = 0;
	// The edge's two points whatever the sign of edgeNum.
	virtual bool GetModelEdge(int model, int edgeNum, kuVec3& start, kuVec3& end) const = 0;
	// The polygon's points in order; polygonNum is the model feature a contact stores for it.
	virtual bool GetModelPolygon(int model, int polygonNum, kuFixedWinding& winding) const = 0;
};

extern kuCollisionModelManager* collisionModelManager;

#endif
