/*
 * Simulates one rigid body per object: position, orientation and momenta are the stored state, and
 * velocities are derived from them through the inverse mass and inverse inertia. A normal step in
 * Evaluate integrates a copy of the state, traces the motion to it, answers a hit with an impulse,
 * relinks the clip model, gathers contacts, and then either puts the body to rest or applies
 * contact friction. Bound bodies skip all this and follow their master's frame, and resting bodies
 * do nothing until Activate wakes them. The working state is current; saved serves pushes and
 * undo, while previous and next hold the two latest snapshots that Interpolate blends. The clip
 * model must be relinked after a pose change and before contacts are evaluated, because the
 * contact search starts from the linked pose.
 */
#include "game/physics/Physics_RigidBody.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>

#include "game/Entity.h"
#include "game/Game_local.h"
#include "game/SaveGame.h"
#include "game/SysCvar.h"
#include "game/physics/Clip.h"
#include "game/player/Player.h"
#include "kulib/BitMsg.h"
#include "kulib/Str.h"
#include "kulib/geometry/Winding.h"
#include "renderer/materials/Material.h"

// The integrator, the derivative function and the finite check address this part of the state
// through one float pointer. The offsets 0, 3, 12 and 15 are hard-coded there, so reordering the
// struct's fields must fail here at compile time.
static_assert(offsetof(rigidBodyPState_s, orientation) == offsetof(rigidBodyPState_s, position) + 3 * sizeof(float) &&
                  offsetof(rigidBodyPState_s, linearMomentum) ==
                      offsetof(rigidBodyPState_s, position) + 12 * sizeof(float) &&
                  offsetof(rigidBodyPState_s, angularMomentum) ==
                      offsetof(rigidBodyPState_s, position) + 15 * sizeof(float),
              "the integrated part is 18 consecutive floats");

CLASS_DECLARATION(kuPhysics_Base, kuPhysics_RigidBody)
END_CLASS

namespace {

const int INTEGRATED_FLOATS = 18;
// Size of the contact buffer handed to the clip world; a step works with no more contacts than
// this.
const int MAX_CONTACTS = 10;
const float CONTACT_EPSILON = 0.25f;
// Length of one downward trace in DropToFloorAndRest. A longer fall takes several ticks: a floor
// 300 units below is reached by moves of 128, 128 and about 44, and a later trace that cannot move
// ends the drop.
const float DROP_DISTANCE = 128.0f;
// How far past the clip world a snapshot may place a body.
const float SNAPSHOT_WORLD_MARGIN = 1024.0f;

// v·M with v a row vector.
kuVec3 RowTimes(const kuVec3& v, const kuMat3& m) {
	// With the body axes in the rows of m, this turns a body-space vector into world space. For
	// rows (0,1,0), (-1,0,0), (0,0,1) the vector (1,0,0) becomes (0,1,0).
	return v.x * m[0] + v.y * m[1] + v.z * m[2];
}

// Inverse of RowTimes as long as m is a pure rotation: with the same rows, (0,1,0) goes back to
// (1,0,0). It takes world offsets into a master's frame.
kuVec3 RowTimesTransposed(const kuVec3& v, const kuMat3& m) {
	return kuVec3(v * m[0], v * m[1], v * m[2]);
}

// Normalised, or zero for a vector too short to have a direction.
kuVec3 SafeNormal(const kuVec3& v) {
	const float length = v.Length();
	// The negated comparison also catches a length that is not a number, which a plain "length <=
	// 1e-20f" would let through.
	if (!(length > 1e-20f) || !std::isfinite(length)) {
		return vec3_origin;
	}
	return v * (1.0f / length);
}

float* Integrated(rigidBodyPState_s& s) {
	// Points at all 18 integrated floats, not just at position; the static_assert above is what
	// makes indexing past the third one meaningful.
	return &s.position.x;
}

void InitState(rigidBodyPState_s& s) {
	// A value of zero or more is the game time at which the body came to rest; a negative one
	// means it is moving. The constructor overrides this default for current and saved.
	s.atRest = 1;
	s.lastTimeStep = 0.0f;
	s.localOrigin.Zero();
	s.localAxis = mat3_identity;
	s.pushVelocity.Zero();
	s.externalForce.Zero();
	s.externalTorque.Zero();
	s.position.Zero();
	s.orientation = mat3_identity;
	s.linearMomentum.Zero();
	s.angularMomentum.Zero();
}

// n·(((r × n)·W) × r): the effective inverse inertia along n at r.
float AngularTerm(const kuVec3& r, const kuVec3& n, const kuMat3& w) {
	// Zero when r is parallel to n, since such a push causes no spin. With w the identity, r =
	// (1,0,0) and n = (0,0,1), r × n is (0,-1,0), its cross with r is (0,0,1), and the term is 1.
	return n * RowTimes(r.Cross(n), w).Cross(r);
}

bool Finite(const float* f, int n) {
	for (int i = 0; i < n; i++) {
		if (!std::isfinite(f[i])) {
			return false;
		}
	}
	return true;
}

// from + (to - from) × fraction in double, held within the float range: two snapshots of opposite
// huge momenta differ by more than a float holds.
kuVec3 WideLerp(const kuVec3& from, const kuVec3& to, const float fraction) {
	const double limit = std::numeric_limits<float>::max();
	kuVec3 v;
	for (int i = 0; i < 3; i++) {
		const double a = from[i];
		// The clamp also covers a fraction outside 0 to 1, which extrapolates past the two ends.
		v[i] = static_cast<float>(std::clamp(a + (static_cast<double>(to[i]) - a) * fraction, -limit, limit));
	}
	return v;
}

// The interface hands snapshots over as const, yet reading moves the message's read position.
float ReadRawFloat(const kuBitMsg& msg) {
	return const_cast<kuBitMsg&>(msg).ReadFloat();
}

void WriteRawFloat(kuBitMsg& msg, float f) {
	msg.WriteFloat(f);
}

// The body an entity number names, or none for the world and numbers without an entity.
kuEntity* EntityOfContact(int entityNum) {
	if (entityNum < 0 || entityNum >= MAX_GENTITIES) {
		return nullptr;
	}
	kuEntity* ent = gameLocal.entities[entityNum];
	// Callers dereference GetPhysics() on the result without a further test, so an entity that has
	// no physics counts as none.
	return ent != nullptr && ent->GetPhysics() != nullptr ? ent : nullptr;
}

}  // namespace

// ---- construction -----------------------------------------------------------------------------

