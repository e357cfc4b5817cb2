// The shared topology of deforming meshes with the renderer up: meshes that 16-bit indexes cannot reach are
// refused with a warning, the memory report counts what the record holds, the static copies are made once
// when the mesh is built, and every instance of a skinned model borrows them frame after frame.

#include <cstring>
#include <string>
#include <vector>

#include "renderer/RenderSystemLocal.h"
#include "renderer/models/Model_local.h"
#include "renderer/tests/RenderTestFixture.h"
#include "renderer/world/TriSurf.h"

namespace {

class DeformInfoTest : public RenderTest {
protected:
	void TearDown() override {
		kuRenderModelMD5::r_useGPUSkinning.SetInteger(1);
		RenderTest::TearDown();
	}
	static std::vector<kuDrawVert> Verts(int n) {
		std::vector<kuDrawVert> v(n);
		for (int i = 0; i < n; i++) {
			v[i].Clear();
			v[i].xyz = kuVec3((float)(i % 256), (float)(i / 256), 0);
			v[i].SetTexCoord((float)(i % 256) / 256.0f, (float)(i / 256) / 256.0f);
		}
		return v;
	}
	static bool Warned(const char* text) {
		for (const std::string& w : testCommon.warnings) {
			if (w.find(text) != std::string::npos) {
				return true;
			}
		}
		return false;
	}
};

TEST_F(DeformInfoTest, MeshesSixteenBitIndexesCannotReachAreRefused) {
	// a vertex used by a triangle mapped one way and by one mapped mirrored is duplicated: on a full mesh
	// the copy would be vertex 65536
	const std::vector<kuDrawVert> full = Verts(MAX_TRISURF_VERTS);
	const struct {
		const char* what;
		int numVerts;
		std::vector<int> indexes;
		const char* warning;
	} cases[] = {
	    {"an index of 65536", 3, {0, 1, 65536}, "16-bit"},
	    {"an index far past the limit", 3, {0, 70000, 2}, "16-bit"},
	    {"65537 vertices", MAX_TRISURF_VERTS + 1, {0, 1, 2}, "vertices"},
	    {"mirrored copies past the limit", MAX_TRISURF_VERTS, {0, 1, 256, 0, 256, 1}, "mirrored"},
	};
	std::vector<kuDrawVert> many = Verts(MAX_TRISURF_VERTS + 1);
	for (const auto& c : cases) {
		SCOPED_TRACE(c.what);
		testCommon.Clear();
		const kuDrawVert* verts = c.numVerts == MAX_TRISURF_VERTS ? full.data() : many.data();
		deformInfo_t* info = R_BuildDeformInfo(c.numVerts, verts, (int)c.indexes.size(), c.indexes.data(), false);
		EXPECT_EQ(info, nullptr) << "the low 16 bits would draw the wrong vertices";
		EXPECT_TRUE(Warned(c.warning)) << (testCommon.warnings.empty() ? "" : testCommon.warnings[0]);
		R_FreeDeformInfo(info);
	}
	// within the limits an index past the vertices stays the engine's recoverable error
	const std::vector<int> past = {0, 1, 3};
	EXPECT_THROW(R_BuildDeformInfo(3, many.data(), 3, past.data(), false), kuException);
	// the full mesh without the mirrored triangle is fine
	const std::vector<int> plain = {0, 1, 256, 65535, 65534, 65279};
	deformInfo_t* info = R_BuildDeformInfo(MAX_TRISURF_VERTS, full.data(), 6, plain.data(), false);
	ASSERT_NE(info, nullptr);
	EXPECT_EQ(info->numOutputVerts, MAX_TRISURF_VERTS);
	EXPECT_EQ(info->indexes[3], 65535);
	R_FreeDeformInfo(info);
}

TEST_F(DeformInfoTest, TheStaticCopiesAreMadeOnceWithTheMesh) {
	const std::vector<int> indexes = {0, 1, 257, 0, 257, 256};
	std::vector<kuDrawVert> v = Verts(258);
	const int vertexBefore = vertexCache.staticData.vertexMemUsed.load();
	const int indexBefore = vertexCache.staticData.indexMemUsed.load();
	deformInfo_t* info = R_BuildDeformInfo(258, v.data(), 6, indexes.data(), false);
	ASSERT_NE(info, nullptr);
	EXPECT_TRUE(vertexCache.CacheIsStatic(info->staticAmbientCache));
	EXPECT_TRUE(vertexCache.CacheIsStatic(info->staticIndexCache));
	EXPECT_TRUE(vertexCache.CacheIsStatic(info->staticShadowCache));
	// the vertices, then the skinned shadow vertices (two of 32 bytes each); the indexes padded to 16
	EXPECT_EQ(vertexCache.staticData.vertexMemUsed.load() - vertexBefore, 258 * 32 + 258 * 64);
	EXPECT_EQ(vertexCache.staticData.indexMemUsed.load() - indexBefore, 16);
	// no mirrored or duplicated vertices: vertices, indexes, silhouette indexes and edges, and the record
	EXPECT_EQ(info->numMirroredVerts, 0);
	EXPECT_EQ(info->numDupVerts, 0);
	EXPECT_EQ(R_DeformInfoMemoryUsed(info),
	          (int)sizeof(deformInfo_t) + 258 * 32 + 6 * 2 + 6 * 2 + info->numSilEdges * (int)sizeof(silEdge_t));
	R_FreeDeformInfo(info);
}

TEST_F(DeformInfoTest, EveryInstanceOfASkinnedMeshBorrowsTheOneDeformInfo) {
	WriteTextFile(BasePath("materials/deforminfotest.mtr"),
	              "textures/test/lit { diffusemap _white }\ntextures/test/second { diffusemap _white }\n");
	ASSERT_EQ(system(("/usr/bin/python3 tools/models/make_md5.py '" + BasePath("models/dibody.md5mesh") + "'").c_str()),
	          0);
	for (bool gpu : {true, false}) {
		SCOPED_TRACE(gpu ? "skinned on the GPU" : "skinned here");
		kuRenderModelMD5::r_useGPUSkinning.SetInteger(gpu ? 1 : 0);
		kuRenderModelMD5 model;
		model.InitFromFile("models/dibody.md5mesh");
		ASSERT_FALSE(model.IsDefaultModel());
		const int vertexAfterLoad = vertexCache.staticData.vertexMemUsed.load();
		const int indexAfterLoad = vertexCache.staticData.indexMemUsed.load();
		std::vector<kuJointMat> joints(model.NumJoints());
		for (int j = 0; j < model.NumJoints(); j++) {
			joints[j] = model.inverseDefaultPose[j];
		}
		renderEntity_s ent;
		memset(&ent, 0, sizeof(ent));
		ent.axis = mat3_identity;
		ent.jointCount = model.NumJoints();
		ent.jointMats = joints.data();
		kuRenderModel* instances[2] = {nullptr, nullptr};
		for (int frame = 0; frame < 3; frame++) {
			for (kuRenderModel*& instance : instances) {
				instance = model.InstantiateDynamicModel(&ent, nullptr, instance);
				ASSERT_NE(instance, nullptr);
				for (int s = 0; s < model.meshes.Num(); s++) {
					const deformInfo_t* d = model.meshes[s].deformInfo;
					const srfTriangles_t* tri = instance->Surface(model.meshes[s].SurfaceNum())->geometry;
					EXPECT_TRUE(tri->borrowedIndexes);
					EXPECT_EQ(tri->indexes, d->indexes);
					EXPECT_EQ(tri->silEdges, d->silEdges);
					EXPECT_EQ(tri->indexCache, d->staticIndexCache);
					if (gpu) {
						EXPECT_EQ(tri->verts, d->verts) << "nothing per vertex here";
						EXPECT_EQ(tri->ambientCache, d->staticAmbientCache);
						EXPECT_EQ(tri->shadowCache, d->staticShadowCache);
					} else {
						EXPECT_NE(tri->verts, d->verts) << "each instance its own skinned vertices";
					}
				}
			}
		}
		EXPECT_EQ(vertexCache.staticData.vertexMemUsed.load(), vertexAfterLoad) << "uploaded once, at the load";
		EXPECT_EQ(vertexCache.staticData.indexMemUsed.load(), indexAfterLoad);
		EXPECT_NE(model.meshes[0].deformInfo->staticAmbientCache, 0u);
		for (kuRenderModel* instance : instances) {
			delete instance;
		}
	}
}

}  // namespace
