/*
 * Keeps a list of render models and a hash from name to list position, and answers lookups through
 * GetModel, which finds, refills or creates a model. Purged models stay listed, so pointers to
 * them remain valid and the next lookup fills them again. A level load runs BeginLevelLoad, then
 * Preload and ordinary lookups that mark the models they touch, then EndLevelLoad, which purges,
 * loads and uploads by those marks. Init comes before the rest, since it registers the console
 * commands and lists the built-in models; Shutdown undoes both.
 */
#include "renderer/models/ModelManager.h"

#include <cstring>

#include "framework/Common.h"
#include "framework/console/CVarSystem.h"
#include "framework/decls/DeclManager.h"
#include "framework/files/FileSystem.h"
#include "framework/files/File_Manifest.h"
#include "kulib/CmdArgs.h"
#include "kulib/CmdSystem.h"
#include "kulib/Str.h"
#include "kulib/containers/HashIndex.h"
#include "kulib/containers/List.h"
#include "kulib/containers/Sort.h"
#include "renderer/RenderSystem.h"
#include "renderer/VertexCache.h"
#include "renderer/models/BinaryFile.h"
#include "renderer/models/Model.h"
#include "renderer/models/Model_local.h"
#include "renderer/models/PreloadSort.h"
#include "renderer/world/RenderWorldLocal.h"
#include "renderer/world/TriSurf.h"
#include "sys/Sys.h"

kuCVar r_binaryLoadRenderModels("r_binaryLoadRenderModels", "1", 0, "enable binary load/write of render models");
kuCVar preload_MapModels("preload_MapModels", "1", CVAR_SYSTEM | CVAR_BOOL,
                         "preload models during begin or end levelload", kuCmdSystem::ArgCompletion_Boolean);

namespace {

// Precache lines are replayed as commands: a name that is not a plain word is quoted so that it stays one
// argument, as the declarations' touch lines do.
bool IsPlainWord(const char* s) {
	// Both characters of "//" pass the test below, so comment openers need this search of their
	// own. A dot is not in the accepted set: "models/crate" is plain, while "models/crate.lwo"
	// gets quoted.
	if (s[0] == '\0' || strstr(s, "//") != nullptr || strstr(s, "/*") != nullptr) {
		return false;
	}
	for (const char* p = s; *p != '\0'; p++) {
		const char c = *p;
		if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '/')) {
			return false;
		}
	}
	return true;
}

// Owns the listed models. The hash stores positions in the list, not pointers, so the list must
// never be reordered, and an entry must enter or leave both together.
class kuRenderModelManagerLocal : public kuRenderModelManager {
public:
	kuRenderModelManagerLocal()
	    : models(16),
	      hash(1024, 1024),
	      defaultModel(nullptr),
	      beamModel(nullptr),
	      spriteModel(nullptr),
	      insideLevelLoad(false) {}
	// Models still listed at exit (no Shutdown ran, as in tools and tests) go with the manager.
	~kuRenderModelManagerLocal() override {
		// After Shutdown the list is empty, so nothing is deleted twice.
		for (kuRenderModel* model : models) {
			delete model;
		}
		hash.Free();
	}

	void Init() override;
	void Shutdown() override;
	void BeginLevelLoad() override;
	void EndLevelLoad() override;
	void Preload(const kuPreloadManifest& manifest) override;
	kuRenderModel* AllocModel() override { return new kuRenderModelStatic(); }
	void FreeModel(kuRenderModel* model) override;
	kuRenderModel* FindModel(const char* modelName) override { return GetModel(modelName, true); }
	kuRenderModel* CheckModel(const char* modelName) override { return GetModel(modelName, false); }
	kuRenderModel* DefaultModel() override { return defaultModel; }
	void AddModel(kuRenderModel* model) override;
	void RemoveModel(kuRenderModel* model) override;
	void ReloadModels(bool forceAll = false) override;
	void WritePrecacheCommands(kuFile* f) override;
	void FreeModelVertexCaches() override;
	void PrintMemInfo(MemInfo_t* mi) override;

