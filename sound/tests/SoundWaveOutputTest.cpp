// What a sound world plays, heard through OpenAL Soft's wave-file output: "testSound" is heard
// in the middle, an emitter on the listener's left comes out of the left, a far one is quieter.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "framework/console/CmdSystem.h"
#include "framework/decls/tests/DeclTestFixture.h"
#include "sound/SoundSystemLocal.h"
#include "sound/SoundWorldLocal.h"
#include "sound/tests/SoundTestSupport.h"
#include "sys/Sys.h"
#include "tests/support/WaveRecording.h"

namespace {

struct level_t {
	double left = 0;
	double right = 0;
};

// RMS of each channel of a stereo wave file between two times in seconds.
level_t Levels(const std::string& path, double from, double to) {
	const kuWave w = kuWave::Read(path);
	level_t out;
	if (w.channels >= 2) {
		out.left = w.Level(from, to, 0);
		out.right = w.Level(from, to, 1);
	}
	return out;
}

class SoundWaveOutputTest : public DeclTest {
protected:
	void SetUp() override {
		DeclTest::SetUp();
		std::vector<uint8_t> data;
		for (int i = 0; i < 22050; i++) {
			soundtest::PutLE(data, (uint32_t)(int16_t)(8000.0 * sin(i * 0.1)), 2);
		}
		const soundtest::bytes_t wave = soundtest::Riff(
		    {soundtest::Chunk("fmt ", soundtest::PcmFormat(1, 1, 22050, 16)), soundtest::Chunk("data", data)});
		Put("sound/t/tone.wav", std::string(wave.begin(), wave.end()));
		Put("sound/t.sndshd", "sound placed { mindistance 1 maxdistance 20 sound/t/tone.wav }\n");
		Start();
	}
	// Plays each step for 500 ms of the recording, one after the other, into one wave file (OpenAL Soft reads
	// its configuration once a process) and returns the levels of the middle of each step.
	std::vector<level_t> Record(const std::vector<std::function<void(kuSoundWorldLocal*)>>& steps) {
		const std::string stem = testing::TempDir() + "kusound_wave_" + std::to_string(getpid());
		const std::string config = stem + ".conf";
		const std::string file = stem + ".wav";
		FILE* f = fopen(config.c_str(), "w");
		EXPECT_NE(f, nullptr);
		if (f == nullptr) {
			return {};
		}
		fprintf(f, "[general]\ndrivers = wave\n[wave]\nfile = %s\n", file.c_str());
		fclose(f);
		setenv("ALSOFT_CONF", config.c_str(), 1);
		setenv("ALSOFT_DRIVERS", "wave", 1);
		soundSystem->Init();
		kuSoundWorldLocal* world = static_cast<kuSoundWorldLocal*>(soundSystem->AllocSoundWorld(nullptr));
		soundSystem->SetPlayingSoundWorld(world);
		kuMat3 axis;
		axis.Identity();
		world->PlaceListener(kuVec3(0, 0, 0), axis, 1);
		// marks come from the recording's own clock: a loaded machine's mixer falls behind the wall
		auto renderUntil = [&](double seconds) {
			const int deadline = Sys_Milliseconds() + 60000;
			while (soundtest::WaveSecondsWritten(file) < seconds && Sys_Milliseconds() < deadline) {
				soundSystem->Render();
				Sys_Sleep(10);
			}
		};
		std::vector<double> begins;
		for (const auto& step : steps) {
			step(world);
			soundSystem->Render();
			begins.push_back(soundtest::WaveSecondsWritten(file));
			renderUntil(begins.back() + 0.5);
			world->StopAllSounds();
			soundSystem->Render();
			renderUntil(soundtest::WaveSecondsWritten(file) + 0.1);
		}
		soundSystem->FreeSoundWorld(world);
		soundSystem->Shutdown();
		std::vector<level_t> out;
		for (double b : begins) {
			out.push_back(Levels(file, b + 0.15, b + 0.4));
		}
		remove(config.c_str());
		remove(file.c_str());
		return out;
	}
};

TEST_F(SoundWaveOutputTest, SoundsAreHeardWhereAndAsLoudAsTheyAre) {
	auto placed = [](const kuVec3& at) {
		return [at](kuSoundWorldLocal* w) {
			kuSoundEmitter* e = w->AllocSoundEmitter();
			e->UpdateEmitter(at, 0, nullptr);
			e->StartSound(declManager->FindSound("placed"), 1);
		};
	};
	const std::vector<level_t> heard = Record({
	    [](kuSoundWorldLocal*) { cmdSystem->ExecuteCommandText("testSound sound/t/tone.wav"); },
	    placed(kuVec3(0, 30, 0)),                 // within the minimum distance, to the left
	    placed(kuVec3(0, 10.5f * 39.37008f, 0)),  // half way to the maximum: -12 dB
	});
	ASSERT_EQ(heard.size(), 3u);
	const level_t& middle = heard[0];
	EXPECT_GT(middle.left, 0.02) << "testSound is heard";
	EXPECT_NEAR(middle.left / middle.right, 1.0, 0.1) << "a direct sound sits in the middle";
	const level_t& left = heard[1];
	EXPECT_GT(left.left, 2.0 * left.right) << "an emitter on the left is heard on the left";
	const double expected = pow(2.0, 8.65617 * log(0.25) / 6.0);
	EXPECT_NEAR(heard[2].left / left.left, expected, expected * 0.25) << "the distance law";
}

}  // namespace
