// The binary caches of collision models: one model record in a ".bcmodel",
// every model of a ".cm" text file in a ".bcm". Numbers are big-endian,
// strings a little-endian length and their bytes. A cache read from disk may
// be stale, cut short or damaged: every read, count, index and the tree's
// size and depth are checked against the file, and a bad record is refused
// so that the caller goes back to the source.

#include <cstring>

#include "cm/CollisionModel_local.h"
#include "framework/Common.h"
#include "framework/decls/DeclManager.h"
#include "framework/files/FileSystem.h"
#include "kulib/Heap.h"
#include "kulib/containers/List.h"
#include "renderer/materials/Material.h"

namespace {

// Compared byte for byte before anything else of a record is believed. Each model record of a map
// cache carries it too, not just the head of a single-model file.
const uint8_t CM_BINARY_MAGIC[4] = {0x42, 0x4F, 0x00, 0x64};
// Bytes of the smallest record of each kind in the file.
const int CM_FILE_VERTEX_BYTES = 24;
// One checkcount (4), two 16-bit fields (4), side and sideSet (8), two vertex numbers (8) and the
// normal (12) make 36. A field added to the edge record changes this figure too, or Count judges
// the file by the wrong size.
const int CM_FILE_EDGE_BYTES = 36;
// Material, edge count, checkcount and contents take 16 bytes, the bounds 24, the plane 16 and one
// edge number 4.
const int CM_FILE_POLYGON_BYTES = 60;  // with one edge
// A brush with no planes: five ints (20) and the bounds (24). The planes are checked on their own
// with CM_FILE_PLANE_BYTES.
const int CM_FILE_BRUSH_BYTES = 44;
const int CM_FILE_NODE_BYTES = 16;  // axis, dist and the two list ends
const int CM_FILE_PLANE_BYTES = 16;
// Largest polygon or brush block a file may ask for, and largest reference counter.
const int CM_MAX_BINARY_BLOCK = 1 << 30;
// Low enough that adding 1 for the size of a reference block cannot overflow an int.
const int CM_MAX_BINARY_REFS = 1 << 26;

// ---- writing ----

class cmWriter {
public:
	explicit cmWriter(kuFile* f) : fp(f) {}
	void Bytes(const void* data, int n) { fp->Write(data, n); }
	void Int(int32_t v) { UInt(static_cast<uint32_t>(v)); }
	void UInt(uint32_t v) {
		// Shifts, not a copy of the memory, so the file is the same whatever the byte order of the
		// machine that writes it.
		const uint8_t b[4] = {static_cast<uint8_t>(v >> 24), static_cast<uint8_t>(v >> 16),
		                      static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)};
		fp->Write(b, 4);
	}
	void UShort(uint16_t v) {
		const uint8_t b[2] = {static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)};
		fp->Write(b, 2);
	}
	void Int64(int64_t v) {
		UInt(static_cast<uint32_t>(static_cast<uint64_t>(v) >> 32));
		UInt(static_cast<uint32_t>(v));
	}
	void Float(float f) {
		// The bits travel as an integer, so a float comes back exactly as it was, with no rounding
		// through text.
		uint32_t v;
		memcpy(&v, &f, 4);
		UInt(v);
	}
	void Floats(const float* f, int n) {
		for (int i = 0; i < n; i++) {
			Float(f[i]);
		}
	}
	void Bounds(const kuBounds& b) {
		Floats(b[0].ToFloatPtr(), 3);
		Floats(b[1].ToFloatPtr(), 3);
	}
	void String(const char* s) { fp->WriteString(s); }

private:
	kuFile* fp;
};

// Records in order of first meeting, each found again by its address.
template <class T>
class cmRecordList {
public:
	cmRecordList() : hash(1024, 1024) {}
	int Find(const T* r) const {
		// The hash only narrows the search. Different addresses may share a key, so the pointer
		// itself decides.
		for (int i = hash.First(Key(r)); i >= 0; i = hash.Next(i)) {
			if (list[i] == r) {
				return i;
			}
		}
		return -1;
	}
	void AddUnique(T* r) {
		// A record referenced from several nodes is met several times but kept once. Its position
		// in the list is the index the nodes write for it.
		if (Find(r) < 0) {
			hash.Add(Key(r), list.Append(r));
		}
	}
	kuList<T*, TAG_COLLISION> list;

private:
	// Drops the low four address bits, which differ little between aligned records, and masks the
	// sign bit so that the key is never negative.
	static int Key(const T* r) { return static_cast<int>((reinterpret_cast<uintptr_t>(r) >> 4) & 0x7fffffff); }
	kuHashIndex hash;
};

