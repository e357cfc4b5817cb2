// Render models as collision models (their colliding triangles, cached as a
// binary model) and collision models as trace models (a closed hull within
// the trace model's limits).

#include <cstring>

#include "cm/CollisionModel_local.h"
#include "framework/Common.h"
#include "framework/files/FileSystem.h"
#include "kulib/Heap.h"
#include "renderer/materials/Material.h"
#include "renderer/models/Model.h"
#include "renderer/models/ModelManager.h"
#include "renderer/world/TriSurf.h"

namespace {

// Decides whether a surface takes part in the collision model. LoadRenderModel uses it both to
// size the arrays and to add triangles, so the two loops agree on the surfaces.
bool CollidingSurface(const modelSurface_t* surf, bool collisionOnly) {
	if (surf == nullptr || surf->shader == nullptr || surf->geometry == nullptr) {
		return false;
	}
	// Once any surface of the model has SURF_COLLISION, the ones without it are ignored.
	if (collisionOnly && !(surf->shader->GetSurfaceFlags() & SURF_COLLISION)) {
		return false;
	}
	// One content bit outside CM_CONTENTS_NOT_COLLIDING is enough; a surface whose bits all fall
	// inside that mask is left out.
	return (surf->shader->GetContentFlags() & ~CM_CONTENTS_NOT_COLLIDING) != 0;
}

}  // namespace

