// The manager's records and slots: allocation from blocks, freeing a model
// through its tree, loading a map's and a named model, the trace-model slot
// and the getters.

#include <cstring>
#include <iterator>
#include <new>

#include "cm/CollisionModel_local.h"
#include "framework/Common.h"
#include "framework/console/CVarSystem.h"
#include "framework/decls/DeclManager.h"
#include "framework/files/FileSystem.h"
#include "framework/files/File_Manifest.h"
#include "kulib/CVar.h"
#include "kulib/Heap.h"
#include "kulib/MapFile.h"
#include "renderer/materials/Material.h"
#include "sys/Sys.h"

// Holds a map's collision models in an array of slots, whose indices serve as the handles that
// loaders and getters share. LoadMap resets the state, allocates the array, prepares the
// trace-model slot and builds the map's models; LoadModel then adds named models, and FreeMap
// releases everything. Nodes and references come from blocks chained to their model, polygons and
// brushes from one pre-sized block or from single allocations, and FreeModel has to tell these
// apart. LoadModel and SetupTrmModel need a loaded map and otherwise just print a message.
kuCollisionModelManagerLocal collisionModelManagerLocal;
kuCollisionModelManager* collisionModelManager = &collisionModelManagerLocal;

static kuCVar preLoad_Collision("preLoad_Collision", "1", CVAR_SYSTEM | CVAR_BOOL | CVAR_STATIC,
                                "preload collision beginlevelload");

namespace {

// The memory comes back zeroed, and callers count on it: the last record of a new node or
// reference block keeps a null link, which ends the free list, and a new slot array starts with
// null entries.
void* CM_Alloc(uint64_t size) {
	void* p = Mem_ClearedAlloc(size, TAG_COLLISION);
	if (p == nullptr) {
		Mem_OutOfMemory("collision model", size);
	}
	return p;
}

}  // namespace

// Releases the name alone. Models and the slot array are freed by FreeMap, which has to run
// earlier.
kuCollisionModelManagerLocal::~kuCollisionModelManagerLocal() {
	mapName.Clear();
}

// ---- records -------------------------------------------------------------

void kuCollisionModelManagerLocal::Clear() {
	// Forgets pointers without freeing what they point to, so it belongs after a release, as in
	// FreeMap, or before the first allocation, as in LoadMap.
	mapName.Clear();
	mapFileTime = 0;
	loaded = 0;
	checkCount = 0;
	maxModels = 0;
	numModels = 0;
	models = nullptr;
	numProcNodes = 0;
	procNodes = nullptr;
	memset(trmPolygonRefs, 0, sizeof(trmPolygonRefs));
	trmBrushRef = nullptr;
	trmMaterial = nullptr;
}

cm_model_s* kuCollisionModelManagerLocal::AllocModel() {
	void* block = CM_Alloc(sizeof(cm_model_s));
	// Built in place on raw memory, which is why FreeModel calls the destructor by hand before it
	// returns the block.
	return new (block) cm_model_s;
}

// Takes a node from the newest block and starts another block when that one is used up; blockSize
// matters only then. Free nodes are chained through their parent field: with blockSize 4 the chain
// is 0, 1, 2, 3, null, and the fifth call allocates again. Testing the newest block is enough,
// since a block is added only once the one before it is empty.
cm_node_s* kuCollisionModelManagerLocal::AllocNode(cm_model_s* model, int blockSize) {
	if (model->nodeBlocks == nullptr || model->nodeBlocks->nextNode == nullptr) {
		if (blockSize < 1) {
			blockSize = 1;
		}
		cm_nodeBlock_s* block = static_cast<cm_nodeBlock_s*>(
		    CM_Alloc(sizeof(cm_nodeBlock_s) + static_cast<uint64_t>(blockSize) * sizeof(cm_node_s)));
		cm_node_s* nodes = reinterpret_cast<cm_node_s*>(block + 1);
		for (int i = 0; i < blockSize - 1; i++) {
			nodes[i].parent = &nodes[i + 1];
		}
		block->nextNode = nodes;
		block->next = model->nodeBlocks;
		model->nodeBlocks = block;
	}
	cm_node_s* node = model->nodeBlocks->nextNode;
	model->nodeBlocks->nextNode = node->parent;
	// Wipes the free-list link out of parent, after the line above has read it. It also leaves
	// axis at 0, which reads as a split node, so a caller that wants a leaf must set axis to -1.
	memset(node, 0, sizeof(*node));
	return node;
}

