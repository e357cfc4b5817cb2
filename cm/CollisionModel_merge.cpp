// After a model's polygons are in its tree: coplanar neighbours of one
// material merge into larger convex polygons, edges inside flat surfaces and
// concave folds become internal, and every edge gets its normal.

#include <cmath>

#include "cm/CollisionModel_local.h"
#include "renderer/materials/Material.h"

namespace {

// Edge numbers are signed: the magnitude indexes model->edges and the sign gives the direction of
// travel, so 7 and -7 are one edge walked both ways. Zero cannot carry a sign, which is why
// TryMergePolygons can use 0 for "no new edge".
int EdgeIndex(int edgeNum) {
	return edgeNum < 0 ? -edgeNum : edgeNum;
}

// Start and end of a polygon's edge in the polygon's direction.
void EdgePoints(const cm_model_s* model, int edgeNum, kuVec3& start, kuVec3& end) {
	const cm_edge_s& e = model->edges[EdgeIndex(edgeNum)];
	// For edge -7, s is 1, so the edge starts at vertexNum[1] and ends at vertexNum[0].
	const int s = edgeNum < 0 ? 1 : 0;
	start = model->vertices[e.vertexNum[s]].pos;
	end = model->vertices[e.vertexNum[s ^ 1]].pos;
}

kuVec3 EdgeDir(const cm_model_s* model, int edgeNum) {
	kuVec3 s, t;
	EdgePoints(model, edgeNum, s, t);
	return t - s;
}

// A polygon without a material counts as one-sided.
bool IsTwoSided(const kuMaterial* m) {
	return m != nullptr && (m->GetCull() == CULL_TWO_SIDED || m->ShouldCreateBackSides());
}

// Equal bounds count as touching. Neighbours that meet along an axis-aligned edge have boxes with
// only a face in common, and a stricter test would refuse them.
bool BoundsTouch(const kuBounds& a, const kuBounds& b) {
	for (int i = 0; i < 3; i++) {
		if (a[0][i] > b[1][i] || a[1][i] < b[0][i]) {
			return false;
		}
	}
	return true;
}

}  // namespace

// ---- merging ---------------------------------------------------------------

