/*
 * Cuts, measures, merges and grows convex polygons held as one array of points, each with a
 * position and s and t values. Points run clockwise when seen from the side the normal points to,
 * and the edge tests of the hull, merge and inside code depend on that order. A cut first sorts
 * the points into front, back and on, then builds its result in separate storage, so an abandoned
 * cut leaves the source whole. Storage grows through EnsureCapacity and ReAllocate, which
 * kuFixedWinding refuses beyond its inline room. Copy, Reverse, TryMerge and the two-output Split
 * hand new windings to the caller, who must delete them.
 */
#include "kulib/geometry/Winding.h"

#include <cmath>
#include <cstring>
#include <new>

#include "kulib/Heap.h"
#include "kulib/Lib.h"
#include "kulib/geometry/Bounds.h"
#include "kulib/geometry/PlaneSideOf.h"
#include "kulib/math/Math.h"

namespace {

const memTag_t kWindingTag = TAG_KULIB_WINDING;

const float EDGE_LENGTH = 0.2f;           // IsTiny
const float CHECK_SLACK = 0.1f;           // Check: on plane, degenerate edge, convexity
const float MERGE_EQUAL = 0.1f;           // TryMerge: shared points
const float CONTINUOUS_EPSILON = 0.005f;  // TryMerge: straight joints
const float CONCAVE_SLACK = 0.2f;         // PlanesConcave
const float PARALLEL_EPSILON = 0.0001f;   // LineIntersection
const float MAX_WORLD_COORD = 131072.0f;
// Twice MAX_WORLD_COORD, so an uncut square from BaseForPlane around the origin reaches past the
// limit that IsHuge and Check test against.
const float BASE_HALF_SIZE = 262144.0f;

int RoundCapacity(int n) {
	// Rounds up to a multiple of four: 0 stays 0, 4 stays 4 and 5 becomes 8.
	return (n + 3) & ~3;
}

// Working storage sized from the point count: on the stack for ordinary
// windings, on the heap only for very large ones. Out of memory is a fatal
// error: a clip without its storage would report success having done nothing.
template <class T>
class kuScratch {
public:
	// Heap elements are raw memory on which no constructor runs, so T has to be a plain type and
	// an element must be written before it is read.
	explicit kuScratch(int n) : ptr(local) {
		if (n > LOCAL) {
			ptr = static_cast<T*>(Mem_Alloc16(static_cast<uint64_t>(n) * sizeof(T), TAG_TEMP));
			if (ptr == nullptr) {
				ptr = local;  // nothing for the destructor to free
				Mem_OutOfMemory("kuWinding working storage", static_cast<uint64_t>(n) * sizeof(T));
			}
		}
	}
	~kuScratch() {
		if (ptr != local) {
			Mem_Free16(ptr);
		}
	}
	// A copied ptr would either point into the other object's local array or be freed twice.
	kuScratch(const kuScratch&) = delete;
	kuScratch& operator=(const kuScratch&) = delete;
	bool Ok() const { return ptr != nullptr; }
	T& operator[](int i) { return ptr[i]; }
	T* Ptr() { return ptr; }

private:
	// The margin covers the extra entry of classification_t and the four spare points of a cut, so
	// cutting a winding of up to MAX_POINTS_ON_WINDING points needs no heap for its working
	// storage.
	static const int LOCAL = MAX_POINTS_ON_WINDING + 8;
	T local[LOCAL];
	T* ptr;
};

// Distances and sides of every point, with a copy of the first after the last.
struct classification_t {
	kuScratch<float> dists;
	kuScratch<int> sides;
	int counts[3];

