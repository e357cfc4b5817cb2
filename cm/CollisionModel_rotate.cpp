// Rotation: how far a turning trace model (or point) gets before it touches
// a model. Turns of 180 degrees or more go in steps below 180, inside which
// the tangent of half the angle turned measures progress. Every feature test
// is an equation in that tangent, solved in double precision.

#include <cmath>
#include <cstring>

#include "cm/CollisionModel_local.h"
#include "framework/Common.h"
#include "kulib/math/Math.h"

namespace {

// Compared with squared distances, so it means 1/16 of a unit from the axis. Points nearer than
// that hardly move and are treated as lying on it.
const float CM_AXIS_EPSILON_SQR = 1.0f / 256.0f;
// Used only to decide whether a trace-model edge starts between a model edge and its shifted copy.
// The contact equation itself uses CM_CLEARANCE.
const float CM_EDGE_OFFSET = 0.2501f;
// Farthest an edge contact may lie from the model edge: its clearance along the longest edge normal.
const float CM_EDGE_CONTACT_REACH = 2.0f;

// Touching boxes overlap, since only a strict gap on some axis separates them.
bool BoundsOverlap(const kuBounds& a, const kuBounds& b) {
	for (int i = 0; i < 3; i++) {
		if (a[0][i] > b[1][i] || a[1][i] < b[0][i]) {
			return false;
		}
	}
	return true;
}

bool BoundsContain(const kuBounds& b, const kuVec3& p) {
	for (int i = 0; i < 3; i++) {
		if (p[i] < b[0][i] || p[i] > b[1][i]) {
			return false;
		}
	}
	return true;
}

float SqrtBySquare(float x) {
	return x * kuMath::InvSqrt(x);
}

// Foot of the perpendicular from p to the axis, which is the centre of the circle p turns on. The
// axis must have unit length.
kuVec3 AxisProjection(const kuVec3& p, const kuVec3& origin, const kuVec3& axis) {
	return origin + axis * ((p - origin) * axis);
}

// Frame coordinates relative to the rotation origin: the axis becomes z.
kuVec3 ToFrame(const cm_traceWork_s* tw, const kuVec3& p) {
	// The rows of tw->matrix are orthonormal and right-handed. The equations below rely on that,
	// because a positive turn takes x to x cos + y sin and y to y cos - x sin.
	const kuVec3 v = p - tw->origin;
	return kuVec3(v * tw->matrix[0], v * tw->matrix[1], v * tw->matrix[2]);
}

// a t^2 + 2 b t + c = 0.
bool SolveQuadratic(double a, double b, double c, double& r1, double& r2) {
	// With a zero, one root has gone to infinity, which stands for a half turn, and the rest is
	// linear. 2bt + c = 0 gives r1, while r2 = 1e10 lies beyond the tangent of any step, so
	// SmallestRoot drops it.
	if (a == 0.0) {
		if (b == 0.0) {
			return false;
		}
		r1 = -c / (2.0 * b);
		r2 = 1e10;
		return true;
	}
	const double d = b * b - a * c;
	// A double root is a path that grazes the surface without passing through it, so it counts as
	// no crossing.
	if (d <= 0.0) {
		return false;
	}
	const double s = sqrt(d);
	const double q = b <= 0.0 ? -b - s : s - b;
	r1 = q / a;
	r2 = c / q;
	return true;
}

// The smallest root in [tmin, running value), as a signed value for a negative angle.
float SmallestRoot(double r1, double r2, float angle, float tmin, float running) {
	// Roots are mirrored for a negative angle, so that tmin and running can stay positive
	// magnitudes. With angle -90, running 1 and roots -0.5 and 0.2, the mirrored values are 0.5
	// and -0.2. Only 0.5 qualifies, and -0.5 is returned.
	if (angle < 0.0f) {
		r1 = -r1;
		r2 = -r2;
	}
	double result = running;
	if (r1 >= tmin && r1 < result) {
		result = r1;
	}
	if (r2 >= tmin && r2 < result) {
		result = r2;
	}
	// If no root qualifies, this gives back the running value itself. Callers must therefore test
	// fabsf(t) < tanHalfAngle strictly, or a miss would be taken for a contact.
	return static_cast<float>(angle < 0.0f ? -result : result);
}

// The larger root of b t^2 + 2 r t - b = 0, the angle of furthest reach; false when both lie behind.
bool FurthestRoot(double b, double r, float angle, float& tanHalf) {
	// The equation comes from setting the derivative of r cos + b sin to zero. Its roots multiply
	// to -1, so they are half a turn apart: one is the furthest point, the other the nearest. With
	// r = b = 1 they are 0.414 and -2.414, and 0.414 is the tangent of 22.5, half of the 45 degree
	// turn. b must not be zero.
	const double s = sqrt(r * r + b * b);
	const double q = r < 0.0 ? r + s : r - s;
	double t1 = -q / b;
	double t2 = b / q;
	bool noted;
	if (angle < 0.0f) {
		noted = t2 > 0.0;
		t1 = -t1;
		t2 = -t2;
	} else {
		noted = t2 < 0.0;
	}
	if (t1 < 0.0 && noted) {
		return false;
	}
	// Both callers get here only when the start of the motion leads away, so the first extremum
	// ahead is the greatest distance, not the least.
	const double t = t1 > t2 ? t1 : t2;
	tanHalf = static_cast<float>(angle < 0.0f ? -t : t);
	return true;
}

void EdgeCoefficients(const cm_traceWork_s* tw, const kuPluecker& p, const kuVec3& vc, const kuVec3& vd, double& a,
                      double& b, double& c) {
	// The line p must already be in frame coordinates, while vc and vd are model-space points
	// converted here. The results are the parts of a + b sin + c cos, which is zero at the turn
	// where the two lines meet.
	const kuVec3 fc = ToFrame(tw, vc);
	const kuVec3 fd = ToFrame(tw, vd);
	const double x1 = fc.x, y1 = fc.y, z1 = fc.z, x2 = fd.x, y2 = fd.y, z2 = fd.z;
	a = (z1 - z2) * p[0] + (x1 * y2 - x2 * y1) * p[4];
	b = p[2] * (z2 * x1 - x2 * z1) - p[1] * (x1 - x2) + p[3] * (y2 - y1) - p[5] * (z2 * y1 - y2 * z1);
	c = p[5] * (z2 * x1 - x2 * z1) + p[3] * (x1 - x2) + p[1] * (y2 - y1) + p[2] * (z2 * y1 - y2 * z1);
}

}  // namespace

