// Rotaters, bobbers, pendulums and risers: each one extrapolation of its parametric physics, set up at spawn
// or on activation and then left to run.

#include <cmath>

#include "game/Game_local.h"
#include "game/SaveGame.h"
#include "game/SysCvar.h"
#include "game/movers/Mover.h"
#include "game/physics/Clip.h"
#include "kulib/BitMsg.h"
#include "renderer/materials/Material.h"

CLASS_DECLARATION(kuEntity, kuMover_Periodic)
EVENT(EV_TeamBlocked, kuMover_Periodic::Event_TeamBlocked)
EVENT(EV_PartBlocked, kuMover_Periodic::Event_PartBlocked)
END_CLASS

CLASS_DECLARATION(kuMover_Periodic, kuRotater)
EVENT(EV_Activate, kuRotater::Event_Activate)
END_CLASS

CLASS_DECLARATION(kuMover_Periodic, kuBobber)
END_CLASS

CLASS_DECLARATION(kuMover_Periodic, kuPendulum)
END_CLASS

CLASS_DECLARATION(kuMover_Periodic, kuRiser)
EVENT(EV_Activate, kuRiser::Event_Activate)
END_CLASS

namespace {

// Time of the slow group, so activations are stamped with the clock of that group.
int Now() {
	return gameLocal.slowTimeGroup.time;
}

}  // namespace

kuMover_Periodic::kuMover_Periodic() : damage(0.0f) {
	// Lets CheckDormant in Think put the mover to sleep.
	flags.neverDormant = false;
}

kuMover_Periodic::~kuMover_Periodic() {
	// the entity's physics points into this object, which goes first
	if (GetPhysics() == &physicsObj) {
		SetPhysics(nullptr);
	}
}

void kuMover_Periodic::Spawn() {
	damage = spawnArgs.GetFloat("damage", "0");
	// Clears the contents on the physics held at this moment, not on physicsObj, which
	// SetupPhysics fills separately.
	if (!spawnArgs.GetBool("solid", "1")) {
		GetPhysics()->SetContents(0);
	}
}

// Copies clip model, origin and axis from the physics the entity has now, so it must run before
// SetPhysics installs physicsObj. The Spawn methods below keep the order: SetupPhysics,
// extrapolations, SetPhysics.
void kuMover_Periodic::SetupPhysics() {
	physicsObj.SetSelf(this);
	const kuClipModel* oldClip = GetPhysics()->GetClipModel();
	// A new clip model is made from the old one, so the two physics objects don't share one; an
	// entity without a clip model passes null.
	physicsObj.SetClipModel(oldClip != nullptr ? new kuClipModel(oldClip) : nullptr, 1.0f, 0, true);
	physicsObj.SetOrigin(GetPhysics()->GetOrigin());
	physicsObj.SetAxis(GetPhysics()->GetAxis());
	physicsObj.SetClipMask(CONTENTS_SOLID);
	if (!spawnArgs.GetBool("nopush", "0")) {
		physicsObj.SetPusher(0);
	}
}

void kuMover_Periodic::Save(kuSaveGame* savefile) const {
	savefile->WriteFloat(damage);
	savefile->WriteStaticObject(physicsObj);
}

void kuMover_Periodic::Restore(kuRestoreGame* savefile) {
	savefile->ReadFloat(damage);
	savefile->ReadStaticObject(physicsObj);
	// Has to follow the read of physicsObj, since it hooks that restored object up as the entity's
	// physics.
	RestorePhysics(&physicsObj);
}

void kuMover_Periodic::Think() {
	if (!CheckDormant()) {
		RunPhysics();
		Present();
	}
}

// Physics first, then the bind; ReadFromSnapshot reads in the same order, or the bits would be
// taken for the wrong fields.
void kuMover_Periodic::WriteToSnapshot(kuBitMsg& msg) const {
	physicsObj.WriteToSnapshot(msg);
	WriteBindToSnapshot(msg);
}

