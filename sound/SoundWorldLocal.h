#ifndef SOUND_SOUNDWORLDLOCAL_H
#define SOUND_SOUNDWORLDLOCAL_H

// A sound world until mixing exists: its render world and pause state.

#include "sound/sound.h"

class kuSoundWorldLocal : public kuSoundWorld {
public:
	explicit kuSoundWorldLocal(kuRenderWorld* world) : renderWorld(world) {}
	~kuSoundWorldLocal() override;

	void Pause() override { paused = true; }
	void UnPause() override { paused = false; }
	bool IsPaused() const override { return paused; }
	void PlaceListener(const kuVec3& origin, const kuMat3& axis, int areaNum) override {}
	void StopAllSounds() override {}
	kuSoundEmitter* EmitterForIndex(int index) override;
	// Until emitters exist the block is the emitter count, 0.
	void WriteToSaveGame(kuFile* savefile) override;
	bool ReadFromSaveGame(kuFile* savefile) override;

	kuRenderWorld* renderWorld;

private:
	bool paused = false;
};

#endif
