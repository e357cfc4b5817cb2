/*
 * Carries a shot from spawn to removal. Spawn gives it a resting body that touches nothing, Create
 * sets owner, pose and light, and Launch reads the flight values from spawnArgs and sets the body
 * moving, so Create has to come first. Think then steps physics, trail and light, and a contact
 * goes to Collide, which deals push and direct damage before Explode. Fuses, touches and death end
 * in Explode or Fizzle without a contact. The shared state field refuses a second ending once it
 * is FIZZLED or EXPLODED, and on a client a replicated shot shows its ending but leaves splash,
 * debris and removal to the host.
 */
#include "game/weapons/Projectile.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "framework/Common.h"
#include "framework/CommonLocal.h"
#include "framework/decls/DeclManager.h"
#include "framework/decls/DeclParticle.h"
#include "game/Game_local.h"
#include "game/SaveGame.h"
#include "game/SysCvar.h"
#include "game/ai/Actor.h"
#include "game/anim/AFEntity.h"
#include "game/items/Item.h"
#include "game/movers/Mover.h"
#include "game/player/Player.h"
#include "game/script/Script_Thread.h"
#include "game/world/Misc.h"
#include "game/world/SmokeParticles.h"
#include "kulib/math/Angles.h"
#include "renderer/materials/Material.h"

kuCVar g_projectileDebug("g_projectileDebug", "0", CVAR_BOOL, "Debug projectiles");

const kuEventDef EV_Explode("<explode>", nullptr);
const kuEventDef EV_Fizzle("<fizzle>", nullptr);
// The argument is the entity the blast leaves out, carried in the event so that a delayed splash
// spares the same one as an immediate splash.
const kuEventDef EV_RadiusDamage("<radiusdmg>", "e");
const kuEventDef EV_GetProjectileState("getProjectileState", nullptr, 'f');
const kuEventDef EV_CreateProjectile("projectileCreateProjectile", "evv");
const kuEventDef EV_LaunchProjectile("projectileLaunchProjectile", "vvv");
const kuEventDef EV_SetGravity("setGravity", "f");

namespace {

const int SND_CHANNEL_ANY = 0;
const int SND_CHANNEL_BODY = 3;
const int SND_CHANNEL_BODY2 = 4;
const int SND_CHANNEL_DEMONIC = 7;

const int CLIPMASK_PROJECTILE_NO_CONTENTS = CONTENTS_SOLID | CONTENTS_RENDERMODEL;  // 0x801
// This is 0x801 plus 0x200, the CONTENTS_PROJECTILE bit below, so shots with this mask can also
// hit bodies that carry that bit.
const int CLIPMASK_PROJECTILE = 0xa01;
const int CONTENTS_PROJECTILE = 0x200;

// The achievement counted for two kills by one rocket in a match.
const int ACHIEVEMENT_TWO_KILLS_ONE_ROCKET = 50;

// An empty name gives null without a lookup, and Launch and AddParticlesAndLight take null to mean
// that the shot has no trail.
const kuDeclParticle* FindParticle(const char* name) {
	if (name == nullptr || name[0] == '\0') {
		return nullptr;
	}
	return static_cast<const kuDeclParticle*>(declManager->FindType(DECL_PARTICLE, name));
}

// False means that nothing was emitted, also when there is no smoke system; AddParticlesAndLight
// answers it by restarting the trail's clock.
bool Emit(const kuDeclParticle* smoke, int startTime, float diversity, const kuVec3& origin, const kuMat3& axis,
          int timeGroup) {
	if (gameLocal.smokeParticles == nullptr) {
		return false;
	}
	return gameLocal.smokeParticles->EmitSmoke(smoke, startTime, diversity, origin, axis, timeGroup);
}

// Friction is taken only within [0, 1]; a value outside keeps the body's own.
void SetBodyFriction(kuPhysics_RigidBody& body, float linear, float angular, float contact) {
	float oldLinear = 0.0f;
	float oldAngular = 0.0f;
	float oldContact = 0.0f;
	body.GetFriction(oldLinear, oldAngular, oldContact);
	// With an old value of 0.6, 0.05 is taken as given while 1.5 or -1 leaves 0.6. A NaN fails
	// both comparisons and keeps the old value too.
	auto inRange = [](float v, float old) { return v >= 0.0f && v <= 1.0f ? v : old; };
	body.SetFriction(inRange(linear, oldLinear), inRange(angular, oldAngular), inRange(contact, oldContact));
}

// The game's signed draw in [-1, 1).
float CRandom() {
	return 2.0f * gameLocal.random.RandomFloat() - 1.0f;
}

// The unit direction of the game's gravity; none without gravity.
kuVec3 GravityDir() {
	kuVec3 dir = gameLocal.GetGravity();
	dir.Normalize();
	return dir;
}

// A part attached to an actor's body counts as the actor, so such a hit is judged by
// detonate_on_actor and not by detonate_on_world.
bool IsActorHit(kuEntity* ent) {
	if (ent == nullptr) {
		return false;
	}
	if (ent->IsType(kuActor::Type)) {
		return true;
	}
	if (ent->IsType(kuAFAttachment::Type)) {
		const kuEntity* body = static_cast<kuAFAttachment*>(ent)->GetBody();
		return body != nullptr && body->IsType(kuActor::Type);
	}
	return false;
}

}  // namespace

// In multiplayer, replicated entities must fit below ENTITYNUM_FIRST_NON_REPLICATED, while those
// that skip replication search from their own first free index up to ENTITYNUM_MAX_NORMAL. In
// single player the skip flag has no effect and the whole range is searched. Slots below the
// starting index are not looked at.
bool GameHasFreeEntitySlot(bool skipReplication) {
	const bool nonReplicated = common->IsMultiplayer() && skipReplication;
	const int limit = common->IsMultiplayer() && !nonReplicated ? ENTITYNUM_FIRST_NON_REPLICATED : ENTITYNUM_MAX_NORMAL;
	for (int i = gameLocal.firstFreeIndex[nonReplicated ? 1 : 0]; i < limit; i++) {
		if (gameLocal.entities[i] == nullptr) {
			return true;
		}
	}
	return false;
}

// ---- kuProjectile --------------------------------------------------------------------------------

