// Projectiles and debris spawned from arbitrary dictionaries over a one-room
// map, created, launched, flown, made to hit, explode, fizzle and die. The input
// is a class line ("projectile" or "debris"), lines of "key value" (the first
// space splits them), and after a line "--" the bytes that steer the run: the
// first holds the action bits, the second the impact speed in tens of units,
// the third what is hit (0 the world, 1 the owner, 2 an entity). A launch either
// flies or raises one of its own game errors; either way the projectile, its
// debris, its splash emitter and any effect are deleted again and no object or
// slot outlives them, and no key may leave a number that is none in the body.

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "framework/decls/DeclManager.h"
#include "fuzz/support/Fuzz.h"
#include "fuzz/support/GameErrors.h"
#include "fuzz/support/GameInput.h"
#include "fuzz/support/OneRoomGame.h"
#include "fuzz/support/SameOutcome.h"
#include "fuzz/support/SpawnArgs.h"
#include "game/Class.h"
#include "game/Game_local.h"
#include "game/movers/Target.h"
#include "game/weapons/Projectile.h"
#include "game/world/Misc.h"

namespace {

void StartOnce() {
	KuFuzzStartOneRoomGame(
	    "entityDef worldspawn { \"spawnclass\" \"kuWorldspawn\" }\n"
	    "entityDef target_fuzz { \"spawnclass\" \"kuTarget\" }\n"
	    "entityDef projectile_debris { \"spawnclass\" \"kuDebris\" \"mass\" \"1\" \"fuse\" \"0.5\" }\n"
	    "entityDef projectile_shrapnel { \"spawnclass\" \"kuDebris\" \"mass\" \"1\" }\n"
	    "entityDef damage_fuzz { \"damage\" \"10\" }\n"
	    "entityDef damage_splash_fuzz { \"damage\" \"10\" \"radius\" \"64\" \"push\" \"100\" }\n");
}

bool Finite(const kuVec3& v) {
	return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

void DeleteLeftovers() {
	for (kuEntity* ent = gameLocal.spawnedEntities.Next(); ent != nullptr;) {
		kuEntity* next = ent->spawnNode.Next();
		if (ent->IsType(kuProjectile::Type) || ent->IsType(kuDebris::Type) || ent->IsType(kuFuncEmitter::Type) ||
		    ent->IsType(kuTarget::Type)) {
			delete ent;
		}
		ent = next;
	}
	KuFuzzDeleteEffects();
}

// Only arguments whose numbers are all finite promise a flight at finite places.
bool finiteArgs = true;

void Fly(kuEntity* ent, int steps) {
	for (int i = 0; i < steps; i++) {
		if (ent->IsActive()) {
			ent->Think();
		}
	}
	KuFuzzCheck(!finiteArgs || Finite(ent->GetPhysics()->GetOrigin()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
	const KuFuzzGameInput input;
	if (size > (1 << 14)) {
		return 0;
	}
	StartOnce();
	KuFuzzSetBackClocks();
	const int baseObjects = kuClass::NumObjects();
	const int baseSpawned = gameLocal.spawnedEntities.Num();

	const std::string text(reinterpret_cast<const char*>(data), size);
	const size_t split = text.find("\n--\n");
	const std::string head = text.substr(0, split);
	const std::string steer = split == std::string::npos ? std::string() : text.substr(split + 4);
	const int actions = steer.empty() ? 0 : static_cast<unsigned char>(steer[0]);
	const float speed = steer.size() < 2 ? 300.0f : 10.0f * static_cast<unsigned char>(steer[1]);
	const int target = steer.size() < 3 ? 0 : static_cast<unsigned char>(steer[2]) % 3;

	kuDict args;
	const size_t firstEnd = head.find('\n');
	const std::string kind = head.substr(0, firstEnd);
	if (firstEnd != std::string::npos) {
		KuFuzzParseSpawnArgs(head.substr(firstEnd + 1), '\n', args);
	}
	args.Delete("spawn_entnum");
	finiteArgs = KuFuzzArgsFinite(args);
	const bool debris = kind == "debris";

	kuFuzzSpawned spawned;
	spawned.type = debris ? &kuDebris::Type : &kuProjectile::Type;
	kuEntity* owner = nullptr;
	try {
		owner = gameLocal.SpawnEntityType(kuTarget::Type, nullptr);
		kuEntity* ent = gameLocal.SpawnEntityType(debris ? kuDebris::Type : kuProjectile::Type, &args);
		KuFuzzCheck(ent != nullptr && gameLocal.entities[ent->entityNumber] == ent);
		spawned.ent = ent;
		const kuVec3 start(0, 0, 64);
		if (debris) {
			kuDebris* d = static_cast<kuDebris*>(ent);
			d->Create(owner, start, mat3_identity);
			d->Launch();
			Fly(d, 3);
			trace_s hit = {};
			hit.contact.normal = kuVec3(0, 0, 1);
			hit.contact.entityNum = ENTITYNUM_WORLD;
			KuFuzzCheck(!d->Collide(hit, kuVec3(0, 0, -speed)));
			if ((actions & 1) != 0) {
				d->Killed(nullptr, nullptr, 1, vec3_origin, 0);
			}
			if ((actions & 2) != 0) {
				d->ProcessEvent(&EV_Explode);
			}
			if ((actions & 4) != 0) {
				d->ProcessEvent(&EV_Fizzle);
			}
			Fly(d, 1);
		} else {
			kuProjectile* p = static_cast<kuProjectile*>(ent);
			kuVec3 dir(1, (actions & 8) != 0 ? 1.0f : 0.0f, (actions & 16) != 0 ? -1.0f : 0.0f);
			dir.Normalize();
			p->Create(owner, start, dir);
			p->Launch(start, dir, kuVec3(0, 0, (actions & 32) != 0 ? 10.0f : 0.0f), 0.1f * (actions & 3),
			          1.0f + (actions & 3), static_cast<float>(actions & 7));
			Fly(p, 3);
			trace_s hit = {};
			hit.fraction = 0.5f;
			hit.endPos = p->GetPhysics()->GetOrigin();
			hit.endAxis = mat3_identity;
			hit.contact.normal = kuVec3(0, 0, 1);
			hit.contact.point = hit.endPos;
			hit.contact.entityNum = target == 1 ? owner->entityNumber : ENTITYNUM_WORLD;
			kuEntity* victim = nullptr;
			if (target == 2) {
				victim = gameLocal.SpawnEntityType(kuTarget::Type, nullptr);
				victim->flags.takeDamage = true;
				hit.contact.entityNum = victim->entityNumber;
			}
			p->Collide(hit, kuVec3(speed, 0, -speed));
			if ((actions & 1) != 0) {
				p->Killed(nullptr, nullptr, 1, vec3_origin, 0);
			}
			if ((actions & 2) != 0) {
				p->ProcessEvent(&EV_Explode);
			}
			if ((actions & 4) != 0) {
				p->ProcessEvent(&EV_Fizzle);
			}
			if ((actions & 64) != 0) {
				p->ProcessEvent(&EV_Touch, owner, &hit);
			}
			Fly(p, 2);
			KuFuzzCheck(p->GetProjectileState() >= kuProjectile::SPAWNED &&
			            p->GetProjectileState() <= kuProjectile::EXPLODED);
		}
	} catch (const kuException& e) {
		KuFuzzAcceptSpawnError(e, {"Invalid mass on '"});
		spawned.error = e.GetError();
	}
	KuFuzzSameOutcome::Check(data, size, KuFuzzSpawnOutcome(spawned));
	DeleteLeftovers();
	KuFuzzCheck(gameLocal.spawnedEntities.Num() == baseSpawned);
	KuFuzzCheck(kuClass::NumObjects() == baseObjects);
	return 0;
}
