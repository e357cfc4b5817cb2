/*
 * Clips, splits, grows and measures convex 2D polygons, and tests lines, rays and points against
 * them. The cutting and crossing methods start with Classify, which sorts the points into front,
 * back and on for a line, and then walk the edges looking for side changes. Edge lines come from
 * EdgeNormal, whose outward direction depends on the clockwise point order, so a reversed winding
 * swaps inside and outside. Split, Copy and Reverse allocate through NewWinding, while
 * ExpandForAxialBox, Expand and ClipInPlace rewrite the points of the winding itself.
 */
#include "kulib/geometry/Winding2D.h"

#include <cmath>

#include "kulib/Heap.h"
#include "kulib/Lib.h"
#include "kulib/geometry/PlaneSideOf.h"
#include "kulib/math/Math.h"
#include "kulib/math/Plane.h"

namespace {

const memTag_t kWindingTag = TAG_KULIB_WINDING;

// Room for one cut after every point, so walks never need to check as they go.
const int kScratchPoints = 2 * MAX_WINDING2D_POINTS + 2;

// Gives a true distance only when (x, y) has unit length; otherwise the result is scaled by that
// length, though its sign still tells the side.
inline float LineDistance(const kuVec3& line, const kuVec2& point) {
	return line.x * point.x + line.y * point.y + line.z;
}

// Outward edge normal, not normalised.
inline kuVec2 EdgeNormal(const kuVec2& from, const kuVec2& to) {
	return kuVec2(from.y - to.y, to.x - from.x);
}

inline kuVec2 NormalizedVec2(const kuVec2& v) {
	const float inv = kuMath::InvSqrt(v.x * v.x + v.y * v.y);
	return kuVec2(v.x * inv, v.y * inv);
}

// A coefficient of exactly +-1 puts the coordinate exactly on the line.
inline float CutCoordinate(const float coefficient, const float lineConst, const float from, const float to,
                           const float dot) {
	if (coefficient == 1.0f) {
		return -lineConst;
	}
	if (coefficient == -1.0f) {
		return lineConst;
	}
	return from + dot * (to - from);
}

inline kuVec2 CutPoint(const kuVec3& line, const kuVec2& from, const kuVec2& to, const float dot) {
	return kuVec2(CutCoordinate(line.x, line.z, from.x, to.x, dot), CutCoordinate(line.y, line.z, from.y, to.y, dot));
}

// The constructor runs by placement new so that numPoints starts at 0. Null means the allocation
// failed, and callers have to check for it.
kuWinding2D* NewWinding() {
	void* block = Mem_Alloc16(sizeof(kuWinding2D), kWindingTag);
	return block != nullptr ? new (block) kuWinding2D() : nullptr;
}

// Distances and sides per point with the first repeated after the last; counts per side.
void Classify(const kuWinding2D& w, const kuVec3& line, const float epsilon, float* dists, int* sides, int counts[3]) {
	counts[PLANE_SIDE_FRONT] = counts[PLANE_SIDE_BACK] = counts[PLANE_SIDE_ON] = 0;
	for (int i = 0; i < w.numPoints; i++) {
		const float d = LineDistance(line, w.p[i]);
		dists[i] = d;
		if (d > epsilon) {
			sides[i] = PLANE_SIDE_FRONT;
		} else if (d < -epsilon) {
			sides[i] = PLANE_SIDE_BACK;
		} else {
			sides[i] = PLANE_SIDE_ON;
		}
		counts[sides[i]]++;
	}
	dists[w.numPoints] = dists[0];
	sides[w.numPoints] = sides[0];
}

}  // namespace

// A corner needs a bevel when the normals on its two sides lean opposite ways along one axis,
// since a box then touches the corner with a flat side. Normals (-0.7, 0.7) and (0.7, 0.7) meeting
// at (0, 5) give (0, 1, -5), the line y = 5. Components of 0.1 or less count as axial already and
// get no bevel.
bool GetAxialBevel(const kuVec3& plane1, const kuVec3& plane2, const kuVec2& point, kuVec3& bevel) {
	if (std::signbit(plane1.x) != std::signbit(plane2.x)) {
		if (std::fabs(plane1.x) > 0.1f && std::fabs(plane2.x) > 0.1f) {
			const float s = std::signbit(plane1.y) ? -1.0f : 1.0f;
			bevel = kuVec3(0.0f, s, -s * point.y);
			return true;
		}
	}
	if (std::signbit(plane1.y) != std::signbit(plane2.y)) {
		if (std::fabs(plane1.y) > 0.1f && std::fabs(plane2.y) > 0.1f) {
			const float s = std::signbit(plane1.x) ? -1.0f : 1.0f;
			bevel = kuVec3(s, 0.0f, -s * point.x);
			return true;
		}
	}
	return false;
}

