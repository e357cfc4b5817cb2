// The text collision file (".cm"): writing a map's or one entity's models
// and reading them back. A file may come from anyone, so the reader checks
// every count against the text left, every vertex and edge number against
// its section, the tree's depth and each polygon's edge count; a refused file
// is reported, its models are freed and the caller goes on as for a missing one.

#include <cmath>
#include <cstring>
#include <iterator>

#include "cm/CollisionModel_local.h"
#include "framework/Common.h"
#include "framework/decls/DeclManager.h"
#include "framework/files/FileSystem.h"
#include "kulib/CVar.h"
#include "kulib/CmdSystem.h"
#include "kulib/Heap.h"
#include "kulib/Lexer.h"
#include "renderer/materials/Material.h"

#define CM_FILE_EXT "cm"
#define CM_FILEID "CM"
// The reader compares this as text, so "1.0" would not pass for "1.00". The header of the binary
// cache carries it too.
#define CM_FILEVERSION "1.00"

namespace {

// Has to keep the order of cm_contentsFlagByIndex: the index is the sole link between a name and
// its flag, and a name out of place would read back as another flag. A new entry goes into both
// tables, before the closing nullptr here and the closing 0 there.
const char* cm_contentsNameByIndex[] = {
    "none",  "solid", "opaque", "water",   "playerclip", "monsterclip",  "moveableclip",       "ikclip",
    "blood", "body",  "corpse", "trigger", "aas_solid",  "aas_obstacle", "flashlight_trigger", nullptr};

// The closing 0 ends the loop in StringFromContents, so no entry before it may be 0. Entry 0 has
// all bits set, which is why the searches by name or flag start at 1.
const int cm_contentsFlagByIndex[] = {-1,
                                      CONTENTS_SOLID,
                                      CONTENTS_OPAQUE,
                                      CONTENTS_WATER,
                                      CONTENTS_PLAYERCLIP,
                                      CONTENTS_MONSTERCLIP,
                                      CONTENTS_MOVEABLECLIP,
                                      CONTENTS_IKCLIP,
                                      CONTENTS_BLOOD,
                                      CONTENTS_BODY,
                                      CONTENTS_CORPSE,
                                      CONTENTS_TRIGGER,
                                      CONTENTS_AAS_SOLID,
                                      CONTENTS_AAS_OBSTACLE,
                                      CONTENTS_FLASHLIGHT_TRIGGER,
                                      0};

}  // namespace

// The drawing and timing variables, named by the contents table above.
kuCVar cm_drawMask("cm_drawMask", "none", CVAR_GAME, "collision mask", cm_contentsNameByIndex,
                   kuCmdSystem::ArgCompletion_String<cm_contentsNameByIndex>);
// Four numbers, parsed again by DrawModel when the text has changed.
kuCVar cm_drawColor("cm_drawColor", "1 0 0 .5", CVAR_GAME, "color used to draw the collision models");
kuCVar cm_drawFilled("cm_drawFilled", "0", CVAR_GAME | CVAR_BOOL, "draw filled polygons");
kuCVar cm_drawInternal("cm_drawInternal", "1", CVAR_GAME | CVAR_BOOL, "draw internal edges green");
kuCVar cm_drawNormals("cm_drawNormals", "0", CVAR_GAME | CVAR_BOOL, "draw polygon and edge normals");
kuCVar cm_backFaceCull("cm_backFaceCull", "0", CVAR_GAME | CVAR_BOOL, "cull back facing polygons");
kuCVar cm_debugCollision("cm_debugCollision", "0", CVAR_GAME | CVAR_BOOL, "debug the collision detection");
// Switches on the timing run in DebugOutput; the other cm_test variables are its settings.
kuCVar cm_testCollision("cm_testCollision", "0", CVAR_GAME | CVAR_BOOL, "");
kuCVar cm_testRotation("cm_testRotation", "1", CVAR_GAME | CVAR_BOOL, "");
kuCVar cm_testModel("cm_testModel", "0", CVAR_GAME | CVAR_INTEGER, "");
// Traces per call, for translations and again for rotations; a value below 0 counts as 0.
kuCVar cm_testTimes("cm_testTimes", "1000", CVAR_GAME | CVAR_INTEGER, "");
kuCVar cm_testRandomMany("cm_testRandomMany", "0", CVAR_GAME | CVAR_BOOL, "");
kuCVar cm_testOrigin("cm_testOrigin", "0 0 0", CVAR_GAME, "");
kuCVar cm_testReset("cm_testReset", "0", CVAR_GAME | CVAR_BOOL, "");
// Six numbers: the low corner of the box, then the high one.
kuCVar cm_testBox("cm_testBox", "-16 -16 0 16 16 64", CVAR_GAME, "");
kuCVar cm_testBoxRotation("cm_testBoxRotation", "0 0 0", CVAR_GAME, "");
kuCVar cm_testWalk("cm_testWalk", "1", CVAR_GAME | CVAR_BOOL, "");
// How far a translation's end may lie from the start on each axis.
kuCVar cm_testLength("cm_testLength", "1024", CVAR_GAME | CVAR_FLOAT, "");
// How far a rotation's centre may lie from the start on each axis.
kuCVar cm_testRadius("cm_testRadius", "64", CVAR_GAME | CVAR_FLOAT, "");
kuCVar cm_testAngle("cm_testAngle", "60", CVAR_GAME | CVAR_FLOAT, "");

