// Articulated figures: building a figure of bodies and constraints, and sorting them into solver trees.

#include "game/physics/Physics_AF.h"

#include <cmath>
#include <cstring>

#include "game/Game_local.h"
#include "game/SysCvar.h"
#include "game/physics/Clip.h"
#include "kulib/math/Lcp.h"
#include "renderer/materials/Material.h"

// ==== the figure ===============================================================================

namespace {

// The first of the bodies or constraints with the name, in any case; -1 when none has it.
template <class T>
int IndexOfName(const kuList<T*>& list, const char* name) {
	for (int i = 0; i < list.Num(); i++) {
		if (list[i]->GetName().Icmp(name) == 0) {
			return i;
		}
	}
	return -1;
}

}  // namespace

CLASS_DECLARATION(kuPhysics_Base, kuPhysics_AF)
END_CLASS

kuPhysics_AF::kuPhysics_AF()
    : changed(true),
      linearFriction(0.005f),
      angularFriction(0.005f),
      contactFriction(0.8f),
      bouncyness(0.4f),
      totalMass(0.0f),
      forcedTotalMass(-1.0f),
      suspendVelocity(10.0f, 15.0f),
      suspendAcceleration(20.0f, 20.0f),
      noMoveTime(1.0f),
      noMoveTranslation(10.0f),
      noMoveRotation(10.0f),
      minMoveTime(-1.0f),
      maxMoveTime(-1.0f),
      impulseThreshold(500.0f),
      timeScale(1.0f),
      timeScaleRampStart(0.0f),
      timeScaleRampEnd(0.0f),
      jointFrictionScale(0.0f),
      contactFrictionScale(0.0f),
      enableCollision(true),
      selfCollision(true),
      comeToRest(true),
      linearTime(true),
      noImpact(false),
      worldConstraintsLocked(false),
      forcePushable(false),
      masterBody(nullptr),
      lcp(nullptr) {
	trees.SetGranularity(1);
	bodies.SetGranularity(1);
	constraints.SetGranularity(1);
	memset(&jointFrictionDent, 0, sizeof(jointFrictionDent));
	memset(&contactFrictionDent, 0, sizeof(contactFrictionDent));
	ClearState(current);
	saved = current;
	lcp = kuLCP::AllocSymmetric();
}

kuPhysics_AF::~kuPhysics_AF() {
	for (kuAFTree* tree : trees) {
		delete tree;
	}
	for (kuAFBody* body : bodies) {
		delete body;
	}
	for (kuAFConstraint* constraint : constraints) {
		delete constraint;
	}
	for (kuAFConstraint_Contact* contact : contactConstraints) {
		delete contact;
	}
	delete lcp;
	delete masterBody;
}

void kuPhysics_AF::ClearState(AFPState_s& state) {
	state.atRest = -1;
	state.noMoveTime = 0.0f;
	state.activateTime = 0.0f;
	state.lastTimeStep = 0.0f;
	state.pushVelocity.Zero();
}

// ---- bodies and constraints

int kuPhysics_AF::AddBody(kuAFBody* body) {
	if (body->clipModel == nullptr) {
		gameLocal.Error("kuPhysics_AF::AddBody: body '%s' has no clip model.", body->name.c_str());
	}
	if (bodies.FindIndex(body) >= 0) {
		gameLocal.Error("kuPhysics_AF::AddBody: body '%s' added twice.", body->name.c_str());
	}
	if (GetBody(body->name.c_str()) != nullptr) {
		gameLocal.Error("kuPhysics_AF::AddBody: a body with the name '%s' already exists.", body->name.c_str());
	}
	const int id = bodies.Num();
	body->clipModel->SetId(id);
	if (body->linearFriction < 0.0f) {
		body->linearFriction = linearFriction;
		body->angularFriction = angularFriction;
		body->contactFriction = contactFriction;
	}
	if (body->bouncyness < 0.0f) {
		body->bouncyness = bouncyness;
	}
	if (!body->fl.ownClipMask) {
		body->clipMask = clipMask;
	}
	bodies.Append(body);
	totalMass += body->mass;
	changed = true;
	return id;
}

void kuPhysics_AF::AddConstraint(kuAFConstraint* constraint) {
	const char* cname = constraint->name.c_str();
	if (constraints.FindIndex(constraint) >= 0) {
		gameLocal.Error("kuPhysics_AF::AddConstraint: constraint '%s' added twice.", cname);
	}
	if (GetConstraint(cname) != nullptr) {
		gameLocal.Error("kuPhysics_AF::AddConstraint: a constraint with the name '%s' already exists.", cname);
	}
	if (constraint->body1 == nullptr) {
		gameLocal.Error("kuPhysics_AF::AddConstraint: body1 == NULL on constraint '%s'.", cname);
	}
	if (bodies.FindIndex(constraint->body1) < 0) {
		gameLocal.Error("kuPhysics_AF::AddConstraint: body1 of constraint '%s' is not part of the articulated figure.",
		                cname);
	}
	if (constraint->body2 != nullptr && bodies.FindIndex(constraint->body2) < 0) {
		gameLocal.Error("kuPhysics_AF::AddConstraint: body2 of constraint '%s' is not part of the articulated figure.",
		                cname);
	}
	if (constraint->body1 == constraint->body2) {
		gameLocal.Error("kuPhysics_AF::AddConstraint: body1 and body2 of constraint '%s' are the same.", cname);
	}
	constraints.Append(constraint);
	constraint->physics = this;
	changed = true;
}

