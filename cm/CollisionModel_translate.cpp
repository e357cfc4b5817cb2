// Translation: how far a point or a convex trace model moving in a straight
// line gets before it touches a model, keeping CM_CLEARANCE from every
// surface. Trace-model vertices are tested against model polygons, model
// vertices against trace-model polygons and edges against edges, with
// Pluecker sides cached per query on the model's edges and vertices. Contacts
// runs the same query over a short probe, keeping every contact.

#include <cmath>
#include <cstring>

#include "cm/CollisionModel_local.h"
#include "framework/Common.h"
#include "kulib/math/Math.h"

namespace {

// Finds the earliest fraction of a straight move at which two features meet, and describes that
// meeting as a contact. Translation fills the work record, marks the trace model's leading
// features active and starts the tree walk, which calls TranslateTrmThroughPolygon for the
// polygons it reaches. That method rejects distant polygons and then runs the vertex, edge and
// model-vertex tests, which lower trace.fraction on a nearer hit. Cached sides live on the model's
// edges and vertices and carry over between polygons only while checkcount matches the current
// query. Contacts switches the same path to gathering through members it sets before the call.
inline uint32_t SideBit(const kuPluecker& a, const kuPluecker& b) {
	return a.PermutedInnerProduct(b) < 0.0f ? 1u : 0u;
}

// Makes sure the cache knows bit; returns the cached side.
inline uint32_t CachedSide(uint32_t& side, uint32_t& sideSet, int bitNum, const kuPluecker& a, const kuPluecker& b) {
	// Bit numbers wrap at 32. Trace-model edges count from 1, so edge 32 uses bit 0, which edges 1
	// to 31 leave free.
	const uint32_t bit = 1u << (bitNum & 31);
	// A clear bit in side can mean a non-negative product or one not yet computed; sideSet tells
	// the two apart.
	if (!(sideSet & bit)) {
		side = (side & ~bit) | (SideBit(a, b) << (bitNum & 31));
		sideSet |= bit;
	}
	return (side >> (bitNum & 31)) & 1u;
}

// No trace model, or one without size on all three axes, is traced as a point. A flat or line-like
// one still has size on some axis and takes the full path.
bool IsPoint(const kuTraceModel* trm) {
	return trm == nullptr ||
	       (trm->bounds[1][0] - trm->bounds[0][0] <= 0.0f && trm->bounds[1][1] - trm->bounds[0][1] <= 0.0f &&
	        trm->bounds[1][2] - trm->bounds[0][2] <= 0.0f);
}

}  // namespace

// Gives the fraction at which the point is CM_CLEARANCE in front of the plane, or 1 for no hit.
// From distance 8 to distance -2 that is (8 - CM_CLEARANCE) / 10. The result is negative when the
// start is already inside the clearance, so callers clamp it to 0.
float CM_TranslationPlaneFraction(const kuPlane& plane, const kuVec3& start, const kuVec3& end) {
	const float d2 = plane.Distance(end);
	if (d2 >= CM_CLEARANCE) {
		return 1.0f;
	}
	const float d1 = plane.Distance(start);
	// A point starting on or behind the plane is not stopped by it, so it can move out through the
	// back.
	if (d1 <= 0.0f) {
		return 1.0f;
	}
	// Inside the clearance the point may be moving away or along the plane; this catches that and
	// keeps the divisor positive.
	if (d1 - d2 < kuMath::FLT_SMALLEST_NON_DENORMAL) {
		return 1.0f;
	}
	return (d1 - CM_CLEARANCE) / (d1 - d2);
}

// ---- feature tests ---------------------------------------------------------

