// Arbitrary bytes read as runs of a projectile's snapshot records by a client
// copy of it, over a one-room map. The first byte picks the definition (a
// plain shot, one that vanishes instead of exploding, a guided missile, a QVZ
// projectile); the rest is records of owner handle, state, hidden bit and
// rigid body. Each read ends with the state among the five, whatever state the
// three bits carry, and a finite body; the projectile is deleted at the end and
// no object outlives it.

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "fuzz/support/Fuzz.h"
#include "fuzz/support/GameInput.h"
#include "fuzz/support/OneRoomGame.h"
#include "game/Class.h"
#include "game/Game_local.h"
#include "game/weapons/Projectile_qvz.h"
#include "kulib/BitMsg.h"

namespace {

// Owner, state and hidden bit, then the body's position, orientation and momentum.
const int RECORD_BITS = 32 + 3 + 1 + 6 * 32 + 3 * 16;

const char* const defs[] = {"fuzz_shot", "fuzz_shot_vanishing", "fuzz_guided", "fuzz_qvz"};

void StartOnce() {
	KuFuzzStartOneRoomGame(
	    "entityDef worldspawn { \"spawnclass\" \"kuWorldspawn\" }\n"
	    "entityDef fuzz_shot { \"spawnclass\" \"kuProjectile\" \"mass\" \"1\" \"velocity\" \"300 0 0\" \"fuse\" \"2\" "
	    "\"def_splash_damage\" \"damage_fuzz\" }\n"
	    "entityDef fuzz_shot_vanishing { \"inherit\" \"fuzz_shot\" \"no_explode_disappear\" \"1\" }\n"
	    "entityDef fuzz_guided { \"spawnclass\" \"kuGuidedProjectile\" \"mass\" \"1\" \"velocity\" \"300 0 0\" }\n"
	    "entityDef fuzz_qvz { \"spawnclass\" \"kuQVZProjectile\" \"mass\" \"1\" \"velocity\" \"100 0 0\" "
	    "\"def_damageFreq\" \"damage_fuzz\" }\n"
	    "entityDef damage_fuzz { \"damage\" \"10\" \"radius\" \"64\" }\n");
}

void Check(bool ok, const char* what) {
	if (!ok) {
		fprintf(stderr, "fuzz: projectile snapshot gave %s\n", what);
		abort();
	}
}

bool Finite(const kuVec3& v) {
	return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
	const KuFuzzGameInput input;
	if (size < 1 || size > 4096) {
		return 0;
	}
	StartOnce();
	KuFuzzSetBackClocks();
	const int baseObjects = kuClass::NumObjects();
	kuDict args;
	args.Set("classname", defs[data[0] % 4]);
	kuEntity* ent = nullptr;
	KuFuzzCheck(gameLocal.SpawnEntityDef(args, &ent) && ent != nullptr && ent->IsType(kuProjectile::Type));
	kuProjectile* projectile = static_cast<kuProjectile*>(ent);

	kuBitMsg msg;
	msg.InitRead(data + 1, static_cast<int>(size - 1));
	while (msg.GetRemainingReadBits() >= RECORD_BITS) {
		msg.SetHasChanged(true);
		projectile->ReadFromSnapshot(msg);
		const int state = projectile->GetProjectileState();
		Check(state >= kuProjectile::SPAWNED && state <= kuProjectile::EXPLODED, "a state past the five");
		Check(Finite(projectile->GetPhysics()->GetOrigin()), "a non-finite origin");
	}
	// what is left is a record cut short
	projectile->ReadFromSnapshot(msg);
	delete projectile;
	Check(kuClass::NumObjects() == baseObjects, "an object that outlives the projectile");
	return 0;
}
