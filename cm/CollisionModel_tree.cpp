// The axial tree (splits perpendicular to the axes, references filtered to
// the highest node whose whole subtree they straddle) and the vertex and edge
// hashes that share vertices and edges while a model is built.

#include <cmath>
#include <cstring>

#include "cm/CollisionModel_local.h"
#include "kulib/Heap.h"

// Turns the polygon and brush references on one node into a split tree, answers questions about
// whole subtrees, and hands out vertex and edge numbers. CreateAxialBSPTree bounds the references;
// R_CreateAxialBSPTree then picks a split, hangs two leaves under the node, pushes references down
// with the filter methods and recurses. The numbering rests on the globals here: SetupHash must
// have made them, and ClearHash must run before each model, since the hashes hold indices into one
// model's arrays. GetEdge goes through GetVertex, so edges are matched by vertex number, not by
// position.
kuHashIndex* cm_vertexHash = nullptr;
kuHashIndex* cm_edgeHash = nullptr;
kuBounds cm_modelBounds;
cm_windingList_s* cm_windingList = nullptr;
cm_windingList_s* cm_outList = nullptr;
cm_windingList_s* cm_tmpList = nullptr;

// ---- tree ------------------------------------------------------------------

bool CM_R_InsideAllChildren(cm_node_s* node, const kuBounds& bounds) {
	kuAssert(node != nullptr);
	if (node->axis != -1) {
		// Touching the plane is not straddling: bounds from 0 to 16 fail against a split at 16. A
		// single split below that the bounds miss makes the whole answer false, while a leaf
		// answers true.
		if (bounds[0][node->axis] >= node->dist) {
			return false;
		}
		if (bounds[1][node->axis] <= node->dist) {
			return false;
		}
		if (!CM_R_InsideAllChildren(node->children[0], bounds)) {
			return false;
		}
		if (!CM_R_InsideAllChildren(node->children[1], bounds)) {
			return false;
		}
	}
	return true;
}

// Descends until p's place is found, going down both sides where it must. A given pref is reused
// and has to be unlinked already, because its next is overwritten; with null, AddPolygonToNode is
// left to supply the reference.
void kuCollisionModelManagerLocal::R_FilterPolygonIntoTree(cm_model_s* model, cm_node_s* node, cm_polygonRef_s* pref,
                                                           cm_polygon_s* p) {
	kuAssert(node != nullptr);
	while (node->axis != -1) {
		// Child 0 is the side above dist. A polygon lying flat in the split has both bounds equal
		// to dist and would pass either test; this order puts it in child 0 alone.
		if (node->dist <= p->bounds[0][node->axis]) {
			node = node->children[0];
		} else if (node->dist >= p->bounds[1][node->axis]) {
			node = node->children[1];
		} else {
			// Two fresh leaves both answer true, so a polygon across a new split stays here with
			// one reference. Once a deeper split misses it, it is sent down both sides instead.
			if (CM_R_InsideAllChildren(node->children[0], p->bounds) &&
			    CM_R_InsideAllChildren(node->children[1], p->bounds)) {
				break;
			}
			// the reference in hand goes down child 0 first, so the polygon is in the tree before any
			// new reference is allocated for the copy down child 1
			R_FilterPolygonIntoTree(model, node->children[0], pref, p);
			pref = nullptr;
			node = node->children[1];
		}
	}
	if (pref != nullptr) {
		pref->next = node->polygons;
		node->polygons = pref;
	} else {
		AddPolygonToNode(model, node, p);
	}
}

void kuCollisionModelManagerLocal::R_FilterBrushIntoTree(cm_model_s* model, cm_node_s* node, cm_brushRef_s* pref,
                                                         cm_brush_s* b) {
	kuAssert(node != nullptr);
	while (node->axis != -1) {
		if (node->dist <= b->bounds[0][node->axis]) {
			node = node->children[0];
		} else if (node->dist >= b->bounds[1][node->axis]) {
			node = node->children[1];
		} else {
			if (CM_R_InsideAllChildren(node->children[0], b->bounds) &&
			    CM_R_InsideAllChildren(node->children[1], b->bounds)) {
				break;
			}
			R_FilterBrushIntoTree(model, node->children[0], pref, b);
			// The recursion has already linked this reference into a list. Linking it a second
			// time would overwrite its next and break that list.
			pref = nullptr;
			node = node->children[1];
		}
	}
	if (pref != nullptr) {
		pref->next = node->brushes;
		node->brushes = pref;
	} else {
		AddBrushToNode(model, node, b);
	}
}

