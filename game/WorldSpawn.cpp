/*
 * Spawning publishes the entity as gameLocal.world, applies the map's settings, compiles the
 * script named after the map and queues a thread for its main function, then one for each function
 * that a key starting with call names. Restoring repeats the settings step and starts no threads.
 * Both removal events raise an error.
 */
#include "game/WorldSpawn.h"

#include "game/Game_local.h"
#include "game/SysCvar.h"
#include "game/player/Player.h"
#include "game/script/Script_Program.h"
#include "game/script/Script_Thread.h"
#include "kulib/FileSystem.h"
#include "kulib/Lib.h"

CLASS_DECLARATION(kuEntity, kuWorldspawn)
EVENT(EV_Remove, kuWorldspawn::Event_Remove)
EVENT(EV_SafeRemove, kuWorldspawn::Event_Remove)
END_CLASS

kuWorldspawn::~kuWorldspawn() {
	// A worldspawn that is not the current world must leave the pointer alone.
	if (gameLocal.world == this) {
		gameLocal.world = nullptr;
	}
}

void kuWorldspawn::ApplySettings() {
	// The default is passed as text, hence the va.
	const float gravity = spawnArgs.GetFloat("gravity", va("%f", 1066.0f));
	// in multiplayer the variable refuses changes (and says so) even to the value it has
	if (gravity != g_gravity.GetFloat()) {
		g_gravity.SetFloat(gravity);
	}
	if (spawnArgs.GetInt("no_stamina") != 0) {
		// for this map only: the value comes back at map shutdown
		kuPlayer::SetLevelCVar("pm_stamina", "0");
	}
}

void kuWorldspawn::Spawn() {
	gameLocal.world = this;
	ApplySettings();

	kuStr scriptName = gameLocal.GetMapName();
	scriptName.SetFileExtension(".script");
	if (kuLib::fileSystem->ReadFile(scriptName.c_str(), nullptr) > 0) {
		gameLocal.program.CompileFile(scriptName.c_str());
		const function_t* func = gameLocal.program.FindFunction("main");
		if (func != nullptr) {
			kuThread* thread = new kuThread(func);
			thread->DelayedStart(0);
		}
	}

	for (const kuKeyValue* kv = spawnArgs.MatchPrefix("call"); kv != nullptr; kv = spawnArgs.MatchPrefix("call", kv)) {
		const function_t* func = gameLocal.program.FindFunction(kv->GetValue().c_str());
		if (func == nullptr) {
			// Error must not return here, as the thread below would be built on a null function.
			gameLocal.Error("Function '%s' not found in script for '%s' key on worldspawn", kv->GetValue().c_str(),
			                kv->GetKey().c_str());
		}
		kuThread* thread = new kuThread(func);
		thread->DelayedStart(0);
	}
}

void kuWorldspawn::Save(kuSaveGame*) const {}

void kuWorldspawn::Restore(kuRestoreGame*) {
	// the restored program carries the map script already
	ApplySettings();
}

void kuWorldspawn::Event_Remove() {
	gameLocal.Error("Tried to remove world");
}