// The closing 0 is left out of count, so of the 16 entries 0 to 14 can be picked. Another index
// gives -1, the same as "none", and lets all contents bits through.
int CM_ContentsFlagByIndex(int index) {
	const int count = static_cast<int>(std::size(cm_contentsFlagByIndex)) - 1;
	return index >= 0 && index < count ? cm_contentsFlagByIndex[index] : -1;
}

namespace {

// The shortest texts of one vertex "(0 0 0)", one edge "(0 0)0 0" and one brush plane "(0 0 0)0":
// a count that needs more text than is left cannot be right.
const int CM_MIN_VERTEX_TEXT = 7;
const int CM_MIN_EDGE_TEXT = 8;
const int CM_MIN_PLANE_TEXT = 8;
// No record needs more memory per character of its text than this.
const int CM_MAX_MEMORY_PER_TEXT = 16;
// Largest polygon or brush block a file may ask for; its aligned capacity still fits an int.
const int CM_MAX_BLOCK_MEMORY = 1 << 30;

// The figure behind the limits on counts: with a text of 7000 characters and the lexer at 6300,
// 700 are left, which is room for 100 vertices at most. A position past the end counts as nothing
// left.
int BytesLeft(const kuLexer* src, int length) {
	const int left = length - src->GetFileOffset();
	return left > 0 ? left : 0;
}

// A number past the float range reads as infinite, which the writer could not give back.
bool Finite(kuLexer* src, const float* v, int n) {
	// Besides returning false this raises the lexer's error, so the refusal is reported with its
	// place in the text. A value that is not a number is refused as well.
	for (int i = 0; i < n; i++) {
		if (!std::isfinite(v[i])) {
			src->Error("number past the float range");
			return false;
		}
	}
	return true;
}

// The pre-order walks below keep their own stack: a tree read from a file may be as deep as
// CM_MAX_NODE_DEPTH, and one built here is far shallower.
template <class visit_t>
void PreOrder(cm_node_s* root, visit_t visit) {
	// Taking one node off and putting two on grows the stack by one per level, so two slots a
	// level are more than a tree within the depth limit can fill.
	cm_node_s* stack[CM_MAX_NODE_DEPTH * 2 + 2];
	int depth = 0;
	if (root != nullptr) {
		stack[depth++] = root;
	}
	while (depth > 0) {
		cm_node_s* node = stack[--depth];
		visit(node);
		// In a tree deeper than the limit, children that do not fit are passed over instead of
		// being written past the array.
		if (node->axis != -1 && depth + 2 <= static_cast<int>(std::size(stack))) {
			// children[1] goes on first so that children[0] comes off first. ParseNodes reads
			// children[0] first, so the other order would swap the two sides of a split between
			// writing and reading.
			stack[depth++] = node->children[1];
			stack[depth++] = node->children[0];
		}
	}
}

}  // namespace

// ---- contents names --------------------------------------------------------

const char* kuCollisionModelManagerLocal::StringFromContents(const int contents) {
	// Shared by all calls: the returned text lasts until the next call, so it has to be used or
	// copied before then.
	static char contentsString[1024];
	contentsString[0] = '\0';
	int length = 0;
	// Solid and water together give "solid,water", and contents 0 gives an empty text. A bit that
	// has no entry in the table does not show up in the result.
	for (int i = 1; cm_contentsFlagByIndex[i] != 0; i++) {
		if (contents & cm_contentsFlagByIndex[i]) {
			length += kuStr::snPrintf(contentsString + length, sizeof(contentsString) - length, "%s%s",
			                          length != 0 ? "," : "", cm_contentsNameByIndex[i]);
		}
	}
	return contentsString;
}

// The reverse of StringFromContents, ignoring case. "solid,water" arrives as three tokens, of
// which the comma is skipped. A name that is not in the table adds nothing, and neither does
// "none", as the search starts at 1.
int kuCollisionModelManagerLocal::ContentsFromString(const char* string) {
	kuLexer src(string, static_cast<int>(strlen(string)), "ContentsFromString");
	int contents = 0;
	kuToken token;
	while (src.ReadToken(&token)) {
		if (token == ",") {
			continue;
		}
		for (int i = 1; cm_contentsNameByIndex[i] != nullptr; i++) {
			if (token.Icmp(cm_contentsNameByIndex[i]) == 0) {
				contents |= cm_contentsFlagByIndex[i];
				break;
			}
		}
	}
	return contents;
}

// ---- writing ---------------------------------------------------------------

void kuCollisionModelManagerLocal::WriteNodes(kuFile* fp, cm_node_s* node) {
	// Nodes are written without any count: the axis alone tells the reader whether two subtrees
	// follow. A split on x with two leaves becomes three lines, with axis 0, -1 and -1.
	PreOrder(node, [fp](cm_node_s* n) { fp->WriteFloatString("\t( %d %f )\n", n->axis, n->dist); });
}

// Adds up the size of each polygon once, though several nodes may refer to it. That relies on the
// caller having raised checkCount, and the marks stay behind afterwards.
int kuCollisionModelManagerLocal::CountPolygonMemory(cm_node_s* node) const {
	const int stamp = checkCount;
	int memory = 0;
	PreOrder(node, [&](cm_node_s* n) {
		for (cm_polygonRef_s* pref = n->polygons; pref != nullptr; pref = pref->next) {
			cm_polygon_s* p = pref->polygon;
			if (p != nullptr && p->checkcount != stamp) {
				p->checkcount = stamp;
				memory += CM_PolygonBytes(p->numEdges);
			}
		}
	});
	return memory;
}

