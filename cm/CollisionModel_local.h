#ifndef CM_COLLISIONMODEL_LOCAL_H
#define CM_COLLISIONMODEL_LOCAL_H

// The collision model manager's records and its Local class; private to cm/.
// A model owns everything it points at: vertex and edge arrays, its polygons
// and brushes (carved from one pre-sized block each when the size is known,
// else allocated one by one), and blocks of tree nodes and references that
// are handed out from a free list and only released with the model. Every
// allocation is zero-filled, tag TAG_COLLISION; running out of memory is
// Mem_OutOfMemory, and a record is always reachable from its model before the
// next allocation, so an error that unwinds leaves nothing the model cannot free.

#include <cstdint>

#include "cm/CollisionModel.h"
#include "kulib/Str.h"
#include "kulib/containers/HashIndex.h"
#include "kulib/math/Plane.h"
#include "kulib/math/Pluecker.h"
#include "kulib/math/Rotation.h"

class kuFile;
class kuLexer;
class kuMapBrush;
class kuMapEntity;
class kuMapPatch;
class kuSurface_Patch;

// ---- limits --------------------------------------------------------------

const int CM_MAX_TRM_VERTICES = 32;
const int CM_MAX_TRM_EDGES = 33;
const int CM_MAX_TRM_POLYGONS = 16;
const int CM_MAX_TRM_POLYGON_EDGES = 16;
const int CM_MAX_TRM_BRUSH_PLANES = 16;

// The queries keep a polygon's edges in caches of 64; edge lists stop at 63.
const int CM_MAX_POLYGON_EDGES = 63;
// Deepest axial tree a collision file may describe.
const int CM_MAX_NODE_DEPTH = 256;

const int CM_VERTEX_BYTES = 24;
const int CM_EDGE_BYTES = 36;
const int CM_NODE_BYTES = 48;
const int CM_REF_BYTES = 16;
inline int CM_PolygonBytes(int numEdges) {
	return 60 + 4 * numEdges;
}
inline int CM_BrushBytes(int numPlanes) {
	return 48 + 16 * numPlanes;
}

// Tree building.
const float CM_NODE_SPLIT_SIZE = 64.0f;
const int CM_NODE_POLYGON_LIMIT = 128;
const float CM_NODE_SPLIT_MARGIN = 32.0f;
const int CM_NODE_BLOCK_SIZE = 256;

// Merging and edges.
const float CM_MERGE_PLANE_TOLERANCE = 0.01f;
const float CM_MERGE_CORNER_TOLERANCE = 0.005f;
const float CM_EDGE_TOLERANCE = 0.1f;
const float CM_SHARP_EDGE_DOT = -0.7f;
const float CM_SHARP_EDGE_NORMAL_LENGTH = 1.0f / 0.3f;

// Vertex and edge hashes.
const float CM_VERTEX_SNAP = 0.01f;
const float CM_VERTEX_MERGE = 0.1f;
const int CM_VERTEX_HASH_SIZE = 4096;
const int CM_EDGE_HASH_SIZE = 16384;
const int CM_HASH_GRANULARITY = 1024;
const int CM_WINDING_LIST_SIZE = 128;

// Building from map primitives.
const float CM_CHOP_EPSILON = 0.1f;
const int CM_MAX_CHOP_BRUSH_PLANES = 64;
const int CM_CONTENTS_NOT_COLLIDING = 0x300000;  // area portal and no-carve bits
const float CM_PLANE_DIST_SNAP = 0.0001f;
const float CM_PATCH_QUAD_TOLERANCE = 0.1f;
const float CM_PATCH_MAX_ERROR = 24.0f;
const int CM_ENTITY_NODE_BRUSHES = 4;  // more brushes than this get their tree before their polygons

// ---- records -------------------------------------------------------------

struct cm_vertex_s {
	kuVec3 pos;
	int checkcount;
	uint32_t side;
	uint32_t sideSet;  // valid bits of side
};

