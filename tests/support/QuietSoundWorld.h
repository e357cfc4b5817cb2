/*
 * Answers the whole kuSoundWorld interface with empty bodies and fixed neutral values, so a
 * derived double overrides only what it records. No state links the calls.
 */
#ifndef TESTS_SUPPORT_QUIETSOUNDWORLD_H
#define TESTS_SUPPORT_QUIETSOUNDWORLD_H

// A sound world that plays and keeps nothing; recording doubles override the calls they watch.

#include "sound/sound.h"

class kuQuietSoundWorld : public kuSoundWorld {
public:
	int PlayShaderDirectly(const char*, int) override { return 0; }
	void ClearAllSoundEmitters() override {}
	void StopAllSounds() override {}
	// Null even for a new emitter: code that uses the result unchecked needs a double that
	// overrides this.
	kuSoundEmitter* AllocSoundEmitter() override { return nullptr; }
	kuSoundEmitter* EmitterForIndex(int) override { return nullptr; }
	float CurrentShakeAmplitude() override { return 0.0f; }
	void PlaceListener(const kuVec3&, const kuMat3&, const int) override {}
	void FadeSoundClasses(const int, const float, const float) override {}
	void StartWritingDemo(kuDemoFile*) override {}
	void StopWritingDemo() override {}
	void ProcessDemoCommand(kuDemoFile*) override {}
	void Skip(int) override {}
	void Pause() override {}
	void UnPause() override {}
	// Stays false even after Pause, which records nothing.
	bool IsPaused() const override { return false; }
	void AVIOpen(const char*, const char*) override {}
	void AVIClose() override {}
	void WriteToSaveGame(kuFile*) override {}
	// Reports success without reading, so the file's position does not move.
	bool ReadFromSaveGame(kuFile*) override { return true; }
	void SetSlowmoSpeed(float) override {}
	void SetEnviroSuit(bool) override {}
	int GetSoundTime() const override { return 0; }
};

#endif