void kuMover_Periodic::ReadFromSnapshot(const kuBitMsg& msg) {
	physicsObj.ReadFromSnapshot(msg);
	ReadBindFromSnapshot(msg);
	if (msg.HasChanged()) {
		UpdateVisuals();
	}
}

// Deliberately empty of any reaction: a blocked team keeps to its extrapolation, and harm is dealt
// in Event_PartBlocked.
void kuMover_Periodic::Event_TeamBlocked(kuEntity*, kuEntity*) {}

void kuMover_Periodic::Event_PartBlocked(kuEntity* blockingEntity) {
	// The default damage of 0 makes the mover harmless to whatever is in its way.
	if (damage > 0.0f && blockingEntity != nullptr) {
		blockingEntity->Damage(this, this, vec3_origin, "damage_moverCrush", damage, -1);
	}
}

kuRotater::kuRotater() {
	activatedBy.SetEntity(this);
}

void kuRotater::Spawn() {
	SetupPhysics();
	physicsObj.SetLinearExtrapolation(EXTRAPOLATE_NONE, Now(), 0, physicsObj.GetOrigin(), vec3_origin, vec3_origin);
	// A rate of zero holds the present angles until Event_Activate sets a real one.
	physicsObj.SetAngularExtrapolation(EXTRAPOLATE_LINEAR | EXTRAPOLATE_NO_STOP, Now(), 0,
	                                   physicsObj.GetAxis().ToAngles(), ang_zero, ang_zero);
	SetPhysics(&physicsObj);
	// Comes after SetPhysics and goes through the normal activation, so it flips the "rotate" key
	// like any later trigger.
	if (spawnArgs.GetBool("start_on")) {
		ProcessEvent(&EV_Activate, this);
	}
}

void kuRotater::Save(kuSaveGame* savefile) const {
	savefile->WriteInt(activatedBy.GetSpawnId());
}

void kuRotater::Restore(kuRestoreGame* savefile) {
	int id = 0;
	savefile->ReadInt(id);
	activatedBy.SetSpawnId(id);
}

// Toggles between turning and standing still, with the "rotate" key as the memory of which it is.
// The first activation with the key unset writes "1" and turns at speed; the next writes "0" and
// leaves the rate at zero.
void kuRotater::Event_Activate(kuEntity* activator) {
	activatedBy.SetEntity(activator);
	kuAngles rate = ang_zero;
	if (spawnArgs.GetBool("rotate")) {
		spawnArgs.Set("rotate", "0");
	} else {
		spawnArgs.Set("rotate", "1");
		const float speed = spawnArgs.GetFloat("speed", "100");
		if (spawnArgs.GetBool("x_axis")) {
			rate.roll = speed;
		} else if (spawnArgs.GetBool("y_axis")) {
			rate.pitch = speed;
		} else {
			rate.yaw = speed;
		}
	}
	// Starts again from the angles reached so far, so stopping or starting causes no jump.
	physicsObj.SetAngularExtrapolation(EXTRAPOLATE_LINEAR | EXTRAPOLATE_NO_STOP, Now(), 0,
	                                   physicsObj.GetAxis().ToAngles(), rate, ang_zero);
}

// Sets up an endless sine movement along one axis, z unless x_axis or y_axis is set; x_axis wins
// if both are.
void kuBobber::Spawn() {
	const float speed = spawnArgs.GetFloat("speed", "4");
	const float height = spawnArgs.GetFloat("height", "32");
	const float phase = spawnArgs.GetFloat("phase", "0");
	kuVec3 delta(0.0f, 0.0f, height);
	if (spawnArgs.GetBool("x_axis")) {
		delta.Set(height, 0.0f, 0.0f);
	} else if (spawnArgs.GetBool("y_axis")) {
		delta.Set(0.0f, height, 0.0f);
	}
	SetupPhysics();
	// The phase serves as the start time itself, not as an offset from Now(), so bobbers with
	// equal speed and phase move in step whenever they were spawned. A speed of 4 gives a duration
	// of 2000 ms, and height 32 a vector of 64.
	physicsObj.SetLinearExtrapolation(EXTRAPOLATE_DECEL_SINE | EXTRAPOLATE_NO_STOP, kuMoverSecToMs(phase),
	                                  kuMoverSecToMs(speed * 0.5f), physicsObj.GetOrigin(), delta * 2.0f, vec3_origin);
	SetPhysics(&physicsObj);
}

