/*
 * Runs physics-driven props on a rigid body, in three layers: a plain prop, a barrel that rolls,
 * and a barrel that burns and explodes. Spawn keys configure the body; activation then shows the
 * prop, pushes it, and may start a timed path whose velocities are fed to the body frame by frame.
 * Collisions come back through Collide, which plays sounds and effects and deals damage, each
 * behind its own ready time. The exploding barrel moves from intact, optionally through burning,
 * to fuse done and exploded, with posted events driving the steps and Killed doing the blast. Save
 * and Restore must keep the same field order, as must the snapshot pairs. The path object, the
 * light handle and the particle handle are owned here and released here.
 */
#include "game/items/Moveable.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <new>

#include "cm/CollisionModel.h"
#include "framework/Common.h"
#include "framework/CommonLocal.h"
#include "framework/decls/DeclEntityDef.h"
#include "framework/decls/DeclManager.h"
#include "game/Game_local.h"
#include "game/SaveGame.h"
#include "game/SysCvar.h"
#include "game/ai/AI.h"
#include "game/physics/Clip.h"
#include "game/player/Player.h"
#include "game/script/Script_Thread.h"
#include "game/weapons/Projectile.h"
#include "game/world/Fx.h"
#include "kulib/BitMsg.h"
#include "kulib/geometry/TraceModel.h"
#include "kulib/math/Rotation.h"
#include "renderer/models/Model.h"
#include "renderer/models/ModelManager.h"
#include "renderer/world/RenderWorld.h"

const kuEventDef EV_BecomeNonSolid("becomeNonSolid", nullptr);
const kuEventDef EV_SetOwnerFromSpawnArgs("<setOwnerFromSpawnArgs>", nullptr);
// The 'd' declares an integer result, which Event_IsAtRest hands back as 1 or 0 through
// kuThread::ReturnInt.
const kuEventDef EV_IsAtRest("isAtRest", nullptr, 'd');
const kuEventDef EV_EnableDamage("enableDamage", "f");
const kuEventDef EV_Respawn("<respawn>", nullptr);
const kuEventDef EV_TriggerTargets("<triggertargets>", nullptr);

