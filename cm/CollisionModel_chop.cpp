// Trimming a face before it becomes a polygon: away go the parts inside other
// brushes of the same contents in the model's tree and, for the world model,
// the parts in the solid of the world's compiled tree from the ".proc" file.
// The world file comes from anyone: its node children must point forward
// inside the section, so a walk always ends.

#include <cmath>
#include <cstring>

#include "cm/CollisionModel_local.h"
#include "framework/Common.h"
#include "framework/files/FileSystem.h"
#include "kulib/Heap.h"
#include "kulib/Lexer.h"
#include "renderer/materials/Material.h"

#define PROC_FILE_EXT "proc"
#define PROC_FILE_ID "mapProcFile003"

// The shortest text of one node, "(0 0 0 0)0 0".
static const int CM_MIN_PROC_NODE_TEXT = 12;
// Deepest recursion of the world test; each level holds a winding.
static const int CM_MAX_PROC_DEPTH = 1024;

// ---- the world tree --------------------------------------------------------

void kuCollisionModelManagerLocal::FreeProcNodes() {
	// Null and 0 together mean that there is no world tree, and ChoppedAwayByProcBSP then removes
	// nothing.
	Mem_Free16(procNodes);
	procNodes = nullptr;
	numProcNodes = 0;
}

// Reads the node count and the nodes. The count is held against the text that is left before any
// memory is requested: 600 characters can hold at most 50 nodes, so a count of 51 is refused. On
// any failure the half-read tree is freed.
bool kuCollisionModelManagerLocal::ParseProcNodes(kuLexer* src, int textLength) {
	if (!src->ExpectTokenString("{")) {
		return false;
	}
	const int count = src->ParseInt();
	if (count < 0) {
		src->Error("ParseProcNodes: bad numProcNodes");
		return false;
	}
	const int left = textLength - src->GetFileOffset();
	if (src->HadError() || count > (left > 0 ? left : 0) / CM_MIN_PROC_NODE_TEXT) {
		src->Error("ParseProcNodes: %d nodes do not fit the text", count);
		return false;
	}
	cm_procNode_s* nodes = static_cast<cm_procNode_s*>(
	    Mem_ClearedAlloc(static_cast<uint64_t>(count) * sizeof(cm_procNode_s) + 1, TAG_COLLISION));
	if (nodes == nullptr) {
		Mem_OutOfMemory("world tree nodes", static_cast<uint64_t>(count) * sizeof(cm_procNode_s));
	}
	// kept by the manager at once, so an error that unwinds leaves nothing behind
	FreeProcNodes();
	procNodes = nodes;
	numProcNodes = count;
	for (int i = 0; i < count; i++) {
		cm_procNode_s& node = nodes[i];
		if (!src->Parse1DMatrix(4, node.plane.ToFloatPtr())) {
			break;
		}
		node.children[0] = src->ParseInt();
		node.children[1] = src->ParseInt();
		for (int k = 0; k < 2; k++) {
			// a node child points forward, so every walk ends
			const int child = node.children[k];
			// With 10 nodes, node 3 may name 4 to 9 as children. Zero and negative values are
			// leaves and pass: 0 is solid, a negative one is open space.
			if (child > 0 && (child >= count || child <= i)) {
				src->Error("ParseProcNodes: node %d has bad child %d", i, child);
				break;
			}
		}
		// The break above leaves only the loop over the two children; this one ends the loop over
		// the nodes.
		if (src->HadError()) {
			break;
		}
	}
	if (src->HadError() || !src->ExpectTokenString("}")) {
		FreeProcNodes();
		return false;
	}
	return true;
}

