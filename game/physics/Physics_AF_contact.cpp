// Contacts of articulated figures: contact constraints with their friction, collisions and rest.

#include <algorithm>
#include <cmath>
#include <cstring>

#include "cm/CollisionModel.h"
#include "game/Game_local.h"
#include "game/SysCvar.h"
#include "game/physics/Clip.h"
#include "game/physics/Physics_AF.h"
#include "game/physics/Physics_AF_local.h"
#include "kulib/math/Rotation.h"
#include "renderer/world/RenderWorld.h"

using kuAFLocal::BlockMultiply;
using kuAFLocal::NormalizeOrKeepZero;

namespace {

// How far the body's corner that makes a contact is from the surface; 0 for contacts of edges and
// world vertices, which sort as they came.
float ContactGap(const kuTraceModel* trm, const contactInfo_t& c, const kuVec3& origin, const kuMat3& axis) {
	// The feature number indexes the model's vertices only for vertex contacts, so the type and
	// range are checked before it is used.
	if (trm == nullptr || c.type != CONTACT_TRM_VERTEX || c.trmFeature < 0 || c.trmFeature >= trm->numVerts) {
		return 0.0f;
	}
	// Signed distance along the normal: a corner at height 0.5 over a floor point at 0 gives 0.5,
	// and one sunk in by 0.1 gives -0.1, which sorts first.
	return (origin + trm->verts[c.trmFeature] * axis - c.point) * c.normal;
}

// The block form of the body's inverse spatial inertia times a force; zero when not sparse.
kuVec6 InverseInertiaTimes(const kuAFBody* body, const kuVec6& force) {
	kuVec6 v;
	v.Zero();
	// v is cleared first, so the result is a plain zero vector if the product is not written.
	BlockMultiply(body, v.ToFloatPtr(), force.ToFloatPtr());
	return v;
}

// How many contacts a body keeps, how deep they are looked for, and which of them count as one.
const int MAX_BODY_CONTACTS = 10;
const float CONTACT_DEPTH = 2.0f;
// Kept squared because it is compared with LengthSqr, which saves a square root per pair.
const float CONTACT_DUPLICATE_DIST_SQR = 2.0f * 2.0f;
const float CONTACT_PARALLEL_DOT = 0.9f;
// Compared with a greater-than test, so a third nearly parallel contact is still kept and the
// fourth is dropped.
const int MAX_PARALLEL_CONTACTS = 2;

}  // namespace

// ---- contact constraints and their friction

kuAFConstraint_Contact::kuAFConstraint_Contact() : fc(nullptr) {
	type = CONSTRAINT_CONTACT;
	name = "contact";
	fl.allowPrimary = false;
	fl.frameConstraint = true;
	memset(&contact, 0, sizeof(contact));
	// One row for the normal; friction has rows of its own in fc, which is created on first use.
	InitSize(1);
}

kuAFConstraint_Contact::~kuAFConstraint_Contact() {
	// The friction constraint belongs to this contact, and it is fine for it to be null here.
	delete fc;
}

// Refills a reused contact for the current step. b1 must be given; b2 is null when the other side
// is not a body of this figure. The normal is taken to push b1 away, and b2 gets the opposite.
void kuAFConstraint_Contact::Setup(kuAFBody* b1, kuAFBody* b2, const contactInfo_t& c) {
	body1 = b1;
	body2 = b2;
	contact = c;
	InitSize(1);
	const kuVec3& n = c.normal;
	const kuVec3 r1 = (c.point - b1->GetWorldOrigin()).Cross(n);
	// u becomes the relative speed of the two sides along the normal, gathered as Jacobian times
	// velocity. It is negative while they approach.
	float u = 0.0f;
	for (int k = 0; k < 3; k++) {
		J1[0][k] = n[k];
		J1[0][3 + k] = r1[k];
		u += J1[0][k] * b1->GetCurrent()->spatialVelocity[k] + J1[0][3 + k] * b1->GetCurrent()->spatialVelocity[3 + k];
	}
	if (b2 != nullptr) {
		const kuVec3 r2 = (c.point - b2->GetWorldOrigin()).Cross(-n);
		for (int k = 0; k < 3; k++) {
			J2[0][k] = -n[k];
			J2[0][3 + k] = r2[k];
			u += J2[0][k] * b2->GetCurrent()->spatialVelocity[k] +
			     J2[0][3 + k] * b2->GetCurrent()->spatialVelocity[3 + k];
		}
	}
	// slow approaches do not bounce, so that resting bodies do not jitter
	const float bounce = b1->GetBouncyness();
	// With a bouncyness of 0.5, an approach at -10 gives -5, while one at -1 is below the
	// threshold and gives 0.
	c1[0] = (u < -2.0f && bounce > 0.0f) ? bounce * u : 0.0f;
	// A contact can push the bodies apart but not hold them together.
	lo[0] = 0.0f;
	hi[0] = kuMath::INFINITY;
	e[0] = 1e-6f;
	boxConstraint = nullptr;
	boxIndex[0] = -1;
}

