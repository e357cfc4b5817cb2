// The shadow-volume jobs on small meshes: index counts with and without caps, the depth-fail choice, open
// edges, light triangles, skinned positions, scratch for a mesh too large for a job thread's stack, and many
// jobs on eight threads giving exactly the serial results.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <vector>

#include "kulib/CVar.h"
#include "kulib/ParallelJobList.h"
#include "kulib/geometry/JointTransform.h"
#include "renderer/world/RenderMemory.h"
#include "renderer/world/ShadowVolume.h"
#include "renderer/world/ViewRecords.h"
#include "renderer/world/tests/ShadowTestMeshes.h"
#include "tests/support/TestCommon.h"

namespace {

class ShadowVolumeJobsTest : public ::testing::Test {
protected:
	static void SetUpTestSuite() { parallelJobManager->Init(); }
	void SetUp() override {
		testCommon.Clear();
		R_InitFrameData();
		box = TestBox();
		list = parallelJobManager->AllocJobList(JOBLIST_UTILITY, JOBLIST_PRIO_MEDIUM, 2048, 0, nullptr);
	}
	void TearDown() override {
		parallelJobManager->FreeJobList(list);
		R_FreeStaticTriSurf(box);
		R_ShutdownFrameData();
		jobs_numThreads.SetInteger(2);
	}
	srfTriangles_t* box = nullptr;
	kuParallelJobList* list = nullptr;
};

const kuVec3 LIGHT_ABOVE(0, 0, 100);
const kuVec3 FAR_SIDE(500, 300, 0);

// Light straight above the box: the top faces it, four sides and the bottom do not.
TEST_F(ShadowVolumeJobsTest, DynamicCountsFollowTheSilhouetteAndTheCaps) {
	struct dynamicCase_t {
		const char* name;
		kuVec3 view;
		bool forceCaps;
		bool precise;
		int shadowCount;
		int zFail;
	} cases[] = {
	    {"far from the volume", FAR_SIDE, false, true, 6 * 4, 0},
	    {"far, caps forced", FAR_SIDE, true, true, 6 * (4 + 10), 0},
	    {"below the box, in its shadow", kuVec3(0, 0, -40), false, true, 6 * (4 + 10), 1},
	    {"between box and light, out of the shadow", kuVec3(0, 0, 11.5f), false, true, 6 * 4, 0},
	    {"maybe inside without the precise test", kuVec3(0, 0, 11.5f), false, false, 6 * (4 + 10), 1},
	};
	for (const dynamicCase_t& c : cases) {
		dynamicResult_t r;
		dynamicShadowVolumeParms_t p = DynamicRecord(box, LIGHT_ABOVE, c.view, r);
		p.zNear = 0.5f;
		p.forceShadowCaps = c.forceCaps;
		p.useShadowPreciseInsideTest = c.precise;
		DynamicShadowVolumeJob(&p);
		EXPECT_EQ(r.shadowCount, c.shadowCount) << c.name;
		EXPECT_EQ(r.zFail, c.zFail) << c.name;
		EXPECT_EQ(r.state, SHADOW_VOLUME_DONE) << c.name;
		EXPECT_EQ(r.lightCount, 36) << c.name << ": back faces stay in the light triangles";
		EXPECT_EQ(r.zMin, 0.0f);
		EXPECT_EQ(r.zMax, 1.0f);
		// every index names a shadow vertex of the box, and the first quad runs along a top edge
		for (int i = 0; i < r.shadowCount; i++) {
			ASSERT_LT(r.shadow[i], 16) << c.name;
		}
		EXPECT_EQ(r.shadow[5] & 1, 1) << "the sixth index of a quad is projected";
	}
}

TEST_F(ShadowVolumeJobsTest, DynamicEdgeCases) {
	// an empty depth range: nothing at all
	{
		dynamicResult_t r;
		dynamicShadowVolumeParms_t p = DynamicRecord(box, LIGHT_ABOVE, FAR_SIDE, r);
		p.lightZMin = p.lightZMax = 0.5f;
		DynamicShadowVolumeJob(&p);
		EXPECT_EQ(r.shadowCount, 0);
		EXPECT_EQ(r.lightCount, 0);
		EXPECT_EQ(r.zFail, 0);
		EXPECT_EQ(r.state, SHADOW_VOLUME_DONE);
	}
	// wholly outside a small light volume: no light triangles; culled triangles may also cast nothing
	{
		dynamicResult_t r;
		dynamicShadowVolumeParms_t p = DynamicRecord(box, LIGHT_ABOVE, FAR_SIDE, r, 20.0f);
		p.cullShadowTrianglesToLight = true;
		DynamicShadowVolumeJob(&p);
		EXPECT_EQ(r.lightCount, 0);
		EXPECT_EQ(r.shadowCount, 0) << "every triangle counts as facing";
	}
	// the same without culling the shadow: it still casts
	{
		dynamicResult_t r;
		dynamicShadowVolumeParms_t p = DynamicRecord(box, LIGHT_ABOVE, FAR_SIDE, r, 20.0f);
		DynamicShadowVolumeJob(&p);
		EXPECT_EQ(r.lightCount, 0);
		EXPECT_EQ(r.shadowCount, 24);
	}
	// no shadow destination: light triangles only
	{
		dynamicResult_t r;
		dynamicShadowVolumeParms_t p = DynamicRecord(box, LIGHT_ABOVE, FAR_SIDE, r);
		p.shadowIndices = nullptr;
		DynamicShadowVolumeJob(&p);
		EXPECT_EQ(r.shadowCount, 0);
		EXPECT_EQ(r.lightCount, 36);
		EXPECT_TRUE(std::equal(r.light.begin(), r.light.begin() + 36, box->indexes));
	}
}

TEST_F(ShadowVolumeJobsTest, AnOpenEdgeComparesWithTheExtraFacingByte) {
	// one triangle in z = 0, wound to face down: lit from below it casts nothing, lit from above it casts a
	// quad along each of its three open edges
	srfTriangles_t* tri = TestMesh({kuVec3(0, 0, 0), kuVec3(10, 0, 0), kuVec3(0, 10, 0)}, {0, 1, 2});
	ASSERT_EQ(tri->numSilEdges, 3);
	EXPECT_EQ(tri->silEdges[0].tri2, 1) << "open: the triangle count";
	struct openCase_t {
		kuVec3 light;
		bool forceCaps;
		int count;
	} cases[] = {{kuVec3(2, 2, -50), false, 0}, {kuVec3(2, 2, 50), false, 18}, {kuVec3(2, 2, 50), true, 24}};
	for (const openCase_t& c : cases) {
		dynamicResult_t r;
		dynamicShadowVolumeParms_t p = DynamicRecord(tri, c.light, FAR_SIDE, r);
		p.forceShadowCaps = c.forceCaps;
		DynamicShadowVolumeJob(&p);
		EXPECT_EQ(r.shadowCount, c.count) << c.light.z;
	}
	R_FreeStaticTriSurf(tri);
}

TEST_F(ShadowVolumeJobsTest, SkinnedSurfacesUseTheirSkinnedPositions) {
	// the joint lifts the box 200 units, above the light: now the bottom faces it
	for (int i = 0; i < box->numVerts; i++) {
		box->verts[i].color[0] = 0;
		box->verts[i].color2[0] = 255;
	}
	kuJointMat joint;
	const float lift[12] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 200};
	memcpy(joint.mat, lift, sizeof(lift));
	dynamicResult_t r;
	dynamicShadowVolumeParms_t p = DynamicRecord(box, LIGHT_ABOVE, kuVec3(0, 0, 300), r);
	p.joints = &joint;
	p.numJoints = 1;
	p.triangleBounds = kuBounds(kuVec3(-10, -10, 190), kuVec3(10, 10, 210));
	DynamicShadowVolumeJob(&p);
	EXPECT_EQ(r.shadowCount, 6 * (4 + 10)) << "the eye above the lifted box is in its shadow";
	EXPECT_EQ(r.zFail, 1);