// Works like AllocNode, with the free list running through next. The caller links the reference
// into a node and counts it; numPolygonRefs does not change here.
cm_polygonRef_s* kuCollisionModelManagerLocal::AllocPolygonReference(cm_model_s* model, int blockSize) {
	if (model->polygonRefBlocks == nullptr || model->polygonRefBlocks->nextRef == nullptr) {
		if (blockSize < 1) {
			blockSize = 1;
		}
		cm_polygonRefBlock_s* block = static_cast<cm_polygonRefBlock_s*>(
		    CM_Alloc(sizeof(cm_polygonRefBlock_s) + static_cast<uint64_t>(blockSize) * sizeof(cm_polygonRef_s)));
		cm_polygonRef_s* refs = reinterpret_cast<cm_polygonRef_s*>(block + 1);
		for (int i = 0; i < blockSize - 1; i++) {
			refs[i].next = &refs[i + 1];
		}
		block->nextRef = refs;
		block->next = model->polygonRefBlocks;
		model->polygonRefBlocks = block;
	}
	// The link has to be taken off the free list before next is cleared, or the rest of the block
	// would be lost to later calls.
	cm_polygonRef_s* ref = model->polygonRefBlocks->nextRef;
	model->polygonRefBlocks->nextRef = ref->next;
	ref->next = nullptr;
	ref->polygon = nullptr;
	return ref;
}

cm_brushRef_s* kuCollisionModelManagerLocal::AllocBrushReference(cm_model_s* model, int blockSize) {
	if (model->brushRefBlocks == nullptr || model->brushRefBlocks->nextRef == nullptr) {
		if (blockSize < 1) {
			blockSize = 1;
		}
		cm_brushRefBlock_s* block = static_cast<cm_brushRefBlock_s*>(
		    CM_Alloc(sizeof(cm_brushRefBlock_s) + static_cast<uint64_t>(blockSize) * sizeof(cm_brushRef_s)));
		cm_brushRef_s* refs = reinterpret_cast<cm_brushRef_s*>(block + 1);
		for (int i = 0; i < blockSize - 1; i++) {
			refs[i].next = &refs[i + 1];
		}
		block->nextRef = refs;
		block->next = model->brushRefBlocks;
		model->brushRefBlocks = block;
	}
	cm_brushRef_s* ref = model->brushRefBlocks->nextRef;
	model->brushRefBlocks->nextRef = ref->next;
	ref->next = nullptr;
	ref->brush = nullptr;
	return ref;
}

void kuCollisionModelManagerLocal::AddPolygonToNode(cm_model_s* model, cm_node_s* node, cm_polygon_s* p) {
	// Small models stay small: the first eight references ask for a block of 8, and from the ninth
	// on, when the count has reached 8, a new block holds 256.
	cm_polygonRef_s* pref = AllocPolygonReference(model, model->numPolygonRefs < 8 ? 8 : 256);
	pref->polygon = p;
	pref->next = node->polygons;
	node->polygons = pref;
	model->numPolygonRefs++;
}

void kuCollisionModelManagerLocal::AddBrushToNode(cm_model_s* model, cm_node_s* node, cm_brush_s* b) {
	cm_brushRef_s* bref = AllocBrushReference(model, model->numBrushRefs < 8 ? 8 : 256);
	bref->brush = b;
	// Puts the reference at the head of the node's list, so brushes are met in the reverse of the
	// order they were added.
	bref->next = node->brushes;
	node->brushes = bref;
	model->numBrushRefs++;
}

// Records are carved at 8-byte steps from a pre-sized block, which keeps their pointers aligned.
static int CM_Carved(int size) {
	// Rounds up to a multiple of 8: 52 becomes 56, and 56 stays 56.
	return (size + 7) & ~7;
}

// Whether a record lies in the block that follows header: only records allocated alone are freed alone.
template <class block_t>
static bool CM_InBlock(const block_t* header, const void* record) {
	if (header == nullptr) {
		return false;
	}
	const uint8_t* start = reinterpret_cast<const uint8_t*>(header + 1);
	// header->next is the first byte not yet handed out, so records carved from the block lie
	// below it. A null header means the model has no such block and the record was allocated
	// alone.
	return static_cast<const uint8_t*>(record) >= start && static_cast<const uint8_t*>(record) < header->next;
}

// Returns a record with room for numEdges edge numbers but does not store numEdges in it; the
// caller must, because FreePolygon reads it back. One edge number is part of the type, so 4 edges
// need the type plus 3 ints, and 0 or 1 edge needs just the type.
cm_polygon_s* kuCollisionModelManagerLocal::AllocPolygon(cm_model_s* model, int numEdges) {
	const int size = CM_PolygonBytes(numEdges);
	// the record type holds one edge number itself; never hand out less than the type
	const uint64_t bytes = sizeof(cm_polygon_s) + static_cast<uint64_t>(numEdges > 1 ? numEdges - 1 : 0) * sizeof(int);
	cm_polygon_s* poly;
	cm_polygonBlock_s* block = model->polygonBlock;
	// The rounded size is compared because that is what gets taken. When the block is too short
	// the record gets its own allocation, so one model can hold both kinds.
	if (block != nullptr && block->bytesRemaining >= CM_Carved(static_cast<int>(bytes))) {
		poly = reinterpret_cast<cm_polygon_s*>(block->next);
		block->next += CM_Carved(static_cast<int>(bytes));
		block->bytesRemaining -= CM_Carved(static_cast<int>(bytes));
	} else {
		poly = static_cast<cm_polygon_s*>(CM_Alloc(bytes));
	}
	model->numPolygons++;
	model->polygonMemory += size;
	return poly;
}

