// Splats: an emitter that also projects decals a moment after each activation.

#include "game/Game_local.h"
#include "game/world/Misc.h"

// Each activation first switches the emitter through the base class and then posts a delayed event
// that projects the decals, whether the emitter was turned on or off.
const kuEventDef EV_Splat("<Splat>", nullptr);

CLASS_DECLARATION(kuFuncEmitter, kuFuncSplat)
EVENT(EV_Activate, kuFuncSplat::Event_Activate)
EVENT(EV_Splat, kuFuncSplat::Event_Splat)
END_CLASS

void kuFuncSplat::Event_Activate(kuEntity* activator) {
	kuFuncEmitter::Event_Activate(activator);
	PostEventSec(&EV_Splat, spawnArgs.GetFloat("splatDelay", "0.25"));
	StartSound("snd_spurt", 0, 0, false, nullptr);
}

void kuFuncSplat::Event_Splat() {
	const int count = spawnArgs.GetInt("splatCount", "1");
	for (int i = 0; i < count; i++) {
		// Picked inside the loop, so several decals of one splat can differ in material.
		const char* material = spawnArgs.RandomPrefix("mtr_splat", gameLocal.random);
		if (material != nullptr && material[0] != '\0') {
			const float size = spawnArgs.GetFloat("splatSize", "128");
			const float dist = spawnArgs.GetFloat("splatDistance", "128");
			const float angle = spawnArgs.GetFloat("splatAngle", "0");
			gameLocal.ProjectDecal(GetPhysics()->GetOrigin(), GetPhysics()->GetAxis()[2], dist, true, size, material,
			                       angle);
		}
	}
	// Played even when the count is zero or no material was found.
	StartSound("snd_splat", 0, 0, false, nullptr);
}