namespace {

// A trace-model vertex (or the traced point) meets the polygon at fraction f: the trace's contact, and
// with contact gathering the contact list, where the vertex is then spent.
void ReportVertexHit(cm_traceWork_s* tw, cm_polygon_s* poly, cm_trmVertex_s* v, float f, int trmFeature) {
	if (f < 0.0f) {
		f = 0.0f;
	}
	tw->trace.fraction = f;
	contactInfo_t& c = tw->trace.contact;
	c.normal = poly->plane.Normal();
	c.dist = poly->plane.Dist();
	c.contents = poly->contents;
	c.material = poly->material;
	c.type = CONTACT_TRM_VERTEX;
	// A stand-by value: the polygon's number is filled in by NumberContactPolygons, which finds it
	// through contactPolygon or the pending lists.
	c.modelFeature = 0;
	c.trmFeature = trmFeature;
	c.point = v->pos + f * (v->endPos - v->pos);
	tw->contactPolygon = poly;
	if (tw->collectContacts) {
		// When the list is full the fraction stays at f, so later features must be nearer to
		// report and a fraction of 0 ends the search.
		if (tw->numContacts < tw->maxContacts) {
			// Pairs the polygon with the contact's slot. A vertex is switched off after its hit,
			// so it adds at most one pair per query.
			tw->pendingPolygons[tw->numPendingPolygons] = poly;
			tw->pendingContacts[tw->numPendingPolygons++] = tw->numContacts;
			tw->contacts[tw->numContacts++] = c;
			// Back to a full move, so that this contact does not hide others further along.
			tw->trace.fraction = 1.0f;
		}
		// one contact per vertex, stored or not
		v->active = 0;
	}
}

}  // namespace

// The vertex hits if its movement line passes every polygon edge on the inner side. Edge lines run
// in the edge's stored direction, so a negative n, meaning the polygon runs the edge backwards,
// flips the expected side. This is also what lets two polygons sharing an edge use one cached bit.
void kuCollisionModelManagerLocal::TranslateTrmVertexThroughPolygon(cm_traceWork_s* tw, cm_polygon_s* poly,
                                                                    cm_trmVertex_s* v, int bitNum) {
	float f = CM_TranslationPlaneFraction(poly->plane, v->pos, v->endPos);
	if (f >= tw->trace.fraction) {
		return;
	}
	for (int k = 0; k < poly->numEdges; k++) {
		const int n = poly->edges[k];
		cm_edge_s* edge = &tw->model->edges[std::abs(n)];
		if (CachedSide(edge->side, edge->sideSet, bitNum, tw->polyEdgeLines[k], v->pluecker) != (n < 0 ? 1u : 0u)) {
			return;
		}
	}
	ReportVertexHit(tw, poly, v, f, static_cast<int>(v - tw->vertices));
}

void kuCollisionModelManagerLocal::TranslatePointThroughPolygon(cm_traceWork_s* tw, cm_polygon_s* poly,
                                                                cm_trmVertex_s* v) {
	float f = CM_TranslationPlaneFraction(poly->plane, v->pos, v->endPos);
	if (f >= tw->trace.fraction) {
		return;
	}
	cm_model_s* model = tw->model;
	for (int k = 0; k < poly->numEdges; k++) {
		const int n = poly->edges[k];
		cm_edge_s* edge = &model->edges[std::abs(n)];
		// A point trace has one movement line, so side holds a single bit and checkcount alone
		// says whether it belongs to this query.
		if (edge->checkcount != checkCount) {
			edge->checkcount = checkCount;
			kuPluecker pl;
			pl.FromLine(model->vertices[edge->vertexNum[0]].pos, model->vertices[edge->vertexNum[1]].pos);
			edge->side = SideBit(pl, v->pluecker);
		}
		if ((edge->side & 1u) != (n < 0 ? 1u : 0u)) {
			return;
		}
	}
	ReportVertexHit(tw, poly, v, f, 0);
}