struct cm_edge_s {
	int checkcount;
	uint16_t internal;  // 1: never collides (inside a flat surface or a concave fold)
	uint16_t numUsers;
	uint32_t side;
	uint32_t sideSet;
	int vertexNum[2];
	kuVec3 normal;  // zero until computed
};

struct cm_polygon_s {
	kuBounds bounds;
	int checkcount;
	int contents;
	const kuMaterial* material;
	kuPlane plane;  // its normal points to the front side
	int numEdges;
	int edges[1];  // numEdges signed edge numbers; the record is allocated to hold them all
};

struct cm_brush_s {
	int checkcount;
	kuBounds bounds;
	int contents;
	const kuMaterial* material;
	int primitiveNum;
	int numPlanes;
	kuPlane planes[1];  // numPlanes planes, normals out of the brush
};

struct cm_polygonRef_s {
	cm_polygon_s* polygon;  // null once the polygon was freed through another reference
	cm_polygonRef_s* next;
};

struct cm_brushRef_s {
	cm_brush_s* brush;
	cm_brushRef_s* next;
};

struct cm_node_s {
	int axis;  // 0 x, 1 y, 2 z, -1 leaf
	float dist;
	cm_polygonRef_s* polygons;
	cm_brushRef_s* brushes;
	cm_node_s* parent;       // a free node in a block chains the free list through it
	cm_node_s* children[2];  // [0] coordinates >= dist, [1] coordinates <= dist
};

struct cm_nodeBlock_s {
	cm_node_s* nextNode;
	cm_nodeBlock_s* next;
};

struct cm_polygonRefBlock_s {
	cm_polygonRef_s* nextRef;
	cm_polygonRefBlock_s* next;
};

struct cm_brushRefBlock_s {
	cm_brushRef_s* nextRef;
	cm_brushRefBlock_s* next;
};

struct cm_polygonBlock_s {
	int bytesRemaining;
	uint8_t* next;
};

struct cm_brushBlock_s {
	int bytesRemaining;
	uint8_t* next;
};

struct cm_model_s {
	kuStr name;
	kuBounds bounds;
	int contents = 0;
	bool isConvex = false;
	int maxVertices = 0;
	int numVertices = 0;
	cm_vertex_s* vertices = nullptr;
	int maxEdges = 0;
	int numEdges = 0;  // edge 0 included, never used
	cm_edge_s* edges = nullptr;
	cm_node_s* node = nullptr;
	cm_nodeBlock_s* nodeBlocks = nullptr;
	cm_polygonRefBlock_s* polygonRefBlocks = nullptr;
	cm_brushRefBlock_s* brushRefBlocks = nullptr;
	cm_polygonBlock_s* polygonBlock = nullptr;
	cm_brushBlock_s* brushBlock = nullptr;
	int numPolygons = 0;
	int polygonMemory = 0;
	int numBrushes = 0;
	int brushMemory = 0;
	int numNodes = 0;
	int numBrushRefs = 0;
	int numPolygonRefs = 0;
	int numInternalEdges = 0;
	int numSharpEdges = 0;
	int numRemovedPolygons = 0;
	int numMergedPolygons = 0;
	int memoryUsed = 0;

	cm_model_s() { bounds.Zero(); }
};

// ---- query working records ---------------------------------------------

// Model units.
const float CM_BOUNDS_PAD = 1.0f;
const float CM_CLEARANCE = 0.25f;
const float CM_MAX_TRANSLATION = 4096.0f;
const float CM_ARC_STEP_LENGTH = 64.0f;

struct cm_trmVertex_s {
	int active;
	kuVec3 pos;
	kuVec3 endPos;
	int behindPlane;
	kuPluecker pluecker;  // movement line
	kuVec3 circleCentre;
	kuBounds arcBounds;
};

struct cm_trmEdge_s {
	int active;
	kuVec3 start;
	kuVec3 end;
	int vertexIndex[2];
	kuPluecker pluecker;  // from start to end
	kuVec3 moveCross;
	kuBounds bounds;
	kuPluecker plueckerAxisFrame;
	uint16_t sideBit;  // this edge's bit in the side caches of model vertices
};

