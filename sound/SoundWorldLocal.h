#ifndef SOUND_SOUNDWORLDLOCAL_H
#define SOUND_SOUNDWORLDLOCAL_H

// A sound world: its emitters and their channels, the listener, the volume
// fades, the pause clock, and the per-frame ranking that gives the loudest
// channels OpenAL voices. Emitters and channels live in pools of 16 that only
// grow, so starting sounds does not touch the heap once warm.

#include "kulib/containers/List.h"
#include "kulib/containers/StaticList.h"
#include "sound/OpenAL/SoundVoice_OpenAL.h"
#include "sound/SoundSample.h"
#include "sound/SoundShader.h"
#include "sound/sound.h"

class kuSoundWorldLocal;
class kuSoundEmitterLocal;

// Fade seconds as milliseconds. Lengths come from game code, saves and demos alike, so any float may
// arrive: NaN is 0 and the rest is kept inside the int range.
inline int SoundFadeMilliseconds(float seconds) {
	const float ms = seconds * 1000.0f;
	if (ms != ms) {
		return 0;
	}
	if (ms >= 2147483648.0f) {
		return 2147483647;
	}
	return ms < -2147483648.0f ? -2147483647 - 1 : static_cast<int>(ms);
}

// A linear ramp in dB between two times.
class kuSoundFade {
public:
	void Clear() {
		rampBeginTime = rampEndTime = 0;
		rampBeginDB = rampEndDB = 0.0f;
	}
	void SetVolume(float to) {
		rampBeginTime = rampEndTime = 0;
		rampBeginDB = rampEndDB = to;
	}
	float GetVolume(int time) const;
	void Fade(float to, int length, int time);

	int rampBeginTime = 0;
	int rampEndTime = 0;
	float rampBeginDB = 0.0f;
	float rampEndDB = 0.0f;
};

class kuSoundChannel {
public:
	bool CanMute() const { return true; }
	// Hands the voice back; the channel stays.
	void Mute();
	bool IsLooping() const { return (channelParms.flags & SHF_LOOPING) != 0; }
	bool CheckForCompletion(int time) const { return firstSample == nullptr || (finishTime > 0 && finishTime < time); }
	void UpdateVolume(int time);
	void UpdateHardware(float volumeAdd, int time);

	kuSoundEmitterLocal* ownerEmitter = nullptr;
	int beginTime = 0;
	int finishTime = 0;  // 0 none (looping), 1 stop requested
	int channelNumber = 0;
	bool slowAllowed = false;
	soundShaderParms_t channelParms = {};
	const kuSoundShader* playingShader = nullptr;
	kuSoundSample* firstSample = nullptr;
	kuSoundSample* loopSample = nullptr;
	kuSoundFade channelFade;
	float levelDB = -60.0f;
	float lastAmplitude = 0.0f;
	kuSoundVoice_OpenAL* boundVoice = nullptr;
};

class kuSoundEmitterLocal : public kuSoundEmitter {
public:
	static const int MAX_CHANNELS_PER_EMITTER = 16;

	kuSoundEmitterLocal() = default;
	~kuSoundEmitterLocal() override = default;

	void Free(bool immediate) override;
	void UpdateEmitter(const kuVec3& origin, int listenerId, const soundShaderParms_t* parms) override;
	int StartSound(const kuSoundShader* shader, const int channel, float diversity = 0, int shaderFlags = 0,
	               bool allowSlow = true) override;
	void ModifySound(const int channel, const soundShaderParms_t* parms) override;
	void StopSound(const int channel) override;
	void FadeSound(const int channel, float to, float over) override;
	bool CurrentlyPlaying(const int channel = 0) const override;
	float CurrentAmplitude() override;
	int Index() const override { return listIndex; }
	void Reset() override;

	void Init(int index, kuSoundWorldLocal* world);
	static void OverrideParms(const soundShaderParms_t* base, const soundShaderParms_t* over, soundShaderParms_t* out);
	// Frees every ended channel; true when freed by the owner and nothing plays.
	bool CheckForCompletion(int time);
	void Update(int time);
	void OnReloadSound(const kuDecl* decl) { (void)decl; }