namespace {

// Two directions in the plane of a contact normal.
void ContactPlane(const kuVec3& n, kuVec3& a, kuVec3& b) {
	// A vertical normal has no horizontal part to build from, so the x axis is taken: (0, 0, 1)
	// gives a = (1, 0, 0) and b = (0, -1, 0). Other normals give a horizontal a, so (1, 0, 0)
	// gives (0, 1, 0) and (0, 0, -1).
	const float across = n.x * n.x + n.y * n.y;
	a = across == 0.0f ? kuVec3(1, 0, 0) : kuVec3(-n.y, n.x, 0.0f) * (1.0f / sqrtf(across));
	b = a.Cross(n);
}

// A direction with its part along n taken out, made unit length.
kuVec3 InContactPlane(const kuVec3& d, const kuVec3& n) {
	// n must have unit length, otherwise the subtraction does not remove exactly the part along
	// it.
	kuVec3 t = d - (d * n) * n;
	t.Normalize();
	return t;
}

void SetRow(kuMatX& J, int row, const kuVec3& linear, const kuVec3& angular) {
	for (int k = 0; k < 3; k++) {
		J[row][k] = linear[k];
		J[row][3 + k] = angular[k];
	}
}

}  // namespace

// Friction works in one of two ways, chosen by a cvar: as rows solved along with the contact, or
// as an impulse applied straight to body1's current velocity. Nothing happens when the combined
// friction is zero or less.
void kuAFConstraint_Contact::ApplyFriction(float invTimeStep) {
	if (body1 == nullptr) {
		return;
	}
	float f = body1->GetContactFriction();
	if (body2 != nullptr) {
		// The smoother of the two bodies decides.
		f = std::min(f, body2->GetContactFriction());
	}
	if (physics != nullptr) {
		f *= physics->GetContactFrictionScale();
	}
	if (f <= 0.0f) {
		return;
	}
	if (!af_useImpulseFriction.GetBool()) {
		// The friction constraint is made once and set up again on later calls, which avoids an
		// allocation per step.
		if (fc == nullptr) {
			fc = new kuAFConstraint_ContactFriction();
		}
		fc->Setup(this);
		fc->Add(physics, invTimeStep);
		return;
	}
	const kuVec3& n = contact.normal;
	const kuVec3 r = contact.point - body1->GetWorldOrigin();
	const kuVec3 v = body1->GetPointVelocity(contact.point);
	// The part of the contact point's velocity in the plane, reversed, so t points against the
	// slip and m is the slip speed.
	kuVec3 t = -(v - (v * n) * n);
	const float m = t.Normalize();
	// Without slip there is no direction to brake along; the negated test also stops on NaN.
	if (!(m > 0.0f)) {
		return;
	}
	const kuMat3& axis = body1->GetWorldAxis();
	// The inverse inertia is stored in the body's frame; the axis on both sides brings it to world
	// space, where r and t are.
	const kuMat3 W = axis.Transpose() * body1->GetInverseInertiaTensor() * axis;
	// Slip speed over the effective inverse mass at the point is the impulse that would stop the
	// slip, and f is the share of it that is applied. With no arm effect, f = 0.5, m = 4 and an
	// inverse mass of 0.5 give 4, which lowers the slip by 2.
	const float k = f * m / (body1->GetInverseMass() + t * (W * r.Cross(t)).Cross(r));
	const kuVec3 impulse = t * k;
	const kuVec3 torque = r.Cross(impulse);
	const float spatial[6] = {impulse.x, impulse.y, impulse.z, torque.x, torque.y, torque.z};
	kuVecX dv(6);
	// InverseWorldSpatialInertiaMultiply leaves its output alone when the inertia is not sparse.
	// Cleared first, dv then changes nothing.
	dv.Zero();
	body1->InverseWorldSpatialInertiaMultiply(dv, spatial);
	for (int i = 0; i < 6; i++) {
		body1->GetCurrent()->spatialVelocity[i] += dv[i];
	}
}