// Skips the sections before the nodes and stops reading after them. Every failure ends in a
// warning and no tree, so the build goes on with the brush test alone.
void kuCollisionModelManagerLocal::LoadProcBSP(const char* name) {
	kuStr fileName = name;
	fileName.SetFileExtension(PROC_FILE_EXT);
	void* buffer = nullptr;
	const int length = fileSystem->ReadFile(fileName.c_str(), &buffer, nullptr);
	if (length < 0 || buffer == nullptr) {
		common->Warning("kuCollisionModelManagerLocal::LoadProcBSP: couldn't load %s", fileName.c_str());
		return;
	}
	// Declared before the lexer that reads the buffer, so on every way out the buffer is freed
	// after the lexer is gone.
	struct freer_t {
		void* buffer;
		~freer_t() { fileSystem->FreeFile(buffer); }
	} freer{buffer};
	// a bad world file costs the world test, not the map
	kuLexer src(static_cast<const char*>(buffer), length, fileName.c_str(),
	            LEXER_NOSTRINGCONCAT | LEXER_NODOLLARDIRECTIVES | LEXER_NOFATALERRORS);
	kuToken token;
	if (!src.ReadToken(&token) || token.Icmp(PROC_FILE_ID) != 0) {
		common->Warning("kuCollisionModelManagerLocal::LoadProcBSP: bad id '%s' instead of '%s'", token.c_str(),
		                PROC_FILE_ID);
		return;
	}
	while (src.ReadToken(&token)) {
		if (token == "model" || token == "shadowModel" || token == "interAreaPortals") {
			if (!src.SkipBracedSection(true)) {
				break;
			}
			continue;
		}
		if (token == "nodes") {
			ParseProcNodes(&src, length);
			break;
		}
		src.Error("kuCollisionModelManagerLocal::LoadProcBSP: bad token \"%s\"", token.c_str());
		break;
	}
	if (src.HadError()) {
		FreeProcNodes();
		common->Warning("kuCollisionModelManagerLocal::LoadProcBSP: %s ignored", fileName.c_str());
	}
}

// Returns true only if every piece of the face ends in a solid leaf; one piece in open space, or a
// doubtful case, keeps the face. The loop follows one child and recursion takes the back piece of
// a split, so depth grows only where the face crosses a plane.
bool kuCollisionModelManagerLocal::R_ChoppedAwayByProcBSP(int nodeNum, kuFixedWinding* w, const kuVec3& normal,
                                                          const kuVec3& origin, float radius, int depth) {
	if (depth > CM_MAX_PROC_DEPTH) {
		// deeper than any compiled world; such a face is kept
		return false;
	}
	kuFixedWinding back;
	while (true) {
		const cm_procNode_s& node = procNodes[nodeNum];
		// The sphere around the whole face settles most distant planes without a split. It is not
		// shrunk for the pieces, which at worst costs an extra split.
		const float dist = node.plane.Distance(origin);
		int side;
		if (dist > radius) {
			side = PLANE_SIDE_FRONT;
		} else if (dist < -radius) {
			side = PLANE_SIDE_BACK;
		} else {
			side = w->Split(&back, node.plane, CM_CHOP_EPSILON);
		}
		int next;
		if (side == PLANE_SIDE_FRONT) {
			next = node.children[0];
		} else if (side == PLANE_SIDE_BACK) {
			next = node.children[1];
		} else if (side == PLANE_SIDE_ON) {
			// A face lying in the node's plane goes to the side it looks towards.
			next = node.plane.Normal() * normal > 0.0f ? node.children[0] : node.children[1];
		} else if (side == PLANE_SIDE_CROSS) {
			// With open space on either side, some piece survives and the answer is known. A back
			// child of 0 is solid already and needs no walk; w now holds the front piece, which
			// goes on with child 0.
			if (node.children[0] < 0 || node.children[1] < 0) {
				return false;
			}
			if (node.children[1] != 0 &&
			    !R_ChoppedAwayByProcBSP(node.children[1], &back, normal, origin, radius, depth + 1)) {
				return false;
			}
			next = node.children[0];
		} else {
			// a piece too big to split cannot be shown to lie in the solid
			return false;
		}
		if (next > 0) {
			nodeNum = next;
		} else {
			return next == 0;
		}
	}
}

// Only solid faces are tested, on a copy because splitting changes the winding. A flat 64 by 64
// face gets its centre as origin and a radius of about 45.25 plus CM_CHOP_EPSILON.
bool kuCollisionModelManagerLocal::ChoppedAwayByProcBSP(const kuFixedWinding& w, const kuPlane& plane, int contents) {
	if (procNodes == nullptr || numProcNodes == 0 || !(contents & CONTENTS_SOLID)) {
		return false;
	}
	kuFixedWinding copy = w;
	kuBounds bounds;
	copy.GetBounds(bounds);
	const kuVec3 origin = (bounds[1] + bounds[0]) * 0.5f;
	const float radius = ((bounds[1] - bounds[0]) * 0.5f).Length() + CM_CHOP_EPSILON;
	return R_ChoppedAwayByProcBSP(0, &copy, plane.Normal(), origin, radius);
}

// ---- brushes of the model --------------------------------------------------

