// Building a map's collision models from its entities when no collision file
// serves: brushes become collision brushes, brush sides and patches become
// polygons trimmed against the other brushes and the world, and each model is
// finished (merged, internal edges, edge normals, compact arrays). A model
// under construction is freed by its guard if an error unwinds the build.

#include <cmath>
#include <cstring>

#include "cm/CollisionModel_local.h"
#include "framework/Common.h"
#include "framework/decls/DeclManager.h"
#include "framework/files/FileSystem.h"
#include "kulib/Heap.h"
#include "kulib/MapFile.h"
#include "kulib/Timer.h"
#include "kulib/containers/List.h"
#include "renderer/materials/Material.h"

#define CM_FILE_EXT "cm"
#define CM_FILEID "CM"
#define CM_FILEVERSION "1.00"

namespace {

// A request for 0 bytes still gets one byte, so null can only mean failure. OptimizeArrays relies
// on the memory being cleared, as a 0 in its table means unused.
void* CM_BuildAlloc(uint64_t size) {
	void* p = Mem_ClearedAlloc(size > 0 ? size : 1, TAG_COLLISION);
	if (p == nullptr) {
		Mem_OutOfMemory("collision model", size);
	}
	return p;
}

// Frees a model that is not in a slot yet when the build is left by an error.
struct modelGuard_t {
	// While model is set, leaving the scope frees it; Release hands the model on and turns the
	// destructor into a no-op.
	kuCollisionModelManagerLocal* manager;
	cm_model_s* model;
	~modelGuard_t() {
		if (model != nullptr) {
			manager->FreeModel(model);
		}
	}
	cm_model_s* Release() {
		cm_model_s* m = model;
		model = nullptr;
		return m;
	}
};

bool CollidingMaterial(const kuMaterial* material) {
	return material != nullptr && (material->GetContentFlags() & ~CM_CONTENTS_NOT_COLLIDING) != 0;
}

// The plane through a, b, c with normal (b - a) x (c - a), snapped onto an axis where it nearly lies on one.
bool PlaneFromPoints(const kuVec3& a, const kuVec3& b, const kuVec3& c, kuPlane& plane) {
	// Collinear or coincident points give a zero cross product, and the caller skips that
	// triangle. For (0 0 8), (1 0 8), (0 1 8) the normal is (0 0 1) and d is -8.
	kuVec3 n = (b - a).Cross(c - a);
	if (n.Normalize() == 0.0f) {
		return false;
	}
	n.FixDegenerateNormal();
	plane.SetNormal(n);
	plane.d = -(n * a);
	return true;
}

// The face of side i: a base winding for the side, clipped to the inside of every other side.
void SideWinding(const kuList<kuPlane, TAG_COLLISION>& planes, int i, kuFixedWinding& w) {
	// Side planes point out of the brush, so the negated plane has the inside in front, the part
	// that clipping keeps. If the other sides leave nothing, the winding has no points, which
	// callers must expect.
	w.BaseForPlane(-planes[i]);
	for (int j = 0; j < planes.Num() && w.GetNumPoints() > 0; j++) {
		if (j != i) {
			w.ClipInPlace(-planes[j], 0.0f, false);
		}
	}
}

void FixedSidePlanes(const kuMapBrush* mapBrush, kuList<kuPlane, TAG_COLLISION>& planes) {
	planes.SetNum(mapBrush->sides.Num());
	for (int i = 0; i < mapBrush->sides.Num(); i++) {
		planes[i] = mapBrush->sides[i]->plane;
		kuCollisionModelManagerLocal::FixSidePlane(planes[i]);
	}
}

}  // namespace

