// Glass panes fed arbitrary events as a network client receives them, over a
// one-room map. The input is a line of "key value" pairs for the pane's spawn
// (";" between pairs), then "\n--\n", then events: one byte of event number and
// as many payload bytes as the next byte says (the raw float bits of point and
// vector, possibly short, not finite or huge). Between events the pane thinks
// and rebuilds its model; the pane is deleted at the end and no object
// outlives it.

#include <algorithm>
#include <string>

#include "fuzz/support/Fuzz.h"
#include "fuzz/support/GameInput.h"
#include "fuzz/support/GlassGame.h"
#include "fuzz/support/SpawnArgs.h"
#include "game/Class.h"
#include "game/Event.h"
#include "game/Game_local.h"
#include "game/items/BrittleFracture.h"
#include "game/world/Fx.h"
#include "kulib/BitMsg.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
	const KuFuzzGameInput input;
	if (size > (1 << 14)) {
		return 0;
	}
	KuFuzzStartGlassGame();
	const int baseObjects = kuClass::NumObjects();
	const int baseSpawned = gameLocal.spawnedEntities.Num();

	std::string head;
	std::string events;
	KuFuzzSplitInput(std::string(reinterpret_cast<const char*>(data), size), head, events);

	kuDict args;
	KuFuzzParseSpawnArgs(head, ';', args);
	args.Delete("spawn_entnum");
	args.Delete("spawnclass");
	// the pane model keeps the cut small; other models have no shape here
	args.Set("model", kuGlassPane::PANE_MODEL);

	kuEntity* ent = gameLocal.SpawnEntityType(kuBrittleFracture::Type, &args);
	KuFuzzCheck(ent != nullptr && ent->IsType(kuBrittleFracture::Type));
	kuBrittleFracture* glass = static_cast<kuBrittleFracture*>(ent);
	const int entityNumber = glass->entityNumber;
	renderView_s view = {};
	int time = 0;
	for (size_t at = 0; at + 1 < events.size() && gameLocal.entities[entityNumber] == glass;) {
		const int event = static_cast<unsigned char>(events[at]);
		const size_t length = std::min<size_t>(static_cast<unsigned char>(events[at + 1]), events.size() - at - 2);
		kuBitMsg msg;
		msg.InitRead(reinterpret_cast<const byte*>(events.data()) + at + 2, static_cast<int>(length));
		glass->ClientReceiveEvent(event, time, msg);
		at += 2 + length;
		time += 16;
		gameLocal.time += 16;
		glass->Think();
		glass->UpdateRenderEntity(glass->GetRenderEntity(), &view);
		KuFuzzCheck(glass->StoredEvents().Num() <= kuGlassFracture::MAX_DECALS + kuGlassFracture::MAX_SHARDS + 1);
	}
	if (gameLocal.entities[entityNumber] == glass) {
		delete glass;
	}
	kuEvent::ServiceEvents();
	KuFuzzDeleteEffects();
	KuFuzzCheck(gameLocal.spawnedEntities.Num() == baseSpawned);
	KuFuzzCheck(kuClass::NumObjects() == baseObjects);
	return 0;
}