kuPhysics_RigidBody::kuPhysics_RigidBody() {
	InitState(current);
	InitState(saved);
	InitState(previous);
	InitState(next);
	SetClipMask(CONTENTS_SOLID);
	// Undoes the resting default, so a new body is simulated from its first Evaluate. The copy
	// into saved must follow, or a RestoreState before any save would put the body to rest.
	current.atRest = -1;
	current.lastTimeStep = 0.0f;
	saved = current;

	linearFriction = 0.6f;
	angularFriction = 0.6f;
	contactFriction = 0.0f;
	bouncyness = 0.6f;
	clipModel = nullptr;

	mass = 1.0f;
	inverseMass = 1.0f;
	centerOfMass.Zero();
	inertiaTensor = mat3_identity;
	inverseInertiaTensor = mat3_identity;

	// The integrator gets this object as client data, which RigidBodyDerivatives casts back to
	// reach the masses, frictions and external forces.
	integrator = new kuODE_Euler(INTEGRATED_FLOATS, RigidBodyDerivatives, this);

	dropToFloor = false;
	testSolid = false;
	noImpact = false;
	noContact = false;
	hasMaster = false;
	orientedWithMaster = false;
}

kuPhysics_RigidBody::~kuPhysics_RigidBody() {
	// The body owns its clip model, so a model passed to SetClipModel must not be deleted
	// elsewhere while it is set here.
	delete clipModel;
	clipModel = nullptr;
	delete integrator;
}

const char* kuPhysics_RigidBody::OwnerName() const {
	// Bodies may exist without an owning entity; the warnings then print an empty name instead of
	// dereferencing null.
	return self != nullptr ? self->GetName() : "";
}

const char* kuPhysics_RigidBody::OwnerClass() const {
	return self != nullptr ? self->GetClassname() : "";
}

// ---- mass properties --------------------------------------------------------------------------

void kuPhysics_RigidBody::SetClipModel(kuClipModel* model, float density, int, bool freeOld) {
	// Setting the same model again must not free it, as it is used right below. With freeOld false
	// the old model is left to the caller.
	if (clipModel != nullptr && clipModel != model && freeOld) {
		delete clipModel;
	}
	clipModel = model;
	if (clipModel == nullptr) {
		return;
	}
	clipModel->Link(gameLocal.clip, self, 0, current.position, current.orientation);

	clipModel->GetMassProperties(density, mass, centerOfMass, inertiaTensor);
	// Catches zero, negative, infinite and not-a-number masses before they are divided by below.
	// The body then falls back to unit mass with its centre at the model origin.
	if (!(mass > 0.0f) || !std::isfinite(mass)) {
		gameLocal.Warning("kuPhysics_RigidBody::SetClipModel: invalid mass for entity '%s' type '%s'", OwnerName(),
		                  OwnerClass());
		mass = 1.0f;
		centerOfMass.Zero();
		inertiaTensor = mat3_identity;
	}

	// ties go to the later axis
	int minIndex = 0;
	if (inertiaTensor[1][1] <= inertiaTensor[0][0]) {
		minIndex = 1;
	}
	if (inertiaTensor[2][2] <= inertiaTensor[minIndex][minIndex]) {
		minIndex = 2;
	}
	const float smallest = inertiaTensor[minIndex][minIndex];
	// Very elongated shapes are limited to a ratio of ten between their moments. A smallest moment
	// of zero or less skips the test, which would otherwise divide by it.
	if (smallest > 0.0f && (inertiaTensor[0][0] / smallest > 10.0f || inertiaTensor[1][1] / smallest > 10.0f ||
	                        inertiaTensor[2][2] / smallest > 10.0f)) {
		gameLocal.DWarning("kuPhysics_RigidBody::SetClipModel: unbalanced inertia tensor for entity '%s' type '%s'",
		                   OwnerName(), OwnerClass());
		kuMat3 scale = mat3_identity;
		// Once one ratio is over ten, both other axes are set to ten times the smallest, including
		// one that was within the limit. Diagonal moments (1, 5, 50) get scales 1, 2 and 0.2 and
		// become (1, 10, 10).
		for (int k = 1; k <= 2; k++) {
			const int j = (minIndex + k) % 3;
			scale[j][j] = 10.0f * smallest / inertiaTensor[j][j];
		}
		inertiaTensor = inertiaTensor * scale;
	}

	inverseMass = 1.0f / mass;
	inverseInertiaTensor = inertiaTensor;
	inverseInertiaTensor.InverseSelf();
	// The stored inverse is a sixth of the true one, so impulses and torques turn the body six
	// times less. SetMass repeats the factor; the two must stay equal, or changing the mass would
	// also change how readily the body spins.
	inverseInertiaTensor = inverseInertiaTensor * (1.0f / 6.0f);

	// The old momenta belong to the old mass, so the body starts without motion under its new
	// model.
	current.linearMomentum.Zero();
	current.angularMomentum.Zero();
}

void kuPhysics_RigidBody::SetMass(float newMass, int) {
	if (!(newMass > 0.0f) || !std::isfinite(newMass)) {
		return;
	}
	// For a fixed shape, inertia grows in proportion to mass, so going from mass 2 to 6 triples
	// the tensor. This needs the old mass, hence mass is assigned only afterwards. The momenta
	// stay as they are, so a heavier body slows down: momentum 20 is speed 10 at mass 2 and speed
	// 5 at mass 4.
	inertiaTensor = inertiaTensor * (newMass / mass);
	inverseInertiaTensor = inertiaTensor;
	inverseInertiaTensor.InverseSelf();
	inverseInertiaTensor = inverseInertiaTensor * (1.0f / 6.0f);
	mass = newMass;
	inverseMass = 1.0f / newMass;
}

void kuPhysics_RigidBody::SetFriction(const float linear, const float angular, const float contact) {
	// All or nothing: a single factor outside 0 to 1 leaves all three as they were.
	if (linear < 0.0f || linear > 1.0f || angular < 0.0f || angular > 1.0f || contact < 0.0f || contact > 1.0f) {
		return;
	}
	linearFriction = linear;
	angularFriction = angular;
	contactFriction = contact;
}

void kuPhysics_RigidBody::SetBouncyness(const float b) {
	if (b < 0.0f || b > 1.0f) {
		return;
	}
	bouncyness = b;
}

// ---- the simulation step ----------------------------------------------------------------------

kuMat3 kuPhysics_RigidBody::WorldInverseInertia() const {
	// Read for a row vector from left to right: into body space, through the body's inverse
	// inertia, and back to world space. It depends on the orientation, so it has to be recomputed
	// whenever that changes.
	return current.orientation.Transpose() * inverseInertiaTensor * current.orientation;
}

kuVec3 kuPhysics_RigidBody::WorldCenterOfMass() const {
	// The stored position is the model origin, while forces and spin act about the centre of mass;
	// lever arms in this class are measured from this point.
	return current.position + RowTimes(centerOfMass, current.orientation);
}

