// The arcade games' sounds are heard through the game sound world the engine core hands out,
// recorded through OpenAL Soft's wave-file output: the bear game's shot, the brick game's
// bounce and the asteroid game's blaster.

#include <gtest/gtest.h>

#include <string>

#include "framework/console/KeyInput.h"
#include "sys/Sys.h"
#include "ui/GameBearShootWindow.h"
#include "ui/GameBustOutWindow.h"
#include "ui/GameSSDWindow.h"
#include "ui/tests/GuiSoundSupport.h"
#include "ui/tests/GuiTestSupport.h"

namespace {

using guisound::Level;

class GameSoundTest : public GuiTest {};

TEST_F(GameSoundTest, TheGamesAreHeardThroughTheGameWorld) {
	Put("sound/t/tone.wav", guisound::Tone(8820));  // 0.4 s: over before the next step
	Put("sound/t.sndshd",
	    "sound arcade_sargeshoot { sound/t/tone.wav }\nsound arcade_ballbounce { sound/t/tone.wav }\n"
	    "sound arcade_blaster { sound/t/tone.wav }\n");
	kuUserInterfaceLocal* gui = Load(
	    "windowDef Desktop { rect 0, 0, 640, 480"
	    " gameBearShootDef bear { rect 0, 0, 640, 480 onNewGame 1 }"
	    " gameBustOutDef bust { rect 0, 0, 640, 480 onNewGame 1 }"
	    " gameSSDDef ssd { rect 0, 0, 640, 480 weaponCount 1 weaponData01 \"1000 1 16\" } }",
	    "guis/arcadesound.gui");
	ASSERT_NE(gui, nullptr);
	kuGameBearShootWindow* bear = dynamic_cast<kuGameBearShootWindow*>(Child(gui->GetDesktop(), "bear"));
	kuGameBustOutWindow* bust = dynamic_cast<kuGameBustOutWindow*>(Child(gui->GetDesktop(), "bust"));
	ASSERT_NE(bear, nullptr);
	ASSERT_NE(bust, nullptr);
	kuGameSSDWindow* ssd = dynamic_cast<kuGameSSDWindow*>(Child(gui->GetDesktop(), "ssd"));
	ASSERT_NE(ssd, nullptr);

	guisound::WaveRecording rec;
	ASSERT_TRUE(rec.Start("kugui_arcade"));
	guisound::kuWorldCommon& worldCommon = rec.worldCommon;

	// a quiet frame, the bear's shot, a ball bouncing off the left wall, then the blaster
	// each step begins where the recording stands once its sounds are mixed
	double begins[4] = {};
	int guiTime = 100;
	for (int step = 0; step < 4; step++) {
		kuCommon* saved = common;
		common = &worldCommon;
		if (step == 1) {
			bear->onFire = true;
		} else if (step == 2) {
			BOEntity* ball = bust->CreateNewBall();
			ball->SetVisible(true);
			ball->pos = kuVec2(4, 200);
			ball->vel = kuVec2(-100, -100);
		} else if (step == 3) {
			// the ball from before rests, so the blaster is heard alone
			if (bust->ballList.Num() > 0) {
				bust->ballList[0]->vel = kuVec2(0, 0);
			}
			ssd->StartGame();
			ssd->FireWeapon(K_MOUSE1);
		}
		gui->Redraw(guiTime += 16);
		common = saved;
		soundSystem->Render();
		begins[step] = rec.Written();
		rec.RenderUntil(begins[step] + 0.9);
	}
	rec.Stop();
	const double quiet = Level(rec.file, begins[0] + 0.15, begins[0] + 0.35);
	const double shot = Level(rec.file, begins[1] + 0.15, begins[1] + 0.35);
	const double bounce = Level(rec.file, begins[2] + 0.15, begins[2] + 0.35);
	const double blaster = Level(rec.file, begins[3] + 0.15, begins[3] + 0.35);
	const double after = Level(rec.file, begins[3] + 0.7, begins[3] + 0.85);
	rec.Remove();
	EXPECT_LT(quiet, 0.005);
	EXPECT_GT(shot, 0.02);
	EXPECT_GT(bounce, 0.02);
	EXPECT_GT(blaster, 0.02);
	EXPECT_LT(after, 0.005);  // each tone has ended: what was heard above was that step's own
}

}  // namespace