namespace {

// The best split candidate on an axis: the record edge nearest the middle of the bounds.
struct splitSearch_t {
	int axis;
	float mins;
	float maxs;
	// Starts at the full size of the axis, more than a value strictly between the bounds can
	// score, so the first such value is accepted.
	float bestDist;
	float best;
	bool found;

	// The score is twice the distance from the middle. Between 0 and 128, 48 scores |80 - 48| = 32
	// and 72 scores |56 - 72| = 16, so 72 wins. On equal scores the value offered first stays.
	void Consider(float v) {
		// A value on a bound is refused: it would give one child no width and leave the other as
		// large as its parent, so splitting would make no progress.
		if (v > mins && v < maxs) {
			const float d = fabsf((maxs - v) - (v - mins));
			if (d < bestDist) {
				bestDist = d;
				best = v;
				found = true;
			}
		}
	}
};

}  // namespace

cm_node_s* kuCollisionModelManagerLocal::R_CreateAxialBSPTree(cm_model_s* model, cm_node_s* node,
                                                              const kuBounds& bounds) {
	const kuVec3 size = bounds[1] - bounds[0];
	// axes by size, largest first; only a strictly larger size moves an axis ahead
	int order[3] = {0, 1, 2};
	for (int i = 1; i < 3; i++) {
		for (int j = i; j > 0 && size[order[j]] > size[order[j - 1]]; j--) {
			const int t = order[j];
			order[j] = order[j - 1];
			order[j - 1] = t;
		}
	}

	bool manyPolygons = false;
	// The references are counted only when even the largest side is under the split size. A
	// crowded small node may then split anyway, with both the size test and the margin test
	// lifted.
	if (size[order[0]] < CM_NODE_SPLIT_SIZE && node->polygons != nullptr) {
		int count = 0;
		for (cm_polygonRef_s* pref = node->polygons; pref != nullptr; pref = pref->next) {
			count++;
		}
		manyPolygons = count > CM_NODE_POLYGON_LIMIT;
	}

	for (int i = 0; i < 3; i++) {
		const int axis = order[i];
		if (size[axis] < CM_NODE_SPLIT_SIZE && !manyPolygons) {
			break;
		}
		splitSearch_t search = {axis, bounds[0][axis], bounds[1][axis], size[axis], 0.0f, false};
		// Ancestors are searched as well, because a straddling reference stays high in the tree
		// while its edges may still cut through this node's box.
		for (cm_node_s* n = node; n != nullptr; n = n->parent) {
			for (cm_brushRef_s* bref = n->brushes; bref != nullptr; bref = bref->next) {
				if (bref->brush != nullptr) {
					search.Consider(bref->brush->bounds[0][axis]);
					search.Consider(bref->brush->bounds[1][axis]);
				}
			}
		}
		for (cm_node_s* n = node; n != nullptr; n = n->parent) {
			for (cm_polygonRef_s* pref = n->polygons; pref != nullptr; pref = pref->next) {
				if (pref->polygon != nullptr) {
					search.Consider(pref->polygon->bounds[0][axis]);
					search.Consider(pref->polygon->bounds[1][axis]);
				}
			}
		}
		if (!search.found) {
			continue;
		}
		const float v = search.best;
		if (!manyPolygons && !(search.maxs - v > CM_NODE_SPLIT_MARGIN && v - search.mins > CM_NODE_SPLIT_MARGIN)) {
			continue;
		}

		cm_node_s* front = AllocNode(model, CM_NODE_BLOCK_SIZE);
		cm_node_s* back = AllocNode(model, CM_NODE_BLOCK_SIZE);
		// The children must read as leaves before any reference is filtered, since the tests and
		// the filters below walk into them and look at axis.
		front->axis = back->axis = -1;
		front->parent = back->parent = node;
		model->numNodes += 2;
		node->children[0] = front;
		node->children[1] = back;
		node->axis = axis;
		node->dist = v;

		// references that no longer straddle every split below their node move down
		for (cm_node_s* n = node; n != nullptr; n = n->parent) {
			// The new split deepens every ancestor's subtree too, so their lists are checked
			// again. Holding the address of the link lets the head and later entries be unlinked
			// the same way.
			cm_polygonRef_s** link = &n->polygons;
			while (*link != nullptr) {
				cm_polygonRef_s* pref = *link;
				if (pref->polygon != nullptr && !CM_R_InsideAllChildren(n, pref->polygon->bounds)) {
					*link = pref->next;
					// Unlinked first, as the filter overwrites next. It cannot land back in this
					// list: the filter stops at n only when the bounds straddle everything below
					// it, which the test above has just ruled out.
					R_FilterPolygonIntoTree(model, n, pref, pref->polygon);
				} else {
					link = &pref->next;
				}
			}
			cm_brushRef_s** blink = &n->brushes;
			while (*blink != nullptr) {
				cm_brushRef_s* bref = *blink;
				if (bref->brush != nullptr && !CM_R_InsideAllChildren(n, bref->brush->bounds)) {
					*blink = bref->next;
					R_FilterBrushIntoTree(model, n, bref, bref->brush);
				} else {
					blink = &bref->next;
				}
			}
		}

		kuBounds frontBounds = bounds;
		kuBounds backBounds = bounds;
		frontBounds[0][axis] = v;
		backBounds[1][axis] = v;
		R_CreateAxialBSPTree(model, front, frontBounds);
		R_CreateAxialBSPTree(model, back, backBounds);
		return node;
	}
	node->axis = -1;
	return node;
}