void kuAFConstraint_Contact::DebugDraw() {
	kuRenderWorld* world = gameLocal.gameRenderWorld;
	if (world == nullptr) {
		return;
	}
	const kuVec3& p = contact.point;
	const kuVec3& n = contact.normal;
	kuVec3 a, b;
	ContactPlane(n, a, b);
	world->DebugLine(colorWhite, p, p + 6.0f * n);
	world->DebugLine(colorWhite, p - 2.0f * a, p + 2.0f * a);
	world->DebugLine(colorWhite, p - 2.0f * b, p + 2.0f * b);
}

kuAFConstraint_ContactFriction::kuAFConstraint_ContactFriction() : cc(nullptr) {
	type = CONSTRAINT_FRICTION;
	name = "contactFriction";
	InitSize(2);
	fl.allowPrimary = false;
	fl.frameConstraint = true;
}

void kuAFConstraint_ContactFriction::Setup(kuAFConstraint_Contact* c) {
	// Keeps a plain pointer to the contact and reads its point, normal and row when added. The
	// contact owns this object, so the pointer stays valid as long as it is used from there.
	cc = c;
	body1 = c->GetBody1();
	body2 = c->GetBody2();
}

// Builds the rows for the contact given to Setup, which has to be called first. A fixed friction
// direction needs one row, otherwise two directions span the contact plane; a contact motor adds a
// last row.
bool kuAFConstraint_ContactFriction::Add(kuPhysics_AF* phys, float invTimeStep) {
	physics = phys;
	const kuVec3& n = cc->GetContact().normal;
	const kuVec3& p = cc->GetContact().point;
	const kuVec3 r1 = p - body1->GetWorldOrigin();
	const kuVec3 r2 = body2 != nullptr ? p - body2->GetWorldOrigin() : vec3_origin;
	const float f = body1->GetContactFriction() * (phys != nullptr ? phys->GetContactFrictionScale() : 1.0f);

	kuVec3 dir, motor;
	const bool fixed = body1->GetFrictionDirection(dir);
	const bool useMotor = body1->GetContactMotorDirection(motor) && body1->GetContactMotorForce() > 0.0f;
	const int frictionRows = fixed ? 1 : 2;
	// The row count can differ from step to step, so the arrays are resized and cleared before any
	// row is written.
	InitSize(frictionRows + (useMotor ? 1 : 0));

	float bound = f;
	if (fixed) {
		// The body's direction may point partly into the surface, so just its part in the contact
		// plane is used.
		const kuVec3 d = InContactPlane(dir, n);
		SetRow(J1, 0, d, r1.Cross(d));
		if (body2 != nullptr) {
			SetRow(J2, 0, -d, r2.Cross(-d));
		}
	} else {
		kuVec3 a, b;
		ContactPlane(n, a, b);
		SetRow(J1, 0, a, r1.Cross(a));
		SetRow(J1, 1, b, r1.Cross(b));
		if (body2 != nullptr) {
			SetRow(J2, 0, -a, r2.Cross(-a));
			SetRow(J2, 1, -b, r2.Cross(-b));
			bound = std::min(bound, body2->GetContactFriction());
		}
	}
	// the friction bounds scale with the contact's normal force in the solve
	boxConstraint = cc;
	// Index 0 refers to the normal row of cc, so a bound of 0.8 allows a friction of 0.8 times the
	// normal force either way.
	for (int i = 0; i < frictionRows; i++) {
		lo[i] = -bound;
		hi[i] = bound;
		boxIndex[i] = 0;
	}
	if (useMotor) {
		// Placed after the friction rows, at index 1 or 2 depending on how many there are.
		const int row = frictionRows;
		const kuVec3 m = InContactPlane(motor, n);
		SetRow(J1, row, -m, r1.Cross(-m));
		c1[row] = body1->GetContactMotorVelocity();
		if (body2 != nullptr) {
			SetRow(J2, row, -m, r2.Cross(-m));
		}
		// The motor has a fixed force limit, and its index of -1 keeps the contact's normal force
		// out of it.
		lo[row] = -body1->GetContactMotorForce();
		hi[row] = body1->GetContactMotorForce();
		boxIndex[row] = -1;
	}
	// InitSize does not touch boxIndex, so going from two friction rows to one would leave a stale
	// 0 behind for row 1.
	for (int i = frictionRows + (useMotor ? 1 : 0); i < AF_MAX_CONSTRAINT_ROWS; i++) {
		boxIndex[i] = -1;
	}
	if (phys != nullptr) {
		phys->AddFrameConstraint(this);
	}
	return true;
}

