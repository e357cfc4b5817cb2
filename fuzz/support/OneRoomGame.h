#ifndef FUZZ_SUPPORT_ONEROOMGAME_H
#define FUZZ_SUPPORT_ONEROOMGAME_H

// The game started once over a map of one room, with the test's own
// definitions and, where given, the collision models makeCollision makes on the
// first call; shut down at exit.

#include <cstdlib>
#include <cstring>

#include "cm/CollisionModel.h"
#include "framework/console/CVarSystem.h"
#include "framework/decls/DeclManager.h"
#include "framework/files/FileSystem.h"
#include "fuzz/support/Fuzz.h"
#include "game/Game_local.h"
#include "game/tests/support/RecordingManagers.h"
#include "game/tests/support/RoomWorld.h"

inline void KuFuzzStartOneRoomGame(const char* defs, kuCollisionModelManager* (*makeCollision)() = nullptr) {
	static bool started = false;
	if (started) {
		return;
	}
	started = true;
	static kuRecording::Managers* managers = nullptr;
	static kuRoomWorld* world = nullptr;
	static kuCollisionModelManager* ownCollision = nullptr;
	auto write = [](const char* path, const char* text) {
		KuFuzzCheck(fileSystem->WriteFile(path, text, static_cast<int>(strlen(text)), "fs_basepath") > 0);
	};
	write("script/vork_main.script", "float GAME_FPS;\nvoid vork_main() {\n}\n");
	write("def/fuzz.def", defs);
	write("maps/fuzzroom.map", "Version 2\n{\n\"classname\" \"worldspawn\"\n\"name\" \"world\"\n}\n");
	declManager->Init();
	declManager->Init2();
	cvarSystem->SetCVarBool("g_xp_bind_run_once", true);
	managers = new kuRecording::Managers;
	if (makeCollision != nullptr) {
		ownCollision = makeCollision();
		collisionModelManager = ownCollision;
	}
	world = new kuRoomWorld;
	world->AddRoom(kuVec3(-512, -512, -512), kuVec3(512, 512, 512));
	gameLocal.Init();
	gameLocal.InitFromNewMap("maps/fuzzroom.map", world, nullptr, -2, 0);
	atexit([] {
		gameLocal.Shutdown();
		delete world;
		delete managers;
		delete ownCollision;
		declManager->Shutdown();
	});
}

#endif