// Makes an almost axial normal exactly axial and returns whether the normal changed. Two zero
// components force the third to 1 or -1, so (0 0 0.9999) becomes (0 0 1); a component of exactly 1
// or -1 clears the others.
bool kuCollisionModelManagerLocal::FixSidePlane(kuPlane& plane) {
	kuVec3 n = plane.Normal();
	bool changed = false;
	int zero = -1;
	if (n.x == 0.0f && n.y == 0.0f) {
		zero = 2;
	} else if (n.x == 0.0f && n.z == 0.0f) {
		zero = 1;
	} else if (n.y == 0.0f && n.z == 0.0f) {
		zero = 0;
	}
	if (zero >= 0) {
		const float unit = n[zero] > 0.0f ? 1.0f : -1.0f;
		changed = n[zero] != unit;
		n[zero] = unit;
	} else {
		for (int i = 0; i < 3; i++) {
			if (n[i] == 1.0f || n[i] == -1.0f) {
				n[(i + 1) % 3] = 0.0f;
				n[(i + 2) % 3] = 0.0f;
				changed = true;
				break;
			}
		}
	}
	if (changed) {
		plane.SetNormal(n);
		// The distance is rounded only along with a corrected normal, and only within
		// CM_PLANE_DIST_SNAP of a whole number: for d = -63.998, floorf(-63.498) gives -64, a
		// difference of 0.002.
		const float rounded = floorf(plane.d + 0.5f);
		if (fabsf(plane.d - rounded) < CM_PLANE_DIST_SNAP) {
			plane.d = rounded;
		}
	}
	return changed;
}

// ---- polygons --------------------------------------------------------------

void kuCollisionModelManagerLocal::CreatePolygon(cm_model_s* model, kuFixedWinding* w, const kuPlane& plane,
                                                 const kuMaterial* material, int primitiveNum) {
	// Asks GetEdge for one edge per pair of neighbouring points, the last point pairing with the
	// first. A negative number means that the edge runs from its second vertex to its first; 0
	// means that the pair gave no edge.
	int polyEdges[MAX_POINTS_ON_WINDING];
	int numPolyEdges = 0;
	int lastVertex = -1;
	const int numPoints = w->GetNumPoints();
	for (int k = 0; k < numPoints; k++) {
		const int next = k + 1 < numPoints ? k + 1 : 0;
		int edgeNum;
		GetEdge(model, (*w)[k].ToVec3(), (*w)[next].ToVec3(), &edgeNum, lastVertex);
		if (edgeNum != 0) {
			polyEdges[numPolyEdges++] = edgeNum;
			const cm_edge_s& e = model->edges[edgeNum < 0 ? -edgeNum : edgeNum];
			// The vertex where this edge ends, which is where the next one begins. For an edge
			// with vertices 2 and 7, number 5 ends at 7 and -5 at 2.
			lastVertex = e.vertexNum[edgeNum < 0 ? 0 : 1];
		}
	}
	// the queries and the files hold at most CM_MAX_POLYGON_EDGES edges a polygon
	if (numPolyEdges < 3 || numPolyEdges > CM_MAX_POLYGON_EDGES) {
		return;
	}
	// A polygon that uses one edge twice, in either direction, has folded onto itself, so it is
	// dropped before its reference is allocated.
	for (int i = 0; i < numPolyEdges; i++) {
		for (int j = i + 1; j < numPolyEdges; j++) {
			if (polyEdges[i] == polyEdges[j] || polyEdges[i] == -polyEdges[j]) {
				return;
			}
		}
	}
	// the reference first, so that the polygon is in the tree as soon as it exists
	cm_polygonRef_s* pref = AllocPolygonReference(model, model->numPolygonRefs < 8 ? 8 : 256);
	cm_polygon_s* p = AllocPolygon(model, numPolyEdges);
	pref->polygon = p;
	model->numPolygonRefs++;
	p->numEdges = numPolyEdges;
	memcpy(p->edges, polyEdges, numPolyEdges * sizeof(int));
	w->GetBounds(p->bounds);
	p->checkcount = 0;
	p->contents = material->GetContentFlags();
	p->material = material;
	p->plane = plane;
	R_FilterPolygonIntoTree(model, model->node, pref, p);
}

