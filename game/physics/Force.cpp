/*
 * Computes forces and hands them to physics objects, through AddForce or by setting velocities
 * outright. Constructing a force enters it in one static list; when a physics object is destroyed,
 * DeletePhysics walks that list and the forces bound to that object null their pointers. Callers
 * first bind a body and set parameters, then call Evaluate, which works from the body's current
 * pose and does nothing while its target is unset. The time argument goes unused: the code that
 * needs time reads the game clock.
 */
#include "game/physics/Force.h"

#include <cmath>

#include "framework/Common.h"
#include "game/Entity.h"
#include "game/Game_local.h"
#include "game/SaveGame.h"
#include "game/SysCvar.h"
#include "game/physics/Clip.h"
#include "game/physics/Physics.h"
#include "game/physics/Physics_Monster.h"
#include "game/physics/Physics_Player.h"
#include "kulib/math/Rotation.h"

namespace {

// v·M with v a row vector: a point given in a body's frame turned into the world's.
kuVec3 RowTimes(const kuVec3& v, const kuMat3& m) {
	// The rows of m are the body's axes in world space, so each component of v scales one axis.
	// With v = (2, 0, 0) and a first row of (0, 1, 0) the result is (0, 2, 0).
	return v.x * m[0] + v.y * m[1] + v.z * m[2];
}

// Normalised, or zero for a vector too short to have a direction.
kuVec3 SafeNormal(const kuVec3& v, float* length = nullptr) {
	const float l = v.Length();
	// The caller gets the raw length even when the returned direction is zero.
	if (length != nullptr) {
		*length = l;
	}
	// Written as a negated comparison so that a NaN length fails it too; dividing by such a length
	// would spread NaN into the velocities.
	if (!(l > 1e-20f) || !std::isfinite(l)) {
		return vec3_origin;
	}
	return v * (1.0f / l);
}

// [-1, 1) from the game's generator.
float CRandomFloat() {
	return 2.0f * (gameLocal.random.RandomFloat() - 0.5f);
}

}  // namespace

// ---- the list of forces -----------------------------------------------------------------------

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
		// RemovePhysics only nulls pointers and leaves the list alone, so walking it by index
		// stays valid.
		forceList[i]->RemovePhysics(phys);
	}
}

void kuForce::ClearForceList() {
	forceList.Clear();
}

// ---- constant ---------------------------------------------------------------------------------

CLASS_DECLARATION(kuForce, kuForce_Constant)
END_CLASS

void kuForce_Constant::Save(kuSaveGame* savefile) const {
	// Restore reads these fields in exactly this order. The physics pointer is left out, so a
	// restored force stays idle until it is bound.
	savefile->WriteVec3(force);
	savefile->WriteInt(id);
	savefile->WriteVec3(point);
}

void kuForce_Constant::Restore(kuRestoreGame* savefile) {
	// the owner binds the physics again
	savefile->ReadVec3(force);
	savefile->ReadInt(id);
	savefile->ReadVec3(point);
}

void kuForce_Constant::SetPosition(kuPhysics* phys, int newId, const kuVec3& newPoint) {
	physics = phys;
	id = newId;
	point = newPoint;
}

void kuForce_Constant::SetForce(const kuVec3& newForce) {
	force = newForce;
}

void kuForce_Constant::Evaluate(int) {
	if (physics == nullptr) {
		return;
	}
	// The point turns with the body, while the force keeps its world direction however the body is
	// rotated.
	const kuVec3 p = physics->GetOrigin(id) + RowTimes(point, physics->GetAxis(id));
	physics->AddForce(id, p, force);
}

void kuForce_Constant::RemovePhysics(const kuPhysics* phys) {
	if (physics == phys) {
		physics = nullptr;
	}
}

// ---- drag -------------------------------------------------------------------------------------

CLASS_DECLARATION(kuForce, kuForce_Drag)
END_CLASS

void kuForce_Drag::Init(float newDamping) {
	// At 1 the share 1 - damping in Evaluate would be zero and the body would never be steered. A
	// rejected value, NaN included, leaves the old damping in place.
	if (newDamping >= 0.0f && newDamping < 1.0f) {
		damping = newDamping;
	}
}

void kuForce_Drag::SetPhysics(kuPhysics* phys, int id, const kuVec3& p) {
	physics = phys;
	bodyId = id;
	point = p;
}