cm_polygon_s* kuCollisionModelManagerLocal::TryMergePolygons(cm_model_s* model, cm_polygon_s* p1, cm_polygon_s* p2) {
	// Returns a new polygon covering p1 and p2, or null when they cannot be joined. Both inputs
	// stay linked and counted; MergePolygonWithTreePolygons relinks and frees them afterwards.
	if (p1->material != p2->material) {
		return nullptr;
	}
	if (fabsf(p1->plane.d - p2->plane.d) > CM_MERGE_PLANE_TOLERANCE) {
		return nullptr;
	}
	// The signed components are compared, so two polygons back to back in one plane do not pass.
	for (int i = 0; i < 3; i++) {
		if (fabsf(p1->plane[i] - p2->plane[i]) > CM_MERGE_PLANE_TOLERANCE) {
			return nullptr;
		}
	}
	if (!BoundsTouch(p1->bounds, p2->bounds)) {
		return nullptr;
	}

	// Finds the edges on either side of the shared run. Take p1 = {1,2,3,4} and p2 = {-2,5,6,7}:
	// edge 2 is shared, so p1BeforeShare is 0 (edge 1), p1AfterShare 2 (edge 3), p2BeforeShare 3
	// (edge 7) and p2AfterShare 1 (edge 5).
	int p1BeforeShare = -1, p1AfterShare = -1, p2BeforeShare = -1, p2AfterShare = -1;
	for (int i = 0; i < p1->numEdges; i++) {
		const int nexti = (i + 1) % p1->numEdges;
		for (int j = 0; j < p2->numEdges; j++) {
			const int prevj = (j + p2->numEdges - 1) % p2->numEdges;
			if (EdgeIndex(p1->edges[i]) == EdgeIndex(p2->edges[j])) {
				// the same edge used in opposite directions: the shared edge
				if (p1->edges[i] != p2->edges[j]) {
					// When the following pair is shared too, the run goes on past this edge and
					// its end is not here.
					if (EdgeIndex(p1->edges[nexti]) != EdgeIndex(p2->edges[prevj])) {
						p1AfterShare = nexti;
						p2BeforeShare = prevj;
						break;
					}
				}
			} else if (EdgeIndex(p1->edges[nexti]) == EdgeIndex(p2->edges[prevj])) {
				if (p1->edges[nexti] != p2->edges[prevj]) {
					p1BeforeShare = i;
					p2AfterShare = j;
				}
				break;
			}
		}
	}
	// Polygons that have no edge in common leave these at -1.
	if (p1BeforeShare < 0 || p1AfterShare < 0 || p2BeforeShare < 0 || p2AfterShare < 0) {
		return nullptr;
	}

	// Outlines run counter-clockwise around the normal, so normal x edge points into the polygon.
	// The dot is then how far the next edge turns inward: with normal (0,0,1) and a first edge
	// (4,0,0), a next edge (3,-2,0) gives -2, a reflex corner that would make the merged outline
	// concave. The test is made at both ends of the shared run.
	const kuVec3 normal = p1->plane.Normal();
	kuVec3 out = normal.Cross(EdgeDir(model, p1->edges[p1BeforeShare]));
	out.Normalize();
	const float dotA = out * EdgeDir(model, p2->edges[p2AfterShare]);
	if (dotA < -CM_MERGE_CORNER_TOLERANCE) {
		return nullptr;
	}
	out = normal.Cross(EdgeDir(model, p2->edges[p2BeforeShare]));
	out.Normalize();
	const float dotB = out * EdgeDir(model, p1->edges[p1AfterShare]);
	if (dotB < -CM_MERGE_CORNER_TOLERANCE) {
		return nullptr;
	}

	int newEdgeA = 0, newEdgeB = 0;
	kuVec3 s, t, s2, t2;
	// Here the two edges are in line, so the vertex between them is dropped and one edge spans
	// both. A larger dot is a true convex corner: both old edges stay and newEdgeA remains 0.
	if (dotA <= CM_MERGE_CORNER_TOLERANCE) {
		EdgePoints(model, p1->edges[p1BeforeShare], s, t);
		EdgePoints(model, p2->edges[p2AfterShare], s2, t2);
		GetEdge(model, s, t2, &newEdgeA, -1);
	}
	if (dotB <= CM_MERGE_CORNER_TOLERANCE) {
		EdgePoints(model, p2->edges[p2BeforeShare], s, t);
		EdgePoints(model, p1->edges[p1AfterShare], s2, t2);
		GetEdge(model, s, t2, &newEdgeB, -1);
	}

	// the merged outline: new edge B, p1's run, new edge A, p2's run
	int newEdges[CM_MAX_POLYGON_EDGES + 1];
	int newNumEdges = 0;
	bool tooMany = false;
	auto add = [&](int e) {
		// Overflow is only flagged here, so the outline can be refused as a whole below instead of
		// being cut short.
		if (newNumEdges >= CM_MAX_POLYGON_EDGES) {
			tooMany = true;
			return;
		}
		newEdges[newNumEdges++] = e;
	};
	if (newEdgeB != 0) {
		add(newEdgeB);
	}
	// a run wraps past the last edge back to the first when its start is not below its end
	auto addRun = [&](const cm_polygon_s* p, int after, int before, int start, int last) {
		if (after < before) {
			for (int i = start; i <= last; i++) {
				add(p->edges[i]);
			}
		} else {
			for (int i = start; i < p->numEdges; i++) {
				add(p->edges[i]);
			}
			for (int i = 0; i <= last; i++) {
				add(p->edges[i]);
			}
		}
	};
	// A new edge replaces the old edge on each side of its corner, so each run is shortened at
	// that end. In the example above, with both corners straight, p1 contributes only edge 4 and
	// p2 only edge 6, giving B,4,A,6. With neither straight the outline is 3,4,1,5,6,7.
	addRun(p1, p1AfterShare, p1BeforeShare, newEdgeB != 0 ? p1AfterShare + 1 : p1AfterShare,
	       newEdgeA != 0 ? p1BeforeShare - 1 : p1BeforeShare);
	if (newEdgeA != 0) {
		add(newEdgeA);
	}
	addRun(p2, p2AfterShare, p2BeforeShare, newEdgeA != 0 ? p2AfterShare + 1 : p2AfterShare,
	       newEdgeB != 0 ? p2BeforeShare - 1 : p2BeforeShare);
	if (tooMany || newNumEdges < 3) {
		// GetEdge counted a user on each new edge; the refused outline does not use them
		if (newEdgeA != 0) {
			model->edges[EdgeIndex(newEdgeA)].numUsers--;
		}
		if (newEdgeB != 0) {
			model->edges[EdgeIndex(newEdgeB)].numUsers--;
		}
		return nullptr;
	}

	cm_polygon_s* newp = AllocPolygon(model, newNumEdges);
	newp->bounds = p1->bounds;
	newp->contents = p1->contents;
	newp->material = p1->material;
	newp->plane = p1->plane;
	newp->numEdges = newNumEdges;
	// A zero stamp lets MergeTreePolygons take the merged polygon up again while checkCount is
	// nonzero, so it can grow further.
	newp->checkcount = 0;
	for (int i = 0; i < newNumEdges; i++) {
		newp->edges[i] = newEdges[i];
		// New edges already have their user from GetEdge. The kept edges gain one here while p1
		// and p2 still hold theirs, and the caller takes those away.
		if (newEdges[i] != newEdgeA && newEdges[i] != newEdgeB) {
			model->edges[EdgeIndex(newEdges[i])].numUsers++;
		}
	}
	newp->bounds.AddBounds(p2->bounds);
	return newp;
}

