/*
 * Flies a tumbling piece from its placing to its removal. Create comes first and sets position,
 * axis and owner on the physics then in use; Launch takes these over into a rigid body built from
 * the definition and, outside a network client, posts the event that will end the piece. Think
 * steps that body and feeds the smoke trail, and a collision costs nothing but a bounce sound.
 * Explode and Fizzle, reached from the fuse event or from Killed, hide the piece and arrange its
 * removal, and both ignore a piece that is already hidden. The trail and the closing puffs share
 * smoke and smokeTime, so starting one replaces the other.
 */
#include <cstring>

#include "cm/CollisionModel.h"
#include "framework/Common.h"
#include "framework/decls/DeclManager.h"
#include "framework/decls/DeclParticle.h"
#include "game/Game_local.h"
#include "game/SaveGame.h"
#include "game/weapons/Projectile.h"
#include "game/world/SmokeParticles.h"
#include "kulib/geometry/TraceModel.h"
#include "kulib/math/Angles.h"
#include "renderer/materials/Material.h"

namespace {

const int SND_CHANNEL_BODY = 3;

// [-1, 1) from the game's generator.
float CRandom() {
	return 2.0f * gameLocal.random.RandomFloat() - 1.0f;
}

// A missing or empty name gives null, so a definition without the key simply has no smoke.
const kuDeclParticle* FindParticle(const char* name) {
	if (name == nullptr || name[0] == '\0') {
		return nullptr;
	}
	return static_cast<const kuDeclParticle*>(declManager->FindType(DECL_PARTICLE, name));
}

}  // namespace

CLASS_DECLARATION(kuEntity, kuDebris)
EVENT(EV_Explode, kuDebris::Event_Explode)
EVENT(EV_Fizzle, kuDebris::Event_Fizzle)
END_CLASS

kuDebris::kuDebris() = default;

kuDebris::~kuDebris() {
	// physicsObj is a member and is destroyed before the base class destructor runs, so the entity
	// must let go of it here. A piece that was not launched uses other physics, which is left
	// alone.
	if (GetPhysics() == &physicsObj) {
		SetPhysics(nullptr);
	}
}

void kuDebris::Spawn() {
	owner.SetEntity(nullptr);
	smoke = nullptr;
	smokeTime = 0;
}

// Restore reads the same fields in the same order; a field added here needs its read at the same
// place there.
void kuDebris::Save(kuSaveGame* savefile) const {
	savefile->WriteObject(owner.GetEntity());
	savefile->WriteStaticObject(physicsObj);
	savefile->WriteParticle(smoke);
	savefile->WriteInt(smokeTime);
	savefile->WriteSoundShader(sndBounce);
}

void kuDebris::Restore(kuRestoreGame* savefile) {
	owner.SetEntity(savefile->ReadEntity("kuDebris::Restore: the owner"));
	savefile->ReadStaticObject(physicsObj);
	// The body is read first, then made the entity's physics again.
	RestorePhysics(&physicsObj);
	savefile->ReadParticle(smoke);
	savefile->ReadInt(smokeTime);
	savefile->ReadSoundShader(sndBounce);
}

void kuDebris::Create(kuEntity* newOwner, const kuVec3& start, const kuMat3& axis) {
	Unbind();
	GetPhysics()->SetOrigin(start);
	GetPhysics()->SetAxis(axis);
	GetPhysics()->SetContents(0);
	owner.SetEntity(newOwner);
	smoke = nullptr;
	smokeTime = 0;
	sndBounce = nullptr;
	noGrab = true;
	UpdateVisuals();
}

void kuDebris::StartSmoke(const char* key) {
	// An unset key leaves smoke null, which also ends a trail that was running. smokeTime may then
	// keep an old value, but Think tests smoke before it.
	smoke = FindParticle(spawnArgs.GetString(key));
	if (smoke == nullptr) {
		return;
	}
	smokeTime = gameLocal.time;
	if (gameLocal.smokeParticles != nullptr) {
		// Emitted at once, because after Explode or Fizzle the piece may be gone before another
		// Think could do it.
		gameLocal.smokeParticles->EmitSmoke(smoke, smokeTime, CRandom(), GetPhysics()->GetOrigin(),
		                                    GetPhysics()->GetAxis(), timeGroup);
	}
}

