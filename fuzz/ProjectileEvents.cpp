// Arbitrary entity events as a network client's projectile receives them,
// over a one-room map. The input is events: one byte of event number, one of
// payload size, then that many payload bytes (possibly fewer at the end). The
// impact event (2) reads a point, a normal, a material index that may name no
// material and a velocity; others go to the entity's own events. Nothing
// the host sends may index a table; the projectile is deleted at the end and no
// object outlives it.

#include <cstdio>
#include <cstdlib>

#include "fuzz/support/Fuzz.h"
#include "fuzz/support/GameInput.h"
#include "fuzz/support/OneRoomGame.h"
#include "game/Class.h"
#include "game/Game_local.h"
#include "game/weapons/Projectile.h"
#include "kulib/BitMsg.h"

namespace {

void StartOnce() {
	KuFuzzStartOneRoomGame(
	    "entityDef worldspawn { \"spawnclass\" \"kuWorldspawn\" }\n"
	    "entityDef fuzz_shot { \"spawnclass\" \"kuProjectile\" \"mass\" \"1\" \"velocity\" \"300 0 0\" \"fuse\" \"2\" "
	    "\"snd_metal\" \"fuzz_metal\" \"mtr_detonate\" \"textures/fuzz/mark\" }\n");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
	const KuFuzzGameInput input;
	if (size > 4096) {
		return 0;
	}
	StartOnce();
	KuFuzzSetBackClocks();
	const int baseObjects = kuClass::NumObjects();
	kuDict args;
	args.Set("classname", "fuzz_shot");
	kuEntity* ent = nullptr;
	KuFuzzCheck(gameLocal.SpawnEntityDef(args, &ent) && ent != nullptr && ent->IsType(kuProjectile::Type));
	kuProjectile* projectile = static_cast<kuProjectile*>(ent);

	size_t at = 0;
	while (at + 2 <= size) {
		const int event = data[at];
		const size_t length = data[at + 1];
		at += 2;
		const size_t taken = length < size - at ? length : size - at;
		kuBitMsg msg;
		msg.InitRead(data + at, static_cast<int>(taken));
		const bool known = projectile->ClientReceiveEvent(event, gameLocal.time, msg);
		if (event == kuProjectile::EVENT_DAMAGE_EFFECT) {
			KuFuzzCheck(known);
		}
		at += taken;
	}
	delete projectile;
	if (kuClass::NumObjects() != baseObjects) {
		fprintf(stderr, "fuzz: an object outlives the projectile\n");
		abort();
	}
	return 0;
}