// Rates of change for the integrator. It expects the state as Integrate prepares it, with the
// centre of mass in the position slot and the orientation transposed; the raw current state would
// give wrong rotation rates.
void kuPhysics_RigidBody::RigidBodyDerivatives(const float, const void* clientData, const float* state,
                                               float* derivatives) {
	const kuPhysics_RigidBody* p = static_cast<const kuPhysics_RigidBody*>(clientData);
	kuMat3 rotation;  // the transposed orientation: columns are the body axes
	memcpy(rotation.ToFloatPtr(), state + 3, 9 * sizeof(float));
	const kuVec3 linearMomentum(state[12], state[13], state[14]);
	const kuVec3 angularMomentum(state[15], state[16], state[17]);

	const kuMat3 inverseWorldInertia = rotation * p->inverseInertiaTensor * rotation.Transpose();
	const kuVec3 w = RowTimes(angularMomentum, inverseWorldInertia);
	// Matrix form of the cross product with w. Multiplying it by the rotation crosses each column,
	// that is each body axis, with the angular velocity, which is the speed at which that axis
	// turns.
	const kuMat3 skew(0.0f, -w.z, w.y, w.z, 0.0f, -w.x, -w.y, w.x, 0.0f);
	const kuMat3 dRotation = skew * rotation;

	const kuVec3 dPosition = p->inverseMass * linearMomentum;
	// Friction is a drag proportional to momentum: with a factor of 0.6, a momentum of 100 changes
	// at -60 per second. Gravity is absent because Integrate adds it afterwards.
	const kuVec3 dLinear = -p->linearFriction * linearMomentum + p->current.externalForce;
	const kuVec3 dAngular = -p->angularFriction * angularMomentum + p->current.externalTorque;
	memcpy(derivatives, dPosition.ToFloatPtr(), 3 * sizeof(float));
	memcpy(derivatives + 3, dRotation.ToFloatPtr(), 9 * sizeof(float));
	memcpy(derivatives + 12, dLinear.ToFloatPtr(), 3 * sizeof(float));
	memcpy(derivatives + 15, dAngular.ToFloatPtr(), 3 * sizeof(float));
}

// Advances current by one step into next_. For the duration of the call current itself holds the
// centre of mass and a transposed orientation, so nothing may return early or read the pose until
// both are put back.
void kuPhysics_RigidBody::Integrate(const float deltaTime, rigidBodyPState_s& next_) {
	const kuVec3 position = current.position;
	current.position = WorldCenterOfMass();
	current.orientation.TransposeSelf();

	integrator->Evaluate(Integrated(current), Integrated(next_), 0.0f, deltaTime);

	kuMat3& axis = next_.orientation;
	// Integrating the axes linearly leaves them neither unit length nor perpendicular. The first
	// row keeps its direction, the third is rebuilt perpendicular to the first two, and the second
	// follows from those; without this the matrix would drift away from a rotation.
	axis[0] = SafeNormal(axis[0]);
	axis[2] = SafeNormal(axis[0].Cross(axis[1]));
	axis[1] = SafeNormal(axis[2].Cross(axis[0]));

	// Added after the integrator ran, so this step's gravity does not move the body until the next
	// one. For mass 2, gravity 1000 and a step of 0.016 seconds it adds a momentum of 32, a speed
	// of 16.
	next_.linearMomentum += deltaTime * mass * gravityVector;

	current.orientation.TransposeSelf();
	current.position = position;

	next_.orientation.TransposeSelf();
	// Turns the centre of mass back into the model origin. The new orientation must already be
	// transposed back, because RowTimes expects body axes in the rows.
	next_.position -= RowTimes(centerOfMass, next_.orientation);
	next_.atRest = current.atRest;
}

bool kuPhysics_RigidBody::CheckForCollisions(const float, rigidBodyPState_s& next_, trace_s& collision) {
	// The turn that takes the current orientation to the next one, made about the model origin so
	// that it combines with the translation in one motion trace.
	kuRotation rotation = (current.orientation.Transpose() * next_.orientation).ToRotation();
	rotation.SetOrigin(current.position);
	if (gameLocal.clip.Motion(collision, current.position, next_.position, rotation, clipModel, current.orientation,
	                          clipMask, self)) {
		// On a hit the body stops at the contact pose and takes back the momenta from before the
		// step. This step's gravity, friction and external forces are thereby dropped, and the
		// impulse works on the motion that led to the hit.
		next_.position = collision.endPos;
		next_.orientation = collision.endAxis;
		next_.linearMomentum = current.linearMomentum;
		next_.angularMomentum = current.angularMomentum;
		return true;
	}
	return false;
}

// Works out the bounce, applies it to this body and hands the impulse out, so that Evaluate can
// give the opposite one to the other entity. It needs current to be at the contact pose already.
// The result is the owner's Collide answer, where true puts the body to rest.
bool kuPhysics_RigidBody::CollisionImpulse(const trace_s& collision, kuVec3& impulse) {
	// a contact without an entity behind it is the world: it takes no share
	impactInfo_s info;
	// With everything zero, a hit on something without an entity has no velocity and infinite
	// mass, and drops out of the sums below.
	memset(&info, 0, sizeof(info));
	kuEntity* ent = EntityOfContact(collision.contact.entityNum);
	if (ent != nullptr) {
		ent->GetPhysics()->GetImpactInfo(collision.contact.clipModelId, collision.contact.point, &info);
	}

	const kuMat3 inverseWorldInertia = WorldInverseInertia();
	const kuVec3 r = collision.contact.point - WorldCenterOfMass();
	const kuVec3 w = RowTimes(current.angularMomentum, inverseWorldInertia);
	// Velocity of the contact point relative to the other body's surface; its part along the
	// normal is negative while the two approach.
	const kuVec3 velocity = w.Cross(r) + inverseMass * current.linearMomentum - info.velocity;
	const kuVec3& normal = collision.contact.normal;
	const float vel = velocity * normal;

	// With a bounciness of 0.6, an approach at -50 gives 80, which turns it into +30. Approaches
	// slower than 10 get a fixed change of 10 instead, so -5 becomes +5 and the surfaces still
	// separate.
	const float numerator = vel > -10.0f ? 10.0f : -(1.0f + bouncyness) * vel;
	float denominator = inverseMass + AngularTerm(r, normal, inverseWorldInertia);
	if (info.invMass != 0.0f) {
		denominator += info.invMass + AngularTerm(info.position, normal, info.invInertiaTensor);
	}
	// No usable effective mass means no impulse, which keeps infinities out of the momenta.
	impulse = denominator != 0.0f && std::isfinite(denominator) ? (numerator / denominator) * normal : vec3_origin;

	current.linearMomentum += impulse;
	current.angularMomentum += r.Cross(impulse);

	// The trace was blocked right at its start, so the body is wedged or lying against something;
	// halving its motion calms it down. The impulse handed out is not halved.
	if (collision.fraction < 0.0001f) {
		current.linearMomentum *= 0.5f;
		current.angularMomentum *= 0.5f;
	}
	// The owner is told the relative velocity from before the impulse, which is the speed of the
	// hit and not of the rebound.
	return self != nullptr && self->Collide(collision, velocity);
}

