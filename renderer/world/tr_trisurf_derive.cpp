// What shadows and normal mapping need of a triangle surface: welded silhouette indexes, silhouette
// edges, copies of vertices where a texture mapping is mirrored, welded vertex pairs, dominant
// triangles and per-vertex normals and tangents. All of it works in place on the surface.

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <vector>

#include "framework/Common.h"
#include "kulib/CVar.h"
#include "kulib/Heap.h"
#include "kulib/containers/HashIndex.h"
#include "kulib/math/Math.h"
#include "renderer/RenderSystemLocal.h"
#include "renderer/world/TriSurf.h"

extern kuCVar r_useSilRemap;  // with the render system's variables

namespace {

const int SILEDGE_HASH_SIZE = 1024;
const int MAX_SIL_EDGES = 0x7ffff;

// The engine's normalisation: a zero vector stays zero.
kuVec3 Normalized(const kuVec3& v) {
	const float lengthSqr = v.x * v.x + v.y * v.y + v.z * v.z;
	const float scale = lengthSqr > kuMath::FLT_SMALLEST_NON_DENORMAL ? 1.0f / sqrtf(lengthSqr) : kuMath::INFINITY;
	return v * scale;
}

// The sign byte from the bitangent against the stored (byte) normal and tangent.
void SetBitangentSign(kuDrawVert& v, const kuVec3& bitangent) {
	// The stored values are normalised again because packing them into bytes costs precision, and
	// the sign has to fit the vectors as they are read back.
	const kuVec3 n = Normalized(v.GetNormal());
	const kuVec3 t = Normalized(v.GetTangent());
	v.tangent[3] = n.Cross(t) * bitangent >= 0.0f ? 255 : 0;
}

// Edge vectors and texture coordinate steps of a triangle, both measured from its first corner:
// index 0 leads to the second corner, index 1 to the third.
struct faceDeltas_t {
	kuVec3 d0, d1;
	float ds0, dt0, ds1, dt1;
};

faceDeltas_t Deltas(const kuDrawVert& a, const kuDrawVert& b, const kuDrawVert& c) {
	faceDeltas_t f;
	f.d0 = b.xyz - a.xyz;
	f.d1 = c.xyz - a.xyz;
	const float sa = a.GetTexCoordS(), ta = a.GetTexCoordT();
	f.ds0 = b.GetTexCoordS() - sa;
	f.dt0 = b.GetTexCoordT() - ta;
	f.ds1 = c.GetTexCoordS() - sa;
	f.dt1 = c.GetTexCoordT() - ta;
	return f;
}

// Tells from the signed area in texture space whether the mapping is mirrored. Coordinates (0,0),
// (1,0), (0,1) give 1 * 1 - 0 * 0 = 1, not mirrored; with the last two swapped the result is 0 * 0
// - 1 * 1 = -1, mirrored. Zero area counts as not mirrored.
bool FaceNegativePolarity(const srfTriangles_t* tri, int firstIndex) {
	const kuDrawVert& a = tri->verts[tri->indexes[firstIndex + 0]];
	const kuDrawVert& b = tri->verts[tri->indexes[firstIndex + 1]];
	const kuDrawVert& c = tri->verts[tri->indexes[firstIndex + 2]];
	const float s0 = a.GetTexCoordS(), t0 = a.GetTexCoordT();
	const float area =
	    (b.GetTexCoordS() - s0) * (c.GetTexCoordT() - t0) - (b.GetTexCoordT() - t0) * (c.GetTexCoordS() - s0);
	return area < 0.0f;
}

// Collects the edges of a surface. The triangle that first brings an edge becomes tri1, and one
// that runs along it in the opposite direction becomes tri2. Until then tri2 holds numTris, one
// past the last triangle number, as the mark for an open edge. Both are stored in 16 bits, so
// numTris itself must fit there.
class kuSilEdgeBuilder {
public:
	explicit kuSilEdgeBuilder(int numTris)
	    : numTris(numTris), hash(SILEDGE_HASH_SIZE, numTris * 3 > 0 ? numTris * 3 : 1) {
		edges.reserve(std::min(numTris * 3, MAX_SIL_EDGES));
	}