	kuSoundWorldLocal* ownerWorld = nullptr;
	int listIndex = 0;
	bool releasePending = false;
	kuStaticList<kuSoundChannel*, MAX_CHANNELS_PER_EMITTER> channelSlots;
	kuVec3 emitterOrigin = kuVec3(0.0f, 0.0f, 0.0f);
	soundShaderParms_t emitterParms = {};
	int listenerKey = 0;
	int lastKnownArea = -1;
	float straightDistance = 0.0f;  // metres
	float pathDistance = 0.0f;      // metres, units while the path search runs
	kuVec3 apparentOrigin = kuVec3(0.0f, 0.0f, 0.0f);
};

// Slots handed out 16 to a heap block; freed slots are reused; blocks go with the pool.
template <class T>
class kuSoundPool {
public:
	~kuSoundPool() { Shutdown(); }
	T* Alloc();
	void Free(T* item);
	void Shutdown();
	int Allocated() const { return allocated; }

private:
	kuList<T*> blocks;
	kuList<T*> freeSlots;
	int allocated = 0;
};

class kuSoundWorldLocal : public kuSoundWorld {
public:
	struct soundPortalTrace_t {
		int traceArea;
		const soundPortalTrace_t* traceParent;
	};

	explicit kuSoundWorldLocal(kuRenderWorld* world);
	~kuSoundWorldLocal() override;

	void ClearAllSoundEmitters() override;
	void StopAllSounds() override;
	kuSoundEmitter* AllocSoundEmitter() override;
	kuSoundEmitter* EmitterForIndex(int index) override;
	float CurrentShakeAmplitude() override;
	void PlaceListener(const kuVec3& origin, const kuMat3& axis, const int listenerId) override;
	void FadeSoundClasses(const int soundClass, const float to, const float over) override;
	int PlayShaderDirectly(const char* name, int channel = -1) override;
	void StartWritingDemo(kuDemoFile* demo) override;
	void StopWritingDemo() override { recordingDemo = nullptr; }
	void ProcessDemoCommand(kuDemoFile* demo) override;
	void Skip(int time) override;
	void Pause() override;
	void UnPause() override;
	bool IsPaused() const override { return pausedFlag; }
	void AVIOpen(const char* path, const char* name) override {
		(void)path;
		(void)name;
	}
	void AVIClose() override {}
	void WriteToSaveGame(kuFile* savefile) override;
	bool ReadFromSaveGame(kuFile* savefile) override;
	void SetSlowmoSpeed(float factor) override { slowMotionScale = factor; }
	void SetEnviroSuit(bool active) override { suitFilterOn = active; }
	int GetSoundTime() const override;

	void Update();
	void ResolveOrigin(int stackDepth, const soundPortalTrace_t* prevStack, int soundArea, float dist,
	                   const kuVec3& soundOrigin, kuSoundEmitterLocal* def);
	kuSoundChannel* AllocSoundChannel();
	void FreeSoundChannel(kuSoundChannel* channel);
	void OnReloadSound(const kuDecl* decl);
	int NumEmitters() const override { return emitterList.Num(); }
	kuSoundEmitterLocal* GetEmitter(int index) const { return emitterList[index]; }

	kuSoundFade worldFade;
	kuSoundFade classFades[4];
	kuRenderWorld* linkedRenderWorld = nullptr;
	kuDemoFile* recordingDemo = nullptr;
	float currentCushionDB = -60.0f;
	float shakeLevel = 0.0f;
	kuMat3 listenerAxis;
	kuVec3 listenerOrigin = kuVec3(0.0f, 0.0f, 0.0f);
	int listenerNumber = -1;
	int listenerArea = 0;
	kuList<kuSoundEmitterLocal*> emitterList;
	kuSoundEmitterLocal* directEmitter = nullptr;
	kuSoundPool<kuSoundEmitterLocal> emitterPool;
	kuSoundPool<kuSoundChannel> channelPool;
	kuSoundFade resumeFade;
	int pauseStartTime = 0;
	int totalPausedTime = 0;
	bool pausedFlag = false;
	float slowMotionScale = 1.0f;
	bool suitFilterOn = false;

private:
	void ReclaimEmitter(int index);
	bool ReadState(kuFile* savefile);
};

float MapVolumeFromFadeDB(const float volumeDB, const float cushionDB);

#endif