// Puts newp in place of p1 and p2 in the nodes below. It reads the bounds of both, so it has to
// run before either is freed.
void kuCollisionModelManagerLocal::ReplacePolygons(cm_model_s* model, cm_node_s* node, cm_polygon_s* p1,
                                                   cm_polygon_s* p2, cm_polygon_s* newp) {
	while (node != nullptr) {
		bool linked = false;
		for (cm_polygonRef_s **link = &node->polygons, *pref; (pref = *link) != nullptr;) {
			if (pref->polygon == p1 || pref->polygon == p2) {
				if (!linked) {
					pref->polygon = newp;
					linked = true;
				} else {
					// the merged polygon is referenced once per node
					*link = pref->next;
					model->numPolygonRefs--;
					// link stays where it is, because it now leads to the reference after the
					// removed one.
					continue;
				}
			}
			link = &pref->next;
		}
		if (node->axis == -1) {
			break;
		}
		const int axis = node->axis;
		// A side is skipped only if both polygons lie strictly on the other. With dist 64 and
		// lower bounds 70 and 65, just children[0] is walked; with 70 and 60 the references may be
		// on either side, so both are.
		if (node->dist < p1->bounds[0][axis] && node->dist < p2->bounds[0][axis]) {
			node = node->children[0];
		} else if (node->dist > p1->bounds[1][axis] && node->dist > p2->bounds[1][axis]) {
			node = node->children[1];
		} else {
			ReplacePolygons(model, node->children[1], p1, p2, newp);
			node = node->children[0];
		}
	}
}

// Tries polygon against those in the nodes its bounds reach and stops at the first merge. On true,
// polygon has been freed and the caller must not touch it again.
bool kuCollisionModelManagerLocal::MergePolygonWithTreePolygons(cm_model_s* model, cm_node_s* node,
                                                                cm_polygon_s* polygon) {
	while (node != nullptr) {
		for (cm_polygonRef_s* pref = node->polygons; pref != nullptr; pref = pref->next) {
			cm_polygon_s* p = pref->polygon;
			if (p == nullptr || p == polygon) {
				continue;
			}
			cm_polygon_s* newp = TryMergePolygons(model, polygon, p);
			if (newp == nullptr) {
				continue;
			}
			model->numMergedPolygons++;
			// Starts at the root, not at this node, since either polygon may be referenced from
			// other parts of the tree.
			ReplacePolygons(model, model->node, polygon, p, newp);
			// Must come before the frees, as it reads the edge lists. An outer edge kept in newp
			// ends with the count it had, while a shared edge loses both users.
			for (int i = 0; i < polygon->numEdges; i++) {
				model->edges[EdgeIndex(polygon->edges[i])].numUsers--;
			}
			for (int i = 0; i < p->numEdges; i++) {
				model->edges[EdgeIndex(p->edges[i])].numUsers--;
			}
			FreePolygon(model, polygon);
			FreePolygon(model, p);
			return true;
		}
		if (node->axis == -1) {
			break;
		}
		if (node->dist < polygon->bounds[0][node->axis]) {
			node = node->children[0];
		} else if (node->dist > polygon->bounds[1][node->axis]) {
			node = node->children[1];
		} else {
			if (MergePolygonWithTreePolygons(model, node->children[1], polygon)) {
				return true;
			}
			node = node->children[0];
		}
	}
	return false;
}