	dynamicResult_t bind;
	dynamicShadowVolumeParms_t q = DynamicRecord(box, LIGHT_ABOVE, kuVec3(0, 0, 300), bind);
	DynamicShadowVolumeJob(&q);
	EXPECT_EQ(bind.zFail, 0) << "at its bind place the box shadows the other way";
}

// 20 000 separate triangles, 60 000 vertices; those from triangle `facingFrom` on face the light.
srfTriangles_t* ScatteredTriangles(int facingFrom) {
	std::vector<kuVec3> positions;
	std::vector<int> triangles;
	for (int i = 0; i < 20000; i++) {
		const float x = (float)(i % 200) * 3.0f, y = (float)(i / 200) * 3.0f;
		const kuVec3 b = i < facingFrom ? kuVec3(x + 1, y, 0) : kuVec3(x, y + 1, 0);
		const kuVec3 c = i < facingFrom ? kuVec3(x, y + 1, 0) : kuVec3(x + 1, y, 0);
		for (const kuVec3& v : {kuVec3(x, y, 0), b, c}) {
			triangles.push_back((int)positions.size());
			positions.push_back(v);
		}
	}
	srfTriangles_t* mesh = TestMesh(positions, triangles);
	for (int i = 0; i < mesh->numVerts; i++) {
		mesh->verts[i].color2[0] = 255;  // all on joint 0
	}
	return mesh;
}

