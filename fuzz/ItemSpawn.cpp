// Pickups, power-ups, downloads, objectives, removers and team flags spawned
// from arbitrary dictionaries over a one-room map, activated, then fed an
// arbitrary snapshot and entity event. The input is a class line ("item",
// "moveable", "powerup", "video", "pda", "moveablepda", "objective",
// "complete", "remover" or "flag"), lines of "key value" (the first space
// splits them), and after a line "--" the bytes of the snapshot; the first of
// them is the event number. A spawn either gives a registered entity of the
// class or raises one of the spawn's own game errors; either way the entity
// and any effect it started are deleted again and no object or slot outlives
// them.

#include <cstring>
#include <string>

#include "fuzz/support/Fuzz.h"
#include "fuzz/support/GameErrors.h"
#include "fuzz/support/GameInput.h"
#include "fuzz/support/OneRoomGame.h"
#include "fuzz/support/SameOutcome.h"
#include "fuzz/support/SpawnArgs.h"
#include "game/Class.h"
#include "game/Game_local.h"
#include "game/items/Item.h"
#include "game/tests/support/RecordingManagers.h"
#include "game/world/Fx.h"
#include "kulib/BitMsg.h"
#include "kulib/geometry/TraceModel.h"

namespace {

// "models/cube.ase" is a 16 unit cube; nothing else has a shape.
class CubeCollision : public kuRecording::CollisionModels {
public:
	bool TrmFromModel(const char* name, kuTraceModel& trm) override {
		if (strcmp(name, "models/cube.ase") != 0) {
			return false;
		}
		trm.SetupBox(16.0f);
		return true;
	}
};

void StartOnce() {
	KuFuzzStartOneRoomGame(
	    "entityDef worldspawn { \"spawnclass\" \"kuWorldspawn\" }\n"
	    "entityDef fx_fuzz { \"spawnclass\" \"kuEntityFx\" }\n",
	    []() -> kuCollisionModelManager* { return new CubeCollision; });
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

	static const struct {
		const char* name;
		const kuTypeInfo* type;
		bool moveable;
	} classes[] = {
	    {"item", &kuItem::Type, false},           {"moveable", &kuMoveableItem::Type, true},
	    {"powerup", &kuItemPowerup::Type, false}, {"video", &kuVideoCDItem::Type, false},
	    {"pda", &kuPDAItem::Type, false},         {"moveablepda", &kuMoveablePDAItem::Type, true},
	    {"objective", &kuObjective::Type, false}, {"complete", &kuObjectiveComplete::Type, false},
	    {"remover", &kuItemRemover::Type, false}, {"flag", &kuItemTeam::Type, true},
	};
	kuDict args;
	std::string snapshot;
	// the first line names the class; anything else is a plain item
	const std::string className =
	    KuFuzzReadSpawnLines(std::string(reinterpret_cast<const char*>(data), size), args, snapshot);
	const kuTypeInfo* type = &kuItem::Type;
	bool moveable = false;
	for (const auto& c : classes) {
		if (className == c.name) {
			type = c.type;
			moveable = c.moveable;
		}
	}
	if (moveable && args.FindKey("model") == nullptr && args.FindKey("clipmodel") == nullptr) {
		args.Set("model", "models/cube.ase");
	}

	kuFuzzSpawned spawned;
	spawned.type = type;
	kuEntity* ent = nullptr;
	try {
		ent = gameLocal.SpawnEntityType(*type, &args);
	} catch (const kuException& e) {
		KuFuzzAcceptSpawnError(e, {"Item couldn't find owner '", "kuMoveableItem '"});
		spawned.error = e.GetError();
	}
	spawned.ent = ent;
	if (ent != nullptr) {
		KuFuzzCheck(ent->IsType(*type));
		KuFuzzCheck(gameLocal.entities[ent->entityNumber] == ent);
		kuEntity* item = ent;
		item->ProcessEvent(&EV_Activate, static_cast<kuEntity*>(nullptr));
		item->Think();
		if (!snapshot.empty()) {
			const int event = static_cast<unsigned char>(snapshot[0]);
			kuBitMsg msg;
			msg.InitRead(reinterpret_cast<const byte*>(snapshot.data()) + 1, static_cast<int>(snapshot.size()) - 1);
			item->ReadFromSnapshot(msg);
			kuBitMsg eventMsg;
			eventMsg.InitRead(reinterpret_cast<const byte*>(snapshot.data()) + 1,
			                  static_cast<int>(snapshot.size()) - 1);
			item->ClientReceiveEvent(event, 0, eventMsg);
			item->Think();
			byte out[64];
			kuBitMsg written;
			written.InitWrite(out, sizeof(out));
			item->WriteToSnapshot(written);
			KuFuzzCheck(!written.IsOverflowed());
		}
	}
	KuFuzzSameOutcome::Check(data, size, KuFuzzSpawnOutcome(spawned));
	delete ent;
	KuFuzzDeleteEffects();
	KuFuzzCheck(gameLocal.spawnedEntities.Num() == baseSpawned);
	KuFuzzCheck(kuClass::NumObjects() == baseObjects);
	return 0;
}