void kuCollisionModelManagerLocal::ChopWindingListWithBrush(cm_windingList_s* list, cm_brush_s* b) {
	// Cuts each winding by the brush's planes, keeps the parts outside and drops what remains
	// inside all of them. How many pieces that takes depends on the order of the planes, so each
	// plane is tried as the first and the attempt with the fewest pieces wins. Results gather in
	// cm_outList and reach the list only at the end, so every early return leaves the list as if
	// this brush were not there.
	if (b->numPlanes > CM_MAX_CHOP_BRUSH_PLANES) {
		return;
	}
	enum { INSIDE, OUTSIDE, CROSSING };
	int sides[CM_MAX_CHOP_BRUSH_PLANES];
	for (int k = 0; k < b->numPlanes; k++) {
		// Negated, so that in front means inside the brush. The verdict covers the whole list:
		// planes that clear its sphere or box need no split for any winding.
		const kuPlane chop = -b->planes[k];
		const float d = chop.Distance(list->origin);
		if (d > list->radius) {
			sides[k] = INSIDE;
		} else if (d < -list->radius) {
			sides[k] = OUTSIDE;
		} else {
			const int s = list->bounds.PlaneSide(chop, CM_CHOP_EPSILON);
			sides[k] = s == PLANE_SIDE_FRONT ? INSIDE : (s == PLANE_SIDE_BACK ? OUTSIDE : CROSSING);
		}
	}

	cm_outList->numWindings = 0;
	for (int i = 0; i < list->numWindings; i++) {
		const kuFixedWinding& W = list->windings[i];
		bool chopped = false;
		// One more than an attempt can produce, as each plane cuts off at most one piece, so the
		// first full attempt is accepted.
		int best = b->numPlanes + 1;
		bool done = false;
		for (int start = 0; !done;) {
			kuFixedWinding w = W;
			cm_tmpList->numWindings = 0;
			bool outside = false;
			bool ended = false;
			for (int n = 0; n < b->numPlanes && !outside; n++) {
				int k = start + n;
				if (k >= b->numPlanes) {
					k -= b->numPlanes;
				}
				if (sides[k] == CROSSING) {
					kuFixedWinding back;
					const int side = w.Split(&back, -b->planes[k], CM_CHOP_EPSILON);
					if (side == PLANE_SIDE_ON) {
						// Otherwise a face in the plane counts as inside. With one box on another
						// at z = 64, the lower top (0 0 1) meets the upper bottom (0 0 -1), the
						// product is -1, and the covered part goes.
						if (list->primitiveNum >= 0 && list->normal * b->planes[k].Normal() > 0.0f) {
							// the face lies in a face of this brush and faces the same way
							return;
						}
					} else if (side == PLANE_SIDE_BACK) {
						outside = true;
					} else if (side == PLANE_SIDE_CROSS) {
						// Pieces of the current attempt are later parked behind the kept ones, so
						// both counts together must fit in one list.
						if (cm_outList->numWindings + cm_tmpList->numWindings >= CM_WINDING_LIST_SIZE) {
							common->Warning(
							    "kuCollisionModelManagerLocal::ChopWindingWithBrush: primitive %d more than %d "
							    "windings",
							    list->primitiveNum, CM_WINDING_LIST_SIZE);
							return;
						}
						cm_tmpList->windings[cm_tmpList->numWindings++] = back;
						chopped = true;
					} else if (side == WINDING_SPLIT_OVERFLOW) {
						// a piece too big to cut leaves the brush alone
						return;
					}
				} else if (sides[k] == OUTSIDE) {
					outside = true;
				}
				if (!outside && cm_tmpList->numWindings >= best) {
					ended = true;
					break;
				}
			}
			// The winding misses the brush after all, so it is kept uncut and any pieces split off
			// on the way are forgotten.
			if (outside) {
				if (cm_outList->numWindings >= CM_WINDING_LIST_SIZE) {
					common->Warning(
					    "kuCollisionModelManagerLocal::ChopWindingWithBrush: primitive %d more than %d windings",
					    list->primitiveNum, CM_WINDING_LIST_SIZE);
					return;
				}
				cm_outList->windings[cm_outList->numWindings++] = W;
				break;
			}
			if (!ended && cm_tmpList->numWindings < best) {
				// the pieces of the best attempt wait after the kept ones, not yet counted
				best = cm_tmpList->numWindings;
				for (int p = 0; p < best; p++) {
					cm_outList->windings[cm_outList->numWindings + p] = cm_tmpList->windings[p];
				}
				// No order can do better than a single piece, so the remaining starts are skipped.
				if (best == 1 && chopped) {
					cm_outList->numWindings += 1;
					break;
				}
			}
			start++;
			if (!chopped) {
				// inside the brush across every plane
				break;
			}
			if (start >= b->numPlanes) {
				cm_outList->numWindings += best;
				done = true;
			}
		}
	}
	list->numWindings = cm_outList->numWindings;
	for (int i = 0; i < cm_outList->numWindings; i++) {
		list->windings[i] = cm_outList->windings[i];
	}
}