void CM_RotatePoint(kuVec3& point, const kuVec3& origin, const kuVec3& axis, const float tanHalfAngle) {
	// Only w, the part of v perpendicular to the axis, turns; the height h along the axis is kept.
	// Sine and cosine follow from the half-angle tangent without trigonometry: t = 1 gives c = 0
	// and s = 1, a 90 degree turn that takes (1,0,0) about z to (0,-1,0).
	const kuVec3 v = point - origin;
	const float h = axis * v;
	const kuVec3 w = v - h * axis;
	const double t = tanHalfAngle;
	const float c = static_cast<float>((1.0 - t * t) / (1.0 + t * t));
	const float s = static_cast<float>(2.0 * t / (1.0 + t * t));
	point = origin + h * axis + c * w + s * w.Cross(axis);
}

void CM_RotateEdge(kuVec3& start, kuVec3& end, const kuVec3& origin, const kuVec3& axis, const float tanHalfAngle) {
	CM_RotatePoint(start, origin, axis, tanHalfAngle);
	CM_RotatePoint(end, origin, axis, tanHalfAngle);
}

// ---- solvers -----------------------------------------------------------------

bool kuCollisionModelManagerLocal::RotatePointThroughPlane(const cm_traceWork_s* tw, const kuVec3& point,
                                                           const kuPlane& plane, float angle, float minTan,
                                                           float& tanHalf) const {
	// The distance of the turning point from the plane is d0 + r cos + b sin. Writing sine and
	// cosine through t and multiplying by 1 + t^2 gives (d0 - r) t^2 + 2 b t + (d0 + r) = 0. d0
	// holds what the turn leaves alone: the height along the axis and the plane's own offset.
	const kuVec3 p = ToFrame(tw, point);
	const kuVec3 n = plane.Normal();
	const double nx = n * tw->matrix[0], ny = n * tw->matrix[1], nz = n * tw->matrix[2];
	const double d0 = nz * p.z + n * tw->origin + plane.d;
	const double r = nx * p.x + ny * p.y;
	const double b = nx * p.y - ny * p.x;
	double r1, r2;
	if (!SolveQuadratic(d0 - r, b, d0 + r, r1, r2)) {
		return false;
	}
	tanHalf = SmallestRoot(r1, r2, angle, minTan, tw->tanHalfAngle);
	return true;
}

// Like RotatePointThroughPlane, but accepts only crossings that come from the front. It is for
// points that start behind the plane, whose first crossing may be the one that brings them out.
bool kuCollisionModelManagerLocal::RotatePointBackThroughPlane(const cm_traceWork_s* tw, const kuVec3& point,
                                                               const kuPlane& plane, float angle,
                                                               float& tanHalf) const {
	const kuVec3 p = ToFrame(tw, point);
	const kuVec3 n = plane.Normal();
	const double nx = n * tw->matrix[0], ny = n * tw->matrix[1], nz = n * tw->matrix[2];
	const double d0 = nz * p.z + n * tw->origin + plane.d;
	const double r = nx * p.x + ny * p.y;
	const double b = nx * p.y - ny * p.x;
	double roots[2];
	if (!SolveQuadratic(d0 - r, b, d0 + r, roots[0], roots[1])) {
		return false;
	}
	double best = tw->tanHalfAngle;
	bool found = false;
	// The roots come in no fixed order, so both are tried and best shrinks to the earliest inward
	// crossing. A root equal to the running tangent is refused, as an equal contact would not
	// shorten the turn.
	for (double root : roots) {
		const double t = angle < 0.0f ? -root : root;
		if (t < 0.0 || t >= best) {
			continue;
		}
		// the distance just before the crossing tells from which side it comes
		const double theta = 2.0 * atan(t) * (angle < 0.0f ? -1.0 : 1.0);
		// Samples the distance at 99.99% of the turn. A positive value means the point was in
		// front and is moving in, a negative one that it is coming out.
		const double before = theta * (1.0 - 1e-4);
		const double distance = d0 + r * cos(before) + b * sin(before);
		if (distance > 0.0) {
			best = t;
			found = true;
		}
	}
	if (!found) {
		return false;
	}
	tanHalf = static_cast<float>(angle < 0.0f ? -best : best);
	return true;
}

bool kuCollisionModelManagerLocal::PointFurthestFromPlane(const cm_traceWork_s* tw, const kuVec3& point,
                                                          const kuPlane& plane, float angle, float& tanHalf,
                                                          float& dir) const {
	tanHalf = 0.0f;
	const kuVec3 p = ToFrame(tw, point);
	const kuVec3 n = plane.Normal();
	const double nx = n * tw->matrix[0], ny = n * tw->matrix[1];
	// b is the derivative of the distance at the start of the turn; a negative angle flips its
	// sign. If the point does not move away at first, its furthest position counts as the start
	// and tanHalf stays 0. The plane's offset plays no part, so a shifted copy gives the same
	// answer.
	const double b = nx * p.y - ny * p.x;
	dir = static_cast<float>(angle < 0.0f ? -b : b);
	if (dir <= 0.0f) {
		return true;
	}
	const double r = nx * p.x + ny * p.y;
	return FurthestRoot(b, r, angle, tanHalf);
}