// Skips polygons that already carry the current checkCount. CountPolygonMemory has just put it on
// all of them, so without a new number in between the section would come out empty.
void kuCollisionModelManagerLocal::WritePolygons(kuFile* fp, cm_node_s* node) {
	const int stamp = checkCount;
	PreOrder(node, [&](cm_node_s* n) {
		for (cm_polygonRef_s* pref = n->polygons; pref != nullptr; pref = pref->next) {
			cm_polygon_s* p = pref->polygon;
			if (p == nullptr || p->checkcount == stamp) {
				continue;
			}
			p->checkcount = stamp;
			fp->WriteFloatString("\t%d (", p->numEdges);
			for (int i = 0; i < p->numEdges; i++) {
				// Edge numbers keep their sign, which holds the direction the polygon runs along
				// the edge.
				fp->WriteFloatString(" %d", p->edges[i]);
			}
			const kuVec3 normal = p->plane.Normal();
			fp->WriteFloatString(" ) ( %f %f %f ) %f", normal.x, normal.y, normal.z, p->plane.Dist());
			fp->WriteFloatString(" ( %f %f %f )", p->bounds[0].x, p->bounds[0].y, p->bounds[0].z);
			fp->WriteFloatString(" ( %f %f %f )", p->bounds[1].x, p->bounds[1].y, p->bounds[1].z);
			// The polygon's contents are not written: ParsePolygons takes them from the material
			// named here. A polygon without a material gets an empty name, so that the reader
			// still finds its string.
			fp->WriteFloatString(" \"%s\"\n", p->material != nullptr ? p->material->GetName() : "");
		}
	});
}

int kuCollisionModelManagerLocal::CountBrushMemory(cm_node_s* node) const {
	const int stamp = checkCount;
	int memory = 0;
	PreOrder(node, [&](cm_node_s* n) {
		for (cm_brushRef_s* bref = n->brushes; bref != nullptr; bref = bref->next) {
			cm_brush_s* b = bref->brush;
			if (b != nullptr && b->checkcount != stamp) {
				b->checkcount = stamp;
				memory += CM_BrushBytes(b->numPlanes);
			}
		}
	});
	return memory;
}

// Follows the same rule on marks as WritePolygons. In contrast to a polygon, a brush is written
// with its contents and without a material.
void kuCollisionModelManagerLocal::WriteBrushes(kuFile* fp, cm_node_s* node) {
	const int stamp = checkCount;
	PreOrder(node, [&](cm_node_s* n) {
		for (cm_brushRef_s* bref = n->brushes; bref != nullptr; bref = bref->next) {
			cm_brush_s* b = bref->brush;
			if (b == nullptr || b->checkcount == stamp) {
				continue;
			}
			b->checkcount = stamp;
			fp->WriteFloatString("\t%d {\n", b->numPlanes);
			for (int i = 0; i < b->numPlanes; i++) {
				const kuVec3 normal = b->planes[i].Normal();
				fp->WriteFloatString("\t\t( %f %f %f ) %f\n", normal.x, normal.y, normal.z, b->planes[i].Dist());
			}
			fp->WriteFloatString("\t} ( %f %f %f )", b->bounds[0].x, b->bounds[0].y, b->bounds[0].z);
			fp->WriteFloatString(" ( %f %f %f ) \"%s\"\n", b->bounds[1].x, b->bounds[1].y, b->bounds[1].z,
			                     StringFromContents(b->contents));
		}
	});
}

// The order of the sections matters to the reader: edges are checked against the number of
// vertices, polygons against the number of edges, and polygons and brushes need the tree. The
// numbers in comments are for people reading the file.
void kuCollisionModelManagerLocal::WriteCollisionModel(kuFile* fp, cm_model_s* model) {
	fp->WriteFloatString("collisionModel \"%s\" {\n", model->name.c_str());
	fp->WriteFloatString("\tvertices { /* numVertices = */ %d\n", model->numVertices);
	for (int i = 0; i < model->numVertices; i++) {
		const kuVec3& v = model->vertices[i].pos;
		fp->WriteFloatString("\t/* %d */ ( %f %f %f )\n", i, v.x, v.y, v.z);
	}
	fp->WriteFloatString("\t}\n");
	fp->WriteFloatString("\tedges { /* numEdges = */ %d\n", model->numEdges);
	for (int i = 0; i < model->numEdges; i++) {
		const cm_edge_s& e = model->edges[i];
		fp->WriteFloatString("\t/* %d */ ( %d %d ) %d %d\n", i, e.vertexNum[0], e.vertexNum[1],
		                     static_cast<int>(e.internal), static_cast<int>(e.numUsers));
	}
	fp->WriteFloatString("\t}\n");
	fp->WriteFloatString("\tnodes {\n");
	WriteNodes(fp, model->node);
	fp->WriteFloatString("\t}\n");

	// Raised before each of the four walks below, two that count and two that write, because each
	// leaves its marks on what it has visited.
	checkCount++;
	fp->WriteFloatString("\tpolygons /* polygonMemory = */ %d {\n", CountPolygonMemory(model->node));
	checkCount++;
	WritePolygons(fp, model->node);
	fp->WriteFloatString("\t}\n");

	checkCount++;
	fp->WriteFloatString("\tbrushes /* brushMemory = */ %d {\n", CountBrushMemory(model->node));
	checkCount++;
	WriteBrushes(fp, model->node);
	fp->WriteFloatString("\t}\n");
	fp->WriteFloatString("}\n");
}

