#ifndef KULIB_GEOMETRY_SURFACE_H
#define KULIB_GEOMETRY_SURFACE_H

// An indexed triangle mesh of render vertices with its edge topology.
// Triangle t uses indexes 3t .. 3t + 2; its corners run clockwise seen from the
// side its plane normal (p0 - p1) x (p2 - p1) points to. edges and edgeIndexes
// are valid only after GenerateEdgeIndexes: code that fills verts and indexes
// directly calls it before any topology, ray or cutting query. Edge 0 is a
// zero placeholder so that the sign of an edge number always gives a direction:
// entry 3t + k of edgeIndexes is +e when corner k of t is verts[0] of edge e,
// else -e. The surface owns its lists (memory tag 43); copies copy all four.

#include "kulib/Heap.h"
#include "kulib/containers/List.h"
#include "kulib/geometry/DrawVert.h"
#include "kulib/math/Plane.h"
#include "kulib/math/Vector.h"

struct surfEdge_t {
	int verts[2];  // lower vertex number first
	int tris[2];   // first index of the triangle running verts[0]->verts[1], and the reverse; -1 for none
};

class kuSurface {
public:
	kuList<kuDrawVert, TAG_KULIB_SURFACE> verts;
	kuList<int, TAG_KULIB_SURFACE> indexes;
	kuList<surfEdge_t, TAG_KULIB_SURFACE> edges;
	kuList<int, TAG_KULIB_SURFACE> edgeIndexes;

	kuSurface() = default;
	kuSurface(const kuSurface& other) = default;
	kuSurface& operator=(const kuSurface& other) = default;

	void Clear() {
		verts.Clear();
		indexes.Clear();
		edges.Clear();
		edgeIndexes.Clear();
	}

	void GenerateEdgeIndexes();
	// +e when edge e joins a and b and a < b, -e when it joins them and a >= b, 0 when none does.
	int FindEdge(int a, int b) const;

	bool IsConnected() const;
	// Every edge is run along in both directions.
	bool IsClosed() const;
	// Closed, and no vertex lies more than epsilon in front of any triangle's plane.
	bool IsPolytope(const float epsilon = 0.1f) const;

	// Nearest distance when wholly on one side, 0 when crossing, INFINITY without vertices.
	float PlaneDistance(const kuPlane& plane) const;
	int PlaneSide(const kuPlane& plane, const float epsilon = 0.1f) const;

	// Nearest triangle hit at or after start (scale >= 0); scale is INFINITY without a hit.
	// With backFaceCull only triangles whose normal points along dir count.
	bool RayIntersection(const kuVec3& start, const kuVec3& dir, float& scale, bool backFaceCull = false) const;
	// A hit within the segment, ends included.
	bool LineIntersection(const kuVec3& start, const kuVec3& end, bool backFaceCull = false) const;

	// Cuts into new surfaces (memory tag 57, owned by the caller; the unused output is null).
	// The on-plane arrays, when given, receive the index positions whose edge lies in the
	// plane, then -1; room for 6 * (triangle count) + 1 entries always suffices.
	int Split(const kuPlane& plane, const float epsilon, kuSurface** front, kuSurface** back,
	          int* frontOnPlaneEdges = nullptr, int* backOnPlaneEdges = nullptr) const;
	// Keeps the front part; false when nothing is left.
	bool ClipInPlace(const kuPlane& plane, const float epsilon = 0.1f, const bool keepOn = false);
};

#endif