// The roles are swapped here: the trace model stands still and the model vertex travels by -dir to
// endp, with pl as the line of that movement.
void kuCollisionModelManagerLocal::TranslateVertexThroughTrmPolygon(cm_traceWork_s* tw, cm_trmPolygon_s* trmpoly,
                                                                    cm_polygon_s* poly, cm_vertex_s* v,
                                                                    const kuVec3& endp, const kuPluecker& pl) {
	float f = CM_TranslationPlaneFraction(trmpoly->plane, v->pos, endp);
	if (f >= tw->trace.fraction) {
		return;
	}
	for (int i = 0; i < trmpoly->numEdges; i++) {
		const int n = trmpoly->edges[i];
		const cm_trmEdge_s& te = tw->edges[std::abs(n)];
		if (CachedSide(v->side, v->sideSet, te.sideBit, te.pluecker, pl) != (n < 0 ? 1u : 0u)) {
			return;
		}
	}
	if (f < 0.0f) {
		f = 0.0f;
	}
	tw->trace.fraction = f;
	contactInfo_t& c = tw->trace.contact;
	// The trace-model polygon faces the model, so its normal is reversed to point back at the
	// trace model.
	c.normal = -trmpoly->plane.Normal();
	c.dist = trmpoly->plane.d;
	c.contents = poly->contents;
	c.material = poly->material;
	c.type = CONTACT_MODEL_VERTEX;
	c.modelFeature = static_cast<int>(v - tw->model->vertices);
	c.trmFeature = static_cast<int>(trmpoly - tw->polys);
	c.point = v->pos + f * (endp - v->pos);
	// The vertex index is already final. Dropping the polygon of an earlier hit keeps
	// NumberContactPolygons from overwriting modelFeature.
	tw->contactPolygon = nullptr;
	if (tw->collectContacts && tw->numContacts < tw->maxContacts) {
		tw->contacts[tw->numContacts++] = c;
		tw->trace.fraction = 1.0f;
	}
}