	// The repeated first entry lets the cutting loops read sides[i + 1] at the last point without
	// wrapping. The point array has no such copy, which is why those loops index it modulo
	// numPoints.
	classification_t(const kuWinding& w, const kuPlane& plane, float epsilon)
	    : dists(w.GetNumPoints() + 1), sides(w.GetNumPoints() + 1), counts{0, 0, 0} {
		if (!dists.Ok() || !sides.Ok()) {
			return;
		}
		const int n = w.GetNumPoints();
		float* d = dists.Ptr();
		int* s = sides.Ptr();
		for (int i = 0; i < n; i++) {
			const float dot = plane.Distance(w[i].ToVec3());
			// A point exactly epsilon away still counts as on the plane. The side doubles as an
			// index into counts, so these three constants must stay within 0 to 2.
			const int side = dot > epsilon ? PLANE_SIDE_FRONT : (dot < -epsilon ? PLANE_SIDE_BACK : PLANE_SIDE_ON);
			d[i] = dot;
			s[i] = side;
			counts[side]++;
		}
		if (n > 0) {
			d[n] = d[0];
			s[n] = s[0];
		}
	}
	bool Ok() { return dists.Ok() && sides.Ok(); }
};

// The point dot of the way from p1 to p2; axial planes put the cut exactly on them.
kuVec5 CutPoint(const kuVec5& p1, const kuVec5& p2, float dot, const kuPlane& plane) {
	// Interpolating along an axis could miss the plane by a rounding error, so that coordinate is
	// taken from the plane itself. The comparisons are exact: a normal component merely close to 1
	// takes the interpolated branch.
	kuVec5 mid;
	for (int j = 0; j < 3; j++) {
		if (plane[j] == 1.0f) {
			mid[j] = plane.Dist();
		} else if (plane[j] == -1.0f) {
			mid[j] = -plane.Dist();
		} else {
			mid[j] = p1[j] + dot * (p2[j] - p1[j]);
		}
	}
	mid.s = p1.s + dot * (p2.s - p1.s);
	mid.t = p1.t + dot * (p2.t - p1.t);
	return mid;
}

void CleanNormal(kuVec3& n) {
	n.FixDegenerateNormal();
}

// The hull of numHull points grown by pt: pt first, then the hull points that
// stay, written to newHull (room for numHull + 1). 0 when pt lies inside or
// adds nothing. unitDirs normalises the edges before taking their outward
// directions. dirs and seen have room for numHull entries.
int GrowHull(const kuVec5* hull, int numHull, const kuVec5& pt, const kuVec3& normal, float epsilon, bool unitDirs,
             kuVec3* dirs, bool* seen, kuVec5* newHull) {
	const kuVec3 point = pt.ToVec3();
	for (int j = 0; j < numHull; j++) {
		// With unitDirs, d below is a true distance and epsilon is in world units. Without it, d
		// is the distance times the edge length: a point 0.1 outside an edge of length 10 gives
		// 1.0, so the same epsilon is tighter on long edges. Both readings assume a unit normal.
		kuVec3 edgeDir = hull[(j + 1) % numHull].ToVec3() - hull[j].ToVec3();
		if (unitDirs) {
			edgeDir.Normalize();
		}
		// For clockwise points, normal x edge points out of the hull.
		dirs[j] = normal.Cross(edgeDir);
	}
	bool outside = false;
	for (int j = 0; j < numHull; j++) {
		const float d = (point - hull[j].ToVec3()) * dirs[j];
		if (d >= epsilon) {
			outside = true;
		}
		// Edges that pt is nearly in line with count as seen too, so a corner between such an edge
		// and a seen one is dropped instead of staying as an almost straight joint.
		seen[j] = d >= -epsilon;
	}
	if (!outside) {
		return 0;
	}
	int j;
	// Finds the last unseen edge before the run of seen ones. If every edge is seen there is no
	// such place, and the hull stays as it is.
	for (j = 0; j < numHull; j++) {
		if (!seen[j] && seen[(j + 1) % numHull]) {
			break;
		}
	}
	if (j >= numHull) {
		return 0;
	}
	int numNew = 0;
	newHull[numNew++] = pt;
	const int k = (j + 1) % numHull;
	// Corner m + 1 joins edges m and m + 1 and goes only if both are seen. For a square with
	// corners 0 to 3 and pt beyond edge 1 alone, j is 0 and k is 1, and the result is pt, 2, 3, 0,
	// 1: pt now sits between corners 1 and 2.
	for (int m = k; m < k + numHull; m++) {
		if (!seen[m % numHull] || !seen[(m + 1) % numHull]) {
			newHull[numNew++] = hull[(m + 1) % numHull];
		}
	}
	return numNew;
}

}  // namespace

/*
===============================================================================
    Storage
===============================================================================
*/

void* kuWinding::operator new(size_t size) {
	void* block = Mem_Alloc16(size, kWindingTag);
	// A throwing operator new must not return null, because the new expression would construct the
	// object there without a test. Copy, Reverse, Split and TryMerge rely on this and use the
	// result of new unchecked.
	if (block == nullptr) {
		throw std::bad_alloc();
	}
	return block;
}

void kuWinding::operator delete(void* ptr) {
	Mem_Free16(ptr);
}

kuWinding::~kuWinding() {
	Mem_Free16(p);
}

// Runs before ~kuWinding, which would otherwise pass the inline array to Mem_Free16.
kuFixedWinding::~kuFixedWinding() {
	p = nullptr;  // the inline storage is not the heap's
	allocedSize = 0;
}

kuWinding& kuWinding::operator=(const kuWinding& winding) {
	if (this == &winding) {
		return *this;
	}
	// The old points are about to be overwritten, so growth need not carry them over. If there is
	// no room the target ends up empty, not half copied.
	if (!EnsureCapacity(winding.numPoints, false)) {
		numPoints = 0;
		return *this;
	}
	if (winding.numPoints > 0) {
		memcpy(p, winding.p, static_cast<size_t>(winding.numPoints) * sizeof(kuVec5));
	}
	numPoints = winding.numPoints;
	return *this;
}

void kuWinding::Clear() {
	numPoints = 0;
	Mem_Free16(p);
	p = nullptr;
	allocedSize = 0;
}

bool kuWinding::ReAllocate(int n, bool keep) {
	const int capacity = RoundCapacity(n < 0 ? 0 : n);
	kuVec5* newPoints = nullptr;
	if (capacity > 0) {
		newPoints = static_cast<kuVec5*>(Mem_Alloc16(static_cast<uint64_t>(capacity) * sizeof(kuVec5), kWindingTag));
		if (newPoints == nullptr) {
			// the points stay as they were
			Mem_OutOfMemory("kuWinding::ReAllocate", static_cast<uint64_t>(capacity) * sizeof(kuVec5));
		}
	}
	// A smaller capacity cuts the point list: 10 points reallocated with keep for n = 5 get a
	// capacity of 8 and keep the first 8. The copy has to come before the old block is freed.
	if (keep && numPoints > 0) {
		const int kept = numPoints < capacity ? numPoints : capacity;
		memcpy(newPoints, p, static_cast<size_t>(kept) * sizeof(kuVec5));
		numPoints = kept;
	} else {
		numPoints = 0;  // the old points are not carried over
	}
	Mem_Free16(p);
	p = newPoints;
	allocedSize = capacity;
	return true;
}

bool kuFixedWinding::ReAllocate(int n, bool keep) {
	// The inline array already has its full size, so success moves nothing and the points stay in
	// place whatever keep says. kuFixedWinding::Split relies on that when it holds on to raw point
	// pointers.
	if (n > MAX_POINTS_ON_WINDING) {
		kuLib::Printf("WARNING: kuFixedWinding -> MAX_POINTS_ON_WINDING overflowed\n");
		return false;
	}
	return true;
}

bool kuWinding::SetNumPoints(int n) {
	// Points added by a larger count are not initialised here; the caller has to fill them in.
	if (n < 0 || !EnsureCapacity(n, true)) {
		return false;
	}
	numPoints = n;
	return true;
}

