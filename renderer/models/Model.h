#ifndef RENDERER_MODEL_H
#define RENDERER_MODEL_H

// A model the renderer draws for entities, reached only through this interface by the front end,
// the game, the collision models and the model manager. Every class derives from the static model
// (Model_local.h). Loading operations run on the main thread during level loads and commands, or on
// the game thread during ticks; the front end's jobs call the queries and InstantiateDynamicModel
// of different entities at once. No operation takes a lock.

#include <cstdint>

#include "kulib/Str.h"
#include "kulib/geometry/Bounds.h"

class kuDemoFile;
class kuFile;
class kuJointQuat;
class kuMaterial;
struct renderEntity_s;
struct srfTriangles_t;
struct viewDef_t;

typedef int jointHandle_t;  // a joint index; -1 is none

// One joint of a skinned model's skeleton; a parent comes before its children in the joint list.
class kuMD5Joint {
public:
	kuStr name;
	const kuMD5Joint* parent = nullptr;  // null for a root
};

// One surface of a model: its material (the declaration manager's) and its triangles (the model's).
struct modelSurface_t {
	int id;  // chosen by whoever adds the surface, to find a mesh's surface again
	const kuMaterial* shader;
	srfTriangles_t* geometry;
};

// What IsDynamicModel answers.
enum dynamicModel_t {
	DM_STATIC,     // the model's own surfaces are drawn
	DM_CACHED,     // the instance is kept until the entity's callback reports a change
	DM_CONTINUOUS  // a new instance every frame the entity is drawn
};

class kuRenderModel {
public:
	virtual ~kuRenderModel() {}

	// (Re)loads from the file, whose name becomes the model's; a file that cannot be read makes the
	// default cube.
	virtual void InitFromFile(const char* fileName) = 0;
	// False for a missing file, another kind of cache, a stale stamp or damaged data; the caller then
	// loads the source. Called on a new or purged model.
	virtual bool LoadBinaryModel(kuFile* file, const int64_t sourceTimeStamp) = 0;
	// Null stamp: the model's own is recorded.
	virtual void WriteBinaryModel(kuFile* file, int64_t* sourceTimeStamp = nullptr) const = 0;
	virtual bool SupportsBinaryModel() = 0;
	// As InitFromFile, finishing only the surfaces' bounds.
	virtual void PartialInitFromFile(const char* fileName) = 0;
	// Frees the surfaces and takes the name; not reloadable. "_area..." makes a world area model.
	virtual void InitEmpty(const char* name) = 0;
	// The model owns the surface's triangles from now on.
	virtual void AddSurface(modelSurface_t surface) = 0;
	// Derives what the renderer needs once the last surface was added.
	virtual void FinishSurfaces() = 0;
	virtual void PurgeModel() = 0;
	// Restarts any simulation state.
	virtual void Reset() = 0;
	// Purges and loads again from the model's name.
	virtual void LoadModel() = 0;
	virtual bool IsLoaded() = 0;
	virtual void SetLevelLoadReferenced(bool referenced) = 0;
	virtual bool IsLevelLoadReferenced() = 0;
	// Looks up again everything the model names, for the level being loaded.
	virtual void TouchData() = 0;
	// Forgets the surfaces' vertex-cache handles so that they are uploaded again.
	virtual void FreeVertexCache() = 0;
	virtual const char* Name() const = 0;
	virtual void Print() const = 0;
	// One line of "listModels".
	virtual void List() const = 0;
	virtual int Memory() const = 0;
	virtual int64_t Timestamp() const = 0;
	virtual int NumSurfaces() const = 0;
	// Surfaces of the model itself, without those added on top.
	virtual int NumBaseSurfaces() const = 0;
	// The index is not checked.
	virtual const modelSurface_t* Surface(int surfaceNum) const = 0;
	virtual srfTriangles_t* AllocSurfaceTriangles(int numVerts, int numIndexes) const = 0;
	virtual void FreeSurfaceTriangles(srfTriangles_t* tris) const = 0;
	virtual bool IsStaticWorldModel() const = 0;
	virtual bool IsReloadable() const = 0;
	virtual dynamicModel_t IsDynamicModel() const = 0;
	virtual bool IsDefaultModel() const = 0;
	// Model-space bounds as drawn for the entity (null: the model's own).
	virtual kuBounds Bounds(const renderEntity_s* ent = nullptr) const = 0;
	virtual float DepthHack() const = 0;
	// This frame's surfaces for one entity and view; the caller owns the result and hands it back next
	// time (cachedModel), when it may be reused or destroyed. Null: nothing to draw.
	virtual kuRenderModel* InstantiateDynamicModel(const renderEntity_s* ent, const viewDef_t* view,
	                                               kuRenderModel* cachedModel) = 0;
	virtual int NumJoints() const = 0;
	virtual const kuMD5Joint* GetJoints() const = 0;
	virtual jointHandle_t GetJointHandle(const char* name) const = 0;
	// "" for none, never null.
	virtual const char* GetJointName(jointHandle_t handle) const = 0;
	virtual const kuJointQuat* GetDefaultPose() const = 0;
	virtual int NearestJoint(int surfaceNum, int a, int b, int c) const = 0;
	virtual void ReadFromDemoFile(kuDemoFile* f) = 0;
	virtual void WriteToDemoFile(kuDemoFile* f) = 0;
	// False lets the front end skip the model: nothing drawn, nothing lit, no shadow.
	virtual bool ModelHasDrawingSurfaces() const { return true; }
	virtual bool ModelHasInteractingSurfaces() const { return true; }
	virtual bool ModelHasShadowCastingSurfaces() const { return true; }
};

#endif