void kuCollisionModelManagerLocal::TranslateTrmEdgeThroughPolygon(cm_traceWork_s* tw, cm_polygon_s* poly,
                                                                  cm_trmEdge_s* trmEdge) {
	cm_model_s* model = tw->model;
	const kuVec3& mc = trmEdge->moveCross;
	for (int k = 0; k < poly->numEdges; k++) {
		const int n = poly->edges[k];
		cm_edge_s* edge = &model->edges[std::abs(n)];
		// A stamped edge was already run against the active trace-model edges by an earlier
		// polygon of this query.
		if (edge->checkcount == checkCount || edge->internal) {
			continue;
		}
		const kuPluecker& pl = tw->polyEdgeLines[k];
		// the model edge passes between the movement lines of the edge's two vertices
		const int vi0 = trmEdge->vertexIndex[0];
		const int vi1 = trmEdge->vertexIndex[1];
		if (CachedSide(edge->side, edge->sideSet, vi0, pl, tw->vertices[vi0].pluecker) ==
		    CachedSide(edge->side, edge->sideSet, vi1, pl, tw->vertices[vi1].pluecker)) {
			continue;
		}
		// and the trace-model edge between those of the model edge's two vertices
		const int nk = k + 1 < poly->numEdges ? k + 1 : 0;
		const int en = poly->edges[nk];
		// The start of this polygon edge and the start of the next one, which is this edge's end.
		// They match polyVertexLines[k] and [k + 1].
		cm_vertex_s* vs = &model->vertices[edge->vertexNum[n < 0 ? 1 : 0]];
		cm_vertex_s* ve = &model->vertices[model->edges[std::abs(en)].vertexNum[en < 0 ? 1 : 0]];
		if (CachedSide(vs->side, vs->sideSet, trmEdge->sideBit, tw->polyVertexLines[k], trmEdge->pluecker) ==
		    CachedSide(ve->side, ve->sideSet, trmEdge->sideBit, tw->polyVertexLines[k + 1], trmEdge->pluecker)) {
			continue;
		}
		// l is the side product of the two lines at the start and w its change over the full move,
		// so they meet where l + f * w = 0. With l = 6 and w = -8 that is f = 0.75.
		const float w = pl[4] * mc.x + pl[5] * mc.y + pl[2] * mc.z;
		if (w == 0.0f) {
			continue;
		}
		const float l = pl.PermutedInnerProduct(trmEdge->pluecker);
		const float f1 = std::fabs(l) < kuMath::FLT_SMALLEST_NON_DENORMAL ? 0.0f : -l / w;
		// The lines would have met before the start, so the edges are moving apart.
		if (f1 < 0.0f) {
			continue;
		}
		// the model edge moved out by the clearance
		const kuVec3& v0 = model->vertices[edge->vertexNum[0]].pos;
		const kuVec3& v1 = model->vertices[edge->vertexNum[1]].pos;
		kuPluecker q;
		q.FromLine(v0 + CM_CLEARANCE * edge->normal, v1 + CM_CLEARANCE * edge->normal);
		const float t = q[4] * mc.x + q[5] * mc.y + q[2] * mc.z;
		if (t == 0.0f) {
			continue;
		}
		const float m = q.PermutedInnerProduct(trmEdge->pluecker);
		float f2 = 0.0f;
		if (std::fabs(m) >= kuMath::FLT_SMALLEST_NON_DENORMAL) {
			f2 = -m / t;
			// The moved-out edge has to be reached no later than the real one. With f1 = 0.5, an
			// f2 of 0.45 is a hit, while 0.55 means the approach is from the other side.
			if (f2 > 1.0f || f2 > f1) {
				continue;
			}
			if (f2 < 0.0f) {
				f2 = 0.0f;
			}
		}
		if (f2 >= tw->trace.fraction) {
			continue;
		}
		tw->trace.fraction = f2;
		contactInfo_t& c = tw->trace.contact;
		kuVec3 normal = (v1 - v0).Cross(trmEdge->end - trmEdge->start);
		normal *= kuMath::InvSqrt(normal.LengthSqr());
		float dist = normal * v0;
		// Turns the plane to face the trace-model edge. The distance changes sign with the normal,
		// so it remains the same plane.
		if (normal * trmEdge->start - dist < 0.0f) {
			normal = -normal;
			dist = -dist;
		}
		c.normal = normal;
		c.dist = dist;
		c.contents = poly->contents;
		c.material = poly->material;
		c.type = CONTACT_EDGE;
		c.modelFeature = n;
		c.trmFeature = static_cast<int>(trmEdge - tw->edges);
		// moveCross holds the cross product of (start - end) and dir in another order; this
		// restores it as the normal of the plane the trace-model edge sweeps. An edge difference
		// of (1, 0, 0) and dir (0, 2, 0) store (2, 0, 0), giving hn (0, 0, 2).
		const kuVec3 hn(mc.z, -mc.y, mc.x);
		const float h0 = hn * v0 - hn * trmEdge->start;
		const float h1 = hn * v1 - hn * trmEdge->start;
		// The contact point is where the model edge crosses that swept plane: heights 3 and -1
		// give u = 0.75.
		const float u = h0 - h1 != 0.0f ? h0 / (h0 - h1) : 0.0f;
		c.point = v0 + u * (v1 - v0);
		tw->contactPolygon = nullptr;
		if (tw->collectContacts && tw->numContacts < tw->maxContacts) {
			tw->contacts[tw->numContacts++] = c;
			tw->trace.fraction = 1.0f;
		}
	}
}