CLASS_DECLARATION(kuEntity, kuProjectile)
EVENT(EV_Explode, kuProjectile::Event_Explode)
EVENT(EV_Fizzle, kuProjectile::Event_Fizzle)
EVENT(EV_RadiusDamage, kuProjectile::Event_RadiusDamage)
EVENT(EV_Touch, kuProjectile::Event_Touch)
EVENT(EV_GetProjectileState, kuProjectile::Event_GetProjectileState)
EVENT(EV_CreateProjectile, kuProjectile::Event_CreateProjectile)
EVENT(EV_LaunchProjectile, kuProjectile::Event_LaunchProjectile)
EVENT(EV_SetGravity, kuProjectile::Event_SetGravity)
END_CLASS

kuProjectile::kuProjectile() : lightOffset(vec3_origin), lightColor(vec3_origin), launchOrigin(vec3_origin) {
	// A zeroed light has a point radius of 0, which AddParticlesAndLight takes as no light to
	// show.
	memset(&renderLight, 0, sizeof(renderLight));
	launchAxis = mat3_identity;
	flags.networkSync = true;
}

kuProjectile::~kuProjectile() {
	// a frame that ended early (a game error) leaves its catch-up records behind
	for (simulatedProjectile_t& rec : projectilesToSimulate) {
		if (rec.projectile == this) {
			rec.projectile = nullptr;
			rec.startTime = 0;
		}
	}
	StopSound(0, false);
	FreeLightDef();
	// The body is a member and dies with this object, so the entity has to let go of it first. The
	// test skips this when Spawn never switched the entity over to it.
	if (GetPhysics() == &physicsObj) {
		SetPhysics(nullptr);
	}
}

void kuProjectile::Spawn() {
	physicsObj.SetSelf(this);
	const kuClipModel* old = GetPhysics()->GetClipModel();
	// The body gets its own copy of the clip model. This and the pose below are read from the old
	// physics, so they have to come before SetPhysics.
	physicsObj.SetClipModel(old != nullptr ? new kuClipModel(old) : nullptr, 1.0f);
	// where the spawn put it, so that one spawned and never launched is not left at the world's origin
	physicsObj.SetOrigin(GetPhysics()->GetOrigin());
	physicsObj.SetAxis(GetPhysics()->GetAxis());
	// With no contents and no clip mask the shot neither blocks nor hits anything until Launch
	// sets both.
	physicsObj.SetContents(0);
	physicsObj.SetClipMask(0);
	physicsObj.PutToRest();
	SetPhysics(&physicsObj);
	// The member's present value is passed as the default, so a definition without the key leaves
	// it unchanged. The same holds for touch_triggers.
	mNoExplodeDisappear = spawnArgs.GetBool("no_explode_disappear", mNoExplodeDisappear ? "1" : "0");
	mTouchTriggers = spawnArgs.GetBool("touch_triggers", mTouchTriggers ? "1" : "0");
}

// Restore reads these fields back in the same order, so a field added, dropped or moved here needs
// the same change there.
void kuProjectile::Save(kuSaveGame* savefile) const {
	savefile->WriteObject(owner.GetEntity());
	savefile->WriteByte(projectileFlags);
	savefile->WriteFloat(thrust);
	savefile->WriteInt(thrust_end);
	savefile->WriteRenderLight(renderLight);
	savefile->WriteInt(lightDefHandle);
	savefile->WriteVec3(lightOffset);
	savefile->WriteInt(lightStartTime);
	savefile->WriteInt(lightEndTime);
	savefile->WriteVec3(lightColor);
	savefile->WriteParticle(smokeFly);
	savefile->WriteInt(smokeFlyTime);
	savefile->WriteInt(originalTimeGroup);
	savefile->WriteInt(state);
	savefile->WriteFloat(damagePower);
	savefile->WriteStaticObject(physicsObj);
	savefile->WriteStaticObject(thruster);
}

void kuProjectile::Restore(kuRestoreGame* savefile) {
	owner.SetEntity(savefile->ReadEntity("kuProjectile::Restore: the owner"));
	savefile->ReadByte(projectileFlags);
	savefile->ReadFloat(thrust);
	savefile->ReadInt(thrust_end);
	savefile->ReadRenderLight(renderLight);
	savefile->ReadInt(lightDefHandle);
	savefile->ReadVec3(lightOffset);
	savefile->ReadInt(lightStartTime);
	savefile->ReadInt(lightEndTime);
	savefile->ReadVec3(lightColor);
	savefile->ReadParticle(smokeFly);
	savefile->ReadInt(smokeFlyTime);
	savefile->ReadInt(originalTimeGroup);
	savefile->ReadInt(state);
	// An out-of-range state would slip past the ended checks in Collide, Explode and Fizzle, so
	// the load is stopped with an error.
	if (state < SPAWNED || state > EXPLODED) {
		savefile->Error("kuProjectile::Restore: invalid state %d", state);
	}
	savefile->ReadFloat(damagePower);
	savefile->ReadStaticObject(physicsObj);
	// The body is a member of this object, so after its contents are read the entity and then the
	// thruster have to be pointed at it again.
	RestorePhysics(&physicsObj);
	savefile->ReadStaticObject(thruster);
	thruster.SetPhysics(&physicsObj);

	if (smokeFly != nullptr) {
		Emit(smokeFly, gameLocal.time, gameLocal.random.RandomFloat(), GetPhysics()->GetOrigin(),
		     GetPhysics()->GetAxis(), timeGroup);
	}
	if (lightDefHandle >= 0) {
		// the saved handle belongs to the world of the save
		lightDefHandle =
		    gameLocal.gameRenderWorld != nullptr ? gameLocal.gameRenderWorld->AddLightDef(&renderLight) : -1;
	}
}

// Turns the direction's matrix so that the third axis lies along the flight. When that matrix is
// the identity, the rows become (0,0,-1), (0,1,0) and (1,0,0). Swapping two rows alone would
// mirror the model; the minus sign keeps it a pure rotation.
kuMat3 kuProjectile::FlightAxis(const kuVec3& dir) {
	const kuMat3 m = dir.ToMat3();
	kuMat3 axis;
	axis[0] = -m[2];
	axis[1] = m[1];
	axis[2] = m[0];
	return axis;
}