// Works in three steps: collect the edge lines with bevels between them, push each line out by the
// box corner that reaches deepest, then intersect neighbouring lines to get the new points. The
// old points stay untouched until the end, because the bounding box fallback still reads them.
void kuWinding2D::ExpandForAxialBox(const kuVec2 bounds[2]) {
	kuAssert(numPoints >= 0 && numPoints <= MAX_WINDING2D_POINTS);
	if (numPoints <= 0) {
		return;
	}

	// at most one bevel per edge, so twice the capacity always holds the lines
	kuVec3 planes[2 * MAX_WINDING2D_POINTS];
	int numPlanes = 0;
	kuVec3 bevel;
	for (int i = 0; i < numPoints; i++) {
		const int j = (i + 1) % numPoints;
		const float dx = p[j].x - p[i].x;
		const float dy = p[j].y - p[i].y;
		// Edges shorter than 0.1 are left out, as their direction is too unreliable to build a
		// line from.
		if (dx * dx + dy * dy < 0.01f) {
			continue;
		}
		const kuVec2 n = NormalizedVec2(EdgeNormal(p[i], p[j]));
		const kuVec3 plane(n.x, n.y, -(n.x * p[i].x + n.y * p[i].y));
		// The last stored line is an edge line here, not a bevel, because a bevel is stored just
		// before the edge that follows it. The corner between the two edges is p[i].
		if (numPlanes > 0 && GetAxialBevel(planes[numPlanes - 1], plane, p[i], bevel)) {
			planes[numPlanes++] = bevel;
		}
		planes[numPlanes++] = plane;
	}
	if (numPlanes == 0) {
		numPoints = 0;
		return;
	}
	// The loop had no predecessor for the first line, so the corner that closes the winding is
	// handled here.
	if (GetAxialBevel(planes[numPlanes - 1], planes[0], p[0], bevel)) {
		planes[numPlanes++] = bevel;
	}

	// The box touches the front limit of a line with the corner lying furthest against the normal:
	// the minimum for a positive component, the maximum for a negative one. For the line (1, 0,
	// -3) and a box from -1 to 1, z becomes -4, so origins up to x = 4 still touch.
	for (int i = 0; i < numPlanes; i++) {
		kuVec3& pl = planes[i];
		pl.z += pl.x * (std::signbit(pl.x) ? bounds[1].x : bounds[0].x);
		pl.z += pl.y * (std::signbit(pl.y) ? bounds[1].y : bounds[0].y);
	}

	kuVec2 points[2 * MAX_WINDING2D_POINTS];
	int num = 0;
	// Point k is where line k - 1 meets line k, which keeps the clockwise order of the edges.
	for (int k = 0; k < numPlanes; k++) {
		const kuVec3& prev = planes[(k + numPlanes - 1) % numPlanes];
		const kuVec3& cur = planes[k];
		// The crossing is written as s * prev + t * cur, and putting that into both line equations
		// gives a 2x2 system with determinant det. Lines (1, 0, -4) and (0, 1, -2) give s = 4 and
		// t = 2, the point (4, 2).
		const float h = prev.x * prev.x + prev.y * prev.y;
		const float g = cur.x * cur.x + cur.y * cur.y;
		const float f = prev.x * cur.x + prev.y * cur.y;
		const float det = h * g - f * f;
		if (std::fabs(det) < 1e-6f) {
			continue;  // parallel lines
		}
		const float s = (f * cur.z - g * prev.z) / det;
		const float t = (f * prev.z - h * cur.z) / det;
		points[num++] = kuVec2(s * prev.x + t * cur.x, s * prev.y + t * cur.y);
	}

	if (num > MAX_WINDING2D_POINTS) {
		// The exact region does not fit: take its bounding box, which still holds
		// every touching position, so the obstacle never shrinks.
		kuVec2 b[2];
		GetBounds(b);
		// The box maximum is taken off the lower side and the box minimum off the upper side. A
		// winding from 0 to 10 and a box from -1 to 2 give -2 to 11.
		const float minX = b[0].x - bounds[1].x;
		const float minY = b[0].y - bounds[1].y;
		const float maxX = b[1].x - bounds[0].x;
		const float maxY = b[1].y - bounds[0].y;
		numPoints = 4;
		// These corners run clockwise, as the rest of the class expects.
		p[0] = kuVec2(minX, minY);
		p[1] = kuVec2(minX, maxY);
		p[2] = kuVec2(maxX, maxY);
		p[3] = kuVec2(maxX, minY);
		return;
	}
	for (int i = 0; i < num; i++) {
		p[i] = points[i];
	}
	numPoints = num;
}

