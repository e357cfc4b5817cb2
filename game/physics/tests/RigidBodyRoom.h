#ifndef GAME_PHYSICS_TESTS_RIGIDBODYROOM_H
#define GAME_PHYSICS_TESTS_RIGIDBODYROOM_H

// A closed box room of brushes loaded as the collision world, and registered
// entities that each own one rigid body, for the rigid-body and force tests
// and the benchmark. Debug texts drawn into the game's render world are kept.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "framework/files/FileSystem.h"
#include "game/Entity.h"
#include "game/Game_local.h"
#include "game/physics/Clip.h"
#include "game/physics/Physics_RigidBody.h"
#include "game/tests/support/RoomWorld.h"
#include "kulib/MapFile.h"

class kuRigidProbe : public kuEntity {
public:
	CLASS_PROTOTYPE(kuRigidProbe);
	kuPhysics_RigidBody body;
	void Spawn() {}
	// as the entity layer does: the impulse goes to the physics
	void ApplyImpulse(kuEntity*, int id, const kuVec3& point, const kuVec3& impulse) override {
		GetPhysics()->ApplyImpulse(id, point, impulse);
	}
	// the relative velocities of the collisions it was asked about; stops answers them
	bool Collide(const trace_s& collision, const kuVec3& velocity) override {
		collided.push_back(velocity);
		traces.push_back(collision);
		return stops;
	}
	bool stops = false;
	std::vector<kuVec3> collided;
	std::vector<trace_s> traces;
};

CLASS_DECLARATION(kuEntity, kuRigidProbe)
END_CLASS

