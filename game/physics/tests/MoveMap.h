#ifndef GAME_PHYSICS_TESTS_MOVEMAP_H
#define GAME_PHYSICS_TESTS_MOVEMAP_H

// The shipped movement test map (tools/make_move_map.py) loaded as the
// collision world, and entities owning a player or a monster physics object
// driven tick by tick at a chosen tick rate. The numbers here are the map's.

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "framework/files/FileSystem.h"
#include "game/Entity.h"
#include "game/Game_local.h"
#include "game/ai/Actor.h"
#include "game/physics/Clip.h"
#include "game/physics/Physics_Monster.h"
#include "game/physics/Physics_Player.h"
#include "game/tests/GameTestSupport.h"
#include "kulib/MapFile.h"
#include "kulib/geometry/TraceModel.h"
#include "renderer/materials/Material.h"

class kuMovePlayerProbe : public kuEntity {
public:
	CLASS_PROTOTYPE(kuMovePlayerProbe);
	kuPhysics_Player phys;
	~kuMovePlayerProbe() override { SetPhysics(nullptr); }
	void ApplyImpulse(kuEntity*, int id, const kuVec3& point, const kuVec3& impulse) override {
		GetPhysics()->ApplyImpulse(id, point, impulse);
	}
};

class kuMoveMonsterProbe : public kuActor {
public:
	CLASS_PROTOTYPE(kuMoveMonsterProbe);
	kuPhysics_Monster phys;
	~kuMoveMonsterProbe() override { SetPhysics(nullptr); }
	void ApplyImpulse(kuEntity*, int id, const kuVec3& point, const kuVec3& impulse) override {
		GetPhysics()->ApplyImpulse(id, point, impulse);
	}
};

namespace kuMoveMap {

const float GRAVITY = 1066.0f;
// Boxes come to rest this close above a floor (the collision keeps them off it).
const float REST = 0.5f;
const int PLAYER_CLIPMASK = CONTENTS_SOLID | CONTENTS_PLAYERCLIP | CONTENTS_BODY;
const int MONSTER_CLIPMASK = CONTENTS_SOLID | CONTENTS_MONSTERCLIP | CONTENTS_BODY;

// lanes of the map (floor top at z = 0)
const float STAIRS_Y = 192.0f;   // steps of 16 from x 128, landing z 48 at x 224..384, down again to 448
const float TALL_Y = 384.0f;     // a block 24 high at x 128..256
const float RAMP_Y = -192.0f;    // walkable ramp x 128..256 up to z 96
const float STEEP_Y = -400.0f;   // steep ramp x 128..224 up to z 128
const float LADDER_X = -240.0f;  // the ladder face (normal +x) at y -64..64, up to z 192
const float POOL_X0 = 640.0f;    // water 48 deep at x 640..896, y -64..64
const float LEDGE_X = 896.0f;    // a ledge 18 high from there to x 1024
const kuVec3 LOW_CEILING(-320.0f, 192.0f, 0.0f);  // a slab 50 above the floor at x -384..-256, y 128..256
const kuVec3 SLICK(-384.0f, -416.0f, 0.0f);       // slick floor at x -512..-256, y -512..-320

inline std::string ReadFile(const char* path) {
	std::ifstream in(path, std::ios::binary);
	std::stringstream text;
	text << in.rdbuf();
	return text.str();
}

inline void CopyToGameFolder(const char* from, const char* to) {
	const std::string body = ReadFile(from);
	ASSERT_FALSE(body.empty()) << from;
	ASSERT_EQ(fileSystem->WriteFile(to, body.data(), static_cast<int>(body.size()), "fs_basepath"),
	          static_cast<int>(body.size()));
}

// The environment's step before the declarations: the engine's and the map's materials, and the map.
inline void CopyMoveFiles() {
	CopyEngineMaterials();
	CopyToGameFolder("base/materials/move.mtr", "materials/move.mtr");
	CopyToGameFolder("base/maps/game/testmove.map", "maps/game/testmove.map");
}

// Game time after n ticks at hz ticks a second, as the game counts it.
inline int TickTime(int n, int hz) {
	return static_cast<int>(static_cast<int64_t>(n) * 1000 / hz);
}

class MoveMapTest : public testing::Test {
protected:
	kuMapFile mapFile;
	int hz = 60;
	int tick = 0;