// Same scheme as AllocPolygon, with planes in place of edge numbers: the type holds one plane, so
// 6 planes need the type plus 5. The caller sets numPlanes, which FreeBrush uses for its
// accounting.
cm_brush_s* kuCollisionModelManagerLocal::AllocBrush(cm_model_s* model, int numPlanes) {
	const int size = CM_BrushBytes(numPlanes);
	const uint64_t bytes =
	    sizeof(cm_brush_s) + static_cast<uint64_t>(numPlanes > 1 ? numPlanes - 1 : 0) * sizeof(kuPlane);
	cm_brush_s* brush;
	cm_brushBlock_s* block = model->brushBlock;
	if (block != nullptr && block->bytesRemaining >= CM_Carved(static_cast<int>(bytes))) {
		brush = reinterpret_cast<cm_brush_s*>(block->next);
		block->next += CM_Carved(static_cast<int>(bytes));
		block->bytesRemaining -= CM_Carved(static_cast<int>(bytes));
	} else {
		brush = static_cast<cm_brush_s*>(CM_Alloc(bytes));
	}
	model->numBrushes++;
	model->brushMemory += size;
	return brush;
}

void kuCollisionModelManagerLocal::FreePolygon(cm_model_s* model, cm_polygon_s* poly) {
	model->numPolygons--;
	// Must come before the release, since it reads the edge count out of the record.
	model->polygonMemory -= CM_PolygonBytes(poly->numEdges);
	// Space carved from the block is not reusable one record at a time; it goes back when
	// FreeModel releases the whole block.
	if (!CM_InBlock(model->polygonBlock, poly)) {
		Mem_Free16(poly);
	}
}

void kuCollisionModelManagerLocal::FreeBrush(cm_model_s* model, cm_brush_s* brush) {
	model->numBrushes--;
	model->brushMemory -= CM_BrushBytes(brush->numPlanes);
	if (!CM_InBlock(model->brushBlock, brush)) {
		Mem_Free16(brush);
	}
}

// Clears the references to p below node, so that FreeTree_r does not meet a freed polygon again.
// It follows p's bounds down the tree and ends a branch at the first match, so a node is not
// searched further below a hit.
static void CM_RemovePolygonReferences_r(cm_node_s* node, cm_polygon_s* p) {
	while (node != nullptr) {
		cm_polygonRef_s* pref;
		for (pref = node->polygons; pref != nullptr; pref = pref->next) {
			if (pref->polygon == p) {
				pref->polygon = nullptr;
				return;
			}
		}
		if (node->axis == -1) {
			return;
		}
		// children[0] is the side above the split and children[1] the side below. With dist 64,
		// bounds 100 to 120 go to children[0] and 10 to 20 to children[1]; 50 to 100 straddles,
		// and so do bounds that just touch 64, so both sides are searched.
		if (node->dist < p->bounds[0][node->axis]) {
			node = node->children[0];
		} else if (node->dist > p->bounds[1][node->axis]) {
			node = node->children[1];
		} else {
			CM_RemovePolygonReferences_r(node->children[1], p);
			node = node->children[0];
		}
	}
}

// The brush counterpart of CM_RemovePolygonReferences_r, with the same descent by bounds and the
// same stop at the first match on a branch.
static void CM_RemoveBrushReferences_r(cm_node_s* node, cm_brush_s* b) {
	while (node != nullptr) {
		cm_brushRef_s* bref;
		for (bref = node->brushes; bref != nullptr; bref = bref->next) {
			if (bref->brush == b) {
				bref->brush = nullptr;
				return;
			}
		}
		if (node->axis == -1) {
			return;
		}
		if (node->dist < b->bounds[0][node->axis]) {
			node = node->children[0];
		} else if (node->dist > b->bounds[1][node->axis]) {
			node = node->children[1];
		} else {
			CM_RemoveBrushReferences_r(node->children[1], b);
			node = node->children[0];
		}
	}
}

// Frees the polygons and brushes below node and empties the lists; nodes and references stay in
// their blocks until FreeModel releases those. headNode remains the root through the recursion,
// because a record can be referenced from any part of the tree.
void kuCollisionModelManagerLocal::FreeTree_r(cm_model_s* model, cm_node_s* headNode, cm_node_s* node) {
	for (cm_polygonRef_s* pref = node->polygons; pref != nullptr; pref = node->polygons) {
		// Copied first, since the search from headNode may null this very reference.
		cm_polygon_s* p = pref->polygon;
		if (p != nullptr) {
			CM_RemovePolygonReferences_r(headNode, p);
			FreePolygon(model, p);
		}
		node->polygons = pref->next;
	}
	for (cm_brushRef_s* bref = node->brushes; bref != nullptr; bref = node->brushes) {
		cm_brush_s* b = bref->brush;
		if (b != nullptr) {
			CM_RemoveBrushReferences_r(headNode, b);
			FreeBrush(model, b);
		}
		node->brushes = bref->next;
	}
	if (node->axis != -1) {
		if (node->children[0] != nullptr) {
			FreeTree_r(model, headNode, node->children[0]);
			// Later searches from headNode end here instead of walking a subtree that is already
			// emptied.
			node->children[0] = nullptr;
		}
		if (node->children[1] != nullptr) {
			FreeTree_r(model, headNode, node->children[1]);
			node->children[1] = nullptr;
		}
	}
}

