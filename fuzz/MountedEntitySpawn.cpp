// Radio chatter, phantom objects, shockwaves, mounted objects and mounted weapons spawned from arbitrary
// dictionaries on a one-room map with a player and a few targets, activated by the player, left to think with
// attack held, then handed an arbitrary record of their own to restore over them and left to think again. The
// input is a class line (a class name), lines of "key value" (the first space splits them), and after a line
// "--" the record: 4 bytes (little-endian) giving the length of the string file that follows, then the state
// file. A spawn or a shot either works or raises one of the class's own game errors, a restore either reads
// through or fails with the reader's error; either way the entity and everything it spawned or started are
// deleted again and no object outlives them.

#include <cstring>
#include <set>
#include <string>

#include "fuzz/support/Fuzz.h"
#include "fuzz/support/GameErrors.h"
#include "fuzz/support/OneRoomGame.h"
#include "fuzz/support/PlayerRoom.h"
#include "fuzz/support/SaveInput.h"
#include "fuzz/support/SpawnArgs.h"
#include "game/Class.h"
#include "game/Game_local.h"
#include "game/SaveGame.h"
#include "game/menus/MenuHandler_HUD.h"
#include "game/player/Player.h"
#include "game/script/Script_Thread.h"
#include "game/world/Misc.h"

namespace {

const kuTypeInfo* const classes[] = {
    &kuFuncRadioChatter::Type,  &kuPhantomObjects::Type,    &kuShockwave::Type,
    &kuFuncMountedObject::Type, &kuFuncMountedWeapon::Type,
};

void StartOnce() {
	KuFuzzGameSetup setup;
	setup.script = KU_FUZZ_PLAYER_SCRIPT_OPENING "};\nvoid player_fuzz::init() {\n}\nvoid mounted() {\n}\n";
	setup.defs =
	    "entityDef worldspawn { \"spawnclass\" \"kuWorldspawn\" }\n"
	    "entityDef info_player_start { \"spawnclass\" \"kuPlayerStart\" }\n"
	    "entityDef player_vorkmarine { \"spawnclass\" \"kuPlayer\" \"scriptobject\" \"player_fuzz\" }\n"
	    "entityDef func_static { \"spawnclass\" \"kuStaticEntity\" }\n"
	    "entityDef moveable { \"spawnclass\" \"kuMoveable\" }\n"
	    "entityDef shot { \"spawnclass\" \"kuProjectile\" \"mass\" \"1\" }\n"
	    "entityDef plain { \"spawnclass\" \"kuSpawnableEntity\" }\n"
	    "entityDef damage_wave { \"damage\" \"5\" }\n";
	setup.map =
	    "Version 2\n{\n\"classname\" \"worldspawn\"\n\"name\" \"world\"\n}\n"
	    "{\n\"classname\" \"info_player_start\"\n\"origin\" \"0 0 0\"\n}\n"
	    "{\n\"classname\" \"func_static\"\n\"name\" \"turret\"\n\"origin\" \"0 0 64\"\n}\n"
	    "{\n\"classname\" \"moveable\"\n\"name\" \"crate\"\n\"origin\" \"64 0 0\"\n\"nodrop\" \"1\"\n}\n"
	    "{\n\"classname\" \"plain\"\n\"name\" \"aim\"\n\"origin\" \"100 0 0\"\n}\n";
	setup.bindRunOnce = false;
	setup.started = [] { gameLocal.SpawnPlayer(0); };
	KuFuzzStartGame(setup);
}

// The class's own records and those of its super classes below the entity base, super class first, each once.
void RestoreOwn(const kuTypeInfo* type, kuClass* obj, kuRestoreGame& restore) {
	if (type == nullptr || type == &kuEntity::Type) {
		return;
	}
	RestoreOwn(type->superType, obj, restore);
	if (type->superType != nullptr && type->superType->Restore == type->Restore) {
		return;
	}
	(obj->*(type->Restore))(&restore);
}

// A spawn's errors, and a mounted weapon's shot of something that is no projectile.
void AcceptError(const kuException& e) {
	if (strstr(e.GetError(), "' is not an kuProjectile") == nullptr) {
		KuFuzzAcceptSpawnError(e);
	}
}

// Activated by the player, then two thinks with attack held.
void Run(kuEntity* ent, kuPlayer* player) {
	ent->ProcessEvent(&EV_Activate, static_cast<kuEntity*>(player));
	player->usercmd.buttons = BUTTON_ATTACK;
	for (int i = 0; i < 2; i++) {
		gameLocal.time += 400;
		ent->Think();
	}
	player->usercmd.buttons = 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
	KuFuzzReset();
	if (size > (1 << 16)) {
		return 0;
	}
	StartOnce();
	kuPlayer* player = static_cast<kuPlayer*>(gameLocal.entities[0]);
	KuFuzzCheck(player != nullptr && player->IsType(kuPlayer::Type));
	player->health = 100;
	const int baseObjects = kuClass::NumObjects();
	const int baseTime = gameLocal.time;
	const std::set<const kuEntity*> before = KuFuzzSpawnedEntities();
	std::set<const kuThread*> threads;
	for (int i = 0; i < kuThread::GetThreads().Num(); i++) {
		threads.insert(kuThread::GetThreads()[i]);
	}

	const kuFuzzSpawned spawned = KuFuzzSpawnAndExercise(
	    data, size, classes, [player](kuEntity* ent, const std::string&) { Run(ent, player); }, AcceptError);
	if (spawned.type == nullptr) {
		return 0;
	}
	const kuTypeInfo* type = spawned.type;
	kuEntity* ent = spawned.ent;
	const std::string& record = spawned.rest;
	KuFuzzSaveParts parts;
	if (ent != nullptr &&
	    KuFuzzSplitSave(reinterpret_cast<const uint8_t*>(record.data()), record.size(), 1 << 16, parts)) {
		kuFile_Memory stringFile("strings", parts.strings, parts.stringBytes);
		kuFile_Memory stateFile("state", parts.state, parts.stateBytes);
		kuRestoreGame restore(&stateFile, &stringFile, SAVEGAME_VERSION);
		try {
			RestoreOwn(type, ent, restore);
		} catch (const kuException&) {
			// the reader's error: what was read stays, and must think safely
		}
		try {
			Run(ent, player);
		} catch (const kuException& e) {
			AcceptError(e);
		}
	}

	// the player leaves the mount before it goes: what is bound to a removed entity goes with it
	player->Unbind();
	player->mountedObject = nullptr;
	if (player->hudManager != nullptr) {
		player->hudManager->radioMessage = false;
	}
	KuFuzzDeleteSpawned(ent);
	// what a weapon fired goes too, and what a mount started
	KuFuzzDeleteEntitiesBut(before);
	for (int i = kuThread::GetThreads().Num() - 1; i >= 0; i--) {
		if (threads.count(kuThread::GetThreads()[i]) == 0) {
			delete kuThread::GetThreads()[i];
		}
	}
	KuFuzzDeleteEffects();
	gameLocal.time = baseTime;
	KuFuzzCheck(kuClass::NumObjects() == baseObjects);
	return 0;
}
