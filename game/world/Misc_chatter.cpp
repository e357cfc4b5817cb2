// Radio chatter: a message played on the local player while the HUD shows its radio indicator; when it ends the
// indicator goes out and the targets fire.

#include "framework/decls/DeclManager.h"
#include "game/Game_local.h"
#include "game/SaveGame.h"
#include "game/menus/MenuHandler_HUD.h"
#include "game/player/Player.h"
#include "game/world/Misc.h"

// Activation raises the HUD's radio flag, starts the sound named by "snd_radiochatter" on the
// local player and posts a delayed event back to this entity. That event lowers the flag and
// activates the targets. The time field holds the delay between the two, taken from the spawn args
// or worked out from the sound.
const kuEventDef EV_ResetRadioHud("<resetradiohud>", "e");

CLASS_DECLARATION(kuEntity, kuFuncRadioChatter)
EVENT(EV_Activate, kuFuncRadioChatter::Event_Activate)
EVENT(EV_ResetRadioHud, kuFuncRadioChatter::Event_ResetRadioHud)
END_CLASS

namespace {
const int SND_CHANNEL_RADIO = 12;
const int SSF_GLOBAL = 8;  // not attenuated by distance
}  // namespace

void kuFuncRadioChatter::Spawn() {
	time = spawnArgs.GetFloat("time", "5.0");
}

void kuFuncRadioChatter::Save(kuSaveGame* savefile) const {
	savefile->WriteFloat(time);
}

void kuFuncRadioChatter::Restore(kuRestoreGame* savefile) {
	savefile->ReadFloat(time);
}

void kuFuncRadioChatter::Event_Activate(kuEntity*) {
	kuPlayer* player = gameLocal.GetLocalPlayer();
	if (player != nullptr && player->hudManager != nullptr) {
		player->hudManager->radioMessage = true;
	}
	const char* sound = spawnArgs.GetString("snd_radiochatter", "");
	if (sound[0] != '\0' && player != nullptr) {
		const kuSoundShader* shader = gameLocal.FindSound(sound);
		int length = 0;
		player->StartSoundShader(shader, SND_CHANNEL_RADIO, SSF_GLOBAL, false, &length);
		// The sound's length plus 150 ms replaces the spawn value and stays in the field for later
		// activations: a length of 2850 gives 3.0 seconds.
		time = static_cast<float>(length + 150) / 1000.0f;
	}
	PostEventSec(&EV_ResetRadioHud, time, player);
}

void kuFuncRadioChatter::Event_ResetRadioHud(kuEntity* ent) {
	// An event that carries no player falls back to the local one, so the indicator still goes
	// out.
	kuPlayer* player =
	    ent != nullptr && ent->IsType(kuPlayer::Type) ? static_cast<kuPlayer*>(ent) : gameLocal.GetLocalPlayer();
	if (player != nullptr && player->hudManager != nullptr) {
		player->hudManager->radioMessage = false;
	}
	ActivateTargets(ent);
}