// Handles the contacts one after another, each starting from the momenta the earlier ones left, so
// the order of the contacts affects the result.
void kuPhysics_RigidBody::ContactFriction(float) {
	const kuMat3 inverseWorldInertia = WorldInverseInertia();
	const kuVec3 massCenter = WorldCenterOfMass();
	for (int i = 0; i < contacts.Num(); i++) {
		const kuVec3 r = contacts[i].point - massCenter;
		const kuVec3 w = RowTimes(current.angularMomentum, inverseWorldInertia);
		const kuVec3 velocity = w.Cross(r) + inverseMass * current.linearMomentum;
		const kuVec3& normal = contacts[i].normal;
		const kuVec3 normalVelocity = (velocity * normal) * normal;
		const kuVec3 tangentVelocity = velocity - normalVelocity;

		kuVec3 dir = SafeNormal(-tangentVelocity);
		float denominator = inverseMass + AngularTerm(r, dir, inverseWorldInertia);
		if (denominator != 0.0f) {
			// Removes the share contactFriction of the sliding speed at this point: 0.5 takes 4
			// from a speed of 8, and the constructor's 0 takes nothing. Without sliding, dir is
			// zero and so is the impulse.
			const kuVec3 impulse = (tangentVelocity.Length() * contactFriction / denominator) * dir;
			current.linearMomentum += impulse;
			current.angularMomentum += r.Cross(impulse);
		}

		// Motion into the surface is cancelled in full, without a bounce, so that contacts do not
		// sink in. The speed used is the one from before the friction impulse just above.
		if (normal * normalVelocity < 0.0f) {
			dir = SafeNormal(-normalVelocity);
			denominator = inverseMass + AngularTerm(r, dir, inverseWorldInertia);
			if (denominator != 0.0f) {
				const kuVec3 impulse = (normalVelocity.Length() / denominator) * dir;
				current.linearMomentum += impulse;
				current.angularMomentum += r.Cross(impulse);
			}
		}
	}
}

bool kuPhysics_RigidBody::TestIfAtRest() const {
	// Already marked as resting, for instance because Collide returned true earlier in this step;
	// Evaluate then calls RestHere, which clears the momenta.
	if (current.atRest >= 0) {
		return true;
	}
	if (contacts.Num() < 3) {
		return false;
	}
	kuVec3 normal(0.0f, 0.0f, 0.0f);
	for (int i = 0; i < contacts.Num(); i++) {
		normal += contacts[i].normal;
	}
	normal = SafeNormal(normal * (1.0f / contacts.Num()));
	// The mean contact normal must point within about 45 degrees of straight up. Normals that
	// cancel out, as between two walls, become the zero vector and fail here too.
	if (normal * gravityNormal > -0.7f) {
		return false;
	}

	// Flattens the contacts onto a plane across gravity and takes their hull as the supporting
	// area. With gravity along (0,0,-1), the point (3,4,7) becomes (3,4,0).
	kuFixedWinding contactWinding;
	for (int i = 0; i < contacts.Num(); i++) {
		const kuVec3& point = contacts[i].point;
		contactWinding.AddToConvexHull(point - (point * gravityNormal) * gravityNormal, gravityNormal, 0.1f);
	}
	// Contacts in one line or on one spot enclose no area to stand on.
	if (contactWinding.GetNumPoints() <= 2) {
		return false;
	}
	const kuVec3 massCenter = WorldCenterOfMass();
	// A centre of mass beyond the edge of the supporting area would make the body tip over, so it
	// must stay active.
	if (!contactWinding.PointInside(gravityNormal, massCenter - (massCenter * gravityNormal) * gravityNormal, 0.0f)) {
		return false;
	}

	const kuVec3 v = inverseMass * current.linearMomentum;
	const float vertical = v * gravityNormal;
	// Last come the speed limits: 10 units per second sideways, 20 along gravity in either
	// direction, and, as the spin is compared squared, about 3.16 radians per second.
	if ((v - vertical * gravityNormal).Length() > 10.0f) {
		return false;
	}
	if (vertical > 20.0f || vertical < -20.0f) {
		return false;
	}
	const kuVec3 w = RowTimes(current.angularMomentum, WorldInverseInertia());
	return w.LengthSqr() <= 10.0f;
}

// Stops the body and the owner's physics thinking. Activate is the counterpart; the methods here
// that place, push or set the velocity of the body call it, as Evaluate ignores a resting body.
void kuPhysics_RigidBody::RestHere() {
	current.linearMomentum.Zero();
	current.angularMomentum.Zero();
	current.atRest = gameLocal.time;
	if (self != nullptr) {
		self->BecomeInactive(TF_PHYSICS);
	}
}

void kuPhysics_RigidBody::DropToFloorAndRest() {
	// The solid test is made once, at the first drop step. A body that starts inside something is
	// left where it is, because a downward trace from there would be meaningless.
	if (testSolid) {
		testSolid = false;
		if (clipModel != nullptr &&
		    gameLocal.clip.Contents(current.position, clipModel, current.orientation, clipMask, self) != 0) {
			gameLocal.DWarning("rigid body in solid for entity '%s' type '%s' at (%s)", OwnerName(), OwnerClass(),
			                   current.position.ToString(0));
			RestHere();
			dropToFloor = false;
			return;
		}
	}

	trace_s tr;
	gameLocal.clip.Translation(tr, current.position, current.position + gravityNormal * DROP_DISTANCE, clipModel,
	                           current.orientation, clipMask, self);
	current.position = tr.endPos;
	// EvaluateContacts below starts from the linked pose, so the link comes first.
	LinkAt(current.position, current.orientation);

	// Nothing could move, so the body stands on something and is put to rest even if the rest test
	// fails; that only prints a warning.
	if (tr.fraction == 0.0f) {
		EvaluateContacts();
		if (!TestIfAtRest()) {
			gameLocal.DWarning("rigid body not at rest for entity '%s' type '%s' at (%s)", OwnerName(), OwnerClass(),
			                   current.position.ToString(0));
		}
	} else if (IsOutsideWorld()) {
		gameLocal.Warning("rigid body outside world bounds for entity '%s' type '%s' at (%s)", OwnerName(),
		                  OwnerClass(), current.position.ToString(0));
	} else {
		// The body moved but is still in the world: dropToFloor stays set, and the next Evaluate
		// continues the drop from here.
		return;
	}
	RestHere();
	dropToFloor = false;
}

bool kuPhysics_RigidBody::EvaluateContacts() {
	ClearContacts();
	// Makes room for the clip world to write into; the list is cut to the number really found
	// afterwards.
	contacts.SetNum(MAX_CONTACTS);
	if (clipModel == nullptr) {
		contacts.SetNum(0);
		return false;
	}
	kuVec6 dir;
	// The contact search looks along the motion plus one step of gravity, so a body without
	// momentum still finds the floor under it. This relies on lastTimeStep having been set at the
	// start of Evaluate.
	const kuVec3 linear =
	    SafeNormal(gravityVector * current.lastTimeStep * mass + current.linearMomentum);  // zero stays zero
	const kuVec3 angular = SafeNormal(current.angularMomentum);
	dir = kuVec6(linear.x, linear.y, linear.z, angular.x, angular.y, angular.z);
	const int num = gameLocal.clip.Contacts(contacts.Ptr(), MAX_CONTACTS, clipModel->GetOrigin(), dir, CONTACT_EPSILON,
	                                        clipModel, clipModel->GetAxis(), clipMask, self);
	contacts.SetNum(num);
	AddContactEntitiesForContacts();
	return contacts.Num() != 0;
}

