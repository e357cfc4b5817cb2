#include "game/menus/MenuScreen_PDA_VideoDisks.h"

#include "game/menus/MenuHandler_PDA.h"

void kuMenuScreen_PDA_VideoDisks::Initialize(kuMenuHandler* data) {
	kuMenuScreen::Initialize(data);
	if (data != nullptr) {
		SetScreenGui(data->GetGUI());
	}
	SetSpritePath("menuVideo");
}

void kuMenuScreen_PDA_VideoDisks::Update() {
	kuMenuHandler_PDA::ResetCommandBar(GetMenuData());
	kuMenuScreen::Update();
}

bool kuMenuScreen_PDA_VideoDisks::HandleAction(kuWidgetAction& action, const kuWidgetEvent& event, kuMenuWidget* widget,
                                               bool forceHandled) {
	kuMenuHandler* handler = GetMenuData();
	if (handler == nullptr) {
		return true;
	}
	if (handler->ActiveScreen() != kuMenuHandler_PDA::PDA_AREA_VIDEO_DISKS) {
		return false;
	}
	if (action.GetType() == WIDGET_ACTION_GO_BACK) {
		kuMenuHandler_PDA::CloseFromScreen(handler);
		return true;
	}
	return kuMenuWidget::HandleAction(action, event, widget, forceHandled);
}
