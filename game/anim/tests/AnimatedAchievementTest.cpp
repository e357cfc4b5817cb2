// The animated prop's achievement: each activation that starts its single animation counts one event
// toward the "achievement" key's number for the local player, the base-game-only one only in the base game,
// over the stand-in session whose user keeps the counts.

#include <gtest/gtest.h>

#include <numeric>

#include "game/anim/AFEntity.h"
#include "game/tests/support/NetGame.h"

namespace {

using namespace kuNet;

const testing::Environment* const environment = testing::AddGlobalTestEnvironment(new kuNet::Environment);

class AnimatedAchievementTest : public NetGameTest {
protected:
	void SetUp() override {
		NetGameTest::SetUp();
		net.signIn.user.profile.SetDefaults();
	}
	void TearDown() override {
		net.signIn.user.profile.SetDefaults();
		NetGameTest::TearDown();
	}
};

TEST_F(AnimatedAchievementTest, AnActivationThatStartsTheAnimationCountsOnce) {
	struct Case {
		const char* what;
		const char* achievement;  // null: no key
		const char* expansion;
		int number;  // the count looked at
		int want;
	} cases[] = {
	    {"two activations, the second ignored while it plays", "5", "v3", 5, 1},
	    {"the base-game-only one in the base game", "8", "v3", 8, 1},
	    {"the base-game-only one in the expansion", "8", "v3er", 8, 0},
	    {"none given", nullptr, "v3", -1, 0},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.what);
		StartHost();
		kuPlayer* player = gameLocal.GetLocalPlayer();
		ASSERT_NE(player, nullptr);
		player->spawnArgs.Set("player_expansion", c.expansion);
		kuAchievementManager& manager = player->achievementManager;
		ASSERT_EQ(manager.GetLocalUser(), &net.signIn.user);
		const int before = std::accumulate(manager.counts, manager.counts + kuAchievementManager::ACHIEVEMENTS_NUM, 0);
		kuDict args;
		args.Set("name", "prop");
		args.Set("sound_bone", "");
		if (c.achievement != nullptr) {
			args.Set("achievement", c.achievement);
		}
		kuAnimated* prop = static_cast<kuAnimated*>(gameLocal.SpawnEntityType(kuAnimated::Type, &args));
		ASSERT_NE(prop, nullptr);
		prop->ProcessEvent(&EV_Activate, static_cast<kuEntity*>(player));
		prop->ProcessEvent(&EV_Activate, static_cast<kuEntity*>(player));
		const int after = std::accumulate(manager.counts, manager.counts + kuAchievementManager::ACHIEVEMENTS_NUM, 0);
		if (c.number >= 0) {
			EXPECT_EQ(manager.counts[c.number], c.want);
		}
		EXPECT_EQ(after - before, c.want);
		delete prop;
		gameLocal.MapShutdown();
	}
}

}  // namespace