// ---- contacts, collisions and rest

kuEntity* kuPhysics_AF::SetupCollisionForBody(kuAFBody* body) const {
	kuEntity* passEntity = nullptr;
	// Prepares the clip models for one query by this body. The enabled state is shared by the
	// whole figure and stays as set here, so this has to be called again before each body's query.
	if (selfCollision && body->fl.selfCollision && !af_skipSelfCollision.GetBool()) {
		for (kuAFBody* b : bodies) {
			if (b->fl.selfCollision) {
				b->clipModel->Enable();
			} else {
				b->clipModel->Disable();
			}
		}
		// Comes after the loop, which may just have enabled it: the body must not collide with
		// itself.
		body->clipModel->Disable();
		for (const kuAFConstraint* c : body->constraints) {
			if (!c->fl.noCollision) {
				continue;
			}
			// A constraint without body2 that forbids collision concerns the world, which cannot
			// be disabled like a body and is handed back for the query instead.
			if (c->body2 == nullptr) {
				passEntity = gameLocal.world;
			} else if (c->body1 == body) {
				c->body2->clipModel->Disable();
			} else if (c->body2 == body) {
				c->body1->clipModel->Disable();
			}
		}
	} else {
		// Without self collision every body of the figure is taken out of the query.
		for (kuAFBody* b : bodies) {
			b->clipModel->Disable();
		}
		for (const kuAFConstraint* c : body->constraints) {
			if (c->fl.noCollision && c->body2 == nullptr) {
				passEntity = gameLocal.world;
			}
		}
	}
	return passEntity;
}