void kuCollisionModelManagerLocal::MergeTreePolygons(cm_model_s* model, cm_node_s* node) {
	while (node != nullptr) {
		bool merged;
		// A merge frees p and relinks references, possibly in this very list, so the scan starts
		// over. Polygons already stamped with checkCount are skipped, which keeps the repeats
		// cheap.
		do {
			merged = false;
			for (cm_polygonRef_s* pref = node->polygons; pref != nullptr; pref = pref->next) {
				cm_polygon_s* p = pref->polygon;
				if (p == nullptr || p->checkcount == checkCount) {
					continue;
				}
				p->checkcount = checkCount;
				if (MergePolygonWithTreePolygons(model, model->node, p)) {
					merged = true;
					break;
				}
			}
		} while (merged);
		if (node->axis == -1) {
			break;
		}
		MergeTreePolygons(model, node->children[1]);
		node = node->children[0];
	}
}

// ---- internal edges ----------------------------------------------------------

bool kuCollisionModelManagerLocal::PointInsidePolygon(cm_model_s* model, cm_polygon_s* p, const kuVec3& v) {
	// Tests only against the sides of the outline, not the distance from the plane; the caller
	// checks that first. The edge vector is not normalized, so the product is distance times edge
	// length: a point 0.5 outside a 10-unit edge gives 5.
	const kuVec3 normal = p->plane.Normal();
	for (int i = 0; i < p->numEdges; i++) {
		kuVec3 s, t;
		EdgePoints(model, p->edges[i], s, t);
		if ((t - s).Cross(normal) * (v - s) > CM_EDGE_TOLERANCE) {
			return false;
		}
	}
	return true;
}

// Marks edges of p1 that p2 makes internal. Edges of p2 that p1 covers are found when the roles
// are swapped.
void kuCollisionModelManagerLocal::FindInternalEdgesOnPolygon(cm_model_s* model, cm_polygon_s* p1, cm_polygon_s* p2) {
	for (int i = 0; i < 3; i++) {
		if (p1->bounds[0][i] > p2->bounds[1][i] || p1->bounds[1][i] < p2->bounds[0][i]) {
			return;
		}
	}
	const kuBounds widened = p2->bounds.Expand(CM_EDGE_TOLERANCE);
	const kuVec3 n1 = p1->plane.Normal();
	const kuVec3 n2 = p2->plane.Normal();
	for (int i = 0; i < p1->numEdges; i++) {
		const int edgeNum = p1->edges[i];
		cm_edge_s& edge = model->edges[EdgeIndex(edgeNum)];
		// The flag belongs to the shared edge, so one marked through another polygon is neither
		// tested nor counted again.
		if (edge.internal) {
			continue;
		}
		kuVec3 s, t;
		EdgePoints(model, edgeNum, s, t);
		if (!widened.ContainsPoint(s) || !widened.ContainsPoint(t)) {
			continue;
		}
		int k;
		for (k = 0; k < p2->numEdges; k++) {
			if (EdgeIndex(p2->edges[k]) == EdgeIndex(edgeNum)) {
				break;
			}
		}
		// n1 x edge points into p1. For a floor with that vector (0,1,0), a wall dropping away has
		// normal (0,-1,0) and gives -1, a convex fold; a wall rising from the edge has (0,1,0) and
		// gives 1. Coplanar polygons give 0 and count as flat.
		const bool convexFold = n1.Cross(t - s) * n2 < 0.0f;
		if (k < p2->numEdges) {
			// Only a plain pair of neighbours qualifies: no third user, and the edge walked in
			// opposite directions.
			if (edge.numUsers > 2 || p2->edges[k] == edgeNum) {
				continue;
			}
			if (convexFold) {
				return;
			}
		} else {
			// No common edge number, but p1's edge may still lie on a larger p2, as where one long
			// side meets several short ones. The plane test precedes the fold test so that a p2
			// merely near the edge cannot end the loop.
			if (fabsf(p2->plane.Distance(s)) > CM_EDGE_TOLERANCE || fabsf(p2->plane.Distance(t)) > CM_EDGE_TOLERANCE) {
				continue;
			}
			if (convexFold) {
				return;
			}
			if (!PointInsidePolygon(model, p2, s) || !PointInsidePolygon(model, p2, t)) {
				continue;
			}
		}
		edge.internal = 1;
		model->numInternalEdges++;
	}
}

