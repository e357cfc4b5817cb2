#ifndef SOUND_SOUND_H
#define SOUND_SOUND_H

// The sound system as the engine core drives it, reached through
// `soundSystem`, and its sound worlds: started and stopped by the engine core,
// told about level loads, rendered once a frame. Worlds keep only their pause
// state and listener until mixing exists. Main thread.

#include <AL/alc.h>

#include "kulib/math/Matrix.h"
#include "kulib/math/Vector.h"

class kuPreloadManifest;
class kuRenderWorld;
struct MemInfo_t;

// A source of sounds in a sound world; materials read its loudness for "sound" terms.
class kuSoundEmitter {
public:
	virtual ~kuSoundEmitter() {}
	// Index in its sound world.
	virtual int Index() const = 0;
	// The loudness of what it plays now; safe to call from the renderer's job threads.
	virtual float CurrentAmplitude() = 0;
};

class kuSoundWorld {
public:
	virtual ~kuSoundWorld() {}

	// Pauses the world's time unless it is paused already.
	virtual void Pause() = 0;
	virtual void UnPause() = 0;
	virtual bool IsPaused() const = 0;
	virtual void PlaceListener(const kuVec3& origin, const kuMat3& axis, int areaNum) = 0;
	virtual void StopAllSounds() = 0;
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
	virtual void StopAllSounds() = 0;

	virtual void InitStreamBuffers() = 0;
	virtual void FreeStreamBuffers() = 0;

	// Always null: there is no such interface here.
	virtual void* GetIXAudio2() = 0;
	// Null while the device is closed.
	virtual ALCdevice* GetOpenALDevice() = 0;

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
