// Props that react with physical effects: breakables, explodables, springs
// between two entities and force fields.

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "framework/Common.h"
#include "game/Game_local.h"
#include "game/SaveGame.h"
#include "game/physics/Clip.h"
#include "game/world/Misc.h"
#include "kulib/Lib.h"
#include "kulib/math/Math.h"
#include "renderer/models/ModelManager.h"
#include "renderer/world/RenderWorld.h"

// Four separate entities driven by spawn args and posted events. A damagable breaks through
// BecomeBroken, which is gated by nextTriggerTime and may hide the entity until an event brings it
// back. An explodable stays hidden until triggered, then shows itself and is removed shortly
// after. A spring must have its two ends linked by an event before it starts thinking, and a force
// field uses TF_THINK as its on/off switch.
const kuEventDef EV_RestoreDamagable("<RestoreDamagable>");
const kuEventDef EV_Toggle("Toggle", nullptr);

extern const kuEventDef EV_PostSpawn;
extern const kuEventDef EV_FindTargets;

CLASS_DECLARATION(kuEntity, kuDamagable)
EVENT(EV_Activate, kuDamagable::Event_BecomeBroken)
EVENT(EV_RestoreDamagable, kuDamagable::Event_RestoreDamagable)
END_CLASS

CLASS_DECLARATION(kuEntity, kuExplodable)
EVENT(EV_Activate, kuExplodable::Event_Explode)
END_CLASS

CLASS_DECLARATION(kuEntity, kuSpring)
EVENT(EV_PostSpawn, kuSpring::Event_LinkSpring)
END_CLASS

CLASS_DECLARATION(kuEntity, kuForceField)
EVENT(EV_Activate, kuForceField::Event_Activate)
EVENT(EV_Toggle, kuForceField::Event_Toggle)
EVENT(EV_FindTargets, kuForceField::Event_FindTargets)
END_CLASS

namespace {
// Shader parameters of these props.
const int SHADERPARM_TIMEOFFSET = 4;
const int SHADERPARM_DIVERSITY = 5;
const int SHADERPARM_MODE = 7;
const int CONTENTS_SOLID = 1;

// The game time seconds from now, whole ms; a map's wait may be any number, so the sum saturates.
int GameTimeAfter(float seconds) {
	// The sum is worked in double, where it cannot wrap, and a NaN wait counts as no delay. At
	// time 5000 a wait of 0.1 gives 5100.
	const double ms = static_cast<double>(seconds) * 1000.0;
	const double at = static_cast<double>(gameLocal.time) + (ms == ms ? std::trunc(ms) : 0.0);
	return static_cast<int>(std::clamp(at, static_cast<double>(INT32_MIN), static_cast<double>(INT32_MAX)));
}

float GameSeconds() {
	return static_cast<float>(gameLocal.time) * kuMath::M_MS2SEC;
}
}  // namespace

// ---- damagable --------------------------------------------------------------------------------------------

void kuDamagable::Spawn() {
	health = spawnArgs.GetInt("health", "5");
	spawnArgs.GetInt("count", "1", count);
	nextTriggerTime = 0;
	const char* broken = spawnArgs.GetString("broken");
	// The broken model is checked at spawn, so a bad name is reported when the entity is created
	// and not at the first break.
	if (broken[0] != '\0' && renderModelManager->CheckModel(broken) == nullptr) {
		gameLocal.Error("kuDamagable '%s' at (%s): cannot load broken model '%s'", name.c_str(),
		                GetPhysics()->GetOrigin().ToString(0), broken);
	}
	flags.takeDamage = true;
	GetPhysics()->SetContents(CONTENTS_SOLID);
}

void kuDamagable::Save(kuSaveGame* savefile) const {
	savefile->WriteInt(count);
	savefile->WriteInt(nextTriggerTime);
}

void kuDamagable::Restore(kuRestoreGame* savefile) {
	savefile->ReadInt(count);
	savefile->ReadInt(nextTriggerTime);
}

