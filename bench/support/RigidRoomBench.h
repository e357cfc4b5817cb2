#ifndef BENCH_SUPPORT_RIGIDROOMBENCH_H
#define BENCH_SUPPORT_RIGIDROOMBENCH_H

// The rigid-body tests' box room as the collision world of a benchmark, with the engine's materials, the
// event system and the clip world up and the game clock at 1000.

#include <fstream>
#include <sstream>
#include <string>

#include "bench/support/BenchTable.h"
#include "cm/CollisionModel.h"
#include "framework/decls/DeclManager.h"
#include "framework/files/FileSystem.h"
#include "game/Event.h"
#include "game/Game_local.h"
#include "game/physics/tests/RigidBodyRoom.h"
#include "kulib/MapFile.h"

inline void kuBenchLoadRigidRoom(kuMapFile& mapFile) {
	std::ifstream in(kuBenchSource("base/materials/engine.mtr"), std::ios::binary);
	std::stringstream text;
	text << in.rdbuf();
	const std::string materials = text.str();
	fileSystem->WriteFile("materials/engine.mtr", materials.data(), static_cast<int>(materials.size()), "fs_basepath");
	const std::string map = kuRigidRoom::RoomMap();
	fileSystem->WriteFile("maps/rigidroom.map", map.data(), static_cast<int>(map.size()), "fs_basepath");
	declManager->Init();
	declManager->Init2();
	kuEvent::Init();
	kuClass::Init();
	mapFile.Parse("maps/rigidroom.map");
	collisionModelManager->LoadMap(&mapFile);
	gameLocal.clip.Init();
	gameLocal.time = 1000;
}

#endif