bool kuPhysics_RigidBody::Evaluate(int timeStepMSec, int) {
	const float timeStep = timeStepMSec * kuMath::M_MS2SEC;
	current.lastTimeStep = timeStep;

	if (hasMaster) {
		const kuVec3 oldOrigin = current.position;
		const kuMat3 oldAxis = current.orientation;
		kuVec3 masterOrigin;
		kuMat3 masterAxis;
		MasterFrame(masterOrigin, masterAxis);
		// The local origin and axis are the fixed offset from the master, so the world pose is
		// rebuilt from them every step. An unoriented binding follows the master's turning with
		// its position only.
		current.position = masterOrigin + RowTimes(current.localOrigin, masterAxis);
		current.orientation = orientedWithMaster ? current.localAxis * masterAxis : current.localAxis;
		LinkAt(current.position, current.orientation);
		// a step of no length has no velocity
		if (timeStep > 0.0f) {
			// The velocity is inferred from the distance moved: 2 units in 0.016 seconds are 125
			// units per second. SetMaster keeps the momenta when it unbinds, so a released body
			// carries on with its master's motion.
			current.linearMomentum = mass * ((current.position - oldOrigin) / timeStep);
			const kuVec3 w = (current.orientation * oldAxis.Transpose()).ToAngularVelocity() / timeStep;
			current.angularMomentum = RowTimes(w, inertiaTensor);
		}
		current.externalForce.Zero();
		current.externalTorque.Zero();
		return current.position != oldOrigin || current.orientation != oldAxis;
	}

	if (current.atRest >= 0 || timeStep <= 0.0f) {
		DebugDraw();
		return false;
	}

	if (dropToFloor) {
		DropToFloorAndRest();
		current.externalForce.Zero();
		current.externalTorque.Zero();
		return true;
	}

	if (clipModel != nullptr) {
		// The body leaves the clip world while it is moved; LinkAt further down puts it back at
		// its new pose.
		clipModel->Unlink();
	}
	// Starts as a full copy because the integrator fills in only its 18 floats; the local frame,
	// push velocity and forces must survive the assignment back into current.
	rigidBodyPState_s next_ = current;
	Integrate(timeStep, next_);
	trace_s collision;
	bool collided = false;
	if (clipModel != nullptr) {
		collided = CheckForCollisions(timeStep, next_, collision);
	}
	// CollisionImpulse reads current, so the contact pose has to be in place before it runs.
	current = next_;

	kuVec3 impulse(0.0f, 0.0f, 0.0f);
	if (collided && CollisionImpulse(collision, impulse)) {
		current.atRest = gameLocal.time;
	}

	LinkAt(current.position, current.orientation);
	DebugDraw();

	bool cameToRest = false;
	if (!noContact) {
		EvaluateContacts();
		if (TestIfAtRest()) {
			RestHere();
			cameToRest = true;
		} else {
			ContactFriction(timeStep);
		}
	}

	if (current.atRest < 0) {
		// A body that is still moving wakes the entities it touches, so that a resting stack
		// reacts when its support moves.
		ActivateContactEntities();
	}

	if (collided) {
		kuEntity* ent = EntityOfContact(collision.contact.entityNum);
		// The other entity gets the opposite impulse. It is skipped when both have come to rest,
		// since applying it could wake the neighbour and keep the pair jittering.
		if (ent != nullptr && ent != self && !(cameToRest && ent->IsAtRest())) {
			ent->ApplyImpulse(self, collision.contact.clipModelId, collision.contact.point, -impulse);
		}
	}

	current.lastTimeStep = timeStep;
	// Push velocity and external forces add up between steps and count for one step only, so
	// AddForce must be called again each tick for a lasting force.
	current.pushVelocity.Zero();
	current.externalForce.Zero();
	current.externalTorque.Zero();

	if (IsOutsideWorld()) {
		gameLocal.Warning("rigid body moved outside world bounds for entity '%s' type '%s' at (%s)", OwnerName(),
		                  OwnerClass(), current.position.ToString(0));
		// A body that left the world would otherwise go on falling without ever meeting a contact.
		RestHere();
	}
	return true;
}

// ---- placement and control --------------------------------------------------------------------

void kuPhysics_RigidBody::LinkAt(const kuVec3& origin, const kuMat3& axis) {
	if (clipModel != nullptr) {
		clipModel->Link(gameLocal.clip, self, clipModel->GetId(), origin, axis);
	}
}

void kuPhysics_RigidBody::MasterFrame(kuVec3& masterOrigin, kuMat3& masterAxis) const {
	if (self == nullptr || !self->GetMasterPosition(masterOrigin, masterAxis)) {
		// Without an owner or a master the world frame is used, in which local and world
		// coordinates are the same.
		masterOrigin.Zero();
		masterAxis = mat3_identity;
	}
}

void kuPhysics_RigidBody::Activate() {
	current.atRest = -1;
	if (self != nullptr) {
		self->BecomeActive(TF_PHYSICS);
	}
}

void kuPhysics_RigidBody::PutToRest() {
	RestHere();
}

int kuPhysics_RigidBody::GetTime() const {
	return gameLocal.time;
}

void kuPhysics_RigidBody::SetContents(int contents, int) {
	if (clipModel != nullptr) {
		clipModel->SetContents(contents);
	}
}

int kuPhysics_RigidBody::GetContents(int) const {
	return clipModel != nullptr ? clipModel->GetContents() : 0;
}

const kuBounds& kuPhysics_RigidBody::GetBounds(int) const {
	return clipModel != nullptr ? clipModel->GetBounds() : kuPhysics_Base::GetBounds();
}

const kuBounds& kuPhysics_RigidBody::GetAbsBounds(int) const {
	return clipModel != nullptr ? clipModel->GetAbsBounds() : kuPhysics_Base::GetAbsBounds();
}

void kuPhysics_RigidBody::SetOrigin(const kuVec3& newOrigin, int) {
	// The new origin is relative to the master while bound. It is stored as the local origin as
	// well, or the next Evaluate would move the body back to its old offset.
	current.localOrigin = newOrigin;
	if (hasMaster) {
		kuVec3 masterOrigin;
		kuMat3 masterAxis;
		MasterFrame(masterOrigin, masterAxis);
		current.position = masterOrigin + RowTimes(newOrigin, masterAxis);
	} else {
		current.position = newOrigin;
	}
	if (clipModel != nullptr) {
		LinkAt(current.position, clipModel->GetAxis());
	}
	Activate();
}