bool kuWinding::AddPoint(const kuVec5& point) {
	if (!EnsureCapacity(numPoints + 1, true)) {
		return false;
	}
	p[numPoints++] = point;
	return true;
}

bool kuWinding::AddPoint(const kuVec3& point) {
	return AddPoint(kuVec5(point.x, point.y, point.z, 0.0f, 0.0f));
}

/*
===============================================================================
    Plane and cutting
===============================================================================
*/

void kuWinding::BaseForPlane(const kuVec3& normal, float dist) {
	kuVec3 up;
	// A normal along z would make the horizontal vector below zero, with no direction to
	// normalise, so the x axis is used instead.
	if (normal.x * normal.x + normal.y * normal.y == 0.0f) {
		up.Set(1.0f, 0.0f, 0.0f);
	} else {
		up.Set(-normal.y, normal.x, 0.0f);
		up.Normalize();
	}
	// Has unit length only if normal does; together with org = normal * dist this makes a unit
	// normal a precondition.
	kuVec3 right = up.Cross(normal);
	up *= BASE_HALF_SIZE;
	right *= BASE_HALF_SIZE;
	const kuVec3 org = normal * dist;
	if (!EnsureCapacity(4, false)) {
		return;
	}
	numPoints = 4;
	// This order is clockwise around normal, so GetPlane on the result gives the same normal back.
	// For normal +z the corners run (+,+), (+,-), (-,-), (-,+) in x and y.
	const kuVec3 corners[4] = {org - right + up, org + right + up, org + right - up, org - right - up};
	for (int i = 0; i < 4; i++) {
		p[i] = kuVec5(corners[i].x, corners[i].y, corners[i].z, 0.0f, 0.0f);
	}
}

bool kuWinding::ClipInPlace(const kuPlane& plane, float epsilon, bool keepOn) {
	classification_t c(*this, plane, epsilon);
	if (!c.Ok()) {
		return true;  // no working storage: leave the winding as it is
	}
	// The result tells the caller whether to keep the winding, not whether it was cut. An empty
	// winding or one lying in the plane is kept only with keepOn; one that merely touches the
	// plane from behind is dropped either way.
	if (numPoints == 0) {
		return keepOn;
	}
	if (keepOn && c.counts[PLANE_SIDE_FRONT] == 0 && c.counts[PLANE_SIDE_BACK] == 0) {
		return true;
	}
	if (c.counts[PLANE_SIDE_FRONT] == 0) {
		numPoints = 0;
		return false;
	}
	if (c.counts[PLANE_SIDE_BACK] == 0) {
		return true;
	}

	// A plane crosses the outline of a convex winding at most twice, so four spare points are
	// enough; only a concave outline can run past them.
	const int maxpts = numPoints + 4;
	kuScratch<kuVec5> newPoints(maxpts);
	if (!newPoints.Ok()) {
		return true;
	}
	int newNumPoints = 0;
	for (int i = 0; i < numPoints; i++) {
		const kuVec5& p1 = p[i];
		if (newNumPoints + 1 > maxpts) {
			return true;  // not convex; left as it was
		}
		if (c.sides[i] == PLANE_SIDE_ON) {
			newPoints[newNumPoints++] = p1;
			continue;
		}
		if (c.sides[i] == PLANE_SIDE_FRONT) {
			newPoints[newNumPoints++] = p1;
		}
		// A new point is needed only where an edge runs strictly from one side to the other. If
		// the next point is on the plane, it is added in its own turn and a cut here would
		// duplicate it.
		if (c.sides[i + 1] == PLANE_SIDE_ON || c.sides[i + 1] == c.sides[i]) {
			continue;
		}
		if (newNumPoints + 1 > maxpts) {
			return true;
		}
		const kuVec5& p2 = p[(i + 1) % numPoints];
		// Keeping x >= 1 of a square with x from 0 to 4: the edge from x = 0 to x = 4 has
		// distances -1 and 3, so dot = -1 / (-1 - 3) = 0.25. The two ends lie on opposite sides
		// beyond epsilon, so for an epsilon of zero or more the divisor cannot be zero.
		const float dot = c.dists[i] / (c.dists[i] - c.dists[i + 1]);
		newPoints[newNumPoints++] = CutPoint(p1, p2, dot, plane);
	}
	// The result is complete in newPoints, so the old contents need not survive a reallocation.
	if (!EnsureCapacity(newNumPoints, false)) {
		return true;
	}
	memcpy(p, newPoints.Ptr(), static_cast<size_t>(newNumPoints) * sizeof(kuVec5));
	numPoints = newNumPoints;
	return true;
}

kuWinding* kuWinding::Clip(const kuPlane& plane, float epsilon, bool keepOn) {
	// May delete the object it is called on, so it is only for windings made with new, and the
	// caller must replace its pointer with the returned one.
	if (!ClipInPlace(plane, epsilon, keepOn)) {
		delete this;
		return nullptr;
	}
	return this;
}