// The swing rate comes from the "freq" key or, without it, from gravity and the length of the
// model below its origin.
void kuPendulum::Spawn() {
	const float speed = spawnArgs.GetFloat("speed", "30");
	const float phase = spawnArgs.GetFloat("phase", "0");
	float freq = 0.0f;
	if (spawnArgs.GetFloat("freq", "", freq)) {
		// Written as a negation so that NaN is refused along with zero and negative values.
		if (!(freq > 0.0f)) {
			gameLocal.Error("Invalid frequency on entity '%s'", GetName());
		}
	} else {
		// At least 8, so a model that hardly reaches below its origin can't bring the divisor near
		// zero. With gravity 960 and a lower bound of -80, root is 960 / 240 = 4 and freq 2 /
		// 6.283 = 0.318, so the duration below is about 1571 ms.
		const float length = std::max(std::fabs(GetPhysics()->GetBounds()[0].z), 8.0f);
		const float root = g_gravity.GetFloat() / (3.0f * length);
		// A negative root would make sqrt return NaN; it becomes 0 and ends in the error below.
		freq = 1.0f / kuMath::TWO_PI * (root > 0.0f ? std::sqrt(root) : 0.0f);
		// no gravity gives no swing: the same error as a frequency of 0 from the key, not a division by it
		if (!(freq > 0.0f)) {
			gameLocal.Error("Invalid frequency on entity '%s'", GetName());
		}
	}
	SetupPhysics();
	physicsObj.SetLinearExtrapolation(EXTRAPOLATE_NONE, 0, 0, physicsObj.GetOrigin(), vec3_origin, vec3_origin);
	physicsObj.SetAngularExtrapolation(EXTRAPOLATE_DECEL_SINE | EXTRAPOLATE_NO_STOP, kuMoverSecToMs(phase),
	                                   kuMoverSecToMs(0.5f / freq), physicsObj.GetAxis().ToAngles(),
	                                   kuAngles(0.0f, 0.0f, speed * 2.0f), ang_zero);
	SetPhysics(&physicsObj);
}

void kuRiser::Spawn() {
	SetupPhysics();
	// Repeats the base class's test on physicsObj, the object this entity uses from SetPhysics on.
	if (!spawnArgs.GetBool("solid", "1")) {
		physicsObj.SetContents(0);
	}
	physicsObj.SetLinearExtrapolation(EXTRAPOLATE_NONE, 0, 0, physicsObj.GetOrigin(), vec3_origin, vec3_origin);
	SetPhysics(&physicsObj);
}

// With "hide" set, a visible riser only disappears; the next activation finds it hidden, shows it
// and starts the rise.
void kuRiser::Event_Activate(kuEntity*) {
	if (!IsHidden() && spawnArgs.GetBool("hide")) {
		Hide();
		return;
	}
	Show();
	const float time = spawnArgs.GetFloat("time", "4");
	const float height = spawnArgs.GetFloat("height", "32");
	// Begins at the present origin, so another activation rises on from there. Without
	// EXTRAPOLATE_NO_STOP the movement ends after the given time.
	physicsObj.SetLinearExtrapolation(EXTRAPOLATE_LINEAR, Now(), kuMoverSecToMs(time), physicsObj.GetOrigin(),
	                                  kuVec3(0.0f, 0.0f, height), vec3_origin);
}
