// What a point or a placed trace model overlaps, without movement: a point
// against the brushes, a trace model against brushes (a vertex inside) and
// polygons (an edge through one, a polygon edge through the shape, a model
// vertex inside a convex shape).

#include <cmath>

#include "cm/CollisionModel_local.h"
#include "framework/Common.h"
#include "kulib/math/Math.h"

namespace {

// A missing trace model and one with no size on all three axes both count as a point. Size on one
// axis is enough to leave that case: bounds from 0 0 0 to 0 0 8 give false.
bool IsPoint(const kuTraceModel* trm) {
	return trm == nullptr ||
	       (trm->bounds[1][0] - trm->bounds[0][0] <= 0.0f && trm->bounds[1][1] - trm->bounds[0][1] <= 0.0f &&
	        trm->bounds[1][2] - trm->bounds[0][2] <= 0.0f);
}

// Boxes that just touch overlap, since it takes a gap to return false: on one axis 0 to 16 and 16
// to 32 pass, 0 to 16 and 17 to 32 do not.
bool BoundsOverlap(const kuBounds& a, const kuBounds& b) {
	for (int i = 0; i < 3; i++) {
		if (a[0][i] > b[1][i] || b[0][i] > a[1][i]) {
			return false;
		}
	}
	return true;
}

// Side bit of two lines: 1 when the permuted inner product is below 0.
inline uint32_t SideBit(const kuPluecker& a, const kuPluecker& b) {
	return a.PermutedInnerProduct(b) < 0.0f ? 1u : 0u;
}

}  // namespace

// Checks the handle, then hands over to ContentsTrm and drops the contact it fills in. ContentsTrm
// makes no such check itself, so a direct caller must pass a handle that has a model.
int kuCollisionModelManagerLocal::Contents(const kuVec3& start, const kuTraceModel* trm, const kuMat3& trmAxis,
                                           int contentMask, int model, const kuVec3& modelOrigin,
                                           const kuMat3& modelAxis) {
	if (model < 0 || model > CM_MAX_MODELS || model > maxModels) {
		common->Printf("kuCollisionModelManagerLocal::Contents: invalid model handle\n");
		return 0;
	}
	if (models == nullptr || models[model] == nullptr) {
		common->Printf("kuCollisionModelManagerLocal::Contents: invalid model\n");
		return 0;
	}
	trace_s results;
	return ContentsTrm(&results, start, trm, trmAxis, contentMask, model, modelOrigin, modelAxis);
}

// A trace model with size is tested as a trace that goes nowhere: tw starts out as "nothing hit",
// TestTrmVertsInBrush and TestTrmInPolygon write a contact into tw->trace, and contact.contents is
// the answer, 0 when nothing overlaps.
int kuCollisionModelManagerLocal::ContentsTrm(trace_s* results, const kuVec3& start, const kuTraceModel* trm,
                                              const kuMat3& trmAxis, int contentMask, int model,
                                              const kuVec3& modelOrigin, const kuMat3& modelAxis) {
	if (IsPoint(trm)) {
		// the mask does not apply: the first brush holding the point answers whole
		const int contents = TransformedPointContents(start, model, modelOrigin, modelAxis);
		results->fraction = contents != 0 ? 0.0f : 1.0f;
		results->contact.contents = contents;
		results->endPos = start;
		results->endAxis = trmAxis;
		return contents;
	}

	// Brushes, polygons, edges and vertices carry the number of the last query that handled them.
	// A new number makes those marks stale at once; without it, things seen by an earlier query
	// would be skipped.
	checkCount++;
	cm_traceWork_s tw;
	tw.trace.fraction = 1.0f;
	tw.trace.contact.contents = 0;
	tw.trace.contact.type = CONTACT_NONE;
	tw.contents = contentMask;
	tw.isRotation = false;
	tw.isPointTrace = false;
	tw.isPositionTest = true;
	tw.isConvex = true;
	tw.stopNow = false;
	tw.collectContacts = false;
	tw.contacts = nullptr;
	tw.maxContacts = 0;
	tw.numContacts = 0;
	tw.contactPolygon = nullptr;
	tw.numPendingPolygons = 0;
	tw.model = models[model];
	tw.start = start - modelOrigin;
	tw.end = tw.start;

	const bool modelRotated = !modelAxis.Compare(mat3_identity);

	PlaceTrm(&tw, trm, trmAxis, modelAxis, modelRotated);

	tw.size.Clear();
	for (int i = 0; i < tw.numVerts; i++) {
		tw.size.AddPoint(tw.vertices[i].pos - tw.start);
	}
	// Edges count from 1, because polygons name them by signed number and 0 could carry no
	// direction.
	for (int i = 1; i <= tw.numEdges; i++) {
		cm_trmEdge_s& e = tw.edges[i];
		e.start = tw.vertices[e.vertexIndex[0]].pos;
		e.end = tw.vertices[e.vertexIndex[1]].pos;
		e.pluecker.FromLine(e.start, e.end);
	}
	for (int i = 0; i < tw.numPolys; i++) {
		cm_trmPolygon_s& p = tw.polys[i];
		const int first = p.edges[0];
		const cm_trmEdge_s& e = tw.edges[first < 0 ? -first : first];
		// Both ends of an edge lie on the polygon's plane, so the start will do whichever way the
		// polygon runs along it: normal 0 0 1 with e.start at height 64 gives distance 64.
		p.plane.SetDist(p.plane.Normal() * e.start);
	}
	for (int i = 0; i < 3; i++) {
		tw.bounds[0][i] = tw.start[i] + tw.size[0][i] - CM_BOUNDS_PAD;
		tw.bounds[1][i] = tw.start[i] + tw.size[1][i] + CM_BOUNDS_PAD;
		const float lo = std::fabs(tw.size[0][i]);
		const float hi = std::fabs(tw.size[1][i]);
		// One reach per axis that covers both directions from start: a size from -16 to 8 gives 16
		// plus the pad.
		tw.extents[i] = (lo > hi ? lo : hi) + CM_BOUNDS_PAD;
	}

	TraceThroughModel(&tw);

	*results = tw.trace;
	NumberContactPolygons(&tw, results);
	// Contents decide, not stopNow: the front case of TestTrmInPolygon also stops the walk, but
	// without a contact.
	results->fraction = results->contact.contents != 0 ? 0.0f : 1.0f;
	results->endPos = start;
	results->endAxis = trmAxis;
	results->contact.entityNum = 0;
	results->contact.clipModelId = 0;
	return results->contact.contents;
}

