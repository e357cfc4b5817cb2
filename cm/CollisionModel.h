#ifndef CM_COLLISIONMODEL_H
#define CM_COLLISIONMODEL_H

// The collision model manager: every collision model of the running map, by
// handle. A handle is a model slot: slot 0 is the world entity's model, the
// map's other models follow, LoadModel appends more, and
// CM_TRACE_MODEL_HANDLE is the one temporary model SetupTrmModel makes from a
// trace model. Runs on the thread that loads the map and runs the game's
// ticks; not reentrant. Reached through the global `collisionModelManager`.
// The records a query reports through, shared with all game physics, come
// first: saved events copy a trace byte for byte, so its layout is fixed,
// 120 bytes with the offsets asserted below.

#include <cstddef>

#include "kulib/geometry/Bounds.h"
#include "kulib/geometry/TraceModel.h"
#include "kulib/geometry/Winding.h"
#include "kulib/math/Matrix.h"
#include "kulib/math/Rotation.h"
#include "kulib/math/Vector.h"

class kuMapEntity;
class kuMapFile;
class kuMaterial;

enum contactType_t {
	CONTACT_NONE,          // no contact
	CONTACT_EDGE,          // trace-model edge against a model edge
	CONTACT_MODEL_VERTEX,  // model vertex against a trace-model polygon
	CONTACT_TRM_VERTEX     // trace-model vertex (or the traced point) against a model polygon or inside a brush
};

// One contact.
struct contactInfo_t {
	contactType_t type;
	kuVec3 point;                // contact point
	kuVec3 normal;               // unit normal of the contact plane, toward the moving shape
	float dist;                  // normal * p == dist for points p on the plane
	int contents;                // content flags of what was touched
	const kuMaterial* material;  // material of what was touched; not owned, null for none
	int modelFeature;            // model edge, vertex or polygon touched
	int trmFeature;              // trace-model edge, polygon or vertex
	int entityNum;               // filled by the callers above the collision model
	int clipModelId;             // the same
};

// The result of a translation or rotation.
struct trace_s {
	float fraction;         // part of the movement done: 1 no contact, 0 no movement possible
	kuVec3 endPos;          // where the reference point ends
	kuMat3 endAxis;         // orientation at endPos
	contactInfo_t contact;  // meaningful only when fraction < 1
};

static_assert(sizeof(trace_s) == 120, "saved events copy traces byte for byte");
static_assert(offsetof(trace_s, endAxis) == 16 && offsetof(trace_s, contact) == 56, "trace layout");
static_assert(offsetof(contactInfo_t, material) == 40 && offsetof(contactInfo_t, clipModelId) == 60, "contact layout");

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
	// The named model (LoadModel) as a trace model: false, with a message and the model's statistics,
	// unless it is one closed hull within the trace model's limits. A refused trm is left part written.
	virtual bool TrmFromModel(const char* modelName, kuTraceModel& trm) = 0;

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

	// ---- queries; a null trm is a point. Results are in world space, with the model placed at
	// modelOrigin in orientation modelAxis and the trace model in orientation trmAxis.

	// How far the shape gets moving from start to end before it touches the model.
	virtual void Translation(trace_s* results, const kuVec3& start, const kuVec3& end, const kuTraceModel* trm,
	                         const kuMat3& trmAxis, int contentMask, int model, const kuVec3& modelOrigin,
	                         const kuMat3& modelAxis) = 0;
	// How far the shape gets turning from start by the rotation (origin, axis, angle in degrees) before it
	// touches the model; turns of 180 degrees or more go in steps.
	virtual void Rotation(trace_s* results, const kuVec3& start, const kuRotation& rotation, const kuTraceModel* trm,
	                      const kuMat3& trmAxis, int contentMask, int model, const kuVec3& modelOrigin,
	                      const kuMat3& modelAxis) = 0;
	// The contents of what the shape at start overlaps; 0 for nothing.
	virtual int Contents(const kuVec3& start, const kuTraceModel* trm, const kuMat3& trmAxis, int contentMask,
	                     int model, const kuVec3& modelOrigin, const kuMat3& modelAxis) = 0;
	// Every contact found probing depth along the linear half of dir; the number stored.
	virtual int Contacts(contactInfo_t* contacts, const int maxContacts, const kuVec3& start, const kuVec6& dir,
	                     const float depth, const kuTraceModel* trm, const kuMat3& trmAxis, int contentMask, int model,
	                     const kuVec3& modelOrigin, const kuMat3& modelAxis) = 0;

	// Draws the model placed at origin and axis into the render world (radius 0: all of it, else what lies
	// within radius of the viewer), as the cm_draw variables say.
	virtual void DrawModel(int model, const kuVec3& modelOrigin, const kuMat3& modelAxis, const kuVec3& viewOrigin,
	                       const float radius) = 0;
	// With cm_testCollision set: times translations and rotations of a box from origin and prints them.
	virtual void DebugOutput(const kuVec3& origin) = 0;
	// Statistics of one model, or summed over all models for -1.
	virtual void ModelInfo(int model) = 0;
	// One line per model with its memory, and the total.
	virtual void ListModels() = 0;
	// Builds the entity's model, writes it alone to filename with the extension "cm" and frees it;
	// with testTraceModel it is also converted into a trace model. False when the file cannot be made.
	virtual bool WriteCollisionModelForMapEntity(const kuMapEntity* mapEnt, const char* filename,
	                                             bool testTraceModel = true) = 0;
};

extern kuCollisionModelManager* collisionModelManager;

#endif
