/*
 * Builds the edge topology of an indexed triangle mesh and uses it to test connectivity, trace
 * rays and cut the mesh along a plane. GenerateEdgeIndexes must run after a change to indexes,
 * because RayIntersection, IsConnected, Split and ClipInPlace look edges up through edgeIndexes.
 * Both cuts classify the vertices, make one new vertex per crossed edge, rewrite the triangles
 * through triWriter_t and let FinishSurface copy the used source vertices and rebuild the
 * topology. Split leaves its source alone and hands out new surfaces, while ClipInPlace replaces
 * the surface with its front part.
 */
#include "kulib/geometry/Surface.h"

#include <cmath>
#include <cstdlib>
#include <new>

#include "kulib/Lib.h"
#include "kulib/geometry/PlaneSideOf.h"
#include "kulib/math/Math.h"

namespace {

const memTag_t kSplitSurfaceTag = TAG_KULIB_GEOMETRY;

inline float Dot(const kuVec3& a, const kuVec3& b) {
	return a.x * b.x + a.y * b.y + a.z * b.z;
}
inline kuVec3 Sub(const kuVec3& a, const kuVec3& b) {
	return kuVec3(a.x - b.x, a.y - b.y, a.z - b.z);
}
inline kuVec3 Cross(const kuVec3& a, const kuVec3& b) {
	return kuVec3(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}

inline kuVec3 PlaneNormal(const kuPlane& plane) {
	return kuVec3(plane[0], plane[1], plane[2]);
}
// A true distance only for a unit normal; a longer one scales the result, and with it the meaning
// of epsilon in the callers.
inline float PlaneDist(const kuPlane& plane, const kuVec3& p) {
	return plane[0] * p.x + plane[1] * p.y + plane[2] * p.z + plane[3];
}

// The plane of a triangle, with the degenerate-normal fix; false for a zero-length normal.
struct triPlane_t {
	kuVec3 normal;
	float d;
};

// Writes out only on success, so callers skip the triangle on false. Points of the plane satisfy
// normal . p + d = 0.
bool TrianglePlane(const kuVec3& p0, const kuVec3& p1, const kuVec3& p2, triPlane_t& out) {
	kuPlane plane;
	if (!plane.FromPoints(p0, p1, p2, true)) {
		return false;  // no plane through collinear corners
	}
	out.normal = PlaneNormal(plane);
	out.d = plane[3];
	return true;
}

// Sidedness of the ray against the line from b to a, in the permuted Pluecker product.
float PlueckerSide(const kuVec3& start, const kuVec3& dir, const kuVec3& a, const kuVec3& b) {
	// Swapping a and b negates the result, which lets one stored sign serve both triangles on an
	// edge. For a ray from the origin along +z, a = (1, 0, 0) and b = (0, 1, 0) give r[4] = -1 and
	// l[0] = -1, so the result is 1.
	const float r[6] = {start.x * dir.y - dir.x * start.y,
	                    start.x * dir.z - dir.x * start.z,
	                    -dir.x,
	                    start.y * dir.z - dir.y * start.z,
	                    -dir.z,
	                    dir.y};
	// line from b (the edge's second vertex) to a (its first)
	const float l[6] = {
	    b.x * a.y - a.x * b.y, b.x * a.z - a.x * b.z, b.x - a.x, b.y * a.z - a.y * b.z, b.z - a.z, a.y - b.y};
	return r[0] * l[4] + r[1] * l[5] + r[2] * l[3] + r[4] * l[0] + r[5] * l[1] + r[3] * l[2];
}

// A call-local int array from the aligned heap.
class scratchInts_t {
public:
	// A count of 0 allocates nothing and leaves data null, so no element may be accessed then.
	explicit scratchInts_t(int count, int fill) {
		if (count > 0) {
			data = static_cast<int*>(Mem_Alloc16(static_cast<uint64_t>(count) * sizeof(int), TAG_TEMP));
			if (data == nullptr) {
				Mem_OutOfMemory("kuSurface working storage", static_cast<uint64_t>(count) * sizeof(int));
			}
			for (int i = 0; i < count && data != nullptr; i++) {
				data[i] = fill;
			}
		}
	}
	~scratchInts_t() { Mem_Free16(data); }
	// Not copyable: each object frees its block on destruction, and two copies would free it
	// twice.
	scratchInts_t(const scratchInts_t&) = delete;
	scratchInts_t& operator=(const scratchInts_t&) = delete;
	int& operator[](int i) { return data[i]; }
	bool Valid() const { return data != nullptr; }

private:
	int* data = nullptr;
};

class scratchFloats_t {
public:
	// The floats start uninitialised, unlike those of scratchInts_t, and must be written before
	// they are read.
	explicit scratchFloats_t(int count) {
		if (count > 0) {
			data = static_cast<float*>(Mem_Alloc16(static_cast<uint64_t>(count) * sizeof(float), TAG_TEMP));
			if (data == nullptr) {
				Mem_OutOfMemory("kuSurface working storage", static_cast<uint64_t>(count) * sizeof(float));
			}
		}
	}
	~scratchFloats_t() { Mem_Free16(data); }
	scratchFloats_t(const scratchFloats_t&) = delete;
	scratchFloats_t& operator=(const scratchFloats_t&) = delete;
	float& operator[](int i) { return data[i]; }

private:
	float* data = nullptr;
};

// Copies copyFrom, or makes an empty surface when it is null. Returns null when the allocation
// fails, so the result has to be checked.
kuSurface* NewSurface(const kuSurface* copyFrom) {
	void* block = Mem_Alloc16(sizeof(kuSurface), kSplitSurfaceTag);
	if (block == nullptr) {
		return nullptr;
	}
	return copyFrom != nullptr ? new (block) kuSurface(*copyFrom) : new (block) kuSurface();
}

// Sign bit of ((p1 - p0) x (p0 - p2)) . normal decides where a surface lying in the plane goes.
bool FacesAwayFromPlane(const kuSurface& s, int firstIndex, const kuVec3& normal) {
	const kuVec3& p0 = s.verts[s.indexes[firstIndex + 0]].xyz;
	const kuVec3& p1 = s.verts[s.indexes[firstIndex + 1]].xyz;
	const kuVec3& p2 = s.verts[s.indexes[firstIndex + 2]].xyz;
	// Counter-clockwise seen from the tip of normal counts as facing away: (0,0,0), (1,0,0),
	// (0,1,0) with normal (0,0,1) gives (1,0,0) x (0,-1,0) = (0,0,-1), a dot product of -1 and the
	// answer true.
	return std::signbit(Dot(Cross(Sub(p1, p0), Sub(p0, p2)), normal));
}

enum { SIDE_FRONT = PLANE_SIDE_FRONT, SIDE_BACK = PLANE_SIDE_BACK, SIDE_ON = PLANE_SIDE_ON };

// Writes triangles into one output surface, renumbering source vertices on first use.
class triWriter_t {
public:
	kuSurface* surf;
	int* remap;      // source vertex -> output vertex, -1 unused
	int nextVertex;  // first free output vertex number

	// Split vertices are negative-encoded as -(k + 1) so one argument carries either kind.
	int Vertex(int v) {
		if (v < 0) {
			return -v - 1;
		}
		// Numbers are given in order of first use, so a vertex that no triangle of this output
		// needs keeps -1 and is not copied by FinishSurface.
		if (remap[v] < 0) {
			remap[v] = nextVertex++;
		}
		return remap[v];
	}
	// Returns the index position of the triangle's first corner.
	int Tri(int a, int b, int c) {
		const int pos = surf->indexes.Num();
		surf->indexes.Append(Vertex(a));
		surf->indexes.Append(Vertex(b));
		surf->indexes.Append(Vertex(c));
		return pos;
	}
};

// Split vertex 0 becomes -1 and 3 becomes -4, which Vertex turns back into 4 - 1 = 3. The offset
// by one keeps split vertex 0 apart from source vertex 0.
inline int SplitRef(int k) {
	return -k - 1;
}

// Fills the renumbered source vertices into their output slots.
void FinishSurface(kuSurface& out, const kuSurface& source, const int* remap, int nextVertex) {
	// Read before SetNum changes the count: the slots below it hold the split vertices, and source
	// vertices take those from there up to nextVertex - 1.
	const int numSplit = out.verts.Num();
	out.verts.SetNum(nextVertex);
	for (int i = 0; i < source.verts.Num(); i++) {
		if (remap[i] >= 0) {
			kuAssert(remap[i] >= numSplit);
			out.verts[remap[i]] = source.verts[i];
		}
	}
	out.GenerateEdgeIndexes();
}

}  // namespace

//==========================================================================
// topology
//==========================================================================

void kuSurface::GenerateEdgeIndexes() {
	// One or two trailing indexes that form no triangle are left out: 8 indexes give 6 here, and
	// the last two edgeIndexes stay 0.
	const int numIndexes = indexes.Num() - indexes.Num() % 3;
	const int numVerts = verts.Num();

	edgeIndexes.SetNum(indexes.Num());
	for (int i = 0; i < edgeIndexes.Num(); i++) {
		edgeIndexes[i] = 0;
	}
	edges.Clear();
	// room for the worst case up front: lists grow linearly and big meshes would copy endlessly
	edges.Resize(numIndexes + 1);
	// Real edges start at 1, because edgeIndexes carries the direction in the sign and 0 has none.
	// The tris are 0 rather than -1 so that IsClosed does not take the placeholder for an open
	// edge.
	const surfEdge_t placeholder = {{0, 0}, {0, 0}};
	edges.Append(placeholder);

	for (int i = 0; i < numIndexes; i++) {
		if (indexes[i] < 0 || indexes[i] >= numVerts) {
			kuAssert(indexes[i] >= 0 && indexes[i] < numVerts);
			return;  // a broken mesh gets no topology rather than wild writes
		}
	}

	// Edges are looked up through one linked list per lower vertex: vertEdges holds the newest
	// edge and edgeChain leads to the next older one. A search thus visits only edges that share
	// the lower vertex.
	scratchInts_t vertEdges(numVerts, -1);
	scratchInts_t edgeChain(numIndexes + 1, -1);

	for (int i = 0; i < numIndexes; i += 3) {
		for (int j = 0; j < 3; j++) {
			const int v0 = indexes[i + j];
			const int v1 = indexes[i + (j + 1) % 3];
			const int lo = v0 < v1 ? v0 : v1;
			const int hi = v0 < v1 ? v1 : v0;

			int e;
			for (e = vertEdges[lo]; e >= 0; e = edgeChain[e]) {
				if (edges[e].verts[1] == hi) {
					break;
				}
			}
			if (e < 0) {
				const surfEdge_t edge = {{lo, hi}, {-1, -1}};
				e = edges.Append(edge);
				edgeChain[e] = vertEdges[lo];
				vertEdges[lo] = e;
			}
			// The triangle walking the edge from lower to higher vertex goes into tris[0], the one
			// walking it back into tris[1], both as index positions, not triangle numbers.
			// Triangles 0,1,2 and 2,1,3 share edge 2 between vertices 1 and 2: the first stores 2
			// and sets tris[0] = 0, the second stores -2 and sets tris[1] = 3.
			if (v0 == lo) {
				edges[e].tris[0] = i;
				edgeIndexes[i + j] = e;
			} else {
				edges[e].tris[1] = i;
				edgeIndexes[i + j] = -e;
			}
		}
	}
}

// Scans the whole edge list. The sign gives the direction from a to b, as in edgeIndexes, and 0
// can mean "no such edge" because edge 0 is the placeholder.
int kuSurface::FindEdge(int a, int b) const {
	const int lo = a < b ? a : b;
	const int hi = a < b ? b : a;
	for (int i = 1; i < edges.Num(); i++) {
		if (edges[i].verts[0] == lo && edges[i].verts[1] == hi) {
			return a < b ? i : -i;
		}
	}
	return 0;
}

// Floods from each triangle not yet reached and counts the floods; a connected surface needs
// exactly one. Triangles that share a vertex but no edge are not joined.
bool kuSurface::IsConnected() const {
	if (indexes.Num() < 3 || edgeIndexes.Num() < indexes.Num()) {
		return false;
	}
	const int numTris = indexes.Num() / 3;
	scratchInts_t islandNum(numTris, -1);
	scratchInts_t queue(numTris, 0);

	int numIslands = 0;
	for (int t = 0; t < numTris; t++) {
		if (islandNum[t] != -1) {
			continue;
		}
		int head = 0, tail = 0;
		islandNum[t] = numIslands;
		queue[tail++] = t;
		while (head < tail) {
			const int tri = queue[head++];
			for (int k = 0; k < 3; k++) {
				const int e = edgeIndexes[tri * 3 + k];
				const surfEdge_t& edge = edges[std::abs(e)];
				// A triangle walking the edge forwards sits in tris[0], so its neighbour is in
				// tris[1], and the reverse for a negative e.
				const int other = e >= 0 ? edge.tris[1] : edge.tris[0];
				if (other == -1) {
					continue;
				}
				const int n = other / 3;
				if (islandNum[n] == -1) {
					// Marked when queued rather than when taken out, so each triangle enters the
					// queue once and numTris slots are enough.
					islandNum[n] = numIslands;
					queue[tail++] = n;
				}
			}
		}
		numIslands++;
	}
	return numIslands == 1;
}

// Every edge must be walked in both directions; one walked in a single direction still has -1 in
// the other slot. An empty edge list counts as closed.
bool kuSurface::IsClosed() const {
	for (int i = 0; i < edges.Num(); i++) {
		if (edges[i].tris[0] < 0 || edges[i].tris[1] < 0) {
			return false;
		}
	}
	return true;
}

bool kuSurface::IsPolytope(const float epsilon) const {
	if (!IsClosed()) {
		return false;
	}
	for (int i = 0; i + 2 < indexes.Num(); i += 3) {
		triPlane_t plane;
		if (!TrianglePlane(verts[indexes[i]].xyz, verts[indexes[i + 1]].xyz, verts[indexes[i + 2]].xyz, plane)) {
			continue;  // a zero-area triangle bounds nothing
		}
		// Normals are taken to point outwards: a vertex more than epsilon in front of a face means
		// the surface is not convex. Each face is tested against all vertices, so the cost grows
		// with their product.
		for (int j = 0; j < verts.Num(); j++) {
			if (Dot(plane.normal, verts[j].xyz) + plane.d > epsilon) {
				return false;
			}
		}
	}
	return true;
}

//==========================================================================
// plane and ray queries
//==========================================================================

float kuSurface::PlaneDistance(const kuPlane& plane) const {
	return PlaneDistanceOf(verts.Num(), [&](int i) { return PlaneDist(plane, verts[i].xyz); });
}

int kuSurface::PlaneSide(const kuPlane& plane, const float epsilon) const {
	return PlaneSideOf(verts.Num(), epsilon, [&](int i) { return PlaneDist(plane, verts[i].xyz); });
}

// On a hit, scale is measured in lengths of dir and the nearest point is start + dir * scale. On a
// miss it stays at INFINITY.
bool kuSurface::RayIntersection(const kuVec3& start, const kuVec3& dir, float& scale, bool backFaceCull) const {
	scale = kuMath::INFINITY;
	if (indexes.Num() < 3 || edgeIndexes.Num() < indexes.Num()) {
		return false;
	}

	// one bit per edge, shared by every triangle on it, so neighbours agree on the ray's side
	scratchInts_t sidedness(edges.Num(), 0);
	for (int i = 0; i < edges.Num(); i++) {
		const kuVec3& a = verts[edges[i].verts[0]].xyz;
		const kuVec3& b = verts[edges[i].verts[1]].xyz;
		sidedness[i] = std::signbit(PlueckerSide(start, dir, a, b)) ? 1 : 0;
	}

	for (int i = 0; i + 2 < indexes.Num(); i += 3) {
		int s[3];
		for (int k = 0; k < 3; k++) {
			const int e = edgeIndexes[i + k];
			// The stored bit belongs to the lower-to-higher direction, so it is flipped for a
			// triangle that walks the edge backwards. The ray's line passes through the triangle
			// only when the three bits agree; all clear is the opposite facing from all set and
			// counts only without backFaceCull.
			s[k] = sidedness[std::abs(e)] ^ (e < 0 ? 1 : 0);
		}
		const bool allSet = (s[0] & s[1] & s[2]) != 0;
		const bool noneSet = (s[0] | s[1] | s[2]) == 0;
		if (!allSet && (backFaceCull || !noneSet)) {
			continue;
		}
		triPlane_t plane;
		if (!TrianglePlane(verts[indexes[i]].xyz, verts[indexes[i + 1]].xyz, verts[indexes[i + 2]].xyz, plane)) {
			continue;
		}
		const float d = Dot(plane.normal, dir);
		if (d == 0.0f) {
			continue;  // parallel to the ray
		}
		// Solves normal . (start + dir * hit) + d = 0. For the plane z = 4 (normal (0,0,1), d =
		// -4), a start at the origin and dir (0,0,2), hit is 4 / 2 = 2.
		const float hit = -(Dot(plane.normal, start) + plane.d) / d;
		// only hits at or after the start: a face behind must not hide one ahead
		if (hit >= 0.0f && hit < scale) {
			scale = hit;
		}
	}
	return scale < kuMath::INFINITY;
}

bool kuSurface::LineIntersection(const kuVec3& start, const kuVec3& end, bool backFaceCull) const {
	float scale;
	// dir spans the whole segment, so scale 1 is its end. The returned flag is not needed: a miss
	// leaves INFINITY, which fails the range test.
	RayIntersection(start, Sub(end, start), scale, backFaceCull);
	return scale >= 0.0f && scale <= 1.0f;
}

//==========================================================================
// cutting
//==========================================================================

namespace {

// Per-vertex distances and sides, with counts per side.
void ClassifyVerts(const kuSurface& s, const kuPlane& plane, const float epsilon, scratchFloats_t& dists,
                   scratchInts_t& sides, int counts[3]) {
	counts[0] = counts[1] = counts[2] = 0;
	for (int i = 0; i < s.verts.Num(); i++) {
		const float d = PlaneDist(plane, s.verts[i].xyz);
		dists[i] = d;
		// Both comparisons are strict, so a vertex exactly epsilon away is on the plane. The side
		// also indexes counts, so the SIDE_ values must stay within 0 to 2.
		sides[i] = d > epsilon ? SIDE_FRONT : (d < -epsilon ? SIDE_BACK : SIDE_ON);
		counts[sides[i]]++;
	}
}

// The split vertex of every edge whose ends lie strictly on opposite sides, appended
// in edge order to each given vertex list; returns the number of split vertices.
int SplitEdges(const kuSurface& s, scratchFloats_t& dists, scratchInts_t& sides, scratchInts_t& edgeSplitVertex,
               kuList<kuDrawVert, TAG_KULIB_SURFACE>* out0, kuList<kuDrawVert, TAG_KULIB_SURFACE>* out1) {
	// Numbers start at 0, so the output lists must be empty on entry for a number to equal the
	// vertex's position in them.
	int num = 0;
	for (int i = 0; i < s.edges.Num(); i++) {
		const int i0 = s.edges[i].verts[0];
		const int i1 = s.edges[i].verts[1];
		edgeSplitVertex[i] = -1;
		if (sides[i0] == sides[i1] || sides[i0] == SIDE_ON || sides[i1] == SIDE_ON) {
			continue;
		}
		kuDrawVert v = s.verts[i0];
		// Distances 3 and -1 give the fraction 3 / (3 + 1) = 0.75 from i0 to i1. The ends have
		// opposite signs here, so with epsilon >= 0 the divisor cannot be zero. Cutting per edge
		// rather than per triangle gives both neighbours the same point, so the cut opens no gap
		// between them.
		v.LerpAll(s.verts[i0], s.verts[i1], dists[i0] / (dists[i0] - dists[i1]));
		if (out0 != nullptr) {
			out0->Append(v);
		}
		if (out1 != nullptr) {
			out1->Append(v);
		}
		edgeSplitVertex[i] = num++;
	}
	return num;
}

// The corners of a triangle and the split vertices (as SplitRef) of its edges PQ, QR, RP.
struct triCut_t {
	int P, Q, R;
	int E0, E1, E2;
	int split;  // bit 0: PQ is split, bit 1: QR, bit 2: RP
};

triCut_t CutOfTriangle(const kuSurface& s, const int first, scratchInts_t& edgeSplitVertex) {
	triCut_t cut;
	cut.P = s.indexes[first + 0];
	cut.Q = s.indexes[first + 1];
	cut.R = s.indexes[first + 2];
	const int e0 = edgeSplitVertex[std::abs(s.edgeIndexes[first + 0])];
	const int e1 = edgeSplitVertex[std::abs(s.edgeIndexes[first + 1])];
	const int e2 = edgeSplitVertex[std::abs(s.edgeIndexes[first + 2])];
	// For an unsplit edge this is SplitRef(-1) = 0, which reads as source vertex 0. Use E0, E1 and
	// E2 only where their bit in split is set.
	cut.E0 = SplitRef(e0);
	cut.E1 = SplitRef(e1);
	cut.E2 = SplitRef(e2);
	cut.split = (e0 != -1 ? 1 : 0) | (e1 != -1 ? 2 : 0) | (e2 != -1 ? 4 : 0);
	return cut;
}

}  // namespace

// The caller owns the surfaces returned. Only a crossing plane fills the on-plane lists; the early
// returns leave those arrays untouched. PLANE_SIDE_CROSS with both pointers null means an
// allocation failed.
int kuSurface::Split(const kuPlane& plane, const float epsilon, kuSurface** front, kuSurface** back,
                     int* frontOnPlaneEdges, int* backOnPlaneEdges) const {
	const int numVerts = verts.Num();
	scratchFloats_t dists(numVerts);
	scratchInts_t sides(numVerts, SIDE_ON);
	int counts[3];
	ClassifyVerts(*this, plane, epsilon, dists, sides, counts);

	*front = *back = nullptr;

	if (!counts[SIDE_FRONT] && !counts[SIDE_BACK]) {
		// a surface without triangles has no facing: it goes to the front
		if (indexes.Num() >= 3 && FacesAwayFromPlane(*this, 0, PlaneNormal(plane))) {
			*back = NewSurface(this);
			return PLANE_SIDE_BACK;
		}
		*front = NewSurface(this);
		return PLANE_SIDE_FRONT;
	}
	if (!counts[SIDE_FRONT]) {
		*back = NewSurface(this);
		return PLANE_SIDE_BACK;
	}
	if (!counts[SIDE_BACK]) {
		*front = NewSurface(this);
		return PLANE_SIDE_FRONT;
	}

	kuSurface* surf[2] = {NewSurface(nullptr), NewSurface(nullptr)};
	if (surf[0] == nullptr || surf[1] == nullptr) {
		Mem_Delete(surf[0]);
		Mem_Delete(surf[1]);
		return PLANE_SIDE_CROSS;
	}

	// each source triangle leaves at most two on either side
	for (kuSurface* piece : surf) {
		// The upper bound is one new vertex per edge plus each source vertex once.
		piece->verts.Resize(edges.Num() + numVerts);
		piece->indexes.Resize(2 * indexes.Num());
	}
	scratchInts_t edgeSplitVertex(edges.Num(), -1);
	const int numSplit = SplitEdges(*this, dists, sides, edgeSplitVertex, &surf[0]->verts, &surf[1]->verts);

	scratchInts_t remap0(numVerts, -1);
	scratchInts_t remap1(numVerts, -1);
	// Index 0 is the front and 1 the back. Source vertices are numbered from numSplit because the
	// split vertices already fill the first slots of both pieces. Separate remaps let a vertex on
	// the plane go into both.
	triWriter_t writer[2] = {{surf[0], &remap0[0], numSplit}, {surf[1], &remap1[0], numSplit}};
	kuList<int, TAG_TEMP> onPlane[2];
	onPlane[0].Resize(2 * indexes.Num() + 1);
	onPlane[1].Resize(2 * indexes.Num() + 1);

	const kuVec3 normal = PlaneNormal(plane);
	for (int i = 0; i + 2 < indexes.Num(); i += 3) {
		const triCut_t cut = CutOfTriangle(*this, i, edgeSplitVertex);
		const int P = cut.P, Q = cut.Q, R = cut.R;
		const int E0 = cut.E0, E1 = cut.E1, E2 = cut.E2;
		const int split = cut.split;

		int s, o;  // side of the deciding vertex, and the other
		switch (split) {
			case 0: {
				int side;
				// Without a split edge no two corners lie on opposite sides, so a single corner
				// behind the plane sends the whole triangle to the back.
				if (sides[P] == SIDE_BACK || sides[Q] == SIDE_BACK || sides[R] == SIDE_BACK) {
					side = 1;
				} else if (sides[P] == SIDE_ON && sides[Q] == SIDE_ON && sides[R] == SIDE_ON) {
					side = FacesAwayFromPlane(*this, i, normal) ? 1 : 0;
				} else {
					side = 0;
				}
				const int pos = writer[side].Tri(P, Q, R);
				const int corner[3] = {P, Q, R};
				for (int k = 0; k < 3; k++) {
					if (sides[corner[k]] == SIDE_ON && sides[corner[(k + 1) % 3]] == SIDE_ON) {
						onPlane[side].Append(pos + k);
					}
				}
				break;
			}
			case 1:  // PQ, R on the plane
				// With one edge split the third corner must be on the plane, or a second edge
				// would be split too. Here and below, the pieces along the cut are written with
				// the cut edge first, so the position Tri returns is that of the on-plane edge.
				s = sides[P] == SIDE_FRONT ? 0 : 1;
				o = 1 - s;
				onPlane[s].Append(writer[s].Tri(E0, R, P));
				onPlane[o].Append(writer[o].Tri(R, E0, Q));
				break;
			case 2:  // QR, P on the plane
				s = sides[Q] == SIDE_FRONT ? 0 : 1;
				o = 1 - s;
				onPlane[s].Append(writer[s].Tri(E1, P, Q));
				onPlane[o].Append(writer[o].Tri(P, E1, R));
				break;
			case 4:  // RP, Q on the plane
				s = sides[R] == SIDE_FRONT ? 0 : 1;
				o = 1 - s;
				onPlane[s].Append(writer[s].Tri(E2, Q, R));
				onPlane[o].Append(writer[o].Tri(Q, E2, P));
				break;
			case 3:  // PQ and QR
				// Q is alone on its side and gives one triangle. The other side is the quad P, E0,
				// E1, R, written as two triangles that keep the source winding.
				s = sides[Q] == SIDE_FRONT ? 0 : 1;
				o = 1 - s;
				onPlane[s].Append(writer[s].Tri(E1, E0, Q));
				onPlane[o].Append(writer[o].Tri(E0, E1, P));
				// Not recorded in onPlane: it touches the cut only at the corner E1.
				writer[o].Tri(E1, R, P);
				break;
			case 5:  // PQ and RP
				s = sides[P] == SIDE_FRONT ? 0 : 1;
				o = 1 - s;
				onPlane[s].Append(writer[s].Tri(E0, E2, P));
				onPlane[o].Append(writer[o].Tri(E2, E0, Q));
				writer[o].Tri(Q, R, E2);
				break;
			case 6:  // QR and RP
				s = sides[R] == SIDE_FRONT ? 0 : 1;
				o = 1 - s;
				onPlane[s].Append(writer[s].Tri(E2, E1, R));
				onPlane[o].Append(writer[o].Tri(E1, E2, Q));
				writer[o].Tri(P, Q, E2);
				break;
			default:
				kuAssert(split != 7);  // a plane cannot cross all three edges of a triangle
				break;
		}
	}

	FinishSurface(*surf[0], *this, &remap0[0], writer[0].nextVertex);
	FinishSurface(*surf[1], *this, &remap1[0], writer[1].nextVertex);

	int* onPlaneOut[2] = {frontOnPlaneEdges, backOnPlaneEdges};
	for (int k = 0; k < 2; k++) {
		if (onPlaneOut[k] != nullptr) {
			for (int j = 0; j < onPlane[k].Num(); j++) {
				onPlaneOut[k][j] = onPlane[k][j];
			}
			// The -1 ends the list, so the caller's array needs one slot beyond the entries. A cut
			// triangle adds one entry per side, and one lying in the plane adds three to its side.
			onPlaneOut[k][onPlane[k].Num()] = -1;
		}
	}

	*front = surf[0];
	*back = surf[1];
	return PLANE_SIDE_CROSS;
}

// Keeps what is in front of the plane; when nothing is, clears the surface and returns false.
// keepOn is consulted only when the plane crosses the surface: one lying wholly in the plane is
// judged by its first triangle's facing.
bool kuSurface::ClipInPlace(const kuPlane& plane, const float epsilon, const bool keepOn) {
	const int numVerts = verts.Num();
	scratchFloats_t dists(numVerts);
	scratchInts_t sides(numVerts, SIDE_ON);
	int counts[3];
	ClassifyVerts(*this, plane, epsilon, dists, sides, counts);

	const kuVec3 normal = PlaneNormal(plane);
	if (!counts[SIDE_FRONT] && !counts[SIDE_BACK]) {
		// kept without triangles: there is no facing to judge
		if (indexes.Num() >= 3 && FacesAwayFromPlane(*this, 0, normal)) {
			Clear();
			return false;
		}
		return true;
	}
	if (!counts[SIDE_FRONT]) {
		Clear();
		return false;
	}
	if (!counts[SIDE_BACK]) {
		return true;
	}

	kuList<kuDrawVert, TAG_KULIB_SURFACE> newVerts;
	newVerts.Resize(edges.Num() + numVerts);
	scratchInts_t edgeSplitVertex(edges.Num(), -1);
	const int numSplit = SplitEdges(*this, dists, sides, edgeSplitVertex, &newVerts, nullptr);

	// Built separately because the loop still reads this surface's old vertices, indexes and
	// edges.
	kuSurface kept;
	kept.verts = newVerts;
	kept.indexes.Resize(2 * indexes.Num());
	scratchInts_t remap(numVerts, -1);
	triWriter_t writer = {&kept, &remap[0], numSplit};

	for (int i = 0; i + 2 < indexes.Num(); i += 3) {
		const triCut_t cut = CutOfTriangle(*this, i, edgeSplitVertex);
		const int P = cut.P, Q = cut.Q, R = cut.R;
		const int E0 = cut.E0, E1 = cut.E1, E2 = cut.E2;
		const int split = cut.split;

		switch (split) {
			case 0:
				if (sides[P] == SIDE_BACK || sides[Q] == SIDE_BACK || sides[R] == SIDE_BACK) {
					break;
				}
				if (sides[P] == SIDE_ON && sides[Q] == SIDE_ON && sides[R] == SIDE_ON) {
					if (keepOn && !FacesAwayFromPlane(*this, i, normal)) {
						writer.Tri(P, Q, R);
					}
					break;
				}
				writer.Tri(P, Q, R);
				break;
			case 1:
				// No edge positions are reported here, so a triangle may start at any corner as
				// long as the winding is kept.
				if (sides[P] == SIDE_FRONT) {
					writer.Tri(P, E0, R);
				} else {
					writer.Tri(E0, Q, R);
				}
				break;
			case 2:
				if (sides[Q] == SIDE_FRONT) {
					writer.Tri(Q, E1, P);
				} else {
					writer.Tri(E1, R, P);
				}
				break;
			case 4:
				if (sides[R] == SIDE_FRONT) {
					writer.Tri(R, E2, Q);
				} else {
					writer.Tri(E2, P, Q);
				}
				break;
			case 3:
				// Q alone in front leaves one triangle; with P and R in front, the quad P, E0, E1,
				// R remains and takes two.
				if (sides[Q] == SIDE_FRONT) {
					writer.Tri(Q, E1, E0);
				} else {
					writer.Tri(P, E0, E1);
					writer.Tri(E1, R, P);
				}
				break;
			case 5:
				if (sides[P] == SIDE_FRONT) {
					writer.Tri(P, E0, E2);
				} else {
					writer.Tri(E0, Q, E2);
					writer.Tri(Q, R, E2);
				}
				break;
			case 6:
				if (sides[R] == SIDE_FRONT) {
					writer.Tri(R, E2, E1);
				} else {
					writer.Tri(E2, Q, E1);
					writer.Tri(P, Q, E2);
				}
				break;
			default:
				kuAssert(split != 7);
				break;
		}
	}

	// Must come before the assignment below, since it copies the kept source vertices out of this
	// surface.
	FinishSurface(kept, *this, &remap[0], writer.nextVertex);
	*this = kept;
	return true;
}
