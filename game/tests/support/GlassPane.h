#ifndef GAME_TESTS_SUPPORT_GLASSPANE_H
#define GAME_TESTS_SUPPORT_GLASSPANE_H

// A render model manager for glass tests: "models/pane.ase" is a 64 x 64 pane
// standing in the y-z plane, models loaded from files are read as the engine
// reads them, and the dynamic models a glass asks for are real static models,
// freed with the manager.

#include <memory>
#include <string>
#include <vector>

#include "game/tests/support/RecordingManagers.h"
#include "renderer/models/Model_local.h"
#include "renderer/world/TriSurf.h"

namespace kuGlassPane {

inline const char* const PANE_MODEL = "models/pane.ase";

// A 64 x 64 pane standing in the y-z plane, and the dynamic models the glass asks for.
class PaneModels : public kuRecording::RenderModels {
public:
	std::unique_ptr<kuRenderModelStatic> pane;
	std::vector<std::unique_ptr<kuRenderModelStatic>> allocated;
	std::vector<std::unique_ptr<kuRenderModelStatic>> loaded;

	PaneModels() {
		pane = std::make_unique<kuRenderModelStatic>();
		pane->InitEmpty(PANE_MODEL);
		srfTriangles_t* tri = pane->AllocSurfaceTriangles(4, 6);
		const kuVec3 corners[4] = {{0, -32, 0}, {0, 32, 0}, {0, 32, 64}, {0, -32, 64}};
		for (int i = 0; i < 4; i++) {
			tri->verts[i].Clear();
			tri->verts[i].xyz = corners[i];
			tri->verts[i].SetTexCoord(corners[i].y / 64.0f, corners[i].z / 64.0f);
		}
		const uint16_t idx[6] = {0, 1, 2, 0, 2, 3};
		for (int i = 0; i < 6; i++) {
			tri->indexes[i] = idx[i];
		}
		tri->numVerts = 4;
		tri->numIndexes = 6;
		pane->AddSurface(modelSurface_t{0, nullptr, tri});
	}
	kuRenderModel* AllocModel() override {
		allocated.push_back(std::make_unique<kuRenderModelStatic>());
		return allocated.back().get();
	}
	void FreeModel(kuRenderModel* model) override {
		for (auto& m : allocated) {
			if (m.get() == model) {
				m.reset();
			}
		}
	}
	// A model read from its file as the engine reads it, found by that name from now on.
	kuRenderModel* Load(const char* name) {
		loaded.push_back(std::make_unique<kuRenderModelStatic>());
		loaded.back()->InitFromFile(name);
		return loaded.back().get();
	}
	kuRenderModel* FindModel(const char* name) override {
		if (std::string(name) == PANE_MODEL) {
			return pane.get();
		}
		for (const auto& m : loaded) {
			if (kuStr::Icmp(m->Name(), name) == 0) {
				return m.get();
			}
		}
		return nullptr;
	}
	kuRenderModel* CheckModel(const char* name) override { return FindModel(name); }
};

}  // namespace kuGlassPane

#endif