void kuDebris::Launch() {
	// Minus the launch time in seconds, so -2 for a launch at 2000 ms; a material that adds it to
	// the game time counts from the launch.
	renderEntity.materialParms[4] = -kuMath::M_MS2SEC * static_cast<float>(gameLocal.time);

	kuVec3 velocity = spawnArgs.GetVector("velocity", "0 0 0");
	const kuAngles angularVelocity = spawnArgs.GetAngles("angular_velocity", "0 0 0");
	const float linearFriction = spawnArgs.GetFloat("linear_friction", "0");
	const float angularFriction = spawnArgs.GetFloat("angular_friction", "0");
	const float contactFriction = spawnArgs.GetFloat("contact_friction", "0");
	const float bounce = spawnArgs.GetFloat("bounce", "0");
	const float mass = spawnArgs.GetFloat("mass", "0");
	const float gravity = spawnArgs.GetFloat("gravity", "0");
	const float fuse = spawnArgs.GetFloat("fuse", "0");
	// Each component gets its own factor from 0.5 up to 1.5, so the direction varies along with
	// the speed: 100 becomes something between 50 and 150, while a zero component stays zero.
	if (spawnArgs.GetBool("random_velocity", "0")) {
		velocity.x *= gameLocal.random.RandomFloat() + 0.5f;
		velocity.y *= gameLocal.random.RandomFloat() + 0.5f;
		velocity.z *= gameLocal.random.RandomFloat() + 0.5f;
	}
	// The negated test also catches a NaN. A definition without a mass reads as 0 and ends in this
	// error.
	if (!(mass > 0.0f)) {
		gameLocal.Error("Invalid mass on '%s'\n", GetEntityDefName());
	}
	if (health != 0) {
		flags.takeDamage = true;
	}

	// Copied while the physics that Create placed is still current; the new body gets them further
	// down, before SetPhysics switches to it.
	const kuVec3 origin = GetPhysics()->GetOrigin();
	const kuMat3 axis = GetPhysics()->GetAxis();
	Unbind();
	physicsObj.SetSelf(this);

	kuStr clipModelName = spawnArgs.GetString("clipmodel");
	if (clipModelName.Length() == 0) {
		clipModelName = spawnArgs.GetString("model");
	}
	kuTraceModel trm;
	if (collisionModelManager != nullptr && clipModelName.Length() != 0 &&
	    collisionModelManager->TrmFromModel(clipModelName.c_str(), trm)) {
		physicsObj.SetClipModel(new kuClipModel(trm), 1.0f);
	} else {
		// Without a trace model the piece collides as the box of its render bounds. A flat box,
		// say 4 by 4 by 0, has no volume and is replaced as well.
		kuBounds bounds = renderEntity.bounds;
		if (bounds.IsCleared() || bounds.GetVolume() <= 0.0f) {
			// no model to take a size from: a piece of one unit
			bounds = kuBounds(kuVec3(-0.5f, -0.5f, -0.5f), kuVec3(0.5f, 0.5f, 0.5f));
		}
		physicsObj.SetClipModel(new kuClipModel(kuTraceModel(bounds)), 1.0f);
	}
	// Both branches above make a new clip model, so the owner can be set on it no earlier than
	// here.
	physicsObj.GetClipModel()->SetOwner(owner.GetEntity());

	physicsObj.SetMass(mass);
	float oldLinear = 0.0f;
	float oldAngular = 0.0f;
	float oldContact = 0.0f;
	physicsObj.GetFriction(oldLinear, oldAngular, oldContact);
	// A value outside 0 to 1 keeps the body's own friction: 0.6 is taken, 1.5 is not. An unset key
	// reads as 0, which is in range and does replace it.
	auto inRange = [](float v, float old) { return v >= 0.0f && v <= 1.0f ? v : old; };
	physicsObj.SetFriction(inRange(linearFriction, oldLinear), inRange(angularFriction, oldAngular),
	                       inRange(contactFriction, oldContact));
	if (contactFriction == 0.0f) {
		physicsObj.NoContact();
	}
	physicsObj.SetBouncyness(bounce);
	// The world gives the direction and the key the whole strength: with gravity pointing straight
	// down, a key of 800 gives (0, 0, -800) whatever the world's own strength is.
	kuVec3 down = gameLocal.GetGravity();
	down.Normalize();
	physicsObj.SetGravity(down * gravity);
	// Without contents the piece blocks nothing, while its clip mask still stops it at solids and
	// moveable clips.
	physicsObj.SetContents(0);
	physicsObj.SetClipMask(CONTENTS_SOLID | CONTENTS_MOVEABLECLIP);
	// Both velocities are written in the piece's own axes and turned into world space here.
	physicsObj.SetLinearVelocity(velocity * axis);
	physicsObj.SetAngularVelocity(angularVelocity.ToAngularVelocity() * axis);
	physicsObj.SetOrigin(origin);
	physicsObj.SetAxis(axis);
	SetPhysics(&physicsObj);

	// A client posts none of these events. With no fuse the piece gets one physics step and is
	// then removed; otherwise detonate_on_fuse chooses between exploding and fizzling when the
	// time is up.
	if (!common->IsClient()) {
		if (fuse <= 0.0f) {
			RunPhysics();
			PostEventMS(&EV_Remove, 0);
		} else if (spawnArgs.GetBool("detonate_on_fuse", "0")) {
			RunPhysics();
			PostEventSec(&EV_Explode, fuse);
		} else {
			PostEventSec(&EV_Fizzle, fuse);
		}
	}

	StartSound("snd_fly", SND_CHANNEL_BODY, 0, false, nullptr);
	smoke = nullptr;
	smokeTime = 0;
	StartSmoke("smoke_fly");

	const char* bounceName = spawnArgs.GetString("snd_bounce");
	if (bounceName[0] != '\0') {
		sndBounce = declManager->FindSound(bounceName);
	}
	UpdateVisuals();
}

