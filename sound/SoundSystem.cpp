// The sound system until mixing exists: worlds with their pause state.

#include "sound/sound.h"

namespace {

// Holds nothing but the pause flag; placing the listener and stopping sounds have no effect.
class kuSoundWorldLocal : public kuSoundWorld {
public:
	void Pause() override { paused = true; }
	void UnPause() override { paused = false; }
	bool IsPaused() const override { return paused; }
	void PlaceListener(const kuVec3& origin, const kuMat3& axis, int areaNum) override {}
	void StopAllSounds() override {}

private:
	bool paused = false;
};

class kuSoundSystemLocal : public kuSoundSystem {
public:
	void Init() override {}
	void Shutdown() override { playingWorld = nullptr; }
	void StopAllSounds() override {
		// Having no playing world is a normal state, before the first SetPlayingSoundWorld and
		// after Shutdown.
		if (playingWorld != nullptr) {
			playingWorld->StopAllSounds();
		}
	}

	// The caller owns the new world and hands it back through FreeSoundWorld; Shutdown only
	// forgets the pointer.
	kuSoundWorld* AllocSoundWorld(kuRenderWorld* renderWorld) override { return new kuSoundWorldLocal; }
	void FreeSoundWorld(kuSoundWorld* world) override {
		// Dropped before the delete, so GetPlayingSoundWorld cannot return a freed world.
		if (world == playingWorld) {
			playingWorld = nullptr;
		}
		delete world;
	}
	void SetPlayingSoundWorld(kuSoundWorld* world) override { playingWorld = world; }
	kuSoundWorld* GetPlayingSoundWorld() override { return playingWorld; }
	void Render() override {}

	void BeginLevelLoad() override {}
	void EndLevelLoad() override {}

private:
	kuSoundWorld* playingWorld = nullptr;
};

kuSoundSystemLocal soundSystemLocal;

}  // namespace

// This pointer is the only way in from other files, as the object itself has internal linkage.
kuSoundSystem* soundSystem = &soundSystemLocal;