	void Define(int a, int b, int f) {
		// Two corners welded to the same vertex span no edge.
		if (a == b) {
			return;
		}
		// The sum does not depend on direction, so edge 5 to 9 and edge 9 to 5 land in the same
		// bucket, 14, and can find each other.
		const int key = (a + b) & (SILEDGE_HASH_SIZE - 1);
		for (int e = hash.First(key); e >= 0 && e < MAX_SIL_EDGES; e = hash.Next(e)) {
			silEdge_t& edge = edges[e];
			// The same direction twice means two triangles lie on the same side of the edge. It is
			// counted and the search goes on, since another entry may still wait for its second
			// triangle.
			if (edge.vert1 == a && edge.vert2 == b) {
				duplicated++;
				continue;
			}
			if (edge.vert1 == b && edge.vert2 == a) {
				if (edge.tri2 == numTris) {
					edge.tri2 = (uint16_t)f;
					return;
				}
				// Both sides of this entry are taken. If no other entry has room, the edge gets a
				// new one with an open side.
				tripled++;
			}
		}
		silEdge_t edge;
		edge.tri1 = (uint16_t)f;
		edge.tri2 = (uint16_t)numTris;
		edge.vert1 = (uint16_t)a;
		edge.vert2 = (uint16_t)b;
		hash.Add(key, (int)edges.size());
		edges.push_back(edge);
	}

	int numTris;
	kuHashIndex hash;
	std::vector<silEdge_t> edges;
	int duplicated = 0;
	int tripled = 0;
};

// The truncated coordinate; positions from files may be huge or not numbers, which a plain cast cannot take.
int SilKeyPart(float v) {
	// The test is negated because comparisons with NaN are false, which sends NaN to 0 along with
	// the huge values.
	if (!(v > -1e9f && v < 1e9f)) {
		return 0;
	}
	return (int)v;
}

}  // namespace

// Gives each index a twin in silIndexes that points to the first vertex with exactly the same
// position, so corners split only by texture coordinates or normals count as one. If vertices 3
// and 7 coincide, an index of 7 gets the twin 3. With r_useSilRemap off the twins equal the
// indexes.
void R_CreateSilIndexes(srfTriangles_t* tri) {
	R_FreeStaticTriSurfSilIndexes(tri);
	std::vector<int> remap(tri->numVerts);
	if (r_useSilRemap.GetBool()) {
		kuHashIndex hash(1024, tri->numVerts > 0 ? tri->numVerts : 1);
		for (int i = 0; i < tri->numVerts; i++) {
			const kuVec3& p = tri->verts[i].xyz;
			// Equal positions must get equal keys, and truncation grants that: (1.5, -2.7, 3.9)
			// gives 1 - 2 + 3 = 2. The sum is unsigned because three large parts could overflow an
			// int.
			const int key = (int)((uint32_t)SilKeyPart(p.x) + (uint32_t)SilKeyPart(p.y) + (uint32_t)SilKeyPart(p.z));
			int match = -1;
			for (int j = hash.First(key); j >= 0; j = hash.Next(j)) {
				const kuVec3& q = tri->verts[j].xyz;
				if (q.x == p.x && q.y == p.y && q.z == p.z) {
					match = j;
					break;
				}
			}
			if (match >= 0) {
				remap[i] = match;
			} else {
				remap[i] = i;
				// Only the first vertex at a position enters the hash, so a match always maps to
				// itself and no chains arise.
				hash.Add(key, i);
			}
		}
	} else {
		for (int i = 0; i < tri->numVerts; i++) {
			remap[i] = i;
		}
	}
	R_AllocStaticTriSurfSilIndexes(tri, tri->numIndexes);
	for (int i = 0; i < tri->numIndexes; i++) {
		tri->silIndexes[i] = (uint16_t)remap[tri->indexes[i]];
	}
}

