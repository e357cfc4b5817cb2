// What a host sends a client about its entities, fed arbitrary bytes over a
// one-room map with a light bound to a box and an animated entity with two
// joints: records of one kind byte, one length byte and that many bytes.
// Kind 0 is a binding field for the light, 1 a colour, 2 a GUI state, 3 the
// light's whole snapshot; kinds from 4 are entity events (number kind - 4)
// delivered to the light and to the animated entity, at a time from the
// record's first bytes. Between records the entities think; whatever
// arrived, every value stays finite, no bind loops, and nothing outlives the
// entities.

#include <algorithm>
#include <cmath>

#include "fuzz/support/Fuzz.h"
#include "fuzz/support/GameInput.h"
#include "fuzz/support/OneRoomGame.h"
#include "fuzz/support/SpawnArgs.h"
#include "game/Class.h"
#include "game/Event.h"
#include "game/Game_local.h"
#include "game/world/Light.h"
#include "kulib/BitMsg.h"
#include "kulib/geometry/JointTransform.h"

namespace {

bool Finite(const kuVec3& v) {
	return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
	const KuFuzzGameInput input;
	if (size > (1 << 14)) {
		return 0;
	}
	KuFuzzStartOneRoomGame(
	    "entityDef worldspawn { \"spawnclass\" \"kuWorldspawn\" }\n"
	    "entityDef damage_fuzz { \"smoke_wound_metal\" \"fuzz_smoke\" \"snd_metal\" \"fuzz_sound\" }\n"
	    "sound fuzz_sound { }\n");
	KuFuzzSetBackClocks();
	const int baseObjects = kuClass::NumObjects();
	const int baseSpawned = gameLocal.spawnedEntities.Num();

	kuDict args;
	args.Set("levels", "3");
	kuEntity* ent = gameLocal.SpawnEntityType(kuLight::Type, &args);
	KuFuzzCheck(ent != nullptr);
	kuLight* light = static_cast<kuLight*>(ent);
	kuEntity* box = gameLocal.SpawnEntityType(kuAnimatedEntity::Type, nullptr);
	KuFuzzCheck(box != nullptr);
	kuAnimatedEntity* anim = static_cast<kuAnimatedEntity*>(box);
	kuJointMat joints[2] = {};
	for (kuJointMat& j : joints) {
		j.mat[0] = j.mat[5] = j.mat[10] = 1.0f;
	}
	anim->GetRenderEntity()->jointCount = 2;
	anim->GetRenderEntity()->jointMats = joints;
	light->Bind(anim, true);

	for (size_t at = 0; at + 1 < size;) {
		const int kind = data[at];
		const size_t length = std::min<size_t>(data[at + 1], size - at - 2);
		kuBitMsg msg;
		msg.InitRead(data + at + 2, static_cast<int>(length));
		at += 2 + length;
		switch (kind) {
			case 0:
				light->ReadBindFromSnapshot(msg);
				break;
			case 1:
				light->ReadColorFromSnapshot(msg);
				break;
			case 2:
				light->ReadGUIFromSnapshot(msg);
				break;
			case 3:
				light->ReadFromSnapshot_Ex(msg);
				break;
			default: {
				const int time = length >= 2 ? (data[at - length] | data[at - length + 1] << 8) : 0;
				kuBitMsg copy = msg;
				light->ClientReceiveEvent(kind - 4, time, msg);
				anim->ClientReceiveEvent(kind - 4, time, copy);
				break;
			}
		}
		gameLocal.time += 16;
		light->ClientThink(gameLocal.time, 0.5f, false);
		anim->UpdateDamageEffects();
		KuFuzzCheck(!light->IsBoundTo(light) && !anim->IsBoundTo(anim));
		KuFuzzCheck(Finite(light->GetRenderLight()->pointRadius) && Finite(light->GetBaseColor()));
		KuFuzzCheck(light->GetLevel() >= 0 && light->GetLevel() <= light->GetLevelCount());
	}
	anim->GetRenderEntity()->jointCount = 0;
	anim->GetRenderEntity()->jointMats = nullptr;
	delete light;
	delete anim;
	kuEvent::ServiceEvents();
	KuFuzzDeleteEffects();
	KuFuzzCheck(gameLocal.spawnedEntities.Num() == baseSpawned);
	KuFuzzCheck(kuClass::NumObjects() == baseObjects);
	return 0;
}
