#include "game/menus/MenuScreen_Shell_Leaderboards.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <utility>

#include "framework/Common.h"
#include "game/Game_local.h"
#include "game/Leaderboards.h"
#include "game/menus/LBCache.h"
#include "game/menus/MenuHandler_Shell.h"
#include "game/menus/MenuWidget_Button.h"
#include "game/menus/MenuWidget_CommandBar.h"
#include "game/menus/MenuWidget_DynamicList.h"
#include "kulib/Lib.h"
#include "swf/SWF.h"
#include "swf/SWFScriptObject.h"
#include "swf/SWFSpriteInstance.h"
#include "swf/SWFTextInstance.h"
#include "sys/Session.h"

namespace {

kuLocalUser* FirstLocalUser() {
	if (session == nullptr) {
		return nullptr;
	}
	kuSignInManagerBase& signIn = session->GetSignInManager();
	return signIn.GetNumLocalUsers() > 0 ? signIn.GetLocalUserByIndex(0) : nullptr;
}

void Stroke(kuSWFTextInstance* text, const char* value) {
	text->SetText(value);
	text->SetStrokeInfo(true, 0.75f, 1.75f);
}

}  // namespace

kuMenuScreen_Shell_Leaderboards::~kuMenuScreen_Shell_Leaderboards() {
	delete lbCache;
	leaderboards.Clear();
}