void kuDamagable::BecomeBroken(kuEntity* activator) {
	// Breaks closer together than "wait" are dropped here, before the count or the model is
	// touched.
	if (gameLocal.time < nextTriggerTime) {
		return;
	}
	nextTriggerTime = GameTimeAfter(spawnArgs.GetFloat("wait", "0.1"));
	// A positive count is the number of breaks left: the last one switches damage off, earlier
	// ones refill the health. With a count of 2, the first break leaves 1 and full health, the
	// second leaves 0. A count that starts at 0 or below sets no limit.
	if (count > 0) {
		count--;
		if (count == 0) {
			flags.takeDamage = false;
		} else {
			health = spawnArgs.GetInt("health", "5");
		}
	}
	const char* broken = spawnArgs.GetString("broken");
	if (broken[0] != '\0') {
		SetModel(broken);
	}
	// Minus the current time, so a material that adds this parameter to its clock starts from zero
	// at the break.
	SetShaderParm(SHADERPARM_TIMEOFFSET, -GameSeconds());

	const int numStates = spawnArgs.GetInt("numstates", "1");
	const int cycle = spawnArgs.GetInt("cycle", "0");
	const float forceState = spawnArgs.GetFloat("forcestate", "0");
	// "cycle" goes before "forcestate", and a random state is used when neither is set. Cycling
	// passes through 0 after the last state: with numstates 2, a mode of 0 goes to 1, 2 and back
	// to 0.
	if (cycle != 0) {
		renderEntity.materialParms[SHADERPARM_MODE] += 1.0f;
		if (renderEntity.materialParms[SHADERPARM_MODE] > static_cast<float>(numStates)) {
			renderEntity.materialParms[SHADERPARM_MODE] = 0.0f;
		}
	} else if (forceState != 0.0f) {
		renderEntity.materialParms[SHADERPARM_MODE] = forceState;
	} else {
		renderEntity.materialParms[SHADERPARM_MODE] =
		    numStates > 0 ? static_cast<float>(gameLocal.random.RandomInt(numStates) + 1) : 1.0f;
	}
	SetShaderParm(SHADERPARM_TIMEOFFSET, -GameSeconds());

	ActivateTargets(activator);

	if (spawnArgs.GetInt("hideWhenBroken") != 0) {
		Hide();
		// The entity returns when the wait set above runs out: a wait of 0.1 gives a delay of 100
		// ms. The difference is taken in 64 bits because a saturated trigger time minus the game
		// time may not fit an int.
		const int64_t delay = static_cast<int64_t>(nextTriggerTime) - gameLocal.time;
		PostEventMS(&EV_RestoreDamagable, static_cast<int>(std::clamp<int64_t>(delay, INT32_MIN, INT32_MAX)));
		BecomeActive(TF_THINK);
	}
}

void kuDamagable::Killed(kuEntity*, kuEntity* attacker, int damage, const kuVec3&, int) {
	// The same gate as in BecomeBroken, tested here first because only this method knows the
	// damage to give back.
	if (gameLocal.time < nextTriggerTime) {
		health += damage;  // the hit is undone while it waits
		return;
	}
	BecomeBroken(attacker);
}

// Hide and Show also switch the contents, so a hidden prop blocks nothing and a shown one is solid
// again, as Spawn left it.
void kuDamagable::Hide() {
	kuEntity::Hide();
	GetPhysics()->SetContents(0);
}

void kuDamagable::Show() {
	kuEntity::Show();
	GetPhysics()->SetContents(CONTENTS_SOLID);
}

// Only health, visibility and contents come back; the model and the mode chosen at the break stay.
void kuDamagable::Event_RestoreDamagable() {
	health = spawnArgs.GetInt("health", "5");
	Show();
}

// ---- explodable -------------------------------------------------------------------------------------------

void kuExplodable::Spawn() {
	Hide();
}