// Visits a node, then all of its first child's subtree, then the second's. Only the first child
// costs recursion; the second continues the loop. ReadNode rebuilds the tree in this same order,
// so the two must change together.
template <class visit_t>
void PreOrder(cm_node_s* node, visit_t visit) {
	while (node != nullptr) {
		visit(node);
		if (node->axis == -1) {
			return;
		}
		PreOrder(node->children[0], visit);
		node = node->children[1];
	}
}

// ---- reading ----

class cmReader {
public:
	explicit cmReader(kuFile* f) : fp(f) {}
	bool ok = true;

	int Left() const {
		const int left = fp->Length() - fp->Tell();
		return left > 0 ? left : 0;
	}
	// A failure sticks: after the first short read nothing more is read and every result is zeros.
	// Callers can therefore read a run of fields and test ok once at the end, without meeting
	// uninitialised values.
	bool Bytes(void* out, int n) {
		if (ok && fp->Read(out, n) != n) {
			ok = false;
		}
		if (!ok) {
			memset(out, 0, n);
		}
		return ok;
	}
	uint32_t UInt() {
		uint8_t b[4];
		Bytes(b, 4);
		return (uint32_t(b[0]) << 24) | (uint32_t(b[1]) << 16) | (uint32_t(b[2]) << 8) | b[3];
	}
	int Int() { return static_cast<int>(UInt()); }
	uint16_t UShort() {
		uint8_t b[2];
		Bytes(b, 2);
		return static_cast<uint16_t>((b[0] << 8) | b[1]);
	}
	int64_t Int64() {
		// The high half is read in a statement of its own, because the order in which the two
		// operands of one expression are evaluated is not fixed.
		const uint64_t hi = UInt();
		return static_cast<int64_t>((hi << 32) | UInt());
	}
	float Float() {
		const uint32_t v = UInt();
		float f;
		memcpy(&f, &v, 4);
		return f;
	}
	void Floats(float* f, int n) {
		for (int i = 0; i < n; i++) {
			f[i] = Float();
		}
	}
	void Bounds(kuBounds& b) {
		Floats(b[0].ToFloatPtr(), 3);
		Floats(b[1].ToFloatPtr(), 3);
	}
	// A count of records of at least recordBytes each that the rest of the file can hold.
	int Count(int recordBytes) {
		// Dividing what is left avoids the overflow that multiplying an untrusted count could
		// cause. With 20000 bytes left and 36 per edge, 555 edges pass and 556 are refused. A
		// refusal returns 0, so an allocation or loop sized by the result stays harmless.
		const int n = Int();
		if (n < 0 || n > Left() / recordBytes) {
			ok = false;
		}
		return ok ? n : 0;
	}
	void String(kuStr& s) {
		uint8_t b[4];
		Bytes(b, 4);
		// The length is assembled low byte first, unlike the other numbers of the file, so UInt
		// cannot be used here.
		const int n =
		    static_cast<int>(uint32_t(b[0]) | (uint32_t(b[1]) << 8) | (uint32_t(b[2]) << 16) | (uint32_t(b[3]) << 24));
		s.Clear();
		if (!ok || n < 0 || n > Left()) {
			ok = false;
			return;
		}
		char buffer[256];
		// Read in pieces through a fixed buffer: a string of 600 bytes takes steps of 256, 256 and
		// 88. The length was checked against the rest of the file before the first piece.
		for (int done = 0; done < n && ok;) {
			const int step = n - done < static_cast<int>(sizeof(buffer)) ? n - done : static_cast<int>(sizeof(buffer));
			if (Bytes(buffer, step)) {
				for (int i = 0; i < step; i++) {
					s.Append(buffer[i]);
				}
			}
			done += step;
		}
	}

private:
	kuFile* fp;
};

