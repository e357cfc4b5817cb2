/*
 * Edits the active lobby's mode, map, time limit and score limit in steps that take effect at
 * once. A row's action reaches AdjustField, which changes a copy of the lobby's match parameters,
 * sends it through the session and updates the matching console variable and displayed field.
 * ShowScreen loads the fields with a snapshot and starts the configuration hold; HideScreen
 * commits if a field differs from the snapshot, then ends the hold. A mode step may also change
 * the map, which a flag reports so that the map's row can be redrawn.
 */
#include "game/menus/MenuScreen_Shell_MatchSettings.h"

#include "framework/Common.h"
#include "framework/console/CVarSystem.h"
#include "game/SysCvar.h"
#include "game/menus/MenuHandler_Shell.h"
#include "game/menus/MenuScreen_Shell_Dev.h"
#include "game/menus/MenuScreen_Shell_Settings.h"
#include "game/menus/MenuScreen_Shell_SystemOptions.h"
#include "game/menus/MenuWidget_Button.h"
#include "game/menus/MenuWidget_DynamicList.h"
#include "kulib/LangDict.h"
#include "kulib/Lib.h"
#include "sys/Session.h"

namespace {

using match_t = kuMenuScreen_Shell_MatchSettings::kuMenuDataSource_MatchSettings;

// Indexed by field number, so the order has to follow the data source's fields.
const char* const rowLabels[match_t::MAX_MATCH_FIELDS] = {"#str_swf_mode", "#str_02049", "#str_02183", "#str_00100917"};
const char* const RANDOM_TEXT = "#str_swf_filter_random";
const char* const NO_LIMIT_TEXT = "#str_02844";

// Stepping gives time limits from 0 to 60, where 0 means no limit, and score limits from 5 to 400;
// both wrap round at the ends.
const int TIME_STEP = 5;
const int MAX_TIME_LIMIT = 60;
const int FRAG_STEP = 5;
const int MIN_FRAG_LIMIT = 5;
const int MAX_FRAG_LIMIT = 400;

kuMatchParameters ActiveParms() {
	// The caller gets a copy, or default parameters without a session or lobby; changes to it
	// count only once SendParms passes them on.
	kuLobbyBase* const lobby = session != nullptr ? session->GetActivePlatformLobbyBase() : nullptr;
	return lobby != nullptr ? lobby->GetMatchParms() : kuMatchParameters();
}

void SendParms(const kuMatchParameters& parms) {
	if (session != nullptr) {
		session->UpdateMatchParms(parms);
	}
}

// Mode indices past the mask's bits match no map, as -1 does.
bool MapPlaysMode(const mpMap_t& map, int mode) {
	// The range is tested first because shifting by a negative count, or by the full width of the
	// integer, is undefined. Mode 2 tests the bit of value 4.
	return mode >= 0 && mode < 32 && (map.modeBits & (1 << mode)) != 0;
}

// One step through a list of count entries, as the lobby's signed byte holds it: a negative result is the last
// entry, then the result is taken modulo the count.
int StepIndex(int8_t index, int amount, int count) {
	// With 5 entries, 4 plus 1 wraps to 0 and 0 minus 1 gives 4. From -1, the random setting, a
	// step up gives 0. The count must not be 0, so callers check for an empty list first.
	int next = static_cast<int8_t>(index + amount);
	if (next < 0) {
		next = count - 1;
	}
	return next % count;
}

}  // namespace

// ---- the data source

match_t::~kuMenuDataSource_MatchSettings() {
	// Ends the hold taken by LoadData if the object goes away while its screen is still shown.
	kuConfigHold::Release(this);
}

