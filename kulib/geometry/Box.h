#ifndef KULIB_GEOMETRY_BOX_H
#define KULIB_GEOMETRY_BOX_H

// Oriented box: a centre, three half sizes and three orthonormal axes (the
// rows of axis). A box-frame point q lies at center + q * axis. A box whose
// extents.x is negative is cleared (empty): growth treats it as empty and
// ignores its centre and axes. Plain value type; no operation reports errors.

#include "kulib/geometry/Bounds.h"
#include "kulib/math/Matrix.h"
#include "kulib/math/Plane.h"
#include "kulib/math/Vector.h"

class kuBox {
public:
	kuVec3 center;
	kuVec3 extents;  // half sizes along the three axes
	kuMat3 axis;     // row i is the unit vector of box axis i

	kuBox() = default;
	kuBox(const kuVec3& center_, const kuVec3& extents_, const kuMat3& axis_)
	    : center(center_), extents(extents_), axis(axis_) {}
	// Bounds of a local frame placed by origin and axis.
	kuBox(const kuBounds& bounds, const kuVec3& origin, const kuMat3& axis_) {
		const kuVec3 c = bounds.GetCenter();
		center = origin + c * axis_;
		extents = bounds[1] - c;
		axis = axis_;
	}

	void Clear() { extents.Set(-1.0f, -1.0f, -1.0f); }
	bool IsCleared() const { return extents.x < 0.0f; }

	// True when the box changed. Grows to the smaller of the current and a re-oriented candidate.
	bool AddPoint(const kuVec3& v);
	// True when the box changed. Picks the smallest of four candidate orientations.
	bool AddBox(const kuBox& a);

	// Signed distance to the plane; 0 when the plane cuts the box.
	float PlaneDistance(const kuPlane& plane) const;
	// PLANE_SIDE_FRONT, PLANE_SIDE_BACK or PLANE_SIDE_CROSS (never ON).
	int PlaneSide(const kuPlane& plane, float epsilon) const;

	// Separating-axis test; touching boxes intersect.
	bool IntersectsBox(const kuBox& a) const;
	// The segment touches the box.
	bool LineIntersection(const kuVec3& start, const kuVec3& end) const;
	// The line start + s * dir meets the box; scale1 and scale2 are the entry and exit parameters.
	bool RayIntersection(const kuVec3& start, const kuVec3& dir, float& scale1, float& scale2) const;

	// Fit along the principal axes of the points; count must be at least 1.
	void FromPoints(const kuVec3* points, int numPoints);
	// The eight corners: minimum face of axis 2 first, each face (-,-), (+,-), (+,+), (-,+).
	void ToPoints(kuVec3 points[8]) const;

	// Silhouette corners seen from a point, or along a direction; 0, 4 or 6 written.
	int GetProjectionSilhouetteVerts(const kuVec3& projectionOrigin, kuVec3 silVerts[6]) const;
	int GetParallelProjectionSilhouetteVerts(const kuVec3& projectionDir, kuVec3 silVerts[6]) const;
};

extern const kuBox box_zero;

// Silhouette corners per six-bit face mask: count, then up to six corner indices.
extern const int boxPlaneBitsSilVerts[64][7];

#endif