struct cm_trmPolygon_s {
	int active;
	kuPlane plane;
	int numEdges;
	int edges[CM_MAX_TRM_POLYGON_EDGES];
	kuBounds arcBounds;
};

// The state of one query, model space. Contacts with a model polygon carry its
// number, which only a walk of the tree finds; the polygons wait here until the
// query ends and are numbered in one walk.
struct cm_traceWork_s {
	int numVerts;
	cm_trmVertex_s vertices[CM_MAX_TRM_VERTICES];
	int numEdges;
	cm_trmEdge_s edges[CM_MAX_TRM_EDGES];
	int numPolys;
	cm_trmPolygon_s polys[CM_MAX_TRM_POLYGONS];
	cm_model_s* model;
	kuVec3 start;
	kuVec3 end;
	kuVec3 dir;
	kuBounds bounds;
	kuBounds size;
	kuVec3 extents;
	int contents;
	trace_s trace;
	bool isRotation;
	bool isPointTrace;
	bool isPositionTest;
	bool isConvex;
	bool axisCrossesTrm;
	bool collectContacts;
	bool stopNow;
	kuVec3 origin;
	kuVec3 axis;
	kuMat3 matrix;
	float angle;
	float tanHalfAngle;
	float radius;
	kuRotation inverseRotation;
	contactInfo_t* contacts;
	int maxContacts;
	int numContacts;
	kuPlane heartPlane1;
	float heartPlane1MaxDist;
	kuPlane heartPlane2;
	float heartPlane2MaxDist;
	kuPluecker polyEdgeLines[CM_MAX_POLYGON_EDGES + 1];
	kuPluecker polyVertexLines[CM_MAX_POLYGON_EDGES + 1];
	kuVec3 polyVertexCentres[CM_MAX_POLYGON_EDGES + 1];

	// polygon of the running contact when it names one
	const cm_polygon_s* contactPolygon;
	// gathered contacts naming a polygon: only trace-model vertex contacts do, once per vertex
	int numPendingPolygons;
	const cm_polygon_s* pendingPolygons[CM_MAX_TRM_VERTICES];
	int pendingContacts[CM_MAX_TRM_VERTICES];
};

// The pieces of one face being chopped (CM_WINDING_LIST_SIZE at most).
struct cm_windingList_s {
	int numWindings;
	kuFixedWinding windings[CM_WINDING_LIST_SIZE];
	kuVec3 normal;
	kuBounds bounds;  // of the face, widened by the chop tolerance
	kuVec3 origin;
	float radius;
	int contents;
	int primitiveNum;
};

// One node of the world's compiled tree: a child above 0 is a node, 0 solid, below 0 an area.
struct cm_procNode_s {
	kuPlane plane;
	int children[2];
};

// ---- the manager ---------------------------------------------------------

class kuCollisionModelManagerLocal : public kuCollisionModelManager {
public:
	~kuCollisionModelManagerLocal() override;

	void LoadMap(const kuMapFile* mapFile) override;
	void FreeMap() override;
	void Preload(const char* mapName) override;
	int LoadModel(const char* modelName) override;
	int SetupTrmModel(const kuTraceModel& trm, const kuMaterial* material) override;
	bool TrmFromModel(const char* modelName, kuTraceModel& trm) override;
	void ModelInfo(int model) override;
	void ListModels() override;
	bool WriteCollisionModelForMapEntity(const kuMapEntity* mapEnt, const char* filename,
	                                     bool testTraceModel = true) override;

	const char* GetModelName(int model) const override;
	bool GetModelBounds(int model, kuBounds& bounds) const override;
	bool GetModelContents(int model, int& contents) const override;
	bool GetModelVertex(int model, int vertexNum, kuVec3& vertex) const override;
	bool GetModelEdge(int model, int edgeNum, kuVec3& start, kuVec3& end) const override;
	bool GetModelPolygon(int model, int polygonNum, kuFixedWinding& winding) const override;

