#include "game/physics/Physics.h"

ABSTRACT_DECLARATION(kuClass, kuPhysics)
END_CLASS

const kuBounds& kuPhysics::GetBounds(int) const {
	pointBounds.Zero();
	return pointBounds;
}

const kuBounds& kuPhysics::GetAbsBounds(int) const {
	const kuVec3& origin = GetOrigin(0);
	pointBounds = kuBounds(origin, origin);
	return pointBounds;
}

CLASS_DECLARATION(kuPhysics, kuPhysics_Static)
END_CLASS

kuPhysics_Static::kuPhysics_Static() : origin(0.0f, 0.0f, 0.0f), axis(mat3_identity) {}

void kuPhysics_Static::SetOrigin(const kuVec3& newOrigin, int) {
	origin = newOrigin;
}

void kuPhysics_Static::SetAxis(const kuMat3& newAxis, int) {
	axis = newAxis;
}

const kuVec3& kuPhysics_Static::GetOrigin(int) const {
	return origin;
}

const kuMat3& kuPhysics_Static::GetAxis(int) const {
	return axis;
}
