// Speakers: play once or loop as the sound keys say, toggle on activation, switch on "On" and "Off", and
// repeat at a random interval while their timer runs.

#include "game/world/Sound.h"

#include "framework/Common.h"
#include "framework/decls/DeclManager.h"
#include "game/GameEdit.h"
#include "game/Game_local.h"
#include "game/SaveGame.h"
#include "sound/sound.h"

const kuEventDef EV_Speaker_On("On", nullptr);
const kuEventDef EV_Speaker_Off("Off", nullptr);
const kuEventDef EV_Speaker_Timer("<timer>", nullptr);

CLASS_DECLARATION(kuEntity, kuSound)
EVENT(EV_Activate, kuSound::Event_Trigger)
EVENT(EV_Speaker_On, kuSound::Event_On)
EVENT(EV_Speaker_Off, kuSound::Event_Off)
EVENT(EV_Speaker_Timer, kuSound::Event_Timer)
END_CLASS

kuSound::kuSound()
    : lastSoundVol(0.0f),
      soundVol(0.0f),
      random(0.0f),
      wait(0.0f),
      repeating(false),
      move(vec3_origin),
      rotate(ang_zero),
      soundEndTime(0) {}

void kuSound::Spawn() {
	spawnArgs.GetVector("move", "0 0 0", move);
	spawnArgs.GetAngles("rotate", "0 0 0", rotate);
	spawnArgs.GetFloat("random", "0", random);
	spawnArgs.GetFloat("wait", "0", wait);
	ClampRandom();
	lastSoundVol = 0.0f;
	soundVol = 0.0f;
	if (!rotate.Compare(ang_zero) || !move.Compare(vec3_origin)) {
		BecomeActive(TF_THINK);
	}
	// A speaker that waits for a trigger leaves its timer to Event_Trigger or Event_On.
	if (!refSound.waitfortrigger && wait > 0.0f) {
		repeating = true;
		PostTimer();
	} else {
		repeating = false;
	}
}

void kuSound::ClampRandom() {
	// Keeps PostTimer's delay above zero: a wait of 2 with a random of 5 becomes 1.999, for delays
	// from about 0.001 to 3.999 seconds.
	if (wait > 0.0f && random >= wait) {
		random = wait - 0.001f;
		gameLocal.Warning("speaker '%s' at (%s) has random >= wait", GetName(), GetPhysics()->GetOrigin().ToString(0));
	}
}

void kuSound::PostTimer() {
	// Maps 0..1 to -1..1. With wait 5 and random 2, a draw of 0.25 gives -0.5 and a delay of 4
	// seconds.
	const float r = (gameLocal.random.RandomFloat() - 0.5f) * 2.0f;
	PostEventSec(&EV_Speaker_Timer, wait + r * random);
}

// The record has no field names, so Restore must read the same fields in the same order.
void kuSound::Save(kuSaveGame* savefile) const {
	savefile->WriteFloat(lastSoundVol);
	savefile->WriteFloat(soundVol);
	savefile->WriteFloat(random);
	savefile->WriteFloat(wait);
	savefile->WriteBool(repeating);
	savefile->WriteVec3(move);
	savefile->WriteAngles(rotate);
	savefile->WriteInt(soundEndTime);
}

void kuSound::Restore(kuRestoreGame* savefile) {
	savefile->ReadFloat(lastSoundVol);
	savefile->ReadFloat(soundVol);
	savefile->ReadFloat(random);
	savefile->ReadFloat(wait);
	savefile->ReadBool(repeating);
	savefile->ReadVec3(move);
	savefile->ReadAngles(rotate);
	savefile->ReadInt(soundEndTime);
}

void kuSound::Think() {
	RunPhysics();
	BecomeInactive(TF_VISUALS);
}