void kuMenuScreen_Shell_Leaderboards::Initialize(kuMenuHandler* data) {
	kuMenuScreen::Initialize(data);
	if (data != nullptr) {
		SetScreenGui(data->GetGUI());
	}
	delete lbCache;
	lbCache = new kuLBCache;
	SetSpritePath("menuLeaderboards");

	options = new kuMenuWidget_DynamicList;
	options->SetNumVisibleOptions(LB_PAGE_ROWS);
	options->SetSpritePath(GetSpritePath(), "info", "options");
	options->SetAllowWrapping(true);
	for (int n = 0; n < LB_PAGE_ROWS; n++) {
		kuMenuWidget_Button* const button = new kuMenuWidget_Button;
		button->Initialize(data);
		button->AddEventAction(WIDGET_EVENT_PRESS).Set(WIDGET_ACTION_PRESS_FOCUSED, n);
		options->AddChild(button);
	}
	options->Initialize(data);
	AddChild(options);

	btnBack = new kuMenuWidget_Button;
	btnBack->Initialize(data);
	btnBack->SetLabel("#str_swf_party_lobby");
	btnBack->SetSpritePath(GetSpritePath(), "info", "btnBack");
	btnBack->AddEventAction(WIDGET_EVENT_PRESS).Set(WIDGET_ACTION_GO_BACK);
	AddChild(btnBack);

	static const struct {
		kuMenuWidget_Button* kuMenuScreen_Shell_Leaderboards::*member;
		const char* label;
		const char* sprite;
		actionHandler_t press;
		widgetEvent_t pressEvent;
		actionHandler_t release;  // NUM_ACTION_HANDLERS: none
		widgetEvent_t releaseEvent;
	} buttons[] = {
	    {&kuMenuScreen_Shell_Leaderboards::btnNext, "#str_swf_next", "btnNext", WIDGET_ACTION_EVENT_TAB_NEXT,
	     WIDGET_EVENT_TAB_NEXT, NUM_ACTION_HANDLERS, WIDGET_EVENT_PRESS},
	    {&kuMenuScreen_Shell_Leaderboards::btnPrevious, "#str_swf_prev", "btnPrevious", WIDGET_ACTION_EVENT_TAB_PREV,
	     WIDGET_EVENT_TAB_PREV, NUM_ACTION_HANDLERS, WIDGET_EVENT_PRESS},
	    {&kuMenuScreen_Shell_Leaderboards::btnPageDwn, "#str_swf_next_page", "btnPageDwn",
	     WIDGET_ACTION_EVENT_SCROLL_PAGE_DOWN_START_REPEATER, WIDGET_EVENT_SCROLL_PAGE_DOWN,
	     WIDGET_ACTION_EVENT_STOP_REPEATER, WIDGET_EVENT_SCROLL_PAGE_DOWN_RELEASE},
	    {&kuMenuScreen_Shell_Leaderboards::btnPageUp, "#str_swf_prev_page", "btnPageUp",
	     WIDGET_ACTION_EVENT_SCROLL_PAGE_UP_START_REPEATER, WIDGET_EVENT_SCROLL_PAGE_UP,
	     WIDGET_ACTION_EVENT_STOP_REPEATER, WIDGET_EVENT_SCROLL_PAGE_UP_RELEASE},
	};
	for (const auto& b : buttons) {
		kuMenuWidget_Button* const button = new kuMenuWidget_Button;
		button->Initialize(data);
		button->SetLabel(b.label);
		button->SetSpritePath(GetSpritePath(), "info", b.sprite);
		button->AddEventAction(WIDGET_EVENT_PRESS).Set(new kuWidgetActionHandler(this, b.press, b.pressEvent));
		if (b.release != NUM_ACTION_HANDLERS) {
			button->AddEventAction(WIDGET_EVENT_RELEASE)
			    .Set(new kuWidgetActionHandler(this, b.release, b.releaseEvent));
		}
		AddChild(button);
		this->*b.member = button;
	}

	static const struct {
		widgetEvent_t event;
		actionHandler_t kind;
	} bindings[] = {
	    {WIDGET_EVENT_SCROLL_UP, WIDGET_ACTION_EVENT_SCROLL_UP_START_REPEATER_VARIABLE},
	    {WIDGET_EVENT_SCROLL_DOWN, WIDGET_ACTION_EVENT_SCROLL_DOWN_START_REPEATER_VARIABLE},
	    {WIDGET_EVENT_SCROLL_UP_RELEASE, WIDGET_ACTION_EVENT_STOP_REPEATER},
	    {WIDGET_EVENT_SCROLL_DOWN_RELEASE, WIDGET_ACTION_EVENT_STOP_REPEATER},
	    {WIDGET_EVENT_SCROLL_UP_LSTICK, WIDGET_ACTION_EVENT_SCROLL_UP_START_REPEATER_VARIABLE},
	    {WIDGET_EVENT_SCROLL_DOWN_LSTICK, WIDGET_ACTION_EVENT_SCROLL_DOWN_START_REPEATER_VARIABLE},
	    {WIDGET_EVENT_SCROLL_UP_LSTICK_RELEASE, WIDGET_ACTION_EVENT_STOP_REPEATER},
	    {WIDGET_EVENT_SCROLL_DOWN_LSTICK_RELEASE, WIDGET_ACTION_EVENT_STOP_REPEATER},
	    {WIDGET_EVENT_SCROLL_PAGE_UP, WIDGET_ACTION_EVENT_SCROLL_PAGE_UP_START_REPEATER},
	    {WIDGET_EVENT_SCROLL_PAGE_DOWN, WIDGET_ACTION_EVENT_SCROLL_PAGE_DOWN_START_REPEATER},
	    {WIDGET_EVENT_SCROLL_PAGE_UP_RELEASE, WIDGET_ACTION_EVENT_STOP_REPEATER},
	    {WIDGET_EVENT_SCROLL_PAGE_DOWN_RELEASE, WIDGET_ACTION_EVENT_STOP_REPEATER},
	    {WIDGET_EVENT_TAB_NEXT, WIDGET_ACTION_EVENT_TAB_NEXT},
	    {WIDGET_EVENT_TAB_PREV, WIDGET_ACTION_EVENT_TAB_PREV},
	};
	for (const auto& b : bindings) {
		AddEventAction(b.event).Set(new kuWidgetActionHandler(this, b.kind, b.event));
	}

	// one board for each map and mode the map supports that has a definition: by map, then by mode
	leaderboards.Clear();
	if (common != nullptr) {
		const kuList<mpMap_t>& maps = common->GetMapList();
		const char** names = nullptr;
		const char** displays = nullptr;
		const int numModes = gameLocal.GetMPGameModes(&names, &displays);
		for (int m = 0; m < maps.Num(); m++) {
			for (int j = 0; j < numModes && j < 31; j++) {
				if ((maps[m].modeBits & (1 << j)) == 0) {
					continue;
				}
				const leaderboardDefinition_t* definition = Sys_FindLeaderboardDef(LeaderboardLocal_GetID(m, j));
				if (definition != nullptr) {
					leaderboardEntry_t& entry = leaderboards.Alloc();
					entry.definition = definition;
					entry.name = definition->boardName;
				}
			}
		}
	}
}

bool kuMenuScreen_Shell_Leaderboards::ClampIndex() {
	if (leaderboards.Num() == 0) {
		lbIndex = 0;
		return false;
	}
	if (lbIndex >= leaderboards.Num()) {
		lbIndex = 0;
	} else if (lbIndex < 0) {
		lbIndex = leaderboards.Num() - 1;
	}
	return true;
}

