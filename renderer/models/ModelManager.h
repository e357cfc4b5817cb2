#ifndef RENDERER_MODELMANAGER_H
#define RENDERER_MODELMANAGER_H

// The render model manager: finds or loads every model by name (compared without case), from its
// compiled cache under "generated/rendermodels/" when current and from its source otherwise, owns
// every listed model and takes part in every level load. Main thread, or the game thread during
// ticks; never while a view is built. No locks.

#include "kulib/CVar.h"

class kuFile;
class kuPreloadManifest;
class kuRenderModel;
struct MemInfo_t;

class kuRenderModelManager {
public:
	virtual ~kuRenderModelManager() {}
	// Registers the commands and makes "_DEFAULT", "_BEAM" and "_SPRITE".
	virtual void Init() = 0;
	// Destroys every listed model.
	virtual void Shutdown() = 0;
	// Purges every reloadable model, clears the level marks and starts the static vertex buffers over.
	virtual void BeginLevelLoad() = 0;
	// Purges what the level did not touch, loads what it touched and uploads every loaded model.
	virtual void EndLevelLoad() = 0;
	// Loads the models and particle declarations the level's manifest names.
	virtual void Preload(const kuPreloadManifest& manifest) = 0;
	// A new empty static model, not listed: the caller owns it until AddModel or FreeModel.
	virtual kuRenderModel* AllocModel() = 0;
	// Destroys a static model that is not listed; refuses the built-in ones.
	virtual void FreeModel(kuRenderModel* model) = 0;
	// Loads on first use; a model that cannot be loaded is the default cube under that name. Null
	// only for a null or empty name.
	virtual kuRenderModel* FindModel(const char* modelName) = 0;
	// As FindModel, but null where it would have had to make a default cube.
	virtual kuRenderModel* CheckModel(const char* modelName) = 0;
	virtual kuRenderModel* DefaultModel() = 0;
	// Lists the model; the manager owns it from then on. The one listed last of a name is found.
	virtual void AddModel(kuRenderModel* model) = 0;
	// Unlists it without destroying it.
	virtual void RemoveModel(kuRenderModel* model) = 0;
	// Every reloadable model, or only those whose source is newer.
	virtual void ReloadModels(bool forceAll = false) = 0;
	// A "touchModel" line per reloadable model.
	virtual void WritePrecacheCommands(kuFile* f) = 0;
	virtual void FreeModelVertexCaches() = 0;
	// "<filebase>_models.txt" under the save path, largest first.
	virtual void PrintMemInfo(MemInfo_t* mi) = 0;
};

extern kuRenderModelManager* renderModelManager;

// Whether model caches are read and written.
extern kuCVar r_binaryLoadRenderModels;
extern kuCVar preload_MapModels;

#endif