bool kuCollisionModelManagerLocal::RotatePointThroughEpsilonPlane(const cm_traceWork_s* tw, const kuVec3& point,
                                                                  const kuVec3& endPoint, const kuPlane& plane,
                                                                  float angle, const kuVec3& centre, float& tanHalf,
                                                                  kuVec3& collisionPoint, kuVec3& endDir) const {
	kuPlane epsPlane = plane;
	// Moves the plane out along its normal, so its zero lies where the point is still CM_CLEARANCE
	// in front of the real plane. Contacts are solved against this copy to keep that gap.
	epsPlane.d -= CM_CLEARANCE;
	const float centreDist = epsPlane.Distance(centre);
	// The centre is further from the shifted plane than the radius, so the circle cannot reach it.
	// For example, radius 3 with the centre 5 away.
	if ((point - centre).LengthSqr() < centreDist * centreDist) {
		return false;
	}
	// Direction of motion at the start, in the same sense of turn as CM_RotatePoint.
	kuVec3 startDir = (point - centre).Cross(tw->axis);
	if (angle < 0.0f) {
		startDir = -startDir;
	}
	// A point that starts by moving away can only come back in during the later part of the turn.
	// Below 180 degrees it rises to one maximum and then falls, so a contact needs it to end
	// behind the shifted plane and not be moving outward there.
	if (startDir * plane.Normal() >= 0.0f) {
		if (epsPlane.Distance(endPoint) >= 0.0f) {
			return false;
		}
		endDir = (endPoint - centre).Cross(tw->axis);
		if (angle < 0.0f) {
			endDir = -endDir;
		}
		if (endDir * plane.Normal() > 0.0f) {
			return false;
		}
	}
	if (plane.Distance(point) < 0.0f) {
		// behind the plane: only a crossing back toward it from the front side is a contact
		if (!RotatePointBackThroughPlane(tw, point, epsPlane, angle, tanHalf)) {
			return false;
		}
	} else if (epsPlane.Distance(point) <= 0.0001f) {
		float furthest, dir;
		if (!PointFurthestFromPlane(tw, point, plane, angle, furthest, dir)) {
			return false;
		}
		if (dir <= 0.0f) {
			tanHalf = 0.0f;
		} else {
			// The turn ends before the point stops moving away, so there is nothing to hit.
			if (!(fabsf(furthest) < tw->tanHalfAngle)) {
				return false;
			}
			// The minimum is passed as a magnitude because SmallestRoot compares mirrored roots.
			// If the equation has no solution, the point never gets clear of the margin and the
			// turn stops at its furthest position.
			if (!RotatePointThroughPlane(tw, point, epsPlane, angle, fabsf(furthest), tanHalf)) {
				tanHalf = furthest;
			}
		}
	} else if (!RotatePointThroughPlane(tw, point, epsPlane, angle, 0.0f, tanHalf)) {
		return false;
	}
	collisionPoint = point;
	if (tanHalf != 0.0f) {
		CM_RotatePoint(collisionPoint, tw->origin, tw->axis, tanHalf);
	}
	// endDir now holds the direction of motion at the contact. Callers build a ray from it to test
	// whether the point passes inside the polygon's edges.
	endDir = (collisionPoint - centre).Cross(tw->axis);
	if (angle < 0.0f) {
		endDir = -endDir;
	}
	return true;
}

bool kuCollisionModelManagerLocal::RotateEdgeThroughEdge(const cm_traceWork_s* tw, const kuPluecker& line,
                                                         const kuVec3& vc, const kuVec3& vd, float minTan,
                                                         float& tanHalf) const {
	double a, b, c;
	// a + b sin + c cos = 0 has the same form as the point and plane equation, so it leads to the
	// same quadratic in t with a as the constant part.
	EdgeCoefficients(tw, line, vc, vd, a, b, c);
	double r1, r2;
	if (!SolveQuadratic(a - c, b, a + c, r1, r2)) {
		return false;
	}
	tanHalf = SmallestRoot(r1, r2, tw->angle, minTan, tw->tanHalfAngle);
	return true;
}

bool kuCollisionModelManagerLocal::EdgeFurthestFromEdge(const cm_traceWork_s* tw, const kuPluecker& line,
                                                        const kuVec3& vc, const kuVec3& vd, float& tanHalf,
                                                        float& dir) const {
	tanHalf = 0.0f;
	double a, b, c;
	EdgeCoefficients(tw, line, vc, vd, a, b, c);
	// a + c is the side value before any turning and its sign tells on which side the trace-model
	// edge lies. The edges move apart when the derivative b pushes that value away from zero, so b
	// is negated for the other side or for a negative angle.
	const double s = a + c;
	double direction;
	if (tw->angle > 0.0f) {
		direction = s > 0.0 ? b : -b;
	} else {
		direction = s > 0.0 ? -b : b;
	}
	dir = static_cast<float>(direction);
	if (dir <= 0.0f) {
		return true;
	}
	return FurthestRoot(b, c, tw->angle, tanHalf);
}

bool kuCollisionModelManagerLocal::CollisionBetweenEdgeBounds(const cm_traceWork_s* tw, const kuVec3& va,
                                                              const kuVec3& vb, const kuVec3& vc, const kuVec3& vd,
                                                              float tanHalf, kuVec3& collisionPoint,
                                                              kuVec3& collisionNormal) const {
	// RotateEdgeThroughEdge finds where two infinite lines meet. This checks that the segments
	// themselves meet, looking along the direction of motion at that turn, and finds the point.
	kuVec3 a = va, b = vb;
	if (tanHalf != 0.0f) {
		CM_RotateEdge(a, b, tw->origin, tw->axis, tanHalf);
	}
	const kuVec3 da = (a - tw->origin).Cross(tw->axis);
	const kuVec3 db = (b - tw->origin).Cross(tw->axis);
	// Takes the faster end's direction, because an end on the axis does not move and would give a
	// zero vector.
	kuVec3 dir = db.LengthSqr() < da.LengthSqr() ? da : db;
	if (tw->angle < 0.0f) {
		dir = -dir;
	}
	const kuVec3 n1 = (b - a).Cross(dir);
	// n1 is normal to the plane swept by the moving edge along dir. Both model vertices strictly
	// on one side means that it passes the model edge by. The n2 test below does the same with the
	// roles swapped.
	const float dc = n1 * (vc - a), dd = n1 * (vd - a);
	if ((dc > 0.0f && dd > 0.0f) || (dc < 0.0f && dd < 0.0f)) {
		return false;
	}
	const kuVec3 n2 = (vd - vc).Cross(dir);
	const float d1 = n2 * (a - vc), d2 = n2 * (b - vc);
	if ((d1 > 0.0f && d2 > 0.0f) || (d1 < 0.0f && d2 < 0.0f)) {
		return false;
	}
	// Equal values would divide by zero below. Edges parallel to each other, or a moving edge
	// lying within the other's swept plane, lead here.
	if (d1 == d2) {
		return false;
	}
	// The tests above leave d1 and d2 with opposite signs or one of them zero, so u lies in 0 to
	// 1. With d1 = 1 and d2 = -3, the point is a quarter of the way from a to b.
	const float u = d1 / (d1 - d2);
	collisionPoint = a + u * (b - a);
	// when the motion lies in the plane of the two lines the side tests above say nothing: the point must
	// be at the model edge, as far as its clearance copy at most
	const kuVec3 edge = vd - vc;
	const float length = edge.LengthSqr();
	// length is the squared length of the edge, so this is a fraction along it, clamped to the
	// segment. An edge of zero length is measured from vc.
	float s = length > 0.0f ? (collisionPoint - vc) * edge / length : 0.0f;
	s = s < 0.0f ? 0.0f : (s > 1.0f ? 1.0f : s);
	if ((collisionPoint - (vc + s * edge)).LengthSqr() > CM_EDGE_CONTACT_REACH * CM_EDGE_CONTACT_REACH) {
		return false;
	}
	// Left at its natural length and without a chosen side; RotateTrmEdgeThroughPolygon normalises
	// and orients it.
	collisionNormal = (b - a).Cross(vd - vc);
	return true;
}