void kuExplodable::Event_Explode(kuEntity* activator) {
	const char* temp = nullptr;
	if (spawnArgs.GetString("def_damage", "", &temp)) {
		gameLocal.RadiusDamage(GetPhysics()->GetOrigin(), activator, activator, this, this, temp);
	}
	StartSound("snd_explode", 0, 0, false, nullptr);  // any channel

	// Full white and alpha with no diversity, and a time offset that starts the material's clock
	// now. All of it is set before Show, so the model first appears with these values.
	for (int i = SHADERPARM_RED; i <= SHADERPARM_ALPHA; i++) {
		renderEntity.materialParms[i] = 1.0f;
	}
	renderEntity.materialParms[SHADERPARM_DIVERSITY] = 0.0f;
	renderEntity.materialParms[SHADERPARM_TIMEOFFSET] = -GameSeconds();
	Show();

	// The entity stays for two seconds so the model and the sound have time to play out.
	PostEventMS(&EV_Remove, 2000);
	ActivateTargets(activator);
}

// ---- spring -----------------------------------------------------------------------------------------------

void kuSpring::ReadSpawnArgs() {
	spawnArgs.GetInt("id1", "0", body1);
	spawnArgs.GetInt("id2", "0", body2);
	spawnArgs.GetVector("point1", "0 0 0", p1);
	spawnArgs.GetVector("point2", "0 0 0", p2);
	const float Kstretch = spawnArgs.GetFloat("constant", "100.0f");
	const float damping = spawnArgs.GetFloat("damping", "10.0f");
	const float restLength = spawnArgs.GetFloat("restlength", "0.0f");
	spring.InitSpring(Kstretch, 0.0f, damping, restLength);
	ent1 = nullptr;
	ent2 = nullptr;
}

void kuSpring::Spawn() {
	ReadSpawnArgs();
	PostEventMS(&EV_PostSpawn, 0);
}

void kuSpring::Restore(kuRestoreGame*) {
	// The record is empty and a restored object is not spawned again: without this it would think with no
	// ends. Every entity exists once the restore has read them all, so linking waits for the first event service.
	ReadSpawnArgs();
	BecomeInactive(TF_THINK);  // until linked
	// A link event that is already pending is dropped first, so that exactly one is left.
	CancelEvents(&EV_PostSpawn);
	PostEventMS(&EV_PostSpawn, 0);
}

// An end without a name is tied to the world entity. TF_THINK is set last, once both ends are in
// the spring, so Think does not evaluate an unlinked one.
void kuSpring::Event_LinkSpring() {
	const char* name1 = spawnArgs.GetString("ent1");
	const char* name2 = spawnArgs.GetString("ent2");
	if (name1[0] != '\0') {
		ent1 = gameLocal.FindEntity(name1);
		if (ent1 == nullptr) {
			gameLocal.Error("kuSpring '%s' at (%s): cannot find first entity '%s'", name.c_str(),
			                GetPhysics()->GetOrigin().ToString(0), name1);
			return;
		}
	} else {
		ent1 = gameLocal.entities[ENTITYNUM_WORLD];
	}
	if (name2[0] != '\0') {
		ent2 = gameLocal.FindEntity(name2);
		if (ent2 == nullptr) {
			gameLocal.Error("kuSpring '%s' at (%s): cannot find second entity '%s'", name.c_str(),
			                GetPhysics()->GetOrigin().ToString(0), name2);
			return;
		}
	} else {
		ent2 = gameLocal.entities[ENTITYNUM_WORLD];
	}
	spring.SetPosition(ent1->GetPhysics(), body1, p1, ent2->GetPhysics(), body2, p2);
	BecomeActive(TF_THINK);
}

void kuSpring::Think() {
	RunPhysics();
	if ((thinkFlags & TF_THINK) != 0) {
		spring.Evaluate(gameLocal.time);
		// the ends through the spring's own links: a removed entity's physics leaves them, the entity pointers
		// would be left dangling
		kuVec3 start = p1;
		// The point is an offset in the body's frame, rotated by its axis and moved by its origin:
		// (0, 0, 8) on an unrotated body at (100, 0, 0) is drawn from (100, 0, 8). With no physics
		// linked, the bare offset is used.
		if (const kuPhysics* phys = spring.GetPhysics1()) {
			start = phys->GetOrigin() + p1 * phys->GetAxis();
		}
		kuVec3 end = p2;
		if (const kuPhysics* phys = spring.GetPhysics2()) {
			end = phys->GetOrigin() + p2 * phys->GetAxis();
		}
		if (gameLocal.gameRenderWorld != nullptr) {
			gameLocal.gameRenderWorld->DebugLine(kuVec4(colorYellow.x, colorYellow.y, colorYellow.z, 1.0f), start, end,
			                                     0, true);
		}
	}
	Present();
}