kuVec3 kuForce_Drag::GetDraggedPosition() const {
	if (physics == nullptr) {
		// With nothing bound the target itself is returned, so the gap between dragged point and
		// target reads as zero.
		return dragPosition;
	}
	return physics->GetOrigin(bodyId) + RowTimes(point, physics->GetAxis(bodyId));
}

void kuForce_Drag::Evaluate(int) {
	if (physics == nullptr) {
		return;
	}
	// Seconds covered by the last game frame. Both velocities below are divided by it, hence the
	// exit when it is not positive.
	const float dt = (gameLocal.time - gameLocal.previousTime) * kuMath::M_MS2SEC;
	if (!(dt > 0.0f)) {
		return;
	}

	const kuVec3& origin = physics->GetOrigin(bodyId);
	const kuMat3& axis = physics->GetAxis(bodyId);
	kuVec3 centerOfMass(0.0f, 0.0f, 0.0f);
	const kuClipModel* clipModel = physics->GetClipModel(bodyId);
	if (clipModel != nullptr && clipModel->IsTraceModel()) {
		float mass;
		kuMat3 inertiaTensor;
		// Density 1 will do, because a uniform density changes the mass but not where its centre
		// lies. Without a trace model the body's origin serves as the centre.
		clipModel->GetMassProperties(1.0f, mass, centerOfMass, inertiaTensor);
	}
	const kuVec3 com = origin + RowTimes(centerOfMass, axis);
	const kuVec3 dragOrigin = origin + RowTimes(point, axis);

	float l1, l2;
	// l1 is the distance from the centre of mass to the target, l2 the distance from there to the
	// dragged point.
	const kuVec3 dir1 = SafeNormal(dragPosition - com, &l1);
	const kuVec3 dir2 = SafeNormal(dragOrigin - com, &l2);

	const float cosine = dir1 * dir2;
	// Rounding can push the dot product of two unit vectors slightly past 1, where acos yields
	// NaN, so the ends are handled apart. A cosine of 0 gives 90 degrees.
	const float angle = cosine <= -1.0f ? 180.0f : (cosine >= 1.0f ? 0.0f : std::acos(cosine) * kuMath::M_RAD2DEG);
	kuRotation rotation;
	rotation.SetOrigin(com);
	// The axis is perpendicular to both directions, and dividing by dt asks for the whole turn
	// within one frame.
	rotation.SetVec(SafeNormal(dir2.Cross(dir1)));
	rotation.SetAngle(angle);
	physics->SetAngularVelocity(rotation.ToAngularVelocity() / dt, bodyId);

	const kuVec3 velocity = physics->GetLinearVelocity(bodyId) * damping;
	// Turning lines the point up, and this closes the remaining gap along dir1. With l1 = 50, l2 =
	// 30, damping 0.5 and dt 0.016 the speed is 20 * 0.5 / 0.016 = 625. It is negative when the
	// target is nearer the centre than the point is.
	const float speed = (l1 - l2) * (1.0f - damping) / dt;
	physics->SetLinearVelocity(velocity + dir1 * speed, bodyId);
}

void kuForce_Drag::RemovePhysics(const kuPhysics* phys) {
	if (physics == phys) {
		physics = nullptr;
	}
}

// ---- field ------------------------------------------------------------------------------------

CLASS_DECLARATION(kuForce, kuForce_Field)
END_CLASS

kuForce_Field::~kuForce_Field() {
	delete clipModel;
}

void kuForce_Field::Save(kuSaveGame* savefile) const {
	savefile->WriteInt(type);
	savefile->WriteInt(applyType);
	savefile->WriteFloat(magnitude);
	savefile->WriteVec3(dir);
	savefile->WriteFloat(randomTorque);
	savefile->WriteBool(playerOnly);
	savefile->WriteBool(monsterOnly);
	savefile->WriteClipModel(clipModel);
}

