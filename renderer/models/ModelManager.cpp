#include "renderer/models/ModelManager.h"

#include "renderer/models/Model.h"

namespace {

// A 16-unit box around the entity's origin.
class kuDefaultModel : public kuRenderModel {
public:
	const char* Name() const override { return "_DEFAULT"; }
	kuBounds Bounds(const renderEntity_s*) const override { return kuBounds(kuVec3(-8, -8, -8), kuVec3(8, 8, 8)); }
	bool IsDefaultModel() const override { return true; }
};

class kuRenderModelManagerLocal : public kuRenderModelManager {
public:
	kuRenderModel* DefaultModel() override { return &defaultModel; }

private:
	kuDefaultModel defaultModel;
};

kuRenderModelManagerLocal localModelManager;

}  // namespace

kuRenderModelManager* renderModelManager = &localModelManager;