// A record block as the text reader makes them: room for the stated bytes and their alignment.
template <class block_t>
block_t* AllocRecordBlock(int memory) {
	// Half as much again plus 16, so a stated 1000 bytes gives room for 1516. At the limit of
	// CM_MAX_BINARY_BLOCK the sum is 1610612752, which still fits an int; raising that limit to 1
	// << 31 would not.
	const int capacity = memory + memory / 2 + 16;
	block_t* block =
	    static_cast<block_t*>(Mem_ClearedAlloc(sizeof(block_t) + 16 + static_cast<uint64_t>(capacity), TAG_COLLISION));
	if (block == nullptr) {
		Mem_OutOfMemory("collision model records", capacity);
	}
	block->bytesRemaining = capacity;
	uint8_t* base = reinterpret_cast<uint8_t*>(block + 1);
	// Rounds up to a multiple of 16, skipping at most 15 bytes. The extra 16 in the allocation pay
	// for them, so the full capacity remains behind the aligned start.
	block->next = reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(base) + 15) & ~uintptr_t(15));
	return block;
}

}  // namespace

// ---- one model record ------------------------------------------------------

void kuCollisionModelManagerLocal::WriteBinaryModelToFile(cm_model_s* model, kuFile* fp, int64_t sourceTimeStamp) {
	// The order of the writes below is the file format. LoadBinaryModelFromFile reads the same
	// fields in the same order and widths, so a change on one side needs the same change on the
	// other.
	cmWriter w(fp);
	w.Bytes(CM_BINARY_MAGIC, 4);
	w.Int64(sourceTimeStamp);
	w.String(model->name.c_str());
	w.Bounds(model->bounds);
	w.Int(model->contents);
	const uint8_t convex = model->isConvex ? 1 : 0;
	w.Bytes(&convex, 1);
	// The loader takes the first five as record counts and sizes its loops by them. The polygon
	// and brush counters must therefore equal the number of different records reachable from the
	// tree, since those are what is written further down.
	const int counts[11] = {model->numVertices,        model->numEdges,         model->numPolygons,
	                        model->numBrushes,         model->numNodes,         model->numBrushRefs,
	                        model->numPolygonRefs,     model->numInternalEdges, model->numSharpEdges,
	                        model->numRemovedPolygons, model->numMergedPolygons};
	for (int c : counts) {
		w.Int(c);
	}
	for (int i = 0; i < model->numVertices; i++) {
		const cm_vertex_s& v = model->vertices[i];
		w.Floats(v.pos.ToFloatPtr(), 3);
		// The loader throws the stamp and both side fields away, but they hold their place in the
		// record and are part of its 24 bytes.
		w.Int(v.checkcount);
		w.UInt(v.side);
		w.UInt(v.sideSet);
	}
	for (int i = 0; i < model->numEdges; i++) {
		const cm_edge_s& e = model->edges[i];
		w.Int(e.checkcount);
		w.UShort(e.internal);
		w.UShort(e.numUsers);
		w.UInt(e.side);
		w.UInt(e.sideSet);
		w.Int(e.vertexNum[0]);
		w.Int(e.vertexNum[1]);
		w.Floats(e.normal.ToFloatPtr(), 3);
	}
	// Both sizes go ahead of the records so that the loader can make the two blocks before it
	// reads the first polygon.
	w.Int(model->polygonMemory);
	w.Int(model->brushMemory);

	// Polygons and brushes are found by walking the tree, as the model is asked for no other list
	// of them. This first walk gives each record its index; the walk at the end writes those
	// indices.
	cmRecordList<cm_polygon_s> polygons;
	cmRecordList<cm_brush_s> brushes;
	PreOrder(model->node, [&](cm_node_s* node) {
		for (cm_polygonRef_s* pref = node->polygons; pref != nullptr; pref = pref->next) {
			if (pref->polygon != nullptr) {
				polygons.AddUnique(pref->polygon);
			}
		}
		for (cm_brushRef_s* bref = node->brushes; bref != nullptr; bref = bref->next) {
			if (bref->brush != nullptr) {
				brushes.AddUnique(bref->brush);
			}
		}
	});
	// Records store an index into this table instead of a name. A null material gets an entry like
	// the others, so FindIndex succeeds for every record written.
	kuList<const kuMaterial*, TAG_COLLISION> materials;
	for (int i = 0; i < polygons.list.Num(); i++) {
		materials.AddUnique(polygons.list[i]->material);
	}
	for (int i = 0; i < brushes.list.Num(); i++) {
		materials.AddUnique(brushes.list[i]->material);
	}
	w.Int(materials.Num());
	for (int i = 0; i < materials.Num(); i++) {
		w.String(materials[i] != nullptr ? materials[i]->GetName() : "");
	}
	for (int i = 0; i < polygons.list.Num(); i++) {
		const cm_polygon_s* p = polygons.list[i];
		w.Int(materials.FindIndex(p->material));
		w.Int(p->numEdges);
		w.Bounds(p->bounds);
		w.Int(p->checkcount);
		w.Int(p->contents);
		w.Floats(p->plane.ToFloatPtr(), 4);
		for (int k = 0; k < p->numEdges; k++) {
			w.Int(p->edges[k]);
		}
	}
	for (int i = 0; i < brushes.list.Num(); i++) {
		const cm_brush_s* b = brushes.list[i];
		w.Int(materials.FindIndex(b->material));
		w.Int(b->numPlanes);
		w.Int(b->checkcount);
		w.Bounds(b->bounds);
		w.Int(b->contents);
		w.Int(b->primitiveNum);
		for (int k = 0; k < b->numPlanes; k++) {
			w.Floats(b->planes[k].ToFloatPtr(), 4);
		}
	}
	// A node is its axis, its dist, polygon indices up to a -1, then brush indices up to a -1. A
	// leaf with polygons 3 and 5 and no brushes is -1, dist, 3, 5, -1, -1: 24 bytes. Children
	// follow without any marker, since the axis tells whether there are any.
	PreOrder(model->node, [&](cm_node_s* node) {
		w.Int(node->axis);
		w.Float(node->dist);
		for (cm_polygonRef_s* pref = node->polygons; pref != nullptr; pref = pref->next) {
			if (pref->polygon != nullptr) {
				w.Int(polygons.Find(pref->polygon));
			}
		}
		w.Int(-1);
		for (cm_brushRef_s* bref = node->brushes; bref != nullptr; bref = bref->next) {
			if (bref->brush != nullptr) {
				w.Int(brushes.Find(bref->brush));
			}
		}
		w.Int(-1);
	});
}

