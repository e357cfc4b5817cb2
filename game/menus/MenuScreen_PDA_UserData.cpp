#include "game/menus/MenuScreen_PDA_UserData.h"

#include "framework/decls/DeclPDA.h"
#include "game/Player.h"
#include "game/menus/MenuHandler_PDA.h"
#include "game/menus/MenuWidget_CommandBar.h"
#include "game/menus/MenuWidget_DynamicList.h"
#include "swf/SWF.h"
#include "swf/SWFScriptObject.h"
#include "swf/SWFSpriteInstance.h"

void kuMenuScreen_PDA_UserData::Initialize(kuMenuHandler* data) {
	kuMenuScreen::Initialize(data);
	if (data != nullptr) {
		SetScreenGui(data->GetGUI());
	}
	SetSpritePath("menuData");
}

void kuMenuScreen_PDA_UserData::Update() {
	kuMenuHandler* handler = GetMenuData();
	if (kuMenuWidget_CommandBar* bar = kuMenuHandler_PDA::ResetCommandBar(handler)) {
		const bool labels = handler->GetPlatform() != 2;
		kuPlayer* player = kuMenuHandler_PDA::LocalPlayerOf(handler);
		const kuMenuWidget_DynamicList* list =
		    dynamic_cast<kuMenuWidget_DynamicList*>(handler->GetChildFromIndex(kuMenuHandler_PDA::PDA_CHILD_LIST));
		if (player != nullptr && list != nullptr) {
			const int row = list->GetViewIndex();
			const kuDeclPDA* pda =
			    row >= 0 && row < player->inventory.pdas.Num() ? player->inventory.pdas[row] : nullptr;
			if (pda != nullptr && row != 0) {
				kuMenuWidget_CommandBar::commandBarButton_t& play =
				    bar->GetButton(kuMenuWidget_CommandBar::BUTTON_JOY1);
				if (player->IsSoundChannelPlaying(kuPlayer::SND_CHANNEL_PDA_AUDIO)) {
					if (labels) {
						play.label = "#str_swf_stop";
					}
					play.action.Set(WIDGET_ACTION_PRESS_FOCUSED);
				} else if (pda->GetNumAudios() > 0) {
					if (labels) {
						play.label = "#str_swf_play";
					}
					play.action.Set(WIDGET_ACTION_PRESS_FOCUSED);
				}
			}
		}
	}
	kuMenuScreen::Update();
}

void kuMenuScreen_PDA_UserData::ShowScreen(mainMenuTransition_t transition) {
	kuMenuHandler* handler = GetMenuData();
	if (menuGUI != nullptr && handler != nullptr) {
		kuSWFScriptObject& root = menuGUI->GetRootObject();
		if (kuSWFSpriteInstance* persons = root.GetNestedSprite("pda_persons")) {
			if (handler->ActiveScreen() != kuMenuHandler_PDA::PDA_AREA_USER_EMAIL) {
				persons->SetVisible(true);
				persons->PlayFrame("rollOn");
			}
		}
		if (kuSWFSpriteInstance* navBar = root.GetNestedSprite("navBar")) {
			if (handler->ActiveScreen() == -1) {
				navBar->PlayFrame("rollOn");
			}
		}
	}
	kuMenuScreen::ShowScreen(transition);
	if (handler != nullptr) {
		if (kuMenuWidget* list = handler->GetChildFromIndex(kuMenuHandler_PDA::PDA_CHILD_LIST)) {
			list->SetFocusIndex(list->GetFocusIndex());
		}
	}
}

void kuMenuScreen_PDA_UserData::HideScreen(mainMenuTransition_t transition) {
	kuMenuHandler* handler = GetMenuData();
	if (menuGUI != nullptr && handler != nullptr && handler->NextScreen() != kuMenuHandler_PDA::PDA_AREA_USER_EMAIL) {
		if (kuSWFSpriteInstance* persons = menuGUI->GetRootObject().GetNestedSprite("pda_persons")) {
			persons->SetVisible(true);
			persons->PlayFrame("rollOff");
		}
	}
	kuMenuScreen::HideScreen(transition);
}

bool kuMenuScreen_PDA_UserData::HandleAction(kuWidgetAction& action, const kuWidgetEvent& event, kuMenuWidget* widget,
                                             bool forceHandled) {
	kuMenuHandler* handler = GetMenuData();
	if (handler == nullptr) {
		return true;
	}
	if (handler->ActiveScreen() != kuMenuHandler_PDA::PDA_AREA_USER_DATA) {
		return false;
	}
	const kuSWFParmList& parms = action.GetParms();
	switch (action.GetType()) {
		case WIDGET_ACTION_START_REPEATER: {
			kuWidgetAction repeat;
			repeat.Set(static_cast<widgetAction_t>(parms.Num() > 0 ? parms[0].ToInteger() : 0),
			           parms.Num() > 1 ? parms[1] : kuSWFScriptVar());
			handler->StartWidgetActionRepeater(widget, repeat, event);
			return true;
		}
		case WIDGET_ACTION_STOP_REPEATER:
			handler->ClearWidgetActionRepeater();
			return true;
		case WIDGET_ACTION_PRESS_FOCUSED: {
			const kuMenuWidget_List* list =
			    dynamic_cast<kuMenuWidget_List*>(handler->GetChildFromIndex(kuMenuHandler_PDA::PDA_CHILD_LIST));
			if (list == nullptr || list->GetViewIndex() == 0) {
				return true;
			}
			// a log not yet playing is started from the audio list, which comes with its widget
			kuPlayer* player = kuMenuHandler_PDA::LocalPlayerOf(handler);
			if (player != nullptr && player->IsSoundChannelPlaying(kuPlayer::SND_CHANNEL_PDA_AUDIO)) {
				player->EndAudioLog();
			}
			return true;
		}
		case WIDGET_ACTION_GO_BACK:
			kuMenuHandler_PDA::CloseFromScreen(handler);
			return true;
		default:
			return kuMenuWidget::HandleAction(action, event, widget, forceHandled);
	}
}