// Returns null for other file types and for models that the model manager does not give. Otherwise
// the result comes from the binary cache or from a full build, which is then cached.
cm_model_s* kuCollisionModelManagerLocal::LoadRenderModel(const char* fileName) {
	kuStr extension;
	kuStr(fileName).ExtractFileExtension(extension);
	if (extension.Icmp("ase") != 0 && extension.Icmp("lwo") != 0 && extension.Icmp("ma") != 0) {
		return nullptr;
	}
	kuRenderModel* renderModel = renderModelManager->CheckModel(fileName);
	if (renderModel == nullptr) {
		return nullptr;
	}
	kuStr cacheName;
	const bool cached = ModelCacheName(fileName, cacheName);
	// The same time stamp goes to the cache read and the cache write, tying the cached file to the
	// state of its source.
	const int64_t sourceTimeStamp = renderModel->Timestamp();
	if (cached) {
		cm_model_s* model = LoadBinaryModel(cacheName.c_str(), sourceTimeStamp);
		if (model != nullptr) {
			return model;
		}
		common->Printf("Writing %s\n", cacheName.c_str());
	}

	cm_model_s* model = AllocModel();
	// freed if the build is left by an error
	struct guard_t {
		kuCollisionModelManagerLocal* manager;
		cm_model_s* model;
		~guard_t() {
			if (model != nullptr) {
				manager->FreeModel(model);
			}
		}
	} guard{this, model};
	model->name = fileName;
	model->node = AllocNode(model, 8);
	// An axis of -1 marks a leaf, where the tree walks stop. The root begins as a single leaf
	// until CreateAxialBSPTree returns the real tree.
	model->node->axis = -1;
	model->bounds = renderModel->Bounds(nullptr);

	// Needs a pass of its own, since the first collision surface may come after others that must
	// then be left out.
	bool collisionOnly = false;
	for (int i = 0; i < renderModel->NumSurfaces(); i++) {
		const modelSurface_t* surf = renderModel->Surface(i);
		if (surf != nullptr && surf->shader != nullptr && (surf->shader->GetSurfaceFlags() & SURF_COLLISION)) {
			collisionOnly = true;
		}
	}
	int64_t maxVertices = 0;
	int64_t maxEdges = 0;
	for (int i = 0; i < renderModel->NumSurfaces(); i++) {
		const modelSurface_t* surf = renderModel->Surface(i);
		if (CollidingSurface(surf, collisionOnly)) {
			maxVertices += surf->geometry->numVerts;
			// One edge is reserved per index, three for each triangle: a box of 12 triangles asks
			// for 36.
			maxEdges += surf->geometry->numIndexes;
		}
	}
	// The sums are 64-bit and are limited to 16777216 before they are narrowed to int. The lower
	// limits keep the arrays from being empty when no surface collides.
	const int64_t cap = 1 << 24;
	maxVertices = maxVertices < 1 ? 1 : (maxVertices > cap ? cap : maxVertices);
	maxEdges = maxEdges < 2 ? 2 : (maxEdges > cap ? cap : maxEdges);
	model->vertices = static_cast<cm_vertex_s*>(
	    Mem_ClearedAlloc(static_cast<uint64_t>(maxVertices) * sizeof(cm_vertex_s), TAG_COLLISION));
	if (model->vertices == nullptr) {
		Mem_OutOfMemory("collision model vertices", maxVertices * sizeof(cm_vertex_s));
	}
	model->maxVertices = static_cast<int>(maxVertices);
	// The memory has to be cleared, as CalculateEdgeNormals takes a zero normal to mean an edge
	// not yet visited.
	model->edges =
	    static_cast<cm_edge_s*>(Mem_ClearedAlloc(static_cast<uint64_t>(maxEdges) * sizeof(cm_edge_s), TAG_COLLISION));
	if (model->edges == nullptr) {
		Mem_OutOfMemory("collision model edges", maxEdges * sizeof(cm_edge_s));
	}
	model->maxEdges = static_cast<int>(maxEdges);

	// the hashes are this model's alone while it is built
	struct hashes_t {
		kuCollisionModelManagerLocal* manager;
		// Runs on every way out of the function. Being declared after guard, it is destroyed
		// first, so the hashes are shut down before a failed model is freed.
		~hashes_t() { manager->ShutdownHash(); }
	} hashes{this};
	SetupHash();
	cm_vertexHash->ResizeIndex(model->maxVertices);
	cm_edgeHash->ResizeIndex(model->maxEdges);
	ClearHash(model->bounds);

	for (int i = 0; i < renderModel->NumSurfaces(); i++) {
		const modelSurface_t* surf = renderModel->Surface(i);
		if (!CollidingSurface(surf, collisionOnly)) {
			continue;
		}
		const srfTriangles_t* tri = surf->geometry;
		// Leftover indexes that do not make a full triangle are ignored: with 7 indexes only t = 0
		// and t = 3 run.
		for (int t = 0; t + 2 < tri->numIndexes; t += 3) {
			// Reversing the order turns the winding round, and the plane taken from it is negated
			// below to match. The two belong together: changing only one would flip the normal
			// against the outline, and the merge and edge tests depend on how they relate.
			const int idx[3] = {tri->indexes[t + 2], tri->indexes[t + 1], tri->indexes[t]};
			if (idx[0] >= tri->numVerts || idx[1] >= tri->numVerts || idx[2] >= tri->numVerts) {
				continue;
			}
			kuFixedWinding w;
			for (int k = 0; k < 3; k++) {
				w.AddPoint(tri->verts[idx[k]].xyz);
			}
			kuPlane plane;
			w.GetPlane(plane);
			plane = -plane;
			PolygonFromWinding(model, &w, plane, surf->shader, 1);
		}
	}
	model->node = CreateAxialBSPTree(model, model->node);
	model->isConvex = false;
	FinishModel(model);
	// Written after FinishModel, so a later cache hit can return without building anything.
	if (cached) {
		WriteBinaryModel(model, cacheName.c_str(), sourceTimeStamp);
	}
	// Has to stay the last step: any earlier and an error would leak the model, while without it
	// the returned model would already be freed.
	guard.model = nullptr;
	return model;
}

// ---- trace models ------------------------------------------------------------

bool kuCollisionModelManagerLocal::TrmFromModel_r(kuTraceModel& trm, cm_node_s* node) {
	// Copies the polygons of this subtree into trm, and returns false as soon as one does not fit.
	while (true) {
		for (cm_polygonRef_s* pref = node->polygons; pref != nullptr; pref = pref->next) {
			cm_polygon_s* p = pref->polygon;
			// Without the stamp, a polygon referenced from two nodes would be copied twice, and
			// its edges would fail the count of two in TrmFromModel.
			if (p == nullptr || p->checkcount == checkCount) {
				continue;
			}
			p->checkcount = checkCount;
			// a polygon of more edges than a trace-model polygon holds would be copied in part
			if (trm.numPolys >= MAX_TRM_POLYGONS || p->numEdges > MAX_TRM_POLYGON_EDGES) {
				return false;
			}
			trmPolygon_t& tp = trm.polys[trm.numPolys++];
			tp.bounds = p->bounds;
			tp.normal = p->plane.Normal();
			tp.dist = p->plane.Dist();
			tp.numEdges = p->numEdges;
			// The signed edge numbers are copied unchanged. They stay valid because TrmFromModel
			// copies edges and vertices to the same indexes.
			memcpy(tp.edges, p->edges, p->numEdges * sizeof(int));
		}
		if (node->axis == -1) {
			return true;
		}
		if (!TrmFromModel_r(trm, node->children[1])) {
			return false;
		}
		node = node->children[0];
	}
}

