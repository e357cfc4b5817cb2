#ifndef SOUND_OPENAL_SOUNDVOICE_OPENAL_H
#define SOUND_OPENAL_SOUNDVOICE_OPENAL_H

// The voices the device hands to channels: one OpenAL source each, kept across
// uses, playing a lead-in sample and, after it, a looping sample. The base
// carries what the channel sets every frame and the speaker panner.

#include <AL/al.h>

#include <cstdint>

#include "kulib/math/Vector.h"
#include "sound/OpenAL/SoundSample_OpenAL.h"

class kuSoundVoice_Base {
public:
	kuSoundVoice_Base();

	virtual void SetPosition(const kuVec3& position) { relativePosition = position; }
	virtual void SetGain(float gain) { voiceGain = gain; }
	virtual void SetPitch(float pitch) { voicePitch = pitch; }

	static void InitSurround(int outputChannels, int speakerMask);
	// out[slot * sourceChannels + channel]
	void CalculateSurround(int sourceChannels, float* out, float scale) const;

	kuVec3 relativePosition;  // game units: x forward, y left, z up
	float voiceGain;
	float centreShare;
	float voicePitch;
	float spreadRadius;  // game units
	float suitFilter;

	static kuVec2 speakerPositions[11];
	static int speakerLeft[11];
	static int speakerRight[11];
	static int dstChannels;
	static int dstMask;
	static int dstMap[8];
	static int invMap[11];
	static int dstCenter;
	static int dstLFE;
	static float omniLevel;
};

class kuSoundVoice_OpenAL : public kuSoundVoice_Base {
public:
	kuSoundVoice_OpenAL();
	~kuSoundVoice_OpenAL() { DestroyInternal(); }
	kuSoundVoice_OpenAL(const kuSoundVoice_OpenAL&) = delete;
	kuSoundVoice_OpenAL& operator=(const kuSoundVoice_OpenAL&) = delete;

	void Create(const kuSoundSample_OpenAL* leadin, const kuSoundSample_OpenAL* looping);
	void DestroyInternal();
	void Start(int offsetMs, int flags);
	int SubmitBuffer(const kuSoundSample_OpenAL* sample, int bufferNumber, int offset);
	int OnBufferStart(const kuSoundSample_OpenAL* sample, int bufferNumber);
	int RestartAt(int offsetSamples);
	// Hands the source from the lead-in to the looping sample once the lead-in is done.
	bool Update();
	bool IsPlaying() const;
	void FlushSourceBuffers() {}
	float GetAmplitude() const { return 1.0f; }
	void SetSampleRate(uint32_t rate, uint32_t flags) {
		(void)rate;
		(void)flags;
	}
	bool CompatibleFormat(const kuSoundSample_OpenAL* sample) const {
		(void)sample;
		return sourceName != 0;
	}
	void Pause();
	void UnPause();
	void Stop();

	void SetPosition(const kuVec3& p) override;
	void SetGain(float g) override;
	void SetPitch(float p) override;

	bool HasSource() const { return sourceName != 0; }
	ALuint SourceName() const { return sourceName; }
	const kuSoundSample_OpenAL* LeadinSample() const { return firstSample; }
	const kuSoundSample_OpenAL* LoopingSample() const { return loopSample; }

private:
	void Trace(const char* what) const;
	bool LoopPending() const;

	bool buffersIdle = true;
	ALuint sourceName = 0;
	int streamCursor = 0;
	ALuint streamBuffers[3] = {};
	ALuint retiredStreamBuffers[3] = {};
	const kuSoundSample_OpenAL* firstSample = nullptr;
	const kuSoundSample_OpenAL* loopSample = nullptr;
	uint16_t sourceFormatTag = 0;
	uint16_t sourceChannels = 0;
	int sourceRate = 0;
	bool meterWanted = false;
	bool haltedFlag = true;
	// a lead-in followed by another looping sample: 1 queued behind it, 2 to attach once it stops
	int loopHandOver = 0;
};

typedef kuSoundVoice_OpenAL kuSoundVoice;

#endif