// Needs silIndexes. Comparing the welded numbers also catches triangles whose corners are
// different vertices at one position. Both index arrays are shortened together, because entry i of
// one must keep matching entry i of the other.
void R_RemoveDegenerateTriangles(srfTriangles_t* tri) {
	int removed = 0;
	for (int i = 0; i < tri->numIndexes;) {
		const uint16_t a = tri->silIndexes[i], b = tri->silIndexes[i + 1], c = tri->silIndexes[i + 2];
		if (a == b || a == c || b == c) {
			removed++;
			// With 9 indexes and i at 3, the last 3 move down over the removed ones. i stays put,
			// so the triangle moved into its place is tested next.
			const int rest = tri->numIndexes - i - 3;
			memmove(tri->indexes + i, tri->indexes + i + 3, rest * sizeof(uint16_t));
			memmove(tri->silIndexes + i, tri->silIndexes + i + 3, rest * sizeof(uint16_t));
			tri->numIndexes -= 3;
		} else {
			i += 3;
		}
	}
	if (removed > 0) {
		common->Printf("removed %i degenerate triangles\n", removed);
	}
}

// Builds silEdges and closedHull from the welded indexes. Triangles (0,1,2) and (2,1,3) give five
// edges: 1 to 2 has tri1 = 0 and tri2 = 1, the other four keep tri2 = 2, the triangle count, so
// the hull is open. Edges store triangle numbers, so removing or reordering triangles afterwards
// makes them stale.
void R_IdentifySilEdges(srfTriangles_t* tri, bool /*omitBoundaryEdges*/) {
	const int numTris = tri->numIndexes / 3;
	kuSilEdgeBuilder builder(numTris);
	for (int f = 0; f < numTris; f++) {
		const int c0 = tri->silIndexes[f * 3 + 0], c1 = tri->silIndexes[f * 3 + 1], c2 = tri->silIndexes[f * 3 + 2];
		builder.Define(c0, c1, f);
		builder.Define(c1, c2, f);
		builder.Define(c2, c0, f);
	}
	if (numTris >= 1 && (builder.duplicated != 0 || builder.tripled != 0)) {
		common->DWarning("%i duplicated edge directions, %i tripled edges", builder.duplicated, builder.tripled);
	}
	std::vector<silEdge_t>& edges = builder.edges;
	std::sort(edges.begin(), edges.end(), [](const silEdge_t& a, const silEdge_t& b) {
		return a.tri1 != b.tri1 ? a.tri1 < b.tri1 : a.tri2 < b.tri2;
	});
	// A surface without triangles has no open edge and therefore counts as closed.
	tri->closedHull = true;
	for (const silEdge_t& e : edges) {
		if (e.tri2 == numTris) {
			tri->closedHull = false;
			break;
		}
	}
	Mem_Free16(tri->silEdges);
	tri->numSilEdges = (int)edges.size();
	R_AllocStaticTriSurfSilEdges(tri, tri->numSilEdges);
	if (tri->numSilEdges > 0) {
		memcpy(tri->silEdges, edges.data(), edges.size() * sizeof(silEdge_t));
	}
}

