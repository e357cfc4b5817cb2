// Mounted objects and weapons: a player touching or activating one is bound to it with its view held to arcs
// around the object's facing; a weapon's turret follows that view and fires while the player holds attack.

#include <cmath>

#include "framework/Common.h"
#include "framework/decls/DeclManager.h"
#include "game/Game_local.h"
#include "game/SaveGame.h"
#include "game/player/Player.h"
#include "game/script/Script_Thread.h"
#include "game/weapons/Projectile.h"
#include "game/world/Misc.h"

// Touch and activation both end in Event_Activate, which binds the player and records the mount on
// both sides: mountedPlayer and isMounted here, mountedObject on the player. The weapon adds a
// turret picked from its targets; its Think turns the turret by the player's view and limits the
// rate of fire. After a restore the spawn args are read again at once, while the mount and the
// turret are looked up on the first Think.
extern const kuEventDef EV_PostSpawn;

CLASS_DECLARATION(kuEntity, kuFuncMountedObject)
EVENT(EV_Touch, kuFuncMountedObject::Event_Touch)
EVENT(EV_Activate, kuFuncMountedObject::Event_Activate)
END_CLASS

CLASS_DECLARATION(kuFuncMountedObject, kuFuncMountedWeapon)
EVENT(EV_PostSpawn, kuFuncMountedWeapon::Event_PostSpawn)
END_CLASS

namespace {
// A yaw to the nearest whole degree (the axis's own yaw carries rounding noise), wrapped into 0..360, then into
// -180..180.
int WrapYaw(float yaw) {
	// Adding 0.5 before the floor rounds to the nearest degree, and % keeps the sign, hence the
	// correction below: -190.2 rounds to -190 and becomes 170, while 200 ends as -160. 180 itself
	// stays positive.
	int v = static_cast<int>(std::floor(yaw + 0.5f)) % 360;
	if (v < 0) {
		v += 360;
	}
	return v > 180 ? v - 360 : v;
}

const int SND_CHANNEL_WEAPON = 6;
const int SSF_GLOBAL = 8;  // not attenuated by distance
const float DEFAULT_FIRERATE = 3.0f;
}  // namespace

// ---- mounted object ---------------------------------------------------------------------------------------

kuFuncMountedObject::~kuFuncMountedObject() {
	// A player still mounted here would be left with a dangling mountedObject, so the client slots
	// of the entity table are searched and the pointer cleared.
	for (int i = 0; i < MAX_CLIENTS; i++) {
		kuEntity* ent = gameLocal.entities[i];
		if (ent != nullptr && ent->IsType(kuPlayer::Type) && static_cast<kuPlayer*>(ent)->mountedObject == this) {
			static_cast<kuPlayer*>(ent)->mountedObject = nullptr;
		}
	}
}

kuPlayer* kuFuncMountedObject::MountedPlayer() const {
	return mountedPlayer.GetEntity();
}

// Used by both Spawn and Restore, because the arcs and the script function follow from the spawn
// args alone. An unknown function name only warns; the object can still be mounted, without a
// script.
void kuFuncMountedObject::ReadMountArgs() {
	harc = spawnArgs.GetInt("harc", "45");
	varc = spawnArgs.GetInt("varc", "30");
	scriptFunction = nullptr;
	const char* funcname = spawnArgs.GetString("call", "");
	if (funcname[0] != '\0') {
		scriptFunction = gameLocal.program.FindFunction(funcname);
		if (scriptFunction == nullptr) {
			gameLocal.Warning("kuFuncMountedObject '%s' at (%s) calls unknown function '%s'\n", GetName(),
			                  GetPhysics()->GetOrigin().ToString(0), funcname);
		}
	}
}

void kuFuncMountedObject::Spawn() {
	ReadMountArgs();
	BecomeActive(TF_THINK);
}

void kuFuncMountedObject::Restore(kuRestoreGame*) {
	ReadMountArgs();
	isMounted = false;
	mountedPlayer.SetEntity(nullptr);
	// the players may be read after this object: the mount is taken once they all are
	restoredMount = true;
}

// Rebuilds this side of the mount from the player's own mountedObject. The flag is cleared before
// the search, so the search runs once per restore even if no player is found.
void kuFuncMountedObject::TakeRestoredMount() {
	if (!restoredMount) {
		return;
	}
	restoredMount = false;
	for (int i = 0; i < MAX_CLIENTS; i++) {
		kuEntity* ent = gameLocal.entities[i];
		if (ent != nullptr && ent->IsType(kuPlayer::Type) && static_cast<kuPlayer*>(ent)->mountedObject == this) {
			mountedPlayer.SetEntity(static_cast<kuPlayer*>(ent));
			isMounted = true;
			return;
		}
	}
}

void kuFuncMountedObject::Think() {
	TakeRestoredMount();
	kuEntity::Think();
}

void kuFuncMountedObject::Event_Touch(kuEntity* other, trace_s*) {
	if (common->IsClient()) {
		return;
	}
	ProcessEvent(&EV_Activate, other);
}

void kuFuncMountedObject::Event_Activate(kuEntity* activator) {
	// While isMounted is set, further activations are ignored, so a player who keeps touching the
	// object is not bound again and the script is not started twice.
	if (isMounted || activator == nullptr || !activator->IsType(kuPlayer::Type)) {
		return;
	}
	kuPlayer* player = static_cast<kuPlayer*>(activator);
	mountedPlayer.SetEntity(player);
	player->Bind(this, true);
	player->mountedObject = this;
	if (scriptFunction != nullptr) {
		kuThread* thread = new kuThread(scriptFunction);
		thread->DelayedStart(0);
	}
	isMounted = true;
}

