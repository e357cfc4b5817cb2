/*
 * Runs the session's server search and turns its result into rows that the player can act on.
 * ShowScreen sets a reduced command bar and calls UpdateServerList, which puts up the pacifier and
 * hands the session a callback. When the search completes, OnServerListReady filters and sorts the
 * servers, passes them to DescribeServer and rebuilds the bar. Each server's row carries the
 * session's own index, which HandleAction reads back through FocusedServer to connect or to show a
 * profile.
 */
#include "game/menus/MenuScreen_Shell_Browser.h"

#include "framework/Common.h"
#include "game/menus/MenuHandler_Shell.h"
#include "game/menus/MenuWidget_Button.h"
#include "game/menus/MenuWidget_CommandBar.h"
#include "game/menus/MenuWidget_Help.h"
#include "game/menus/MenuWidget_List.h"
#include "kulib/LangDict.h"
#include "kulib/containers/List.h"
#include "kulib/containers/Pair.h"
#include "kulib/containers/Sort.h"
#include "swf/SWF.h"
#include "swf/SWFScriptObject.h"
#include "swf/SWFSpriteInstance.h"
#include "swf/SWFTextInstance.h"
#include "sys/Callback.h"
#include "sys/Session.h"

namespace {

const int NUM_BROWSER_ROWS = 10;

typedef kuMenuWidget_CommandBar::commandBarButton_t barButton_t;

}  // namespace

// Gives null when there is no menu data or when the handler is not a shell handler, so callers
// test the result before using it.
kuMenuHandler_Shell* kuMenuScreen_Shell_GameBrowser::Shell() {
	return dynamic_cast<kuMenuHandler_Shell*>(GetMenuData());
}

void kuMenuScreen_Shell_GameBrowser::Initialize(kuMenuHandler* data) {
	kuMenuScreen::Initialize(data);
	if (data != nullptr) {
		SetScreenGui(data->GetGUI());
	}
	// Set before the children are made, because the list, the help and the back button build their
	// own paths from GetSpritePath().
	SetSpritePath("menuPWF");

	serverList = new kuMenuWidget_GameBrowserList;
	serverList->SetNumVisibleOptions(NUM_BROWSER_ROWS);
	serverList->SetSpritePath(GetSpritePath(), "info", "options");
	serverList->SetAllowWrapping(true);
	// Each scroll event that starts the repeater, from the buttons or the left stick, has a
	// release entry that stops it. An event added here needs its release as well, or the scrolling
	// has nothing to end it.
	static const struct {
		widgetEvent_t event;
		int step;  // 0: stops the repeater
	} scrolls[] = {
	    {WIDGET_EVENT_SCROLL_DOWN, 1},
	    {WIDGET_EVENT_SCROLL_UP, -1},
	    {WIDGET_EVENT_SCROLL_DOWN_RELEASE, 0},
	    {WIDGET_EVENT_SCROLL_UP_RELEASE, 0},
	    {WIDGET_EVENT_SCROLL_DOWN_LSTICK, 1},
	    {WIDGET_EVENT_SCROLL_UP_LSTICK, -1},
	    {WIDGET_EVENT_SCROLL_DOWN_LSTICK_RELEASE, 0},
	    {WIDGET_EVENT_SCROLL_UP_LSTICK_RELEASE, 0},
	};
	for (const auto& s : scrolls) {
		if (s.step != 0) {
			serverList->AddEventAction(s.event).Set(WIDGET_ACTION_START_REPEATER, WIDGET_ACTION_SCROLL_VERTICAL,
			                                        s.step);
		} else {
			serverList->AddEventAction(s.event).Set(WIDGET_ACTION_STOP_REPEATER);
		}
	}
	AddChild(serverList);

	// Made ahead of the rows, since each row registers it as an observer.
	kuMenuWidget_Help* const help = new kuMenuWidget_Help;
	help->SetSpritePath(GetSpritePath(), "info", "helpTooltip");
	AddChild(help);

	while (serverList->NumChildren() < NUM_BROWSER_ROWS) {
		kuMenuWidget_ServerButton* const button = new kuMenuWidget_ServerButton;
		button->Initialize(data);
		// The button is not yet in the list, so NumChildren() is the index it is about to get: 0
		// for the first, 9 for the last. HandleAction compares this parameter with the focus
		// index.
		button->AddEventAction(WIDGET_EVENT_PRESS).Set(WIDGET_ACTION_PRESS_FOCUSED, serverList->NumChildren());
		button->SetState(WIDGET_STATE_HIDDEN);
		button->RegisterEventObserver(help);
		serverList->AddChild(button);
	}

	btnBack = new kuMenuWidget_Button;
	btnBack->Initialize(data);
	btnBack->SetLabel("#str_swf_multiplayer");
	btnBack->SetSpritePath(GetSpritePath(), "info", "btnBack");
	btnBack->AddEventAction(WIDGET_EVENT_PRESS).Set(WIDGET_ACTION_GO_BACK);
	AddChild(btnBack);
}