void match_t::GetModeName(int index, kuStr& out) const {
	out = RANDOM_TEXT;
	const kuMatchParameters parms = ActiveParms();
	const kuList<kuStr>& modes = common->GetModeDisplayList();
	// A negative mode keeps the random text, and one past the list shows the last entry: mode 9 of
	// 4 shows entry 3.
	if (parms.gameMode >= 0 && modes.Num() > 0) {
		const int mode = parms.gameMode < modes.Num() ? parms.gameMode : modes.Num() - 1;
		out = kuLocalization::GetString(modes[mode].c_str());
	}
}

void match_t::GetMapName(int index, kuStr& out) const {
	out = RANDOM_TEXT;
	const kuMatchParameters parms = ActiveParms();
	const kuList<mpMap_t>& maps = common->GetMapList();
	if (parms.gameMap >= 0 && maps.Num() > 0) {
		const int map = parms.gameMap < maps.Num() ? parms.gameMap : maps.Num() - 1;
		out = kuLocalization::GetString(maps[map].displayName.c_str());
	}
}

void match_t::LoadData() {
	updateMap = false;
	const kuMatchParameters parms = ActiveParms();
	kuStr name;
	GetMapName(0, name);
	fields[MATCH_FIELD_MAP] = name;
	GetModeName(0, name);
	fields[MATCH_FIELD_MODE] = name;
	const int time = parms.serverInfo.GetInt("si_timeLimit", "0");
	fields[MATCH_FIELD_TIME] = time != 0 ? kuSWFScriptVar(va("%i", time)) : kuSWFScriptVar(NO_LIMIT_TEXT);
	fields[MATCH_FIELD_SCORE] = parms.serverInfo.GetInt("si_fragLimit", "0");
	// The snapshot is what IsDataChanged compares with when the screen is left.
	for (int i = 0; i < MAX_MATCH_FIELDS; i++) {
		savedFields[i] = fields[i];
	}
	// the steps apply at once; a quit before leaving still writes them
	kuConfigHold::Hold(this);
}

void match_t::CommitData() {
	// The values were applied step by step, so all that remains is to flag the archived variables
	// as modified. Taking a new snapshot makes the fields count as unchanged again.
	cvarSystem->SetModifiedFlags(CVAR_ARCHIVE);
	for (int i = 0; i < MAX_MATCH_FIELDS; i++) {
		savedFields[i] = fields[i];
	}
}

bool match_t::IsDataChanged() const {
	// These fields are compared as displayed text, the score as a number. Stepping a limit from 10
	// to 15 and back to 10 counts as no change.
	for (int i : {MATCH_FIELD_TIME, MATCH_FIELD_MAP, MATCH_FIELD_MODE}) {
		if (fields[i].ToString() != savedFields[i].ToString()) {
			return true;
		}
	}
	return fields[MATCH_FIELD_SCORE].ToInteger() != savedFields[MATCH_FIELD_SCORE].ToInteger();
}

kuSWFScriptVar match_t::GetField(int fieldIndex) const {
	return fieldIndex >= 0 && fieldIndex < MAX_MATCH_FIELDS ? fields[fieldIndex] : kuSWFScriptVar();
}

