// The end-of-level target's achievements over the stand-in session: the
// untouched level's, the skill ladder of each campaign's end, the played-time
// one, each counted in order (the unlocks recorded), and the campaign's
// hardest skill unlocked; the player's damage marking the level as touched.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/movers/Target.h"
#include "game/tests/support/NetGame.h"

namespace {

using namespace kuNet;

// The object exists for its initialiser alone: it registers the environment while statics are set
// up, before the tests run. GoogleTest owns the pointer from then on and deletes it.
const testing::Environment* const environment = testing::AddGlobalTestEnvironment(new kuNet::Environment);

class EndLevelAchievementTest : public NetGameTest {
protected:
	// The base comes first because Profile() reaches into the net state. The three CVars are
	// switched off so that one found on after an exit was set by that exit.
	void SetUp() override {
		NetGameTest::SetUp();
		Profile().SetDefaults();
		net.achievements.calls.clear();
		for (kuCVar* var : {&g_nightmare, &g_mordNightmare, &g_keldNightmare}) {
			var->SetBool(false);
		}
	}
	// The CVars are global and outlive the fixture, so the skill and the three unlock flags are
	// put back here, or the next test would start with them.
	void TearDown() override {
		for (kuCVar* var : {&g_nightmare, &g_mordNightmare, &g_keldNightmare}) {
			var->SetBool(false);
		}
		g_skill.SetInteger(1);
		Profile().SetDefaults();
		NetGameTest::TearDown();
	}
	kuPlayerProfile& Profile() { return net.signIn.user.profile; }
};

TEST_F(EndLevelAchievementTest, TheEndOfACampaignCountsItsAchievementsInOrder) {
	// In "unlocked", one character stands for each CVar in the order g_nightmare, g_mordNightmare,
	// g_keldNightmare, with '-' for one still off. The unlocks are compared as whole lists, so a
	// swapped order or an extra call fails too.
	const struct {
		const char* name;
		const char* expansion;  // null: the base game
		int skill;
		bool damaged;
		int playedSeconds;
		std::vector<std::string> unlocks;
		const char* unlocked;
	} cases[] = {
	    {"skill 2, untouched, quick",
	     nullptr,
	     2,
	     false,
	     35000,
	     {"unlock 15", "unlock 3", "unlock 2", "unlock 1", "unlock 17"},
	     "v--"},
	    {"skill 3",
	     nullptr,
	     3,
	     false,
	     35000,
	     {"unlock 15", "unlock 4", "unlock 3", "unlock 2", "unlock 1", "unlock 17"},
	     "v--"},
	    {"skill 0, hurt, slow", nullptr, 0, true, 36001, {"unlock 1"}, "v--"},
	    {"exactly ten hours", nullptr, 5, true, 36000, {"unlock 17"}, "v--"},
	    {"second campaign", "v3er", 1, false, 0, {"unlock 15", "unlock 29", "unlock 28"}, "-m-"},
	    {"third campaign", "z3uz", 3, true, 0, {"unlock 43", "unlock 42", "unlock 41", "unlock 40"}, "--k"},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.name);
		// GoogleTest has already run SetUp before the body and will run TearDown after it.
		// Starting each case with TearDown, then SetUp, keeps the pairs balanced and gives every
		// row a fresh host.
		TearDown();
		SetUp();
		StartHost();
		kuPlayer* player = NetPlayer(0);
		ASSERT_EQ(gameLocal.GetLocalPlayer(), player);
		// The key is left out for the base campaign rather than set to an empty value.
		if (c.expansion != nullptr) {
			player->spawnArgs.Set("player_expansion", c.expansion);
		}
		// set as from the command line: a multiplayer game refuses the change
		kuBoxGame::roles.multiplayer = false;
		g_skill.SetInteger(c.skill);
		kuBoxGame::roles.multiplayer = true;
		// The check is fatal because a refused change would leave another skill in force, and the
		// expected ladder would then be compared against the wrong one.
		ASSERT_EQ(g_skill.GetInteger(), c.skill);
		player->achievementManager.damagedThisLevel = c.damaged;
		// The limit includes its end: 36000 s is 36,000,000 ms and still earns "unlock 17", while
		// 36001 s no longer does.
		player->playedTimeMs = c.playedSeconds * 1000;
		kuDict args;
		args.Set("name", "exit");
		args.Set("endOfGame", "1");
		kuEntity* exit = gameLocal.SpawnEntityType(kuTarget_EndLevel::Type, &args);
		// Cleared after the start and the spawn, so the list holds just what the activation
		// records.
		net.achievements.calls.clear();
		exit->ProcessEvent(&EV_Activate, player);
		EXPECT_EQ(net.achievements.calls, c.unlocks);
		EXPECT_FALSE(player->achievementManager.damagedThisLevel) << "cleared for the next level";
		// Skill 3 in the third campaign, for example, should give "--k": the first two flags stay
		// off.
		const std::string unlocked = std::string(g_nightmare.GetBool() ? "v" : "-") +
		                             (g_mordNightmare.GetBool() ? "m" : "-") + (g_keldNightmare.GetBool() ? "k" : "-");
		EXPECT_EQ(unlocked, c.unlocked);
		EXPECT_EQ(gameLocal.sessionCommand.Length(), 0) << "the end of the game goes to no map";
	}
}

