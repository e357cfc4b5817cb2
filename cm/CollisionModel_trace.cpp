// Trace set-up and the broad phase shared by every query: the trace model
// copied into the working record, the two planes through the trace line that
// cull far polygons, and the descent of the swept segment through the tree.

#include <cmath>
#include <iterator>

#include "cm/CollisionModel_local.h"
#include "kulib/math/Math.h"

// Prepares a query's working record and carries it down the model's tree. PlaceTrm copies the
// trace model through SetupTrm and moves it into the model's space. TraceThroughModel then feeds
// one segment, or the chords of an arc, to the recursive descent, which hands nodes to
// TraceTrmThroughNode for the polygon and brush tests. The descent reads trace.fraction and
// stopNow from the shared record to skip work that can no longer matter. NumberContactPolygons
// belongs after the trace, since it takes a new checkCount and so outdates the trace's marks.
void kuCollisionModelManagerLocal::SetupTrm(cm_traceWork_s* tw, const kuTraceModel* trm) {
	tw->numVerts = trm->numVerts;
	for (int i = 0; i < trm->numVerts; i++) {
		tw->vertices[i].pos = trm->verts[i];
		tw->vertices[i].active = 0;
	}
	tw->numEdges = trm->numEdges;
	// Edges start at 1 because polygons name them by signed index, the sign giving the direction;
	// 0 could carry no sign.
	for (int i = 1; i <= trm->numEdges; i++) {
		tw->edges[i].vertexIndex[0] = trm->edges[i].v[0];
		tw->edges[i].vertexIndex[1] = trm->edges[i].v[1];
		tw->edges[i].active = 0;
	}
	tw->numPolys = trm->numPolys;
	for (int i = 0; i < trm->numPolys; i++) {
		tw->polys[i].plane.SetNormal(trm->polys[i].normal);
		tw->polys[i].numEdges = trm->polys[i].numEdges;
		for (int j = 0; j < trm->polys[i].numEdges; j++) {
			tw->polys[i].edges[j] = trm->polys[i].edges[j];
		}
		tw->polys[i].active = 0;
	}
	tw->isConvex = trm->isConvex;
}

// The caller first sets tw.start and tw.end relative to the model's origin. Vertices are turned by
// trmAxis, moved to start and turned back by modelAxis, so the model's own data stays unrotated.
// Plane distances are left to the caller.
void kuCollisionModelManagerLocal::PlaceTrm(cm_traceWork_s* twp, const kuTraceModel* trm, const kuMat3& trmAxis,
                                            const kuMat3& modelAxis, bool modelRotated) {
	cm_traceWork_s& tw = *twp;
	SetupTrm(&tw, trm);
	const bool trmRotated = !trmAxis.Compare(mat3_identity);
	for (int i = 0; i < tw.numVerts; i++) {
		kuVec3& p = tw.vertices[i].pos;
		if (trmRotated) {
			p = CM_Rotate(p, trmAxis);
		}
		p += tw.start;
		if (modelRotated) {
			p = CM_RotateInverse(p, modelAxis);
		}
	}
	kuVec3 offset = trm->offset;
	if (trmRotated) {
		offset = CM_Rotate(offset, trmAxis);
	}
	// The offset goes in after the vertices are placed, because they are relative to the unshifted
	// start.
	tw.start += offset;
	tw.end += offset;
	if (modelRotated) {
		tw.start = CM_RotateInverse(tw.start, modelAxis);
		tw.end = CM_RotateInverse(tw.end, modelAxis);
	}
	for (int i = 0; i < tw.numPolys; i++) {
		kuVec3 n = tw.polys[i].plane.Normal();
		if (trmRotated) {
			n = CM_Rotate(n, trmAxis);
		}
		if (modelRotated) {
			n = CM_RotateInverse(n, modelAxis);
		}
		tw.polys[i].plane.SetNormal(n);
	}
}

