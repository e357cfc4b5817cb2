#ifndef SOUND_SOUND_H
#define SOUND_SOUND_H

// The sound system as the engine core drives it, reached through
// `soundSystem`, and its sound worlds. Least form: worlds that keep only their
// pause state and listener; nothing is heard yet. Main thread.

#include "kulib/math/Matrix.h"
#include "kulib/math/Vector.h"

class kuRenderWorld;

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

	virtual void Init() = 0;
	virtual void Shutdown() = 0;
	virtual void StopAllSounds() = 0;

	// Null gives a world bound to no render world.
	virtual kuSoundWorld* AllocSoundWorld(kuRenderWorld* renderWorld) = 0;
	// Null is ignored; the playing world is forgotten when freed.
	virtual void FreeSoundWorld(kuSoundWorld* world) = 0;
	// The world that is heard.
	virtual void SetPlayingSoundWorld(kuSoundWorld* world) = 0;
	virtual kuSoundWorld* GetPlayingSoundWorld() = 0;
	// Mixes one update of the playing world; once a frame.
	virtual void Render() = 0;

	// Samples the level did not touch are freed at the end.
	virtual void BeginLevelLoad() = 0;
	virtual void EndLevelLoad() = 0;
};

extern kuSoundSystem* soundSystem;

#endif