void kuPhysics_AF::AddFrameConstraint(kuAFConstraint* constraint) {
	frameConstraints.Append(constraint);
	constraint->physics = this;
}

void kuPhysics_AF::RemoveFrameConstraints() {
	for (kuAFConstraint* constraint : frameConstraints) {
		auxiliaryConstraints.Remove(constraint);
	}
	frameConstraints.SetNum(0);
}

void kuPhysics_AF::ForceBodyId(kuAFBody* body, int newId) {
	const int id = bodies.FindIndex(body);
	if (id == -1) {
		gameLocal.Error("ForceBodyId: body '%s' is not part of the articulated figure.\n", body->name.c_str());
	}
	if (newId < 0 || newId >= bodies.Num()) {
		gameLocal.Error("ForceBodyId: body number %d out of range.\n", newId);
	}
	if (id != newId) {
		kuAFBody* other = bodies[newId];
		bodies[newId] = bodies[id];
		bodies[id] = other;
		changed = true;
	}
}

int kuPhysics_AF::GetBodyId(kuAFBody* body) const {
	const int id = bodies.FindIndex(body);
	if (id == -1) {
		gameLocal.Error("GetBodyId: body '%s' is not part of the articulated figure.\n",
		                body != nullptr ? body->name.c_str() : "");
	}
	return id;
}

int kuPhysics_AF::GetBodyId(const char* bodyName) const {
	const int id = IndexOfName(bodies, bodyName);
	if (id >= 0) {
		return id;
	}
	gameLocal.Error("GetBodyId: no body with the name '%s' is not part of the articulated figure.\n", bodyName);
}

int kuPhysics_AF::GetConstraintId(kuAFConstraint* constraint) const {
	const int id = constraints.FindIndex(constraint);
	if (id == -1) {
		gameLocal.Error("GetConstraintId: constraint '%s' is not part of the articulated figure.\n",
		                constraint != nullptr ? constraint->name.c_str() : "");
	}
	return id;
}

int kuPhysics_AF::GetConstraintId(const char* constraintName) const {
	const int id = IndexOfName(constraints, constraintName);
	if (id >= 0) {
		return id;
	}
	gameLocal.Error("GetConstraintId: no constraint with the name '%s' is not part of the articulated figure.\n",
	                constraintName);
}

kuAFBody* kuPhysics_AF::GetBody(const char* bodyName) const {
	const int id = IndexOfName(bodies, bodyName);
	return id >= 0 ? bodies[id] : nullptr;
}

kuAFBody* kuPhysics_AF::GetBody(const int id) const {
	if (id < 0 || id >= bodies.Num()) {
		gameLocal.Error("GetBody: no body with id %d exists\n", id);
	}
	return bodies[id];
}

kuAFConstraint* kuPhysics_AF::GetConstraint(const char* constraintName) const {
	const int id = IndexOfName(constraints, constraintName);
	return id >= 0 ? constraints[id] : nullptr;
}

kuAFConstraint* kuPhysics_AF::GetConstraint(const int id) const {
	if (id < 0 || id >= constraints.Num()) {
		gameLocal.Error("GetConstraint: no constraint with id %d exists\n", id);
	}
	return constraints[id];
}

void kuPhysics_AF::DeleteBody(const char* bodyName) {
	for (int i = 0; i < bodies.Num(); i++) {
		if (bodies[i]->name.Icmp(bodyName) == 0) {
			DeleteBody(i);
			return;
		}
	}
	gameLocal.Warning(
	    "DeleteBody: no body found in the articulated figure with the name '%s' for entity '%s' type '%s'.", bodyName,
	    self != nullptr ? self->GetName() : "", self != nullptr ? self->GetType()->classname : "");
}

void kuPhysics_AF::DeleteBody(const int id) {
	if (id < 0 || id >= bodies.Num()) {
		gameLocal.Error("DeleteBody: no body with id %d.", id);
	}
	kuAFBody* body = bodies[id];
	for (int j = 0; j < constraints.Num(); j++) {
		if (constraints[j]->body1 == body || constraints[j]->body2 == body) {
			delete constraints[j];
			constraints.RemoveIndex(j);
			j--;
		}
	}
	totalMass -= body->mass;
	delete body;
	bodies.RemoveIndex(id);
	for (int j = id; j < bodies.Num(); j++) {
		bodies[j]->clipModel->SetId(j);
	}
	changed = true;
}