	kuList<kuRenderModel*> models;
	kuHashIndex hash;

private:
	// With createIfNotFound a failed load yields a listed default model; without it the failed
	// model is deleted and null returned.
	kuRenderModel* GetModel(const char* modelName, bool createIfNotFound);
	// The static vertex buffers exist only with the renderer's context.
	static bool HasStaticBuffers() { return renderSystem != nullptr && renderSystem->IsOpenGLRunning(); }

	kuRenderModel* defaultModel;
	kuRenderModel* beamModel;
	kuRenderModel* spriteModel;
	// True from BeginLevelLoad until EndLevelLoad starts; meanwhile GetModel calls TouchData on a
	// loaded model that is not yet marked.
	bool insideLevelLoad;
};

kuRenderModelManagerLocal localModelManager;

// "generated/rendermodels/<name>.b<ext>"; false for a name that would leave the cache folder.
bool CachePath(const kuStr& name, const kuStr& extension, kuStr& path) {
	// For "models/crate.lwo" and "lwo" the path becomes
	// "generated/rendermodels/models/crate.blwo". On false the path is left as it was, and
	// GetModel goes to the source without reading or writing a cache.
	if (!R_SafeModelCacheName(name.c_str())) {
		return false;
	}
	path = "generated/rendermodels/";
	path.AppendPath(name.c_str());
	path.SetFileExtension(va("b%s", extension.c_str()));
	return true;
}

// The stamp a cache must record to be taken: its source's. A cache shipped without its source has nothing
// to go stale against and is taken with the stamp it records.
int64_t CacheStampToTake(kuFile* cache, const kuStr& source) {
	// The null buffer asks ReadFile for the time stamp alone. The stamp still being -1 afterwards
	// is the sign that there is no source.
	int64_t stamp = -1;
	fileSystem->ReadFile(source.c_str(), nullptr, &stamp);
	if (stamp != -1 || cache == nullptr) {
		return stamp;
	}
	kuBinaryReader r(cache);
	uint8_t magic[4];
	int64_t recorded = -1;
	const bool read = r.Raw(magic, 4) && r.Int64(recorded);
	// The header was read only to peek at the stamp; LoadBinaryModel has to start from the first
	// byte again.
	cache->Seek(0, FS_FROM_START);
	return read ? recorded : -1;
}

// A cache names the model it holds: one naming another would list it under a name nobody asked for.
bool TakesCache(kuRenderModel* model, kuFile* file, int64_t sourceTimeStamp, const kuStr& name) {
	if (!model->LoadBinaryModel(file, sourceTimeStamp)) {
		return false;
	}
	if (kuStr::Icmp(model->Name(), name.c_str()) != 0) {
		// The wrongly named content is thrown away and the asked name restored, so the caller can
		// load the same object from its source.
		model->InitEmpty(name.c_str());
		return false;
	}
	return true;
}

// ---- console commands

void R_ListModels_f(const kuCmdArgs&) {
	int totalMem = 0;
	int inUse = 0;
	common->Printf(" mem   srf verts tris\n");
	common->Printf(" ---   --- ----- ----\n");
	for (kuRenderModel* model : localModelManager.models) {
		if (!model->IsLoaded()) {
			// Purged models stay in the list, so they are passed over here and count neither in
			// the number nor in the total.
			continue;
		}
		model->List();
		totalMem += model->Memory();
		inUse++;
	}
	common->Printf(" ---   --- ----- ----\n");
	common->Printf(" mem   srf verts tris\n");
	common->Printf("%i loaded models\n", inUse);
	common->Printf("total memory: %4.1fM\n", (float)totalMem / (1024 * 1024));
}