// Rebuilds the contact list for the current pose, body by body. contacts and contactBodies run in
// parallel: the second holds the index of the body that found the contact. Returns whether any
// contact was kept.
bool kuPhysics_AF::EvaluateContacts() {
	EvaluateBodies();
	// Cleared before the collision test, so switching collision off also drops the old contacts.
	ClearContacts();
	contactBodies.SetNum(0);
	if (!enableCollision) {
		return false;
	}
	for (int i = 0; i < bodies.Num(); i++) {
		kuAFBody* body = bodies[i];
		if (body->clipMask == 0) {
			continue;
		}
		kuEntity* passEntity = SetupCollisionForBody(body);
		kuVec6 force;
		for (int k = 0; k < 6; k++) {
			force[k] = body->current->externalForce[k];
		}
		// The acceleration the external force would cause. Added over a time step it gives the
		// direction the body is about to move in, so a body at rest under a force still looks the
		// right way for contacts.
		const kuVec6 v = InverseInertiaTimes(body, force);
		const float dt = current.lastTimeStep;
		kuVec6 dir;
		kuVec3 linear = LinearPart(body->current->spatialVelocity) + dt * kuVec3(v[0], v[1], v[2]);
		kuVec3 angular = AngularPart(body->current->spatialVelocity) + dt * kuVec3(v[3], v[4], v[5]);
		// Linear and angular directions are made unit length separately; one that is zero stays
		// zero.
		NormalizeOrKeepZero(linear);
		NormalizeOrKeepZero(angular);
		for (int k = 0; k < 3; k++) {
			dir[k] = linear[k];
			dir[3 + k] = angular[k];
		}
		contactInfo_t found[MAX_BODY_CONTACTS];
		const int num =
		    gameLocal.clip.Contacts(found, MAX_BODY_CONTACTS, body->current->worldOrigin, dir, CONTACT_DEPTH,
		                            body->clipModel, body->current->worldAxis, body->clipMask, passEntity);
		// only three coplanar contacts are kept, so the corners nearest the surface go first: a tilted box
		// keeps the corner it rests on, which would otherwise let it roll onto that corner unchecked
		float gap[MAX_BODY_CONTACTS];
		int order[MAX_BODY_CONTACTS];
		// Corner positions are known only for trace models. For other shapes trm is null, each gap
		// is 0 and the order stays as found.
		const kuTraceModel* trm =
		    body->clipModel->IsTraceModel() ? gameLocal.clip.TraceModelForClipModel(body->clipModel) : nullptr;
		for (int j = 0; j < num; j++) {
			gap[j] = ContactGap(trm, found[j], body->current->worldOrigin, body->current->worldAxis);
			order[j] = j;
		}
		// Sorts indices instead of the contacts themselves, and a stable sort keeps equal gaps in
		// the order the query returned them.
		std::stable_sort(order, order + num, [&gap](int a, int b) { return gap[a] < gap[b]; });
		for (int o = 0; o < num; o++) {
			const contactInfo_t& c = found[order[o]];
			int numParallel = 0;
			bool duplicate = false;
			for (int k = 0; k < contacts.Num(); k++) {
				const contactInfo_t& old = contacts[k];
				if (old.entityNum != c.entityNum) {
					continue;
				}
				// Two bodies of the figure can find the same touch from both sides. Body 2 records
				// it as a contact with model 5, and later body 5 finds model 2; the first half
				// matches that case, the second half contacts found by the same body.
				const bool pairs = (old.clipModelId == i && contactBodies[k] == c.clipModelId) ||
				                   (contactBodies[k] == i && old.clipModelId == c.clipModelId);
				if (!pairs) {
					continue;
				}
				if ((old.point - c.point).LengthSqr() < CONTACT_DUPLICATE_DIST_SQR) {
					duplicate = true;
					break;
				}
				// The absolute value counts opposite normals as parallel too, since the other body
				// sees the same surface from its far side. 0.9 is about 26 degrees.
				if (fabsf(old.normal * c.normal) > CONTACT_PARALLEL_DOT) {
					numParallel++;
				}
			}
			if (duplicate || numParallel > MAX_PARALLEL_CONTACTS) {
				continue;
			}
			contacts.Append(c);
			// Has to go along with each Append to contacts, or the two lists no longer match by
			// index.
			contactBodies.Append(i);
		}
	}
	AddContactEntitiesForContacts();
	return contacts.Num() > 0;
}

void kuPhysics_AF::SetupContactConstraints() {
	// The pool of contact constraints grows to the largest number needed and is reused, so there
	// can be more constraints than contacts; contactsInUse names the ones that count this step.
	while (contactConstraints.Num() < contacts.Num()) {
		kuAFConstraint_Contact* contact = new kuAFConstraint_Contact();
		contactConstraints.Append(contact);
	}
	contactsInUse.SetNum(0);
	const int selfNumber = self != nullptr ? self->entityNumber : -1;
	for (int i = 0; i < contacts.Num(); i++) {
		kuAFConstraint_Contact* constraint = contactConstraints[i];
		// ApplyFriction reads the friction scale through this pointer and passes it on to the
		// friction constraint.
		constraint->physics = this;
		const contactInfo_t& c = contacts[i];
		kuAFBody* body = bodies[contactBodies[i]];
		kuAFBody* other = nullptr;
		// For a contact with the figure itself, clipModelId is the index of the other body. The
		// range test keeps a foreign id from reading outside the list.
		if (selfNumber >= 0 && c.entityNum == selfNumber && c.clipModelId >= 0 && c.clipModelId < bodies.Num()) {
			other = bodies[c.clipModelId];
		}
		constraint->Setup(body, other, c);
		contactsInUse.Append(i);
	}
}

