// Arbitrary glass save records restored into a fresh pane, as a load restores each pane of its map, over a
// one-room game whose model manager has the test pane. The first 4 bytes (little-endian) give the length of the
// string file that follows; the rest is the state file: an object list that must be empty, then the pane's own
// record (health, flags, materials, parameters, bounds, model, events). Every input either reads through or fails
// with the reader's error. A pane read back holds no more shards, decals and events than any pane can, no
// falling shard, and thinks, draws, takes a push and goes without leaving anything behind.

#include <cstdint>

#include "framework/files/File.h"
#include "fuzz/support/Fuzz.h"
#include "fuzz/support/GameInput.h"
#include "fuzz/support/GlassGame.h"
#include "fuzz/support/SaveInput.h"
#include "fuzz/support/SpawnArgs.h"
#include "game/Class.h"
#include "game/Event.h"
#include "game/Game_local.h"
#include "game/SaveGame.h"
#include "game/items/BrittleFracture.h"
#include "game/world/Fx.h"

namespace {

void CheckPane(const kuBrittleFracture& glass) {
	const kuGlassFracture& fracture = glass.Fracture();
	KuFuzzCheck(fracture.NumShards() <= kuGlassFracture::MAX_SHARDS);
	KuFuzzCheck(fracture.NumDecals() <= kuGlassFracture::MAX_DECALS);
	KuFuzzCheck(glass.StoredEvents().Num() <= kuGlassFracture::MAX_DECALS + kuGlassFracture::MAX_SHARDS + 1);
	for (const glassEvent_s& ev : glass.StoredEvents()) {
		KuFuzzCheck(ev.eventType == kuBrittleFracture::EVENT_PROJECT_DECAL ||
		            ev.eventType == kuBrittleFracture::EVENT_SHATTER);
	}
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
	const KuFuzzGameInput input;
	KuFuzzSaveParts parts;
	if (!KuFuzzSplitSave(data, size, 1 << 16, parts) || parts.stateBytes < 4) {
		return 0;
	}
	if (parts.state[0] != 0 || parts.state[1] != 0 || parts.state[2] != 0 || parts.state[3] != 0) {
		return 0;
	}
	KuFuzzStartGlassGame();
	const int baseObjects = kuClass::NumObjects();
	const int baseTime = gameLocal.time;
	kuFile_Memory stringFile("strings", parts.strings, parts.stringBytes);
	kuFile_Memory stateFile("state", parts.state, parts.stateBytes);
	{
		kuRestoreGame restore(&stateFile, &stringFile, SAVEGAME_VERSION);
		kuBrittleFracture* glass = new kuBrittleFracture;
		try {
			restore.CreateObjects();
			glass->kuBrittleFracture::Restore(&restore);
			CheckPane(*glass);
			for (int i = 0; i < glass->Fracture().NumShards(); i++) {
				KuFuzzCheck(glass->Fracture().GetShard(i)->dropTime == -1);
			}
			// a few ticks of the pane's life: drawn, pushed on its first shard, left to fall
			renderView_s view = {};
			for (int tick = 0; tick < 4; tick++) {
				gameLocal.time += 16;
				if (tick == 1) {
					glass->ApplyImpulse(nullptr, 0, glass->GetShardBounds().GetCenter(), kuVec3(-100, 0, 0));
				}
				glass->Think();
				glass->UpdateRenderEntity(glass->GetRenderEntity(), &view);
				CheckPane(*glass);
			}
		} catch (const kuException&) {
		}
		delete glass;
		restore.DeleteObjects();
	}
	gameLocal.time = baseTime;
	kuEvent::ServiceEvents();
	KuFuzzDeleteEffects();
	KuFuzzCheck(kuClass::NumObjects() == baseObjects);
	return 0;
}