namespace {

// The entity's velocity events; the same definitions as elsewhere share their numbers.
const kuEventDef EV_MoveableSetLinearVelocity("setLinearVelocity", "v");
const kuEventDef EV_MoveableSetAngularVelocity("setAngularVelocity", "v");

// Into the range; a value that is no number takes the low end.
float Clamp(float value, float low, float high) {
	// NaN fails every ordered comparison, so the negated test catches it; a plain value < low
	// would let it through to the return below.
	if (!(value >= low)) {
		return low;
	}
	return value > high ? high : value;
}

bool IsFinite(const kuVec3& v) {
	return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// A float key that is no finite number keeps its default.
float FiniteFloat(const kuDict& args, const char* key, const char* def) {
	// The default is parsed in two places, by GetFloat when the key is missing and by atof when
	// the key holds NaN or infinity, so def must itself be a finite number.
	const float value = args.GetFloat(key, def);
	return std::isfinite(value) ? value : static_cast<float>(atof(def));
}

}  // namespace

// ---- kuMoveable --------------------------------------------------------------------------------

CLASS_DECLARATION(kuEntity, kuMoveable)
EVENT(EV_Activate, kuMoveable::Event_Activate)
EVENT(EV_BecomeNonSolid, kuMoveable::Event_BecomeNonSolid)
EVENT(EV_SetOwnerFromSpawnArgs, kuMoveable::Event_SetOwnerFromSpawnArgs)
EVENT(EV_IsAtRest, kuMoveable::Event_IsAtRest)
EVENT(EV_EnableDamage, kuMoveable::Event_EnableDamage)
EVENT(EV_MoveableSetLinearVelocity, kuMoveable::Event_SetLinearVelocity)
EVENT(EV_MoveableSetAngularVelocity, kuMoveable::Event_SetAngularVelocity)
END_CLASS

kuMoveable::kuMoveable()
    : collideFxReadyTime(0),
      minDamageVelocity(0.0f),
      maxDamageVelocity(0.0f),
      initialSpline(nullptr),
      initialSplineLocalDir(vec3_origin),
      explodeWhenKilled(false),
      unbindOnDeath(false),
      allowStep(false),
      damageEnabled(false),
      damageReadyTime(0),
      bounceSoundReadyTime(0) {}

kuMoveable::~kuMoveable() {
	delete initialSpline;
	initialSpline = nullptr;
	// the entity base still reaches its physics while it is destroyed, after this body is gone
	SetPhysics(nullptr);
}

// Builds the collision shape, reads the keys, sets up the body and only then makes it the entity's
// physics. Until SetPhysics(&rigidBody) runs, GetPhysics() still gives the earlier physics object,
// which is where the origin and axis are copied from.
void kuMoveable::Spawn() {
	kuStr clipModelName = spawnArgs.GetString("clipmodel");
	// The visible model doubles as the collision shape when no separate clip model is named.
	if (clipModelName.Length() == 0) {
		clipModelName = spawnArgs.GetString("model");
	}
	kuTraceModel trm;
	if (collisionModelManager == nullptr || !collisionModelManager->TrmFromModel(clipModelName.c_str(), trm)) {
		gameLocal.Error("kuMoveable '%s': cannot load collision model %s", name.c_str(), clipModelName.c_str());
	}
	const float shrink = FiniteFloat(spawnArgs, "clipshrink", "0");
	if (shrink != 0.0f) {
		// Only a quarter of the key's value reaches Shrink: a clipshrink of 4 passes 1.0.
		trm.Shrink(shrink * 0.25f);
	}

	// The low bound keeps density above zero, so a zero, negative or NaN key cannot give a body
	// without mass. Friction and bouncyness are held between 0 and 1 in the same way.
	const float density = Clamp(spawnArgs.GetFloat("density", "0.5"), 0.001f, 1000.0f);
	const float friction = Clamp(spawnArgs.GetFloat("friction", "0.05"), 0.0f, 1.0f);
	const float bouncyness = Clamp(spawnArgs.GetFloat("bouncyness", "0.6"), 0.0f, 1.0f);
	explodeWhenKilled = spawnArgs.GetInt("explode") != 0;
	unbindOnDeath = spawnArgs.GetInt("unbindondeath") != 0;

	collideFxName = spawnArgs.GetString("fx_collide");
	flags.takeDamage = true;
	collideFxReadyTime = 0;

	damageDefName = spawnArgs.GetString("def_damage");
	monsterDamageDefName = spawnArgs.GetString("monster_damage");
	flags.networkSync = true;
	attacker.SetEntity(nullptr);

	// The sense is inverted: a missing or zero key lets the prop deal damage at once, while a
	// nonzero key starts it harmless until damage is enabled by call or event.
	damageEnabled = spawnArgs.FindKey("damageWhenActive") == nullptr || spawnArgs.GetInt("damageWhenActive") == 0;
	minDamageVelocity = FiniteFloat(spawnArgs, "minDamageVelocity", "300");
	maxDamageVelocity = FiniteFloat(spawnArgs, "maxDamageVelocity", "700");
	damageReadyTime = 0;
	bounceSoundReadyTime = 0;

	health = spawnArgs.GetInt("health", "0");
	brokenModelName = spawnArgs.GetString("broken");
	// Killed swaps to the broken model much later, so a model that cannot be loaded is reported
	// here, while the map entity is still easy to identify.
	if (health != 0 && brokenModelName.Length() != 0 &&
	    (renderModelManager == nullptr || renderModelManager->CheckModel(brokenModelName.c_str()) == nullptr)) {
		const kuVec3& origin = GetPhysics()->GetOrigin();
		gameLocal.Error("kuMoveable '%s' at (%s): cannot load broken model '%s'", name.c_str(), origin.ToString(0),
		                brokenModelName.c_str());
	}

	rigidBody.SetSelf(this);
	// The clip model comes first because the material, contents and mass set below belong to it or
	// depend on it.
	rigidBody.SetClipModel(new kuClipModel(trm), density);
	rigidBody.GetClipModel()->SetMaterial(GetRenderModelMaterial());
	rigidBody.SetOrigin(GetPhysics()->GetOrigin());
	rigidBody.SetAxis(GetPhysics()->GetAxis());
	rigidBody.SetBouncyness(bouncyness);
	rigidBody.SetFriction(0.6f, 0.6f, friction);
	rigidBody.SetGravity(gameLocal.GetGravity());
	rigidBody.SetContents(CONTENTS_SOLID);
	rigidBody.SetClipMask(CLIPMASK_SOLID);
	SetPhysics(&rigidBody);

	// An explicit mass replaces the one that came from volume and density, so this has to follow
	// SetClipModel.
	if (spawnArgs.FindKey("mass") != nullptr) {
		rigidBody.SetMass(spawnArgs.GetFloat("mass", "10"));
	}
	if (spawnArgs.GetInt("nodrop") != 0) {
		rigidBody.PutToRest();
	} else {
		rigidBody.DropToFloor();
	}
	if (spawnArgs.GetInt("noimpact") != 0 || spawnArgs.GetInt("notPushable") != 0) {
		rigidBody.DisableImpact();
	}
	// Must come after the solid contents and clip mask set above, which would otherwise overwrite
	// the non-solid ones.
	if (spawnArgs.GetInt("nonsolid") != 0) {
		BecomeNonSolid();
	}
	allowStep = spawnArgs.GetInt("allowStep", "1") != 0;
	// a path that does not parse is an error of the spawn, not of the frame that activates the prop
	if (spawnArgs.MatchPrefix("curve_") != nullptr) {
		try {
			delete GetSpline();
		} catch (const std::bad_alloc&) {
			gameLocal.Error("kuMoveable '%s': out of memory for its path", name.c_str());
		}
	}

	// Posted instead of called, since the entity named by the owner key may not have been spawned
	// yet.
	PostEventMS(&EV_SetOwnerFromSpawnArgs, 0);
}

// Writes the fields in exactly the order Restore reads them. The path itself is not stored: its
// knots come from the spawn keys, so its start time and the local start direction are enough to
// rebuild it. A start time of -1 stands for no path.
void kuMoveable::Save(kuSaveGame* savefile) const {
	savefile->WriteString(brokenModelName.c_str());
	savefile->WriteString(damageDefName.c_str());
	savefile->WriteString(monsterDamageDefName.c_str());
	savefile->WriteObject(attacker.GetEntity());
	savefile->WriteString(collideFxName.c_str());
	savefile->WriteInt(collideFxReadyTime);
	savefile->WriteFloat(minDamageVelocity);
	savefile->WriteFloat(maxDamageVelocity);
	savefile->WriteBool(explodeWhenKilled);
	savefile->WriteBool(unbindOnDeath);
	savefile->WriteBool(allowStep);
	savefile->WriteBool(damageEnabled);
	savefile->WriteInt(damageReadyTime);
	savefile->WriteInt(bounceSoundReadyTime);
	savefile->WriteInt(initialSpline != nullptr ? static_cast<int>(initialSpline->GetKeyTime(0)) : -1);
	savefile->WriteVec3(initialSplineLocalDir);
	savefile->WriteStaticObject(rigidBody);
}

void kuMoveable::Restore(kuRestoreGame* savefile) {
	savefile->ReadString(brokenModelName);
	savefile->ReadString(damageDefName);
	savefile->ReadString(monsterDamageDefName);
	attacker.SetEntity(savefile->ReadEntity("kuMoveable::Restore: the attacker"));
	savefile->ReadString(collideFxName);
	savefile->ReadInt(collideFxReadyTime);
	savefile->ReadFloat(minDamageVelocity);
	savefile->ReadFloat(maxDamageVelocity);
	savefile->ReadBool(explodeWhenKilled);
	savefile->ReadBool(unbindOnDeath);
	savefile->ReadBool(allowStep);
	savefile->ReadBool(damageEnabled);
	savefile->ReadInt(damageReadyTime);
	savefile->ReadInt(bounceSoundReadyTime);
	int splineStart = -1;
	savefile->ReadInt(splineStart);
	savefile->ReadVec3(initialSplineLocalDir);
	delete initialSpline;
	initialSpline = nullptr;
	// The body is not read back yet: the saved start direction is kept rather than taken from its axis.
	if (splineStart != -1 && BuildInitialSpline(splineStart)) {
		BecomeActive(TF_THINK);
	}
	// The body is a member and is filled in place; RestorePhysics then points the entity at it
	// again.
	savefile->ReadStaticObject(rigidBody);
	RestorePhysics(&rigidBody);
}

// The think flag is raised when a path is built and dropped as soon as FollowInitialSplinePath
// reports that the path is gone, so a prop without a path skips this work.
void kuMoveable::Think() {
	if ((thinkFlags & TF_THINK) != 0 && !FollowInitialSplinePath()) {
		BecomeInactive(TF_THINK);
	}
	kuEntity::Think();
}

void kuMoveable::ClientThink(const int, const float fraction, const bool) {
	InterpolatePhysicsOnly(fraction, false);
	Present();
}

// Clearing the contents makes a hidden prop stop blocking things as well as stop being drawn. Show
// is the counterpart.
void kuMoveable::Hide() {
	kuEntity::Hide();
	rigidBody.SetContents(0);
}

void kuMoveable::Show() {
	kuEntity::Show();
	// A prop spawned with the nonsolid key must not turn solid merely by being hidden and shown,
	// or by being activated, which calls Show.
	if (spawnArgs.GetInt("nonsolid") == 0) {
		rigidBody.SetContents(CONTENTS_SOLID);
	}
}

// Scales damage with the square root of the speed's place between the two limits. With limits 300
// and 700, a hit at 400 gives sqrt(100)/sqrt(400) = 0.5, and above 700 it stays at 1. Equal,
// reversed or NaN limits also give 1, which avoids a division by zero. The caller must ensure
// speed is above minVelocity, or the root is taken of a negative number.
float kuMoveable::DamageScale(float speed, float minVelocity, float maxVelocity) {
	if (speed > maxVelocity || !(maxVelocity > minVelocity)) {
		return 1.0f;
	}
	return kuMath::Sqrt(speed - minVelocity) / kuMath::Sqrt(maxVelocity - minVelocity);
}

bool kuMoveable::Collide(const trace_s& collision, const kuVec3& velocity) {
	// The dot product keeps only the motion along the contact normal, negative when moving into
	// the surface. A fast but grazing slide therefore counts as a weak hit, and speed is positive
	// for a real impact.
	const float v = collision.contact.normal * velocity;
	const float speed = -v;

	if (v < -80.0f && gameLocal.time > bounceSoundReadyTime) {
		// Volume rises from 0 at 80 units per second to full at 200: an impact at 110 gives
		// sqrt(30/120) = 0.5. The divisor 120 is 200 - 80, so the curve meets the cap without a
		// jump.
		const float f = v < -200.0f ? 1.0f : kuMath::Sqrt(-v - 80.0f) / kuMath::Sqrt(120.0f);
		if (StartSound("snd_bounce", 0, 0, false, nullptr)) {
			SetSoundVolume(f);
		}
		// Half a second must pass before the next bounce sound, which keeps a rattling prop from
		// restarting it on every contact. The time is set even if no sound was started.
		bounceSoundReadyTime = gameLocal.time + 500;
	}

	const int hitNum = collision.contact.entityNum;
	// An entity number outside the table yields null, and the damage block below is then skipped.
	kuEntity* hit = hitNum >= 0 && hitNum < MAX_GENTITIES ? gameLocal.entities[hitNum] : nullptr;
	if (!common->IsClient() && damageEnabled && gameLocal.time > damageReadyTime &&
	    (damageDefName.Length() != 0 || monsterDamageDefName.Length() != 0) && hit != nullptr &&
	    speed > minDamageVelocity) {
		float scale = DamageScale(speed, minDamageVelocity, maxDamageVelocity);
		kuVec3 dir = velocity;
		dir.Normalize();
		const char* def = nullptr;
		// AI takes the monster definition when there is one, and everything else, or AI without
		// one, takes the general definition. If only a monster definition exists and the target is
		// not AI, def stays null and nothing is hurt.
		if (hit->IsType(kuAI::Type) && monsterDamageDefName.Length() != 0) {
			def = monsterDamageDefName.c_str();
		} else if (damageDefName.Length() != 0) {
			def = damageDefName.c_str();
			if (common->IsMultiplayer()) {
				// In multiplayer the general damage also grows with the body's mass, so this scale
				// may go well above 1.
				scale *= rigidBody.GetMass() * g_moveableDamageScale.GetFloat();
			}
		}
		if (def != nullptr) {
			// Blame goes to the recorded attacker first, then to the clip model's owner, which
			// Event_SetOwnerFromSpawnArgs can set. It may still be null.
			kuEntity* by = attacker.GetEntity();
			if (by == nullptr && rigidBody.GetClipModel() != nullptr) {
				by = rigidBody.GetClipModel()->GetOwner();
			}
			hit->Damage(this, by, dir, def, scale, -1);
		}
		// One second between damaging hits, shared by all targets: striking one entity also delays
		// damage to the next.
		damageReadyTime = gameLocal.time + 1000;
	}

	if (IsType(kuExplodingBarrel::Type) && !static_cast<kuExplodingBarrel*>(this)->IsStable()) {
		// Posted with a short delay, because exploding hides the body and puts it to rest, which
		// must not happen inside the body's own collision callback.
		PostEventSec(&EV_Explode, 0.04f);
	}

	if (collideFxName.Length() != 0 && gameLocal.time > collideFxReadyTime) {
		kuEntityFx::StartFx(collideFxName.c_str(), &collision.contact.point, nullptr, this, false);
		collideFxReadyTime = gameLocal.time + 3500;
	}
	return false;
}

// A broken model, if given, stays in the world as the wreck. Without one, an exploding prop is
// removed after a second, and any other prop remains as it is. Damage is switched off at the end
// so that the remains cannot be killed again and fire their targets twice.
void kuMoveable::Killed(kuEntity*, kuEntity*, int, const kuVec3&, int) {
	if (unbindOnDeath) {
		Unbind();
	}
	if (brokenModelName.Length() != 0) {
		SetModel(brokenModelName.c_str());
	}
	if (explodeWhenKilled && brokenModelName.Length() == 0) {
		PostEventMS(&EV_Remove, 1000);
	}
	renderEntity.guis[0] = nullptr;
	ActivateTargets(this);
	flags.takeDamage = false;
}

// A nonzero duration makes the change temporary by posting the opposite setting:
// EnableDamage(true, 2) posts a 0 for two seconds later. If the setting already holds, the call
// returns early and posts nothing, so it does not extend a running period.
void kuMoveable::EnableDamage(bool enable, float duration) {
	if (damageEnabled == enable) {
		return;
	}
	damageEnabled = enable;
	if (duration != 0.0f) {
		PostEventSec(&EV_EnableDamage, duration, enable ? 0.0f : 1.0f);
	}
}

void kuMoveable::BecomeNonSolid() {
	rigidBody.SetContents(CONTENTS_NONSOLID);
	rigidBody.SetClipMask(CLIPMASK_NONSOLID);
}

// A custom material overrides the whole model, so it wins; otherwise the first surface stands for
// all of them. Null comes back when there is no model or it has no surfaces.
const kuMaterial* kuMoveable::GetRenderModelMaterial() const {
	if (renderEntity.customMaterial != nullptr) {
		return renderEntity.customMaterial;
	}
	if (renderEntity.hModel != nullptr && renderEntity.hModel->NumSurfaces() > 0) {
		return renderEntity.hModel->Surface(0)->shader;
	}
	return nullptr;
}

// Reports each change once, since asking also records the count as seen. A second call for the
// same snapshot returns false, so call it once and keep the result.
bool kuMoveable::SnapshotChanged() {
	const bool changed = snapshotChanged != snapshotChangeCount;
	snapshotChangeCount = snapshotChanged;
	return changed;
}

void kuMoveable::WriteToSnapshot(kuBitMsg& msg) const {
	rigidBody.WriteToSnapshot(msg);
}

void kuMoveable::ReadFromSnapshot(const kuBitMsg& msg) {
	rigidBody.ReadFromSnapshot(msg);
	if (SnapshotChanged()) {
		UpdateVisuals();
	}
}

// ---- the initial spline

bool kuMoveable::BuildInitialSpline(int startTime) {
	// Any earlier path is dropped first, so activating a prop again restarts its path instead of
	// leaking the old one. On a false return the pointer is null.
	delete initialSpline;
	initialSpline = nullptr;
	try {
		initialSpline = GetSpline();
	} catch (const std::bad_alloc&) {
		// the prop goes on without its path rather than ending the frame
		gameLocal.Warning("kuMoveable '%s': out of memory for its path", name.c_str());
		return false;
	}
	// one knot has no timing: it counts as no path
	if (initialSpline != nullptr && initialSpline->GetKeyCount() < 2) {
		delete initialSpline;
		initialSpline = nullptr;
	}
	if (initialSpline == nullptr) {
		return false;
	}
	const float total = static_cast<float>(spawnArgs.GetInt("initialSplineTime", "300"));
	initialSpline->SetUniformTimes(total);
	// Shifts all knot times together so that the first falls exactly on startTime, which lets the
	// path be sampled directly with game time.
	initialSpline->OffsetTimes(static_cast<float>(startTime) - initialSpline->GetKeyTime(0));
	return true;
}

void kuMoveable::InitInitialSpline(int startTime) {
	if (!BuildInitialSpline(startTime)) {
		return;
	}
	// Stores the path's starting direction in the body's own space by projecting it on the three
	// axis rows. FollowInitialSplinePath turns it back into world space, so the side of the prop
	// that faced along the path at the start keeps facing along it.
	const kuVec3 d = initialSpline->GetCurrentFirstDerivative(static_cast<float>(startTime));
	const kuMat3& axis = rigidBody.GetAxis();
	initialSplineLocalDir = kuVec3(axis[0] * d, axis[1] * d, axis[2] * d);
	initialSplineLocalDir.Normalize();
	BecomeActive(TF_THINK);
}

// Polynomial approximation of the arc cosine, in radians. The ends are cut off first, so rounding
// that gives 1.0000001 cannot reach the square root as a negative number. For 0.5 it gives about
// 1.04715, where the exact value is 1.04720; for -0.5 the mirror step returns PI minus that.
float kuMoveable::ApproxAcos(float a) {
	if (a <= -1.0f) {
		return kuMath::PI;
	}
	if (a >= 1.0f) {
		return 0.0f;
	}
	const float x = std::fabs(a);
	const float r = kuMath::Sqrt(1.0f - x) * (((-0.0187293f * x + 0.074261f) * x - 0.2121144f) * x + 1.5707288f);
	return a < 0.0f ? kuMath::PI - r : r;
}

// Steers the body by velocity instead of placing it, so it still collides on the way. Returns
// false once there is no path, including the frame in which the path runs out and is deleted.
bool kuMoveable::FollowInitialSplinePath() {
	if (initialSpline == nullptr) {
		return false;
	}
	const float t = static_cast<float>(gameLocal.time);
	const float hz = com_engineHz_latched;
	if (t >= initialSpline->GetKeyTime(initialSpline->GetKeyCount() - 1)) {
		delete initialSpline;
		initialSpline = nullptr;
		return false;
	}

	const kuVec3 target = initialSpline->GetCurrentValue(t);
	const kuVec3 s = initialSpline->GetCurrentFirstDerivative(t);
	// knots that are no numbers would carry into the body: the path ends instead
	if (!IsFinite(target) || !IsFinite(s)) {
		delete initialSpline;
		initialSpline = nullptr;
		return false;
	}
	// The velocity that closes the gap in a single frame: 2 units behind at 60 frames per second
	// gives 120 units per second.
	rigidBody.SetLinearVelocity((target - rigidBody.GetOrigin()) * hz);

	const kuMat3& axis = rigidBody.GetAxis();
	// Undoes the projection made in InitInitialSpline: the stored local direction, expressed in
	// world space with the body's present axis.
	const kuVec3 w =
	    axis[0] * initialSplineLocalDir.x + axis[1] * initialSplineLocalDir.y + axis[2] * initialSplineLocalDir.z;
	kuVec3 turnAxis = w.Cross(s);
	const float sLength = s.Length();
	// with no tangent, or already along it, there is no turn to make (and none to divide by)
	if (sLength > 1e-6f && turnAxis.Length() > 1e-6f * sLength) {
		turnAxis.Normalize();
		const float angle = ApproxAcos((w * s) / sLength);
		// Axis times angle times frame rate turns the body by the whole error in one frame: 0.1
		// radians at 60 frames per second gives 6 radians per second.
		rigidBody.SetAngularVelocity(turnAxis * angle * hz);
	}
	return true;
}

// ---- events

void kuMoveable::Event_Activate(kuEntity*) {
	// Show comes first so that the prop is visible and, unless marked nonsolid, has solid contents
	// before the body is woken and given its velocities.
	Show();
	if (spawnArgs.GetInt("notPushable") == 0) {
		rigidBody.EnableImpact();
	}
	rigidBody.Activate();

	kuVec3 velocity = spawnArgs.GetVector("init_velocity", "0 0 0");
	kuVec3 angular = spawnArgs.GetVector("init_avelocity", "0 0 0");
	// a key that is no number would put NaN into the body
	if (!IsFinite(velocity)) {
		velocity = vec3_origin;
	}
	if (!IsFinite(angular)) {
		angular = vec3_origin;
	}
	const float delay = FiniteFloat(spawnArgs, "init_velocityDelay", "0");
	if (delay != 0.0f) {
		// A delayed velocity goes through the same events that scripts use. Until it fires the
		// body keeps the velocity it has.
		PostEventSec(&EV_MoveableSetLinearVelocity, delay, velocity);
	} else {
		rigidBody.SetLinearVelocity(velocity);
	}
	const float adelay = FiniteFloat(spawnArgs, "init_avelocityDelay", "0");
	if (adelay != 0.0f) {
		PostEventSec(&EV_MoveableSetAngularVelocity, adelay, angular);
	} else {
		rigidBody.SetAngularVelocity(angular);
	}
	// Comes last because it reads the body's axis as the starting pose; from the next think on,
	// the path's velocities replace the ones set above.
	InitInitialSpline(gameLocal.time);
}

void kuMoveable::Event_BecomeNonSolid() {
	BecomeNonSolid();
}

void kuMoveable::Event_SetOwnerFromSpawnArgs() {
	if (spawnArgs.FindKey("owner") == nullptr) {
		return;
	}
	kuEntity* owner = gameLocal.FindEntity(spawnArgs.GetString("owner"));
	for (int i = 0; i < GetPhysics()->GetNumClipModels(); i++) {
		kuClipModel* clip = GetPhysics()->GetClipModel(i);
		if (clip != nullptr) {
			clip->SetOwner(owner);
		}
	}
}

void kuMoveable::Event_IsAtRest() {
	kuThread::ReturnInt(rigidBody.IsAtRest() ? 1 : 0);
}

void kuMoveable::Event_EnableDamage(float enable) {
	// A script switching damage on or off also clears the recorded attacker, so later hits are not
	// blamed on whoever used the prop before.
	attacker.SetEntity(nullptr);
	damageEnabled = enable != 0.0f;
}

void kuMoveable::Event_SetLinearVelocity(const kuVec3& velocity) {
	if (IsFinite(velocity)) {
		GetPhysics()->SetLinearVelocity(velocity);
	}
}

void kuMoveable::Event_SetAngularVelocity(const kuVec3& velocity) {
	if (IsFinite(velocity)) {
		GetPhysics()->SetAngularVelocity(velocity);
	}
}

// ---- kuBarrel ----------------------------------------------------------------------------------

CLASS_DECLARATION(kuMoveable, kuBarrel)
END_CLASS

kuBarrel::kuBarrel()
    : radius(1.0f),
      rollAxisIndex(0),
      prevOrigin(vec3_origin),
      prevAxis(mat3_identity),
      extraRollAngle(0.0f),
      extraRollAxis(mat3_identity) {
	flags.networkSync = true;
}

// Relies on the body set up by kuMoveable::Spawn, whose bounds it measures. The barrel is taken as
// a cylinder standing along its local z axis, so half the x width is the radius: bounds from -16
// to 16 give 16.
void kuBarrel::Spawn() {
	const kuBounds& bounds = GetPhysics()->GetBounds();
	radius = (bounds[1].x - bounds[0].x) * 0.5f;
	rollAxisIndex = 2;
	prevOrigin = GetPhysics()->GetOrigin();
	prevAxis = GetPhysics()->GetAxis();
	extraRollAngle = 0.0f;
	extraRollAxis = mat3_identity;
	flags.networkSync = true;
}

void kuBarrel::Save(kuSaveGame* savefile) const {
	savefile->WriteFloat(radius);
	savefile->WriteInt(rollAxisIndex);
	savefile->WriteVec3(prevOrigin);
	savefile->WriteMat3(prevAxis);
	savefile->WriteFloat(extraRollAngle);
	savefile->WriteMat3(extraRollAxis);
}

void kuBarrel::Restore(kuRestoreGame* savefile) {
	savefile->ReadFloat(radius);
	savefile->ReadInt(rollAxisIndex);
	savefile->ReadVec3(prevOrigin);
	savefile->ReadMat3(prevAxis);
	savefile->ReadFloat(extraRollAngle);
	savefile->ReadMat3(extraRollAxis);
	// the index picks a row of the axis
	if (rollAxisIndex < 0 || rollAxisIndex > 2) {
		savefile->Error("kuBarrel::Restore: roll axis %d is not 0, 1 or 2", rollAxisIndex);
	}
}

// The path sets the velocities before BarrelThink runs the physics, so they take effect in the
// same frame.
void kuBarrel::Think() {
	if ((thinkFlags & TF_THINK) != 0 && !FollowInitialSplinePath()) {
		BecomeInactive(TF_THINK);
	}
	BarrelThink();
}

// Runs the physics, then works out how far a barrel of this radius should have turned for the
// ground it covered. If the body turned less, because it slid, the difference is added to a roll
// that affects only the drawn model.
void kuBarrel::BarrelThink() {
	// Read before RunPhysics, which may change it. A barrel that began the frame at rest needs no
	// roll correction.
	const bool wasAtRest = IsAtRest();
	RunPhysics();
	if (wasAtRest) {
		Present();
		return;
	}

	const kuVec3& origin = GetPhysics()->GetOrigin();
	const kuMat3& axis = GetPhysics()->GetAxis();
	if (GetPhysics()->HasGroundContacts()) {
		const kuVec3& g = GetPhysics()->GetGravityNormal();
		kuVec3 v = origin - prevOrigin;
		// Removes the part along gravity, leaving only travel across the ground.
		v -= (v * g) * g;
		const float moved2 = v.LengthSqr();
		// The barrel must have moved and be lying down: below 0.7 the roll axis is within about 44
		// degrees of the horizontal. The radius test also protects the divisions by radius below.
		if (moved2 > 0.0f && std::fabs(axis[rollAxisIndex] * g) < 0.7f && radius >= MIN_ROLL_RADIUS) {
			const float moved = kuMath::Sqrt(moved2);
			const kuVec3 d = v * (1.0f / moved);
			// Travel along the roll axis is sliding, not rolling. Moving straight across the axis
			// counts in full, and moving along it counts as zero.
			const float rolled = (1.0f - std::fabs(d * axis[rollAxisIndex])) * moved;
			// Picks an axis at right angles to the roll axis, since the roll axis itself does not
			// move when the barrel rolls. For index 2 this is 0.
			const int k = (rollAxisIndex + 1) % 3;
			const float dot = axis[k] * prevAxis[k];
			const float physicsAngle = dot <= -1.0f ? kuMath::PI : (dot >= 1.0f ? 0.0f : std::acos(dot));
			if (physicsAngle * radius < rolled) {
				// The missing arc length converted to degrees, which kuRotation expects. With
				// radius 10, 5 units rolled and 0.2 radians turned by physics, 3 units are
				// missing, giving 3 * 180 / (10 * PI), about 17.2 degrees.
				const float extra = (rolled - physicsAngle * radius) * 180.0f / (radius * kuMath::PI);
				// The sign follows the direction of travel. With gravity along -z and the roll
				// axis along +y, the cross product points to +x, so motion to +x lowers the angle
				// and motion to -x raises it.
				if (g.Cross(axis[rollAxisIndex]) * d < 0.0f) {
					extraRollAngle += extra;
				} else {
					extraRollAngle -= extra;
				}
				kuVec3 rollVec = vec3_origin;
				rollVec[rollAxisIndex] = 1.0f;
				extraRollAxis = kuRotation(vec3_origin, rollVec, extraRollAngle).ToMat3();
			}
		}
	}
	prevOrigin = origin;
	prevAxis = axis;
	Present();
}

// Applies the extra roll when drawing, with no offset. The collision body does not see it.
bool kuBarrel::GetPhysicsToVisualTransform(kuVec3& origin, kuMat3& axis) {
	origin = vec3_origin;
	axis = extraRollAxis;
	return true;
}

void kuBarrel::ClientThink(const int, const float fraction, const bool) {
	InterpolatePhysics(fraction);
	Present();
}

// ---- kuExplodingBarrel -------------------------------------------------------------------------

CLASS_DECLARATION(kuBarrel, kuExplodingBarrel)
EVENT(EV_Activate, kuExplodingBarrel::Event_Activate)
EVENT(EV_Respawn, kuExplodingBarrel::Event_Respawn)
EVENT(EV_Explode, kuExplodingBarrel::Event_Explode)
EVENT(EV_TriggerTargets, kuExplodingBarrel::Event_TriggerTargets)
END_CLASS

kuExplodingBarrel::kuExplodingBarrel()
    : state(BARREL_INTACT),
      respawnOrigin(vec3_origin),
      respawnAxis(mat3_identity),
      particleHandle(-1),
      lightHandle(-1),
      particleEntity(),
      light(),
      particleStartTime(0),
      lightStartTime(0),
      keyTime(0.0f),
      stable(true) {}

kuExplodingBarrel::~kuExplodingBarrel() {
	FreeParticles();
	FreeLight();
}

// Safe to repeat: the handle returns to -1, so AddParticles, StopBurning and the destructor can
// each call it without freeing an entry twice. FreeLight follows the same pattern.
void kuExplodingBarrel::FreeParticles() {
	if (particleHandle >= 0 && gameLocal.gameRenderWorld != nullptr) {
		gameLocal.gameRenderWorld->FreeEntityDef(particleHandle);
	}
	particleHandle = -1;
}

void kuExplodingBarrel::FreeLight() {
	if (lightHandle >= 0 && gameLocal.gameRenderWorld != nullptr) {
		gameLocal.gameRenderWorld->FreeLightDef(lightHandle);
	}
	lightHandle = -1;
}

void kuExplodingBarrel::Spawn() {
	// Replaces the health read in kuMoveable::Spawn, where a missing key means 0; a barrel without
	// the key gets 5.
	health = spawnArgs.GetInt("health", "5");
	stable = true;
	flags.takeDamage = true;
	flags.networkSync = true;
	respawnOrigin = GetPhysics()->GetOrigin();
	respawnAxis = GetPhysics()->GetAxis();
	state = BARREL_INTACT;
	particleHandle = -1;
	lightHandle = -1;
	particleStartTime = 0;
	lightStartTime = 0;
	keyTime = spawnArgs.GetFloat("time");
	particleEntity = renderEntity_s();
	light = renderLight_s();
}

void kuExplodingBarrel::Save(kuSaveGame* savefile) const {
	savefile->WriteVec3(respawnOrigin);
	savefile->WriteMat3(respawnAxis);
	savefile->WriteInt(state);
	savefile->WriteInt(particleHandle);
	savefile->WriteInt(lightHandle);
	savefile->WriteRenderEntity(particleEntity);
	savefile->WriteRenderLight(light);
	savefile->WriteInt(particleStartTime);
	savefile->WriteInt(lightStartTime);
	savefile->WriteFloat(keyTime);
	savefile->WriteBool(stable);
}

void kuExplodingBarrel::Restore(kuRestoreGame* savefile) {
	savefile->ReadVec3(respawnOrigin);
	savefile->ReadMat3(respawnAxis);
	int s = 0;
	savefile->ReadInt(s);
	// Checked before the cast, so that a damaged save cannot put a value outside the enum into the
	// state.
	if (s < BARREL_INTACT || s > BARREL_EXPLODED) {
		savefile->Error("kuExplodingBarrel::Restore: state %d is not a barrel state", s);
	}
	state = static_cast<explodingBarrelState_t>(s);
	savefile->ReadInt(particleHandle);
	savefile->ReadInt(lightHandle);
	savefile->ReadRenderEntity(particleEntity);
	savefile->ReadRenderLight(light);
	savefile->ReadInt(particleStartTime);
	savefile->ReadInt(lightStartTime);
	savefile->ReadFloat(keyTime);
	savefile->ReadBool(stable);
	// the handles were the old world's: the effects are added to this one afresh
	const bool hadLight = lightHandle != -1;
	const bool hadParticles = particleHandle != -1;
	lightHandle = -1;
	particleHandle = -1;
	if (gameLocal.gameRenderWorld != nullptr) {
		if (hadLight) {
			lightHandle = gameLocal.gameRenderWorld->AddLightDef(&light);
		}
		if (hadParticles && particleEntity.hModel != nullptr) {
			particleHandle = gameLocal.gameRenderWorld->AddEntityDef(&particleEntity);
		}
	}
}

// Thinking continues while burning or exploded, since the fire must follow the body and the flash
// must be timed out by UpdateLight. In the other states the server side goes back to sleep.
void kuExplodingBarrel::Think() {
	BarrelThink();
	UpdateLight();
	if (!common->IsClient() && state != BARREL_BURNING && state != BARREL_EXPLODED) {
		BecomeInactive(TF_THINK);
		return;
	}
	if (particleHandle >= 0 && gameLocal.gameRenderWorld != nullptr) {
		particleEntity.origin = GetPhysics()->GetAbsBounds().GetCenter();
		particleEntity.axis = mat3_identity;
		gameLocal.gameRenderWorld->UpdateEntityDef(particleHandle, &particleEntity);
	}
}

void kuExplodingBarrel::ClientThink(const int, const float fraction, const bool) {
	UpdateLight();
	InterpolatePhysics(fraction);
	Present();
}

void kuExplodingBarrel::Damage(kuEntity* inflictor, kuEntity* by, const kuVec3& dir, const char* damageDefName,
                               const float damageScale, const int location) {
	bool late = false;
	const kuDict* def = gameLocal.FindEntityDefDict(damageDefName, true, &late);
	// a definition still loading does no damage yet; it is there from the next tick
	if (late) {
		return;
	}
	if (def == nullptr) {
		gameLocal.Error("Unknown damageDef '%s'\n", damageDefName);
	}
	// Radius damage sets off a solid, unbound barrel whatever its health, 400 ms later, so
	// neighbouring barrels go off one after another instead of nesting inside one blast. A barrel
	// already burning is cut short this way too, as Killed cancels the longer fuse.
	if (def->FindKey("radius") != nullptr && GetPhysics()->GetContents() != 0 && GetBindMaster() == nullptr) {
		PostEventMS(&EV_Explode, 400);
		return;
	}
	kuEntity::Damage(inflictor, by, dir, damageDefName, damageScale, location);
}

void kuExplodingBarrel::StartBurning() {
	state = BARREL_BURNING;
	AddParticles("barrelfire.prt", true);
}

void kuExplodingBarrel::StopBurning() {
	state = BARREL_INTACT;
	if (particleHandle >= 0) {
		FreeParticles();
		particleStartTime = 0;
		particleEntity = renderEntity_s();
	}
}

void kuExplodingBarrel::AddParticles(const char* name, bool burn) {
	if (name == nullptr || name[0] == '\0') {
		return;
	}
	SetTimeState ts(timeGroup);  // does nothing in multiplayer
	// The old effect goes before the new model is looked up, so a model that cannot be found
	// leaves the barrel with no particles, not stale ones.
	if (particleHandle >= 0) {
		FreeParticles();
		particleEntity = renderEntity_s();
	}
	kuRenderModel* model = renderModelManager != nullptr ? renderModelManager->FindModel(name) : nullptr;
	if (model == nullptr) {
		return;
	}
	const int clientTime = gameLocal.GetTimeGroupTime(timeGroup);
	particleEntity = renderEntity_s();
	particleEntity.origin = GetPhysics()->GetAbsBounds().GetCenter();
	particleEntity.axis = mat3_identity;
	particleEntity.hModel = model;
	const float colour = burn ? 0.0f : 1.0f;
	for (int i = 0; i < 4; i++) {
		particleEntity.materialParms[i] = colour;
	}
	// The negated start time in seconds: added to the running clock it gives zero at the moment
	// the effect begins. At 2500 ms it is -2.5.
	particleEntity.materialParms[4] = -static_cast<float>(clientTime) * kuMath::M_MS2SEC;
	particleEntity.materialParms[5] = burn ? 1.0f : static_cast<float>(gameLocal.random.RandomInt() % 90);
	particleEntity.timeGroupNumber = timeGroup;
	if (gameLocal.gameRenderWorld != nullptr) {
		particleHandle = gameLocal.gameRenderWorld->AddEntityDef(&particleEntity);
	}
	if (burn) {
		BecomeActive(TF_THINK);
	}
	particleStartTime = clientTime;
}

void kuExplodingBarrel::AddLight(const char* material, bool) {
	FreeLight();
	light = renderLight_s();
	light.axis = mat3_identity;
	const float r = FiniteFloat(spawnArgs, "light_radius", "0");
	light.pointRadius = kuVec3(r, r, r);
	light.origin = GetPhysics()->GetOrigin() + kuVec3(0.0f, 0.0f, 128.0f);
	light.isPointLight = true;
	light.material = declManager->FindMaterial(material);
	for (int i = 0; i < 4; i++) {
		light.materialParms[i] = 2.0f;
	}
	if (gameLocal.gameRenderWorld != nullptr) {
		lightHandle = gameLocal.gameRenderWorld->AddLightDef(&light);
	}
	lightStartTime = gameLocal.GetServerGameTimeMs();
	// Without thinking, UpdateLight would not run from Think and the light would never be freed.
	BecomeActive(TF_THINK);
}

void kuExplodingBarrel::UpdateLight() {
	if (lightHandle < 0) {
		return;
	}
	const int elapsed = gameLocal.GetServerGameTimeMs() - lightStartTime;
	if (state == BARREL_BURNING) {
		light.origin = GetPhysics()->GetAbsBounds().GetCenter();
		light.axis = mat3_identity;
		// A burning barrel's light fades in over a quarter second: 125 ms after the start it is at
		// 0.5. In any other state the light keeps its values and is freed once 250 ms have passed.
		const float f = std::min(1.0f, static_cast<float>(elapsed) / 250.0f);
		for (int i = 0; i < 4; i++) {
			light.materialParms[i] = f;
		}
		if (gameLocal.gameRenderWorld != nullptr) {
			gameLocal.gameRenderWorld->UpdateLightDef(lightHandle, &light);
		}
	} else if (elapsed > 250) {
		FreeLight();
	}
}

// The part of the explosion that is seen and heard, shared by Killed and by clients on receiving
// the explode event. It deals no damage. Each effect is optional and is skipped when its key is
// empty.
void kuExplodingBarrel::ExplodingEffects() {
	StartSound("snd_explode", 0, 0, false, nullptr);
	const char* damaged = spawnArgs.GetString("model_damage");
	if (damaged[0] != '\0') {
		SetModel(damaged);
		// Killed has just hidden the barrel, so the damaged model has to be shown again
		// explicitly.
		Show();
	}
	const char* detonate = spawnArgs.GetString("model_detonate");
	if (detonate[0] != '\0') {
		AddParticles(detonate, false);
	}
	const char* lightMaterial = spawnArgs.GetString("mtr_lightexplode");
	if (lightMaterial[0] != '\0') {
		AddLight(lightMaterial, false);
	}
	const char* burnMark = spawnArgs.GetString("mtr_burnmark");
	if (burnMark[0] != '\0') {
		gameLocal.ProjectDecal(GetPhysics()->GetOrigin(), GetPhysics()->GetGravity(), 128.0f, true, 96.0f, burnMark);
	}
}

// Runs in up to two passes. With a burn time, the first call only lights the barrel and posts
// EV_Explode; that event moves the state to fuse done and calls back, which passes both checks and
// reaches the blast. Hidden, burning or exploded barrels and clients are turned away at the top.
void kuExplodingBarrel::Killed(kuEntity*, kuEntity* by, int, const kuVec3&, int) {
	if (IsHidden() || state == BARREL_BURNING || state == BARREL_EXPLODED || common->IsClient()) {
		return;
	}
	if (spawnArgs.GetFloat("burn") > 0.0f && state == BARREL_INTACT) {
		state = BARREL_BURNING;
		PostEventSec(&EV_Explode, spawnArgs.GetFloat("burn"));
		StartSound("snd_burn", 0, 0, false, nullptr);
		AddParticles(spawnArgs.GetString("model_burn"), true);
		return;
	}

	// Set before the splash damage goes out, so a neighbour's answering blast that kills this
	// barrel again meets the check at the top and does not recurse.
	state = BARREL_EXPLODED;
	if (common->IsServer()) {
		byte buffer[128];
		kuBitMsg msg;
		msg.InitWrite(buffer, sizeof(buffer));
		// The time of the explosion travels with the event, so that a client hearing of it late
		// can skip the effects.
		msg.WriteLong(gameLocal.time);
		ServerSendEvent(BARREL_EVENT_EXPLODE, &msg, false, -1);
	}

	Hide();
	rigidBody.SetContents(0);

	const kuKeyValue* splash = spawnArgs.FindKey("def_splash_damage");
	const char* splashName = splash != nullptr ? splash->GetValue().c_str() : "damage_explosion";
	if (splashName[0] != '\0') {
		gameLocal.RadiusDamage(GetPhysics()->GetOrigin(), this, by, this, this, splashName, 1.0f);
	}

	ExplodingEffects();
	SpawnDebris();

	rigidBody.PutToRest();
	// Several explosions may be pending, one for each radius hit plus the fuse. Left in the queue,
	// one could blow up the barrel again after it respawns.
	CancelEvents(&EV_Explode);
	CancelEvents(&EV_Activate);

	if (spawnArgs.GetFloat("respawn") > 0.0f) {
		PostEventSec(&EV_Respawn, spawnArgs.GetFloat("respawn"));
	} else {
		PostEventMS(&EV_Remove, 5000);
	}
	if (spawnArgs.GetInt("triggerTargets") != 0) {
		ActivateTargets(this);
	}
	kuPlayer* player = gameLocal.GetLocalPlayer();
	if (player != nullptr && !common->IsMultiplayer()) {
		player->achievementManager.EventCompletesAchievement(ACHIEVEMENT_BARRELS);
	}
}

void kuExplodingBarrel::SpawnDebris() {
	for (const kuKeyValue* kv = spawnArgs.MatchPrefix("def_debris"); kv != nullptr;
	     kv = spawnArgs.MatchPrefix("def_debris", kv)) {
		const kuDict* def = gameLocal.FindEntityDefDict(kv->GetValue().c_str(), false);
		if (def == nullptr) {
			// An unknown definition skips only its own piece of debris, unlike a wrong class
			// below, which ends the loop for the remaining keys.
			continue;
		}
		kuVec3 dir = GetPhysics()->GetAxis()[1];
		const float r1 = 2.0f * gameLocal.random.RandomFloat() - 1.0f;
		const float r2 = 2.0f * gameLocal.random.RandomFloat() - 1.0f;
		// The side axis gets up to 4 units of random x and y, which outweighs its own length of 1,
		// so pieces scatter in most horizontal directions. Normalize then leaves only the
		// direction.
		dir += kuVec3(4.0f * r1, 4.0f * r2, 0.0f);
		dir.Normalize();
		// a class that cannot be debris is refused before it is made: an abstract one would end the frame
		const char* spawnClass = def->GetString("spawnclass");
		const kuTypeInfo* type = spawnClass[0] != '\0' ? kuClass::GetClass(spawnClass) : nullptr;
		if (type != nullptr && !type->IsType(kuDebris::Type)) {
			gameLocal.Warning("'projectile_debris' is not an kuDebris");
			return;
		}
		kuEntity* ent = nullptr;
		gameLocal.SpawnEntityDef(*def, &ent, false);
		if (ent == nullptr || !ent->IsType(kuDebris::Type)) {
			// an error here would skip the removal, respawn and targets below and leave the entity behind
			gameLocal.Warning("'projectile_debris' is not an kuDebris");
			delete ent;
			return;
		}
		kuDebris* debris = static_cast<kuDebris*>(ent);
		debris->Create(this, GetPhysics()->GetOrigin(), dir.ToMat3());
		debris->Launch();
		debris->GetRenderEntity()->materialParms[7] = static_cast<float>(gameLocal.time + 1500) * kuMath::M_MS2SEC;
		debris->UpdateVisuals();
	}
}

// Replaces the prop's activation: triggering this barrel kills it, and with a burn time it catches
// fire first.
void kuExplodingBarrel::Event_Activate(kuEntity* activator) {
	Killed(activator, activator, 0, vec3_origin, 0);
}

void kuExplodingBarrel::Event_Explode() {
	if (state == BARREL_INTACT || state == BARREL_BURNING) {
		// This state is neither intact nor burning, so Killed neither lights the barrel again nor
		// turns the call away, and goes straight to the blast.
		state = BARREL_FUSE_DONE;
		Killed(nullptr, GetAttacker(), 0, vec3_origin, 0);
	}
}

void kuExplodingBarrel::Event_TriggerTargets() {
	ActivateTargets(this);
}

void kuExplodingBarrel::Event_Respawn() {
	const int range = spawnArgs.GetInt("respawn_range", "256");
	if (range != 0) {
		float nearest = -1.0f;
		for (int i = 0; i < MAX_CLIENTS; i++) {
			kuEntity* ent = gameLocal.entities[i];
			if (ent == nullptr || !ent->IsType(kuPlayer::Type)) {
				continue;
			}
			const float d = (ent->GetPhysics()->GetOrigin() - GetPhysics()->GetOrigin()).Length();
			if (nearest < 0.0f || d < nearest) {
				nearest = d;
			}
		}
		if (static_cast<float>(range) > nearest) {
			// A player closer than the range puts the respawn off: with the range at 256 and a
			// player 100 units away, it tries again after respawn_again seconds, 10 by default.
			PostEventSec(&EV_Respawn, static_cast<float>(spawnArgs.GetInt("respawn_again", "10")));
			return;
		}
	}
	const char* model = spawnArgs.GetString("model");
	if (model[0] != '\0') {
		// ExplodingEffects may have swapped in the damaged model, so the original is put back.
		SetModel(model);
	}
	health = spawnArgs.GetInt("health", "5");
	flags.takeDamage = true;
	// The body must be back at its starting place, and solid, before it is dropped to the floor
	// from there.
	rigidBody.SetOrigin(respawnOrigin);
	rigidBody.SetAxis(respawnAxis);
	rigidBody.SetContents(CONTENTS_SOLID);
	rigidBody.DropToFloor();
	state = BARREL_INTACT;
	Show();
	UpdateVisuals();
}

void kuExplodingBarrel::WriteToSnapshot(kuBitMsg& msg) const {
	rigidBody.WriteToSnapshot(msg);
	// One bit for hidden follows the body; ReadFromSnapshot has to take them in the same order.
	msg.WriteBits(IsHidden() ? 1 : 0, 1);
}

void kuExplodingBarrel::ReadFromSnapshot(const kuBitMsg& msg) {
	rigidBody.ReadFromSnapshot(msg);
	if (SnapshotChanged()) {
		UpdateVisuals();
	}
	// Reading moves the message's read position, hence the cast from const. Visibility is applied
	// from every snapshot, so a client that missed the change catches up with the next one.
	if (const_cast<kuBitMsg&>(msg).ReadBits(1) != 0) {
		Hide();
	} else {
		Show();
	}
}

bool kuExplodingBarrel::ClientReceiveEvent(int event, int time, const kuBitMsg& msg) {
	if (event == BARREL_EVENT_EXPLODE) {
		const int explodeTime = const_cast<kuBitMsg&>(msg).ReadLong();
		// a time from the packet may lie anywhere: the lapse is taken without overflowing
		const int64_t late = static_cast<int64_t>(gameLocal.GetTimeGroupTime(timeGroup)) - explodeTime;
		// With the default of 1000, an explosion at 5000 still shows its effects to a client at
		// 5600, but not at 6200. Either way the event counts as handled, and the hidden bit in the
		// snapshot takes care of the barrel itself.
		if (late < spawnArgs.GetInt("explode_lapse", "1000")) {
			ExplodingEffects();
		}
		return true;
	}
	return kuEntity::ClientReceiveEvent(event, time, msg);
}
