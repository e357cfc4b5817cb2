// Projectile shooters: switched on and off by activation, they spawn their projectile definition and launch it
// at the first target, or keep a stationary one waiting.

#include "game/Game_local.h"
#include "game/SaveGame.h"
#include "game/weapons/Projectile.h"
#include "game/world/Misc.h"

// Activation reads the keys, aims at the first target and toggles thinking, and Think spawns a
// projectile once mRespawnTime is reached. A zero mRespawnTime means nothing is due. A zero speed
// gives a stationary projectile, after which the entity keeps its think flag and waits for another
// activation.
CLASS_DECLARATION(kuStaticEntity, kuFuncShootProjectile)
EVENT(EV_Activate, kuFuncShootProjectile::Event_Activate)
END_CLASS

void kuFuncShootProjectile::Save(kuSaveGame* savefile) const {
	savefile->WriteInt(mRespawnDelay);
	savefile->WriteInt(mRespawnTime);
	savefile->WriteFloat(mShootSpeed);
	savefile->WriteVec3(mShootDir);
	savefile->WriteString(mEntityDefName.c_str());
}

void kuFuncShootProjectile::Restore(kuRestoreGame* savefile) {
	savefile->ReadInt(mRespawnDelay);
	savefile->ReadInt(mRespawnTime);
	savefile->ReadFloat(mShootSpeed);
	savefile->ReadVec3(mShootDir);
	savefile->ReadString(mEntityDefName);
}

void kuFuncShootProjectile::Event_Activate(kuEntity*) {
	// All three conditions together mean the stationary projectile is out; without this branch the
	// activation would switch the shooter off instead.
	if ((thinkFlags & TF_THINK) != 0 && mShootSpeed == 0.0f && mRespawnTime == 0) {
		// a stationary projectile is waiting: another one on the next think
		mRespawnTime = gameLocal.time;
		return;
	}
	mRespawnDelay = spawnArgs.GetInt("spawn_delay_ms", "0");
	mShootSpeed = spawnArgs.GetFloat("speed", "0");
	mEntityDefName = spawnArgs.GetString("def_projectile");
	kuEntity* target = targets.Num() > 0 ? targets[0].GetEntity() : nullptr;
	if (target != nullptr) {
		mShootDir = target->GetPhysics()->GetOrigin() - GetPhysics()->GetOrigin();
		mShootDir.Normalize();
	} else {
		// Without a target there is no direction to shoot in, so whatever the speed key says the
		// projectile stays put.
		mShootSpeed = 0.0f;
		mRespawnTime = 0;
	}
	if ((thinkFlags & TF_THINK) != 0) {
		BecomeInactive(TF_THINK);
		return;
	}
	BecomeActive(TF_THINK);
	mRespawnTime = gameLocal.time;
}

void kuFuncShootProjectile::Think() {
	if ((thinkFlags & TF_THINK) == 0 || mRespawnTime <= 0 || gameLocal.time < mRespawnTime) {
		return;
	}
	const kuDict* def = gameLocal.FindEntityDefDict(mEntityDefName.c_str(), true);
	kuEntity* ent = nullptr;
	if (def != nullptr) {
		gameLocal.SpawnEntityDef(*def, &ent);
	}
	if (ent != nullptr && !ent->IsType(kuProjectile::Type)) {
		// only a projectile can be launched: what spawned goes again
		gameLocal.Warning("kuFuncShootProjectile '%s': \"%s\" is not a projectile", GetName(), mEntityDefName.c_str());
		ent->PostEventMS(&EV_Remove, 0);
		ent = nullptr;
	}
	if (ent != nullptr) {
		kuProjectile* projectile = static_cast<kuProjectile*>(ent);
		const kuVec3 origin = GetPhysics()->GetOrigin();
		const kuVec3 pushVelocity = mShootDir * mShootSpeed;
		projectile->Create(this, origin, mShootDir);
		projectile->Launch(origin, mShootDir, pushVelocity, 0.0f, 1.0f, 1.0f);
		// Set after Launch so that this velocity is the one that stands, zero for a stationary
		// projectile.
		projectile->GetPhysics()->SetLinearVelocity(mShootSpeed != 0.0f ? pushVelocity : vec3_origin);
		mLastProjectile.SetEntity(projectile);
	}
	// Runs even when nothing was spawned. At time 5000 a delay of 250 makes the next shot due at
	// 5250; a delay of 0 shoots on every think.
	mRespawnTime = mShootSpeed != 0.0f ? gameLocal.time + mRespawnDelay : 0;
}