// Trims one face and makes a polygon of what is left, or two if the material needs back sides. The
// world test applies only while numModels is 0, as slot 0 is being filled, and comes first so that
// faces wholly in the solid skip the chopping.
void kuCollisionModelManagerLocal::PolygonFromWinding(cm_model_s* model, kuFixedWinding* w, const kuPlane& plane,
                                                      const kuMaterial* material, int primitiveNum) {
	const int contents = material->GetContentFlags();
	if (numModels == 0 && ChoppedAwayByProcBSP(*w, plane, contents)) {
		model->numRemovedPolygons++;
		return;
	}
	// From here w may point into the shared winding list, which the next trimmed face overwrites,
	// so it must be used up within this call.
	w = WindingOutsideBrushes(w, plane, contents, primitiveNum, model->node);
	if (w == nullptr) {
		model->numRemovedPolygons++;
		return;
	}
	if (w->IsHuge()) {
		common->Warning("kuCollisionModelManagerLocal::PolygonFromWinding: model %s primitive %d is degenerate",
		                model->name.c_str(), primitiveNum < 0 ? -primitiveNum : primitiveNum);
		return;
	}
	CreatePolygon(model, w, plane, material, primitiveNum);
	if (material->GetCull() == CULL_TWO_SIDED || material->ShouldCreateBackSides()) {
		w->ReverseSelf();
		CreatePolygon(model, w, -plane, material, primitiveNum);
	}
}

// Each grid cell becomes one quad if its fourth corner lies close enough to the plane of the other
// three, or else two triangles split along a-c. Where a, b and c span no plane, only a-c-d is
// tried.
void kuCollisionModelManagerLocal::CreatePatchPolygons(cm_model_s* model, kuSurface_Patch& mesh,
                                                       const kuMaterial* material, int primitiveNum) {
	for (int i = 0; i < mesh.width - 1; i++) {
		for (int j = 0; j < mesh.height - 1; j++) {
			const kuVec3 a = mesh.verts[j * mesh.width + i].xyz;
			const kuVec3 b = mesh.verts[j * mesh.width + i + 1].xyz;
			const kuVec3 c = mesh.verts[(j + 1) * mesh.width + i + 1].xyz;
			const kuVec3 d = mesh.verts[(j + 1) * mesh.width + i].xyz;
			kuFixedWinding w;
			kuPlane plane;
			if (PlaneFromPoints(a, b, c, plane)) {
				w.Clear();
				w.AddPoint(a);
				w.AddPoint(b);
				w.AddPoint(c);
				if (fabsf(plane.Distance(d)) < CM_PATCH_QUAD_TOLERANCE) {
					w.AddPoint(d);
					// The negated number marks a patch: primitive 7 goes down as -7, which equals
					// no brush's number and switches off the rule for coplanar brush faces in
					// ChopWindingListWithBrush.
					PolygonFromWinding(model, &w, plane, material, -primitiveNum);
					continue;
				}
				PolygonFromWinding(model, &w, plane, material, -primitiveNum);
			}
			if (PlaneFromPoints(a, c, d, plane)) {
				w.Clear();
				w.AddPoint(a);
				w.AddPoint(c);
				w.AddPoint(d);
				PolygonFromWinding(model, &w, plane, material, -primitiveNum);
			}
		}
	}
}

// ---- primitives ------------------------------------------------------------

void kuCollisionModelManagerLocal::ConvertPatch(cm_model_s* model, const kuMapPatch* patch, int primitiveNum) {
	const kuMaterial* material = declManager->FindMaterial(patch->material.c_str(), true);
	if (!CollidingMaterial(material)) {
		return;
	}
	// Subdivision changes the mesh, so it works on a copy and the map's patch stays as it was.
	kuSurface_Patch mesh = *static_cast<const kuSurface_Patch*>(patch);
	if (patch->explicitSubdivisions) {
		mesh.SubdivideExplicit(patch->horizontalSubdivisions, patch->verticalSubdivisions, false, true);
	} else {
		mesh.Subdivide(CM_PATCH_MAX_ERROR, CM_PATCH_MAX_ERROR, -1.0f, false);
	}
	CreatePatchPolygons(model, mesh, material, primitiveNum);
}

