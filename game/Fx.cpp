/*
 * Spawns a one-shot effect entity by passing its name and placement as text in a spawn dictionary.
 * A null or empty effect name or a null entity yields null, and binding waits until the spawn has
 * succeeded.
 */
#include "game/Fx.h"

#include "game/Game_local.h"

CLASS_DECLARATION(kuEntity, kuEntityFx)
END_CLASS

kuEntityFx* kuEntityFx::StartFx(const char* fx, const kuVec3* useOrigin, const kuMat3* useAxis, kuEntity* ent,
                                bool bind) {
	if (fx == nullptr || fx[0] == '\0' || ent == nullptr) {
		return nullptr;
	}
	kuDict args;
	args.Set("fx", fx);
	args.Set("start", "1");
	args.Set("origin", (useOrigin != nullptr ? *useOrigin : ent->GetPhysics()->GetOrigin()).ToString());
	args.Set("rotation", (useAxis != nullptr ? *useAxis : ent->GetPhysics()->GetAxis()).ToString());
	kuEntityFx* nfx = static_cast<kuEntityFx*>(gameLocal.SpawnEntityType(kuEntityFx::Type, &args));
	if (nfx != nullptr && bind) {
		nfx->Bind(ent, true);
	}
	return nfx;
}