// Both planes contain the trace line, so a point's distance to them stays the same during the
// move. Needs a non-zero dir. Moving along (0, 3, 4) gives left (-1, 0, 0) and down (0, 0.8,
// -0.6).
void kuCollisionModelManagerLocal::SetupTranslationHeartPlanes(cm_traceWork_s* tw) {
	kuVec3 dir = tw->dir;
	dir *= kuMath::InvSqrt(dir.LengthSqr());
	kuVec3 left;
	const float d = dir.x * dir.x + dir.y * dir.y;
	if (d == 0.0f) {
		left = kuVec3(1, 0, 0);
	} else {
		const float inv = kuMath::InvSqrt(d);
		left = kuVec3(-dir.y * inv, dir.x * inv, 0);
	}
	const kuVec3 down = left.Cross(dir);
	tw->heartPlane1 = kuPlane(left, left * tw->start);
	tw->heartPlane2 = kuPlane(down, down * tw->start);
}

void kuCollisionModelManagerLocal::TraceThroughModel(cm_traceWork_s* tw) {
	if (!tw->isRotation) {
		TraceThroughAxialBSPTree_r(tw, tw->model->node, 0, 1, tw->start, tw->end);
		return;
	}
	// the arc in straight chords; a turn the other way is as long as this one
	const float arc = fabsf(tw->radius * tw->angle * kuMath::M_DEG2RAD);
	kuVec3 last = tw->start;
	if (arc > CM_ARC_STEP_LENGTH) {
		const int steps = static_cast<int>(arc / CM_ARC_STEP_LENGTH);
		for (int i = 1; i <= steps; i++) {
			const kuRotation rotation(tw->origin, tw->axis,
			                          tw->angle * static_cast<float>(i) / static_cast<float>(steps));
			const kuVec3 end = rotation * tw->start;
			TraceThroughAxialBSPTree_r(tw, tw->model->node, 0, 1, last, end);
			last = end;
			if (tw->trace.fraction < 1.0f) {
				break;
			}
		}
	}
	TraceThroughAxialBSPTree_r(tw, tw->model->node, 0, 1, last, tw->end);
}

void kuCollisionModelManagerLocal::TraceThroughAxialBSPTree_r(cm_traceWork_s* tw, cm_node_s* node, float p1f, float p2f,
                                                              const kuVec3& p1in, const kuVec3& p2in) {
	kuVec3 p1 = p1in;
	kuVec3 p2 = p2in;
	while (node != nullptr) {
		// p1f is the fraction where this piece begins, so a hit at or before it cannot be beaten
		// in here.
		if (tw->stopNow || tw->trace.fraction <= p1f) {
			return;
		}
		if (node->polygons != nullptr || (tw->isPositionTest && node->brushes != nullptr)) {
			TraceTrmThroughNode(tw, node);
		}
		if (tw->isPositionTest && tw->trace.fraction == 0.0f) {
			return;
		}
		if (node->axis == -1) {
			return;
		}
		const float t1 = p1[node->axis] - node->dist;
		const float t2 = p2[node->axis] - node->dist;
		const float e = tw->extents[node->axis];
		if (t1 >= e && t2 >= e) {
			node = node->children[0];
			continue;
		}
		if (t1 < -e && t2 < -e) {
			node = node->children[1];
			continue;
		}
		int side;
		float f, f2;
		// The pieces overlap by the extents on both sides of the plane. With t1 = -10, t2 = 10 and
		// e = 2, f is 0.6 and f2 is 0.4: child 1 gets 0 to 0.6, child 0 gets 0.4 to 1.
		if (t1 < t2) {
			const float i = 1.0f / (t1 - t2);
			side = 1;
			f = (t1 - e) * i;
			f2 = (t1 + e) * i;
		} else if (t1 > t2) {
			const float i = 1.0f / (t1 - t2);
			side = 0;
			f = (t1 + e) * i;
			f2 = (t1 - e) * i;
		} else {
			// Parallel to the plane and within the extents: both children get the whole segment.
			side = 0;
			f = 1.0f;
			f2 = 0.0f;
		}
		f = f < 0.0f ? 0.0f : (f > 1.0f ? 1.0f : f);
		const kuVec3 mid1 = p1 + f * (p2 - p1);
		// The side holding the start goes first, so a hit there can end the second call at its
		// first check.
		TraceThroughAxialBSPTree_r(tw, node->children[side], p1f, p1f + (p2f - p1f) * f, p1, mid1);
		f2 = f2 < 0.0f ? 0.0f : (f2 > 1.0f ? 1.0f : f2);
		const kuVec3 mid2 = p1 + f2 * (p2 - p1);
		TraceThroughAxialBSPTree_r(tw, node->children[side ^ 1], p1f + (p2f - p1f) * f2, p2f, mid2, p2);
		return;
	}
}

