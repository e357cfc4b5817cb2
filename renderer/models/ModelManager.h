#ifndef RENDERER_MODELMANAGER_H
#define RENDERER_MODELMANAGER_H

#include "kulib/CVar.h"

// The render model manager. Least form: the default model that entities
// without one are drawn with, and the registry of models made by others (the
// world's models); it loads no model files yet.

class kuRenderModel;

class kuRenderModelManager {
public:
	virtual ~kuRenderModelManager() {}
	// The model shown where a model is missing; never null.
	virtual kuRenderModel* DefaultModel() = 0;
	// A new empty static model, not registered.
	virtual kuRenderModel* AllocModel() = 0;
	// Registers the model so that it is found by name; the caller keeps owning it.
	virtual void AddModel(kuRenderModel* model) = 0;
	// Unregisters it; the caller then deletes it.
	virtual void RemoveModel(kuRenderModel* model) = 0;
	// The registered model of that name (case-insensitive), else the default model.
	virtual kuRenderModel* FindModel(const char* modelName) = 0;
	// As FindModel, but null in place of the default model.
	virtual kuRenderModel* CheckModel(const char* modelName) = 0;
	// With OpenGL running: a level load starts the static vertex buffers over (every model's static handles
	// dropped), and its end puts every registered model's surfaces into them once.
	virtual void BeginLevelLoad() = 0;
	virtual void EndLevelLoad() = 0;
};

extern kuRenderModelManager* renderModelManager;

// Whether compiled caches carry the compiled form of their models.
extern kuCVar r_binaryLoadRenderModels;

#endif