void kuSound::DoSound(bool play) {
	if (play) {
		// Stays 0 if no length is reported, and the end time is then the present.
		int length = 0;
		StartSoundShader(refSound.shader, 0, refSound.soundShaderFlags, true, &length);
		soundEndTime = length + gameLocal.time;
	} else {
		StopSound(0, true);
		soundEndTime = 0;
	}
}

bool kuSound::EmitterPlaying() const {
	return refSound.referenceSound != nullptr && refSound.referenceSound->CurrentlyPlaying();
}

void kuSound::ReparseSoundRef() {
	// The parse is handed the whole refSound, so the live emitter is held aside and put back.
	kuSoundEmitter* emitter = refSound.referenceSound;
	gameEditLocal.ParseSpawnArgsToRefSound(&spawnArgs, &refSound);
	refSound.referenceSound = emitter;
}

void kuSound::SetSound(const char* sound) {
	const kuSoundShader* shader = gameLocal.FindSound(sound);
	if (shader != refSound.shader) {
		FreeSoundEmitter(true);
	}
	ReparseSoundRef();
	// Set after the parse, which reads the spawn arguments and could bring back their shader.
	refSound.shader = shader;
	if (refSound.waitfortrigger || EmitterPlaying()) {
		return;
	}
	DoSound(true);
}

void kuSound::UpdateChangeableSpawnArgs(const kuDict* source) {
	kuEntity::UpdateChangeableSpawnArgs(source);
	if (source == nullptr) {
		return;
	}
	// Done while refSound still holds the old emitter, before the new arguments are read.
	FreeSoundEmitter(true);
	spawnArgs.Copy(*source);
	ReparseSoundRef();
	kuVec3 origin;
	kuMat3 axis;
	if (GetPhysicsToSoundTransform(origin, axis)) {
		// The offset is in the sound's local frame, so it is turned by axis before being added.
		refSound.origin = GetPhysics()->GetOrigin() + origin * axis;
	} else {
		refSound.origin = GetPhysics()->GetOrigin();
	}
	spawnArgs.GetFloat("random", "0", random);
	spawnArgs.GetFloat("wait", "0", wait);
	ClampRandom();
	if (!refSound.waitfortrigger && wait > 0.0f) {
		repeating = true;
		// Silences the speaker until the new timer fires; the old timer is cancelled so that only
		// one chain runs.
		DoSound(false);
		CancelEvents(&EV_Speaker_Timer);
		PostTimer();
	} else if (!refSound.waitfortrigger && !EmitterPlaying()) {
		DoSound(true);
		repeating = false;
	}
}

void kuSound::Event_On() {
	if (wait > 0.0f) {
		repeating = true;
		// one timer: a second "On" would start a second chain, each doubling the repeats
		CancelEvents(&EV_Speaker_Timer);
		PostTimer();
	}
	DoSound(true);
}

void kuSound::Event_Off() {
	if (repeating) {
		repeating = false;
		// The wait value is kept, so a later "On" starts the repeats again.
		CancelEvents(&EV_Speaker_Timer);
	}
	DoSound(false);
}

void kuSound::Event_Trigger(kuEntity*) {
	if (wait > 0.0f) {
		if (repeating) {
			// Ends the repeats but does not stop a sound already playing, unlike Event_Off.
			repeating = false;
			CancelEvents(&EV_Speaker_Timer);
		} else {
			repeating = true;
			DoSound(true);
			PostTimer();
		}
		return;
	}
	bool playing;
	if (common->IsMultiplayer()) {
		// Goes by the clock instead of the emitter: a sound of 3000 ms started at 10000 is stopped
		// by a trigger at 12000 and started again by one at 14000.
		playing = refSound.referenceSound != nullptr && gameLocal.time < soundEndTime;
	} else {
		playing = EmitterPlaying();
	}
	DoSound(!playing);
}

void kuSound::Event_Timer() {
	DoSound(true);
	// Each firing posts the next without looking at repeating, so ending the chain takes
	// CancelEvents as well as clearing the flag.
	PostTimer();
}