void kuCollisionModelManagerLocal::FindInternalPolygonEdges(cm_model_s* model, cm_node_s* node, cm_polygon_s* polygon) {
	if (IsTwoSided(polygon->material)) {
		return;
	}
	while (node != nullptr) {
		for (cm_polygonRef_s* pref = node->polygons; pref != nullptr; pref = pref->next) {
			cm_polygon_s* p = pref->polygon;
			// An edge between polygons of different contents is not made internal by that pair.
			if (p == nullptr || p == polygon || p->contents != polygon->contents) {
				continue;
			}
			FindInternalEdgesOnPolygon(model, polygon, p);
		}
		if (node->axis == -1) {
			break;
		}
		if (node->dist < polygon->bounds[0][node->axis]) {
			node = node->children[0];
		} else if (node->dist > polygon->bounds[1][node->axis]) {
			node = node->children[1];
		} else {
			FindInternalPolygonEdges(model, node->children[1], polygon);
			node = node->children[0];
		}
	}
}

void kuCollisionModelManagerLocal::FindInternalEdges(cm_model_s* model, cm_node_s* node) {
	while (node != nullptr) {
		for (cm_polygonRef_s* pref = node->polygons; pref != nullptr; pref = pref->next) {
			cm_polygon_s* p = pref->polygon;
			// A polygon can be referenced from several nodes; the stamp gives it one turn per
			// pass. Each pass therefore needs a checkCount value that no earlier pass has left on
			// the polygons.
			if (p == nullptr || p->checkcount == checkCount) {
				continue;
			}
			p->checkcount = checkCount;
			if (!IsTwoSided(p->material)) {
				FindInternalPolygonEdges(model, model->node, p);
			}
		}
		if (node->axis == -1) {
			break;
		}
		FindInternalEdges(model, node->children[1]);
		node = node->children[0];
	}
}

// ---- edge normals ------------------------------------------------------------

void kuCollisionModelManagerLocal::CalculateEdgeNormals(cm_model_s* model, cm_node_s* node) {
	while (node != nullptr) {
		for (cm_polygonRef_s* pref = node->polygons; pref != nullptr; pref = pref->next) {
			cm_polygon_s* p = pref->polygon;
			if (p == nullptr || p->checkcount == checkCount) {
				continue;
			}
			p->checkcount = checkCount;
			const kuVec3 n = p->plane.Normal();
			for (int i = 0; i < p->numEdges; i++) {
				cm_edge_s& edge = model->edges[EdgeIndex(p->edges[i])];
				const kuVec3 dir = EdgeDir(model, p->edges[i]);
				// A zero normal means no polygon has reached this edge yet, so edge normals must
				// be zero when the pass begins.
				if (edge.normal.x == 0.0f && edge.normal.y == 0.0f && edge.normal.z == 0.0f) {
					if (edge.numUsers == 1) {
						// An open edge has no neighbour to blend with; its normal lies in the
						// polygon's plane and points away from it.
						edge.normal = dir.Cross(n);
						edge.normal.Normalize();
					} else {
						// Holds the first polygon's normal until the second one arrives and is
						// combined with it below.
						edge.normal = n;
					}
				} else {
					const float dot = edge.normal * n;
					if (dot < CM_SHARP_EDGE_DOT) {
						// For nearly opposed normals the sum shrinks toward zero, and so does the
						// divisor in the other branch. The cross product with the edge gives a
						// steady direction out of the wedge instead.
						edge.normal = (edge.normal - n).Cross(dir);
						edge.normal.Normalize();
						edge.normal *= CM_SHARP_EDGE_NORMAL_LENGTH;
						model->numSharpEdges++;
					} else {
						// Scales the average so that its dot with either normal is 1. For (1,0,0)
						// and (0,0,1) dot is 0 and the result is (1,0,1), longer than a unit
						// vector on purpose of that property.
						edge.normal = (edge.normal + n) * 0.5f / (0.5f + 0.5f * dot);
					}
				}
			}
		}
		if (node->axis == -1) {
			break;
		}
		CalculateEdgeNormals(model, node->children[1]);
		node = node->children[0];
	}
}
