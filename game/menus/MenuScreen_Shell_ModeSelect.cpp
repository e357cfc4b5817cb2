/*
 * Lists the engine's game modes and starts public matchmaking for the one pressed. Initialize
 * turns the mode list into rows and numbers the buttons; a press comes back to HandleAction with
 * that number, which goes on to ShellFindMatchForMode as the mode. That function stands outside
 * the class, so the party lobby can call it with -1 without this screen being shown. Row order
 * therefore has to stay the engine's mode order, because the row number itself is the mode.
 */
#include "game/menus/MenuScreen_Shell_ModeSelect.h"

#include "framework/Common.h"
#include "framework/console/CVarSystem.h"
#include "game/menus/MenuHandler_Shell.h"
#include "game/menus/MenuScreen_Shell_Dev.h"
#include "game/menus/MenuWidget_Button.h"
#include "game/menus/MenuWidget_DynamicList.h"
#include "game/menus/MenuWidget_Help.h"
#include "kulib/Lib.h"
#include "sys/Session.h"

namespace {

// The descriptions by mode index; the labels come with the engine's mode list.
const char* const modeHelp[] = {"#str_swf_deathmatch_desc", "#str_swf_tourney_desc", "#str_swf_team_deathmatch_desc",
                                "#str_swf_lastman_desc", "#str_swf_ctf_desc"};

// Public matches found or created from the menus always play to these limits.
const int PUBLIC_TIME_LIMIT = 15;
const int PUBLIC_FRAG_LIMIT = 10;
const uint8_t PUBLIC_MATCH_FLAGS = 0xA7;

}  // namespace

void ShellFindMatchForMode(int mode) {
	// Without a session there is nobody to ask, so the call ends silently.
	if (session == nullptr) {
		return;
	}
	kuLobbyBase* party = session->GetPartyLobbyBase();
	// With no party the request starts from default parameters instead of a copy of the party's.
	kuMatchParameters parms;
	if (party != nullptr) {
		parms = party->GetMatchParms();
	}
	parms.matchFlags &= ~MATCH_INVITE_REQUIRED;
	parms.gameMap = -1;
	parms.gameMode = static_cast<int8_t>(mode);
	// The party is updated before the flags below are replaced, so it keeps its own flags, less
	// the invite bit, and never receives the public set.
	session->UpdatePartyParms(parms);

	parms.matchFlags = PUBLIC_MATCH_FLAGS;
	cvarSystem->MoveCVarsToDict(CVAR_SERVERINFO, parms.serverInfo, false);
	// Set after the bulk copy, so that the fixed limits win over values the copy stored under the
	// same two keys.
	parms.serverInfo.Set("si_timelimit", va("%i", PUBLIC_TIME_LIMIT));
	parms.serverInfo.Set("si_fraglimit", va("%i", PUBLIC_FRAG_LIMIT));
	session->FindOrCreateMatch(parms);
}

void kuMenuScreen_Shell_ModeSelect::Initialize(kuMenuHandler* data) {
	kuMenuScreen::Initialize(data);
	if (data != nullptr) {
		SetScreenGui(data->GetGUI());
	}
	SetSpritePath("menuModeSelect");

	options = new kuMenuWidget_DynamicList;
	options->SetNumVisibleOptions(8);
	options->SetAllowWrapping(true);
	options->SetSpritePath(GetSpritePath(), "info", "options");
	AddChild(options);

	kuMenuWidget_Help* const help = new kuMenuWidget_Help;
	help->SetSpritePath(GetSpritePath(), "info", "helpTooltip");
	AddChild(help);

	kuList<kuList<kuStr>> rows;
	const kuList<kuStr>& modes = common->GetModeDisplayList();
	for (int i = 0; i < modes.Num(); i++) {
		kuList<kuStr> row;
		row.Append(modes[i]);
		rows.Append(row);
	}
	options->SetListData(rows);

	while (options->NumChildren() < 8) {
		// Taken before the button is added, so the buttons carry 0 to 7 and the first one stands
		// for row 0.
		const int n = options->NumChildren();
		kuMenuWidget_Button* const button = new kuMenuWidget_Button;
		button->Initialize(data);
		button->AddEventAction(WIDGET_EVENT_PRESS).Set(WIDGET_ACTION_PRESS_FOCUSED, n);
		// Both bounds matter: with five help texts, a sixth mode would still get its row and
		// button but no description.
		if (n < rows.Num() && n < static_cast<int>(sizeof(modeHelp) / sizeof(modeHelp[0]))) {
			button->SetDescription(modeHelp[n]);
		}
		button->RegisterEventObserver(help);
		options->AddChild(button);
	}
	options->Initialize(data);

	btnBack = new kuMenuWidget_Button;
	btnBack->Initialize(data);
	btnBack->SetLabel("#str_swf_multiplayer");
	btnBack->SetSpritePath(GetSpritePath(), "info", "btnBack");
	btnBack->AddEventAction(WIDGET_EVENT_PRESS).Set(WIDGET_ACTION_GO_BACK);
	AddChild(btnBack);

	ShellBindStandardListEvents(options);
}

void kuMenuScreen_Shell_ModeSelect::Update() {
	ShellUpdateHeadedScreen(this, "#str_swf_find_match_heading", btnBack);
	kuMenuScreen::Update();
}

void kuMenuScreen_Shell_ModeSelect::ShowScreen(mainMenuTransition_t transition) {
	kuMenuScreen::ShowScreen(transition);
}

void kuMenuScreen_Shell_ModeSelect::HideScreen(mainMenuTransition_t transition) {
	kuMenuScreen::HideScreen(transition);
}

bool kuMenuScreen_Shell_ModeSelect::HandleAction(kuWidgetAction& action, const kuWidgetEvent& event,
                                                 kuMenuWidget* widget, bool forceHandled) {
	kuMenuHandler* const handler = GetMenuData();
	if (handler == nullptr) {
		return true;
	}
	if (handler->ActiveScreen() != SHELL_SCREEN_MODE_SELECT) {
		return false;
	}
	const kuSWFParmList& parms = action.GetParms();
	switch (action.GetType()) {
		case WIDGET_ACTION_GO_BACK:
			handler->SetNextScreen(SHELL_SCREEN_PARTY_LOBBY, MENU_TRANSITION_SIMPLE);
			return true;
		case WIDGET_ACTION_PRESS_FOCUSED: {
			if (options == nullptr) {
				return true;
			}
			// A press on a button brings its number as the one parameter; an action without it
			// falls back to the list's current position.
			const int selection = parms.Num() == 1 ? parms[0].ToInteger() : options->GetViewIndex();
			if (selection != options->GetFocusIndex()) {
				options->SetFocusIndex(selection);
				options->SetViewIndex(options->GetViewOffset() + selection);
			}
			ShellFindMatchForMode(selection);
			return true;
		}
		default:
			break;
	}
	// Other actions go straight to kuMenuWidget's handler, not through kuMenuScreen's.
	return kuMenuWidget::HandleAction(action, event, widget, forceHandled);
}