int kuWinding::Split(const kuPlane& plane, float epsilon, kuWinding** front, kuWinding** back) const {
	*front = nullptr;
	*back = nullptr;
	classification_t c(*this, plane, epsilon);
	if (!c.Ok()) {
		*back = Copy();
		return PLANE_SIDE_BACK;
	}
	if (c.counts[PLANE_SIDE_FRONT] == 0) {
		// With every point in the plane, distances cannot decide. A winding facing the same way as
		// the plane goes to the front; an opposite one, or one with fewer than three points, goes
		// to the back.
		if (c.counts[PLANE_SIDE_BACK] == 0) {
			// In the plane: the side its own normal faces.
			kuPlane windingPlane;
			GetPlane(windingPlane);
			if (numPoints > 2 && windingPlane.Normal() * plane.Normal() > 0.0f) {
				*front = Copy();
				return PLANE_SIDE_FRONT;
			}
		}
		*back = Copy();
		return PLANE_SIDE_BACK;
	}
	if (c.counts[PLANE_SIDE_BACK] == 0) {
		*front = Copy();
		return PLANE_SIDE_FRONT;
	}

	const int maxpts = numPoints + 4;
	kuWinding* f = new kuWinding(maxpts);
	kuWinding* b = new kuWinding(maxpts);
	bool exceeded = false;
	// Both parts are written directly into storage reserved up front, so the limit is checked
	// against the estimate as well as the room really obtained.
	auto add = [&](kuWinding* w, const kuVec5& point) {
		if (w->numPoints >= maxpts || w->numPoints >= w->allocedSize) {
			exceeded = true;
			return;
		}
		w->p[w->numPoints++] = point;
	};
	for (int i = 0; i < numPoints; i++) {
		const kuVec5& p1 = p[i];
		if (c.sides[i] == PLANE_SIDE_ON) {
			add(f, p1);
			add(b, p1);
			continue;
		}
		add(c.sides[i] == PLANE_SIDE_FRONT ? f : b, p1);
		if (c.sides[i + 1] == PLANE_SIDE_ON || c.sides[i + 1] == c.sides[i]) {
			continue;
		}
		const kuVec5& p2 = p[(i + 1) % numPoints];
		// Always from the front point towards the back one, so both parts share the same cut.
		kuVec5 mid;
		// The fixed direction also matters between neighbours: two windings that walk the same
		// edge in opposite directions do the same arithmetic and get identical cut points, which
		// leaves no gap between them.
		if (c.sides[i] == PLANE_SIDE_FRONT) {
			mid = CutPoint(p1, p2, c.dists[i] / (c.dists[i] - c.dists[i + 1]), plane);
		} else {
			mid = CutPoint(p2, p1, c.dists[i + 1] / (c.dists[i + 1] - c.dists[i]), plane);
		}
		add(f, mid);
		add(b, mid);
	}
	if (exceeded) {
		delete f;
		delete b;
		kuLib::FatalError("kuWinding::Split: points exceeded estimate.");
	}
	*front = f;
	*back = b;
	return PLANE_SIDE_CROSS;
}

int kuFixedWinding::Split(kuFixedWinding* back, const kuPlane& plane, float epsilon) {
	// This winding keeps the front part and back receives the rest. When nothing crosses the
	// plane, neither winding is changed, so back then still holds its earlier contents.
	if (numPoints == 0) {
		return PLANE_SIDE_ON;
	}
	classification_t c(*this, plane, epsilon);
	if (c.counts[PLANE_SIDE_BACK] == 0) {
		return c.counts[PLANE_SIDE_FRONT] == 0 ? PLANE_SIDE_ON : PLANE_SIDE_FRONT;
	}
	if (c.counts[PLANE_SIDE_FRONT] == 0) {
		return PLANE_SIDE_BACK;
	}

	// Emptied before the points are read, so back must not be this winding itself.
	back->numPoints = 0;
	kuFixedWinding out;
	// Room for one more point in both parts; the overflow warning comes from ReAllocate.
	auto room = [&]() {
		return out.EnsureCapacity(out.numPoints + 1, true) && back->EnsureCapacity(back->numPoints + 1, true);
	};
	// A point adds at most two to either part, so a winding of up to half the room cannot overflow.
	const bool fits = 2 * numPoints <= out.allocedSize && 2 * numPoints <= back->allocedSize;
	const int* sides = c.sides.Ptr();
	const float* dists = c.dists.Ptr();
	kuVec5* front = out.p;
	kuVec5* behind = back->p;
	for (int i = 0; i < numPoints; i++) {
		const kuVec5& p1 = p[i];
		if (!fits && !room()) {
			// Only out and back have been written so far, so after an overflow this winding still
			// holds all its original points.
			back->numPoints = 0;
			return WINDING_SPLIT_OVERFLOW;
		}
		if (sides[i] == PLANE_SIDE_ON) {
			front[out.numPoints++] = p1;
			behind[back->numPoints++] = p1;
			continue;
		}
		if (sides[i] == PLANE_SIDE_FRONT) {
			front[out.numPoints++] = p1;
		} else {
			behind[back->numPoints++] = p1;
		}
		if (sides[i + 1] == PLANE_SIDE_ON || sides[i + 1] == sides[i]) {
			continue;
		}
		if (!fits && !room()) {
			back->numPoints = 0;
			return WINDING_SPLIT_OVERFLOW;
		}
		const kuVec5& p2 = p[(i + 1) % numPoints];
		const kuVec5 mid = CutPoint(p1, p2, dists[i] / (dists[i] - dists[i + 1]), plane);
		front[out.numPoints++] = mid;
		behind[back->numPoints++] = mid;
	}
	memcpy(p, out.p, static_cast<size_t>(out.numPoints) * sizeof(kuVec5));
	numPoints = out.numPoints;
	return PLANE_SIDE_CROSS;
}

kuWinding* kuWinding::Copy() const {
	kuWinding* w = new kuWinding(numPoints);
	if (w->allocedSize < numPoints) {
		return w;  // no storage: an empty copy
	}
	if (numPoints > 0) {
		memcpy(w->p, p, static_cast<size_t>(numPoints) * sizeof(kuVec5));
	}
	w->numPoints = numPoints;
	return w;
}

kuWinding* kuWinding::Reverse() const {
	kuWinding* w = new kuWinding(numPoints);
	if (w->allocedSize < numPoints) {
		return w;
	}
	// Reversing the order turns the winding over: GetPlane then gives the opposite normal.
	for (int i = 0; i < numPoints; i++) {
		w->p[numPoints - 1 - i] = p[i];
	}
	w->numPoints = numPoints;
	return w;
}

void kuWinding::ReverseSelf() {
	// With an odd count the middle point stays where it is: five points take two swaps.
	for (int i = 0; i < numPoints / 2; i++) {
		const kuVec5 v = p[i];
		p[i] = p[numPoints - 1 - i];
		p[numPoints - 1 - i] = v;
	}
}