	void SetUp() override {
		ASSERT_TRUE(mapFile.Parse("maps/game/testmove.map"));
		collisionModelManager->LoadMap(&mapFile);
		gameLocal.clip.Init();
		gameLocal.previousTime = 0;
		gameLocal.time = 0;
		tick = 0;
	}
	void TearDown() override {
		gameLocal.clip.Shutdown();
		collisionModelManager->FreeMap();
	}

	std::unique_ptr<kuMovePlayerProbe> Player(const kuVec3& origin, const kuVec3& facing = kuVec3(1, 0, 0)) {
		auto ent = std::make_unique<kuMovePlayerProbe>();
		gameLocal.RegisterEntity(ent.get(), -1, kuDict());
		ent->SetPhysics(&ent->phys);
		kuPhysics_Player& p = ent->phys;
		p.SetClipModel(new kuClipModel(kuTraceModel(kuBounds(kuVec3(-16, -16, 0), kuVec3(16, 16, 74)))), 1.0f);
		p.SetContents(CONTENTS_BODY);
		p.SetClipMask(PLAYER_CLIPMASK);
		p.SetMass(100.0f);
		p.SetGravity(kuVec3(0, 0, -GRAVITY));
		p.SetSpeed(140.0f, 80.0f);
		p.SetMaxStepHeight(16.0f);
		p.SetMaxJumpHeight(48.0f);
		// dropped from just above, so that it comes to rest on the floor instead of starting in it
		p.SetOrigin(origin + kuVec3(0, 0, 1));
		for (int i = 0; i < 4 || (i < 40 && !p.IsWalking() && p.GetWaterLevel() == WATERLEVEL_NONE); i++) {
			Step(p, 0, 0, 0, facing);
		}
		// what is left of the fall would turn into speed along the floor at the first step
		p.SetLinearVelocity(vec3_origin);
		return ent;
	}

	std::unique_ptr<kuMoveMonsterProbe> Monster(const kuVec3& origin) {
		auto ent = std::make_unique<kuMoveMonsterProbe>();
		gameLocal.RegisterEntity(ent.get(), -1, kuDict());
		ent->SetPhysics(&ent->phys);
		kuPhysics_Monster& p = ent->phys;
		p.SetClipModel(new kuClipModel(kuTraceModel(kuBounds(kuVec3(-16, -16, 0), kuVec3(16, 16, 68)))), 1.0f);
		p.SetContents(CONTENTS_BODY);
		p.SetClipMask(MONSTER_CLIPMASK);
		p.SetMass(200.0f);
		p.SetGravity(kuVec3(0, 0, -GRAVITY));
		p.SetOrigin(origin + kuVec3(0, 0, 1));
		return ent;
	}

	// The length of the next tick; the game clock moves on.
	int NextTick() {
		const int step = TickTime(tick + 1, hz) - TickTime(tick, hz);
		tick++;
		gameLocal.previousTime = gameLocal.time;
		gameLocal.time = TickTime(tick, hz);
		return step;
	}

	// One tick of the player with this input, looking along forward.
	void Step(kuPhysics_Player& p, int forwardMove, int rightMove, int buttons, const kuVec3& forward) {
		usercmd_t cmd{};
		cmd.forwardMove = static_cast<int8_t>(forwardMove);
		cmd.rightMove = static_cast<int8_t>(rightMove);
		cmd.buttons = static_cast<uint8_t>(buttons);
		p.SetPlayerInput(cmd, forward);
		const int step = NextTick();
		p.Evaluate(step, gameLocal.time);
	}

	// Ticks for the seconds given.
	int Ticks(float seconds) const { return static_cast<int>(seconds * static_cast<float>(hz) + 0.5f); }
};

}  // namespace kuMoveMap

#endif
