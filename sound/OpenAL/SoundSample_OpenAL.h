#ifndef SOUND_OPENAL_SOUNDSAMPLE_OPENAL_H
#define SOUND_OPENAL_SOUNDSAMPLE_OPENAL_H

// One sound sample: its data in memory (16-byte aligned blocks), one OpenAL
// buffer with the same data, the wave format, the range to play and a
// loudness table of 60 entries a second. Loads from the generated cache
// ("generated/" + name + ".kuwav") when there is one, else from a wave file,
// and falls back to a built-in tone. Created, loaded and freed by the sound
// system on the main thread.

#include <cstdint>

#include "kulib/Str.h"
#include "kulib/containers/List.h"
#include "sound/WaveFile.h"

class kuFile;

class kuSoundSample_OpenAL {
public:
	struct sampleBuffer {
		void* data = nullptr;  // Mem_Alloc16 block
		int32_t bufferSize = 0;
		int32_t numSamples = 0;  // frames; for XMA2 the cumulative count at the block's end
	};

	struct MS_ADPCM_decodeState_t {
		uint8_t predictor;
		int16_t coef1;
		int16_t coef2;
		uint16_t delta;
		int16_t sample1;  // the newer of the last two
		int16_t sample2;
	};

	kuSoundSample_OpenAL();
	~kuSoundSample_OpenAL();
	kuSoundSample_OpenAL(const kuSoundSample_OpenAL&) = delete;
	kuSoundSample_OpenAL& operator=(const kuSoundSample_OpenAL&) = delete;

	// Loads the sample that `name` names; never fails (the tone stands in).
	virtual void LoadResource();
	// Releases the data and the OpenAL buffer; the sample stays listed.
	void FreeData();
	// The built-in tone: 4096 mono frames at 22050 Hz.
	void MakeDefault();
	// One wave file and its ".amp" companion; false when it does not open or is refused.
	bool LoadWav(const kuStr& path);
	bool LoadAmplitude(const kuStr& path);
	// False when missing or refused (a refused cache is warned about).
	bool LoadGeneratedSample(const kuStr& path);
	void WriteGeneratedSample(kuFile* file) const;
	// Writes "generated/" + samplePath + ".kuwav" from the source files; a path
	// that could leave the generated folder writes nothing.
	static void WriteAllSamples(const kuStr& samplePath);
	void CreateOpenALBuffer();
	// Around a device restart: buffers die with their device, so the old name
	// is dropped before and a new buffer is made from the (decoded) data after.
	void DropOpenALBuffer();
	void RemakeOpenALBuffer();

	// Loudness 0..1 at a time from the start.
	float GetAmplitude(int timeMs) const;
	int LengthInMsec() const;
	int GetOpenALBufferFormat() const;
	bool IsDefault() const { return timestamp == -1; }

	// Decodes *size bytes of MS-ADPCM at *data with this sample's format; on
	// success the block is freed, *data and *size name the 16-bit output and the
	// result is 0; -1 (input kept) when the format cannot be decoded or the
	// output cannot be allocated.
	int MS_ADPCM_decode(uint8_t** data, int32_t* size) const;
	static int16_t MS_ADPCM_nibble(MS_ADPCM_decodeState_t& state, int8_t code);

	kuStr name;
	int64_t timestamp = -1;
	bool loaded = false;
	bool keepLoaded = false;
	bool usedThisLevel = false;
	int32_t lastPickTime = 0;
	int32_t dataSize = 0;
	kuList<sampleBuffer> buffers;
	uint32_t alBuffer = 0;
	int32_t playStart = 0;
	int32_t playLength = 0;
	kuWaveFile::waveFmt_t format = {};
	kuList<uint8_t> amplitude;

private:
	void ClearFields();
	// Makes and fills the OpenAL buffer; false after a warning when OpenAL refused.
	bool FillOpenALBuffer(const void* data, int size, const char* who);
};

#endif
