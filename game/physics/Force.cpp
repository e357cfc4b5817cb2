#include "game/physics/Force.h"

CLASS_DECLARATION(kuClass, kuForce)
END_CLASS

kuList<kuForce*> kuForce::forceList;

kuForce::kuForce() {
	forceList.Append(this);
}

kuForce::~kuForce() {
	forceList.Remove(this);
}

void kuForce::DeletePhysics(const kuPhysics* phys) {
	for (int i = 0; i < forceList.Num(); i++) {
		forceList[i]->RemovePhysics(phys);
	}
}

void kuForce::ClearForceList() {
	forceList.Clear();
}

CLASS_DECLARATION(kuForce, kuForce_Drag)
END_CLASS

void kuForce_Drag::Init(float newDamping) {
	if (newDamping >= 0.0f && newDamping < 1.0f) {
		damping = newDamping;
	}
}

void kuForce_Drag::SetPhysics(kuPhysics* phys, int id, const kuVec3& p) {
	physics = phys;
	bodyId = id;
	point = p;
}

void kuForce_Drag::Evaluate(int) {
	if (physics == nullptr) {
		return;
	}
	// the pull sets the body's velocities, which come with the physics layer
}

void kuForce_Drag::RemovePhysics(const kuPhysics* phys) {
	if (physics == phys) {
		physics = nullptr;
	}
}
