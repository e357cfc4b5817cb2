#ifndef RENDERER_MODELMANAGER_H
#define RENDERER_MODELMANAGER_H

// The render model manager. Least form: the default model that entities
// without one are drawn with, and models found by name.

class kuRenderModel;

class kuRenderModelManager {
public:
	virtual ~kuRenderModelManager() {}
	// The model shown where a model is missing; never null.
	virtual kuRenderModel* DefaultModel() = 0;
	// The model of that name, kept once found; a default model where none can be had.
	virtual kuRenderModel* FindModel(const char* modelName) = 0;
};

extern kuRenderModelManager* renderModelManager;

#endif
