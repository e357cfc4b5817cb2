#ifndef KULIB_GEOMETRY_WINDING_H
#define KULIB_GEOMETRY_WINDING_H

// kuWinding: a convex polygon, an ordered loop of points (position and texture
// coordinates) running clockwise seen from the side its normal points to.
// - Storage: one Mem_Alloc16 block (tag 58) whose capacity is a multiple of 4
//   points; Clear frees it. Windings handed out by Copy, Reverse, Split and
//   TryMerge are heap objects of the same allocator, owned by the caller and
//   released with delete.
// - kuFixedWinding keeps at most MAX_POINTS_ON_WINDING points inside the
//   object and never touches the heap; asking it for more prints
//   "WARNING: kuFixedWinding -> MAX_POINTS_ON_WINDING overflowed\n" and the
//   operation drops its change.
// - Geometric tests use x, y, z only; copies carry all five values.
// - Not thread-safe: one winding belongs to one thread at a time.

#include <cstddef>

#include "kulib/math/Plane.h"
#include "kulib/math/Vector.h"

class kuBounds;

const int MAX_POINTS_ON_WINDING = 64;

// Default epsilon of the clips, splits, side tests, point equality and hulls.
const float ON_EPSILON = 0.1f;

// kuFixedWinding::Split could not hold one of the parts: this winding is
// unchanged and back is left empty.
const int WINDING_SPLIT_OVERFLOW = -1;

class kuWinding {
public:
	kuWinding() : numPoints(0), p(nullptr), allocedSize(0) {}
	// An empty winding with room for n points.
	explicit kuWinding(int n) : numPoints(0), p(nullptr), allocedSize(0) { EnsureCapacity(n, false); }
	kuWinding(const kuWinding& winding) : numPoints(0), p(nullptr), allocedSize(0) { *this = winding; }
	virtual ~kuWinding();

	// Takes the other's points; when they do not fit this winding becomes empty.
	kuWinding& operator=(const kuWinding& winding);

	// No range check.
	const kuVec5& operator[](int index) const { return p[index]; }
	kuVec5& operator[](int index) { return p[index]; }

	int GetNumPoints() const { return numPoints; }
	int GetAllocatedSize() const { return allocedSize; }

	// Frees the storage (a fixed winding only empties itself).
	virtual void Clear();
	// Room for n points, rounded up to a multiple of 4; keep copies the points
	// over. False when the storage cannot be had, the winding then unchanged.
	virtual bool ReAllocate(int n, bool keep = false);

	// ReAllocate only when n points do not fit.
	bool EnsureCapacity(int n, bool keep) { return n <= allocedSize ? true : ReAllocate(n, keep); }
	// False, count unchanged, when the storage cannot grow.
	bool SetNumPoints(int n);
	// False, point dropped, when the storage cannot grow.
	bool AddPoint(const kuVec5& point);
	bool AddPoint(const kuVec3& point);

	// ---- plane and cutting
	// A square of 4 points, 262144 from the centre, on the plane.
	void BaseForPlane(const kuVec3& normal, float dist);
	void BaseForPlane(const kuPlane& plane) { BaseForPlane(plane.Normal(), plane.Dist()); }
	// Keeps the part in front. Deletes this (heap) winding and returns null when
	// nothing is left; keepOn keeps a winding lying in the plane.
	kuWinding* Clip(const kuPlane& plane, float epsilon = ON_EPSILON, bool keepOn = false);
	// As Clip; false when nothing is left (the winding is then empty).
	bool ClipInPlace(const kuPlane& plane, float epsilon = ON_EPSILON, bool keepOn = false);
	// New heap windings through front and back (null where there is no part);
	// never PLANE_SIDE_ON. This winding is untouched.
	int Split(const kuPlane& plane, float epsilon, kuWinding** front, kuWinding** back) const;

	kuWinding* Copy() const;
	kuWinding* Reverse() const;
	void ReverseSelf();

	// ---- measures
	float GetArea() const;
	// Messages only with print; never fatal.
	bool Check(bool print = true) const;
	float GetRadius(const kuVec3& center) const;
	// Average of the points; the origin for an empty winding.
	kuVec3 GetCenter() const;
	// Zero normal and distance for fewer than 3 points.
	void GetPlane(kuVec3& normal, float& dist) const;
	// The normal cleaned of near-axial noise; all zero for fewer than 3 points.
	void GetPlane(kuPlane& plane) const;
	// The same plane from the centre GetCenter gave, for a caller that has it already.
	void GetPlane(const kuVec3& center, kuPlane& plane) const;
	// Cleared bounds for an empty winding.
	void GetBounds(kuBounds& bounds) const;