void kuMenuScreen_Shell_Leaderboards::SelectCurrentLeaderboard() {
	// with no boards there is nothing to ask for: the screen says there is no data
	if (lbCache != nullptr && ClampIndex()) {
		lbCache->SetLeaderboard(leaderboards[lbIndex].definition, lbCache->filter);
	}
}

void kuMenuScreen_Shell_Leaderboards::SetLeaderboardIndex() {
	SelectCurrentLeaderboard();
	refreshNeeded = true;
}

void kuMenuScreen_Shell_Leaderboards::ShowScreen(mainMenuTransition_t transition) {
	kuMenuScreen::ShowScreen(transition);
	kuMenuHandler* const handler = GetMenuData();
	const int platform = handler != nullptr ? handler->GetPlatform(false) : 0;
	kuSWF* const movie = GetSWFObject();
	if (GetSprite() != nullptr) {
		kuSWFScriptObject* const object = GetSprite()->GetScriptObject();
		txtLbType = object->GetNestedText("info", "txtLbType");
		kuSWFScriptObject* const keys = movie != nullptr ? movie->GetGlobal()->GetObject("shortcutKeys") : nullptr;
		static const struct {
			const char* name;
			widgetEvent_t event;
			const char* key;
		} shortcuts[] = {
		    {"btnNext", WIDGET_EVENT_TAB_NEXT, "JOY6"},
		    {"btnPrevious", WIDGET_EVENT_TAB_PREV, "JOY5"},
		    {"btnPageDwn", WIDGET_EVENT_SCROLL_PAGE_DOWN, "JOY_TRIGGER2"},
		    {"btnPageUp", WIDGET_EVENT_SCROLL_PAGE_UP, "JOY_TRIGGER1"},
		};
		for (const auto& s : shortcuts) {
			kuSWFScriptObject* const button = keys != nullptr ? object->GetNestedObj("info", s.name) : nullptr;
			if (button == nullptr) {
				continue;
			}
			button->Set("onPress", kuSWFScriptVar(new WrapWidgetSWFEvent(this, s.event, 0)));
			keys->Set(s.key, kuSWFScriptVar(button));
			if (button->GetSprite() != nullptr) {
				button->GetSprite()->StopFrame(platform + 1);
			}
		}
	}

	SetLeaderboardIndex();

	if (handler != nullptr && movie != nullptr) {
		for (kuMenuWidget_Button* button : {btnNext, btnPrevious, btnPageDwn, btnPageUp}) {
			if (button == nullptr || !button->BindSprite(movie->GetRootObject())) {
				continue;
			}
			kuSWFSpriteInstance* const image = button->GetSprite()->GetScriptObject()->GetNestedSprite("btnImg");
			if (image == nullptr) {
				continue;
			}
			if (platform == 2) {
				image->SetVisible(false);
			} else {
				image->SetVisible(true);
				image->StopFrame(platform + 1);
			}
		}
	}
}

void kuMenuScreen_Shell_Leaderboards::HideScreen(mainMenuTransition_t transition) {
	kuMenuScreen::HideScreen(transition);
}

void kuMenuScreen_Shell_Leaderboards::Update() {
	kuMenuHandler_Shell* const shell = dynamic_cast<kuMenuHandler_Shell*>(GetMenuData());
	if (shell != nullptr && shell->GetCmdBar() != nullptr) {
		kuMenuWidget_CommandBar* const bar = shell->GetCmdBar();
		bar->ClearAllButtons();
		const bool labels = shell->GetPlatform(false) != 2;
		kuMenuWidget_CommandBar::commandBarButton_t& back = bar->GetButton(kuMenuWidget_CommandBar::BUTTON_JOY2);
		back.action.Set(WIDGET_ACTION_GO_BACK);
		if (labels) {
			back.label = "#str_00395";
		}
		kuMenuWidget_CommandBar::commandBarButton_t& toggle = bar->GetButton(kuMenuWidget_CommandBar::BUTTON_JOY3);
		toggle.action.Set(WIDGET_ACTION_SECONDARY);
		toggle.label = "#str_online_leaderboards_toggle_filter";
		if (lbCache != nullptr && !lbCache->waitingForNewLeaderboard && !lbCache->waitingForRows &&
		    options != nullptr && options->NumRows() > 0) {
			kuMenuWidget_CommandBar::commandBarButton_t& accept = bar->GetButton(kuMenuWidget_CommandBar::BUTTON_JOY1);
			accept.action.Set(WIDGET_ACTION_PRESS_FOCUSED);
			if (labels) {
				accept.label = "#str_swf_view_profile";
			}
		}
	}
	kuSWF* const movie = GetSWFObject();
	if (movie != nullptr && BindSprite(movie->GetRootObject()) && lbCache != nullptr) {
		kuSWFScriptObject* const object = GetSprite()->GetScriptObject();
		if (kuSWFTextInstance* heading = object->GetNestedText("info", "txtHeading")) {
			Stroke(heading, lbCache->GetFilterStrType().c_str());
			if (kuSWFSpriteInstance* gradient = object->GetNestedSprite("info", "gradient")) {
				gradient->SetXPos(heading->GetTextLength());
			}
		}
	}
	if (btnBack != nullptr && movie != nullptr) {
		btnBack->BindSprite(movie->GetRootObject());
	}
	kuMenuScreen::Update();
}

