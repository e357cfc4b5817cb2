#ifndef KULIB_GEOMETRY_WINDING2D_H
#define KULIB_GEOMETRY_WINDING2D_H

// A convex polygon in the plane of at most MAX_WINDING2D_POINTS points, held
// by value. Points run clockwise with x right and y up: the inside is where
// every edge line is <= 0. A 2D line (a, b, c) stands for a*x + b*y + c = 0,
// positive on its front. Producers filling p directly keep numPoints <= 16.
// Copy, Reverse and Split hand out new windings (memory tag 58) that the
// caller releases with Mem_Free16.

#include "kulib/math/Vector.h"

static const int MAX_WINDING2D_POINTS = 16;

class kuWinding2D {
public:
	int numPoints = 0;
	kuVec2 p[MAX_WINDING2D_POINTS];

	kuWinding2D() = default;

	// Becomes the set of box origins at which the box touches the winding.
	// When that region needs more than 16 points it becomes the region's bounding box.
	void ExpandForAxialBox(const kuVec2 bounds[2]);
	// Moves every edge outward by d.
	void Expand(const float d);

	// Both outputs are null unless set. A cut whose piece would exceed 16 points
	// is refused with a warning: both outputs stay null and the result is PLANE_SIDE_CROSS.
	int Split(const kuVec3& plane, const float epsilon, kuWinding2D** front, kuWinding2D** back) const;
	// Keeps the front part; false when nothing is left. A result that would exceed
	// 16 points leaves the winding as it was (true).
	bool ClipInPlace(const kuVec3& plane, const float epsilon, const bool keepOn);

	kuWinding2D* Copy() const;
	kuWinding2D* Reverse() const;

	// Signed: negative for the clockwise order of a proper winding.
	float GetArea() const;
	// The origin for an empty winding.
	kuVec2 GetCenter() const;
	float GetRadius(const kuVec2& center) const;
	void GetBounds(kuVec2 bounds[2]) const;

	bool IsTiny() const;
	bool IsHuge() const;  // a coordinate beyond +-131072
	void Print() const;

	// Nearest distance when wholly on one side, 0 when crossing.
	float PlaneDistance(const kuVec3& plane) const;
	int PlaneSide(const kuVec3& plane, const float epsilon) const;

	bool PointInside(const kuVec2& point, const float epsilon) const;
	bool LineIntersection(const kuVec2& start, const kuVec2& end) const;
	// scale1 is the crossing nearer to start; edgeNums, when given, receives the two edge numbers.
	bool RayIntersection(const kuVec2& start, const kuVec2& dir, float& scale1, float& scale2,
	                     int* edgeNums = nullptr) const;
};

// The axial line through the corner point between an edge on line1 and the next on line2, if the corner needs one.
bool GetAxialBevel(const kuVec3& plane1, const kuVec3& plane2, const kuVec2& point, kuVec3& bevel);

#endif