	void Translation(trace_s* results, const kuVec3& start, const kuVec3& end, const kuTraceModel* trm,
	                 const kuMat3& trmAxis, int contentMask, int model, const kuVec3& modelOrigin,
	                 const kuMat3& modelAxis) override;
	void Rotation(trace_s* results, const kuVec3& start, const kuRotation& rotation, const kuTraceModel* trm,
	              const kuMat3& trmAxis, int contentMask, int model, const kuVec3& modelOrigin,
	              const kuMat3& modelAxis) override;
	int Contents(const kuVec3& start, const kuTraceModel* trm, const kuMat3& trmAxis, int contentMask, int model,
	             const kuVec3& modelOrigin, const kuMat3& modelAxis) override;
	int Contacts(contactInfo_t* contacts, const int maxContacts, const kuVec3& start, const kuVec6& dir,
	             const float depth, const kuTraceModel* trm, const kuMat3& trmAxis, int contentMask, int model,
	             const kuVec3& modelOrigin, const kuMat3& modelAxis) override;

	// ---- records (CollisionModel_load.cpp)
	void Clear();
	cm_model_s* AllocModel();
	cm_node_s* AllocNode(cm_model_s* model, int blockSize);
	cm_polygonRef_s* AllocPolygonReference(cm_model_s* model, int blockSize);
	cm_brushRef_s* AllocBrushReference(cm_model_s* model, int blockSize);
	void AddPolygonToNode(cm_model_s* model, cm_node_s* node, cm_polygon_s* p);
	void AddBrushToNode(cm_model_s* model, cm_node_s* node, cm_brush_s* b);
	cm_polygon_s* AllocPolygon(cm_model_s* model, int numEdges);
	cm_brush_s* AllocBrush(cm_model_s* model, int numPlanes);
	void FreePolygon(cm_model_s* model, cm_polygon_s* poly);
	void FreeBrush(cm_model_s* model, cm_brush_s* brush);
	void FreeModel(cm_model_s* model);
	int FindModel(const char* name) const;
	void SetupTrmModelStructure();
	void FreeTrmModelStructure();
	// The model's polygon number polygonNum in the tree's pre-order of first references, or null.
	cm_polygon_s* PolygonByNumber(const cm_model_s* model, int polygonNum) const;
	// "generated/collision/<name>.bcmodel"; false for a name that would leave that folder.
	static bool ModelCacheName(const char* modelName, kuStr& cacheName);
	// "<folder><name>" with the extension ext; false for a name that would leave the folder.
	static bool CacheName(const char* folder, const char* name, const char* ext, kuStr& cacheName);

	// ---- building from map entities (CollisionModel_build.cpp)
	// The map's models: from its collision files, else built from its entities and written out.
	void BuildModels(const kuMapFile* mapFile);
	cm_model_s* CollisionModelForMapEntity(const kuMapEntity* mapEnt);
	void ConvertBrush(cm_model_s* model, const kuMapBrush* mapBrush, int primitiveNum);
	void ConvertBrushSides(cm_model_s* model, const kuMapBrush* mapBrush, int primitiveNum);
	void ConvertPatch(cm_model_s* model, const kuMapPatch* patch, int primitiveNum);
	void CreatePatchPolygons(cm_model_s* model, kuSurface_Patch& mesh, const kuMaterial* material, int primitiveNum);
	void PolygonFromWinding(cm_model_s* model, kuFixedWinding* w, const kuPlane& plane, const kuMaterial* material,
	                        int primitiveNum);
	void CreatePolygon(cm_model_s* model, kuFixedWinding* w, const kuPlane& plane, const kuMaterial* material,
	                   int primitiveNum);
	void FinishModel(cm_model_s* model);
	void OptimizeArrays(cm_model_s* model);
	void RemapEdges(cm_node_s* node, const int* edgeRemap);
	// The side plane fix of brush operations; true when the normal was snapped.
	static bool FixSidePlane(kuPlane& plane);