// Only references hanging on node itself are measured, so they all have to be linked there before
// the call.
cm_node_s* kuCollisionModelManagerLocal::CreateAxialBSPTree(cm_model_s* model, cm_node_s* node) {
	kuBounds bounds;
	bounds.Clear();
	for (cm_polygonRef_s* pref = node->polygons; pref != nullptr; pref = pref->next) {
		if (pref->polygon != nullptr) {
			bounds.AddBounds(pref->polygon->bounds);
		}
	}
	for (cm_brushRef_s* bref = node->brushes; bref != nullptr; bref = bref->next) {
		if (bref->brush != nullptr) {
			bounds.AddBounds(bref->brush->bounds);
		}
	}
	return R_CreateAxialBSPTree(model, node, bounds);
}

static void CM_R_GetNodeBounds(kuBounds* bounds, cm_node_s* node) {
	while (node != nullptr) {
		for (cm_polygonRef_s* pref = node->polygons; pref != nullptr; pref = pref->next) {
			if (pref->polygon != nullptr) {
				bounds->AddBounds(pref->polygon->bounds);
			}
		}
		for (cm_brushRef_s* bref = node->brushes; bref != nullptr; bref = bref->next) {
			if (bref->brush != nullptr) {
				bounds->AddBounds(bref->brush->bounds);
			}
		}
		if (node->axis == -1) {
			break;
		}
		// Child 1 is handled by recursion and child 0 by the loop. The bounds only grow here;
		// clearing them is left to CM_GetNodeBounds.
		CM_R_GetNodeBounds(bounds, node->children[1]);
		node = node->children[0];
	}
}

void CM_GetNodeBounds(kuBounds* bounds, cm_node_s* node) {
	bounds->Clear();
	CM_R_GetNodeBounds(bounds, node);
	if (bounds->IsCleared()) {
		bounds->Zero();
	}
}

