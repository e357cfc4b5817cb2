#ifndef GAME_TESTS_SUPPORT_MODELGAME_H
#define GAME_TESTS_SUPPORT_MODELGAME_H

// The box game with the test's own entity definitions, collision models and
// render models: for tests of entities that take their shape from a model.

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "cm/CollisionModel.h"
#include "game/Game_local.h"
#include "game/tests/support/BoxGame.h"
#include "game/tests/support/RecordingManagers.h"
#include "renderer/models/ModelManager.h"
#include "renderer/models/Model_local.h"

namespace kuBoxGame {

// Writes the test's definition file; registered before the box game's Environment, which reads it.
class DefsEnvironment : public testing::Environment {
public:
	DefsEnvironment(const char* path, const char* text) : path(path), text(text) {}
	void SetUp() override { WriteFile(path, text); }

private:
	const char* path;
	const char* text;
};

// Every model name is known: one empty model answers them all.
class KnownModels : public kuRecording::RenderModels {
public:
	kuRenderModelStatic empty;
	KnownModels() { empty.InitEmpty("known"); }
	kuRenderModel* FindModel(const char*) override { return &empty; }
	kuRenderModel* CheckModel(const char*) override { return &empty; }
};

using Keys = std::vector<std::pair<const char*, const char*>>;

// The box game under the test's collision models (cubes) and render models (models), each put in place
// for a test and the previous ones back after it.
template <class Collision, class Models>
class ModelGameTest : public GameTest {
protected:
	Collision cubes;
	Models models;
	kuCollisionModelManager* savedCollision = nullptr;
	kuRenderModelManager* savedModels = nullptr;

	void SetUp() override {
		GameTest::SetUp();
		savedCollision = collisionModelManager;
		collisionModelManager = &cubes;
		savedModels = renderModelManager;
		renderModelManager = &models;
	}
	void TearDown() override {
		GameTest::TearDown();
		collisionModelManager = savedCollision;
		renderModelManager = savedModels;
	}

	// The entity the keys spawn, its "classname" among them; expects one.
	kuEntity* SpawnKeys(const Keys& keys) {
		kuDict args;
		for (const auto& kv : keys) {
			args.Set(kv.first, kv.second);
		}
		kuEntity* ent = nullptr;
		gameLocal.SpawnEntityDef(args, &ent, true, true);
		EXPECT_NE(ent, nullptr);
		return ent;
	}
};

}  // namespace kuBoxGame

#endif