	// ---- chopping against brushes and the world (CollisionModel_chop.cpp)
	void LoadProcBSP(const char* name);
	// The "nodes" section over a lexer standing after its keyword; textLength bounds the count.
	bool ParseProcNodes(kuLexer* src, int textLength);
	void FreeProcNodes();
	bool ChoppedAwayByProcBSP(const kuFixedWinding& w, const kuPlane& plane, int contents);
	bool R_ChoppedAwayByProcBSP(int nodeNum, kuFixedWinding* w, const kuVec3& normal, const kuVec3& origin,
	                            float radius, int depth = 0);
	kuFixedWinding* WindingOutsideBrushes(kuFixedWinding* w, const kuPlane& plane, int contents, int primitiveNum,
	                                      cm_node_s* headNode);
	void R_ChopWindingListWithTreeBrushes(cm_windingList_s* list, cm_node_s* node);
	void ChopWindingListWithBrush(cm_windingList_s* list, cm_brush_s* b);

	// ---- binary caches (CollisionModel_binary.cpp)
	void WriteBinaryModelToFile(cm_model_s* model, kuFile* fp, int64_t sourceTimeStamp);
	// Null for another magic or time stamp, and for a damaged record (with a warning).
	cm_model_s* LoadBinaryModelFromFile(kuFile* fp, int64_t sourceTimeStamp);
	void WriteBinaryModel(cm_model_s* model, const char* fileName, int64_t sourceTimeStamp);
	cm_model_s* LoadBinaryModel(const char* fileName, int64_t sourceTimeStamp);
	// The models of a ".bcm" file into the next slots; false, slots as they were, unless all are read.
	bool LoadCollisionModelCache(kuFile* fp, unsigned int mapFileCRC, int64_t sourceTimeStamp);

	// ---- render models and trace models (CollisionModel_render.cpp)
	cm_model_s* LoadRenderModel(const char* fileName);
	bool TrmFromModel(const cm_model_s* model, kuTraceModel& trm);
	bool TrmFromModel_r(kuTraceModel& trm, cm_node_s* node);

	// ---- rotation (CollisionModel_rotate.cpp)
	void Rotation180(trace_s* results, const kuVec3& rorg, const kuVec3& axis, const float startAngle,
	                 const float endAngle, const kuVec3& start, const kuTraceModel* trm, const kuMat3& trmAxis,
	                 int contentMask, int model, const kuVec3& modelOrigin, const kuMat3& modelAxis);
	static void BoundsForRotation(const kuVec3& centre, const kuVec3& axis, const kuVec3& start, const kuVec3& end,
	                              kuBounds& bounds);
	bool RotateTrmThroughPolygon(cm_traceWork_s* tw, cm_polygon_s* poly);
	void RotateTrmVertexThroughPolygon(cm_traceWork_s* tw, cm_polygon_s* poly, cm_trmVertex_s* v, int vertexNum);
	void RotateVertexThroughTrmPolygon(cm_traceWork_s* tw, cm_trmPolygon_s* trmpoly, cm_polygon_s* poly, cm_vertex_s* v,
	                                   const kuVec3& centre);
	void RotateTrmEdgeThroughPolygon(cm_traceWork_s* tw, cm_polygon_s* poly, cm_trmEdge_s* trmEdge);
	// The solvers; a tangent of half the angle, signed as the angle, below the record's running value.
	bool RotatePointThroughEpsilonPlane(const cm_traceWork_s* tw, const kuVec3& point, const kuVec3& endPoint,
	                                    const kuPlane& plane, float angle, const kuVec3& centre, float& tanHalf,
	                                    kuVec3& collisionPoint, kuVec3& endDir) const;
	bool RotatePointThroughPlane(const cm_traceWork_s* tw, const kuVec3& point, const kuPlane& plane, float angle,
	                             float minTan, float& tanHalf) const;
	// A point behind the plane: the first crossing that comes back to the plane from its front side.
	bool RotatePointBackThroughPlane(const cm_traceWork_s* tw, const kuVec3& point, const kuPlane& plane, float angle,
	                                 float& tanHalf) const;
	bool PointFurthestFromPlane(const cm_traceWork_s* tw, const kuVec3& point, const kuPlane& plane, float angle,
	                            float& tanHalf, float& dir) const;
	bool RotateEdgeThroughEdge(const cm_traceWork_s* tw, const kuPluecker& line, const kuVec3& vc, const kuVec3& vd,
	                           float minTan, float& tanHalf) const;
	bool EdgeFurthestFromEdge(const cm_traceWork_s* tw, const kuPluecker& line, const kuVec3& vc, const kuVec3& vd,
	                          float& tanHalf, float& dir) const;
	bool CollisionBetweenEdgeBounds(const cm_traceWork_s* tw, const kuVec3& va, const kuVec3& vb, const kuVec3& vc,
	                                const kuVec3& vd, float tanHalf, kuVec3& collisionPoint,
	                                kuVec3& collisionNormal) const;