void R_PrintModel_f(const kuCmdArgs& args) {
	if (args.Argc() != 2) {
		common->Printf("usage: printModel <modelName>\n");
		return;
	}
	// CheckModel loads and lists a model that was not known yet, so printing one can bring it into
	// memory.
	kuRenderModel* model = renderModelManager->CheckModel(args.Argv(1));
	if (model == nullptr) {
		common->Printf("model \"%s\" not found\n", args.Argv(1));
		return;
	}
	model->Print();
}

void R_ReloadModels_f(const kuCmdArgs& args) {
	// Only the argument "all" forces a reload; anything else checks the time stamps.
	renderModelManager->ReloadModels(kuStr::Icmp(args.Argv(1), "all") == 0);
}

void R_TouchModel_f(const kuCmdArgs& args) {
	const char* model = args.Argv(1);
	if (model[0] == '\0') {
		common->Printf("usage: touchModel <modelName>\n");
		return;
	}
	common->Printf("touchModel %s\n", model);
	common->UpdateScreen(false);
	// The lookup itself is the touch: it loads the model if needed and sets its level mark, which
	// keeps it through EndLevelLoad.
	if (renderModelManager->CheckModel(model) == nullptr) {
		common->Printf("...not found\n");
	}
}

// Shutdown unregisters by this table, so a command added in Init needs its name here too.
const char* const COMMANDS[] = {"listModels", "printModel", "reloadModels", "touchModel"};

}  // namespace

kuRenderModelManager* renderModelManager = &localModelManager;

void kuRenderModelManagerLocal::Init() {
	cmdSystem->AddCommand("listModels", R_ListModels_f, CMD_RENDERER, "lists all models");
	cmdSystem->AddCommand("printModel", R_PrintModel_f, CMD_RENDERER, "prints model info",
	                      kuCmdSystem::ArgCompletion_ModelName);
	cmdSystem->AddCommand("reloadModels", R_ReloadModels_f, CMD_RENDERER | CMD_CHEAT, "reloads models");
	cmdSystem->AddCommand("touchModel", R_TouchModel_f, CMD_RENDERER, "touches a model",
	                      kuCmdSystem::ArgCompletion_ModelName);
	insideLevelLoad = false;

	// The default model goes into the still empty list first and takes position 0, which
	// ReloadModels skips by starting at 1. Adding another model ahead of it would make that loop
	// skip the wrong one.
	kuRenderModelStatic* model = new kuRenderModelStatic;
	model->InitEmpty("_DEFAULT");
	model->MakeDefaultModel();
	model->SetLevelLoadReferenced(true);
	defaultModel = model;
	AddModel(model);

	kuRenderModel* beam = new kuRenderModelBeam;
	beam->InitEmpty("_BEAM");
	beam->SetLevelLoadReferenced(true);
	beamModel = beam;
	AddModel(beam);

	kuRenderModel* sprite = new kuRenderModelSprite;
	sprite->InitEmpty("_SPRITE");
	sprite->SetLevelLoadReferenced(true);
	spriteModel = sprite;
	AddModel(sprite);
}

void kuRenderModelManagerLocal::Shutdown() {
	for (const char* name : COMMANDS) {
		cmdSystem->RemoveCommand(name);
	}
	for (kuRenderModel* model : models) {
		delete model;
	}
	// Emptying the list keeps the destructor from deleting the same models again.
	models.Clear();
	hash.Free();
}

