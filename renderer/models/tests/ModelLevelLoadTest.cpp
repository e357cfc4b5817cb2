// Level loads with the renderer up: every level starts the static vertex buffers over and uploads every
// loaded model again, the models kept across the load included, so map after map never fills them.

#include "renderer/VertexCache.h"
#include "renderer/models/ModelManager.h"
#include "renderer/models/Model_local.h"
#include "renderer/tests/RenderTestFixture.h"
#include "renderer/world/TriSurf.h"

namespace {

// One surface of n vertices in a strip of triangles: 64 bytes of static vertex buffer per vertex.
kuRenderModel* MapModel(const char* name, int n) {
	kuRenderModel* model = renderModelManager->AllocModel();
	model->InitEmpty(name);
	srfTriangles_t* tri = model->AllocSurfaceTriangles(n, (n - 2) * 3);
	for (int i = 0; i < n; i++) {
		tri->verts[i].Clear();
		tri->verts[i].xyz.Set((float)(i / 2), (float)(i & 1), 0);
	}
	for (int i = 0; i < n - 2; i++) {
		tri->indexes[i * 3] = (uint16_t)i;
		tri->indexes[i * 3 + 1] = (uint16_t)(i + 1 + (i & 1));
		tri->indexes[i * 3 + 2] = (uint16_t)(i + 2 - (i & 1));
	}
	tri->numVerts = n;
	tri->numIndexes = (n - 2) * 3;
	R_BoundTriSurf(tri);
	modelSurface_t surf = {0, tr.materialDefault, tri};
	model->AddSurface(surf);
	return model;
}

using ModelLevelLoadTest = RenderTest;

TEST_F(ModelLevelLoadTest, MapAfterMapNeverFillsTheStaticBuffersAndKeptModelsAreUploadedAgain) {
	// two maps of over 1 MB of static vertex data each, loaded in turn: 50 loads hold 57 MB, more than the
	// static buffers hold
	const int sizes[2] = {20000, 16000};
	kuRenderModel* current = nullptr;
	kuRenderModel* kept = renderModelManager->FindModel("models/kept.lwo");
	int used[2] = {-1, -1};
	for (int load = 0; load < 50; load++) {
		renderSystem->BeginLevelLoad();
		if (current != nullptr) {
			renderModelManager->RemoveModel(current);
			delete current;
		}
		current = MapModel(load & 1 ? "_area0_b" : "_area0_a", sizes[load & 1]);
		renderModelManager->AddModel(current);
		ASSERT_EQ(renderModelManager->FindModel("models/kept.lwo"), kept);
		renderSystem->EndLevelLoad();
		ASSERT_TRUE(testCommon.fatalErrors.empty()) << load << ": " << testCommon.fatalErrors[0];
		const srfTriangles_t* tri = current->Surface(0)->geometry;
		ASSERT_TRUE(kuVertexCache::CacheIsStatic(tri->indexCache)) << load;
		ASSERT_TRUE(kuVertexCache::CacheIsStatic(tri->ambientCache)) << load;
		for (kuRenderModel* m : {kept, renderModelManager->DefaultModel()}) {
			ASSERT_TRUE(kuVertexCache::CacheIsStatic(m->Surface(0)->geometry->ambientCache)) << load << m->Name();
		}
		// the same map takes the same space every time
		const int now = vertexCache.staticData.vertexMemUsed.load();
		if (used[load & 1] >= 0) {
			ASSERT_EQ(now, used[load & 1]) << load;
		}
		used[load & 1] = now;
	}
	EXPECT_GT(used[0], 20000 * 64 - 1) << "vertices and shadow vertices of the larger map";
	renderModelManager->RemoveModel(current);
	delete current;
}

}  // namespace
