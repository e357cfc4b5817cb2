#include "renderer/models/ModelManager.h"

#include <memory>
#include <vector>

#include "kulib/Str.h"
#include "renderer/models/Model.h"

namespace {

// A 16-unit box around the entity's origin.
class kuDefaultModel : public kuRenderModel {
public:
	const char* Name() const override { return "_DEFAULT"; }
	kuBounds Bounds(const renderEntity_s*) const override { return kuBounds(kuVec3(-8, -8, -8), kuVec3(8, 8, 8)); }
	bool IsDefaultModel() const override { return true; }
};

// Until model files load, a named model is a default box under that name.
class kuNamedDefaultModel : public kuDefaultModel {
public:
	explicit kuNamedDefaultModel(const char* modelName) : name(modelName) {}
	const char* Name() const override { return name.c_str(); }

private:
	kuStr name;
};

class kuRenderModelManagerLocal : public kuRenderModelManager {
public:
	kuRenderModel* DefaultModel() override { return &defaultModel; }
	kuRenderModel* FindModel(const char* modelName) override {
		if (modelName == nullptr || modelName[0] == '\0') {
			return &defaultModel;
		}
		for (const std::unique_ptr<kuNamedDefaultModel>& model : models) {
			if (kuStr::Icmp(model->Name(), modelName) == 0) {
				return model.get();
			}
		}
		models.push_back(std::make_unique<kuNamedDefaultModel>(modelName));
		return models.back().get();
	}

private:
	kuDefaultModel defaultModel;
	std::vector<std::unique_ptr<kuNamedDefaultModel>> models;
};

kuRenderModelManagerLocal localModelManager;

}  // namespace

kuRenderModelManager* renderModelManager = &localModelManager;