	// ---- drawing and the timing harness (CollisionModel_debug.cpp)
	void DrawModel(int model, const kuVec3& modelOrigin, const kuMat3& modelAxis, const kuVec3& viewOrigin,
	               const float radius) override;
	void DebugOutput(const kuVec3& origin) override;
	void DrawNodePolygons(cm_model_s* model, cm_node_s* node, const kuVec3& origin, const kuMat3& axis,
	                      const kuVec3& viewOrigin, const float radius);
	void DrawPolygon(cm_model_s* model, cm_polygon_s* p, const kuVec3& origin, const kuMat3& axis,
	                 const kuVec3& viewOrigin);
	void DrawEdge(cm_model_s* model, int edgeNum, const kuVec3& origin, const kuMat3& axis);

	// ---- statistics (CollisionModel_info.cpp)
	void PrintModelInfo(const cm_model_s* model);
	void AccumulateModelInfo(cm_model_s* model);

	// ---- axial tree and hashes (CollisionModel_tree.cpp)
	cm_node_s* CreateAxialBSPTree(cm_model_s* model, cm_node_s* node);
	cm_node_s* R_CreateAxialBSPTree(cm_model_s* model, cm_node_s* node, const kuBounds& bounds);
	void R_FilterPolygonIntoTree(cm_model_s* model, cm_node_s* node, cm_polygonRef_s* pref, cm_polygon_s* p);
	void R_FilterBrushIntoTree(cm_model_s* model, cm_node_s* node, cm_brushRef_s* pref, cm_brush_s* b);
	void SetupHash();
	void ShutdownHash();
	void ClearHash(const kuBounds& bounds);
	bool GetVertex(cm_model_s* model, const kuVec3& v, int* vertexNum);
	bool GetEdge(cm_model_s* model, const kuVec3& v1, const kuVec3& v2, int* edge, int v1num);

	// ---- merging, internal edges, edge normals (CollisionModel_merge.cpp)
	void MergeTreePolygons(cm_model_s* model, cm_node_s* node);
	bool MergePolygonWithTreePolygons(cm_model_s* model, cm_node_s* node, cm_polygon_s* polygon);
	cm_polygon_s* TryMergePolygons(cm_model_s* model, cm_polygon_s* p1, cm_polygon_s* p2);
	void ReplacePolygons(cm_model_s* model, cm_node_s* node, cm_polygon_s* p1, cm_polygon_s* p2, cm_polygon_s* newp);
	void FindInternalEdges(cm_model_s* model, cm_node_s* node);
	void FindInternalPolygonEdges(cm_model_s* model, cm_node_s* node, cm_polygon_s* polygon);
	void FindInternalEdgesOnPolygon(cm_model_s* model, cm_polygon_s* p1, cm_polygon_s* p2);
	bool PointInsidePolygon(cm_model_s* model, cm_polygon_s* p, const kuVec3& v);
	void CalculateEdgeNormals(cm_model_s* model, cm_node_s* node);