// Corrects the next velocities after the step, so no body is left moving into a contact because of
// solver error. It covers linear velocity only and leaves spin as it is.
void kuPhysics_AF::VerifyContactConstraints() {
	for (int i : contactsInUse) {
		const kuAFConstraint_Contact* constraint = contactConstraints[i];
		const kuVec3& n = constraint->GetContact().normal;
		kuVec3& v1 = LinearPart(constraint->body1->next->spatialVelocity);
		float d = v1 * n;
		if (d <= 0.0f) {
			// Removes slightly more than the inward part: for a unit normal, d = -10 becomes about
			// 0.001, so rounding does not leave a small inward speed.
			v1 -= d * 1.0001f * n;
		}
		if (constraint->body2 == nullptr) {
			continue;
		}
		kuVec3& v2 = LinearPart(constraint->body2->next->spatialVelocity);
		d = v2 * -n;
		if (d <= 0.0f) {
			v2 -= d * 1.0001f * -n;
		}
	}
}

// Sweeps each body from its current to its next pose and stops it at the first hit. The hits are
// gathered in collisions for ApplyCollisions.
void kuPhysics_AF::CheckForCollisions(float timeStep) {
	collisions.SetNum(0);
	if (!enableCollision) {
		return;
	}
	for (kuAFBody* body : bodies) {
		if (body->clipMask == 0) {
			continue;
		}
		kuEntity* passEntity = SetupCollisionForBody(body);
		// The turn that leads from the current axis to the next one. Its origin is set to the
		// body's own, so the body spins in place while it is moved.
		kuRotation rotation = (body->current->worldAxis.Transpose() * body->next->worldAxis).ToRotation();
		rotation.SetOrigin(body->current->worldOrigin);
		trace_s collision;
		if (gameLocal.clip.Motion(collision, body->current->worldOrigin, body->next->worldOrigin, rotation,
		                          body->clipModel, body->current->worldAxis, body->clipMask, passEntity)) {
			// The next pose is cut back to the point of impact, so the body does not end up inside
			// what it hit.
			body->next->worldOrigin = collision.endPos;
			body->next->worldAxis = collision.endAxis;
			AFCollision_s& hit = collisions.Alloc();
			hit.trace = collision;
			hit.body = body;
		}
		// Linked even without a hit, so bodies later in the list are tested against where this one
		// ends up.
		body->clipModel->Link(gameLocal.clip, self, body->clipModel->GetId(), body->next->worldOrigin,
		                      body->next->worldAxis);
	}
}

// Pushes the entity that was hit and reports the hit to the figure's owner. The body's own
// velocity is not changed here. Returns true when the owner's Collide does.
bool kuPhysics_AF::CollisionImpulse(float timeStep, kuAFBody* body, const trace_s& collision) {
	const int num = collision.contact.entityNum;
	// The number comes from the trace and indexes the entity table, so it is checked first. Hits
	// on the figure itself end just below.
	if (num < 0 || num >= MAX_GENTITIES) {
		return false;
	}
	kuEntity* ent = gameLocal.entities[num];
	if (ent == nullptr || ent == self) {
		return false;
	}
	const kuVec3& p = collision.contact.point;
	const kuVec3& n = collision.contact.normal;
	impactInfo_s info;
	memset(&info, 0, sizeof(info));
	ent->GetPhysics()->GetImpactInfo(collision.contact.clipModelId, p, &info);

	// The arm from the body's center of mass to the hit point, used for both the point's velocity
	// and its resistance to turning.
	const kuVec3 r = p - (body->current->worldOrigin + body->centerOfMass * body->current->worldAxis);
	kuVec3 u = LinearPart(body->current->spatialVelocity) + AngularPart(body->current->spatialVelocity).Cross(r) -
	           info.velocity;
	if (u * n > 0.0f) {
		u = n;  // moving apart: no sticking
	}
	const kuMat3 invWorldInertia =
	    body->current->worldAxis.Transpose() * body->inverseInertiaTensor * body->current->worldAxis;
	// With a bouncyness of 0.5 and an approach of -10 along the normal this is 15. If neither side
	// turns and both inverse masses are 0.5, the denominator is 1 and the impulse is 15.
	const float numerator = -(1.0f + body->bouncyness) * (u * n);
	float denominator = body->invMass + ((invWorldInertia * r.Cross(n)).Cross(r) * n);
	// An inverse mass of 0 means the other side cannot be moved, so it adds nothing and the
	// impulse depends on the body alone.
	if (info.invMass != 0.0f) {
		denominator += info.invMass + ((info.invInertiaTensor * info.position.Cross(n)).Cross(info.position) * n);
	}
	if (denominator != 0.0f) {
		const kuVec3 impulse = (numerator / denominator) * n;
		ent->ApplyImpulse(self, collision.contact.clipModelId, p, -impulse);
	}
	return self != nullptr && self->Collide(collision, u);
}

