// The icon over another player in a match: which kind shows over whom, and
// that a shown icon only moves.

#include <gtest/gtest.h>

#include "framework/console/CVarSystem.h"
#include "game/MultiplayerGame.h"
#include "game/SysCvar.h"
#include "game/tests/support/NetGame.h"
#include "game/tests/support/RecordingManagers.h"
#include "renderer/models/Model_local.h"

namespace {

using namespace kuNet;

// Hosts a match with two players and checks which icon the second one gets over its head, and when
// that icon is created, moved or freed. The fixture swaps the global render model manager for one
// that knows the icon's sprite, and gives player 0 the view that an icon needs. The tests then set
// lag, team, life and game type on the players and read back the icon's kind, its render handle
// and its origin. A handle of -1 and ICON_NONE go together and mean that nothing is shown.
const testing::Environment* const environment = testing::AddGlobalTestEnvironment(new kuNet::Environment);

// The recording models with the built-in sprite the icons are drawn with.
class SpriteModels : public kuRecording::RenderModels {
public:
	// Handed out by pointer from FindModel, so this object has to outlive whatever was made with
	// it.
	kuRenderModelSprite sprite;
	kuRenderModel* FindModel(const char* modelName) override {
		return kuStr::Icmp(modelName, "_sprite") == 0 ? &sprite : nullptr;
	}
};

class PlayerIconTest : public NetGameTest {
protected:
	SpriteModels sprites;
	kuRenderModelManager* savedModels = nullptr;
	kuNetPlayer* local = nullptr;
	kuNetPlayer* other = nullptr;
	// Storage behind the other player's AI_DEAD script flag. The flag points here, so a test
	// changes it by writing this number.
	int dead = 0;