// Leaves one reference per polygon and brush: a tree read from a cache may hold a record twice, or where
// its bounds would not lead the reference search, and each record must be freed exactly once.
static void CM_MarkReferences_r(cm_node_s* node, bool owner) {
	// The first pass writes this value into each referenced record, which overrides whatever stamp
	// it had. In the second pass the first reference turns it into owned, and later references
	// find owned and are nulled. A polygon held by nodes A and B thus keeps just the reference
	// that is reached first.
	const int seen = 0x7ffffffe;
	const int owned = 0x7fffffff;
	while (node != nullptr) {
		for (cm_polygonRef_s* pref = node->polygons; pref != nullptr; pref = pref->next) {
			if (pref->polygon == nullptr) {
				continue;
			}
			if (!owner) {
				pref->polygon->checkcount = seen;
			} else if (pref->polygon->checkcount == seen) {
				pref->polygon->checkcount = owned;
			} else {
				pref->polygon = nullptr;
			}
		}
		for (cm_brushRef_s* bref = node->brushes; bref != nullptr; bref = bref->next) {
			if (bref->brush == nullptr) {
				continue;
			}
			if (!owner) {
				bref->brush->checkcount = seen;
			} else if (bref->brush->checkcount == seen) {
				bref->brush->checkcount = owned;
			} else {
				bref->brush = nullptr;
			}
		}
		if (node->axis == -1) {
			return;
		}
		CM_MarkReferences_r(node->children[1], owner);
		node = node->children[0];
	}
}

// Releases a model and all it owns; the pointer is dead afterwards and the caller must null its
// slot. The order matters: the tree walk reads nodes and references that live in the blocks, and
// FreePolygon and FreeBrush look at the polygon and brush block headers, so the blocks go after
// the walk.
void kuCollisionModelManagerLocal::FreeModel(cm_model_s* model) {
	if (model->node != nullptr) {
		CM_MarkReferences_r(model->node, false);
		CM_MarkReferences_r(model->node, true);
		FreeTree_r(model, model->node, model->node);
	}
	for (cm_polygonRefBlock_s* b = model->polygonRefBlocks; b != nullptr;) {
		// Read before the release, because the link is stored inside the block being freed.
		cm_polygonRefBlock_s* next = b->next;
		Mem_Free16(b);
		b = next;
	}
	for (cm_brushRefBlock_s* b = model->brushRefBlocks; b != nullptr;) {
		cm_brushRefBlock_s* next = b->next;
		Mem_Free16(b);
		b = next;
	}
	for (cm_nodeBlock_s* b = model->nodeBlocks; b != nullptr;) {
		cm_nodeBlock_s* next = b->next;
		Mem_Free16(b);
		b = next;
	}
	Mem_Free16(model->polygonBlock);
	Mem_Free16(model->brushBlock);
	Mem_Free16(model->edges);
	Mem_Free16(model->vertices);
	// Destroys members such as the name while their memory still exists; the release below knows
	// nothing of them.
	model->~cm_model_s();
	Mem_Free16(model);
}

// Returns the lowest matching slot, or -1. Empty slots are skipped, and slots at or above
// numModels are not looked at.
int kuCollisionModelManagerLocal::FindModel(const char* name) const {
	for (int i = 0; i < numModels; i++) {
		if (models[i] != nullptr && models[i]->name.Icmp(name) == 0) {
			return i;
		}
	}
	return -1;
}

// Walks the tree and returns the polygon with that zero-based number, or null if the walk meets
// fewer. Despite being const it raises checkCount and writes stamps into the polygons, so two
// walks over a model must not overlap.
cm_polygon_s* kuCollisionModelManagerLocal::PolygonByNumber(const cm_model_s* model, int polygonNum) const {
	if (polygonNum < 0 || model->node == nullptr) {
		return nullptr;
	}
	// pre-order of first references, as the files list them; each polygon counted once by its stamp
	const int stamp = ++const_cast<kuCollisionModelManagerLocal*>(this)->checkCount;
	int count = 0;
	cm_node_s* stack[CM_MAX_NODE_DEPTH * 2 + 2];
	int depth = 0;
	stack[depth++] = model->node;
	while (depth > 0) {
		cm_node_s* node = stack[--depth];
		for (cm_polygonRef_s* pref = node->polygons; pref != nullptr; pref = pref->next) {
			cm_polygon_s* p = pref->polygon;
			if (p == nullptr || p->checkcount == stamp) {
				continue;
			}
			p->checkcount = stamp;
			// Counts distinct polygons: for number 2 the third newly stamped one is returned,
			// however many repeated references were passed on the way.
			if (count++ == polygonNum) {
				return p;
			}
		}
		// A step removes one entry and adds at most two, so the stack grows by one per level. If
		// there is no room for both children, that subtree is left out of the count.
		if (node->axis != -1 && depth + 2 <= static_cast<int>(std::size(stack))) {
			// Pushed first so that children[0] is popped first, which gives the pre-order. Neither
			// child is tested for null, so a split node must have both.
			stack[depth++] = node->children[1];
			stack[depth++] = node->children[0];
		}
	}
	return nullptr;
}