// Looks the name up in the hash first and refills a purged match in place. Otherwise it picks a
// class by extension, loads from cache or source, and lists the result. A default model that
// FindModel listed earlier is an ordinary match, so CheckModel then returns it too.
kuRenderModel* kuRenderModelManagerLocal::GetModel(const char* modelName, bool createIfNotFound) {
	if (modelName == nullptr || modelName[0] == '\0') {
		return nullptr;
	}
	// the whole name: cutting it would let two long names share one model
	kuStr canonical = modelName;
	// "Models/Crate.LWO" becomes "models/crate.lwo" with extension "lwo". The lower-case name then
	// serves for the cache path, the source and the model's own name; only A to Z are changed.
	for (int i = 0; i < canonical.Length(); i++) {
		if (canonical[i] >= 'A' && canonical[i] <= 'Z') {
			canonical[i] = static_cast<char>(canonical[i] + ('a' - 'A'));
		}
	}
	kuStr extension;
	canonical.ExtractFileExtension(extension);

	const int key = kuStr::IHash(canonical.c_str());
	for (int i = hash.First(key); i != -1; i = hash.Next(i)) {
		kuRenderModel* model = models[i];
		// Different names can share a hash key, so the name itself decides.
		if (kuStr::Icmp(model->Name(), canonical.c_str()) != 0) {
			continue;
		}
		// The model was purged by a level load. Loading into the same object keeps the pointers
		// that others hold to it good.
		if (!model->IsLoaded()) {
			kuStr path;
			const bool cacheable = CachePath(canonical, extension, path);
			if (cacheable && model->SupportsBinaryModel() && r_binaryLoadRenderModels.GetInteger() != 0) {
				kuFile* file = fileSystem->OpenFileReadMemory(path.c_str());
				model->PurgeModel();
				bool loaded = false;
				// LoadBinaryModel may throw; the file is closed on that way out as well before the
				// exception goes on.
				try {
					loaded = TakesCache(model, file, CacheStampToTake(file, canonical), canonical);
				} catch (...) {
					fileSystem->CloseFile(file);
					throw;
				}
				fileSystem->CloseFile(file);
				if (!loaded) {
					// A cache that is absent, stale or wrongly named falls back to the source.
					// This path does not write a new cache; only a newly created model does.
					model->LoadModel();
				}
			} else {
				model->LoadModel();
			}
		} else if (insideLevelLoad && !model->IsLevelLoadReferenced()) {
			// Runs on the first lookup of a loaded model in a level load; the mark set below holds
			// it back until BeginLevelLoad clears the marks.
			model->TouchData();
		}
		model->SetLevelLoadReferenced(true);
		return model;
	}

	kuRenderModel* model = nullptr;
	// The extension alone chooses the class. One that is not listed here leaves model null and
	// leads to the default model below.
	if (extension.Icmp("ase") == 0 || extension.Icmp("lwo") == 0 || extension.Icmp("flt") == 0 ||
	    extension.Icmp("ma") == 0) {
		model = new kuRenderModelStatic;
	} else if (extension.Icmp("md3") == 0) {
		model = new kuRenderModelMD3;
	} else if (extension.Icmp("prt") == 0) {
		model = new kuRenderModelPrt;
	} else if (extension.Icmp("liquid") == 0) {
		model = new kuRenderModelLiquid;
	} else if (extension.Icmp("md5mesh") == 0) {
		model = new kuRenderModelMD5;
	}
	if (model == nullptr) {
		// A name without an extension gets no warning. FindModel lists its default model under the
		// asked name, so a later lookup matches in the hash and does not warn again.
		if (extension.Length() > 0) {
			common->Warning("unknown model type '%s'", canonical.c_str());
		}
		if (!createIfNotFound) {
			return nullptr;
		}
		kuRenderModelStatic* smodel = new kuRenderModelStatic;
		// The new model is not listed yet, so no one else would delete it if building it throws.
		try {
			smodel->InitEmpty(canonical.c_str());
			smodel->MakeDefaultModel();
		} catch (...) {
			delete smodel;
			throw;
		}
		model = smodel;
	} else {
		try {
			kuStr path;
			const bool cacheable = CachePath(canonical, extension, path);
			kuFile* file = cacheable ? fileSystem->OpenFileReadMemory(path.c_str()) : nullptr;
			// Closes the cache file when the block is left, by an exception too.
			kuFileLocal closer(file);
			if (cacheable && model->SupportsBinaryModel() && r_binaryLoadRenderModels.GetInteger() != 0) {
				// The first load goes to the source if the cache is not taken, and then writes the
				// cache for the next run.
				if (!TakesCache(model, file, CacheStampToTake(file, canonical), canonical)) {
					model->InitFromFile(canonical.c_str());
					// A default model is not written, so a failed load leaves no cache that would
					// pass for the real model.
					if (!model->IsDefaultModel()) {
						kuFile* out = fileSystem->OpenFileWrite(path.c_str(), "fs_savepath");
						common->Printf("Writing %s\n", path.c_str());
						model->WriteBinaryModel(out);
						fileSystem->CloseFile(out);
					}
				}
			} else {
				model->InitFromFile(canonical.c_str());
			}
		} catch (...) {
			delete model;
			throw;
		}
	}

	// Recorded ahead of the test for a default model, so names that CheckModel turns down are
	// included; the fs_buildgame record further down holds only models that get listed.
	if (cvarSystem->GetCVarBool("fs_buildresources")) {
		fileSystem->AddModelPreload(canonical.c_str());
	}
	model->SetLevelLoadReferenced(true);
	// Deleting is fine at this point because AddModel has not run: neither list nor hash refers to
	// the model.
	if (!createIfNotFound && model->IsDefaultModel()) {
		delete model;
		return nullptr;
	}
	if (cvarSystem->GetCVarBool("fs_buildgame")) {
		fileSystem->AddModelPreload(model->Name());
	}
	AddModel(model);
	return model;
}