void kuFuncMountedObject::GetAngleRestrictions(int& yaw_min, int& yaw_max, int& pitch) const {
	// The limits are wrapped separately, so yaw_min can be the larger: facing 170 with harc 45
	// gives 125 and -145 (215 wrapped). Callers must treat them as an arc, not as an ordered
	// range.
	const float yaw = GetPhysics()->GetAxis().ToAngles().yaw;
	yaw_min = WrapYaw(yaw - static_cast<float>(harc));
	yaw_max = WrapYaw(yaw + static_cast<float>(harc));
	pitch = varc;
}

// ---- mounted weapon ---------------------------------------------------------------------------------------

void kuFuncMountedWeapon::ReadWeaponArgs() {
	projectile = gameLocal.FindEntityDefDict(spawnArgs.GetString("def_projectile"), false);
	if (projectile == nullptr) {
		gameLocal.Warning("Invalid projectile on func_mountedweapon.");
	}
	float firerate = spawnArgs.GetFloat("firerate", "3");
	// no rate (or a negative one) would divide by zero or fire every tick
	if (!(firerate > 0.0f)) {
		gameLocal.Warning("kuFuncMountedWeapon '%s': \"firerate\" '%s' is not above 0: %g is used", GetName(),
		                  spawnArgs.GetString("firerate"), DEFAULT_FIRERATE);
		firerate = DEFAULT_FIRERATE;
	}
	// Milliseconds between shots: the default rate of 3 gives about 333.
	fireDelay = 1000.0f / firerate;
	soundFireWeapon = declManager->FindSound(spawnArgs.GetString("snd_fire"));
}

void kuFuncMountedWeapon::Spawn() {
	ReadWeaponArgs();
	PostEventMS(&EV_PostSpawn, 0);
}

void kuFuncMountedWeapon::Restore(kuRestoreGame*) {
	ReadWeaponArgs();
	turret.SetEntity(nullptr);
	// the targets resolve once every entity is read
	restoredTurret = true;
}

// The first static entity among the targets becomes the turret. If there is none the turret stays
// empty, and Think then neither turns nor fires anything.
void kuFuncMountedWeapon::FindTurret() {
	turret.SetEntity(nullptr);
	for (int i = 0; i < targets.Num(); i++) {
		kuEntity* ent = targets[i].GetEntity();
		if (ent != nullptr && ent->IsType(kuStaticEntity::Type)) {
			turret.SetEntity(static_cast<kuStaticEntity*>(ent));
			return;
		}
	}
}

void kuFuncMountedWeapon::Event_PostSpawn() {
	if (targets.Num() == 0) {
		gameLocal.Warning("kuFuncMountedWeapon::Spawn:  Please target one model for a turret\n");
		return;
	}
	FindTurret();
}

void kuFuncMountedWeapon::Think() {
	TakeRestoredMount();
	if (restoredTurret) {
		restoredTurret = false;
		FindTurret();
	}
	// a player gone, or mounted on another object since, neither turns nor fires this one
	kuPlayer* player = isMounted ? mountedPlayer.GetEntity() : nullptr;
	if (player != nullptr && player->mountedObject != this) {
		player = nullptr;
	}
	kuStaticEntity* turretEnt = turret.GetEntity();
	if (player != nullptr && turretEnt != nullptr) {
		// The view direction is taken into the player's own frame first, and the angles of that
		// local vector become the turret's axis.
		const kuVec3 forward = player->viewAngles.ToForward();
		const kuVec3 local = player->GetLocalVector(forward);
		turretEnt->GetPhysics()->SetAxis(local.ToAngles().ToMat3());
		turretEnt->UpdateVisuals();
		// The compare is strict: with a delay of 333.3 and the last shot at 1000, a tick at 1333
		// is too early and one at 1334 fires.
		if ((player->usercmd.buttons & BUTTON_ATTACK) != 0 &&
		    static_cast<float>(gameLocal.time) > static_cast<float>(nextFireTime) + fireDelay) {
			Fire(player);
		}
	}
	kuEntity::Think();
}

void kuFuncMountedWeapon::Fire(kuPlayer* player) {
	kuEntity* ent = nullptr;
	if (projectile != nullptr) {
		gameLocal.SpawnEntityDef(*projectile, &ent);
	}
	if (ent == nullptr || !ent->IsType(kuProjectile::Type)) {
		delete ent;  // the error leaves nothing of the shot behind
		gameLocal.Error("'%s' is not an kuProjectile", spawnArgs.GetString("def_projectile"));
	}
	kuProjectile* shot = static_cast<kuProjectile*>(ent);
	player->GetViewPos(muzzleOrigin, muzzleAxis);
	// The shot starts 128 units ahead of the view position and 20 units down the view's vertical
	// axis: a level view along x from (0, 0, 64) gives (128, 0, 44).
	muzzleOrigin += muzzleAxis[0] * 128.0f;
	muzzleOrigin -= muzzleAxis[2] * 20.0f;
	shot->Create(this, muzzleOrigin, muzzleAxis[0]);
	shot->Launch(muzzleOrigin, muzzleAxis[0], vec3_origin, 0.0f, 1.0f, 1.0f);
	StartSoundShader(soundFireWeapon, SND_CHANNEL_WEAPON, SSF_GLOBAL, false, nullptr);
	// This holds the time of the last shot, not of the next one; Think adds fireDelay when it
	// compares.
	nextFireTime = gameLocal.time;
}