// ---- the trace-model slot --------------------------------------------------

void kuCollisionModelManagerLocal::SetupTrmModelStructure() {
	// Makes the slot's model once per map, with room for the largest trace model, so that
	// SetupTrmModel can refill it without allocating.
	cm_model_s* model = AllocModel();
	kuAssert(models != nullptr);
	// Stored before the rest is built, so that FreeTrmModelStructure can find the model if a later
	// step fails.
	models[CM_TRACE_MODEL_HANDLE] = model;
	model->node = AllocNode(model, 1);
	// The root is the sole node. AllocNode leaves axis at 0, which tree walks would take for a
	// split with two null children.
	model->node->axis = -1;

	model->maxVertices = CM_MAX_TRM_VERTICES;
	model->vertices = static_cast<cm_vertex_s*>(CM_Alloc(CM_MAX_TRM_VERTICES * sizeof(cm_vertex_s)));
	model->maxEdges = CM_MAX_TRM_EDGES;
	model->edges = static_cast<cm_edge_s*>(CM_Alloc(CM_MAX_TRM_EDGES * sizeof(cm_edge_s)));

	trmMaterial = declManager->FindMaterial("_tracemodel", false);
	if (trmMaterial == nullptr) {
		common->FatalError("_tracemodel material not found");
	}

	for (int i = 0; i < CM_MAX_TRM_POLYGONS; i++) {
		// The first call makes a block of CM_MAX_TRM_POLYGONS references and the later ones draw
		// from it. They are kept in trmPolygonRefs and not yet linked to the root, so the slot
		// starts out empty.
		trmPolygonRefs[i] = AllocPolygonReference(model, CM_MAX_TRM_POLYGONS);
		cm_polygon_s* poly = AllocPolygon(model, CM_MAX_TRM_POLYGON_EDGES);
		trmPolygonRefs[i]->polygon = poly;
		poly->bounds.Clear();
		poly->checkcount = 0;
		// Sets every contents bit; SetupTrmModel leaves this value as it is.
		poly->contents = -1;
		poly->material = trmMaterial;
		poly->plane = kuPlane(0, 0, 0, 0);
		poly->numEdges = 0;
	}
	trmBrushRef = AllocBrushReference(model, 1);
	cm_brush_s* brush = AllocBrush(model, CM_MAX_TRM_BRUSH_PLANES);
	trmBrushRef->brush = brush;
	brush->primitiveNum = 0;
	brush->bounds.Clear();
	brush->checkcount = 0;
	brush->contents = -1;
	brush->material = trmMaterial;
	brush->numPlanes = 0;
}

// Does nothing if the slot is empty, so it can follow a set-up that did not get as far as storing
// its model. The entries of trmPolygonRefs point into blocks that FreeModel releases, so they must
// not be used again until a new set-up; FreeMap's Clear wipes them.
void kuCollisionModelManagerLocal::FreeTrmModelStructure() {
	kuAssert(models != nullptr);
	cm_model_s* model = models[CM_TRACE_MODEL_HANDLE];
	if (model == nullptr) {
		return;
	}
	// the polygons and the brush hang off the slot's own references, not the tree
	for (int i = 0; i < CM_MAX_TRM_POLYGONS; i++) {
		if (trmPolygonRefs[i] != nullptr && trmPolygonRefs[i]->polygon != nullptr) {
			FreePolygon(model, trmPolygonRefs[i]->polygon);
			trmPolygonRefs[i]->polygon = nullptr;
		}
	}
	if (trmBrushRef != nullptr && trmBrushRef->brush != nullptr) {
		FreeBrush(model, trmBrushRef->brush);
		trmBrushRef->brush = nullptr;
	}
	// a set-up cut short by an error may have no root yet
	if (model->node != nullptr) {
		model->node->polygons = nullptr;
		model->node->brushes = nullptr;
	}
	FreeModel(model);
	models[CM_TRACE_MODEL_HANDLE] = nullptr;
}

