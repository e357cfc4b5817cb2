#ifndef GAME_TESTS_SUPPORT_PROJECTILEGAME_H
#define GAME_TESTS_SUPPORT_PROJECTILEGAME_H

// The probe game for projectile tests: the probe calls of the sounds a
// projectile makes, projectiles made from their definitions with keys on top,
// ticks, what is still alive and what the probes recorded, and runs swept with
// each allocation failing in turn.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "framework/decls/DeclManager.h"
#include "game/Class.h"
#include "game/Entity.h"
#include "game/Game_local.h"
#include "game/tests/support/ProbeGame.h"
#include "tests/support/TestCommon.h"

namespace kuProbe {

// The probe call of an entity's sound key that is set: "Sound <key> ch=<channel>"; false, and no call,
// when the key is empty.
inline bool LogKeySound(const kuEntity& ent, const char* soundName, int channel) {
	if (ent.spawnArgs.GetString(soundName)[0] == '\0') {
		return false;
	}
	Calls().push_back(std::string("Sound ") + soundName + " ch=" + std::to_string(channel));
	return true;
}

// The probe call of a sound shader started: "Shader <name> ch=<channel>", "-" for none.
inline void LogShader(const kuSoundShader* shader, int channel) {
	Calls().push_back(std::string("Shader ") +
	                  (shader != nullptr ? reinterpret_cast<const kuDecl*>(shader)->GetName() : "-") +
	                  " ch=" + std::to_string(channel));
}

using Keys = std::vector<std::pair<const char*, const char*>>;

class ProjectileGameTest : public GameTest {
protected:
	// The entity of the definition with these keys on top; expects one of T.
	template <class T>
	T* Make(const char* def, const Keys& keys = {}) {
		kuDict args;
		args.Set("classname", def);
		for (const auto& kv : keys) {
			args.Set(kv.first, kv.second);
		}
		kuEntity* ent = nullptr;
		gameLocal.SpawnEntityDef(args, &ent, true);
		EXPECT_NE(ent, nullptr);
		EXPECT_TRUE(ent == nullptr || ent->IsType(T::Type));
		return static_cast<T*>(ent);
	}
	void Tick(int n = 1) {
		for (int i = 0; i < n; i++) {
			gameLocal.RunFrame(cmds, ret);
		}
	}
	static bool Alive(const kuEntity* ent) {
		for (int i = 0; i < MAX_GENTITIES; i++) {
			if (gameLocal.entities[i] == ent) {
				return true;
			}
		}
		return false;
	}
	// The probe calls that begin with the prefix.
	static int CountOf(const std::string& prefix) {
		int n = 0;
		for (const std::string& c : Calls()) {
			n += c.compare(0, prefix.size(), prefix) == 0 ? 1 : 0;
		}
		return n;
	}
	// Expects run to succeed once, which parses the declarations it names as a game does, and then, run
	// again with each allocation failing in turn, to fail more than once and leave no object or spawned
	// entity behind.
	static void ExpectFailingAllocationsLeaveNothing(const std::function<bool()>& run) {
		ASSERT_TRUE(run());
		const int baseObjects = kuClass::NumObjects();
		const int baseSpawned = gameLocal.spawnedEntities.Num();
		EXPECT_GT(kuTestSweepAllocationFailures(run), 1);
		EXPECT_EQ(kuClass::NumObjects(), baseObjects);
		EXPECT_EQ(gameLocal.spawnedEntities.Num(), baseSpawned);
	}
};

}  // namespace kuProbe

#endif