namespace {

// A model being read and the records not yet in its tree; on refusal all of it goes.
struct binaryModel_t {
	explicit binaryModel_t(kuCollisionModelManagerLocal* m) : manager(m) {}
	kuCollisionModelManagerLocal* manager;
	cm_model_s* model = nullptr;
	kuList<cm_polygon_s*, TAG_COLLISION> polygons;
	// True once some node refers to the polygon of the same index. It decides who frees the
	// polygon: the tree with its model, or the destructor below one by one.
	kuList<bool, TAG_COLLISION> polygonInTree;
	kuList<cm_brush_s*, TAG_COLLISION> brushes;
	kuList<bool, TAG_COLLISION> brushInTree;

	// Runs on every early return of the loader. Loose records go first, while the model they are
	// freed from still exists; those hanging in the tree are left to FreeModel, since freeing them
	// here as well would free them twice. A null model means nothing was made or the model was
	// handed over.
	~binaryModel_t() {
		if (model == nullptr) {
			return;
		}
		for (int i = 0; i < polygons.Num(); i++) {
			if (!polygonInTree[i]) {
				manager->FreePolygon(model, polygons[i]);
			}
		}
		for (int i = 0; i < brushes.Num(); i++) {
			if (!brushInTree[i]) {
				manager->FreeBrush(model, brushes[i]);
			}
		}
		manager->FreeModel(model);
	}
};

// Rebuilds the tree by recursion over one shared reader, marking in m each record that a node
// refers to.
struct binaryTree_t {
	kuCollisionModelManagerLocal* manager;
	cmReader* in;
	binaryModel_t* m;
	int maxNodes;
	// Nodes made below the root; the root itself is not counted.
	int numNodes = 0;
	int polygonRefBlock = 1;
	int brushRefBlock = 1;