void kuProjectile::Create(kuEntity* newOwner, const kuVec3& start, const kuVec3& dir) {
	Unbind();
	const kuMat3 axis = FlightAxis(dir);
	physicsObj.SetOrigin(start);
	physicsObj.SetAxis(axis);
	if (physicsObj.GetClipModel() != nullptr) {
		// The clip model's owner and the owner field have to name the same entity; CatchProjectile
		// changes the two together as well.
		physicsObj.GetClipModel()->SetOwner(newOwner);
	}
	owner.SetEntity(newOwner);

	// Without mtr_light_shader the light stays zeroed, its radius remains 0 and no flight light is
	// ever added.
	memset(&renderLight, 0, sizeof(renderLight));
	const char* shaderName = spawnArgs.GetString("mtr_light_shader");
	if (shaderName[0] != '\0') {
		renderLight.material = declManager->FindMaterial(shaderName, false);
		renderLight.isPointLight = true;
		const float radius = spawnArgs.GetFloat("light_radius", "0");
		renderLight.pointRadius = kuVec3(radius, radius, radius);
		const kuVec3 color = spawnArgs.GetVector("light_color", "1 1 1");
		renderLight.materialParms[0] = color[0];
		renderLight.materialParms[1] = color[1];
		renderLight.materialParms[2] = color[2];
		renderLight.materialParms[3] = 1.0f;
	}
	lightOffset = spawnArgs.GetVector("light_offset", "0 0 0");
	lightStartTime = 0;
	lightEndTime = 0;
	smokeFlyTime = 0;
	damagePower = 1.0f;

	if (spawnArgs.GetBool("reset_time_offset", "0")) {
		// Stores the negative of the current time in seconds, -2.5 at 2500 ms, so that material
		// time counted with this offset starts from zero.
		renderEntity.materialParms[4] = -kuMath::M_MS2SEC * static_cast<float>(gameLocal.time);
	}
	UpdateVisuals();
	state = CREATED;
}

void kuProjectile::Launch(const kuVec3& start, const kuVec3& dir, const kuVec3& pushVelocity, const float timeSinceFire,
                          const float launchPower, const float dmgPower) {
	kuEntity* ownerEnt = owner.GetEntity();
	// A shot fired by something other than a player takes over its cinematic flag; shots of
	// players or without an owner are not cinematic.
	cinematic = ownerEnt != nullptr && !ownerEnt->IsType(kuPlayer::Type) ? ownerEnt->cinematic : false;

	const float thrustValue = spawnArgs.GetFloat("thrust", "0");
	spawnArgs.GetFloat("thrust_start", "0");
	// Counted in seconds from the launch: 1.5 at time 2000 stops the thrust at 3500.
	const float thrustEnd = spawnArgs.GetFloat("thrust_end", "0");
	const kuVec3 velocity = spawnArgs.GetVector("velocity", "0 0 0");
	const kuAngles angularVelocity = spawnArgs.GetAngles("angular_velocity", "0 0 0");
	const float linearFriction = spawnArgs.GetFloat("linear_friction", "0");
	const float angularFriction = spawnArgs.GetFloat("angular_friction", "0");
	const float contactFriction = spawnArgs.GetFloat("contact_friction", "0");
	const float bounce = spawnArgs.GetFloat("bounce", "0");
	const float mass = spawnArgs.GetFloat("mass", "0");
	const float gravity = spawnArgs.GetFloat("gravity", "0");
	float fuse = spawnArgs.GetFloat("fuse", "0");
	// Only the length of the velocity key counts, since the heading comes from dir. A velocity of
	// (300, 0, 400) with a launchPower of 2 gives a speed of 1000.
	const float speed = velocity.Length() * launchPower;
	damagePower = dmgPower;

	// Keeps a no-splash mark set before the launch and drops the other flags, which are worked out
	// again below.
	projectileFlags &= FLAG_NO_SPLASH_DAMAGE;
	if (spawnArgs.GetBool("detonate_on_world", "0")) {
		projectileFlags |= FLAG_DETONATE_ON_WORLD;
	}
	if (spawnArgs.GetBool("detonate_on_actor", "0")) {
		projectileFlags |= FLAG_DETONATE_ON_ACTOR;
	}
	if (spawnArgs.GetBool("random_shader_spin", "0")) {
		projectileFlags |= FLAG_RANDOM_SHADER_SPIN;
	}

	// Written as a negated test so that NaN is refused along with zero and negative values. A
	// definition without the key reads as 0 and ends here too.
	if (!(mass > 0.0f)) {
		gameLocal.Error("Invalid mass on '%s'\n", GetEntityDefName());
	}

	// Scaling the force by the mass makes the thrust key an acceleration, so changing the mass
	// does not change how fast the shot speeds up.
	thrust = thrustValue * mass;
	// a thrust past the clock's range, or of no number, ends at its limit rather than wrapping
	thrust_end = kuMath::ClampedInt(static_cast<int64_t>(gameLocal.time) +
	                                kuMath::ClampedInt(static_cast<double>(thrustEnd * 1000.0f)));
	lightStartTime = 0;
	lightEndTime = 0;
	// A shot with health can be shot down; Killed then decides between Explode and Fizzle.
	if (health != 0) {
		flags.takeDamage = true;
	}

	// The gravity key is a strength only. Its direction is that of the game's gravity, so a game
	// without gravity gives the shot none either.
	const kuVec3 gravVec = GravityDir() * gravity;

	Unbind();
	const kuMat3 axis = FlightAxis(dir);

	int contents = spawnArgs.GetBool("detonate_on_trigger", "0") ? CONTENTS_TRIGGER : 0;
	int clipMask = 0;
	// With no_contents the shot lacks the projectile bit both in what it is and in what it hits,
	// so two such shots pass through each other.
	if (spawnArgs.GetBool("no_contents", "0")) {
		clipMask = CLIPMASK_PROJECTILE_NO_CONTENTS;
	} else {
		clipMask = CLIPMASK_PROJECTILE;
		contents |= CONTENTS_PROJECTILE;
	}
	// This one definition overrides the masks chosen above and the fuse from its keys. It has to
	// stand before the fuse is turned into an event below.
	if (strcmp(GetEntityDefName(), "projectile_abysstime_killer") == 0) {
		contents = CONTENTS_MOVEABLECLIP;
		clipMask = CONTENTS_MOVEABLECLIP;
		fuse = 10.0f;
	}

	// About half of the shots that allow tracers become one. The flag also picks the flight sound
	// further down.
	if (spawnArgs.GetBool("tracers", "0") && gameLocal.random.RandomFloat() > 0.5f) {
		SetModel(spawnArgs.GetString("model_tracer"));
		projectileFlags |= FLAG_TRACER;
	}

	physicsObj.SetMass(mass);
	SetBodyFriction(physicsObj, linearFriction, angularFriction, contactFriction);
	if (contactFriction == 0.0f) {
		physicsObj.NoContact();
	}
	physicsObj.SetBouncyness(bounce);
	physicsObj.SetGravity(gravVec);
	physicsObj.SetContents(contents);
	physicsObj.SetClipMask(clipMask);
	// launchPower scales only the shot's own speed; pushVelocity is added as it comes.
	physicsObj.SetLinearVelocity(dir * speed + pushVelocity);
	// The spin is given in the shot's own axes, and multiplying by the flight axis turns it into
	// world space.
	physicsObj.SetAngularVelocity(angularVelocity.ToAngularVelocity() * axis);
	physicsObj.SetOrigin(start);
	physicsObj.SetAxis(axis);
	launchOrigin = start;
	launchAxis = axis;

	// The push acts at the low end of the bounds along the body's x axis: bounds starting at x =
	// -8 put it at (-8, 0, 0).
	thruster.SetPosition(&physicsObj, 0, kuVec3(physicsObj.GetBounds()[0].x, 0, 0));

	// Timers run on the host or for a shot this machine runs by itself. A replicated shot on a
	// client gets no timer of its own.
	if (!common->IsClient() || flags.skipReplication) {
		if (fuse <= 0.0f) {
			// Without a fuse the first physics step is taken right away, so a close target can be
			// hit, and the shot ended, before Launch returns.
			RunPhysics();
			PostEventMS(&EV_Remove, spawnArgs.GetInt("remove_time", "1500"));
		} else {
			// Time already gone since firing is taken off the fuse: 2 seconds with 0.5 gone leaves
			// 1.5, and a shot that is later than its fuse goes off with no delay.
			const float delay = std::max(fuse - timeSinceFire, 0.0f);
			PostEventSec(spawnArgs.GetBool("detonate_on_fuse", "0") ? &EV_Explode : &EV_Fizzle, delay);
		}
	}

	StartSound(IsTracer() ? "snd_tracer" : "snd_fly", SND_CHANNEL_BODY, 0, false, nullptr);

	smokeFlyTime = 0;
	smokeFly = FindParticle(spawnArgs.GetString("smoke_fly"));
	if (smokeFly != nullptr) {
		// A nonzero time is what switches the trail on; Explode and Fizzle set it back to 0 to
		// stop it.
		smokeFlyTime = gameLocal.time;
	}
	originalTimeGroup = timeGroup;

	if ((projectileFlags & FLAG_RANDOM_SHADER_SPIN) != 0) {
		renderEntity.materialParms[5] = gameLocal.random.RandomFloat() * 0.5f;
	}
	UpdateVisuals();
	// a shot without a fuse has run its first step above: one that hit stays ended, or it would hit again
	if (state != EXPLODED && state != FIZZLED) {
		state = LAUNCHED;
	}
}