void kuForce_Field::Restore(kuRestoreGame* savefile) {
	int i;
	savefile->ReadInt(i);
	// Both enums are stored as ints and checked against their first and last enumerators before
	// the cast, so an enumerator added at either end needs its check moved as well.
	if (i < FORCEFIELD_UNIFORM || i > FORCEFIELD_IMPLOSION) {
		savefile->Error("kuForce_Field::Restore: invalid type %d", i);
	}
	type = static_cast<forceFieldType_t>(i);
	savefile->ReadInt(i);
	if (i < FORCEFIELD_APPLY_FORCE || i > FORCEFIELD_APPLY_IMPULSE) {
		savefile->Error("kuForce_Field::Restore: invalid apply type %d", i);
	}
	applyType = static_cast<forceFieldApplyType_t>(i);
	savefile->ReadFloat(magnitude);
	savefile->ReadVec3(dir);
	savefile->ReadFloat(randomTorque);
	savefile->ReadBool(playerOnly);
	savefile->ReadBool(monsterOnly);
	kuClipModel* model = nullptr;
	savefile->ReadClipModel(model);
	// Going through SetClipModel deletes a model this field already owned.
	SetClipModel(model);
}

void kuForce_Field::SetClipModel(kuClipModel* model) {
	// Passing the current model again must not delete it, since the same pointer is stored right
	// after.
	if (clipModel != nullptr && clipModel != model) {
		delete clipModel;
	}
	clipModel = model;
}

void kuForce_Field::Uniform(const kuVec3& force) {
	dir = force;
	// Normalize returns the former length, which splits the force into a unit direction and a
	// size: (0, 0, -300) becomes (0, 0, -1) and 300. Evaluate multiplies them together again.
	magnitude = dir.Normalize();
	if (!(magnitude > 0.0f)) {
		// a zero force has no direction; keep a unit one
		dir = kuVec3(0.0f, 0.0f, 1.0f);
		magnitude = 0.0f;
	}
	type = FORCEFIELD_UNIFORM;
}

void kuForce_Field::Explosion(float force) {
	// The stored dir is left alone, because Evaluate works out a radial direction for each model
	// it touches.
	magnitude = force;
	type = FORCEFIELD_EXPLOSION;
}

void kuForce_Field::Implosion(float force) {
	magnitude = force;
	type = FORCEFIELD_IMPLOSION;
}

void kuForce_Field::Evaluate(int) {
	if (clipModel == nullptr) {
		return;
	}

	kuBounds bounds;
	// The world box around the field gives a quick list of candidates; the contents test further
	// down checks the actual shape.
	bounds.FromTransformedBounds(clipModel->GetBounds(), clipModel->GetOrigin(), clipModel->GetAxis());
	kuClipModel* clipModelList[MAX_TOUCHING];
	const int numClipModels = gameLocal.clip.ClipModelsTouchingBounds(bounds, -1, clipModelList, MAX_TOUCHING);

	// The loop goes by clip model and not by entity, so an entity with several touching models is
	// pushed once for each, by that model's id.
	for (int i = 0; i < numClipModels; i++) {
		kuClipModel* cm = clipModelList[i];
		if (!cm->IsTraceModel()) {
			continue;
		}
		kuEntity* entity = cm->GetEntity();
		if (entity == nullptr || entity->GetPhysics() == nullptr) {
			continue;
		}
		kuPhysics* physics = entity->GetPhysics();
		// When both flags are set, playerOnly wins and the monster test is not reached.
		if (playerOnly) {
			if (!physics->IsType(kuPhysics_Player::Type)) {
				continue;
			}
		} else if (monsterOnly) {
			if (!physics->IsType(kuPhysics_Monster::Type)) {
				continue;
			}
		}
		// A turned or irregular volume does not fill its box, so a model may touch the box and
		// still miss the field; zero contents means a miss.
		if (gameLocal.clip.ContentsModel(cm->GetOrigin(), cm, cm->GetAxis(), -1, clipModel->Handle(),
		                                 clipModel->GetOrigin(), clipModel->GetAxis()) == 0) {
			continue;
		}

		kuVec3 forceDir;
		switch (type) {
			case FORCEFIELD_UNIFORM:
				forceDir = dir;
				break;
			case FORCEFIELD_EXPLOSION:
				// If both origins coincide the direction is zero, and so is the resulting force.
				forceDir = SafeNormal(cm->GetOrigin() - clipModel->GetOrigin());
				break;
			case FORCEFIELD_IMPLOSION:
				forceDir = SafeNormal(clipModel->GetOrigin() - cm->GetOrigin());
				break;
			default:
				gameLocal.Error("kuForce_Field: invalid type");
		}

		kuVec3 torqueDir(0.0f, 0.0f, 0.0f);
		if (randomTorque != 0.0f) {
			torqueDir.x = CRandomFloat();
			torqueDir.y = CRandomFloat();
			torqueDir.z = CRandomFloat();
			torqueDir = SafeNormal(torqueDir);
			if (torqueDir == vec3_origin) {
				torqueDir = kuVec3(0.0f, 0.0f, 1.0f);
			}
		}
		const kuVec3 force = forceDir * magnitude;
		// Moving the point of application off the origin gives the force a lever arm. With
		// torqueDir (0, 0, 1), forceDir (1, 0, 0) and randomTorque 8 the point moves 8 units along
		// y.
		const kuVec3 at =
		    randomTorque != 0.0f ? cm->GetOrigin() + torqueDir.Cross(forceDir) * randomTorque : cm->GetOrigin();

		switch (applyType) {
			case FORCEFIELD_APPLY_FORCE:
				// the entity layer's AddForce forwards to its physics
				physics->AddForce(cm->GetId(), at, force);
				break;
			case FORCEFIELD_APPLY_VELOCITY:
				// This replaces the linear velocity instead of adding to it, so repeated
				// evaluation does not build up speed. The spin below is averaged with the present
				// one: from rest, a scale of 10 gives 5.
				physics->SetLinearVelocity(force, cm->GetId());
				if (randomTorque != 0.0f) {
					const kuVec3 angular = physics->GetAngularVelocity(cm->GetId());
					physics->SetAngularVelocity(0.5f * (angular + torqueDir * randomTorque), cm->GetId());
				}
				break;
			case FORCEFIELD_APPLY_IMPULSE:
				entity->ApplyImpulse(gameLocal.world, cm->GetId(), at, force);
				break;
			default:
				gameLocal.Error("kuForce_Field: invalid apply type");
		}
	}
}

