// The arcade games' sounds are heard through the game sound world the engine core hands out,
// recorded through OpenAL Soft's wave-file output: the bear game's shot, the brick game's
// bounce and the asteroid game's blaster.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "framework/console/KeyInput.h"
#include "sound/SoundSystemLocal.h"
#include "sound/SoundWorldLocal.h"
#include "sound/tests/SoundTestSupport.h"
#include "sys/Sys.h"
#include "ui/GameBearShootWindow.h"
#include "ui/GameBustOutWindow.h"
#include "ui/GameSSDWindow.h"
#include "ui/tests/GuiTestSupport.h"

namespace {

class kuWorldCommon : public kuTestCommon {
public:
	kuSoundWorld* world = nullptr;
	kuSoundWorld* SW() override { return world; }
};

// RMS of the first channel of a 16-bit or float wave file between two times in seconds.
double Level(const std::string& path, double from, double to) {
	const soundtest::bytes_t b = soundtest::ReadHostFile(path);
	int channels = 0, bits = 0, tag = 0, rate = 0;
	for (size_t at = 12; at + 8 <= b.size();) {
		const uint32_t size = b[at + 4] | b[at + 5] << 8 | b[at + 6] << 16 | (uint32_t)b[at + 7] << 24;
		const uint8_t* body = &b[at + 8];
		if (memcmp(&b[at], "fmt ", 4) == 0) {
			tag = body[0] | body[1] << 8;
			channels = body[2] | body[3] << 8;
			rate = body[4] | body[5] << 8 | body[6] << 16;
			bits = body[14] | body[15] << 8;
		} else if (memcmp(&b[at], "data", 4) == 0 && channels > 0) {
			const size_t bytes = std::min<size_t>(size, b.size() - at - 8);
			const int step = bits / 8;
			const size_t frames = std::min(bytes / (step * channels), (size_t)(to * rate));
			const size_t first = (size_t)(from * rate);
			double sum = 0;
			for (size_t f = first; f < frames; f++) {
				const uint8_t* p = body + f * channels * step;
				double v;
				if (tag == 3 || (tag == 0xFFFE && bits == 32)) {
					float x;
					memcpy(&x, p, 4);
					v = x;
				} else {
					v = (int16_t)(p[0] | p[1] << 8) / 32768.0;
				}
				sum += v * v;
			}
			return frames > first ? sqrt(sum / (double)(frames - first)) : 0.0;
		}
		at += 8 + size + (size & 1);
	}
	return 0;
}

class GameSoundTest : public GuiTest {};

TEST_F(GameSoundTest, TheGamesAreHeardThroughTheGameWorld) {
	std::vector<uint8_t> data;
	for (int i = 0; i < 8820; i++) {  // 0.4 s: over before the next step
		soundtest::PutLE(data, (uint32_t)(int16_t)(8000.0 * sin(i * 0.1)), 2);
	}
	const soundtest::bytes_t wave = soundtest::Riff(
	    {soundtest::Chunk("fmt ", soundtest::PcmFormat(1, 1, 22050, 16)), soundtest::Chunk("data", data)});
	Put("sound/t/tone.wav", std::string(wave.begin(), wave.end()));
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

	const std::string stem = testing::TempDir() + "kugui_arcade_" + std::to_string(getpid());
	const std::string config = stem + ".conf", file = stem + ".wav";
	FILE* f = fopen(config.c_str(), "w");
	ASSERT_NE(f, nullptr);
	fprintf(f, "[general]\ndrivers = wave\n[wave]\nfile = %s\n", file.c_str());
	fclose(f);
	setenv("ALSOFT_CONF", config.c_str(), 1);
	setenv("ALSOFT_DRIVERS", "wave", 1);
	soundSystem->Init();
	kuWorldCommon worldCommon;
	worldCommon.world = soundSystem->AllocSoundWorld(nullptr);
	soundSystem->SetPlayingSoundWorld(worldCommon.world);
	kuMat3 axis;
	axis.Identity();
	worldCommon.world->PlaceListener(kuVec3(0, 0, 0), axis, 1);

	// a quiet frame, the bear's shot, a ball bouncing off the left wall, then the blaster
	const int start = Sys_Milliseconds();
	int begins[4] = {};
	int guiTime = 100;
	for (int step = 0; step < 4; step++) {
		begins[step] = Sys_Milliseconds() - start;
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
		const int until = Sys_Milliseconds() + 900;
		while (Sys_Milliseconds() < until) {
			soundSystem->Render();
			Sys_Sleep(10);
		}
	}
	worldCommon.world->StopAllSounds();
	soundSystem->Render();
	soundSystem->FreeSoundWorld(worldCommon.world);
	soundSystem->Shutdown();
	const double quiet = Level(file, (begins[0] + 150) * 0.001, (begins[0] + 350) * 0.001);
	const double shot = Level(file, (begins[1] + 150) * 0.001, (begins[1] + 350) * 0.001);
	const double bounce = Level(file, (begins[2] + 150) * 0.001, (begins[2] + 350) * 0.001);
	const double blaster = Level(file, (begins[3] + 150) * 0.001, (begins[3] + 350) * 0.001);
	remove(config.c_str());
	remove(file.c_str());
	EXPECT_LT(quiet, 0.005);
	EXPECT_GT(shot, 0.02);
	EXPECT_GT(bounce, 0.02);
	EXPECT_GT(blaster, 0.02);
	const double after = Level(file, (begins[3] + 700) * 0.001, (begins[3] + 850) * 0.001);
	EXPECT_LT(after, 0.005);  // each tone has ended: what was heard above was that step's own
}

}  // namespace