kuVec3 kuProjectile::GetVelocity(const kuDict* projectile) {
	return projectile != nullptr ? projectile->GetVector("velocity", "0 0 0") : vec3_origin;
}

// Points straight down the world's z axis, while Launch follows the direction of the game's
// gravity. The two agree when that direction is straight down.
kuVec3 kuProjectile::GetGravity(const kuDict* projectile) {
	if (projectile == nullptr) {
		return vec3_origin;
	}
	return kuVec3(0, 0, -projectile->GetFloat("gravity", "0"));
}

void kuProjectile::Event_SetGravity(float gravity) {
	physicsObj.SetGravity(GravityDir() * gravity);
}

// Can be called repeatedly, as when the destructor follows Explode or Fizzle, because the handle
// goes back to -1 even if the render world is already gone.
void kuProjectile::FreeLightDef() {
	if (lightDefHandle != -1) {
		if (gameLocal.gameRenderWorld != nullptr) {
			gameLocal.gameRenderWorld->FreeLightDef(lightDefHandle);
		}
		lightDefHandle = -1;
	}
}

void kuProjectile::Think() {
	if ((thinkFlags & TF_THINK) != 0 && thrust != 0.0f && gameLocal.time < thrust_end) {
		// the thruster pushes along the first axis, which is what shipped definitions are tuned for
		thruster.SetForce(GetPhysics()->GetAxis()[0] * thrust);
		thruster.Evaluate(gameLocal.time);
	}
	if (mTouchTriggers) {
		TouchTriggers();
	}
	kuEntity* ownerEnt = owner.GetEntity();
	if (ownerEnt != nullptr && ownerEnt->IsType(kuPlayer::Type) && static_cast<kuPlayer*>(ownerEnt)->spectating) {
		// The removal is posted as an event, so the rest of this frame still runs on a live
		// object.
		PostEventMS(&EV_Remove, 0);
	}
	// The step comes before presenting and emitting, so model, trail and light use the new
	// position. If the step ends the shot, the trail is already off by then.
	RunPhysics();
	DecayOriginAndAxisDelta();
	Present();
	AddParticlesAndLight();
}

void kuProjectile::ClientPredictionThink() {
	if (renderEntity.hModel == nullptr) {
		return;
	}
	Think();
}

void kuProjectile::AddParticlesAndLight() {
	if (smokeFly != nullptr && smokeFlyTime != 0 && !IsHidden()) {
		// The smoke is oriented against the motion, so it streams out behind the shot.
		kuVec3 dir = -GetPhysics()->GetLinearVelocity();
		dir.Normalize();
		const bool single = !common->IsMultiplayer();
		const int selected = gameLocal.selectedTimeGroup;
		if (single) {
			// In single player the trail is emitted under the time group the shot was launched in,
			// and the selection is put back afterwards so that other code is not affected.
			gameLocal.SelectTimeGroup(originalTimeGroup);
		}
		const bool going = Emit(smokeFly, smokeFlyTime, gameLocal.random.RandomFloat(), GetPhysics()->GetOrigin(),
		                        dir.ToMat3(), timeGroup);
		if (!going) {
			// The particle has run its course, so a new run starts from now and the trail goes on
			// for as long as the shot flies.
			smokeFlyTime = gameLocal.time;
		}
		if (single) {
			gameLocal.SelectTimeGroup(selected);
		}
	}

	if (renderLight.pointRadius[0] > 0.0f && g_projectileLights.GetBool()) {
		renderLight.origin = GetPhysics()->GetOrigin() + lightOffset * GetPhysics()->GetAxis();
		renderLight.axis = GetPhysics()->GetAxis();
		if (gameLocal.gameRenderWorld == nullptr) {
			return;
		}
		if (lightDefHandle != -1) {
			// Flight lights have an end time of 0 and keep their colour. An explosion light from
			// 1000 to 1500 is at half its colour at 1250 and black at 1500, because equality still
			// enters here and leaves colour at zero.
			if (lightEndTime > 0 && lightEndTime >= gameLocal.time) {
				kuVec3 color(0, 0, 0);
				if (gameLocal.time < lightEndTime) {
					const float frac = static_cast<float>(gameLocal.time - lightStartTime) /
					                   static_cast<float>(lightEndTime - lightStartTime);
					color = lightColor + (kuVec3(0, 0, 0) - lightColor) * frac;
				}
				renderLight.materialParms[0] = color[0];
				renderLight.materialParms[1] = color[1];
				renderLight.materialParms[2] = color[2];
			}
			gameLocal.gameRenderWorld->UpdateLightDef(lightDefHandle, &renderLight);
		} else {
			// The light is made on the first frame that needs it, which also happens after Explode
			// has freed the flight light and filled in the explosion's.
			lightDefHandle = gameLocal.gameRenderWorld->AddLightDef(&renderLight);
		}
	}
}

