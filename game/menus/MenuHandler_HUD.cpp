/*
 * Drives the one screen of the heads-up display from state polled on every update. ActivateMenu
 * only records which screen is wanted; the next Update on an active movie hides or shows it, then
 * times the tip and passes on the audio log and radio state. ShowTip and HideTip share the tip's
 * start time and flags with that timing.
 */
#include "game/menus/MenuHandler_HUD.h"

#include "game/Game_local.h"
#include "game/player/Player.h"
#include "swf/SWF.h"

kuMenuHandler_HUD::~kuMenuHandler_HUD() {
	Cleanup();
}

void kuMenuHandler_HUD::Initialize(const char* swfFile, kuSoundWorld* soundWorld) {
	kuMenuHandler::Initialize(swfFile, soundWorld);
	SetMenuScreen(0, nullptr);
	kuMenuScreen_HUD* screen = new kuMenuScreen_HUD();
	SetMenuScreen(0, screen);
	screen->Initialize(this);
}

kuMenuScreen* kuMenuHandler_HUD::GetMenuScreen(int index) {
	return index == 0 ? menuScreens[0] : nullptr;
}

kuMenuScreen_HUD* kuMenuHandler_HUD::GetHud() {
	return dynamic_cast<kuMenuScreen_HUD*>(menuScreens[0]);
}

void kuMenuHandler_HUD::ActivateMenu(bool show) {
	kuMenuHandler::ActivateMenu(show);
	if (LocalPlayer() == nullptr) {
		return;
	}
	// Resetting the active screen makes the next Update see 0 against -1 and show the screen
	// again, even if it was up already. With show false both are -1, so no HideScreen follows.
	activeScreen = -1;
	nextScreen = show ? 0 : -1;
}

void kuMenuHandler_HUD::Update() {
	if (gui == nullptr || !gui->IsActive()) {
		return;
	}
	if (nextScreen != activeScreen) {
		const mainMenuTransition_t trans = static_cast<mainMenuTransition_t>(transition);
		if (activeScreen == 0 && menuScreens[0] != nullptr) {
			menuScreens[0]->HideScreen(trans);
		}
		if (nextScreen == 0 && menuScreens[0] != nullptr) {
			menuScreens[0]->ShowScreen(trans);
		}
		transition = MENU_TRANSITION_INVALID;
		activeScreen = nextScreen;
	}
	if (kuPlayer* player = LocalPlayer()) {
		// at 5000 ms or later after the tip came up
		if (player->tipUp && autoHideTip && !tipHidden && tipShownTime + TIP_DISPLAY_TIME - 1 < GameTime()) {
			// A tip shown at 1000 gives 1000 + 5000 - 1 = 5999, so 6000 is the first time that
			// hides it.
			player->HideTip();
		}
		if (kuMenuScreen_HUD* hud = GetHud()) {
			hud->UpdateAudioLog(player->IsSoundChannelPlaying(kuPlayer::SND_CHANNEL_PDA_AUDIO));
			hud->UpdateCommunication(radioMessage, player);
		}
	}
	kuMenuHandler::Update();
}

void kuMenuHandler_HUD::ShowTip(const char* title, const char* tip, bool autoHide) {
	autoHideTip = autoHide;
	tipHidden = false;
	tipShownTime = GameTime();
	if (kuMenuScreen_HUD* hud = GetHud()) {
		hud->ShowTip(title, tip);
	}
}

void kuMenuHandler_HUD::HideTip() {
	kuMenuScreen_HUD* hud = GetHud();
	if (hud != nullptr && !tipHidden) {
		hud->HideTip();
	}
	tipHidden = true;
}

int kuMenuHandler_HUD::GameTime() const {
	return gameLocal.time;
}

kuPlayer* kuMenuHandler_HUD::LocalPlayer() const {
	return gameLocal.GetLocalPlayer();
}