// Writes the models from firstModel up to but not including lastModel and passes over empty slots:
// 0 and 3 write models 0, 1 and 2. The name's extension is replaced whatever it was.
void kuCollisionModelManagerLocal::WriteCollisionModelsToFile(const char* filename, int firstModel, int lastModel,
                                                              unsigned int mapFileCRC) {
	kuStr name = filename;
	name.SetFileExtension(CM_FILE_EXT);
	common->Printf("writing %s\n", name.c_str());
	kuFile* fp = fileSystem->OpenFileWrite(name.c_str(), "fs_savepath");
	if (fp == nullptr) {
		common->Warning("kuCollisionModelManagerLocal::WriteCollisionModelsToFile: Error opening file %s\n",
		                name.c_str());
		return;
	}
	// closed however the write ends
	struct closer_t {
		kuFile* fp;
		~closer_t() { fileSystem->CloseFile(fp); }
	} closer{fp};
	fp->WriteFloatString("%s \"%s\"\n\n", CM_FILEID, CM_FILEVERSION);
	// The number that ParseCollisionModelText compares to tell whether the file still fits the
	// map.
	fp->WriteFloatString("%u\n\n", mapFileCRC);
	for (int i = firstModel; i < lastModel; i++) {
		if (models[i] != nullptr) {
			WriteCollisionModel(fp, models[i]);
		}
	}
}

// ---- reading ---------------------------------------------------------------

bool kuCollisionModelManagerLocal::ParseVertices(kuLexer* src, cm_model_s* model, int length) {
	// A second section would replace the array, losing the first one and leaving edges that were
	// checked against another vertex count.
	if (model->vertices != nullptr) {
		src->Error("ParseVertices: second vertex section");
		return false;
	}
	if (!src->ExpectTokenString("{")) {
		return false;
	}
	const int count = src->ParseInt();
	// Tested before the allocation, so a wrong count ends in a refusal and not in a request for a
	// huge block.
	if (count < 0 || count > BytesLeft(src, length) / CM_MIN_VERTEX_TEXT) {
		src->Error("ParseVertices: bad vertex count %d", count);
		return false;
	}
	model->vertices = static_cast<cm_vertex_s*>(Mem_ClearedAlloc(count * sizeof(cm_vertex_s), TAG_COLLISION));
	if (count > 0 && model->vertices == nullptr) {
		Mem_OutOfMemory("collision model vertices", count * sizeof(cm_vertex_s));
	}
	// The counts are set before the positions are read. The memory is cleared, so when a position
	// is refused the remaining vertices are 0 and the model can still be freed as usual.
	model->maxVertices = model->numVertices = count;
	for (int i = 0; i < count; i++) {
		if (!src->Parse1DMatrix(3, model->vertices[i].pos.ToFloatPtr()) ||
		    !Finite(src, model->vertices[i].pos.ToFloatPtr(), 3)) {
			return false;
		}
	}
	return src->ExpectTokenString("}");
}

bool kuCollisionModelManagerLocal::ParseEdges(kuLexer* src, cm_model_s* model, int length) {
	if (model->edges != nullptr) {
		src->Error("ParseEdges: second edge section");
		return false;
	}
	if (!src->ExpectTokenString("{")) {
		return false;
	}
	const int count = src->ParseInt();
	// The same check as for vertices, with the shorter limit that an edge's text allows.
	if (count < 0 || count > BytesLeft(src, length) / CM_MIN_EDGE_TEXT + 1) {
		src->Error("ParseEdges: bad edge count %d", count);
		return false;
	}
	model->edges = static_cast<cm_edge_s*>(Mem_ClearedAlloc(count * sizeof(cm_edge_s), TAG_COLLISION));
	if (count > 0 && model->edges == nullptr) {
		Mem_OutOfMemory("collision model edges", count * sizeof(cm_edge_s));
	}
	model->maxEdges = model->numEdges = count;
	for (int i = 0; i < count; i++) {
		cm_edge_s& e = model->edges[i];
		if (!src->ExpectTokenString("(")) {
			return false;
		}
		e.vertexNum[0] = src->ParseInt();
		e.vertexNum[1] = src->ParseInt();
		if (!src->ExpectTokenString(")")) {
			return false;
		}
		const int internal = src->ParseInt();
		const int users = src->ParseInt();
		// edge 0 is never used, whatever it holds
		if (i > 0 && (e.vertexNum[0] < 0 || e.vertexNum[0] >= model->numVertices || e.vertexNum[1] < 0 ||
		              e.vertexNum[1] >= model->numVertices)) {
			src->Error("ParseEdges: edge %d has a bad vertex number", i);
			return false;
		}
		if (internal != 0 && internal != 1) {
			src->Error("ParseEdges: edge %d has internal flag %d", i, internal);
			return false;
		}
		// Polygons cannot name edge 0, as it has no sign. Its numbers skip the range check above,
		// so they are set to 0 here and no wild index stays in the model.
		if (i == 0) {
			e.vertexNum[0] = e.vertexNum[1] = 0;
		}
		e.internal = static_cast<uint16_t>(internal);
		e.numUsers = static_cast<uint16_t>(users);
		// The file has no total for internal edges, so it is counted up here.
		model->numInternalEdges += e.internal;
	}
	return src->ExpectTokenString("}");
}

