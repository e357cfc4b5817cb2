#ifndef RENDERER_WORLD_TESTS_GEOMETRYWORLDFIXTURE_H
#define RENDERER_WORLD_TESTS_GEOMETRYWORLDFIXTURE_H

// A render world with declarations and images up, for tests of what it does with the geometry of its
// entities: static models of surfaces made in code, each with a test material.

#include <gtest/gtest.h>

#include <cstring>
#include <utility>
#include <vector>

#include "framework/decls/tests/DeclTestFixture.h"
#include "renderer/images/Image.h"
#include "renderer/materials/Material.h"
#include "renderer/models/Model.h"
#include "renderer/models/Model_local.h"
#include "renderer/world/tests/ShadowTestMeshes.h"
#include "renderer/world/tests/TestWorlds.h"
#include "tests/support/TestCommon.h"

// A model kept until its callback changes it, or rebuilt each frame: traces and decals take no instance of it.
class DynamicModel : public kuRenderModelStatic {
public:
	dynamicModel_t kind = DM_CONTINUOUS;
	dynamicModel_t IsDynamicModel() const override { return kind; }
	kuBounds Bounds(const renderEntity_s*) const override {
		return kuBounds(kuVec3(-10, -10, -10), kuVec3(10, 10, 10));
	}
};

inline const char* TRACE_MATERIALS =
    "textures/trace/solid { { map _white } }\n"
    "textures/trace/glass { translucent { blend add map _white } }\n"
    "textures/trace/clip { collision { map _white } }\n"
    "muzzlesmokepuff { { map _white } }\n"
    "textures/trace/screen1 { guisurf entity { map _white } }\n"
    "textures/trace/screen2 { guisurf entity2 { map _white } }\n"
    "textures/trace/nooverlays { noOverlays { map _white } }\n";

class GeometryWorldTest : public DeclTest {
protected:
	void SetUp() override {
		DeclTest::SetUp();
		Put("materials/trace.mtr", TRACE_MATERIALS);
		globalImages->Init();
		Start();
		testCommon.Clear();
		R_InitFrameData();
		tr.viewCounter = 1;
		tr.frameCount = 1;
		tr.mainWorld = &world;
	}
	void TearDown() override {
		world.FreeWorld();
		for (kuRenderModel* m : models) {
			delete m;
		}
		tr.mainWorld = nullptr;
		tr.currentViewDef = nullptr;
		R_ShutdownFrameData();
		DeclTest::TearDown();
		globalImages->Shutdown();
	}
	const kuMaterial* Material(const char* name) {
		const kuMaterial* m = declManager->FindMaterial(name, false);
		EXPECT_NE(m, nullptr) << name;
		return m;
	}
	// A static model of the surfaces given, each with its material.
	kuRenderModel* Model(const std::vector<std::pair<srfTriangles_t*, const char*>>& surfaces,
	                     kuRenderModelStatic* model = nullptr) {
		kuRenderModelStatic* m = model != nullptr ? model : new kuRenderModelStatic;
		m->InitEmpty("models/tracetest");
		int id = 0;
		for (const auto& s : surfaces) {
			m->AddSurface(modelSurface_t{id++, Material(s.second), s.first});
		}
		m->FinishSurfaces();
		models.push_back(m);
		return m;
	}
	int AddEntity(kuRenderModel* model, const kuVec3& origin, const kuMat3& axis = mat3_identity) {
		renderEntity_s re;
		memset(&re, 0, sizeof(re));
		re.hModel = model;
		re.origin = origin;
		re.axis = axis;
		return world.AddEntityDef(&re);
	}

	kuRenderWorldLocal world;
	std::vector<kuRenderModel*> models;
};

#endif