void kuPhysics_RigidBody::SetAxis(const kuMat3& newAxis, int) {
	current.localAxis = newAxis;
	if (hasMaster && orientedWithMaster) {
		kuVec3 masterOrigin;
		kuMat3 masterAxis;
		MasterFrame(masterOrigin, masterAxis);
		current.orientation = newAxis * masterAxis;
	} else {
		current.orientation = newAxis;
	}
	if (clipModel != nullptr) {
		LinkAt(clipModel->GetOrigin(), current.orientation);
	}
	Activate();
}

void kuPhysics_RigidBody::Translate(const kuVec3& translation, int) {
	current.localOrigin += translation;
	current.position += translation;
	if (clipModel != nullptr) {
		LinkAt(current.position, clipModel->GetAxis());
	}
	Activate();
}

void kuPhysics_RigidBody::Rotate(const kuRotation& rotation, int) {
	current.orientation *= rotation.ToMat3();
	// Turns about the rotation's own origin, so the position swings round as well, unless that
	// origin is the body's position.
	current.position = rotation * current.position;
	if (hasMaster) {
		kuVec3 masterOrigin;
		kuMat3 masterAxis;
		MasterFrame(masterOrigin, masterAxis);
		current.localAxis *= rotation.ToMat3();
		// The local origin is derived again from the new world position, so that the next bound
		// step rebuilds the same place.
		current.localOrigin = RowTimesTransposed(current.position - masterOrigin, masterAxis);
	} else {
		current.localAxis = current.orientation;
		current.localOrigin = current.position;
	}
	LinkAt(current.position, current.orientation);
	Activate();
}

void kuPhysics_RigidBody::SetLinearVelocity(const kuVec3& newLinearVelocity, int) {
	// Momentum is the stored quantity, so the velocity is converted with the current mass and
	// follows any later change of it.
	current.linearMomentum = newLinearVelocity * mass;
	Activate();
}

void kuPhysics_RigidBody::SetAngularVelocity(const kuVec3& newAngularVelocity, int) {
	current.angularMomentum = RowTimes(newAngularVelocity, inertiaTensor);
	Activate();
}

const kuVec3& kuPhysics_RigidBody::GetLinearVelocity(int) const {
	// One static vector serves all bodies: the returned reference is overwritten by the next call
	// on any of them, so copy the value before asking a second body. GetAngularVelocity works the
	// same way.
	static kuVec3 linearVelocity;
	linearVelocity = current.linearMomentum * inverseMass;
	return linearVelocity;
}

const kuVec3& kuPhysics_RigidBody::GetAngularVelocity(int) const {
	static kuVec3 angularVelocity;
	angularVelocity = RowTimes(current.angularMomentum, WorldInverseInertia());
	return angularVelocity;
}

void kuPhysics_RigidBody::GetImpactInfo(const int, const kuVec3& point, impactInfo_s* info) const {
	const kuMat3 inverseWorldInertia = WorldInverseInertia();
	const kuVec3 r = point - WorldCenterOfMass();
	const kuVec3 w = RowTimes(current.angularMomentum, inverseWorldInertia);
	info->invMass = inverseMass;
	info->invInertiaTensor = inverseWorldInertia;
	// The lever arm from the centre of mass, not the world point; CollisionImpulse puts it
	// straight into AngularTerm.
	info->position = r;
	info->velocity = current.linearMomentum * inverseMass + w.Cross(r);
}

void kuPhysics_RigidBody::ApplyImpulse(const int, const kuVec3& point, const kuVec3& impulse) {
	if (noImpact) {
		return;
	}
	current.linearMomentum += impulse;
	// An impulse off the centre of mass also spins the body; one in line with the centre only
	// shifts it.
	current.angularMomentum += (point - WorldCenterOfMass()).Cross(impulse);
	Activate();
}

void kuPhysics_RigidBody::AddForce(const int, const kuVec3& point, const kuVec3& force) {
	if (noImpact) {
		return;
	}
	// Summed until the next step that moves the body, and then cleared by Evaluate.
	current.externalForce += force;
	current.externalTorque += (point - WorldCenterOfMass()).Cross(force);
	Activate();
}

void kuPhysics_RigidBody::SetMaster(kuEntity* master, const bool orientated) {
	if (master != nullptr) {
		// A body that is already bound keeps its first offset and orientation mode; it must be
		// released before another master can take effect.
		if (!hasMaster) {
			kuVec3 masterOrigin;
			kuMat3 masterAxis;
			MasterFrame(masterOrigin, masterAxis);
			// Stores the present pose relative to the master, so binding does not make the body
			// jump. The owner must already know its master, otherwise MasterFrame yields the world
			// frame.
			current.localOrigin = RowTimesTransposed(current.position - masterOrigin, masterAxis);
			current.localAxis = orientated ? current.orientation * masterAxis.Transpose() : current.orientation;
			hasMaster = true;
			orientedWithMaster = orientated;
			ClearContacts();
		}
	} else if (hasMaster) {
		hasMaster = false;
		Activate();
	}
}

void kuPhysics_RigidBody::SetPushed(int deltaTime) {
	// a push of no length has no velocity
	if (deltaTime <= 0) {
		return;
	}
	const float dt = deltaTime * kuMath::M_MS2SEC;
	// Measures the push from the saved pose to the current one, so the state must have been saved
	// before the body was moved. Moving 4 units in 16 ms adds 250 units per second; several pushes
	// in one step add up.
	const kuRotation rotation = (saved.orientation.Transpose() * current.orientation).ToRotation();
	const kuVec3 linear = (current.position - saved.position) / dt;
	const kuVec3 angular = rotation.GetVec() * -(rotation.GetAngle() * kuMath::M_DEG2RAD) / dt;
	for (int i = 0; i < 3; i++) {
		current.pushVelocity[i] += linear[i];
		// Linear push goes into the first three elements and angular push into the last three; the
		// two getters below cast into this layout.
		current.pushVelocity[3 + i] += angular[i];
	}
}

const kuVec3& kuPhysics_RigidBody::GetPushedLinearVelocity(const int) const {
	return *reinterpret_cast<const kuVec3*>(current.pushVelocity.ToFloatPtr());
}

const kuVec3& kuPhysics_RigidBody::GetPushedAngularVelocity(const int) const {
	return *reinterpret_cast<const kuVec3*>(current.pushVelocity.ToFloatPtr() + 3);
}

void kuPhysics_RigidBody::RestoreState() {
	current = saved;
	// The clip model has to be back at the restored pose before the contacts are gathered again.
	LinkAt(current.position, current.orientation);
	EvaluateContacts();
}

// ---- clip queries -----------------------------------------------------------------------------