void kuMenuScreen_Shell_GameBrowser::ShowScreen(mainMenuTransition_t transition) {
	kuMenuHandler_Shell* const shell = Shell();
	if (shell == nullptr) {
		return;
	}
	// Drops the rows of an earlier visit, whose session indices do not belong to the search about
	// to start.
	if (serverList != nullptr) {
		serverList->ClearGames();
	}
	if (kuMenuWidget_CommandBar* const bar = shell->GetCmdBar()) {
		bar->ClearAllButtons();
		barButton_t& back = bar->GetButton(kuMenuWidget_CommandBar::BUTTON_JOY2);
		back.action.Set(WIDGET_ACTION_GO_BACK);
		// Platform 2 gets the action without a label for going back; the search label is set on
		// every platform.
		if (shell->GetPlatform(false) != 2) {
			back.label = "#str_00395";
		}
		barButton_t& search = bar->GetButton(kuMenuWidget_CommandBar::BUTTON_JOY3);
		search.action.Set(WIDGET_ACTION_COMMAND, BROWSER_CMD_SEARCH);
		search.label = "#str_02276";
	}
	shell->HidePacifier();
	kuMenuScreen::ShowScreen(transition);
	// after the roll-on, which places the heading and gradient anew: set before it, they were lost
	kuSWF* const movie = GetSWFObject();
	if (movie != nullptr && BindSprite(movie->GetRootObject())) {
		kuSWFScriptObject* const object = GetSprite()->GetScriptObject();
		if (kuSWFTextInstance* heading = object->GetNestedText("info", "txtHeading")) {
			heading->SetText("#str_swf_pwf_heading");
			heading->SetStrokeInfo(true, 0.75f, 1.75f);
			if (kuSWFSpriteInstance* gradient = object->GetNestedSprite("info", "gradient")) {
				// The gradient starts where the heading ends, so its position is taken after the
				// text has been set.
				gradient->SetXPos(heading->GetTextLength());
			}
		}
	}
	UpdateServerList();
}

void kuMenuScreen_Shell_GameBrowser::HideScreen(mainMenuTransition_t transition) {
	kuMenuHandler_Shell* const shell = Shell();
	if (shell == nullptr) {
		return;
	}
	// The pacifier is normally taken down by OnServerListReady; leaving in the middle of a search
	// has to do it here.
	shell->HidePacifier();
	if (session != nullptr) {
		session->CancelListServers();
	}
	kuMenuScreen::HideScreen(transition);
}

void kuMenuScreen_Shell_GameBrowser::UpdateServerList() {
	kuMenuHandler_Shell* const shell = Shell();
	if (shell == nullptr) {
		return;
	}
	// Hides the row widgets but leaves the game entries alone; those are cleared in ShowScreen or
	// when the new result arrives.
	if (serverList != nullptr) {
		for (int i = 0; i < serverList->NumChildren(); i++) {
			serverList->GetChildByIndex(i).SetState(WIDGET_STATE_HIDDEN);
		}
	}
	shell->ShowPacifier("#str_online_mpstatus_searching");
	if (session != nullptr) {
		// a session that keeps the callback keeps its own clone
		kuCallbackBindMem<kuMenuScreen_Shell_GameBrowser> callback(this,
		                                                           &kuMenuScreen_Shell_GameBrowser::OnServerListReady);
		session->ListServers(callback);
	}
}

void kuMenuScreen_Shell_GameBrowser::OnServerListReady() {
	kuMenuHandler_Shell* const shell = Shell();
	if (shell == nullptr || serverList == nullptr) {
		return;
	}
	shell->HidePacifier();

	// Pairs a copy of each server with its index in the session, because skipping and sorting both
	// break the link between row and index. If session entry 0 is in a game and entry 2 sorts
	// before entry 1, the first row must still connect to 2.
	kuList<kuPair<serverInfo_t, int>> servers;
	for (int i = 0; session != nullptr && i < session->NumServers(); i++) {
		const serverInfo_t* const server = session->ServerInfo(i);
		// a server in a game cannot be joined
		if (server == nullptr || server->inGame) {
			continue;
		}
		servers.Append(kuPair<serverInfo_t, int>(*server, i));
	}
	servers.Sort(kuSort_PlayerGamesList());

	// Cleared here too, because a repeated search reaches this point without passing through
	// ShowScreen.
	serverList->ClearGames();
	kuMenuWidget_CommandBar* const bar = shell->GetCmdBar();
	const bool labels = shell->GetPlatform(false) != 2;
	if (servers.Num() > 0) {
		for (int i = 0; i < servers.Num(); i++) {
			DescribeServer(servers[i].first, servers[i].second);
		}
	} else {
		// The index -1 marks the row as information: FocusedServer returns it, and HandleAction
		// then neither connects nor opens a profile.
		serverList->AddGame("#str_swf_no_servers_found", kuStrId(), "", -1, 0, 0, false, false);
	}
	serverList->Update();
	// Puts view and focus back on the first row, as positions from the previous result may lie
	// beyond the end of a shorter one.
	serverList->SetViewOffset(0);
	serverList->SetViewIndex(0);
	serverList->SetFocusIndex(0);
	// The list is complete by now, so a shell without a command bar loses just the button prompts.
	if (bar == nullptr) {
		return;
	}
	bar->ClearAllButtons();
	// Selecting, and below it the host's profile, are offered when there is at least one server to
	// apply them to.
	if (servers.Num() > 0) {
		barButton_t& select = bar->GetButton(kuMenuWidget_CommandBar::BUTTON_JOY1);
		select.action.Set(WIDGET_ACTION_PRESS_FOCUSED);
		if (labels) {
			select.label = "#STR_SWF_SELECT";
		}
	}
	barButton_t& back = bar->GetButton(kuMenuWidget_CommandBar::BUTTON_JOY2);
	back.action.Set(WIDGET_ACTION_GO_BACK);
	if (labels) {
		back.label = "#str_00395";
	}
	barButton_t& search = bar->GetButton(kuMenuWidget_CommandBar::BUTTON_JOY3);
	search.action.Set(WIDGET_ACTION_COMMAND, BROWSER_CMD_SEARCH);
	search.label = "#str_02276";
	if (servers.Num() > 0) {
		barButton_t& profile = bar->GetButton(kuMenuWidget_CommandBar::BUTTON_JOY4);
		profile.action.Set(WIDGET_ACTION_COMMAND, BROWSER_CMD_HOST_PROFILE);
		profile.label = "#str_swf_view_profile";
	}
	bar->Update();
}