void kuWinding2D::Expand(const float d) {
	kuAssert(numPoints >= 0 && numPoints <= MAX_WINDING2D_POINTS);
	if (numPoints <= 0) {
		return;
	}
	// All offsets are computed before any point moves, since a moved point would change the
	// direction of the next edge.
	kuVec2 edgeOffsets[MAX_WINDING2D_POINTS];
	for (int i = 0; i < numPoints; i++) {
		const kuVec2 n = NormalizedVec2(EdgeNormal(p[i], p[(i + 1) % numPoints]));
		edgeOffsets[i] = kuVec2(d * n.x, d * n.y);
	}
	for (int i = 0; i < numPoints; i++) {
		const kuVec2& a = edgeOffsets[(i + numPoints - 1) % numPoints];
		const kuVec2& b = edgeOffsets[i];
		p[i].x += a.x + b.x;
		p[i].y += a.y + b.y;
	}
}

// The result tells which side holds the winding, and the caller owns whatever is handed out. A
// winding lying wholly on the line counts as back. Cutting happens in two passes, one that counts
// and one that writes, and both must apply the same rules for on points and side changes.
int kuWinding2D::Split(const kuVec3& plane, const float epsilon, kuWinding2D** front, kuWinding2D** back) const {
	kuAssert(numPoints >= 0 && numPoints <= MAX_WINDING2D_POINTS);
	float dists[MAX_WINDING2D_POINTS + 1];
	int sides[MAX_WINDING2D_POINTS + 1];
	int counts[3];

	*front = *back = nullptr;
	if (numPoints <= 0) {
		*back = Copy();
		return PLANE_SIDE_BACK;
	}
	Classify(*this, plane, epsilon, dists, sides, counts);

	if (!counts[PLANE_SIDE_FRONT]) {
		*back = Copy();
		return PLANE_SIDE_BACK;
	}
	if (!counts[PLANE_SIDE_BACK]) {
		*front = Copy();
		return PLANE_SIDE_FRONT;
	}

	// count first so that neither piece is written beyond its capacity
	int numFront = 0, numBack = 0;
	for (int i = 0; i < numPoints; i++) {
		if (sides[i] == PLANE_SIDE_ON) {
			numFront++;
			numBack++;
			continue;
		}
		if (sides[i] == PLANE_SIDE_FRONT) {
			numFront++;
		} else {
			numBack++;
		}
		if (sides[i + 1] != PLANE_SIDE_ON && sides[i + 1] != sides[i]) {
			numFront++;
			numBack++;
		}
	}
	// Sixteen points with 15 in front and one behind would need 15 + 2 = 17 in the front piece, so
	// such a cut is refused before anything is allocated.
	if (numFront > MAX_WINDING2D_POINTS || numBack > MAX_WINDING2D_POINTS) {
		kuLib::Printf("WARNING: kuWinding2D::Split: pieces exceed %d points\n", MAX_WINDING2D_POINTS);
		return PLANE_SIDE_CROSS;
	}

	kuWinding2D* f = NewWinding();
	kuWinding2D* b = NewWinding();
	if (f == nullptr || b == nullptr) {
		Mem_Free16(f);
		Mem_Free16(b);
		return PLANE_SIDE_CROSS;
	}
	for (int i = 0; i < numPoints; i++) {
		const kuVec2& p1 = p[i];
		// A point on the line belongs to both pieces and serves as the cut itself, so no extra
		// point is made on its edges.
		if (sides[i] == PLANE_SIDE_ON) {
			f->p[f->numPoints++] = p1;
			b->p[b->numPoints++] = p1;
			continue;
		}
		if (sides[i] == PLANE_SIDE_FRONT) {
			f->p[f->numPoints++] = p1;
		} else {
			b->p[b->numPoints++] = p1;
		}
		if (sides[i + 1] == PLANE_SIDE_ON || sides[i + 1] == sides[i]) {
			continue;
		}
		// always cut from the front end so both pieces get the same point
		const kuVec2& p2 = p[(i + 1) % numPoints];
		kuVec2 mid;
		// Distances of 3 and -1 give 3 / 4, so the cut lies three quarters of the way from the
		// front point. The two signs differ, so the divisor cannot be zero.
		if (sides[i] == PLANE_SIDE_FRONT) {
			mid = CutPoint(plane, p1, p2, dists[i] / (dists[i] - dists[i + 1]));
		} else {
			mid = CutPoint(plane, p2, p1, dists[i + 1] / (dists[i + 1] - dists[i]));
		}
		f->p[f->numPoints++] = mid;
		b->p[b->numPoints++] = mid;
	}
	*front = f;
	*back = b;
	return PLANE_SIDE_CROSS;
}