// The untouched level's achievement is earned unless the player's own damage, which marks the level, cost it
// health; the mark is cleared for the next level.
TEST_F(EndLevelAchievementTest, APlayersDamageMarksTheLevelThatTheExitReads) {
	// Without "endOfGame" the skill ladder and the played time stay out of it, so "unlock 15" is
	// the one entry a row can expect.
	const struct {
		const char* name;
		bool hit;
		bool god;
		std::vector<std::string> unlocks;
	} cases[] = {
	    {"untouched", false, false, {"unlock 15"}},
	    {"hit", true, false, {}},
	    {"hit in god mode, no health lost", true, true, {"unlock 15"}},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.name);
		TearDown();
		SetUp();
		StartHost();
		kuPlayer* player = NetPlayer(0);
		ASSERT_EQ(gameLocal.GetLocalPlayer(), player);
		player->godmode = c.god;
		// Taken before the hit, so that a real loss can be told from a hit that god mode absorbs.
		const int health = player->health;
		if (c.hit) {
			player->Damage(gameLocal.world, gameLocal.world, kuVec3(1, 0, 0), "damage_bullet", 1.0f, 0);
		}
		// The condition is true for the plain hit alone; the untouched and god mode rows both give
		// false. The mark checked next has to follow the same pattern.
		EXPECT_EQ(player->health < health, c.hit && !c.god);
		EXPECT_EQ(player->achievementManager.damagedThisLevel, c.hit && !c.god);
		kuDict args;
		args.Set("name", "exit");
		args.Set("nextMap", "game/after");
		kuEntity* exit = gameLocal.SpawnEntityType(kuTarget_EndLevel::Type, &args);
		net.achievements.calls.clear();
		exit->ProcessEvent(&EV_Activate, player);
		EXPECT_EQ(net.achievements.calls, c.unlocks);
		EXPECT_STREQ(gameLocal.sessionCommand.c_str(), "map game/after");
		EXPECT_FALSE(player->achievementManager.damagedThisLevel) << "the next level starts untouched";
		// gameLocal is global, so the pending map command is dropped before the next case starts.
		gameLocal.sessionCommand.Clear();
	}
}

TEST_F(EndLevelAchievementTest, ANamedMapCountsNothingAndGoesOn) {
	StartHost();
	// With this map name the exit ignores "endOfGame" and follows "nextMap", although both keys
	// are set.
	gameLocal.mapFileName = "maps/game/re_daridedezov_2.map";
	kuDict args;
	args.Set("name", "exit");
	args.Set("endOfGame", "1");
	args.Set("nextMap", "game/after");
	kuEntity* exit = gameLocal.SpawnEntityType(kuTarget_EndLevel::Type, &args);
	exit->ProcessEvent(&EV_Activate, NetPlayer(0));
	// Nothing is cleared after StartHost here, so the empty list covers the host's start and the
	// spawn as well as the activation.
	EXPECT_TRUE(net.achievements.calls.empty());
	EXPECT_FALSE(g_nightmare.GetBool());
	EXPECT_STREQ(gameLocal.sessionCommand.c_str(), "map game/after");
	gameLocal.sessionCommand.Clear();
}

}  // namespace