// ---- force field ------------------------------------------------------------------------------------------

void kuForceField::Spawn() {
	kuVec3 uniform;
	float explosion = 0.0f, implosion = 0.0f, randomTorque = 0.0f;
	// Uniform goes before explosion, and explosion before implosion; just one of them is applied.
	// Random torque is tested separately and can come on top.
	if (spawnArgs.GetVector("uniform", "0 0 0", uniform)) {
		forceField.Uniform(uniform);
	} else if (spawnArgs.GetFloat("explosion", "0", explosion)) {
		forceField.Explosion(explosion);
	} else if (spawnArgs.GetFloat("implosion", "0", implosion)) {
		forceField.Implosion(implosion);
	}
	if (spawnArgs.GetFloat("randomTorque", "0", randomTorque)) {
		forceField.RandomTorque(randomTorque);
	}
	// Force goes before impulse when both are set, and velocity is the default.
	if (spawnArgs.GetBool("applyForce", "0")) {
		forceField.SetApplyType(FORCEFIELD_APPLY_FORCE);
	} else if (spawnArgs.GetBool("applyImpulse", "0")) {
		forceField.SetApplyType(FORCEFIELD_APPLY_IMPULSE);
	} else {
		forceField.SetApplyType(FORCEFIELD_APPLY_VELOCITY);
	}
	forceField.SetPlayerOnly(spawnArgs.GetBool("playerOnly", "0"));
	forceField.SetMonsterOnly(spawnArgs.GetBool("monsterOnly", "0"));

	// the field takes the volume; the entity itself keeps no clip model, so nothing collides with it
	if (kuClipModel* own = GetPhysics()->GetClipModel()) {
		// The copy has to be made before the entity's own clip model is dropped below, or there
		// would be no volume left to hand over.
		forceField.SetClipModel(new kuClipModel(own));
	}
	GetPhysics()->SetClipModel(nullptr, 1.0f, 0, true);

	if (spawnArgs.GetBool("start_on")) {
		BecomeActive(TF_THINK);
	}
}

void kuForceField::Save(kuSaveGame* savefile) const {
	savefile->WriteStaticObject(forceField);
}

void kuForceField::Restore(kuRestoreGame* savefile) {
	savefile->ReadStaticObject(forceField);
}

void kuForceField::Toggle() {
	// The think flag itself is the on/off state; no other field has to be kept in step with it.
	if ((thinkFlags & TF_THINK) != 0) {
		BecomeInactive(TF_THINK);
	} else {
		BecomeActive(TF_THINK);
	}
}

void kuForceField::Think() {
	if ((thinkFlags & TF_THINK) != 0) {
		forceField.Evaluate(gameLocal.time);
	}
	Present();
}

void kuForceField::ClientThink(const int, const float, const bool) {
	forceField.Evaluate(gameLocal.time);
	Present();
}

void kuForceField::Event_Activate(kuEntity*) {
	Toggle();
	float wait = 0.0f;
	// With a wait, a second toggle undoes the first: a field that was off runs for that many
	// seconds, one that was on pauses for them.
	if (spawnArgs.GetFloat("wait", "0.01", wait)) {
		PostEventSec(&EV_Toggle, wait);
	}
}

void kuForceField::Event_FindTargets() {
	FindTargets();
	RemoveNullTargets();
	// The first target left after the null ones are removed makes the field uniform, set after any
	// choice made in Spawn. The vector is not normalized, so distance counts as strength: a target
	// 200 units away along x gives (200, 0, 0).
	if (targets.Num() > 0 && targets[0].GetEntity() != nullptr) {
		forceField.Uniform(targets[0].GetEntity()->GetPhysics()->GetOrigin() - GetPhysics()->GetOrigin());
	}
}
