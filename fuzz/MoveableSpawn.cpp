// Moveables, barrels and exploding barrels spawned from arbitrary dictionaries
// over a one-room map, hit, killed and made to explode, then fed an arbitrary
// snapshot and entity event. The input is a class line ("crate", "barrel" or
// "exploding"), lines of "key value" (the first space splits them), and after
// a line "--" the bytes of the snapshot; the first of them is the event number
// and the second the impact speed in tens of units. A spawn either gives the
// entity or raises one of the spawn's own game errors; either way the entity,
// its debris and any effect are deleted again and no object or slot outlives
// them, and no key may leave a number that is none in the body.

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "framework/console/CVarSystem.h"
#include "framework/decls/DeclManager.h"
#include "framework/files/FileSystem.h"
#include "fuzz/support/Fuzz.h"
#include "fuzz/support/GameErrors.h"
#include "fuzz/support/GameInput.h"
#include "fuzz/support/OneRoomGame.h"
#include "fuzz/support/SameOutcome.h"
#include "fuzz/support/SpawnArgs.h"
#include "game/Class.h"
#include "game/Game_local.h"
#include "game/items/Moveable.h"
#include "game/tests/support/RecordingManagers.h"
#include "game/tests/support/RoomWorld.h"
#include "game/weapons/Projectile.h"
#include "game/world/Fx.h"
#include "kulib/BitMsg.h"
#include "kulib/geometry/TraceModel.h"

namespace {

// "models/cube.ase" is a 16 unit cube and "models/thin.ase" a slab with no x extent; nothing else has a shape.
class CubeCollision : public kuRecording::CollisionModels {
public:
	bool TrmFromModel(const char* name, kuTraceModel& trm) override {
		if (strcmp(name, "models/cube.ase") == 0) {
			trm.SetupBox(16.0f);
			return true;
		}
		if (strcmp(name, "models/thin.ase") == 0) {
			trm.SetupBox(kuBounds(kuVec3(0, -8, -8), kuVec3(0, 8, 8)));
			return true;
		}
		return false;
	}
};

void StartOnce() {
	KuFuzzStartOneRoomGame(
	    "entityDef worldspawn { \"spawnclass\" \"kuWorldspawn\" }\n"
	    "entityDef fx_fuzz { \"spawnclass\" \"kuEntityFx\" }\n"
	    "entityDef debris_fuzz { \"spawnclass\" \"kuDebris\" \"mass\" \"1\" }\n"
	    "entityDef target_fuzz { \"spawnclass\" \"kuTarget\" }\n"
	    "entityDef abstract_fuzz { \"spawnclass\" \"kuEntity\" }\n"
	    "entityDef damage_explosion { \"damage\" \"10\" \"radius\" \"64\" }\n",
	    []() -> kuCollisionModelManager* { return new CubeCollision; });
}

bool Finite(const kuVec3& v) {
	return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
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
	const std::string snapshot = split == std::string::npos ? std::string() : text.substr(split + 4);

	kuDict args;
	const size_t firstEnd = head.find('\n');
	const std::string kind = head.substr(0, firstEnd);
	if (firstEnd != std::string::npos) {
		KuFuzzParseSpawnArgs(head.substr(firstEnd + 1), '\n', args);
	}
	args.Delete("spawn_entnum");
	if (args.FindKey("model") == nullptr && args.FindKey("clipmodel") == nullptr) {
		args.Set("model", "models/cube.ase");
	}
	const kuTypeInfo& type = kind == "exploding" ? kuExplodingBarrel::Type
	                         : kind == "barrel"  ? kuBarrel::Type
	                                             : kuMoveable::Type;

	kuFuzzSpawned spawned;
	spawned.type = &type;
	kuEntity* ent = nullptr;
	try {
		ent = gameLocal.SpawnEntityType(type, &args);
	} catch (const kuException& e) {
		KuFuzzAcceptSpawnError(e, {"kuMoveable '", "file curve_, line "});
		spawned.error = e.GetError();
	}
	spawned.ent = ent;
	if (ent != nullptr) {
		KuFuzzCheck(ent->IsType(kuMoveable::Type));
		KuFuzzCheck(gameLocal.entities[ent->entityNumber] == ent);
		kuMoveable* m = static_cast<kuMoveable*>(ent);
		const int event = snapshot.empty() ? 0 : static_cast<unsigned char>(snapshot[0]);
		const float speed = snapshot.size() < 2 ? 0.0f : 10.0f * static_cast<unsigned char>(snapshot[1]);

		m->ProcessEvent(&EV_Activate, static_cast<kuEntity*>(nullptr));
		for (int i = 0; i < 4; i++) {
			if (m->IsActive()) {
				m->Think();
			}
		}
		trace_s hit = {};
		hit.contact.normal = kuVec3(0, 0, 1);
		hit.contact.entityNum = m->entityNumber;
		m->Collide(hit, kuVec3(0, 0, -speed));
		if ((event & 1) != 0) {
			m->Killed(nullptr, nullptr, 1, vec3_origin, 0);
		}
		if ((event & 2) != 0 && m->IsType(kuExplodingBarrel::Type)) {
			m->ProcessEvent(&EV_Explode);
		}
		if (m->IsActive()) {
			m->Think();
		}
		if (KuFuzzArgsFinite(args)) {
			KuFuzzCheck(Finite(m->GetPhysics()->GetOrigin()));
			KuFuzzCheck(Finite(m->GetPhysics()->GetLinearVelocity()));
		}

		if (snapshot.size() > 2) {
			kuBitMsg msg;
			msg.InitRead(reinterpret_cast<const byte*>(snapshot.data()) + 2, static_cast<int>(snapshot.size()) - 2);
			m->ReadFromSnapshot(msg);
			kuBitMsg eventMsg;
			eventMsg.InitRead(reinterpret_cast<const byte*>(snapshot.data()) + 2,
			                  static_cast<int>(snapshot.size()) - 2);
			m->ClientReceiveEvent(event >> 2, 0, eventMsg);
			byte out[64];
			kuBitMsg written;
			written.InitWrite(out, sizeof(out));
			m->WriteToSnapshot(written);
			KuFuzzCheck(!written.IsOverflowed());
		}
	}
	KuFuzzSameOutcome::Check(data, size, KuFuzzSpawnOutcome(spawned));
	delete ent;
	// debris and effects the explosion left behind
	for (kuEntity* other = gameLocal.spawnedEntities.Next(); other != nullptr;) {
		kuEntity* next = other->spawnNode.Next();
		if (other->IsType(kuDebris::Type)) {
			delete other;
		}
		other = next;
	}
	KuFuzzDeleteEffects();
	KuFuzzCheck(gameLocal.spawnedEntities.Num() == baseSpawned);
	KuFuzzCheck(kuClass::NumObjects() == baseObjects);
	return 0;
}