// The model must have its final name before this call, as RemoveModel hashes the name again to
// find the entry. Duplicates are not checked, neither by name nor by pointer.
void kuRenderModelManagerLocal::AddModel(kuRenderModel* model) {
	const int index = models.Append(model);
	hash.Add(kuStr::IHash(model->Name()), index);
}

void kuRenderModelManagerLocal::RemoveModel(kuRenderModel* model) {
	const int index = models.FindIndex(model);
	if (index < 0) {
		return;
	}
	// The hash is given the position as well as the key, because removing a list element moves the
	// later models down by one and their stored positions have to follow. A model that is not
	// listed is left alone.
	hash.RemoveIndex(kuStr::IHash(model->Name()), index);
	models.RemoveIndex(index);
}

// Does not touch the list: a listed model must go through RemoveModel first, or list and hash
// would keep a pointer to freed memory. Each refusal has to leave through Error, since the delete
// at the end is unconditional. Null is ignored.
void kuRenderModelManagerLocal::FreeModel(kuRenderModel* model) {
	if (model == nullptr) {
		return;
	}
	if (dynamic_cast<kuRenderModelStatic*>(model) == nullptr) {
		common->Error("kuRenderModelManager::FreeModel: model '%s' is not a static model", model->Name());
	}
	if (model == defaultModel) {
		common->Error("kuRenderModelManager::FreeModel: can't free the default model");
	}
	if (model == beamModel) {
		common->Error("kuRenderModelManager::FreeModel: can't free the beam model");
	}
	if (model == spriteModel) {
		common->Error("kuRenderModelManager::FreeModel: can't free the sprite model");
	}
	// Entities may still point at the model, so this has to happen while it exists.
	R_CheckForEntityDefsUsingModel(model);
	delete model;
}

void kuRenderModelManagerLocal::ReloadModels(bool forceAll) {
	common->Printf(forceAll ? "Reloading all model files...\n" : "Checking for changed model files...\n");
	// Data derived from the models is freed before their geometry is replaced, and the world
	// references are made again once the loop is done.
	R_FreeDerivedData();
	for (int i = 1; i < models.Num(); i++) {
		kuRenderModel* model = models[i];
		if (!model->IsReloadable()) {
			continue;
		}
		if (!forceAll) {
			int64_t current = -1;
			fileSystem->ReadFile(model->Name(), nullptr, &current);
			// With a stored stamp of 500, a source at 700 is reloaded and one at 500 is not. A
			// missing source leaves current at -1, so the model in memory is kept.
			if (model->Timestamp() >= current) {
				continue;
			}
		}
		common->DPrintf("reloading %s.\n", model->Name());
		model->LoadModel();
	}
	R_ReCreateWorldReferences();
}