bool kuMenuScreen_Shell_Leaderboards::HandleAction(kuWidgetAction& action, const kuWidgetEvent& event,
                                                   kuMenuWidget* widget, bool forceHandled) {
	kuMenuHandler* const handler = GetMenuData();
	if (handler == nullptr || handler->ActiveScreen() != SHELL_SCREEN_LEADERBOARDS) {
		return false;
	}
	const kuSWFParmList& parms = action.GetParms();
	switch (action.GetType()) {
		case WIDGET_ACTION_SCROLL_VERTICAL_VARIABLE:
			if (parms.Num() > 0 && options != nullptr && lbCache->Scroll(parms[0].ToInteger())) {
				refreshNeeded = true;
			}
			return true;
		case WIDGET_ACTION_SCROLL_PAGE:
			if (parms.Num() > 0 && options != nullptr && lbCache->ScrollOffset(parms[0].ToInteger())) {
				refreshNeeded = true;
			}
			return true;
		case WIDGET_ACTION_SCROLL_TAB:
			if (parms.Num() > 0) {
				lbIndex = static_cast<int>(
				    std::clamp<int64_t>(static_cast<int64_t>(lbIndex) + parms[0].ToInteger(), INT32_MIN, INT32_MAX));
			}
			SetLeaderboardIndex();
			return true;
		case WIDGET_ACTION_PRESS_FOCUSED: {
			if (options == nullptr) {
				return true;
			}
			const int row = parms.Num() > 0 ? parms[0].ToInteger() : options->GetFocusIndex();
			if (row == lbCache->selectedRow) {
				lbCache->DisplayProfilecardUI(lbCache->GetLeaderboardRow(lbCache->firstVisibleEntry + row));
			} else if (row >= 0 && row < LB_PAGE_ROWS) {
				lbCache->selectedRow = row;
				refreshNeeded = true;
			}
			return true;
		}
		case WIDGET_ACTION_SECONDARY:
			// without boards there is none to ask for with the new filter
			if (ClampIndex()) {
				lbCache->CycleFilter();
			}
			refreshNeeded = true;
			return true;
		case WIDGET_ACTION_GO_BACK:
			handler->SetNextScreen(SHELL_SCREEN_PARTY_LOBBY, MENU_TRANSITION_SIMPLE);
			return true;
		default:
			break;
	}
	return kuMenuWidget::HandleAction(action, event, widget, forceHandled);
}

void kuMenuScreen_Shell_Leaderboards::UpdateLeaderboard(const kuLeaderboardCallback* callback) {
	if (callback == nullptr || lbCache == nullptr) {
		return;
	}
	lbCache->Update(callback);
	if (callback->error != LEADERBOARD_ERROR_NONE) {
		kuLocalUser* const user = FirstLocalUser();
		if (user == nullptr || !user->IsOnline()) {
			requestAgain = true;
		}
	}
	refreshNeeded = true;
}

void kuMenuScreen_Shell_Leaderboards::PumpLBCache() {
	if (lbCache != nullptr) {
		lbCache->Pump();
	}
}

kuStr kuMenuScreen_Shell_Leaderboards::FormatScore(const leaderboardDefinition_t* definition, int64_t value) {
	const int displayType = definition != nullptr && definition->numColumns > 0 && definition->columnDefs != nullptr
	                            ? definition->columnDefs[0].displayType
	                            : 0;
	const int32_t v = static_cast<int32_t>(value);
	switch (displayType) {
		case 1: {
			// a negative time reads as its sign before the digits, never a sign on every part
			const int64_t magnitude = std::llabs(static_cast<int64_t>(v));
			return va("%s%02d:%02d.%03d", v < 0 ? "-" : "", static_cast<int>(magnitude / 60000),
			          static_cast<int>((magnitude / 1000) % 60), static_cast<int>(magnitude % 1000));
		}
		case 2:
			return kuStr::FormatInt(v, false);
		default:
			return va("%d", v);
	}
}

