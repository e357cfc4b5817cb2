#ifndef RENDERER_MODEL_H
#define RENDERER_MODEL_H

// A model the renderer draws for entities. Least form: what the render world
// and the back end's debug tools read of one; the model manager brings the rest.

#include <cstdint>

#include "kulib/geometry/Bounds.h"

class kuFile;
class kuMaterial;
struct renderEntity_s;
struct srfTriangles_t;

// One surface of a model: its material and its triangles, which the model owns.
struct modelSurface_t {
	int id;
	const kuMaterial* shader;
	srfTriangles_t* geometry;
};

// What IsDynamicModel answers.
enum dynamicModel_t {
	DM_STATIC,     // never changes
	DM_CACHED,     // the instance is kept until the entity's callback reports a change
	DM_CONTINUOUS  // rebuilt every frame
};

class kuRenderModel {
public:
	virtual ~kuRenderModel() {}
	virtual const char* Name() const = 0;
	// Bounds as drawn for the entity (null: the model's own).
	virtual kuBounds Bounds(const renderEntity_s* ent = nullptr) const = 0;
	virtual bool IsDefaultModel() const { return false; }
	// Time stamp of the file the model was read from; -1 for none.
	virtual int64_t Timestamp() const { return -1; }
	// One of a world's area models.
	virtual bool IsStaticWorldModel() const { return false; }
	virtual dynamicModel_t IsDynamicModel() const { return DM_STATIC; }
	// False: entities of the model get no area references and are never seen.
	virtual bool ModelHasDrawingSurfaces() const { return true; }
	virtual bool ModelHasInteractingSurfaces() const { return true; }
	virtual bool ModelHasShadowCastingSurfaces() const { return true; }

	virtual int NumSurfaces() const { return 0; }
	virtual int NumBaseSurfaces() const { return NumSurfaces(); }
	// Null past the last surface.
	virtual const modelSurface_t* Surface(int surfaceNum) const { return nullptr; }
	// Frees the surfaces and takes the name; a name beginning with "_area" makes a world area model.
	virtual void InitEmpty(const char* name) {}
	// The model owns the surface's triangles from now on.
	virtual void AddSurface(modelSurface_t surface) {}
	// Cleans up and derives every surface and the bounds once the last one was added.
	virtual void FinishSurfaces() {}
	virtual bool SupportsBinaryModel() { return false; }
	// "BRMl", the time stamp, then the model's data.
	virtual void WriteBinaryModel(kuFile* file, int64_t* timeStamp = nullptr) const {}
	// False unless the data is whole and the stamp matches (any stamp in production mode).
	virtual bool LoadBinaryModel(kuFile* file, const int64_t timeStamp) { return false; }
	// Every surface into the static vertex and index buffers (end of a level load).
	virtual void CreateStaticBuffers() {}
	virtual int NearestJoint(int surfaceNum, int a, int b, int c) const { return -1; }
};

#endif