// Rewrites the shared slot with the given shape and returns its fixed handle, also when it
// refuses. A second call replaces the first shape, so the handle stands for the latest one. A null
// material selects the default found during set-up.
int kuCollisionModelManagerLocal::SetupTrmModel(const kuTraceModel& trm, const kuMaterial* material) {
	if (models == nullptr || models[CM_TRACE_MODEL_HANDLE] == nullptr) {
		common->Printf("kuCollisionModelManagerLocal::SetupTrmModel: no map loaded\n");
		return CM_TRACE_MODEL_HANDLE;
	}
	if (material == nullptr) {
		material = trmMaterial;
	}
	cm_model_s* model = models[CM_TRACE_MODEL_HANDLE];
	// Unlinks the previous shape before the early return below, so an invalid or polygon-free
	// trace model leaves a root with nothing in it. The records themselves stay reachable through
	// trmPolygonRefs and trmBrushRef.
	model->node->brushes = nullptr;
	model->node->polygons = nullptr;
	if (trm.type == TRMSHAPE_INVALID || trm.numPolys == 0) {
		return CM_TRACE_MODEL_HANDLE;
	}

	// a trace model holds at most what the slot was made for, but its counts are public fields
	const int numVerts = trm.numVerts < CM_MAX_TRM_VERTICES ? trm.numVerts : CM_MAX_TRM_VERTICES;
	// One less than the array size because index 0 is not filled: an array of 33 would take edges
	// 1 to 32.
	const int numEdges = trm.numEdges < CM_MAX_TRM_EDGES - 1 ? trm.numEdges : CM_MAX_TRM_EDGES - 1;
	const int numPolys = trm.numPolys < CM_MAX_TRM_POLYGONS ? trm.numPolys : CM_MAX_TRM_POLYGONS;

	model->numVertices = numVerts;
	for (int i = 0; i < numVerts; i++) {
		model->vertices[i].pos = trm.verts[i];
		model->vertices[i].sideSet = 0;
	}
	model->numEdges = numEdges;
	// Edges count from 1 since polygons store them with a sign for direction, and 0 could not
	// carry one.
	for (int i = 1; i <= numEdges; i++) {
		cm_edge_s& e = model->edges[i];
		e.vertexNum[0] = trm.edges[i].v[0];
		e.vertexNum[1] = trm.edges[i].v[1];
		e.normal = trm.edges[i].normal;
		e.internal = 0;
		e.sideSet = 0;
	}
	for (int i = 0; i < numPolys; i++) {
		cm_polygon_s* poly = trmPolygonRefs[i]->polygon;
		const trmPolygon_t& tp = trm.polys[i];
		poly->numEdges = tp.numEdges < CM_MAX_TRM_POLYGON_EDGES ? tp.numEdges : CM_MAX_TRM_POLYGON_EDGES;
		for (int j = 0; j < poly->numEdges; j++) {
			poly->edges[j] = tp.edges[j];
		}
		poly->plane.SetNormal(tp.normal);
		poly->plane.SetDist(tp.dist);
		poly->bounds = tp.bounds;
		poly->material = material;
		// Linking at the head reverses the order: three polygons end up as 2, 1, 0. Polygons
		// beyond numPolys stay unlinked and keep old data.
		trmPolygonRefs[i]->next = model->node->polygons;
		model->node->polygons = trmPolygonRefs[i];
	}
	// Only a convex shape is the solid bounded by its polygon planes, so other shapes get polygons
	// and no brush. The planes are copied from the records filled above, so this has to follow
	// that loop.
	if (trm.isConvex) {
		cm_brush_s* brush = trmBrushRef->brush;
		brush->numPlanes = numPolys;
		for (int i = 0; i < numPolys; i++) {
			brush->planes[i] = trmPolygonRefs[i]->polygon->plane;
		}
		brush->bounds = trm.bounds;
		brush->material = material;
		trmBrushRef->next = nullptr;
		model->node->brushes = trmBrushRef;
	}
	model->bounds = trm.bounds;
	model->isConvex = trm.isConvex;
	return CM_TRACE_MODEL_HANDLE;
}

// ---- map and models ------------------------------------------------------

void kuCollisionModelManagerLocal::LoadMap(const kuMapFile* mapFile) {
	// The code below uses mapFile without another test, so it relies on Error not returning.
	if (mapFile == nullptr) {
		common->Error("kuCollisionModelManagerLocal::LoadMap: NULL mapFile");
	}
	// The same name with the same file time keeps what is loaded, including models added later by
	// LoadModel. A changed time falls through to a full release and rebuild.
	if (loaded && mapName.Icmp(mapFile->name.c_str()) == 0) {
		if (mapFile->fileTime == mapFileTime) {
			common->DPrintf("Using loaded version\n");
			return;
		}
		common->DPrintf("Reloading modified map\n");
	}
	if (loaded) {
		collisionModelManager->FreeMap();
	}
	Clear();
	maxModels = CM_MAX_MODELS;
	numModels = 0;
	// One entry beyond CM_MAX_MODELS; the cleared memory marks all slots as empty.
	models = static_cast<cm_model_s**>(CM_Alloc((CM_MAX_MODELS + 1) * sizeof(cm_model_s*)));
	// from here on FreeMap can undo whatever an error leaves behind
	loaded = 1;
	mapName = "";
	// The map's own name and time are set only after BuildModels. A load that breaks off in
	// between therefore does not pass for a finished one at the next call.
	mapFileTime = -1;

	SetupHash();
	common->UpdateLevelLoadPacifier();
	SetupTrmModelStructure();
	common->UpdateLevelLoadPacifier();
	BuildModels(mapFile);
	common->UpdateLevelLoadPacifier();

	mapName = mapFile->name;
	mapFileTime = mapFile->fileTime;
	ShutdownHash();
}