void kuProjectile::Event_GetProjectileState() {
	kuThread::ReturnInt(state);
}

void kuProjectile::Event_CreateProjectile(kuEntity* newOwner, const kuVec3& start, const kuVec3& dir) {
	Create(newOwner, start, dir);
}

void kuProjectile::Event_LaunchProjectile(const kuVec3& start, const kuVec3& dir, const kuVec3& pushVelocity) {
	// Launched by event, the shot has lost no fuse time, and its speed and damage are unscaled.
	Launch(start, dir, pushVelocity, 0.0f, 1.0f, 1.0f);
}

// ---- impact

bool kuProjectile::Collide(const trace_s& collision, const kuVec3& velocity) {
	// An ended shot answers true at once, so a further contact can neither deal damage nor explode
	// it again.
	if (state == FIZZLED || state == EXPLODED) {
		return true;
	}
	const bool instantHit = spawnArgs.GetBool("net_instanthit", "0");
	// When the client's prediction takes the hit, the shot explodes here and the push, damage and
	// kill count below are skipped.
	if (common->IsClient() && !instantHit && ClientPredictionCollide(this, spawnArgs, collision, velocity, true)) {
		Explode(collision, nullptr);
		return true;
	}

	// On such a surface the shot vanishes without effect, sound or damage.
	if (collision.contact.material != nullptr && (collision.contact.material->GetSurfaceFlags() & SURF_NOIMPACT) != 0) {
		PostEventMS(&EV_Remove, 0);
		common->DPrintf("Projectile collision no impact\n");
		return true;
	}

	const int hitNum = collision.contact.entityNum;
	// The number indexes the entity table, so one outside it is treated as having hit no entity.
	kuEntity* ent = hitNum >= 0 && hitNum < MAX_GENTITIES ? gameLocal.entities[hitNum] : nullptr;
	kuEntity* ownerEnt = owner.GetEntity();
	if (ent == ownerEnt) {
		return true;
	}
	if (ent != nullptr && ent->IsType(kuPlayer::Type) && static_cast<kuPlayer*>(ent)->noclip) {
		PostEventMS(&EV_Remove, 0);
		return true;
	}

	kuVec3 dir = velocity;
	dir.Normalize();

	const float push = spawnArgs.GetFloat("push", "0");
	if (ent != nullptr && push > 0.0f && !common->IsClient()) {
		ent->ApplyImpulse(this, collision.contact.clipModelId, collision.contact.point, push * dir);
	}

	// In multiplayer the host lets a shot activate a closed door it hits, unless the door sets
	// no_touch. This comes before the detonation tests, so shots that only bounce off do it too.
	if (ent != nullptr && common->IsMultiplayer() && !common->IsClient() && ent->IsType(kuDoor::Type) &&
	    !static_cast<kuDoor*>(ent)->IsOpen() && !ent->spawnArgs.GetBool("no_touch", "0")) {
		ent->ProcessEvent(&EV_Activate, static_cast<kuEntity*>(this));
	}

	if (IsActorHit(ent)) {
		if ((projectileFlags & FLAG_DETONATE_ON_ACTOR) == 0) {
			return false;
		}
	} else if ((projectileFlags & FLAG_DETONATE_ON_WORLD) == 0) {
		// The bounce sound is a fallback for when no ricochet sound started.
		if (!StartSound("snd_ricochet", SND_CHANNEL_DEMONIC, 0, true, nullptr)) {
			const float speed = velocity.Length();
			if (speed > 200.0f) {
				// Volume climbs from silence at a speed of 200 to full at 400: 250 gives sqrt(50)
				// / sqrt(200) = 0.5. At or below 200 no bounce is heard.
				const float v = speed > 400.0f ? 1.0f : std::sqrt(speed - 200.0f) / std::sqrt(200.0f);
				SetSoundVolume(v);
				StartSound("snd_bounce", SND_CHANNEL_ANY, 0, true, nullptr);
			}
		}
		return false;
	}

	SetOrigin(collision.endPos);
	SetAxis(collision.endAxis);
	CreateDeltasFromOldOriginAndAxis(GetPhysics()->GetOrigin(), GetPhysics()->GetAxis());
	// The shot is taken out of the clip world before damage and explosion, so that its own body is
	// not in their way.
	GetPhysics()->UnlinkClip();

	const char* damageDefName = spawnArgs.GetString("def_damage");
	if (spawnArgs.GetBool("impact_damage_effect", "0") && ent != nullptr) {
		// Something that bleeds shows its own wound for this damage definition; other targets get
		// the sound and mark of the surface that was hit.
		if (ent->spawnArgs.GetBool("bleed", "0")) {
			ent->AddDamageEffect(collision, velocity, damageDefName);
		} else {
			AddDefaultDamageEffect(collision, velocity);
		}
	}

	kuEntity* ignore = nullptr;
	kuPlayer* ownerPlayer =
	    ownerEnt != nullptr && ownerEnt->IsType(kuPlayer::Type) ? static_cast<kuPlayer*>(ownerEnt) : nullptr;
	if (ent != nullptr && ent->flags.takeDamage) {
		// A power of 0 counts as 1 for the direct hit.
		float scale = damagePower != 0.0f ? damagePower : 1.0f;
		if (ownerPlayer != nullptr && ent->IsType(kuActor::Type)) {
			ownerPlayer->AddProjectileHits(1);
			scale *= ownerPlayer->PowerUpModifier(1);
		}
		if (damageDefName[0] != '\0') {
			const int healthBefore = ent->health;
			// A negative clip model id encodes the part that was hit: -1 gives 0 and -5 gives 4.
			// Other ids name no part and give -1.
			const int location = collision.contact.clipModelId < 0 ? -1 - collision.contact.clipModelId : -1;
			// Damage is held back in one case only: on the host, for an instant-hit shot that
			// strikes a player and was not fired by the local player.
			const bool deal = !common->IsServer() || common->IsClient() || !instantHit ||
			                  !ent->IsType(kuPlayer::Type) ||
			                  (ownerEnt != nullptr && ownerEnt->entityNumber == gameLocal.GetLocalClientNum());
			if (deal) {
				ent->Damage(this, ownerEnt, dir, damageDefName, scale, location);
			}
			// The health before the hit is compared so that a kill counts only when this hit took
			// the actor from alive to dead. Hits on a corpse and on the shooter do not count.
			if (!common->IsClient() && healthBefore > 0 && ent->health <= 0 && ownerPlayer != nullptr &&
			    ent->IsType(kuActor::Type) && ent != ownerEnt) {
				ownerPlayer->numProjectileKills++;
			}
			// Spares the struck entity the splash on top of the direct hit. Without def_damage
			// this is not reached, and the splash can still hurt it.
			ignore = ent;
		}
	}

	Explode(collision, ignore);

	if (!common->IsClient() && ownerPlayer != nullptr) {
		// Read after Explode, because an undelayed splash is dealt in there. The count is then
		// zeroed so that kills by separate shots do not add up.
		if (common->IsMultiplayer() && ownerPlayer->numProjectileKills > 1 &&
		    strstr(name.c_str(), "projectile_rocket") != nullptr) {
			ownerPlayer->achievementManager.EventCompletesAchievement(ACHIEVEMENT_TWO_KILLS_ONE_ROCKET);
		}
		ownerPlayer->numProjectileKills = 0;
	}
	return true;
}