// Reads a node and, for a split, its two subtrees, in the order WriteNodes uses. A null result
// means the text was refused, and each level passes it up at once. The depth limit keeps the
// recursion bounded and is also what the stack in PreOrder is sized by.
cm_node_s* kuCollisionModelManagerLocal::ParseNodes(kuLexer* src, cm_model_s* model, cm_node_s* parent, int depth) {
	if (depth >= CM_MAX_NODE_DEPTH) {
		src->Error("ParseNodes: tree deeper than %d", CM_MAX_NODE_DEPTH);
		return nullptr;
	}
	model->numNodes++;
	cm_node_s* node = AllocNode(model, model->numNodes < 8 ? 8 : 256);
	node->parent = parent;
	node->axis = -1;
	if (parent == nullptr) {
		// the root is in the model before anything below it is read, so the model frees all of it
		model->node = node;
	}
	if (!src->ExpectTokenString("(")) {
		return nullptr;
	}
	const int axis = src->ParseInt();
	const float dist = src->ParseFloat();
	if (!src->ExpectTokenString(")") || !Finite(src, &dist, 1)) {
		return nullptr;
	}
	// The axis is later used as an index into a point's three coordinates, so nothing but -1 for a
	// leaf and 0 to 2 for a split may get in.
	if (axis < -1 || axis > 2) {
		src->Error("ParseNodes: bad axis %d", axis);
		return nullptr;
	}
	node->dist = dist;
	if (axis != -1) {
		// the node stays a leaf until both children are read, so a walk never meets half a split
		cm_node_s* front = ParseNodes(src, model, node, depth + 1);
		if (front == nullptr) {
			return nullptr;
		}
		cm_node_s* back = ParseNodes(src, model, node, depth + 1);
		if (back == nullptr) {
			return nullptr;
		}
		node->children[0] = front;
		node->children[1] = back;
		node->axis = axis;
	}
	return node;
}

bool kuCollisionModelManagerLocal::ParsePolygons(kuLexer* src, cm_model_s* model, int length) {
	// Each polygon is passed down the tree as soon as it has been read, so the tree has to be
	// there first.
	if (model->node == nullptr) {
		src->Error("ParsePolygons: polygons before the nodes");
		return false;
	}
	kuToken token;
	// The memory figure may be left out of the text; then no block is set up here.
	if (src->CheckTokenType(TOKEN_NUMBER, 0, &token)) {
		const int memory = token.IntValue();
		// The figure has to be in proportion to the text: 32000 bytes need at least 2000
		// characters to be left. A block that exists already means a second section with a figure,
		// which is refused.
		if (memory < 0 || memory > CM_MAX_BLOCK_MEMORY || memory / CM_MAX_MEMORY_PER_TEXT > BytesLeft(src, length) ||
		    model->polygonBlock != nullptr) {
			src->Error("ParsePolygons: bad polygon memory %d", memory);
			return false;
		}
		// the stated figure counts records unaligned; aligned records take up to half as much again
		const int capacity = memory + memory / 2 + 16;
		// A stated 1000 bytes give a capacity of 1516. At the limit of 1 << 30 the capacity is
		// 1610612752, which still fits an int. The 16 bytes added in this request are not part of
		// the capacity, so moving the start up to a 16-byte boundary takes nothing away from it.
		model->polygonBlock = static_cast<cm_polygonBlock_s*>(
		    Mem_ClearedAlloc(sizeof(cm_polygonBlock_s) + 16 + static_cast<uint64_t>(capacity), TAG_COLLISION));
		if (model->polygonBlock == nullptr) {
			Mem_OutOfMemory("collision model polygons", capacity);
		}
		model->polygonBlock->bytesRemaining = capacity;
		// records start 16-byte aligned after the block's header
		uint8_t* base = reinterpret_cast<uint8_t*>(model->polygonBlock + 1);
		model->polygonBlock->next =
		    reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(base) + 15) & ~uintptr_t(15));
	}
	if (!src->ExpectTokenString("{")) {
		return false;
	}
	while (!src->CheckTokenString("}")) {
		if (src->EndOfFile()) {
			src->Error("ParsePolygons: missing }");
			return false;
		}
		const int numEdges = src->ParseInt();
		// The upper limit is also the size of the local array the edge numbers are read into.
		if (numEdges < 1 || numEdges > CM_MAX_POLYGON_EDGES) {
			src->Error("ParsePolygons: polygon with %d edges", numEdges);
			return false;
		}
		int edges[CM_MAX_POLYGON_EDGES];
		if (!src->ExpectTokenString("(")) {
			return false;
		}
		for (int i = 0; i < numEdges; i++) {
			edges[i] = src->ParseInt();
			// With 10 edges, the numbers -9 to -1 and 1 to 9 pass. If the edge section has not
			// been read, numEdges is 0 and all numbers are refused, so polygons cannot come before
			// edges.
			if (edges[i] == 0 || edges[i] <= -model->numEdges || edges[i] >= model->numEdges) {
				src->Error("ParsePolygons: bad edge number %d", edges[i]);
				return false;
			}
		}
		if (!src->ExpectTokenString(")")) {
			return false;
		}
		float normal[3], mins[3], maxs[3];
		if (!src->Parse1DMatrix(3, normal)) {
			return false;
		}
		const float dist = src->ParseFloat();
		if (!src->Parse1DMatrix(3, mins) || !src->Parse1DMatrix(3, maxs) || !Finite(src, normal, 3) ||
		    !Finite(src, &dist, 1) || !Finite(src, mins, 3) || !Finite(src, maxs, 3)) {
			return false;
		}
		if (!src->ExpectTokenType(TOKEN_STRING, 0, &token)) {
			return false;
		}
		// ParseInt and ParseFloat return a number even where the text has none, and the error
		// shows up here. It is the last point at which a polygon can be refused before anything is
		// built for it.
		if (src->HadError()) {
			return false;
		}
		// the reference first: once the polygon exists it is already reachable from the tree
		cm_polygonRef_s* pref = AllocPolygonReference(model, model->numPolygonRefs < 8 ? 8 : 256);
		pref->next = model->node->polygons;
		model->node->polygons = pref;
		cm_polygon_s* p = AllocPolygon(model, numEdges);
		pref->polygon = p;
		model->numPolygonRefs++;
		p->numEdges = numEdges;
		// The numbers went into a local array first, so the polygon is allocated when its text is
		// known to be good.
		memcpy(p->edges, edges, numEdges * sizeof(int));
		p->plane = kuPlane(kuVec3(normal[0], normal[1], normal[2]), dist);
		p->bounds = kuBounds(kuVec3(mins[0], mins[1], mins[2]), kuVec3(maxs[0], maxs[1], maxs[2]));
		p->material = declManager->FindMaterial(token.c_str(), true);
		// The file holds no contents for a polygon, so they follow the material as it is at load
		// time; without a material they are 0.
		p->contents = p->material != nullptr ? p->material->GetContentFlags() : 0;
		p->checkcount = 0;
		// move the reference from the root to where the polygon belongs
		model->node->polygons = pref->next;
		// Cut loose before filtering, because the reference still points at the others in the
		// root's list.
		pref->next = nullptr;
		R_FilterPolygonIntoTree(model, model->node, pref, p);
	}
	return true;
}

