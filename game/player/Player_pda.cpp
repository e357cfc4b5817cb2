// The player's PDA: opening and shutting its menu, the system events it
// takes while open, and the audio log and video sound it plays.

#include "framework/Common.h"
#include "framework/decls/DeclPDA.h"
#include "game/Game_local.h"
#include "game/menus/MenuHandler_HUD.h"
#include "game/menus/MenuHandler_PDA.h"
#include "game/menus/MenuScreen_HUD.h"
#include "game/player/Player.h"
#include "renderer/materials/Material.h"
#include "sys/Sys.h"

const kuEventDef EV_Player_OpenPDA("openPDA");
extern const kuEventDef EV_Player_StopAudioLog;

void kuPlayer::Event_OpenPDA() {
	if (!common->IsMultiplayer()) {
		TogglePDA();
	}
}

const kuDeclPDA* kuPlayer::GetPDA() const {
	return inventory.pdas.Num() > 0 ? inventory.pdas[0] : nullptr;
}

int kuPlayer::SlotForWeapon(const char* weaponName) const {
	if (weaponName == nullptr) {
		return -1;
	}
	for (int slot = 0; slot < kuInventory::MAX_WEAPONS; slot++) {
		if (kuStr::Cmp(spawnArgs.GetString(va("def_weapon%d", slot)), weaponName) == 0) {
			return slot;
		}
	}
	return -1;
}

void kuPlayer::TogglePDA() {
	if (inventory.pdas.Num() == 0) {
		if (!tipUp) {
			if (hudManager != nullptr) {
				hudManager->ShowTip(spawnArgs.GetString("text_infoTitle"), spawnArgs.GetString("text_noPDA"), true);
			}
			tipUp = true;
		}
		return;
	}
	if (pdaMenu != nullptr) {
		objectiveSystemOpen = !objectiveSystemOpen;
		pdaMenu->ActivateMenu(objectiveSystemOpen);
		if (objectiveSystemOpen && hud != nullptr) {
			hud->ClearNewPDAInfo();
		}
	}
}

bool kuPlayer::HandleGuiEvents(const sysEvent_t* event) {
	// while the chat line is open the typed keys are its own
	if (isChatting != 0 && hudManager != nullptr && hudManager->HandleGuiEvent(event)) {
		return true;
	}
	return pdaMenu != nullptr && pdaMenu->IsActive() && pdaMenu->HandleGuiEvent(event);
}

void kuPlayer::PlayAudioLog(const kuSoundShader* shader) {
	EndVideoDisk();
	// a dead player hears no logs
	if (health > 0) {
		int length = 0;
		StartSoundShader(shader, SND_CHANNEL_PDA_AUDIO, 0, false, &length);
		// the log's end is marked by the event; EndAudioLog is what stops it
		CancelEvents(&EV_Player_StopAudioLog);
		PostEventMS(&EV_Player_StopAudioLog, length + 150);
	}
}

void kuPlayer::EndAudioLog() {
	StopSound(SND_CHANNEL_PDA_AUDIO, false);
}

void kuPlayer::EndVideoDisk() {
	pdaVideoMat = nullptr;
	StopSound(SND_CHANNEL_PDA_VIDEO, false);
}

const kuDeclVideo* kuPlayer::GetVideo(int index) const {
	return index >= 0 && index < inventory.videos.Num() ? inventory.videos[index] : nullptr;
}

void kuPlayer::PlayVideoDisk(const kuDeclVideo* video) {
	EndAudioLog();
	pdaVideoMat = video != nullptr ? video->GetRoq() : nullptr;
	if (pdaVideoMat != nullptr) {
		// the PDA's movie draws on the system clock
		pdaVideoMat->ResetCinematicTime(Sys_Milliseconds());
		if (video->GetWave() != nullptr) {
			StartSoundShader(video->GetWave(), SND_CHANNEL_PDA_VIDEO, 0, false, nullptr);
		}
	}
}

void kuPlayer::GiveVideo(const kuDeclVideo* video, const char* itemName) {
	if (video == nullptr) {
		return;
	}
	if (inventory.videos.FindIndex(video) < 0) {
		inventory.videos.Append(video);
		achievementManager.EventCompletesAchievement(6);
	}
	if (itemName != nullptr && itemName[0] != '\0') {
		inventory.pickupNames.Append(itemName);
	}
	if (hud != nullptr) {
		hud->DownloadVideo();
	}
}

void kuPlayer::GiveVideo(const kuDeclVideo* video, const kuDict* itemInfo) {
	GiveVideo(video, itemInfo != nullptr ? itemInfo->GetString("inv_name") : nullptr);
}

void kuPlayer::GiveEmail(const kuDeclEmail* email) {
	// the e-mail goes into the first PDA: with none held there is nowhere to read it
	kuDeclPDA* pda = const_cast<kuDeclPDA*>(GetPDA());
	if (email == nullptr || pda == nullptr) {
		return;
	}
	if (inventory.emails.FindIndex(email) < 0) {
		inventory.emails.Append(email);
	}
	pda->AddEmail(email, true);
}