/*
===============================================================================
    Measures
===============================================================================
*/

float kuWinding::GetArea() const {
	if (numPoints < 3) {
		return 0.0f;
	}
	float total = 0.0f;
	// A fan of triangles from the first point, summed as parallelograms and halved at the end. A 4
	// by 4 square gives 16 + 16 = 32, halved to 16. Lengths carry no sign, so the sum is the area
	// only for a convex outline.
	const kuVec3 base = p[0].ToVec3();
	for (int i = 2; i < numPoints; i++) {
		const kuVec3 d1 = p[i - 1].ToVec3() - base;
		const kuVec3 d2 = p[i].ToVec3() - base;
		total += d1.Cross(d2).Length();
	}
	return total * 0.5f;
}

kuVec3 kuWinding::GetCenter() const {
	kuVec3 center(0.0f, 0.0f, 0.0f);
	if (numPoints == 0) {
		return center;
	}
	for (int i = 0; i < numPoints; i++) {
		center += p[i].ToVec3();
	}
	// The mean of the corners, not the centroid of the area: extra points along one edge pull it
	// towards that edge.
	return center * (1.0f / static_cast<float>(numPoints));
}

float kuWinding::GetRadius(const kuVec3& center) const {
	float radius = 0.0f;
	for (int i = 0; i < numPoints; i++) {
		// Squared distances order the same way as distances, so one square root at the end is
		// enough.
		const float r = (p[i].ToVec3() - center).LengthSqr();
		if (r > radius) {
			radius = r;
		}
	}
	return kuMath::Sqrt(radius);
}

void kuWinding::GetPlane(kuVec3& normal, float& dist) const {
	if (numPoints < 3) {
		normal.Zero();
		dist = 0.0f;
		return;
	}
	// Using the centre instead of the third point copes with three points in a row on one line, as
	// the centre of a convex winding with area lies off its edges. Taking v2 x v1 is what ties the
	// normal to clockwise order.
	const kuVec3 center = GetCenter();
	const kuVec3 v1 = p[0].ToVec3() - center;
	const kuVec3 v2 = p[1].ToVec3() - center;
	normal = v2.Cross(v1);
	normal.Normalize();
	dist = p[0].ToVec3() * normal;
}

void kuWinding::GetPlane(kuPlane& plane) const {
	if (numPoints < 3) {
		plane.Zero();
		return;
	}
	GetPlane(GetCenter(), plane);
}

void kuWinding::GetPlane(const kuVec3& center, kuPlane& plane) const {
	if (numPoints < 3) {
		plane.Zero();
		return;
	}
	const kuVec3 v1 = p[0].ToVec3() - center;
	const kuVec3 v2 = p[1].ToVec3() - center;
	kuVec3 normal = v2.Cross(v1);
	normal.Normalize();
	CleanNormal(normal);
	plane.SetNormal(normal);
	// The plane stores the negated distance, unlike the dist of the other GetPlane, for which
	// normal * x == dist.
	plane.d = -(normal * p[0].ToVec3());
}

void kuWinding::GetBounds(kuBounds& bounds) const {
	if (numPoints == 0) {
		bounds.Clear();
		return;
	}
	// Both corners start at the same point, so the minimum never exceeds the maximum and a
	// coordinate can extend only one of them; hence the else.
	bounds[0] = bounds[1] = p[0].ToVec3();
	for (int i = 1; i < numPoints; i++) {
		for (int j = 0; j < 3; j++) {
			if (p[i][j] < bounds[0][j]) {
				bounds[0][j] = p[i][j];
			} else if (p[i][j] > bounds[1][j]) {
				bounds[1][j] = p[i][j];
			}
		}
	}
}

bool kuWinding::Check(bool print) const {
	if (numPoints < 3) {
		kuLib::PrintfIf(print, "kuWinding::Check: only %i points.", numPoints);
		return false;
	}
	const float area = GetArea();
	if (area < 1.0f) {
		kuLib::PrintfIf(print, "kuWinding::Check: tiny area: %f", static_cast<double>(area));
		return false;
	}
	kuPlane plane;
	GetPlane(plane);
	for (int i = 0; i < numPoints; i++) {
		const kuVec3 p1 = p[i].ToVec3();
		for (int j = 0; j < 3; j++) {
			if (p1[j] >= MAX_WORLD_COORD || p1[j] <= -MAX_WORLD_COORD) {
				// Adding j to 'X' prints the axis letter: 0, 1 and 2 give X, Y and Z.
				kuLib::PrintfIf(print, "kuWinding::Check: point %d outside world %c-axis: %f", i, 'X' + j,
				                static_cast<double>(p1[j]));
				return false;
			}
		}
		const int j = i + 1 == numPoints ? 0 : i + 1;
		const float d = plane.Distance(p1);
		if (d < -CHECK_SLACK || d > CHECK_SLACK) {
			kuLib::PrintfIf(print, "kuWinding::Check: point %d off plane.", i);
			return false;
		}
		const kuVec3 p2 = p[j].ToVec3();
		const kuVec3 dir = p2 - p1;
		// Has to come before the edge normal is normalised, since a zero edge has no direction.
		if (dir.Length() < CHECK_SLACK) {
			kuLib::PrintfIf(print, "kuWinding::Check: edge %d is degenerate.", i);
			return false;
		}
		kuVec3 edgeNormal = plane.Normal().Cross(dir);
		edgeNormal.Normalize();
		// The edge normal points outward, so a convex winding has no point beyond this line. The
		// slack lets a point lie up to 0.1 outside.
		const float edgeDist = p1 * edgeNormal + CHECK_SLACK;
		for (int k = 0; k < numPoints; k++) {
			if (k == i) {
				continue;
			}
			if (p[k].ToVec3() * edgeNormal > edgeDist) {
				kuLib::PrintfIf(print, "kuWinding::Check: non-convex.");
				return false;
			}
		}
	}
	return true;
}

