// The end-of-level target at the end of a campaign: it unlocks the hardest
// skill of the local player's campaign only, and the shell learns that the
// game is complete.

#include <gtest/gtest.h>

#include <string>

#include "framework/console/CVarSystem.h"
#include "framework/decls/DeclManager.h"
#include "framework/files/FileSystem.h"
#include "game/Game_local.h"
#include "game/SysCvar.h"
#include "game/menus/MenuHandler_Shell.h"
#include "game/movers/Target.h"
#include "game/player/Player.h"
#include "tests/support/TestCommon.h"

namespace {

// Both set-up and tear-down run once around the whole test program, since this is a googletest
// environment and not a fixture. What it prepares is shared by the tests below.
class GameEnvironment : public testing::Environment {
public:
	void SetUp() override {
		// the game compiles its main script at start-up
		const char script[] = "float GAME_FPS;\n";
		// The length leaves out the terminating zero of the literal, which is not part of the
		// script text.
		fileSystem->WriteFile("script/vork_main.script", script, sizeof(script) - 1, "fs_basepath");
		declManager->Init();
		declManager->Init2();
		cvarSystem->SetCVarBool("g_xp_bind_run_once", true);
	}
	void TearDown() override { declManager->Shutdown(); }
};
// Initialising this constant registers the environment before main() starts. Googletest then owns
// the object and deletes it, so it must not be deleted here.
const testing::Environment* const environment = testing::AddGlobalTestEnvironment(new GameEnvironment);

class TargetEndLevelTest : public testing::Test {
protected:
	void SetUp() override {
		gameLocal.Init();
		// Entities spawned without "spawn_entnum" are numbered from MAX_CLIENTS up, which leaves
		// slot 0 for the player.
		gameLocal.firstFreeIndex[0] = MAX_CLIENTS;
		gameLocal.entityCount = MAX_CLIENTS;
		// The cvars are global and outlive the game, so a skill unlocked earlier would otherwise
		// count for this case.
		for (kuCVar* var : {&g_nightmare, &g_mordNightmare, &g_keldNightmare}) {
			var->SetBool(false);
		}
	}
	void TearDown() override {
		// Deleting a null slot does nothing, so the loop needs no check. It runs before
		// Shutdown(), while the game is still up.
		for (int i = 0; i < MAX_GENTITIES; i++) {
			delete gameLocal.entities[i];
		}
		for (kuCVar* var : {&g_nightmare, &g_mordNightmare, &g_keldNightmare}) {
			var->SetBool(false);
		}
		gameLocal.Shutdown();
	}
	kuEntity* SpawnPlayer(const char* expansion) {
		kuDict args;
		// Slot 0 makes this the local player, which the campaign test asserts before it relies on
		// it.
		args.Set("spawn_entnum", "0");
		if (expansion != nullptr) {
			args.Set("player_expansion", expansion);
		}
		return gameLocal.SpawnEntityType(kuPlayer::Type, &args, false, true);
	}
	kuEntity* SpawnTarget(bool endOfGame) {
		kuDict args;
		args.Set("name", "end");
		if (endOfGame) {
			args.Set("endOfGame", "1");
		}
		return gameLocal.SpawnEntityType(kuTarget_EndLevel::Type, &args);
	}
	// One place for each skill in a fixed order, a dash meaning locked: with g_mordNightmare alone
	// set the result is "-m-". One comparison thus checks the right skill and the absence of the
	// other two.
	std::string Unlocked() {
		return std::string(g_nightmare.GetBool() ? "v" : "-") + (g_mordNightmare.GetBool() ? "m" : "-") +
		       (g_keldNightmare.GetBool() ? "k" : "-");
	}
};

TEST_F(TargetEndLevelTest, TheEndOfACampaignUnlocksOnlyItsOwnHardestSkill) {
	const struct {
		const char* expansion;  // null: the player's default
		const char* unlocked;
	} cases[] = {{nullptr, "v--"}, {"v3", "v--"}, {"v3er", "-m-"}, {"z3uz", "--k"}, {"other", "---"}};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.expansion != nullptr ? c.expansion : "default");
		// The fixture's own SetUp() has already run, so each row first takes that game down and
		// then starts a new one. The last row leaves its game up for the framework's final
		// TearDown().
		TearDown();
		SetUp();
		kuEntity* player = SpawnPlayer(c.expansion);
		ASSERT_EQ(gameLocal.GetLocalPlayer(), player);
		kuMenuHandler_Shell* shell = gameLocal.GetShell();
		ASSERT_NE(shell, nullptr);
		// Checked before the activation, so that the flag seen afterwards must come from this
		// target.
		ASSERT_FALSE(shell->GetGameComplete());
		SpawnTarget(true)->ProcessEvent(&EV_Activate, player);
		EXPECT_EQ(Unlocked(), c.unlocked);
		EXPECT_TRUE(shell->GetGameComplete());
	}
}

// The same default player gets "v--" in the test above; the one difference here is the absent
// "endOfGame" key.
TEST_F(TargetEndLevelTest, AnEndOfAnEarlierLevelUnlocksNothing) {
	kuEntity* player = SpawnPlayer(nullptr);
	SpawnTarget(false)->ProcessEvent(&EV_Activate, player);
	EXPECT_EQ(Unlocked(), "---");
	EXPECT_FALSE(gameLocal.GetShell()->GetGameComplete());
}

}  // namespace