// Splits each vertex used by both mirrored and unmirrored triangles, since one vertex can hold
// only one tangent direction. With 4 vertices of which 1 and 2 are shared, the copies become 4 and
// 5 and mirroredVerts holds {1, 2}. Returns false with the surface unchanged if the total exceeds
// the limit. silIndexes keep naming the originals.
bool R_DuplicateMirroredVertexes(srfTriangles_t* tri) {
	struct mirror_t {
		bool unmirrored;
		bool mirrored;
		int copy;
	};
	std::vector<mirror_t> marks(tri->numVerts, mirror_t{false, false, 0});
	for (int i = 0; i < tri->numIndexes; i += 3) {
		const bool negative = FaceNegativePolarity(tri, i);
		for (int j = 0; j < 3; j++) {
			mirror_t& m = marks[tri->indexes[i + j]];
			(negative ? m.mirrored : m.unmirrored) = true;
		}
	}
	int total = tri->numVerts;
	for (int v = 0; v < tri->numVerts; v++) {
		// Copies are numbered from numVerts upwards, so a copy is never 0 and 0 can mean that
		// there is none.
		if (marks[v].mirrored && marks[v].unmirrored) {
			marks[v].copy = total++;
		}
	}
	const int copies = total - tri->numVerts;
	if (copies == 0) {
		tri->numMirroredVerts = 0;
		tri->mirroredVerts = nullptr;
		return true;
	}
	if (total > MAX_TRISURF_VERTS) {
		// the copies could not be reached through 16-bit indexes
		common->Warning("mirrored texture coordinates give %i vertices, more than %i", total, MAX_TRISURF_VERTS);
		return false;
	}
	tri->numMirroredVerts = copies;
	R_AllocStaticTriSurfMirroredVerts(tri, copies);
	R_ResizeStaticTriSurfVerts(tri, total);
	for (int v = 0; v < tri->numVerts; v++) {
		if (marks[v].copy != 0) {
			tri->mirroredVerts[marks[v].copy - tri->numVerts] = v;
			tri->verts[marks[v].copy] = tri->verts[v];
		}
	}
	// Up to here numVerts had to stay the old count, as it is the base for the slots in
	// mirroredVerts.
	const int oldCount = tri->numVerts;
	tri->numVerts = total;
	for (int i = 0; i < tri->numIndexes; i += 3) {
		// Only mirrored triangles move to the copies. A copy has the same texture coordinates as
		// its original, so the polarity found here matches the first pass.
		if (!FaceNegativePolarity(tri, i)) {
			continue;
		}
		for (int j = 0; j < 3; j++) {
			const int v = tri->indexes[i + j];
			if (v < oldCount && marks[v].copy != 0) {
				tri->indexes[i + j] = (uint16_t)marks[v].copy;
			}
		}
	}
	return true;
}

// Lists each vertex whose welded number differs from its own, as a pair of vertex and weld target.
// It must follow R_DuplicateMirroredVertexes: a corner moved to copy 10 of vertex 4 still has 4 in
// silIndexes, which yields the pair (10, 4).
void R_CreateDupVerts(srfTriangles_t* tri) {
	std::vector<int> map(tri->numVerts);
	for (int i = 0; i < tri->numVerts; i++) {
		map[i] = i;
	}
	for (int i = 0; i < tri->numIndexes; i++) {
		map[tri->indexes[i]] = tri->silIndexes[i];
	}
	int count = 0;
	for (int i = 0; i < tri->numVerts; i++) {
		if (map[i] != i) {
			count++;
		}
	}
	Mem_Free16(tri->dupVerts);
	tri->numDupVerts = count;
	R_AllocStaticTriSurfDupVerts(tri, count);
	int n = 0;
	for (int i = 0; i < tri->numVerts; i++) {
		if (map[i] != i) {
			tri->dupVerts[n * 2 + 0] = i;
			tri->dupVerts[n * 2 + 1] = map[i];
			n++;
		}
	}
}