bool kuCollisionModelManagerLocal::TrmFromModel(const cm_model_s* model, kuTraceModel& trm) {
	const char* name = model->name.c_str();
	if (model->numVertices > MAX_TRM_VERTICES) {
		common->Printf("kuCollisionModelManagerLocal::TrmFromModel: model %s has too many vertices.\n", name);
		PrintModelInfo(model);
		return false;
	}
	// Edge slot 0 is not a real edge, so the model may have one entry more than the limit. A box
	// with 12 edges has numEdges 13.
	if (model->numEdges > MAX_TRM_EDGES + 1) {
		common->Printf("kuCollisionModelManagerLocal::TrmFromModel: model %s has too many edges.\n", name);
		PrintModelInfo(model);
		return false;
	}
	trm.type = TRMSHAPE_CUSTOM;
	trm.numVerts = 0;
	trm.numEdges = 0;
	trm.numPolys = 0;
	trm.bounds.Clear();

	// A fresh value makes every polygon count as unvisited. The walk writes it into the polygons
	// even though the model is passed as const.
	checkCount++;
	if (model->node == nullptr || !TrmFromModel_r(trm, model->node)) {
		// The walk fails for two reasons, and room left in polys means that the edge limit was the
		// one hit.
		if (trm.numPolys < MAX_TRM_POLYGONS) {
			common->Printf("kuCollisionModelManagerLocal::TrmFromModel: model %s has a polygon with too many edges.\n",
			               name);
		} else {
			common->Printf("kuCollisionModelManagerLocal::TrmFromModel: model %s has too many polygons.\n", name);
		}
		PrintModelInfo(model);
		return false;
	}
	for (int i = 0; i < model->numVertices; i++) {
		trm.verts[i] = model->vertices[i].pos;
		trm.bounds.AddPoint(trm.verts[i]);
	}
	trm.numVerts = model->numVertices;
	for (int i = 0; i < model->numEdges; i++) {
		trm.edges[i].v[0] = model->edges[i].vertexNum[0];
		trm.edges[i].v[1] = model->edges[i].vertexNum[1];
	}
	// Leaves out slot 0, so the valid trace-model edges run from 1 to numEdges inclusive.
	trm.numEdges = model->numEdges > 0 ? model->numEdges - 1 : 0;

	int uses[MAX_TRM_EDGES + 1] = {};
	for (int i = 0; i < trm.numPolys; i++) {
		for (int j = 0; j < trm.polys[i].numEdges; j++) {
			const int e = trm.polys[i].edges[j];
			const int a = e < 0 ? -e : e;
			if (a <= trm.numEdges) {
				uses[a]++;
			}
		}
	}
	for (int i = 1; i <= trm.numEdges; i++) {
		// In a closed hull each edge borders exactly two polygons. A box without its lid has four
		// rim edges used once and is refused, as is a model with an edge that no polygon uses.
		if (uses[i] != 2) {
			common->Printf(
			    "kuCollisionModelManagerLocal::TrmFromModel: model %s has dangling edges, the model has to be an "
			    "enclosed hull.\n",
			    name);
			PrintModelInfo(model);
			return false;
		}
	}
	// Convex means that no vertex lies more than 0.01 in front of any polygon's plane. A concave
	// hull is still accepted, only with isConvex false.
	trm.isConvex = true;
	for (int i = 0; i < trm.numPolys && trm.isConvex; i++) {
		for (int j = 0; j < trm.numVerts; j++) {
			if (trm.polys[i].normal * trm.verts[j] - trm.polys[i].dist > 0.01f) {
				trm.isConvex = false;
				break;
			}
		}
	}
	trm.offset = trm.bounds.GetCenter();
	trm.GenerateEdgeNormals();
	return true;
}

bool kuCollisionModelManagerLocal::TrmFromModel(const char* modelName, kuTraceModel& trm) {
	// Handle 0 means that no model was loaded, so it is never used as an index here.
	const int handle = LoadModel(modelName);
	if (handle == 0) {
		common->Printf("kuCollisionModelManagerLocal::TrmFromModel: model %s not found.\n", modelName);
		return false;
	}
	return TrmFromModel(models[handle], trm);
}