// Its skinned positions alone are 960 KB, far beyond a job thread's stack.
TEST_F(ShadowVolumeJobsTest, ALargeSkinnedMeshCastsItsShadowOnAJobThread) {
	srfTriangles_t* mesh = ScatteredTriangles(10000);
	ASSERT_EQ(mesh->numVerts, 60000);
	kuJointMat joint;
	const float identity[12] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
	memcpy(joint.mat, identity, sizeof(identity));

	struct run_t {
		dynamicShadowVolumeParms_t parms;
		std::atomic<bool> onJobThread{false};
	};
	dynamicResult_t r, inlineResult;
	run_t run;
	run.parms = DynamicRecord(mesh, kuVec3(300, 200, 100), FAR_SIDE, r, 5000.0f);
	run.parms.joints = &joint;
	run.parms.numJoints = 1;
	list->AddJobA(
	    [](void* data) {
		    run_t* job = static_cast<run_t*>(data);
		    job->onJobThread = kuParallelJobList::IsJobThread();
		    DynamicShadowVolumeJob(&job->parms);
	    },
	    &run);
	list->Submit(nullptr, 1);
	list->Wait();
	EXPECT_TRUE(run.onJobThread.load());
	EXPECT_EQ(r.shadowCount, 10000 * 3 * 6) << "a quad along each open edge of the triangles facing away";
	EXPECT_EQ(r.lightCount, 60000);

	dynamicShadowVolumeParms_t q = DynamicRecord(mesh, kuVec3(300, 200, 100), FAR_SIDE, inlineResult, 5000.0f);
	q.joints = &joint;
	q.numJoints = 1;
	DynamicShadowVolumeJob(&q);
	EXPECT_TRUE(std::equal(r.shadow.begin(), r.shadow.begin() + r.shadowCount, inlineResult.shadow.begin()));
	R_FreeStaticTriSurf(mesh);
}

TEST_F(ShadowVolumeJobsTest, VerticesPastTheShadowIndexRangeAreLeftOutInsteadOfWrapping) {
	srfTriangles_t* mesh = ScatteredTriangles(20000);  // every triangle casts
	dynamicResult_t r;
	dynamicShadowVolumeParms_t p = DynamicRecord(mesh, kuVec3(300, 200, 100), kuVec3(5000, 5000, -50), r, 5000.0f);
	DynamicShadowVolumeJob(&p);
	// triangles 0..10921 lie below vertex 32766; triangle 10922 (32766..32768) keeps its one low edge
	EXPECT_EQ(r.shadowCount, 10922 * 18 + 6);
	for (int i = 0; i < r.shadowCount; i++) {
		ASSERT_LT(r.shadow[i] >> 1, MAX_SHADOW_VERTS) << i;
	}
	R_FreeStaticTriSurf(mesh);
}

struct staticResult_t {
	int count = -1, zFail = -1, state = 1;
	float zMin = -1, zMax = -1;
};

