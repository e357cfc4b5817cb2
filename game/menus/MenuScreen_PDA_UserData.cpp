/*
 * Joins three panels to the selection of the PDA list, which is reached through the menu handler.
 * Showing the screen raises the list's focus event again so that the panels fill in for the
 * current row. Update offers a play or stop prompt depending on the row and on whether an audio
 * log is sounding, and HandleAction makes the same choice again when the prompt is pressed. The
 * panel with the PDA list is shared with the e-mail screen, so showing and hiding roll it only
 * when the other screen involved is not that one.
 */
#include "game/menus/MenuScreen_PDA_UserData.h"

#include "framework/decls/DeclPDA.h"
#include "game/menus/MenuHandler_PDA.h"
#include "game/menus/MenuWidget_CommandBar.h"
#include "game/menus/MenuWidget_DynamicList.h"
#include "game/player/Player.h"
#include "swf/SWF.h"
#include "swf/SWFScriptObject.h"
#include "swf/SWFSpriteInstance.h"

kuMenuScreen_PDA_UserData::~kuMenuScreen_PDA_UserData() {
	// the members go before the widget base that would release them
	audioFilesWidget.Cleanup();
	Cleanup();
}

void kuMenuScreen_PDA_UserData::Initialize(kuMenuHandler* data) {
	kuMenuScreen::Initialize(data);
	if (data != nullptr) {
		SetScreenGui(data->GetGUI());
	}
	// Set before the panels, since their paths are built from GetSpritePath().
	SetSpritePath("menuData");

	userDataWidget.SetSpritePath(GetSpritePath(), "info", "pdaData");
	userDataWidget.Initialize(data);
	// The three panels are members of this screen; the widget tree must not free them.
	userDataWidget.SetNoAutoFree(true);
	AddChild(&userDataWidget);

	objectiveWidget.SetSpritePath(GetSpritePath(), "info", "missionInfo");
	objectiveWidget.Initialize(data);
	objectiveWidget.SetNoAutoFree(true);
	AddChild(&objectiveWidget);

	audioFilesWidget.SetSpritePath(GetSpritePath(), "info", "audioFiles");
	audioFilesWidget.Initialize(data);
	audioFilesWidget.SetNoAutoFree(true);
	AddChild(&audioFilesWidget);

	// the right stick moves the audio list; the keys and the left stick move the PDA list, which observes this
	// screen
	if (kuMenuWidget_DynamicList* audioList = audioFilesWidget.AudioList()) {
		static const struct {
			widgetEvent_t event;
			actionHandler_t kind;
		} bindings[] = {
		    {WIDGET_EVENT_SCROLL_DOWN_RSTICK, WIDGET_ACTION_EVENT_SCROLL_DOWN_START_REPEATER},
		    {WIDGET_EVENT_SCROLL_UP_RSTICK, WIDGET_ACTION_EVENT_SCROLL_UP_START_REPEATER},
		    {WIDGET_EVENT_SCROLL_DOWN_RSTICK_RELEASE, WIDGET_ACTION_EVENT_STOP_REPEATER},
		    {WIDGET_EVENT_SCROLL_UP_RSTICK_RELEASE, WIDGET_ACTION_EVENT_STOP_REPEATER},
		};
		for (const auto& b : bindings) {
			// The event arrives at this screen, but the handler is given the audio list, so the
			// repeated scroll acts there.
			AddEventAction(b.event).Set(new kuWidgetActionHandler(audioList, b.kind, b.event));
		}
	}
	AddEventAction(WIDGET_EVENT_TAB_NEXT)
	    .Set(new kuWidgetActionHandler(this, WIDGET_ACTION_EVENT_TAB_NEXT, WIDGET_EVENT_TAB_NEXT));
	AddEventAction(WIDGET_EVENT_TAB_PREV)
	    .Set(new kuWidgetActionHandler(this, WIDGET_ACTION_EVENT_TAB_PREV, WIDGET_EVENT_TAB_PREV));
}

void kuMenuScreen_PDA_UserData::Update() {
	kuMenuHandler* handler = GetMenuData();
	if (kuMenuWidget_CommandBar* bar = kuMenuHandler_PDA::ResetCommandBar(handler)) {
		// On platform 2 the buttons keep their actions but get no label text.
		const bool labels = handler->GetPlatform() != 2;
		const kuPlayer* player = kuMenuHandler_PDA::LocalPlayerOf(handler);
		const kuMenuWidget_DynamicList* list = kuMenuHandler_PDA::PdaListOf(handler);
		if (player != nullptr && list != nullptr) {
			const int row = list->GetViewIndex();
			const kuDeclPDA* pda = kuMenuHandler_PDA::PdaAtRow(player, row);
			// Row 0 is the player's own PDA, which shows objectives instead of audio logs, so it
			// gets no prompt.
			if (pda != nullptr && row != 0) {
				kuMenuWidget_CommandBar::commandBarButton_t& play =
				    bar->GetButton(kuMenuWidget_CommandBar::BUTTON_JOY1);
				// Stop comes before play: a log started from one PDA can still be stopped after
				// moving to a PDA that has no audio logs. Both prompts send the same action, and
				// HandleAction tells them apart by the sound channel.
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
			// the e-mail screen shows the PDA list too: coming from it the panel stays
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
	// the focus event of the current row, again: the three panels show that row
	if (kuMenuWidget* list = kuMenuHandler_PDA::PdaListOf(handler)) {
		// Setting the index to its own value changes no selection; it is done for the event alone.
		list->SetFocusIndex(list->GetFocusIndex());
	}
}

void kuMenuScreen_PDA_UserData::HideScreen(mainMenuTransition_t transition) {
	kuMenuHandler* handler = GetMenuData();
	// Mirrors ShowScreen: NextScreen() names where the player is going, and the list panel stays
	// out when that is the e-mail screen.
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
	// Without a handler the action counts as handled. While another screen is active the answer is
	// false, so that the action is left to others.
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
			// Missing parameters fall back to action 0 and an empty value, so a short list is
			// never read past its end.
			repeat.Set(static_cast<widgetAction_t>(parms.Num() > 0 ? parms[0].ToInteger() : 0),
			           parms.Num() > 1 ? parms[1] : kuSWFScriptVar());
			handler->StartWidgetActionRepeater(widget, repeat, event);
			return true;
		}
		case WIDGET_ACTION_STOP_REPEATER:
			handler->ClearWidgetActionRepeater();
			return true;
		case WIDGET_ACTION_PRESS_FOCUSED: {
			const kuMenuWidget_List* list = kuMenuHandler_PDA::PdaListOf(handler);
			// No prompt is offered on row 0, but the press can still arrive, so it is swallowed
			// here.
			if (list == nullptr || list->GetViewIndex() == 0) {
				return true;
			}
			kuPlayer* player = kuMenuHandler_PDA::LocalPlayerOf(handler);
			// One press toggles: a sounding log is ended whichever row is selected, otherwise the
			// selected one starts. With PDA row 2 and audio row 1 selected, the call is
			// PlayPDAAudioLog(2, 1).
			if (player != nullptr && player->IsSoundChannelPlaying(kuPlayer::SND_CHANNEL_PDA_AUDIO)) {
				player->EndAudioLog();
			} else if (const kuMenuWidget_List* audioList = audioFilesWidget.AudioList()) {
				// Playing a log belongs to the PDA's own handler; under a handler of another type
				// the press does nothing and still counts as handled.
				if (kuMenuHandler_PDA* pda = dynamic_cast<kuMenuHandler_PDA*>(handler)) {
					pda->PlayPDAAudioLog(list->GetViewIndex(), audioList->GetViewIndex());
				}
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
