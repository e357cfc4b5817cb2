#ifndef KULIB_GEOMETRY_PLANESIDEOF_H
#define KULIB_GEOMETRY_PLANESIDEOF_H

// Side code and nearest distance of a point set from the signed distances of its
// points, for the shapes that answer these from their points alone. distance(i)
// gives the signed distance of point i of count.

#include <cmath>

#include "kulib/math/Math.h"
#include "kulib/math/Plane.h"

// PLANE_SIDE_CROSS as soon as a point lies beyond epsilon on both sides; PLANE_SIDE_ON without points.
template <typename DistanceFn>
int PlaneSideOf(const int count, const float epsilon, DistanceFn distance) {
	bool front = false, back = false;
	for (int i = 0; i < count; i++) {
		const float d = distance(i);
		if (d < -epsilon) {
			back = true;
		} else if (d > epsilon) {
			front = true;
		}
		if (front && back) {
			return PLANE_SIDE_CROSS;
		}
	}
	if (back) {
		return PLANE_SIDE_BACK;
	}
	if (front) {
		return PLANE_SIDE_FRONT;
	}
	return PLANE_SIDE_ON;
}

// The nearest distance when every point is on one side, 0 when they straddle (judged by
// sign bits, so -0 counts as behind), kuMath::INFINITY without points.
template <typename DistanceFn>
float PlaneDistanceOf(const int count, DistanceFn distance) {
	float min = kuMath::INFINITY;
	float max = -kuMath::INFINITY;
	for (int i = 0; i < count; i++) {
		const float d = distance(i);
		if (d < min) {
			min = d;
			if (std::signbit(min) && !std::signbit(max)) {
				return 0.0f;
			}
		}
		if (d > max) {
			max = d;
			if (std::signbit(min) && !std::signbit(max)) {
				return 0.0f;
			}
		}
	}
	if (!std::signbit(min)) {
		return min;
	}
	if (std::signbit(max)) {
		return max;
	}
	return 0.0f;
}

#endif