void kuDebris::Think() {
	RunPhysics();
	Present();
	if (smoke != nullptr && smokeTime != 0 && gameLocal.smokeParticles != nullptr) {
		if (!gameLocal.smokeParticles->EmitSmoke(smoke, smokeTime, CRandom(), GetPhysics()->GetOrigin(),
		                                         GetPhysics()->GetAxis(), timeGroup)) {
			// A false return means the particle has run out; a zero time keeps later ticks from
			// emitting it.
			smokeTime = 0;
		}
	}
}

// Clearing the shader makes the first hit the one that is heard, however often the piece bounces.
// The hit itself does not end the piece.
bool kuDebris::Collide(const trace_s&, const kuVec3&) {
	if (sndBounce != nullptr) {
		StartSoundShader(sndBounce, SND_CHANNEL_BODY, 0, false, nullptr);
		sndBounce = nullptr;
	}
	return false;
}

void kuDebris::Fizzle() {
	if (IsHidden()) {
		return;
	}
	StopSound(0, false);
	StartSound("snd_fizzle", SND_CHANNEL_BODY, 0, false, nullptr);
	StartSmoke("smoke_fuse");
	flags.takeDamage = false;
	GetPhysics()->SetContents(0);
	GetPhysics()->PutToRest();
	Hide();
	// A replicated piece on a client stays hidden until the host removes it; one that exists on
	// this machine alone has to post its own removal.
	if (common->IsClient() && !flags.skipReplication) {
		return;
	}
	CancelEvents(&EV_Fizzle);
	PostEventMS(&EV_Remove, 0);
}

void kuDebris::Explode() {
	if (IsHidden()) {
		return;
	}
	StopSound(0, false);
	StartSound("snd_explode", SND_CHANNEL_BODY, 0, false, nullptr);
	Hide();
	// The flying smoke is dropped before smoke_detonate is looked up, so the trail cannot go on
	// from a hidden piece.
	smoke = nullptr;
	smokeTime = 0;
	StartSmoke("smoke_detonate");
	flags.takeDamage = false;
	GetPhysics()->SetContents(0);
	GetPhysics()->PutToRest();
	CancelEvents(&EV_Explode);
	PostEventMS(&EV_Remove, 0);
}

// Without the detonate_on_death key a destroyed piece fizzles.
void kuDebris::Killed(kuEntity*, kuEntity*, int, const kuVec3&, int) {
	if (spawnArgs.GetBool("detonate_on_death", "0")) {
		Explode();
	} else {
		Fizzle();
	}
}

void kuDebris::Event_Explode() {
	Explode();
}

void kuDebris::Event_Fizzle() {
	Fizzle();
}