	// ---- text collision files (CollisionModel_files.cpp)
	void WriteCollisionModelsToFile(const char* filename, int firstModel, int lastModel, unsigned int mapFileCRC);
	void WriteCollisionModel(kuFile* fp, cm_model_s* model);
	// Every model of the named ".cm" file into the next slots; false for a missing, out-of-date or
	// refused file, which leaves the slots as they were.
	bool LoadCollisionModelFile(const char* name, unsigned int mapFileCRC);
	// The same over a text in memory; name is what messages call it. Each model read is also written
	// to cache, when given, as a binary record with the time stamp.
	bool ParseCollisionModelText(const char* text, int length, const char* name, unsigned int mapFileCRC,
	                             kuFile* cache = nullptr, int64_t sourceTimeStamp = -1, int* numCached = nullptr);
	// Frees the models of slots first and up; numModels becomes first.
	void FreeModelsFrom(int first);
	static const char* StringFromContents(const int contents);
	static int ContentsFromString(const char* string);

	// ---- trace set-up and the tree walk (CollisionModel_trace.cpp)
	void SetupTrm(cm_traceWork_s* tw, const kuTraceModel* trm);
	// SetupTrm, then the trace model's vertices, offset, start, end and polygon normals turned by its
	// axis, moved to the start and brought into the model's frame.
	void PlaceTrm(cm_traceWork_s* tw, const kuTraceModel* trm, const kuMat3& trmAxis, const kuMat3& modelAxis,
	              bool modelRotated);
	void SetupTranslationHeartPlanes(cm_traceWork_s* tw);
	void TraceThroughModel(cm_traceWork_s* tw);
	void TraceThroughAxialBSPTree_r(cm_traceWork_s* tw, cm_node_s* node, float p1f, float p2f, const kuVec3& p1,
	                                const kuVec3& p2);
	void TraceTrmThroughNode(cm_traceWork_s* tw, cm_node_s* node);
	// Turns the polygons the query's contacts name into their numbers (GetModelPolygon's).
	void NumberContactPolygons(cm_traceWork_s* tw, trace_s* results);

	// ---- contents and position tests (CollisionModel_contents.cpp)
	int ContentsTrm(trace_s* results, const kuVec3& start, const kuTraceModel* trm, const kuMat3& trmAxis,
	                int contentMask, int model, const kuVec3& modelOrigin, const kuMat3& modelAxis);
	int TransformedPointContents(const kuVec3& p, int model, const kuVec3& origin, const kuMat3& modelAxis);
	int PointContents(const kuVec3& p, int model);
	cm_node_s* PointNode(const kuVec3& p, cm_model_s* model);
	bool TestTrmVertsInBrush(cm_traceWork_s* tw, cm_brush_s* b);
	bool TestTrmInPolygon(cm_traceWork_s* tw, cm_polygon_s* p);

	// ---- translation (CollisionModel_translate.cpp)
	bool TranslateTrmThroughPolygon(cm_traceWork_s* tw, cm_polygon_s* poly);
	void TranslatePointThroughPolygon(cm_traceWork_s* tw, cm_polygon_s* poly, cm_trmVertex_s* v);
	void TranslateTrmVertexThroughPolygon(cm_traceWork_s* tw, cm_polygon_s* poly, cm_trmVertex_s* v, int bitNum);
	void TranslateVertexThroughTrmPolygon(cm_traceWork_s* tw, cm_trmPolygon_s* trmpoly, cm_polygon_s* poly,
	                                      cm_vertex_s* v, const kuVec3& endp, const kuPluecker& pl);
	void TranslateTrmEdgeThroughPolygon(cm_traceWork_s* tw, cm_polygon_s* poly, cm_trmEdge_s* trmEdge);