	// Reads one node and its whole subtree from the current position. On false the tree is
	// incomplete but can still be walked and freed, so the caller need only drop the model.
	bool ReadNode(cm_node_s* node, int depth) {
		cm_model_s* model = m->model;
		// The node stays a leaf until its children exist. If a read fails before that, a walk
		// stops here instead of following null children.
		node->axis = -1;
		const int axis = in->Int();
		node->dist = in->Float();
		if (!in->ok || axis < -1 || axis > 2) {
			return false;
		}
		while (true) {
			const int index = in->Int();
			// An index past the records read is refused; any negative number, not just -1, ends
			// the list.
			if (!in->ok || index >= m->polygons.Num()) {
				return false;
			}
			if (index < 0) {
				break;
			}
			cm_polygonRef_s* pref = manager->AllocPolygonReference(model, polygonRefBlock);
			pref->polygon = m->polygons[index];
			// Each reference is put at the head, so the list in memory runs in the reverse of the
			// file's order.
			pref->next = node->polygons;
			node->polygons = pref;
			m->polygonInTree[index] = true;
		}
		while (true) {
			const int index = in->Int();
			if (!in->ok || index >= m->brushes.Num()) {
				return false;
			}
			if (index < 0) {
				break;
			}
			cm_brushRef_s* bref = manager->AllocBrushReference(model, brushRefBlock);
			bref->brush = m->brushes[index];
			bref->next = node->brushes;
			node->brushes = bref;
			m->brushInTree[index] = true;
		}
		if (axis == -1) {
			return true;
		}
		// The depth limit bounds the recursion and the node limit bounds the allocation, whatever
		// the file says. With maxNodes 5, two splits make 4 nodes and a third is refused because 6
		// is more than 5.
		if (depth >= CM_MAX_NODE_DEPTH || numNodes + 2 > maxNodes) {
			return false;
		}
		numNodes += 2;
		cm_node_s* front = manager->AllocNode(model, model->numNodes);
		front->axis = -1;
		front->parent = node;
		cm_node_s* back = manager->AllocNode(model, model->numNodes);
		back->axis = -1;
		back->parent = node;
		// a split only once both children hang under it, so every walk finds whole nodes
		node->children[0] = front;
		node->children[1] = back;
		node->axis = axis;
		// The order matters: the front subtree must be consumed to its end before the back node's
		// bytes come up. A failure in front skips back altogether.
		return ReadNode(front, depth + 1) && ReadNode(back, depth + 1);
	}
};

}  // namespace