bool kuWinding2D::ClipInPlace(const kuVec3& plane, const float epsilon, const bool keepOn) {
	kuAssert(numPoints >= 0 && numPoints <= MAX_WINDING2D_POINTS);
	float dists[MAX_WINDING2D_POINTS + 1];
	int sides[MAX_WINDING2D_POINTS + 1];
	int counts[3] = {0, 0, 0};

	if (numPoints > 0) {
		Classify(*this, plane, epsilon, dists, sides, counts);
	}
	// With keepOn, a winding lying entirely on the line survives unchanged. An empty one also has
	// zero counts, so it returns true here and false without keepOn.
	if (keepOn && !counts[PLANE_SIDE_FRONT] && !counts[PLANE_SIDE_BACK]) {
		return true;
	}
	if (!counts[PLANE_SIDE_FRONT]) {
		numPoints = 0;
		return false;
	}
	if (!counts[PLANE_SIDE_BACK]) {
		return true;
	}

	// The result is gathered apart because the loop still reads the old points ahead of the one it
	// is writing, and because it may turn out too long to store.
	kuVec2 newPoints[kScratchPoints];
	int newNum = 0;
	for (int i = 0; i < numPoints; i++) {
		const kuVec2& p1 = p[i];
		if (sides[i] == PLANE_SIDE_ON) {
			newPoints[newNum++] = p1;
			continue;
		}
		if (sides[i] == PLANE_SIDE_FRONT) {
			newPoints[newNum++] = p1;
		}
		if (sides[i + 1] == PLANE_SIDE_ON || sides[i + 1] == sides[i]) {
			continue;
		}
		const kuVec2& p2 = p[(i + 1) % numPoints];
		// This works in both directions: distances of -1 and 3 give -1 / -4 = 0.25 from the back
		// point.
		newPoints[newNum++] = CutPoint(plane, p1, p2, dists[i] / (dists[i] - dists[i + 1]));
	}
	if (newNum > MAX_WINDING2D_POINTS) {
		return true;  // does not fit: keep the winding as it was
	}
	for (int i = 0; i < newNum; i++) {
		p[i] = newPoints[i];
	}
	numPoints = newNum;
	return true;
}

kuWinding2D* kuWinding2D::Copy() const {
	kuWinding2D* w = NewWinding();
	if (w != nullptr) {
		*w = *this;
	}
	return w;
}

// Turns clockwise into counter-clockwise, which flips the sign of GetArea and the direction of the
// edge normals.
kuWinding2D* kuWinding2D::Reverse() const {
	kuWinding2D* w = NewWinding();
	if (w != nullptr) {
		w->numPoints = numPoints;
		for (int i = 0; i < numPoints; i++) {
			w->p[numPoints - 1 - i] = p[i];
		}
	}
	return w;
}