// Visits the nodes that the list's bounds touch and chops with each brush once, however many nodes
// refer to it. Child 0 lies above the node's dist, child 1 below. An empty list ends the walk, as
// nothing is left to trim.
void kuCollisionModelManagerLocal::R_ChopWindingListWithTreeBrushes(cm_windingList_s* list, cm_node_s* node) {
	while (true) {
		for (cm_brushRef_s* bref = node->brushes; bref != nullptr; bref = bref->next) {
			cm_brush_s* b = bref->brush;
			if (b == nullptr || b->checkcount == checkCount) {
				continue;
			}
			b->checkcount = checkCount;
			// A face is not trimmed by its own brush, and contents must be equal, not merely
			// overlap.
			if (b->primitiveNum == list->primitiveNum || b->contents != list->contents) {
				continue;
			}
			bool apart = false;
			for (int j = 0; j < 3; j++) {
				if (list->bounds[0][j] > b->bounds[1][j] || b->bounds[0][j] > list->bounds[1][j]) {
					apart = true;
					break;
				}
			}
			if (apart) {
				continue;
			}
			ChopWindingListWithBrush(list, b);
			if (list->numWindings == 0) {
				return;
			}
		}
		if (node->axis == -1) {
			return;
		}
		if (node->dist < list->bounds[0][node->axis]) {
			node = node->children[0];
		} else if (node->dist > list->bounds[1][node->axis]) {
			node = node->children[1];
		} else {
			R_ChopWindingListWithTreeBrushes(list, node->children[1]);
			if (list->numWindings == 0) {
				return;
			}
			node = node->children[0];
		}
	}
}

// Null means that nothing is left. Otherwise the result is either w itself, unchanged, or a piece
// in the shared list that lasts until the next call.
kuFixedWinding* kuCollisionModelManagerLocal::WindingOutsideBrushes(kuFixedWinding* w, const kuPlane& plane,
                                                                    int contents, int primitiveNum,
                                                                    cm_node_s* headNode) {
	cm_windingList_s* list = cm_windingList;
	list->bounds.Clear();
	for (int i = 0; i < w->GetNumPoints(); i++) {
		list->bounds.AddPoint((*w)[i].ToVec3());
	}
	// Holds half the extents for a moment, to give the radius, and becomes the centre two lines
	// on. The box is widened by CM_CHOP_EPSILON only after that.
	list->origin = (list->bounds[1] - list->bounds[0]) * 0.5f;
	list->radius = list->origin.Length() + CM_CHOP_EPSILON;
	list->origin = list->bounds[0] + list->origin;
	list->bounds[0] -= kuVec3(CM_CHOP_EPSILON, CM_CHOP_EPSILON, CM_CHOP_EPSILON);
	list->bounds[1] += kuVec3(CM_CHOP_EPSILON, CM_CHOP_EPSILON, CM_CHOP_EPSILON);
	list->windings[0] = *w;
	list->numWindings = 1;
	list->normal = plane.Normal();
	list->contents = contents;
	list->primitiveNum = primitiveNum;

	checkCount++;
	R_ChopWindingListWithTreeBrushes(list, headNode);

	if (list->numWindings == 0) {
		return nullptr;
	}
	if (list->numWindings == 1) {
		return &list->windings[0];
	}
	// several pieces: kept whole, unless the world tree leaves only one of them
	if (numModels != 0) {
		return w;
	}
	// If two of three pieces lie in the solid, the third is returned; as soon as a second piece
	// survives, the whole face is kept.
	int kept = -1;
	for (int i = 0; i < list->numWindings; i++) {
		if (!ChoppedAwayByProcBSP(list->windings[i], plane, contents)) {
			if (kept >= 0) {
				return w;
			}
			kept = i;
		}
	}
	return kept < 0 ? nullptr : &list->windings[kept];
}