staticShadowVolumeParms_t StaticRecord(const kuShadowVert* verts, int numVerts, const dynamicResult_t& volume,
                                       const srfTriangles_t* tri, const kuVec3& view, staticResult_t& out) {
	staticShadowVolumeParms_t p;
	memset(&p, 0, sizeof(p));
	p.verts = verts;
	p.numVerts = numVerts;
	p.indexes = volume.shadow.data();
	p.numIndexes = volume.shadowCount;
	p.numShadowIndicesWithCaps = volume.shadowCount;
	p.numShadowIndicesNoCaps = 24;
	p.triangleBounds = tri->bounds;
	p.localLightOrigin = LIGHT_ABOVE;
	p.localViewOrigin = view;
	p.zNear = 0.5f;
	p.lightZMin = 0.25f;
	p.lightZMax = 0.75f;
	p.useShadowPreciseInsideTest = true;
	p.numShadowIndices = &out.count;
	p.renderZFail = &out.zFail;
	p.shadowZMin = &out.zMin;
	p.shadowZMax = &out.zMax;
	p.shadowVolumeState = &out.state;
	return p;
}

TEST_F(ShadowVolumeJobsTest, StaticAndPreLightJobsChooseCapsByTheEye) {
	// the box's whole volume, caps included, as a static interaction keeps it
	dynamicResult_t volume;
	dynamicShadowVolumeParms_t d = DynamicRecord(box, LIGHT_ABOVE, FAR_SIDE, volume);
	d.forceShadowCaps = true;
	DynamicShadowVolumeJob(&d);
	ASSERT_EQ(volume.shadowCount, 84);
	std::vector<kuShadowVert> verts(16);
	kuShadowVert::CreateShadowCache(verts.data(), box->verts, box->numVerts);

	struct staticCase_t {
		const char* name;
		kuVec3 view;
		bool forceCaps;
		bool precise;
		bool emptyDepth;
		int count;
		int zFail;
	} cases[] = {
	    {"far", FAR_SIDE, false, true, false, 24, 0},
	    {"far, caps forced", FAR_SIDE, true, true, false, 84, 0},
	    {"in the shadow", kuVec3(0, 0, -40), false, true, false, 84, 1},
	    {"near but outside", kuVec3(0, 0, 11.5f), false, true, false, 24, 0},
	    {"near but outside, caps forced", kuVec3(0, 0, 11.5f), true, true, false, 84, 0},
	    {"near, no precise test", kuVec3(0, 0, 11.5f), false, false, false, 84, 1},
	    {"empty depth range", kuVec3(0, 0, -40), false, true, true, 0, 0},
	};
	for (const staticCase_t& c : cases) {
		staticResult_t out;
		staticShadowVolumeParms_t p = StaticRecord(verts.data(), 16, volume, box, c.view, out);
		p.forceShadowCaps = c.forceCaps;
		p.useShadowPreciseInsideTest = c.precise;
		if (c.emptyDepth) {
			p.lightZMax = p.lightZMin;
		}
		StaticShadowVolumeJob(&p);
		EXPECT_EQ(out.count, c.count) << c.name;
		EXPECT_EQ(out.zFail, c.zFail) << c.name;
		EXPECT_EQ(out.state, SHADOW_VOLUME_DONE) << c.name;
		EXPECT_EQ(out.zMin, p.lightZMin) << c.name;
	}

	// the pre-light volume is always drawn whole; depth-fail only with the eye in its bounds and its shadow
	struct preLightCase_t {
		const char* name;
		kuVec3 view;
		bool emptyDepth;
		int count;
		int zFail;
	} preCases[] = {{"far", FAR_SIDE, false, 84, 0},
	                {"in the bounds, out of the shadow", kuVec3(0, 0, 11.5f), false, 84, 0},
	                {"in the bounds and the shadow", kuVec3(0, 0, -10.5f), false, 84, 1},
	                {"empty depth range", kuVec3(0, 0, -10.5f), true, 0, 0}};
	for (const preLightCase_t& c : preCases) {
		staticResult_t out;
		preLightShadowVolumeParms_t p;
		memset(&p, 0, sizeof(p));
		p.verts = verts.data();
		p.numVerts = 16;
		p.indexes = volume.shadow.data();
		p.numIndexes = 84;
		p.triangleBounds = box->bounds;
		p.localLightOrigin = LIGHT_ABOVE;
		p.localViewOrigin = c.view;
		p.zNear = 0.5f;
		p.lightZMin = 0.0f;
		p.lightZMax = c.emptyDepth ? 0.0f : 1.0f;
		p.useShadowPreciseInsideTest = true;
		p.numShadowIndices = &out.count;
		p.renderZFail = &out.zFail;
		p.shadowVolumeState = &out.state;
		PreLightShadowVolumeJob(&p);
		EXPECT_EQ(out.count, c.count) << c.name;
		EXPECT_EQ(out.zFail, c.zFail) << c.name;
		EXPECT_EQ(out.state, SHADOW_VOLUME_DONE) << c.name;
	}
}