// ---- grab -------------------------------------------------------------------------------------

CLASS_DECLARATION(kuForce, kuForce_Grab)
END_CLASS

void kuForce_Grab::Save(kuSaveGame* savefile) const {
	savefile->WriteFloat(damping);
	savefile->WriteVec3(goalPosition);
	savefile->WriteFloat(distanceToGoal);
	savefile->WriteInt(id);
}

void kuForce_Grab::Restore(kuRestoreGame* savefile) {
	// the owner binds the physics again
	savefile->ReadFloat(damping);
	savefile->ReadVec3(goalPosition);
	savefile->ReadFloat(distanceToGoal);
	savefile->ReadInt(id);
}

void kuForce_Grab::Init(float newDamping) {
	if (newDamping >= 0.0f && newDamping < 1.0f) {
		damping = newDamping;
	}
}

void kuForce_Grab::SetPhysics(kuPhysics* phys, int newId, const kuVec3& goal) {
	physics = phys;
	id = newId;
	goalPosition = goal;
}

void kuForce_Grab::Evaluate(int) {
	if (physics == nullptr) {
		return;
	}
	const float mass = physics->GetMass(id);
	const kuBounds& abs = physics->GetAbsBounds(id);
	// The pull aims from the centre of the world bounds, not from the centre of mass.
	kuVec3 aim = (abs[0] + abs[1]) * 0.5f;

	if (g_grabberRandomMotion.GetBool() && !common->IsMultiplayer()) {
		const float s = std::sin(gameLocal.time / 66.0f);
		const float r1 = gameLocal.random.RandomFloat();
		const float r2 = CRandomFloat();
		// The wobble moves the aim, and with it both the measured distance and the point where the
		// force acts.
		aim += kuVec3(3.5f * s * r1 + 1.2f * r2, -3.5f * s * r1 + 1.4f * r2, 2.4f * s * r1 + 1.6f * r2);
	}

	kuVec3 toGoal = goalPosition - aim;
	// The distance is stored before the mass test, so GetDistanceToGoal is also updated for a body
	// without mass.
	toGoal = SafeNormal(toGoal, &distanceToGoal);

	// a body without mass takes no pull: the cap would divide by it
	if (mass > 0.0f) {
		// Between 12 and 32 units the pull is held at the value the linear rule reaches at 32.
		// Mass is factored in below, so the acceleration does not depend on it: 17000 at 20 units,
		// 51000 at 100, and the cap of 120000 from 238 units on.
		const float forceAmount = distanceToGoal > 12.0f && distanceToGoal < 32.0f ? 16000.0f : 500.0f * distanceToGoal;
		float size = mass * (1000.0f + forceAmount);
		if (size / mass > 120000.0f) {
			size = mass * 120000.0f;
		}
		physics->AddForce(id, aim, toGoal * size);
	}

	if (distanceToGoal < 196.0f) {
		// Applied once per evaluation whatever the frame length: damping 0.5 takes a speed of 100
		// to 50, then 25.
		physics->SetLinearVelocity(physics->GetLinearVelocity(id) * damping, id);
	}
	if (distanceToGoal < 16.0f) {
		const kuVec3 angular = physics->GetAngularVelocity(id);
		if (angular.LengthSqr() > 64.0f) {
			physics->SetAngularVelocity(angular * 0.99999f, id);
		}
	}
}

