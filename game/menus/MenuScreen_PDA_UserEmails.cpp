#include "game/menus/MenuScreen_PDA_UserEmails.h"

void kuMenuScreen_PDA_UserEmails::Initialize(kuMenuHandler* data) {
	kuMenuScreen::Initialize(data);
	if (data != nullptr) {
		SetScreenGui(data->GetGUI());
	}
	SetSpritePath("menuEmail");
}