bool kuCollisionModelManagerLocal::ParseBrushes(kuLexer* src, cm_model_s* model, int length) {
	// Brushes are filtered down the tree like polygons and need it just as early.
	if (model->node == nullptr) {
		src->Error("ParseBrushes: brushes before the nodes");
		return false;
	}
	kuToken token;
	if (src->CheckTokenType(TOKEN_NUMBER, 0, &token)) {
		const int memory = token.IntValue();
		// The same limits as for the polygon figure, applied to the brush block.
		if (memory < 0 || memory > CM_MAX_BLOCK_MEMORY || memory / CM_MAX_MEMORY_PER_TEXT > BytesLeft(src, length) ||
		    model->brushBlock != nullptr) {
			src->Error("ParseBrushes: bad brush memory %d", memory);
			return false;
		}
		// the stated figure counts records unaligned; aligned records take up to half as much again
		const int capacity = memory + memory / 2 + 16;
		model->brushBlock = static_cast<cm_brushBlock_s*>(
		    Mem_ClearedAlloc(sizeof(cm_brushBlock_s) + 16 + static_cast<uint64_t>(capacity), TAG_COLLISION));
		if (model->brushBlock == nullptr) {
			Mem_OutOfMemory("collision model brushes", capacity);
		}
		// Counts the usable bytes alone, without the header and the 16 bytes kept for alignment.
		model->brushBlock->bytesRemaining = capacity;
		uint8_t* base = reinterpret_cast<uint8_t*>(model->brushBlock + 1);
		model->brushBlock->next = reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(base) + 15) & ~uintptr_t(15));
	}
	if (!src->ExpectTokenString("{")) {
		return false;
	}
	while (!src->CheckTokenString("}")) {
		if (src->EndOfFile()) {
			src->Error("ParseBrushes: missing }");
			return false;
		}
		const int numPlanes = src->ParseInt();
		// Planes go straight into the brush and not through a local array, so there is no fixed
		// maximum; the text left sets the limit. With 80 characters left, at most 10 planes are
		// believed. A brush with 0 planes is accepted.
		if (numPlanes < 0 || numPlanes > BytesLeft(src, length) / CM_MIN_PLANE_TEXT) {
			src->Error("ParseBrushes: brush with %d planes", numPlanes);
			return false;
		}
		if (!src->ExpectTokenString("{")) {
			return false;
		}
		cm_brushRef_s* bref = AllocBrushReference(model, model->numBrushRefs < 8 ? 8 : 256);
		bref->next = model->node->brushes;
		// Unlike a polygon, a brush is hung on the root before its text has been read in full, as
		// its planes are stored while reading. A refusal halfway leaves it there, where it can be
		// reached when the model is freed.
		model->node->brushes = bref;
		cm_brush_s* b = AllocBrush(model, numPlanes);
		bref->brush = b;
		b->numPlanes = numPlanes;
		b->bounds.Zero();
		model->numBrushRefs++;
		for (int i = 0; i < numPlanes; i++) {
			float normal[3];
			if (!src->Parse1DMatrix(3, normal)) {
				return false;
			}
			const float dist = src->ParseFloat();
			if (!Finite(src, normal, 3) || !Finite(src, &dist, 1)) {
				return false;
			}
			b->planes[i] = kuPlane(kuVec3(normal[0], normal[1], normal[2]), dist);
		}
		if (!src->ExpectTokenString("}")) {
			return false;
		}
		float mins[3], maxs[3];
		if (!src->Parse1DMatrix(3, mins) || !src->Parse1DMatrix(3, maxs) || !Finite(src, mins, 3) ||
		    !Finite(src, maxs, 3)) {
			return false;
		}
		if (!src->ReadToken(&token)) {
			src->Error("ParseBrushes: missing contents");
			return false;
		}
		// Catches a number that was malformed in the planes or the contents, which the calls above
		// do not report by their result.
		if (src->HadError()) {
			return false;
		}
		b->bounds = kuBounds(kuVec3(mins[0], mins[1], mins[2]), kuVec3(maxs[0], maxs[1], maxs[2]));
		// A number is taken as the contents bits themselves, other text as a list of names as
		// WriteBrushes writes it.
		b->contents = token.type == TOKEN_NUMBER ? token.IntValue() : ContentsFromString(token.c_str());
		b->checkcount = 0;
		b->primitiveNum = 0;
		b->material = nullptr;
		// The brush is complete now, so its reference leaves the root's list and is handed to the
		// filter, which puts it where the bounds belong.
		model->node->brushes = bref->next;
		bref->next = nullptr;
		R_FilterBrushIntoTree(model, model->node, bref, b);
	}
	return true;
}

