#include "game/physics/Physics.h"

#include "game/physics/Force.h"

ABSTRACT_DECLARATION(kuClass, kuPhysics)
END_CLASS

kuPhysics::~kuPhysics() {
	kuForce::DeletePhysics(this);
}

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

CLASS_DECLARATION(kuPhysics_Static, kuPhysics_RigidBody)
END_CLASS

CLASS_DECLARATION(kuPhysics_Static, kuPhysics_Monster)
END_CLASS

CLASS_DECLARATION(kuPhysics_Static, kuPhysics_AF)
END_CLASS

kuPhysics_AF::~kuPhysics_AF() {
	for (int i = 0; i < bodies.Num(); i++) {
		delete bodies[i];
	}
}

int kuPhysics_AF::AddBody(kuAFBody* body) {
	return bodies.Append(body);
}

void kuPhysics_AF::SetOrigin(const kuVec3& newOrigin, int id) {
	if (kuAFBody* body = GetBody(id)) {
		body->origin = newOrigin;
	} else {
		kuPhysics_Static::SetOrigin(newOrigin, id);
	}
}

void kuPhysics_AF::SetAxis(const kuMat3& newAxis, int id) {
	if (kuAFBody* body = GetBody(id)) {
		body->axis = newAxis;
	} else {
		kuPhysics_Static::SetAxis(newAxis, id);
	}
}

const kuVec3& kuPhysics_AF::GetOrigin(int id) const {
	const kuAFBody* body = GetBody(id);
	return body != nullptr ? body->origin : kuPhysics_Static::GetOrigin(id);
}

const kuMat3& kuPhysics_AF::GetAxis(int id) const {
	const kuAFBody* body = GetBody(id);
	return body != nullptr ? body->axis : kuPhysics_Static::GetAxis(id);
}