void kuRenderModelManagerLocal::FreeModelVertexCaches() {
	for (kuRenderModel* model : models) {
		model->FreeVertexCache();
	}
}

void kuRenderModelManagerLocal::WritePrecacheCommands(kuFile* f) {
	for (kuRenderModel* model : models) {
		if (model == nullptr || !model->IsReloadable()) {
			continue;
		}
		const char* name = model->Name();
		// A quote or line break would end the quoted argument or the command early, so no form of
		// the line could carry such a name.
		if (strpbrk(name, "\"\n\r") != nullptr) {
			common->Warning("model '%s' cannot be written as a touch command", name);
			continue;
		}
		const kuStr line = IsPlainWord(name) ? va("touchModel %s\n", name) : va("touchModel \"%s\"\n", name);
		common->Printf("%s", line.c_str());
		// The line goes through "%s" so that a percent sign in a model name is not taken as a
		// format.
		f->Printf("%s", line.c_str());
	}
}

void kuRenderModelManagerLocal::BeginLevelLoad() {
	insideLevelLoad = true;
	for (kuRenderModel* model : models) {
		if (model->IsReloadable()) {
			// Entities are checked before the purge, while the geometry they may refer to is still
			// there.
			R_CheckForEntityDefsUsingModel(model);
			model->PurgeModel();
		}
		// Cleared for models that are not reloadable too; from here on a mark means that this
		// level asked for the model.
		model->SetLevelLoadReferenced(false);
	}
	if (HasStaticBuffers()) {
		// every static handle goes with the buffers; kept models upload again at the end
		FreeModelVertexCaches();
		vertexCache.FreeStaticData();
	}
}

// Three passes in a fixed order: purging comes first so that memory is released before loading,
// and uploading comes last so that it covers the models just loaded.
void kuRenderModelManagerLocal::EndLevelLoad() {
	common->Printf("----- kuRenderModelManagerLocal::EndLevelLoad -----\n");
	const int start = Sys_Milliseconds();
	insideLevelLoad = false;
	int purgeCount = 0;
	int keepCount = 0;
	int loadCount = 0;
	for (kuRenderModel* model : models) {
		if (!model->IsLevelLoadReferenced() && model->IsLoaded() && model->IsReloadable()) {
			R_CheckForEntityDefsUsingModel(model);
			model->PurgeModel();
			purgeCount++;
		} else {
			// Counts whatever this pass did not purge, including models that were already empty.
			keepCount++;
		}
		common->UpdateLevelLoadPacifier();
	}
	for (kuRenderModel* model : models) {
		common->UpdateLevelLoadPacifier();
		// A lookup loads at once, so this catches models that carry the mark but hold no data.
		if (model->IsLevelLoadReferenced() && !model->IsLoaded() && model->IsReloadable()) {
			model->LoadModel();
			loadCount++;
		}
	}
	if (HasStaticBuffers()) {
		for (kuRenderModel* model : models) {
			common->UpdateLevelLoadPacifier();
			if (!model->IsLoaded()) {
				continue;
			}
			for (int j = 0; j < model->NumSurfaces(); j++) {
				srfTriangles_t* tri = model->Surface(j)->geometry;
				if (tri != nullptr) {
					// BeginLevelLoad dropped the static buffers, so models kept from before need
					// this as much as new ones. Surfaces without geometry are passed over.
					R_CreateStaticBuffersForTri(*tri);
				}
			}
		}
	}
	common->Printf("%5i models purged from previous level, ", purgeCount);
	common->Printf("%5i models kept.\n", keepCount);
	if (loadCount != 0) {
		common->Printf("%5i new models loaded in %5.1f seconds\n", loadCount, (Sys_Milliseconds() - start) * 0.001);
	}
	common->Printf("---------------------------------------------------\n");
}

