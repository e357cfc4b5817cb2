// Triangle surfaces in the vertex cache with the renderer up: the static upload of indexes, vertices and
// shadow vertices, made once per surface, and the level load that starts the static buffers over.

#include "renderer/VertexCache.h"
#include "renderer/models/Model.h"
#include "renderer/models/ModelManager.h"
#include "renderer/tests/RenderTestFixture.h"
#include "renderer/world/TriSurf.h"
#include "renderer/world/ViewRecords.h"

namespace {

// Builds one-triangle surfaces and checks the cache handles they get and the byte counter of the
// static vertex buffer. One test uploads directly through R_CreateStaticBuffersForTri, the other
// registers a model and lets a level load do the upload. Both start from the same helper mesh,
// which the caller must free or hand to a model.
srfTriangles_t* Triangle() {
	srfTriangles_t* tri = R_AllocStaticTriSurf();
	R_AllocStaticTriSurfVerts(tri, 3);
	R_AllocStaticTriSurfIndexes(tri, 3);
	for (int i = 0; i < 3; i++) {
		tri->verts[i].Clear();
		tri->indexes[i] = (uint16_t)i;
	}
	tri->verts[1].xyz.Set(1, 0, 0);
	tri->verts[2].xyz.Set(0, 1, 0);
	tri->numVerts = 3;
	tri->numIndexes = 3;
	return tri;
}

using StaticBuffersTest = RenderTest;

TEST_F(StaticBuffersTest, TheStaticUploadBuildsShadowVerticesOnceAndShadowVolumesGetOnlyThem) {
	srfTriangles_t* tri = Triangle();
	const int vertexBefore = vertexCache.staticData.vertexMemUsed.load();
	R_CreateStaticBuffersForTri(*tri);
	ASSERT_NE(tri->staticShadowVerts, nullptr);
	// Shadow vertices come in pairs, 2 * i for vertex i itself and 2 * i + 1 for its projection,
	// so index 3 belongs to vertex 1; w = 0 makes it a direction.
	EXPECT_EQ(tri->staticShadowVerts[3].xyzw, kuVec4(1, 0, 0, 0)) << "vertex 1 projected to infinity";
	EXPECT_TRUE(kuVertexCache::CacheIsStatic(tri->indexCache));
	EXPECT_TRUE(kuVertexCache::CacheIsStatic(tri->ambientCache));
	EXPECT_TRUE(kuVertexCache::CacheIsStatic(tri->shadowCache));
	// Three vertices of 32 bytes and six shadow vertices of 16 add 96 + 96 = 192 bytes. Taking the
	// difference leaves out whatever the buffer held before.
	EXPECT_EQ(vertexCache.staticData.vertexMemUsed.load() - vertexBefore, 3 * 32 + 6 * 16);
	kuShadowVert* shadow = tri->staticShadowVerts;
	R_CreateStaticBuffersForTri(*tri);
	EXPECT_EQ(tri->staticShadowVerts, shadow) << "not built twice";

	// a world shadow volume: no vertices, its own shadow vertices only
	srfTriangles_t* volume = R_AllocStaticTriSurf();
	R_AllocStaticTriSurfPreLightShadowVerts(volume, 4);
	R_AllocStaticTriSurfIndexes(volume, 3);
	for (int i = 0; i < 3; i++) {
		volume->indexes[i] = (uint16_t)i;
	}
	// Counts pairs: 2 stands for the four shadow vertices allocated above.
	volume->numVerts = 2;
	volume->numIndexes = 3;
	R_CreateStaticBuffersForTri(*volume);
	EXPECT_EQ(volume->ambientCache, 0u);
	EXPECT_TRUE(kuVertexCache::CacheIsStatic(volume->shadowCache));
	EXPECT_EQ(volume->staticShadowVerts, nullptr);
	drawSurf_t ds;
	memset(&ds, 0, sizeof(ds));
	R_InitDrawSurfFromTri(ds, *volume);
	EXPECT_EQ(ds.indexCount, 3);
	EXPECT_EQ(ds.vertexHandle, 0u);
	EXPECT_EQ(ds.shadowVertexHandle, volume->shadowCache);
	R_FreeStaticTriSurf(tri);
	R_FreeStaticTriSurf(volume);
}

TEST_F(StaticBuffersTest, ALevelLoadPutsRegisteredModelsIntoTheStaticBuffersAndTheNextStartsThemOver) {
	kuRenderModel* model = renderModelManager->AllocModel();
	model->InitEmpty("_area0");
	modelSurface_t surf = {0, nullptr, Triangle()};
	model->AddSurface(surf);
	// Must come before the level load, which reaches the model only through the manager.
	renderModelManager->AddModel(model);
	renderSystem->BeginLevelLoad();
	renderSystem->EndLevelLoad();
	const srfTriangles_t* tri = model->Surface(0)->geometry;
	EXPECT_TRUE(kuVertexCache::CacheIsStatic(tri->ambientCache));
	EXPECT_GT(vertexCache.staticData.vertexMemUsed.load(), 0);
	renderSystem->BeginLevelLoad();
	EXPECT_EQ(tri->ambientCache, 0u) << "the old static handles are gone with the buffers";
	EXPECT_EQ(vertexCache.staticData.vertexMemUsed.load(), 0);
	// Unregistered before the delete, so the manager keeps no pointer to a freed model.
	renderModelManager->RemoveModel(model);
	delete model;
}

}  // namespace
