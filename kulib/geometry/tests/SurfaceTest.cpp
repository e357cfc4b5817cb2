/*
 * Checks kuSurface on small hand-made meshes: edge topology, closedness and convexity, plane and
 * ray queries, splitting and clipping. Mesh appends vertices and indexes and then builds the
 * edges, which describe the indexes at that moment, so a test that changes the indexes calls
 * GenerateEdgeIndexes again before asking about topology. A triangle listed a, b, c has its normal
 * along (c - a) x (b - a), and culling, convexity and the choice of side for coplanar faces all
 * follow from that. Pieces returned by Split belong to the caller and are released with
 * Mem_Delete.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <tuple>
#include <vector>

#include "kulib/Heap.h"
#include "kulib/geometry/Surface.h"
#include "kulib/math/Math.h"
#include "tests/support/TestCommon.h"

namespace {

kuDrawVert Vert(float x, float y, float z) {
	kuDrawVert v;
	std::memset(&v, 0, sizeof(v));
	v.xyz = kuVec3(x, y, z);
	v.SetNormal(0, 0, 1);
	v.SetTangent(1, 0, 0);
	return v;
}

// Takes three entries of tris per triangle, each a position in points.
kuSurface Mesh(const std::vector<kuVec3>& points, const std::vector<int>& tris) {
	kuSurface s;
	for (const kuVec3& p : points) {
		s.verts.Append(Vert(p.x, p.y, p.z));
	}
	for (int i : tris) {
		s.indexes.Append(i);
	}
	s.GenerateEdgeIndexes();
	return s;
}

// corners run clockwise seen from outside
kuSurface Tetrahedron() {
	return Mesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, {0, 1, 2, 0, 3, 1, 0, 2, 3, 1, 3, 2});
}

kuSurface Cube() {
	// vertex i has x = bit 0, y = bit 1, z = bit 2
	std::vector<kuVec3> p;
	for (int i = 0; i < 8; i++) {
		// Vertex 5 is binary 101, for example, and so lies at (1, 0, 1).
		p.push_back(kuVec3(float(i & 1), float((i >> 1) & 1), float((i >> 2) & 1)));
	}
	return Mesh(p, {0, 1, 3, 0, 3, 2,    // z = 0, facing -z
	                4, 6, 7, 4, 7, 5,    // z = 1
	                0, 4, 5, 0, 5, 1,    // y = 0
	                2, 3, 7, 2, 7, 6,    // y = 1
	                0, 2, 6, 0, 6, 4,    // x = 0
	                1, 5, 7, 1, 7, 3});  // x = 1
}

float Area(const kuSurface& s) {
	float total = 0.0f;
	// Half the length of the cross product is a triangle's area whichever way it is wound, so this
	// sum does not reveal flipped faces.
	for (int i = 0; i + 2 < s.indexes.Num(); i += 3) {
		const kuVec3 a = s.verts[s.indexes[i]].xyz, b = s.verts[s.indexes[i + 1]].xyz,
		             c = s.verts[s.indexes[i + 2]].xyz;
		total += 0.5f * ((b - a).Cross(c - a)).Length();
	}
	return total;
}

class SurfaceTest : public testing::Test {
protected:
	void SetUp() override { testCommon.Clear(); }
};

TEST_F(SurfaceTest, EdgeTopologyOfTwoTriangles) {
	const kuSurface s = Mesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}}, {0, 1, 2, 2, 1, 3});
	// The first two numbers are the edge's vertices. t0 belongs to the triangle that runs the edge
	// from v0 to v1 and t1 to the one running it backwards; each is the position of that
	// triangle's first index, so the second triangle is 3, and -1 means there is none.
	struct E {
		int v0, v1, t0, t1;
	};
	// Entry 0 is a placeholder, because edges are referred to by signed number and 0 could not
	// carry a sign.
	const E expected[] = {{0, 0, 0, 0}, {0, 1, 0, -1}, {1, 2, 0, 3}, {0, 2, -1, 0}, {1, 3, 3, -1}, {2, 3, -1, 3}};
	ASSERT_EQ(s.edges.Num(), 6);
	for (int i = 0; i < 6; i++) {
		EXPECT_EQ(s.edges[i].verts[0], expected[i].v0) << i;
		EXPECT_EQ(s.edges[i].verts[1], expected[i].v1) << i;
		EXPECT_EQ(s.edges[i].tris[0], expected[i].t0) << i;
		EXPECT_EQ(s.edges[i].tris[1], expected[i].t1) << i;
	}
	// One entry per index, for the edge from that corner to the next. The first triangle ends with
	// 2 to 0, which is edge 3 (0, 2) run backwards, hence -3.
	const int edgeIndexes[] = {1, 2, -3, -2, 4, -5};
	ASSERT_EQ(s.edgeIndexes.Num(), 6);
	for (int i = 0; i < 6; i++) {
		EXPECT_EQ(s.edgeIndexes[i], edgeIndexes[i]) << i;
	}
	EXPECT_EQ(s.FindEdge(2, 1), -2);
	EXPECT_EQ(s.FindEdge(1, 2), 2);
	// Zero is the answer for a pair of vertices with no edge between them.
	EXPECT_EQ(s.FindEdge(0, 3), 0);
	EXPECT_EQ(s.FindEdge(0, 0), 0);  // the placeholder is never found
	EXPECT_FALSE(s.IsClosed());
	EXPECT_TRUE(s.IsConnected());
}

TEST_F(SurfaceTest, ClosednessConnectivityAndConvexity) {
	struct Case {
		const char* name;
		kuSurface surf;
		bool closed, connected, polytope;
	};
	kuSurface flipped = Tetrahedron();
	// Swapping two corners reverses the winding of the first triangle only.
	std::swap(flipped.indexes[1], flipped.indexes[2]);
	flipped.GenerateEdgeIndexes();

	kuSurface inverted = Cube();  // every face turned inside out: closed but not convex from outside
	for (int i = 0; i < inverted.indexes.Num(); i += 3) {
		// Reversing all faces keeps each edge paired in opposite directions, so only the convexity
		// result changes.
		std::swap(inverted.indexes[i + 1], inverted.indexes[i + 2]);
	}
	inverted.GenerateEdgeIndexes();

	// two tetrahedra apart: closed, but two islands and not one convex body
	kuSurface pair = Tetrahedron();
	const kuSurface second = Tetrahedron();
	for (int i = 0; i < second.verts.Num(); i++) {
		kuDrawVert v = second.verts[i];
		v.xyz.x += 5.0f;
		pair.verts.Append(v);
	}
	for (int i = 0; i < second.indexes.Num(); i++) {
		// The second body's vertices were appended after the first four, so its indexes move up by
		// 4.
		pair.indexes.Append(second.indexes[i] + 4);
	}
	pair.GenerateEdgeIndexes();

	// three triangles on one edge: a non-manifold fan
	kuSurface fan = Mesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}}, {0, 1, 2, 1, 0, 3, 0, 1, 4});

	// a cube without its top: open along the rim
	kuSurface openBox = Cube();
	for (int i = 0; i < 6; i++) {
		// Each removal shifts the rest down, so taking position 6 six times removes the original
		// positions 6 to 11.
		openBox.indexes.RemoveIndex(6);  // the two z = 1 triangles
	}
	openBox.GenerateEdgeIndexes();

	// two triangles sharing only a vertex: neighbours are found across edges, not corners
	kuSurface bowtie = Mesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {-1, 0, 0}, {0, -1, 0}}, {0, 1, 2, 0, 3, 4});

	// a dented cube: one corner pushed inward
	kuSurface dented = Cube();
	// Only a position changes here. The edges depend on indexes alone and need no rebuilding.
	dented.verts[7].xyz = kuVec3(0.6f, 0.6f, 0.6f);

	const Case cases[] = {
	    {"tetrahedron", Tetrahedron(), true, true, true},
	    {"cube", Cube(), true, true, true},
	    // the flipped face runs its edges the same way as its neighbours: they never meet across them
	    {"flipped face", flipped, false, false, false},
	    {"inverted cube", inverted, true, true, false},
	    {"two islands", pair, true, false, false},
	    {"fan", fan, false, true, false},
	    {"open box", openBox, false, true, false},
	    {"bowtie", bowtie, false, false, false},
	    {"dented cube", dented, true, true, false},
	};
	for (const Case& c : cases) {
		EXPECT_EQ(c.surf.IsClosed(), c.closed) << c.name;
		EXPECT_EQ(c.surf.IsConnected(), c.connected) << c.name;
		EXPECT_EQ(c.surf.IsPolytope(0.0f), c.polytope) << c.name;
	}
	// the fan's shared edge carries the last triangle of each direction
	const int e = std::abs(fan.FindEdge(0, 1));
	// Triangles 0 and 6 both run the edge from 0 to 1 and share one slot, where the later one
	// replaces the earlier. Triangle 3 runs it from 1 to 0 and has the other slot to itself.
	EXPECT_EQ(fan.edges[e].tris[0], 6);
	EXPECT_EQ(fan.edges[e].tris[1], 3);

	kuSurface empty;
	empty.GenerateEdgeIndexes();
	// With no edges there is nothing open and no face to violate convexity, so both answers are
	// true, while connectedness needs at least one triangle.
	EXPECT_TRUE(empty.IsClosed());
	EXPECT_FALSE(empty.IsConnected());
	EXPECT_TRUE(empty.IsPolytope(0.0f));
}

TEST_F(SurfaceTest, PlaneDistanceAndSide) {
	struct Case {
		std::vector<float> heights;
		float distance;
		int side;  // epsilon 0.1
	};
	// The distance is that of the nearest vertex, signed, and 0 once vertices lie on both sides.
	// It ignores epsilon, whereas the side treats heights within 0.1 as on the plane: 0.2 with
	// 0.05 gives distance 0.05 and FRONT. No vertices at all give infinity and ON.
	const Case cases[] = {
	    {{2, 3}, 2, PLANE_SIDE_FRONT},
	    {{-2, -3}, -2, PLANE_SIDE_BACK},
	    {{1, -1}, 0, PLANE_SIDE_CROSS},
	    {{0.05f, -0.05f}, 0, PLANE_SIDE_ON},
	    {{0.2f, 0.05f}, 0.05f, PLANE_SIDE_FRONT},
	    {{0.2f, -0.2f}, 0, PLANE_SIDE_CROSS},
	    {{}, kuMath::INFINITY, PLANE_SIDE_ON},
	};
	const kuPlane plane(0, 0, 1, 0);
	for (const Case& c : cases) {
		kuSurface s;
		for (float h : c.heights) {
			s.verts.Append(Vert(0, 0, h));
		}
		EXPECT_FLOAT_EQ(s.PlaneDistance(plane), c.distance) << c.heights.size();
		EXPECT_EQ(s.PlaneSide(plane, 0.1f), c.side) << c.distance;
	}
}

TEST_F(SurfaceTest, RayHitsAndCulling) {
	// normal (0, 0, -1)
	const kuSurface tri = Mesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 1, 2});
	struct Case {
		kuVec3 start, dir;
		bool cull, hit;
		float scale;
	};
	// The scale counts lengths of dir, so half as long a direction from the same start doubles it
	// to 2. With culling, a ray against the normal passes through the face.
	const Case cases[] = {
	    {{0.2f, 0.2f, 1}, {0, 0, -1}, false, true, 1.0f},
	    {{0.2f, 0.2f, 1}, {0, 0, -1}, true, true, 1.0f},
	    {{0.2f, 0.2f, -1}, {0, 0, 1}, false, true, 1.0f},
	    {{0.2f, 0.2f, -1}, {0, 0, 1}, true, false, kuMath::INFINITY},
	    {{2, 2, 1}, {0, 0, -1}, false, false, kuMath::INFINITY},
	    {{0.2f, 0.2f, 1}, {0, 0, -0.5f}, false, true, 2.0f},
	};
	for (const Case& c : cases) {
		// Starting from 0 shows that a miss also writes the scale, setting it to infinity.
		float scale = 0.0f;
		EXPECT_EQ(tri.RayIntersection(c.start, c.dir, scale, c.cull), c.hit) << c.start.z << c.cull;
		EXPECT_FLOAT_EQ(scale, c.scale) << c.start.z << c.cull;
	}
	// Only the stretch between the two points counts: this one ends at z = 0.5, short of the face
	// at 0.
	EXPECT_FALSE(tri.LineIntersection(kuVec3(0.2f, 0.2f, 1), kuVec3(0.2f, 0.2f, 0.5f), false));
	EXPECT_TRUE(tri.LineIntersection(kuVec3(0.2f, 0.2f, 1), kuVec3(0.2f, 0.2f, -1), false));
	EXPECT_TRUE(tri.LineIntersection(kuVec3(0.2f, 0.2f, 1), kuVec3(0.2f, 0.2f, 0), false));  // end on the face

	// the ray through a cube hits its near face
	const kuSurface cube = Cube();
	float scale;
	// The point (0.5, 0.5) lies on the diagonal shared by the two triangles of each z face, so the
	// ray must not slip between them.
	ASSERT_TRUE(cube.RayIntersection(kuVec3(0.5f, 0.5f, -2), kuVec3(0, 0, 1), scale, false));
	EXPECT_FLOAT_EQ(scale, 2.0f);
	ASSERT_TRUE(cube.RayIntersection(kuVec3(0.5f, 0.5f, -2), kuVec3(0, 0, 1), scale, true));
	EXPECT_FLOAT_EQ(scale, 3.0f);  // only the far face points along the ray
}

TEST_F(SurfaceTest, FaceBehindTheStartDoesNotHideAHitAhead) {
	// two parallel faces; the start lies between them, nearer the one behind
	const kuSurface s = Mesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 3}, {1, 0, 3}, {0, 1, 3}}, {0, 1, 2, 3, 4, 5});
	float scale;
	// The faces are at -0.5 and 2.5 along the ray. Choosing the hit by absolute distance would
	// take the one behind and lose the one ahead.
	ASSERT_TRUE(s.RayIntersection(kuVec3(0.2f, 0.2f, 0.5f), kuVec3(0, 0, 1), scale, false));
	EXPECT_FLOAT_EQ(scale, 2.5f);
	EXPECT_TRUE(s.LineIntersection(kuVec3(0.2f, 0.2f, 0.5f), kuVec3(0.2f, 0.2f, 3.5f), false));
	// with only the face behind, nothing is hit
	const kuSurface behind = Mesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 1, 2});
	EXPECT_FALSE(behind.RayIntersection(kuVec3(0.2f, 0.2f, 0.5f), kuVec3(0, 0, 1), scale, false));
	EXPECT_EQ(scale, kuMath::INFINITY);
}

TEST_F(SurfaceTest, SplitOfATriangleShareCutVertices) {
	const kuSurface tri = Mesh({{0, 0, 0}, {2, 0, 0}, {0, 2, 0}}, {0, 1, 2});
	// A plane is a, b, c, d with distance a * x + b * y + c * z + d, so this is x = 1 with its
	// front towards larger x.
	const kuPlane plane(1, 0, 0, -1);
	kuSurface *front, *back;
	int frontOn[8], backOn[8];
	ASSERT_EQ(tri.Split(plane, 0.0f, &front, &back, frontOn, backOn), PLANE_SIDE_CROSS);
	ASSERT_NE(front, nullptr);
	ASSERT_NE(back, nullptr);

	// The cut vertices come first in both pieces, in the same order, followed by the original
	// vertices on that side.
	const kuVec3 frontVerts[] = {{1, 0, 0}, {1, 1, 0}, {2, 0, 0}};
	ASSERT_EQ(front->verts.Num(), 3);
	for (int i = 0; i < 3; i++) {
		EXPECT_EQ(front->verts[i].xyz, frontVerts[i]) << i;
	}
	const int frontTris[] = {1, 0, 2};
	ASSERT_EQ(front->indexes.Num(), 3);
	for (int i = 0; i < 3; i++) {
		EXPECT_EQ(front->indexes[i], frontTris[i]);
	}
	const kuVec3 backVerts[] = {{1, 0, 0}, {1, 1, 0}, {0, 0, 0}, {0, 2, 0}};
	ASSERT_EQ(back->verts.Num(), 4);
	for (int i = 0; i < 4; i++) {
		EXPECT_EQ(back->verts[i].xyz, backVerts[i]) << i;
	}
	// The part behind the plane has four corners and becomes two triangles, both wound like the
	// original.
	const int backTris[] = {0, 1, 2, 1, 3, 2};
	ASSERT_EQ(back->indexes.Num(), 6);
	for (int i = 0; i < 6; i++) {
		EXPECT_EQ(back->indexes[i], backTris[i]);
	}
	// These lists hold the positions in indexes where an on-plane edge starts, ended by -1.
	// Position 0 is the edge 1 to 0 in the front piece and 0 to 1 in the back one, the same cut
	// run in opposite directions.
	EXPECT_EQ(frontOn[0], 0);
	EXPECT_EQ(frontOn[1], -1);
	EXPECT_EQ(backOn[0], 0);
	EXPECT_EQ(backOn[1], -1);
	// both pieces have their topology
	EXPECT_EQ(front->edgeIndexes.Num(), 3);
	// Five real edges, counting the diagonal of the quad, plus the placeholder.
	EXPECT_EQ(back->edges.Num(), 6);
	Mem_Delete(front);
	Mem_Delete(back);

	kuSurface clipped = tri;
	ASSERT_TRUE(clipped.ClipInPlace(plane, 0.0f, false));
	ASSERT_EQ(clipped.indexes.Num(), 3);
	// The same triangle as Split's front piece, 1 0 2, listed from a different corner.
	EXPECT_EQ(clipped.indexes[0], 2);
	EXPECT_EQ(clipped.indexes[1], 1);
	EXPECT_EQ(clipped.indexes[2], 0);
	ASSERT_EQ(clipped.verts.Num(), 3);
	EXPECT_EQ(clipped.verts[2].xyz, kuVec3(2, 0, 0));
	EXPECT_EQ(clipped.edgeIndexes.Num(), 3);
}

TEST_F(SurfaceTest, SplitOfAClosedMeshKeepsAreaAndSharesTheCut) {
	struct Case {
		const char* name;
		kuSurface surf;
		kuPlane plane;
	};
	// The third plane is x = y and passes through existing vertices, so with an epsilon of 0 it
	// tests corners that lie on the plane besides edges that are crossed.
	const Case cases[] = {
	    {"cube across x", Cube(), kuPlane(1, 0, 0, -0.3f)},
	    {"cube diagonal", Cube(), kuPlane(0.70710677f, 0.70710677f, 0, -0.9f)},
	    {"cube through corners", Cube(), kuPlane(0.70710677f, -0.70710677f, 0, 0)},
	    {"tetrahedron", Tetrahedron(), kuPlane(0, 0, 1, -0.25f)},
	};
	for (const Case& c : cases) {
		kuSurface *front, *back;
		// Room for six entries per source triangle and the closing -1; the cube with its 36
		// indexes gets 73.
		std::vector<int> frontOn(6 * c.surf.indexes.Num() / 3 + 1), backOn(frontOn.size());
		ASSERT_EQ(c.surf.Split(c.plane, 0.0f, &front, &back, frontOn.data(), backOn.data()), PLANE_SIDE_CROSS)
		    << c.name;
		EXPECT_NEAR(Area(*front) + Area(*back), Area(c.surf), 1e-4f) << c.name;
		EXPECT_EQ(front->PlaneSide(c.plane, 1e-4f), PLANE_SIDE_FRONT) << c.name;
		EXPECT_EQ(back->PlaneSide(c.plane, 1e-4f), PLANE_SIDE_BACK) << c.name;

		// every on-plane edge lies in the plane, and the two pieces meet along the same cut
		float frontCut = 0.0f, backCut = 0.0f;
		const kuSurface* pieces[2] = {front, back};
		const std::vector<int>* on[2] = {&frontOn, &backOn};
		float* cut[2] = {&frontCut, &backCut};
		for (int k = 0; k < 2; k++) {
			const kuSurface& s = *pieces[k];
			for (int i = 0; (*on[k])[i] != -1; i++) {
				const int pos = (*on[k])[i];
				// The edge from a triangle's last corner returns to its first: position 5 is
				// followed by 3, not 6.
				const int next = (pos % 3 == 2) ? pos - 2 : pos + 1;
				const kuVec3 a = s.verts[s.indexes[pos]].xyz, b = s.verts[s.indexes[next]].xyz;
				EXPECT_NEAR(c.plane.Distance(a), 0.0f, 1e-5f) << c.name;
				EXPECT_NEAR(c.plane.Distance(b), 0.0f, 1e-5f) << c.name;
				*cut[k] += (b - a).Length();
			}
		}
		EXPECT_GT(frontCut, 0.0f) << c.name;
		// Equal lengths mean that neither piece lists a part of the cut that the other one lacks.
		// For the cube cut across x each sum is the outline of a unit square, 4.
		EXPECT_NEAR(frontCut, backCut, 1e-4f) << c.name;

		// both pieces hold the same vertices on the cut
		auto onCut = [&](const kuSurface& piece) {
			std::vector<std::tuple<float, float, float>> points;
			for (int i = 0; i < piece.verts.Num(); i++) {
				const kuVec3& p = piece.verts[i].xyz;
				if (std::fabs(c.plane.Distance(p)) <= 1e-5f) {
					points.emplace_back(p.x, p.y, p.z);
				}
			}
			// Sorted because the test is about which positions occur, not how each piece numbers
			// them. The comparison is exact, so a cut point computed even slightly differently for
			// the two pieces would fail.
			std::sort(points.begin(), points.end());
			return points;
		};
		EXPECT_EQ(onCut(*front), onCut(*back)) << c.name;

		// clipping in place keeps what Split's front holds
		kuSurface clipped = c.surf;
		EXPECT_TRUE(clipped.ClipInPlace(c.plane, 0.0f, false)) << c.name;
		EXPECT_NEAR(Area(clipped), Area(*front), 1e-4f) << c.name;
		EXPECT_EQ(clipped.indexes.Num(), front->indexes.Num()) << c.name;
		Mem_Delete(front);
		Mem_Delete(back);
	}
}

TEST_F(SurfaceTest, UncutSurfacesGoWholeToOneSide) {
	const kuSurface cube = Cube();
	kuSurface *front, *back;
	int on[4] = {7, 7, 7, 7};
	// The same array can serve for both lists since an uncut surface writes to neither, not even a
	// closing -1. They may be read only after PLANE_SIDE_CROSS.
	ASSERT_EQ(cube.Split(kuPlane(1, 0, 0, 5), 0.0f, &front, &back, on, on), PLANE_SIDE_FRONT);
	ASSERT_NE(front, nullptr);
	EXPECT_EQ(back, nullptr);
	EXPECT_EQ(front->indexes.Num(), cube.indexes.Num());
	EXPECT_EQ(on[0], 7);  // untouched
	Mem_Delete(front);
	// Null is accepted for both lists when the caller has no use for the on-plane edges.
	ASSERT_EQ(cube.Split(kuPlane(1, 0, 0, -5), 0.0f, &front, &back, nullptr, nullptr), PLANE_SIDE_BACK);
	EXPECT_EQ(front, nullptr);
	Mem_Delete(back);

	// a surface in the plane goes by its first triangle's facing
	const kuSurface down = Mesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 1, 2});  // normal -z
	// Its vertices are all within epsilon of the plane, so position cannot decide. The normal is
	// opposite to the plane's here, giving BACK, and reversing the plane gives FRONT.
	ASSERT_EQ(down.Split(kuPlane(0, 0, 1, 0), 0.1f, &front, &back, nullptr, nullptr), PLANE_SIDE_BACK);
	Mem_Delete(back);
	ASSERT_EQ(down.Split(kuPlane(0, 0, -1, 0), 0.1f, &front, &back, nullptr, nullptr), PLANE_SIDE_FRONT);
	Mem_Delete(front);

	for (bool keepOn : {false, true}) {
		kuSurface s = down;
		// False means nothing is left, and the surface is emptied. For a surface that lies wholly
		// in the plane, keepOn makes no difference.
		EXPECT_FALSE(s.ClipInPlace(kuPlane(0, 0, 1, 0), 0.1f, keepOn));
		EXPECT_EQ(s.verts.Num(), 0);
		s = down;
		EXPECT_TRUE(s.ClipInPlace(kuPlane(0, 0, -1, 0), 0.1f, keepOn));
		EXPECT_EQ(s.indexes.Num(), 3);
	}
	kuSurface s = cube;
	EXPECT_FALSE(s.ClipInPlace(kuPlane(1, 0, 0, -5), 0.0f, false));
	EXPECT_EQ(s.indexes.Num(), 0);
	// The clip above emptied s, so it is filled again from cube.
	s = cube;
	EXPECT_TRUE(s.ClipInPlace(kuPlane(1, 0, 0, 5), 0.0f, false));
	EXPECT_EQ(s.indexes.Num(), cube.indexes.Num());
}

TEST_F(SurfaceTest, ClipKeepsCoplanarFacesOnlyWithKeepOnWhenTheyFaceThePlane) {
	// one triangle lying in z = 0 and facing +z, one crossing the plane
	const kuSurface s = Mesh({{0, 0, 0}, {0, 1, 0}, {1, 0, 0}, {2, 0, -1}, {2, 0, 1}, {2, 1, 1}},
	                         {0, 1, 2, 3, 4, 5});  // first faces +z and lies in z = 0
	for (bool keepOn : {false, true}) {
		kuSurface c = s;
		ASSERT_TRUE(c.ClipInPlace(kuPlane(0, 0, 1, 0), 0.01f, keepOn));
		// the crossing triangle always leaves its front quad; the coplanar one stays only with keepOn
		EXPECT_EQ(c.indexes.Num(), keepOn ? 9 : 6) << keepOn;
	}
}

TEST_F(SurfaceTest, CopiesAreDeep) {
	kuSurface a = Cube();
	kuSurface b = a;
	// Changes go one way and the clearing below the other, so storage shared in either direction
	// would be noticed.
	b.verts[0].xyz.x = 9.0f;
	b.indexes[0] = 7;
	EXPECT_EQ(a.verts[0].xyz.x, 0.0f);
	EXPECT_EQ(a.indexes[0], 0);
	EXPECT_EQ(b.edges.Num(), a.edges.Num());
	a.Clear();
	EXPECT_EQ(a.verts.Num(), 0);
	EXPECT_EQ(a.edges.Num(), 0);
	EXPECT_EQ(b.verts.Num(), 8);
}

}  // namespace