void kuPhysics_RigidBody::ClipTranslation(trace_s& results, const kuVec3& translation, const kuClipModel* model) const {
	if (clipModel == nullptr) {
		kuPhysics_Base::ClipTranslation(results, translation, model);
		return;
	}
	const kuVec3& origin = clipModel->GetOrigin();
	// With a model given, the move is tested against that model alone, otherwise against the clip
	// world. Both start from the linked pose, not from current.
	if (model != nullptr) {
		gameLocal.clip.TranslationModel(results, origin, origin + translation, clipModel, clipModel->GetAxis(),
		                                clipMask, model->Handle(), model->GetOrigin(), model->GetAxis());
	} else {
		gameLocal.clip.Translation(results, origin, origin + translation, clipModel, clipModel->GetAxis(), clipMask,
		                           self);
	}
}

void kuPhysics_RigidBody::ClipRotation(trace_s& results, const kuRotation& rotation, const kuClipModel* model) const {
	if (clipModel == nullptr) {
		kuPhysics_Base::ClipRotation(results, rotation, model);
		return;
	}
	const kuVec3& origin = clipModel->GetOrigin();
	if (model != nullptr) {
		gameLocal.clip.RotationModel(results, origin, rotation, clipModel, clipModel->GetAxis(), clipMask,
		                             model->Handle(), model->GetOrigin(), model->GetAxis());
	} else {
		gameLocal.clip.Rotation(results, origin, rotation, clipModel, clipModel->GetAxis(), clipMask, self);
	}
}

int kuPhysics_RigidBody::ClipContents(const kuClipModel* model) const {
	return ClipModelContents(clipModel, model);
}

void kuPhysics_RigidBody::DisableClip() {
	if (clipModel != nullptr) {
		clipModel->Disable();
	}
}

void kuPhysics_RigidBody::EnableClip() {
	if (clipModel != nullptr) {
		clipModel->Enable();
	}
}

void kuPhysics_RigidBody::UnlinkClip() {
	if (clipModel != nullptr) {
		clipModel->Unlink();
	}
}

void kuPhysics_RigidBody::LinkClip() {
	if (clipModel != nullptr) {
		clipModel->Link(gameLocal.clip, self, clipModel->GetId(), current.position, current.orientation);
	}
}

// ---- debug drawing ----------------------------------------------------------------------------

void kuPhysics_RigidBody::DebugDraw() {
	if (clipModel != nullptr && (rb_showBodies.GetBool() || (rb_showActive.GetBool() && current.atRest < 0))) {
		collisionModelManager->DrawModel(clipModel->Handle(), clipModel->GetOrigin(), clipModel->GetAxis(), vec3_origin,
		                                 0.0f);
	}
	if (gameLocal.gameRenderWorld != nullptr && (rb_showMass.GetBool() || rb_showInertia.GetBool())) {
		const kuPlayer* player = gameLocal.GetLocalPlayer();
		// Text is turned to face the local player; without one it lies along the world axes.
		const kuMat3 viewAxis = player != nullptr ? player->viewAngles.ToMat3() : mat3_identity;
		if (rb_showMass.GetBool()) {
			gameLocal.gameRenderWorld->DrawTextA(va("\n%1.2f", mass), current.position, 0.08f, colorCyan, viewAxis, 1);
		}
		if (rb_showInertia.GetBool()) {
			const kuMat3& I = inertiaTensor;
			gameLocal.gameRenderWorld->DrawTextA(
			    va("\n\n\n( %.1f %.1f %.1f )\n( %.1f %.1f %.1f )\n( %.1f %.1f %.1f )", I[0].x, I[0].y, I[0].z, I[1].x,
			       I[1].y, I[1].z, I[2].x, I[2].y, I[2].z),
			    current.position, 0.05f, colorCyan, viewAxis, 1);
		}
	}
	if (rb_showVelocity.GetBool()) {
		DrawVelocity(clipModel != nullptr ? clipModel->GetId() : 0, 0.1f, 4.0f);
	}
}

// ---- saving -----------------------------------------------------------------------------------

void kuPhysics_RigidBody_SavePState(kuSaveGame* savefile, const rigidBodyPState_s& state) {
	// The order here is the file format: RestorePState must read the same fields in the same
	// order.
	savefile->WriteInt(state.atRest);
	savefile->WriteFloat(state.lastTimeStep);
	savefile->WriteVec3(state.localOrigin);
	savefile->WriteMat3(state.localAxis);
	savefile->WriteVec6(state.pushVelocity);
	savefile->WriteVec3(state.externalForce);
	savefile->WriteVec3(state.externalTorque);
	savefile->WriteVec3(state.position);
	savefile->WriteMat3(state.orientation);
	savefile->WriteVec3(state.linearMomentum);
	savefile->WriteVec3(state.angularMomentum);
}

void kuPhysics_RigidBody_RestorePState(kuRestoreGame* savefile, rigidBodyPState_s& state) {
	savefile->ReadInt(state.atRest);
	savefile->ReadFloat(state.lastTimeStep);
	savefile->ReadVec3(state.localOrigin);
	savefile->ReadMat3(state.localAxis);
	savefile->ReadVec6(state.pushVelocity);
	savefile->ReadVec3(state.externalForce);
	savefile->ReadVec3(state.externalTorque);
	savefile->ReadVec3(state.position);
	savefile->ReadMat3(state.orientation);
	savefile->ReadVec3(state.linearMomentum);
	savefile->ReadVec3(state.angularMomentum);
	// a damaged save must not hand the clip world or the integrator values that are not numbers
	rigidBodyPState_s& s = state;
	// The first check covers position, orientation and both momenta in one run, thanks to the
	// contiguous layout.
	if (!Finite(&s.position.x, INTEGRATED_FLOATS) || !Finite(s.localOrigin.ToFloatPtr(), 3) ||
	    !Finite(s.localAxis.ToFloatPtr(), 9) || !Finite(s.pushVelocity.ToFloatPtr(), 6) ||
	    !Finite(s.externalForce.ToFloatPtr(), 3) || !Finite(s.externalTorque.ToFloatPtr(), 3) ||
	    !std::isfinite(s.lastTimeStep)) {
		savefile->Error("kuPhysics_RigidBody: a saved state value is not a finite number");
	}
}

// The two snapshot states are not written; Restore sets them from the current one. The order must
// match Restore field by field.
void kuPhysics_RigidBody::Save(kuSaveGame* savefile) const {
	kuPhysics_RigidBody_SavePState(savefile, current);
	kuPhysics_RigidBody_SavePState(savefile, saved);
	savefile->WriteFloat(linearFriction);
	savefile->WriteFloat(angularFriction);
	savefile->WriteFloat(contactFriction);
	savefile->WriteFloat(bouncyness);
	savefile->WriteClipModel(clipModel);
	savefile->WriteFloat(mass);
	savefile->WriteFloat(inverseMass);
	savefile->WriteVec3(centerOfMass);
	savefile->WriteMat3(inertiaTensor);
	savefile->WriteMat3(inverseInertiaTensor);
	savefile->WriteBool(dropToFloor);
	savefile->WriteBool(testSolid);
	savefile->WriteBool(noImpact);
	savefile->WriteBool(noContact);
	savefile->WriteBool(hasMaster);
	savefile->WriteBool(orientedWithMaster);
}