// ---- feature tests -----------------------------------------------------------

void kuCollisionModelManagerLocal::RotateTrmVertexThroughPolygon(cm_traceWork_s* tw, cm_polygon_s* poly,
                                                                 cm_trmVertex_s* v, int vertexNum) {
	// In this case RotateTrmThroughPolygon has already made sure that the start is not behind the
	// polygon, so a vertex behind its plane is on the far side before the turn begins and is left
	// out.
	if (tw->isConvex && tw->axisCrossesTrm && v->behindPlane) {
		return;
	}
	if (!BoundsOverlap(v->arcBounds, poly->bounds) ||
	    v->arcBounds.PlaneSide(poly->plane, ON_EPSILON) != PLANE_SIDE_CROSS) {
		return;
	}
	float t;
	kuVec3 point, endDir;
	// Written as a negated less-than so that a NaN is refused too, along with the running limit
	// returned for a miss.
	if (!RotatePointThroughEpsilonPlane(tw, v->pos, v->endPos, poly->plane, tw->angle, v->circleCentre, t, point,
	                                    endDir) ||
	    !(fabsf(t) < tw->tanHalfAngle)) {
		return;
	}
	kuPluecker line;
	line.FromRay(point, endDir);
	for (int k = 0; k < poly->numEdges; k++) {
		// The polyEdgeLines run in each edge's stored direction, and a negative index means that
		// the polygon uses the edge backwards, so the wanted sign flips. A product of zero, right
		// on the edge, counts as inside.
		const float d = tw->polyEdgeLines[k].PermutedInnerProduct(line);
		if ((poly->edges[k] < 0 && d > 0.0f) || (poly->edges[k] > 0 && d < 0.0f)) {
			return;
		}
	}
	// Shortens the turn for every later test. As contacts are taken only when strictly nearer, the
	// one left at the end is the earliest, and the first found wins a tie.
	tw->tanHalfAngle = fabsf(t);
	contactInfo_t& c = tw->trace.contact;
	c.normal = poly->plane.Normal();
	c.dist = poly->plane.Dist();
	c.contents = poly->contents;
	c.material = poly->material;
	c.type = CONTACT_TRM_VERTEX;
	c.modelFeature = 0;
	c.point = point;
	c.trmFeature = vertexNum;
	tw->contactPolygon = poly;
}

void kuCollisionModelManagerLocal::RotateVertexThroughTrmPolygon(cm_traceWork_s* tw, cm_trmPolygon_s* trmpoly,
                                                                 cm_polygon_s* poly, cm_vertex_s* v,
                                                                 const kuVec3& centre) {
	if (tw->isConvex && tw->axisCrossesTrm && trmpoly->plane.Distance(v->pos) < 0.0f) {
		return;
	}
	if (!BoundsContain(trmpoly->arcBounds, v->pos) || (v->pos - centre).LengthSqr() < CM_AXIS_EPSILON_SQR) {
		return;
	}
	// The model vertex stands still while the trace model turns. Seen from the trace model, the
	// vertex turns the other way, hence the inverse rotation here and the negated angle below.
	const kuVec3 end = tw->inverseRotation * v->pos;
	float t;
	kuVec3 point, endDir;
	if (!RotatePointThroughEpsilonPlane(tw, v->pos, end, trmpoly->plane, -tw->angle, centre, t, point, endDir) ||
	    !(fabsf(t) < tw->tanHalfAngle)) {
		return;
	}
	kuPluecker line;
	line.FromRay(point, endDir);
	for (int k = 0; k < trmpoly->numEdges; k++) {
		const int n = trmpoly->edges[k];
		const float d = tw->edges[n < 0 ? -n : n].pluecker.PermutedInnerProduct(line);
		if ((n < 0 && d > 0.0f) || (n > 0 && d < 0.0f)) {
			return;
		}
	}
	tw->tanHalfAngle = fabsf(t);
	contactInfo_t& c = tw->trace.contact;
	// Flipped because the trace-model polygon faces the model, while the contact normal points
	// away from it. The contact plane is put through the vertex, which has not moved.
	c.normal = -trmpoly->plane.Normal();
	c.dist = c.normal * v->pos;
	c.contents = poly->contents;
	c.material = poly->material;
	c.type = CONTACT_MODEL_VERTEX;
	// v must be an element of the model's vertex array for this subtraction to give its index. The
	// same holds for trmpoly and tw->polys.
	c.modelFeature = static_cast<int>(v - tw->model->vertices);
	c.trmFeature = static_cast<int>(trmpoly - tw->polys);
	c.point = v->pos;
	// Only a vertex contact on a polygon sets contactPolygon, so a nearer contact of another kind
	// has to clear what an earlier one left.
	tw->contactPolygon = nullptr;
}