void match_t::AdjustField(int fieldIndex, int adjustAmount) {
	// Opens the step that EndStep closes at the bottom. The cases leave by break and not by
	// return, so that the closing call is reached.
	const bool archiveWasSet = kuConfigHold::BeginStep();
	kuMatchParameters parms = ActiveParms();
	const kuList<kuStr>& modes = common->GetModeList();
	const kuList<mpMap_t>& maps = common->GetMapList();
	kuStr name;
	switch (fieldIndex) {
		case MATCH_FIELD_MODE: {
			if (modes.Num() == 0) {
				break;
			}
			parms.gameMode = static_cast<int8_t>(StepIndex(parms.gameMode, adjustAmount, modes.Num()));
			updateMap = false;
			// -1 stays: the session picks a map that plays the mode; a map outside the list plays nothing
			if (parms.gameMap >= 0) {
				// The current map stays if it plays the new mode. Otherwise the first map in the
				// list that does replaces it; if there is none, the map is left as it was.
				const bool plays = parms.gameMap < maps.Num() && MapPlaysMode(maps[parms.gameMap], parms.gameMode);
				for (int i = 0; !plays && i < maps.Num(); i++) {
					if (MapPlaysMode(maps[i], parms.gameMode)) {
						parms.gameMap = static_cast<int8_t>(i);
						updateMap = true;
						break;
					}
				}
			}
			SendParms(parms);
			// The name is read from the lobby and not from this copy, so the parameters have to be
			// sent before it.
			GetModeName(0, name);
			fields[MATCH_FIELD_MODE] = name;
			si_mode.SetInteger(parms.gameMode);
			if (updateMap) {
				GetMapName(0, name);
				fields[MATCH_FIELD_MAP] = name;
				si_map.SetInteger(parms.gameMap);
			}
			break;
		}
		case MATCH_FIELD_MAP: {
			if (maps.Num() == 0) {
				SendParms(parms);
				break;
			}
			// Maps that don't play the mode are stepped over. The loop is bounded by the list's
			// length, so it ends even if no map fits: from map 1 of 4, stepping up tries 2, 3, 0
			// and 1.
			for (int i = 0; i < maps.Num(); i++) {
				const int map = StepIndex(parms.gameMap, adjustAmount, maps.Num());
				parms.gameMap = static_cast<int8_t>(map);
				parms.mapName = maps[map].fileName;
				if (MapPlaysMode(maps[map], parms.gameMode)) {
					break;
				}
			}
			SendParms(parms);
			GetMapName(0, name);
			fields[MATCH_FIELD_MAP] = name;
			si_map.SetInteger(parms.gameMap);
			break;
		}
		case MATCH_FIELD_TIME: {
			// One step down from 5 gives 0, no limit; another gives -5 and wraps to 60. A step up
			// from 60 gives 65, which turns into no limit again.
			int time = si_timeLimit.GetInteger() + TIME_STEP * adjustAmount;
			if (time < 0) {
				time = MAX_TIME_LIMIT;
				fields[MATCH_FIELD_TIME] = va("%i", time);
			} else if (time == 0 || time > MAX_TIME_LIMIT) {
				time = 0;
				fields[MATCH_FIELD_TIME] = NO_LIMIT_TEXT;
			} else {
				fields[MATCH_FIELD_TIME] = va("%i", time);
			}
			si_timeLimit.SetInteger(time);
			parms.serverInfo.Set("si_timeLimit", va("%i", si_timeLimit.GetInteger()));
			SendParms(parms);
			break;
		}
		case MATCH_FIELD_SCORE: {
			int frags = fields[MATCH_FIELD_SCORE].ToInteger() + FRAG_STEP * adjustAmount;
			// 5 stepped down gives 0 and wraps to 400; 400 stepped up gives 405 and wraps to 5.
			// Stepping therefore never yields a score limit of 0.
			if (frags < MIN_FRAG_LIMIT) {
				frags = MAX_FRAG_LIMIT;
			} else if (frags > MAX_FRAG_LIMIT) {
				frags = MIN_FRAG_LIMIT;
			}
			fields[MATCH_FIELD_SCORE] = frags;
			si_fragLimit.SetInteger(frags);
			parms.serverInfo.Set("si_fragLimit", va("%i", si_fragLimit.GetInteger()));
			SendParms(parms);
			break;
		}
		default:
			break;
	}
	// no configuration write for a step; leaving with a change asks for one
	kuConfigHold::EndStep(archiveWasSet);
}

// ---- the screen