// Picks for each vertex the largest triangle that uses it, and stores the other two corners with
// scales that spare R_DeriveUnsmoothedNormalsAndTangents its square roots. Sorting the corner list
// by vertex brings the triangles of a vertex together.
void R_BuildDominantTris(srfTriangles_t* tri) {
	struct pair_t {
		int vertex;
		int triangle;
	};
	std::vector<pair_t> pairs(tri->numIndexes);
	for (int i = 0; i < tri->numIndexes; i++) {
		pairs[i] = pair_t{tri->indexes[i], i / 3};
	}
	std::sort(pairs.begin(), pairs.end(), [](const pair_t& a, const pair_t& b) { return a.vertex < b.vertex; });
	Mem_Free16(tri->dominantTris);
	R_AllocStaticTriSurfDominantTris(tri, tri->numVerts);
	// Vertices that no triangle uses are not visited below, so their corners and scales stay 0.
	if (tri->numVerts > 0) {
		memset(static_cast<void*>(tri->dominantTris), 0, tri->numVerts * sizeof(dominantTri_t));
	}
	for (size_t i = 0; i < pairs.size();) {
		const int vertex = pairs[i].vertex;
		float best = 0.0f;
		for (; i < pairs.size() && pairs[i].vertex == vertex; i++) {
			const uint16_t* t = tri->indexes + pairs[i].triangle * 3;
			const faceDeltas_t f = Deltas(tri->verts[t[0]], tri->verts[t[1]], tri->verts[t[2]]);
			const float area = f.d1.Cross(f.d0).Length();
			// On equal areas the triangle visited last wins, and the sort promises no order among
			// entries of the same vertex.
			if (area < best) {
				continue;
			}
			dominantTri_t& dom = tri->dominantTris[vertex];
			// The corners are rotated, never swapped, so that starting from this vertex keeps the
			// winding and with it the direction of the normal.
			if (t[0] == vertex) {
				dom.corner2 = t[1];
				dom.corner3 = t[2];
			} else if (t[1] == vertex) {
				dom.corner2 = t[2];
				dom.corner3 = t[0];
			} else {
				dom.corner2 = t[0];
				dom.corner3 = t[1];
			}
			// The length of the cross product is twice the triangle's area, and its inverse makes
			// the normal unit length: edges of 2 and 3 at a right angle give 6 and a scale of 1/6.
			// Tiny areas get a fixed scale instead of a division by nearly zero.
			dom.scales[2] = area < 0.001f ? 999.99994f : 1.0f / area;
			const kuVec3 m = f.d0 * f.dt1 - f.d1 * f.dt0;
			const float sign = f.ds0 * f.dt1 - f.ds1 * f.dt0 > 0.0f ? 1.0f : -1.0f;
			dom.scales[0] = sign / std::max(m.Length(), 0.001f);
			dom.scales[1] = sign;
			best = area;
		}
	}
}

// Sums the unit vectors of the faces at each vertex, so a face counts the same whatever its size,
// then makes the sums unit length. Uses the pairs from R_CreateDupVerts to smooth normals across
// texture seams; tangents are not shared across them.
void R_DeriveNormalsAndTangents(srfTriangles_t* tri) {
	std::vector<kuVec3> normals(tri->numVerts, vec3_origin);
	std::vector<kuVec3> tangents(tri->numVerts, vec3_origin);
	std::vector<kuVec3> bitangents(tri->numVerts, vec3_origin);
	for (int i = 0; i < tri->numIndexes; i += 3) {
		const int a = tri->indexes[i], b = tri->indexes[i + 1], c = tri->indexes[i + 2];
		const faceDeltas_t f = Deltas(tri->verts[a], tri->verts[b], tri->verts[c]);
		const kuVec3 normal = Normalized(f.d1.Cross(f.d0));
		// With a mirrored mapping the two expressions below point against the texture axes, so the
		// sign turns them back.
		const float sign = std::signbit(f.ds0 * f.dt1 - f.dt0 * f.ds1) ? -1.0f : 1.0f;
		const kuVec3 tangent = Normalized(f.d0 * f.dt1 - f.d1 * f.dt0) * sign;
		const kuVec3 bitangent = Normalized(f.d1 * f.ds0 - f.d0 * f.ds1) * sign;
		for (int v : {a, b, c}) {
			normals[v] += normal;
			tangents[v] += tangent;
			bitangents[v] += bitangent;
		}
	}
	for (int i = 0; i < tri->numDupVerts; i++) {
		normals[tri->dupVerts[i * 2]] += normals[tri->dupVerts[i * 2 + 1]];
	}
	for (int i = 0; i < tri->numDupVerts; i++) {
		normals[tri->dupVerts[i * 2 + 1]] = normals[tri->dupVerts[i * 2]];
	}
	for (int v = 0; v < tri->numVerts; v++) {
		const kuVec3 n = Normalized(normals[v]);
		// Removes the part along the normal, which leaves the tangent perpendicular to it. With n
		// = (0,0,1) and a sum of (3,0,4), (3,0,0) remains and becomes (1,0,0).
		const kuVec3 t = Normalized(tangents[v] - n * (tangents[v] * n));
		const kuVec3 b = Normalized(bitangents[v] - n * (bitangents[v] * n));
		kuDrawVert& vert = tri->verts[v];
		vert.SetNormal(n);
		vert.SetTangent(t);
		SetBitangentSign(vert, b);
	}
}