// Reads one record from the file's current position and leaves the position behind it, so records
// can be read one after another. The caller owns the result. Null is silent for a wrong magic or
// time stamp, which just means the cache does not apply, and comes with a warning for damage.
cm_model_s* kuCollisionModelManagerLocal::LoadBinaryModelFromFile(kuFile* fp, int64_t sourceTimeStamp) {
	cmReader in(fp);
	uint8_t magic[4];
	if (!in.Bytes(magic, 4) || memcmp(magic, CM_BINARY_MAGIC, 4) != 0) {
		return nullptr;
	}
	const int64_t stamp = in.Int64();
	// In production mode a different time stamp is accepted; otherwise it must match exactly.
	if (!in.ok || (stamp != sourceTimeStamp && !fileSystem->InProductionMode())) {
		return nullptr;
	}
	// From here on every plain return frees whatever has been built so far.
	binaryModel_t m(this);
	m.model = AllocModel();
	cm_model_s* model = m.model;
	in.String(model->name);
	in.Bounds(model->bounds);
	model->contents = in.Int();
	uint8_t convex = 0;
	in.Bytes(&convex, 1);
	model->isConvex = convex != 0;
	// Each count is tested alone against the bytes left, not the sum of all of them. Counts that
	// pass may still be too large together, so the reads that follow are checked as well.
	const int numVertices = in.Count(CM_FILE_VERTEX_BYTES);
	const int numEdges = in.Count(CM_FILE_EDGE_BYTES);
	const int numPolygons = in.Count(CM_FILE_POLYGON_BYTES);
	const int numBrushes = in.Count(CM_FILE_BRUSH_BYTES);
	const int numNodes = in.Count(CM_FILE_NODE_BYTES);
	// the reference counters also count references whose record went, which the file does not hold
	model->numBrushRefs = in.Int();
	model->numPolygonRefs = in.Int();
	model->numInternalEdges = in.Int();
	model->numSharpEdges = in.Int();
	model->numRemovedPolygons = in.Int();
	model->numMergedPolygons = in.Int();
	if (!in.ok || convex > 1 || model->numInternalEdges < 0 || model->numSharpEdges < 0 ||
	    model->numRemovedPolygons < 0 || model->numMergedPolygons < 0 || model->numBrushRefs < 0 ||
	    model->numBrushRefs > CM_MAX_BINARY_REFS || model->numPolygonRefs < 0 ||
	    model->numPolygonRefs > CM_MAX_BINARY_REFS) {
		common->Warning("%s: damaged collision model cache", fp->GetName());
		return nullptr;
	}
	model->numNodes = numNodes;

	// At least one element is allocated, so a model without vertices still has a valid array and
	// null means only that memory ran out.
	model->vertices = static_cast<cm_vertex_s*>(Mem_ClearedAlloc(
	    static_cast<uint64_t>(numVertices > 0 ? numVertices : 1) * sizeof(cm_vertex_s), TAG_COLLISION));
	if (model->vertices == nullptr) {
		Mem_OutOfMemory("collision model vertices", numVertices * sizeof(cm_vertex_s));
	}
	model->maxVertices = model->numVertices = numVertices;
	for (int i = 0; i < numVertices; i++) {
		cm_vertex_s& v = model->vertices[i];
		in.Floats(v.pos.ToFloatPtr(), 3);
		// stamps and side caches of another run: one equal to the live query counter would hide the record
		in.Int();
		in.UInt();
		in.UInt();
		v.checkcount = 0;
		v.side = 0;
		v.sideSet = 0;
	}
	model->edges = static_cast<cm_edge_s*>(
	    Mem_ClearedAlloc(static_cast<uint64_t>(numEdges > 0 ? numEdges : 1) * sizeof(cm_edge_s), TAG_COLLISION));
	if (model->edges == nullptr) {
		Mem_OutOfMemory("collision model edges", numEdges * sizeof(cm_edge_s));
	}
	model->maxEdges = model->numEdges = numEdges;
	// Covers the vertex loop too, which ran without a test: a file cut short there gave zeros and
	// left ok false.
	bool good = in.ok;
	for (int i = 0; i < numEdges && good; i++) {
		cm_edge_s& e = model->edges[i];
		in.Int();
		e.checkcount = 0;
		e.internal = in.UShort();
		e.numUsers = in.UShort();
		in.UInt();
		in.UInt();
		e.side = 0;
		e.sideSet = 0;
		e.vertexNum[0] = in.Int();
		e.vertexNum[1] = in.Int();
		in.Floats(e.normal.ToFloatPtr(), 3);
		if (i == 0) {
			// never used, whatever it holds
			e.vertexNum[0] = e.vertexNum[1] = 0;
		}
		// Vertex numbers index the vertex array unchecked later, so they are held to its range
		// here. Edge 0 is exempt because its numbers were just set to 0, which would be out of
		// range in a model without vertices.
		good = in.ok && e.internal <= 1 && e.vertexNum[0] >= 0 && e.vertexNum[1] >= 0 &&
		       (i == 0 || (e.vertexNum[0] < numVertices && e.vertexNum[1] < numVertices));
	}

	const int polygonMemory = in.Int();
	const int brushMemory = in.Int();
	const int left = in.Left();
	// Records may take more room in memory than in the file, so up to about twice the remaining
	// bytes is allowed: with 1000 left, 2001 passes and 2002 does not. This keeps a small damaged
	// file from asking for a huge block.
	good = good && in.ok && polygonMemory >= 0 && polygonMemory <= CM_MAX_BINARY_BLOCK && polygonMemory / 2 <= left &&
	       brushMemory >= 0 && brushMemory <= CM_MAX_BINARY_BLOCK && brushMemory / 2 <= left;
	if (!good) {
		common->Warning("%s: damaged collision model cache", fp->GetName());
		return nullptr;
	}
	model->polygonBlock = AllocRecordBlock<cm_polygonBlock_s>(polygonMemory);
	model->brushBlock = AllocRecordBlock<cm_brushBlock_s>(brushMemory);

	// Even the shortest name takes the 4 bytes of its length.
	const int numMaterials = in.Count(4);
	kuList<const kuMaterial*, TAG_COLLISION> materials;
	materials.SetNum(numMaterials);
	for (int i = 0; i < numMaterials && in.ok; i++) {
		kuStr name;
		in.String(name);
		materials[i] = in.ok && name.Length() > 0 ? declManager->FindMaterial(name.c_str(), true) : nullptr;
	}

	// the counts of the stated figures come from the records read
	model->numPolygons = 0;
	// The loops below run on the local counts, so clearing the model's fields does not shorten
	// them.
	model->polygonMemory = 0;
	model->numBrushes = 0;
	model->brushMemory = 0;
	// Lets each list reach its final size in one growth step instead of many.
	m.polygons.SetGranularity(numPolygons > 16 ? numPolygons : 16);
	m.polygonInTree.SetGranularity(numPolygons > 16 ? numPolygons : 16);
	for (int i = 0; i < numPolygons && in.ok; i++) {
		const int material = in.Int();
		const int polyEdges = in.Int();
		// Checked before AllocPolygon, which is given the edge count, and before the material
		// index is used.
		if (!in.ok || material < 0 || material >= numMaterials || polyEdges < 1 || polyEdges > CM_MAX_POLYGON_EDGES) {
			in.ok = false;
			break;
		}
		// The flag is added before the polygon. The destructor walks polygons and reads the flag
		// of the same index, so there must never be fewer flags than polygons.
		m.polygonInTree.Append(false);
		cm_polygon_s* p = AllocPolygon(model, polyEdges);
		m.polygons.Append(p);
		p->numEdges = polyEdges;
		p->material = materials[material];
		in.Bounds(p->bounds);
		in.Int();
		p->checkcount = 0;
		p->contents = in.Int();
		in.Floats(p->plane.ToFloatPtr(), 4);
		for (int k = 0; k < polyEdges; k++) {
			const int e = in.Int();
			// Edge numbers are signed and 0 has no sign, so it is not allowed. With 10 edges the
			// valid numbers are 1 to 9 and -9 to -1. After a bad one, the remaining places are
			// filled with 1 rather than a number out of the file.
			if (e == 0 || e <= -numEdges || e >= numEdges) {
				in.ok = false;
			}
			p->edges[k] = in.ok ? e : 1;
		}
	}
	m.brushes.SetGranularity(numBrushes > 16 ? numBrushes : 16);
	m.brushInTree.SetGranularity(numBrushes > 16 ? numBrushes : 16);
	for (int i = 0; i < numBrushes && in.ok; i++) {
		const int material = in.Int();
		// Bounded by the bytes left at 16 a plane, so AllocBrush is never asked for more planes
		// than the file could hold. Zero planes pass.
		const int numPlanes = in.Count(CM_FILE_PLANE_BYTES);
		if (!in.ok || material < 0 || material >= numMaterials) {
			in.ok = false;
			break;
		}
		m.brushInTree.Append(false);
		cm_brush_s* b = AllocBrush(model, numPlanes);
		m.brushes.Append(b);
		b->numPlanes = numPlanes;
		b->material = materials[material];
		in.Int();
		b->checkcount = 0;
		in.Bounds(b->bounds);
		b->contents = in.Int();
		b->primitiveNum = in.Int();
		for (int k = 0; k < numPlanes; k++) {
			in.Floats(b->planes[k].ToFloatPtr(), 4);
		}
	}
	if (!in.ok) {
		common->Warning("%s: damaged collision model cache", fp->GetName());
		return nullptr;
	}

	model->node = AllocNode(model, numNodes + 1);
	// reference blocks no larger than the references the rest of the file can name
	const int refsLeft = in.Left() / 4 + 1;
	// References cost 4 bytes each in the file. If the counter says 1000000 but 4000 bytes are
	// left, the block is made for 1001. For the node count, children come in pairs: a stated 7 or
	// a stated 6 both require exactly 6 nodes below the root.
	binaryTree_t tree{this,
	                  &in,
	                  &m,
	                  numNodes,
	                  0,
	                  model->numPolygonRefs + 1 < refsLeft ? model->numPolygonRefs + 1 : refsLeft,
	                  model->numBrushRefs + 1 < refsLeft ? model->numBrushRefs + 1 : refsLeft};
	// a tree as large as its count says: all its nodes, or all but the root
	bool whole = tree.ReadNode(model->node, 0) && tree.numNodes + 1 >= numNodes;
	// every record of a model hangs in its tree
	for (int i = 0; i < m.polygons.Num() && whole; i++) {
		// After the hand-over the flags and lists are gone and only the tree leads to the records.
		// One that no node refers to could then never be found or freed, so the whole record is
		// refused.
		whole = m.polygonInTree[i];
	}
	for (int i = 0; i < m.brushes.Num() && whole; i++) {
		whole = m.brushInTree[i];
	}
	if (!whole) {
		common->Warning("%s: damaged collision model cache", fp->GetName());
		return nullptr;
	}
	// the counters of a large file may add up past an int
	const int64_t memory = int64_t(model->numVertices) * CM_VERTEX_BYTES + int64_t(model->numEdges) * CM_EDGE_BYTES +
	                       model->polygonMemory + model->brushMemory + int64_t(model->numNodes) * CM_NODE_BYTES +
	                       int64_t(model->numPolygonRefs) * CM_REF_BYTES + int64_t(model->numBrushRefs) * CM_REF_BYTES;
	// Summed in 64 bits and capped at the largest int instead of wrapping to a negative figure.
	model->memoryUsed = memory < 0x7fffffff ? static_cast<int>(memory) : 0x7fffffff;
	// Hands the model to the caller: the destructor of m now does nothing. No check that can fail
	// may come after this.
	m.model = nullptr;
	return model;
}