// Undoes the placing of a model in reverse order, origin first and rotation second. With origin 90
// 0 0 and no rotation, the point 100 0 0 becomes 10 0 0.
int kuCollisionModelManagerLocal::TransformedPointContents(const kuVec3& p, int model, const kuVec3& origin,
                                                           const kuMat3& modelAxis) {
	kuVec3 local = p - origin;
	if (!modelAxis.Compare(mat3_identity)) {
		local = CM_RotateInverse(local, modelAxis);
	}
	return PointContents(local, model);
}

int kuCollisionModelManagerLocal::PointContents(const kuVec3& p, int model) {
	// A brush that straddles a split stays at the interior node, so every node
	// on the way down holds brushes the point may be in.
	for (cm_node_s* node = models[model]->node; node != nullptr;) {
		for (cm_brushRef_s* bref = node->brushes; bref != nullptr; bref = bref->next) {
			const cm_brush_s* b = bref->brush;
			if (b == nullptr || !b->bounds.ContainsPoint(p)) {
				continue;
			}
			int i = 0;
			for (; i < b->numPlanes; i++) {
				// Inside means a negative distance to each plane; a point exactly on a plane is
				// outside. A brush without planes holds whatever its bounds hold.
				if (b->planes[i].Distance(p) >= 0.0f) {
					break;
				}
			}
			if (i == b->numPlanes) {
				return b->contents;
			}
		}
		if (node->axis == -1) {
			break;
		}
		// A point exactly on the split goes to children[1], here and in PointNode.
		node = p[node->axis] > node->dist ? node->children[0] : node->children[1];
	}
	return 0;
}

cm_node_s* kuCollisionModelManagerLocal::PointNode(const kuVec3& p, cm_model_s* model) {
	cm_node_s* node = model->node;
	while (node->axis != -1) {
		node = p[node->axis] > node->dist ? node->children[0] : node->children[1];
	}
	return node;
}

