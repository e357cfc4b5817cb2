// Triangle surfaces on small meshes: silhouette indexes and edges, degenerate triangles, mirrored and
// welded vertices, dominant triangles, the three tangent derivations, ownership on free, index checks and
// the 16-bit limits.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "framework/Common.h"
#include "framework/console/CVarSystem.h"
#include "kulib/Heap.h"
#include "renderer/world/TriSurf.h"
#include "renderer/world/ViewRecords.h"
#include "tests/support/TestCommon.h"

namespace {

// Position and texture coordinates are all a test supplies. Normals and tangents are derived by
// the code under test or set on the finished surface.
struct vert_t {
	float x, y, z, s, t;
};

// Builds a static surface that owns its arrays, with room for exactly the given vertices and
// indexes. The caller owns the result, and the tests hand it to Keep. Indexes are narrowed to 16
// bits without a check, so 65535 is the highest vertex a list may name.
srfTriangles_t* Make(const std::vector<vert_t>& verts, const std::vector<int>& indexes) {
	srfTriangles_t* tri = R_AllocStaticTriSurf();
	R_AllocStaticTriSurfVerts(tri, (int)verts.size());
	R_AllocStaticTriSurfIndexes(tri, (int)indexes.size());
	for (size_t i = 0; i < verts.size(); i++) {
		tri->verts[i].Clear();
		tri->verts[i].xyz.Set(verts[i].x, verts[i].y, verts[i].z);
		tri->verts[i].SetTexCoord(verts[i].s, verts[i].t);
	}
	for (size_t i = 0; i < indexes.size(); i++) {
		tri->indexes[i] = (uint16_t)indexes[i];
	}
	tri->numVerts = (int)verts.size();
	tri->numIndexes = (int)indexes.size();
	return tri;
}

// A unit cube of 8 shared corners and 12 triangles, every edge used once each way.
std::vector<vert_t> CubeCorners() {
	// The bits of i are the coordinates: bit 0 is x, bit 1 is y, bit 2 is z, so corner 5 (binary
	// 101) is (1, 0, 1). The texture coordinates repeat x and y, which leaves the four upright
	// sides without any texture area.
	std::vector<vert_t> v;
	for (int i = 0; i < 8; i++) {
		v.push_back(
		    {(float)(i & 1), (float)((i >> 1) & 1), (float)((i >> 2) & 1), (float)(i & 1), (float)((i >> 1) & 1)});
	}
	return v;
}
// Six indexes, two triangles, per face in the order z = 0, z = 1, y = 0, y = 1, x = 0, x = 1.
// Tests cut faces off by this order, so it must stay.
const std::vector<int> CUBE_INDEXES = {0, 2, 1, 1, 2, 3, 4, 5, 6, 5, 7, 6, 0, 1, 4, 1, 5, 4,
                                       2, 6, 3, 3, 6, 7, 0, 4, 2, 2, 4, 6, 1, 3, 5, 3, 7, 5};

// An edge with no second triangle carries the triangle count in tri2, one past the last valid
// number; for the quad of two triangles that is 2. The count comes from numIndexes, so this holds
// only if no triangles were removed after the edges were found.
int OpenEdges(const srfTriangles_t* tri) {
	int open = 0;
	for (int i = 0; i < tri->numSilEdges; i++) {
		open += tri->silEdges[i].tri2 == tri->numIndexes / 3;
	}
	return open;
}

class TriSurfTest : public testing::Test {
protected:
	void SetUp() override { testCommon.Clear(); }
	// Runs even when an ASSERT leaves the test early, so kept surfaces are freed on that path too.
	void TearDown() override {
		for (srfTriangles_t* t : made) {
			R_FreeStaticTriSurf(t);
		}
	}
	// Passes ownership to the fixture. A kept surface must not be freed by the test as well, or
	// TearDown would free it a second time.
	srfTriangles_t* Keep(srfTriangles_t* t) {
		made.push_back(t);
		return t;
	}
	std::vector<srfTriangles_t*> made;
};

TEST_F(TriSurfTest, SilhouetteEdgesOfClosedAndOpenCubesAndAQuad) {
	// Dropping the first six indexes removes one face with its diagonal. The closed cube has 12
	// sides and 6 diagonals, 18 edges; without that diagonal 17 are left, and the 4 sides of the
	// missing face have just one triangle each.
	std::vector<int> openCube(CUBE_INDEXES.begin() + 6, CUBE_INDEXES.end());  // the top (z = 1) left out
	const struct {
		const char* what;
		std::vector<vert_t> verts;
		std::vector<int> indexes;
		int edges, open;
		bool closed;
	} cases[] = {
	    {"closed cube", CubeCorners(), CUBE_INDEXES, 18, 0, true},
	    {"open cube", CubeCorners(), openCube, 17, 4, false},
	    {"quad", {{0, 0, 0, 0, 0}, {1, 0, 0, 1, 0}, {0, 1, 0, 0, 1}, {1, 1, 0, 1, 1}}, {0, 2, 1, 1, 2, 3}, 5, 4, false},
	};
	for (const auto& c : cases) {
		srfTriangles_t* tri = Keep(Make(c.verts, c.indexes));
		ASSERT_TRUE(R_CleanupTriangles(tri, true, true, false)) << c.what;
		EXPECT_EQ(tri->numSilEdges, c.edges) << c.what;
		EXPECT_EQ(OpenEdges(tri), c.open) << c.what;
		EXPECT_EQ(tri->closedHull, c.closed) << c.what;
		// Edges are ordered by tri1, then tri2. Equal pairs are allowed, because two open edges of
		// one triangle have the same numbers: triangle 0 of the quad has two edges with 0 and 2.
		for (int i = 1; i < tri->numSilEdges; i++) {
			const silEdge_t& a = tri->silEdges[i - 1];
			const silEdge_t& b = tri->silEdges[i];
			EXPECT_TRUE(a.tri1 < b.tri1 || (a.tri1 == b.tri1 && a.tri2 <= b.tri2)) << c.what << ": sorted";
		}
	}
	// None of the three meshes runs an edge twice in the same direction or uses it a third time,
	// so no developer warning may appear.
	EXPECT_TRUE(testCommon.dwarnings.empty());
}

TEST_F(TriSurfTest, TheQuadsSharedEdgeRunsFromItsFirstTriangleToItsSecond) {
	srfTriangles_t* tri =
	    Keep(Make({{0, 0, 0, 0, 0}, {1, 0, 0, 1, 0}, {0, 1, 0, 0, 1}, {1, 1, 0, 1, 1}}, {0, 2, 1, 1, 2, 3}));
	R_CreateSilIndexes(tri);
	R_IdentifySilEdges(tri, false);
	ASSERT_EQ(tri->numSilEdges, 5);
	// edges of triangle 0 in order 0-2, 2-1, 1-0; 2-1 is met again by triangle 1 as 1-2
	const silEdge_t want[5] = {{0, 1, 2, 1}, {0, 2, 0, 2}, {0, 2, 1, 0}, {1, 2, 2, 3}, {1, 2, 3, 1}};
	// Two edges that agree in both triangle numbers may come in either order, so both lists are
	// turned into text and sorted before comparing. The vertex order stays in the text, as in
	// "0,1:2-1", so a reversed edge still fails.
	std::vector<std::string> got, expected;
	for (int i = 0; i < 5; i++) {
		const silEdge_t& e = tri->silEdges[i];
		got.push_back(std::to_string(e.tri1) + "," + std::to_string(e.tri2) + ":" + std::to_string(e.vert1) + "-" +
		              std::to_string(e.vert2));
		expected.push_back(std::to_string(want[i].tri1) + "," + std::to_string(want[i].tri2) + ":" +
		                   std::to_string(want[i].vert1) + "-" + std::to_string(want[i].vert2));
	}
	std::sort(got.begin(), got.end());
	std::sort(expected.begin(), expected.end());
	EXPECT_EQ(got, expected);
}

TEST_F(TriSurfTest, RepeatedAndTripledEdgesAreCountedInOneDeveloperWarning) {
	// triangle 1 repeats triangle 0's direction 0-1; triangles 2 and 3 both run 1-0, so one of them is a third use
	srfTriangles_t* tri =
	    Keep(Make({{0, 0, 0, 0, 0}, {1, 0, 0, 1, 0}, {0, 1, 0, 0, 1}, {1, 1, 0, 1, 1}, {0, 0, 1, 0, 0}},
	              {0, 1, 2, 0, 1, 3, 1, 0, 4, 1, 0, 2}));
	R_CreateSilIndexes(tri);
	R_IdentifySilEdges(tri, false);
	// Both counts go into a single message. The other edges of triangle 0, 1-2 and 2-0, are met
	// the opposite way by triangle 3 and add nothing to either count.
	ASSERT_EQ(testCommon.dwarnings.size(), 1u);
	EXPECT_EQ(testCommon.dwarnings[0], "1 duplicated edge directions, 1 tripled edges");
}

TEST_F(TriSurfTest, WeldedPositionsShareSilhouetteIndexesPairAsDuplicatesAndEndWithOneNormal) {
	// two triangles meeting at a fold, the shared edge's vertices doubled with other texture coordinates
	srfTriangles_t* tri = Keep(
	    Make({{0, 0, 0, 0, 0}, {1, 0, 0, 1, 0}, {0, 1, 0, 0, 1}, {1, 0, 0, 5, 5}, {0, 1, 0, 6, 5}, {1, 1, 1, 5, 6}},
	         {0, 2, 1, 3, 4, 5}));
	ASSERT_TRUE(R_CleanupTriangles(tri, true, true, false));
	// silIndexes runs parallel to indexes: entry 3 belongs to vertex 3, which lies where vertex 1
	// does, and entry 4 to vertex 4, which lies on vertex 2. The lower-numbered vertex stands for
	// the position.
	EXPECT_EQ(tri->silIndexes[3], 1);
	EXPECT_EQ(tri->silIndexes[4], 2);
	// numDupVerts counts pairs, so 2 means four entries, each pair being the duplicate followed by
	// the vertex it matches.
	ASSERT_EQ(tri->numDupVerts, 2);
	EXPECT_EQ(tri->dupVerts[0], 3);
	EXPECT_EQ(tri->dupVerts[1], 1);
	EXPECT_EQ(tri->dupVerts[2], 4);
	EXPECT_EQ(tri->dupVerts[3], 2);
	// The fold gives the two triangles different face normals, so equal bytes can only come from
	// joining the normals of welded vertices. Vertex 0 touches one triangle and keeps that face's
	// normal.
	EXPECT_EQ(memcmp(tri->verts[1].normal, tri->verts[3].normal, 3), 0);
	EXPECT_EQ(memcmp(tri->verts[2].normal, tri->verts[4].normal, 3), 0);
	EXPECT_NE(memcmp(tri->verts[0].normal, tri->verts[1].normal, 3), 0) << "not welded to a vertex elsewhere";
	EXPECT_EQ(tri->numSilEdges, 5) << "one shared edge across the doubled vertices";

	// The variable outlives this test, so it is turned back on as soon as the silhouette indexes
	// are rebuilt.
	cvarSystem->SetCVarBool("r_useSilRemap", false);
	R_CreateSilIndexes(tri);
	cvarSystem->SetCVarBool("r_useSilRemap", true);
	for (int i = 0; i < tri->numIndexes; i++) {
		EXPECT_EQ(tri->silIndexes[i], tri->indexes[i]) << "without the remap every vertex is its own";
	}
}

TEST_F(TriSurfTest, DegenerateTrianglesAreRemovedWithTheirCount) {
	// triangle 1 repeats a position through a doubled vertex; triangle 2 repeats an index
	srfTriangles_t* tri = Keep(Make({{0, 0, 0, 0, 0}, {1, 0, 0, 1, 0}, {0, 1, 0, 0, 1}, {1, 0, 0, 9, 9}},
	                                {0, 2, 1, 1, 3, 2, 2, 2, 0, 2, 3, 0}));
	// The silhouette indexes must exist before the removal: vertices 1 and 3 are different
	// indexes, and only their common silhouette index 1 shows that triangle 1 has collapsed.
	R_CreateSilIndexes(tri);
	R_RemoveDegenerateTriangles(tri);
	ASSERT_EQ(tri->numIndexes, 6);
	// Both arrays close up together. The surviving last triangle keeps vertex 3 in indexes but 1
	// in silIndexes, so the two still line up.
	EXPECT_EQ(std::vector<int>(tri->indexes, tri->indexes + 6), (std::vector<int>{0, 2, 1, 2, 3, 0}));
	EXPECT_EQ(std::vector<int>(tri->silIndexes, tri->silIndexes + 6), (std::vector<int>{0, 2, 1, 2, 1, 0}));
	EXPECT_NE(testCommon.prints.find("removed 2 degenerate triangles\n"), std::string::npos);
}

TEST_F(TriSurfTest, AVertexOfAMirroredAndAnUnmirroredTriangleIsCopiedForTheMirroredOne) {
	// the quad's right triangle has its t running the other way: vertices 1 and 2 serve both
	srfTriangles_t* tri =
	    Keep(Make({{0, 0, 0, 0, 0}, {1, 0, 0, 1, 0}, {0, 1, 0, 0, 1}, {1, 1, 0, 1, -1}}, {0, 1, 2, 1, 3, 2}));
	// In texture space triangle 0 has the signed area 1 and triangle 1 has -1. Vertices 1 and 2
	// are used with both signs and need a copy; vertex 3 is used only by the mirrored triangle and
	// needs none.
	ASSERT_TRUE(R_CleanupTriangles(tri, true, true, false));
	EXPECT_EQ(tri->numVerts, 6);
	// Copies are appended after the 4 original vertices, and mirroredVerts names the source of
	// each in turn: entry 0 is the source of vertex 4, entry 1 that of vertex 5.
	ASSERT_EQ(tri->numMirroredVerts, 2);
	EXPECT_EQ(tri->mirroredVerts[0], 1);
	EXPECT_EQ(tri->mirroredVerts[1], 2);
	EXPECT_EQ(std::vector<int>(tri->indexes, tri->indexes + 6), (std::vector<int>{0, 1, 2, 4, 3, 5}));
	EXPECT_EQ(tri->verts[4].xyz, tri->verts[1].xyz);
	// the copies pair with their sources' silhouette vertices
	ASSERT_EQ(tri->numDupVerts, 2);
	EXPECT_EQ(tri->dupVerts[0], 4);
	EXPECT_EQ(tri->dupVerts[1], 1);
	EXPECT_EQ(tri->dupVerts[2], 5);
	EXPECT_EQ(tri->dupVerts[3], 2);
	EXPECT_EQ(tri->numSilEdges, 5) << "the silhouette still sees one shared edge";
	// a mirrored mapping flips the bitangent sign of its copies only
	EXPECT_NE(tri->verts[1].tangent[3], tri->verts[4].tangent[3]);
}

TEST_F(TriSurfTest, TangentsOfAFlatQuadAreExact) {
	// s along x, t along y; the front of a triangle is its clockwise side, so the face normal is -z here
	const std::vector<vert_t> quad = {{0, 0, 0, 0, 0}, {1, 0, 0, 1, 0}, {0, 1, 0, 0, 1}, {1, 1, 0, 1, 1}};
	const std::vector<int> idx = {0, 1, 2, 1, 3, 2};
	struct {
		const char* what;
		bool createNormals, unsmoothed;
	} cases[] = {{"smoothed", true, false}, {"unsmoothed", true, true}};
	for (const auto& c : cases) {
		// A fresh surface for each pass, since the cleanup writes normals, tangents and derived
		// arrays into it.
		srfTriangles_t* tri = Keep(Make(quad, idx));
		ASSERT_TRUE(R_CleanupTriangles(tri, c.createNormals, true, c.unsmoothed));
		EXPECT_TRUE(tri->tangentsDerived) << c.what;
		// Dominant triangles are built for the unsmoothed derivation alone.
		EXPECT_EQ(tri->dominantTris != nullptr, c.unsmoothed) << c.what;
		// Components from -1 to 1 are stored as bytes: -1 is 0, 0 is 128 and 1 is 255. The normal
		// (0, 0, -1) therefore reads 128, 128, 0. On a flat quad averaging changes nothing, so
		// both derivations must give the same bytes.
		for (int v = 0; v < 4; v++) {
			const kuDrawVert& d = tri->verts[v];
			EXPECT_EQ(d.normal[0], 128) << c.what << " " << v;
			EXPECT_EQ(d.normal[1], 128) << c.what << " " << v;
			EXPECT_EQ(d.normal[2], 0) << c.what << " " << v;
			EXPECT_EQ(d.tangent[0], 255) << c.what << " " << v;
			EXPECT_EQ(d.tangent[1], 128) << c.what << " " << v;
			EXPECT_EQ(d.tangent[2], 128) << c.what << " " << v;
			// bitangent +y against normal x tangent = -y
			EXPECT_EQ(d.tangent[3], 0) << c.what << " " << v;
		}
	}
	// supplied normals are kept; only tangents are made
	srfTriangles_t* tri = Keep(Make(quad, idx));
	// These normals point opposite to the ones that would be derived, so 255 in z shows that they
	// were not overwritten.
	for (int v = 0; v < 4; v++) {
		tri->verts[v].SetNormal(0, 0, 1);
	}
	ASSERT_TRUE(R_CleanupTriangles(tri, false, true, false));
	EXPECT_TRUE(tri->tangentsDerived);
	EXPECT_EQ(tri->verts[0].normal[2], 255);
	EXPECT_EQ(tri->verts[0].tangent[0], 255);
	EXPECT_EQ(tri->verts[0].tangent[3], 255) << "+z x +x = +y, the bitangent";
}

TEST_F(TriSurfTest, ATriangleWithoutTextureAreaGivesNoTangentWithoutNormals) {
	// All corners have the same texture coordinates, so every texture edge is (0, 0) and no
	// direction of s exists.
	srfTriangles_t* tri = Keep(Make({{0, 0, 0, 0.5f, 0.5f}, {1, 0, 0, 0.5f, 0.5f}, {0, 1, 0, 0.5f, 0.5f}}, {0, 1, 2}));
	for (int v = 0; v < 3; v++) {
		tri->verts[v].SetNormal(0, 0, 1);
	}
	R_DeriveTangentsWithoutNormals(tri);
	// a zero tangent encodes as the middle byte
	EXPECT_EQ(tri->verts[0].tangent[0], 128);
	EXPECT_EQ(tri->verts[0].tangent[1], 128);
	EXPECT_EQ(tri->verts[0].tangent[2], 128);
}

TEST_F(TriSurfTest, DominantTrianglesTakeTheLargestAndScaleTinyOnesByTheCap) {
	// vertex 0 is in a large and a tiny triangle; the large one wins
	srfTriangles_t* tri =
	    Keep(Make({{0, 0, 0, 0, 0}, {4, 0, 0, 1, 0}, {0, 4, 0, 0, 1}, {0.0001f, 0, 0, 1, 1}, {0, 0.0001f, 0, 0, 1}},
	              {0, 1, 2, 0, 3, 4}));
	R_BuildDominantTris(tri);
	EXPECT_EQ(tri->dominantTris[0].corner2, 1);
	EXPECT_EQ(tri->dominantTris[0].corner3, 2);
	// The edges (4, 0, 0) and (0, 4, 0) have a cross product of length 16, and the normal's scale
	// is its inverse.
	EXPECT_FLOAT_EQ(tri->dominantTris[0].scales[2], 1.0f / 16.0f);
	EXPECT_FLOAT_EQ(tri->dominantTris[0].scales[1], 1.0f);
	EXPECT_EQ(tri->dominantTris[3].corner2, 4) << "vertex 3 follows on to 4 then 0";
	EXPECT_EQ(tri->dominantTris[3].corner3, 0);
	// Here the cross product has length 0.0001 * 0.0001 = 1e-8, whose inverse would be 1e8. The
	// cap holds the scale to this value, the float just below 1000, and it is compared exactly.
	EXPECT_EQ(tri->dominantTris[3].scales[2], 999.99994f);
}

TEST_F(TriSurfTest, IndexChecksFailWithTheFirstProblem) {
	// A badIndex of -1 leaves the indexes valid. The value 3 with 3 vertices is the smallest index
	// out of range.
	const struct {
		int numVerts, numIndexes, badIndex;
		const char* error;
	} cases[] = {
	    {3, -3, -1, "R_RangeCheckIndexes: numIndexes < 0"},
	    {-1, 3, -1, "R_RangeCheckIndexes: numVerts < 0"},
	    {3, 4, -1, "R_RangeCheckIndexes: numIndexes % 3"},
	    {3, 3, 3, "R_RangeCheckIndexes: index out of range"},
	    {3, 3, -1, ""},
	};
	uint16_t indexes[6] = {0, 1, 2, 0, 1, 2};
	for (const auto& c : cases) {
		// Lives on the stack and points at a local array, so it is never given to Keep or freed.
		srfTriangles_t tri;
		memset(&tri, 0, sizeof(tri));
		tri.numVerts = c.numVerts;
		tri.numIndexes = c.numIndexes;
		tri.indexes = indexes;
		// Written on every pass, so that a bad index does not carry over into the next case.
		indexes[2] = c.badIndex >= 0 ? (uint16_t)c.badIndex : 2;
		testCommon.errors.clear();
		try {
			R_RangeCheckIndexes(&tri);
		} catch (const kuException&) {
		}
		EXPECT_EQ(testCommon.errors.empty() ? "" : testCommon.errors.back(), c.error);
	}
}

TEST_F(TriSurfTest, SurfacesPastTheSixteenBitLimitsAreRefusedWithAWarning) {
	// 65536 triangles cannot be numbered in a silhouette edge
	srfTriangles_t* tri = Keep(R_AllocStaticTriSurf());
	R_AllocStaticTriSurfVerts(tri, 3);
	// An edge stores its triangles in 16 bits and marks an open side with the triangle count.
	// 65536 is one more than such a field can hold.
	R_AllocStaticTriSurfIndexes(tri, 65536 * 3);
	for (int i = 0; i < 3; i++) {
		tri->verts[i].Clear();
	}
	tri->verts[1].xyz.Set(1, 0, 0);
	tri->verts[2].xyz.Set(0, 1, 0);
	for (int i = 0; i < 65536 * 3; i++) {
		tri->indexes[i] = (uint16_t)(i % 3);
	}
	tri->numVerts = 3;
	tri->numIndexes = 65536 * 3;
	EXPECT_FALSE(R_CleanupTriangles(tri, true, true, false));
	ASSERT_EQ(testCommon.warnings.size(), 1u);
	EXPECT_NE(testCommon.warnings[0].find("65536 triangles"), std::string::npos);

	// 65536 vertices, one of them shared by a mirrored and an unmirrored triangle: its copy would be 65537th
	testCommon.Clear();
	std::vector<vert_t> verts(65536, vert_t{0, 0, 0, 0, 0});
	for (int i = 0; i < 65536; i++) {
		verts[i] = {(float)(i % 256), (float)(i / 256), 0, (float)(i % 256), (float)(i / 256)};
	}
	// With t = -5 the triangle 1, 65535, 256 has the signed texture area -6, against 1 for 0, 1,
	// 256. Vertices 1 and 256 are shared by both, and two copies would make 65536 + 2 = 65538.
	verts[65535] = {300, 300, 0, 0, -5};
	srfTriangles_t* big = Keep(Make(verts, {0, 1, 256, 1, 65535, 256}));
	EXPECT_FALSE(R_CleanupTriangles(big, true, true, false));
	ASSERT_EQ(testCommon.warnings.size(), 1u);
	EXPECT_NE(testCommon.warnings[0].find("65538 vertices"), std::string::npos) << testCommon.warnings[0];
	EXPECT_EQ(big->numVerts, 65536) << "nothing was redirected past the limit";
}

TEST_F(TriSurfTest, FreeingLeavesBorrowedAndSharedArraysAlone) {
	srfTriangles_t* owner = Keep(Make({{0, 0, 0, 0, 0}, {1, 0, 0, 1, 0}, {0, 1, 0, 0, 1}}, {0, 1, 2}));
	R_CleanupTriangles(owner, true, true, false);
	// an interaction surface sharing the vertices and indexes through its ambient surface
	srfTriangles_t* shared = R_AllocStaticTriSurf();
	shared->ambientSurface = owner;
	R_ReferenceStaticTriSurfVerts(shared, owner);
	R_ReferenceStaticTriSurfIndexes(shared, owner);
	shared->numVerts = owner->numVerts;
	shared->numIndexes = owner->numIndexes;
	EXPECT_EQ(R_TriSurfMemory(shared), (int)sizeof(srfTriangles_t)) << "shared arrays are not counted";
	R_FreeStaticTriSurf(shared);
	// a deform's surface borrowing the index-derived arrays
	srfTriangles_t* borrowing = R_AllocStaticTriSurf();
	borrowing->borrowedIndexes = true;
	borrowing->borrowedVerts = true;
	// Plain pointer copies; the two flags above tell the free function that these arrays belong to
	// another surface.
	borrowing->verts = owner->verts;
	borrowing->indexes = owner->indexes;
	borrowing->silIndexes = owner->silIndexes;
	borrowing->silEdges = owner->silEdges;
	borrowing->dupVerts = owner->dupVerts;
	R_FreeStaticTriSurf(borrowing);
	// still readable (ASan would report a use after free)
	EXPECT_EQ(owner->indexes[1], 1);
	EXPECT_EQ(owner->silIndexes[2], 2);
	EXPECT_EQ(owner->verts[1].xyz.x, 1.0f);
	EXPECT_EQ(R_TriSurfMemory(nullptr), 0);
	// 32 bytes a vertex, 2 for each index and each silhouette index, 8 for each edge. A lone
	// triangle has 3 edges, so the arrays add 96 + 6 + 6 + 24 = 132 bytes.
	EXPECT_EQ(R_TriSurfMemory(owner), (int)sizeof(srfTriangles_t) + 3 * 32 + 3 * 2 + 3 * 2 + owner->numSilEdges * 8);
	// Null is accepted here as it is by R_TriSurfMemory.
	R_FreeStaticTriSurf(nullptr);
}

TEST_F(TriSurfTest, ReversingFlipsNormalsAndWindingAndMergingRenumbers) {
	srfTriangles_t* a = Keep(Make({{0, 0, 0, 0, 0}, {1, 0, 0, 1, 0}, {0, 1, 0, 0, 1}}, {0, 1, 2}));
	srfTriangles_t* b = Keep(Make({{0, 0, 1, 0, 0}, {1, 0, 1, 1, 0}, {0, 1, 1, 0, 1}}, {2, 1, 0}));
	for (int v = 0; v < 3; v++) {
		a->verts[v].SetNormal(0, 0, 1);
	}
	R_ReverseTriangles(a);
	// Reversing swaps the first two indexes of a triangle, and the normal's z goes from 255 to 0.
	EXPECT_EQ(std::vector<int>(a->indexes, a->indexes + 3), (std::vector<int>{1, 0, 2}));
	EXPECT_EQ(a->verts[0].normal[2], 0);
	// The merged surface is a separate one with its own arrays, so all three are kept. Indexes of
	// b are raised by the 3 vertices of a: 2, 1, 0 become 5, 4, 3.
	srfTriangles_t* m = Keep(R_MergeTriangles(a, b));
	EXPECT_EQ(m->numVerts, 6);
	EXPECT_EQ(std::vector<int>(m->indexes, m->indexes + 6), (std::vector<int>{1, 0, 2, 5, 4, 3}));
	EXPECT_EQ(m->verts[5].xyz, kuVec3(0, 1, 1));
}

TEST_F(TriSurfTest, AnEmptySurfaceMakesAnEmptyDrawSurfaceWithoutTheCache) {
	srfTriangles_t* tri = Keep(R_AllocStaticTriSurf());
	drawSurf_t ds;
	memset(&ds, 0, sizeof(ds));
	// Starts at a value other than 0, so that the check below proves the count was written.
	ds.indexCount = 7;
	R_InitDrawSurfFromTri(ds, *tri);
	EXPECT_EQ(ds.indexCount, 0);
	EXPECT_EQ(tri->ambientCache, 0u);
	EXPECT_EQ(tri->indexCache, 0u);
}

}  // namespace