// A cache that cannot be opened for writing costs only a message; the model itself is not touched.
void kuCollisionModelManagerLocal::WriteBinaryModel(cm_model_s* model, const char* fileName, int64_t sourceTimeStamp) {
	kuFile* fp = fileSystem->OpenFileWrite(fileName, "fs_savepath");
	if (fp == nullptr) {
		common->Printf("Failed to open %s\n", fileName);
		return;
	}
	struct closer_t {
		kuFile* fp;
		~closer_t() { fileSystem->CloseFile(fp); }
	} closer{fp};
	WriteBinaryModelToFile(model, fp, sourceTimeStamp);
}

// Null stands both for a file that is not there and for one that was refused; the caller has to
// build the model from its source in either case.
cm_model_s* kuCollisionModelManagerLocal::LoadBinaryModel(const char* fileName, int64_t sourceTimeStamp) {
	kuFile* fp = fileSystem->OpenFileReadMemory(fileName);
	if (fp == nullptr) {
		return nullptr;
	}
	struct closer_t {
		kuFile* fp;
		// Frees the file on the refusals as well as on success. A file opened in memory is deleted
		// directly, while the writer above closes its file through the file system.
		~closer_t() { delete fp; }
	} closer{fp};
	return LoadBinaryModelFromFile(fp, sourceTimeStamp);
}