bool kuCollisionModelManagerLocal::TestTrmVertsInBrush(cm_traceWork_s* tw, cm_brush_s* b) {
	if (b->checkcount == checkCount) {
		return false;
	}
	// Marked before the contents and bounds tests, so a brush that several nodes refer to is
	// turned down just once per query.
	b->checkcount = checkCount;
	if (!(b->contents & tw->contents) || !BoundsOverlap(b->bounds, tw->bounds)) {
		return false;
	}
	const int numVerts = tw->isPointTrace ? 1 : tw->numVerts;
	for (int j = 0; j < numVerts; j++) {
		const kuVec3& p = tw->vertices[j].pos;
		float bestd = -kuMath::INFINITY;
		int bestPlane = 0;
		int i = 0;
		for (; i < b->numPlanes; i++) {
			const float d = b->planes[i].Distance(p);
			if (d >= 0.0f) {
				break;
			}
			// Keeps the plane the vertex is least deep behind, the shortest way out: distances -5,
			// -2 and -9 pick the plane at -2.
			if (d > bestd) {
				bestd = d;
				bestPlane = i;
			}
		}
		if (i == b->numPlanes) {
			contactInfo_t& c = tw->trace.contact;
			tw->trace.fraction = 0.0f;
			c.type = CONTACT_TRM_VERTEX;
			c.normal = b->planes[bestPlane].Normal();
			c.dist = b->planes[bestPlane].Dist();
			c.contents = b->contents;
			c.material = b->material;
			c.point = p;
			c.modelFeature = 0;
			c.trmFeature = j;
			tw->contactPolygon = nullptr;
			return true;
		}
	}
	return false;
}

