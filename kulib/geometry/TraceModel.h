#ifndef KULIB_GEOMETRY_TRACEMODEL_H
#define KULIB_GEOMETRY_TRACEMODEL_H

// kuTraceModel: the small polyhedron, or single polygon, that stands for a
// moving body in collision traces and physics. A plain fixed-size value: no
// heap storage, copied whole. Edges are numbered from 1 so that a signed edge
// number (negative: traversed from its second vertex to its first) is never 0.
// Every built shape is closed (each edge used once with each sign) and its
// polygon loops run so that (P1 - P0) x (P2 - P0) points along the outward
// normal. Any thread may use a model it owns.

#include "kulib/geometry/Bounds.h"
#include "kulib/math/Matrix.h"
#include "kulib/math/Vector.h"

class kuWinding;

const int MAX_TRM_VERTICES = 32;
const int MAX_TRM_EDGES = 32;
const int MAX_TRM_POLYGONS = 16;
const int MAX_TRM_POLYGON_EDGES = 16;

enum trmShape_t : int {
	TRMSHAPE_INVALID,
	TRMSHAPE_BOX,
	TRMSHAPE_OCTAHEDRON,
	TRMSHAPE_DODECAHEDRON,
	TRMSHAPE_CYLINDER,
	TRMSHAPE_CONE,
	TRMSHAPE_BONE,
	TRMSHAPE_POLYGON,
	TRMSHAPE_POLYGON_VOLUME,
	TRMSHAPE_CUSTOM
};

struct trmEdge_t {
	int v[2];       // from v[0] to v[1]
	kuVec3 normal;  // see GenerateEdgeNormals
};

struct trmPolygon_t {
	kuVec3 normal;  // outward, unit length
	float dist;     // normal * x == dist on the plane
	kuBounds bounds;
	int numEdges;
	int edges[MAX_TRM_POLYGON_EDGES];  // signed edge numbers in loop order
};

// Integrals of the mass computation.
struct projectionIntegrals_s {
	float P1, Pa, Pb, Paa, Pab, Pbb, Paaa, Paab, Pabb, Pbbb;
};

struct polygonIntegrals_s {
	float Fa, Fb, Fc, Faa, Fbb, Fcc, Faaa, Fbbb, Fccc, Faab, Fbbc, Fcca;
};

struct volumeIntegrals_s {
	float T0;
	kuVec3 T1;  // x, y, z
	kuVec3 T2;  // x^2, y^2, z^2
	kuVec3 TP;  // xy, yz, zx
};

class kuTraceModel {
public:
	trmShape_t type;
	int numVerts;
	kuVec3 verts[MAX_TRM_VERTICES];
	int numEdges;
	trmEdge_t edges[MAX_TRM_EDGES + 1];  // entry 0 is never used
	int numPolys;
	trmPolygon_t polys[MAX_TRM_POLYGONS];
	kuVec3 offset;  // centre of the shape; moved by Translate only
	kuBounds bounds;
	bool isConvex;

	// An invalid model with zero bounds.
	kuTraceModel();
	// A box.
	explicit kuTraceModel(const kuBounds& boxBounds);
	// A bone.
	kuTraceModel(float length, float width);

	// ---- fixed topologies (edges and loops; the box also its normals)
	void InitBox();
	void InitOctahedron();
	void InitDodecahedron();
	void InitBone();

	// ---- shapes; the size forms centre a cube of that side on the origin
	void SetupBox(const kuBounds& boxBounds);
	void SetupBox(float size);
	void SetupOctahedron(const kuBounds& octBounds);
	void SetupOctahedron(float size);
	void SetupDodecahedron(const kuBounds& dodBounds);
	void SetupDodecahedron(float size);
	// 3 to 10 sides; more print a warning line and build 10.
	void SetupCylinder(const kuBounds& cylBounds, int numSides);
	void SetupCylinder(float height, float width, int numSides);
	// 3 to 15 sides, the apex over the centre of the bounds' top; more print warning lines and build 15.
	void SetupCone(const kuBounds& coneBounds, int numSides);
	void SetupCone(float height, float width, int numSides);
	// A double pyramid on a triangle along z.
	void SetupBone(float length, float width);
	// At least 3 points (fewer leave an invalid model); more than 10 print a warning and use the first 10.
	void SetupPolygon(const kuVec3* v, int count);
	void SetupPolygon(const kuWinding& w);
	// A closed volume extruded from this polygon model, thickness against its
	// front normal. Any other model is an assertion and leaves trm invalid.
	void VolumeFromPolygon(kuTraceModel& trm, float thickness) const;
	// The number of sharp edges.
	int GenerateEdgeNormals();

	// ---- transforms
	void Translate(const kuVec3& translation);
	void Rotate(const kuMat3& rotation);
	void Shrink(float m);

	// Type, counts, bounds, offset and vertices; floats compare exactly.
	bool Compare(const kuTraceModel& trm) const;
	bool operator==(const kuTraceModel& trm) const { return Compare(trm); }
	bool operator!=(const kuTraceModel& trm) const { return !Compare(trm); }

	// ---- queries
	// 0 for a polygon number out of range.
	float GetPolygonArea(int polyNum) const;
	// Signed edge numbers of the silhouette as one chain; returns their count.
	int GetProjectionSilhouetteEdges(const kuVec3& projectionOrigin, int silEdges[MAX_TRM_EDGES]) const;
	int GetParallelProjectionSilhouetteEdges(const kuVec3& projectionDir, int silEdges[MAX_TRM_EDGES]) const;
	// Mass, centre of mass and inertia tensor about that centre. False, with
	// mass 1, the origin and the identity tensor, for a body without a positive volume.
	bool GetMassProperties(float density, float& mass, kuVec3& centerOfMass, kuMat3& inertiaTensor) const;

	// Vertex positions of the start and end of a signed edge.
	int EdgeStart(int signedEdge) const {
		const trmEdge_t& e = edges[signedEdge < 0 ? -signedEdge : signedEdge];
		return signedEdge < 0 ? e.v[1] : e.v[0];
	}
	int EdgeEnd(int signedEdge) const {
		const trmEdge_t& e = edges[signedEdge < 0 ? -signedEdge : signedEdge];
		return signedEdge < 0 ? e.v[0] : e.v[1];
	}

	void ProjectionIntegrals(int polyNum, int a, int b, projectionIntegrals_s& integrals) const;
	void PolygonIntegrals(int polyNum, int a, int b, int c, polygonIntegrals_s& integrals) const;
	void VolumeIntegrals(volumeIntegrals_s& integrals) const;

private:
	void SetupFaces();
	int GetOrderedSilhouetteEdges(const int edgeIsSilEdge[MAX_TRM_EDGES + 1], int silEdges[MAX_TRM_EDGES]) const;
};

#endif