// Needs dominantTris for the current vertices. Each vertex takes its vectors from one triangle, so
// nothing is averaged.
void R_DeriveUnsmoothedNormalsAndTangents(srfTriangles_t* tri) {
	for (int v = 0; v < tri->numVerts; v++) {
		const dominantTri_t& dom = tri->dominantTris[v];
		const faceDeltas_t f = Deltas(tri->verts[v], tri->verts[dom.corner2], tri->verts[dom.corner3]);
		const kuVec3 n = f.d1.Cross(f.d0) * dom.scales[2];
		const kuVec3 tangent = (f.d0 * f.dt1 - f.d1 * f.dt0) * dom.scales[0];
		const kuVec3 bitangent = tangent.Cross(n) * dom.scales[1];
		kuDrawVert& vert = tri->verts[v];
		vert.SetNormal(n);
		vert.SetTangent(tangent);
		SetBitangentSign(vert, bitangent);
	}
}

// Keeps the normals already stored in the vertices and derives only tangents and the bitangent
// sign around them.
void R_DeriveTangentsWithoutNormals(srfTriangles_t* tri) {
	std::vector<kuVec3> tangents(tri->numVerts, vec3_origin);
	std::vector<kuVec3> bitangents(tri->numVerts, vec3_origin);
	for (int i = 0; i < tri->numIndexes; i += 3) {
		const int a = tri->indexes[i], b = tri->indexes[i + 1], c = tri->indexes[i + 2];
		const faceDeltas_t f = Deltas(tri->verts[a], tri->verts[b], tri->verts[c]);
		const float area = f.ds0 * f.dt1 - f.dt0 * f.ds1;
		kuVec3 tangent = vec3_origin, bitangent = vec3_origin;
		// A triangle with practically no area in texture space has no tangent direction, so it
		// adds zero to its vertices.
		if (fabsf(area) >= 1e-20f) {
			const float sign = area >= 0.0f ? 1.0f : -1.0f;
			tangent = Normalized((f.d0 * f.dt1 - f.d1 * f.dt0) * sign);
			bitangent = Normalized((f.d1 * f.ds0 - f.d0 * f.ds1) * sign);
		}
		for (int v : {a, b, c}) {
			tangents[v] += tangent;
			bitangents[v] += bitangent;
		}
	}
	for (int v = 0; v < tri->numVerts; v++) {
		kuDrawVert& vert = tri->verts[v];
		const kuVec3 n = Normalized(vert.GetNormal());
		const kuVec3 t = Normalized(tangents[v] - n * (tangents[v] * n));
		const kuVec3 b = Normalized(bitangents[v] - n * (bitangents[v] * n));
		vert.SetTangent(t);
		SetBitangentSign(vert, b);
	}
	tri->tangentsDerived = true;
}