// Needs ConvertBrush to have run for all the entity's brushes, since each face is trimmed against
// those in the tree. Sides are judged singly, so one that does not collide drops out alone.
void kuCollisionModelManagerLocal::ConvertBrushSides(cm_model_s* model, const kuMapBrush* mapBrush, int primitiveNum) {
	kuList<kuPlane, TAG_COLLISION> planes;
	FixedSidePlanes(mapBrush, planes);
	for (int i = 0; i < planes.Num(); i++) {
		const kuMaterial* material = declManager->FindMaterial(mapBrush->sides[i]->material.c_str(), true);
		if (!CollidingMaterial(material)) {
			continue;
		}
		kuFixedWinding w;
		SideWinding(planes, i, w);
		if (w.GetNumPoints() > 0) {
			PolygonFromWinding(model, &w, planes[i], material, primitiveNum);
		}
	}
}

// Hangs one collision brush on the root node, whose list may later be split into a tree. The
// primitive number matches the one given to the brush's sides, so that a face is not trimmed by
// its own brush.
void kuCollisionModelManagerLocal::ConvertBrush(cm_model_s* model, const kuMapBrush* mapBrush, int primitiveNum) {
	kuList<kuPlane, TAG_COLLISION> planes;
	FixedSidePlanes(mapBrush, planes);
	if (planes.Num() < 2) {
		return;
	}
	int contents = 0;
	const kuMaterial* material = nullptr;
	kuBounds bounds;
	bounds.Clear();
	// the last side adds nothing: the others' faces already reach every corner of a closed brush
	for (int i = 0; i < planes.Num() - 1; i++) {
		material = declManager->FindMaterial(mapBrush->sides[i]->material.c_str(), true);
		contents |= material->GetContentFlags() & ~CM_CONTENTS_NOT_COLLIDING;
		kuFixedWinding w;
		SideWinding(planes, i, w);
		for (int k = 0; k < w.GetNumPoints(); k++) {
			bounds.AddPoint(w[k].ToVec3());
		}
	}
	if (contents == 0) {
		return;
	}
	// the reference first, so that the brush is in the tree as soon as it exists
	cm_brushRef_s* bref = AllocBrushReference(model, model->numBrushRefs < 8 ? 8 : 256);
	cm_brush_s* brush = AllocBrush(model, planes.Num());
	bref->brush = brush;
	bref->next = model->node->brushes;
	model->node->brushes = bref;
	model->numBrushRefs++;
	brush->checkcount = 0;
	brush->bounds = bounds;
	brush->contents = contents;
	// This is the material of the last side the loop visited: side 4, counted from 0, on a
	// six-sided brush.
	brush->material = material;
	brush->primitiveNum = primitiveNum;
	brush->numPlanes = planes.Num();
	for (int i = 0; i < planes.Num(); i++) {
		brush->planes[i] = planes[i];
	}
}

// ---- models ----------------------------------------------------------------

void kuCollisionModelManagerLocal::RemapEdges(cm_node_s* node, const int* edgeRemap) {
	// Keeps the sign, which is the edge's direction: with edgeRemap[12] = 9, -12 becomes -9. The
	// caller must raise checkCount first; the stamp keeps a polygon reached through several nodes
	// from being remapped twice, which would look up numbers that are already new.
	while (node != nullptr) {
		for (cm_polygonRef_s* pref = node->polygons; pref != nullptr; pref = pref->next) {
			cm_polygon_s* p = pref->polygon;
			if (p == nullptr || p->checkcount == checkCount) {
				continue;
			}
			p->checkcount = checkCount;
			for (int i = 0; i < p->numEdges; i++) {
				const int e = p->edges[i];
				p->edges[i] = e < 0 ? -edgeRemap[-e] : edgeRemap[e];
			}
		}
		if (node->axis == -1) {
			break;
		}
		RemapEdges(node->children[1], edgeRemap);
		node = node->children[0];
	}
}