	// The manager is swapped before the host starts, so the match finds its models through it from
	// the beginning.
	void SetUp() override {
		NetGameTest::SetUp();
		savedModels = renderModelManager;
		renderModelManager = &sprites;
		StartHost();
		local = NetPlayer(0);
		other = NetPlayer(1);
		ASSERT_NE(local, nullptr);
		ASSERT_NE(other, nullptr);
		ASSERT_EQ(gameLocal.GetLocalClientNum(), 0);
		local->hasRenderView = true;
		local->renderView.viewAxis = mat3_identity;
		other->scriptBools[kuPlayer::AI_DEAD] = reinterpret_cast<unsigned char*>(&dead);
	}
	// The flag is unhooked first, as it points into this fixture. The old manager comes back last,
	// so the base class still shuts the match down with the one it ran with.
	void TearDown() override {
		other->scriptBools[kuPlayer::AI_DEAD] = nullptr;
		g_CTFArrows.SetBool(true);
		NetGameTest::TearDown();
		renderModelManager = savedModels;
	}
};

TEST_F(PlayerIconTest, TheKindShownFollowsLagTeamAndLife) {
	struct row_t {
		const char* name;
		bool flagGame;
		bool arrows;
		bool lagged;
		bool spectating;
		int team;
		int localTeam;
		int dead;
		bool view;
		playerIconType_t want;
	} rows[] = {
	    {"lagging", false, true, true, false, 0, 0, 0, true, ICON_LAG},
	    {"a lagging spectator", false, true, true, true, 0, 0, 0, true, ICON_NONE},
	    {"a red team mate", true, true, false, false, 0, 0, 0, true, ICON_TEAM_RED},
	    {"a blue team mate", true, true, false, false, 1, 1, 0, true, ICON_TEAM_BLUE},
	    {"arrows off", true, false, false, false, 1, 1, 0, true, ICON_NONE},
	    {"an opponent", true, true, false, false, 1, 0, 0, true, ICON_NONE},
	    {"a lagging team mate", true, true, true, false, 1, 1, 0, true, ICON_LAG},
	    {"a dead team mate", true, true, false, false, 1, 1, 1, true, ICON_NONE},
	    {"a team mate outside a flag game", false, true, false, false, 1, 1, 0, true, ICON_NONE},
	    {"no local view yet", false, true, true, false, 0, 0, 0, false, ICON_NONE},
	};
	// Team 0 is red and 1 is blue. Lag goes before the team icon, and spectating rules out even
	// the lag icon.
	for (const row_t& r : rows) {
		gameLocal.gameType = r.flagGame ? kuMultiplayerGame::GAME_CTF : kuMultiplayerGame::GAME_DM;
		g_CTFArrows.SetBool(r.arrows);
		other->isLagged = r.lagged;
		other->spectating = r.spectating;
		other->team = r.team;
		local->team = r.localTeam;
		local->hasRenderView = r.view;
		dead = r.dead;
		// A new icon for each row, so none is left over from the row before.
		kuPlayerIcon icon;
		icon.Draw(other, kuVec3(1, 2, 3));
		EXPECT_EQ(icon.iconType, r.want) << r.name;
		EXPECT_EQ(icon.iconHandle != -1, r.want != ICON_NONE) << r.name;
		if (r.want != ICON_NONE) {
			EXPECT_EQ(icon.renderEnt.origin, kuVec3(1, 2, 3)) << r.name;
		}
		// the host's own player never shows one over itself
		EXPECT_FALSE(local->NeedsIcon()) << r.name;
	}
}

TEST_F(PlayerIconTest, AShownIconOnlyMovesAndAnotherKindReplacesIt) {
	kuPlayerIcon icon;
	// CreateIcon returns true when it makes an icon, and false when one of that kind is already
	// there; UpdateIcon is what moves it.
	EXPECT_TRUE(icon.CreateIcon(other, ICON_LAG, kuVec3(0, 0, 0), mat3_identity));
	EXPECT_FALSE(icon.CreateIcon(other, ICON_LAG, kuVec3(5, 0, 0), mat3_identity));
	icon.UpdateIcon(other, kuVec3(5, 0, 0), mat3_identity);
	EXPECT_EQ(icon.renderEnt.origin, kuVec3(5, 0, 0));
	EXPECT_EQ(icon.renderEnt.materialParms[8], 16.0f);
	EXPECT_TRUE(icon.renderEnt.noShadowCasting);
	EXPECT_TRUE(icon.CreateIcon(other, ICON_TEAM_BLUE, kuVec3(0, 0, 0), mat3_identity));
	EXPECT_EQ(icon.iconType, ICON_TEAM_BLUE);
	icon.FreeIcon();
	EXPECT_EQ(icon.iconType, ICON_NONE);
	EXPECT_EQ(icon.iconHandle, -1);
}

TEST_F(PlayerIconTest, APlayerWithoutAHeadJointOrNotNeedingOneShowsNone) {
	gameLocal.gameType = kuMultiplayerGame::GAME_DM;
	other->isLagged = true;
	other->headJoint = -1;
	// The qualified calls run kuPlayer's own versions, whatever kuNetPlayer may override. The lag
	// asks for an icon here, but without a head joint none is drawn.
	EXPECT_TRUE(other->kuPlayer::NeedsIcon());
	other->kuPlayer::DrawPlayerIcons();
	EXPECT_EQ(other->playerIcon.iconType, ICON_NONE);

	// Created by hand so that DrawPlayerIcons has an icon to take away once the lag is over.
	other->playerIcon.CreateIcon(other, ICON_LAG, kuVec3(0, 0, 0), mat3_identity);
	other->isLagged = false;
	EXPECT_FALSE(other->kuPlayer::NeedsIcon());
	other->kuPlayer::DrawPlayerIcons();
	EXPECT_EQ(other->playerIcon.iconType, ICON_NONE);

	other->playerIcon.CreateIcon(other, ICON_LAG, kuVec3(0, 0, 0), mat3_identity);
	other->kuPlayer::HidePlayerIcons();
	EXPECT_EQ(other->playerIcon.iconType, ICON_NONE);
}

}  // namespace