void kuCollisionModelManagerLocal::RotateTrmEdgeThroughPolygon(cm_traceWork_s* tw, cm_polygon_s* poly,
                                                               cm_trmEdge_s* trmEdge) {
	if (tw->isConvex && tw->axisCrossesTrm && tw->vertices[trmEdge->vertexIndex[0]].behindPlane &&
	    tw->vertices[trmEdge->vertexIndex[1]].behindPlane) {
		return;
	}
	if (!BoundsOverlap(trmEdge->bounds, poly->bounds) ||
	    trmEdge->bounds.PlaneSide(poly->plane, ON_EPSILON) != PLANE_SIDE_CROSS) {
		return;
	}
	const cm_model_s* model = tw->model;
	for (int k = 0; k < poly->numEdges; k++) {
		const int n = poly->edges[k];
		const cm_edge_s& e = model->edges[n < 0 ? -n : n];
		// An edge shared by two polygons is tested once per query. RotateTrmThroughPolygon stamps
		// it after all active trace-model edges have been tried; stamping it here would make the
		// later ones skip it.
		if (e.checkcount == checkCount || e.internal) {
			continue;
		}
		const kuVec3& vc = model->vertices[e.vertexNum[n < 0 ? 1 : 0]].pos;
		const kuVec3& vd = model->vertices[e.vertexNum[n < 0 ? 0 : 1]].pos;
		kuBounds edgeBounds;
		edgeBounds.Clear();
		edgeBounds.AddPoint(vc);
		edgeBounds.AddPoint(vd);
		if (!BoundsOverlap(edgeBounds, trmEdge->bounds)) {
			continue;
		}
		const float s1 = tw->polyEdgeLines[k].PermutedInnerProduct(trmEdge->pluecker);
		kuPluecker offsetLine;
		// Keeps the stored vertex order, as polyEdgeLines[k] does. With vc and vd swapped for a
		// negative index, s2 would change sign and the comparison with s1 would mean the opposite.
		offsetLine.FromLine(model->vertices[e.vertexNum[0]].pos + CM_EDGE_OFFSET * e.normal,
		                    model->vertices[e.vertexNum[1]].pos + CM_EDGE_OFFSET * e.normal);
		const float s2 = offsetLine.PermutedInnerProduct(trmEdge->pluecker);
		const kuVec3 oc = vc + CM_CLEARANCE * e.normal;
		const kuVec3 od = vd + CM_CLEARANCE * e.normal;
		float t;
		if ((s1 > 0.0f && s2 < 0.0f) || (s1 < 0.0f && s2 > 0.0f)) {
			// the trace-model edge starts between the model edge and its clearance copy
			float furthest, dir;
			if (!EdgeFurthestFromEdge(tw, trmEdge->plueckerAxisFrame, vc, vd, furthest, dir)) {
				continue;
			}
			// Closing in from inside the margin is a contact at once. Otherwise the edge may move
			// to its furthest position, and only a crossing after that counts.
			if (dir <= 0.0f) {
				t = 0.0f;
			} else if (fabsf(furthest) < tw->tanHalfAngle) {
				if (!RotateEdgeThroughEdge(tw, trmEdge->plueckerAxisFrame, oc, od, fabsf(furthest), t)) {
					t = furthest;
				}
			} else {
				continue;
			}
		} else if (!RotateEdgeThroughEdge(tw, trmEdge->plueckerAxisFrame, oc, od, 0.0f, t)) {
			continue;
		}
		if (!(fabsf(t) < tw->tanHalfAngle)) {
			continue;
		}
		kuVec3 point, normal;
		// Uses the real edge, not the shifted one that gave t. CM_EDGE_CONTACT_REACH leaves room
		// for the gap between them.
		if (!CollisionBetweenEdgeBounds(tw, trmEdge->start, trmEdge->end, vc, vd, t, point, normal)) {
			continue;
		}
		const kuVec3 fromAxis = point - AxisProjection(point, tw->origin, tw->axis);
		if (fromAxis.LengthSqr() < CM_AXIS_EPSILON_SQR) {
			continue;
		}
		tw->tanHalfAngle = fabsf(t);
		contactInfo_t& c = tw->trace.contact;
		c.normal = normal * kuMath::InvSqrt(normal.LengthSqr());
		c.dist = c.normal * vc;
		// Turns the normal to the side where the trace-model edge starts. The distance is negated
		// with it, so the plane itself stays the same.
		if (c.normal * trmEdge->start - c.dist < 0.0f) {
			c.normal = -c.normal;
			c.dist = -c.dist;
		}
		c.contents = poly->contents;
		c.material = poly->material;
		c.type = CONTACT_EDGE;
		c.point = point;
		c.modelFeature = n;
		c.trmFeature = static_cast<int>(trmEdge - tw->edges);
		tw->contactPolygon = nullptr;
		// Contacts must be strictly nearer, so after a turn of 0 no further edge can improve on
		// it.
		if (t == 0.0f) {
			break;
		}
	}
}