// Drops unused vertices and edges, renumbers what refers to them and shrinks both arrays. One
// table serves both passes, so it is as long as the larger array.
void kuCollisionModelManagerLocal::OptimizeArrays(cm_model_s* model) {
	const int size = model->numEdges > model->numVertices ? model->numEdges : model->numVertices;
	int* remap = static_cast<int*>(CM_BuildAlloc(static_cast<uint64_t>(size) * sizeof(int)));
	struct freer_t {
		int* p;
		~freer_t() { Mem_Free16(p); }
	} freer{remap};

	// The table first marks the vertices in use, then the next loop replaces each mark with a new
	// number: vertices 0, 2 and 3 become 0, 1 and 2. Packing in place works because kept never
	// passes i.
	for (int i = 0; i < model->numEdges; i++) {
		remap[model->edges[i].vertexNum[0]] = 1;
		remap[model->edges[i].vertexNum[1]] = 1;
	}
	int kept = 0;
	for (int i = 0; i < model->numVertices; i++) {
		if (remap[i]) {
			model->vertices[kept] = model->vertices[i];
			remap[i] = kept++;
		}
	}
	model->numVertices = kept;
	for (int i = 1; i < model->numEdges; i++) {
		for (int k = 0; k < 2; k++) {
			model->edges[i].vertexNum[k] = remap[model->edges[i].vertexNum[k]];
		}
	}

	// The vertex numbers must be gone before the edge pass. Edges are numbered from 1, because 0
	// can carry no sign and means no edge in CreatePolygon; slot 0 stays in place.
	memset(remap, 0, static_cast<size_t>(size) * sizeof(int));
	kept = 1;
	for (int i = 1; i < model->numEdges; i++) {
		if (model->edges[i].numUsers) {
			model->edges[kept] = model->edges[i];
			remap[i] = kept++;
		}
	}
	checkCount++;
	RemapEdges(model->node, remap);
	model->numEdges = model->numEdges > 0 ? kept : 0;

	// exactly as large as they are used
	cm_vertex_s* vertices =
	    static_cast<cm_vertex_s*>(CM_BuildAlloc(static_cast<uint64_t>(model->numVertices) * sizeof(cm_vertex_s)));
	// The old array is freed only once its replacement is filled, so if an allocation fails the
	// model still owns valid arrays for its guard to free.
	memcpy(vertices, model->vertices, model->numVertices * sizeof(cm_vertex_s));
	Mem_Free16(model->vertices);
	model->vertices = vertices;
	model->maxVertices = model->numVertices;
	cm_edge_s* edges =
	    static_cast<cm_edge_s*>(CM_BuildAlloc(static_cast<uint64_t>(model->numEdges) * sizeof(cm_edge_s)));
	memcpy(edges, model->edges, model->numEdges * sizeof(cm_edge_s));
	Mem_Free16(model->edges);
	model->edges = edges;
	model->maxEdges = model->numEdges;
}

// Merging comes first because it changes which polygons border an edge, on which internal edges
// and normals depend; compacting follows, as it renumbers the edges. Each tree pass gets a new
// checkCount so that the marks of the one before do not hide polygons. Bounds, contents and memory
// use are read from the final data.
void kuCollisionModelManagerLocal::FinishModel(cm_model_s* model) {
	checkCount++;
	MergeTreePolygons(model, model->node);
	checkCount++;
	FindInternalEdges(model, model->node);
	checkCount++;
	CalculateEdgeNormals(model, model->node);
	OptimizeArrays(model);
	CM_GetNodeBounds(&model->bounds, model->node);
	model->contents = CM_GetNodeContents(model->node);
	model->memoryUsed = model->numVertices * CM_VERTEX_BYTES + model->numEdges * CM_EDGE_BYTES + model->polygonMemory +
	                    model->brushMemory + model->numNodes * CM_NODE_BYTES + model->numPolygonRefs * CM_REF_BYTES +
	                    model->numBrushRefs * CM_REF_BYTES;
}