TEST_F(ShadowVolumeJobsTest, LightTrianglesKeepOnlyTheUnculledOnesInOrder) {
	const uint16_t indexes[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
	const uint8_t culled[] = {0, 255, 0, 255};
	uint16_t ring[SHADOW_INDEX_RING];
	uint16_t dest[16] = {};
	int count = -1;
	R_CreateLightTriangles(dest, ring, count, culled, indexes, 12);
	EXPECT_EQ(count, 6);
	const uint16_t want[] = {0, 1, 2, 6, 7, 8};
	EXPECT_TRUE(std::equal(want, want + 6, dest));
	R_CreateLightTriangles(dest, ring, count, culled, indexes, 0);
	EXPECT_EQ(count, 0);

	// a triangle on a plane of the volume counts as outside it
	const kuRenderMatrix unit = TestLightProject(kuVec3(0.5f, 0.5f, 0.5f), 0.5f);
	EXPECT_TRUE(TriangleCulled_Generic(kuVec3(0, 0, 0), kuVec3(0, 1, 0), kuVec3(0, 0, 1), unit));
	EXPECT_FALSE(TriangleCulled_Generic(kuVec3(-1, 0.5f, 0.5f), kuVec3(2, 0.5f, 0.5f), kuVec3(0, 0, 1), unit));
	EXPECT_TRUE(TriangleCulled_Generic(kuVec3(2, 0, 0), kuVec3(3, 1, 0), kuVec3(2, 0, 1), unit));
}

// Many records of every kind, once on the calling thread and once on eight job threads: the same bytes.
TEST_F(ShadowVolumeJobsTest, EightThreadsGiveTheSerialResults) {
	const int numRecords = 3000;  // past the list's 2048 jobs
	struct batch_t {
		std::vector<dynamicResult_t> results;
		std::vector<dynamicShadowVolumeParms_t> records;
	};
	auto fill = [&](batch_t& b) {
		b.results.resize(numRecords);
		b.records.resize(numRecords);
		for (int i = 0; i < numRecords; i++) {
			const kuVec3 light((float)(i % 7) * 20.0f - 60.0f, (float)(i % 5) * 15.0f - 30.0f, 100.0f - (i % 11));
			const kuVec3 view((float)(i % 13) * 8.0f - 50.0f, 40.0f, (float)(i % 3) * 30.0f - 40.0f);
			b.records[i] = DynamicRecord(box, light, view, b.results[i], 50.0f + (float)(i % 4) * 50.0f);
			b.records[i].forceShadowCaps = i % 9 == 0;
		}
	};
	batch_t serial, parallel;
	fill(serial);
	fill(parallel);
	jobs_numThreads.SetInteger(0);
	for (dynamicShadowVolumeParms_t& p : serial.records) {
		list->AddJobA(dynamicShadowVolumeJob, &p);
	}
	list->Submit();
	list->Wait();
	jobs_numThreads.SetInteger(8);
	for (dynamicShadowVolumeParms_t& p : parallel.records) {
		list->AddJobA(dynamicShadowVolumeJob, &p);
	}
	list->Submit();
	list->Wait();
	EXPECT_EQ(list->GetNumExecutedJobs(), (unsigned)numRecords) << "none dropped past 2048";
	for (int i = 0; i < numRecords; i++) {
		const dynamicResult_t& a = serial.results[i];
		const dynamicResult_t& b = parallel.results[i];
		ASSERT_EQ(b.state, SHADOW_VOLUME_DONE) << i;
		ASSERT_EQ(a.shadowCount, b.shadowCount) << i;
		ASSERT_EQ(a.lightCount, b.lightCount) << i;
		ASSERT_EQ(a.zFail, b.zFail) << i;
		// past the counts the destinations hold the ring's leftovers, which are no result
		ASSERT_TRUE(std::equal(a.shadow.begin(), a.shadow.begin() + a.shadowCount, b.shadow.begin())) << i;
		ASSERT_TRUE(std::equal(a.light.begin(), a.light.begin() + a.lightCount, b.light.begin())) << i;
	}
}

}  // namespace