void kuMenuScreen_Shell_GameBrowser::DescribeServer(const serverInfo_t& server, int index) {
	if (serverList == nullptr) {
		return;
	}
	kuStrId mapName;
	kuStr modeName;
	bool validMap = false;
	const kuList<mpMap_t>* maps = common != nullptr ? &common->GetMapList() : nullptr;
	// The map index comes from the server's data and is checked against the local map list before
	// use. When it is out of range, the mode name stays empty and validMap stays false.
	if (maps != nullptr && server.mapIndex >= 0 && server.mapIndex < maps->Num()) {
		mapName.Set((*maps)[server.mapIndex].displayName.c_str());
		const kuList<kuStr>& modes = common->GetModeDisplayList();
		if (modes.Num() > 0) {
			// Clamps the mode into the list: with five modes, -1 becomes 0 and 7 becomes 4, so an
			// unexpected number still shows a name.
			const int mode =
			    server.gameMode < 0 ? 0 : (server.gameMode >= modes.Num() ? modes.Num() - 1 : server.gameMode);
			modeName = kuLocalization::GetString(modes[mode].c_str());
		}
		validMap = true;
	} else {
		// the host is still in its lobby
		mapName.Set("#str_online_in_lobby");
	}
	serverList->AddGame(server.serverName, mapName, modeName, index, server.numPlayers, server.maxPlayers,
	                    !server.inGame, validMap);
}

int kuMenuScreen_Shell_GameBrowser::FocusedServer() const {
	return serverList != nullptr ? serverList->GetServerIndex() : -1;
}

bool kuMenuScreen_Shell_GameBrowser::HandleAction(kuWidgetAction& action, const kuWidgetEvent& event,
                                                  kuMenuWidget* widget, bool forceHandled) {
	kuMenuHandler_Shell* const shell = Shell();
	// Returning false leaves the action unhandled while another screen is active.
	if (shell == nullptr || shell->ActiveScreen() != SHELL_SCREEN_GAME_BROWSER) {
		return false;
	}
	const kuSWFParmList& parms = action.GetParms();
	switch (action.GetType()) {
		case WIDGET_ACTION_PRESS_FOCUSED: {
			if (serverList == nullptr) {
				return true;
			}
			// A row's press carries its row number, while the command bar's select carries no
			// parameter and so goes straight to connecting with the focused server.
			if (parms.Num() > 0 && parms[0].ToInteger() != serverList->GetFocusIndex()) {
				// the first press of a row focuses it
				const int row = parms[0].ToInteger();
				// The parameter counts from the top of the visible rows, but the view index counts
				// through the whole list: with an offset of 10, row 3 is entry 13.
				serverList->SetViewIndex(serverList->GetViewOffset() + row);
				serverList->SetFocusIndex(row);
				return true;
			}
			const int server = FocusedServer();
			if (server != -1 && session != nullptr) {
				session->ConnectToServer(server);
			}
			return true;
		}
		case WIDGET_ACTION_GO_BACK:
			shell->SetNextScreen(SHELL_SCREEN_PARTY_LOBBY, MENU_TRANSITION_SIMPLE);
			return true;
		case WIDGET_ACTION_COMMAND: {
			// Without a parameter the command becomes -1, which matches neither command; the
			// action still counts as handled.
			const int command = parms.Num() > 0 ? parms[0].ToInteger() : -1;
			if (command == BROWSER_CMD_SEARCH) {
				UpdateServerList();
			} else if (command == BROWSER_CMD_HOST_PROFILE) {
				const int server = FocusedServer();
				if (server != -1 && session != nullptr) {
					session->ShowServerProfilecardUI(server);
				}
			}
			return true;
		}
		default:
			break;
	}
	return kuMenuWidget::HandleAction(action, event, widget, forceHandled);
}
