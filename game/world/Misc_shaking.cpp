// Shaking props: an endless sine swing of the orientation about the spawn orientation, on parametric physics.

#include "game/Game_local.h"
#include "game/SaveGame.h"
#include "game/world/Misc.h"
#include "renderer/materials/Material.h"

CLASS_DECLARATION(kuEntity, kuShaking)
EVENT(EV_Activate, kuShaking::Event_Activate)
END_CLASS

namespace {

// Seconds from a map key as whole milliseconds, truncated; what an int cannot hold is clamped.
int Milliseconds(float seconds) {
	const double ms = static_cast<double>(seconds) * 1000.0;
	if (!(ms == ms)) {
		return 0;
	}
	return ms >= 2147483647.0 ? 2147483647 : ms <= -2147483648.0 ? -2147483647 - 1 : static_cast<int>(ms);
}

}  // namespace

kuShaking::~kuShaking() {
	// the entity's physics points into this object, which goes first
	if (GetPhysics() == &physicsObj) {
		SetPhysics(nullptr);
	}
}

void kuShaking::Spawn() {
	physicsObj.SetSelf(this);
	const kuClipModel* oldClip = GetPhysics()->GetClipModel();
	physicsObj.SetClipModel(oldClip != nullptr ? new kuClipModel(oldClip) : nullptr, 1.0f, 0, true);
	physicsObj.SetOrigin(GetPhysics()->GetOrigin());
	physicsObj.SetAxis(GetPhysics()->GetAxis());
	physicsObj.SetClipMask(CONTENTS_SOLID);
	SetPhysics(&physicsObj);
	active = false;
	if (!spawnArgs.GetBool("start_off")) {
		BeginShaking();
	}
}

void kuShaking::Save(kuSaveGame* savefile) const {
	savefile->WriteBool(active);
	savefile->WriteStaticObject(physicsObj);
}

void kuShaking::Restore(kuRestoreGame* savefile) {
	savefile->ReadBool(active);
	savefile->ReadStaticObject(physicsObj);
	RestorePhysics(&physicsObj);
}

void kuShaking::BeginShaking() {
	active = true;
	const int phase = gameLocal.random.RandomInt(1000);
	// a quarter of the period, each step truncated
	const int duration =
	    static_cast<int>(static_cast<float>(Milliseconds(spawnArgs.GetFloat("period", "0.05"))) * 0.25f);
	const kuAngles shake = spawnArgs.GetAngles("shake", "0.5 0.5 0.5");
	physicsObj.SetAngularExtrapolation(EXTRAPOLATE_DECEL_SINE | EXTRAPOLATE_NO_STOP, phase, duration,
	                                   physicsObj.GetAxis().ToAngles(), shake, ang_zero);
}

void kuShaking::Event_Activate(kuEntity*) {
	if (!active) {
		BeginShaking();
		return;
	}
	active = false;
	kuAngles angles;
	physicsObj.GetAngles(angles);
	physicsObj.SetAngularExtrapolation(EXTRAPOLATE_NONE, 0, 0, angles, ang_zero, ang_zero);
}