namespace kuRigidRoom {

// The room's inside: x and y within ±WALL, z from FLOOR to CEILING.
const float WALL = 256.0f;
const float FLOOR = 0.0f;
const float CEILING = 512.0f;
const float THICK = 16.0f;
const float GRAVITY = 1066.0f;

inline std::string Brush(const kuVec3& lo, const kuVec3& hi) {
	const char* tex = " ( ( 0.0078125 0 0 ) ( 0 0.0078125 0 ) ) \"_white\" 0 0 0\n";
	std::string s = " {\n  brushDef3\n  {\n";
	for (int axis = 0; axis < 3; axis++) {
		float n[3] = {0, 0, 0};
		n[axis] = 1;
		s += "   ( " + std::to_string(n[0]) + " " + std::to_string(n[1]) + " " + std::to_string(n[2]) + " " +
		     std::to_string(-hi[axis]) + " )" + tex;
		n[axis] = -1;
		s += "   ( " + std::to_string(n[0]) + " " + std::to_string(n[1]) + " " + std::to_string(n[2]) + " " +
		     std::to_string(lo[axis]) + " )" + tex;
	}
	return s + "  }\n }\n";
}

inline std::string RoomMap() {
	const float w = WALL, t = THICK;
	std::string s = "Version 2\n{\n\"classname\" \"worldspawn\"\n";
	s += Brush(kuVec3(-w - t, -w - t, FLOOR - t), kuVec3(w + t, w + t, FLOOR));
	s += Brush(kuVec3(-w - t, -w - t, CEILING), kuVec3(w + t, w + t, CEILING + t));
	s += Brush(kuVec3(-w - t, -w - t, FLOOR), kuVec3(-w, w + t, CEILING));
	s += Brush(kuVec3(w, -w - t, FLOOR), kuVec3(w + t, w + t, CEILING));
	s += Brush(kuVec3(-w, -w - t, FLOOR), kuVec3(w, -w, CEILING));
	s += Brush(kuVec3(-w, w, FLOOR), kuVec3(w, w + t, CEILING));
	return s + "}\n";
}

// Keeps the debug texts, and the lines and arrows as "line|arrow color start end".
class TextWorld : public kuRoomWorld {
public:
	std::vector<std::string> texts;
	std::vector<std::string> lines;
	void DrawTextA(const char* text, const kuVec3&, float, const kuVec4&, const kuMat3&, const int, const int,
	               bool) override {
		texts.push_back(text);
	}
	void DebugLine(const kuVec4& color, const kuVec3& start, const kuVec3& end, const int, const bool) override {
		lines.push_back(va("line %s %s %s", color.ToString(1), start.ToString(3), end.ToString(3)));
	}
	void DebugArrow(const kuVec4& color, const kuVec3& start, const kuVec3& end, int, const int) override {
		lines.push_back(va("arrow %s %s %s", color.ToString(1), start.ToString(3), end.ToString(3)));
	}
};

// The collision response on its own.
class ExposedBody : public kuPhysics_RigidBody {
public:
	bool Impulse(const trace_s& collision, kuVec3& impulse) { return CollisionImpulse(collision, impulse); }
};

inline std::unique_ptr<kuRigidProbe> Spawned() {
	auto ent = std::make_unique<kuRigidProbe>();
	gameLocal.RegisterEntity(ent.get(), -1, kuDict());
	ent->SetPhysics(&ent->body);
	return ent;
}

// A box body at the origin given, in the room.
inline std::unique_ptr<kuRigidProbe> Body(const kuBounds& bounds, const kuVec3& origin) {
	auto ent = Spawned();
	ent->body.SetGravity(kuVec3(0, 0, -GRAVITY));
	ent->body.SetOrigin(origin);
	ent->body.SetClipModel(new kuClipModel(kuTraceModel(bounds)), 1.0f);
	return ent;
}

// The 200 boxes of the scene, two layers of 10 by 10 above the floor, each turned its own way.
inline std::vector<std::unique_ptr<kuRigidProbe>> TwoHundredBoxes() {
	std::vector<std::unique_ptr<kuRigidProbe>> boxes;
	for (int i = 0; i < 200; i++) {
		const int layer = i / 100, row = (i % 100) / 10, column = i % 10;
		const kuVec3 at(-200 + 44 * column + 11 * layer, -200 + 44 * row + 11 * layer, 40 + 60 * layer);
		auto b = Body(kuBounds(kuVec3(-8, -8, -8), kuVec3(8, 8, 8)), at);
		b->body.SetAxis(kuAngles(static_cast<float>(i % 7) * 4, static_cast<float>(i % 11) * 8, 0).ToMat3());
		boxes.push_back(std::move(b));
	}
	return boxes;
}

// Steps the thinking bodies on the game clock until none moves or the steps run out; how many still move.
inline int Settle(std::vector<std::unique_ptr<kuRigidProbe>>& boxes, int maxSteps, int* steps = nullptr) {
	int moving = static_cast<int>(boxes.size()), step = 0;
	for (; moving > 0 && step < maxSteps; step++) {
		gameLocal.previousTime = gameLocal.time;
		gameLocal.time += 16;
		moving = 0;
		for (auto& b : boxes) {
			if (b->thinkFlags & TF_PHYSICS) {
				b->body.Evaluate(16, gameLocal.time);
			}
			moving += b->body.IsAtRest() ? 0 : 1;
		}
	}
	if (steps != nullptr) {
		*steps = step;
	}
	return moving;
}

inline void ExpectVec(const kuVec3& a, const kuVec3& b, float tolerance = 1e-3f) {
	for (int i = 0; i < 3; i++) {
		EXPECT_NEAR(a[i], b[i], tolerance) << "component " << i;
	}
}

class RoomTest : public testing::Test {
protected:
	kuMapFile mapFile;
	TextWorld room;
	kuRenderWorld* previousWorld = nullptr;

	void SetUp() override {
		const std::string text = RoomMap();
		ASSERT_EQ(
		    fileSystem->WriteFile("maps/rigidroom.map", text.data(), static_cast<int>(text.size()), "fs_basepath"),
		    static_cast<int>(text.size()));
		ASSERT_TRUE(mapFile.Parse("maps/rigidroom.map"));
		collisionModelManager->LoadMap(&mapFile);
		gameLocal.clip.Init();
		previousWorld = gameLocal.gameRenderWorld;
		gameLocal.gameRenderWorld = &room;
		gameLocal.previousTime = 984;
		gameLocal.time = 1000;
	}
	void TearDown() override {
		gameLocal.gameRenderWorld = previousWorld;
		gameLocal.clip.Shutdown();
		collisionModelManager->FreeMap();
	}
};

}  // namespace kuRigidRoom

#endif
