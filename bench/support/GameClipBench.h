#ifndef BENCH_SUPPORT_GAMECLIPBENCH_H
#define BENCH_SUPPORT_GAMECLIPBENCH_H

// The main of a game benchmark that runs its entities through the generated
// collision map: the event and class systems, the map loaded as the world's
// collision and the game's clip, and all of it shut down again after the runs.

#include <cstdio>

#include "bench/support/CollisionBenchMap.h"
#include "bench/support/RatioReporter.h"
#include "cm/CollisionModel.h"
#include "framework/decls/DeclManager.h"
#include "game/Class.h"
#include "game/Event.h"
#include "game/Game_local.h"
#include "game/physics/Clip.h"
#include "kulib/MapFile.h"
#include "renderer/images/Image.h"
#include "tests/support/TestCommon.h"

// Runs the registered benchmarks with the map made from materialFile and map (see
// kuBenchCollisionMap) and reports their ratios under title; 1 when the map could not be made.
inline int kuBenchGameClipMain(int argc, char** argv, const char* materialFile, const char* map, const char* title,
                               int nameWidth) {
	// Static, as the collision manager keeps pointing at it until it frees the map.
	static kuMapFile mapFile;
	kuTestStartServices();
	kuEvent::Init();
	kuClass::Init();
	if (!kuBenchCollisionMap(mapFile, materialFile, map)) {
		fprintf(stderr, "the benchmark map could not be made\n");
		return 1;
	}
	collisionModelManager->LoadMap(&mapFile);
	gameLocal.clip.Init();
	gameLocal.time = 1000;
	const int result = kuBenchRatioMain(argc, argv, title, nameWidth);
	gameLocal.clip.Shutdown();
	collisionModelManager->FreeMap();
	kuClipModel::ClearTraceModelCache();
	declManager->Shutdown();
	globalImages->Shutdown();
	kuClass::Shutdown();
	kuEvent::Shutdown();
	kuTestStopServices();
	return result;
}

#endif