void kuMenuScreen_Shell_Leaderboards::RefreshLeaderboard() {
	if (lbCache == nullptr) {
		return;
	}
	if (requestAgain) {
		SelectCurrentLeaderboard();
		requestAgain = false;
	} else if (!refreshNeeded) {
		return;
	}
	refreshNeeded = false;

	const bool haveBoard = ClampIndex();
	kuList<kuList<kuStr>> rows;
	int focusRow = -1;
	bool showPageDown = false;
	bool showPageUp = false;
	if (haveBoard && !lbCache->waitingForNewLeaderboard && lbCache->displayError == LB_DISPLAY_ERROR_NONE) {
		for (int i = 0; i < LB_PAGE_ROWS; i++) {
			kuList<kuStr>& texts = rows.Alloc();
			const kuLBCache::row_t* row = lbCache->GetLeaderboardRow(lbCache->firstVisibleEntry + i);
			if (row != nullptr) {
				texts.Append(va("%i", static_cast<int>(row->rank)));
				texts.Append(row->name);
				texts.Append(FormatScore(lbCache->leaderboard, row->columns[0]));
			}
			if (i == lbCache->selectedRow) {
				focusRow = i;
			}
		}
		showPageDown = lbCache->firstVisibleEntry + LB_PAGE_ROWS < lbCache->totalEntries;
		showPageUp = lbCache->firstVisibleEntry != 0;
	}

	if (txtLbType != nullptr && haveBoard) {
		Stroke(txtLbType, leaderboards[lbIndex].name.c_str());
	}
	if (focusRow >= 0 && options != nullptr) {
		options->SetFocusIndex(focusRow);
	}
	kuSWF* const movie = GetSWFObject();
	if (movie != nullptr) {
		for (auto [button, show] : {std::make_pair(btnPageDwn, showPageDown), std::make_pair(btnPageUp, showPageUp)}) {
			if (button != nullptr && button->BindSprite(movie->GetRootObject())) {
				button->GetSprite()->SetVisible(show);
			}
		}
	}
	if (options != nullptr) {
		options->SetListData(rows);
	}
	Update();

	if (!haveBoard) {
		ShowMessage(true, "#str_online_leaderboards_no_data", false);
	} else if (lbCache->waitingForNewLeaderboard) {
		ShowMessage(true, "#str_online_loading", true);
	} else if (lbCache->displayError == LB_DISPLAY_ERROR_FAILED) {
		ShowMessage(true, "#str_online_leaderboards_error_failed", false);
	} else if (lbCache->displayError == LB_DISPLAY_ERROR_NOT_RANKED) {
		ShowMessage(true, "#str_online_leaderboards_error_not_ranked", false);
	} else if (lbCache->totalEntries < 1) {
		ShowMessage(true, "#str_online_leaderboards_no_data", false);
	} else {
		ShowMessage(false, "", false);
	}
}

void kuMenuScreen_Shell_Leaderboards::ShowMessage(bool show, const kuStr& message, bool spinner) {
	kuMenuHandler* const handler = GetMenuData();
	kuSWF* const movie = handler != nullptr ? handler->GetGUI() : nullptr;
	if (movie == nullptr) {
		return;
	}
	kuSWFSpriteInstance* const pacifier =
	    movie->GetRootObject().GetNestedSprite("menuLeaderboards", "info", "pacifier");
	if (pacifier == nullptr) {
		return;
	}
	kuSWFSpriteInstance* const list =
	    options != nullptr && options->BindSprite(movie->GetRootObject()) ? options->GetSprite() : nullptr;
	if (!show) {
		if (list != nullptr) {
			list->SetVisible(true);
			list->SetAlpha(1.0f);
		}
		pacifier->SetVisible(false);
		return;
	}
	if (list != nullptr) {
		if (spinner) {
			list->SetAlpha(0.35f);
		} else {
			list->SetVisible(false);
		}
	}
	pacifier->SetVisible(true);
	kuSWFScriptObject* const object = pacifier->GetScriptObject();
	if (kuSWFTextInstance* text = object->GetNestedText("message")) {
		Stroke(text, message.c_str());
	}
	if (kuSWFSpriteInstance* graphic = object->GetNestedSprite("graphic")) {
		graphic->StopFrame(spinner ? 1 : 2);
	}
}