// Works from the definition passed in and not from spawnArgs. Sound and mark are each looked up
// first by surface name, then under a general key, and a missing one is left out.
void kuProjectile::DefaultDamageEffect(kuEntity* soundEnt, const kuDict& projectileDef, const trace_s& collision,
                                       const kuVec3&) {
	const char* surface = collision.contact.material != nullptr
	                          ? surfaceTypeNames[collision.contact.material->GetSurfaceType()]
	                          : surfaceTypeNames[1];

	const char* sound = projectileDef.GetString(va("snd_%s", surface));
	if (sound[0] == '\0') {
		sound = projectileDef.GetString("snd_metal");
	}
	if (sound[0] == '\0') {
		sound = projectileDef.GetString("snd_impact");
	}
	if (sound[0] != '\0' && soundEnt != nullptr) {
		soundEnt->StartSoundShader(declManager->FindSound(sound), SND_CHANNEL_BODY, 0, false, nullptr);
	}

	const char* decal = projectileDef.GetString(va("mtr_detonate_%s", surface));
	if (decal[0] == '\0') {
		decal = projectileDef.GetString("mtr_detonate");
	}
	if (decal[0] == '\0') {
		return;
	}
	// The decal is projected against the surface normal, which is into the surface that was hit.
	gameLocal.ProjectDecal(collision.contact.point, -collision.contact.normal, 8.0f, true,
	                       projectileDef.GetFloat("decal_size", "6.0"), decal);
}

void kuProjectile::AddDefaultDamageEffect(const trace_s& collision, const kuVec3& velocity) {
	DefaultDamageEffect(this, spawnArgs, collision, velocity);
	SendDamageEffect(collision, velocity);
}