/*
===============================================================================
    Hulls and merging
===============================================================================
*/

void kuWinding::RemoveEqualPoints(float epsilon) {
	const float epsilonSqr = epsilon * epsilon;
	for (int i = 0; i < numPoints; i++) {
		// Each point is compared with its predecessor, the first with the last. No minimum count
		// is kept: if all points coincide and epsilon is above zero, the last one left is compared
		// with itself and removed too.
		const kuVec3 prev = p[(i + numPoints - 1) % numPoints].ToVec3();
		if ((p[i].ToVec3() - prev).LengthSqr() >= epsilonSqr) {
			continue;
		}
		numPoints--;
		for (int j = i; j < numPoints; j++) {
			p[j] = p[j + 1];
		}
		// The next point has moved into slot i and must be tested as well, now against the same
		// predecessor.
		i--;
	}
}

bool kuWinding::RemoveColinearPoints(const kuVec3& normal, float epsilon) {
	if (numPoints <= 3) {
		return true;
	}
	for (int i = 0; i < numPoints; i++) {
		const kuVec3 prev = p[(i + numPoints - 1) % numPoints].ToVec3();
		const kuVec3 next = p[(i + 1) % numPoints].ToVec3();
		const kuVec3 cur = p[i].ToVec3();
		// Lies in the plane, at right angles to the edge from prev to cur. If next is within
		// epsilon of that edge's line, cur adds no corner and is dropped.
		kuVec3 edgeNormal = (cur - prev).Cross(normal);
		edgeNormal.Normalize();
		const float dist = edgeNormal * cur;
		if (kuMath::Fabs(edgeNormal * next - dist) > epsilon) {
			continue;
		}
		// A polygon needs three points even when they all lie on one line.
		if (numPoints <= 3) {
			// False means the three points left are colinear within epsilon; points removed
			// earlier stay removed.
			return false;
		}
		numPoints--;
		for (int j = i; j < numPoints; j++) {
			p[j] = p[j + 1];
		}
		i--;
	}
	return true;
}

bool kuWinding::AddToConvexHull(const kuWinding* winding, const kuVec3& normal, float epsilon) {
	if (winding == nullptr) {
		return true;
	}
	// Each added point grows the hull by at most one, so storage for the sum serves the whole loop
	// and p need not move inside it.
	const int maxPts = numPoints + winding->numPoints;
	if (!EnsureCapacity(maxPts, true)) {
		return false;
	}
	kuScratch<kuVec3> hullDirs(maxPts);
	kuScratch<bool> hullSide(maxPts);
	kuScratch<kuVec5> newHull(maxPts);
	if (!hullDirs.Ok() || !hullSide.Ok() || !newHull.Ok()) {
		return false;
	}
	for (int i = 0; i < winding->numPoints; i++) {
		// An empty hull has no edges to grow from, so nothing is added and the result is still
		// true. The single-point overload is the one that can start from nothing.
		if (numPoints == 0) {
			break;
		}
		const int numNew =
		    GrowHull(p, numPoints, winding->p[i], normal, epsilon, true, hullDirs.Ptr(), hullSide.Ptr(), newHull.Ptr());
		if (numNew == 0) {
			continue;
		}
		memcpy(p, newHull.Ptr(), static_cast<size_t>(numNew) * sizeof(kuVec5));
		numPoints = numNew;
	}
	return true;
}

bool kuWinding::AddToConvexHull(const kuVec3& point, const kuVec3& normal, float epsilon) {
	const kuVec5 newPoint(point.x, point.y, point.z, 0.0f, 0.0f);
	switch (numPoints) {
		case 0:
			// A fresh winding has no storage yet: grow it before writing.
			if (!EnsureCapacity(1, true)) {
				return false;
			}
			p[0] = newPoint;
			numPoints = 1;
			return true;
		case 1:
			if (p[0].ToVec3().Compare(point, epsilon)) {
				return true;
			}
			if (!EnsureCapacity(2, true)) {
				return false;
			}
			p[1] = newPoint;
			numPoints = 2;
			return true;
		case 2: {
			if (p[0].ToVec3().Compare(point, epsilon) || p[1].ToVec3().Compare(point, epsilon)) {
				return true;
			}
			const kuVec3 cross = (point - p[0].ToVec3()).Cross(p[1].ToVec3() - p[0].ToVec3());
			// Two points and a third exactly on their line enclose no area. The new point is
			// ignored even if it lies beyond the ends of the pair.
			if (cross.x == 0.0f && cross.y == 0.0f && cross.z == 0.0f) {
				return true;
			}
			if (!EnsureCapacity(3, true)) {
				return false;
			}
			// The first triangle fixes the clockwise order that GrowHull depends on later; if the
			// new point lies on the other side, it goes between the two old ones.
			if (cross * normal > 0.0f) {
				p[2] = newPoint;
			} else {
				p[2] = p[1];
				p[1] = newPoint;
			}
			numPoints = 3;
			return true;
		}
		default:
			break;
	}

	const int numHull = numPoints;
	kuScratch<kuVec3> hullDirs(numHull);
	kuScratch<bool> hullSide(numHull);
	kuScratch<kuVec5> newHull(numHull + 1);
	if (!hullDirs.Ok() || !hullSide.Ok() || !newHull.Ok()) {
		return false;
	}
	const int numNew =
	    GrowHull(p, numHull, newPoint, normal, epsilon, false, hullDirs.Ptr(), hullSide.Ptr(), newHull.Ptr());
	if (numNew == 0) {
		return true;
	}
	// p was an input of GrowHull, so it may be replaced only now that newHull holds the whole
	// result.
	if (!EnsureCapacity(numNew, false)) {
		return false;
	}
	memcpy(p, newHull.Ptr(), static_cast<size_t>(numNew) * sizeof(kuVec5));
	numPoints = numNew;
	return true;
}

