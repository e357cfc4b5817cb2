// Earthquakes: a sound, a push of what stands around by the sound world's shake amplitude, the targets fired,
// and the next quake after "wait" +- "random" seconds, by itself or only when triggered.

#include "framework/decls/DeclManager.h"
#include "game/Game_local.h"
#include "game/SaveGame.h"
#include "game/player/Player.h"
#include "game/world/Misc.h"
#include "sound/SoundShader.h"
#include "sound/sound.h"

CLASS_DECLARATION(kuEntity, kuEarthQuake)
EVENT(EV_Activate, kuEarthQuake::Event_Activate)
END_CLASS

namespace {

const int SND_CHANNEL_ANY = 0;

// Seconds as whole milliseconds, truncated; what an int cannot hold is clamped.
int Milliseconds(double seconds) {
	const double ms = seconds * 1000.0;
	if (!(ms == ms)) {
		return 0;
	}
	return ms >= 2147483647.0 ? 2147483647 : ms <= -2147483648.0 ? -2147483647 - 1 : static_cast<int>(ms);
}

// A game time plus a delay that never wraps.
int TimeAfter(int ms) {
	const long long t = static_cast<long long>(gameLocal.time) + ms;
	return t > 2147483647LL ? 2147483647 : t < -2147483647LL - 1 ? -2147483647 - 1 : static_cast<int>(t);
}

}  // namespace

void kuEarthQuake::Spawn() {
	nextTriggerTime = 0;
	shakeStopTime = 0;
	wait = spawnArgs.GetFloat("wait", "15");
	random = spawnArgs.GetFloat("random", "5");
	triggered = spawnArgs.GetBool("triggered");
	playerOriented = spawnArgs.GetBool("playerOriented");
	disabled = false;
	shakeTime = spawnArgs.GetFloat("shakeTime", "0");
	quakeSound = gameLocal.FindSound(spawnArgs.GetString("snd_quake"));
	if (!triggered) {
		PostEventSec(&EV_Activate, spawnArgs.GetFloat("wait"), this);
	}
	BecomeInactive(TF_THINK);
}

void kuEarthQuake::Save(kuSaveGame* savefile) const {
	savefile->WriteInt(nextTriggerTime);
	savefile->WriteInt(shakeStopTime);
	savefile->WriteFloat(wait);
	savefile->WriteFloat(random);
	savefile->WriteBool(triggered);
	savefile->WriteBool(playerOriented);
	savefile->WriteBool(disabled);
	savefile->WriteFloat(shakeTime);
}

void kuEarthQuake::Restore(kuRestoreGame* savefile) {
	savefile->ReadInt(nextTriggerTime);
	savefile->ReadInt(shakeStopTime);
	savefile->ReadFloat(wait);
	savefile->ReadFloat(random);
	savefile->ReadBool(triggered);
	savefile->ReadBool(playerOriented);
	savefile->ReadBool(disabled);
	savefile->ReadFloat(shakeTime);
	quakeSound = gameLocal.FindSound(spawnArgs.GetString("snd_quake"));
	if (gameLocal.time < shakeStopTime) {
		BecomeActive(TF_THINK);
	}
}

float kuEarthQuake::NextDelay() {
	const float r = (gameLocal.random.RandomFloat() - 0.5f) * 2.0f;
	return wait + random * r;
}

void kuEarthQuake::Event_Activate(kuEntity* activator) {
	if (gameLocal.time < nextTriggerTime) {
		return;
	}
	if (disabled && activator == this) {
		return;
	}
	kuPlayer* player = gameLocal.GetLocalPlayer();
	if (player == nullptr) {
		return;
	}
	nextTriggerTime = 0;
	if (!triggered && activator != this) {
		// an outside activation switches the cycle off, or on again with a quake at once
		disabled = !disabled;
		if (disabled) {
			return;
		}
		// with a wait the quake below posts the next one itself: one cycle, not two
		if (wait <= 0.0f) {
			PostEventSec(&EV_Activate, NextDelay(), this);
		}
	}
	ActivateTargets(activator);

	kuEntity* source = playerOriented ? static_cast<kuEntity*>(player) : this;
	source->StartSoundShader(quakeSound, SND_CHANNEL_ANY, SHF_GLOBAL, false, nullptr);

	if (shakeTime > 0.0f) {
		shakeStopTime = TimeAfter(Milliseconds(shakeTime));
		BecomeActive(TF_THINK);
	}
	if (wait > 0.0f) {
		const float delay = NextDelay();
		if (triggered) {
			nextTriggerTime = TimeAfter(Milliseconds(delay));
		} else {
			PostEventSec(&EV_Activate, delay, this);
		}
	} else if (shakeTime == 0.0f) {
		PostEventMS(&EV_Remove, 0);
	}
}

void kuEarthQuake::Think() {
	if ((thinkFlags & TF_THINK) != 0) {
		if (gameLocal.time > shakeStopTime) {
			BecomeInactive(TF_THINK);
			if (wait <= 0.0f) {
				PostEventMS(&EV_Remove, 0);
			}
			return;
		}
		const float amplitude =
		    gameLocal.gameSoundWorld != nullptr ? gameLocal.gameSoundWorld->CurrentShakeAmplitude() : 0.0f;
		gameLocal.RadiusPush(GetPhysics()->GetOrigin(), PUSH_RADIUS, amplitude * PUSH_SCALE, this, this, 1.0f, true);
	}
	BecomeInactive(TF_VISUALS);
}