void kuPhysics_RigidBody::Restore(kuRestoreGame* savefile) {
	kuPhysics_RigidBody_RestorePState(savefile, current);
	kuPhysics_RigidBody_RestorePState(savefile, saved);
	savefile->ReadFloat(linearFriction);
	savefile->ReadFloat(angularFriction);
	savefile->ReadFloat(contactFriction);
	savefile->ReadFloat(bouncyness);
	kuClipModel* model = nullptr;
	savefile->ReadClipModel(model);
	// The old model is freed only if another took its place; deleting it when both are the same
	// would leave clipModel dangling.
	if (model != clipModel) {
		delete clipModel;
	}
	clipModel = model;
	savefile->ReadFloat(mass);
	savefile->ReadFloat(inverseMass);
	savefile->ReadVec3(centerOfMass);
	savefile->ReadMat3(inertiaTensor);
	savefile->ReadMat3(inverseInertiaTensor);
	savefile->ReadBool(dropToFloor);
	savefile->ReadBool(testSolid);
	savefile->ReadBool(noImpact);
	savefile->ReadBool(noContact);
	savefile->ReadBool(hasMaster);
	savefile->ReadBool(orientedWithMaster);
	if (!std::isfinite(mass) || !std::isfinite(inverseMass) || !Finite(centerOfMass.ToFloatPtr(), 3) ||
	    !Finite(inertiaTensor.ToFloatPtr(), 9) || !Finite(inverseInertiaTensor.ToFloatPtr(), 9)) {
		savefile->Error("kuPhysics_RigidBody: a saved mass property is not a finite number");
	}
	previous = next = current;
}

// ---- snapshots --------------------------------------------------------------------------------

void kuPhysics_RigidBody::WriteToSnapshot(kuBitMsg& msg) const {
	// Only three components of the rotation are sent, and the reader rebuilds the fourth from unit
	// length. The linear momentum goes in a shortened float format, so it arrives rounded, and the
	// angular momentum is not sent.
	const kuCQuat quat = current.orientation.ToCQuat();
	WriteRawFloat(msg, current.position.x);
	WriteRawFloat(msg, current.position.y);
	WriteRawFloat(msg, current.position.z);
	WriteRawFloat(msg, quat.x);
	WriteRawFloat(msg, quat.y);
	WriteRawFloat(msg, quat.z);
	for (int i = 0; i < 3; i++) {
		msg.WriteBits(
		    kuMath::FloatToBits(current.linearMomentum[i], RB_MOMENTUM_EXPONENT_BITS, RB_MOMENTUM_MANTISSA_BITS),
		    1 + RB_MOMENTUM_EXPONENT_BITS + RB_MOMENTUM_MANTISSA_BITS);
	}
}

void kuPhysics_RigidBody::ReadFromSnapshot(const kuBitMsg& msg) {
	// The former newest state becomes the start of the interpolation, so this must come before
	// next is overwritten.
	previous = next;
	float raw[9];
	// All nine values are read before any is checked, so that a bad one does not shift the read
	// position for whatever follows in the message.
	for (int i = 0; i < 6; i++) {
		raw[i] = ReadRawFloat(msg);
	}
	for (int i = 0; i < 3; i++) {
		const int bits = const_cast<kuBitMsg&>(msg).ReadBits(1 + RB_MOMENTUM_EXPONENT_BITS + RB_MOMENTUM_MANTISSA_BITS);
		raw[6 + i] = kuMath::BitsToFloat(bits, RB_MOMENTUM_EXPONENT_BITS, RB_MOMENTUM_MANTISSA_BITS);
	}

	// every value that is not a number keeps the latest one, and the body stays near the world
	const kuBounds& world = gameLocal.clip.GetWorldBounds();
	for (int i = 0; i < 3; i++) {
		float p = std::isfinite(raw[i]) ? raw[i] : next.position[i];
		// Cleared bounds contain nothing to clamp to, so the position is then taken as it is.
		// Otherwise, a world edge at 4096 allows positions up to 5120.
		if (!world.IsCleared()) {
			p = std::clamp(p, world[0][i] - SNAPSHOT_WORLD_MARGIN, world[1][i] + SNAPSHOT_WORLD_MARGIN);
		}
		next.position[i] = p;
		if (std::isfinite(raw[6 + i])) {
			next.linearMomentum[i] = raw[6 + i];
		}
	}
	// Doubles hold the squares of any float, so the sum is not finite only if a component is not;
	// the old orientation is then kept.
	double x = raw[3], y = raw[4], z = raw[5];
	const double lengthSqr = x * x + y * y + z * z;
	if (std::isfinite(lengthSqr)) {
		// Too long a vector is scaled to length one, which leaves nothing for w: (3,0,4) becomes
		// (0.6,0,0.8) with w = 0. A proper one such as (0.6,0,0) gives w = 0.8. The max guards the
		// root against rounding below zero.
		if (lengthSqr > 1.0) {
			const double scale = 1.0 / std::sqrt(lengthSqr);
			x *= scale;
			y *= scale;
			z *= scale;
		}
		kuQuat q(static_cast<float>(x), static_cast<float>(y), static_cast<float>(z),
		         static_cast<float>(std::sqrt(std::max(0.0, 1.0 - (x * x + y * y + z * z)))));
		const float length = q.Length();
		if (length > 0.0f && std::isfinite(length)) {
			q.Normalize();
			next.orientation = q.ToMat3();
		}
	}

	// The first snapshot has no earlier one to blend from, so the body is placed there at once.
	if (self != nullptr && self->snapshotReadCount <= 1) {
		current = next;
	}
	if (clipModel != nullptr) {
		// Clipping uses the newest snapshot pose, while current, set by Interpolate, can lie
		// behind it. Interpolate does not relink.
		clipModel->Link(gameLocal.clip, self, clipModel->GetId(), next.position, next.orientation);
	}
}

// Returns false and leaves current alone until a snapshot has been read. From the second on,
// position and momentum are blended linearly and the orientation along the arc, which keeps it a
// rotation.
bool kuPhysics_RigidBody::Interpolate(const float fraction) {
	if (self == nullptr) {
		return false;
	}
	// no snapshot yet, the first one, or a later one: the entity's count of snapshots read tells them apart
	switch (std::min(self->snapshotReadCount, 2)) {
		case 1:
			current = next;
			return true;
		case 2: {
			current.position = WideLerp(previous.position, next.position, fraction);
			current.linearMomentum = WideLerp(previous.linearMomentum, next.linearMomentum, fraction);
			current.orientation = Slerp(previous.orientation.ToQuat(), next.orientation.ToQuat(), fraction).ToMat3();
			return true;
		}
		default:
			return false;
	}
}

// Ignores its arguments and uses current. With both ends equal, every fraction gives the same
// pose, so a placed body does not glide over from its old position.
void kuPhysics_RigidBody::ResetInterpolationState(const kuVec3&, const kuMat3&) {
	previous = current;
	next = current;
}