void kuCollisionModelManagerLocal::FreeMap() {
	// Without a slot array there is nothing to release, and resetting the fields is enough.
	if (!loaded || models == nullptr) {
		Clear();
		return;
	}
	// Runs to maxModels, not numModels, so a model stored before the count was raised is freed as
	// well. The extra entry at index maxModels lies outside this loop.
	for (int i = 0; i < maxModels; i++) {
		if (models[i] != nullptr) {
			FreeModel(models[i]);
			models[i] = nullptr;
		}
	}
	// Needs the slot array, so it comes before the array's release; FreeProcNodes likewise
	// precedes Clear, which drops the procNodes pointer.
	FreeTrmModelStructure();
	Mem_Free16(models);
	FreeProcNodes();
	Clear();
	// A load cut short does not reach the ShutdownHash at the end of LoadMap, so it is done here
	// too.
	ShutdownHash();
}

// Loads the collision models named in the map's manifest ahead of use. It needs LoadMap first,
// since LoadModel refuses without a map. A disabled cvar or a manifest that fails to load ends it
// silently.
void kuCollisionModelManagerLocal::Preload(const char* name) {
	if (!preLoad_Collision.GetBool()) {
		return;
	}
	kuStr manifestName = name;
	manifestName.Replace("game/", "maps/");
	// Repairs names that already had the folder: maps/game/a becomes maps/maps/a in the line above
	// and maps/a here.
	manifestName.Replace("maps/maps/", "maps/");
	manifestName.SetFileExtension(".preload");
	kuPreloadManifest manifest;
	if (!manifest.LoadManifest(manifestName.c_str())) {
		return;
	}
	common->Printf("Preloading collision models...\n");
	const int start = Sys_Milliseconds();
	int numLoaded = 0;
	for (int i = 0; i < manifest.NumResources(); i++) {
		const preloadEntry_s& p = manifest.GetPreloadEntry(i);
		if (p.resType == PRELOAD_COLLISION) {
			collisionModelManager->LoadModel(p.resourceName.c_str());
			// Counts the collision entries requested, whatever LoadModel returned for them.
			numLoaded++;
		}
	}
	const int end = Sys_Milliseconds();
	common->Printf("%05d collision models preloaded ( or were already loaded ) in %5.1f seconds\n", numLoaded,
	               (end - start) * 0.001);
	common->Printf("----------------------------------------\n");
}

bool kuCollisionModelManagerLocal::CacheName(const char* folder, const char* name, const char* ext, kuStr& cacheName) {
	// Cleared first, so a refused name leaves an empty result and not the caller's old text. The
	// test for two dots is on the whole string, so a name like a..b is refused too.
	cacheName.Clear();
	// a name from map data must not lead the cache out of its folder
	if (name == nullptr || name[0] == '/' || name[0] == '\\' || strstr(name, "..") != nullptr ||
	    strchr(name, ':') != nullptr) {
		return false;
	}
	cacheName = folder;
	cacheName.AppendPath(name);
	cacheName.SetFileExtension(ext);
	return true;
}

bool kuCollisionModelManagerLocal::ModelCacheName(const char* modelName, kuStr& cacheName) {
	return CacheName("generated/collision/", modelName, "bcmodel", cacheName);
}

// Returns the handle of a named model, loading it if needed. It tries the loaded slots, then the
// binary cache, then a collision file, then the render model, and stops at the first that
// succeeds. Failure gives 0, which is also the index of the first slot, so the number alone does
// not tell the two apart.
int kuCollisionModelManagerLocal::LoadModel(const char* modelName) {
	if (!loaded || models == nullptr) {
		common->Printf("kuCollisionModelManagerLocal::LoadModel: no map loaded\n");
		return 0;
	}
	const int handle = FindModel(modelName);
	if (handle >= 0) {
		return handle;
	}
	if (numModels >= CM_MAX_MODELS) {
		common->Error("kuCollisionModelManagerLocal::LoadModel: no free slots\n");
	}
	kuStr cacheName;
	const bool cached = ModelCacheName(modelName, cacheName);
	// Stays -1 for an empty name. The stamp goes to both the cache reader and the cache writer, so
	// the two work from the same source time.
	int64_t sourceTimeStamp = -1;
	if (modelName[0] != '\0') {
		fileSystem->ReadFile(modelName, nullptr, &sourceTimeStamp);
	}
	if (cached) {
		cm_model_s* model = LoadBinaryModel(cacheName.c_str(), sourceTimeStamp);
		if (model != nullptr) {
			models[numModels] = model;
			if (cvarSystem->GetCVarBool("fs_buildresources")) {
				fileSystem->AddCollisionPreload(modelName);
			}
			// The handle is the old count: with 3 models loaded, slot 3 is filled, 3 is returned
			// and numModels becomes 4.
			return numModels++;
		}
	}

	if (LoadCollisionModelFile(modelName, 0)) {
		// LoadCollisionModelFile places its models in slots itself, so the handle is looked up by
		// name. If the file held other models, the warning is given and the render model is tried.
		const int found = FindModel(modelName);
		if (found >= 0) {
			// A name that CacheName refused has no path to write to.
			if (cached) {
				WriteBinaryModel(models[found], cacheName.c_str(), sourceTimeStamp);
			}
			return found;
		}
		common->Warning("kuCollisionModelManagerLocal::LoadModel: collision file for '%s' contains different model",
		                modelName);
	}
	cm_model_s* model = LoadRenderModel(modelName);
	if (model != nullptr) {
		models[numModels] = model;
		return numModels++;
	}
	return 0;
}

