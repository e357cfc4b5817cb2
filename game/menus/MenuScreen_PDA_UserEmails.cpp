#include "game/menus/MenuScreen_PDA_UserEmails.h"

#include "game/menus/MenuHandler_PDA.h"

void kuMenuScreen_PDA_UserEmails::Initialize(kuMenuHandler* data) {
	kuMenuScreen::Initialize(data);
	if (data != nullptr) {
		SetScreenGui(data->GetGUI());
	}
	SetSpritePath("menuEmail");
}

void kuMenuScreen_PDA_UserEmails::Update() {
	kuMenuHandler_PDA::ResetCommandBar(GetMenuData());
	kuMenuScreen::Update();
}

bool kuMenuScreen_PDA_UserEmails::HandleAction(kuWidgetAction& action, const kuWidgetEvent& event, kuMenuWidget* widget,
                                               bool forceHandled) {
	kuMenuHandler* handler = GetMenuData();
	if (handler == nullptr) {
		return true;
	}
	if (handler->ActiveScreen() != kuMenuHandler_PDA::PDA_AREA_USER_EMAIL) {
		return false;
	}
	if (action.GetType() == WIDGET_ACTION_GO_BACK) {
		kuMenuHandler_PDA::CloseFromScreen(handler);
		return true;
	}
	return kuMenuWidget::HandleAction(action, event, widget, forceHandled);
}
