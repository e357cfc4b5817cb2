// What a hitting player's HUD shows in a match: the player it hit, named as
// the lobby knows that user at the moment of the hit and coloured by team,
// held while the crosshair stays on that player and dropped at once when it
// has moved off.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/menus/MenuScreen_HUD.h"
#include "game/tests/support/NetGame.h"

namespace {

using namespace kuNet;

const char* const hitDefs = R"(
entityDef damage_hit_target { "damage" "10" "knockback" "0" }
)";

const testing::Environment* const environment =
    testing::AddGlobalTestEnvironment(new kuNet::Environment("def/hittarget.def", hitDefs));

// The hit-target indicator's calls, "on '<name>' <colour>" and "off '<name>' <colour>".
class HitTargetHud : public kuMenuScreen_HUD {
public:
	std::vector<std::string> calls;
	void TriggerHitTarget(bool show, const kuStr& name, int color) override {
		calls.push_back(std::string(show ? "on '" : "off '") + name.c_str() + "' " + std::to_string(color));
	}
	void CombatCursorFlash() override {}
};

class PlayerHitTargetTest : public NetGameTest {};

TEST_F(PlayerHitTargetTest, AHitNamesTheLobbyUserOfThePlayerInFocusInItsTeamColour) {
	StartHost();
	Tick();
	kuPlayer* shooter = NetPlayer(0);
	kuPlayer* target = NetPlayer(1);
	ASSERT_NE(shooter, nullptr);
	ASSERT_NE(target, nullptr);
	HitTargetHud hud;
	kuMenuScreen_HUD* previousHud = shooter->hud;
	shooter->hud = &hud;
	target->team = 1;
	struct Case {
		const char* what;
		int focus;
		int previousFocus;
		const char* lobbyName;
		std::vector<std::string> shown;
		bool held;
	};
	const Case cases[] = {
	    {"on the player", 1, -1, "remote", {"on 'remote' 2"}, true},
	    {"named as the lobby knows it now", 1, -1, "renamed", {"on 'renamed' 2"}, true},
	    {"just moved off it", -1, 1, "renamed", {"on 'renamed' 2", "off '' 0"}, false},
	    {"nobody in focus before or now", -1, -1, "renamed", {}, false},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.what);
		net.lobby.users[1].name = c.lobbyName;
		shooter->mpFocusPlayer = c.focus;
		shooter->mpPreviousFocusPlayer = c.previousFocus;
		shooter->hitTargetShown = !c.held;
		shooter->hitTargetResetTime = -1;
		target->health = 100;
		target->inventory.armor = 0;
		hud.calls.clear();
		gameLocal.time += 16;
		target->Damage(nullptr, shooter, kuVec3(1, 0, 0), "damage_hit_target", 1.0f, 0);
		EXPECT_EQ(target->health, 90) << "the hit counted";
		EXPECT_EQ(hud.calls, c.shown);
		EXPECT_EQ(shooter->lastHitTime, gameLocal.time);
		if (c.shown.empty()) {
			EXPECT_EQ(shooter->hitTargetResetTime, -1) << "nothing to reset";
			continue;
		}
		EXPECT_EQ(shooter->hitTargetShown, c.held);
		EXPECT_EQ(shooter->hitTargetResetTime, c.held ? 0 : gameLocal.realClientTime);
	}
	shooter->hud = previousHud;
}

}  // namespace