// Reads one model, from its name to its closing brace. The sections are told apart by name, and
// their own checks decide which order is accepted. After a false result the half-read model is
// still in models; the caller has to free it, as ParseCollisionModelText does.
bool kuCollisionModelManagerLocal::ParseCollisionModel(kuLexer* src, int length) {
	if (numModels >= CM_MAX_MODELS) {
		common->Error("LoadModel: no free slots");
	}
	cm_model_s* model = AllocModel();
	// Entered before the first token is read, so that FreeModelsFrom finds the model however early
	// the text fails.
	models[numModels++] = model;
	kuToken token;
	if (!src->ExpectTokenType(TOKEN_STRING, 0, &token)) {
		return false;
	}
	model->name = token;
	if (!src->ExpectTokenString("{")) {
		return false;
	}
	while (!src->CheckTokenString("}")) {
		if (!src->ReadToken(&token)) {
			src->Error("ParseCollisionModel: missing }");
			return false;
		}
		bool ok;
		if (token == "vertices") {
			ok = ParseVertices(src, model, length);
		} else if (token == "edges") {
			ok = ParseEdges(src, model, length);
		} else if (token == "nodes") {
			if (model->node != nullptr) {
				src->Error("ParseCollisionModel: second node section");
				return false;
			}
			ok = src->ExpectTokenString("{") && ParseNodes(src, model, nullptr, 0) != nullptr &&
			     src->ExpectTokenString("}");
		} else if (token == "polygons") {
			ok = ParsePolygons(src, model, length);
		} else if (token == "brushes") {
			ok = ParseBrushes(src, model, length);
		} else {
			src->Error("ParseCollisionModel: bad token \"%s\"", token.c_str());
			ok = false;
		}
		// A section can return true although the lexer has noted an error in one of its numbers,
		// so both are asked.
		if (!ok || src->HadError()) {
			return false;
		}
	}
	if (model->node == nullptr) {
		// a model without a tree would leave every walk nothing to stand on
		model->node = AllocNode(model, 1);
		// A single leaf that holds nothing: the walks in PointNode and PointContents then end at
		// once.
		model->node->axis = -1;
	}
	checkCount++;
	CalculateEdgeNormals(model, model->node);
	// Bounds and contents are not in the file. They are worked out from the finished tree, so this
	// has to come after the last section.
	CM_GetNodeBounds(&model->bounds, model->node);
	model->contents = CM_GetNodeContents(model->node);
	model->memoryUsed = model->numVertices * CM_VERTEX_BYTES + model->numEdges * CM_EDGE_BYTES + model->polygonMemory +
	                    model->brushMemory + model->numNodes * CM_NODE_BYTES + model->numPolygonRefs * CM_REF_BYTES +
	                    model->numBrushRefs * CM_REF_BYTES;
	return true;
}

// Frees the models from first to the end and makes first the next free slot; those below it stay.
// When first equals numModels nothing is freed.
void kuCollisionModelManagerLocal::FreeModelsFrom(int first) {
	for (int i = first; i < numModels; i++) {
		if (models[i] != nullptr) {
			FreeModel(models[i]);
			models[i] = nullptr;
		}
	}
	numModels = first;
}