	// ---- hulls and merging (points clockwise seen along normal)
	void RemoveEqualPoints(float epsilon = ON_EPSILON);
	// Never leaves fewer than 3 points: false when a point in line with its
	// neighbours had to stay for that reason.
	bool RemoveColinearPoints(const kuVec3& normal, float epsilon = ON_EPSILON);
	// Grows this hull by the points of winding. False when the storage cannot hold them.
	bool AddToConvexHull(const kuWinding* winding, const kuVec3& normal, float epsilon = ON_EPSILON);
	// Grows this hull by one point (s = t = 0). False when the storage cannot hold it.
	bool AddToConvexHull(const kuVec3& point, const kuVec3& normal, float epsilon = ON_EPSILON);
	// A new heap winding joining the two along a shared edge, or null when they
	// share none or the join is not convex. Straight joints lose their point unless keep.
	kuWinding* TryMerge(const kuWinding& w, const kuVec3& normal, int keep = false) const;

	// ---- point edits; a bad index or spot is a fatal error
	void RemovePoint(int index);
	// False, winding unchanged, when the storage cannot grow.
	bool InsertPoint(const kuVec5& point, int spot);
	bool InsertPointIfOnEdge(const kuVec5& point, const kuPlane& plane, float epsilon = ON_EPSILON);

	// ---- queries
	// Fewer than 3 edges longer than 0.2.
	bool IsTiny() const;
	// A coordinate at or beyond 131072.
	bool IsHuge() const;
	void Print() const;
	// 0 when the plane cuts the winding, else the distance nearest the plane.
	float PlaneDistance(const kuPlane& plane) const;
	int PlaneSide(const kuPlane& plane, float epsilon = ON_EPSILON) const;
	bool PlanesConcave(const kuWinding& w2, const kuVec3& normal1, const kuVec3& normal2, float dist1,
	                   float dist2) const;
	bool PointInside(const kuVec3& normal, const kuVec3& point, float epsilon) const;
	bool LineIntersection(const kuPlane& windingPlane, const kuVec3& start, const kuVec3& end,
	                      bool backFaceCull = false) const;
	// scale: the ray parameter of the plane hit (0 for a ray along the plane).
	bool RayIntersection(const kuPlane& windingPlane, const kuVec3& start, const kuVec3& dir, float& scale,
	                     bool backFaceCull = false) const;

	static float TriangleArea(const kuVec3& a, const kuVec3& b, const kuVec3& c);

	// Heap windings live in Mem_Alloc16 blocks (tag 58).
	static void* operator new(size_t size);
	static void operator delete(void* ptr);

protected:
	int numPoints;
	kuVec5* p;
	int allocedSize;
};

class kuFixedWinding : public kuWinding {
public:
	kuFixedWinding() {
		p = data;
		allocedSize = MAX_POINTS_ON_WINDING;
	}
	explicit kuFixedWinding(int n) : kuFixedWinding() { EnsureCapacity(n, false); }
	kuFixedWinding(const kuFixedWinding& winding) : kuFixedWinding() { kuWinding::operator=(winding); }
	kuFixedWinding(const kuWinding& winding) : kuFixedWinding() { kuWinding::operator=(winding); }
	~kuFixedWinding() override;

	kuFixedWinding& operator=(const kuFixedWinding& winding) {
		kuWinding::operator=(winding);
		return *this;
	}
	kuFixedWinding& operator=(const kuWinding& winding) {
		kuWinding::operator=(winding);
		return *this;
	}

	void Clear() override { numPoints = 0; }
	// True for at most 64 points; otherwise the overflow warning and false.
	bool ReAllocate(int n, bool keep = false) override;

	using kuWinding::Split;
	// The front part stays here, the back part goes to back; nothing is
	// allocated. WINDING_SPLIT_OVERFLOW when a part would need more than 64 points.
	int Split(kuFixedWinding* back, const kuPlane& plane, float epsilon = ON_EPSILON);

protected:
	kuVec5 data[MAX_POINTS_ON_WINDING];
};

#endif