// Sums a fan of triangles around p[0], each cross product being twice a triangle's area. The unit
// square (0,0), (0,1), (1,1), (1,0) sums to -2 and returns -1.
float kuWinding2D::GetArea() const {
	if (numPoints < 3) {
		return 0.0f;
	}
	float total = 0.0f;
	for (int i = 2; i < numPoints; i++) {
		const float d1x = p[i - 1].x - p[0].x, d1y = p[i - 1].y - p[0].y;
		const float d2x = p[i].x - p[0].x, d2y = p[i].y - p[0].y;
		total += d1x * d2y - d1y * d2x;
	}
	return total * 0.5f;
}

// This is the mean of the points, not the centroid of the area, so closely spaced points pull it
// towards them.
kuVec2 kuWinding2D::GetCenter() const {
	if (numPoints <= 0) {
		return kuVec2(0.0f, 0.0f);  // no points to average
	}
	float x = 0.0f, y = 0.0f;
	for (int i = 0; i < numPoints; i++) {
		x += p[i].x;
		y += p[i].y;
	}
	const float scale = 1.0f / static_cast<float>(numPoints);
	return kuVec2(x * scale, y * scale);
}

float kuWinding2D::GetRadius(const kuVec2& center) const {
	float radius = 0.0f;
	for (int i = 0; i < numPoints; i++) {
		const float dx = p[i].x - center.x, dy = p[i].y - center.y;
		// Squared distances are compared so that one root at the end is enough.
		const float r = dx * dx + dy * dy;
		if (r > radius) {
			radius = r;
		}
	}
	return kuMath::Sqrt(radius);
}

void kuWinding2D::GetBounds(kuVec2 bounds[2]) const {
	if (numPoints <= 0) {
		// Inverted bounds mark an empty winding: any finite point lies below the minimum and above
		// the maximum.
		bounds[0] = kuVec2(kuMath::INFINITY, kuMath::INFINITY);
		bounds[1] = kuVec2(-kuMath::INFINITY, -kuMath::INFINITY);
		return;
	}
	bounds[0] = bounds[1] = p[0];
	for (int i = 1; i < numPoints; i++) {
		if (p[i].x < bounds[0].x) {
			bounds[0].x = p[i].x;
		} else if (p[i].x > bounds[1].x) {
			bounds[1].x = p[i].x;
		}
		if (p[i].y < bounds[0].y) {
			bounds[0].y = p[i].y;
		} else if (p[i].y > bounds[1].y) {
			bounds[1].y = p[i].y;
		}
	}
}

// True when fewer than three edges are longer than 0.2, which includes an empty winding.
bool kuWinding2D::IsTiny() const {
	int edges = 0;
	for (int i = 0; i < numPoints; i++) {
		const kuVec2& a = p[i];
		const kuVec2& b = p[(i + 1) % numPoints];
		const float dx = b.x - a.x, dy = b.y - a.y;
		if (kuMath::Sqrt(dx * dx + dy * dy) > 0.2f) {
			if (++edges == 3) {
				return false;
			}
		}
	}
	return true;
}

bool kuWinding2D::IsHuge() const {
	for (int i = 0; i < numPoints; i++) {
		if (p[i].x >= 131072.0f || p[i].x <= -131072.0f) {
			return true;
		}
		if (p[i].y >= 131072.0f || p[i].y <= -131072.0f) {
			return true;
		}
	}
	return false;
}

void kuWinding2D::Print() const {
	for (int i = 0; i < numPoints; i++) {
		kuLib::Printf("(%5.1f, %5.1f)\n", p[i].x, p[i].y);
	}
}

float kuWinding2D::PlaneDistance(const kuVec3& plane) const {
	return PlaneDistanceOf(numPoints, [&](int i) { return LineDistance(plane, p[i]); });
}

int kuWinding2D::PlaneSide(const kuVec3& plane, const float epsilon) const {
	return PlaneSideOf(numPoints, epsilon, [&](int i) { return LineDistance(plane, p[i]); });
}

// The normal keeps the length of its edge, so the compared value is the distance times that
// length: on an edge 10 long, an epsilon of 1 allows 0.1. An empty winding has no edge to fail and
// returns true.
bool kuWinding2D::PointInside(const kuVec2& point, const float epsilon) const {
	for (int i = 0; i < numPoints; i++) {
		const kuVec2& a = p[i];
		const kuVec2 n = EdgeNormal(a, p[(i + 1) % numPoints]);
		if ((n.x * point.x + n.y * point.y) - (n.x * a.x + n.y * a.y) > epsilon) {
			return false;
		}
	}
	return true;
}