// Runs three tests and stops at the first hit. They share side bits cached on the model's edges
// and vertices, and the marks go along with them: vertices are marked before the second test,
// edges as the third reaches them. Setting a mark sooner would make a test skip what it has yet to
// look at.
bool kuCollisionModelManagerLocal::TestTrmInPolygon(cm_traceWork_s* tw, cm_polygon_s* p) {
	if (p->checkcount == checkCount) {
		return false;
	}
	p->checkcount = checkCount;
	if (!(p->contents & tw->contents) || !BoundsOverlap(p->bounds, tw->bounds)) {
		return false;
	}
	switch (tw->bounds.PlaneSide(p->plane, 0.1f)) {
		case PLANE_SIDE_FRONT:
			// In front of one face of a convex model means outside the whole model, so no other
			// polygon needs a look.
			if (tw->model->isConvex) {
				tw->stopNow = true;
				return true;
			}
			return false;
		case PLANE_SIDE_BACK:
			return false;
		default:
			break;
	}
	cm_model_s* model = tw->model;
	contactInfo_t& c = tw->trace.contact;

	// model vertices inside a convex trace model
	if (tw->isConvex) {
		for (int i = 0; i < p->numEdges; i++) {
			const int edgeNum = p->edges[i];
			const cm_edge_s* edge = &model->edges[std::abs(edgeNum)];
			// An edge marked in this query belongs to a polygon tested before, so both its ends
			// have been tried.
			if (edge->checkcount == checkCount) {
				continue;
			}
			for (int j = 0; j < 2; j++) {
				cm_vertex_s* v = &model->vertices[edge->vertexNum[j]];
				if (v->checkcount == checkCount) {
					continue;
				}
				float bestd = -kuMath::INFINITY;
				int bestPoly = 0;
				int k = 0;
				for (; k < tw->numPolys; k++) {
					const float d = tw->polys[k].plane.Distance(v->pos);
					if (d >= 0.0f) {
						break;
					}
					if (d > bestd) {
						bestd = d;
						bestPoly = k;
					}
				}
				if (k == tw->numPolys) {
					tw->trace.fraction = 0.0f;
					c.type = CONTACT_MODEL_VERTEX;
					// The face's normal points out of the trace model, while the contact's has to
					// point from the model into it, hence the sign; d is the distance that goes
					// with the turned normal.
					c.normal = -tw->polys[bestPoly].plane.Normal();
					c.dist = tw->polys[bestPoly].plane.d;
					c.contents = p->contents;
					c.material = p->material;
					c.point = v->pos;
					c.modelFeature = edge->vertexNum[j];
					c.trmFeature = 0;
					tw->contactPolygon = nullptr;
					return true;
				}
			}
		}
	}

	for (int i = 0; i < p->numEdges; i++) {
		const int edgeNum = p->edges[i];
		cm_edge_s* edge = &model->edges[std::abs(edgeNum)];
		// A set bit in sideSet says that the same bit in side is valid. Edges marked by an earlier
		// polygon of this query keep theirs, since the trace model has not moved.
		if (edge->checkcount != checkCount) {
			edge->sideSet = 0;
		}
		// The line follows the edge's stored direction, not the polygon's, so polygons that share
		// the edge can share the cached bits; the sign of the edge number is applied when a bit is
		// read.
		tw->polyEdgeLines[i].FromLine(model->vertices[edge->vertexNum[0]].pos, model->vertices[edge->vertexNum[1]].pos);
		cm_vertex_s* v = &model->vertices[edge->vertexNum[edgeNum < 0 ? 1 : 0]];
		if (v->checkcount != checkCount) {
			v->sideSet = 0;
			v->checkcount = checkCount;
		}
	}

	// trace-model edges through the polygon
	int sides[CM_MAX_TRM_VERTICES];
	for (int i = 0; i < tw->numVerts; i++) {
		sides[i] = p->plane.Distance(tw->vertices[i].pos) >= 0.0f ? 1 : -1;
	}
	for (int i = 1; i <= tw->numEdges; i++) {
		const cm_trmEdge_s& te = tw->edges[i];
		const int flip = sides[te.vertexIndex[0]];
		if (flip == sides[te.vertexIndex[1]]) {
			continue;
		}
		// An edge that starts behind the polygon must give side bit 1 against all polygon edges,
		// one that starts in front must give 0. The first bit that differs puts the crossing
		// outside: with behind at 1, the bits 1 1 0 fail at the third.
		const uint32_t behind = flip < 0 ? 1u : 0u;
		// As edges count from 1, edge 32 wraps to bit 0, which is free, and 32 edges fit in the
		// word.
		const uint32_t bit = 1u << (i & 31);
		int k = 0;
		for (; k < p->numEdges; k++) {
			const int n = p->edges[k];
			cm_edge_s* edge = &model->edges[std::abs(n)];
			if (!(edge->sideSet & bit)) {
				edge->side = (edge->side & ~bit) | (SideBit(te.pluecker, tw->polyEdgeLines[k]) << (i & 31));
				edge->sideSet |= bit;
			}
			if ((((edge->side >> (i & 31)) & 1u) ^ (n < 0 ? 1u : 0u)) != behind) {
				break;
			}
		}
		if (k == p->numEdges) {
			tw->trace.fraction = 0.0f;
			c.type = CONTACT_EDGE;
			c.normal = p->plane.Normal();
			c.dist = p->plane.Dist();
			c.contents = p->contents;
			c.material = p->material;
			// Takes the end that lies behind the polygon, the one that has gone in.
			c.point = tw->vertices[te.vertexIndex[flip < 0 ? 0 : 1]].pos;
			c.modelFeature = 0;
			c.trmFeature = i;
			tw->contactPolygon = p;
			return true;
		}
	}

	// polygon edges through the trace model's polygons
	for (int k = 0; k < p->numEdges; k++) {
		const int edgeNum = p->edges[k];
		cm_edge_s* edge = &model->edges[std::abs(edgeNum)];
		if (edge->checkcount == checkCount) {
			continue;
		}
		edge->checkcount = checkCount;
		cm_vertex_s* v0 = &model->vertices[edge->vertexNum[0]];
		cm_vertex_s* v1 = &model->vertices[edge->vertexNum[1]];
		for (int j = 0; j < tw->numPolys; j++) {
			const cm_trmPolygon_s& tp = tw->polys[j];
			// Bits on a vertex are numbered by trace-model polygon, bits on an edge by trace-model
			// edge.
			const uint32_t bit = 1u << j;
			for (cm_vertex_s* v : {v0, v1}) {
				if (!(v->sideSet & bit)) {
					v->side = (v->side & ~bit) | ((tp.plane.Distance(v->pos) < 0.0f ? 1u : 0u) << j);
					v->sideSet |= bit;
				}
			}
			const uint32_t behind0 = (v0->side >> j) & 1u;
			if (behind0 == ((v1->side >> j) & 1u)) {
				continue;
			}
			int m = 0;
			for (; m < tp.numEdges; m++) {
				const int n = tp.edges[m];
				const int t = std::abs(n);
				const uint32_t ebit = 1u << (t & 31);
				// The second test may have filled this bit already. Both tests hand SideBit the
				// trace model's line first and the polygon's second, so either can use the other's
				// result.
				if (!(edge->sideSet & ebit)) {
					edge->side =
					    (edge->side & ~ebit) | (SideBit(tw->edges[t].pluecker, tw->polyEdgeLines[k]) << (t & 31));
					edge->sideSet |= ebit;
				}
				if ((((edge->side >> (t & 31)) & 1u) ^ (n < 0 ? 1u : 0u)) != behind0) {
					break;
				}
			}
			if (m == tp.numEdges) {
				tw->trace.fraction = 0.0f;
				c.type = CONTACT_EDGE;
				c.normal = -tp.plane.Normal();
				c.dist = tp.plane.d;
				c.contents = p->contents;
				c.material = p->material;
				c.point = behind0 ? v0->pos : v1->pos;
				c.modelFeature = edgeNum;
				c.trmFeature = j;
				tw->contactPolygon = nullptr;
				return true;
			}
		}
	}
	return false;
}