void kuProjectile::Explode(const trace_s& collision, kuEntity* ignore) {
	// This comes before the state test, so such a shot is removed with no effects or splash and
	// its state stays as it was.
	if (mNoExplodeDisappear) {
		PostEventMS(&EV_Remove, 0);
		return;
	}
	if (state == FIZZLED || state == EXPLODED) {
		return;
	}
	const bool instantHit = spawnArgs.GetBool("net_instanthit", "0");

	kuPlayer* local = gameLocal.GetLocalPlayer();
	if (local != nullptr && !instantHit) {
		float scale = 1.0f;
		const kuDict* damageDef = gameLocal.FindEntityDefDict(spawnArgs.GetString("def_damage"), false);
		if (damageDef != nullptr) {
			// Damage sets the base strength: 100 gives 0.5, 20 is raised from 0.1 to 0.25, and 200
			// or more gives 1.
			scale = std::clamp(damageDef->GetFloat("damage", "0") * 0.005f, 0.25f, 1.0f);
		}
		// The shake weakens with distance. At 1000 units f is 0.5, so a base of 0.5 becomes 0.25;
		// beyond 3000 units f passes 1 and the shake is set to zero.
		const float f = (local->GetPhysics()->GetOrigin() - GetPhysics()->GetOrigin()).Length() * 0.00025f + 0.25f;
		if (f > 1.0f) {
			local->SetControllerShake(0.0f, 0, 0.0f, 0);
		} else {
			scale *= 1.0f - f;
			local->SetControllerShake(scale, static_cast<int>(300.0f * scale), 0.75f * scale,
			                          static_cast<int>(500.0f * scale));
		}
	}

	StopSound(SND_CHANNEL_BODY2, false);
	// The fraction is cut off, so 2.9 picks snd_explode2. Powers outside 2 to 4 use the plain
	// sound.
	const int power = static_cast<int>(damagePower);
	const char* sound = power == 3   ? "snd_explode3"
	                    : power == 4 ? "snd_explode4"
	                    : power == 2 ? "snd_explode2"
	                                 : "snd_explode";
	StartSound(sound, SND_CHANNEL_BODY, 0, true, nullptr);

	smokeFlyTime = 0;
	Hide();
	FreeLightDef();

	if (spawnArgs.FindKey("detonation_axis") != nullptr) {
		GetPhysics()->SetAxis(spawnArgs.GetVector("detonation_axis").ToMat3());
	}
	// Moves the centre 2 units off the surface, so that the water test, the effects and the splash
	// below do not start inside the wall.
	GetPhysics()->SetOrigin(collision.endPos + 2.0f * collision.contact.normal);

	int removeTime = spawnArgs.GetInt("remove_time", flags.skipReplication && !instantHit ? "6000" : "1500");

	kuStr modelName = g_testParticle.GetInteger() == 1 ? kuStr(g_testParticleName.GetString())
	                                                   : kuStr(spawnArgs.GetString("model_detonate"));
	// A detonation model from the definition wins. Otherwise the surface type picks spark,
	// ricochet or smoke, and a contact without a material counts as a spark surface.
	if (modelName.Length() == 0) {
		const int type = collision.contact.material != nullptr ? collision.contact.material->GetSurfaceType() : -1;
		if (type < 0 || type <= 2) {
			modelName = spawnArgs.GetString("model_smokespark");
		} else if (type == 9) {
			modelName = spawnArgs.GetString("model_ricochet");
		} else {
			modelName = spawnArgs.GetString("model_smoke");
		}
	}

	if ((gameLocal.clip.Contents(GetPhysics()->GetOrigin(), nullptr, mat3_identity, CONTENTS_WATER, this) &
	     CONTENTS_WATER) != 0) {
		kuDict args;
		args.Set("model", "sludgebulletimpact.prt");
		args.Set("start_off", "1");
		kuEntity* splash = gameLocal.SpawnEntityType(kuFuncEmitter::Type, &args);
		if (splash != nullptr) {
			splash->SetOrigin(GetPhysics()->GetOrigin());
			splash->PostEventMS(&EV_Activate, 0, static_cast<kuEntity*>(this));
			splash->PostEventMS(&EV_Remove, 1500);
		}
		// Under water this bullet shows only the splash: clearing the name skips the block below
		// and leaves the shot hidden.
		if (strcmp(spawnArgs.GetString("def_damage"), "damage_bullet_chaingun") == 0) {
			modelName = "";
		}
	}

	// The shot's own entity turns into the effect, so it is shown again after the Hide above and
	// kept for at least 3000 ms to let the effect play.
	if (modelName.Length() != 0) {
		SetModel(modelName.c_str());
		renderEntity.materialParms[0] = 1.0f;
		renderEntity.materialParms[1] = 1.0f;
		renderEntity.materialParms[2] = 1.0f;
		renderEntity.materialParms[3] = 1.0f;
		renderEntity.materialParms[4] = -kuMath::M_MS2SEC * static_cast<float>(gameLocal.time);
		renderEntity.materialParms[5] = CRandom();
		Show();
		removeTime = std::max(removeTime, 3000);
	}

	const bool midnight = gameLocal.mpGame.IsGametypeFlagBased() && gameLocal.serverInfo.GetBool("si_midnight");
	const char* lightShader = midnight ? "lights/midnight_grenade" : spawnArgs.GetString("mtr_explode_light_shader");
	if (lightShader[0] != '\0') {
		renderLight.material = declManager->FindMaterial(lightShader, false);
		renderLight.isPointLight = true;
		float radius = spawnArgs.GetFloat("explode_light_radius", "0");
		if (midnight) {
			radius *= 2.0f;
		}
		renderLight.pointRadius = kuVec3(radius, radius, radius);
		lightColor = spawnArgs.GetVector("explode_light_color", "1 1 1");
		renderLight.materialParms[0] = lightColor[0];
		renderLight.materialParms[1] = lightColor[1];
		renderLight.materialParms[2] = lightColor[2];
		renderLight.materialParms[3] = 1.0f;
		renderLight.materialParms[4] = -kuMath::M_MS2SEC * static_cast<float>(gameLocal.time);
		const float fadeTime = midnight ? 3.0f : spawnArgs.GetFloat("explode_light_fadetime", "0.5");
		// a fade past the clock's range, or of no number, ends at its limit
		const int64_t fadeMs = kuMath::ClampedInt(static_cast<double>(fadeTime * 1000.0f));
		// The ratio of the two constants is the milliseconds in a frame, and the fade is rounded
		// up to whole frames. With a ratio of 50/3, 510 ms becomes 31 frames, which ends the fade
		// after 516 ms.
		const int64_t frames =
		    (fadeMs * com_engineHz_denominator + com_engineHz_numerator - 1) / com_engineHz_numerator;
		lightStartTime = gameLocal.time;
		lightEndTime = kuMath::ClampedInt(static_cast<int64_t>(gameLocal.time) +
		                                  frames * com_engineHz_numerator / com_engineHz_denominator);
		// The fade is worked out in Think, so the resting shot has to go on thinking.
		BecomeActive(TF_THINK);
	}

	flags.takeDamage = false;
	physicsObj.SetContents(0);
	physicsObj.PutToRest();
	// Set before the splash below, so that damage coming back to this shot cannot explode it a
	// second time.
	state = EXPLODED;

	// A replicated shot on a client has now shown its effects; alerting the AI, splash, debris and
	// removal belong to the host.
	if (common->IsClient() && !flags.skipReplication) {
		return;
	}

	gameLocal.AlertAI(owner.GetEntity());

	kuEntity* hit = collision.contact.entityNum >= 0 && collision.contact.entityNum < MAX_GENTITIES
	                    ? gameLocal.entities[collision.contact.entityNum]
	                    : nullptr;
	if (hit != nullptr && spawnArgs.GetBool("bindOnImpact", "0")) {
		Bind(hit, true);
	}

	if ((projectileFlags & FLAG_NO_SPLASH_DAMAGE) == 0) {
		const float delay = spawnArgs.GetFloat("delay_splash", "0");
		if (delay != 0.0f) {
			// The shot has to outlive its own delayed splash: a delay of 2 seconds with a removal
			// at 1500 ms moves the removal to 2100 ms.
			if (removeTime < delay * 1000.0f) {
				removeTime = kuMath::ClampedInt(static_cast<double>((delay + 0.1f) * 1000.0f));
			}
			PostEventSec(&EV_RadiusDamage, delay, ignore);
		} else {
			Event_RadiusDamage(ignore);
		}
	}

	if (spawnArgs.GetInt("debris_count", "0") != 0) {
		// The first batch flies out at or above the horizontal; the second spreads wider, but its
		// base of 8 gives each piece a clear upward share.
		SpawnDebrisBatch(PROJECTILE_DEBRIS_DEFS[0], 4.0f, 0.0f);
		SpawnDebrisBatch(PROJECTILE_DEBRIS_DEFS[1], 8.0f, 8.0f);
	}

	CancelEvents(&EV_Explode);
	PostEventMS(&EV_Remove, removeTime);
}