bool kuCollisionModelManagerLocal::ParseCollisionModelText(const char* text, int length, const char* name,
                                                           unsigned int mapFileCRC, kuFile* cache,
                                                           int64_t sourceTimeStamp, int* numCached) {
	// Returns before the cleanup object exists, so nothing is freed on this path.
	if (!loaded || models == nullptr) {
		return false;
	}
	// errors of the file are warnings: a bad file is refused, not the end of the map load; names are
	// read as they are written, so an escaped quote cannot make a name the writer cannot give back
	kuLexer src(text, length, name,
	            LEXER_NOSTRINGCONCAT | LEXER_NODOLLARDIRECTIVES | LEXER_NOFATALERRORS | LEXER_NOSTRINGESCAPES);
	// Remembered so that a refusal takes away just what this text has added: with 5 models loaded
	// before and a failure in the third one of the file, slots 5, 6 and 7 are freed and numModels
	// goes back to 5.
	const int firstModel = numModels;
	// the partly read models of a refused file go; those of a good file stay
	struct refusal_t {
		kuCollisionModelManagerLocal* manager;
		int first;
		bool keep = false;
		~refusal_t() {
			if (!keep) {
				manager->FreeModelsFrom(first);
			}
		}
	} refusal{this, firstModel};

	kuToken token;
	if (!src.ExpectTokenString(CM_FILEID)) {
		common->Warning("%s: not a collision model file", name);
		return false;
	}
	if (!src.ReadToken(&token) || token != CM_FILEVERSION) {
		common->Warning("%s has version %s instead of %s", name, token.c_str(), CM_FILEVERSION);
		return false;
	}
	if (!src.ExpectTokenType(TOKEN_NUMBER, NUMBER_INTEGER, &token)) {
		common->Warning("%s: collision model file refused", name);
		return false;
	}
	const unsigned int crc = static_cast<unsigned int>(token.IntValue());
	// A mapFileCRC of 0 accepts a file made for any map. A mismatch is printed and not warned
	// about, but the caller gets the same false as for a damaged file.
	if (mapFileCRC != 0 && crc != mapFileCRC) {
		common->Printf("%s is out of date\n", name);
		return false;
	}
	while (src.ReadToken(&token)) {
		if (token == "collisionModel") {
			if (!ParseCollisionModel(&src, length)) {
				common->Warning("%s: collision model file refused", name);
				return false;
			}
			if (cache != nullptr) {
				// Each model goes into the cache as soon as it has been read. If a later one is
				// refused, the cache already holds some models, but LoadCollisionModelFile then
				// leaves its count at 0.
				WriteBinaryModelToFile(models[numModels - 1], cache, sourceTimeStamp);
				if (numCached != nullptr) {
					(*numCached)++;
				}
			}
			continue;
		}
		src.Error("kuCollisionModelManagerLocal::LoadCollisionModelFile: bad token \"%s\"", token.c_str());
		common->Warning("%s: collision model file refused", name);
		return false;
	}
	// ReadToken returns false on an error as well as at the end of the text, and this tells the
	// two apart.
	if (src.HadError()) {
		common->Warning("%s: collision model file refused", name);
		return false;
	}
	// Set after the last check; each return before this point lets the destructor free the models.
	refusal.keep = true;
	return true;
}

// Tries the binary cache first. If that is missing or turned down, the text is read and a new
// cache is written along the way. False means there are no models from this name, whether the text
// was missing or refused.
bool kuCollisionModelManagerLocal::LoadCollisionModelFile(const char* name, unsigned int mapFileCRC) {
	kuStr cacheName;
	const bool cached = CacheName("generated/", name, "bcm", cacheName);
	int64_t sourceTimeStamp = -1;
	if (name[0] != '\0') {
		// No buffer is passed because just the time stamp is wanted here; it is what the cache is
		// checked against and what a new cache gets. With an empty name it stays -1.
		fileSystem->ReadFile(name, nullptr, &sourceTimeStamp);
	}
	if (cached) {
		kuFile* fp = fileSystem->OpenFileReadMemory(cacheName.c_str());
		if (fp != nullptr) {
			const bool read = LoadCollisionModelCache(fp, mapFileCRC, sourceTimeStamp);
			// Deleted before the result is looked at, so the file is gone on both paths.
			delete fp;
			if (read) {
				return true;
			}
		}
	}

	kuStr fileName = name;
	fileName.SetFileExtension(CM_FILE_EXT);
	void* buffer = nullptr;
	const int length = fileSystem->ReadFile(fileName.c_str(), &buffer, nullptr);
	if (length < 0 || buffer == nullptr) {
		return false;
	}
	struct freer_t {
		void* buffer;
		kuFile* cache = nullptr;
		// Runs on each return below, so the text and the cache are let go whether or not the
		// models were accepted.
		~freer_t() {
			fileSystem->FreeFile(buffer);
			fileSystem->CloseFile(cache);
		}
	} freer{buffer};
	// Opened after the text has been read, so that a missing text does not overwrite a cache that
	// exists.
	kuFile* cache = cached ? fileSystem->OpenFileWrite(cacheName.c_str(), "fs_savepath") : nullptr;
	freer.cache = cache;
	if (cache != nullptr) {
		// the count stays 0, and the cache unused, until every model is in it
		cache->WriteInt(0);
		cache->WriteString(mapName.c_str());
		// The bytes are laid out by hand, high byte first, which makes the file the same on any
		// machine: 0x12345678 is stored as 12 34 56 78.
		const uint8_t crc[4] = {static_cast<uint8_t>(mapFileCRC >> 24), static_cast<uint8_t>(mapFileCRC >> 16),
		                        static_cast<uint8_t>(mapFileCRC >> 8), static_cast<uint8_t>(mapFileCRC)};
		cache->Write(crc, 4);
		cache->WriteString(CM_FILEID);
		cache->WriteString(CM_FILEVERSION);
	}
	int numCached = 0;
	if (!ParseCollisionModelText(static_cast<const char*>(buffer), length, fileName.c_str(), mapFileCRC, cache,
	                             sourceTimeStamp, &numCached)) {
		return false;
	}
	// A text with a good header and no models is accepted too; its cache keeps the count of 0.
	if (cache != nullptr && numCached > 0) {
		const uint8_t count[4] = {static_cast<uint8_t>(numCached >> 24), static_cast<uint8_t>(numCached >> 16),
		                          static_cast<uint8_t>(numCached >> 8), static_cast<uint8_t>(numCached)};
		// Goes back to the placeholder at the start and writes the real count over it, in the same
		// byte order as the checksum. This comes last, so a count above 0 means that the models
		// before it were all written.
		cache->Seek(0, FS_FROM_START);
		cache->Write(count, 4);
	}
	return true;
}
