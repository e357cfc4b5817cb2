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
#include "ui/tests/GuiTestSupport.h"

namespace guisound {

// An engine core whose game sound world is the test's.
class kuWorldCommon : public kuTestCommon {
public:
	kuSoundWorld* world = nullptr;
	kuSoundWorld* SW() override { return world; }
};

// RMS of the first channel of a 16-bit or float wave file between two times in seconds.
inline double Level(const std::string& path, double from, double to) {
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