// Does nothing once tangentsDerived is set, so code that changes the geometry must clear the flag
// to get new tangents. The presence of dominantTris selects the unsmoothed way.
void R_DeriveTangents(srfTriangles_t* tri) {
	if (tri->tangentsDerived) {
		return;
	}
	// the model jobs derive at once
	std::atomic_ref<int>(tr.frontEndCounters.c_tangentIndexes).fetch_add(tri->numIndexes, std::memory_order_relaxed);
	if (tri->dominantTris != nullptr) {
		R_DeriveUnsmoothedNormalsAndTangents(tri);
	} else {
		R_DeriveNormalsAndTangents(tri);
	}
	tri->tangentsDerived = true;
}

// Turns raw vertices and indexes into a complete surface, and the order matters. Degenerate
// triangles can be found only after welding, and must go before edges store triangle numbers.
// Mirrored copies come before the duplicate pairs, which have to include them, and before the
// per-vertex dominant triangles. On false, steps already taken are not undone.
bool R_CleanupTriangles(srfTriangles_t* tri, bool createNormals, bool identifySilEdges, bool useUnsmoothedTangents) {
	R_RangeCheckIndexes(tri);
	if (!R_TriSurfFitsLimits(tri, "a model")) {
		return false;
	}
	R_CreateSilIndexes(tri);
	R_RemoveDegenerateTriangles(tri);
	if (identifySilEdges) {
		R_IdentifySilEdges(tri, true);
	}
	if (!R_DuplicateMirroredVertexes(tri)) {
		return false;
	}
	R_CreateDupVerts(tri);
	R_BoundTriSurf(tri);
	if (useUnsmoothedTangents) {
		R_BuildDominantTris(tri);
	} else if (!createNormals) {
		R_DeriveTangentsWithoutNormals(tri);
		return true;
	}
	R_DeriveTangents(tri);
	return true;
}

void R_ReverseTriangles(srfTriangles_t* tri) {
	for (int v = 0; v < tri->numVerts; v++) {
		tri->verts[v].SetNormal(Normalized(-tri->verts[v].GetNormal()));
	}
	for (int i = 0; i + 2 < tri->numIndexes; i += 3) {
		// Exchanging two corners reverses the winding: (0,1,2) becomes (1,0,2).
		std::swap(tri->indexes[i], tri->indexes[i + 1]);
	}
}

srfTriangles_t* R_MergeTriangles(const srfTriangles_t* a, const srfTriangles_t* b) {
	const srfTriangles_t* list[2] = {a, b};
	return R_MergeSurfaceList(list, 2);
}

// Joins the surfaces in list order into a new one that the caller owns. Only vertices and indexes
// are carried over; derived data has to be made again.
srfTriangles_t* R_MergeSurfaceList(const srfTriangles_t** surfaces, int numSurfaces) {
	int numVerts = 0, numIndexes = 0;
	for (int i = 0; i < numSurfaces; i++) {
		numVerts += surfaces[i]->numVerts;
		numIndexes += surfaces[i]->numIndexes;
	}
	srfTriangles_t* merged = R_AllocStaticTriSurf();
	R_AllocStaticTriSurfVerts(merged, numVerts);
	R_AllocStaticTriSurfIndexes(merged, numIndexes);
	for (int i = 0; i < numSurfaces; i++) {
		const srfTriangles_t* s = surfaces[i];
		if (s->numVerts > 0) {
			memcpy(static_cast<void*>(merged->verts + merged->numVerts), s->verts, s->numVerts * sizeof(kuDrawVert));
		}
		for (int j = 0; j < s->numIndexes; j++) {
			// Indexes shift by the number of vertices already merged: after a surface with 4
			// vertices, index 2 of the next becomes 6. The counts therefore grow only after both
			// arrays are appended.
			merged->indexes[merged->numIndexes + j] = (uint16_t)(s->indexes[j] + merged->numVerts);
		}
		merged->numVerts += s->numVerts;
		merged->numIndexes += s->numIndexes;
	}
	return merged;
}

