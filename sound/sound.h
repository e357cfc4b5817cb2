#ifndef SOUND_SOUND_H
#define SOUND_SOUND_H

// The sound system as the engine core drives it, reached through
// `soundSystem`, its sound worlds and their emitters: started and stopped by
// the engine core, told about level loads, rendered once a frame on the main
// thread; emitters are driven from the game thread while the frame keeps the
// two apart.

#include <AL/alc.h>

#include "kulib/math/Matrix.h"
#include "kulib/math/Vector.h"

class kuDecl;
class kuDemoFile;
class kuFile;
struct cinematicFrame_t;
class kuPreloadManifest;
class kuSoundShader;
struct soundShaderParms_t;
class kuRenderWorld;
class kuSoundShader;
struct MemInfo_t;

class kuSoundEmitter {
public:
	virtual ~kuSoundEmitter() {}

	// Immediate ends every sound now; otherwise the world reclaims the emitter once its sounds end.
	virtual void Free(bool immediate) = 0;
	virtual void UpdateEmitter(const kuVec3& origin, int listenerId, const soundShaderParms_t* parms) = 0;
	// The lead-in's length in ms, or 0 when nothing started. Channel 0 is any channel.
	virtual int StartSound(const kuSoundShader* shader, const int channel, float diversity = 0, int shaderFlags = 0,
	                       bool allowSlow = true) = 0;
	virtual void ModifySound(const int channel, const soundShaderParms_t* parms) = 0;
	virtual void StopSound(const int channel) = 0;
	// To a total level in dB over seconds.
	virtual void FadeSound(const int channel, float to, float over) = 0;
	virtual bool CurrentlyPlaying(const int channel = 0) const = 0;
	// 0..1
	virtual float CurrentAmplitude() = 0;
	virtual int Index() const = 0;
	virtual void Reset() = 0;
};

// An entity's sound: its emitter, where it plays and the shader's parameters.
struct refSound_t {
	kuSoundEmitter* referenceSound;
	kuVec3 origin;
	int listenerId;
	const kuSoundShader* shader;
	float diversity;
	bool waitfortrigger;
	float minDistance;
	float maxDistance;
	float volume;
	float shakes;
	int soundShaderFlags;
	int soundClass;
};

class kuSoundWorld {
public:
	virtual ~kuSoundWorld() {}

	virtual void ClearAllSoundEmitters() = 0;
	virtual void StopAllSounds() = 0;
	virtual kuSoundEmitter* AllocSoundEmitter() = 0;
	// Null below 1; an index past the end is an error.
	virtual kuSoundEmitter* EmitterForIndex(int index) = 0;
	// One past the highest emitter index; an index from outside is looked up only below it.
	virtual int NumEmitters() const { return 0; }
	virtual float CurrentShakeAmplitude() = 0;
	virtual void PlaceListener(const kuVec3& origin, const kuMat3& axis, const int listenerId) = 0;
	virtual void FadeSoundClasses(const int soundClass, const float to, const float over) = 0;
	// Starts the shader on the channel of the world's local emitter and gives the
	// start's result; an empty or unknown name stops the channel instead and gives 0.
	virtual int PlayShaderDirectly(const char* name, int channel = -1) = 0;
	virtual void StartWritingDemo(kuDemoFile* demo) = 0;
	virtual void StopWritingDemo() = 0;
	// One sound record whose token the caller has read.
	virtual void ProcessDemoCommand(kuDemoFile* demo) = 0;
	virtual void Skip(int time) = 0;
	// Pauses the world's time unless it is paused already.
	virtual void Pause() = 0;
	virtual void UnPause() = 0;
	virtual bool IsPaused() const = 0;
	virtual void AVIOpen(const char* path, const char* name) = 0;
	virtual void AVIClose() = 0;
	virtual void WriteToSaveGame(kuFile* savefile) = 0;
	// False for a damaged record, which leaves the world with only its direct emitter.
	virtual bool ReadFromSaveGame(kuFile* savefile) = 0;
	virtual void SetSlowmoSpeed(float factor) = 0;
	virtual void SetEnviroSuit(bool active) = 0;
	virtual int GetSoundTime() const = 0;
};

class kuSoundSystem {
public:
	virtual ~kuSoundSystem() {}

	// Opens the device unless s_noSound is set and registers the sound commands.
	virtual void Init() = 0;
	// Closes the device and deletes every sample; worlds are their owners' to free.
	virtual void Shutdown() = 0;

	// Null gives a world bound to no render world.
	virtual kuSoundWorld* AllocSoundWorld(kuRenderWorld* renderWorld) = 0;
	// Null is ignored; the playing world is forgotten when freed.
	virtual void FreeSoundWorld(kuSoundWorld* world) = 0;
	// The world that is heard.
	virtual void SetPlayingSoundWorld(kuSoundWorld* world) = 0;
	virtual kuSoundWorld* GetPlayingSoundWorld() = 0;
	// Once a frame, after the game thread finished; nothing while s_noSound is set.
	virtual void Render() = 0;

	virtual void MuteBackgroundMusic(bool mute) = 0;
	virtual void SetMute(bool mute) = 0;
	virtual bool IsMuted() = 0;
	// A sound shader was parsed again; every listed world hears of it.
	virtual void OnReloadSound(const kuDecl* decl) = 0;
	virtual void StopAllSounds() = 0;

	virtual void InitStreamBuffers() = 0;
	virtual void FreeStreamBuffers() = 0;

	// Always null: there is no such interface here.
	virtual void* GetIXAudio2() = 0;
	// Null while the device is closed.
	virtual ALCdevice* GetOpenALDevice() = 0;
	// The picture of the sound for a "soundmap" stage at a time in milliseconds, of its waveform when
	// asked; always empty (no image, no size, CIN_IDLE) here.
	virtual cinematicFrame_t ImageForTime(int milliseconds, bool waveform) = 0;

	// A map load: BeginLevelLoad, any number of Preload and sample lookups, EndLevelLoad.
	// Samples the new level does not use are freed at the begin and the used ones load at the end.
	virtual void BeginLevelLoad() = 0;
	// Loads the manifest's samples in the order their caches lie in the resource containers.
	virtual void Preload(kuPreloadManifest& manifest) = 0;
	virtual void EndLevelLoad() = 0;
	// Adds the sound system's totals to the memory report; samples are not counted yet.
	virtual void PrintMemInfo(MemInfo_t* mi) = 0;
};

extern kuSoundSystem* soundSystem;

#endif