kuWinding* kuWinding::TryMerge(const kuWinding& w, const kuVec3& planenormal, int keep) const {
	const kuWinding* f1 = this;
	const kuWinding* f2 = &w;
	const int n1 = f1->numPoints;
	const int n2 = f2->numPoints;
	int i = 0;
	int j = 0;
	bool found = false;
	// Both windings must lie in one plane and turn the same way around planenormal. A shared edge
	// then runs in opposite directions, so p1 is matched with p4 and p2 with p3.
	for (i = 0; i < n1 && !found; i++) {
		const kuVec3 p1 = f1->p[i].ToVec3();
		const kuVec3 p2 = f1->p[(i + 1) % n1].ToVec3();
		for (j = 0; j < n2; j++) {
			const kuVec3 p3 = f2->p[j].ToVec3();
			const kuVec3 p4 = f2->p[(j + 1) % n2].ToVec3();
			if (p1.Compare(p4, MERGE_EQUAL) && p2.Compare(p3, MERGE_EQUAL)) {
				found = true;
				break;
			}
		}
	}
	if (!found) {
		return nullptr;
	}
	i--;  // the loop moved past the match

	const kuVec3 p1 = f1->p[i].ToVec3();
	const kuVec3 p2 = f1->p[(i + 1) % n1].ToVec3();

	// First joint, at p1.
	kuVec3 back = f1->p[(i + n1 - 1) % n1].ToVec3();
	// Points outward from the edge of f1 that ends at p1, so dot is how far the next point of f2
	// lies outside that edge's line. Positive means a concave joint and no merge, clearly negative
	// a real corner, and near zero a straight joint whose point can go.
	kuVec3 normal = planenormal.Cross(p1 - back);
	normal.Normalize();
	back = f2->p[(j + 2) % n2].ToVec3();
	float dot = (back - p1) * normal;
	if (dot > CONTINUOUS_EPSILON) {
		return nullptr;
	}
	const bool keep1 = dot < -CONTINUOUS_EPSILON;

	// Second joint, at p2.
	back = f1->p[(i + 2) % n1].ToVec3();
	// The same test at the other end, with the edge of f1 that leaves p2 and the point of f2 that
	// precedes the shared edge.
	normal = planenormal.Cross(back - p2);
	normal.Normalize();
	back = f2->p[(j + n2 - 1) % n2].ToVec3();
	dot = (back - p2) * normal;
	if (dot > CONTINUOUS_EPSILON) {
		return nullptr;
	}
	const bool keep2 = dot < -CONTINUOUS_EPSILON;

	kuWinding* merged = new kuWinding(n1 + n2);
	// Copies f1 from p2 round to the point before p1; the loop after it copies f2 from p1 round to
	// the point before p2. Each shared corner is thus taken once. Two squares side by side give 3
	// + 3 = 6 points, or 4 when keep is zero and both straight joints are dropped.
	for (int k = (i + 1) % n1; k != i; k = (k + 1) % n1) {
		if (!keep && k == (i + 1) % n1 && !keep2) {
			continue;
		}
		merged->p[merged->numPoints++] = f1->p[k];
	}
	for (int l = (j + 1) % n2; l != j; l = (l + 1) % n2) {
		if (!keep && l == (j + 1) % n2 && !keep1) {
			continue;
		}
		merged->p[merged->numPoints++] = f2->p[l];
	}
	return merged;
}

/*
===============================================================================
    Point edits
===============================================================================
*/

void kuWinding::RemovePoint(int index) {
	if (index < 0 || index >= numPoints) {
		kuLib::FatalError("kuWinding::removePoint: point out of range");
	}
	numPoints--;
	for (int i = index; i < numPoints; i++) {
		p[i] = p[i + 1];
	}
}

bool kuWinding::InsertPoint(const kuVec5& point, int spot) {
	if (spot > numPoints) {
		kuLib::FatalError("kuWinding::insertPoint: spot > numPoints");
	}
	if (spot < 0) {
		kuLib::FatalError("kuWinding::insertPoint: spot < 0");
	}
	if (!EnsureCapacity(numPoints + 1, true)) {
		return false;
	}
	// Runs from the end downwards so that no point is overwritten before it has moved. A spot
	// equal to numPoints moves nothing and appends.
	for (int i = numPoints; i > spot; i--) {
		p[i] = p[i - 1];
	}
	p[spot] = point;
	numPoints++;
	return true;
}

bool kuWinding::InsertPointIfOnEdge(const kuVec5& point, const kuPlane& plane, float epsilon) {
	const kuVec3 pt = point.ToVec3();
	if (kuMath::Fabs(plane.Distance(pt)) > epsilon) {
		return false;
	}
	for (int i = 0; i < numPoints; i++) {
		const kuVec3 p1 = p[i].ToVec3();
		const kuVec3 p2 = p[(i + 1) % numPoints].ToVec3();
		// Lies in the plane at right angles to the edge and is normalised, so epsilon below is a
		// distance from the edge's line.
		kuVec3 normal = (p2 - p1).Cross(plane.Normal());
		normal.Normalize();
		const float dist = normal * p1;
		if (kuMath::Fabs(normal * pt - dist) > epsilon) {
			continue;
		}
		// The unit direction from p1 to p2. On an edge of length 10, a point 4 along has d1 = 4
		// and d2 = -6 and is inserted after p1. A point on the line but beyond either end matches
		// neither case, and the search goes on with the next edge.
		const kuVec3 along = plane.Normal().Cross(normal);
		const float d1 = along * pt - along * p1;
		if (d1 >= epsilon) {
			const float d2 = along * pt - along * p2;
			if (d2 <= -epsilon) {
				return InsertPoint(point, i + 1);
			}
			if (d2 < epsilon) {
				return false;  // at p2
			}
		} else if (d1 > -epsilon) {
			return false;  // at p1
		}
	}
	return false;
}

