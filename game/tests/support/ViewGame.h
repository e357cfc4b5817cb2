#ifndef GAME_TESTS_SUPPORT_VIEWGAME_H
#define GAME_TESTS_SUPPORT_VIEWGAME_H

// The hurt player's box game drawn through a recording renderer: the world
// records its scenes, the sound world its listener and takes a set loudness,
// and the test sets the slowed and real-time clocks apart.

#include <gtest/gtest.h>

#include <string>

#include "game/player/Player.h"
#include "game/player/PlayerViewFX.h"
#include "game/tests/support/HurtPlayer.h"
#include "game/tests/support/ViewRecorder.h"

namespace kuViewGame {

class ViewTest : public kuBoxGame::GameTest {
protected:
	kuViewRecord::RenderSystem rs;  // installed before the player makes its view
	kuViewRecord::World world;
	kuViewRecord::SoundWorld sound;

	void SetUp() override {
		kuBoxGame::GameTest::SetUp();
		world.AddRoom(kuVec3(-512, -512, -512), kuVec3(512, 512, 512));
		const std::string map =
		    kuBoxGame::Map("view", kuBoxGame::Ent("\"classname\" \"worldspawn\" \"def_player\" \"player_hurt\"") +
		                               kuBoxGame::Ent("\"classname\" \"info_player_start\" \"origin\" \"0 0 0\""));
		gameLocal.InitFromNewMap(map.c_str(), &world, &sound, -2, 0);
		gameLocal.SpawnPlayer(0);
		ASSERT_NE(P(), nullptr);
		P()->idealWeapon = -1;
		SetClocks(10000, 10000);
		kuBoxGame::roles.Clear();
		// a view of its own, as the tick would build it
		renderView_s& v = P()->renderView;
		v = renderView_s();
		v.viewId = 1;
		v.fovX = 90.0f;
		v.fovY = 75.0f;
		v.viewOrigin = kuVec3(1, 2, 3);
		v.viewAxis = mat3_identity;
		P()->hasRenderView = true;
		kuViewRecord::Ops().clear();
	}
	void TearDown() override {
		g_testFullscreenFX.SetInteger(-1);
		g_testAbysstimeFX.SetInteger(-1);
		g_testMultiplayerFX.SetInteger(-1);
		g_testBloomIntensity.SetFloat(-0.01f);
		g_testBloomNumPasses.SetInteger(30);
		g_testPostProcess.SetString("");
		g_kickAmplitude.SetFloat(0.0001f);
		g_kickTime.SetFloat(1.0f);
		g_blobTime.SetFloat(1.0f);
		g_blobSize.SetFloat(1.0f);
		g_dvTime.SetFloat(1.0f);
		g_skipViewEffects.SetBool(false);
		pm_thirdPerson.SetBool(false);
		player_allowScreenFXInStereo.SetBool(true);
		stereoRender_convergence.SetFloat(6.0f);
		stereoRender_interOccularCentimeters.SetFloat(3.0f);
		pm_stamina.SetFloat(24.0f);
		kuBoxGame::GameTest::TearDown();
	}
	kuPlayer* P() { return Player(); }
	kuPlayerView& V() { return P()->playerView; }
	// now0 the slowed clock, now1 the real-time one; the client clocks follow them.
	static void SetClocks(int now0, int now1) {
		gameLocal.slowTimeGroup.Set(now0, gameLocal.slowTimeGroup.time, now0);
		gameLocal.fastTimeGroup.Set(now1, gameLocal.fastTimeGroup.time, now1);
		gameLocal.SelectTimeGroup(0);
	}
	static void SetClock(int now) { SetClocks(now, now); }
};

}  // namespace kuViewGame

#endif