void kuCollisionModelManagerLocal::TraceTrmThroughNode(cm_traceWork_s* tw, cm_node_s* node) {
	if (tw->isPositionTest) {
		if (tw->trace.fraction == 0.0f) {
			return;
		}
		for (cm_brushRef_s* bref = node->brushes; bref != nullptr; bref = bref->next) {
			if (bref->brush != nullptr && TestTrmVertsInBrush(tw, bref->brush)) {
				return;
			}
		}
		if (tw->isPointTrace) {
			return;
		}
		for (cm_polygonRef_s* pref = node->polygons; pref != nullptr; pref = pref->next) {
			if (pref->polygon != nullptr && TestTrmInPolygon(tw, pref->polygon)) {
				return;
			}
		}
		return;
	}
	for (cm_polygonRef_s* pref = node->polygons; pref != nullptr; pref = pref->next) {
		if (pref->polygon == nullptr) {
			continue;
		}
		if (tw->isRotation ? RotateTrmThroughPolygon(tw, pref->polygon)
		                   : TranslateTrmThroughPolygon(tw, pref->polygon)) {
			return;
		}
	}
}

// Contacts name a polygon by its place in the walk, which is unknown while tracing. One walk
// afterwards numbers the pending contacts and, if results is given, the trace's own contact,
// stopping once left reaches 0.
void kuCollisionModelManagerLocal::NumberContactPolygons(cm_traceWork_s* tw, trace_s* results) {
	const int pending = tw->numPendingPolygons;
	const bool running = results != nullptr && tw->contactPolygon != nullptr;
	if (pending == 0 && !running) {
		return;
	}
	// the pre-order of first references PolygonByNumber counts in
	const int stamp = ++checkCount;
	int left = pending + (running ? 1 : 0);
	int count = 0;
	cm_node_s* stack[CM_MAX_NODE_DEPTH * 2 + 2];
	int depth = 0;
	stack[depth++] = tw->model->node;
	while (depth > 0 && left > 0) {
		cm_node_s* node = stack[--depth];
		for (cm_polygonRef_s* pref = node->polygons; pref != nullptr; pref = pref->next) {
			cm_polygon_s* p = pref->polygon;
			if (p == nullptr || p->checkcount == stamp) {
				continue;
			}
			p->checkcount = stamp;
			// No early exit: several vertices may have touched the same polygon.
			for (int i = 0; i < pending; i++) {
				if (tw->pendingPolygons[i] == p) {
					tw->contacts[tw->pendingContacts[i]].modelFeature = count;
					left--;
				}
			}
			if (running && tw->contactPolygon == p) {
				results->contact.modelFeature = count;
				left--;
			}
			count++;
		}
		if (node->axis != -1 && depth + 2 <= static_cast<int>(std::size(stack))) {
			// Child 1 is pushed first so that child 0 is popped first, which keeps the pre-order.
			stack[depth++] = node->children[1];
			stack[depth++] = node->children[0];
		}
	}
	tw->numPendingPolygons = 0;
	tw->contactPolygon = nullptr;
}