namespace {

// The first two edges that the line crosses, by their lines and their start point numbers.
int CrossingEdges(const kuWinding2D& w, const kuVec3& line, kuVec3 edgeLines[2], int edgeNums[2]) {
	float dists[MAX_WINDING2D_POINTS + 1];
	int sides[MAX_WINDING2D_POINTS + 1];
	int counts[3];
	Classify(w, line, 0.1f, dists, sides, counts);
	if (!counts[PLANE_SIDE_FRONT] || !counts[PLANE_SIDE_BACK]) {
		return 0;
	}
	int numEdges = 0;
	for (int i = 1; i <= w.numPoints && numEdges < 2; i++) {
		// Arriving at an on point is not counted, but leaving it is, so a line through a corner
		// counts that corner once. Sides front, on, back give edge 1 for the corner and edge 2 for
		// the way back to the front.
		if (sides[i] != PLANE_SIDE_ON && sides[i] != sides[i - 1]) {
			const kuVec2& a = w.p[i - 1];
			const kuVec2 n = EdgeNormal(a, w.p[i % w.numPoints]);
			edgeLines[numEdges] = kuVec3(n.x, n.y, -(n.x * a.x + n.y * a.y));
			edgeNums[numEdges] = i - 1;
			numEdges++;
		}
	}
	return numEdges;
}

}  // namespace

bool kuWinding2D::LineIntersection(const kuVec2& start, const kuVec2& end) const {
	if (numPoints <= 0) {
		return false;
	}
	const kuVec2 n = EdgeNormal(start, end);
	const kuVec3 line(n.x, n.y, -(n.x * start.x + n.y * start.y));
	kuVec3 edgeLines[2];
	int edgeNums[2];
	if (CrossingEdges(*this, line, edgeLines, edgeNums) < 2) {
		return false;
	}
	// Along the line, the inside is the stretch between the two crossed edges. The segment meets
	// it when each edge has at least one segment end on its inner side; a segment stopping short
	// has both ends outside the nearer edge. Equal start and end give a zero line that puts every
	// point on it, hence no crossing.
	const bool first = std::signbit(LineDistance(edgeLines[0], start)) || std::signbit(LineDistance(edgeLines[0], end));
	const bool second =
	    std::signbit(LineDistance(edgeLines[1], start)) || std::signbit(LineDistance(edgeLines[1], end));
	return first && second;
}

bool kuWinding2D::RayIntersection(const kuVec2& start, const kuVec2& dir, float& scale1, float& scale2,
                                  int* edgeNums) const {
	scale1 = scale2 = 0.0f;
	if (numPoints <= 0) {
		return false;
	}
	const kuVec3 line(-dir.y, dir.x, -(-dir.y * start.x + dir.x * start.y));
	kuVec3 edgeLines[2];
	int nums[2];
	if (CrossingEdges(*this, line, edgeLines, nums) < 2) {
		return false;
	}
	float den = dir.x * edgeLines[0].x + dir.y * edgeLines[0].y;
	if (den == 0.0f) {
		return false;
	}
	// The distance at start divided by its change per unit of dir gives the scale, and the
	// unnormalised edge length cancels out. From (-5, 0) along (1, 0), the edge line (-2, 0, -2)
	// gives -8 / -2 = 4, which is x = -1.
	scale1 = -LineDistance(edgeLines[0], start) / den;
	den = dir.x * edgeLines[1].x + dir.y * edgeLines[1].y;
	if (den == 0.0f) {
		return false;
	}
	scale2 = -LineDistance(edgeLines[1], start) / den;

	// Nearness ignores the sign, so a crossing behind start, with a negative scale, can come
	// first. The edge numbers swap along with the scales to stay paired.
	if (std::fabs(scale1) > std::fabs(scale2)) {
		const float s = scale1;
		scale1 = scale2;
		scale2 = s;
		const int e = nums[0];
		nums[0] = nums[1];
		nums[1] = e;
	}
	if (edgeNums != nullptr) {
		edgeNums[0] = nums[0];
		edgeNums[1] = nums[1];
	}
	return true;
}
