#ifndef RENDERER_MODELMANAGER_H
#define RENDERER_MODELMANAGER_H

// The render model manager. Least form: the default model that entities
// without one are drawn with.

class kuRenderModel;

class kuRenderModelManager {
public:
	virtual ~kuRenderModelManager() {}
	// The model shown where a model is missing; never null.
	virtual kuRenderModel* DefaultModel() = 0;
};

extern kuRenderModelManager* renderModelManager;

#endif