// Returns true to end the walk over the node's polygons, either because nothing can be nearer or
// because the whole query is settled.
bool kuCollisionModelManagerLocal::TranslateTrmThroughPolygon(cm_traceWork_s* tw, cm_polygon_s* poly) {
	if (poly->checkcount == checkCount) {
		return false;
	}
	// Stamped before the filters, so a polygon referenced by several nodes is looked at once, even
	// when it is rejected.
	poly->checkcount = checkCount;
	if (!(poly->contents & tw->contents)) {
		return false;
	}
	for (int i = 0; i < 3; i++) {
		if (tw->bounds[0][i] > poly->bounds[1][i] || poly->bounds[0][i] > tw->bounds[1][i]) {
			return false;
		}
	}
	// A polygon stops only movement against its front.
	if (poly->plane.Normal() * tw->dir > 0.0f) {
		return false;
	}
	if (std::fabs(poly->bounds.PlaneDistance(tw->heartPlane1)) > tw->heartPlane1MaxDist ||
	    std::fabs(poly->bounds.PlaneDistance(tw->heartPlane2)) > tw->heartPlane2MaxDist) {
		return false;
	}
	const float oldFraction = tw->trace.fraction;
	cm_model_s* model = tw->model;

	if (tw->isPointTrace) {
		if (tw->vertices[0].active) {
			TranslatePointThroughPolygon(tw, poly, &tw->vertices[0]);
		}
	} else {
		// If the whole swept box lies in front of one face of a convex model, the model cannot be
		// touched, and stopNow ends the descent too.
		switch (tw->bounds.PlaneSide(poly->plane, 0.1f)) {
			case PLANE_SIDE_FRONT:
				if (model->isConvex) {
					tw->stopNow = true;
					return true;
				}
				return false;
			case PLANE_SIDE_BACK:
				return false;
			default:
				break;
		}
		for (int k = 0; k < poly->numEdges; k++) {
			const int n = poly->edges[k];
			cm_edge_s* edge = &model->edges[std::abs(n)];
			// Sides left by an older query are dropped. A stamped edge keeps its bits, which an
			// earlier polygon computed for this same move.
			if (edge->checkcount != checkCount) {
				edge->sideSet = 0;
			}
			tw->polyEdgeLines[k].FromLine(model->vertices[edge->vertexNum[0]].pos,
			                              model->vertices[edge->vertexNum[1]].pos);
			cm_vertex_s* v = &model->vertices[edge->vertexNum[n < 0 ? 1 : 0]];
			if (v->checkcount != checkCount) {
				v->sideSet = 0;
			}
			// Seen from the trace model, the model's vertices move by -dir.
			tw->polyVertexLines[k].FromRay(v->pos, -tw->dir);
		}
		// Repeats the first line at the end, so index k + 1 also works for the last edge.
		tw->polyVertexLines[poly->numEdges] = tw->polyVertexLines[0];

		for (int i = 0; i < tw->numVerts; i++) {
			if (tw->vertices[i].active) {
				TranslateTrmVertexThroughPolygon(tw, poly, &tw->vertices[i], i);
			}
		}
		for (int i = 1; i <= tw->numEdges; i++) {
			if (tw->edges[i].active) {
				TranslateTrmEdgeThroughPolygon(tw, poly, &tw->edges[i]);
			}
		}

		// model vertices against the trace model's leading polygons
		for (int k = 0; k < poly->numEdges; k++) {
			const int n = poly->edges[k];
			cm_edge_s* edge = &model->edges[std::abs(n)];
			if (edge->checkcount == checkCount) {
				continue;
			}
			// Stamped only after the edge tests above, which skip stamped edges; stamping earlier
			// would lose those tests.
			edge->checkcount = checkCount;
			if (edge->internal) {
				continue;
			}
			const int nk = k + 1 < poly->numEdges ? k + 1 : 0;
			const int en = poly->edges[nk];
			cm_vertex_s* ends[2] = {&model->vertices[edge->vertexNum[n < 0 ? 1 : 0]],
			                        &model->vertices[model->edges[std::abs(en)].vertexNum[en < 0 ? 1 : 0]]};
			for (int j = 0; j < 2; j++) {
				cm_vertex_s* v = ends[j];
				if (v->checkcount == checkCount) {
					continue;
				}
				v->checkcount = checkCount;
				if (!tw->bounds.ContainsPoint(v->pos)) {
					continue;
				}
				const kuVec3 endp = v->pos - tw->dir;
				for (int i = 0; i < tw->numPolys; i++) {
					if (tw->polys[i].active) {
						TranslateVertexThroughTrmPolygon(tw, &tw->polys[i], poly, v, endp, tw->polyVertexLines[k + j]);
					}
				}
			}
		}
	}

	// After a hit the box is cut to the part of the move still open: a hit at 0.25 of 100 units
	// leaves 25, and later polygons are rejected sooner. Gathering keeps the full box, since one
	// contact must not hide the next.
	if (tw->trace.fraction < oldFraction && !tw->collectContacts) {
		const kuVec3 p = tw->start + tw->trace.fraction * tw->dir;
		for (int i = 0; i < 3; i++) {
			const float lo = tw->start[i] < p[i] ? tw->start[i] : p[i];
			const float hi = tw->start[i] < p[i] ? p[i] : tw->start[i];
			tw->bounds[0][i] = lo + tw->size[0][i] - CM_BOUNDS_PAD;
			tw->bounds[1][i] = hi + tw->size[1][i] + CM_BOUNDS_PAD;
		}
	}
	return tw->trace.fraction == 0.0f;
}