// Works in a fixed order: brushes, the tree over them, the hashes, and only then polygons, because
// trimming needs every brush in place. An entity without primitives gives null; otherwise the
// caller owns the result.
cm_model_s* kuCollisionModelManagerLocal::CollisionModelForMapEntity(const kuMapEntity* mapEnt) {
	if (mapEnt->primitives.Num() == 0) {
		return nullptr;
	}
	cm_model_s* model = AllocModel();
	modelGuard_t guard{this, model};
	const char* name = mapEnt->epairs.GetString("model");
	if (name[0] == '\0') {
		name = mapEnt->epairs.GetString("name");
	}
	if (name[0] == '\0') {
		name = numModels == 0 ? "worldMap" : "unnamed inline model";
	}
	model->name = name;
	model->node = AllocNode(model, 8);
	model->node->axis = -1;

	int64_t maxVertices = 0;
	int64_t maxEdges = 0;
	for (int i = 0; i < mapEnt->primitives.Num(); i++) {
		const kuMapPrimitive* prim = mapEnt->primitives[i];
		if (prim->type == PRIMITIVE_PATCH) {
			const kuMapPatch* patch = static_cast<const kuMapPatch*>(prim);
			const int64_t w = patch->width;
			const int64_t h = patch->height;
			// Counts the control grid with one diagonal per cell: 3 by 3 gives 9 vertices and 27 -
			// 6 - 6 + 1 = 16 edges, which is 6 across, 6 down and 4 diagonals.
			maxVertices += w * h;
			maxEdges += 3 * w * h - 2 * w - 2 * h + 1;
		} else if (prim->type == PRIMITIVE_BRUSH) {
			const int64_t sides = static_cast<const kuMapBrush*>(prim)->sides.Num();
			// By Euler's formula, the most that a closed convex brush with this many sides can
			// have: 6 sides give 8 vertices and 12 edges.
			maxVertices += 2 * sides - 4;
			maxEdges += 3 * sides - 6;
		}
	}
	// the figures only pre-size the arrays, which grow as needed
	const int64_t cap = 1 << 24;
	// The sums are 64-bit so that they reach this clamp without overflowing an int. A brush with
	// one side counts as -2 vertices, hence the lower bounds; two edges leave room for slot 0 and
	// a real one.
	maxVertices = maxVertices < 1 ? 1 : (maxVertices > cap ? cap : maxVertices);
	maxEdges = maxEdges < 2 ? 2 : (maxEdges > cap ? cap : maxEdges);
	model->vertices =
	    static_cast<cm_vertex_s*>(CM_BuildAlloc(static_cast<uint64_t>(maxVertices) * sizeof(cm_vertex_s)));
	model->maxVertices = static_cast<int>(maxVertices);
	model->edges = static_cast<cm_edge_s*>(CM_BuildAlloc(static_cast<uint64_t>(maxEdges) * sizeof(cm_edge_s)));
	model->maxEdges = static_cast<int>(maxEdges);
	model->numVertices = 0;
	model->numEdges = 0;
	// Both hashes must exist by now, as this method sizes them but does not create them.
	cm_vertexHash->ResizeIndex(model->maxVertices);
	cm_edgeHash->ResizeIndex(model->maxEdges);
	model->isConvex = false;

	for (int i = 0; i < mapEnt->primitives.Num(); i++) {
		if (mapEnt->primitives[i]->type == PRIMITIVE_BRUSH) {
			ConvertBrush(model, static_cast<const kuMapBrush*>(mapEnt->primitives[i]), i);
		}
	}

	int numBrushes = 0;
	for (cm_brushRef_s* bref = model->node->brushes; bref != nullptr; bref = bref->next) {
		numBrushes++;
	}
	kuBounds bounds;
	// Up to CM_ENTITY_NODE_BRUSHES brushes stay in a single leaf. Either way the bounds are those
	// of the brushes, for ClearHash; a model without brushes gets a 512 unit cube around the
	// origin.
	if (numBrushes > CM_ENTITY_NODE_BRUSHES) {
		model->node = CreateAxialBSPTree(model, model->node);
		CM_GetNodeBounds(&bounds, model->node);
	} else {
		model->node->axis = -1;
		if (numBrushes > 0) {
			bounds.Clear();
			for (cm_brushRef_s* bref = model->node->brushes; bref != nullptr; bref = bref->next) {
				bounds.AddBounds(bref->brush->bounds);
			}
			if (bounds.IsCleared()) {
				bounds.Zero();
			}
		} else {
			bounds = kuBounds(kuVec3(-256, -256, -256), kuVec3(256, 256, 256));
		}
	}
	// Vertex and edge numbers hold within one model only, so the hashes are cleared before its
	// first polygon.
	ClearHash(bounds);

	for (int i = 0; i < mapEnt->primitives.Num(); i++) {
		const kuMapPrimitive* prim = mapEnt->primitives[i];
		if (prim->type == PRIMITIVE_PATCH) {
			ConvertPatch(model, static_cast<const kuMapPatch*>(prim), i);
		} else if (prim->type == PRIMITIVE_BRUSH) {
			ConvertBrushSides(model, static_cast<const kuMapBrush*>(prim), i);
		}
	}
	FinishModel(model);
	return guard.Release();
}