// Tests every active feature of the trace model against one polygon and its edges and vertices.
// Returns true when the search can end: either nothing can turn at all, or a convex model is known
// to be out of reach.
bool kuCollisionModelManagerLocal::RotateTrmThroughPolygon(cm_traceWork_s* tw, cm_polygon_s* poly) {
	if (poly->checkcount == checkCount) {
		return false;
	}
	// Stamped before the cheap rejections, so a polygon met again in the same query is dropped
	// immediately.
	poly->checkcount = checkCount;
	if (!(poly->contents & tw->contents) || !BoundsOverlap(poly->bounds, tw->bounds)) {
		return false;
	}
	if (tw->isConvex && tw->axisCrossesTrm && poly->plane.Distance(tw->start) < 0.0f) {
		return false;
	}
	// Turning keeps each point's distance along the axis. A polygon further from the start along
	// the axis than the trace model extends cannot be touched.
	if (fabsf(poly->bounds.PlaneDistance(tw->heartPlane1)) > tw->heartPlane1MaxDist) {
		return false;
	}
	const int side = tw->bounds.PlaneSide(poly->plane, ON_EPSILON);
	if (side == PLANE_SIDE_FRONT) {
		// A convex model lies wholly behind each of its face planes. If the swept bounds are in
		// front of one, the whole model is missed, not just this polygon.
		if (tw->model->isConvex) {
			tw->stopNow = true;
			return true;
		}
		return false;
	}
	if (side == PLANE_SIDE_BACK) {
		return false;
	}
	for (int i = 0; i < tw->numVerts; i++) {
		// Worked out anew for each polygon and read by the vertex and edge tests below, so it must
		// come before them.
		tw->vertices[i].behindPlane = poly->plane.Distance(tw->vertices[i].pos) < 0.0f;
	}
	cm_model_s* model = tw->model;
	const int numEdges = poly->numEdges < CM_MAX_POLYGON_EDGES ? poly->numEdges : CM_MAX_POLYGON_EDGES;
	for (int k = 0; k < numEdges; k++) {
		const int n = poly->edges[k];
		const cm_edge_s& e = model->edges[n < 0 ? -n : n];
		tw->polyEdgeLines[k].FromLine(model->vertices[e.vertexNum[0]].pos, model->vertices[e.vertexNum[1]].pos);
		// Circle centre of the vertex that starts edge k in polygon order. The extra entry after
		// the last repeats the first, so k + 1 is valid for the closing edge.
		tw->polyVertexCentres[k] =
		    AxisProjection(model->vertices[e.vertexNum[n < 0 ? 1 : 0]].pos, tw->origin, tw->axis);
	}
	tw->polyVertexCentres[numEdges] = tw->polyVertexCentres[0];

	if (tw->isPointTrace) {
		RotateTrmVertexThroughPolygon(tw, poly, &tw->vertices[0], 0);
	} else {
		for (int i = 0; i < tw->numVerts; i++) {
			if (tw->vertices[i].active) {
				RotateTrmVertexThroughPolygon(tw, poly, &tw->vertices[i], i);
			}
		}
		for (int i = 1; i <= tw->numEdges; i++) {
			if (tw->edges[i].active) {
				RotateTrmEdgeThroughPolygon(tw, poly, &tw->edges[i]);
			}
		}
		for (int k = 0; k < numEdges; k++) {
			const int n = poly->edges[k];
			cm_edge_s& e = model->edges[n < 0 ? -n : n];
			if (e.checkcount == checkCount) {
				continue;
			}
			// Stamped only now, when the trace-model edge loop above is done. Internal edges are
			// stamped too but do not offer their vertices.
			e.checkcount = checkCount;
			if (e.internal) {
				continue;
			}
			for (int j = 0; j < 2; j++) {
				// the polygon-order start vertex goes with centre k, the end vertex with k + 1
				cm_vertex_s& v = model->vertices[e.vertexNum[(n < 0) ^ (j == 1) ? 1 : 0]];
				if (v.checkcount == checkCount) {
					continue;
				}
				// A vertex belongs to several edges and polygons but is tested once, against all
				// active trace-model polygons. The contact takes its contents and material from
				// the polygon that reached it first.
				v.checkcount = checkCount;
				if (!BoundsContain(tw->bounds, v.pos)) {
					continue;
				}
				for (int p = 0; p < tw->numPolys; p++) {
					if (tw->polys[p].active) {
						RotateVertexThroughTrmPolygon(tw, &tw->polys[p], poly, &v, tw->polyVertexCentres[k + j]);
					}
				}
			}
		}
	}
	return tw->tanHalfAngle == 0.0f;
}

// ---- the query -----------------------------------------------------------------

void kuCollisionModelManagerLocal::BoundsForRotation(const kuVec3& centre, const kuVec3& axis, const kuVec3& start,
                                                     const kuVec3& end, kuBounds& bounds) {
	// r is the squared radius. a and b are the directions of motion at the two ends, without
	// regard to the sign of the turn, as only a change of sign between them matters.
	const float r = (start - centre).LengthSqr();
	const kuVec3 a = (start - centre).Cross(axis);
	const kuVec3 b = (end - centre).Cross(axis);
	for (int i = 0; i < 3; i++) {
		const float lo = start[i] < end[i] ? start[i] : end[i];
		const float hi = start[i] < end[i] ? end[i] : start[i];
		// A coordinate that reverses has an extreme inside the arc, beyond both end points. About
		// z with radius 5, going from (3,4) to (-3,4), y reverses and reaches 5 while x does not,
		// giving y from 4 to 5 and x from -3 to 3 before padding. This holds only for turns below
		// 180 degrees.
		if ((a[i] > 0.0f && b[i] < 0.0f) || (a[i] < 0.0f && b[i] > 0.0f)) {
			float extent = r * (1.0f - axis[i] * axis[i]);
			// Rounding can make an axis component slightly larger than 1 and the value under the
			// root negative; the centre then serves as the extreme.
			const bool real = extent >= 0.0f;
			extent = real ? SqrtBySquare(extent) : 0.0f;
			if ((start[i] + end[i]) * 0.5f - centre[i] > 0.0f) {
				bounds[0][i] = lo;
				bounds[1][i] = centre[i] + extent;
			} else {
				bounds[0][i] = real ? centre[i] - extent : centre[i];
				bounds[1][i] = hi;
			}
		} else {
			bounds[0][i] = lo;
			bounds[1][i] = hi;
		}
		bounds[0][i] -= CM_BOUNDS_PAD;
		bounds[1][i] += CM_BOUNDS_PAD;
	}
}