// ---- the query -------------------------------------------------------------

void kuCollisionModelManagerLocal::Translation(trace_s* results, const kuVec3& start, const kuVec3& end,
                                               const kuTraceModel* trm, const kuMat3& trmAxis, int contentMask,
                                               int model, const kuVec3& modelOrigin, const kuMat3& modelAxis) {
	// Clearing leaves fraction at 0, so a refused query reads as blocked at its start.
	std::memset(static_cast<void*>(results), 0, sizeof(*results));
	// without a model the move is refused where it starts, not taken to the world's origin
	results->endPos = start;
	results->endAxis = trmAxis;
	if (model < 0 || model > CM_MAX_MODELS || model > maxModels) {
		common->Printf("kuCollisionModelManagerLocal::Translation: invalid model handle\n");
		return;
	}
	if (models == nullptr || models[model] == nullptr) {
		common->Printf("kuCollisionModelManagerLocal::Translation: invalid model\n");
		return;
	}
	// A move of no length has no direction for the side tests or the heart planes, so it is
	// answered as a position test.
	if (start == end) {
		ContentsTrm(results, start, trm, trmAxis, contentMask, model, modelOrigin, modelAxis);
		return;
	}

	cm_traceWork_s& tw = translationWork;
	// A new count outdates the marks and cached sides left on the model by earlier queries.
	checkCount++;
	tw.trace.fraction = 1.0f;
	tw.trace.contact.contents = 0;
	tw.trace.contact.type = CONTACT_NONE;
	tw.contents = contentMask;
	tw.isRotation = false;
	tw.isPositionTest = false;
	tw.isConvex = true;
	tw.stopNow = false;
	tw.collectContacts = collectContacts;
	tw.contacts = contacts;
	tw.maxContacts = maxContacts;
	tw.numContacts = 0;
	tw.contactPolygon = nullptr;
	tw.numPendingPolygons = 0;
	tw.model = models[model];
	tw.start = start - modelOrigin;
	tw.end = end - modelOrigin;
	tw.dir = end - start;

	const bool modelRotated = !modelAxis.Compare(mat3_identity);

	if (IsPoint(trm)) {
		if (modelRotated) {
			tw.start = CM_RotateInverse(tw.start, modelAxis);
			tw.end = CM_RotateInverse(tw.end, modelAxis);
			tw.dir = CM_RotateInverse(tw.dir, modelAxis);
		}
		for (int i = 0; i < 3; i++) {
			const float lo = tw.start[i] < tw.end[i] ? tw.start[i] : tw.end[i];
			const float hi = tw.start[i] < tw.end[i] ? tw.end[i] : tw.start[i];
			tw.bounds[0][i] = lo - CM_BOUNDS_PAD;
			tw.bounds[1][i] = hi + CM_BOUNDS_PAD;
		}
		tw.extents = kuVec3(CM_BOUNDS_PAD, CM_BOUNDS_PAD, CM_BOUNDS_PAD);
		tw.size.Zero();
		// Needs start and dir already in the model's space, so it comes after the rotation above.
		SetupTranslationHeartPlanes(&tw);
		tw.heartPlane1MaxDist = CM_BOUNDS_PAD;
		tw.heartPlane2MaxDist = CM_BOUNDS_PAD;
		cm_trmVertex_s& v = tw.vertices[0];
		v.active = 1;  // a gathering query takes one contact of the point
		v.pos = tw.start;
		v.endPos = v.pos + tw.dir;
		v.pluecker.FromRay(v.pos, tw.dir);
		tw.numVerts = 1;
		tw.numEdges = 0;
		tw.numPolys = 0;
		tw.isPointTrace = true;

		TraceThroughModel(&tw);

		*results = tw.trace;
		NumberContactPolygons(&tw, results);
		results->endPos = start + results->fraction * (end - start);
		results->endAxis = mat3_identity;
		if (results->fraction < 1.0f) {
			CM_ContactToWorld(results->contact, modelRotated, modelOrigin, modelAxis);
		}
		numContacts = tw.numContacts;
		return;
	}

	// Applies to trace models only; point traces have returned by now.
	if (tw.dir.LengthSqr() > CM_MAX_TRANSLATION * CM_MAX_TRANSLATION) {
		results->fraction = 0.0f;
		results->endPos = start;
		results->endAxis = trmAxis;
		results->contact.normal = vec3_origin;
		results->contact.material = nullptr;
		results->contact.point = start;
		// the render world draws no debug arrows yet; the message says it all
		common->Printf("kuCollisionModelManagerLocal::Translation: huge translation\n");
		return;
	}

	tw.isPointTrace = false;
	tw.size.Clear();
	PlaceTrm(&tw, trm, trmAxis, modelAxis, modelRotated);
	if (modelRotated) {
		tw.dir = CM_RotateInverse(tw.dir, modelAxis);
	}

	for (int i = 0; i < tw.numPolys; i++) {
		cm_trmPolygon_s& p = tw.polys[i];
		const float d = p.plane.Normal() * tw.dir;
		// Only polygons facing the movement can touch first. An unrotated box moving along +x
		// activates 1 of its 6 faces, with 4 edges and 4 vertices. A non-convex trace model also
		// keeps the polygons parallel to the move.
		if (d > 0.0f || (!tw.isConvex && d == 0.0f)) {
			p.active = 1;
			for (int j = 0; j < p.numEdges; j++) {
				cm_trmEdge_s& e = tw.edges[std::abs(p.edges[j])];
				e.active = 1;
				tw.vertices[e.vertexIndex[0]].active = 1;
				tw.vertices[e.vertexIndex[1]].active = 1;
			}
		}
	}
	for (int i = 0; i < tw.numVerts; i++) {
		cm_trmVertex_s& v = tw.vertices[i];
		if (!v.active) {
			continue;
		}
		// Measured from the start PlaceTrm has shifted by the offset, and over active vertices
		// only, so it may be smaller than the trace model.
		tw.size.AddPoint(v.pos - tw.start);
		v.endPos = v.pos + tw.dir;
		v.pluecker.FromRay(v.pos, tw.dir);
	}
	for (int i = 1; i <= tw.numEdges; i++) {
		cm_trmEdge_s& e = tw.edges[i];
		if (!e.active) {
			continue;
		}
		e.start = tw.vertices[e.vertexIndex[0]].pos;
		e.end = tw.vertices[e.vertexIndex[1]].pos;
		e.pluecker.FromLine(e.start, e.end);
		const kuVec3 d = e.start - e.end;
		e.moveCross =
		    kuVec3(d.x * tw.dir.y - d.y * tw.dir.x, d.x * tw.dir.z - d.z * tw.dir.x, d.y * tw.dir.z - d.z * tw.dir.y);
		e.sideBit = static_cast<uint16_t>(i);
	}
	for (int i = 0; i < tw.numPolys; i++) {
		cm_trmPolygon_s& p = tw.polys[i];
		if (p.active) {
			const int first = p.edges[0];
			const cm_trmEdge_s& e = tw.edges[std::abs(first)];
			// PlaceTrm set just the normal. A point on the polygon gives the distance, and e.start
			// was filled in by the loop before, so the order matters.
			p.plane.SetDist(p.plane.Normal() * e.start);
		}
	}
	for (int i = 0; i < 3; i++) {
		if (tw.start[i] < tw.end[i]) {
			tw.bounds[0][i] = tw.start[i] + tw.size[0][i] - CM_BOUNDS_PAD;
			tw.bounds[1][i] = tw.end[i] + tw.size[1][i] + CM_BOUNDS_PAD;
		} else {
			tw.bounds[0][i] = tw.end[i] + tw.size[0][i] - CM_BOUNDS_PAD;
			tw.bounds[1][i] = tw.start[i] + tw.size[1][i] + CM_BOUNDS_PAD;
		}
		const float lo = std::fabs(tw.size[0][i]);
		const float hi = std::fabs(tw.size[1][i]);
		// The tree descent tests both sides of a splitting plane with one value, so the larger
		// reach is taken: -16 to 24 gives 24 plus the pad.
		tw.extents[i] = (lo > hi ? lo : hi) + CM_BOUNDS_PAD;
	}
	SetupTranslationHeartPlanes(&tw);
	tw.heartPlane1MaxDist = 0.0f;
	tw.heartPlane2MaxDist = 0.0f;
	// The planes contain the direction of movement, so distances measured at the start hold for
	// the whole move.
	for (int i = 0; i < tw.numVerts; i++) {
		if (!tw.vertices[i].active) {
			continue;
		}
		const float d1 = std::fabs(tw.heartPlane1.Distance(tw.vertices[i].pos));
		const float d2 = std::fabs(tw.heartPlane2.Distance(tw.vertices[i].pos));
		if (d1 > tw.heartPlane1MaxDist) {
			tw.heartPlane1MaxDist = d1;
		}
		if (d2 > tw.heartPlane2MaxDist) {
			tw.heartPlane2MaxDist = d2;
		}
	}
	tw.heartPlane1MaxDist += CM_BOUNDS_PAD;
	tw.heartPlane2MaxDist += CM_BOUNDS_PAD;

	TraceThroughModel(&tw);

	// When gathering, the contact list is the answer; results keeps the values set at the top,
	// including a fraction of 0.
	if (tw.collectContacts) {
		NumberContactPolygons(&tw, nullptr);
		for (int i = 0; i < tw.numContacts; i++) {
			contactInfo_t& c = tw.contacts[i];
			if (modelRotated) {
				c.normal = CM_Rotate(c.normal, modelAxis);
				c.point = CM_Rotate(c.point, modelAxis);
			}
			if (modelOrigin != vec3_origin) {
				c.point += modelOrigin;
				// Uses the normal already turned to world space. A plane with normal (0, 0, 1) and
				// distance 10 in a model at height 50 ends at 60.
				c.dist += modelOrigin * c.normal;
			}
		}
		numContacts = tw.numContacts;
		return;
	}

	*results = tw.trace;
	NumberContactPolygons(&tw, results);
	results->endPos = start + results->fraction * (end - start);
	results->endAxis = trmAxis;
	if (results->fraction < 1.0f) {
		// A move too small to change the position is reported as none, so fraction and endPos
		// agree.
		if (results->fraction > 0.0f && results->endPos == start) {
			results->fraction = 0.0f;
		}
		CM_ContactToWorld(results->contact, modelRotated, modelOrigin, modelAxis);
	}
	numContacts = tw.numContacts;
}

// Gathers into the caller's list by way of members that Translation copies into its work record,
// and returns the number stored, at most maxContactList. numContacts is zeroed first, so an
// invalid model handle yields 0.
int kuCollisionModelManagerLocal::Contacts(contactInfo_t* contactList, const int maxContactList, const kuVec3& start,
                                           const kuVec6& dir, const float depth, const kuTraceModel* trm,
                                           const kuMat3& trmAxis, int contentMask, int model, const kuVec3& modelOrigin,
                                           const kuMat3& modelAxis) {
	contacts = contactList;
	maxContacts = maxContactList;
	collectContacts = true;
	numContacts = 0;
	// Only the first three components of dir are used. Depth 0.25 along (0, 0, -1) probes a
	// quarter unit down.
	const kuVec3 end = start + depth * kuVec3(dir[0], dir[1], dir[2]);
	trace_s results;
	Translation(&results, start, end, trm, trmAxis, contentMask, model, modelOrigin, modelAxis);
	// Must be reset, or the next ordinary Translation would gather contacts instead of filling its
	// results.
	collectContacts = false;
	maxContacts = 0;
	return numContacts;
}
