// Vehicles, the steam pipe and the claw spawned from arbitrary dictionaries over the shipped vehicle data
// (tools/make_vehicle_data.py) in one room, driven, steered, sent their script events and left to think.
// The input is a class line (a class name), lines of "key value" (the first space splits them), and after a
// line "--" up to three bytes: forward move, right move and the finger angle. A spawn either gives the class or
// raises one of its own game errors; either way the entity is deleted again and no object outlives it.

#include <string>

#include "framework/files/FileSystem.h"
#include "fuzz/support/Fuzz.h"
#include "fuzz/support/GameErrors.h"
#include "fuzz/support/GameInput.h"
#include "fuzz/support/OneRoomGame.h"
#include "fuzz/support/SameOutcome.h"
#include "fuzz/support/SpawnArgs.h"
#include "game/Class.h"
#include "game/Game_local.h"
#include "game/anim/AFEntity.h"
#include "game/player/Player.h"
#include "renderer/models/ModelManager.h"
#include "tests/support/TestPaths.h"

extern const kuEventDef EV_Vehicle_setVelocity;
extern const kuEventDef EV_Vehicle_setTorque;
extern const kuEventDef EV_Vehicle_setSteeringSpeed;
extern const kuEventDef EV_Vehicle_setWaypoint;
extern const kuEventDef EV_SetFingerAngle;
extern const kuEventDef EV_StopFingers;

namespace {

const kuTypeInfo* const classes[] = {
    &kuAFEntity_Vehicle::Type,          &kuAFEntity_VehicleSimple::Type,    &kuAFEntity_VehicleFourWheels::Type,
    &kuAFEntity_VehicleSixWheels::Type, &kuAFEntity_VehicleAutomated::Type, &kuAFEntity_SteamPipe::Type,
    &kuAFEntity_ClawFourFingers::Type,
};

const char* const SHIPPED[] = {
    "models/vehicles/cart.md5mesh", "models/vehicles/cart.md5anim", "af/vehicle_simple.af", "af/vehicle_four_wheels.af",
    "af/vehicle_six_wheels.af",     "af/vehicle_steampipe.af",      "af/vehicle_claw.af",   "def/vehicles.def",
    "materials/vehicles.mtr",       "particles/vehicles.prt",
};

kuRenderModelManager* realModels = nullptr;
kuRenderModelManager* recordingModels = nullptr;

void StartOnce() {
	static bool started = false;
	if (started) {
		return;
	}
	started = true;
	for (const char* rel : SHIPPED) {
		const std::string path = std::string(kuTestShippedBase()) + "/" + rel;
		FILE* f = fopen(path.c_str(), "rb");
		KuFuzzCheck(f != nullptr);
		std::string text;
		char buf[4096];
		for (size_t n; (n = fread(buf, 1, sizeof(buf), f)) > 0;) {
			text.append(buf, n);
		}
		fclose(f);
		KuFuzzCheck(fileSystem->WriteFile(rel, text.data(), static_cast<int>(text.size()), "fs_basepath") > 0);
	}
	realModels = renderModelManager;
	KuFuzzGameSetup setup;
	setup.defs =
	    "entityDef worldspawn { \"spawnclass\" \"kuWorldspawn\" }\n"
	    "entityDef plain { \"spawnclass\" \"kuSpawnableEntity\" }\n";
	setup.map =
	    "Version 2\n{\n\"classname\" \"worldspawn\"\n\"name\" \"world\"\n}\n"
	    "{\n\"classname\" \"plain\"\n\"name\" \"wp\"\n\"origin\" \"100 0 0\"\n\"call\" \"main\"\n}\n";
	// the figures load their skeleton through the real model manager
	setup.started = [] {
		recordingModels = renderModelManager;
		renderModelManager = realModels;
		renderModelManager->Init();
	};
	setup.stopping = [] {
		renderModelManager->Shutdown();
		renderModelManager = recordingModels;
	};
	KuFuzzStartGame(setup);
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

	kuPlayer* player = gameLocal.GetLocalPlayer();
	const kuFuzzSpawned spawned = KuFuzzSpawnAndExercise(
	    data, size, classes,
	    [player](kuEntity* ent, std::string rest) {
		    rest.resize(3, '\0');
		    if (player != nullptr && ent->IsType(kuAFEntity_Vehicle::Type)) {
			    player->usercmd.forwardMove = static_cast<signed char>(rest[0]);
			    player->usercmd.rightMove = static_cast<signed char>(rest[1]);
			    static_cast<kuAFEntity_Vehicle*>(ent)->Use(player);
		    }
		    if (ent->IsType(kuAFEntity_VehicleAutomated::Type)) {
			    ent->ProcessEvent(&EV_Vehicle_setVelocity, static_cast<float>(rest[0]));
			    ent->ProcessEvent(&EV_Vehicle_setTorque, static_cast<float>(rest[1]) * 100.0f);
			    ent->ProcessEvent(&EV_Vehicle_setSteeringSpeed, static_cast<float>(rest[2]));
			    ent->ProcessEvent(&EV_Vehicle_setWaypoint, gameLocal.FindEntity("wp"));
		    }
		    if (ent->IsType(kuAFEntity_ClawFourFingers::Type)) {
			    ent->ProcessEvent(&EV_SetFingerAngle, static_cast<float>(rest[2]));
		    }
		    for (int i = 0; i < 4; i++) {
			    gameLocal.previousTime = gameLocal.time;
			    gameLocal.time += 16;
			    ent->Think();
		    }
		    if (ent->IsType(kuAFEntity_ClawFourFingers::Type)) {
			    ent->ProcessEvent(&EV_StopFingers);
		    }
		    if (player != nullptr && ent->IsType(kuAFEntity_Vehicle::Type)) {
			    auto* vehicle = static_cast<kuAFEntity_Vehicle*>(ent);
			    if (vehicle->GetDriver() == player) {
				    vehicle->Use(player);
			    }
			    KuFuzzCheck(vehicle->GetWheelRadius() > 0.0f);
		    }
	    },
	    [](const kuException& e) {
		    KuFuzzAcceptSpawnError(e, {"kuAFEntity_", "kuClaw_FourFingers", "GetBodyId:", "GetBody:",
		                               "kuPhysics_AF::AddConstraint", "kuAFEntity_Base::LoadAF"});
	    });
	if (spawned.type == nullptr) {
		return 0;
	}
	kuEntity* ent = spawned.ent;
	if (player != nullptr && player->GetBindMaster() == ent && ent != nullptr) {
		player->Unbind();
	}
	KuFuzzSameOutcome::Check(data, size, KuFuzzSpawnOutcome(spawned));
	KuFuzzDeleteSpawned(ent);
	KuFuzzCheck(kuClass::NumObjects() == baseObjects);
	return 0;
}