// Collects the manifest entries found in the resource cache, sorts them by their offset there
// instead of by manifest order, and loads them in that order. Entries not found are left to load
// on first use.
void kuRenderModelManagerLocal::Preload(const kuPreloadManifest& manifest) {
	if (!preload_MapModels.GetBool()) {
		return;
	}
	const int start = Sys_Milliseconds();
	kuList<preloadSort_t> order;
	for (int i = 0; i < manifest.NumResources(); i++) {
		const preloadEntry_s& p = manifest.GetPreloadEntry(i);
		kuStr path;
		if (p.resType == PRELOAD_MODEL) {
			kuStr extension;
			p.resourceName.ExtractFileExtension(extension);
			// This path only serves to look up the offset; FindModel builds its own from the
			// resource name.
			path = "generated/rendermodels/";
			path += p.resourceName;
			path.SetFileExtension(va("b%s", extension.c_str()));
		} else if (p.resType == PRELOAD_PARTICLE) {
			path = "generated/particles/";
			path += p.resourceName;
			path += ".bprt";
		} else {
			continue;
		}
		kuResourceCacheEntry rc;
		if (fileSystem->GetResourceCacheEntry(path.c_str(), rc)) {
			preloadSort_t ps;
			ps.manifestIndex = i;
			ps.sortKey = rc.offset;
			order.Append(ps);
		}
	}
	if (order.Num() > 0) {
		kuSort_Preload().Sort(order.Ptr(), order.Num());
	}
	for (const preloadSort_t& ps : order) {
		const preloadEntry_s& p = manifest.GetPreloadEntry(ps.manifestIndex);
		if (p.resType == PRELOAD_MODEL) {
			kuRenderModel* model = FindModel(p.resourceName.c_str());
			// FindModel returns null for an empty name.
			if (model != nullptr) {
				model->SetLevelLoadReferenced(true);
			}
		} else {
			declManager->FindType(DECL_PARTICLE, p.resourceName.c_str(), true);
		}
	}
	// The number includes particle declarations, as both kinds share the order list.
	common->Printf("%05d models preloaded ( or were already loaded ) in %5.1f seconds\n", order.Num(),
	               (Sys_Milliseconds() - start) * 0.001);
	common->Printf("----------------------------------------\n");
}

void kuRenderModelManagerLocal::PrintMemInfo(MemInfo_t* mi) {
	kuFile* f = fileSystem->OpenFileWrite(va("%s_models.txt", mi->filebase.c_str()), "fs_savepath");
	if (f == nullptr) {
		return;
	}
	// Sorting a copy leaves the real list in place, whose positions the hash depends on.
	kuList<kuRenderModel*> sorted = models;
	// Each round brings the largest remaining size to position i: 10, 30, 20 becomes 30, 10, 20 in
	// the first round and 30, 20, 10 in the second.
	for (int i = 0; i < sorted.Num() - 1; i++) {
		for (int j = i + 1; j < sorted.Num(); j++) {
			if (sorted[i]->Memory() < sorted[j]->Memory()) {
				kuRenderModel* t = sorted[i];
				sorted[i] = sorted[j];
				sorted[j] = t;
			}
		}
	}
	int totalMem = 0;
	for (kuRenderModel* model : sorted) {
		if (!model->IsLoaded()) {
			continue;
		}
		const int mem = model->Memory();
		totalMem += mem;
		f->Printf("%s %s\n", kuStr::FormatNumber(mem).c_str(), model->Name());
	}
	mi->modelAssetsTotal = totalMem;
	f->Printf("\nTotal model bytes allocated: %s\n", kuStr::FormatNumber(totalMem).c_str());
	fileSystem->CloseFile(f);
}
