#include "renderer/models/ModelManager.h"

#include "kulib/CVar.h"
#include "kulib/Str.h"
#include "kulib/containers/HashIndex.h"
#include "kulib/containers/List.h"
#include "renderer/VertexCache.h"
#include "renderer/models/Model.h"
#include "renderer/models/Model_local.h"
#include "renderer/world/TriSurf.h"

kuCVar r_binaryLoadRenderModels("r_binaryLoadRenderModels", "1", 0, "enable binary load/write of render models");

namespace {

// A 16-unit box around the entity's origin.
class kuDefaultModel : public kuRenderModel {
public:
	const char* Name() const override { return "_DEFAULT"; }
	kuBounds Bounds(const renderEntity_s*) const override { return kuBounds(kuVec3(-8, -8, -8), kuVec3(8, 8, 8)); }
	bool IsDefaultModel() const override { return true; }
};

// Until model files load, a model asked for by name is a default box under that name, kept by the
// manager so that the name travels (save games write it and find it again).
class kuNamedDefaultModel : public kuDefaultModel {
public:
	explicit kuNamedDefaultModel(const char* modelName) : name(modelName) {}
	const char* Name() const override { return name.c_str(); }

private:
	kuStr name;
};

class kuRenderModelManagerLocal : public kuRenderModelManager {
public:
	~kuRenderModelManagerLocal() override {
		for (kuRenderModel* model : namedDefaults) {
			delete model;
		}
	}
	kuRenderModel* DefaultModel() override { return &defaultModel; }
	kuRenderModel* AllocModel() override { return new kuRenderModelStatic(); }
	void AddModel(kuRenderModel* model) override {
		if (model == nullptr || models.FindIndex(model) >= 0) {
			return;
		}
		const int index = models.Append(model);
		hash.Add(kuStr::IHash(model->Name()), index);
	}
	void RemoveModel(kuRenderModel* model) override {
		const int index = models.FindIndex(model);
		if (index < 0) {
			return;
		}
		hash.RemoveIndex(kuStr::IHash(model->Name()), index);
		models.RemoveIndex(index);
	}
	kuRenderModel* FindModel(const char* modelName) override {
		if (modelName == nullptr || modelName[0] == '\0') {
			return &defaultModel;
		}
		if (kuRenderModel* model = CheckModel(modelName)) {
			return model;
		}
		kuRenderModel* model = new kuNamedDefaultModel(modelName);
		namedDefaults.Append(model);
		AddModel(model);
		return model;
	}
	kuRenderModel* CheckModel(const char* modelName) override {
		if (modelName == nullptr) {
			return nullptr;
		}
		// the newest of a name is the one in use
		kuRenderModel* found = nullptr;
		int foundIndex = -1;
		for (int i = hash.First(kuStr::IHash(modelName)); i >= 0; i = hash.Next(i)) {
			if (i > foundIndex && kuStr::Icmp(models[i]->Name(), modelName) == 0) {
				found = models[i];
				foundIndex = i;
			}
		}
		return found;
	}
	void BeginLevelLoad() override {
		for (kuRenderModel* model : models) {
			for (int i = 0; i < model->NumSurfaces(); i++) {
				if (model->Surface(i)->geometry != nullptr) {
					R_FreeStaticTriSurfVertexCaches(model->Surface(i)->geometry);
				}
			}
		}
		vertexCache.FreeStaticData();
	}
	void EndLevelLoad() override {
		for (kuRenderModel* model : models) {
			model->CreateStaticBuffers();
		}
	}

private:
	kuDefaultModel defaultModel;
	kuList<kuRenderModel*> models;
	kuHashIndex hash;                      // name to index in models
	kuList<kuRenderModel*> namedDefaults;  // made here, so deleted here
};

kuRenderModelManagerLocal localModelManager;

}  // namespace

kuRenderModelManager* renderModelManager = &localModelManager;
