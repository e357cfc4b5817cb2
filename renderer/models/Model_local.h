#ifndef RENDERER_MODEL_LOCAL_H
#define RENDERER_MODEL_LOCAL_H

// The static model: surfaces of triangles that never change, with a compiled form that keeps
// their derived data so that a load from it does no derivation. Least form: made by the world
// loader (AllocModel, InitEmpty, AddSurface, FinishSurfaces); loading model files is not built.

#include "kulib/Str.h"
#include "kulib/containers/List.h"
#include "renderer/models/Model.h"

class kuRenderModelStatic : public kuRenderModel {
public:
	kuRenderModelStatic();
	~kuRenderModelStatic() override;

	const char* Name() const override { return name.c_str(); }
	kuBounds Bounds(const renderEntity_s* ent = nullptr) const override { return bounds; }
	bool IsStaticWorldModel() const override { return isStaticWorldModel; }
	int NumSurfaces() const override { return surfaces.Num(); }
	const modelSurface_t* Surface(int surfaceNum) const override;
	void InitEmpty(const char* name) override;
	void AddSurface(modelSurface_t surface) override;
	void FinishSurfaces() override;
	bool SupportsBinaryModel() override { return true; }
	void WriteBinaryModel(kuFile* file, int64_t* timeStamp = nullptr) const override;
	bool LoadBinaryModel(kuFile* file, const int64_t timeStamp) override;
	void CreateStaticBuffers() override;

	// Frees every surface and its triangles.
	void PurgeSurfaces();

	kuStr name;
	kuList<modelSurface_t> surfaces;
	kuBounds bounds;
	bool isStaticWorldModel;
};

#endif