	// ---- state; plain fields as the other parts of the subsystem share them
	kuStr mapName;
	int64_t mapFileTime = 0;
	int loaded = 0;
	int checkCount = 0;
	int maxModels = 0;
	int numModels = 0;
	cm_model_s** models = nullptr;
	int numProcNodes = 0;
	cm_procNode_s* procNodes = nullptr;
	cm_polygonRef_s* trmPolygonRefs[CM_MAX_TRM_POLYGONS] = {};
	cm_brushRef_s* trmBrushRef = nullptr;
	const kuMaterial* trmMaterial = nullptr;
	// contact gathering (Contacts)
	bool collectContacts = false;
	contactInfo_t* contacts = nullptr;
	int maxContacts = 0;
	int numContacts = 0;
	// the one record every translation reuses, and the one of every rotation step
	cm_traceWork_s translationWork{};
	cm_traceWork_s rotationWork{};

private:
	bool ValidHandle(int model, const char* getter) const;
	void FreeTree_r(cm_model_s* model, cm_node_s* headNode, cm_node_s* node);
	void WriteNodes(kuFile* fp, cm_node_s* node);
	int CountPolygonMemory(cm_node_s* node) const;
	void WritePolygons(kuFile* fp, cm_node_s* node);
	int CountBrushMemory(cm_node_s* node) const;
	void WriteBrushes(kuFile* fp, cm_node_s* node);
	bool ParseCollisionModel(kuLexer* src, int bytes);
	bool ParseVertices(kuLexer* src, cm_model_s* model, int bytes);
	bool ParseEdges(kuLexer* src, cm_model_s* model, int bytes);
	cm_node_s* ParseNodes(kuLexer* src, cm_model_s* model, cm_node_s* parent, int depth);
	bool ParsePolygons(kuLexer* src, cm_model_s* model, int bytes);
	bool ParseBrushes(kuLexer* src, cm_model_s* model, int bytes);
};

extern kuCollisionModelManagerLocal collisionModelManagerLocal;

float CM_TranslationPlaneFraction(const kuPlane& plane, const kuVec3& start, const kuVec3& end);
// v.x * row 0 + v.y * row 1 + v.z * row 2, and its inverse for a rotation matrix.
inline kuVec3 CM_Rotate(const kuVec3& v, const kuMat3& m) {
	return v.x * m[0] + v.y * m[1] + v.z * m[2];
}
inline kuVec3 CM_RotateInverse(const kuVec3& v, const kuMat3& m) {
	return kuVec3(v * m[0], v * m[1], v * m[2]);
}

// The drawing and timing variables and the contents flag of a drawing-mask index (-1 for "none").
class kuCVar;
extern kuCVar cm_drawMask, cm_drawColor, cm_drawFilled, cm_drawInternal, cm_drawNormals, cm_backFaceCull,
    cm_debugCollision, cm_testCollision, cm_testRotation, cm_testModel, cm_testTimes, cm_testRandomMany, cm_testOrigin,
    cm_testReset, cm_testBox, cm_testBoxRotation, cm_testWalk, cm_testLength, cm_testRadius, cm_testAngle;
int CM_ContentsFlagByIndex(int index);

// Turns a point (an edge's two points) about the axis through origin by the angle whose half has this tangent,
// in the sense of (point - axis) x axis.
void CM_RotatePoint(kuVec3& point, const kuVec3& origin, const kuVec3& axis, const float tanHalfAngle);
void CM_RotateEdge(kuVec3& start, kuVec3& end, const kuVec3& origin, const kuVec3& axis, const float tanHalfAngle);

// A contact found in the model's frame, moved to world space.
inline void CM_ContactToWorld(contactInfo_t& c, bool modelRotated, const kuVec3& modelOrigin, const kuMat3& modelAxis) {
	if (modelRotated) {
		c.normal = CM_Rotate(c.normal, modelAxis);
		c.point = CM_Rotate(c.point, modelAxis);
	}
	c.point += modelOrigin;
	c.dist += modelOrigin * c.normal;
}

// Tree helpers shared by the reader and the build.
bool CM_R_InsideAllChildren(cm_node_s* node, const kuBounds& bounds);
void CM_GetNodeBounds(kuBounds* bounds, cm_node_s* node);
int CM_GetNodeContents(cm_node_s* node);

// Build-time globals, from SetupHash to ShutdownHash.
extern kuHashIndex* cm_vertexHash;
extern kuHashIndex* cm_edgeHash;
extern kuBounds cm_modelBounds;
extern cm_windingList_s* cm_windingList;
extern cm_windingList_s* cm_outList;
extern cm_windingList_s* cm_tmpList;

#endif
