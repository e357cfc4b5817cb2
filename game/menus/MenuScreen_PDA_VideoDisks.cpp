#include "game/menus/MenuScreen_PDA_VideoDisks.h"

void kuMenuScreen_PDA_VideoDisks::Initialize(kuMenuHandler* data) {
	kuMenuScreen::Initialize(data);
	if (data != nullptr) {
		SetScreenGui(data->GetGUI());
	}
	SetSpritePath("menuVideo");
}