void kuMenuScreen_Shell_MatchSettings::Initialize(kuMenuHandler* data) {
	kuMenuScreen::Initialize(data);
	if (data != nullptr) {
		SetScreenGui(data->GetGUI());
	}
	SetSpritePath("menuMatchSettings");

	options = ShellAddSettingsList(this, data, 8);
	btnBack = ShellAddSettingsBack(this, data, "#str_swf_multiplayer");
	for (int i = 0; i < match_t::MAX_MATCH_FIELDS; i++) {
		// One index picks the label, the data source field and the press parameter. HandleAction
		// also uses the map's field number as a child index, so rows have to be added in field
		// order.
		kuMenuWidget_ControlButton* const row =
		    ShellAddSettingsRow(options, data, MENU_OPTION_SLIDER_TEXT, rowLabels[i], &settingsData, i, 150);
		row->AddEventAction(WIDGET_EVENT_PRESS).Set(WIDGET_ACTION_PRESS_FOCUSED, i);
	}
	ShellBindStandardListEvents(options);
}

void kuMenuScreen_Shell_MatchSettings::Update() {
	ShellUpdateSettingsScreen(this, "#str_swf_match_settings_heading", btnBack);
	kuMenuScreen::Update();
}

void kuMenuScreen_Shell_MatchSettings::ShowScreen(mainMenuTransition_t transition) {
	// Loading comes first, so the base class shows the screen with the lobby's present values.
	settingsData.LoadData();
	kuMenuScreen::ShowScreen(transition);
}

void kuMenuScreen_Shell_MatchSettings::HideScreen(mainMenuTransition_t transition) {
	// The comparison runs before the hold is released, so a changed configuration is already
	// flagged when the hold ends.
	if (settingsData.IsDataChanged()) {
		settingsData.CommitData();
	}
	kuConfigHold::Release(&settingsData);
	kuMenuScreen::HideScreen(transition);
}

bool kuMenuScreen_Shell_MatchSettings::HandleAction(kuWidgetAction& action, const kuWidgetEvent& event,
                                                    kuMenuWidget* widget, bool forceHandled) {
	kuMenuHandler* const handler = GetMenuData();
	if (handler == nullptr) {
		return true;
	}
	if (handler->ActiveScreen() != SHELL_SCREEN_MATCH_SETTINGS) {
		return false;
	}
	const kuSWFParmList& parms = action.GetParms();
	switch (action.GetType()) {
		case WIDGET_ACTION_START_REPEATER:
			if (options == nullptr) {
				return true;
			}
			if (parms.Num() == 4) {
				ShellFocusRow(options, parms[3].ToInteger());
			}
			break;
		case WIDGET_ACTION_ADJUST_FIELD:
			if (widget != nullptr && widget->GetDataSource() != nullptr && options != nullptr) {
				// The amount defaults to 0 when the action carries none.
				widget->GetDataSource()->AdjustField(widget->GetDataSourceFieldIndex(),
				                                     parms.Num() > 0 ? parms[0].ToInteger() : 0);
				widget->Update();
				// Only the stepped widget was updated above, so a map replaced by a mode step
				// needs its own row redrawn. The flag is cleared even if that row can't be found,
				// so it doesn't carry over to a later step.
				if (settingsData.MapUpdateNeeded()) {
					if (options->NumChildren() > match_t::MATCH_FIELD_MAP) {
						kuMenuWidget& row = options->GetChildByIndex(match_t::MATCH_FIELD_MAP);
						if (dynamic_cast<kuMenuWidget_ControlButton*>(&row) != nullptr) {
							row.Update();
						}
					}
					settingsData.ClearMapUpdate();
				}
			}
			return true;
		case WIDGET_ACTION_PRESS_FOCUSED: {
			if (options == nullptr) {
				return true;
			}
			ShellStepPressedRow(options, settingsData, parms);
			return true;
		}
		case WIDGET_ACTION_GO_BACK:
			// Nothing is committed here; HideScreen does that when the screen is hidden.
			handler->SetNextScreen(SHELL_SCREEN_GAME_LOBBY, MENU_TRANSITION_SIMPLE);
			return true;
		default:
			break;
	}
	return kuMenuWidget::HandleAction(action, event, widget, forceHandled);
}
