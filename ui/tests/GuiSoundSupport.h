#ifndef UI_TESTS_GUISOUNDSUPPORT_H
#define UI_TESTS_GUISOUNDSUPPORT_H

// GUI sounds recorded through OpenAL Soft's wave-file output: a game sound world the engine core
// hands out, a tone to play and the level heard over a stretch of the recording.

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "sound/SoundSystemLocal.h"
#include "sound/SoundWorldLocal.h"
#include "sound/tests/SoundTestSupport.h"
#include "sys/Sys.h"
#include "tests/support/WaveRecording.h"
#include "ui/tests/GuiTestSupport.h"

namespace guisound {

// An engine core whose game sound world is the test's.
class kuWorldCommon : public kuTestCommon {
public:
	kuSoundWorld* world = nullptr;
	kuSoundWorld* SW() override { return world; }
};

// RMS of the first channel of a wave file between two times in seconds.
inline double Level(const std::string& path, double from, double to) {
	return kuWave::Read(path).Level(from, to, 0);
}

// A mono 16-bit 22050 Hz sine wave file of `samples` samples.
inline std::string Tone(int samples) {
	std::vector<uint8_t> data;
	for (int i = 0; i < samples; i++) {
		soundtest::PutLE(data, (uint32_t)(int16_t)(8000.0 * sin(i * 0.1)), 2);
	}
	const soundtest::bytes_t wave = soundtest::Riff(
	    {soundtest::Chunk("fmt ", soundtest::PcmFormat(1, 1, 22050, 16)), soundtest::Chunk("data", data)});
	return std::string(wave.begin(), wave.end());
}

// The sound system started on the wave-file output into a temporary file, with a game sound world
// listened to from the origin.
class WaveRecording {
public:
	std::string config, file;
	kuWorldCommon worldCommon;

	// False when the output's configuration could not be written.
	bool Start(const std::string& name) {
		const std::string stem = testing::TempDir() + name + "_" + std::to_string(getpid());
		config = stem + ".conf";
		file = stem + ".wav";
		FILE* f = fopen(config.c_str(), "w");
		if (f == nullptr) {
			return false;
		}
		fprintf(f, "[general]\ndrivers = wave\n[wave]\nfile = %s\n", file.c_str());
		fclose(f);
		setenv("ALSOFT_CONF", config.c_str(), 1);
		setenv("ALSOFT_DRIVERS", "wave", 1);
		soundSystem->Init();
		worldCommon.world = soundSystem->AllocSoundWorld(nullptr);
		soundSystem->SetPlayingSoundWorld(worldCommon.world);
		kuMat3 axis;
		axis.Identity();
		worldCommon.world->PlaceListener(kuVec3(0, 0, 0), axis, 1);
		return true;
	}

	// Seconds of sound the recording holds so far: where a sound started now begins in it.
	double Written() const { return soundtest::WaveSecondsWritten(file); }

	// Mixes until the recording holds `seconds` of sound, or a minute of wall time has passed.
	void RenderUntil(double seconds) const {
		const int deadline = Sys_Milliseconds() + 60000;
		while (Written() < seconds && Sys_Milliseconds() < deadline) {
			soundSystem->Render();
			Sys_Sleep(10);
		}
	}

	// Silences and frees the world and shuts the sound system down; the recording stays readable.
	void Stop() {
		worldCommon.world->StopAllSounds();
		soundSystem->Render();
		soundSystem->FreeSoundWorld(worldCommon.world);
		soundSystem->Shutdown();
	}

	void Remove() const {
		remove(config.c_str());
		remove(file.c_str());
	}
};

}  // namespace guisound

#endif