// Sums face normals on the welded vertices, so the result is smooth across texture seams.
void R_CreateVertexNormals(srfTriangles_t* tri) {
	if (tri->silIndexes == nullptr) {
		R_CreateSilIndexes(tri);
	}
	std::vector<kuVec3> sums(tri->numVerts, vec3_origin);
	for (int i = 0; i + 2 < tri->numIndexes; i += 3) {
		const int a = tri->silIndexes[i], b = tri->silIndexes[i + 1], c = tri->silIndexes[i + 2];
		const kuVec3 n =
		    Normalized((tri->verts[b].xyz - tri->verts[a].xyz).Cross(tri->verts[c].xyz - tri->verts[a].xyz));
		sums[a] += n;
		sums[b] += n;
		sums[c] += n;
	}
	for (int i = 0; i < tri->numIndexes; i++) {
		// A weld target is its own twin, so this copy leaves the sums it reads from unchanged.
		sums[tri->indexes[i]] = sums[tri->silIndexes[i]];
	}
	for (int v = 0; v < tri->numVerts; v++) {
		tri->verts[v].SetNormal(Normalized(sums[v]));
	}
}

// Needs silIndexes. Compares each triangle with the later ones and keeps the first. The work grows
// with the square of the triangle count.
void R_RemoveDuplicatedTriangles(srfTriangles_t* tri) {
	int removed = 0;
	for (int i = 0; i < tri->numIndexes; i += 3) {
		const uint16_t* t = tri->silIndexes + i;
		for (int j = i + 3; j < tri->numIndexes;) {
			const uint16_t* u = tri->silIndexes + j;
			bool same = false;
			for (int r = 0; r < 3 && !same; r++) {
				// Tries the three rotations: (1,2,0) repeats (0,1,2), but (0,2,1) faces the other
				// way and stays.
				same = u[r] == t[0] && u[(r + 1) % 3] == t[1] && u[(r + 2) % 3] == t[2];
			}
			if (same) {
				const int rest = tri->numIndexes - j - 3;
				memmove(tri->indexes + j, tri->indexes + j + 3, rest * sizeof(uint16_t));
				memmove(tri->silIndexes + j, tri->silIndexes + j + 3, rest * sizeof(uint16_t));
				tri->numIndexes -= 3;
				removed++;
			} else {
				j += 3;
			}
		}
	}
	if (removed > 0) {
		common->Printf("removed %i duplicated triangles\n", removed);
	}
}

// Closes the gaps left by vertices that neither index array uses, keeping the order of the rest.
// Only indexes, silIndexes and verts are renumbered, so call it before other arrays that store
// vertex numbers are built.
void R_RemoveUnusedVerts(srfTriangles_t* tri) {
	std::vector<int> mark(tri->numVerts, 0);
	for (int i = 0; i < tri->numIndexes; i++) {
		const int a = tri->indexes[i];
		const int b = tri->silIndexes != nullptr ? tri->silIndexes[i] : a;
		if (a >= tri->numVerts || b >= tri->numVerts) {
			common->Error("R_RemoveUnusedVerts: bad index");
		}
		mark[a] = mark[b] = 1;
	}
	int used = 0;
	for (int v = 0; v < tri->numVerts; v++) {
		// If vertices 0, 2 and 3 of five are used, the marks become 1, 0, 2, 3, 0, and index 3
		// turns into 2.
		mark[v] = mark[v] ? ++used : 0;  // new number + 1
	}
	if (used == tri->numVerts) {
		return;
	}
	for (int i = 0; i < tri->numIndexes; i++) {
		tri->indexes[i] = (uint16_t)(mark[tri->indexes[i]] - 1);
		if (tri->silIndexes != nullptr) {
			tri->silIndexes[i] = (uint16_t)(mark[tri->silIndexes[i]] - 1);
		}
	}
	for (int v = 0; v < tri->numVerts; v++) {
		if (mark[v] != 0) {
			// A new number is never above the old one, so going upwards overwrites no vertex that
			// is still to be moved.
			tri->verts[mark[v] - 1] = tri->verts[v];
		}
	}
	tri->numVerts = used;
}

void R_TestDegenerateTextureSpace(srfTriangles_t*) {}
