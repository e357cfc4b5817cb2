#ifndef SOUND_SOUNDSYSTEMLOCAL_H
#define SOUND_SOUNDSYSTEMLOCAL_H

// The one sound system object: the device, every sample ever loaded (found by
// name hash, never removed before Shutdown), the level-load flags and the
// stream-buffer contexts, which are the only state behind a lock.

#include "kulib/CVar.h"
#include "kulib/Thread.h"
#include "kulib/containers/HashIndex.h"
#include "kulib/containers/List.h"
#include "kulib/containers/StaticList.h"
#include "kulib/math/Random.h"
#include "sound/OpenAL/SoundHardware_OpenAL.h"
#include "sound/SoundSample.h"
#include "sound/SoundWorldLocal.h"
#include "sound/sound.h"

class kuSoundVoice_OpenAL;

// Every console variable of the sound subsystem.
extern kuCVar s_noSound;
extern kuCVar s_useCompression;
extern kuCVar s_playDefaultSound;
extern kuCVar s_maxSamples;
extern kuCVar preLoad_Samples;
extern kuCVar s_singleEmitter;
extern kuCVar s_showStartSound;
extern kuCVar s_useOcclusion;
extern kuCVar s_centerFractionVO;
extern kuCVar s_lockListener;
extern kuCVar s_constantAmplitude;
extern kuCVar s_maxEmitterChannels;
extern kuCVar s_cushionFadeChannels;
extern kuCVar s_cushionFadeRate;
extern kuCVar s_cushionFadeLimit;
extern kuCVar s_cushionFadeOver;
extern kuCVar s_unpauseFadeInTime;
extern kuCVar s_doorDistanceAdd;
extern kuCVar s_drawSounds;
extern kuCVar s_showVoices;
extern kuCVar s_volume_dB;
extern kuCVar s_subFraction;
extern kuCVar s_showLevelMeter;
extern kuCVar s_meterTopTime;
extern kuCVar s_meterPosition;
extern kuCVar s_device;
extern kuCVar s_showPerfData;
extern kuCVar s_skipHardwareSets;
extern kuCVar s_debugHardware;

class kuSoundSystemLocal : public kuSoundSystem {
public:
	static const int MAX_STREAM_CONTEXTS = 144;
	static const int MAX_SOUND_WORLDS = 32;

	struct bufferContext_t {
		kuSoundVoice_OpenAL* ownerVoice = nullptr;
		kuSoundSample* ownerSample = nullptr;
		int blockNumber = 0;
	};

	kuSoundSystemLocal();
	~kuSoundSystemLocal() override;

	void Init() override;
	void Shutdown() override;
	kuSoundWorld* AllocSoundWorld(kuRenderWorld* renderWorld) override;
	void FreeSoundWorld(kuSoundWorld* world) override;
	void SetPlayingSoundWorld(kuSoundWorld* world) override;
	kuSoundWorld* GetPlayingSoundWorld() override { return playingWorld; }
	void Render() override;
	void MuteBackgroundMusic(bool mute) override { musicMute = mute; }
	void SetMute(bool mute) override { masterMute = mute; }
	bool IsMuted() override { return masterMute; }
	void OnReloadSound(const kuDecl* decl) override;
	void StopAllSounds() override;
	void InitStreamBuffers() override;
	void FreeStreamBuffers() override;
	void* GetIXAudio2() override { return nullptr; }
	ALCdevice* GetOpenALDevice() override { return audioDevice.GetOpenALDevice(); }
	cinematicFrame_t ImageForTime(int milliseconds, bool waveform) override;
	void BeginLevelLoad() override;
	void Preload(kuPreloadManifest& manifest) override;
	void EndLevelLoad() override;
	void PrintMemInfo(MemInfo_t* mi) override {}

	// Finds or creates the sample (never null); the name is lowered, given
	// forward slashes and stripped of its extension.
	kuSoundSample* LoadSample(const char* name);
	// Null without an idle voice; the device's.
	kuSoundVoice_OpenAL* AllocateVoice(const kuSoundSample* leadin, const kuSoundSample* looping);
	void FreeVoice(kuSoundVoice_OpenAL* voice);
	kuSoundHardware_OpenAL& Hardware() { return audioDevice; }
	// Silences whatever plays the sample before it frees its data.
	void StopVoicesWithSample(const kuSoundSample_OpenAL* sample);
	int SoundTime() const { return lastRenderTime; }
	bufferContext_t* ObtainStreamBufferContext();
	void ReleaseStreamBufferContext(bufferContext_t* context);
	// The steps of "s_restart".
	void Restart();

	// A world going away stops being the playing one.
	void ForgetWorld(const kuSoundWorldLocal* world);
	int NumListedWorlds() const { return worldList.Num(); }
	int NumSamples() const { return sampleList.Num(); }
	kuSoundSample* GetSample(int index) const { return sampleList[index]; }
	int NumIdleStreamContexts() const { return idleContextStack.Num(); }
	int NumLentStreamContexts() const { return lentContextList.Num(); }
	bool IsLevelLoadActive() const { return levelLoadActive; }
	bool IsMusicMuted() const { return musicMute; }
	kuRandom2& DiversityRandom() { return diversityRandom; }

private:
	static void ListSamples_f(const class kuCmdArgs& args);
	static void Restart_f(const class kuCmdArgs& args);
	static void TestSound_f(const class kuCmdArgs& args);
	// Gives back the voices of the channels playing the sample, of every channel for null.
	void MuteChannels(const kuSoundSample_OpenAL* sample);

	kuSysMutex bufferContextLock;
	kuStaticList<bufferContext_t*, MAX_STREAM_CONTEXTS> idleContextStack;
	kuStaticList<bufferContext_t*, MAX_STREAM_CONTEXTS> lentContextList;
	kuStaticList<bufferContext_t, MAX_STREAM_CONTEXTS> contextRecords;
	kuSoundWorldLocal* playingWorld = nullptr;
	kuStaticList<kuSoundWorldLocal*, MAX_SOUND_WORLDS> worldList;
	kuList<kuSoundSample*> sampleList;
	kuHashIndex sampleNameIndex;
	kuSoundHardware_OpenAL audioDevice;
	kuRandom2 diversityRandom;
	int lastRenderTime = 0;
	bool masterMute = false;
	bool musicMute = false;
	bool levelLoadActive = false;
};

extern kuSoundSystemLocal soundSystemLocal;

#endif