void kuForce_Grab::RemovePhysics(const kuPhysics* phys) {
	if (physics == phys) {
		physics = nullptr;
	}
}

// ---- spring -----------------------------------------------------------------------------------

CLASS_DECLARATION(kuForce, kuForce_Spring)
END_CLASS

void kuForce_Spring::InitSpring(float stretch, float compress, float newDamping, float newRestLength) {
	Kstretch = stretch;
	Kcompress = compress;
	damping = newDamping;
	restLength = newRestLength;
}

void kuForce_Spring::SetPosition(kuPhysics* newPhysics1, int newId1, const kuVec3& newP1, kuPhysics* newPhysics2,
                                 int newId2, const kuVec3& newP2) {
	// With a physics object the point is in that body's frame; with null it is a fixed world
	// position.
	physics1 = newPhysics1;
	id1 = newId1;
	p1 = newP1;
	physics2 = newPhysics2;
	id2 = newId2;
	p2 = newP2;
}

void kuForce_Spring::Evaluate(int) {
	kuVec3 pos1 = p1, pos2 = p2;
	kuVec3 velocity1(0.0f, 0.0f, 0.0f), velocity2(0.0f, 0.0f, 0.0f);
	impactInfo_s info;
	if (physics1 != nullptr) {
		pos1 = physics1->GetOrigin(id1) + RowTimes(p1, physics1->GetAxis(id1));
		// Point velocities are fetched only when damping uses them; otherwise they stay zero and
		// the damping term vanishes.
		if (damping > 0.0f) {
			physics1->GetImpactInfo(id1, pos1, &info);
			velocity1 = info.velocity;
		}
	}
	if (physics2 != nullptr) {
		pos2 = physics2->GetOrigin(id2) + RowTimes(p2, physics2->GetAxis(id2));
		if (damping > 0.0f) {
			physics2->GetImpactInfo(id2, pos2, &info);
			velocity2 = info.velocity;
		}
	}

	const kuVec3 d = pos2 - pos1;
	const float lengthSqr = d.LengthSqr();
	// ends at one place have no direction to pull along
	if (!(lengthSqr > 0.0f)) {
		return;
	}
	// Only the part of the relative velocity along the spring counts. For a relative velocity of
	// (3, 4, 0) and d = (10, 0, 0) the projection is (3, 0, 0), then scaled by damping.
	const kuVec3 dampingForce = damping * (((velocity2 - velocity1) * d) / lengthSqr) * d;
	float length;
	const kuVec3 dir = SafeNormal(d, &length);

	kuVec3 force;
	if (length > restLength) {
		// A constant of zero or less switches off this side of the spring, damping included, so a
		// spring can pull without ever pushing.
		if (Kstretch <= 0.0f) {
			return;
		}
		force = (length - restLength) * (length - restLength) * Kstretch * dir - dampingForce;
	} else {
		if (Kcompress <= 0.0f) {
			return;
		}
		// Squaring loses the sign of the length difference, hence the negation. With rest length
		// 10 and both constants 100, lengths 12 and 8 each give 400 before damping, the first
		// drawing the ends together and the second driving them apart.
		force = -((length - restLength) * (length - restLength) * Kcompress * dir - dampingForce);
	}
	if (physics1 != nullptr) {
		physics1->AddForce(id1, pos1, force);
	}
	if (physics2 != nullptr) {
		physics2->AddForce(id2, pos2, -force);
	}
}

void kuForce_Spring::RemovePhysics(const kuPhysics* phys) {
	if (physics1 == phys) {
		physics1 = nullptr;
	}
	// Not an else branch, since both ends may be bodies of the same physics object.
	if (physics2 == phys) {
		physics2 = nullptr;
	}
}
