// Collision models built in code: the axial tree's splits and references,
// the vertex and edge hashes, merging, internal and sharp edges and edge
// normals, and the manager's slots, trace-model slot and getters.

#include <cmath>

#include "cm/tests/CollisionModelFixture.h"
#include "framework/files/File_Manifest.h"

namespace {

using CollisionTreeTest = CollisionModelTest;

TEST_F(CollisionTreeTest, ANodeWithoutReferencesBecomesALeaf) {
	LoadEmptyMap();
	cm_model_s* m = Begin("empty");
	cm.CreateAxialBSPTree(m, m->node);
	EXPECT_EQ(m->node->axis, -1);
	EXPECT_EQ(m->numNodes, 0);
	Register(m);
}

// Squares of side 4 on the floor of a box; the tree splits where the Part's rules say.
TEST_F(CollisionTreeTest, SplitsFollowSizeMarginAndPolygonCount) {
	struct case_t {
		const char* what;
		std::vector<kuVec3> squares;  // corner of each square (side 4)
		int copies;                   // each square repeated
		int axis;                     // root split, -1 for a leaf
		float dist;
	} cases[] = {
	    // 100 x 50 x 20: only x is at least 64; the edge nearest the middle more than 32 from both ends
	    {"x only", {{0, 0, 0}, {96, 46, 16}, {46, 20, 10}, {60, 10, 5}}, 1, 0, 50},
	    // every candidate within 32 of an end: no split
	    {"margin", {{0, 0, 0}, {96, 46, 16}, {20, 10, 5}, {76, 10, 5}}, 1, -1, 0},
	    // 60 x 60 x 60 with more than 128 references splits even next to a border
	    {"many", {{0, 0, 0}, {56, 56, 56}, {1, 10, 10}}, 70, 0, 5},
	    // the same with few references stays a leaf
	    {"few", {{0, 0, 0}, {56, 56, 56}, {1, 10, 10}}, 40, -1, 0},
	};
	LoadEmptyMap();
	for (const case_t& c : cases) {
		SCOPED_TRACE(c.what);
		cm_model_s* m = Begin(c.what);
		for (int k = 0; k < c.copies; k++) {
			for (const kuVec3& s : c.squares) {
				Square(m, s.x, s.y, 4, s.z, k % 2 ? "textures/a" : "textures/b");
			}
		}
		cm.CreateAxialBSPTree(m, m->node);
		EXPECT_EQ(m->node->axis, c.axis);
		if (c.axis != -1) {
			EXPECT_FLOAT_EQ(m->node->dist, c.dist);
			EXPECT_EQ(m->node->children[0]->parent, m->node);
			EXPECT_EQ(m->numNodes % 2, 0);
		}
		Register(m);
	}
}

TEST_F(CollisionTreeTest, EqualCandidatesKeepTheFirstFoundBrushesFirst) {
	LoadEmptyMap();
	cm_model_s* m = Begin("tie");
	// bounds 0..200 on x; a brush edge at 90 and a polygon edge at 110 are both 20 from the middle
	Brush(m, kuBounds(kuVec3(0, 0, 0), kuVec3(90, 10, 10)), CONTENTS_SOLID, false);
	Square(m, 110, 0, 90);
	cm.CreateAxialBSPTree(m, m->node);
	ASSERT_EQ(m->node->axis, 0);
	EXPECT_FLOAT_EQ(m->node->dist, 90);
	Register(m);
}

TEST_F(CollisionTreeTest, FilterStoresOnTheSplitSideOrWhereTheRecordStraddlesTheWholeSubtree) {
	LoadEmptyMap();
	cm_model_s* m = Begin("filter");
	// a hand-made tree: root splits x at 0, its front child splits y at 0
	cm_node_s* root = m->node;
	root->axis = 0;
	root->dist = 0;
	for (int i = 0; i < 2; i++) {
		root->children[i] = cm.AllocNode(m, 8);
		root->children[i]->axis = -1;
		root->children[i]->parent = root;
	}
	cm_node_s* front = root->children[0];
	front->axis = 1;
	front->dist = 0;
	for (int i = 0; i < 2; i++) {
		front->children[i] = cm.AllocNode(m, 8);
		front->children[i]->axis = -1;
		front->children[i]->parent = front;
	}
	// lying in the split plane x = 0: child 0 only
	cm_polygon_s* inPlane = Poly(m, {kuVec3(0, 1, 0), kuVec3(0, 2, 0), kuVec3(0, 2, 1)});
	EXPECT_EQ(RefCount(front->children[0], inPlane), 1);
	EXPECT_EQ(RefCount(root->children[1], inPlane) + RefCount(root, inPlane), 0);
	// straddling both splits: it stays in the root, whose whole subtree it straddles
	cm_polygon_s* both = Square(m, -5, -5, 10);
	EXPECT_EQ(RefCount(root, both), 1);
	EXPECT_EQ(
	    RefCount(root->children[1], both) + RefCount(front->children[0], both) + RefCount(front->children[1], both), 0);
	// straddling x = 0 only: referenced on both sides of it
	cm_polygon_s* xOnly = Poly(m, {kuVec3(-5, 1, 0), kuVec3(5, 1, 0), kuVec3(5, 5, 0), kuVec3(-5, 5, 0)});
	EXPECT_EQ(RefCount(root, xOnly), 0);
	EXPECT_EQ(RefCount(root->children[1], xOnly), 1);
	EXPECT_EQ(RefCount(front->children[0], xOnly), 1);
	EXPECT_EQ(RefCount(front->children[1], xOnly), 0);
	Register(m);
}

TEST_F(CollisionTreeTest, BoundsAndContentsOfTheTree) {
	LoadEmptyMap();
	cm_model_s* m = Begin("bounds");
	kuBounds b;
	CM_GetNodeBounds(&b, m->node);
	EXPECT_TRUE(b.Compare(kuBounds(vec3_origin, vec3_origin))) << "empty tree gives zero bounds";
	EXPECT_EQ(CM_GetNodeContents(m->node), 0);
	Square(m, 0, 0, 100, 0, "textures/clip");
	Brush(m, kuBounds(kuVec3(-10, 0, 0), kuVec3(0, 200, 8)), CONTENTS_WATER);
	cm.CreateAxialBSPTree(m, m->node);
	CM_GetNodeBounds(&b, m->node);
	EXPECT_TRUE(b.Compare(kuBounds(kuVec3(-10, 0, 0), kuVec3(100, 200, 8))));
	EXPECT_EQ(CM_GetNodeContents(m->node), CONTENTS_PLAYERCLIP | CONTENTS_WATER);
	Register(m);
}

using CollisionHashTest = CollisionModelTest;

TEST_F(CollisionHashTest, VerticesSnapAndMerge) {
	LoadEmptyMap();
	cm_model_s* m = Begin("v", kuBounds(vec3_origin, kuVec3(100, 100, 100)));
	struct case_t {
		kuVec3 in;
		bool found;
		int index;
		kuVec3 pos;
	} cases[] = {
	    {{10.004f, 5.0f, -3.996f}, false, 0, {10, 5, -4}},
	    {{10.05f, 5.02f, -4.03f}, true, 0, {10, 5, -4}},
	    {{10.2f, 5, -4}, false, 1, {10.2f, 5, -4}},
	    {{10.25f, 5, -4}, true, 1, {10.2f, 5, -4}},
	};
	for (const case_t& c : cases) {
		int index = -1;
		EXPECT_EQ(cm.GetVertex(m, c.in, &index), c.found);
		EXPECT_EQ(index, c.index);
		EXPECT_TRUE(m->vertices[index].pos.Compare(c.pos, 1e-6f));
	}
	EXPECT_EQ(m->numVertices, 2);
	Register(m);
}

TEST_F(CollisionHashTest, EdgesAreSharedOnceInOppositeDirections) {
	LoadEmptyMap();
	cm_model_s* m = Begin("e");
	const kuVec3 a(0, 0, 0), b(10, 0, 0), c(10, 10, 0), d(0, 10, 0);
	cm_polygon_s* t1 = Poly(m, {a, b, c});
	cm_polygon_s* t2 = Poly(m, {a, c, d});
	// a-c in t2 is c-a of t1 reversed
	EXPECT_EQ(t1->edges[2], -t2->edges[0]);
	EXPECT_EQ(m->edges[t1->edges[2]].numUsers, 2);
	// a third polygon along the same two points gets an edge of its own
	cm_polygon_s* t3 = Poly(m, {c, a, kuVec3(5, 5, 10)});
	EXPECT_NE(std::abs(t3->edges[0]), std::abs(t1->edges[2]));
	EXPECT_GT(t3->edges[0], 0);
	// two points that snap to one vertex: edge 0, found
	int e = -1;
	EXPECT_TRUE(cm.GetEdge(m, kuVec3(1, 1, 1), kuVec3(1.05f, 1, 1), &e, -1));
	EXPECT_EQ(e, 0);
	Register(m);
}

TEST_F(CollisionHashTest, ArraysGrowByHalfPlusOne) {
	LoadEmptyMap();
	cm_model_s* m = Begin("grow");
	for (int i = 0; i < 5; i++) {
		int index;
		cm.GetVertex(m, kuVec3(i * 10.0f, 0, 0), &index);
		EXPECT_EQ(index, i);
	}
	EXPECT_EQ(m->maxVertices, 7) << "capacities 1, 2, 4, 7";
	Register(m);
}

using CollisionMergeTest = CollisionModelTest;

TEST_F(CollisionMergeTest, TwoCoplanarSquaresBecomeOneRectangle) {
	LoadEmptyMap();
	cm_model_s* m = Begin("merge");
	cm_polygon_s* left = Square(m, 0, 0, 10);
	const int shared = std::abs(left->edges[1]);
	Square(m, 10, 0, 10);
	Finish(m);
	const std::vector<cm_polygon_s*> polys = Polygons(m);
	ASSERT_EQ(polys.size(), 1u);
	EXPECT_EQ(m->numMergedPolygons, 1);
	EXPECT_EQ(m->numPolygons, 1);
	ASSERT_EQ(polys[0]->numEdges, 4);
	const std::vector<kuVec3> pts = Points(m, polys[0]);
	kuBounds b;
	b.Clear();
	for (const kuVec3& p : pts) {
		b.AddPoint(p);
	}
	EXPECT_TRUE(b.Compare(kuBounds(kuVec3(0, 0, 0), kuVec3(20, 10, 0))));
	EXPECT_EQ(m->edges[shared].numUsers, 0) << "the shared edge is used by no polygon";
	for (int i = 0; i < 4; i++) {
		const kuVec3 d = pts[(i + 1) % 4] - pts[i];
		EXPECT_TRUE(d.x == 0 || d.y == 0) << "corners are the rectangle's own";
	}
	Register(m);
}

TEST_F(CollisionMergeTest, MergesThatAreRefused) {
	struct case_t {
		const char* what;
		std::vector<kuVec3> p1, p2;
		const char *m1, *m2;
		bool samePlane;  // p2 takes p1's plane whatever its points say
	} cases[] = {
	    {"concave quadrilateral",
	     {{0, 0, 0}, {10, 0, 0}, {2, 2, 0}},
	     {{0, 0, 0}, {2, 2, 0}, {0, 10, 0}},
	     "textures/a",
	     "textures/a",
	     false},
	    {"different materials",
	     {{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}},
	     {{10, 0, 0}, {20, 0, 0}, {20, 10, 0}, {10, 10, 0}},
	     "textures/a",
	     "textures/b",
	     false},
	    {"not coplanar",
	     {{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}},
	     {{10, 0, 0}, {20, 0, 1}, {20, 10, 1}, {10, 10, 0}},
	     "textures/a",
	     "textures/a",
	     false},
	    // two consecutive shared edges
	    {"two shared edges",
	     {{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}},
	     {{10, 10, 0}, {10, 0, 0}, {0, 0, 0}, {-5, 5, 0}},
	     "textures/a",
	     "textures/a",
	     true},
	};
	LoadEmptyMap();
	for (const case_t& c : cases) {
		SCOPED_TRACE(c.what);
		cm_model_s* m = Begin(c.what);
		cm_polygon_s* p1 = Poly(m, c.p1, c.m1);
		cm_polygon_s* p2 = Poly(m, c.p2, c.m2);
		if (c.samePlane) {
			p2->plane = p1->plane;
		}
		EXPECT_EQ(cm.TryMergePolygons(m, p1, p2), nullptr);
		Finish(m);
		EXPECT_EQ(m->numMergedPolygons, 0);
		EXPECT_EQ(Polygons(m).size(), 2u);
		Register(m);
	}
}

// Two halves of a regular polygon share its diameter; their merge would have all its sides.
TEST_F(CollisionMergeTest, AMergePastSixtyThreeEdgesIsRefused) {
	struct case_t {
		int sides;
		int merged;
	} cases[] = {{60, 1}, {80, 0}};
	LoadEmptyMap();
	for (const case_t& c : cases) {
		SCOPED_TRACE(c.sides);
		cm_model_s* m = Begin("round");
		std::vector<kuVec3> ring;
		for (int i = 0; i < c.sides; i++) {
			const double a = 2 * M_PI * i / c.sides;
			ring.push_back(kuVec3((float)(100 * cos(a)), (float)(100 * sin(a)), 0));
		}
		std::vector<kuVec3> top(ring.begin(), ring.begin() + c.sides / 2 + 1);
		std::vector<kuVec3> bottom(ring.begin() + c.sides / 2, ring.end());
		bottom.push_back(ring[0]);
		Poly(m, top);
		Poly(m, bottom);
		Finish(m);
		EXPECT_EQ(m->numMergedPolygons, c.merged);
		const std::vector<cm_polygon_s*> polys = Polygons(m);
		ASSERT_EQ(polys.size(), c.merged ? 1u : 2u);
		for (const cm_polygon_s* p : polys) {
			EXPECT_LE(p->numEdges, CM_MAX_POLYGON_EDGES);
		}
		if (c.merged) {
			EXPECT_EQ(polys[0]->numEdges, c.sides);
		}
		Register(m);
	}
}

using CollisionEdgeTest = CollisionModelTest;

TEST_F(CollisionEdgeTest, EdgesBetweenFloorFacesAreInternalAndTheRimIsNot) {
	LoadEmptyMap();
	cm_model_s* m = Begin("floor");
	// a checkerboard of two materials of the same contents: nothing merges
	for (int i = 0; i < 3; i++) {
		for (int j = 0; j < 3; j++) {
			Square(m, i * 10.0f, j * 10.0f, 10, 0, (i + j) % 2 ? "textures/a" : "textures/b");
		}
	}
	cm.CreateAxialBSPTree(m, m->node);
	Finish(m);
	EXPECT_EQ(m->numMergedPolygons, 0);
	int inner = 0, rim = 0;
	for (int e = 1; e < m->numEdges; e++) {
		if (m->edges[e].numUsers == 2) {
			EXPECT_EQ(m->edges[e].internal, 1) << "edge " << e;
			inner++;
		} else {
			EXPECT_EQ(m->edges[e].internal, 0) << "edge " << e;
			rim++;
		}
	}
	EXPECT_EQ(inner, 12);
	EXPECT_EQ(rim, 12);
	Register(m);
}

TEST_F(CollisionEdgeTest, ConcaveFoldsAreInternalConvexFoldsAreNot) {
	struct case_t {
		const char* what;
		const char* wallMaterial;
		bool wallUp;  // a wall rising from the floor (concave) or a side dropping from a box top (convex)
		int internal;
	} cases[] = {
	    {"floor and wall", "textures/a", true, 1},
	    {"floor and wall of other contents", "textures/clip", true, 0},
	    {"box top and side", "textures/a", false, 0},
	};
	LoadEmptyMap();
	for (const case_t& c : cases) {
		SCOPED_TRACE(c.what);
		cm_model_s* m = Begin(c.what);
		// floor facing up, x 0..10; its edge at x = 10 runs from (10,0) to (10,10)
		Square(m, 0, 0, 10);
		if (c.wallUp) {
			// wall at x = 10 facing -x, rising to z = 10
			Poly(m, {kuVec3(10, 10, 0), kuVec3(10, 0, 0), kuVec3(10, 0, 10), kuVec3(10, 10, 10)}, c.wallMaterial);
		} else {
			// side at x = 10 facing +x, dropping to z = -10
			Poly(m, {kuVec3(10, 10, 0), kuVec3(10, 0, 0), kuVec3(10, 0, -10), kuVec3(10, 10, -10)}, c.wallMaterial);
		}
		Finish(m);
		int shared = 0;
		for (int e = 1; e < m->numEdges; e++) {
			if (m->edges[e].numUsers == 2) {
				shared = e;
			}
		}
		ASSERT_NE(shared, 0);
		EXPECT_EQ(m->edges[shared].internal, c.internal);
		EXPECT_EQ(m->numInternalEdges, c.internal);
		Register(m);
	}
}

TEST_F(CollisionEdgeTest, ATwoSidedPolygonMarksNoEdgesOfItsOwn) {
	LoadEmptyMap();
	cm_model_s* m = Begin("glass");
	cm_polygon_s* glass = Square(m, 0, 0, 10, 0, "textures/glass");
	Square(m, 10, 0, 10, 0, "textures/b");
	cm.checkCount++;
	cm.FindInternalPolygonEdges(m, m->node, glass);
	EXPECT_EQ(m->numInternalEdges, 0);
	// the neighbour's own test still marks the shared edge
	Finish(m);
	EXPECT_EQ(m->numInternalEdges, 1);
	Register(m);
}

TEST_F(CollisionEdgeTest, EdgeNormalsOfRimCoplanarAndSharpEdges) {
	LoadEmptyMap();
	cm_model_s* m = Begin("normals");
	// two coplanar squares of different materials, and a thin sliver folded back over the right one
	cm_polygon_s* left = Square(m, 0, 0, 10, 0, "textures/a");
	cm_polygon_s* right = Square(m, 10, 0, 10, 0, "textures/b");
	const int rimEdge = std::abs(left->edges[0]);   // (0,0)-(10,0): outward -y
	const int coplanar = std::abs(left->edges[1]);  // x = 10, shared by the two squares
	// a face at z = 0 facing down over the right square's far edge: normals dot -1
	cm_polygon_s* under = Poly(m, {kuVec3(20, 10, 0), kuVec3(20, 0, 0), kuVec3(15, 5, 0)}, "textures/clip");
	(void)right;
	(void)under;
	Finish(m);
	EXPECT_TRUE(m->edges[rimEdge].normal.Compare(kuVec3(0, -1, 0), 1e-6f));
	EXPECT_TRUE(m->edges[coplanar].normal.Compare(kuVec3(0, 0, 1), 1e-6f));
	int sharp = 0;
	for (int e = 1; e < m->numEdges; e++) {
		if (m->edges[e].numUsers == 2 && e != coplanar) {
			sharp = e;
		}
	}
	ASSERT_NE(sharp, 0);
	EXPECT_NEAR(m->edges[sharp].normal.Length(), 1.0f / 0.3f, 1e-4);
	EXPECT_EQ(m->numSharpEdges, 1);
	Register(m);
}

using CollisionManagerTest = CollisionModelTest;

TEST_F(CollisionManagerTest, GettersCheckHandlesAndNumbers) {
	LoadEmptyMap();
	cm_model_s* m = Begin("box");
	Square(m, 0, 0, 10);
	Finish(m);
	const int h = Register(m);
	EXPECT_STREQ(cm.GetModelName(h), "box");
	kuVec3 s1, e1, s2, e2;
	ASSERT_TRUE(cm.GetModelEdge(h, 1, s1, e1));
	ASSERT_TRUE(cm.GetModelEdge(h, -1, s2, e2));
	EXPECT_TRUE(s1 == s2 && e1 == e2) << "the sign does not change the points";
	kuFixedWinding w;
	ASSERT_TRUE(cm.GetModelPolygon(h, 0, w));
	EXPECT_EQ(w.GetNumPoints(), 4);

	struct case_t {
		int model;
		const char* getter;
	} bad[] = {{-1, "GetModelBounds"}, {h + 1, "GetModelBounds"}, {CM_TRACE_MODEL_HANDLE, "GetModelBounds"}};
	for (const case_t& c : bad) {
		testCommon.prints.clear();
		kuBounds b;
		EXPECT_FALSE(cm.GetModelBounds(c.model, b));
		EXPECT_EQ(testCommon.prints,
		          std::string("kuCollisionModelManagerLocal::") + c.getter + ": invalid model handle\n");
	}
	testCommon.prints.clear();
	EXPECT_STREQ(cm.GetModelName(-3), "");
	int contents;
	EXPECT_FALSE(cm.GetModelContents(5000, contents));
	kuVec3 v;
	EXPECT_FALSE(cm.GetModelVertex(h, m->numVertices, v));
	EXPECT_FALSE(cm.GetModelVertex(h, -1, v));
	EXPECT_FALSE(cm.GetModelEdge(h, m->numEdges, s1, e1));
	EXPECT_FALSE(cm.GetModelEdge(h, -m->numEdges, s1, e1));
	EXPECT_FALSE(cm.GetModelEdge(h, INT32_MIN, s1, e1));
	EXPECT_EQ(testCommon.prints,
	          "kuCollisionModelManagerLocal::GetModelName: invalid model handle\n"
	          "kuCollisionModelManagerLocal::GetModelContents: invalid model handle\n"
	          "kuCollisionModelManagerLocal::GetModelVertex: invalid vertex number\n"
	          "kuCollisionModelManagerLocal::GetModelVertex: invalid vertex number\n"
	          "kuCollisionModelManagerLocal::GetModelEdge: invalid edge number\n"
	          "kuCollisionModelManagerLocal::GetModelEdge: invalid edge number\n"
	          "kuCollisionModelManagerLocal::GetModelEdge: invalid edge number\n");
}

TEST_F(CollisionManagerTest, TraceModelSlotAllocatesNothing) {
	LoadEmptyMap();
	cm_model_s* trmModel = cm.models[CM_TRACE_MODEL_HANDLE];
	ASSERT_NE(trmModel, nullptr);
	EXPECT_EQ(trmModel->numPolygons, 16);
	EXPECT_EQ(trmModel->polygonMemory, 16 * (60 + 4 * 16));
	EXPECT_EQ(trmModel->numBrushes, 1);
	EXPECT_EQ(trmModel->brushMemory, 48 + 16 * 16);

	kuTraceModel box;
	box.SetupBox(kuBounds(kuVec3(-8, -8, 0), kuVec3(8, 8, 64)));
	kuTraceModel invalid;
	invalid.type = TRMSHAPE_INVALID;
	invalid.numPolys = 0;
	kuTraceModel open = box;
	open.isConvex = false;
	struct case_t {
		const kuTraceModel* trm;
		int polygons;
		int planes;  // -1: no brush in the root
	} cases[] = {{&box, 6, 6}, {&open, 6, -1}, {&invalid, 0, -1}};
	for (const case_t& c : cases) {
		Mem_TestFailAllocation(1);
		const int h = cm.SetupTrmModel(*c.trm, nullptr);
		const bool allocated = Mem_TestAllocationFailed();
		Mem_TestFailAllocation(0);
		EXPECT_FALSE(allocated);
		EXPECT_EQ(h, CM_TRACE_MODEL_HANDLE);
		int n = 0;
		for (cm_polygonRef_s* r = trmModel->node->polygons; r; r = r->next) {
			n++;
			EXPECT_EQ(r->polygon->material, cm.trmMaterial);
			EXPECT_EQ(r->polygon->contents, -1);
		}
		EXPECT_EQ(n, c.polygons);
		if (c.planes < 0) {
			EXPECT_EQ(trmModel->node->brushes, nullptr);
		} else {
			ASSERT_NE(trmModel->node->brushes, nullptr);
			EXPECT_EQ(trmModel->node->brushes->brush->numPlanes, c.planes);
			EXPECT_TRUE(trmModel->node->brushes->brush->bounds.Compare(c.trm->bounds));
		}
	}
	// a top polygon of the box: its plane keeps the distance as the negated d
	cm.SetupTrmModel(box, Mat("textures/b"));
	for (cm_polygonRef_s* r = trmModel->node->polygons; r; r = r->next) {
		EXPECT_EQ(r->polygon->material, Mat("textures/b"));
		if (r->polygon->plane.Normal().Compare(kuVec3(0, 0, 1))) {
			EXPECT_FLOAT_EQ(r->polygon->plane.Dist(), 64);
		}
	}
	kuBounds b;
	EXPECT_FALSE(cm.GetModelBounds(CM_TRACE_MODEL_HANDLE, b));
}

TEST_F(CollisionManagerTest, FreeMapWithoutAMapOnlyClears) {
	cm.FreeMap();
	EXPECT_EQ(cm.models, nullptr);
	EXPECT_EQ(cm.numModels, 0);
	EXPECT_EQ(cm.maxModels, 0);
	LoadEmptyMap();
	EXPECT_EQ(cm.maxModels, CM_MAX_MODELS);
	cm_model_s* m = Begin("freed");
	Square(m, 0, 0, 10);
	Square(m, 100, 0, 10);
	cm.CreateAxialBSPTree(m, m->node);
	Register(m);
	cm.FreeMap();  // the sanitizer sees whatever is not freed
	EXPECT_EQ(cm.loaded, 0);
	EXPECT_EQ(cm.models, nullptr);
}

TEST_F(CollisionManagerTest, LoadMapNeedsAMapFile) {
	EXPECT_THROW(cm.LoadMap(nullptr), kuException);
	ASSERT_FALSE(testCommon.errors.empty());
	EXPECT_EQ(testCommon.errors.back(), "kuCollisionModelManagerLocal::LoadMap: NULL mapFile");
}

TEST_F(CollisionManagerTest, CacheNamesStayInTheirFolder) {
	struct case_t {
		const char* name;
		const char* cache;  // null: no cache
	} cases[] = {
	    {"models/crate.lwo", "generated/collision/models/crate.bcmodel"},
	    {"models\\crate", "generated/collision/models/crate.bcmodel"},
	    {"../../etc/passwd", nullptr},
	    {"models/../../x", nullptr},
	    {"/abs/model", nullptr},
	    {"\\abs\\model", nullptr},
	    {"c:/model", nullptr},
	};
	for (const case_t& c : cases) {
		SCOPED_TRACE(c.name);
		kuStr cache;
		EXPECT_EQ(kuCollisionModelManagerLocal::ModelCacheName(c.name, cache), c.cache != nullptr);
		if (c.cache) {
			EXPECT_STREQ(cache.c_str(), c.cache);
		}
	}
}

}  // namespace