void kuPhysics_AF::DeleteConstraint(const char* constraintName) {
	for (int i = 0; i < constraints.Num(); i++) {
		if (constraints[i]->name.Icmp(constraintName) == 0) {
			DeleteConstraint(i);
			return;
		}
	}
	gameLocal.Warning(
	    "DeleteConstraint: no constriant found in the articulated figure with the name '%s' for entity '%s' type '%s'.",
	    constraintName, self != nullptr ? self->GetName() : "", self != nullptr ? self->GetType()->classname : "");
}

void kuPhysics_AF::DeleteConstraint(const int id) {
	if (id < 0 || id >= constraints.Num()) {
		gameLocal.Error("DeleteConstraint: no constraint with id %d.", id);
	}
	delete constraints[id];
	constraints.RemoveIndex(id);
	changed = true;
}

int kuPhysics_AF::GetBodyContactConstraints(const int id, kuAFConstraint_Contact* contacts[], int maxContacts) const {
	if (id < 0 || id >= bodies.Num() || maxContacts <= 0) {
		return 0;
	}
	const kuAFBody* body = bodies[id];
	int numContacts = 0;
	for (int i = 0; i < contactsInUse.Num() && numContacts < maxContacts; i++) {
		kuAFConstraint_Contact* contact = contactConstraints[contactsInUse[i]];
		if (contact->body1 == body || contact->body2 == body) {
			contacts[numContacts++] = contact;
		}
	}
	return numContacts;
}

// ---- solver trees

bool kuPhysics_AF::IsClosedLoop(const kuAFBody* body1, const kuAFBody* body2) const {
	const kuAFBody* root1 = body1;
	while (root1->parent != nullptr) {
		root1 = root1->parent;
	}
	const kuAFBody* root2 = body2;
	while (root2->parent != nullptr) {
		root2 = root2->parent;
	}
	return root1 == root2;
}

void kuPhysics_AF::BuildTrees() {
	primaryConstraints.SetNum(0);
	auxiliaryConstraints.SetNum(0);
	for (kuAFTree* tree : trees) {
		delete tree;
	}
	trees.SetNum(0);

	totalMass = 0.0f;
	for (kuAFBody* body : bodies) {
		// an inverse mass of infinity or a scale by 0 would poison every force of the figure
		if (!(body->mass > 0.0f) || !std::isfinite(body->mass)) {
			gameLocal.Error("kuPhysics_AF::BuildTrees: body '%s' has no positive finite mass.", body->name.c_str());
		}
		body->parent = nullptr;
		body->primaryConstraint = nullptr;
		body->constraints.SetNum(0);
		body->children.SetNum(0);
		body->tree = nullptr;
		totalMass += body->mass;
	}

	if (forcedTotalMass > 0.0f) {
		if (totalMass > 0.0f) {
			const float scale = forcedTotalMass / totalMass;
			for (kuAFBody* body : bodies) {
				body->mass *= scale;
				body->invMass = 1.0f / body->mass;
				for (int r = 0; r < 3; r++) {
					body->inertiaTensor[r] *= scale;
				}
				body->inverseInertiaTensor = body->inertiaTensor.Inverse();
			}
		}
		totalMass = forcedTotalMass;
	}

	if (af_useLinearTime.GetBool()) {
		for (kuAFConstraint* c : constraints) {
			c->body1->constraints.Append(c);
			if (c->body2 != nullptr) {
				c->body2->constraints.Append(c);
			}
			if (c->body1->primaryConstraint == nullptr && c->fl.allowPrimary && c->body2 != nullptr &&
			    !IsClosedLoop(c->body1, c->body2)) {
				c->body1->primaryConstraint = c;
				c->body1->parent = c->body2;
				c->body2->children.Append(c->body1);
				c->fl.isPrimary = true;
				c->firstIndex = 0;
				primaryConstraints.Append(c);
			} else {
				c->fl.isPrimary = false;
				auxiliaryConstraints.Append(c);
			}
		}

		for (kuAFBody* body : bodies) {
			if (body->parent == nullptr) {
				kuAFTree* tree = new kuAFTree;
				tree->sortedBodies.Append(body);
				body->tree = tree;
				trees.Append(tree);
			}
		}
		for (kuAFBody* body : bodies) {
			if (body->parent == nullptr) {
				continue;
			}
			kuAFBody* up = body->parent;
			while (up->tree == nullptr) {
				up = up->parent;
			}
			up->tree->sortedBodies.Append(body);
			body->tree = up->tree;
		}
		if (trees.Num() > 1) {
			gameLocal.Warning("Articulated figure has multiple separate tree structures for entity '%s' type '%s'.",
			                  self != nullptr ? self->GetName() : "",
			                  self != nullptr ? self->GetType()->classname : "");
		}
		for (kuAFTree* tree : trees) {
			tree->SortBodies();
		}
	} else {
		for (kuAFBody* body : bodies) {
			kuAFTree* tree = new kuAFTree;
			tree->sortedBodies.Append(body);
			body->tree = tree;
			trees.Append(tree);
		}
		for (kuAFConstraint* c : constraints) {
			c->body1->constraints.Append(c);
			if (c->body2 != nullptr) {
				c->body2->constraints.Append(c);
			}
			c->fl.isPrimary = false;
			auxiliaryConstraints.Append(c);
		}
	}
}
