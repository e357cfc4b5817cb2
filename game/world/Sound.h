#ifndef GAME_WORLD_SOUND_H
#define GAME_WORLD_SOUND_H

// Speakers: the entity base's sound reference holds the sound itself; the speaker adds its switching and a
// repeat timer of "wait" plus or minus up to "random" seconds.

#include "game/Entity.h"
#include "kulib/math/Angles.h"

extern const kuEventDef EV_Speaker_On;
extern const kuEventDef EV_Speaker_Off;
extern const kuEventDef EV_Speaker_Timer;

class kuSound : public kuEntity {
public:
	CLASS_PROTOTYPE(kuSound);

	kuSound();

	void Spawn();
	void Save(kuSaveGame* savefile) const;
	void Restore(kuRestoreGame* savefile);

	void UpdateChangeableSpawnArgs(const kuDict* source) override;
	void Think() override;
	void ShowEditingDialog() override {}

	// Starts (true) or stops (false) the speaker's sound on channel 0, to every peer.
	void DoSound(bool play);
	// A new shader, restarted unless it waits for a trigger or the speaker already plays.
	void SetSound(const char* sound);

	float GetRandom() const { return random; }
	float GetWait() const { return wait; }
	bool IsRepeating() const { return repeating; }
	int GetSoundEndTime() const { return soundEndTime; }

private:
	float lastSoundVol;  // both unused; carried in the save record
	float soundVol;
	float random;
	float wait;
	bool repeating;
	kuVec3 move;
	kuAngles rotate;
	int soundEndTime;

	// "random" held below a positive "wait", with the warning.
	void ClampRandom();
	// One timer event, "wait" plus or minus up to "random" seconds away.
	void PostTimer();
	// The sound keys read again from the spawn arguments, the emitter kept.
	void ReparseSoundRef();
	bool EmitterPlaying() const;

	void Event_Trigger(kuEntity* activator);
	void Event_On();
	void Event_Off();
	void Event_Timer();
};

#endif
