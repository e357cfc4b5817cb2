/*
 * EmitterWorld hands out emitters that all write into its one log and one free counter, so a test
 * reads the order of starts and stops across emitters from a single list.
 */
#ifndef GAME_TESTS_SUPPORT_LOGGINGSOUNDS_H
#define GAME_TESTS_SUPPORT_LOGGINGSOUNDS_H

// A sound world whose emitters log each start and stop with the game time; a sound plays for half a second.

#include <memory>
#include <string>
#include <vector>

#include "game/Game_local.h"
#include "sound/SoundShader.h"
#include "tests/support/QuietSoundWorld.h"

namespace kuLoggingSound {

struct play_t {
	int time;
	std::string what;
};

// Both pointers are borrowed from the world and are null until AllocSoundEmitter sets them. One
// playing flag serves all channels: a stop on any channel clears it, and it does not run out after
// the 500 returned by StartSound.
class Emitter : public kuSoundEmitter {
public:
	int index = 0;
	bool playing = false;
	std::vector<play_t>* log = nullptr;
	int* frees = nullptr;
	// Only counts; the world keeps the object, so pointers to it stay valid.
	void Free(bool) override { ++*frees; }
	void UpdateEmitter(const kuVec3&, int, const soundShaderParms_t*) override {}
	int StartSound(const kuSoundShader* shader, const int channel, float, int, bool) override {
		playing = true;
		log->push_back({gameLocal.time, std::string("start ") + shader->GetName() + "@" + std::to_string(channel)});
		return 500;
	}
	void ModifySound(const int, const soundShaderParms_t*) override {}
	void StopSound(const int channel) override {
		playing = false;
		log->push_back({gameLocal.time, "stop@" + std::to_string(channel)});
	}
	void FadeSound(const int, float, float) override {}
	bool CurrentlyPlaying(const int) const override { return playing; }
	float CurrentAmplitude() override { return 0.0f; }
	int Index() const override { return index; }
	void Reset() override {}
};

class EmitterWorld : public kuQuietSoundWorld {
public:
	std::vector<std::unique_ptr<Emitter>> emitters;
	std::vector<play_t> log;
	int frees = 0;
	kuSoundEmitter* AllocSoundEmitter() override {
		emitters.push_back(std::make_unique<Emitter>());
		// Taken after the push, so the first emitter gets index 1, not 0.
		emitters.back()->index = static_cast<int>(emitters.size());
		emitters.back()->log = &log;
		emitters.back()->frees = &frees;
		return emitters.back().get();
	}
};

}  // namespace kuLoggingSound

#endif