bool kuPhysics_AF::ApplyCollisions(float timeStep) {
	for (int i = 0; i < collisions.Num(); i++) {
		// The first collision whose report returns true ends the loop, and the ones after it are
		// not handled.
		if (CollisionImpulse(timeStep, collisions[i].body, collisions[i].trace)) {
			return true;
		}
	}
	return false;
}

bool kuPhysics_AF::TestIfAtRest(float timeStep) {
	// A time of rest of 0 or more means the figure is already resting; Rest stores the game time
	// there.
	if (current.atRest >= 0) {
		return true;
	}
	current.activateTime += timeStep;
	// The minimum comes before the maximum and the movement tests, so a freshly woken figure is
	// not put to rest too early. A limit of 0 switches that limit off.
	if (minMoveTime > 0.0f && current.activateTime < minMoveTime) {
		return false;
	}
	if (maxMoveTime > 0.0f && current.activateTime > maxMoveTime) {
		return true;
	}
	// Zero marks the start of a watch period: the poses are stored, and once noMoveTime has passed
	// they are compared with the poses of that moment.
	if (current.noMoveTime == 0.0f) {
		for (kuAFBody* body : bodies) {
			body->atRestOrigin = body->current->worldOrigin;
			body->atRestAxis = body->current->worldAxis;
		}
		current.noMoveTime += timeStep;
	} else if (current.noMoveTime > noMoveTime) {
		// Back to zero, so the next call stores new poses if the figure has moved too far this
		// time.
		current.noMoveTime = 0.0f;
		float maxTranslationSqr = 0.0f;
		float maxRotation = 0.0f;
		for (kuAFBody* body : bodies) {
			const float translationSqr = (body->current->worldOrigin - body->atRestOrigin).LengthSqr();
			maxTranslationSqr = std::max(maxTranslationSqr, translationSqr);
			const kuRotation rotation = (body->atRestAxis.Transpose() * body->current->worldAxis).ToRotation();
			maxRotation = std::max(maxRotation, fabsf(rotation.GetAngle()));
		}
		// Drift is judged by the body that moved or turned most. Small jitter that keeps
		// velocities up can still come to rest this way.
		if (maxTranslationSqr < (noMoveTranslation * noMoveTranslation) && maxRotation < noMoveRotation) {
			return true;
		}
	} else {
		current.noMoveTime += timeStep;
	}
	// The second way to rest, tried whenever the watch period gave no answer: every body must be
	// slow and hardly accelerating. Index 0 of the limits is linear, index 1 angular, and squares
	// are compared to avoid roots.
	for (const kuAFBody* body : bodies) {
		if (LinearPart(body->current->spatialVelocity).LengthSqr() > (suspendVelocity[0] * suspendVelocity[0])) {
			return false;
		}
		if (AngularPart(body->current->spatialVelocity).LengthSqr() > (suspendVelocity[1] * suspendVelocity[1])) {
			return false;
		}
		const kuVec3 linearAcc(body->acceleration[0], body->acceleration[1], body->acceleration[2]);
		const kuVec3 angularAcc(body->acceleration[3], body->acceleration[4], body->acceleration[5]);
		if (linearAcc.LengthSqr() > (suspendAcceleration[0] * suspendAcceleration[0])) {
			return false;
		}
		if (angularAcc.LengthSqr() > (suspendAcceleration[1] * suspendAcceleration[1])) {
			return false;
		}
	}
	return true;
}

// Puts the figure to sleep. The stored time makes TestIfAtRest answer true at once, and velocities
// and forces are cleared so that nothing from before carries on when it wakes.
void kuPhysics_AF::Rest() {
	current.atRest = gameLocal.time;
	for (kuAFBody* body : bodies) {
		body->current->spatialVelocity.Zero();
		body->current->externalForce.Zero();
	}
	if (self != nullptr) {
		self->BecomeInactive(TF_PHYSICS);
	}
}