void kuProjectile::SpawnDebrisBatch(const char* defName, float spreadXY, float upBase) {
	const kuDict* debrisDef = gameLocal.FindEntityDefDict(defName, false);
	if (debrisDef == nullptr) {
		return;
	}
	const int count = spawnArgs.GetInt("debris_count", "0");
	// A count of 5 gives 0 to 4 pieces, so the count itself is not reached. The mask keeps the
	// draw from being negative, and Explode calls this only for a nonzero count, which the
	// remainder needs.
	const int amount = (gameLocal.random.RandomInt() & 0x7fff) % count;
	for (int i = 0; i < amount; i++) {
		kuVec3 dir;
		dir.x = CRandom() * spreadXY;
		dir.y = CRandom() * spreadXY;
		dir.z = gameLocal.random.RandomFloat() * 8.0f + upBase;
		dir.Normalize();

		// a client explodes only the shots it runs itself: their debris are its own, numbered apart from the host's
		// entities, or one would stand in the slot where the host's copy of the shot comes and be replaced by it
		kuDict clientArgs;
		const kuDict* args = debrisDef;
		if (common->IsClient()) {
			clientArgs = *debrisDef;
			clientArgs.SetInt("net_skip_replication", 1);
			args = &clientArgs;
		}
		kuEntity* ent = nullptr;
		// a full entity table must not end the map in the middle of a fight
		if (GameHasFreeEntitySlot(args->GetBool("net_skip_replication"))) {
			gameLocal.SpawnEntityDef(*args, &ent, false);
		}
		if (ent == nullptr) {
			gameLocal.Warning("'%s' did not spawn", defName);
			// A piece that finds no slot or fails to spawn costs a warning, and the loop goes on
			// with the next.
			continue;
		}
		if (!ent->IsType(kuDebris::Type)) {
			delete ent;
			gameLocal.Error("'%s' is not an kuDebris", defName);
		}
		kuDebris* debris = static_cast<kuDebris*>(ent);
		debris->Create(owner.GetEntity(), GetPhysics()->GetOrigin(), dir.ToMat3());
		debris->Launch();
	}
}

// The blast starts from where the shot is when this runs, so after a delay a shot bound to what it
// hit goes off wherever that has carried it.
void kuProjectile::Event_RadiusDamage(kuEntity* ignore) {
	const char* splash = spawnArgs.GetString("def_splash_damage");
	if (splash[0] != '\0') {
		gameLocal.RadiusDamage(GetPhysics()->GetOrigin(), this, owner.GetEntity(), ignore, this, splash, damagePower);
	}
}

// The quiet ending: no effect model, splash or debris, only a sound before the hidden entity is
// removed.
void kuProjectile::Fizzle() {
	if (state == FIZZLED || state == EXPLODED) {
		return;
	}
	StopSound(SND_CHANNEL_BODY, false);
	StartSound("snd_fizzle", SND_CHANNEL_BODY, 0, false, nullptr);

	smokeFlyTime = 0;
	flags.takeDamage = false;
	physicsObj.SetContents(0);
	physicsObj.UnlinkClip();
	physicsObj.PutToRest();
	Hide();
	FreeLightDef();
	state = FIZZLED;

	if (common->IsClient() && !flags.skipReplication) {
		return;
	}
	// Drops a fuse still pending when the shot fizzles early, for instance because it was shot
	// down.
	CancelEvents(&EV_Fizzle);
	PostEventMS(&EV_Remove, spawnArgs.GetInt("remove_time", "1500"));
}

// Stands in for a contact when the shot ends without hitting anything. The material is null and
// the normal points up, so Explode moves the centre 2 units up the z axis.
trace_s kuProjectile::TraceAtOrigin() const {
	trace_s collision;
	memset(&collision, 0, sizeof(collision));
	collision.endPos = GetPhysics()->GetOrigin();
	collision.contact.point = GetPhysics()->GetOrigin();
	collision.endAxis = GetPhysics()->GetAxis();
	collision.contact.normal = kuVec3(0, 0, 1);
	return collision;
}

void kuProjectile::Killed(kuEntity*, kuEntity*, int, const kuVec3&, int) {
	if (spawnArgs.GetBool("detonate_on_death", "0")) {
		const trace_s collision = TraceAtOrigin();
		Explode(collision, nullptr);
		// Explode puts the body to rest but leaves its contacts, so they are cleared here.
		physicsObj.ClearContacts();
		physicsObj.PutToRest();
	} else {
		Fizzle();
	}
}

void kuProjectile::Event_Explode() {
	// also after a fizzle, as shipped content expects: the effect plays, the explosion is refused
	const trace_s collision = TraceAtOrigin();
	AddDefaultDamageEffect(collision, kuVec3(0, 0, 1));
	Explode(collision, nullptr);
}

void kuProjectile::Event_Fizzle() {
	Fizzle();
}

// Runs on the host and only while the shot is visible, so one hidden by Explode or Fizzle is not
// set off by a touch. Team items and the owner do not trigger it.
void kuProjectile::Event_Touch(kuEntity* other, trace_s*) {
	if (common->IsClient() || IsHidden()) {
		return;
	}
	if (other != nullptr && other->IsType(kuItemTeam::Type)) {
		return;
	}
	if (other == owner.GetEntity()) {
		return;
	}
	Event_Explode();
}

void kuProjectile::CatchProjectile(kuEntity* newOwner, const char* suffix) {
	kuEntity* oldOwner = owner.GetEntity();
	if (IsType(kuGuidedProjectile::Type)) {
		// A guided shot turns on whoever fired it, which is why the old owner is read before the
		// field is overwritten.
		static_cast<kuGuidedProjectile*>(this)->SetEnemy(oldOwner);
	}
	owner.SetEntity(newOwner);
	if (physicsObj.GetClipModel() != nullptr) {
		physicsObj.GetClipModel()->SetOwner(newOwner);
	}
	const kuStr damageName = kuStr(spawnArgs.GetString("def_damage")) + suffix;
	// The damage changes only if a definition with the suffix exists; otherwise the caught shot
	// keeps its old one. A second catch adds the suffix to the name already changed.
	if (gameLocal.FindEntityDef(damageName.c_str(), false) != nullptr) {
		spawnArgs.Set("def_damage", damageName.c_str());
	}
}
