#ifndef GAME_TESTS_SUPPORT_GAMESAVES_H
#define GAME_TESTS_SUPPORT_GAMESAVES_H

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "framework/files/File.h"
#include "framework/files/File_SaveGame.h"
#include "game/Class.h"
#include "game/Game_local.h"
#include "game/SaveGame.h"
#include "game/tests/support/SaveBytes.h"
#include "kulib/Common.h"
#include "kulib/Dict.h"
#include "kulib/Heap.h"
#include "tests/support/TestCommon.h"

// The running game saved to bytes, and restores of it and spawns under failing allocations.
namespace kuGameSaves {

using kuSaveBytes::bytes_t;

struct save_t {
	bytes_t state;  // compressed, as the save folder holds it
	bytes_t strings;
};

inline save_t Save() {
	kuFile_Memory state("state");
	kuFile_Memory strings("strings");
	kuFile_SaveGamePipelined pipe;
	EXPECT_TRUE(pipe.OpenForWriting(&state));
	gameLocal.SaveGame(&pipe, &strings);
	EXPECT_TRUE(pipe.Finish());
	return {kuSaveBytes::Bytes(state), kuSaveBytes::Bytes(strings)};
}

// The save restored into a freshly started game over the map and render world given; whether it loaded.
inline bool RestoreInto(const save_t& save, const char* mapName, kuRenderWorld* world) {
	gameLocal.Shutdown();
	gameLocal.Init();
	kuFile_Memory state("state", reinterpret_cast<const char*>(save.state.data()), static_cast<int>(save.state.size()));
	kuFile_Memory strings("strings", reinterpret_cast<const char*>(save.strings.data()),
	                      static_cast<int>(save.strings.size()));
	return gameLocal.InitFromSaveGame(mapName, world, nullptr, &state, &strings, SAVEGAME_VERSION);
}

// Restores the save into a freshly started game through restore, with the n-th allocation failing for
// n = 1, 2, ... until a restore runs through; after each the map's shut-down must leave no entity and
// no object behind, and the last one must succeed.
inline void ExpectOutOfMemoryRestoresLeaveNothing(const save_t& save,
                                                  const std::function<bool(kuFile* state, kuFile* strings)>& restore) {
	const int baseObjects = kuClass::NumObjects();
	int failures = 0;
	for (int n = 1; n < 100000; n++) {
		gameLocal.Shutdown();
		gameLocal.Init();
		kuFile_Memory state("state", reinterpret_cast<const char*>(save.state.data()),
		                    static_cast<int>(save.state.size()));
		kuFile_Memory strings("strings", reinterpret_cast<const char*>(save.strings.data()),
		                      static_cast<int>(save.strings.size()));
		Mem_TestFailAllocation(n);
		bool restored = false;
		std::string error;
		try {
			restored = restore(&state, &strings);
		} catch (const kuException& e) {
			error = e.GetError();
		} catch (const kuTestFatalError& e) {
			error = e.text;
		}
		const bool failed = Mem_TestAllocationFailed();
		Mem_TestFailAllocation(0);
		gameLocal.MapShutdown();
		for (int i = 0; i < MAX_GENTITIES; i++) {
			ASSERT_EQ(gameLocal.entities[i], nullptr) << n;
		}
		ASSERT_EQ(kuClass::NumObjects(), baseObjects) << n << " " << error;
		if (!failed) {
			EXPECT_TRUE(restored) << error;
			break;
		}
		failures++;
	}
	EXPECT_GT(failures, 0);
}

// An entity class to spawn with its keys.
struct spawnKind_t {
	const kuTypeInfo* type;
	std::vector<std::pair<const char*, const char*>> keys;
};

inline kuDict SpawnArgs(const spawnKind_t& kind) {
	kuDict args;
	for (const auto& kv : kind.keys) {
		args.Set(kv.first, kv.second);
	}
	return args;
}

// Spawns each kind with the n-th allocation failing for n = 1, 2, ... until a spawn runs through; after
// each the entity's deletion and then cleanup (when given) must leave no object behind.
inline void ExpectOutOfMemorySpawnsLeaveNothing(const std::vector<spawnKind_t>& kinds,
                                                const std::function<void()>& cleanup = {}) {
	const int baseObjects = kuClass::NumObjects();
	for (const spawnKind_t& kind : kinds) {
		SCOPED_TRACE(kind.type->classname);
		for (int n = 1; n < 100000; n++) {
			kuDict args = SpawnArgs(kind);
			Mem_TestFailAllocation(n);
			kuEntity* ent = nullptr;
			try {
				ent = gameLocal.SpawnEntityType(*kind.type, &args);
			} catch (const kuException&) {
			} catch (const kuTestFatalError&) {
			}
			const bool failed = Mem_TestAllocationFailed();
			Mem_TestFailAllocation(0);
			delete ent;
			if (cleanup) {
				cleanup();
			}
			ASSERT_EQ(kuClass::NumObjects(), baseObjects) << n;
			if (!failed) {
				break;
			}
		}
	}
}

}  // namespace kuGameSaves

#endif
