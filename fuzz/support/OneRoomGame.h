#ifndef FUZZ_SUPPORT_ONEROOMGAME_H
#define FUZZ_SUPPORT_ONEROOMGAME_H

// The game started once over a map the target describes, by default one room
// with the test's own definitions under the recording managers; shut down at
// exit.

#include <cstdlib>
#include <cstring>
#include <string>

#include "cm/CollisionModel.h"
#include "framework/console/CVarSystem.h"
#include "framework/decls/DeclManager.h"
#include "framework/files/FileSystem.h"
#include "fuzz/support/Fuzz.h"
#include "game/Game_local.h"
#include "game/tests/support/RecordingManagers.h"
#include "game/tests/support/RoomWorld.h"
#include "renderer/models/ModelManager.h"

// The main script every game needs, for scripts that add their objects after it.
#define KU_FUZZ_MAIN_SCRIPT "float GAME_FPS;\nvoid vork_main() {\n}\n"

// What the game is started over. Empty texts write no file; null functions keep the default.
struct KuFuzzGameSetup {
	std::string script = KU_FUZZ_MAIN_SCRIPT;
	std::string defs;
	std::string materials;  // "materials/fuzz.mtr"
	std::string particles;  // "particles/fuzz.prt"
	const char* mapName = "maps/fuzzroom.map";
	std::string map = "Version 2\n{\n\"classname\" \"worldspawn\"\n\"name\" \"world\"\n}\n";
	bool bindRunOnce = true;     // sets "g_xp_bind_run_once"
	bool realCollision = false;  // the map's brushes collide; otherwise the recording collision stands in
	kuCollisionModelManager* (*makeCollision)() = nullptr;  // deleted at exit
	kuRenderModelManager* (*makeModels)() = nullptr;        // deleted at exit
	kuRoomWorld* (*makeWorld)() = nullptr;                  // one room of 1024 units when null
	void (*started)() = nullptr;                            // after the map is in
	void (*stopping)() = nullptr;                           // before the game shuts down
};

inline void KuFuzzStartGame(const KuFuzzGameSetup& setup) {
	static bool started = false;
	static int spawnCountAtStart = 0;
	static int entitiesAtStart = 0;
	if (started) {
		// A long run spawns past the spawn count's 20 bits, which only a map load starts again, and every spawn
		// then fails; with every entity of the inputs before gone, the count goes back to where the map left it.
		if (gameLocal.spawnCount > MAX_SPAWN_COUNT / 2 && gameLocal.spawnedEntities.Num() == entitiesAtStart) {
			gameLocal.spawnCount = spawnCountAtStart;
		}
		return;
	}
	started = true;
	static kuRecording::Managers* managers = nullptr;
	static kuRoomWorld* world = nullptr;
	static kuCollisionModelManager* ownCollision = nullptr;
	static kuRenderModelManager* ownModels = nullptr;
	static void (*stopping)() = nullptr;
	auto write = [](const char* path, const std::string& text) {
		if (!text.empty()) {
			KuFuzzCheck(fileSystem->WriteFile(path, text.data(), static_cast<int>(text.size()), "fs_basepath") > 0);
		}
	};
	write("script/vork_main.script", setup.script);
	write("def/fuzz.def", setup.defs);
	write("materials/fuzz.mtr", setup.materials);
	write("particles/fuzz.prt", setup.particles);
	write(setup.mapName, setup.map);
	declManager->Init();
	declManager->Init2();
	if (setup.bindRunOnce) {
		cvarSystem->SetCVarBool("g_xp_bind_run_once", true);
	}
	kuCollisionModelManager* realCollision = collisionModelManager;
	managers = new kuRecording::Managers;
	if (setup.realCollision) {
		collisionModelManager = realCollision;
	}
	if (setup.makeCollision != nullptr) {
		ownCollision = setup.makeCollision();
		collisionModelManager = ownCollision;
	}
	if (setup.makeModels != nullptr) {
		ownModels = setup.makeModels();
		renderModelManager = ownModels;
	}
	if (setup.makeWorld != nullptr) {
		world = setup.makeWorld();
	} else {
		world = new kuRoomWorld;
		world->AddRoom(kuVec3(-512, -512, -512), kuVec3(512, 512, 512));
	}
	gameLocal.Init();
	gameLocal.InitFromNewMap(setup.mapName, world, nullptr, -2, 0);
	if (setup.started != nullptr) {
		setup.started();
	}
	spawnCountAtStart = gameLocal.spawnCount;
	entitiesAtStart = gameLocal.spawnedEntities.Num();
	stopping = setup.stopping;
	atexit([] {
		if (stopping != nullptr) {
			stopping();
		}
		gameLocal.Shutdown();
		delete world;
		delete managers;
		delete ownCollision;
		delete ownModels;
		declManager->Shutdown();
	});
}

// The game's clocks and random numbers, kept once and given back to each input by a target that keeps its
// game between inputs: an input's times, thinks and draws would otherwise run on from where the inputs before
// left them, and an input would not end as it did alone.
struct KuFuzzGameClocks {
	int time = 0;
	int previousTime = 0;
	int realClientTime = 0;
	int frameNumber = 0;
	timeState_t fast = {};
	timeState_t slow = {};
	int seed = 0;

	void Keep() {
		time = gameLocal.time;
		previousTime = gameLocal.previousTime;
		realClientTime = gameLocal.realClientTime;
		frameNumber = gameLocal.frameNumber;
		fast = gameLocal.fastTimeGroup;
		slow = gameLocal.slowTimeGroup;
		seed = gameLocal.random.GetSeed();
	}
	void GiveBack() const {
		gameLocal.time = time;
		gameLocal.previousTime = previousTime;
		gameLocal.realClientTime = realClientTime;
		gameLocal.frameNumber = frameNumber;
		gameLocal.fastTimeGroup = fast;
		gameLocal.slowTimeGroup = slow;
		gameLocal.random.SetSeed(seed);
	}
};

// Gives the game the clocks and random numbers it had at the first call.
inline void KuFuzzSetBackClocks() {
	static KuFuzzGameClocks clocks;
	static bool kept = false;
	if (!kept) {
		clocks.Keep();
		kept = true;
	}
	clocks.GiveBack();
}

// One room with the test's own definitions and, where given, the collision
// models makeCollision makes on the first call.
inline void KuFuzzStartOneRoomGame(const char* defs, kuCollisionModelManager* (*makeCollision)() = nullptr) {
	KuFuzzGameSetup setup;
	setup.defs = defs;
	setup.makeCollision = makeCollision;
	KuFuzzStartGame(setup);
}

#endif
