// Arbitrary bytes read as a run of effect-entity snapshots by a client's
// effect: an index the client lacks warns and leaves it without an effect, a
// start too long ago is never played, and whatever it ends with runs over a
// few times and is removed without leaving anything.

#include "framework/decls/DeclFX.h"
#include "fuzz/support/Fuzz.h"
#include "fuzz/support/OneRoomGame.h"
#include "game/Class.h"
#include "game/Game_local.h"
#include "game/world/Fx.h"
#include "kulib/BitMsg.h"

const char* const kuFuzzFxDefs =
    "entityDef worldspawn { \"spawnclass\" \"kuWorldspawn\" }\n"
    "entityDef fx_fuzz { \"spawnclass\" \"kuEntityFx\" \"triggered\" \"1\" }\n"
    "sound fuzz_snd { }\n"
    "fx fx/fuzz {\n"
    "  { delay 0.1 duration 0.5 fadeOut 0.5 light \"lights/fuzz\", 1, 1, 1, 100 }\n"
    "  { name \"m\" duration 1 fadeIn 1 model \"fuzz_model\" }\n"
    "  { duration 0.2 fire \"m\" sound \"fuzz_snd\" }\n"
    "}\n"
    "fx fx/other { { duration 0.1 restart 1 particle \"fuzz_particle\" } }\n";

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
	KuFuzzReset();
	if (size > 4096) {
		return 0;
	}
	KuFuzzStartOneRoomGame(kuFuzzFxDefs);
	const int baseObjects = kuClass::NumObjects();
	kuDict args;
	args.Set("classname", "fx_fuzz");
	kuEntity* ent = nullptr;
	KuFuzzCheck(gameLocal.SpawnEntityDef(args, &ent) && ent != nullptr && ent->IsType(kuEntityFx::Type));
	kuEntityFx* fx = static_cast<kuEntityFx*>(ent);
	kuBitMsg msg;
	msg.InitRead(data, static_cast<int>(size));
	try {
		while (msg.GetRemainingReadBits() > 0 && !msg.IsReadOverflowed()) {
			const int before = msg.GetReadCount();
			fx->ReadFromSnapshot(msg);
			const kuDeclFX* effect = fx->GetEffect();
			KuFuzzCheck(fx->NumActions() == (effect != nullptr ? effect->events.Num() : 0));
			if (msg.GetReadCount() == before) {
				break;
			}
		}
		for (int t : {0, 100, 1000, -5, 2147483647}) {
			fx->Run(t);
		}
	} catch (const kuException&) {
	}
	delete fx;
	KuFuzzCheck(kuClass::NumObjects() == baseObjects);
	return 0;
}
