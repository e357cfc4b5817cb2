#ifndef FUZZ_SUPPORT_CLIPWORLD_H
#define FUZZ_SUPPORT_CLIPWORLD_H

#include <cstdlib>

#include "framework/decls/DeclManager.h"
#include "game/Class.h"
#include "game/Event.h"
#include "game/Game_local.h"
#include "game/physics/Clip.h"
#include "game/tests/support/RecordingManagers.h"

// Events, classes, decls and the clip world, once for the program; names in a save load nothing, as the collision
// model manager answers every one with "no model".
inline void KuFuzzStartClipWorld() {
	static kuRecording::CollisionModels collisionModels;
	static bool started = false;
	if (started) {
		return;
	}
	started = true;
	collisionModelManager = &collisionModels;
	kuEvent::Init();
	kuClass::Init();
	declManager->Init();
	declManager->Init2();
	gameLocal.clip.Init();
	atexit([] {
		gameLocal.clip.Shutdown();
		kuClipModel::ClearTraceModelCache();
		declManager->Shutdown();
	});
}

#endif
