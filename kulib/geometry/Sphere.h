/*
 * Stores a centre and radius set at construction and read through getters; by default a zero
 * radius at the origin.
 */
#ifndef KULIB_GEOMETRY_SPHERE_H
#define KULIB_GEOMETRY_SPHERE_H

// A sphere: a centre and a radius.

#include "kulib/math/Vector.h"

class kuSphere {
public:
	kuSphere() = default;
	kuSphere(const kuVec3& origin_, float radius_) : origin(origin_), radius(radius_) {}

	const kuVec3& GetOrigin() const { return origin; }
	float GetRadius() const { return radius; }

private:
	kuVec3 origin = kuVec3(0.0f, 0.0f, 0.0f);
	float radius = 0.0f;
};

#endif