int CM_GetNodeContents(cm_node_s* node) {
	int contents = 0;
	while (node != nullptr) {
		for (cm_polygonRef_s* pref = node->polygons; pref != nullptr; pref = pref->next) {
			if (pref->polygon != nullptr) {
				contents |= pref->polygon->contents;
			}
		}
		for (cm_brushRef_s* bref = node->brushes; bref != nullptr; bref = bref->next) {
			if (bref->brush != nullptr) {
				contents |= bref->brush->contents;
			}
		}
		if (node->axis == -1) {
			break;
		}
		contents |= CM_GetNodeContents(node->children[1]);
		node = node->children[0];
	}
	return contents;
}

// ---- hashes ----------------------------------------------------------------

void kuCollisionModelManagerLocal::SetupHash() {
	if (cm_vertexHash == nullptr) {
		cm_vertexHash = Mem_New<kuHashIndex, TAG_COLLISION>(CM_VERTEX_HASH_SIZE, CM_HASH_GRANULARITY);
	}
	if (cm_edgeHash == nullptr) {
		cm_edgeHash = Mem_New<kuHashIndex, TAG_COLLISION>(CM_EDGE_HASH_SIZE, CM_HASH_GRANULARITY);
	}
	for (cm_windingList_s** list : {&cm_windingList, &cm_outList, &cm_tmpList}) {
		if (*list == nullptr) {
			*list = Mem_New<cm_windingList_s, TAG_COLLISION>();
			(*list)->numWindings = 0;
		}
	}
}

void kuCollisionModelManagerLocal::ShutdownHash() {
	Mem_Delete(cm_vertexHash);
	cm_vertexHash = nullptr;
	Mem_Delete(cm_edgeHash);
	cm_edgeHash = nullptr;
	for (cm_windingList_s** list : {&cm_windingList, &cm_outList, &cm_tmpList}) {
		Mem_Delete(*list);
		*list = nullptr;
	}
}

void kuCollisionModelManagerLocal::ClearHash(const kuBounds& bounds) {
	cm_vertexHash->Clear();
	cm_edgeHash->Clear();
	cm_modelBounds = bounds;
}

static int CM_HashVec(const kuVec3& vec) {
	int cell[3];
	for (int i = 0; i < 3; i++) {
		const float n = vec[i] - cm_modelBounds[0][i];
		// Makes cells 4 units wide with borders at 1.5, 5.5 and so on above the low corner, away
		// from whole offsets. An offset of (10, 4, 0) gives cells 3, 1 and 0, so 1 * 64 + 3 + 0 =
		// 67 before the mask. The mask needs a hash size that is a power of two.
		cell[i] = (static_cast<int>(static_cast<double>(n) + 0.5) + 2) >> 2;
	}
	return (cell[1] * 64 + cell[0] + cell[2]) & (CM_VERTEX_HASH_SIZE - 1);
}

static int CM_GrownCapacity(int capacity) {
	// Always at least one larger, even from nothing: 0, 1, 2, 4, 7, 11.
	return static_cast<int>(1.5 * capacity + 1);
}

bool kuCollisionModelManagerLocal::GetVertex(cm_model_s* model, const kuVec3& v, int* vertexNum) {
	kuVec3 vert;
	for (int i = 0; i < 3; i++) {
		const float r = floorf(v[i] + 0.5f);
		// Snapping comes before hashing, so that values a hair to either side of a whole number
		// get the same key and meet in the same chain.
		vert[i] = fabsf(v[i] - r) < CM_VERTEX_SNAP ? r : v[i];
	}
	const int hashKey = CM_HashVec(vert);
	for (int vn = cm_vertexHash->First(hashKey); vn >= 0; vn = cm_vertexHash->Next(vn)) {
		const kuVec3& p = model->vertices[vn].pos;
		if (fabsf(p.z - vert.z) < CM_VERTEX_MERGE && fabsf(p.x - vert.x) < CM_VERTEX_MERGE &&
		    fabsf(p.y - vert.y) < CM_VERTEX_MERGE) {
			*vertexNum = vn;
			return true;
		}
	}
	if (model->numVertices >= model->maxVertices) {
		const int capacity = CM_GrownCapacity(model->maxVertices);
		cm_vertex_s* grown = static_cast<cm_vertex_s*>(Mem_ClearedAlloc(capacity * sizeof(cm_vertex_s), TAG_COLLISION));
		if (grown == nullptr) {
			Mem_OutOfMemory("collision model vertices", capacity * sizeof(cm_vertex_s));
		}
		if (model->vertices != nullptr) {
			memcpy(grown, model->vertices, model->numVertices * sizeof(cm_vertex_s));
			Mem_Free16(model->vertices);
		}
		model->vertices = grown;
		model->maxVertices = capacity;
		cm_vertexHash->ResizeIndex(capacity);
	}
	cm_vertex_s& nv = model->vertices[model->numVertices];
	nv.pos = vert;
	nv.checkcount = 0;
	nv.side = 0;
	nv.sideSet = 0;
	cm_vertexHash->Add(hashKey, model->numVertices);
	*vertexNum = model->numVertices;
	model->numVertices++;
	return false;
}