// Takes the models from the collision file if it loads for this geometry CRC, and otherwise builds
// them and writes that file. The world's compiled tree is held only for the build.
void kuCollisionModelManagerLocal::BuildModels(const kuMapFile* mapFile) {
	kuTimer timer;
	timer.Start();
	if (!LoadCollisionModelFile(mapFile->name.c_str(), mapFile->geometryCRC)) {
		if (mapFile->entities.Num() == 0) {
			return;
		}
		LoadProcBSP(mapFile->name.c_str());
		for (int i = 0; i < mapFile->entities.Num(); i++) {
			if (numModels >= CM_MAX_MODELS) {
				FreeProcNodes();
				common->Error("kuCollisionModelManagerLocal::BuildModels: more than %d collision models",
				              CM_MAX_MODELS);
			}
			cm_model_s* model = CollisionModelForMapEntity(mapFile->entities[i]);
			// Entities without primitives take no slot, except the world. An empty world followed
			// by a door gives null and the door; without the null, numModels would still be 0 and
			// the door would be trimmed as the world.
			if (model != nullptr || i == 0) {
				models[numModels++] = model;
			}
		}
		FreeProcNodes();
		// a file keeps no empty slot, so a world without a model is built afresh each time instead
		if (models[0] != nullptr) {
			WriteCollisionModelsToFile(mapFile->name.c_str(), 0, numModels, mapFile->geometryCRC);
		}
	}
	// Slot 0 is the world's even when the world entity has no primitives (kept empty), so that no inline or later
	// loaded model takes the world's place: moves against the world are then refused where they start.
	if (numModels == 0) {
		models[numModels++] = nullptr;
	}
	timer.Stop();

	cm_model_s sum;
	AccumulateModelInfo(&sum);
	common->Printf("collision data:\n");
	common->Printf("%6i models\n", numModels);
	PrintModelInfo(&sum);
	common->Printf("%.0f msec to load collision data.\n", timer.Milliseconds());
}

// Builds a model outside the map's slots, writes it to a file of its own and frees it on return,
// since the guard below is never released.
bool kuCollisionModelManagerLocal::WriteCollisionModelForMapEntity(const kuMapEntity* mapEnt, const char* filename,
                                                                   bool testTraceModel) {
	// the hashes stay for a map being built; otherwise they go with this model
	struct hashes_t {
		// The flag is read before SetupHash runs. As this object is made before the model's guard,
		// the model is freed first and the hashes after it.
		kuCollisionModelManagerLocal* manager;
		bool had;
		~hashes_t() {
			if (!had) {
				manager->ShutdownHash();
			}
		}
	} hashes{this, cm_vertexHash != nullptr};
	SetupHash();
	cm_model_s* model = CollisionModelForMapEntity(mapEnt);
	if (model == nullptr) {
		return false;
	}
	modelGuard_t guard{this, model};
	model->name = filename;

	kuStr name = filename;
	name.SetFileExtension(CM_FILE_EXT);
	common->Printf("writing %s\n", name.c_str());
	kuFile* fp = fileSystem->OpenFileWrite(name.c_str(), "fs_savepath");
	if (fp == nullptr) {
		common->Printf("kuCollisionModelManagerLocal::WriteCollisionModelForMapEntity: Error opening file %s\n",
		               name.c_str());
		return false;
	}
	{
		// The inner scope closes the file before the trace model test, and also if an error leaves
		// a write.
		struct closer_t {
			kuFile* fp;
			~closer_t() { fileSystem->CloseFile(fp); }
		} closer{fp};
		fp->WriteFloatString("%s \"%s\"\n\n", CM_FILEID, CM_FILEVERSION);
		fp->WriteFloatString("%u\n\n", 0u);
		WriteCollisionModel(fp, model);
	}
	if (testTraceModel) {
		kuTraceModel trm;
		TrmFromModel(model, trm);
	}
	return true;
}