void kuCollisionModelManagerLocal::Rotation180(trace_s* results, const kuVec3& rorg, const kuVec3& axis,
                                               const float startAngle, const float endAngle, const kuVec3& start,
                                               const kuTraceModel* trm, const kuMat3& trmAxis, int contentMask,
                                               int model, const kuVec3& modelOrigin, const kuMat3& modelAxis) {
	if (model < 0 || model > CM_MAX_MODELS || model > maxModels) {
		common->Printf("kuCollisionModelManagerLocal::Rotation180: invalid model handle\n");
		return;
	}
	// Both early returns leave results as they were. Rotation has zeroed them, so an invalid model
	// reports a fraction of 0.
	if (models == nullptr || models[model] == nullptr) {
		common->Printf("kuCollisionModelManagerLocal::Rotation180: invalid model\n");
		return;
	}
	// The work area is a member, not a local, so a second rotation started before this one ends
	// would overwrite it.
	cm_traceWork_s& tw = rotationWork;
	// A new count makes the stamps on polygons, edges and vertices stale, so each step of a long
	// turn tests them afresh.
	checkCount++;
	tw.contents = contentMask;
	tw.isPositionTest = false;
	tw.isConvex = true;
	tw.trace.fraction = 1.0f;
	tw.trace.contact.contents = 0;
	tw.trace.contact.type = CONTACT_NONE;
	tw.isRotation = true;
	tw.axisCrossesTrm = false;
	tw.stopNow = false;
	tw.collectContacts = false;
	tw.contacts = nullptr;
	tw.maxContacts = 0;
	tw.numContacts = 0;
	tw.contactPolygon = nullptr;
	tw.numPendingPolygons = 0;

	const float angle = endAngle - startAngle;
	tw.angle = angle;
	// PI / 360 turns degrees into half the angle in radians: 90 degrees gives tan 45 = 1. The
	// angle must stay below 180 in size, where the tangent goes to infinity.
	tw.tanHalfAngle = fabsf(tanf(kuMath::PI / 360.0f * angle));
	const float initialTan = tw.tanHalfAngle;

	tw.model = models[model];
	tw.start = start - modelOrigin;
	tw.axis = axis;
	const kuVec3 o = rorg - modelOrigin;
	// Slides the origin along the axis to the height of the start. The rotation is unchanged, and
	// the distance from origin to start becomes the true radius.
	tw.origin = o - axis * (axis * o - axis * tw.start);
	tw.radius = SqrtBySquare((tw.start - tw.origin).LengthSqr());
	// Largest gap between the arc and a chord of CM_ARC_STEP_LENGTH, by Pythagoras on half the
	// chord. When the radius is no more than half a step, the whole radius is used.
	const float d = tw.radius * tw.radius - (CM_ARC_STEP_LENGTH * CM_ARC_STEP_LENGTH * 0.25f);
	const float circleError = d > 0.0f ? tw.radius - sqrtf(d) : tw.radius;

	const bool modelRotated = !modelAxis.Compare(mat3_identity);
	if (modelRotated) {
		tw.origin = CM_RotateInverse(tw.origin, modelAxis);
		tw.axis = CM_RotateInverse(tw.axis, modelAxis);
	}
	{
		kuVec3 left;
		const float dl = tw.axis.x * tw.axis.x + tw.axis.y * tw.axis.y;
		// A vertical axis has no horizontal part to build a perpendicular from, so a fixed one is
		// taken. left, -down and the axis then form the right-handed frame that ToFrame needs.
		if (dl == 0.0f) {
			left = kuVec3(1, 0, 0);
		} else {
			const float inv = kuMath::InvSqrt(dl);
			left = kuVec3(-tw.axis.y * inv, tw.axis.x * inv, 0);
		}
		const kuVec3 down = left.Cross(tw.axis);
		tw.matrix[0] = left;
		tw.matrix[1] = -down;
		tw.matrix[2] = tw.axis;
	}
	// Must come after the origin and axis have been moved into model space, as both rotations act
	// on points there.
	const kuRotation startRotation(tw.origin, tw.axis, startAngle);
	const kuRotation stepRotation(tw.origin, tw.axis, angle);
	// Brings a point, already relative to the model origin, into model axes and then to the pose
	// at startAngle, where this step begins.
	auto place = [&](kuVec3 p) {
		if (modelRotated) {
			p = CM_RotateInverse(p, modelAxis);
		}
		if (startAngle != 0.0f) {
			p = startRotation * p;
		}
		return p;
	};

	// A trace model with no size on any axis is handled as a single point, without edges or
	// polygons.
	const bool point = trm == nullptr ||
	                   (trm->bounds[1][0] - trm->bounds[0][0] <= 0.0f &&
	                    trm->bounds[1][1] - trm->bounds[0][1] <= 0.0f && trm->bounds[1][2] - trm->bounds[0][2] <= 0.0f);
	float maxDist = 1.0f;
	if (point) {
		tw.start = place(tw.start);
		cm_trmVertex_s& v = tw.vertices[0];
		v.active = 1;
		v.pos = tw.start;
		v.endPos = stepRotation * v.pos;
		tw.end = v.endPos;
		v.circleCentre = AxisProjection(v.pos, tw.origin, tw.axis);
		BoundsForRotation(v.circleCentre, tw.axis, v.pos, v.endPos, v.arcBounds);
		tw.bounds = v.arcBounds;
		tw.numVerts = 1;
		tw.numEdges = 0;
		tw.numPolys = 0;
		tw.isPointTrace = true;
	} else {
		tw.isPointTrace = false;
		SetupTrm(&tw, trm);
		const bool trmRotated = !trmAxis.Compare(mat3_identity);
		for (int i = 0; i < tw.numVerts; i++) {
			kuVec3 p = tw.vertices[i].pos;
			if (trmRotated) {
				p = CM_Rotate(p, trmAxis);
			}
			tw.vertices[i].pos = place(p + tw.start);
			tw.vertices[i].endPos = stepRotation * tw.vertices[i].pos;
		}
		kuVec3 offset = trm->offset;
		if (trmRotated) {
			offset = CM_Rotate(offset, trmAxis);
		}
		tw.start = place(tw.start + offset);
		tw.end = stepRotation * tw.start;
		for (int i = 0; i < tw.numPolys; i++) {
			// Normals are turned like the vertices, but not moved. The plane distances wait until
			// the edges hold the final positions.
			kuVec3 n = tw.polys[i].plane.Normal();
			if (trmRotated) {
				n = CM_Rotate(n, trmAxis);
			}
			if (modelRotated) {
				n = CM_RotateInverse(n, modelAxis);
			}
			if (startAngle != 0.0f) {
				n = CM_Rotate(n, startRotation.ToMat3());
			}
			tw.polys[i].plane.SetNormal(n);
		}
		for (int i = 0; i < tw.numVerts; i++) {
			cm_trmVertex_s& v = tw.vertices[i];
			v.circleCentre = AxisProjection(v.pos, tw.origin, tw.axis);
			BoundsForRotation(v.circleCentre, tw.axis, v.pos, v.endPos, v.arcBounds);
			// Vertices on the axis are not tested themselves, but their bounds are still needed
			// for the edges they end.
			v.active = (v.pos - v.circleCentre).LengthSqr() > CM_AXIS_EPSILON_SQR;
		}
		// Edges count from 1 because polygons give an edge's direction by the sign of its index,
		// and 0 has none.
		for (int i = 1; i <= tw.numEdges; i++) {
			cm_trmEdge_s& e = tw.edges[i];
			const cm_trmVertex_s& v0 = tw.vertices[e.vertexIndex[0]];
			const cm_trmVertex_s& v1 = tw.vertices[e.vertexIndex[1]];
			e.active = v0.active || v1.active;
			e.start = v0.pos;
			e.end = v1.pos;
			e.pluecker.FromLine(e.start, e.end);
			e.plueckerAxisFrame.FromLine(ToFrame(&tw, e.start), ToFrame(&tw, e.end));
			// At each moment the edge lies between its two ends, so a box holding both arcs holds
			// the whole sweep.
			e.bounds = v0.arcBounds;
			e.bounds.AddBounds(v1.arcBounds);
			e.sideBit = 0;
		}
		tw.bounds.Clear();
		for (int i = 0; i < tw.numPolys; i++) {
			cm_trmPolygon_s& p = tw.polys[i];
			p.active = 1;
			const int first = p.edges[0];
			// A negative index runs the edge backwards, so its end is the polygon's first corner.
			const kuVec3& through = first < 0 ? tw.edges[-first].end : tw.edges[first].start;
			p.plane.SetDist(p.plane.Normal() * through);
			p.arcBounds.Clear();
			for (int j = 0; j < p.numEdges; j++) {
				const int n = p.edges[j];
				p.arcBounds.AddBounds(tw.edges[n < 0 ? -n : n].bounds);
			}
			tw.bounds.AddBounds(p.arcBounds);
		}
	}
	tw.size[0] = tw.bounds[0] - tw.start;
	tw.size[1] = tw.bounds[1] - tw.start;
	for (int i = 0; i < 3; i++) {
		const float lo = fabsf(tw.size[0][i]), hi = fabsf(tw.size[1][i]);
		tw.extents[i] = (lo > hi ? lo : hi) + circleError + CM_BOUNDS_PAD;
	}

	if (!point && tw.isConvex) {
		if (tw.start.x == tw.origin.x && tw.start.y == tw.origin.y && tw.start.z == tw.origin.z) {
			tw.axisCrossesTrm = true;
		} else {
			kuPluecker axisLine;
			axisLine.FromRay(tw.origin, tw.axis);
			for (int i = 0; i < tw.numPolys && !tw.axisCrossesTrm; i++) {
				const cm_trmPolygon_s& p = tw.polys[i];
				// The axis can enter a convex shape only through a face whose normal does not
				// point along it, so the other faces are skipped.
				if (p.plane.Normal() * tw.axis > 0.0f) {
					continue;
				}
				bool inside = true;
				for (int j = 0; j < p.numEdges; j++) {
					const int n = p.edges[j];
					cm_trmEdge_s& e = tw.edges[n < 0 ? -n : n];
					e.sideBit = static_cast<uint16_t>(2 + (e.pluecker.PermutedInnerProduct(axisLine) < 0.0f ? 1 : 0));
					// The axis passes inside when each product is negative exactly for the edges
					// used backwards. Edge -4 with a negative product gets sideBit 3, and 3 - 2 ==
					// 1 agrees with n < 0.
					if ((e.sideBit - 2 == 1) != (n < 0)) {
						inside = false;
					}
				}
				tw.axisCrossesTrm = inside;
			}
		}
	}

	tw.heartPlane1 = kuPlane(tw.axis, tw.axis * tw.start);
	if (!point) {
		for (int i = 0; i < tw.numVerts; i++) {
			const float dist = fabsf(tw.heartPlane1.Distance(tw.vertices[i].pos));
			// maxDist starts at 1 and ends as the largest vertex distance plus 1: distances 3 and
			// 8 give 4 and then 9. A point keeps the margin of 1.
			if (dist > maxDist - 1.0f) {
				maxDist = dist + 1.0f;
			}
		}
	}
	tw.heartPlane1MaxDist = maxDist;
	tw.inverseRotation = kuRotation(tw.origin, tw.axis, -angle);

	TraceThroughModel(&tw);

	*results = tw.trace;
	NumberContactPolygons(&tw, results);
	results->endPos = start;
	// Exact comparison is right here, as the tangent changes only when a contact is taken.
	if (tw.tanHalfAngle == initialTan) {
		results->fraction = 1.0f;
	} else {
		// Turns the tangent back into degrees and divides by the step. With angle 90 and a tangent
		// of 0.414, that is 45 / 90 = 0.5. fabsf removes the sign of a negative angle.
		results->fraction = fabsf(atanf(tw.tanHalfAngle) * 360.0f / kuMath::PI / angle);
	}
	// Uses the caller's origin and axis, not the model-space ones, and counts from startAngle,
	// because start is the pose before the first step.
	const kuRotation reached(rorg, axis, startAngle + angle * results->fraction);
	results->endPos = reached * start;
	results->endAxis = trmAxis * reached.ToMat3();
	if (results->fraction < 1.0f) {
		CM_ContactToWorld(results->contact, modelRotated, modelOrigin, modelAxis);
	}
}