// Returns true when no new edge was stored. The number in edge is negative when an existing edge
// is used against its direction, and 0 when both ends merge into one vertex. v1num is -1 to have
// v1 looked up, otherwise it must be the index of a stored vertex.
bool kuCollisionModelManagerLocal::GetEdge(cm_model_s* model, const kuVec3& v1, const kuVec3& v2, int* edge,
                                           int v1num) {
	// Number 0 is kept out of use because it has no sign to carry a direction.
	if (model->numEdges == 0) {
		model->numEdges = 1;
	}
	bool found;
	if (v1num != -1) {
		found = true;
	} else {
		found = GetVertex(model, v1, &v1num);
	}
	int v2num;
	// The &= does not short-circuit, so v2 gets its number even when v1 was new.
	found &= GetVertex(model, v2, &v2num);
	if (v1num == v2num) {
		*edge = 0;
		return true;
	}
	// The sum is the same in both directions, so 3 to 7 and 7 to 3 share key 10 and the reverse
	// edge is found.
	const int hashKey = (v1num + v2num) & (CM_EDGE_HASH_SIZE - 1);
	// An edge cannot exist yet if one of its vertices was only just added.
	if (found) {
		for (int e = cm_edgeHash->First(hashKey); e >= 0; e = cm_edgeHash->Next(e)) {
			cm_edge_s& ed = model->edges[e];
			// only the reverse of an edge made by exactly one polygon is shared
			if (ed.numUsers == 1 && ed.vertexNum[0] == v2num && ed.vertexNum[1] == v1num) {
				*edge = -e;
				ed.numUsers++;
				return true;
			}
		}
	}
	if (model->numEdges >= model->maxEdges) {
		// edge 0 is counted before the array exists, so one step may not reach it
		int capacity = CM_GrownCapacity(model->maxEdges);
		while (capacity <= model->numEdges) {
			capacity = CM_GrownCapacity(capacity);
		}
		cm_edge_s* grown = static_cast<cm_edge_s*>(Mem_ClearedAlloc(capacity * sizeof(cm_edge_s), TAG_COLLISION));
		if (grown == nullptr) {
			Mem_OutOfMemory("collision model edges", capacity * sizeof(cm_edge_s));
		}
		if (model->edges != nullptr) {
			memcpy(grown, model->edges, model->maxEdges * sizeof(cm_edge_s));
			Mem_Free16(model->edges);
		}
		model->edges = grown;
		model->maxEdges = capacity;
		cm_edgeHash->ResizeIndex(capacity);
	}
	cm_edge_s& ne = model->edges[model->numEdges];
	ne.vertexNum[0] = v1num;
	ne.vertexNum[1] = v2num;
	ne.internal = 0;
	ne.checkcount = 0;
	ne.side = 0;
	ne.sideSet = 0;
	ne.numUsers = 1;
	ne.normal.Zero();
	cm_edgeHash->Add(hashKey, model->numEdges);
	*edge = model->numEdges;
	model->numEdges++;
	return false;
}