// ---- the map cache ----------------------------------------------------------

bool kuCollisionModelManagerLocal::LoadCollisionModelCache(kuFile* fp, unsigned int mapFileCRC,
                                                           int64_t sourceTimeStamp) {
	// The head is the model count, map name, checksum, format name and version; the model records
	// follow directly.
	cmReader in(fp);
	const int count = in.Int();
	// the name of the map the cache was written for says nothing about the map loaded now
	kuStr storedMapName;
	// Must be read even though it is not used, to bring the position to the checksum.
	in.String(storedMapName);
	// Tested only after the whole head is read, together with the format name, the version and the
	// count. A count above the free model slots is refused before any model is loaded: with 2000
	// in use, at most 48 fit.
	const unsigned int crc = in.UInt();
	kuStr fileId, version;
	in.String(fileId);
	in.String(version);
	if (!in.ok || fileId.Cmp("CM") != 0 || version.Cmp("1.00") != 0 || crc != mapFileCRC || count <= 0 ||
	    count > CM_MAX_MODELS - numModels) {
		return false;
	}
	// Marks where this cache's models begin, so a failure can remove them and leave the earlier
	// ones with their handles.
	const int first = numModels;
	for (int i = 0; i < count; i++) {
		cm_model_s* model = LoadBinaryModelFromFile(fp, sourceTimeStamp);
		if (model == nullptr) {
			// a cache read in part would leave the text's models beside its own
			FreeModelsFrom(first);
			return false;
		}
		// The slot is the handle, so the order of records in the cache decides the handles the
		// models get.
		models[numModels++] = model;
	}
	return true;
}