void kuCollisionModelManagerLocal::Rotation(trace_s* results, const kuVec3& start, const kuRotation& rotation,
                                            const kuTraceModel* trm, const kuMat3& trmAxis, int contentMask, int model,
                                            const kuVec3& modelOrigin, const kuMat3& modelAxis) {
	std::memset(static_cast<void*>(results), 0, sizeof(*results));
	const float angle = rotation.GetAngle();
	// Without a turn there is no path to trace, so the query becomes a contents test at the start
	// pose.
	if (angle == 0.0f) {
		ContentsTrm(results, start, trm, trmAxis, contentMask, model, modelOrigin, modelAxis);
		return;
	}
	if (angle > -180.0f && angle < 180.0f) {
		Rotation180(results, rotation.GetOrigin(), rotation.GetVec(), 0.0f, angle, start, trm, trmAxis, contentMask,
		            model, modelOrigin, modelAxis);
		return;
	}
	float total, step;
	// A full circle already sweeps everything, so larger angles are capped at three steps of 120.
	// Angles from 180 up to 360 go in two halves, such as 270 as 135 and 135, which keeps each
	// step below 180.
	if (angle >= 360.0f) {
		total = 360.0f;
		step = 120.0f;
	} else if (angle <= -360.0f) {
		total = -360.0f;
		step = -120.0f;
	} else {
		total = angle;
		step = angle * 0.5f;
	}
	float stepStart = 0.0f, stepEnd = step;
	// The added degree absorbs rounding in the summed steps. For 270, stepEnd is 135 and then 270,
	// both below 271, and 405 ends the loop.
	while (fabsf(total) + 1.0f > fabsf(stepEnd)) {
		Rotation180(results, rotation.GetOrigin(), rotation.GetVec(), stepStart, stepEnd, start, trm, trmAxis,
		            contentMask, model, modelOrigin, modelAxis);
		if (results->fraction < 1.0f) {
			// Converts the fraction of one step into a fraction of the requested angle. For 270, a
			// hit halfway through the second step gives (0.5 * 135 + 135) / 270 = 0.75.
			results->fraction = (results->fraction * step + stepStart) / angle;
			return;
		}
		stepStart += step;
		stepEnd += step;
	}
	results->fraction = 1.0f;
}