// ---- getters -------------------------------------------------------------

bool kuCollisionModelManagerLocal::ValidHandle(int model, const char* getter) const {
	// Stricter than the test in ModelInfo: with numModels at 3, handles 0 to 2 pass. The null test
	// on models has to precede the indexing. Getters return failure without touching their output
	// when this refuses.
	if (model < 0 || model > CM_MAX_MODELS || model >= numModels || models == nullptr || models[model] == nullptr) {
		common->Printf("kuCollisionModelManagerLocal::%s: invalid model handle\n", getter);
		return false;
	}
	return true;
}

const char* kuCollisionModelManagerLocal::GetModelName(int model) const {
	if (!ValidHandle(model, "GetModelName")) {
		return "";
	}
	// Points into the model's own string, so it is valid only while the model is loaded and its
	// name unchanged.
	return models[model]->name.c_str();
}

bool kuCollisionModelManagerLocal::GetModelBounds(int model, kuBounds& bounds) const {
	if (!ValidHandle(model, "GetModelBounds")) {
		return false;
	}
	bounds = models[model]->bounds;
	return true;
}

bool kuCollisionModelManagerLocal::GetModelContents(int model, int& contents) const {
	if (!ValidHandle(model, "GetModelContents")) {
		return false;
	}
	contents = models[model]->contents;
	return true;
}

bool kuCollisionModelManagerLocal::GetModelVertex(int model, int vertexNum, kuVec3& vertex) const {
	if (!ValidHandle(model, "GetModelVertex")) {
		return false;
	}
	if (vertexNum < 0 || vertexNum >= models[model]->numVertices) {
		common->Printf("kuCollisionModelManagerLocal::GetModelVertex: invalid vertex number\n");
		return false;
	}
	vertex = models[model]->vertices[vertexNum].pos;
	return true;
}

// A negative number names the same edge as its positive twin, and start and end come back in
// stored order for both. With numEdges at 5, numbers -4 to 4 pass the range test.
bool kuCollisionModelManagerLocal::GetModelEdge(int model, int edgeNum, kuVec3& start, kuVec3& end) const {
	if (!ValidHandle(model, "GetModelEdge")) {
		return false;
	}
	const cm_model_s* m = models[model];
	// the magnitude of the most negative int does not exist; it is out of range anyway
	if (edgeNum <= -m->numEdges || edgeNum >= m->numEdges) {
		common->Printf("kuCollisionModelManagerLocal::GetModelEdge: invalid edge number\n");
		return false;
	}
	const cm_edge_s& e = m->edges[edgeNum < 0 ? -edgeNum : edgeNum];
	if (e.vertexNum[0] >= m->numVertices || e.vertexNum[1] >= m->numVertices) {
		// edge 0 of a model without vertices
		common->Printf("kuCollisionModelManagerLocal::GetModelEdge: invalid edge number\n");
		return false;
	}
	start = m->vertices[e.vertexNum[0]].pos;
	end = m->vertices[e.vertexNum[1]].pos;
	return true;
}

// Rebuilds the polygon's outline from its edges, one point per edge. polygonNum is the position in
// the walk of PolygonByNumber, so each call searches the tree again from the root.
bool kuCollisionModelManagerLocal::GetModelPolygon(int model, int polygonNum, kuFixedWinding& winding) const {
	if (!ValidHandle(model, "GetModelPolygon")) {
		return false;
	}
	const cm_model_s* m = models[model];
	const cm_polygon_s* poly = PolygonByNumber(m, polygonNum);
	if (poly == nullptr) {
		common->Printf("kuCollisionModelManagerLocal::GetModelPolygon: invalid polygon number\n");
		return false;
	}
	winding.Clear();
	for (int i = 0; i < poly->numEdges; i++) {
		const int edgeNum = poly->edges[i];
		const cm_edge_s& e = m->edges[edgeNum < 0 ? -edgeNum : edgeNum];
		// Points beyond the winding's capacity are dropped, and the call still reports success.
		if (winding.GetNumPoints() < MAX_POINTS_ON_WINDING) {
			// Takes the vertex where the edge starts in the polygon's direction, which for a
			// negative number is the stored end. With edge 3 as 7 to 8 and edge 5 as 9 to 8, the
			// list 3, -5 gives points 7 and 8.
			winding.AddPoint(kuVec5(m->vertices[e.vertexNum[edgeNum < 0 ? 1 : 0]].pos, kuVec2(0, 0)));
		}
	}
	return true;
}