/*
===============================================================================
    Queries
===============================================================================
*/

bool kuWinding::IsTiny() const {
	// A polygon needs three edges of real length to cover any area, so the third long one settles
	// the answer. An empty winding counts as tiny.
	int edges = 0;
	for (int i = 0; i < numPoints; i++) {
		const kuVec3 delta = p[(i + 1) % numPoints].ToVec3() - p[i].ToVec3();
		if (delta.Length() > EDGE_LENGTH) {
			if (++edges == 3) {
				return false;
			}
		}
	}
	return true;
}

bool kuWinding::IsHuge() const {
	// One coordinate at or past the limit is enough, so a BaseForPlane square around the origin is
	// huge until it has been cut down.
	for (int i = 0; i < numPoints; i++) {
		for (int j = 0; j < 3; j++) {
			if (p[i][j] <= -MAX_WORLD_COORD || p[i][j] >= MAX_WORLD_COORD) {
				return true;
			}
		}
	}
	return false;
}

void kuWinding::Print() const {
	for (int i = 0; i < numPoints; i++) {
		kuLib::Printf("(%5.1f, %5.1f, %5.1f)\n", static_cast<double>(p[i].x), static_cast<double>(p[i].y),
		              static_cast<double>(p[i].z));
	}
}

float kuWinding::PlaneDistance(const kuPlane& plane) const {
	return PlaneDistanceOf(numPoints, [&](int i) { return plane.Distance(p[i].ToVec3()); });
}

int kuWinding::PlaneSide(const kuPlane& plane, float epsilon) const {
	return PlaneSideOf(numPoints, epsilon, [&](int i) { return plane.Distance(p[i].ToVec3()); });
}

bool kuWinding::PlanesConcave(const kuWinding& w2, const kuVec3& normal1, const kuVec3& normal2, float dist1,
                              float dist2) const {
	// Each winding is tested against the other's plane. One point more than the slack in front of
	// it means the two faces bend towards each other; coplanar faces give false. The distances are
	// in the normal * x == dist form, not the negated d of kuPlane.
	for (int i = 0; i < numPoints; i++) {
		if (normal2 * p[i].ToVec3() - dist2 > CONCAVE_SLACK) {
			return true;
		}
	}
	for (int i = 0; i < w2.numPoints; i++) {
		if (normal1 * w2.p[i].ToVec3() - dist1 > CONCAVE_SLACK) {
			return true;
		}
	}
	return false;
}

bool kuWinding::PointInside(const kuVec3& normal, const kuVec3& point, float epsilon) const {
	for (int i = 0; i < numPoints; i++) {
		const kuVec3 p1 = p[i].ToVec3();
		const kuVec3 p2 = p[(i + 1) % numPoints].ToVec3();
		// Points inward and keeps the length of the edge, so epsilon is scaled by it: on an edge
		// of length 10 with a unit normal, an epsilon of 0.5 admits points up to 0.05 outside.
		// Height above the plane has no effect, so callers bring the point into the plane first if
		// that matters.
		const kuVec3 edgeNormal = (p2 - p1).Cross(normal);
		if ((point - p1) * edgeNormal < -epsilon) {
			return false;
		}
	}
	return true;
}

bool kuWinding::LineIntersection(const kuPlane& windingPlane, const kuVec3& start, const kuVec3& end,
                                 bool backFaceCull) const {
	const float front = windingPlane.Distance(start);
	const float back = windingPlane.Distance(end);
	// Only ends strictly on the same side are rejected; a segment that just touches the plane goes
	// on to the inside test.
	if (front < 0.0f && back < 0.0f) {
		return false;
	}
	if (front > 0.0f && back > 0.0f) {
		return false;
	}
	if (backFaceCull && front < 0.0f) {
		return false;
	}
	kuVec3 mid;
	// Past the tests above the two distances never share a sign, so a tiny difference means both
	// ends are almost in the plane, and end will do without a division by nearly zero. Otherwise
	// distances of 3 and -1 place mid at 3 / 4 of the way.
	if (kuMath::Fabs(front - back) < PARALLEL_EPSILON) {
		mid = end;
	} else {
		mid = start + (end - start) * (front / (front - back));
	}
	return PointInside(windingPlane.Normal(), mid, 0.0f);
}

bool kuWinding::RayIntersection(const kuPlane& windingPlane, const kuVec3& start, const kuVec3& dir, float& scale,
                                bool backFaceCull) const {
	scale = 0.0f;
	bool side = false;
	for (int i = 0; i < numPoints; i++) {
		const kuVec3 p1 = p[i].ToVec3();
		const kuVec3 p2 = p[(i + 1) % numPoints].ToVec3();
		// Which way the ray passes the edge line.
		const bool edgeSide = dir * (p2 - p1).Cross(p1 - start) > 0.0f;
		// The line passes through the winding only if it goes by all edges on the same side, so
		// the first disagreement ends the search.
		if (i > 0 && edgeSide != side) {
			return false;
		}
		side = edgeSide;
	}
	if (backFaceCull && !side) {
		return false;
	}
	const float dn = dir * windingPlane.Normal();
	// A line parallel to the plane has no single crossing point, so scale stays 0.
	if (dn == 0.0f) {
		return true;
	}
	// Measured in lengths of dir, which need not be a unit vector: a start 5 in front with dn = -1
	// gives 5. It is negative when the plane lies behind start, and the result is still true.
	scale = -windingPlane.Distance(start) / dn;
	return true;
}

float kuWinding::TriangleArea(const kuVec3& a, const kuVec3& b, const kuVec3& c) {
	// Half the parallelogram spanned by two sides; the order of the corners does not matter, and
	// colinear corners give 0.
	return (b - a).Cross(c - a).Length() * 0.5f;
}
